// Focus, tone-curve and scene tuning records: 257 kept whole, GBCE v1 258, AF 259, GBCE v2 268 and scene-change
// detection 270, with their built-in defaults.
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
uint64_t Align8(uint64_t n)
{
    return (n + 7) & ~uint64_t{7};
}

// Reinterprets the bit pattern instead of converting the number: 0x3F800000 gives 1.0f.
float Bits(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Monotone curves from 0 to 255 over 1024 entries, with the built-in starts.
std::array<uint16_t, 1024> MakeCurve(std::initializer_list<uint16_t> start, double gamma)
{
    // The start list must not be empty, because the first computed entry looks back at c[i - 1].
    std::array<uint16_t, 1024> c{};
    size_t i = 0;
    for (uint16_t v : start)
        c[i++] = v;
    for (; i < c.size(); ++i)
    {
        const double v = std::round(255.0 * std::pow(static_cast<double>(i) / 1023.0, gamma));
        // Taking the larger of the previous entry and the formula keeps the curve from falling
        // where the start list meets the power law. For kCurve the list ends at 10 and entry 8
        // computes to 11, so the join rises; entry 1023 is 255.
        c[i] = std::max<uint16_t>(c[i - 1], static_cast<uint16_t>(v));
    }
    return c;
}

// 512 factors between 0.62 and 1.24: a rise from the dark end to a peak, then down to 1.0 at the bright end.
std::array<float, 512> MakeV2Table()
{
    std::array<float, 512> t{};
    t[0] = 0.6576f, t[1] = 0.6576f, t[2] = 0.6592f;
    constexpr double kPeak = 1.24, kPeakAt = 300.0;
    // The sine would give exactly 0.6592 at k = 2, so it continues the fixed start without a step,
    // and it reaches 1.24 at k = 300. The cosine half-wave takes over from 1.24 and comes down to
    // 1.0 at k = 511.
    for (int k = 3; k < 512; ++k)
    {
        double v;
        if (k <= kPeakAt)
            v = 0.6592 + (kPeak - 0.6592) * std::sin((k - 2) / (kPeakAt - 2) * 1.5707963267948966);
        else
            v = 1.0 + (kPeak - 1.0) * 0.5 * (1.0 + std::cos((k - kPeakAt) / (511 - kPeakAt) * 3.141592653589793));
        t[k] = static_cast<float>(std::min(v, kPeak));
    }
    // Pins the last factor to exactly 1.0, independent of rounding in the cosine.
    t[511] = 1.0f;
    return t;
}

// These tables are filled during static initialisation. A static initialiser in another source
// file must not rely on them, because the order between files is not fixed.
const std::array<uint16_t, 1024> kCurve = MakeCurve({0, 2, 4, 5, 6, 7, 9, 10}, 0.647);
const std::array<uint16_t, 1024> kGainCurve = MakeCurve({0, 3, 6, 10, 13, 15, 18, 20}, 0.505);
const std::array<float, 512> kV2Table = MakeV2Table();

void DefaultGbce(ka_ulo_gbce_tuning *g)
{
    // Words 11, 12 and 13 are the curve length, gain curve length and row count, in the positions
    // Parse258 reads them from. 1024, 1024 and 1 have to match the vectors assigned below.
    static const uint16_t kWords[21] = {2,    65470, 65077, 12451, 9175, 24576, 327,  786, 2228, 10, 100,
                                        1024, 1024,  1,     1280,  3840, 1500,  5000, 10,  200,  128};
    // Clearing first matters because kWords covers 21 words; the later ones, which Parse258 fills
    // from newer records, start at 0.
    std::memset(g->words, 0, sizeof(g->words));
    std::memcpy(g->words, kWords, sizeof(kWords));
    g->gbce_curves = {std::vector<uint16_t>(kCurve.begin(), kCurve.end())};
    g->gbce_gain_curve.assign(kGainCurve.begin(), kGainCurve.end());
}

void DefaultGbceV2(ka_ulo_gbce_v2_tuning *g)
{
    *g = {};
    g->flags = 20;
    static const uint32_t kA[21] = {65,       65470,   8192,    0,       6553,    3276,    9830,
                                    42264,    53608,   16384,   6553600, 3276800, 996147,  7864,
                                    0x140000, 0x70000, 0xd0000, 0x80000, 6553,    0x18000, 0};
    std::memcpy(g->params_a, kA, sizeof(kA));
    // Both lengths describe the vectors filled further down: 512 entries in each of the three
    // curves and 128 in table_4. Change them together.
    g->curve_length = 512;
    g->table_length = 128;
    static const uint32_t kB[9] = {16384, 6553600, 16384, 1310, 0x80000, 19660, 52428, 9830, 16384};
    std::memcpy(g->params_b, kB, sizeof(kB));
    static const uint16_t kC[4] = {20, 1500, 80, 500};
    std::memcpy(g->params_c, kC, sizeof(kC));
    static const uint32_t kD[9] = {19660, 3276, 7372, 12288, 78643, 0x20000, 32768, 0x7d00000, 655360000};
    std::memcpy(g->params_d, kD, sizeof(kD));
    g->enable_e = 1;
    static const float kE[11] = {0.03f, 0.03f, 0.95f, 1.05f, 0.5f, 1.0f, 0.05f, 0.1f, 4.0f, 8.0f, 0.8f};
    std::memcpy(g->params_e, kE, sizeof(kE));
    g->enable_f = 1;
    static const float kF[5] = {0.98f, 0.75f, 0.0f, 50.0f, 100.0f};
    std::memcpy(g->params_f, kF, sizeof(kF));
    g->enable_g = 1;
    static const float kG[7] = {0.01f, 5.0f, 2.0f, 4.0f, 0.001f, 0.015f, 0.3f};
    std::memcpy(g->params_g, kG, sizeof(kG));
    g->curve_1.assign(kV2Table.begin(), kV2Table.end());
    g->curve_2 = g->curve_1;
    g->curve_3 = g->curve_1;
    // A straight ramp from 0.1 at k = 0 to 0.4 at k = 127.
    g->table_4.resize(128);
    for (int k = 0; k < 128; ++k)
        g->table_4[k] = static_cast<float>(0.1 + 0.3 * k / 127.0); // each value rounded once
}

void DefaultScd(ka_ulo_scd_tuning *s)
{
    *s = {};
    s->values[0] = 8;
    s->values[1] = 6;
    s->slot_flags[0] = 16;
    // Only slot 0 of each region is given values. The 0.25 is an equal share among four regions,
    // the same figure Parse270 falls back on.
    for (int r = 0; r < 4; ++r)
        s->regions[r][0] = {0.25f, r < 2 ? 0.0f : 0.92f, r < 2 ? 0.15f : 0.97f};
}

// After the 8-byte header come 14 words, then c rows of 1 + a + b words, then a tail that grows
// with the version. The first word of a row is skipped. With a = b = 1024 and c = 1 the rows end
// at 36 + 2 * 2049 = 4134, and the record must reach the aligned 4136.
void Parse258(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    if (size <= 36)
        return;
    const uint8_t version = r[4];
    const uint64_t a = ka_ulo_get_u16(r + 8 + 22), b = ka_ulo_get_u16(r + 8 + 24), c = ka_ulo_get_u16(r + 8 + 26);
    const uint64_t rows_end = 36 + 2 * c * (1 + a + b);
    if (size < Align8(rows_end))
        return;
    const uint64_t rr = rows_end;
    // The tail starts at the unaligned end of the rows, so its size is tested from there and not
    // from the aligned end.
    if ((version >= 101 && size < rr + 16) || (version >= 102 && size < rr + 20) || (version >= 103 && size < rr + 26))
        return;
    ka_ulo_gbce_tuning g = t->gbce;
    for (int i = 0; i < 14; ++i)
        g.words[i] = ka_ulo_get_u16(r + 8 + 2 * i);
    // Fields an older record does not carry read as 0, never as the built-in record's.
    std::fill(g.words + 14, g.words + 28, 0);
    g.gbce_curves.assign(c, std::vector<uint16_t>(a));
    g.gbce_gain_curve.assign(b, 0);
    for (uint64_t row = 0; row < c; ++row)
    {
        const uint8_t *p = r + 36 + 2 * row * (1 + a + b) + 2;
        for (uint64_t i = 0; i < a; ++i)
            g.gbce_curves[row][i] = ka_ulo_get_u16(p + 2 * i);
        // There is one gain curve for all rows, so each row overwrites it and the last one stays.
        // Before version 105 the built-in curve is used instead, and an index past 1023 repeats
        // its last entry.
        for (uint64_t i = 0; i < b; ++i)
            g.gbce_gain_curve[i] = version >= 105 ? ka_ulo_get_u16(p + 2 * (a + i))
                                                  : kGainCurve[std::min<uint64_t>(i, kGainCurve.size() - 1)];
    }
    // The tail is not copied straight through: its bytes 14 and 15 are skipped, and words 21 and
    // 25 stay 0 in every version.
    if (version >= 101)
        for (int i = 0; i < 7; ++i)
            g.words[14 + i] = ka_ulo_get_u16(r + rr + 2 * i);
    if (version >= 102)
    {
        g.words[22] = ka_ulo_get_u16(r + rr + 16);
        g.words[23] = ka_ulo_get_u16(r + rr + 18);
    }
    if (version >= 103)
    {
        g.words[24] = ka_ulo_get_u16(r + rr + 20);
        g.words[26] = ka_ulo_get_u16(r + rr + 22);
        g.words[27] = ka_ulo_get_u16(r + rr + 24);
    }
    t->gbce = std::move(g);
}

// A record under 40 bytes clears the slot instead of keeping the earlier one. Blocks a, b and c
// are stored as offsets into the kept record, while d, e and f are decoded here.
void Parse259(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    if (size < 40)
    {
        t->af.reset();
        return;
    }
    const uint8_t version = r[4];
    ka_ulo_af_tuning af;
    af.record.assign(r, r + size);
    af.flags = ka_ulo_get_u16(r + 8);
    // The cursor advances past each block that is present, so the order of the tests is the
    // layout. Version 106 at 80 bytes has a at 34, b at 38, d at 43, e at 61 and f from 62 to 75.
    uint32_t at = 34;
    if (version >= 101)
        af.af_block_a = at, at += 4;
    if (version >= 102 && size >= 48)
        af.af_block_b = at, at += 5;
    // Tested with == because this block exists in version 103 alone; from 104 on, block d begins
    // at the same offset, 43.
    if (version == 103 && size >= 48)
        af.af_block_c = at, at += 4;
    if (version >= 104 && size >= 64)
    {
        const uint8_t *p = r + at;
        af.af_block_d = ka_ulo_af_block_d{p[0], p[1],  p[2],  ka_ulo_get_u16(p + 3),  ka_ulo_get_u32(p + 5),
                                          p[9], p[10], p[11], ka_ulo_get_u16(p + 12), ka_ulo_get_u32(p + 14)};
        at += 18;
    }
    if (version >= 105 && size >= 64)
        af.af_block_e = r[at], at += 1;
    if (version >= 106 && size >= 80)
    {
        const uint8_t *p = r + at;
        af.af_block_f =
            ka_ulo_af_block_f{ka_ulo_get_u32(p), ka_ulo_get_u32(p + 4), ka_ulo_get_u32(p + 8), p[12], p[13]};
    }
    t->af = std::move(af);
}

// End of the fixed part of record 268 for a version.
uint64_t FixedEnd268(uint8_t version)
{
    // These ends must agree with the cursor in Parse268: 114, plus 8 bytes for version 101, plus
    // 20 for each of 102, 103 and 104.
    if (version >= 104)
        return 182;
    if (version == 103)
        return 162;
    if (version == 102)
        return 142;
    return version == 101 ? 122 : 114;
}

void Parse268(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    const uint8_t version = r[4];
    const uint64_t minimum = version >= 102 ? 130 : version == 101 ? 110 : 102;
    // The fixed part must be in the record, not only the shorter minimum the format names.
    if (size <= minimum || size < FixedEnd268(version))
        return;
    // Work goes on in a copy that is moved back at the very end, so a return further down leaves
    // the current tuning whole. Fields that an older version lacks keep their current values.
    ka_ulo_gbce_v2_tuning g = t->gbce_v2;
    const auto u32 = [&](uint64_t at) { return ka_ulo_get_u32(r + at); };
    g.flags = ka_ulo_get_u16(r + 8);
    // The record's order differs from the order in params_a: offset 22 feeds elements 5 to 8, 38
    // and 42 feed 3 and 4, and elements 14 to 18 arrive only with version 104.
    g.params_a[0] = u32(10), g.params_a[1] = u32(14), g.params_a[2] = u32(18);
    for (int i = 0; i < 4; ++i)
        g.params_a[5 + i] = u32(22 + 4 * i);
    g.params_a[3] = u32(38), g.params_a[4] = u32(42);
    for (int i = 0; i < 5; ++i)
        g.params_a[9 + i] = u32(46 + 4 * i);
    g.params_a[19] = u32(66), g.params_a[20] = u32(70);
    g.curve_length = ka_ulo_get_u16(r + 74);
    g.table_length = ka_ulo_get_u16(r + 76);
    g.params_b[0] = u32(78), g.params_b[1] = u32(82), g.params_b[2] = u32(86);
    // Elements 4 and 3 are swapped in the record.
    g.params_b[4] = u32(90), g.params_b[3] = u32(94);
    for (int i = 0; i < 4; ++i)
        g.params_b[5 + i] = u32(98 + 4 * i);
    uint64_t at = 114;
    if (version >= 101)
    {
        g.params_c[0] = ka_ulo_get_u16(r + 114), g.params_c[2] = ka_ulo_get_u16(r + 116);
        g.params_c[3] = ka_ulo_get_u16(r + 118), g.params_c[1] = ka_ulo_get_u16(r + 120);
        at = 122;
    }
    if (version >= 102)
    {
        for (int i = 0; i < 4; ++i)
            g.params_d[i] = u32(at + 4 * i);
        // The block is 20 bytes long although four words are taken from it; the step has to stay
        // 20 for the following fields to line up.
        at += 20;
    }
    if (version >= 103)
    {
        for (int i = 0; i < 5; ++i)
            g.params_d[4 + i] = u32(at + 4 * i);
        at += 20;
    }
    if (version >= 104)
    {
        for (int i = 0; i < 5; ++i)
            g.params_a[14 + i] = u32(at + 4 * i);
        at += 20;
    }
    // Version 100 carries one curve, which then serves as all three. For version 101 with lengths
    // 512 and 128 the end is 122 + 4 * (1536 + 128) = 6778, so the record needs 6784 bytes.
    const uint64_t k = version == 100 ? 1 : 3;
    const uint64_t cl = g.curve_length, tl = g.table_length;
    if (Align8(at + 4 * (k * cl + tl)) > size)
        return;
    // Reads at the shared cursor and moves it, so the calls must follow the record's order. It
    // tests no bounds itself and relies on the size test above.
    const auto read = [&](std::vector<float> &out, uint64_t n) {
        out.resize(n);
        for (uint64_t i = 0; i < n; ++i)
            out[i] = Bits(u32(at + 4 * i));
        at += 4 * n;
    };
    read(g.curve_1, cl);
    if (version >= 101)
    {
        read(g.curve_2, cl);
        read(g.curve_3, cl);
    }
    else
        g.curve_2 = g.curve_3 = g.curve_1;
    read(g.table_4, tl);
    if (version >= 105)
    {
        // 66 bytes are a flag, eleven floats, another flag and five floats: 1 + 44 + 1 + 20.
        if (at + 66 > size)
            return;
        g.enable_e = r[at++];
        float e[11];
        for (float &v : e)
            v = Bits(u32(at)), at += 4;
        for (int i = 0; i < 6; ++i)
            g.params_e[i] = e[i];
        // The seventh float in the record belongs at the end of params_e, and the four after it
        // fill elements 6 to 9.
        g.params_e[10] = e[6];
        for (int i = 0; i < 4; ++i)
            g.params_e[6 + i] = e[7 + i];
        g.enable_f = r[at++];
        for (float &v : g.params_f)
            v = Bits(u32(at)), at += 4;
    }
    if (version >= 106)
    {
        // 29 bytes are one flag and seven floats.
        if (at + 29 > size)
            return;
        g.enable_g = r[at++];
        for (float &v : g.params_g)
            v = Bits(u32(at)), at += 4;
    }
    t->gbce_v2 = std::move(g);
}

// Writes straight into the current tuning, so slots that no entry names keep what they had.
void Parse270(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    if (size < 11)
        return;
    ka_ulo_scd_tuning &s = t->scd;
    s.mode_a = r[8];
    s.mode_b = r[9];
    const uint32_t n = r[10];
    uint64_t at = 11;
    // An entry is 54 bytes: slot number, a 32-bit value, a flag byte and four regions of 12 bytes.
    // The loop ends quietly at the first entry that does not fit, whatever count was announced.
    for (uint32_t e = 0; e < n && at + 54 <= size; ++e, at += 54)
    {
        const uint8_t k = r[at];
        // Slot numbers count from 1; others name no slot and are refused.
        if (k < 1 || k > ka_ulo_scd_slots)
            continue;
        const uint32_t slot = k - 1u;
        s.slot_values[slot] = ka_ulo_get_u32(r + at + 1);
        s.slot_flags[slot] = r[at + 5];
        for (int region = 0; region < 4; ++region)
        {
            const uint8_t *p = r + at + 6 + 12 * region;
            s.regions[region][slot] = {Bits(ka_ulo_get_u32(p + 8)), Bits(ka_ulo_get_u32(p)),
                                       Bits(ka_ulo_get_u32(p + 4))};
        }
    }
    for (uint32_t j = 0; j < std::min(n, ka_ulo_scd_slots); ++j)
    {
        float sum = 0;
        for (auto &region : s.regions)
            sum += region[j].weight;
        // Scales a slot's four weights to a sum of 1: weights 1, 1, 2 and 4 become 0.125, 0.125,
        // 0.25 and 0.5. A sum of zero or one that is not finite cannot be divided by, so each
        // region gets an equal 0.25.
        for (auto &region : s.regions)
            region[j].weight = sum == 0.0f || !std::isfinite(sum) ? 0.25f : region[j].weight / sum;
    }
}
} // namespace

