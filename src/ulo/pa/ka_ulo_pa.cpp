// The parameter adaptor's state and per-frame run.
#include "ulo/pa/ka_ulo_pa.h"

#include "imath/ka_ulo_color_order.h"
#include "imath/ka_ulo_numeric.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Nine floats, 36 bytes: the start value of the colour matrix and of each sector matrix, and their
// result again in mode 0.
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// One table entry is a 4-byte key, a 4-byte product and sixteen 4-byte levels: 4 + 4 + 64 = 72.
constexpr uint32_t kBlackEntrySize = 72;

// Rounds up to a multiple of 8, so 36 becomes 40 while 0 stays 0 and an empty section takes no
// room in the block.
size_t Align8(size_t n)
{
    return (n + 7) & ~size_t{7};
}

// Sizes the weight array when the tuning has no CCM entries. The count is read from the record and
// capped at the most lights the statistics can hold; a missing record gives 0.
uint32_t CmcLightCount(const ka_cmc *cmc)
{
    if (cmc == nullptr || cmc->color_matrices == nullptr)
        return 0;
    return std::min<uint32_t>(ka_ulo_get_u16(cmc->color_matrices + 8), ka_ulo_stats_max_lights);
}

// Init and the run both choose between the CCM entries and the CMC matrices with this test, so the
// weights are sized for the same source that later fills them.
bool HasCcmEntries(const ka_ulo_tuning *tuning)
{
    return tuning->records != nullptr && tuning->records->ccm && !tuning->records->ccm->ccm_entries.empty();
}

// A null maker note or a zero count writes nothing, so callers need no check of their own.
void AddFloats(ka_ulo_pa_state *s, uint32_t id, const float *values, uint32_t count)
{
    if (s->maker_note != nullptr && count > 0)
        ka_mkn_add_record(s->maker_note, ka_mkn_format_f32, id, values, count, nullptr);
}

// Records 183 and 185: per colour the values of its result entry (zeros for an index past the entries), with
// the white point and the blend value.
void AddEntryRecords(ka_ulo_pa_state *s, const uint32_t idx[3], float wx, float wy)
{
    const ka_ulo_pa_color_params &p = s->params;
    // Capped at 3 because both arrays and idx hold three colours; with m = 3 the first record uses
    // all 10 of its floats.
    const uint32_t m = std::min<uint32_t>(p.entry_count, 3);
    float r183[2 * 3 + 4] = {static_cast<float>(p.entry_count)}, r185[4 * 3] = {};
    for (uint32_t c = 0; c < m; ++c)
    {
        // Both arrays start at zero, so skipping leaves zeros in this colour's slots and the later
        // colours keep their places.
        if (idx[c] >= p.entry_count)
            continue;
        const ka_ulo_pa_ir_model_entry &e = p.entries[idx[c]];
        r183[1 + 2 * c] = e.sigma;
        r183[2 + 2 * c] = e.offset;
        const float v[4] = {static_cast<float>(e.height), static_cast<float>(e.width), static_cast<float>(e.base),
                            static_cast<float>(e.max)};
        std::memcpy(r185 + 4 * c, v, sizeof v);
    }
    // The tail follows directly after the m pairs: with m = 2 the white point is at 5 and 6, the
    // blend at 7, and 8 values are written.
    r183[1 + 2 * m] = wx;
    r183[2 + 2 * m] = wy;
    r183[3 + 2 * m] = s->blend;
    AddFloats(s, ka_ulo_pa_mkn_color_entries, r183, 2 * m + 4);
    AddFloats(s, ka_ulo_pa_mkn_color_values, r185, 4 * m);
}

// The black-level table of record 31: its count and the relocated pointer to its entries.
bool BlackLevelTable(const ka_cmc *cmc, const uint8_t **entries, uint32_t *count)
{
    // On false neither output is written, so the caller's null pointer and zero count stand.
    if (cmc == nullptr || cmc->black_level == nullptr)
        return false;
    *count = ka_ulo_get_u32(cmc->black_level + offsetof(ka_cmc_black_level, num_entries));
    // The pointer is stored inside a byte record, so its bytes are copied out rather than read
    // through a cast that would need alignment.
    std::memcpy(entries, cmc->black_level + offsetof(ka_cmc_black_level, entries), sizeof(*entries));
    return true;
}

