// The nonce search: path selection, the per-thread context and the target
// check; see scrypt_lanes.h. Baseline instruction set: the vector paths are
// reached only through the function pointers of the path table.
#include "crypto/scrypt_lanes.h"

#include "crypto/scrypt_lanes_paths.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// One row per hashing path. The search code works from a row's function and lane count alone, so a
// further path needs a row here, placed by width, and a name in ScryptLanesPathName.
struct PathInfo {
    ScryptLanesPath path;
    const unsigned* pLanes;
    ScryptLanesHashFn fnHash;
    bool (*fnSupported)();
};

// The scalar row uses this, so at least one path is available on any CPU and
// ScryptLanesDefaultPath can call back() on the list.
bool Always() { return true; }

#if defined(__x86_64__)
bool HasSse2() { return __builtin_cpu_supports("sse2"); }
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
bool HasAvx512() { return __builtin_cpu_supports("avx512f"); }
#endif

// Narrowest first.
const PathInfo PATHS[] = {
    {ScryptLanesPath::Scalar, &SCRYPT_LANES_SCALAR, ScryptLanesHashScalar, Always},
#if defined(__x86_64__)
    {ScryptLanesPath::Sse2, &SCRYPT_LANES_SSE2, ScryptLanesHashSse2, HasSse2},
    {ScryptLanesPath::Avx2, &SCRYPT_LANES_AVX2, ScryptLanesHashAvx2, HasAvx2},
    {ScryptLanesPath::Avx512, &SCRYPT_LANES_AVX512, ScryptLanesHashAvx512, HasAvx512},
#endif
};

// Null means the path is not in this build's table, as for Avx2 on a platform other than x86-64.
// The context constructor treats that like a CPU without the feature.
const PathInfo* FindPath(ScryptLanesPath path)
{
    for (const PathInfo& info : PATHS)
        if (info.path == path)
            return &info;
    return nullptr;
}

bool Supported(const PathInfo& info)
{
    // The compiler's CPU feature data must be set up before __builtin_cpu_supports is asked, which
    // matters if this runs during static initialization. Repeating the call does no harm.
    __builtin_cpu_init();
    return info.fnSupported();
}

// Memory from the aligned operator new must be released with the same alignment, so the
// constructor and FreeScratch share this constant.
constexpr std::align_val_t SCRATCH_ALIGN{64};

// hash <= target as 256-bit numbers, least significant word first; almost
// every miss is decided by the top words alone.
bool MeetsTarget(const uint32_t* hash, const uint32_t* target)
{
    // With a top target word of 3, a top hash word of 5 fails and 2 passes without a look at the
    // rest. Equal words pass the decision down, and a hash equal to the target in all eight words
    // is a hit.
    if (hash[7] != target[7])
        return hash[7] < target[7];
    for (int w = 6; w >= 0; --w)
        if (hash[w] != target[w])
            return hash[w] < target[w];
    return true;
}

} // namespace

const char* ScryptLanesPathName(ScryptLanesPath path)
{
    switch (path) {
    case ScryptLanesPath::Scalar: return "scalar";
    case ScryptLanesPath::Sse2: return "sse2";
    case ScryptLanesPath::Avx2: return "avx2";
    case ScryptLanesPath::Avx512: return "avx512";
    }
    // Reached for a value outside the enumerators, which a cast can produce. The constructor uses
    // this name in its error text, so it must return a string even then.
    return "unknown";
}

std::vector<ScryptLanesPath> ScryptLanesPathsAvailable()
{
    std::vector<ScryptLanesPath> paths;
    for (const PathInfo& info : PATHS)
        if (Supported(info))
            paths.push_back(info.path);
    return paths;
}

ScryptLanesPath ScryptLanesDefaultPath()
{
    // Table order survives the filtering, so the last entry is the widest path this CPU supports.
    // The static runs the detection once, on the first call.
    static const ScryptLanesPath path = ScryptLanesPathsAvailable().back();
    return path;
}

