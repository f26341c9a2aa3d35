// Compiled (not run) by ctest with clang -Wthread-safety -Werror: each
// LUMORA_CASE_* names a piece of code the analysis must refuse; with no case
// defined the file is the correct form and must compile.
#include "chain/blockfile.h"
#include "chain/chainstate.h"
#include "util/sync.h"

void Correct()
{
    {
        LOCK(cs_main);
        nBestHeight = 1;
    }
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain)
        return;
    nBestHeight = 2;
    nCurrentBlockFile = 1;
}

#if defined(LUMORA_CASE_UNCHECKED_TRY_LOCK)
void UncheckedTryLock()
{
    TRY_LOCK(cs_main, lockMain);
    nBestHeight = 3;
}
#endif

#if defined(LUMORA_CASE_NO_LOCK)
void NoLock()
{
    pindexBest = nullptr;
}
#endif

#if defined(LUMORA_CASE_CALL_WITHOUT_LOCK)
void CallWithoutLock()
{
    unsigned int nFile = 0;
    AppendBlockFile(nFile);
}
#endif
