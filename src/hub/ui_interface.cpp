/*
 * Defines the process-wide hub, ties the log's translation to it and supplies the handlers of the
 * headless front end. Translation is hooked up by a static object, whereas the message and fee
 * handlers take effect only once noui_connect has run.
 */
#include "hub/ui_interface.h"

#include "util/log.h"

#include <cstdio>

// Must stay defined above translationHookInstaller: statics in one source file are built in order
// of definition and destroyed in reverse.
CClientUIInterface uiInterface;

namespace {

std::optional<std::string> TranslateThroughHub(const char* psz)
{
    return uiInterface.Translate(psz);
}

// Routes the log's _() to the Translate signal from static initialisation
// (right after uiInterface is built) until exit (removed again before
// uiInterface is destroyed).
struct CTranslationHookInstaller {
    CTranslationHookInstaller() { SetTranslationHook(TranslateThroughHub); }
    ~CTranslationHookInstaller() { SetTranslationHook(nullptr); }
    CTranslationHookInstaller(const CTranslationHookInstaller&) = delete;
    CTranslationHookInstaller& operator=(const CTranslationHookInstaller&) = delete;
} translationHookInstaller;

} // namespace

std::string MaskSecretsForLog(const std::string& strMessage)
{
    static const std::string strKey = "rpcpassword=";
    std::string strRet;
    size_t nPos = 0;
    // The bound includes size() itself, where substr still yields an empty line. For "a\n" the
    // first pass appends "a\n" and the second, at position 2, appends nothing, so the line breaks
    // come out unchanged.
    while (nPos <= strMessage.size()) {
        size_t nEnd = strMessage.find('\n', nPos);
        if (nEnd == std::string::npos) nEnd = strMessage.size();
        std::string strLine = strMessage.substr(nPos, nEnd - nPos);
        if (strLine.compare(0, strKey.size(), strKey) == 0 && strLine.size() > strKey.size())
            strLine = strKey + "********";
        strRet += strLine;
        if (nEnd < strMessage.size()) strRet += '\n';
        nPos = nEnd + 1;
    }
    return strRet;
}

void noui_ThreadSafeMessageBox(const std::string& strMessage, const std::string& strCaption, int nStyle)
{
    OutputDebugStringF("%s: %s\n", strCaption.c_str(), MaskSecretsForLog(strMessage).c_str());
    fprintf(stderr, "%s: %s\n", strCaption.c_str(), strMessage.c_str());
}

bool noui_ThreadSafeAskFee(int64_t nFeeRequired, const std::string& strCaption)
{
    return true;
}

void noui_connect()
{
    // Connecting does not replace an earlier handler, so a second call would print each message
    // twice.
    uiInterface.ThreadSafeMessageBox.connect(noui_ThreadSafeMessageBox);
    uiInterface.ThreadSafeAskFee.connect(noui_ThreadSafeAskFee);
}
