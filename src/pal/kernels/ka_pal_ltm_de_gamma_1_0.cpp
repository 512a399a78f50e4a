// The LTM de-gamma kernel class: the characterisation's de-gamma curve once per stream, and every frame the
// output curve of the stream's encoding (or of the two-level effect) and the tone table of the global tone map.
// A disabled kernel or a missing input clears only the enable word: the tables stay those of the last frame.
#include "pal/kernels/ka_pal_ltm_de_gamma_1_0.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_tone_internals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

namespace bu = ka_pal_block_utils;

constexpr int32_t effect_two_level = 64;
// The last of the 1345 points lands on full scale: index 1344 lies 960 steps of 32 past index 384,
// at 2048 + 30720 = 32768.
constexpr uint32_t custom_points = 1345;

// A piecewise-uniform table layout. Segment i begins at input x_start[i] and table entry
// index_start[i], and its entries lie 2^step[i] apart. Each start must follow from the segment
// before it: in the standard layout, segment 1 runs from 106 to 456 in steps of 2, which takes 175
// entries, so segment 2 starts at entry 106 + 175 = 281.
struct segments
{
    uint32_t x_start[8];
    uint32_t index_start[8];
    uint32_t step[8];
};
constexpr segments standard = {
    {0, 106, 456, 1816, 3920, 7136, 13568, 26368}, {0, 106, 281, 621, 884, 1085, 1286, 1486}, {0, 1, 2, 3, 4, 5, 6, 7}};
// Layouts with fewer than eight segments repeat their last one in the spare places. Entry 1536
// sits at 31936 + 13 * 64 = 32768, the same full scale that the standard layout reaches.
constexpr segments bt709 = {{0, 696, 2512, 8992, 31936, 31936, 31936, 31936},
                            {0, 174, 401, 806, 1523, 1523, 1523, 1523},
                            {2, 3, 4, 5, 6, 6, 6, 6}};
constexpr segments custom = {
    {0, 128, 256, 512, 1024, 2048, 2048, 2048}, {0, 128, 192, 256, 320, 384, 384, 384}, {0, 1, 2, 3, 4, 5, 5, 5}};
// Two steps of 16 and then steps of 32 put entry 1025 at 32768, which is why the two-level table
// counts 1026 entries.
constexpr segments two_level = {{0, 32, 32, 32, 32, 32, 32, 32}, {0, 2, 2, 2, 2, 2, 2, 2}, {4, 5, 5, 5, 5, 5, 5, 5}};
// The same six segments as custom, but with the steps ahead of the index starts. The two must
// change together: this one decides where the curve is sampled, the other is what the record says
// about those samples.
constexpr bu::segmented_scheme custom_scheme = {
    6, custom_points, {0, 128, 256, 512, 1024, 2048}, {0, 1, 2, 3, 4, 5}, {0, 128, 192, 256, 320, 384}};
// The tone table's 1419 positions on a 24-bit input: steps of 16, 32, 64, 128, 256, 512 and 16384.
constexpr bu::segmented_scheme tone_scheme = {7,
                                              ka_pal_ltm_tone_points,
                                              {0, 1024, 2048, 4096, 8192, 44032, 95232},
                                              {4, 5, 6, 7, 8, 9, 14},
                                              {0, 64, 96, 128, 160, 300, 400}};

// Thirteen knots bound twelve segments, each with a start value and a slope in 1/64. Segment 1
// rises 8192 over 10495 - 8192 = 2303, and 8192 * 64 / 2303 = 227.6 is stored as 227. From the
// second segment on, every start value is double the one before.
constexpr uint32_t degamma_x[13] = {0,     8192,  10495, 12798, 15100, 17400, 19696,
                                    21984, 24256, 26496, 28672, 30720, 32767};
constexpr uint32_t degamma_base[12] = {0,      8192,   16384,   32768,   65536,   131072,
                                       262144, 524288, 1048576, 2097152, 4194304, 8388608};
constexpr uint32_t degamma_slope[12] = {64, 227, 455, 911, 1823, 3653, 7332, 14768, 29959, 61680, 131072, 262144};

