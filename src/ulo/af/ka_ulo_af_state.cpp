// The AF state: creation from the tuning, characterisation, NVM and persistent data, the tuning update with
// its per-cell buffer, and release.
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_noise_learning.h"
#include "ulo/af/ka_ulo_af_trace.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Ten position words and a flags word of 0. It stands in for both the active and the NVM vector
// when the optics carry no NVM calibration or there is no persistent block.
constexpr ka_ulo_af_lens_calibration kDefaultVector = {100, 175, {181, 190, 197, 207, 230, 380, 400}, 430, 0};

// Rounds up to a multiple of 8: 5 gives 8, 8 stays 8, 60 gives 64. Array sizes in the cell buffer
// pass through it, so an array of doubles may follow one of bytes and still start aligned.
uint32_t Align8(uint32_t n)
{
    return (n + 7u) & ~7u;
}

// Rounds down but never below 1, so a fraction of a tiny grid cannot become a count of zero: a
// quarter of 3 cells gives 1.
uint16_t AtLeast1(double v)
{
    return static_cast<uint16_t>(std::max(1.0, std::floor(v)));
}

// Nearest integer of v / 256 with halves away from zero, at least 1.
uint32_t StepDivisor(uint32_t v)
{
    // v is unsigned, so adding a half and rounding down takes halves upwards: 896 / 256 = 3.5
    // gives 4. The lower bound of 1 keeps the result usable as a divisor.
    const double q = static_cast<double>(v) / 256.0;
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(q + 0.5)));
}

// Returns a pointer into the record itself, valid only as long as the tuning's record is. Offset 0
// means the part is absent, and the caller must then use its default.
const uint8_t *Part(const ka_ulo_af_tuning *t, uint32_t offset, uint32_t size)
{
    if (t == nullptr || offset == 0 || offset + size > t->record.size())
        return nullptr;
    return t->record.data() + offset;
}

void DefaultOptics(ka_ulo_af_optics *o)
{
    // Clearing first matters beyond the fields set below: both calibration vectors start with
    // flags 0, which ka_ulo_af_init_calibration reads as "no NVM calibration".
    static const uint16_t kDisplacements[7] = {246, 202, 65, 38, 23, 16, 6};
    std::memset(o, 0, sizeof(*o));
    o->focal_length = 439;
    std::memcpy(o->displacements, kDisplacements, sizeof(kDisplacements));
    o->gravity_gain_pos = 80;
    o->gravity_gain_neg = 80;
    o->min_focus_distance = 100;
    o->f_number = 140;
    o->second_aperture = 140;
    o->settle_time_us = 24000;
    o->max_lens_position = 1023;
    o->lens_position_offset = 0;
}

} // namespace

// Fills only cmc_vector. The positions go into a local table first, so an error leaves the optics
// as they were. The flags take just the mirrored mark; bit 0x100 is reserved for the vector from
// NVM.
ka_err ka_cmc_compute_lens_calibration(const ka_ulo_af_optomechanics *optomechanics, ka_ulo_af_optics *o)
{
    if (optomechanics == nullptr || o == nullptr)
        return ka_err_argument;
    ka_ulo_af_lens_positions table{};
    const ka_err status = ka_ulo_af_positions_from_cmc(optomechanics, &table);
    if (status != ka_err_none)
        return status;
    for (int i = 0; i < 10; ++i)
        ka_ulo_af_cal_word(o->cmc_vector, i) = table.positions[i];
    o->cmc_vector.flags = table.mirrored;
    return ka_err_none;
}

