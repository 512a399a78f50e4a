#include "ulo/sa/ka_ulo_sa.h"

#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kMknWeights = 51;
constexpr uint32_t kMknAttenuation = 166;

size_t Align8(size_t n)
{
    return (n + 7) & ~size_t{7};
}

uint32_t Mireds(uint32_t k)
{
    return k != 0 ? 1000000u / k : 0;
}

// Scales the weights to sum 256; false when they are all zero.
bool Normalize(uint16_t *w, uint32_t n)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += w[i];
    if (sum == 0)
        return false;
    if (sum != 256)
        for (uint32_t i = 0; i < n; ++i)
            w[i] = static_cast<uint16_t>(w[i] * 256.0f / static_cast<float>(sum) + 0.5f);
    return true;
}

uint32_t Sum(const uint16_t *w, uint32_t n)
{
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; ++i)
        s += w[i];
    return s;
}

ka_ulo_sa_attenuation Interpolate(const ka_ulo_sa_state *s, const ka_ulo_tuning *tuning, uint32_t b)
{
    ka_ulo_sa_attenuation a{};
    const auto &list = tuning->records->sa_table;
    if (list.empty())
        return a;
    const auto *pairs = reinterpret_cast<const uint16_t (*)[2]>(list.data());
    ka_ulo_sa_bracket_indices(pairs, static_cast<uint32_t>(list.size()), b, &a.lower, &a.upper);
    const float bl = pairs[a.lower][0], bu = pairs[a.upper][0];
    const float t = bu != bl ? std::clamp((static_cast<float>(b) - bl) / (bu - bl), 0.0f, 1.0f) : 0.0f;
    a.percentage = pairs[a.upper][1] * t + pairs[a.lower][1] * (1 - t);
    a.lower_weight = 1 - t;
    a.upper_weight = t;
    (void)s;
    return a;
}
} // namespace

void ka_ulo_sa_build_attenuation_tables(const uint16_t (*pairs)[2], uint32_t count, uint16_t w, uint16_t h, float r,
                                        float *tables)
{
    if (pairs == nullptr || tables == nullptr || w == 0 || h == 0 || !(r > 0.0f))
        return;
    for (uint32_t k = 0; k < count; ++k)
    {
        const float p = std::min(pairs[k][1] / 100.0f, 1.0f);
        const float s = std::sqrt(1.0f - p * p);
        float *t = tables + static_cast<size_t>(k) * w * h;
        float largest = 0.0f;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const float dx = w / 2.0f - (x + 0.5f), dy = h / 2.0f - (y + 0.5f);
                const float rr = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / r) * s;
                t[y * w + x] = std::sqrt(1.0f - rr * rr);
                largest = std::max(largest, t[y * w + x]);
            }
        if ((largest > 0.0001f && largest < 0.9999f) || largest > 1.0001f)
            for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
                t[i] /= largest;
    }
}

ka_err ka_ulo_sa_bracket_indices(const uint16_t (*pairs)[2], uint32_t count, uint32_t value, uint16_t *lower,
                                 uint16_t *upper)
{
    if (pairs == nullptr || lower == nullptr || upper == nullptr)
        return ka_err_argument;
    *lower = *upper = 0;
    int lo = -1, hi = -1, smallest = -1, largest = -1;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t b = pairs[i][0];
        const int n = static_cast<int>(i);
        if (b <= value && (lo < 0 || b >= pairs[lo][0]))
            lo = n;
        if (b >= value && (hi < 0 || b <= pairs[hi][0]))
            hi = n;
        if (smallest < 0 || b <= pairs[smallest][0])
            smallest = n;
        if (largest < 0 || b >= pairs[largest][0])
            largest = n;
    }
    if (count == 0)
        return ka_err_none;
    *lower = static_cast<uint16_t>(lo >= 0 ? lo : smallest);
    *upper = static_cast<uint16_t>(hi >= 0 ? hi : largest);
    return ka_err_none;
}

