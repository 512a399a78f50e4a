// The simulated PSYS device's ISP model, stage by stage against pixels worked out by hand, its refusals, and what
// the device decides on a command's frame descriptors.
#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_isp.h"
#include "sim/psys/sim_psys_manifests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using sim::IspParams;
using sim::IspStatus;

// Every stage but the one under test leaves the samples alone: black 0 of white 1000 (a sample of 600 is 0.6), no
// shading, unit gains, identity matrix and curve.
IspParams Neutral()
{
    IspParams p;
    p.black.black = {0, 0, 0, 0};
    p.black.white = 1000;
    p.curve.points = {0.0f, 1.0f};
    return p;
}

struct Picture
{
    std::vector<uint8_t> bytes;
    uint32_t width, height;
    uint8_t Y(uint32_t x, uint32_t y) const
    {
        return bytes[y * width + x];
    }
    uint8_t Cb(uint32_t x, uint32_t y) const
    {
        return bytes[width * height + (y / 2) * width + (x / 2) * 2];
    }
    uint8_t Cr(uint32_t x, uint32_t y) const
    {
        return bytes[width * height + (y / 2) * width + (x / 2) * 2 + 1];
    }
};

IspStatus Render(const std::vector<uint16_t> &raw, uint32_t rw, uint32_t rh, const IspParams &p, uint32_t w, uint32_t h,
                 Picture *out)
{
    out->width = w;
    out->height = h;
    out->bytes.assign(static_cast<size_t>(w) * h * 3 / 2, 0);
    const sim::IspRawFrame in{raw.data(), rw, rh, static_cast<size_t>(rw) * 2};
    const sim::IspNv12Frame frame{out->bytes.data(), w, out->bytes.data() + static_cast<size_t>(w) * h, w, w, h};
    return sim::RunIsp(in, p, frame);
}

// One GRBG quad: Gr R / B Gb.
std::vector<uint16_t> Quad(uint16_t gr, uint16_t r, uint16_t b, uint16_t gb)
{
    return {gr, r, b, gb};
}

TEST(IspModel, EachStageAgainstAHandComputedPixel)
{
    struct Case
    {
        const char *stage;
        std::vector<uint16_t> quad;
        void (*tune)(IspParams &);
        uint8_t y, cb, cr;
    };
    const Case cases[] = {
        // 0.6 grey: Y = 16 + 219 x 0.6 = 147.4.
        {"none", Quad(600, 600, 600, 600), [](IspParams &) {}, 147, 128, 128},
        {"black level", Quad(700, 700, 700, 700),
         [](IspParams &p) {
             p.black.black = {100, 100, 100, 100};
             p.black.white = 1100;
         },
         147, 128, 128},
        // Only red's black differs: (640 - 100) / (1000 - 100) is green's 0.6.
        {"black per channel", Quad(600, 640, 600, 600),
         [](IspParams &p) {
             p.black.black = {0, 100, 0, 0};
             p.black.white = 1000;
         },
         147, 128, 128},
        {"shading grid", Quad(400, 400, 400, 400),
         [](IspParams &p) {
             p.shading.width = p.shading.height = 2;
             for (auto &g : p.shading.gain)
                 g.assign(4, 1.5f);
         },
         147, 128, 128},
        // Red twice green and blue: R 0.6, G and B 0.3; luma 0.4368.
        {"white-balance gain", Quad(300, 300, 300, 300),
         [](IspParams &p) {
             p.white_balance.gain = {2, 1, 1};
         },
         96, 120, 162},
        {"exposure", Quad(300, 300, 300, 300), [](IspParams &p) { p.white_balance.exposure = 2; }, 147, 128, 128},
        // Red only, the matrix swapping red and blue: blue 0.6.
        {"matrix", Quad(0, 600, 0, 0), [](IspParams &p) { p.matrix.m = {0, 0, 1, 0, 1, 0, 1, 0, 0}; }, 25, 195, 122},
        // Through (0, 0), (0.5, 0.3), (1, 1): 0.6 becomes 0.44.
        {"tone curve", Quad(600, 600, 600, 600),
         [](IspParams &p) {
             p.curve.points = {0.0f, 0.3f, 1.0f};
         },
         112, 128, 128},
    };
    for (const Case &c : cases)
    {
        IspParams p = Neutral();
        c.tune(p);
        Picture out;
        ASSERT_EQ(IspStatus::Ok, Render(c.quad, 2, 2, p, 2, 2, &out)) << c.stage;
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x)
                EXPECT_EQ(c.y, out.Y(x, y)) << c.stage;
        EXPECT_EQ(c.cb, out.Cb(0, 0)) << c.stage;
        EXPECT_EQ(c.cr, out.Cr(0, 0)) << c.stage;
    }
}

// Every site is demosaiced on its own: a green site keeps its own green (Gr 0.4 gives Y 104, Gb 0.8 Y 191), a red or
// blue site takes the greens around it (0.6, Y 147), and with red and blue at that 0.6 the colour stays grey.
TEST(IspModel, EachGreenSiteKeepsItsGreenAndTheOthersTakeTheGreensAround)
{
    Picture out;
    ASSERT_EQ(IspStatus::Ok, Render(Quad(400, 600, 600, 800), 2, 2, Neutral(), 2, 2, &out));
    EXPECT_EQ(104, out.Y(0, 0));
    EXPECT_EQ(147, out.Y(1, 0));
    EXPECT_EQ(147, out.Y(0, 1));
    EXPECT_EQ(191, out.Y(1, 1));
    EXPECT_EQ(128, out.Cb(0, 0));
    EXPECT_EQ(128, out.Cr(0, 0));
}

TEST(IspModel, TheDemosaicFindsRedWhereTheOrderPutsIt)
{
    // A red-only quad in each of the four orders: Y 16 + 219 x 0.2126 x 0.6.
    for (uint32_t site = 0; site < 4; ++site)
    {
        std::vector<uint16_t> quad(4, 0);
        quad[site] = 600;
        IspParams p = Neutral();
        p.demosaic.red_site = site;
        Picture out;
        ASSERT_EQ(IspStatus::Ok, Render(quad, 2, 2, p, 2, 2, &out));
        EXPECT_EQ(44, out.Y(0, 0)) << site;
        EXPECT_EQ(113, out.Cb(0, 0)) << site;
        EXPECT_EQ(195, out.Cr(0, 0)) << site;
    }
}

TEST(IspModel, TheScalerInterpolatesBetweenPixelCentresAndHoldsTheEdges)
{
    // Eight columns, four black then four of 0.9 grey, onto sixteen: output centres at source columns -0.25, 0.25,
    // 0.75, ...; the two beside the step are a quarter and three quarters of the way up (16 + 197.1 x 0.25, x 0.75).
    std::vector<uint16_t> raw(16);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            raw[y * 8 + x] = x < 4 ? 0 : 900;
    Picture out;
    ASSERT_EQ(IspStatus::Ok, Render(raw, 8, 2, Neutral(), 16, 2, &out));
    for (uint32_t x = 0; x < 16; ++x)
        EXPECT_EQ(x < 7 ? 16 : x == 7 ? 65 : x == 8 ? 164 : 213, out.Y(x, 0)) << x;
    // Down to one pair of columns the scaler is an area filter: a tent over four columns either side of each output's
    // centre (1.5 and 5.5), which reaches an eighth of its weight into the other half.
    ASSERT_EQ(IspStatus::Ok, Render(raw, 8, 2, Neutral(), 2, 2, &out));
    EXPECT_EQ(41, out.Y(0, 0));
    EXPECT_EQ(188, out.Y(1, 0));
}

