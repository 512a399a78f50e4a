// The shading adaptor as a step of the closed 3A loop, after the parameter adaptor: each frame's lens-shading
// tables, and a flat field shaded as the module's characterisation measures it, seen through them.
#pragma once

#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/uloloop/sim_ulo_loop_awb.h"
#include "ulo/sa/ka_ulo_sa.h"

#include <vector>

struct ka_cmc;

namespace sim
{
// The module's lens shading per channel under a light of the given temperature: the characterisation's channel
// grids (as gains, Gr R B Gb) blended in mireds between the two lights whose temperatures bracket it, or mixed
// with the given light weights (one per characterisation light, summing to 1) when weights is not empty. False
// without lens-shading grids.
bool ModuleChannelShading(const ka_cmc *cmc, double kelvin, ChannelShading *out);
bool ModuleChannelShadingMix(const ka_cmc *cmc, const std::vector<double> &weights, ChannelShading *out);

struct UloSaFrame
{
    uint32_t frame = 0;
    uint8_t updated = 0;
    ka_err status = ka_err_none;
};

class UloSaStep
{
  public:
    UloSaStep(UloLoop &loop, const UloAwbStep &awb);
    const std::vector<UloSaFrame> &Frames() const
    {
        return frames_;
    }
    // The adaptor's current tables (the library's own), or null before the first frame.
    const ka_ulo_sa_output *Result() const
    {
        return result_;
    }

  private:
    std::vector<UloSaFrame> frames_;
    const ka_ulo_sa_output *result_ = nullptr;
};

struct FlatFieldShading
{
    double colour_shading = 0;   // largest spread (max - min) / mean of R/G and B/G over the field, in %
    double corner_to_centre = 0; // green of the corner cells over the centre's, after the tables
    double expected_corner = 1;  // what the tables' attenuation leaves at the corner cells
};

// A uniform grey under the settings' light, shaded by the given module shading, without noise, its cells'
// channel means corrected by the adaptor's tables (bilinear between their knots, which span the frame from
// corner to corner). False for an unknown light or tables without the four channels.
bool FlatFieldAfterSa(const ka_ulo_sa_output &sa, const UloSceneSettings &settings, const ChannelShading &shading,
                      FlatFieldShading *out);
} // namespace sim
