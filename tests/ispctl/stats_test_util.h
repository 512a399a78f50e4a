// Contexts, characterisations and statistics buffers for the statistics-decoder tests.
#pragma once

#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "sim/statsgen/sim_statsgen.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstring>
#include <memory>
#include <vector>

namespace stats_test
{
struct ContextDeleter
{
    void operator()(ka_isp_vyr_context *c) const
    {
        ka_isp_vyr_destroy(c);
    }
};
using Context = std::unique_ptr<ka_isp_vyr_context, ContextDeleter>;

// Pattern bytes: all equal for a sensor without a colour pattern; rows 2 and 3 marked 0 for a second set.
inline constexpr uint8_t kPlainPattern[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
inline constexpr uint8_t kDualSetPattern[16] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr uint16_t kGrbg = 0;

// A characterisation with a colour-filter record and, when asked, a statistics mask.
struct Cmc
{
    ka_cmc cmc{};
    ka_cmc_color_filter_record filter{};
    std::vector<uint8_t> mask_record;

    explicit Cmc(uint16_t order = kGrbg, const uint8_t pattern[16] = kPlainPattern)
    {
        filter.color_order = order;
        std::memcpy(filter.pattern, pattern, 16);
        cmc.color_filter = &filter;
    }
    // The statistics-mask record as the parser leaves it: runs after the circle, their pointer fixed up.
    void Mask(uint16_t w, uint16_t h, const std::vector<uint32_t> &runs)
    {
        mask_record.assign(32 + 4 * runs.size(), 0);
        const uint32_t size = static_cast<uint32_t>(mask_record.size());
        std::memcpy(mask_record.data(), &size, 4);
        std::memcpy(mask_record.data() + 8, &w, 2);
        std::memcpy(mask_record.data() + 10, &h, 2);
        const uint32_t count = static_cast<uint32_t>(runs.size());
        std::memcpy(mask_record.data() + 12, &count, 4);
        const uint8_t *at = mask_record.data() + 32;
        std::memcpy(mask_record.data() + 16, &at, sizeof at);
        std::memcpy(mask_record.data() + 32, runs.data(), 4 * runs.size());
        cmc.image_circle = mask_record.data();
    }
};

inline Context Create(const ka_cmc *cmc, uint32_t w = 64, uint32_t h = 48, int32_t zeb = 1, uint32_t e = 2)
{
    Context c(ka_isp_vyr_create(nullptr, cmc, w, h, e, 0));
    if (c)
        c->zeb_version = zeb;
    return c;
}

inline void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
inline uint32_t Get32(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Records laid back to back: each {id, size} with a payload of zeros, stepped by its size raised to 8.
struct Buffer
{
    std::vector<uint8_t> bytes;
    size_t Add(uint32_t id, uint32_t size, uint32_t room = 0)
    {
        const size_t at = bytes.size();
        const uint32_t step = room != 0 ? room : ((size + 7u) & ~7u);
        bytes.resize(at + std::max<uint32_t>(step, 8), 0);
        Put32(bytes, at, id);
        Put32(bytes, at + 4, size);
        return at;
    }
    ka_binary_data Data()
    {
        return {bytes.data(), static_cast<uint32_t>(bytes.size())};
    }
};

inline ka_binary_data Data(sim::GeneratedStats &g)
{
    return {g.buffer.data(), static_cast<uint32_t>(g.buffer.size())};
}

// A rendered frame pair and their statistics.
inline sim::GeneratedStats Generate(const sim::SensorLayout &layout, double brightness,
                                    const sim::StatsOptions &options = {}, uint32_t frame = 1,
                                    sim::RawFrame *current_out = nullptr)
{
    sim::SensorSettings settings;
    settings.scene_brightness = brightness;
    sim::RawFrame previous, current;
    sim::RenderRawFrame(layout, settings, 640, 480, frame - 1, &previous);
    sim::RenderRawFrame(layout, settings, 640, 480, frame, &current);
    if (current_out != nullptr)
        *current_out = current;
    return sim::GenerateStats(current, &previous, options);
}
} // namespace stats_test
