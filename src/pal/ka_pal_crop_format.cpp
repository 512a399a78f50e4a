/*
 * Turns a run kernel's geometry and format codes into the 32-bit words of the crop, padding,
 * scaling and format records. Each function takes a payload that the caller owns and writes words
 * by index. A null payload gives -1, while absent geometry or an unknown format code mostly gives
 * 0 with a reduced record. Several functions write only the words they have a value for, so the
 * payload must already hold its defaults when they are called. The small helpers at the top do the
 * rounding, clamping and flag words for all of them.
 */
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

// Indexed by metadata[1]. Code 10 lies past the end of this table and is handled by its own branch
// in ka_pal_ofa_1_setup_format.
constexpr int32_t ofa_1_formats[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// Entries 8 and 9 are placeholders that keep later codes at their index; ka_pal_ofa_2_setup_format
// skips both codes.
constexpr int32_t ofa_2_formats[19] = {0, 1, 2, 3, 4, 5, 6, 7, 2, 2, 2, 9, 11, 9, 11, 8, 10, 8, 10};
constexpr int32_t packer_formats[5] = {1, 0, 2, 3, 4};

// Statistics-image downscale: the first threshold at or above the structure's word picks the divisor.
constexpr int32_t sis_thresholds[6] = {5, 12, 24, 49, 80, 110};
// Paired by index with sis_thresholds. A level of 30 passes 5, 12 and 24, stops at 49 and so takes
// 400; levels above 110 take the last divisor, 1600.
constexpr int32_t sis_divisors[6] = {50, 100, 200, 400, 800, 1600};
constexpr uint32_t sis_statistics_word = 5500;

uint32_t *words_of(void *payload)
{
    return static_cast<uint32_t *>(payload);
}

// Negative values are kept modulo 2^32, so -1 is stored as 0xFFFFFFFF. There is no bounds check:
// the payload must reach past the given word.
void put(void *payload, uint32_t word, int64_t value)
{
    words_of(payload)[word] = static_cast<uint32_t>(value);
}

int64_t clamp16(int64_t v)
{
    return std::clamp<int64_t>(v, 0, 65535);
}

double rnd(double v)
{
    return ka_pal_round(v);
}

// v on the grain g: rnd(v / g) x g.
int64_t on_grain(double v, int32_t g)
{
    // Halves round away from zero: on a grain of 128, 63 gives 0 and 64 gives 128.
    return static_cast<int64_t>(rnd(v / g)) * g;
}

// The next even number for an odd sum.
int64_t even(int64_t sum)
{
    // The rounding goes away from zero on both sides: 5 becomes 6 and -5 becomes -6.
    return sum % 2 != 0 ? 2 * static_cast<int64_t>(rnd(static_cast<double>(sum) / 2.0)) : sum;
}

// A non-null result also proves that run_kernel is non-null, so callers test just the result
// before they read either.
const ka_isp_vyr_resolution_info *geometry(const ka_isp_vyr_run_kernels *run_kernel)
{
    return run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
}

// Quantization ranges 32 and 48 are limited, 0 and 64 full; others leave the word.
void set_range(const ka_pal_media_format_input *media, void *payload, uint32_t word)
{
    if (media == nullptr)
    {
        return;
    }
    const uint32_t q = media->quantization_range;
    if (q == 32 || q == 48)
    {
        put(payload, word, 1);
    }
    else if (q == 0 || q == 64)
    {
        put(payload, word, 0);
    }
}

// Value 1 sets the first word, 2 the second and 3 both. Nothing is ever set to 0 here, so a flag
// already in the payload survives.
void set_planes(int32_t planes, void *payload, uint32_t first)
{
    if (planes == 1 || planes == 3)
    {
        put(payload, first, 1);
    }
    if (planes == 2 || planes == 3)
    {
        put(payload, first + 1, 1);
    }
}

void set_interleave(void *payload, uint32_t first)
{
    const int32_t order[4] = {1, 3, 3, 1};
    for (uint32_t k = 0; k < 4; ++k)
    {
        put(payload, first + k, order[k]);
    }
}

// Meant for non-negative v and a positive multiple: 1080 on 32 gives 1088.
int64_t round_up(int64_t v, int64_t multiple)
{
    return (v + multiple - 1) / multiple * multiple;
}

} // namespace

