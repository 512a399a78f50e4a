// The simulated PSYS device's ISP: what its video and still roads make of a Bayer frame. Black level, lens-shading
// gain grid, white-balance gains, a demosaic of every site (the greens interpolated along the edges, red and blue
// from their differences to green), a 3 x 3 colour matrix, a tone curve, a scaler to the output size (bilinear when
// enlarging, an area filter when reducing) and NV12 (BT.709 limited range with the chroma on each pair's left column
// for video, BT.601 full range with the chroma centred for stills, as JPEG takes it).
// Each stage takes a plain parameter record; the defaults are the module's characterisation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim
{
// Quad positions of the parameter records: the greens on the red rows, red, blue, the greens on the blue rows.
enum IspChannel : uint32_t
{
    kIspGr = 0,
    kIspR = 1,
    kIspB = 2,
    kIspGb = 3,
};

struct IspBlackLevel
{
    std::array<float, 4> black{64, 64, 64, 64}; // per quad position
    float white = 1023;
};

// Gains on width x height knots spanning the frame from corner to corner, per quad position; fewer than 2 x 2
// knots leave the shading alone.
struct IspShading
{
    uint32_t width = 0, height = 0;
    std::array<std::vector<float>, 4> gain;
};

struct IspWhiteBalance
{
    std::array<float, 3> gain{1, 1, 1}; // R, G, B
    // Scales every channel. A module's ISP has no such gain of its own: the frame's level is the exposure's, so it is
    // 1 unless a test sets it.
    float exposure = 1;
};

// The quad's layout: where red sits in it (0 top left, 1 top right, 2 bottom left, 3 bottom right); blue is
// diagonal to it.
struct IspDemosaic
{
    uint32_t red_site = 1; // GRBG
};

struct IspColourMatrix
{
    std::array<float, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1}; // row major, applied to R, G, B
};

// The curve's values at evenly spaced inputs from 0 to 1 (at least 2), linear between them.
struct IspToneCurve
{
    std::vector<float> points;
};

// How the output's codes are made of the curved colours: limited-range BT.709 for video, or full-range BT.601, the
// JPEG-ready coding a module's still road delivers (white 255, black 0).
enum class IspCoding : uint8_t
{
    Video709,
    Still601Full,
};

struct IspParams
{
    IspBlackLevel black;
    IspShading shading;
    IspWhiteBalance white_balance;
    IspDemosaic demosaic;
    IspColourMatrix matrix;
    IspToneCurve curve;
    IspCoding coding = IspCoding::Video709;
};

// The model's defaults for a frame of the aspect of width x height: black level 64 of 1023, the module's lens
// falloff inverted on 17 x 13 knots, D65 gains, no gain beyond them, the spectral model's D65
// matrix from white-balanced sensor colours to linear sRGB (the module's characterisation holds the same) and the
// sRGB curve.
IspParams DefaultIspParams(uint32_t width, uint32_t height);

// A digest of every value of the record (its stages' levels, gains, grid, matrix, curve, Bayer order and coding):
// frames run with equal records give equal digests, so that pictures can be told apart by what they were made of.
uint64_t IspParamsDigest(const IspParams &params);
// The digest carried on with more values (a frame's exposure beside its ISP record, say).
uint64_t DigestMore(uint64_t digest, const void *bytes, size_t size);

struct IspRawFrame
{
    const uint16_t *pixels = nullptr;
    uint32_t width = 0, height = 0;
    size_t stride = 0; // bytes
};

struct IspNv12Frame
{
    uint8_t *y = nullptr;
    size_t y_stride = 0;
    uint8_t *uv = nullptr;
    size_t uv_stride = 0;
    uint32_t width = 0, height = 0;
};

enum class IspStatus : uint8_t
{
    Ok,
    EmptyFrame, // a width or height of 0, or no memory
    OddSize,    // the Bayer frame and NV12 both need even sizes
    Stride,     // a stride below the row
    Params,     // a record the stages cannot use (a black at or above white, a short grid or curve)
};
const char *IspStatusText(IspStatus status);

// The shading stage alone on a Bayer frame, in place: each sample's level above its channel's black times its
// channel's gain at its quad (the knots placed as RunIsp places them), held at the white level. What the imaging
// unit's statistics see behind the correction. False, the frame untouched, for a grid of fewer than 2 x 2 knots or
// gains short of it or not finite, a black at or above white, a red site above 3 or a frame of an odd or zero size.
bool ApplyShading(const IspShading &shading, const IspBlackLevel &black, uint32_t red_site, uint16_t *pixels,
                  uint32_t width, uint32_t height, uint32_t threads = 1);
// The same of a frame's samples (rows width apart, left as they are) into pixels: no copy of the frame first. source
// may be pixels.
bool ApplyShading(const IspShading &shading, const IspBlackLevel &black, uint32_t red_site, const uint16_t *source,
                  uint16_t *pixels, uint32_t width, uint32_t height, uint32_t threads = 1);
// The same of rows [first_row, end_row) of the frame (both even) into `rows`, row first_row first and rows width
// apart: a strip of the frame shaded without a copy of the rest.
bool ApplyShadingRows(const IspShading &shading, const IspBlackLevel &black, uint32_t red_site, const uint16_t *source,
                      uint32_t width, uint32_t height, uint32_t first_row, uint32_t end_row, uint16_t *rows,
                      uint32_t threads = 1);

// The shading stage alone made ready for a frame: the gains, levels, Bayer order and size checked and each column's
// knots found once; rows of the frame are then shaded as ApplyShadingRows shades them, on any thread. The gains must
// stay while it is used.
class IspShadingRows
{
  public:
    // False, nothing ready, for what ApplyShadingRows refuses.
    bool Prepare(const IspShading &shading, const IspBlackLevel &black, uint32_t red_site, uint32_t width,
                 uint32_t height);
    // Rows [first_row, end_row) of the frame's samples (both even) into `rows`, as ApplyShadingRows; false, nothing
    // written, before Prepare or for rows it refuses.
    bool Shade(const uint16_t *source, uint32_t first_row, uint32_t end_row, uint16_t *rows) const;

  private:
    const IspShading *shading_ = nullptr;
    IspBlackLevel black_;
    uint32_t width_ = 0, height_ = 0;
    uint32_t channel_at_[4] = {};
    std::vector<uint32_t> from_;
    std::vector<float> weight_;
};

// The widest vector lanes the model's passes take where the processor has them: 512 bits, 256, or none of the model's
// own. Every form gives the same bits; tests cap the lanes to run each narrower form. Widest unless set.
enum class IspLanes : uint8_t
{
    Plain,
    Wide,
    Widest,
};
void SetIspLanes(IspLanes most);

// Runs the stages on the input into the output; the output's size is the scaler's target. threads > 1 splits the
// work by rows.
IspStatus RunIsp(const IspRawFrame &in, const IspParams &params, const IspNv12Frame &out, uint32_t threads = 1);
} // namespace sim
