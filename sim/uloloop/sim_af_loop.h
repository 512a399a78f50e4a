// The closed focus loop on the simulated lens: every frame the lens's focus grid and a brightness grid go
// through the 3A library's statistics and its AF run, and a result that asks for a move moves the lens.
#pragma once

#include "sim/lens/sim_lens.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/core/ka_ulo.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ka_isp_vyr_context;

namespace sim
{
// Where the loop's focus values come from: the lens's own block model, or a frame of the textured chart (a
// flat wall without texture) rendered by the sensor model through the lens, written as statistics record 101
// by the imaging unit's generator and read back by the unit's decoder.
enum class FocusSource : uint8_t
{
    LensModel,
    Record101,
};

class AfLoop
{
  public:
    // A library handle over a 32 x 24 statistics grid without tuning; the lens starts at `start`.
    // ulod: a previous opening's persistent data, or none.
    explicit AfLoop(int32_t start, FocusSource source = FocusSource::LensModel, const ka_binary_data *ulod = nullptr);
    ~AfLoop();
    AfLoop(const AfLoop &) = delete;
    AfLoop &operator=(const AfLoop &) = delete;

    // One frame; returns the AF status after it.
    uint32_t Step();
    // Runs until a search has ended focused or failed and the lens has stopped, at most `limit` frames.
    uint32_t RunToEnd(int limit);
    // Frames from the first search start on (the frame that started it included); all frames before a search.
    int SearchFrames() const
    {
        return search_start >= 0 ? frames - search_start : frames;
    }
    // The lens's distance from the exact in-focus position of the scene, in positions.
    int32_t Error() const;

    ka_ulo_af_state *State() const;
    ka_ulo_handle *Handle() const
    {
        return handle_;
    }

    SimLens lens;
    int frames = 0, moves = 0;
    int search_start = -1; // frames counted before the first search started
    double light = 1.0;    // scales the brightness grid
    uint32_t run_mode = 2; // the AF run mode each frame asks for (1: one shot, 2: continuous)
    bool cut = false;      // another scene: dark on the left, bright on the right
    int bar = -1;          // a bright bar two blocks wide at this block column, or none
    uint32_t exposure_time = 10000;
    const ka_ulo_af_window *window = nullptr;
    ka_ulo_af_result last{};
    // Phase detection: each frame also hands over the PDAF grid decoded from the sensor's record 105.
    bool pdaf = false;

  private:
    FocusSource source_;
    ka_isp_vyr_context *decoder_ = nullptr;
    struct PdafPath;
    std::unique_ptr<PdafPath> pdaf_path_;
    const ka_ulo_af_pdaf_grid *PdafGrid();

    ka_ulo_handle *handle_ = nullptr;
    // The focus values of the frame at time t from the rendered frame's record 101; false when it fails.
    bool RecordFocus(std::vector<int32_t> *fv1, std::vector<int32_t> *fv2);
    uint64_t t_ = 1000000, moved_ = 0;
};
} // namespace sim
