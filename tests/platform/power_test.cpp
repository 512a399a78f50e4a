/*
 * Checks that the power query reports one of the three AC line states, fails on a null pointer,
 * and returns the state set through the test hook.
 */
#include <platform/power.h>

#include <gtest/gtest.h>

TEST(PowerStatus, ReportsTheAcLine)
{
    SYSTEM_POWER_STATUS status = {};
    ASSERT_TRUE(GetSystemPowerStatus(&status));
    EXPECT_TRUE(status.ACLineStatus == AC_LINE_OFFLINE || status.ACLineStatus == AC_LINE_ONLINE ||
                status.ACLineStatus == AC_LINE_UNKNOWN);
    EXPECT_FALSE(GetSystemPowerStatus(nullptr));
}

TEST(PowerStatus, TestHookSetsTheAcLine)
{
    SYSTEM_POWER_STATUS status = {};
    // One struct serves the three rounds, so each query must overwrite the previous answer.
    for (DWORD line : {AC_LINE_OFFLINE, AC_LINE_ONLINE, AC_LINE_UNKNOWN})
    {
        OrvexSetAcLineStatus(line);
        ASSERT_TRUE(GetSystemPowerStatus(&status));
        EXPECT_EQ(status.ACLineStatus, line);
    }
    OrvexSetAcLineStatus(0x100);
    ASSERT_TRUE(GetSystemPowerStatus(&status));
}
