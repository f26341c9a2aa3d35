// secure_allocator: pages stay locked while any secret on them is alive.
#include "crypto/secure_allocator.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(SecureAllocatorTest, PageLocksAreCountedPerBlock)
{
    const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Two blocks on one page: releasing the first keeps the page counted.
    std::vector<unsigned char> page(nPage * 3);
    unsigned char* base = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(page.data()) + nPage - 1) & ~(uintptr_t(nPage) - 1));
    secure_memory::LockRange(base + 10, 32);
    secure_memory::LockRange(base + 100, 32);
    EXPECT_EQ(secure_memory::PageUseCount(base), 2u);
    secure_memory::UnlockRange(base + 10, 32);
    EXPECT_EQ(secure_memory::PageUseCount(base), 1u);
    secure_memory::UnlockRange(base + 100, 32);
    EXPECT_EQ(secure_memory::PageUseCount(base), 0u);

    // A block across a page boundary counts both pages.
    secure_memory::LockRange(base + nPage - 8, 16);
    EXPECT_EQ(secure_memory::PageUseCount(base), 1u);
    EXPECT_EQ(secure_memory::PageUseCount(base + nPage), 1u);
    secure_memory::UnlockRange(base + nPage - 8, 16);
    EXPECT_EQ(secure_memory::PageUseCount(base + nPage), 0u);
}

TEST(SecureAllocatorTest, VectorsAndStringsReleaseTheirPages)
{
    const size_t nBefore = secure_memory::LockedPageCount();
    {
        SecureBytes a(32, 0xaa), b(32, 0xbb);
        EXPECT_GE(secure_memory::PageUseCount(a.data()), 1u);
        for (int i = 0; i < 1000; i++)
            a.push_back(static_cast<unsigned char>(i)); // growth releases the old blocks
        SecureString s(200, 'x');
        EXPECT_GE(secure_memory::PageUseCount(s.data()), 1u);
        EXPECT_EQ(b[31], 0xbb);
    }
    EXPECT_EQ(secure_memory::LockedPageCount(), nBefore);
}
