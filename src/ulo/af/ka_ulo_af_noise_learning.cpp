/*
 * Measures how much the focus values flicker at each scaled lens index and sorts the indices into
 * quiet and noisy lists. ka_ulo_af_learn_noise does the sampling: it updates ring, sum, mean and
 * histogram for the current and the previous index, then passes each index with its old mean to
 * the class counters and the lists. That order matters, because both compare the old mean with the
 * new one and read the increased histogram. The lists live in s->noise and the samples in the
 * learned block. Store and load share one layout description, so a change there affects both.
 */
#include "ulo/af/ka_ulo_af_noise_learning.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kRing = 20;
constexpr uint16_t kQuiet = 7, kNoisy = 10000;

// Rounds up to a multiple of 8 and leaves exact multiples alone: 2046 becomes 2048, 2048 stays.
uint32_t A8(uint32_t v)
{
    return (v + 7u) & ~7u;
}

// The class of a mean: 0 quiet, 1 noisy, 2 beyond both.
uint32_t ClassOf(uint32_t m)
{
    return m <= kQuiet ? 0 : (m <= kNoisy ? 1 : 2);
}

// At least 1 even for a p_count of 0, and at most the array room, so appending while the count is
// below this value stays inside the arrays.
uint32_t Capacity(const ka_ulo_af_state *s)
{
    return std::min<uint32_t>(std::max<uint32_t>(s->p_count, 1), ka_ulo_af_noise_list_room);
}

bool Present(const uint16_t *list, uint16_t count, uint16_t v)
{
    return std::find(list, list + count, v) != list + count;
}

// Seeds the minima with a large value, so that the first index added compares as smaller. The
// started flag makes repeated calls harmless and keeps loaded lists from being reset.
void Start(ka_ulo_af_noise_lists &n)
{
    if (n.started != 0)
        return;
    for (int k = 0; k < 2; ++k)
        n.low_min[k] = n.high_min[k] = 0x7F7F;
    n.started = 1;
}

// The smallest entry and its slot (from `from` when the list has none smaller).
void ScanMin(const uint16_t *list, uint16_t count, uint16_t from, uint16_t *value, uint16_t *slot)
{
    *value = from, *slot = 0;
    // The strict comparison keeps the first slot among equal values.
    for (uint16_t j = 0; j < count; ++j)
        if (list[j] < *value)
            *value = list[j], *slot = j;
}

void ScanMax(const uint16_t *list, uint16_t count, uint16_t *value, uint16_t *slot)
{
    *value = 0, *slot = 0;
    // An empty list gives value 0 in slot 0.
    for (uint16_t j = 0; j < count; ++j)
        if (list[j] > *value)
            *value = list[j], *slot = j;
}
} // namespace

ka_ulo_af_noise_view ka_ulo_af_noise_view_of(const ka_ulo_af_learned_data &l)
{
    // The view holds pointers into the learned block, not copies, so writing through it changes
    // the learned data.
    ka_ulo_af_noise_view v{};
    v.L = l.L;
    v.rings = l.base + 144;
    v.histogram = l.position_histogram();
    v.means = l.position_class();
    // The sums follow the means, whose 2 * L bytes are padded to a multiple of 8.
    v.sums = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(v.means) + A8(2 * l.L));
    return v;
}

// Takes out the first match and keeps the order of the rest. Entries behind it move down one slot,
// so a remembered slot number for one of them has to be set again.
bool ka_ulo_af_list_remove(uint16_t value, uint16_t *list, uint16_t *count)
{
    for (uint16_t j = 0; j < *count; ++j)
        if (list[j] == value)
        {
            // Source and target overlap, hence memmove. Removing slot 1 of 5 moves three entries,
            // or 6 bytes.
            std::memmove(list + j, list + j + 1, 2 * static_cast<size_t>(*count - j - 1));
            *count -= 1;
            return true;
        }
    return false;
}

