/*
 * Turns a tuning binary, a 24-byte header followed by size-prefixed records, into one ka_cmc form
 * that ka_cmc_parser_deinit releases. ka_cmc_parser_init checks size and checksum, walks the
 * records and gives a private copy of a record to Parser::Take, which either keeps that copy and
 * points into it or builds a separate form from it. Take's result settles ownership: true means
 * the ka_cmc now owns the copy, false means the walk's callback frees it. After the walk the
 * module's NVM corrects the shading, and gain stages are built from records 19 and 20 if record 34
 * gave none.
 */
#include "ulo/tuning/ka_cmc.h"

#include "ulo/tuning/ka_cmc_nvm.h"

#include "cipr/ka_cipr_memory.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
// Offset of the first record in the binary. General also uses it as the offset of the name inside
// record 1.
constexpr uint32_t kHeader = 24;
// GainStagesSound cuts a larger stored count down to this.
constexpr uint32_t kMaxStages = 4;

// Rounds up to a multiple of 8: 30 gives 32, and 32 stays 32. Many size checks compare with the
// rounded end, so a record that lacks its padding is refused even when its data is all there.
uint64_t Align8(uint64_t n)
{
    return (n + 7) & ~static_cast<uint64_t>(7);
}

// The parsers count on zeroed memory, because sections they skip must read as zero or null. Asking
// for one byte when size is 0 lets callers treat null as a failed allocation and not as an empty
// list.
void *Alloc(uint64_t size)
{
    return KA_CIPR_CALLOC(1, size == 0 ? 1 : size);
}

// Null is skipped here, so a field that was never filled can be released without a test at the
// call.
void Free(void *p)
{
    if (p != nullptr)
        KA_CIPR_FREE(p);
}

// The size is the first word of a record and counts the header too. In a copy made by the walk it
// equals the length of the allocation, so record + size is its end.
uint32_t RecordSize(const uint8_t *record)
{
    return ka_ulo_get_u32(record);
}

// A record's header holds the size at 0, this byte at 4 and the 16-bit id at 6. The rules compare
// the version with thresholds such as 101 to learn which optional parts follow.
uint8_t Version(const uint8_t *record)
{
    return record[4];
}

// Replaces what a field owned with a new record copy.
void Keep(uint8_t **field, uint8_t *record)
{
    // Pointers into the old record dangle from here on, so callers that hold such views set them
    // again right after Keep.
    Free(*field);
    *field = record;
}

// A pointer written by the relocation, checked to lie inside the record with room for count elements.
template <class T> bool Inside(const uint8_t *record, const T *pointer, uint64_t count)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(pointer);
    const uint32_t size = RecordSize(record);
    // The 8-byte header is no valid target, and the address must suit T before it is read as one.
    // A pointer exactly at the end passes this test, and then the one below lets through just a
    // count of zero.
    if (p < record + 8 || p > record + size || reinterpret_cast<uintptr_t>(p) % alignof(T) != 0)
        return false;
    // Dividing the space left, instead of multiplying count, keeps a huge count from overflowing.
    // With 72-byte entries at offset 24 of a 168-byte record, 144 / 72 allows two.
    return count <= (record + size - p) / sizeof(T);
}

// A relocated record 31 is used only when its entry pointer names count 72-byte entries inside it; a record
// without a relocation pair keeps whatever pointer the file held.
bool BlackLevelTableSound(const uint8_t *record)
{
    // Gives Inside the entry size to divide by. Being made of bytes, it asks for no alignment.
    struct Entry
    {
        uint8_t bytes[72];
    };
    // 24 bytes cover the count at 8 and the pointer at 16, both read below.
    if (RecordSize(record) < 24)
        return false;
    const uint32_t count = ka_ulo_get_u32(record + 8);
    // With no entries the pointer is not looked at, so it may hold anything.
    if (count == 0)
        return true;
    const Entry *entries = nullptr;
    // The pointer is stored as raw bytes in the record, so it is copied out and not read through a
    // cast.
    std::memcpy(&entries, record + 16, sizeof(entries));
    return Inside(record, entries, count);
}

// A relocated record 34 is used only when its stage table and every table it points to lie inside it.
bool GainStagesSound(const uint8_t *record)
{
    if (RecordSize(record) < 24)
        return false;
    // The cast drops const because the clamp below writes into the record itself.
    auto *stages = reinterpret_cast<ka_cmc_gain_stages *>(const_cast<uint8_t *>(record));
    // The lower count is stored back, so later readers of the kept record see at most four stages
    // too.
    if (stages->num_stages > kMaxStages)
        stages->num_stages = kMaxStages;
    if (stages->num_stages == 0)
        return true;
    if (!Inside(record, stages->stages, stages->num_stages))
        return false;
    for (uint32_t i = 0; i < stages->num_stages; ++i)
    {
        const ka_cmc_gain_stage &s = stages->stages[i];
        // A stage may leave tables null, as the stages from BuildGainStages do, so only pointers
        // that are set are checked. The stage table itself was checked first, since this loop
        // reads through it.
        if ((s.segments != nullptr && !Inside(record, s.segments, s.num_segments)) ||
            (s.pairs != nullptr && !Inside(record, s.pairs, s.num_pairs)) ||
            (s.fixed_point != nullptr && !Inside(record, s.fixed_point, 1)))
            return false;
    }
    return true;
}

// Copies count little-endian values of T from the record.
template <class T> void CopyValues(T *to, const uint8_t *from, uint64_t count)
{
    // The width of T picks the step: 2 bytes for a 16-bit type, otherwise 4. Sources can be
    // misaligned for T, like the 32-bit table at offset 14 of record 35, so they are read through
    // the getters and not through a T pointer.
    for (uint64_t i = 0; i < count; ++i)
        to[i] = sizeof(T) == 2 ? static_cast<T>(ka_ulo_get_u16(from + 2 * i))
                               : static_cast<T>(ka_ulo_get_u32(from + 4 * i));
}

// Record 15's region list from offset at: dropped as a whole when an entry runs past the record.
ka_cmc_light_source_list *ParseLightSourceList(const uint8_t *r, uint64_t at, uint64_t size)
{
    // The caller has made sure that these two count bytes lie inside the record.
    const uint32_t k = ka_ulo_get_u16(r + at);
    uint64_t offset = at + 2;
    for (uint32_t i = 0; i < k; ++i)
    {
        // The steps below never move offset past size, so this unsigned subtraction cannot wrap.
        if (size - offset < 12)
            return nullptr;
        // A point takes 4 bytes, a 16-bit x and a 16-bit y. An entry with 3 points is 12 + 12 = 24
        // bytes long.
        const uint64_t points = ka_ulo_get_u16(r + offset + 10);
        if (size - offset - 12 < 4 * points)
            return nullptr;
        offset += 12 + 4 * points;
    }
    // The entries sit right behind the list in the same block, so one Free releases both. A count
    // of zero gives an empty list, not null.
    auto *list = static_cast<ka_cmc_light_source_list *>(
        Alloc(sizeof(ka_cmc_light_source_list) + sizeof(ka_cmc_light_source_region) * k));
    if (list == nullptr)
        return nullptr;
    list->num_entries = static_cast<uint16_t>(k);
    list->entries = reinterpret_cast<ka_cmc_light_source_region *>(list + 1);
    // The second pass takes the same steps as the first, which has already proved that they stay
    // inside the record.
    offset = at + 2;
    for (uint32_t i = 0; i < k; ++i)
    {
        ka_cmc_light_source_region &e = list->entries[i];
        memcpy(e.head, r + offset, 8);
        e.value = ka_ulo_get_u16(r + offset + 8);
        e.num_points = ka_ulo_get_u16(r + offset + 10);
        // All x values come first, then all y values. Both pointers lead into the record copy, so
        // the list must not outlive the light_sources record it was parsed from.
        e.x = reinterpret_cast<const uint16_t *>(r + offset + 12);
        e.y = e.x + e.num_points;
        offset += 12 + 4ull * e.num_points;
    }
    return list;
}

// Record 24: every entry and its points must lie inside the record.
ka_cmc_flashes *ParseFlashes(const uint8_t *r)
{
    const uint64_t size = RecordSize(r);
    if (size < 16)
        return nullptr;
    const uint32_t f = ka_ulo_get_u16(r + 14);
    // The first pass checks the entries and adds up their points, so that one allocation can hold
    // everything. Two entries with 3 and 5 points need a record of 16 + 28 + 36 = 80 bytes and
    // room for 8 points.
    uint64_t offset = 16, points = 0;
    for (uint32_t i = 0; i < f; ++i)
    {
        if (size - offset < 16)
            return nullptr;
        const uint64_t p = ka_ulo_get_u16(r + offset + 2);
        if (size - offset - 16 < 4 * p)
            return nullptr;
        points += p;
        offset += 16 + 4 * p;
    }
    // Block layout: the form, then f entries, then the points of all entries back to back.
    uint8_t *block =
        static_cast<uint8_t *>(Alloc(sizeof(ka_cmc_flashes) + sizeof(ka_cmc_flash_entry) * f + 4 * points));
    if (block == nullptr)
        return nullptr;
    auto *form = reinterpret_cast<ka_cmc_flashes *>(block);
    memcpy(form->head, r, 16);
    form->num_flashes = f;
    form->flashes = reinterpret_cast<ka_cmc_flash_entry *>(form + 1);
    // Cursor into the point area. It moves on by each entry's count, so with 3 points in the first
    // entry the second one starts at index 3.
    uint32_t *store = reinterpret_cast<uint32_t *>(form->flashes + f);
    offset = 16;
    for (uint32_t i = 0; i < f; ++i)
    {
        ka_cmc_flash_entry &e = form->flashes[i];
        // The 16-byte head includes the point count at offset 2, so readers find it in the copy.
        memcpy(e.head, r + offset, 16);
        const uint32_t p = ka_ulo_get_u16(r + offset + 2);
        CopyValues(store, r + offset + 16, p);
        // Points are copies inside this block and nothing refers to the record, which is why Take
        // can let the record go.
        e.points = store;
        store += p;
        offset += 16 + 4ull * p;
    }
    return form;
}

