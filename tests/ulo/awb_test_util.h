// The simulated module's 3A handle with its white balance, fed by the simulated statistics, for the white-balance
// tests.
#pragma once

#include "tuning_test_util.h"

#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/core/ka_ulo.h"

#include <gtest/gtest.h>

struct AwbHandleDeleter
{
    void operator()(ka_ulo_handle *h) const
    {
        ka_ulo_deinit(h);
    }
};
using AwbHandlePtr = std::unique_ptr<ka_ulo_handle, AwbHandleDeleter>;

struct AwbModule
{
    std::vector<uint8_t> tuning = GeneratedTuningBinary();
    ka_binary_data view{tuning.data(), static_cast<uint32_t>(tuning.size())};
    CmcOwner cmc{ka_cmc_parser_init(&view, nullptr)};
    MknPtr mkn{ka_mkn_create(0, 1 << 20, 0)};
    AwbHandlePtr handle{ka_ulo_init(&view, nullptr, nullptr, 32, 24, 1, cmc.get(), mkn.get())};

    ka_ulo_awb_state *awb() const
    {
        return handle->awb;
    }
    // One frame of the generator into the handle, then one white-balance run.
    ka_ulo_awb_output *Step(sim::UloStatsGenerator &generator, const ka_ulo_awb_input &input)
    {
        ka_ulo_statistics_input frame{};
        ka_ulo_awb_output *out = nullptr;
        EXPECT_TRUE(generator.Next(&frame));
        EXPECT_EQ(ka_ulo_statistics_set(handle.get(), &frame), 0);
        EXPECT_EQ(ka_ulo_awb_run(handle.get(), &input, &out), 0);
        return out;
    }
};

inline sim::UloSceneSettings AwbScene(const char *illuminant, double kelvin = 0)
{
    sim::UloSceneSettings s;
    s.illuminant = illuminant;
    s.kelvin = kelvin;
    return s;
}

inline const ka_ulo_awb_input kAwbAuto{0, 0, nullptr, nullptr, -1.0f};