int32_t ka_pal_compute_crop(const ka_isp_vyr_run_kernels *run_kernel, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    // Cleared first, so that without geometry the record reads as disabled with zero coordinates.
    std::memset(payload, 0, 5 * sizeof(uint32_t));
    const ka_isp_vyr_resolution_info *res = geometry(run_kernel);
    if (res == nullptr)
    {
        return 0;
    }
    put(payload, 0, run_kernel->enable);
    put(payload, 1, res->input_crop.left);
    put(payload, 2, res->input_crop.top);
    // Words 3 and 4 are the last column and row kept, not a size: a width of 1920 with a right
    // crop of 8 gives 1911.
    put(payload, 3, clamp16(static_cast<int64_t>(res->input_width) - res->input_crop.right - 1));
    put(payload, 4, clamp16(static_cast<int64_t>(res->input_height) - res->input_crop.bottom - 1));
    return 0;
}

int32_t ka_pal_compute_dma_cropper(const ka_isp_vyr_run_kernels *run_kernel, const int32_t *flipping, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    // Word 0 works inversely to enable: it stays 1 when the kernel is disabled or has no geometry,
    // and the remaining words are then left as they were.
    put(payload, 0, 1);
    const ka_isp_vyr_resolution_info *res = geometry(run_kernel);
    if (res == nullptr || run_kernel->enable == 0)
    {
        return 0;
    }
    const ka_isp_vyr_crop &crop = res->input_crop;
    put(payload, 0, 0);
    put(payload, 1, clamp16(crop.left));
    put(payload, 2, clamp16(crop.top));
    put(payload, 3, res->input_width);
    put(payload, 4, res->input_height);
    put(payload, 5, res->output_width);
    put(payload, 6, res->output_height);

    // The total crop is split evenly over both sides, whatever the single sides were: left 3 and
    // right 4 add up to 7, become 8 and give 4.
    const double hx = rnd(static_cast<double>(even(static_cast<int64_t>(crop.left) + crop.right)) / 2.0);
    const double vy = rnd(static_cast<double>(even(static_cast<int64_t>(crop.top) + crop.bottom)) / 2.0);
    int32_t f = flipping != nullptr ? *flipping : 0;
    int32_t gx = 0, gy = 0;
    // Picks the horizontal and vertical grain the crop origin must sit on. Codes 0 and 1 need the
    // coarse vertical grain only when the flip includes the vertical bit, and codes 5 to 7 drop
    // the flip altogether.
    switch (run_kernel->metadata[0])
    {
    case 0:
    case 1:
        gx = 128;
        gy = (f == 2 || f == 3) ? 128 : 2;
        break;
    case 2:
    case 3:
    case 4:
        gx = 64;
        gy = 2;
        break;
    case 5:
    case 6:
    case 7:
        gx = 64;
        gy = 1;
        f = 0;
        break;
    case 10:
        gx = 16;
        gy = 8;
        break;
    default:
        // Formats without a grain keep the crop as it is.
        return 0;
    }
    // An unknown flip value keeps the clamped crop already written to words 1 and 2.
    if (f < 0 || f > 3)
    {
        return 0;
    }
    // Bit 0 of the flip mirrors x and bit 1 mirrors y, measuring the origin from the far edge.
    // With input 4000, output 3840, a centred crop of 80 and grain 64, the crop snaps to 64: x is
    // 64 unflipped and 4000 - 64 - 3840 = 96 flipped.
    const int64_t x =
        (f & 1) == 0 ? on_grain(hx, gx) : static_cast<int64_t>(res->input_width) - on_grain(hx, gx) - res->output_width;
    const int64_t y = (f & 2) == 0 ? on_grain(vy, gy)
                                   : static_cast<int64_t>(res->input_height) - on_grain(vy, gy) - res->output_height;
    put(payload, 1, clamp16(x));
    put(payload, 2, clamp16(y));
    return 0;
}

