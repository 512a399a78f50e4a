// The closed 3A loop on the simulated scene, frame by frame: the statistics generator renders the scene with
// the sensor settings applied two frames earlier, the 3A library takes the statistics and runs auto exposure,
// and the exposure result's sensor codes (lines, gain codes, frame length) go back to the simulated sensor. The
// sensor starts with the exposure that auto exposure hands out before the first statistics.
// Further algorithms join the same per-frame loop as steps that run after auto exposure.
#pragma once

#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/core/ka_ulo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ka_cmc;

namespace sim
{
// Bytes written over a record of the tuning binary before the library takes it (offset from the record start).
struct UloTuningPatch
{
    uint16_t record_id = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
};

// The flags of the tone-curve record 268: 0x40 selects the second generation; with 0x10, 0x04 and 0x02 its
// histogram exponent, scene tables and local contrast are on.
constexpr uint16_t kUloSecondToneCurve = 0x40 | 0x10 | 0x04 | 0x02;
// The change of record 268 that gives the tone curve these flags.
UloTuningPatch UloToneCurveFlags(uint16_t flags);

struct UloLoopOptions
{
    std::string tuning_path;                    // the module's tuning binary (characterisation and 3A records)
    UloSceneSettings scene;                     // illuminant, brightness and the first frames' exposure
    UloStatsOptions stats;                      // the statistics grid
    float convergence_time = -1.0f;             // seconds; negative: the tuned time
    uint32_t flicker_mode = 0;                  // of the exposure input
    std::vector<uint8_t> persistent;            // the library's persistent data from an earlier use, or empty
    ka_mkn *maker_note = nullptr;               // the caller's maker-note container, or none
    std::vector<UloTuningPatch> tuning_patches; // applied in order before the library starts
    uint32_t max_inputs = 1;                    // statistics inputs (exposures) the library keeps per frame
};

// One frame of the loop.
struct UloLoopFrame
{
    uint32_t frame = 0;
    double scene_brightness = 0;
    // The exposure the frame's statistics were taken with.
    uint32_t exposure_us = 0;
    float analog_gain = 1.0f;
    float digital_gain = 1.0f;
    // The frame's mean above black in 8-bit levels, as the simulated driver logs its frames' means.
    double raw_mean = 0;
    // What auto exposure decided on the frame: the total of the entry applied next, and its distance.
    uint32_t total = 0;
    float distance = 0.0f;
    bool converged = false;
    ka_err ae_status = ka_err_none;
    const ka_ulo_ae_results *ae = nullptr;
    const ka_ulo_statistics_input *statistics = nullptr;
};

class UloLoop
{
  public:
    // A step of the per-frame loop after auto exposure; false ends the frame as failed.
    using Step = std::function<bool(UloLoop &loop, UloLoopFrame &frame)>;

    explicit UloLoop(const UloLoopOptions &options);
    ~UloLoop();
    UloLoop(const UloLoop &) = delete;
    UloLoop &operator=(const UloLoop &) = delete;

    // False when the tuning binary could not be read or the library did not start.
    bool Ok() const
    {
        return handle_ != nullptr;
    }
    const std::string &Error() const
    {
        return error_;
    }

    // Where a step runs in the frame: the algorithms the 3A controller runs before auto exposure (scene-change
    // detection, focus) or after it (white balance, tone curve, scene detection, the adaptors), in the order added.
    enum class Stage
    {
        before_exposure,
        after_exposure,
    };
    void AddStep(const std::string &name, Step step, Stage stage = Stage::after_exposure);
    // The scene brightness of the next frame rendered (steps between frames).
    void SetSceneBrightness(double brightness);
    // The light of the frames rendered from the next one on (a standard illuminant, or "blackbody" at kelvin).
    void SetIlluminant(const std::string &illuminant, double kelvin = 0);
    // The settings the frame being processed was rendered with.
    const UloSceneSettings &Applied() const
    {
        return generator_->Applied();
    }
    // Renders, runs and applies one frame.
    bool Next(UloLoopFrame *out);

    ka_ulo_handle *Handle() const
    {
        return handle_;
    }
    const ka_cmc *Cmc() const
    {
        return cmc_;
    }
    // The input of every exposure run; callers may change it between frames.
    ka_ulo_ae_input_v1 &AeInput()
    {
        return input_;
    }
    const ka_ulo_ae_sensor_descriptor &SensorMode() const
    {
        return mode_;
    }
    // The library's persistent data as it would be stored now.
    std::vector<uint8_t> PersistentData() const;

  private:
    // The sensor settings of the result's first plan entry, into next_; false for codes the sensor refuses.
    bool Settings(const ka_ulo_ae_results &ae);

    std::string error_;
    std::vector<uint8_t> tuning_;
    ka_cmc *cmc_ = nullptr;
    ka_ulo_handle *handle_ = nullptr;
    std::optional<UloStatsGenerator> generator_;
    UloSceneSettings next_;
    ka_ulo_ae_sensor_descriptor mode_{};
    ka_ulo_ae_input_v1 input_{};
    uint32_t frame_ = 0;
    struct NamedStep
    {
        std::string name;
        Step step;
        Stage stage;
    };
    std::vector<NamedStep> steps_;
};

// Reads the options' tuning binary, applies their patches and starts the library on it as the closed loops do;
// the binary stays in *tuning, which the library points into. False with the reason in *error.
bool StartUloLibrary(const UloLoopOptions &options, std::vector<uint8_t> *tuning, ka_cmc **cmc, ka_ulo_handle **handle,
                     std::string *error);

// The 30 fps sensor mode the loop drives: 100 MHz pixel clock, 4000-pixel lines (40 us), 8 lines of margin;
// the statistics grid covers lines 0 to 800.
ka_ulo_ae_sensor_descriptor UloLoopSensorMode();
// The exposure time and gains the simulated sensor realises for an entry's sensor codes in the mode (the gain
// stages of the characterisation; none without them); false when the codes stand for nothing.
bool UloRealisedExposure(const ka_ulo_ae_sensor_descriptor &mode, const ka_cmc *cmc,
                         const ka_ulo_ae_sensor_params &codes, UloSceneSettings *out);
} // namespace sim
