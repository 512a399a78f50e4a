// The statistics store of one 3A library handle: two banks of copied frame statistics (ordinary and flash-lit
// frames), the values derived from them on demand under their own locks, the percentile keys the algorithms
// register, filter histories, metering weights, the lens-shading tables last applied, light tables from the
// tuning, and the small operations the algorithms share on all of this.
#pragma once

#include "cipr/ka_err.h"
#include "imath/ka_ulo_region.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/ka_ulo_results.h"

#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_history;
struct ka_ulo_af_pdaf_grid;
struct ka_cmc_color_filter_record;
struct ka_cmc_lens_shading;
struct ka_cmc_light_grids;
struct ka_ulo_awb_tuning;
struct ka_ulo_color_locus;

// ---------------------------------------------------------------------------------------------------------------
// What the caller hands over once per frame.

struct ka_ulo_rgbs_grid
{
    uint8_t *cells; // 5 bytes per cell: Gr, R, B, Gb, saturated count; row-major
    uint16_t width;
    uint16_t height;
    uint8_t shading_corrected;
    uint8_t input_flag;
};

struct ka_ulo_hdr_rgbs_grid
{
    uint32_t *cells; // five u32 per cell in the order of the 8-bit grid
    uint32_t width;
    uint32_t height;
    uint32_t bit_depth;
    uint8_t shading_corrected;
};

struct ka_ulo_af_grid
{
    uint16_t width;
    uint16_t height;
    uint16_t block_width;
    uint16_t block_height;
    int32_t *filter_response_1;
    int32_t *filter_response_2;
};

constexpr uint32_t ka_ulo_hist_arrays = 6;
constexpr uint32_t ka_ulo_hist_max_bins = 256;

struct ka_ulo_histogram
{
    uint32_t num_bins;
    uint32_t *arrays[ka_ulo_hist_arrays];
    uint32_t totals[ka_ulo_hist_arrays];
};
static_assert(sizeof(ka_ulo_histogram) == 80);

constexpr uint32_t ka_ulo_face_words = 25;
constexpr uint32_t ka_ulo_max_faces = 10;
constexpr int32_t ka_ulo_face_space = 8192;

struct ka_ulo_face
{
    uint32_t words[ka_ulo_face_words]; // 0..3 rectangle (left, top, right, bottom), 4 roll in degrees
};
static_assert(sizeof(ka_ulo_face) == 100);

struct ka_ulo_face_list
{
    int32_t count;
    ka_ulo_face *faces;
    uint8_t face_flag_a;
    uint8_t face_flag_b;
    uint32_t kind;
};

struct ka_ulo_aux_grid
{
    uint32_t count;
    uint8_t *block; // 16 bytes
    uint32_t *values;
    uint8_t *bytes;
    uint16_t width;
    uint16_t height;
};

struct ka_ulo_grid16
{
    uint16_t *values;
    uint16_t width;
    uint16_t height;
    float value_a;
    float value_b;
};

struct ka_ulo_statistics_input
{
    uint64_t frame_id;
    uint64_t frame_timestamp; // microseconds
    const ka_ulo_ae_results *frame_ae_results;
    const void *frame_af_record; // 24 bytes
    ka_ulo_rgbs_grid *const *rgbs_grids;
    uint32_t num_rgbs_grids;
    const ka_ulo_hdr_rgbs_grid *hdr_rgbs_grid;
    ka_ulo_af_grid *const *af_grids;
    uint32_t num_af_grids;
    ka_ulo_histogram *const *histograms;
    uint32_t num_histograms;
    const ka_ulo_pa_output *frame_pa_output;
    const ka_ulo_face_list *faces;
    uint32_t orientation;
    const void *frame_aux_record; // 24 bytes
    const ka_ulo_sa_output *frame_sa_output;
    ka_ulo_aux_grid *const *aux_grids;
    uint32_t num_aux_grids;
    const ka_ulo_grid16 *grid16;
    uint8_t flash_lit;
    // The frame's phase-detection grid (may be null); read during the frame's runs, not copied.
    const ka_ulo_af_pdaf_grid *pdaf_grid;
};

// ---------------------------------------------------------------------------------------------------------------
// The statistics set of a bank, read by every run of the frame.

