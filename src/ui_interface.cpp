/*
 * Handlers for running without a window: after noui_connect attaches them to uiInterface, messages
 * go to the log and standard error.
 */
#include "ui_interface.h"

#include "util/log.h"

#include <cstdio>

CClientUIInterface uiInterface;

void noui_ThreadSafeMessageBox(const std::string& strMessage, const std::string& strCaption, int nStyle)
{
    OutputDebugStringF("%s: %s\n", strCaption.c_str(), strMessage.c_str());
    fprintf(stderr, "%s: %s\n", strCaption.c_str(), strMessage.c_str());
}

bool noui_ThreadSafeAskFee(int64_t nFeeRequired, const std::string& strCaption)
{
    // Consent without asking: neither the amount nor the caption is looked at.
    return true;
}

void noui_connect()
{
    uiInterface.ThreadSafeMessageBox.connect(noui_ThreadSafeMessageBox);
    uiInterface.ThreadSafeAskFee.connect(noui_ThreadSafeAskFee);
}
