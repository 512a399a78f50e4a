/*
 * Fills small kernel records through put and get, which treat a payload as an array of 32-bit
 * words. The compute bodies test the pointers they need first and return -1 with nothing written.
 * After that they store defaults or computed words, with later writes overriding earlier ones, so
 * the order of the steps matters. A null run-kernel descriptor is accepted and counts as enabled
 * where an enable flag is used. The two grid helpers touch no payload and hand their results back
 * through pointers. No state is kept between calls.
 */
#include "pal/ka_pal_legacy_bodies.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps the low 32 bits, so a negative value is stored in two's complement and get reads it back
// with its sign.
void put(void *payload, uint32_t word, int64_t value)
{
    static_cast<uint32_t *>(payload)[word] = static_cast<uint32_t>(value);
}

int32_t get(const void *payload, uint32_t word)
{
    return static_cast<int32_t>(static_cast<const uint32_t *>(payload)[word]);
}

void put_range(void *payload, uint32_t first, uint32_t last, int64_t value)
{
    for (uint32_t w = first; w <= last; ++w)
    {
        put(payload, w, value);
    }
}

void clamp_words(void *payload, uint32_t first, uint32_t last, int32_t lo, int32_t hi)
{
    for (uint32_t w = first; w <= last; ++w)
    {
        // The word is read back as signed; compared as unsigned, a stored -5 would land on the
        // upper limit instead of staying -5.
        put(payload, w, std::clamp(get(payload, w), lo, hi));
    }
}

} // namespace

void ka_pal_vyr_ofa_defaults(void *payload)
{
    const int32_t defaults[9] = {0, 2, 1, 1, 1, 1, 3, 3, 1};
    for (uint32_t w = 0; w < 9; ++w)
    {
        put(payload, w, defaults[w]);
    }
}

int32_t ka_pal_compute_vyr_ofa(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_ofa_tuning *input,
                               void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    ka_pal_vyr_ofa_defaults(payload);
    if (input != nullptr)
    {
        // Both tuning words are stored unclamped and last only without a descriptor, because the
        // block below rewrites words 1 and 4.
        put(payload, 1, input->pack_mode);
        put(payload, 4, input->bypass_reduced_range);
    }
    if (run_kernel != nullptr)
    {
        const int32_t *m = run_kernel->metadata;
        if (m[0] == 0)
        {
            const int32_t order[4] = {0, 4, 2, 2};
            for (uint32_t k = 0; k < 4; ++k)
            {
                put(payload, 5 + k, order[k]);
            }
        }
        // The clamp works on the stored word while the tests look at the raw metadata. A value of
        // 15 is stored as 11 and leaves word 0 at 0; a value of 10 passes the clamp and is then
        // replaced by 2, with word 0 set to 1.
        put(payload, 1, std::clamp(m[1], 0, 11));
        if (m[1] == 10)
        {
            put(payload, 0, 1);
            put(payload, 1, 2);
        }
        // Value 3 meets both this test and the next, so it clears words 2 and 3 together; 1 clears
        // only word 2 and 2 only word 3.
        if (m[2] == 1 || m[2] == 3)
        {
            put(payload, 2, 0);
        }
        if (m[2] == 2 || m[2] == 3)
        {
            put(payload, 3, 0);
        }
        put(payload, 4, m[3] == 0 ? 1 : 0);
    }
    return 0;
}

int32_t ka_pal_compute_vyr_rynr(const ka_isp_vyr_run_kernels *run_kernel, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    // The condition covers the whole && expression: 0 needs a descriptor whose first metadata word
    // is 0, and a null descriptor gives 1.
    put(payload, 0, run_kernel != nullptr && run_kernel->metadata[0] == 0 ? 0 : 1);
    return 0;
}

