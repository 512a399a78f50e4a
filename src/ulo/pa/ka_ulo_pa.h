// Parameter adaptor: turns one frame's white-balance and exposure results into the ISP's colour parameters (colour
// matrix with its sector matrices, channel gains, black levels, colour factor, grid ratio).
#pragma once

#include "cipr/ka_err.h"
#include "ulo/ka_ulo_results.h"

#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_statistics;
struct ka_mkn;
struct ka_ulo_brightness_curve;
struct ka_cmc_light_grids;
struct ka_ulo_light_params;

// Filled by the caller; every pointer may be null.
struct ka_ulo_pa_input
{
    const ka_ulo_awb_output *awb;
    const ka_ulo_ae_exposure_params *exposure;
    const float *gain_multipliers; // four
    uint8_t reduce_color;          // lower the colour factor by the tone curve's colour reduction
};

constexpr uint32_t ka_ulo_pa_max_sectors = 36;
constexpr uint32_t ka_ulo_pa_max_lights = 30; // of the characterisation's per-light colour grids

struct ka_ulo_pa_state
{
    ka_ulo_pa_output *result;
    ka_ulo_pa_compact_output *compact;
    ka_mkn *maker_note;
    const char *key;
    float *weights;
    uint32_t num_weights; // E
    ka_ulo_pa_output output;
    ka_ulo_pa_compact_output compact_output;
    ka_ulo_pa_sector_matrices sectors;
    ka_ulo_pa_color_grids grids;
    ka_ulo_pa_color_params params;
    float light_weights[ka_ulo_pa_max_lights];
    float blend; // q of the last blending
    // Trailing arrays: E weights, n sector keys, n matrices, the grids' planes, the colour-parameter entries.
};

// Maker-note records of the parameter adaptor.
enum : uint32_t
{
    ka_ulo_pa_mkn_weights = 114,
    ka_ulo_pa_mkn_color_matrix = 117,
    ka_ulo_pa_mkn_color_factor = 141,
    ka_ulo_pa_mkn_sectors = 169,
    ka_ulo_pa_mkn_adaptation_first = 224, // 224 to 230
    ka_ulo_pa_mkn_light_entries = 182,
    ka_ulo_pa_mkn_color_entries = 183,
    ka_ulo_pa_mkn_light_values = 184,
    ka_ulo_pa_mkn_color_values = 185,
};

ka_ulo_pa_state *ka_ulo_pa_init(const ka_ulo_tuning *tuning, ka_mkn *maker_note, const char *key);
void ka_ulo_pa_deinit(ka_ulo_pa_state *state);
void ka_ulo_pa_run_core(ka_ulo_pa_state *state, const ka_ulo_tuning *tuning, ka_ulo_statistics *statistics,
                        const ka_ulo_awb_output *awb, const ka_ulo_ae_exposure_params *exposure,
                        const float *gain_multipliers, uint8_t reduce_color);
// The compact result from the full one: the matrix, four black levels in the channel order of the colour filter
// (first green, red, blue, second green), the gains and the further fields.
void ka_ulo_pa_fill_compact(const ka_ulo_pa_output &full, int32_t color_order, ka_ulo_pa_compact_output *compact);

// The colour factor over the brightness curve: 64 without a curve, 32 without points (factor unchanged), else 0.
ka_err ka_ulo_pa_color_factor_from_brightness(float brightness, const ka_ulo_brightness_curve *curve, float *factor);
// 1.0 at x <= 0 falling linearly to 0.75 at x >= 0.85.
float ka_ulo_pa_ramp(float x);
// The 16 black levels at exposure key k and exposure product g from the characterisation's table of count
// entries (72 bytes each); false when the table is empty (out unchanged).
bool ka_ulo_pa_interpolate_black_level(const uint8_t *entries, uint32_t count, uint32_t k, float g, float out[16]);

// Colour adaptation towards a target white: strength and target ratios from the adaptation rows.
struct ka_ulo_pa_adaptation_row
{
    uint32_t brightness_low;
    uint32_t brightness_high;
    uint16_t cct;
    uint16_t a;           // 1.0 = 1024
    uint16_t b;           // 1.0 = 1024
    uint16_t percent_low; // non-adaptation percentage at low brightness
    uint16_t percent_high;
};
void ka_ulo_pa_adaptation_params(ka_mkn *maker_note, const ka_ulo_pa_adaptation_row *rows, uint32_t count, float cct,
                                 float brightness, float *strength, float *a, float *b);
void ka_ulo_pa_adaptation_matrix(float strength, float a, float b, uint32_t color_space, float out[9]);
void ka_ulo_pa_apply_matrix(const float p[9], uint32_t count, float (*matrices)[9]);
// One parameter-entry index per colour 0, 1 and 2 from the pattern of the characterisation's colour order (the
// default pattern without a colour-filter record) and the position map of the light parameters; a colour without a
// mapped position keeps its value. Nothing happens without the light parameters.
void ka_ulo_pa_color_indices(const ka_ulo_tuning *tuning, const ka_ulo_light_params *params, uint32_t indices[3]);

// Per-light colour data: the characterisation's per-light colour grids and the tuning's per-light parameter
// entries, mixed with the light weights of the white point (wx, wy) and faded towards neutral entries by the
// frame record's blend value q (returned; 0 without a frame record). Grids and entries are zero when the grid has
// more than 480 cells. light_weights holds ka_ulo_pa_max_lights values.
float ka_ulo_pa_blend_light_data(const ka_cmc_light_grids *grids27, const ka_ulo_light_params *params,
                                 const ka_ulo_statistics *statistics, float wx, float wy, ka_ulo_pa_color_grids *grids,
                                 float *light_weights, ka_ulo_pa_ir_model_entry *entries, uint32_t entry_count);
// Records 182 and 184: per characterisation light its id, weight and the values of its tuning entries at the
// colour indices; a light or entry the tuning does not hold gives zeros. Nothing is written without lights on both
// sides.
void ka_ulo_pa_write_maker_note(ka_mkn *maker_note, const ka_cmc_light_grids *grids27,
                                const ka_ulo_light_params *params, const float *light_weights,
                                const uint32_t indices[3]);
