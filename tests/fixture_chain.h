// TEST HARNESS ONLY: reads the committed fixture chains (tests/fixtures,
// made by tools/fixture_miner) and drives their blocks through the chain.
//
// ImportFixtureBlock goes through the node's block acceptance (ProcessBlock,
// with every contextual check); the genesis block, which has no parent to be
// accepted against, is stored and indexed as the first start does it
// (WriteToDisk, AddToBlockIndex). IndexFixtureBlock stands in where a test
// needs an index entry without acceptance: CheckBlock, WriteToDisk into the
// current data directory, a new mapBlockIndex entry with pprev, height and
// total work, and its CDiskBlockIndex record (one database transaction); it
// never makes the block best.
//
// Everything runs on the test network: SetTestNetwork switches fTestNet,
// hashGenesisBlock and pchMessageStart. The caller holds cs_main around the
// chain calls. Free of GoogleTest, so the benchmarks use it too.
#ifndef LUMORA_TESTS_FIXTURE_CHAIN_H
#define LUMORA_TESTS_FIXTURE_CHAIN_H

#include "crypto/key.h"
#include "primitives/block.h"
#include "primitives/script.h"

#include "../tools/fixture_keys.h"

#include <filesystem>
#include <string>
#include <vector>

class CBlockIndex;
class CDiskTxPos;
class CTxDB;

// The directory of the committed fixture chains.
std::filesystem::path FixtureDir();

// Every block of tests/fixtures/<strChain>/blk0001.dat, in file order.
// Throws std::runtime_error when the file is missing or a record is bad
// (wrong magic, truncated, undecodable).
std::vector<CBlock> ReadFixtureBlocks(const std::string& strChain);

// Switches to the test network (fTestNet, hashGenesisBlock, pchMessageStart)
// or back to the main network.
void SetTestNetwork(bool fTest);

// Forgets the whole chain state: deletes every mapBlockIndex entry, resets
// the best-chain globals, the memory pool and IsInitialBlockDownload's
// memory, and starts block files at 1 again. Caller holds cs_main.
void ResetChainStateForTest();

// Indexes block (see above) without making it best; the entry, or null when
// CheckBlock, the write or the record fails or the parent is unknown.
// fCheckProofOfWork false indexes a block the caller built without mining it
// (CheckBlock without its proof-of-work step).
CBlockIndex* IndexFixtureBlock(CTxDB& txdb, CBlock& block, bool fCheckProofOfWork = true);

// Writes block to the block files and a fresh ("tx", id) record for each of
// its transactions, as block connection leaves them, without checking or
// connecting anything: the block stands for coins that came from elsewhere.
// The position of each transaction, in block order; empty when a write
// fails.
std::vector<CDiskTxPos> StoreAsConfirmed(CTxDB& txdb, const CBlock& block);

// ProcessBlock without a peer (the genesis block: stored and indexed, see
// above). False when the block is refused or already known; true also for a
// block parked as an orphan. txdb is not used: acceptance opens its own
// handle.
bool ImportFixtureBlock(CTxDB& txdb, CBlock& block);

// Imports blocks [nBegin, nEnd) of the chain's file in order (nEnd -1: to
// the end); false at the first block that fails.
bool ImportFixtureChain(CTxDB& txdb, const std::string& strChain, size_t nBegin = 0, long nEnd = -1);

// The entry of a block hash, null when not indexed.
CBlockIndex* LookupIndex(const uint256& hash);

#endif // LUMORA_TESTS_FIXTURE_CHAIN_H
