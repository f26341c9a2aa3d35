// Start-up steps of the block chain: the block index with its diagnostics,
// the wallet rescan and the import of block files.
#include "node/init_steps.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/locator.h"
#include "chain/txdb.h"
#include "hub/ui_interface.h"
#include "primitives/block.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"
#include "validation/chainload.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cstdio>

namespace {

// -printblock: every indexed block whose hash, as 64 hex digits, begins
// with strPrefix, in key order.
void PrintMatchingBlocks(const std::string& strPrefix) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // Counts matches so that a search that printed nothing still leaves a line in the debug log.
    int nFound = 0;
    for (const auto& [hash, pindex] : mapBlockIndex) {
        // compare clips the count to the length of the hash text, so a prefix longer than 64
        // digits compares unequal and matches nothing.
        if (hash.ToString().compare(0, strPrefix.size(), strPrefix) != 0)
            continue;
        CBlock block;
        ReadFromDisk(block, pindex);
        // print writes vMerkleTree as it stands, and that cache is not part of the serialized
        // block, so without this call the tree line would be empty.
        block.BuildMerkleTree();
        block.print();
        OutputDebugStringF("\n");
        nFound++;
    }
    if (nFound == 0)
        OutputDebugStringF("No blocks matching %s were found\n", strPrefix.c_str());
}

} // namespace

// A failed load only adds to strErrors and the step goes on; false comes from a diagnostic or a
// shutdown request. Each LOCK ends with its block, so cs_main is free again when AppInit2 tears
// down after a false result: StopMainWalletThreads must be entered without it.
bool LoadChainStep(std::string& strErrors)
{
    if (GetBoolArg("-loadblockindextest")) {
        CTxDB txdb("r");
        LOCK(cs_main);
        LoadBlockIndex(txdb);
        PrintBlockTree();
        txdb.Close();
        return false;
    }

    uiInterface.InitMessage(_("Loading block index..."));
    OutputDebugStringF("Loading block index...\n");
    const int64_t nStart = GetTimeMillis();
    {
        LOCK(cs_main);
        if (!LoadBlockIndex(true))
            strErrors += _("Error loading blkindex.dat") + "\n";
    }
    // A SIGTERM or SIGINT during the load ends it early: start-up stops.
    if (fRequestShutdown) {
        OutputDebugStringF("Shutdown requested. Exiting.\n");
        return false;
    }
    // Logged after a failed load as well, so this line alone does not show that the index is
    // usable.
    OutputDebugStringF(" block index %15lldms\n", static_cast<long long>(GetTimeMillis() - nStart));

    if (GetBoolArg("-printblockindex") || GetBoolArg("-printblocktree")) {
        LOCK(cs_main);
        PrintBlockTree();
        return false;
    }
    // IsArgSet, not GetBoolArg, because the value is a hash prefix and not a switch.
    if (IsArgSet("-printblock")) {
        LOCK(cs_main);
        PrintMatchingBlocks(GetArg("-printblock", ""));
        return false;
    }
    return true;
}

void RescanStep()
{
    // Held from reading pindexBest to the end of the scan, so that no thread that needs cs_main
    // can move the best block in between.
    LOCK(cs_main);
    // Starting from the best block means "nothing to scan": a wallet without a bestblock record
    // keeps this value and returns below.
    CBlockIndex* pindexRescan = pindexBest;
    if (GetBoolArg("-rescan")) {
        pindexRescan = pindexGenesisBlock;
    } else {
        CWalletDB walletdb(pwalletMain->strWalletFileName);
        CBlockLocator locator;
        if (walletdb.Read(std::string(WALLET_REC_BESTBLOCK), locator))
            pindexRescan = locator.GetBlockIndex();
    }
    // The null test also protects the height arithmetic below, since a start block may not be
    // known.
    if (pindexBest == pindexRescan || pindexRescan == nullptr)
        return;

    uiInterface.InitMessage(_("Rescanning..."));
    // With the best block at height 1000 and the locator at 990 this logs "last 10 blocks (from
    // block 990)", and the scan is handed block 990 itself.
    OutputDebugStringF("Rescanning last %i blocks (from block %i)...\n", pindexBest->nBlockHeight - pindexRescan->nBlockHeight,
                       pindexRescan->nBlockHeight);
    const int64_t nStart = GetTimeMillis();
    pwalletMain->ScanForWalletTransactions(pindexRescan, true);
    OutputDebugStringF(" rescan      %15lldms\n", static_cast<long long>(GetTimeMillis() - nStart));
}

void ImportBlocksStep()
{
    for (const std::string& strFile : GetMultiArgs("-loadblock")) {
        FILE* file = fopen(strFile.c_str(), "rb");
        if (file != nullptr)
            LoadExternalBlockFile(file);
    }
}
