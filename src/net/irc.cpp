// IRC seeding: the nickname codec, the line helpers and the connection loop.
#include "net/irc.h"

#include "net/addrman.h"
#include "net/discover.h"
#include "net/localaddr.h"
#include "net/seeds.h"
#include "netbase/connect.h"
#include "netbase/timedata.h"
#include "port/socket.h"
#include "script/base58.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <exception>
#include <vector>

namespace {

// Lines longer than this are not looked at; names are cut to the second.
constexpr size_t MAX_IRC_LINE = 900;
constexpr size_t MAX_IRC_NAME = 9999;
// Seconds of a connection after which the waits shrink again.
constexpr int64_t LONG_CYCLE_SECONDS = 20 * 60;
// The time penalty of addresses learned here: 51 minutes.
constexpr int64_t IRC_ADDRESS_PENALTY = 51 * 60;
constexpr int IRC_CHANNELS = 50;

// Reports no result. A caller learns that the connection is gone from its next read, which then
// returns false.
void Send(int hSocket, const std::string& strText)
{
    // PING answers go out unlogged, since they recur for as long as the connection lasts.
    if (strText.compare(0, 4, "PONG") != 0)
        OutputDebugStringF("IRC SENDING: %s\n", strText.c_str());
    const char* psz = strText.data();
    size_t nLeft = strText.size();
    // send may take only part of the text, so the loop moves on by what was accepted until nothing
    // is left.
    while (nLeft > 0) {
        const ssize_t nRet = send(hSocket, psz, nLeft, port::SEND_FLAGS);
        if (nRet < 0)
            return;
        psz += nRet;
        nLeft -= static_cast<size_t>(nRet);
    }
}

// In a line from the server, word 0 is the ":" prefix naming the sender and word 1 the command or
// numeric reply. The callers index the result on that basis and check its size first.
std::vector<std::string> Words(const std::string& strLine)
{
    std::vector<std::string> vWords;
    ParseString(strLine, ' ', vWords);
    return vWords;
}

// Compares the second word as a whole, so a code that merely occurs in some text does not match,
// unlike the substring search of RecvUntil. Other lines are dropped, and strRet stays empty on
// failure.
bool RecvCodeLine(int hSocket, const char* pszCode, std::string& strRet)
{
    strRet.clear();
    for (;;) {
        std::string strLine;
        if (!RecvLineIRC(hSocket, strLine))
            return false;
        const std::vector<std::string> vWords = Words(strLine);
        if (vWords.size() >= 2 && vWords[1] == pszCode) {
            OutputDebugStringF("IRC %s\n", strLine.c_str());
            strRet = strLine;
            return true;
        }
    }
}

// The nickname for the server at addrConnect: our address as it would be
// told to that server, or the random fallback.
std::string ChooseNickname(const CService& addrConnect)
{
    CService addrLocal;
    const CService addrIPv4("1.2.3.4", GetListenPort());
    std::string strMyName;
    if (GetLocal(addrLocal, &addrIPv4))
        strMyName = EncodeAddress(GetLocalAddress(&addrConnect));
    // Also reached when the chosen address is not IPv4, as EncodeAddress then returns "". The
    // leading "x" makes ListenToChannel on other nodes pass the name over, since it decodes only
    // names starting with "u".
    if (strMyName.empty())
        strMyName = strprintf("x%u", static_cast<unsigned int>(GetRand(1000000000)));
    return strMyName;
}

// The candidate nickname a line names, or "" (logs which kind it was).
std::string CandidateName(const std::string& strLine)
{
    if (strLine.empty() || strLine.size() > MAX_IRC_LINE || strLine[0] != ':')
        return "";
    const std::vector<std::string> vWords = Words(strLine);
    if (vWords.size() < 2)
        return "";
    // Reply 352 answers WHO, one line per user: prefix, code, our nick, channel, user, host,
    // server, nick. The nick is therefore word 7, and at least 8 words are needed to read it.
    if (vWords[1] == "352" && vWords.size() >= 8) {
        OutputDebugStringF("IRC got who\n");
        return vWords[7].substr(0, MAX_IRC_NAME);
    }
    // The sender of a JOIN is in the prefix, so ":uAbc!user@host JOIN #x" yields "uAbc". The size
    // test skips a prefix that is only ":".
    if (vWords[1] == "JOIN" && vWords[0].size() > 1) {
        std::string strName = vWords[0].substr(1, MAX_IRC_NAME);
        const size_t nBang = strName.find('!');
        if (nBang != std::string::npos)
            strName.resize(nBang);
        OutputDebugStringF("IRC got join\n");
        return strName;
    }
    return "";
}

// Reads the channel until the connection ends, adding every address named.
void ListenToChannel(int hSocket, const CService& addrConnect)
{
    std::string strLine;
    strLine.reserve(10000);
    while (!fShutdown && RecvLineIRC(hSocket, strLine)) {
        const std::string strName = CandidateName(strLine);
        // Names with another first letter are ordinary users or nodes without an IPv4 address, so
        // they are passed over without a decode failure in the log.
        if (strName.empty() || strName[0] != 'u')
            continue;
        CAddress addr;
        if (DecodeAddress(strName, addr)) {
            // A nickname carries no time, so the address counts as seen now. Add receives the
            // penalty separately.
            addr.nSeenTime = static_cast<uint32_t>(GetAdjustedTime());
            if (addrman.Add(addr, addrConnect, IRC_ADDRESS_PENALTY))
                OutputDebugStringF("IRC got new address: %s\n", addr.ToString().c_str());
        } else {
            OutputDebugStringF("IRC decode failed\n");
        }
    }
}

} // namespace

