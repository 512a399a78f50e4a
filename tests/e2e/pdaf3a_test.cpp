// The 3A loop with the camera's phase-detection records: the controller reads block 105 on every frame by the mode
// the module's characterisation gives; the host refuses the switch where it has no meaning.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"

namespace
{
std::string Run3a(const std::string &arguments, int *status)
{
    TempDir temp;
    const std::string root = (temp.Path() / "root").string();
    return RunCommand("ORVEX_SYSROOT='" + root + "' '" + std::string(ORVEX_E2E_HOST) + "' 3a " + arguments + " 2>&1",
                      status);
}

TEST(Pdaf3aHostTest, BlockIsDecodedOnEveryFrame)
{
    int status = -1;
    const std::string out = Run3a("frames=30 pdaf=1", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("pdaf: mode 2, block 105 decoded on 30/30 frames, centre shift "), std::string::npos) << out;
}

TEST(Pdaf3aHostTest, SwitchOutsideItsRangeOrBesideRgbIrIsRefused)
{
    struct Case
    {
        const char *arguments, *message;
    };
    for (const Case &c : {Case{"frames=2 pdaf=2", "pdaf=2 is not within 0 to 1"},
                          Case{"frames=2 rgbir=1 pdaf=1", "pdaf= does not go with rgbir=1"}})
    {
        int status = -1;
        const std::string out = Run3a(c.arguments, &status);
        EXPECT_NE(status, 0) << c.arguments;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}
} // namespace
