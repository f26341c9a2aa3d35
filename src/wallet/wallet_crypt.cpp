// CWallet: encrypting the wallet, unlocking it, changing the passphrase, and
// the calibration of the passphrase derivation.
#include "wallet/wallet.h"

#include "hub/ui_interface.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/relock.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// The double truncated toward zero to 64 bits, whose low 32 bits are the
// count; 0 for an infinity, a NaN or a value outside the 64-bit range.
unsigned int RoundsFromDouble(double d)
{
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return static_cast<unsigned int>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

// Milliseconds one derivation of nRounds takes; its result is ignored.
int64_t TimeDerivation(const SecureString& strPassphrase, const CMasterKey& kMasterKey, unsigned int nRounds)
{
    CCrypter crypter;
    const int64_t nStart = GetTimeMillis();
    crypter.SetKeyFromPassphrase(strPassphrase, kMasterKey.vchDerivationSalt, nRounds, kMasterKey.nDeriveMethod);
    return GetTimeMillis() - nStart;
}

// The refined round count for a first estimate.
unsigned int RefineRounds(const SecureString& strPassphrase, const CMasterKey& kMasterKey, unsigned int nFirst)
{
    return SecondRoundEstimate(nFirst, TimeDerivation(strPassphrase, kMasterKey, nFirst));
}

// Wraps vMasterKey under the passphrase into kMasterKey.vchKeyCipherText.
bool WrapMasterKey(const SecureString& strPassphrase, const SecureBytes& vMasterKey, CMasterKey& kMasterKey)
{
    CCrypter crypter;
    return crypter.SetKeyFromPassphrase(strPassphrase, kMasterKey.vchDerivationSalt, kMasterKey.nDeriveIterations,
                                        kMasterKey.nDeriveMethod) &&
           crypter.Encrypt(vMasterKey, kMasterKey.vchKeyCipherText);
}

// Unwraps kMasterKey's master key with the passphrase; false on a failed
// derivation or a bad padding (normally a wrong passphrase).
bool UnwrapMasterKey(const SecureString& strPassphrase, const CMasterKey& kMasterKey, SecureBytes& vMasterKey)
{
    CCrypter crypter;
    return crypter.SetKeyFromPassphrase(strPassphrase, kMasterKey.vchDerivationSalt, kMasterKey.nDeriveIterations,
                                        kMasterKey.nDeriveMethod) &&
           crypter.Decrypt(kMasterKey.vchKeyCipherText, vMasterKey);
}

// Writes one "mkey" record through a handle of its own; false (logged) when
// the handle cannot be opened or the write fails.
bool WriteMasterKeyRecord(const std::string& strWalletFile, uint32_t nID, const CMasterKey& kMasterKey)
{
    try {
        if (CWalletDB(strWalletFile).WriteMasterKey(nID, kMasterKey))
            return true;
    } catch (const std::exception& e) {
        return error("WriteMasterKeyRecord() : %s", e.what());
    }
    return error("WriteMasterKeyRecord() : cannot write master key %u to %s", nID, strWalletFile.c_str());
}

// Ends the process at once: memory and file no longer agree, and the file
// (rolled back, or never committed) still holds the plain wallet.
[[noreturn]] void EncryptionFailed(const char* pszWhat)
{
    OutputDebugStringF("Error: wallet encryption failed (%s); the wallet file is unchanged, exiting\n", pszWhat);
    fprintf(stderr, "Error: wallet encryption failed (%s); the wallet file is unchanged, exiting\n", pszWhat);
    std::_Exit(1);
}

} // namespace

unsigned int FirstRoundEstimateForEncryption(int64_t nElapsedMs)
{
    if (nElapsedMs <= 0)
        return 0;
    return RoundsFromDouble(2500000.0 / static_cast<double>(nElapsedMs));
}

unsigned int FirstRoundEstimateForChange(int64_t nElapsedMs, unsigned int nCurrentRounds)
{
    if (nElapsedMs <= 0)
        return 0;
    return RoundsFromDouble((100.0 / static_cast<double>(nElapsedMs)) * static_cast<double>(nCurrentRounds));
}

unsigned int SecondRoundEstimate(unsigned int nFirstEstimate, int64_t nElapsedMs)
{
    unsigned int nRounds = 0;
    if (nElapsedMs > 0) {
        const double dScaled = static_cast<double>(static_cast<uint32_t>(nFirstEstimate * 100u));
        nRounds = RoundsFromDouble((dScaled / static_cast<double>(nElapsedMs) + static_cast<double>(nFirstEstimate)) * 0.5);
    }
    return nRounds > CRYPTER_MIN_ROUNDS ? nRounds : CRYPTER_MIN_ROUNDS;
}