namespace
{

// The characterisation's optomechanics give the lens range and its calibration vector; the optical constants
// of the lens are not carried by the record and keep their defaults.
void ka_ulo_af_init_optics(const ka_ulo_tuning *tuning, ka_ulo_af_optics *o)
{
    // The defaults go in first, so each source below may be missing or fail and still leave
    // complete optics.
    DefaultOptics(o);
    ka_ulo_af_optomechanics om{};
    if (tuning != nullptr && ka_ulo_af_read_optomechanics(tuning->cmc, &om))
    {
        // A range end of zero or less keeps the default of 1023. Only a negative range limit
        // becomes the offset; a positive one counts as 0.
        if (om.range_end > 0)
            o->max_lens_position = static_cast<uint32_t>(om.range_end);
        o->lens_position_offset = std::min(om.range_limit, 0);
        (void)ka_cmc_compute_lens_calibration(&om, o);
    }
    // Bit 0x100 marks the vector as really read from NVM. Positions from any other source are not
    // copied, and the vector then stays zero.
    const ka_ulo_af_lens_positions *lp = tuning != nullptr ? tuning->af_lens_positions : nullptr;
    if (lp != nullptr && lp->from_nvm)
    {
        for (int i = 0; i < 10; ++i)
            ka_ulo_af_cal_word(o->nvm_vector, i) = lp->positions[i];
        o->nvm_vector.flags = static_cast<uint32_t>(lp->mirrored) | 0x100u;
    }
    // Hyperfocal distance F^2 / (N x 0.002 x p), at most 1800 mm, with p the first entry of the record's
    // trailing position table (240 without one).
    float p = 240.0f;
    // The word at offset 70 must be non-zero before the first table entry is read.
    const ka_cmc *cmc = tuning != nullptr ? tuning->cmc : nullptr;
    if (cmc != nullptr && cmc->optomechanics != nullptr && cmc->optomechanics_positions != nullptr &&
        ka_ulo_get_u16(cmc->optomechanics + 70) != 0)
        p = cmc->optomechanics_positions[0];
    // With the defaults, 439 x 439 / (140 x 0.002 x 240) = 192721 / 67.2, about 2868, so the cap
    // of 1800 applies. The cap also keeps large quotients within 16 bits.
    const float f = o->focal_length, n = o->f_number;
    const float h = f * f / (n * 0.002f * p);
    o->hyperfocal = static_cast<uint16_t>(std::min(1800.0f, h));
}

// Chooses the calibration in use. It needs the optics and the persistent block filled beforehand,
// and it may write to that block.
void ka_ulo_af_init_calibration(ka_ulo_af_state *s)
{
    const ka_ulo_af_lens_calibration &v = s->optics.nvm_vector;
    const bool nvm = (v.flags & 0x100u) != 0;
    if (!nvm || s->persistent.base == nullptr)
    {
        s->active = kDefaultVector;
        s->nvm = kDefaultVector;
        return;
    }
    // q refers to the persistent block, so the chained assignment below also stores the NVM vector
    // there as the new starting point. A cleared block has cal_highest 0, fails the test and is
    // seeded this way; a plausible stored calibration wins over NVM.
    ka_ulo_af_lens_calibration &q = s->persistent.calibration();
    if (q.cal_lowest >= 0 && q.cal_highest >= 1 && q.cal_lowest != q.cal_highest)
        s->active = q;
    else
        s->active = q = v;
    s->nvm = v;
}

// Lays every per-cell array out in the buffer for n cells.
void LayOut(ka_ulo_af_state *s, uint32_t n)
{
    // p is a cursor shared by the helpers, each of which returns the current place and moves on by
    // a padded size. The buffer must hold at least BufferSize(n) bytes, so an array added here
    // must be covered there too.
    uint8_t *p = s->cell_buffer;
    auto u32 = [&](uint32_t count) {
        auto *r = reinterpret_cast<uint32_t *>(p);
        p += Align8(4 * count);
        return r;
    };
    auto i32 = [&](uint32_t count) { return reinterpret_cast<int32_t *>(u32(count)); };
    auto f32 = [&](uint32_t count) { return reinterpret_cast<float *>(u32(count)); };
    auto u8 = [&](uint32_t count) {
        uint8_t *r = p;
        p += Align8(count);
        return r;
    };
    const uint32_t ring = ka_ulo_af_ring_frames * n;
    ka_ulo_af_cell_stats &c = s->stats;
    c.fv1_history = u32(ring), c.fv2_history_home = u32(ring), c.luma_history = u32(ring);
    c.fv1 = u32(n), c.fv2_home = u32(n), c.fv1_compensated = u32(n), c.fv2_compensated_home = u32(n);
    c.luma = u32(n), c.unsaturated_luma = u32(n), c.unsaturated_count = u32(n), c.position_history = u32(ring);
    c.saturation = u32(n), c.peak_saturation = i32(n), c.luma_at_peak_saturation = i32(n), c.peak_luma = i32(n);
    c.saturation_at_peak_luma = u32(n), c.fv1_at_peak_luma = u32(n);
    // The working pointers of the second filter may later be set to null for a frame, while the
    // home pointers keep the real addresses for RestoreHome.
    c.fv2 = c.fv2_home, c.fv2_history = c.fv2_history_home, c.fv2_compensated = c.fv2_compensated_home;
    ka_ulo_af_cell_deltas &d = s->deltas;
    d.luma_change = u32(n), d.prev_luma_change = u32(n);
    d.fv1_rise = i32(n), d.fv1_fall = i32(n), d.fv2_rise_home = i32(n), d.fv2_fall = i32(n);
    d.prev_fv1_rise = i32(n), d.prev_fv1_fall = i32(n), d.prev_fv2_rise_home = i32(n);
    d.fv1_change_rel = i32(n), d.fv2_change_rel = i32(n);
    d.prev_fv1 = u32(n), d.prev_fv2_home = u32(n), d.prev_luma = u32(n), d.settle_fv1 = u32(n);
    d.luma_level = u8(n), d.prev_luma_level = u8(n);
    d.fv2_rise = d.fv2_rise_home, d.prev_fv2_rise = d.prev_fv2_rise_home, d.prev_fv2 = d.prev_fv2_home;
    d.fv2_fall_home = d.fv2_fall;
    s->trackers.fv1_sweep_max = u32(n), s->trackers.work = u32(n);
    ka_ulo_af_cell_analysis &a = s->analysis;
    a.cell_score = f32(n), a.prev_score = f32(n), a.score_change = f32(n);
    a.cell_position = i32(n), a.cell_travel = i32(n), a.cell_weight = f32(n), a.class_seen_mask = u32(n);
    a.cell_class = u8(n), a.prev_cell_class = u8(n), a.score_above_low = u8(n), a.score_above_high = u8(n);
    a.low_score = u8(n), a.low_score_all_sweep = u8(n);
    s->monitor.ref_fv1 = u32(n), s->monitor.ref_luma = u32(n);
    ka_ulo_af_cell_peaks &k = s->peaks;
    k.fv1_peak_pos = i32(n), k.fv1_peak_lo = i32(n), k.fv1_peak_hi = i32(n);
    k.fv2_peak_pos = i32(n), k.fv2_peak_lo = i32(n), k.fv2_peak_hi = i32(n);
    k.first_fv1_peak_pos = i32(n), k.first_fv2_peak_pos = i32(n);
    k.prev_sweep_fv1_peak_pos = i32(n), k.prev_sweep_fv2_peak_pos = i32(n);
    k.fit1 = f32(n), k.fit2 = f32(n), k.step_factor = f32(n), k.travel_ratio = f32(n);
    k.trend = i32(n), k.prev_trend = i32(n), k.rise_run = i32(n);
    k.fv1_min = u32(n), k.fv2_sweep_max = u32(n);
    ka_ulo_af_cell_trackers &t = s->trackers;
    t.fv1_max = u32(n), t.fv2_min = u32(n), t.fv1_rebound_ref = u32(n);
    t.fv1_rise_max = i32(n), t.fv2_rise_max = i32(n), t.fv1_drop_max = i32(n), t.fv1_sweep_gain = i32(n);
    t.first_sweep_gain = i32(n), t.first_drop_max = i32(n), t.rebound_count = u8(n);
    k.fit_valid = u8(n);
    // Doubles need an 8-byte start, which holds because every helper advances p by a multiple of 8
    // from the start of the allocation.
    auto f64 = [&](uint32_t count) {
        auto *r = reinterpret_cast<double *>(p);
        p += Align8(8 * count);
        return r;
    };
    k.fit_a = f64(n), k.fit_b = f64(n), k.fit_c = f64(n);
    k.first_fv1_peak_lo = i32(n), k.first_fv1_peak_hi = i32(n);
    k.candidate_positions = i32(n), k.candidate_cells = u32(n), k.first_fv2_peak_lo = i32(n),
    k.first_fv2_peak_hi = i32(n);
    // One bit per cell: 15 cells take 1 word and 33 take 2. An exact multiple of 32 gets a spare
    // word, so 32 cells also take 2. ka_ulo_af_set_tuning computes mask_words by the same formula.
    const uint32_t words = (n >> 5) + 1;
    k.candidate_mask = u32(words), k.first_candidate_mask = u32(words);
    k.held_mask = u32(words), k.rising_at_end_mask = u32(words);
    k.fv1_passed_mask = u32(words);
    k.fv2_passed_mask = u32(words);
    k.edge_peak_mask = u32(words);
    k.peak_confirmed_mask = u32(words), k.trusted_mask = u32(words), k.first_trusted_mask = u32(words);
    s->active_mask = u32(words), s->stable_mask = u32(words), s->bright_cells_mask = u32(words);
}

// An upper bound on what LayOut hands out, not an exact sum: it allows for 88 four-byte arrays per
// cell, more than are placed. Raise it whenever arrays added to LayOut would use up that room.
uint64_t BufferSize(uint32_t n)
{
    const uint64_t a4 = Align8(4 * n), a1 = Align8(n), ring = Align8(4 * ka_ulo_af_ring_frames * n);
    return 4 * ring + (40 + 27 + 9 + 2 + 4 + 4 + 2) * a4 + 10 * a1 + 3 * Align8(8 * n) +
           12 * Align8(4 * ((n >> 5) + 1));
}

// Restores the second-filter arrays that a frame without a second filter marked absent.
void RestoreHome(ka_ulo_af_state *s)
{
    // Only pointers change; the values in the arrays stay. The home pointers must still refer to
    // the current buffer.
    s->stats.fv2 = s->stats.fv2_home;
    s->stats.fv2_history = s->stats.fv2_history_home;
    s->stats.fv2_compensated = s->stats.fv2_compensated_home;
    s->deltas.fv2_rise = s->deltas.fv2_rise_home;
    s->deltas.fv2_fall = s->deltas.fv2_fall_home;
    s->deltas.prev_fv2_rise = s->deltas.prev_fv2_rise_home;
    s->deltas.prev_fv2 = s->deltas.prev_fv2_home;
}
} // namespace

