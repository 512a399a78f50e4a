// orvexcam ulo --af: the automatic focus on the simulated lens with a textured chart at a chosen distance; the
// lens starts at the middle of its range and the line "af focused: frame N, position P, in-focus Q, error E"
// reports where the search ended (or "af failed" / "af not focused"). The focus values come from the rendered
// frame's statistics record 101, or with --lens-model from the lens's own block model.
#include "sim/uloloop/sim_af_loop.h"
#include "ulo_arguments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int RunUloAfCommand(const UloArguments &arguments)
{
    double distance = 500.0, light = 1.0;
    int start = 512;
    sim::FocusSource source = sim::FocusSource::Record101;
    bool pdaf = false; // phase detection on
    for (const orvexcam::Argument &a : arguments)
    {
        if (a.key == "af")
            continue;
        if (a.key.empty() && a.value == "pdaf")
            pdaf = true;
        else if (a.key == "distance")
            distance = std::atof(a.value.c_str());
        else if (a.key == "start")
            start = std::atoi(a.value.c_str());
        else if (a.key == "light")
            light = std::atof(a.value.c_str());
        else if (a.key == "lens-model")
            source = sim::FocusSource::LensModel;
        else
            return UloRefuse("--af", a);
    }
    if (!(distance > 0.0) || !(light >= 0.0))
    {
        std::fprintf(stderr, "ulo: distance is above 0, light 0 or more\n");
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