namespace
{
// Weight (samples of each entry, at most 20), weighted mean entry and the outermost entry of a list: the largest
// for a high list (0 when empty), the smallest for a low one (8191 when empty).
void ListStats(const ka_ulo_af_state *s, const uint16_t *list, uint16_t count, bool high, uint32_t *weight_out,
               uint32_t *mean_out, uint16_t *outer)
{
    const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
    uint64_t weight = 0, sum = 0;
    uint16_t edge = high ? 0 : 8191;
    for (uint16_t j = 0; j < count; ++j)
    {
        const uint16_t e = list[j];
        // Capping at the ring length stops a long-visited index from dominating. Entry 100 with 30
        // samples and entry 200 with 5 weigh 20 and 5, which gives a mean of 3000 / 25 = 120. An
        // entry outside the learned range weighs nothing but still counts for the edge.
        const uint32_t w = e < v.L ? std::min<uint32_t>(v.histogram[e], kRing) : 0;
        weight += w, sum += static_cast<uint64_t>(e) * w;
        edge = high ? std::max(edge, e) : std::min(edge, e);
    }
    *weight_out = static_cast<uint32_t>(weight);
    *mean_out = static_cast<uint32_t>(sum / std::max<uint64_t>(weight, 1));
    *outer = edge;
}
} // namespace

// Refreshes weight, mean and largest entry only; the smallest entry and its slot are kept up to
// date by the code that changes the list.
void ka_ulo_af_high_list_stats(ka_ulo_af_state *s, uint32_t k)
{
    ka_ulo_af_noise_lists &n = s->noise;
    ListStats(s, n.high_bins[k], n.high_count[k], true, &n.high_weight[k], &n.high_mean[k], &n.high_max[k]);
}

// Counterpart for the low list: the largest entry and its slot stay as the list update left them.
void ka_ulo_af_low_list_stats(ka_ulo_af_state *s, uint32_t k)
{
    ka_ulo_af_noise_lists &n = s->noise;
    ListStats(s, n.low_bins[k], n.low_count[k], false, &n.low_weight[k], &n.low_mean[k], &n.low_min[k]);
}

// Keeps the per-class sample totals in step when an index changes class. It expects the mean and
// the histogram to include the new sample already, while o is the mean from before it.
void ka_ulo_af_count_noise_bin(ka_ulo_af_state *s, int32_t j, uint32_t i, uint16_t o)
{
    const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
    if (i >= v.L)
        return;
    const uint16_t m = v.means[i];
    const uint32_t n16 = v.histogram[i] & 0xffff;
    // An index equal to the split counts as lower.
    const int32_t split = std::max<int32_t>(j, s->learned.rebuild_index());
    uint32_t *side = static_cast<int32_t>(i) > split ? s->learned.upper_counts() : s->learned.lower_counts();
    uint32_t &A = side[0], &B = side[1];
    if (m <= kQuiet)
    {
        // When a noisy index turns quiet, all its samples move over. With 10 samples including the
        // new one, A gains 10 and B loses the 9 it had been given before. The branch below mirrors
        // this, and an old mean of 0 there counts as no change of class.
        if (o <= kQuiet)
            A += 1;
        else
            A += n16, B -= n16 - 1;
    }
    else if (o >= 1 && o <= kQuiet)
        B += n16, A -= n16 - 1;
    else
        B += 1;
}

