// The focus side of `orvexcam stream --3a --af --distance MM`: the scene is placed at a distance before the
// simulated lens, whose optics give the lens position that focuses it (as `orvexcam ulo --af` places its chart);
// the sensor renders its focus blur around that position, and the transform's AF moves the lens there through the
// driver. The delivered preview's sharpness is judged against an in-focus reference: the same sensor frame rendered
// without noise at the sharp lens position through the ISP model.
#pragma once

#include "sim/sensormodel/sim_scenes.h"

#include <cstdint>

namespace orvexhost
{
// The lens position at which a scene at distance_mm is sharpest; false for a distance that is not above 0.
bool FocusPeakOfDistance(double distance_mm, int32_t *sharpest);

// What the sensor exposed a frame with, as the driver's frame record gives it.
struct FocusFrame
{
    uint32_t frame = 0;
    double exposure_us = 0, analog_gain = 1, digital_gain = 1;
};

// The sharpness (StreamMeasure::kSharpnessArea) of the in-focus reference of a delivered frame: the scene of the
// choice exposed as the frame was, with the lens at `sharpest`, rendered at raw_width x raw_height and scaled into a
// width x height picture. False when the scene's light is unknown or either model refuses the sizes.
bool FocusReferenceSharpness(const sim::SceneChoice &choice, const FocusFrame &frame, int32_t sharpest,
                             uint32_t raw_width, uint32_t raw_height, uint32_t width, uint32_t height,
                             double *sharpness);
} // namespace orvexhost
