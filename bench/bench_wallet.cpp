// Unlocking an encrypted wallet: one passphrase derivation and one key
// decryption, whatever the number of keys. Compare the two sizes of one run:
// 10,000 encrypted keys should cost about what one key costs (ratio about 1).
#include "crypto/key.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const SecureString PASSPHRASE = "bench-passphrase";

void BM_WalletUnlock(benchmark::State& state)
{
    const int64_t nKeys = state.range(0);
    CWallet wallet("bench-unlock.dat");
    wallet.fHasWalletFile = false; // memory only: no database in the measurement

    // One master key wrapped at a fixed round count, so both sizes derive alike.
    const SecureBytes vMasterKey(CRYPTER_KEY_SIZE, 0x5c);
    CMasterKey kMasterKey;
    kMasterKey.vchDerivationSalt.assign(CRYPTER_SALT_SIZE, 0x17);
    kMasterKey.nDeriveIterations = CRYPTER_MIN_ROUNDS;
    CCrypter crypter;
    if (!crypter.SetKeyFromPassphrase(PASSPHRASE, kMasterKey.vchDerivationSalt, kMasterKey.nDeriveIterations, 0) ||
        !crypter.Encrypt(vMasterKey, kMasterKey.vchKeyCipherText)) {
        state.SkipWithError("cannot wrap the master key");
        return;
    }
    for (int64_t i = 0; i < nKeys; i++) {
        CKey key;
        key.MakeNewKey(true);
        bool fCompressed = false;
        std::vector<unsigned char> vchCrypted;
        const CPubKey pub = key.GetPubKey();
        if (!EncryptSecret(vMasterKey, key.GetSecret(fCompressed), IVSeedOfPubKey(pub.Raw()), vchCrypted) ||
            !wallet.AddCryptedKey(pub, vchCrypted)) {
            state.SkipWithError("cannot add an encrypted key");
            return;
        }
    }
    {
        LOCK(wallet.cs_walletData);
        wallet.mapMasterKeyRecords[1] = kMasterKey;
        wallet.nLastMasterKeyId = 1;
    }

    for (auto _ : state) {
        if (!wallet.Unlock(PASSPHRASE)) {
            state.SkipWithError("unlock failed");
            return;
        }
        wallet.Lock();
    }
    state.counters["keys"] = static_cast<double>(nKeys);
}
BENCHMARK(BM_WalletUnlock)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