// The scaler at any ratio and width weighs each output's source columns by the tent its rule gives: output i of n sits
// at (i + 0.5) / n of the row (chroma at each pair's left column, or between its columns for a still), its tent is
// half a source-per-output wide either way (at least one column). A row whose colours rise evenly along it keeps each
// site's colour through the demosaic, so each output is the tent's mean of the columns' codes. Widths on either side
// of a group of eight outputs, down-scales whose taps spread wider than a few columns, enlargements and 1:1.
TEST(IspModel, TheScalerWeighsEachOutputsColumnsByItsTentAtAnyWidth)
{
    struct Case
    {
        uint32_t from, to;
    };
    constexpr Case kCases[] = {{64, 60}, {64, 40}, {48, 48}, {16, 48},     {256, 20},
                               {34, 30}, {18, 16}, {36, 34}, {2048, 1920}, {512, 16}};
    for (const Case &c : kCases)
        for (const sim::IspCoding coding : {sim::IspCoding::Video709, sim::IspCoding::Still601Full})
        {
            const bool still = coding == sim::IspCoding::Still601Full;
            SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.to) + (still ? ", still" : ""));
            // Red rising, blue falling and green flat along the row, the same on both rows.
            auto level = [&](uint32_t channel, double x) {
                const double u = (x + 0.5) / c.from;
                return channel == 0 ? 0.1 + 0.8 * u : channel == 1 ? 0.5 : 0.9 - 0.8 * u;
            };
            std::vector<uint16_t> raw(static_cast<size_t>(c.from) * 4);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < c.from; ++x)
                {
                    // GRBG: green, red / blue, green.
                    const uint32_t channel = (y + x) % 2 == 0 ? 1 : y % 2 == 0 ? 0 : 2;
                    raw[y * c.from + x] = static_cast<uint16_t>(std::lround(1000 * level(channel, x)));
                }
            IspParams p = Neutral();
            p.coding = coding;
            Picture out;
            ASSERT_EQ(IspStatus::Ok, Render(raw, c.from, 4, p, c.to, 4, &out));
            // The codes of column x before rounding: luma, Cb, Cr.
            auto code = [&](uint32_t k, double x) {
                const double r = level(0, x), g = level(1, x), b = level(2, x);
                const double l = still ? 0.299 * r + 0.587 * g + 0.114 * b : 0.2126 * r + 0.7152 * g + 0.0722 * b;
                if (k == 0)
                    return still ? 255 * l : 16 + 219 * l;
                return 128 + (still ? 255.0 : 224.0) * (k == 1 ? (b - l) / 1.772 : (r - l) / 1.402) *
                                 (still    ? 1.0
                                  : k == 1 ? 1.772 / 1.8556
                                           : 1.402 / 1.5748);
            };
            // The tent's mean of the codes of output i of n spaced `spacing` apart from `offset`; false where the
            // tent reaches the two columns at either end, whose demosaic mirrors the row.
            auto tent = [&](uint32_t k, uint32_t i, uint32_t n, double spacing, double offset, double *mean) {
                const double ratio = static_cast<double>(c.from) / (n * spacing);
                const double half = std::max(1.0, spacing * ratio), centre = (spacing * i + offset) * ratio - 0.5;
                double sum = 0, weights = 0;
                for (int64_t x = static_cast<int64_t>(std::floor(centre - half)); x <= centre + half; ++x)
                {
                    const double w = 1 - std::fabs(static_cast<double>(x) - centre) / half;
                    if (w <= 0)
                        continue;
                    if (x < 2 || x + 2 >= static_cast<int64_t>(c.from))
                        return false;
                    sum += w * code(k, static_cast<double>(x));
                    weights += w;
                }
                *mean = sum / weights;
                return true;
            };
            uint32_t compared = 0;
            for (uint32_t y = 0; y < 4; y += 2)
            {
                for (uint32_t x = 0; x < c.to; ++x)
                {
                    double want = 0;
                    if (tent(0, x, c.to, 1, 0.5, &want))
                    {
                        EXPECT_NEAR(want, out.Y(x, y), 1.0) << "luma at " << x;
                        ++compared;
                    }
                }
                for (uint32_t x = 0; x < c.to; x += 2)
                    for (uint32_t k = 1; k < 3; ++k)
                    {
                        double want = 0;
                        if (tent(k, x / 2, c.to / 2, 2, still ? 1.0 : 0.5, &want))
                        {
                            EXPECT_NEAR(want, k == 1 ? out.Cb(x, y) : out.Cr(x, y), 1.0)
                                << (k == 1 ? "Cb" : "Cr") << " at " << x;
                            ++compared;
                        }
                    }
            }
            // Most of each row is away from its ends.
            EXPECT_GT(compared, c.to);
        }
}

// A horizontal edge between two greys shows no colour on either side of it (the quad model took red from the upper
// row of each quad and blue from the lower, so the rows at an edge came out orange above and cyan below).
TEST(IspModel, AHorizontalEdgeBetweenGreysStaysGrey)
{
    constexpr uint32_t kW = 16, kH = 16;
    for (uint32_t edge : {7u, 8u})
    {
        SCOPED_TRACE(edge);
        std::vector<uint16_t> raw(kW * kH);
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x)
                raw[y * kW + x] = y < edge ? 100 : 800;
        Picture out;
        ASSERT_EQ(IspStatus::Ok, Render(raw, kW, kH, Neutral(), kW, kH, &out));
        for (uint32_t y = 0; y < kH; y += 2)
            for (uint32_t x = 0; x < kW; x += 2)
            {
                EXPECT_NEAR(128, out.Cb(x, y), 1) << x << "," << y;
                EXPECT_NEAR(128, out.Cr(x, y), 1) << x << "," << y;
            }
    }
}

TEST(IspModel, FramesAndRecordsItCannotRunAreRefused)
{
    const std::vector<uint16_t> raw(16, 500);
    struct Case
    {
        const char *what;
        uint32_t rw, rh, w, h;
        void (*tune)(IspParams &);
        IspStatus status;
    };
    const Case cases[] = {
        {"even sizes", 4, 4, 4, 4, [](IspParams &) {}, IspStatus::Ok},
        {"input width 0", 0, 4, 4, 4, [](IspParams &) {}, IspStatus::EmptyFrame},
        {"output height 0", 4, 4, 4, 0, [](IspParams &) {}, IspStatus::EmptyFrame},
        {"odd input width", 3, 4, 4, 4, [](IspParams &) {}, IspStatus::OddSize},
        {"odd output height", 4, 4, 4, 3, [](IspParams &) {}, IspStatus::OddSize},
        {"black just below white", 4, 4, 4, 4, [](IspParams &p) { p.black.black[2] = 999; }, IspStatus::Ok},
        {"black at white", 4, 4, 4, 4, [](IspParams &p) { p.black.black[2] = 1000; }, IspStatus::Params},
        {"one curve point", 4, 4, 4, 4, [](IspParams &p) { p.curve.points = {0.5f}; }, IspStatus::Params},
        {"a short grid", 4, 4, 4, 4,
         [](IspParams &p) {
             p.shading.width = p.shading.height = 2;
             for (auto &g : p.shading.gain)
                 g.assign(3, 1.0f);
         },
         IspStatus::Params},
        {"a matrix entry not a number", 4, 4, 4, 4,
         [](IspParams &p) { p.matrix.m[4] = std::numeric_limits<float>::quiet_NaN(); }, IspStatus::Params},
        {"an infinite exposure", 4, 4, 4, 4,
         [](IspParams &p) { p.white_balance.exposure = std::numeric_limits<float>::infinity(); }, IspStatus::Params},
        {"the largest finite gain", 4, 4, 4, 4,
         [](IspParams &p) { p.white_balance.gain[0] = std::numeric_limits<float>::max(); }, IspStatus::Ok},
        {"red site 3", 4, 4, 4, 4, [](IspParams &p) { p.demosaic.red_site = 3; }, IspStatus::Ok},
        {"red site 4", 4, 4, 4, 4, [](IspParams &p) { p.demosaic.red_site = 4; }, IspStatus::Params},
    };
    for (const Case &c : cases)
    {
        IspParams p = Neutral();
        c.tune(p);
        Picture out;
        EXPECT_EQ(c.status, Render(raw, c.rw, c.rh, p, c.w, c.h, &out)) << c.what;
    }
    // A stride one sample short of the row.
    std::vector<uint8_t> nv12(24);
    const sim::IspRawFrame in{raw.data(), 4, 4, 6};
    const sim::IspNv12Frame frame{nv12.data(), 4, nv12.data() + 16, 4, 4, 4};
    EXPECT_EQ(IspStatus::Stride, sim::RunIsp(in, Neutral(), frame));
}