// Reduces the lens range to at most 1024 positions. 1023 with offset 0 gives range 1024, scale 1,
// 1024 positions and P = 10. 1023 with offset -200 gives range 1224, scale 2, 612 positions and P
// = 6. A positive offset is ignored.
void ka_ulo_af_lens_range(uint32_t max_position, int32_t offset, uint16_t *s, uint32_t *L, uint32_t *P)
{
    const int64_t r = static_cast<int64_t>(max_position) - std::min<int64_t>(offset, 0) + 1;
    // The sum is formed in 64 bits and then clamped, so extreme inputs can neither wrap nor give
    // an empty range.
    const uint32_t range = static_cast<uint32_t>(std::clamp<int64_t>(r, 1, 0x7fffffff));
    const uint32_t scale = range <= 1024 ? 1 : (range + 1023) / 1024;
    const uint32_t l = (range + scale - 1) / scale;
    *s = static_cast<uint16_t>(std::min<uint32_t>(scale, 0xffff));
    *L = l;
    *P = std::max<uint32_t>(5, static_cast<uint32_t>(l * 0.01));
}

// The base is in 1/256 units, and 0 counts as 256. Base 256 gives divisors 7, 5, 4, 3, 2; base 512
// gives 4, 3, 2, 2, 1. A larger base means smaller divisors, down to 1.
void ka_ulo_af_set_step_divisors(ka_ulo_af_state *state, uint32_t base)
{
    if (state == nullptr)
        return;
    const uint32_t b = base != 0 ? base : 256;
    static const uint32_t kNum[5] = {0x70000, 0x50000, 0x40000, 0x30000, 0x20000};
    for (int k = 0; k < 5; ++k)
        state->tuning.step_divisors[k] = StepDivisor(kNum[k] / b);
}

