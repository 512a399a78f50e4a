// The simulated PSYS device's readers of the ISP stages' parameter sections, on hand-made sections (their limits and
// refusals), and the stages as the host drives them: the video road's and the still road's first stage of the
// demonstration pipe, their records encoded by the library, the device's picture changing as each stage says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "sim/measure/sim_measure.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_params.h"
#include "tools/orvexcam/psys_parameters.h"
#include "tools/orvexcam/psys_pipe.h"

namespace
{
using namespace orvex::sim;

void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

void Put16(std::vector<uint8_t> &bytes, size_t at, uint16_t value)
{
    std::memcpy(bytes.data() + at, &value, 2);
}

// ---- White balance ----

std::vector<uint8_t> WhiteBalanceSection(uint16_t gr, uint16_t gb, uint16_t b, uint16_t r, bool enabled)
{
    std::vector<uint8_t> s(kPsysWhiteBalanceBytes, 0);
    Put32(s, 0, gr | (uint32_t{gb} << 16));
    Put32(s, 4, 0x1234u | (uint32_t{b} << 16)); // the unused slot's half is not read
    Put32(s, 8, r | (0x5678u << 16));
    Put32(s, 28, enabled ? 0xFFFFFFFFu : 0xFFFFFFFEu); // only bit 0 counts
    return s;
}

TEST(PsysIspParams, WhiteBalanceGainsComeFromTheirSlots)
{
    const std::vector<uint8_t> s = WhiteBalanceSection(4096, 6144, 12288, 8192, true);
    sim::IspWhiteBalance wb;
    wb.exposure = 3;
    ASSERT_TRUE(PsysReadWhiteBalance(s.data(), static_cast<uint32_t>(s.size()), &wb));
    EXPECT_FLOAT_EQ(wb.gain[0], 2.0f);  // r
    EXPECT_FLOAT_EQ(wb.gain[1], 1.25f); // the greens' mean
    EXPECT_FLOAT_EQ(wb.gain[2], 3.0f);  // b
    EXPECT_FLOAT_EQ(wb.exposure, 3.0f); // not the section's
}

TEST(PsysIspParams, WhiteBalanceRefusesAShortOrDisabledSection)
{
    const sim::IspWhiteBalance before;
    struct Case
    {
        bool enabled;
        uint32_t size;
        bool read;
    } cases[] = {{true, 32, true}, {true, 31, false}, {false, 32, false}, {true, 0, false}};
    for (const Case &c : cases)
    {
        const std::vector<uint8_t> s = WhiteBalanceSection(8192, 8192, 8192, 8192, c.enabled);
        sim::IspWhiteBalance wb;
        EXPECT_EQ(PsysReadWhiteBalance(s.data(), c.size, &wb), c.read) << c.size << " " << c.enabled;
        if (!c.read)
        {
            EXPECT_EQ(wb.gain, before.gain);
        }
    }
    sim::IspWhiteBalance wb;
    EXPECT_FALSE(PsysReadWhiteBalance(nullptr, 32, &wb));
}

// ---- Black level ----

std::vector<uint8_t> BlackControl(uint32_t pattern, bool active)
{
    std::vector<uint8_t> s(kPsysBlackControlBytes, 0);
    Put32(s, 0, (active ? 1u << 9 : 0u) | (pattern << 16) | (1u << 12)); // bit 12 is not the reader's
    return s;
}

TEST(PsysIspParams, BlackLevelsGoToTheChannelsOfTheBayerOrder)
{
    // Levels of 15-bit data at the 2 x 2 sites: top left 32 x 10, top right 32 x 20, bottom left 32 x 30, bottom
    // right 32 x 40; the rest of the table is not read in a 2 x 2 pattern.
    std::vector<uint8_t> table(kPsysBlackTableBytes, 0xFF);
    const uint16_t at[4] = {320, 640, 960, 1280};
    for (uint32_t site = 0; site < 4; ++site)
        Put16(table, 2 * ((site / 2) * 4 + site % 2), at[site]);
    const std::vector<uint8_t> control = BlackControl(1, true);
    struct Case
    {
        uint32_t red_site;
        std::array<float, 4> black; // gr, r, b, gb
    } cases[] = {{0, {20, 10, 40, 30}}, {1, {10, 20, 30, 40}}, {2, {40, 30, 20, 10}}, {3, {30, 40, 10, 20}}};
    for (const Case &c : cases)
    {
        sim::IspBlackLevel black;
        ASSERT_TRUE(PsysReadBlackLevel(control.data(), 4, table.data(), 32, c.red_site, &black)) << c.red_site;
        EXPECT_EQ(black.black, c.black) << c.red_site;
    }
}

TEST(PsysIspParams, AFourByFourPatternGivesEachSiteTheMeanOfItsFour)
{
    std::vector<uint8_t> table(kPsysBlackTableBytes, 0);
    for (uint32_t k = 0; k < 16; ++k)
        Put16(table, 2 * k, static_cast<uint16_t>(32 * (k + 1)));
    sim::IspBlackLevel black;
    ASSERT_TRUE(PsysReadBlackLevel(BlackControl(2, true).data(), 4, table.data(), 32, 0, &black));
    // Site 0 (red) takes entries 0, 2, 8, 10: levels 1, 3, 9, 11 -> 6.
    EXPECT_FLOAT_EQ(black.black[sim::kIspR], 6.0f);
    EXPECT_FLOAT_EQ(black.black[sim::kIspGr], 7.0f);  // entries 1, 3, 9, 11
    EXPECT_FLOAT_EQ(black.black[sim::kIspGb], 10.0f); // entries 4, 6, 12, 14
    EXPECT_FLOAT_EQ(black.black[sim::kIspB], 11.0f);  // entries 5, 7, 13, 15
}

TEST(PsysIspParams, BlackLevelRefusals)
{
    struct Case
    {
        const char *name;
        uint32_t pattern;
        bool active;
        uint16_t level;
        uint32_t control_size, table_size, red_site;
        bool read;
    } cases[] = {
        {"the level just below white", 1, true, 1022 * 32 + 31, 4, 32, 1, true},
        {"the level at white", 1, true, 1023 * 32, 4, 32, 1, false},
        {"inactive", 1, false, 2048, 4, 32, 1, false},
        {"pattern 0", 0, true, 2048, 4, 32, 1, false},
        {"pattern 3", 3, true, 2048, 4, 32, 1, false},
        {"short control", 1, true, 2048, 3, 32, 1, false},
        {"short table", 1, true, 2048, 4, 31, 1, false},
        {"red site 4", 1, true, 2048, 4, 32, 4, false},
    };
    for (const Case &c : cases)
    {
        std::vector<uint8_t> table(kPsysBlackTableBytes, 0);
        for (uint32_t k = 0; k < 16; ++k)
            Put16(table, 2 * k, c.level);
        const std::vector<uint8_t> control = BlackControl(c.pattern, c.active);
        sim::IspBlackLevel black;
        const sim::IspBlackLevel before = black;
        EXPECT_EQ(PsysReadBlackLevel(control.data(), c.control_size, table.data(), c.table_size, c.red_site, &black),
                  c.read)
            << c.name;
        if (!c.read)
        {
            EXPECT_EQ(black.black, before.black) << c.name;
        }
    }
}

// ---- Gamma ----

struct GammaSections
{
    std::vector<uint8_t> curve = std::vector<uint8_t>(kPsysGammaCurveBytes, 0);
    std::vector<uint8_t> control = std::vector<uint8_t>(kPsysGammaControlBytes, 0);
    void Segment(uint32_t s, uint32_t input, uint32_t step, uint32_t entry)
    {
        Put32(control, 4 * s, input | (step << 16) | (entry << 20));
    }
    void Entry(uint32_t k, uint32_t value)
    {
        if (k + 1 == kPsysGammaEntries)
            Put32(curve, 3072, value | 0xFFFF8000u); // bits 15-31 are not the entry's
        else
            Put16(curve, 2 * k, static_cast<uint16_t>(value));
    }
    void Control(bool enabled, uint32_t count)
    {
        Put32(control, 44, enabled ? 1u : 0u);
        Put32(control, 48, count | (0xABCu << 16));
    }
};

// A linear curve of 1025 entries, one every 32 inputs, in one segment (the other seven start where it ends).
GammaSections LinearGamma()
{
    GammaSections g;
    g.Segment(0, 0, 5, 0);
    for (uint32_t s = 1; s < 8; ++s)
        g.Segment(s, 32767, 5, 1024);
    for (uint32_t k = 0; k < 1025; ++k)
        g.Entry(k, std::min<uint32_t>(32 * k, 32767));
    g.Control(true, 1025);
    return g;
}

TEST(PsysIspParams, TheGammaCurveIsSampledThroughItsSegments)
{
    GammaSections g = LinearGamma();
    sim::IspToneCurve curve;
    ASSERT_TRUE(
        PsysReadGammaCurve(g.curve.data(), kPsysGammaCurveBytes, g.control.data(), kPsysGammaControlBytes, 5, &curve));
    ASSERT_EQ(curve.points.size(), 5u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(curve.points[i], i / 4.0, 1e-4) << i;
    EXPECT_NEAR(curve.points[4], 32767 / 32768.0, 1e-6);

    // Two segments: inputs 0..16384 at a step of 2^7 over entries 0..128 (half the output), the rest at 2^8 from
    // entry 128 (the other half).
    GammaSections two;
    two.Segment(0, 0, 7, 0);
    for (uint32_t s = 1; s < 8; ++s)
        two.Segment(s, 16384, 8, 128);
    for (uint32_t k = 0; k <= 128; ++k)
        two.Entry(k, 128 * k);
    for (uint32_t k = 129; k <= 192; ++k)
        two.Entry(k, 16384 + 256 * (k - 128));
    two.Control(true, 193);
    ASSERT_TRUE(PsysReadGammaCurve(two.curve.data(), kPsysGammaCurveBytes, two.control.data(), kPsysGammaControlBytes,
                                   9, &curve));
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(curve.points[i], i / 8.0, 1e-4) << i;
}

TEST(PsysIspParams, TheLastEntryComesFromTheLowBitsOfItsWord)
{
    GammaSections g;
    // 1537 entries one input apart from 0 (step 0): input 32768 falls past the end and holds the last entry.
    g.Segment(0, 0, 0, 0);
    for (uint32_t s = 1; s < 8; ++s)
        g.Segment(s, 0, 0, 0);
    for (uint32_t k = 0; k < kPsysGammaEntries; ++k)
        g.Entry(k, 100);
    g.Entry(kPsysGammaEntries - 1, 20000);
    g.Control(true, kPsysGammaEntries);
    sim::IspToneCurve curve;
    ASSERT_TRUE(
        PsysReadGammaCurve(g.curve.data(), kPsysGammaCurveBytes, g.control.data(), kPsysGammaControlBytes, 2, &curve));
    EXPECT_NEAR(curve.points[0], 100 / 32768.0, 1e-7);
    EXPECT_NEAR(curve.points[1], 20000 / 32768.0, 1e-7);
}

TEST(PsysIspParams, GammaRefusals)
{
    struct Case
    {
        const char *name;
        bool enabled;
        uint32_t count, curve_size, control_size;
        int breaks; // 0 none, 1 a first segment past input 0, 2 levels running back, 3 entries running back
        bool read;
    } cases[] = {
        {"1537 entries", true, 1537, kPsysGammaCurveBytes, kPsysGammaControlBytes, 0, true},
        {"1538 entries", true, 1538, kPsysGammaCurveBytes, kPsysGammaControlBytes, 0, false},
        {"2 entries", true, 2, kPsysGammaCurveBytes, kPsysGammaControlBytes, 0, true},
        {"1 entry", true, 1, kPsysGammaCurveBytes, kPsysGammaControlBytes, 0, false},
        {"disabled", false, 1025, kPsysGammaCurveBytes, kPsysGammaControlBytes, 0, false},
        {"short curve", true, 1025, kPsysGammaCurveBytes - 1, kPsysGammaControlBytes, 0, false},
        {"short control", true, 1025, kPsysGammaCurveBytes, kPsysGammaControlBytes - 1, 0, false},
        {"first segment past 0", true, 1025, kPsysGammaCurveBytes, kPsysGammaControlBytes, 1, false},
        {"levels running back", true, 1025, kPsysGammaCurveBytes, kPsysGammaControlBytes, 2, false},
        {"entries running back", true, 1025, kPsysGammaCurveBytes, kPsysGammaControlBytes, 3, false},
    };
    for (const Case &c : cases)
    {
        GammaSections g = LinearGamma();
        g.Control(c.enabled, c.count);
        if (c.breaks == 1)
            g.Segment(0, 16, 5, 0);
        if (c.breaks == 2)
            g.Segment(3, 100, 5, 1024);
        if (c.breaks == 3)
            g.Segment(3, 32767, 5, 1000);
        sim::IspToneCurve curve;
        curve.points = {0.5f, 0.25f};
        EXPECT_EQ(PsysReadGammaCurve(g.curve.data(), c.curve_size, g.control.data(), c.control_size, 33, &curve),
                  c.read)
            << c.name;
        if (!c.read)
        {
            EXPECT_EQ(curve.points, (std::vector<float>{0.5f, 0.25f})) << c.name;
        }
    }
}

// ---- Colour matrix ----

struct ColourSections
{
    std::vector<uint8_t> control = std::vector<uint8_t>(kPsysColourControlBytes, 0);
    std::vector<uint8_t> table = std::vector<uint8_t>(kPsysColourTableBytes, 0);
    void Control(bool on, uint32_t sectors, bool q10)
    {
        Put32(control, 0, (on ? 1u : 0u) | (sectors << 10) | (q10 ? 1u << 15 : 0u) | 0x3Eu);
    }
    // Coefficient i of the sector matrices (sector i / 9), signed 14 bits, two to a word from word 38.
    void Coefficient(uint32_t i, int32_t value)
    {
        uint32_t w;
        std::memcpy(&w, table.data() + 4 * (38 + i / 2), 4);
        const uint32_t shift = i % 2 == 0 ? 0 : 16;
        w = (w & ~(0x3FFFu << shift)) | ((static_cast<uint32_t>(value) & 0x3FFFu) << shift);
        Put32(table, 4 * (38 + i / 2), w);
    }
    void Sector(uint32_t s, const std::array<int32_t, 9> &m)
    {
        for (uint32_t i = 0; i < 9; ++i)
            Coefficient(9 * s + i, m[i]);
    }
};

TEST(PsysIspParams, TheColourMatrixIsTheFirstSectorsInItsScale)
{
    ColourSections c;
    c.Control(true, 1, false);
    c.Sector(0, {2048, -1024, 0, 8191, -8192, 1, 0, 0, 4096});
    // The other sectors' words are not read with one sector.
    c.Sector(1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    sim::IspColourMatrix m;
    ASSERT_TRUE(PsysReadColourMatrix(c.control.data(), 4, c.table.data(), kPsysColourTableBytes, &m));
    EXPECT_EQ(m.m, (std::array<float, 9>{1, -0.5f, 0, 8191 / 2048.0f, -4, 1 / 2048.0f, 0, 0, 2}));
    c.Control(true, 1, true);
    ASSERT_TRUE(PsysReadColourMatrix(c.control.data(), 4, c.table.data(), kPsysColourTableBytes, &m));
    EXPECT_FLOAT_EQ(m.m[0], 2.0f);
    EXPECT_FLOAT_EQ(m.m[4], -8.0f);
    // The last sector's last coefficient is the low half of word 145.
    ColourSections all;
    all.Control(true, 24, false);
    for (uint32_t s = 0; s < 24; ++s)
        all.Sector(s, {2048, 0, 0, 0, 2048, 0, 0, 0, 2048});
    EXPECT_TRUE(PsysReadColourMatrix(all.control.data(), 4, all.table.data(), kPsysColourTableBytes, &m));
    all.Coefficient(215, 2047);
    EXPECT_FALSE(PsysReadColourMatrix(all.control.data(), 4, all.table.data(), kPsysColourTableBytes, &m))
        << "sectors that differ";
}

TEST(PsysIspParams, ColourMatrixRefusals)
{
    struct Case
    {
        const char *name;
        bool on;
        uint32_t sectors, control_size, table_size;
        bool read;
    } cases[] = {
        {"one sector", true, 1, 4, kPsysColourTableBytes, true},
        {"off", false, 1, 4, kPsysColourTableBytes, false},
        {"no sectors", true, 0, 4, kPsysColourTableBytes, false},
        {"two sectors", true, 2, 4, kPsysColourTableBytes, false},
        {"short control", true, 1, 3, kPsysColourTableBytes, false},
        {"short table", true, 1, 4, kPsysColourTableBytes - 1, false},
    };
    for (const Case &k : cases)
    {
        ColourSections c;
        c.Control(k.on, k.sectors, false);
        c.Sector(0, {0, 0, 2048, 0, 2048, 0, 2048, 0, 0});
        sim::IspColourMatrix m;
        const sim::IspColourMatrix before = m;
        EXPECT_EQ(PsysReadColourMatrix(c.control.data(), k.control_size, c.table.data(), k.table_size, &m), k.read)
            << k.name;
        if (!k.read)
        {
            EXPECT_EQ(m.m, before.m) << k.name;
        }
    }
}

// ---- The still road's image-enhancement colour stages ----

// Sets `width` bits at `low` of word `index` of a section.
void PutBits(std::vector<uint8_t> &bytes, uint32_t index, uint32_t low, uint32_t width, uint32_t value)
{
    uint32_t w;
    std::memcpy(&w, bytes.data() + 4 * index, 4);
    const uint32_t mask = (width == 32 ? ~0u : (1u << width) - 1) << low;
    w = (w & ~mask) | ((value << low) & mask);
    Put32(bytes, 4 * index, w);
}

// Nine signed 11-bit coefficients two to a word from word `first`.
void PutCoefficients(std::vector<uint8_t> &bytes, uint32_t first, const std::array<int32_t, 9> &m)
{
    for (uint32_t i = 0; i < 9; ++i)
        PutBits(bytes, first + i / 2, i % 2 == 0 ? 0 : 16, 11, static_cast<uint32_t>(m[i]));
}

std::vector<uint8_t> EnhancementMatrix(bool on, uint32_t shift, const std::array<int32_t, 9> &m)
{
    std::vector<uint8_t> section(kPsysEnhancementMatrixBytes, 0);
    PutBits(section, 0, 0, 1, on ? 1 : 0);
    PutCoefficients(section, 1, m);
    PutBits(section, 5, 16, 4, shift);
    return section;
}

TEST(PsysIspParams, TheEnhancementMatrixIsInItsFractionBits)
{
    sim::IspColourMatrix m;
    const std::vector<uint8_t> half = EnhancementMatrix(true, 9, {512, -256, 0, 1023, -1024, 1, 0, 0, 512});
    ASSERT_TRUE(PsysReadEnhancementMatrix(half.data(), kPsysEnhancementMatrixBytes, &m));
    EXPECT_EQ(m.m, (std::array<float, 9>{1, -0.5f, 0, 1023 / 512.0f, -2, 1 / 512.0f, 0, 0, 1}));
    // The fraction bits' limits, 1 and 10.
    const std::vector<uint8_t> one = EnhancementMatrix(true, 1, {2, 0, 0, 0, 2, 0, 0, 0, -2});
    ASSERT_TRUE(PsysReadEnhancementMatrix(one.data(), kPsysEnhancementMatrixBytes, &m));
    EXPECT_FLOAT_EQ(m.m[0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[8], -1.0f);
    const std::vector<uint8_t> ten = EnhancementMatrix(true, 10, {1023, 0, 0, 0, 1023, 0, 0, 0, 1023});
    ASSERT_TRUE(PsysReadEnhancementMatrix(ten.data(), kPsysEnhancementMatrixBytes, &m));
    EXPECT_FLOAT_EQ(m.m[4], 1023 / 1024.0f);
}

TEST(PsysIspParams, EnhancementMatrixRefusals)
{
    const struct
    {
        const char *name;
        bool on;
        uint32_t shift, size;
        bool read;
    } cases[] = {
        {"on", true, 9, kPsysEnhancementMatrixBytes, true},
        {"off", false, 9, kPsysEnhancementMatrixBytes, false},
        {"no fraction bits", true, 0, kPsysEnhancementMatrixBytes, false},
        {"eleven fraction bits", true, 11, kPsysEnhancementMatrixBytes, false},
        {"short", true, 9, kPsysEnhancementMatrixBytes - 1, false},
    };
    for (const auto &k : cases)
    {
        const std::vector<uint8_t> section = EnhancementMatrix(k.on, k.shift, {0, 0, 512, 0, 512, 0, 512, 0, 0});
        sim::IspColourMatrix m;
        const sim::IspColourMatrix before = m;
        EXPECT_EQ(PsysReadEnhancementMatrix(section.data(), k.size, &m), k.read) << k.name;
        if (!k.read)
        {
            EXPECT_EQ(m.m, before.m) << k.name;
        }
    }
    sim::IspColourMatrix m;
    EXPECT_FALSE(PsysReadEnhancementMatrix(nullptr, kPsysEnhancementMatrixBytes, &m)) << "absent";
}

// The gamma and tone-map sections: the enables, the gamma table's five segments at the kernel's sample positions
// (0 to 2048 in steps of 16, then 32, 64, 128 and 256 to the top), entry k = gamma(its position), and the tone map
// over 513 positions 64 apart (gains in `shift` fraction bits, gain(position)).
struct CurveSections
{
    std::vector<uint8_t> s[5];
    CurveSections()
    {
        for (uint32_t i = 0; i < 5; ++i)
            s[i].assign(kPsysEnhancementCurveBytes[i], 0);
        Segments({0, 2048, 4096, 8192, 16384}, {0, 128, 192, 256, 320}, {4, 5, 6, 7, 8});
        PutBits(s[3], 0, 0, 15, 0);
        PutBits(s[3], 1, 0, 4, 6);
        PutBits(s[3], 2, 0, 9, 0);
    }
    void Enables(bool gamma, bool tone)
    {
        PutBits(s[0], 0, 0, 1, gamma ? 1 : 0);
        PutBits(s[0], 0, 8, 1, tone ? 1 : 0);
    }
    void Segments(const std::array<uint32_t, 5> &start, const std::array<uint32_t, 5> &index,
                  const std::array<uint32_t, 5> &step)
    {
        for (uint32_t i = 0; i < 5; ++i)
        {
            PutBits(s[1], i / 2, i % 2 == 0 ? 0 : 16, 15, start[i]);
            PutBits(s[1], 3 + i / 4, 8 * (i % 4), 4, step[i]);
            PutBits(s[1], 5 + i / 2, i % 2 == 0 ? 0 : 16, 9, index[i]);
        }
    }
    static uint32_t GammaPosition(uint32_t k)
    {
        const uint32_t start[] = {0, 2048, 4096, 8192, 16384}, index[] = {0, 128, 192, 256, 320},
                       step[] = {4, 5, 6, 7, 8};
        uint32_t seg = 0;
        while (seg + 1 < 5 && index[seg + 1] <= k)
            ++seg;
        return std::min<uint32_t>(32767, start[seg] + ((k - index[seg]) << step[seg]));
    }
    template <typename F> void Gamma(F f)
    {
        for (uint32_t k = 0; k < kPsysEnhancementGammaEntries; ++k)
            Put16(s[2], 2 * k, static_cast<uint16_t>(f(GammaPosition(k))));
    }
    template <typename F> void Tone(uint32_t shift, F gain)
    {
        PutBits(s[4], 0, 0, 4, shift);
        for (uint32_t k = 0; k < kPsysEnhancementToneEntries; ++k)
            Put16(s[4], 4 + 2 * k, static_cast<uint16_t>(gain(std::min<uint32_t>(32767, 64 * k))));
    }
    PsysEnhancementCurveSections View(uint32_t short_section = 5) const
    {
        PsysEnhancementCurveSections v;
        for (uint32_t i = 0; i < 5; ++i)
        {
            v.bytes[i] = s[i].data();
            v.sizes[i] = static_cast<uint32_t>(s[i].size()) - (i == short_section ? 1 : 0);
        }
        return v;
    }
};

// The model's own curve with `points` points: y = x.
sim::IspToneCurve LinearCurve(uint32_t points)
{
    sim::IspToneCurve c;
    for (uint32_t i = 0; i < points; ++i)
        c.points.push_back(static_cast<float>(i) / static_cast<float>(points - 1));
    return c;
}

TEST(PsysIspParams, TheEnhancementGammaTableIsReadAtItsSamplePositions)
{
    CurveSections c;
    c.Enables(true, false);
    // A square-root table: finer samples at the dark end, where the curve bends most.
    c.Gamma([](uint32_t x) { return std::min(32767.0, std::round(32768.0 * std::sqrt(x / 32768.0))); });
    sim::IspToneCurve curve = LinearCurve(257);
    ASSERT_TRUE(PsysReadEnhancementCurve(c.View(), &curve));
    ASSERT_EQ(curve.points.size(), 257u);
    EXPECT_FLOAT_EQ(curve.points[0], 0.0f);
    // The last entry sits at the top of the input scale.
    EXPECT_NEAR(curve.points[256], 32767 / 32768.0, 1e-6);
    for (uint32_t i : {1u, 4u, 16u, 64u, 128u, 200u})
    {
        SCOPED_TRACE(i);
        // Points on a sample position (multiples of 128 inputs below 16384, of 256 above) read the entry itself.
        EXPECT_NEAR(curve.points[i], std::sqrt(i / 256.0), 2.0 / 32768);
    }
    // Between two samples of the coarsest segment, the line between them: input 32512 is entry 383 (here 0), 32640
    // lies 128 of the 255 inputs on towards entry 384 (32767) at the top.
    c.Gamma([](uint32_t x) { return x; });
    Put16(c.s[2], 2 * 383, 0);
    sim::IspToneCurve fine = LinearCurve(513);
    ASSERT_TRUE(PsysReadEnhancementCurve(c.View(), &fine));
    EXPECT_NEAR(fine.points[508], 0.0, 1e-6);
    EXPECT_NEAR(fine.points[510], 32767.0 * 128 / 255 / 32768, 1e-5);
    EXPECT_NEAR(fine.points[504], 32256 / 32768.0, 1e-6) << "entry 382 as it was";
}

TEST(PsysIspParams, TheToneMapGainsTheInputBeforeTheCurve)
{
    // Gain 2 in 14 fraction bits over the whole input; the gamma table off keeps the record's curve behind it.
    CurveSections c;
    c.Enables(false, true);
    c.Tone(14, [](uint32_t) { return 32768u; });
    sim::IspToneCurve curve = LinearCurve(65);
    ASSERT_TRUE(PsysReadEnhancementCurve(c.View(), &curve));
    EXPECT_NEAR(curve.points[16], 0.5, 1e-4);
    EXPECT_NEAR(curve.points[32], 32767 / 32768.0, 1e-4) << "held at the top";
    EXPECT_NEAR(curve.points[64], 32767 / 32768.0, 1e-4);
    // Both parts: the gain, then the gamma table (here the square root).
    c.Enables(true, true);
    c.Gamma([](uint32_t x) { return std::min(32767.0, std::round(32768.0 * std::sqrt(x / 32768.0))); });
    sim::IspToneCurve both = LinearCurve(65);
    ASSERT_TRUE(PsysReadEnhancementCurve(c.View(), &both));
    EXPECT_NEAR(both.points[8], std::sqrt(0.25), 2e-3);
    // 15 fraction bits: 32767 is about a gain of 1.
    c.Enables(false, true);
    c.Tone(15, [](uint32_t) { return 32767u; });
    sim::IspToneCurve unity = LinearCurve(65);
    ASSERT_TRUE(PsysReadEnhancementCurve(c.View(), &unity));
    EXPECT_NEAR(unity.points[32], 0.5, 1e-4);
}

TEST(PsysIspParams, EnhancementCurveRefusals)
{
    const auto sqrt_table = [](uint32_t x) { return static_cast<uint32_t>(32767.0 * std::sqrt(x / 32767.0)); };
    struct Case
    {
        const char *name;
        std::function<void(CurveSections &)> change;
        uint32_t short_section;
        bool read;
    };
    const Case cases[] = {
        {"gamma and tone map on", [](CurveSections &) {}, 5, true},
        {"both off", [](CurveSections &c) { c.Enables(false, false); }, 5, false},
        {"short enables", [](CurveSections &) {}, 0, false},
        {"short segments", [](CurveSections &) {}, 1, false},
        {"short gamma table", [](CurveSections &) {}, 2, false},
        {"short tone sampling", [](CurveSections &) {}, 3, false},
        {"short tone map", [](CurveSections &) {}, 4, false},
        {"short tone map with it off", [](CurveSections &c) { c.Enables(true, false); }, 4, true},
        {"short gamma table with it off", [](CurveSections &c) { c.Enables(false, true); }, 2, true},
        {"gain fraction bits 13", [](CurveSections &c) { c.Tone(13, [](uint32_t) { return 8192u; }); }, 5, true},
        {"gain fraction bits 12", [](CurveSections &c) { c.Tone(12, [](uint32_t) { return 4096u; }); }, 5, false},
        {"tone map starting past input 0", [](CurveSections &c) { PutBits(c.s[3], 0, 0, 15, 64); }, 5, false},
    };
    for (const Case &k : cases)
    {
        CurveSections c;
        c.Enables(true, true);
        c.Gamma(sqrt_table);
        c.Tone(15, [](uint32_t) { return 32767u; });
        k.change(c);
        sim::IspToneCurve curve = LinearCurve(33);
        const std::vector<float> before = curve.points;
        EXPECT_EQ(PsysReadEnhancementCurve(c.View(k.short_section), &curve), k.read) << k.name;
        if (!k.read)
        {
            EXPECT_EQ(curve.points, before) << k.name;
        }
    }
    // The gamma table's segments: starts, first indices and log2 steps.
    using Five = std::array<uint32_t, 5>;
    constexpr Five kStarts = {0, 2048, 4096, 8192, 16384}, kIndices = {0, 128, 192, 256, 320}, kSteps = {4, 5, 6, 7, 8};
    const struct
    {
        const char *name;
        Five start, index, step;
        bool read;
    } segments[] = {
        {"the kernel's segments", kStarts, kIndices, kSteps, true},
        {"first segment past input 0", {16, 2048, 4096, 8192, 16384}, kIndices, kSteps, false},
        {"segments that do not climb", {0, 4096, 4096, 8192, 16384}, kIndices, kSteps, false},
        {"indices that do not climb", kStarts, {0, 192, 192, 256, 320}, kSteps, false},
        {"first index past 0", kStarts, {1, 128, 192, 256, 320}, kSteps, false},
        {"last segment on the table's last but one entry", kStarts, {0, 128, 192, 256, 383}, kSteps, true},
        {"last segment on the table's last entry", kStarts, {0, 128, 192, 256, 384}, kSteps, false},
        {"a step of 2^14", kStarts, kIndices, {4, 5, 6, 7, 14}, true},
        {"a step of 2^15", kStarts, kIndices, {4, 5, 6, 7, 15}, false},
    };
    for (const auto &k : segments)
    {
        CurveSections c;
        c.Enables(true, false);
        c.Gamma(sqrt_table);
        c.Segments(k.start, k.index, k.step);
        sim::IspToneCurve curve = LinearCurve(33);
        const std::vector<float> before = curve.points;
        EXPECT_EQ(PsysReadEnhancementCurve(c.View(), &curve), k.read) << k.name;
        if (!k.read)
        {
            EXPECT_EQ(curve.points, before) << k.name;
        }
    }
    // An absent section the enables ask for.
    for (uint32_t absent = 0; absent < 5; ++absent)
    {
        CurveSections c;
        c.Enables(true, true);
        c.Gamma(sqrt_table);
        c.Tone(15, [](uint32_t) { return 32767u; });
        PsysEnhancementCurveSections view = c.View();
        view.bytes[absent] = nullptr;
        sim::IspToneCurve curve = LinearCurve(33);
        EXPECT_FALSE(PsysReadEnhancementCurve(view, &curve)) << "section " << absent << " absent";
    }
    // A record of fewer than 2 points has no curve to keep.
    CurveSections c;
    c.Enables(true, false);
    sim::IspToneCurve one = LinearCurve(2);
    one.points.pop_back();
    EXPECT_FALSE(PsysReadEnhancementCurve(c.View(), &one));
}

// The colour-conversion sections: the enable, the matrix and its fraction bits, and the offsets.
struct ConversionSections
{
    std::vector<uint8_t> matrix = std::vector<uint8_t>(kPsysEnhancementConversionBytes[0], 0);
    std::vector<uint8_t> offsets = std::vector<uint8_t>(kPsysEnhancementConversionBytes[2], 0);
    ConversionSections(bool on, uint32_t shift, const std::array<int32_t, 9> &m, const std::array<int32_t, 3> &o)
    {
        PutBits(matrix, 0, 0, 1, on ? 1 : 0);
        PutCoefficients(matrix, 1, m);
        PutBits(matrix, 6, 0, 4, shift);
        for (uint32_t i = 0; i < 3; ++i)
            PutBits(offsets, i, 0, 17, static_cast<uint32_t>(o[i]));
    }
};

// Full-range BT.601 (the JPEG coding), limited-range BT.709 (16 / 255 of the scale up for the luma), both in 10
// fraction bits.
constexpr std::array<int32_t, 9> kFull601 = {306, 601, 117, -173, -339, 512, 512, -429, -83};
constexpr std::array<int32_t, 9> kLimited709 = {187, 629, 63, -103, -346, 450, 450, -409, -41};
constexpr std::array<int32_t, 3> kLimitedOffsets = {4112, 0, 0};

TEST(PsysIspParams, TheConversionNamesTheCodingItAsksFor)
{
    const struct
    {
        const char *name;
        uint32_t shift;
        std::array<int32_t, 9> m;
        std::array<int32_t, 3> offsets;
        bool known;
        sim::IspCoding coding;
    } cases[] = {
        {"full-range BT.601", 10, kFull601, {0, 0, 0}, true, sim::IspCoding::Still601Full},
        {"the same in 9 fraction bits",
         9,
         {153, 300, 58, -86, -170, 256, 256, -214, -42},
         {0, 0, 0},
         true,
         sim::IspCoding::Still601Full},
        {"limited-range BT.709", 10, kLimited709, kLimitedOffsets, true, sim::IspCoding::Video709},
        {"BT.709 without its luma offset", 10, kLimited709, {0, 0, 0}, false, sim::IspCoding::Still601Full},
        // The chroma rows (B - Y) / 2 and (R - Y) / 2 on BT.709 weights, with a saturation folded in.
        {"BT.709 weights on halved differences",
         10,
         {218, 732, 74, -118, -398, 516, 438, -398, -40},
         {0, 0, 0},
         false,
         sim::IspCoding::Still601Full},
        {"BT.601 three codes off",
         10,
         {306, 601, 117, -173, -339, 512, 512, -426, -83},
         {0, 0, 0},
         false,
         sim::IspCoding::Still601Full},
        {"BT.601 two codes off",
         10,
         {306, 601, 117, -173, -339, 512, 512, -427, -83},
         {0, 0, 0},
         true,
         sim::IspCoding::Still601Full},
    };
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.name);
        const ConversionSections c(true, k.shift, k.m, k.offsets);
        PsysConversion read;
        ASSERT_TRUE(PsysReadEnhancementConversion(c.matrix.data(), 28, c.offsets.data(), 12, &read));
        EXPECT_EQ(read.known, k.known);
        if (k.known)
        {
            EXPECT_EQ(read.coding, k.coding);
        }
        EXPECT_FLOAT_EQ(read.m[0], static_cast<float>(k.m[0]) / static_cast<float>(1u << k.shift));
        EXPECT_FLOAT_EQ(read.offset[0], static_cast<float>(k.offsets[0]) / 65536.0f);
    }
    // The offsets are signed 17 bits.
    const ConversionSections negative(true, 10, kFull601, {-1, -65536, 65535});
    PsysConversion read;
    ASSERT_TRUE(PsysReadEnhancementConversion(negative.matrix.data(), 28, negative.offsets.data(), 12, &read));
    EXPECT_EQ(read.offset, (std::array<float, 3>{-1 / 65536.0f, -1.0f, 65535 / 65536.0f}));
}

TEST(PsysIspParams, ConversionRefusals)
{
    const struct
    {
        const char *name;
        bool on;
        uint32_t shift, matrix_size, offsets_size;
        bool read;
    } cases[] = {
        {"on", true, 10, 28, 12, true},
        {"one fraction bit", true, 1, 28, 12, true},
        {"off", false, 10, 28, 12, false},
        {"no fraction bits", true, 0, 28, 12, false},
        {"eleven fraction bits", true, 11, 28, 12, false},
        {"short matrix", true, 10, 27, 12, false},
        {"short offsets", true, 10, 28, 11, false},
    };
    for (const auto &k : cases)
    {
        const ConversionSections c(k.on, k.shift, kFull601, {0, 0, 0});
        PsysConversion read;
        read.coding = sim::IspCoding::Video709;
        EXPECT_EQ(
            PsysReadEnhancementConversion(c.matrix.data(), k.matrix_size, c.offsets.data(), k.offsets_size, &read),
            k.read)
            << k.name;
        if (!k.read)
        {
            EXPECT_EQ(read.coding, sim::IspCoding::Video709) << k.name;
        }
    }
    const ConversionSections c(true, 10, kFull601, {0, 0, 0});
    PsysConversion read;
    EXPECT_FALSE(PsysReadEnhancementConversion(nullptr, 28, c.offsets.data(), 12, &read)) << "no matrix";
    EXPECT_FALSE(PsysReadEnhancementConversion(c.matrix.data(), 28, nullptr, 12, &read)) << "no offsets";
}

// ---- Lens shading ----

// The shading sections: the control word (correction on or off, the table layout), the placement (log2 cell sizes,
// the first cell's x and y) and a grid of width x height cells whose gain of table t at cell (c, r) is f(t, c, r).
struct ShadingSections
{
    std::vector<uint8_t> control = std::vector<uint8_t>(kPsysShadingControlBytes, 0);
    std::vector<uint8_t> program = std::vector<uint8_t>(kPsysShadingProgramBytes, 0);
    std::vector<uint8_t> bytes;
    PsysShadingGrid grid;

    ShadingSections(bool on, uint32_t layout, uint32_t log2_width, uint32_t log2_height, uint32_t width,
                    uint32_t height)
    {
        Put32(control, 0, (on ? 1u << 8 : 0u) | (4u << 12) | (layout << 16));
        Put32(program, 0, width | (height << 8) | (log2_width << 16) | (log2_height << 20) | (1u << 24));
        const uint32_t stride = layout == 2   ? 1024
                                : layout == 1 ? (width * 8 + 63) / 64 * 64
                                              : (width * 2 + 63) / 64 * 64;
        bytes.assign(static_cast<size_t>(stride) * height, 0);
        grid = {bytes.data(), static_cast<uint32_t>(bytes.size()), stride, width, height};
    }
    // Every table's gains from f(table, column, row), in the layout's places.
    template <typename F> void Fill(uint32_t layout, F f)
    {
        for (uint32_t r = 0; r < grid.height; ++r)
            for (uint32_t c = 0; c < grid.width; ++c)
                for (uint32_t t = 0; t < 16; ++t)
                {
                    size_t at = static_cast<size_t>(r) * grid.stride;
                    if (layout == 0 && t == 0)
                        at += 2 * c;
                    else if (layout == 1 && (t == 0 || t == 1 || t == 4 || t == 5))
                        at += 8 * c + 2 * (t % 4 + 2 * (t / 4));
                    else if (layout == 2)
                        at += (t < 8 ? 0 : grid.stride / 2) + 16 * c + 2 * (t % 8);
                    else
                        continue;
                    Put16(bytes, at, static_cast<uint16_t>(f(t, c, r)));
                }
    }
    PsysShadingRead Read(sim::IspShading *out, uint32_t red_site = 1, uint32_t frame_width = 256,
                         uint32_t frame_height = 64) const
    {
        return PsysReadShading(control.data(), static_cast<uint32_t>(control.size()), program.data(),
                               static_cast<uint32_t>(program.size()), grid, red_site, frame_width, frame_height, out);
    }
};

// The gain the record holds for a channel at the model's knot (i, j).
float KnotGain(const sim::IspShading &s, uint32_t channel, uint32_t i, uint32_t j)
{
    return s.gain[channel][static_cast<size_t>(j) * s.width + i];
}

TEST(PsysIspParams, ShadingGainsGoToTheChannelsOfTheBayerOrder)
{
    // Four tables on a 2 x 2 quad, each a constant: top left 1.25, top right 1.5, bottom left 1.75, bottom right 2.
    ShadingSections s(true, 1, 5, 3, 10, 9);
    s.Fill(1, [](uint32_t t, uint32_t, uint32_t) { return 512u * (1 + t % 4 + 2 * (t / 4)); });
    const struct
    {
        uint32_t red_site;
        float gr, r, b, gb;
    } cases[] = {{1, 1.25f, 1.5f, 1.75f, 2.0f}, {0, 1.5f, 1.25f, 2.0f, 1.75f}, {3, 1.75f, 2.0f, 1.25f, 1.5f}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.red_site);
        sim::IspShading out;
        ASSERT_EQ(s.Read(&out, c.red_site), PsysShadingRead::Applied);
        ASSERT_EQ(out.width, kPsysShadingKnotsX);
        ASSERT_EQ(out.height, kPsysShadingKnotsY);
        for (uint32_t i : {0u, 16u, kPsysShadingKnotsX - 1})
        {
            EXPECT_FLOAT_EQ(KnotGain(out, sim::kIspGr, i, 3), c.gr);
            EXPECT_FLOAT_EQ(KnotGain(out, sim::kIspR, i, 3), c.r);
            EXPECT_FLOAT_EQ(KnotGain(out, sim::kIspB, i, 3), c.b);
            EXPECT_FLOAT_EQ(KnotGain(out, sim::kIspGb, i, 3), c.gb);
        }
    }
}

TEST(PsysIspParams, ShadingCellsArePlacedInPixelsFromTheFirstCell)
{
    // One table rising by 1/8 a cell across: cells of 32 pixels, so the gain at pixel x is 1 + x / 256; a first
    // cell 64 pixels right of the frame's origin holds the grid's left edge up to there.
    for (const int32_t x0 : {0, 64})
    {
        SCOPED_TRACE(x0);
        ShadingSections s(true, 0, 5, 3, 10, 9);
        s.Fill(0, [](uint32_t, uint32_t c, uint32_t) { return 256u * c; });
        Put32(s.program, 4, static_cast<uint32_t>(x0) & 0x7FFFu);
        sim::IspShading out;
        ASSERT_EQ(s.Read(&out), PsysShadingRead::Applied);
        for (uint32_t i = 0; i < out.width; ++i)
        {
            const double x = 256.0 * i / (out.width - 1);
            const double expected = 1 + std::max(0.0, x - x0) / 256;
            for (uint32_t channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(KnotGain(out, channel, i, 5), expected, 1e-5) << i;
        }
    }
}

TEST(PsysIspParams, SixteenShadingTablesGiveEachSiteTheMeanOfItsFour)
{
    // Table t holds 1 + t / 16: a quad site takes the mean of its four pattern positions of the 4 x 4 pattern.
    ShadingSections s(true, 2, 5, 3, 10, 9);
    s.Fill(2, [](uint32_t t, uint32_t, uint32_t) { return 128u * t; });
    sim::IspShading out;
    ASSERT_EQ(s.Read(&out, 1), PsysShadingRead::Applied);
    // The site at the quad's top left (Gr for GRBG) is pattern positions 0, 2, 8, 10.
    EXPECT_FLOAT_EQ(KnotGain(out, sim::kIspGr, 4, 4), 1 + (0 + 2 + 8 + 10) / 64.0f);
    EXPECT_FLOAT_EQ(KnotGain(out, sim::kIspR, 4, 4), 1 + (1 + 3 + 9 + 11) / 64.0f);
    EXPECT_FLOAT_EQ(KnotGain(out, sim::kIspB, 4, 4), 1 + (4 + 6 + 12 + 14) / 64.0f);
    EXPECT_FLOAT_EQ(KnotGain(out, sim::kIspGb, 4, 4), 1 + (5 + 7 + 13 + 15) / 64.0f);
}

TEST(PsysIspParams, ShadingSwitchedOffPassesTheFrameThrough)
{
    ShadingSections s(false, 1, 5, 3, 10, 9);
    sim::IspShading out = sim::DefaultIspParams(256, 64).shading;
    ASSERT_GE(out.width, 2u);
    // Switched off, nothing else of the sections is read.
    s.grid = {};
    EXPECT_EQ(s.Read(&out), PsysShadingRead::Bypassed);
    EXPECT_EQ(out.width, 0u);
    EXPECT_EQ(out.height, 0u);
    for (const auto &g : out.gain)
        EXPECT_TRUE(g.empty());
}

TEST(PsysIspParams, ShadingRefusals)
{
    struct Case
    {
        const char *name;
        uint32_t layout, log2_width, log2_height, width, height;
        int32_t control_cut, program_cut, stride_cut, size_cut;
        uint32_t frame_width;
        bool read;
    } cases[] = {
        {"four tables", 1, 5, 3, 10, 9, 0, 0, 0, -1, 256, true},
        {"64 cells across", 1, 3, 3, 64, 9, 0, 0, 0, -1, 256, true},
        {"65 cells across", 1, 3, 3, 65, 9, 0, 0, 0, -1, 256, false},
        {"64 rows", 0, 3, 3, 10, 64, 0, 0, 0, -1, 256, true},
        {"65 rows", 0, 3, 3, 10, 65, 0, 0, 0, -1, 256, false},
        {"sixteen tables, 32 across", 2, 3, 3, 32, 9, 0, 0, 0, -1, 256, true},
        {"sixteen tables, 33 across", 2, 3, 3, 33, 9, 0, 0, 0, -1, 256, false},
        {"one cell across", 1, 5, 3, 1, 9, 0, 0, 0, -1, 256, false},
        {"two cells across", 1, 5, 3, 2, 9, 0, 0, 0, -1, 256, true},
        {"cells of 8 pixels", 1, 3, 3, 10, 9, 0, 0, 0, -1, 256, true},
        {"cells of 4 pixels", 1, 2, 3, 10, 9, 0, 0, 0, -1, 256, false},
        {"cells of 256 pixels", 1, 8, 8, 10, 9, 0, 0, 0, -1, 256, true},
        {"cells of 512 pixels", 1, 9, 8, 10, 9, 0, 0, 0, -1, 256, false},
        {"rows of 512", 1, 5, 9, 10, 9, 0, 0, 0, -1, 256, false},
        {"unknown layout", 3, 5, 3, 10, 9, 0, 0, 0, -1, 256, false},
        {"short control", 1, 5, 3, 10, 9, 1, 0, 0, -1, 256, false},
        {"short program", 1, 5, 3, 10, 9, 0, 1, 0, -1, 256, false},
        {"eight cells filling their line", 1, 5, 3, 8, 9, 0, 0, 0, -1, 256, true},
        {"a stride one byte short", 1, 5, 3, 8, 9, 0, 0, 1, -1, 256, false},
        {"a section to its last gain", 1, 5, 3, 10, 9, 0, 0, 0, 0, 256, true},
        {"a section one byte short", 1, 5, 3, 10, 9, 0, 0, 0, 1, 256, false},
        {"an empty frame", 1, 5, 3, 10, 9, 0, 0, 0, -1, 0, false},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        ShadingSections s(true, k.layout, k.log2_width, k.log2_height, k.width, k.height);
        // A grid of eight four-table cells fills its 64-byte line exactly; one byte less cuts its last gain.
        s.grid.stride -= static_cast<uint32_t>(k.stride_cut);
        // The last line ends at its last cell's last gain: 8 bytes a four-table cell.
        if (k.size_cut >= 0)
            s.grid.size = (k.height - 1) * s.grid.stride + 8 * k.width - static_cast<uint32_t>(k.size_cut);
        sim::IspShading out = sim::DefaultIspParams(256, 64).shading;
        const sim::IspShading before = out;
        const PsysShadingRead r = PsysReadShading(
            s.control.data(), static_cast<uint32_t>(s.control.size() - k.control_cut), s.program.data(),
            static_cast<uint32_t>(s.program.size() - k.program_cut), s.grid, 1, k.frame_width, 64, &out);
        EXPECT_EQ(r == PsysShadingRead::Applied, k.read);
        if (!k.read)
        {
            EXPECT_EQ(r, PsysShadingRead::Refused);
            EXPECT_EQ(out.width, before.width);
            EXPECT_EQ(out.gain, before.gain);
        }
    }
}

// ---- Output scaler ----

// The display pipe's program as the host wrote it for a 1920 x 1088 window (the distortion unit's padded frame)
// scaled to 1280 x 720: the borders, phases and alignment words are the host's, which the device does not use.
struct ScalerProgram
{
    uint32_t width = 1920, height = 1088, luma = 0, chroma = 0, direction = 2, step = 1366;
    uint32_t size = kPsysScalerProgramBytes;
    std::vector<uint8_t> Bytes() const
    {
        const uint32_t words[23] = {width,     height, luma, chroma, 2,    1,   3, 1, 2, 1, 3, 1,
                                    direction, step,   1332, 479,    1332, 479, 3, 3, 1, 3, 1};
        std::vector<uint8_t> b(size, 0);
        std::memcpy(b.data(), words, std::min<size_t>(size, sizeof words));
        return b;
    }
};

// ---- The input feeder's Bayer crop ----

std::vector<uint8_t> BayerCropSection(bool enabled, uint16_t left, uint16_t right, uint16_t top, uint16_t bottom)
{
    std::vector<uint8_t> s(kPsysBayerCropBytes, 0);
    Put32(s, 0, enabled ? 0xFFFFFFFFu : 0xFFFFFFFEu); // only bit 0 counts
    Put16(s, 4, left);
    Put16(s, 6, right);
    Put16(s, 8, top);
    Put16(s, 10, bottom);
    return s;
}

TEST(PsysIspParams, TheBayerCropGivesItsWindowOrTheWholeFrame)
{
    // A 4:3 frame cut to its centred 16:9 band: rows 384 to 2687 of 3072.
    PsysBayerWindow w;
    std::vector<uint8_t> s = BayerCropSection(true, 0, 4095, 384, 2687);
    ASSERT_TRUE(PsysReadBayerCrop(s.data(), static_cast<uint32_t>(s.size()), 4096, 3072, &w));
    EXPECT_EQ(w.left, 0u);
    EXPECT_EQ(w.top, 384u);
    EXPECT_EQ(w.width, 4096u);
    EXPECT_EQ(w.height, 2304u);
    // Off, short or absent: the whole frame.
    struct Case
    {
        bool enabled;
        uint32_t size;
    } whole[] = {{false, 12}, {true, 11}, {true, 0}};
    for (const Case &c : whole)
    {
        s = BayerCropSection(c.enabled, 100, 201, 10, 21);
        w = {7, 7, 7, 7};
        ASSERT_TRUE(PsysReadBayerCrop(s.data(), c.size, 640, 480, &w)) << c.enabled << " " << c.size;
        EXPECT_EQ(w.left, 0u);
        EXPECT_EQ(w.top, 0u);
        EXPECT_EQ(w.width, 640u);
        EXPECT_EQ(w.height, 480u);
    }
    w = {7, 7, 7, 7};
    ASSERT_TRUE(PsysReadBayerCrop(nullptr, 12, 640, 480, &w));
    EXPECT_EQ(w.width, 640u);
}

TEST(PsysIspParams, BayerCropLimits)
{
    struct Case
    {
        uint16_t left, right, top, bottom;
        bool read;
    } cases[] = {
        {0, 639, 0, 479, true},     // the whole frame, its last column and row on the limit
        {0, 640, 0, 479, false},    // one column past
        {0, 639, 0, 480, false},    // one row past
        {2, 3, 2, 3, true},         // one quad
        {2, 1, 0, 479, false},      // backwards
        {0, 639, 4, 3, false},      // backwards
        {1, 638, 0, 479, false},    // starts inside a quad
        {0, 639, 1, 478, false},    // starts inside a quad
        {0, 638, 0, 479, false},    // an odd width
        {0, 639, 0, 478, false},    // an odd height
        {320, 639, 240, 479, true}, // the bottom right quarter
    };
    for (const Case &c : cases)
    {
        const std::vector<uint8_t> s = BayerCropSection(true, c.left, c.right, c.top, c.bottom);
        PsysBayerWindow w{7, 7, 7, 7};
        EXPECT_EQ(PsysReadBayerCrop(s.data(), static_cast<uint32_t>(s.size()), 640, 480, &w), c.read)
            << c.left << ".." << c.right << " x " << c.top << ".." << c.bottom;
        if (c.read)
        {
            EXPECT_EQ(w.left, c.left);
            EXPECT_EQ(w.width, c.right - c.left + 1u);
            EXPECT_EQ(w.top, c.top);
            EXPECT_EQ(w.height, c.bottom - c.top + 1u);
        }
        else
        {
            EXPECT_EQ(w.left, 7u); // untouched
            EXPECT_EQ(w.width, 7u);
        }
    }
}

TEST(PsysIspParams, TheScalerProgramGivesItsWindowAndStep)
{
    const std::vector<uint8_t> bytes = ScalerProgram{}.Bytes();
    PsysScalerProgram p;
    ASSERT_TRUE(PsysReadScalerProgram(bytes.data(), bytes.size(), 1920, 1080, 1280, 720, &p));
    EXPECT_EQ(p.width, 1920u);
    EXPECT_EQ(p.height, 1088u);
    EXPECT_EQ(p.direction, 2u);
    EXPECT_EQ(p.step, 1366u);
    // Down: output over input is the step over 2048; the window gives 1280 x 725.
    uint64_t in = 0, out = 0;
    p.InputPerOutput(&in, &out);
    EXPECT_EQ(in, 2048u);
    EXPECT_EQ(out, 1366u);
    EXPECT_EQ(p.Scaled(1920), 1280u);
    EXPECT_EQ(p.Scaled(1088), 725u);
    // Up: input over output is the step over 2048; through: 1:1.
    p.direction = 1;
    p.step = 1024;
    EXPECT_EQ(p.Scaled(640), 1280u);
    p.direction = 0;
    EXPECT_EQ(p.Scaled(640), 640u);
}

// Every limit of the program on the limit and one past: the host's words size the window the device reads and the
// output it writes, so each is checked against the frames before a sample moves.
TEST(PsysIspParams, ScalerProgramLimits)
{
    struct Case
    {
        const char *what;
        ScalerProgram program;
        uint32_t in_width, in_height, out_width, out_height;
        bool taken;
    };
    auto with = [](auto change) {
        ScalerProgram p;
        change(p);
        return p;
    };
    const Case cases[] = {
        {"the host's program", {}, 1920, 1080, 1280, 720, true},
        {"the section one byte short", with([](ScalerProgram &p) { p.size = 91; }), 1920, 1080, 1280, 720, false},
        {"direction 3", with([](ScalerProgram &p) { p.direction = 3; }), 1920, 1080, 1280, 720, false},
        {"the smallest step", with([](ScalerProgram &p) { p.step = 171; }), 1920, 1080, 160, 90, true},
        {"a step below it", with([](ScalerProgram &p) { p.step = 170; }), 1920, 1080, 159, 90, false},
        {"the 1:1 step", with([](ScalerProgram &p) { p.step = 2048; }), 1920, 1080, 1920, 1080, true},
        {"a step above it", with([](ScalerProgram &p) { p.step = 2049; }), 1920, 1080, 1920, 1080, false},
        {"the narrowest window", with([](ScalerProgram &p) { p.width = 128; }), 1920, 1080, 64, 64, true},
        {"one column narrower", with([](ScalerProgram &p) { p.width = 126; }), 1920, 1080, 64, 64, false},
        {"an odd window", with([](ScalerProgram &p) { p.width = 1919; }), 1920, 1080, 64, 64, false},
        {"the widest window", with([](ScalerProgram &p) { p.width = 8190; }), 8190, 1080, 1280, 720, true},
        {"one column wider", with([](ScalerProgram &p) { p.width = 8191; }), 8192, 1080, 1280, 720, false},
        {"the shortest window", with([](ScalerProgram &p) { p.height = 32; }), 1920, 1080, 1280, 21, true},
        {"one row shorter", with([](ScalerProgram &p) { p.height = 31; }), 1920, 1080, 1280, 20, false},
        {"the tallest window", with([](ScalerProgram &p) { p.height = 4094; }), 1920, 4094, 1280, 720, true},
        {"one row taller", with([](ScalerProgram &p) { p.height = 4095; }), 1920, 4095, 1280, 720, false},
        // The padding of whole blocks the distortion unit adds behind the frame: 1900 columns pad to 1920, 1080 rows
        // to 1088.
        {"the window on the padded width", {}, 1900, 1080, 1280, 720, true},
        {"the window past it", with([](ScalerProgram &p) { p.width = 1922; }), 1900, 1080, 1280, 720, false},
        {"the window on the padded height", {}, 1920, 1057, 1280, 720, true},
        {"the window past it downwards", {}, 1920, 1056, 1280, 720, false},
        {"a luma start that keeps the window on the frame", with([](ScalerProgram &p) {
             p.width = 1916;
             p.luma = 4;
         }),
         1920, 1080, 1277, 720, true},
        {"a luma start past it", with([](ScalerProgram &p) {
             p.width = 1916;
             p.luma = 6;
         }),
         1920, 1080, 1277, 720, false},
        {"a chroma start that keeps the pairs on the frame", with([](ScalerProgram &p) {
             p.width = 1916;
             p.chroma = 2;
         }),
         1920, 1080, 1277, 720, true},
        {"a chroma start past it", with([](ScalerProgram &p) {
             p.width = 1916;
             p.chroma = 3;
         }),
         1920, 1080, 1277, 720, false},
        // The output the window gives at the step: 1280 x 725 here.
        {"the output as wide as the window gives", {}, 1920, 1080, 1280, 725, true},
        {"a column wider", {}, 1920, 1080, 1281, 720, false},
        {"a row taller", {}, 1920, 1080, 1280, 726, false},
        {"an upscale to what it gives", with([](ScalerProgram &p) {
             p.width = 640;
             p.height = 360;
             p.direction = 1;
             p.step = 1024;
         }),
         640, 360, 1280, 720, true},
        {"an upscale past it", with([](ScalerProgram &p) {
             p.width = 640;
             p.height = 360;
             p.direction = 1;
             p.step = 1024;
         }),
         640, 360, 1280, 721, false},
    };
    for (const Case &c : cases)
    {
        const std::vector<uint8_t> bytes = c.program.Bytes();
        PsysScalerProgram p;
        p.width = 7; // untouched when refused
        EXPECT_EQ(PsysReadScalerProgram(bytes.data(), static_cast<uint32_t>(bytes.size()), c.in_width, c.in_height,
                                        c.out_width, c.out_height, &p),
                  c.taken)
            << c.what;
        if (!c.taken)
        {
            EXPECT_EQ(p.width, 7u) << c.what;
        }
    }
    PsysScalerProgram p;
    EXPECT_FALSE(PsysReadScalerProgram(nullptr, kPsysScalerProgramBytes, 1920, 1080, 1280, 720, &p));
}

// A fragment's program of a command of several: by default the second of the two the output scaler's geometry gives
// a 1920-column frame scaled to 1280 (step 1366), cut at output column 640: its window from base 896, its start 64
// columns in (32 pairs), its phases 640 and 320.
struct FragmentProgram
{
    uint32_t base = 896, width = 1024, height = 1088, luma = 64, chroma = 32, left = 0, direction = 2, step = 1366;
    uint32_t phase = 640, size = kPsysScalerProgramBytes;
    std::vector<uint8_t> Bytes() const
    {
        const uint32_t words[23] = {width,     height, luma,  chroma,    left, 0, 0, 0, 0, 0, 0, 0,
                                    direction, step,   phase, phase / 2, 0,    0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> b(size, 0);
        std::memcpy(b.data(), words, std::min<size_t>(size, sizeof words));
        return b;
    }
};
// The first fragment of the two: from column 0, no phase.
FragmentProgram FirstFragment()
{
    FragmentProgram p;
    p.base = p.luma = p.chroma = p.phase = 0;
    return p;
}

TEST(PsysIspParams, EachFragmentsProgramGivesItsWindowAndOutputColumns)
{
    const std::vector<uint8_t> first = FirstFragment().Bytes(), second = FragmentProgram{}.Bytes();
    std::vector<PsysScalerFragment> read;
    ASSERT_TRUE(PsysReadScalerFragments(
        {{first.data(), kPsysScalerProgramBytes, 0}, {second.data(), kPsysScalerProgramBytes, 896}}, 1920, 1080, 1280,
        720, &read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].base, 0u);
    EXPECT_EQ(read[0].out_first, 0u);
    EXPECT_EQ(read[0].out_end, 640u);
    EXPECT_EQ(read[1].base, 896u);
    EXPECT_EQ(read[1].program.luma_offset, 64u);
    EXPECT_EQ(read[1].program.chroma_offset, 32u);
    EXPECT_EQ(read[1].program.luma_phase, 640u);
    EXPECT_EQ(read[1].program.chroma_phase, 320u);
    // 640 x 2048 = 640 - 640 + (896 + 64) x 1366: the second fragment's output starts at column 640.
    EXPECT_EQ(read[1].out_first, 640u);
    EXPECT_EQ(read[1].out_end, 1280u);
    // The first fragment's border and phase move every later fragment's start with them.
    FragmentProgram bordered = FirstFragment(), later;
    bordered.left = 2;
    bordered.phase = 300;
    later.luma = 62;
    later.phase = 940;
    const std::vector<uint8_t> a = bordered.Bytes(), b = later.Bytes();
    ASSERT_TRUE(
        PsysReadScalerFragments({{a.data(), kPsysScalerProgramBytes, 0}, {b.data(), kPsysScalerProgramBytes, 896}},
                                1920, 1080, 1280, 720, &read));
    EXPECT_EQ(read[1].out_first, 640u);
}

// Every limit of a command of several fragments on the limit and one past: the programs are the host's, each
// fragment's window and output columns checked against the frames before a sample moves.
TEST(PsysIspParams, ScalerFragmentLimits)
{
    struct Case
    {
        const char *what;
        std::vector<FragmentProgram> fragments;
        uint32_t in_width, out_width, out_height;
        bool taken;
    };
    auto second = [](auto change) {
        FragmentProgram p;
        change(p);
        return std::vector<FragmentProgram>{FirstFragment(), p};
    };
    // Through, fragments of 128 columns each 128 on.
    auto through = [](uint32_t count) {
        std::vector<FragmentProgram> v(count);
        for (uint32_t f = 0; f < count; ++f)
        {
            v[f] = FirstFragment();
            v[f].base = 128 * f;
            v[f].width = 128;
            v[f].direction = 0;
            v[f].step = 2048;
        }
        return v;
    };
    // Through, in two: the second from base 896 and `luma` columns in.
    auto halves = [&](uint32_t luma) {
        std::vector<FragmentProgram> v = through(2);
        v[0].width = v[1].width = 1024;
        v[1].base = 896;
        v[1].luma = luma;
        return v;
    };
    const Case cases[] = {
        {"the host's two fragments", second([](FragmentProgram &) {}), 1920, 1280, 720, true},
        {"one fragment", {FirstFragment()}, 1920, 1280, 720, false},
        {"sixteen fragments", through(16), 2048, 2048, 1080, true},
        {"seventeen", through(17), 2176, 2176, 1080, false},
        {"an even base off the alignment", second([](FragmentProgram &p) {
             p.base = 898;
             p.width = 1022;
             p.luma = 62;
         }),
         1920, 1280, 720, true},
        {"an odd base", second([](FragmentProgram &p) {
             p.base = 897;
             p.width = 1022;
             p.luma = 63;
         }),
         1920, 1280, 720, false},
        {"the window one column past the frame from its base", second([](FragmentProgram &p) { p.width = 1026; }), 1920,
         1280, 720, false},
        {"a base at the frame's width", second([](FragmentProgram &p) { p.base = 1920; }), 1920, 1280, 720, false},
        {"a luma start past the window", second([](FragmentProgram &p) { p.luma = 1026; }), 1920, 1280, 720, false},
        {"the last chroma pair of the window", second([](FragmentProgram &p) { p.chroma = 511; }), 1920, 1280, 720,
         true},
        {"a chroma start past it", second([](FragmentProgram &p) { p.chroma = 512; }), 1920, 1280, 720, false},
        {"a short section", second([](FragmentProgram &p) { p.size = 91; }), 1920, 1280, 720, false},
        {"another step", second([](FragmentProgram &p) { p.step = 1365; }), 1920, 1280, 720, false},
        {"another direction", second([](FragmentProgram &p) { p.direction = 1; }), 1920, 1280, 720, false},
        {"a start that is no whole output column", second([](FragmentProgram &p) { p.phase = 641; }), 1920, 1280, 720,
         false},
        // Through, the second fragment's output starts at its start column.
        {"the even output column", halves(64), 1920, 1920, 1080, true},
        {"an odd output column", halves(65), 1920, 1920, 1080, false},
        {"a second fragment at the first's column",
         second([](FragmentProgram &p) { p.base = p.luma = p.chroma = p.phase = 0; }), 1920, 1280, 720, false},
        {"a last fragment at the output's width", second([](FragmentProgram &) {}), 1920, 640, 720, false},
        // The second fragment's window gives 640 columns from its luma start, 725 rows.
        {"a column past what the last window gives", second([](FragmentProgram &) {}), 1920, 1281, 720, false},
        {"the output's rows as the windows give", second([](FragmentProgram &) {}), 1920, 1280, 725, true},
        {"a row more", second([](FragmentProgram &) {}), 1920, 1280, 726, false},
    };
    for (const Case &c : cases)
    {
        std::vector<std::vector<uint8_t>> bytes;
        std::vector<PsysScalerFragmentIn> in;
        for (const FragmentProgram &p : c.fragments)
            bytes.push_back(p.Bytes());
        for (size_t f = 0; f < bytes.size(); ++f)
            in.push_back({bytes[f].data(), static_cast<uint32_t>(bytes[f].size()), c.fragments[f].base});
        std::vector<PsysScalerFragment> read(3); // untouched when refused
        EXPECT_EQ(PsysReadScalerFragments(in, c.in_width, 1080, c.out_width, c.out_height, &read), c.taken) << c.what;
        EXPECT_EQ(read.size(), c.taken ? c.fragments.size() : 3u) << c.what;
    }
    std::vector<PsysScalerFragment> read;
    const std::vector<uint8_t> first = FirstFragment().Bytes();
    EXPECT_FALSE(PsysReadScalerFragments({{first.data(), kPsysScalerProgramBytes, 0}, {nullptr, 92, 896}}, 1920, 1080,
                                         1280, 720, &read));
}

// Which output each scaler drives: the display and post-processing pipes of the video road's second group, the
// still road's main output; the main pipe of the video road has none.
TEST(PsysIspParams, EachScalerDrivesItsPipesOutput)
{
    EXPECT_EQ(PsysScalerKernelOf(189, 1), -1);
    EXPECT_EQ(PsysScalerKernelOf(189, 2), 2);
    EXPECT_EQ(PsysScalerKernelOf(189, 3), 3);
    EXPECT_EQ(PsysScalerKernelOf(196, 1), 3);
    EXPECT_EQ(PsysScalerKernelOf(187, 1), -1);
}

// ---- The stages on the video road ----

constexpr uint32_t kWidth = 256, kHeight = 64;
// Both white-balance records (video and stills) fill the kernel's one slot: the tests write them alike.
constexpr uint32_t kWbUuids[] = {32398, 47444};
constexpr uint32_t kBlcUuid = 11700, kGammaUuid = 57496, kAcmUuid = 13506;

// Writes u32 words into a record's payload of the parameter block.
void SetPayload(std::vector<uint8_t> &block, uint32_t uuid, uint32_t offset, uint32_t value)
{
    for (size_t at = 0; at + KA_P2P_RECORD_HEADER_SIZE <= block.size();)
    {
        uint32_t u = 0, size = 0;
        std::memcpy(&u, block.data() + at, 4);
        std::memcpy(&size, block.data() + at + 4, 4);
        ASSERT_GE(size, KA_P2P_RECORD_HEADER_SIZE);
        if (u == uuid)
        {
            ASSERT_LE(offset + 4, size - KA_P2P_RECORD_HEADER_SIZE);
            std::memcpy(block.data() + at + KA_P2P_RECORD_HEADER_SIZE + offset, &value, 4);
            return;
        }
        at += size;
    }
    FAIL() << "no record " << uuid;
}

// The white-balance record: bypass word 0, the gains gr, gb, -, b, r in 4.12.
void SetGains(std::vector<uint8_t> &block, uint32_t r, uint32_t g, uint32_t b)
{
    const uint32_t gains[8] = {g, g, 0, b, r, 0, 0, 0};
    for (uint32_t uuid : kWbUuids)
    {
        SetPayload(block, uuid, 0, 0);
        for (uint32_t i = 0; i < 8; ++i)
            SetPayload(block, uuid, 4 + 4 * i, gains[i]);
    }
}

// The black-level record: a 2 x 2 pattern, correction on, every level `level` of 15-bit data.
void SetBlack(std::vector<uint8_t> &block, uint32_t level)
{
    SetPayload(block, kBlcUuid, 0, 1);
    SetPayload(block, kBlcUuid, 4, 0);
    SetPayload(block, kBlcUuid, 8, 0);
    for (uint32_t k = 0; k < 16; ++k)
        SetPayload(block, kBlcUuid, 12 + 4 * k, level);
}

// The colour record: on, one sector, the matrix in 1/2048.
void SetMatrix(std::vector<uint8_t> &block, const std::array<int32_t, 9> &m)
{
    SetPayload(block, kAcmUuid, 0, 0);
    SetPayload(block, kAcmUuid, 24, 1);
    SetPayload(block, kAcmUuid, 1896, 0);
    for (uint32_t i = 0; i < 9; ++i)
        SetPayload(block, kAcmUuid, 164 + 4 * i, static_cast<uint32_t>(m[i]));
}

// The gamma record: enabled, one segment of 1025 entries a step of 32 apart, entry k = f(k).
template <typename F> void SetGamma(std::vector<uint8_t> &block, F f)
{
    SetPayload(block, kGammaUuid, 0, 1);
    for (uint32_t s = 0; s < 8; ++s)
    {
        SetPayload(block, kGammaUuid, 24 + 4 * s, s == 0 ? 0 : 32767);
        SetPayload(block, kGammaUuid, 56 + 4 * s, 5);
        SetPayload(block, kGammaUuid, 88 + 4 * s, s == 0 ? 0 : 1024);
    }
    SetPayload(block, kGammaUuid, 120, 1025);
    for (uint32_t k = 0; k < 1025; ++k)
        SetPayload(block, kGammaUuid, 124 + 4 * k, f(k));
}

// The lens-shading record: four tables on cells of 32 x 8 pixels from the frame's origin (10 x 9 cells cover the
// frame), every gain 1 + excess / 2048, the correction on or bypassed.
void SetShading(std::vector<uint8_t> &block, uint32_t excess, bool on)
{
    constexpr uint32_t kLscUuid = 16882;
    const uint32_t head[] = {1, 5, 3, 0, 0, 4};
    for (uint32_t w = 0; w < 6; ++w)
        SetPayload(block, kLscUuid, 4 * w, head[w]);
    for (uint32_t t : {0u, 1u, 4u, 5u})
        for (uint32_t r = 0; r < 12; ++r)
            for (uint32_t c = 0; c < 12; ++c)
                SetPayload(block, kLscUuid, 24 + 16384 * t + 256 * r + 4 * c, excess);
    SetPayload(block, kLscUuid, 262168, 12);
    SetPayload(block, kLscUuid, 262172, 12);
    SetPayload(block, kLscUuid, 262176, on ? 0 : 1);
}

// A flat raw frame of one sample value (a grey card), or a left-to-right ramp from black to white.
std::vector<uint16_t> FlatRaw(uint16_t value)
{
    return std::vector<uint16_t>(static_cast<size_t>(kWidth) * kHeight, value);
}

std::vector<uint16_t> RampRaw()
{
    std::vector<uint16_t> raw(static_cast<size_t>(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            raw[y * kWidth + x] = static_cast<uint16_t>(64 + (959 * (x / 2)) / (kWidth / 2 - 1));
    return raw;
}

// A flat card of one colour: the samples of each Bayer site of the GRBG quad above the black of 64.
std::vector<uint16_t> ColouredRaw(uint16_t r, uint16_t g, uint16_t b)
{
    std::vector<uint16_t> raw(static_cast<size_t>(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            raw[y * kWidth + x] = static_cast<uint16_t>(64 + ((y % 2 == 0) == (x % 2 == 0) ? g : y % 2 == 0 ? r : b));
    return raw;
}

struct Delivered
{
    std::vector<uint8_t> nv12;
    sim::IspParams params;
    PsysIspSources sources;
    // What the device told the driver it read of the frame's parameters; taken is false when it posted no frame.
    sim::FrameDecode decode;
    bool taken = false;
};

// The device as it comes: its stages not switched.
constexpr uint32_t kDeviceDefault = UINT32_MAX;

// One frame of the group's stage (the video road's first by default) with the block and the input, the device reading
// the sections of `stages`; the pipe checks the output against the model with the records the device says it used.
Delivered RunStage(std::vector<uint8_t> block, std::vector<uint16_t> raw, uint32_t stages = kPsysStagesAll,
                   uint32_t group = 187)
{
    Delivered d;
    ComPtr<PsysDevice> device = PsysDevice::Create();
    EXPECT_NE(device, nullptr);
    if (device == nullptr)
        return d;
    if (stages != kDeviceDefault)
        device->SetIspStagesRead(stages);
    PsysDemoPipe pipe;
    pipe.UseController(true);
    pipe.SetProgramGroup(group);
    EXPECT_TRUE(pipe.SetFrameSizes(kWidth, kHeight, kWidth, kHeight));
    pipe.SetParameterBlock(std::move(block));
    const uint64_t fingerprint = sim::RawFingerprint(raw.data(), kWidth, kHeight, kWidth * 2);
    sim::FrameExchange::Instance().Forget(fingerprint);
    pipe.SetInputFrame(std::move(raw));
    EXPECT_EQ(pipe.Open(device.Get()), 0) << pipe.Error();
    EXPECT_EQ(pipe.RunFrame(0), 0) << pipe.Error();
    d.nv12.assign(pipe.Output().begin(), pipe.Output().begin() + kWidth * kHeight * 3 / 2);
    d.params = device->LastIspParams(&d.sources);
    std::vector<uint8_t> posted;
    d.taken = sim::FrameExchange::Instance().Take(fingerprint, kWidth, kHeight, std::chrono::steady_clock::now(),
                                                  &posted, nullptr, &d.decode);
    pipe.Close();
    return d;
}

std::array<double, 3> LinearMean(const Delivered &d)
{
    const sim::Nv12View view = sim::PackedNv12(d.nv12, kWidth, kHeight);
    std::array<double, 3> ycbcr{};
    EXPECT_TRUE(sim::AreaMeans(view, {0.25, 0.25, 0.75, 0.75}, &ycbcr));
    return sim::Nv12ToLinearRgb(ycbcr[0], ycbcr[1], ycbcr[2]);
}

// Unit gains, the sensor's black and an identity matrix: each channel as the sensor gave it.
std::vector<uint8_t> NeutralBlock(std::vector<uint8_t> block = PsysDemoParameterBlock(kWidth, kHeight))
{
    SetGains(block, 4096, 4096, 4096);
    SetBlack(block, 64 * 32);
    SetMatrix(block, {2048, 0, 0, 0, 2048, 0, 0, 0, 2048});
    return block;
}

// The input group's picture of a frame stays that frame's however long it waits to be taken: the next frame's
// command writes its own picture over the output only once the first one's planes are copied out of it, and letting
// the pipe's buffers go leaves the last one's whole.
TEST(PsysIspStages, TheInputGroupsPictureStaysItsFramesWhenTheNextFrameRuns)
{
    ComPtr<PsysDevice> device = PsysDevice::Create();
    ASSERT_NE(device, nullptr);
    PsysDemoPipe pipe;
    pipe.UseController(true);
    pipe.SetProgramGroup(187);
    ASSERT_TRUE(pipe.SetFrameSizes(kWidth, kHeight, kWidth, kHeight));
    pipe.SetParameterBlock(NeutralBlock());
    const std::vector<uint16_t> frames[] = {FlatRaw(64 + 60), FlatRaw(64 + 300)};
    std::vector<uint8_t> outputs[2];
    uint64_t fingerprints[2] = {};
    for (uint32_t f = 0; f < 2; ++f)
    {
        fingerprints[f] = sim::RawFingerprint(frames[f].data(), kWidth, kHeight, kWidth * 2);
        sim::FrameExchange::Instance().Forget(fingerprints[f]);
    }
    ASSERT_NE(fingerprints[0], fingerprints[1]);
    for (uint32_t f = 0; f < 2; ++f)
    {
        pipe.SetInputFrame(frames[f]);
        if (f == 0)
        {
            ASSERT_EQ(pipe.Open(device.Get()), 0) << pipe.Error();
        }
        ASSERT_EQ(pipe.RunFrame(f), 0) << pipe.Error();
        outputs[f].assign(pipe.Output().begin(), pipe.Output().begin() + kWidth * kHeight * 3 / 2);
    }
    ASSERT_NE(outputs[0], outputs[1]);
    const auto now = std::chrono::steady_clock::now();
    std::vector<uint8_t> posted;
    ASSERT_TRUE(sim::FrameExchange::Instance().Take(fingerprints[0], kWidth, kHeight, now, &posted));
    EXPECT_EQ(outputs[0], posted);
    pipe.Close();
    ASSERT_TRUE(sim::FrameExchange::Instance().Take(fingerprints[1], kWidth, kHeight, now, &posted));
    EXPECT_EQ(outputs[1], posted);
}

TEST(PsysIspStages, RedGainTwiceDoublesTheLinearRed)
{
    // A dim grey card, so that twice its red stays below white.
    const std::vector<uint16_t> raw = FlatRaw(64 + 60);
    const Delivered one = RunStage(NeutralBlock(), raw);
    std::vector<uint8_t> block = NeutralBlock();
    SetGains(block, 8192, 4096, 4096);
    const Delivered two = RunStage(block, raw);
    ASSERT_TRUE(one.sources.white_balance && two.sources.white_balance);
    EXPECT_FLOAT_EQ(one.params.white_balance.gain[0], 1.0f);
    EXPECT_FLOAT_EQ(two.params.white_balance.gain[0], 2.0f);
    const std::array<double, 3> a = LinearMean(one), b = LinearMean(two);
    ASSERT_GT(a[0], 0.02);
    EXPECT_NEAR(b[0] / a[0], 2.0, 0.12);
    EXPECT_NEAR(b[1] / a[1], 1.0, 0.06);
    EXPECT_NEAR(b[2] / a[2], 1.0, 0.06);
}

TEST(PsysIspStages, TheBlackLevelTakenOffIsTheRecords)
{
    // The card sits 64 codes above the sensor's black of 64: with a black of 128 it is black.
    const std::vector<uint16_t> raw = FlatRaw(128);
    const Delivered at64 = RunStage(NeutralBlock(), raw);
    std::vector<uint8_t> block = NeutralBlock();
    SetBlack(block, 128 * 32);
    const Delivered at128 = RunStage(block, raw);
    ASSERT_TRUE(at64.sources.black && at128.sources.black);
    EXPECT_EQ(at128.params.black.black, (std::array<float, 4>{128, 128, 128, 128}));
    EXPECT_GT(LinearMean(at64)[1], 0.02);
    EXPECT_NEAR(LinearMean(at128)[1], 0.0, 0.002);
}

TEST(PsysIspStages, AFlatCurveGivesOneLuma)
{
    std::vector<uint8_t> block = NeutralBlock();
    SetGamma(block, [](uint32_t) { return 16384u; });
    const Delivered flat = RunStage(block, RampRaw());
    ASSERT_TRUE(flat.sources.curve);
    uint8_t low = 255, high = 0;
    for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i)
    {
        low = std::min(low, flat.nv12[i]);
        high = std::max(high, flat.nv12[i]);
    }
    EXPECT_EQ(low, high);

    // A rising curve keeps the ramp: the delivered curve is monotone and the luma rises across the frame.
    std::vector<uint8_t> rising = NeutralBlock();
    SetGamma(rising, [](uint32_t k) { return std::min<uint32_t>(32 * k, 32767); });
    const Delivered ramp = RunStage(rising, RampRaw());
    ASSERT_TRUE(ramp.sources.curve);
    for (size_t i = 1; i < ramp.params.curve.points.size(); ++i)
        EXPECT_GE(ramp.params.curve.points[i], ramp.params.curve.points[i - 1]) << i;
    EXPECT_LT(ramp.nv12[kWidth * 8 + 2] + 100, ramp.nv12[kWidth * 8 + kWidth - 3]);
}

// The lens-shading kernel switched off (its record bypassed): the stage passes a grey card through, where the
// model's own grid (the stage not read) lifts the corners by the lens's falloff.
TEST(PsysIspStages, ShadingSwitchedOffPassesTheCardThrough)
{
    const std::vector<uint16_t> raw = FlatRaw(64 + 120);
    std::vector<uint8_t> off = NeutralBlock();
    SetShading(off, 1024, false);
    const Delivered bypassed = RunStage(off, raw), model = RunStage(off, raw, kPsysStagesAll & ~kPsysStageShading);
    ASSERT_TRUE(bypassed.sources.shading);
    EXPECT_FALSE(model.sources.shading);
    EXPECT_EQ(bypassed.params.shading.width, 0u);
    EXPECT_EQ(model.params.shading.width, sim::DefaultIspParams(kWidth, kHeight).shading.width);
    const auto corner_over_centre = [](const Delivered &d) {
        const sim::Nv12View view = sim::PackedNv12(d.nv12, kWidth, kHeight);
        std::array<double, 3> corner{}, centre{};
        EXPECT_TRUE(sim::AreaMeans(view, {0.0, 0.0, 0.06, 0.2}, &corner));
        EXPECT_TRUE(sim::AreaMeans(view, {0.45, 0.4, 0.55, 0.6}, &centre));
        return sim::Nv12ToLinearRgb(corner[0], corner[1], corner[2])[1] /
               sim::Nv12ToLinearRgb(centre[0], centre[1], centre[2])[1];
    };
    EXPECT_NEAR(corner_over_centre(bypassed), 1.0, 0.02);
    EXPECT_GT(corner_over_centre(model), 1.2);
}

TEST(PsysIspStages, AnIdentityMatrixKeepsTheCameraColoursAndASwapSwapsThem)
{
    const std::vector<uint16_t> raw = ColouredRaw(90, 60, 30);
    std::vector<uint8_t> identity = NeutralBlock();
    SetMatrix(identity, {2048, 0, 0, 0, 2048, 0, 0, 0, 2048});
    const Delivered kept = RunStage(identity, raw);
    std::vector<uint8_t> swapped = NeutralBlock();
    SetMatrix(swapped, {0, 0, 2048, 0, 2048, 0, 2048, 0, 0});
    const Delivered swap = RunStage(swapped, raw);
    ASSERT_TRUE(kept.sources.matrix && swap.sources.matrix);
    EXPECT_EQ(kept.params.matrix.m, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(swap.params.matrix.m, (std::array<float, 9>{0, 0, 1, 0, 1, 0, 1, 0, 0}));
    // The camera's colours: red, green and blue as the sensor saw them (white balance at 1).
    const std::array<double, 3> a = LinearMean(kept), b = LinearMean(swap);
    ASSERT_GT(a[2], 0.01);
    EXPECT_NEAR(a[0] / a[1], 1.5, 0.1);
    EXPECT_NEAR(a[2] / a[1], 0.5, 0.05);
    EXPECT_NEAR(b[0] / a[2], 1.0, 0.08);
    EXPECT_NEAR(b[2] / a[0], 1.0, 0.08);
    EXPECT_NEAR(b[1] / a[1], 1.0, 0.05);
}

// The device as it comes reads every stage's section: a change of one stage's parameters changes the delivered
// picture as that stage does, on the road every run takes. Before, the device held white balance and shading at the
// model's defaults unless a host asked for them, so that the gains and the grid the system wrote never showed.
TEST(PsysIspStages, ByDefaultEveryStageIsReadAndChangesThePicture)
{
    using Check = std::function<void(const Delivered &before, const Delivered &after)>;
    const auto mean = [](const Delivered &d) { return LinearMean(d); };
    struct Row
    {
        const char *stage;
        std::vector<uint16_t> raw;
        std::function<void(std::vector<uint8_t> &)> change;
        Check expect;
    };
    const Row rows[] = {
        {"white balance: red gain 1 to 2 doubles the linear red", FlatRaw(64 + 60),
         [](std::vector<uint8_t> &b) { SetGains(b, 8192, 4096, 4096); },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(y.sources.white_balance);
             EXPECT_NEAR(mean(y)[0] / mean(x)[0], 2.0, 0.12);
             EXPECT_NEAR(mean(y)[1] / mean(x)[1], 1.0, 0.06);
             EXPECT_NEAR(mean(y)[2] / mean(x)[2], 1.0, 0.06);
         }},
        {"black level: 64 to 128 takes a card 64 codes up to black", FlatRaw(128),
         [](std::vector<uint8_t> &b) { SetBlack(b, 128 * 32); },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(y.sources.black);
             EXPECT_GT(mean(x)[1], 0.02);
             EXPECT_NEAR(mean(y)[1], 0.0, 0.002);
         }},
        {"colour matrix: identity to a red-blue swap swaps red and blue", ColouredRaw(90, 60, 30),
         [](std::vector<uint8_t> &b) {
             SetMatrix(b, {0, 0, 2048, 0, 2048, 0, 2048, 0, 0});
         },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(y.sources.matrix);
             EXPECT_NEAR(mean(y)[0] / mean(x)[2], 1.0, 0.08);
             EXPECT_NEAR(mean(y)[2] / mean(x)[0], 1.0, 0.08);
         }},
        {"tone curve: the model's to a flat one gives one luma over a ramp", RampRaw(),
         [](std::vector<uint8_t> &b) { SetGamma(b, [](uint32_t) { return 16384u; }); },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(y.sources.curve);
             const auto spread = [](const Delivered &d) {
                 const auto [low, high] = std::minmax_element(d.nv12.begin(), d.nv12.begin() + kWidth * kHeight);
                 return *high - *low;
             };
             EXPECT_GT(spread(x), 100);
             EXPECT_EQ(spread(y), 0);
         }},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.stage);
        std::vector<uint8_t> before = NeutralBlock();
        std::vector<uint8_t> after = before;
        row.change(after);
        const Delivered x = RunStage(before, row.raw, kDeviceDefault), y = RunStage(after, row.raw, kDeviceDefault);
        row.expect(x, y);
    }
}

// The knob holds stages at the model's defaults for a test or a measurement: switched to every stage but the curve,
// the curve is the model's and the others the host's.
TEST(PsysIspStages, TheStageKnobHoldsAStageAtTheModelsDefaults)
{
    std::vector<uint8_t> block = NeutralBlock();
    SetGains(block, 8192, 4096, 4096);
    SetGamma(block, [](uint32_t) { return 16384u; });
    const Delivered most = RunStage(block, FlatRaw(200), kPsysStagesAll & ~kPsysStageCurve);
    EXPECT_TRUE(most.sources.white_balance && most.sources.black && most.sources.matrix);
    EXPECT_FALSE(most.sources.curve);
    EXPECT_EQ(most.params.curve.points, sim::DefaultIspParams(kWidth, kHeight).curve.points);
    EXPECT_FLOAT_EQ(most.params.white_balance.gain[0], 2.0f);
}

// The frame the device posts for the driver carries the white-balance section as the hardware reads it, whether or not
// the device applies the stage, so that the driver can tell which parameters a frame was made with; a section
// switched off reads as none.
TEST(PsysIspStages, ThePostedFrameCarriesTheWhiteBalanceSectionWhateverStagesRun)
{
    const struct
    {
        uint32_t stages;
        bool bypassed, read;
    } cases[] = {{kDeviceDefault, false, true}, {kPsysStagesAll, false, true}, {kDeviceDefault, true, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stages << " " << c.bypassed);
        std::vector<uint8_t> block = NeutralBlock();
        SetGains(block, 8192, 4096, 6144);
        if (c.bypassed)
            for (uint32_t uuid : kWbUuids)
                SetPayload(block, uuid, 0, 1);
        const Delivered d = RunStage(block, FlatRaw(200), c.stages);
        ASSERT_TRUE(d.taken);
        EXPECT_EQ(d.decode.group, 187u);
        EXPECT_EQ(d.decode.whiteBalance, c.read);
        if (c.read)
        {
            EXPECT_FLOAT_EQ(d.decode.gains[0], 2.0f);
            EXPECT_FLOAT_EQ(d.decode.gains[1], 1.0f);
            EXPECT_FLOAT_EQ(d.decode.gains[2], 1.5f);
        }
    }
}

TEST(PsysIspStages, AStageOffKeepsTheModelsDefaults)
{
    std::vector<uint8_t> block = NeutralBlock();
    for (uint32_t uuid : kWbUuids)
        SetPayload(block, uuid, 0, 1); // white balance bypassed
    SetPayload(block, kBlcUuid, 4, 1); // black level bypassed
    SetPayload(block, kGammaUuid, 0, 0);
    SetMatrix(block, {0, 0, 2048, 0, 2048, 0, 2048, 0, 0});
    SetPayload(block, kAcmUuid, 0, 1); // the colour matrix bypassed
    const Delivered d = RunStage(block, FlatRaw(200));
    const sim::IspParams defaults = sim::DefaultIspParams(kWidth, kHeight);
    EXPECT_FALSE(d.sources.white_balance);
    EXPECT_FALSE(d.sources.black);
    EXPECT_FALSE(d.sources.curve);
    EXPECT_FALSE(d.sources.matrix);
    EXPECT_EQ(d.params.matrix.m, defaults.matrix.m);
    EXPECT_EQ(d.params.white_balance.gain, defaults.white_balance.gain);
    EXPECT_EQ(d.params.black.black, defaults.black.black);
    EXPECT_EQ(d.params.curve.points, defaults.curve.points);
}
// ---- The stages on the still road ----

// The still road's first group and its image-enhancement record, which holds the colour correction, the gamma and
// tone map and the colour conversion.
constexpr uint32_t kStillGroup = 198, kSieUuid = 42944;
constexpr uint32_t kSieCsc = 0, kSieGamma = 8, kSieTone = 12, kSieCcm = 16, kSieCscCoeffs = 24, kSieCscShift = 60,
                   kSieCscOffsets = 64, kSieGammaStart = 120, kSieGammaIndex = 140, kSieGammaStep = 160,
                   kSieGammaLut = 180, kSieToneShift = 1720, kSieCcmCoeffs = 1724, kSieCcmShift = 1760,
                   kSieToneStart = 1764, kSieToneIndex = 1768, kSieToneStep = 1772, kSieToneLut = 1776;

void SetSieMatrix(std::vector<uint8_t> &block, const std::array<int32_t, 9> &m, uint32_t shift)
{
    SetPayload(block, kSieUuid, kSieCcm, 1);
    for (uint32_t i = 0; i < 9; ++i)
        SetPayload(block, kSieUuid, kSieCcmCoeffs + 4 * i, static_cast<uint32_t>(m[i]));
    SetPayload(block, kSieUuid, kSieCcmShift, shift);
}

// The gamma table on at the kernel's sample positions, entry = f(position), or off.
template <typename F> void SetSieGamma(std::vector<uint8_t> &block, F f)
{
    const uint32_t start[] = {0, 2048, 4096, 8192, 16384}, index[] = {0, 128, 192, 256, 320}, step[] = {4, 5, 6, 7, 8};
    SetPayload(block, kSieUuid, kSieGamma, 1);
    for (uint32_t i = 0; i < 5; ++i)
    {
        SetPayload(block, kSieUuid, kSieGammaStart + 4 * i, start[i]);
        SetPayload(block, kSieUuid, kSieGammaIndex + 4 * i, index[i]);
        SetPayload(block, kSieUuid, kSieGammaStep + 4 * i, step[i]);
    }
    for (uint32_t k = 0; k < 385; ++k)
    {
        uint32_t seg = 0;
        while (seg + 1 < 5 && index[seg + 1] <= k)
            ++seg;
        SetPayload(block, kSieUuid, kSieGammaLut + 4 * k,
                   f(std::min<uint32_t>(32767, start[seg] + ((k - index[seg]) << step[seg]))));
    }
}

// The tone map on: one gain over every input, in `shift` fraction bits.
void SetSieTone(std::vector<uint8_t> &block, uint32_t shift, uint32_t gain)
{
    SetPayload(block, kSieUuid, kSieTone, 1);
    SetPayload(block, kSieUuid, kSieToneShift, shift);
    SetPayload(block, kSieUuid, kSieToneStart, 0);
    SetPayload(block, kSieUuid, kSieToneIndex, 0);
    SetPayload(block, kSieUuid, kSieToneStep, 6);
    for (uint32_t k = 0; k < 513; ++k)
        SetPayload(block, kSieUuid, kSieToneLut + 4 * k, gain);
}

void SetSieConversion(std::vector<uint8_t> &block, const std::array<int32_t, 9> &m, const std::array<int32_t, 3> &o)
{
    SetPayload(block, kSieUuid, kSieCsc, 1);
    for (uint32_t i = 0; i < 9; ++i)
        SetPayload(block, kSieUuid, kSieCscCoeffs + 4 * i, static_cast<uint32_t>(m[i]));
    SetPayload(block, kSieUuid, kSieCscShift, 10);
    for (uint32_t i = 0; i < 3; ++i)
        SetPayload(block, kSieUuid, kSieCscOffsets + 4 * i, static_cast<uint32_t>(o[i]));
}

// Unit gains, the sensor's black, the colour correction on at identity, the gamma, tone map and conversion off; the
// group's statistics units on over the frame, as the still road's first group measures every frame it runs.
std::vector<uint8_t> NeutralStillBlock()
{
    std::vector<uint8_t> block = NeutralBlock(PsysStatisticsParameterBlock(kWidth, kHeight));
    SetSieMatrix(block, {512, 0, 0, 0, 512, 0, 0, 0, 512}, 9);
    for (uint32_t enable : {kSieCsc, kSieGamma, kSieTone})
        SetPayload(block, kSieUuid, enable, 0);
    return block;
}

// A full-range BT.601 still's mean over the frame's centre as linear RGB through the sRGB curve.
std::array<double, 3> StillLinearMean(const Delivered &d)
{
    const sim::Nv12View view = sim::PackedNv12(d.nv12, kWidth, kHeight);
    std::array<double, 3> ycbcr{};
    EXPECT_TRUE(sim::AreaMeans(view, {0.25, 0.25, 0.75, 0.75}, &ycbcr));
    const double y = ycbcr[0] / 255, cb = (ycbcr[1] - 128) / 255, cr = (ycbcr[2] - 128) / 255;
    const double coded[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
    std::array<double, 3> rgb{};
    for (uint32_t c = 0; c < 3; ++c)
    {
        const double v = std::clamp(coded[c], 0.0, 1.0);
        rgb[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return rgb;
}

// The still road's first group reads its colour stages from the image-enhancement record the host writes: each
// change of one stage's parameters changes the delivered still as that stage does, on the road every run takes.
// Before, the device held the still road's matrix and curve at the model's defaults whatever the host wrote.
TEST(PsysIspStages, TheStillRoadReadsItsColourStagesAndEachChangesTheStill)
{
    using Check = std::function<void(const Delivered &before, const Delivered &after)>;
    const auto mean = [](const Delivered &d) { return StillLinearMean(d); };
    const auto fourth_root = [](uint32_t x) {
        return static_cast<uint32_t>(std::min(32767.0, std::round(32768.0 * std::pow(x / 32768.0, 0.25))));
    };
    struct Row
    {
        const char *stage;
        std::vector<uint16_t> raw;
        std::function<void(std::vector<uint8_t> &)> change;
        Check expect;
    };
    const Row rows[] = {
        {"colour correction: identity to a red-blue swap swaps red and blue", ColouredRaw(90, 60, 30),
         [](std::vector<uint8_t> &b) {
             SetSieMatrix(b, {0, 0, 512, 0, 512, 0, 512, 0, 0}, 9);
         },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(x.sources.matrix && y.sources.matrix);
             EXPECT_EQ(y.params.matrix.m, (std::array<float, 9>{0, 0, 1, 0, 1, 0, 1, 0, 0}));
             ASSERT_GT(mean(x)[2], 0.01);
             EXPECT_NEAR(mean(y)[0] / mean(x)[2], 1.0, 0.08);
             EXPECT_NEAR(mean(y)[2] / mean(x)[0], 1.0, 0.08);
             EXPECT_NEAR(mean(y)[1] / mean(x)[1], 1.0, 0.05);
         }},
        {"colour correction: the identity in 8 fraction bits doubles a dim card", FlatRaw(64 + 60),
         [](std::vector<uint8_t> &b) {
             SetSieMatrix(b, {512, 0, 0, 0, 512, 0, 0, 0, 512}, 8);
         },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(y.sources.matrix);
             for (uint32_t c = 0; c < 3; ++c)
                 EXPECT_NEAR(mean(y)[c] / mean(x)[c], 2.0, 0.12) << c;
         }},
        {"gamma table: a flat one gives one luma over a ramp", RampRaw(),
         [](std::vector<uint8_t> &b) { SetSieGamma(b, [](uint32_t) { return 16384u; }); },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_FALSE(x.sources.curve);
             EXPECT_TRUE(y.sources.curve);
             const auto spread = [](const Delivered &d) {
                 const auto [low, high] = std::minmax_element(d.nv12.begin(), d.nv12.begin() + kWidth * kHeight);
                 return *high - *low;
             };
             EXPECT_GT(spread(x), 100);
             EXPECT_EQ(spread(y), 0);
         }},
        {"gamma table: the fourth root in place of the sRGB curve lifts a dim card's code", FlatRaw(64 + 60),
         [&](std::vector<uint8_t> &b) { SetSieGamma(b, fourth_root); },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(y.sources.curve);
             // The card's linear level through each curve: the fourth root's code, well above the sRGB curve's.
             const double linear = mean(x)[1];
             const double srgb = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
             const double code = y.nv12[kWidth * (kHeight / 2) + kWidth / 2] / 255.0;
             EXPECT_NEAR(code, std::pow(linear, 0.25), 0.02);
             EXPECT_GT(code, srgb + 0.1);
         }},
        {"tone map: a gain of 2 doubles a dim card's linear level", FlatRaw(64 + 60),
         [](std::vector<uint8_t> &b) { SetSieTone(b, 14, 32768); },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(y.sources.curve);
             for (uint32_t c = 0; c < 3; ++c)
                 EXPECT_NEAR(mean(y)[c] / mean(x)[c], 2.0, 0.12) << c;
         }},
        {"colour conversion: limited-range BT.709 codes the still as the video road does", ColouredRaw(90, 60, 30),
         [](std::vector<uint8_t> &b) { SetSieConversion(b, kLimited709, kLimitedOffsets); },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_FALSE(x.sources.conversion);
             EXPECT_TRUE(y.sources.conversion);
             EXPECT_EQ(x.params.coding, sim::IspCoding::Still601Full);
             EXPECT_EQ(y.params.coding, sim::IspCoding::Video709);
             // The same colours, coded otherwise: the luma codes move, the video decoding gives them back.
             EXPECT_NE(x.nv12[kWidth * (kHeight / 2) + kWidth / 2], y.nv12[kWidth * (kHeight / 2) + kWidth / 2]);
             for (uint32_t c = 0; c < 3; ++c)
                 EXPECT_NEAR(LinearMean(y)[c] / mean(x)[c], 1.0, 0.06) << c;
         }},
        {"colour conversion: full-range BT.601 keeps the still's coding", ColouredRaw(90, 60, 30),
         [](std::vector<uint8_t> &b) {
             SetSieConversion(b, kFull601, {0, 0, 0});
         },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_TRUE(y.sources.conversion);
             EXPECT_EQ(y.params.coding, sim::IspCoding::Still601Full);
             EXPECT_EQ(x.nv12, y.nv12);
         }},
        {"colour conversion: a matrix the model has no coding for keeps the still's", ColouredRaw(90, 60, 30),
         [](std::vector<uint8_t> &b) {
             SetSieConversion(b, {218, 732, 74, -118, -398, 516, 438, -398, -40}, {});
         },
         [&](const Delivered &x, const Delivered &y) {
             EXPECT_FALSE(y.sources.conversion);
             EXPECT_EQ(y.params.coding, sim::IspCoding::Still601Full);
             EXPECT_EQ(x.nv12, y.nv12);
         }},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.stage);
        std::vector<uint8_t> before = NeutralStillBlock();
        std::vector<uint8_t> after = before;
        row.change(after);
        const Delivered x = RunStage(before, row.raw, kDeviceDefault, kStillGroup);
        const Delivered y = RunStage(after, row.raw, kDeviceDefault, kStillGroup);
        ASSERT_EQ(x.nv12.size(), static_cast<size_t>(kWidth) * kHeight * 3 / 2);
        row.expect(x, y);
    }
}

