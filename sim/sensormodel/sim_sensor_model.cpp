#include "sim/sensormodel/sim_sensor_model.h"

#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/sensormodel/sim_faces.h"
#include "sim/sensormodel/sim_parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_map>

namespace sim
{
namespace
{
// The chart's patches, row by row: the standard 24-patch colour chart's published sRGB values (8-bit, D65), the
// colours a frame is judged against. Each patch is a reflectance spectrum that shows its value under D65, so that
// under every light the sensor sees what its spectral model makes of it.
constexpr uint8_t kChartSrgb[24][3] = {
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
    {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
    {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};

struct ChartTable
{
    double v[24][3];
};

// The published values as linear sRGB.
const ChartTable &Chart()
{
    static const ChartTable table = [] {
        ChartTable t{};
        for (int p = 0; p < 24; ++p)
            for (int c = 0; c < 3; ++c)
                t.v[p][c] = SrgbDecode(kChartSrgb[p][c] / 255.0);
        return t;
    }();
    return table;
}

const std::array<Spectrum, 24> &ChartSpectra()
{
    static const std::array<Spectrum, 24> spectra = [] {
        std::array<Spectrum, 24> out{};
        for (int p = 0; p < 24; ++p)
            out[p] = ReflectanceOfSrgb({Chart().v[p][0], Chart().v[p][1], Chart().v[p][2]});
        return out;
    }();
    return spectra;
}

// The light of the settings, the illuminant and the flash each in units of its own green response: the flash adds
// flash_level of the illuminant's green. False for a kind the spectral model does not know.
bool SceneLight(const SensorSettings &s, Spectrum *light)
{
    if (!IlluminantSpectrum(s.illuminant, s.kelvin, light))
        return false;
    const double green = SensorResponse(*light).y;
    for (double &v : *light)
        v /= green;
    if (s.flash_level > 0.0)
    {
        Spectrum flash{};
        if (!IlluminantSpectrum(s.flash_kind, s.flash_kelvin, &flash))
            return false;
        const double flash_green = SensorResponse(flash).y;
        for (int i = 0; i < kSpectrumSamples; ++i)
            (*light)[i] = ((*light)[i] + s.flash_level * flash[i] / flash_green) / (1.0 + s.flash_level);
    }
    return true;
}

// The chart's patches as the sensor sees them under the light: each channel relative to a white's.
ChartTable ChartUnder(const Spectrum &light)
{
    const Tristimulus white = SensorResponse(light);
    ChartTable t{};
    for (int p = 0; p < 24; ++p)
    {
        const Tristimulus c = SensorResponse(Reflected(light, ChartSpectra()[p]));
        t.v[p][0] = c.x / white.x;
        t.v[p][1] = c.y / white.y;
        t.v[p][2] = c.z / white.z;
    }
    return t;
}

constexpr double kBackground = 0.18;
constexpr double kBar = 0.85;
constexpr double kBarStripe = 0.45;
constexpr double kInfraredShare = 0.3;  // infrared reflected per unit of visible reflectance
constexpr double kFullScaleShare = 0.6; // a white patch at nominal exposure sits at this share of white
constexpr double kNominalExposureUs = 10000;
constexpr double kHalfFieldOfView = 0.6; // radians
constexpr double kFalloffDepth = 0.35;   // share lost in the corners

// The shading channel (Gr, R, B, Gb) of a pixel: greens on even rows are Gr, on odd rows Gb; infrared shades
// as green.
int ShadingChannel(PixelKind kind, uint32_t y)
{
    switch (kind)
    {
    case PixelKind::Red:
        return 1;
    case PixelKind::Blue:
        return 2;
    default:
        return y % 2 == 0 ? 0 : 3;
    }
}

// The chart alone on the background, its colour row (blue to cyan) in the lower middle of the frame and its grey
// row below it.
std::array<double, 4> LowChart(const ChartTable &chart, double u, double t)
{
    // A lighter wall above the table the chart stands on.
    const double ground = t < 0.4 ? 0.24 : kBackground;
    std::array<double, 4> v{ground, ground, ground, 0};
    // Patch edges fall on cell edges of a 64 x 48 statistics grid: patches of 4 x 5 cells from cell (28, 20).
    constexpr double left = 28.0 / 64, width = 24.0 / 64, top = 20.0 / 48, height = 20.0 / 48;
    if (u >= left && u < left + width && t >= top && t < top + height)
    {
        const int col = std::min(static_cast<int>((u - left) / width * 6), 5);
        const int row = std::min(static_cast<int>((t - top) / height * 4), 3);
        const double pu = (u - left) / width * 6 - col, pt = (t - top) / height * 4 - row;
        if (pu > 0.08 && pu < 0.92 && pt > 0.08 && pt < 0.92)
        {
            const double *c = chart.v[row * 6 + col];
            v = {c[0], c[1], c[2], 0};
        }
    }
    v[3] = kInfraredShare * (v[0] + v[1] + v[2]) / 3;
    return v;
}

bool HasBar(SceneKind kind)
{
    return kind == SceneKind::Chart || kind == SceneKind::Dim;
}

// The rows of the band the bar moves in, [top, bottom).
void BarBand(uint32_t h, uint32_t *top, uint32_t *bottom)
{
    *top = static_cast<uint32_t>(std::ceil(0.6 * h - 0.5));
    *bottom = std::min(h, static_cast<uint32_t>(std::ceil(0.92 * h - 0.5)));
}

double BarReflectance(double y)
{
    // Stripes across the bar give its motion a texture to be matched by.
    return static_cast<int>(y / 6) % 2 == 0 ? kBar : kBarStripe;
}

// Reflectance (R, G, B, infrared) of the chart scene at a pixel of frame f, with or without its moving bar.
std::array<double, 4> ChartScene(const SensorSettings &s, const ChartTable &chart, double x, double y, uint32_t w,
                                 uint32_t h, uint32_t f, bool bar)
{
    std::array<double, 4> v{kBackground, kBackground, kBackground, 0};
    const double u = x / w, t = y / h;
    if (u >= 0.1 && u < 0.9 && t >= 0.05 && t < 0.45)
    {
        const int col = static_cast<int>((u - 0.1) / 0.8 * 6), row = static_cast<int>((t - 0.05) / 0.4 * 4);
        const double pu = (u - 0.1) / 0.8 * 6 - col, pt = (t - 0.05) / 0.4 * 4 - row;
        // A grey border round every patch.
        if (pu > 0.08 && pu < 0.92 && pt > 0.08 && pt < 0.92)
        {
            const double *c = chart.v[row * 6 + col];
            v = {c[0], c[1], c[2], 0};
        }
    }
    else if (t >= 0.48 && t < 0.55)
    {
        const double g = 0.02 + 0.9 * u;
        v = {g, g, g, 0};
    }
    else if (bar && t >= 0.6 && t < 0.92)
    {
        const double left = BarLeft(s, w, f);
        const double r = BarReflectance(y);
        if (x >= left && x < left + BarWidth(w))
            v = {r, r, r, 0};
    }
    v[3] = kInfraredShare * (v[0] + v[1] + v[2]) / 3;
    return v;
}

// Reflectance of the scene at a pixel of frame f, with the patches and then the faces of that frame drawn over
// whichever scene it is; the chart's patches as the sensor sees them under the scene's light.
std::array<double, 4> Scene(const SensorSettings &s, const ChartTable &chart, const std::vector<SceneFace> &faces,
                            double x, double y, uint32_t w, uint32_t h, uint32_t f, bool bar = true)
{
    std::array<double, 4> v = s.scene == SceneKind::LowChart ? LowChart(chart, x / w, y / h)
                              : s.scene == SceneKind::Chart || s.scene == SceneKind::Dim
                                  ? ChartScene(s, chart, x, y, w, h, f, bar)
                                  : SceneReflectance(s.scene, s.seed, x, y, w, h);
    const double u = x / w, t = y / h;
    for (const ScenePatch &p : s.patches)
        if (u >= p.left && u < p.right && t >= p.top && t < p.bottom)
        {
            v = {p.reflectance[0], p.reflectance[1], p.reflectance[2], 0};
            v[3] = kInfraredShare * (v[0] + v[1] + v[2]) / 3;
        }
    std::array<double, 3> face{};
    if (!faces.empty() && FaceReflectance(faces, u, t, &face))
        v = {face[0], face[1], face[2], kInfraredShare * (face[0] + face[1] + face[2]) / 3};
    return v;
}

// The reflectance plane (R, G, B, infrared) a pixel kind reads.
uint32_t PlaneOf(PixelKind kind)
{
    return kind == PixelKind::Red ? 0 : kind == PixelKind::Green ? 1 : kind == PixelKind::Blue ? 2 : 3;
}

// The columns [x0, x1) of a frame w wide whose pixel centres lie within fractions [u0, u1] of it, and a pixel either
// side, whatever the rounding of the edges.
std::pair<uint32_t, uint32_t> ColumnsOf(double u0, double u1, uint32_t w)
{
    return {static_cast<uint32_t>(std::clamp(std::floor(u0 * w - 0.5) - 1, 0.0, static_cast<double>(w))),
            static_cast<uint32_t>(std::clamp(std::floor(u1 * w - 0.5) + 2, 0.0, static_cast<double>(w)))};
}

// The columns of a scene row at t (a fraction of the scene's h rows) that its faces and bodies may cover, each
// ellipse's half width on the row taken a pixel and a half nearer its centre row, into spans (unsorted, unmerged).
void FaceSpans(const std::vector<SceneFace> &faces, double t, uint32_t w, uint32_t h,
               std::vector<std::pair<uint32_t, uint32_t>> *spans)
{
    auto ellipse = [&](double cx, double cy, double rx, double ry) {
        const double dv = std::abs(t - cy) / ry - 1.5 / (ry * h);
        if (dv > 1)
            return;
        const double half = dv <= 0 ? rx : rx * std::sqrt(1 - dv * dv);
        const auto span = ColumnsOf(cx - half, cx + half, w);
        if (span.first < span.second)
            spans->push_back(span);
    };
    for (const SceneFace &f : faces)
    {
        ellipse(f.cx, f.cy, f.rx, f.ry);
        ellipse(f.cx, f.body_cy, f.body_rx, f.body_ry);
    }
}

// Sorted spans merged where they overlap or touch, in place.
void MergeSpans(std::vector<std::pair<uint32_t, uint32_t>> *spans)
{
    std::sort(spans->begin(), spans->end());
    size_t kept = 0;
    for (const auto &span : *spans)
        if (kept > 0 && span.first <= (*spans)[kept - 1].second)
            (*spans)[kept - 1].second = std::max((*spans)[kept - 1].second, span.second);
        else
            (*spans)[kept++] = span;
    spans->resize(kept);
}

// The scene along the row whose centre is y, into the four planes (a null row is not written). Rows of the chart away
// from its patches and its grey ramp hold only the background and the bar (when neither patches nor faces are drawn
// over them), so their pixels differ only by the bar's edges and take the values Scene gives them; any other row is
// Scene's pixel by pixel. A row with faces is the row without them, and Scene's pixels where they may lie. Without
// with_bar the bar is left out.
void SceneRow(const SensorSettings &s, const ChartTable &chart, const std::vector<SceneFace> &faces, double y,
              uint32_t w, uint32_t h, uint32_t f, double *const row[4], bool with_bar = true)
{
    const double t = y / h;
    if (!faces.empty())
    {
        // The row without its faces, then Scene's pixels where the faces may lie.
        SceneRow(s, chart, {}, y, w, h, f, row, with_bar);
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        FaceSpans(faces, t, w, h, &spans);
        MergeSpans(&spans);
        for (const auto &[x0, x1] : spans)
            for (uint32_t x = x0; x < x1; ++x)
            {
                const auto v = Scene(s, chart, faces, x + 0.5, y, w, h, f, with_bar);
                for (uint32_t c = 0; c < 4; ++c)
                    if (row[c] != nullptr)
                        row[c][x] = v[c];
            }
        return;
    }
    if (HasBar(s.scene) && s.patches.empty() && faces.empty() && !(t >= 0.05 && t < 0.55))
    {
        std::array<double, 4> ground{kBackground, kBackground, kBackground, 0};
        ground[3] = kInfraredShare * (ground[0] + ground[1] + ground[2]) / 3;
        std::array<double, 4> lit = ground;
        const bool bar = with_bar && t >= 0.6 && t < 0.92;
        double left = 0, right = 0;
        if (bar)
        {
            left = BarLeft(s, w, f);
            right = left + BarWidth(w);
            const double r = BarReflectance(y);
            lit = {r, r, r, 0};
            lit[3] = kInfraredShare * (lit[0] + lit[1] + lit[2]) / 3;
        }
        for (uint32_t x = 0; x < w; ++x)
        {
            const double at = x + 0.5;
            const std::array<double, 4> &v = bar && at >= left && at < right ? lit : ground;
            for (uint32_t c = 0; c < 4; ++c)
                if (row[c] != nullptr)
                    row[c][x] = v[c];
        }
        return;
    }
    for (uint32_t x = 0; x < w; ++x)
    {
        const auto v = Scene(s, chart, faces, x + 0.5, y, w, h, f, with_bar);
        for (uint32_t c = 0; c < 4; ++c)
            if (row[c] != nullptr)
                row[c][x] = v[c];
    }
}

// ORVEX_NO_CLONES: the race-detector build, whose run-time is not up yet when clone resolvers run at load. The
// widest clone takes the divisions and square roots sixteen floats or eight doubles at a time; the file is built
// without fused multiply-adds, so that every clone rounds each product and sum as the others do.
#if defined(ORVEX_NO_CLONES)
#define ORVEX_SIM_CLONES
#else
#define ORVEX_SIM_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif

// out[i] = a[i] / b[i], as a float.
ORVEX_SIM_CLONES void DivideRow(const double *__restrict a, const double *__restrict b, float *__restrict out,
                                uint32_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(a[i] / b[i]);
}

// A box of radius r pixels: the whole samples within the radius, and the two samples just beyond it weighted by the
// fraction of r, so that blur grows smoothly with defocus. The samples beyond the ends of a line repeat the end
// sample: padded sample j of a line is its sample clamp(j - reach).
struct BoxKernel
{
    explicit BoxKernel(double r) : n(static_cast<int>(r)), reach(n + 1), frac(r - n), norm(2 * n + 1 + 2 * frac)
    {
    }
    int n, reach;
    double frac, norm;
};

// next[i] = sum[i] + add[i]: one step of the running sums down a block of columns.
ORVEX_SIM_CLONES void SumRow(const double *__restrict sum, const double *__restrict add, double *__restrict next,
                             uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        next[i] = sum[i] + add[i];
}

// One row of box outputs from the running sums at its window's ends and the two samples just beyond them.
ORVEX_SIM_CLONES void BoxRow(const double *__restrict hi, const double *__restrict lo, const double *__restrict before,
                             const double *__restrict after, double frac, double norm, double *__restrict out,
                             uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = (hi[i] - lo[i] + frac * (before[i] + after[i])) / norm;
}

// The blurred samples of one padded line of w samples into out.
ORVEX_SIM_CLONES void RowOutputs(const double *__restrict line, const double *__restrict sums, uint32_t w, int n,
                                 double frac, double norm, double *__restrict out)
{
    const int reach = n + 1;
    for (uint32_t i = 0; i < w; ++i)
    {
        const size_t c = i + reach;
        out[i] = (sums[c + n + 1] - sums[c - n] + frac * (line[c - n - 1] + line[c + n + 1])) / norm;
    }
}

// The box along `count` whole rows of width w, rows w apart, in place; rows are split over up to `threads` threads.
void BlurRows(double *rows, uint32_t w, uint32_t count, const BoxKernel &k, uint32_t threads)
{
    const size_t row_line = static_cast<size_t>(w) + 2 * k.reach;
    ForRows(w, count, threads, [&](uint32_t r0, uint32_t r1) {
        std::vector<double> line(row_line), sums(row_line + 1, 0.0);
        for (uint32_t l = r0; l < r1; ++l)
        {
            double *at = rows + static_cast<size_t>(l) * w;
            std::fill_n(line.begin(), k.reach, at[0]);
            std::copy_n(at, w, line.begin() + k.reach);
            std::fill_n(line.begin() + k.reach + w, k.reach, at[w - 1]);
            for (size_t j = 0; j < row_line; ++j)
                sums[j + 1] = sums[j] + line[j];
            RowOutputs(line.data(), sums.data(), w, k.n, k.frac, k.norm, at);
        }
    });
}

// The box down the columns [x0, x1) of a plane h rows high, for output rows [y0, y1) into dst (rows w apart). Each
// column's running sum starts at padded sample `start`: from carry[x] there, or from 0 at the top; src holds the
// plane's rows from src_row0 on (start - reach onwards is what the sums read) and may be dst itself. With keep, the
// running sums at padded sample keep_at go to keep[x], and with next those at next_at to next[x]; dst holds the rows
// from dst_row0 on. The sums run down the rows, a block of columns side by side, each column in the order it would
// take alone; a ring keeps the sums the window still needs, and when the blur is in place the samples it still needs
// before they are overwritten.
void BlurColumns(const double *src, uint32_t src_row0, double *dst, uint32_t w, uint32_t h, const BoxKernel &k,
                 uint32_t threads, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t start,
                 const double *carry, uint32_t keep_at, double *keep, uint32_t next_at = 0, double *next = nullptr,
                 uint32_t dst_row0 = 0)
{
    constexpr uint32_t kBlock = 8; // columns of a cache line: no two threads write one line
    const uint32_t blocks = (x1 - x0 + kBlock - 1) / kBlock;
    const size_t end = static_cast<size_t>(y1) + 2 * k.reach; // padded samples the last output reads
    const size_t ring = 2 * static_cast<size_t>(k.n) + 3, span = 2 * static_cast<size_t>(k.n) + 2;
    ForRows(static_cast<uint32_t>(std::min<size_t>((end - start) * kBlock, UINT32_MAX)), blocks, threads,
            [&](uint32_t b0, uint32_t b1) {
                const uint32_t xa = x0 + b0 * kBlock, xb = std::min(x1, x0 + b1 * kBlock), cw = xb - xa;
                const bool in_place = src == dst;
                std::vector<double> sums(ring * cw), samples(in_place ? ring * cw : 0);
                auto sum = [&](size_t j) { return sums.data() + (j % ring) * cw; };
                auto row_of = [&](size_t j) {
                    return static_cast<size_t>(
                        std::clamp(static_cast<int64_t>(j) - k.reach, int64_t{0}, static_cast<int64_t>(h) - 1));
                };
                auto sample = [&](size_t j) -> const double * {
                    return in_place ? samples.data() + (j % ring) * cw : src + (row_of(j) - src_row0) * w + xa;
                };
                if (carry != nullptr)
                    std::copy_n(carry + xa, cw, sum(start));
                else
                    std::fill_n(sum(start), cw, 0.0);
                if (keep != nullptr && keep_at == start)
                    std::copy_n(sum(start), cw, keep + xa);
                if (next != nullptr && next_at == start)
                    std::copy_n(sum(start), cw, next + xa);
                for (size_t j = start; j < end; ++j)
                {
                    if (in_place)
                        std::copy_n(src + (row_of(j) - src_row0) * w + xa, cw, samples.data() + (j % ring) * cw);
                    SumRow(sum(j), sample(j), sum(j + 1), cw);
                    if (keep != nullptr && j + 1 == keep_at)
                        std::copy_n(sum(j + 1), cw, keep + xa);
                    if (next != nullptr && j + 1 == next_at)
                        std::copy_n(sum(j + 1), cw, next + xa);
                    // Output i takes the sums at padded samples i + 1 and i + span and the samples i and i + span.
                    if (j >= span && j - span >= y0 && j - span < y1)
                    {
                        const size_t i = j - span;
                        BoxRow(sum(j), sum(i + 1), sample(i), sample(j), k.frac, k.norm, dst + (i - dst_row0) * w + xa,
                               cw);
                    }
                }
            });
}

// What the frames of one scene whose lower rows change from frame to frame keep of its blur: each column's running
// sum at padded sample sum_at (the first output row a change in the rows from band_top down reaches), whose sums
// read the rows from first_row down. A frame then renders and blurs along its rows from first_row down again (the
// rows below the band are the background's, quickly rendered) and blurs the columns from sum_at on: a plane of
// doubles for each kept row-blurred plane would cost more than the rows it saves rendering.
struct BlurKeep
{
    uint32_t band_top = 0;
    uint32_t sum_at = 0;
    uint32_t first_row = 0;
    std::vector<double> sums; // one per column
};

// Where a plane's running column sums start for the frames of a moving configuration (see BlurKeep).
void KeepFrom(BlurKeep &keep, double r, uint32_t w)
{
    const BoxKernel k(r);
    keep.sum_at = keep.band_top > static_cast<uint32_t>(k.reach) ? keep.band_top - k.reach : 0;
    keep.first_row = keep.sum_at > static_cast<uint32_t>(k.reach) ? keep.sum_at - k.reach : 0;
    keep.sums.resize(w);
}

// Box blur of one channel plane along both axes, radius r pixels (see BoxKernel). Only [x0, x1) x [y0, y1) is asked
// for: the rest of the plane is left part-blurred. With keep (whose band_top is set), a blur of the whole plane
// keeps what later frames changed from band_top down need. Lines are independent, so they are split over up to
// `threads` threads.
void Blur(std::vector<double> &plane, uint32_t w, uint32_t h, double r, uint32_t threads, uint32_t x0, uint32_t x1,
          uint32_t y0, uint32_t y1, BlurKeep *keep = nullptr)
{
    if (!(r > 0.0) || x0 >= x1 || y0 >= y1)
        return;
    const BoxKernel k(r);
    // Along the rows: every row the column pass reads for rows below y1, each whole.
    BlurRows(plane.data(), w, static_cast<uint32_t>(std::min<uint64_t>(h, static_cast<uint64_t>(y1) + k.reach)), k,
             threads);
    if (keep != nullptr)
        KeepFrom(*keep, r, w);
    BlurColumns(plane.data(), 0, plane.data(), w, h, k, threads, x0, x1, y0, y1, 0, nullptr,
                keep != nullptr ? keep->sum_at : 0, keep != nullptr ? keep->sums.data() : nullptr);
}

// The next frame of a plane whose rows from band_top down changed: its rows from keep.first_row down are set in the
// plane, unblurred; the plane's rows from keep.sum_at down come out as a whole blur of the changed plane gives them
// (the rows above are not asked for: they are unchanged).
void BlurOnward(std::vector<double> &plane, uint32_t w, uint32_t h, double r, uint32_t threads, const BlurKeep &keep)
{
    const BoxKernel k(r);
    BlurRows(plane.data() + static_cast<size_t>(keep.first_row) * w, w, h - keep.first_row, k, threads);
    BlurColumns(plane.data(), 0, plane.data(), w, h, k, threads, 0, w, keep.sum_at, h, keep.sum_at, keep.sums.data(), 0,
                nullptr);
}

// The rows of a strip of a blur in strips: tall enough that the rows a strip renders for its neighbours' windows stay
// few.
uint32_t StripRows(double r)
{
    return std::max(64u, 8 * static_cast<uint32_t>(BoxKernel(r).reach));
}

// Box blur of the planes of a frame w x h asked for (by plane index), radius r, for the output rows from `from` down,
// in strips of rows, every plane's strip before the next strip: render(c, rows, r0, r1) sets plane c's rows [r0, r1)
// unblurred in rows, take(c, out, y0, y1) takes its blurred rows [y0, y1) from out, and done(y0, y1) hears that
// every plane's rows [y0, y1) were taken. Only a strip's rows and each column's running sums pass from strip to
// strip, so the frame's blur holds no plane of its own, and the sums run as a whole plane's blur runs them: the same
// samples. A plane's sums start at padded sample `from`, from carry[c], or from 0 at the top; with keep[c], the sums
// at keep_at go there.
// What a blur in strips works in, kept from frame to frame: a frame's fresh pages cost it more than its strips.
struct StripBuffers
{
    std::vector<double> rows, out;
    std::array<std::vector<double>, 4> sums, next;
    std::vector<float> response; // the strip's rows of response
};

template <class Render, class Take, class Done>
void BlurInStrips(uint32_t w, uint32_t h, double r, uint32_t threads, uint32_t from, const std::array<bool, 4> &planes,
                  const std::array<const double *, 4> &carry, uint32_t keep_at, const std::array<double *, 4> &keep,
                  StripBuffers &buffers, Render &&render, Take &&take, Done &&done)
{
    const BoxKernel k(r);
    const uint32_t reach = static_cast<uint32_t>(k.reach);
    std::vector<double> &rows = buffers.rows, &out = buffers.out;
    out.resize(static_cast<size_t>(std::min(StripRows(r), h)) * w);
    std::array<const double *, 4> start = carry;
    for (uint32_t c = 0; c < 4; ++c)
        if (planes[c])
        {
            buffers.sums[c].resize(w);
            buffers.next[c].resize(w);
        }
    for (uint32_t a = from, b = 0; a < h; a = b)
    {
        b = a + std::min(StripRows(r), h - a);
        const uint32_t lo = a > reach ? a - reach : 0;
        const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(h, uint64_t{b} + reach));
        for (uint32_t c = 0; c < 4; ++c)
        {
            if (!planes[c])
                continue;
            rows.resize(static_cast<size_t>(hi - lo) * w);
            render(c, rows.data(), lo, hi);
            BlurRows(rows.data(), w, hi - lo, k, threads);
            BlurColumns(rows.data(), lo, out.data(), w, h, k, threads, 0, w, a, b, a, start[c], keep_at, keep[c], b,
                        buffers.next[c].data(), a);
            take(c, static_cast<const double *>(out.data()), a, b);
            buffers.sums[c].swap(buffers.next[c]);
            start[c] = buffers.sums[c].data();
        }
        done(a, b);
    }
}

// Where a point at fraction f of the frame falls between the knots of a shading field whose window spans [from, to]
// of it (knots along the axis, at least two): the knot before it and the share of the way to the next.
struct KnotSite
{
    uint32_t knot;
    double t;
};

KnotSite KnotOf(double from, double to, double f, uint32_t knots)
{
    const double at = std::clamp(from + f * (to - from), 0.0, 1.0) * (knots - 1);
    const uint32_t knot = std::min(static_cast<uint32_t>(at), knots - 2);
    return {knot, at - knot};
}

// The bilinear gain between the four knots about (x, y) of a grid `width` knots wide.
double KnotBilinear(const double *g, uint32_t width, KnotSite x, KnotSite y)
{
    auto at = [&](uint32_t kx, uint32_t ky) { return g[static_cast<size_t>(ky) * width + kx]; };
    return (at(x.knot, y.knot) * (1 - x.t) + at(x.knot + 1, y.knot) * x.t) * (1 - y.t) +
           (at(x.knot, y.knot + 1) * (1 - x.t) + at(x.knot + 1, y.knot + 1) * x.t) * y.t;
}

// The channel shading's knot sites of every column and row of a frame, found once per frame rather than at each
// pixel: its gain at a pixel is then the same as ChannelShading::At gives at the pixel's centre. Columns and rows
// are those of the frame as rendered; a turned frame's pixel lands on the array turned.
struct ShadingSites
{
    std::vector<KnotSite> column, row;

    void Place(const ChannelShading &shading, uint32_t w, uint32_t h, bool turned)
    {
        column.resize(w);
        row.resize(h);
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t ax = turned ? w - 1 - x : x;
            column[x] = KnotOf(shading.left, shading.right, (ax + 0.5) / w, shading.width);
        }
        for (uint32_t y = 0; y < h; ++y)
        {
            const uint32_t ay = turned ? h - 1 - y : y;
            row[y] = KnotOf(shading.top, shading.bottom, (ay + 0.5) / h, shading.height);
        }
    }
    double At(const ChannelShading &shading, int channel, uint32_t x, uint32_t y) const
    {
        const std::vector<double> &g = shading.gain[static_cast<size_t>(channel) & 3];
        if (g.size() < static_cast<size_t>(shading.width) * shading.height)
            return 1.0;
        return KnotBilinear(g.data(), shading.width, column[x], row[y]);
    }
};

// A frame's response kept row by row as the bits of its floats: each sample as its difference, in four bits, from
// what the three before it of its column phase (four columns apart, the pattern's width) foretell of a smooth curve
// through them, which a smooth shading, however curved, keeps within a few steps; a sample that does not fit (an
// edge, the first ones of a row) is kept whole, and so is a row of too many such. A row comes back exactly as it went
// in.
struct CodedRows
{
    static constexpr uint8_t kWhole = 8; // the code of a sample kept whole (a difference of -8)
    uint32_t w = 0;
    std::vector<uint8_t> codes;               // (w + 1) / 2 per row, the even column's in the low half
    std::vector<std::vector<uint32_t>> whole; // per row, in order
    std::vector<uint8_t> plain;               // per row: every sample kept whole

