#include "sim/psys/sim_psys_params.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace orvex::sim
{
namespace
{
uint32_t word(const uint8_t *bytes, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, bytes + 4 * static_cast<size_t>(index), 4);
    return v;
}

uint32_t half(const uint8_t *bytes, uint32_t index)
{
    uint16_t v;
    std::memcpy(&v, bytes + 2 * static_cast<size_t>(index), 2);
    return v;
}

uint32_t bits(uint32_t value, uint32_t low, uint32_t width)
{
    return (value >> low) & ((1u << width) - 1);
}

// Gains are unsigned 4.12.
constexpr float kGainOne = 4096.0f;
// The levels are of 15-bit data; the model's samples have 10 bits.
constexpr float kBlackScale = 1.0f / 32.0f;
// Curve inputs and entries are in 1/32768.
constexpr double kCurveOne = 32768.0;

// Where each channel of the model sits in the quad, for a red site: red, the green beside it, the green below or
// above it, blue diagonal to it.
std::array<uint32_t, 4> ChannelSites(uint32_t red_site)
{
    std::array<uint32_t, 4> site{};
    site[::sim::kIspR] = red_site;
    site[::sim::kIspGr] = red_site ^ 1u;
    site[::sim::kIspB] = 3u - red_site;
    site[::sim::kIspGb] = (3u - red_site) ^ 1u;
    return site;
}

// Kernel indices of the stages' kernels in the groups that run the ISP model on a Bayer frame; the shading stage
// has its control and placement on one kernel and its grid on another.
// The colour stages come in two kinds: the colour unit's hue-sector matrix and the PSYS gamma and tone-map kernel
// (the video road), or the image-enhancement unit's colour-correction, tone-map and colour-conversion kernels (the
// still road).
enum class ColourKind : uint8_t
{
    Video,
    Enhancement,
};
struct IspKernels
{
    uint32_t group;
    int32_t black, white_balance, matrix, gamma; // -1: the group has none
    int32_t shading, shading_grid;
    ColourKind colour;
    int32_t conversion; // the colour-conversion kernel; -1: none
};
constexpr IspKernels kIspKernels[] = {{187, 41, 49, 6, 10, 44, 87, ColourKind::Video, -1},
                                      {198, 1, 10, 11, 14, 4, 41, ColourKind::Enhancement, 12}};

// The colour table's sector matrices.
constexpr uint32_t kSectorMatrixWord = 38, kSectors = 24, kMatrixCoefficients = 9;

int32_t Signed14(uint32_t v)
{
    return static_cast<int32_t>(v ^ 0x2000u) - 0x2000;
}

int32_t Signed11(uint32_t v)
{
    return static_cast<int32_t>(v ^ 0x400u) - 0x400;
}

int32_t Signed17(uint32_t v)
{
    return static_cast<int32_t>(v ^ 0x10000u) - 0x10000;
}

// Nine signed 11-bit coefficients, two to a word (bits 0-10, then 16-26) from word `first` on.
std::array<int32_t, 9> Coefficients11(const uint8_t *section, uint32_t first)
{
    std::array<int32_t, 9> c{};
    for (uint32_t i = 0; i < 9; ++i)
        c[i] = Signed11(bits(word(section, first + i / 2), i % 2 == 0 ? 0 : 16, 11));
    return c;
}

// A table sampled on the 15-bit input scale in segments: segment s starts at input start[s] and table index
// index[s] and steps by 2^step[s] inputs per entry; the last entry sits at the scale's top (32767).
struct SampledTable
{
    std::array<uint32_t, 8> start{}, index{}, step{};
    uint32_t segments = 0, entries = 0;
    // The table's entries as stored.
    const uint8_t *bytes = nullptr;

    // The segments start at input 0 and index 0, climb in both and stay within the table.
    bool Valid() const
    {
        if (segments == 0 || start[0] != 0 || index[0] != 0 || entries < 2)
            return false;
        for (uint32_t s = 0; s < segments; ++s)
            if (step[s] > 14 || index[s] + 1 >= entries ||
                (s > 0 && (start[s] <= start[s - 1] || index[s] <= index[s - 1])))
                return false;
        return true;
    }
    // The entry's input.
    double Position(uint32_t k) const
    {
        if (k + 1 == entries)
            return kCurveOne - 1;
        uint32_t s = 0;
        while (s + 1 < segments && index[s + 1] <= k)
            ++s;
        return std::min(kCurveOne - 1,
                        static_cast<double>(start[s]) + static_cast<double>(k - index[s]) * (1u << step[s]));
    }
    // The table at input x (in 1/32768), linear between the entries on either side, held at its ends.
    double At(double x) const
    {
        uint32_t s = 0;
        while (s + 1 < segments && start[s + 1] <= x)
            ++s;
        uint32_t k = index[s] + static_cast<uint32_t>((x - start[s]) / (1u << step[s]));
        k = std::min(k, entries - 2);
        const double x0 = Position(k), x1 = Position(k + 1);
        const double f = x1 > x0 ? std::clamp((x - x0) / (x1 - x0), 0.0, 1.0) : 0.0;
        return half(bytes, k) * (1 - f) + half(bytes, k + 1) * f;
    }
};
} // namespace

