// Arbitrary bytes as everything a SOCKS proxy answers: the SOCKS 4 exchange
// (first byte even) or the SOCKS 5 exchange (odd) runs on one end of a socket
// pair whose other end holds the replies and then closes for writing. The
// exchange ends without waiting out its time-out, a failure closes the
// socket, and no descriptor is left open either way.
#include "fuzz_datadir.h"
#include "netbase/connect.h"

#include "util/log.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

int CountOpenDescriptors()
{
    DIR* pDir = opendir("/proc/self/fd");
    Require(pDir != nullptr);
    int nCount = 0;
    while (readdir(pDir) != nullptr)
        nCount++;
    closedir(pDir);
    return nCount;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir();
    OutputDebugStringF("fuzz_socks\n"); // the exchanges log: open the log before descriptors are counted
    std::signal(SIGPIPE, SIG_IGN);
    nConnectTimeout = 2000;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const int nDescriptors = CountOpenDescriptors();
    int fds[2];
    Require(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    int hSocket = fds[0];
    const int hProxy = fds[1];
    size_t nSent = 0;
    while (nSent < size - 1) {
        const ssize_t n = send(hProxy, data + 1 + nSent, size - 1 - nSent, MSG_NOSIGNAL);
        Require(n > 0);
        nSent += static_cast<size_t>(n);
    }
    shutdown(hProxy, SHUT_WR);

    const auto start = std::chrono::steady_clock::now();
    bool fOk;
    if (data[0] % 2 == 0) {
        struct in_addr ip;
        ip.s_addr = htonl(0x01020304);
        fOk = Socks4(CService(CNetAddr(ip), 17020), hSocket);
    } else {
        const std::string strName = data[0] & 2 ? "aebagbafaydqqcik.onion" : "1.2.3.4";
        fOk = Socks5(strName, 17020, hSocket);
    }
    // Replies that end early fail at once: the end of the stream is seen.
    Require(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000));
    if (fOk)
        Require(hSocket == fds[0] && CloseSocket(hSocket));
    else
        Require(hSocket == INVALID_SOCKET);
    close(hProxy);
    Require(CountOpenDescriptors() == nDescriptors);
    return 0;
}
