// White balance state: creation, the parameter block from its defaults and the AWB tuning record, the tables
// derived from the colour locus and the characterisation, and destruction.
#include "imath/ka_ulo_history.h"
#include "imath/ka_ulo_numeric.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Rows of lower and upper colour temperature. Defaults copies the table whole into mode_ranges
// with one memcpy, so both must keep the same row count and element type. A tuning record can
// later replace the first eight rows.
constexpr uint32_t kDefaultRanges[ka_ulo_awb_mode_range_count][2] = {
    {5000, 7000}, {5500, 9000}, {6000, 7000}, {2700, 5500},  {2700, 3100}, {2700, 3000},
    {2700, 6000}, {2700, 6500}, {1800, 2000}, {5000, 12000}, {5000, 10000}};

// Copies the bit pattern rather than converting the value: 1.0f gives 0x3F800000, where a cast
// would give 1. This lets a float travel in a field declared as a 32-bit word.
uint32_t FloatWord(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The value-initialisation comes first, so a field that is not assigned here is zero and the table
// pointers start null. Parsing then overwrites single fields, so a default shows through wherever
// the record leaves a field alone.
void Defaults(ka_ulo_awb_params &p)
{
    p = ka_ulo_awb_params{};
    p.version = 3;
    p.zone_weight = 1.0f;
    p.default_cct = 4500;
    p.histogram_bins = 256;
    p.converge_low = 0.02f;
    p.converge_high = 0.45f;
    p.green_floor_slope = 2.0f;
    p.green_floor_offset = 0.05078125f;
    p.green_ceiling = 204;
    p.saturation_limit = 3;
    p.ratio_margin = 2.25f;
    p.min_valid_cells = 5;
    p.band_distance_scale = 0.25f;
    p.range_edge_window = 1;
    p.convergence_times[0] = p.convergence_times[1] = p.convergence_times[2] = 1.0f;
    p.history_min_count = 8;
    p.smooth_max_score = 0.2f;
    p.history_warmup_runs = 8;
    p.convergence_warmup_runs = 4;
    p.estimation_rate = 15;
    p.zone_scale_middle = 1.2f;
    p.zone_scale_outer = 1.6f;
    // These ten words hold float bits, not integers. A usable tuning record later rewrites slots
    // 0, 1, 4 and 8 in the same form.
    const float reserved[10] = {0, 1.3f, 0.75f, 0.1f, 0, 3, 3, 1.0f, 0.4f, 0.5f};
    for (int i = 0; i < 10; ++i)
        p.reserved_1[i] = FloatWord(reserved[i]);
    p.range_max_segments = 5;
    p.range_min_segments = 3;
    p.score_scale = 16.0f;
    p.zone_weight_inner = 1.0f;
    p.zone_weight_middle = 0.2f;
    p.zone_weight_outer = 0.09f;
    p.bright_full = 100.0f;
    p.bright_low = 10.0f;
    p.bright_min_weight = 0.001f;
    p.zone_fraction_inner = 0.001f;
    p.zone_fraction_middle = 0.0002f;
    p.zone_fraction_outer = 0.0001f;
    p.face_distance_high = 0.5f;
    p.face_distance_low = 0.1f;
    p.flash_ratio_low = 1.3f;
    p.flash_ratio_high = 3.2f;
    std::memcpy(p.mode_ranges, kDefaultRanges, sizeof(kDefaultRanges));
    p.reference_cct = 5500;
    p.pnorm_exponent = 2;
    p.reserved_4 = 16384;
    p.face_size_gain = 0.1f;
    p.face_size_share = 0.7f;
    p.face_exposure_gain = 0.4f;
    p.face_window_gain = 1.5f;
    p.face_min_share = 0.08f;
    p.face_weight_low = 0.005f;
    p.face_weight_high = 0.03f;
    p.face_history_depth = 16;
    p.spread_gain = 10.0f;
    p.spread_coverage = 0.6f;
    p.face_hold_time = 1000000;
    p.gamut_zone_weight = 0.69921875f;
    p.gamut_max_shift = 4.0f;
    p.lock_hold_runs = 8;
    p.scene_change_threshold = 200;
}

// Pointer and count are cleared together so that neither can describe a table without the other.
// AttachTables sets them again if the record brings tables.
void ClearTables(ka_ulo_awb_params &p)
{
    p.skin_points = nullptr;
    p.skin_point_count = 0;
    p.light_table = nullptr;
    p.light_table_count = 0;
    p.range_table_brightness = p.range_table_low = p.range_table_high = nullptr;
    p.range_table_count = 0;
    p.preference_table = nullptr;
    p.preference_table_count = 0;
}

// The result is filled by position, so its order matters: the upper brightness goes before the
// lower one, and e[8] before e[7], unlike the order in the source entry. The low half-word comes
// first in each 32-bit value: e[0] = 0x86A0 and e[1] = 1 give 0x186A0, which is 100000.
ka_ulo_awb_light_entry ConvertEntry(const std::array<uint16_t, 9> &e)
{
    // The entry's bytes: u32 lower brightness, u32 upper brightness, then u16 values from byte 8 on.
    const uint32_t lower = e[0] | (static_cast<uint32_t>(e[1]) << 16);
    const uint32_t upper = e[2] | (static_cast<uint32_t>(e[3]) << 16);
    return {e[4], e[5] / 1024.0f, e[6] / 1024.0f, upper, lower, e[8], e[7]};
}

// The parameter block holds raw pointers into the state's vectors. This must run after the last
// push_back, because a growing vector moves its storage and would leave the pointers dangling. A
// skin point takes three floats, so 30 floats count as 10 points.
void AttachTables(ka_ulo_awb_state *s)
{
    ka_ulo_awb_params &p = s->params;
    p.skin_points = s->skin_table.empty() ? nullptr : s->skin_table.data();
    p.skin_point_count = static_cast<uint32_t>(s->skin_table.size() / 3);
    p.light_table = s->light_entries.empty() ? nullptr : s->light_entries.data();
    p.light_table_count = static_cast<uint32_t>(s->light_entries.size());
    p.preference_table = s->preference_entries.empty() ? nullptr : s->preference_entries.data();
    p.preference_table_count = static_cast<uint32_t>(s->preference_entries.size());
    // The three range vectors are filled in step, so one emptiness test and one count serve them
    // all.
    const bool ranges = !s->range_brightness.empty();
    p.range_table_brightness = ranges ? s->range_brightness.data() : nullptr;
    p.range_table_low = ranges ? s->range_low.data() : nullptr;
    p.range_table_high = ranges ? s->range_high.data() : nullptr;
    p.range_table_count = static_cast<uint32_t>(s->range_brightness.size());
}

// Runs at the end of parsing, after any override was copied, so the face size values and the hold
// time come from the exposure block even when an override was given. Without records just the hold
// time is set and the other two stay as they were.
void ReadAeBlock(ka_ulo_awb_params &p, const ka_ulo_tuning *tuning)
{
    p.face_hold_time = 1000000;
    if (tuning == nullptr || tuning->records == nullptr)
        return;
    const auto *b = reinterpret_cast<const uint8_t *>(&tuning->records->ae.ae_params);
    // Fixed point with 32768 as 1.0, so 16384 reads as 0.5.
    p.face_size_gain = ka_ulo_get_u16(b + 82) / 32768.0f;
    p.face_size_share = ka_ulo_get_u16(b + 88) / 32768.0f;
    p.face_hold_time = ka_ulo_get_u32(b + 92);
}

// The filtered value of a float history, or the fallback when it has none.
void Seed(ka_ulo_history *h, const float v[2], uint32_t min_count)
{
    // The call is made for the entry it leaves in the history; nothing is handed back to the
    // caller.
    if (h != nullptr)
        ka_ulo_history_push_float(h, v, 0, 0, min_count);
}

// The caller must store the result over its old pointer. Mode and width take effect at creation;
// for an existing history just the depth is passed on. A depth of 0 is raised to 1.
ka_ulo_history *Sized(ka_ulo_history *h, int32_t mode, uint32_t depth, uint32_t width)
{
    depth = std::max<uint32_t>(depth, 1);
    if (h == nullptr)
    {
        // Created empty: a seed entry of zeros would pull every filtered value towards 0.
        const float zero[3] = {0, 0, 0};
        h = ka_ulo_history_create_float(mode, depth, zero, width);
        ka_ulo_history_reset_float(h, nullptr);
        return h;
    }
    return ka_ulo_history_resize_float(h, depth);
}

// Walks over the addresses of the pointers, not their values, so that the state's own fields
// become null. A history added to the state has to be added to this list too.
void DestroyHistories(ka_ulo_awb_state *s)
{
    for (ka_ulo_history **h : {&s->wp_history, &s->wp_short, &s->grey_history, &s->grey_short, &s->face_history,
                               &s->face_wp_history, &s->chroma_sum_history})
    {
        ka_ulo_history_destroy(*h);
        *h = nullptr;
    }
}

float Distance(const float a[2], const float b[2])
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Looks for the gains at 5500 K in the characterisation's list of lights. An exact match wins,
// then a blend of two neighbouring entries on either side of 5500, then the nearest entry on the
// one side that exists. The gains stay at -1 when none of these is found or the ratios are not
// positive.
void D55Gains(ka_ulo_awb_state *s)
{
    s->d55_gains[0] = s->d55_gains[1] = s->d55_gains[2] = -1.0f;
    const ka_cmc *cmc = s->cmc;
    if (cmc == nullptr || cmc->light_sources == nullptr || cmc->light_chromaticity == nullptr)
        return;
    // The light count is a 16-bit value at byte 8. The chromaticity table has 8 bytes per light: x
    // and y scaled by 65536, then two ratios scaled by 1024.
    const uint32_t n = ka_ulo_get_u16(cmc->light_sources + 8);
    s->light_chromaticity = cmc->light_chromaticity;
    s->light_count = n;
    if (n < 2)
        return;
    // From here on temperatures are offsets from 5500. The start values act as outer limits: an
    // entry 125000 or more away on either side is not taken.
    int64_t above = 125000, below = -125000;
    float above_r[2] = {0, 0}, below_r[2] = {0, 0};
    bool have_above = false, have_below = false;
    int64_t c_prev = 0;
    float prev[2] = {0, 0};
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint8_t *e = cmc->light_chromaticity + 8 * i;
        const float x = ka_ulo_get_u16(e) / 65536.0f, y = ka_ulo_get_u16(e + 2) / 65536.0f;
        const float ratio[2] = {ka_ulo_get_u16(e + 4) / 1024.0f, ka_ulo_get_u16(e + 6) / 1024.0f};
        const int64_t c = ka_ulo_cct_from_xy_mccamy(x, y) - 5500;
        if (c == 0)
        {
            ka_ulo_awb_gains_from_ratios(ratio[0], ratio[1], s->d55_gains);
            return;
        }
        if (c > 0 && c < above)
            above = c, above_r[0] = ratio[0], above_r[1] = ratio[1], have_above = true;
        if (c < 0 && c > below)
            below = c, below_r[0] = ratio[0], below_r[1] = ratio[1], have_below = true;
        // This first becomes true at the entry that supplies the missing side, so the previous
        // entry lies on the other side of 5500 and the list need not be sorted.
        if (have_above && have_below && i > 0)
        {
            // Each ratio is weighted by the other entry's distance. With the previous light at
            // 5000 and this one at 7000, a0 is 500 and a1 is 1500, so the previous one counts 0.75
            // and this one 0.25.
            const float a0 = static_cast<float>(std::llabs(c_prev)), a1 = static_cast<float>(std::llabs(c));
            const float r = (ratio[0] * a0 + prev[0] * a1) / (a0 + a1), b = (ratio[1] * a0 + prev[1] * a1) / (a0 + a1);
            ka_ulo_awb_gains_from_ratios(r, b, s->d55_gains);
            return;
        }
        c_prev = c;
        prev[0] = ratio[0], prev[1] = ratio[1];
    }
    // Reached when no pair enclosed 5500. The bounds shrank with each closer entry, so the stored
    // ratios belong to the nearest light on that side.
    if (have_above)
        ka_ulo_awb_gains_from_ratios(above_r[0], above_r[1], s->d55_gains);
    else if (have_below)
        ka_ulo_awb_gains_from_ratios(below_r[0], below_r[1], s->d55_gains);
}
} // namespace

