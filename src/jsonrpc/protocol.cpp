/*
 * Builds and parses the text of JSON-RPC messages carried over HTTP. On the way out, a request or
 * reply object becomes one line of JSON, and HTTPPost or HTTPReply puts a head before it;
 * ErrorReply joins both steps and derives the HTTP status from the error code. On the way in,
 * ReadHTTP runs the first-line, header and body readers in that order, because each continues
 * where the one before left the stream. The protocol number from the first line is needed at the
 * end, to choose the default connection mode.
 */
#include "jsonrpc/protocol.h"

#include "util/log.h"
#include "util/version.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <istream>
#include <ostream>
#include <vector>

json::Object JSONRPCError(int nCode, const std::string& strMessage)
{
    json::Object error;
    error.emplace_back("code", nCode);
    error.emplace_back("message", strMessage);
    return error;
}

json::Object JSONRPCReplyObj(const json::Value& result, const json::Value& error, const json::Value& id)
{
    json::Object reply;
    reply.emplace_back("result", error.is_null() ? result : json::Value());
    reply.emplace_back("error", error);
    reply.emplace_back("id", id);
    return reply;
}

std::string JSONRPCReply(const json::Value& result, const json::Value& error, const json::Value& id)
{
    return json::write_string(JSONRPCReplyObj(result, error, id), false) + "\n";
}

std::string JSONRPCRequest(const std::string& strMethod, const json::Array& params, const json::Value& id)
{
    json::Object request;
    request.emplace_back("method", strMethod);
    request.emplace_back("params", params);
    request.emplace_back("id", id);
    return json::write_string(request, false) + "\n";
}

std::string rfc1123Time()
{
    // Fixed tables are used because strftime would take the names from the locale.
    static const char* const pszDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const pszMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = time(nullptr);
    struct tm tmNow {};
    // gmtime_r fills the caller's own struct; gmtime would use a static buffer shared between
    // threads.
    gmtime_r(&now, &tmNow);
    // tm_year counts from 1900, so 126 prints as 2026. The remainders keep both table indexes in
    // range.
    return strprintf("%s, %02d %s %04d %02d:%02d:%02d +0000", pszDays[tmNow.tm_wday % 7], tmNow.tm_mday,
                     pszMonths[tmNow.tm_mon % 12], tmNow.tm_year + 1900, tmNow.tm_hour, tmNow.tm_min,
                     tmNow.tm_sec);
}

