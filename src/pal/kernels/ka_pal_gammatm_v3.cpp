// The gamma tone-map kernel: an OETF chosen by the output format (a built-in transfer curve, the tuning's own
// curve, the bypass curve, or in metadata mode 1 a 0.45 gamma over the tone map) or a step for the two-level
// image effect, and the global tone map, optionally attenuated by scene brightness.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_tone_internals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr int32_t effect_two_level = 64;
// Upper limit for the tone-map entries read, whatever size the input states.
constexpr uint32_t tonemap_entries = 2048;

// A built-in OETF: its segments and transfer curve.
struct oetf_row
{
    // Each segment has a start position, a start index in the table and a step, the base-2
    // logarithm of the spacing between entries. In the first row, the segment from 224 to 776 has
    // step 2, so it takes 552 / 4 = 138 entries and the next one starts at 112 + 138 = 250.
    uint32_t oetf;
    uint32_t count;
    uint32_t x_starts[8];
    uint32_t lut_starts[8];
    uint32_t steps[8];
    ka_pal_block_utils::transfer_curve curve;
};

using enum ka_pal_block_utils::transfer_curve;

// Rows with fewer than eight segments repeat their last one. The count covers the end point at
// 32768: in the last row, (32768 - 23872) / 64 = 139 entries follow index 1263, and one more makes
// 1403. Starts, steps and count must be changed together to keep this sum.
constexpr oetf_row oetf_rows[] = {
    {0,
     1537,
     {0, 224, 776, 2592, 8608, 28224, 32640, 32640},
     {0, 112, 250, 477, 853, 1466, 1535, 1535},
     {1, 2, 3, 4, 5, 6, 7, 7},
     srgb},
    {32,
     1537,
     {0, 696, 2512, 8992, 31936, 31936, 31936, 31936},
     {0, 174, 401, 806, 1523, 1523, 1523, 1523},
     {2, 3, 4, 5, 6, 6, 6, 6},
     bt709},
    {64,
     1537,
     {0, 106, 456, 1816, 3920, 7136, 13568, 26368},
     {0, 106, 281, 621, 884, 1085, 1286, 1486},
     {0, 1, 2, 3, 4, 5, 6, 7},
     hlg},
    {80,
     1537,
     {0, 44, 176, 632, 2304, 8416, 30208, 30208},
     {0, 44, 110, 224, 433, 815, 1496, 1496},
     {0, 1, 2, 3, 4, 5, 6, 6},
     power_256_563},
    {96,
     1437,
     {0, 40, 148, 584, 2080, 7616, 27264, 27264},
     {0, 40, 94, 203, 390, 736, 1350, 1350},
     {0, 1, 2, 3, 4, 5, 6, 6},
     power_1_2_2},
    {112,
     1403,
     {0, 58, 192, 640, 2176, 7168, 23872, 23872},
     {0, 58, 125, 237, 429, 741, 1263, 1263},
     {0, 1, 2, 3, 4, 5, 6, 6},
     power_1_2_4},
};

ka_pal_gamma_block make_oetf(const oetf_row &row)
{
    ka_pal_gamma_block b{};
    ka_pal_oetf_block(row.x_starts, row.lut_starts, row.steps, row.count, row.curve, &b);
    return b;
}

// Finds the finished table for a code, or null for a code without a row, which the caller turns
// into bypass. Tables are built for all rows on the first call and not changed afterwards, so the
// returned pointer stays valid. They share their index with oetf_rows.
const ka_pal_gamma_block *builtin_oetf(uint32_t oetf)
{
    static const std::vector<ka_pal_gamma_block> tables = [] {
        std::vector<ka_pal_gamma_block> t;
        for (const oetf_row &row : oetf_rows)
        {
            t.push_back(make_oetf(row));
        }
        return t;
    }();
    // Code 48 has no row of its own and uses the one for code 0.
    const uint32_t code = oetf == 48 ? 0 : oetf;
    for (size_t i = 0; i < std::size(oetf_rows); ++i)
    {
        if (oetf_rows[i].oetf == code)
        {
            return &tables[i];
        }
    }
    return nullptr;
}

