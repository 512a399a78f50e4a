/*
 * Learns two values for each window slot, a ratio and a unit, from histograms of the cells' scores
 * and focus values. On each accepted frame the cells that are not bright are binned first, and
 * then both values move a small step toward a low quantile of their histogram. The histograms live
 * in the learned data and the resulting values in the persistent data. The unit histogram also
 * steers its own bin width: when too many cells crowd either end, the width changes and that
 * histogram starts empty.
 */
#include "ulo/af/ka_ulo_af_slot_learning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A ratio bin is (value - base) / step, so a sum of 1.5 falls in bin 20. ka_ulo_af_update_slot
// repeats both constants to turn a bin back into a ratio, so they must change together.
constexpr float kRatioBase = 1.2464f, kRatioStep = 0.012464f;
constexpr uint32_t kCountLimit = 0x1000000;

uint16_t Bin(int64_t v)
{
    // The end bins also collect what lies outside: -3 goes to bin 0 and 57 to the last bin. The
    // width check in ka_ulo_af_update_slot relies on this crowding.
    const int16_t b = static_cast<int16_t>(v);
    return static_cast<uint16_t>(std::clamp<int16_t>(b, 0, ka_ulo_af_slot_bins - 1));
}

void Count(uint32_t *histogram, uint32_t &count, uint16_t &lowest, uint16_t b)
{
    // An empty slot's lowest bin is 40 whatever the zero-filled data says.
    lowest = count == 0 ? b : std::min(lowest, b);
    histogram[b] += 1;
    count += 1;
}
} // namespace

// The pointers refer into the learned data itself, so writing through them changes it. The offsets
// are fixed: 2560 bytes are 16 slots of 40 four-byte bins, 64 bytes are 16 counts and 32 bytes are
// 16 two-byte lowest bins. A new slot or bin count needs new offsets.
ka_ulo_af_slot_histograms ka_ulo_af_slot_histograms_of(const ka_ulo_af_learned_data &l)
{
    uint8_t *headers = l.slot_headers();
    ka_ulo_af_slot_histograms h{};
    h.ratio_counts = reinterpret_cast<uint32_t *>(headers - 64);
    h.ratio = reinterpret_cast<uint32_t *>(headers - 64 - 2560);
    h.ratio_min_bins = reinterpret_cast<uint16_t *>(headers + 384);
    h.unit = reinterpret_cast<uint32_t *>(headers + 384 + 32);
    h.unit_counts = reinterpret_cast<uint32_t *>(headers + 384 + 32 + 2560);
    h.unit_min_bins = reinterpret_cast<uint16_t *>(headers + 384 + 32 + 2560 + 64);
    return h;
}

uint16_t ka_ulo_af_histogram_quantile(const uint32_t *histogram, uint32_t n, uint16_t b, float f)
{
    if (n == 0 || b >= ka_ulo_af_slot_bins)
        return ka_ulo_af_slot_bins;
    const uint64_t limit = static_cast<uint64_t>(static_cast<double>(n) * f);
    uint64_t a = 0;
    for (; b < ka_ulo_af_slot_bins - 1; ++b)
    {
        a += histogram[b];
        // The first condition wants at least two entries below the current bin, so one stray cell
        // cannot set the result. With n = 200 and f = 0.025 the limit is 5; counts of 1, 3 and 4
        // from bin 10 on stop at bin 12.
        if (a > static_cast<uint64_t>(histogram[b]) + 1 && a > limit)
            break;
    }
    return b;
}

void ka_ulo_af_learn_slot_histograms(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int16_t slot)
{
    if (c == nullptr || c->fv1 == nullptr || slot < 0 || slot >= static_cast<int16_t>(ka_ulo_af_window_slots) ||
        s->analysis.cell_score == nullptr)
        return;
    const ka_ulo_af_slot_histograms h = ka_ulo_af_slot_histograms_of(s->learned);
    const float ratio = s->persistent.slot_floats()[slot];
    const uint32_t eighth = s->persistent.slot_unit_eighths()[slot];
    const int32_t level = static_cast<int32_t>(s->tuning.fv_levels[2]);
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        if (s->bright_cells_mask != nullptr && (s->bright_cells_mask[i >> 5] & (1u << (i & 31))) != 0)
            continue;
        const int32_t f = static_cast<int32_t>(c->fv1[i]);
        if (f > level && h.ratio_counts[slot] < kCountLimit)
        {
            const float r = (ratio + s->analysis.cell_score[i] - kRatioBase) / kRatioStep;
            // The clamp keeps the value within 16 bits, so the narrowing in Bin cannot wrap it,
            // and a non-finite ratio goes to bin 0.
            const int64_t b = std::isfinite(r) ? static_cast<int64_t>(std::clamp(r, -32768.0f, 32767.0f)) : 0;
            Count(h.ratio + ka_ulo_af_slot_bins * slot, h.ratio_counts[slot], h.ratio_min_bins[slot], Bin(b));
        }
        // A zero width would divide by zero, so such a slot gathers no unit data.
        if (f > 0 && eighth != 0 && h.unit_counts[slot] < kCountLimit)
            Count(h.unit + ka_ulo_af_slot_bins * slot, h.unit_counts[slot], h.unit_min_bins[slot],
                  Bin(static_cast<int64_t>(f) / static_cast<int64_t>(eighth)));
    }
}

