// Builders of the parameter-layer input records that the ISP-control run derives from the 3A results: colour,
// white balance, black levels and the image controls; exposure, tone, format, geometry and bookkeeping. Each
// writes one record {u32 id; u32 size; payload} at the write position and returns its size, or writes nothing and
// returns 0. Payload words a builder does not set keep what the buffer held.
#pragma once

#include "cipr/ka_err.h"
#include "graph/gqmz_rundesc.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ulo/ka_ulo_gbce.h"
#include "ulo/ka_ulo_results.h"

#include <cstdint>

// Input ids and the record sizes (header included) the parameter layer accepts for them.
enum : uint32_t
{
    ka_isp_vyr_id_pa_gains = 34710,
    ka_isp_vyr_id_wb_gains = 25130,
    ka_isp_vyr_id_shading_table = 12936,
    ka_isp_vyr_id_bnlm_model = 8767,
    ka_isp_vyr_id_xnr4_model = 4787,
    ka_isp_vyr_id_vcud_model = 33093,
    ka_isp_vyr_id_black_level_pattern = 45196,
    ka_isp_vyr_id_black_levels = 45582,
    ka_isp_vyr_id_hdr_black_levels = 43060,
    ka_isp_vyr_id_sharpening = 35527,
    ka_isp_vyr_id_noise_reduction = 33507,
    ka_isp_vyr_id_ir_model = 45817,
    ka_isp_vyr_id_image_effects = 43173,
    ka_isp_vyr_id_digital_gain = 39047,
    ka_isp_vyr_id_gamma = 32569,
    ka_isp_vyr_id_acm = 51448,
    ka_isp_vyr_id_ccm = 30009,
    ka_isp_vyr_id_gdc5_view = 13205,
    ka_isp_vyr_id_stats_circle = 57916,
    ka_isp_vyr_id_exposures = 13749,
    ka_isp_vyr_id_debug_info = 12967,
    ka_isp_vyr_id_call_info = 28030,
    ka_isp_vyr_id_af_blending = 20593,
    ka_isp_vyr_id_media_format = 34135,
    ka_isp_vyr_id_rgb2yuv = 5291,
    ka_isp_vyr_id_ltm = 47936,
};

enum : uint32_t
{
    ka_isp_vyr_size_gains = 24,
    ka_isp_vyr_size_black_level_pattern = 72,
    ka_isp_vyr_size_black_levels = 24,
    ka_isp_vyr_size_level_strength = 16,
    ka_isp_vyr_size_ir_model = 464,
    ka_isp_vyr_size_image_effects = 40,
    ka_isp_vyr_size_acm = 984,
    ka_isp_vyr_size_ccm = 48,
    ka_isp_vyr_size_digital_gain = 16,
    ka_isp_vyr_size_gamma = 16408,
    ka_isp_vyr_size_gdc5_view = 232,
    ka_isp_vyr_size_stats_circle = 24,
    ka_isp_vyr_size_exposures = 224,
    ka_isp_vyr_size_debug_info = 16,
    ka_isp_vyr_size_call_info = 16,
    ka_isp_vyr_size_af_blending = 16,
    ka_isp_vyr_size_media_format = 8344,
    ka_isp_vyr_size_rgb2yuv = 48,
    ka_isp_vyr_size_shading_table = 262168,
    ka_isp_vyr_size_bnlm_model = 80,
    ka_isp_vyr_size_radial_model = 64,
};

inline constexpr uint32_t ka_isp_vyr_gamma_lut_max = 2048;
inline constexpr uint32_t ka_isp_vyr_exposure_max = 10;
inline constexpr uint32_t ka_isp_vyr_acm_sector_max = 24;
inline constexpr uint32_t ka_isp_vyr_gain_stage_digital = 3;

// Writes the record header {id, size}.
void ka_isp_vyr_write_record_header(uint8_t *at, uint32_t id, uint32_t size);

