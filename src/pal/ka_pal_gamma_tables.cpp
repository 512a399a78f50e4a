#include "cipr/ka_log.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_tone_internals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t segmented_x_starts[8] = {0, 128, 256, 512, 1024, 2048, 2048, 2048};
constexpr uint32_t segmented_lut_starts[8] = {0, 128, 192, 256, 320, 384, 384, 384};
constexpr uint32_t segmented_steps[8] = {0, 1, 2, 3, 4, 5, 5, 5};
constexpr uint32_t sample_points = ka_pal_gamma_segmented_entries - 1;

constexpr int32_t ltm_indices[15] = {0, 1, 2, 3, 6, 12, 25, 52, 109, 230, 360, 625, 961, 1463, 2047};
constexpr float ltm_positions[15] = {0, 16, 32, 48, 96, 192, 400, 832, 1744, 3680, 5760, 10000, 15376, 23407, 32767};
constexpr float ltm_default_curve[15] = {7338,  29350, 30748, 31194, 31582, 31612, 31316, 30516,
                                         28773, 25902, 23356, 20985, 19134, 17586, 16384};

uint32_t conv(float v)
{
    return ka_pal_round_to<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 32768.0f, 0u, 32767u);
}

void put_words(void *payload, uint32_t offset, const uint32_t *values, uint32_t count)
{
    uint8_t *at = static_cast<uint8_t *>(payload) + offset;
    if (values == nullptr)
    {
        std::memset(at, 0, 4u * count);
        return;
    }
    std::memcpy(at, values, 4u * count);
}

ka_pal_gamma_block make_default_gamma()
{
    ka_pal_gamma_block b{};
    b.size = 1026;
    std::fill(std::begin(b.x_starts), std::end(b.x_starts), 32u);
    b.x_starts[0] = 0;
    std::fill(std::begin(b.lut_starts), std::end(b.lut_starts), 2u);
    b.lut_starts[0] = 0;
    std::fill(std::begin(b.step_exponents), std::end(b.step_exponents), 5u);
    b.step_exponents[0] = 4;
    b.lut[0] = 0;
    b.lut[1] = 16;
    for (uint32_t i = 2; i <= 1024; ++i)
    {
        b.lut[i] = 32 * (i - 1);
    }
    std::fill(b.lut + 1025, b.lut + ka_pal_gamma_lut_entries, 32767u);
    return b;
}

ka_pal_tonemap_block make_default_tonemap()
{
    ka_pal_tonemap_block b{};
    b.size = ka_pal_tonemap_lut_entries;
    std::fill(std::begin(b.lut), std::end(b.lut), 8192u);
    std::fill(std::begin(b.table3), std::end(b.table3), 4u);
    b.shift = 13;
    return b;
}

std::array<uint16_t, sample_points> make_positions()
{
    std::array<uint16_t, sample_points> p{};
    uint32_t i = 0;
    for (uint32_t segment = 0; segment < 6; ++segment)
    {
        const uint32_t end = segment < 5 ? segmented_x_starts[segment + 1] : 32768;
        for (uint32_t x = segmented_x_starts[segment]; x < end; x += 1u << segmented_steps[segment])
        {
            p[i++] = static_cast<uint16_t>(x);
        }
    }
    return p;
}

} // namespace

const ka_pal_gamma_block &ka_pal_gammatm_v3_default_gamma()
{
    static const ka_pal_gamma_block block = make_default_gamma();
    return block;
}

const ka_pal_tonemap_block &ka_pal_gammatm_v3_default_tonemap()
{
    static const ka_pal_tonemap_block block = make_default_tonemap();
    return block;
}

const uint16_t *ka_pal_gammatm_v3_gamma_positions()
{
    static const std::array<uint16_t, sample_points> positions = make_positions();
    return positions.data();
}

void ka_pal_gammatm_v3_segmented_layout(ka_pal_gamma_block *block)
{
    std::copy(std::begin(segmented_x_starts), std::end(segmented_x_starts), block->x_starts);
    std::copy(std::begin(segmented_lut_starts), std::end(segmented_lut_starts), block->lut_starts);
    std::copy(std::begin(segmented_steps), std::end(segmented_steps), block->step_exponents);
}

