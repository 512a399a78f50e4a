// pme_1_0: the block-matching motion estimation of the frame. Search ranges and destination block limits are
// copied from tuning, the global homography between the reference and the current frame is normalised to
// h22 = 1 and stored in fixed point, and the block-height table is derived from it.
#include "pal/kernels/ka_pal_pme_1_0.h"

#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>

namespace
{

// Builds the motion estimation record in stages that feed one another: missing inputs are replaced
// by defaults, sizes, ranges and homography are stored, half_resolution is derived from the stored
// size, and the table builder then reads those fields back from the record. The homography stays
// in a local array of doubles at its fixed-point scale, so the record and the builder work from
// the same clamped values. A bypassed block still goes through all stages, with 3840 x 2160 as its
// frame size.
constexpr int32_t bypass_height = 2160;
constexpr int32_t bypass_width = 3840;

int32_t stored(double v, double bound)
{
    // Clamping precedes the cast because converting a double outside the int32_t range is
    // undefined; the fraction is dropped towards zero, so -2.7 becomes -2.
    return static_cast<int32_t>(std::trunc(std::clamp(v, -bound, bound)));
}

// The field ranges of the record, applied to every word at the end.
void clamp_record(ka_pal_pme_1_0_params *p)
{
    p->bypass = std::clamp(p->bypass, 0, 1);
    p->image_height = std::clamp(p->image_height, 0, 16383);
    p->image_width = std::clamp(p->image_width, 0, 16383);
    p->search_range_y = std::clamp(p->search_range_y, 0, 31);
    p->search_range_x = std::clamp(p->search_range_x, 0, 63);
    for (int32_t &d : p->dest_block_size_max_y)
    {
        d = std::clamp(d, 32, 128);
    }
    p->dest_block_size_max_x = std::clamp(p->dest_block_size_max_x, 128, 256);
    p->iy_dest_image_min = std::clamp(p->iy_dest_image_min, 0, 255);
    p->ix_dest_image_min = std::clamp(p->ix_dest_image_min, 0, 255);
    for (int32_t &h : p->homography_linear)
    {
        // In Q20 this spans -4 up to just under 4, as 4194304 / 1048576 = 4.
        h = std::clamp(h, -4194304, 4194303);
    }
    for (int32_t &h : p->homography_perspective)
    {
        h = std::clamp(h, -33554432, 33554431);
    }
    for (int32_t &h : p->homography_translation)
    {
        h = std::clamp(h, -2147483647, 2147483647);
    }
    p->homography_confidence = std::clamp(p->homography_confidence, 0, 255);
    p->no_motion_confidence = std::clamp(p->no_motion_confidence, 0, 255);
    for (int32_t &c : p->block_height_class)
    {
        c = std::clamp(c, 0, 3);
    }
    p->half_resolution = std::clamp(p->half_resolution, 0, 1);
}

} // namespace

