// The record of the seventh-generation GDC block: output window, up to 16 per-view transforms, the lens-distortion
// table, projection, rotation, sensor transform and fill values, all in fixed point.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_gdc7_params
{
    uint32_t gdc_enable;
    uint32_t out_row_start;
    uint32_t out_col_start;
    uint32_t out_row_end;
    uint32_t out_col_end;
    int32_t view_matrix[16][4];
    int32_t view_perspective[16][2];
    int32_t view_offset[16][3];
    uint32_t view_id[16];
    uint32_t view_count;
    uint32_t ldc_lut[256];
    uint32_t frame_config_valid;
    int32_t rotation[9];
    int32_t proj_trig[2];
    int32_t proj_scale[2];
    uint32_t projection_type;
    uint32_t proj_inv_focal;
    uint32_t ldc_scale;
    uint32_t ldc_inv_scale;
    uint32_t ldc_shift;
    int32_t sensor_matrix[4];
    int32_t sensor_offset[2];
    uint32_t fill_value[3];
    int32_t rotation_offset[3];
    uint32_t proj_param_int;
    uint32_t proj_param_frac;
    uint32_t gdc_active;
    uint32_t input_height;
    uint32_t input_width;
    uint32_t GDC_SP_coord_conv_enable;
    uint32_t sysapi_flag;
    uint32_t reserved_zero;
    uint32_t reserved_end;
};
static_assert(sizeof(ka_pal_gdc7_params) == 1848);
static_assert(offsetof(ka_pal_gdc7_params, ldc_lut) == 664);
static_assert(offsetof(ka_pal_gdc7_params, rotation) == 1692);
static_assert(offsetof(ka_pal_gdc7_params, proj_param_frac) == 1816);
static_assert(offsetof(ka_pal_gdc7_params, reserved_zero) == 1840);

// The system-API structure the program group hands the kernel.
struct ka_pal_system_api_gdc7_t
{
    uint8_t coord_conv_disable; // 1: no coordinate conversion; the pipe geometry comes from the descriptor
    uint8_t flag_b;
};
