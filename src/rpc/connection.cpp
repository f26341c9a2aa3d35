/*
 * Serves JSON-RPC over accepted HTTP connections: a thread per connection reads requests, checks
 * the Basic login, executes the calls and writes the replies. A mutex-guarded registry of raw
 * connection pointers counts those still awaiting a login and lets other threads end their reading
 * by shutting the socket. A connection is entered with Add before its thread serves it, gives up
 * its place at the first good login, and must leave through Remove before it is destroyed. A
 * thread woken by such a shutdown finds fTimedOut or a stop flag set and leaves its loop.
 */
#include "rpc/connection.h"

#include "crypto/hash.h"
#include "rpc/server.h"
#include "rpc/table.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"

#include <openssl/crypto.h>

#include <sys/socket.h>

#include <istream>
#include <ostream>

CRPCConnections rpcConnections;
// Atomic because connection threads read it without taking a lock.
std::atomic<size_t> nRPCPasswordLength{0};

bool CRPCConnections::Add(AcceptedConnectionImpl* pconn, Clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The test and the increment below share one lock, so two callers cannot both take the last
    // place. pconn must not be registered yet, or it would be counted twice.
    if (m_fStopping || m_nAwaitingLogin >= MAX_RPC_AWAITING_LOGIN) return false;
    m_mapOpen[pconn] = Entry{true, Clock::now(), deadline};
    m_nAwaitingLogin++;
    return true;
}

void CRPCConnections::LoggedIn(AcceptedConnectionImpl* pconn)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mapOpen.find(pconn);
        // ServeRequests calls this after every authorized request; only the first call finds the
        // flag set, so the place is given back once.
        if (it == m_mapOpen.end() || !it->second.fAwaitingLogin) return;
        it->second.fAwaitingLogin = false;
        m_nAwaitingLogin--;
    }
    // Runs after the lock's scope has ended: m_mutex is not recursive, and a handler that calls
    // Add would otherwise deadlock.
    PlaceFreed();
}

void CRPCConnections::Remove(AcceptedConnectionImpl* pconn)
{
    bool fWasAwaiting = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mapOpen.find(pconn);
        if (it == m_mapOpen.end()) return;
        // Copied out because erase invalidates the iterator and the flag is needed after
        // unlocking.
        fWasAwaiting = it->second.fAwaitingLogin;
        if (fWasAwaiting) m_nAwaitingLogin--;
        m_mapOpen.erase(it);
    }
    // A connection that had logged in gave up its place then, so its removal frees none.
    if (fWasAwaiting) PlaceFreed();
}

std::optional<CRPCConnections::Clock::duration> CRPCConnections::DropOldestAwaiting(Clock::time_point tRegisteredBy,
                                                                                    Clock::time_point now,
                                                                                    std::string& strPeerRet)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AcceptedConnectionImpl* pOldest = nullptr;
    Clock::time_point tOldest{};
    for (const auto& [pconn, entry] : m_mapOpen) {
        if (!entry.fAwaitingLogin) continue;
        // One being dropped already makes the room.
        if (pconn->fTimedOut) return std::nullopt;
        if (pOldest == nullptr || entry.registered < tOldest) {
            pOldest = pconn;
            tOldest = entry.registered;
        }
    }
    // With registrations at 4 s, 7 s and 10 s, a tRegisteredBy of 5 s selects the first, and at
    // now = 12 s the result is 8 s. A tRegisteredBy of 3 s drops nothing.
    if (pOldest == nullptr || tOldest > tRegisteredBy) return std::nullopt;
    // Set before the shutdown, so the woken thread sees it and sends no answer. The connection
    // keeps its entry and its place until its own thread calls Remove.
    pOldest->fTimedOut = true;
    ::shutdown(pOldest->nSocket, SHUT_RD);
    // Read under the lock: while the entry exists, Remove has not run and the object is still
    // alive.
    strPeerRet = pOldest->peer_address_to_string();
    return now - tOldest;
}

void CRPCConnections::SetPlaceFreedHandler(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fnPlaceFreed = std::move(fn);
}

void CRPCConnections::PlaceFreed()
{
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Calling a copy lets the handler run unlocked even if SetPlaceFreedHandler replaces the
        // original meanwhile.
        fn = m_fnPlaceFreed;
    }
    if (fn) fn();
}