bool PsysReadWhiteBalance(const uint8_t *section, uint32_t size, ::sim::IspWhiteBalance *record)
{
    if (section == nullptr || size < kPsysWhiteBalanceBytes || bits(word(section, 7), 0, 1) == 0)
        return false;
    const uint32_t gr = bits(word(section, 0), 0, 16), gb = bits(word(section, 0), 16, 16);
    const uint32_t b = bits(word(section, 1), 16, 16), r = bits(word(section, 2), 0, 16);
    record->gain = {r / kGainOne, (gr + gb) / (2 * kGainOne), b / kGainOne};
    return true;
}

bool PsysReadBlackLevel(const uint8_t *control, uint32_t control_size, const uint8_t *table, uint32_t table_size,
                        uint32_t red_site, ::sim::IspBlackLevel *record)
{
    if (control == nullptr || table == nullptr || control_size < kPsysBlackControlBytes ||
        table_size < kPsysBlackTableBytes || red_site > 3)
        return false;
    const uint32_t c = word(control, 0);
    const uint32_t pattern = bits(c, 16, 2);
    if (bits(c, 9, 1) == 0 || (pattern != 1 && pattern != 2))
        return false;
    // The level of a quad site (0 top left .. 3 bottom right): its entry of the 4 x 4 table's top-left quad, or the
    // mean of its four entries in a 4 x 4 pattern.
    const auto level = [&](uint32_t site) {
        const uint32_t sx = site % 2, sy = site / 2;
        if (pattern == 1)
            return static_cast<float>(half(table, sy * 4 + sx));
        float sum = 0;
        for (uint32_t qy = 0; qy < 2; ++qy)
            for (uint32_t qx = 0; qx < 2; ++qx)
                sum += static_cast<float>(half(table, (2 * qy + sy) * 4 + 2 * qx + sx));
        return sum / 4;
    };
    const std::array<uint32_t, 4> site = ChannelSites(red_site);
    std::array<float, 4> black{};
    for (uint32_t channel = 0; channel < 4; ++channel)
    {
        black[channel] = level(site[channel]) * kBlackScale;
        if (!(black[channel] < record->white))
            return false;
    }
    record->black = black;
    return true;
}

bool PsysReadColourMatrix(const uint8_t *control, uint32_t control_size, const uint8_t *table, uint32_t table_size,
                          ::sim::IspColourMatrix *record)
{
    if (control == nullptr || table == nullptr || control_size < kPsysColourControlBytes ||
        table_size < kPsysColourTableBytes)
        return false;
    const uint32_t c = word(control, 0);
    const uint32_t sectors = bits(c, 10, 5);
    if (bits(c, 0, 1) == 0 || (sectors != 1 && sectors != kSectors))
        return false;
    const float one = bits(c, 15, 1) != 0 ? 1024.0f : 2048.0f;
    const auto coefficient = [&](uint32_t i) {
        const uint32_t w = word(table, kSectorMatrixWord + i / 2);
        return Signed14(bits(w, i % 2 == 0 ? 0 : 16, 14));
    };
    std::array<float, 9> m{};
    for (uint32_t i = 0; i < kMatrixCoefficients; ++i)
        m[i] = static_cast<float>(coefficient(i)) / one;
    for (uint32_t s = 1; s < sectors; ++s)
        for (uint32_t i = 0; i < kMatrixCoefficients; ++i)
            if (coefficient(s * kMatrixCoefficients + i) != coefficient(i))
                return false;
    record->m = m;
    return true;
}

