// The lens-shading table that the shading consumers among the denoise, sharpening and temporal kernels read, and
// the three radial shading models of the legacy kernels fitted from it (a fourth-order polynomial of the gain over
// the distance from the optical centre), each kept in the context until the shading adaptor reports a new table.
#pragma once

#include "cipr/ka_err.h"
#include "graph/gqmz_rundesc.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ulo/ka_ulo_results.h"

#include <cstdint>

struct ka_isp_vyr_input_params;
struct ka_isp_vyr_run_kernel_list;

inline constexpr uint32_t ka_isp_vyr_shading_cells_max = 16384;
inline constexpr uint32_t ka_isp_vyr_shading_source_cells_max = 65536;

// The payload of record 12936.
struct ka_isp_vyr_shading_table
{
    float channel_gr[ka_isp_vyr_shading_cells_max];
    float channel_r[ka_isp_vyr_shading_cells_max];
    float channel_b[ka_isp_vyr_shading_cells_max];
    float channel_gb[ka_isp_vyr_shading_cells_max];
    uint32_t width;
    uint32_t height;
    uint32_t update;
    uint32_t reserved;
};
static_assert(sizeof(ka_isp_vyr_shading_table) + 8 == 262168);

struct ka_isp_vyr_radial_fit
{
    float coefficients[5];
    float gray[5];
    float green[5];
    int32_t center_x;
    int32_t center_y;
    float max_radius;
    float max_gain;
};

// Fit modes: 1 and 0 fit the mean of the channels over the distance in pixels, 2 each channel over the squared
// distance in 1/1024 and weights them by the white-balance gains.
enum : uint32_t
{
    ka_isp_vyr_fit_mean_offset = 0,
    ka_isp_vyr_fit_mean = 1,
    ka_isp_vyr_fit_channels = 2,
};

// Fills the table from the adaptor's grids (resampled to at most 16,384 cells): 0; 8 when the table would
// carry a change that no kernel of the list reads; 32 for an unsupported colour order, a missing grid or a grid
// of no or more than 65,536 cells.
ka_err ka_isp_vyr_shading_table_from_sa(const ka_ulo_sa_output *sa, uint32_t consumer, ka_isp_vyr_shading_table *table);
// Bilinear resampling of a source grid of width x height u16 cells into target_width x target_height floats.
void ka_isp_vyr_resample_shading_grid(const uint16_t *source, uint32_t width, uint32_t height, float *target,
                                      uint32_t target_width, uint32_t target_height, float scale);
uint32_t ka_isp_vyr_write_shading_table(uint8_t *at, const ka_ulo_sa_output *sa, uint32_t consumer);

// 0, or 32 when the table has no cells or the fit has no unique solution (fewer than four distinct radii); the
// result is then not to be used.
ka_err ka_isp_vyr_fit_radial_model(int32_t width, int32_t height, const ka_isp_vyr_shading_table *table,
                                   const float *gains, uint32_t mode, int32_t center_x, int32_t center_y,
                                   ka_isp_vyr_radial_fit *result);
// k[0] = 0 and k[1..4] the least-squares fit of y over k1 r + k2 r^2 + k3 r^3 + k4 r^4: true, or false when the
// normal matrix is singular.
bool ka_isp_vyr_fit_polynomial(const double *r, const double *y, uint32_t count, float k[5]);
// The inverse of a 4 x 4 matrix by cofactors: false when it is singular.
bool ka_isp_vyr_invert_4x4(const double m[16], double inverse[16]);

// The output/input scales of a resolution-history record, height first (the output size over the input less its
// crops), and their mean; false when a crop leaves nothing.
bool ka_isp_vyr_output_scale(const ka_isp_vyr_resolution_info *record, double scales[2], double *mean);
uint32_t ka_isp_vyr_write_bnlm_shading_model(ka_isp_vyr_context *context, uint8_t *at,
                                             const ka_isp_vyr_input_params *params,
                                             const ka_isp_vyr_shading_table *table);
uint32_t ka_isp_vyr_write_vcud_shading_model(ka_isp_vyr_context *context, uint8_t *at,
                                             const ka_isp_vyr_run_kernel_list *list,
                                             const ka_isp_vyr_shading_table *table);
uint32_t ka_isp_vyr_write_xnr4_shading_model(ka_isp_vyr_context *context, uint8_t *at,
                                             const ka_isp_vyr_run_kernel_list *list,
                                             const ka_isp_vyr_shading_table *table);
