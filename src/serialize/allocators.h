// Allocators for memory that may hold secrets or peer data.
//
// zero_after_free_allocator: storage is overwritten with zeros
// (OPENSSL_cleanse) before it is returned to the heap: on vector growth, on
// release, on destruction. It backs the buffer of CDataStream.
//
// The page-locking allocator for key material is in crypto/secure_allocator.h.
#ifndef LUMORA_SERIALIZE_ALLOCATORS_H
#define LUMORA_SERIALIZE_ALLOCATORS_H

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>

template <typename T>
struct zero_after_free_allocator : public std::allocator<T> {
    using base = std::allocator<T>;
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    template <typename U>
    struct rebind {
        using other = zero_after_free_allocator<U>;
    };

    zero_after_free_allocator() noexcept = default;
    zero_after_free_allocator(const zero_after_free_allocator&) noexcept = default;
    zero_after_free_allocator& operator=(const zero_after_free_allocator&) noexcept = default;
    template <typename U>
    zero_after_free_allocator(const zero_after_free_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return base::allocate(n); }

    // Wipes all n elements' bytes, then frees.
    void deallocate(T* p, std::size_t n)
    {
        if (p != nullptr)
            OPENSSL_cleanse(p, sizeof(T) * n);
        base::deallocate(p, n);
    }

    template <typename U>
    bool operator==(const zero_after_free_allocator<U>&) const noexcept { return true; }
};

#endif // LUMORA_SERIALIZE_ALLOCATORS_H