// A record's digest tells records apart by every value a stage runs with: equal records give equal digests, a
// record changed in any one value gives another, and a curve or grid of another length never runs into the next
// stage's values.
TEST(IspModel, TheRecordsDigestChangesWithEveryValueTheStagesRunWith)
{
    const IspParams base = sim::DefaultIspParams(1920, 1080);
    const uint64_t digest = sim::IspParamsDigest(base);
    IspParams copy = base;
    copy.curve.points.reserve(copy.curve.points.size() * 4);
    EXPECT_EQ(digest, sim::IspParamsDigest(copy)) << "storage is no part of the record";
    struct Change
    {
        const char *what;
        void (*apply)(IspParams &);
    };
    const Change changes[] = {
        {"a black level", [](IspParams &p) { p.black.black[3] += 1; }},
        {"the white level", [](IspParams &p) { p.black.white -= 1; }},
        {"a shading gain", [](IspParams &p) { p.shading.gain[2].back() *= 1.001f; }},
        {"the shading grid's shape", [](IspParams &p) { std::swap(p.shading.width, p.shading.height); }},
        {"a white-balance gain", [](IspParams &p) { p.white_balance.gain[0] *= 1.001f; }},
        {"the exposure gain", [](IspParams &p) { p.white_balance.exposure = 2; }},
        {"the Bayer order", [](IspParams &p) { p.demosaic.red_site = 0; }},
        {"a matrix coefficient", [](IspParams &p) { p.matrix.m[4] += 0.001f; }},
        {"a curve point", [](IspParams &p) { p.curve.points[1] += 0.001f; }},
        {"the curve's length", [](IspParams &p) { p.curve.points.push_back(1.0f); }},
        {"the coding", [](IspParams &p) { p.coding = sim::IspCoding::Still601Full; }},
        // The same floats, moved from the end of one stage's list to the start of the next one's.
        {"a grid's gain moved to the next grid",
         [](IspParams &p) {
             p.shading.gain[2].push_back(p.shading.gain[3].front());
             p.shading.gain[3].erase(p.shading.gain[3].begin());
         }},
    };
    for (const Change &c : changes)
    {
        IspParams changed = base;
        c.apply(changed);
        EXPECT_NE(digest, sim::IspParamsDigest(changed)) << c.what;
    }
}

TEST(IspModel, TheDefaultsUndoTheModulesShadingAndWhitePoint)
{
    const IspParams p = sim::DefaultIspParams(2048, 1152);
    EXPECT_EQ(64.0f, p.black.black[0]);
    EXPECT_EQ(1023.0f, p.black.white);
    ASSERT_EQ(17u, p.shading.width);
    ASSERT_EQ(13u, p.shading.height);
    // No gain at the centre knot, the most in the corners.
    EXPECT_NEAR(1.0f, p.shading.gain[0][6 * 17 + 8], 1e-6);
    EXPECT_GT(p.shading.gain[0][0], 1.3f);
    EXPECT_FLOAT_EQ(p.shading.gain[0][0], p.shading.gain[3][12 * 17 + 16]);
    EXPECT_EQ(1.0f, p.white_balance.gain[1]);
    // No gain beyond the stages': the picture's level is the exposure's (a frame scaled here would be over-exposed by
    // what the exposure loop never sees).
    EXPECT_EQ(1.0f, p.white_balance.exposure);
    // The sRGB curve: 0.18 is encoded as 0.4614.
    Picture out;
    IspParams curve = Neutral();
    curve.curve = p.curve;
    ASSERT_EQ(IspStatus::Ok, Render(Quad(180, 180, 180, 180), 2, 2, curve, 2, 2, &out));
    EXPECT_EQ(117, out.Y(0, 0));
}

// The device's decision on a command's data terminals.
struct Terminals
{
    ka_qmz_frame_descriptor in{}, out{};
    uint32_t in_size = 0, out_size = 0;
};

// A row of a unit's decision on changed terminals: the decision and, unless the terminals are not the unit's, the
// error word.
struct DecisionCase
{
    const char *what;
    void (*change)(Terminals &);
    orvex::sim::PsysIspDecision decision;
    uint32_t error;
};

Terminals VideoRoad()
{
    Terminals t;
    t.in.frame_format_type = orvex::sim::kPsysFormatRaw10Grbg;
    t.in.bits_per_pixel = 16;
    t.in.width = 64;
    t.in.height = 32;
    t.in.stride = 128;
    t.out.frame_format_type = orvex::sim::kPsysFormatYuv420;
    t.out.bits_per_pixel = 8;
    t.out.width = 32;
    t.out.height = 16;
    t.out.stride = 32;
    t.out.plane_count = 2;
    t.out.plane_offsets[1] = 32 * 16;
    t.in_size = 128 * 32;
    t.out_size = 32 * 16 * 3 / 2;
    return t;
}

// A 2 x 2 grid of one gain per channel: every quad of the frame takes it.
sim::IspShading UniformShading(const std::array<float, 4> &gain)
{
    sim::IspShading s;
    s.width = s.height = 2;
    for (uint32_t c = 0; c < 4; ++c)
        s.gain[c].assign(4, gain[c]);
    return s;
}

// The shading stage on its own, as the statistics units see a frame behind it: each sample's level above its
// channel's black times its channel's gain, held at white; the Bayer order decides which sample is which channel.
TEST(IspModel, TheShadingStageAloneScalesEachSampleAboveItsBlack)
{
    sim::IspBlackLevel black;
    black.black = {64, 64, 64, 64};
    black.white = 1023;
    const struct
    {
        const char *what;
        uint32_t red_site;
        std::array<uint16_t, 4> quad;     // top left, top right, bottom left, bottom right
        std::array<float, 4> gain;        // Gr, R, B, Gb
        std::array<uint16_t, 4> expected; // the same sites
    } cases[] = {
        {"GRBG, red twice", 1, {164, 164, 164, 164}, {1, 2, 1, 1}, {164, 264, 164, 164}},
        {"RGGB, red twice", 0, {164, 164, 164, 164}, {1, 2, 1, 1}, {264, 164, 164, 164}},
        {"BGGR, blue three times", 3, {164, 164, 164, 164}, {1, 1, 3, 1}, {364, 164, 164, 164}},
        {"each green its own", 1, {164, 164, 164, 164}, {1.5f, 1, 1, 0.5f}, {214, 164, 164, 114}},
        // 64 + 959 * 1 is white itself; one code more of gain passes it and is held there.
        {"white kept", 1, {1023, 1023, 1023, 1023}, {1, 1, 1, 1}, {1023, 1023, 1023, 1023}},
        {"held at white", 1, {544, 544, 544, 544}, {2, 2.01f, 1.9f, 1}, {1023, 1023, 976, 544}},
        {"below black stays at black", 1, {60, 60, 60, 60}, {2, 2, 2, 2}, {64, 64, 64, 64}},
    };
    for (const auto &c : cases)
    {
        std::vector<uint16_t> frame = {c.quad[0], c.quad[1], c.quad[2], c.quad[3]};
        const std::vector<uint16_t> source = frame;
        ASSERT_TRUE(sim::ApplyShading(UniformShading(c.gain), black, c.red_site, frame.data(), 2, 2)) << c.what;
        EXPECT_EQ(frame, std::vector<uint16_t>(c.expected.begin(), c.expected.end())) << c.what;
        // From the samples into other storage: the same, the samples left as they were.
        std::vector<uint16_t> shaded(4, 7);
        ASSERT_TRUE(sim::ApplyShading(UniformShading(c.gain), black, c.red_site, source.data(), shaded.data(), 2, 2))
            << c.what;
        EXPECT_EQ(shaded, frame) << c.what;
        EXPECT_EQ(source, std::vector<uint16_t>(c.quad.begin(), c.quad.end())) << c.what;
    }
}

