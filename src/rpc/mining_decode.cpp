// Decoders of what mining software sends (rpc/mining.h).
#include "rpc/mining.h"

#include "mining/work.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <algorithm>
#include <cstring>

namespace {

// Assembles the value byte by byte, so neither host byte order nor alignment matters: 01 02 00 00
// gives 1 + 2 * 256 = 513. Each byte is widened before its shift because a promoted int could
// overflow at << 24.
uint32_t ReadLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

std::optional<WorkSolution> DecodeWorkData(const std::string& strHex)
{
    std::vector<unsigned char> vchData = ParseHex(strHex);
    // Besides refusing other lengths, this makes the group reversal and the fixed offsets below
    // stay within the buffer.
    if (vchData.size() != WORK_DATA_SIZE)
        return std::nullopt;
    for (size_t i = 0; i < vchData.size(); i += 4)
        std::reverse(vchData.begin() + i, vchData.begin() + i + 4);

    WorkSolution solution;
    // These offsets hold only after the reversal above. Bytes 72..75, between time and nonce, are
    // skipped.
    std::memcpy(solution.hashMerkleRoot.begin(), &vchData[36], 32);
    solution.nTime = ReadLE32(&vchData[68]);
    solution.nNonce = ReadLE32(&vchData[76]);
    return solution;
}

CTransaction DecodeWorkCoinbase(const std::vector<unsigned char>& vch)
{
    CDataStream ss(vch, SERIAL_NETWORK, PROTOCOL_VERSION);
    CTransaction tx;
    ss >> tx;
    return tx;
}

std::string BlockTemplateMode(const json::Object& request)
{
    const json::Value& valMode = json::find_value(request, "mode");
    // A "mode" of another type, such as a number, is treated like a missing one and "data"
    // decides.
    if (valMode.type() == json::str_type)
        return valMode.get_str();
    return json::find_value(request, "data").is_null() ? "template" : "submit";
}

CBlock DecodeSubmittedBlock(const std::string& strHex)
{
    CDataStream ss(ParseHex(strHex), SERIAL_NETWORK, PROTOCOL_VERSION);
    CBlock block;
    ss >> block;
    return block;
}
