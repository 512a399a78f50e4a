/*
 * Yields the two halves of a focus check: a distance becomes a lens position, which the caller
 * passes back as `sharpest` to get the sharpness that the delivered picture's is divided by.
 */
#include "stream_focus.h"

#include "stream_measure.h"

#include "sim/lens/sim_lens.h"

#include <cmath>
#include <vector>

namespace orvexhost
{
bool FocusPeakOfDistance(double distance_mm, int32_t *sharpest)
{
    // Negated so that NaN is refused along with zero and negatives; *sharpest is then left
    // unwritten.
    if (!(distance_mm > 0.0))
        return false;
    sim::SimLens lens;
    lens.PlaceScene(distance_mm);
    *sharpest = static_cast<int32_t>(std::lround(lens.InFocusPosition()));
    return true;
}

bool FocusReferenceSharpness(const sim::SceneChoice &choice, const FocusFrame &frame, int32_t sharpest,
                             uint32_t raw_width, uint32_t raw_height, uint32_t width, uint32_t height,
                             double *sharpness)
{
    sim::SensorSettings settings;
    if (!sim::IlluminantFromName(choice.illuminant, &settings.illuminant, &settings.kelvin))
        return false;
    settings.scene = choice.scene;
    settings.scene_brightness = sim::SceneChoiceBrightness(choice, frame.frame);
    settings.exposure_us = frame.exposure_us;
    settings.analog_gain = frame.analog_gain;
    settings.digital_gain = frame.digital_gain;
    // Lens and focus position are equal, so the reference carries no defocus whatever the frame's
    // own lens position was.
    settings.lens_position = settings.focus_position = sharpest;
    std::vector<uint8_t> nv12;
    // The && keeps an nv12 that failed to render from being measured.
    return sim::RenderReference(settings, raw_width, raw_height, frame.frame, width, height, &nv12) &&
           sim::Sharpness(sim::PackedNv12(nv12, width, height), StreamMeasure::kSharpnessArea, sharpness);
}
} // namespace orvexhost
