/*
 * Turns the block index database into typed reads and writes, and rebuilds the in-memory block
 * tree from it. The key helpers build the two-part keys of transaction and block records, while
 * single values sit under a bare string key. A transaction lookup takes two steps: the index
 * record gives a disk position, then the transaction is read from the block files there.
 * LoadBlockIndexGuts walks the block records and turns their stored hashes back into pointers
 * through InsertBlockIndex, which works on the shared mapBlockIndex.
 */
#include "chain/txdb.h"

#include "chain/blockfile.h"
#include "util/flags.h"
#include "util/log.h"

#include <cassert>
#include <exception>
#include <utility>

namespace {

std::pair<std::string, uint256> TxKey(const uint256& hash)
{
    return std::make_pair(std::string(TXDB_KEY_TX), hash);
}

std::pair<std::string, uint256> BlockIndexKey(const uint256& hash)
{
    return std::make_pair(std::string(TXDB_KEY_BLOCKINDEX), hash);
}

} // namespace

CDiskBlockIndex::CDiskBlockIndex(const CBlockIndex* pindex) : CBlockIndex(*pindex)
{
    // A null link is stored as hash 0, which InsertBlockIndex turns back into a null pointer on
    // load.
    hashPrevBlock = pprev ? pprev->GetBlockHash() : uint256(0);
    hashNextBlock = pnextInChain ? pnextInChain->GetBlockHash() : uint256(0);
}

bool CTxDB::ReadTxIndex(const uint256& hash, CTxIndex& txindex)
{
    assert(!fClient);
    txindex.SetNull();
    return Read(TxKey(hash), txindex);
}

bool CTxDB::UpdateTxIndex(const uint256& hash, const CTxIndex& txindex)
{
    assert(!fClient);
    return Write(TxKey(hash), txindex);
}

bool CTxDB::AddTxIndex(const CTransaction& tx, const CDiskTxPos& pos, int nHeight)
{
    assert(!fClient);
    // The output count sizes vSpent, so a transaction with 3 outputs starts with 3 null positions.
    const CTxIndex txindex(pos, static_cast<unsigned int>(tx.vout.size()));
    return Write(TxKey(tx.GetHash()), txindex);
}

bool CTxDB::EraseTxIndex(const CTransaction& tx)
{
    assert(!fClient);
    return Erase(TxKey(tx.GetHash()));
}

bool CTxDB::ContainsTx(const uint256& hash)
{
    assert(!fClient);
    return Exists(TxKey(hash));
}

bool CTxDB::ReadDiskTx(const uint256& hash, CTransaction& tx, CTxIndex& txindex)
{
    assert(!fClient);
    tx.SetNull();
    if (!ReadTxIndex(hash, txindex))
        return false;
    return ReadFromDisk(tx, txindex.posTx);
}

bool CTxDB::ReadDiskTx(const uint256& hash, CTransaction& tx)
{
    CTxIndex txindex;
    return ReadDiskTx(hash, tx, txindex);
}

bool CTxDB::ReadDiskTx(const COutPoint& outpoint, CTransaction& tx, CTxIndex& txindex)
{
    return ReadDiskTx(outpoint.hash, tx, txindex);
}

bool CTxDB::ReadDiskTx(const COutPoint& outpoint, CTransaction& tx)
{
    CTxIndex txindex;
    return ReadDiskTx(outpoint.hash, tx, txindex);
}

bool CTxDB::WriteBlockIndex(const CDiskBlockIndex& blockindex)
{
    return Write(BlockIndexKey(blockindex.GetBlockHash()), blockindex);
}

bool CTxDB::ReadHashBestChain(uint256& hashBestChainOut)
{
    return Read(std::string(TXDB_KEY_BEST_CHAIN), hashBestChainOut);
}

bool CTxDB::WriteHashBestChain(const uint256& hashBestChainIn)
{
    return Write(std::string(TXDB_KEY_BEST_CHAIN), hashBestChainIn);
}

