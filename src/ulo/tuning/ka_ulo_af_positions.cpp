// The AF lens-position table: ten landmarks of the lens range from the module's NVM focus calibration, the
// characterisation's optomechanics, both, or a built-in table.
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

// Copied unchanged into the table when neither the NVM nor the optomechanics can be used, without
// any mirroring or lifting.
const int32_t ka_ulo_af_builtin_positions[ka_ulo_af_positions_count] = {79,  154, 164, 173, 179,
                                                                        200, 232, 392, 457, 457};

namespace
{
// Truncates towards zero and saturates, because converting an out-of-range float directly is
// undefined. The negated first test also catches NaN, which becomes 0. The upper constant rounds
// to 2147483648 as a float, so every value reaching the cast fits.
int32_t TruncF(float v)
{
    if (!(v > -2147483648.0f))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// 32-bit arithmetic that wraps like the actuator firmware's, never undefined.
int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Reflects the landmarks about range_end. With range_end 1000, margin 50 and p[1] = 300, p[0]
// becomes 650 and p[1] becomes 700.
void Mirror(const ka_ulo_af_optomechanics *om, float margin, int32_t *p)
{
    const int32_t r = om->range_end, l = om->range_limit;
    // Must come before the loop, since it needs p[1] unreflected. The min keeps p[0] from going
    // below zero.
    p[0] = TruncF(static_cast<float>(r) - std::min(static_cast<float>(r), margin + static_cast<float>(p[1])));
    for (int k = 1; k <= 7; ++k)
        p[k] = Wrap(static_cast<int64_t>(r) - p[k]);
    // The last two landmarks are held at range_limit or above before the reflection: with a
    // range_end of 1000 and a limit of 100, a 60 ends at 900 instead of 940.
    for (int k = 8; k <= 9; ++k)
        p[k] = Wrap(static_cast<int64_t>(r) - std::max(p[k], l));
}

// A negative range_limit shifts the landmarks up by its magnitude; a positive one shifts nothing.
// Unlike in Mirror, p[0] is taken after the shift: with limit -30, margin 50 and p[1] = 100, p[1]
// becomes 130 and p[0] becomes 80.
void Lift(const ka_ulo_af_optomechanics *om, float margin, int32_t *p)
{
    const int32_t low = std::min(om->range_limit, 0);
    for (int k = 1; k <= 9; ++k)
        p[k] = Wrap(static_cast<int64_t>(p[k]) - low);
    p[0] = TruncF(std::max(0.0f, static_cast<float>(p[1]) - margin));
}
} // namespace

// Accepts a null cmc and returns false without touching out, which the table's creation relies on.
// The two positions are signed 16-bit values, whereas the codes are unsigned.
bool ka_ulo_af_read_optomechanics(const ka_cmc *cmc, ka_ulo_af_optomechanics *out)
{
    if (cmc == nullptr || cmc->optomechanics == nullptr || out == nullptr)
        return false;
    const uint8_t *r = cmc->optomechanics; // at least 72 bytes once parsed
    out->far_code = ka_ulo_get_u16(r + ka_ulo_om_far_code);
    out->far_pos = static_cast<int16_t>(ka_ulo_get_u16(r + ka_ulo_om_far_pos));
    out->near_code = ka_ulo_get_u16(r + ka_ulo_om_near_code);
    out->near_pos = static_cast<int16_t>(ka_ulo_get_u16(r + ka_ulo_om_near_pos));
    for (int i = 0; i < 7; ++i)
        out->marks[i] = ka_ulo_get_u16(r + ka_ulo_om_marks + 2 * i);
    out->marks[7] = ka_ulo_get_u16(r + ka_ulo_om_last_mark);
    out->mode = r[ka_ulo_om_mode];
    out->mode2_offset = ka_ulo_get_u16(r + ka_ulo_om_mode2_offset);
    out->mode0_offset = ka_ulo_get_u16(r + ka_ulo_om_mode0_offset);
    out->range_end = static_cast<int32_t>(ka_ulo_get_u32(r + ka_ulo_om_range_end));
    out->range_limit = static_cast<int32_t>(ka_ulo_get_u32(r + ka_ulo_om_range_limit));
    return true;
}

// Draws the straight line through (far_code, pf) and (near_code, pn) and evaluates it at code 0
// and at the eight marks. With codes 100 and 500 and positions 200 and 600, code 300 gives 400 and
// code 0 gives 100. Entry 0 is left to Mirror or Lift, and equal codes leave the whole array as it
// was.
void ka_ulo_af_positions_map(const ka_ulo_af_optomechanics *om, int16_t pf, int16_t pn, int32_t landmarks[10])
{
    const int64_t df = om->far_code, dn = om->near_code;
    if (dn == df)
        return;
    const auto map = [&](int64_t d) { return Wrap((d * (pn - pf) - df * pn + dn * pf) / (dn - df)); };
    landmarks[1] = map(0);
    for (int i = 0; i < 8; ++i)
        landmarks[2 + i] = map(om->marks[i]);
}

// Maps, applies the mode's offset, then mirrors or lifts; the offsets act on positions before any
// reflection. Mode 2 moves the last landmark too, mode 0 does not.
ka_err ka_ulo_af_positions_from_cmc(const ka_ulo_af_optomechanics *om, ka_ulo_af_lens_positions *out)
{
    if (om == nullptr || out == nullptr)
        return ka_err_argument;
    *out = {};
    int32_t *p = out->positions;
    out->mirrored = om->far_pos > om->near_pos ? 1 : 0;
    ka_ulo_af_positions_map(om, om->far_pos, om->near_pos, p);
    if (om->mode == 2)
        for (int k = 1; k <= 9; ++k)
            p[k] = Wrap(static_cast<int64_t>(p[k]) - om->mode2_offset);
    else if (om->mode == 0)
        for (int k = 1; k <= 8; ++k)
            p[k] = Wrap(static_cast<int64_t>(p[k]) + om->mode0_offset);
    // The margin is a fifth of the far-to-near span, but at least mode0_offset, whatever the mode:
    // positions 100 and 600 with an offset of 40 give 100.
    const float margin =
        std::max(static_cast<float>(om->mode0_offset), 0.2f * static_cast<float>(std::abs(om->far_pos - om->near_pos)));
    if (out->mirrored)
        Mirror(om, margin, p);
    else
        Lift(om, margin, p);
    return ka_err_none;
}

ka_err ka_ulo_af_positions_from_cmc_nvm(const ka_ulo_af_optomechanics *om, const ka_nvm *nvm,
                                        ka_ulo_af_lens_positions *out)
{
    if (om == nullptr || nvm == nullptr || out == nullptr || nvm->vcm_af_near == nullptr || nvm->vcm_af_far == nullptr)
        return ka_err_argument;
    *out = {};
    int32_t *p = out->positions;
    out->mirrored = om->far_pos > om->near_pos ? 1 : 0;
    int32_t pf = nvm->vcm_af_far[0], pn = nvm->vcm_af_near[0];
    // The direction comes from the optomechanics. When the NVM pair descends as well, it is
    // reflected first, so that the later Mirror returns it to its own side: with range_end 1000,
    // far 700 and near 300 become 300 and 700.
    if (pn < pf && out->mirrored)
    {
        pf = Wrap(static_cast<int64_t>(om->range_end) - pf);
        pn = Wrap(static_cast<int64_t>(om->range_end) - pn);
    }
    ka_ulo_af_positions_map(om, static_cast<int16_t>(pf), static_cast<int16_t>(pn), p);
    if (om->mode == 2)
    {
        // The offset is removed only if p[1] stays at or above mode0_offset afterwards. With
        // offsets 50 and 20, a p[1] of 80 drops to 30, while 60 leaves all landmarks alone.
        if (static_cast<int64_t>(p[1]) >= static_cast<int64_t>(om->mode2_offset) + om->mode0_offset)
            for (int k = 1; k <= 8; ++k)
                p[k] = Wrap(static_cast<int64_t>(p[k]) - om->mode2_offset);
    }
    else if (om->mode == 0)
        for (int k = 1; k <= 8; ++k)
            p[k] = Wrap(static_cast<int64_t>(p[k]) + om->mode0_offset);
    const float margin = std::max(static_cast<float>(om->mode0_offset),
                                  0.2f * static_cast<float>(std::llabs(static_cast<int64_t>(pf) - pn)));
    if (out->mirrored)
        Mirror(om, margin, p);
    else
        Lift(om, margin, p);
    // Caps the last landmark at the end of the range, extended by the shift Lift applies for a
    // negative limit.
    p[9] = std::min<int64_t>(p[9], static_cast<int64_t>(om->range_end) - std::min(om->range_limit, 0));
    return ka_err_none;
}

ka_err ka_ulo_af_positions_from_nvm(const ka_nvm *nvm, ka_ulo_af_lens_positions *out)
{
    if (nvm == nullptr || out == nullptr || nvm->vcm_af_near == nullptr || nvm->vcm_af_far == nullptr)
        return ka_err_argument;
    *out = {};
    const int32_t a = nvm->vcm_af_near[0], b = nvm->vcm_af_far[0];
    int32_t lo = std::min(a, b), hi = std::max(a, b);
    if (a == b)
        lo = 200, hi = 392;
    // Weights on the line through the two calibrated positions: 27 yields lo and 141 yields hi,
    // each less 80. With 200 and 392, p[5] is 120 and p[7] is 312.
    static const int32_t kC[9] = {0, 6, 11, 15, 27, 46, 141, 180, 180};
    int32_t *p = out->positions;
    for (int k = 1; k <= 9; ++k)
        p[k] = (141 * lo - 27 * hi + kC[k - 1] * (hi - lo)) / 114 - 80;
    // When p[1] is 80 or less, a fixed step down would reach zero or below, so about a third of
    // p[1] is used instead: 74 gives 74 - 49 = 25.
    p[0] = p[1] - 80 > 0 ? p[1] - 80 : std::max(p[1] - 2 * p[1] / 3, (p[1] - p[9]) >> 3);
    return ka_err_none;
}

// Returns a table the caller owns, or null only if the allocation fails. Without an AF tuning
// record both sources are allowed; with one, flag 2 admits the optomechanics and flag 8 the NVM.
ka_ulo_af_lens_positions *ka_ulo_af_lens_positions_create(const ka_nvm *nvm, const ka_cmc *cmc,
                                                          const ka_ulo_tuning_records *records)
{
    auto *table = new (std::nothrow) ka_ulo_af_lens_positions{};
    if (table == nullptr)
        return nullptr;
    const bool nvm_usable =
        nvm != nullptr && nvm->vcm_af_near != nullptr && nvm->vcm_af_far != nullptr && nvm->n_pos != 0;
    ka_ulo_af_optomechanics om{};
    const bool cmc_usable = ka_ulo_af_read_optomechanics(cmc, &om);
    bool nvm_allowed = true, cmc_allowed = true;
    if (records != nullptr && records->af)
    {
        cmc_allowed = (records->af->flags & 2) != 0;
        nvm_allowed = (records->af->flags & 8) != 0;
    }
    // These conditions already cover the builders' pointer checks, so their return codes are not
    // examined.
    const bool use_nvm = nvm_allowed && nvm_usable, use_cmc = cmc_allowed && cmc_usable;
    if (use_nvm && use_cmc)
        ka_ulo_af_positions_from_cmc_nvm(&om, nvm, table);
    else if (use_nvm)
        ka_ulo_af_positions_from_nvm(nvm, table);
    else if (use_cmc)
        ka_ulo_af_positions_from_cmc(&om, table);
    else
        std::copy(std::begin(ka_ulo_af_builtin_positions), std::end(ka_ulo_af_builtin_positions), table->positions);
    table->from_nvm = nvm_usable ? 1 : 0;
    return table;
}
