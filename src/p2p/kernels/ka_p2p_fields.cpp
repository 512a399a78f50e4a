/*
 * Turns rows that describe bit fields into packed bytes and back, and tests parameters against the
 * range their fields can hold. All the public functions share one arithmetic: bit_of places an
 * element in the section, source_of places it in the payload, and load_bits and store_bits move
 * the bits. Encoding gets a row's value from the payload, a constant, the fragment or the computed
 * list; decoding reverses the flags and offsets and stores the result in the payload. Checks run
 * before the first write, so later code indexes the buffers without testing bounds again. Nothing
 * is kept between calls.
 */
#include "p2p/kernels/ka_p2p_fields.h"

#include <cstring>

namespace
{

// The range test depends on the enumerators from MINUS_X to SQUARE_PLUS_Y staying adjacent in the
// header; a new source inserted between them would count as a payload read.
bool from_payload(const ka_p2p_field &f)
{
    return f.from == KA_P2P_FROM_PAYLOAD ||
           (f.from >= KA_P2P_FROM_PAYLOAD_MINUS_X && f.from <= KA_P2P_FROM_SQUARE_PLUS_Y);
}

bool is_square(const ka_p2p_field &f)
{
    return f.from == KA_P2P_FROM_SQUARE_PLUS_X || f.from == KA_P2P_FROM_SQUARE_PLUS_Y;
}

// The fragment start a fragment-relative field moves its parameter word by (0 for the others).
int64_t start_offset(const ka_p2p_field &f, const ka_p2p_fragment_desc &d)
{
    switch (f.from)
    {
    case KA_P2P_FROM_PAYLOAD_MINUS_X:
        return -int64_t{d.x};
    case KA_P2P_FROM_PAYLOAD_MINUS_Y:
        return -int64_t{d.y};
    case KA_P2P_FROM_PAYLOAD_PLUS_X:
    case KA_P2P_FROM_SQUARE_PLUS_X:
        return d.x;
    case KA_P2P_FROM_PAYLOAD_PLUS_Y:
    case KA_P2P_FROM_SQUARE_PLUS_Y:
        return d.y;
    default:
        return 0;
    }
}

// The payload byte a decoder writes element `e` of a field into.
uint64_t decode_target(const ka_p2p_field &f, uint64_t source)
{
    // A square can't be turned back into the word it came from, so its result goes to the byte in
    // `value`, the same one for each element.
    return is_square(f) ? static_cast<uint32_t>(f.value) : source;
}

// Start-relative payload rows count here as well as in from_payload, because they need both the
// parameter word and the fragment.
bool from_fragment(const ka_p2p_field &f)
{
    return f.from != KA_P2P_FROM_PAYLOAD && f.from != KA_P2P_FROM_CONSTANT && f.from != KA_P2P_FROM_COMPUTED;
}

// The column flags count whatever the source is: value_of reads the fragment for them first, even
// on a constant row.
bool needs_fragment(const ka_p2p_field &f)
{
    return from_fragment(f) || (f.flags & (KA_P2P_FIELD_FIRST_COLUMN | KA_P2P_FIELD_LAST_COLUMN)) != 0;
}

// Reading 0 as 1 also keeps elements(f) - 1 from wrapping in the extent sums.
uint32_t elements(const ka_p2p_field &f)
{
    return f.repeat == 0 ? 1 : f.repeat;
}

uint32_t source_bytes(const ka_p2p_field &f)
{
    return f.source_bytes == 0 ? 4 : f.source_bytes;
}

// These limits keep later shifts defined: width - 1 for the sign bit, and `shift` below the
// source's bit count. low + width may pass 32, since a field may cross into the next word.
bool well_formed(const ka_p2p_field &f)
{
    const uint32_t bytes = source_bytes(f);
    return f.width >= 1 && f.width <= 32 && f.low < 32 && (bytes == 1 || bytes == 2 || bytes == 4) &&
           f.shift < 8 * bytes;
}

// Absolute bit number in the section, in 64 bits because word * 32 can exceed 32. With word 1, low
// 16 and bit_step 16, element 3 is at 32 + 16 + 48 = 96, the start of word 3.
uint64_t bit_of(const ka_p2p_field &f, uint32_t element)
{
    const uint64_t step = f.bit_step == 0 ? 32 : f.bit_step;
    return static_cast<uint64_t>(f.word) * 32 + f.low + element * step;
}

uint64_t source_of(const ka_p2p_field &f, uint32_t element)
{
    return f.payload + static_cast<uint64_t>(element) * f.source_step;
}

uint64_t mask_of(uint32_t width)
{
    // Shifting a 64-bit value by 64 is undefined, hence the separate answer for full width.
    return width >= 64 ? ~0ull : (1ull << width) - 1;
}

// Bytes [bit / 8, (bit + width - 1) / 8] of a buffer of `size` bytes hold the field; at most five of them. A field
// inside one u32 word that the buffer holds whole is read and written as that word.
bool whole_word(uint64_t size, uint64_t bit, uint32_t width)
{
    return bit % 32 + width <= 32 && bit / 32 * 4 + 4 <= size;
}

uint64_t load_bits(const uint8_t *bytes, uint64_t size, uint64_t bit, uint32_t width)
{
    // memcpy lets the buffer start at any address. The byte path below puts the lowest byte first,
    // so both paths agree on a little-endian host.
    if (whole_word(size, bit, width))
    {
        uint32_t word;
        std::memcpy(&word, bytes + bit / 32 * 4, 4);
        return (word >> (bit % 32)) & mask_of(width);
    }
    // Bit 28 with width 8 crosses a word: bytes 3 and 4 are gathered, shifted down by 4 and masked
    // to 8 bits. Five bytes don't fit 32 bits, so `v` has 64.
    const uint64_t first = bit / 8, last = (bit + width - 1) / 8;
    uint64_t v = 0;
    for (uint64_t b = first; b <= last; ++b)
        v |= static_cast<uint64_t>(bytes[b]) << (8 * (b - first));
    return (v >> (bit % 8)) & mask_of(width);
}

// Reads, merges and writes back, so neighbouring fields keep their bits. Bits of `value` above
// `width` are dropped, which lets callers pass sign-extended or untrimmed values.
void store_bits(uint8_t *bytes, uint64_t size, uint64_t bit, uint32_t width, uint64_t value)
{
    if (whole_word(size, bit, width))
    {
        uint32_t word;
        std::memcpy(&word, bytes + bit / 32 * 4, 4);
        const uint32_t mask = static_cast<uint32_t>(mask_of(width) << (bit % 32));
        word = (word & ~mask) | (static_cast<uint32_t>(value << (bit % 32)) & mask);
        std::memcpy(bytes + bit / 32 * 4, &word, 4);
        return;
    }
    const uint64_t first = bit / 8, last = (bit + width - 1) / 8;
    uint64_t v = 0;
    for (uint64_t b = first; b <= last; ++b)
        v |= static_cast<uint64_t>(bytes[b]) << (8 * (b - first));
    const uint64_t mask = mask_of(width) << (bit % 8);
    v = (v & ~mask) | ((value << (bit % 8)) & mask);
    for (uint64_t b = first; b <= last; ++b)
        bytes[b] = static_cast<uint8_t>(v >> (8 * (b - first)));
}

uint32_t load_source(const uint8_t *payload, uint64_t at, uint32_t bytes)
{
    // Passing `bytes` as the buffer size sends 1- and 2-byte sources down the byte path, so
    // nothing beyond the source is read. The result is zero-extended.
    return static_cast<uint32_t>(load_bits(payload + at, bytes, 0, 8 * bytes));
}

// The source word as the range check and the sign see it.
int64_t source_value(const ka_p2p_field &f, uint32_t raw)
{
    const uint32_t bits = 8 * source_bytes(f);
    if (!(f.flags & KA_P2P_FIELD_SIGNED))
        return raw;
    // Flipping the top bit and subtracting it sign-extends without a branch: for 16 bits, 0xFFFF
    // becomes 0x7FFF - 0x8000 = -1, and 5 becomes 0x8005 - 0x8000 = 5.
    const uint64_t top = 1ull << (bits - 1);
    return static_cast<int64_t>((static_cast<uint64_t>(raw) ^ top)) - static_cast<int64_t>(top);
}

uint32_t fragment_value(const ka_p2p_field &f, const ka_p2p_fragment_desc &d)
{
    switch (f.from)
    {
    case KA_P2P_FROM_FRAGMENT_WIDTH:
        return d.width;
    case KA_P2P_FROM_FRAGMENT_HEIGHT:
        return d.height;
    case KA_P2P_FROM_FRAGMENT_X:
        return d.x;
    // Stands for FRAGMENT_Y; value_of has already dealt with constant, computed and payload
    // sources.
    default:
        return d.y;
    }
}

// Expects a row that passed the checks in ka_p2p_fields_encode: `d` is dereferenced without a test
// wherever needs_fragment holds.
uint32_t value_of(const ka_p2p_field &f, uint32_t element, const ka_p2p_field_input &in)
{
    const ka_p2p_fragment_desc *d = in.fragment;
    // The column tests come before the negation, so a negated field outside its column is 0, not
    // 1.
    if ((f.flags & KA_P2P_FIELD_FIRST_COLUMN) && d->x != 0)
        return 0;
    if ((f.flags & KA_P2P_FIELD_LAST_COLUMN) && static_cast<uint32_t>(d->x) + d->width != in.frame_width)
        return 0;
    uint32_t raw;
    if (f.from == KA_P2P_FROM_CONSTANT)
        raw = static_cast<uint32_t>(f.value);
    else if (f.from == KA_P2P_FROM_COMPUTED)
    {
        // Going through uint32_t makes a negative `value` a large index instead of a sign-extended
        // one, and the 64-bit sum can't wrap back into range.
        const uint64_t index = static_cast<uint64_t>(static_cast<uint32_t>(f.value)) + element;
        raw = in.computed && index < in.computed_count ? in.computed[index] : 0;
    }
    else if (from_payload(f))
    {
        raw = load_source(in.payload, source_of(f, element), source_bytes(f));
        // Addition modulo 2^32 handles negative offsets: word 10 less start 64 gives 0xFFFFFFCA,
        // whose low 16 bits are -54 in two's complement. Squaring works the same way: -4 gives 16.
        if (f.from != KA_P2P_FROM_PAYLOAD)
            raw += static_cast<uint32_t>(start_offset(f, *d));
        if (is_square(f))
            raw *= raw;
    }
    else
        raw = fragment_value(f, *d);
    // Tests the whole source before `shift` is applied, so the shift has no effect on a negated
    // field.
    if (f.flags & KA_P2P_FIELD_NEGATED)
        return raw == 0 ? 1 : 0;
    return raw >> f.shift;
}

bool table_ok(ka_p2p_field_table table)
{
    // A null pointer with count 0 is a valid empty table.
    if (!table.fields && table.count != 0)
        return false;
    for (uint32_t i = 0; i < table.count; ++i)
        if (!well_formed(table.fields[i]))
            return false;
    return true;
}

} // namespace