// Returns -1 for a null output or a zero h22. In the second case bypass, the search ranges and the
// block limits are already written, while the homography, image size and table are not.
int32_t ka_pal_compute_pme_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_mrc_1_0_input *tuning,
                               const ka_pal_pme_1_0_input *homography, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<ka_pal_pme_1_0_params *>(output);
    // These live on the stack so that tuning and homography can point at them until the function
    // returns, and later code needs no null tests.
    ka_pal_mrc_1_0_input default_tuning;
    ka_pal_pme_1_0_input default_homography;
    if (tuning == nullptr)
    {
        ka_pal_set_input_defaults(4714, &default_tuning);
        tuning = &default_tuning;
    }
    if (homography == nullptr)
    {
        ka_pal_set_input_defaults(41102, &default_homography);
        homography = &default_homography;
    }
    const ka_pal_pme_1_0_input &in = *homography;
    // The block grid needs the frame size: without a resolution history the block stays bypassed.
    const bool bypass =
        run_kernel == nullptr || run_kernel->enable == 0 || in.bypass != 0 || run_kernel->resolution_history == nullptr;
    // A false bypass implies that run_kernel and its resolution_history are both set, which the
    // two size selections below depend on.
    p->bypass = bypass ? 1 : 0;
    // Sizes, ranges and heights take their fields' ranges right away: the table is sized from them.
    const int32_t height = bypass ? bypass_height : run_kernel->resolution_history->output_height;
    const int32_t width = bypass ? bypass_width : run_kernel->resolution_history->output_width;
    // The stored range is the tuning value plus one: 15 gives 16 and -1 gives 0. Clamping before
    // the addition keeps a huge tuning value from overflowing.
    p->search_range_y = std::clamp(tuning->search_range_y, -1, 30) + 1;
    p->search_range_x = std::clamp(tuning->search_range_x, -1, 62) + 1;
    for (int k = 0; k < 4; ++k)
    {
        // Clamped now rather than at the end, because the table builder computes with these
        // heights before clamp_record runs.
        p->dest_block_size_max_y[k] = std::clamp(in.dest_block_size_max_y[k], 32, 128);
    }
    p->dest_block_size_max_x = in.dest_block_size_max_x;
    p->iy_dest_image_min = in.iy_dest_image_min;
    p->ix_dest_image_min = in.ix_dest_image_min;

    double h[9];
    for (int k = 0; k < 9; ++k)
    {
        h[k] = static_cast<double>(in.homography_matrix[k]);
    }
    if (h[8] == 0.0)
    {
        ka_log_write(0, "REZIR: ERROR: homography(3, 3) = 0 - cannot be normalized");
        return -1;
    }
    // 65536 is 1.0 in Q16. Multiplying the whole matrix by one factor leaves the projection
    // unchanged: an h22 of 131072 gives scale 0.5, and an entry of 2097152 becomes 1048576. The
    // message does not end the computation.
    if (h[8] != 65536.0)
    {
        ka_log_write(0, "REZIR: ERROR: homography(3, 3) != 1; normalized to 1");
        const double scale = 65536.0 / h[8];
        for (double &v : h)
        {
            v = ka_pal_round(scale * v);
        }
    }
    constexpr double linear_bound = 4194303.0, perspective_bound = 33554431.0, translation_bound = 2147483647.0;
    // The array itself is limited, not just the stored words, so that the builder sees the
    // homography the record holds.
    for (int k : {0, 1, 3, 4})
    {
        h[k] = std::clamp(h[k], -linear_bound, linear_bound);
    }
    for (int k : {6, 7})
    {
        h[k] = std::clamp(h[k], -perspective_bound, perspective_bound);
    }
    for (int k : {2, 5, 8})
    {
        h[k] = std::clamp(h[k], -translation_bound, translation_bound);
    }
    p->homography_linear[0] = stored(h[0], linear_bound);
    p->homography_linear[1] = stored(h[1], linear_bound);
    p->homography_linear[2] = stored(h[3], linear_bound);
    p->homography_linear[3] = stored(h[4], linear_bound);
    p->homography_perspective[0] = stored(h[6], perspective_bound);
    p->homography_perspective[1] = stored(h[7], perspective_bound);
    p->homography_translation[0] = stored(h[2], translation_bound);
    p->homography_translation[1] = stored(h[5], translation_bound);
    p->homography_translation[2] = stored(h[8], translation_bound);
    p->image_height = std::clamp(height, 0, 16383);
    p->image_width = std::clamp(width, 0, 16383);
    p->homography_confidence = in.homography_confidence;
    p->no_motion_confidence = in.no_motion_confidence;

    // Counts 128 x 32 blocks, with partial ones rounded up, against the table's capacity. A 3840 x
    // 2160 frame has 30 x 68 = 2040, under 2176, so half_resolution is 0; 7680 x 4320 has 60 x 135
    // = 8100, the logarithm rounds up to 2, and it is 1. An empty frame gives minus infinity and
    // so 0.
    const double blocks = std::ceil(p->image_width / 128.0) * std::ceil(p->image_height / 32.0);
    const float levels = std::ceil(std::log2(static_cast<float>(blocks / ka_pal_pme_1_0_blocks)));
    p->half_resolution = levels >= 1.0f ? 1 : 0;

    double scaled[9];
    for (int k = 0; k < 9; ++k)
    {
        const bool linear = k == 0 || k == 1 || k == 3 || k == 4;
        const bool perspective = k == 6 || k == 7;
        // Undoes each group's own fixed-point scale, so that an h22 of 65536 reaches the builder
        // as 1.0.
        scaled[k] = linear ? h[k] / 1048576.0 : perspective ? h[k] / 2147483647.0 : h[k] * (1.0 / 65536.0);
    }
    // Must follow the size, vertical range, heights and half_resolution, all of which it reads; it
    // also leaves the four heights sorted in ascending order.
    ka_pal_pme_1_0_block_heights(scaled, p);
    // The fields copied straight from the input, such as the confidences and
    // dest_block_size_max_x, get their limits only here, and so do table entries the builder left
    // as they were.
    clamp_record(p);
    return 0;
}
