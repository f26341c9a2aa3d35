// Memory for secrets: private keys, key secrets, passphrases.
//
// secure_allocator takes blocks from the ordinary heap, locks every page a
// block touches into RAM (mlock) and, on release, overwrites the block's whole
// capacity with zeros before unlocking and freeing it. Every block a secure
// vector or string gives up (growth, shrink, destruction) passes through that
// release, so no copy of a secret is left behind unwiped.
//
// Pages are counted: a page stays locked while any live secure block touches
// it, so releasing one secret never unlocks a page another secret still uses.
// A failed mlock (for instance RLIMIT_MEMLOCK exhausted) is logged once and is
// not an error: the memory is still wiped on release.
#ifndef LUMORA_CRYPTO_SECURE_ALLOCATOR_H
#define LUMORA_CRYPTO_SECURE_ALLOCATOR_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Page bookkeeping shared by every secure_allocator instantiation.
// Thread-safe (one process-wide mutex, innermost: nothing is locked while it
// is held).
namespace secure_memory {

// Counts one more user of every page in [p, p + n) and mlocks the pages that
// had none. n == 0 touches no page.
void LockRange(const void* p, std::size_t n);
// Counts one user less of every page in [p, p + n) and munlocks the pages that
// are left without users. Must match an earlier LockRange(p, n).
void UnlockRange(const void* p, std::size_t n);
// Number of pages currently counted as locked (for tests).
std::size_t LockedPageCount();
// Users counted for the page that holds p (for tests); 0 when none.
std::size_t PageUseCount(const void* p);
// OPENSSL_cleanse of n bytes at p; p may be null when n is 0.
void Cleanse(void* p, std::size_t n);

} // namespace secure_memory

template <typename T>
struct secure_allocator {
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    template <typename U>
    struct rebind {
        using other = secure_allocator<U>;
    };

    secure_allocator() noexcept = default;
    template <typename U>
    secure_allocator(const secure_allocator<U>&) noexcept {}

    // Throws std::bad_alloc when the heap is exhausted; a refused page lock is
    // not a failure.
    T* allocate(std::size_t n)
    {
        T* p = std::allocator<T>().allocate(n);
        secure_memory::LockRange(p, sizeof(T) * n);
        return p;
    }

    // Wipes all n elements' bytes, releases the page locks, frees the block.
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (p == nullptr)
            return;
        secure_memory::Cleanse(p, sizeof(T) * n);
        secure_memory::UnlockRange(p, sizeof(T) * n);
        std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    bool operator==(const secure_allocator<U>&) const noexcept { return true; }
};

// Bytes of a secret (private-key forms, key secrets).
using SecureBytes = std::vector<unsigned char, secure_allocator<unsigned char>>;

// Passphrases. Short texts live inside the string object itself (small string
// buffer), which this allocator does not see; callers that need a passphrase
// wiped keep the SecureString object itself out of copies they do not control.
using SecureString = std::basic_string<char, std::char_traits<char>, secure_allocator<char>>;

#endif // LUMORA_CRYPTO_SECURE_ALLOCATOR_H
