// The built-in miner threads (mining/miner.h).
#include "mining/miner.h"
#include "mining/miner_testing.h"

#include "chain/chainstate.h"
#include "chain/status.h"
#include "crypto/scrypt_lanes.h"
#include "mining/blocktemplate.h"
#include "mining/work.h"
#include "net/peer.h"
#include "port/thread.h"
#include "primitives/block.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/sync.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

std::atomic<bool> fGenerateDravels{false};
std::atomic<int> nLimitProcessors{-1};
std::atomic<bool> fLimitProcessors{false};

namespace {

// Serialises GenerateDravels with the decisions of threads to end, so that
// the count of active miners it starts from is exact: a thread either ends
// before GenerateDravels counts (and is replaced) or sees the new switch and
// limit (and goes on).
CCriticalSection cs_minerSwitch ACQUIRED_AFTER(cs_main);
// Miner threads started and not yet decided to end; changed only under
// cs_minerSwitch, read without it as a first test.
std::atomic<int> nMinersActive{0};

CCriticalSection cs_minerSeams;
std::optional<uint256> hashTargetForTest GUARDED_BY(cs_minerSeams);
std::function<void(const CBlock&, bool)> fnFindObserver GUARDED_BY(cs_minerSeams);
std::atomic<int> nProcessorsForTest{0};
std::atomic<bool> fLowerPriority{true};

// Sets the calling miner thread's nice value (unless a test keeps its
// threads at the priority they started with).
void SetMinerNice(int nNice)
{
    if (fLowerPriority)
        port::SetCurrentThreadNice(nNice);
}

bool MinerShouldEnd()
{
    return fShutdown || !fGenerateDravels || (fLimitProcessors && nMinersActive > nLimitProcessors);
}

// The calling thread's place among the active miners, given up when the
// thread decides to end or, at the latest, when it unwinds.
class CMinerSlot
{
public:
    CMinerSlot() = default;
    CMinerSlot(const CMinerSlot&) = delete;
    CMinerSlot& operator=(const CMinerSlot&) = delete;
    ~CMinerSlot()
    {
        if (fHeld)
            Leave();
    }

    // True, and the place given up, when the thread is to end now.
    bool LeaveIfDone()
    {
        if (!MinerShouldEnd())
            return false;
        LOCK(cs_minerSwitch);
        if (!MinerShouldEnd())
            return false;
        nMinersActive--;
        fHeld = false;
        return true;
    }

    void Leave()
    {
        LOCK(cs_minerSwitch);
        nMinersActive--;
        fHeld = false;
    }

private:
    bool fHeld = true;
};

bool HavePeers()
{
    LOCK(cs_vNodes);
    return !vNodes.empty();
}

bool InInitialDownload()
{
    LOCK(cs_main);
    return IsInitialBlockDownload();
}

const CBlockIndex* BestBlock()
{
    LOCK(cs_main);
    return pindexBest;
}

uint256 MinerTarget(unsigned int nBits)
{
    {
        LOCK(cs_minerSeams);
        if (hashTargetForTest)
            return *hashTargetForTest;
    }
    return CompactToTarget(nBits);
}

// Waits while there is no peer or the initial download runs. False when the
// thread is to end (tested every idle step).
bool WaitForWork(CMinerSlot& slot)
{
    for (;;) {
        if (slot.LeaveIfDone())
            return false;
        if (HavePeers() && !InInitialDownload())
            return true;
        for (int64_t nSlept = 0; nSlept < MINER_IDLE_WAIT_MS; nSlept += MINER_IDLE_STEP_MS) {
            MilliSleep(MINER_IDLE_STEP_MS);
            if (slot.LeaveIfDone())
                return false;
        }
    }
}

void HandIn(CBlock& block, CWallet& wallet, CReserveKey& reservekey)
{
    // Without the right to raise its priority (EPERM) the thread hands in at
    // its own.
    SetMinerNice(MINER_SUBMIT_NICE);
    const bool fAccepted = CheckWork(&block, wallet, reservekey);
    std::function<void(const CBlock&, bool)> fnObserver;
    {
        LOCK(cs_minerSeams);
        fnObserver = fnFindObserver;
    }
    if (fnObserver)
        fnObserver(block, fAccepted);
    SetMinerNice(MINER_NICE);
}

// Hashes block (built on pindexPrev) batch by batch. True when the block is
// to be rebuilt, false when the thread is to end.
bool MineBlock(CBlock& block, const CBlockIndex* pindexPrev, unsigned int nTransactionsUpdatedLast,
               CScryptLanesContext& lanes, CWallet& wallet, CReserveKey& reservekey, CMinerSlot& slot)
{
    const int64_t nBuildTime = GetTime();
    uint256 hashTarget = MinerTarget(block.nBits);
    for (;;) {
        const auto header = block.GetHeaderBytes();
        const uint32_t nCount = MINER_BATCH - block.nNonce % MINER_BATCH;
        const ScryptSearchResult found = ScryptSearchNonces(lanes, reinterpret_cast<const char*>(header.data()),
                                                            hashTarget, block.nNonce, nCount);
        if (found.fFound) {
            block.nNonce = found.nNonce;
            HandIn(block, wallet, reservekey);
        } else {
            block.nNonce += nCount;
        }
        UpdateHashMeter(found.nHashesDone);

        if (slot.LeaveIfDone())
            return false;
        // A find, accepted or not, is never hashed or handed in again.
        if (found.fFound)
            return true;
        if (!HavePeers() || block.nNonce >= MINER_NONCE_LIMIT)
            return true;
        if (nTransactionsUpdated != nTransactionsUpdatedLast && GetTime() - nBuildTime > MINER_POOL_CHANGE_AGE)
            return true;
        {
            LOCK(cs_main);
            if (pindexBest != pindexPrev)
                return true;
            UpdateTime(block, pindexPrev);
        }
        if (fTestNet)
            hashTarget = MinerTarget(block.nBits);
    }
}

void DravelMiner(CWallet* pwallet, CMinerSlot& slot)
{
    CReserveKey reservekey(pwallet);
    unsigned int nExtraNonce = 0;
    CScryptLanesContext lanes;

    while (WaitForWork(slot)) {
        const unsigned int nTransactionsUpdatedLast = nTransactionsUpdated;
        const CBlockIndex* pindexPrev = BestBlock();
        std::unique_ptr<CBlock> pblock = CreateNewBlock(reservekey);
        if (!pblock)
            return;
        IncrementExtraNonce(pblock.get(), pindexPrev, nExtraNonce);
        OutputDebugStringF("Running DravelMiner with %d transactions in block\n",
                           static_cast<int>(pblock->vtx.size()));
        if (!MineBlock(*pblock, pindexPrev, nTransactionsUpdatedLast, lanes, *pwallet, reservekey, slot))
            return;
    }
}

} // namespace