struct oetf_row
{
    uint32_t oetf;
    const segments &layout;
    bu::transfer_curve curve;
};
// The linear row must stay last: identity_row and the full-scale adjustment in oetf_table both
// find it by position, not by its code. Codes 0 and 48 select the same curve.
constexpr oetf_row oetf_rows[] = {
    {0, standard, bu::transfer_curve::srgb},
    {48, standard, bu::transfer_curve::srgb},
    {32, bt709, bu::transfer_curve::bt709},
    {64, standard, bu::transfer_curve::hlg},
    {80, standard, bu::transfer_curve::power_256_563},
    {96, standard, bu::transfer_curve::power_1_2_2},
    {112, standard, bu::transfer_curve::power_1_2_4},
    {224, standard, bu::transfer_curve::linear},
};

int32_t fixed(float v, int32_t lo, int32_t hi)
{
    return ka_pal_round_to<int32_t>(v, lo, hi);
}

// Builds the tables of all rows on the first call and keeps them for the life of the program; the
// static initialiser makes a concurrent first call wait for the result.
const ka_pal_gamma_block &oetf_table(const oetf_row &row)
{
    static const auto tables = [] {
        auto t = std::make_unique<std::array<ka_pal_gamma_block, std::size(oetf_rows)>>();
        for (size_t i = 0; i < std::size(oetf_rows); ++i)
        {
            const oetf_row &r = oetf_rows[i];
            ka_pal_oetf_block(r.layout.x_start, r.layout.index_start, r.layout.step, ka_pal_ltm_oetf_entries, r.curve,
                              &(*t)[i]);
        }
        // The identity's full-scale entry stays below the table's ceiling.
        (*t)[std::size(oetf_rows) - 1].lut[ka_pal_ltm_oetf_entries - 1] = 32766;
        return t;
    }();
    // The row's address gives the index, so the argument must be an element of oetf_rows itself; a
    // copy of a row would give a meaningless offset.
    return (*tables)[static_cast<size_t>(&row - oetf_rows)];
}

void put_segments(const segments &s, ka_pal_ltm_de_gamma_1_0_params *p)
{
    std::copy(std::begin(s.x_start), std::end(s.x_start), p->oetf_x_start);
    std::copy(std::begin(s.index_start), std::end(s.index_start), p->oetf_index_start);
    std::copy(std::begin(s.step), std::end(s.step), p->oetf_step_log2);
}

void put_builtin(const oetf_row &row, ka_pal_ltm_de_gamma_1_0_params *p)
{
    const ka_pal_gamma_block &t = oetf_table(row);
    put_segments(row.layout, p);
    std::copy(t.lut, t.lut + ka_pal_ltm_oetf_entries, p->oetf_table);
    p->oetf_count = ka_pal_ltm_oetf_entries;
}

const oetf_row &identity_row()
{
    return oetf_rows[std::size(oetf_rows) - 1];
}

// Samples a curve of n points onto p[0 .. count - 1] (position x scale maps to the curve's last point), the rest
// of the table's total entries at y scale - 1.
void resample(const float *s, uint32_t n, uint32_t total, int32_t hi, float x_scale, float y_scale,
              const int32_t *positions, uint32_t count, uint32_t *out)
{
    // The first and last samples are taken straight from the curve's ends, so rounding in the
    // position arithmetic cannot shift them.
    out[0] = static_cast<uint32_t>(fixed(y_scale * s[0], 0, hi));
    for (uint32_t k = 1; k + 1 < count; ++k)
    {
        // With n = 257 and an x scale of 32768, position 2080 gives 2080 * 256 / 32768 = 16.25, so
        // the result is 0.75 * s[16] + 0.25 * s[17].
        const float x = static_cast<float>(positions[k]) * static_cast<float>(n - 1) / x_scale;
        // Both indices are held to n - 1. That also covers a curve of a single point, where x is 0
        // and each sample reads s[0].
        const uint32_t i = std::min(static_cast<uint32_t>(x), n - 1);
        const float f = x - static_cast<float>(i);
        out[k] = static_cast<uint32_t>(fixed(((1.0f - f) * s[i] + f * s[std::min(i + 1, n - 1)]) * y_scale, 0, hi));
    }
    out[count - 1] = static_cast<uint32_t>(fixed(y_scale * s[n - 1], 0, hi));
    std::fill(out + count, out + total, static_cast<uint32_t>(y_scale) - 1);
}

