// The gd_dpc_2_1 kernel class: enables and fixed words once per stream; per frame the fitted disparity curves, the
// DPC thresholds and short curves and the colour layout's mode; and, when the crop changes, the pattern records and
// the phase-detection pixels placed in the new crop.
#include "pal/fixed/ka_pal_images_dpc.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_disparity_curves.h"
#include "pal/ka_pal_dpc_family.h"
#include "pal/ka_pal_dpc_patterns.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_paf_pattern.h"
#include "pal/ka_pal_run_info.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <climits>

namespace
{

// Offsets in 32-bit words from the start of the record. Several groups adjoin: 16 select words
// from 325 lead to the flags at 341, and 16 flags to the records at 357. A group must not grow
// without moving those after it.
constexpr uint32_t select_words = 325, flag_words = 341, record_words = 357, block_words = 741;
constexpr uint32_t afenable_word = 790, width_word = 792, paf_pattern_words = 825, point_flag_words = 834;
constexpr uint32_t points_word = 850, saturation_word = 855, detail_word = 872, mode_word = 883;
constexpr uint32_t gain_curve_word = 902, setup_curve_word = 912;
// The three enables are consecutive, and usable clears them with a single fill of three words.
constexpr uint32_t enable_word = 922, gd_enable_word = 923, dpc_enable_word = 924;

// The second record group of the single-exposure layout.
constexpr int32_t second_records[4][6] = {
    {8, 18, 2, 10, 25, 11}, {12, 32, 20, 26, 31, 33}, {40, 30, 46, 38, 23, 37}, {36, 16, 28, 22, 17, 15}};
// The parameter block of the 4 x 4 layouts with a fifth channel.
constexpr int32_t fifth_channel_block[48] = {17, 29, 33, 17, 9,  11, 17, 29, 33, 17, 9,  11, 31, 37, 39, 0,
                                             0,  0,  31, 37, 39, 0,  0,  0,  17, 29, 33, 17, 9,  11, 17, 29,
                                             33, 17, 9,  11, 31, 37, 39, 0,  0,  0,  31, 37, 39, 0,  0,  0};
// Read as a 4 by 4 grid, the value 2 stands in the second and fourth columns of the second and
// fourth rows.
constexpr uint32_t fifth_channel_flags[16] = {0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 2, 0, 2};
// The set-up curve before the multi-exposure step: flat, then a unit rise over the top.
constexpr uint32_t setup_curve[10] = {0, 1023, 0, 1, 63, 64, 127, 0, 0, 256};
// The descriptor words of the PAF pattern routine this block takes: the line counts, the grid bounds, and the
// layout's group flag, mode and number.
constexpr uint32_t paf_pattern_picks[9] = {4, 5, 6, 7, 8, 9, 47, 48, 49};

} // namespace

