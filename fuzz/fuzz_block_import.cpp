// Arbitrary bytes as an external block file handed to the import. Whatever
// the file holds, the import ends, the chain it leaves is consistent (the
// best block is indexed, the orphan blocks within their bounds and both
// orphan maps agree), and a record of a real block hidden in the bytes is
// found (the input is followed by the test network's block 1).
#include "fuzz_datadir.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "serialize/streams.h"
#include "util/flags.h"
#include "util/version.h"
#include "validation/blockaccept.h"
#include "validation/chainload.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

// Block 1 of the fixture chain as one record (magic, size, block).
std::string strRecord1;
uint256 hashBlock1;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir();
    fTestNet = true;
    LOCK(cs_main);
    Require(LoadBlockIndex(true));

    const std::filesystem::path pathFixture =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "main" / "blk0001.dat";
    std::ifstream file(pathFixture, std::ios::binary);
    const std::string strFixture((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Record 0 is the genesis block; record 1 follows it.
    Require(strFixture.size() > 8);
    uint32_t nSize0;
    std::memcpy(&nSize0, strFixture.data() + 4, 4);
    const size_t nStart1 = 8 + nSize0;
    uint32_t nSize1;
    std::memcpy(&nSize1, strFixture.data() + nStart1 + 4, 4);
    strRecord1 = strFixture.substr(nStart1, 8 + nSize1);
    CDataStream ss(strRecord1.data() + 8, strRecord1.data() + strRecord1.size(), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    CBlock block;
    ss >> block;
    hashBlock1 = block.GetHash();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string strFile(reinterpret_cast<const char*>(data), size);
    strFile += strRecord1;
    FILE* file = fmemopen(strFile.data(), strFile.size(), "rb");
    Require(file != nullptr);
    LoadExternalBlockFile(file);

    LOCK(cs_main);
    Require(pindexBest != nullptr && mapBlockIndex.count(hashBestChain));
    Require(mapOrphanBlocks.size() <= MAX_ORPHAN_BLOCKS && OrphanBlockBytes() <= MAX_ORPHAN_BLOCK_BYTES);
    Require(mapOrphanBlocks.size() == mapOrphanBlocksByPrev.size());
    // Found after whatever came before it (known from an earlier run, or
    // accepted now).
    Require(mapBlockIndex.count(hashBlock1) == 1);
    return 0;
}
