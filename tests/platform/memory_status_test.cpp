/*
 * Checks that GlobalMemoryStatusEx gives consistent physical memory figures for a record whose
 * dwLength is the structure size, and that it fails for a wrong length or a null pointer.
 */
#include <platform/memory_status.h>

#include <gtest/gtest.h>

TEST(MemoryStatus, ReportsPhysicalMemory)
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_GT(status.ullAvailPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}

TEST(MemoryStatus, RefusesAWrongLength)
{
    MEMORYSTATUSEX status = {};
    status.dwLength = 8;
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}
