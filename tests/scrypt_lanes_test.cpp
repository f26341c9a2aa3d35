// The miner's nonce search: every path this CPU has gives the hashes of
// scrypt_1024_1_1_256 lane for lane, finds a hit in any lane position, the
// first hit in nonce order, respects the ends of a run (lane groups, batch
// edges, the nonce wrap, count 0), compares as hash <= target, and finds a
// fixture block's own nonce at its real target.
#include "crypto/scrypt_lanes.h"

#include "serialize/bignum.h"
#include "fixture_chain.h"
#include "crypto/scrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <ostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// Test names and failure messages show a path by its name.
void PrintTo(ScryptLanesPath path, std::ostream* os) { *os << ScryptLanesPathName(path); }

namespace {

using Header = std::array<unsigned char, 80>;

Header RandomHeader(unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    Header h;
    for (auto& b : h)
        b = static_cast<unsigned char>(rng());
    return h;
}

const char* Bytes(const Header& h) { return reinterpret_cast<const char*>(h.data()); }

// scrypt_1024_1_1_256 of the header with the given nonce, each computed once.
class Reference
{
public:
    explicit Reference(const Header& h) : header(h) {}

    const uint256& operator()(uint32_t nNonce)
    {
        auto it = mapHashes.find(nNonce);
        if (it == mapHashes.end()) {
            Header h = header;
            for (int k = 0; k < 4; ++k)
                h[76 + k] = static_cast<unsigned char>(nNonce >> (8 * k));
            uint256 hash;
            scrypt_1024_1_1_256(Bytes(h), reinterpret_cast<char*>(hash.begin()));
            it = mapHashes.emplace(nNonce, hash).first;
        }
        return it->second;
    }

    // What a search of [nStart, nStart + nCount) must return.
    ScryptSearchResult Search(const uint256& target, uint32_t nStart, uint32_t nCount)
    {
        ScryptSearchResult expected;
        for (uint32_t i = 0; i < nCount; ++i) {
            if ((*this)(nStart + i) <= target) {
                expected.fFound = true;
                expected.nNonce = nStart + i;
                expected.nHashesDone = i;
                return expected;
            }
        }
        expected.nHashesDone = nCount;
        return expected;
    }

    // The nonce of the smallest hash in [nStart, nStart + nCount).
    uint32_t ArgMin(uint32_t nStart, uint32_t nCount)
    {
        uint32_t nBest = nStart;
        for (uint32_t i = 1; i < nCount; ++i)
            if ((*this)(nStart + i) < (*this)(nBest))
                nBest = nStart + i;
        return nBest;
    }

private:
    Header header;
    std::map<uint32_t, uint256> mapHashes;
};

std::string Describe(const ScryptSearchResult& r)
{
    return r.fFound ? "hit at " + std::to_string(r.nNonce) + " after " + std::to_string(r.nHashesDone)
                    : "no hit after " + std::to_string(r.nHashesDone);
}

bool Same(const ScryptSearchResult& a, const ScryptSearchResult& b)
{
    return a.fFound == b.fFound && a.nNonce == b.nNonce && a.nHashesDone == b.nHashesDone;
}

uint256 TargetOfBits(uint32_t nBits)
{
    CBigNum bn;
    bn.SetCompact(nBits);
    return bn.getuint256();
}

// One instance per path; the paths this CPU lacks are skipped by name.
class ScryptLanesTest : public ::testing::TestWithParam<ScryptLanesPath>
{
protected:
    void SetUp() override
    {
        const std::vector<ScryptLanesPath> paths = ScryptLanesPathsAvailable();
        if (std::find(paths.begin(), paths.end(), GetParam()) == paths.end())
            GTEST_SKIP() << "this CPU has no " << ScryptLanesPathName(GetParam()) << " path";
        context = std::make_unique<CScryptLanesContext>(GetParam());
        nLanes = context->GetLanes();
    }

    ScryptSearchResult Search(const Header& h, const uint256& target, uint32_t nStart, uint32_t nCount)
    {
        return ScryptSearchNonces(*context, Bytes(h), target, nStart, nCount);
    }

    std::unique_ptr<CScryptLanesContext> context;
    uint32_t nLanes = 0;
};

} // namespace

