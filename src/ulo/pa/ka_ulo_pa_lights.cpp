// The parameter adaptor's per-light colour data: colour grids and parameter entries mixed by light weight, and
// their maker-note records.
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/pa/ka_ulo_pa.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kMaxCells = 480;

float FixedF32(const ka_ulo_light_params &p, uint32_t at)
{
    float v = 0;
    std::memcpy(&v, p.fixed + at, sizeof v);
    return v;
}

float DescriptorF32(const ka_cmc_light_grid &l, uint32_t word)
{
    float v = 0;
    std::memcpy(&v, l.descriptor + 4 * word, sizeof v);
    return v;
}

// Value k (e0..e5) of entry j of light i; false when the tuning holds no such light or entry.
bool EntryValue(const ka_ulo_light_params &p, uint32_t i, uint32_t j, uint32_t k, uint16_t *v)
{
    if (i >= p.entries.size() || j >= p.values_per_entry || p.entries[i].items.size() < 12ull * (j + 1))
        return false;
    *v = ka_ulo_get_u16(p.entries[i].items.data() + 12 * j + 2 * k);
    return true;
}

float EntryFloat(const ka_ulo_light_params &p, uint32_t i, uint32_t j, uint32_t k)
{
    uint16_t v = 0;
    return EntryValue(p, i, j, k, &v) ? static_cast<float>(v) : 0.0f;
}
} // namespace

float ka_ulo_pa_blend_light_data(const ka_cmc_light_grids *lg, const ka_ulo_light_params *lp,
                                 const ka_ulo_statistics *statistics, float wx, float wy, ka_ulo_pa_color_grids *grids,
                                 float *light_weights, ka_ulo_pa_ir_model_entry *entries, uint32_t entry_count)
{
    float q = 0.0f;
    if (grids == nullptr || lg == nullptr || lp == nullptr || entries == nullptr || light_weights == nullptr)
        return q;
    // 1. The grids take the record's size, and start empty like the entries.
    grids->width = lg->width;
    grids->height = lg->height;
    const size_t cells = static_cast<size_t>(lg->width) * lg->height;
    for (uint16_t *plane : grids->planes)
        if (plane != nullptr)
            std::fill(plane, plane + cells, 0);
    std::memset(entries, 0, sizeof(*entries) * entry_count);
    // 2. Larger grids stay empty.
    if (cells > kMaxCells)
        return q;
    // 3. Light weights around the white point.
    const uint32_t n = std::min<uint32_t>(lg->num_lights, ka_ulo_pa_max_lights);
    float chroma[ka_ulo_pa_max_lights][2] = {}, switches[ka_ulo_pa_max_lights] = {};
    for (uint32_t i = 0; i < n; ++i)
    {
        chroma[i][0] = DescriptorF32(lg->lights[i], 1);
        chroma[i][1] = DescriptorF32(lg->lights[i], 2);
        if (lg->tail != nullptr)
            std::memcpy(&switches[i], lg->tail + 16 * i, sizeof(float));
    }
    const float wp[2] = {wx, wy};
    float w[ka_ulo_pa_max_lights] = {};
    // The weighting reads the decay constant as the fixed part's eleventh f32.
    float fixed[20];
    std::memcpy(fixed, lp->fixed, sizeof(fixed));
    ka_ulo_stats_compute_weights(chroma, nullptr, lg->tail != nullptr ? switches : nullptr, n, statistics, wp, w, 0,
                                 &q, fixed);
    // 4. How far the entries follow the lights rather than the neutral values.
    const float low = FixedF32(*lp, 28), high = FixedF32(*lp, 32), offset = FixedF32(*lp, 36);
    const float t =
        q <= low ? 0.0f : std::clamp(std::max(0.0f, q - low) / std::max(0.01f, high - low) + offset, 0.0f, 1.0f);
    // 5. Accumulate.
    std::vector<double> acc(6ull * entry_count, 0.0);
    const uint32_t planes = std::min<uint32_t>(lg->num_planes, 3);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float wi = w[i];
        light_weights[i] = wi;
        if (i < lp->entries.size())
            for (uint32_t j = 0; j < entry_count; ++j)
            {
                uint16_t e[6] = {};
                for (uint32_t k = 0; k < 6; ++k)
                    EntryValue(*lp, i, j, k, &e[k]);
                double *a = acc.data() + 6 * j;
                a[0] += wi * e[0];
                a[1] += wi * e[1];
                a[2] += wi * (t * e[2] + 1000 * (1 - t));
                a[3] += wi * t * e[3];
                a[4] += wi * (t * e[4] + 256 * (1 - t));
                a[5] += wi * (t * e[5] + 120 * (1 - t));
            }
        for (uint32_t p = 0; p < planes; ++p)
        {
            uint16_t *out = grids->planes[p];
            if (out == nullptr || lg->lights[i].planes == nullptr)
                continue;
            const auto *g = reinterpret_cast<const uint8_t *>(lg->lights[i].planes + p * cells);
            for (size_t c = 0; c < cells; ++c)
                out[c] = static_cast<uint16_t>(
                    std::min<uint32_t>(out[c] + static_cast<uint32_t>(t * wi * ka_ulo_get_u16(g + 2 * c)), 65535u));
        }
    }
    // 6. Rounded, kept to 16 bits.
    auto u16 = [](double v) { return static_cast<uint16_t>(static_cast<uint64_t>(v + 0.5) & 0xFFFF); };
    for (uint32_t j = 0; j < entry_count; ++j)
    {
        const double *a = acc.data() + 6 * j;
        entries[j].width = u16(a[0]);
        entries[j].height = u16(a[1]);
        entries[j].sigma = u16(a[2]);
        entries[j].offset = u16(a[3]);
        entries[j].max = u16(a[4]);
        entries[j].base = u16(a[5]);
    }
    return q;
}

