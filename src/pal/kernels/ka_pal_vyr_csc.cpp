// The vyr_csc kernel class: the RGB-to-YUV matrix of the stream's colour standard with the local tone mapping's
// saturation, the user's picture controls and colour effect folded in, and the chroma co-siting filter.
#include "cipr/ka_log.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_b2i_sie.h"
#include "pal/kernels/ka_pal_drc.h"

#include <algorithm>

namespace pal
{

// Fills the RGB-to-YUV conversion record of a kernel instance in two steps that share one check.
// stream_constant settles only whether the block must be bypassed; per_frame checks again and then
// computes the rest. There a local matrix and its offsets are chosen by the media format's code,
// changed in place by the tone mapping's saturation and the user's effects, and copied to the
// record only once finished. The lattice flag and co-siting filter follow from the same media
// format. Both steps return 0 for a bypassed block and -1 only when the output has no payload.
struct ka_pal_vyr_csc_params
{
    int32_t coefs[9]; // rows Y, U, V; columns R, G, B; Q14
    int32_t offsets[3];
    uint32_t cositing_filter[8];
    uint32_t cositing_taps;
    uint32_t bypass;
    uint32_t chroma_lattice;
};
// Nine coefficients, three offsets, eight filter words and three single words make 23 words of 4
// bytes, 92 in all; a field added or resized stops the build here.
static_assert(sizeof(ka_pal_vyr_csc_params) == 92);

class ka_pal_vyr_csc_output : public PalOutput<ka_pal_vyr_csc_params>
{
};

namespace
{

constexpr uint32_t kCoefficientBits = 14;
constexpr uint32_t kOffsetBits = 13;
constexpr uint32_t kCustomMatrix = 240;

struct cositing_row
{
    uint32_t code;
    uint32_t taps;
    uint32_t filter[8];
};
// Code 0 (the legacy form) chooses its row by the descriptor's metadata instead.
constexpr cositing_row kCositing[] = {
    {32, 3, {3, 2, 0, 0, 2, 1, 0, 0}},
    {48, 3, {1, 2, 1, 0, 1, 2, 1, 0}},
    {64, 2, {0, 1, 1, 0, 0, 1, 1, 0}},
    {80, 3, {1, 2, 1, 0, 1, 2, 1, 0}},
};
// Here the code is the value of metadata[0]: 0 selects the four-tap row 1 3 3 1, 1 the two-tap row
// 0 1 1 0. Each row holds its four weights twice.
constexpr cositing_row kLegacyCositing[] = {{0, 4, {1, 3, 3, 1, 1, 3, 3, 1}}, {1, 2, {0, 1, 1, 0, 0, 1, 1, 0}}};

// Returns the first row with the code, or null when none has it, so callers must test the result
// before reading the row.
const cositing_row *find_row(const cositing_row *begin, const cositing_row *end, uint32_t code)
{
    const cositing_row *row = std::find_if(begin, end, [code](const cositing_row &r) { return r.code == code; });
    return row != end ? row : nullptr;
}

void write_cositing(const ka_isp_vyr_run_kernels &run_kernel, uint32_t co_siting, ka_pal_vyr_csc_params *p)
{
    const cositing_row *row = nullptr;
    if (co_siting == 0)
    {
        row = find_row(std::begin(kLegacyCositing), std::end(kLegacyCositing),
                       static_cast<uint32_t>(run_kernel.metadata[0]));
        if (row == nullptr)
        {
            ka_log_write(2, "REZIR: WARNING: unsupported metadata value in mf_cos_legacy co-siting");
        }
    }
    else
    {
        row = find_row(std::begin(kCositing), std::end(kCositing), co_siting);
        if (row == nullptr)
        {
            ka_log_write(2, "REZIR: WARNING: unsupported co-siting value in media_format");
        }
    }
    // An unknown code is not an error for the caller: the filter and tap count are zeroed, so no
    // values from an earlier call stay in the record, and per_frame still goes on to enable the
    // block.
    if (row == nullptr)
    {
        std::fill(std::begin(p->cositing_filter), std::end(p->cositing_filter), 0u);
        p->cositing_taps = 0;
        return;
    }
    std::copy(std::begin(row->filter), std::end(row->filter), p->cositing_filter);
    p->cositing_taps = row->taps;
}

} // namespace

class PalKernel_vyr_csc : public PalClassKernel<PalKernel_vyr_csc, ka_pal_vyr_csc_output, ka_pal_kernel_of("vyr_csc")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_vyr_csc::stream_constant, nullptr},
                      {&PalKernel_vyr_csc::per_frame, &PalKernel_vyr_csc::alwaysChanged}}};
    }

    // 1: an input missing, 2: the instance absent or disabled; both bypass the block. 0: the record follows.
    static int32_t check(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_color_effect_input *effects,
                         const ka_pal_vyr_csc_input *custom, const ka_pal_media_format_input *media,
                         ka_pal_vyr_csc_params *p)
    {
        // The inputs are tested before the instance, so a disabled instance with an input missing
        // reports 1, not 2. A result of 0 is what lets per_frame dereference all three inputs and
        // the run kernel without further tests.
        if (effects == nullptr || custom == nullptr || media == nullptr)
        {
            p->bypass = 1;
            return 1;
        }
        if (run_kernel == nullptr || run_kernel->enable == 0)
        {
            p->bypass = 1;
            return 2;
        }
        return 0;
    }

    int32_t stream_constant(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_color_effect_input *effects,
                            const ka_pal_vyr_csc_input *custom, const ka_pal_media_format_input *media, void *,
                            PalOutputObject *output)
    {
        ka_pal_vyr_csc_params *p = payloadOf(output);
        if (p == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: vyr_csc: no valid output pointer.");
            return -1;
        }
        // The result is dropped on purpose of the call's side effect: check sets bypass when it
        // fails and writes nothing when it passes, leaving the other fields to per_frame.
        check(run_kernel, effects, custom, media, p);
        return 0;
    }

    int32_t per_frame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_color_effect_input *effects,
                      const ka_pal_vyr_csc_input *custom, const ka_pal_media_format_input *media, void *tone_mapping,
                      PalOutputObject *output)
    {
        ka_pal_vyr_csc_params *p = payloadOf(output);
        if (p == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: vyr_csc: no valid output pointer.");
            return -1;
        }
        if (check(run_kernel, effects, custom, media, p) != 0)
        {
            return 0;
        }
        int32_t c[9] = {}, o[3] = {};
        // The set is built over c and o while they are still zero; the matrix is filled in below,
        // and the later helpers work on the arrays through it.
        const ka_pal_block_utils::ka_pal_csc_config set{c, kCoefficientBits, o, kOffsetBits};
        const uint32_t code = media->csc;
        if (code == kCustomMatrix)
        {
            // The custom matrix is in thousandths.
            for (int i = 0; i < 9; ++i)
            {
                // From thousandths to Q14 the factor is 16384 / 1000. A coefficient of 299 gives
                // 4898.8 and is stored as 4899; 500 gives 8192, which the upper limit holds to
                // 8191.
                c[i] = ka_pal_round_to<int32_t>(static_cast<float>(custom->rgb2yuv_coef[i]) * 16.384f, -8192, 8191);
            }
        }
        else if (!ka_pal_csc_standard_matrix(code, c, kCoefficientBits))
        {
            std::copy(std::begin(custom->rgb2yuv_coef), std::end(custom->rgb2yuv_coef), c);
        }
        if (code != kCustomMatrix)
        {
            // The local tone mapping's strength (thousandths) lifts the chroma before the user's controls.
            const uint32_t strength =
                tone_mapping != nullptr ? static_cast<const ka_drc_data_record *>(tone_mapping)->defog.ltm_strength : 0;
            // A strength of 250 gives a factor of 1.25; without a tone mapping record the strength
            // is 0 and the factor 1.0. The custom matrix skips this step but still gets the user's
            // effects below.
            ka_pal_block_utils::csc_apply_saturation(set, 0, 1.0f + static_cast<float>(strength) / 1000.0f);
        }
        ka_pal_csc_apply_user_effects(set, code, *effects);
        std::copy(std::begin(c), std::end(c), p->coefs);
        std::copy(std::begin(o), std::end(o), p->offsets);

        switch (media->sampling_lattice)
        {
        case 48:
            p->chroma_lattice = 1;
            break;
        case 64:
            break;
        default:
            p->chroma_lattice = 0;
            break;
        }
        write_cositing(*run_kernel, media->co_siting, p);
        // Cleared last, after every other field has been dealt with; the early returns above leave
        // it at 1.
        p->bypass = 0;
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(vyr_csc, pal::PalKernel_vyr_csc, pal::ka_pal_vyr_csc_output)