    size_t Pitch() const
    {
        return (static_cast<size_t>(w) + 1) / 2;
    }
    void Size(uint32_t width, uint32_t height)
    {
        w = width;
        codes.resize(Pitch() * height);
        whole.resize(height);
        plain.resize(height);
    }
    // What the three samples before a sample of its phase foretell of it: the one of the parabola through them.
    static uint32_t Foretold(const uint32_t *seen)
    {
        return 3 * (seen[0] - seen[1]) + seen[2];
    }
    void Encode(uint32_t y, const float *row)
    {
        uint8_t *code = codes.data() + Pitch() * y;
        std::vector<uint32_t> &kept = whole[y];
        kept.clear();
        std::fill_n(code, Pitch(), 0);
        uint32_t seen[4][3] = {}; // per phase: the last three samples, the latest first
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t bits = std::bit_cast<uint32_t>(row[x]);
            uint32_t *at = seen[x % 4];
            const auto d = static_cast<int32_t>(bits - Foretold(at));
            uint8_t c = kWhole;
            if (x >= 12 && d >= -7 && d <= 7)
                c = static_cast<uint8_t>(d & 15);
            else
                kept.push_back(bits);
            code[x / 2] = static_cast<uint8_t>(code[x / 2] | c << (4 * (x % 2)));
            at[2] = at[1];
            at[1] = at[0];
            at[0] = bits;
        }
        plain[y] = kept.size() > w - w / 8;
        if (plain[y])
        {
            kept.resize(w);
            std::memcpy(kept.data(), row, static_cast<size_t>(w) * sizeof(float));
        }
    }
    void Decode(uint32_t y, float *row) const
    {
        const uint32_t *kept = whole[y].data();
        if (plain[y])
        {
            std::memcpy(row, kept, static_cast<size_t>(w) * sizeof(float));
            return;
        }
        const uint8_t *code = codes.data() + Pitch() * y;
        uint32_t seen[4][3] = {};
        auto step = [&](uint32_t x, uint32_t c) {
            uint32_t *at = seen[x % 4];
            const uint32_t bits =
                c == kWhole ? *kept++ : Foretold(at) + static_cast<uint32_t>(static_cast<int32_t>(c ^ 8) - 8);
            row[x] = std::bit_cast<float>(bits);
            at[2] = at[1];
            at[1] = at[0];
            at[0] = bits;
        };
        uint32_t x = 0;
        for (; x + 4 <= w; x += 4)
        {
            const uint8_t lo = code[x / 2], hi = code[x / 2 + 1];
            step(x, lo & 15u);
            step(x + 1, lo >> 4);
            step(x + 2, hi & 15u);
            step(x + 3, hi >> 4);
        }
        for (; x < w; ++x)
            step(x, (code[x / 2] >> (4 * (x % 2))) & 15u);
    }
};

// out[i] = signal[i] / (a[i] * (1 - t) + b[i] * t), as a float: a shaded row from its filtered signals and the
// gains along the knot rows above and below it, interpolated between them as the shading's bilinear gain is.
ORVEX_SIM_CLONES void ShadeSignals(const double *__restrict signal, const double *__restrict a,
                                   const double *__restrict b, double t, float *__restrict out, uint32_t n)
{
    const double s = 1 - t;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(signal[i] / (a[i] * s + b[i] * t));
}

// Whether every channel of a set shading has its every knot.
bool ShadingWhole(const ChannelShading &shading)
{
    for (const std::vector<double> &g : shading.gain)
        if (g.size() < static_cast<size_t>(shading.width) * shading.height)
            return false;
    return true;
}

// A box of the frame, columns [x0, x1) by rows [y0, y1).
struct PixelBox
{
    uint32_t x0, x1, y0, y1;
};

SensorLayout Tiled2x2(const PixelKind kinds[4], const uint8_t planes[4])
{
    SensorLayout l{};
    for (uint32_t i = 0; i < 16; ++i)
    {
        const uint32_t b = (i / 4 % 2) * 2 + i % 2;
        l.kind[i] = kinds[b];
        l.plane[i] = planes[b];
        l.sensitivity[i] = 1.0;
    }
    return l;
}
} // namespace

