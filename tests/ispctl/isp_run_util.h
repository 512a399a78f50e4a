// One frame's 3A results for the ISP-control run tests, with storage that stays put, and a context whose
// parameter layer is the fake kernel layer.
#pragma once

#include "fake_kernels.h"
#include "ispctl/ka_isp_vyr_records.h"
#include "ispctl/ka_isp_vyr_run.h"
#include "ispctl/ka_isp_vyr_shading.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace isp_run
{

inline uint32_t U32(const uint8_t *p, uint32_t offset = 0)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

inline float F32(const uint8_t *p, uint32_t offset)
{
    float v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// Fixed 3A results: one exposure, AWB ratios, a PA matrix with black levels, an SA grid of a lens falloff and
// GBCE tables.
struct Frame
{
    ka_ulo_ae_exposure_params exposure{};
    ka_ulo_ae_exposure_result exposure_result{};
    ka_ulo_ae_output ae{};
    ka_ulo_awb_output awb{};
    ka_ulo_pa_output pa{};
    ka_ulo_sa_output sa{};
    std::vector<uint16_t> grid;
    std::vector<float> gamma, tone_map;
    ka_ulo_gbce_output gbce{};
    ka_isp_vyr_input_params params{};

    explicit Frame(uint16_t grid_width = 32, uint16_t grid_height = 24)
    {
        exposure.exposure_time = 10000;
        exposure.analog_gain = 2.0f;
        exposure.digital_gain = 1.0f;
        exposure.total_target_exposure = 20000;
        exposure.sensitivity = 7;
        exposure.num_stages = 0;
        exposure_result.exposure = &exposure;
        exposure_result.converged = 1;
        ae.exposures = &exposure_result;
        ae.num_exposures = 1;

        awb.r_per_g = 0.5f;
        awb.b_per_g = 0.8f;
        awb.cct = 5000;
        awb.convergence_distance = 0.0f;

        const float ccm[9] = {1.5f, -0.3f, -0.2f, -0.25f, 1.4f, -0.15f, -0.05f, -0.45f, 1.5f};
        std::memcpy(pa.color_matrix, ccm, sizeof ccm);
        for (int i = 0; i < 16; ++i)
            pa.black_levels[i] = 64.0f + static_cast<float>(i % 4);
        const float gains[4] = {1.0f, 1.9f, 1.4f, 1.0f};
        std::memcpy(pa.channel_gains, gains, sizeof gains);
        pa.color_factor = 1.1f;
        pa.grid_ratio = 0.25f;

        // The lens falloff: gain 1 at the centre rising to about 2 in the corners, 10 fraction bits.
        grid.resize(static_cast<size_t>(grid_width) * grid_height);
        for (uint16_t y = 0; y < grid_height; ++y)
            for (uint16_t x = 0; x < grid_width; ++x)
            {
                const double dx = (x - (grid_width - 1) / 2.0) / (grid_width / 2.0);
                const double dy = (y - (grid_height - 1) / 2.0) / (grid_height / 2.0);
                const double r2 = (dx * dx + dy * dy) / 2.0;
                grid[y * grid_width + x] =
                    static_cast<uint16_t>(std::lround(1024.0 * (1.0 + 0.8 * r2 + 0.2 * r2 * r2)));
            }
        // Colour order 0 (Gr R / B Gb): the four tables at pattern positions 0, 1, 4 and 5.
        for (int index : {0, 1, 4, 5})
            sa.grids[index] = grid.data();
        sa.width = grid_width;
        sa.height = grid_height;
        sa.fraction_bits = 10;
        sa.color_order = 0;
        sa.updated = 1;

        gamma.resize(1024);
        tone_map.resize(ka_isp_vyr_gamma_lut_max);
        for (size_t i = 0; i < gamma.size(); ++i)
            gamma[i] = static_cast<float>(std::pow(i / 1023.0, 1.0 / 2.2));
        for (size_t i = 0; i < tone_map.size(); ++i)
            tone_map[i] = 1.0f + 0.5f * static_cast<float>(i) / ka_isp_vyr_gamma_lut_max;
        gbce.gamma_lut_0 = gbce.gamma_lut_1 = gbce.gamma_lut_2 = gamma.data();
        gbce.gamma_lut_size = static_cast<uint32_t>(gamma.size());
        gbce.tone_map_lut = tone_map.data();
        gbce.tone_map_lut_size = static_cast<uint32_t>(tone_map.size());
        gbce.base_gamma = 1.0f;

        params.awb = &awb;
        params.ae = &ae;
        params.pa = &pa;
        params.sa = &sa;
        params.gbce = &gbce;
        params.isp_digital_gain = 1.0f;
        params.sharpening = {1, 10};
        params.noise_reduction = {2, -20};
        params.media_format = 81;
        params.timestamp = 1000000;
    }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
};

// The fake kernel layer's records: the call-info record and two kernels.
inline void UseFakeKernels()
{
    fake::current() = {};
    fake::current().records = {{28030, 32}, {41108, 64}, {54605, 64}};
}

struct ContextDeleter
{
    void operator()(ka_isp_vyr_context *context) const
    {
        ka_isp_vyr_destroy(context);
    }
};
using ContextPtr = std::unique_ptr<ka_isp_vyr_context, ContextDeleter>;

// A context without tuning or characterisation running the fake kernel layer.
inline ContextPtr FakeContext(const ka_binary_data *tuning = nullptr, const ka_cmc *cmc = nullptr)
{
    UseFakeKernels();
    ContextPtr context(ka_isp_vyr_create(tuning, cmc, 16, 16, 2, 0));
    if (context != nullptr)
    {
        ka_pal_destroy(context->pal);
        context->pal = ka_pal_create_with(fake::operations);
    }
    return context;
}

// The records the last run wrote, {id, size} in order, up to the first that is not one.
inline std::vector<std::pair<uint32_t, uint32_t>> Records(const uint8_t *bytes, uint32_t size)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t at = 0; size - at >= 8;)
    {
        const uint32_t id = U32(bytes, at), record = U32(bytes, at + 4);
        if (record < 8 || record > size - at)
            break;
        out.emplace_back(id, record);
        at += record;
    }
    return out;
}

} // namespace isp_run