// Takes an index out of the lists of its old class k and refills each shortened list with the next
// fitting neighbour beyond its inner end. It runs after the mean was updated, so the departing
// index no longer passes the class test.
void ka_ulo_af_rebuild_noise_lists(ka_ulo_af_state *s, uint32_t i, uint16_t o)
{
    const uint32_t k = ClassOf(o);
    if (k > 1)
        return;
    ka_ulo_af_noise_lists &n = s->noise;
    const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
    const uint32_t P = Capacity(s);
    const uint16_t lo = n.high_min[k], hi = n.low_max[k];
    const uint16_t idx = static_cast<uint16_t>(i);
    // An index below the smallest entry cannot be in the high list, so the search is skipped. The
    // same index may sit in both lists, so both are tried.
    const bool r1 = idx >= lo && ka_ulo_af_list_remove(idx, n.high_bins[k], &n.high_count[k]);
    const bool r2 = idx <= hi && ka_ulo_af_list_remove(idx, n.low_bins[k], &n.low_count[k]);
    // A mean of 0 would otherwise class as quiet and let an index without a usable mean into the
    // list.
    const auto usable = [&](int32_t e) { return v.means[e] != 0 && ClassOf(v.means[e]) == k; };
    if (n.high_min[k] != 0 && n.high_count[k] < P && r1)
    {
        // The walks stop at the first and the last index too.
        int32_t e = static_cast<int32_t>(lo) - 1;
        // The range tests come before usable(), which reads the means array. With entries 40, 42
        // and 45, removing 42 starts the walk at 39; if 39 does not fit and 38 does, 38 is added
        // and becomes the smallest.
        while (e >= 0 && e >= n.low_min[k] && e < static_cast<int32_t>(v.L) && !usable(e))
            --e;
        // Without a candidate the list stays shorter and its smallest entry is searched again; an
        // empty list gets 1024.
        if (e < 0 || e < n.low_min[k] || e >= static_cast<int32_t>(v.L))
            ScanMin(n.high_bins[k], n.high_count[k], 1024, &n.high_min[k], &n.high_min_slot[k]);
        else
        {
            if (!Present(n.high_bins[k], n.high_count[k], static_cast<uint16_t>(e)))
                n.high_bins[k][n.high_count[k]++] = static_cast<uint16_t>(e);
            n.high_min[k] = static_cast<uint16_t>(e);
            n.high_min_slot[k] = static_cast<uint16_t>(n.high_count[k] - 1);
        }
    }
    // Mirror of the step above: the walk goes up from the largest low entry and stops past the
    // largest high one.
    if (n.low_max[k] < s->optics.max_lens_position && n.low_count[k] < P && r2)
    {
        int32_t e = static_cast<int32_t>(hi) + 1;
        while (e < static_cast<int32_t>(v.L) && e <= n.high_max[k] && !usable(e))
            ++e;
        // A candidate above the weighted mean of the high list is refused, which keeps the low
        // list from growing into the high end.
        if (e >= static_cast<int32_t>(v.L) || e > n.high_max[k] || static_cast<uint32_t>(e) > n.high_mean[k])
            ScanMax(n.low_bins[k], n.low_count[k], &n.low_max[k], &n.low_max_slot[k]);
        else
        {
            if (!Present(n.low_bins[k], n.low_count[k], static_cast<uint16_t>(e)))
                n.low_bins[k][n.low_count[k]++] = static_cast<uint16_t>(e);
            n.low_max[k] = static_cast<uint16_t>(e);
            n.low_max_slot[k] = static_cast<uint16_t>(n.low_count[k] - 1);
        }
    }
    if (idx >= n.high_min[k])
        ka_ulo_af_high_list_stats(s, k);
    if (idx <= n.low_max[k])
        ka_ulo_af_low_list_stats(s, k);
}

// Enters an index into both lists of its current class, after removing it from those of its former
// class if that changed. Each list holds up to P distinct indices: the high one gives up its
// smallest entry for a larger index, the low one its largest for a smaller.
void ka_ulo_af_update_noise_lists(ka_ulo_af_state *s, uint32_t i, uint16_t o)
{
    const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
    if (i >= v.L)
        return;
    const uint32_t k = ClassOf(v.means[i]);
    if (k > 1)
        return;
    ka_ulo_af_noise_lists &n = s->noise;
    Start(n);
    if ((k == 0 && o > kQuiet) || (k == 1 && o > kNoisy) || (k == 1 && o >= 1 && o <= kQuiet))
        ka_ulo_af_rebuild_noise_lists(s, i, o);
    const uint32_t P = Capacity(s);
    const uint16_t idx = static_cast<uint16_t>(i);
    uint16_t *high = n.high_bins[k];
    if (n.high_count[k] < P)
    {
        if (!Present(high, n.high_count[k], idx))
        {
            high[n.high_count[k]++] = idx;
            if (idx < n.high_min[k])
                n.high_min[k] = idx, n.high_min_slot[k] = static_cast<uint16_t>(n.high_count[k] - 1);
        }
    }
    else if (idx > n.high_min[k])
    {
        // The replaced entry is kept so that the exchange can be undone if the index turns out to
        // be listed already.
        const uint16_t slot = n.high_min_slot[k], old = high[slot];
        high[slot] = idx;
        uint16_t value = 1024, at = 0;
        bool twice = false;
        // One pass finds both the new minimum and a duplicate. In a full list 30, 35, 40, index 38
        // replaces 30 and the minimum becomes 35; index 40 is found twice, so 30 is put back.
        for (uint16_t j = 0; j < n.high_count[k]; ++j)
        {
            twice = twice || (high[j] == idx && j != slot);
            if (high[j] < value)
                value = high[j], at = j;
        }
        if (twice)
            high[slot] = old;
        else
            n.high_min[k] = value, n.high_min_slot[k] = at;
    }
    // Needed even when the list did not change, because the sample count of a listed index may
    // have grown and with it the weight.
    if (idx >= n.high_min[k])
        ka_ulo_af_high_list_stats(s, k);
    uint16_t *low = n.low_bins[k];
    if (n.low_count[k] < P)
    {
        if (!Present(low, n.low_count[k], idx))
        {
            low[n.low_count[k]++] = idx;
            if (idx > n.low_max[k])
                n.low_max[k] = idx, n.low_max_slot[k] = static_cast<uint16_t>(n.low_count[k] - 1);
        }
    }
    else if (idx > n.low_max[k])
        return;
    else if (idx < n.low_max[k])
    {
        // Same exchange as for the high list, but the largest entry gives way.
        const uint16_t slot = n.low_max_slot[k], old = low[slot];
        low[slot] = idx;
        uint16_t value = 0, at = 0;
        bool twice = false;
        for (uint16_t j = 0; j < n.low_count[k]; ++j)
        {
            twice = twice || (low[j] == idx && j != slot);
            if (low[j] > value)
                value = low[j], at = j;
        }
        if (twice)
            low[slot] = old;
        else
            n.low_max[k] = value, n.low_max_slot[k] = at;
    }
    if (idx <= n.low_max[k])
        ka_ulo_af_low_list_stats(s, k);
}

