// The built-in miner: GenerateDravels switches mining on or off and starts
// detached miner threads (one per hardware thread unless -genproclimit sets
// a limit); each runs ThreadDravelMiner, which builds a candidate block
// (mining/blocktemplate.h), searches its nonces in batches of 256 with the
// multi-lane scrypt search (crypto/scrypt_lanes.h) and hands a found block to
// CheckWork (mining/work.h). All threads feed one hash-rate meter
// (hashmeter.cpp; the threads are miner.cpp).
//
// Threads are never stopped from outside: each ends by itself after its
// current batch (or idle step) once fShutdown is set, mining is switched
// off, or more threads are active than the limit allows. A thread that ends
// first stops counting as active (so GenerateDravels can replace it at
// once), returns its reserved key unless the node is shutting down, and
// lowers vnThreadsRunning[TK_MINER] as its very last step, so that StopNode,
// which waits for that count, never frees the wallet under a miner. Nothing
// else needs joining at shutdown.
//
// Miner threads run at nice MINER_NICE; the priority of the process's other
// threads is untouched. They take cs_main only briefly (building a block,
// testing the parent once per batch, handing in a find), never while they
// hold the switch lock.
#ifndef LUMORA_MINING_MINER_H
#define LUMORA_MINING_MINER_H

#include "util/threads.h"

#include <atomic>
#include <cstdint>

class CWallet;

// Batch of nonces between the tests of a miner thread.
static constexpr uint32_t MINER_BATCH = 256;
// A block is given up once its nonce reaches this.
static constexpr uint32_t MINER_NONCE_LIMIT = 0xFFFF0000u;
// A changed memory pool rebuilds a block only once it is older than this
// (seconds).
static constexpr int64_t MINER_POOL_CHANGE_AGE = 60;
// Between the tests of a thread waiting for a peer or for the initial block
// download to end (ms); the exit conditions are tested every
// MINER_IDLE_STEP_MS within it.
static constexpr int64_t MINER_IDLE_WAIT_MS = 1000;
static constexpr int64_t MINER_IDLE_STEP_MS = 100;
// The meter closes a window older than this (ms) and logs a "hashmeter" line
// at most once per MINER_METER_LOG_SECONDS.
static constexpr int64_t MINER_METER_WINDOW_MS = 4000;
static constexpr int64_t MINER_METER_LOG_SECONDS = 1800;
// Pause after each thread start (ms).
static constexpr int64_t MINER_START_SPACING_MS = 10;
// Scheduling of a miner thread while it hashes and while it hands in a find.
static constexpr int MINER_NICE = 19;
static constexpr int MINER_SUBMIT_NICE = 0;

// Mining is on; set by GenerateDravels.
extern std::atomic<bool> fGenerateDravels;
// The thread limit from -genproclimit: -1 none, 0 mining off.
extern std::atomic<int> nLimitProcessors;
// nLimitProcessors is not -1.
extern std::atomic<bool> fLimitProcessors;
// Hashes per second of all miner threads together, from the last closed
// meter window; 0 once the last thread has ended.
extern std::atomic<double> dHashesPerSec;
// Milliseconds since 1970 at which the current meter window opened; 0 for
// none.
extern std::atomic<int64_t> nHPSTimerStart;
// The meter's clock, milliseconds since 1970 (GetTimeMillis unless a test
// set another): the clock of nHPSTimerStart.
int64_t HashMeterNowMillis();

// Switches mining on or off: sets fGenerateDravels, reads -genproclimit
// (0 switches off), and when fGenerate starts as many detached miner threads
// on pwallet (whose key pool pays the coinbases; it must outlive them, which
// StopNode's wait for the miner count guarantees) as the processor count or
// the limit allows beyond the threads already active; each is counted in
// vnThreadsRunning[TK_MINER] before it starts. Lowering the limit or
// switching off starts nothing; the surplus threads end by themselves. Safe
// from any thread, with or without cs_main.
void GenerateDravels(bool fGenerate, CWallet* pwallet);

// The thread body GenerateDravels starts, with the thread's TK_MINER count
// (CThreadCount::STARTING), which it ends as its very last step. Reports an
// exception as PrintExceptionContinue does ("ThreadDravelMiner()") and ends
// the thread as its normal end does.
void ThreadDravelMiner(CWallet* pwallet, CThreadCount count);

// One step of the hash meter, called by a miner thread after every batch
// with the hashes it counted: opens a window when none is open (that batch
// is not counted), and closes one older than MINER_METER_WINDOW_MS into
// dHashesPerSec.
void UpdateHashMeter(int64_t nHashesDone);

#endif // LUMORA_MINING_MINER_H
