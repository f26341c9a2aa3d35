// The plain in-memory key store: keys with their compressed flag, redeem
// scripts, replacement, unknown ids, and concurrent use.
#include "script/keystore.h"

#include "crypto/key.h"
#include "script/standard.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

// Each test builds its own CBasicKeyStore, so nothing carries over from one to the next. Keys go
// in through AddKey and are found again by the id of their public key, scripts through AddCScript
// and the id from GetScriptID; lookups answer with a bool and fill an out parameter. The last test
// shares one store between adding and reading threads, and checks the full contents only once they
// have all been joined.
TEST(KeyStoreTest, KeysKeepSecretAndCompressedFlag)
{
    CBasicKeyStore store;
    CKey keyU, keyC;
    keyU.MakeNewKey(false);
    keyC.MakeNewKey(true);
    ASSERT_TRUE(store.AddKey(keyU));
    ASSERT_TRUE(store.AddKey(keyC));

    for (const CKey* pkey : {&keyU, &keyC}) {
        const CKeyID id = pkey->GetPubKey().GetKeyID();
        EXPECT_TRUE(store.HaveKey(id));

        CKey got;
        ASSERT_TRUE(store.GetKey(id, got));
        EXPECT_EQ(got.IsCompressed(), pkey->IsCompressed());
        EXPECT_TRUE(got.GetPubKey() == pkey->GetPubKey());
        std::vector<unsigned char> sig;
        // Equal public keys would not prove that the private part was stored. Signing with the
        // fetched copy and verifying with the original does.
        ASSERT_TRUE(got.Sign(uint256(7), sig));
        EXPECT_TRUE(pkey->Verify(uint256(7), sig));

        CPubKey pub;
        ASSERT_TRUE(store.GetPubKey(id, pub));
        EXPECT_TRUE(pub == pkey->GetPubKey());

        CKeySecret secret;
        // Starts as the opposite of the right answer, so a GetSecret that returned true without
        // writing the flag would fail the comparison below.
        bool fCompressed = !pkey->IsCompressed();
        ASSERT_TRUE(store.GetSecret(id, secret, fCompressed));
        bool fExpected = false;
        EXPECT_TRUE(secret == pkey->GetSecret(fExpected));
        EXPECT_EQ(fCompressed, fExpected);
    }

    // The stray id 99 must be gone afterwards: GetKeys replaces the contents of the set, and
    // merging would leave three ids instead of two.
    std::set<CKeyID> ids = {CKeyID(uint160(99))};
    store.GetKeys(ids);
    EXPECT_EQ(ids, (std::set<CKeyID>{keyU.GetPubKey().GetKeyID(), keyC.GetPubKey().GetKeyID()}));
}

TEST(KeyStoreTest, UnknownIdsLeaveOutputsAlone)
{
    CBasicKeyStore store;
    CKey key;
    key.MakeNewKey(true);
    const CKeyID id = key.GetPubKey().GetKeyID();

    EXPECT_FALSE(store.HaveKey(id));
    CKey out;
    EXPECT_FALSE(store.GetKey(id, out));
    // A recognisable value, 33 bytes of 2, so that any write by the failed GetPubKey would show.
    const CPubKey marker(std::vector<unsigned char>(33, 2));
    CPubKey pub = marker;
    EXPECT_FALSE(store.GetPubKey(id, pub));
    EXPECT_TRUE(pub == marker);
    CKeySecret secret;
    bool fCompressed = false;
    EXPECT_FALSE(store.GetSecret(id, secret, fCompressed));

    const CScript script = CScript() << OP_1;
    EXPECT_FALSE(store.HaveCScript(GetScriptID(script)));
    CScript scriptOut = CScript() << OP_2;
    EXPECT_FALSE(store.GetCScript(GetScriptID(script), scriptOut));
    EXPECT_EQ(scriptOut, CScript() << OP_2);

    // A key without a private part cannot be stored.
    CKey pubOnly;
    ASSERT_TRUE(pubOnly.SetPubKey(key.GetPubKey()));
    EXPECT_THROW(store.AddKey(pubOnly), key_error);
    // AddKey has to throw before it stores anything; this is the id pubOnly would have been filed
    // under.
    EXPECT_FALSE(store.HaveKey(id));
}

