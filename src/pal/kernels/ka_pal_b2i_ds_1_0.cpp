// The downscalers' computation: the scale and phases from the kernel's resolution info and the filter profile
// by kernel type (tent, cubic, point or two-lobe Lanczos).
#include "pal/kernels/ka_pal_b2i_ds_1_0.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns the resolution info and filter choice into one downscaler record. Depending on what is
// present, the compute step writes a fixed record, clears just the enable word, or derives scale,
// phases and profile from the sizes and the crop. The scale must be settled before the phases,
// which are built from it. The two limits are 1.0 and just under 32 in Q16, so the scaler never
// enlarges.
constexpr int64_t kMinScale = 65536, kMaxScale = 2097151;

int32_t tap(float v)
{
    return ka_pal_round_to<int32_t>(v, -1023, 1023);
}

void set_tap(ka_pal_b2i_ds_1_0_params *p, int i, int32_t value)
{
    p->horizontal_profile[i] = value;
    p->vertical_profile[i] = value;
}

// The fixed scale is 2.0 in Q16. The profile is a straight slope from 1023 at tap 0 to 0 at tap
// 63, for example 682 at tap 21, and zero after that.
void write_fixed_record(ka_pal_b2i_ds_1_0_params *p, uint32_t enable, uint32_t input_height)
{
    p->enable = enable;
    p->scale = 131072;
    p->phase_x = 0;
    p->phase_y = 0;
    p->output_height = 1560;
    p->output_width = 2104;
    for (int i = 0; i < ka_pal_b2i_ds_taps; ++i)
    {
        set_tap(p, i, i < 64 ? tap(1023.0f * static_cast<float>(63 - i) / 63.0f) : 0);
    }
    p->input_height = input_height;
}

// Input pixels per output pixel in Q16, within the scaler's range. The range is unsigned: crops that leave a
// negative input size give the largest ratio, an empty one the smallest.
int64_t ratio(int64_t cropped, int64_t output)
{
    // The output must not be zero; the compute step has already turned such sizes away. 4000
    // pixels onto 1000 give 262144, which is 4.0.
    const int64_t q = (cropped * 65536) / output;
    return q < 0 ? kMaxScale : std::clamp(q, kMinScale, kMaxScale);
}

void write_profile(ka_pal_b2i_ds_1_0_params *p, int32_t kernel_width, int32_t kernel_type, int32_t factor)
{
    // The caller keeps factor within 2 to 31, so the clamp has valid bounds and 256 / factor stays
    // at 8 or more.
    const ka_pal_block_utils::scaler_table_shape shape = {
        kernel_type, kernel_width, std::clamp(kernel_width, 1, factor), factor, 256 / factor, 1023, true};
    int32_t profile[ka_pal_b2i_ds_taps];
    // Another kernel type leaves the profiles as they were.
    if (ka_pal_block_utils::scaler_filter_table(shape, profile, ka_pal_b2i_ds_taps))
    {
        for (int i = 0; i < ka_pal_b2i_ds_taps; ++i)
        {
            set_tap(p, i, profile[i]);
        }
    }
}

} // namespace

int32_t ka_pal_b2i_ds_1_0_compute(const ka_isp_vyr_run_kernels *run_kernel, bool has_input, int32_t kernel_width,
                                  int32_t kernel_type, ka_pal_b2i_ds_1_0_params *p)
{
    // A missing run kernel or input still leaves the block enabled, unlike the disabled case
    // below.
    if (run_kernel == nullptr || !has_input)
    {
        write_fixed_record(p, 1, 8191);
        return 0;
    }
    const ka_isp_vyr_resolution_info *info = run_kernel->resolution_info;
    if (run_kernel->enable == 0 || info == nullptr)
    {
        write_fixed_record(p, 0, 1);
        return 0;
    }
    // Just the enable word changes here. Returning now also keeps zero out of the divisions in
    // ratio.
    if (info->output_width <= 0 || info->output_height <= 0)
    {
        p->enable = 0;
        return 0;
    }
    p->input_height = static_cast<uint32_t>(info->input_height);
    if (info->output_width == info->input_width && info->output_height == info->input_height)
    {
        write_fixed_record(p, 0, 1);
        return 0;
    }
    const int64_t cropped_w = int64_t{info->input_width} - info->input_crop.right - info->input_crop.left;
    const int64_t cropped_h = int64_t{info->input_height} - info->input_crop.bottom - info->input_crop.top;
    p->enable = 1;
    const int64_t rx = ratio(cropped_w, info->output_width);
    const int64_t ry = ratio(cropped_h, info->output_height);
    // One scale serves both directions, and the smaller ratio keeps sampling inside the crop in
    // both. A 4000x3000 crop onto 1000x1000 has ratios 4.0 and 3.0, so 3.0 is used.
    const uint32_t scale = static_cast<uint32_t>(std::min(rx, ry));
    p->scale = scale;
    // Half of the scale beyond 1.0 centres the first output pixel on the input pixels it covers: a
    // left crop of 8 at scale 2.0 starts at 8.5. The scale is at least 65536, so the subtraction
    // cannot wrap.
    p->phase_x = (static_cast<uint32_t>(info->input_crop.left) << 16) + ((scale - 65536u) >> 1);
    p->phase_y = (static_cast<uint32_t>(info->input_crop.top) << 16) + ((scale - 65536u) >> 1);
    p->output_height = static_cast<uint32_t>(info->output_height);
    p->output_width = static_cast<uint32_t>(info->output_width);
    // The filter factor is the whole part of the vertical ratio, not of the shared scale; a ratio
    // of 1.5 is raised to 2.
    write_profile(p, kernel_width, kernel_type, static_cast<int32_t>(std::clamp<int64_t>(ry >> 16, 2, 31)));
    return 0;
}
