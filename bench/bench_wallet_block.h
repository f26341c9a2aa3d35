// Benchmark helper: a wallet's transactions confirmed in one block of a
// synthetic chain (the tests' chain guard, tests/chain_state_fixture.h).
#ifndef LUMORA_BENCH_BENCH_WALLET_BLOCK_H
#define LUMORA_BENCH_BENCH_WALLET_BLOCK_H

#include "chain/blockindex.h"
#include "primitives/block.h"
#include "wallet/wallet.h"

#include <cstdint>

// Stores every transaction of block in wallet, tied to pindex (whose Merkle
// root becomes the block's), received at nReceivedTime.
inline void StoreConfirmedInBlock(CWallet& wallet, const CBlock& block, CBlockIndex* pindex,
                                  uint32_t nReceivedTime = 0)
{
    LOCK2(cs_main, wallet.cs_walletData);
    pindex->hashMerkleRoot = block.BuildMerkleTree();
    for (size_t i = 0; i < block.vtx.size(); i++) {
        CWalletTx wtx(&wallet, block.vtx[i]);
        wtx.hashBlock = pindex->GetBlockHash();
        wtx.nIndexInBlock = static_cast<int>(i);
        wtx.vMerklePath = block.GetMerkleBranch(static_cast<int>(i));
        wtx.nReceivedTime = nReceivedTime;
        wallet.mapWallet.emplace(wtx.GetHash(), wtx);
    }
}

#endif // LUMORA_BENCH_BENCH_WALLET_BLOCK_H