bool PsysReadGammaCurve(const uint8_t *curve, uint32_t curve_size, const uint8_t *control, uint32_t control_size,
                        uint32_t points, ::sim::IspToneCurve *record)
{
    if (curve == nullptr || control == nullptr || curve_size < kPsysGammaCurveBytes ||
        control_size < kPsysGammaControlBytes || points < 2 || bits(word(control, 11), 0, 1) == 0)
        return false;
    const uint32_t count = bits(word(control, 12), 0, 11);
    if (count < 2 || count > kPsysGammaEntries)
        return false;
    struct Segment
    {
        uint32_t input, step, entry;
    };
    std::array<Segment, 8> segments{};
    for (uint32_t s = 0; s < segments.size(); ++s)
    {
        const uint32_t w = word(control, s);
        segments[s] = {bits(w, 0, 15), bits(w, 16, 4), bits(w, 20, 11)};
        if ((s == 0 && segments[s].input != 0) ||
            (s > 0 && (segments[s].input < segments[s - 1].input || segments[s].entry < segments[s - 1].entry)))
            return false;
    }
    const auto entry = [&](uint32_t k) {
        return k + 1 == kPsysGammaEntries ? bits(word(curve, 768), 0, 15) : half(curve, k);
    };
    // The curve at input x (in 1/32768): the last segment that starts at or below x places it between two entries.
    const auto value = [&](double x) {
        size_t s = 0;
        while (s + 1 < segments.size() && segments[s + 1].input <= x)
            ++s;
        const double at = segments[s].entry + (x - segments[s].input) / static_cast<double>(1u << segments[s].step);
        const double held = std::clamp(at, 0.0, static_cast<double>(count - 1));
        const uint32_t k = static_cast<uint32_t>(held);
        const uint32_t k1 = std::min(k + 1, count - 1);
        const double f = held - k;
        return (entry(k) * (1 - f) + entry(k1) * f) / kCurveOne;
    };
    std::vector<float> sampled(points);
    for (uint32_t i = 0; i < points; ++i)
        sampled[i] = static_cast<float>(value(kCurveOne * i / (points - 1)));
    record->points = std::move(sampled);
    return true;
}

bool PsysReadEnhancementMatrix(const uint8_t *section, uint32_t size, ::sim::IspColourMatrix *record)
{
    if (section == nullptr || size < kPsysEnhancementMatrixBytes || bits(word(section, 0), 0, 1) == 0)
        return false;
    const uint32_t shift = bits(word(section, 5), 16, 4);
    if (shift < 1 || shift > 10)
        return false;
    const std::array<int32_t, 9> c = Coefficients11(section, 1);
    for (uint32_t i = 0; i < 9; ++i)
        record->m[i] = static_cast<float>(c[i]) / static_cast<float>(1u << shift);
    return true;
}

bool PsysReadEnhancementCurve(const PsysEnhancementCurveSections &sections, ::sim::IspToneCurve *record)
{
    const uint8_t *const *at = sections.bytes;
    // Sections first to last, each present at its size.
    const auto whole = [&](uint32_t first, uint32_t last) {
        for (uint32_t s = first; s <= last; ++s)
            if (at[s] == nullptr || sections.sizes[s] < kPsysEnhancementCurveBytes[s])
                return false;
        return true;
    };
    if (!whole(0, 0) || record->points.size() < 2)
        return false;
    const bool gamma = bits(word(at[0], 0), 0, 1) != 0, tone = bits(word(at[0], 0), 8, 1) != 0;
    if (!gamma && !tone)
        return false;
    SampledTable lut;
    if (gamma)
    {
        if (!whole(1, 2))
            return false;
        lut.segments = 5;
        lut.entries = kPsysEnhancementGammaEntries;
        lut.bytes = at[2];
        for (uint32_t s = 0; s < 5; ++s)
        {
            lut.start[s] = bits(word(at[1], s / 2), s % 2 == 0 ? 0 : 16, 15);
            lut.step[s] = bits(word(at[1], 3 + s / 4), 8 * (s % 4), 4);
            lut.index[s] = bits(word(at[1], 5 + s / 2), s % 2 == 0 ? 0 : 16, 9);
        }
        if (!lut.Valid())
            return false;
    }
    SampledTable gains;
    double gain_one = 1;
    if (tone)
    {
        if (!whole(3, 4))
            return false;
        gains.segments = 1;
        gains.entries = kPsysEnhancementToneEntries;
        gains.bytes = at[4] + 4;
        gains.start[0] = bits(word(at[3], 0), 0, 15);
        gains.step[0] = bits(word(at[3], 1), 0, 4);
        gains.index[0] = bits(word(at[3], 2), 0, 9);
        const uint32_t shift = bits(word(at[4], 0), 0, 4);
        if (!gains.Valid() || shift < 13)
            return false;
        gain_one = static_cast<double>(1u << shift);
    }
    // The curve the stage had, for a stage whose gamma table is off.
    const std::vector<float> &had = record->points;
    const auto before = [&](double x) {
        const double at_x = std::clamp(x, 0.0, 1.0) * static_cast<double>(had.size() - 1);
        const size_t k = std::min(static_cast<size_t>(at_x), had.size() - 2);
        const double f = at_x - static_cast<double>(k);
        return had[k] * (1 - f) + had[k + 1] * f;
    };
    // The tone map's gain on the linear input, then the gamma table on the gained value.
    std::vector<float> sampled(had.size());
    for (size_t i = 0; i < sampled.size(); ++i)
    {
        double x = kCurveOne * static_cast<double>(i) / static_cast<double>(sampled.size() - 1);
        if (tone)
            x = std::min(kCurveOne - 1, x * gains.At(x) / gain_one);
        sampled[i] = static_cast<float>(gamma ? lut.At(x) / kCurveOne : before(x / kCurveOne));
    }
    record->points = std::move(sampled);
    return true;
}

