/*
 * Packs control results into fixed-size binary records in a caller's byte buffer, and fills two
 * caller structures from a list of run kernels. A record writer checks its pointers before the
 * first byte goes out, writes the header, then places payload fields at fixed byte offsets through
 * Put and P. It is not told how much room is left, so the record's full size must be available at
 * the write position. The writers that depend on exposure reach their input through
 * ka_isp_vyr_first_exposure. Nothing is kept between calls, so records can be built in any order.
 */
#include "ispctl/ka_isp_vyr_records.h"

#include "imath/ka_ulo_color_order.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The byte count comes from T, so callers name T where the source type may differ from the stored
// word. The memcpy makes any offset valid whatever its alignment, and bytes go out in native
// order.
template <typename T> void Put(uint8_t *at, uint32_t offset, T value)
{
    std::memcpy(at + offset, &value, sizeof value);
}

// Payload offsets start after the 8-byte header.
constexpr uint32_t P(uint32_t payload_offset)
{
    return 8 + payload_offset;
}

// Does no null check: callers must pass a valid position and four readable floats. The 8-byte
// header and 16 payload bytes make up the 24 of ka_isp_vyr_size_gains.
uint32_t WriteFour(uint8_t *at, uint32_t id, const float values[4])
{
    ka_isp_vyr_write_record_header(at, id, ka_isp_vyr_size_gains);
    std::memcpy(at + P(0), values, 16);
    return ka_isp_vyr_size_gains;
}

// A gamma or tone-map table: its entries when they fit, the whole table cleared when they do not.
void PutTable(uint8_t *at, uint32_t offset, const float *table, uint32_t size)
{
    // A table of exactly 2048 entries is still copied, while 2049 clears all 8192 bytes. A null or
    // empty table leaves the area as it was, and a short one leaves the bytes after its last
    // entry.
    if (size > ka_isp_vyr_gamma_lut_max)
        std::memset(at + offset, 0, ka_isp_vyr_gamma_lut_max * 4);
    else if (table != nullptr && size != 0)
        std::memcpy(at + offset, table, size * 4ull);
}

} // namespace

// The size counts the header too, so it equals the distance to the end of the record. The position
// must not be null.
void ka_isp_vyr_write_record_header(uint8_t *at, uint32_t id, uint32_t size)
{
    Put(at, 0, id);
    Put(at, 4, size);
}

// A null result still yields a record, with unit gains. The white-balance writer below differs: it
// writes nothing when its gains are missing.
uint32_t ka_isp_vyr_write_pa_gains(uint8_t *at, const ka_ulo_pa_output *pa)
{
    if (at == nullptr)
        return 0;
    static constexpr float kUnit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    return WriteFour(at, ka_isp_vyr_id_pa_gains, pa != nullptr ? pa->channel_gains : kUnit);
}

uint32_t ka_isp_vyr_write_wb_gains(uint8_t *at, const float gains[4])
{
    if (at == nullptr || gains == nullptr)
        return 0;
    return WriteFour(at, ka_isp_vyr_id_wb_gains, gains);
}

// Copies the whole 4x4 pattern, 16 floats in 64 bytes; ka_isp_vyr_write_black_levels reduces the
// same input to one level per channel.
uint32_t ka_isp_vyr_write_black_level_pattern(uint8_t *at, const float black_levels[16])
{
    if (at == nullptr || black_levels == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_black_level_pattern, ka_isp_vyr_size_black_level_pattern);
    std::memcpy(at + P(0), black_levels, 64);
    return ka_isp_vyr_size_black_level_pattern;
}

uint32_t ka_isp_vyr_write_black_levels(uint8_t *at, const float black_levels[16], int32_t color_order)
{
    if (at == nullptr || black_levels == nullptr)
        return 0;
    // Fallback for a colour order the setup rejects: the pattern's top-left 2x2 block, row by row.
    // It matches a layout with gr at (0,0), r at (1,0), b at (0,1) and gb at (1,1).
    float cc[4] = {black_levels[0], black_levels[1], black_levels[4], black_levels[5]};
    ka_ulo_channel_positions positions{};
    if (ka_ulo_color_order_setup(color_order, &positions) == ka_err_none)
    {
        // The masks fold a position into the 4x4 tile, so the index stays within 0 to 15. Position
        // (5,1) becomes (1,1) and reads entry 5.
        const auto level = [&](ka_ulo_xy p) { return black_levels[(p.x & 3) + 4 * (p.y & 3)]; };
        // The record's channel order is gr, r, b, gb, wherever the channels sit in the pattern.
        cc[0] = level(positions.gr);
        cc[1] = level(positions.r);
        cc[2] = level(positions.b);
        cc[3] = level(positions.gb);
    }
    return WriteFour(at, ka_isp_vyr_id_black_levels, cc);
}