namespace {

// The page of every 401 response: nine CRLF-terminated lines, 296 bytes.
const char UNAUTHORIZED_PAGE[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r\n"
    "\"http://www.w3.org/TR/1999/REC-html401-19991224/loose.dtd\">\r\n"
    "<HTML>\r\n"
    "<HEAD>\r\n"
    "<TITLE>Error</TITLE>\r\n"
    "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=ISO-8859-1'>\r\n"
    "</HEAD>\r\n"
    "<BODY><H1>401 Unauthorized.</H1></BODY>\r\n"
    "</HTML>\r\n";
// The 401 branch of HTTPReply states this length as a literal, so a change to the page must update
// both numbers; the 1 subtracted is the terminating zero byte.
static_assert(sizeof(UNAUTHORIZED_PAGE) - 1 == 296);

// 401 is absent because HTTPReply writes that status line itself. A status not listed gets an
// empty reason, so 503 gives "HTTP/1.1 503 " with the blank kept.
const char* ReasonText(int nStatus)
{
    switch (nStatus) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "";
    }
}

bool IsBlank(char c)
{
    // An explicit list, since isspace depends on the locale and is undefined for negative char
    // values.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string Trimmed(const std::string& str)
{
    // The range is half-open: a string of blanks only moves nBegin up to nEnd, and the result is
    // empty.
    size_t nBegin = 0;
    size_t nEnd = str.size();
    while (nBegin < nEnd && IsBlank(str[nBegin])) nBegin++;
    while (nEnd > nBegin && IsBlank(str[nEnd - 1])) nEnd--;
    return str.substr(nBegin, nEnd - nBegin);
}

// One line without its "\n" (the rest of the stream when it has none).
// Throws HTTPHeadTooLarge once the line, "\n" included, would exceed the
// head-line limit.
std::string ReadLine(std::istream& stream)
{
    std::string strLine;
    // Reading from the buffer directly bypasses the stream's own bookkeeping, so the state bits
    // that callers test must be set by hand below.
    std::streambuf* pbuf = stream.rdbuf();
    if (!stream.good() || pbuf == nullptr) {
        stream.setstate(std::ios::failbit);
        return strLine;
    }
    for (;;) {
        int c;
        try {
            c = pbuf->sbumpc();
        } catch (...) {
            // An exception from the underlying device becomes badbit, as istream's own readers do
            // it. fail() reports badbit too, so the loop in ReadHTTPHeader ends.
            stream.setstate(std::ios::badbit);
            return strLine;
        }
        if (c == std::char_traits<char>::eof()) {
            // A last line without "\n" sets only eofbit and still counts as a line; the next call
            // then finds the stream not good and sets failbit. With nothing read, failbit is set
            // at once.
            stream.setstate(std::ios::eofbit | (strLine.empty() ? std::ios::failbit : std::ios::goodbit));
            return strLine;
        }
        if (c == '\n') return strLine;
        // With the limit of 8192, a line of 8191 bytes plus its "\n" passes; an 8192nd byte that
        // is not "\n" throws before it is stored.
        if (strLine.size() + 1 >= MAX_HTTP_HEAD_LINE) throw HTTPHeadTooLarge();
        strLine.push_back(static_cast<char>(c));
    }
}

} // namespace

std::string HTTPReply(int nStatus, const std::string& strMsg, bool fKeepAlive)
{
    if (nStatus == 401) {
        return strprintf("HTTP/1.0 401 Authorization Required\r\n"
                         "Date: %s\r\n"
                         "Server: lumora-json-rpc/%s\r\n"
                         "WWW-Authenticate: Basic realm=\"jsonrpc\"\r\n"
                         "Content-Type: text/html\r\n"
                         "Content-Length: 296\r\n"
                         "\r\n",
                         rfc1123Time().c_str(), FormatFullVersion().c_str()) +
               UNAUTHORIZED_PAGE;
    }
    // The body is appended after formatting, so zero bytes in it cannot cut it short of the stated
    // Content-Length.
    return strprintf("HTTP/1.1 %d %s\r\n"
                     "Date: %s\r\n"
                     "Connection: %s\r\n"
                     "Content-Length: %zu\r\n"
                     "Content-Type: application/json\r\n"
                     "Server: lumora-json-rpc/%s\r\n"
                     "\r\n",
                     nStatus, ReasonText(nStatus), rfc1123Time().c_str(), fKeepAlive ? "keep-alive" : "close",
                     strMsg.size(), FormatFullVersion().c_str()) +
           strMsg;
}

std::string HTTPPost(const std::string& strMsg, const std::map<std::string, std::string>& mapRequestHeaders)
{
    std::string strRequest = "POST / HTTP/1.1\r\n"
                             "User-Agent: lumora-json-rpc/" + FormatFullVersion() + "\r\n"
                             "Host: 127.0.0.1\r\n"
                             "Content-Type: application/json\r\n"
                             "Content-Length: " + std::to_string(strMsg.size()) + "\r\n"
                             "Connection: close\r\n"
                             "Accept: application/json\r\n";
    for (const auto& [strName, strValue] : mapRequestHeaders)
        strRequest += strName + ": " + strValue + "\r\n";
    // The last header line already ends in CRLF, so the CRLF added here forms the empty line that
    // closes the head.
    return strRequest + "\r\n" + strMsg;
}

void ErrorReply(std::ostream& stream, const json::Object& objError, const json::Value& id)
{
    int nStatus = 500;
    const json::Value& code = json::find_value(objError, "code");
    // A code that is not an integer keeps status 500, as do the integer codes not named here.
    if (code.type() == json::int_type) {
        if (code.get_int64() == RPC_ERR_INVALID_REQUEST) nStatus = 400;
        else if (code.get_int64() == RPC_ERR_METHOD_NOT_FOUND) nStatus = 404;
    }
    stream << HTTPReply(nStatus, JSONRPCReply(json::Value(), objError, id), false);
}

int ReadHTTPStatus(std::istream& stream, int& nProto)
{
    const std::string strLine = ReadLine(stream);
    std::vector<std::string> vWords;
    size_t nStart = 0;
    for (;;) {
        const size_t nSpace = strLine.find(' ', nStart);
        // Without a further space the count is huge and substr cuts it to the rest of the line.
        // Two spaces in a row give an empty word, so "HTTP/1.1  200" yields status 0.
        vWords.push_back(strLine.substr(nStart, nSpace - nStart));
        if (nSpace == std::string::npos) break;
        nStart = nSpace + 1;
    }
    nProto = 0;
    if (vWords.size() < 2) return 500;
    const size_t nVersion = strLine.find("HTTP/1.");
    // The 7 skips "HTTP/1." itself. The line may also be a request: "POST / HTTP/1.1" gives nProto
    // 1 and status 0, because "/" is no number.
    if (nVersion != std::string::npos) nProto = atoi(strLine.c_str() + nVersion + 7);
    return atoi(vWords[1].c_str());
}

int64_t ReadHTTPHeader(std::istream& stream, HTTPHeaders& mapHeadersRet)
{
    mapHeadersRet.clear();
    int64_t nLen = 0;
    int nLines = 0;
    for (;;) {
        const std::string strLine = ReadLine(stream);
        // A failed read must end the loop as an empty line does, or a closed connection would
        // never leave it.
        if (strLine.empty() || strLine == "\r" || stream.fail()) break;
        // The hundredth line is still accepted and the next one throws; lines without a colon
        // count as well.
        if (++nLines > MAX_HTTP_HEADERS) throw HTTPHeadTooLarge();
        const size_t nColon = strLine.find(':');
        if (nColon == std::string::npos) continue;
        std::string strName = Trimmed(strLine.substr(0, nColon));
        // Only ASCII letters change, whatever the locale. Names differing in case thus share one
        // map key.
        std::transform(strName.begin(), strName.end(), strName.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        const std::string strValue = Trimmed(strLine.substr(nColon + 1));
        // strtoll reads "12abc" as 12 and caps a number too large for its type, which ReadHTTP
        // then refuses as over the limit.
        if (strName == "content-length") nLen = strtoll(strValue.c_str(), nullptr, 10);
        mapHeadersRet[strName] = strValue;
    }
    return nLen;
}

void ReadHTTPBody(std::istream& stream, HTTPHeaders& mapHeaders, int nProto, int64_t nLen, std::string& strBody)
{
    strBody.clear();
    // Clamping comes before the cast, since a negative length would turn into an enormous size_t.
    const size_t nWant = static_cast<size_t>(std::clamp<int64_t>(nLen, 0, MAX_HTTP_BODY));
    char buf[65536];
    while (strBody.size() < nWant && stream.good()) {
        // The request never exceeds what is still missing, so bytes of a following message stay in
        // the stream. A body of 70000 bytes asks for 65536 and then 4464.
        stream.read(buf, static_cast<std::streamsize>(std::min(sizeof(buf), nWant - strBody.size())));
        strBody.append(buf, static_cast<size_t>(stream.gcount()));
    }
    strBody.resize(nWant, '\0');

    // Indexing creates an empty entry when the header is absent, which the test below then
    // replaces with the default.
    std::string& strConnection = mapHeaders["connection"];
    if (strConnection != "close" && strConnection != "keep-alive")
        strConnection = nProto >= 1 ? "keep-alive" : "close";
}

int ReadHTTP(std::istream& stream, HTTPHeaders& mapHeadersRet, std::string& strMessageRet)
{
    mapHeadersRet.clear();
    strMessageRet.clear();
    int nProto = 0;
    const int nStatus = ReadHTTPStatus(stream, nProto);
    const int64_t nLen = ReadHTTPHeader(stream, mapHeadersRet);
    // This test must precede ReadHTTPBody, which would clamp the length and hide the bad value.
    // The body's bytes remain in the stream, so it no longer stands at the start of a message.
    if (nLen < 0 || nLen > MAX_HTTP_BODY) return 500;
    ReadHTTPBody(stream, mapHeadersRet, nProto, nLen, strMessageRet);
    return nStatus;
}