std::string EncodeAddress(const CService& addr)
{
    struct in_addr ip;
    if (!addr.GetInAddr(&ip))
        return "";
    std::vector<unsigned char> vch(6);
    // in_addr already holds the address in network order, so the raw copy puts its first octet
    // first on any machine. DecodeAddress copies it back the same way.
    std::memcpy(vch.data(), &ip, 4);
    const uint16_t nPort = addr.GetPort();
    // The high byte goes first: port 17020 is 0x427C and is stored as 0x42, 0x7C.
    vch[4] = static_cast<unsigned char>(nPort >> 8);
    vch[5] = static_cast<unsigned char>(nPort & 0xff);
    return "u" + EncodeBase58Check(vch);
}

bool DecodeAddress(std::string str, CService& addr)
{
    // Without this test substr(1) would throw std::out_of_range on an empty string.
    if (str.empty())
        return false;
    std::vector<unsigned char> vch;
    // The size test must come before the fixed offsets are read: text with a valid checksum can
    // still hold fewer or more than 6 bytes. addr is left unchanged on failure.
    if (!DecodeBase58Check(str.substr(1), vch) || vch.size() != 6)
        return false;
    struct in_addr ip;
    std::memcpy(&ip, vch.data(), 4);
    addr = CService(ip, static_cast<uint16_t>((vch[4] << 8) | vch[5]));
    return true;
}

// Starting from 10, short cycles give waits of 71, then 138 seconds. If the next cycle is a long
// one, 138 is first cut to 46 and then grows to 110.
int CIRCWaits::AfterCycle(int64_t nSeconds)
{
    if (nSeconds > LONG_CYCLE_SECONDS) {
        nRetryWait /= 3;
        nErrorWait /= 3;
    }
    nRetryWait = Grow(nRetryWait);
    return nRetryWait;
}

// Only grows the error wait. It shrinks nowhere but in AfterCycle, after a long connection.
int CIRCWaits::AfterError()
{
    nErrorWait = Grow(nErrorWait);
    return nErrorWait;
}

bool RecvLineIRC(int hSocket, std::string& strLine)
{
    for (;;) {
        // fShutdown is tested after the read as well, so a line that arrives during a stop is
        // dropped rather than acted on.
        if (!RecvLine(hSocket, strLine) || fShutdown)
            return false;
        const std::vector<std::string> vWords = Words(strLine);
        if (!vWords.empty() && vWords[0] == "PING") {
            // Changing the second letter turns "PING :abc" into "PONG :abc", which returns the
            // server's own token. RecvLine removed the CR, so it is put back to end the line.
            strLine[1] = 'O';
            strLine += '\r';
            Send(hSocket, strLine);
            continue;
        }
        return true;
    }
}

// When a line holds several of the texts, the lowest position wins. PINGs are answered inside
// RecvLineIRC, so a long wait here does not let the server time us out.
int RecvUntil(int hSocket, const char* psz1, const char* psz2, const char* psz3, const char* psz4)
{
    const char* apsz[] = {psz1, psz2, psz3, psz4};
    std::string strLine;
    strLine.reserve(10000);
    for (;;) {
        if (!RecvLineIRC(hSocket, strLine))
            return 0;
        OutputDebugStringF("IRC %s\n", strLine.c_str());
        for (int i = 0; i < 4; i++)
            if (apsz[i] && strLine.find(apsz[i]) != std::string::npos)
                return i + 1;
    }
}

// The server must already have accepted strMyName, because it looks up the user by that nick.
// ipRet is written only on success.
bool GetIPFromIRC(int hSocket, const std::string& strMyName, CNetAddr& ipRet)
{
    Send(hSocket, strprintf("USERHOST %s\r", strMyName.c_str()));
    std::string strLine;
    if (!RecvCodeLine(hSocket, "302", strLine))
        return false;
    // The reply looks like ":server 302 me :me=+user@host", so word 3 holds the entry and the text
    // after its last "@" is the host.
    const std::vector<std::string> vWords = Words(strLine);
    if (vWords.size() < 4)
        return false;
    const size_t nAt = vWords[3].rfind('@');
    if (nAt == std::string::npos)
        return false;
    const std::string strHost = vWords[3].substr(nAt + 1);
    OutputDebugStringF("GetIPFromIRC() got userhost %s\n", strHost.c_str());
    // The host may be a name instead of a numeric address, so a lookup is allowed. One that does
    // not resolve gives an invalid address and fails.
    const CNetAddr addr(strHost, true);
    if (!addr.IsValid())
        return false;
    ipRet = addr;
    return true;
}

