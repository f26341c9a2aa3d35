// The signature cache: CheckSig consults it before verifying, stores only
// successful checks, and -maxsigcachesize bounds it (0: nothing stored).
#include "crypto/key.h"
#include "primitives/transaction.h"
#include "script/sigcache.h"
#include "script/sighash.h"
#include "util/args.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SigCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { m_savedArgs = mapArgs; }
    void TearDown() override { mapArgs = m_savedArgs; }

    static uint256 HashOf(int n) { return SignatureHash(CScript() << CBigNum(n), Tx(), 0, HASHTYPE_ALL); }

    static const CTransaction& Tx()
    {
        static const CTransaction tx = [] {
            CTransaction t;
            t.vin.push_back(CTxIn(uint256(77), 0));
            t.vout.push_back(CTxOut(1, CScript() << OP_1));
            return t;
        }();
        return tx;
    }

private:
    ArgsMap m_savedArgs;
};

TEST_F(SigCacheTest, CheckSigConsultsCacheAndStoresOnlySuccess)
{
    CKey key;
    key.MakeNewKey(true);
    const std::vector<unsigned char> vchPub = key.GetPubKey().Raw();
    const CScript scriptCode = CScript() << key.GetPubKey() << OP_CHECKSIG;
    const uint256 hash = SignatureHash(scriptCode, Tx(), 0, HASHTYPE_ALL);
    CSignatureCache& cache = GetSignatureCache();

    // A valid signature is checked once and then found in the cache.
    std::vector<unsigned char> vchSig;
    ASSERT_TRUE(key.Sign(hash, vchSig));
    EXPECT_FALSE(cache.Get(hash, vchSig, vchPub));
    std::vector<unsigned char> vchSigTyped = vchSig;
    vchSigTyped.push_back(HASHTYPE_ALL);
    EXPECT_TRUE(CheckSig(vchSigTyped, vchPub, scriptCode, Tx(), 0, 0));
    EXPECT_TRUE(cache.Get(hash, vchSig, vchPub)); // stored without the type byte

    // A failed check leaves no trace.
    std::vector<unsigned char> vchBad = vchSig;
    vchBad[vchBad.size() / 2] ^= 0x01;
    const size_t nBefore = cache.size();
    vchBad.push_back(HASHTYPE_ALL);
    EXPECT_FALSE(CheckSig(vchBad, vchPub, scriptCode, Tx(), 0, 0));
    EXPECT_EQ(cache.size(), nBefore);

    // A cached triple is trusted without the elliptic-curve check.
    const std::vector<unsigned char> vchBogus = {0xde, 0xad};
    cache.Set(hash, vchBogus, vchPub);
    EXPECT_TRUE(CheckSig({0xde, 0xad, HASHTYPE_ALL}, vchPub, scriptCode, Tx(), 0, 0));
    // ... but the type byte is still checked first.
    EXPECT_FALSE(CheckSig({0xde, 0xad, HASHTYPE_ALL}, vchPub, scriptCode, Tx(), 0, HASHTYPE_NONE));
}

TEST_F(SigCacheTest, MaxSizeZeroStoresNothing)
{
    CSignatureCache cache;
    for (const char* value : {"0", "-5"}) {
        mapArgs["-maxsigcachesize"] = value;
        cache.Set(HashOf(1), {1}, {2});
        EXPECT_EQ(cache.size(), 0u) << value;
        EXPECT_FALSE(cache.Get(HashOf(1), {1}, {2}));
    }
}

TEST_F(SigCacheTest, MaxSizeBoundsTheSet)
{
    CSignatureCache cache;
    mapArgs["-maxsigcachesize"] = "1";
    for (int i = 0; i < 50; i++) {
        cache.Set(HashOf(i), {1}, {2});
        EXPECT_LE(cache.size(), 2u);
        EXPECT_TRUE(cache.Get(HashOf(i), {1}, {2})); // the newest always stays
    }

    // The bound follows the option at each insertion.
    mapArgs["-maxsigcachesize"] = "10";
    for (int i = 0; i < 200; i++)
        cache.Set(HashOf(i), {1}, {2});
    EXPECT_EQ(cache.size(), 11u);

    // Triples differ by each member; re-inserting one changes nothing.
    CSignatureCache small;
    mapArgs.erase("-maxsigcachesize");
    small.Set(HashOf(1), {1}, {2});
    small.Set(HashOf(1), {1}, {2});
    small.Set(HashOf(1), {1, 0}, {2});
    small.Set(HashOf(1), {1}, {3});
    EXPECT_EQ(small.size(), 3u);
    EXPECT_FALSE(small.Get(HashOf(2), {1}, {2}));
}

} // namespace
