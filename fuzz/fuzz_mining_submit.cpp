// The decoders of what mining software submits, on arbitrary input: the
// getwork data (hex, length, group reversal, root, time, nonce), the
// getworkex coinbase, getblocktemplate's mode choice and its block decode.
// Each gives a value or throws std::ios_base::failure (the stream's end of
// data or size limit); nothing else may leave them. Decoded data must say
// what its bytes say, and the mode must be one the rules allow.
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "rpc/mining.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <string>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

uint32_t ReadBE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

void CheckWorkData(const std::string& strHex)
{
    const std::vector<unsigned char> vch = ParseHex(strHex);
    const std::optional<WorkSolution> solution = DecodeWorkData(strHex);
    Require(solution.has_value() == (vch.size() == 128));
    if (!solution)
        return;
    // Each 4-byte group of the buffer is a big-endian word of the header.
    Require(solution->nTime == ReadBE32(&vch[68]));
    Require(solution->nNonce == ReadBE32(&vch[76]));
    for (int nGroup = 0; nGroup < 8; nGroup++)
        for (int i = 0; i < 4; i++)
            Require(solution->hashMerkleRoot.begin()[4 * nGroup + i] == vch[36 + 4 * nGroup + 3 - i]);
}

// Decodes, or throws only the stream's failure; what decodes writes bytes
// that decode to the same thing.
template <typename T, typename Decode>
void CheckDecode(Decode decode)
{
    T obj;
    try {
        obj = decode();
    } catch (const std::ios_base::failure&) {
        return;
    }
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << obj;
    const std::vector<unsigned char> vch(ss.begin(), ss.end());
    CDataStream ssAgain(vch, SERIAL_NETWORK, PROTOCOL_VERSION);
    T again;
    ssAgain >> again;
    Require(again.GetHash() == obj.GetHash());
}

void CheckMode(const std::string& strJson)
{
    json::Value value;
    if (!json::read_string(strJson, value) || value.type() != json::obj_type)
        return;
    const json::Object& request = value.get_obj();
    const std::string strMode = BlockTemplateMode(request);
    const json::Value& valMode = json::find_value(request, "mode");
    if (valMode.type() == json::str_type)
        Require(strMode == valMode.get_str());
    else
        Require(strMode == (json::find_value(request, "data").is_null() ? "template" : "submit"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int nCase = provider.ConsumeIntegralInRange<int>(0, 4);
    const std::string strRest = provider.ConsumeRemainingBytesAsString();
    const std::vector<unsigned char> vchRest(strRest.begin(), strRest.end());
    switch (nCase) {
    case 0:
        CheckWorkData(strRest);
        break;
    case 1:
        // Bytes shown as hex: every length, and 128 bytes most often near.
        CheckWorkData(HexStr(vchRest));
        break;
    case 2:
        CheckDecode<CTransaction>([&] { return DecodeWorkCoinbase(vchRest); });
        break;
    case 3:
        CheckMode(strRest);
        break;
    default:
        CheckDecode<CBlock>([&] { return DecodeSubmittedBlock(HexStr(vchRest)); });
        CheckDecode<CBlock>([&] { return DecodeSubmittedBlock(strRest); });
        break;
    }
    return 0;
}