// Record 25's entry array; null when the record ends before its last entry.
ka_cmc_record_25_entry *ParseRecord25(const uint8_t *r)
{
    const uint64_t size = RecordSize(r);
    if (size < 12)
        return nullptr;
    const uint64_t e = ka_ulo_get_u16(r + 8), m = ka_ulo_get_u16(r + 10);
    // Version 100 entries have a 20-byte head, other versions one of 24 bytes.
    const uint64_t head = Version(r) == 100 ? 20 : 24;
    const uint64_t entry_bytes = head + 36 + 36 * m;
    // 64-bit sums, since e and m can each reach 65535. At version 100 with m = 2 and e = 3, an
    // entry is 20 + 36 + 72 = 128 bytes and the record needs 12 + 8 + 384 = 404.
    if (size < 12 + 4 * m + e * entry_bytes)
        return nullptr;
    auto *entries = static_cast<ka_cmc_record_25_entry *>(Alloc(sizeof(ka_cmc_record_25_entry) * e));
    if (entries == nullptr)
        return nullptr;
    for (uint64_t i = 0; i < e; ++i)
    {
        const uint8_t *entry = r + 12 + 4 * m + i * entry_bytes;
        // entry and blocks point into the record while block is a copy. The array is therefore
        // valid only as long as the record kept beside it, and Take replaces the two together.
        entries[i].entry = entry;
        memcpy(entries[i].block, entry + head, 36);
        entries[i].blocks = entry + head + 36;
    }
    return entries;
}

// Record 27: the form keeps the record copy, its planes stay in it.
ka_cmc_light_grids *ParseLightGrids(uint8_t *r)
{
    const uint64_t size = RecordSize(r);
    if (size < 32)
        return nullptr;
    const uint64_t n = ka_ulo_get_u16(r + 24), c = ka_ulo_get_u16(r + 26), w = ka_ulo_get_u16(r + 28),
                   h = ka_ulo_get_u16(r + 30);
    // A light is a 20-byte descriptor followed by c planes of 16-bit values. Four planes of 17 by
    // 13 make 20 + 1768 = 1788 bytes.
    const uint64_t light_bytes = 20 + 2 * c * w * h;
    const uint64_t planes_end = 32 + n * light_bytes;
    const bool tail = Version(r) >= 101;
    // From version 101 a tail of 16 bytes per light follows the planes, and only then must the
    // record reach the rounded end.
    if (size < (tail ? Align8(planes_end + 16 * n) : planes_end))
        return nullptr;
    // Holds the form, its lights and a 20-byte descriptor copy per light. The planes are not
    // counted because they stay in the record.
    uint8_t *block = static_cast<uint8_t *>(Alloc(sizeof(ka_cmc_light_grids) + (sizeof(ka_cmc_light_grid) + 20) * n));
    if (block == nullptr)
        return nullptr;
    auto *form = reinterpret_cast<ka_cmc_light_grids *>(block);
    form->record = r;
    form->num_lights = static_cast<uint16_t>(n);
    // At most three planes are reported, yet light_bytes still steps over all c of them. Using
    // num_planes for the stride would misplace every light after the first whenever c is above 3.
    form->num_planes = static_cast<uint16_t>(std::min<uint64_t>(c, 3));
    form->width = static_cast<uint16_t>(w);
    form->height = static_cast<uint16_t>(h);
    form->lights = reinterpret_cast<ka_cmc_light_grid *>(form + 1);
    uint8_t *descriptors = reinterpret_cast<uint8_t *>(form->lights + n);
    for (uint64_t i = 0; i < n; ++i)
    {
        const uint8_t *light = r + 32 + i * light_bytes;
        form->lights[i].descriptor = descriptors + 20 * i;
        memcpy(form->lights[i].descriptor, light, 20);
        // Points into r, so the form has to own the record. Whoever frees the form must free
        // form->record first.
        form->lights[i].planes = reinterpret_cast<const uint16_t *>(light + 20);
    }
    form->tail = tail ? r + planes_end : nullptr;
    return form;
}

// Record 29 is a w by h grid of four 32-bit planes, copied behind the form in one block so that
// the record need not be kept.
ka_cmc_record_29 *ParseRecord29(const uint8_t *r)
{
    const uint64_t size = RecordSize(r);
    if (size < 56)
        return nullptr;
    const uint64_t w = ka_ulo_get_u16(r + 12), h = ka_ulo_get_u16(r + 14);
    // 16 bytes per cell are four planes of 4 bytes. The planes start at offset 20, and the check
    // asks for 4 bytes more than they fill: a 2 by 2 grid ends at 84 and needs 88.
    if (w == 0 || h == 0 || size < Align8(16 * w * h + 24))
        return nullptr;
    auto *form = static_cast<ka_cmc_record_29 *>(Alloc(sizeof(ka_cmc_record_29) + 16 * w * h));
    if (form == nullptr)
        return nullptr;
    memcpy(form->head, r, 16);
    form->value = ka_ulo_get_u32(r + 16);
    form->planes = reinterpret_cast<uint32_t *>(form + 1);
    CopyValues(form->planes, r + 20, 4 * w * h);
    // The planes lie back to back in the copy, w * h values apart.
    form->plane_2 = form->planes + w * h;
    form->plane_3 = form->plane_2 + w * h;
    form->plane_4 = form->plane_3 + w * h;
    return form;
}

// The sections are separate allocations and can be null when the record was short. Null is
// accepted for the form as well, since Replace calls this on a field that may still be empty.
void FreeRecord30(ka_cmc_record_30 *form)
{
    if (form == nullptr)
        return;
    Free(form->entries);
    Free(form->grid);
    Free(form->table);
    Free(form);
}

} // namespace

// Record 30: each section is taken only when the record holds it, and a short section keeps what came before.
// With the module's measured grid in its NVM, the grid is derived from that grid blended with the record's centre.
ka_cmc_record_30 *ka_cmc_parse_record_30(const ka_cmc *cmc, const uint8_t *r, const ka_nvm *nvm)
{
    if (r == nullptr)
        return nullptr;
    const uint64_t size = RecordSize(r);
    if (size < 32)
        return nullptr;
    auto *form = static_cast<ka_cmc_record_30 *>(Alloc(sizeof(ka_cmc_record_30)));
    if (form == nullptr)
        return nullptr;
    // The entries begin at offset 30, so the last two bytes of this 32-byte head are also the
    // first two of the entries.
    memcpy(form->head, r, 32);
    const uint64_t e = ka_ulo_get_u16(r + 16), w = ka_ulo_get_u16(r + 22), h = ka_ulo_get_u16(r + 24),
                   m = ka_ulo_get_u16(r + 26), k = ka_ulo_get_u16(r + 28);
    const uint8_t version = Version(r);
    // The order of the tests matters: the allocation is tried only after the size check has
    // passed. Any of the three outcomes ends parsing with the head alone filled.
    if (e == 0 || size < Align8(6 * e + 30) || (form->entries = static_cast<uint8_t *>(Alloc(6 * e))) == nullptr)
        return form;
    memcpy(form->entries, r + 30, 6 * e);
    const uint64_t blend_at = 30 + 6 * e;
    // Version 102 puts a 4-byte blend weight in front of the grid. With e = 2 and a 3 by 3 grid,
    // the weight is at 42, the grid runs from 46 to 82, and the record must hold 88 bytes.
    const uint64_t grid_at = blend_at + (version >= 102 ? 4 : 0);
    // Grid values are 32-bit from version 101 and 16-bit before. The form stores them as 32-bit in
    // both cases.
    const uint64_t value_bytes = version >= 101 ? 4 : 2;
    const uint64_t grid_end = grid_at + value_bytes * w * h;
    if (size < Align8(grid_end))
        return form;
    const ka_nvm_pdaf *pdaf = nvm != nullptr && nvm->pdaf_data_present != 0 ? nvm->pdaf : nullptr;
    const bool measured = pdaf != nullptr && pdaf->dlom != nullptr;
    // A measured grid has the NVM's own dimensions, so the allocation follows those and not the
    // record's w and h.
    const uint64_t cells =
        measured ? static_cast<uint64_t>(pdaf->pdaf_dlom_knots_width) * pdaf->pdaf_dlom_knots_heigth : w * h;
    if (cells == 0 || (form->grid = static_cast<uint32_t *>(Alloc(4 * cells))) == nullptr)
        return form;
    // Default weight for records before version 102, which carry none.
    float a = 0.6f;
    if (version >= 102)
        memcpy(&a, r + blend_at, 4);
    // Value at row h / 2, column w / 2: index 1 * 3 + 1 = 4 in a 3 by 3 grid. It is 0 for version
    // 100 or an empty grid.
    const uint32_t c = version >= 101 && w > 0 && h > 0 ? ka_ulo_get_u32(r + grid_at + 4 * ((h / 2) * w + w / 2)) : 0;
    if (!measured)
    {
        if (value_bytes == 4)
            CopyValues(form->grid, r + grid_at, w * h);
        else
            for (uint64_t i = 0; i < w * h; ++i)
                form->grid[i] = ka_ulo_get_u16(r + grid_at + 2 * i);
    }
    else
    {
        // Without a centre value there is nothing to blend with, so the grid keeps the zeros it
        // was allocated with.
        if (c != 0)
        {
            const ka_cmc_nvm_grid grid{pdaf->pdaf_dlom_knots_width, pdaf->pdaf_dlom_knots_heigth,
                                       pdaf->pdaf_dlom_knots_frac_bits, pdaf->dlom};
            // Record 17 helps here only if it came before record 30 in the walk; otherwise 0 is
            // passed on. Take accepts a record 17 only from 16 bytes, so offset 12 is inside it.
            const uint8_t *info = cmc != nullptr ? cmc->nvm_info : nullptr;
            ka_cmc_derive_nvm_grid(c, a, &grid, form->grid, info != nullptr ? ka_ulo_get_u16(info + 12) : 0);
        }
        // The head copied from the record gives the record's grid size. It is overwritten so that
        // width and height match the grid actually stored.
        ka_ulo_put_u16(form->head + 22, pdaf->pdaf_dlom_knots_width);
        ka_ulo_put_u16(form->head + 24, pdaf->pdaf_dlom_knots_heigth);
    }
    // size is known to reach grid_end, so the subtraction cannot wrap. The table follows the
    // record's own grid even when the stored grid came from the NVM.
    if (size - grid_end >= 4 * k * m && (form->table = static_cast<uint32_t *>(Alloc(4 * k * m))) != nullptr)
        CopyValues(form->table, r + grid_end, k * m);
    return form;
}