bool PsysReadEnhancementConversion(const uint8_t *matrix, uint32_t matrix_size, const uint8_t *offsets,
                                   uint32_t offsets_size, PsysConversion *record)
{
    if (matrix == nullptr || offsets == nullptr || matrix_size < kPsysEnhancementConversionBytes[0] ||
        offsets_size < kPsysEnhancementConversionBytes[2] || bits(word(matrix, 0), 0, 1) == 0)
        return false;
    const uint32_t shift = bits(word(matrix, 6), 0, 4);
    if (shift < 1 || shift > 10)
        return false;
    const std::array<int32_t, 9> c = Coefficients11(matrix, 1);
    PsysConversion read;
    for (uint32_t i = 0; i < 9; ++i)
        read.m[i] = static_cast<float>(c[i]) / static_cast<float>(1u << shift);
    for (uint32_t i = 0; i < 3; ++i)
        read.offset[i] = static_cast<float>(Signed17(bits(word(offsets, i), 0, 17))) / 65536.0f;
    // The codings the model's output has: full-range BT.601 (what a JPEG takes) and limited-range BT.709.
    const auto near = [&](const std::array<float, 9> &m, const std::array<float, 3> &o) {
        for (uint32_t i = 0; i < 9; ++i)
            if (std::fabs(read.m[i] - m[i]) > kPsysConversionTolerance)
                return false;
        for (uint32_t i = 0; i < 3; ++i)
            if (std::fabs(read.offset[i] - o[i]) > kPsysConversionTolerance)
                return false;
        return true;
    };
    constexpr float kr601 = 0.299f, kb601 = 0.114f, kr709 = 0.2126f, kb709 = 0.0722f;
    const auto rows = [](float kr, float kb, float luma, float chroma) {
        const float kg = 1 - kr - kb;
        return std::array<float, 9>{luma * kr,
                                    luma * kg,
                                    luma * kb,
                                    -chroma * kr / (2 * (1 - kb)),
                                    -chroma * kg / (2 * (1 - kb)),
                                    chroma / 2,
                                    chroma / 2,
                                    -chroma * kg / (2 * (1 - kr)),
                                    -chroma * kb / (2 * (1 - kr))};
    };
    if (near(rows(kr601, kb601, 1, 1), {0, 0, 0}))
        read.coding = ::sim::IspCoding::Still601Full;
    else if (near(rows(kr709, kb709, 219.0f / 255, 224.0f / 255), {16.0f / 255, 0, 0}))
        read.coding = ::sim::IspCoding::Video709;
    else
        read.known = false;
    *record = read;
    return true;
}

namespace
{
// Shading gains are 1 + v / 2048.
constexpr float kShadingExcessOne = 2048.0f;

// Where a pattern position's gain sits in a grid line of a layout: the byte from the line's start of cell 0, and
// the bytes per cell. One table: every position reads table 0.
struct GainPlace
{
    uint32_t base, step;
};

GainPlace PlaceOf(uint32_t layout, uint32_t stride, uint32_t column, uint32_t row)
{
    switch (layout)
    {
    case 0:
        return {0, 2};
    case 1:
        return {2 * ((row % 2) * 2 + column % 2), 8};
    default: {
        const uint32_t table = 4 * (row % 4) + column % 4;
        return {(table < 8 ? 0 : stride / 2) + 2 * (table % 8), 16};
    }
    }
}

int32_t Signed15(uint32_t v)
{
    return static_cast<int32_t>(v ^ 0x4000u) - 0x4000;
}
} // namespace

