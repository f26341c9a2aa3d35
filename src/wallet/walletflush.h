// Keeping the wallet file whole on disk while the node runs: the flush
// thread, which makes the file self-contained (its handle closed and the
// environment log checkpointed into it) once writes have stopped for two
// seconds (walletflush.cpp), and the backup copy (backup.cpp).
//
// Shutdown: after setting fShutdown (and before the final environment
// flush), Shutdown calls StopWalletFlushThread, which wakes the thread and
// waits for it to end.
#ifndef LUMORA_WALLET_WALLETFLUSH_H
#define LUMORA_WALLET_WALLETFLUSH_H

#include <cstdint>
#include <string>

class CWallet;

// One flush thread's state. Cycle runs one step of the thread (the thread
// calls it every 500 ms): when nWalletDBUpdated moved since the last flush
// and has stood still while the whole-second clock (GetTime) advanced by 2,
// and when the environment lock is free, no database file of the node is
// open and the environment knows the wallet file, it closes the file's
// handle, checkpoints it and forgets it. A failed checkpoint is logged and
// tried again at the next cycle. Not shared between threads.
class CWalletFlusher
{
public:
    // Starts from the counter's current value and the current time.
    explicit CWalletFlusher(const std::string& strWalletFileIn);
    // One cycle; true when it flushed.
    bool Cycle();

private:
    const std::string strWalletFile; // a copy: the wallet may be gone before the thread
    unsigned int nLastSeen;
    unsigned int nLastFlushed;
    int64_t nLastWalletUpdate;
};

// The thread body: names the thread, returns at once unless it is the first
// flusher of the process and -flushwallet (default on) is set, then runs
// CWalletFlusher cycles every 500 ms until fShutdown is set or
// StopWalletFlushThread is called.
void ThreadFlushWalletDB(const std::string& strWalletFile);
// Starts ThreadFlushWalletDB for strWalletFile on a thread of its own. False
// when the thread cannot be created (logged).
bool StartWalletFlushThread(const std::string& strWalletFile);
// Asks the flush thread to end and waits until it has ended; nothing when
// none was started. Afterwards no thread of this module touches the
// database environment.
void StopWalletFlushThread();
// Test hook: after StopWalletFlushThread, lets the next start run a flusher
// again (as in a new process).
void ResetWalletFlushForTest();

// Copies the wallet file, made self-contained first, to strDest (a file, or
// an existing directory that receives it under the wallet file's name),
// replacing an older copy only once the new one is complete on disk (a
// temporary file beside it, synced, then renamed). Holds cs_dbEnvironment
// during the copy and waits (100 ms steps) while the file is open. False
// (logged) for a wallet without a file, a destination that is the wallet
// file itself, a failed copy (an older copy stays), or when shutdown begins
// first.
bool BackupWallet(const CWallet& wallet, const std::string& strDest);
// Test hook: the n-th copy from now (1 = the next) fails after writing part
// of its temporary file; 0 switches it off.
void SetBackupFaultForTest(int nCopy);

#endif // LUMORA_WALLET_WALLETFLUSH_H