void custom_oetf(const ka_pal_gamma_tone_map_input &gamma, ka_pal_ltm_de_gamma_1_0_params *p)
{
    const uint32_t n = gamma.gamma_lut_size;
    // Interpolation needs at least two points, and a count above 2048 is refused rather than
    // shortened. The fallback replaces the segments along with the table, so the record stays
    // consistent.
    if (n < 2 || n > 2048)
    {
        ka_log_write(0, "REZIR: ERROR: ltm_de_gamma_1_0: failed to load custom oetf, defaulting to bypass.");
        put_builtin(identity_row(), p);
        return;
    }
    put_segments(custom, p);
    // Curves of these two sizes are copied entry by entry without interpolation. A value of 1.0
    // scales to 32768 and is limited to 32767, which also fills the entries past a 1345-point
    // curve.
    if (n == custom_points || n == ka_pal_ltm_oetf_entries)
    {
        for (uint32_t k = 0; k < ka_pal_ltm_oetf_entries; ++k)
        {
            p->oetf_table[k] = k < n ? static_cast<uint32_t>(fixed(32768.0f * gamma.gamma[k], 0, 32767)) : 32767u;
        }
        p->oetf_count = n;
        return;
    }
    static const auto positions = [] {
        std::array<int32_t, custom_points> a{};
        bu::segmented_positions(custom_scheme, a.data());
        return a;
    }();
    // Writes 1345 samples and pads the other 192 entries, so no entry keeps a value from an
    // earlier frame.
    resample(gamma.gamma, n, ka_pal_ltm_oetf_entries, 32767, 32768.0f, 32768.0f, positions.data(), custom_points,
             p->oetf_table);
    p->oetf_count = custom_points;
}

void oetf(const ka_pal_gamma_tone_map_input &gamma, const ka_pal_media_format_input &media,
          const ka_pal_color_effect_input &effect, ka_pal_ltm_de_gamma_1_0_params *p)
{
    p->oetf_lut_enable = 1;
    // The effect is tested before the media encoding and therefore overrides it, custom curves
    // included.
    if (effect.effect == effect_two_level)
    {
        // The level is a fraction of the 1026 entries. A level of 0.5 gives 513: entries 0 to 512
        // are 0 and the rest 32767, and entry 513 sits at 32 + 511 * 32 = 16384, half of full
        // scale. Level 0 makes every entry 32767.
        const auto threshold = ka_pal_trunc_to<uint32_t>(effect.brightness_level * 1026.0f, 0u, 1026u);
        for (uint32_t k = 0; k < ka_pal_ltm_oetf_entries; ++k)
        {
            p->oetf_table[k] = k < 1026 && k < threshold ? 0u : 32767u;
        }
        p->oetf_count = 1026;
        put_segments(two_level, p);
        return;
    }
    if (media.oetf == ka_pal_block_utils::media_format_custom)
    {
        custom_oetf(gamma, p);
        return;
    }
    for (const oetf_row &row : oetf_rows)
    {
        if (row.oetf == media.oetf)
        {
            put_builtin(row, p);
            return;
        }
    }
    // An unknown code still yields a complete table, the linear one, and the frame goes on.
    ka_log_write(0, "REZIR: ERROR: ltm_de_gamma_1_0: unknown oetf selection, defaulting to bypass.");
    put_builtin(identity_row(), p);
}

void tone(const ka_pal_gamma_tone_map_input &gamma, ka_pal_ltm_de_gamma_1_0_params *p)
{
    constexpr uint32_t x_start[7] = {0, 393216, 786432, 1048576, 2097152, 8388608, 16760832};
    constexpr uint32_t index_start[7] = {0, 48, 96, 128, 256, 1024, 2046};
    constexpr uint32_t step[7] = {13, 13, 13, 13, 13, 13, 14};
    std::copy(std::begin(x_start), std::end(x_start), p->tone_x_start);
    std::copy(std::begin(index_start), std::end(index_start), p->tone_index_start);
    std::copy(std::begin(step), std::end(step), p->tone_step_log2);
    p->tone_reserved = 0;
    // The tone map holds 2048 gains; a larger count reads no further than its last.
    const uint32_t n = std::min(gamma.tone_map_lut_size, 2048u);
    if (n == 0)
    {
        // Without a tone map the gain is 1.0 throughout, which is 1024 in the table's scale.
        std::fill(std::begin(p->tone_table), std::end(p->tone_table), 1024u);
        p->tone_count = 2048;
        return;
    }
    static const auto positions = [] {
        std::array<int32_t, ka_pal_ltm_tone_points> a{};
        bu::segmented_positions(tone_scheme, a.data());
        return a;
    }();
    // Positions run over a 24-bit input, hence 16777216, and gains are stored in 1/1024. The limit
    // of 524287 caps a gain just below 512.
    resample(gamma.tone_map, n, ka_pal_ltm_tone_entries, 524287, 16777216.0f, 1024.0f, positions.data(),
             ka_pal_ltm_tone_points, p->tone_table);
    p->tone_count = ka_pal_ltm_tone_points;
}

} // namespace