ka_err ka_ulo_sa_map_frame_to_grid(const uint16_t frame[4], uint16_t sensor_w, uint16_t sensor_h, uint16_t w,
                                   uint16_t h, ka_ulo_sa_window *out)
{
    if (frame == nullptr || out == nullptr || sensor_w == 0 || sensor_h == 0)
        return ka_err_argument;
    int x0 = static_cast<int>(std::lround(static_cast<double>(frame[0]) * w / sensor_w));
    int y0 = static_cast<int>(std::lround(static_cast<double>(frame[1]) * h / sensor_h));
    const int cw = std::min(static_cast<int>(std::ceil(static_cast<double>(frame[2]) * w / sensor_w)), int{w});
    const int ch = std::min(static_cast<int>(std::ceil(static_cast<double>(frame[3]) * h / sensor_h)), int{h});
    if (x0 + cw > w)
        x0 = w - cw;
    if (y0 + ch > h)
        y0 = h - ch;
    *out = {static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(cw),
            static_cast<uint16_t>(ch)};
    return ka_err_none;
}

ka_ulo_sa_state *ka_ulo_sa_init(const ka_ulo_tuning *tuning, ka_mkn *maker_note, const char *key)
{
    if (tuning == nullptr || tuning->cmc == nullptr || tuning->records == nullptr)
        return nullptr;
    const ka_cmc_lens_shading *ls = tuning->cmc->lens_shading;
    if (ls == nullptr || ls->lights == nullptr)
        return nullptr;
    const ka_ulo_tuning_records &r = *tuning->records;
    const bool has_record = r.sa_header[4] != 0;
    const uint16_t mode = has_record ? ka_ulo_get_u16(r.sa_header + 8) : 2;
    if (has_record && mode == 0)
        return nullptr;
    const uint32_t cells = static_cast<uint32_t>(ls->width) * ls->height;
    uint32_t channels = 0;
    for (int8_t c : ls->channel_map)
        channels += c >= 0 ? 1u : 0u;
    const size_t n_tables = r.sa_table.size();
    const size_t head = Align8(sizeof(ka_ulo_sa_state)), grids = Align8(2ull * cells) * channels,
                 tables = 4ull * cells * n_tables;
    auto *block = static_cast<uint8_t *>(std::calloc(1, head + grids + tables));
    if (block == nullptr)
        return nullptr;
    auto *s = new (block) ka_ulo_sa_state{};
    s->lights = std::min<uint32_t>(ls->num_lights, ka_ulo_sa_max_lights);
    s->mode = mode;
    s->fraction = has_record ? ka_ulo_get_u16(r.sa_header + 10) : 6553;
    const uint32_t refresh = has_record ? ka_ulo_get_u16(r.sa_header + 12) : 1000;
    const uint32_t adaptation = has_record ? ka_ulo_get_u16(r.sa_header + 14) : 300;
    s->refresh_us = refresh * 1000;
    s->adaptation_us = std::min(refresh, adaptation) * 1000;
    s->maker_note = maker_note;
    s->key = key;
    // The lights keep 16 - their fraction bits.
    uint32_t frac = 0;
    for (uint32_t i = 0; i < ls->num_lights; ++i)
        frac = std::max<uint32_t>(frac, 16u - std::min<uint32_t>(ls->lights[i].fraction, 16u));
    s->result.fraction_bits = std::min<uint32_t>(frac, 15);
    s->result.width = ls->width;
    s->result.height = ls->height;
    s->result.updated = 1;
    s->result.attenuation = -1.0f;
    s->grid_memory = reinterpret_cast<uint16_t *>(block + head);
    uint32_t g = 0;
    for (int p = 0; p < 16; ++p)
        if (ls->channel_map[p] >= 0)
        {
            s->result.grids[p] = reinterpret_cast<uint16_t *>(block + head + g++ * Align8(2ull * cells));
            std::fill(s->result.grids[p], s->result.grids[p] + cells, static_cast<uint16_t>(1u << s->result.fraction_bits));
        }
    for (uint32_t i = 0; i < s->lights; ++i)
    {
        s->result.lights[i].value = ls->lights[i].light_id;
        s->chromaticity[i][0] = ls->lights[i].chromaticity[0];
        s->chromaticity[i][1] = ls->lights[i].chromaticity[1];
    }
    s->last_a = s->last_b = 1;
    s->last_time_input = -1.0f;
    s->table_count = static_cast<uint16_t>(n_tables);
    s->table_width = ls->width;
    s->table_height = ls->height;
    s->tables = reinterpret_cast<float *>(block + head + grids);
    const float d = std::sqrt(std::pow((ls->width - 1) / 2.0f, 2.0f) + std::pow((ls->height - 1) / 2.0f, 2.0f));
    ka_ulo_sa_build_attenuation_tables(reinterpret_cast<const uint16_t (*)[2]>(r.sa_table.data()),
                                       static_cast<uint32_t>(n_tables), ls->width, ls->height, d, s->tables);
    return s;
}

