// What the auto focus keeps from one opening of the camera to the next: the learned data and the persistent
// data as records of the persistent 3A container, and the learning of the lens range from successful searches.
#include "cipr/ka_log.h"
#include "imath/ka_ulo_saturate.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_noise_learning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Rounds a byte count up to the next multiple of 8, so that the block which follows starts on an
// 8-byte boundary: 20 gives 24, and 24 stays 24.
uint32_t A8(uint32_t n)
{
    return (n + 7u) & ~7u;
}

int32_t Trunc(float v)
{
    // NaN is the one value that differs from itself. It has to be caught here because std::clamp
    // would pass it on, and converting NaN to an integer is undefined.
    if (!(v == v))
        return 0;
    // The upper bound is the largest float below 2^31; 2147483647 itself would round up to 2^31 as
    // a float and overflow the conversion.
    return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// Offsets of the learned data's per-index arrays.
uint32_t HistogramAt(uint32_t L)
{
    // The arrays lie back to back, each offset built on the one before. With L = 101 they start at
    // 2168 (histogram), 2576 (class), 2784 (second), 3192 (success) and 3600 (lower counts).
    // Changing one array's size moves all that follow and must be matched in
    // ka_ulo_af_learned_size.
    return 144 + A8(20 * L);
}
uint32_t ClassAt(uint32_t L)
{
    return HistogramAt(L) + A8(4 * L);
}
uint32_t SecondAt(uint32_t L)
{
    return ClassAt(L) + A8(2 * L);
}
uint32_t SuccessAt(uint32_t L)
{
    return SecondAt(L) + A8(4 * L);
}
uint32_t LowerAt(uint32_t L)
{
    return SuccessAt(L) + A8(4 * L);
}

// A falling logistic curve over the indices from lo to lo + span: about 0.995 at lo, 0.5 at 64 %
// of the span and about 0.05 at its end. Low indices thus dominate the weighted mean, while high
// ones still count a little.
float Weight(int32_t i, int32_t lo, int32_t span)
{
    // A span below 1 would divide by zero or turn the curve round. With k = 0 the exponent
    // vanishes and the weight is 0.5 for whatever index is given.
    const float k = span >= 1 ? 1.0f / (static_cast<float>(span) * 0.12f) : 0.0f;
    const float w = 1.0f - 1.0f / (std::exp((static_cast<float>(span) * 0.64f + lo - i) * k) + 1.0f);
    return std::max(0.0f, w);
}

// The weighted mean index, truncated; sums of equal indices give that index despite float rounding. Sums read
// back from corrupt persistent data can be NaN or infinite: those saturate (NaN gives index 0).
uint16_t Quotient(float weighted, float weights)
{
    const double q = static_cast<double>(weighted) / static_cast<double>(weights);
    return ka_ulo_saturate<uint16_t>(std::floor(q + 1e-4));
}

// The step by which a calibration position moves towards its target: the natural logarithm of
// successes times distance, truncated. 20 successes at a distance of 50 give ln 1000 = 6.9, so 6.
// The logarithm keeps the step at 21 or less however much data has piled up; products of 1 or 2
// give 0.
int32_t LogStep(int64_t product)
{
    const float p = static_cast<float>(static_cast<int32_t>(product));
    return p > 0.0f ? Trunc(std::log(p)) : 0;
}
} // namespace

// Must equal LowerAt(L) plus the 5712 bytes of the fixed tail, since the accessors compute
// addresses without checking them against the size. For L = 101 that is 3600 + 5712 = 9312. The
// reader also compares this size with the stored record's.
uint32_t ka_ulo_af_learned_size(uint32_t L)
{
    return 144 + A8(20 * L) + 3 * A8(4 * L) + A8(2 * L) + 5712;
}

// The fixed parts plus two arrays of P four-byte values, each padded to 8 bytes. The last 32 bytes
// belong to the slot areas at 576 + 2 * A8(4 * P).
uint32_t ka_ulo_af_persistent_size(uint32_t P)
{
    return 608 + 2 * A8(4 * P);
}

