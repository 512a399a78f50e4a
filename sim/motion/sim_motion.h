// A shaking camera for the stabilisation library: a slow pan, hand shake in translation and roll, and a rolling
// shutter. It produces what the camera pipeline would hand the library each frame (feature matches between frames
// and gyroscope samples at 200 Hz) and, for checking, where a scene point truly appears in each frame.
#pragma once

#include "dvs/ka_dvs.h"

#include <cstdint>
#include <random>
#include <vector>

namespace sim_motion
{
struct ShakeConfig
{
    int32_t in_width = 1152; // working pixels
    int32_t in_height = 648;
    int32_t frame_rate = 30;
    double readout = 0.5;       // share of the frame period the rolling shutter takes
    double pan_deg_per_s = 1.0; // yaw
    double shake_px = 4.0;      // working pixels of image translation
    double roll_deg = 0.3;      // 0 for a path without roll
    uint32_t features = 1000;
    double outlier_share = 0.1;
    double gyro_hz = 200.0;
    uint32_t seed = 7;
    // true: the image moves as a plane (shift and roll about the centre) rather than by turning the camera; for
    // stabilisation by translation, which cannot follow the perspective of a turn.
    bool planar = false;
};

// The stream the shaking camera is stabilised in: 1152 x 648 working pixels in, 960 x 540 out, the whole
// difference as envelope, cells of 32 x 30.
ka_dvs_config_params StreamConfig(uint32_t use_case, uint32_t cell_check = 1);

class ShakeCamera
{
  public:
    explicit ShakeCamera(const ShakeConfig &config);

    const ShakeConfig &Config() const
    {
        return config_;
    }
    double PixelScale() const
    {
        return scale_;
    }
    uint64_t FrameStart(uint32_t frame) const;
    uint64_t FrameEnd(uint32_t frame) const;
    // Camera rotation vector at time t (microseconds), gyroscope axes, radians; `pan` false leaves the pan out.
    void Rotation(double t_us, double rv[3], bool pan = true) const;
    // Where the scene point seen at normalised (x, y) by the camera at rest appears at time t.
    void Project(double t_us, double x, double y, double *px, double *py, bool pan = true) const;
    // The same, at the time the rolling shutter reads that point in the given frame.
    void ProjectInFrame(uint32_t frame, double x, double y, double *px, double *py, bool pan = true) const;
    // Feature matches between the previous frame and this one, normalised coordinates.
    std::vector<ka_dvs_motion_vector> Vectors(uint32_t frame);
    // Gyroscope samples with timestamps in (from, to], rates in degrees per second.
    std::vector<ka_dvs_gyro_sample> Gyro(uint64_t from_us, uint64_t to_us) const;

  private:
    ShakeConfig config_;
    double scale_;
    double period_us_;
    std::mt19937 rng_;
    std::vector<double> scene_x_, scene_y_;
};
} // namespace sim_motion