void ka_ulo_awb_gains_from_ratios(float a, float b, float gains[3])
{
    // Written as a negated comparison so that NaN is turned away as well as zero and negative
    // values. The gains are then left untouched, so the caller must preset them.
    if (!(a > 0.0f) || !(b > 0.0f))
        return;
    const float m = std::min({1.0f, 1.0f / a, 1.0f / b});
    gains[0] = (1.0f / a) / m;
    gains[1] = 1.0f / m;
    gains[2] = (1.0f / b) / m;
}

// Does nothing without a maker note, so callers need no test of their own. It uses the key stored
// in the state, which must be set before the first record is added.
void ka_ulo_awb_add_record(ka_ulo_awb_state *s, uint32_t format, uint32_t id, const void *values, uint32_t n)
{
    if (s != nullptr && s->maker_note != nullptr)
        ka_mkn_add_record(s->maker_note, format, id, values, n, s->record_key);
}

// Values are layered, and later steps win: defaults, header fields, the override as a whole block,
// then the optional blocks, then the exposure block. Fields set by an optional block therefore
// come from the record even when an override is present.
void ka_ulo_awb_parse_params(ka_ulo_awb_state *s, const ka_ulo_tuning *tuning, const ka_ulo_awb_params *override_)
{
    ka_ulo_awb_params &p = s->params;
    Defaults(p);
    s->skin_table.clear();
    s->light_entries.clear();
    s->preference_entries.clear();
    s->range_brightness.clear();
    s->range_low.clear();
    s->range_high.clear();
    const ka_ulo_awb_tuning *awb = tuning != nullptr && tuning->records != nullptr ? &tuning->records->awb : nullptr;
    // A record counts when its version is above 1 and it has tables. Otherwise the parameters are
    // the defaults or the override, and the table vectors stay empty.
    const bool record = awb != nullptr && ka_ulo_awb_version(*awb) > 1 && awb->has_tables;
    if (!record)
    {
        if (override_ != nullptr)
        {
            p = *override_;
            // The image's pointers are bytes of somebody else's memory: the tables are the state's to fill.
            ClearTables(p);
        }
        if (tuning == nullptr)
        {
            p.face_hold_time = 1000000;
            return;
        }
        ReadAeBlock(p, tuning);
        return;
    }
    auto u16 = [&](uint32_t at) { return ka_ulo_awb_header_u16(*awb, at); };
    p.version = u16(8);
    p.margin_left = u16(10);
    p.margin_top = u16(12);
    p.margin_right = u16(14);
    p.margin_bottom = u16(16);
    // Most header fractions have 8 fractional bits: 384 reads as 1.5. The green floor slope below
    // is an exception and is taken as a whole number.
    p.zone_weight = u16(18) / 256.0f;
    p.default_cct = u16(20);
    p.saturation_limit = u16(22);
    p.green_floor_slope = u16(24);
    p.green_floor_offset = u16(26) / 256.0f;
    // The record's order differs from the array's: the first value goes to slot 1, the second to
    // slot 0 and the third to slot 2.
    p.convergence_times[1] = u16(28) / 256.0f;
    p.convergence_times[0] = u16(30) / 256.0f;
    p.convergence_times[2] = u16(32) / 256.0f;
    // Read as signed, so 0xFFFF means -1 and is raised to 1 rather than becoming a count of 65535.
    p.history_min_count = static_cast<uint32_t>(std::max<int32_t>(static_cast<int16_t>(u16(34)), 1));
    // Taken when strictly between 1 and 2. Outside that, for example 512 / 256 = 2.0, the default
    // of 2.25 stays.
    const float margin = u16(38) / 256.0f;
    if (margin > 1.0f && margin < 2.0f)
        p.ratio_margin = margin;
    p.min_valid_cells = u16(40);
    p.zone_scale_middle = u16(44) / 256.0f;
    p.zone_scale_outer = u16(46) / 256.0f;
    p.reserved_1[0] = FloatWord(static_cast<int16_t>(u16(48)) / 256.0f);
    // 333 / 256 is 1.3008, the closest this format comes to the default 1.3, so that value leaves
    // the exact default in place. The test for 102 below does the same for 0.4, since 102 / 256 is
    // 0.3984.
    if (u16(50) != 333)
        p.reserved_1[1] = FloatWord(u16(50) / 256.0f);
    p.reserved_1[4] = FloatWord(u16(52) / 256.0f);
    if (u16(54) != 102)
        p.reserved_1[8] = FloatWord(u16(54) / 256.0f);
    p.range_max_segments = std::min<uint32_t>(u16(56), 5);
    p.range_min_segments = std::min<uint32_t>(u16(58), 3);
    // The outer zone weights are small and use 16 fractional bits instead of 8: 13107 reads as
    // 0.2.
    p.zone_weight_middle = u16(60) / 65536.0f;
    p.zone_weight_outer = u16(62) / 65536.0f;
    p.bright_low = awb->header[64];
    p.bright_full = awb->header[65];
    p.face_distance_low = u16(66) / 256.0f;
    p.face_distance_high = u16(68) / 256.0f;
    // The override replaces everything read from the header so far. The tables are loaded after it
    // and still come from the record.
    if (override_ != nullptr)
    {
        p = *override_;
        ClearTables(p);
    }

    // Tables, each bounded by the state's fixed room.
    for (const ka_ulo_awb_brightness_entry &b : awb->brightness_table)
    {
        if (s->range_brightness.size() >= ka_ulo_awb_max_table)
            break;
        s->range_brightness.push_back(b.brightness);
        s->range_low.push_back(b.low_cct);
        s->range_high.push_back(b.high_cct);
    }
    for (const auto &pt : awb->light_points)
    {
        if (s->skin_table.size() / 3 >= ka_ulo_awb_max_skin_points)
            break;
        // Three floats per point, the last one zero. Counts elsewhere divide the vector size by 3,
        // so the layout must not change here alone.
        s->skin_table.insert(s->skin_table.end(), {pt[0] / 1024.0f, pt[1] / 1024.0f, 0.0f});
    }
    for (const auto &e : awb->light_sources)
    {
        if (s->light_entries.size() >= ka_ulo_awb_max_table)
            break;
        s->light_entries.push_back(ConvertEntry(e));
    }
    // This byte decides which optional blocks are read, and each block must also be present. A
    // value of 104 admits the gamut block, the estimation rate and the extra table, but neither of
    // the two pairs.
    const uint8_t version_byte = awb->header[4];
    if (version_byte > 100 && awb->gamut_block)
    {
        const auto &w = *awb->gamut_block;
        // With both low bits clear the points loaded above are dropped again. This has to come
        // before AttachTables, which then publishes a null pointer and a count of 0.
        if ((w[0] & 3) == 0)
            s->skin_table.clear();
        p.face_mode = w[0];
        p.flash_ratio_low = w[1] / 256.0f;
        p.flash_ratio_high = w[2] / 256.0f;
        p.history_warmup_runs = w[4];
        p.converge_low = w[5] / 256.0f;
        p.converge_high = w[6] / 256.0f;
        // The pairs start at w[7]; row 7 ends at w[22]. Rows from 8 on keep the values they had
        // before.
        for (uint32_t m = 0; m < 8; ++m)
        {
            p.mode_ranges[m][0] = w[7 + 2 * m];
            p.mode_ranges[m][1] = w[8 + 2 * m];
        }
    }
    if (version_byte > 101 && awb->estimation_rate)
        p.estimation_rate = *awb->estimation_rate;
    if (version_byte > 103 && awb->extra_table)
        for (const auto &e : awb->extra_table->entries)
        {
            if (s->preference_entries.size() >= ka_ulo_awb_max_table)
                break;
            s->preference_entries.push_back(ConvertEntry(e));
        }
    if (version_byte > 104 && awb->extra_pair_1)
    {
        p.gamut_zone_weight = (*awb->extra_pair_1)[0] / 256.0f;
        p.gamut_max_shift = (*awb->extra_pair_1)[1] / 256.0f;
    }
    if (version_byte > 105 && awb->extra_pair_2)
    {
        p.lock_threshold = (*awb->extra_pair_2)[0];
        p.scene_change_threshold = (*awb->extra_pair_2)[1];
    }
    AttachTables(s);
    ReadAeBlock(p, tuning);
}

