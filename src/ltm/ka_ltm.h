// Local tone mapping: from a frame's half-resolution image, grid statistics or luminance image, the per-frame
// results the ISP-parameter step applies. Type 10 (the default) gives one tone curve per grid cell; type 0 a
// per-pixel gain map with a global curve; type 11 a global curve with a defog or equalisation gain lookup.
//
// Luminance and curve values are u16 in 0..32767; Q15 weights; curve gains Q6 (64 = 1.0); grid-curve slopes Q8.
// A state is used by one thread at a time; the library has no locks.
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"
#include "ltm/tme.h"

#include <cstddef>
#include <cstdint>

struct ka_mkn;
struct ka_ulo_ae_results;

constexpr uint32_t ka_ltm_type_gain_map = 0;
constexpr uint32_t ka_ltm_type_grid = 10;
constexpr uint32_t ka_ltm_type_curve = 11;

constexpr uint32_t ka_ltm_version_record = 4096;
constexpr uint32_t ka_ltm_max_samples = 133584; // of a luminance or level plane
constexpr uint32_t ka_ltm_max_cells = 500;
constexpr uint32_t ka_ltm_max_cols = 25;
constexpr uint32_t ka_ltm_max_rows = 20;

// --- Configuration (tuning records 711, 712, 716-719, 721) ---

struct ka_ltm_grid_block
{
    float cdf_strength;
    float max_slope;
    float zone[6];       // b0..b5
    float bias[3];       // dark, middle, bright; 0.5 neutral
    uint32_t input_mode; // 0 image, 1 grid statistics
};
static_assert(sizeof(ka_ltm_grid_block) == 48);

struct ka_ltm_curve_block
{
    float pct_mid;
    float pct_high;
    float pct_low;
    float detail_gain;
    float curve_gamma;    // exponent of the power-log curve
    float curve_headroom; // headroom of the power-log curve
    uint32_t curve_off;
    uint32_t blend_off;
    float lift_gain;
    float motion_norm;
    float mean_weight;
    float still_weight;
};
static_assert(sizeof(ka_ltm_curve_block) == 48);

struct ka_ltm_defog_block
{
    uint32_t defog_enable;
    float defog_strength;
    float defog_floor_pct;
    uint32_t lookup_off;
    float lookup_weight;
    float eq_cap;
    float defog_level;
    float eq_gain;
};
static_assert(sizeof(ka_ltm_defog_block) == 32);

struct ka_ltm_config
{
    uint32_t algo_type;
    uint32_t grid_mode; // 0..5
    uint32_t engine[35];
    ka_ltm_grid_block grid;
    uint32_t temporal[4];
    uint32_t level_count;
    ka_ltm_curve_block curve;
    ka_ltm_defog_block defog;
};

// --- Run input ---

struct ka_ltm_luma_stats
{
    uint32_t reserved[2];
    uint32_t width;
    uint32_t height;
    uint16_t luma_plane[ka_ltm_max_samples];
    uint16_t level[ka_ltm_max_samples];
};

struct ka_ltm_buffer
{
    void *data;
    uint32_t size; // bytes
};

// A half-resolution image of four u16 samples per pixel.
struct ka_ltm_image_desc
{
    uint8_t format;   // 6
    uint8_t reserved; // 0
    uint8_t container_bits;
    uint8_t bits; // significant bits of a sample
    uint32_t width;
    uint32_t height;
    uint32_t offset;  // bytes before the image
    uint32_t trailer; // bytes after it
    uint16_t row_extra_a;
    uint16_t row_extra_b;
    uint16_t pad_top;
    uint16_t pad_left;
    uint16_t pad_right;
    uint16_t pad_bottom;
    uint8_t flags[2];
    const ka_ltm_buffer *job;
};

// 20-byte cells: four u32 channels and a word not read.
struct ka_ltm_grid_stats32
{
    const uint8_t *data;
    uint32_t width;
    uint32_t height;
    uint32_t bits;
};

// 5-byte cells: four u8 channels and a byte not read.
struct ka_ltm_grid_stats8
{
    const uint8_t *data;
    uint16_t width;
    uint16_t height;
};

// Optional transfer curve of the grid algorithm; the two last words are only cached.
struct ka_ltm_transfer_curve
{
    uint32_t y[16];
    uint32_t x[16];
    uint32_t count;
    uint32_t extra[2];
};
static_assert(sizeof(ka_ltm_transfer_curve) == 35 * 4);

struct ka_ltm_input
{
    uint32_t reserved; // not read
    float ev;          // stops
    uint8_t strength_pct;
    const ka_ulo_ae_results *exposure;
    const ka_ltm_luma_stats *luma_stats;
    uint16_t width;
    uint16_t height;
    const ka_ltm_grid_stats8 *grid_stats8;
    const ka_ltm_grid_stats32 *grid_stats32;
    const ka_ltm_image_desc *image;
    const float *light; // [0] fixed-gain level, [1] mean-smoothing time in seconds
};

// --- Results ---

struct ka_ltm_cell_curve
{
    uint16_t x[8];     // 32768 + trunc(32767 v)
    uint16_t slope[7]; // Q8
    uint16_t y[7];     // trunc(32767 v)
};
static_assert(sizeof(ka_ltm_cell_curve) == 44);

struct ka_ltm_result
{
    ka_ltm_cell_curve cells[ka_ltm_max_cells];
    uint32_t grid_cols;
    uint32_t grid_rows;
    uint32_t block_size;
    float gain;
    float confidence;
};

struct ka_ltm_planes
{
    uint16_t gain_map[ka_ltm_max_samples];   // Q6
    uint16_t level_gain[ka_ltm_max_samples]; //
    tme_curve curve;
    uint16_t pad;
    tme_lookup lookup;
    uint32_t reserved[2];
    uint32_t blend_skip;
    uint32_t lift; // 0..2048
    uint32_t defog_on;
    float defog_value;
};
static_assert(sizeof(ka_ltm_planes) == 535344);
static_assert(offsetof(ka_ltm_planes, lookup) == 534540);

struct ka_ltm_state;

ka_ltm_state *ka_ltm_init(const ka_binary_data *tuning, ka_mkn *maker_note);
ka_err ka_ltm_run(ka_ltm_state *state, const ka_ltm_input *input, ka_ltm_result **result, ka_ltm_planes **planes);
ka_err ka_ltm_set_tuning(ka_ltm_state *state, const ka_binary_data *tuning);
void ka_ltm_deinit(ka_ltm_state *state);
const char *ka_ltm_get_version();

// The state's configuration and run count, for the control object's dumps and for tests.
const ka_ltm_config *ka_ltm_get_config(const ka_ltm_state *state);
uint32_t ka_ltm_get_frame_count(const ka_ltm_state *state);
// The configuration a tuning binary gives: 0, or 8 for a binary that fails the container check.
ka_err ka_ltm_read_config(const ka_binary_data *tuning, ka_ltm_config *config);
