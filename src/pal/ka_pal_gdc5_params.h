// The GDC5 record behind its tetragon lists: bit depths, operating mode, perspective transforms, the lens-distortion
// fields, projection and view fields; the mesh path that fills it from a dewarp mesh (or the default morph), and the
// fixed-point writers of the wide-field-of-view results.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_gdc5_filter_input;
struct ka_pal_gdc5_bpp_input;
struct ka_pal_gdc5_mode_input;
struct ka_pal_gdc5_ldc_input;
struct ka_pal_gdc_lut_input;
struct gdc_morph_table;
struct ka_pal_wfov_view;
struct direct_cmc_parsed_geometric_distortion2;

// The caller's perspective transforms: a count, then 16 entries of a tag and a row-major 3 x 3 matrix.
struct ka_pal_gdc_transform
{
    uint32_t tag;
    float m[9];
};
struct ka_pal_gdc_transform_list
{
    uint32_t count;
    ka_pal_gdc_transform entries[16];
};

void gdc5_set_output_defaults(void *payload);
// Mesh and LDC fields from the inputs; 0, -1 (nothing usable) or -2 (the default morph was written and the run
// kernel asks for that to be reported).
int32_t gdc5_mesh_path(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_filter_input *filter,
                       const ka_pal_gdc5_bpp_input *bpp, const ka_pal_gdc5_mode_input *mode,
                       ka_pal_gdc_lut_input *cache, ka_pal_gdc5_ldc_input *ldc, const gdc_morph_table *mesh,
                       const direct_cmc_parsed_geometric_distortion2 *distortion,
                       const ka_pal_gdc_transform_list *transforms, void *payload);
int32_t gdc5_compute_mesh(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_filter_input *filter,
                          ka_pal_gdc_lut_input *cache, const gdc_morph_table *mesh, const ka_pal_gdc5_mode_input *mode,
                          const ka_pal_gdc5_bpp_input *bpp, void *payload);
// Block powers from the run kernel's packed word, else the configuration; illegal ones give the defaults.
void gdc5_set_block_sizes(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_mode_input *mode, void *payload);
void gdc5_set_filter_and_bit_depths(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_filter_input *filter,
                                    const ka_pal_gdc5_bpp_input *bpp, ka_pal_gdc_lut_input *cache, void *payload);
// True when a list was given or an offset is non-zero.
bool gdc5_set_transforms(int32_t x_offset, int32_t y_offset, const ka_pal_gdc_transform_list *list, void *payload);
// Vertical offset minus the output top crop, horizontal 0; both untouched without a resolution record.
void gdc5_output_offsets(const ka_isp_vyr_run_kernels *run_kernel, int32_t *vertical, int32_t *horizontal);
void gdc5_derive_chroma_lists(void *payload);

void gdc5_write_view_affine(const ka_pal_wfov_view *view, void *payload);
void gdc5_write_sensor_affine(const ka_pal_wfov_view *view, void *payload);
void gdc5_write_rotation(const ka_pal_wfov_view *view, void *payload);
void gdc5_write_projection(const ka_pal_wfov_view *view, void *payload);
// The view's fill values (given at 8 bits, {0, 128, 128, 128} without a view) at the output bit depth.
void gdc5_write_fill_values(const ka_pal_wfov_view *view, int32_t bits, void *payload);
