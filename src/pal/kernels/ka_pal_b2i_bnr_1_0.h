// The record of the Bayer noise-reduction block: a two-term noise model, per-channel gains, a small spatial
// kernel and, per Bayer channel, a five-segment radial gain table against the squared distance from the sensor
// centre.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_b2i_bnr_1_0_radial_table
{
    uint32_t x[6]; // squared radius after the radial shift, 0 .. 255
    uint32_t y[5]; // gain, 0 .. 1023
    int32_t slope[5];
};

struct ka_pal_b2i_bnr_1_0_params
{
    uint32_t enable;
    uint32_t noise_model[2];
    uint32_t channel_gains[4]; // gr, r, b, gb in 1/128
    uint32_t spatial_weights[4];
    uint32_t spatial_centre;
    uint32_t spatial_edge;
    uint32_t spatial_corner;
    uint32_t always_one;
    int32_t radial_x_offset;
    int32_t radial_y_offset;
    uint32_t radial_shift;
    ka_pal_b2i_bnr_1_0_radial_table radial[4]; // gr, r, b, gb
};
static_assert(sizeof(ka_pal_b2i_bnr_1_0_params) == 328);
static_assert(offsetof(ka_pal_b2i_bnr_1_0_params, channel_gains) == 12);
static_assert(offsetof(ka_pal_b2i_bnr_1_0_params, spatial_weights) == 28);
static_assert(offsetof(ka_pal_b2i_bnr_1_0_params, spatial_centre) == 44);
static_assert(offsetof(ka_pal_b2i_bnr_1_0_params, always_one) == 56);
static_assert(offsetof(ka_pal_b2i_bnr_1_0_params, radial_x_offset) == 60);
static_assert(offsetof(ka_pal_b2i_bnr_1_0_params, radial_shift) == 68);
static_assert(offsetof(ka_pal_b2i_bnr_1_0_params, radial) == 72);
static_assert(offsetof(ka_pal_b2i_bnr_1_0_params, radial) + 3 * sizeof(ka_pal_b2i_bnr_1_0_radial_table) == 264);
