// Test helper: a peer played by the test process over a real TCP connection
// on loopback, for the multi-node tests and the peer memory benchmark. It
// connects to a node (optionally from a chosen 127.0.0.N source address, so
// the node sees that address), or takes the connection a node makes to a
// listener of ours; it writes framed messages (or raw bytes) and reads the
// node's messages with a deadline. It may also stay silent or never read.
// The network magic is the process's pchMessageStart (switch to the test
// network first). Free of GoogleTest.
#ifndef LUMORA_TESTS_SCRIPTED_PEER_H
#define LUMORA_TESTS_SCRIPTED_PEER_H

#include "chain/chainparams.h"
#include "net/protocol.h"
#include "serialize/streams.h"
#include "util/version.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

// One message read from the node.
struct PeerMessage {
    std::string strCommand;
    std::string strPayload;

    CDataStream Payload(int nVersion = PROTOCOL_VERSION) const
    {
        return CDataStream(strPayload.data(), strPayload.data() + strPayload.size(), SERIAL_NETWORK, nVersion);
    }
};

inline sockaddr_in LoopbackAddress(const std::string& strHost, uint16_t nPort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(nPort);
    inet_pton(AF_INET, strHost.c_str(), &addr.sin_addr);
    return addr;
}

// Header and payload bytes of one message.
inline std::string FrameMessage(const char* pszCommand, const std::string& strPayload)
{
    CMessageHeader hdr(pszCommand, static_cast<unsigned int>(strPayload.size()));
    hdr.nChecksum = GetMessageChecksum(strPayload.data(), strPayload.size());
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << hdr;
    return ss.str() + strPayload;
}

// A message whose payload is args serialized at nVersion.
template <typename... Args>
std::string FrameAt(int nVersion, const char* pszCommand, const Args&... args)
{
    CDataStream ss(SERIAL_NETWORK, nVersion);
    (void)(ss << ... << args);
    return FrameMessage(pszCommand, ss.str());
}

// A listening socket on 127.0.0.N for a node to connect to.
class PeerListener
{
public:
    explicit PeerListener(const std::string& strHost = "127.0.0.1")
    {
        m_hSocket = socket(AF_INET, SOCK_STREAM, 0);
        int nOne = 1;
        setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne));
        sockaddr_in addr = LoopbackAddress(strHost, 0);
        socklen_t len = sizeof(addr);
        if (bind(m_hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(m_hSocket, 16) != 0 ||
            getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            close(m_hSocket);
            m_hSocket = -1;
            return;
        }
        m_nPort = ntohs(addr.sin_port);
        m_strAddress = strHost + ":" + std::to_string(m_nPort);
    }
    ~PeerListener()
    {
        if (m_hSocket >= 0)
            close(m_hSocket);
    }
    PeerListener(const PeerListener&) = delete;
    PeerListener& operator=(const PeerListener&) = delete;

    uint16_t Port() const { return m_nPort; }
    const std::string& Address() const { return m_strAddress; }

    // The next connection within nMillis, -1 when none came.
    int Accept(int64_t nMillis) const
    {
        pollfd pfd{m_hSocket, POLLIN, 0};
        if (m_hSocket < 0 || poll(&pfd, 1, static_cast<int>(nMillis)) != 1)
            return -1;
        return accept(m_hSocket, nullptr, nullptr);
    }

private:
    int m_hSocket = -1;
    uint16_t m_nPort = 0;
    std::string m_strAddress;
};

