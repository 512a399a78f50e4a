// Least-squares polynomial surfaces: a degree-4 bivariate fit (15 terms) of per-channel calibration grids,
// resampled onto another grid size, and a regularised quadratic fit of scattered points.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

constexpr int32_t ka_ulo_poly4_terms = 15;

// A: width * height rows of terms floats; At: terms x (width * height); lu: terms x terms; permutation: terms.
// 0; 2 for a null array or a failed step (a singular normal matrix included); 4 out of memory; 32 for a term
// count other than 15 or an empty grid.
ka_err ka_ulo_poly4_fit_prepare(float *A, float *At, float *lu, uint32_t *permutation, int32_t width, int32_t height,
                                int32_t terms);
ka_err ka_ulo_poly4_fit_prepare_interior(float *A, float *At, float *lu, uint32_t *permutation, int32_t width,
                                         int32_t height, int32_t terms, int32_t margin_rows, int32_t margin_cols);
// Fits the four channel grids inputs[0..3] and evaluates each onto outputs[k] (out_width x out_height).
ka_err ka_ulo_poly4_fit_channels(const float *At, const float *lu, const uint32_t *permutation,
                                 const float *const *inputs, float *const *outputs, int32_t width, int32_t height,
                                 int32_t out_width, int32_t out_height, int32_t terms, int32_t margin_rows,
                                 int32_t margin_cols, uint32_t interior);
void ka_ulo_poly4_eval_grid(float *out, const float *c, int32_t width, int32_t height, int32_t out_width,
                            int32_t out_height);
// A: n x 6 and At: 6 x n caller scratch. 0, or 16 when a step fails.
ka_err ka_ulo_quadratic_surface_fit(const uint16_t *xs, const uint16_t *ys, const float *zs, int32_t n,
                                    int32_t out_width, int32_t out_height, float *out, float *c, float lambda, float *A,
                                    float *At);
