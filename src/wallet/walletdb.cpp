/*
 * Maps typed wallet records onto the generic read, write and erase calls of the database. A key
 * joins the record type with whatever tells records of that type apart; types with a single record
 * use the type string alone. The change counter and the accounting number are process-wide
 * atomics, so separate CWalletDB objects on different threads can share them.
 */
#include "wallet/walletdb.h"

std::atomic<unsigned int> nWalletDBUpdated{0};
std::atomic<uint64_t> nAccountingEntryNumber{0};

namespace {

void CountWrite()
{
    nWalletDBUpdated.fetch_add(1, std::memory_order_relaxed);
}

// Plain, legacy and encrypted records of one public key differ only in pszType, which lets
// WriteCryptedKey find the plain ones to erase.
std::pair<std::string, std::vector<unsigned char>> PubKeyKey(const char* pszType, const CPubKey& vchPubKey)
{
    return std::make_pair(std::string(pszType), vchPubKey.Raw());
}

} // namespace

uint64_t ReadCompactSize(CRecordValueReader& is)
{
    // Goes through the underlying stream to reach the general overload; passing the reader itself
    // would call this function again without end.
    const uint64_t nSize = ReadCompactSize(is.Stream());
    // The size prefix is already consumed, so size() counts what follows it: 20 with 20 bytes left
    // passes, while 21 throws before a container can allocate for it.
    if (nSize > is.size())
        throw std::ios_base::failure("ReadCompactSize() : size beyond the data");
    return nSize;
}

bool CWalletDB::WriteName(const std::string& strAddress, const std::string& strName)
{
    CountWrite();
    return Write(std::make_pair(std::string(WALLET_REC_NAME), strAddress), strName);
}

bool CWalletDB::EraseName(const std::string& strAddress)
{
    CountWrite();
    return Erase(std::make_pair(std::string(WALLET_REC_NAME), strAddress));
}

bool CWalletDB::WriteTx(const uint256& hash, const CWalletTx& wtx)
{
    CountWrite();
    return Write(std::make_pair(std::string(WALLET_REC_TX), hash), wtx);
}

bool CWalletDB::EraseTx(const uint256& hash)
{
    CountWrite();
    return Erase(std::make_pair(std::string(WALLET_REC_TX), hash));
}

bool CWalletDB::WriteKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey)
{
    CountWrite();
    // The false forbids overwriting, so a private key on file can't be replaced by a second write.
    return Write(PubKeyKey(WALLET_REC_KEY, vchPubKey), vchPrivKey, false);
}

bool CWalletDB::WriteCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                                bool fEraseUnencryptedKey)
{
    CountWrite();
    // The encrypted copy goes in before the plain ones are erased. If it fails, the plain record
    // stays, as it may be the only copy of the key.
    if (!Write(PubKeyKey(WALLET_REC_CKEY, vchPubKey), vchCryptedSecret, false))
        return false;
    if (fEraseUnencryptedKey) {
        Erase(PubKeyKey(WALLET_REC_KEY, vchPubKey));
        Erase(PubKeyKey(WALLET_REC_WKEY, vchPubKey));
    }
    return true;
}

bool CWalletDB::WriteMasterKey(uint32_t nID, const CMasterKey& kMasterKey)
{
    CountWrite();
    return Write(std::make_pair(std::string(WALLET_REC_MKEY), nID), kMasterKey);
}

bool CWalletDB::WriteCScript(const uint160& hash, const CScript& redeemScript)
{
    CountWrite();
    return Write(std::make_pair(std::string(WALLET_REC_CSCRIPT), hash), redeemScript, false);
}

bool CWalletDB::WriteBestBlock(const CBlockLocator& locator)
{
    CountWrite();
    return Write(std::string(WALLET_REC_BESTBLOCK), locator);
}

bool CWalletDB::WriteDefaultKey(const CPubKey& vchPubKey)
{
    CountWrite();
    return Write(std::string(WALLET_REC_DEFAULTKEY), vchPubKey);
}

bool CWalletDB::ReadPool(int64_t nPool, CKeyPool& keypool)
{
    // On false, keypool may be partly filled and should not be used.
    return ReadExact(std::make_pair(std::string(WALLET_REC_POOL), nPool), keypool);
}

bool CWalletDB::WritePool(int64_t nPool, const CKeyPool& keypool)
{
    CountWrite();
    return Write(std::make_pair(std::string(WALLET_REC_POOL), nPool), keypool);
}

bool CWalletDB::ErasePool(int64_t nPool)
{
    CountWrite();
    return Erase(std::make_pair(std::string(WALLET_REC_POOL), nPool));
}

bool CWalletDB::WriteMinVersion(int nVersion)
{
    return Write(std::string(WALLET_REC_MINVERSION), nVersion);
}

bool CWalletDB::ReadAccount(const std::string& strAccount, CAccount& account)
{
    // Cleared before the read, so a missing record gives an empty key, and again after a failure,
    // so a half-parsed value does not leave one behind.
    account.vchPubKey = CPubKey();
    if (ReadExact(std::make_pair(std::string(WALLET_REC_ACC), strAccount), account))
        return true;
    account.vchPubKey = CPubKey();
    return false;
}

bool CWalletDB::WriteAccount(const std::string& strAccount, const CAccount& account)
{
    return Write(std::make_pair(std::string(WALLET_REC_ACC), strAccount), account);
}

bool CWalletDB::WriteAccountingEntry(const CAccountingEntry& acentry)
{
    // fetch_add returns the old value, so with the counter at 7 this entry gets 8. Concurrent
    // callers get different numbers, which keeps moves of the same account from overwriting each
    // other.
    const uint64_t nNumber = nAccountingEntryNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    return Write(std::make_pair(std::string(WALLET_REC_ACENTRY), std::make_pair(acentry.strAccountName, nNumber)),
                 acentry);
}