// Copies the bytes, which works at any alignment and does not break the aliasing rules.
float F32(const uint8_t *p)
{
    float v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// A decoded view of one table entry. The levels still point into the table, so the view is valid
// only as long as the table is.
struct BlackEntry
{
    uint32_t key;
    float product;
    const uint8_t *levels;
};

// There is no range check: i must be below the table's count. The index is widened before the
// multiplication so the byte offset cannot wrap at 32 bits.
BlackEntry ReadBlack(const uint8_t *entries, uint32_t i)
{
    const uint8_t *p = entries + static_cast<size_t>(i) * kBlackEntrySize;
    return {ka_ulo_get_u32(p), F32(p + 4), p + 8};
}

float Level(const BlackEntry &e, int i)
{
    return F32(e.levels + 4 * i);
}

// Interpolates between (x0, v0) and (x1, v1) and holds the end values outside them. It expects x0
// <= x1. When both are equal, one of the two tests returns first, so the division by zero is not
// reached; the black-level search relies on this when it uses one entry for two corners.
float Lerp(float x, float x0, float v0, float x1, float v1)
{
    if (x >= x1)
        return v1;
    if (x <= x0)
        return v0;
    return v0 + (v1 - v0) * (x - x0) / (x1 - x0);
}
} // namespace

// Falls linearly from 1 at 0 to 0.75 at 0.85 and is flat beyond both ends; 0.425 gives 0.875.
float ka_ulo_pa_ramp(float x)
{
    if (x >= 0.85f)
        return 0.75f;
    if (x <= 0.0f)
        return 1.0f;
    return 1.0f - 0.25f * x / 0.85f;
}

// Looks up the factor on a curve whose points may be in any order. A disabled curve succeeds with
// 1, while the error returns leave the factor as the caller set it.
ka_err ka_ulo_pa_color_factor_from_brightness(float x, const ka_ulo_brightness_curve *curve, float *factor)
{
    if (factor == nullptr)
        return ka_err_argument;
    if (curve == nullptr)
        return ka_err_unsupported;
    if (curve->enabled < 1)
    {
        *factor = 1.0f;
        return ka_err_none;
    }
    if (curve->points.empty())
        return ka_err_argument;
    const std::array<float, 2> *lo = nullptr, *hi = nullptr;
    // One pass finds the nearest point at or below x and the nearest at or above it. The strict
    // comparisons keep the first of several points with the same position, and an x exactly on a
    // point selects that point for both.
    for (const auto &p : curve->points)
    {
        if (p[0] <= x && (lo == nullptr || p[0] > (*lo)[0]))
            lo = &p;
        if (p[0] >= x && (hi == nullptr || p[0] < (*hi)[0]))
            hi = &p;
    }
    // Beyond the first or last point only one side is found; using it for both makes Lerp return
    // that point's value, so the curve is not extrapolated.
    if (lo == nullptr)
        lo = hi;
    if (hi == nullptr)
        hi = lo;
    *factor = Lerp(x, (*lo)[0], (*lo)[1], (*hi)[0], (*hi)[1]);
    return ka_err_none;
}

