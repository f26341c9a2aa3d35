/*
 * Provides the debug text of the transaction records, the reset of a transaction and its id. The
 * text is nested: a transaction prints its inputs and outputs, and an input prints its outpoint.
 * The id is computed from the current fields on every call, so changing a serialized field changes
 * it.
 */
#include "primitives/transaction.h"

#include "crypto/hash.h"
#include "util/amount.h"
#include "util/log.h"
#include "util/strencodings.h"

std::string COutPoint::ToString() const
{
    // The cast shows the null index 0xFFFFFFFF as -1.
    return strprintf("COutPoint(%s, %d)", hash.ToShortString(10).c_str(), static_cast<int>(n));
}

std::string CTxIn::ToString() const
{
    std::string str = "CTxIn(";
    str += prevout.ToString();
    if (prevout.IsNull())
        str += strprintf(", coinbase %s", HexStr(scriptSig).c_str());
    else
        str += strprintf(", scriptSig=%s", scriptSig.ToString().substr(0, 24).c_str());
    if (nSequence != 0xFFFFFFFFu)
        str += strprintf(", nSequence=%u", nSequence);
    str += ")";
    return str;
}

std::string CTxOut::ToString() const
{
    // A null output ends here too, as its script is empty.
    if (scriptPubKey.size() <= 5)
        return "CTxOut(error)";
    return strprintf("CTxOut(nValue=%lld.%08lld, scriptPubKey=%s)",
                     static_cast<long long>(nValue / UNITS_PER_COIN),
                     static_cast<long long>(nValue % UNITS_PER_COIN),
                     scriptPubKey.ToString().substr(0, 30).c_str());
}

void CTransaction::SetNull()
{
    nTxVersion = 1;
    vin.clear();
    vout.clear();
    nLockTime = 0;
    nDoSScore = 0;
}

uint256 CTransaction::GetHash() const
{
    // nDoSScore is not serialized, so it never affects the id.
    return SerializeHash(*this);
}

std::string CTransaction::ToString() const
{
    std::string str = strprintf("CTransaction(hash=%s, ver=%d, vin.size=%d, vout.size=%d, nLockTime=%d)\n",
                                GetHash().ToShortString(10).c_str(), nTxVersion,
                                static_cast<int>(vin.size()), static_cast<int>(vout.size()),
                                static_cast<int>(nLockTime));
    for (const CTxIn& txin : vin)
        str += "    " + txin.ToString() + "\n";
    for (const CTxOut& txout : vout)
        str += "    " + txout.ToString() + "\n";
    return str;
}

void CTransaction::print() const
{
    // The text is passed as an argument, so a percent sign in it is not read as a format.
    OutputDebugStringF("%s", ToString().c_str());
}

std::string CDiskTxPos::ToString() const
{
    if (IsNull())
        return "null";
    return strprintf("(nFile=%d, nBlockPos=%d, nTxPos=%d)", static_cast<int>(nFile),
                     static_cast<int>(nBlockPos), static_cast<int>(nTxPos));
}
