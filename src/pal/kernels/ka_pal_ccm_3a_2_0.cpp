// The ccm_3a_2_0 kernel class: the sensor mode and the crop-aligned colour IDs of the colour-filter pattern once
// per stream, then the statistics path's gains, colour matrix and offsets per frame. The kernel object carries its
// own copy of the colour-filter record from the first step to the second.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "imath/ka_ulo_color_order.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_level_gain.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t record_bytes = 36;
// The record has 41 words: the four gains twice in 0..7, the 3 x 4 matrix in 8..19, the four
// offsets in 20..23, the mode word at 24 and the 4 x 4 colour IDs in 25..40. The bypass record
// below follows the same layout.
constexpr uint32_t offset_words = 20, mode_word = 24, id_words = 25;

// The record written when the kernel is off or an argument is missing.
constexpr int32_t bypass_record[41] = {256, 256, 256, 256, 256, 256, 256, 256, 0,  128, 0, 0, 64,
                                       0,   0,   64,  0,   0,   128, 0,   5,   80, 38,  5, 1};

// Codes in these ranges get a fourth gain of 256 and fixed offsets in the per-frame step; 11
// qualifies, 12 does not.
bool fifth_channel(int32_t code)
{
    return (code >= 4 && code <= 11) || (code >= 256 && code <= 263);
}

} // namespace

namespace pal
{

class ka_pal_ccm_3a_2_0_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("ccm_3a_2_0")>>
{
};

class PalKernel_ccm_3a_2_0
    : public PalClassKernel<PalKernel_ccm_3a_2_0, ka_pal_ccm_3a_2_0_output, ka_pal_kernel_of("ccm_3a_2_0")>
{
  public:
    // The per-frame step reads the order code that the stream step leaves in cfa, so the stream
    // step has to come first.
    static Table pacs()
    {
        return Table{
            {{&PalKernel_ccm_3a_2_0::ka_pac_compute_ccm_3a_2_0_stream_constant, nullptr},
             {&PalKernel_ccm_3a_2_0::ka_pac_compute_ccm_3a_2_0_per_frame, &PalKernel_ccm_3a_2_0::alwaysChanged}}};
    }

    // The bypass record without a descriptor, an input or the colour-filter record, or for a disabled descriptor.
    static bool usable(const ka_isp_vyr_run_kernels *run_kernel, const void *wb, const void *ccm,
                       const void *color_filter, int32_t *words)
    {
        if (run_kernel != nullptr && wb != nullptr && ccm != nullptr && color_filter != nullptr &&
            run_kernel->enable != 0)
        {
            return true;
        }
        // A false result also means that the whole record is written, so the caller just returns
        // 0. The array lists 25 values and the rest are zero, which makes all 16 colour IDs 0.
        std::copy(bypass_record, bypass_record + 41, words);
        return false;
    }

    uint16_t code() const
    {
        // The record is held as raw bytes, so the 16-bit code is copied out rather than read
        // through a cast pointer. Until the stream step fills cfa the result is 0.
        uint16_t c;
        std::memcpy(&c, cfa + ka_cmc_color_filter_order_at, 2);
        return c;
    }

    int32_t ka_pac_compute_ccm_3a_2_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                      const ka_pal_wb_gains_ccm_input *wb,
                                                      const ka_pal_ccm_gains_input *ccm, void *color_filter,
                                                      PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        int32_t *words = reinterpret_cast<int32_t *>(payload->bytes);
        if (!usable(run_kernel, wb, ccm, color_filter, words))
        {
            return 0;
        }
        const ka_isp_vyr_resolution_info *history = run_kernel->resolution_history;
        int32_t xc = history != nullptr ? history->input_crop.left : 0;
        int32_t yc = history != nullptr ? history->input_crop.top : 0;
        // The edits below go to this copy: the caller's record stays as it is, and later calls of
        // code() see the adjusted order.
        std::memcpy(cfa, color_filter, record_bytes);
        uint8_t *pattern = cfa + ka_cmc_color_filter_cell_at;
        const bool uniform = std::all_of(pattern, pattern + 16, [&](uint8_t b) { return b == pattern[0]; });
        const int32_t c = code();
        const bool quad = c >= 128 && c <= 131;
        // Codes 128..131 are reset whatever their pattern, codes 0..11 and 256..263 only when all
        // 16 cells agree. After a reset code() returns 0 in the per-frame step too, so code 5 with
        // a uniform pattern is treated there as 0 and not as a fifth-channel order.
        if (quad || (uniform && ((c >= 0 && c <= 3) || fifth_channel(c))))
        {
            // The ISP reads these orders as the plain 2 x 2 pattern from the frame's corner.
            std::memset(cfa + ka_cmc_color_filter_order_at, 0, 2);
            xc = yc = 0;
            if (quad && !uniform)
            {
                // Clearing the cells makes the pattern uniform, so codes 128..131 end with mode
                // word 1.
                std::memset(pattern, 0, 16);
            }
        }
        ka_ulo_cfa_record record{};
        record.color_order = code();
        std::memcpy(record.pattern, pattern, 16);
        uint32_t ids[16];
        // A failed lookup ends the step before the mode and ID words are written.
        if (ka_ulo_cfa_from_color_order(&record, ids) != 0)
        {
            ka_log_write(0, "REZIR: ERROR: %s: ERROR in setting ColorIDs",
                         "pal::PalKernel_ccm_3a_2_0::ka_pac_compute_ccm_3a_2_0_stream_constant");
            return -1;
        }
        // The test is repeated because the pattern may have been cleared since the first one.
        const bool now_uniform = std::all_of(pattern, pattern + 16, [&](uint8_t b) { return b == pattern[0]; });
        words[mode_word] = code() < 128 && now_uniform ? 1 : 2;
        const int32_t x0 = xc % 4, y0 = yc % 4;
        const bool swap_ir = code() >= 256 && code() <= 263;
        for (int32_t r = 0; r < 4; ++r)
        {
            for (int32_t k = 0; k < 4; ++k)
            {
                // A remainder keeps the sign of a negative crop, hence the second + 4 and % 4: top
                // = -1 gives y0 = -1, and output row 0 reads row 3. A left crop of 6 gives x0 = 2,
                // so the columns are read in the order 2, 3, 0, 1.
                uint32_t id = ids[(((y0 + r) % 4 + 4) % 4) * 4 + (((x0 + k) % 4 + 4) % 4)];
                if (swap_ir)
                {
                    // Both tests look at the old ID, so 4 becomes 3 and does not go on to 0.
                    id = id == 4 ? 3 : id == 3 ? 0 : id;
                }
                words[id_words + 4 * r + k] = static_cast<int32_t>(id);
            }
        }
        return 0;
    }

