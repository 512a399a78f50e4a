// The legacy DPC record.
#include "pal/ka_pal_dpc_legacy.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_dpc_curves.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{

// Payload byte offsets.
constexpr uint32_t kHeadTable = 0;
// From here to the tail the tables follow one another without a gap, so each size fixes the next
// offset: 128 plus 32 words of 4 bytes is 256, and the curve block at 256 ends at 344. Changing
// the length of one table moves the offsets after it and the payload size.
constexpr uint32_t kUnityTables = 128; // two 16-word tables of 256
constexpr uint32_t kColdDetail = 256;
constexpr uint32_t kColdStrength = 344;
constexpr uint32_t kFixCurve = 432;
constexpr uint32_t kHotDetail = 472;
constexpr uint32_t kHotStrength = 560;
constexpr uint32_t kConstantBlocks = 648; // two
constexpr uint32_t kDefectFirst = 824;
constexpr uint32_t kDefectSecond = 4920;
constexpr uint32_t kSmallTables = 9016; // 2, 2, 5
constexpr uint32_t kZeroArea = 9208;
constexpr uint32_t kOffsetsTable = 9784;
constexpr uint32_t kPairTable = 11320;
constexpr uint32_t kRangeWord = 11512;
constexpr uint32_t kWidthWord = 11532;
constexpr uint32_t kTail = 11540;

// A curve block: 7 slopes at +0, 8 knots at +28, 7 values at +60; the fix curve (40 bytes) 3 slopes, 4 knots at +12, 3
// values at +28.
constexpr uint32_t kCurveBlock = 88;

// Capacity of each coordinate array: 1024 words are 4096 bytes, the distance from kDefectFirst to
// kDefectSecond.
constexpr uint32_t kDefectEntries = 1024;
constexpr uint32_t kDefectCount = 114;

constexpr uint32_t kHead[32] = {30, 10, 15999, 0, 0, 10, 10, 0, 100, 120, 16000, 999, 999, 120, 20, 999,
                                20, 20, 15999, 0, 0, 20, 0,  0, 80,  50,  16000, 999, 999, 80,  50, 999};
constexpr uint32_t kOffsets[8] = {0, 2, 4, 10, 14, 20, 22, 24};
constexpr uint32_t kPairs[24] = {7, 5, 9, 7, 1, 3, 7, 5, 9, 7, 1, 3, 17, 21, 23, 17, 15, 19, 17, 21, 23, 17, 15, 19};
// Steps of 18, with the last stretched to 19 so that the curve ends at 127. The constant blocks
// use slightly different knots (73, 91, 109), so the two arrays cannot be merged.
constexpr uint32_t kTunedKnots[8] = {0, 18, 36, 54, 72, 90, 108, 127};

struct Curve
{
    int32_t slopes[7];
    uint32_t knots[8];
    uint32_t values[7];
};

// Curves written when the tuning or the image geometry is missing.
constexpr Curve kDefaultColdDetail = {
    {118, 102, 238, 83, -85, 4, 168}, {5, 17, 26, 40, 73, 95, 111, 124}, {104, 269, 383, 801, 1143, 906, 913}};
constexpr Curve kDefaultColdStrength = {
    {625, 137, -161, -104, -104, -50, 84}, {0, 9, 24, 53, 72, 91, 109, 124}, {258, 948, 1209, 617, 370, 123, 9}};
constexpr Curve kDefaultHotDetail = {{2951, 959, -264, -261, -253, -276, -258},
                                     {2, 6, 18, 61, 79, 93, 104, 117},
                                     {339, 2048, 3429, 2015, 1406, 962, 600}};
constexpr Curve kDefaultHotStrength = {{877, 172, -83, -2510, -4431, -153, -165},
                                       {0, 16, 67, 102, 107, 109, 118, 125},
                                       {367, 2212, 3311, 2948, 1577, 518, 337}};
// The rise of 256 over the single step from knot 63 to 64, times 8, gives 2048, which is what the
// tuned path computes for the same two abscissae.
constexpr int32_t kDefaultFixSlopes[3] = {0, 2048, 0};
constexpr uint32_t kDefaultFixKnots[4] = {1, 63, 64, 127};
constexpr uint32_t kFixValues[3] = {0, 0, 256};

// The block's static defect list: 114 coordinate pairs (1..100), ordered by the second coordinate.
struct DefectList
{
    std::array<uint32_t, kDefectEntries> first{};
    std::array<uint32_t, kDefectEntries> second{};
};
constexpr DefectList make_defects()
{
    DefectList list{};
    for (uint32_t i = 0; i < kDefectCount; ++i)
    {
        // 37 and 100 share no factor, so this runs through all 100 values before it repeats: i = 0
        // to 3 give 12, 49, 86 and 23, and i = 100 gives 12 again.
        list.first[i] = 1 + (i * 37 + 11) % 100;
        // Dividing by the count minus one makes the last entry land on 100: i = 113 gives 1 + 99.
        // The integer division repeats some values (i = 0 and 1 both give 1) but keeps the list
        // ascending.
        list.second[i] = 1 + i * 99 / (kDefectCount - 1);
    }
    return list;
}
constexpr DefectList kDefects = make_defects();

