// Colour tuning records: shading adaptor 262, brightness curve 263/267, colour matrices 264, per-light colour
// parameters 266, the statistics block 272 and the characterisation override 273. Every count a record
// announces is tested against its size; a short record leaves the slot as it was.
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <cstring>

namespace
{
// Rounds up to the next multiple of 8, so 12 gives 16 and 16 stays 16.
uint64_t Align8(uint64_t n)
{
    return (n + 7) & ~uint64_t{7};
}

float F32(const uint8_t *p)
{
    const uint32_t v = ka_ulo_get_u32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void PutF32(uint8_t *p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    ka_ulo_put_u32(p, v);
}

// Each version appends fields: 100 brings the 16-byte header, 101 the mode at offset 16, 103 the
// table. An older record returns ka_err_none where its own fields end, and below 100 nothing is
// stored.
ka_err Parse262(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    const uint8_t version = r[4];
    if (version < 100)
        return ka_err_none;
    if (size < 16)
        return ka_err_corrupted;
    std::memcpy(t->sa_header, r, 16);
    if (version < 101)
        return ka_err_none;
    if (size < 18)
        return ka_err_corrupted;
    t->sa_mode = ka_ulo_get_u16(r + 16);
    if (version < 103)
        return ka_err_none;
    if (size < 24)
        return ka_err_corrupted;
    const uint64_t n = ka_ulo_get_u16(r + 18);
    // n is at most 65535 and held in 64 bits, so 4 * n cannot wrap. With n = 3 the table ends at
    // 32, and a 28-byte record is refused before the resize.
    if (20 + 4 * n > size)
        return ka_err_corrupted;
    t->sa_table.resize(n);
    for (uint64_t i = 0; i < n; ++i)
        t->sa_table[i] = {ka_ulo_get_u16(r + 20 + 4 * i), ka_ulo_get_u16(r + 22 + 4 * i)};
    return ka_err_none;
}

// A curve already present wins over this record, while Parse267 replaces whatever is there. A
// usable 267 therefore takes precedence in either order of arrival.
void Parse263(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    if (t->brightness_curve || size < 12)
        return;
    const uint64_t count = ka_ulo_get_u16(r + 10);
    if (12 + 4 * count > size)
        return;
    ka_ulo_brightness_curve curve{};
    curve.header[4] = r[4];
    curve.enabled = ka_ulo_get_u16(r + 8);
    curve.point_count = static_cast<uint32_t>(count);
    curve.points.resize(count);
    // The second value of a point is stored in hundredths, so 250 reads as 2.5; the first is taken
    // as it is.
    for (uint64_t i = 0; i < count; ++i)
        curve.points[i] = {static_cast<float>(ka_ulo_get_u16(r + 12 + 4 * i)),
                           static_cast<float>(ka_ulo_get_u16(r + 14 + 4 * i)) / 100.0f};
    t->brightness_curve = std::move(curve);
}

// The stored memory form: {enabled, count, points field} at payload offsets 0, 4 and 8, whose relocation pair
// names the point array. The points are copied out rather than used in place.
void Parse267(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    const ka_ulob_record record{0, size, r[4], r[5], ka_ulo_get_u16(r + 6), r};
    ka_ulob_trailer trailer;
    if (size < 24 + 8 || ka_ulob_read_trailer(&record, &trailer) != ka_err_none || trailer.payload_size < 16)
        return;
    const uint8_t *payload = r + 8;
    const uint64_t count = ka_ulo_get_u32(payload + 4);
    for (uint32_t i = 0; i < trailer.pair_count; ++i)
    {
        const ka_ulob_relocation_pair pair = ka_ulob_trailer_pair(&trailer, i);
        // The first pair that names field 8 decides the outcome; if none does, the slot keeps its
        // value.
        if (pair.field_offset != 8)
            continue;
        // A target below 16 would overlap the structure itself. Testing the target against
        // payload_size first keeps the subtraction from wrapping. With a 48-byte payload and
        // target 16, 32 bytes remain and at most 4 points fit.
        if (pair.target_offset < 16 || pair.target_offset > trailer.payload_size ||
            8 * count > trailer.payload_size - pair.target_offset)
            return;
        ka_ulo_brightness_curve curve{};
        curve.header[4] = r[4];
        curve.enabled = ka_ulo_get_u32(payload);
        curve.point_count = static_cast<uint32_t>(count);
        curve.points.resize(count);
        for (uint64_t k = 0; k < count; ++k)
            curve.points[k] = {F32(payload + pair.target_offset + 8 * k),
                               F32(payload + pair.target_offset + 8 * k + 4)};
        t->brightness_curve = std::move(curve);
        return;
    }
}

// The layout is 16 bytes, k words, then e entries, each with a header, nine matrix words and 36
// bytes per sector. Version 102 with k = 2 and e = 3 has entries of 24 + 36 + 72 = 132 bytes and
// needs 24 + 396 = 420 bytes.
void Parse264(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    if (size < 16)
        return;
    const uint64_t e = ka_ulo_get_u16(r + 10), k = ka_ulo_get_u16(r + 12);
    const uint32_t header = r[4] >= 102 ? 24 : 20;
    const uint64_t entry = header + 36 + 36 * k;
    if (16 + 4 * k + e * entry > size)
        return;
    ka_ulo_ccm_tuning ccm;
    // The whole record is kept because header_offset and sectors_offset below count from its first
    // byte.
    ccm.ccm_record.assign(r, r + size);
    ccm.sector_count = static_cast<uint32_t>(k);
    ccm.entry_header_size = header;
    ccm.ccm_entries.resize(e);
    uint64_t at = 16 + 4 * k;
    for (auto &x : ccm.ccm_entries)
    {
        x.header_offset = static_cast<uint32_t>(at);
        for (int i = 0; i < 9; ++i)
            x.matrix[i] = ka_ulo_get_u32(r + at + header + 4 * i);
        x.sectors_offset = static_cast<uint32_t>(at + header + 36);
        at += entry;
    }
    t->ccm = std::move(ccm);
}

void Parse266(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    const uint8_t version = r[4];
    const uint32_t l = version >= 104 ? 80 : version == 103 ? 60 : version == 102 ? 44 : version == 101 ? 40 : 28;
    t->light_params.reset();
    if (size < l)
        return;
    ka_ulo_light_params p{};
    std::memcpy(p.fixed, r, l);
    p.fixed_length = l;
    // These steps cascade: each fills the bytes that one version added, so an older record passes
    // through more of them. Version 101 brings 40 bytes and gets 2.5 at 40, 256 from 44 to 56, and
    // the last block from 60 to 76. A changed l would have to move these offsets with it.
    if (version <= 100)
    {
        const float v[4] = {0.12f, 0.3f, 0.5f, 2.5f};
        for (int i = 0; i < 4; ++i)
            PutF32(p.fixed + 28 + 4 * i, v[i]);
    }
    else if (version == 101)
        PutF32(p.fixed + 40, 2.5f);
    if (version <= 102)
        for (int i = 0; i < 4; ++i)
            PutF32(p.fixed + 44 + 4 * i, 256.0f);
    if (version <= 103)
    {
        for (int at : {60, 64, 68, 76})
            PutF32(p.fixed + at, 256.0f);
        ka_ulo_put_u32(p.fixed + 72, 0);
    }
    p.entry_count = ka_ulo_get_u16(r + 24);
    p.values_per_entry = ka_ulo_get_u16(r + 26);
    const uint64_t e = p.entry_count, k = p.values_per_entry;
    // k + 2 accounts for the 24-byte entry header, which is as long as two 12-byte items. With l =
    // 80, e = 2 and k = 3 the end is 80 + 12 * 2 * 5 = 200.
    if (Align8(l + 12 * e * (k + 2)) > size)
        return;
    p.entries.resize(e);
    uint64_t at = l;
    for (auto &x : p.entries)
    {
        std::memcpy(x.header, r + at, 24);
        x.items.assign(r + at + 24, r + at + 24 + 12 * k);
        at += 24 + 12 * k;
    }
    t->light_params = std::move(p);
}

ka_err Parse272(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    if (!t->has_stats_sa_block)
        return ka_err_argument;
    if (size < 32)
        return ka_err_corrupted;
    const uint32_t enable = ka_ulo_get_u32(r + 8);
    // The first two words change places: the record has the enable word first, the block has it in
    // element 1.
    t->stats_sa[0] = ka_ulo_get_u32(r + 12);
    t->stats_sa[1] = enable;
    for (int i = 0; i < 4; ++i)
        t->stats_sa[2 + i] = ka_ulo_get_u32(r + 16 + 4 * i);
    // Element 1 already holds 0 here, so a disabled block ends up all zero whatever values the
    // record carried.
    if (enable == 0)
        for (int i : {0, 2, 3, 4, 5})
            t->stats_sa[i] = 0;
    return ka_err_none;
}
} // namespace

// Only 262 and 272 can report an error; for the other types an unusable record still returns
// ka_err_none. -1 means the type is not one of these. The caller must supply at least 8 bytes,
// since the type at offset 6 is read before any size test.
ka_err ka_ulo_tuning_parse_colour(const uint8_t *r, uint32_t size, ka_ulo_tuning_records *t)
{
    switch (ka_ulo_get_u16(r + 6))
    {
    case 262:
        return Parse262(r, size, t);
    case 263:
        Parse263(r, size, t);
        return ka_err_none;
    case 264:
        Parse264(r, size, t);
        return ka_err_none;
    case 266:
        Parse266(r, size, t);
        return ka_err_none;
    case 267:
        Parse267(r, size, t);
        return ka_err_none;
    case 272:
        return Parse272(r, size, t);
    case 273:
        if (size >= 10)
            t->cmc_override = ka_ulo_get_u16(r + 8);
        return ka_err_none;
    default:
        return -1;
    }
}
