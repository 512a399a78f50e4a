// The bit-field engine of the kernel payloads. A section layout is a constant table of field rows; one engine
// writes a payload from it (replacing exactly each field's bits), reads the parameters back (the inverse
// decoders) and checks that every parameter fits its field. Kernel modules hold tables, never packing code.
#pragma once

#include "p2p/ka_p2p.h"

#include <cstdint>

enum : uint8_t
{
    KA_P2P_FIELD_SIGNED = 1,       // two's complement truncated to the width; decoding sign-extends
    KA_P2P_FIELD_NEGATED = 2,      // the field is 1 exactly when the source is 0
    KA_P2P_FIELD_NO_DECODE = 4,    // the decoder leaves the payload word alone
    KA_P2P_FIELD_FIRST_COLUMN = 8, // the value only for a fragment starting at column 0, else 0
    KA_P2P_FIELD_LAST_COLUMN = 16, // the value only for a fragment ending at the frame width, else 0
    KA_P2P_FIELD_AS_STORED = 32,   // a fragment-relative field decodes as it stands, the start not taken back out
};

// Where a field's value comes from.
enum : uint8_t
{
    KA_P2P_FROM_PAYLOAD = 0,     // the parameter word at `payload`
    KA_P2P_FROM_CONSTANT,        // `value`
    KA_P2P_FROM_FRAGMENT_WIDTH,  // the fragment descriptor's fields; `payload` is where a decoder puts them
    KA_P2P_FROM_FRAGMENT_HEIGHT, //
    KA_P2P_FROM_FRAGMENT_X,      //
    KA_P2P_FROM_FRAGMENT_Y,      //
    KA_P2P_FROM_PAYLOAD_MINUS_X, // the parameter word less the fragment's start column
    KA_P2P_FROM_PAYLOAD_MINUS_Y, // the parameter word less the fragment's start row
    KA_P2P_FROM_PAYLOAD_PLUS_X,  // the fragment's start column plus the (signed) parameter word
    KA_P2P_FROM_PAYLOAD_PLUS_Y,  // the fragment's start row plus the parameter word
    KA_P2P_FROM_SQUARE_PLUS_X,   // the square of that sum in 32-bit arithmetic; its decoder writes byte `value`
    KA_P2P_FROM_SQUARE_PLUS_Y,   //
    KA_P2P_FROM_COMPUTED,        // value `value` of the operation's computed values (0 when it gives none);
                                 // `payload` names the word its decoder restores (with NO_DECODE: none)
};

// One field, or a run of fields that repeat one layout (`repeat` elements, the source advancing by
// `source_step` bytes and the destination by `bit_step` bits, a whole word when 0).
struct ka_p2p_field
{
    uint32_t payload; // byte of the source in the parameter payload
    uint32_t word;    // destination u32 word of the (first) field
    uint8_t low;      // first bit in that word
    uint8_t width;    // 1 to 32 bits
    uint8_t flags = 0;
    uint8_t from = KA_P2P_FROM_PAYLOAD;
    uint16_t repeat = 1;
    uint16_t source_step = 4;
    uint16_t bit_step = 0;
    uint8_t shift = 0;        // source bits below the field (2 x 16-bit halves of one word: 0 and 16)
    uint8_t source_bytes = 4; // 4, 2 or 1
    int32_t value = 0;        // the constant of KA_P2P_FROM_CONSTANT
    // Accepted source values of the range check; min > max: what the field carries.
    int64_t min = 1;
    int64_t max = 0;
};

struct ka_p2p_field_table
{
    const ka_p2p_field *fields;
    uint32_t count;
};

template <uint32_t N> constexpr ka_p2p_field_table ka_p2p_fields_of(const ka_p2p_field (&fields)[N])
{
    return {fields, N};
}

// A run of `count` fields, each `width` bits, the destination advancing `bit_step` bits per element.
constexpr ka_p2p_field ka_p2p_field_run(uint32_t payload, uint32_t word, uint8_t low, uint8_t width, uint16_t count,
                                        uint16_t source_step, uint8_t flags = 0, uint16_t bit_step = 0)
{
    ka_p2p_field f{payload, word, low, width, flags};
    f.repeat = count;
    f.source_step = source_step;
    f.bit_step = bit_step;
    return f;
}

// u16 `index` of the section (two per word, the first in the low half).
constexpr ka_p2p_field ka_p2p_field_u16(uint32_t payload, uint32_t index, uint8_t flags = 0, uint8_t shift = 0)
{
    ka_p2p_field f{payload, index / 2, static_cast<uint8_t>(16 * (index % 2)), 16, flags};
    f.shift = shift;
    return f;
}

// `count` consecutive u16 from `index` on, one source word each.
constexpr ka_p2p_field ka_p2p_field_u16_run(uint32_t payload, uint32_t index, uint16_t count, uint8_t flags = 0,
                                            uint8_t shift = 0, uint16_t source_step = 4)
{
    ka_p2p_field f = ka_p2p_field_u16(payload, index, flags, shift);
    f.repeat = count;
    f.source_step = source_step;
    f.bit_step = 16;
    return f;
}