// Takes one fluctuation sample per frame and books it on the indices of both the current position
// p and the previous one q, since the change arose between them.
void ka_ulo_af_learn_noise(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t p, int32_t q)
{
    const ka_ulo_af_noise_view v = ka_ulo_af_noise_view_of(s->learned);
    if (c == nullptr || c->fv1 == nullptr || v.L == 0 || s->deltas.prev_fv1 == nullptr)
        return;
    // A scale of at least 1 prevents a division by zero, and the clamp below keeps both indices
    // inside the learned arrays.
    const int32_t sc = std::max<int32_t>(s->position_scale, 1), last = static_cast<int32_t>(v.L) - 1;
    const uint32_t ic = static_cast<uint32_t>(std::clamp(p / sc, 0, last)),
                   iq = static_cast<uint32_t>(std::clamp(q / sc, 0, last));
    // The old means must be read before the loop below overwrites them; they reveal a change of
    // class later.
    const uint16_t mc = v.means[ic], mq = v.means[iq];
    uint32_t fluctuation = 0;
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        if (s->active_mask == nullptr || (s->active_mask[i >> 5] & (1u << (i & 31))) == 0)
            continue;
        // The change is a percentage of the larger value, from 1 to 100: 110 after 100 gives 1000
        // / 110 = 9. The largest over the active cells is kept.
        const uint32_t f = c->fv1[i], g = s->deltas.prev_fv1[i];
        uint32_t x = 1;
        if (f > 0)
        {
            const uint64_t d = f > g ? f - g : g - f;
            x = static_cast<uint32_t>(std::max<uint64_t>(1, d * 100 / std::max(f, g)));
        }
        fluctuation = std::max(fluctuation, x);
    }
    const uint8_t value = static_cast<uint8_t>(std::min<uint32_t>(255, fluctuation));
    // The sample count before its increment selects the ring slot: after 23 samples the next goes
    // to slot 3.
    v.rings[kRing * ic + v.histogram[ic] % kRing] = value;
    v.rings[kRing * iq + v.histogram[iq] % kRing] = value;
    for (uint32_t i : {ic, iq})
    {
        // The running sum drops the ring entry after the one just written.
        v.sums[i] += value - v.rings[kRing * i + (v.histogram[i] + 1) % kRing];
        v.means[i] = static_cast<uint16_t>(v.sums[i] / std::min<uint32_t>(v.histogram[i] + 1, kRing));
    }
    // Increased only now, because the slot and divisor above are worked out from the old count.
    v.histogram[ic] += 1;
    v.histogram[iq] += 1;
    const int32_t split = (static_cast<int32_t>(s->optics.gravity_gain_pos) + s->active.cal_infinity) / sc;
    ka_ulo_af_count_noise_bin(s, split, ic, mc);
    ka_ulo_af_count_noise_bin(s, split, iq, mq);
    ka_ulo_af_update_noise_lists(s, ic, mc);
    ka_ulo_af_update_noise_lists(s, iq, mq);
}

