// The simulated sensor's frame model: the scene it looks at (a grey background, a 6 x 4 colour chart, a
// gradient strip and a bright bar that moves with the frame number), lit by an illuminant of the spectral model
// and seen through the lens (focus blur by lens position, falloff) by a colour-filter array of 2 x 2 or 4 x 4
// positions, with the exposure and gains in effect, shot and read noise, and clipping at the white level.
#pragma once

#include "sim/sensormodel/sim_scenes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim
{
enum class PixelKind : uint8_t
{
    Green,
    Red,
    Blue,
    Infrared,
};

// What each position of the 4 x 4 pattern sees: its channel, the statistics plane it is averaged into (0 to 3
// the first set, 4 to 7 the second) and its sensitivity relative to the first set.
struct SensorLayout
{
    PixelKind kind[16];
    uint8_t plane[16];
    double sensitivity[16];
    // Share of the infrared level that leaks into the colour channels (0 for a sensor with an IR-cut filter).
    double infrared_leak = 0.0;
};

// Green-red / blue-green, the 2 x 2 pattern of the simulated module.
SensorLayout GrbgLayout();
// The same 2 x 2 colours, rows 2 and 3 of the 4 x 4 pattern forming a second set at half the sensitivity.
SensorLayout DualSetGrbgLayout();
// Green-red / blue-infrared, one green per 2 x 2 block.
SensorLayout RgbIr2x2Layout();
// The 4 x 4 RGB-IR arrangement (B Gb R Gb / Gr IR Gr IR / R Gb B Gb / Gr IR Gr IR), two greens.
SensorLayout RgbIr4x4Layout();

// A patch of the scene with its own reflectance, placed in fractions of the frame. Reflectances of patches, faces and
// the scenes other than the chart are given as the sensor sees them (R, G, B relative to a white's), the same
// under every light.
struct ScenePatch
{
    double left, top, right, bottom;
    double reflectance[3];
};

// Linear sensor reflectance of skin, the colour of the simulated faces.
constexpr double kSkinReflectance[3] = {0.45, 0.32, 0.25};

// The share of light the module's lens passes at r, the distance from the centre as a fraction of the half
// diagonal (1 at the centre).
double ModuleFalloff(double r);

// Lens shading that differs by colour channel, as a camera module's characterisation measures it: per channel
// (Gr, R, B, Gb) the gain that undoes the shading, on width x height knots spanning a field of the pixel array from
// corner to corner. The frame is a window of that field (left, top, right, bottom in fractions of it; the whole field
// by default): a sensor mode that reads another crop of the array sees the part of the shading under that crop, and
// the parts of the frame outside the field take the field's edge.
struct ChannelShading
{
    uint32_t width = 0, height = 0;
    std::array<std::vector<double>, 4> gain;
    double left = 0, top = 0, right = 1, bottom = 1;

    bool Set() const
    {
        return width >= 2 && height >= 2;
    }
    // The gain of a channel at a point of the frame, in fractions of its width and height (0..1), bilinear.
    double At(int channel, double u, double v) const;
    // The window of the field a frame covers, from the frame's crop and the field's, both in pixels of the array
    // (left, top, width, height); false, the window unchanged, for an empty crop or field.
    bool PlaceFrame(const double crop[4], const double field[4]);
};

struct SensorSettings
{
    std::string illuminant = "daylight"; // as the spectral model names them: D65 by default
    double kelvin = 6504;
    double scene_brightness = 1.0; // scales the scene's radiance
    double exposure_us = 10000;
    double analog_gain = 1.0;
    double digital_gain = 1.0;
    int32_t lens_position = 500;
    int32_t focus_position = 500; // where the scene is sharp
    double blur_per_step = 0.02;  // blur radius in pixels per lens step away from focus (fractions count)
    // A nearer object over near_area (left, top, right, bottom in fractions of the frame), sharp at this lens
    // position; -1 for none.
    int32_t near_focus_position = -1;
    double near_area[4] = {0, 0, 0, 0};
    bool falloff = true;
    // With falloff: the module's shading per channel in place of the lens' own falloff, which is the same in every
    // channel.
    ChannelShading channel_shading;
    double read_noise = 1.5; // in digital numbers
    bool shot_noise = true;
    uint32_t seed = 1;
    double bar_speed = 6.0;          // pixels per frame
    std::vector<ScenePatch> patches; // drawn over the scene, later ones on top (faces, ...)
    // A second light added to the illuminant (a flash): its spectral kind and temperature, and its level
    // relative to the illuminant's (0 for none). The grey background then shows the mix of both white points.
    std::string flash_kind = "blackbody";
    double flash_kelvin = 5500;
    double flash_level = 0.0;
    SceneKind scene = SceneKind::Chart;
    // Faces on their scripted path (sim_faces.h), drawn over everything else; 0 for none.
    uint32_t faces = 0;
    // How the module is mounted, in quarter turns: at 2 (turned 180 degrees) the sensor sees the scene upside down,
    // so that a frame turned back as the device settings say shows it upright. Quarter turns 1 and 3 are not
    // modelled (the scene is rendered as at 0).
    uint32_t mount_quarters = 0;
    // The rows of the frame the scene is laid out over, for a frame that reads more of the array than the band the
    // scene is laid out on (the whole 4:3 array against the 16:9 band): the band's first row and its height in rows;
    // 0 rows for the whole frame. Rows above and below it see the scene's edge rows continued. Scene positions in
    // fractions of the frame (the chart's patches, patches, faces) are fractions of the band.
    uint32_t scene_top = 0, scene_rows = 0;
};

// The chart's 24 patches (6 columns x 4 rows, row by row): each patch's colour as linear sRGB under D65 (the
// published values, the reference a delivered frame is judged against), and where each patch's interior lies in
// fractions of the frame (left, top, right, bottom). Each patch is a reflectance spectrum of that colour, seen
// through the sensor's filters under the scene's light.
std::array<double, 3> ChartReflectance(int patch);
std::array<double, 4> ChartPatchArea(int patch);
// The patches as the sensor sees them under the settings' light (illuminant plus flash): R, G, B each relative to a
// perfect white reflector's; false for a light the spectral model does not know.
bool ChartSensorColours(const SensorSettings &settings, std::array<std::array<double, 3>, 24> *colours);

// Red/green and blue/green of a perfect white reflector under the settings' light (illuminant plus flash);
// false for an illuminant the spectral model does not know.
bool SceneWhitePoint(const SensorSettings &settings, double *r_per_g, double *b_per_g);
// The CIE 1931 x, y of the settings' light (illuminant plus flash); false for an illuminant the spectral model does
// not know.
bool SceneChromaticity(const SensorSettings &settings, double *x, double *y);

struct RawFrame
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 10;
    uint32_t white = 1023;
    uint32_t black = 64;
    uint32_t frame = 0;
    SensorLayout layout{};
    std::vector<uint16_t> pixels; // row by row
    // Samples read in place instead of `pixels` (row by row, width apart): memory of another's that outlives the
    // frame's use, such as a device's input buffer.
    const uint16_t *borrowed = nullptr;

    const uint16_t *Samples() const
    {
        return borrowed != nullptr ? borrowed : pixels.data();
    }
    // Whether every sample of width x height is there.
    bool Whole() const
    {
        return borrowed != nullptr || pixels.size() >= static_cast<size_t>(width) * height;
    }
    uint16_t At(uint32_t x, uint32_t y) const
    {
        return Samples()[static_cast<size_t>(y) * width + x];
    }
    uint32_t Position(uint32_t x, uint32_t y) const
    {
        return (y % 4) * 4 + x % 4;
    }
};

