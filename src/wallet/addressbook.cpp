// CWallet: the default key and the address book.
#include "wallet/wallet.h"

#include "script/base58.h"

// Keeps the default key and address names in memory and in the wallet file, under cs_walletData.
// SetDefaultKey writes the file first, so a failed write leaves memory unchanged. The address book
// calls change memory and notify first, so their false result does not mean nothing changed.
bool CWallet::SetDefaultKey(const CPubKey& vchPubKey)
{
    LOCK(cs_walletData);
    if (fHasWalletFile && !CWalletDB(strWalletFileName).WriteDefaultKey(vchPubKey))
        return false;
    vchDefaultPubKey = vchPubKey;
    return true;
}

bool CWallet::SetAddressBookName(const CDestination& address, const std::string& strName)
{
    LOCK(cs_walletData);
    // Must be asked before the assignment, which inserts the address.
    const bool fUpdated = mapAddressBook.count(address) > 0;
    mapAddressBook[address] = strName;
    NotifyAddressBookChanged(this, address, strName, ::IsMine(*this, address), fUpdated ? CT_UPDATED : CT_NEW);
    if (!fHasWalletFile)
        return false;
    return CWalletDB(strWalletFileName).WriteName(CDravelAddress(address).ToString(), strName);
}

bool CWallet::DelAddressBookName(const CDestination& address)
{
    LOCK(cs_walletData);
    mapAddressBook.erase(address);
    NotifyAddressBookChanged(this, address, "", ::IsMine(*this, address), CT_DELETED);
    if (!fHasWalletFile)
        return false;
    return CWalletDB(strWalletFileName).EraseName(CDravelAddress(address).ToString());
}