// The offset is in bytes and the count in elements. There is no bounds check, so the offset
// constants must be right; memcpy puts no alignment demand on the payload.
template <typename T> void put(uint8_t *payload, uint32_t offset, const T *words, uint32_t count)
{
    std::memcpy(payload + offset, words, count * sizeof(T));
}

void put_word(uint8_t *payload, uint32_t offset, uint32_t value)
{
    std::memcpy(payload + offset, &value, sizeof value);
}

void fill(uint8_t *payload, uint32_t offset, uint32_t count, uint32_t value)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        put_word(payload, offset + 4 * i, value);
    }
}

// The three parts take 28 + 32 + 28 = 88 bytes, which must stay equal to kCurveBlock.
void put_curve(uint8_t *payload, uint32_t offset, const Curve &c)
{
    put(payload, offset, c.slopes, 7);
    put(payload, offset + 28, c.knots, 8);
    put(payload, offset + 60, c.values, 7);
}

// Writes what does not depend on the tuning or the image size. The caller has to write the four
// curves, the fix curve and the size; together they cover all 11576 bytes, so the payload needs no
// clearing first.
void put_constants(uint8_t *payload, uint8_t range_flag)
{
    // Flag 0 is stored as 3 and flag 1 as 4.
    put_word(payload, kRangeWord, range_flag + 3u);
    put(payload, kHeadTable, kHead, 32);
    fill(payload, kUnityTables, 32, 256);
    // Value-initialised, so the slopes stay 0 and both blocks are flat at 4092 whatever the range
    // flag.
    Curve constant{};
    static constexpr uint32_t kConstantKnots[8] = {0, 18, 36, 54, 73, 91, 109, 127};
    std::copy(kConstantKnots, kConstantKnots + 8, constant.knots);
    std::fill(constant.values, constant.values + 7, 4092u);
    put_curve(payload, kConstantBlocks, constant);
    put_curve(payload, kConstantBlocks + kCurveBlock, constant);
    put(payload, kDefectFirst, kDefects.first.data(), kDefectEntries);
    put(payload, kDefectSecond, kDefects.second.data(), kDefectEntries);
    fill(payload, kSmallTables, 16, 2);
    fill(payload, kSmallTables + 64, 16, 2);
    fill(payload, kSmallTables + 128, 16, 5);
    std::memset(payload + kZeroArea, 0, kOffsetsTable - kZeroArea);
    // 48 rows of 32 bytes fill the 1536 bytes up to kPairTable.
    for (uint32_t r = 0; r < 48; ++r)
    {
        put(payload, kOffsetsTable + r * 32, kOffsets, 8);
    }
    put(payload, kPairTable, kPairs, 24);
    put(payload, kPairTable + 96, kPairs, 24);
    put_word(payload, kRangeWord + 4, 0);
    put_word(payload, kRangeWord + 8, 0);
    put_word(payload, kRangeWord + 12, 1);
    // The number of used pairs in the two coordinate arrays; the entries after them are zero.
    put_word(payload, kRangeWord + 16, kDefectCount);
    std::memset(payload + kTail, 0, ka_pal_dpc_legacy_payload_size - kTail);
}

} // namespace

void ka_pal_dpc_scale_curve(uint8_t range_flag, int32_t level, const uint32_t knots[8], const int32_t curve[15],
                            uint32_t values[7], int32_t slopes[7])
{
    if (knots == nullptr || curve == nullptr || values == nullptr || slopes == nullptr)
    {
        return;
    }
    const uint32_t maximum = range_flag != 0 ? 2047 : 4095;
    const double factor = range_flag != 0 ? 1.25 : 2.5;
    // Level 100 is a case of its own, not the end of the linear scale: the tuning curve is ignored
    // and the result is flat at the maximum. A strength tuned to 0 arrives here, because its level
    // is 100 minus the strength.
    if (level == 100)
    {
        std::fill(values, values + 7, maximum);
        std::fill(slopes, slopes + 7, 0);
        return;
    }
    // With level 50 and flag 0 this is 50 * 2.5 / 100 = 1.25, so a tuning point of 1000 becomes
    // 1250.
    const double s = level * factor / 100.0;
    double y[8], at[8];
    for (int j = 0; j < 8; ++j)
    {
        // Reads the even indices 0 to 14. The eighth point gets no output value; it is there for
        // the slope calculation.
        y[j] = curve[2 * j] * s;
        at[j] = knots[j];
    }
    for (int i = 0; i < 7; ++i)
    {
        // Rounds halves away from zero. The next line then turns negative results into 0 and
        // limits large ones to the maximum.
        const double r = y[i] > 0 ? std::floor(y[i] + 0.5) : std::ceil(y[i] - 0.5);
        values[i] = r <= 0 ? 0u : r >= maximum ? maximum : static_cast<uint32_t>(r);
    }
    static constexpr ka_pal_dpc_pwl_rule kRule = {8.0, -32768, 32767, true};
    // Works from the scaled points, not from the rounded and limited values, so a slope need not
    // match the difference of two stored values.
    ka_pal_dpc_pwl_slopes(at, y, 8, 7, kRule, true, slopes);
}