class ScriptedPeer
{
public:
    ScriptedPeer() = default;
    explicit ScriptedPeer(int hSocket) : m_hSocket(hSocket) {}
    ~ScriptedPeer() { Close(); }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Connects to strHost:nPort, from strSource (port chosen by the system)
    // when it is not empty. nReceiveBuffer > 0 sets SO_RCVBUF first.
    bool Connect(const std::string& strHost, uint16_t nPort, const std::string& strSource = "",
                 int nReceiveBuffer = 0)
    {
        Close();
        m_hSocket = socket(AF_INET, SOCK_STREAM, 0);
        if (m_hSocket < 0)
            return false;
        if (nReceiveBuffer > 0)
            setsockopt(m_hSocket, SOL_SOCKET, SO_RCVBUF, &nReceiveBuffer, sizeof(nReceiveBuffer));
        if (!strSource.empty()) {
            sockaddr_in addrSource = LoopbackAddress(strSource, 0);
            if (bind(m_hSocket, reinterpret_cast<sockaddr*>(&addrSource), sizeof(addrSource)) != 0)
                return false;
        }
        sockaddr_in addr = LoopbackAddress(strHost, nPort);
        return connect(m_hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }

    void Close()
    {
        if (m_hSocket >= 0)
            close(m_hSocket);
        m_hSocket = -1;
        m_fClosed = false;
        m_strBuffer.clear();
    }

    int Socket() const { return m_hSocket; }

    // Writes every byte (blocking); false when the connection failed.
    bool SendRaw(const std::string& strBytes)
    {
        size_t nDone = 0;
        while (nDone < strBytes.size()) {
            const ssize_t n = send(m_hSocket, strBytes.data() + nDone, strBytes.size() - nDone, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            nDone += static_cast<size_t>(n);
        }
        return true;
    }
    // Writes what the socket takes now without waiting; the bytes written.
    size_t SendSome(const std::string& strBytes)
    {
        const ssize_t n = send(m_hSocket, strBytes.data(), strBytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

    template <typename... Args>
    bool Send(const char* pszCommand, const Args&... args)
    {
        return SendRaw(FrameAt(PROTOCOL_VERSION, pszCommand, args...));
    }

    // "version" as a node writes it: from addrFrom, at nStartHeight.
    bool SendVersion(int nStartHeight = 0, uint64_t nNonce = 0x5eed, const CAddress& addrFrom = CAddress())
    {
        return SendRaw(FrameAt(MIN_PEER_VERSION, "version", static_cast<int32_t>(PROTOCOL_VERSION),
                               static_cast<uint64_t>(SERVICE_FULL_NODE), static_cast<int64_t>(time(nullptr)),
                               CAddress(), addrFrom, nNonce, std::string("/scripted:1.0/"),
                               static_cast<int32_t>(nStartHeight)));
    }

    // The next message within nMillis; none when the deadline passed or the
    // connection ended (Closed() then tells which).
    std::optional<PeerMessage> Read(int64_t nMillis = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
        for (;;) {
            if (std::optional<PeerMessage> msg = TakeBuffered())
                return msg;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || m_fClosed)
                return std::nullopt;
            pollfd pfd{m_hSocket, POLLIN, 0};
            const int nWait =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
            if (poll(&pfd, 1, nWait) != 1)
                continue;
            char buf[65536];
            const ssize_t n = recv(m_hSocket, buf, sizeof(buf), 0);
            if (n <= 0)
                m_fClosed = true;
            else
                m_strBuffer.append(buf, static_cast<size_t>(n));
        }
    }

    // Reads until a message with that command arrives (others are passed
    // over, and kept in vSkipped when given).
    std::optional<PeerMessage> ReadCommand(const std::string& strCommand, int64_t nMillis = 30000,
                                           std::vector<PeerMessage>* pvSkipped = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
        for (;;) {
            const auto nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (nLeft.count() <= 0)
                return std::nullopt;
            std::optional<PeerMessage> msg = Read(nLeft.count());
            if (!msg || msg->strCommand == strCommand)
                return msg;
            if (pvSkipped)
                pvSkipped->push_back(*msg);
        }
    }

    // Whether the node closed the connection (waits up to nMillis for it,
    // reading and dropping whatever arrives).
    bool WaitClosed(int64_t nMillis = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
        while (!m_fClosed && std::chrono::steady_clock::now() < deadline) {
            m_strBuffer.clear();
            Read(50);
        }
        return m_fClosed;
    }
    bool Closed() const { return m_fClosed; }

    // The handshake of an inbound peer: our "version", the node's "version"
    // and "verack", our "verack". False when one did not come.
    bool Handshake(int nStartHeight = 0, uint64_t nNonce = 0x5eed)
    {
        if (!SendVersion(nStartHeight, nNonce))
            return false;
        bool fVersion = false, fVerack = false;
        while (!(fVersion && fVerack)) {
            std::optional<PeerMessage> msg = Read();
            if (!msg)
                return false;
            fVersion |= msg->strCommand == "version";
            fVerack |= msg->strCommand == "verack";
        }
        return Send("verack");
    }

private:
    std::optional<PeerMessage> TakeBuffered()
    {
        const size_t nMagic = m_strBuffer.find(std::string(reinterpret_cast<const char*>(pchMessageStart), 4));
        if (nMagic == std::string::npos || m_strBuffer.size() - nMagic < CMessageHeader::HEADER_SIZE)
            return std::nullopt;
        CDataStream ss(m_strBuffer.data() + nMagic, m_strBuffer.data() + nMagic + CMessageHeader::HEADER_SIZE,
                       SERIAL_NETWORK, PROTOCOL_VERSION);
        CMessageHeader hdr;
        ss >> hdr;
        const size_t nEnd = nMagic + CMessageHeader::HEADER_SIZE + hdr.nMessageSize;
        if (m_strBuffer.size() < nEnd)
            return std::nullopt;
        PeerMessage msg{hdr.GetCommand(), m_strBuffer.substr(nMagic + CMessageHeader::HEADER_SIZE, hdr.nMessageSize)};
        m_strBuffer.erase(0, nEnd);
        return msg;
    }

    int m_hSocket = -1;
    bool m_fClosed = false;
    std::string m_strBuffer;
};

#endif // LUMORA_TESTS_SCRIPTED_PEER_H