uint32_t ka_p2p_fields_extent(ka_p2p_field_table table)
{
    uint64_t end = 0;
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const ka_p2p_field &f = table.fields[i];
        const uint64_t last = bit_of(f, elements(f) - 1) + f.width;
        end = last > end ? last : end;
    }
    // Rounds bits up to bytes: a 16-bit field at word 1, low 0 ends at bit 48, giving 6. A larger
    // result saturates instead of wrapping to a small extent that would pass a size check.
    end = (end + 7) / 8;
    return end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end);
}

uint32_t ka_p2p_fields_payload_extent(ka_p2p_field_table table)
{
    uint64_t end = 0;
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const ka_p2p_field &f = table.fields[i];
        const bool restores = from_fragment(f) || f.from == KA_P2P_FROM_COMPUTED;
        // Payload rows count even with NO_DECODE, because encoding still reads them. Fragment and
        // computed rows count only when decoding writes their word.
        const bool reads = from_payload(f) || (restores && !(f.flags & KA_P2P_FIELD_NO_DECODE));
        if (!reads)
            continue;
        uint64_t last = source_of(f, elements(f) - 1) + source_bytes(f);
        // A decoded square touches two places, its source word and the word at `value`, and the
        // extent must cover both.
        if (is_square(f) && !(f.flags & KA_P2P_FIELD_NO_DECODE))
        {
            const uint64_t stored = decode_target(f, 0) + source_bytes(f);
            last = stored > last ? stored : last;
        }
        end = last > end ? last : end;
    }
    return end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end);
}

