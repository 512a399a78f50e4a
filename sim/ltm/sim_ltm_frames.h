// Synthetic local tone-mapping inputs of the simulated camera: luminance statistics at the 1080p sizes
// (484 x 276), half-resolution images (960 x 540, four samples per pixel) of a few scenes, and tuning binaries
// that select an algorithm type.
#pragma once

#include "ltm/ka_ltm.h"
#include "ulo/ka_ulo_results.h"

#include "sim/cmc/sim_cmc_ltm.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim
{

constexpr uint32_t kLumaWidth = 484;
constexpr uint32_t kLumaHeight = 276;
constexpr uint32_t kImageWidth = 960;
constexpr uint32_t kImageHeight = 540;

enum class Scene
{
    dark,   // a dim room, luminance around 4 % of full scale with soft texture
    bright, // a sunlit scene around 85 %
    window, // a dark room with a bright window in its upper right quarter
    zero,
    max,
    hot // black with one full-scale pixel
};

inline bool SceneFromName(const std::string &name, Scene *scene)
{
    static const std::pair<const char *, Scene> kNames[] = {{"dark", Scene::dark},     {"bright", Scene::bright},
                                                            {"window", Scene::window}, {"zero", Scene::zero},
                                                            {"max", Scene::max},       {"hot", Scene::hot}};
    for (const auto &[n, s] : kNames)
    {
        if (name == n)
        {
            *scene = s;
            return true;
        }
    }
    return false;
}

// Luminance of a scene at (x, y) of a w x h frame, in 0..32767; step shifts the brightness (a later frame).
inline uint16_t SceneValue(Scene scene, uint32_t x, uint32_t y, uint32_t w, uint32_t h, float gain = 1.0f)
{
    const float texture = 0.5f + 0.5f * std::sin(0.11f * x) * std::cos(0.07f * y);
    float v = 0.0f;
    switch (scene)
    {
    case Scene::dark:
        v = 0.02f + 0.04f * texture;
        break;
    case Scene::bright:
        v = 0.75f + 0.2f * texture;
        break;
    case Scene::window:
        v = (x > w / 2 && y < h / 2) ? 0.85f + 0.1f * texture : 0.03f + 0.03f * texture;
        break;
    case Scene::zero:
        v = 0.0f;
        break;
    case Scene::max:
        v = 1.0f;
        break;
    case Scene::hot:
        v = (x == w / 3 && y == h / 3) ? 1.0f : 0.0f;
        break;
    }
    return static_cast<uint16_t>(std::lround(std::fmin(v * gain, 1.0f) * 32767.0f));
}

// A luminance-statistics record sized from its planes: up to the library's capacity it is the record itself; past
// it (which the library refuses) the storage grows so that the luminance plane holds every sample and the level
// plane follows it, read through luma() and level().
class LumaStats
{
  public:
    LumaStats(uint32_t w, uint32_t h)
        : samples_(static_cast<size_t>(w) * h), capacity_(std::max<size_t>(samples_, ka_ltm_max_samples)),
          storage_((offsetof(ka_ltm_luma_stats, luma_plane) + 2 * capacity_ * sizeof(uint16_t) + 7) / 8)
    {
        static_assert(offsetof(ka_ltm_luma_stats, level) ==
                      offsetof(ka_ltm_luma_stats, luma_plane) + ka_ltm_max_samples * sizeof(uint16_t));
        get()->width = w;
        get()->height = h;
    }
    ka_ltm_luma_stats *get()
    {
        return reinterpret_cast<ka_ltm_luma_stats *>(storage_.data());
    }
    ka_ltm_luma_stats *operator->()
    {
        return get();
    }
    uint16_t *luma()
    {
        return reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(get()) +
                                            offsetof(ka_ltm_luma_stats, luma_plane));
    }
    uint16_t *level()
    {
        return luma() + capacity_;
    }
    size_t samples() const
    {
        return samples_;
    }

  private:
    size_t samples_;
    size_t capacity_;
    std::vector<uint64_t> storage_; // zero-filled, aligned for the record
};

inline LumaStats MakeLumaStats(Scene scene, uint32_t w = kLumaWidth, uint32_t h = kLumaHeight, float gain = 1.0f)
{
    LumaStats stats(w, h);
    uint16_t *luma = stats.luma();
    uint16_t *level = stats.level();
    for (uint32_t y = 0; y < h; ++y)
    {
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint16_t v = SceneValue(scene, x, y, w, h, gain);
            luma[static_cast<size_t>(y) * w + x] = v;
            level[static_cast<size_t>(y) * w + x] = v;
        }
    }
    return stats;
}

// A half-resolution image of four 16-bit samples per pixel, with its descriptor and job buffer.
struct Image
{
    std::vector<uint16_t> pixels;
    ka_ltm_buffer job{};
    ka_ltm_image_desc desc{};

    Image(Scene scene, uint32_t w = kImageWidth, uint32_t h = kImageHeight, uint8_t bits = 15, float gain = 1.0f)
        : pixels(static_cast<size_t>(w) * h * 4)
    {
        const uint32_t full = (1u << bits) - 1;
        for (uint32_t y = 0; y < h; ++y)
        {
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint32_t v = SceneValue(scene, x, y, w, h, gain) * full / 32767;
                for (uint32_t c = 0; c < 4; ++c)
                    pixels[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint16_t>(v);
            }
        }
        job = ka_ltm_buffer{pixels.data(), static_cast<uint32_t>(pixels.size() * sizeof(uint16_t))};
        desc.format = 6;
        desc.container_bits = 16;
        desc.bits = bits;
        desc.width = w;
        desc.height = h;
        desc.job = &job;
    }
};

// A tuning binary with the module's records for a type, optionally followed by raw records.
inline std::vector<uint8_t> TuningBinary(uint32_t algo_type, uint32_t grid_mode = 1)
{
    UlobWriter writer;
    AddLtmRecords(&writer, algo_type, grid_mode);
    return writer.Finish();
}
// The 3A step's exposure result as local tone mapping reads it: two exposures of the given amounts, the first
// with an analog stage gain, and the scene light level.
struct LtmExposure
{
    ka_ulo_ae_exposure_params params[2]{};
    ka_ulo_ae_exposure_result entries[2]{};
    ka_ulo_ae_results results{};

    explicit LtmExposure(float light, uint32_t first = 10000, uint32_t last = 10000, float stage_gain = 1.0f)
    {
        params[0].total_target_exposure = first;
        params[1].total_target_exposure = last;
        params[0].stages[0] = ka_ulo_ae_stage_gain{1, stage_gain};
        params[0].num_stages = 1;
        entries[0].exposure = &params[0];
        entries[1].exposure = &params[1];
        results.exposures = entries;
        results.num_exposures = 2;
        results.scene_level = light;
    }
    LtmExposure(const LtmExposure &) = delete;
    LtmExposure &operator=(const LtmExposure &) = delete;
};

// The run record of a 1080p frame as the control object fills it: full strength, the luminance statistics, the
// half-resolution image and an optional exposure result.
inline ka_ltm_input LtmFrameInput(const ka_ltm_luma_stats *stats, const Image &image,
                                  const ka_ulo_ae_results *exposure = nullptr)
{
    ka_ltm_input input{};
    input.reserved = 0xFFFFFFFF;
    input.strength_pct = 100;
    input.exposure = exposure;
    input.luma_stats = stats;
    input.width = 1920;
    input.height = 1080;
    input.image = &image.desc;
    return input;
}
} // namespace sim