struct ka_ulo_stats_input_entry
{
    ka_ulo_ae_exposure_params *exposure;
    ka_ulo_ae_sensor_params *sensor_exposure;
    ka_ulo_rgbs_grid *rgbs_grid;
    ka_ulo_rgbs_grid *rgbs_grid_uncorrected;
    ka_ulo_af_grid *af_grid;
    ka_ulo_histogram *histogram;
    float distance_from_convergence;
    uint8_t converged;
};

struct ka_ulo_stats_conversion;

struct ka_ulo_statistics
{
    uint64_t frame_id;
    uint64_t frame_timestamp;
    ka_ulo_stats_input_entry *inputs;
    uint32_t num_inputs;
    ka_ulo_hdr_rgbs_grid *hdr_grid;
    ka_ulo_hdr_rgbs_grid *hdr_grid_uncorrected;
    uint32_t flicker_mode;
    ka_ulo_aux_grid **aux_grids;
    ka_ulo_face_list *faces;
    ka_ulo_ae_flash *flashes;
    uint32_t num_flashes;
    void *frame_af_record;
    ka_ulo_stats_conversion *conversion;
    uint8_t grid_changed;
    uint8_t weight_grid_changed;
    uint8_t initialised;
    uint32_t orientation;
    void *frame_aux_record;
    ka_ulo_pa_output *pa_output;
    ka_ulo_grid16 *grid16;
    uint8_t region_hold;
    uint8_t flash_lit;
    uint8_t face_decision;
    float exposure_change_ratio;
    uint8_t scene_change;
    int32_t recovery_countdown;
    int32_t light_level;
    uint8_t two_exposure;
    uint8_t long_exposure_selector;
    // Level scale of the converted levels (0 or below: none), set by the tone curve where it must be neutral.
    float level_scale;
    // The scene brightness is to be compared with its filtered history (a brightness jump holds the curve).
    uint8_t brightness_check;
    // A colour chart is in view (the tone curve's chart detector, with hysteresis).
    uint8_t chart_detected;
    // The frame's phase-detection grid, as handed in (null without one).
    const ka_ulo_af_pdaf_grid *pdaf_grid;
    // Where the focus run sends the lens, as a distance in mm (written by the run for the other algorithms).
    uint16_t focus_distance;
};

// ---------------------------------------------------------------------------------------------------------------
// Values the algorithms pass to each other through bank 0 of the store, from one run to the next.

struct ka_ulo_stats_exchange
{
    uint8_t gbce_feedback_on = 0;     // the tone curve feeds an exposure scale back
    float gbce_exponent = 0.0f;       // exponent of the last tone curve
    float colour_reduction = 0.0f;    // read by the parameter adaptor
    uint8_t focus_byte = 0;           // read by auto focus
    float gbce_exposure_scale = 1.0f; // exposure scale asked of auto exposure, at most 1
    uint32_t gbce_feedback_kind = 0;  // 1 or 2, how the scale was found
    float ae_gain_product = 0.0f;     // written by auto exposure
    uint8_t gbce_dvs = 0;             // stabilisation is on
    float gbce_exponent_floor = 0.0f; // lowest exponent the tone curve uses
    uint8_t gbce_checkerboard = 0;    // a checkerboard fills the view
    uint8_t ae_feedback_lock = 0;     // auto exposure takes no scale (the tone curve then feeds 1)
    uint8_t flicker_analysis = 0;     // switch of the flicker analysis
    uint8_t flicker_flag = 0;         // written by auto exposure
};

// The exchange fields of the set's store; null without statistics or store.
ka_ulo_stats_exchange *ka_ulo_stats_get_exchange(const ka_ulo_statistics *set);

// ---------------------------------------------------------------------------------------------------------------
// Store.

constexpr uint32_t ka_ulo_stats_max_grid = 200;
constexpr uint32_t ka_ulo_stats_max_inputs = 5;
constexpr uint32_t ka_ulo_stats_key_rows = 3;
constexpr uint32_t ka_ulo_stats_max_keys = 20;
constexpr uint32_t ka_ulo_stats_mutexes = 14;
constexpr uint32_t ka_ulo_stats_max_lights = 15;
constexpr uint32_t ka_ulo_stats_event_rings = 5;
constexpr uint32_t ka_ulo_stats_ring_entries = 20;
constexpr uint32_t ka_ulo_stats_max_windows = 20;

