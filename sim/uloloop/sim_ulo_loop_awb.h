// White balance as a step of the closed 3A loop: after auto exposure, each frame's white-balance run, with the
// scene's truth beside its result.
#pragma once

#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/awb/ka_ulo_awb.h"

#include <string>
#include <vector>

namespace sim
{
struct UloAwbFrame
{
    uint32_t frame = 0;
    std::string illuminant;
    double truth_kelvin = 0;  // the illuminant's colour temperature
    double truth_r_per_g = 0; // the grey background under it
    double truth_b_per_g = 0;
    ka_ulo_awb_output result{};
    ka_err status = ka_err_none;
    bool locked = false;
};

class UloAwbStep
{
  public:
    // Runs white balance with the input in every frame of the loop from now on.
    UloAwbStep(UloLoop &loop, const ka_ulo_awb_input &input);
    ka_ulo_awb_input &Input()
    {
        return input_;
    }
    const std::vector<UloAwbFrame> &Frames() const
    {
        return frames_;
    }
    // The first frame from which on every later frame lies within the tolerance of its truth's white point,
    // counted from the frame given; -1 when the last frame does not.
    int SettledFrom(uint32_t since, double tolerance) const;

  private:
    ka_ulo_awb_input input_;
    std::vector<UloAwbFrame> frames_;
};
} // namespace sim
