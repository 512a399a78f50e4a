// The af_awb_frstatistics_2_0 kernel: the filter-response grid follows the frame, the Y-blending weights their
// input, and everything else is the unit's fixed configuration.
#include "pal/kernels/ka_pal_af_awb_frstatistics_2_0.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>

namespace
{

// Fills the filter-response statistics record in two parts: frame-dependent words are computed
// straight into the caller's record, and one contiguous block of constant words is copied in from
// an image built at static initialisation. The grid comes first, because the slice height, the
// start and end positions and the shifts are derived from it. A null output or run, or a slice or
// position that cannot be computed, is logged and returns -1.
constexpr const char *kName = "ka_pal_compute_af_awb_frstatistics_2_0";

// The fixed words between the placement and the sensor mode, as their utilities write them.
ka_pal_af_awb_frstatistics_2_0_params fixed_configuration()
{
    using namespace ka_pal_block_utils;
    ka_pal_af_awb_frstatistics_2_0_params p{};
    af_awb_fr_set_default_values_8(p.values_8[0], p.values_8[1], p.values_8[2], p.values_8[3]);
    af_awb_fr_set_defaults(&p.defaults[0], &p.defaults[1], &p.defaults[2], &p.defaults[3], p.fives_a, p.fives_b);
    af_awb_fr_set_default_color_masks(&p.color_masks[0], &p.color_masks[1], &p.color_masks[2]);
    // The helper takes one pointer per filter, so these arrays let it write into the seven filter
    // records of p in place.
    uint32_t *coefficients[7], *thresholds[7];
    for (int f = 0; f < 7; ++f)
    {
        coefficients[f] = p.filters[f].coefficients;
        thresholds[f] = &p.filters[f].threshold;
    }
    af_awb_fr_set_filter_defaults(coefficients, thresholds, p.normalisation);
    return p;
}

} // namespace

// Built during static initialisation, so an initialiser in another source file that reads it may
// run first and see only zeros.
const ka_pal_af_awb_frstatistics_2_0_params ka_pal_af_awb_frstatistics_2_0_fixed = fixed_configuration();

int32_t ka_pal_compute_af_awb_frstatistics_2_0(const ka_isp_vyr_run_kernels *run_kernel,
                                               const ka_pal_af_y_blending_input *blending, void *output)
{
    using namespace ka_pal_block_utils;
    auto *p = static_cast<ka_pal_af_awb_frstatistics_2_0_params *>(output);
    if (p == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR, output ptr is not valid!", kName);
        return -1;
    }
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR, kernels are not available!", kName);
        p->enable = p->enable_copy = 0;
        return -1;
    }
    const ka_isp_vyr_resolution_info &history = *run_kernel->resolution_history;
    p->enable = p->enable_copy = static_cast<uint32_t>(run_kernel->enable);
    get_frame_width_class(run_kernel, &p->frame_width_class);
    // The 192 columns taken off are twice the 96 handed to the start and end calculation below, so
    // the two numbers have to change together. A 1920-wide frame is sized as 1728.
    calc_grid_and_block_size(history.output_width - 192, 16, 32, 4, 8, &p->grid_width, &p->block_width);
    calc_grid_and_block_size(history.output_height, 16, 24, 3, 8, &p->grid_height, &p->block_height);
    // Needed before the position calculation, which takes it as an argument. The fixed block
    // copied later stops just short of this word.
    p->sensor_mode = 1;
    const bool sliced = pal::ka_pal_common_calculate_af_awb_frstatistics_grid_height_per_slice(
        1, static_cast<int32_t>(p->grid_width), &p->grid_height_per_slice);
    if (!sliced || !calculate_statistics_x_y_start_end_params(run_kernel, 96, 0, static_cast<int32_t>(p->grid_width),
                                                              p->block_width, static_cast<int32_t>(p->grid_height),
                                                              p->block_height, &p->x_start, &p->x_end, &p->y_start,
                                                              &p->y_end, static_cast<int32_t>(p->sensor_mode), 0))
    {
        ka_log_write(0,
                     "REZIR: ERROR: %s: ERROR in either grid_height_per_slice, x_start, x_end, y_start or y_end "
                     "parameters",
                     kName);
        return -1;
    }
    af_awb_fr_set_shifts(static_cast<int32_t>(p->block_width), static_cast<int32_t>(p->block_height), p->shifts);
    const ka_pal_af_awb_frstatistics_2_0_params &fixed = ka_pal_af_awb_frstatistics_2_0_fixed;
    // The copy spans offsets 72 to 419, 348 bytes. A field placed between values_8 and sensor_mode
    // is overwritten from the fixed image, so frame-dependent words must stay outside that range.
    constexpr size_t from = offsetof(ka_pal_af_awb_frstatistics_2_0_params, values_8);
    constexpr size_t to = offsetof(ka_pal_af_awb_frstatistics_2_0_params, sensor_mode);
    std::memcpy(reinterpret_cast<uint8_t *>(p) + from, reinterpret_cast<const uint8_t *>(&fixed) + from, to - from);
    const uint32_t weight = blending != nullptr ? static_cast<uint32_t>(blending->af_y_blending_weight) : 0;
    // A missing input is passed on as null, not as a weight of 0, which leaves that case to the
    // helper.
    copy_value_to_four(blending != nullptr ? &weight : nullptr, &p->y_blending[0], &p->y_blending[1], &p->y_blending[2],
                       &p->y_blending[3]);
    return 0;
}
