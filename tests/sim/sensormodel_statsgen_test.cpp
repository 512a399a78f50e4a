// The simulated sensor's frames and the statistics the simulated unit writes from them.
#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/measure/sim_measure.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_stats_cells.h"
#include "sim/statsgen/sim_statsgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace
{
sim::RawFrame Render(const sim::SensorSettings &s, uint32_t frame = 0,
                     const sim::SensorLayout &layout = sim::GrbgLayout())
{
    sim::RawFrame f;
    EXPECT_TRUE(sim::RenderRawFrame(layout, s, 320, 240, frame, &f));
    return f;
}

template <typename T> uint64_t Sum(const std::vector<T> &v)
{
    return std::accumulate(v.begin(), v.end(), uint64_t{0});
}

uint32_t Get32(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(SensorModel, ExposureGainsAndNoiseAreDeterministic)
{
    sim::SensorSettings s;
    s.shot_noise = false;
    s.read_noise = 0;
    s.falloff = false;
    const sim::RawFrame base = Render(s);
    s.exposure_us *= 2;
    const sim::RawFrame longer = Render(s);
    s.exposure_us /= 2;
    s.analog_gain = 2;
    const sim::RawFrame gained = Render(s);
    // A background pixel (grey 0.18) doubles with exposure and with gain alike.
    const uint32_t x = 4, y = 236;
    EXPECT_EQ(base.black, 64u);
    EXPECT_NEAR(longer.At(x, y) - 64.0, 2.0 * (base.At(x, y) - 64.0), 1.0);
    EXPECT_EQ(gained.At(x, y), longer.At(x, y));
    sim::SensorSettings noisy;
    EXPECT_EQ(Render(noisy).pixels, Render(noisy).pixels) << "the same seed and frame give the same noise";
    noisy.seed = 2;
    EXPECT_NE(Render(noisy).pixels, Render(sim::SensorSettings{}).pixels);
    sim::RawFrame none;
    EXPECT_FALSE(sim::RenderRawFrame(sim::GrbgLayout(), sim::SensorSettings{}, 0, 240, 0, &none));
    s.illuminant = "candle";
    EXPECT_FALSE(sim::RenderRawFrame(sim::GrbgLayout(), s, 320, 240, 0, &none));
}

// A frame that reads more of the array than the scene's band sees the scene in the band's rows, as a frame of the
// band sees it, and the scene's edge rows continued above and below; a band that does not fit the frame leaves the
// scene over the whole frame. Noise and falloff off, so that the samples compare one for one.
TEST(SensorModel, TheSceneLiesInItsBandOfATallerFrame)
{
    constexpr uint32_t kW = 512, kBand = 288, kTall = 384, kTop = 48;
    for (const bool bar_moves : {false, true})
    {
        sim::SensorSettings s;
        s.read_noise = 0;
        s.shot_noise = false;
        s.falloff = false;
        // A defocused chart renders its bar with the scene rather than over it.
        s.lens_position = bar_moves ? 600 : 500;
        sim::RawFrame band, tall;
        ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, kW, kBand, 3, &band));
        s.scene_top = kTop;
        s.scene_rows = kBand;
        ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, kW, kTall, 3, &tall));
        size_t differ = 0;
        for (uint32_t y = 0; y < kBand; ++y)
            for (uint32_t x = 0; x < kW; ++x)
                differ += band.At(x, y) != tall.At(x, y + kTop);
        EXPECT_EQ(differ, 0u) << bar_moves;
        // Above and below: the band's first and last rows (the chart's grey background) continued, two rows of
        // the quad apart.
        size_t edges = 0;
        for (uint32_t x = 0; x < kW; ++x)
        {
            edges += tall.At(x, 0) != band.At(x, 0) || tall.At(x, 1) != band.At(x, 1);
            edges += tall.At(x, kTall - 1) != band.At(x, kBand - 1) || tall.At(x, kTall - 2) != band.At(x, kBand - 2);
        }
        EXPECT_EQ(edges, 0u) << bar_moves;
        // One row past the frame: the scene over the whole frame, as without a band.
        sim::RawFrame whole, past;
        s.scene_top = 0;
        s.scene_rows = 0;
        ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, kW, kTall, 3, &whole));
        s.scene_top = kTop + 1;
        s.scene_rows = kTall - kTop;
        ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, kW, kTall, 3, &past));
        EXPECT_EQ(past.pixels, whole.pixels) << bar_moves;
        // On the limit: the band ends on the frame's last row.
        s.scene_top = kTall - kBand;
        s.scene_rows = kBand;
        sim::RawFrame bottom;
        ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, kW, kTall, 3, &bottom));
        differ = 0;
        for (uint32_t y = 0; y < kBand; ++y)
            for (uint32_t x = 0; x < kW; ++x)
                differ += band.At(x, y) != bottom.At(x, y + kTall - kBand);
        EXPECT_EQ(differ, 0u) << bar_moves;
    }
}