// Gives a complete set of fields for any input, including a null tuning. It touches no AF state,
// so ka_ulo_af_init can call it as a probe before allocating anything.
void ka_ulo_af_read_tuning(const ka_ulo_tuning *tuning, ka_ulo_af_tuning_fields *t)
{
    std::memset(t, 0, sizeof(*t));
    const ka_ulo_af_tuning *af =
        tuning != nullptr && tuning->records != nullptr && tuning->records->af ? &*tuning->records->af : nullptr;
    // A record shorter than 40 bytes is treated as absent as a whole, so the fixed offsets read
    // below lie inside it.
    const uint8_t *rec = af != nullptr && af->record.size() >= 40 ? af->record.data() : nullptr;
    const uint16_t flags = rec != nullptr ? ka_ulo_get_u16(rec + 8) : 0;
    t->disabled = (flags & 1) != 0;
    uint32_t d1 = 256, d2 = 256;
    // Bit 2 of the flags enables the two divisors. A zero word keeps 256, which also rules out a
    // division by zero below.
    if (rec != nullptr && (flags & 4) != 0)
    {
        if (ka_ulo_get_u16(rec + 16) != 0)
            d1 = ka_ulo_get_u16(rec + 16);
        if (ka_ulo_get_u16(rec + 18) != 0)
            d2 = ka_ulo_get_u16(rec + 18);
    }
    static const uint32_t kA[7] = {0x1C0000, 0x140000, 0x1A0000, 0x160000, 0x140000, 0x120000, 0xC0000};
    static const uint32_t kB[7] = {0x2A0000, 0x200000, 0x1A0000, 0x160000, 0x140000, 0x120000, 0x100000};
    for (int k = 0; k < 7; ++k)
    {
        // The divisors are in 1/256 units: 0x1C0000 / 256 >> 8 = 28, and a divisor of 512 halves
        // that to 14. The loop fills entries 0 to 6 and 8 to 14, leaving 7 and 15 for the fixed
        // 100.
        t->thresholds[k] = static_cast<uint32_t>(static_cast<int32_t>(kA[k] / d1) >> 8);
        t->thresholds[8 + k] = static_cast<uint32_t>(static_cast<int32_t>(kB[k] / d2) >> 8);
    }
    t->thresholds[7] = 100;
    t->thresholds[15] = 100;
    t->step_divisor_base = rec != nullptr && ka_ulo_get_u16(rec + 10) != 0 ? ka_ulo_get_u16(rec + 10) : 256;
    t->step_unit = rec != nullptr && ka_ulo_get_u32(rec + 12) != 0 ? ka_ulo_get_u32(rec + 12) : 0x20000;
    const uint32_t u = t->step_unit;
    // The levels are multiples of the step unit, the first being 3/8 of it. The default unit of
    // 131072 gives 49152, 131072, 262144 and so on up to 4194304.
    const uint32_t levels[11] = {
        (u >> 3) + (u >> 2), u, 2 * u, 3 * u, 4 * u, 6 * u, 8 * u, 12 * u, 16 * u, 24 * u, 32 * u};
    std::memcpy(t->fv_levels, levels, sizeof(levels));
    // These equal the result of the formula below for a divisor of 256. The record replaces all
    // three or none: a single zero word keeps the defaults, so no division by zero arises.
    t->byte_thresholds[0] = 14, t->byte_thresholds[1] = 20, t->byte_thresholds[2] = 16;
    if (rec != nullptr)
    {
        const uint32_t a = ka_ulo_get_u16(rec + 24), b2 = ka_ulo_get_u16(rec + 26), c = ka_ulo_get_u16(rec + 28);
        if (a != 0 && b2 != 0 && c != 0)
        {
            t->byte_thresholds[0] = static_cast<uint32_t>(static_cast<int32_t>(0xE0000 / a) >> 8);
            t->byte_thresholds[1] = static_cast<uint32_t>(static_cast<int32_t>(0x140000 / b2) >> 8);
            t->byte_thresholds[2] = static_cast<uint32_t>(static_cast<int32_t>(0x100000 / c) >> 8);
        }
    }
    t->failure_limit = 2;
    // Here the presence of the record decides, not the value: a zero in the record is taken as it
    // stands, unlike the divisors and the step unit above.
    t->w1 = rec != nullptr ? ka_ulo_get_u16(rec + 20) : 18;
    t->one_shot_frame_limit = rec != nullptr ? rec[22] : 30;
    t->w0 = rec != nullptr ? flags : 14;
    t->assist_low = rec != nullptr ? ka_ulo_get_u16(rec + 30) : 50;
    t->assist_high = rec != nullptr ? ka_ulo_get_u16(rec + 32) : 75;
    // A grid part without cells (an empty grid) is taken as absent.
    const uint8_t *grid = af != nullptr ? Part(af, af->af_block_a, 4) : nullptr;
    if (grid != nullptr && (grid[0] == 0 || grid[1] == 0))
        grid = nullptr;
    t->grid_width = grid != nullptr ? grid[0] : 5;
    t->grid_height = grid != nullptr ? grid[1] : 3;
    t->window_w_pct = grid != nullptr ? grid[2] : 70;
    t->window_h_pct = grid != nullptr ? grid[3] : 67;
    const uint8_t *minimum = af != nullptr ? Part(af, af->af_block_c, 4) : nullptr;
    // 167000 is a floor, so a tuning can lengthen the time but not shorten it.
    const uint32_t min_time = std::max<uint32_t>(minimum != nullptr ? ka_ulo_get_u32(minimum) : 0, 167000);
    for (auto &set : t->roi_set)
        set = {15, 30, 10, 2048, min_time};
    if (af != nullptr && af->af_block_d)
    {
        // These two sets replace the ones just written, including the time from af_block_c. The
        // same floor applies to each.
        const ka_ulo_af_block_d &d = *af->af_block_d;
        t->roi_set[0] = {d.a, d.b, d.c, d.d, std::max<uint32_t>(d.e, 167000)};
        t->roi_set[1] = {d.f, d.g, d.h, d.i, std::max<uint32_t>(d.j, 167000)};
    }
    t->calibration_selector = af != nullptr && af->af_block_e ? *af->af_block_e : 0;
    t->f0 = 1.0f;
    t->w1_bits = 0x3f800000u;
    t->w2_bits = 0x3e6b851fu; // 0.23
    t->flag_a = 0, t->flag_b = 1;
    if (af != nullptr && af->af_block_f)
    {
        const ka_ulo_af_block_f &f = *af->af_block_f;
        // Copies the bit pattern without a numeric conversion; the other two words are kept as raw
        // float bits.
        std::memcpy(&t->f0, &f.a, 4);
        t->w1_bits = f.b, t->w2_bits = f.c;
        t->flag_a = f.d != 0, t->flag_b = f.e != 0;
    }
}

