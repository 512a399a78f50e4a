/*
 * Adds the colour-adaptor run to the loop and measures how well its output reproduces a colour
 * chart. The step feeds the latest white balance and exposure to the library and stores the
 * result. Separately, the chart is rendered under the same light and averaged per patch; those
 * means then pass through the stored gains and matrix and are compared with the reference colours.
 */
#include "sim/uloloop/sim_ulo_loop_pa.h"

#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/measure/sim_measure.h"

#include <algorithm>
#include <cmath>

namespace sim
{
namespace
{
// Patches count from zero, so the greys are 18 to 23, the last six of the 24.
constexpr int kFirstGrey = 18;
constexpr uint32_t kChartWidth = 480, kChartHeight = 360;

// The matrix is stored row by row: m[0] to m[2] give the first output channel.
std::array<double, 3> Apply(const float m[9], const std::array<double, 3> &v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

std::array<double, 3> Scaled(std::array<double, 3> v, double k)
{
    for (double &c : v)
        c *= k;
    return v;
}
} // namespace

UloPaStep::UloPaStep(UloLoop &loop, const UloAwbStep &awb)
{
    loop.AddStep("pa", [this, &awb](UloLoop &l, UloLoopFrame &frame) {
        UloPaFrame f;
        f.frame = frame.frame;
        // The white-balance step joined the loop when its object was constructed, hence ahead of
        // this one, so the last entry belongs to the current frame. The object is held by
        // reference and must outlive the loop's frames.
        const ka_ulo_awb_output *wb = awb.Frames().empty() ? nullptr : &awb.Frames().back().result;
        const ka_ulo_ae_exposure_params *exposure =
            frame.ae != nullptr && frame.ae->exposures != nullptr ? frame.ae->exposures[0].exposure : nullptr;
        const ka_ulo_pa_input input{wb, exposure, nullptr, 0};
        ka_ulo_pa_output *out = nullptr;
        f.status = ka_ulo_pa_run_v1(l.Handle(), &input, &out);
        if (f.status != ka_err_none || out == nullptr)
            return false;
        f.result = *out;
        frames_.push_back(f);
        return true;
    });
}

bool ChartPatchMeans(const UloSceneSettings &s, std::array<std::array<double, 3>, 24> *means)
{
    SensorSettings model;
    if (!UloModelIlluminant(s, &model.illuminant, &model.kelvin))
        return false;
    // The chart at the sensor model's nominal exposure, its white patch well below clipping.
    model.falloff = false;
    model.shot_noise = s.noise;
    model.read_noise = s.noise ? 1.5 : 0.0;
    model.seed = s.seed;
    model.scene = SceneKind::Chart;
    RawFrame raw;
    if (!RenderRawFrame(GrbgLayout(), model, kChartWidth, kChartHeight, 0, &raw))
        return false;
    for (int p = 0; p < 24; ++p)
    {
        // The middle of the patch, clear of the blur at its edges.
        const std::array<double, 4> edge = ChartPatchArea(p);
        // A quarter is cut from each side, leaving the middle half: a patch from 0.25 to 0.375 is
        // sampled from 0.28125 to 0.34375.
        const double mw = (edge[2] - edge[0]) * 0.25, mh = (edge[3] - edge[1]) * 0.25;
        const std::array<double, 4> a = {edge[0] + mw, edge[1] + mh, edge[2] - mw, edge[3] - mh};
        double sum[3] = {}, count[3] = {};
        // Starting one pixel further in keeps a partly covered row or column out. At a width of
        // 480, the area from 0.28125 to 0.34375 gives columns 136 to 164.
        for (uint32_t y = static_cast<uint32_t>(a[1] * raw.height) + 1; y < a[3] * raw.height; ++y)
            for (uint32_t x = static_cast<uint32_t>(a[0] * raw.width) + 1; x < a[2] * raw.width; ++x)
            {
                const PixelKind k = raw.layout.kind[raw.Position(x, y)];
                // Both kinds of green pixel fall into channel 1, which is why each channel has its
                // own count.
                const int c = k == PixelKind::Red ? 0 : k == PixelKind::Blue ? 2 : 1;
                sum[c] += static_cast<double>(raw.At(x, y)) - raw.black;
                count[c] += 1;
            }
        for (int c = 0; c < 3; ++c)
            (*means)[p][c] = count[c] > 0 ? sum[c] / count[c] : 0.0;
    }
    return true;
}

bool ChartColourErrors(const ka_ulo_pa_output &pa, const std::array<std::array<double, 3>, 24> &means,
                       const UloSceneSettings &settings, ChartColourError *out)
{
    SensorSettings model;
    if (out == nullptr || !UloModelIlluminant(settings, &model.illuminant, &model.kelvin))
        return false;
    const double g = pa.channel_gains[0] > 0 ? pa.channel_gains[0] : 1.0;
    // The gains are stored green, red, blue and are put in red, green, blue order relative to
    // green: 1.5, 3.0 and 2.25 become 2.0, 1.0 and 1.5.
    const double gains[3] = {pa.channel_gains[1] / g, 1.0, pa.channel_gains[2] / g};
    std::array<std::array<double, 3>, 24> seen{};
    for (int p = 0; p < 24; ++p)
    {
        std::array<double, 3> balanced{};
        for (int c = 0; c < 3; ++c)
            balanced[c] = means[p][c] * gains[c];
        seen[p] = Apply(pa.color_matrix, balanced);
    }
    // The second grey patch at its reference lightness.
    const int ref = kFirstGrey + 1;
    // One factor for all patches and channels takes out the overall exposure but leaves colour
    // casts in place. A reference of 0.6 against a seen green of 300 gives 0.002.
    const double k = seen[ref][1] > 0 ? ChartReflectance(ref)[1] / seen[ref][1] : 1.0;
    ChartColourError &e = *out;
    e = {};
    for (int p = 0; p < 24; ++p)
    {
        const Lab a = LinearRgbToLab(Scaled(seen[p], k));
        const double d = DeltaE2000(a, ChartReferenceLab(p));
        e.mean_delta_e += d / 24;
        e.max_delta_e = std::max(e.max_delta_e, d);
        // A neutral grey has a and b at zero in Lab, so the largest magnitude over the greys is
        // the remaining cast.
        if (p >= kFirstGrey)
            e.grey_ab = std::max({e.grey_ab, std::fabs(a.a), std::fabs(a.b)});
    }
    return true;
}
} // namespace sim