// These levels are unsigned integers, so they are copied here rather than through WriteFour, which
// takes floats. The record has the same 24-byte shape.
uint32_t ka_isp_vyr_write_hdr_black_levels(uint8_t *at, const uint32_t levels[4])
{
    if (at == nullptr || levels == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_hdr_black_levels, ka_isp_vyr_size_gains);
    std::memcpy(at + P(0), levels, 16);
    return ka_isp_vyr_size_gains;
}

// The caller supplies the id, so one layout serves several inputs. The level is unsigned and the
// strength signed, and both go in unchecked.
uint32_t ka_isp_vyr_write_level_strength(uint8_t *at, uint32_t id, uint32_t level, int32_t strength)
{
    if (at == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, id, ka_isp_vyr_size_level_strength);
    Put(at, P(0), level);
    Put(at, P(4), strength);
    return ka_isp_vyr_size_level_strength;
}

// The bypass word at payload offset 0 is not written and keeps the buffer's value.
uint32_t ka_isp_vyr_write_ir_model(uint8_t *at, const ka_ulo_pa_color_params *model)
{
    if (at == nullptr || model == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_ir_model, ka_isp_vyr_size_ir_model);
    // At most 16 entries fit an array. A null entry list counts as empty, but the grid indices are
    // still written.
    const uint32_t n = model->entries != nullptr ? std::min<uint32_t>(model->entry_count, 16) : 0;
    // Seven arrays of 16 words after the bypass word: sigma, offset, height, width, max, base, grid indices.
    const auto array = [](uint32_t k, uint32_t i) { return P(4 + 64 * k + 4 * i); };
    // Turns a list of entries into separate arrays. Entry 2's height, for example, lands at
    // payload offset 4 + 64 * 2 + 4 * 2 = 140. Slots from n on are left alone.
    for (uint32_t i = 0; i < n; ++i)
    {
        const ka_ulo_pa_ir_model_entry &e = model->entries[i];
        Put<uint32_t>(at, array(0, i), e.sigma);
        Put<uint32_t>(at, array(1, i), e.offset);
        Put<uint32_t>(at, array(2, i), e.height);
        Put<uint32_t>(at, array(3, i), e.width);
        Put<uint32_t>(at, array(4, i), e.max);
        Put<uint32_t>(at, array(5, i), e.base);
    }
    // All 16 grid indices go out whatever the entry count, into the seventh array, which starts at
    // payload offset 388.
    for (uint32_t k = 0; k < 16; ++k)
        Put<int32_t>(at, array(6, k), model->grid_indices[k]);
    return ka_isp_vyr_size_ir_model;
}

uint32_t ka_isp_vyr_write_image_effects(uint8_t *at, uint32_t effect, float brightness_level, float saturation_factor,
                                        const int8_t manual[4])
{
    if (at == nullptr || manual == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_image_effects, ka_isp_vyr_size_image_effects);
    Put(at, P(0), effect);
    Put(at, P(4), brightness_level);
    Put(at, P(8), saturation_factor);
    // Each signed byte is widened to a 32-bit word with its sign kept, so -5 is stored as -5 and
    // not as 251.
    for (uint32_t i = 0; i < 4; ++i)
        Put<int32_t>(at, P(12 + 4 * i), manual[i]);
    return ka_isp_vyr_size_image_effects;
}

// Code 0 and codes above 7 fall back to 112; code 3 gives 64. The range test also keeps the index
// inside the eight-entry table.
uint32_t ka_isp_vyr_media_format_code(uint32_t format_code)
{
    static constexpr uint32_t kCodes[] = {112, 32, 48, 64, 80, 84, 128, 144};
    return format_code >= 1 && format_code <= 7 ? kCodes[format_code] : 112;
}

