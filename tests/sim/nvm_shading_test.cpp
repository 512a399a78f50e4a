// The lens shading the simulated sensor takes from the module's NVM image: the image's tables read back as the
// generator wrote them, every size checked, and the grids chosen for the light the scene is lit by.
#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/nvm/sim_nvm.h"
#include "sim/sensormodel/sim_scenes.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
const std::string kModuleSource = std::string(ORVEX_SOURCE_DIR) + "/sim/data/nvm/SIMMOD01_nvm.txt";
// Half a stored chromaticity code.
constexpr double kHalfCieCode = 0.22 / 255 / 2 + 1e-9;

sim::NvmSource ModuleSource()
{
    sim::NvmSource source;
    std::string error;
    EXPECT_TRUE(sim::LoadNvmSource(kModuleSource, &source, &error)) << error;
    return source;
}

// A standard image of the given grid and lights (each light's knots all at `byte`), without focus positions.
std::vector<uint8_t> Image(uint8_t width, uint8_t height, uint8_t lights, uint8_t frac_bits, uint8_t byte = 64)
{
    std::vector<uint8_t> image = {1, 1, 0, 0, 10, lights};
    for (uint8_t l = 0; l < 2 * lights; ++l)
        image.push_back(static_cast<uint8_t>(40 + l));
    image.push_back(width);
    image.push_back(height);
    for (uint8_t l = 0; l < lights; ++l)
    {
        image.push_back(frac_bits);
        image.insert(image.end(), size_t{4} * width * height, byte);
    }
    return image;
}

// The lens' gain at the calibration field's corner for a channel whose gain at the array's corner is `corner`.
double FieldCornerGain(const sim::NvmSource &source, double corner)
{
    const sim::ShadingField &f = sim::kModuleShadingField;
    const double r = std::hypot(f.width * 2048, f.height * 1536) / std::hypot(2048.0, 1536.0);
    return 1.0 + (corner - 1.0) * sim::LensFalloffShape(r, source.half_diagonal_fov_deg * 3.14159265358979323846 / 180);
}

sim::NvmShading TwoLights()
{
    sim::NvmShading s;
    s.width = 2;
    s.height = 2;
    s.lights.resize(2);
    // The first light on x = 0, so that a distance along x is exact.
    s.lights[0].cie_x = 0.0;
    s.lights[0].cie_y = 0.33;
    s.lights[1].cie_x = 0.14;
    s.lights[1].cie_y = 0.41;
    for (int c = 0; c < 4; ++c)
    {
        s.lights[0].gain[c].assign(4, 1.5 + 0.01 * c);
        s.lights[1].gain[c].assign(4, 2.0 + 0.01 * c);
    }
    return s;
}
} // namespace

TEST(NvmShading, TheStandardImageReadsBackAsTheGeneratorWroteIt)
{
    const sim::NvmSource source = ModuleSource();
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        const sim::NvmData d = sim::BuildNvmData(source, version);
        const std::vector<uint8_t> image = sim::WriteStandardNvm(d);
        sim::NvmShading shading;
        ASSERT_TRUE(sim::ReadNvmShading(image.data(), image.size(), &shading));
        EXPECT_EQ(shading.width, d.lsc_width);
        EXPECT_EQ(shading.height, d.lsc_height);
        ASSERT_EQ(shading.lights.size(), source.lights.size());
        for (size_t l = 0; l < shading.lights.size(); ++l)
        {
            const sim::NvmShadingLight &light = shading.lights[l];
            EXPECT_NEAR(light.cie_x, source.lights[l].cie_x, kHalfCieCode) << source.lights[l].name;
            EXPECT_NEAR(light.cie_y, source.lights[l].cie_y, kHalfCieCode) << source.lights[l].name;
            const double unit = std::ldexp(1.0, d.lsc_frac_bits[l]);
            for (int c = 0; c < 4; ++c)
            {
                const std::vector<uint8_t> &grid = d.lsc_grids[4 * l + c];
                ASSERT_EQ(light.gain[c].size(), grid.size());
                for (size_t k = 0; k < grid.size(); ++k)
                    EXPECT_EQ(light.gain[c][k], 1.0 + grid[k] / unit) << source.lights[l].name << " " << c << " " << k;
                // The field's corner holds what the lens shades there: the field is the whole array, so that is the
                // light's corner gain, at the array's very corner; the centre, which is the array's, none.
                EXPECT_NEAR(light.gain[c][0], FieldCornerGain(source, source.lights[l].corner_gain[c]), 0.5 / unit);
                EXPECT_NEAR(light.gain[c][0], source.lights[l].corner_gain[c], 0.5 / unit);
                EXPECT_EQ(light.gain[c][grid.size() / 2], 1.0);
            }
        }
    }
}

