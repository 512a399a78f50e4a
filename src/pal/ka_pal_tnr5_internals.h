// Radial shading models of the temporal noise reduction kernels, built from the lens-shading grid, and the
// TNR5.3 frame counter.
//
// TNR5.3 samples the inverse of its fitted shading excess into a 128-entry table by squared radius; TNR5.2 keeps
// the fit itself (a r + b r^2) for its kernels to sample. Both fits are least squares without a constant term and
// share the 2 x 2 solve.
#pragma once

#include <cstdint>

struct ka_isp_vyr_resolution_info;
struct ka_pal_shading_table_input;
struct ka_pal_tnr5_3_input;
struct ka_pal_tnr5_3_framecounter_input;

inline constexpr int32_t ka_pal_tnr5_grid_cells = 16384;

struct ka_pal_tnr5_3_tables
{
    int32_t center_x;
    int32_t center_y;
    int32_t shift;
    int32_t table[128];
    const ka_pal_shading_table_input *grid;
    const ka_isp_vyr_resolution_info *resolution;
    float radius[ka_pal_tnr5_grid_cells];
    float shading[ka_pal_tnr5_grid_cells];
    int32_t count;
    float corner_radius;
    float shading_max;
    int32_t half_width;
    int32_t half_height;
};

struct ka_pal_tnr5_3_fit
{
    const float *x;
    const float *y;
    int32_t count;
    double s2;
    double s3;
    double s4;
    double t1;
    double t2;
    double a;
    double b;
};

void ka_pal_tnr5_3_tables_init(ka_pal_tnr5_3_tables *context, const ka_pal_shading_table_input *grid,
                               const ka_isp_vyr_resolution_info *resolution);
// 0 with the table computed; -1 when the squared centre distance is too small for a shift (the table as it was).
// A missing grid or resolution, a grid of no cells or of more than the planes hold, and a crop that leaves no
// centre distance at all also give -1, with the neutral table (256 throughout).
int32_t ka_pal_tnr5_3_tables_compute(ka_pal_tnr5_3_tables *context, int32_t strength);
void ka_pal_tnr5_3_reduce_shading(ka_pal_tnr5_3_tables *context);
float ka_pal_tnr5_3_compute_radius_table(ka_pal_tnr5_3_tables *context);
void ka_pal_tnr5_3_fit_init(ka_pal_tnr5_3_fit *fit, const float *x, const float *y, int32_t count);
void ka_pal_tnr5_3_fit_radial(ka_pal_tnr5_3_fit *fit);

// The frame counter before a compute: 1 after a reset (a counter below 1, `reset_frame_number`, or the
// descriptor's first metadata word at 1), 15 when that word is 2, else unchanged.
void ka_pal_tnr5_3_framecounter_start(ka_pal_tnr5_3_framecounter_input *counter, const ka_pal_tnr5_3_input &input,
                                      int32_t metadata0);
// After a successful compute: one more, held at 15.
void ka_pal_tnr5_3_framecounter_advance(ka_pal_tnr5_3_framecounter_input *counter);
// 20 - log2(content_gain) + log2(max(1, nm_max_luma_diff >> 4)), rounded and limited to 10 ... 20.
int32_t ka_pal_tnr5_3_content_shift(int32_t content_gain, int32_t nm_max_luma_diff);

struct ka_pal_tnr5_2x_radial_model
{
    double coefficients[5];
    uint8_t reserved[96];
    uint32_t center_x;
    uint32_t center_y;
    double largest_radius;
    double largest_excess;
};
static_assert(sizeof(ka_pal_tnr5_2x_radial_model) == 160);

inline constexpr uint32_t ka_pal_tnr5_2x_max_side = 128;

// Working storage of one model computation, for grids up to 128 x 128: too large for a kernel's stack, so its
// owner allocates it once and hands it to every call.
struct ka_pal_tnr5_2x_workspace
{
    float excess[ka_pal_tnr5_grid_cells];
    double radius[ka_pal_tnr5_grid_cells];
};

// The shading planes as the grid input holds them: four planes of 16384 gains, then width and height.
// A grid of 0 cells or wider or higher than 128, a frame of no pixels, or no workspace: the model stays zero.
ka_pal_tnr5_2x_radial_model *ka_pal_compute_tnr5_2x(ka_pal_tnr5_2x_radial_model *result, int32_t width, int32_t height,
                                                    const ka_pal_shading_table_input *tables,
                                                    ka_pal_tnr5_2x_workspace *workspace);
void ka_pal_tnr5_2x_fit_radial(double coefficients[2], const double *radii, const float *values, int32_t n);
void ka_pal_tnr5_2x_accumulate_moments(double sums[3], double weighted[4], int32_t degree, const double *x,
                                       const float *w, int32_t n);
// False, the inverse untouched, for a determinant of 0.
bool ka_pal_tnr5_2x_invert_2x2(double inverse[4], const double matrix[4]);
// {m1, m2; m2, m3} from moments[1 .. 3].
void ka_pal_tnr5_2x_copy_rows(double out[4], const double *moments);