void ka_ulo_pa_write_maker_note(ka_mkn *maker_note, const ka_cmc_light_grids *lg, const ka_ulo_light_params *lp,
                                const float *light_weights, const uint32_t idx[3])
{
    // Both light sets must be there: without the tuning's light records every value but the ids would be made up.
    if (maker_note == nullptr || lg == nullptr || lg->lights == nullptr || lp == nullptr || lp->entries.empty() ||
        light_weights == nullptr || idx == nullptr)
        return;
    const uint32_t n = std::min<uint32_t>(lg->num_lights, ka_ulo_pa_max_lights);
    // Eleven entry values and twelve colour values a light, written on every frame: on the stack.
    constexpr uint32_t entries_per_light = 11, values_per_light = 12;
    float r182[ka_ulo_pa_max_lights * entries_per_light], r184[ka_ulo_pa_max_lights * values_per_light];
    uint32_t n182 = 0, n184 = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t id = 0;
        std::memcpy(&id, lg->lights[i].descriptor, sizeof id);
        r182[n182++] = static_cast<float>(id);
        r182[n182++] = light_weights[i];
        for (uint32_t k : {2u, 3u})
            for (int c = 0; c < 3; ++c)
                r182[n182++] = EntryFloat(*lp, i, idx[c], k);
        // Words 1 to 3 of the tuning's record of the light; zeros for a light the tuning does not hold.
        for (uint32_t word = 1; word <= 3; ++word)
        {
            float v = 0.0f;
            if (i < lp->entries.size())
                std::memcpy(&v, lp->entries[i].header + 4 * word, sizeof v);
            r182[n182++] = v;
        }
        for (uint32_t k : {1u, 0u, 5u, 4u})
            for (int c = 0; c < 3; ++c)
                r184[n184++] = EntryFloat(*lp, i, idx[c], k);
    }
    if (n == 0)
        return;
    ka_mkn_add_record(maker_note, ka_mkn_format_f32, ka_ulo_pa_mkn_light_entries, r182, n182, nullptr);
    ka_mkn_add_record(maker_note, ka_mkn_format_f32, ka_ulo_pa_mkn_light_values, r184, n184, nullptr);
}