// Mutex of each lazily computed value.
enum : uint32_t
{
    ka_ulo_stats_mutex_exposure = 0,
    ka_ulo_stats_mutex_brightness = 1,
    ka_ulo_stats_mutex_low_light = 2,
    ka_ulo_stats_mutex_grid = 3,
    ka_ulo_stats_mutex_focus_change = 5,
    ka_ulo_stats_mutex_frame_difference = 6,
    ka_ulo_stats_mutex_faces = 7,
    ka_ulo_stats_mutex_unshaded = 9,
    ka_ulo_stats_mutex_grid16_histogram = 10,
    ka_ulo_stats_mutex_unshaded_histogram = 11,
    ka_ulo_stats_mutex_scene_flag = 12,
    ka_ulo_stats_mutex_highlight = 13,
};

struct ka_ulo_stats_key_row
{
    uint32_t count;
    float keys[ka_ulo_stats_max_keys]; // ascending
};

struct ka_ulo_stats_key_table
{
    ka_ulo_stats_key_row rows[ka_ulo_stats_key_rows];
};

struct ka_ulo_stats_shading_tables
{
    uint16_t *planes[16]; // per 4x4 pattern position, row-major; null without a channel
    uint16_t width;
    uint16_t height;
    uint32_t fraction_bits;
    uint32_t color_order;
    uint8_t updated;
    float attenuation;
};

struct ka_ulo_stats_sensor_events
{
    struct
    {
        const void *entries;
        uint32_t count;
    } lists[ka_ulo_stats_event_rings];
};

// The refinement of the shading adaptor's light weights by the frame's statistics: created with the store's tuning
// when the module has lens-shading grids and the shading adaptor runs in mode 2 or higher.
constexpr uint32_t ka_ulo_sa_window_records = 96;
constexpr uint32_t ka_ulo_sa_score_arrays = 7;

struct ka_ulo_sa_window_record
{
    float *scores[ka_ulo_sa_score_arrays]; // one score per light each
    uint16_t *values;                      // one per light
    float fill;
    uint16_t row;
    uint16_t column;
    uint16_t slot;
};

struct ka_ulo_sa_refinement
{
    uint32_t light_count;                                     // n
    uint16_t *weights;                                        // n
    uint16_t *scores;                                         // n
    ka_ulo_sa_light_weight light_table[ka_ulo_sa_max_lights]; // becomes the shading result's
    int8_t light_map[16];             // per light-source id 1..16 the light's index, -1 for none
    uint32_t grid_width, grid_height; // of the statistics last prepared
    uint32_t max_width, max_height;
    uint32_t window_factor_rows, window_factor_columns; // 4 x 6, or 6 x 4 for a grid higher than wide
    float window_factors[24];
    float step_x, step_y;
    float *input_exposure;   // per statistics input, 1.0
    float *input_saturation; // per statistics input
    uint32_t num_inputs;
    ka_ulo_sa_window_record *windows[ka_ulo_sa_window_records];
    int32_t window_position; // ring position, -1 before the first window
    float *initial_scores;   // n, 301.0
    int32_t *votes;          // n
    float confidence;
    float result_flag;
    // Usable colour temperatures by scene brightness.
    uint32_t brightness_count;
    uint32_t *brightness_points;
    uint16_t *lower_temperatures;
    uint16_t *upper_temperatures;
};

// Null when an allocation fails.
ka_ulo_sa_refinement *ka_ulo_sa_refinement_create(const ka_cmc_lens_shading *lens_shading, uint32_t max_width,
                                                  uint32_t max_height, uint32_t max_inputs,
                                                  const ka_ulo_awb_tuning *awb);
void ka_ulo_sa_refinement_destroy(ka_ulo_sa_refinement *refinement);

// The older form of the sensor events: the same five lists, the fourth of 24-byte entries {u64 time, u32 value,
// 4 reserved bytes, u64 value} in place of the current 56-byte ones.
struct ka_ulo_stats_sensor_events_v1
{
    struct
    {
        const void *entries;
        uint32_t count;
    } lists[ka_ulo_stats_event_rings];
};

struct ka_ulo_stats_store;

// With a null store a new one; with a store only the maker note and key are replaced. Then the tuning update;
// null for max inputs 0, on allocation failure, or when the update fails (the store is then destroyed).
ka_ulo_stats_store *ka_ulo_stats_store_init(ka_ulo_stats_store *store, ka_ulo_tuning *tuning, uint32_t max_width,
                                            uint32_t max_height, uint32_t max_inputs, ka_mkn *maker_note,
                                            const char *record_key);
