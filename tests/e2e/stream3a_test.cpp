// The 3A side of streaming as the host runs it: two streams started and stopped through the simulated driver's
// update events, at 30 and then 60 frames per second, and a third at 30; the loop settles after each start.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace
{
TEST(Stream3aHostTest, StartStopStartAtThirtyAndSixtyConvergesAfterEachStart)
{
    int status = -1;
    const std::string out =
        RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' 3a frames=60 rates=30,60,30 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> summaries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("stream ", 0) == 0)
            summaries.push_back(line);
    ASSERT_EQ(summaries.size(), 3u) << out;
    const char *const starts[] = {"stream 1 at 30 fps: frame duration -1 us, drop rate 0, converged at frame",
                                  "stream 2 at 60 fps: frame duration 16129 us, drop rate 2, converged at frame",
                                  "stream 3 at 30 fps: frame duration -1 us, drop rate 0, converged at frame"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(summaries[i].rfind(starts[i], 0), 0u) << summaries[i];
}

TEST(Stream3aHostTest, RefusesAnUnknownRate)
{
    int status = -1;
    const std::string out = RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' 3a rates=30,45 2>&1", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("rate '45' is not 30 or 60"), std::string::npos) << out;
}
} // namespace