// Bilinear lookup in a table that need not be sorted or form a full grid. a and b are the
// neighbours with key <= k, below and above g in product; c and d are the same for key >= k.
// Missing corners are borrowed from the others. On false, out is untouched.
bool ka_ulo_pa_interpolate_black_level(const uint8_t *entries, uint32_t count, uint32_t k, float g, float out[16])
{
    if (entries == nullptr || count == 0)
        return false;
    int a = -1, b = -1, c = -1, d = -1;
    // Ranks candidates that already lie on the right side of (k, g): the nearer key wins first,
    // and only for equal keys the nearer product. The two flags say which direction is nearer for
    // the corner in question.
    auto better = [&](int current, const BlackEntry &e, bool larger_key, bool larger_product) {
        if (current < 0)
            return true;
        const BlackEntry x = ReadBlack(entries, static_cast<uint32_t>(current));
        if (e.key != x.key)
            return larger_key ? e.key > x.key : e.key < x.key;
        if (e.product != x.product)
            return larger_product ? e.product > x.product : e.product < x.product;
        return true; // ties go to the later entry
    };
    // An entry may fill several corners; one that matches both k and g exactly qualifies for all
    // four.
    for (uint32_t i = 0; i < count; ++i)
    {
        const BlackEntry e = ReadBlack(entries, i);
        const int n = static_cast<int>(i);
        if (e.key <= k && e.product <= g && better(a, e, true, true))
            a = n;
        if (e.key <= k && e.product >= g && better(b, e, true, false))
            b = n;
        if (e.key >= k && e.product <= g && better(c, e, false, true))
            c = n;
        if (e.key >= k && e.product >= g && better(d, e, false, false))
            d = n;
    }
    auto key = [&](int i) { return ReadBlack(entries, static_cast<uint32_t>(i)).key; };
    // a and b must share a key, since the step along the product mixes only their levels. Both
    // keys are <= k, so the larger is nearer and replaces the other: with k = 100 and keys 50 and
    // 80, both corners become the entry with key 80.
    if (a >= 0 && b >= 0 && key(a) != key(b))
        (key(a) < key(b) ? a : b) = key(a) < key(b) ? b : a;
    // The mirror case: these keys are >= k, so the smaller one is nearer and replaces the larger.
    if (c >= 0 && d >= 0 && key(c) != key(d))
        (key(c) > key(d) ? c : d) = key(c) > key(d) ? d : c;
    if (a < 0 && b >= 0)
        a = b;
    // No entry has a key at or below k, so the upper pair serves as the lower one too. Both keys
    // are then equal and the last Lerp returns that pair's value.
    if (a < 0 && b < 0)
    {
        if (c < 0)
            c = d;
        if (d < 0)
            d = c;
        a = c;
        b = d;
    }
    if (b < 0)
        b = a;
    if (c < 0)
        c = d;
    if (d < 0)
        d = c;
    // Likewise, with k above the largest key the lower pair is used for both sides, which holds
    // the levels instead of extrapolating.
    if (c < 0 && d < 0)
    {
        c = a;
        d = b;
    }
    // Still unset when no entry passed any comparison, as happens when g is NaN.
    if (a < 0 || b < 0 || c < 0 || d < 0)
        return false;
    const BlackEntry ea = ReadBlack(entries, a), eb = ReadBlack(entries, b), ec = ReadBlack(entries, c),
                     ed = ReadBlack(entries, d);
    // Along the product first, then along the key. With g halfway between a's level 60 and b's 64,
    // u is 62; if v is 66 and k lies halfway between the two keys, the result is 64.
    for (int i = 0; i < 16; ++i)
    {
        const float u = Lerp(g, ea.product, Level(ea, i), eb.product, Level(eb, i));
        const float v = Lerp(g, ec.product, Level(ec, i), ed.product, Level(ed, i));
        out[i] = Lerp(static_cast<float>(k), static_cast<float>(ea.key), u, static_cast<float>(ec.key), v);
    }
    return true;
}