ka_err ka_p2p_fields_encode(ka_p2p_field_table table, const ka_p2p_field_input &input, void *destination, uint32_t size)
{
    if (!table.fields && table.count != 0)
        return ka_err_argument;
    // Every check before the first write, so that a refused section is left as it was; one walk of the table
    // gathers what they need, and they are answered in this order: a malformed field, no destination, a field past
    // the section's end, a fragment missing, a read past the payload.
    bool malformed = false, fragmentMissing = false;
    // `end` counts bits of the section, `reads` bytes of the payload. ka_p2p_fields_payload_extent
    // isn't used here, since it also counts words that only decoding writes.
    uint64_t end = 0, reads = 0;
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const ka_p2p_field &f = table.fields[i];
        malformed = malformed || !well_formed(f);
        const uint64_t last = bit_of(f, elements(f) - 1) + f.width;
        end = last > end ? last : end;
        fragmentMissing = fragmentMissing || (needs_fragment(f) && !input.fragment);
        if (from_payload(f))
        {
            const uint64_t read = source_of(f, elements(f) - 1) + source_bytes(f);
            reads = read > reads ? read : reads;
        }
    }
    if (malformed || !destination)
        return ka_err_argument;
    if ((end + 7) / 8 > size)
        return ka_err_not_found;
    if (fragmentMissing)
        return ka_err_argument;
    // A table that reads no parameter words accepts a null payload.
    if (reads != 0 && (!input.payload || reads > input.payload_size))
        return ka_err_argument;
    auto *out = static_cast<uint8_t *>(destination);
    // Rows are written in table order, so where two overlap the later one wins.
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const ka_p2p_field &f = table.fields[i];
        const uint32_t count = elements(f);
        // SIGNED isn't excluded, because store_bits cuts to the width and that is all encoding a
        // signed value takes.
        if (f.from == KA_P2P_FROM_PAYLOAD &&
            (f.flags & (KA_P2P_FIELD_FIRST_COLUMN | KA_P2P_FIELD_LAST_COLUMN | KA_P2P_FIELD_NEGATED)) == 0)
        {
            // The most common field, a run of payload words each into its bits: value_of's answer without its
            // questions, the element's bit and source stepped on.
            const uint64_t step = f.bit_step == 0 ? 32 : f.bit_step;
            const uint32_t bytes = source_bytes(f);
            uint64_t bit = bit_of(f, 0), source = source_of(f, 0);
            for (uint32_t e = 0; e < count; ++e, bit += step, source += f.source_step)
                store_bits(out, size, bit, f.width, load_source(input.payload, source, bytes) >> f.shift);
            continue;
        }
        for (uint32_t e = 0; e < count; ++e)
            store_bits(out, size, bit_of(f, e), f.width, value_of(f, e, input));
    }
    return ka_err_none;
}

