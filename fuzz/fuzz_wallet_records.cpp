// Wallet file record values from arbitrary bytes. The first byte picks the
// record kind; every reader must either refuse the value or take it whole,
// and a value it takes, written back, must read again into the same bytes
// (the written form is a fixed point). One kind builds "tx" records field by
// field, with "spent", "fromaccount" and "version" entries and the any-spent
// byte chosen by the input, and checks how they come back.
#include "chain/locator.h"
#include "crypto/key.h"
#include "primitives/script.h"
#include "serialize/streams.h"
#include "util/version.h"
#include "wallet/crypter.h"
#include "wallet/walletdb.h"
#include "wallet/wallettx.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

template <typename T>
std::vector<char> Written(const T& value)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << value;
    return std::vector<char>(ss.begin(), ss.end());
}

// Reads one value of type T from the bytes; when it parses, its written form
// must parse again and be written the same way.
template <typename T>
void RoundTrip(const uint8_t* data, size_t size)
{
    CDataStream ss(data, data + size, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    T value;
    if (!ReadWalletValue(ss, value))
        return;
    const std::vector<char> vchFirst = Written(value);
    CDataStream ssAgain(vchFirst.begin(), vchFirst.end(), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    T again;
    Require(ReadWalletValue(ssAgain, again));
    Require(Written(again) == vchFirst);
}

bool HasRecordEntries(const CWalletTx& wtx)
{
    return wtx.mapTxValues.count("fromaccount") || wtx.mapTxValues.count("spent") ||
           wtx.mapTxValues.count("version");
}

// A "tx" record assembled from the input, checked against the reading rules.
void BuiltTxRecord(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    CTransaction tx;
    tx.vin.resize(provider.ConsumeIntegralInRange<size_t>(0, 3));
    tx.vout.resize(provider.ConsumeIntegralInRange<size_t>(0, 8));
    for (CTxOut& out : tx.vout)
        out.nValue = provider.ConsumeIntegral<int64_t>();
    const CMerkleTx mtx(tx);

    std::map<std::string, std::string> mapValues;
    const size_t nEntries = provider.ConsumeIntegralInRange<size_t>(0, 6);
    static const char* const apszNames[] = {"spent", "fromaccount", "version", "comment", "to"};
    for (size_t i = 0; i < nEntries; i++) {
        const std::string strName = provider.ConsumeBool() ? apszNames[provider.ConsumeIntegralInRange<size_t>(0, 4)]
                                                           : provider.ConsumeRandomLengthString(8);
        mapValues[strName] = provider.ConsumeRandomLengthString(16);
    }
    const uint8_t fAnySpent = provider.ConsumeIntegral<uint8_t>();

    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << mtx << std::vector<CMerkleTx>() << mapValues << std::vector<std::pair<std::string, std::string>>()
       << provider.ConsumeIntegral<uint32_t>() << provider.ConsumeIntegral<uint32_t>()
       << provider.ConsumeIntegral<uint8_t>() << fAnySpent;
    CWalletTx wtx;
    Require(ReadWalletValue(ss, wtx));

    Require(!HasRecordEntries(wtx));
    const auto miAccount = mapValues.find("fromaccount");
    Require(wtx.strSendingAccount == (miAccount != mapValues.end() ? miAccount->second : std::string()));
    const auto miSpent = mapValues.find("spent");
    if (miSpent != mapValues.end()) {
        Require(wtx.vSpentFlags.size() == miSpent->second.size());
        for (size_t i = 0; i < miSpent->second.size(); i++)
            Require((wtx.vSpentFlags[i] != 0) == (miSpent->second[i] != '0'));
    } else {
        Require(wtx.vSpentFlags.size() == tx.vout.size());
        for (char f : wtx.vSpentFlags)
            Require((f != 0) == (fAnySpent != 0));
    }

    // Written back: the flags and the account survive, the entries do not stay.
    const std::vector<char> vchWritten = Written(wtx);
    Require(!HasRecordEntries(wtx));
    CDataStream ssBack(vchWritten.begin(), vchWritten.end(), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    CWalletTx back;
    Require(ReadWalletValue(ssBack, back));
    Require(back.strSendingAccount == wtx.strSendingAccount);
    Require(back.vSpentFlags.size() == wtx.vSpentFlags.size());
    for (size_t i = 0; i < back.vSpentFlags.size(); i++)
        Require((back.vSpentFlags[i] != 0) == (wtx.vSpentFlags[i] != 0));
    Require(back.mapTxValues == wtx.mapTxValues);
    Require(Written(back) == vchWritten);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* value = data + 1;
    const size_t nValue = size - 1;
    switch (data[0] % 17) {
    case 0: RoundTrip<std::string>(value, nValue); break;                   // "name"
    case 1: RoundTrip<CWalletTx>(value, nValue); break;                     // "tx"
    case 2: RoundTrip<CAccountingEntry>(value, nValue); break;              // "acentry"
    case 3: RoundTrip<CAccount>(value, nValue); break;                      // "acc"
    case 4: RoundTrip<CPrivKey>(value, nValue); break;                      // "key"
    case 5: RoundTrip<CWalletKey>(value, nValue); break;                    // "wkey"
    case 6: RoundTrip<std::vector<unsigned char>>(value, nValue); break;    // "ckey"
    case 7: RoundTrip<CMasterKey>(value, nValue); break;                    // "mkey"
    case 8: RoundTrip<CScript>(value, nValue); break;                       // "cscript"
    case 9: RoundTrip<CPubKey>(value, nValue); break;                       // "defaultkey"
    case 10: RoundTrip<CKeyPool>(value, nValue); break;                     // "pool"
    case 11: RoundTrip<int32_t>(value, nValue); break;                      // "version", "minversion"
    case 12: RoundTrip<CBlockLocator>(value, nValue); break;                // "bestblock"
    case 13: RoundTrip<CCorruptAddress>(value, nValue); break;              // "setting" "addrIncoming"
    case 14: RoundTrip<bool>(value, nValue); break;                         // legacy boolean settings
    case 15: RoundTrip<CMerkleTx>(value, nValue); break;                    // a carried ancestor
    default: BuiltTxRecord(value, nValue); break;
    }
    return 0;
}