// Puts the state and all its arrays into one zeroed block, sized from the tuning, and sets neutral
// outputs that hold until a run replaces them. Returns null without a CMC or when the allocation
// fails. The maker note is not owned and must stay valid for the later runs.
ka_ulo_pa_state *ka_ulo_pa_init(const ka_ulo_tuning *tuning, ka_mkn *maker_note, const char *key)
{
    if (tuning == nullptr || tuning->cmc == nullptr)
        return nullptr;
    const bool ccm = HasCcmEntries(tuning);
    const uint32_t e =
        ccm ? static_cast<uint32_t>(tuning->records->ccm->ccm_entries.size()) : CmcLightCount(tuning->cmc);
    const uint32_t n = ccm ? std::min(tuning->records->ccm->sector_count, ka_ulo_pa_max_sectors) : 0;
    const ka_cmc_light_grids *lg = tuning->cmc->light_grids;
    const size_t cells = lg != nullptr ? static_cast<size_t>(lg->width) * lg->height : 0;
    const size_t head = Align8(sizeof(ka_ulo_pa_state));
    // Byte offsets of the sections, each rounded to 8 so the next starts aligned. Three weights
    // take 12 bytes, so the keys begin 16 after the weights. A new array needs its place in this
    // chain and in the total.
    const size_t weights_at = head, keys_at = weights_at + Align8(4ull * e),
                 matrices_at = keys_at + Align8(4ull * n), grids_at = matrices_at + Align8(36ull * n),
                 entries_at = grids_at + 3 * Align8(2 * cells);
    const ka_ulo_light_params *lp =
        tuning->records != nullptr && tuning->records->light_params ? &*tuning->records->light_params : nullptr;
    const uint32_t k = lp != nullptr ? lp->values_per_entry : 0;
    const size_t total = entries_at + Align8(sizeof(ka_ulo_pa_ir_model_entry) * k);
    auto *block = static_cast<uint8_t *>(std::calloc(1, total));
    if (block == nullptr)
        return nullptr;
    auto *s = new (block) ka_ulo_pa_state{};
    s->maker_note = maker_note;
    s->key = key;
    // These point into the block itself, so a bytewise copy of the state would still refer to the
    // original.
    s->result = &s->output;
    s->compact = &s->compact_output;
    s->weights = reinterpret_cast<float *>(block + weights_at);
    s->num_weights = e;
    std::memcpy(s->output.color_matrix, kIdentity, sizeof(kIdentity));
    std::fill(s->output.channel_gains, s->output.channel_gains + 4, 1.0f);
    s->output.color_factor = 1.0f;
    s->sectors.num_sectors = n;
    s->sectors.sector_keys = reinterpret_cast<uint32_t *>(block + keys_at);
    s->sectors.matrices = reinterpret_cast<float (*)[9]>(block + matrices_at);
    for (uint32_t k = 0; k < n; ++k)
        std::memcpy(s->sectors.matrices[k], kIdentity, sizeof(kIdentity));
    s->output.sector_matrices = &s->sectors;
    // Without cells color_grids stays null, which is how the run knows to skip the grid blend.
    if (cells > 0)
    {
        s->grids.width = lg->width;
        s->grids.height = lg->height;
        for (int p = 0; p < 3; ++p)
            s->grids.planes[p] = reinterpret_cast<uint16_t *>(block + grids_at + p * Align8(2 * cells));
        s->output.color_grids = &s->grids;
    }
    if (lp != nullptr)
    {
        // The position map, the entries (the first light's values to begin with) and the words passed through.
        std::memcpy(s->params.grid_indices, lp->fixed + 8, sizeof(s->params.grid_indices));
        s->params.entry_count = k;
        s->params.entries = reinterpret_cast<ka_ulo_pa_ir_model_entry *>(block + entries_at);
        std::memcpy(s->params.reserved, lp->fixed + 44, 36);
        // Stops at the first entry whose 12 bytes are not all present: 30 bytes of items fill
        // entries 0 and 1, and entry 2, which needs 36, keeps its zeros.
        for (uint32_t j = 0; j < k && !lp->entries.empty() && lp->entries[0].items.size() >= 12ull * (j + 1); ++j)
        {
            const uint8_t *e = lp->entries[0].items.data() + 12 * j;
            ka_ulo_pa_ir_model_entry &x = s->params.entries[j];
            x.width = ka_ulo_get_u16(e);
            x.height = ka_ulo_get_u16(e + 2);
            x.sigma = ka_ulo_get_u16(e + 4);
            x.offset = ka_ulo_get_u16(e + 6);
            x.max = ka_ulo_get_u16(e + 8);
            x.base = ka_ulo_get_u16(e + 10);
        }
        s->output.color_params = &s->params;
    }
    // No colour order is passed here, so the compact copy takes the default black-level positions.
    ka_ulo_pa_fill_compact(s->output, -1, s->compact);
    return s;
}

// One free releases everything, since the arrays share the state's block. No destructor runs, so
// the state must not gain members that own memory.
void ka_ulo_pa_deinit(ka_ulo_pa_state *state)
{
    std::free(state);
}