// Rebuilds everything that depends on the tuning, both at creation and on a later update. The
// vectors can throw std::bad_alloc, which ka_ulo_awb_init catches; a direct caller gets the
// exception itself. The run count and the kept face id are not touched here.
ka_err ka_ulo_awb_set_tuning(ka_ulo_awb_state *s, ka_ulo_tuning *tuning, const ka_ulo_awb_params *override_)
{
    if (s == nullptr || tuning == nullptr)
        return ka_err_none;
    ka_ulo_awb_parse_params(s, tuning, override_);
    ka_ulo_awb_params &p = s->params;
    s->locus = tuning->color_locus;
    s->cmc = tuning->cmc;
    s->ccm = nullptr; // the record set it pointed into is replaced with every update
    if (s->locus != nullptr &&
        (s->locus->point_count < 2 || s->locus->segment_tables.empty() || s->locus->point_tables.empty()))
        s->locus = nullptr; // a locus without points is no locus
    const uint32_t n = ka_ulo_awb_locus_count(s);

    // Histogram bins index 8-bit levels: more than 256 would never be filled, fewer would be overrun.
    p.histogram_bins = std::clamp<uint32_t>(p.histogram_bins, 1, 256);
    s->hist.assign(3ull * p.histogram_bins, 0);
    s->locus_weights.assign(3ull * n, 1.0f);

    const float longest = std::max({p.convergence_times[0], p.convergence_times[1], p.convergence_times[2]});
    // At least the history's minimum count, and 34 entries per unit of the longest convergence
    // time. The defaults give max(8, 34) = 34; a longest time of 0.1 gives 3, so the 8 wins. The
    // inner maximum keeps a negative product from being cast to unsigned.
    s->ring_size = std::max<uint32_t>(p.history_min_count, static_cast<uint32_t>(std::max(0.0f, 34.0f * longest)));
    s->ring_size = std::clamp<uint32_t>(s->ring_size, 1, 1024);
    s->ring.assign(2ull * s->ring_size, 0.0f);
    // From here down, results of earlier runs are forgotten, so an update starts from the same
    // neutral values as a new state.
    s->ring_index = s->ring_count = 0;
    s->last_convergence_time = p.convergence_times[0];
    s->last_face_wp[0] = s->last_face_wp[1] = 1.0f;
    s->face_choice_point[0] = s->face_choice_point[1] = 1.0f;
    s->face_decision = 0;
    s->previous_scene_flag = s->scene_flag = s->lock_flag = 0;
    s->grey_average[0] = s->grey_average[1] = 0.0f;
    s->face_present = s->recently_present = 0;
    s->face_count = 0;
    s->scene_change_seen = 0;
    s->change_counter = 0;
    s->still_moving = 1;
    s->remembered_range[0] = 0;
    s->previous_result = {1.0f, 1.0f, 1.0f, 1.0f, 5500, 0.0f};
    s->previous_raw[0] = s->previous_raw[1] = 1.0f;
    s->caller_range[0] = s->caller_range[1] = s->caller_point[0] = s->caller_point[1] = 0;

    // The depth follows the ring size, which can change with each tuning, so these go through
    // Sized every time. The short histories have a fixed depth of 2 and are created once.
    s->wp_history = Sized(s->wp_history, 2, s->ring_size, 2);
    s->grey_history = Sized(s->grey_history, 2, s->ring_size, 2);
    if (s->wp_short == nullptr)
        s->wp_short = Sized(nullptr, 0, 2, 2);
    if (s->grey_short == nullptr)
        s->grey_short = Sized(nullptr, 0, 2, 2);
    if (p.preference_table_count > 0)
        s->chroma_sum_history = Sized(s->chroma_sum_history, 2, 8, 1);
    s->face_history = Sized(s->face_history, 1, std::min<uint32_t>(p.face_history_depth, 1024), 3);
    s->face_wp_history = Sized(s->face_wp_history, 2, s->ring_size, 3);
    // Nothing is released here on failure. Histories already created stay in the state, where
    // ka_ulo_awb_deinit finds them.
    if (s->wp_history == nullptr || s->grey_history == nullptr || s->wp_short == nullptr || s->grey_short == nullptr ||
        s->face_history == nullptr || s->face_wp_history == nullptr)
        return ka_err_nomemory;

    if (p.skin_points != nullptr && p.skin_point_count > 0)
        s->mapped_skin.assign(3ull * p.skin_point_count, 0.0f);
    else
        s->mapped_skin.clear();

    // An upper level below the lower one is raised to it, which makes the span 0 and ends in the
    // argument error below instead of a falling slope.
    p.bright_full = std::max(p.bright_full, p.bright_low);
    const float span = p.bright_full - p.bright_low;
    if (std::fabs(span) < 0.0001f)
        return ka_err_argument;
    // A straight line that gives the minimum weight at bright_low and 1 at bright_full. With the
    // defaults the slope is 0.999 / 90 = 0.0111 and the offset about -0.11, so level 10 maps to
    // 0.001 and level 100 to 1.
    s->bright_slope = (1.0f - p.bright_min_weight) / span;
    s->bright_offset = p.bright_min_weight - p.bright_low * s->bright_slope;

    if (ka_ulo_awb_build_flash_model(tuning, s) != ka_err_none)
        return ka_err_nomemory;

    // Starts from the current result because the lookup leaves its output untouched when it fails.
    // Without a locus the histories are thus seeded with the white point already in the state.
    float first[2] = {s->result.r_per_g, s->result.b_per_g};
    if (n > 0 && ka_ulo_awb_locus_white_at(s, p.default_cct, first))
        s->result.r_per_g = first[0], s->result.b_per_g = first[1];
    // A resized history may still hold samples from the previous tuning, so all four are emptied
    // before the seed goes in. The seed then makes the new default white point the starting value.
    ka_ulo_history_reset_float(s->wp_history, nullptr);
    ka_ulo_history_reset_float(s->wp_short, nullptr);
    ka_ulo_history_reset_float(s->grey_history, nullptr);
    ka_ulo_history_reset_float(s->grey_short, nullptr);
    Seed(s->wp_history, first, p.history_min_count);
    Seed(s->wp_short, first, 2);
    Seed(s->grey_history, first, p.history_min_count);
    Seed(s->grey_short, first, 2);
    s->result.final_r_per_g = s->result.r_per_g;
    s->result.final_b_per_g = s->result.b_per_g;
    s->result.cct = p.default_cct;
    s->result.convergence_distance = 0.4f;

    float a4000[2], a6000[2], a5500[2], a4800[2];
    // A state without a usable locus is a success, but set-up ends here: band widths, ratio
    // limits, light model and the D55 gains are not built, and the colour matrix record stays
    // null.
    if (n == 0 || !ka_ulo_awb_locus_white_at(s, 4000, a4000) || !ka_ulo_awb_locus_white_at(s, 6000, a6000) ||
        !ka_ulo_awb_locus_white_at(s, 5500, a5500) || !ka_ulo_awb_locus_white_at(s, 4800, a4800))
        return ka_err_none;
    // Upper and lower bounds for the band widths, taken as white point distances from 4000 to 6000
    // and from 5500 to 4800.
    const float big_a = Distance(a4000, a6000), big_b = Distance(a5500, a4800);
    // The lookup returns segment midpoints, so the distance is 0 when 4800 and 5500 fall in the
    // same segment. Passing this test guarantees that every width below is positive and can be
    // inverted.
    if (!(big_b > 0.0001f))
        return ka_err_none;
    const ka_ulo_locus_point_record *rec = ka_ulo_awb_locus_records(s, 0);
    s->band_width.assign(n, big_b);
    s->band_width_inv.assign(n, 1.0f / big_b);
    for (uint32_t i = 0; i + 1 < n; ++i)
    {
        // The middle of one outer edge across the segment, averaged from its two end points; e2 is
        // the same for the opposite edge. Their distance is the raw width of the band.
        const float e1[2] = {(rec[i].outer_edges[0] + rec[i + 1].outer_edges[0]) * 0.5f,
                             (rec[i].outer_edges[1] + rec[i + 1].outer_edges[1]) * 0.5f};
        const float e2[2] = {(rec[i].outer_edges[2] + rec[i + 1].outer_edges[2]) * 0.5f,
                             (rec[i].outer_edges[3] + rec[i + 1].outer_edges[3]) * 0.5f};
        // The lower bound is applied last and wins if the two bounds cross. With bounds 0.10 and
        // 0.30, a raw width of 0.05 becomes 0.10 and 0.50 becomes 0.30.
        const float d = std::max(std::min(Distance(e1, e2), big_a), big_b);
        s->band_width[i] = d;
        s->band_width_inv[i] = 1.0f / d;
    }
    // The last point starts no segment and takes the width of the one before it. Index n - 2
    // exists because a locus with fewer than two points was dropped earlier.
    s->band_width[n - 1] = s->band_width[n - 2];
    s->band_width_inv[n - 1] = s->band_width_inv[n - 2];

    // The second factor mirrors the margin around 1: 1.25 pairs with 0.75. The default margin of
    // 2.25 would give a negative factor, so it is held at 0 and the last two limits become 0.
    const float m = p.ratio_margin, m2 = std::max(2.0f - m, 0.0f);
    const ka_ulo_locus_point_record &f = rec[0], &l = rec[n - 1];
    // The value is cut to whole 1/1024 steps before scaling, then cut again. With v = 0.5009 and k
    // = 1.25 this gives 512 and then 640; scaling first would give 641.
    auto limit = [](float v, float k) {
        return static_cast<uint32_t>(static_cast<float>(static_cast<int64_t>(1024.0f * v)) * k);
    };
    s->ratio_limits[0] = limit(f.outer_edges[0], m);
    s->ratio_limits[1] = limit(l.outer_edges[1], m);
    s->ratio_limits[2] = limit(l.outer_edges[2], m2);
    s->ratio_limits[3] = limit(f.outer_edges[3], m2);

    if (ka_ulo_awb_build_light_model(tuning, s) != ka_err_none)
        return ka_err_nomemory;
    s->reference_segment = 0;
    {
        const ka_ulo_locus view = ka_ulo_color_locus_view(s->locus, 0);
        ka_ulo_locus_find_segment(&view, p.reference_cct, &s->reference_segment);
    }
    D55Gains(s);
    // The two pointers are replaced as a pair or not at all, so matrices and entries stay from the
    // same characterisation.
    if (s->cmc != nullptr && s->cmc->color_matrices != nullptr && s->cmc->color_matrix_entries != nullptr)
    {
        s->color_matrices = s->cmc->color_matrices;
        s->color_matrix_entries = s->cmc->color_matrix_entries;
    }
    {
        const ka_ulo_ccm_tuning *ccm =
            tuning->records != nullptr && tuning->records->ccm ? &*tuning->records->ccm : nullptr;
        // The size test must come first, because the count is read from bytes 10 and 11. The
        // accepted pointer refers into the tuning's records, so those must outlive its use here.
        s->ccm = ccm != nullptr && ccm->ccm_record.size() >= 12 && ka_ulo_get_u16(ccm->ccm_record.data() + 10) != 0 &&
                         !ccm->ccm_entries.empty()
                     ? ccm
                     : nullptr;
    }
    // Written at the very end, so the record appears when the locus-dependent set-up has run
    // through and not after one of the earlier returns.
    const int32_t one = 1;
    ka_ulo_awb_add_record(s, ka_mkn_format_i32, ka_ulo_mkn_awb_locus, &one, 1);
    return ka_err_none;
}

