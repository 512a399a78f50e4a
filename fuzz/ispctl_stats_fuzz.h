// What the statistics-decoder fuzz targets share. An input is one option byte and a statistics buffer: the
// option byte picks the sensor the context was made for (colour order, a 4 x 4 pattern, a statistics mask) and
// the unit's version. Outputs are the caller's own structures, filled with a pattern first: a decode that fails
// must leave them as they were, and one that succeeds must stay inside them.
#pragma once

#include "fuzz_seeds.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "sim/statsgen/sim_statsgen.h"
#include "ulo/tuning/ka_cmc.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace stats_fuzz
{
constexpr uint32_t kGridW = 64, kGridH = 48;
constexpr uint16_t kOrders[4] = {0, 4, 129, 257};

enum : uint8_t
{
    kOrderBits = 0x03,
    kFourByFour = 0x04,
    kVersion1 = 0x08,
    kMask = 0x10,
    kCoefficients = 0x20,
};

// One characterisation and context per sensor the option byte can name, made on first use.
struct Sensor
{
    ka_cmc cmc{};
    ka_cmc_color_filter_record filter{};
    std::vector<uint8_t> mask;
    ka_isp_vyr_context *context = nullptr;

    explicit Sensor(uint8_t options)
    {
        filter.color_order = kOrders[options & kOrderBits];
        for (int i = 0; i < 16; ++i)
            filter.pattern[i] = (options & kFourByFour) != 0 && i >= 8 ? 0 : 1;
        cmc.color_filter = &filter;
        if ((options & kMask) != 0)
        {
            // A 32 x 24 mask, its border masked.
            std::vector<uint32_t> runs;
            for (uint32_t y = 0; y < 24; ++y)
                if (y == 0 || y == 23)
                    runs.push_back(32);
                else
                    runs.insert(runs.end(), {1, 30 | 1u << 16, 1});
            mask.assign(32 + 4 * runs.size(), 0);
            const uint32_t size = static_cast<uint32_t>(mask.size()), count = static_cast<uint32_t>(runs.size());
            const uint16_t w = 32, h = 24;
            std::memcpy(mask.data(), &size, 4);
            std::memcpy(mask.data() + 8, &w, 2);
            std::memcpy(mask.data() + 10, &h, 2);
            std::memcpy(mask.data() + 12, &count, 4);
            const uint8_t *runs_at = mask.data() + 32;
            std::memcpy(mask.data() + 16, &runs_at, sizeof runs_at);
            std::memcpy(mask.data() + 32, runs.data(), 4 * runs.size());
            cmc.image_circle = mask.data();
        }
        context = ka_isp_vyr_create(nullptr, &cmc, kGridW, kGridH, 2, 0);
    }
    ~Sensor()
    {
        ka_isp_vyr_destroy(context);
    }
    Sensor(const Sensor &) = delete;
    Sensor &operator=(const Sensor &) = delete;
};

inline ka_isp_vyr_context *ContextFor(uint8_t options)
{
    static std::array<std::unique_ptr<Sensor>, 32> sensors;
    const uint8_t key = options & (kOrderBits | kFourByFour | kMask);
    auto &s = sensors[key];
    if (!s)
        s = std::make_unique<Sensor>(key);
    if (s->context == nullptr)
        std::abort();
    s->context->zeb_version = (options & kVersion1) != 0 ? 1 : 0;
    return s->context;
}

// Pattern-filled memory for the caller's structures, compared after a failed decode.
struct Arena
{
    std::vector<uint8_t> bytes;
    size_t used = 0;
    explicit Arena(size_t size) : bytes(size, 0xA5)
    {
    }
    template <typename T> T *Take(size_t count)
    {
        T *p = reinterpret_cast<T *>(bytes.data() + used);
        used += (sizeof(T) * count + 7) & ~size_t{7};
        if (used > bytes.size())
            std::abort();
        return p;
    }
};

inline void Check(bool ok, const char *what)
{
    if (!ok)
    {
        std::fprintf(stderr, "statistics decoder: %s\n", what);
        std::abort();
    }
}

// The seeds: generated frames of every sensor kind, each record order and the placeholders.
inline std::vector<std::vector<uint8_t>> Seeds(uint32_t only_id)
{
    struct Kind
    {
        sim::SensorLayout layout;
        uint8_t options;
        uint32_t bits;
    };
    const Kind kinds[] = {{sim::GrbgLayout(), kVersion1 | kMask, 16},
                          {sim::DualSetGrbgLayout(), kFourByFour, 8},
                          {sim::RgbIr2x2Layout(), 1 | kVersion1 | kCoefficients, 16},
                          {sim::RgbIr4x4Layout(), 3 | kCoefficients, 8}};
    std::vector<std::vector<uint8_t>> seeds;
    uint32_t frame = 1;
    for (const Kind &k : kinds)
    {
        sim::SensorSettings settings;
        settings.scene_brightness = 0.5 + frame;
        sim::RawFrame before, now;
        sim::RenderRawFrame(k.layout, settings, 320, 240, frame - 1, &before);
        sim::RenderRawFrame(k.layout, settings, 320, 240, frame, &now);
        ++frame;
        sim::StatsOptions o;
        o.rgbs_width = 32;
        o.rgbs_height = 24;
        o.af_width = 16;
        o.af_height = 12;
        o.rgbs_bits = k.bits;
        o.af_bits = (k.options & kVersion1) != 0 ? 16 : 12;
        o.order = only_id != 0 ? std::vector<uint32_t>{only_id} : std::vector<uint32_t>{104, 106, 103, 101, 102, 108};
        sim::GeneratedStats g = sim::GenerateStats(now, &before, o);
        std::vector<uint8_t> seed{k.options};
        seed.insert(seed.end(), g.buffer.begin(), g.buffer.end());
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

// Writes the seeds when asked to (and ends the process).
inline void WriteSeedsIfAsked(uint32_t only_id, const char *prefix)
{
    if (std::getenv("ORVEX_FUZZ_WRITE_SEEDS") != nullptr)
        fuzz_seeds::WriteSeedsIfAsked(Seeds(only_id), prefix);
}

// The buffer after the option byte, in memory of its own size.
struct Input
{
    uint8_t options = 0;
    std::vector<uint8_t> bytes;
    ka_binary_data data{};
    Input(const uint8_t *in, size_t size)
    {
        if (size > 0)
        {
            options = in[0];
            bytes.assign(in + 1, in + size);
        }
        data = {bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())};
    }
};
} // namespace stats_fuzz
