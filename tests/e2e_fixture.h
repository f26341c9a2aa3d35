// Test helpers for end-to-end runs of several real lumorad processes on
// loopback (the nodes are CLumoradNode, tests/lumorad_process.h): members
// and member names of JSON replies, the sanitizer settings of nodes with
// peers, and a fixture chain cut to its first records for -loadblock.
#ifndef LUMORA_TESTS_E2E_FIXTURE_H
#define LUMORA_TESTS_E2E_FIXTURE_H

#include "fixture_chain.h"
#include "lumorad_process.h"

#include "json/json.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The member of an object (null when it is none or not an object).
inline const json::Value& Member(const json::Value& obj, const char* pszName)
{
    static const json::Value null;
    return obj.type() == json::obj_type ? json::find_value(obj.get_obj(), pszName) : null;
}

// The member names of an object, in order.
inline std::vector<std::string> KeysOf(const json::Value& value)
{
    std::vector<std::string> vKeys;
    if (value.type() == json::obj_type)
        for (const json::Pair& pair : value.get_obj()) vKeys.push_back(pair.name);
    return vKeys;
}

// The path of a fixture chain's block file.
inline std::filesystem::path FixtureBlockFile(const std::string& strChain)
{
    return FixtureDir() / strChain / "blk0001.dat";
}

// Writes the first nRecords records of a fixture chain's block file (each
// magic, 32-bit little-endian size, block) to pathOut: a chain cut at height
// nRecords - 1 for -loadblock. False when the file has fewer records.
inline bool WriteChainPrefix(const std::string& strChain, size_t nRecords, const std::filesystem::path& pathOut)
{
    const std::string strFile = ReadWholeFile(FixtureBlockFile(strChain));
    size_t nPos = 0;
    for (size_t i = 0; i < nRecords; i++) {
        if (nPos + 8 > strFile.size()) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(strFile.data() + nPos + 4);
        const size_t nSize = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<size_t>(p[3]) << 24);
        nPos += 8 + nSize;
        if (nPos > strFile.size()) return false;
    }
    std::ofstream(pathOut, std::ios::binary) << strFile.substr(0, nPos);
    return true;
}

#endif // LUMORA_TESTS_E2E_FIXTURE_H