TEST(SensorModel, FalloffDarkensTheCorners)
{
    sim::SensorSettings s;
    s.shot_noise = false;
    s.read_noise = 0;
    const sim::RawFrame f = Render(s);
    // Green background pixels of the bottom row band: the corner against the middle of the band.
    EXPECT_LT(f.At(0, 238) * 1.1, f.At(160, 238));
}

// The chart's patches are spectra: the greys look the same under every light, a colour shifts with the light, the
// raw frame carries exactly what the sensor sees of them, and the module's D65 matrix brings what the sensor sees of
// them under D65 to the published chart (the characterisation fits the sensor the frames come from).
TEST(SensorModel, TheChartsPatchesAreSpectraTheModulesMatrixFits)
{
    const struct
    {
        const char *kind;
        double kelvin;
    } lights[] = {{"daylight", 6504}, {"blackbody", 2856}, {"f2", 0}};
    std::array<std::array<double, 3>, 24> d65{}, warm{};
    for (const auto &l : lights)
    {
        SCOPED_TRACE(l.kind);
        sim::SensorSettings s;
        s.illuminant = l.kind;
        s.kelvin = l.kelvin;
        std::array<std::array<double, 3>, 24> seen{};
        ASSERT_TRUE(sim::ChartSensorColours(s, &seen));
        for (int p = 18; p < 24; ++p)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(seen[p][c], sim::ChartReflectance(p)[c], 0.01) << "grey " << p << " channel " << c;
        if (l.kelvin == 6504)
            d65 = seen;
        if (l.kelvin == 2856)
            warm = seen;
    }
    // The red patch (14) is less red against green once white-balanced under A than under D65: a spectral shift no
    // per-channel scaling makes.
    EXPECT_GT(std::fabs(warm[14][0] / warm[14][1] - d65[14][0] / d65[14][1]) / (d65[14][0] / d65[14][1]), 0.03);
    sim::SensorSettings unknown;
    unknown.illuminant = "sodium";
    std::array<std::array<double, 3>, 24> none{};
    EXPECT_FALSE(sim::ChartSensorColours(unknown, &none));

    // The raw frame under A, noiseless and without falloff: the middle of each patch is its colour times the light's
    // white point at the exposure's scale (the green of the second grey gives the scale).
    sim::SensorSettings a;
    a.illuminant = "blackbody";
    a.kelvin = 2856;
    a.falloff = false;
    a.shot_noise = false;
    a.read_noise = 0;
    sim::RawFrame f;
    ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), a, 480, 360, 0, &f));
    double r_per_g = 0, b_per_g = 0;
    ASSERT_TRUE(sim::SceneWhitePoint(a, &r_per_g, &b_per_g));
    const auto at = [&](int patch, int dx, int dy) {
        const std::array<double, 4> area = sim::ChartPatchArea(patch);
        const uint32_t x = (static_cast<uint32_t>((area[0] + area[2]) / 2 * f.width) & ~1u) + dx;
        const uint32_t y = (static_cast<uint32_t>((area[1] + area[3]) / 2 * f.height) & ~1u) + dy;
        return static_cast<double>(f.At(x, y)) - f.black;
    };
    // GRBG: green at (0, 0), red at (1, 0), blue at (0, 1).
    const double scale = at(19, 0, 0) / warm[19][1];
    for (int p : {2, 6, 13, 14, 17})
    {
        SCOPED_TRACE(p);
        EXPECT_NEAR(at(p, 0, 0), scale * warm[p][1], 1.0);
        EXPECT_NEAR(at(p, 1, 0), scale * warm[p][0] * r_per_g, 1.0);
        EXPECT_NEAR(at(p, 0, 1), scale * warm[p][2] * b_per_g, 1.0);
    }

    // The module's D65 matrix on the white-balanced colours: the published chart within 2.5 delta-E 2000 at most,
    // 1.2 on average.
    const std::array<double, 9> m = sim::SensorToSrgb(sim::DaylightSpectrum(6504));
    double sum = 0, worst = 0;
    for (int p = 0; p < 24; ++p)
    {
        const auto &c = d65[p];
        const std::array<double, 3> rgb = {m[0] * c[0] + m[1] * c[1] + m[2] * c[2],
                                           m[3] * c[0] + m[4] * c[1] + m[5] * c[2],
                                           m[6] * c[0] + m[7] * c[1] + m[8] * c[2]};
        const double e = sim::DeltaE2000(sim::LinearRgbToLab(rgb), sim::ChartReferenceLab(p));
        sum += e;
        worst = std::max(worst, e);
    }
    EXPECT_LT(sum / 24, 1.2);
    EXPECT_LT(worst, 2.5);
}