int32_t ka_pal_compute_padder(const ka_isp_vyr_run_kernels *run_kernel, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    std::memset(payload, 0, 4 * sizeof(uint32_t));
    const ka_isp_vyr_resolution_info *res = geometry(run_kernel);
    if (res == nullptr || run_kernel->enable == 0)
    {
        return 0;
    }
    // Only the first byte is written; the memset above has cleared the rest of the word.
    static_cast<uint8_t *>(payload)[0] = 1;
    const int64_t left = res->input_crop.left;
    const int64_t right = res->input_crop.right;
    // An odd crop is reported but does not stop the record from being written.
    if (left % 2 != 0 || right % 2 != 0)
    {
        ka_log_write(0, "REZIR: ERROR: Padder: resolution change must be in quads.");
    }
    // Negative crop means padding, and the unit is two pixels: a left of -6 gives 3, while a left
    // of 4 gives -2 in two's complement.
    put(payload, 1, (-left) >> 1);
    put(payload, 2, (-right) >> 1);
    put(payload, 3, res->output_width >> 1);
    return 0;
}

// Chooses the downscale code from the input/output ratio when there is geometry, otherwise from
// the statistics and the earlier output width. Word 0 is the switch and word 1 the code, where 0
// to 3 stand for factors 2, 4, 8 and 16. With neither source both words stay 0.
int32_t ka_pal_compute_sis_1_intern(const ka_isp_vyr_run_kernels *run_kernel, const void *statistics, void *payload)
{
    static const char name[] = "ka_pal_compute_sis_1_intern";
    if (payload == nullptr || run_kernel == nullptr)
    {
        return -1;
    }
    put(payload, 0, 0);
    put(payload, 1, 0);
    if (run_kernel->enable == 0)
    {
        return 0;
    }
    if (const ka_isp_vyr_resolution_info *res = run_kernel->resolution_info)
    {
        // An output of no pixels has no scale: the scaler stays off.
        if (res->output_width <= 0 || res->output_height <= 0)
        {
            return 0;
        }
        put(payload, 0, 1);
        const double sx = static_cast<float>(res->input_width) / static_cast<float>(res->output_width);
        const double sy = static_cast<float>(res->input_height) / static_cast<float>(res->output_height);
        double s = sx;
        if (std::fabs(sx - sy) > 1e-8)
        {
            s = std::min(sx, sy);
            ka_log_write(0,
                         "REZIR: ERROR: %s: user requests different scale factor for x and for y axis. Scaler cannot "
                         "do this. scale_x = %f. scale_y = %f. The minimum of the two is used.",
                         name, sx, sy);
        }
        // A ratio of 5 gives floor(2.32 - 1) = 1, which is factor 4. A zero or negative ratio
        // makes the logarithm -inf or NaN, and the clamp turns both into 0.
        put(payload, 1, ka_pal_clamp_to_field<int32_t>(std::floor(std::log2(s) - 1.0), 0, 3));
        static constexpr double factors[4] = {2.0, 4.0, 8.0, 16.0};
        const bool supported =
            std::any_of(std::begin(factors), std::end(factors), [s](double v) { return std::fabs(s - v) <= 1e-8; });
        if (!supported)
        {
            ka_log_write(0,
                         "REZIR: ERROR: %s: user requests an invalid scale factor %f. The closest scale factor from "
                         "the bottom will be selected and the rest will be done by additional input cropping",
                         name, s);
            // Below 2 no factor fits from underneath, so the scaler goes off again. A ratio above
            // 16 stays on with code 3.
            if (s < 2.0 - 1e-8)
            {
                put(payload, 0, 0);
            }
        }
        return 0;
    }
    if (run_kernel->resolution_history != nullptr && statistics != nullptr)
    {
        put(payload, 0, 1);
        int32_t level = 0;
        // The word sits at byte 22000, so the statistics buffer must hold at least 22004 bytes.
        std::memcpy(&level, static_cast<const uint8_t *>(statistics) + 4u * sis_statistics_word, sizeof(level));
        size_t i = 0;
        while (i < 5 && sis_thresholds[i] < level)
        {
            ++i;
        }
        const double width = run_kernel->resolution_history->output_width;
        int64_t k = static_cast<int64_t>(rnd(width / sis_divisors[i]));
        // Limiting k to 2..16 keeps the code within 0..3. A width of 1920 over divisor 400 is 4.8,
        // rounds to 5 and gives code 1.
        k = k < 3 ? 2 : std::min<int64_t>(k, 16);
        put(payload, 1, static_cast<int32_t>(std::floor(std::log2(static_cast<double>(k)))) - 1);
    }
    return 0;
}

