// The bit-field engine on its own: packing, truncation, signs, negated flags, runs, fragment values, the limits
// of the destination and the payload, the inverse decoders and the range checks.
#include "p2p/kernels/ka_p2p_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

// Stores in host byte order and without a bounds check: at + 4 must not exceed the size of the
// vector.
void put32(std::vector<uint8_t> &bytes, uint32_t at, uint32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

uint32_t get32(const std::vector<uint8_t> &bytes, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// One row, its source value and the two output words it must leave. A row's first four numbers are
// the payload byte offset, the destination word, the bit in that word and the width.
struct encode_case
{
    const char *name;
    ka_p2p_field field;
    // The test adds the element index to this, so a run starting from 0x10 reads 0x10, 0x11, 0x12,
    // 0x13 and a wrong source step shows up.
    uint32_t source; // u32 at payload byte 0 (and, for runs, every step after it: source + element)
    // Goes into both output words, so bits outside the field can be checked as well.
    uint32_t prefill;
    uint32_t word0;
    uint32_t word1;
};

TEST(P2pFields, EncodesEachKindOfRow)
{
    // 0x35 in 5 bits keeps 0x15, which at bit 4 is 0x150. Over a word of all ones, bits 4 to 8 are
    // cleared first, which leaves 0xFFFFFF5F. The field of 8 bits at bit 28 puts the 5 of 0xA5 on
    // top of word 0 and the A at the bottom of word 1.
    const encode_case cases[] = {
        {"unsigned in place", {0, 0, 4, 5}, 0x15, 0, 0x15u << 4, 0},
        {"one bit too wide truncates", {0, 0, 4, 5}, 0x35, 0, 0x15u << 4, 0},
        {"neighbours keep their bits", {0, 0, 4, 5}, 0x35, 0xFFFFFFFFu, 0xFFFFFF5Fu, 0xFFFFFFFFu},
        {"signed -1 fills the width", {0, 1, 0, 9, KA_P2P_FIELD_SIGNED}, 0xFFFFFFFFu, 0, 0, 0x1FF},
        {"signed minimum", {0, 0, 16, 15, KA_P2P_FIELD_SIGNED}, static_cast<uint32_t>(-16384), 0, 0x4000u << 16, 0},
        {"negated flag of 0", {0, 0, 24, 1, KA_P2P_FIELD_NEGATED}, 0, 0, 1u << 24, 0},
        {"negated flag of 7", {0, 0, 24, 1, KA_P2P_FIELD_NEGATED}, 7, 0xFFFFFFFFu, 0xFEFFFFFFu, 0xFFFFFFFFu},
        {"whole word", {0, 1, 0, 32}, 0x89ABCDEFu, 0, 0, 0x89ABCDEFu},
        {"across the word boundary", {0, 0, 28, 8}, 0xA5, 0, 0x50000000u, 0xA},
        {"u16 high half", ka_p2p_field_u16(0, 1), 0x12345678u, 0, 0x56780000u, 0},
        {"upper half of the source", ka_p2p_field_u16(0, 2, 0, 16), 0x00030004u, 0, 0, 3},
        {"u8 source",
         [] {
             // With one source byte, 0x1234 is read as 0x34 even though the field has room for 16
             // bits.
             ka_p2p_field f{0, 0, 0, 16};
             f.source_bytes = 1;
             return f;
         }(),
         0x1234, 0, 0x34, 0},
        {"constant", ka_p2p_field_constant(0, 2, 17, 0x21414 >> 2), 0, 0, 0x21414, 0},
        {"run of four 8-bit fields", ka_p2p_field_run(0, 0, 0, 8, 4, 4, 0, 8), 0x10, 0, 0x13121110u, 0},
        {"run over words", ka_p2p_field_run(0, 0, 16, 4, 2, 4), 0x7, 0, 0x70000, 0x80000},
    };
    for (const encode_case &c : cases)
    {
        std::vector<uint8_t> payload(64, 0);
        for (uint32_t e = 0; e < 8; ++e)
            put32(payload, 4 * e, c.source + e);
        std::vector<uint8_t> out(8, 0);
        put32(out, 0, c.prefill);
        put32(out, 4, c.prefill);
        const ka_p2p_field_table table{&c.field, 1};
        // The input names no fragment; that is enough because none of these rows draws on one.
        ASSERT_EQ(ka_p2p_fields_encode(table, {payload.data(), 64}, out.data(), 8), ka_err_none) << c.name;
        EXPECT_EQ(get32(out, 0), c.word0) << c.name;
        EXPECT_EQ(get32(out, 4), c.word1) << c.name;
    }
}

TEST(P2pFields, FragmentRowsAndBorders)
{
    // The width is stored halved, in pixel pairs. The first-column row applies when the fragment
    // starts at 0, the last-column row when its start plus width reaches the frame width of 1920.
    // The last row stores the payload word minus the fragment's start.
    static const ka_p2p_field rows[] = {
        ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16, 12, 0, 1),
        {4, 0, 16, 8, KA_P2P_FIELD_FIRST_COLUMN},
        {8, 0, 24, 8, KA_P2P_FIELD_LAST_COLUMN},
        ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 1, 0, 16),
        {0, 1, 16, 16, 0, KA_P2P_FROM_PAYLOAD_MINUS_X},
    };
    struct
    {
        const char *name;
        ka_p2p_fragment_desc fragment;
        uint32_t word0;
        // The upper half is 1000 - x in 16 bits: 360 for a start of 640, and for 1100 it is -100,
        // which wraps to 0xFF9C, written here as 0xFFFF - 99.
        uint32_t word1;
    } cases[] = {
        {"one fragment spans the frame", {1920, 1080, 0, 0}, 0x0605u << 16 | 960, 1080u | (1000u << 16)},
        {"left fragment", {1024, 1080, 0, 0}, 0x05u << 16 | 512, 1080u | (1000u << 16)},
        {"middle fragment", {512, 1080, 640, 0}, 256, 1080u | (360u << 16)},
        {"right fragment", {960, 1080, 960, 0}, 0x06u << 24 | 480, 1080u | (40u << 16)},
        {"past the left of the word", {64, 1080, 1100, 0}, 32, 1080u | (0xFFFFu - 99u) << 16},
    };
    std::vector<uint8_t> payload(16, 0);
    put32(payload, 0, 1000);
    // One bit wider than its field of 8 bits, so the left padding arrives as 5.
    put32(payload, 4, 0x105);
    put32(payload, 8, 6);
    for (const auto &c : cases)
    {
        std::vector<uint8_t> out(8, 0);
        // The frame width of 1920 is what the last-column row is judged against: 960 + 960 reaches
        // it, 640 + 512 does not.
        const ka_p2p_field_input in{payload.data(), 16, &c.fragment, 1920};
        ASSERT_EQ(ka_p2p_fields_encode(ka_p2p_fields_of(rows), in, out.data(), 8), ka_err_none) << c.name;
        EXPECT_EQ(get32(out, 0), c.word0) << c.name;
        EXPECT_EQ(get32(out, 4), c.word1) << c.name;
    }
    // Without a fragment the rows cannot be written.
    std::vector<uint8_t> out(8, 0xEE);
    // The refusal comes before the first write, so no row is left half done.
    EXPECT_EQ(ka_p2p_fields_encode(ka_p2p_fields_of(rows), {payload.data(), 16}, out.data(), 8), ka_err_argument);
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE));

    // The decoder puts the width (as written, in pixel pairs) into its word and the start back into the relative one.
    const ka_p2p_fragment_desc right = {960, 1080, 960, 0};
    std::vector<uint8_t> packed(8, 0);
    ASSERT_EQ(ka_p2p_fields_encode(ka_p2p_fields_of(rows), {payload.data(), 16, &right, 1920}, packed.data(), 8),
              ka_err_none);
    std::vector<uint8_t> back(16, 0);
    // The decoder needs the fragment to undo the subtraction: 40 + 960 gives back 1000. The
    // halving is not undone, so the width reads 480.
    ASSERT_EQ(ka_p2p_fields_decode(ka_p2p_fields_of(rows), packed.data(), 8, back.data(), 16, &right), ka_err_none);
    EXPECT_EQ(get32(back, 12), 480u);
    EXPECT_EQ(get32(back, 0), 1000u);
    EXPECT_EQ(get32(back, 4), 0u) << "the right fragment carries no left padding";
    EXPECT_EQ(get32(back, 8), 6u);
}