SensorLayout GrbgLayout()
{
    const PixelKind kinds[4] = {PixelKind::Green, PixelKind::Red, PixelKind::Blue, PixelKind::Green};
    const uint8_t planes[4] = {0, 1, 2, 3};
    return Tiled2x2(kinds, planes);
}

SensorLayout DualSetGrbgLayout()
{
    SensorLayout l = GrbgLayout();
    for (uint32_t i = 8; i < 16; ++i)
    {
        l.plane[i] = static_cast<uint8_t>(l.plane[i] + 4);
        l.sensitivity[i] = 0.5;
    }
    return l;
}

SensorLayout RgbIr2x2Layout()
{
    const PixelKind kinds[4] = {PixelKind::Green, PixelKind::Red, PixelKind::Blue, PixelKind::Infrared};
    const uint8_t planes[4] = {0, 1, 2, 3};
    SensorLayout l = Tiled2x2(kinds, planes);
    l.infrared_leak = 0.8;
    return l;
}

SensorLayout RgbIr4x4Layout()
{
    // Plane ids: 0 first green, 1 red, 2 blue, 3 second green, 4 infrared.
    static constexpr uint8_t kPlanes[16] = {2, 3, 1, 3, 0, 4, 0, 4, 1, 3, 2, 3, 0, 4, 0, 4};
    static constexpr PixelKind kKinds[5] = {PixelKind::Green, PixelKind::Red, PixelKind::Blue, PixelKind::Green,
                                            PixelKind::Infrared};
    SensorLayout l{};
    for (uint32_t i = 0; i < 16; ++i)
    {
        l.plane[i] = kPlanes[i];
        l.kind[i] = kKinds[kPlanes[i]];
        l.sensitivity[i] = 1.0;
    }
    l.infrared_leak = 0.8;
    return l;
}