uint32_t *ka_ulo_af_learned_data::position_histogram() const
{
    return reinterpret_cast<uint32_t *>(base + HistogramAt(L));
}
uint16_t *ka_ulo_af_learned_data::position_class() const
{
    return reinterpret_cast<uint16_t *>(base + ClassAt(L));
}
uint32_t *ka_ulo_af_learned_data::success_histogram() const
{
    return reinterpret_cast<uint32_t *>(base + SuccessAt(L));
}
uint32_t *ka_ulo_af_learned_data::lower_counts() const
{
    return reinterpret_cast<uint32_t *>(base + LowerAt(L));
}
uint32_t *ka_ulo_af_learned_data::upper_counts() const
{
    // The lower counts are two 32-bit values, so the upper counts follow 8 bytes later. In both
    // pairs, index 0 counts positions of a class below 8 and index 1 the rest.
    return reinterpret_cast<uint32_t *>(base + LowerAt(L) + 8);
}
uint8_t *ka_ulo_af_learned_data::slot_headers() const
{
    return base + LowerAt(L) + 16 + 2560 + 64;
}

// Maps an entry number to its 8 bytes in the block. The numbers do not follow the order in memory:
// the offsets step by 8, with a gap of A8(4 * P) bytes after entry 17 and another after entry 26.
// For P = 5 the gap is 24 bytes, so entry 19 lies at 312 and entry 23 at 376.
uint8_t *ka_ulo_af_persistent_data::entry(int n) const
{
    const uint32_t a = A8(4 * P);
    switch (n)
    {
    case 14:
        return base + 256;
    case 15:
        return base + 264;
    case 16:
        return base + 272;
    case 17:
        return base + 280;
    case 19:
        return base + 288 + a;
    case 20:
        return base + 296 + a;
    case 21:
        return base + 304 + a;
    case 7:
        return base + 312 + a;
    case 26:
        return base + 320 + a;
    case 23:
        return base + 328 + 2 * a;
    case 24:
        return base + 336 + 2 * a;
    case 25:
        return base + 344 + 2 * a;
    case 8:
        return base + 352 + 2 * a;
    case 27:
        return base + 360 + 2 * a;
    case 9:
        return base + 368 + 2 * a;
    case 10:
        return base + 376 + 2 * a;
    default:
        // A number without a case shares the address of entry 14, so a new entry needs its own
        // case or writing it overwrites entry 14.
        return base + 256;
    }
}
uint32_t *ka_ulo_af_persistent_data::slot_step_units() const
{
    return reinterpret_cast<uint32_t *>(base + 384 + 2 * A8(4 * P));
}
uint32_t *ka_ulo_af_persistent_data::slot_unit_eighths() const
{
    return reinterpret_cast<uint32_t *>(base + 448 + 2 * A8(4 * P));
}
float *ka_ulo_af_persistent_data::slot_floats() const
{
    return reinterpret_cast<float *>(base + 512 + 2 * A8(4 * P));
}
uint16_t *ka_ulo_af_persistent_data::slot_areas() const
{
    return reinterpret_cast<uint16_t *>(base + 576 + 2 * A8(4 * P));
}

