/*
 * Turns NV12 frames of the simulated scenes into image-quality figures and formats them as report
 * lines. Most colour figures follow one path: an area given in fractions of the frame becomes a
 * pixel box, AreaMeans averages its codes, and the means are decoded to linear RGB and, where
 * needed, to CIELAB. Noise, sharpness and edge rise work on the luma codes directly. Measuring
 * functions return false when the input cannot support the figure, and their outputs are to be
 * used after a true result. RenderReference makes a noise-free frame to compare with.
 */
#include "sim/measure/sim_measure.h"

#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/sensormodel/sim_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// The patch interior measured: the chart's patch area with a further share of it left out at each edge, so that
// neither scaling nor the chroma's half resolution mixes in the border.
constexpr double kPatchInset = 0.15;

// SrgbDecode clamps to 0 to 1, so values outside are handled here to keep out-of-range colours
// measurable. Negative ones are mirrored and reach -1 at the lowest; those above 1 continue along
// the power curve. Luma code 255 in video range is 1.091 and decodes to about 1.22.
double Decode(double v)
{
    return v < 0 ? -SrgbDecode(-v) : v > 1 ? std::pow((v + 0.055) / 1.055, 2.4) : SrgbDecode(v);
}

double Degrees(double radians)
{
    return radians * 180.0 / kPi;
}

double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// Half-open pixel ranges: x1 and y1 are the first column and row outside the box.
struct Box
{
    uint32_t x0, y0, x1, y1;
};

// Area is left, top, right, bottom in fractions of the frame. Each edge is rounded to the nearest
// pixel border, so two areas that share an edge neither overlap nor leave a gap; 0.25 to 0.75 of
// 1920 columns is 480 to 1440. The box can come out empty, which callers have to test.
Box Pixels(const Nv12View &frame, const std::array<double, 4> &area)
{
    auto at = [](double f, uint32_t n) {
        return static_cast<uint32_t>(std::clamp(std::lround(f * n), 0L, static_cast<long>(n)));
    };
    return {at(area[0], frame.width), at(area[1], frame.height), at(area[2], frame.width), at(area[3], frame.height)};
}

std::array<double, 3> Linear(const Nv12View &frame, const std::array<double, 3> &ycbcr)
{
    return YcbcrToLinearRgb(ycbcr[0], ycbcr[1], ycbcr[2], frame.coding);
}

// Relative luminance with the weights of the sRGB primaries; it expects linear values, not codes.
double Luminance(const std::array<double, 3> &rgb)
{
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}
} // namespace

// The view points into the vector, which has to outlive it and must not be resized meanwhile. For
// 1920 x 1080 the buffer needs 3110400 bytes and chroma starts at byte 2073600.
Nv12View PackedNv12(const std::vector<uint8_t> &frame, uint32_t width, uint32_t height)
{
    Nv12View v;
    // A buffer that is too short gives a default-constructed view without the frame's pointers or
    // size.
    if (frame.size() < static_cast<size_t>(width) * height * 3 / 2)
        return v;
    v.y = frame.data();
    v.y_stride = width;
    v.uv = frame.data() + static_cast<size_t>(width) * height;
    v.uv_stride = width;
    v.width = width;
    v.height = height;
    return v;
}

std::array<double, 3> Nv12ToLinearRgb(double y, double cb, double cr)
{
    return YcbcrToLinearRgb(y, cb, cr, IspCoding::Video709);
}

// Undoes the coding in order: codes to luma and colour differences, those to encoded R, G and B,
// then the transfer curve. In video range Y 235 with Cb and Cr at 128 gives 1, 1, 1. Any coding
// other than Still601Full is read as BT.709 video range.
std::array<double, 3> YcbcrToLinearRgb(double y, double cb, double cr, IspCoding coding)
{
    const bool full = coding == IspCoding::Still601Full;
    // The luma weights of red and blue, and the code steps of luma and chroma.
    const double kr = full ? 0.299 : 0.2126, kb = full ? 0.114 : 0.0722;
    const double luma = full ? y / 255 : (y - 16) / 219;
    const double chroma_steps = full ? 255 : 224;
    const double pb = (cb - 128) / chroma_steps, pr = (cr - 128) / chroma_steps;
    const double r = luma + 2 * (1 - kr) * pr, b = luma + 2 * (1 - kb) * pb;
    // Green has no colour difference of its own. It is what remains of luma after the red and blue
    // shares, divided by green's weight.
    const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
    return {Decode(r), Decode(g), Decode(b)};
}

