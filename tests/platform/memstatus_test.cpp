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
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}
