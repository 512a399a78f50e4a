#include "sim/lightmodel/sim_lightmodel.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(sim::IlluminantSpectrum(c.kind, c.kelvin, &s));
        double x = 0, y = 0;
        sim::Chromaticity(s, &x, &y);
        EXPECT_NEAR(x, c.x, 0.003);
        EXPECT_NEAR(y, c.y, 0.003);
    }
    sim::Spectrum s;
    EXPECT_FALSE(sim::IlluminantSpectrum("daylight", 2000, &s));
    EXPECT_FALSE(sim::IlluminantSpectrum("sodium", 0, &s));
}

TEST(SpectralModel, SensorSeesWarmLightRedderAndMatricesKeepWhite)
{
    const sim::Tristimulus d65 = sim::SensorResponse(sim::DaylightSpectrum(6504));
    const sim::Tristimulus a = sim::SensorResponse(sim::BlackbodySpectrum(2856));
    EXPECT_GT(a.x / a.y, d65.x / d65.y);
    EXPECT_LT(a.z / a.y, d65.z / d65.y);
    for (const sim::Spectrum &light : {sim::DaylightSpectrum(6504), sim::BlackbodySpectrum(2856), sim::F2Spectrum()})
    {
        const auto m = sim::SensorToSrgb(light);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m[3 * r] + m[3 * r + 1] + m[3 * r + 2], 1.0, 1e-9);
        EXPECT_GT(m[0], 1.0); // colour is saturated, not washed out
        // The fitted sensor-to-XYZ matrix gives the light's own white within a few per cent.
        const auto x = sim::SensorToXyz(light);
        const sim::Tristimulus rgb = sim::SensorResponse(light), xyz = sim::ObserverResponse(light);
        EXPECT_NEAR((x[3] * rgb.x + x[4] * rgb.y + x[5] * rgb.z) / xyz.y, 1.0, 0.05);
    }
    EXPECT_DOUBLE_EQ(sim::LensFalloffShape(0, 0.6), 0.0);
    EXPECT_NEAR(sim::LensFalloffShape(1, 0.6), 1.0, 1e-12);
}