constexpr ka_p2p_field ka_p2p_field_constant(uint32_t word, uint8_t low, uint8_t width, int32_t value)
{
    ka_p2p_field f{0, word, low, width, KA_P2P_FIELD_NO_DECODE, KA_P2P_FROM_CONSTANT};
    f.value = value;
    return f;
}

// A value of the fragment descriptor; `payload` names the word its decoder restores (with NO_DECODE: none).
constexpr ka_p2p_field ka_p2p_field_fragment(uint8_t from, uint32_t word, uint8_t low, uint8_t width,
                                             uint32_t payload = 0, uint8_t flags = KA_P2P_FIELD_NO_DECODE,
                                             uint8_t shift = 0)
{
    ka_p2p_field f{payload, word, low, width, flags, from};
    f.shift = shift;
    return f;
}

// A parameter word taken into the fragment's coordinates (value less the start), 16 bits; decoders store it back
// as it stands.
constexpr ka_p2p_field ka_p2p_field_relative(uint8_t from, uint32_t payload, uint32_t word, uint8_t low)
{
    ka_p2p_field f{payload, word, low, 16, KA_P2P_FIELD_SIGNED | KA_P2P_FIELD_AS_STORED, from};
    return f;
}

// A radial-centre position of a fragment (start plus the parameter word) and its square; the square's decoder
// writes the section's value into the payload word at `store`.
constexpr ka_p2p_field ka_p2p_field_centre(uint8_t from, uint32_t payload, uint32_t word, uint8_t low, uint8_t width)
{
    ka_p2p_field f{payload, word, low, width, KA_P2P_FIELD_SIGNED | KA_P2P_FIELD_AS_STORED, from};
    return f;
}

constexpr ka_p2p_field ka_p2p_field_centre_square(uint8_t from, uint32_t payload, uint32_t word, uint8_t width,
                                                  uint32_t store)
{
    ka_p2p_field f{payload, word, 0, width, KA_P2P_FIELD_AS_STORED, from};
    f.value = static_cast<int32_t>(store);
    return f;
}

// A range-check row over the parameter words first, first + 4, ..., last (inclusive); no section carries it.
constexpr ka_p2p_field ka_p2p_field_check_run(uint32_t first, uint32_t last, int64_t min, int64_t max)
{
    ka_p2p_field f{first, 0, 0, 32, static_cast<uint8_t>(min < 0 ? KA_P2P_FIELD_SIGNED : 0)};
    f.repeat = static_cast<uint16_t>((last - first) / 4 + 1);
    f.min = min;
    f.max = max;
    return f;
}

constexpr ka_p2p_field ka_p2p_field_ranged(ka_p2p_field f, int64_t min, int64_t max)
{
    f.min = min;
    f.max = max;
    return f;
}

// What a field reads besides the parameter payload.
struct ka_p2p_field_input
{
    const uint8_t *payload;
    uint32_t payload_size;
    const ka_p2p_fragment_desc *fragment = nullptr; // needed by fragment rows; else refused
    uint32_t frame_width = 0;                       // for KA_P2P_FIELD_LAST_COLUMN
    const uint32_t *computed = nullptr;             // for KA_P2P_FROM_COMPUTED rows
    uint32_t computed_count = 0;
};

// A value the operation computes (a grid result), restored by the decoder into the word at `payload`.
constexpr ka_p2p_field ka_p2p_field_computed(uint32_t index, uint32_t word, uint8_t low, uint8_t width,
                                             uint32_t payload = 0, uint8_t flags = KA_P2P_FIELD_NO_DECODE)
{
    ka_p2p_field f{payload, word, low, width, flags, KA_P2P_FROM_COMPUTED};
    f.value = static_cast<int32_t>(index);
    return f;
}

// Bytes of the destination the rows reach, and bytes of the payload they read (or, decoding, write).
uint32_t ka_p2p_fields_extent(ka_p2p_field_table table);
uint32_t ka_p2p_fields_payload_extent(ka_p2p_field_table table);

// Replaces the bits of every field in the destination. 16 when a field lies past `size`, 32 when a source lies
// past the payload or a fragment row without fragment. Nothing is written then.
ka_err ka_p2p_fields_encode(ka_p2p_field_table table, const ka_p2p_field_input &input, void *destination,
                            uint32_t size);

// The inverse: each field back into its payload word, sign-extended or turned back from a negated bit.
// Fragment rows restore their `payload` word (a start-relative word adds the fragment's start back).
ka_err ka_p2p_fields_decode(ka_p2p_field_table table, const void *source, uint32_t size, uint8_t *payload,
                            uint32_t payload_size, const ka_p2p_fragment_desc *fragment = nullptr);

// Rows of u16 entries that several sections share, written from a start entry of the destination on (and read back
// from one): the rows' own extent past that entry, which the caller's section holds.
ka_err ka_p2p_fields_encode_at(ka_p2p_field_table rows, const uint8_t *payload, uint32_t payload_size,
                               void *destination, uint32_t start_entry);
ka_err ka_p2p_fields_decode_at(ka_p2p_field_table rows, const void *source, uint32_t start_entry, uint8_t *payload,
                               uint32_t payload_size);

// 32 for an absent payload or any parameter outside its row's range, else 0.
ka_err ka_p2p_fields_check(ka_p2p_field_table table, const uint8_t *payload, uint32_t payload_size);
