// The ldr_wb_1 kernel entry: four 10-bit white-balance gains normalised so that the black-level-corrected
// saturation point reaches the full scale of the sensor depth, and the clip level.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_level_gain.h"
#include "pal/kernels/ka_pal_hdr_front.h"

#include <algorithm>
#include <cmath>

namespace
{

// With 10 fraction bits this is 32767. It both refuses a larger input gain and limits the common
// factor below.
constexpr float largest_gain = 31.999023f; // 32 - 1 / 1024

} // namespace

int32_t ka_pal_compute_ldr_wb_1(const ka_isp_vyr_run_kernels *run_kernel, void *color_filter,
                                const ka_pal_wb_gains_input *wb, const ka_pal_black_level_input *levels,
                                const ka_pal_ldr_wb_1_input *control, void *output)
{
    if (run_kernel == nullptr || wb == nullptr || control == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: LDR_WB_1 ERROR: Necessary input not provided!");
        return -1;
    }
    uint32_t *words = static_cast<uint32_t *>(output);
    // Written ahead of the enable test, so the disabled record carries the same 10 fraction bits
    // as the computed one; 1024 is then a gain of 1.
    words[4] = 10;
    if (control->enable == 0 || run_kernel->enable == 0)
    {
        std::fill(words, words + 4, 1024u);
        words[5] = 32767;
        return 0;
    }
    const uint32_t d = color_filter != nullptr ? ka_pal_front_record_depth(color_filter) : 10;
    if (d == 0 || d > 15)
    {
        ka_log_write(0, "REZIR: ERROR: HDR_WB_1 ERROR: bit_depth outside the permissible range.");
        return -1;
    }
    // Full scale of the depth: 1023 for 10 bits, the depth used without a colour filter.
    const float full = static_cast<float>((1u << d) - 1);
    float black = 0.0f;
    if (levels != nullptr)
    {
        // One black level serves the four channels, so the highest counts. The bounds -1 and 65536
        // lie outside 0..full, so a level out of range can still fail the next test.
        const float m = std::max({levels->cc1, levels->cc2, levels->cc3, levels->cc4});
        black = static_cast<float>(ka_pal_level_fixed(m, 1.0f, -1, 65536));
    }
    if (black < 0.0f || black > full)
    {
        ka_log_write(0, "REZIR: ERROR: LDR_WB_1 ERROR: incorrect input, black level outside of the permissible range!");
        return -1;
    }
    const float saturation =
        control->saturation_value != 0 ? std::clamp(static_cast<float>(control->saturation_value), 1.0f, full) : full;
    // Equality is refused too, as saturation - black is a divisor below.
    if (black >= saturation)
    {
        ka_log_write(0, "REZIR: ERROR: LDR_WB_1 ERROR: incorrect input, black level exceeds saturation point!");
        return -1;
    }
    // A gain that is not a number counts as 0, which no block can apply.
    const auto gain = [](float g) { return std::isnan(g) ? 0.0f : g; };
    const float g[4] = {gain(wb->r), gain(wb->gr), gain(wb->gb), gain(wb->b)};
    const float gmax = *std::max_element(g, g + 4), gmin = *std::min_element(g, g + 4);
    // Gains must be positive because gmin divides below; a NaN, turned into 0, is refused here as
    // well.
    if (gmax > largest_gain || gmin <= 0.0f)
    {
        return -1;
    }
    // One factor for the four gains keeps their ratios. The second term brings the channel with
    // the smallest gain to full scale: with full and saturation 1023, black 64 and gmin 1 it is
    // 1023 / 959, about 1.067, so a gain of 2 becomes about 2.133. The first term wins when the
    // largest gain would otherwise pass largest_gain.
    const float f = std::min(largest_gain / gmax, full / ((saturation - black) * gmin));
    for (int i = 0; i < 4; ++i)
    {
        words[i] = ka_pal_gain_fixed(g[i] * f, 1024.0f, 0, UINT32_MAX);
    }
    // With clip_highlights the clip level is the sensor's full scale, such as 1023, else 32767 as
    // in the disabled record.
    words[5] = control->clip_highlights != 0 ? static_cast<uint32_t>(full) : 32767u;
    return 0;
}
