// The three green-disparity curves that vyr_disparity and gd_dpc_2_1 share: a noise-normalisation curve from a
// square-root noise model, a local-contrast ramp and a Gaussian detail-preservation curve, each sampled at 64
// points and fitted with a piecewise-linear model. Both records hold the fits in one 67-word block.
#pragma once

#include <cstdint>

struct ka_pal_vyr_disparity_input;

inline constexpr uint32_t ka_pal_disparity_samples = 64;
inline constexpr uint32_t ka_pal_disparity_block_words = 67;

// Where the two kernels part ways.
struct ka_pal_disparity_rules
{
    bool extrapolate_first_noise; // the first noise sample from the next two (its model value is 1 / 0 at 0)
    bool flat_without_delta;      // a std_delta of 0 gives an all-zero detail curve; otherwise its unit is 256
};
inline constexpr ka_pal_disparity_rules ka_pal_vyr_disparity_rules = {true, true};
inline constexpr ka_pal_disparity_rules ka_pal_gd_disparity_rules = {false, false};

// The samples; the noise curve's shift (before the record's -3 and clamp) comes back through shift.
void ka_pal_disparity_noise_samples(const ka_pal_vyr_disparity_input &input, const ka_pal_disparity_rules &rules,
                                    double samples[64], int32_t *shift);
void ka_pal_disparity_contrast_samples(const ka_pal_vyr_disparity_input &input, double samples[64]);
// The Gaussian detail curve of a unit w: g(t) = exp(-(t w)^2 / 2), held at g(min_delta) (1 when that is 0) and
// scaled so that the held part reads 256.
void ka_pal_vyr_disparity_gauss_curve(double min_delta, double w, double samples[64]);
void ka_pal_disparity_detail_samples(const ka_pal_vyr_disparity_input &input, const ka_pal_disparity_rules &rules,
                                     double samples[64]);

// Words 1..66 of the block (word 0, the mode, is the caller's): contrast fit 1..10, detail fit 11..20, noise fit
// 21..42 and again 43..64, detail_pres 65, noise shift 66.
void ka_pal_disparity_write_curves(const ka_pal_vyr_disparity_input &input, const ka_pal_disparity_rules &rules,
                                   uint32_t block[67]);