void ka_ulo_af_init_blocks(ka_ulo_af_state *s)
{
    const ka_ulo_af_learned_data &l = s->learned;
    const ka_ulo_af_persistent_data &p = s->persistent;
    // The identity and the learned calibration are set by the state's creation.
    char identity[16];
    // Both values lie in the block cleared below, so they are copied out first and put back at the
    // end.
    std::memcpy(identity, p.identity(), 16);
    const ka_ulo_af_lens_calibration calibration = p.calibration();
    std::memset(l.base, 0, l.size);
    std::memset(p.base, 0, p.size);
    const uint32_t sc = std::max<uint16_t>(s->position_scale, 1);
    // Starts at the top index of the lens range, so that the first success lowers it through the
    // minimum in ka_ulo_af_learn_infinity. The highest success needs no such start, as the cleared
    // 0 serves its maximum.
    l.lowest_success() = static_cast<uint16_t>(
        (static_cast<int64_t>(s->optics.max_lens_position) - s->optics.lens_position_offset) / sc);
    // The border index that separates lower from upper counts, taken here from the active
    // calibration. The scale is cast to signed because an unsigned divisor would turn a negative
    // sum into a huge positive one.
    l.rebuild_index() =
        static_cast<uint16_t>((s->optics.gravity_gain_pos + s->active.cal_infinity) / static_cast<int32_t>(sc));
    // memset fills bytes, so both 32-bit words of the entry become 0x01010101 (16843009), not 1.
    std::memset(p.entry(7), 1, 8);
    p.u32(16, 0) = 0x7F7F7F7F;
    p.u32(23, 0) = 0x7F7F7F7F;
    p.u32(26, 0) = 0x7F7F7F7F;
    p.p_count() = static_cast<uint16_t>(s->p_count);
    p.scale() = static_cast<uint16_t>(sc);
    std::memcpy(p.identity(), identity, 16);
    p.calibration() = calibration;
}

ka_err ka_ulo_af_write_ulod(ka_ulo_af_state *s, ka_mkn *ulod)
{
    if (s == nullptr || ulod == nullptr)
        return ka_err_argument;
    // Has to come before the records are added, so that whatever it puts into the two blocks is
    // part of what gets written.
    ka_ulo_af_store_noise_lists(s);
    const uint32_t version[2] = {ka_ulo_af_ulod_version, ka_ulo_af_ulod_version};
    // The reader demands this record, with both words matching, before it accepts either data
    // record. After the first failure nothing more is added, and that first error is the one
    // returned.
    ka_err e = ka_mkn_add_record(ulod, ka_mkn_format_bytes, ka_ulo_af_ulod_version_id, version, 8, nullptr);
    if (e == ka_err_none)
        e = ka_mkn_add_record(ulod, ka_mkn_format_bytes, ka_ulo_af_ulod_learned, s->learned.base, s->learned.size,
                              nullptr);
    if (e == ka_err_none)
        e = ka_mkn_add_record(ulod, ka_mkn_format_bytes, ka_ulo_af_ulod_persistent, s->persistent.base,
                              s->persistent.size, nullptr);
    // A full container would lose what the focus learned: say so instead of dropping it silently.
    if (e != ka_err_none)
        ka_log_write(0, "AF: persistent focus data not stored: %d", static_cast<int>(e));
    return e;
}

// Loads one record into its block of the state. Returns 0 on success, 8 when the input is empty or
// does not fit this state, and otherwise the container's own error. Any record id other than the
// learned one is loaded into the persistent block.
uint32_t ka_ulo_af_read_ulod(const ka_binary_data *ulod, ka_ulo_af_state *s, uint32_t record_id)
{
    if (ulod == nullptr || s == nullptr || ulod->data == nullptr || ulod->size == 0)
        return 8;
    ka_mkn_record_header q{0, ka_mkn_format_bytes, 0, static_cast<uint16_t>(ka_ulo_af_ulod_version_id)};
    // Without a destination the call serves to learn the record's size, which is checked before
    // the second call copies the content into a buffer of fixed size.
    ka_err e = ka_mkn_get_record(ulod, nullptr, &q, nullptr);
    if (e != ka_err_none)
        return e;
    if (q.size != 8)
        return 8;
    uint32_t version[2] = {};
    e = ka_mkn_get_record(ulod, nullptr, &q, version);
    if (e != ka_err_none)
        return e;
    if (version[0] != ka_ulo_af_ulod_version || version[1] != ka_ulo_af_ulod_version)
        return 8;
    ka_mkn_record_header r{0, ka_mkn_format_bytes, 0, static_cast<uint16_t>(record_id)};
    e = ka_mkn_get_record(ulod, nullptr, &r, nullptr);
    if (e != ka_err_none)
        return e;
    if (r.size == 0)
        return 8;
    const bool learned = record_id == ka_ulo_af_ulod_learned;
    uint8_t *block = learned ? s->learned.base : s->persistent.base;
    const uint32_t size = learned ? s->learned.size : s->persistent.size;
    // A record written for another lens range (another size) is ignored.
    if (r.size != size)
        return 8;
    // The record goes through a buffer so that a failed read leaves the state's block untouched.
    std::vector<uint8_t> buffer(size);
    e = ka_mkn_get_record(ulod, nullptr, &r, buffer.data());
    if (e != ka_err_none)
        return e;
    std::memcpy(block, buffer.data(), size);
    // The slot entries carry the writer's references, never data.
    if (learned)
        for (uint32_t at : {0u, 16u, 24u, 32u, 40u, 48u, 56u, 64u, 72u, 80u, 96u, 104u, 112u, 136u})
            std::memset(block + at, 0, 8);
    else
        for (uint32_t at = 48; at < 232; at += 8)
            if (at != 104)
                std::memset(block + at, 0, 8);
    return 0;
}

