// CWallet: construction, keys and scripts, versions, chain events.
#include "wallet/wallet.h"

#include "util/random.h"

#include <memory>
#include <stdexcept>

// Adds keys and scripts to the wallet and tracks its version, changing memory first and then
// writing the matching record if there is a wallet file. A new key goes from GenerateNewKey
// through AddKey into the base key store; when the wallet is encrypted, that store calls back into
// AddCryptedKey, which writes the record instead. The maximum version decides whether new keys are
// compressed, and using that feature raises the current version through SetMinVersion.
CWallet* pwalletMain = nullptr;
std::atomic<int64_t> nTransactionFee{0};
std::atomic<int64_t> nMinimumInputValue{DEFAULT_MINIMUM_INPUT_VALUE};

CWallet::CWallet(const std::string& strWalletFileIn) : strWalletFileName(strWalletFileIn)
{
}

CPubKey CWallet::GenerateNewKey()
{
    LOCK(cs_walletData);
    const bool fCompressed = CanSupportFeature(WALLET_FEATURE_COMPRESSED_KEYS);

    RandAddSeedPerfmon();
    CKey key;
    key.MakeNewKey(fCompressed);
    // Raised before AddKey, so the version record is written ahead of the first compressed key.
    if (fCompressed)
        SetMinVersion(WALLET_FEATURE_COMPRESSED_KEYS);
    if (!AddKey(key))
        throw std::runtime_error("CWallet::GenerateNewKey() : AddKey failed");
    return key.GetPubKey();
}

bool CWallet::AddKey(const CKey& key)
{
    // cs_walletData before the store's cs_keyData: an encrypted store calls
    // back into AddCryptedKey, which writes under cs_walletData.
    LOCK(cs_walletData);
    if (!CCryptoKeyStore::AddKey(key))
        return false;
    // For an encrypted wallet AddCryptedKey has already written the key; going on would put the
    // private key into the file in plain form.
    if (!fHasWalletFile || IsCrypted())
        return true;
    return CWalletDB(strWalletFileName).WriteKey(key.GetPubKey(), key.GetPrivKey());
}

bool CWallet::AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    LOCK(cs_walletData);
    if (!CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret))
        return false;
    if (!fHasWalletFile)
        return true;
    // A separate handle would write outside the open transaction, and the key would not be
    // committed or dropped together with the rest.
    if (pActiveTxnDB != nullptr)
        return pActiveTxnDB->WriteCryptedKey(vchPubKey, vchCryptedSecret);
    return CWalletDB(strWalletFileName).WriteCryptedKey(vchPubKey, vchCryptedSecret);
}

bool CWallet::AddCScript(const CScript& redeemScript)
{
    if (!CCryptoKeyStore::AddCScript(redeemScript))
        return false;
    if (!fHasWalletFile)
        return true;
    return CWalletDB(strWalletFileName).WriteCScript(GetScriptID(redeemScript), redeemScript);
}

bool CWallet::SetMinVersion(int nVersion, CWalletDB* pwalletdbIn, bool fExplicit)
{
    LOCK(cs_walletData);
    if (nFeatureVersion >= nVersion)
        return true;
    // With a maximum of 10500, an explicit request for 40000 becomes 60000, while the same request
    // without fExplicit stays 40000 and lifts the maximum to it.
    if (fExplicit && nVersion > nMaxFeatureVersion)
        nVersion = WALLET_FEATURE_LATEST;
    nFeatureVersion = nVersion;
    if (nVersion > nMaxFeatureVersion)
        nMaxFeatureVersion = nVersion;
    if (!fHasWalletFile)
        return true;

    // Owns the handle opened here until the function returns; a handle passed in stays the
    // caller's.
    std::unique_ptr<CWalletDB> pwalletdbOwned;
    CWalletDB* pwalletdb = pwalletdbIn;
    if (pwalletdb == nullptr) {
        pwalletdbOwned = std::make_unique<CWalletDB>(strWalletFileName);
        pwalletdb = pwalletdbOwned.get();
    }
    if (nFeatureVersion >= WALLET_FEATURE_CRYPT)
        pwalletdb->WriteSetting(WALLET_SETTING_ADDRINCOMING, CCorruptAddress());
    if (nFeatureVersion > WALLET_FEATURE_CRYPT)
        pwalletdb->WriteMinVersion(nFeatureVersion);
    return true;
}

bool CWallet::SetMaxVersion(int nVersion)
{
    LOCK(cs_walletData);
    // Keeps the maximum from falling below the version already in use. The new maximum is held in
    // memory only.
    if (nVersion < nFeatureVersion)
        return false;
    nMaxFeatureVersion = nVersion;
    return true;
}

int CWallet::GetVersion() const
{
    LOCK(cs_walletData);
    return nFeatureVersion;
}

bool CWallet::CanSupportFeature(WalletFeature wf) const
{
    LOCK(cs_walletData);
    return nMaxFeatureVersion >= wf;
}

void CWallet::SetBestChain(const CBlockLocator& loc)
{
    if (!fHasWalletFile)
        return;
    CWalletDB(strWalletFileName).WriteBestBlock(loc);
}

void CWallet::UpdatedTransaction(const uint256& hashTx)
{
    LOCK(cs_walletData);
    // Hashes the wallet does not hold are passed over silently.
    if (mapWallet.count(hashTx) > 0)
        NotifyTransactionChanged(this, hashTx, CT_UPDATED);
}

bool GetWalletFile(const CWallet* pwallet, std::string& strWalletFileOut)
{
    // On false, strWalletFileOut is left as the caller had it.
    if (!pwallet->fHasWalletFile)
        return false;
    strWalletFileOut = pwallet->strWalletFileName;
    return true;
}
