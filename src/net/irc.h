// IRC seeding: the node joins one of the channels #lumora00 to #lumora49
// (#lumoraTEST9 on the test network) under a nickname that encodes its own
// IPv4 address and port, asks who is there, and turns every such nickname it
// sees (WHO replies and JOIN notices) into an address for the address
// manager. The server also tells the node its public address, which becomes
// a local address (LOCAL_SCORE_IRC). After a connection ends or fails the
// thread waits (growing waits, see CIRCWaits) and connects again, until
// shutdown.
//
// Nickname: "u" + Base58Check of 6 bytes, the IPv4 address in network order
// and the port big-endian; without an IPv4 local address "x" and a random
// number below 1000000000. Lines sent end in a single "\r".
//
// The server is the one of net/seeds.h (none in this build: the thread logs
// so and ends). Its socket reads time out after about a second, so the
// thread sees fShutdown at least that often.
#ifndef LUMORA_NET_IRC_H
#define LUMORA_NET_IRC_H

#include "netbase/netbase.h"

#include <cstdint>
#include <string>

// The IRC nickname of an IPv4 service; "" for any other network.
std::string EncodeAddress(const CService& addr);
// The service a "u" nickname encodes; its first character is not looked at.
// False unless the rest is Base58Check text of exactly 6 bytes.
bool DecodeAddress(std::string str, CService& addr);

// The waits between connection cycles, in seconds. Both start at 10; each
// use grows one to n x 11 / 10 + 60 first; a cycle of more than 20 minutes
// divides both by 3 first.
struct CIRCWaits {
    int nErrorWait = 10;
    int nRetryWait = 10;

    static int Grow(int n) { return n * 11 / 10 + 60; }
    // After a connection that lasted nSeconds: the wait before the next.
    int AfterCycle(int64_t nSeconds);
    // After a failed connection or handshake: the wait before the next.
    int AfterError();
};

// Reads a line, answering (unlogged) and skipping every "PING". False when
// the connection ends or fShutdown is set.
bool RecvLineIRC(int hSocket, std::string& strLine);
// Reads lines until one contains psz1 (1), psz2 (2), psz3 (3) or psz4 (4);
// the later texts may be null. 0 when the connection ends first. Every line
// read is logged ("IRC %s").
int RecvUntil(int hSocket, const char* psz1, const char* psz2 = nullptr, const char* psz3 = nullptr,
              const char* psz4 = nullptr);
// Our public address as the server sees it (USERHOST, reply 302).
bool GetIPFromIRC(int hSocket, const std::string& strMyName, CNetAddr& ipRet);
// Logs "IRC waiting %d seconds to reconnect" and sleeps; false at once or as
// soon as fShutdown is set.
bool IRCWait(int nSeconds);

// Thread entry "dravel-ircseed" (counted as TK_IRC_SEED for its whole run;
// exceptions are reported and end the thread) and its loop. The loop returns
// at once with a -connect option, without listening, with -irc false (its
// default here; start-up sets it true unless the user gave it) or without a
// server. The argument is ignored.
void ThreadIRCSeed(void* parg);
void ThreadIRCSeed2();

#endif // LUMORA_NET_IRC_H
