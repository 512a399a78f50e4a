// The tuning object: the record set parsed from the tuning binary, the lens-position table, the module's NVM
// light-source calibration and the colour locus, rebuilt as a whole on every update.
#include "ulo/tuning/ka_ulo_tuning.h"

#include "imath/ka_ulo_numeric.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Index into every by-role array below, so values stored in different channel orders can be
// compared; the two greens keep separate slots because each has its own black level.
enum Role
{
    kRed,
    kGreen1,
    kGreen2,
    kBlue
};

// Channel order code to the role of channels 0 to 3.
void Roles(uint16_t order, int roles[4])
{
    static const int kPatterns[4][4] = {{kGreen1, kRed, kBlue, kGreen2},
                                        {kRed, kGreen1, kGreen2, kBlue},
                                        {kBlue, kGreen1, kGreen2, kRed},
                                        {kGreen1, kBlue, kRed, kGreen2}};
    // An order code above 3 falls back to pattern 0. Code 1 makes channel 0 red and channel 3
    // blue; code 7 is read like code 0, with red on channel 1.
    const int *p = kPatterns[order > 3 ? 0 : order];
    std::copy(p, p + 4, roles);
}

// The first 32-bit word of a record is its whole size in bytes, header included. It is a stored
// value, so callers compare it with what they need before reading further.
uint32_t RecordSize(const uint8_t *r)
{
    return ka_ulo_get_u32(r);
}

// One matched light. Each ratio is the module's measured colour ratio divided by the
// characterisation's, so 1.0 means the module needs no correction at that temperature.
struct Pair
{
    int32_t cct;
    float ratio_r;
    float ratio_b;
};

// Correction curve over colour temperature. At() indexes the pairs without checking for an empty
// list, so call it only after MatchLights returned true, which guarantees at least one pair.
struct Calibration
{
    std::vector<Pair> pairs; // ascending colour temperature
    void At(int32_t t, float *r, float *b, const Pair **lo = nullptr, const Pair **hi = nullptr) const
    {
        std::vector<int32_t> keys(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i)
            keys[i] = pairs[i].cct;
        ka_ulo_pwl_info info{0, 0, 1.0f, 0.0f};
        ka_ulo_pwl_interpolate(keys.data(), keys.data(), static_cast<int32_t>(keys.size()), t, &info);
        // MatchLights lets ratios from 0.7 to 1.5 into the list, but the result is clamped more
        // tightly: two neighbours at 1.45 give 1.35. The pointers handed out through lo and hi
        // show the unclamped pairs and stay valid only while the list is unchanged.
        const Pair &a = pairs[info.index_lo], &c = pairs[info.index_hi];
        *r = std::clamp(info.weight_lo * a.ratio_r + info.weight_hi * c.ratio_r, 0.8f, 1.35f);
        *b = std::clamp(info.weight_lo * a.ratio_b + info.weight_hi * c.ratio_b, 0.8f, 1.35f);
        if (lo != nullptr)
            *lo = &a;
        if (hi != nullptr)
            *hi = &c;
    }
};

uint16_t Q10(float f)
{
    // Truncates to 1/1024 steps and saturates: 1.0 gives 1024, 1.35 gives 1382. Negative values
    // and NaN fail both comparisons and give 0.
    const float v = f * 1024.0f;
    return v >= 65535.0f ? 65535 : v > 0.0f ? static_cast<uint16_t>(v) : 0;
}

bool BlackLevels(const ka_cmc *cmc, float out[4])
{
    const uint8_t *r = cmc->black_level;
    if (r == nullptr || ka_ulo_get_u32(r + offsetof(ka_cmc_black_level, num_entries)) == 0)
        return false;
    // The entry pointer came from the record's relocation; it must name an entry inside the record.
    const uint8_t *entries = nullptr;
    // The pointer is copied out bytewise because the record is a plain byte buffer with no
    // alignment promise.
    std::memcpy(&entries, r + offsetof(ka_cmc_black_level, entries), sizeof(entries));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(r), at = reinterpret_cast<uintptr_t>(entries);
    const uint32_t size = RecordSize(r);
    // The tests build on each other: once the entry is known to start no later than the record's
    // end, the subtraction that measures the remaining room cannot wrap below zero.
    if (size < sizeof(ka_cmc_black_level) || at < begin + sizeof(ka_cmc_black_level) || at > begin + size ||
        begin + size - at < sizeof(ka_cmc_black_level_entry))
        return false;
    // The first two pattern positions of the first two rows.
    static const int kLevels[4] = {0, 1, 4, 5};
    for (int i = 0; i < 4; ++i)
        std::memcpy(&out[i], entries + offsetof(ka_cmc_black_level_entry, levels) + 4 * kLevels[i], 4);
    return true;
}