PsysShadingRead PsysReadShading(const uint8_t *control, uint32_t control_size, const uint8_t *program,
                                uint32_t program_size, const PsysShadingGrid &grid, uint32_t red_site,
                                uint32_t frame_width, uint32_t frame_height, ::sim::IspShading *record)
{
    if (control == nullptr || control_size < kPsysShadingControlBytes || red_site > 3)
        return PsysShadingRead::Refused;
    const uint32_t c = word(control, 0);
    if (bits(c, 8, 1) == 0)
    {
        // The host switched the correction off: no gains.
        record->width = record->height = 0;
        for (auto &g : record->gain)
            g.clear();
        return PsysShadingRead::Bypassed;
    }
    const uint32_t layout = bits(c, 16, 2);
    if (layout > 2 || program == nullptr || program_size < kPsysShadingProgramBytes || grid.bytes == nullptr ||
        frame_width == 0 || frame_height == 0)
        return PsysShadingRead::Refused;
    const uint32_t place = word(program, 0), phase = word(program, 1);
    const uint32_t log2_width = bits(place, 16, 4), log2_height = bits(place, 20, 4);
    if (log2_width < 3 || log2_width > 8 || log2_height < 3 || log2_height > 8)
        return PsysShadingRead::Refused;
    const uint32_t max_width = layout == 2 ? kPsysShadingMaxCells / 2 : kPsysShadingMaxCells;
    if (grid.width < 2 || grid.height < 2 || grid.width > max_width || grid.height > kPsysShadingMaxCells)
        return PsysShadingRead::Refused;
    // The line's last gain byte over every position of the layout, then the last line's in the section.
    uint64_t line = 0;
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t column = 0; column < 4; ++column)
        {
            const GainPlace g = PlaceOf(layout, grid.stride, column, row);
            line = std::max<uint64_t>(line, g.base + uint64_t{g.step} * (grid.width - 1) + 2);
        }
    if (line > grid.stride || uint64_t{grid.height - 1} * grid.stride + line > grid.size)
        return PsysShadingRead::Refused;
    const auto gain = [&](uint32_t column, uint32_t row, uint32_t cx, uint32_t cy) {
        const GainPlace g = PlaceOf(layout, grid.stride, column, row);
        return 1.0f + static_cast<float>(half(grid.bytes + uint64_t{cy} * grid.stride + g.base + uint64_t{g.step} * cx,
                                              0)) /
                          kShadingExcessOne;
    };
    const double cell_width = 1u << log2_width, cell_height = 1u << log2_height;
    const double x0 = Signed15(bits(phase, 0, 15)), y0 = Signed15(bits(phase, 16, 15));
    // A site's gain at pixel (x, y): bilinear between its cells, held at the grid's edges.
    const auto at = [&](uint32_t column, uint32_t row, double x, double y) {
        const double gx = std::clamp((x - x0) / cell_width, 0.0, static_cast<double>(grid.width - 1));
        const double gy = std::clamp((y - y0) / cell_height, 0.0, static_cast<double>(grid.height - 1));
        const uint32_t ix = std::min(static_cast<uint32_t>(gx), grid.width - 2);
        const uint32_t iy = std::min(static_cast<uint32_t>(gy), grid.height - 2);
        const float fx = static_cast<float>(gx - ix), fy = static_cast<float>(gy - iy);
        const float top = gain(column, row, ix, iy) * (1 - fx) + gain(column, row, ix + 1, iy) * fx;
        const float bottom = gain(column, row, ix, iy + 1) * (1 - fx) + gain(column, row, ix + 1, iy + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    };
    const std::array<uint32_t, 4> site = ChannelSites(red_site);
    ::sim::IspShading out;
    out.width = kPsysShadingKnotsX;
    out.height = kPsysShadingKnotsY;
    for (uint32_t channel = 0; channel < 4; ++channel)
    {
        std::vector<float> &g = out.gain[channel];
        g.resize(static_cast<size_t>(out.width) * out.height);
        const uint32_t sx = site[channel] % 2, sy = site[channel] / 2;
        for (uint32_t j = 0; j < out.height; ++j)
            for (uint32_t i = 0; i < out.width; ++i)
            {
                const double x = static_cast<double>(i) / (out.width - 1) * frame_width;
                const double y = static_cast<double>(j) / (out.height - 1) * frame_height;
                float sum = 0;
                // Sixteen tables: the site's four pattern positions of the 4 x 4 pattern.
                const uint32_t n = layout == 2 ? 2 : 1;
                for (uint32_t qy = 0; qy < n; ++qy)
                    for (uint32_t qx = 0; qx < n; ++qx)
                        sum += at(2 * qx + sx, 2 * qy + sy, x, y);
                g[static_cast<size_t>(j) * out.width + i] = sum / static_cast<float>(n * n);
            }
    }
    *record = std::move(out);
    return PsysShadingRead::Applied;
}

