// A wallet transaction: a transaction tied to its block (CMerkleTx) with what
// only the wallet knows about it, and its record form, the value of the
// wallet file's "tx" record.
//
// Record form, in order:
//   CMerkleTx (transaction, hashBlock, vMerklePath, i32 nIndexInBlock)
//   vPrevTxs               compact count + CMerkleTx records
//   mapTxValues            map string -> string, plus "fromaccount" (the
//                          sending account, also when empty) and "spent"
//                          (one '1' or '0' per element of vSpentFlags)
//   vOrderInfo             compact count + (string, string) pairs
//   fReceivedTimeIsTxTime  u32
//   nReceivedTime          u32
//   fSentByMe              u8
//   fAnySpent              u8: 1 when any spent flag was set when written
// The entries "fromaccount", "spent" and "version" of mapTxValues belong to
// the record and never stay in memory: writing sets the first two from
// strSendingAccount and vSpentFlags (overriding what the map held) and
// afterwards removes all three from mapTxValues; reading moves the first two
// back and drops all three. A record without "spent" reads as one flag per
// output, each the fAnySpent byte; an empty "spent" reads as no flags at all;
// any character but '0' is a set flag.
//
// Writing is logically const but removes those entries from the object; its
// callers hold the owning wallet's cs_walletData, as for every other use of a
// wallet's transactions.
#ifndef LUMORA_WALLET_WALLETTX_H
#define LUMORA_WALLET_WALLETTX_H

#include "chain/locator.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CWallet;

class CWalletTx : public CMerkleTx
{
public:
    // The names of the record's own mapTxValues entries.
    static constexpr const char* VALUE_FROM_ACCOUNT = "fromaccount";
    static constexpr const char* VALUE_SPENT = "spent";
    static constexpr const char* VALUE_VERSION = "version";

    const CWallet* pOwnerWallet; // not owned; never serialized
    std::vector<CMerkleTx> vPrevTxs;
    std::map<std::string, std::string> mapTxValues;
    std::vector<std::pair<std::string, std::string>> vOrderInfo;
    uint32_t fReceivedTimeIsTxTime;
    uint32_t nReceivedTime;
    bool fSentByMe;
    std::string strSendingAccount;
    std::vector<char> vSpentFlags; // one per output; missing entries are unspent

    CWalletTx() { Init(nullptr); }
    explicit CWalletTx(const CWallet* pwalletIn) { Init(pwalletIn); }
    CWalletTx(const CWallet* pwalletIn, const CMerkleTx& txIn) : CMerkleTx(txIn) { Init(pwalletIn); }
    CWalletTx(const CWallet* pwalletIn, const CTransaction& txIn) : CMerkleTx(txIn) { Init(pwalletIn); }

    // Sets the owner and empties every wallet-side member.
    void Init(const CWallet* pwalletIn)
    {
        pOwnerWallet = pwalletIn;
        vPrevTxs.clear();
        mapTxValues.clear();
        vOrderInfo.clear();
        fReceivedTimeIsTxTime = 0;
        nReceivedTime = 0;
        fSentByMe = false;
        strSendingAccount.clear();
        vSpentFlags.clear();
    }

    template <typename Stream>
    void Serialize(Stream& s, int nType, int nVersion) const
    {
        std::map<std::string, std::string> mapValues = mapTxValues;
        mapValues[VALUE_FROM_ACCOUNT] = strSendingAccount;
        std::string strSpent;
        uint8_t fAnySpent = 0;
        for (char fSpent : vSpentFlags) {
            strSpent += fSpent ? '1' : '0';
            if (fSpent)
                fAnySpent = 1;
        }
        mapValues[VALUE_SPENT] = strSpent;

        ::Serialize(s, static_cast<const CMerkleTx&>(*this), nType, nVersion);
        ::Serialize(s, vPrevTxs, nType, nVersion);
        ::Serialize(s, mapValues, nType, nVersion);
        ::Serialize(s, vOrderInfo, nType, nVersion);
        ::Serialize(s, fReceivedTimeIsTxTime, nType, nVersion);
        ::Serialize(s, nReceivedTime, nType, nVersion);
        ::Serialize(s, static_cast<uint8_t>(fSentByMe ? 1 : 0), nType, nVersion);
        ::Serialize(s, fAnySpent, nType, nVersion);
        const_cast<CWalletTx*>(this)->DropRecordValues();
    }

    // Resets the object (no owner), then reads the record. Throws
    // std::ios_base::failure on a short record; the object is then
    // unspecified.
    template <typename Stream>
    void Unserialize(Stream& s, int nType, int nVersion)
    {
        static_cast<CMerkleTx&>(*this) = CMerkleTx();
        Init(nullptr);
        uint8_t nSentByMe = 0, fAnySpent = 0;
        ::Unserialize(s, static_cast<CMerkleTx&>(*this), nType, nVersion);
        ::Unserialize(s, vPrevTxs, nType, nVersion);
        ::Unserialize(s, mapTxValues, nType, nVersion);
        ::Unserialize(s, vOrderInfo, nType, nVersion);
        ::Unserialize(s, fReceivedTimeIsTxTime, nType, nVersion);
        ::Unserialize(s, nReceivedTime, nType, nVersion);
        ::Unserialize(s, nSentByMe, nType, nVersion);
        ::Unserialize(s, fAnySpent, nType, nVersion);
        fSentByMe = nSentByMe != 0;
        TakeRecordValues(fAnySpent);
    }

private:
    // Moves "fromaccount" and "spent" out of mapTxValues, then drops the
    // record's entries.
    void TakeRecordValues(uint8_t fAnySpent);
    void DropRecordValues();
};

#endif // LUMORA_WALLET_WALLETTX_H
