#include "rpc/server.h"

#include "hub/shutdown.h"
#include "hub/ui_interface.h"
#include "jsonrpc/stream.h"
#include "rpc/connection.h"
#include "script/base58.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/placeholders.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/system.h"
#include "util/threads.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;

std::string strRPCUserColonPass;

namespace {

std::atomic<int64_t> nHeadTimeoutMs{RPC_HEAD_TIMEOUT_MS};
// How long a connection awaiting its first login keeps its place against
// one waiting for a place: an honest client sends its request at once.
constexpr auto DROP_GRACE = std::chrono::milliseconds(500);
// How often the listener looks at a waiting connection's chances.
constexpr auto WAITING_TICK = std::chrono::milliseconds(20);
std::atomic<int64_t> nStopGraceMs{5000};
RPCClientFilter pClientFilter = ClientAllowed;

// The listener's run: set while its thread exists; its I/O service while it
// waits for events, so that StopRPCThreads can wake it.
std::mutex mutexListener;
std::condition_variable condListener;
bool fListenerRunning = false;
// Set once the listener of the current run accepts connections.
bool fListenerAccepting = false;
// Who shows the current run's set-up failure, and its message when the
// waiter shows it.
RPCSetUpReport setUpReport = RPCSetUpReport::SHOW;
std::string strSetUpError;
std::shared_ptr<asio::io_context> pioListener;
std::atomic<bool> fStopRequested{false};

// What one listener run shares with its accepts and connections.
struct CRPCListener
{
    std::shared_ptr<asio::io_context> pio;
    std::shared_ptr<asio::ssl::context> pcontext;
    bool fUseSSL;
    // The last line about a dropped connection and the drops since
    // (listener thread only).
    std::chrono::steady_clock::time_point tLastDropLine{};
    int nDropsUnlogged = 0;
};

// One listening socket and the connection it accepted that waits for a
// place among those awaiting their first login; while one waits, the socket
// accepts nothing more (further clients wait in its backlog). Used on the
// listener thread only.
struct CRPCAcceptor
{
    std::shared_ptr<tcp::acceptor> acceptor;
    std::shared_ptr<AcceptedConnectionImpl> pconnWaiting;
};

// A failure to set up: shown here or handed to the waiter (RPCSetUpReport).
void ShowServerError(const std::string& strMessage)
{
    bool fHandOver = false;
    {
        std::lock_guard<std::mutex> lock(mutexListener);
        fHandOver = setUpReport == RPCSetUpReport::HAND_OVER;
        if (fHandOver) strSetUpError = strMessage;
    }
    if (!fHandOver)
        uiInterface.ThreadSafeMessageBox(strMessage, _("Error"),
                                         CClientUIInterface::BOX_OK | CClientUIInterface::BOX_MODAL);
    StartShutdown();
}

// The message for a missing -rpcpassword, with a fresh suggested password.
std::string MissingPasswordMessage()
{
    std::string strWhat = "To use lumorad";
    if (mapArgs.count("-server")) strWhat = FillPlaceholders(_("To use the %s option"), {"\"-server\""});
    else if (mapArgs.count("-daemon")) strWhat = FillPlaceholders(_("To use the %s option"), {"\"-daemon\""});

    unsigned char rand_pwd[32];
    GetStrongRandBytes(rand_pwd, sizeof(rand_pwd));
    std::string strPassword = EncodeBase58(&rand_pwd[0], &rand_pwd[0] + sizeof(rand_pwd));
    OPENSSL_cleanse(rand_pwd, sizeof(rand_pwd));

    std::string strMessage = FillPlaceholders(
        _("%s, you must set a rpcpassword in the configuration file:\n %s\n"
          "It is recommended you use the following random password:\n"
          "rpcuser=lumorarpc\n"
          "rpcpassword=%s\n"
          "(you do not need to remember this password)\n"
          "If the file does not exist, create it with owner-readable-only file permissions.\n"),
        {strWhat, GetConfigFile().string(), strPassword});
    OPENSSL_cleanse(strPassword.data(), strPassword.size());
    return strMessage;
}

// Configures the TLS side of the context; false after a refused cipher list.
bool SetUpTLS(asio::ssl::context& context)
{
    RestrictToTLS12(context);

    const std::filesystem::path pathCert = RPCFilePath("-rpcsslcertificatechainfile", "server.cert");
    if (std::filesystem::exists(pathCert))
        context.use_certificate_chain_file(pathCert.string());
    else
        OutputDebugStringF("ThreadRPCServer ERROR: missing server certificate file %s\n", pathCert.string().c_str());

    const std::filesystem::path pathKey = RPCFilePath("-rpcsslprivatekeyfile", "server.pem");
    if (std::filesystem::exists(pathKey))
        context.use_private_key_file(pathKey.string(), asio::ssl::context::pem);
    else
        OutputDebugStringF("ThreadRPCServer ERROR: missing server private key file %s\n", pathKey.string().c_str());

    const std::string strCiphers =
        GetArg("-rpcsslciphers", "TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!AH:!3DES:@STRENGTH");
    return SSL_CTX_set_cipher_list(context.native_handle(), strCiphers.c_str()) == 1;
}

void RPCListen(std::shared_ptr<CRPCAcceptor> state, std::shared_ptr<CRPCListener> listener);

// Gives an accepted connection its place among those awaiting their first
// login and its thread; false when every place is taken (the connection is
// left as it is).
bool Admit(const std::shared_ptr<AcceptedConnectionImpl>& pconn)
{
    if (!rpcConnections.Add(pconn.get(), std::chrono::steady_clock::now() +
                                             std::chrono::milliseconds(nHeadTimeoutMs.load())))
        return false;
    try {
        std::thread(ThreadRPCServer3, pconn).detach();
    } catch (const std::system_error& e) {
        OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
        OutputDebugStringF("Failed to create RPC server client thread\n");
        rpcConnections.Remove(pconn.get());
    }
    return true;
}

void RPCAcceptHandler(std::shared_ptr<CRPCAcceptor> state, std::shared_ptr<CRPCListener> listener,
                      std::shared_ptr<AcceptedConnectionImpl> pconn, const boost::system::error_code& ec)
{
    // The listener works for the length of one accept completion.
    CThreadCount busy(TK_RPC_LISTENER);
    if (ec == asio::error::operation_aborted || !state->acceptor->is_open()) return;
    if (!ec) {
        pconn->nSocket = pconn->socket().native_handle();
        if (!pClientFilter(pconn->peer.address())) {
            // A TLS server answers nothing, so it does no handshake for a
            // refused peer.
            if (!listener->fUseSSL) pconn->stream() << HTTPReply(403, "", false) << std::flush;
        } else if (!Admit(pconn)) {
            // It waits for a place; the listener admits it later.
            state->pconnWaiting = std::move(pconn);
            return;
        }
    }
    RPCListen(state, listener);
}

void RPCListen(std::shared_ptr<CRPCAcceptor> state, std::shared_ptr<CRPCListener> listener)
{
    auto pconn = std::make_shared<AcceptedConnectionImpl>(listener->pio, listener->pcontext, listener->fUseSSL);
    state->acceptor->async_accept(pconn->socket(), pconn->peer,
                                  [state, listener, pconn](const boost::system::error_code& ec) {
                                      RPCAcceptHandler(state, listener, pconn, ec);
                                  });
}

// Logs a connection dropped to make room: each drop when they are rare, at
// most one line a second (with the count of the others) under a flood.
// Listener thread only.
void LogDroppedConnection(CRPCListener& listener, const std::string& strPeer,
                          std::chrono::steady_clock::duration waited)
{
    const auto now = std::chrono::steady_clock::now();
    if (listener.tLastDropLine != std::chrono::steady_clock::time_point{} &&
        now - listener.tLastDropLine < std::chrono::seconds(1)) {
        listener.nDropsUnlogged++;
        return;
    }
    OutputDebugStringF("ThreadRPCServer dropped the connection from %s, which sent no request in %lld ms, to make "
                       "room for a waiting one (%d more dropped since the last line)\n",
                       strPeer.c_str(),
                       static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
                       listener.nDropsUnlogged);
    listener.tLastDropLine = now;
    listener.nDropsUnlogged = 0;
}

// Admits the connections waiting for a place where one is free (the socket
// then accepts again), and otherwise drops the connection that has awaited
// its first login longest once it had its grace. True while one still
// waits. Listener thread only.
bool ServeWaitingConnections(const std::vector<std::shared_ptr<CRPCAcceptor>>& vStates,
                             const std::shared_ptr<CRPCListener>& listener)
{
    bool fWaiting = false;
    for (const std::shared_ptr<CRPCAcceptor>& state : vStates) {
        if (!state->pconnWaiting) continue;
        if (Admit(state->pconnWaiting)) {
            state->pconnWaiting.reset();
            RPCListen(state, listener);
            continue;
        }
        fWaiting = true;
        const auto now = std::chrono::steady_clock::now();
        std::string strPeer;
        const std::optional<std::chrono::steady_clock::duration> waited =
            rpcConnections.DropOldestAwaiting(now - std::min<std::chrono::steady_clock::duration>(
                                                        DROP_GRACE, std::chrono::milliseconds(nHeadTimeoutMs.load())),
                                              now, strPeer);
        if (waited) LogDroppedConnection(*listener, strPeer, *waited);
    }
    return fWaiting;
}

std::shared_ptr<tcp::acceptor> OpenAcceptor(asio::io_context& io, const tcp::endpoint& endpoint,
                                            std::optional<bool> fV6Only, bool& fV6OnlyFailed)
{
    auto acceptor = std::make_shared<tcp::acceptor>(io);
    acceptor->open(endpoint.protocol());
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    if (fV6Only) {
        boost::system::error_code ec;
        acceptor->set_option(asio::ip::v6_only(*fV6Only), ec);
        fV6OnlyFailed = bool(ec);
    }
    acceptor->bind(endpoint);
    // Clients beyond the places for those awaiting their first login wait
    // here until the listener accepts them.
    acceptor->listen(asio::socket_base::max_listen_connections);
    return acceptor;
}

// The listener's work once it has named and counted itself; returns when it
// ends.
void ThreadRPCServer2()
{
    const std::string strPassword = GetArg("-rpcpassword", "");
    strRPCUserColonPass = GetArg("-rpcuser", "") + ":" + strPassword;
    nRPCPasswordLength = strPassword.size();
    if (strPassword.empty()) {
        ShowServerError(MissingPasswordMessage());
        return;
    }

    auto listener = std::make_shared<CRPCListener>();
    listener->pio = std::make_shared<asio::io_context>();
    listener->pcontext = std::make_shared<asio::ssl::context>(asio::ssl::context::sslv23);
    listener->fUseSSL = GetBoolArg("-rpcssl", false);

    const uint16_t nPort = RPCPort();
    const auto ListenError = [nPort](const std::string& strWhy) {
        ShowServerError(FillPlaceholders(_("An error occured while setting up the RPC port %i for listening: %s"),
                                         {std::to_string(nPort), strWhy}));
    };
    // Loopback only without -rpcallowip; with it, every address (dual stack).
    const bool fLoopback = mapArgs.count("-rpcallowip") == 0;
    std::vector<std::shared_ptr<tcp::acceptor>> vAcceptors;
    std::vector<std::shared_ptr<CRPCAcceptor>> vStates;
    try {
        // An unreadable certificate or key file fails here like a port.
        if (listener->fUseSSL && !SetUpTLS(*listener->pcontext)) {
            ListenError("-rpcsslciphers: no usable cipher in the list");
            return;
        }
        bool fV6OnlyFailed = false;
        const tcp::endpoint endpoint6(fLoopback ? asio::ip::address(asio::ip::address_v6::loopback())
                                                : asio::ip::address(asio::ip::address_v6::any()),
                                      nPort);
        vAcceptors.push_back(OpenAcceptor(*listener->pio, endpoint6, fLoopback, fV6OnlyFailed));
        vStates.push_back(std::make_shared<CRPCAcceptor>(CRPCAcceptor{vAcceptors.back(), nullptr}));
        RPCListen(vStates.back(), listener);
        if (fLoopback || fV6OnlyFailed) {
            const tcp::endpoint endpoint4(fLoopback ? asio::ip::address(asio::ip::address_v4::loopback())
                                                    : asio::ip::address(asio::ip::address_v4::any()),
                                          nPort);
            bool fUnused = false;
            vAcceptors.push_back(OpenAcceptor(*listener->pio, endpoint4, std::nullopt, fUnused));
            vStates.push_back(std::make_shared<CRPCAcceptor>(CRPCAcceptor{vAcceptors.back(), nullptr}));
            RPCListen(vStates.back(), listener);
        }
    } catch (const boost::system::system_error& e) {
        for (auto& acceptor : vAcceptors) {
            boost::system::error_code ec;
            acceptor->close(ec);
        }
        listener->pio->poll();
        ListenError(e.what());
        return;
    }

    {
        std::lock_guard<std::mutex> lock(mutexListener);
        pioListener = listener->pio;
        fListenerAccepting = true;
    }
    condListener.notify_all();
    // However the loop ends (an exception from the I/O service included):
    // close the acceptors, let their aborted accepts complete, and end the
    // reading of every open connection.
    struct CStopAtExit {
        std::vector<std::shared_ptr<tcp::acceptor>>& vAcceptors;
        std::vector<std::shared_ptr<CRPCAcceptor>>& vStates;
        asio::io_context& io;
        ~CStopAtExit()
        {
            rpcConnections.SetPlaceFreedHandler(nullptr);
            for (auto& acceptor : vAcceptors) {
                boost::system::error_code ec;
                acceptor->close(ec);
            }
            // A connection still waiting for a place gets no answer.
            for (auto& state : vStates) state->pconnWaiting.reset();
            rpcConnections.StopAll();
            try {
                io.restart();
                io.poll();
            } catch (...) {
            }
        }
    } stopAtExit{vAcceptors, vStates, *listener->pio};
    // A freed place wakes the listener for a connection waiting for one.
    std::weak_ptr<asio::io_context> pioWeak = listener->pio;
    rpcConnections.SetPlaceFreedHandler([pioWeak] {
        if (std::shared_ptr<asio::io_context> pio = pioWeak.lock()) asio::post(*pio, [] {});
    });

    // An idle listener holds no shutdown up.
    CThreadCount idle(TK_RPC_LISTENER, CThreadCount::GIVE_BACK);
    bool fWaiting = false;
    while (!fShutdown && !fStopRequested) {
        // Wakes at least this often to end heads past their deadline, and
        // more often while a connection waits for a place.
        const auto tick = fWaiting ? std::chrono::milliseconds(WAITING_TICK)
                                   : std::chrono::milliseconds(std::clamp<int64_t>(nHeadTimeoutMs / 4, 10, 1000));
        listener->pio->run_one_for(tick);
        rpcConnections.ExpireHeads(std::chrono::steady_clock::now());
        CThreadCount busy(TK_RPC_LISTENER);
        fWaiting = ServeWaitingConnections(vStates, listener);
    }
}

} // namespace