void ka_ulo_stats_store_deinit(ka_ulo_stats_store *store);
ka_err ka_ulo_stats_store_set_tuning(ka_ulo_stats_store *store, ka_ulo_tuning *tuning);

// Read-only views for the algorithms and the tests.
ka_ulo_stats_key_table *ka_ulo_stats_store_key_table(ka_ulo_stats_store *store);
uint32_t ka_ulo_stats_store_current_bank(const ka_ulo_stats_store *store);
void ka_ulo_stats_store_limits(const ka_ulo_stats_store *store, uint32_t *max_width, uint32_t *max_height,
                               uint32_t *max_inputs);
ka_ulo_stats_shading_tables *ka_ulo_stats_store_shading(ka_ulo_stats_store *store);
const ka_ulo_ae_weight_grid *ka_ulo_stats_store_weight_grid(const ka_ulo_stats_store *store);
// Light table A (pairs), count, and temperatures (null when a light has none).
uint32_t ka_ulo_stats_store_light_table(const ka_ulo_stats_store *store, const float (**pairs)[2],
                                        const float **temperatures);
// The shading adaptor's refinement object (null unless the tuning created one).
ka_ulo_sa_refinement *ka_ulo_stats_store_refinement(ka_ulo_stats_store *store);
// The bank's mutex handle (the tests hold one to prove what waits on it).
void *ka_ulo_stats_store_mutex(ka_ulo_stats_store *store, uint32_t bank, uint32_t index);
ka_ulo_stats_store *ka_ulo_stats_get_store(const ka_ulo_statistics *set);

ka_err ka_ulo_tuning_row_insert_key(ka_ulo_stats_key_table *table, uint32_t row, float key);
int32_t ka_ulo_stats_lookup_int(const ka_ulo_statistics *set, uint32_t row, float key, const float *values);
float ka_ulo_stats_lookup_float(const ka_ulo_statistics *set, uint32_t row, float key, const float *values);

ka_ulo_statistics *ka_ulo_stats_get_reference_set(const ka_ulo_statistics *set);
ka_ulo_statistics *ka_ulo_stats_get_flash_set(const ka_ulo_statistics *set);

uint8_t ka_ulo_stats_config_bit0(const ka_ulo_statistics *set);
uint8_t ka_ulo_stats_config_flag_2(const ka_ulo_statistics *set);
uint8_t ka_ulo_stats_config_flag_4(const ka_ulo_statistics *set);
uint8_t ka_ulo_stats_config_flag_8(const ka_ulo_statistics *set);
uint8_t ka_ulo_stats_config_flag_16(const ka_ulo_statistics *set);
uint8_t ka_ulo_stats_config_byte(const ka_ulo_statistics *set);


ka_err ka_ulo_stats_push_sensor_events(ka_ulo_stats_store *store, const ka_ulo_stats_sensor_events *events);
// Entry j back from the newest of a sensor-event ring (its count of the last push in *count), null beyond it.
const void *ka_ulo_stats_store_event(const ka_ulo_stats_store *store, uint32_t ring, uint32_t j, uint32_t *count);

// ---------------------------------------------------------------------------------------------------------------
// Intake.

ka_ulo_statistics *ka_ulo_stats_convert(ka_ulo_stats_store *store, uint64_t frame_id, uint64_t frame_timestamp,
                                        const ka_ulo_ae_results *frame_ae_results, const void *frame_af_record,
                                        ka_ulo_rgbs_grid *const *rgbs_grids, uint32_t num_rgbs_grids,
                                        const ka_ulo_hdr_rgbs_grid *hdr_rgbs_grid, ka_ulo_af_grid *const *af_grids,
                                        uint32_t num_af_grids, ka_ulo_histogram *const *histograms,
                                        uint32_t num_histograms, const ka_ulo_pa_output *frame_pa_output,
                                        const ka_ulo_face_list *faces, uint32_t orientation,
                                        const void *frame_aux_record, const ka_ulo_sa_output *frame_sa_output,
                                        ka_ulo_aux_grid *const *aux_grids, uint32_t num_aux_grids,
                                        const ka_ulo_grid16 *grid16, uint8_t flash_lit);
