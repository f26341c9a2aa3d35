// Accepted JSON-RPC connections: the connection object, the registry of open
// connections that lets the listener bound and stop them, and the
// per-connection thread. Used by the listener (rpc/server.cpp) only.
#ifndef LUMORA_RPC_CONNECTION_H
#define LUMORA_RPC_CONNECTION_H

#include "jsonrpc/stream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// An accepted connection.
class AcceptedConnection
{
public:
    virtual ~AcceptedConnection() = default;
    // The buffered bidirectional stream over the connection.
    virtual std::iostream& stream() = 0;
    // The peer's address without the port.
    virtual std::string peer_address_to_string() const = 0;
    // Flushes and closes the stream.
    virtual void close() = 0;
};

// A TCP connection, TLS or plain. Keeps the I/O service and the TLS context
// it was made on alive; the socket closes when the object is destroyed.
class AcceptedConnectionImpl : public AcceptedConnection
{
public:
    AcceptedConnectionImpl(std::shared_ptr<boost::asio::io_context> pioIn,
                           std::shared_ptr<boost::asio::ssl::context> pcontextIn, bool fUseSSL)
        : pio(std::move(pioIn)), pcontext(std::move(pcontextIn)), sslStream(*pio, *pcontext),
          device(sslStream, fUseSSL), iostream(device)
    {
    }
    AcceptedConnectionImpl(const AcceptedConnectionImpl&) = delete;
    AcceptedConnectionImpl& operator=(const AcceptedConnectionImpl&) = delete;

    std::iostream& stream() override { return iostream; }
    std::string peer_address_to_string() const override { return peer.address().to_string(); }
    void close() override { iostream.close(); }

    boost::asio::ip::tcp::socket& socket() { return sslStream.next_layer(); }

    boost::asio::ip::tcp::endpoint peer;  // filled by the accept
    // The socket's descriptor, taken once the accept completed; the registry
    // shuts its read side from other threads while the connection is open.
    int nSocket = -1;
    // Set when the head deadline ended the connection's reading.
    std::atomic<bool> fTimedOut{false};

private:
    std::shared_ptr<boost::asio::io_context> pio;
    std::shared_ptr<boost::asio::ssl::context> pcontext;
    SSLStream sslStream;
    SSLIOStreamDevice device;
    SSLIOStream iostream;
};

// The open connections of the server, for the login bound, the head deadline
// and stopping. Thread-safe.
class CRPCConnections
{
public:
    using Clock = std::chrono::steady_clock;

    // Registers an accepted connection that awaits its first good login
    // until deadline. False (nothing registered) while stopping or when
    // MAX_RPC_AWAITING_LOGIN connections await one already.
    bool Add(AcceptedConnectionImpl* pconn, Clock::time_point deadline);
    // The connection logged in: it no longer counts against the bound and
    // has no head deadline.
    void LoggedIn(AcceptedConnectionImpl* pconn);
    // Forgets the connection; call before closing its socket.
    void Remove(AcceptedConnectionImpl* pconn);
    // Shuts the read side of every connection still awaiting its first
    // login whose deadline lies before now, marking it timed out.
    void ExpireHeads(Clock::time_point now);
    // Makes room for a connection waiting for a place: shuts the read side
    // of the connection that has awaited its first login longest, marking
    // it timed out, when it was registered at or before tRegisteredBy and no
    // other connection so marked still holds its place. Returns how long
    // the dropped one had waited (nullopt when none was dropped) and its
    // address in strPeerRet.
    std::optional<Clock::duration> DropOldestAwaiting(Clock::time_point tRegisteredBy, Clock::time_point now,
                                                      std::string& strPeerRet);
    // fn (null: none) is called, with no lock of this object held, whenever
    // a connection stops awaiting its first login (logged in or removed),
    // so that a connection waiting for a place can be admitted.
    void SetPlaceFreedHandler(std::function<void()> fn);
    // From now on refuses new connections and shuts the read side of every
    // registered one.
    void StopAll();
    // Shuts both directions of every registered connection.
    void AbortAll();
    // Accepts connections again (a new server start).
    void Restart();
    bool Stopping() const;

private:
    struct Entry
    {
        bool fAwaitingLogin;
        Clock::time_point registered;
        Clock::time_point deadline;
    };
    // Calls the place-freed handler; the caller holds no lock.
    void PlaceFreed();

    mutable std::mutex m_mutex;
    std::map<AcceptedConnectionImpl*, Entry> m_mapOpen;
    int m_nAwaitingLogin = 0;
    bool m_fStopping = false;
    std::function<void()> m_fnPlaceFreed;
};

extern CRPCConnections rpcConnections;

// The per-connection thread's body: serves requests until an error, a 401,
// a "close" request, the shutdown flag or StopRPCThreads. Owns the
// connection, which is registered with rpcConnections, and destroys it.
void ThreadRPCServer3(std::shared_ptr<AcceptedConnectionImpl> pconn);

// The configured -rpcpassword's length, set with strRPCUserColonPass: a
// failed login is answered after 250 ms when it is below 20.
extern std::atomic<size_t> nRPCPasswordLength;

#endif // LUMORA_RPC_CONNECTION_H