int32_t ka_pal_ofa_1_setup_format(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *media,
                                  void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    if (run_kernel == nullptr)
    {
        return 0;
    }
    // Codes outside 0..10 match no branch and leave the format words alone, but the plane, range
    // and enable words are still handled.
    const int32_t code = run_kernel->metadata[1];
    if ((code >= 0 && code <= 4) || code == 8 || code == 9)
    {
        put(payload, 1, ofa_1_formats[code]);
    }
    else if (code >= 5 && code <= 7)
    {
        set_interleave(payload, 5);
        put(payload, 1, ofa_1_formats[code]);
    }
    else if (code == 10)
    {
        put(payload, 1, 2);
        put(payload, 0, 1);
    }
    set_planes(run_kernel->metadata[2], payload, 2);
    set_range(media, payload, 4);
    put(payload, 9, run_kernel->enable);
    return 0;
}

int32_t ka_pal_ofa_2_setup_format(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_media_format_input *media,
                                  void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    // Geometry is required here, unlike in ka_pal_ofa_1_setup_format: without it no word is
    // written, not even enable.
    const ka_isp_vyr_resolution_info *res = geometry(run_kernel);
    if (res == nullptr)
    {
        return 0;
    }
    const int32_t code = run_kernel->metadata[1];
    put(payload, 1, std::clamp(run_kernel->bpp_info.in, 8, 12));
    const bool tiled = code == 10 || code == 13 || code == 14 || code == 17 || code == 18;
    // A code outside the table names no format: the format words keep their defaults.
    if (code >= 0 && code < 19 && code != 8 && code != 9)
    {
        if (code >= 5 && code <= 7)
        {
            set_interleave(payload, 6);
        }
        if (tiled)
        {
            put(payload, 0, 1);
        }
        put(payload, 2, ofa_2_formats[code]);
    }
    set_planes(run_kernel->metadata[2], payload, 3);
    set_range(media, payload, 5);
    put(payload, 11, res->input_crop.left);
    put(payload, 12, res->input_crop.top);
    put(payload, 13, round_up(res->output_height, tiled ? 32 : 2));
    const bool narrow = code == 5 || code == 11 || code == 12 || code == 15 || code == 16;
    // The width alignment follows the format code: 1300 becomes 1312 on 32, 1344 on 64 and 1408 on
    // 128.
    put(payload, 14, round_up(res->output_width, narrow ? 32 : (code == 10 ? 128 : 64)));
    put(payload, 10, run_kernel->enable);
    return 0;
}

int32_t ka_pal_packer_setup_format(const ka_isp_vyr_run_kernels *run_kernel, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    if (run_kernel == nullptr)
    {
        return 0;
    }
    const int32_t code = run_kernel->metadata[0];
    if (code >= 0 && code < static_cast<int32_t>(std::size(packer_formats)))
    {
        put(payload, 0, packer_formats[code]);
        return 0;
    }
    // A code outside the table names no format: the word keeps its default. Said once, not every frame.
    static std::atomic<bool> said{false};
    // The exchange lets just one thread log. The flag is shared by the whole process, so a
    // different unknown code later stays silent.
    if (!said.exchange(true))
    {
        ka_log_write(0, "REZIR: ERROR: packer_isa_yuv: packing format code %d is not known, the default is kept.",
                     static_cast<int>(code));
    }
    return 0;
}