namespace pal
{

class ka_pal_ltm_de_gamma_1_0_output : public PalOutput<ka_pal_ltm_de_gamma_1_0_params>
{
};

class PalKernel_ltm_de_gamma_1_0 : public PalClassKernel<PalKernel_ltm_de_gamma_1_0, ka_pal_ltm_de_gamma_1_0_output,
                                                         ka_pal_kernel_of("ltm_de_gamma_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_ltm_de_gamma_1_0::degamma, nullptr},
            {&PalKernel_ltm_de_gamma_1_0::perFrame, &PalKernel_ltm_de_gamma_1_0::alwaysChanged},
        }};
    }

    // Fills only the de-gamma words and their flags. The enable word is left to perFrame, which
    // writes it on every enabled frame.
    int32_t degamma(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gamma_tone_map_input *gamma,
                    const ka_pal_media_format_input *media, const ka_pal_color_effect_input *effect,
                    const ka_pal_ltm_de_gamma_1_0_input *ltm, void *object, PalOutputObject *output)
    {
        ka_pal_ltm_de_gamma_1_0_params *p = nullptr;
        if (!ready(run_kernel, gamma, media, effect, ltm, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        // The object arrives untyped, so whatever is bound to this argument must really be a
        // ka_pal_ltm_degamma_object.
        const auto *cmc = static_cast<const ka_pal_ltm_degamma_object *>(object);
        // The copies below have fixed lengths of 13, 12 and 12, so a curve with any other segment
        // count is not read and the built-in one takes its place.
        if (cmc != nullptr && cmc->valid == 1 && cmc->count == 12 && cmc->knots != nullptr && cmc->starts != nullptr &&
            cmc->slopes != nullptr)
        {
            p->cmc_curve_valid = 1;
            std::copy(cmc->knots, cmc->knots + 13, p->degamma_x);
            std::copy(cmc->starts, cmc->starts + 12, p->degamma_base);
            std::copy(cmc->slopes, cmc->slopes + 12, p->degamma_slope);
            p->degamma_param = cmc->param;
            p->degamma_param_set = cmc->param != 0 ? 1 : 0;
            return 0;
        }
        // The flag records which curve is in the record: 0 for the built-in one, 1 for the
        // object's.
        p->cmc_curve_valid = 0;
        std::copy(std::begin(degamma_x), std::end(degamma_x), p->degamma_x);
        std::copy(std::begin(degamma_base), std::end(degamma_base), p->degamma_base);
        std::copy(std::begin(degamma_slope), std::end(degamma_slope), p->degamma_slope);
        p->degamma_param = 0;
        p->degamma_param_set = 0;
        return 0;
    }

    int32_t perFrame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gamma_tone_map_input *gamma,
                     const ka_pal_media_format_input *media, const ka_pal_color_effect_input *effect,
                     const ka_pal_ltm_de_gamma_1_0_input *ltm, void *, PalOutputObject *output)
    {
        ka_pal_ltm_de_gamma_1_0_params *p = nullptr;
        if (!ready(run_kernel, gamma, media, effect, ltm, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        // Set again on each frame because ready clears it when the kernel is disabled or an input
        // is missing; without this the block would stay off after such a frame.
        p->enable = 1;
        p->tone_lut_enable = 1;
        tone(*gamma, p);
        p->enable_ltm_de = static_cast<uint32_t>(ltm->enable_ltm_de);
        oetf(*gamma, *media, *effect, p);
        return 0;
    }

  private:
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gamma_tone_map_input *gamma,
                      const ka_pal_media_format_input *media, const ka_pal_color_effect_input *effect,
                      const ka_pal_ltm_de_gamma_1_0_input *ltm, PalOutputObject *output,
                      ka_pal_ltm_de_gamma_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        // One missing input is enough to switch the block off, even one that the calling entry
        // does not use itself, since both entries share this test.
        if (run_kernel == nullptr || gamma == nullptr || media == nullptr || effect == nullptr || ltm == nullptr ||
            run_kernel->enable == 0)
        {
            (*p)->enable = 0;
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(ltm_de_gamma_1_0, pal::PalKernel_ltm_de_gamma_1_0, pal::ka_pal_ltm_de_gamma_1_0_output)
