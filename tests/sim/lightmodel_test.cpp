/*
 * Checks the light model against chromaticities and lightness values known in advance, and against
 * rules that hold whatever the light. Spectra are built by kind and temperature, then reduced to
 * chromaticities, sensor responses and 3x3 matrices; reflectances go the other way, fitted from a
 * colour and rendered back under D65. The tests share no state, so they can run in any order.
 */
#include "sim/lightmodel/sim_lightmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

TEST(SpectralModel, IlluminantsHaveTheirPublishedChromaticities)
{
    const struct
    {
        const char *kind;
        double kelvin, x, y;
    } cases[] = {{"daylight", 6504, 0.3127, 0.3290},
                 {"daylight", 5003, 0.3457, 0.3585},
                 {"blackbody", 2856, 0.4476, 0.4074},
                 {"f2", 0, 0.3721, 0.3751}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.kind);
        sim::Spectrum s;
        // A failed ASSERT leaves the whole test, so the later rows are not tried; the EXPECTs
        // below let the loop go on.
        ASSERT_TRUE(sim::IlluminantSpectrum(c.kind, c.kelvin, &s));
        double x = 0, y = 0;
        sim::Chromaticity(s, &x, &y);
        EXPECT_NEAR(x, c.x, 0.003);
        EXPECT_NEAR(y, c.y, 0.003);
    }
    sim::Spectrum s;
    // A known kind is still refused at a temperature outside its range: the CIE daylight locus
    // starts at 4000 K.
    EXPECT_FALSE(sim::IlluminantSpectrum("daylight", 2000, &s));
    EXPECT_FALSE(sim::IlluminantSpectrum("sodium", 0, &s));
}

TEST(SpectralModel, SensorSeesWarmLightRedderAndMatricesKeepWhite)
{
    const sim::Tristimulus d65 = sim::SensorResponse(sim::DaylightSpectrum(6504));
    const sim::Tristimulus a = sim::SensorResponse(sim::BlackbodySpectrum(2856));
    // Dividing by y cancels the overall level of each light, so only colour is compared.
    EXPECT_GT(a.x / a.y, d65.x / d65.y);
    EXPECT_LT(a.z / a.y, d65.z / d65.y);
    for (const sim::Spectrum &light : {sim::DaylightSpectrum(6504), sim::BlackbodySpectrum(2856), sim::F2Spectrum()})
    {
        const auto m = sim::SensorToSrgb(light);
        // A row's sum is what the matrix makes of (1, 1, 1), so sums of 1 keep equal channels
        // equal.
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m[3 * r] + m[3 * r + 1] + m[3 * r + 2], 1.0, 1e-9);
        // With a row sum of 1, a first term of 1.6, say, needs the other two to add up to -0.6.
        EXPECT_GT(m[0], 1.0); // colour is saturated, not washed out
        // The fitted sensor-to-XYZ matrix gives the light's own white within a few per cent.
        const auto x = sim::SensorToXyz(light);
        const sim::Tristimulus rgb = sim::SensorResponse(light), xyz = sim::ObserverResponse(light);
        // Elements 3 to 5 are the middle row, which gives Y, so only luminance is checked here.
        EXPECT_NEAR((x[3] * rgb.x + x[4] * rgb.y + x[5] * rgb.z) / xyz.y, 1.0, 0.05);
    }
    EXPECT_DOUBLE_EQ(sim::LensFalloffShape(0, 0.6), 0.0);
    EXPECT_NEAR(sim::LensFalloffShape(1, 0.6), 1.0, 1e-12);
}

// A reflectance fitted to a colour shows that colour under D65, stays a reflectance (0..1 at every sample), and is
// flat for a grey.
TEST(SpectralModel, AReflectanceShowsTheColourItWasFittedTo)
{
    const struct
    {
        const char *what;
        std::array<double, 3> rgb;
        bool grey;
    } cases[] = {
        {"mid grey", {0.18, 0.18, 0.18}, true},
        {"near black", {0.002, 0.002, 0.002}, true},
        {"skin", {0.40, 0.25, 0.18}, false},
        {"saturated cyan at the gamut's edge", {0.0025, 0.235, 0.356}, false},
        {"saturated yellow", {0.80, 0.57, 0.014}, false},
        {"light blue", {0.12, 0.19, 0.34}, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        const sim::Spectrum r = sim::ReflectanceOfSrgb(c.rgb);
        for (double v : r)
        {
            EXPECT_GT(v, 0.0);
            EXPECT_LT(v, 1.0);
        }
        const std::array<double, 3> want = sim::LabOfLinearSrgb(c.rgb), got = sim::LabOfLinearSrgb(sim::SrgbUnderD65(r));
        // Plain Euclidean distance in Lab. Both sides pass through the same conversion, which the
        // last test pins separately.
        EXPECT_LT(std::hypot(want[0] - got[0], want[1] - got[1], want[2] - got[2]), 0.01);
        if (c.grey)
        {
            EXPECT_NEAR(*std::max_element(r.begin(), r.end()), *std::min_element(r.begin(), r.end()), 1e-3);
        }
    }
    // A colour outside the gamut (a pure primary) gets the nearest reflectance the form allows: still a reflectance,
    // red above the others.
    const sim::Spectrum red = sim::ReflectanceOfSrgb({1.0, 0.0, 0.0});
    for (double v : red)
        EXPECT_TRUE(v >= 0.0 && v <= 1.0);
    const std::array<double, 3> shown = sim::SrgbUnderD65(red);
    EXPECT_GT(shown[0], 2 * shown[1]);
    EXPECT_GT(shown[0], 2 * shown[2]);
}

TEST(SpectralModel, LabOfTheWhiteAndBlackEnds)
{
    const std::array<double, 3> white = sim::LabOfLinearSrgb({1, 1, 1}), black = sim::LabOfLinearSrgb({0, 0, 0});
    EXPECT_NEAR(white[0], 100.0, 1e-3);
    EXPECT_NEAR(white[1], 0.0, 1e-2);
    EXPECT_NEAR(white[2], 0.0, 1e-2);
    EXPECT_NEAR(black[0], 0.0, 1e-9);
    // 18 % grey is L* 49.5.
    EXPECT_NEAR(sim::LabOfLinearSrgb({0.18, 0.18, 0.18})[0], 49.5, 0.05);
}
