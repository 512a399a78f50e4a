#include "sim/cmc/sim_cmc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
bool Load(const std::string &extra, std::string *error)
{
    // One file per process: test programs of several checkouts share the temporary folder.
    const std::string path = testing::TempDir() + "/cmc_source_test_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path) << "name = M\nsensor = width=64 height=48 color_order=0 bits=10 black_level=64\n"
                           "sensitivity = base_iso=100\n"
                        << extra;
    sim::CmcSource source;
    const bool ok = sim::LoadCmcSource(path, &source, error);
    std::remove(path.c_str());
    return ok;
}
} // namespace

TEST(CmcSource, LightsFlashShadingAndBlackLevelsAreChecked)
{
    const std::string shading = "shading = width=9 height=7 frac_bits=10 half_diagonal_fov_deg=38\n";
    const struct
    {
        const char *name;
        std::string lines;
        bool ok;
        const char *why;
    } cases[] = {
        {"good", shading + "light = D65 id=1 kind=daylight kelvin=6504 corner=2,2,2,2\n", true, ""},
        {"unknown kind", shading + "light = X id=1 kind=sodium kelvin=2000 corner=2,2,2,2\n", false, "kind"},
        {"daylight too warm", shading + "light = X id=1 kind=daylight kelvin=3000 corner=2,2,2,2\n", false, "kind"},
        {"three corners", shading + "light = X id=1 kind=f2 kelvin=4230 corner=2,2,2\n", false, ":5:"},
        {"lights without a grid", "light = D65 id=1 kind=daylight kelvin=6504 corner=2,2,2,2\n", false, "shading"},
        {"flash", "flash = kind=blackbody kelvin=5500 spread=0.04\n", true, ""},
        {"flash of no light", "flash = kind=candle kelvin=1800 spread=0.04\n", false, "flash"},
        {"black level", "black_level = key=0 product=1 levels=64,64,64,64\n", true, ""},
        {"black level short", "black_level = key=0 product=1 levels=64,64\n", false, ":4:"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Load(c.lines, &error), c.ok) << error;
        if (!c.ok)
        {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}

TEST(CmcSource, FocusCalibrationAndPhaseDetectionAreChecked)
{
    const std::string calibration = "focus_calibration = orientation=0 offset_a=80 offset_b=80 p0=16 q0=190 p1=202 "
                                    "q1=380 mode=1 range_end=1023 range_limit=0 marks=";
    const struct
    {
        const char *name;
        std::string lines;
        bool ok;
        const char *why;
    } cases[] = {
        {"calibration", calibration + "1,2,3,4,5,6,7,8\n", true, ""},
        {"seven marks", calibration + "1,2,3,4,5,6,7\n", false, "eight marks"},
        {"nine marks", calibration + "1,2,3,4,5,6,7,8,9\n", false, "eight marks"},
        {"orientation 2",
         "focus_calibration = orientation=2 offset_a=0 offset_b=0 p0=0 q0=-32768 p1=65535 q1=32767 "
         "mode=0 range_end=0 range_limit=-65535 marks=0,0,0,0,0,0,0,0\n",
         true, ""},
        {"orientation 3",
         "focus_calibration = orientation=3 offset_a=0 offset_b=0 p0=0 q0=0 p1=1 q1=1 mode=0 "
         "range_end=0 range_limit=0 marks=0,0,0,0,0,0,0,0\n",
         false, "orientation"},
        {"code past i16",
         "focus_calibration = orientation=0 offset_a=0 offset_b=0 p0=0 q0=32768 p1=1 q1=1 mode=0 "
         "range_end=0 range_limit=0 marks=0,0,0,0,0,0,0,0\n",
         false, "q0"},
        {"pdaf", "pdaf = gain=400\n", true, ""},
        {"pdaf gain 0", "pdaf = gain=0\n", false, "gain"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Load(c.lines, &error), c.ok) << error;
        if (!c.ok)
        {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}