void CRPCConnections::ExpireHeads(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [pconn, entry] : m_mapOpen) {
        // A deadline equal to now has expired too. Connections already marked are skipped, so
        // repeated calls do not shut them again.
        if (!entry.fAwaitingLogin || entry.deadline > now || pconn->fTimedOut) continue;
        pconn->fTimedOut = true;
        ::shutdown(pconn->nSocket, SHUT_RD);
    }
}

void CRPCConnections::StopAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the same lock that Add takes, so a connection is either refused there or already
    // in the map for the loop below. Only reading is shut, which leaves a running request able to
    // send its reply.
    m_fStopping = true;
    for (auto& entry : m_mapOpen)
        ::shutdown(entry.first->nSocket, SHUT_RD);
}

void CRPCConnections::AbortAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shutting the write side as well releases a thread blocked on sending to a peer that does not
    // read. The stop flag stays as it was.
    for (auto& entry : m_mapOpen)
        ::shutdown(entry.first->nSocket, SHUT_RDWR);
}

void CRPCConnections::Restart()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clears only the flag; entries and the count of waiting connections are kept, since their
    // threads still remove themselves.
    m_fStopping = false;
}

bool CRPCConnections::Stopping() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fStopping;
}

bool HTTPAuthorized(const HTTPHeaders& mapHeaders)
{
    auto it = mapHeaders.find("authorization");
    if (it == mapHeaders.end()) return false;
    const std::string& strAuth = it->second;
    // The scheme is matched case-sensitively. A value shorter than six characters compares
    // unequal, so the substr below stays in range.
    if (strAuth.compare(0, 6, "Basic ") != 0) return false;
    std::string strUserPass64 = strAuth.substr(6);
    const size_t nBegin = strUserPass64.find_first_not_of(" \t\r\n\f\v");
    const size_t nEnd = strUserPass64.find_last_not_of(" \t\r\n\f\v");
    // Trims both ends; for " abc= " the bounds are 1 and 4, giving the four characters "abc=".
    // Text of whitespace alone becomes empty, as there is no position to cut at.
    strUserPass64 = nBegin == std::string::npos ? "" : strUserPass64.substr(nBegin, nEnd - nBegin + 1);
    const std::string strUserPass = DecodeBase64(strUserPass64);

    // Equal digests of equal texts, compared in constant time: the time
    // depends on neither the position of a difference nor either length
    // beyond hashing each text once.
    const uint256 hashGiven = Hash256Bytes(reinterpret_cast<const unsigned char*>(strUserPass.data()), strUserPass.size());
    const uint256 hashWanted = Hash256Bytes(reinterpret_cast<const unsigned char*>(strRPCUserColonPass.data()),
                                            strRPCUserColonPass.size());
    return CRYPTO_memcmp(hashGiven.begin(), hashWanted.begin(), hashWanted.size()) == 0;
}

