// The host's pgc command as shipped: group 188 laid out and encoded from the simulated device's description.
#include <string>

#include <gtest/gtest.h>

#include "run_command.h"

namespace
{
// Error output is merged into the returned text, so a refusal's message can be matched whichever
// stream carries it.
std::string Host(const std::string &arguments, int *status)
{
    return RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' " + arguments + " 2>&1", status);
}

TEST(PgcHost, Group188ProcessesAndSummary)
{
    int status = 0;
    const std::string out = Host("pgc 188", &status);
    EXPECT_EQ(status, 0) << out;
    // All four processes are listed, so the layout can be followed without gaps: 0 + 916 = 916,
    // 916 + 1064 = 1980, 1980 + 1064 = 3044, and 3044 + 940 = 3984, the stride.
    for (const char *line : {"process 0: program 0, base 0, sections 11, bytes 916, device 0x200, attribute 1\n",
                             "process 1: program 1, base 916, sections 13, bytes 1064, device 0x201, attribute 1\n",
                             "process 2: program 2, base 1980, sections 13, bytes 1064, device 0x202, attribute 1\n",
                             "process 3: program 3, base 3044, sections 20, bytes 940, device 0x700, attribute 1\n",
                             "pg 188: processes 4, stride 3984, fragments 4, setup 0, encode 0\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(PgcHost, UnknownGroupFails)
{
    int status = 0;
    const std::string out = Host("pgc 999", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("does not describe group 999"), std::string::npos) << out;
    // The command without a group number must fail as well; only its exit status is checked, not
    // its message.
    Host("pgc", &status);
    EXPECT_NE(status, 0);
}
} // namespace
