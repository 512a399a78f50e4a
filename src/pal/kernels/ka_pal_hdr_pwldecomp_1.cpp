// hdr_pwldecomp_1: the three-knot, four-slope companding curve of an HDR sensor turned into per-segment offset,
// left-shift and residual tables over 32 or 64 equal segments of the companded range.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cstring>

namespace
{

// Field order and widths are the output layout, held to 784 bytes below. The tables are built so
// that a companded code falls in segment code >> segment_shift, and its linear value is (code -
// segment_offset) << segment_left_shift.
struct pwldecomp_params
{
    int32_t segment_shift;
    int32_t segment_offset[64];
    int32_t segment_left_shift[64];
    int32_t segment_residual[64];
    int32_t use64;
    int32_t msb_shift;
    int32_t reserved;
};
static_assert(sizeof(pwldecomp_params) == 784);

// Without a colour-filter record: 20-bit linear data from 12-bit companded codes.
constexpr int32_t absent_linear_bits = 20;
constexpr int32_t absent_companded_bits = 12;

// Zero offsets and shifts leave the codes as they are. The shift of bits - 5 matches use64 = 0:
// 12-bit codes give 7, so 4096 codes fall into 32 segments of 128.
void set_bypass(pwldecomp_params *p, int32_t bits)
{
    p->segment_shift = bits - 5;
    std::memset(p->segment_offset, 0, sizeof(p->segment_offset));
    std::memset(p->segment_left_shift, 0, sizeof(p->segment_left_shift));
    std::memset(p->segment_residual, 0, sizeof(p->segment_residual));
    p->use64 = 0;
    p->msb_shift = 0;
}

// Takes 64 bits so that a sum of two shifts can be tested before it is narrowed.
bool shift_ok(int64_t s)
{
    return s >= 0 && s <= 31;
}

// The curve's tables; false for a curve that cannot be expressed (the bypass output is written instead).
bool build(const ka_pal_hdr_pwldecomp_1_input &in, int32_t companded_bits, int32_t align, pwldecomp_params *p)
{
    const int64_t sh = companded_bits - (in.use64 != 0 ? 6 : 5);
    // The limit of 30 bits also protects the arithmetic below: knots of at most 2^30 shifted by at
    // most 31 stay within 64 bits.
    if (!shift_ok(sh) || companded_bits > 30)
    {
        return false;
    }
    const int64_t k[3] = {in.knots[0], in.knots[1], in.knots[2]};
    const int64_t s[4] = {in.slope_shifts[0], in.slope_shifts[1], in.slope_shifts[2], in.slope_shifts[3]};
    const int64_t full = int64_t{1} << companded_bits;
    // Equal knots are allowed; the slope between them then covers no segment.
    if (k[0] < 0 || k[1] < k[0] || k[2] < k[1] || k[2] > full)
    {
        return false;
    }
    for (int64_t v : s)
    {
        if (!shift_ok(v) || !shift_ok(v + align))
        {
            return false;
        }
    }
    // Linear values at the three knots. With 12 bits, knots 512, 1024, 2048 and slope shifts 0, 2,
    // 4, 6 they are 512, 2560 and 18944.
    const int64_t y0 = k[0] << s[0];
    const int64_t y1 = y0 + ((k[1] - k[0]) << s[1]);
    const int64_t y2 = y1 + ((k[2] - k[1]) << s[2]);
    const int64_t y[3] = {y0, y1, y2};
    int64_t offset[3];
    for (uint32_t n = 0; n < 3; ++n)
    {
        if (y[n] > INT32_MAX)
        {
            return false;
        }
        // Moves the code axis so that the next slope's shift alone lands on the curve. In the same
        // example the offsets are 512 - 128 = 384, 1024 - 160 = 864 and 2048 - 296 = 1752.
        offset[n] = k[n] - (y[n] >> s[n + 1]);
        // The linear value at a knot must be a multiple of the next slope's step, or no
        // whole-number offset could join the two slopes exactly.
        if (y[n] - ((y[n] >> s[n + 1]) << s[n + 1]) != 0)
        {
            return false;
        }
    }
    const int64_t granule = int64_t{1} << sh;
    // A segment holds one offset and one shift, so each knot must lie on a segment boundary.
    // Offsets that fall mean the slope gets flatter after a knot, which is refused too.
    if (offset[0] < 0 || offset[1] < offset[0] || offset[2] < offset[1] || k[0] % granule != 0 || k[1] % granule != 0 ||
        k[2] % granule != 0)
    {
        return false;
    }
    const int64_t segments = full >> sh;
    const int64_t bounds[5] = {0, k[0] >> sh, k[1] >> sh, k[2] >> sh, segments};
    pwldecomp_params t{};
    for (uint32_t r = 0; r < 4; ++r)
    {
        // Knots 512, 1024 and 2048 with segments of 128 give the ranges 0-3, 4-7, 8-15 and 16-31.
        // With 32 segments the upper half of each table stays 0.
        for (int64_t j = bounds[r]; j < std::min<int64_t>(bounds[r + 1], 64); ++j)
        {
            t.segment_offset[j] = r == 0 ? 0 : static_cast<int32_t>(offset[r - 1]);
            t.segment_left_shift[j] = static_cast<int32_t>(s[r] + align);
        }
    }
    // The first write to the output comes after the last check, so a refused curve leaves it
    // untouched for the caller's bypass.
    p->segment_shift = static_cast<int32_t>(sh);
    std::memcpy(p->segment_offset, t.segment_offset, sizeof(t.segment_offset));
    std::memcpy(p->segment_left_shift, t.segment_left_shift, sizeof(t.segment_left_shift));
    std::memcpy(p->segment_residual, t.segment_residual, sizeof(t.segment_residual));
    p->use64 = in.use64;
    p->msb_shift = align;
    return true;
}

} // namespace