// Unlike ka_ulo_awb_set_tuning, which accepts a missing tuning quietly, creation returns null
// without a tuning, without records or with version 0. The two unnamed pointers are not used.
ka_ulo_awb_state *ka_ulo_awb_init(ka_ulo_tuning *tuning, const ka_ulo_awb_params *override_, const void *, const void *,
                                  ka_mkn *maker_note, const char *record_key)
{
    if (tuning == nullptr || tuning->records == nullptr || ka_ulo_awb_version(tuning->records->awb) == 0)
        return nullptr;
    // The nothrow form covers the state object alone. The vectors filled below still report
    // failure by exception, hence the try block.
    auto *s = new (std::nothrow) ka_ulo_awb_state();
    if (s == nullptr)
        return nullptr;
    // Maker note and key are stored before the tuning is applied, since that step already adds a
    // record.
    s->maker_note = maker_note;
    s->record_key = record_key;
    s->result = {1.0f, 1.0f, 1.0f, 1.0f, 5500, 0.0f};
    try
    {
        s->cell_points.assign(3ull * ka_ulo_awb_max_cells, 0.0f);
        s->hull_work.assign(ka_ulo_awb_hull_work_bytes, 0);
        s->hull_result.assign(ka_ulo_awb_hull_result_bytes, 0);
        s->hull_points.assign(ka_ulo_awb_max_cells, ka_ulo_point{});
        s->cell_map.assign(ka_ulo_awb_max_cells, 0);
        if (ka_ulo_awb_set_tuning(s, tuning, override_) != ka_err_none)
        {
            ka_ulo_awb_deinit(s);
            return nullptr;
        }
    }
    catch (const std::bad_alloc &)
    {
        ka_ulo_awb_deinit(s);
        return nullptr;
    }
    // Added after the tuning has been applied, so it carries the parameters in use, with the
    // histogram bins clamped and bright_full adjusted.
    ka_ulo_awb_add_record(s, ka_mkn_format_bytes, ka_ulo_mkn_awb_params, &s->params, sizeof(s->params));
    s->run_count = 0;
    s->history_fresh = 0;
    s->kept_face_id = -1;
    return s;
}

