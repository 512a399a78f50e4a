// orvexcam dvs shake: the stabilisation library on a simulated shaking camera, measured against the true path.
#pragma once

#include <cstdint>

struct ka_dvs_state;

struct DvsShakeOptions
{
    uint32_t use_case = 4;
    uint32_t frames = 300;
    uint32_t from_frame = 30; // residuals are measured from this frame on
    bool roll = true;         // false: a path of translation shake only
    bool planar = false;      // the image moves as a plane instead of by a turning camera
    bool gaps = true;         // some frames come without feature matches or gyroscope samples
    // The gyroscope samples come from the HID sensor service's gyro sensor, which the simulated device's HID
    // gyroscope feeds, instead of straight from the shaking camera.
    bool hid = false;
    // Runs after the configuration, before the first frame (tests choose the smoothing method with it).
    void (*prepare)(ka_dvs_state *state, void *context) = nullptr;
    void *context = nullptr;
};

struct DvsShakeResult
{
    int err = 0;
    double input_rms[2] = {0, 0};    // shake of the input, x and y, full-resolution pixels
    double residual_rms[2] = {0, 0}; // what is left of it in the output
    double input = 0, residual = 0, ratio = 0;
    double max_lag = 0; // largest distance of the stabilised pan from the true pan, full-resolution pixels
    uint32_t border_violations = 0;
    uint32_t non_finite = 0;
    uint32_t gyro_samples = 0; // gyroscope samples handed to the library
    bool hid_sensor = false;   // the HID gyro sensor was created and reported
};

DvsShakeResult RunDvsShake(const DvsShakeOptions &options);
int RunDvsShakeCommand(int argc, char **argv);