// Metadata mode 1: a 0.45 gamma over the tone map, on the segmented layout.
void tone_map_gamma(void *payload, const ka_pal_gamma_tone_map_input &input)
{
    // An empty tone map counts as 2048 entries of 1.0, which leaves the plain 0.45 power curve.
    const uint32_t n = std::min(input.tone_map_lut_size, tonemap_entries);
    const uint32_t count = n == 0 ? tonemap_entries : n;
    // The index is limited because the upper neighbour can reach count itself, one past the last
    // entry, when the position is at the top of the range.
    const auto t = [&](uint32_t k) { return n == 0 ? 1.0f : input.tone_map[std::min(k, count - 1)]; };
    const uint16_t *positions = ka_pal_gammatm_v3_gamma_positions();
    auto block = std::make_unique<ka_pal_gamma_block>();
    ka_pal_gammatm_v3_segmented_layout(block.get());
    block->size = ka_pal_gamma_lut_entries;
    block->lut[0] = 0;
    // Entry 0 is set by hand above, and the loop ends one short of the segmented count; the fill
    // below supplies the rest.
    for (uint32_t j = 1; j < ka_pal_gamma_segmented_entries - 1; ++j)
    {
        // Brings the position to a scale of 0 to 256 and splits it into a whole part and a
        // fraction. Position 16384 gives 128 and fraction 0; with 2048 entries a is 1024, so v is
        // 0.5 times the tone-map value there. For a value of 1.0, the 0.45 power stores about
        // 23987.
        const float x = static_cast<float>(positions[j]) / 32768.0f * 256.0f;
        const float i = std::floor(x);
        const float f = x - i;
        // a and b are the tone-map indices on either side of the position, and v mixes the two
        // products by the fraction. At a whole position both indices agree and b has weight 0.
        const auto a = static_cast<uint32_t>(ka_pal_round(i * static_cast<float>(count) / 256.0f));
        const auto b = static_cast<uint32_t>(ka_pal_round(std::ceil(x) * static_cast<float>(count) / 256.0f));
        const float v =
            static_cast<float>(a) / 2048.0f * t(a) * (1.0f - f) + static_cast<float>(b) / 2048.0f * t(b) * f;
        block->lut[j] = ka_pal_round_to<uint32_t>(std::pow(v, 0.45f) * 32767.0f, 0u, 32767u);
    }
    // Repeats the last computed value to the end of the table, so no entry past the segments is
    // left at zero.
    std::fill(block->lut + ka_pal_gamma_segmented_entries - 1, block->lut + ka_pal_gamma_lut_entries,
              block->lut[ka_pal_gamma_segmented_entries - 2]);
    ka_pal_gammatm_v3_copy_gamma(payload, *block);
}

// Chooses the curve by code: 224 is bypass, 240 the tuning's own curve, and the rest are looked up
// among the built-in ones. Every path that fails falls back to the bypass curve, so the call ends
// with a gamma copied whatever the code is.
void oetf(void *payload, const ka_pal_gamma_tone_map_input &gamma, uint32_t code)
{
    if (code == 224)
    {
        ka_pal_gammatm_v3_copy_gamma(payload, ka_pal_gammatm_v3_default_gamma());
        return;
    }
    if (code == 240)
    {
        if (!gammatm_v3_internal(payload, gamma.gamma, gamma.gamma_lut_size))
        {
            ka_log_write(0, "REZIR: ERROR: gammatm_v3: failed to load custom oetf, defaulting to bypass.");
            ka_pal_gammatm_v3_copy_gamma(payload, ka_pal_gammatm_v3_default_gamma());
        }
        return;
    }
    if (const ka_pal_gamma_block *table = builtin_oetf(code))
    {
        ka_pal_gammatm_v3_copy_gamma(payload, *table);
        return;
    }
    ka_log_write(0, "REZIR: ERROR: gammatm_v3: unknown oetf selection, defaulting to bypass.");
    ka_pal_gammatm_v3_copy_gamma(payload, ka_pal_gammatm_v3_default_gamma());
}