// Derives the cell indices and count limits from the grid shape, with cells numbered row by row. A
// 5 x 3 grid gives 15 cells, centre 7, above 2, below 12, left 6, right 8 and corners 0, 4, 10,
// 14.
void ka_ulo_af_setup_grid(ka_ulo_af_roi *r, uint16_t w, uint16_t h)
{
    const uint16_t cells = static_cast<uint16_t>(w * h);
    r->grid_width = w, r->grid_height = h, r->cells = cells;
    r->nx = static_cast<uint16_t>(w + 1), r->ny = h, r->two = 2;
    // For 15 cells: half 7, third 5, quarter 3, fifth 3, sixth 2, three quarters 11, two thirds
    // 10. The factor 0.6667 lies just above two thirds, so 15 cells give 10.0005 and round down to
    // 10, not 9.
    r->frac_half = AtLeast1(cells / 2), r->frac_third = AtLeast1(cells / 3), r->frac_quarter = AtLeast1(cells / 4);
    r->frac_fifth = AtLeast1(cells * 0.2), r->frac_sixth = AtLeast1(cells / 6);
    r->frac_three_quarters = AtLeast1(cells * 0.75), r->frac_two_thirds = AtLeast1(cells * 0.6667);
    const int c = std::min<int>(cells - 1, std::max(1, cells >> 1));
    r->centre_cell = static_cast<uint16_t>(std::max(0, c));
    // Only an odd number of rows, at least 3, has a middle row with neighbours on both sides.
    // Otherwise both indices fall back to the centre cell.
    if ((h & 1) != 0 && h >= 3 && w >= 2)
    {
        r->cell_above = static_cast<uint16_t>(((h >> 1) - 1) * w + (w >> 1));
        r->cell_below = static_cast<uint16_t>(((h >> 1) + 1) * w + (w >> 1));
    }
    else
        r->cell_above = r->cell_below = r->centre_cell;
    const int half = std::max(1, cells / 2);
    r->cell_left = static_cast<uint16_t>(std::max(0, half - 1));
    r->cell_right = static_cast<uint16_t>(std::max(0, std::min<int>(cells - 1, half + 1)));
    if (cells >= 9 && h > 2)
    {
        r->corners[0] = 0, r->corners[1] = static_cast<uint16_t>(w - 1);
        r->corners[2] = static_cast<uint16_t>(cells - w), r->corners[3] = static_cast<uint16_t>(cells - 1);
        r->last_row_start = static_cast<uint16_t>(cells - w);
    }
    else
    {
        // The cell count is one past the last index, so it matches no cell and means "no corner";
        // it must not be used as an array index.
        for (auto &k : r->corners)
            k = cells;
        r->last_row_start = cells;
    }
    // Cells that coincide on small grids share one bit. For 5 x 3 the bits 2, 6, 7, 8 and 12 give
    // 0x11C4.
    r->cross_mask = 0;
    for (uint16_t k : {r->centre_cell, r->cell_above, r->cell_below, r->cell_left, r->cell_right})
        r->cross_mask |= 1u << (k & 31);
}