int32_t ka_pal_vyr_vcsc_compute_common(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_vcsc_input *vcsc,
                                       const float *ccm, const ka_pal_luma_coefs_input *luma,
                                       const ka_pal_wb_gains_input *wb_gains, void *payload)
{
    if (vcsc == nullptr || ccm == nullptr || luma == nullptr || wb_gains == nullptr || payload == nullptr)
    {
        return -1;
    }
    put_range(payload, 14, 16, 0);
    const float gains[4] = {wb_gains->gr, wb_gains->r, wb_gains->b, wb_gains->gb};
    // A luma mode outside 0 ... 2 gives only a zero luma row; the chroma rows start from zero as well.
    float m[9] = {};
    ka_pal_block_utils::calc_linear_rgb2yuv_coefs(static_cast<uint32_t>(luma->mode), luma->luma_coefs, gains, ccm, m);
    float largest = 0.0f;
    for (float c : m)
    {
        largest = std::max(largest, c);
    }
    // Picks the shift that brings the largest coefficient into 10 bits. A largest value of 1.5
    // gives floor(0.58) + 1 = 1, so the scale is 2^9 and 1.5 becomes 768; 0.9 gives shift 0 and
    // becomes 922. The small addend keeps log2 away from zero for an empty matrix and lifts values
    // just under 1 to shift 1.
    const int32_t shift =
        std::max(ka_pal_clamp_to_field<int32_t>(std::floor(std::log2(largest + 0.00002f)), -64, 64) + 1, 0);
    put(payload, 0, 0);
    const bool enabled = run_kernel == nullptr || run_kernel->enable != 0;
    if (enabled)
    {
        put(payload, 1, shift);
        const float f = std::exp2(static_cast<float>(10 - shift));
        for (uint32_t row = 0; row < 3; ++row)
        {
            for (uint32_t col = 0; col < 3; ++col)
            {
                put(payload, 2 + 4 * row + col, ka_pal_round_to<int32_t>(m[3 * row + col] * f, INT32_MIN, INT32_MAX));
            }
            put(payload, 2 + 4 * row + 3, 0);
        }
        put(payload, 17, vcsc->alpha);
        put(payload, 18, vcsc->alpha);
    }
    else
    {
        // When disabled the matrix is the identity in the same format: with shift 1 the scale is
        // 2^(10 - 1), so 512 stands for 1.0.
        put(payload, 1, 1);
        for (uint32_t row = 0; row < 3; ++row)
        {
            for (uint32_t col = 0; col < 4; ++col)
            {
                put(payload, 2 + 4 * row + col, row == col ? 512 : 0);
            }
        }
        put(payload, 17, 0);
        put(payload, 18, 0);
    }
    // The limits come last so that they hold for both branches, including the alpha words, which
    // are copied from the input unchecked.
    clamp_words(payload, 2, 13, -1023, 1023);
    clamp_words(payload, 1, 1, 0, 4);
    clamp_words(payload, 17, 18, 0, 341);
    clamp_words(payload, 14, 16, -32767, 32767);
    return 0;
}

int32_t ka_pal_vyr_wb_compute_common(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *wb_gains,
                                     void *payload)
{
    if (wb_gains == nullptr || payload == nullptr)
    {
        return -1;
    }
    const float gains[4] = {wb_gains->gr, wb_gains->r, wb_gains->b, wb_gains->gb};
    uint32_t fixed[8];
    ka_pal_block_utils::wb_gains_to_fixed(gains, fixed);
    for (uint32_t k = 0; k < 8; ++k)
    {
        put(payload, 1 + k, fixed[k]);
    }
    // The fixed channel configuration; words 12, 18 and 20 keep what the record held.
    uint32_t config[16];
    ka_pal_block_utils::wb_default_config(config);
    for (uint32_t k = 0; k < 16; ++k)
    {
        const uint32_t word = 10 + k;
        if (word != 12 && word != 18 && word != 20)
        {
            put(payload, word, config[k]);
        }
    }
    put(payload, 9, 1);
    // The flag is inverted: 1 only when a descriptor is present and its enable is 0.
    put(payload, 0, run_kernel != nullptr && run_kernel->enable == 0 ? 1 : 0);
    return 0;
}