namespace {

// One request object: its reply object, whatever the outcome.
json::Object JSONRPCExecOne(const json::Value& valRequest)
{
    // Declared outside the try so that an error reply can carry whatever id was parsed before the
    // failure.
    JSONRequest jreq;
    try {
        jreq.parse(valRequest);
        json::Value result = tableRPC.execute(jreq.strMethod, jreq.params);
        return JSONRPCReplyObj(result, json::Value(), jreq.id);
    } catch (const json::Object& objError) {
        return JSONRPCReplyObj(json::Value(), objError, jreq.id);
    } catch (const std::exception& e) {
        // Exceptions other than a ready-made error object are all reported under the parse error
        // code, with their own text.
        return JSONRPCReplyObj(json::Value(), JSONRPCError(RPC_ERR_PARSE, e.what()), jreq.id);
    }
}

std::string JSONRPCExecBatch(const json::Array& vReq)
{
    json::Array ret;
    ret.reserve(vReq.size());
    // Requests run one after another and replies keep their order. A failing element yields its
    // own error object and the rest still run; an empty batch gives an empty array.
    for (const json::Value& valRequest : vReq)
        ret.emplace_back(JSONRPCExecOne(valRequest));
    return json::write_string(ret, false) + "\n";
}

bool StopRequested()
{
    return fShutdown || rpcConnections.Stopping();
}

// Serves requests until one of them ends the connection; true when the loop
// ended because of a "close" request or shutdown (the stream is then closed
// before the connection is destroyed).
bool ServeRequests(AcceptedConnectionImpl& conn)
{
    std::iostream& stream = conn.stream();
    bool fRun = true;
    // Stopping is checked between requests, so one that is already executing is finished and
    // answered first.
    while (fRun && !StopRequested()) {
        HTTPHeaders mapHeaders;
        int nProto = 0;
        int64_t nLen = 0;
        try {
            ReadHTTPStatus(stream, nProto);
            nLen = ReadHTTPHeader(stream, mapHeaders);
        } catch (const HTTPHeadTooLarge&) {
            stream << HTTPReply(400, "", false) << std::flush;
            return false;
        }
        // A head cut short by the deadline or by shutdown gets no answer.
        if (conn.fTimedOut || StopRequested()) return false;

        if (mapHeaders.count("authorization") == 0) {
            stream << HTTPReply(401, "", false) << std::flush;
            return false;
        }
        if (!HTTPAuthorized(mapHeaders)) {
            OutputDebugStringF("ThreadRPCServer incorrect password attempt from %s\n",
                               conn.peer_address_to_string().c_str());
            // Slows down guessing of short passwords: a length of 19 waits, 20 does not. Only this
            // connection's thread sleeps.
            if (nRPCPasswordLength < 20) MilliSleep(250);
            stream << HTTPReply(401, "", false) << std::flush;
            return false;
        }
        // Done before the body is read, so the head deadline cannot cut off a logged-in client
        // that sends a long body slowly.
        rpcConnections.LoggedIn(&conn);

        // Rejected before any of the body is read. The connection has to end, because the unread
        // bytes would be taken for the next request's head.
        if (nLen < 0 || nLen > MAX_HTTP_BODY) {
            ErrorReply(stream, JSONRPCError(RPC_ERR_PARSE, "Parse error"), json::Value());
            stream << std::flush;
            return false;
        }
        std::string strRequest;
        ReadHTTPBody(stream, mapHeaders, nProto, nLen, strRequest);
        // The current request is still answered; fRun also goes into its reply, and the loop ends
        // afterwards.
        if (mapHeaders["connection"] == "close") fRun = false;

        JSONRequest jreq;
        try {
            json::Value valRequest;
            if (!json::read_string(strRequest, valRequest)) throw JSONRPCError(RPC_ERR_PARSE, "Parse error");
            std::string strReply;
            if (valRequest.type() == json::obj_type) {
                jreq.parse(valRequest);
                json::Value result = tableRPC.execute(jreq.strMethod, jreq.params);
                strReply = JSONRPCReply(result, json::Value(), jreq.id);
            } else if (valRequest.type() == json::array_type) {
                // Errors inside a batch stay in its reply, which goes out with status 200 and
                // keeps the connection, whereas a failing single request ends it.
                strReply = JSONRPCExecBatch(valRequest.get_array());
            } else {
                throw JSONRPCError(RPC_ERR_PARSE, "Top-level object parse error");
            }
            stream << HTTPReply(200, strReply, fRun) << std::flush;
        } catch (const json::Object& objError) {
            ErrorReply(stream, objError, jreq.id);
            stream << std::flush;
            return false;
        } catch (const std::exception& e) {
            ErrorReply(stream, JSONRPCError(RPC_ERR_PARSE, e.what()), jreq.id);
            stream << std::flush;
            return false;
        }
    }
    return true;
}

} // namespace

void ThreadRPCServer3(std::shared_ptr<AcceptedConnectionImpl> pconn)
{
    RenameThread("dravel-rpchand");
    CThreadCount count(TK_RPC_HANDLER);
    try {
        // Closed explicitly only after an orderly end; on the other paths the socket closes when
        // the object is destroyed.
        if (ServeRequests(*pconn)) pconn->close();
    } catch (const std::exception& e) {
        // Exceptions stop here, since one leaving the thread would terminate the process and skip
        // the cleanup below.
        LogException(&e, "ThreadRPCServer3()");
    } catch (...) {
        LogException(nullptr, "ThreadRPCServer3()");
    }
    // Must come before the reset: the registry holds a bare pointer, and another thread could
    // otherwise shut the socket of a destroyed object.
    rpcConnections.Remove(pconn.get());
    pconn.reset();
    // The thread's OpenSSL state (its error queue above all) goes before the
    // count drops: whoever waits for the count may end the process next.
    OPENSSL_thread_stop();
    count.End();
}
