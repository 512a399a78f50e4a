// Auto-exposure tuning record 261: a layout that grew over 25 versions, merged onto the current blocks.
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kGridWidth = 32, kGridHeight = 24;

ka_ulo_ae_param_set DefaultSet()
{
    ka_ulo_ae_param_set s{};
    const uint32_t words[6] = {66, 10000, 25000, 66666, 33333, 66666};
    const float values[10] = {2.0f, 4.0f, 1.0f, 16.0f, 1.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(s.words, words, sizeof(words));
    std::memcpy(s.values, values, sizeof(values));
    return s;
}

// Grid 0 weights the whole frame with a soft border, grid 1 a central area.
ka_ulo_ae_weight_table DefaultGrid(uint16_t index)
{
    ka_ulo_ae_weight_table g{index, kGridWidth, kGridHeight, std::vector<uint8_t>(kGridWidth * kGridHeight)};
    for (uint32_t y = 0; y < kGridHeight; ++y)
        for (uint32_t x = 0; x < kGridWidth; ++x)
        {
            const uint32_t edge = std::min(std::min(x, kGridWidth - 1 - x), std::min(y, kGridHeight - 1 - y));
            uint32_t w;
            if (index == 0)
                w = std::min<uint32_t>(15, 6 + 3 * edge);
            else
            {
                const uint32_t inner = edge >= 6 ? edge - 6 : 0;
                w = edge < 6 ? 0 : std::min<uint32_t>(15, 5 + 5 * inner);
            }
            g.weights[y * kGridWidth + x] = static_cast<uint8_t>(w);
        }
    return g;
}

float FromQ16(uint32_t v)
{
    return static_cast<float>(v) / 65536.0f;
}

float Bits(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// A 48-byte set of the file: words 0 to 5, then the six words that become set values 6 to 11 in the order
// 8, 9, 6, 7, 10, 11; values 12 to 15 are 1.0.
ka_ulo_ae_param_set ReadSet48(const uint8_t *p, bool fixed_point)
{
    ka_ulo_ae_param_set s{};
    for (int i = 0; i < 6; ++i)
        s.words[i] = ka_ulo_get_u32(p + 4 * i);
    static const int kOrder[6] = {8, 9, 6, 7, 10, 11};
    for (int i = 0; i < 6; ++i)
    {
        const uint32_t w = ka_ulo_get_u32(p + 4 * kOrder[i]);
        s.values[i] = fixed_point ? FromQ16(w) : Bits(w);
    }
    for (int i = 6; i < 10; ++i)
        s.values[i] = 1.0f;
    return s;
}

ka_ulo_ae_param_set ReadSet80(const uint8_t *p)
{
    ka_ulo_ae_param_set s;
    std::memcpy(&s, p, sizeof(s));
    return s;
}

// Reads u16 fields after testing that the record holds them.
class Cursor
{
  public:
    Cursor(const uint8_t *r, uint32_t size, uint32_t at) : r_(r), size_(size), at_(at)
    {
    }
    bool Has(uint64_t bytes) const
    {
        return at_ + bytes <= size_;
    }
    uint16_t U16()
    {
        const uint16_t v = ka_ulo_get_u16(r_ + at_);
        at_ += 2;
        return v;
    }
    uint32_t U32()
    {
        const uint32_t v = ka_ulo_get_u32(r_ + at_);
        at_ += 4;
        return v;
    }
    const uint8_t *Take(uint64_t bytes)
    {
        const uint8_t *p = r_ + at_;
        at_ += static_cast<uint32_t>(bytes);
        return p;
    }
    template <size_t N> bool U16s(uint16_t (&out)[N])
    {
        if (!Has(2 * N))
            return false;
        for (auto &v : out)
            v = U16();
        return true;
    }

  private:
    const uint8_t *r_;
    uint64_t size_;
    uint64_t at_;
};

void TriplesFromSets(ka_ulo_ae_tuning *ae)
{
    // Set k is mode k's set of the first exposure.
    for (size_t k = 0; k < ae->mode_limits.size(); ++k)
    {
        if (k >= ae->exposure_program.sets.size())
            break;
        const ka_ulo_ae_param_set &set = ae->exposure_program.sets[k];
        const double product = static_cast<double>(set.words[2]) * set.values[1];
        ae->mode_limits[k][1] = product > 0 && product < 4294967295.0 ? static_cast<uint32_t>(product) : 0;
    }
}
} // namespace

void ka_ulo_tuning_defaults_ae(ka_ulo_ae_tuning *ae)
{
    ka_ulo_ae_params &p = ae->ae_params;
    p = {};
    p.ae_present = 1;
    const uint32_t limits[6] = {15000, 65536, 65536, 65077, 52428, 45875};
    std::memcpy(p.limits, limits, sizeof(limits));
    p.mean_scale = 131072;
    const uint16_t targets[5] = {100, 10, 24576, 5242, 16384};
    std::memcpy(p.targets, targets, sizeof(targets));
    p.convergence_tolerance = 32;
    const uint16_t a[4] = {500, 384, 384, 32768};
    std::memcpy(p.params_a, a, sizeof(a));
    p.convergence_time = 256;
    p.param_b = 1;
    p.still_counter_max = 1;
    p.pacing = 2;
    p.mode_count = 1;
    p.mode_table_count = 1;
    p.ev_bias = 0;
    p.v102[0] = 2621, p.v102[1] = 3;
    p.v103 = 256;
    p.v104[0] = 6553, p.v104[1] = 13107, p.v104[2] = 9830, p.v104[3] = 21299;
    p.v105 = 0;
    p.region_hold_time = 100000, p.v106 = 3276;
    p.default_flicker_mode = 3, p.converged_tolerances[0] = 32, p.converged_tolerances[1] = 32;
    p.v108[0] = 655, p.v108[1] = 29491;
    p.v109 = 16384;
    p.v110[0] = 30000, p.v110[1] = 15000, p.v110[2] = 32768;
    const uint16_t v111[5] = {7536, 7536, 13107, 13107, 13107};
    std::memcpy(p.v111, v111, sizeof(v111));
    p.v112[0] = 500, p.v112[1] = 150000;
    p.v113[0] = 20, p.v113[1] = 200;
    p.v115[0] = 8192, p.v115[1] = 0;
    ae->weight_grids = {DefaultGrid(0), DefaultGrid(1)};
    ka_ulo_ae_exposure_program &e = ae->exposure_program;
    const float head[6] = {0.01f, 0.8f, 1.0f, -1.0f, 1.0f, -1.0f};
    std::memcpy(e.head, head, sizeof(head));
    e.set_count = 1;
    e.sets = {DefaultSet()};
    ae->mode_limits = {{100000, 0, 0}};
    ae->mode_table = {{0, 0, 1}};
    ae->flicker_table.reset();
    ae->target_clamp = std::array<uint16_t, 2>{5242, 16384};
    ae->iris_speeds = std::array<uint16_t, 2>{200, 1000};
    ae->alt_target = ka_ulo_ae_alt_target{{3932, 8192, 0}, {52428, 500, 1056000}};
    ae->dual_exposure = std::array<uint8_t, 3>{0, 0, 0};
}

void ka_ulo_tuning_parse_ae(const uint8_t *r, uint32_t size, ka_ulo_ae_tuning *ae)
{
    const uint8_t version = r[4];
    if (version < 100 || size < 72)
        return;
    ka_ulo_ae_params &p = ae->ae_params;
    const uint8_t n_file = r[70], m_file = r[71];
    {
        const uint8_t keep_n = p.mode_count, keep_m = p.mode_table_count;
        std::memcpy(&p, r, 72);
        p.mode_count = keep_n;
        p.mode_table_count = keep_m;
    }
    // Whatever the version and wherever parsing stops (a short group, a failed allocation), the version-109 value
    // is never left below the fifth brightness target.
    struct RaiseToFifthTarget
    {
        ka_ulo_ae_params &p;
        ~RaiseToFifthTarget()
        {
            if (p.v109 < p.targets[4])
                p.v109 = p.targets[4];
        }
    } finish_guard{p};
    if (version < 101)
        return;

    const uint64_t n = n_file, m = m_file;
    if (size < 76 + 60 * n + 4 * m)
        return;
    Cursor c(r, size, 72);
    {
        // Each group is built beside the blocks and swapped in whole: an allocation failure leaves them as they
        // were.
        const uint32_t s = std::max<uint32_t>(ae->exposure_program.set_count, 1);
        std::vector<ka_ulo_ae_param_set> sets = ae->exposure_program.sets;
        sets.resize(n * s, DefaultSet());
        std::vector<std::array<uint32_t, 3>> limits = ae->mode_limits;
        limits.resize(n, {0, 0, 0});
        std::vector<ka_ulo_ae_mode_entry> table = ae->mode_table;
        table.resize(m, {0, 0, 0});
        // One set per mode, those of the first exposure, which lead the table.
        for (uint64_t i = 0; i < n; ++i)
            sets[i] = ReadSet48(c.Take(48), true);
        for (uint64_t i = 0; i < m; ++i)
        {
            const uint8_t *e = c.Take(4);
            table[i] = {e[0], e[1], ka_ulo_get_u16(e + 2)};
        }
        const int32_t ev_bias = static_cast<int32_t>(c.U32());
        for (uint64_t i = 0; i < n; ++i)
            for (int w = 0; w < 3; ++w)
                limits[i][w] = c.U32();
        ae->exposure_program.sets.swap(sets);
        ae->mode_limits.swap(limits);
        ae->mode_table.swap(table);
        p.mode_count = n_file;
        p.mode_table_count = m_file;
        p.ev_bias = ev_bias;
    }

    if (version >= 102 && !c.U16s(p.v102))
        return;
    if (version >= 103)
    {
        if (!c.Has(2))
            return;
        p.v103 = c.U16();
    }
    if (version >= 104 && !c.U16s(p.v104))
        return;
    if (version >= 105)
    {
        if (!c.Has(2))
            return;
        p.v105 = c.U16();
    }
    if (version >= 106)
    {
        if (!c.Has(6))
            return;
        p.region_hold_time = c.U32();
        p.v106 = c.U16();
    }
    if (version >= 107)
    {
        if (!c.Has(6))
            return;
        p.default_flicker_mode = c.U16();
        p.converged_tolerances[0] = c.U16();
        p.converged_tolerances[1] = c.U16();
    }
    if (version >= 108 && !c.U16s(p.v108))
        return;
    if (version >= 109)
    {
        if (!c.Has(2))
            return;
        p.v109 = c.U16();
    }
    if (version >= 110 && !c.U16s(p.v110))
        return;
    if (version >= 111 && !c.U16s(p.v111))
        return;
    if (version >= 112)
    {
        if (!c.Has(8))
            return;
        p.v112[0] = c.U32();
        p.v112[1] = c.U32();
    }
    if (version >= 113 && !c.U16s(p.v113))
        return;
    if (version >= 114)
    {
        if (!c.Has(2))
            return;
        const uint16_t k = c.U16();
        for (uint16_t g = 0; g < k; ++g)
        {
            if (!c.Has(6))
                return;
            const uint16_t i = c.U16(), w = c.U16(), h = c.U16();
            const uint64_t cells = static_cast<uint64_t>(w) * h;
            if (!c.Has(cells))
                return;
            const uint8_t *weights = c.Take(cells);
            std::vector<uint8_t> copy(weights, weights + cells);
            if (ae->weight_grids.size() < static_cast<size_t>(i) + 1)
                ae->weight_grids.resize(static_cast<size_t>(i) + 1);
            ae->weight_grids[i] = {i, w, h, std::move(copy)};
        }
    }
    if (version < 115)
        TriplesFromSets(ae);
    else if (!c.U16s(p.v115))
        return;

    if (version >= 117)
    {
        if (!c.Has(28))
            return;
        const uint8_t *head = c.Take(28);
        const uint32_t s_file = ka_ulo_get_u32(head + 24);
        if (!c.Has(48ull * n * s_file))
            return;
        std::vector<ka_ulo_ae_param_set> sets(n * s_file, DefaultSet());
        for (uint64_t i = 0; i < n * s_file; ++i)
            sets[i] = ReadSet48(c.Take(48), false);
        ka_ulo_ae_exposure_program &e = ae->exposure_program;
        for (int i = 0; i < 6; ++i)
            e.head[i] = Bits(ka_ulo_get_u32(head + 4 * i));
        e.set_count = s_file;
        e.sets.swap(sets);
    }
    if (version >= 118)
    {
        if (!c.Has(2))
            return;
        const uint64_t n2 = c.U16();
        const uint64_t s2 = ae->exposure_program.set_count;
        if (!c.Has(12 * n2 + 80 * n2 * s2))
            return;
        std::vector<std::array<uint32_t, 3>> limits = ae->mode_limits;
        limits.resize(n2);
        std::vector<ka_ulo_ae_param_set> sets = ae->exposure_program.sets;
        sets.resize(n2 * s2);
        for (uint64_t i = 0; i < n2; ++i)
            for (int w = 0; w < 3; ++w)
                limits[i][w] = c.U32();
        for (uint64_t i = 0; i < n2 * s2; ++i)
            sets[i] = ReadSet80(c.Take(80));
        ae->mode_limits.swap(limits);
        ae->exposure_program.sets.swap(sets);
        p.mode_count = static_cast<uint8_t>(std::min<uint64_t>(n2, 255));
    }
    if (version >= 119)
    {
        if (!c.Has(2))
            return;
        const uint64_t rr = c.U16();
        const uint64_t s2 = ae->exposure_program.set_count;
        // The sets and triples are sized for the mode count; a flicker table for another count is refused.
        if (rr != ae->mode_limits.size() || !c.Has(8 * rr * s2))
            return;
        std::vector<ka_ulo_ae_flicker_entry> table(rr * s2);
        for (auto &e : table)
        {
            const uint8_t *q = c.Take(8);
            e = {ka_ulo_get_u32(q), ka_ulo_get_u16(q + 4)};
        }
        ae->flicker_table = std::move(table);
    }
    else
        ae->flicker_table.reset();
    if (version >= 120)
    {
        if (!c.Has(4))
            return;
        ae->target_clamp = std::array<uint16_t, 2>{c.U16(), c.U16()};
    }
    else
        ae->target_clamp.reset();
    if (version >= 121)
    {
        if (!c.Has(4))
            return;
        ae->iris_speeds = std::array<uint16_t, 2>{c.U16(), c.U16()};
    }
    else
        ae->iris_speeds.reset();
    if (version >= 122)
    {
        if (!c.Has(18))
            return;
        ka_ulo_ae_alt_target t{};
        for (auto &v : t.values_16)
            v = c.U16();
        for (auto &v : t.values_32)
            v = c.U32();
        ae->alt_target = t;
    }
    else
        ae->alt_target.reset();
    if (version >= 123)
    {
        if (!c.Has(version >= 124 ? 3 : 2))
            return;
        std::array<uint8_t, 3> d{};
        const uint8_t *q = c.Take(version >= 124 ? 3 : 2);
        d[0] = q[0];
        d[1] = q[1];
        if (version >= 124)
            d[2] = q[2];
        ae->dual_exposure = d;
    }
    else
        ae->dual_exposure.reset();
}
