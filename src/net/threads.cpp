/*
 * Defines the shared thread counters, which static initialization sets to zero.
 */
#include "net/threads.h"

std::atomic<int> vnThreadsRunning[THREAD_KIND_COUNT] = {};