// Records one successful search at lens position c. The histogram and the extremes take every
// success, but the weighted mean takes just those up to the border index. The result is false on
// both paths.
bool ka_ulo_af_learn_infinity(ka_ulo_af_state *s, int32_t c)
{
    const ka_ulo_af_learned_data &l = s->learned;
    const int32_t sc = std::max<int32_t>(s->position_scale, 1);
    const int32_t i = std::clamp<int32_t>(c / sc, 0, static_cast<int32_t>(l.L) - 1);
    l.success_histogram()[i] += 1;
    l.successes() += 1;
    l.lowest_success() = static_cast<uint16_t>(std::min<int32_t>(l.lowest_success(), i));
    l.highest_success() = static_cast<uint16_t>(std::max<int32_t>(l.highest_success(), i));
    const ka_ulo_af_lens_calibration &a = s->active;
    const int32_t gp = s->optics.gravity_gain_pos;
    // With an infinity of 300, a gain of 50 and a scale of 10, hi is 35 and lo is 25 (if the
    // lowest position is not above 250). A success at index 30 then weighs about 0.76, and one at
    // 36 adds no weight.
    const int32_t hi = (a.cal_infinity + gp) / sc;
    if (i > hi)
        return false;
    const int32_t lo = std::max(a.cal_infinity - gp, a.cal_lowest) / sc;
    const float w = Weight(i, lo, hi - lo);
    l.weight_sum() += w;
    l.weighted_index_sum() += static_cast<float>(i) * w;
    if (l.weight_sum() != 0.0f)
        l.infinity_index() = Quotient(l.weighted_index_sum(), l.weight_sum());
    return false;
}

// Moves v in proportion to its distance from the anchor a, when the reference at o moves to w. A
// value at the anchor stays and one at o lands on w. With a = 100, o = 200 and w = 220, the value
// 150 moves by 50 / 100 * 20 to 160.
int32_t ka_ulo_af_rescale_position(int32_t v, int32_t a, int32_t o, int32_t w)
{
    const int64_t den = std::llabs(static_cast<int64_t>(o) - a);
    // An old reference at the anchor gives no scale: the value stays.
    if (den == 0)
        return v;
    const float r = static_cast<float>(std::llabs(static_cast<int64_t>(v) - a)) / static_cast<float>(den) *
                    static_cast<float>(static_cast<int64_t>(w) - o);
    return ka_ulo_af_nearest_int(static_cast<float>(v) + r);
}