bool CWallet::EncryptWallet(const SecureString& strWalletPassphrase)
{
    if (IsCrypted())
        return false;

    SecureBytes vMasterKey(CRYPTER_KEY_SIZE);
    RandAddSeedPerfmon();
    GetStrongRandBytes(vMasterKey.data(), CRYPTER_KEY_SIZE);

    CMasterKey kMasterKey;
    RandAddSeedPerfmon();
    kMasterKey.vchDerivationSalt.resize(CRYPTER_SALT_SIZE);
    GetStrongRandBytes(kMasterKey.vchDerivationSalt.data(), CRYPTER_SALT_SIZE);

    const unsigned int nFirst =
        FirstRoundEstimateForEncryption(TimeDerivation(strWalletPassphrase, kMasterKey, CRYPTER_MIN_ROUNDS));
    kMasterKey.nDeriveIterations = RefineRounds(strWalletPassphrase, kMasterKey, nFirst);
    OutputDebugStringF("Encrypting Wallet with an nDeriveIterations of %i\n", kMasterKey.nDeriveIterations);

    if (!WrapMasterKey(strWalletPassphrase, vMasterKey, kMasterKey))
        return false;

    bool fRewriteFailed = false;
    {
        LOCK(cs_walletData);
        if (IsCrypted())
            return false;

        // The handle that carries every write of the encryption in one
        // transaction: the file holds the plain wallet or all of this.
        std::unique_ptr<CWalletDB> pwalletdb;
        if (fHasWalletFile)
            pwalletdb = std::make_unique<CWalletDB>(strWalletFileName);

        const uint32_t nMasterKeyId = ++nLastMasterKeyId;
        mapMasterKeyRecords[nMasterKeyId] = kMasterKey;
        if (pwalletdb) {
            if (!pwalletdb->TxnBegin() || !pwalletdb->WriteMasterKey(nMasterKeyId, kMasterKey)) {
                pwalletdb->TxnRollback();
                mapMasterKeyRecords.erase(nMasterKeyId);
                --nLastMasterKeyId;
                return error("CWallet::EncryptWallet() : cannot write the master key to %s",
                             strWalletFileName.c_str());
            }
            pActiveTxnDB = pwalletdb.get();
        }

        if (!EncryptKeys(vMasterKey)) {
            if (pwalletdb)
                pwalletdb->TxnRollback();
            EncryptionFailed("a key could not be encrypted or written");
        }

        SetMinVersion(WALLET_FEATURE_CRYPT, pActiveTxnDB, true);

        if (pwalletdb) {
            if (!pwalletdb->TxnCommit())
                EncryptionFailed("the encrypted keys could not be committed");
            pActiveTxnDB = nullptr;
            pwalletdb.reset();
        }

        // The old pool keys stay as encrypted keys; the new pool is made under
        // the master key, then the wallet is locked.
        Lock();
        CCryptoKeyStore::Unlock(vMasterKey);
        NewKeyPool();
        Lock();

        // A fresh copy of the file leaves no plain key in unused pages.
        if (fHasWalletFile && !CDB::Rewrite(strWalletFileName)) {
            error("CWallet::EncryptWallet() : rewriting %s failed; unused parts of the old file may still hold "
                  "unencrypted keys",
                  strWalletFileName.c_str());
            fRewriteFailed = true;
        }
    }

    if (fRewriteFailed)
        uiInterface.ThreadSafeMessageBox(
            _("Warning: The wallet is encrypted, but the wallet file could not be rewritten. Unused parts of the "
              "file may still hold unencrypted keys."),
            _("Lumora"), CClientUIInterface::BOX_ICON_WARNING | CClientUIInterface::BOX_OK);
    NotifyKeyStoreStatusChanged(this);
    return true;
}

bool CWallet::Unlock(const SecureString& strWalletPassphrase)
{
    if (!IsLocked())
        return false;

    LOCK(cs_walletData);
    for (const auto& entry : mapMasterKeyRecords) {
        SecureBytes vMasterKey;
        if (!UnwrapMasterKey(strWalletPassphrase, entry.second, vMasterKey))
            return false;
        if (CCryptoKeyStore::Unlock(vMasterKey))
            return true;
    }
    return false;
}

bool CWallet::ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase,
                                     const SecureString& strNewWalletPassphrase)
{
    const bool fWasLocked = IsLocked();

    LOCK(cs_walletData);
    // A failure leaves the wallet locked; a relock still pending from an
    // earlier unlock is cancelled with it, so the next unlock gets its own.
    const auto fail = [this] {
        LockWalletAndCancelRelock(*this);
        return false;
    };
    Lock();
    for (auto& entry : mapMasterKeyRecords) {
        SecureBytes vMasterKey;
        if (!UnwrapMasterKey(strOldWalletPassphrase, entry.second, vMasterKey))
            return fail();
        if (!CCryptoKeyStore::Unlock(vMasterKey))
            continue;

        // The new record is built on a copy and takes the old one's place
        // only once it is on disk.
        CMasterKey kNewMasterKey = entry.second;
        const unsigned int nFirst = FirstRoundEstimateForChange(
            TimeDerivation(strNewWalletPassphrase, kNewMasterKey, kNewMasterKey.nDeriveIterations),
            kNewMasterKey.nDeriveIterations);
        kNewMasterKey.nDeriveIterations = RefineRounds(strNewWalletPassphrase, kNewMasterKey, nFirst);
        OutputDebugStringF("Wallet passphrase changed to an nDeriveIterations of %i\n",
                           kNewMasterKey.nDeriveIterations);

        if (!WrapMasterKey(strNewWalletPassphrase, vMasterKey, kNewMasterKey)) {
            error("CWallet::ChangeWalletPassphrase() : cannot wrap the master key");
            return fail();
        }
        if (fHasWalletFile && !WriteMasterKeyRecord(strWalletFileName, entry.first, kNewMasterKey))
            return fail();
        entry.second = kNewMasterKey;

        if (fWasLocked)
            Lock();
        return true;
    }
    return fail();
}