TEST_P(ScryptLanesTest, LanesEqualTheSingleHash)
{
    // Runs of a group and a part of one (every lane, and lanes past the
    // end), one of them across the nonce wrap. The header's own nonce bytes
    // are random: the search must ignore them and leave them alone.
    const struct {
        unsigned nSeed;
        uint32_t nStart;
    } cases[] = {{1, 0}, {2, 0x7654321}, {3, 0xffffffffu - 2}};
    for (const auto& c : cases) {
        const Header h = RandomHeader(c.nSeed);
        const Header copy = h;
        Reference ref(h);
        const uint32_t nCount = nLanes + 3;
        std::vector<uint256> hashes(nCount);
        ScryptHashNonces(*context, Bytes(h), c.nStart, nCount, hashes.data());
        for (uint32_t i = 0; i < nCount; ++i)
            EXPECT_EQ(ref(c.nStart + i), hashes[i]) << "seed " << c.nSeed << " nonce " << c.nStart + i;
        EXPECT_EQ(copy, h);
    }
}

TEST_P(ScryptLanesTest, FindsAHitInEveryLanePosition)
{
    // A nonce m whose hash is below those of the lanes - 1 nonces before it:
    // at target hash(m), a search starting p before m hits exactly m, in
    // lane p.
    const Header h = RandomHeader(10);
    Reference ref(h);
    const uint32_t nWindow = 2 * nLanes - 1;
    uint32_t nBase = 1000, m = 0;
    for (int tries = 0;; ++tries, nBase += nWindow) {
        ASSERT_LT(tries, 16) << "no window with its minimum in the second half";
        m = ref.ArgMin(nBase, nWindow);
        if (m - nBase >= nLanes - 1)
            break;
    }
    for (uint32_t p = 0; p < nLanes; ++p) {
        const ScryptSearchResult r = Search(h, ref(m), m - p, nLanes);
        EXPECT_TRUE(r.fFound) << "lane " << p;
        EXPECT_EQ(m, r.nNonce) << "lane " << p;
        EXPECT_EQ(p, r.nHashesDone) << "lane " << p;
    }
}

TEST_P(ScryptLanesTest, FirstHitInNonceOrderWins)
{
    // One group, each lane's own hash as the target: every lane at or below
    // it hits, and the earliest of them must be reported.
    const Header h = RandomHeader(20);
    Reference ref(h);
    const uint32_t nStart = 77;
    uint256 highest;
    for (uint32_t p = 0; p < nLanes; ++p) {
        const uint256& target = ref(nStart + p);
        highest = std::max(highest, target);
        const ScryptSearchResult expected = ref.Search(target, nStart, nLanes);
        const ScryptSearchResult r = Search(h, target, nStart, nLanes);
        EXPECT_TRUE(Same(expected, r)) << "lane " << p << ": " << Describe(r) << ", expected " << Describe(expected);
    }
    // Every lane hits.
    const ScryptSearchResult r = Search(h, highest, nStart, nLanes);
    EXPECT_TRUE(r.fFound && r.nNonce == nStart && r.nHashesDone == 0) << Describe(r);
}

TEST_P(ScryptLanesTest, RunEndsAcrossLaneGroupsAndBatchEdges)
{
    // m: the smallest hash of a window that straddles the batch edge at 256.
    // A run from before the edge that stops just short of m finds nothing,
    // though a group's spare lanes may hash m; one nonce longer finds m.
    const Header h = RandomHeader(30);
    Reference ref(h);
    const uint32_t nFirst = 250;
    const uint32_t m = ref.ArgMin(nFirst, 60);
    // Past the edge and more than 16 lanes (the widest path) from the start.
    ASSERT_GE(m, nFirst + 18) << "pick a header whose window minimum lies further on";
    // A start that leaves m off the first lane of a step where lanes allow.
    uint32_t nStart = nFirst;
    if (nLanes > 1 && (m - nStart) % nLanes == 0)
        ++nStart;
    const uint32_t nCount = m - nStart;

    ScryptSearchResult r = Search(h, ref(m), nStart, nCount);
    EXPECT_FALSE(r.fFound) << Describe(r);
    EXPECT_EQ(nCount, r.nHashesDone);
    r = Search(h, ref(m), nStart, nCount + 1);
    EXPECT_TRUE(r.fFound && r.nNonce == m && r.nHashesDone == nCount) << Describe(r);

    // The hashes themselves across the edge.
    std::vector<uint256> hashes(nCount + 1);
    ScryptHashNonces(*context, Bytes(h), nStart, nCount + 1, hashes.data());
    for (uint32_t i = 0; i <= nCount; ++i)
        EXPECT_EQ(ref(nStart + i), hashes[i]) << "nonce " << nStart + i;
}

TEST_P(ScryptLanesTest, CountZeroHashesNothing)
{
    const Header h = RandomHeader(40);
    uint256 all = ~uint256();
    const ScryptSearchResult r = Search(h, all, 12345, 0);
    EXPECT_FALSE(r.fFound);
    EXPECT_EQ(0u, r.nHashesDone);
    uint256 sentinel = all;
    ScryptHashNonces(*context, Bytes(h), 12345, 0, &sentinel);
    EXPECT_EQ(all, sentinel);
}