ka_err ka_p2p_fields_decode(ka_p2p_field_table table, const void *source, uint32_t size, uint8_t *payload,
                            uint32_t payload_size, const ka_p2p_fragment_desc *fragment)
{
    if (!table_ok(table))
        return ka_err_argument;
    if (!source)
        return ka_err_argument;
    if (ka_p2p_fields_extent(table) > size)
        return ka_err_not_found;
    // Tables of constants and fragment values alone need no payload.
    if (const uint32_t extent = ka_p2p_fields_payload_extent(table); extent != 0 && (!payload || extent > payload_size))
        return ka_err_argument;
    const auto *in = static_cast<const uint8_t *>(source);
    // Order matters for split words: a row with shift 0 rewrites the whole payload word, so the
    // row for the low half must come before the one with shift 16, or it wipes the upper half.
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const ka_p2p_field &f = table.fields[i];
        if ((f.flags & KA_P2P_FIELD_NO_DECODE) || f.from == KA_P2P_FROM_CONSTANT)
            continue;
        const bool relative = from_payload(f) && f.from != KA_P2P_FROM_PAYLOAD;
        const bool as_stored = (f.flags & KA_P2P_FIELD_AS_STORED) != 0;
        // Without a fragment there is no start to take back out, and subtracting a start doesn't
        // undo a square. Such rows leave their payload word as it was.
        if (relative && !as_stored && (!fragment || is_square(f)))
            continue;
        // For shifted rows the stored width is cut to what remains of the source: shift 24 in a
        // 4-byte word leaves room for 8 bits, even if the field has 16.
        const uint32_t bytes = source_bytes(f);
        for (uint32_t e = 0; e < elements(f); ++e)
        {
            uint64_t v = load_bits(in, size, bit_of(f, e), f.width);
            uint8_t *word = payload + decode_target(f, source_of(f, e));
            // Only zero or nonzero survives negation: a source of 7 is encoded as 0 and comes back
            // as 1.
            if (f.flags & KA_P2P_FIELD_NEGATED)
            {
                store_bits(word, bytes, 0, 8 * bytes, v == 0 ? 1 : 0);
                continue;
            }
            // Must precede the start correction, which needs the full signed value: 0xFFCA in 16
            // bits becomes -54, and taking out an offset of -64 gives back 10.
            if ((f.flags & KA_P2P_FIELD_SIGNED) && (v >> (f.width - 1)) != 0)
                v |= ~mask_of(f.width);
            if (relative && !as_stored)
                v -= static_cast<uint64_t>(start_offset(f, *fragment));
            // A field of the word's low bits is the whole word; a higher half joins what the lower one left.
            if (f.shift == 0 || !from_payload(f))
                store_bits(word, bytes, 0, 8 * bytes, v);
            else
                store_bits(word, bytes, f.shift, f.width < 8 * bytes - f.shift ? f.width : 8 * bytes - f.shift, v);
        }
    }
    return ka_err_none;
}