// Also the clean-up path of ka_ulo_awb_init, so it runs on states whose set-up stopped halfway.
// Locus, characterisation and colour matrix pointers are borrowed from the tuning and are not
// released here.
void ka_ulo_awb_deinit(ka_ulo_awb_state *s)
{
    if (s == nullptr)
        return;
    DestroyHistories(s);
    ka_ulo_polygon_free(s->cell_hull);
    ka_ulo_polygon_free(s->skin_polygon);
    delete s->flash_model;
    ka_ulo_awb_free_light_model(s->light_model);
    delete s;
}

// Points into the state: it ends with ka_ulo_awb_deinit, and its contents change in place when a
// new tuning is applied.
ka_ulo_awb_output *ka_ulo_awb_result(ka_ulo_awb_state *s)
{
    return s != nullptr ? &s->result : nullptr;
}

const ka_ulo_awb_params *ka_ulo_awb_get_params(const ka_ulo_awb_state *s)
{
    return s != nullptr ? &s->params : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Locus helpers.

uint32_t ka_ulo_awb_locus_count(const ka_ulo_awb_state *s)
{
    // Zero stands for both a missing state and a missing locus, so the helpers below can test this
    // count instead of the pointers.
    return s != nullptr && s->locus != nullptr ? static_cast<uint32_t>(s->locus->point_count) : 0;
}

const ka_ulo_locus_point *ka_ulo_awb_locus_points(const ka_ulo_awb_state *s)
{
    return ka_ulo_awb_locus_count(s) > 0 ? s->locus->segment_tables[0].data() : nullptr;
}

const ka_ulo_locus_point_record *ka_ulo_awb_locus_records(const ka_ulo_awb_state *s, uint32_t table)
{
    if (ka_ulo_awb_locus_count(s) == 0)
        return nullptr;
    // A table index past the end falls back to the last table: with two tables, 5 becomes 1. The
    // subtraction cannot wrap, because ka_ulo_awb_set_tuning drops a locus without point tables.
    table = std::min<uint32_t>(table, static_cast<uint32_t>(s->locus->point_tables.size()) - 1);
    return s->locus->point_tables[table].data();
}

namespace
{
// Segment index and fraction of a temperature along the locus keys, clamped to the ends.
bool KeyPosition(const ka_ulo_awb_state *s, uint32_t cct, uint32_t *index, float *fraction)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    if (n < 2)
        return false;
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    uint32_t i = 0;
    // Expects ascending keys. The index stops at n - 2, so i + 1 is a valid point. With keys 3000,
    // 4000 and 6000, 5000 gives index 1 and fraction 0.5, while 7000 gives index 1 and fraction 1.
    while (i + 2 < n && pts[i + 1].key < cct)
        ++i;
    // Two equal keys would divide by zero, so the fraction is 0 in that case.
    const float k0 = static_cast<float>(pts[i].key), k1 = static_cast<float>(pts[i + 1].key);
    *index = i;
    *fraction = k1 > k0 ? std::clamp((static_cast<float>(cct) - k0) / (k1 - k0), 0.0f, 1.0f) : 0.0f;
    return true;
}
} // namespace

