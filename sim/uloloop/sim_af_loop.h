// The closed focus loop on the simulated lens: every frame the lens's focus grid and a brightness grid go
// through the 3A library's statistics and its AF run, and a result that asks for a move moves the lens.
#pragma once

#include "sim/lens/sim_lens.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/core/ka_ulo.h"

#include <cstdint>
#include <memory>

namespace sim
{
class AfLoop
{
  public:
    // A library handle over a 32 x 24 statistics grid without tuning; the lens starts at `start`.
    explicit AfLoop(int32_t start, const ka_binary_data *ulod = nullptr); // ulod: a previous opening's data
    ~AfLoop();
    AfLoop(const AfLoop &) = delete;
    AfLoop &operator=(const AfLoop &) = delete;

    // One frame; returns the AF status after it.
    uint32_t Step();
    // Runs until a search has ended focused or failed and the lens has stopped, at most `limit` frames.
    uint32_t RunToEnd(int limit);
    // The lens's distance from the exact in-focus position of the scene, in positions.
    int32_t Error() const;

    ka_ulo_af_state *State() const;
    ka_ulo_handle *Handle() const
    {
        return handle_;
    }

    SimLens lens;
    int frames = 0, moves = 0;
    double light = 1.0;          // scales the brightness grid
    bool cut = false;            // another scene: dark on the left, bright on the right
    int bar = -1;                // a bright bar two blocks wide at this block column, or none
    uint32_t exposure_time = 10000;
    const ka_ulo_af_window *window = nullptr;
    ka_ulo_af_result last{};
    // Phase detection: each frame also hands over the PDAF grid decoded from the sensor's record 105.
    bool pdaf = false;

  private:
    struct PdafPath;
    std::unique_ptr<PdafPath> pdaf_path_;
    const ka_ulo_af_pdaf_grid *PdafGrid();

    ka_ulo_handle *handle_ = nullptr;
    uint64_t t_ = 1000000, moved_ = 0;
};
} // namespace sim