    int32_t ka_pac_compute_ccm_3a_2_0_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                                const ka_pal_wb_gains_ccm_input *wb, const ka_pal_ccm_gains_input *ccm,
                                                void *color_filter, PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        int32_t *words = reinterpret_cast<int32_t *>(payload->bytes);
        if (!usable(run_kernel, wb, ccm, color_filter, words))
        {
            return 0;
        }
        // The code comes from cfa as the stream step left it; the color_filter argument is only
        // checked for null in this step.
        const int32_t c = code();
        const bool fifth = fifth_channel(c);
        const bool split = (c >= 0 && c <= 3) || (c >= 128 && c <= 131);
        // The gains stand in the same order as the matrix lanes: gr, r, b, gb. A fifth-channel
        // order gets 256, which is 1.0 in Q8, in place of gb.
        const uint32_t gains[4] = {ka_pal_stats_gain_q8(wb->gr), ka_pal_stats_gain_q8(wb->r),
                                   ka_pal_stats_gain_q8(wb->b), fifth ? 256u : ka_pal_stats_gain_q8(wb->gb)};
        for (int i = 0; i < 4; ++i)
        {
            words[i] = words[4 + i] = static_cast<int32_t>(gains[i]);
        }
        // Q7 with the fraction cut off: 1.5 gives 192.
        const auto q = [](float v) { return ka_pal_trunc_to<int32_t>(v * 128.0f, INT32_MIN, INT32_MAX); };
        static constexpr int32_t fixed_green[3][2] = {{0, 0}, {64, 64}, {0, 0}};
        int32_t lanes[3][4];
        for (int k = 0; k < 3; ++k)
        {
            const float *m = ccm->ccm_gains + 3 * k;
            lanes[k][1] = q(m[0]);
            lanes[k][2] = q(m[2]);
            if (split)
            {
                // Lanes 0 and 3 share the middle coefficient equally: -0.5 gives -32 in each.
                lanes[k][0] = lanes[k][3] = ka_pal_trunc_to<int32_t>(m[1] * 0.5f * 128.0f, INT32_MIN, INT32_MAX);
            }
            else if (fifth)
            {
                lanes[k][0] = q(m[1]);
                lanes[k][3] = 0;
            }
            else
            {
                // The remaining orders ignore m[1]: the middle row gets 64 + 64, together 1.0 in
                // Q7, and the outer rows get 0.
                lanes[k][0] = fixed_green[k][0];
                lanes[k][3] = fixed_green[k][1];
            }
            for (int l = 0; l < 4; ++l)
            {
                // A coefficient of 4.0 gives 512 and is stored as 511. The offsets below are
                // computed from the unclamped lanes.
                words[8 + 4 * k + l] = std::clamp(lanes[k][l], -511, 511);
            }
        }
        for (int l = 0; l < 4; ++l)
        {
            int32_t o = 0;
            if (fifth)
            {
                o = l == 3 ? 128 : 0;
            }
            else
            {
                // The rows are weighted 1, 2, 1 and the sum is scaled by 32 / 128. With the fixed
                // middle row, lane 0 has 2 x 64 = 128 plus two zeros, so its offset is 32. The sum
                // is taken in 64 bits because a lane may sit at an end of the int32 range.
                const int64_t sum = 2 * int64_t{lanes[1][l]} + lanes[0][l] + lanes[2][l];
                o = ka_pal_trunc_to<int32_t>(static_cast<float>(sum * 32) * 0.0078125f, INT32_MIN, INT32_MAX);
            }
            words[offset_words + l] = std::clamp(o, -511, 511);
        }
        return 0;
    }

    uint8_t cfa[record_bytes] = {}; // the colour-filter record as the steps adjust it
};

} // namespace pal

KA_PAL_CLASS_KERNEL(ccm_3a_2_0, pal::PalKernel_ccm_3a_2_0, pal::ka_pal_ccm_3a_2_0_output)