bool IRCWait(int nSeconds)
{
    if (fShutdown)
        return false;
    OutputDebugStringF("IRC waiting %d seconds to reconnect\n", nSeconds);
    // Sleeping in steps of one second keeps the wait interruptible even when it has grown to many
    // minutes.
    for (int i = 0; i < nSeconds; i++)
        if (!SleepUnlessShutdown(1000))
            return false;
    return true;
}

// Each pass of the loop is one connection: connect, wait for the greeting, register a nickname,
// learn our address, join a channel and listen until the connection ends. Every path that leaves a
// pass after connecting closes the socket first.
void ThreadIRCSeed2()
{
    if (IsArgSet("-connect") || fNoListen)
        return;
    if (!GetBoolArg("-irc", false))
        return;
    OutputDebugStringF("ThreadIRCSeed started\n");
    const std::optional<CIRCServer> server = IRCServer();
    if (!server) {
        OutputDebugStringF("IRC seeding: no server known\n");
        return;
    }

    // Kept outside the loop so that the waits go on growing from one connection to the next.
    CIRCWaits waits;
    while (!fShutdown) {
        // The host name is resolved again for every connection. The fixed address serves when that
        // fails.
        CService addrConnect = server->addrFixed;
        const CService addrResolved(server->strHostName, server->addrFixed.GetPort(), true);
        if (addrResolved.IsValid())
            addrConnect = addrResolved;

        int hSocket = INVALID_SOCKET;
        if (!ConnectSocket(addrConnect, hSocket)) {
            OutputDebugStringF("IRC connect failed\n");
            if (!IRCWait(waits.AfterError()))
                return;
            continue;
        }
        // Must precede the first read, or a silent server would hold the thread in recv after a
        // shutdown.
        SetDiscoveryRecvTimeout(hSocket);

        // Any of these four notices shows that the server has finished with our host name and is
        // ready for registration. Which one came does not matter; 0 means the connection ended or
        // a stop began.
        if (!RecvUntil(hSocket, "Found your hostname", "using your IP address instead",
                       "Couldn't look up your hostname", "ignoring hostname")) {
            CloseSocket(hSocket);
            if (!IRCWait(waits.AfterError()))
                return;
            continue;
        }

        std::string strMyName = ChooseNickname(addrConnect);
        Send(hSocket, strprintf("NICK %s\r", strMyName.c_str()));
        Send(hSocket, strprintf("USER %s 8 * : %s\r", strMyName.c_str(), strMyName.c_str()));

        // 004 is part of the welcome after a successful registration, and 433 means the nickname
        // is taken. The spaces keep the digits from matching inside other text.
        const int nRet = RecvUntil(hSocket, " 004 ", " 433 ");
        if (nRet != 1) {
            CloseSocket(hSocket);
            if (nRet == 2) {
                OutputDebugStringF("IRC name already in use\n");
                // A taken name leaves the growing waits alone. The result can be ignored because
                // the loop condition tests fShutdown next, and the following pass chooses a name
                // afresh.
                IRCWait(10);
                continue;
            }
            if (!IRCWait(waits.AfterError()))
                return;
            continue;
        }
        MilliSleep(500);

        CNetAddr addrFromIRC;
        if (GetIPFromIRC(hSocket, strMyName, addrFromIRC)) {
            OutputDebugStringF("GetIPFromIRC() returned %s\n", addrFromIRC.ToString().c_str());
            if (addrFromIRC.IsRoutable()) {
                AddLocal(addrFromIRC, LOCAL_SCORE_IRC);
                // The new entry may have changed which local address is best for this server, so
                // the name is computed again. This happens before JOIN, so the channel sees us
                // under the updated name.
                strMyName = EncodeAddress(GetLocalAddress(&addrConnect));
                Send(hSocket, strprintf("NICK %s\r", strMyName.c_str()));
            }
        }

        if (fTestNet) {
            Send(hSocket, "JOIN #lumoraTEST9\r");
            Send(hSocket, "WHO #lumoraTEST9\r");
        } else {
            // WHO lists the nodes already in the channel, while JOIN notices bring those that
            // arrive later. ListenToChannel reads both.
            const int nChannel = GetRandInt(IRC_CHANNELS);
            Send(hSocket, strprintf("JOIN #lumora%02d\r", nChannel));
            Send(hSocket, strprintf("WHO #lumora%02d\r", nChannel));
        }

        // Counted from after the handshake, so only time spent in the channel goes towards the
        // long-cycle limit of AfterCycle.
        const int64_t nStart = GetTime();
        ListenToChannel(hSocket, addrConnect);
        CloseSocket(hSocket);
        if (!IRCWait(waits.AfterCycle(GetTime() - nStart)))
            return;
    }
}

void ThreadIRCSeed(void*)
{
    CThreadCount count(TK_IRC_SEED);
    RenameThread("dravel-ircseed");
    // An exception escaping a thread's entry function would end the process, so both handlers
    // report it and let the thread finish normally.
    try {
        ThreadIRCSeed2();
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "ThreadIRCSeed()");
    } catch (...) {
        PrintExceptionContinue(nullptr, "ThreadIRCSeed()");
    }
    OutputDebugStringF("ThreadIRCSeed exited\n");
}