uint32_t ka_isp_vyr_write_acm(uint8_t *at, const ka_ulo_pa_sector_matrices *acm)
{
    if (at == nullptr || acm == nullptr)
        return 0;
    // Read as signed: a negative count is stored as it is but treated as no sectors when matrices
    // and keys are copied.
    const int32_t sectors = static_cast<int32_t>(acm->num_sectors);
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_acm, ka_isp_vyr_size_acm);
    Put<uint32_t>(at, P(0), 0);
    Put<int32_t>(at, P(4), sectors);
    const uint32_t used = sectors > 0 ? static_cast<uint32_t>(sectors) : 0;
    // A sector matrix takes 36 bytes, so 24 of them fill payload offsets 8 to 871, right up to the
    // keys. A larger count clears that whole area instead of copying part of it.
    if (used > ka_isp_vyr_acm_sector_max)
        std::memset(at + P(8), 0, ka_isp_vyr_acm_sector_max * 36);
    else if (acm->matrices != nullptr && used != 0)
        std::memcpy(at + P(8), acm->matrices, used * 36ull);
    // The cap of 24 keeps the keys within offsets 872 to 967, so they cannot run into the format
    // word at 968. Keys are stored as floats.
    if (acm->sector_keys != nullptr)
        for (uint32_t i = 0; i < std::min(used, ka_isp_vyr_acm_sector_max); ++i)
            Put(at, P(872 + 4 * i), static_cast<float>(acm->sector_keys[i]));
    Put(at, P(968), ka_isp_vyr_media_format_code(acm->color_space));
    return ka_isp_vyr_size_acm;
}

uint32_t ka_isp_vyr_write_ccm(uint8_t *at, const ka_ulo_pa_output *pa)
{
    if (at == nullptr || pa == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_ccm, ka_isp_vyr_size_ccm);
    std::memcpy(at + P(0), pa->color_matrix, 36);
    // The colour space goes in as it is, without the mapping the ACM record applies, and is 0 when
    // there are no sector matrices.
    Put<uint32_t>(at, P(36), pa->sector_matrices != nullptr ? pa->sector_matrices->color_space : 0);
    return ka_isp_vyr_size_ccm;
}

uint32_t ka_isp_vyr_write_digital_gain(uint8_t *at, float gain)
{
    if (at == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_digital_gain, ka_isp_vyr_size_digital_gain);
    Put(at, P(0), gain);
    return ka_isp_vyr_size_digital_gain;
}

// The offsets follow from the 8192-byte table area: first table at 0, its size at 8192, second
// table at 8196, its size at 16388, base gamma at 16392. Changing ka_isp_vyr_gamma_lut_max would
// shift all but the first.
uint32_t ka_isp_vyr_write_gamma(uint8_t *at, const ka_ulo_gbce_output *gbce)
{
    if (at == nullptr || gbce == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_gamma, ka_isp_vyr_size_gamma);
    PutTable(at, P(0), gbce->gamma_lut_2, gbce->gamma_lut_size);
    // Stores the source's entry count unchanged, even when PutTable cleared the table because the
    // count was too large.
    Put(at, P(8192), gbce->gamma_lut_size);
    PutTable(at, P(8196), gbce->tone_map_lut, gbce->tone_map_lut_size);
    Put(at, P(16388), gbce->tone_map_lut_size);
    Put(at, P(16392), gbce->base_gamma);
    return ka_isp_vyr_size_gamma;
}

// The view must have 224 readable bytes; its content is copied without being interpreted.
uint32_t ka_isp_vyr_write_gdc5_view(uint8_t *at, const uint8_t *view)
{
    if (at == nullptr || view == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_gdc5_view, ka_isp_vyr_size_gdc5_view);
    std::memcpy(at + P(0), view, 224);
    return ka_isp_vyr_size_gdc5_view;
}

// The record holds the radius first and then the centre, which differs from the parameter order.
uint32_t ka_isp_vyr_write_stats_circle(uint8_t *at, uint32_t center_x, uint32_t center_y, uint32_t radius)
{
    if (at == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_stats_circle, ka_isp_vyr_size_stats_circle);
    Put(at, P(0), radius);
    Put(at, P(4), center_x);
    Put(at, P(8), center_y);
    return ka_isp_vyr_size_stats_circle;
}