// The frame's middle grey: the median above black in 8-bit levels, over every row_step-th row; half the samples
// at one level and half at the next give the lower one, and clipped highlights do not move it as they move the mean.
TEST(SensorModel, TheMedianAboveBlackIsTheFramesMiddleGrey)
{
    const struct
    {
        std::vector<uint16_t> pixels; // 4 x 2
        uint32_t rowStep;
        double median, mean;
    } cases[] = {
        {{64, 64, 64, 64, 64, 64, 64, 64}, 1, 0.0, 0.0},
        {{104, 104, 104, 104, 108, 108, 108, 108}, 1, 10.0, 10.5},
        {{104, 104, 104, 108, 108, 108, 108, 108}, 1, 11.0, 10.625},
        {{104, 104, 104, 104, 1023, 1023, 1023, 1023}, 2, 10.0, 10.0},
        {{104, 104, 104, 104, 104, 1023, 1023, 1023}, 1, 10.0, 96.15625},
        {{1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023}, 1, 239.75, 239.75},
    };
    for (const auto &c : cases)
    {
        EXPECT_DOUBLE_EQ(c.median, sim::RawMedianAboveBlack(c.pixels.data(), 4, 2, c.rowStep)) << c.median;
        EXPECT_DOUBLE_EQ(c.mean, sim::RawMeanAboveBlack(c.pixels.data(), 4, 2, c.rowStep)) << c.mean;
    }
    EXPECT_DOUBLE_EQ(0.0, sim::RawMedianAboveBlack(nullptr, 4, 2));
}

TEST(StatsGenerator, FrameLevelsInOneWalkAreTheWholeFramesFigures)
{
    // Frames small and large, every row and every fourth (the last rows counted or not), against a plain count of
    // the rows counted.
    const struct
    {
        uint32_t width, height, rowStep;
    } cases[] = {{512, 1024, 1}, {512, 1023, 1}, {512, 4093, 4}, {512, 4092, 4}, {4096, 3072, 4}, {7, 5, 2}};
    for (const auto &c : cases)
    {
        std::vector<uint16_t> pixels(static_cast<size_t>(c.width) * c.height);
        uint32_t state = 12345;
        for (uint16_t &p : pixels)
        {
            state = state * 1664525u + 1013904223u;
            p = static_cast<uint16_t>(64 + (state >> 8) % 900);
        }
        uint64_t sum = 0, samples = 0;
        std::vector<uint64_t> counts(1024);
        for (uint32_t y = 0; y < c.height; y += c.rowStep)
            for (uint32_t x = 0; x < c.width; ++x)
            {
                sum += pixels[static_cast<size_t>(y) * c.width + x];
                ++counts[pixels[static_cast<size_t>(y) * c.width + x]];
                ++samples;
            }
        uint64_t seen = 0;
        uint32_t level = 0;
        while ((seen += counts[level]) * 2 < samples)
            ++level;
        const sim::RawLevels levels = sim::RawLevelsAboveBlack(pixels.data(), c.width, c.height, c.rowStep);
        const std::string name =
            std::to_string(c.width) + "x" + std::to_string(c.height) + "/" + std::to_string(c.rowStep);
        EXPECT_DOUBLE_EQ(levels.mean, (static_cast<double>(sum) / samples - 64) / 4.0) << name;
        EXPECT_DOUBLE_EQ(levels.median, (level - 64.0) / 4.0) << name;
        EXPECT_DOUBLE_EQ(levels.mean, sim::RawMeanAboveBlack(pixels.data(), c.width, c.height, c.rowStep)) << name;
        EXPECT_DOUBLE_EQ(levels.median, sim::RawMedianAboveBlack(pixels.data(), c.width, c.height, c.rowStep)) << name;
    }
}

