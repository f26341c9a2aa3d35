// The console's executor: one command line from its text to its reply.
#include "gui/rpcconsole.h"

#include "crypto/secure_allocator.h"
#include "json/json.h"
#include "jsonrpc/consoleline.h"
#include "jsonrpc/convert.h"
#include "rpc/table.h"

#include <exception>
#include <string>
#include <vector>

namespace {

void CleanseString(std::string& str)
{
    secure_memory::Cleanse(str.data(), str.capacity());
}

// Wipes every text the value holds.
void CleanseValue(json::Value& value)
{
    switch (value.type()) {
    case json::str_type:
        // The value is ours (not const): only its characters are overwritten.
        secure_memory::Cleanse(const_cast<char*>(value.get_str().data()), value.get_str().capacity());
        break;
    case json::array_type:
        for (json::Value& item : value.get_array())
            CleanseValue(item);
        break;
    case json::obj_type:
        for (json::Pair& pair : value.get_obj())
            CleanseValue(pair.value);
        break;
    default:
        break;
    }
}

// Shows every occurrence of a secret parameter in text masked; each former
// form of the text is wiped.
void MaskSecrets(std::string& text, const std::string& strMethod, const std::vector<std::string>& vParams)
{
    const std::string strMask(CONSOLE_SECRET_MASK);
    const std::vector<bool> vfSecret = SecretConsoleParams(strMethod, vParams);
    for (size_t i = 0; i < vParams.size(); i++) {
        if (!vfSecret[i])
            continue;
        const std::string& strSecret = vParams[i];
        size_t nFound = 0;
        for (size_t nPos = text.find(strSecret); nPos != std::string::npos;
             nPos = text.find(strSecret, nPos + strSecret.size()))
            nFound++;
        if (nFound == 0)
            continue;
        // Room for all of it at once, so that no partial copy is left behind.
        std::string masked;
        masked.reserve(text.size() + nFound * strMask.size());
        size_t nFrom = 0;
        for (size_t nPos = text.find(strSecret); nPos != std::string::npos; nPos = text.find(strSecret, nFrom)) {
            masked.append(text, nFrom, nPos - nFrom);
            masked += strMask;
            nFrom = nPos + strSecret.size();
        }
        masked.append(text, nFrom);
        CleanseString(text);
        text.swap(masked);
    }
}

// The reply text of a result: nothing for null, a string as it is, any other
// value in the writer's indented form.
std::string ResultText(const json::Value& result)
{
    if (result.is_null())
        return std::string();
    if (result.type() == json::str_type)
        return result.get_str();
    return json::write_string(result, true);
}

struct ConsoleReply
{
    int nKind;
    std::string strText;
};

// Runs one line; the line and every copy of its words are wiped before this
// returns when the command takes secrets.
ConsoleReply RunLine(const SecureString& strLine)
{
    std::vector<SecureString> words;
    if (!SplitConsoleLine(std::string_view(strLine.data(), strLine.size()), words))
        return {RPCConsole::LineError, "Parse error"};

    const std::string strMethod = words.empty() ? std::string() : std::string(words[0].data(), words[0].size());
    std::vector<std::string> vParams;
    if (words.size() > 1) {
        vParams.reserve(words.size() - 1);
        for (size_t i = 1; i < words.size(); i++)
            vParams.emplace_back(words[i].data(), words[i].size());
    }
    const bool fSecret = IsSecretConsoleCommand(strMethod);
    ConsoleReply reply{RPCConsole::LineReply, std::string()};
    json::Value params;
    try {
        params = RPCConvertValues(strMethod, vParams);
        reply.strText = ResultText(tableRPC.execute(strMethod, params.get_array()));
    } catch (const json::Object& objError) {
        reply = {RPCConsole::LineError, json::write_string(objError, false)};
    } catch (const std::exception& e) {
        reply = {RPCConsole::LineError, std::string("Error: ") + e.what()};
    }
    if (fSecret) {
        if (reply.nKind == RPCConsole::LineError)
            MaskSecrets(reply.strText, strMethod, vParams);
        CleanseValue(params);
        for (std::string& strParam : vParams)
            CleanseString(strParam);
    }
    return reply;
}

} // namespace

void RPCExecutor::request(const QString& command)
{
    if (fStopped)
        return;
    QByteArray utf8 = command.toUtf8();
    const SecureString strLine(utf8.constData(), static_cast<size_t>(utf8.size()));
    secure_memory::Cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    ConsoleReply result = RunLine(strLine);
    Q_EMIT reply(result.nKind, QString::fromStdString(result.strText));
    // A reply may be a secret (the key dumpprivkey answers): once handed to
    // the window, it is kept nowhere here.
    CleanseString(result.strText);
}
