/*
 * Runs the dvs command in-process through RunDvsCommand and checks its return code and printed
 * report. RunCommand builds the argument array and captures stdout, and the tests look for
 * fragments of the text instead of comparing the whole report. A return of 0 means the run was
 * accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

int RunDvsCommand(int argc, char **argv);

namespace
{
int RunCommand(std::vector<std::string> args, std::string *out)
{
    // The pointers refer to the strings in args, which is taken by value so that they are writable
    // and live until the command returns.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    testing::internal::CaptureStdout();
    const int rc = RunDvsCommand(static_cast<int>(argv.size()), argv.data());
    *out = testing::internal::GetCapturedStdout();
    return rc;
}

TEST(DvsCommand, MeshOfAZoomedStream)
{
    std::string out;
    ASSERT_EQ(RunCommand({"mesh", "in=1152x648", "out=960x540", "zoom=1.25"}, &out), 0) << out;
    // These are the 30x18 coarse and 120x72 fine cells of a 960x540 output, plus one vertex each
    // way.
    EXPECT_NE(out.find("dvs mesh coarse=31x19 fine=121x73"), std::string::npos) << out;
    EXPECT_NE(out.find("dvs mesh validation valid"), std::string::npos) << out;
    EXPECT_NE(out.find("dvs mesh identity 0"), std::string::npos) << out;
    EXPECT_NE(out.find("dvs corner bottom-right"), std::string::npos) << out;
    // Taking everything from the last match to the end also proves that this is the final line. If
    // the text were absent, rfind would give npos and substr would throw.
    EXPECT_EQ(out.substr(out.rfind("dvs mesh:")), "dvs mesh: inside input yes\n");
}

TEST(DvsCommand, PassThroughWithTheModuleTuningAndRefusals)
{
    std::string out;
    const std::string tuning = std::string("tuning=") + ORVEX_BINARY_DIR + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    ASSERT_EQ(RunCommand({"mesh", "in=640x480", "out=640x480", tuning, "--key", "150"}, &out), 0) << out;
    EXPECT_NE(out.find("distortion=1"), std::string::npos) << out;
    EXPECT_NE(out.find("dvs mesh: inside input yes"), std::string::npos) << out;
    // Code 1 means the arguments were read but the stream was refused.
    EXPECT_EQ(RunCommand({"mesh", "in=100x100"}, &out), 1);
    EXPECT_NE(out.find("result=32"), std::string::npos) << out;
    // Rows mode with cells of 60 output rows: the first frame's grid is refused.
    EXPECT_EQ(RunCommand({"mesh", "warp_mode=1", "cell=32x60", "fine=16x30"}, &out), 1);
    EXPECT_NE(out.find("validation refused"), std::string::npos) << out;
    // Code 2 is for a command line that cannot be interpreted, such as an option without a value.
    EXPECT_EQ(RunCommand({"grid"}, &out), 2);
    EXPECT_EQ(RunCommand({"mesh", "zoom"}, &out), 2);
}
} // namespace

namespace
{
TEST(DvsCommand, ShakeEndsWithTheResidualAndTheBorder)
{
    std::string out;
    ASSERT_EQ(RunCommand({"shake", "use_case=4", "frames=90", "gaps=0"}, &out), 0) << out;
    EXPECT_NE(out.find("dvs shake band x: input"), std::string::npos) << out;
    EXPECT_NE(out.find("dvs shake band y: input"), std::string::npos) << out;
    const std::string last = out.substr(out.rfind("dvs shake:"));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(last.rfind("dvs shake: residual ", 0), 0u) << last;
    EXPECT_NE(last.find(", border violations 0\n"), std::string::npos) << last;
    EXPECT_EQ(RunCommand({"shake", "frames=x"}, &out), 2);
    EXPECT_EQ(RunCommand({"shake", "colour=1"}, &out), 2);
}
} // namespace
