// The legacy gamma and tone-map record and its tone-map folding.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ka_pal_vyr_gammatm_gamma_points = 385;
inline constexpr uint32_t ka_pal_vyr_gammatm_tm_points = 513;
inline constexpr uint32_t ka_pal_vyr_gammatm_curve_samples = 2048;

struct ka_pal_vyr_gammatm_params
{
    uint32_t enable;
    uint32_t gamma_before_tm;
    uint32_t reserved_2;
    uint32_t reserved_3;
    uint32_t const_4;
    uint32_t gamma_lut_valid;
    uint32_t seg_start_x[5];
    uint32_t seg_log2_step[5];
    uint32_t seg_end_index[6];
    uint32_t gamma_lut[ka_pal_vyr_gammatm_gamma_points];
    uint32_t tm_lut_valid;
    uint32_t reserved_408;
    uint32_t const_409;
    uint32_t reserved_410;
    uint32_t tm_lut_count;
    uint32_t tone_map_lut[ka_pal_vyr_gammatm_tm_points];
    uint32_t padding;
};
static_assert(offsetof(ka_pal_vyr_gammatm_params, gamma_lut) == 22 * 4);
static_assert(offsetof(ka_pal_vyr_gammatm_params, tone_map_lut) == 412 * 4);
static_assert(sizeof(ka_pal_vyr_gammatm_params) == 3704);

// A curve of `length` samples onto the table's axis points (1/32768 of the curve per unit); gain mode weighs each
// neighbour by its sample position. False when the source is missing or its length is not in 1 ... 2048.
bool ka_pal_gammatm_resample(const int32_t *axis, const float *source, uint32_t length, uint32_t *output, int32_t count,
                             float source_maximum, int32_t output_maximum, int32_t scale, uint8_t gain_mode);

// Tone-map gains above 4 move the curve's samples; gains within 0 ... 4 leave it as it is.
void ka_pal_gammatm_apply_tm(const float *tone_map, float *curve, uint32_t tone_map_length, uint32_t curve_length);
