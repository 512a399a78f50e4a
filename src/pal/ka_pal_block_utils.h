// Utilities the kernels share, without state. Colour matrices are 3x3, row-major; per-channel values of a Bayer
// quad come in the order Gr, R, B, Gb.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_cmc_color_filter_record;
struct ka_pal_ae_weight_grid;

namespace ka_pal_block_utils
{

// Media-format codes naming the colour space of a stream or of a set of tuning matrices; any other code is
// treated as BT.709.
enum : uint32_t
{
    media_format_bt601 = 32,
    media_format_bt709 = 48,
    media_format_bt2020 = 64,
    media_format_bt2020_alt = 80,
    media_format_bt2100_ictcp = 84,
    media_format_p3 = 128,
    media_format_adobe_rgb = 144,
    media_format_custom = 240,
};

// Converts every matrix in place from the source colour space to the target one; nothing for count < 1.
void convert_matrices_gamut(float (*matrices)[9], int32_t count, uint32_t target_code, int32_t source_code);
// Each of the count matrices becomes the identity; nothing for count < 1.
void set_matrices_identity(float (*matrices)[9], int32_t count);

// out = a x b in the precision of each variant's name.
void matrix3_multiply_f32(const float a[9], const float b[9], float out[9]);
void matrix3_int_times_float(const int32_t a[9], const float b[9], float out[9]);
void matrix3_multiply_f64(const double a[9], const double b[9], double out[9]);
void matrix3_multiply_f64_f32(const double a[9], const float b[9], float out[9]);
void matrix3_multiply_f32_f64(const float a[9], const double b[9], float out[9]);
void matrix3_multiply_f32_to_f64(const float a[9], const float b[9], double out[9]);

// 0 with the inverse, or 8 with the determinant message and inv untouched for a (near-)singular matrix.
int32_t inverse3x3(const double in[9], double inv[9]);

// Per-channel noise carried through a colour matrix: squared matrix x diag(R, G, B noise) x inverse matrix.
void transform_noise_by_matrix(const float noise[4], const float matrix[9], float result[9]);

// Linear RGB-to-YUV coefficients (luma row, then U, then V) for the linear_rgb2luma mode (0 ... 2) and its Q15
// luma weights.
void calc_linear_rgb2yuv_coefs(uint32_t mode, const int32_t luma_coefs[3], const float wb_gains[4], const float ccm[9],
                               float coefs[9]);
// Mode 0's weight transform on its own: the weight row times the matrix.
void luma_weights_through_ccm(const int32_t weights[3], const float ccm[9], float out[3]);

// White-balance gains as the unsigned 4.12 record block, and the block's default channel configuration.
void wb_gains_to_fixed(const float gains[4], uint32_t block[8]);
void wb_default_config(uint32_t config[16]);

// Splits total by the weights, rounding each part; the first largest part takes the remainder so the parts add
// up to total exactly.
void distribute_total_by_weights(const float *weights, int32_t count, uint32_t total, int32_t *parts);

uint32_t blend_fixed(uint32_t a, uint32_t b, uint32_t weight, int32_t shift, uint8_t from_a);
int32_t round_shift_right(int32_t value, int32_t shift);
// from + (to - from) x weight / 2^16, the step rounded half up in magnitude (from 64 toward 32 with weight 2^15
// gives 48). The weight is 0 ... 2^16.
int32_t lerp_fixed(int32_t from, int32_t to, uint32_t weight_q16);
// 0.0 for a null table.
float table4x4_get(const float table[16], uint32_t row, uint32_t column);

// Statistics grids. Grid placement reads the descriptor's resolution history (output width and height), which
// the caller checks; sensor mode 1 is a 2x2 pattern, 2 a 4x4 one.

// Cell count and log2 block size for one frame dimension.
void calc_grid_and_block_size(int32_t size, int32_t min_cells, int32_t max_cells, uint32_t min_log2, uint32_t max_log2,
                              uint32_t *cells, uint32_t *log2_block);
uint32_t find_best_block_log2(uint32_t size, uint32_t max_log2, uint32_t min_log2, uint32_t max_cells,
                              uint32_t min_cells);
// The same from a block-size hint, the cell count rounded down to a multiple of 2^align_log2.
void calc_aligned_grid_and_block_size(int32_t size, int32_t min_cells, int32_t max_cells, uint32_t min_log2,
                                      uint32_t max_log2, uint32_t hint_log2, uint32_t *cells, uint32_t *log2_block,
                                      uint32_t align_log2);
// One axis of the legacy statistics grids, cells of 2^3 ... 2^8 pixels: max_cells of 256 pixels from large_size
// up, 16 of 8 below 128, else 16 ... max_cells cells from the hint log2(size / ratio).
void calc_statistics_axis(int32_t size, int32_t large_size, uint32_t ratio, int32_t max_cells, uint32_t *cells,
                          uint32_t *log2_block);
// log2(a / b) truncated and clamped to [lower, upper]; a ratio without a finite logarithm takes a bound.
int32_t calc_log2_ratio_clamped(uint32_t a, uint32_t b, int32_t upper, int32_t lower);

// Centres a grid on the frame, starts aligned to the sensor pattern; false (logged) when it does not fit.
bool ae_statistics_2_calculate_statistics_x_y_start_end_params(
    const ka_isp_vyr_run_kernels *run_kernel, int32_t min_x_start, int32_t min_y_start, int32_t grid_width,
    uint32_t log2_block_width, int32_t grid_height, uint32_t log2_block_height, uint32_t *x_start, uint32_t *x_end,
    uint32_t *y_start, uint32_t *y_end, int32_t sensor_mode, uint8_t width_halved, int32_t input_frame_width);
bool calculate_statistics_x_y_start_end_params(const ka_isp_vyr_run_kernels *run_kernel, int32_t min_x_start,
                                               int32_t min_y_start, int32_t grid_width, uint32_t log2_block_width,
                                               int32_t grid_height, uint32_t log2_block_height, uint32_t *x_start,
                                               uint32_t *x_end, uint32_t *y_start, uint32_t *y_end, int32_t sensor_mode,
                                               uint8_t width_halved);

// AE statistics.
void ae_statistics_2_get_sensor_mode(const ka_cmc_color_filter_record *cfa, uint32_t *sensor_mode, uint8_t *quad_a,
                                     uint8_t *quad_b);
bool ae_statistics_2_pattern_rows_mixed(const ka_cmc_color_filter_record *cfa, uint8_t quad_a);
void ae_statistics_2_calc_frame_size(int32_t width, uint32_t height, uint32_t width_reduction,
                                     uint32_t height_reduction, uint8_t width_halved, uint32_t *frame_width,
                                     uint32_t *frame_height);
void ae_statistics_2_set_channel_map(const ka_cmc_color_filter_record *cfa, int32_t sensor_mode, uint8_t quad_a,
                                     uint8_t quad_b, uint32_t map[16]);
void ae_statistics_2_set_channel_values(uint32_t values[8], uint32_t value, uint8_t quad_b);
// Spreads the weights round-robin over the eight arrays of 96; weights of 1 for a grid it cannot use.
void set_ae_weight_grid(const ka_pal_ae_weight_grid *grid, int32_t min_cells, int32_t max_cells, uint32_t out_width,
                        int32_t out_height, int32_t min_weight, int32_t max_weight, uint32_t *out[8]);
// The exposure statistics' weights: a grid of 256 ... 768 cells spread over eight planes of 96 words, weights
// 0 ... 15.
void set_ae_weight_planes(const ka_pal_ae_weight_grid *grid, uint32_t out_width, int32_t out_height,
                          uint32_t planes[8][96]);
bool is_grid_size_valid(const ka_pal_ae_weight_grid *grid, uint32_t min_width, uint32_t max_width, uint32_t min_height,
                        uint32_t max_height);

// Filter-response statistics.
void get_frame_width_class(const ka_isp_vyr_run_kernels *run_kernel, uint32_t *width_class);
// The focus statistics' two fixed filters, seven words each: the wide low-pass and the narrow one.
inline constexpr uint32_t af_awb_fr_filter_wide[7] = {12, 19, 26, 33, 37, 254, 1023};
inline constexpr uint32_t af_awb_fr_filter_narrow[7] = {6, 1, 15, 35, 51, 192, 510};
void af_awb_fr_set_shifts(int32_t log2_block_width, int32_t log2_block_height, uint32_t shifts[7]);
void af_awb_fr_set_defaults(uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d, uint32_t first[4], uint32_t second[4]);
void af_awb_fr_set_default_values_8(uint32_t a[4], uint32_t b[4], uint32_t c[4], uint32_t d[4]);
void af_awb_fr_set_default_color_masks(uint32_t *a, uint32_t *b, uint32_t *c);
void af_awb_fr_set_filter_defaults(uint32_t *coefficients[7], uint32_t *thresholds[7], uint32_t normalisation[7]);
void copy_value_to_four(const uint32_t *value, uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d);

// Colour-filter descriptions.
void get_sensor_mode(const ka_cmc_color_filter_record *cfa, uint32_t *sensor_mode);
void get_awb_pattern_flag(const ka_cmc_color_filter_record *cfa, uint32_t *flag);
// Resets the given description (a kernel's own copy) and colour-ID block for the orders the ISP reads as 2x2.
void reset_color_order(ka_cmc_color_filter_record *cfa, uint8_t ids[16], uint8_t flag);
int32_t remap_cmc_pattern_to_crop(uint32_t table[16], uint16_t x_offset, uint8_t y_offset);
void rotate_table4x4_columns(uint32_t table[16]);
void rotate_table4x4_rows(uint32_t table[16]);

// A frame side less the crops on both its edges; crops that leave nothing give 0, never a wrapped size.
uint32_t cropped_size(int32_t size, int32_t before, int32_t after);

// Output over cropped input per axis, and their mean.
void calc_scale_factors(const ka_isp_vyr_run_kernels *run_kernel, float out[3]);

// Lens shading. Gains are u16 with shift fraction bits; resampled tables hold (g - 1) x 2048 in [0, 32767].
// Input planes of more than 128 x 128 entries and outputs of more than 64 x 64 are refused: nothing is written.
inline constexpr uint32_t lsc_max_input_entries = 128 * 128;
inline constexpr uint32_t lsc_table_side = 64;

// Frame sides up to 63 x 256 pixels give at most 64 grid points per axis.
inline constexpr uint32_t lsc_max_frame_side = 16128;
// One axis of the shading grid: log2 of the cell size (ceil(log2(size / divisor)) within 3..8) and the points,
// ceil(size / cell) + 1.
void lsc_grid_axis(float size, float divisor, uint32_t *log2_block, uint32_t *cells);
// Sizes the shading grid for the output resolution and resamples the channel tables onto it (each output table
// cleared to 64 x 64 zeros first); bypass = 1 without a descriptor, its resolution history or its enable.
void lsc_calculate_grid(const ka_isp_vyr_run_kernels *run_kernel, int32_t mode, const uint16_t *tables[16],
                        uint16_t shift, uint32_t in_width, uint32_t in_height, uint32_t *out_tables[16],
                        uint32_t *bypass, uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *grid_width,
                        uint32_t *grid_height, uint32_t *log2_block_width, uint32_t *log2_block_height,
                        uint8_t average_pairs);
void lsc_resample_table(const uint16_t *table, uint32_t in_height, uint32_t in_width, uint8_t shift, uint32_t *table64,
                        uint32_t out_height, uint32_t out_width);
void lsc_resample_table_pair(const uint16_t *table_a, const uint16_t *table_b, uint32_t in_height, uint32_t in_width,
                             uint8_t shift, uint32_t *table64, int32_t out_height, int32_t out_width);
void lsc_resample_table_stride(const uint16_t *table, uint32_t in_height, uint32_t in_width, uint8_t shift,
                               uint32_t *out, uint32_t out_height, int32_t out_width);
// Moves per-channel entries of a 4x4 cell from one colour order's positions to another's; 0, or 64 for an order
// without positions (out untouched for an unknown source, cleared for an unsupported target).
int32_t remap_channels_to_color_order(const uint64_t in[16], uint32_t source_code, uint64_t out[16],
                                      int32_t target_code);

// Curve fitting. A piecewise-linear fit works on at most 512 samples and 16 knots; slopes are fixed point with
// slope_shift fractional bits per data index, bounded by {max, min}.
inline constexpr int32_t pwl_max_samples = 512;
inline constexpr int32_t pwl_max_knots = 16;

struct pwl_slope_settings
{
    uint32_t slope_shift;
    // A caller whose curve is sampled more finely (the radial chromatic-aberration model: 1,024 samples) raises it.
    int32_t max_samples = pwl_max_samples;
};

struct pwl_fit_params
{
    uint32_t vertical_error; // non-zero: vertical distances; 0: perpendicular ones
    uint32_t refine;         // 1: one refinement pass over the free knots
    double max_error_threshold;
    double curvature_threshold;
};

// Fits m knots to n samples: knots_x[m], knots_y[m - 1] and slopes[m - 1]. 0, or -1 (logged, nothing written)
// when n or m is outside its limits.
int32_t pwl_fit_model(const pwl_slope_settings &settings, const pwl_fit_params &params, const int32_t slope_bounds[2],
                      const double *data, int32_t n, uint32_t *knots_x, int32_t *knots_y, int32_t *slopes, int32_t m);
void pwl_quantize_slopes(uint8_t slope_shift, const uint32_t *knots_x, int32_t *values, int32_t *slopes,
                         const double *exact_values, int32_t count, const int32_t slope_bounds[2]);
void pwl_find_max_error(const pwl_fit_params &params, const double *data, const uint32_t *knots_x,
                        const double *knots_y, int32_t segments, int32_t *point, int32_t *insert_position);
void pwl_refine_knots(const double *data, uint32_t *knots_x, double *knots_y, const uint32_t *fixed, int32_t count);
void curve16_to_pwl8(const uint32_t x[16], const uint32_t y[16], uint32_t shift, uint32_t knots_x[8],
                     uint32_t knots_y[7], uint32_t slopes[7]);
// Least squares of y = c1 x + c2 x^2 + c3 x^3 + c4 x^4 into coefficients[1 .. 4]; coefficients[0] is the
// caller's. No samples, or positions that cannot separate the terms, give a flat fit (all four 0).
void fit_polynomial(double coefficients[5], const double *x, const float *y, int32_t n);
// A normalised width x height Gaussian (each at most 16; nothing written otherwise), row-major.
void make_gaussian_table(uint32_t width, uint32_t height, float sigma, float *table);
void interpolate_profile_pair(uint32_t first[10], uint32_t second[10], const int32_t a[4], const int32_t b[4]);

// Insertion into a fixed-capacity array: [begin, end] moves one place up, value goes to begin. False (logged,
// the array untouched) when begin or end + 1 is outside the capacity or begin > end.
bool array_insert_f64(double *array, uint64_t capacity, uint64_t begin, uint64_t end, double value);
bool array_insert_u32(uint32_t *array, uint64_t capacity, uint64_t begin, uint64_t end, uint32_t value);
bool array_insert_u32_i(uint32_t *array, int32_t capacity, int32_t begin, int32_t end, uint32_t value);
bool array_insert_at_f64(double *array, uint64_t capacity, uint64_t index, double value);
bool array_insert_at_u32(uint32_t *array, uint64_t capacity, uint64_t index, uint32_t value);

// Image-enhancement filters. Ramps are Q10 slopes over 15-bit levels, limited to +-0xFFFFF; the sharpening
// parameters are enable, threshold, radius, amount, osc_limit, osc_texture_edge_sensitivity.
float bicubic_weight(float x, float a);
// The scalers' filter tables, Q10 words (1024 = 1.0) from tap 0: kernel type 0 a tent ramp of tent_width taps over
// the scale divisor (tent_width x 128 / divisor entries, from 1024 / tent_width down toward 0), 1 the Keys cubic with
// a = kernel_width / 100 at cubic_count entries from x = 0 in steps of 2 / cubic_count, 2 a single tap, 3 the
// two-lobe Lanczos over the tent's entries; the remaining entries 0. Every value is rounded half away from zero and
// limited to +-limit. The output scalers accumulate the ramp and the cubic position in single precision; the
// downscalers (exact) start the ramp at 1024 / tent_width in whole numbers and compute each entry from its index.
struct scaler_table_shape
{
    int32_t kernel_type;
    int32_t kernel_width;
    int32_t tent_width;
    int32_t divisor;
    int32_t cubic_count;
    int32_t limit;
    bool exact;
};
// False for another kernel type: the table is left as it was.
bool scaler_filter_table(const scaler_table_shape &shape, int32_t *table, int32_t entries);
// Six taps by squared distance 0, 1, 2, 4, 5, 8 of a zero-sum 5x5 kernel with gain 63 at the centre.
void make_usm_kernel_5x5(const int32_t params[], int32_t taps[6]);
// The IR-model excess of the 3A results (run data field 18): 1, or, when the value at byte 64 exceeds the threshold
// value at threshold_offset, 1 + max(m - z, 0) / max(1, q), m the largest IRmodelOffset of entries 0-2 (of those
// the entry count at byte 16 holds), z the value at byte 32 and q the threshold. False (excess untouched) without the model or its entry array.
bool ir_model_excess(const void *ir_model, size_t threshold_offset, double *excess);
// The same kernel with another centre gain (255 for the 8-bit taps of the temporal filters).
void make_usm_kernel_5x5(const int32_t params[], int32_t taps[6], float gain);
void set_rising_ramp_q10(const int32_t params[], uint32_t knots[], uint32_t values[], int32_t slopes[]);
void set_falling_ramp_q10(const int32_t params[], uint32_t knots[], uint32_t values[5], int32_t slopes[]);
// Samples the curve at 15-bit positions into the table; false (nothing written) for a null curve or table, or a
// len of 0 or above 2048.
bool resample_curve_to_table(const int32_t *positions, const float *curve, uint32_t len, uint32_t *table, int32_t count,
                             float max_value, int32_t max_out, int32_t scale, uint8_t position_weighted);
void fill_u32(uint32_t *table, int32_t n, uint32_t value);

// A segmented table: entry j of segment s holds the output for the input base_level[s] + ((j - start_bin[s]) <<
// step[s]); the segments cover entries start_bin[0] .. entries - 1 in order.
struct segmented_scheme
{
    uint32_t segments;
    uint32_t entries;
    uint32_t base_level[8];
    uint32_t step[8];
    uint32_t start_bin[8];
};
// The tone kernels' 385-entry scheme: 128, 64, 64, 64 and 64 entries in steps of 16 to 256 from 0, 2048, 4096,
// 8192 and 16384; its last entry (384) is the caller's.
inline constexpr segmented_scheme tone_scheme_385 = {
    5, 384, {0, 2048, 4096, 8192, 16384}, {4, 5, 6, 7, 8}, {0, 128, 192, 256, 320}};
// The built-in transfer curves, sampled at x = k / 2047 (k = 0 ... 2047) and cut or rounded to five decimals;
// the last sample is exactly 1.
inline constexpr uint32_t transfer_curve_samples = 2048;
enum class transfer_curve : uint8_t
{
    srgb,
    bt709,
    hlg,
    power_256_563,
    power_1_2_2,
    power_1_2_4,
    linear,
};
enum class decimals : uint8_t
{
    truncated,
    rounded,
};
const float *builtin_transfer_curve(transfer_curve curve, decimals rule);
// The curve's value at x in 0 ... 1.
double transfer_value(transfer_curve curve, double x);
// The input level of each of the scheme's entries.
void segmented_positions(const segmented_scheme &scheme, int32_t *positions);
// The scheme's eight segment words each (segments past its own repeat its last one).
void segmented_words(const segmented_scheme &scheme, uint32_t base_level[8], uint32_t step[8], uint32_t start_bin[8]);

// Picture controls and colour effects folded in place into a fixed-point RGB-to-YUV set: nine coefficients
// (row 0 luma) with coefficient_bits fraction bits and three offsets with offset_bits; the utilities clamp what
// they change to +-(2^bits - 1) unless noted.
struct ka_pal_csc_config
{
    int32_t *coefficients;
    uint32_t coefficient_bits;
    int32_t *offsets;
    uint32_t offset_bits;
};

enum : uint32_t
{
    csc_effect_sepia = 32,
    csc_effect_fixed_matrix = 64,
    csc_effect_negative = 128,
    csc_effect_monochrome = 1024,
    csc_effect_chroma_tint = 2048,
};

void csc_apply_brightness(const ka_pal_csc_config &set, int8_t manual_brightness);
void csc_apply_contrast(const ka_pal_csc_config &set, int8_t manual_contrast);
void csc_apply_hue(const ka_pal_csc_config &set, int8_t manual_hue);
void csc_apply_saturation(const ka_pal_csc_config &set, int8_t manual_saturation, float saturation_factor);
// Chroma rows scaled and offset without clamping.
void csc_apply_chroma_tint(const ka_pal_csc_config &set);
// The negative for full-range RGB input: offsets carry the inverted range, every coefficient negated.
void csc_apply_negative(const ka_pal_csc_config &set);
// The negative by luma offset alone; the coefficients are negated without clamping.
void csc_apply_negative_luma_offset(const ka_pal_csc_config &set);
// Chroma rows through the sepia matrix, without clamping; luma row and offsets untouched.
void csc_apply_sepia(const ka_pal_csc_config &set);
// Hue and saturation as one rotation, the result in Q14 whatever the set's coefficient bits.
void csc_apply_hue_saturation_q14(const ka_pal_csc_config &set, int8_t manual_hue, int8_t manual_saturation,
                                  float saturation_factor);

} // namespace ka_pal_block_utils

namespace pal
{
bool ka_pal_common_calculate_af_awb_frstatistics_grid_height_per_slice(int32_t grid_height_per_slice,
                                                                       int32_t grid_width, uint32_t *out);
}

// The entry ka_pal_compute_<name> of a family whose members differ only by their input: it hands the input's
// `bypass` (null without an input) to the family's body (run kernel, bypass, payload).
#define KA_PAL_BYPASS_FAMILY_ENTRY(name, body)                                                                         \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_##name##_input *input,        \
                                  void *output)                                                                        \
    {                                                                                                                  \
        return body(run_kernel, input != nullptr ? &input->bypass : nullptr, output);                                  \
    }