// Samples of every level up to past white, in a sequence that repeats across the rows at no multiple of their width.
std::vector<uint16_t> ShadingRamp(size_t n)
{
    std::vector<uint16_t> samples(n);
    for (size_t i = 0; i < n; ++i)
        samples[i] = static_cast<uint16_t>((i * 37) % 1100);
    return samples;
}

// Rows of a single span between two knots whose length lies on either side of the widest lanes' sixteen samples and
// twice that (a quad short, on it, a quad past): every sample takes its channel's gain above black, held at white, in
// each form of the lanes, none of a row's last samples left behind a whole group.
TEST(IspModel, TheShadingStageAloneShadesEverySampleOnEitherSideOfAGroupOfLanes)
{
    struct Restore
    {
        ~Restore()
        {
            sim::SetIspLanes(sim::IspLanes::Widest);
        }
    } restore;
    sim::IspBlackLevel black;
    black.white = 1023;
    const std::array<float, 4> gain = {1.5f, 2.0f, 0.75f, 1.25f}; // Gr, R, B, Gb
    // GRBG: Gr and R on the first row, B and Gb on the second.
    const uint32_t channel[2][2] = {{sim::kIspGr, sim::kIspR}, {sim::kIspB, sim::kIspGb}};
    for (const sim::IspLanes lanes : {sim::IspLanes::Widest, sim::IspLanes::Wide})
        for (const uint32_t width : {14u, 16u, 18u, 30u, 32u, 34u})
        {
            SCOPED_TRACE(testing::Message() << width << " samples a row, lanes " << static_cast<int>(lanes));
            sim::SetIspLanes(lanes);
            const std::vector<uint16_t> source = ShadingRamp(2 * size_t{width});
            std::vector<uint16_t> shaded(source.size(), 0);
            ASSERT_TRUE(
                sim::ApplyShading(UniformShading(gain), black, 1, source.data(), shaded.data(), width, 2));
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < width; ++x)
                {
                    const size_t i = size_t{y} * width + x;
                    const float level = 64 + std::max(0.0f, source[i] - 64.0f) * gain[channel[y][x % 2]];
                    EXPECT_EQ(shaded[i], static_cast<uint16_t>(std::min(level, 1023.0f) + 0.5f))
                        << "row " << y << " column " << x;
                }
        }
}

// A frame of many quads (a count that is no multiple of a vector's) on one and on several threads: in place and from
// the samples into other storage the same.
TEST(IspModel, TheShadingStageAloneShadesALargeFrameInPlaceAsIntoOtherStorage)
{
    constexpr uint32_t kW = 1002, kH = 12;
    const IspParams p = sim::DefaultIspParams(kW, kH);
    const std::vector<uint16_t> source = ShadingRamp(kW * kH);
    for (uint32_t threads : {1u, 3u})
    {
        SCOPED_TRACE(threads);
        std::vector<uint16_t> in_place = source, into(source.size(), 0);
        ASSERT_TRUE(sim::ApplyShading(p.shading, p.black, 1, in_place.data(), kW, kH, threads));
        ASSERT_TRUE(sim::ApplyShading(p.shading, p.black, 1, source.data(), into.data(), kW, kH, threads));
        EXPECT_EQ(in_place, into);
        EXPECT_NE(in_place, source);
    }
}

// Blacks of whole 16-bit levels are taken off in 16-bit lanes, others as floats: both give what the stage gave
// before, pinned by digests, at the edges of that choice (a black of 0, and of 65535, the largest whole level a sample
// holds; a half level beside each), with blacks that differ by channel, on samples across the 16-bit range.
TEST(IspModel, TheShadingStageAloneGivesWhatItGaveForWholeAndPartBlacks)
{
    constexpr uint32_t kW = 1002, kH = 12;
    const IspParams p = sim::DefaultIspParams(kW, kH);
    std::vector<uint16_t> source(static_cast<size_t>(kW) * kH);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint16_t>((i * 7919) % 65536);
    struct Case
    {
        const char *what;
        std::array<float, 4> black;
        float white;
        uint64_t digest;
    };
    const Case cases[] = {
        {"the sensor's black", {64, 64, 64, 64}, 1023, 0x8a954d1b0dd345a4ull},
        {"a black of 0", {0, 0, 0, 0}, 1023, 0xf300e0ffb22cffc4ull},
        {"blacks by channel", {64, 65, 66, 63}, 1023, 0x5846a05ec81e3e07ull},
        {"a half level", {64.5f, 64, 64, 64}, 1023, 0x67882c1b3adfcb7bull},
        {"the largest whole level", {65535, 65535, 65535, 65535}, 65535.5f, 0x2f06ba926feedbf5ull},
        {"a part level below it", {65534.5f, 65535, 65534, 65535}, 65535.5f, 0x2b2649bfa2ad3e15ull},
    };
    for (const Case &c : cases)
    {
        sim::IspBlackLevel black;
        black.black = c.black;
        black.white = c.white;
        std::vector<uint16_t> shaded(source.size());
        ASSERT_TRUE(sim::ApplyShading(p.shading, black, 1, source.data(), shaded.data(), kW, kH)) << c.what;
        const uint64_t digest = sim::DigestMore(0xcbf29ce484222325ull, shaded.data(), shaded.size() * 2);
        EXPECT_EQ(digest, c.digest) << c.what << std::hex << " 0x" << digest;
    }
}

// A white above the largest 16-bit level holds the shaded levels at the largest, in the vector body and the tail
// alike (a level past it once wrapped or was undefined); a negative gain, which would shade a level below zero, is
// refused.
TEST(IspModel, AWhiteAboveTheLargestLevelHoldsTheLevelsThereAndANegativeGainIsRefused)
{
    constexpr uint32_t kW = 1002, kH = 4;
    IspParams p = sim::DefaultIspParams(kW, kH);
    for (auto &g : p.shading.gain)
        std::fill(g.begin(), g.end(), 2.0f);
    std::vector<uint16_t> source(static_cast<size_t>(kW) * kH);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint16_t>(30000 + (i * 7919) % 35536);
    const auto shade = [&](float white, std::vector<uint16_t> *out) {
        sim::IspBlackLevel black;
        black.black = {64, 64, 64, 64};
        black.white = white;
        out->assign(source.size(), 0);
        return sim::ApplyShading(p.shading, black, 1, source.data(), out->data(), kW, kH);
    };
    std::vector<uint16_t> largest, above;
    ASSERT_TRUE(shade(65535.0f, &largest));
    for (const float white : {65535.5f, 65536.0f, 1e9f, std::numeric_limits<float>::infinity()})
    {
        ASSERT_TRUE(shade(white, &above)) << white;
        EXPECT_EQ(above, largest) << white;
    }
    // Every sample of 32768 or more, twice over black, reaches the top: the last ones lie in the row's tail.
    size_t top = 0;
    for (size_t i = 0; i < source.size(); ++i)
        top += source[i] >= 32800 && largest[i] == 65535 ? 1 : 0;
    EXPECT_EQ(top,
              static_cast<size_t>(std::count_if(source.begin(), source.end(), [](uint16_t v) { return v >= 32800; })));
    p.shading.gain[0][3] = -0.0f;
    EXPECT_TRUE(shade(1023.0f, &above)) << "a gain of zero shades to black";
    p.shading.gain[0][3] = -0.001f;
    EXPECT_FALSE(shade(1023.0f, &above));
}

