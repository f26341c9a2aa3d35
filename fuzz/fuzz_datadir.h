// Fuzz helper: points -datadir at a fresh temporary directory, so that what
// a target logs (or writes) never lands in the user's data directory. Call
// from LLVMFuzzerInitialize.
#ifndef LUMORA_FUZZ_FUZZ_DATADIR_H
#define LUMORA_FUZZ_FUZZ_DATADIR_H

#include "util/args.h"

#include <cstdlib>
#include <unistd.h>

inline void UseTemporaryDataDir()
{
    char szTemplate[] = "/tmp/lumora-fuzz-XXXXXX";
    if (mkdtemp(szTemplate) == nullptr)
        std::abort();
    mapArgs["-datadir"] = szTemplate;
    ClearDatadirCache();
}

#endif