void ka_pal_gammatm_v3_set_gamma_lut(void *payload, uint32_t size, const uint32_t *lut, const uint32_t *x_starts,
                                     const uint32_t *lut_starts, const uint32_t *step_exponents)
{
    put_words(payload, ka_pal_gammatm_v3_gamma_size, &size, 1);
    put_words(payload, ka_pal_gammatm_v3_gamma_lut, lut, ka_pal_gamma_lut_entries);
    put_words(payload, ka_pal_gammatm_v3_gamma_x_starts, x_starts, 8);
    put_words(payload, ka_pal_gammatm_v3_gamma_lut_starts, lut_starts, 8);
    put_words(payload, ka_pal_gammatm_v3_gamma_step_exponents, step_exponents, 8);
}

void ka_pal_gammatm_v3_copy_gamma(void *payload, const ka_pal_gamma_block &block)
{
    ka_pal_gammatm_v3_set_gamma_lut(payload, block.size, block.lut, block.x_starts, block.lut_starts,
                                    block.step_exponents);
}

bool gammatm_v3_internal(void *payload, const float *curve, uint32_t size)
{
    if (curve == nullptr || size < 2 || size > 2048)
    {
        ka_log_write(0, "REZIR: ERROR: gammatm_v3_internal: gamma lut: copy_lut failed");
        return false;
    }
    ka_pal_gamma_block block{};
    ka_pal_gammatm_v3_segmented_layout(&block);
    block.size = size;
    if (size == ka_pal_gamma_segmented_entries || size == ka_pal_gamma_lut_entries)
    {
        for (uint32_t i = 0; i < size; ++i)
        {
            block.lut[i] = conv(curve[i]);
        }
    }
    else
    {
        const uint16_t *positions = ka_pal_gammatm_v3_gamma_positions();
        for (uint32_t i = 0; i < sample_points; ++i)
        {
            const float x = static_cast<float>(positions[i]) * static_cast<float>(size) / 32768.0f;
            const auto j = static_cast<uint32_t>(std::floor(x));
            const float t = x - static_cast<float>(j);
            // The last sample may land on the curve's last point: its neighbour is itself.
            const uint32_t next = std::min(j + 1, size - 1);
            block.lut[i] = conv((1.0f - t) * curve[std::min(j, size - 1)] + t * curve[next]);
        }
        block.lut[0] = conv(curve[0]);
        block.lut[sample_points] = conv(curve[size - 1]);
        block.size = ka_pal_gamma_segmented_entries;
    }
    ka_pal_gammatm_v3_copy_gamma(payload, block);
    return true;
}

void ka_pal_gammatm_v3_set_step_gamma(void *payload, float fraction)
{
    ka_pal_gamma_block block = ka_pal_gammatm_v3_default_gamma();
    const auto edge = ka_pal_clamp_to_field<int64_t>(std::trunc(static_cast<double>(block.size) * fraction), 0,
                                                     ka_pal_gamma_lut_entries);
    for (uint32_t i = 0; i < ka_pal_gamma_lut_entries; ++i)
    {
        block.lut[i] = static_cast<int64_t>(i) < edge ? 0u : 32767u;
    }
    ka_pal_gammatm_v3_copy_gamma(payload, block);
}

void ka_pal_gammatm_v3_copy_tonemap(void *payload, const ka_pal_tonemap_block &block)
{
    put_words(payload, ka_pal_gammatm_v3_tonemap_size, &block.size, 1);
    put_words(payload, ka_pal_gammatm_v3_tonemap_lut, block.lut, ka_pal_tonemap_lut_entries);
    put_words(payload, ka_pal_gammatm_v3_tonemap_table1, block.table1, 3);
    put_words(payload, ka_pal_gammatm_v3_tonemap_table2, block.table2, 3);
    put_words(payload, ka_pal_gammatm_v3_tonemap_table3, block.table3, 3);
    put_words(payload, ka_pal_gammatm_v3_tonemap_shift, &block.shift, 1);
}

bool ka_pal_gammatm_v3_set_tonemap(void *payload, const float *curve, uint32_t size)
{
    if (curve == nullptr || (size != 2048 && size != ka_pal_tonemap_lut_entries))
    {
        ka_pal_gammatm_v3_copy_tonemap(payload, ka_pal_gammatm_v3_default_tonemap());
        return true;
    }
    float m = 1.0f;
    for (uint32_t i = 0; i < size; ++i)
    {
        m = curve[i] > m ? curve[i] : m;
    }
    const int32_t shift = 15 - ka_pal_clamp_to_field<int32_t>(std::ceil(std::log2(m)), 0, 15);
    const float scale = std::exp2(static_cast<float>(shift));
    ka_pal_tonemap_block block{};
    block.size = size;
    for (uint32_t i = 0; i < size; ++i)
    {
        block.lut[i] = ka_pal_round_to<uint32_t>(curve[i] * scale, 0u, 32767u);
    }
    if (size == 2048)
    {
        block.lut[2048] = block.lut[2047];
    }
    std::fill(std::begin(block.table3), std::end(block.table3), 4u);
    block.shift = static_cast<uint32_t>(shift);
    ka_pal_gammatm_v3_copy_tonemap(payload, block);
    return true;
}

