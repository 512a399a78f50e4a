/*
 * Keeps a ring of recent vectors and turns them into one filtered vector on request. The exported
 * functions at the end forward to templates in the unnamed namespace, where Traits selects the int
 * or float buffers and the rounding. Create allocates what the mode needs, a push stores the
 * vector and updates or rebuilds the running sums, and Get derives the result from those sums,
 * except for the median, which is selected from the stored values. The meaning of start and count
 * differs by mode, so code that looks for an entry has to follow the ring rules of that mode. A
 * call whose element type does not match the history changes nothing.
 */
#include "imath/ka_ulo_history.h"

#include "imath/ka_ulo_numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

struct ka_ulo_history
{
    // One timestamp per slot, shared by the whole vector; allocated just for modes 2, 4 and 5.
    uint64_t *timestamps;
    // Laid out by element, not by vector: element e of ring slot s is at e * depth + s, so the
    // history of one element is contiguous and can be scanned as a row.
    int32_t *int_values;
    // In modes 1 and 2, entries 0 and 1 hold the minimum and maximum per element; in mode 3, entry
    // 0 is a buffer as large as the values. Create leaves the others null.
    int32_t *int_aux[10];
    int64_t *int_sum; // 64-bit so that depth x width of 32-bit entries cannot wrap
    float *float_values;
    // Same use as int_aux for float histories. In mode 4, entry 0 holds one weight per slot
    // instead, for int histories too.
    float *float_aux[10];
    // Sum per element for float histories, and the weighted sum in modes 4 and 5 even when the
    // values are ints.
    float *float_sum;
    uint32_t mode;
    // Set once a push has rebuilt the sums by walking back through the ring; from then on each
    // push in that history rebuilds until Reset clears it.
    uint32_t window_built;
    uint32_t depth;
    uint32_t width;
    // In modes 0 and 3 the oldest entry, which stays put while the ring fills; in the other modes
    // the next slot to write.
    uint32_t start;
    // Entries that the current sums cover. In modes 2, 4 and 5 this is the size of the window,
    // which can be smaller than the number of stored entries; mode 4 also leaves out entries with
    // a weight of 0.0001 or less.
    uint32_t count;
    // Stored entries, capped at depth. The pushes of modes 2, 4 and 5 maintain it, to bound their
    // walk back through the ring.
    uint32_t filled;
    // Divisor for float_sum in modes 4 and 5.
    float weight_sum;
    uint32_t is_float;
};

