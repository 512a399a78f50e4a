/*
 * Checks GlobalMemoryStatusEx on real host figures, on records it must refuse, and with the
 * available memory overridden through OrvexSetAvailablePhysicalMemory. The override outlasts the
 * call that sets it, so the last test switches it off again before it ends.
 */
#include <platform/memstatus.h>

#include <gtest/gtest.h>

TEST(MemoryStatus, ReportsPhysicalMemory)
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}

TEST(MemoryStatus, RefusesBadRecord)
{
    MEMORYSTATUSEX status = {};
    // The zeroed record has a dwLength of 0, which is refused like any other wrong size.
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}

TEST(MemoryStatus, TestHookSetsTheAvailableMemory)
{
    const ULONGLONG bytes = 500ull << 20;
    OrvexSetAvailablePhysicalMemory(TRUE, bytes);
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(status.ullAvailPhys, bytes);
    EXPECT_GE(status.ullTotalPhys, bytes);
    // More than the host has: the total follows.
    OrvexSetAvailablePhysicalMemory(TRUE, 1ull << 60);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(status.ullAvailPhys, 1ull << 60);
    EXPECT_EQ(status.ullTotalPhys, 1ull << 60);
    OrvexSetAvailablePhysicalMemory(FALSE, 0);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    // A total below 2^60 shows that the raised total went away together with the override.
    EXPECT_LT(status.ullTotalPhys, 1ull << 60);
}