// The three outputs must not be null, and they stay untouched when the result is false.
bool ka_isp_vyr_stats_circle(const ka_cmc *cmc, uint32_t *center_x, uint32_t *center_y, uint32_t *radius)
{
    if (cmc == nullptr || cmc->image_circle == nullptr)
        return false;
    const uint8_t *record = cmc->image_circle;
    uint32_t size = 0;
    std::memcpy(&size, record, 4);
    // The radius ends at byte 32, so a record that declares fewer bytes cannot hold the circle.
    if (size < 32)
        return false;
    // The centre is stored as two 16-bit values and widened for the caller, while the radius is
    // already 32 bits wide.
    uint16_t x = 0, y = 0;
    std::memcpy(&x, record + 24, 2);
    std::memcpy(&y, record + 26, 2);
    std::memcpy(radius, record + 28, 4);
    *center_x = x;
    *center_y = y;
    return true;
}

// Can return null even when there are exposures, if the first lacks its parameter record. The
// pointer refers to the input's own data, not to a copy.
const ka_ulo_ae_exposure_params *ka_isp_vyr_first_exposure(const ka_ulo_ae_output *ae)
{
    if (ae == nullptr || ae->exposures == nullptr || ae->num_exposures == 0)
        return nullptr;
    return ae->exposures[0].exposure;
}

bool ka_isp_vyr_digital_stage(const ka_ulo_ae_exposure_params *params, float *gain)
{
    if (params == nullptr)
        return false;
    // The cap stops an oversized stage count from reading past the stages.
    const uint32_t stages = std::min(params->num_stages, ka_ulo_max_gain_stages);
    // The first digital stage wins and later ones are not looked at. Without one, *gain keeps its
    // value.
    for (uint32_t s = 0; s < stages; ++s)
        if (params->stages[s].kind == ka_isp_vyr_gain_stage_digital)
        {
            *gain = params->stages[s].gain;
            return true;
        }
    return false;
}

uint32_t ka_isp_vyr_write_exposures(uint8_t *at, const ka_ulo_ae_output *ae)
{
    // Looked up before the position check because it copes with a null input. A non-null result
    // also proves there is at least one exposure, which the n - 1 index below relies on.
    const ka_ulo_ae_exposure_params *first = ka_isp_vyr_first_exposure(ae);
    if (at == nullptr || first == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_exposures, ka_isp_vyr_size_exposures);
    // Payload: count, exposure_times[10] at 4, exposure_ratios[10] at 44, exposure_time_us[10] at 84,
    // analog_gain[10] at 124, digital_gain[10] at 164, then converged, HDR mode and the digital-gain flag.
    std::memset(at + P(4), 0, 16);
    // Covers the three arrays of ten words at offsets 84 to 203, so slots that get no exposure
    // read 0 there.
    std::memset(at + P(84), 0, 120);
    float stage_gain = 0.0f;
    // Decided from exposure 0 alone: if it has a digital stage, that stage's gain replaces the
    // digital gain of every exposure written below.
    const bool in_zeb = ka_isp_vyr_digital_stage(first, &stage_gain);
    Put<uint32_t>(at, P(212), in_zeb ? 1 : 0);
    // Entries past the tenth have no room in the record.
    const uint32_t n = std::min(ae->num_exposures, ka_isp_vyr_exposure_max);
    Put(at, P(0), n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // An exposure without its parameter record is skipped but still counted, so later
        // exposures keep their index.
        const ka_ulo_ae_exposure_params *p = ae->exposures[i].exposure;
        if (p == nullptr)
            continue;
        Put(at, P(4 + 4 * i), p->total_target_exposure);
        Put(at, P(84 + 4 * i), p->exposure_time);
        Put(at, P(124 + 4 * i), p->analog_gain);
        Put(at, P(164 + 4 * i), in_zeb ? stage_gain : p->digital_gain);
    }
    Put<uint32_t>(at, P(204), ae->exposures[0].converged);
    // Keeps bit 3 in place, so the word reads 0 or 8, not 0 or 1.
    Put<uint32_t>(at, P(208), ae->hints & 8u);
    // Ratios are relative to the last exposure: totals of 100, 400 and 1600 give 16, 4 and 1. With
    // more than ten exposures, entry n - 1 is not the last one, so no ratios are written. The loop
    // also stops at the first missing parameter record.
    const ka_ulo_ae_exposure_params *last = ae->exposures[n - 1].exposure;
    if (last != nullptr && ae->num_exposures <= ka_isp_vyr_exposure_max)
        for (uint32_t i = 0; i < n && ae->exposures[i].exposure != nullptr; ++i)
        {
            const uint32_t total = ae->exposures[i].exposure->total_target_exposure;
            Put(at, P(44 + 4 * i),
                total != 0 ? static_cast<float>(last->total_target_exposure) / static_cast<float>(total) : 0.0f);
        }
    return ka_isp_vyr_size_exposures;
}