// The brightness record: a u32 count of 8-word statistics entries at byte 16, the u16 statistics behind a pointer
// at byte 24, an offset at 32 and four levels at 52. The tone map reads the first three entries.
void tone_map(void *payload, const ka_pal_gamma_tone_map_input &gamma, const void *brightness,
              const ka_pal_exposure_input *exposure)
{
    // The tone map holds 2048 values; a count beyond that (an unvalidated input) reads no further.
    const uint32_t size = std::min(gamma.tone_map_lut_size, tonemap_entries);
    // Without entries to read, the default tone map is used and the brightness record is not
    // consulted.
    if (size == 0)
    {
        ka_pal_gammatm_v3_copy_tonemap(payload, ka_pal_gammatm_v3_default_tonemap());
        return;
    }
    const uint16_t *stats = nullptr;
    if (brightness != nullptr)
    {
        uint32_t entries = 0;
        std::memcpy(&entries, static_cast<const uint8_t *>(brightness) + 16, sizeof(entries));
        // Fewer entries than the three read: the plain tone map, never a read past the record's statistics.
        if (entries >= 3)
            std::memcpy(&stats, static_cast<const uint8_t *>(brightness) + 24, sizeof(stats));
    }
    // Reached with no brightness record, too few entries or a null statistics pointer: the
    // tuning's map is used without attenuation.
    if (stats == nullptr)
    {
        ka_pal_gammatm_v3_set_tonemap(payload, gamma.tone_map, size);
        return;
    }
    float c = 0.0f;
    float d[4] = {};
    std::memcpy(&c, static_cast<const uint8_t *>(brightness) + 32, sizeof(c));
    std::memcpy(d, static_cast<const uint8_t *>(brightness) + 52, sizeof(d));
    // Takes the largest of words 5, 13 and 21, the sixth word in each of the three entries, and
    // subtracts the offset. This is why fewer than three entries are refused above.
    const float m = static_cast<float>(std::max({stats[21], stats[13], stats[5]})) - c;
    const float t = d[3];
    // The excess counts against a level when d[3] lies above that level, and is otherwise 0. A
    // negative excess is raised to 0, and a divisor below 1 is replaced by 1, which also rules out
    // division by zero.
    const float sb = t > d[1] ? std::max(m, 0.0f) / std::max(1.0f, d[1]) : 0.0f;
    const float sa = t > d[0] ? std::max(m, 0.0f) / std::max(1.0f, d[0]) : 0.0f;
    const float gain = exposure != nullptr ? exposure->digital_gain[0] * exposure->analog_gain[0] : 1.0f;
    // The gain term grows with the logarithm and is capped at 1 from a gain of 16 upwards. A gain
    // of 4 gives 0.5, so e is 0.5 * d[2] + 1; with no exposure the gain is 1 and e is 1.
    const float e = std::min(1.0f, std::log2(gain) / 4.0f) * d[2] + 1.0f;
    const float a = sa * e + 1.0f;
    const float b = sb * e + 1.0f;
    std::vector<float> attenuated(tonemap_entries);
    for (uint32_t i = 0; i < tonemap_entries; ++i)
    {
        // Entries below 100 get an extra divisor that fades out towards entry 100. With no excess,
        // a and b are both 1, so entry 0 is divided by 2, entry 50 by 1.5, and entries from 100 on
        // are unchanged.
        const float g = i < 100 ? ((1.0f - static_cast<float>(i) / 100.0f) * b + 1.0f) * a : a;
        attenuated[i] = std::clamp(gamma.tone_map[i] / g, 0.0f, 4.0f);
    }
    // All 2048 values were worked out, but the map is handed over with the tuning's own size.
    ka_pal_gammatm_v3_set_tonemap(payload, attenuated.data(), size);
}

// The offset is in bytes. Copying with memcpy avoids writing through a cast pointer, whatever the
// type or alignment of the payload.
void put(void *payload, uint32_t offset, uint32_t value)
{
    std::memcpy(static_cast<uint8_t *>(payload) + offset, &value, sizeof(value));
}

} // namespace

int32_t ka_pal_compute_gammatm_v3(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gamma_tone_map_input *gamma,
                                  const ka_pal_gammatm_v3_input *order, const ka_pal_media_format_input *media,
                                  const ka_pal_color_effect_input *effect, void *brightness,
                                  const ka_pal_exposure_input *exposure, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: gammatm_v3: no valid output pointer.");
        return -1;
    }
    // Written before the inputs are tested, so an early return leaves the default record rather
    // than stale contents.
    ka_pal_set_output_defaults_gammatm_v3(output);
    // Brightness and exposure are not in this list because tone_map copes without them.
    if (run_kernel == nullptr || gamma == nullptr || order == nullptr || media == nullptr || effect == nullptr)
    {
        return 0;
    }
    if (run_kernel->enable == 0)
    {
        ka_pal_set_output_disabled_gammatm_v3(output);
        return 0;
    }
    constexpr uint32_t gtm_enable = 20, tm_mode = 6272, gamma_before_tm = 4;
    // Enable and mode are held at 0 while the curves are loaded, and get their final values after
    // the tone map is in place.
    put(output, gtm_enable, 0);
    put(output, tm_mode, 0);
    put(output, gamma_before_tm, static_cast<uint32_t>(order->gammaBeforeTM));
    const bool mode_1 = run_kernel->metadata[0] == 1;
    // The two-level effect has its own gamma, set at the end, so no other curve is prepared for
    // it.
    if (effect->effect != effect_two_level)
    {
        if (mode_1)
        {
            tone_map_gamma(output, *gamma);
        }
        else
        {
            oetf(output, *gamma, media->oetf);
        }
    }
    // Runs in both metadata modes and with the effect; mode 1 differs in leaving tm_mode at 0, its
    // gamma having the tone map multiplied in already.
    tone_map(output, *gamma, brightness, exposure);
    put(output, tm_mode, mode_1 ? 0 : 1);
    put(output, gtm_enable, 1);
    if (effect->effect == effect_two_level)
    {
        ka_pal_gammatm_v3_set_step_gamma(output, effect->brightness_level);
    }
    return 0;
}