// Levels above the top of the 10-bit range count as its top for the median, wherever in a row they lie (among the
// columns counted a cache line of 32 at a time or past them): 1022, 1023 on the limit and 1024 and 65535 past it.
TEST(StatsGenerator, RawLevelsCountSamplesAboveTheTopAsTheTop)
{
    const struct
    {
        std::vector<uint16_t> row;
        uint32_t median;
    } cases[] = {
        {{1022, 1022, 1022, 1023, 1023}, 1022},
        {{1022, 1023, 1023, 1022, 1023}, 1023},
        {{1022, 1024, 65535, 1022, 1024}, 1023},
        {{65535, 65535, 65535, 65535, 1022, 1022, 1022, 1022, 1022}, 1022},
        {{1022, 1022, 1022, 1022, 65535, 65535, 65535, 1024, 65535}, 1023},
    };
    for (const auto &c : cases)
    {
        const auto width = static_cast<uint32_t>(c.row.size());
        const sim::RawLevels levels = sim::RawLevelsAboveBlack(c.row.data(), width, 1, 1);
        EXPECT_DOUBLE_EQ(levels.median, (c.median - 64.0) / 4.0) << width << " samples, median " << c.median;
    }
    // Rows of a line of 32 samples, one short of it and one past it, and of two lines and one past, each sample at
    // 1022 in some of them and above the top (1024, 65535) in the others: with half the row (rounded up) at 1022 the
    // median is 1022 and one sample not counted, wherever it lies, makes it 1023; with one 1022 fewer it is 1023 and
    // one sample above the top counted below it makes it 1022.
    for (const uint32_t width : {31u, 32u, 33u, 64u, 65u})
        for (const uint32_t low : {(width + 1) / 2, (width + 1) / 2 - 1})
            for (uint32_t shift = 0; shift < width; ++shift)
            {
                std::vector<uint16_t> row(width);
                for (uint32_t x = 0; x < width; ++x)
                    row[x] = (x + shift) % width < low ? 1022 : (x % 2 == 0 ? 1024 : 65535);
                const double want = low * 2 >= width ? 1022 : 1023;
                const sim::RawLevels levels = sim::RawLevelsAboveBlack(row.data(), width, 1, 1);
                EXPECT_DOUBLE_EQ(levels.median, (want - 64.0) / 4.0)
                    << width << " samples, " << low << " at 1022 from " << (width - shift) % width;
            }
}

// A row's sum is taken in 32-bit lanes added up every 2^15 blocks of 16 samples: rows of the largest level on that
// many blocks, one block past it and a few samples more sum without loss.
TEST(StatsGenerator, RawLevelsSumLongRowsOfTheLargestLevelWhole)
{
    constexpr uint32_t kBlocks = 1u << 15;
    for (const uint32_t width : {16 * kBlocks, 16 * (kBlocks + 1), 16 * (2 * kBlocks) + 7})
    {
        const std::vector<uint16_t> row(width, 65535);
        for (const uint32_t rows : {1u, 2u})
        {
            std::vector<uint16_t> pixels;
            for (uint32_t r = 0; r < rows; ++r)
                pixels.insert(pixels.end(), row.begin(), row.end());
            const sim::RawLevels levels = sim::RawLevelsAboveBlack(pixels.data(), width, rows, 1);
            EXPECT_DOUBLE_EQ(levels.mean, (65535.0 - 64) / 4.0) << width << " x " << rows;
            EXPECT_DOUBLE_EQ(levels.median, (1023.0 - 64) / 4.0) << width << " x " << rows;
        }
    }
}

TEST(StatsGenerator, FocusBlurLowersTheFilterResponses)
{
    sim::SensorSettings s;
    s.read_noise = 0;
    s.shot_noise = false;
    sim::StatsOptions o;
    o.rgbs_width = 32;
    o.rgbs_height = 24;
    o.af_width = 16;
    o.af_height = 12;
    const uint64_t sharp = Sum(sim::GenerateStats(Render(s), nullptr, o).filter_exact[0]);
    s.lens_position = s.focus_position + 150;
    const uint64_t blurred = Sum(sim::GenerateStats(Render(s), nullptr, o).filter_exact[0]);
    EXPECT_LT(blurred * 2, sharp);
}