ka_err ka_p2p_fields_check(ka_p2p_field_table table, const uint8_t *payload, uint32_t payload_size)
{
    // table_ok must run before the extent, which walks the rows without testing the pointer.
    if (!payload || !table_ok(table) || ka_p2p_fields_payload_extent(table) > payload_size)
        return ka_err_argument;
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const ka_p2p_field &f = table.fields[i];
        if (!from_payload(f))
            continue;
        int64_t min = f.min, max = f.max;
        if (min > max)
        {
            // What the field carries; negated flags, upper halves and start-relative words take any value.
            if ((f.flags & KA_P2P_FIELD_NEGATED) || f.shift != 0 || f.from != KA_P2P_FROM_PAYLOAD)
                continue;
            // The range follows from the width: a signed 16-bit field takes -32768 to 32767, an
            // unsigned 5-bit field 0 to 31.
            const bool sign = (f.flags & KA_P2P_FIELD_SIGNED) != 0;
            min = sign ? -(int64_t{1} << (f.width - 1)) : 0;
            max = sign ? (int64_t{1} << (f.width - 1)) - 1 : static_cast<int64_t>(mask_of(f.width));
        }
        for (uint32_t e = 0; e < elements(f); ++e)
        {
            // An explicit range applies to the whole source value, before any shift, negation or
            // start offset. Without SIGNED, a word holding -1 is compared as 4294967295.
            const int64_t v = source_value(f, load_source(payload, source_of(f, e), source_bytes(f)));
            if (v < min || v > max)
                return ka_err_argument;
        }
    }
    return ka_err_none;
}

ka_err ka_p2p_fields_encode_at(ka_p2p_field_table rows, const uint8_t *payload, uint32_t payload_size,
                               void *destination, uint32_t start_entry)
{
    // Tested here because a null pointer moved by the start entry would no longer be null when
    // ka_p2p_fields_encode looks at it.
    if (!destination)
        return ka_err_argument;
    // Entries are 2 bytes, so entry 3 starts at byte 6. The size passed is the rows' own extent,
    // so the caller must make sure the section reaches that far. No fragment or computed values
    // are passed: rows needing a fragment are refused and computed rows write 0.
    return ka_p2p_fields_encode(rows, {payload, payload_size}, static_cast<uint8_t *>(destination) + 2 * start_entry,
                                ka_p2p_fields_extent(rows));
}

ka_err ka_p2p_fields_decode_at(ka_p2p_field_table rows, const void *source, uint32_t start_entry, uint8_t *payload,
                               uint32_t payload_size)
{
    if (!source)
        return ka_err_argument;
    // With no fragment given, start-relative rows without AS_STORED are skipped and the others
    // decode as usual.
    return ka_p2p_fields_decode(rows, static_cast<const uint8_t *>(source) + 2 * start_entry,
                                ka_p2p_fields_extent(rows), payload, payload_size);
}