TEST(KeyStoreTest, RedeemScriptsByIdAndReplacement)
{
    CBasicKeyStore store;
    const CScript script1 = CScript() << OP_1 << OP_EQUAL;
    const CScript script2 = CScript() << OP_2 << OP_EQUAL;
    ASSERT_TRUE(store.AddCScript(script1));
    // A duplicate script is accepted and still reports success.
    ASSERT_TRUE(store.AddCScript(script1));
    ASSERT_TRUE(store.AddCScript(script2));

    // The id is the hash of the script bytes, which a script-hash output holds.
    CScript scriptPubKey;
    SetDestination(scriptPubKey, GetScriptID(script1));
    txnouttype type;
    std::vector<std::vector<unsigned char>> solutions;
    ASSERT_TRUE(Solver(scriptPubKey, type, solutions));
    // The first solution is the hash held in the output, so the script is found from the output
    // alone, as when one is spent.
    const CScriptID idFromOutput(Uint160FromBytes(solutions[0]));
    EXPECT_TRUE(store.HaveCScript(idFromOutput));
    CScript got;
    ASSERT_TRUE(store.GetCScript(idFromOutput, got));
    EXPECT_EQ(got, script1);
    ASSERT_TRUE(store.GetCScript(GetScriptID(script2), got));
    EXPECT_EQ(got, script2);

    // Adding the same key again replaces the entry, with its new flag.
    CKey key;
    key.MakeNewKey(false);
    ASSERT_TRUE(store.AddKey(key));
    CKey same = key;
    same.SetCompressedPubKey();
    ASSERT_TRUE(store.AddKey(same));
    std::set<CKeyID> ids;
    store.GetKeys(ids);
    // The uncompressed and compressed forms serialize to different bytes, 65 against 33, and so
    // hash to different ids. Both entries are present, and the lookup below uses the id of the
    // compressed form.
    EXPECT_EQ(ids.size(), 2u);
    CKey out;
    ASSERT_TRUE(store.GetKey(same.GetPubKey().GetKeyID(), out));
    EXPECT_TRUE(out.IsCompressed());
}

TEST(KeyStoreTest, ConcurrentAddersAndReaders)
{
    CBasicKeyStore store;
    std::vector<CKey> keys(16);
    for (CKey& key : keys)
        key.MakeNewKey(true);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // t is captured by value because the loop changes it while the thread runs. The store and
        // the keys are taken by reference and must outlive the threads.
        threads.emplace_back([&store, &keys, t] {
            // Four adders split the 16 keys without overlap: t = 1 takes 1, 5, 9 and 13.
            for (size_t i = static_cast<size_t>(t); i < keys.size(); i += 4) {
                store.AddKey(keys[i]);
                store.AddCScript(CScript() << keys[i].GetPubKey() << OP_CHECKSIG);
            }
        });
        threads.emplace_back([&store, &keys] {
            for (int round = 0; round < 50; round++) {
                for (const CKey& key : keys) {
                    CKey out;
                    // A miss is allowed, since the adder may not have reached this key yet. A hit
                    // must return the whole, matching key.
                    if (store.GetKey(key.GetPubKey().GetKeyID(), out)) {
                        EXPECT_TRUE(out.GetPubKey() == key.GetPubKey());
                    }
                }
                std::set<CKeyID> ids;
                store.GetKeys(ids);
            }
        });
    }
    // Joining makes the adders' work complete before the counts below; destroying a thread that is
    // still joinable would also end the process.
    for (std::thread& th : threads)
        th.join();

    std::set<CKeyID> ids;
    store.GetKeys(ids);
    EXPECT_EQ(ids.size(), keys.size());
    for (const CKey& key : keys)
        EXPECT_TRUE(store.HaveCScript(GetScriptID(CScript() << key.GetPubKey() << OP_CHECKSIG)));
}