// For forms a caller got from ka_cmc_parse_record_30 directly. One held by a ka_cmc is released by
// ka_cmc_parser_deinit and must not be freed here as well.
void ka_cmc_free_record_30(ka_cmc_record_30 *record)
{
    FreeRecord30(record);
}

namespace
{
// Record 35 in its two forms, each one allocation with its tables copied.
bool ParseRecord35(const uint8_t *r, ka_cmc_record_35 **a, ka_cmc_record_35 **b)
{
    const uint32_t size = RecordSize(r);
    // r[13] is read only once 14 bytes are certain. The tables take 4(n + 1) + 2(n + 1) + 2n + 4n
    // bytes, which with the 14 in front makes 20 + 12n: 68 for n = 4.
    if (size < 14 || size < 20 + 12u * r[13])
        return false;
    const uint32_t n = r[13];
    // Four tables back to back: n + 1 values of 32 bits, n + 1 of 16 bits, n of 16 bits and n of
    // 32 bits.
    const uint8_t *t1 = r + 14, *t2 = t1 + 4 * (n + 1), *t3 = t2 + 2 * (n + 1), *t4 = t3 + 2 * n;
    // Sized for the first form, which holds 10n + 6 table bytes. The second needs 8n + 6 and so
    // fits the same size.
    const uint64_t bytes = sizeof(ka_cmc_record_35) + 4 * (n + 1) + 4 * n + 2 * (n + 1);
    auto *fa = static_cast<ka_cmc_record_35 *>(Alloc(bytes));
    auto *fb = static_cast<ka_cmc_record_35 *>(Alloc(bytes));
    // Both forms or neither: a single failed allocation releases the other one, and the outputs
    // are not touched.
    if (fa == nullptr || fb == nullptr)
    {
        Free(fa);
        Free(fb);
        return false;
    }
    for (ka_cmc_record_35 *f : {fa, fb})
    {
        memcpy(&f->header, r, 8);
        f->value_a = r[8];
        f->value_b = ka_ulo_get_u32(r + 9);
        f->count = static_cast<uint8_t>(n);
    }
    // The 32-bit tables go in front of the 16-bit one, so each is aligned without padding.
    uint32_t *a1 = reinterpret_cast<uint32_t *>(fa + 1), *a4 = a1 + n + 1;
    uint16_t *a2 = reinterpret_cast<uint16_t *>(a4 + n);
    CopyValues(a1, t1, n + 1);
    CopyValues(a4, t4, n);
    CopyValues(a2, t2, n + 1);
    // Readers find the tables by index, and this order differs from the order in memory. The
    // second form uses another order and takes t3 where this one takes t4.
    fa->tables[0] = a2, fa->tables[1] = a1, fa->tables[2] = a4;
    uint32_t *b1 = reinterpret_cast<uint32_t *>(fb + 1);
    uint16_t *b2 = reinterpret_cast<uint16_t *>(b1 + n + 1), *b3 = b2 + n + 1;
    CopyValues(b1, t1, n + 1);
    CopyValues(b2, t2, n + 1);
    CopyValues(b3, t3, n);
    fb->tables[0] = b1, fb->tables[1] = b2, fb->tables[2] = b3;
    *a = fa;
    *b = fb;
    return true;
}

// Record 36 holds n values of 16 bits and then n of 32 bits from offset 14, so n = 5 needs 14 + 30
// = 44 bytes.
ka_cmc_record_36 *ParseRecord36(const uint8_t *r)
{
    const uint32_t size = RecordSize(r);
    if (size < 14 || size < 14 + 6u * r[13])
        return nullptr;
    const uint32_t n = r[13];
    auto *form = static_cast<ka_cmc_record_36 *>(Alloc(sizeof(ka_cmc_record_36) + 6 * n));
    if (form == nullptr)
        return nullptr;
    memcpy(&form->header, r, 8);
    form->value_a = r[8];
    form->value_b = ka_ulo_get_u16(r + 9);
    form->value_c = r[11];
    form->value_d = r[12];
    form->count = static_cast<uint8_t>(n);
    // The copy swaps the order found in the record: with the 32-bit values first, both arrays are
    // aligned for any n.
    form->values_32 = reinterpret_cast<uint32_t *>(form + 1);
    form->values_16 = reinterpret_cast<uint16_t *>(form->values_32 + n);
    CopyValues(form->values_16, r + 14, n);
    CopyValues(form->values_32, r + 14 + 2 * n, n);
    return form;
}

// Record 38 holds two 32-bit tables of n values from offset 10. With n = 3 the second starts at 22
// and the record needs 34 bytes.
ka_cmc_record_38 *ParseRecord38(const uint8_t *r)
{
    const uint32_t size = RecordSize(r);
    if (size < 10 || size < 10 + 8u * r[9])
        return nullptr;
    const uint32_t n = r[9];
    auto *form = static_cast<ka_cmc_record_38 *>(Alloc(sizeof(ka_cmc_record_38) + 8 * n));
    if (form == nullptr)
        return nullptr;
    memcpy(&form->header, r, 8);
    form->value = r[8];
    form->count = static_cast<uint8_t>(n);
    form->table_a = reinterpret_cast<uint32_t *>(form + 1);
    form->table_b = form->table_a + n;
    CopyValues(form->table_a, r + 10, n);
    CopyValues(form->table_b, r + 10 + 4 * n, n);
    return form;
}

// Take calls these, and they are defined further down.
uint8_t *ConvertBlackLevels(const uint8_t *r);
ka_cmc_lens_shading *ParseShading(const uint8_t *r, bool with_index);
ka_cmc_record_22 *ParseRecord22(uint8_t *r);
ka_cmc_lens_shading *ConvertLegacyShading(const uint8_t *r, bool grids_record);

// A parsed form that replaces the field's earlier one; the record itself is never kept.
template <class T> bool Replace(T **field, T *parsed, void (*release)(T *) = nullptr)
{
    // A failed parse leaves the earlier form in place.
    if (parsed != nullptr)
    {
        // A plain Free suits forms made of one block. A form with sections of its own, such as
        // record 30's, must bring its release function or those sections leak.
        release != nullptr ? release(*field) : Free(*field);
        *field = parsed;
    }
    // This is passed on as Take's answer, so the callback frees the copy whether or not the parse
    // worked.
    return false;
}

// Sorts one record copy at a time into cmc. Both pointers are borrowed, and nvm must stay valid
// for the whole walk because the rule for record 30 reads it.
struct Parser
{
    ka_cmc *cmc;
    const ka_nvm *nvm; // the module's parsed NVM, or null

