/*
 * Keeps a frame counter that restarts at 1 and saturates at 15, and turns a gain and a luma
 * difference into a bounded shift.
 */
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_tnr5_internals.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t last_frame = 15;
}

void ka_pal_tnr5_3_framecounter_start(ka_pal_tnr5_3_framecounter_input *counter, const ka_pal_tnr5_3_input &input,
                                      int32_t metadata0)
{
    if (counter->framecounter < 1 || input.reset_frame_number == 1 || metadata0 == 1)
    {
        counter->framecounter = 1;
    }
    else if (metadata0 == 2)
    {
        counter->framecounter = last_frame;
    }
}

void ka_pal_tnr5_3_framecounter_advance(ka_pal_tnr5_3_framecounter_input *counter)
{
    // The limit comes before the addition, so 14 and 15 both give 15 and no large value overflows.
    counter->framecounter = std::min(counter->framecounter, last_frame - 1) + 1;
}

int32_t ka_pal_tnr5_3_content_shift(int32_t content_gain, int32_t nm_max_luma_diff)
{
    // Gain 1024 and difference 64 give 20 - 10 + log2(4) = 12; raising both arguments to at least
    // 1 keeps the logarithms finite.
    const double shift = 20.0 - std::log2(static_cast<double>(std::max(content_gain, 1))) +
                         std::log2(static_cast<double>(std::max(1, nm_max_luma_diff >> 4)));
    return std::clamp(static_cast<int32_t>(ka_pal_round(shift)), 10, 20);
}
