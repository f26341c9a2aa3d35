// The steps of start-up that AppInit2 (node/init.cpp) runs in order, by
// the part of the node they bring up. Each returns whether start-up goes
// on; a false result has already been shown (or needs no box) and makes
// AppInit2 fail. strErrors is start-up's error collector: errors that do
// not stop start-up at once, each followed by "\n". Implemented by
// init_chain.cpp and init_wallet.cpp.
#ifndef LUMORA_NODE_INIT_STEPS_H
#define LUMORA_NODE_INIT_STEPS_H

#include <string>

// The block index: the -loadblockindextest diagnostic, the load itself
// ("Error loading blkindex.dat" collected on failure; a shutdown request
// meanwhile stops start-up), then the -printblockindex, -printblocktree and
// -printblock diagnostics. Every diagnostic ends start-up.
bool LoadChainStep(std::string& strErrors);

// The main wallet: creates pwalletMain on "wallet.dat" and loads it, then
// the version (-upgradewallet) and, on a first run, the default key. A
// wallet that had to be rewritten, or one that is damaged (before anything
// is written to its file), stops start-up at once; other faults are
// collected.
bool LoadWalletStep(std::string& strErrors);

// The rescan from the wallet's "bestblock" locator (or the genesis block
// with -rescan) to the best block, when they differ.
void RescanStep();

// Imports every -loadblock file that opens; others are skipped silently.
void ImportBlocksStep();

#endif // LUMORA_NODE_INIT_STEPS_H