// Every colour stage of the still road off: the model's defaults, as the hardware's stages pass the frame on; the
// stage knob holds them at the defaults too whatever the host wrote.
TEST(PsysIspStages, TheStillRoadsColourStagesOffKeepTheModelsDefaults)
{
    const sim::IspParams defaults = sim::DefaultIspParams(kWidth, kHeight);
    std::vector<uint8_t> off = NeutralStillBlock();
    SetPayload(off, kSieUuid, kSieCcm, 0);
    const Delivered d = RunStage(off, FlatRaw(200), kDeviceDefault, kStillGroup);
    EXPECT_FALSE(d.sources.matrix || d.sources.curve || d.sources.conversion);
    EXPECT_TRUE(d.sources.white_balance && d.sources.black);
    EXPECT_EQ(d.params.matrix.m, defaults.matrix.m);
    EXPECT_EQ(d.params.curve.points, defaults.curve.points);
    EXPECT_EQ(d.params.coding, sim::IspCoding::Still601Full);

    std::vector<uint8_t> on = NeutralStillBlock();
    SetSieMatrix(on, {0, 0, 512, 0, 512, 0, 512, 0, 0}, 9);
    SetSieGamma(on, [](uint32_t) { return 16384u; });
    SetSieConversion(on, kLimited709, kLimitedOffsets);
    const Delivered held = RunStage(
        on, FlatRaw(200), kPsysStagesAll & ~(kPsysStageMatrix | kPsysStageCurve | kPsysStageConversion), kStillGroup);
    EXPECT_FALSE(held.sources.matrix || held.sources.curve || held.sources.conversion);
    EXPECT_EQ(held.params.matrix.m, defaults.matrix.m);
    EXPECT_EQ(held.params.curve.points, defaults.curve.points);
    EXPECT_EQ(held.params.coding, sim::IspCoding::Still601Full);
    const Delivered read = RunStage(on, FlatRaw(200), kDeviceDefault, kStillGroup);
    EXPECT_TRUE(read.sources.matrix && read.sources.curve && read.sources.conversion);
}
} // namespace