// Moves the stored calibration towards what was learned and returns what changed: 1 for word 0, 2
// for word 1, 4 for word 9. The work is done on the copy N and written back at the end, so the
// early returns leave the calibration as it was.
uint32_t ka_ulo_af_adapt_calibration(ka_ulo_af_state *s)
{
    ka_ulo_af_lens_calibration &cal = s->persistent.calibration();
    int32_t N[10];
    for (int k = 0; k < 10; ++k)
        N[k] = ka_ulo_af_cal_word(cal, k);
    const ka_ulo_af_lens_calibration &Cv = s->optics.cmc_vector;
    int32_t C[10];
    for (int k = 0; k < 10; ++k)
        C[k] = ka_ulo_af_cal_word(Cv, k);
    // Positions far outside any lens range mean a corrupt record: the calibration is kept as it is, not adapted
    // (the differences below would overflow on it).
    constexpr int64_t kPositionLimit = int64_t{1} << 28;
    const auto far = [](int64_t v) { return v > kPositionLimit || v < -kPositionLimit; };
    for (int k = 0; k < 10; ++k)
        if (far(N[k]) || far(C[k]))
            return 0;
    const ka_ulo_af_persistent_data &p = s->persistent;
    const ka_ulo_af_learned_data &l = s->learned;
    const int32_t sc = std::max<int32_t>(s->position_scale, 1);
    const int32_t gp = s->optics.gravity_gain_pos, gn = s->optics.gravity_gain_neg;
    const int32_t mx = static_cast<int32_t>(s->optics.max_lens_position), off = s->optics.lens_position_offset;
    const int32_t n = static_cast<int32_t>(l.successes());
    const int64_t Linf64 = static_cast<int64_t>(l.infinity_index()) * sc;
    const int32_t oldN0 = N[0], oldN1 = N[1], oldN9 = N[9];
    // The reference calibration C sets the allowed spans. With C[0] = 100, C[7] = 480, C[8] = 520
    // and C[9] = 500, m1 is 525 (above it the range may shrink), m2 is 380 (below it the ends are
    // moved apart again) and m3 is 285 (the least distance wanted between words 1 and 9).
    const int32_t m1 = Trunc(static_cast<float>(std::max(C[8], C[9]) - C[0]) * 1.25f);
    const int32_t m2 = std::min(C[7], C[9]) - C[0];
    const int32_t m3 = Trunc(static_cast<float>(m2) * 0.75f);
    // The inner limits seen so far, in lens positions. Entries 14 and 16 are the means that
    // ka_ulo_af_learn_range writes.
    const int32_t h = static_cast<int32_t>(std::min<uint32_t>(p.u32(8, 1), p.u16(16, 1)) * sc);
    const int32_t lo_c = static_cast<int32_t>(std::max<uint32_t>(p.u32(7, 1), p.u16(14, 1)) * sc);
    const int32_t e8 = static_cast<int32_t>(p.u32(8, 0) * sc);
    if (far(Linf64) || far(h) || far(lo_c) || far(e8) || far(mx) || far(off) ||
        far(static_cast<int64_t>(p.u32(7, 0)) * sc) || far(static_cast<int64_t>(p.u16(27, 1)) * sc))
        return 0;
    const int32_t Linf = static_cast<int32_t>(Linf64);
    uint32_t flags = 0;
    // The range must contain the limits already seen. A correction here sets a flag, and that
    // holds back the slower learning steps further down for this call.
    if (N[9] < h)
        N[9] = h, flags = 4;
    if (N[0] > lo_c)
        N[0] = lo_c, flags |= 1;
    if (N[9] - N[1] < m3 && flags == 0)
    {
        // Too narrow a range is widened at the end with more room left. With m3 = 285, N[1] = 200,
        // N[9] = 400, mx = 1000 and off = 0, there is 600 above and 200 below, so N[9] becomes
        // 485.
        if (mx - N[9] >= N[1] - off)
        {
            const int32_t v = std::min(mx, N[1] + m3);
            if (v != N[9])
                N[9] = v, flags = 4;
        }
        else
        {
            const int32_t v = std::max(gn + off, N[9] - m3);
            if (v != N[1])
                N[1] = v, flags = 2;
        }
    }
    const uint32_t *lower = l.lower_counts(), *upper = l.upper_counts();
    bool to_high_end = false;
    if (n != 0 && l.infinity_index() != 0 && l.weight_sum() > 1.0f && flags == 0)
    {
        bool continue_low = true;
        if (lo_c > static_cast<int32_t>(p.u32(7, 0) * sc))
        {
            const int32_t lo = l.lowest_success() * sc, hi = l.highest_success() * sc;
            int32_t step = 0;
            // The 1 % truncates to 0 until roughly 100 positions of class 8 or above have been
            // counted, so a few searches cannot move the calibration.
            if (Trunc(static_cast<float>(std::max(lower[1], upper[1])) * 0.01f) != 0 && N[1] < lo_c && lo_c < N[9] &&
                h - lo_c > m3)
                step = std::min(LogStep(static_cast<int64_t>(n) * (lo_c - N[1])), lo_c - N[1]);
            // Successes that all lie above N[1] and spread wider than m3 also call for a step up.
            // The larger of the two steps is used, each limited to its own distance so that it
            // does not overshoot.
            if (lo > N[1] && hi - lo > m3)
            {
                const int32_t d = lo - N[1];
                step = std::max(step, std::min(LogStep(static_cast<int64_t>(n) * d), d));
            }
            N[1] += step;
            if (step != 0)
                flags = 2, continue_low = false;
            else if (Linf > N[1] && N[1] > gp + lo_c && hi - lo > m3)
            {
                const int32_t before = N[1];
                N[1] += std::min(LogStep(static_cast<int64_t>(Linf - N[1]) * n), Linf - N[1]);
                N[1] = std::min(N[1], gp + lo_c);
                if (N[1] != before)
                    flags = 2, continue_low = false;
            }
        }
        if (continue_low)
        {
            const int32_t before = N[1];
            if (Linf < N[1])
            {
                // Successes beyond the border count in n but add no weight. An average weight
                // above 0.1 is taken as support for the learned infinity, and N[1] moves down to
                // it; otherwise N[1] moves up by 0.5 % of the range, at least 1. A range of 900
                // gives 4.
                if (l.weight_sum() > static_cast<float>(n) * 0.1f)
                    N[1] -= std::min(LogStep(static_cast<int64_t>(N[1] - Linf) * n), N[1] - Linf);
                else
                    N[1] += std::max(1, Trunc(static_cast<float>(N[9] - N[1]) * 0.005f));
            }
            N[1] = std::min(N[1], gp + lo_c);
            if (N[1] != before)
                flags |= 2;
        }
        // The upper end moves only if nothing else has changed in this call, so one call does not
        // pull both ends by learned steps.
        if (flags == 0 && Trunc(static_cast<float>(upper[1]) * 0.01f) != 0)
        {
            const int32_t t = p.u16(27, 1) * sc;
            if (t < std::min(N[9], e8))
            {
                const int32_t before = N[9];
                N[9] -= std::min(LogStep(static_cast<int64_t>(N[9] - t) * n), N[9] - t);
                if (N[9] != before)
                    flags = 4, to_high_end = true;
            }
            if (!to_high_end && N[9] > h && N[9] - N[0] > m1)
            {
                // The target keeps both the span m1 and the limit h, so shrinking stops at
                // whichever is reached first.
                const int32_t b = std::max(N[0] + m1, h);
                const int32_t before = N[9];
                N[9] -= std::min(LogStep(static_cast<int64_t>(N[9] - b) * n), N[9] - b);
                if (N[9] != before)
                    flags = 4, to_high_end = true;
            }
        }
    }
    if (!to_high_end && (flags & 3) != 0)
    {
        // Words 0 and 1 move together. If word 0 was lowered, word 1 follows by the same amount;
        // otherwise word 0 follows word 1 and is kept at least gn below it, where that leaves it
        // at 1 or more.
        if ((flags & 1) != 0)
            N[1] += N[0] - oldN0;
        else
        {
            N[0] += N[1] - oldN1;
            if (N[1] - N[0] < gn && N[1] - gn >= 1)
                N[0] = N[1] - gn;
        }
        // Words 2 to 8 are stretched with word 9 as the fixed end. If N[9] = 900 and word 1 goes
        // from 300 to 290, a word at 600 moves to 595.
        for (int k = 2; k <= 8; ++k)
            N[k] = ka_ulo_af_rescale_position(N[k], N[9], oldN1, N[1]);
        // When word 0 rose and left the range shorter than m2, word 9 moves up by the same shift.
        // The flag makes the next block rescale words 2 to 8 for that move too, starting from the
        // results above.
        if (N[9] - N[0] < m2 && N[9] - oldN0 > N[9] - N[0])
            N[9] = std::min(mx, N[9] + (N[1] - oldN1)), flags |= 4;
    }
    if ((flags & 4) != 0)
    {
        // A lowered word 9 may not cut the range below m2. With N[0] = 100, m2 = 380, an old value
        // of 500 and a new one of 470, it goes back to 480; if even the old value is too short,
        // that old value is restored.
        if (N[9] - N[0] < m2 && oldN9 - N[0] > N[9] - N[0])
            N[9] = oldN9 - N[0] < m2 ? oldN9 : N[0] + m2;
        for (int k = 2; k <= 8; ++k)
            N[k] = ka_ulo_af_rescale_position(N[k], N[1], oldN9, N[9]);
    }
    for (int k = 0; k < 10; ++k)
        ka_ulo_af_cal_word(cal, k) = N[k];
    return flags;
}