TEST(P2pFields, DestinationAndPayloadLimits)
{
    // One 8-bit field, then three 16-bit fields side by side from word 1, each fed by its own
    // 4-byte payload word.
    static const ka_p2p_field rows[] = {{0, 0, 0, 8}, ka_p2p_field_run(4, 1, 0, 16, 3, 4, 0, 16)};
    const ka_p2p_field_table table = ka_p2p_fields_of(rows);
    EXPECT_EQ(ka_p2p_fields_extent(table), 10u) << "u16 0 to 2 of word 1 end at byte 10";
    // The run starts at payload byte 4 and reads three words: 4 + 3 x 4 = 16.
    EXPECT_EQ(ka_p2p_fields_payload_extent(table), 16u);
    std::vector<uint8_t> payload(16, 0x11);
    struct
    {
        uint32_t size;
        uint32_t payload_size;
        // The status tells which side is short: ka_err_not_found for the packed section,
        // ka_err_argument for the payload.
        ka_err status;
    } cases[] = {
        {10, 16, ka_err_none}, {9, 16, ka_err_not_found}, {10, 15, ka_err_argument}, {0, 16, ka_err_not_found}};
    for (const auto &c : cases)
    {
        // Two bytes more than the fields need, to catch a write of whole words past byte 10.
        std::vector<uint8_t> out(12, 0xEE);
        EXPECT_EQ(ka_p2p_fields_encode(table, {payload.data(), c.payload_size}, out.data(), c.size), c.status)
            << c.size << " " << c.payload_size;
        if (c.status != ka_err_none)
            EXPECT_EQ(out, std::vector<uint8_t>(12, 0xEE)) << "a refused section keeps every byte";
        else
            EXPECT_EQ(out[10], 0xEE) << "nothing past the last field";
    }
    EXPECT_EQ(ka_p2p_fields_encode(table, {nullptr, 0}, payload.data(), 16), ka_err_argument);
    // A missing destination is an argument error, unlike one that is too short.
    EXPECT_EQ(ka_p2p_fields_encode(table, {payload.data(), 16}, nullptr, 16), ka_err_argument);

    std::vector<uint8_t> back(16, 0);
    EXPECT_EQ(ka_p2p_fields_decode(table, payload.data(), 10, back.data(), 16), ka_err_none);
    // The decoder reports in the same way: a short packed section is not found, a short payload is
    // a wrong argument.
    EXPECT_EQ(ka_p2p_fields_decode(table, payload.data(), 9, back.data(), 16), ka_err_not_found);
    EXPECT_EQ(ka_p2p_fields_decode(table, payload.data(), 10, back.data(), 15), ka_err_argument);
}