// Pairs the NVM's calibration lights with the characterisation's light sources. false when a precondition
// is missing or nothing matches (the calibration is then skipped); *status 32 for a zero characterisation ratio.
bool MatchLights(const ka_nvm *nvm, const ka_cmc *cmc, Calibration *cal, ka_err *status)
{
    *status = ka_err_none;
    // Everything needed is checked first, so a module without calibration data ends here with
    // status none and the update goes on uncorrected.
    if (nvm == nullptr || nvm->num_lights == 0 || nvm->cie_x == nullptr || nvm->cie_y == nullptr)
        return false;
    for (const uint16_t *s : nvm->awb_sensitivities)
        if (s == nullptr)
            return false;
    if (cmc == nullptr || cmc->light_sources == nullptr || cmc->light_chromaticity == nullptr ||
        cmc->nvm_info == nullptr || cmc->color_filter == nullptr)
        return false;
    const uint32_t cmc_lights = ka_ulo_get_u16(cmc->light_sources + 8);
    float black[4];
    if (cmc_lights == 0 || !BlackLevels(cmc, black))
        return false;
    // The sensitivities follow the NVM's channel order, the black levels the colour filter's. With
    // orders 0 and 1, red is channel 1 in one and channel 0 in the other, so both are brought to
    // roles before any subtraction.
    int nvm_roles[4], black_roles[4];
    Roles(ka_ulo_get_u16(cmc->nvm_info + 10), nvm_roles);
    Roles(cmc->color_filter->color_order, black_roles);
    float black_by_role[4];
    for (int i = 0; i < 4; ++i)
        black_by_role[black_roles[i]] = black[i];

    struct Light
    {
        float v[4]; // by role
    };
    std::vector<Light> lights(nvm->num_lights);
    for (uint32_t l = 0; l < nvm->num_lights; ++l)
        for (int c = 0; c < 4; ++c)
        {
            const float v = nvm->awb_sensitivities[c][l];
            // One channel at or below its black level rejects the whole calibration, not just that
            // light. The negated comparison also catches a NaN black level. It further ensures
            // that the green sum used as divisor below is above zero.
            if (!(v > black_by_role[nvm_roles[c]]))
                return false;
            lights[l].v[nvm_roles[c]] = v;
        }

    std::vector<bool> taken(cmc_lights, false);
    for (uint32_t l = 0; l < nvm->num_lights && cal->pairs.size() < std::min<uint32_t>(nvm->num_lights, cmc_lights);
         ++l)
    {
        // The stored bytes span 0.27 to 0.49 in both coordinates: 0 gives 0.27, 255 gives 0.49 and
        // 128 about 0.380.
        const float x = nvm->cie_x[l] / 255.0f * 0.22f + 0.27f, y = nvm->cie_y[l] / 255.0f * 0.22f + 0.27f;
        const int32_t cct = static_cast<int32_t>(ka_ulo_cct_from_xy_robertson(x, y));
        int32_t best = -1;
        // Doubles as the acceptance limit: a light 0.005 or more away in xy is never chosen.
        float best_d = 0.005f;
        for (uint32_t k = 0; k < cmc_lights; ++k)
        {
            if (taken[k])
                continue;
            const uint8_t *e = cmc->light_chromaticity + 8 * k;
            const float d = std::hypot(ka_ulo_get_u16(e) / 65536.0f - x, ka_ulo_get_u16(e + 2) / 65536.0f - y);
            if (d < best_d)
                best_d = d, best = static_cast<int32_t>(k);
        }
        // A light without a close partner is dropped and the others still count; only an empty
        // list at the end makes the calibration fail.
        if (best < 0)
            continue;
        // Each characterisation light serves one module light. Matching runs in NVM order, so an
        // earlier light keeps its partner even if a later one lies closer.
        taken[best] = true;
        const uint8_t *e = cmc->light_chromaticity + 8 * best;
        const float cmc_rg = ka_ulo_get_u16(e + 4) / 1024.0f, cmc_bg = ka_ulo_get_u16(e + 6) / 1024.0f;
        // Checked before the division below. Pairs already collected do not matter, as the caller
        // gives up on this status.
        if (cmc_rg == 0.0f || cmc_bg == 0.0f)
        {
            *status = ka_err_argument;
            return false;
        }
        const Light &v = lights[l];
        const float green = v.v[kGreen1] + v.v[kGreen2] - black_by_role[kGreen1] - black_by_role[kGreen2];
        // Twice red over the sum of both greens equals red over mean green. With black 64, red 564
        // and both greens 1064 this is 2 * 500 / 2000 = 0.5; a characterisation value of 512 is
        // also 0.5, so the ratio is 1.0.
        Pair p{cct, 2 * (v.v[kRed] - black_by_role[kRed]) / green / cmc_rg,
               2 * (v.v[kBlue] - black_by_role[kBlue]) / green / cmc_bg};
        // One implausible ratio resets both to neutral. The pair stays in the list, so it still
        // pulls the interpolation towards 1.0 near its temperature.
        if (p.ratio_r < 0.7f || p.ratio_r > 1.5f || p.ratio_b < 0.7f || p.ratio_b > 1.5f)
            p.ratio_r = p.ratio_b = 1.0f;
        // Inserting before the first pair that is not cooler keeps the ascending order the
        // interpolation takes as its keys.
        auto at = std::find_if(cal->pairs.begin(), cal->pairs.end(), [&](const Pair &q) { return q.cct >= cct; });
        cal->pairs.insert(at, p);
    }
    return !cal->pairs.empty();
}

