// The command-line JSON-RPC client: sends one command to a running node and
// prints the answer.
//
// Options read (as the option parser left them): -rpcuser, -rpcpassword,
// -rpcconnect (default "127.0.0.1"), -rpcport (default "82555"; a numeric
// value counts by its low 16 bits, so the default reaches 17019), -rpcssl
// and, with it, -rpcsslcertificatechainfile (default "server.cert", a
// relative path under the network-specific data directory): with TLS the
// client requires TLS 1.2 or later and sends its credentials only to a
// server whose certificate is the first one of that file.
#ifndef LUMORA_JSONRPC_CLIENT_H
#define LUMORA_JSONRPC_CLIENT_H

#include "json/json.h"

#include <iosfwd>
#include <string>

// Exit code of a failure in the client itself (connection, HTTP, parameters).
constexpr int EXIT_CODE_CLIENT_ERROR = 87;

// -rpcport as the service the client connects to: a number (the default
// included) by its low 16 bits, any other text as given (the resolver then
// looks it up as a service name).
std::string ClientPort();

// Sends the request and returns the reply object (never empty). Throws
// std::runtime_error with the failure text.
json::Object CallRPC(const std::string& strMethod, const json::Array& params);

// Runs the client on the program's arguments: skips the program name and the
// options before the first other word, which names the command; the words
// after it are its parameters. Prints a string result as it is, another
// result indented and an error as "error: " and its compact JSON (or text),
// followed by "\n": on out when the exit code is 0, on err otherwise.
// Returns 0, the absolute value of a JSON-RPC error's code, or
// EXIT_CODE_CLIENT_ERROR. An exception that is no std::exception is
// reported and passed on.
int CommandLineRPC(int argc, char* argv[], std::ostream& out, std::ostream& err);
// The same on standard output and standard error.
int CommandLineRPC(int argc, char* argv[]);

// The process exit status for a code of CommandLineRPC: its low 8 bits, or 1
// for a non-zero code whose low 8 bits are all zero, so that no failure ever
// exits with status 0.
int ExitStatusOfCode(int nCode);

#endif // LUMORA_JSONRPC_CLIENT_H
