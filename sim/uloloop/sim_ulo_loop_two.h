// The closed exposure loop with two exposures per frame: a short and a long exposure of the same simulated
// scene, each rendered into its own statistics grid and histogram (the long one clips where the scene is
// bright), handed to the 3A library as one frame of two statistics inputs; auto exposure runs for two exposures
// and each exposure result's sensor codes go back to its own simulated exposure two frames later.
#pragma once

#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/core/ka_ulo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ka_cmc;

namespace sim
{
// Two statistics inputs of one frame: input 0 the short exposure, input 1 the long one.
class UloTwoExposureStats
{
  public:
    UloTwoExposureStats(const UloStatsOptions &options, const UloSceneSettings &short_exposure,
                        const UloSceneSettings &long_exposure);
    // Each takes effect two frames after the next one rendered, as on the sensor.
    void Write(const UloSceneSettings &short_exposure, const UloSceneSettings &long_exposure);
    bool Next(ka_ulo_statistics_input *out);
    const UloSceneSettings &Applied(uint32_t exposure) const
    {
        return exposures_[exposure]->Applied();
    }

  private:
    std::array<std::optional<UloStatsGenerator>, 2> exposures_;
    ka_ulo_rgbs_grid *grids_[2]{};
    ka_ulo_histogram *histograms_[2]{};
    ka_ulo_ae_exposure_result results_[2]{};
    ka_ulo_ae_flash flash_{};
    ka_ulo_ae_results ae_{};
};

struct UloTwoExposureFrame
{
    uint32_t frame = 0;
    std::array<uint32_t, 2> exposure_us{}; // the exposures the frame's statistics were taken with
    std::array<float, 2> gain{};           // analog x digital
    // The share of each input's grid cells whose mean clipped (a channel at 255).
    std::array<double, 2> clipped{};
    ka_err ae_status = ka_err_none;
    const ka_ulo_ae_results *ae = nullptr;
};

class UloTwoExposureLoop
{
  public:
    // scene: the scene and the first frames' exposure of both; the long exposure starts `ratio` times longer.
    UloTwoExposureLoop(const std::string &tuning_path, const UloSceneSettings &scene, double ratio = 4.0,
                       const UloStatsOptions &stats = {});
    ~UloTwoExposureLoop();
    UloTwoExposureLoop(const UloTwoExposureLoop &) = delete;
    UloTwoExposureLoop &operator=(const UloTwoExposureLoop &) = delete;

    bool Ok() const
    {
        return handle_ != nullptr;
    }
    const std::string &Error() const
    {
        return error_;
    }
    ka_ulo_handle *Handle() const
    {
        return handle_;
    }
    const ka_cmc *Cmc() const
    {
        return cmc_;
    }
    ka_ulo_ae_input_v1 &AeInput()
    {
        return input_;
    }
    bool Next(UloTwoExposureFrame *out);

  private:
    std::string error_;
    std::vector<uint8_t> tuning_;
    ka_cmc *cmc_ = nullptr;
    ka_ulo_handle *handle_ = nullptr;
    ka_ulo_ae_sensor_descriptor mode_{};
    ka_ulo_ae_input_v1 input_{};
    std::array<UloSceneSettings, 2> next_;
    std::optional<UloTwoExposureStats> stats_;
    UloStatsOptions options_;
    uint32_t frame_ = 0;

    bool Settings(const ka_ulo_ae_results &ae);
};
} // namespace sim
