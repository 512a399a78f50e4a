// The parameter adaptor as a step of the closed 3A loop, after white balance: each frame's colour parameters,
// and the colour chart of the frame's scene seen through them.
#pragma once

#include "sim/uloloop/sim_ulo_loop_awb.h"
#include "ulo/pa/ka_ulo_pa.h"

#include <array>
#include <vector>

namespace sim
{
struct UloPaFrame
{
    uint32_t frame = 0;
    ka_ulo_pa_output result{};
    ka_err status = ka_err_none;
};

class UloPaStep
{
  public:
    UloPaStep(UloLoop &loop, const UloAwbStep &awb);
    const std::vector<UloPaFrame> &Frames() const
    {
        return frames_;
    }

  private:
    std::vector<UloPaFrame> frames_;
};

// The chart's 24 patches of a raw frame under the settings' light at nominal exposure (without lens falloff), as
// black-subtracted channel means {R, G, B}; false when the sensor model refuses the settings.
bool ChartPatchMeans(const UloSceneSettings &settings, std::array<std::array<double, 3>, 24> *means);

struct ChartColourError
{
    double mean_delta_e = 0; // delta-E 2000, over the 24 patches
    double max_delta_e = 0;
    double grey_ab = 0; // largest |a*| or |b*| of the six grey patches
};

// The patches after the parameter adaptor's green-normalised channel gains and colour matrix, against the chart's
// reference colours (the measuring library's, which delivered frames are judged by): the patches scaled so that the
// second grey has its reference lightness, so that exposure does not count. False for an unknown light.
bool ChartColourErrors(const ka_ulo_pa_output &pa, const std::array<std::array<double, 3>, 24> &means,
                       const UloSceneSettings &settings, ChartColourError *out);
} // namespace sim
