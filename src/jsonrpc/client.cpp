/*
 * Carries one JSON-RPC call from the command line to the server and turns the answer into printed
 * text and an exit code. CommandLineRPC converts the words to a JSON array, CallRPC connects,
 * posts the request and parses the reply, and CommandLineRPC then reads error and result from it.
 * With TLS the order in CallRPC is fixed: handshake, certificate check, request, because the
 * request already carries the password. Failures thrown as std::exception end in CommandLineRPC,
 * which makes them text and EXIT_CODE_CLIENT_ERROR.
 */
#include "jsonrpc/client.h"

#include "jsonrpc/convert.h"
#include "jsonrpc/protocol.h"
#include "jsonrpc/stream.h"
#include "util/args.h"
#include "util/log.h"
#include "util/placeholders.h"
#include "util/strencodings.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace asio = boost::asio;

std::string ClientPort()
{
    if (IsArgSet("-rpcport")) {
        const std::string strPort = GetArg("-rpcport", "");
        // Text such as "rpc" or "12a" goes back unchanged, as does an empty value; digits alone
        // fall through to RPCPort().
        if (strPort.empty() || strPort.find_first_not_of("0123456789") != std::string::npos) return strPort;
    }
    // Read as the server reads it, with the same default.
    return std::to_string(RPCPort());
}

namespace {

struct X509Deleter
{
    void operator()(X509* p) const { X509_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Throws unless the server presented exactly the first certificate of the
// configured chain file.
void CheckServerCertificate(SSLStream& sslStream)
{
    const std::filesystem::path path = RPCFilePath("-rpcsslcertificatechainfile", "server.cert");

    X509Ptr expected;
    if (FILE* file = fopen(path.c_str(), "r")) {
        // Reads just the first certificate of the file and gives null when it finds none, so a
        // missing file and an unparsable one end in the same error below.
        expected.reset(PEM_read_X509(file, nullptr, nullptr, nullptr));
        fclose(file);
    }
    if (!expected)
        throw std::runtime_error(strprintf("cannot read the server certificate from %s", path.string().c_str()));

    // The get1 call hands over a reference of our own, which X509Ptr releases; it gives null when
    // the peer presented no certificate.
    X509Ptr presented(SSL_get1_peer_certificate(sslStream.native_handle()));
    if (!presented || X509_cmp(presented.get(), expected.get()) != 0) {
        throw std::runtime_error(strprintf("the server's certificate is not the first certificate in %s",
                                           path.string().c_str()));
    }
}

} // namespace

json::Object CallRPC(const std::string& strMethod, const json::Array& params)
{
    const std::string strUser = GetArg("-rpcuser", "");
    const std::string strPassword = GetArg("-rpcpassword", "");
    if (strUser.empty() && strPassword.empty()) {
        throw std::runtime_error(FillPlaceholders(
            _("You must set rpcpassword=<password> in the configuration file:\n%s\n"
              "If the file does not exist, create it with owner-readable-only file permissions."),
            {GetConfigFile().string()}));
    }

    // The stream objects build on one another, so they are declared from the bottom up and
    // destroyed in reverse.
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::sslv23);
    RestrictToTLS12(context);
    SSLStream sslStream(io, context);
    const bool fUseSSL = GetBoolArg("-rpcssl", false);
    SSLIOStream stream{SSLIOStreamDevice(sslStream, fUseSSL)};
    try {
        if (!stream->connect(GetArg("-rpcconnect", "127.0.0.1"), ClientPort()))
            throw std::runtime_error("couldn't connect to server");
        if (fUseSSL) stream->handshake(asio::ssl::stream_base::client);
    } catch (const boost::system::system_error& e) {
        throw std::runtime_error(e.what());
    }
    // The credentials go only to the server the configuration names.
    if (fUseSSL) CheckServerCertificate(sslStream);

    std::map<std::string, std::string> mapRequestHeaders;
    // HTTP Basic form: user "a" and password "b" are joined to "a:b" and sent as "Basic YTpi".
    mapRequestHeaders["Authorization"] = "Basic " + EncodeBase64(strUser + ":" + strPassword);
    stream << HTTPPost(JSONRPCRequest(strMethod, params, 1), mapRequestHeaders) << std::flush;

    HTTPHeaders mapHeaders;
    std::string strReply;
    const int nStatus = ReadHTTP(stream, mapHeaders, strReply);
    if (nStatus == 401) throw std::runtime_error("incorrect rpcuser or rpcpassword (authorization failed)");
    // Statuses 400, 404 and 500 go on to the parser, so that a JSON-RPC error in the body reaches
    // the caller; 403 or 503 stops here.
    if (nStatus >= 402 && nStatus != 404 && nStatus != 500)
        throw std::runtime_error(strprintf("server returned HTTP error %d", nStatus));
    if (strReply.empty()) throw std::runtime_error("no response from server");

    json::Value valReply;
    if (!json::read_string(strReply, valReply)) throw std::runtime_error("couldn't parse reply from server");
    // Valid JSON that is no object throws the type error here. The reference points into valReply,
    // so the return copies the members out.
    const json::Object& reply = valReply.get_obj();
    if (reply.empty()) throw std::runtime_error("expected reply to have result, error and id properties");
    return reply;
}

int CommandLineRPC(int argc, char* argv[], std::ostream& out, std::ostream& err)
{
    std::string strPrint;
    int nRet = 0;
    try {
        // A lone "-" is skipped too. The loop stops at the command, so a later parameter such as
        // -1 is kept.
        while (argc > 1 && argv[1][0] == '-') {
            argc--;
            argv++;
        }
        if (argc < 2) throw std::runtime_error("too few parameters");

        const std::string strMethod = argv[1];
        const std::vector<std::string> strParams(&argv[2], &argv[argc]);
        const json::Array params = RPCConvertValues(strMethod, strParams);
        const json::Object reply = CallRPC(strMethod, params);

        const json::Value& result = json::find_value(reply, "result");
        const json::Value& error = json::find_value(reply, "error");
        if (!error.is_null()) {
            strPrint = "error: " + json::write_string(error, false);
            // An error that is no object, or has no integer code, throws here; the handler below
            // then replaces strPrint with the type error's text.
            const int nCode = json::find_value(error.get_obj(), "code").get_int();
            // Code -32601 becomes 32601. INT_MIN has no positive counterpart in int, and std::abs
            // of it would be undefined.
            nRet = nCode == INT_MIN ? INT_MAX : std::abs(nCode);
        } else if (result.is_null()) {
            strPrint = "";
        } else if (result.type() == json::str_type) {
            strPrint = result.get_str();
        } else {
            strPrint = json::write_string(result, true);
        }
    } catch (const std::exception& e) {
        strPrint = std::string("error: ") + e.what();
        nRet = EXIT_CODE_CLIENT_ERROR;
    } catch (...) {
        PrintException(nullptr, "CommandLineRPC()");
    }

    if (!strPrint.empty()) (nRet == 0 ? out : err) << strPrint << "\n" << std::flush;
    return nRet;
}

int CommandLineRPC(int argc, char* argv[])
{
    return CommandLineRPC(argc, argv, std::cout, std::cerr);
}

int ExitStatusOfCode(int nCode)
{
    // 32601 gives 89 and -1 gives 255, while 256 leaves 0 and so becomes 1.
    const int nStatus = nCode & 0xff;
    return (nStatus == 0 && nCode != 0) ? 1 : nStatus;
}