ka_err ka_ulo_af_set_tuning(ka_ulo_af_state *s, ka_ulo_tuning *tuning)
{
    // Without a tuning object every field takes its default.
    if (s == nullptr)
        return ka_err_argument;
    ka_ulo_af_tuning_fields fields;
    ka_ulo_af_read_tuning(tuning, &fields);
    const uint32_t cells = static_cast<uint32_t>(fields.grid_width) * fields.grid_height;
    // The buffer only ever grows. A grid that fits keeps the allocation, the array addresses and
    // the contents; the first call has capacity 0 and always allocates.
    if (cells > s->cell_capacity || s->cell_capacity == 0)
    {
        // A buffer that cannot grow leaves the state on its previous tuning in full.
        const uint64_t arrays = (BufferSize(cells) + 7) & ~uint64_t{7};
        auto *buffer = static_cast<uint8_t *>(
            std::calloc(1, arrays + ka_ulo_ssim_storage_size(fields.grid_width, fields.grid_height)));
        if (buffer == nullptr)
            return ka_err_nomemory;
        RestoreHome(s);
        // Every pointer into the old buffer is dead from here until LayOut has set it again, so
        // nothing may read the cell arrays in between.
        std::free(s->cell_buffer);
        s->cell_buffer = buffer;
        s->cell_capacity = cells;
        s->tuning = fields;
        LayOut(s, cells);
        ka_ulo_ssim_workspace_layout(&s->ssim, buffer + arrays, fields.grid_width, fields.grid_height);
        ka_ulo_af_setup_grid(&s->roi, fields.grid_width, fields.grid_height);
        s->mask_words = (cells >> 5) + 1;
        // The new buffer is zero-filled, but weights start at 0.5.
        for (uint32_t i = 0; i < cells; ++i)
            s->analysis.cell_weight[i] = 0.5f;
    }
    else
    {
        s->tuning = fields;
        ka_ulo_af_setup_grid(&s->roi, fields.grid_width, fields.grid_height);
        s->mask_words = (cells >> 5) + 1;
    }
    s->roi.tuning_grid_width = fields.grid_width;
    s->roi.tuning_grid_height = fields.grid_height;
    s->roi.window_w_pct = fields.window_w_pct;
    s->roi.window_h_pct = fields.window_h_pct;
    s->roi.grid_changed = 1;
    s->step_base = fields.step_divisor_base;
    ka_ulo_af_set_step_divisors(s, fields.step_divisor_base);
    return ka_err_none;
}