namespace
{
// The places of the lists in the persistent record: the index array, the entries of two u16 per class (word
// pairs 0-1 and 2-3 of an entry) and those of two u32 per class.
struct ListPlaces
{
    uint8_t *bins;
    int inner, count, slot, outer, weight, mean; // entry numbers
    // Word of class 0 within the entry; the class number is added, so count_word 2 puts the count
    // of class 1 in word 3.
    int inner_word, count_word, slot_word, outer_word;
};

ListPlaces Places(const ka_ulo_af_persistent_data &p, bool high)
{
    // One index array holds P entries of 2 bytes for each of two classes: with P = 15 that is 60
    // bytes, padded to 64.
    const uint32_t a = A8(4 * p.P);
    // Low lists: largest entry and count E19, smallest entry and slot E26, weight E20, mean E21.
    // High lists: smallest entry and count E23, largest entry and slot E27, weight E24, mean E25.
    return high ? ListPlaces{p.base + 328 + a, 23, 23, 27, 27, 24, 25, 0, 2, 2, 0}
                : ListPlaces{p.base + 288, 19, 19, 26, 26, 20, 21, 0, 2, 2, 0};
}

// Calls f for the low lists and then the high ones. The inner end is the one facing the other list
// (low_max, high_min), the outer end the far one, so one function body serves both kinds.
template <typename F> void ForEachList(ka_ulo_af_state *s, F &&f)
{
    ka_ulo_af_noise_lists &n = s->noise;
    for (bool high : {false, true})
        f(Places(s->persistent, high), high ? n.high_bins : n.low_bins, high ? n.high_min : n.low_max,
          high ? n.high_count : n.low_count, high ? n.high_min_slot : n.low_max_slot, high ? n.high_max : n.low_min,
          high ? n.high_weight : n.low_weight, high ? n.high_mean : n.low_mean);
}
} // namespace

void ka_ulo_af_store_noise_lists(ka_ulo_af_state *s)
{
    if (s == nullptr || s->persistent.base == nullptr)
        return;
    // Lists that were never used are written with their seeded minima.
    Start(s->noise);
    const ka_ulo_af_persistent_data &p = s->persistent;
    const uint32_t room = std::min<uint32_t>(p.P, ka_ulo_af_noise_list_room);
    ForEachList(s, [&](const ListPlaces &at, uint16_t (*bins)[ka_ulo_af_noise_list_room], uint16_t *inner,
                       uint16_t *count, uint16_t *slot, uint16_t *outer, uint32_t *weight, uint32_t *mean) {
        for (int k = 0; k < 2; ++k)
        {
            const uint16_t c = static_cast<uint16_t>(std::min<uint32_t>(count[k], room));
            // Clears the whole P-entry area first, so entries of an earlier, longer list do not
            // remain behind the new count.
            std::memset(at.bins + 2 * p.P * k, 0, 2 * p.P);
            std::memcpy(at.bins + 2 * p.P * k, bins[k], 2 * static_cast<size_t>(c));
            p.u16(at.inner, at.inner_word + k) = inner[k], p.u16(at.count, at.count_word + k) = c;
            p.u16(at.slot, at.slot_word + k) = slot[k], p.u16(at.outer, at.outer_word + k) = outer[k];
            p.u32(at.weight, k) = weight[k], p.u32(at.mean, k) = mean[k];
        }
    });
}

void ka_ulo_af_load_noise_lists(ka_ulo_af_state *s)
{
    if (s == nullptr || s->persistent.base == nullptr)
        return;
    const ka_ulo_af_persistent_data &p = s->persistent;
    // Limited by the current capacity as well as by the record, so a list stored with a larger
    // capacity is shortened.
    const uint32_t room = std::min<uint32_t>(Capacity(s), p.P);
    ForEachList(s, [&](const ListPlaces &at, uint16_t (*bins)[ka_ulo_af_noise_list_room], uint16_t *inner,
                       uint16_t *count, uint16_t *slot, uint16_t *outer, uint32_t *weight, uint32_t *mean) {
        for (int k = 0; k < 2; ++k)
        {
            // Counts and slots come from a file: a count beyond the capacity or a slot beyond the count is cut.
            const uint16_t c = static_cast<uint16_t>(std::min<uint32_t>(p.u16(at.count, at.count_word + k), room));
            std::memset(bins[k], 0, sizeof bins[k]);
            std::memcpy(bins[k], at.bins + 2 * p.P * k, 2 * static_cast<size_t>(c));
            count[k] = c;
            // The test for an empty list comes first, since c - 1 would wrap to 65535 in 16 bits.
            slot[k] = c == 0 ? 0 : std::min<uint16_t>(p.u16(at.slot, at.slot_word + k), static_cast<uint16_t>(c - 1));
            inner[k] = p.u16(at.inner, at.inner_word + k), outer[k] = p.u16(at.outer, at.outer_word + k);
            weight[k] = p.u32(at.weight, k), mean[k] = p.u32(at.mean, k);
        }
    });
    // Keeps the next update from replacing the loaded minima with the start values.
    s->noise.started = 1;
}
