// The simulated 3A statistics: the sensor model's frames of the simulated scene averaged into the statistics
// the 3A library takes each frame (an RGBS grid of 8-bit channel means with saturated counts, a histogram,
// optional faces, the flash-lit flag), with the exposure that produced them. Settings written now take effect
// two frames later, as on the sensor.
#pragma once

#include "sim/sensormodel/sim_sensor_model.h"
#include "ulo/ka_ulo_results.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sim
{
struct UloSceneSettings
{
    std::string illuminant = "D65"; // D65, D50, A, F2, or "blackbody" at kelvin
    double kelvin = 0;
    double scene_brightness = 1.0;
    uint32_t exposure_us = 10000;
    float analog_gain = 1.0f;
    float digital_gain = 1.0f;
    bool falloff = true;
    ChannelShading channel_shading; // the module's shading per channel in place of the lens' falloff, when set
    bool noise = true;
    bool flash_lit = false;
    uint32_t flash_status = 0;                  // of the exposure result: 2 pre-flash, 3 main flash
    std::vector<std::array<uint32_t, 4>> faces; // rectangles in 0..8192 coordinates
    std::vector<uint32_t> face_weights;         // per face, the detector's confidence in hundredths (100 if absent)
    bool face_patches = true;                   // a skin-coloured patch is rendered where each face is
    std::vector<ScenePatch> patches;            // further patches over the faces (hair, a scarf, ...)
    // In a flash-lit frame the flash (the characterisation's flash light) adds this share of the scene's light.
    double flash_level = 0.0;
    SceneKind scene = SceneKind::Chart;
    uint32_t seed = 1; // of the sensor noise and of the cut's layout
    double bar_speed = 6.0; // of the chart's moving bar, pixels per frame
    // Mains-driven light: intensity ripple at this frequency (100 or 120 Hz; 0 steady light) and depth (0..1).
    double ripple_hz = 0.0;
    double ripple_depth = 0.0;
};

// The settings' illuminant as the sensor model names it: false for an unknown name.
bool UloModelIlluminant(const UloSceneSettings &settings, std::string *kind, double *kelvin);
// The truth of a scene for white balance: the colour temperature of its illuminant and the grey background's
// red/green and blue/green (the flash mixed in when the frame is flash-lit).
// Puts the white-balance parts of the settings (skin patches at the faces, the flash light of a flash-lit frame)
// into the sensor model's settings.
void AddAwbScene(const UloSceneSettings &settings, SensorSettings *model);
bool UloSceneTruth(const UloSceneSettings &settings, double *kelvin, double *r_per_g, double *b_per_g);

struct UloStatsOptions
{
    uint16_t grid_width = 32;
    uint16_t grid_height = 24;
    uint32_t cell_pixels = 4; // pixels per cell along each axis (even)
    // Also hand over a focus filter-response grid of the grid's size and the colour correction that balances the
    // illuminant (always on for scenes other than the chart).
    bool scene_inputs = false;
    // The rolling shutter: the grid covers this many sensor lines of this line time; frames start 33333 us apart.
    double line_time_us = 40.0;
    uint32_t stats_lines = 800;
};

// The mean of a light rippling at hz with depth over the exposure that ends when line readout starts at end_us:
// 1 + depth x the mean of cos(2 pi hz t) over [end_us - exposure_us, end_us].
double RippleFactor(double hz, double depth, double end_us, double exposure_us);
// Scales each raw line above the black level by the ripple its exposure saw (clipping at white).
void ApplyRipple(const UloSceneSettings &scene, const UloStatsOptions &options, double frame_start_us,
                 RawFrame *raw);

class UloStatsGenerator
{
  public:
    explicit UloStatsGenerator(const UloStatsOptions &options = {}, const UloSceneSettings &initial = {});

    // Takes effect for the frame two frames after the next one rendered.
    void Write(const UloSceneSettings &settings);
    // The scene itself changes at once: from the next frame rendered on.
    void SetSceneBrightness(double brightness);
    // The scene's light, like its brightness, changes from the next frame rendered on.
    void SetIlluminant(const std::string &illuminant, double kelvin);
    // Renders the next frame; false when the sensor model refuses the settings (an unknown illuminant). The
    // input's pointers stay valid until the next call.
    bool Next(ka_ulo_statistics_input *out);
    // The settings the last rendered frame was taken with.
    const UloSceneSettings &Applied() const
    {
        return applied_;
    }
    // The mean of the last rendered frame above black, in 8-bit levels (RawMeanAboveBlack).
    double RawMean() const
    {
        return raw_mean_;
    }

  private:
    UloStatsOptions options_;
    std::deque<UloSceneSettings> pending_; // front: the settings of the next frame
    UloSceneSettings applied_;
    double raw_mean_ = 0;
    uint32_t frame_ = 0;
    std::vector<uint8_t> cells_;
    ka_ulo_rgbs_grid grid_{};
    ka_ulo_rgbs_grid *grids_[1]{};
    std::array<std::vector<uint32_t>, ka_ulo_hist_arrays> arrays_;
    ka_ulo_histogram histogram_{};
    ka_ulo_histogram *histograms_[1]{};
    ka_ulo_ae_exposure_params exposure_{};
    ka_ulo_ae_exposure_result result_{};
    ka_ulo_ae_flash flash_{};
    ka_ulo_ae_results ae_{};
    std::vector<ka_ulo_face> faces_;
    ka_ulo_face_list face_list_{};
    std::vector<int32_t> focus_values_;
    ka_ulo_af_grid focus_{};
    ka_ulo_af_grid *focus_grids_[1]{};
    ka_ulo_pa_output colour_{};

    void TakeSceneInputs(const RawFrame &raw, const std::string &illuminant, double kelvin);
};
} // namespace sim
