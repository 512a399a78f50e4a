// orvexcam ulo --af: the automatic focus on the simulated lens with a textured chart at a chosen distance; the
// lens starts at the middle of its range and the line "af focused: frame N, position P, in-focus Q, error E"
// reports where the search ended (or "af failed" / "af not focused"). The focus values come from the rendered
// frame's statistics record 101, or with --lens-model from the lens's own block model.
#include "sim/uloloop/sim_af_loop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char kAfUsage[] =
    "usage: orvexcam ulo --af [pdaf] [--distance MM] [--start POSITION] [--light FRACTION] [--lens-model]\n";
} // namespace

bool UloAfRequested(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--af") == 0)
            return true;
    return false;
}

int RunUloAfCommand(int argc, char **argv)
{
    double distance = 500.0, light = 1.0;
    int start = 512;
    sim::FocusSource source = sim::FocusSource::Record101;
    bool pdaf = false; // phase detection on
    for (int i = 0; i < argc; ++i)
    {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--af") == 0 || std::strcmp(argv[i], "ulo") == 0)
            continue;
        if (std::strcmp(argv[i], "pdaf") == 0)
            pdaf = true;
        else if (std::strcmp(argv[i], "--distance") == 0 && has_value)
            distance = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--start") == 0 && has_value)
            start = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--light") == 0 && has_value)
            light = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--lens-model") == 0)
            source = sim::FocusSource::LensModel;
        else
        {
            std::fprintf(stderr, "ulo: unknown argument %s\n%s", argv[i], kAfUsage);
            return 2;
        }
    }
    if (!(distance > 0.0) || !(light >= 0.0))
    {
        std::fprintf(stderr, "%s", kAfUsage);
        return 2;
    }
    sim::AfLoop loop(start, source);
    if (loop.Handle() == nullptr)
    {
        std::fprintf(stderr, "ulo: the 3A library did not open\n");
        return 1;
    }
    loop.lens.PlaceScene(distance);
    loop.lens.SetTexture(light);
    loop.light = light;
    loop.pdaf = pdaf;
    const uint32_t status = loop.RunToEnd(120);
    const char *what = status == 3 ? "focused" : status == 4 ? "failed" : "not focused";
    std::printf("af %s: frame %d, position %d, in-focus %.0f, error %d\n", what, loop.frames, loop.lens.Position(),
                loop.lens.InFocusPosition(), loop.Error());
    return status == 3 ? 0 : 1;
}
