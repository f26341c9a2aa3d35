// Work buffers and the check of found work (mining/work.h).
#include "mining/work.h"

#include "primitives/block.h"
#include "serialize/bignum.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "validation/blockaccept.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cstring>

// Lays out a block header as getwork buffers and judges blocks whose nonce has been searched.
// FormatHashBuffers builds both padded SHA-256 messages in one area, reverses its words, then cuts
// the output buffers from it. CheckWork compares the scrypt hash with the target from
// CompactToTarget and passes a block that meets it on to ProcessBlock.
const uint32_t pSHA256InitState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void FormatHashBuffers(const CBlock* pblock, unsigned char* pmidstate, unsigned char* pdata,
                       unsigned char* phash1)
{
    unsigned char area[240] = {};
    const auto header = pblock->GetHeaderBytes();
    std::memcpy(area, header.data(), header.size());
    area[80] = 0x80;
    area[126] = 0x02;
    area[127] = 0x80;
    area[176] = 0x80;
    area[206] = 0x01;
    for (size_t i = 0; i < sizeof(area); i += 4)
        std::reverse(area + i, area + i + 4);

    // SHA256Transform reads state words least significant byte first, so 0x6a09e667 is stored as
    // 67 e6 09 6a.
    unsigned char init[32];
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 4; j++)
            init[4 * i + j] = static_cast<unsigned char>(pSHA256InitState[i] >> (8 * j));
    // The transform reverses each word again, which undoes the loop above, so the midstate is that
    // of the header's bytes in their serialized order.
    SHA256Transform(pmidstate, area, init);

    std::memcpy(pdata, area, WORK_DATA_SIZE);
    std::memcpy(phash1, area + 144, WORK_HASH1_SIZE);
}

uint256 CompactToTarget(unsigned int nBits)
{
    CBigNum bnTarget;
    bnTarget.SetCompact(nBits);
    return bnTarget.getuint256();
}

bool CheckWork(CBlock* pblock, CWallet& wallet, CReserveKey& reservekey)
{
    const uint256 hash = pblock->GetProofOfWorkHash();
    const uint256 hashTarget = CompactToTarget(pblock->nBits);
    if (!HashMeetsTarget(hash, hashTarget))
        return false;

    OutputDebugStringF("DravelMiner:\n");
    OutputDebugStringF("proof-of-work found  \n  hash: %s  \ntarget: %s\n", hash.GetHex().c_str(),
                       hashTarget.GetHex().c_str());
    pblock->print();
    OutputDebugStringF("generated %s\n", FormatMoney(pblock->vtx[0].vout[0].nValue).c_str());

    // Held until the return, so the best block cannot change between the stale test and
    // ProcessBlock.
    LOCK(cs_main);
    if (pblock->hashPrevBlock != hashBestChain)
        return error("DravelMiner : generated block is stale");

    reservekey.KeepKey();
    {
        LOCK(wallet.cs_walletData);
        wallet.mapRequestCounts[pblock->GetHash()] = 0;
    }

    if (!ProcessBlock(pblock))
        return error("DravelMiner : ProcessBlock, block not accepted");
    return true;
}