TEST(P2pFields, MalformedRowsAreRefused)
{
    // In turn: width 0, width 33, a start at bit 32 and a source shift of 32. Shifting a 32-bit
    // value by 32 is undefined in C++, so such rows have to be refused before any shift.
    for (const ka_p2p_field f : {ka_p2p_field{0, 0, 0, 0}, ka_p2p_field{0, 0, 0, 33}, ka_p2p_field{0, 0, 32, 1},
                                 ka_p2p_field_u16(0, 0, 0, 32)})
    {
        std::vector<uint8_t> payload(8, 0), out(8, 0);
        EXPECT_EQ(ka_p2p_fields_encode({&f, 1}, {payload.data(), 8}, out.data(), 8), ka_err_argument);
        // The range check refuses the same rows, although the payload is all zeros and would fit
        // any field.
        EXPECT_EQ(ka_p2p_fields_check({&f, 1}, payload.data(), 8), ka_err_argument);
    }
    // A 32-bit field is the widest there is.
    const ka_p2p_field widest{0, 0, 0, 32};
    // Width 32 is the edge where a mask built as a 32-bit 1 shifted by the width would break.
    std::vector<uint8_t> payload(4, 0xAB), out(4, 0);
    EXPECT_EQ(ka_p2p_fields_encode({&widest, 1}, {payload.data(), 4}, out.data(), 4), ka_err_none);
    EXPECT_EQ(out, payload);
}