namespace
{

// The values are those callers pass as mode. Get rejects anything above kDecaying, so that one has
// to stay the largest.
enum : uint32_t
{
    kMean = 0,
    kTrimmed = 1,
    kWindowed = 2,
    kMedian = 3,
    kWeighted = 4,
    kDecaying = 5,
};

// Converts with saturation, because casting a NaN or an out-of-range float to int is undefined
// behaviour. NaN becomes 0.
int32_t ToInt32(float f)
{
    if (!(f == f))
        return 0;
    // 2147483648 is 2^31, the first value too large. INT32_MAX itself has no exact float form, so
    // the test cannot be written against it. The lower bound uses a strict comparison because
    // -2^31 still fits.
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

// Rounding of int results: half up for negative values too (truncating v + 0.5 would turn -1 into 0).
int32_t RoundToInt32(float v)
{
    // 2.5 gives floor(3.0) = 3 and -2.5 gives floor(-2.0) = -2.
    return ToInt32(std::floor(v + 0.5f));
}

// Maps an element type to its buffers, its sum type and its final rounding, so that the ring logic
// is written once. The accessors return references to the pointers so that Create can allocate
// through them.
template <typename T> struct Traits;

template <> struct Traits<int32_t>
{
    using Sum = int64_t;
    static constexpr uint32_t kFloat = 0;
    static int32_t *&Values(ka_ulo_history *h)
    {
        return h->int_values;
    }
    static int32_t *&Aux(ka_ulo_history *h, int i)
    {
        return h->int_aux[i];
    }
    static int64_t *&SumOf(ka_ulo_history *h)
    {
        return h->int_sum;
    }
    static int32_t Mean(int64_t sum, uint32_t count)
    {
        return RoundToInt32(static_cast<float>(sum) / static_cast<float>(count));
    }
    // Drops one minimum and one maximum, then truncates toward zero, unlike Mean, which rounds.
    // Entries 1, 2, 4, 9 give (16 - 1 - 9) / 2 = 3. count must be at least 3, or the divisor is
    // zero or wraps.
    static int32_t Trimmed(int64_t sum, int32_t mn, int32_t mx, uint32_t count)
    {
        return static_cast<int32_t>((sum - mn - mx) / static_cast<int64_t>(count - 2));
    }
    static int32_t Weighted(float v)
    {
        return RoundToInt32(v);
    }
};

template <> struct Traits<float>
{
    using Sum = float;
    static constexpr uint32_t kFloat = 1;
    static float *&Values(ka_ulo_history *h)
    {
        return h->float_values;
    }
    static float *&Aux(ka_ulo_history *h, int i)
    {
        return h->float_aux[i];
    }
    static float *&SumOf(ka_ulo_history *h)
    {
        return h->float_sum;
    }
    static float Mean(float sum, uint32_t count)
    {
        return sum / static_cast<float>(count);
    }
    // Same precondition as the int version: count must be at least 3.
    static float Trimmed(float sum, float mn, float mx, uint32_t count)
    {
        return ((sum - mn) - mx) / static_cast<float>(count - 2);
    }
    static float Weighted(float v)
    {
        return v;
    }
};

// The memory is zeroed, and the pushes rely on that: while filling, modes 0 and 1 add to the sums
// without setting them first.
template <typename U> bool Alloc(U *&p, size_t n)
{
    p = static_cast<U *>(std::calloc(n, sizeof(U)));
    return p != nullptr;
}

// Clamps the requested minimum to 1..depth. With depth 8, a request of 20 gives 8 and a request of
// 0 gives 1.
uint32_t WindowMin(uint32_t depth, uint32_t min_count)
{
    const uint32_t n = std::min(depth, min_count);
    return n == 0 ? 1 : n;
}

// Steps one slot back with a wrap; slot 0 needs its own case because the unsigned subtraction
// would underflow.
uint32_t Prev(uint32_t slot, uint32_t depth)
{
    return slot == 0 ? depth - 1 : slot - 1;
}

// A window walk visits at most depth - 1 stored slots, so it never reaches the slot just written.
uint32_t WalkLimit(const ka_ulo_history *h, uint32_t filled_before)
{
    // filled_before is the fill level before the current push. With depth 4 and a full ring the
    // limit is 3, since a fourth step back would return to the new entry and count it twice.
    return std::min(filled_before, h->depth - 1);
}

// Slot of the newest entry under the mode's ring discipline.
uint32_t NewestSlot(const ka_ulo_history *h)
{
    // start is the oldest entry here, so the newest lies count - 1 further on. Adding depth keeps
    // the unsigned sum from underflowing. With depth 4, start 1 and count 4 this is 8 % 4 = slot
    // 0.
    if (h->mode == kMean || h->mode == kMedian)
        return (h->start + h->count + h->depth - 1) % h->depth;
    return Prev(h->start, h->depth);
}

// Rejects null arguments and a history of the other element type, whose values buffer for T would
// be null.
template <typename T> bool Usable(const ka_ulo_history *h, const void *v)
{
    return h != nullptr && v != nullptr && h->is_float == Traits<T>::kFloat;
}

// Stores initial as the single entry, in slot 0, with sums to match. A null initial does nothing,
// which is how Create and Reset leave a history empty. No timestamp is written, so on a new or
// reset history the seed carries time 0 and soon counts as too old for a window.
template <typename T> void Seed(ka_ulo_history *h, const T *initial)
{
    if (h == nullptr || initial == nullptr || h->is_float != Traits<T>::kFloat)
        return;
    using Tr = Traits<T>;
    T *values = Tr::Values(h);
    const uint32_t d = h->depth;
    const bool weighted_sum = h->mode == kWeighted || h->mode == kDecaying;
    for (uint32_t e = 0; e < h->width; ++e)
    {
        values[e * d] = initial[e];
        // Modes 4 and 5 sum in float whatever the element type; the seed has weight 1, so its sum
        // is the value itself.
        if (weighted_sum)
            h->float_sum[e] = static_cast<float>(initial[e]);
        else if (Tr::SumOf(h) != nullptr)
            Tr::SumOf(h)[e] = initial[e];
        // A lone entry is both minimum and maximum. Leaving the zeros in place would let a 0 that
        // was never pushed act as an extreme.
        if (h->mode == kTrimmed || h->mode == kWindowed)
        {
            Tr::Aux(h, 0)[e] = initial[e];
            Tr::Aux(h, 1)[e] = initial[e];
        }
    }
    h->count = 1;
    h->filled = 1;
    if (weighted_sum)
    {
        h->weight_sum = 1.0f;
        if (h->mode == kWeighted)
            h->float_aux[0][0] = 1.0f;
    }
    // In these modes start is the next slot to write (or advances after every push): move it past the seed.
    if (h->mode == kTrimmed || h->mode == kWindowed || weighted_sum)
        h->start = 1 % d;
}

// Also works on a half-built history: the struct starts zeroed, so buffers that were not allocated
// are null and free ignores them.
void Destroy(ka_ulo_history *h)
{
    if (h == nullptr)
        return;
    std::free(h->timestamps);
    std::free(h->int_values);
    std::free(h->int_sum);
    std::free(h->float_values);
    std::free(h->float_sum);
    for (int i = 0; i < 10; ++i)
    {
        std::free(h->int_aux[i]);
        std::free(h->float_aux[i]);
    }
    std::free(h);
}

// Builds an empty history, or one with a single entry if initial is given. Returns null for a zero
// depth or width or when an allocation fails; the caller owns the result and releases it through
// Destroy.
template <typename T> ka_ulo_history *Create(int32_t mode, uint32_t depth, const T *initial, uint32_t width)
{
    if (depth == 0 || width == 0)
        return nullptr;
    using Tr = Traits<T>;
    auto *h = static_cast<ka_ulo_history *>(std::calloc(1, sizeof(ka_ulo_history)));
    if (h == nullptr)
        return nullptr;
    h->mode = static_cast<uint32_t>(mode);
    h->depth = depth;
    h->width = width;
    h->is_float = Tr::kFloat;
    // Widened before multiplying, so the product is not limited to 32 bits where size_t is larger.
    const size_t dw = static_cast<size_t>(depth) * width;
    // Once one allocation fails, the short-circuit skips the rest and the single check after the
    // switch cleans up.
    bool ok = Alloc(Tr::Values(h), dw);
    if (Tr::kFloat)
        ok = ok && Alloc(h->float_sum, width);
    switch (h->mode)
    {
    case kMean:
        if (!Tr::kFloat)
            ok = ok && Alloc(h->int_sum, width);
        break;
    case kTrimmed:
    case kWindowed:
        if (!Tr::kFloat)
            ok = ok && Alloc(h->int_sum, width);
        ok = ok && Alloc(Tr::Aux(h, 0), width) && Alloc(Tr::Aux(h, 1), width);
        if (h->mode == kWindowed)
            ok = ok && Alloc(h->timestamps, depth);
        break;
    case kMedian:
        // Same size as the values, so that Get can use the same row offset e * d in both buffers.
        ok = ok && Alloc(Tr::Aux(h, 0), dw);
        break;
    case kWeighted:
        if (!Tr::kFloat)
            ok = ok && Alloc(h->float_sum, width);
        // One weight per slot rather than per element, and always float.
        ok = ok && Alloc(h->float_aux[0], depth) && Alloc(h->timestamps, depth);
        break;
    case kDecaying:
        if (!Tr::kFloat)
            ok = ok && Alloc(h->float_sum, width);
        ok = ok && Alloc(h->timestamps, depth);
        break;
    // An unknown mode still yields a history, but Push and Get ignore it.
    default:
        break;
    }
    if (!ok)
    {
        Destroy(h);
        return nullptr;
    }
    Seed<T>(h, initial);
    return h;
}

// Push for modes 0 and 3. Until the ring is full it appends after the newest entry; then it
// overwrites the oldest and moves start on. The median needs no sum, so sum is null for it.
template <typename T> void PushPlain(ka_ulo_history *h, const T *v)
{
    using Tr = Traits<T>;
    T *values = Tr::Values(h);
    auto *sum = h->mode == kMean ? Tr::SumOf(h) : nullptr;
    const uint32_t d = h->depth;
    if (h->count < d)
    {
        const uint32_t slot = (h->start + h->count) % d;
        for (uint32_t e = 0; e < h->width; ++e)
        {
            if (sum != nullptr)
                sum[e] += v[e];
            values[e * d + slot] = v[e];
        }
        ++h->count;
        return;
    }
    const uint32_t slot = h->start;
    for (uint32_t e = 0; e < h->width; ++e)
    {
        T &entry = values[e * d + slot];
        // Exchanges the old entry for the new one in the sum, so the entry has to be read before
        // it is overwritten. With 1, 2, 3 stored and 7 pushed at depth 3, the sum goes from 6 to
        // (7 + 6) - 1 = 12.
        if (sum != nullptr)
            sum[e] = (v[e] + sum[e]) - entry;
        entry = v[e];
    }
    h->start = (h->start + 1) % d;
}

template <typename T> void UpdateMinMax(T &mn, T &mx, T v)
{
    if (v < mn)
        mn = v;
    if (v > mx)
        mx = v;
}

// Keeps sum, minimum and maximum per element current, so that Get needs no scan. start advances on
// each push, also while filling, so it matches count until the ring is full and then points at the
// oldest entry.
template <typename T> void PushTrimmed(ka_ulo_history *h, const T *v)
{
    if (!Usable<T>(h, v) || h->mode != kTrimmed)
        return;
    using Tr = Traits<T>;
    T *values = Tr::Values(h);
    auto *sum = Tr::SumOf(h);
    T *mn = Tr::Aux(h, 0);
    T *mx = Tr::Aux(h, 1);
    const uint32_t d = h->depth;
    if (h->count < d)
    {
        const uint32_t slot = h->count % d;
        for (uint32_t e = 0; e < h->width; ++e)
        {
            sum[e] += v[e];
            // The first entry replaces the zeroed extremes; otherwise positive data would keep a
            // minimum of 0.
            if (v[e] < mn[e] || h->count == 0)
                mn[e] = v[e];
            if (v[e] > mx[e] || h->count == 0)
                mx[e] = v[e];
            values[e * d + slot] = v[e];
        }
        ++h->count;
    }
    else
    {
        const uint32_t slot = h->start;
        for (uint32_t e = 0; e < h->width; ++e)
        {
            T *row = values + static_cast<size_t>(e) * d;
            const T old = row[slot];
            sum[e] = (v[e] + sum[e]) - old;
            // Stored before the extremes are updated, because the rescans below must see the new
            // value and no longer the old one.
            row[slot] = v[e];
            // The row is rescanned only if the entry that left was the minimum. Take 5, 1, 7, 3
            // with the 1 replaced by 6: 6 is no new minimum, the old value equals it, and the scan
            // of 5, 6, 7, 3 finds 3. The maximum 7 stays without a scan.
            if (v[e] < mn[e])
                mn[e] = v[e];
            else if (mn[e] == old)
                mn[e] = *std::min_element(row, row + d, [](T a, T b) { return a < b; });
            if (v[e] > mx[e])
                mx[e] = v[e];
            else if (mx[e] == old)
                mx[e] = *std::max_element(row, row + d, [](T a, T b) { return a < b; });
        }
    }
    h->start = (h->start + 1) % d;
}

// Last step of the pushes in modes 2, 4 and 5. It must follow the window walk, which needs the
// fill level from before the push.
template <typename T> void Advance(ka_ulo_history *h)
{
    h->start = (h->start + 1) % h->depth;
    h->filled = std::min(h->filled + 1, h->depth);
}

// Push for mode 2. The first entries are simply added up; after that each push recomputes sum,
// minimum, maximum and count by walking back from the new entry.
template <typename T>
void PushWindowed(ka_ulo_history *h, const T *v, uint64_t ts, uint32_t max_age, uint32_t min_count)
{
    if (!Usable<T>(h, v) || h->mode != kWindowed)
        return;
    using Tr = Traits<T>;
    T *values = Tr::Values(h);
    auto *sum = Tr::SumOf(h);
    T *mn = Tr::Aux(h, 0);
    T *mx = Tr::Aux(h, 1);
    const uint32_t d = h->depth;
    const uint32_t n = WindowMin(d, min_count);
    const uint32_t slot = h->start;
    for (uint32_t e = 0; e < h->width; ++e)
        values[e * d + slot] = v[e];
    h->timestamps[slot] = ts;
    // Until n entries are in, each is accepted whatever its age. The window_built test matters
    // when a later call passes a larger min_count: count may be below n again, but adding to a
    // walked sum would keep entries that have since aged out.
    if (h->count < n && h->window_built == 0)
    {
        for (uint32_t e = 0; e < h->width; ++e)
        {
            if (h->count == 0)
            {
                sum[e] = v[e];
                mn[e] = mx[e] = v[e];
            }
            else
            {
                sum[e] += v[e];
                UpdateMinMax(mn[e], mx[e], v[e]);
            }
        }
        ++h->count;
    }
    else
    {
        h->count = 1;
        for (uint32_t e = 0; e < h->width; ++e)
        {
            sum[e] = v[e];
            mn[e] = mx[e] = v[e];
        }
        uint32_t idx = slot;
        const uint32_t limit = WalkLimit(h, h->filled);
        for (uint32_t visited = 0; visited < limit; ++visited)
        {
            idx = Prev(idx, d);
            const uint64_t t = h->timestamps[idx];
            // An entry with the same or a later timestamp is treated as outside. Testing t >= ts
            // first also keeps the unsigned ts - t from wrapping.
            const bool outside = t >= ts || ts - t > max_age;
            // Outside entries are still taken until the window has n entries; the first one after
            // that ends the walk. With ts 100, max_age 30, n = 2 and older times 90 and 60, the
            // walk takes 90 and stops at 60.
            if (outside && h->count >= n)
                break;
            for (uint32_t e = 0; e < h->width; ++e)
            {
                const T x = values[e * d + idx];
                sum[e] += x;
                UpdateMinMax(mn[e], mx[e], x);
            }
            ++h->count;
        }
        h->window_built = 1;
    }
    Advance<T>(h);
}

// Push for mode 4, with a weight for the whole vector. It fills and then rebuilds like mode 2, but
// keeps a weighted sum and the total weight. Values 10 with weight 1 and 20 with weight 3 give 70
// / 4 = 17.5, which an int history reports as 18.
template <typename T>
void PushWeighted(ka_ulo_history *h, const T *v, float w, uint64_t ts, uint32_t max_age, uint32_t min_count)
{
    if (!Usable<T>(h, v) || h->mode != kWeighted)
        return;
    T *values = Traits<T>::Values(h);
    float *sum = h->float_sum;
    float *weights = h->float_aux[0];
    const uint32_t d = h->depth;
    const uint32_t n = WindowMin(d, min_count);
    const uint32_t slot = h->start;
    for (uint32_t e = 0; e < h->width; ++e)
        values[e * d + slot] = v[e];
    h->timestamps[slot] = ts;
    weights[slot] = w;
    // Tests filled, not count, because entries of negligible weight are stored but not counted.
    if (h->filled < n && h->window_built == 0)
    {
        for (uint32_t e = 0; e < h->width; ++e)
        {
            if (h->count == 0)
                sum[e] = static_cast<float>(v[e]) * w;
            else
                sum[e] += static_cast<float>(v[e]) * w;
        }
        if (h->count == 0)
            h->weight_sum = 0.0f;
        h->weight_sum += w;
        if (w > 0.0001f)
            ++h->count;
    }
    else
    {
        h->count = w > 0.0001f ? 1 : 0;
        h->weight_sum = w;
        for (uint32_t e = 0; e < h->width; ++e)
            sum[e] = static_cast<float>(v[e]) * w;
        // Entries taken into the window, whatever their weight. This is what is held against n,
        // while count tallies just those with a weight above 0.0001.
        uint32_t taken = 1;
        uint32_t idx = slot;
        const uint32_t limit = WalkLimit(h, h->filled);
        for (uint32_t visited = 0; visited < limit; ++visited)
        {
            idx = Prev(idx, d);
            const uint64_t t = h->timestamps[idx];
            // Unlike modes 2 and 5, an entry with the same timestamp as the new one is inside the
            // window.
            const bool outside = t > ts || ts - t > max_age;
            if (outside && taken >= n)
                break;
            const float ws = weights[idx];
            h->weight_sum += ws;
            for (uint32_t e = 0; e < h->width; ++e)
                sum[e] += static_cast<float>(values[e * d + idx]) * ws;
            if (ws > 0.0001f)
                ++h->count;
            ++taken;
        }
        h->window_built = 1;
    }
    // No entry in the window has a usable weight, so the result falls back to the new vector with
    // weight 1. A first push of 8 with weight 0 makes Get return 8 rather than 0.
    if (h->count == 0)
    {
        h->weight_sum = 1.0f;
        for (uint32_t e = 0; e < h->width; ++e)
            sum[e] = static_cast<float>(v[e]);
    }
    Advance<T>(h);
}

// Push for mode 5. During the fill phase it is a plain mean with weight 1 per entry; later pushes
// rebuild the window with weights that fall with age.
template <typename T>
void PushDecaying(ka_ulo_history *h, const T *v, uint64_t ts, uint32_t max_age, uint32_t min_count)
{
    if (!Usable<T>(h, v) || h->mode != kDecaying)
        return;
    T *values = Traits<T>::Values(h);
    float *sum = h->float_sum;
    const uint32_t d = h->depth;
    const uint32_t n = WindowMin(d, min_count);
    const uint32_t slot = h->start;
    for (uint32_t e = 0; e < h->width; ++e)
        values[e * d + slot] = v[e];
    h->timestamps[slot] = ts;
    if (h->filled < n && h->window_built == 0)
    {
        for (uint32_t e = 0; e < h->width; ++e)
        {
            if (h->count == 0)
                sum[e] = static_cast<float>(v[e]);
            else
                sum[e] += static_cast<float>(v[e]);
        }
        ++h->count;
        h->weight_sum = static_cast<float>(h->count);
    }
    else
    {
        h->count = 1;
        h->weight_sum = 1.0f;
        for (uint32_t e = 0; e < h->width; ++e)
            sum[e] = static_cast<float>(v[e]);
        uint32_t idx = slot;
        const uint32_t limit = WalkLimit(h, h->filled);
        for (uint32_t visited = 0; visited < limit; ++visited)
        {
            idx = Prev(idx, d);
            const uint64_t t = h->timestamps[idx];
            const bool outside = t >= ts || ts - t > max_age;
            if (outside && h->count >= n)
                break;
            float ws = 1.0f;
            // A max_age of 0 would divide by zero, so those entries keep weight 1.
            if (max_age != 0)
            {
                const float age = static_cast<float>(ts - t);
                // With max_age 100, an entry of age 25 weighs 0.75. One of age 150, taken just to
                // reach n, is held at 0 instead of going negative, yet still adds to count.
                ws = 1.0f - std::min(1.0f, age / static_cast<float>(max_age));
            }
            for (uint32_t e = 0; e < h->width; ++e)
                sum[e] += static_cast<float>(values[e * d + idx]) * ws;
            h->weight_sum += ws;
            ++h->count;
        }
        h->window_built = 1;
    }
    Advance<T>(h);
}

// Dispatches on the mode. Mode 4 lands in the default branch and stores nothing, since no weight
// is passed here; it has its own push functions.
template <typename T> void Push(ka_ulo_history *h, const T *v, uint64_t ts, uint32_t max_age, uint32_t min_count)
{
    if (!Usable<T>(h, v))
        return;
    switch (h->mode)
    {
    case kMean:
    case kMedian:
        PushPlain<T>(h, v);
        break;
    case kTrimmed:
        PushTrimmed<T>(h, v);
        break;
    case kWindowed:
        PushWindowed<T>(h, v, ts, max_age, min_count);
        break;
    case kDecaying:
        PushDecaying<T>(h, v, ts, max_age, min_count);
        break;
    default:
        break;
    }
}

// Writes the filtered vector. In modes 0 to 3 an empty history leaves out untouched, so the caller
// should preset it or check the count.
template <typename T> void Get(const ka_ulo_history *ch, T *out)
{
    // Unknown modes must stop here: they would reach the default branch below, where an int
    // history of such a mode has no float_sum.
    if (ch == nullptr || out == nullptr || ch->is_float != Traits<T>::kFloat || ch->mode > kDecaying)
        return;
    using Tr = Traits<T>;
    auto *h = const_cast<ka_ulo_history *>(ch);
    const uint32_t d = h->depth;
    switch (h->mode)
    {
    case kMean:
        if (h->count == 0)
            return;
        if constexpr (Tr::kFloat)
            for (uint32_t e = 0; e < h->width; ++e)
                out[e] = Tr::Mean(h->float_sum[e], h->count);
        else
            for (uint32_t e = 0; e < h->width; ++e)
                out[e] = Tr::Mean(h->int_sum[e], h->count);
        break;
    case kTrimmed:
    case kWindowed: {
        if (h->count == 0)
            return;
        const auto *sum = Tr::SumOf(h);
        const T *mn = Tr::Aux(h, 0);
        const T *mx = Tr::Aux(h, 1);
        // With fewer than three entries, dropping both extremes would leave nothing to average, so
        // the plain mean is used.
        for (uint32_t e = 0; e < h->width; ++e)
            out[e] = h->count < 3 ? Tr::Mean(sum[e], h->count) : Tr::Trimmed(sum[e], mn[e], mx[e], h->count);
        break;
    }
    case kMedian:
        if (h->count == 0)
            return;
        for (uint32_t e = 0; e < h->width; ++e)
        {
            if constexpr (Tr::kFloat)
                out[e] = ka_ulo_select_kth_float(h->float_values, h->float_aux[0], e * d, d, d / 2);
            else
                out[e] = ka_ulo_select_kth_copy(h->int_values, h->int_aux[0], e * d, d, d / 2);
        }
        break;
    default: // weighted modes
        for (uint32_t e = 0; e < h->width; ++e)
        {
            const float s = h->float_sum[e];
            // Before the first push both sum and weight are 0, and the guard avoids the division,
            // so the result is 0.
            out[e] = Tr::Weighted(h->weight_sum > 0.0001f ? s / h->weight_sum : s);
        }
        break;
    }
}

// Copies the latest stored vector unfiltered; out is left alone when count is 0.
template <typename T> void GetNewest(const ka_ulo_history *h, T *out)
{
    if (h == nullptr || out == nullptr || h->is_float != Traits<T>::kFloat || h->count == 0 || h->width == 0)
        return;
    const T *values = Traits<T>::Values(const_cast<ka_ulo_history *>(h));
    const uint32_t slot = NewestSlot(h);
    for (uint32_t e = 0; e < h->width; ++e)
        out[e] = values[e * h->depth + slot];
}

// Builds a second history of depth d2, copies the newest entries and frees the old one. On success
// h is no longer valid, so the caller must continue with the returned pointer.
template <typename T> ka_ulo_history *Resize(ka_ulo_history *h, uint32_t d2)
{
    if (h == nullptr || d2 == 0 || d2 == h->depth || h->is_float != Traits<T>::kFloat)
        return h;
    using Tr = Traits<T>;
    ka_ulo_history *n = Create<T>(static_cast<int32_t>(h->mode), d2, nullptr, h->width);
    // Nothing has been changed yet, so the caller keeps a working history of the old depth.
    if (n == nullptr)
        return h;
    const uint32_t d = h->depth;
    const T *src = Tr::Values(h);
    T *dst = Tr::Values(n);
    if (h->mode == kWindowed || h->mode == kWeighted || h->mode == kDecaying)
    {
        // The window keeps its sums, so a get is unchanged until the next push; the newest entry lands in the
        // last slot and the next write goes to slot 0.
        for (uint32_t k = 0; k < std::min(d, d2); ++k)
        {
            // k counts back from the newest entry, and the added 2 * d keeps the unsigned value
            // from underflowing. With d = 4, start = 1 and d2 = 3, source slots 0, 3, 2 go to
            // slots 2, 1, 0.
            const uint32_t s = (h->start + 2 * d - k - 1) % d;
            const uint32_t t = d2 - 1 - k;
            for (uint32_t e = 0; e < h->width; ++e)
                dst[e * d2 + t] = src[e * d + s];
            n->timestamps[t] = h->timestamps[s];
            if (h->mode == kWeighted)
                n->float_aux[0][t] = h->float_aux[0][s];
        }
        const size_t bytes = h->width * sizeof(float);
        if (h->mode == kWindowed)
        {
            if constexpr (Tr::kFloat)
                std::memcpy(n->float_sum, h->float_sum, bytes);
            else
                std::memcpy(n->int_sum, h->int_sum, h->width * sizeof(int64_t));
            std::memcpy(Tr::Aux(n, 0), Tr::Aux(h, 0), h->width * sizeof(T));
            std::memcpy(Tr::Aux(n, 1), Tr::Aux(h, 1), h->width * sizeof(T));
        }
        else
        {
            std::memcpy(n->float_sum, h->float_sum, bytes);
        }
        n->window_built = h->window_built;
        // Belongs to the copied sums and may exceed the new depth until the next push rebuilds the
        // window.
        n->count = h->count;
        // Keeps later walks away from slots that no entry has reached, for example after growing
        // the ring.
        n->filled = std::min(h->filled, d2);
        n->weight_sum = h->weight_sum;
        n->start = 0;
    }
    else
    {
        // The kept entries go to the ring in order, oldest first, and the sums and extremes are rebuilt from
        // them so that the next pushes and gets see exactly the kept entries.
        const uint32_t keep = std::min(h->count, d2);
        const uint32_t newest = NewestSlot(h);
        for (uint32_t j = 0; j < keep; ++j)
        {
            // j = 0 is the oldest entry kept. With d = 4, newest = 0 and keep = 3, slots 2, 3, 0
            // are copied in that order.
            const uint32_t s = (newest + d - (keep - 1 - j)) % d;
            for (uint32_t e = 0; e < h->width; ++e)
                dst[e * d2 + j] = src[e * d + s];
        }
        n->count = keep;
        n->filled = keep;
        // Mode 1 needs the next slot to write, which wraps to 0, the oldest entry, when the new
        // ring is already full. Modes 0 and 3 need the oldest entry, which is now in slot 0.
        n->start = h->mode == kTrimmed ? keep % d2 : 0;
        if (h->mode == kMean || h->mode == kTrimmed)
        {
            for (uint32_t e = 0; e < h->width; ++e)
            {
                typename Tr::Sum s{};
                T mn{}, mx{};
                for (uint32_t j = 0; j < keep; ++j)
                {
                    const T x = dst[e * d2 + j];
                    s += x;
                    if (j == 0)
                        mn = mx = x;
                    else
                        UpdateMinMax(mn, mx, x);
                }
                Tr::SumOf(n)[e] = s;
                if (h->mode == kTrimmed)
                {
                    Tr::Aux(n, 0)[e] = mn;
                    Tr::Aux(n, 1)[e] = mx;
                }
            }
        }
    }
    Destroy(h);
    return n;
}

// Empties the history but keeps its buffers, mode, depth and width, then seeds it again if initial
// is not null.
template <typename T> void Reset(ka_ulo_history *h, const T *initial)
{
    if (h == nullptr || h->is_float != Traits<T>::kFloat)
        return;
    const size_t d = h->depth, w = h->width;
    h->start = h->count = h->filled = h->window_built = 0;
    h->weight_sum = 0.0f;
    if (h->int_values)
        std::memset(h->int_values, 0, d * w * sizeof(int32_t));
    if (h->float_values)
        std::memset(h->float_values, 0, d * w * sizeof(float));
    if (h->int_sum)
        std::memset(h->int_sum, 0, w * sizeof(int64_t));
    if (h->float_sum)
        std::memset(h->float_sum, 0, w * sizeof(float));
    if (h->timestamps)
        std::memset(h->timestamps, 0, d * sizeof(uint64_t));
    // Entry 0 differs in size by mode; these lengths must match the allocations in Create, or the
    // clearing runs past the buffer or stops short.
    const size_t aux0 = h->mode == kMedian ? d * w : h->mode == kWeighted ? d : w;
    for (int i = 0; i < 10; ++i)
    {
        const size_t n = i == 0 ? aux0 : w;
        if (h->int_aux[i])
            std::memset(h->int_aux[i], 0, n * sizeof(int32_t));
        if (h->float_aux[i])
            std::memset(h->float_aux[i], 0, n * sizeof(float));
    }
    Seed<T>(h, initial);
}

} // namespace

ka_ulo_history *ka_ulo_history_create_int(int32_t mode, uint32_t depth, const int32_t *initial, uint32_t width)
{
    return Create<int32_t>(mode, depth, initial, width);
}

ka_ulo_history *ka_ulo_history_create_float(int32_t mode, uint32_t depth, const float *initial, uint32_t width)
{
    return Create<float>(mode, depth, initial, width);
}

void ka_ulo_history_destroy(ka_ulo_history *h)
{
    Destroy(h);
}

void ka_ulo_history_push_int(ka_ulo_history *h, const int32_t *v, uint64_t timestamp, uint32_t max_age,
                             uint32_t min_count)
{
    Push<int32_t>(h, v, timestamp, max_age, min_count);
}

void ka_ulo_history_push_float(ka_ulo_history *h, const float *v, uint64_t timestamp, uint32_t max_age,
                               uint32_t min_count)
{
    Push<float>(h, v, timestamp, max_age, min_count);
}

// Goes straight to the mode 1 push and ignores the time arguments, which are there to match the
// other push functions. On a history of another mode it does nothing, as do the windowed, decaying
// and weighted variants below.
void ka_ulo_history_push_trimmed_int(ka_ulo_history *h, const int32_t *v, uint64_t, uint32_t, uint32_t)
{
    PushTrimmed<int32_t>(h, v);
}

void ka_ulo_history_push_trimmed_float(ka_ulo_history *h, const float *v, uint64_t, uint32_t, uint32_t)
{
    PushTrimmed<float>(h, v);
}

void ka_ulo_history_push_windowed_int(ka_ulo_history *h, const int32_t *v, uint64_t timestamp, uint32_t max_age,
                                      uint32_t min_count)
{
    PushWindowed<int32_t>(h, v, timestamp, max_age, min_count);
}

void ka_ulo_history_push_windowed_float(ka_ulo_history *h, const float *v, uint64_t timestamp, uint32_t max_age,
                                        uint32_t min_count)
{
    PushWindowed<float>(h, v, timestamp, max_age, min_count);
}

void ka_ulo_history_push_decaying_int(ka_ulo_history *h, const int32_t *v, uint64_t timestamp, uint32_t max_age,
                                      uint32_t min_count)
{
    PushDecaying<int32_t>(h, v, timestamp, max_age, min_count);
}

void ka_ulo_history_push_decaying_float(ka_ulo_history *h, const float *v, uint64_t timestamp, uint32_t max_age,
                                        uint32_t min_count)
{
    PushDecaying<float>(h, v, timestamp, max_age, min_count);
}

// Together with the float variant, the way to push into mode 4.
void ka_ulo_history_push_weighted_int(ka_ulo_history *h, const int32_t *v, float weight, uint64_t timestamp,
                                      uint32_t max_age, uint32_t min_count)
{
    PushWeighted<int32_t>(h, v, weight, timestamp, max_age, min_count);
}

void ka_ulo_history_push_weighted_float(ka_ulo_history *h, const float *v, float weight, uint64_t timestamp,
                                        uint32_t max_age, uint32_t min_count)
{
    PushWeighted<float>(h, v, weight, timestamp, max_age, min_count);
}

void ka_ulo_history_get_int(const ka_ulo_history *h, int32_t *out)
{
    Get<int32_t>(h, out);
}

void ka_ulo_history_get_float(const ka_ulo_history *h, float *out)
{
    Get<float>(h, out);
}

// Reports the entries behind the current result, which in modes 2, 4 and 5 is the window and not
// all that is stored. Null gives 0.
uint32_t ka_ulo_history_get_count(const ka_ulo_history *h)
{
    return h != nullptr ? h->count : 0;
}

uint32_t ka_ulo_history_get_depth(const ka_ulo_history *h)
{
    return h != nullptr ? h->depth : 0;
}

void ka_ulo_history_get_newest_int(const ka_ulo_history *h, int32_t *out)
{
    GetNewest<int32_t>(h, out);
}

void ka_ulo_history_get_newest_float(const ka_ulo_history *h, float *out)
{
    GetNewest<float>(h, out);
}

// start is the oldest entry in modes 0 and 3, and in the other modes once the ring is full.
void ka_ulo_history_get_oldest_float(const ka_ulo_history *h, float *out)
{
    if (h == nullptr || out == nullptr || h->is_float == 0)
        return;
    for (uint32_t e = 0; e < h->width; ++e)
        out[e] = h->float_values[e * h->depth + h->start];
}

// Average absolute distance between reference and the newest entries, five at most, truncated to
// an integer.
void ka_ulo_history_mean_abs_diff_int(const ka_ulo_history *h, const int32_t *reference, int32_t *out)
{
    if (h == nullptr || reference == nullptr || out == nullptr || h->is_float != 0 || h->count == 0 || h->width == 0)
        return;
    const uint32_t slots = std::min({h->count, h->depth, 5u});
    for (uint32_t e = 0; e < h->width; ++e)
    {
        int64_t total = 0;
        // Newest first from the newest slot of the mode's ring (in modes 0 and 3 start is the oldest entry).
        uint32_t idx = (NewestSlot(h) + 1) % h->depth;
        for (uint32_t k = 0; k < slots; ++k)
        {
            idx = Prev(idx, h->depth);
            // Widened first, since the difference of two int32 values can need 33 bits.
            const int64_t diff = static_cast<int64_t>(h->int_values[e * h->depth + idx]) - reference[e];
            total += diff < 0 ? -diff : diff;
        }
        // An average distance can exceed the int32 range, for instance 2000000000 against
        // -2000000000, so it is capped.
        out[e] = static_cast<int32_t>(std::min<int64_t>(total / slots, INT32_MAX));
    }
}

// Despite the int version's limit of five, this covers up to count entries, and it writes the
// average of the differences, not their total.
void ka_ulo_history_sum_abs_diff(const ka_ulo_history *h, const float *reference, float *out)
{
    if (h == nullptr || reference == nullptr || out == nullptr || h->is_float == 0 || h->count == 0 || h->width == 0)
        return;
    // After a resize to a smaller depth count can still be larger than the ring; the cap keeps the
    // walk from visiting a slot twice.
    const uint32_t slots = std::min(h->count, h->depth);
    for (uint32_t e = 0; e < h->width; ++e)
    {
        float total = 0.0f;
        uint32_t idx = (NewestSlot(h) + 1) % h->depth;
        for (uint32_t k = 0; k < slots; ++k)
        {
            idx = Prev(idx, h->depth);
            const float diff = h->float_values[e * h->depth + idx] - reference[e];
            total += diff < 0 ? -diff : diff;
        }
        out[e] = total / static_cast<float>(slots);
    }
}

// The argument is freed when a new history is returned, so use the result in place of h.
ka_ulo_history *ka_ulo_history_resize_int(ka_ulo_history *h, uint32_t depth)
{
    return Resize<int32_t>(h, depth);
}

ka_ulo_history *ka_ulo_history_resize_float(ka_ulo_history *h, uint32_t depth)
{
    return Resize<float>(h, depth);
}

// A null initial leaves the history empty.
void ka_ulo_history_reset_int(ka_ulo_history *h, const int32_t *initial)
{
    Reset<int32_t>(h, initial);
}

void ka_ulo_history_reset_float(ka_ulo_history *h, const float *initial)
{
    Reset<float>(h, initial);
}

void ka_ulo_history_seed_int(ka_ulo_history *h, const int32_t *initial)
{
    Seed<int32_t>(h, initial);
}

void ka_ulo_history_seed_float(ka_ulo_history *h, const float *initial)
{
    Seed<float>(h, initial);
}
