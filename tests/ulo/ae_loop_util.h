// The closed loop on the module's tuning for the exposure tests, and one that has taken its first frame so a test
// can call the exposure's steps on the library's own state and statistics.
#pragma once

#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo_core.h"

#include <gtest/gtest.h>

#include <string>

inline sim::UloLoopOptions ModuleLoopOptions()
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    return o;
}

class FirstFrame : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        sim::UloLoopFrame f;
        ASSERT_TRUE(loop.Next(&f));
        ae = loop.Handle()->ae;
        stats = loop.Handle()->statistics;
    }
    sim::UloLoop loop{ModuleLoopOptions()};
    ka_ulo_ae_state *ae = nullptr;
    ka_ulo_statistics *stats = nullptr;
};