// Ignores the fraction and returns the middle of the segment, so every temperature within one
// segment yields the same white point. The output is not written when the function returns false.
bool ka_ulo_awb_locus_white_at(const ka_ulo_awb_state *s, uint32_t cct, float out[2])
{
    uint32_t i;
    float f;
    if (!KeyPosition(s, cct, &i, &f))
        return false;
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    out[0] = (pts[i].x + pts[i + 1].x) * 0.5f;
    out[1] = (pts[i].y + pts[i + 1].y) * 0.5f;
    return true;
}

// Interpolates along the segment, so unlike the white point lookup the result moves smoothly with
// temperature and meets at the joints. Temperatures beyond the ends give the end points.
bool ka_ulo_awb_locus_point_at(const ka_ulo_awb_state *s, uint32_t cct, float out[2])
{
    uint32_t i;
    float f;
    if (!KeyPosition(s, cct, &i, &f))
        return false;
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    out[0] = pts[i].x + (pts[i + 1].x - pts[i].x) * f;
    out[1] = pts[i].y + (pts[i + 1].y - pts[i].y) * f;
    return true;
}

// Index plus fraction, from 0 to n - 1; index 1 with fraction 0.5 gives 1.5. A missing locus also
// gives 0, so the result does not tell it apart from the first point.
float ka_ulo_awb_position_of_cct(const ka_ulo_awb_state *s, uint32_t cct)
{
    uint32_t i;
    float f;
    if (!KeyPosition(s, cct, &i, &f))
        return 0.0f;
    return static_cast<float>(i) + f;
}