double ModuleFalloff(double r)
{
    return 1.0 - kFalloffDepth * LensFalloffShape(r, kHalfFieldOfView);
}

double ChannelShading::At(int channel, double u, double v) const
{
    const std::vector<double> &g = gain[static_cast<size_t>(channel) & 3];
    if (!Set() || g.size() < static_cast<size_t>(width) * height)
        return 1.0;
    return KnotBilinear(g.data(), width, KnotOf(left, right, u, width), KnotOf(top, bottom, v, height));
}

bool ChannelShading::PlaceFrame(const double crop[4], const double field[4])
{
    if (!(crop[2] > 0) || !(crop[3] > 0) || !(field[2] > 0) || !(field[3] > 0))
        return false;
    left = (crop[0] - field[0]) / field[2];
    top = (crop[1] - field[1]) / field[3];
    right = (crop[0] + crop[2] - field[0]) / field[2];
    bottom = (crop[1] + crop[3] - field[1]) / field[3];
    return true;
}

std::array<double, 3> ChartReflectance(int patch)
{
    const double *c = Chart().v[std::clamp(patch, 0, 23)];
    return {c[0], c[1], c[2]};
}

bool ChartSensorColours(const SensorSettings &settings, std::array<std::array<double, 3>, 24> *colours)
{
    Spectrum light{};
    if (colours == nullptr || !SceneLight(settings, &light))
        return false;
    const ChartTable t = ChartUnder(light);
    for (int p = 0; p < 24; ++p)
        (*colours)[p] = {t.v[p][0], t.v[p][1], t.v[p][2]};
    return true;
}

std::array<double, 4> ChartPatchArea(int patch)
{
    const int col = std::clamp(patch, 0, 23) % 6, row = std::clamp(patch, 0, 23) / 6;
    const double w = 0.8 / 6, h = 0.4 / 4;
    return {0.1 + (col + 0.08) * w, 0.05 + (row + 0.08) * h, 0.1 + (col + 0.92) * w, 0.05 + (row + 0.92) * h};
}

uint32_t BarWidth(uint32_t width)
{
    return std::max<uint32_t>(width / 16, 4);
}

double BarLeft(const SensorSettings &settings, uint32_t width, uint32_t frame)
{
    const double travel = std::max<double>(width - BarWidth(width), 1);
    return std::fmod(width / 8.0 + settings.bar_speed * frame, travel);
}

bool SceneWhitePoint(const SensorSettings &s, double *r_per_g, double *b_per_g)
{
    Spectrum light{};
    if (!SceneLight(s, &light))
        return false;
    const Tristimulus white = SensorResponse(light);
    *r_per_g = white.x / white.y;
    *b_per_g = white.z / white.y;
    return true;
}

bool SceneChromaticity(const SensorSettings &s, double *x, double *y)
{
    Spectrum light{};
    if (!SceneLight(s, &light))
        return false;
    Chromaticity(light, x, y);
    return true;
}

namespace
{
constexpr uint32_t kNoiseTableSize = 1u << 18;
constexpr uint32_t kMaxRenderWidth = kNoiseTableSize / 2;

// Unit normal samples the frames take their noise from, each row at an offset of its own.
const std::vector<float> &NoiseTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(kNoiseTableSize);
        std::mt19937 draw(0x5eed1234u);
        std::normal_distribution<float> unit(0.0f, 1.0f);
        for (float &v : t)
            v = unit(draw);
        return t;
    }();
    return table;
}

uint64_t Mix(uint64_t v)
{
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

template <class T> void Append(std::vector<uint8_t> &key, const T &value)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    key.insert(key.end(), bytes, bytes + sizeof(T));
}

void AppendText(std::vector<uint8_t> &key, const std::string &text)
{
    Append(key, text.size());
    key.insert(key.end(), text.begin(), text.end());
}

// The 10-bit sample of a static response: times the exposure, shot and read noise, the black level, clipping at
// white. Selects and a conversion through int32 rather than std::min/max and a float-to-uint16 cast, so that the
// loops vectorise; the values are the same (v lies in [0, white] before it is rounded).
inline uint16_t Exposed(float response, float noise, float scale, float shot, float read_variance, float black,
                        float white)
{
    const float signal = response * scale;
    const float lit = signal > 0.0f ? signal : 0.0f;
    const float sigma = std::sqrt(shot * lit + read_variance);
    float v = signal + sigma * noise + black;
    v = v > 0.0f ? v : 0.0f;
    v = v < white ? v : white;
    return static_cast<uint16_t>(static_cast<int32_t>(v + 0.5f));
}

// One row's n samples into dst.
ORVEX_SIM_CLONES void Expose(const float *__restrict response, const float *__restrict noise, uint16_t *__restrict dst,
                             uint32_t n, float scale, float shot, float read_variance, float black, float white)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = Exposed(response[i], noise[i], scale, shot, read_variance, black, white);
}

// The same into a turned row: sample i to dst_last[-i], right to left.
ORVEX_SIM_CLONES void ExposeTurned(const float *__restrict response, const float *__restrict noise,
                                   uint16_t *__restrict dst_last, uint32_t n, float scale, float shot,
                                   float read_variance, float black, float white)
{
    for (size_t i = 0; i < n; ++i)
        *(dst_last - i) = Exposed(response[i], noise[i], scale, shot, read_variance, black, white);
}
} // namespace

struct SensorRenderer::Static
{
    std::vector<uint8_t> key;
    uint32_t w = 0, h = 0;
    bool bar_overlay = false;               // the bar is drawn over the response each frame
    uint32_t band_top = 0, band_bottom = 0; // the bar's band
    // A sharp frame's response, per unit of exposure scale, is its rows' filtered signals shaded as each row is
    // exposed: the chart's patches and background are flat, so its rows are of a few dozen kinds, kept once each
    // (signal_of gives each row's). A frame of more kinds of row than that, or a defocused one, keeps its response
    // coded instead (signal_of empty); a sharp one under the lens' own falloff keeps it whole.
    std::unique_ptr<double[]> signals;
    uint32_t signal_rows = 0;
    size_t signal_room = 0; // doubles
    std::vector<uint32_t> signal_of;
    std::vector<float> response;                  // whole, for the lens' own falloff
    bool knots = false;                           // knot_rows placed
    std::array<std::vector<double>, 4> knot_rows; // per row phase: the shading's gains along each knot row
    CodedRows coded;
    // A sharp frame whose faces or bar cannot be drawn over the response renders the scene anew where they may lie
    // each frame.
    bool boxes = false;
    ChartTable chart{};
    // A defocused frame's bar and faces leave the rows above theirs as they are: a frame of a moving configuration
    // renders the rows from moving_top down anew and what blur carries of them.
    bool moving = false;
    uint32_t moving_top = 0;
    uint32_t frame = 0; // the frame the response is of, for a moving configuration
};

// The lens' falloff at every pixel of a frame size. It depends on the distance from the centre alone, and each
// pixel's offsets from the centre are exact halves, the same in size for x and w - 1 - x: one quadrant serves the
// frame.
struct SensorRenderer::FalloffTable
{
    uint32_t w, h, qw, qh;
    std::vector<double> v; // qw x qh, from the top left corner

