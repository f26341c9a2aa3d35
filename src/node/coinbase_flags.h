// The coinbase marker that start-up adds for the miner.
#ifndef LUMORA_NODE_COINBASE_FLAGS_H
#define LUMORA_NODE_COINBASE_FLAGS_H

// Appends to COINBASE_FLAGS one push of the six bytes "/P2SH/" (so the script
// becomes 06 2f 50 32 53 48 2f). Start-up calls it once, before any miner
// thread starts.
void AppendCoinbaseFlags();

#endif // LUMORA_NODE_COINBASE_FLAGS_H