void PsysScalerProgram::InputPerOutput(uint64_t *input, uint64_t *output) const
{
    *input = direction == 2 ? kPsysScalerStepOne : step;
    *output = direction == 2 ? step : kPsysScalerStepOne;
    if (direction == 0 || step == 0)
        *input = *output = 1;
}

uint32_t PsysScalerProgram::Scaled(uint32_t window) const
{
    uint64_t input = 1, output = 1;
    InputPerOutput(&input, &output);
    return static_cast<uint32_t>(window * output / input);
}

namespace
{
// The words of a program and its window's limits: false for a program the device cannot use. A command of one
// fragment reads its window from its start columns; a fragment of several reads the window from its base column,
// its start columns inside it (a fragment's window is its input fragment).
bool ReadScalerWords(const uint8_t *program, uint32_t size, const uint32_t *base, uint32_t in_width,
                     uint32_t in_height, PsysScalerProgram *p)
{
    if (program == nullptr || size < kPsysScalerProgramBytes)
        return false;
    p->width = bits(word(program, 0), 0, 13);
    p->height = bits(word(program, 1), 0, 12);
    p->luma_offset = bits(word(program, 2), 0, 12);
    p->chroma_offset = bits(word(program, 3), 0, 12);
    p->luma_left = bits(word(program, 4), 0, 7);
    p->chroma_left = bits(word(program, 5), 0, 7);
    p->direction = bits(word(program, 12), 0, 2);
    p->step = bits(word(program, 13), 0, 12);
    p->luma_phase = bits(word(program, 14), 0, 11);
    p->chroma_phase = bits(word(program, 15), 0, 11);
    if (p->direction > 2 || p->step < kPsysScalerStepMin || p->step > kPsysScalerStepOne)
        return false;
    if (p->width < kPsysScalerMinWidth || p->width > kPsysScalerMaxWidth || p->height < kPsysScalerMinHeight ||
        p->height > kPsysScalerMaxHeight || p->width % 2 != 0)
        return false;
    // The window within the frame and the padding behind it, in both planes (the chroma plane holds pairs).
    const auto padded = [](uint32_t n, uint32_t block) { return (uint64_t{n} + block - 1) / block * block; };
    const uint64_t columns = padded(in_width, kPsysScalerPadColumns);
    if (p->height > padded(in_height, kPsysScalerPadRows))
        return false;
    if (base != nullptr)
        return *base + uint64_t{p->width} <= columns && p->luma_offset < p->width && 2 * p->chroma_offset < p->width;
    return p->luma_offset + uint64_t{p->width} <= columns &&
           2 * (p->chroma_offset + uint64_t{p->width} / 2) <= columns;
}
} // namespace

bool PsysReadScalerProgram(const uint8_t *program, uint32_t size, uint32_t in_width, uint32_t in_height,
                           uint32_t out_width, uint32_t out_height, PsysScalerProgram *record)
{
    PsysScalerProgram p;
    if (!ReadScalerWords(program, size, nullptr, in_width, in_height, &p))
        return false;
    if (out_width > p.Scaled(p.width) || out_height > p.Scaled(p.height))
        return false;
    *record = p;
    return true;
}

