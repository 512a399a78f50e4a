// Local tone-mapping states for the tests, benchmark and fuzz seeds, over the simulated camera's frames.
#pragma once

#include "ltm/ka_ltm.h"

#include "sim/ltm/sim_ltm_frames.h"

#include <memory>
#include <vector>

namespace ltm_test
{
using namespace sim;

inline ka_binary_data View(std::vector<uint8_t> &bytes)
{
    return ka_binary_data{bytes.data(), static_cast<uint32_t>(bytes.size())};
}

struct StateDeleter
{
    void operator()(ka_ltm_state *s) const
    {
        ka_ltm_deinit(s);
    }
};
using StatePtr = std::unique_ptr<ka_ltm_state, StateDeleter>;

inline StatePtr MakeState(uint32_t algo_type)
{
    std::vector<uint8_t> binary = TuningBinary(algo_type);
    const ka_binary_data view = View(binary);
    return StatePtr(ka_ltm_init(&view, nullptr));
}
} // namespace ltm_test