// Fills in the candidate's place on the locus from its point. If there is no locus or the
// projection fails, the candidate keeps its old values.
void ka_ulo_awb_project(const ka_ulo_awb_state *s, ka_ulo_awb_candidate *c)
{
    const uint32_t n = ka_ulo_awb_locus_count(s);
    if (n == 0)
        return;
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    // A point level with a flat segment lands midway and keeps this weight.
    float position = 0.0f, weight = 0.5f;
    uint32_t key = 0;
    if (ka_ulo_locus_project_point(pts, &c->point, static_cast<int32_t>(n), &position, &key, &weight) != ka_err_none)
        return;
    // The clamp matters twice below: the distance is measured to the curve at this position, and
    // its whole part indexes the points, where n - 1 is the largest valid index.
    c->position = std::clamp(position, 0.0f, static_cast<float>(n - 1));
    c->key = key;
    c->weight = weight;
    ka_ulo_point q{};
    ka_ulo_locus_interpolate_by_position(pts, static_cast<int32_t>(n), c->position, &q);
    c->distance = ka_ulo_point_distance(&c->point, &q);
    ka_ulo_segment_init_from_direction(&c->segment, &c->point, &pts[static_cast<uint32_t>(c->position)].across);
}

// ---------------------------------------------------------------------------------------------------------------
// Convex polygons as plain point lists.

