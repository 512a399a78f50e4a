// The record of the network block: the run's downscale geometry, its tuning within the hardware's field widths,
// the system-API byte, the output depth mode and the metadata averager.
#pragma once

#include <cstdint>

// The payload: the run's words, then the tuning from csc_kernels to avg_data_shift in the input's order, then the
// system-API value, the depth mode and the metadata averager.
struct ka_pal_tvs_1_0_params
{
    int32_t bypass;
    int32_t bypass_network;
    int32_t metadata_bypass;
    int32_t scale_int_x;
    int32_t scale_frac_x;
    int32_t scale_int_y;
    int32_t scale_frac_y;
    int32_t input_width;
    int32_t input_height;
    int32_t network[1083]; // words 9..1091
    int32_t system_api_value;
    int32_t output_bpp_mode;
    int32_t metadata_avg_factor;
    int32_t metadata_avg_shift;
};
static_assert(sizeof(ka_pal_tvs_1_0_params) == 4384);

struct ka_pal_system_api_tvs_1_0_t
{
    uint8_t value;
};
