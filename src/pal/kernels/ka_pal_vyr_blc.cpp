// The vyr_blc kernel class: the pedestal of the sensor's decompanding once per stream and, unless the pedestal
// was used, the tuning's per-channel or per-position levels scaled to 15-bit data per frame. vyr_blc_b and
// vyr_blc_c run the same class without the decompanding record.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_dpc_patterns.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_level_gain.h"
#include "pal/ka_pal_run_info.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Chooses between two sources of black levels and writes them after a mode word and a pair of
// bypass words. The stream step decides whether the decompanding pedestal applies and records that
// in table_applied; the per-frame step and its change test both read the flag and stand back when
// it is 1. The stream step therefore has to run first. Without a decompanding record the flag is 0
// and the levels come from the tuning on each per-frame run.
constexpr uint32_t bypass_words = 1, level_words = 3;
constexpr int32_t max_level = 16383;

uint16_t sensor_depth(const void *color_filter)
{
    // The record arrives as an untyped pointer, so the two bytes at offset 16 are copied out,
    // which needs no particular alignment.
    uint16_t depth;
    std::memcpy(&depth, static_cast<const uint8_t *>(color_filter) + 16, 2);
    return depth;
}

} // namespace

namespace pal
{

class ka_pal_vyr_blc_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("vyr_blc")>>
{
};

class PalKernel_vyr_blc : public PalClassKernel<PalKernel_vyr_blc, ka_pal_vyr_blc_output, ka_pal_kernel_of("vyr_blc")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_vyr_blc::ka_pac_compute_vyr_blc_stream_constant, nullptr},
                      {&PalKernel_vyr_blc::ka_pac_compute_vyr_blc_per_frame, &PalKernel_vyr_blc::tableChanged}}};
    }

    template <typename... Args> bool tableChanged(const ka_isp_vyr_run_kernels *, Args...)
    {
        // Takes the step's full argument list but ignores it: the answer depends on what the
        // stream step stored.
        return table_applied != 1;
    }

    static void bypass(uint32_t *words, uint32_t value)
    {
        // Words 1 and 2 carry the same flag and are kept equal by setting them together here.
        words[bypass_words] = words[bypass_words + 1] = value;
    }

    int32_t ka_pac_compute_vyr_blc_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                   const ka_pal_black_level_input *levels,
                                                   const ka_pal_black_level_table_input *table,
                                                   const ka_pal_zeb_version_input *zeb, void *color_filter,
                                                   const ka_pal_vyr_blc_correction_input *under, void *decompand,
                                                   PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        const bool usable = color_filter != nullptr && zeb != nullptr && under != nullptr &&
                            (levels != nullptr || table != nullptr) &&
                            (run_kernel == nullptr || run_kernel->enable != 0);
        if (!usable)
        {
            bypass(words, 1);
        }
        const auto *d = static_cast<const direct_cmc_parsed_sensor_decompand *>(decompand);
        const bool bits = d != nullptr && (d->input_bits != 0 || d->output_bits != 0);
        // An enabled record counts if it names either bit depth; with both at zero it still counts
        // when the descriptor's first metadata word is 1.
        const bool applies =
            d != nullptr && d->enabled == 1 && (bits || (run_kernel != nullptr && run_kernel->metadata[0] == 1));
        // Set before the returns below, so a 1 from an earlier run cannot outlive the record that
        // caused it.
        table_applied = applies ? 1 : 0;
        if (!applies)
        {
            return 0;
        }
        // A decompanded sensor with no pedestal needs no correction.
        if (d->pedestal == 0)
        {
            // The flag stays at 1 here, so the per-frame step keeps this bypass and does not put
            // the tuning's levels back.
            bypass(words, 1);
            return 0;
        }
        // The sixteen positions share one pedestal, capped at the largest level: 20000 would be
        // stored as 16383.
        std::fill(words + level_words, words + level_words + 16,
                  static_cast<uint32_t>(std::min<int32_t>(d->pedestal, max_level)));
        words[0] = 1;
        bypass(words, 0);
        return 0;
    }

    int32_t ka_pac_compute_vyr_blc_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                             const ka_pal_black_level_input *levels,
                                             const ka_pal_black_level_table_input *table,
                                             const ka_pal_zeb_version_input *zeb, void *color_filter,
                                             const ka_pal_vyr_blc_correction_input *under, void *,
                                             PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        if (table_applied == 1)
        {
            return 0;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        if (color_filter == nullptr || zeb == nullptr || under == nullptr || (levels == nullptr && table == nullptr) ||
            (run_kernel != nullptr && run_kernel->enable == 0))
        {
            bypass(words, 1);
            return 0;
        }
        // The factor is 2 to the power of 15 minus the sensor's bit depth, so 10-bit data gets 32
        // and 12-bit data gets 8.
        const double scale = std::ldexp(1.0f, 15 - static_cast<int32_t>(sensor_depth(color_filter)));
        const auto q = [&](float level) {
            // The lower bound sits 2048 above INT32_MIN, which leaves room to subtract an
            // under-correction of up to 2048 without overflow. The final clamp turns a negative
            // result into 0.
            const int32_t scaled = ka_pal_level_fixed_exact(level, scale, INT32_MIN + 2048, INT32_MAX);
            return static_cast<uint32_t>(std::clamp(scaled - under->under_correction_level, 0, max_level));
        };
        const uint16_t code = ka_pal_cfa_order(color_filter);
        uint32_t *level = words + level_words;
        words[0] = 1;
        if (zeb->zeb_version >= 1 && table != nullptr)
        {
            for (int i = 0; i < 16; ++i)
            {
                level[i] = q(table->cc[i]);
            }
            // Codes from 256 up keep sixteen separate levels. Codes 128 to 131 have eight,
            // repeated into the upper half so that both halves agree. Other codes stay in mode 1.
            if (code >= 256)
            {
                words[0] = 2;
            }
            else if (code >= 128 && code <= 131)
            {
                words[0] = 2;
                std::copy(level, level + 8, level + 8);
            }
        }
        else if (levels != nullptr)
        {
            // Four channel levels go to positions 0, 1, 4 and 5, the top-left 2x2 of a 4x4 layout;
            // the rest are zero.
            const uint32_t rows[16] = {q(levels->cc1), q(levels->cc2), 0, 0, q(levels->cc3), q(levels->cc4), 0, 0};
            std::copy(rows, rows + 16, level);
        }
        bypass(words, 0);
        return 0;
    }

    uint8_t table_applied = 0; // the pedestal took the place of the tuning's levels
};

} // namespace pal

KA_PAL_CLASS_KERNEL(vyr_blc, pal::PalKernel_vyr_blc, pal::ka_pal_vyr_blc_output)
