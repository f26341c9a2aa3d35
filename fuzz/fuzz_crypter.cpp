// Decryption of arbitrary bytes and the rebuild of keys from what comes out.
// Decrypting never reads or writes out of bounds and gives false or a
// plaintext no longer than its input; an encrypted key store unlocks with a
// master key, and gives the key back, exactly when the secret decrypts to the
// 32 bytes of the stored public key's private key; anything else is a plain
// refusal, never an exception.
#include "crypto/key.h"
#include "crypto/secure_allocator.h"
#include "wallet/crypter.h"
#include "wallet/crypto_keystore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

// Two fixed keys (compressed and not), built once.
const CKey& FixedKey(bool fCompressed)
{
    static const CKey keys[2] = {[] {
                                     CKey k;
                                     k.SetSecret(CKeySecret(32, 0x11), false);
                                     return k;
                                 }(),
                                 [] {
                                     CKey k;
                                     k.SetSecret(CKeySecret(32, 0x22), true);
                                     return k;
                                 }()};
    return keys[fCompressed ? 1 : 0];
}

SecureBytes ConsumeSecure(FuzzedDataProvider& provider, size_t nMax)
{
    const std::vector<unsigned char> v = provider.ConsumeBytes<unsigned char>(provider.ConsumeIntegralInRange<size_t>(0, nMax));
    return SecureBytes(v.begin(), v.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int nMode = provider.ConsumeIntegralInRange<int>(0, 3);

    if (nMode == 0) {
        // The passphrase path: a few rounds, then arbitrary ciphertext.
        CCrypter crypter;
        const SecureBytes vchPass = ConsumeSecure(provider, 32);
        const std::vector<unsigned char> vchSalt = provider.ConsumeBytes<unsigned char>(CRYPTER_SALT_SIZE);
        if (!crypter.SetKeyFromPassphrase(SecureString(vchPass.begin(), vchPass.end()), vchSalt,
                                          provider.ConsumeIntegralInRange<unsigned int>(0, 3),
                                          provider.ConsumeIntegralInRange<unsigned int>(0, 1)))
            return 0;
        const std::vector<unsigned char> vchCipher = provider.ConsumeRemainingBytes<unsigned char>();
        SecureBytes vchPlain;
        if (crypter.Decrypt(vchCipher, vchPlain))
            Require(vchPlain.size() <= vchCipher.size());
        std::vector<unsigned char> vchAgain;
        Require(crypter.Encrypt(vchPlain, vchAgain));
        SecureBytes vchBack;
        Require(crypter.Decrypt(vchAgain, vchBack) && vchBack == vchPlain);
        return 0;
    }

    const SecureBytes vMasterKey = ConsumeSecure(provider, 33);
    const bool fCompressed = provider.ConsumeBool();
    const CKey& key = FixedKey(fCompressed);
    CPubKey vchPubKey = key.GetPubKey();
    bool fFlag = false;
    const CKeySecret vchRealSecret = key.GetSecret(fFlag);

    std::vector<unsigned char> vchCrypted;
    SecureBytes vchPlain;
    bool fPlainKnown = false;
    if (nMode == 1) {
        // Arbitrary bytes as the encrypted secret.
        vchCrypted = provider.ConsumeRemainingBytes<unsigned char>();
    } else {
        // A chosen plaintext, the real secret or a damaged copy of it, encrypted.
        vchPlain = vchRealSecret;
        if (nMode == 3) {
            const size_t nCut = provider.ConsumeIntegralInRange<size_t>(0, 33);
            vchPlain.resize(nCut, provider.ConsumeIntegral<unsigned char>());
            if (!vchPlain.empty() && provider.ConsumeBool())
                vchPlain[provider.ConsumeIntegralInRange<size_t>(0, vchPlain.size() - 1)] ^=
                    provider.ConsumeIntegral<unsigned char>();
        }
        if (!EncryptSecret(vMasterKey, vchPlain, IVSeedOfPubKey(vchPubKey.Raw()), vchCrypted))
            return 0; // a master key of the wrong size
        fPlainKnown = true;
    }
    if (provider.ConsumeBool() && provider.remaining_bytes() > 0)
        vchPubKey = CPubKey(provider.ConsumeRemainingBytes<unsigned char>()); // maybe no point at all

    SecureBytes vchDecrypted;
    const bool fDecrypted = DecryptSecret(vMasterKey, vchCrypted, IVSeedOfPubKey(vchPubKey.Raw()), vchDecrypted);
    if (fDecrypted)
        Require(vchDecrypted.size() <= vchCrypted.size());

    CCryptoKeyStore store;
    Require(store.AddCryptedKey(vchPubKey, vchCrypted));
    const bool fUnlocked = store.Unlock(vMasterKey);
    CKey keyOut;
    const bool fGot = fUnlocked && store.GetKey(vchPubKey.GetKeyID(), keyOut);
    Require(fUnlocked == fGot); // one key: Unlock tests exactly the key GetKey reads
    if (fGot) {
        Require(keyOut.GetPubKey() == vchPubKey);
        Require(fDecrypted && vchDecrypted.size() == 32);
    }
    if (fPlainKnown && vchPubKey == key.GetPubKey() && vMasterKey.size() == CRYPTER_KEY_SIZE)
        Require(fGot == (vchPlain == vchRealSecret));
    return 0;
}
