// Measurements on delivered frames, for the tests and the host: chart patch means from an NV12 frame (the chart
// geometry is the scene's own), BT.709 NV12 back to linear RGB, CIELAB and delta-E 2000 against the scene's reference
// patches, flat-field shading, temporal noise and a sharpness figure. The reference rendering is the same sensor and
// ISP model on the noiseless scene at the same settings.
#pragma once

#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
struct Nv12View
{
    const uint8_t *y = nullptr;
    size_t y_stride = 0;
    const uint8_t *uv = nullptr;
    size_t uv_stride = 0;
    uint32_t width = 0, height = 0;
    // How the codes are made: a video frame's limited-range BT.709, or a still's full-range BT.601 as JPEG holds it.
    IspCoding coding = IspCoding::Video709;
};
// A packed NV12 frame (luma rows, then the interleaved chroma rows), width x height.
Nv12View PackedNv12(const std::vector<uint8_t> &frame, uint32_t width, uint32_t height);

struct Lab
{
    double l, a, b;
};

// Y, Cb, Cr of BT.709 limited range (8-bit codes, fractions allowed) to linear RGB through the sRGB curve the ISP
// model's defaults encode with; values outside 0..1 are kept.
std::array<double, 3> Nv12ToLinearRgb(double y, double cb, double cr);
// The same of codes in either coding the ISP makes.
std::array<double, 3> YcbcrToLinearRgb(double y, double cb, double cr, IspCoding coding);
// Linear sRGB (D65) to CIELAB with the D65 white.
Lab LinearRgbToLab(const std::array<double, 3> &rgb);
double DeltaE2000(const Lab &a, const Lab &b);

// The mean Y, Cb, Cr over an area (left, top, right, bottom in fractions of the frame); false for an empty area or
// frame.
bool AreaMeans(const Nv12View &frame, const std::array<double, 4> &area, std::array<double, 3> *ycbcr);

// The chart's patches as a frame shows them: 24 linear RGB means, row by row; false when the scene has no chart
// (only the chart and the dim chart have one).
bool ChartPatchMeans(const Nv12View &frame, SceneKind scene, std::array<std::array<double, 3>, 24> *rgb);
// The patch's reference: its reflectance as linear sRGB, as CIELAB.
Lab ChartReferenceLab(int patch);

struct ChartError
{
    double mean = 0, max = 0;
    std::array<double, 24> patch{};
};
// Delta-E 2000 of each patch against its reference, the frame brought to the reference's exposure by the second
// grey's luminance; false without a chart.
bool ChartDeltaE(const Nv12View &frame, SceneKind scene, ChartError *error);

struct Shading
{
    double corner_ratio = 0;   // mean luminance of the four corner cells over the centre cell's
    double colour_shading = 0; // the largest change of R/G or B/G of a cell from the centre's, as a share of it
};
// Over a cells x cells grid of a flat field (cells odd, at least 3); false otherwise.
bool FlatFieldShading(const Nv12View &frame, uint32_t cells, Shading *shading);

// The standard deviation of luma over the frames at each sample of the area, averaged; false for fewer than two
// frames or frames of differing sizes.
bool TemporalNoise(const std::vector<Nv12View> &frames, const std::array<double, 4> &area, double *sigma);

// High-frequency energy: the mean square of the luma's 4-neighbour Laplacian over the area, relative to the mean
// square luma; false for an area of fewer than 3 x 3 samples.
bool Sharpness(const Nv12View &frame, const std::array<double, 4> &area, double *figure);

// How sharp a frame's edges are: the 10-90 % rise, in pixels, of the chart's patch edges in luma, each edge's profile
// across it averaged along its middle, mean over the edges of enough contrast (at least kEdgeContrast codes between
// the patch and the border round it) across rows (the patches' tops and bottoms) and across columns (their sides).
// A step from one pixel to the next rises in 0.8 pixels (the crossings are interpolated between pixel centres); a
// frame made at half the resolution and scaled up rises in about twice that. False without a chart, for a frame too
// small for the patch borders to hold a profile, or with no edge of enough contrast.
struct EdgeRise
{
    double rows = 0, columns = 0;
    uint32_t edges = 0;
};
constexpr double kEdgeContrast = 24;
bool ChartEdgeRise(const Nv12View &frame, SceneKind scene, EdgeRise *rise);

// The neutral patches' white-balance error: the mean delta-E 2000 of the chart's six greys against their reference
// at the lightness each shows, so that only a colour cast counts, not exposure; false without a chart.
bool GreyDeltaE(const Nv12View &frame, SceneKind scene, double *mean);

// The chart's six greys, white first, as a frame shows them: each patch's highest channel as a code of the sRGB
// curve (0 to 255; a channel at or past the curve's top shows 255, the clip), and its luminance in linear light over
// its reflectance's (1 for a frame at the reference's exposure); false without a chart.
struct ChartGreys
{
    std::array<double, 6> code{};
    std::array<double, 6> exposure{};
};
constexpr int kChartFirstGrey = 18, kChartMidGrey = 21;
bool ChartGreyLevels(const Nv12View &frame, SceneKind scene, ChartGreys *greys);
std::string GreysLine(const ChartGreys &greys);

// How a frame's shading stands against another frame's of the same raw frame (a photo against its preview): over the
// chart scene's background in its left and right margins, the ratio of their linear-light green per band of the
// scene's rows, from the top and from the bottom: at the edge, a tenth in, a quarter in, and the rows near the
// middle (between the chart and the grey ramp above it, between the ramp and the bar below it). False for a frame
// too small for the bands.
struct RowRatios
{
    static constexpr size_t kBands = 4; // edge, tenth, quarter, middle
    std::array<double, kBands> top{}, bottom{};
};
bool BackgroundRowRatios(const Nv12View &frame, const Nv12View &reference, RowRatios *ratios);
std::string RowRatiosLine(const RowRatios &ratios);

// The light white-balance gains (red and blue over green) are right for: the correlated colour temperature of the
// blackbody whose white they bring to grey best (2000 K to 12000 K, to 10 K), and the nearest of the named
// illuminants "A", "D65" and "F2".
struct GainsIlluminant
{
    const char *name = "";
    double kelvin = 0;
};
bool IlluminantOfGains(double r_gain, double b_gain, GainsIlluminant *light);

// Focus over a run of frames: the lens position of each frame and the position at which the scene is sharpest.
// The lens has focused at the first frame from which it stays within `tolerance` positions of where it ends; the
// error is where it ends less the sharpest position. False for no frames.
struct FocusRun
{
    uint32_t focused_frame = 0;
    int32_t error = 0;
};
bool MeasureFocusRun(const std::vector<int32_t> &lens_per_frame, int32_t sharpest, int32_t tolerance, FocusRun *run);

// The lines the host prints of them.
std::string AwbLine(const GainsIlluminant &light, double grey_delta_e, double chart_delta_e);
std::string ShadingLine(const Shading &shading);
std::string FocusLine(const FocusRun &run, double sharpness_ratio);

// The reference frame: the sensor model on the noiseless scene at the settings, through the ISP model's defaults,
// into a packed NV12 frame of the output size; false for a frame either model refuses.
bool RenderReference(const SensorSettings &settings, uint32_t raw_width, uint32_t raw_height, uint32_t frame,
                     uint32_t width, uint32_t height, std::vector<uint8_t> *nv12);
} // namespace sim