// Matrices, gains and levels are copied by value, but sectors, grids and colour parameters are
// shared pointers into the same data. It must therefore be called again after the full output's
// values change.
void ka_ulo_pa_fill_compact(const ka_ulo_pa_output &full, int32_t color_order, ka_ulo_pa_compact_output *compact)
{
    std::memcpy(compact->color_matrix, full.color_matrix, sizeof(compact->color_matrix));
    // The sixteen levels form a 4x4 pattern indexed by row * 4 + column; these four are its
    // top-left 2x2 cell, used when the colour order is negative or rejected.
    int at[4] = {0, 1, 4, 5};
    ka_ulo_channel_positions p{};
    if (color_order >= 0 && ka_ulo_color_order_setup(color_order, &p) == ka_err_none)
    {
        const ka_ulo_xy xy[4] = {p.gr, p.r, p.b, p.gb};
        // Picks the levels in the order gr, r, b, gb. A channel at x = 1, y = 0 reads level 1, and
        // the masks keep the index within 0 to 15.
        for (int i = 0; i < 4; ++i)
            at[i] = (xy[i].y & 3) * 4 + (xy[i].x & 3);
    }
    for (int i = 0; i < 4; ++i)
        compact->black_levels[i] = full.black_levels[at[i]];
    std::memcpy(compact->channel_gains, full.channel_gains, sizeof(compact->channel_gains));
    std::memcpy(compact->reserved, full.reserved, sizeof(compact->reserved));
    compact->color_factor = full.color_factor;
    compact->grid_ratio = full.grid_ratio;
    compact->sector_matrices = full.sector_matrices;
    compact->color_grids = full.color_grids;
    compact->color_params = full.color_params;
}