bool ClientAllowed(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return ClientAllowed(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()));

    if (address == asio::ip::address_v4::loopback() || address == asio::ip::address_v6::loopback() ||
        (address.is_v4() && (address.to_v4().to_uint() & 0xff000000) == 0x7f000000))
        return true;

    const std::string strAddress = address.to_string();
    // Through the locked reader: connection threads call this while the
    // options may be written.
    for (const std::string& strAllow : GetMultiArgs("-rpcallowip")) {
        if (WildcardMatch(strAddress, strAllow)) return true;
    }
    return false;
}

void ThreadRPCServer(void* parg)
{
    RenameThread("dravel-rpclist");
    CThreadCount count(TK_RPC_LISTENER);
    OutputDebugStringF("ThreadRPCServer started\n");
    try {
        ThreadRPCServer2();
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "ThreadRPCServer()");
        StartShutdown();
    } catch (...) {
        PrintExceptionContinue(nullptr, "ThreadRPCServer()");
        StartShutdown();
    }
    count.End();
    OutputDebugStringF("ThreadRPCServer exited\n");

    std::lock_guard<std::mutex> lock(mutexListener);
    pioListener.reset();
    fListenerRunning = false;
    condListener.notify_all();
}

bool StartRPCThreads(RPCSetUpReport report)
{
    {
        std::lock_guard<std::mutex> lock(mutexListener);
        fListenerRunning = true;
        fListenerAccepting = false;
        setUpReport = report;
        strSetUpError.clear();
    }
    fStopRequested = false;
    rpcConnections.Restart();
    try {
        std::thread(ThreadRPCServer, nullptr).detach();
    } catch (const std::system_error& e) {
        OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
        std::lock_guard<std::mutex> lock(mutexListener);
        fListenerRunning = false;
        return false;
    }
    return true;
}

