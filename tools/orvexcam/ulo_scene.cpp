// orvexcam ulo --scene NAME: the closed 3A loop on one of the simulated scenes, with scene-change detection before
// auto exposure and scene detection after it on every frame; one line whenever the reported scene changes, the
// scene-change score, and a summary line "scene: 0x20 at run 8".
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/dsd/ka_ulo_dsd.h"
#include "ulo/scd/ka_ulo_scd.h"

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
const char kSceneUsage[] =
    "usage: orvexcam ulo --scene chart|cut|backlight|document|barcode|dim [--frames N] [--distance MM]\n";
// Every scene the detection knows.
constexpr uint32_t kAllScenes = 0xFFF;
} // namespace

// `--scene NAME`, or `scene=NAME` without the light of a scene choice (brightness=, step=, illuminant=), which
// asks for the exposure loop on that scene instead.
bool UloSceneRequested(int argc, char **argv)
{
    bool scene = false, light = false;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--scene") == 0)
            return true;
        scene = scene || std::strncmp(argv[i], "scene=", 6) == 0;
        light = light || std::strncmp(argv[i], "brightness=", 11) == 0 || std::strncmp(argv[i], "step=", 5) == 0 ||
                std::strncmp(argv[i], "illuminant=", 11) == 0;
    }
    return scene && !light;
}

int RunUloSceneCommand(int argc, char **argv)
{
    std::string name;
    int frames = 30;
    // Without an auto focus the loop stands in a fixed focus distance: a document held close by default.
    long distance = 300;
    for (int i = 0; i < argc; ++i)
    {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--scene") == 0 && has_value)
            name = argv[++i];
        else if (std::strncmp(argv[i], "scene=", 6) == 0)
            name = argv[i] + 6;
        else if (std::strcmp(argv[i], "--frames") == 0 && has_value)
            frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--distance") == 0 && has_value)
            distance = std::atol(argv[++i]);
        else
        {
            std::fprintf(stderr, "ulo: unknown argument %s\n%s", argv[i], kSceneUsage);
            return 2;
        }
    }
    sim::UloLoopOptions options;
    options.tuning_path = kSceneTuning;
    if (!sim::SceneFromName(name, &options.scene.scene) || frames < 1 || distance < 0 || distance > 10000)
    {
        std::fputs(kSceneUsage, stderr);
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