// Brings the learned sums in line with the persistent calibration. The border index may have
// moved, so counts change sides and the weighted mean is computed afresh from the success
// histogram.
void ka_ulo_af_rebuild_learning(ka_ulo_af_state *s)
{
    const ka_ulo_af_learned_data &l = s->learned;
    const ka_ulo_af_lens_calibration &N = s->persistent.calibration();
    const int32_t sc = std::max<int32_t>(s->position_scale, 1);
    const int32_t gp = s->optics.gravity_gain_pos;
    const int32_t last = static_cast<int32_t>(l.L) - 1;
    // The calibration comes from persistent data: its sums are taken in 64 bits and the lower end held to the
    // positions any lens can have.
    constexpr int64_t kPositionLimit = int64_t{1} << 28;
    const int64_t infinity = N.cal_infinity;
    const int32_t j = static_cast<int32_t>(std::clamp<int64_t>((infinity + gp) / sc, 0, last));
    const int32_t lo = static_cast<int32_t>(
        std::clamp<int64_t>(std::max<int64_t>(infinity - gp, N.cal_lowest) / sc, -kPositionLimit, kPositionLimit));
    const int32_t span = j - lo;
    const int32_t r = std::clamp<int32_t>(l.rebuild_index(), 0, last);
    uint32_t *hist = l.position_histogram(), *lower = l.lower_counts(), *upper = l.upper_counts();
    const uint16_t *cls = l.position_class();
    // Only the indices between the old border r and the new border j change sides. For r = 35 and
    // j = 33, indices 35 and 34 go from lower to upper; the second loop handles the opposite case.
    // The subtraction is limited to what is there, because the counts are unsigned and would wrap.
    for (int32_t i = r; i > j; --i)
    {
        const int b = cls[i] < 8 ? 0 : 1;
        lower[b] -= std::min(lower[b], hist[i]);
        upper[b] += hist[i];
    }
    for (int32_t i = r + 1; i <= j; ++i)
    {
        const int b = cls[i] < 8 ? 0 : 1;
        upper[b] -= std::min(upper[b], hist[i]);
        lower[b] += hist[i];
    }
    // The old weights were made with the old border and cannot be corrected in place. If no
    // success lies at or below the new border, the index stays 0, which makes
    // ka_ulo_af_adapt_calibration skip its learned steps.
    l.weight_sum() = 0.0f;
    l.weighted_index_sum() = 0.0f;
    l.infinity_index() = 0;
    const uint32_t *success = l.success_histogram();
    for (int32_t i = j; i >= static_cast<int32_t>(l.lowest_success()) && i >= 0; --i)
    {
        const uint32_t h = success[i];
        if (h == 0)
            continue;
        const float w = span > 0 ? Weight(i, lo, span) : 0.5f;
        // One weight times the count h stands for h single successes at this index.
        l.weight_sum() += static_cast<float>(h) * w;
        l.weighted_index_sum() += static_cast<float>(i) * w * static_cast<float>(h);
        if (std::fabs(l.weight_sum()) > 0.0001f)
            l.infinity_index() = Quotient(l.weighted_index_sum(), l.weight_sum());
    }
    // Remembers the border the counts now follow, so a second call with the same calibration moves
    // nothing.
    l.rebuild_index() = static_cast<uint16_t>(j);
}

