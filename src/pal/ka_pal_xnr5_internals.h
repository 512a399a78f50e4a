// Noise base functions, white-balance factor curves, radial gain and limits of the five-band XNR5 filter.
//
// Noise levels are in a log unit of 128 steps per halving of the relative noise (-128 log2 v, 0 ... 1023) over a
// 10-bit intensity axis; one five-knot curve of that kind serves every band and channel, the kernels differing
// only by the shift mode and the bands they pass. Everything is stateless; the kernels own every buffer.
#pragma once

#include <cstdint>

struct ka_pal_exposure_input;
struct ka_pal_dol_input;
struct ka_pal_shading_table_input;

// Band levels as the noise model takes them.
enum : int32_t
{
    ka_pal_xnr5_band_vlf = 1,
    ka_pal_xnr5_band_lf = 2,
    ka_pal_xnr5_band_mf = 3,
    ka_pal_xnr5_band_hf = 4,
    ka_pal_xnr5_band_vhf = 5,
};

inline constexpr int32_t ka_pal_xnr5_table_size = 32;

struct ka_pal_xnr5_basefunc
{
    int32_t x[5];
    int32_t y[4];
    int32_t slope[4];
    int32_t normfactor_y;
    int32_t normfactor_uv;
};
static_assert(sizeof(ka_pal_xnr5_basefunc) == 15 * 4);

struct ka_pal_xnr5_channel_state
{
    float curve[32];
    float factor_d[16];
    float factor_e[16];
    float factor_f[16];
    // Start and end of the R, GR and B gain axes, in that order.
    float wbg_range[6];
};
static_assert(sizeof(ka_pal_xnr5_channel_state) == 86 * 4);

struct ka_pal_xnr5_hdr_params
{
    uint8_t valid;
    float ratio0;
    float ratio1;
    float short_level;
    float medium_level;
};

// The record whose ninth 16-bit field carries the stream's bit headroom.
struct ka_pal_xnr5_stream_record
{
    uint16_t fields[9];
};

// The record whose 34th word is the exposure mode and 35th a float factor.
struct ka_pal_xnr5_exposure_mode_record
{
    uint32_t words[35];
};

// Knots of the curves in knot mode.
inline constexpr int32_t ka_pal_xnr5_default_knots[5] = {0, 64, 128, 256, 1023};

// One band and channel: knot mode reads the table at the knots (the default knots when none are given); HDR mode
// (valid parameters and a channel state) folds the exposure thresholds and the white-balance factors in. With
// shift mode the factors are brought to 12 bits and the shift written out.
void ka_pal_xnr5_compute_noise_model(const int32_t positions[32], const int32_t noise[32], const int32_t *knots,
                                     const ka_pal_xnr5_hdr_params *hdr, ka_pal_xnr5_channel_state *state,
                                     ka_pal_xnr5_basefunc *out, int32_t *shift, int32_t band, bool shift_mode);
void ka_pal_xnr5_compute_hdr_levels(const int32_t values[32], const ka_pal_xnr5_hdr_params &hdr, float power,
                                    ka_pal_xnr5_basefunc *out, float levels[5], double slopes[4]);
float ka_pal_xnr5_factor_product(const ka_pal_xnr5_channel_state &state, float power);
void ka_pal_xnr5_normalize_by_max(const float *values, float *out, int32_t n);
// Ratios of the longer exposures to the shortest, longest first, then 1.0; count 0 and {1.0} outside 2 ... 4
// exposures. A shortest exposure of 0 has no ratio: its list reads 1.0 throughout.
void ka_pal_xnr5_compute_exposure_ratios(int32_t *count, float ratios[4], const ka_pal_exposure_input *exposure);
int32_t ka_pal_xnr5_compare_descending(const int32_t *a, const int32_t *b);
// The multi-exposure thresholds. Without an exposure or DOL record there is no ratio to divide by: the levels
// are then neutral (0) and both ratios 1.0, still marked valid.
void ka_pal_xnr5_compute_lut(float short_threshold, float medium_threshold, const ka_pal_xnr5_stream_record *stream,
                             const ka_pal_exposure_input *exposure, const ka_pal_dol_input *dol,
                             const ka_pal_xnr5_exposure_mode_record *mode, ka_pal_xnr5_hdr_params *out);
void ka_pal_xnr5_init_static_table(int32_t out[13], int32_t shift);
void ka_pal_xnr5_compute_weights(int32_t cap, const int32_t base[32], const int32_t multipliers[32], float exponent,
                                 int32_t bits, int32_t out[32]);

// Three five-knot curves, one per white-balance axis.
struct ka_pal_xnr5_pwl3
{
    int32_t x_d[5];
    int32_t y_d[5];
    int32_t x_e[5];
    int32_t y_e[5];
    int32_t x_f[5];
    int32_t y_f[5];
};

// gain(r) = c0 + c1 r + ... + c4 r^4 over the distance from the image centre in pixels.
struct ka_pal_xnr5_radial_fit
{
    double c[5];
};

// Outside the knots the first segment extends; a zero-width segment gives its own level.
float ka_pal_xnr5_pwl_eval(const int32_t *x, const int32_t *y, int32_t n, int32_t v);
// 0 ... 4095.
int32_t ka_pal_xnr5_pwl_sum(const ka_pal_xnr5_pwl3 &curves, int32_t a, int32_t b, int32_t c);
void ka_pal_xnr5_compute_radial(const ka_pal_xnr5_channel_state &state, ka_pal_xnr5_pwl3 *out);
// Outputs bypass, slope, threshold, strength, offset.
void ka_pal_xnr5_set_limits(int32_t enable, int32_t threshold, int32_t strength, int32_t *bypass, int32_t *slope,
                            int32_t *threshold_out, int32_t *strength_out, int32_t *offset);
// Fits c1 ... c4 of the first shading plane's excess over 1.0; c0 is the caller's. A grid of no cells or of more
// than the planes hold, or a frame of no pixels, gives a flat fit.
void ka_pal_xnr5_fit_gain_curve(int32_t width, int32_t height, const ka_pal_shading_table_input *grid,
                                ka_pal_xnr5_radial_fit *out);
void ka_pal_xnr5_compute_power_curve(const ka_pal_xnr5_radial_fit &fit, double scale, int32_t gain, int32_t knots[4],
                                     int32_t levels[3], int32_t slopes[3]);