bool WaitForRPCListener(std::string* pstrSetUpError)
{
    std::unique_lock<std::mutex> lock(mutexListener);
    condListener.wait(lock, [] { return fListenerAccepting || !fListenerRunning; });
    if (pstrSetUpError != nullptr) *pstrSetUpError = fListenerAccepting ? std::string() : strSetUpError;
    // The message may suggest a password.
    OPENSSL_cleanse(strSetUpError.data(), strSetUpError.size());
    strSetUpError.clear();
    return fListenerAccepting;
}

void StopRPCThreads()
{
    fStopRequested = true;
    std::unique_lock<std::mutex> lock(mutexListener);
    if (pioListener) asio::post(*pioListener, [] {});
    condListener.wait(lock, [] { return !fListenerRunning; });
    lock.unlock();
    // Connections the listener did not see stop (it ended on its own).
    rpcConnections.StopAll();

    // A reply still being written after the grace goes to a client that does
    // not read it: that connection is cut.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nStopGraceMs.load());
    while (vnThreadsRunning[TK_RPC_HANDLER] > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (vnThreadsRunning[TK_RPC_HANDLER] > 0) rpcConnections.AbortAll();
}

std::chrono::milliseconds SetRPCStopGraceForTest(std::chrono::milliseconds grace)
{
    return std::chrono::milliseconds(nStopGraceMs.exchange(grace.count()));
}

std::chrono::milliseconds SetRPCHeadTimeoutForTest(std::chrono::milliseconds timeout)
{
    return std::chrono::milliseconds(nHeadTimeoutMs.exchange(timeout.count()));
}

void SetRPCClientFilterForTest(RPCClientFilter filter)
{
    pClientFilter = filter ? filter : ClientAllowed;
}