// Finds where the outer 1 % of the counted positions lie at either end, for
// ka_ulo_af_adapt_calibration to use as limits. Classes up to 7 are skipped, which matches index 1
// of the counts the targets come from.
void ka_ulo_af_learn_range(ka_ulo_af_state *s)
{
    const ka_ulo_af_learned_data &l = s->learned;
    const ka_ulo_af_persistent_data &p = s->persistent;
    const int32_t last = static_cast<int32_t>(l.L) - 1;
    const uint32_t *hist = l.position_histogram();
    const uint16_t *cls = l.position_class();
    const uint32_t a1 = static_cast<uint32_t>(Trunc(static_cast<float>(l.lower_counts()[1]) * 0.01f));
    const uint32_t a2 = static_cast<uint32_t>(Trunc(static_cast<float>(l.upper_counts()[1]) * 0.01f));
    // The search runs again only for a target of at least 2 that exceeds the threshold in entry 9
    // and differs from the last one used. A count of 2550 gives a target of 25.
    if (a1 > std::max<uint32_t>(p.u32(9, 1), 1) && a1 != p.last_lower_target())
    {
        p.last_lower_target() = a1;
        // The width comes from the previous results, so it must be read before entries 14 and 15
        // are overwritten below. With a width of 0 the walk ends at the first index of class 8 or
        // above.
        const uint16_t h = static_cast<uint16_t>(std::max(p.u16(15, 1), p.u16(19, 1)) - p.u16(14, 1));
        uint32_t count = 0, tail = 0;
        uint64_t weighted = 0;
        int32_t i = std::min<int32_t>(p.u16(26, 1), last);
        for (; i <= last; ++i)
        {
            if (cls[i] <= 7)
                continue;
            if (count >= a1)
                break;
            count += hist[i];
            weighted += static_cast<uint64_t>(hist[i]) * i;
            if (i > static_cast<int32_t>(p.u16(14, 1)) - h)
                tail += hist[i];
            // Stops when the target is met or enough counts lie near or above the previous mean.
            // For a target of 25 and 10 counts each at 20, 21 and 22, the first condition ends the
            // walk at 22 with a mean of 630 / 30 = 21.
            if (count >= a1 || tail >= 2u * h)
                break;
        }
        p.u16(14, 1) = static_cast<uint16_t>(count != 0 ? weighted / count : 0);
        // The loop can run out at last + 1, hence the limit.
        p.u16(15, 1) = static_cast<uint16_t>(std::min(i, last));
    }
    if (a2 > std::max<uint32_t>(p.u32(10, 1), 1) && a2 != p.last_upper_target())
    {
        p.last_upper_target() = a2;
        // The same search from the top downwards. The width is doubled already here, so the tail
        // is compared with h2 itself and the window uses h2 / 2.
        const uint16_t h2 = static_cast<uint16_t>(2 * (p.u16(16, 1) - std::min(p.u16(17, 1), p.u16(23, 1))));
        uint32_t count = 0, tail = 0;
        uint64_t weighted = 0;
        int32_t i = std::min<int32_t>(p.u16(27, 1), last);
        for (; i >= 0; --i)
        {
            if (cls[i] <= 7)
                continue;
            if (count < a2)
            {
                count += hist[i];
                weighted += static_cast<uint64_t>(hist[i]) * i;
                if (i < h2 / 2 + p.u16(16, 1))
                    tail += hist[i];
            }
            if (count >= std::max<uint32_t>(a2, 1) || tail >= h2)
                break;
        }
        p.u16(16, 1) = static_cast<uint16_t>(count != 0 ? weighted / count : 0);
        // A walk that finds too few counts ends at -1, which would become 65535 in the unsigned
        // field.
        p.u16(17, 1) = static_cast<uint16_t>(std::max(i, 0));
    }
}