bool PsysReadScalerFragments(const std::vector<PsysScalerFragmentIn> &fragments, uint32_t in_width, uint32_t in_height,
                             uint32_t out_width, uint32_t out_height, std::vector<PsysScalerFragment> *record)
{
    const size_t n = fragments.size();
    if (n < 2 || n > kPsysScalerMaxFragments)
        return false;
    std::vector<PsysScalerFragment> read(n);
    for (size_t f = 0; f < n; ++f)
    {
        const PsysScalerFragmentIn &in = fragments[f];
        PsysScalerFragment &out = read[f];
        if (in.base % 2 != 0 || !ReadScalerWords(in.program, in.size, &in.base, in_width, in_height, &out.program))
            return false;
        out.base = in.base;
        const PsysScalerProgram &p = out.program, &first = read[0].program;
        if (p.direction != first.direction || p.step != first.step)
            return false;
        // The output start: the phases in output columns, the columns between the starts at the step; whole.
        uint64_t input = 1, output = 1;
        p.InputPerOutput(&input, &output);
        const int64_t columns = (int64_t{in.base} + p.luma_offset - p.luma_left) -
                                (int64_t{read[0].base} + first.luma_offset - first.luma_left);
        const int64_t numerator = (int64_t{first.luma_phase} - p.luma_phase) * static_cast<int64_t>(input) +
                                  columns * kPsysScalerStepOne * static_cast<int64_t>(output);
        const int64_t denominator = int64_t{kPsysScalerStepOne} * static_cast<int64_t>(input);
        if (numerator < 0 || numerator % denominator != 0 || numerator / denominator > out_width)
            return false;
        out.out_first = static_cast<uint32_t>(numerator / denominator);
    }
    for (size_t f = 0; f < n; ++f)
    {
        PsysScalerFragment &out = read[f];
        out.out_end = f + 1 < n ? read[f + 1].out_first : out_width;
        // Every output column once: the fragments climb (the first from column 0) on even columns (whole chroma
        // pairs).
        if (out.out_first % 2 != 0 || out.out_end <= out.out_first)
            return false;
        if (out.out_end - out.out_first > out.program.Scaled(out.program.width - out.program.luma_offset) ||
            out_height > out.program.Scaled(out.program.height))
            return false;
    }
    *record = std::move(read);
    return true;
}

int32_t PsysScalerKernelOf(uint32_t group_id, uint32_t output_index)
{
    // Group 189: the display pipe (terminal 2) on the first scaler (kernel 2), the post-processing pipe (3) on the
    // second (kernel 3); group 196 writes its main output (1) through the second scaler.
    struct Route
    {
        uint32_t group, output;
        int32_t kernel;
    };
    constexpr Route kRoutes[] = {{189, 2, 2}, {189, 3, 3}, {196, 1, 3}};
    for (const Route &r : kRoutes)
        if (r.group == group_id && r.output == output_index)
            return r.kernel;
    return -1;
}

bool PsysReadBayerCrop(const uint8_t *program, uint32_t size, uint32_t in_width, uint32_t in_height,
                       PsysBayerWindow *window)
{
    PsysBayerWindow read{0, 0, in_width, in_height};
    if (program != nullptr && size >= kPsysBayerCropBytes && bits(word(program, 0), 0, 1) != 0)
    {
        const uint32_t left = bits(word(program, 1), 0, 16), right = bits(word(program, 1), 16, 16);
        const uint32_t top = bits(word(program, 2), 0, 16), bottom = bits(word(program, 2), 16, 16);
        if (right < left || bottom < top || right >= in_width || bottom >= in_height)
            return false;
        read = {left, top, right - left + 1, bottom - top + 1};
        if (read.left % 2 != 0 || read.top % 2 != 0 || read.width % 2 != 0 || read.height % 2 != 0)
            return false;
    }
    *window = read;
    return true;
}

bool PsysReadIspCrop(uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals, uint32_t in_width,
                     uint32_t in_height, PsysBayerWindow *window, uint32_t fragments)
{
    // The Bayer stream feeder of each road's first group: kernel 57 of 187, 21 of 198. The first fragment's program
    // holds the window's first column and its rows.
    struct Feeder
    {
        uint32_t group, kernel;
    };
    constexpr Feeder kFeeders[] = {{187, 57}, {198, 21}};
    uint32_t size = 0;
    const uint8_t *program = nullptr;
    for (const Feeder &f : kFeeders)
        if (f.group == group_id)
            program = PsysProgramSection(group_id, f.kernel, terminals, 0, 0, &size);
    if (fragments <= 1)
        return PsysReadBayerCrop(program, size, in_width, in_height, window);
    // Each fragment's columns are its own: the rows alone, over the frame's columns.
    std::vector<uint8_t> rows;
    if (program != nullptr && size >= kPsysBayerCropBytes)
    {
        rows.assign(program, program + kPsysBayerCropBytes);
        const uint32_t columns = (in_width - 1) << 16;
        std::memcpy(rows.data() + 4, &columns, 4);
    }
    return PsysReadBayerCrop(rows.empty() ? nullptr : rows.data(), static_cast<uint32_t>(rows.size()), in_width,
                             in_height, window);
}