// The left edge of the moving bar in frame f, in pixels.
double BarLeft(const SensorSettings &settings, uint32_t width, uint32_t frame);
uint32_t BarWidth(uint32_t width);

constexpr uint32_t kBlackLevel = 64;
constexpr uint32_t kWhiteLevel = 1023;

// The sensor's renderer. What does not change from frame to frame (the scene without its moving bar and faces, seen
// through the lens, the colour filters and the shading) is rendered once per configuration and kept; each frame then
// takes the exposure and gains, the bar where it has moved to (the scene rendered anew where faces or patches may
// cover it), the faces where they have moved to, and the noise. A sharp frame keeps its rows' filtered signals, each
// kind of row once, and shades each row as it is exposed; a defocused one keeps its response coded row by row, and
// renders the rows from its bar's and its faces' down each frame, with what blur carries of them.
class SensorRenderer
{
  public:
    SensorRenderer();
    ~SensorRenderer();
    SensorRenderer(const SensorRenderer &) = delete;
    SensorRenderer &operator=(const SensorRenderer &) = delete;
    // 10-bit samples into dst (w x h, rows pitch samples apart); false for an illuminant the spectral model does not
    // know, an empty frame or a pitch below the width.
    bool Render(const SensorLayout &layout, const SensorSettings &settings, uint32_t w, uint32_t h, uint32_t frame,
                uint16_t *dst, size_t pitch);
    // The noise's source. By default each row takes unit normals from a fixed table at an offset drawn from the
    // seed, the frame and the row: fast enough for 4K frames at frame rate. In sequence, one generator per frame
    // (seed and frame) draws them pixel by pixel: the same distribution, slower, and the realisation the 3A
    // statistics frames have always had.
    void SetSequentialNoise(bool sequential)
    {
        m_sequential_noise = sequential;
    }
    // Threads a frame's rows are split over at the most (at least one; a small frame's exposure takes fewer); the
    // streaming driver takes the default.
    void SetThreads(uint32_t threads)
    {
        m_threads = threads > 0 ? threads : 1;
    }
    // Lets go of everything kept between frames (the static response, the falloff table, a defocused frame's
    // planes): the next frame is rendered whole, as a fresh renderer renders it.
    void Release();
    // The bytes of what it keeps between frames.
    size_t KeptBytes() const;

  private:
    struct Static;
    struct FalloffTable;
    struct Planes;
    std::unique_ptr<Static> m_static;
    std::unique_ptr<FalloffTable> m_falloff; // for the last frame size with the lens' falloff
    std::unique_ptr<Planes> m_planes;        // while the frames are defocused
    bool m_sequential_noise = false;
    uint32_t m_threads = 8;
};

// 10-bit samples above a black level of 64; false for an illuminant the spectral model does not know or an empty frame.
bool RenderRawFrame(const SensorLayout &layout, const SensorSettings &settings, uint32_t width, uint32_t height,
                    uint32_t frame, RawFrame *out);

// The mean of a raw frame's samples (width x height, rows `width` apart) above the black level, in 8-bit levels,
// over every row_step-th row from row 0: the frame mean the simulated driver logs and the closed loop reports.
double RawMeanAboveBlack(const uint16_t *pixels, uint32_t width, uint32_t height, uint32_t row_step = 1);
// The median of the same samples above the black level, in 8-bit levels: the frame's middle grey, which scales
// with the exposure while the highlights above it clip.
double RawMedianAboveBlack(const uint16_t *pixels, uint32_t width, uint32_t height, uint32_t row_step = 1);
// Both of them in one walk over the samples.
struct RawLevels
{
    double mean = 0;
    double median = 0;
};
RawLevels RawLevelsAboveBlack(const uint16_t *pixels, uint32_t width, uint32_t height, uint32_t row_step = 1);
} // namespace sim
