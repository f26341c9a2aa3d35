// Where start-up hands the main wallet to the parts that use it through a
// hook, and where shutdown stops the wallet's threads: the one place that
// knows every such hook.
#ifndef LUMORA_NODE_WIRING_H
#define LUMORA_NODE_WIRING_H

// Start-up, once pwalletMain is loaded and registered with the chain and
// before the network starts: the "checkorder" handler draws its keys from
// pwalletMain's key pool (reuse allowed). The miner's switch for -gen
// (SetMinerSwitch, net/start.h) is set here as well once the node has a
// miner; until then -gen only logs that mining is not built.
void ConnectMainWallet();

// Shutdown, after the network has stopped and before pwalletMain is
// deleted: unhooks what ConnectMainWallet hooked and stops, and waits for,
// every thread that uses the wallet or its file (the flush thread, and the
// key-pool top-up and relock threads of an unlock). Afterwards no thread
// touches pwalletMain or the database environment. The caller holds
// neither cs_main nor the wallet's lock.
void StopMainWalletThreads();

#endif // LUMORA_NODE_WIRING_H