// Each limit pair must be in ascending order, as std::clamp requires. The 64-bit arithmetic keeps
// the products of limits and skips from overflowing.
void ka_pal_paf_grid_compute(int32_t width, int32_t height, int32_t skip_x, int32_t skip_y, int32_t input_mode,
                             const int32_t limits[4], int32_t *cells_x, int32_t *cells_y)
{
    const int64_t w =
        std::clamp<int64_t>(width, 16 * static_cast<int64_t>(limits[0]), 16 * static_cast<int64_t>(limits[1]));
    const int64_t h =
        std::clamp<int64_t>(height, 12 * static_cast<int64_t>(limits[2]), 12 * static_cast<int64_t>(limits[3]));
    // Folds any integer into 0 ... 3, negative ones too: -1 becomes 3.
    const int32_t mode = ((input_mode % 4) + 4) % 4;
    int64_t x = 0, y = 0;
    if (mode < 2)
    {
        // Modes 0 and 1 halve the vertical cell count, modes 2 and 3 the horizontal one. With no
        // skips and wide enough limits, 1920 x 1080 gives 120 x 45 cells here and 60 x 90 in the
        // other branch.
        x = (w - skip_x) / 16;
        y = (h - 2 * static_cast<int64_t>(skip_y)) / 24;
    }
    else
    {
        x = (w - 2 * static_cast<int64_t>(skip_x)) / 32;
        y = (h - skip_y) / 12;
    }
    // Rounds down to a multiple of four, for example 118 to 116. The clamp follows, so a limit
    // that is not such a multiple can still be the result.
    x -= x % 4;
    *cells_x = static_cast<int32_t>(std::clamp<int64_t>(x, limits[0], limits[1]));
    *cells_y = static_cast<int32_t>(std::clamp<int64_t>(y, limits[2], limits[3]));
}

void ka_pal_paf_grid_clamp(int32_t width, int32_t pixels_per_line, int32_t input_mode, const int32_t limits[6],
                           int32_t *pixels_per_line_out)
{
    // Zero pixels per line means the full width; modes 2 and 3 then halve it, so 1920 becomes 960
    // before the limits apply.
    int32_t v = pixels_per_line != 0 ? pixels_per_line : width;
    const int32_t mode = ((input_mode % 4) + 4) % 4;
    if (mode >= 2)
    {
        v >>= 1;
    }
    *pixels_per_line_out = std::clamp(v, limits[4], limits[5]);
}

// Words 10, 15 and 17 are not written and keep what the payload held.
int32_t ka_pal_compute_espa(const ka_isp_vyr_run_kernels *, int32_t bit_depth, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    // The range test keeps the shift defined for odd depths. Depth 12 gives a maximum of 4095 and
    // a shift of 1, depth 16 is held to 32767 with shift 0, and a negative depth gives a maximum
    // of 0.
    const int64_t full = bit_depth >= 0 && bit_depth < 62 ? (int64_t{1} << bit_depth) - 1 : INT64_MAX;
    const int64_t mx = std::clamp<int64_t>(bit_depth < 0 ? 0 : full, -32767, 32767);
    const int32_t s = std::clamp(13 - bit_depth, 0, 7);
    put_range(payload, 0, 5, 0);
    put_range(payload, 6, 8, s);
    put(payload, 9, 0);
    put(payload, 11, 0);
    put_range(payload, 12, 14, 1);
    put(payload, 16, 0);
    put_range(payload, 18, 20, 1);
    put(payload, 21, 0);
    put_range(payload, 22, 25, 0);
    put(payload, 26, 4096);
    put_range(payload, 27, 29, 0);
    // Three pairs of lower and upper bound, each 0 and the depth's maximum.
    for (uint32_t w = 30; w <= 35; w += 2)
    {
        put(payload, w, 0);
        put(payload, w + 1, mx);
    }
    put_range(payload, 36, 41, 0);
    return 0;
}