TEST(NvmShading, AnImageCutShortOfItsTablesIsRefusedAndOneThatReachesTheirEndIsTaken)
{
    const sim::NvmData d = sim::BuildNvmData(ModuleSource(), 1);
    const std::vector<uint8_t> image = sim::WriteStandardNvm(d);
    const size_t lights = d.cie_x.size(), knots = size_t{d.lsc_width} * d.lsc_height;
    const size_t end = 5 + 8 * size_t{d.n_pos} + 1 + 2 * lights + 2 + lights * (1 + 4 * knots);
    ASSERT_LT(end, image.size());
    sim::NvmShading shading;
    for (size_t size = 0; size < end; ++size)
        EXPECT_FALSE(sim::ReadNvmShading(image.data(), size, &shading)) << size;
    EXPECT_TRUE(shading.lights.empty());
    EXPECT_TRUE(sim::ReadNvmShading(image.data(), end, &shading));
    EXPECT_EQ(shading.lights.size(), lights);
    EXPECT_FALSE(sim::ReadNvmShading(nullptr, end, &shading));
    EXPECT_FALSE(sim::ReadNvmShading(image.data(), end, nullptr));
}

TEST(NvmShading, GridSizesAndFractionBitsOnTheirLimits)
{
    struct Case
    {
        uint8_t width, height, lights, frac_bits;
        bool taken;
    };
    const Case cases[] = {
        {2, 2, 1, 7, true}, {1, 2, 1, 7, false}, {2, 1, 1, 7, false}, {0, 0, 1, 7, false},
        {9, 7, 4, 8, true}, {9, 7, 4, 9, false}, {9, 7, 0, 7, false}, {255, 255, 1, 0, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " lights " + std::to_string(c.lights) +
                     " bits " + std::to_string(c.frac_bits));
        const std::vector<uint8_t> image = Image(c.width, c.height, c.lights, c.frac_bits);
        sim::NvmShading shading;
        EXPECT_EQ(sim::ReadNvmShading(image.data(), image.size(), &shading), c.taken);
        if (c.taken)
        {
            ASSERT_EQ(shading.lights.size(), c.lights);
            EXPECT_EQ(shading.lights[0].gain[3].back(), 1.0 + 64 / std::ldexp(1.0, c.frac_bits));
            EXPECT_NEAR(shading.lights[0].cie_x, 0.27 + 40 * 0.22 / 255, 1e-12);
            EXPECT_NEAR(shading.lights[0].cie_y, 0.27 + (40 + c.lights) * 0.22 / 255, 1e-12);
        }
    }
}