    FalloffTable(uint32_t width, uint32_t height, uint32_t threads)
        : w(width), h(height), qw((width + 1) / 2), qh((height + 1) / 2), v(static_cast<size_t>(qw) * qh)
    {
        const double half_diagonal = 0.5 * std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
        ForRows(qw, qh, threads, [&](uint32_t y0, uint32_t y1) {
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = 0; x < qw; ++x)
                    v[static_cast<size_t>(y) * qw + x] =
                        ModuleFalloff(std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / half_diagonal);
        });
    }
    bool Fits(uint32_t width, uint32_t height) const
    {
        return w == width && h == height;
    }
    double At(uint32_t x, uint32_t y) const
    {
        return Row(y)[std::min(x, w - 1 - x)];
    }
    const double *Row(uint32_t y) const
    {
        return v.data() + static_cast<size_t>(std::min(y, h - 1 - y)) * qw;
    }
};

// What a defocused frame renders its reflectance planes (R, G, B, infrared) in: the strips a plane is blurred in,
// whole planes only where a whole plane is read (the infrared plane the leak reads beside the others, a frame with a
// nearer object and the copy that object is blurred in).
struct SensorRenderer::Planes
{
    std::vector<double> work;
    std::vector<float> response; // the frame's whole response while it is built, beside whole planes
    std::vector<double> infrared;
    std::vector<double> near;
    std::array<BlurKeep, 4> keep; // while a moving configuration is defocused
    StripBuffers strips;
};

SensorRenderer::SensorRenderer() = default;
SensorRenderer::~SensorRenderer() = default;

void SensorRenderer::Release()
{
    m_static.reset();
    m_falloff.reset();
    m_planes.reset();
}

namespace
{
template <class T> size_t BytesOf(const std::vector<T> &v)
{
    return v.capacity() * sizeof(T);
}
} // namespace

size_t SensorRenderer::KeptBytes() const
{
    size_t bytes = 0;
    if (m_static != nullptr)
    {
        const Static &st = *m_static;
        // The kept signals' rows take memory once written; the rest of their room is never touched.
        bytes += static_cast<size_t>(st.signal_rows) * st.w * sizeof(double) + BytesOf(st.signal_of) +
                 BytesOf(st.response) + BytesOf(st.coded.codes) + BytesOf(st.coded.plain) + BytesOf(st.key);
        for (const std::vector<double> &rows : st.knot_rows)
            bytes += BytesOf(rows);
        for (const std::vector<uint32_t> &whole : st.coded.whole)
            bytes += BytesOf(whole) + sizeof(whole);
    }
    if (m_falloff != nullptr)
        bytes += BytesOf(m_falloff->v);
    if (m_planes != nullptr)
    {
        const Planes &p = *m_planes;
        bytes += BytesOf(p.work) + BytesOf(p.infrared) + BytesOf(p.near) + BytesOf(p.response) +
                 BytesOf(p.strips.rows) + BytesOf(p.strips.out) + BytesOf(p.strips.response);
        for (uint32_t c = 0; c < 4; ++c)
            bytes += BytesOf(p.keep[c].sums) + BytesOf(p.strips.sums[c]) + BytesOf(p.strips.next[c]);
    }
    return bytes;
}

namespace
{
// The pattern a sensor turned by 180 degrees renders with before its frame is turned: position (x, y) of the
// rendered frame becomes pixel (w - 1 - x, h - 1 - y) of the delivered one, whose colour it has to have.
SensorLayout TurnedLayout(const SensorLayout &layout, uint32_t w, uint32_t h)
{
    SensorLayout turned = layout;
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i)
        {
            const uint32_t from = ((h + 3 - j) % 4) * 4 + (w + 3 - i) % 4, to = j * 4 + i;
            turned.kind[to] = layout.kind[from];
            turned.plane[to] = layout.plane[from];
            turned.sensitivity[to] = layout.sensitivity[from];
        }
    return turned;
}

} // namespace

