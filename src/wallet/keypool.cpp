// CWallet: the key pool; CReserveKey.
#include "wallet/wallet.h"

#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace {

// -keypool, a negative value counted as 0.
int64_t KeyPoolSizeSetting()
{
    return std::max<int64_t>(GetArg("-keypool", DEFAULT_KEYPOOL_SIZE), 0);
}

} // namespace

// Both containers are ordered, so their last elements are the highest indexes in use. With
// available entries {3, 4} and index 7 reserved, the result is 8. Counting available entries alone
// would give 5 and soon reach 7, overwriting the record of a key that is still held.
int64_t CWallet::NextKeyPoolIndex() const
{
    int64_t nHighest = 0;
    if (!setKeyPool.empty())
        nHighest = *setKeyPool.rbegin();
    if (!mapReservedKeyPool.empty())
        nHighest = std::max(nHighest, mapReservedKeyPool.rbegin()->first);
    return nHighest + 1;
}

bool CWallet::EndReservation(int64_t nIndex, const CPubKey* pvchPubKey)
{
    const auto mi = mapReservedKeyPool.find(nIndex);
    // A null pvchPubKey matches whatever key is reserved. Comparing a given key matters because
    // NewKeyPool numbers from 1 again: index 5 of an old holder may by now be reserved for a
    // different key, which that holder must not keep or return.
    if (mi == mapReservedKeyPool.end() || (pvchPubKey != nullptr && mi->second != *pvchPubKey))
        return false;
    mapReservedKeyPool.erase(mi);
    return true;
}

bool CWallet::NewKeyPool()
{
    LOCK(cs_walletData);
    CWalletDB walletdb(strWalletFileName);
    for (int64_t nIndex : setKeyPool)
        walletdb.ErasePool(nIndex);
    setKeyPool.clear();
    // Reservations made before end here: their indexes are numbered anew.
    mapReservedKeyPool.clear();

    if (IsLocked())
        return false;

    const int64_t nKeys = KeyPoolSizeSetting();
    for (int64_t i = 1; i <= nKeys; i++) {
        walletdb.WritePool(i, CKeyPool(GenerateNewKey()));
        setKeyPool.insert(i);
    }
    OutputDebugStringF("CWallet::NewKeyPool wrote %lld new keys\n", static_cast<long long>(nKeys));
    return true;
}

bool CWallet::TopUpKeyPool()
{
    LOCK(cs_walletData);
    if (IsLocked())
        return false;

    CWalletDB walletdb(strWalletFileName);
    // The extra entry covers the one a reservation takes right after topping up: a setting of 100
    // fills to 101 and leaves 100. With a setting of 0 the target is 1, so an unlocked wallet
    // still has a key to hand out.
    const uint32_t nTargetSize = static_cast<uint32_t>(KeyPoolSizeSetting()) + 1u;
    while (setKeyPool.size() < nTargetSize) {
        const int64_t nIndex = NextKeyPoolIndex();
        // The record is written before the index enters setKeyPool, so a failed write leaves no
        // index without a record. Entries added by earlier rounds stay.
        if (!walletdb.WritePool(nIndex, CKeyPool(GenerateNewKey())))
            throw std::runtime_error("TopUpKeyPool() : writing generated key failed");
        setKeyPool.insert(nIndex);
        OutputDebugStringF("keypool added key %lld, size=%d\n", static_cast<long long>(nIndex),
                           static_cast<int>(setKeyPool.size()));
    }
    return true;
}

void CWallet::ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool)
{
    // Set before anything can throw: if the top-up fails, the caller sees -1 and has no
    // reservation to end.
    nIndex = -1;
    keypool.vchPubKey = CPubKey();

    LOCK(cs_walletData);
    if (!IsLocked())
        TopUpKeyPool();
    if (setKeyPool.empty())
        return;

    CWalletDB walletdb(strWalletFileName);
    nIndex = *setKeyPool.begin();
    setKeyPool.erase(setKeyPool.begin());
    // The reservation starts with an empty key, before the record is read. If a check below
    // throws, the index is already out of the pool but still reserved, and a ReturnKey without a
    // key can put it back.
    mapReservedKeyPool[nIndex] = CPubKey();
    if (!walletdb.ReadPool(nIndex, keypool))
        throw std::runtime_error("ReserveKeyFromKeyPool() : read failed");
    // A pool record names only a public key, so the store must confirm that it holds that key
    // before it is handed out.
    if (!HaveKey(keypool.vchPubKey.GetKeyID()))
        throw std::runtime_error("ReserveKeyFromKeyPool() : unknown key in key pool");
    assert(keypool.vchPubKey.IsValid() && "src/wallet: a held pool key has a valid public key");
    // From here on a keep or return that names a key can be matched against this reservation.
    mapReservedKeyPool[nIndex] = keypool.vchPubKey;
    OutputDebugStringF("keypool reserve %lld\n", static_cast<long long>(nIndex));
}

void CWallet::KeepKey(int64_t nIndex, const CPubKey* pvchPubKey)
{
    LOCK(cs_walletData);
    if (!EndReservation(nIndex, pvchPubKey)) {
        OutputDebugStringF("keypool keep %lld ignored: not reserved\n", static_cast<long long>(nIndex));
        return;
    }
    // Reserving removed the index from memory only, so the record is still in the file until this
    // erase. The key itself stays in the key store.
    if (fHasWalletFile)
        CWalletDB(strWalletFileName).ErasePool(nIndex);
    OutputDebugStringF("keypool keep %lld\n", static_cast<long long>(nIndex));
}