// 32 for a missing argument; the colour-order error; 8 when the table size differs from the grid's.
ka_err ka_ulo_stats_apply_shading(const ka_ulo_stats_shading_tables *tables, ka_ulo_rgbs_grid *destination,
                                  const ka_ulo_rgbs_grid *source);
ka_err ka_ulo_stats_apply_shading_wide(const ka_ulo_stats_shading_tables *tables, ka_ulo_hdr_rgbs_grid *destination,
                                       const ka_ulo_hdr_rgbs_grid *source);
// Resamples the store's tables to width x height in place (the planes hold the store's maximum).
ka_err ka_ulo_stats_shading_resample(ka_ulo_stats_shading_tables *tables, uint16_t width, uint16_t height,
                                     uint16_t *work);

// ---------------------------------------------------------------------------------------------------------------
// Derived values.

struct ka_ulo_stats_grid_conversion
{
    ka_ulo_histogram *plain;
    float sum_percentiles[ka_ulo_stats_max_keys];
    float luma_percentiles[ka_ulo_stats_max_keys];
    float luma_mean;
    uint32_t max_bin;
    uint16_t saturated_mean;
    ka_ulo_histogram *second;
    float second_percentiles_4[ka_ulo_stats_max_keys];
    float second_percentiles_5[ka_ulo_stats_max_keys];
    float second_mean;
    uint32_t second_max_bin;
};

struct ka_ulo_stats_face_region
{
    uint32_t word6;
    ka_ulo_rect face; // grid cells, right and bottom exclusive
    ka_ulo_rect sample;
    ka_ulo_histogram histogram;
    float percentiles_4[ka_ulo_stats_max_keys];
    float percentiles_5[ka_ulo_stats_max_keys];
    float percentiles_6[ka_ulo_stats_max_keys];
    float mean_6;
    float area_ratio;
    uint8_t *mask;
    uint16_t mask_width;
    uint16_t mask_height;
    float word23;
    uint8_t word24_set;
    uint8_t uneven_lighting;
};

struct ka_ulo_stats_face_regions
{
    uint32_t count;
    ka_ulo_stats_face_region *entries;
};

// Percentiles (in bins) of counts at the row's keys, and the mean; 32 for null counts.
ka_err ka_ulo_stats_hist_percentiles(const ka_ulo_stats_key_row *row, const uint32_t *counts, uint32_t total,
                                     uint32_t bins, float *percentiles, float *mean);

uint32_t ka_ulo_stats_get_exposure_product(ka_ulo_statistics *set, uint32_t input);
float ka_ulo_stats_get_scene_brightness(ka_ulo_statistics *set);
uint8_t ka_ulo_dsd_detect_08(ka_ulo_statistics *set);
ka_ulo_stats_grid_conversion *ka_ulo_stats_get_rgbs_grid(ka_ulo_statistics *set, uint32_t input);
const uint8_t *ka_ulo_stats_get_luma_plane(ka_ulo_statistics *set, uint32_t input);
float ka_ulo_stats_luma_band_mean(ka_ulo_statistics *set, uint32_t first_bin, uint32_t last_bin, uint32_t inputs);
uint8_t ka_ulo_stats_get_frame_difference(ka_ulo_statistics *set);
uint8_t ka_ulo_stats_get_flag_byte(ka_ulo_statistics *set);
ka_ulo_stats_face_regions *ka_ulo_stats_get_face_regions(ka_ulo_statistics *set, uint32_t input);
ka_ulo_rgbs_grid *ka_ulo_stats_get_converted_sa(ka_ulo_statistics *set, uint32_t input);
ka_ulo_histogram *ka_ulo_stats_get_sa_histogram(ka_ulo_statistics *set, uint32_t input);
ka_ulo_histogram *ka_ulo_stats_get_grid16_histogram(ka_ulo_statistics *set);
float ka_ulo_stats_get_brightness_aux(ka_ulo_statistics *set);
uint8_t ka_ulo_stats_get_input_flag(const ka_ulo_statistics *set, uint32_t input);
uint32_t ka_ulo_stats_middle_index(const ka_ulo_statistics *set);

