/*
 * Counts, for the whole process, how many live blocks touch each memory page. LockRange and
 * UnlockRange widen a byte range to whole pages and call mlock or munlock only when a page's count
 * leaves or returns to zero. The map of counts is touched only under one mutex.
 */
#include "crypto/secure_allocator.h"

#include "util/log.h"

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace secure_memory {

namespace {

std::mutex& PageMutex()
{
    // Built on the first call, so static objects in other units can use it during start-up.
    static std::mutex m;
    return m;
}

// Page start address -> number of live secure blocks touching that page.
// Guarded by PageMutex().
std::map<std::uintptr_t, std::size_t>& PageCounts()
{
    static std::map<std::uintptr_t, std::size_t> counts;
    return counts;
}

std::uintptr_t PageSize()
{
    static const std::uintptr_t nPage = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::uintptr_t>(n) : std::uintptr_t(4096);
    }();
    return nPage;
}

void ReportLockFailureOnce()
{
    static std::atomic<bool> fReported{false};
    if (!fReported.exchange(true))
        OutputDebugStringF("secure_allocator: mlock failed; secrets may be swapped to disk (memory is still wiped)\n");
}

} // namespace

void LockRange(const void* p, std::size_t n)
{
    if (p == nullptr || n == 0)
        return;
    const std::uintptr_t nPage = PageSize();
    // The mask relies on a page size that is a power of two. With 4096-byte pages, p = 0x1ff0 and
    // n = 0x20 give first = 0x1000 and last = 0x2000: two pages. With n = 0x10 the last byte is
    // 0x1fff, so only one page counts.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(p) & ~(nPage - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(p) + n - 1) & ~(nPage - 1);
    bool fFailed = false;
    {
        std::lock_guard<std::mutex> lock(PageMutex());
        auto& counts = PageCounts();
        for (std::uintptr_t page = first;; page += nPage) {
            std::size_t& c = counts[page];
            // The count rises even when mlock fails, so the matching UnlockRange still balances.
            if (c++ == 0 && mlock(reinterpret_cast<void*>(page), nPage) != 0)
                fFailed = true;
            if (page == last)
                break;
        }
    }
    if (fFailed)
        ReportLockFailureOnce();
}

void UnlockRange(const void* p, std::size_t n)
{
    if (p == nullptr || n == 0)
        return;
    const std::uintptr_t nPage = PageSize();
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(p) & ~(nPage - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(p) + n - 1) & ~(nPage - 1);
    std::lock_guard<std::mutex> lock(PageMutex());
    auto& counts = PageCounts();
    for (std::uintptr_t page = first;; page += nPage) {
        auto it = counts.find(page);
        // Erasing at zero keeps the map's size equal to the number of pages in use, which
        // LockedPageCount returns.
        if (it != counts.end() && --it->second == 0) {
            munlock(reinterpret_cast<void*>(page), nPage);
            counts.erase(it);
        }
        if (page == last)
            break;
    }
}

std::size_t LockedPageCount()
{
    std::lock_guard<std::mutex> lock(PageMutex());
    return PageCounts().size();
}

std::size_t PageUseCount(const void* p)
{
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(p) & ~(PageSize() - 1);
    std::lock_guard<std::mutex> lock(PageMutex());
    auto it = PageCounts().find(page);
    return it == PageCounts().end() ? 0 : it->second;
}

void Cleanse(void* p, std::size_t n)
{
    if (n != 0)
        OPENSSL_cleanse(p, n);
}

} // namespace secure_memory
