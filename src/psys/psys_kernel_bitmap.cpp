/*
 * Implements two fixed-width bitmaps, four and five 32-bit words wide, with one set of templates
 * that work on a struct holding a word array named data. The typed public functions are thin
 * wrappers that pick the struct, so a rule changed in a template changes for both widths. Bit n
 * lives in word n / 32 at position n % 32. The routing half adds multi-bit fields, a keyed
 * selection table and a cover test against a manifest's routing table, whose records are copied
 * out bytewise before use. Nothing is kept between calls.
 */
#include "psys/psys_kernel_bitmap.h"

#include "psys/psys_bytes.h"

namespace
{

// The word count comes from the struct itself, so the loops and range checks below follow the
// width of B.
template <typename B> constexpr uint32_t words_of()
{
    return sizeof(B{}.data) / sizeof(uint32_t);
}

template <typename B> B clear_of()
{
    return B{};
}

template <typename B> bool is_empty_of(const B &b)
{
    for (uint32_t w : b.data)
        if (w != 0)
            return false;
    return true;
}

template <typename B> bool is_equal_of(const B &a, const B &b)
{
    for (uint32_t i = 0; i < words_of<B>(); ++i)
        if (a.data[i] != b.data[i])
            return false;
    return true;
}

template <typename B> B and_of(const B &a, const B &b)
{
    B r{};
    for (uint32_t i = 0; i < words_of<B>(); ++i)
        r.data[i] = a.data[i] & b.data[i];
    return r;
}

template <typename B> B or_of(const B &a, const B &b)
{
    B r{};
    for (uint32_t i = 0; i < words_of<B>(); ++i)
        r.data[i] = a.data[i] | b.data[i];
    return r;
}

template <typename B> B not_of(const B &a)
{
    B r{};
    for (uint32_t i = 0; i < words_of<B>(); ++i)
        r.data[i] = ~a.data[i];
    return r;
}

// Out-of-range bits read as 0 instead of touching memory past the array. Example: bit 37 is word
// 1, position 5.
template <typename B> uint32_t is_set_of(const B &b, uint32_t bit)
{
    if (bit >= words_of<B>() * 32)
        return 0;
    return (b.data[bit / 32] >> (bit % 32)) & 1u;
}

// b is a by-value copy, so the caller's bitmap stays as it was. An out-of-range bit returns the
// copy unchanged, with no error signal.
template <typename B> B set_of(B b, uint32_t bit)
{
    if (bit < words_of<B>() * 32)
        b.data[bit / 32] |= 1u << (bit % 32);
    return b;
}

template <typename B> B unset_of(B b, uint32_t bit)
{
    if (bit < words_of<B>() * 32)
        b.data[bit / 32] &= ~(1u << (bit % 32));
    return b;
}

// Words past the second stay zero from the initialiser.
template <typename B> B from_u64_of(uint64_t v)
{
    B b{};
    b.data[0] = static_cast<uint32_t>(v);
    b.data[1] = static_cast<uint32_t>(v >> 32);
    return b;
}

// Bits 64 and up are dropped, so a round trip through uint64 is lossless just for bitmaps whose
// upper words are zero.
template <typename B> uint64_t to_u64_of(const B &b)
{
    return static_cast<uint64_t>(b.data[0]) | (static_cast<uint64_t>(b.data[1]) << 32);
}

} // namespace

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_clear()
{
    return clear_of<ka_qmz_kernel_bitmap>();
}

bool ka_qmz_kernel_bitmap_is_empty(ka_qmz_kernel_bitmap bitmap)
{
    return is_empty_of(bitmap);
}

bool ka_qmz_kernel_bitmap_is_equal(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b)
{
    return is_equal_of(a, b);
}

bool ka_qmz_kernel_bitmap_is_disjoint(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b)
{
    // An empty bitmap is disjoint from everything, itself included.
    return is_empty_of(and_of(a, b));
}

bool ka_qmz_kernel_bitmap_contains(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b)
{
    // An empty b is contained in every a, because the intersection is then empty too. Callers that
    // need real kernels test for emptiness separately.
    return is_equal_of(and_of(a, b), b);
}

uint32_t ka_qmz_kernel_bitmap_is_set(ka_qmz_kernel_bitmap bitmap, uint32_t kernel)
{
    return is_set_of(bitmap, kernel);
}

bool ka_qmz_kernel_bitmap_is_single(ka_qmz_kernel_bitmap bitmap)
{
    uint32_t count = 0;
    // Counts by shifting each kernel through bit 0. The emptiness test ends the loop early, and
    // the bit limit still lets kernel 127 arrive at bit 0 in the last round.
    for (uint32_t i = 0; i < KA_QMZ_KERNEL_BITMAP_BITS && !is_empty_of(bitmap); ++i)
    {
        count += bitmap.data[0] & 1u;
        bitmap = ka_qmz_kernel_bitmap_shift(bitmap);
    }
    return count == 1;
}