bool CTxDB::ReadBestInvalidWork(CBigNum& bnBestInvalidWorkOut)
{
    return Read(std::string(TXDB_KEY_BEST_INVALID_WORK), bnBestInvalidWorkOut);
}

bool CTxDB::WriteBestInvalidWork(const CBigNum& bnBestInvalidWorkIn)
{
    return Write(std::string(TXDB_KEY_BEST_INVALID_WORK), bnBestInvalidWorkIn);
}

CBlockIndex* InsertBlockIndex(const uint256& hash)
{
    if (hash == 0)
        return nullptr;
    auto mi = mapBlockIndex.find(hash);
    if (mi != mapBlockIndex.end())
        return mi->second;
    // Owned by mapBlockIndex for the rest of the process.
    CBlockIndex* pindexNew = new CBlockIndex();
    mi = mapBlockIndex.insert(std::make_pair(hash, pindexNew)).first;
    // Map nodes never move, so the address of the key stays valid as long as the entry is in the
    // map.
    pindexNew->pBlockHash = &mi->first;
    return pindexNew;
}

bool CTxDB::LoadBlockIndexGuts()
{
    Dbc* pcursor = OpenCursor();
    if (pcursor == nullptr)
        return false;
    // Closes the cursor on every path out of the walk.
    struct CursorCloser {
        Dbc* p;
        ~CursorCloser()
        {
            // An exception leaving a destructor would end the process, so a failed close is only
            // logged.
            try {
                p->close();
            } catch (const DbException& e) {
                error("CTxDB::LoadBlockIndexGuts() : closing the cursor: %s", e.what());
            }
        }
    } closer{pcursor};

    unsigned int fFlags = DB_SET_RANGE;
    for (;;) {
        CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        // The seek key goes in on the first pass only: DB_SET_RANGE lands on the first key at or
        // after it, and DB_NEXT then steps on from there.
        if (fFlags == DB_SET_RANGE)
            ssKey << BlockIndexKey(uint256(0));
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        int ret;
        try {
            ret = ReadAtCursor(pcursor, ssKey, ssValue, fFlags);
        } catch (const DbException& e) {
            return error("CTxDB::LoadBlockIndexGuts() : cursor step failed: %s", e.what());
        }
        fFlags = DB_NEXT;
        if (ret == DB_NOTFOUND)
            break;
        if (ret != 0)
            return false;

        try {
            std::string strType;
            ssKey >> strType;
            // Keys sort by their length byte first, so after the 0A "blockindex" records the walk
            // meets 0D "hashBestChain", where the type differs and the loop ends.
            if (strType != TXDB_KEY_BLOCKINDEX || fRequestShutdown)
                break;
            CDiskBlockIndex diskindex;
            ssValue >> diskindex;

            const uint256 hash = diskindex.GetBlockHash();
            CBlockIndex* pindexNew = InsertBlockIndex(hash);
            // Records come in the byte order of their hashes, not by height, so a neighbour may
            // not have been read yet. InsertBlockIndex then makes an empty entry, which is filled
            // when its own record comes up.
            pindexNew->pprev = InsertBlockIndex(diskindex.hashPrevBlock);
            pindexNew->pnextInChain = InsertBlockIndex(diskindex.hashNextBlock);
            pindexNew->nFile = diskindex.nFile;
            pindexNew->nBlockPos = diskindex.nBlockPos;
            pindexNew->nBlockHeight = diskindex.nBlockHeight;
            // Assigns the header part only, leaving the links and pBlockHash set above untouched.
            static_cast<CBlockHeader&>(*pindexNew) = diskindex;

            if (pindexGenesisBlock == nullptr && hash == hashGenesisBlock)
                pindexGenesisBlock = pindexNew;
        } catch (const std::exception&) {
            return error("%s() : deserialize error", "bool CTxDB::LoadBlockIndexGuts()");
        }
    }
    return true;
}
