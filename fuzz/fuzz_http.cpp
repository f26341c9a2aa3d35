// Arbitrary bytes as an HTTP message for ReadHTTP: no crash, the head bounds
// hold (HTTPHeadTooLarge is the only exception), and a message read whole
// has lower-case header names, a body of exactly its Content-Length and a
// normalised "connection" header.
#include "jsonrpc/protocol.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    HTTPHeaders mapHeaders;
    std::string strBody;
    int nStatus;
    try {
        nStatus = ReadHTTP(stream, mapHeaders, strBody);
    } catch (const HTTPHeadTooLarge&) {
        return 0;
    }
    if (mapHeaders.size() > static_cast<size_t>(MAX_HTTP_HEADERS)) std::abort();
    for (const auto& [strName, strValue] : mapHeaders) {
        if (strName.size() >= MAX_HTTP_HEAD_LINE || strValue.size() >= MAX_HTTP_HEAD_LINE) std::abort();
        for (char c : strName)
            if (c >= 'A' && c <= 'Z') std::abort();
    }
    auto it = mapHeaders.find("content-length");
    const int64_t nLen = it == mapHeaders.end() ? 0 : strtoll(it->second.c_str(), nullptr, 10);
    if (nLen < 0 || nLen > MAX_HTTP_BODY) {
        if (nStatus != 500 || !strBody.empty()) std::abort();
        return 0;
    }
    if (strBody.size() != static_cast<size_t>(nLen)) std::abort();
    const std::string& strConnection = mapHeaders["connection"];
    if (strConnection != "close" && strConnection != "keep-alive") std::abort();
    return 0;
}