void WriteItems(ka_mkn *mkn, uint32_t id, const ka_ulo_awb_tuning &awb)
{
    if (mkn == nullptr || awb.light_groups.empty())
        return;
    // Only the first group is written to the maker note, however many there are.
    const ka_ulo_awb_light_group &g = awb.light_groups[0];
    ka_mkn_add_record(mkn, ka_mkn_format_u16, id, g.items.data(), static_cast<uint32_t>(g.items.size()), nullptr);
}

void WriteShadingFlag(ka_mkn *mkn, const ka_cmc *cmc)
{
    if (mkn == nullptr)
        return;
    // 0 tells that shading grids are present, 65535 that they or the whole characterisation are
    // missing.
    const uint16_t flag = cmc != nullptr && cmc->shading_grids != nullptr ? 0 : 65535;
    ka_mkn_add_record(mkn, 3, ka_ulo_mkn_shading_grids, &flag, 1, nullptr);
}

// Corrects a copy of the flash record at 5500 K.
void CorrectFlash(const Calibration &cal, std::vector<uint8_t> *flash, ka_mkn *mkn)
{
    float r, b;
    const Pair *lo, *hi;
    cal.At(5500, &r, &b, &lo, &hi);
    // The maker note gets the two neighbouring pairs as matched, while the record is scaled with
    // the interpolated, clamped factors.
    const float ratios[4] = {lo->ratio_r, lo->ratio_b, hi->ratio_r, hi->ratio_b};
    if (mkn != nullptr)
        ka_mkn_add_record(mkn, ka_mkn_format_f32, ka_ulo_mkn_flash_ratios, ratios, 4, nullptr);
    const uint32_t fr = Q10(r), fb = Q10(b);
    uint8_t *p = flash->data();
    const auto scale = [](uint8_t *at, uint32_t f) {
        // Fixed-point product, 1024 being 1.0: 600 with factor 1382 becomes 809. The limit keeps a
        // large value from wrapping when it is stored in 16 bits.
        ka_ulo_put_u16(at, static_cast<uint16_t>(std::min<uint32_t>((ka_ulo_get_u16(at) * f) >> 10, 65535)));
    };
    scale(p + 8, fr);
    scale(p + 10, fb);
    const uint32_t n = ka_ulo_get_u16(p + 12);
    // The stored count is bounded by the real size. Pairs of four bytes start at 14, so a 22-byte
    // record yields two even if it claims five.
    for (uint32_t i = 0; i < n && 14 + 4ull * i + 4 <= flash->size(); ++i)
    {
        scale(p + 14 + 4 * i, fr);
        scale(p + 16 + 4 * i, fb);
    }
}

struct RecordsDeleter
{
    void operator()(ka_ulo_tuning_records *r) const
    {
        ka_ulo_tuning_records_free(r);
    }
};

struct WalkContext
{
    ka_ulo_tuning_records *records;
    ka_err status;
};

ka_err VisitRecord(void *context, const ka_ulob_record *record)
{
    auto *w = static_cast<WalkContext *>(context);
    // Other records may share the binary; returning none skips them and lets the walk continue.
    if (record->id < ka_ulob_tuning_first || record->id > ka_ulob_tuning_last)
        return ka_err_none;
    std::vector<uint8_t> copy;
    try
    {
        // The parser works on a private copy that is gone when this function returns, so whatever
        // the record set keeps must be copied out of it.
        copy.assign(record->record, record->record + record->size);
    }
    catch (const std::bad_alloc &)
    {
        // The failure is remembered for the end of the walk, and later records are still tried.
        w->status = ka_err_corrupted;
        return ka_err_none;
    }
    // The parser's status is dropped on purpose of the walk: an id it does not take, or a record
    // it refuses, does not stop the records after it.
    ka_ulo_tuning_record_parse(copy.data(), w->records);
    return ka_err_none;
}
} // namespace