int32_t ka_qmz_kernel_bitmap_single_index(ka_qmz_kernel_bitmap bitmap)
{
    if (!ka_qmz_kernel_bitmap_is_single(bitmap))
        return -1;
    // Shifts until nothing is left, which takes index + 1 steps: kernel 5 needs six shifts, so the
    // result is 5. The single test above rules out the empty bitmap, which would give -1 here as
    // well.
    int32_t shifts = 0;
    while (!is_empty_of(bitmap))
    {
        bitmap = ka_qmz_kernel_bitmap_shift(bitmap);
        ++shifts;
    }
    return shifts - 1;
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_create_single(uint32_t kernel)
{
    return set_of(ka_qmz_kernel_bitmap{}, kernel);
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_set(ka_qmz_kernel_bitmap bitmap, uint32_t kernel)
{
    return set_of(bitmap, kernel);
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_unset(ka_qmz_kernel_bitmap bitmap, uint32_t kernel)
{
    return unset_of(bitmap, kernel);
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_set_unique(ka_qmz_kernel_bitmap bitmap, uint32_t kernel)
{
    // Empty works as the failure value because a successful result has at least the new kernel
    // set.
    if (kernel >= KA_QMZ_KERNEL_BITMAP_BITS || is_set_of(bitmap, kernel))
        return ka_qmz_kernel_bitmap{};
    return set_of(bitmap, kernel);
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_union(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b)
{
    return or_of(a, b);
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_intersection(ka_qmz_kernel_bitmap a, ka_qmz_kernel_bitmap b)
{
    return and_of(a, b);
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_complement(ka_qmz_kernel_bitmap a)
{
    return not_of(a);
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_shift(ka_qmz_kernel_bitmap a)
{
    ka_qmz_kernel_bitmap r{};
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The lowest bit of the next word becomes bit 31 of this one, so kernel 32 moves to 31.
        // The top word has no successor and takes a zero.
        r.data[i] = a.data[i] >> 1;
        if (i + 1 < 4)
            r.data[i] |= a.data[i + 1] << 31;
    }
    return r;
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_from_uint64(uint64_t value)
{
    return from_u64_of<ka_qmz_kernel_bitmap>(value);
}

uint64_t ka_qmz_kernel_bitmap_to_uint64(ka_qmz_kernel_bitmap bitmap)
{
    return to_u64_of(bitmap);
}

ka_qmz_kernel_bitmap ka_qmz_kernel_bitmap_set_word(ka_qmz_kernel_bitmap *bitmap, uint32_t index, uint32_t value)
{
    // Writes through the pointer, unlike the routing version, which changes its own copy. An index
    // of 4 or more leaves the bitmap alone and still returns its current value.
    if (bitmap == nullptr)
        return ka_qmz_kernel_bitmap{};
    if (index < 4)
        bitmap->data[index] = value;
    return *bitmap;
}

int32_t ka_qmz_kernel_bitmap_print(ka_qmz_kernel_bitmap, void *)
{
    return 0;
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_clear()
{
    return clear_of<ka_qmz_routing_bitmap>();
}

bool ka_qmz_routing_bitmap_is_empty(ka_qmz_routing_bitmap bitmap)
{
    return is_empty_of(bitmap);
}

bool ka_qmz_routing_bitmap_is_equal(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b)
{
    return is_equal_of(a, b);
}

bool ka_qmz_routing_bitmap_is_disjoint(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b)
{
    return is_empty_of(and_of(a, b));
}

bool ka_qmz_routing_bitmap_contains(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b)
{
    return is_equal_of(and_of(a, b), b);
}

uint32_t ka_qmz_routing_bitmap_is_set(ka_qmz_routing_bitmap bitmap, uint32_t bit)
{
    return is_set_of(bitmap, bit);
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_create_single(uint32_t bit)
{
    return set_of(ka_qmz_routing_bitmap{}, bit);
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_set(ka_qmz_routing_bitmap bitmap, uint32_t bit)
{
    return set_of(bitmap, bit);
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_unset(ka_qmz_routing_bitmap bitmap, uint32_t bit)
{
    return unset_of(bitmap, bit);
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_union(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b)
{
    return or_of(a, b);
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_intersection(ka_qmz_routing_bitmap a, ka_qmz_routing_bitmap b)
{
    return and_of(a, b);
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_complement(ka_qmz_routing_bitmap a)
{
    return not_of(a);
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_from_uint64(uint64_t value)
{
    return from_u64_of<ka_qmz_routing_bitmap>(value);
}

uint64_t ka_qmz_routing_bitmap_to_uint64(ka_qmz_routing_bitmap bitmap)
{
    return to_u64_of(bitmap);
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_set_word(ka_qmz_routing_bitmap bitmap, uint32_t index, uint32_t value)
{
    if (index < 5)
        bitmap.data[index] = value;
    return bitmap;
}

int32_t ka_qmz_routing_bitmap_print(ka_qmz_routing_bitmap, void *)
{
    return 0;
}

uint32_t ka_qmz_routing_bitmap_get_field(ka_qmz_routing_bitmap bitmap, uint32_t start, uint32_t count)
{
    // A count of 32 is refused because shifting a 32-bit one by 32 is undefined in C++.
    if (count == 0 || count >= 32 || start >= KA_QMZ_ROUTING_BITMAP_BITS)
        return 0;
    const uint32_t w = start / 32;
    const uint32_t s = start % 32;
    const uint32_t mask = (1u << count) - 1u;
    uint32_t value = (bitmap.data[w] >> s) & mask;
    // The high part lives in the next word; past the last word there is nothing to take.
    if (s + count > 32 && w + 1 < 5)
    {
        // Example: start 30, count 4 takes two bits from word 0, then high = 4 - (32 - 30) = 2
        // bits from word 1, placed at position 2. This branch needs s above 0, since count is
        // below 32, so the shift stays below 32.
        const uint32_t high = count - (32 - s);
        value |= (bitmap.data[w + 1] & ((1u << high) - 1u)) << (32 - s);
    }
    return value;
}

int32_t ka_qmz_routing_bitmap_decode_field(ka_qmz_routing_bitmap bitmap, ka_qmz_routing_field field)
{
    switch (ka_qmz_routing_bitmap_get_field(bitmap, field.start_bit, field.bit_count))
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

ka_qmz_routing_bitmap ka_qmz_routing_bitmap_select(ka_qmz_routing_bitmap bitmap, const ka_qmz_routing_selection *table,
                                                   uint32_t count, uint8_t key_a, uint8_t key_b, uint32_t index)
{
    if (table == nullptr)
        return bitmap;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Copies the entry out because the table may sit unaligned inside a manifest.
        const ka_qmz_routing_selection entry =
            ka_qmz_bytes::load<ka_qmz_routing_selection>(table, i * sizeof(ka_qmz_routing_selection));
        if (entry.key_a != key_a || entry.key_b != key_b)
            continue;
        // An index past the entry's width adds no bit. The search ends at the first entry with
        // both keys either way, so later duplicates of a key pair have no effect.
        if (index < entry.bit_count)
            bitmap = set_of(bitmap, static_cast<uint32_t>(entry.base_bit) + index);
        break;
    }
    return bitmap;
}

bool ka_qmz_routing_bitmap_is_exact_cover(const ka_qmz_routing_table *table, ka_qmz_routing_bitmap bitmap)
{
    if (table == nullptr || is_empty_of(bitmap))
        return false;
    const uint16_t count = KA_QMZ_LOAD(uint16_t, table, ka_qmz_routing_table, entry_count);
    // The count comes from the device's manifest; more entries than the table holds is a corrupt table.
    if (count > KA_QMZ_ROUTING_TABLE_MAX_ENTRIES)
        return false;
    // Collects the entries that lie wholly inside the bitmap and asks whether together they fill
    // it. For bits {1,2}, entries {1} and {2} cover it, while {0,1} is skipped because bit 0 is
    // outside. Overlapping entries are accepted.
    ka_qmz_routing_bitmap cover{};
    for (uint16_t i = 0; i < count; ++i)
    {
        const auto entry = ka_qmz_bytes::load<ka_qmz_routing_table_entry>(
            table, offsetof(ka_qmz_routing_table, entries) + i * sizeof(ka_qmz_routing_table_entry));
        if (!ka_qmz_routing_bitmap_contains(bitmap, entry.bitmap))
            continue;
        // One contained entry with a flag other than 1 fails the whole test, even if the rest
        // would cover the bitmap.
        if (entry.flag != 1)
            return false;
        cover = or_of(cover, entry.bitmap);
    }
    return is_equal_of(cover, bitmap);
}

void ka_qmz_routing_table_clear_counts(ka_qmz_routing_table *table)
{
    if (table != nullptr)
        std::memset(ka_qmz_bytes::bytes(table) + offsetof(ka_qmz_routing_table, value), 0, 6);
}