// Points to 1024 entries with static storage; the caller must not free them.
const uint16_t *ka_ulo_gbce_builtin_curve()
{
    return kCurve.data();
}

const uint16_t *ka_ulo_gbce_builtin_gain_curve()
{
    return kGainCurve.data();
}

// Points to 512 entries with static storage, not to be freed.
const float *ka_ulo_gbce_v2_builtin_table()
{
    return kV2Table.data();
}

// Call this before parsing: Parse258 and Parse268 start from the current values and Parse270
// writes over them, so what a record omits is a default only if this ran first. Record 257 and the
// AF tuning have no built-in form and are emptied.
void ka_ulo_tuning_defaults_focus(ka_ulo_tuning_records *t)
{
    DefaultGbce(&t->gbce);
    DefaultGbceV2(&t->gbce_v2);
    DefaultScd(&t->scd);
    t->record_257.clear();
    t->af.reset();
}

// ka_err_none means the type was recognised, not that the record was used, since the parsers drop
// an unusable one silently. -1 means another type. At least 8 bytes must be readable for the type
// at offset 6.
ka_err ka_ulo_tuning_parse_focus(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    switch (ka_ulo_get_u16(r + 6))
    {
    case 257:
        t->record_257.assign(r, r + size);
        return ka_err_none;
    case 258:
        Parse258(r, size, t);
        return ka_err_none;
    case 259:
        Parse259(r, size, t);
        return ka_err_none;
    case 268:
        Parse268(r, size, t);
        return ka_err_none;
    case 270:
        Parse270(r, size, t);
        return ka_err_none;
    default:
        return -1;
    }
}
