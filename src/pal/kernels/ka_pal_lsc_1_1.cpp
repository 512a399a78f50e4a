// The lsc_1_1 kernel class: the grid geometry's defaults once per stream, then the gain grids of the frame and
// the 8-knot compression and expansion curves of the sensor's companding.
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_record_layouts.h"
#include "pal/kernels/ka_pal_lsc.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>

namespace
{

// Fills the shading record as a flat array of 32-bit words, addressed by word index instead of by
// field. Both entries first run the same argument check, which may write a bypassed or default
// record and end the call. The stream entry then writes only the grid geometry; the frame entry
// computes the gain grids and, if these were not bypassed, adds the compression and expansion
// curves. The bypass word carries the outcome from the grid step to the curve step.
constexpr uint32_t curve_words = 45; // bypass_compression and the six curve fields
constexpr uint32_t compression_word = 65546;
// The curves are written by word index, so this ties the index to the field's byte offset and
// stops the build if the record layout moves.
static_assert(4 * compression_word == offsetof(ka_pal_lsc_1_1_params, compression_knot_x));
static_assert(4 * ka_pal_lsc_curve_word == offsetof(ka_pal_lsc_1_1_params, bypass_compression));

// Knots, values and slopes (10 fraction bits) of the compression curve, then those of the expansion curve (6
// fraction bits).
constexpr uint32_t default_curves[44] = {
    0,  2304, 13953, 44547, 99590, 185739, 499678, 1048575, 0,    72,   436,  1392, 3112, 5804,  15614,
    32, 32,   32,    32,    32,    32,     32,     0,       72,   436,  1392, 3112, 5804, 15614, 32767,
    0,  2304, 13953, 44547, 99590, 185739, 499678, 2048,    2048, 2048, 2048, 2048, 2048, 2048};

} // namespace

namespace pal
{
class ka_pal_lsc_1_1_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("lsc_1_1")>>
{
};
} // namespace pal

class PalKernel_lsc_1_1
    : public pal::PalClassKernel<PalKernel_lsc_1_1, pal::ka_pal_lsc_1_1_output, ka_pal_kernel_of("lsc_1_1")>
{
  public:
    // Pairs each entry with its change test; the stream entry has none.
    static Table pacs()
    {
        return Table{{{&PalKernel_lsc_1_1::ka_pac_compute_lsc_1_1_stream_constant, nullptr},
                      {&PalKernel_lsc_1_1::ka_pac_compute_lsc_1_1_per_frame, &PalKernel_lsc_1_1::alwaysChanged}}};
    }

    // 1: go on; else the entry's result (the words written).
    static int32_t check(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_lsc_1_1_input *tuning, void *shading,
                         const ka_pal_sve_input *merge, const ka_pal_exposure_input *exposure, void *color_filter,
                         void *companding, uint32_t *words)
    {
        if (!ka_pal_lsc_arguments(run_kernel, shading, true))
        {
            // This also zeroes the bypass word, so the 1 has to be written after it.
            ka_pal_lsc_bypass_tables(words, curve_words);
            words[ka_pal_shading_bypass_word] = 1;
            return -1;
        }
        // Missing companding is no error: the defaults go in and the checks go on. A later check
        // can still turn the bypass word back to 1.
        if (companding == nullptr)
        {
            ka_pal_lsc_default_set(words);
            words[ka_pal_shading_bypass_word] = 0;
        }
        if (tuning == nullptr || merge == nullptr || exposure == nullptr || color_filter == nullptr)
        {
            ka_pal_lsc_default_set(words);
            words[ka_pal_shading_bypass_word] = 1;
            return 0;
        }
        // run_kernel can be read here because the argument check above has already turned away a
        // null one.
        if (run_kernel->enable == 0)
        {
            ka_pal_lsc_bypass_tables(words, curve_words);
            words[ka_pal_shading_bypass_word] = 1;
            return 0;
        }
        return 1;
    }

    int32_t ka_pac_compute_lsc_1_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                   const ka_pal_lsc_1_1_input *tuning, void *shading,
                                                   const ka_pal_sve_input *merge, const ka_pal_exposure_input *exposure,
                                                   void *color_filter, void *companding, pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        // Only 1 lets the entry go on; -1 for missing arguments and 0 for a bypassed record are
        // passed straight to the caller.
        if (const int32_t r = check(run_kernel, tuning, shading, merge, exposure, color_filter, companding, words);
            r != 1)
        {
            return r;
        }
        ka_pal_lsc_default_set(words);
        return 0;
    }

    int32_t ka_pac_compute_lsc_1_1_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                             const ka_pal_lsc_1_1_input *tuning, void *shading,
                                             const ka_pal_sve_input *merge, const ka_pal_exposure_input *exposure,
                                             void *color_filter, void *companding, pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        if (const int32_t r = check(run_kernel, tuning, shading, merge, exposure, color_filter, companding, words);
            r != 1)
        {
            return r;
        }
        const ka_ulo_sa_output &sa = *static_cast<const ka_ulo_sa_output *>(shading);
        // A merged pair needs merging switched on and exactly two exposures; three exposures do
        // not count as one.
        const bool merged_pair = merge->enable != 0 && exposure->num_of_exposures == 2;
        // The result is always 0, so a frame without usable grids shows only in the bypass word,
        // tested next.
        ka_pal_lsc_compute_grids(run_kernel, sa, run_kernel->metadata[0] == 1, merged_pair, color_filter, words);
        if (words[ka_pal_shading_bypass_word] != 0)
        {
            return 0;
        }
        words[ka_pal_lsc_curve_word] = static_cast<uint32_t>(tuning->bypass_compression);
        // With compression bypassed, the 44 curve words keep what they held before.
        if (tuning->bypass_compression != 0)
        {
            return 0;
        }
        // The defaults describe a straight line: slope 32 with 10 fraction bits is 1/32, so knot
        // 2304 maps to 72, and the expansion slope 2048 with 6 fraction bits is 32, which maps 72
        // back to 2304.
        std::copy(std::begin(default_curves), std::end(default_curves), words + compression_word);
        if (companding != nullptr)
        {
            const uint32_t *pwl = static_cast<const uint32_t *>(companding);
            // The companding input holds two arrays, the second starting at word 16. The
            // compression curve takes 8 knots, 7 values and 7 slopes at offsets 0, 8 and 15.
            ka_pal_block_utils::curve16_to_pwl8(pwl, pwl + 16, 10, words + compression_word,
                                                words + compression_word + 8, words + compression_word + 15);
            // Swapping the two arrays gives the inverse curve. It follows the 22 words of the
            // compression curve, with its parts at 22, 30 and 37.
            ka_pal_block_utils::curve16_to_pwl8(pwl + 16, pwl, 6, words + compression_word + 22,
                                                words + compression_word + 30, words + compression_word + 37);
        }
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(lsc_1_1, PalKernel_lsc_1_1, pal::ka_pal_lsc_1_1_output)
