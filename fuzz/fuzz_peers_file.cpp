// Arbitrary bytes as the body of a peers file (the magic and the checksum are
// put around them, so the loader itself is reached) and, unchanged, as a whole
// file. A file either loads into a consistent manager or is refused with the
// manager left as it was. On what loaded, Add, Attempt, Good, Connected,
// Select and GetAddr keep the manager consistent, Select ends, and the
// manager written back loads again.
#include "fuzz_datadir.h"
#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "net/addrdb.h"
#include "net/addrman.h"
#include "serialize/streams.h"
#include "util/time.h"
#include "util/version.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int64_t NOW = 1700000000;

void Require(bool f)
{
    if (!f)
        std::abort();
}

std::string Snapshot(const CAddrMan& addrman)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss.reserve(4096);
    ss << addrman;
    return ss.str();
}

std::vector<unsigned char> WholeFile(const std::string& strBody)
{
    std::vector<unsigned char> vch(pchMessageStart, pchMessageStart + 4);
    vch.insert(vch.end(), strBody.begin(), strBody.end());
    const uint256 hash = Hash(vch.begin(), vch.end());
    vch.insert(vch.end(), hash.begin(), hash.end());
    return vch;
}

CAddress Peer(uint32_t nIP, uint16_t nPort, uint32_t nTime)
{
    struct in_addr ip;
    ip.s_addr = htonl(nIP);
    CAddress addr(CService(CNetAddr(ip), nPort), SERVICE_FULL_NODE);
    addr.nSeenTime = nTime;
    return addr;
}

void Exercise(CAddrMan& addrman, const uint8_t* data, size_t size)
{
    Require(addrman.Check().empty());
    // Known entries and a few new ones, offered, tried and promoted.
    std::vector<CAddress> vKnown = addrman.GetAddr();
    for (size_t i = 0; i < 8 && i + 4 <= size; i++) {
        const uint32_t nIP = static_cast<uint32_t>(data[i] << 24 | data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3]);
        vKnown.push_back(Peer(nIP, 17020, static_cast<uint32_t>(NOW - data[i] * 3600)));
    }
    for (size_t i = 0; i < vKnown.size() && i < 32; i++) {
        const CAddress& addr = vKnown[i];
        addrman.Add(addr, Peer(0x05060700u + static_cast<uint32_t>(i), 0, 0), static_cast<int64_t>(i) * 600);
        addrman.Attempt(addr, NOW - 30);
        if (i % 2 == 0)
            addrman.Good(addr, NOW);
        addrman.Connected(addr, NOW + 1800);
    }
    Require(addrman.Check().empty());
    for (int nBias : {0, 30, 100}) {
        int nDraws = 0;
        const CAddress addr = addrman.Select(nBias, &nDraws);
        Require(nDraws <= SELECT_MAX_MISSES);
        Require(!addr.IsValid() || addr.IsRoutable());
    }
    Require(addrman.GetAddr().size() <= static_cast<size_t>(GETADDR_MAX_ENTRIES));
    Require(addrman.Check().empty());

    // Written back, it loads again to the same form.
    const std::string strForm = Snapshot(addrman);
    CAddrMan again;
    Require(CAddrDB::Parse(WholeFile(strForm), again));
    Require(Snapshot(again) == strForm);
}

// A manager holding a few entries, and its stored form: every refused input
// must leave it exactly so.
CAddrMan* g_pVictim = nullptr;
std::string g_strVictimForm;

void ResetVictim()
{
    delete g_pVictim;
    g_pVictim = new CAddrMan;
    if (g_strVictimForm.empty()) {
        for (uint32_t i = 1; i <= 3; i++)
            g_pVictim->Add(Peer(0x14000000u + i, 17020, static_cast<uint32_t>(NOW)), Peer(0x05060708u, 0, 0));
        g_strVictimForm = Snapshot(*g_pVictim);
    } else {
        Require(CAddrDB::Parse(WholeFile(g_strVictimForm), *g_pVictim));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir(); // refusals are logged
    SetMockTime(NOW);
    ResetVictim();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (CAddrDB::Parse(WholeFile(std::string(data, data + size)), *g_pVictim)) {
        Exercise(*g_pVictim, data, size);
        ResetVictim();
    } else {
        Require(Snapshot(*g_pVictim) == g_strVictimForm);
    }

    // As a whole file (magic and checksum included).
    if (CAddrDB::Parse(std::vector<unsigned char>(data, data + size), *g_pVictim)) {
        Require(g_pVictim->Check().empty());
        ResetVictim();
    } else {
        Require(g_pVictim->size() == 3);
    }
    return 0;
}
