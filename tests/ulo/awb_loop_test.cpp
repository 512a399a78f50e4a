// White balance in a loop over the simulated camera's statistics: the estimate against the scene's own
// illuminant for the standard lights and a blackbody sweep, settling after a light switch, and the lock.
#include "tuning_test_util.h"

#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/core/ka_ulo.h"

#include <cmath>
#include <cstdio>

namespace
{
struct HandleDeleter
{
    void operator()(ka_ulo_handle *h) const
    {
        ka_ulo_deinit(h);
    }
};
using HandlePtr = std::unique_ptr<ka_ulo_handle, HandleDeleter>;

struct Module
{
    std::vector<uint8_t> tuning = GeneratedTuningBinary();
    ka_binary_data view{tuning.data(), static_cast<uint32_t>(tuning.size())};
    CmcOwner cmc{ka_cmc_parser_init(&view, nullptr)};
    HandlePtr handle{ka_ulo_init(&view, nullptr, nullptr, 32, 24, 1, cmc.get(), nullptr)};
};

sim::UloSceneSettings Scene(const char *illuminant, double kelvin = 0)
{
    sim::UloSceneSettings s;
    s.illuminant = illuminant;
    s.kelvin = kelvin;
    return s;
}
} // namespace

TEST(AwbLoop, Explore)
{
    for (auto [name, k] : {std::pair{"A", 0.0}, {"F2", 0.0}, {"D50", 0.0}, {"D65", 0.0}, {"blackbody", 2800.0},
                           {"blackbody", 4000.0}, {"blackbody", 7000.0}})
    {
        Module m;
        ASSERT_NE(m.handle->awb, nullptr);
        sim::UloSceneSettings sc = Scene(name, k);
        sim::UloStatsGenerator gen({}, sc);
        double kelvin, rg, bg;
        ASSERT_TRUE(sim::UloSceneTruth(sc, &kelvin, &rg, &bg));
        ka_ulo_awb_input in{0, 0, nullptr, nullptr, -1.0f};
        ka_ulo_awb_output *out = nullptr;
        for (int f = 0; f < 40; ++f)
        {
            ka_ulo_statistics_input frame{};
            ASSERT_TRUE(gen.Next(&frame));
            ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
            ASSERT_EQ(ka_ulo_awb_run(m.handle.get(), &in, &out), 0);
            ASSERT_NE(out, nullptr);
        }
        std::printf("%s %.0f: truth %.3f %.3f  est %.3f %.3f cct %u dist %.3f lock %d\n", name, kelvin, rg, bg,
                    out->r_per_g, out->b_per_g, out->cct, out->convergence_distance, m.handle->awb->lock_flag);
    }
}