int32_t ka_pal_compute_hdr_pwldecomp_1(const ka_isp_vyr_run_kernels *run_kernel, void *color_filter,
                                       const ka_pal_hdr_pwldecomp_1_input *control, void *output)
{
    if (run_kernel == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: HDR_PWLDecomp_1 ERROR: Necessary input not provided!");
        return -1;
    }
    auto *p = static_cast<pwldecomp_params *>(output);
    ka_pal_hdr_pwldecomp_1_input in{};
    if (control != nullptr)
    {
        in = *control;
    }
    else
    {
        ka_pal_set_input_defaults_hdr_pwldecomp_1(&in);
    }
    const auto *cfa = static_cast<const ka_cmc_color_filter_record *>(color_filter);
    const int32_t companded_bits = cfa != nullptr ? cfa->param_b : absent_companded_bits;
    const int32_t linear_bits = cfa != nullptr ? cfa->param_a : absent_linear_bits;
    if (in.enable == 0 || run_kernel->enable == 0)
    {
        set_bypass(p, companded_bits);
        return 0;
    }
    // The left shift that brings the top bit to MSBalign, counted from the depth the stage puts
    // out: for MSBalign 30, 20-bit linear data needs 10 and undecompressed 12-bit codes need 18.
    const int64_t align =
        in.MSBalign == 0 ? 0 : int64_t{in.MSBalign} - (in.decompress_enable != 0 ? linear_bits : companded_bits);
    if (align < 0 || align > 31)
    {
        set_bypass(p, companded_bits);
        return 0;
    }
    if (in.decompress_enable == 0)
    {
        set_bypass(p, companded_bits);
        // Only 32 entries are filled because set_bypass has just chosen the 32-segment layout.
        std::fill(p->segment_left_shift, p->segment_left_shift + 32, static_cast<int32_t>(align));
        return 0;
    }
    if (!build(in, companded_bits, static_cast<int32_t>(align), p))
    {
        set_bypass(p, companded_bits);
    }
    return 0;
}