TEST(P2pFields, DecodeInvertsSignsFlagsAndHalves)
{
    // The two runs read the same payload words from byte 12: the first stores their lower halves,
    // the second their upper halves. Decoding has to merge both into one word: 0x00030004 travels
    // as 4 and 3.
    static const ka_p2p_field rows[] = {
        {0, 0, 0, 9, KA_P2P_FIELD_SIGNED},     {4, 0, 9, 9},
        {8, 0, 24, 1, KA_P2P_FIELD_NEGATED},   ka_p2p_field_u16_run(12, 2, 2),
        ka_p2p_field_u16_run(12, 4, 2, 0, 16), ka_p2p_field_constant(3, 0, 8, 0x5A),
    };
    struct
    {
        // The third value feeds the negated flag and is kept to 0 or 1, since one bit cannot bring
        // back anything else.
        uint32_t values[5];
    } cases[] = {{{static_cast<uint32_t>(-256), 511, 0, 0x00030004u, 0xFFFF0001u}},
                 {{255, 0, 1, 0xFFFFFFFFu, 0}},
                 {{static_cast<uint32_t>(-1), 256, 0, 0x10000u, 0xFFFFu}}};
    for (const auto &c : cases)
    {
        std::vector<uint8_t> payload(20, 0);
        for (uint32_t i = 0; i < 5; ++i)
            put32(payload, 4 * i, c.values[i]);
        std::vector<uint8_t> out(16, 0);
        ASSERT_EQ(ka_p2p_fields_encode(ka_p2p_fields_of(rows), {payload.data(), 20}, out.data(), 16), ka_err_none);
        // The constant row fills the first byte of word 3 without using the payload.
        EXPECT_EQ(out[12], 0x5A);
        // Filled with 0xCC so that any payload byte the decoder fails to write makes the
        // comparison fail. -256, packed as 0x100 in 9 bits, must come back with all its upper bits
        // set.
        std::vector<uint8_t> back(20, 0xCC);
        ASSERT_EQ(ka_p2p_fields_decode(ka_p2p_fields_of(rows), out.data(), 16, back.data(), 20), ka_err_none);
        EXPECT_EQ(back, payload) << c.values[0];
    }
    // A negated bit of 0 gives back 1 for a word that was not 0.
    std::vector<uint8_t> payload(20, 0);
    // 42 is stored as a 0 bit, and all the decoder can tell from that is that the word was not 0.
    put32(payload, 8, 42);
    std::vector<uint8_t> out(16, 0), back(20, 0);
    ASSERT_EQ(ka_p2p_fields_encode(ka_p2p_fields_of(rows), {payload.data(), 20}, out.data(), 16), ka_err_none);
    ASSERT_EQ(ka_p2p_fields_decode(ka_p2p_fields_of(rows), out.data(), 16, back.data(), 20), ka_err_none);
    EXPECT_EQ(get32(back, 8), 1u);
}

TEST(P2pFields, RangeCheckOnTheLimitAndOnePast)
{
    struct
    {
        const char *name;
        // A field without a range of its own is checked against its width: 5 bits take 0 to 31, 9
        // signed bits -256 to 255. A given range is narrower: 9 bits could hold 257, but the limit
        // of 256 refuses it.
        ka_p2p_field field;
        uint32_t value;
        ka_err status;
    } cases[] = {
        {"unsigned field top", {0, 0, 0, 5}, 31, ka_err_none},
        {"unsigned field past", {0, 0, 0, 5}, 32, ka_err_argument},
        {"signed field top", {0, 0, 0, 9, KA_P2P_FIELD_SIGNED}, 255, ka_err_none},
        {"signed field past top", {0, 0, 0, 9, KA_P2P_FIELD_SIGNED}, 256, ka_err_argument},
        {"signed field bottom", {0, 0, 0, 9, KA_P2P_FIELD_SIGNED}, static_cast<uint32_t>(-256), ka_err_none},
        {"signed field past bottom", {0, 0, 0, 9, KA_P2P_FIELD_SIGNED}, static_cast<uint32_t>(-257), ka_err_argument},
        {"given range top", ka_p2p_field_ranged({0, 0, 0, 9}, 0, 256), 256, ka_err_none},
        {"given range past", ka_p2p_field_ranged({0, 0, 0, 9}, 0, 256), 257, ka_err_argument},
        {"given lower bound", ka_p2p_field_ranged({0, 0, 0, 5}, 1, 24), 0, ka_err_argument},
        {"negated takes any word", {0, 0, 0, 1, KA_P2P_FIELD_NEGATED}, 0xFFFFFFFFu, ka_err_none},
        {"whole unsigned word", {0, 0, 0, 32}, 0xFFFFFFFFu, ka_err_none},
    };
    for (const auto &c : cases)
    {
        std::vector<uint8_t> payload(4, 0);
        put32(payload, 0, c.value);
        EXPECT_EQ(ka_p2p_fields_check({&c.field, 1}, payload.data(), 4), c.status) << c.name;
    }
    const ka_p2p_field run = ka_p2p_field_run(0, 0, 0, 4, 3, 4);
    std::vector<uint8_t> payload(12, 0);
    // Element 2 of the run lies at payload byte 8; 16 is one more than its 4 bits hold, while
    // elements 0 and 1 stay valid at 0.
    put32(payload, 8, 16);
    EXPECT_EQ(ka_p2p_fields_check({&run, 1}, payload.data(), 12), ka_err_argument) << "the last of a run counts";
    // The run reads 3 x 4 = 12 bytes, so 11 cut into its last element.
    EXPECT_EQ(ka_p2p_fields_check({&run, 1}, payload.data(), 11), ka_err_argument) << "a payload too short";
    EXPECT_EQ(ka_p2p_fields_check({&run, 1}, nullptr, 12), ka_err_argument);
}

