// orvexcam ulo --scene NAME: the closed 3A loop on one of the simulated scenes, with scene-change detection before
// auto exposure and scene detection after it on every frame; one line whenever the reported scene changes, the
// scene-change score, and a summary line "scene: 0x20 at run 8".
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/dsd/ka_ulo_dsd.h"
#include "ulo/scd/ka_ulo_scd.h"
#include "ulo_arguments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
#if defined(ORVEXCAM_SIM_TUNING)
const char kSceneTuning[] = ORVEXCAM_SIM_TUNING;
#else
const char kSceneTuning[] = ORVEX_BINARY_DIR "/sim/data/cmc/SIMMOD01_cmc.ulob";
#endif
// Every scene the detection knows.
constexpr uint32_t kAllScenes = 0xFFF;
} // namespace

int RunUloSceneCommand(const UloArguments &arguments)
{
    std::string name;
    int frames = 30;
    // Without an auto focus the loop stands in a fixed focus distance: a document held close by default.
    long distance = 300;
    for (const orvexcam::Argument &a : arguments)
    {
        if (a.key == "scene")
            name = a.value;
        else if (a.key == "frames")
            frames = std::atoi(a.value.c_str());
        else if (a.key == "distance")
            distance = std::atol(a.value.c_str());
        else
            return UloRefuse("scene detection", a);
    }
    sim::UloLoopOptions options;
    options.tuning_path = kSceneTuning;
    if (!sim::SceneFromName(name, &options.scene.scene) || frames < 1 || distance < 0 || distance > 10000)
    {
        std::fprintf(stderr, "ulo: scene detection takes a scene's name, 1 frame or more, a distance 0 to 10000\n");
        return 2;
    }
    options.stats.scene_inputs = true;
    sim::UloLoop loop(options);
    if (!loop.Ok())
    {
        std::fprintf(stderr, "ulo: %s\n", loop.Error().c_str());
        return 1;
    }
    ka_ulo_af_output af{};
    af.distance = static_cast<uint16_t>(distance);
    uint32_t reported = 0, runs = 0, since = 0, scored = 0;
    float score_sum = 0.0f;
    bool ok = true;
    // The 3A step's order: scene-change detection before auto exposure, scene detection after it.
    loop.AddStep(
        "scene change",
        [&](sim::UloLoop &l, sim::UloLoopFrame &) {
            ka_ulo_scd_result *change = nullptr;
            if (ka_ulo_scd_run(l.Handle(), &change) == ka_err_none && change != nullptr && change->score >= 0.0f)
            {
                score_sum += change->score;
                ++scored;
            }
            return true;
        },
        sim::UloLoop::Stage::before_exposure);
    loop.AddStep("scene", [&](sim::UloLoop &l, sim::UloLoopFrame &frame) {
        const ka_ulo_dsd_input input{&af, kAllScenes};
        uint32_t code = 0;
        if (ka_ulo_dsd_run(l.Handle(), &input, &code) != ka_err_none)
            return ok = false;
        ++runs;
        if (code != reported)
        {
            std::printf("frame %u: scene 0x%x (%s)\n", frame.frame, code, ka_ulo_dsd_scene_name(code));
            reported = code;
            since = runs;
        }
        return true;
    });
    for (int f = 0; f < frames; ++f)
    {
        sim::UloLoopFrame frame;
        if (!loop.Next(&frame))
        {
            std::fprintf(stderr, "ulo: frame %d of the %s scene failed\n", f, name.c_str());
            return 1;
        }
    }
    if (scored > 0)
        std::printf("scene change: mean score %.3f over %u frames\n", score_sum / scored, scored);
    else
        std::printf("scene change: not enabled by the tuning\n");
    if (reported != 0)
        std::printf("scene: 0x%x at run %u\n", reported, since);
    else
        std::printf("scene: 0x0 (none detected) in %u runs\n", runs);
    return ok ? 0 : 1;
}
