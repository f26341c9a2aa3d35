// The JSON-RPC wire forms shared by the server and the command-line client:
// the error codes and error object, request and reply bodies, and the HTTP
// messages that carry them (reading one, writing requests and replies).
//
// Every function here is pure apart from rfc1123Time's clock and the reads
// from the given stream; all are thread-safe.
#ifndef LUMORA_JSONRPC_PROTOCOL_H
#define LUMORA_JSONRPC_PROTOCOL_H

#include "json/json.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>

// The codes of JSON-RPC error objects. No other codes exist.
enum RpcErrorCode
{
    RPC_ERR_PARSE = -32700,             // body not JSON, or neither object nor array
    RPC_ERR_INVALID_REQUEST = -32600,   // malformed request object
    RPC_ERR_METHOD_NOT_FOUND = -32601,  // no command of that name
    RPC_ERR_HANDLER = -1,               // a handler threw a std::exception
    RPC_ERR_SAFE_MODE = -2,             // refused while a safe-mode warning stands
    RPC_ERR_TYPE = -3,                  // wrong parameter type, missing member, bad amount
    RPC_ERR_WALLET = -4,                // a wallet operation failed
    RPC_ERR_ADDRESS_OR_KEY = -5,        // invalid address, key, signature, transaction or block
    RPC_ERR_INSUFFICIENT_FUNDS = -6,    // not enough funds
    RPC_ERR_OUT_OF_MEMORY = -7,         // no block template could be built
    RPC_ERR_PARAMETER = -8,             // invalid parameter value
    RPC_ERR_NOT_CONNECTED = -9,         // no peers
    RPC_ERR_DOWNLOADING = -10,          // initial block download
    RPC_ERR_ACCOUNT_NAME = -11,         // "*" where one account is meant
    RPC_ERR_KEYPOOL_EMPTY = -12,        // the key pool ran out
    RPC_ERR_UNLOCK_NEEDED = -13,        // the wallet is locked
    RPC_ERR_PASSPHRASE = -14,           // wrong wallet passphrase
    RPC_ERR_ENCRYPTION_STATE = -15,     // command does not fit the encryption state
    RPC_ERR_ENCRYPT_FAILED = -16,       // wallet encryption failed
    RPC_ERR_ALREADY_UNLOCKED = -17,     // the wallet is already unlocked
    RPC_ERR_DATABASE = -20,             // a wallet database write failed
    RPC_ERR_DECODE = -22,               // raw transaction not decodable or rejected
};

// The error object {"code": nCode, "message": strMessage}. It travels as an
// exception of its own type (json::Object, not a std::exception):
//   throw JSONRPCError(RPC_ERR_TYPE, "Invalid amount");
json::Object JSONRPCError(int nCode, const std::string& strMessage);

// {"result": result (null when error is not null), "error": error, "id": id}.
json::Object JSONRPCReplyObj(const json::Value& result, const json::Value& error, const json::Value& id);
// JSONRPCReplyObj written compactly, followed by "\n".
std::string JSONRPCReply(const json::Value& result, const json::Value& error, const json::Value& id);
// {"method": strMethod, "params": params, "id": id} written compactly,
// followed by "\n".
std::string JSONRPCRequest(const std::string& strMethod, const json::Array& params, const json::Value& id);

// The current UTC time as "Mon, 21 Dec 2026 04:50:25 +0000", with English
// names whatever the process locale (which it never changes).
std::string rfc1123Time();

// A whole HTTP response. Status 401 gives the fixed 296-byte page and ignores
// strMsg and fKeepAlive; every other status is an HTTP/1.1 response carrying
// strMsg as application/json with "Connection: keep-alive" or "close".
std::string HTTPReply(int nStatus, const std::string& strMsg, bool fKeepAlive);

// A whole HTTP POST to "/" with the body strMsg and one line per extra header
// in ascending name order.
std::string HTTPPost(const std::string& strMsg, const std::map<std::string, std::string>& mapRequestHeaders);

// Writes the error response for objError to stream: status 400 for code
// -32600, 404 for -32601, 500 otherwise; body JSONRPCReply(null, objError,
// id); "Connection: close". Does not flush.
void ErrorReply(std::ostream& stream, const json::Object& objError, const json::Value& id);

// Limits of a message head: a longer line, or more header lines, make the
// reading functions below throw HTTPHeadTooLarge.
constexpr size_t MAX_HTTP_HEAD_LINE = 8192;  // bytes, the "\n" included
constexpr int MAX_HTTP_HEADERS = 100;
// Largest body accepted; a longer or negative Content-Length is refused.
constexpr int64_t MAX_HTTP_BODY = 0x2000000;

class HTTPHeadTooLarge : public std::runtime_error
{
public:
    HTTPHeadTooLarge() : std::runtime_error("HTTP message head too large") {}
};

using HTTPHeaders = std::map<std::string, std::string>;

// Reads the first line. Fewer than two words (split at single spaces) give
// status 500 and nProto 0; else nProto is the number after the first
// "HTTP/1." (0 without one) and the status the number the second word starts
// with (0 when none). Throws HTTPHeadTooLarge for a line over the limit.
int ReadHTTPStatus(std::istream& stream, int& nProto);

// Reads header lines until an empty line (or one holding only "\r") or the
// end of the stream into mapHeadersRet (cleared first): lower-cased trimmed
// name before the first ":", trimmed value after it, last occurrence wins,
// lines without ":" ignored. Returns the Content-Length (the decimal number
// its value starts with, 0 without one or without the header). Throws
// HTTPHeadTooLarge for a line over the limit or too many header lines.
int64_t ReadHTTPHeader(std::istream& stream, HTTPHeaders& mapHeadersRet);

// Reads exactly nLen (0..MAX_HTTP_BODY) body bytes into strBody, which grows
// as the bytes arrive; bytes missing when the stream ends early are zero
// bytes. Then normalises the "connection" header: unless it is exactly
// "close" or "keep-alive" it becomes "keep-alive" for nProto >= 1 and "close"
// otherwise.
void ReadHTTPBody(std::istream& stream, HTTPHeaders& mapHeaders, int nProto, int64_t nLen, std::string& strBody);

// A whole message: the three steps above. A Content-Length above
// MAX_HTTP_BODY or negative gives status 500 without reading the body or
// normalising "connection". Returns the first line's status.
int ReadHTTP(std::istream& stream, HTTPHeaders& mapHeadersRet, std::string& strMessageRet);

#endif // LUMORA_JSONRPC_PROTOCOL_H
