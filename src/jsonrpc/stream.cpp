/*
 * Carries bytes between the JSON-RPC streams and a TCP socket, through TLS or directly on the
 * socket layer beneath it, and supplies the settings both ends share. A client calls connect
 * first; the first read or write then performs any handshake still due. Read failures become end
 * of input, while write failures throw.
 */
#include "jsonrpc/stream.h"

#include "util/args.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/ssl.h>

namespace asio = boost::asio;
using asio::ip::tcp;

void SSLIOStreamDevice::handshake(asio::ssl::stream_base::handshake_type role)
{
    if (!fNeedHandshake) return;
    // Cleared before the attempt, so a failed handshake is not tried a second time.
    fNeedHandshake = false;
    stream->handshake(role);
}

std::streamsize SSLIOStreamDevice::read(char* s, std::streamsize n)
{
    boost::system::error_code ec;
    std::size_t nRead = 0;
    try {
        // A client must write, or call handshake itself, before its first read; otherwise it would
        // take the server role here.
        handshake(asio::ssl::stream_base::server);
    } catch (const boost::system::system_error&) {
        return -1;
    }
    if (fUseSSL)
        nRead = stream->read_some(asio::buffer(s, static_cast<std::size_t>(n)), ec);
    else
        nRead = stream->next_layer().read_some(asio::buffer(s, static_cast<std::size_t>(n)), ec);
    if (ec || nRead == 0) return -1;
    return static_cast<std::streamsize>(nRead);
}

std::streamsize SSLIOStreamDevice::write(const char* s, std::streamsize n)
{
    handshake(asio::ssl::stream_base::client);
    // asio::write repeats until all n bytes are sent, where write_some could stop early.
    if (fUseSSL) return static_cast<std::streamsize>(asio::write(*stream, asio::buffer(s, static_cast<std::size_t>(n))));
    return static_cast<std::streamsize>(asio::write(stream->next_layer(), asio::buffer(s, static_cast<std::size_t>(n))));
}

bool SSLIOStreamDevice::connect(const std::string& strHost, const std::string& strPort)
{
    tcp::resolver resolver(stream->get_executor());
    const tcp::resolver::results_type endpoints =
        resolver.resolve(strHost, strPort, tcp::resolver::address_configured);
    boost::system::error_code ec = asio::error::host_not_found;
    for (const auto& entry : endpoints) {
        // Each attempt starts from a closed socket, and connect reopens it for the endpoint's
        // address family, so an IPv4 address can follow a failed IPv6 one.
        stream->lowest_layer().close();
        stream->lowest_layer().connect(entry.endpoint(), ec);
        if (!ec) return true;
    }
    return false;
}

uint16_t RPCPort()
{
    return static_cast<uint16_t>(GetArg("-rpcport", int64_t{82555}));
}

void RestrictToTLS12(asio::ssl::context& context)
{
    context.set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                        asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
}

std::filesystem::path RPCFilePath(const std::string& strArg, const std::string& strDefault)
{
    std::filesystem::path path(GetArg(strArg, strDefault));
    // An absolute path is used as given, without asking for the data directory.
    if (!path.is_absolute()) path = GetDataDir(true) / path;
    return path;
}