// Colour, black levels and controls.
uint32_t ka_isp_vyr_write_pa_gains(uint8_t *at, const ka_ulo_pa_output *pa);
uint32_t ka_isp_vyr_write_wb_gains(uint8_t *at, const float gains[4]);
uint32_t ka_isp_vyr_write_black_level_pattern(uint8_t *at, const float black_levels[16]);
uint32_t ka_isp_vyr_write_black_levels(uint8_t *at, const float black_levels[16], int32_t color_order);
uint32_t ka_isp_vyr_write_hdr_black_levels(uint8_t *at, const uint32_t levels[4]);
uint32_t ka_isp_vyr_write_level_strength(uint8_t *at, uint32_t id, uint32_t level, int32_t strength);
uint32_t ka_isp_vyr_write_ir_model(uint8_t *at, const ka_ulo_pa_color_params *model);
uint32_t ka_isp_vyr_write_image_effects(uint8_t *at, uint32_t effect, float brightness_level, float saturation_factor,
                                        const int8_t manual[4]);
uint32_t ka_isp_vyr_write_acm(uint8_t *at, const ka_ulo_pa_sector_matrices *acm);
uint32_t ka_isp_vyr_write_ccm(uint8_t *at, const ka_ulo_pa_output *pa);
// ACM format code to the parameter layer's media-format code.
uint32_t ka_isp_vyr_media_format_code(uint32_t format_code);

// Exposure, tone, format and geometry.
uint32_t ka_isp_vyr_write_digital_gain(uint8_t *at, float gain);
uint32_t ka_isp_vyr_write_gamma(uint8_t *at, const ka_ulo_gbce_output *gbce);
uint32_t ka_isp_vyr_write_gdc5_view(uint8_t *at, const uint8_t *view);
uint32_t ka_isp_vyr_write_stats_circle(uint8_t *at, uint32_t center_x, uint32_t center_y, uint32_t radius);
uint32_t ka_isp_vyr_write_exposures(uint8_t *at, const ka_ulo_ae_output *ae);
uint32_t ka_isp_vyr_write_debug_info(uint8_t *at, uint32_t run_count);
uint32_t ka_isp_vyr_write_call_info(uint8_t *at, uint64_t timestamp);
uint32_t ka_isp_vyr_write_af_blending(uint8_t *at, const ka_ulo_ae_output *ae);
uint32_t ka_isp_vyr_write_media_format(uint8_t *at, uint32_t media_format);
uint32_t ka_isp_vyr_write_rgb2yuv(uint8_t *at, const int32_t *coefficients);

// The statistics circle of the characterisation's statistics-mask record: false without one.
bool ka_isp_vyr_stats_circle(const ka_cmc *cmc, uint32_t *center_x, uint32_t *center_y, uint32_t *radius);

// Exposure 0's parameter record, or null without one.
const ka_ulo_ae_exposure_params *ka_isp_vyr_first_exposure(const ka_ulo_ae_output *ae);
// The value of the first kind-3 gain stage of the record: true when there is one.
bool ka_isp_vyr_digital_stage(const ka_ulo_ae_exposure_params *params, float *gain);

// last total exposure / exposure i's for every exposure: 0 (also for no exposures); 32 for a missing argument,
// more than 10 exposures or an exposure without its parameter record (the values before it are written).
ka_err ka_isp_vyr_exposure_ratios(const ka_ulo_ae_output *ae, float out[10]);

// (a - (b + c)) / (d - (e + f)) in 1/65,536 steps, held to 1.0 .. just under 32.
float ka_isp_vyr_scale_q16(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
void ka_isp_vyr_fill_stream_info(ka_isp_vyr_stream_info *info, uint32_t count, const ka_isp_vyr_run_kernels *kernels,
                                 const uint8_t *stream_crop, const uint8_t *sensor_frame);
void ka_isp_vyr_fill_tnr7_sizes(uint32_t sizes[4], uint32_t count, const ka_isp_vyr_run_kernels *kernels);
void ka_isp_vyr_clear_tnr7_sizes(uint32_t sizes[4]);
