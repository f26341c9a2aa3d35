// A bidirectional character device over a TCP connection that speaks TLS or
// bypasses it, for the buffered streams of the JSON-RPC server and client.
//
// With TLS the first read or write does the handshake (server role for a
// read, client role for a write) unless handshake() was called first; each
// connection does one. A device is a handle: copies share the TLS stream,
// which must outlive them, and are used by one thread at a time.
#ifndef LUMORA_JSONRPC_STREAM_H
#define LUMORA_JSONRPC_STREAM_H

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/iostreams/concepts.hpp>
#include <boost/iostreams/stream.hpp>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

using SSLStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

class SSLIOStreamDevice : public boost::iostreams::device<boost::iostreams::bidirectional>
{
public:
    SSLIOStreamDevice(SSLStream& streamIn, bool fUseSSLIn)
        : fNeedHandshake(fUseSSLIn), fUseSSL(fUseSSLIn), stream(&streamIn)
    {
    }

    // Does the TLS handshake in the given role when it is still due;
    // nothing without TLS. Throws boost::system::system_error on failure.
    void handshake(boost::asio::ssl::stream_base::handshake_type role);

    // At least one and at most n bytes; -1 (end of input) on any error or
    // when the peer has closed the connection (a failed handshake included).
    std::streamsize read(char* s, std::streamsize n);

    // All n bytes; throws boost::system::system_error on failure.
    std::streamsize write(const char* s, std::streamsize n);

    // Resolves strHost and strPort (stream sockets, any configured address
    // family) and connects to the first endpoint that accepts. Throws
    // boost::system::system_error when the name cannot be resolved; false
    // when no endpoint accepted.
    bool connect(const std::string& strHost, const std::string& strPort);

    bool UsesSSL() const { return fUseSSL; }

private:
    bool fNeedHandshake;
    bool fUseSSL;
    SSLStream* stream;  // not owned
};

using SSLIOStream = boost::iostreams::stream<SSLIOStreamDevice>;

// The settings the server and the client read alike.

// The port -rpcport names (default 82555); a numeric value counts by its low
// 16 bits, so the default is 17019.
uint16_t RPCPort();

// Limits a TLS context, server's or client's, to TLS 1.2 and later.
void RestrictToTLS12(boost::asio::ssl::context& context);

// The file path an option names (strDefault without it); a relative one lies
// under the network-specific data directory.
std::filesystem::path RPCFilePath(const std::string& strArg, const std::string& strDefault);

#endif // LUMORA_JSONRPC_STREAM_H