namespace pal
{

// The payload is a byte array of the kernel's record size; the entries view it as 32-bit words and
// address it by the offsets above.
class ka_pal_gd_dpc_2_1_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("gd_dpc_2_1")>>
{
};

// The three entries share one record and fill different parts of it, depending on the colour class
// and on whether exposures are merged. Some words, such as the mode and the output width, are
// written by more than one entry, so a change in one must be checked against the others. The crop
// last seen is the state kept between calls.
class PalKernel_gd_dpc_2_1
    : public PalClassKernel<PalKernel_gd_dpc_2_1, ka_pal_gd_dpc_2_1_output, ka_pal_kernel_of("gd_dpc_2_1")>
{
  public:
    // The stream constants have no change test, the per-frame entry is tied to alwaysChanged, and
    // the tables to cropChanged, since pixel positions depend on the crop.
    static Table pacs()
    {
        return Table{
            {{&PalKernel_gd_dpc_2_1::ka_pac_compute_gd_dpc_2_1_stream_constant, nullptr},
             {&PalKernel_gd_dpc_2_1::ka_pac_compute_gd_dpc_2_1_per_frame, &PalKernel_gd_dpc_2_1::alwaysChanged},
             {&PalKernel_gd_dpc_2_1::ka_pac_compute_gd_dpc_2_1_tables, &PalKernel_gd_dpc_2_1::cropChanged}}};
    }

    // The inputs every entry receives, in order.
    struct Inputs
    {
        const ka_isp_vyr_run_kernels *run_kernel;
        const ka_pal_dpc_2_0_input *dpc;
        const ka_pal_vyr_disparity_input *gd;
        const ka_pal_wb_gains_input *wb;
        const void *color_filter;
        const ka_pal_exposure_input *exposure;
        const ka_cmc_pdaf_pixel_record *record;
        const ka_pal_sve_input *merge;

        // This and the next two helpers follow the input pointers without testing them, so they
        // may be called only after usable has returned true.
        bool multiExposure() const
        {
            return exposure->num_of_exposures >= 2;
        }
        bool merged() const
        {
            return merge->enable != 0 && multiExposure();
        }
        int32_t colourClass() const
        {
            int32_t kind = 0;
            // The helper's result is not looked at; kind starts at 0 and keeps that value unless
            // the helper sets it.
            ka_pal_dpc_color_order_to_index(ka_pal_cfa_order(color_filter), &kind);
            return kind;
        }
    };

    // The bypass words when the descriptor, an input or the enable is missing; true when the entry computes.
    static bool usable(const Inputs &in, uint32_t *words)
    {
        // The phase-detection record is absent from this list on purpose: without one the entries
        // still compute, and the tables entry tests it separately.
        if (in.run_kernel != nullptr && in.dpc != nullptr && in.gd != nullptr && in.wb != nullptr &&
            in.color_filter != nullptr && in.exposure != nullptr && in.merge != nullptr && in.run_kernel->enable != 0)
        {
            return true;
        }
        std::fill(words + enable_word, words + enable_word + 3, 0u);
        // These two runs of 32 words hold 2 in a bypassed record as well; the stream-constant
        // entry writes the same values when it computes.
        std::fill(words + 99, words + 131, 2u);
        std::fill(words + 163, words + 195, 2u);
        // The width is kept up to date even in bypass, provided there is a history to take it
        // from.
        if (in.run_kernel != nullptr && in.run_kernel->resolution_history != nullptr)
        {
            words[width_word] = static_cast<uint32_t>(in.run_kernel->resolution_history->output_width);
        }
        return false;
    }

    // Needs a non-null descriptor, but accepts a missing resolution history and then gives 0.
    static uint32_t outputWidth(const Inputs &in)
    {
        const ka_isp_vyr_resolution_info *history = in.run_kernel->resolution_history;
        return history != nullptr ? static_cast<uint32_t>(history->output_width) : 0u;
    }

    // Writes the enables and the words that depend on neither crop nor frame. The gains, curves
    // and patterns are left to the other two entries.
    int32_t ka_pac_compute_gd_dpc_2_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                      const ka_pal_dpc_2_0_input *dpc,
                                                      const ka_pal_vyr_disparity_input *gd,
                                                      const ka_pal_wb_gains_input *wb, void *color_filter,
                                                      const ka_pal_exposure_input *exposure, void *record,
                                                      const ka_pal_sve_input *merge, PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        // A 4 by 4 checkerboard, copied before the usability test so that a bypassed record has it
        // too.
        static constexpr uint32_t modes[16] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1};
        std::copy(modes, modes + 16, words + 886);
        const Inputs in{run_kernel, dpc, gd, wb, color_filter, exposure, asRecord(record), merge};
        if (!usable(in, words))
        {
            return 0;
        }
        std::fill(words + 99, words + 131, 2u);
        std::fill(words + 163, words + 195, 2u);
        // Starting values for the five curve-point words. The per-frame entry hands the same place
        // to the curve-point writer for the layouts that use points.
        std::copy(std::begin(ka_pal_images::dpc_1_3_12312), std::begin(ka_pal_images::dpc_1_3_12312) + 5,
                  words + points_word);
        words[789] = 3;
        words[afenable_word] = static_cast<uint32_t>(dpc->afenable);
        words[791] = words[885] = 1;
        words[882] = words[884] = 0;
        // The block as a whole is off only when both halves are bypassed. The disparity half is
        // also off when merging is enabled with two or more exposures: with gd active, dpc
        // bypassed and two merged exposures, the three words are 1, 0, 0.
        words[enable_word] = gd->bypass != 0 && dpc->bypass != 0 ? 0u : 1u;
        words[gd_enable_word] = gd->bypass == 0 && (merge->enable == 0 || exposure->num_of_exposures < 2) ? 1u : 0u;
        words[dpc_enable_word] = dpc->bypass == 0 ? 1u : 0u;
        words[0] = 3;
        return 0;
    }

    // Rewrites what the tuning can change from frame to frame, then sets the mode and its
    // companion words by colour class. Class 2 gets no mode, select or flag words here because the
    // tables entry owns them for that layout.
    int32_t ka_pac_compute_gd_dpc_2_1_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                                const ka_pal_dpc_2_0_input *dpc, const ka_pal_vyr_disparity_input *gd,
                                                const ka_pal_wb_gains_input *wb, void *color_filter,
                                                const ka_pal_exposure_input *exposure, void *record,
                                                const ka_pal_sve_input *merge, PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        const Inputs in{run_kernel, dpc, gd, wb, color_filter, exposure, asRecord(record), merge};
        if (!usable(in, words))
        {
            return 0;
        }
        const ka_pal_dpc_2_0_input &t = *dpc;
        ka_pal_disparity_write_curves(*gd, ka_pal_gd_disparity_rules, words);
        ka_pal_dpc_write_thresholds(ka_pal_gd_dpc_2_1_layout, t.configunitcolddistvsmedian_x, words);
        ka_pal_dpc_write_median_scaling(ka_pal_gd_dpc_2_1_layout, t.softness_thr, words);
        words[saturation_word] = static_cast<uint32_t>(t.saturation_thr);
        ka_pal_dpc_write_detail_curve(t.brightness_thr, t.darkness_thr, words, detail_word);
        ka_pal_dpc_write_gain_curve(t.med_blend_power, words, gain_curve_word);
        // All 32 gain words start at 256, so any that the gain writer leaves alone hold a defined
        // value. The fill has to stay ahead of that call.
        std::fill(words + ka_pal_gd_dpc_2_1_layout.gains, words + ka_pal_gd_dpc_2_1_layout.gains + 32, 256u);
        // Errors are collected with a bitwise or, so a failing step does not stop the later ones,
        // and the returned status may combine several codes.
        ka_err status = ka_pal_dpc_write_gains(ka_pal_gd_dpc_2_1_layout, wb, words);
        // The starting curve for every layout; the merged case below replaces it through
        // ka_pal_dpc_put_short_curve, which must therefore come later.
        std::copy(setup_curve, setup_curve + 10, words + setup_curve_word);

        // Class 0 with merged exposures takes mode 3. Class 0 otherwise, and class 1 with a single
        // exposure, take mode 0 with curve points. Class 1 with several exposures takes mode 2.
        const int32_t kind = in.colourClass();
        bool points = false;
        if (kind == 0 && in.merged())
        {
            words[mode_word] = 3;
            // Lays out the merged pattern in steps: a zero first word, the fixed rows from word 1,
            // zeros from word 128 to the end of the records, and the tail in the parameter block.
            words[record_words] = 0;
            std::copy(std::begin(ka_pal_images::dpc_pattern_rows), std::end(ka_pal_images::dpc_pattern_rows),
                      words + record_words + 1);
            std::fill(words + record_words + 128, words + record_words + ka_pal_dpc_record_words, 0u);
            std::copy(std::begin(ka_pal_images::dpc_pattern_tail), std::end(ka_pal_images::dpc_pattern_tail),
                      words + block_words);
            uint32_t knots[4];
            int32_t values[3], slopes[3];
            // Receives the block, the gains and the records just prepared, so the copies above
            // must stay in front of it; moved below, they would overwrite whatever it writes
            // there.
            status |= ka_pal_dpc_setup_2_0(exposure, ka_pal_dpc_cell_offsets_of(run_kernel->resolution_history),
                                           color_filter, t.directional_details_thr, words + block_words,
                                           words + ka_pal_gd_dpc_2_1_layout.gains, words + record_words, knots, values,
                                           slopes);
            ka_pal_dpc_put_short_curve(words, setup_curve_word, knots, values, slopes);
        }
        else if (kind == 0 || (kind == 1 && !in.multiExposure()))
        {
            words[mode_word] = 0;
            ka_pal_dpc_write_curve_points(t.directional_details_thr, words, points_word);
            points = true;
        }
        else if (kind == 1)
        {
            words[mode_word] = 2;
        }
        // Word 872 is also where the detail curve begins, so this clearing must come after
        // ka_pal_dpc_write_detail_curve. Words 875 to 878 between the two groups are kept.
        if (kind == 1)
        {
            for (const uint32_t w : {872u, 873u, 874u, 879u, 880u, 881u})
            {
                words[w] = 0;
            }
        }
        if (kind != 2)
        {
            // Class 0, or a single exposure, selects 1; class 1 with several exposures selects 0.
            // The flags depend on the class alone: 2 for class 1, otherwise 0.
            const uint32_t select = kind == 0 || !in.multiExposure() ? 1u : 0u;
            std::fill(words + select_words, words + select_words + 16, select);
            std::fill(words + flag_words, words + flag_words + 16, kind == 1 ? 2u : 0u);
        }
        // Written on each computing call, zeros included, so flags from an earlier frame with
        // curve points do not linger.
        std::fill(words + point_flag_words, words + point_flag_words + 16, points ? 1u : 0u);
        // Class 1 overrides the afenable value that the stream-constant entry took from the
        // tuning.
        if (kind == 1)
        {
            words[afenable_word] = 0;
        }
        words[width_word] = outputWidth(in);
        return status;
    }

    // Places the pattern records and phase-detection pixels for the current crop. Which entry owns
    // the records depends on the layout: for merged class 0 they are written per frame and left
    // alone here.
    int32_t ka_pac_compute_gd_dpc_2_1_tables(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dpc_2_0_input *dpc,
                                             const ka_pal_vyr_disparity_input *gd, const ka_pal_wb_gains_input *wb,
                                             void *color_filter, const ka_pal_exposure_input *exposure, void *record,
                                             const ka_pal_sve_input *merge, PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        const Inputs in{run_kernel, dpc, gd, wb, color_filter, exposure, asRecord(record), merge};
        if (!usable(in, words))
        {
            return 0;
        }
        const ka_isp_vyr_resolution_info *history = run_kernel->resolution_history;
        ka_err status = ka_err_none;
        const int32_t kind = in.colourClass();
        // Class 2 takes its select words and records from a table chosen by the crop's cell
        // offsets and the colour filter, while its block and flags are fixed.
        if (kind == 2)
        {
            words[mode_word] = 0;
            status |= ka_pal_dpc_select_pattern_table(ka_pal_dpc_cell_offsets_of(history), color_filter,
                                                      words + select_words, words + record_words);
            std::copy(fifth_channel_block, fifth_channel_block + ka_pal_dpc_block_words, words + block_words);
            std::copy(fifth_channel_flags, fifth_channel_flags + 16, words + flag_words);
        }
        else if (kind == 1 && in.multiExposure())
        {
            words[mode_word] = 2;
        }
        else if (!(kind == 0 && in.merged()))
        {
            words[mode_word] = 0;
            ka_pal_dpc_fill_records(ka_pal_dpc_class0_records, second_records, words + record_words);
            std::copy(ka_pal_dpc_class_block, ka_pal_dpc_class_block + ka_pal_dpc_block_words, words + block_words);
        }
        // A record whose periods are 0 cannot place a pixel: the lists stay as without one.
        if (ka_pal_dpc_paf_usable(in.record))
        {
            status |= ka_pal_dpc_write_paf_positions(ka_pal_gd_dpc_2_1_layout, history, in.record, words);
            uint32_t desc[ka_pal_paf_desc_words] = {};
            const ka_err pattern = ka_pal_dpc_fill_paf_pattern(history, in.record, color_filter, desc);
            // An unsupported pattern is not an error: the nine words keep their earlier contents
            // and the status is unaffected. Any other failure is added to the status.
            if (pattern == ka_err_none)
            {
                for (uint32_t i = 0; i < 9; ++i)
                {
                    // Packs scattered descriptor words into a consecutive run: descriptor word 4
                    // goes to word 825, and word 49 to word 833.
                    words[paf_pattern_words + i] = desc[paf_pattern_picks[i]];
                }
            }
            else if (pattern != ka_err_unsupported)
            {
                status |= pattern;
            }
        }
        words[width_word] = outputWidth(in);
        return status;
    }

    // The trailing parameter pack accepts the other entry inputs, which the decision does not
    // need.
    template <typename... Args> bool cropChanged(const ka_isp_vyr_run_kernels *run_kernel, Args...)
    {
        // With no history there is no crop to compare, so nothing is reported and the stored crop
        // remains.
        if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
        {
            return false;
        }
        const ka_isp_vyr_crop &crop = run_kernel->resolution_history->input_crop;
        const int32_t now[4] = {crop.left, crop.top, crop.right, crop.bottom};
        if (std::equal(now, now + 4, last_crop))
        {
            return false;
        }
        // The test itself stores the crop, so asking twice with the same crop gives true and then
        // false. The initial INT32_MIN values make the first ordinary crop count as a change.
        std::copy(now, now + 4, last_crop);
        return true;
    }

    // A plain cast of the untyped pointer every entry receives. Null passes through as null, and
    // the caller must supply a record of this type.
    static const ka_cmc_pdaf_pixel_record *asRecord(const void *record)
    {
        return static_cast<const ka_cmc_pdaf_pixel_record *>(record);
    }

    // The crop the tables were made for.
    int32_t last_crop[4] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
};

} // namespace pal

KA_PAL_CLASS_KERNEL(gd_dpc_2_1, pal::PalKernel_gd_dpc_2_1, pal::ka_pal_gd_dpc_2_1_output)