void ka_pal_ltm_convert_gamma_tone_map(const ka_pal_gamma_tone_map_input *input, float curve[15])
{
    if (input == nullptr || input->tone_map_lut_size != 2048)
    {
        if (input == nullptr)
        {
            ka_log_write(2, "REZIR: WARNING: gamma_tone_map is nullptr, using default configuration");
        }
        else
        {
            ka_log_write(2,
                         "REZIR: WARNING: gamma_tone_map size: %d and it's different than 2048. using default "
                         "configuration",
                         static_cast<int>(input->tone_map_lut_size));
        }
        std::copy(std::begin(ltm_default_curve), std::end(ltm_default_curve), curve);
        return;
    }
    const float *tm = input->tone_map;
    for (int32_t k = 0; k < 4; ++k)
    {
        curve[k] = tm[k];
    }
    curve[14] = tm[2047];
    for (int32_t k = 4; k < 14; ++k)
    {
        const int32_t prev = ltm_indices[k - 1], at = ltm_indices[k], next = ltm_indices[k + 1];
        const float mean = (tm[(prev + at + 1) / 2] + tm[at] + tm[(at + next) / 2]) / 3.0f;
        curve[k] = ka_pal_round(mean);
    }
}

void ka_pal_ltm_set_curve(const int32_t x[15], const int32_t y[14], const int32_t s[14], float curve[15],
                          int32_t slopes[14], float maximum, float slope_limit)
{
    const auto normalise = [maximum](float value, float divisor) {
        const float v =
            (divisor != 0.0f && std::isfinite(divisor)) ? ka_pal_round(value / divisor * 0.25f) : value * maximum;
        return std::clamp(v, 1.0f, maximum);
    };
    for (int32_t k = 0; k < 14; ++k)
    {
        curve[k] = normalise(curve[k], static_cast<float>(y[k]));
    }
    const float last_divisor =
        static_cast<float>(x[14]) - static_cast<float>(x[13]) * static_cast<float>(s[13]) + static_cast<float>(y[13]);
    curve[14] = normalise(curve[14], last_divisor);
    for (int32_t k = 1; k < 15; ++k)
    {
        const float dx = ltm_positions[k] - ltm_positions[k - 1];
        const float dy = curve[k] - curve[k - 1];
        const float slope = std::clamp(std::ceil(dy / dx * 256.0f), -slope_limit, slope_limit);
        slopes[k - 1] = ka_pal_round_to<int32_t>(slope, INT32_MIN, INT32_MAX);
        curve[k] = std::clamp(ka_pal_round((curve[k - 1] + dx * slope / 256.0f + curve[k]) / 2.0f), 1.0f, maximum);
    }
}

void ka_pal_oetf_block(const uint32_t x_starts[8], const uint32_t lut_starts[8], const uint32_t steps[8],
                       uint32_t count, ka_pal_block_utils::transfer_curve curve, ka_pal_gamma_block *block)
{
    block->size = count;
    std::copy(x_starts, x_starts + 8, block->x_starts);
    std::copy(lut_starts, lut_starts + 8, block->lut_starts);
    std::copy(steps, steps + 8, block->step_exponents);
    uint32_t segment = 0;
    for (uint32_t j = 0; j < ka_pal_gamma_lut_entries; ++j)
    {
        while (segment < 7 && lut_starts[segment + 1] > lut_starts[segment] && j >= lut_starts[segment + 1])
        {
            ++segment;
        }
        const double x = j + 1 >= count ? 32768.0
                                        : x_starts[segment] +
                                              static_cast<double>(j - lut_starts[segment]) * std::exp2(steps[segment]);
        block->lut[j] =
            j >= count
                ? 32767u
                : static_cast<uint32_t>(std::min(
                      std::floor(32768.0 * ka_pal_block_utils::transfer_value(curve, x / 32768.0) + 0.5), 32767.0));
    }
}