void ka_ulo_sa_deinit(ka_ulo_sa_state *state)
{
    std::free(state);
}

void ka_ulo_sa_run_core(ka_ulo_sa_state *s, const ka_ulo_tuning *tuning, ka_ulo_statistics *statistics,
                        const ka_ulo_awb_output *awb, const void *frame_params, float adaptation_time)
{
    if (s == nullptr || tuning == nullptr || tuning->cmc == nullptr || tuning->cmc->lens_shading == nullptr ||
        tuning->records == nullptr)
        return;
    const ka_cmc_lens_shading &ls = *tuning->cmc->lens_shading;
    s->result.updated = 0;
    const uint32_t n = s->lights;
    const uint32_t a_k = awb != nullptr && awb->cct != 0 ? awb->cct : 4500, b_k = a_k;
    const uint32_t b = statistics != nullptr ? static_cast<uint32_t>(ka_ulo_stats_get_scene_brightness(statistics)) : 0;
    const uint64_t ts = statistics != nullptr ? statistics->frame_timestamp : 0;
    if (statistics != nullptr && !s->seen_statistics)
    {
        s->seen_statistics = true;
        s->start_us = s->rebuild_us = ts;
    }
    const auto &list = tuning->records->sa_table;
    const ka_ulo_sa_attenuation att =
        Interpolate(s, tuning, statistics != nullptr || list.empty() ? b : list.front()[0]);
    if (adaptation_time >= 0.0f)
        s->adaptation_us = static_cast<uint32_t>(adaptation_time * 1000000.0f);

    // Decision.
    uint32_t flags = 0;
    s->force = 0;
    const uint32_t d = s->last_a == 0 || s->last_b == 0
                           ? 0
                           : std::max(static_cast<uint32_t>(std::abs(static_cast<int64_t>(Mireds(a_k)) - Mireds(s->last_a))),
                                      static_cast<uint32_t>(std::abs(static_cast<int64_t>(Mireds(b_k)) - Mireds(s->last_b))));
    if (adaptation_time != s->last_time_input)
    {
        s->last_time_input = adaptation_time;
        flags |= 1;
        s->smoothing = 0;
        s->force = 1;
    }
    if (frame_params != nullptr && std::memcmp(frame_params, s->frame_params, 16) != 0)
    {
        std::memcpy(s->frame_params, frame_params, 16);
        flags |= 1;
        s->smoothing = 0;
        s->force = 1;
    }
    if ((d > static_cast<uint32_t>(s->fraction / 65536.0f * 100) && ts - s->rebuild_us > 100000) ||
        Sum(s->target, n) == 0)
    {
        flags |= 2;
        s->last_a = a_k;
        s->last_b = b_k;
        s->smoothing = 0;
    }
    if (ts > s->refresh_us + s->start_us)
    {
        s->smoothing = 1;
        flags |= 2;
        s->steps = 0;
    }
    if (std::fabs(s->rebuilt_attenuation.percentage - att.percentage) >= 0.05f * att.percentage)
    {
        s->smoothing = 0;
        s->force = 1;
        flags |= 1;
    }
    else if (s->smoothing != 0 && s->steps < 3 && s->adaptation_us > 0)
        flags |= 4;
    if (flags == 0)
        return;

    ka_ulo_sa_window window{0, 0, ls.width, ls.height};
    const ka_cmc_color_filter_record *cf = tuning->cmc->color_filter;
    if (frame_params != nullptr && cf != nullptr)
    {
        uint16_t frame[4];
        std::memcpy(frame, frame_params, sizeof(frame));
        ka_ulo_sa_map_frame_to_grid(frame, cf->sensor_width, cf->sensor_height, ls.width, ls.height, &window);
    }
    if ((flags & 2) != 0)
    {
        s->start_us = ts;
        float w[ka_ulo_sa_max_lights] = {};
        const float wp[2] = {awb != nullptr ? awb->final_r_per_g : 0.0f, awb != nullptr ? awb->final_b_per_g : 0.0f};
        uint16_t chroma[ka_ulo_sa_max_lights] = {};
        if (awb != nullptr &&
            ka_ulo_stats_compute_weights(s->chromaticity, nullptr, nullptr, n, statistics, wp, w, 0, nullptr, nullptr) ==
                ka_err_none)
            for (uint32_t i = 0; i < n; ++i)
                chroma[i] = static_cast<uint16_t>(w[i] * 256.0f + 0.5f);
        std::memcpy(s->previous, s->target, sizeof(s->target));
        std::memcpy(s->target, chroma, sizeof(chroma));
    }
    // Smoothing.
    if ((flags & 4) != 0)
    {
        if (ts < static_cast<uint64_t>(s->steps) * s->adaptation_us / 2 + s->start_us)
            return;
        ++s->steps;
        const int32_t a = s->steps * 1024 / 3;
        for (uint32_t i = 0; i < n; ++i)
            s->applied[i] = static_cast<uint16_t>((s->target[i] * a + s->previous[i] * (1024 - a) + 512) / 1024);
        if (!Normalize(s->applied, n))
            return;
    }
    else
    {
        std::memcpy(s->applied, s->target, sizeof(s->target));
        if (Sum(s->applied, n) == 0)
            return;
    }
    uint32_t moved = 0;
    for (uint32_t i = 0; i < n; ++i)
        moved += static_cast<uint32_t>(std::abs(static_cast<int32_t>(s->applied[i]) - s->rebuilt[i]));
    if (moved < 16 && s->force == 0)
        return;

    // Rebuild.
    s->rebuilt_attenuation = att;
    s->rebuild_us = ts;
    std::memcpy(s->rebuilt, s->applied, sizeof(s->applied));
    s->result.width = window.width;
    s->result.height = window.height;
    const uint32_t fb = s->result.fraction_bits, cells = static_cast<uint32_t>(window.width) * window.height;
    const bool tables = s->table_count > 0;
    const size_t table_cells = static_cast<size_t>(s->table_width) * s->table_height;
    for (int p = 0; p < 16; ++p)
    {
        uint16_t *out = s->result.grids[p];
        if (out == nullptr)
            continue;
        std::fill(out, out + cells, 0);
        for (uint32_t i = 0; i < n; ++i)
        {
            const ka_cmc_shading_light &l = ls.lights[i];
            const uint32_t bits = 16u - std::min<uint32_t>(l.fraction, 16u);
            if (s->applied[i] == 0 || l.grids[p] == nullptr || bits > fb)
                continue;
            for (uint32_t y = 0; y < window.height; ++y)
                for (uint32_t x = 0; x < window.width; ++x)
                {
                    const uint32_t g = l.grids[p][(window.y0 + y) * ls.width + window.x0 + x];
                    uint16_t &o = out[y * window.width + x];
                    o = static_cast<uint16_t>(std::min<uint32_t>(o + (((g * s->applied[i]) >> 8) << (fb - bits)), 65535u));
                }
        }
        for (uint32_t y = 0; y < window.height; ++y)
            for (uint32_t x = 0; x < window.width; ++x)
            {
                const size_t at = static_cast<size_t>(window.y0 + y) * s->table_width + window.x0 + x;
                const float a = tables ? att.lower_weight * s->tables[att.lower * table_cells + at] +
                                             att.upper_weight * s->tables[att.upper * table_cells + at]
                                       : 0.0f;
                uint16_t &o = out[y * window.width + x];
                o = static_cast<uint16_t>(std::max(o * a, static_cast<float>(1u << fb)));
            }
    }
    s->result.color_order = cf != nullptr ? cf->color_order : 0;
    s->result.attenuation = att.percentage / 100.0f;
    for (uint32_t i = 0; i < n; ++i)
        s->result.lights[i].weight = s->target[i] / 256.0f;
    s->result.updated = 1;
    if (s->maker_note != nullptr)
    {
        ka_mkn_add_record(s->maker_note, ka_mkn_format_u16, kMknWeights, s->applied, n, nullptr);
        ka_mkn_add_record(s->maker_note, ka_mkn_format_f32, kMknAttenuation, &att.percentage, 1, nullptr);
    }
}
