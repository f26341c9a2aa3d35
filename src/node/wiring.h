// Where start-up hands the main wallet to the parts that use it through a
// hook, and where shutdown stops the wallet's threads: the one place that
// knows every such hook.
#ifndef LUMORA_NODE_WIRING_H
#define LUMORA_NODE_WIRING_H

// Start-up, once pwalletMain is loaded and registered with the chain and
// before the network starts: the "checkorder" handler draws its keys from
// pwalletMain's key pool (reuse allowed), and the network start switches the
// built-in miner with -gen (GenerateDravels) on pwalletMain, whose key pool
// pays the coinbases.
void ConnectMainWallet();

// Shutdown, after the network has stopped (StopNode has waited for the
// miner threads too) and before pwalletMain is deleted: unhooks what
// ConnectMainWallet hooked and stops, and waits for, every other thread
// that uses the wallet or its file (the flush thread, and the key-pool
// top-up and relock threads of an unlock). Afterwards no thread touches
// pwalletMain or the database environment. The caller holds neither
// cs_main nor the wallet's lock.
void StopMainWalletThreads();

#endif // LUMORA_NODE_WIRING_H