void ka_ulo_af_update_slot(ka_ulo_af_state *s, int16_t slot)
{
    if (slot < 0 || slot >= static_cast<int16_t>(ka_ulo_af_window_slots))
        return;
    const ka_ulo_af_slot_histograms h = ka_ulo_af_slot_histograms_of(s->learned);
    float &ratio = s->persistent.slot_floats()[slot];
    uint32_t &unit = s->persistent.slot_step_units()[slot];
    uint32_t &eighth = s->persistent.slot_unit_eighths()[slot];
    const uint32_t n = h.ratio_counts[slot];
    if (n > 0)
    {
        const uint16_t b = ka_ulo_af_histogram_quantile(h.ratio + ka_ulo_af_slot_bins * slot, n,
                                                        h.ratio_min_bins[slot], 0.025f);
        const float target = static_cast<float>(b * 0.012464 + 1.246399998664856);
        const float d = std::fabs(target - ratio);
        // The step is ln(n) * 0.005 of the distance: about 3.5 % for n = 1000, and nothing for a
        // single entry. More data therefore moves the ratio faster, but never past the target.
        ratio += std::min(std::log(static_cast<float>(n)) * 0.005f * d, d) * (target > ratio ? 1.0f : -1.0f);
    }
    uint32_t *unit_bins = h.unit + ka_ulo_af_slot_bins * slot;
    const uint32_t m = h.unit_counts[slot];
    if (m == 0)
        return;
    const uint16_t b = ka_ulo_af_histogram_quantile(unit_bins, m, h.unit_min_bins[slot], 0.01f);
    // Bin 0 stands for one full width, so the target does not become zero while the width is
    // nonzero.
    const int64_t v = b != 0 ? static_cast<int64_t>(b) * eighth : eighth;
    const double d = std::fabs(static_cast<double>(v - static_cast<int64_t>(unit)));
    const double step = std::min(std::log(static_cast<double>(m)) * 0.005 * d, d);
    // The step is cut to a whole number, so with m = 1000 a distance of 20 gives 0.69 and leaves
    // the unit unchanged.
    unit = static_cast<uint32_t>(static_cast<int64_t>(unit) + static_cast<int64_t>(v > unit ? step : -step));
    // The width is reviewed only with 1024 to 1048575 entries: fewer say too little, and above
    // that the width stays settled.
    if ((m & 0x0FFFFC00u) == 0 || (m & 0x0FF00000u) != 0)
        return;
    const auto share = [m](double f) { return static_cast<uint32_t>(m * f); };
    const uint32_t h0 = unit_bins[0], h1 = unit_bins[1], h38 = unit_bins[38], h39 = unit_bins[39];
    // Crowding at the bottom means the bins are too wide, and crowding at the top that they are
    // too narrow. For m = 2000 the width shrinks above 50 entries in bin 0 or 100 in bins 0 and 1,
    // and grows above 1300 in bin 39 or 1500 in the last two.
    if (h0 > share(0.025))
        eighth = static_cast<uint32_t>(eighth / 1.25);
    else if (h0 + h1 <= share(0.05))
    {
        if (h39 <= share(0.65) && h38 + h39 <= share(0.75))
            return;
        eighth = static_cast<uint32_t>(eighth * 1.25);
    }
    else
        eighth = static_cast<uint32_t>(eighth / 1.25);
    // A new bin width starts the unit histogram again.
    std::memset(unit_bins, 0, 4 * ka_ulo_af_slot_bins);
    h.unit_counts[slot] = 0;
    h.unit_min_bins[slot] = ka_ulo_af_slot_bins;
}

void ka_ulo_af_learn_window_slot(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s)
{
    // Frames with a motion value of 15 or more teach nothing. The frame counter is raised to at
    // least zero because a negative remainder would index before the array.
    if (c == nullptr || s->window_slot < 0 || s->motion_history[std::max(s->frame_counter, 0) % 2] >= 15)
        return;
    ka_ulo_af_learn_slot_histograms(c, s, s->window_slot);
    ka_ulo_af_update_slot(s, s->window_slot);
}