TEST(NvmShading, TheLightWithinTheSameLightDistanceIsTakenAloneAndOthersAreBlended)
{
    const sim::NvmShading two = TwoLights();
    struct Case
    {
        const char *what;
        double x, y;
        double expected; // channel 0's gain
    };
    constexpr double kSame = sim::kNvmSameLight;
    const double past = kSame * 1.02;
    const Case cases[] = {
        {"on the first light", 0.0, 0.33, 1.5},
        {"on the same-light distance", kSame, 0.33, 1.5},
        {"one step past it", past, 0.33, 1.5 + 0.5 * past / (past + std::hypot(0.14 - past, 0.08))},
        {"half way", 0.07, 0.37, 1.75},
        {"on the second light", 0.14, 0.41, 2.0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::ChannelShading out;
        ASSERT_TRUE(sim::NvmShadingUnder(two, c.x, c.y, &out));
        ASSERT_TRUE(out.Set());
        EXPECT_NEAR(out.gain[0][3], c.expected, 1e-9);
        EXPECT_NEAR(out.gain[2][3] - out.gain[0][3], 0.02, 1e-9);
    }

    sim::NvmShading one = two;
    one.lights.resize(1);
    sim::ChannelShading out;
    ASSERT_TRUE(sim::NvmShadingUnder(one, 0.14, 0.41, &out));
    EXPECT_EQ(out.gain[1][0], 1.51);

    sim::NvmShading short_grid = two;
    short_grid.lights[1].gain[2].pop_back();
    EXPECT_FALSE(sim::NvmShadingUnder(short_grid, 0.0, 0.33, &out));
    EXPECT_FALSE(sim::NvmShadingUnder(sim::NvmShading{}, 0.0, 0.33, &out));
    sim::NvmShading no_grid = two;
    no_grid.height = 1;
    EXPECT_FALSE(sim::NvmShadingUnder(no_grid, 0.0, 0.33, &out));
}

// Each light the scene can be lit by is one the module was calibrated under: the sensor shows that light's own
// shading, which differs by channel and from light to light.
TEST(NvmShading, EachSceneLightShowsItsCalibrationLightsCornerGains)
{
    const sim::NvmSource source = ModuleSource();
    const sim::NvmData d = sim::BuildNvmData(source, 1);
    const std::vector<uint8_t> image = sim::WriteStandardNvm(d);
    sim::NvmShading shading;
    ASSERT_TRUE(sim::ReadNvmShading(image.data(), image.size(), &shading));
    double red_over_blue[4] = {};
    for (size_t l = 0; l < source.lights.size(); ++l)
    {
        const sim::NvmLight &light = source.lights[l];
        SCOPED_TRACE(light.name);
        sim::SensorSettings settings;
        ASSERT_TRUE(sim::IlluminantFromName(light.name, &settings.illuminant, &settings.kelvin));
        double x = 0, y = 0;
        ASSERT_TRUE(sim::SceneChromaticity(settings, &x, &y));
        EXPECT_LE(std::hypot(x - shading.lights[l].cie_x, y - shading.lights[l].cie_y), sim::kNvmSameLight);
        sim::ChannelShading under;
        ASSERT_TRUE(sim::NvmShadingUnder(shading, x, y, &under));
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(under.At(c, 0, 0), shading.lights[l].gain[c][0]) << c;
        EXPECT_EQ(under.At(1, 0.5, 0.5), 1.0);
        red_over_blue[l] = under.At(1, 1, 1) / under.At(2, 1, 1);
        // The field's corner, as the light's corner gains at the array's corner give it (a stored step each).
        EXPECT_NEAR(red_over_blue[l],
                    FieldCornerGain(source, light.corner_gain[1]) / FieldCornerGain(source, light.corner_gain[2]),
                    2.0 / 128);
    }
    // D65 shades red most and blue least; under A blue falls off most.
    EXPECT_GT(red_over_blue[0], 1.05);
    EXPECT_LT(red_over_blue[1], 1.0);
}

// A calibration over the 16:9 band of the array the video modes read: a frame of another crop of the array takes the
// part of the tables under it, and what lies beyond the field its edge.
TEST(NvmShading, AFramePlacedOnTheFieldTakesTheTablesUnderItsCrop)
{
    sim::ChannelShading field;
    field.width = 3;
    field.height = 3;
    // Gains rise to the right and downwards, the same in every channel: 1 + u + 2v over the field.
    for (auto &g : field.gain)
        g = {1.0, 1.5, 2.0, 2.0, 2.5, 3.0, 3.0, 3.5, 4.0};
    const double whole[4] = {0, 384, 4096, 2304};
    struct Case
    {
        const char *name;
        double crop[4]; // left, top, width, height on the array
        double u, v;    // a point of the frame
        double gain;    // the field's gain there
    } cases[] = {
        {"the video band is the field", {0, 384, 4096, 2304}, 0.25, 0.75, 1 + 0.25 + 1.5},
        {"the left half of the band", {0, 384, 2048, 2304}, 1.0, 0.5, 1 + 0.5 + 1.0},
        {"a centred quarter", {1024, 960, 2048, 1152}, 0.0, 0.0, 1 + 0.25 + 0.5},
        // The whole 4:3 array: its top and bottom rows lie beyond the band and take its edge rows.
        {"the whole array, top", {0, 0, 4096, 3072}, 0.5, 0.0, 1 + 0.5 + 0.0},
        {"the whole array, middle", {0, 0, 4096, 3072}, 0.5, 0.5, 1 + 0.5 + 1.0},
        {"the whole array, bottom", {0, 0, 4096, 3072}, 0.5, 1.0, 1 + 0.5 + 2.0},
        {"one pixel at the field's origin", {0, 384, 1, 1}, 0.0, 0.0, 1.0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::ChannelShading placed = field;
        ASSERT_TRUE(placed.PlaceFrame(c.crop, whole));
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(placed.At(channel, c.u, c.v), c.gain, 1e-12);
    }
    // An empty crop or field places nothing: the frame keeps the window it had.
    const double half[4] = {0, 384, 2048, 2304};
    const double no_width[4] = {0, 384, 0, 2304}, no_height[4] = {0, 384, 4096, 0};
    for (const double *empty : {no_width, no_height})
    {
        sim::ChannelShading placed = field;
        ASSERT_TRUE(placed.PlaceFrame(half, whole));
        EXPECT_FALSE(placed.PlaceFrame(empty, whole));
        EXPECT_FALSE(placed.PlaceFrame(half, empty));
        EXPECT_DOUBLE_EQ(placed.right, 0.5);
    }
}
