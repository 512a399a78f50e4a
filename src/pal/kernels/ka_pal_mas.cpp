// mas: the stitch thresholds scaled by the white-balance gain of each colour, the other tuning values clamped.
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cstddef>

namespace
{

struct ka_pal_mas_params
{
    int32_t motion_gain;
    int32_t stitch_thr_low_r;
    int32_t stitch_thr_high_r;
    int32_t stitch_thr_low_g;
    int32_t stitch_thr_high_g;
    int32_t stitch_thr_low_b;
    int32_t stitch_thr_high_b;
    int32_t color_index;
    int32_t color_offset;
    int32_t detect_thr;
    uint32_t enable;
    uint32_t metadata_flag;
    uint32_t blue_red_ratio_high;
    uint32_t reserved;
};
static_assert(offsetof(ka_pal_mas_params, color_index) == 28);
static_assert(offsetof(ka_pal_mas_params, enable) == 40);
static_assert(offsetof(ka_pal_mas_params, blue_red_ratio_high) == 48);
static_assert(sizeof(ka_pal_mas_params) == ka_pal_payload_size_of("mas"));

// Scales in float, then rounds and limits to 0 ... 32767: 100 at a gain of 1.5 gives 150, while
// 20000 at 2.0 would be 40000 and becomes 32767.
int32_t scaled(int32_t threshold, float gain)
{
    return ka_pal_round_to<int32_t>(static_cast<float>(threshold) * gain, 0, 32767);
}

} // namespace

int32_t ka_pal_compute_mas(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_ccm_input *wb,
                           const ka_pal_mas_input *tuning, void *output)
{
    // A missing argument still returns 0 and leaves the output untouched.
    if (run_kernel == nullptr || tuning == nullptr || output == nullptr)
    {
        return 0;
    }
    auto *p = static_cast<ka_pal_mas_params *>(output);
    // Either switch turns the block off, and only the enable word changes; the other words keep
    // their previous values.
    if (run_kernel->enable == 0 || tuning->enable == 0)
    {
        p->enable = 0;
        return 0;
    }
    // Without gains the thresholds stand unscaled.
    const float r = wb != nullptr ? wb->r : 1.0f;
    const float b = wb != nullptr ? wb->b : 1.0f;
    // Green uses the mean of its two gains, so 1.0 and 1.2 scale its thresholds by 1.1.
    const float g = wb != nullptr ? (wb->gb + wb->gr) * 0.5f : 1.0f;
    p->enable = 1;
    p->motion_gain = std::clamp(tuning->motion_gain, 0, 32767);
    // The low and high thresholds of a colour share one gain, so a low value not above the high
    // one stays so after scaling.
    p->stitch_thr_low_r = scaled(tuning->stitch_thr_low, r);
    p->stitch_thr_high_r = scaled(tuning->stitch_thr_high, r);
    p->stitch_thr_low_g = scaled(tuning->stitch_thr_low, g);
    p->stitch_thr_high_g = scaled(tuning->stitch_thr_high, g);
    p->stitch_thr_low_b = scaled(tuning->stitch_thr_low, b);
    p->stitch_thr_high_b = scaled(tuning->stitch_thr_high, b);
    p->color_index = std::clamp(tuning->color_index, 0, 15);
    p->color_offset = std::clamp(tuning->color_offset, 0, 32767);
    p->detect_thr = std::clamp(tuning->detect_thr, 0, 32767);
    p->metadata_flag = static_cast<uint32_t>(run_kernel->metadata[0]) >= 2 ? 1u : 0u;
    // Strictly above 2: gains of 3.0 and 1.5 give exactly 2.0 and leave the flag at 0, as do
    // missing gains with a ratio of 1.
    p->blue_red_ratio_high = b / r > 2.0f ? 1u : 0u;
    return 0;
}