CScryptLanesContext::CScryptLanesContext(ScryptLanesPath pathIn) : path(pathIn)
{
    const PathInfo* info = FindPath(path);
    // The check comes before the function pointer is stored: running a vector path on a CPU
    // without its instructions would end the process.
    if (info == nullptr || !Supported(*info))
        throw std::invalid_argument(std::string("CScryptLanesContext : this CPU has no ") +
                                    ScryptLanesPathName(path) + " path");
    nLanes = *info->pLanes;
    fnHash = info->fnHash;
    // Scratch memory and result buffer both grow with the lane count, the latter by 8 words, or 32
    // bytes, per lane. One context therefore serves one search at a time.
    pScratch.reset(::operator new(nLanes * SCRYPT_LANE_SCRATCH_BYTES, SCRATCH_ALIGN));
    pHashWords = std::make_unique<uint32_t[]>(8 * nLanes);
}

void CScryptLanesContext::FreeScratch::operator()(void* p) const
{
    ::operator delete(p, SCRATCH_ALIGN);
}

ScryptSearchResult ScryptSearchNonces(CScryptLanesContext& context, const char* pHeader,
                                      const uint256& hashTarget, uint32_t nNonceStart, uint32_t nCount)
{
    ScryptSearchResult result;
    if (nCount == 0)
        return result;
    ScryptLanesHeader prep;
    // The header is prepared once per call and the result reused for every group; only the
    // starting nonce changes between groups.
    ScryptLanesPrepare(reinterpret_cast<const unsigned char*>(pHeader), prep);
    uint32_t target[8];
    std::memcpy(target, hashTarget.begin(), sizeof(target));

    uint32_t nDone = 0;
    while (nDone < nCount) {
        // The sum wraps modulo 2^32: a start of 0xfffffffe with a count of 4 tries 0xfffffffe,
        // 0xffffffff, 0 and 1.
        const uint32_t nNonce0 = nNonceStart + nDone;
        context.fnHash(prep, nNonce0, context.pHashWords.get(), context.pScratch.get());
        // Lanes past the end of the run are hashed but not looked at.
        const uint32_t nStep = std::min<uint32_t>(context.nLanes, nCount - nDone);
        // Lanes are checked in nonce order, so when several in a group meet the target, the
        // earliest in the run is returned.
        for (uint32_t k = 0; k < nStep; ++k) {
            if (MeetsTarget(context.pHashWords.get() + 8 * k, target)) {
                result.fFound = true;
                result.nNonce = nNonce0 + k;
                // This is the hit's offset from the start of the run. A hit in lane 2 of the
                // second group of 4 gives 4 + 2 = 6, so six nonces came before it.
                result.nHashesDone = nDone + k;
                return result;
            }
        }
        nDone += nStep;
    }
    result.nHashesDone = nCount;
    return result;
}

// Uses the same grouping as ScryptSearchNonces but keeps every hash. phashOut needs room for
// nCount entries, and entry i belongs to nonce nNonceStart + i, wrapping in the same way.
void ScryptHashNonces(CScryptLanesContext& context, const char* pHeader, uint32_t nNonceStart,
                      uint32_t nCount, uint256* phashOut)
{
    if (nCount == 0)
        return;
    ScryptLanesHeader prep;
    ScryptLanesPrepare(reinterpret_cast<const unsigned char*>(pHeader), prep);
    uint32_t nDone = 0;
    while (nDone < nCount) {
        context.fnHash(prep, nNonceStart + nDone, context.pHashWords.get(), context.pScratch.get());
        const uint32_t nStep = std::min<uint32_t>(context.nLanes, nCount - nDone);
        // Only the lanes inside the run are copied, since a full last group could write past the
        // end of phashOut.
        for (uint32_t k = 0; k < nStep; ++k)
            std::memcpy(phashOut[nDone + k].begin(), context.pHashWords.get() + 8 * k, 32);
        nDone += nStep;
    }
}