// The wide grid: its conversion (histograms of up to 4096 bins), the largest value a channel can reach for the
// last input, the grid without lens shading and its face regions.
ka_ulo_stats_grid_conversion *ka_ulo_stats_get_wide_grid(ka_ulo_statistics *set);
uint32_t ka_ulo_stats_wide_grid_max_value(const ka_ulo_statistics *set, const ka_cmc_color_filter_record *color_filter);
ka_ulo_hdr_rgbs_grid *ka_ulo_stats_get_converted_sa_wide(ka_ulo_statistics *set);
ka_ulo_stats_face_regions *ka_ulo_stats_get_face_regions_wide(ka_ulo_statistics *set);

// Smoothed share (0..100) of the 8 x 6 blocks of input 0's focus grid whose level changed since the last frame.
uint8_t ka_ulo_dsd_detect_10(ka_ulo_statistics *set);
// Smoothed highlight level of a face against the frame (grid conversion C, face regions R or null); the
// flatness level smoothed beside it is read with ka_ulo_stats_get_flatness_level after this call.
float ka_ulo_stats_get_highlight_level(ka_ulo_statistics *set, const ka_ulo_stats_grid_conversion *conversion,
                                       const ka_ulo_stats_face_regions *regions);
float ka_ulo_stats_get_flatness_level(const ka_ulo_statistics *set);
// 1 when the first face has stayed where it is, lit as before, long enough to be trusted.
uint8_t ka_ulo_stats_get_scene_flag(ka_ulo_statistics *set);

// ---------------------------------------------------------------------------------------------------------------
// Coordinate mapping between frames (rectangles {left, top, right, bottom}).

struct ka_coord_rect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct ka_coord_point
{
    int32_t x;
    int32_t y;
};

// ---------------------------------------------------------------------------------------------------------------
// Shared operations.

float ka_ulo_exposure_product(const ka_ulo_ae_exposure_params *exposure);
float ka_ulo_hist_last_ratio(const ka_ulo_histogram *histogram);
uint32_t ka_ulo_ae_histogram_limit(const ka_ulo_statistics *set, const ka_ulo_histogram *histogram, float factor,
                                   uint32_t row, float key, const float *values);
// Light-source weights around a white point (N pairs of table A for mode 0, table B for mode 1).
ka_err ka_ulo_stats_compute_weights(const float (*table_a)[2], const float (*table_b)[2], const float *temperatures,
                                    uint32_t count, const ka_ulo_statistics *set, const float white_point[2],
                                    float *weights, uint32_t table_mode, float *q, const float *decay_record);
void ka_ulo_scale_array(float *values, uint32_t count, float a, float b);
// The matrices are row-major 3x3; sector matrices n (at most 36) of them; weights receives one per entry.
void ka_ulo_pa_blend_matrices_by_weights(float result[9], const ka_ulo_statistics *set, uint32_t entries,
                                         uint32_t sectors, const float white_point[2], float (*sector_matrices)[9],
                                         float *weights);
void ka_ulo_pa_blend_matrices_by_cct(float result[9], const ka_ulo_statistics *set, uint32_t entries, uint32_t sectors,
                                     const float white_point[2], float (*sector_matrices)[9], float *weights,
                                     const ka_ulo_color_locus *locus);
void ka_ulo_pa_blend_cmc_matrices(float result[9], const ka_ulo_statistics *set, const float white_point[2],
                                  float *weights);
float ka_ulo_stats_face_centring_factor(const ka_ulo_statistics *set);
int64_t ka_ulo_stats_face_centred_time(ka_ulo_statistics *set, uint32_t time);
float ka_ulo_af_atan_curve(int32_t x);
bool ka_ulo_stats_brightness_changed(ka_ulo_statistics *set, int8_t skip, float reference, float divisor, int8_t skip2);
uint8_t ka_ulo_stats_face_kind_flag(const ka_ulo_statistics *set, uint8_t value);
uint32_t ka_ulo_stats_get_recent_events(const ka_ulo_statistics *set, uint64_t t_min, uint64_t t_max, uint32_t n,
                                        void *out);
// The first value of the per-light information (the characterisation's per-light grid record, at most 30 lights)
// of each light-source id, -1.0 where there is none: 64 once a light has none or a negative one, 32 for a missing
// argument, else 0.
// Flash-mix percentages: one value per flash unit of the module (at most two), each unit's share of the target
// chromaticity of the set's second record; both values 50.0 without units.
void ka_ulo_stats_get_histogram_midpoints(const ka_ulo_statistics *set, float out[ka_ulo_ae_max_flashes]);

