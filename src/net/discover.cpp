// Reading lines from a blocking socket and external-address discovery over
// HTTP.
#include "net/discover.h"

#include "net/localaddr.h"
#include "net/seeds.h"
#include "netbase/connect.h"
#include "netbase/lookup.h"
#include "port/socket.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Asks web services over plain HTTP which address this node appears under and registers the answer
// as a local address. The thread function calls GetMyExternalIP, which goes through the known
// services until GetMyExternalIP2 gets a routable address from one of them. Replies are read
// through RecvLine, one byte at a time, with a receive timeout on the socket so that a silent
// server does not keep the thread from noticing fShutdown.
constexpr size_t MAX_RECV_LINE = 9000;

} // namespace

void SetDiscoveryRecvTimeout(int hSocket)
{
    struct timeval tv{};
    tv.tv_sec = DISCOVERY_RECV_TIMEOUT_SECONDS;
    setsockopt(hSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

// True means strLine holds a line, possibly an empty one; false means shutdown, or an end or error
// with nothing collected. The fShutdown test is reached only when recv delivers no data.
bool RecvLine(int hSocket, std::string& strLine)
{
    strLine.clear();
    for (;;) {
        char c;
        const ssize_t nBytes = recv(hSocket, &c, 1, 0);
        if (nBytes > 0) {
            // Lines end at the carriage return, so the line feed of a CR LF pair turns up at the
            // start of the next call and is skipped here.
            if (c == '\n')
                continue;
            if (c == '\r')
                return true;
            strLine += c;
            // An overlong line is handed back in pieces: the rest arrives as the next line.
            if (strLine.size() >= MAX_RECV_LINE)
                return true;
            continue;
        }
        if (fShutdown)
            return false;
        if (nBytes < 0) {
            const int nErr = errno;
            if (nErr == EMSGSIZE)
                continue;
            // An expired receive timeout ends up here too, and the loop goes on waiting with what
            // it has collected so far.
            if (nErr == EWOULDBLOCK || nErr == EAGAIN || nErr == EINTR || nErr == EINPROGRESS) {
                MilliSleep(10);
                continue;
            }
        }
        // The connection closed, or failed.
        if (!strLine.empty())
            return true;
        if (nBytes == 0)
            OutputDebugStringF("socket closed\n");
        else
            OutputDebugStringF("recv failed: %d\n", errno);
        return false;
    }
}

std::string ExternalIPRequest(const std::string& strPath, const std::string& strHostName)
{
    return "GET " + strPath + " HTTP/1.1\r\n" + "Host: " + strHostName + "\r\n" +
           "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)\r\n" + "Connection: close\r\n" + "\r\n";
}

// Sends the request, skips the headers, picks one line of the body and parses an address out of
// it. ipRet is written only on success, so a failed attempt leaves it as it was.
bool GetMyExternalIP2(const CService& addrConnect, const char* pszGet, const char* pszKeyword, CNetAddr& ipRet)
{
    int hSocket = INVALID_SOCKET;
    if (!ConnectSocket(addrConnect, hSocket))
        return error("GetMyExternalIP() : connection to %s failed", addrConnect.ToString().c_str());
    SetDiscoveryRecvTimeout(hSocket);

    send(hSocket, pszGet, std::strlen(pszGet), port::SEND_FLAGS);

    std::string strLine;
    for (;;) {
        if (!RecvLine(hSocket, strLine)) {
            CloseSocket(hSocket);
            return error("GetMyExternalIP() : connection closed");
        }
        // An empty line ends the HTTP headers.
        if (strLine.empty())
            break;
    }

    for (;;) {
        if (!RecvLine(hSocket, strLine)) {
            CloseSocket(hSocket);
            return false;
        }
        // Without a keyword the first line of the body is taken as the answer.
        if (pszKeyword == nullptr)
            break;
        const size_t nPos = strLine.find(pszKeyword);
        if (nPos != std::string::npos) {
            // Keeps what follows the keyword: 8 characters found at position 10 leave the text
            // from position 18.
            strLine = strLine.substr(nPos + std::strlen(pszKeyword));
            break;
        }
    }
    CloseSocket(hSocket);

    const size_t nTag = strLine.find('<');
    if (nTag != std::string::npos)
        strLine.resize(nTag);
    // On a line of nothing but blanks the search gives npos, and erase then empties the string.
    strLine.erase(0, strLine.find_first_not_of(" \t\n\r"));
    while (!strLine.empty() && std::isspace(static_cast<unsigned char>(strLine.back())))
        strLine.pop_back();

    const CService addr(strLine, 0, true);
    OutputDebugStringF("GetMyExternalIP() received [%s] %s\n", strLine.c_str(), addr.ToString().c_str());
    if (!addr.IsValid() || !addr.IsRoutable())
        return false;
    ipRet.SetIP(addr);
    return true;
}

bool GetMyExternalIP(CNetAddr& ipRet)
{
    const std::vector<CExternalIPService> vServices = ExternalIPServices();
    if (vServices.empty()) {
        OutputDebugStringF("GetMyExternalIP() : no external-address service known\n");
        return false;
    }
    // The first round uses the fixed addresses and needs no name lookup; the second resolves each
    // host name and keeps the fixed address where that fails.
    for (int nLookup = 0; nLookup <= 1; nLookup++) {
        for (const CExternalIPService& service : vServices) {
            if (fShutdown)
                return false;
            CService addrConnect = service.addrFixed;
            if (nLookup == 1) {
                const CService addrResolved(service.strHostName, addrConnect.GetPort(), true);
                if (addrResolved.IsValid())
                    addrConnect = addrResolved;
            }
            const std::string strRequest = ExternalIPRequest(service.strPath, service.strHostName);
            if (GetMyExternalIP2(addrConnect, strRequest.c_str(),
                                 service.strKeyword.empty() ? nullptr : service.strKeyword.c_str(), ipRet))
                return true;
        }
    }
    return false;
}

void ThreadGetMyExternalIP(void*)
{
    CThreadCount count(TK_EXTERNAL_IP);
    RenameThread("dravel-ext-ip");
    CNetAddr addrLocalHost;
    if (GetMyExternalIP(addrLocalHost)) {
        OutputDebugStringF("GetMyExternalIP() returned %s\n", addrLocalHost.ToStringIP().c_str());
        AddLocal(addrLocalHost, LOCAL_SCORE_HTTP);
    }
}
