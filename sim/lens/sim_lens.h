// The simulated focus actuator and lens: a voice coil of positions 0 to the maximum position moving a thin
// lens. The position that focuses a scene at a distance follows the thin-lens law of the module's optics
// (focal length, extension per position, infinity position), shifted by gravity with the module's orientation;
// blur grows with the distance of the lens from that position, so both focus filters peak there; a moved lens
// settles within its settle time.
#pragma once

#include "sim/sensormodel/sim_sensor_model.h"

#include <cstdint>
#include <vector>

namespace sim
{
struct LensOptics
{
    int32_t max_position = 1023;
    int32_t infinity_position = 175; // the lens at zero extension
    double um_per_position = 186.0 / 190.0;
    double focal_length_um = 4390.0;
    uint32_t settle_us = 20000; // within the module's tuned 24 ms
    double gravity_gain = 80.0; // positions per unit of the gravity factor
    double blur_per_step = 0.02; // blur radius in pixels per position away from focus
};

// The optics of a module whose calibration puts the reference extensions ext_near and ext_far (micrometres)
// at positions near and far, with infinity at `infinity`.
LensOptics LensOpticsFromCalibration(int32_t infinity, int32_t far, int32_t near, double ext_far_um,
                                     double ext_near_um, double focal_length_um);

class SimLens
{
  public:
    explicit SimLens(const LensOptics &optics = {});

    // The scene's distance in millimetres (10000 and above: infinity).
    void PlaceScene(double distance_mm);
    // A textured object nearer than the scene over the blocks [x0, x1) x [y0, y1) of the focus grid; a
    // distance of 0 removes it.
    void PlaceNearObject(double distance_mm, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
    // Texture strength of the scene: 1 the textured chart, 1/16 the same at a sixteenth of the light, 0 a
    // flat wall.
    void SetTexture(double strength);
    // The gravity factor of the module's orientation: 0 facing the horizon, +1 facing up, -1 facing down.
    void SetGravity(double factor);
    // Commands the lens to a position (clamped to the actuator's range) at time now.
    void Move(int32_t position, uint64_t now_us);

    int32_t Position() const
    {
        return target_;
    }
    // Where the lens is at time t: on its way until the settle time has passed.
    double PositionAt(uint64_t t_us) const;
    bool Settled(uint64_t t_us) const;
    // The exact position that focuses the scene, with gravity.
    double InFocusPosition() const;
    // The position that focuses an object at this distance.
    double InFocusPosition(double distance_mm) const;
    // Blur radius in pixels at time t.
    double Blur(uint64_t t_us) const;
    // Focus values of a textured scene for filter 1 (fine detail) and filter 2 (coarser detail): each at its
    // peak value when in focus, falling with the blur, filter 1 faster.
    uint32_t Filter(int filter, uint32_t peak, uint64_t t_us) const;
    // Fills a focus-statistics grid: every block the two filter values of a texture whose strength varies
    // from block to block (deterministic), scaled by the blur, over a small steady response to sensor noise.
    void FillFilterGrid(uint16_t width, uint16_t height, uint64_t t_us, std::vector<int32_t> *fv1,
                        std::vector<int32_t> *fv2) const;
    double Texture() const
    {
        return texture_;
    }
    // Drives the sensor model's lens settings for a frame at time t: the lens and in-focus positions, the blur
    // per position, and a near object's area on a grid of grid_width x grid_height focus blocks with its own
    // in-focus position.
    void Apply(SensorSettings *settings, uint64_t t_us, uint16_t grid_width = 32, uint16_t grid_height = 24) const;

  private:
    LensOptics optics_;
    double distance_mm_ = 10000.0;
    double near_mm_ = 0.0, texture_ = 1.0;
    uint16_t near_box_[4] = {0, 0, 0, 0};
    double gravity_ = 0.0;
    int32_t from_ = 0, target_ = 0;
    uint64_t moved_us_ = 0;
};
} // namespace sim