// Updates the outputs in place, stage by stage. Each optional input that is null skips its stages,
// and what those would have written stays from the previous run. The order matters: matrices are
// set before they are adapted, entries are blended before they are recorded, and the compact copy
// comes last.
void ka_ulo_pa_run_core(ka_ulo_pa_state *s, const ka_ulo_tuning *tuning, ka_ulo_statistics *statistics,
                        const ka_ulo_awb_output *awb, const ka_ulo_ae_exposure_params *exposure,
                        const float *gain_multipliers, uint8_t reduce_color)
{
    if (s == nullptr || s->result == nullptr || tuning == nullptr || tuning->cmc == nullptr)
        return;
    ka_ulo_pa_output &out = *s->result;
    const ka_ulo_tuning_records *records = tuning->records;
    // 1. Gains from the white point to apply. Without a valid ratio they start again from unity, so that the
    // multipliers below do not compound from frame to frame.
    if (awb != nullptr)
    {
        float m = 1, ga = 1, gb = 1, m2 = 1;
        if (ka_ulo_gains_normalize(awb->final_r_per_g, awb->final_b_per_g, &m, &ga, &gb, &m2) == ka_err_none)
        {
            out.channel_gains[0] = m;
            out.channel_gains[1] = ga;
            out.channel_gains[2] = gb;
            out.channel_gains[3] = m2;
        }
        else
            std::fill(out.channel_gains, out.channel_gains + 4, 1.0f);
    }
    // 2. and 3. Multipliers, and the frame record's gain factor.
    if (gain_multipliers != nullptr)
        for (int i = 0; i < 4; ++i)
            out.channel_gains[i] *= gain_multipliers[i];
    if (statistics != nullptr && statistics->frame_aux_record != nullptr)
    {
        float f = 1.0f;
        std::memcpy(&f, static_cast<const uint8_t *>(statistics->frame_aux_record) + 16, sizeof(f));
        // The store's default record carries 0 there: only a positive factor is one the caller passed.
        if (f > 0.0f && std::isfinite(f))
            for (int i = 0; i < 4; ++i)
                out.channel_gains[i] *= f;
    }
    // 4. Colour and sector matrices.
    const bool ccm = HasCcmEntries(tuning);
    if (awb != nullptr)
    {
        const float wp[2] = {awb->r_per_g, awb->b_per_g};
        if (ccm)
        {
            const ka_ulo_ccm_tuning &c = *records->ccm;
            // The sector arrays were sized at init, and the tuning passed now may list more
            // sectors, so the smallest count is used.
            const uint32_t n = std::min({c.sector_count, s->sectors.num_sectors, ka_ulo_pa_max_sectors});
            for (uint32_t k = 0; k < n; ++k)
                s->sectors.sector_keys[k] = ka_ulo_get_u32(c.ccm_record.data() + c.ccm_sector_table + 4 * k);
            // A record too short to hold the mode counts as mode 0, which gives identity matrices.
            const uint16_t mode = c.ccm_record.size() >= 10 ? ka_ulo_get_u16(c.ccm_record.data() + 8) : 0;
            s->sectors.color_space = c.ccm_record.size() >= 16 ? ka_ulo_get_u16(c.ccm_record.data() + 14) & 7u : 0;
            // Limited to the weights allocated at init, so the blend cannot write past them.
            const uint32_t e = std::min(s->num_weights, static_cast<uint32_t>(c.ccm_entries.size()));
            // Mode 0 ignores the white point and leaves the weights alone; mode 3 blends by colour
            // temperature with the help of the locus; other modes blend by the weights.
            if (mode == 0)
            {
                std::memcpy(out.color_matrix, kIdentity, sizeof(kIdentity));
                for (uint32_t k = 0; k < n; ++k)
                    std::memcpy(s->sectors.matrices[k], kIdentity, sizeof(kIdentity));
            }
            else if (mode == 3)
                ka_ulo_pa_blend_matrices_by_cct(out.color_matrix, statistics, e, n, wp, s->sectors.matrices,
                                                s->weights, tuning->color_locus);
            else
                ka_ulo_pa_blend_matrices_by_weights(out.color_matrix, statistics, e, n, wp, s->sectors.matrices,
                                                    s->weights);
        }
        else
            ka_ulo_pa_blend_cmc_matrices(out.color_matrix, statistics, wp, s->weights);
    }
    // 5. Colour adaptation towards the target white of the white-balance tuning's adaptation rows (its light-source
    // entries: brightness range, temperature, target ratios and the non-adaptation percentages).
    if (awb != nullptr && records != nullptr)
    {
        std::vector<ka_ulo_pa_adaptation_row> rows;
        // Each brightness limit is stored as two halves, low half first: 34464 and 1 give 34464 +
        // 65536 = 100000.
        for (const auto &e : records->awb.light_sources)
            rows.push_back({e[0] | static_cast<uint32_t>(e[1]) << 16, e[2] | static_cast<uint32_t>(e[3]) << 16, e[4],
                            e[5], e[6], e[7], e[8]});
        const float brightness = statistics != nullptr ? ka_ulo_stats_get_scene_brightness(statistics) : 0.0f;
        float strength = 0, a = 1, b = 1;
        ka_ulo_pa_adaptation_params(s->maker_note, rows.empty() ? nullptr : rows.data(),
                                    static_cast<uint32_t>(rows.size()), static_cast<float>(awb->cct), brightness,
                                    &strength, &a, &b);
        // Strength starts at 0, and at 0 the matrices stay as the previous step left them.
        if (strength > 0.0f)
        {
            float p[9];
            ka_ulo_pa_adaptation_matrix(strength, a, b, s->sectors.num_sectors > 0 ? s->sectors.color_space : 0, p);
            // The same adaptation goes onto the sector matrices and the main matrix, so they stay
            // consistent. Done before step 4, it would be overwritten.
            ka_ulo_pa_apply_matrix(p, s->sectors.num_sectors, s->sectors.matrices);
            ka_ulo_pa_apply_matrix(p, 1, reinterpret_cast<float (*)[9]>(out.color_matrix));
        }
    }
    // 6. Per-light colour grids and entries, then the grid ratio from the converted grid of input 0.
    const ka_ulo_light_params *lp = records != nullptr && records->light_params ? &*records->light_params : nullptr;
    const ka_cmc_color_filter_record *cf = tuning->cmc->color_filter;
    // Stay at zero when there are no colour parameters; the maker-note calls below still receive
    // them.
    uint32_t indices[3] = {0, 0, 0};
    if (s->output.color_params != nullptr)
        ka_ulo_pa_color_indices(tuning, lp, indices);
    if (awb != nullptr)
    {
        // The blend writes into both the grids and the entries, so both must exist. Otherwise
        // s->blend and the entries keep their earlier values.
        if (s->output.color_grids != nullptr && lp != nullptr && s->output.color_params != nullptr)
            s->blend = ka_ulo_pa_blend_light_data(tuning->cmc->light_grids, lp, statistics, awb->r_per_g,
                                                  awb->b_per_g, &s->grids, s->light_weights, s->params.entries,
                                                  s->params.entry_count);
        // The neutral ratio applies when there is no grid or its top bin is 0, which also avoids a
        // division by zero. A mean of 32 with a top bin of 128 gives 0.25.
        out.grid_ratio = 0.5f;
        if (statistics != nullptr)
        {
            const ka_ulo_stats_grid_conversion *grid = ka_ulo_stats_get_rgbs_grid(statistics, 0);
            if (grid != nullptr && grid->second_max_bin != 0)
                out.grid_ratio = grid->second_mean / static_cast<float>(grid->second_max_bin);
        }
        if (s->output.color_params != nullptr && lp != nullptr)
            AddEntryRecords(s, indices, awb->r_per_g, awb->b_per_g);
    }
    // 7. and 8. Colour factor.
    if (records != nullptr)
    {
        // Reset before the lookup, so a failed lookup leaves 1 and the reduction below starts from
        // a fresh value.
        out.color_factor = 1.0f;
        if (records->brightness_curve && statistics != nullptr)
            ka_ulo_pa_color_factor_from_brightness(ka_ulo_stats_get_brightness_aux(statistics),
                                                   &*records->brightness_curve, &out.color_factor);
    }
    if (reduce_color != 0 && statistics != nullptr)
    {
        // The input is inverted before the ramp: a colour_reduction of 1 or more gives ramp(0) = 1
        // and changes nothing, 0.575 gives 0.875 and 0 gives 0.75.
        if (const ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(statistics); x != nullptr)
            out.color_factor *= ka_ulo_pa_ramp(1.0f - std::min(x->colour_reduction, 1.0f));
    }
    // 9. Black levels at the exposure; an empty table keeps the previous levels.
    const uint8_t *entries = nullptr;
    uint32_t count = 0;
    // The exposure time is compared with the entries' keys and the exposure product with their
    // products.
    if (exposure != nullptr && BlackLevelTable(tuning->cmc, &entries, &count))
    {
        float levels[16];
        if (ka_ulo_pa_interpolate_black_level(entries, count, exposure->exposure_time,
                                              ka_ulo_exposure_product(exposure), levels))
            std::memcpy(out.black_levels, levels, sizeof(levels));
    }
    // 10. Maker-note records.
    if (awb != nullptr)
    {
        AddFloats(s, ka_ulo_pa_mkn_weights, s->weights, s->num_weights);
        AddFloats(s, ka_ulo_pa_mkn_color_matrix, out.color_matrix, 9);
        if (ccm)
        {
            // The sector matrices, then the colour matrix in the record's last nine values.
            float values[(ka_ulo_pa_max_sectors + 1) * 9];
            // Init capped this count at ka_ulo_pa_max_sectors, so the buffer has room for one more
            // matrix. With 2 sectors their matrices fill values 0 to 17 and the colour matrix 18
            // to 26, 27 in all.
            const uint32_t n = s->sectors.num_sectors;
            std::memcpy(values, s->sectors.matrices, 36ull * n);
            std::memcpy(values + 9 * n, out.color_matrix, 36);
            AddFloats(s, ka_ulo_pa_mkn_sectors, values, (n + 1) * 9);
        }
    }
    // This record depends on the exposure and not on the white balance, so it can be written in a
    // run that skips the ones above.
    if (exposure != nullptr)
        AddFloats(s, ka_ulo_pa_mkn_color_factor, &out.color_factor, 1);
    if (awb != nullptr && cf != nullptr)
        ka_ulo_pa_write_maker_note(s->maker_note, tuning->cmc->light_grids, lp, s->light_weights, indices);
    // Last, because it copies the values as they are now. Without a colour filter record the order
    // is -1 and the default black-level positions apply.
    ka_ulo_pa_fill_compact(out, cf != nullptr ? cf->color_order : -1, s->compact);
}