Lab LinearRgbToLab(const std::array<double, 3> &rgb)
{
    const std::array<double, 3> lab = LabOfLinearSrgb(rgb);
    return {lab[0], lab[1], lab[2]};
}

// The CIEDE2000 difference with all three parametric weights at 1. Lightness, chroma and hue
// differences are each divided by a factor that grows where the eye is less sensitive, then
// combined with a term that couples chroma and hue.
double DeltaE2000(const Lab &p, const Lab &q)
{
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
    const double c_mean = (c1 + c2) / 2;
    const double c7 = std::pow(c_mean, 7);
    // g stretches the a axis, by up to half for near-greys and hardly at all for strong colours,
    // so chroma and hue have to be recomputed from a1 and a2 afterwards.
    const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0)
            return 0.0;
        const double h = Degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dl = q.l - p.l, dc = c2p - c1p;
    double dh = 0;
    // Hue differences take the short way round the circle: 350 to 20 degrees is -330 and becomes
    // 30. If either colour is grey there is no hue difference and dh stays 0.
    if (c1p * c2p != 0)
    {
        dh = h2 - h1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    // Turns the hue angle into a distance, so the same angle counts for less between weak colours.
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(Radians(dh / 2));
    const double l_mean = (p.l + q.l) / 2, cp_mean = (c1p + c2p) / 2;
    // With a grey in the pair this sum is simply the other colour's hue, as the grey contributes
    // 0.
    double h_mean = h1 + h2;
    if (c1p * c2p != 0)
    {
        // Hues more than 180 degrees apart are averaged across the zero point: 350 and 20 sum to
        // 370, and (370 - 360) / 2 gives 5, not 185.
        if (std::abs(h1 - h2) <= 180)
            h_mean = (h1 + h2) / 2;
        else
            h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(Radians(h_mean - 30)) + 0.24 * std::cos(Radians(2 * h_mean)) +
                     0.32 * std::cos(Radians(3 * h_mean + 6)) - 0.20 * std::cos(Radians(4 * h_mean - 63));
    const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double cp7 = std::pow(cp_mean, 7);
    const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
    const double l50 = (l_mean - 50) * (l_mean - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50), sc = 1 + 0.045 * cp_mean, sh = 1 + 0.015 * cp_mean * t;
    // The coupling term acts around a mean hue of 275 degrees, in the blues, and fades quickly to
    // either side. It can be negative, unlike the squared terms it is added to.
    const double rt = -std::sin(Radians(2 * d_theta)) * rc;
    const double xl = dl / sl, xc = dc / sc, xh = dH / sh;
    return std::sqrt(xl * xl + xc * xc + xh * xh + rt * xc * xh);
}

// Averages are taken over codes, not linear light, and come back as Y, Cb, Cr. Missing planes, a
// frame below 2 x 2 or an area that rounds to nothing give false and leave *ycbcr as it was.
bool AreaMeans(const Nv12View &frame, const std::array<double, 4> &area, std::array<double, 3> *ycbcr)
{
    if (frame.y == nullptr || frame.uv == nullptr || frame.width < 2 || frame.height < 2)
        return false;
    const Box b = Pixels(frame, area);
    if (b.x1 <= b.x0 || b.y1 <= b.y0)
        return false;
    double y = 0;
    for (uint32_t j = b.y0; j < b.y1; ++j)
        for (uint32_t i = b.x0; i < b.x1; ++i)
            y += frame.y[j * frame.y_stride + i];
    // Chroma has half the resolution, so the box is halved. The maximum keeps at least one sample
    // for a box one pixel wide: columns 4 to 5 give chroma 2 to 3 instead of an empty range.
    const uint32_t cx0 = b.x0 / 2, cx1 = std::max(cx0 + 1, b.x1 / 2), cy0 = b.y0 / 2, cy1 = std::max(cy0 + 1, b.y1 / 2);
    double cb = 0, cr = 0;
    for (uint32_t j = cy0; j < cy1; ++j)
        for (uint32_t i = cx0; i < cx1; ++i)
        {
            // Cb and Cr alternate in the second plane, so a chroma column is two bytes wide.
            cb += frame.uv[j * frame.uv_stride + 2 * i];
            cr += frame.uv[j * frame.uv_stride + 2 * i + 1];
        }
    const double chroma = static_cast<double>(cx1 - cx0) * (cy1 - cy0);
    *ycbcr = {y / (static_cast<double>(b.x1 - b.x0) * (b.y1 - b.y0)), cb / chroma, cr / chroma};
    return true;
}

// Linear RGB of the 24 patches, in chart order. Other scenes hold no chart and are refused. If a
// patch fails, those before it have already been written.
bool ChartPatchMeans(const Nv12View &frame, SceneKind scene, std::array<std::array<double, 3>, 24> *rgb)
{
    if (scene != SceneKind::Chart && scene != SceneKind::Dim)
        return false;
    for (int p = 0; p < 24; ++p)
    {
        std::array<double, 4> a = ChartPatchArea(p);
        // Leaving out 0.15 at each edge keeps the middle 70 % of the patch in both directions.
        const double dx = (a[2] - a[0]) * kPatchInset, dy = (a[3] - a[1]) * kPatchInset;
        std::array<double, 3> ycbcr{};
        if (!AreaMeans(frame, {a[0] + dx, a[1] + dy, a[2] - dx, a[3] - dy}, &ycbcr))
            return false;
        (*rgb)[p] = Linear(frame, ycbcr);
    }
    return true;
}

// Treats the patch's reflectance as linear sRGB, so the reference is the chart under a white of 1,
// 1, 1.
Lab ChartReferenceLab(int patch)
{
    return LinearRgbToLab(ChartReflectance(patch));
}

bool ChartDeltaE(const Nv12View &frame, SceneKind scene, ChartError *error)
{
    std::array<std::array<double, 3>, 24> rgb{};
    if (!ChartPatchMeans(frame, scene, &rgb))
        return false;
    // The chart at the reference's exposure: one scale brings the second grey to its reference luminance, so that
    // the colours count and not the level the exposure loop settled at.
    constexpr int kScaleGrey = 19;
    const auto luminance = [](const std::array<double, 3> &c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
    // The scale is found and applied in linear light, with the same factor for every channel and
    // patch, so hue and channel ratios stay as shown. If the grey should be at 0.4 and is shown at
    // 0.2, everything is doubled. A black patch gives no scale, so 1 is used.
    const double shown = luminance(rgb[kScaleGrey]);
    const double scale = shown > 0 ? luminance(ChartReflectance(kScaleGrey)) / shown : 1.0;
    for (auto &c : rgb)
        for (double &v : c)
            v *= scale;
    *error = {};
    for (int p = 0; p < 24; ++p)
    {
        error->patch[p] = DeltaE2000(ChartReferenceLab(p), LinearRgbToLab(rgb[p]));
        // The mean builds up in the loop, so the error has to be cleared first.
        error->mean += error->patch[p] / 24;
        error->max = std::max(error->max, error->patch[p]);
    }
    return true;
}

// Splits the frame into cells x cells areas and compares each with the middle one. The count has
// to be odd for a single middle cell to exist, and at least 2 pixels per cell are needed so that
// each covers chroma.
bool FlatFieldShading(const Nv12View &frame, uint32_t cells, Shading *shading)
{
    if (cells < 3 || cells % 2 == 0 || frame.width < 2 * cells || frame.height < 2 * cells)
        return false;
    std::vector<std::array<double, 3>> rgb(cells * cells);
    for (uint32_t j = 0; j < cells; ++j)
        for (uint32_t i = 0; i < cells; ++i)
        {
            std::array<double, 3> ycbcr{};
            if (!AreaMeans(frame,
                           {static_cast<double>(i) / cells, static_cast<double>(j) / cells,
                            static_cast<double>(i + 1) / cells, static_cast<double>(j + 1) / cells},
                           &ycbcr))
                return false;
            rgb[j * cells + i] = Linear(frame, ycbcr);
        }
    // With 5 cells a side this is index 12, and the corners below are 0, 4, 20 and 24.
    const std::array<double, 3> &centre = rgb[(cells / 2) * cells + cells / 2];
    const double centre_y = Luminance(centre);
    // Written as a negated comparison so that NaN is refused along with 0 and negative values;
    // both numbers are divisors below.
    if (!(centre_y > 0) || !(centre[1] > 0))
        return false;
    const double corners = Luminance(rgb[0]) + Luminance(rgb[cells - 1]) + Luminance(rgb[(cells - 1) * cells]) +
                           Luminance(rgb[cells * cells - 1]);
    shading->corner_ratio = corners / 4 / centre_y;
    // Ratios to green separate colour from brightness, so a corner that is darker but equally
    // neutral adds nothing to the colour figure. A cell whose R/G is 0.95 against 1.00 in the
    // centre counts as 0.05, and the largest deviation of either ratio is kept.
    const double rg = centre[0] / centre[1], bg = centre[2] / centre[1];
    shading->colour_shading = 0;
    for (const auto &c : rgb)
    {
        if (!(c[1] > 0))
            return false;
        shading->colour_shading =
            std::max({shading->colour_shading, std::abs(c[0] / c[1] - rg) / rg, std::abs(c[2] / c[1] - bg) / bg});
    }
    return true;
}

// For each pixel the standard deviation of its luma code over the frames, averaged over the area.
// Fixed patterns do not count because a pixel is compared with itself, but motion in the area
// does.
bool TemporalNoise(const std::vector<Nv12View> &frames, const std::array<double, 4> &area, double *sigma)
{
    // The sample variance divides by n - 1, so a single frame cannot be measured.
    if (frames.size() < 2)
        return false;
    // The box is computed from the first frame and used for all, which needs equal sizes. Strides
    // may differ, as each frame is read with its own.
    for (const Nv12View &f : frames)
        if (f.y == nullptr || f.width != frames[0].width || f.height != frames[0].height)
            return false;
    const Box b = Pixels(frames[0], area);
    if (b.x1 <= b.x0 || b.y1 <= b.y0)
        return false;
    double total = 0;
    for (uint32_t j = b.y0; j < b.y1; ++j)
        for (uint32_t i = b.x0; i < b.x1; ++i)
        {
            double sum = 0, square = 0;
            for (const Nv12View &f : frames)
            {
                const double v = f.y[j * f.y_stride + i];
                sum += v;
                square += v * v;
            }
            const double n = static_cast<double>(frames.size());
            // Rounding can leave the difference just below 0 for a constant pixel, and its root
            // would be NaN. Codes 10 and 12 give 244 - 242 = 2 and a deviation of 1.41.
            total += std::sqrt(std::max(0.0, (square - sum * sum / n) / (n - 1)));
        }
    *sigma = total / (static_cast<double>(b.x1 - b.x0) * (b.y1 - b.y0));
    return true;
}

// Energy of the luma's Laplacian divided by the energy of the luma. A gain on the codes multiplies
// both alike and cancels, so frames of different brightness can be compared; noise raises the
// figure just as detail does.
bool Sharpness(const Nv12View &frame, const std::array<double, 4> &area, double *figure)
{
    if (frame.y == nullptr)
        return false;
    const Box b = Pixels(frame, area);
    // The Laplacian needs a neighbour on each side, so the loops stay one pixel inside the box and
    // the box must be at least 3 x 3.
    if (b.x1 < b.x0 + 3 || b.y1 < b.y0 + 3)
        return false;
    double energy = 0, level = 0, n = 0;
    for (uint32_t j = b.y0 + 1; j + 1 < b.y1; ++j)
        for (uint32_t i = b.x0 + 1; i + 1 < b.x1; ++i)
        {
            const uint8_t *p = frame.y + j * frame.y_stride + i;
            const double v = *p;
            const double l = 4 * v - p[-1] - p[1] - p[-static_cast<ptrdiff_t>(frame.y_stride)] - p[frame.y_stride];
            energy += l * l;
            level += v * v;
            ++n;
        }
    *figure = level > 0 ? energy / level : 0;
    return true;
}

namespace
{
// The 10-90 % rise of a profile across an edge (samples at pixel centres, the outside first), between its two ends'
// levels; false when they differ by less than the contrast asked or a crossing is missing.
bool ProfileRise(const std::vector<double> &profile, double contrast, double *rise)
{
    const size_t n = profile.size();
    // Two samples at each end set the levels, so six leave at least two in between for the edge
    // itself.
    if (n < 6)
        return false;
    const double outside = (profile[0] + profile[1]) / 2, inside = (profile[n - 2] + profile[n - 1]) / 2;
    if (std::fabs(inside - outside) < contrast)
        return false;
    // The first crossing of a level from the outside, between pixel centres.
    const auto crossing = [&](double share, double *at) {
        const double level = outside + share * (inside - outside);
        // The sign lets one comparison serve edges that get brighter and edges that get darker
        // inwards.
        const double sign = inside > outside ? 1 : -1;
        for (size_t k = 1; k < n; ++k)
            if (sign * (profile[k] - level) >= 0)
            {
                // Linear interpolation between the two samples around the crossing. For 0, 0, 0,
                // 50, 100, 100 the 10 % level is met at 2.2 and the 90 % level at 3.8, a rise of
                // 1.6 pixels.
                const double a = profile[k - 1], b = profile[k];
                *at = static_cast<double>(k - 1) + (b != a ? (level - a) / (b - a) : 0.0);
                return true;
            }
        return false;
    };
    double low = 0, high = 0;
    if (!crossing(0.1, &low) || !crossing(0.9, &high))
        return false;
    *rise = high - low;
    return true;
}
} // namespace

// Measures how many pixels the patch edges take to rise, averaged separately for edges crossed by
// moving over rows (top and bottom) and over columns (left and right). Luma codes are used as they
// are, without decoding.
bool ChartEdgeRise(const Nv12View &frame, SceneKind scene, EdgeRise *rise)
{
    if ((scene != SceneKind::Chart && scene != SceneKind::Dim) || frame.y == nullptr || rise == nullptr)
        return false;
    // The profile reaches into the border round each patch (0.08 of its pitch either side), short of the next patch.
    const double border_rows = 0.08 * 0.1 * frame.height, border_columns = 0.08 * 0.8 / 6 * frame.width;
    // At 1080 rows the border is 8.64, so the reach is 7; at 1920 columns it is 20.48 and the cap
    // of 12 applies. A reach below 3 would give fewer than the six samples ProfileRise needs, so
    // small frames are refused.
    const int reach_rows = static_cast<int>(std::min(12.0, std::floor(0.9 * border_rows)));
    const int reach_columns = static_cast<int>(std::min(12.0, std::floor(0.9 * border_columns)));
    if (reach_rows < 3 || reach_columns < 3)
        return false;
    const auto luma = [&](int x, int y) { return static_cast<double>(frame.y[y * frame.y_stride + x]); };
    double sum[2] = {0, 0};
    uint32_t count[2] = {0, 0};
    std::vector<double> profile;
    for (int p = 0; p < 24; ++p)
    {
        const std::array<double, 4> a = ChartPatchArea(p);
        const double left = a[0] * frame.width, top = a[1] * frame.height, right = a[2] * frame.width,
                     bottom = a[3] * frame.height;
        // Along each edge its middle three fifths; across it the pixels whose centres lie within the reach.
        for (int edge = 0; edge < 4; ++edge)
        {
            const bool across_rows = edge < 2; // the top and the bottom
            const double at = edge == 0 ? top : edge == 1 ? bottom : edge == 2 ? left : right;
            const double from = across_rows ? left : top, to = across_rows ? right : bottom;
            // Staying clear of the patch's corners keeps the crossing edges out of the averages.
            const int span0 = static_cast<int>(std::ceil(from + 0.2 * (to - from))),
                      span1 = static_cast<int>(std::floor(from + 0.8 * (to - from)));
            const int reach = across_rows ? reach_rows : reach_columns;
            // The outside first: above the top, below the bottom, left of the left side, right of the right one.
            const bool outside_low = edge == 0 || edge == 2;
            // The profile covers reach pixels on each side of the border nearest to the edge.
            const int centre = static_cast<int>(std::lround(at));
            const int limit = static_cast<int>(across_rows ? frame.height : frame.width);
            // The last pixel read is centre + reach - 1, so a sum equal to the limit still fits.
            if (span1 <= span0 || centre - reach < 0 || centre + reach > limit)
                continue;
            profile.assign(static_cast<size_t>(2 * reach), 0.0);
            for (int k = 0; k < 2 * reach; ++k)
            {
                // Runs from the outside inwards for all four edges. With centre 100 and reach 7 a
                // top edge reads rows 93 to 106 and a bottom edge 106 down to 93.
                const int across = outside_low ? centre - reach + k : centre + reach - 1 - k;
                double total = 0;
                for (int along = span0; along < span1; ++along)
                    total += across_rows ? luma(along, across) : luma(across, along);
                // Averaging along the edge suppresses noise before the crossings are searched.
                profile[static_cast<size_t>(k)] = total / (span1 - span0);
            }
            double r = 0;
            // Edges with too little contrast to the border are left out of both sum and count, so
            // they do not pull the average.
            if (ProfileRise(profile, kEdgeContrast, &r))
            {
                sum[across_rows ? 0 : 1] += r;
                ++count[across_rows ? 0 : 1];
            }
        }
    }
    // Both directions need at least one usable edge, as each count is a divisor.
    if (count[0] == 0 || count[1] == 0)
        return false;
    rise->rows = sum[0] / count[0];
    rise->columns = sum[1] / count[1];
    rise->edges = count[0] + count[1];
    return true;
}

// Mean colour cast of the six greys, free of exposure errors.
bool GreyDeltaE(const Nv12View &frame, SceneKind scene, double *mean)
{
    std::array<std::array<double, 3>, 24> rgb{};
    if (!ChartPatchMeans(frame, scene, &rgb))
        return false;
    // The chart's last row: white to black.
    constexpr int kFirstGrey = 18, kGreys = 6;
    double sum = 0;
    for (int p = kFirstGrey; p < kFirstGrey + kGreys; ++p)
    {
        const Lab shown = LinearRgbToLab(rgb[p]);
        const Lab reference = ChartReferenceLab(p);
        // The reference takes over the shown lightness, so a patch that is too dark or too bright
        // but neutral adds nothing; what is left is the distance in a and b.
        sum += DeltaE2000({shown.l, reference.a, reference.b}, shown);
    }
    *mean = sum / kGreys;
    return true;
}

// Unlike ChartDeltaE this applies no exposure scale, because the level itself is the result.
bool ChartGreyLevels(const Nv12View &frame, SceneKind scene, ChartGreys *greys)
{
    std::array<std::array<double, 3>, 24> rgb{};
    if (!ChartPatchMeans(frame, scene, &rgb))
        return false;
    for (int i = 0; i < 6; ++i)
    {
        const std::array<double, 3> &c = rgb[kChartFirstGrey + i];
        // The brightest channel is the first to clip, so it tells how close the patch is to full
        // scale. A value of 0.5 is reported as code 187.5.
        const double top = std::clamp(std::max({c[0], c[1], c[2]}), 0.0, 1.0);
        greys->code[i] = 255 * SrgbEncode(top);
        const double reference = Luminance(ChartReflectance(kChartFirstGrey + i));
        // 1 means the patch is shown at its reference luminance, 2 at twice that.
        greys->exposure[i] = reference > 0 ? Luminance(c) / reference : 0;
    }
    return true;
}

// Finds the light whose white the gains turn to grey. Two independent searches fill the result:
// the temperature is that of the nearest blackbody, the name that of the nearest light on offer,
// so a daylight name can come with a blackbody temperature.
bool IlluminantOfGains(double r_gain, double b_gain, GainsIlluminant *light)
{
    if (!(r_gain > 0) || !(b_gain > 0) || !std::isfinite(r_gain) || !std::isfinite(b_gain))
        return false;
    // How far the gains leave the white of a light from grey, in log ratios.
    const auto miss = [&](const char *kind, double kelvin, double *distance) {
        SensorSettings settings;
        settings.illuminant = kind;
        settings.kelvin = kelvin;
        double r_per_g = 0, b_per_g = 0;
        if (!SceneWhitePoint(settings, &r_per_g, &b_per_g) || !(r_per_g > 0) || !(b_per_g > 0))
            return false;
        // A matching gain is the inverse of the white's channel ratio: 2 against 0.5 gives a
        // product of 1 and a logarithm of 0. Logarithms make a gain twice too high count as much
        // as one half as large as needed.
        const double r = std::log(r_gain * r_per_g), b = std::log(b_gain * b_per_g);
        *distance = r * r + b * b;
        return true;
    };
    double best = INFINITY;
    // A plain scan in steps of 10 K, which is also the resolution of the reported temperature.
    // Lights outside 2000 K to 12000 K get the best match inside the range.
    for (double kelvin = 2000; kelvin <= 12000; kelvin += 10)
        if (double d = 0; miss("blackbody", kelvin, &d) && d < best)
        {
            best = d;
            light->kelvin = kelvin;
        }
    // Named among every light a scene can be lit with, so that the line names the one the host offered.
    double nearest = INFINITY;
    for (const char *name : IlluminantNames())
    {
        std::string kind;
        double kelvin = 0;
        // Names that cannot be resolved or have no usable white point are passed over; on equal
        // distances the earlier name stays.
        if (double d = 0; IlluminantFromName(name, &kind, &kelvin) && miss(kind.c_str(), kelvin, &d) && d < nearest)
        {
            nearest = d;
            light->name = name;
        }
    }
    return std::isfinite(best) && std::isfinite(nearest);
}

// Finds the frame from which the lens stayed within the tolerance of its final position, and how
// far that position is from the sharpest one.
bool MeasureFocusRun(const std::vector<int32_t> &lens_per_frame, int32_t sharpest, int32_t tolerance, FocusRun *run)
{
    if (lens_per_frame.empty())
        return false;
    const int64_t end = lens_per_frame.back();
    size_t first = lens_per_frame.size() - 1;
    // Walking back from the end ignores an earlier pass through the range. For 100, 300, 405, 398,
    // 400 with tolerance 5 it stops at index 2. A lens still moving at the end gives the last
    // frame.
    while (first > 0 && std::llabs(lens_per_frame[first - 1] - end) <= tolerance)
        --first;
    run->focused_frame = static_cast<uint32_t>(first);
    // Positive when the lens came to rest above the sharpest position. The 64-bit difference
    // cannot overflow and is clamped to fit the 32-bit field.
    run->error = static_cast<int32_t>(std::clamp<int64_t>(end - sharpest, INT32_MIN, INT32_MAX));
    return true;
}

// The name goes in as a C string and must not be null; a true result of IlluminantOfGains means it
// was set.
std::string AwbLine(const GainsIlluminant &light, double grey_delta_e, double chart_delta_e)
{
    char line[160];
    std::snprintf(line, sizeof(line), "awb: illuminant %s, cct %.0f, grey delta-E %.2f, chart delta-E %.2f", light.name,
                  light.kelvin, grey_delta_e, chart_delta_e);
    return line;
}

// The exposure array starts at the first grey, so the mid-grey's patch number is made relative to
// it.
std::string GreysLine(const ChartGreys &greys)
{
    char line[160];
    std::snprintf(line, sizeof(line),
                  "greys: white to black %.0f %.0f %.0f %.0f %.0f %.0f of 255, mid-grey x%.2f of its reference",
                  greys.code[0], greys.code[1], greys.code[2], greys.code[3], greys.code[4], greys.code[5],
                  greys.exposure[kChartMidGrey - kChartFirstGrey]);
    return line;
}

// Compares the green level of the plain background at several heights with a reference frame,
// which shows shading left from top to bottom. Areas are fractions, so the two frames may differ
// in size.
bool BackgroundRowRatios(const Nv12View &frame, const Nv12View &reference, RowRatios *ratios)
{
    // Row bands (top, bottom of each, in fractions of the scene's height) clear of the chart, the ramp and the bar.
    static constexpr std::array<std::array<double, 2>, RowRatios::kBands> kTop = {
        {{0.005, 0.025}, {0.09, 0.11}, {0.24, 0.26}, {0.455, 0.475}}};
    static constexpr std::array<std::array<double, 2>, RowRatios::kBands> kBottom = {
        {{0.975, 0.995}, {0.89, 0.91}, {0.74, 0.76}, {0.56, 0.58}}};
    // Narrow strips near the left and right sides; averaging the two evens out a steady slope
    // across the frame.
    static constexpr std::array<std::array<double, 2>, 2> kMargins = {{{0.02, 0.08}, {0.92, 0.98}}};
    if (ratios == nullptr)
        return false;
    const auto green = [](const Nv12View &f, const std::array<double, 2> &rows, double *level) {
        double sum = 0;
        for (const auto &m : kMargins)
        {
            std::array<double, 3> ycbcr{};
            if (!AreaMeans(f, {m[0], rows[0], m[1], rows[1]}, &ycbcr))
                return false;
            // Index 1 is green, taken after decoding so that the ratio compares linear light and
            // not codes.
            sum += YcbcrToLinearRgb(ycbcr[0], ycbcr[1], ycbcr[2], f.coding)[1];
        }
        *level = sum / 2;
        return true;
    };
    const auto ratio = [&](const std::array<double, 2> &rows, double *out) {
        double a = 0, b = 0;
        if (!green(frame, rows, &a) || !green(reference, rows, &b) || !(b > 0))
            return false;
        *out = a / b;
        return true;
    };
    // Collected in a local copy, so *ratios changes once every band has succeeded.
    RowRatios r;
    for (size_t i = 0; i < RowRatios::kBands; ++i)
        if (!ratio(kTop[i], &r.top[i]) || !ratio(kBottom[i], &r.bottom[i]))
            return false;
    *ratios = r;
    return true;
}

// Bands are printed in the order of kTop and kBottom, from the frame's edge to its middle; the
// labels depend on that order.
std::string RowRatiosLine(const RowRatios &r)
{
    char line[200];
    std::snprintf(line, sizeof(line),
                  "over the background by rows, top / bottom: edge %.3f %.3f, tenth %.3f %.3f, quarter %.3f %.3f, "
                  "middle %.3f %.3f",
                  r.top[0], r.bottom[0], r.top[1], r.bottom[1], r.top[2], r.bottom[2], r.top[3], r.bottom[3]);
    return line;
}

// Colour shading is kept as a fraction and printed in percent, so 0.05 reads 5.00 %.
std::string ShadingLine(const Shading &shading)
{
    char line[96];
    std::snprintf(line, sizeof(line), "shading: colour %.2f %%, corner/centre %.3f", 100 * shading.colour_shading,
                  shading.corner_ratio);
    return line;
}

std::string FocusLine(const FocusRun &run, double sharpness_ratio)
{
    char line[128];
    std::snprintf(line, sizeof(line), "af: focused at frame %u, error %d positions, sharpness ratio %.3f",
                  run.focused_frame, run.error, sharpness_ratio);
    return line;
}

// Renders the same scene and frame number with the noise switched off and processes it with the
// default ISP parameters, as a clean counterpart for comparisons.
bool RenderReference(const SensorSettings &settings, uint32_t raw_width, uint32_t raw_height, uint32_t frame,
                     uint32_t width, uint32_t height, std::vector<uint8_t> *nv12)
{
    SensorSettings noiseless = settings;
    noiseless.read_noise = 0;
    noiseless.shot_noise = false;
    SensorRenderer renderer;
    std::vector<uint16_t> raw(static_cast<size_t>(raw_width) * raw_height);
    if (!renderer.Render(GrbgLayout(), noiseless, raw_width, raw_height, frame, raw.data(), raw_width))
        return false;
    // The output has to be sized before its pointers are taken below, since resizing could move
    // the storage. It stays untouched if rendering failed, but is already replaced if the ISP
    // fails.
    nv12->assign(static_cast<size_t>(width) * height * 3 / 2, 0);
    // The row stride here is raw_width * 2, the bytes in a row of 16-bit samples, while the
    // renderer above is given raw_width itself.
    const IspRawFrame in{raw.data(), raw_width, raw_height, static_cast<size_t>(raw_width) * 2};
    const IspNv12Frame out{nv12->data(), width, nv12->data() + static_cast<size_t>(width) * height,
                           width,        width, height};
    return RunIsp(in, DefaultIspParams(raw_width, raw_height), out, 4) == IspStatus::Ok;
}
} // namespace sim
