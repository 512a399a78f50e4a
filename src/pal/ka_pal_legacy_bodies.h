// Compute bodies that several small legacy kernels share: the optical-flow formatter, the splitter and
// collector switch, the colour-space conversion, the white-balance record, the phase-detection statistics grid
// and the edge-preserving filter's precision words. Each writes only the payload words it names; 0, or -1 for
// a null payload.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_vyr_vcsc_input;
struct ka_pal_luma_coefs_input;
struct ka_pal_wb_gains_input;

// The two fields the three formatter tunings share; each kernel passes its own input's.
struct ka_pal_vyr_ofa_tuning
{
    int32_t pack_mode;
    int32_t bypass_reduced_range;
};

template <typename Input> ka_pal_vyr_ofa_tuning ka_pal_vyr_ofa_tuning_of(const Input &input)
{
    return {input.pack_mode, input.bypass_reduced_range};
}

int32_t ka_pal_compute_vyr_ofa(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_ofa_tuning *input,
                               void *payload);
void ka_pal_vyr_ofa_defaults(void *payload);
int32_t ka_pal_compute_vyr_rynr(const ka_isp_vyr_run_kernels *run_kernel, void *payload);
// -1 before any read when the vcsc input, the colour matrix, the luma coefficients, the gains or the payload is
// missing; the run kernel may be.
int32_t ka_pal_vyr_vcsc_compute_common(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_vcsc_input *vcsc,
                                       const float *ccm, const ka_pal_luma_coefs_input *luma,
                                       const ka_pal_wb_gains_input *wb_gains, void *payload);
// -1 before any read without gains or payload.
int32_t ka_pal_vyr_wb_compute_common(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *wb_gains,
                                     void *payload);
// limits: {min cells x, max cells x, min cells y, max cells y}.
void ka_pal_paf_grid_compute(int32_t width, int32_t height, int32_t skip_x, int32_t skip_y, int32_t input_mode,
                             const int32_t limits[4], int32_t *cells_x, int32_t *cells_y);
// limits[4] and limits[5]: the fewest and most pixels per line.
void ka_pal_paf_grid_clamp(int32_t width, int32_t pixels_per_line, int32_t input_mode, const int32_t limits[6],
                           int32_t *pixels_per_line_out);
int32_t ka_pal_compute_espa(const ka_isp_vyr_run_kernels *run_kernel, int32_t bit_depth, void *payload);