ka_ulo_tuning_records *ka_ulo_tuning_records_create()
{
    try
    {
        // The empty braces zero the plain numbers and arrays and keep the declared initialisers,
        // so a slot whose record is absent never holds indeterminate values.
        auto *t = new ka_ulo_tuning_records{};
        ka_ulo_tuning_defaults_focus(t);
        ka_ulo_tuning_defaults_ae(&t->ae);
        t->sa_mode = 65535;
        t->sa_table = {{0, 100}};
        return t;
    }
    catch (const std::bad_alloc &)
    {
        return nullptr;
    }
}

void ka_ulo_tuning_records_free(ka_ulo_tuning_records *records)
{
    delete records;
}

ka_err ka_ulo_tuning_record_parse(const uint8_t *record_copy, ka_ulo_tuning_records *records)
{
    if (record_copy == nullptr || records == nullptr)
        return ka_err_argument;
    const uint32_t size = RecordSize(record_copy);
    // The id sits inside the header, so nothing beyond the size may be read until the record is
    // known to hold a full one.
    if (size < ka_mkn_record_header_size)
        return -1;
    try
    {
        switch (ka_ulo_get_u16(record_copy + 6))
        {
        case 257:
        case 258:
        case 259:
        case 268:
        case 270:
            return ka_ulo_tuning_parse_focus(record_copy, size, records);
        case 260:
            // This parser and the one for 261 report nothing, so their records always count as
            // consumed unless an allocation throws.
            ka_ulo_tuning_parse_awb(record_copy, size, &records->awb);
            return ka_err_none;
        case 261:
            ka_ulo_tuning_parse_ae(record_copy, size, &records->ae);
            return ka_err_none;
        case 262:
        case 263:
        case 264:
        case 266:
        case 267:
        case 272:
        case 273:
            return ka_ulo_tuning_parse_colour(record_copy, size, records);
        default:
            return -1;
        }
    }
    catch (const std::bad_alloc &)
    {
        return ka_err_nomemory;
    }
}

ka_err ka_ulo_tuning_records_parse(const ka_binary_data *tuning_binary, ka_ulo_tuning_records *records)
{
    if (records == nullptr)
        return ka_err_argument;
    if (tuning_binary == nullptr || !ka_mkn_check_binary(tuning_binary, ka_ulob_magic))
        return ka_err_corrupted;
    WalkContext w{records, ka_err_none};
    // A record that leaves the binary ends the walk; the records before it stay parsed.
    if (ka_ulob_walk(tuning_binary, VisitRecord, &w) != ka_err_none)
        return ka_err_corrupted;
    return w.status;
}