// Returns null when the tuning disables AF or an allocation fails. The state keeps the maker_note
// and record_key pointers without taking ownership, so both must outlive it. Release the result
// with ka_ulo_af_deinit.
ka_ulo_af_state *ka_ulo_af_init(ka_ulo_tuning *tuning, const ka_binary_data *persistent_data, ka_mkn *maker_note,
                                const char *record_key)
{
    ka_ulo_af_tuning_fields probe;
    ka_ulo_af_read_tuning(tuning, &probe);
    if (probe.disabled)
        return nullptr;
    auto *s = static_cast<ka_ulo_af_state *>(std::calloc(1, sizeof(ka_ulo_af_state)));
    if (s == nullptr)
        return nullptr;
    ka_ulo_af_init_optics(tuning, &s->optics);
    // The sizes of the learned and persistent blocks depend on the lens range, so the optics have
    // to be ready first.
    ka_ulo_af_lens_range(s->optics.max_lens_position, s->optics.lens_position_offset, &s->position_scale,
                         &s->scaled_positions, &s->p_count);
    const uint32_t learned = ka_ulo_af_learned_size(s->scaled_positions);
    const uint32_t persistent = ka_ulo_af_persistent_size(s->p_count);
    // Both blocks share one allocation, learned data first. s->blocks owns it; the two views only
    // point into it.
    s->blocks = static_cast<uint8_t *>(std::calloc(1, learned + persistent));
    if (s->blocks == nullptr)
    {
        std::free(s);
        return nullptr;
    }
    s->learned = {s->blocks, learned, s->scaled_positions};
    s->persistent = {s->blocks + learned, persistent, s->p_count};
    s->maker_note = maker_note;
    s->record_key = record_key;
    s->stats.pdaf_a = static_cast<ka_ulo_af_pdaf_cells *>(std::calloc(1, sizeof(ka_ulo_af_pdaf_cells)));
    s->stats.pdaf_b = static_cast<ka_ulo_af_pdaf_cells *>(std::calloc(1, sizeof(ka_ulo_af_pdaf_cells)));
    if (s->stats.pdaf_a == nullptr || s->stats.pdaf_b == nullptr || ka_ulo_af_set_tuning(s, tuning) != ka_err_none)
    {
        // Works on a half-built state, because calloc left the members not yet set null.
        ka_ulo_af_deinit(s);
        return nullptr;
    }
    // Any non-zero bit, from either read or the 8 for missing data, makes the blocks be
    // initialised further down; only two clean reads lead to the stored noise lists being loaded.
    uint32_t read = 0;
    if (persistent_data != nullptr)
        read = ka_ulo_af_read_ulod(persistent_data, s, ka_ulo_af_ulod_learned) |
               ka_ulo_af_read_ulod(persistent_data, s, ka_ulo_af_ulod_persistent);
    else
        read = 8;
    // Module identity: the learned calibration of another camera module is not used.
    const char *identity = tuning != nullptr && tuning->cmc != nullptr ? tuning->cmc->name : nullptr;
    // The name is compared and stored over 16 bytes at most, so a longer one need not be
    // terminated. Clearing the calibration makes the next call reject it and start again from NVM
    // or the defaults. Without a name no check takes place.
    if (identity != nullptr && std::strncmp(identity, s->persistent.identity(), 16) != 0)
    {
        std::strncpy(s->persistent.identity(), identity, 16);
        std::memset(&s->persistent.calibration(), 0, sizeof(ka_ulo_af_lens_calibration));
    }
    ka_ulo_af_init_calibration(s);
    // Keeps a copy of the calibration as it stood at creation.
    s->base_active = s->active;
    s->base_nvm = s->nvm;
    // Selectors 1 to 6 pick cal_ref[0] to cal_ref[5], so 3 picks cal_ref[2]; any other value picks
    // the infinity position.
    const uint8_t sel = s->tuning.calibration_selector;
    s->fallback_position =
        static_cast<uint32_t>(sel >= 1 && sel <= 6 ? s->active.cal_ref[sel - 1] : s->active.cal_infinity);
    if (read != 0)
        ka_ulo_af_init_blocks(s);
    else
        ka_ulo_af_load_noise_lists(s);
    // Control and search start values.
    s->run_mode = 2, s->last_run_mode = 2, s->manual_distance = 5000;
    s->roi.roi = {2048, 2048, 4096, 4096};
    s->roi.roi_changed = 0, s->roi.grid_changed = 1;
    s->output = ka_ulo_af_result{};
    // Cell 0 is a valid index, so the zero left by calloc would name a real cell; -1 means none.
    s->peaks.best_cell = -1, s->peaks.prev_best_cell = -1;
    s->output.distance = ka_ulo_af_infinity_mm;
    s->output.if_LFR = 1;
    s->gravity = s->applied_gravity = 0.0f;
    s->window_slot = -1;
    s->direction = -1;
    s->change_scale = 1.0f;
    s->analysis.sharpness_scale = 1.0f;
    s->step_ref_roi = {0, 0, ka_ulo_af_frame, ka_ulo_af_frame};
    s->curve_class = 3;
    s->monitor.strongest_cell = -1;
    s->filter_ratio_default = 1.2464f;
    s->result_updated = 1;
    // These point into the state itself, so the state must not be copied or moved as a plain block
    // of memory.
    s->bracket.distances = s->bracket_distances;
    s->bracket.positions = s->bracket_positions;
    if (maker_note != nullptr)
    {
        // The negative offset is added to the calibrated positions before they are recorded: 430
        // with offset -200 is written as 230.
        const int32_t low = std::min(s->optics.lens_position_offset, 0);
        const int32_t inf = s->active.cal_infinity + low, ref6 = s->active.cal_ref[5] + low;
        ka_mkn_add_record(maker_note, ka_mkn_format_i32, 2, &inf, 1, nullptr);
        ka_mkn_add_record(maker_note, ka_mkn_format_i32, 3, &ref6, 1, nullptr);
    }
    return s;
}

// Accepts null and a partly built state. The trace hangs off the state and so goes before it; the
// maker note and the record key belong to the caller.
void ka_ulo_af_deinit(ka_ulo_af_state *s)
{
    if (s == nullptr)
        return;
    if (s->cell_buffer != nullptr)
        RestoreHome(s);
    std::free(s->cell_buffer);
    std::free(s->stats.pdaf_a);
    std::free(s->stats.pdaf_b);
    std::free(s->blocks);
    ka_ulo_af_free_trace(s);
    std::free(s);
}