// Computes the same ratios as ka_isp_vyr_write_exposures, but reports a missing parameter record
// as an error instead of stopping quietly.
ka_err ka_isp_vyr_exposure_ratios(const ka_ulo_ae_output *ae, float out[10])
{
    if (ae == nullptr || ae->exposures == nullptr || out == nullptr || ae->num_exposures > ka_isp_vyr_exposure_max)
        return ka_err_argument;
    const uint32_t n = ae->num_exposures;
    if (n == 0)
        return ka_err_none;
    // Checked before the loop, so a missing last record fails with nothing written to out.
    const ka_ulo_ae_exposure_params *last = ae->exposures[n - 1].exposure;
    if (last == nullptr)
        return ka_err_argument;
    for (uint32_t i = 0; i < n; ++i)
    {
        const ka_ulo_ae_exposure_params *p = ae->exposures[i].exposure;
        if (p == nullptr)
            return ka_err_argument;
        // A zero total gives 0 rather than a division by zero.
        out[i] = p->total_target_exposure != 0
                     ? static_cast<float>(last->total_target_exposure) / static_cast<float>(p->total_target_exposure)
                     : 0.0f;
    }
    return ka_err_none;
}

uint32_t ka_isp_vyr_write_debug_info(uint8_t *at, uint32_t run_count)
{
    if (at == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_debug_info, ka_isp_vyr_size_debug_info);
    Put(at, P(0), run_count);
    return ka_isp_vyr_size_debug_info;
}

// The 64-bit timestamp fills the whole 8-byte payload.
uint32_t ka_isp_vyr_write_call_info(uint8_t *at, uint64_t timestamp)
{
    if (at == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_call_info, ka_isp_vyr_size_call_info);
    Put(at, P(0), timestamp);
    return ka_isp_vyr_size_call_info;
}

uint32_t ka_isp_vyr_write_af_blending(uint8_t *at, const ka_ulo_ae_output *ae)
{
    const ka_ulo_ae_exposure_params *first = ka_isp_vyr_first_exposure(ae);
    if (at == nullptr || first == nullptr)
        return 0;
    // The weight is 0 up to a gain of 4, rises linearly and reaches 128 at 16. A gain of 7 gives 3
    // / 12 * 128 = 32; fractions are cut off.
    const float g = first->analog_gain;
    uint32_t weight = 0;
    if (g >= 16.0f)
        weight = 128;
    else if (g > 4.0f)
        weight = static_cast<uint32_t>((g - 4.0f) / 12.0f * 128.0f);
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_af_blending, ka_isp_vyr_size_af_blending);
    Put(at, P(0), weight);
    return ka_isp_vyr_size_af_blending;
}