void CWallet::ReturnKey(int64_t nIndex, const CPubKey* pvchPubKey)
{
    LOCK(cs_walletData);
    if (!EndReservation(nIndex, pvchPubKey)) {
        OutputDebugStringF("keypool return %lld ignored: not reserved\n", static_cast<long long>(nIndex));
        return;
    }
    // No write is needed, as the record never left the file. The set is ordered, so index 5
    // returned to {6, 7} is the next one handed out.
    setKeyPool.insert(nIndex);
    OutputDebugStringF("keypool return %lld\n", static_cast<long long>(nIndex));
}

bool CWallet::GetKeyFromPool(CPubKey& result, bool fAllowReuse)
{
    // Held across the reservation and the keep, so NewKeyPool cannot run between them and KeepKey
    // needs no key to compare.
    LOCK(cs_walletData);
    int64_t nIndex = -1;
    CKeyPool keypool;
    ReserveKeyFromKeyPool(nIndex, keypool);
    if (nIndex != -1) {
        KeepKey(nIndex);
        result = keypool.vchPubKey;
        return true;
    }
    if (fAllowReuse && vchDefaultPubKey.IsValid()) {
        result = vchDefaultPubKey;
        return true;
    }
    // GenerateNewKey throws for a locked wallet; this turns that case into a plain false.
    if (IsLocked())
        return false;
    result = GenerateNewKey();
    return true;
}

int64_t CWallet::GetOldestKeyPoolTime()
{
    int64_t nIndex = -1;
    CKeyPool keypool;
    // The creation time is read by borrowing the lowest entry and putting it back. Asking can
    // therefore top up the pool of an unlocked wallet, and exceptions of the reservation pass to
    // the caller.
    ReserveKeyFromKeyPool(nIndex, keypool);
    if (nIndex == -1)
        return GetTime();
    ReturnKey(nIndex);
    return keypool.nCreatedTime;
}

// The key must already be in the key store. This is not checked here, and an entry for an unknown
// key makes its later reservation throw.
int64_t CWallet::AddReserveKey(const CKeyPool& keypool)
{
    LOCK2(cs_main, cs_walletData);
    CWalletDB walletdb(strWalletFileName);
    const int64_t nIndex = NextKeyPoolIndex();
    if (!walletdb.WritePool(nIndex, keypool))
        throw std::runtime_error("AddReserveKey() : writing added key failed");
    setKeyPool.insert(nIndex);
    return nIndex;
}

void CWallet::GetAllReserveKeys(std::set<CKeyID>& setAddress)
{
    setAddress.clear();
    CWalletDB walletdb(strWalletFileName);
    LOCK2(cs_main, cs_walletData);
    // Reserved indexes are not in setKeyPool, so their keys are left out. A throw leaves
    // setAddress holding the ids gathered so far.
    for (int64_t nIndex : setKeyPool) {
        CKeyPool keypool;
        if (!walletdb.ReadPool(nIndex, keypool))
            throw std::runtime_error("GetAllReserveKeyHashes() : read failed");
        const CKeyID keyID = keypool.vchPubKey.GetKeyID();
        if (!HaveKey(keyID))
            throw std::runtime_error("GetAllReserveKeyHashes() : unknown key in key pool");
        assert(keypool.vchPubKey.IsValid() && "src/wallet: a held pool key has a valid public key");
        setAddress.insert(keyID);
    }
}

CReserveKey::~CReserveKey()
{
    // Shutdown deletes the wallet, so pWallet may no longer be usable then. Skipping the return
    // loses nothing in the file, where the entry's record still stands.
    if (!fShutdown)
        ReturnKey();
}

CPubKey CReserveKey::GetReservedKey()
{
    if (nPoolIndex == -1) {
        CKeyPool keypool;
        try {
            pWallet->ReserveKeyFromKeyPool(nPoolIndex, keypool);
        } catch (...) {
            // A bad pool record: the entry goes back at once, so this holder
            // never keeps an index without its key and may simply try again.
            ReturnKey();
            throw;
        }
        if (nPoolIndex != -1) {
            vchPubKey = keypool.vchPubKey;
        } else {
            // nPoolIndex stays -1 with the default key, so the next call tries the pool again, and
            // a keep or return has no reservation to end.
            OutputDebugStringF("CReserveKey::GetReservedKey(): Warning: using default key instead of a new key, "
                               "top up your keypool.");
            LOCK(pWallet->cs_walletData);
            vchPubKey = pWallet->vchDefaultPubKey;
        }
    }
    assert(vchPubKey.IsValid() && "src/wallet: every wallet has a valid default key");
    return vchPubKey;
}

void CReserveKey::KeepKey()
{
    if (nPoolIndex != -1)
        pWallet->KeepKey(nPoolIndex, vchPubKey.IsValid() ? &vchPubKey : nullptr);
    // Forgetting the index makes the destructor's ReturnKey do nothing after a keep, and lets this
    // holder reserve another key.
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}

void CReserveKey::ReturnKey()
{
    // The key is still empty when GetReservedKey returns an entry after a failed reservation; null
    // then ends the reservation whatever key it carries.
    if (nPoolIndex != -1)
        pWallet->ReturnKey(nPoolIndex, vchPubKey.IsValid() ? &vchPubKey : nullptr);
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}