TEST(P2pFields, RandomInRangeRoundTrip)
{
    // Together the rows read each of the 29 payload words exactly once, so the decoded payload can
    // be compared whole. The two runs of ten interleave: their sources alternate every 4 bytes,
    // and in the output they share words 2 to 11, at bits 0 and 16. A new row must not leave a gap
    // in the payload or overlap another field.
    static const ka_p2p_field rows[] = {
        {0, 0, 0, 12},
        {4, 0, 12, 14, KA_P2P_FIELD_SIGNED},
        ka_p2p_field_run(8, 1, 0, 5, 6, 4, 0, 5),
        ka_p2p_field_run(32, 2, 0, 13, 10, 8, KA_P2P_FIELD_SIGNED),
        ka_p2p_field_run(36, 2, 16, 13, 10, 8),
        {112, 12, 31, 1, KA_P2P_FIELD_NEGATED},
    };
    const ka_p2p_field_table table = ka_p2p_fields_of(rows);
    // The fixed seed makes every run draw the same values, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> payload(ka_p2p_fields_payload_extent(table), 0);
        for (const ka_p2p_field &f : rows)
            for (uint32_t e = 0; e < f.repeat; ++e)
            {
                const bool sign = f.flags & KA_P2P_FIELD_SIGNED;
                // The count of non-negative values: a signed field of 14 bits gives 8192, so v is
                // 0 to 8191. Being 64 bits wide, the shift would hold for a field of 32 bits too.
                const int64_t span = int64_t{1} << (f.width - (sign ? 1 : 0));
                int64_t v = static_cast<int64_t>(random() % span);
                // Maps 0 to 8191 onto -1 to -8192, which reaches the lowest value without leaving
                // the field.
                if (sign && random() % 2)
                    v = -v - 1;
                // The flag is stored as one bit, so only 0 and 1 survive the round trip.
                if (f.flags & KA_P2P_FIELD_NEGATED)
                    v = random() % 2;
                put32(payload, f.payload + e * f.source_step, static_cast<uint32_t>(v));
            }
        // Checked first, so that a value out of range is reported as such and not as a broken
        // round trip.
        ASSERT_EQ(ka_p2p_fields_check(table, payload.data(), static_cast<uint32_t>(payload.size())), ka_err_none);
        // Exactly as many bytes as the table needs: the last field ends at bit 31 of word 12,
        // which makes 52.
        std::vector<uint8_t> out(ka_p2p_fields_extent(table), 0);
        ASSERT_EQ(ka_p2p_fields_encode(table, {payload.data(), static_cast<uint32_t>(payload.size())}, out.data(),
                                       static_cast<uint32_t>(out.size())),
                  ka_err_none);
        std::vector<uint8_t> back(payload.size(), 0);
        ASSERT_EQ(ka_p2p_fields_decode(table, out.data(), static_cast<uint32_t>(out.size()), back.data(),
                                       static_cast<uint32_t>(back.size())),
                  ka_err_none);
        ASSERT_EQ(back, payload) << "round " << round;
    }
}

} // namespace
