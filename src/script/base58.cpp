/*
 * Converts bytes to base-58 text and back, adds and checks a 4-byte checksum, and builds the
 * versioned address and private key values on top. Writing runs down a chain: ToString puts the
 * version before the payload, EncodeBase58Check appends the hash bytes and EncodeBase58 divides
 * out the digits. SetString takes the same steps in reverse and learns of a failure from an empty
 * result. Set and SetSecret pick the version byte from fTestNet, and IsValid compares it with
 * fTestNet again, so a value stored under one network setting is invalid under the other.
 */
#include "script/base58.h"

#include "crypto/hash.h"
#include "serialize/bignum.h"
#include "util/flags.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>

namespace {

// A character's position is its digit value: '1' is 0, 'A' is 9, 'z' is 57. Both directions use
// this one string, so its order defines the text format.
const char pszBase58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Digit value of each byte; -1 for bytes outside the alphabet.
struct DigitTable {
    signed char value[256];
    DigitTable()
    {
        // Filling every byte with 0xff makes each signed char -1, so only the 58 entries set below
        // are valid digits.
        std::memset(value, -1, sizeof(value));
        for (int i = 0; i < 58; i++)
            value[static_cast<unsigned char>(pszBase58[i])] = static_cast<signed char>(i);
    }
};

int DigitValue(char c)
{
    // Built on the first call, and the language guarantees a single initialization even with
    // several threads. The cast to unsigned char keeps bytes above 127 from becoming negative
    // indexes.
    static const DigitTable table;
    return table.value[static_cast<unsigned char>(c)];
}

// std::isspace is undefined for negative values other than EOF, hence the cast.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

} // namespace

bool IsBase58Digit(char c)
{
    return DigitValue(c) >= 0;
}

// Repeated division by 58 yields the digits from the lowest up, so the text is built backwards and
// reversed at the end. Bytes 00 01 02 are the number 258 = 4 * 58 + 26: the loop appends 'T' (26)
// and '5' (4), the zero byte adds '1', and the reversal gives "15T".
std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend)
{
    const size_t nSize = static_cast<size_t>(pend - pbegin);
    std::string str;
    // One byte needs log 256 / log 58, about 1.37 digits, so 138/100 plus one is enough room: 25
    // bytes reserve 35 characters. This only avoids reallocation.
    str.reserve(nSize * 138 / 100 + 1);
    if (nSize == 0)
        return str;

    CAutoBN_CTX pctx;
    CBigNum bn58 = 58;
    CBigNum bn;
    if (BN_bin2bn(pbegin, static_cast<int>(nSize), bn.get()) == nullptr)
        throw bignum_error("EncodeBase58 : BN_bin2bn failed");
    CBigNum dv;
    CBigNum rem;
    while (!BN_is_zero(bn.get())) {
        if (!BN_div(dv.get(), rem.get(), bn.get(), bn58.get(), pctx))
            throw bignum_error("EncodeBase58 : BN_div failed");
        bn = dv;
        const BN_ULONG c = BN_get_word(rem.get());
        str += pszBase58[c];
    }

    // Leading zero bytes do not change the number, so the division loses them. They are appended
    // last because the reversal moves them to the front.
    for (const unsigned char* p = pbegin; p < pend && *p == 0; p++)
        str += pszBase58[0];

    std::reverse(str.begin(), str.end());
    return str;
}

std::string EncodeBase58(const std::vector<unsigned char>& vch)
{
    return EncodeBase58(vch.data(), vch.data() + vch.size());
}