// Six float planes behind an 80-byte header, laid out at a bump pointer.
struct ka_ulo_stats_float_planes
{
    uint64_t reserved_0;
    float *planes[6];
    uint8_t reserved_1[24];
};
static_assert(sizeof(ka_ulo_stats_float_planes) == 80);
// Lays out the header and six arrays of n floats (each padded to 8 bytes) at *bump and moves *bump past them.
ka_ulo_stats_float_planes *ka_ulo_stats_fill_planes(uint8_t **bump, uint32_t n);

// Share of the masked cells of a face region whose luminance in input 0's plane lies in [low, high].
float ka_ulo_stats_region_band_fraction(ka_ulo_statistics *set, uint8_t low, uint8_t high,
                                        const ka_ulo_stats_face_region *region);

// Levels at the landmarks of each face that carries them (words 8 and 9, 10 and 11: two points in face space,
// both non-zero): the darkest colour-corrected level of the 3 x 3 cells around each point, around the point
// halfway between them, and around the point below that halfway point by their distance, on the perpendicular.
struct ka_ulo_stats_face_landmark
{
    uint8_t valid;
    ka_coord_point points[2]; // grid cells
    uint8_t point_levels[2];
    uint8_t middle_level;
    uint8_t below_level;
};

struct ka_ulo_stats_landmark_list
{
    uint32_t count; // one entry per face of the set, at most 10
    ka_ulo_stats_face_landmark entries[ka_ulo_max_faces];
};

// Null without faces, input 0's grid or colour parameters; the list is the set's, rewritten by each call.
ka_ulo_stats_landmark_list *ka_ulo_stats_face_landmarks(ka_ulo_statistics *set);

ka_err ka_ulo_cmc_light_temperatures(const ka_cmc_light_grids *light_information, const uint32_t *light_ids, uint32_t n,
                                     float *out);

// Rounding of a mapped coordinate; divisions otherwise truncate toward zero.
enum : uint32_t
{
    ka_coord_round_down = 0,
    ka_coord_round_up = 1,
    ka_coord_round_nearest = 2,
};
// What a mapping gives when either system has an extent below 1.
constexpr int32_t ka_coord_invalid = INT32_MIN;

// A face record as the face lists carry it: its rectangle, then three landmark points among bytes the mapping
// leaves alone.
struct ka_coord_face_record
{
    ka_coord_rect rect;
    uint8_t reserved_16[40];
    ka_coord_point point_a; // 56
    ka_coord_point point_b; // 64
    uint8_t reserved_72[4];
    ka_coord_point point_c; // 76
    uint8_t reserved_84[16];
};
static_assert(sizeof(ka_coord_face_record) == 100);

struct ka_coord_face_list
{
    int32_t count;
    ka_coord_face_record *records;
};

// Maps a point from the source system to the destination system; (ka_coord_invalid, ka_coord_invalid) when
// either system is empty.
ka_coord_point ka_coord_map_point(const ka_coord_rect *source, const ka_coord_rect *destination, ka_coord_point point,
                                  uint32_t rounding);
// Equal systems copy the rectangle; otherwise left/top round up and right/bottom down, held inside the
// destination (ka_coord_invalid in all four fields when either system is empty).
void ka_coord_map_rect(const ka_coord_rect *source, const ka_coord_rect *rect, const ka_coord_rect *destination,
                       ka_coord_rect *out);
// Every record in place: the rectangle as ka_coord_map_rect does, the three points to the nearest.
void ka_coord_map_rects(ka_coord_face_list *list, const ka_coord_rect *source, const ka_coord_rect *destination);

// ---------------------------------------------------------------------------------------------------------------
// Window regions: the colour-corrected histogram of a window of input 0's grid, made once per window and frame.

struct ka_ulo_stats_window_region
{
    ka_coord_rect window; // as requested, face space
    ka_ulo_histogram histogram;
    float percentiles_4[ka_ulo_stats_max_keys];
    float percentiles_5[ka_ulo_stats_max_keys];
    float percentiles_6[ka_ulo_stats_max_keys];
    float mean_6;
    uint32_t size; // sum of the cells' weights
};

// Null for an empty window, without input 0's grid, or once 20 windows were made for the frame.
ka_ulo_stats_window_region *ka_ulo_stats_get_window_region(ka_ulo_statistics *set, const ka_coord_rect *window);