// A strip of the frame's rows shaded alone is those rows of the frame shaded whole, wherever it starts and ends (the
// first and last rows, one quad row, every row): no row is read or written outside the strip's storage.
TEST(IspModel, AStripOfRowsShadedAloneIsThoseRowsOfTheWholeFrame)
{
    constexpr uint32_t kW = 1002, kH = 24;
    const IspParams p = sim::DefaultIspParams(kW, kH);
    const std::vector<uint16_t> source = ShadingRamp(kW * kH);
    std::vector<uint16_t> whole(source.size());
    ASSERT_TRUE(sim::ApplyShading(p.shading, p.black, 1, source.data(), whole.data(), kW, kH));
    const std::pair<uint32_t, uint32_t> strips[] = {{0, 2}, {0, kH}, {10, 12}, {4, 18}, {kH - 2, kH}, {6, 6}};
    for (const auto &[first, end] : strips)
    {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(end));
        std::vector<uint16_t> rows(static_cast<size_t>(end - first) * kW + 1, 7);
        ASSERT_TRUE(sim::ApplyShadingRows(p.shading, p.black, 1, source.data(), kW, kH, first, end, rows.data()));
        EXPECT_TRUE(std::equal(rows.begin(), rows.end() - 1, whole.begin() + static_cast<ptrdiff_t>(first) * kW));
        EXPECT_EQ(rows.back(), 7); // nothing past the strip
    }
    // Rows that split a quad, run backwards or leave the frame are refused, the storage untouched.
    const std::pair<uint32_t, uint32_t> refused[] = {{1, 4}, {0, 3}, {8, 6}, {0, kH + 2}, {kH, kH + 2}};
    for (const auto &[first, end] : refused)
    {
        std::vector<uint16_t> rows(static_cast<size_t>(kH + 2) * kW, 7);
        EXPECT_FALSE(sim::ApplyShadingRows(p.shading, p.black, 1, source.data(), kW, kH, first, end, rows.data()))
            << first << ".." << end;
        EXPECT_EQ(rows, std::vector<uint16_t>(rows.size(), 7));
    }
}

// Across the frame the gains blend between the knots as the picture's stage places them: a grid rising from 1 on
// the left to 2 on the right gives the first quad column nearly 1 and the last nearly 2, the middle 1.5.
TEST(IspModel, TheShadingStageAloneBlendsItsKnotsAcrossTheFrame)
{
    sim::IspShading s;
    s.width = s.height = 2;
    for (auto &g : s.gain)
        g = {1, 2, 1, 2};
    sim::IspBlackLevel black;
    black.black = {0, 0, 0, 0};
    black.white = 1023;
    constexpr uint32_t kW = 8, kH = 2;
    std::vector<uint16_t> frame(kW * kH, 100);
    ASSERT_TRUE(sim::ApplyShading(s, black, 1, frame.data(), kW, kH));
    // Quad centres at 1/8, 3/8, 5/8 and 7/8 of the width.
    const uint16_t expected[4] = {113, 138, 163, 188};
    for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t x = 2 * q; x < 2 * q + 2; ++x)
            for (uint32_t y = 0; y < kH; ++y)
                EXPECT_EQ(frame[y * kW + x], expected[q]) << x << "," << y;
}

// A grid the stage cannot use, or a frame of an odd or zero size, leaves the frame as it came.
TEST(IspModel, TheShadingStageAloneRefusesWhatItCannotUse)
{
    sim::IspBlackLevel black;
    const std::vector<uint16_t> raw(16, 300);
    sim::IspShading one = UniformShading({2, 2, 2, 2});
    one.width = 1;
    sim::IspShading shortGrid = UniformShading({2, 2, 2, 2});
    shortGrid.gain[2].resize(3);
    sim::IspShading notFinite = UniformShading({2, 2, 2, 2});
    notFinite.gain[1][0] = std::numeric_limits<float>::quiet_NaN();
    sim::IspBlackLevel high;
    high.black = {1023, 64, 64, 64};
    const struct
    {
        const char *what;
        sim::IspShading shading;
        sim::IspBlackLevel black;
        uint32_t red_site, width, height;
    } cases[] = {
        {"one knot across", one, black, 1, 4, 4},
        {"a short channel", shortGrid, black, 1, 4, 4},
        {"a gain not a number", notFinite, black, 1, 4, 4},
        {"black at white", UniformShading({2, 2, 2, 2}), high, 1, 4, 4},
        {"red site 4", UniformShading({2, 2, 2, 2}), black, 4, 4, 4},
        {"odd width", UniformShading({2, 2, 2, 2}), black, 1, 3, 4},
        {"odd height", UniformShading({2, 2, 2, 2}), black, 1, 4, 3},
        {"no rows", UniformShading({2, 2, 2, 2}), black, 1, 4, 0},
    };
    for (const auto &c : cases)
    {
        std::vector<uint16_t> frame = raw;
        EXPECT_FALSE(sim::ApplyShading(c.shading, c.black, c.red_site, frame.data(), c.width, c.height)) << c.what;
        EXPECT_EQ(frame, raw) << c.what;
    }
    // The smallest it takes: 2 x 2 knots on one quad.
    std::vector<uint16_t> quad(4, 164);
    EXPECT_TRUE(sim::ApplyShading(UniformShading({2, 2, 2, 2}), black, 1, quad.data(), 2, 2));
    EXPECT_EQ(quad, std::vector<uint16_t>(4, 264));
}