    // Takes ownership of the copy; false when the rule refused it (the caller frees it).
    bool Take(uint16_t id, uint8_t *r);
    bool General(uint8_t *r);
    bool ColorFilter(const uint8_t *r);
    bool Relocated(uint8_t **field, uint8_t *r);
    bool LightSources(uint8_t *r);
};

bool Parser::LightSources(uint8_t *r)
{
    const uint64_t size = RecordSize(r);
    if (size < 12)
        return false;
    const uint64_t n = ka_ulo_get_u16(r + 8), m = ka_ulo_get_u16(r + 10);
    // Three tables of n rows and one of m rows, 8 bytes a row. n = 5 and m = 2 give 12 + 17 * 8 =
    // 148, so the record must hold 152 bytes.
    const uint64_t tables_end = 12 + (3 * n + m) * 8;
    if (size < Align8(tables_end))
        return false;
    ka_cmc &c = *cmc;
    // The old list points into the old record, so it goes before Keep frees that record.
    Free(c.light_source_list);
    // A list that does not fit is left out, while the four tables are still kept.
    c.light_source_list = size >= tables_end + 2 ? ParseLightSourceList(r, tables_end, size) : nullptr;
    Keep(&c.light_sources, r);
    c.light_chromaticity = r + 12;
    c.light_table_b = r + 12 + 8 * n;
    c.light_table_c = r + 12 + 16 * n;
    c.light_table_d = r + 12 + 24 * n;
    return true;
}

bool Parser::General(uint8_t *r)
{
    const uint32_t size = RecordSize(r);
    // At least one byte must follow the fixed part, because the name needs its terminator.
    if (size <= kHeader)
        return false;
    const char *name = reinterpret_cast<const char *>(r + kHeader);
    const uint8_t *end = r + size;
    // The search is bounded by the record, so a name without a terminator is refused and not read
    // past the end.
    const uint8_t *p = static_cast<const uint8_t *>(memchr(name, 0, size - kHeader));
    if (p == nullptr)
        return false;
    ++p;
    uint16_t pairs = 0;
    ka_cmc_key_value *key_values = nullptr;
    // From version 101 a 16-bit pair count follows the name, then two zero-terminated texts per
    // pair. A count of 2 expects four texts.
    if (Version(r) >= 101)
    {
        if (end - p < 2)
            return false;
        pairs = ka_ulo_get_u16(p);
        p += 2;
        key_values = static_cast<ka_cmc_key_value *>(Alloc(sizeof(ka_cmc_key_value) * pairs));
        if (key_values == nullptr)
            return false;
        for (uint32_t i = 0; i < pairs; ++i)
        {
            const char *texts[2];
            for (const char *&text : texts)
            {
                // p may already stand at the end when the texts run out, and the count would then
                // promise more than the record holds.
                const uint8_t *zero = p < end ? static_cast<const uint8_t *>(memchr(p, 0, end - p)) : nullptr;
                if (zero == nullptr)
                {
                    Free(key_values);
                    return false;
                }
                // Names and texts are not copied. They point into r, so key_values must be
                // replaced whenever general is.
                text = reinterpret_cast<const char *>(p);
                p = zero + 1;
            }
            key_values[i] = {texts[0], texts[1]};
        }
    }
    // cmc changes only after the whole record has parsed, so a refused record leaves the earlier
    // name and pairs usable.
    Free(cmc->key_values);
    Keep(&cmc->general, r);
    cmc->name = name;
    cmc->num_key_values = pairs;
    cmc->key_values = key_values;
    return true;
}

bool Parser::ColorFilter(const uint8_t *r)
{
    auto *filter = static_cast<ka_cmc_color_filter_record *>(Alloc(sizeof(ka_cmc_color_filter_record)));
    if (filter == nullptr)
        return false;
    const uint32_t size = RecordSize(r);
    const uint8_t version = Version(r);
    // needed is the record size a version must reach, taken the bytes copied from it; the
    // difference stays uncopied, as with 24 and 18 for version 101.
    uint32_t needed = 0, taken = 0;
    if (version == 100)
        needed = 16, taken = 16;
    else if (version == 101)
        needed = 24, taken = 18;
    else if (version == 102)
        needed = 40, taken = 34;
    else if (version > 102)
        needed = 40, taken = 36;
    // If the record is too short, or its version is below 100, nothing is copied and a zeroed
    // filter still replaces the earlier one.
    if (taken != 0 && size >= needed)
    {
        memcpy(filter, r, taken);
        // Version 100 has no param_b of its own and versions before 103 no param_c, so both repeat
        // param_a.
        if (version < 101)
            filter->param_b = filter->param_a;
        if (version < 103)
            filter->param_c = filter->param_a;
    }
    Free(cmc->color_filter);
    cmc->color_filter = filter;
    return false; // the parsed form is a copy; the record itself is not kept
}

// Relocation writes absolute addresses that point into r itself. It therefore runs on the very
// copy that is kept, and that copy must not be moved or duplicated bytewise afterwards.
bool Parser::Relocated(uint8_t **field, uint8_t *r)
{
    if (ka_cmc_record_relocate(r) != ka_err_none)
        return false;
    Keep(field, r);
    return true;
}

// The rules differ in what becomes of r. Those that keep views into it return true, and those that
// built an independent form return false even when they succeeded.
bool Parser::Take(uint16_t id, uint8_t *r)
{
    const uint32_t size = RecordSize(r);
    const uint8_t version = Version(r);
    ka_cmc &c = *cmc;
    switch (id)
    {
    case 1:
        return General(r);
    case 2:
        return ColorFilter(r);
    case 5:
    case 7:
    case 21:
    case 37: {
        if (size < 16)
            return false;
        uint8_t **field = id == 5    ? &c.record_5
                          : id == 7  ? &c.sensitivity
                          : id == 21 ? &c.embedded_data_fields
                                     : &c.record_37;
        Keep(field, r);
        return true;
    }
    case 8:
        // Accepted at any size; ka_cmc_read_locus_curve checks the length before it reads the
        // record.
        Keep(&c.record_8, r);
        return true;
    case 23:
        if (size < 24)
            return false;
        Keep(&c.integration_limits, r);
        return true;
    case 6: {
        if (size < 16)
            return false;
        // Four byte-sized counts share one run of 16-bit values from offset 16. Counts 3, 3, 0 and
        // 2 make 8 values and need 32 bytes.
        const uint64_t values = static_cast<uint64_t>(r[12]) + r[13] + r[14] + r[15];
        if (size < Align8(2 * values + 16))
            return false;
        Keep(&c.record_6, r);
        c.record_6_values = reinterpret_cast<const uint16_t *>(r + 16);
        return true;
    }
    case 9:
        return Relocated(&c.record_9, r);
    case 31:
        // The entry pointer means something only after relocation, so its range is tested second.
        if (ka_cmc_record_relocate(r) != ka_err_none || !BlackLevelTableSound(r))
            return false;
        Keep(&c.black_level, r);
        return true;
    case 28:
    case 33: {
        ka_cmc_lens_shading *parsed = ParseShading(r, id == 33);
        if (parsed == nullptr)
            return false;
        // Replaces whatever is there, including a form converted from record 10 or 11, so the
        // newer record wins in either order.
        ka_cmc_lens_shading *&field = id == 28 ? c.lens_shading : c.shading_grids;
        Free(field);
        field = parsed;
        return false;
    }
    case 22: {
        ka_cmc_record_22 *parsed = ParseRecord22(r);
        if (parsed == nullptr)
            return false;
        // The old form owns its record, and that pointer is lost once the form is freed.
        if (c.record_22 != nullptr)
            Free(c.record_22->record);
        Free(c.record_22);
        c.record_22 = parsed;
        return true;
    }
    case 10:
        // Fills the field only while it is empty. A record 28 seen earlier stays, and one seen
        // later replaces this conversion.
        if (c.lens_shading == nullptr)
            c.lens_shading = ConvertLegacyShading(r, false);
        return false;
    case 11:
        if (c.shading_grids == nullptr)
            c.shading_grids = ConvertLegacyShading(r, true);
        return false;
    case 3:
        // Record 3 gives way to record 31 in the same manner. The converted block has the form of
        // a record 31, so Keep can free it like one.
        if (c.black_level == nullptr)
            c.black_level = ConvertBlackLevels(r);
        return false;
    case 32:
        return Relocated(&c.image_circle, r);
    case 34: {
        if (ka_cmc_record_relocate(r) != ka_err_none || !GainStagesSound(r))
            return false;
        Free(c.gain_stages);
        // The relocated copy itself serves as the form. Like the result of BuildGainStages it is
        // one allocation, so a single Free fits both.
        c.gain_stages = reinterpret_cast<ka_cmc_gain_stages *>(r);
        return true;
    }
    case 13: {
        if (size < 72)
            return false;
        const uint64_t n = ka_ulo_get_u16(r + 70);
        if (size < Align8(2 * n + 72))
            return false;
        // The positions are copied, so this array has its own lifetime and is freed apart from the
        // record.
        uint16_t *positions = static_cast<uint16_t *>(Alloc(2 * n));
        if (positions == nullptr)
            return false;
        for (uint64_t i = 0; i < n; ++i)
            positions[i] = ka_ulo_get_u16(r + 72 + 2 * i);
        Free(c.optomechanics_positions);
        Keep(&c.optomechanics, r);
        c.optomechanics_positions = positions;
        // Behind the positions, version 101 adds one 16-bit value and version 102 three more. With
        // n = 4 the first is at 80, the others fill 82 to 87, and version 102 needs 88 bytes.
        const bool v101 = version >= 101 && size >= Align8(2 * n + 74);
        const bool v102 = version >= 102 && size >= Align8(2 * n + 80);
        c.optomechanics_params[0] = v101 ? ka_ulo_get_u16(r + 72 + 2 * n) : 0;
        if (v102)
        {
            // Two neighbouring 16-bit values read as one word: the low half is the first of them.
            const uint32_t word = ka_ulo_get_u32(r + 74 + 2 * n);
            c.optomechanics_params[1] = static_cast<uint16_t>(word);
            c.optomechanics_params[2] = static_cast<uint16_t>(word >> 16);
            c.optomechanics_params[3] = ka_ulo_get_u16(r + 78 + 2 * n);
        }
        else
        {
            // Defaults for records that are too old or too short to carry these three values.
            c.optomechanics_params[1] = 1;
            c.optomechanics_params[2] = 250;
            c.optomechanics_params[3] = 1000;
        }
        return true;
    }
    case 14: {
        if (size < 14)
            return false;
        const uint32_t low = ka_ulo_get_u16(r + 8), high = ka_ulo_get_u16(r + 10), step = ka_ulo_get_u16(r + 12);
        // The step is tested first because it divides. Entries of 8 bytes start at 14 and both
        // ends of the range count: 100 to 500 by 100 is 4 steps but 5 entries, 54 bytes, rounded
        // to 56.
        if (step == 0 || high < low || size < Align8(static_cast<uint64_t>((high - low) / step) * 8 + 22))
            return false;
        Keep(&c.record_14, r);
        c.record_14_entries = r + 14;
        return true;
    }
    case 16: {
        // Items of 4 bytes from offset 14. The count at 12 is read only after the length test.
        if (size < 14 || size < Align8(4ull * ka_ulo_get_u16(r + 12) + 14))
            return false;
        Keep(&c.flash, r);
        c.flash_outline = r + 14;
        return true;
    }
    case 17:
        if (size < 16)
            return false;
        Keep(&c.nvm_info, r);
        // Offset 14 exists in any accepted record, but it is offered as a tail only from version
        // 101.
        c.nvm_info_tail = version >= 101 ? r + 14 : nullptr;
        return true;
    case 18: {
        // Entries of 84 bytes from offset 10, so three of them end at 262 and need a record of 264
        // bytes.
        if (size < 10 || size < Align8(84ull * ka_ulo_get_u16(r + 8) + 10))
            return false;
        Keep(&c.color_matrices, r);
        c.color_matrix_entries = r + 10;
        c.color_matrix_tail = version >= 101 ? r + 10 + 84ull * ka_ulo_get_u16(r + 8) : nullptr;
        return true;
    }
    case 19: {
        if (size < 16)
            return false;
        const uint64_t s = ka_ulo_get_u16(r + 12), q = ka_ulo_get_u16(r + 14);
        // 28-byte segments from 16, then 8-byte pairs. With one segment and two pairs, the pairs
        // start at 44 and end at 60, so 64 bytes are needed.
        if (size < Align8(16 + 28 * s + 8 * q))
            return false;
        Keep(&c.analog_gain, r);
        c.analog_gain_segments = r + 16;
        c.analog_gain_pairs = r + 16 + 28 * s;
        return true;
    }
    case 20: {
        if (size < 16)
            return false;
        // Byte 13 is set in the copy before it is kept, because BuildGainStages passes it on in
        // the fixed-point table.
        if (version == 100)
            r[13] = 8;
        Keep(&c.digital_gain, r);
        // Cleared first: the views of an earlier record 20 are gone, and a record before version
        // 102 sets no new ones.
        c.digital_gain_kind = nullptr;
        c.digital_gain_pairs = nullptr;
        if (version >= 102 && size >= 20)
        {
            c.digital_gain_kind = r + 14;
            // If the pairs do not fit, the kind is still recorded but the pairs stay null, and
            // BuildGainStages falls back to the fixed-point table.
            if (size >= Align8(8ull * ka_ulo_get_u16(r + 16) + 20))
                c.digital_gain_pairs = r + 20;
        }
        return true;
    }
    case 26: {
        if (size < 16)
            return false;
        auto *ratios = static_cast<ka_cmc_exposure_ratios *>(Alloc(sizeof(ka_cmc_exposure_ratios)));
        if (ratios == nullptr)
            return false;
        memcpy(ratios, r, 16);
        if (version >= 101 && size >= 64)
        {
            memcpy(ratios, r, 64);
        }
        else
        {
            // Records without blocks of their own get two made from the overall ratios: lowest,
            // highest, then four ones.
            for (float *block : {ratios->first_last, ratios->neighbours})
            {
                block[0] = ratios->lowest_ratio;
                block[1] = ratios->highest_ratio;
                block[2] = block[3] = block[4] = block[5] = 1.0f;
            }
        }
        Free(c.exposure_ratios);
        c.exposure_ratios = ratios;
        return false;
    }
    case 15:
        return LightSources(r);
    case 24:
        return Replace(&c.flashes, ParseFlashes(r));
    case 25: {
        ka_cmc_record_25_entry *entries = ParseRecord25(r);
        if (entries == nullptr)
            return false;
        // The old entries point into the old record, so both are replaced in one go, and only
        // after the new parse has succeeded.
        Free(c.record_25_entries);
        Keep(&c.record_25, r);
        c.record_25_values = r + 12;
        c.record_25_entries = entries;
        return true;
    }
    case 27: {
        ka_cmc_light_grids *parsed = ParseLightGrids(r);
        if (parsed == nullptr)
            return false;
        if (c.light_grids != nullptr)
            Free(c.light_grids->record);
        Free(c.light_grids);
        c.light_grids = parsed;
        return true;
    }
    case 29:
        return Replace(&c.record_29, ParseRecord29(r));
    case 30:
        // cmc is passed in because the parser looks up record 17 in it. The release function frees
        // the sections as well.
        return Replace(&c.record_30, ka_cmc_parse_record_30(cmc, r, nvm), FreeRecord30);
    case 35: {
        ka_cmc_record_35 *a = nullptr, *b = nullptr;
        if (!ParseRecord35(r, &a, &b))
            return false;
        Free(c.record_35_a);
        Free(c.record_35_b);
        c.record_35_a = a;
        c.record_35_b = b;
        return false;
    }
    case 36:
        return Replace(&c.record_36, ParseRecord36(r));
    case 38:
        return Replace(&c.record_38, ParseRecord38(r));
    default:
        // The ids no rule takes (0, 4, 12, 39 and up).
        return false;
    }
}

float FromQ16(uint32_t v);

// Reads the bits as an integer and copies them into a float, so p needs no alignment. Infinities
// and NaN pass through unchanged.
float ReadF32(const uint8_t *p)
{
    const uint32_t bits = ka_ulo_get_u32(p);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

// One block: the form, its lights, then every grid as a copy.
ka_cmc_lens_shading *AllocShading(uint32_t lights, uint64_t grid_values)
{
    const uint64_t size = sizeof(ka_cmc_lens_shading) + sizeof(ka_cmc_shading_light) * lights + 2 * grid_values;
    // Blocks above the 32-bit range are refused, which bounds what a record's counts can ask for.
    if (size > UINT32_MAX)
        return nullptr;
    uint8_t *block = static_cast<uint8_t *>(Alloc(size));
    if (block == nullptr)
        return nullptr;
    auto *form = reinterpret_cast<ka_cmc_lens_shading *>(block);
    form->num_lights = static_cast<uint16_t>(lights);
    form->lights = reinterpret_cast<ka_cmc_shading_light *>(block + sizeof(ka_cmc_lens_shading));
    return form;
}

// The grids begin right behind the last light, so num_lights has to be set before this is called;
// AllocShading sees to that.
uint16_t *GridStore(ka_cmc_lens_shading *form)
{
    return reinterpret_cast<uint16_t *>(form->lights + form->num_lights);
}

void CopyGrid(uint16_t *to, const uint8_t *from, uint64_t values)
{
    for (uint64_t i = 0; i < values; ++i)
        to[i] = ka_ulo_get_u16(from + 2 * i);
}

// Record 28 (and 33 with the light index): sizes in 64 bits, refused when shorter than its last light.
ka_cmc_lens_shading *ParseShading(const uint8_t *r, bool with_index)
{
    const uint32_t size = RecordSize(r);
    if (size < 32)
        return nullptr;
    int8_t map[16];
    memcpy(map, r + 8, 16);
    // A negative map value means no grid at that position. The highest value gives the number of
    // grids: 3 means four, and a map with only negative values means none.
    int highest = -1;
    for (int8_t k : map)
        highest = std::max<int>(highest, k);
    const uint64_t n = ka_ulo_get_u16(r + 24), w = ka_ulo_get_u16(r + 28), h = ka_ulo_get_u16(r + 30);
    const uint64_t grids = static_cast<uint64_t>(highest + 1);
    // A 22-byte head, then the grids of 16-bit values. Four grids of 17 by 13 make 22 + 1768 =
    // 1790 bytes per light.
    const uint64_t light_bytes = 22 + grids * w * h * 2;
    if (size < Align8(32 + n * light_bytes))
        return nullptr;
    ka_cmc_lens_shading *form = AllocShading(static_cast<uint32_t>(n), n * grids * w * h);
    if (form == nullptr)
        return nullptr;
    memcpy(form->channel_map, map, 16);
    form->reserved = ka_ulo_get_u16(r + 26);
    form->width = static_cast<uint16_t>(w);
    form->height = static_cast<uint16_t>(h);
    uint16_t *store = GridStore(form);
    for (uint64_t i = 0; i < n; ++i)
    {
        const uint8_t *head = r + 32 + i * light_bytes;
        ka_cmc_shading_light &light = form->lights[i];
        light.light_id = ka_ulo_get_u32(head);
        light.chromaticity[0] = ReadF32(head + 4);
        light.chromaticity[1] = ReadF32(head + 8);
        light.cie_xy[0] = ReadF32(head + 12);
        light.cie_xy[1] = ReadF32(head + 16);
        // The record stores the complement to 16: a stored 4 becomes 12, the value
        // ConvertLegacyShading sets directly.
        light.fraction = static_cast<uint16_t>(16 - ka_ulo_get_u16(head + 20));
        // The index comes from the upper half of the 32-bit id at the head, plus one, so a stored
        // 0 becomes 1. light_id still holds the whole word.
        light.index = with_index ? static_cast<uint16_t>(ka_ulo_get_u16(head + 2) + 1) : 0;
        uint16_t *own = store + i * grids * w * h;
        CopyGrid(own, head + 22, grids * w * h);
        // Several positions may name the same grid and then share it. A map value of 2 leads 2 * w
        // * h values into this light's own area.
        for (int position = 0; position < 16; ++position)
            light.grids[position] = map[position] >= 0 ? own + static_cast<uint64_t>(map[position]) * w * h : nullptr;
    }
    return form;
}

// Record 22: each count is checked against what is left of the record before its list is taken.
ka_cmc_record_22 *ParseRecord22(uint8_t *r)
{
    const uint64_t size = RecordSize(r);
    if (size < 22)
        return nullptr;
    // Filled on the stack and moved to the heap only after every check, so a refusal has nothing
    // to release and r still belongs to the caller.
    ka_cmc_record_22 form{};
    form.record = r;
    form.width = ka_ulo_get_u16(r + 12);
    form.height = ka_ulo_get_u16(r + 14);
    form.value = ka_ulo_get_u32(r + 16);
    form.num_entries = ka_ulo_get_u16(r + 20);
    uint64_t at = 22;
    // Two bytes followed by four planes of 16-bit values. A 2 by 2 grid makes an entry of 34
    // bytes.
    const uint64_t entry = 2 + 2ull * 4 * form.width * form.height;
    if (form.num_entries * entry > size - at)
        return nullptr;
    // The lists are views into r, so Take has to keep the record together with the form.
    form.entries = r + at;
    at += form.num_entries * entry;
    if (Version(r) >= 101)
    {
        if (size - at < 8)
            return nullptr;
        form.block_value = ka_ulo_get_u32(r + at);
        form.num_blocks = ka_ulo_get_u32(r + at + 4);
        at += 8;
        // A table of 1040 bytes, as long as a block, follows the blocks, hence the extra 1040. The
        // product is formed in 64 bits so that a large count cannot wrap.
        if (static_cast<uint64_t>(form.num_blocks) * 1040 + 1040 > size - at)
            return nullptr;
        form.blocks = r + at;
        at += static_cast<uint64_t>(form.num_blocks) * 1040;
        form.table = r + at;
        // The four values lie at offset 512 inside the table.
        for (int i = 0; i < 4; ++i)
            form.table_values[i] = ka_ulo_get_u32(r + at + 512 + 4 * i);
        at += 1040;
    }
    if (Version(r) >= 102)
    {
        if (size - at < 8)
            return nullptr;
        form.list_value = ka_ulo_get_u32(r + at);
        form.num_list_entries = ka_ulo_get_u32(r + at + 4);
        at += 8;
        form.list = r + at;
        // The entries vary in length, so finding the tail means stepping over each one. A pass
        // uses up at least 16 bytes, so a huge count ends at the end of the record.
        for (uint32_t i = 0; i < form.num_list_entries; ++i)
        {
            if (size - at < 16)
                return nullptr;
            const uint64_t values = ka_ulo_get_u32(r + at + 12);
            if (values * 4 > size - at - 16)
                return nullptr;
            at += 16 + values * 4;
        }
        // The tail has 24 bytes for each list entry.
        if (static_cast<uint64_t>(form.num_list_entries) * 24 > size - at)
            return nullptr;
        form.list_tail = r + at;
    }
    auto *out = static_cast<ka_cmc_record_22 *>(Alloc(sizeof(ka_cmc_record_22)));
    if (out != nullptr)
        *out = form;
    return out;
}

// Records 10 and 11: four planes at the Bayer positions, fraction value 12, CIE in Q16, a chromaticity tail in
// Q8 from version 101 when the record holds it.
ka_cmc_lens_shading *ConvertLegacyShading(const uint8_t *r, bool grids_record)
{
    const uint32_t size = RecordSize(r);
    // Record 11 has its three counts at 8 and its lights from 14; record 10 has them at 10 and 24.
    const uint32_t counts_at = grids_record ? 8 : 10;
    if (size < counts_at + 6)
        return nullptr;
    const uint64_t n = ka_ulo_get_u16(r + counts_at), w = ka_ulo_get_u16(r + counts_at + 2),
                   h = ka_ulo_get_u16(r + counts_at + 4);
    const uint64_t lights_at = grids_record ? 14 : 24;
    // A light in record 11 starts with a 2-byte index that record 10 lacks.
    const uint64_t head_bytes = grids_record ? 10 : 8;
    const uint64_t light_bytes = head_bytes + 4 * w * h * 2;
    const uint64_t end = lights_at + n * light_bytes;
    if ((grids_record && size < Align8(end)) || (!grids_record && size < end))
        return nullptr;
    // The tail adds two 16-bit values per light. Without it the chromaticity stays at zero, but
    // the conversion still succeeds.
    const bool tail = Version(r) >= 101 && size >= end + 4 * n;
    ka_cmc_lens_shading *form = AllocShading(static_cast<uint32_t>(n), 4 * n * w * h);
    if (form == nullptr)
        return nullptr;
    // The 2 by 2 Bayer cell takes the top left corner of a 4 by 4 pattern: positions 0, 1, 4 and 5
    // name planes 0 to 3, the rest have none.
    static const int8_t kBayerMap[16] = {0, 1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    memcpy(form->channel_map, kBayerMap, 16);
    form->width = static_cast<uint16_t>(w);
    form->height = static_cast<uint16_t>(h);
    uint16_t *store = GridStore(form);
    for (uint64_t i = 0; i < n; ++i)
    {
        const uint8_t *head = r + lights_at + i * light_bytes;
        // Skips the index of record 11, so the offsets below hold for both records.
        const uint8_t *ids = grids_record ? head + 2 : head;
        ka_cmc_shading_light &light = form->lights[i];
        light.light_id = ka_ulo_get_u16(ids);
        // 16-bit fractions of 65536: a stored 20480 gives 0.3125.
        light.cie_xy[0] = ka_ulo_get_u16(ids + 4) / 65536.0f;
        light.cie_xy[1] = ka_ulo_get_u16(ids + 6) / 65536.0f;
        light.fraction = 12;
        light.index = grids_record ? ka_ulo_get_u16(head) : 0;
        if (tail)
        {
            light.chromaticity[0] = ka_ulo_get_u16(r + end + 4 * i) / 256.0f;
            light.chromaticity[1] = ka_ulo_get_u16(r + end + 4 * i + 2) / 256.0f;
        }
        uint16_t *own = store + i * 4 * w * h;
        CopyGrid(own, head + head_bytes, 4 * w * h);
        for (int position = 0; position < 16; ++position)
            light.grids[position] = kBayerMap[position] >= 0 ? own + kBayerMap[position] * w * h : nullptr;
    }
    return form;
}

// Record 3 in the record-31 form: header, count at 8, entry pointer at 16, 72-byte entries from 24.
uint8_t *ConvertBlackLevels(const uint8_t *r)
{
    const uint32_t size = RecordSize(r);
    if (size < 12)
        return nullptr;
    const uint64_t n = ka_ulo_get_u32(r + 8);
    // Input entries are 16 bytes and output entries 72, so the result is checked too: its size
    // must fit the 32-bit size word of a record.
    if (size < Align8(16 * n + 12) || 72 * n + 24 > UINT32_MAX)
        return nullptr;
    const uint64_t out_size = 72 * n + 24;
    uint8_t *out = static_cast<uint8_t *>(Alloc(out_size));
    if (out == nullptr)
        return nullptr;
    // A complete record header with version 100 and id 31, so readers of black_level need not know
    // where the data came from.
    ka_ulo_put_u32(out, static_cast<uint32_t>(out_size));
    out[4] = 100;
    ka_ulo_put_u16(out + 6, 31);
    ka_ulo_put_u32(out + 8, static_cast<uint32_t>(n));
    uint8_t *entries = out + 24;
    // Stored as eight raw bytes, just as relocation would leave them in a real record 31.
    const uint64_t address = reinterpret_cast<uintptr_t>(entries);
    memcpy(out + 16, &address, 8);
    // Bayer levels at the pattern positions (0,0), (0,1), (1,0) and (1,1) of the 4x4 pattern.
    const int positions[4] = {0, 1, 4, 5};
    for (uint64_t i = 0; i < n; ++i)
    {
        // An output entry is an integer word, one value from Q16, then 16 levels. The third input
        // level (k = 2) belongs to position 4 and lands in entry[6]; a stored 16384 becomes 64.0.
        // Positions without a level stay zero.
        const uint8_t *in = r + 12 + 16 * i;
        float *entry = reinterpret_cast<float *>(entries + 72 * i);
        ka_ulo_put_u32(entries + 72 * i, ka_ulo_get_u32(in));
        entry[1] = FromQ16(ka_ulo_get_u32(in + 4));
        for (int k = 0; k < 4; ++k)
            entry[2 + positions[k]] = static_cast<float>(ka_ulo_get_u16(in + 8 + 2 * k)) / 256.0f;
    }
    return out;
}

// 16 fraction bits: 98304 gives 1.5. A float has 24 bits of precision, so large inputs lose their
// lowest bits.
float FromQ16(uint32_t v)
{
    return static_cast<float>(v) / 65536.0f;
}

// The record-34 form built from records 19 and 20: one allocation holding the stages and their tables.
ka_cmc_gain_stages *BuildGainStages(const ka_cmc &c)
{
    if (c.analog_gain == nullptr && c.digital_gain == nullptr)
        return nullptr;
    const uint32_t segments = c.analog_gain ? ka_ulo_get_u16(c.analog_gain + 12) : 0;
    const uint32_t analog_pairs = c.analog_gain ? ka_ulo_get_u16(c.analog_gain + 14) : 0;
    // Pairs are used only when the kind is 1 and Take found them complete. In any other case the
    // digital stage gets the fixed-point table.
    const bool digital_pairs = c.digital_gain && c.digital_gain_kind && ka_ulo_get_u16(c.digital_gain_kind) == 1 &&
                               c.digital_gain_pairs != nullptr;
    const uint32_t digital_count = digital_pairs ? ka_ulo_get_u16(c.digital_gain + 16) : 0;
    // Room for two stages and one fixed-point table is reserved whatever is used, which keeps the
    // layout below simple.
    const uint64_t size = sizeof(ka_cmc_gain_stages) + 2 * sizeof(ka_cmc_gain_stage) +
                          sizeof(ka_cmc_gain_segment) * segments +
                          sizeof(ka_cmc_gain_pair) * (analog_pairs + digital_count) + sizeof(ka_cmc_gain_fixed_point);
    uint8_t *block = static_cast<uint8_t *>(Alloc(size));
    if (block == nullptr)
        return nullptr;
    auto *out = reinterpret_cast<ka_cmc_gain_stages *>(block);
    auto *stages = reinterpret_cast<ka_cmc_gain_stage *>(block + sizeof(ka_cmc_gain_stages));
    auto *segment = reinterpret_cast<ka_cmc_gain_segment *>(stages + 2);
    // Analog pairs come first and digital ones right behind them in the same area.
    auto *pair = reinterpret_cast<ka_cmc_gain_pair *>(segment + segments);
    auto *fixed = reinterpret_cast<ka_cmc_gain_fixed_point *>(pair + analog_pairs + digital_count);
    // Same header as a record 34, with the block's own size, so both sources of gain_stages look
    // alike.
    out->header = {static_cast<uint32_t>(size), 100, 0, 34};
    out->stages = stages;
    uint32_t n = 0;
    if (c.analog_gain != nullptr)
    {
        // Stages are packed: with only record 20 present, the digital stage is stages[0].
        ka_cmc_gain_stage &s = stages[n++];
        s.stage_kind = ka_cmc_stage_analog;
        s.table_kind = ka_ulo_get_u16(c.analog_gain + 8);
        s.num_segments = segments;
        s.num_pairs = analog_pairs;
        s.segments = segment;
        s.pairs = pair;
        for (uint32_t i = 0; i < segments; ++i)
        {
            const uint8_t *p = c.analog_gain_segments + 28 * i;
            // The 28 bytes are two Q16 values, three words taken as they are and four signed
            // 16-bit values.
            segment[i] = {FromQ16(ka_ulo_get_u32(p)),
                          FromQ16(ka_ulo_get_u32(p + 4)),
                          ka_ulo_get_u32(p + 8),
                          ka_ulo_get_u32(p + 12),
                          ka_ulo_get_u32(p + 16),
                          static_cast<int16_t>(ka_ulo_get_u16(p + 20)),
                          static_cast<int16_t>(ka_ulo_get_u16(p + 22)),
                          static_cast<int16_t>(ka_ulo_get_u16(p + 24)),
                          static_cast<int16_t>(ka_ulo_get_u16(p + 26)),
                          0};
        }
        for (uint32_t i = 0; i < analog_pairs; ++i)
        {
            const uint8_t *p = c.analog_gain_pairs + 8 * i;
            pair[i] = {FromQ16(ka_ulo_get_u32(p)), ka_ulo_get_u32(p + 4)};
        }
    }
    if (c.digital_gain != nullptr)
    {
        ka_cmc_gain_stage &s = stages[n++];
        s.stage_kind = ka_cmc_stage_digital;
        if (digital_pairs)
        {
            ka_cmc_gain_pair *own = pair + analog_pairs;
            s.table_kind = ka_cmc_gain_table_pairs;
            s.num_pairs = digital_count;
            s.pairs = own;
            for (uint32_t i = 0; i < digital_count; ++i)
            {
                const uint8_t *p = c.digital_gain_pairs + 8 * i;
                own[i] = {FromQ16(ka_ulo_get_u32(p)), ka_ulo_get_u32(p + 4)};
            }
        }
        else
        {
            s.table_kind = ka_cmc_gain_table_fixed_point;
            *fixed = {ka_ulo_get_u16(c.digital_gain + 8), ka_ulo_get_u16(c.digital_gain + 10), c.digital_gain[12],
                      c.digital_gain[13]};
            s.fixed_point = fixed;
        }
    }
    out->num_stages = n;
    return out;
}

// The record's id and size checked against the binary: records shorter than their header or running past
// the total end the walk.
template <class Fn> void Walk(const uint8_t *p, uint32_t total, Fn &&visit)
{
    // p must have total readable bytes. The visitor ends the walk early by returning false.
    for (uint32_t offset = kHeader; offset < total;)
    {
        if (total - offset < 8)
            return;
        const uint32_t size = ka_ulo_get_u32(p + offset);
        // Refusing sizes below 8 also makes each pass move forward; a size of 0 would loop for
        // ever.
        if (size < 8 || size > total - offset)
            return;
        if (!visit(p + offset, size))
            return;
        offset += size;
    }
}
} // namespace

namespace
{
// The module's own shading measured into its NVM, merged into the lens shading; a failure leaves the lens
// shading as far as it was merged.
void CalibrateShading(ka_cmc *cmc, const ka_nvm *nvm)
{
    // Needs both shading forms as well as the NVM's measurement. It runs after the walk, so unlike
    // the record 30 grid it does not depend on where record 17 stands.
    if (cmc->lens_shading != nullptr && cmc->shading_grids != nullptr && nvm->lsc != nullptr)
    {
        const uint8_t *info = cmc->nvm_info;
        // Without record 17 the order, the orientation and the second flag all fall back to 0.
        const uint16_t nvm_order = info != nullptr ? ka_ulo_get_u16(info + 10) : 0;
        const uint16_t orientation = info != nullptr ? ka_ulo_get_u16(info + 12) : 0;
        // Offset 14 holds this value only from version 101 and is left unread in older records.
        const uint8_t second = info != nullptr && Version(info) >= 101 && ka_ulo_get_u16(info + 14) == 2;
        ka_cmc_nvm_shading *shading =
            ka_cmc_build_nvm_shading(cmc->lens_shading->width, cmc->lens_shading->height, nvm, orientation, second);
        if (shading != nullptr)
            ka_cmc_merge_nvm_shading(cmc->lens_shading, cmc->shading_grids, shading,
                                     cmc->color_filter != nullptr ? cmc->color_filter->color_order : 0, nvm_order);
        ka_cmc_free_nvm_shading(shading);
    }
}
} // namespace

// Adds little-endian 32-bit words, wrapping at 32 bits. Trailing bytes that do not fill a word are
// left out, so a length of 10 adds two words.
uint32_t ka_cmc_word_sum(const void *bytes, uint64_t length)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    uint32_t sum = 0;
    for (uint64_t i = 0; i + 4 <= length; i += 4)
        sum += ka_ulo_get_u32(p + i);
    return sum;
}

// Turns stored offsets into addresses, in place. The last 8 bytes are a checksum and a pair count,
// and in front of them stands a table of field and target offsets, both counted from the end of
// the 8-byte header. The addresses hold only while the record stays where it is.
ka_err ka_cmc_record_relocate(uint8_t *record)
{
    if (record == nullptr)
        return ka_err_argument;
    const uint32_t size = RecordSize(record);
    if (size < 8)
        return ka_err_argument;
    if (size < 16)
        return ka_err_none; // no room for a trailer: nothing to fix up
    const uint32_t checksum = ka_ulo_get_u32(record + size - 8);
    const uint32_t pairs = ka_ulo_get_u32(record + size - 4);
    if (pairs == 0)
        return ka_err_none;
    // 16 is the 8-byte header plus the 8-byte trailer. In a 104-byte record with one pair the area
    // is 88, the data 80, and the pair stands at payload + 80.
    const uint32_t area = size - 16; // payload bytes in front of the trailer
    // Dividing avoids an overflow in pairs * 8, and it keeps the subtraction below from wrapping.
    if (pairs > area / 8)
        return ka_err_argument;
    uint8_t *payload = record + 8;
    const uint32_t data = area - pairs * 8;
    // A checksum of 0 means none was stored. The sum covers the data without the pair table and
    // must be taken before addresses are written, as they change the data.
    if (checksum != 0 && ka_cmc_word_sum(payload, data) != checksum)
        return ka_err_corrupted;
    const uint8_t *table = payload + data;
    // Every field must leave room for the address it receives.
    for (uint32_t i = 0; i < pairs; ++i)
    {
        const uint32_t field = ka_ulo_get_u32(table + 8 * i);
        const uint32_t target = ka_ulo_get_u32(table + 8 * i + 4);
        if (field < data && target < data && field > data - 8)
            return ka_err_argument;
    }
    // Going backwards, the pair that stands first in the table is written last and wins if two
    // pairs name the same field.
    for (uint32_t i = pairs; i-- > 0;)
    {
        const uint32_t field = ka_ulo_get_u32(table + 8 * i);
        const uint32_t target = ka_ulo_get_u32(table + 8 * i + 4);
        // Pairs that point outside the data are skipped, not reported.
        if (field >= data || target >= data)
            continue;
        const uint64_t address = reinterpret_cast<uintptr_t>(payload + target);
        memcpy(payload + field, &address, 8);
    }
    return ka_err_none;
}

// Relocates every record inside the caller's own buffer. An error can come after some records have
// been changed, so the buffer is not to be used as the original bytes after a failure.
ka_err ka_ulo_binary_relocate(ka_binary_data *binary)
{
    if (binary == nullptr || binary->data == nullptr || binary->size < kHeader)
        return ka_err_argument;
    uint8_t *p = static_cast<uint8_t *>(binary->data);
    const uint32_t magic = ka_ulo_get_u32(p);
    const uint32_t total = ka_ulo_get_u32(p + 4);
    // The sizes are compared before the sum is taken, so the sum stays inside the buffer.
    if ((magic != ka_ulob_magic && magic != ka_mkn_magic) || total != binary->size ||
        ka_cmc_word_sum(p + kHeader, total - kHeader) != ka_ulo_get_u32(p + 20))
        return ka_err_corrupted;
    // A loop of its own instead of Walk, because damage must be reported here: a cut-off header or
    // a size below 8 is an argument error, an overrun counts as corruption.
    for (uint32_t offset = kHeader; offset < total;)
    {
        if (total - offset < 8)
            return ka_err_argument;
        const uint32_t size = ka_ulo_get_u32(p + offset);
        if (size < 8)
            return ka_err_argument;
        if (size > total - offset)
            return ka_err_corrupted;
        ka_cmc_record_relocate(p + offset); // a damaged record stays as it is
        offset += size;
    }
    return ka_err_none;
}

// Null means that the binary as a whole was refused or memory ran out. A single record that fails
// its rule is dropped and the rest still load.
ka_cmc *ka_cmc_parser_init(const ka_binary_data *tuning, const ka_binary_data *nvm)
{
    if (tuning == nullptr || tuning->data == nullptr || tuning->size < kHeader)
        return nullptr;
    const uint8_t *p = static_cast<const uint8_t *>(tuning->data);
    const uint32_t total = ka_ulo_get_u32(p + 4);
    if (total != tuning->size)
        return nullptr;
    const uint32_t checksum = ka_ulo_get_u32(p + 20);
    // Two kinds of sum are accepted: over the whole binary, from which the stored checksum word at
    // 20 is subtracted again, or over the records alone. Unsigned wrapping does no harm in either.
    if (ka_cmc_word_sum(p, total) - checksum != checksum && ka_cmc_word_sum(p + kHeader, total - kHeader) != checksum)
        return nullptr;
    ka_cmc *cmc = static_cast<ka_cmc *>(Alloc(sizeof(ka_cmc)));
    if (cmc == nullptr)
        return nullptr;
    // The caller's pointer is stored, not a copy, so tuning has to stay valid while this field is
    // in use.
    cmc->tuning_binary = tuning;
    // The module's NVM, when it parses, calibrates the shading grids and the record-30 grid.
    ka_nvm *parsed_nvm = nullptr;
    // NVM data is optional. If it does not parse, the tuning loads without calibration.
    if (nvm != nullptr && nvm->data != nullptr && nvm->size > 0 && ka_nvm_parse(nvm, &parsed_nvm) != ka_nvm_ok)
    {
        ka_nvm_free(parsed_nvm);
        parsed_nvm = nullptr;
    }
    Parser parser{cmc, parsed_nvm};
    Walk(p, total, [&](const uint8_t *record, uint32_t size) {
        const uint16_t id = ka_ulo_get_u16(record + 6);
        if (id >= 64)
            return true;
        // Rules patch, relocate and keep what they are given, so they get a copy, and the tuning
        // binary stays as it was.
        uint8_t *copy = static_cast<uint8_t *>(Alloc(size));
        // If memory runs out for one copy, that record is skipped and the walk goes on.
        if (copy == nullptr)
            return true;
        memcpy(copy, record, size);
        if (!parser.Take(id, copy))
            Free(copy);
        return true;
    });
    if (parsed_nvm != nullptr)
        CalibrateShading(cmc, parsed_nvm);
    ka_nvm_free(parsed_nvm);
    // Waits for the end of the walk, since records 19, 20 and 34 can come in any order.
    if (cmc->gain_stages == nullptr)
        cmc->gain_stages = BuildGainStages(*cmc);
    ka_cmc_read_side_data(tuning, cmc);
    return cmc;
}

void ka_cmc_read_side_data(const ka_binary_data *tuning, ka_cmc *cmc)
{
    if (tuning == nullptr || tuning->data == nullptr || cmc == nullptr || tuning->size < kHeader)
        return;
    const uint8_t *p = static_cast<const uint8_t *>(tuning->data);
    // This function can be called without the checks of ka_cmc_parser_init, so the smaller of the
    // stated and actual sizes limits the walk.
    const uint32_t total = std::min(ka_ulo_get_u32(p + 4), tuning->size);
    if (total <= kHeader)
        return;
    Walk(p, total, [&](const uint8_t *record, uint32_t size) {
        if (ka_ulo_get_u16(record + 6) != ka_ulob_cmc_side_data_id)
            return true;
        // The first side data record decides: even if it is too short, the walk stops and later
        // ones are not tried.
        if (size < 16)
            return false;
        auto *side = static_cast<ka_cmc_side_data *>(Alloc(sizeof(ka_cmc_side_data)));
        if (side == nullptr)
            return false;
        side->value = ka_ulo_get_u32(record + 8);
        // At most 16 values, and only those the record holds.
        const uint32_t count = std::min<uint32_t>({ka_ulo_get_u32(record + 12), 16, (size - 16) / 8});
        // A 48-byte record that claims 20 values has room for (48 - 16) / 8 = 4, so 4 is stored.
        side->count = count;
        for (uint32_t i = 0; i < count; ++i)
            side->values[i] = static_cast<uint64_t>(ka_ulo_get_u32(record + 16 + 8 * i)) |
                              (static_cast<uint64_t>(ka_ulo_get_u32(record + 20 + 8 * i)) << 32);
        // A value without any entries is reset to zero, so readers see empty side data.
        if (count == 0)
            side->value = 0;
        Free(cmc->side_data);
        cmc->side_data = side;
        return false;
    });
}

void ka_cmc_parser_deinit(ka_cmc *cmc)
{
    if (cmc == nullptr)
        return;
    // These fields each own a whole record. The view pointers beside them, such as flash_outline
    // or record_14_entries, lead into these blocks and must not be freed.
    for (uint8_t *record : {cmc->general,
                            cmc->record_5,
                            cmc->record_6,
                            cmc->sensitivity,
                            cmc->record_8,
                            cmc->record_9,
                            cmc->lsc_v1,
                            cmc->optomechanics,
                            cmc->record_14,
                            cmc->light_sources,
                            cmc->flash,
                            cmc->nvm_info,
                            cmc->color_matrices,
                            cmc->analog_gain,
                            cmc->digital_gain,
                            cmc->integration_limits,
                            cmc->embedded_data_fields,
                            cmc->record_25,
                            cmc->black_level,
                            cmc->image_circle,
                            cmc->record_37})
        Free(record);
    Free(cmc->key_values);
    Free(cmc->color_filter);
    Free(cmc->optomechanics_positions);
    Free(cmc->exposure_ratios);
    // The record has to go first, as the form holds the only pointer used to free it; light_grids
    // below works the same way.
    if (cmc->record_22 != nullptr)
        Free(cmc->record_22->record);
    Free(cmc->record_22);
    Free(cmc->lens_shading);
    Free(cmc->shading_grids);
    Free(cmc->gain_stages);
    Free(cmc->light_source_list);
    Free(cmc->flashes);
    Free(cmc->record_25_entries);
    if (cmc->light_grids != nullptr)
        Free(cmc->light_grids->record);
    Free(cmc->light_grids);
    Free(cmc->record_29);
    // Its sections are separate allocations, so a plain Free would leak them.
    FreeRecord30(cmc->record_30);
    Free(cmc->record_35_a);
    Free(cmc->record_35_b);
    Free(cmc->record_36);
    Free(cmc->record_38);
    Free(cmc->side_data);
    Free(cmc);
}

bool ka_cmc_read_locus_curve(const ka_cmc *cmc, ka_cmc_locus_curve *out)
{
    // Four floats from offset 8 end at 24. The length is tested here because Take keeps record 8
    // at any size.
    if (cmc == nullptr || out == nullptr || cmc->record_8 == nullptr || RecordSize(cmc->record_8) < 24)
        return false;
    const ka_cmc_locus_curve c{ReadF32(cmc->record_8 + 8), ReadF32(cmc->record_8 + 12), ReadF32(cmc->record_8 + 16),
                               ReadF32(cmc->record_8 + 20)};
    // Any infinity or NaN refuses the curve. out is written only on success, so the caller's
    // earlier values survive a false.
    if (!std::isfinite(c.a) || !std::isfinite(c.b) || !std::isfinite(c.c) || !std::isfinite(c.d))
        return false;
    *out = c;
    return true;
}