INSTANTIATE_TEST_SUITE_P(Paths, ScryptLanesTest,
                         ::testing::Values(ScryptLanesPath::Scalar, ScryptLanesPath::Sse2, ScryptLanesPath::Avx2,
                                           ScryptLanesPath::Avx512),
                         [](const ::testing::TestParamInfo<ScryptLanesPath>& info) {
                             return std::string(ScryptLanesPathName(info.param));
                         });

TEST(ScryptLanesTargetTest, HashAtOrBelowTheTargetHits)
{
    // Targets around one real hash: equal passes; the top word decides
    // unless equal, then the lower words do, down to the lowest.
    const Header h = RandomHeader(50);
    Reference ref(h);
    const uint32_t nNonce = 9;
    const uint256 hash = ref(nNonce);
    uint32_t words[8];
    std::memcpy(words, hash.begin(), sizeof(words));
    ASSERT_TRUE(words[0] != 0 && words[7] != 0 && words[7] != 0xffffffffu && words[3] != 0 &&
                words[3] != 0xffffffffu);

    auto with = [&](int nWord, uint32_t value, uint32_t lower) {
        uint32_t w[8];
        std::memcpy(w, words, sizeof(w));
        w[nWord] = value;
        for (int k = 0; k < nWord; ++k)
            w[k] = lower;
        uint256 target;
        std::memcpy(target.begin(), w, sizeof(w));
        return target;
    };
    const struct {
        const char* name;
        uint256 target;
        bool fHit;
    } cases[] = {
        {"equal", hash, true},
        {"lowest word one less", with(0, words[0] - 1, 0), false},
        {"lowest word one more", with(0, words[0] + 1, 0), true},
        {"top word one more, the rest zero", with(7, words[7] + 1, 0), true},
        {"top word one less, the rest all ones", with(7, words[7] - 1, 0xffffffffu), false},
        {"top word equal, a middle word one more", with(3, words[3] + 1, 0), true},
        {"top word equal, a middle word one less", with(3, words[3] - 1, 0xffffffffu), false},
        {"zero", uint256(), false},
        {"all ones", ~uint256(), true},
    };
    CScryptLanesContext context;
    for (const auto& c : cases) {
        ASSERT_EQ(c.fHit, hash <= c.target) << c.name;
        const ScryptSearchResult r = ScryptSearchNonces(context, Bytes(h), c.target, nNonce, 1);
        EXPECT_EQ(c.fHit, r.fFound) << c.name;
        EXPECT_EQ(c.fHit ? 0u : 1u, r.nHashesDone) << c.name;
    }
}

TEST(ScryptLanesFixtureTest, FindsAFixtureBlocksNonceAtItsTarget)
{
    // Fixture nonces are the smallest from 0 that meet the target, so a
    // search from 300 below (across lane groups and a 256-nonce batch edge)
    // must stop at exactly that nonce.
    const std::vector<CBlock> blocks = ReadFixtureBlocks("main");
    ASSERT_GT(blocks.size(), 4u);
    const CBlock& block = blocks[4];
    ASSERT_GE(block.nNonce, 300u);
    const auto header = block.GetHeaderBytes();
    const uint256 target = TargetOfBits(block.nBits);
    ASSERT_LE(block.GetProofOfWorkHash(), target);

    CScryptLanesContext context;
    const uint32_t nStart = block.nNonce - 300;
    const ScryptSearchResult r =
        ScryptSearchNonces(context, reinterpret_cast<const char*>(header.data()), target, nStart, 1000);
    EXPECT_TRUE(r.fFound) << ScryptLanesPathName(context.GetPath());
    EXPECT_EQ(block.nNonce, r.nNonce);
    EXPECT_EQ(300u, r.nHashesDone);
}

TEST(ScryptLanesPathTest, PathsAreListedNarrowestFirstAndOthersRefused)
{
    const std::vector<ScryptLanesPath> paths = ScryptLanesPathsAvailable();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(ScryptLanesPath::Scalar, paths.front());
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(paths.back(), ScryptLanesDefaultPath());
    EXPECT_EQ(paths.back(), CScryptLanesContext().GetPath());
    for (ScryptLanesPath path : {ScryptLanesPath::Scalar, ScryptLanesPath::Sse2, ScryptLanesPath::Avx2,
                                 ScryptLanesPath::Avx512}) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            EXPECT_THROW(CScryptLanesContext context(path), std::invalid_argument) << ScryptLanesPathName(path);
        else
            EXPECT_EQ(path, CScryptLanesContext(path).GetPath());
    }
}
