// The level an IR image's AE is measured against: the luma level the same AE settles a plain colour stream of the
// scene at (the IR image is grey, so its mean is its luma).
#pragma once

#include "sim/sensormodel/sim_scenes.h"

// The mean of the statistics' four histogram tables of the last of 60 frames the controller's AE ran on the
// simulated camera's colour statistics, the sensor applying each exposure `delay` frames on: the camera's own scene
// at `brightness`, or with `choice` that scene (its brightness step left out). False when the loop did not run.
bool MeasureColourTarget(const sim::SceneChoice *choice, double brightness, double delay, float *target);