TEST(PsysIsp, TheDeviceChecksEveryDescriptorAgainstItsBuffers)
{
    using orvex::sim::PsysIspDecision;
    const DecisionCase cases[] = {
        {"the video road", [](Terminals &) {}, PsysIspDecision::Run, 0},
        {"another input format", [](Terminals &t) { t.in.frame_format_type = orvex::sim::kPsysFormatYuv420; },
         PsysIspDecision::NotIsp, 0},
        {"raw out", [](Terminals &t) { t.out.frame_format_type = orvex::sim::kPsysFormatRaw10Grbg; },
         PsysIspDecision::NotIsp, 0},
        {"the last Bayer order", [](Terminals &t) { t.in.frame_format_type = orvex::sim::kPsysFormatRaw10Grbg + 3; },
         PsysIspDecision::Run, 0},
        {"past the Bayer orders", [](Terminals &t) { t.in.frame_format_type = orvex::sim::kPsysFormatRaw10Grbg + 4; },
         PsysIspDecision::NotIsp, 0},
        {"input one byte short", [](Terminals &t) { t.in_size -= 1; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameTooSmall},
        {"output exactly its size", [](Terminals &t) { t.out_size = 32 * 16 * 3 / 2; }, PsysIspDecision::Run, 0},
        {"output one byte short", [](Terminals &t) { t.out_size -= 1; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameTooSmall},
        {"chroma plane inside the luma", [](Terminals &t) { t.out.plane_offsets[1] = 32 * 16 - 32; },
         PsysIspDecision::Refuse, orvex::sim::kPsysErrorFrameTooSmall},
        {"chroma plane past the buffer", [](Terminals &t) { t.out.plane_offsets[1] = 32 * 16 + 1; },
         PsysIspDecision::Refuse, orvex::sim::kPsysErrorFrameTooSmall},
        {"width 0", [](Terminals &t) { t.out.width = 0; }, PsysIspDecision::Refuse, orvex::sim::kPsysErrorFrameSize},
        {"odd output width", [](Terminals &t) { t.out.width = 31; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameSize},
        {"odd input height", [](Terminals &t) { t.in.height = 31; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameSize},
        {"input stride below the row", [](Terminals &t) { t.in.stride = 126; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameSize},
        {"8-bit samples", [](Terminals &t) { t.in.bits_per_pixel = 8; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameSize},
    };
    for (const DecisionCase &c : cases)
    {
        Terminals t = VideoRoad();
        c.change(t);
        std::vector<uint8_t> in(t.in_size + 2), out(t.out_size + 2);
        orvex::sim::PsysIspJob job{};
        uint32_t error = 0xFFFFFFFF;
        const PsysIspDecision d =
            orvex::sim::PsysDecodeIsp(t.in, in.data(), t.in_size, t.out, out.data(), t.out_size, &job, &error);
        EXPECT_EQ(c.decision, d) << c.what;
        if (d != PsysIspDecision::NotIsp)
        {
            EXPECT_EQ(c.error, error) << c.what;
        }
        if (d == PsysIspDecision::Run)
        {
            EXPECT_EQ(0u, orvex::sim::PsysRunIsp(job, sim::DefaultIspParams(t.in.width, t.in.height))) << c.what;
        }
    }
}

// The second group's input: NV12 at 64 x 32 (stride 64), its output NV12 at 32 x 16.
Terminals ScalerRoad()
{
    Terminals t = VideoRoad();
    t.in.frame_format_type = orvex::sim::kPsysFormatYuv420;
    t.in.bits_per_pixel = 8;
    t.in.stride = 64;
    t.in.plane_count = 2;
    t.in.plane_offsets[1] = 64 * 32;
    t.in_size = 64 * 32 * 3 / 2;
    return t;
}

TEST(PsysIsp, TheOutputScalerChecksBothFramesAgainstTheirBuffers)
{
    using orvex::sim::PsysIspDecision;
    const DecisionCase cases[] = {
        {"NV12 onto a smaller NV12", [](Terminals &) {}, PsysIspDecision::Run, 0},
        {"onto a larger NV12", [](Terminals &t) { std::swap(t.in, t.out), std::swap(t.in_size, t.out_size); },
         PsysIspDecision::Run, 0},
        {"a Bayer input", [](Terminals &t) { t.in.frame_format_type = orvex::sim::kPsysFormatRaw10Grbg; },
         PsysIspDecision::NotIsp, 0},
        {"raw out", [](Terminals &t) { t.out.frame_format_type = orvex::sim::kPsysFormatRaw10Grbg; },
         PsysIspDecision::NotIsp, 0},
        {"input exactly its size", [](Terminals &t) { t.in_size = 64 * 32 * 3 / 2; }, PsysIspDecision::Run, 0},
        {"input one byte short", [](Terminals &t) { t.in_size -= 1; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameTooSmall},
        {"output one byte short", [](Terminals &t) { t.out_size -= 1; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameTooSmall},
        {"input chroma inside its luma", [](Terminals &t) { t.in.plane_offsets[1] = 64 * 32 - 64; },
         PsysIspDecision::Refuse, orvex::sim::kPsysErrorFrameTooSmall},
        {"odd input width", [](Terminals &t) { t.in.width = 63; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameSize},
        {"output height 0", [](Terminals &t) { t.out.height = 0; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameSize},
        {"input stride below the row", [](Terminals &t) { t.in.stride = 62; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameSize},
    };
    for (const DecisionCase &c : cases)
    {
        Terminals t = ScalerRoad();
        c.change(t);
        std::vector<uint8_t> in(t.in_size + 2, 100), out(t.out_size + 2, 7);
        orvex::sim::PsysScaleJob job{};
        uint32_t error = 0xFFFFFFFF;
        const PsysIspDecision d =
            orvex::sim::PsysDecodeScale(t.in, in.data(), t.in_size, t.out, out.data(), t.out_size, &job, &error);
        EXPECT_EQ(c.decision, d) << c.what;
        if (d != PsysIspDecision::NotIsp)
        {
            EXPECT_EQ(c.error, error) << c.what;
        }
        if (d != PsysIspDecision::Run)
            continue;
        orvex::sim::PsysRunScale(job);
        // A flat frame stays flat at any size; nothing past the output's frame is written.
        const size_t written = size_t{t.out.stride} * t.out.height * 3 / 2;
        for (size_t i = 0; i < written; ++i)
            ASSERT_EQ(100, out[i]) << c.what << " at " << i;
        EXPECT_EQ(7, out[t.out_size]) << c.what;
    }
}

// A scale job on packed NV12 planes of w x h.
orvex::sim::PsysScaleJob ScaleJobOf(const std::vector<uint8_t> &y, const std::vector<uint8_t> &uv, uint32_t w,
                                    uint32_t h)
{
    orvex::sim::PsysScaleJob job{};
    job.y = y.data();
    job.uv = uv.data();
    job.y_stride = job.uv_stride = w;
    job.width = w;
    job.height = h;
    return job;
}

// A scaler's program: its window, its first column in each plane, its direction and step.
orvex::sim::PsysScalerProgram ScalerProgramOf(uint32_t width, uint32_t height, uint32_t luma, uint32_t chroma,
                                              uint32_t direction, uint32_t step)
{
    orvex::sim::PsysScalerProgram p;
    p.width = width;
    p.height = height;
    p.luma_offset = luma;
    p.chroma_offset = chroma;
    p.direction = direction;
    p.step = step;
    return p;
}

// A scaler's program in place of the sizes: the window it reads, its first column in each plane, its step; rows of
// the window past the frame (the padding the distortion unit adds) repeat the frame's last row.
TEST(PsysIsp, TheOutputScalerFollowsItsProgram)
{
    constexpr uint32_t kW = 128, kH = 32;
    // Luma x + 2y; chroma pairs U = 2 * pair, V = 100.
    std::vector<uint8_t> y(kW * kH), uv(kW * kH / 2);
    for (uint32_t j = 0; j < kH; ++j)
        for (uint32_t i = 0; i < kW; ++i)
            y[j * kW + i] = static_cast<uint8_t>(i + 2 * j);
    for (uint32_t j = 0; j < kH / 2; ++j)
        for (uint32_t i = 0; i < kW / 2; ++i)
        {
            uv[j * kW + 2 * i] = static_cast<uint8_t>(2 * i);
            uv[j * kW + 2 * i + 1] = 100;
        }
    struct Case
    {
        const char *what;
        orvex::sim::PsysScalerProgram program;
        uint32_t out_width, out_height;
        uint32_t column, row;    // a luma sample of the output
        uint32_t luma;           // its value
        uint32_t pair, pair_row; // a chroma pair of the output
        uint32_t u;              // its U
    };
    const auto program = ScalerProgramOf;
    const Case cases[] = {
        // Halved: output x sits at 2x + 1/2 between two inputs: (20.5 + 2 x 6.5) rounded, U of pair 10.5.
        {"down by two", program(128, 32, 0, 0, 2, 1024), 64, 16, 10, 3, 34, 5, 2, 21},
        // Through, from column 16 (pair 8): the window's corner is the output's.
        {"through from a column", program(112, 32, 16, 8, 0, 2048), 64, 16, 0, 0, 16, 0, 0, 16},
        {"through, further in", program(112, 32, 16, 8, 0, 2048), 64, 16, 5, 7, 21 + 14, 3, 3, 22},
        // Doubled: output 2k + 1 sits a quarter past input k (3.25; U 6.5 rounded up).
        {"up by two", program(64, 16, 0, 0, 1, 1024), 128, 32, 7, 0, 3, 7, 0, 7},
        // A window of 64 rows over a frame of 32, halved: the output rows past 15 read the frame's last row (62 and
        // 63 at its first columns).
        {"down over padded rows", program(128, 64, 0, 0, 2, 1024), 64, 32, 0, 20, 63, 0, 12, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> oy(c.out_width * c.out_height, 0), ouv(c.out_width * c.out_height / 2, 0);
        orvex::sim::PsysScaleJob job = ScaleJobOf(y, uv, kW, kH);
        job.out = {oy.data(), c.out_width, ouv.data(), c.out_width, c.out_width, c.out_height};
        job.programmed = true;
        job.program = c.program;
        orvex::sim::PsysRunScale(job);
        EXPECT_EQ(oy[c.row * c.out_width + c.column], c.luma);
        EXPECT_EQ(ouv[c.pair_row * c.out_width + 2 * c.pair], c.u);
        EXPECT_EQ(ouv[c.pair_row * c.out_width + 2 * c.pair + 1], 100);
    }
}

// A job that writes its input unchanged is known as a copy (the device lets the picture of its input stand for its
// output): the output of the input's size, read from the first column at a step of one; a pair or two rows more or
// less, a window further in, a step off one or fragments scale it. What a copy writes is its input.
TEST(PsysIsp, AScaleJobIsACopyOnlyWhenItWritesItsInputUnchanged)
{
    constexpr uint32_t kW = 64, kH = 16;
    std::vector<uint8_t> y(kW * kH), uv(kW * kH / 2);
    for (uint32_t j = 0; j < kH; ++j)
        for (uint32_t i = 0; i < kW; ++i)
            y[j * kW + i] = static_cast<uint8_t>(i * 3 + j * 11);
    for (size_t i = 0; i < uv.size(); ++i)
        uv[i] = static_cast<uint8_t>(i * 7 + 1);
    auto through = [](uint32_t luma, uint32_t chroma, uint32_t direction = 0, uint32_t step = 2048) {
        return ScalerProgramOf(kW, kH, luma, chroma, direction, step);
    };
    struct Case
    {
        const char *what;
        uint32_t out_width, out_height;
        bool programmed;
        orvex::sim::PsysScalerProgram program;
        bool fragments;
        bool copy;
    };
    const Case cases[] = {
        {"the input's size", kW, kH, false, {}, false, true},
        {"a pair wider", kW + 2, kH, false, {}, false, false},
        {"a pair narrower", kW - 2, kH, false, {}, false, false},
        {"two rows taller", kW, kH + 2, false, {}, false, false},
        {"two rows shorter", kW, kH - 2, false, {}, false, false},
        {"a program through from the first column", kW, kH, true, through(0, 0), false, true},
        {"a program through from the second pair", kW, kH, true, through(2, 1), false, false},
        {"a program down at a step of one", kW, kH, true, through(0, 0, 2, 2048), false, true},
        {"a program down a step past one", kW, kH, true, through(0, 0, 2, 2047), false, false},
        {"fragments", kW, kH, false, {}, true, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> oy(c.out_width * c.out_height, 0), ouv(c.out_width * c.out_height / 2, 0);
        orvex::sim::PsysScaleJob job = ScaleJobOf(y, uv, kW, kH);
        job.out = {oy.data(), c.out_width, ouv.data(), c.out_width, c.out_width, c.out_height};
        job.programmed = c.programmed;
        job.program = c.program;
        if (c.fragments)
            job.fragments.push_back({through(0, 0), 0, 0, c.out_width});
        EXPECT_EQ(c.copy, orvex::sim::PsysScaleIsCopy(job));
        if (!c.copy)
            continue;
        orvex::sim::PsysRunScale(job);
        EXPECT_EQ(y, oy);
        EXPECT_EQ(uv, ouv);
    }
}

// A frame cut into fragments comes out as it does in one, each fragment sampling its own window. The fragments'
// programs are those the output scaler's geometry gives a 1920-column frame scaled to 1280 (step 1366) and passed
// through, cut at output column 640 (960 through): the second fragment reads from base 896.
TEST(PsysIsp, AFrameCutIntoFragmentsComesOutAsInOne)
{
    constexpr uint32_t kW = 1920, kH = 64;
    // Luma and U saw-teeth across, V down: a window placed half a column off shows.
    std::vector<uint8_t> y(kW * kH), uv(kW * kH / 2);
    for (uint32_t j = 0; j < kH; ++j)
        for (uint32_t i = 0; i < kW; ++i)
            y[j * kW + i] = static_cast<uint8_t>((i * 5 + j) & 255);
    for (uint32_t j = 0; j < kH / 2; ++j)
        for (uint32_t i = 0; i < kW / 2; ++i)
        {
            uv[j * kW + 2 * i] = static_cast<uint8_t>((i * 7) & 255);
            uv[j * kW + 2 * i + 1] = static_cast<uint8_t>(4 * j);
        }
    struct Words
    {
        uint32_t width, luma, chroma, luma_left, chroma_left, luma_phase, chroma_phase;
    };
    struct Fragment
    {
        Words words;
        uint32_t base, out_first, out_end;
    };
    struct Case
    {
        const char *what;
        uint32_t direction, step, out_width;
        std::vector<Fragment> fragments;
    };
    const Case cases[] = {
        {"two thirds, no start phase",
         2,
         1366,
         1280,
         {{{1024, 0, 0, 0, 0, 0, 0}, 0, 0, 640}, {{1024, 64, 32, 0, 0, 640, 320}, 896, 640, 1280}}},
        // The first fragment starts with a phase and border columns of its own; the second's follow from them.
        {"two thirds, the first fragment's phase and border",
         2,
         1366,
         1280,
         {{{1024, 0, 0, 2, 1, 300, 150}, 0, 0, 640}, {{1024, 62, 31, 0, 0, 940, 470}, 896, 640, 1280}}},
        {"through",
         0,
         2048,
         1920,
         {{{1024, 0, 0, 0, 0, 0, 0}, 0, 0, 960}, {{1024, 64, 32, 0, 0, 0, 0}, 896, 960, 1920}}},
    };
    auto scale = [&](const Case &c, bool cut) {
        std::vector<uint8_t> out(c.out_width * kH * 3 / 2, 0);
        const uint32_t out_height = c.direction == 0 ? kH : 42;
        orvex::sim::PsysScaleJob job = ScaleJobOf(y, uv, kW, kH);
        job.out = {out.data(),  c.out_width, out.data() + c.out_width * out_height,
                   c.out_width, c.out_width, out_height};
        const auto program = [&](const Words &w) {
            return orvex::sim::PsysScalerProgram{.width = w.width,
                                                 .height = kH,
                                                 .luma_offset = w.luma,
                                                 .chroma_offset = w.chroma,
                                                 .direction = c.direction,
                                                 .step = c.step,
                                                 .luma_left = w.luma_left,
                                                 .chroma_left = w.chroma_left,
                                                 .luma_phase = w.luma_phase,
                                                 .chroma_phase = w.chroma_phase};
        };
        job.programmed = true;
        job.program = program({kW, 0, 0, 0, 0, 0, 0});
        if (cut)
            for (const Fragment &f : c.fragments)
                job.fragments.push_back({program(f.words), f.base, f.out_first, f.out_end});
        orvex::sim::PsysRunScale(job);
        out.resize(c.out_width * out_height * 3 / 2);
        return out;
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> whole = scale(c, false), cut = scale(c, true);
        ASSERT_EQ(whole.size(), cut.size());
        int worst = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            worst = std::max(worst, std::abs(int{whole[i]} - int{cut[i]}));
        EXPECT_LE(worst, 1);
        if (c.direction == 0)
        {
            // Through, the output is the frame.
            EXPECT_EQ(0, std::memcmp(cut.data(), y.data(), kW * kH));
        }
    }
    // A second fragment whose window ends short of its columns shows the window's edge there.
    Case narrow = cases[0];
    narrow.fragments[1].words.width = 256;
    const std::vector<uint8_t> whole = scale(narrow, false), cut = scale(narrow, true);
    int worst = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        worst = std::max(worst, std::abs(int{whole[i]} - int{cut[i]}));
    EXPECT_GT(worst, 1);
}

// Group 187's infrared output: the raw frame in, a 16-bit Bayer-format plane out, each of its own size.
TEST(PsysIsp, TheInfraredOutputChecksBothFramesAndIsTheScenesShareAboveBlack)
{
    using orvex::sim::PsysIspDecision;
    auto road = [] {
        Terminals t = VideoRoad();
        t.out = t.in;
        t.out.width = 32;
        t.out.height = 16;
        t.out.stride = 64;
        t.out_size = 64 * 16;
        return t;
    };
    const DecisionCase cases[] = {
        {"raw onto a smaller plane", [](Terminals &) {}, PsysIspDecision::Run, 0},
        {"output exactly its size", [](Terminals &t) { t.out_size = 64 * 16; }, PsysIspDecision::Run, 0},
        {"input exactly its size", [](Terminals &t) { t.in_size = 128 * 32; }, PsysIspDecision::Run, 0},
        {"an NV12 output", [](Terminals &t) { t.out = VideoRoad().out; }, PsysIspDecision::NotIsp, 0},
        {"an NV12 input", [](Terminals &t) { t.in = VideoRoad().out; }, PsysIspDecision::NotIsp, 0},
        {"output one byte short", [](Terminals &t) { t.out_size -= 1; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameTooSmall},
        {"input one byte short", [](Terminals &t) { t.in_size -= 1; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameTooSmall},
        {"output stride below its row", [](Terminals &t) { t.out.stride = 62; }, PsysIspDecision::Refuse,
         orvex::sim::kPsysErrorFrameTooSmall},
    };
    for (const DecisionCase &c : cases)
    {
        Terminals t = road();
        c.change(t);
        // Left half 400 above black, right half below it.
        std::vector<uint16_t> in(t.in_size / 2 + 1, 0);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                in[y * 64 + x] = x < 32 ? 464 : 10;
        std::vector<uint8_t> out(t.out_size + 2, 7);
        orvex::sim::PsysIrJob job{};
        uint32_t error = 0;
        const PsysIspDecision d = orvex::sim::PsysDecodeInfrared(
            t.in, reinterpret_cast<const uint8_t *>(in.data()), t.in_size, t.out, out.data(), t.out_size, &job, &error);
        EXPECT_EQ(c.decision, d) << c.what;
        if (d == PsysIspDecision::Refuse)
        {
            EXPECT_EQ(c.error, error) << c.what;
        }
        if (d != PsysIspDecision::Run)
            continue;
        const float mean = orvex::sim::PsysRunInfrared(job);
        const uint16_t lit = static_cast<uint16_t>(64 + 400 * ::sim::kRgbIrSceneShare + 0.5f);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x)
            {
                uint16_t v = 0;
                std::memcpy(&v, out.data() + y * 64 + x * 2, 2);
                ASSERT_EQ(x < 16 ? lit : 64, v) << c.what << " at " << x << "," << y;
            }
        EXPECT_NEAR((lit + 64) / 2.0f, mean, 0.01f) << c.what;
        EXPECT_EQ(7, out[t.out_size]) << c.what << ": nothing past the plane";
    }
}

// With the sensor's infrared sites noted for the raw frame the unit writes them, whatever the colour sites do: a frame
// whose colour sites all clip still has its infrared image, up to the sites' own white. Sites of another size than
// the frame's quads are not the frame's: the unit falls back on the colour sites.
TEST(PsysIsp, TheInfraredOutputIsTheSensorsOwnInfraredSites)
{
    Terminals t = VideoRoad(); // 64 x 32 raw: 32 x 16 quads
    t.out = t.in;
    t.out.width = 32;
    t.out.height = 16;
    t.out.stride = 64;
    t.out_size = 64 * 16;
    std::vector<uint16_t> in(t.in_size / 2 + 1, 1023);
    const struct
    {
        const char *what;
        uint32_t width, height;
        size_t samples;
        bool taken;
    } cases[] = {
        {"one site per quad", 32, 16, 32 * 16, true},
        {"a column short", 31, 16, 31 * 16, false},
        {"a row past", 32, 17, 32 * 17, false},
        {"samples short of the size", 32, 16, 32 * 16 - 1, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto sites = std::make_shared<::sim::InfraredSites>();
        sites->width = c.width;
        sites->height = c.height;
        sites->samples.resize(c.samples);
        // A ramp over the sites, up to past the white level (which the unit holds at white).
        for (size_t i = 0; i < sites->samples.size(); ++i)
            sites->samples[i] = static_cast<uint16_t>(100 + (i % c.width) * 30);
        std::vector<uint8_t> out(t.out_size, 0);
        orvex::sim::PsysIrJob job{};
        uint32_t error = 0;
        ASSERT_EQ(orvex::sim::PsysIspDecision::Run,
                  orvex::sim::PsysDecodeInfrared(t.in, reinterpret_cast<const uint8_t *>(in.data()), t.in_size, t.out,
                                                 out.data(), t.out_size, &job, &error));
        job.sites = sites;
        orvex::sim::PsysRunInfrared(job);
        const uint16_t stuck = static_cast<uint16_t>(64 + 959 * ::sim::kRgbIrSceneShare + 0.5f);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x)
            {
                uint16_t v = 0;
                std::memcpy(&v, out.data() + y * 64 + x * 2, 2);
                const uint16_t expected = c.taken ? static_cast<uint16_t>(std::min(1023u, 100 + x * 30)) : stuck;
                ASSERT_EQ(expected, v) << x << "," << y;
            }
    }
}

TEST(PsysIsp, TheOutputScalerInterpolatesEachPlaneOnItsOwn)
{
    // A horizontal luma ramp (x * 4) and chroma pairs U = 10 * column, V = 200: halving the width averages the
    // neighbours whose centres the output sites fall between; the same size is a copy.
    Terminals t = ScalerRoad();
    std::vector<uint8_t> in(t.in_size), out(t.out_size);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            in[y * 64 + x] = static_cast<uint8_t>(x * 4);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x)
        {
            in[64 * 32 + y * 64 + 2 * x] = static_cast<uint8_t>(10 * (x % 20));
            in[64 * 32 + y * 64 + 2 * x + 1] = 200;
        }
    orvex::sim::PsysScaleJob job{};
    uint32_t error = 0;
    ASSERT_EQ(orvex::sim::PsysIspDecision::Run,
              orvex::sim::PsysDecodeScale(t.in, in.data(), t.in_size, t.out, out.data(), t.out_size, &job, &error));
    orvex::sim::PsysRunScale(job);
    // Output x sits at source 2x + 0.5: (8x + 4x + 4) / 2 = 8x + 2.
    for (uint32_t x = 0; x < 32; ++x)
        EXPECT_EQ(8 * x + 2, out[5 * 32 + x]) << x;
    for (uint32_t x = 0; x < 8; ++x)
    {
        EXPECT_EQ(10 * (2 * x) + 5, out[32 * 16 + 3 * 32 + 2 * x]) << x;
        EXPECT_EQ(200, out[32 * 16 + 3 * 32 + 2 * x + 1]) << x;
    }
    // Same size: every byte of both planes as it was.
    Terminals same = ScalerRoad();
    same.out = same.in;
    same.out_size = same.in_size;
    std::vector<uint8_t> copy(same.out_size);
    ASSERT_EQ(orvex::sim::PsysIspDecision::Run, orvex::sim::PsysDecodeScale(same.in, in.data(), same.in_size, same.out,
                                                                            copy.data(), same.out_size, &job, &error));
    orvex::sim::PsysRunScale(job);
    EXPECT_EQ(in, copy);
}
} // namespace

TEST(PsysIsp, TheStillScalersWindowIsCentredOnItsOutputsAspect)
{
    struct Case
    {
        uint32_t width, height, out_width, out_height;
        uint32_t left, top, window_width, window_height;
    } cases[] = {
        {4096, 3072, 1920, 1080, 0, 384, 4096, 2304}, // a 16:9 still of the 4:3 array: its band
        {4096, 3072, 4096, 2304, 0, 384, 4096, 2304}, // the same at full width
        {4096, 3072, 4096, 3072, 0, 0, 4096, 3072},   // the array's own aspect: whole
        {2048, 1152, 1920, 1080, 0, 0, 2048, 1152},   // 16:9 onto 16:9: whole
        {4096, 2304, 3072, 2304, 512, 0, 3072, 2304}, // a 4:3 output of a 16:9 frame: the middle columns
        {4096, 3072, 0, 1080, 0, 0, 4096, 3072},      // no output: whole
        {640, 480, 640, 359, 0, 60, 640, 358},        // rows rounded to whole quads, and their first row even
    };
    for (const Case &c : cases)
    {
        orvex::sim::PsysBayerWindow w{9, 9, 9, 9};
        orvex::sim::PsysCentredWindow(c.width, c.height, c.out_width, c.out_height, &w);
        EXPECT_EQ(w.left, c.left) << c.width << "x" << c.height << " onto " << c.out_width << "x" << c.out_height;
        EXPECT_EQ(w.top, c.top) << c.width << "x" << c.height << " onto " << c.out_width << "x" << c.out_height;
        EXPECT_EQ(w.width, c.window_width) << c.width << "x" << c.height;
        EXPECT_EQ(w.height, c.window_height) << c.width << "x" << c.height;
        EXPECT_EQ(w.top % 2, 0u);
        EXPECT_EQ(w.height % 2, 0u);
    }
}