ka_err ka_ulo_tuning_update(ka_ulo_tuning *tuning, const ka_binary_data *tuning_binary, const ka_nvm *nvm,
                            ka_mkn *maker_note, uint8_t first_time)
{
    if (tuning == nullptr)
        return ka_err_argument;
    try
    {
        // New records and table are built beside the old ones and swapped in at the end. Every
        // early return with an error therefore leaves the object's own pointers as they were, and
        // the unique pointers free the unfinished parts.
        std::unique_ptr<ka_ulo_tuning_records, RecordsDeleter> records(ka_ulo_tuning_records_create());
        if (!records)
            return ka_err_nomemory;
        ka_cmc *cmc = tuning->cmc;
        // Without a binary the defaults are installed and the lens table is dropped, while the
        // colour locus and the flash copy stay from before.
        if (tuning_binary == nullptr || tuning_binary->data == nullptr || tuning_binary->size == 0)
        {
            WriteShadingFlag(maker_note, cmc);
            ka_ulo_tuning_records_free(tuning->records);
            tuning->records = records.release();
            delete tuning->af_lens_positions;
            tuning->af_lens_positions = nullptr;
            return ka_err_none;
        }
        // A binary that fails its check leaves every slot at its default; that is no refusal.
        ka_ulo_tuning_records_parse(tuning_binary, records.get());
        std::unique_ptr<ka_ulo_af_lens_positions> table(ka_ulo_af_lens_positions_create(nvm, cmc, records.get()));
        if (!table)
            return ka_err_nomemory;
        if (cmc != nullptr && cmc->lsc_v1 != nullptr && ka_ulo_get_u16(cmc->lsc_v1 + 8) == 0)
            ka_ulo_put_u16(cmc->lsc_v1 + 10, 1);
        // Zero means no override. The value goes into the characterisation itself, so it outlasts
        // this update, and a later set without an override does not restore the old one.
        if (records->cmc_override != 0 && cmc != nullptr && cmc->sensitivity != nullptr)
            ka_ulo_put_u16(cmc->sensitivity + 8, records->cmc_override);
        ka_ulo_awb_tuning &awb = records->awb;
        WriteItems(maker_note, ka_ulo_mkn_awb_items, awb);

        std::vector<uint8_t> flash;
        // Flash copy and flag are held in locals until the commit below, so a failure in between
        // cannot mark the object corrected without its data.
        bool flash_corrected = tuning->flash_corrected;
        if (!awb.light_groups.empty() && ka_ulo_awb_version(awb) >= 3)
        {
            Calibration cal;
            ka_err status = ka_err_none;
            if (MatchLights(nvm, cmc, &cal, &status))
            {
                for (ka_ulo_awb_light_group &g : awb.light_groups)
                    for (uint32_t i = 0; i < g.item_count; ++i)
                    {
                        // Word 0 of each 13-word item is its colour temperature. Item 2 reads word
                        // 26 and fills corrections 4 (red) and 5 (blue), so that array must
                        // already hold two values per item.
                        float r, b;
                        cal.At(g.items[i * ka_ulo_awb_item_words], &r, &b);
                        g.corrections[2 * i] = Q10(r);
                        g.corrections[2 * i + 1] = Q10(b);
                    }
                WriteItems(maker_note, ka_ulo_mkn_awb_items_calibrated, awb);
                // Limited to the first update and to one success: the copy is taken from the
                // uncorrected record, and its factors are applied once.
                if (first_time && !tuning->flash_corrected && cmc != nullptr && cmc->flash != nullptr)
                {
                    flash.assign(cmc->flash, cmc->flash + RecordSize(cmc->flash));
                    CorrectFlash(cal, &flash, maker_note);
                    flash_corrected = true;
                }
            }
            else if (status != ka_err_none)
                return status;
        }
        ka_ulo_color_locus *locus = ka_ulo_color_locus_build(cmc, records.get(), tuning->color_locus, maker_note);
        // The builder receives the current locus and may return that same object, so the old one
        // is freed only when the pointers differ.
        if (locus != tuning->color_locus)
            ka_ulo_color_locus_free(tuning->color_locus);
        tuning->color_locus = locus;
        WriteShadingFlag(maker_note, cmc);

        ka_ulo_tuning_records_free(tuning->records);
        tuning->records = records.release();
        delete tuning->af_lens_positions;
        tuning->af_lens_positions = table.release();
        if (flash_corrected && !tuning->flash_corrected)
        {
            tuning->flash = std::move(flash);
            tuning->flash_corrected = true;
        }
        return ka_err_none;
    }
    catch (const std::bad_alloc &)
    {
        return ka_err_nomemory;
    }
}

ka_ulo_tuning *ka_ulo_tuning_init(const ka_binary_data *tuning_binary, const ka_nvm *nvm, ka_cmc *cmc,
                                  ka_mkn *maker_note, ka_err *status)
{
    auto *tuning = new (std::nothrow) ka_ulo_tuning{};
    if (tuning == nullptr)
        return nullptr;
    // Must precede the update, which takes the characterisation from the object. It stays the
    // caller's and has to outlive the object.
    tuning->cmc = cmc;
    const ka_err r = ka_ulo_tuning_update(tuning, tuning_binary, nvm, maker_note, 1);
    // A failed update still returns the object, so the caller must look at the status. Null comes
    // back only when the object itself could not be allocated, and the status is then left
    // untouched.
    if (status != nullptr)
        *status = r;
    return tuning;
}

void ka_ulo_tuning_deinit(ka_ulo_tuning *tuning)
{
    if (tuning == nullptr)
        return;
    // The characterisation is not freed, as it is not owned; the flash copy goes with the object.
    ka_ulo_tuning_records_free(tuning->records);
    ka_ulo_color_locus_free(tuning->color_locus);
    delete tuning->af_lens_positions;
    delete tuning;
}

const uint8_t *ka_ulo_tuning_flash_record(const ka_ulo_tuning *tuning)
{
    if (tuning == nullptr)
        return nullptr;
    // The copy is filled at most once, so a pointer to it holds until deinit. One fetched before
    // the correction refers to the characterisation's record instead and does not show the
    // corrected values.
    if (tuning->flash_corrected)
        return tuning->flash.data();
    return tuning->cmc != nullptr ? tuning->cmc->flash : nullptr;
}
