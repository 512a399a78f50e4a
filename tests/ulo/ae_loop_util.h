// The closed loop on the module's tuning for the exposure tests, and one that has taken its first frame so a test
// can call the exposure's steps on the library's own state and statistics.
#pragma once

#include "sim/cmc/sim_cmc_tuning3a.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <string>

inline sim::UloLoopOptions ModuleLoopOptions()
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    return o;
}

// The module's tuning with the library's built-in mean targets written over its own, as a change of its exposure
// record. The module's targets sit half a stop under the built-in ones (its median at 0.21 of the range, theirs
// at 0.30). Tests whose scenes and bounds (a face brighter than its band, a ripple seen while the exposure moves,
// the iris's resting share, the immediate mode's frame count) were laid out on the built-in level run on it.
inline sim::UloTuningPatch BuiltInMeanTargets()
{
    sim::Tuning3aSource source;
    std::string error;
    EXPECT_TRUE(sim::LoadTuning3aSource(std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_3a.txt", &source,
                                        &error))
        << error;
    ka_ulo_tuning_records *fresh = ka_ulo_tuning_records_create();
    sim::UloTuningPatch patch{261, sim::AeMeanTargetsOffset(source), {}};
    for (uint16_t v : fresh->ae.ae_params.v104)
    {
        patch.bytes.push_back(static_cast<uint8_t>(v));
        patch.bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    ka_ulo_tuning_records_free(fresh);
    return patch;
}

inline sim::UloLoopOptions BuiltInTargetLoopOptions()
{
    sim::UloLoopOptions o = ModuleLoopOptions();
    o.tuning_patches.push_back(BuiltInMeanTargets());
    return o;
}

class FirstFrame : public testing::Test
{
  protected:
    explicit FirstFrame(const sim::UloLoopOptions &options = ModuleLoopOptions()) : loop(options)
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        sim::UloLoopFrame f;
        ASSERT_TRUE(loop.Next(&f));
        ae = loop.Handle()->ae;
        stats = loop.Handle()->statistics;
    }
    sim::UloLoop loop;
    ka_ulo_ae_state *ae = nullptr;
    ka_ulo_statistics *stats = nullptr;
};
