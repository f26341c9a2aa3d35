// Chain loading at start-up: the block records of "blkindex.dat" read into
// the block tree, the chain work recomputed, the best chain restored and its
// most recent blocks verified (the best chain moves back below a fault); the
// genesis block on the very first start (chainload.cpp, the checks of one
// block in chaincheck.cpp); the import of external block files and the debug
// print of the block tree (import.cpp).
//
// All of it runs on the start-up thread before the network threads start,
// with cs_main held (the import holds it for its whole run).
#ifndef LUMORA_VALIDATION_CHAINLOAD_H
#define LUMORA_VALIDATION_CHAINLOAD_H

#include "chain/chainstate.h"

#include <cstdio>
#include <map>
#include <utility>

class CBlock;
class CBlockIndex;
class CTxDB;

// Most bytes one import window reads; consecutive windows overlap by 3 so a
// magic across the boundary is found.
static constexpr size_t IMPORT_SCAN_WINDOW = 65536;

// Loads the block tree through txdb (LoadBlockIndexGuts) and checks it:
// chain work, "hashBestChain", "bnBestInvalidWork", then the last
// -checkblocks blocks (default 2500; 0: all) at -checklevel (default 1).
// A fault moves the best chain back to the block below the lowest faulty
// one. True with an empty database (no best chain) and when a shutdown was
// requested during the walk; false when the walk fails, the best block is
// missing or unknown, a checked block cannot be read, or moving the best
// chain back fails.
bool LoadBlockIndex(CTxDB& txdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Switches the magic and genesis hash on the test network, loads the index
// ("blkindex.dat" opened "cr"), and with an empty index and fAllowNew writes
// and indexes the genesis block. False when loading fails, when a shutdown
// was requested meanwhile (nothing is written then), or when the index is
// empty and fAllowNew is not set.
bool LoadBlockIndex(bool fAllowNew = true) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The checks of one block of the start-up walk at nCheckLevel (see the
// levels in chaincheck.cpp); every fault found is logged. mapBlockPos
// collects the (file, position) of the blocks checked so far. False when a
// fault was found.
bool CheckDiskBlock(CTxDB& txdb, const CBlock& block, const CBlockIndex* pindex, int64_t nCheckLevel,
                    std::map<std::pair<unsigned int, unsigned int>, const CBlockIndex*>& mapBlockPos)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Imports the blocks of an external block file (records as in the block
// files, found by their magic; garbage between them is skipped) through
// ProcessBlock. Takes over fileIn and closes it. A record that is refused,
// out of range or does not decode is skipped; an I/O error ends the import.
// True when at least one block was accepted. Takes cs_main.
bool LoadExternalBlockFile(FILE* fileIn);

// Writes the block tree to the debug log, forks as columns.
void PrintBlockTree() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_VALIDATION_CHAINLOAD_H
