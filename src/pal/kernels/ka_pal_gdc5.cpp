// The gdc5 kernel: the mesh mode of the gdc3 family, or the wide-field-of-view mode in which the block maps pixels
// itself from the view's projection, lens-distortion table, rotation and sensor transform.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc5_ldc.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_gdc_view.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

namespace
{

// Fills the gdc5 output record along one of two paths. Defaults and the output window go in first,
// then an enabled view or a configured operating mode of 2 selects the wide path, and everything
// else takes the mesh path. Later steps overwrite words written earlier and sometimes read them
// back, so the order of the calls matters. Configured mode words are applied last so that they win
// over computed ones.
constexpr uint32_t kOutputOffsets = 1022272;
// The identity matrix: the view is computed with its own rotation and nothing added.
constexpr float kNoExtraRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void set_output_window(const ka_isp_vyr_run_kernels *run_kernel, uint8_t *out)
{
    // Without a resolution descriptor the window words stay as gdc5_set_output_defaults left them.
    if (run_kernel == nullptr || run_kernel->resolution_info == nullptr)
    {
        return;
    }
    const ka_isp_vyr_resolution_info &r = *run_kernel->resolution_info;
    gdc5_put(out, kOutputOffsets, 0);
    gdc5_put(out, kOutputOffsets + 4, 0);
    // The active size is the output less the crop on both sides: a height of 1088 with 4 cropped
    // at top and bottom gives 1080.
    gdc5_put(out, gdc5_at::active_height, r.output_height - r.output_crop.bottom - r.output_crop.top);
    gdc5_put(out, gdc5_at::active_width, r.output_width - r.output_crop.right - r.output_crop.left);
}

// Each mode word the configuration sets (not -1) replaces the computed one.
void override_modes(const ka_pal_gdc5_mode_input *mode, uint8_t *out, bool operating_too)
{
    if (mode == nullptr)
    {
        return;
    }
    // Since -1 marks a word as not set, 0 is a real override and replaces the computed mode.
    if (mode->gdc_mode != -1)
    {
        gdc5_put(out, gdc5_at::mode, mode->gdc_mode);
    }
    if (mode->gdc_modep != -1)
    {
        gdc5_put(out, gdc5_at::modep, mode->gdc_modep);
    }
    if (operating_too && mode->gdc_operating_mode != -1)
    {
        gdc5_put(out, gdc5_at::operating_mode, mode->gdc_operating_mode);
    }
}

int32_t wfov_mode(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_filter_input *filter,
                  const ka_pal_gdc5_bpp_input *bpp, const ka_pal_gdc5_mode_input *mode, ka_pal_gdc_lut_input *cache,
                  const ka_cmc_module_size_record *size, const direct_cmc_parsed_geometric_distortion2 *distortion,
                  const ka_pal_gdc_transform_list *views, ka_pal_wfov_view *view, ka_pal_gdc5_ldc_input *ldc,
                  const ka_pal_gdc5_view_input *limits, uint8_t *out)
{
    gdc5_put(out, gdc5_at::operating_mode, 2);
    bool projected = false;
    // The view is computed only when it is enabled and its limits are given; otherwise the writers
    // below receive a null view.
    if (view != nullptr && view->enable != 0 && limits != nullptr)
    {
        // Runs before gdc5_compute_view because both work on the caller's view block, and the
        // second needs the module data in place.
        gdc5_view_from_cmc(view, size, distortion);
        // An unsupported projection type leaves the projection words at their defaults; the rest still applies.
        (void)gdc5_compute_view(view, kNoExtraRotation, limits);
        projected = true;
    }
    gdc5_set_block_sizes(run_kernel, mode, out);
    gdc5_set_filter_and_bit_depths(run_kernel, filter, bpp, cache, out);

    const ka_pal_wfov_view *v = projected ? view : nullptr;
    gdc5_write_view_affine(v, out);
    if (v != nullptr)
    {
        gdc5_write_projection(v, out);
    }
    gdc5_write_rotation(v, out);
    gdc5_write_sensor_affine(v, out);
    // The output bit depth is read back from the record, so the filter and bit-depth step must
    // come before this one.
    gdc5_write_fill_values(v, gdc5_word(out, gdc5_at::out_bpp), out);

    gdc5_set_ldc(run_kernel, distortion, ldc, v, out);

    int32_t y_offset = 0, x_offset = 0;
    gdc5_output_offsets(run_kernel, &y_offset, &x_offset);
    gdc5_set_transforms(0, y_offset, views, out);
    // A view list gives 3. Without one, bit 1 of valid decides: valid 3 gives 1 with a distortion
    // table and 2 without, while valid 1 leaves 0. The test uses the caller's view, so it applies
    // even when no projection was computed.
    int32_t modep = 0;
    if (views != nullptr)
    {
        modep = 3;
    }
    else if (view != nullptr && (view->valid & 2) != 0)
    {
        modep = distortion != nullptr ? 1 : 2;
    }
    gdc5_put(out, gdc5_at::modep, modep);
    if (mode != nullptr && mode->gdc_modep != -1)
    {
        gdc5_put(out, gdc5_at::modep, mode->gdc_modep);
    }
    return 0;
}

} // namespace

int32_t ka_pal_compute_gdc5(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc5_filter_input *filter,
                            const ka_pal_gdc5_bpp_input *bpp, const ka_pal_gdc5_mode_input *mode,
                            const ka_pal_gdc_lut_input *lut, void *morph, void *colour_filter, void *distortion,
                            void *view_list, void *view_block, const ka_pal_gdc5_ldc_input *ldc,
                            const ka_pal_gdc5_view_input *limits, void *output)
{
    // The output is the only pointer rejected here.
    if (output == nullptr)
    {
        return -1;
    }
    auto *out = static_cast<uint8_t *>(output);
    // The filter table and the LDC input are the caches of what this kernel last generated: it writes them back.
    auto *cache = const_cast<ka_pal_gdc_lut_input *>(lut);
    auto *ldc_cache = const_cast<ka_pal_gdc5_ldc_input *>(ldc);
    const auto *cmc = static_cast<const direct_cmc_parsed_geometric_distortion2 *>(distortion);
    const auto *views = static_cast<const ka_pal_gdc_transform_list *>(view_list);
    auto *view = static_cast<ka_pal_wfov_view *>(view_block);

    gdc5_set_output_defaults(out);
    gdc5_put(out, gdc5_at::computed, 1);
    set_output_window(run_kernel, out);

    // Either condition is enough, so the wide path can run with a null view when the configuration
    // asks for mode 2.
    const bool wide = (view != nullptr && view->enable != 0) || (mode != nullptr && mode->gdc_operating_mode == 2);
    if (wide)
    {
        // On this path the colour_filter argument carries the module size record.
        return wfov_mode(run_kernel, filter, bpp, mode, cache,
                         static_cast<const ka_cmc_module_size_record *>(colour_filter), cmc, views, view, ldc_cache,
                         limits, out);
    }
    const int32_t result = gdc5_mesh_path(run_kernel, filter, bpp, mode, cache, ldc_cache,
                                          static_cast<const gdc_morph_table *>(morph), cmc, views, out);
    // The mesh result is held until the end, so block sizes and overrides are written even when it
    // reports a failure.
    gdc5_set_block_sizes(run_kernel, mode, out);
    override_modes(mode, out, true);
    return result;
}
