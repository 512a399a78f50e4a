// Local tone mapping: the state and the algorithm entry points the library's modules share.
#pragma once

#include "ltm/ka_ltm.h"
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>

struct ka_ulo_history;

constexpr uint32_t ka_ltm_core_scratch_bytes = 1345800;
constexpr uint32_t ka_ltm_core_temporal_bytes = 804552;
constexpr uint32_t ka_ltm_grid_values = 1500; // three exponents for each of 500 cells
constexpr uint32_t ka_ltm_table_size = 32768;

struct ka_ltm_grid_work
{
    ka_ulo_history *history;
    float exponents[ka_ltm_grid_values];
    float prev_exponents[ka_ltm_grid_values];
    float table_out[ka_ltm_table_size];
    float table_in[ka_ltm_table_size];
    ka_ltm_transfer_curve curve_cache;
};

struct ka_ltm_luma_view
{
    const uint16_t *plane;
    uint16_t *own_buffer; // not used: the view always reads a statistics record
    uint32_t own_capacity;
    uint32_t width;
    uint32_t height;
};

struct ka_ltm_core
{
    uint16_t *scratch;  // ka_ltm_core_scratch_bytes
    uint16_t *cells;    // prev_mean, mean_state, pct_state
    uint16_t *temporal; // ka_ltm_core_temporal_bytes
};

struct ka_ltm_state
{
    ka_mkn *maker_note;
    const char *mkn_key;
    ka_ltm_config config;
    ka_ltm_result *result;
    ka_ltm_planes *planes;
    ka_ltm_luma_view luma;
    ka_ltm_core core;
    uint32_t frame_count;
    ka_ltm_grid_work *grid_work;
    ka_tme_handle *tme;
    uint16_t last_width;
    uint16_t last_height;
    uint32_t grid_mode_seen;
    ka_ltm_result result_area;
    ka_ltm_planes planes_area;
    char key[ka_mkn_key_length + 1];
};

// Exposure values of the 3A step's exposure result: g_l, the gain of the first stage of kind 1 of the first
// exposure, and r, the last exposure's amount over the first's. Both 1.0 without a usable record.
struct ka_ltm_exposure_values
{
    float g_l;
    float r;
};
ka_ltm_exposure_values ka_ltm_exposure_values_of(const ka_ulo_ae_results *exposure);

void ka_ltm_config_defaults(ka_ltm_config *config);

// Grid tone curves (type 10).
ka_ltm_grid_work *ka_ltm_grid_work_create();
void ka_ltm_grid_work_reset(ka_ltm_grid_work *work);
void ka_ltm_grid_work_destroy(ka_ltm_grid_work *work);
// The grid bin of every 16-bit sample value 0..max_sample of an image whose full scale is max_value (at least
// max_sample, at most 2^32 - 1): the bin of table_in at v 32767 / max_value, 31 at most.
void ka_ltm_grid_sample_bins(const float *table_in, uint64_t max_value, uint32_t max_sample, uint8_t *bins);

ka_err ka_ltm_grid_tone_curves(uint16_t width, uint16_t height, const ka_ltm_image_desc *image,
                               const ka_ltm_grid_stats8 *stats8, const ka_ltm_grid_stats32 *stats32,
                               const ka_ulo_ae_results *exposure, const ka_ltm_transfer_curve *transfer,
                               const ka_ltm_grid_block *grid, uint32_t grid_mode, ka_ltm_grid_work *work,
                               uint32_t frame_count, ka_ltm_result *result);

// Engine-driven paths (types 0 and 11); the luminance view is set.
void ka_ltm_run_gain_map(ka_ltm_state *state, const ka_ltm_input *input);
ka_err ka_ltm_run_curve(ka_ltm_state *state, const ka_ltm_input *input);
// The frame parameters of type 0 from the engine block (published for tests).
void ka_ltm_engine_params(const ka_ltm_config *config, const ka_ltm_input *input, uint32_t frame_count, float r,
                          float g_l, tme_frame_params *params);

// The temporal stage's parameters of type 0 from the temporal block, the exposure gain g_l and the frame gain
// just written (published for tests).
void ka_ltm_temporal_params(const ka_ltm_config *config, uint32_t frame_count, float g_l, float gain,
                            tme_temporal_params *params);

// Gain-lookup curves of type 11.
struct ka_ltm_defog_buffers
{
    uint16_t *dark;    // engine plane 3
    uint16_t *scratch; // engine plane 4
    float *values;     // engine double plane
};
void ka_ltm_defog_curve(const ka_ltm_luma_stats *stats, const ka_ltm_defog_block *defog, uint16_t *prev_curve,
                        const uint16_t *image, tme_lookup *lookup, const ka_ltm_defog_buffers *buffers, int32_t q_l,
                        float e, uint32_t warmup);
void ka_ltm_equalisation_curve(const ka_ltm_luma_stats *stats, uint16_t *prev_curve, const uint16_t *image,
                               uint16_t *scratch, tme_lookup *lookup, int32_t q_l, float e, float eq_cap, float eq_gain,
                               uint32_t warmup);
uint32_t ka_ltm_lookup_slope_shift(const tme_lookup *lookup);
// The knee (t_k, y_k) of the transmission remapping f, f(0) = 0.6 and f(1) = 1, for a defog strength.
void ka_ltm_defog_knee(float strength, float *t_k, float *y_k);
// Equalisation strength from the spread of the level plane's upper percentiles.
float ka_ltm_equalisation_strength(int32_t p92, int32_t p95, int32_t p98, int32_t p99, float eq_gain, float eq_cap);