// Each digit is folded in as number = number * 58 + digit. "15T" gives 0, 4, then 4 * 58 + 26 =
// 258, or bytes 01 02; the leading '1' is put back as a zero byte, giving 00 01 02.
bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet)
{
    vchRet.clear();
    while (*psz && IsSpace(*psz))
        psz++;

    CAutoBN_CTX pctx;
    CBigNum bn58 = 58;
    CBigNum bn = 0;
    CBigNum bnChar;
    const char* p = psz;
    for (; *p; p++) {
        const int nDigit = DigitValue(*p);
        // The first non-digit ends the number. Only white space up to the terminating NUL may
        // follow; anything else fails, with vchRet still empty from the clear above.
        if (nDigit < 0) {
            while (IsSpace(*p))
                p++;
            if (*p != '\0')
                return false;
            break;
        }
        bnChar.setulong(static_cast<unsigned long>(nDigit));
        if (!BN_mul(bn.get(), bn.get(), bn58.get(), pctx))
            throw bignum_error("DecodeBase58 : BN_mul failed");
        bn += bnChar;
    }

    // Minimal big-endian bytes of the number (none for zero).
    std::vector<unsigned char> vchTmp(static_cast<size_t>(BN_num_bytes(bn.get())));
    if (!vchTmp.empty())
        BN_bn2bin(bn.get(), vchTmp.data());

    // Counting starts at psz, which is already past the leading white space. A text of only '1's
    // has the number zero and no magnitude bytes, so "111" decodes to exactly three zero bytes.
    size_t nLeadingZeros = 0;
    for (const char* q = psz; *q == pszBase58[0]; q++)
        nLeadingZeros++;
    vchRet.assign(nLeadingZeros, 0);
    vchRet.insert(vchRet.end(), vchTmp.begin(), vchTmp.end());
    OPENSSL_cleanse(vchTmp.data(), vchTmp.size());
    return true;
}

bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet)
{
    // c_str() would end at the first NUL and the rest of the string would be ignored, so such text
    // is refused before the conversion.
    if (str.find('\0') != std::string::npos) {
        vchRet.clear();
        return false;
    }
    return DecodeBase58(str.c_str(), vchRet);
}

std::string EncodeBase58Check(const std::vector<unsigned char>& vchIn)
{
    std::vector<unsigned char> vch(vchIn);
    const uint256 hash = Hash(vch.begin(), vch.end());
    vch.insert(vch.end(), hash.begin(), hash.begin() + 4);
    std::string str = EncodeBase58(vch);
    // The copy may hold a private key (ToString of a secret passes through here), so it is wiped
    // before its memory is released.
    OPENSSL_cleanse(vch.data(), vch.size());
    return str;
}

bool DecodeBase58Check(const char* psz, std::vector<unsigned char>& vchRet)
{
    if (!DecodeBase58(psz, vchRet))
        return false;
    // Guards the two "minus 4" positions below. Exactly 4 bytes are allowed: the hash is then that
    // of the empty range, and a match returns true with vchRet empty.
    if (vchRet.size() < 4) {
        vchRet.clear();
        return false;
    }
    const uint256 hash = Hash(vchRet.begin(), vchRet.end() - 4);
    if (std::memcmp(hash.begin(), &vchRet[vchRet.size() - 4], 4) != 0) {
        vchRet.clear();
        return false;
    }
    vchRet.resize(vchRet.size() - 4);
    return true;
}

bool DecodeBase58Check(const std::string& str, std::vector<unsigned char>& vchRet)
{
    if (str.find('\0') != std::string::npos) {
        vchRet.clear();
        return false;
    }
    return DecodeBase58Check(str.c_str(), vchRet);
}

// ---- CBase58Data ----

void CBase58Data::SetData(unsigned char nVersionIn, const void* pdata, size_t nSize)
{
    // pdata must not point into vchData, since assign may release or overwrite the storage it
    // reads from.
    nVersion = nVersionIn;
    const unsigned char* p = static_cast<const unsigned char*>(pdata);
    vchData.assign(p, p + nSize);
}

void CBase58Data::SetData(unsigned char nVersionIn, const unsigned char* pbegin, const unsigned char* pend)
{
    // A size as third argument selects the void* overload, so this does not call itself.
    SetData(nVersionIn, pbegin, static_cast<size_t>(pend - pbegin));
}

bool CBase58Data::SetString(const char* psz)
{
    std::vector<unsigned char> vchTemp;
    // The result can be ignored because every failure leaves vchTemp empty. Testing for empty also
    // catches text that held only a valid checksum and so has no version byte to read.
    DecodeBase58Check(psz, vchTemp);
    if (vchTemp.empty()) {
        vchData.clear();
        nVersion = 0;
        return false;
    }
    nVersion = vchTemp[0];
    vchData.assign(vchTemp.begin() + 1, vchTemp.end());
    // vchTemp uses the ordinary allocator, unlike vchData, so its copy of the payload has to be
    // wiped here.
    OPENSSL_cleanse(vchTemp.data(), vchTemp.size());
    return true;
}

bool CBase58Data::SetString(const std::string& str)
{
    if (str.find('\0') != std::string::npos) {
        vchData.clear();
        nVersion = 0;
        return false;
    }
    return SetString(str.c_str());
}

