// orvexcam ulo --scene: the closed loop with auto exposure on the simulated scenes reports each scene's code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the ulo command in-process through its argc/argv entry point, captures what it prints, and
// checks the exit code and the closing summary line. Known scenes must return 0, bad arguments 2.
int RunUloCommand(int argc, char **argv);

namespace
{
int RunHost(std::vector<std::string> words, std::string *out)
{
    // The pointers reach into words, a by-value copy, so the command gets writable strings that
    // live until RunHost returns. No program name goes in front: argv[0] is the first option.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(static_cast<int>(argv.size()), argv.data());
    *out = testing::internal::GetCapturedStdout();
    return rc;
}
} // namespace

TEST(SceneCommand, ReportsTheSceneAndTheRunItSettled)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *summary;
    } cases[] = {{{"--scene", "backlight"}, "scene: 0x20 at run 8\n"},
                 {{"scene=document", "--frames", "12"}, "scene: 0x80 at run 8\n"},
                 {{"--scene", "barcode", "--distance", "150", "--frames", "12"}, "scene: 0x800 at run 8\n"},
                 {{"--scene", "dim", "--frames", "12"}, "scene: 0x8 at run 8\n"},
                 {{"--scene", "chart", "--frames", "12"}, "scene: 0x0 (none detected) in 12 runs\n"}};
    for (const Case &c : cases)
    {
        std::string out;
        EXPECT_EQ(RunHost(c.args, &out), 0) << out;
        // Output shorter than the summary would wrap the start offset of substr below, so the test
        // has to stop here first.
        ASSERT_GE(out.size(), std::string(c.summary).size()) << out;
        EXPECT_EQ(out.substr(out.size() - std::string(c.summary).size()), c.summary) << out;
    }
    std::string out;
    EXPECT_EQ(RunHost({"--scene", "beach"}, &out), 2);
    EXPECT_EQ(RunHost({"--scene", "chart", "--frames", "0"}, &out), 2);
    EXPECT_EQ(RunHost({"--scene", "chart", "--colour"}, &out), 2);
}