void ThreadDravelMiner(CWallet* pwallet, CThreadCount count)
{
    // Counted in nMinersActive, and by count, by GenerateDravels before it
    // started.
    OutputDebugStringF("DravelMiner started\n");
    SetMinerNice(MINER_NICE);
    RenameThread("dravel-miner");
    try {
        CMinerSlot slot;
        DravelMiner(pwallet, slot);
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "ThreadDravelMiner()");
    } catch (...) {
        PrintExceptionContinue(nullptr, "ThreadDravelMiner()");
    }

    // The reserved key went back with DravelMiner's end (unless shutting
    // down). The running count is lowered last: nothing of the wallet or of
    // this thread's state is touched after it.
    nHPSTimerStart = 0;
    if (nMinersActive == 0)
        dHashesPerSec = 0;
    OutputDebugStringF("ThreadDravelMiner exiting, %d threads remaining\n", vnThreadsRunning[TK_MINER].load() - 1);
    count.End();
}

void GenerateDravels(bool fGenerate, CWallet* pwallet)
{
    LOCK(cs_minerSwitch);
    fGenerateDravels = fGenerate;
    const int nLimit = static_cast<int>(GetArg("-genproclimit", -1));
    nLimitProcessors = nLimit;
    if (nLimit == 0)
        fGenerateDravels = false;
    fLimitProcessors = nLimit != -1;
    if (!fGenerate)
        return;

    int nProcessors = nProcessorsForTest.load();
    if (nProcessors == 0)
        nProcessors = static_cast<int>(std::thread::hardware_concurrency());
    OutputDebugStringF("%d processors\n", nProcessors);
    if (nProcessors < 1)
        nProcessors = 1;
    if (fLimitProcessors && nProcessors > nLimit)
        nProcessors = nLimit;
    const int nAddThreads = nProcessors - nMinersActive;
    OutputDebugStringF("Starting %d DravelMiner threads\n", nAddThreads);
    for (int i = 0; i < nAddThreads; i++) {
        // Counted before it starts: StopNode, which waits for the running
        // count, can never miss a thread that has yet to begin and then
        // free the wallet under it.
        nMinersActive++;
        try {
            // A thread that cannot be created takes its count with it.
            std::thread(ThreadDravelMiner, pwallet, CThreadCount(TK_MINER, CThreadCount::STARTING)).detach();
        } catch (const std::system_error& e) {
            nMinersActive--;
            OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
            OutputDebugStringF("Error: CreateThread(ThreadDravelMiner) failed\n");
        }
        MilliSleep(MINER_START_SPACING_MS);
    }
}

void SetMinerTargetForTest(const uint256* phashTarget)
{
    LOCK(cs_minerSeams);
    if (phashTarget != nullptr)
        hashTargetForTest = *phashTarget;
    else
        hashTargetForTest.reset();
}

void SetMinerFindObserverForTest(std::function<void(const CBlock& block, bool fAccepted)> fnObserver)
{
    LOCK(cs_minerSeams);
    fnFindObserver = std::move(fnObserver);
}

void SetProcessorCountForTest(int nProcessors) { nProcessorsForTest = nProcessors; }

void SetMinerLowersPriorityForTest(bool fLower) { fLowerPriority = fLower; }