std::string CBase58Data::ToString() const
{
    std::vector<unsigned char> vch(1 + vchData.size());
    vch[0] = nVersion;
    std::copy(vchData.begin(), vchData.end(), vch.begin() + 1);
    std::string str = EncodeBase58Check(vch);
    OPENSSL_cleanse(vch.data(), vch.size());
    return str;
}

int CBase58Data::CompareTo(const CBase58Data& b58) const
{
    if (nVersion < b58.nVersion)
        return -1;
    if (nVersion > b58.nVersion)
        return 1;
    // Comparing in both directions tells less, greater and equal apart. Payload {1} against {1, 0}
    // gives -1, as a prefix sorts first.
    if (std::lexicographical_compare(vchData.begin(), vchData.end(), b58.vchData.begin(), b58.vchData.end()))
        return -1;
    if (std::lexicographical_compare(b58.vchData.begin(), b58.vchData.end(), vchData.begin(), vchData.end()))
        return 1;
    return 0;
}

// ---- CDravelAddress ----

bool CDravelAddress::Set(const CKeyID& id)
{
    SetData(fTestNet ? PUBKEY_ADDRESS_TEST : PUBKEY_ADDRESS, id.begin(), id.end());
    return true;
}

bool CDravelAddress::Set(const CScriptID& id)
{
    SetData(fTestNet ? SCRIPT_ADDRESS_TEST : SCRIPT_ADDRESS, id.begin(), id.end());
    return true;
}

bool CDravelAddress::Set(const CDestination& dest)
{
    // The visitor calls back the Set overload for the id type held; for CNoDestination it calls
    // none, so version and payload stay as they were.
    return std::visit(CDravelAddressVisitor(this), dest);
}

bool CDravelAddress::IsValid() const
{
    if (vchData.size() != 20)
        return false;
    if (fTestNet)
        return nVersion == PUBKEY_ADDRESS_TEST || nVersion == SCRIPT_ADDRESS_TEST;
    return nVersion == PUBKEY_ADDRESS || nVersion == SCRIPT_ADDRESS;
}

CDestination CDravelAddress::Get() const
{
    if (!IsValid())
        return CNoDestination();
    uint160 id;
    std::memcpy(id.begin(), vchData.data(), 20);
    // IsValid has already fixed the length that the copy relies on and limited the version to the
    // current network's two, so whatever is not a key version is a script version.
    if (nVersion == PUBKEY_ADDRESS || nVersion == PUBKEY_ADDRESS_TEST)
        return CKeyID(id);
    return CScriptID(id);
}

bool CDravelAddress::GetKeyHash(CKeyID& keyID) const
{
    if (!IsValid() || (nVersion != PUBKEY_ADDRESS && nVersion != PUBKEY_ADDRESS_TEST))
        return false;
    uint160 id;
    std::memcpy(id.begin(), vchData.data(), 20);
    keyID = CKeyID(id);
    return true;
}

bool CDravelAddress::IsScriptHash() const
{
    return IsValid() && (nVersion == SCRIPT_ADDRESS || nVersion == SCRIPT_ADDRESS_TEST);
}

// ---- CDravelSecret ----

void CDravelSecret::SetSecret(const CKeySecret& vchSecret, bool fCompressed)
{
    assert(vchSecret.size() == 32);
    SetData(fTestNet ? PRIVKEY_VERSION_TEST : PRIVKEY_VERSION, vchSecret.data(), vchSecret.size());
    // Must follow SetData, which replaces the whole payload. The extra byte makes it 33 long, the
    // length GetSecret reads as compressed.
    if (fCompressed)
        vchData.push_back(1);
}

CKeySecret CDravelSecret::GetSecret(bool& fCompressed) const
{
    // Never reads past a short payload, although callers test IsValid first.
    const size_t nSize = std::min<size_t>(vchData.size(), 32);
    CKeySecret vchSecret(vchData.begin(), vchData.begin() + static_cast<std::ptrdiff_t>(nSize));
    fCompressed = vchData.size() == 33;
    return vchSecret;
}

bool CDravelSecret::IsValid() const
{
    // Both tests are needed. On the main network version 60 gives false == false and passes the
    // first, and only the second rejects it; version 241 already fails the first.
    const bool fExpectTestNet = nVersion == PRIVKEY_VERSION_TEST;
    if (fExpectTestNet != fTestNet || (nVersion != PRIVKEY_VERSION && nVersion != PRIVKEY_VERSION_TEST))
        return false;
    return vchData.size() == 32 || (vchData.size() == 33 && vchData[32] == 1);
}
