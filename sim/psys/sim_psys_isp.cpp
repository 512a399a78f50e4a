/*
 * Turns pairs of frame descriptors and their buffers into jobs and runs them on the CPU: an NV12
 * resize, a Bayer to NV12 conversion and a Bayer to infrared reduction. Each decode step first
 * matches the two formats and answers NotIsp when they are not its own, then checks geometry and
 * buffer size and answers Refuse with an error word, and fills the job only on Run. The scale and
 * infrared runs do not check buffer sizes again, so they rely on a decoded job. Jobs point into
 * the caller's memory and copy no pixels, so both buffers must outlive the run.
 */
#include "sim/psys/sim_psys_isp.h"

#include "sim/psys/sim_psys_manifests.h"

#include <algorithm>
#include <cstring>

namespace orvex::sim
{
namespace
{
constexpr uint32_t kFormatNv12 = kPsysFormatYuv420;
// Where red sits in the quad of the four Bayer formats 20 (GRBG), 21 (RGGB), 22 (BGGR) and 23 (GBRG).
bool BayerRedSite(uint32_t format, uint32_t *site)
{
    // Sites are numbered row by row through the quad: red in GRBG is the second sample of the top
    // row, site 1, and in GBRG the first of the bottom row, site 2. The entries follow the order
    // of the format numbers, which index the table.
    static constexpr uint32_t kSites[4] = {1, 0, 3, 2};
    if (format < kPsysFormatRaw10Grbg || format > kPsysFormatRaw10Grbg + 3)
        return false;
    *site = kSites[format - kPsysFormatRaw10Grbg];
    return true;
}

// The NV12 planes a descriptor places in its buffer; false when they do not fit it (error word set).
bool Nv12Planes(const ka_qmz_frame_descriptor &d, uint8_t *memory, uint32_t size, uint8_t **y, uint8_t **uv,
                uint32_t *error_word)
{
    *error_word = kPsysErrorFrameSize;
    // Chroma has half the rows and half the sites of luma, so both sizes must be even. The error
    // word is set ahead of each check, so an early return already carries the matching one.
    if (d.width == 0 || d.height == 0 || d.width % 2 != 0 || d.height % 2 != 0 || d.stride < d.width)
        return false;
    // The chroma plane's offset is the descriptor's; it must leave room for the luma plane before it.
    const uint64_t luma = static_cast<uint64_t>(d.stride) * d.height;
    // With one plane, or a zero offset, chroma follows luma directly: stride 1920 and height 1080
    // put it at byte 2073600 and need a buffer of 3110400 bytes. The products are 64-bit so that
    // large descriptors cannot wrap past the size check.
    const uint64_t chroma_at = d.plane_count >= 2 && d.plane_offsets[1] != 0 ? d.plane_offsets[1] : luma;
    *error_word = kPsysErrorFrameTooSmall;
    if (memory == nullptr || chroma_at < luma || chroma_at + static_cast<uint64_t>(d.stride) * (d.height / 2) > size)
        return false;
    *y = memory;
    *uv = memory + chroma_at;
    *error_word = 0;
    return true;
}
} // namespace

PsysIspDecision PsysDecodeScale(const ka_qmz_frame_descriptor &in, const uint8_t *in_memory, uint32_t in_size,
                                const ka_qmz_frame_descriptor &out, uint8_t *out_memory, uint32_t out_size,
                                PsysScaleJob *job, uint32_t *error_word)
{
    if (in.frame_format_type != kFormatNv12 || out.frame_format_type != kFormatNv12)
        return PsysIspDecision::NotIsp;
    uint8_t *in_y = nullptr, *in_uv = nullptr, *out_y = nullptr, *out_uv = nullptr;
    // The input is only read.
    if (!Nv12Planes(in, const_cast<uint8_t *>(in_memory), in_size, &in_y, &in_uv, error_word) ||
        !Nv12Planes(out, out_memory, out_size, &out_y, &out_uv, error_word))
        return PsysIspDecision::Refuse;
    *job = {in_y,
            in_uv,
            in.stride,
            in.stride,
            in.width,
            in.height,
            {out_y, out.stride, out_uv, out.stride, out.width, out.height},
            false,
            {},
            {}};
    return PsysIspDecision::Run;
}

namespace
{
// How a plane's output samples step over its input along one axis: the first input sample of the window and the
// input samples per output sample (input over output); the window's end is the plane's, and positions past it
// repeat its edge.
struct Axis
{
    // Signed, because a fragment's first sample may lie before its own window; such positions are
    // held at the edge.
    int64_t start; // in 1/65536 of an input sample
    // Only the ratio matters for stepping: 1920 over 1280 and 3 over 2 both advance 1.5 input
    // samples per output sample.
    uint64_t input, output;
};

// An axis whose output samples are its input samples, from the first on.
bool Unmoved(const Axis &a)
{
    return a.start == 0 && a.input == a.output;
}

// One plane of `channels` interleaved samples per site, bilinear with the sites' centres aligned.
void ScalePlane(const uint8_t *src, uint32_t src_stride, uint32_t sw, uint32_t sh, uint8_t *dst, uint32_t dst_stride,
                uint32_t dw, uint32_t dh, uint32_t channels, Axis ax, Axis ay)
{
    // With no shift and a ratio of one, every position falls exactly on a sample, so copying gives
    // what the interpolation would. The size test matters: an output larger than the plane needs
    // its edge repeated, and a copy would read past it. Rows are copied one at a time because the
    // strides may differ.
    if (Unmoved(ax) && Unmoved(ay) && dw <= sw && dh <= sh)
    {
        for (uint32_t y = 0; y < dh; ++y)
            std::memcpy(dst + static_cast<size_t>(y) * dst_stride, src + static_cast<size_t>(y) * src_stride,
                        static_cast<size_t>(dw) * channels);
        return;
    }
    // Source positions in 16.16: start + (d + 1/2) * input / output - 1/2, held inside the plane.
    auto position = [](uint32_t d, uint32_t s, const Axis &a, uint32_t *i0, uint32_t *i1, uint32_t *frac) {
        // Halving (input 2, output 1) puts output 0 at 65536 - 32768 = 32768, midway between
        // samples 0 and 1. Doubling (input 1, output 2) puts output 0 at -16384, which is held at
        // 0, and output 1 at 16384, a quarter of the way to sample 1.
        const int64_t p =
            a.start + static_cast<int64_t>(((2 * static_cast<uint64_t>(d) + 1) * a.input * 65536) / (2 * a.output)) -
            32768;
        // The plane needs at least one sample along the axis, or the upper bound would fall below
        // the lower. On the last sample the second index stays on it too, so nothing past the
        // plane is read.
        const int64_t held = std::clamp<int64_t>(p, 0, (static_cast<int64_t>(s) - 1) * 65536);
        *i0 = static_cast<uint32_t>(held >> 16);
        *i1 = std::min(*i0 + 1, s - 1);
        *frac = static_cast<uint32_t>(held & 0xFFFF);
    };
    for (uint32_t y = 0; y < dh; ++y)
    {
        uint32_t y0, y1, fy;
        position(y, sh, ay, &y0, &y1, &fy);
        const uint8_t *r0 = src + static_cast<size_t>(y0) * src_stride;
        const uint8_t *r1 = src + static_cast<size_t>(y1) * src_stride;
        uint8_t *row = dst + static_cast<size_t>(y) * dst_stride;
        for (uint32_t x = 0; x < dw; ++x)
        {
            uint32_t x0, x1, fx;
            position(x, sw, ax, &x0, &x1, &fx);
            for (uint32_t c = 0; c < channels; ++c)
            {
                // Stepping by whole sites and adding the channel keeps the two interleaved chroma
                // values apart; each is blended only with its own kind.
                const uint64_t a = r0[x0 * channels + c], b = r0[x1 * channels + c];
                const uint64_t d0 = r1[x0 * channels + c], d1 = r1[x1 * channels + c];
                const uint64_t top = a * (65536 - fx) + b * fx, bottom = d0 * (65536 - fx) + d1 * fx;
                // The weights of each axis sum to 65536, so the blend is scaled by 2^32; adding
                // 2^31 before the shift rounds to nearest. Samples 10 and 20 with fx 32768 and fy
                // 0 give 15. The sums need 64 bits.
                const uint64_t v = (top * (65536 - fy) + bottom * fy + (uint64_t{1} << 31)) >> 32;
                row[x * channels + c] = static_cast<uint8_t>(std::min<uint64_t>(v, 255));
            }
        }
    }
}

// The input resized onto the output: the whole plane, s input samples over d output samples.
Axis Resized(uint32_t s, uint32_t d)
{
    // An empty output gets a ratio of one, so the denominator is never zero.
    return {0, d == 0 ? 1 : s, d == 0 ? 1 : d};
}

// How the luma and chroma planes of a job of one fragment step over the input: resized, or as its program says.
struct PlaneAxes
{
    Axis lx, ly, cx, cy;
};
PlaneAxes AxesOf(const PsysScaleJob &job)
{
    const uint32_t w = job.width, h = job.height, ow = job.out.width, oh = job.out.height;
    PlaneAxes a{Resized(w, ow), Resized(h, oh), Resized(w / 2, ow / 2), Resized(h / 2, oh / 2)};
    if (job.programmed)
    {
        // A program brings one ratio for both directions and both planes, in place of the ratios
        // of the frame sizes. Its offsets move only the horizontal start, and the chroma offset
        // counts chroma sites, not bytes.
        uint64_t input = 1, output = 1;
        job.program.InputPerOutput(&input, &output);
        a.lx = {int64_t{job.program.luma_offset} * 65536, input, output};
        a.cx = {int64_t{job.program.chroma_offset} * 65536, input, output};
        a.ly = a.cy = {0, input, output};
    }
    return a;
}
} // namespace

bool PsysScaleIsCopy(const PsysScaleJob &job)
{
    // Equal sizes alone do not make a copy: a program may still shift or scale, and a luma offset
    // of 4 starts at 262144. Jobs with fragments are ruled out first because the axes below
    // describe only a job without them.
    if (!job.fragments.empty() || job.width != job.out.width || job.height != job.out.height)
        return false;
    const PlaneAxes a = AxesOf(job);
    return Unmoved(a.lx) && Unmoved(a.ly) && Unmoved(a.cx) && Unmoved(a.cy);
}

void PsysRunScale(const PsysScaleJob &job)
{
    const uint32_t w = job.width, h = job.height, ow = job.out.width, oh = job.out.height;
    if (!job.fragments.empty())
    {
        // Every fragment's columns sample where the whole frame's would from the first fragment's start columns, each
        // from its own window: the columns of the window past the frame, and positions past the window, take its
        // edge.
        const PsysScalerFragment &first = job.fragments.front();
        // The first fragment's ratio and start serve all fragments, which keeps neighbouring
        // columns on one sampling grid across the seams.
        uint64_t input = 1, output = 1;
        first.program.InputPerOutput(&input, &output);
        const Axis down = {0, input, output};
        for (const PsysScalerFragment &f : job.fragments)
        {
            // Finds where the fragment's first output column samples in the whole frame, then
            // makes it relative to the fragment's window, since the source pointer is already
            // advanced by the base. With ratio 3 over 2, a first start of 0, output column 640 and
            // base 944, that is 960 - 944 = 16 samples into the window.
            const auto along = [&](uint64_t start, uint32_t base, uint32_t out_first) {
                return Axis{(static_cast<int64_t>(start) - base) * 65536 +
                                static_cast<int64_t>(uint64_t{out_first} * input * 65536 / output),
                            input, output};
            };
            const uint32_t columns = f.out_end - f.out_first, pairs = f.base / 2;
            // Cuts the window at the frame's right edge, so that edge is repeated instead of the
            // row's padding being read. The base must lie within the frame's width.
            const uint32_t luma = std::min(f.program.width, w - f.base);
            const uint32_t chroma = std::min(f.program.width / 2, w / 2 - pairs);
            ScalePlane(job.y + f.base, job.y_stride, luma, h, job.out.y + f.out_first, job.out.y_stride, columns, oh, 1,
                       along(uint64_t{first.base} + first.program.luma_offset, f.base, f.out_first), down);
            // Chroma positions count pairs while the pointers count bytes: pair out_first / 2 sits
            // at byte out_first. This holds for even output columns only; an odd one would swap
            // the two chroma values.
            ScalePlane(job.uv + 2 * pairs, job.uv_stride, chroma, h / 2, job.out.uv + f.out_first, job.out.uv_stride,
                       columns / 2, oh / 2, 2,
                       along(uint64_t{first.base / 2} + first.program.chroma_offset, pairs, f.out_first / 2), down);
        }
        return;
    }
    const PlaneAxes a = AxesOf(job);
    ScalePlane(job.y, job.y_stride, w, h, job.out.y, job.out.y_stride, ow, oh, 1, a.lx, a.ly);
    ScalePlane(job.uv, job.uv_stride, w / 2, h / 2, job.out.uv, job.out.uv_stride, ow / 2, oh / 2, 2, a.cx, a.cy);
}

PsysIspDecision PsysDecodeIsp(const ka_qmz_frame_descriptor &in, uint8_t *in_memory, uint32_t in_size,
                              const ka_qmz_frame_descriptor &out, uint8_t *out_memory, uint32_t out_size,
                              PsysIspJob *job, uint32_t *error_word)
{
    uint32_t red_site = 0;
    if (!BayerRedSite(in.frame_format_type, &red_site) || out.frame_format_type != kFormatNv12)
        return PsysIspDecision::NotIsp;
    *error_word = kPsysErrorFrameSize;
    // Samples of 10 bits sit in 16-bit containers; the model takes no other.
    if (in.bits_per_pixel != 16 || in.width == 0 || in.height == 0 || in.width % 2 != 0 || in.height % 2 != 0 ||
        in.stride < 2u * in.width)
        return PsysIspDecision::Refuse;
    uint8_t *out_y = nullptr, *out_uv = nullptr;
    // The output is checked before the input's buffer, so its error word wins when both are bad.
    // Success clears the word, which is why it is set again for the next check.
    if (!Nv12Planes(out, out_memory, out_size, &out_y, &out_uv, error_word))
        return PsysIspDecision::Refuse;
    *error_word = kPsysErrorFrameTooSmall;
    if (in_memory == nullptr || static_cast<uint64_t>(in.stride) * in.height > in_size)
        return PsysIspDecision::Refuse;
    // The model reads samples as 16-bit words: the input must be aligned for them.
    if (reinterpret_cast<uintptr_t>(in_memory) % 2 != 0 || in.stride % 2 != 0)
    {
        *error_word = kPsysErrorFrameSize;
        return PsysIspDecision::Refuse;
    }
    // The stride stays in bytes although the pixels are 16-bit words, so row steps must go through
    // a byte pointer.
    job->in = {reinterpret_cast<const uint16_t *>(in_memory), in.width, in.height, in.stride};
    job->out = {out_y, out.stride, out_uv, out.stride, out.width, out.height};
    job->red_site = red_site;
    *error_word = 0;
    return PsysIspDecision::Run;
}

bool PsysRawInput(const ka_qmz_frame_descriptor &in, const uint8_t *memory, uint32_t size, ::sim::IspRawFrame *raw,
                  uint32_t *red_site)
{
    // Applies the same input conditions as PsysDecodeIsp, but answers only yes or no. The red site
    // is written as soon as the format matches, even if a later condition fails; the frame is
    // written only on success.
    if (!BayerRedSite(in.frame_format_type, red_site) || in.bits_per_pixel != 16 || in.width == 0 || in.height == 0 ||
        in.width % 2 != 0 || in.height % 2 != 0 || in.stride < 2u * in.width || in.stride % 2 != 0 ||
        memory == nullptr || reinterpret_cast<uintptr_t>(memory) % 2 != 0 ||
        static_cast<uint64_t>(in.stride) * in.height > size)
        return false;
    *raw = {reinterpret_cast<const uint16_t *>(memory), in.width, in.height, in.stride};
    return true;
}

PsysIspDecision PsysDecodeInfrared(const ka_qmz_frame_descriptor &in, const uint8_t *in_memory, uint32_t in_size,
                                   const ka_qmz_frame_descriptor &out, uint8_t *out_memory, uint32_t out_size,
                                   PsysIrJob *job, uint32_t *error_word)
{
    uint32_t site = 0;
    if (!BayerRedSite(in.frame_format_type, &site) || !BayerRedSite(out.frame_format_type, &site))
        return PsysIspDecision::NotIsp;
    ::sim::IspRawFrame raw{}, written{};
    uint32_t red_site = 0;
    // The output is a Bayer-format buffer as well, so the same check serves it; only its size and
    // stride are kept. The job starts without infrared sites, and unless some are set before the
    // run, the infrared is estimated from the Bayer samples.
    if (!PsysRawInput(in, in_memory, in_size, &raw, &red_site) ||
        !PsysRawInput(out, out_memory, out_size, &written, &red_site))
    {
        *error_word = kPsysErrorFrameTooSmall;
        return PsysIspDecision::Refuse;
    }
    *job = {raw,           nullptr,        out_memory != nullptr ? reinterpret_cast<uint16_t *>(out_memory) : nullptr,
            written.width, written.height, written.stride};
    return PsysIspDecision::Run;
}

float PsysRunInfrared(const PsysIrJob &job)
{
    const ::sim::IspRawFrame &in = job.in;
    const uint32_t quads_x = in.width / 2, quads_y = in.height / 2;
    const ::sim::InfraredSites *sites = job.sites.get();
    // The sites are the whole frame's (sites of another size are not the frame's): the window's quads start at its
    // first quad.
    const uint32_t frame_x = job.frame_quads_x != 0 ? job.frame_quads_x : quads_x,
                   frame_y = job.frame_quads_y != 0 ? job.frame_quads_y : quads_y;
    // Sites that do not match the frame, or a window reaching outside it, are ignored rather than
    // refused, and the run falls back to the Bayer estimate. The 64-bit sums keep a large window
    // offset from wrapping past the test.
    if (sites != nullptr &&
        (sites->width != frame_x || sites->height != frame_y || uint64_t{job.quad_left} + quads_x > frame_x ||
         uint64_t{job.quad_top} + quads_y > frame_y || sites->samples.size() < static_cast<size_t>(frame_x) * frame_y))
        sites = nullptr;
    double sum = 0;
    for (uint32_t y = 0; y < job.out_height; ++y)
    {
        // Takes the nearest quad at or before the position, without blending: with 540 quad rows
        // and 360 output rows, row 100 reads quad row 150. Larger outputs repeat quads.
        const uint32_t qy = std::min(quads_y - 1, static_cast<uint32_t>(uint64_t{y} * quads_y / job.out_height));
        auto *row = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(job.out) + y * job.out_stride);
        if (sites != nullptr)
        {
            const uint16_t *line =
                sites->samples.data() + static_cast<size_t>(qy + job.quad_top) * sites->width + job.quad_left;
            for (uint32_t x = 0; x < job.out_width; ++x)
            {
                const uint32_t qx = std::min(quads_x - 1, static_cast<uint32_t>(uint64_t{x} * quads_x / job.out_width));
                row[x] = std::min(line[qx], kPsysIrWhite);
                sum += row[x];
            }
            continue;
        }
        const auto *top = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(in.pixels) +
                                                             size_t{2} * qy * in.stride);
        const auto *bottom = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(top) + in.stride);
        for (uint32_t x = 0; x < job.out_width; ++x)
        {
            const uint32_t qx = std::min(quads_x - 1, static_cast<uint32_t>(uint64_t{x} * quads_x / job.out_width));
            // The black level comes off before scaling and goes back on afterwards, so only light
            // above black is scaled. A quad darker than black counts as black.
            const float mean =
                (top[2 * qx] + top[2 * qx + 1] + bottom[2 * qx] + bottom[2 * qx + 1]) * 0.25f - kPsysIrBlack;
            const float value = kPsysIrBlack + std::max(0.0f, mean) * ::sim::kRgbIrSceneShare;
            row[x] = static_cast<uint16_t>(std::min<float>(kPsysIrWhite, value + 0.5f));
            sum += row[x];
        }
    }
    const double samples = static_cast<double>(job.out_width) * job.out_height;
    // Returns the mean of the samples written, black level included; an empty output gives 0
    // instead of dividing by zero.
    return samples > 0 ? static_cast<float>(sum / samples) : 0.0f;
}

