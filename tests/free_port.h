// Test helper: a TCP port that nothing listens on now, for a server a test
// starts (a node, the JSON-RPC server, a fake peer). Loopback only.
#ifndef LUMORA_TESTS_FREE_PORT_H
#define LUMORA_TESTS_FREE_PORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

// A port that was free on strHost (an IPv4 loopback address) a moment ago,
// the system's choice for a socket bound to port 0; for 127.0.0.1 it was
// free on ::1 as well, where the JSON-RPC server also listens. 0 when none
// could be had.
inline uint16_t FindFreePort(const std::string& strHost = "127.0.0.1")
{
    for (int nTry = 0; nTry < 50; nTry++) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, strHost.c_str(), &addr.sin_addr);
        socklen_t nLen = sizeof(addr);
        uint16_t nPort = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLen) == 0)
            nPort = ntohs(addr.sin_port);
        close(fd);
        if (nPort == 0)
            continue;
        if (strHost != "127.0.0.1")
            return nPort;
        const int fd6 = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 addr6{};
        addr6.sin6_family = AF_INET6;
        addr6.sin6_addr = in6addr_loopback;
        addr6.sin6_port = htons(nPort);
        const bool fFree6 = fd6 >= 0 && bind(fd6, reinterpret_cast<sockaddr*>(&addr6), sizeof(addr6)) == 0;
        if (fd6 >= 0)
            close(fd6);
        if (fFree6)
            return nPort;
    }
    return 0;
}

#endif // LUMORA_TESTS_FREE_PORT_H