uint32_t ka_isp_vyr_write_media_format(uint8_t *at, uint32_t m)
{
    if (at == nullptr)
        return 0;
    // oetf, csc, colorspace, whitepoint, sampling_lattice, co_siting, coding_format by format family.
    struct Family
    {
        uint32_t codes[7];
    };
    const auto in = [m](std::initializer_list<uint32_t> list) {
        return std::find(list.begin(), list.end(), m) != list.end();
    };
    // A code outside the families below still produces a record, with these seven codes left at 0.
    Family f{};
    const bool odd = (m & 1u) != 0; // the 4:2:0 variants of the 80 to 103 families
    if (in({32, 34}))
        f = {{32, 32, 32, 64, 32, 64, 32}};
    else if (in({48, 50}))
        f = {{32, 48, 48, 64, 32, 64, 32}};
    else if (in({64, 66}))
        f = {{32, 48, 48, 64, 32, 64, 48}};
    else if (m >= 80 && m <= 83)
        f = {{32, 64, 64, 64, 32, 32, odd ? 64u : 48u}};
    else if (m >= 96 && m <= 99)
        f = {{64, 80, 80, 64, 32, 32, odd ? 64u : 48u}};
    else if (m >= 100 && m <= 103)
        f = {{64, 84, 84, 64, 32, 32, odd ? 64u : 48u}};
    else if (m == 128)
        f = {{48, 112, 112, 64, 32, 48, 32}};
    else if (in({224, 226}))
        f = {{224, 224, 112, 64, 32, 48, 32}};
    else if (m == 240)
        f = {{240, 240, 0, 0, 0, 0, 0}};
    // Chosen separately from the family. Code 83 takes the 80 to 83 family with a last code of 64
    // because it is odd, and range 32. Codes in neither list, such as 240, keep 0.
    uint32_t range = 0;
    if (in({2, 34, 50, 66, 82, 83, 98, 99, 102, 103, 226}))
        range = 32;
    else if (in({32, 48, 64, 80, 81, 96, 97, 100, 101, 128, 224}))
        range = 64;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_media_format, ka_isp_vyr_size_media_format);
    // The range sits between the sixth and seventh family codes, so the seventh is written apart
    // at offset 28. These eight words are all that is set in this large record.
    for (uint32_t i = 0; i < 6; ++i)
        Put(at, P(4 * i), f.codes[i]);
    Put(at, P(24), range);
    Put(at, P(28), f.codes[6]);
    return ka_isp_vyr_size_media_format;
}

// Takes nine 32-bit coefficients, 36 bytes, copied in the order given.
uint32_t ka_isp_vyr_write_rgb2yuv(uint8_t *at, const int32_t *coefficients)
{
    if (at == nullptr || coefficients == nullptr)
        return 0;
    ka_isp_vyr_write_record_header(at, ka_isp_vyr_id_rgb2yuv, ka_isp_vyr_size_rgb2yuv);
    std::memcpy(at + P(0), coefficients, 36);
    return ka_isp_vyr_size_rgb2yuv;
}

// Spans of 1080 over 720 give 98304 / 65536 = 1.5. Spans of 540 over 1080 would give 0.5 and are
// raised to 1.0.
float ka_isp_vyr_scale_q16(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    constexpr float kLow = 65536.0f, kHigh = 2097151.0f;
    const float num = (static_cast<float>(a) - (static_cast<float>(b) + static_cast<float>(c))) * 65536.0f;
    const float den = static_cast<float>(d) - (static_cast<float>(e) + static_cast<float>(f));
    // A zero or negative span has no ratio: it holds to the nearest bound rather than converting an infinity.
    float q = den != 0.0f ? std::floor(num / den) : (num > 0.0f ? kHigh : kLow);
    // Written as a negated comparison so that a NaN would also land on the low bound. After both
    // limits the value fits the integer cast and converts back to float exactly.
    if (!(q >= kLow))
        q = kLow;
    else if (q > kHigh)
        q = kHigh;
    return static_cast<float>(static_cast<int32_t>(q)) / 65536.0f;
}

