/*
 * Runs white balance within the loop's frames and keeps each result beside the scene's true white
 * point, from which the settling time is later read. The step captures this object's address, so
 * the object must neither move nor end while the loop still runs frames.
 */
#include "sim/uloloop/sim_ulo_loop_awb.h"

#include "ulo/awb/ka_ulo_awb_state.h"

#include <cmath>

namespace sim
{
UloAwbStep::UloAwbStep(UloLoop &loop, const ka_ulo_awb_input &input) : input_(input)
{
    loop.AddStep("awb", [this](UloLoop &l, UloLoopFrame &frame) {
        UloAwbFrame f;
        f.frame = frame.frame;
        f.illuminant = l.Applied().illuminant;
        if (!UloSceneTruth(l.Applied(), &f.truth_kelvin, &f.truth_r_per_g, &f.truth_b_per_g))
            return false;
        ka_ulo_awb_output *out = nullptr;
        f.status = ka_ulo_awb_run(l.Handle(), &input_, &out);
        if (f.status != ka_err_none || out == nullptr)
            return false;
        f.result = *out;
        f.locked = l.Handle()->awb != nullptr && l.Handle()->awb->lock_flag != 0;
        frames_.push_back(f);
        return true;
    });
}

int UloAwbStep::SettledFrom(uint32_t since, double tolerance) const
{
    int settled = -1;
    for (const UloAwbFrame &f : frames_)
    {
        if (f.frame < since)
            continue;
        const bool inside =
            std::hypot(f.result.r_per_g - f.truth_r_per_g, f.result.b_per_g - f.truth_b_per_g) < tolerance;
        // A frame outside restarts the search, so only the last unbroken run counts. With since at
        // 10, frame 12 inside, 13 outside, 14 and 15 inside, the result is 4.
        if (!inside)
            settled = -1;
        else if (settled < 0)
            settled = static_cast<int>(f.frame - since);
    }
    return settled;
}
} // namespace sim