bool SensorRenderer::Render(const SensorLayout &module_layout, const SensorSettings &s, uint32_t w, uint32_t h,
                            uint32_t frame, uint16_t *dst, size_t pitch)
{
    // A module mounted turned sees the scene turned: the frame is rendered as the scene falls on the array and
    // turned at the end, so that its pixels keep the module's pattern and its shading stays the array's.
    const bool turned = s.mount_quarters % 4 == 2;
    const SensorLayout layout = turned ? TurnedLayout(module_layout, w, h) : module_layout;
    double channel_gain[3] = {1.0, 1.0, 1.0};
    if (dst == nullptr || w == 0 || h == 0 || w > kMaxRenderWidth || pitch < w ||
        !SceneWhitePoint(s, &channel_gain[0], &channel_gain[2]))
        return false;
    const double radius = std::abs(s.lens_position - s.focus_position) * s.blur_per_step;
    const bool near = s.near_focus_position >= 0 && s.near_area[2] > s.near_area[0] && s.near_area[3] > s.near_area[1];
    const bool bar = HasBar(s.scene);
    const bool sharp = !(radius > 0.0) && !near;
    // The bar is drawn over a sharp response where nothing may cover it.
    const bool overlay = bar && sharp && s.patches.empty() && s.faces == 0;
    // Faces move every frame, and patches may cover the bar: a sharp frame renders the scene anew where they may be,
    // a defocused frame with faces whole.
    const bool boxes = sharp && !overlay && (bar || s.faces != 0);
    // A defocused bar or faces change only the rows from theirs down and what blur carries of them further down.
    const bool moving = !sharp && !near && (bar || s.faces != 0);
    const std::vector<SceneFace> faces = SceneFaces(s.faces, frame);
    // The rows the scene is laid out over: the scene sees a frame of the band's height, and a row outside the band
    // the band's edge row.
    const bool banded = s.scene_rows != 0 && uint64_t{s.scene_top} + s.scene_rows <= h;
    const uint32_t band_top = banded ? s.scene_top : 0, sh = banded ? s.scene_rows : h;
    const auto scene_y = [&](double y) { return std::clamp(y - band_top, 0.5, sh - 0.5); };
    // The bar's band of rows in the frame.
    const auto bar_band = [&](uint32_t *top, uint32_t *bottom) {
        BarBand(sh, top, bottom);
        *top += band_top;
        *bottom += band_top;
    };
    // What the static response depends on; a frame whose bar cannot be drawn over it keys its own frame too.
    std::vector<uint8_t> key;
    Append(key, layout);
    Append(key, s.scene);
    Append(key, s.seed);
    AppendText(key, s.illuminant);
    Append(key, s.kelvin);
    AppendText(key, s.flash_kind);
    Append(key, s.flash_kelvin);
    Append(key, s.flash_level);
    Append(key, s.lens_position);
    Append(key, s.focus_position);
    Append(key, s.blur_per_step);
    Append(key, s.near_focus_position);
    Append(key, s.near_area);
    Append(key, s.falloff);
    Append(key, s.channel_shading.width);
    Append(key, s.channel_shading.height);
    for (const double edge :
         {s.channel_shading.left, s.channel_shading.top, s.channel_shading.right, s.channel_shading.bottom})
        Append(key, edge);
    for (const auto &g : s.channel_shading.gain)
    {
        Append(key, g.size());
        key.insert(key.end(), reinterpret_cast<const uint8_t *>(g.data()),
                   reinterpret_cast<const uint8_t *>(g.data() + g.size()));
    }
    for (const ScenePatch &p : s.patches)
        Append(key, p);
    Append(key, w);
    Append(key, h);
    Append(key, s.faces);
    Append(key, turned);
    Append(key, band_top);
    Append(key, sh);
    if (!sharp && !moving && (bar || s.faces != 0))
        Append(key, frame);
    if ((bar && !overlay) || s.faces != 0)
        Append(key, s.bar_speed);
    // The configuration's last frame is kept: another frame of it renders only the rows the bar changes.
    // The first row a frame's faces may reach (h for none): a row above it sees no face. A face reaching the band's
    // first row reaches the rows above the band too.
    const auto faces_top = [&](const std::vector<SceneFace> &of) {
        double top = h;
        for (const SceneFace &f : of)
            top = std::min({top, band_top + (f.cy - f.ry) * sh - 2.5, band_top + (f.body_cy - f.body_ry) * sh - 2.5});
        return top <= band_top ? 0u : static_cast<uint32_t>(std::min<double>(std::floor(top), h));
    };
    // Another frame of a moving configuration goes on from the last while its faces stay below the rows kept.
    const bool onward = m_static != nullptr && m_static->moving && m_static->key == key &&
                        (radius > 0.0 ? m_planes != nullptr : true) && faces_top(faces) > m_static->moving_top;
    // The sensor's response to reflectances v at a pixel: colour filter, infrared leak, sensitivity, shading. The
    // falloff table is the one of the frame's size (set below).
    const FalloffTable *falloff = nullptr;
    const bool shaded = s.falloff && s.channel_shading.Set();
    ShadingSites sites;
    if (shaded)
        sites.Place(s.channel_shading, w, h, turned);
    // Before the shading: the filter's signal at pattern position p, with the leak and the sensitivity.
    auto filtered = [&](const std::array<double, 4> &v, uint32_t p) {
        double signal = 0;
        switch (layout.kind[p])
        {
        case PixelKind::Red:
            signal = v[0] * channel_gain[0];
            break;
        case PixelKind::Green:
            signal = v[1];
            break;
        case PixelKind::Blue:
            signal = v[2] * channel_gain[2];
            break;
        case PixelKind::Infrared:
            signal = v[3];
            break;
        }
        if (layout.kind[p] != PixelKind::Infrared)
            signal += layout.infrared_leak * v[3];
        return signal * layout.sensitivity[p];
    };
    // The shading's gains along its knot rows, once they are placed (see place_knot_rows).
    const std::array<std::vector<double>, 4> *knots = nullptr;
    // The shading belongs to the array: it is taken where the sample at (x, y) lands on it.
    auto shade = [&](double dn, uint32_t p, uint32_t x, uint32_t y) {
        const uint32_t ay = turned ? h - 1 - y : y;
        if (shaded && knots != nullptr)
        {
            const KnotSite &k = sites.row[y];
            const double *above = (*knots)[y % 4].data() + static_cast<size_t>(k.knot) * w + x;
            dn /= above[0] * (1 - k.t) + above[w] * k.t;
        }
        else if (shaded)
            dn /= sites.At(s.channel_shading, ShadingChannel(layout.kind[p], ay), x, y);
        else if (s.falloff)
            dn *= falloff->At(x, y);
        return static_cast<float>(dn);
    };
    auto respond = [&](const std::array<double, 4> &v, uint32_t x, uint32_t y) {
        const uint32_t p = (y % 4) * 4 + x % 4;
        return shade(filtered(v, p), p, x, y);
    };
    // shade along samples [x0, x0 + n) of row y, their filtered signals dn into out, the same samples: the shading's
    // gains first, then their divisions together, which vectorise (gain holds n doubles).
    auto shade_row = [&](const double *dn, uint32_t x0, uint32_t n, uint32_t y, double *gain, float *out) {
        if (shaded && knots != nullptr)
        {
            const KnotSite &k = sites.row[y];
            const double *above = (*knots)[y % 4].data() + static_cast<size_t>(k.knot) * w + x0;
            ShadeSignals(dn, above, above + w, k.t, out, n);
            return;
        }
        if (!shaded)
        {
            for (uint32_t i = 0; i < n; ++i)
                out[i] = shade(dn[i], (y % 4) * 4 + (x0 + i) % 4, x0 + i, y);
            return;
        }
        const uint32_t ay = turned ? h - 1 - y : y;
        for (uint32_t i = 0, x = x0; i < n; ++i, ++x)
            gain[i] = sites.At(s.channel_shading, ShadingChannel(layout.kind[(y % 4) * 4 + x % 4], ay), x, y);
        DivideRow(dn, gain, out, n);
    };
    // respond along row y of the reflectance planes v into out (scratch holds two rows of doubles).
    auto respond_row = [&](const double *const v[4], uint32_t y, double *scratch, float *out) {
        for (uint32_t x = 0; x < w; ++x)
            scratch[x] = filtered({v[0][x], v[1][x], v[2][x], v[3][x]}, (y % 4) * 4 + x % 4);
        shade_row(scratch, 0, w, y, scratch + w, out);
    };
    // The static scene's filtered signals row by row into st, each kind of row once; false, st's rows given up, when
    // the frame has more kinds of row than are worth keeping so (its response is then coded).
    auto keep_signals = [&](Static &st, const ChartTable &chart) {
        const uint32_t capacity = std::max(32u, h / 16);
        const size_t room = static_cast<size_t>(capacity) * w;
        if (st.signal_room != room || st.signals == nullptr)
        {
            // Left untouched until a row is kept: only the rows kept take memory.
            st.signals.reset(new double[room]);
            st.signal_room = room;
        }
        st.signal_rows = 0;
        st.signal_of.assign(h, 0);
        const size_t bytes = static_cast<size_t>(w) * sizeof(double);
        std::mutex lock;
        std::unordered_multimap<uint64_t, uint32_t> kinds;
        std::atomic<bool> full{false};
        const std::vector<SceneFace> none;
        ForRows(w, h, m_threads, [&](uint32_t y0, uint32_t y1) {
            std::vector<double> planes(4 * static_cast<size_t>(w)), signal(w);
            double *const row[4] = {planes.data(), planes.data() + w, planes.data() + 2 * w, planes.data() + 3 * w};
            // The kind of the last row of each row phase: most rows are of the kind of the one four above.
            uint32_t last[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
            for (uint32_t y = y0; y < y1 && !full.load(std::memory_order_relaxed); ++y)
            {
                SceneRow(s, chart, none, scene_y(y + 0.5), w, sh, frame, row, false);
                for (uint32_t x = 0; x < w; ++x)
                    signal[x] = filtered({row[0][x], row[1][x], row[2][x], row[3][x]}, (y % 4) * 4 + x % 4);
                uint32_t &kind = last[y % 4];
                if (kind != UINT32_MAX &&
                    std::memcmp(st.signals.get() + static_cast<size_t>(kind) * w, signal.data(), bytes) == 0)
                {
                    st.signal_of[y] = kind;
                    continue;
                }
                uint64_t hash = 1469598103934665603ull;
                for (const double v : signal)
                    hash = (hash ^ std::bit_cast<uint64_t>(v)) * 1099511628211ull;
                std::lock_guard<std::mutex> hold(lock);
                kind = UINT32_MAX;
                for (auto [at, end] = kinds.equal_range(hash); at != end; ++at)
                    if (std::memcmp(st.signals.get() + static_cast<size_t>(at->second) * w, signal.data(), bytes) == 0)
                        kind = at->second;
                if (kind == UINT32_MAX)
                {
                    if (st.signal_rows == capacity)
                    {
                        full = true;
                        return;
                    }
                    kind = st.signal_rows++;
                    std::copy(signal.begin(), signal.end(), st.signals.get() + static_cast<size_t>(kind) * w);
                    kinds.emplace(hash, kind);
                }
                st.signal_of[y] = kind;
            }
        });
        if (full)
            st.signal_of.clear();
        return !full;
    };
    // The shading's gains along each of its knot rows, at every column, for the channel each column of a row phase
    // takes: a row's gains are then those of the knot rows about it, interpolated.
    auto place_knot_rows = [&](Static &st) {
        const ChannelShading &shading = s.channel_shading;
        for (uint32_t phase = 0; phase < 4; ++phase)
        {
            std::vector<double> &rows = st.knot_rows[phase];
            rows.resize(static_cast<size_t>(shading.height) * w);
            // The row parity the shading's channel follows is the array's: a turned frame's row lands turned.
            const uint32_t parity = turned ? (h + 3 - phase) % 2 : phase % 2;
            for (uint32_t ky = 0; ky < shading.height; ++ky)
                for (uint32_t x = 0; x < w; ++x)
                {
                    const std::vector<double> &g =
                        shading.gain[static_cast<size_t>(ShadingChannel(layout.kind[phase * 4 + x % 4], parity))];
                    const KnotSite &k = sites.column[x];
                    const double *at = g.data() + static_cast<size_t>(ky) * shading.width;
                    rows[static_cast<size_t>(ky) * w + x] = at[k.knot] * (1 - k.t) + at[k.knot + 1] * k.t;
                }
        }
    };
    if (m_static == nullptr || m_static->key != key || (m_static->moving && m_static->frame != frame))
    {
        // The last configuration's buffers serve the new one.
        std::unique_ptr<Static> built = m_static != nullptr ? std::move(m_static) : std::make_unique<Static>();
        built->key = std::move(key);
        built->w = w;
        built->h = h;
        built->bar_overlay = overlay;
        built->boxes = boxes;
        if (s.falloff && !s.channel_shading.Set() && (m_falloff == nullptr || !m_falloff->Fits(w, h)))
            m_falloff = std::make_unique<FalloffTable>(w, h, m_threads);
        falloff = m_falloff.get();
        Spectrum light{};
        if (!SceneLight(s, &light))
            return false;
        const ChartTable chart = ChartUnder(light);
        built->chart = chart;
        // Only the lens' own falloff keeps a whole response (below).
        if (!(sharp && s.falloff && !shaded))
            built->response = {};
        built->knots = shaded && ShadingWhole(s.channel_shading);
        if (built->knots)
        {
            place_knot_rows(*built);
            knots = &built->knot_rows;
        }
        if (moving && !onward)
        {
            // From a row above the bar's band, whatever the rounding of its edges, and above the faces' rows with
            // room for them to move in.
            uint32_t top = h, bottom = h;
            if (bar)
                bar_band(&top, &bottom);
            if (!faces.empty())
                top = std::min(top, faces_top(faces) - std::min(faces_top(faces), sh / 10));
            built->moving_top = top > 0 ? top - 1 : 0;
        }
        if (sharp)
        {
            // The static scene: no bar and no faces, which are drawn over it each frame.
            const std::vector<SceneFace> none;
            // The lens' own falloff is a table of a quadrant of doubles, which costs more to read each frame than the
            // response itself: its frames keep their response whole.
            const bool whole_response = s.falloff && !shaded;
            if (whole_response)
            {
                built->signal_of.clear();
                built->response.resize(static_cast<size_t>(w) * h);
                ForRows(w, h, m_threads, [&](uint32_t y0, uint32_t y1) {
                    std::vector<double> planes(4 * static_cast<size_t>(w));
                    double *const row[4] = {planes.data(), planes.data() + w, planes.data() + 2 * w,
                                            planes.data() + 3 * w};
                    std::vector<double> filters(2 * static_cast<size_t>(w));
                    for (uint32_t y = y0; y < y1; ++y)
                    {
                        SceneRow(s, chart, none, scene_y(y + 0.5), w, sh, frame, row, false);
                        respond_row(row, y, filters.data(), built->response.data() + static_cast<size_t>(y) * w);
                    }
                });
            }
            else if ((shaded && knots == nullptr) || !keep_signals(*built, chart))
            {
                // Too many kinds of row (or a shading short of knots): the response coded row by row.
                built->signal_of.clear();
                built->coded.Size(w, h);
                ForRows(w, h, m_threads, [&](uint32_t y0, uint32_t y1) {
                    std::vector<double> planes(4 * static_cast<size_t>(w));
                    double *const row[4] = {planes.data(), planes.data() + w, planes.data() + 2 * w,
                                            planes.data() + 3 * w};
                    std::vector<double> filters(2 * static_cast<size_t>(w));
                    std::vector<float> response(w);
                    for (uint32_t y = y0; y < y1; ++y)
                    {
                        SceneRow(s, chart, none, scene_y(y + 0.5), w, sh, frame, row, false);
                        respond_row(row, y, filters.data(), response.data());
                        built->coded.Encode(y, response.data());
                    }
                });
            }
            m_planes.reset();
        }
        else
        {
            // Defocus blurs the reflectances before the filters see them. A pixel's response reads the plane of its
            // own kind and, through the infrared leak, the infrared one: the planes are rendered, blurred and taken
            // up in strips of rows, each plane's strip in turn (a frame's plane of doubles is four times its
            // samples), and each strip's rows of response coded once every plane took its pixels of them; the
            // infrared plane the leak reads beside the others, and a plane a nearer object is blurred in, are held
            // whole, the infrared one first, and the frame's response with them until it is coded. The buffers are
            // kept for the next frame, which is most likely defocused too.
            built->signal_of.clear();
            built->coded.Size(w, h);
            if (m_planes == nullptr)
                m_planes = std::make_unique<Planes>();
            const bool leak = layout.infrared_leak != 0.0;
            const bool whole = near || leak;
            std::vector<double> &work = m_planes->work, &infrared = m_planes->infrared;
            std::array<BlurKeep, 4> &keep = m_planes->keep;
            // A plane no pixel reads is not rendered: infrared with neither infrared pixels nor leak (its leak, 0
            // times any reflectance, adds nothing).
            bool read[4] = {false, false, false, leak};
            for (const PixelKind kind : layout.kind)
                read[PlaneOf(kind)] = true;
            if (near)
                work.resize(static_cast<size_t>(w) * h);
            else
                work = {};
            if (leak)
                infrared.resize(static_cast<size_t>(w) * h);
            else
                infrared = {};
            std::vector<float> &frame_response = m_planes->response;
            if (whole)
                frame_response.resize(static_cast<size_t>(w) * h);
            else
                frame_response = {};
            std::vector<float> &strip_response = m_planes->strips.response;
            // Row y of the response a plane's rows from y0 on are taken into.
            const auto response_of = [&](uint32_t y0, uint32_t y) {
                return whole ? frame_response.data() + static_cast<size_t>(y) * w
                             : strip_response.data() + static_cast<size_t>(y - y0) * w;
            };
            // A nearer object is sharp at its own lens position: its area takes a plane blurred by that defocus.
            const uint32_t nx0 = near ? static_cast<uint32_t>(std::clamp(s.near_area[0], 0.0, 1.0) * w) : 0,
                           nx1 = near ? static_cast<uint32_t>(std::clamp(s.near_area[2], 0.0, 1.0) * w) : 0,
                           ny0 = near ? static_cast<uint32_t>(std::clamp(s.near_area[1], 0.0, 1.0) * h) : 0,
                           ny1 = near ? static_cast<uint32_t>(std::clamp(s.near_area[3], 0.0, 1.0) * h) : 0;
            std::vector<double> &sharp_near = m_planes->near;
            // Plane c's rows [r0, r1), unblurred, into rows.
            auto render = [&](uint32_t c, double *rows, uint32_t r0, uint32_t r1) {
                ForRows(w, r1 - r0, m_threads, [&](uint32_t y0, uint32_t y1) {
                    for (uint32_t y = r0 + y0; y < r0 + y1; ++y)
                    {
                        double *row[4] = {};
                        row[c] = rows + static_cast<size_t>(y - r0) * w;
                        SceneRow(s, chart, faces, scene_y(y + 0.5), w, sh, frame, row);
                    }
                });
            };
            // The pixels of plane c's kind in rows [y0, y1), from the blurred rows (rows from y0 on); the leak's
            // plane, when there is one, is done before them.
            auto take = [&](uint32_t c, const double *rows, uint32_t y0, uint32_t y1) {
                ForRows(w, y1 - y0, m_threads, [&](uint32_t t0, uint32_t t1) {
                    for (uint32_t y = y0 + t0; y < y0 + t1; ++y)
                    {
                        float *response = response_of(y0, y);
                        for (uint32_t phase = 0; phase < 4; ++phase)
                            if (PlaneOf(layout.kind[(y % 4) * 4 + phase]) == c)
                                for (uint32_t x = phase; x < w; x += 4)
                                {
                                    const size_t i = static_cast<size_t>(y) * w + x;
                                    std::array<double, 4> v{0.0, 0.0, 0.0, leak ? infrared[i] : 0.0};
                                    v[c] = rows[static_cast<size_t>(y - y0) * w + x];
                                    response[x] = respond(v, x, y);
                                }
                    }
                });
            };
            // The rows whose response changes: from the first a blurred plane's change reaches.
            uint32_t first = 0;
            std::array<bool, 4> strips{};
            for (const uint32_t c : {3u, 0u, 1u, 2u})
            {
                if (!read[c])
                    continue;
                if (!near && !(c == 3 && leak))
                {
                    // An onward frame blurs from the rows its kept column sums reach.
                    if (!onward)
                    {
                        keep[c].band_top = built->moving_top;
                        if (moving)
                            KeepFrom(keep[c], radius, w);
                    }
                    strips[c] = true;
                    first = onward ? keep[c].sum_at : 0;
                    continue;
                }
                std::vector<double> &p = c == 3 && leak ? infrared : work;
                // An onward frame renders the rows its blur reads again: from the first its column sums read.
                const uint32_t r0 = onward ? keep[c].first_row : 0;
                render(c, p.data() + static_cast<size_t>(r0) * w, r0, h);
                if (near)
                {
                    sharp_near = p;
                    Blur(sharp_near, w, h, std::abs(s.lens_position - s.near_focus_position) * s.blur_per_step,
                         m_threads, nx0, nx1, ny0, ny1);
                }
                if (onward)
                {
                    BlurOnward(p, w, h, radius, m_threads, keep[c]);
                    first = keep[c].sum_at;
                }
                else
                {
                    keep[c].band_top = built->moving_top;
                    Blur(p, w, h, radius, m_threads, 0, w, 0, h, moving ? &keep[c] : nullptr);
                }
                for (uint32_t y = ny0; y < ny1; ++y)
                    for (uint32_t x = nx0; x < nx1; ++x)
                        p[static_cast<size_t>(y) * w + x] = sharp_near[static_cast<size_t>(y) * w + x];
                take(c, p.data() + static_cast<size_t>(first) * w, first, h);
            }
            const auto code = [&](const float *rows, uint32_t y0, uint32_t y1) {
                ForRows(w, y1 - y0, m_threads, [&](uint32_t t0, uint32_t t1) {
                    for (uint32_t y = y0 + t0; y < y0 + t1; ++y)
                        built->coded.Encode(y, rows + static_cast<size_t>(y - y0) * w);
                });
            };
            if (strips[0] || strips[1] || strips[2] || strips[3])
            {
                std::array<const double *, 4> carry{};
                std::array<double *, 4> kept{};
                const bool keeps = !onward && moving;
                for (uint32_t c = 0; c < 4; ++c)
                    if (strips[c])
                    {
                        carry[c] = onward ? keep[c].sums.data() : nullptr;
                        kept[c] = keeps ? keep[c].sums.data() : nullptr;
                    }
                uint32_t keep_at = 0;
                for (uint32_t c = 0; c < 4; ++c)
                    if (keeps && strips[c])
                        keep_at = keep[c].sum_at; // the same for every plane

                if (!whole)
                    strip_response.resize(static_cast<size_t>(std::min(StripRows(radius), h)) * w);
                BlurInStrips(w, h, radius, m_threads, first, strips, carry, keep_at, kept, m_planes->strips, render,
                             take, [&](uint32_t y0, uint32_t y1) {
                                 if (!whole)
                                     code(strip_response.data(), y0, y1);
                             });
            }
            if (whole)
            {
                code(frame_response.data() + static_cast<size_t>(first) * w, first, h);
                frame_response = {};
            }
        }
        if (overlay)
            bar_band(&built->band_top, &built->band_bottom);
        built->moving = moving;
        built->frame = frame;
        m_static = std::move(built);
    }

    const Static &st = *m_static;
    falloff = m_falloff.get();
    knots = st.knots ? &st.knot_rows : nullptr;
    // The bar's samples respond as a unit grey does, taken where the bar passes in this frame.
    std::array<double, 16> grey_filtered{};
    for (uint32_t p = 0; p < 16; ++p)
        grey_filtered[p] = filtered({1.0, 1.0, 1.0, kInfraredShare}, p);
    const float scale = static_cast<float>((kWhiteLevel - kBlackLevel) * kFullScaleShare * s.scene_brightness *
                                           (1.0 + std::max(s.flash_level, 0.0)) * (s.exposure_us / kNominalExposureUs) *
                                           s.analog_gain * s.digital_gain * SceneLightScale(s.scene));
    const float shot = s.shot_noise ? 0.09f : 0.0f;
    const float read_variance = static_cast<float>(s.read_noise * s.read_noise);
    const std::vector<float> &table = NoiseTable();
    const uint64_t stream = Mix((static_cast<uint64_t>(s.seed) << 32) ^ frame);
    // The bar's columns in this frame.
    uint32_t bar_x0 = 0, bar_x1 = 0;
    if (st.bar_overlay)
    {
        const double left = BarLeft(s, w, frame);
        bar_x0 = static_cast<uint32_t>(std::clamp(std::ceil(left - 0.5), 0.0, static_cast<double>(w)));
        bar_x1 = static_cast<uint32_t>(std::clamp(std::ceil(left + BarWidth(w) - 0.5), 0.0, static_cast<double>(w)));
    }
    // The bar's samples of row y into bar (scratch holds twice as many doubles): as grey gives them, times the
    // bar's reflectance on the row.
    auto bar_samples = [&](uint32_t y, double *scratch, float *bar) {
        const uint32_t n = bar_x1 - bar_x0;
        for (uint32_t i = 0; i < n; ++i)
            scratch[i] = grey_filtered[(y % 4) * 4 + (bar_x0 + i) % 4];
        shade_row(scratch, bar_x0, n, y, scratch + n, bar);
        const float r = static_cast<float>(BarReflectance(y - band_top + 0.5));
        for (uint32_t i = 0; i < n; ++i)
            bar[i] = r * bar[i];
    };
    // Where a sharp frame renders the scene anew: the spans of each row its faces and bodies may cover, and the bar's
    // columns across its band and a row either side (a pixel's margin round each, whatever the rounding of its edges).
    std::vector<PixelBox> boxes_of_frame;
    if (st.boxes && bar)
    {
        const double left = BarLeft(s, w, frame);
        uint32_t top = 0, bottom = 0;
        bar_band(&top, &bottom);
        PixelBox b{};
        b.x0 = static_cast<uint32_t>(std::clamp(std::ceil(left - 0.5) - 1, 0.0, static_cast<double>(w)));
        b.x1 = static_cast<uint32_t>(std::clamp(std::ceil(left + BarWidth(w) - 0.5) + 1, 0.0, static_cast<double>(w)));
        b.y0 = top > 0 ? top - 1 : 0;
        b.y1 = std::min(h, bottom + 1);
        boxes_of_frame.push_back(b);
    }
    const bool redrawn = st.boxes && (!boxes_of_frame.empty() || !faces.empty());
    // What a row of the frame works in: its response, and the scene's signals and gains of a box's samples.
    struct RowScratch
    {
        std::vector<float> response;
        std::vector<double> signal, gain;
        std::vector<std::pair<uint32_t, uint32_t>> spans;
    };
    const ShadingSites &row_sites = sites;
    // Row y's response, per unit of exposure scale: the kept one, or made in scratch.response.
    auto response_row = [&](uint32_t y, RowScratch &scratch) -> const float * {
        float *out = scratch.response.data();
        if (!st.response.empty())
        {
            const float *kept = st.response.data() + static_cast<size_t>(y) * w;
            if (!redrawn)
                return kept;
            std::copy(kept, kept + w, out);
        }
        else if (st.signal_of.empty())
            st.coded.Decode(y, out);
        else
        {
            const double *signal = st.signals.get() + static_cast<size_t>(st.signal_of[y]) * w;
            if (shaded)
            {
                const KnotSite &k = row_sites.row[y];
                const double *above = st.knot_rows[y % 4].data() + static_cast<size_t>(k.knot) * w;
                ShadeSignals(signal, above, above + w, k.t, out, w);
            }
            else
                for (uint32_t x = 0; x < w; ++x)
                    out[x] = static_cast<float>(signal[x]);
        }
        if (!redrawn)
            return out;
        // The row's spans of boxes, merged, each rendered from the scene with its faces and bar.
        std::vector<std::pair<uint32_t, uint32_t>> &spans = scratch.spans;
        spans.clear();
        const double sy = scene_y(y + 0.5);
        for (const PixelBox &b : boxes_of_frame)
            if (y >= b.y0 && y < b.y1 && b.x0 < b.x1)
                spans.emplace_back(b.x0, b.x1);
        FaceSpans(faces, sy / sh, w, sh, &spans);
        MergeSpans(&spans);
        for (const auto &[x0, x1] : spans)
        {
            const uint32_t n = x1 - x0;
            for (uint32_t j = 0; j < n; ++j)
                scratch.signal[j] =
                    filtered(Scene(s, st.chart, faces, x0 + j + 0.5, sy, w, sh, frame), (y % 4) * 4 + (x0 + j) % 4);
            shade_row(scratch.signal.data(), x0, n, y, scratch.gain.data(), out + x0);
        }
        return out;
    };
    const auto row_scratch = [&] {
        RowScratch scratch;
        scratch.response.resize(w);
        if (redrawn)
        {
            scratch.signal.resize(w);
            scratch.gain.resize(w);
        }
        return scratch;
    };
    if (m_sequential_noise)
    {
        // One generator per frame, drawn pixel by pixel in raster order: shot noise, then read noise.
        std::mt19937 draw(s.seed * 7919u + frame);
        std::normal_distribution<double> unit(0.0, 1.0);
        RowScratch scratch = row_scratch();
        const std::vector<float> &row = scratch.response;
        std::vector<double> bar_scratch(2 * static_cast<size_t>(bar_x1 - bar_x0));
        for (uint32_t y = 0; y < h; ++y)
        {
            // A turned frame's row lands turned: rendered row y is delivered row h - 1 - y, right to left.
            uint16_t *out = turned ? dst + (h - 1 - y) * pitch : dst + y * pitch;
            const float *response = response_row(y, scratch);
            if (response != scratch.response.data())
                std::copy(response, response + w, scratch.response.begin());
            if (st.bar_overlay && y >= st.band_top && y < st.band_bottom)
                bar_samples(y, bar_scratch.data(), scratch.response.data() + bar_x0);
            for (uint32_t x = 0; x < w; ++x)
            {
                double dn = static_cast<double>(row[x]) * scale;
                if (s.shot_noise)
                    dn += std::sqrt(std::max(dn, 0.0)) * 0.3 * unit(draw);
                dn += s.read_noise * unit(draw) + kBlackLevel;
                out[turned ? w - 1 - x : x] =
                    static_cast<uint16_t>(std::clamp(std::lround(dn), 0L, static_cast<long>(kWhiteLevel)));
            }
        }
        return true;
    }
    // Exposing a row is light work that memory bounds: a thread of its own pays for itself only over some two
    // million samples (and a busy machine may keep a thread waiting for a core).
    const uint32_t expose_threads =
        static_cast<uint32_t>(std::clamp<uint64_t>((static_cast<uint64_t>(w) * h) >> 21, 1, m_threads));
    ForRows(w, h, expose_threads, [&](uint32_t y0, uint32_t y1) {
        RowScratch scratch = row_scratch();
        std::vector<float> bar_row(bar_x1 - bar_x0);
        std::vector<double> bar_scratch(2 * bar_row.size());
        const float black = static_cast<float>(kBlackLevel), white = static_cast<float>(kWhiteLevel);
        for (uint32_t y = y0; y < y1; ++y)
        {
            const float *response = response_row(y, scratch);
            const float *noise = table.data() + Mix(stream + y) % (kNoiseTableSize - w);
            // Samples [x0, x0 + n) of the row from the response at from: a turned frame's row lands turned as it
            // is exposed, with no pass over the whole frame to turn it.
            auto expose = [&](const float *from, uint32_t x0, uint32_t n) {
                if (turned)
                    ExposeTurned(from, noise + x0, dst + (h - 1 - y) * pitch + (w - 1 - x0), n, scale, shot,
                                 read_variance, black, white);
                else
                    Expose(from, noise + x0, dst + y * pitch + x0, n, scale, shot, read_variance, black, white);
            };
            if (!st.bar_overlay || y < st.band_top || y >= st.band_bottom || bar_x1 <= bar_x0)
            {
                expose(response, 0, w);
                continue;
            }
            bar_samples(y, bar_scratch.data(), bar_row.data());
            expose(response, 0, bar_x0);
            expose(bar_row.data(), bar_x0, bar_x1 - bar_x0);
            expose(response + bar_x1, bar_x1, w - bar_x1);
        }
    });
    return true;
}

bool RenderRawFrame(const SensorLayout &layout, const SensorSettings &s, uint32_t w, uint32_t h, uint32_t frame,
                    RawFrame *out)
{
    if (out == nullptr || w == 0 || h == 0)
        return false;
    // One renderer per thread keeps the static scene between the frames a caller renders; these frames take their
    // noise in sequence, the realisation the statistics consumers were tuned on.
    thread_local SensorRenderer renderer;
    renderer.SetSequentialNoise(true);
    out->pixels.resize(static_cast<size_t>(w) * h);
    if (!renderer.Render(layout, s, w, h, frame, out->pixels.data(), w))
        return false;
    out->width = w;
    out->height = h;
    out->bits = 10;
    out->white = kWhiteLevel;
    out->black = kBlackLevel;
    out->frame = frame;
    out->layout = layout;
    return true;
}

namespace
{
// Two samples of a row in each 32-bit lane.
using SumLanes = uint32_t __attribute__((vector_size(32)));
// Blocks of 16 samples a lane adds before it is added up: each adds two samples below 2^16, so 2^15 blocks stay
// below 2^32.
constexpr uint32_t kSumBlocks = 1u << 15;

// Samples of a cache line, and the levels' vector lanes (two words of four samples).
constexpr uint32_t kLineSamples = 64 / sizeof(uint16_t), kLevelLanes = 8;
using LevelLanes = uint16_t __attribute__((vector_size(2 * kLevelLanes)));

// The row's n samples added up: sixteen at a time in 32-bit lanes, added up before any could pass 32 bits.
ORVEX_SIM_CLONES uint64_t RowSum(const uint16_t *row, uint32_t n)
{
    uint64_t sum = 0;
    uint32_t x = 0;
    while (x + 16 <= n)
    {
        SumLanes s{};
        for (uint32_t b = 0; b < kSumBlocks && x + 16 <= n; ++b, x += 16)
        {
            SumLanes v;
            std::memcpy(&v, row + x, sizeof(v));
            s += (v & 0xFFFFu) + (v >> 16);
        }
        for (uint32_t k = 0; k < 8; ++k)
            sum += s[k];
    }
    for (; x < n; ++x)
        sum += row[x];
    return sum;
}
} // namespace

RawLevels RawLevelsAboveBlack(const uint16_t *pixels, uint32_t width, uint32_t height, uint32_t row_step)
{
    // One walk counts the levels and sums the samples. It stays on the calling thread: the driver that calls it may
    // be a library the process lets go while the row threads live on.
    // Neighbouring samples often share a level: four tables, one per column of each four, keep one count from
    // waiting on the one before it. The sum is taken apart, in vector lanes, as the counting does not wait on it.
    std::array<std::array<uint64_t, 1024>, 4> counts{};
    uint64_t sum = 0, samples = 0;
    const uint32_t step = std::max<uint32_t>(row_step, 1);
    const LevelLanes top = LevelLanes{} + 1023;
    for (uint32_t y = 0; pixels != nullptr && y < height; y += step)
    {
        const uint16_t *row = pixels + static_cast<size_t>(y) * width;
        sum += RowSum(row, width);
        // The next row counted lies far from this one (a frame's rows apart when only some are counted): its lines
        // are fetched while this one's are counted.
        const uint16_t *next = height - y > step ? row + static_cast<size_t>(step) * width : nullptr;
        uint32_t x = 0;
        // A line's samples at a time, held at the top level in vector lanes and counted four from each word.
        for (; x + kLineSamples <= width; x += kLineSamples)
        {
            if (next != nullptr)
                __builtin_prefetch(next + x);
            for (uint32_t k = 0; k < kLineSamples; k += kLevelLanes)
            {
                LevelLanes v;
                std::memcpy(&v, row + x + k, sizeof(v));
                v = v < top ? v : top;
                uint64_t words[2];
                std::memcpy(words, &v, sizeof(words));
                for (const uint64_t four : words)
                {
                    ++counts[0][four & 0xFFFF];
                    ++counts[1][(four >> 16) & 0xFFFF];
                    ++counts[2][(four >> 32) & 0xFFFF];
                    ++counts[3][four >> 48];
                }
            }
        }
        for (; x < width; ++x)
            ++counts[x % 4][std::min<uint16_t>(row[x], 1023)];
        samples += width;
    }
    RawLevels levels;
    levels.mean = (static_cast<double>(sum) / std::max<uint64_t>(samples, 1) - kBlackLevel) / 4.0;
    if (samples == 0)
        return levels;
    // The lower median: the least level at or below which half the samples lie.
    uint64_t seen = 0;
    uint32_t level = 0;
    while (level < 1023 &&
           (seen += counts[0][level] + counts[1][level] + counts[2][level] + counts[3][level]) * 2 < samples)
        ++level;
    levels.median = (static_cast<double>(level) - kBlackLevel) / 4.0;
    return levels;
}

double RawMeanAboveBlack(const uint16_t *pixels, uint32_t width, uint32_t height, uint32_t row_step)
{
    return RawLevelsAboveBlack(pixels, width, height, row_step).mean;
}

double RawMedianAboveBlack(const uint16_t *pixels, uint32_t width, uint32_t height, uint32_t row_step)
{
    return RawLevelsAboveBlack(pixels, width, height, row_step).median;
}
} // namespace sim