int32_t ka_pal_dpc_compute(uint8_t range_flag, const ka_isp_vyr_run_kernels *run_kernel,
                           const ka_pal_vyr_dpc_input *input, void *payload)
{
    if (payload == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: DPC ERROR: output ptr is not valid!");
        return -1;
    }
    auto *out = static_cast<uint8_t *>(payload);
    int32_t result = 0;
    const ka_isp_vyr_resolution_info *history = run_kernel != nullptr ? run_kernel->resolution_history : nullptr;
    if (input == nullptr || history == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: DPC ERROR: input parameters or resolution_history missing! Setting default "
                        "output.");
        // When just the input is missing, the real image size is still used; the fixed size stands
        // in for a missing history.
        put_word(out, kWidthWord, history != nullptr ? static_cast<uint32_t>(history->output_width) : 4208u);
        put_word(out, kWidthWord + 4, history != nullptr ? static_cast<uint32_t>(history->output_height) : 3120u);
        put_curve(out, kColdDetail, kDefaultColdDetail);
        put_curve(out, kColdStrength, kDefaultColdStrength);
        put_curve(out, kHotDetail, kDefaultHotDetail);
        put_curve(out, kHotStrength, kDefaultHotStrength);
        put(out, kFixCurve, kDefaultFixSlopes, 3);
        put(out, kFixCurve + 12, kDefaultFixKnots, 4);
        put(out, kFixCurve + 28, kFixValues, 3);
        put_constants(out, range_flag);
        return -1;
    }

    put_word(out, kWidthWord, static_cast<uint32_t>(history->output_width));
    put_word(out, kWidthWord + 4, static_cast<uint32_t>(history->output_height));
    put(out, kFixCurve + 28, kFixValues, 3);
    if (input->fix_x1 >= input->fix_x2)
    {
        ka_log_write(0, "REZIR: ERROR: DPC EROR: Fix x curve tuning values invalid! (x1 >= x2). Setting default "
                        "values.");
        put(out, kFixCurve, kDefaultFixSlopes, 3);
        put(out, kFixCurve + 12, kDefaultFixKnots, 4);
        // Does not return: the four curves and the constants are still computed, and the caller
        // gets a full record together with -1.
        result = -1;
    }
    else
    {
        // Integer division first: the block's fix slope steps in eighths of 256 / run.
        const int64_t s =
            std::clamp<int64_t>(256 / (static_cast<int64_t>(input->fix_x2) - input->fix_x1) * 8, -32768, 32767);
        // For x1 = 10 and x2 = 40 the slope is 256 / 30 = 8, times 8 = 64; multiplying first would
        // give 68. A run longer than 256 gives 0.
        const int32_t slopes[3] = {0, static_cast<int32_t>(s), 0};
        const uint32_t knots[4] = {1, static_cast<uint32_t>(input->fix_x1), static_cast<uint32_t>(input->fix_x2), 127};
        put(out, kFixCurve, slopes, 3);
        put(out, kFixCurve + 12, knots, 4);
    }

    struct Tuned
    {
        uint32_t offset;
        int32_t level;
        const int32_t *curve;
    };
    // Strengths are inverted and detail levels are not: a strength of 100 gives level 0 and an
    // all-zero curve, while a detail level of 100 gives the flat maximum.
    const Tuned tuned[4] = {
        {kHotStrength, 100 - input->hot_correction_strength, input->hot_correction_strength_curve},
        {kHotDetail, input->hot_detail_preservation, input->hot_detail_preservation_curve},
        {kColdStrength, 100 - input->cold_correction_strength, input->cold_correction_strength_curve},
        {kColdDetail, input->cold_detail_preservation, input->cold_detail_preservation_curve},
    };
    for (const Tuned &t : tuned)
    {
        Curve c{};
        std::copy(kTunedKnots, kTunedKnots + 8, c.knots);
        ka_pal_dpc_scale_curve(range_flag, t.level, c.knots, t.curve, c.values, c.slopes);
        put_curve(out, t.offset, c);
    }
    put_constants(out, range_flag);
    return result;
}