float ka_ulo_awb_area(const std::vector<ka_ulo_point> &poly)
{
    // Sums the cross products of neighbouring points, which is twice the signed area. Double
    // limits the cancellation between large products. The absolute value at the end makes the
    // winding irrelevant, and an empty list gives 0.
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i)
    {
        const ka_ulo_point &p = poly[i], &q = poly[(i + 1) % poly.size()];
        a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return static_cast<float>(std::fabs(a) * 0.5);
}

// Keeps the part of the polygon to the left of the line through p with direction (dx, dy). Through
// the origin with direction (1, 0) the side value is q.y, so the upper half stays. Points on the
// line are kept.
std::vector<ka_ulo_point> ka_ulo_awb_clip_left(const std::vector<ka_ulo_point> &poly, const ka_ulo_point &p, float dx,
                                               float dy)
{
    std::vector<ka_ulo_point> out;
    auto side = [&](const ka_ulo_point &q) { return dx * (q.y - p.y) - dy * (q.x - p.x); };
    for (size_t i = 0; i < poly.size(); ++i)
    {
        const ka_ulo_point &a = poly[i], &b = poly[(i + 1) % poly.size()];
        const float sa = side(a), sb = side(b);
        if (sa >= 0)
            out.push_back(a);
        if ((sa >= 0) != (sb >= 0))
        {
            // One side value is negative and the other is not, so the divisor cannot be zero. With
            // sa = 3 and sb = -1 the crossing lies at t = 0.75 from a to b.
            const float t = sa / (sa - sb);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0});
        }
    }
    return out;
}

// Cuts a with the line through each edge of b and measures what is left. This requires b to be
// convex, since each cut removes everything beyond the whole line, not just beyond the edge.
float ka_ulo_awb_overlap_area(const std::vector<ka_ulo_point> &a, const std::vector<ka_ulo_point> &b)
{
    if (a.size() < 3 || b.size() < 3)
        return 0.0f;
    // Just the sign of this sum is used, to find which way b runs.
    double turn = 0;
    for (size_t i = 0; i < b.size(); ++i)
        turn += static_cast<double>(b[i].x) * b[(i + 1) % b.size()].y -
                static_cast<double>(b[(i + 1) % b.size()].x) * b[i].y;
    // b's inside lies on the left of its edges when it runs counter-clockwise, on the right otherwise.
    std::vector<ka_ulo_point> part = a;
    // Stops early once fewer than three points remain, as there is no area left to cut.
    for (size_t i = 0; i < b.size() && part.size() >= 3; ++i)
    {
        const ka_ulo_point &p = b[i], &q = b[(i + 1) % b.size()];
        const float dx = q.x - p.x, dy = q.y - p.y;
        // Reversing the direction turns the right side into the left, so one clipping function
        // serves both windings.
        part = turn >= 0 ? ka_ulo_awb_clip_left(part, p, dx, dy) : ka_ulo_awb_clip_left(part, p, -dx, -dy);
    }
    return part.size() >= 3 ? ka_ulo_awb_area(part) : 0.0f;
}

bool ka_ulo_awb_contains(const std::vector<ka_ulo_point> &poly, const ka_ulo_point &p)
{
    // Counts the edges crossed by a ray towards larger x; an odd number means inside. Neither
    // winding nor convexity matters.
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    {
        const ka_ulo_point &a = poly[i], &b = poly[j];
        // The first test skips horizontal edges, so the division by b.y - a.y is never by zero.
        // Using the same strict comparison for both ends counts a shared vertex once when the
        // outline passes through it.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return !poly.empty() && inside;
}

// Returns the nearest point on the outline, even for a p that lies inside. An empty polygon gives
// back p itself with distance 0.
ka_ulo_point ka_ulo_awb_closest(const std::vector<ka_ulo_point> &poly, const ka_ulo_point &p, float *distance)
{
    ka_ulo_point best = p;
    float best_d = 1e30f;
    for (size_t i = 0; i < poly.size(); ++i)
    {
        const ka_ulo_point &a = poly[i], &b = poly[(i + 1) % poly.size()];
        const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        // Position of the foot of the perpendicular along the edge, held to the edge's ends. For
        // an edge from (0, 0) to (4, 0) and p = (6, 1), t is 1.5, becomes 1, and the nearest point
        // is (4, 0). An edge of zero length falls back to its first point.
        float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const ka_ulo_point q{a.x + t * dx, a.y + t * dy, 0};
        const float d = std::hypot(p.x - q.x, p.y - q.y);
        if (d < best_d)
            best_d = d, best = q;
    }
    if (distance != nullptr)
        *distance = poly.empty() ? 0.0f : best_d;
    return best;
}

// Monotone chain: after sorting by x, then y, one pass builds the lower chain and a second,
// backwards, the upper one. The points are taken by value because they are sorted in place. The
// result runs counter-clockwise.
std::vector<ka_ulo_point> ka_ulo_awb_hull(std::vector<ka_ulo_point> pts)
{
    std::sort(pts.begin(), pts.end(),
              [](const auto &a, const auto &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (pts.size() < 3)
        return {};
    auto cross = [](const ka_ulo_point &o, const ka_ulo_point &a, const ka_ulo_point &b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<ka_ulo_point> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i)
    {
        // Drops the last point unless the turn is strictly to the left, which also removes points
        // on a straight line and duplicates.
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    // t protects the finished lower chain: the second pass cannot remove points below its end.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0)
            --k;
        h[k++] = pts[i - 1];
    }
    // The second pass ends on the starting point again, so that repeated entry is cut off. Input
    // on a single line leaves two points and is returned as an empty hull.
    h.resize(k > 0 ? k - 1 : 0);
    if (h.size() < 3)
        h.clear();
    return h;
}
