/*
 * Derives the module's lens shading from its characterisation and measures what the adaptor's
 * tables leave of it on a flat grey field. A colour temperature becomes light weights, the weights
 * become four gain grids, and FlatFieldAfterSa renders a field shaded by such grids, corrects it
 * with the tables and reduces it to colour and corner figures. UloSaStep fetches the tables by
 * running the adaptor on the latest white balance in each loop frame. Four-channel arrays run Gr,
 * R, B, Gb, so one index fits grids, tables and cell sums.
 */
#include "sim/uloloop/sim_ulo_loop_sa.h"

#include "imath/ka_ulo_numeric.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>

namespace sim
{
namespace
{
// Pattern positions of the Gr, R, B and Gb channels of the green-red / blue-green module.
constexpr int kPosition[4] = {0, 1, 4, 5};
// The cell size must stay even so that each cell starts on a Gr pixel; 8 x 8 pixels give 16
// samples per channel.
constexpr uint32_t kFieldCells = 32, kFieldRows = 24, kCellPixels = 8;

double Mired(const ka_cmc_shading_light &l)
{
    const int64_t k = ka_ulo_cct_from_xy_robertson(l.cie_xy[0], l.cie_xy[1]);
    return k > 0 ? 1e6 / static_cast<double>(k) : 0.0;
}
} // namespace

// The weights are used as they come, without normalising: weights adding to 2 would double the
// gains. A null grid met midway returns false with out already partly written.
bool ModuleChannelShadingMix(const ka_cmc *cmc, const std::vector<double> &weights, ChannelShading *out)
{
    const ka_cmc_lens_shading *ls = cmc != nullptr ? cmc->lens_shading : nullptr;
    if (ls == nullptr || ls->lights == nullptr || ls->width < 2 || ls->height < 2 || weights.size() != ls->num_lights)
        return false;
    const size_t cells = static_cast<size_t>(ls->width) * ls->height;
    out->width = ls->width;
    out->height = ls->height;
    for (int c = 0; c < 4; ++c)
    {
        out->gain[c].assign(cells, 0.0);
        for (uint32_t i = 0; i < ls->num_lights; ++i)
        {
            const ka_cmc_shading_light &l = ls->lights[i];
            const uint16_t *g = l.grids[kPosition[c]];
            if (g == nullptr)
                return false;
            // The fraction is taken off 16 to get the fixed-point scale: 4 gives 1 << 12 = 4096,
            // so a stored 6144 is a gain of 1.5. The cap at 16 keeps the unsigned shift count from
            // wrapping.
            const double unit = static_cast<double>(1u << (16u - std::min<uint32_t>(l.fraction, 16u)));
            for (size_t k = 0; k < cells; ++k)
                out->gain[c][k] += weights[i] * g[k] / unit;
        }
    }
    return true;
}

bool ModuleChannelShading(const ka_cmc *cmc, double kelvin, ChannelShading *out)
{
    const ka_cmc_lens_shading *ls = cmc != nullptr ? cmc->lens_shading : nullptr;
    if (ls == nullptr || ls->lights == nullptr || ls->num_lights == 0 || !(kelvin > 0))
        return false;
    const double m = 1e6 / kelvin;
    // The nearest light on each side in mireds; beyond the ends, the end light alone.
    int lo = -1, hi = -1;
    for (uint32_t i = 0; i < ls->num_lights; ++i)
    {
        const double mi = Mired(ls->lights[i]);
        if (mi <= m && (lo < 0 || mi > Mired(ls->lights[lo])))
            lo = static_cast<int>(i);
        if (mi >= m && (hi < 0 || mi < Mired(ls->lights[hi])))
            hi = static_cast<int>(i);
    }
    std::vector<double> w(ls->num_lights, 0.0);
    // An exact match makes both indices the same light, where the blend below would divide zero by
    // zero.
    if (lo < 0 || hi < 0 || lo == hi)
        w[static_cast<size_t>(lo >= 0 ? lo : hi)] = 1.0;
    else
    {
        // With lights at 200 and 350 mireds, 4000 K is 250 mireds: t = 50 / 150, so the 200 mired
        // light weighs 2/3 and the 350 mired one 1/3.
        const double t = (m - Mired(ls->lights[lo])) / (Mired(ls->lights[hi]) - Mired(ls->lights[lo]));
        w[static_cast<size_t>(lo)] = 1 - t;
        w[static_cast<size_t>(hi)] = t;
    }
    return ModuleChannelShadingMix(cmc, w, out);
}

UloSaStep::UloSaStep(UloLoop &loop, const UloAwbStep &awb)
{
    // The step holds references to this object and to awb, so both must stay in place for as long
    // as the loop runs it.
    loop.AddStep("sa", [this, &awb](UloLoop &l, UloLoopFrame &frame) {
        UloSaFrame f;
        f.frame = frame.frame;
        const ka_ulo_awb_output *wb = awb.Frames().empty() ? nullptr : &awb.Frames().back().result;
        // The controller passes -1 for video frames: the tuned adaptation time.
        const ka_ulo_sa_input input{nullptr, wb, -1.0f};
        ka_ulo_sa_output *out = nullptr;
        f.status = ka_ulo_sa_run_v2(l.Handle(), &input, &out);
        if (f.status != ka_err_none || out == nullptr)
            return false;
        f.updated = out->updated;
        result_ = out;
        frames_.push_back(f);
        return true;
    });
}

// Only the illuminant is taken from settings; their exposure, gains and noise do not count. out is
// written only on success.
bool FlatFieldAfterSa(const ka_ulo_sa_output &sa, const UloSceneSettings &settings, const ChannelShading &shading,
                      FlatFieldShading *out)
{
    SensorSettings model;
    if (!UloModelIlluminant(settings, &model.illuminant, &model.kelvin) || sa.width < 2 || sa.height < 2)
        return false;
    for (int p : kPosition)
        if (sa.grids[p] == nullptr)
            return false;
    model.scene = SceneKind::Flat;
    model.channel_shading = shading;
    model.shot_noise = false;
    model.read_noise = 0.0;
    RawFrame raw;
    const uint32_t w = kFieldCells * kCellPixels, h = kFieldRows * kCellPixels;
    if (!RenderRawFrame(GrbgLayout(), model, w, h, 0, &raw))
        return false;
    // The brightest channel near the top of the range, so that rounding to whole numbers costs the dimmest
    // little.
    const uint16_t top = *std::max_element(raw.pixels.begin(), raw.pixels.end());
    if (top <= raw.black)
        return false;
    // With black 64, white 1023 and a peak of 304 the factor is 0.85 x 959 / 240 = 3.4, aiming the
    // peak at 85 % of the range above black.
    model.exposure_us *= 0.85 * (raw.white - raw.black) / (top - raw.black);
    if (!RenderRawFrame(GrbgLayout(), model, w, h, 0, &raw))
        return false;
    // Here the bits below the point are given directly, unlike the characterisation's fraction: 10
    // gives 1024, so an entry of 1536 is a gain of 1.5.
    const double unit = static_cast<double>(1u << std::min<uint32_t>(sa.fraction_bits, 15));
    // The tables as gains on their knots.
    ChannelShading tables;
    tables.width = sa.width;
    tables.height = sa.height;
    for (int c = 0; c < 4; ++c)
        tables.gain[c].assign(sa.grids[kPosition[c]], sa.grids[kPosition[c]] + static_cast<size_t>(sa.width) * sa.height);
    for (auto &g : tables.gain)
        for (double &v : g)
            v /= unit;
    std::vector<double> rg, bg, green;
    for (uint32_t cy = 0; cy < kFieldRows; ++cy)
        for (uint32_t cx = 0; cx < kFieldCells; ++cx)
        {
            double sum[4] = {}, count[4] = {};
            for (uint32_t y = cy * kCellPixels; y < (cy + 1) * kCellPixels; ++y)
                for (uint32_t x = cx * kCellPixels; x < (cx + 1) * kCellPixels; ++x)
                {
                    const int c = y % 2 == 0 ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 2 : 3);
                    sum[c] += static_cast<double>(raw.At(x, y)) - raw.black;
                    count[c] += 1;
                }
            // The tables are read at the cell's centre, so a corner cell lies half a cell inside
            // the frame (u = 0.5 / 32 = 0.016), not on the outermost knot.
            const double u = (cx + 0.5) / kFieldCells, v = (cy + 0.5) / kFieldRows;
            double m[4];
            for (int c = 0; c < 4; ++c)
                m[c] = sum[c] / count[c] * tables.At(c, u, v);
            const double g = (m[0] + m[3]) / 2;
            if (!(g > 0))
                return false;
            rg.push_back(m[1] / g);
            bg.push_back(m[2] / g);
            green.push_back(g);
        }
    auto spread = [](const std::vector<double> &x) {
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        double mean = 0;
        for (double v : x)
            mean += v / static_cast<double>(x.size());
        return (*hi - *lo) / mean * 100.0;
    };
    out->colour_shading = std::max(spread(rg), spread(bg));
    auto cell = [&](uint32_t cx, uint32_t cy) { return green[static_cast<size_t>(cy) * kFieldCells + cx]; };
    // An even cell count has no middle cell, so columns 15 and 16 of rows 11 and 12 stand for the
    // centre.
    const double centre = (cell(kFieldCells / 2 - 1, kFieldRows / 2 - 1) + cell(kFieldCells / 2, kFieldRows / 2 - 1) +
                           cell(kFieldCells / 2 - 1, kFieldRows / 2) + cell(kFieldCells / 2, kFieldRows / 2)) /
                          4;
    const double corners = (cell(0, 0) + cell(kFieldCells - 1, 0) + cell(0, kFieldRows - 1) +
                            cell(kFieldCells - 1, kFieldRows - 1)) /
                           4;
    out->corner_to_centre = corners / centre;
    // An attenuation outside (0, 1] counts as full correction, with the corners expected level
    // with the centre.
    out->expected_corner = sa.attenuation > 0 && sa.attenuation <= 1 ? sa.attenuation : 1.0;
    return true;
}
} // namespace sim