void ka_isp_vyr_fill_stream_info(ka_isp_vyr_stream_info *info, uint32_t count, const ka_isp_vyr_run_kernels *kernels,
                                 const uint8_t *stream_crop, const uint8_t *sensor_frame)
{
    if (info == nullptr)
        return;
    // Set, along with the crop, before the kernel list is looked at, so both are filled even
    // without kernels.
    info->valid = 1;
    if (stream_crop != nullptr)
        std::memcpy(info->crop, stream_crop, sizeof info->crop);
    if (kernels == nullptr)
        return;
    // Reads the frame's 16-bit width and height at bytes 4 and 6. Without a frame those two fields
    // keep their values, but the reserved word and the ratio are still set.
    const auto set_sensor = [&] {
        if (sensor_frame != nullptr)
        {
            uint16_t w = 0, h = 0;
            std::memcpy(&w, sensor_frame + 4, 2);
            std::memcpy(&h, sensor_frame + 6, 2);
            info->sensor_width = w;
            info->sensor_height = h;
        }
        info->sensor_reserved = 0;
        info->sensor_ratio = 1.0f;
    };
    // Kernels are handled in list order and several write the same fields, so the last matching
    // one decides the value.
    for (uint32_t i = 0; i < count; ++i)
    {
        const ka_isp_vyr_run_kernels &k = kernels[i];
        if (k.enable != KA_ISP_VYR_KERNEL_ENABLED)
            continue;
        const ka_isp_vyr_resolution_info *ri = k.resolution_info;
        const ka_isp_vyr_resolution_info *rh = k.resolution_history;
        switch (k.kernel_uuid)
        {
        case 21644: // gdc7
        case 41165: // gdc5
            set_sensor();
            // The remaining fields combine current and history data, so both are needed; the
            // sensor fields are already set by then.
            if (ri == nullptr || rh == nullptr)
                break;
            // History input height less its top and bottom crop, over the current input height.
            info->gdc_history_ratio = ka_isp_vyr_scale_q16(rh->input_height, rh->input_crop.top, rh->input_crop.bottom,
                                                           ri->input_height, 0, 0);
            info->gdc_in_width = static_cast<uint32_t>(ri->input_width);
            info->gdc_in_height = static_cast<uint32_t>(ri->input_height);
            // The crop origin comes from the history, while the sizes around it come from the
            // current resolution.
            info->gdc_crop_x = static_cast<uint32_t>(rh->input_crop.left);
            info->gdc_crop_y = static_cast<uint32_t>(rh->input_crop.top);
            info->gdc_out_width = static_cast<uint32_t>(ri->output_width);
            info->gdc_out_height = static_cast<uint32_t>(ri->output_height);
            info->gdc_reserved = 0;
            // With an input height of 1100, crops of 10 and 10 and an output height of 720, this
            // is 1080 / 720 = 1.5.
            info->gdc_ratio = ka_isp_vyr_scale_q16(ri->input_height, ri->input_crop.top, ri->input_crop.bottom,
                                                   ri->output_height, 0, 0);
            break;
        case 59334: // gdc7, second instance
            set_sensor();
            break;
        case 16233: // ofa_2_mp
        case 16427: // ofa_2_ppp
        case 18275: // ofa_2_dp
            // Set ahead of the null check, so this kernel resets the scaler ratio even without
            // resolution data. An output scaler later in the list overwrites it.
            if (k.kernel_uuid == 16233)
                info->scaler_ratio = 1.0f;
            if (ri == nullptr || rh == nullptr)
                break;
            info->ofa_out_width = static_cast<uint32_t>(ri->output_width);
            info->ofa_out_height = static_cast<uint32_t>(ri->output_height);
            info->ofa_crop_x = static_cast<uint32_t>(rh->input_crop.left);
            info->ofa_crop_y = static_cast<uint32_t>(rh->input_crop.top);
            break;
        case 23205: // output scalers
        case 5852:
        case 52796:
        case 60118:
            if (ri != nullptr)
                info->scaler_ratio = ka_isp_vyr_scale_q16(ri->input_height, 0, 0, ri->output_height, 0, 0);
            break;
        default:
            break;
        }
    }
}

// Sizes are width and height pairs: entries 0 and 1 for kernel 1886, 2 and 3 for 43550. A pair
// whose kernel is not found keeps its old values.
void ka_isp_vyr_fill_tnr7_sizes(uint32_t sizes[4], uint32_t count, const ka_isp_vyr_run_kernels *kernels)
{
    if (sizes == nullptr || kernels == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ka_isp_vyr_run_kernels &k = kernels[i];
        // Any state other than disabled passes here, whereas ka_isp_vyr_fill_stream_info demands
        // the enabled value itself.
        if (k.resolution_history == nullptr || k.enable == KA_ISP_VYR_KERNEL_DISABLED)
            continue;
        // Slot 4 lies past the array and marks a kernel that has no pair.
        const uint32_t slot = k.kernel_uuid == 1886 ? 0 : k.kernel_uuid == 43550 ? 2 : 4;
        if (slot == 4)
            continue;
        sizes[slot] = static_cast<uint32_t>(k.resolution_history->output_width);
        sizes[slot + 1] = static_cast<uint32_t>(k.resolution_history->output_height);
    }
}

// Zeroes the four words, so that a pair the fill function does not reach afterwards reads 0
// instead of an earlier size.
void ka_isp_vyr_clear_tnr7_sizes(uint32_t sizes[4])
{
    if (sizes != nullptr)
        std::memset(sizes, 0, 16);
}