// The textured chart through the lens: both filters fall at every step away from focus, from a fraction of a
// pixel of blur on, so a focus sweep sees a peak at the in-focus position; a nearer object's area stays sharp
// at its own position while the rest blurs.
TEST(StatsGenerator, TexturedChartFiltersPeakAtFocusAndANearObjectHasItsOwn)
{
    sim::SensorSettings s;
    s.read_noise = 0;
    s.shot_noise = false;
    s.scene = sim::SceneKind::Texture;
    sim::StatsOptions o;
    o.rgbs_width = o.af_width = 32;
    o.rgbs_height = o.af_height = 24;
    uint64_t before[2] = {~0ull, ~0ull};
    for (int32_t off : {0, 5, 10, 20, 40, 80, 160, 320})
    {
        s.lens_position = s.focus_position + off;
        const sim::GeneratedStats g = sim::GenerateStats(Render(s), nullptr, o);
        for (int k = 0; k < 2; ++k)
        {
            const uint64_t now = Sum(g.filter_exact[k]);
            EXPECT_LT(now, before[k]) << "filter " << k << ", " << off << " positions from focus";
            before[k] = now;
        }
    }
    // The near object over the left half, sharp where the lens is; the far scene 100 positions away.
    s.lens_position = 300;
    s.focus_position = 400;
    s.near_focus_position = 300;
    s.near_area[0] = 0.0, s.near_area[1] = 0.0, s.near_area[2] = 0.5, s.near_area[3] = 1.0;
    const sim::GeneratedStats g = sim::GenerateStats(Render(s), nullptr, o);
    // Columns away from the border, where the blur of one side spreads into the other.
    uint64_t left = 0, right = 0;
    for (uint32_t i = 0; i < 32 * 24; ++i)
        if (i % 32 < 15)
            left += g.filter_exact[0][i];
        else if (i % 32 >= 17)
            right += g.filter_exact[0][i];
    EXPECT_GT(left, 4 * right);
}

TEST(StatsGenerator, WritesRecordsInTheOrderAsked)
{
    sim::SensorSettings s;
    sim::StatsOptions o;
    o.rgbs_width = 32;
    o.rgbs_height = 24;
    o.af_width = 16;
    o.af_height = 12;
    o.order = {106, 103, 102, 107, 101, 104, 108};
    const sim::RawFrame before = Render(s, 0), now = Render(s, 1);
    const sim::GeneratedStats g = sim::GenerateStats(now, &before, o);
    ASSERT_EQ(g.records.size(), o.order.size());
    size_t at = 0;
    for (size_t i = 0; i < o.order.size(); ++i)
    {
        EXPECT_EQ(g.records[i].first, o.order[i]);
        EXPECT_EQ(g.records[i].second, at);
        EXPECT_EQ(Get32(g.buffer, at), o.order[i]);
        at += (Get32(g.buffer, at + 4) + 7) & ~7u;
    }
    EXPECT_EQ(at, g.buffer.size());
    // Every pixel is in one histogram; without a second set its tables stay empty.
    uint64_t pixels = 0;
    for (const auto &t : g.histograms)
        pixels += std::accumulate(t.begin(), t.end(), uint64_t{0});
    EXPECT_EQ(pixels, 320u * 240);
    EXPECT_EQ(std::accumulate(g.histograms[4].begin(), g.histograms[4].end(), 0u), 0u);
    // Too many cells for the records: nothing is written.
    o.rgbs_width = 100;
    o.rgbs_height = 70;
    EXPECT_TRUE(sim::GenerateStats(now, &before, o).buffer.empty());
}
// The unit's cell means and histogram bins take the range from black to white as their full scale, as the black
// level's correction leaves it: white (a saturated pixel) reads as the largest value, black as 0, and the levels
// between in proportion (one step below white is below the top at 16 bits, and rounds to it at 8).
TEST(StatsGenerator, CellMeansAndHistogramsSpanBlackToWhite)
{
    struct Case
    {
        uint16_t sample;
        uint32_t mean16, mean8, bin;
        uint32_t saturated;
    };
    // Black 64, white 1023: 959 steps above black.
    const Case cases[] = {
        {1023, 65535, 255, 255, 4},
        {1022, 65467, 255, 255, 0}, // 958 / 959 of the range: the 8-bit mean and the bin round to the top
        {1000, 63963, 249, 249, 0},
        {544, 32802, 128, 128, 0}, // 480 of 959
        {64, 0, 0, 0, 0},
        {10, 0, 0, 0, 0}, // below black
    };
    for (const Case &c : cases)
    {
        sim::RawFrame f;
        f.width = f.height = 2;
        f.layout = sim::GrbgLayout();
        f.pixels.assign(4, c.sample);
        const sim::CellRange cell{0, 2, 0, 2};
        const sim::CellMeans wide = sim::MeasureCellMeans(f, cell, 16), narrow = sim::MeasureCellMeans(f, cell, 8);
        sim::HistogramTables tables{};
        sim::AddCellHistograms(f, cell, 1, tables);
        const uint32_t plane = f.layout.plane[f.Position(0, 0)] & 7;
        EXPECT_EQ(c.mean16, wide.planes[plane]) << c.sample;
        EXPECT_EQ(c.mean8, narrow.planes[plane]) << c.sample;
        EXPECT_EQ(1u, tables[plane][c.bin]) << c.sample;
        EXPECT_EQ(c.saturated, wide.saturated) << c.sample;
    }
}

} // namespace