namespace
{
const IspKernels *KernelsOf(uint32_t group_id)
{
    for (const IspKernels &candidate : kIspKernels)
        if (candidate.group == group_id)
            return &candidate;
    return nullptr;
}
} // namespace

bool PsysDecodeWhiteBalance(uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals,
                            ::sim::IspWhiteBalance *record)
{
    const IspKernels *k = KernelsOf(group_id);
    if (k == nullptr || k->white_balance < 0)
        return false;
    uint32_t size = 0;
    const uint8_t *section = PsysParamIn(group_id, static_cast<uint32_t>(k->white_balance), terminals, 0, &size);
    return PsysReadWhiteBalance(section, size, record);
}

PsysIspSources PsysReadIspParams(uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals,
                                 uint32_t red_site, uint32_t width, uint32_t height, uint32_t stages,
                                 ::sim::IspParams *params)
{
    PsysIspSources from;
    const IspKernels *k = KernelsOf(group_id);
    if (k == nullptr)
        return from;
    uint32_t size[3] = {};
    const uint8_t *section[3] = {};
    const auto fetch = [&](int32_t kernel, uint32_t n, uint32_t stage) {
        for (uint32_t s = 0; s < 3; ++s)
        {
            section[s] = nullptr;
            size[s] = 0;
        }
        if (kernel < 0 || (stages & stage) == 0)
            return false;
        for (uint32_t s = 0; s < n; ++s)
            section[s] = PsysParamIn(group_id, static_cast<uint32_t>(kernel), terminals, s, &size[s]);
        return true;
    };
    if (fetch(k->black, 2, kPsysStageBlack))
        from.black = PsysReadBlackLevel(section[0], size[0], section[1], size[1], red_site, &params->black);
    if (fetch(k->white_balance, 1, kPsysStageWhiteBalance))
        from.white_balance = PsysReadWhiteBalance(section[0], size[0], &params->white_balance);
    if (k->colour == ColourKind::Video)
    {
        if (fetch(k->matrix, 2, kPsysStageMatrix))
            from.matrix = PsysReadColourMatrix(section[0], size[0], section[1], size[1], &params->matrix);
        // The curve keeps the number of points of the model's own.
        if (fetch(k->gamma, 3, kPsysStageCurve))
            from.curve = PsysReadGammaCurve(section[0], size[0], section[2], size[2],
                                            std::max<uint32_t>(static_cast<uint32_t>(params->curve.points.size()), 2),
                                            &params->curve);
    }
    else
    {
        if (fetch(k->matrix, 1, kPsysStageMatrix))
            from.matrix = PsysReadEnhancementMatrix(section[0], size[0], &params->matrix);
        if (k->gamma >= 0 && (stages & kPsysStageCurve) != 0)
        {
            PsysEnhancementCurveSections curve;
            for (uint32_t s = 0; s < 5; ++s)
                curve.bytes[s] = PsysParamIn(group_id, static_cast<uint32_t>(k->gamma), terminals, s, &curve.sizes[s]);
            from.curve = PsysReadEnhancementCurve(curve, &params->curve);
        }
        if (fetch(k->conversion, 3, kPsysStageConversion))
        {
            PsysConversion conversion;
            from.conversion = PsysReadEnhancementConversion(section[0], size[0], section[2], size[2], &conversion) &&
                              conversion.known;
            if (from.conversion)
                params->coding = conversion.coding;
        }
    }
    if (fetch(k->shading, 1, kPsysStageShading))
    {
        uint32_t program_size = 0;
        const uint8_t *program =
            PsysProgramSection(group_id, static_cast<uint32_t>(k->shading), terminals, 0, 0, &program_size);
        PsysShadingGrid grid;
        PsysSpatialIn(group_id, static_cast<uint32_t>(k->shading_grid), terminals, &grid);
        from.shading = PsysReadShading(section[0], size[0], program, program_size, grid, red_site, width, height,
                                       &params->shading) != PsysShadingRead::Refused;
    }
    return from;
}
} // namespace orvex::sim