::sim::IspRawFrame PsysWindowOf(const ::sim::IspRawFrame &frame, const PsysBayerWindow &window)
{
    ::sim::IspRawFrame w = frame;
    // Moves down in bytes, because the stride is in bytes, then across in samples. The window
    // shares the frame's memory and keeps its stride, and an odd left or top would change which
    // colour each site holds.
    w.pixels = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(frame.pixels) +
                                                  window.top * frame.stride) +
               window.left;
    w.width = window.width;
    w.height = window.height;
    return w;
}

void PsysCentredWindow(uint32_t width, uint32_t height, uint32_t out_width, uint32_t out_height,
                       PsysBayerWindow *window)
{
    *window = {0, 0, width, height};
    if (out_width == 0 || out_height == 0)
        return;
    // Compares the aspects by cross multiplication, which avoids rounding. For a 1920x1080 frame
    // and a 640x480 output, 691200 is below 921600, so columns are cut: 1440 remain, starting at
    // column 240.
    const uint64_t across = uint64_t{out_width} * height, down = uint64_t{width} * out_height;
    if (across > down)
    {
        // A wider output: the rows of its aspect, whole quads, centred.
        const uint32_t rows = static_cast<uint32_t>(uint64_t{width} * out_height / out_width) & ~1u;
        // Too few rows for one quad leaves the whole frame as the window.
        if (rows == 0)
            return;
        *window = {0, ((height - rows) / 2) & ~1u, width, rows};
    }
    else if (across < down)
    {
        // Clearing the low bit of size and origin keeps whole quads, so the window has the frame's
        // red site.
        const uint32_t columns = static_cast<uint32_t>(uint64_t{height} * out_width / out_height) & ~1u;
        if (columns == 0)
            return;
        *window = {((width - columns) / 2) & ~1u, 0, columns, height};
    }
}

uint32_t PsysRunIsp(const PsysIspJob &job, const ::sim::IspParams &params)
{
    // Zero means the frame was produced; any status other than Ok and Params is reported as a
    // frame size error.
    switch (::sim::RunIsp(job.in, params, job.out, kPsysBands))
    {
    case ::sim::IspStatus::Ok:
        return 0;
    case ::sim::IspStatus::Params:
        return kPsysErrorParameters;
    default:
        return kPsysErrorFrameSize;
    }
}
} // namespace orvex::sim
