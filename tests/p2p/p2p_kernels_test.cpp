// The table kernels: every layout of every module round-trips random in-range parameters and keeps the bits no
// field names; the values the kernels are known by; the dispatcher rules on top of the module rows; the padder
// records, the crop windows and the scaler geometry.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

// Callers keep at + 4 within the buffer. Going through memcpy makes any alignment of `at` valid,
// and the bytes land in host order, which the expected byte offsets take to be little-endian.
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

// Needed for sections packed in 16-bit units, where a 32-bit read would mix in the neighbouring
// value.
uint16_t get16(const std::vector<uint8_t> &bytes, uint32_t at)
{
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// The MINUS_X and MINUS_Y sources count as payload because they start from a payload word. With a
// fragment at x 0 and y 0 the subtraction changes nothing, so the round trip can compare such
// words directly. Rows with another source are left out wherever payload is filled or compared.
bool from_payload(const ka_p2p_field &f)
{
    return f.from == KA_P2P_FROM_PAYLOAD || f.from == KA_P2P_FROM_PAYLOAD_MINUS_X ||
           f.from == KA_P2P_FROM_PAYLOAD_MINUS_Y;
}

// The range check's row over payload byte `at`, or null.
const ka_p2p_field *check_row(ka_p2p_field_table checks, uint32_t at)
{
    // Check rows step by 4 bytes per element, whatever the source step of the field's own row. A
    // row with payload 8 and repeat 3 covers bytes 8, 12 and 16; byte 10 lies inside it but
    // matches nothing, because it is not the start of an element.
    for (uint32_t i = 0; i < checks.count; ++i)
    {
        const ka_p2p_field &c = checks.fields[i];
        if (at >= c.payload && at < c.payload + 4u * c.repeat && (at - c.payload) % 4 == 0)
            return &c;
    }
    return nullptr;
}

// A value in the row's range, and in the range check's row over it when given, that its field can carry (a few
// ranges are wider than their fields).
uint32_t random_value(const ka_p2p_field &f, std::mt19937 &random, const ka_p2p_field *check = nullptr)
{
    // A negated row is a one-bit flag, so 0 and 1 are the two source values that can come through
    // a round trip unchanged.
    if (f.flags & KA_P2P_FIELD_NEGATED)
        return random() % 2;
    const bool sign = f.flags & KA_P2P_FIELD_SIGNED;
    // Starts from what the width can hold: a signed row 9 bits wide gives -256 to 255, an unsigned
    // one 0 to 511. The shifts are done in 64 bits so that a width of 32 does not overflow.
    int64_t min = sign ? -(int64_t{1} << (f.width - 1)) : 0;
    int64_t max = sign ? (int64_t{1} << (f.width - 1)) - 1 : (int64_t{1} << f.width) - 1;
    // Each range narrows the result of the one before. A row whose min is above its max states no
    // range and is passed over. The ranges taken together must overlap, since span below relies on
    // max being at least min.
    for (const ka_p2p_field *r : {&f, check})
        if (r && r->min <= r->max)
        {
            min = std::max(min, r->min);
            max = std::min(max, r->max);
        }
    // The added 1 makes max itself reachable. A full 32-bit range has a span of 2^32, which is why
    // two draws are joined into 64 bits. With min -256 and max 255 the span is 512, and a
    // remainder of 0 gives -256, returned as 0xFFFFFF00.
    const uint64_t span = static_cast<uint64_t>(max - min) + 1;
    return static_cast<uint32_t>(min + static_cast<int64_t>(((uint64_t{random()} << 32) | random()) % span));
}

void fill_in_range(ka_p2p_field_table table, std::vector<uint8_t> &payload, std::mt19937 &random,
                   ka_p2p_field_table checks = {nullptr, 0})
{
    // Overwrites whatever the payload holds, so when two tables name the same word the last call
    // decides its value. Callers depend on this through the order of their calls.
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const ka_p2p_field &f = table.fields[i];
        // A row with a shift does not start at the lowest bit of its source word, so a value drawn
        // for the field cannot be stored there as it is. Its word keeps what other rows put into
        // it, or zero.
        if (!from_payload(f) || f.shift != 0)
            continue;
        for (uint32_t e = 0; e < f.repeat; ++e)
        {
            const uint32_t v = random_value(f, random, check_row(checks, f.payload + e * f.source_step));
            // Copies source_bytes and no more, so a narrow source does not spill into its
            // neighbour. Taking the first bytes of v as its low part relies on a little-endian
            // host.
            std::memcpy(payload.data() + f.payload + e * f.source_step, &v, f.source_bytes);
        }
    }
}

// One layout of one kernel id, encoded through the engine's entry of its kind.
struct layout_run
{
    ka_p2p_kernel_id id;
    const ka_p2p_kernel_module *module;
    // Points into the module's own section array, so a run can be copied freely and owns nothing.
    const ka_p2p_section_layout *layout;
    // Negative when the kernel has no parameter slot; its payload is then empty and the parameter
    // table stays all null.
    int32_t slot;
};

// The module table ends at a row with a negative first. One module can serve a range of ids, and
// each id gets a run of its own because the slot is worked out per id: a module for ids 5 to 7
// with two sections yields six runs.
std::vector<layout_run> every_layout()
{
    std::vector<layout_run> runs;
    for (const ka_p2p_kernel_module *m = ka_p2p_kernel_modules; m->first >= 0; ++m)
        for (ka_p2p_kernel_id id = m->first; id <= m->last; ++id)
            for (uint32_t s = 0; s < m->section_count; ++s)
                runs.push_back({id, m, &m->sections[s], ka_p2p_module_slot(m, id)});
    return runs;
}

// A fragment that spans the frame, so that border rows carry their values.
constexpr ka_p2p_fragment_desc kWhole = {1920, 1080, 0, 0};

// Does not clear out beforehand, because callers prefill it to see which bits survive. The
// buffer's length is passed on as the section size, so it has to be a length the encoder accepts.
ka_err encode(const layout_run &r, const std::vector<uint8_t> &payload, std::vector<uint8_t> &out)
{
    ka_p2p_param_table params = {};
    // The other slots stay null, so a kernel that read a slot other than its own would not find
    // this payload.
    if (r.slot >= 0)
        params.slots[r.slot] = payload.data();
    const uint32_t size = static_cast<uint32_t>(out.size());
    switch (r.layout->kind)
    {
    case KA_P2P_SECTION_PARAM_IN:
        return ka_p2p_module_param_in_encode(&params, r.id, r.layout->section, out.data(), size);
    case KA_P2P_SECTION_PROGRAM:
        // The program encoder gets the payload itself and not the table, together with the frame
        // width and a fragment of that same width.
        return ka_p2p_module_program_encode_from(r.id, r.layout->section, payload.data(),
                                                 static_cast<uint32_t>(payload.size()), kWhole.width, &kWhole,
                                                 out.data(), size);
    // Any kind that is neither param-in nor program is encoded as the fragment parameters of
    // fragment 0, with the buffer length as entry size.
    default:
        return ka_p2p_module_fragment_param(&params, r.id, 0, &kWhole, size, out.data(), nullptr);
    }
}

std::string name_of(const layout_run &r)
{
    return std::to_string(r.id) + " kind " + std::to_string(r.layout->kind) + " section " +
           std::to_string(r.layout->section);
}

// Compares how far the rows reach with the sizes declared for them. The tests below hand buffers
// of exactly these sizes to the encoders and decoders, so a row that reached further would make
// them read or write past the end.
TEST(P2pKernelLayouts, EveryLayoutFitsItsSectionAndItsSlot)
{
    for (const layout_run &r : every_layout())
    {
        EXPECT_LE(ka_p2p_fields_extent(r.layout->fields), r.layout->size) << name_of(r);
        EXPECT_LE(ka_p2p_fields_extent(r.layout->optional), r.layout->size) << name_of(r);
        if (r.slot < 0)
        {
            // Without a slot there is no payload to read, so no row may name a payload byte.
            EXPECT_EQ(ka_p2p_fields_payload_extent(r.layout->fields), 0u) << name_of(r);
            continue;
        }
        const uint32_t size = ka_p2p_slot_payload_size(r.slot);
        EXPECT_GT(size, 0u) << name_of(r);
        EXPECT_LE(ka_p2p_fields_payload_extent(r.layout->fields), size) << name_of(r);
        EXPECT_LE(ka_p2p_fields_payload_extent(r.layout->optional), size) << name_of(r);
        // The check rows belong to the module rather than to one layout, but they read the same
        // slot and so have the same limit.
        EXPECT_LE(ka_p2p_fields_payload_extent(r.module->checks), size) << name_of(r);
    }
}

// Each round fills a payload, encodes it over three different prefills, and decodes the section
// that was built on zeros to compare it with the payload. The fixed seed makes a failure
// repeatable, and the message names the kernel, kind, section and byte.
TEST(P2pKernelLayouts, RandomInRangeRoundTripKeepsEveryBitNoFieldNames)
{
    std::mt19937 random(87);
    for (const layout_run &r : every_layout())
    {
        const uint32_t payload_size = r.slot >= 0 ? ka_p2p_slot_payload_size(r.slot) : 0;
        for (int round = 0; round < 8; ++round)
        {
            std::vector<uint8_t> payload(payload_size, 0);
            // The range check covers every layout of the module, so every layout's parameters are in range. The
            // check's rows go first and bound the fields' values: a range wider than its field (VCUD +12, 0 to 5 in
            // two bits) then still gives only values the field carries.
            fill_in_range(r.module->checks, payload, random);
            for (uint32_t l = 0; l < r.module->section_count; ++l)
                for (const ka_p2p_field_table t : {r.module->sections[l].fields, r.module->sections[l].optional})
                    fill_in_range(t, payload, random, r.module->checks);
            // The loop above filled this layout too, but a later layout of the same module may
            // have overwritten words they share. Filling it once more makes the rows under test
            // the last to write.
            for (const ka_p2p_field_table t : {r.layout->fields, r.layout->optional})
                fill_in_range(t, payload, random, r.module->checks);
            // Has to follow the fills, which may have left 0 in the flag word. With 0 the encoder
            // would leave the optional fields out, and the values decoded from them would differ
            // from the payload.
            if (r.layout->optional_if >= 0)
                put32(payload, r.layout->optional_if, 1); // the decoder reads the optional rows whatever the flag
            if (r.slot >= 0 && r.id != KA_P2P_PSYS_KERNEL_ID_ACM_ACM)
            {
                // A refusal here means that the ranges in the rows and the module's own check
                // disagree.
                ASSERT_EQ(ka_p2p_module_check_params(r.id, payload.data()), ka_err_none) << name_of(r);
            }

            // Encoded on zeros and on ones: a named bit is the same in both, an unnamed one is the prefill.
            std::vector<uint8_t> zeros(r.layout->size, 0), ones(r.layout->size, 0xFF), prefilled(r.layout->size);
            for (uint8_t &b : prefilled)
                b = static_cast<uint8_t>(random());
            // Kept because encode writes in place, and the comparison below needs the bits as they
            // were.
            const std::vector<uint8_t> before = prefilled;
            ASSERT_EQ(encode(r, payload, zeros), ka_err_none) << name_of(r);
            ASSERT_EQ(encode(r, payload, ones), ka_err_none) << name_of(r);
            ASSERT_EQ(encode(r, payload, prefilled), ka_err_none) << name_of(r);
            for (size_t b = 0; b < zeros.size(); ++b)
            {
                // Set where the two results differ, which is where the prefill came through. If a
                // field names the low 3 bits of a byte and carries 5, zeros gives 0x05, ones gives
                // 0xFD and unnamed is 0xF8. A random prefill of 0xA2 must then end as 0xA0 | 0x05
                // = 0xA5.
                const uint8_t unnamed = zeros[b] ^ ones[b];
                // A bit that differs must be 0 over the zero prefill; a 1 there would mean that
                // the encoder inverted the bit instead of keeping it.
                ASSERT_EQ(unnamed & zeros[b], 0) << name_of(r) << " byte " << b;
                ASSERT_EQ(prefilled[b], (before[b] & unnamed) | (zeros[b] & ~unnamed)) << name_of(r) << " byte " << b;
            }
            // The decode step below handles param-in and program sections, so fragment parameters
            // end here.
            if (r.layout->kind == KA_P2P_SECTION_FRAGMENT_PARAM)
                continue;

            // Decoded back into a copy: every parameter word a field carries comes back as it was.
            std::vector<uint8_t> back(payload_size, 0xCC);
            ka_p2p_param_table params = {};
            if (r.slot >= 0)
                params.slots[r.slot] = back.data();
            const ka_err status =
                r.layout->kind == KA_P2P_SECTION_PARAM_IN
                    ? ka_p2p_module_param_in_decode(&params, r.id, r.layout->section, zeros.data(), r.layout->size)
                    : ka_p2p_module_program_decode(r.id, r.layout->section, zeros.data(), r.layout->size, &params);
            ASSERT_EQ(status, ka_err_none) << name_of(r);
            for (const ka_p2p_field_table t : {r.layout->fields, r.layout->optional})
                for (uint32_t i = 0; i < t.count; ++i)
                {
                    const ka_p2p_field &f = t.fields[i];
                    // A row marked NO_DECODE is exempt from the promise that its word comes back,
                    // so its bytes may still hold the filler.
                    if (!from_payload(f) || (f.flags & KA_P2P_FIELD_NO_DECODE))
                        continue;
                    for (uint32_t e = 0; e < f.repeat; ++e)
                    {
                        const uint32_t at = f.payload + e * f.source_step;
                        ASSERT_EQ(std::memcmp(back.data() + at, payload.data() + at, f.source_bytes), 0)
                            << name_of(r) << " payload byte " << at;
                    }
                }
        }
    }
}

// Works by difference: an all-zero payload is encoded once as the baseline, then one word at a
// time is changed and the section must stay the same, apart from the single bit that a negated row
// owns. Since the expected bytes come from the baseline, constants and fragment sizes in the
// section need no special handling.
TEST(P2pKernelLayouts, OneBitTooWideTruncatesAndNegatedFlagsInvert)
{
    for (const layout_run &r : every_layout())
    {
        if (r.slot < 0)
            continue;
        const uint32_t payload_size = ka_p2p_slot_payload_size(r.slot);
        // Source words read by one row only, so that a changed word shows in that row's field alone.
        std::multiset<uint32_t> readers;
        for (uint32_t i = 0; i < r.layout->fields.count; ++i)
        {
            const ka_p2p_field &f = r.layout->fields.fields[i];
            if (from_payload(f))
                for (uint32_t e = 0; e < f.repeat; ++e)
                    readers.insert(f.payload + e * f.source_step);
        }
        // The flag word counts as having one more reader, so a row that reads it is skipped below.
        // Changing that word would switch the optional rows on and alter bytes outside the row's
        // field.
        if (r.layout->optional_if >= 0)
            readers.insert(static_cast<uint32_t>(r.layout->optional_if));
        std::vector<uint8_t> payload(payload_size, 0);
        std::vector<uint8_t> baseline(r.layout->size, 0);
        ASSERT_EQ(encode(r, payload, baseline), ka_err_none) << name_of(r);
        for (uint32_t i = 0; i < r.layout->fields.count; ++i)
        {
            const ka_p2p_field &f = r.layout->fields.fields[i];
            // Only the first element of a repeated row is changed, so the reader count is looked
            // up for that element alone.
            if (!from_payload(f) || readers.count(f.payload) != 1 || f.shift != 0)
                continue;
            std::vector<uint8_t> changed = payload;
            const bool negated = f.flags & KA_P2P_FIELD_NEGATED;
            // A field as wide as its source has no bit past it to set. The test also keeps the
            // shift below at 31 or less, since a source holds at most 4 bytes.
            if (!negated && f.width >= 8u * f.source_bytes)
                continue;
            // One bit past the field changes nothing; a negated flag of a non-zero word is 0, of 0 it is 1.
            const uint32_t past = negated ? 7 : 1u << f.width;
            std::memcpy(changed.data() + f.payload, &past, f.source_bytes);
            std::vector<uint8_t> out(r.layout->size, 0);
            ASSERT_EQ(encode(r, changed, out), ka_err_none) << name_of(r);
            // Position of the field's lowest bit counted from the start of the section, for
            // little-endian words. Word 5 with low 9 gives 5 * 32 + 9 = 169, which is bit 1 of
            // byte 21.
            const uint64_t bit = uint64_t{f.word} * 32 + f.low;
            for (size_t b = 0; b < out.size(); ++b)
            {
                uint8_t expected = baseline[b];
                if (negated && b == bit / 8)
                    expected = static_cast<uint8_t>(expected & ~(1u << (bit % 8)));
                ASSERT_EQ(out[b], expected) << name_of(r) << " row " << i << " byte " << b;
            }
            if (negated)
            {
                // Without this, a flag that is never set at all would pass the comparison above,
                // because clearing a bit that is already 0 changes nothing.
                EXPECT_NE(baseline[bit / 8] & (1u << (bit % 8)), 0u) << name_of(r) << " a word of 0 sets its flag";
            }
        }
    }
}

// ---- Values the kernels are known by -----------------------------------------------------------------------

struct known_value
{
    const char *name;
    ka_p2p_kernel_id id;
    uint8_t kind;
    uint32_t section;
    // Length of the section buffer given to the encoder, not the number of bytes compared.
    uint32_t size;
    std::vector<std::pair<uint32_t, uint32_t>> writes; // payload byte, u32
    uint32_t at;                                       // byte of the section
    uint32_t bytes;                                    // 2 or 4
    uint32_t expected;
};

// Payload bytes not listed in writes are 0 and the section starts as zeros, so expected is the
// complete word at `at` and not just one field. This is why the demosaic program cases carry the
// frame width 1920 in their upper half as well.
TEST(P2pKernelValues, KnownValuesLandInTheirFields)
{
    // Two cases traced: 256 at payload byte 112 lands in bits 9 to 17 of word 5, so the u32 at
    // byte 20 reads 256 << 9 = 0x20000. In sqrtcomp 3, entry 5 of table A lies at payload byte 4 +
    // 20 = 24; its low half 4 goes to the u16 at byte 10 and its high half 3 to byte 266, which is
    // 256 bytes further on.
    const known_value cases[] = {
        {"demosaic -1 in word 5", 18, KA_P2P_SECTION_PARAM_IN, 0, 48, {{116, 0xFFFFFFFFu}}, 20, 4, 0x1FF},
        {"demosaic 256 in word 5 bits 9-17", 18, KA_P2P_SECTION_PARAM_IN, 0, 48, {{112, 256}}, 20, 4, 0x100u << 9},
        {"demosaic program enable and width",
         18,
         KA_P2P_SECTION_PROGRAM,
         0,
         4,
         {{0, 0}, {36, 1}},
         0,
         4,
         1920u << 16 | 1 | 1u << 3},
        {"demosaic program bypassed", 18, KA_P2P_SECTION_PROGRAM, 0, 4, {{0, 1}}, 0, 4, 1920u << 16},
        {"ACM 24 sectors", 49, KA_P2P_SECTION_PARAM_IN, 0, 4, {{0, 1}, {24, 24}}, 0, 4, 0x6000},
        {"ACM -8192 in word 38", 49, KA_P2P_SECTION_PARAM_IN, 1, 856, {{164, 0xFFFFE000u}}, 152, 4, 0x2000},
        {"ACM -8192 in word 38 high", 49, KA_P2P_SECTION_PARAM_IN, 1, 856, {{168, 0xFFFFE000u}}, 152, 4, 0x2000u << 16},
        {"CSC CDS coefficient -1", 19, KA_P2P_SECTION_PARAM_IN, 1, 24, {{0, 0xFFFFFFFFu}}, 0, 4, 0x7FFF},
        {"CSC CDS offset -1", 19, KA_P2P_SECTION_PARAM_IN, 1, 24, {{36, 0xFFFFFFFFu}}, 4, 4, 0x3FFFu << 16},
        {"CSC CDS enabled sets bit 24", 19, KA_P2P_SECTION_PARAM_IN, 0, 4, {{84, 0}}, 0, 4, 1u << 24},
        {"CSC CDS disabled clears bit 24", 19, KA_P2P_SECTION_PARAM_IN, 0, 4, {{84, 2}}, 0, 4, 0},
        {"WBA gain above 65535", 17, KA_P2P_SECTION_PARAM_IN, 1, 28, {{4, 0x12345}}, 0, 2, 0x2345},
        {"CCM offset -1 in 16 bits", 48, KA_P2P_SECTION_PARAM_IN, 1, 24, {{4, 0xFFFFFFFFu}}, 4, 4, 0xFFFFu << 16},
        {"GTM last first-table entry", 20, KA_P2P_SECTION_PARAM_IN, 2, 1880, {{1624, 0xFFFF}}, 768, 4, 0x7FFF},
        {"GTM second table off", 20, KA_P2P_SECTION_PARAM_IN, 2, 1880, {{1648, 5}, {3696, 9}}, 800, 4, 0},
        {"GTM second table on", 20, KA_P2P_SECTION_PARAM_IN, 2, 1880, {{1628, 1}, {1648, 5}, {3696, 9}}, 1824, 4, 9},
        {"YDS word", 24, KA_P2P_SECTION_PARAM_IN, 0, 4, {}, 0, 4, 0x00021414},
        {"TCC word", 25, KA_P2P_SECTION_PARAM_IN, 0, 4, {}, 0, 4, 0x05080016},
        {"RYNR splitter enable 2 is 0", 42, KA_P2P_SECTION_PROGRAM, 0, 4, {{0, 2}}, 0, 4, 1920},
        {"RYNR splitter enabled", 42, KA_P2P_SECTION_PROGRAM, 0, 4, {{0, 1}}, 0, 4, 1920 | 1u << 16},
        {"RYNR collector first word 0", 43, KA_P2P_SECTION_PARAM_IN, 0, 8, {{0, 0xFFFFFFFFu}}, 0, 4, 0},
        {"RYNR collector enable", 43, KA_P2P_SECTION_PARAM_IN, 0, 8, {{0, 3}}, 4, 4, 1},
        {"HDR BLC 0x80000000 unchanged", 108, KA_P2P_SECTION_PARAM_IN, 0, 16, {{4, 0x80000000u}}, 4, 4, 0x80000000u},
        {"HDR WB gain 0x8001", 109, KA_P2P_SECTION_PARAM_IN, 0, 36, {{4, 0x8001}}, 0, 4, 1},
        {"HDR WB value R loses its top bit",
         109,
         KA_P2P_SECTION_PARAM_IN,
         0,
         36,
         {{32, 0xFFFFFFFFu}},
         32,
         4,
         0x7FFFFFFF},
        {"HDR WB pairwise swap", 109, KA_P2P_SECTION_PARAM_IN, 0, 36, {{16, 3}}, 20, 4, 3},
        {"sqrtcomp 3 value U low", 270, KA_P2P_SECTION_PARAM_IN, 0, 10, {{1548, 0x00012345}}, 4, 2, 0x2345},
        {"sqrtcomp 3 value U high", 270, KA_P2P_SECTION_PARAM_IN, 0, 10, {{1548, 0x00012345}}, 6, 2, 0x0001},
        {"sqrtcomp 3 table A low", 270, KA_P2P_SECTION_PARAM_IN, 1, 1280, {{4 + 4 * 5, 0x00030004}}, 10, 2, 4},
        {"sqrtcomp 3 table A high", 270, KA_P2P_SECTION_PARAM_IN, 1, 1280, {{4 + 4 * 5, 0x00030004}}, 266, 2, 3},
        {"pwldecomp table B", 107, KA_P2P_SECTION_PARAM_IN, 1, 384, {{260, 0x1234}}, 128, 2, 0x1234},
        {"YUV2RGB -1", 111, KA_P2P_SECTION_PARAM_IN, 0, 52, {{4, 0xFFFFFFFFu}}, 4, 4, 0x0000FFFF},
        {"YUV2RGB control", 111, KA_P2P_SECTION_PARAM_IN, 0, 52, {{0, 0x1F}}, 0, 4, 0xF},
        {"stitch -3 in u16 23", 245, KA_P2P_SECTION_PARAM_IN, 0, 74, {{8, static_cast<uint32_t>(-3)}}, 46, 2, 0xFFFD},
        {"EXY bypass has no effect", 74, KA_P2P_SECTION_PARAM_IN, 0, 6, {{0, 1}, {4, 7}}, 0, 2, 7},
        {"padder switches", 151, KA_P2P_SECTION_PARAM_IN, 0, 4, {{0, 3}, {16, 1}}, 0, 4, 0x101},
        {"DOL parser size", 244, KA_P2P_SECTION_PROGRAM, 0, 10, {{0, 40}}, 6, 4, 1920 | 1080u << 16},
    };
    for (const known_value &c : cases)
    {
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(c.id);
        ASSERT_NE(m, nullptr) << c.name;
        const int32_t slot = ka_p2p_module_slot(m, c.id);
        std::vector<uint8_t> payload(slot >= 0 ? ka_p2p_slot_payload_size(slot) : 0, 0);
        for (const auto &[at, v] : c.writes)
            put32(payload, at, v);
        // The section number alone is not enough to find the layout: kernel 18 has both a param-in
        // and a program section numbered 0.
        const ka_p2p_section_layout *layout = nullptr;
        for (uint32_t s = 0; s < m->section_count; ++s)
            if (m->sections[s].kind == c.kind && m->sections[s].section == c.section)
                layout = &m->sections[s];
        ASSERT_NE(layout, nullptr) << c.name;
        std::vector<uint8_t> out(c.size, 0);
        ASSERT_EQ(encode({c.id, m, layout, slot}, payload, out), ka_err_none) << c.name;
        EXPECT_EQ(c.bytes == 2 ? get16(out, c.at) : get32(out, c.at), c.expected) << c.name;
    }
}

// Puts a non-zero value in the whole payload and clears just the flag at 1628, so a second-table
// entry that was written despite the flag would show up in the section.
TEST(P2pKernelValues, GtmWithoutSecondTableLeavesItsBytesZero)
{
    std::vector<uint8_t> payload(ka_p2p_slot_payload_size(6), 0);
    for (uint32_t at = 0; at + 4 <= payload.size(); at += 4)
        put32(payload, at, 0x7FFF);
    put32(payload, 1628, 0);
    ka_p2p_param_table params = {};
    params.slots[6] = payload.data();
    std::vector<uint8_t> out(1880, 0);
    ASSERT_EQ(ka_p2p_gtc_gtm_param_in_encode(&params, 2, out.data(), 1880), ka_err_none);
    // The first table ends with the word at byte 768, so 772 is the first byte past it. The second
    // table holds 513 entries: payload bytes 1648 to 3696 in steps of 4 become section bytes 800
    // to 1824 in steps of 2. All of that lies inside the range checked here.
    for (uint32_t b = 772; b < 1856; ++b)
        ASSERT_EQ(out[b], 0) << b;
    // The word after this range is written even though the table is off, so the flag does not cut
    // the section short.
    EXPECT_NE(get32(out, 1856), 0u);
    // The decoder reads the second table whatever the flag: it gives back the zeros.
    ASSERT_EQ(ka_p2p_gtc_gtm_param_in_decode(2, out.data(), 1880, &params), ka_err_none);
    // The slot points at the same payload that was encoded, so decoding overwrites it: this entry
    // was 0x7FFF and comes back as 0, while byte 88, outside the second table, keeps its value.
    EXPECT_EQ(get32(payload, 1648), 0u);
    EXPECT_EQ(get32(payload, 88), 0x7FFFu);
}

// ---- The dispatcher rules over the module rows ---------------------------------------------------------------

class P2pKernelDispatch : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer{p2p_complete_record_list()};

    // A call of its own rather than part of the set-up, so that a test can change a record in
    // buffer first, or parse records of its own into h. Both buffers are members and therefore
    // stay alive for the whole test.
    void parse()
    {
        const ka_p2p_param_buffer desc = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &desc, work.data()), ka_err_none);
    }
};

// The size rule differs by kernel: demosaic takes exactly 48 bytes, GTM section 2 takes 1880 or
// more, and sqrtcomp 3 section 0 takes 12. So does the answer to an unnamed section: GTM 3 and
// pwldecomp 2 succeed, while demosaic 1 and sqrtcomp 3 section 2 are refused. A change for one
// kernel should not be carried over to the others.
TEST_F(P2pKernelDispatch, ParamInSizesOnTheLimitAndOnePast)
{
    parse();
    struct
    {
        const char *name;
        ka_p2p_kernel_id id;
        uint32_t section;
        uint32_t size;
        ka_err status;
    } cases[] = {
        {"demosaic exact", 18, 0, 48, ka_err_none},
        {"demosaic one byte short", 18, 0, 47, ka_err_not_found},
        {"demosaic one byte long", 18, 0, 49, ka_err_not_found},
        {"demosaic other section", 18, 1, 48, ka_err_not_found},
        {"ACM section 1", 49, 1, 856, ka_err_none},
        {"ACM section 1 at 852", 49, 1, 852, ka_err_not_found},
        {"GTM tables at their extent", 20, 2, 1880, ka_err_none},
        {"GTM tables one byte short", 20, 2, 1879, ka_err_not_found},
        {"GTM tables larger", 20, 2, 2000, ka_err_none},
        {"GTM unknown section", 20, 3, 4, ka_err_none},
        {"YDS short", 24, 0, 3, ka_err_not_found},
        {"YDS section 1 untouched", 24, 1, 4, ka_err_none},
        {"collector short", 43, 0, 7, ka_err_not_found},
        {"sqrtcomp 3 section 2", 270, 2, 16, ka_err_not_found},
        {"sqrtcomp 3 any size", 270, 0, 12, ka_err_none},
        {"pwldecomp section 2", 107, 2, 16, ka_err_none},
        {"gamma star at 200", KA_P2P_PSYS_KERNEL_ID_GAMMASTAR, 0, 200, ka_err_none},
        {"gamma star at 204", KA_P2P_PSYS_KERNEL_ID_GAMMASTAR, 0, 204, ka_err_not_found},
        {"gamma star at 196", KA_P2P_PSYS_KERNEL_ID_GAMMASTAR, 0, 196, ka_err_not_found},
        {"gamma star section 1", KA_P2P_PSYS_KERNEL_ID_GAMMASTAR, 1, 200, ka_err_not_found},
        {"no encoder", KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID, 0, 200, ka_err_not_found},
        {"id past the table", 292, 0, 4, ka_err_not_found},
    };
    for (const auto &c : cases)
    {
        // The filler tells the outcomes apart: a refusal must replace it with zeros over the full
        // length, so stale bytes never pass for parameters.
        std::vector<uint8_t> out(c.size, 0xEE);
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&h->params, c.id, c.section, out.data(), c.size), c.status) << c.name;
        if (c.status != ka_err_none)
        {
            EXPECT_EQ(out, std::vector<uint8_t>(c.size, 0)) << c.name << ": zero-filled";
        }
    }
    // A section the kernel does not name stays as handed over.
    std::vector<uint8_t> out(16, 0xEE);
    // Success therefore does not prove that anything was written; a caller that needs defined
    // bytes has to set them first.
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, 107, 2, out.data(), 16), ka_err_none);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
}

TEST_F(P2pKernelDispatch, EmptySlotAnswers32)
{
    parse();
    // A copy, so that emptying slot 15, the one demosaic reads, leaves the handle's own table as
    // parsed.
    ka_p2p_param_table params = h->params;
    params.slots[15] = nullptr;
    std::vector<uint8_t> out(48, 0xEE);
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&params, 18, 0, out.data(), 48), ka_err_argument);
    // A missing parameter record is handled like a wrong size on the param-in path: the section is
    // zeroed as well as the error returned.
    EXPECT_EQ(out, std::vector<uint8_t>(48, 0));
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(nullptr, 18, 0, out.data(), 48), ka_err_argument);
    const ka_p2p_fragment_desc f = {640, 480, 0, 0};
    // The direct encoders and the fragment-parameter filler are called with the same emptied
    // table, to show that the error does not depend on going through the param-in dispatcher.
    EXPECT_EQ(ka_p2p_demosaic_program_encode(&params, 0, &f, out.data(), 4), ka_err_argument);
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&params, 18, 0, &f, 8, out.data(), nullptr), ka_err_argument);
    EXPECT_EQ(ka_p2p_demosaic_check_params(nullptr), ka_err_argument);
    // The kernels without a slot need none.
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(nullptr, 25, 0, out.data(), 4), ka_err_none);
}

TEST_F(P2pKernelDispatch, ProgramSectionsAndRecords)
{
    // Word 0 of the demosaic parameters is its bypass value, and 0 means enabled. It is set before
    // parse() so that the bit 0 checked below has a known cause.
    buffer.set_u32(48695, 0, 0);
    parse();
    // Three fragments across 1920 columns with 128 columns shared between neighbours: 0 to 703,
    // 576 to 1279 and 1152 to 1919.
    const ka_p2p_fragment_desc fragments[3] = {{704, 1080, 0, 0}, {704, 1080, 576, 0}, {768, 1080, 1152, 0}};
    for (uint32_t f = 0; f < 3; ++f)
    {
        std::vector<uint8_t> out(4, 0);
        ASSERT_EQ(ka_p2p_program_encode_kernel(h, 18, 0, &fragments[f], out.data(), 4, nullptr, f), ka_err_none);
        // The width sits in the upper 16 bits of the word, hence the read at byte 2. It is the
        // fragment's width, so it changes from call to call, unlike the enable bit taken from the
        // record.
        EXPECT_EQ(get16(out, 2), fragments[f].width);
        EXPECT_EQ(out[0] & 1, 1) << "enabled demosaic sets bit 0";
    }
    std::vector<uint8_t> out(4, 0xEE);
    // A wrong size is refused here without touching the bytes, where the param-in path would have
    // zeroed them. Callers cannot count on the same clean-up from both.
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, 18, 0, &fragments[0], out.data(), 3, nullptr, 0), ka_err_not_found);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0xEE)) << "a refused program section stays untouched";
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, 42, 0, &fragments[0], out.data(), 3, nullptr, 0), ka_err_not_found);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0xEE));
    // A kernel without program encoder gets zeros and success.
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID, 0, &fragments[0], out.data(), 4,
                                           nullptr, 0),
              ka_err_none);
    // The opposite of a refusal: having no program encoder at all counts as success, and the
    // filler from above is replaced with zeros.
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0));

    // The padders and the DOL parser read their records; without them the section stays as handed over.
    p2p_handle_ptr bare;
    // A single record that none of the kernels below depends on. The second handle is parsed into
    // the same work buffer as h, and h is not used again after this.
    p2p_param_buffer none({{48695}});
    const ka_p2p_param_buffer desc = none.desc();
    ASSERT_EQ(ka_p2p_parse(bare, &desc, work.data()), ka_err_none);
    std::vector<uint8_t> untouched(10, 0xEE);
    // Ten bytes is the DOL parser's section size but not the 4 bytes of a padder, yet the padders
    // succeed as well: a missing record is answered before the size matters.
    for (ka_p2p_kernel_id id : {151, 152, 153, 154, 244})
    {
        EXPECT_EQ(ka_p2p_program_encode_kernel(bare, id, 0, &fragments[0], untouched.data(), 10, nullptr, 0),
                  ka_err_none);
        EXPECT_EQ(untouched, std::vector<uint8_t>(10, 0xEE)) << id;
    }
    // A null payload passed straight to the encoders gives the same answer as a missing record:
    // success, with nothing written.
    EXPECT_EQ(ka_p2p_padder_program_encode(nullptr, 0, &fragments[0], untouched.data(), 4), ka_err_none);
    EXPECT_EQ(ka_p2p_dol_parser_program_encode(nullptr, 0, fragments, 1, untouched.data(), 10), ka_err_none);
    EXPECT_EQ(untouched, std::vector<uint8_t>(10, 0xEE));
}

TEST_F(P2pKernelDispatch, PadderProgramPerFragment)
{
    // Parses records of its own into h in place of the fixture's complete list. Kernel 151 reads
    // 19728, where the word at 4 is the left padding and the word at 8 the right one.
    p2p_param_buffer records({{19728, -1, 1, 1920, 1080}, {40136, -1, 1, 1920, 1080}});
    records.set_u32(19728, 0, 1);
    records.set_u32(19728, 4, 8);
    records.set_u32(19728, 8, 6);
    const ka_p2p_param_buffer desc = records.desc();
    ASSERT_EQ(ka_p2p_parse(h, &desc, work.data()), ka_err_none);
    struct
    {
        const char *name;
        ka_p2p_fragment_desc fragment;
        // Half the fragment's width in the low 16 bits, the left padding from bit 16 and the right
        // padding from bit 24. A side is carried only by the fragment that touches that edge of
        // the frame: the one at x 960 with width 960 ends at 1920 and gets the 6, while 640 to
        // 1279 touches neither edge and has just 320.
        uint32_t word;
    } cases[] = {
        {"one fragment carries both", {1920, 1080, 0, 0}, 960 | 8u << 16 | 6u << 24},
        {"left", {1024, 1080, 0, 0}, 512 | 8u << 16},
        {"middle", {640, 1080, 640, 0}, 320},
        {"right", {960, 1080, 960, 0}, 480 | 6u << 24},
    };
    for (const auto &c : cases)
    {
        std::vector<uint8_t> out(4, 0);
        ASSERT_EQ(ka_p2p_program_encode_kernel(h, 151, 0, &c.fragment, out.data(), 4, nullptr, 0), ka_err_none);
        EXPECT_EQ(get32(out, 0), c.word) << c.name;
    }
    const ka_p2p_fragment_desc whole = {1920, 1080, 0, 0};
    std::vector<uint8_t> out(4, 0);
    // With the record present the checks do apply: the size has to be 4 and the section 0.
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, 151, 0, &whole, out.data(), 5, nullptr, 0), ka_err_not_found);
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, 151, 1, &whole, out.data(), 4, nullptr, 0), ka_err_not_found);
}

TEST_F(P2pKernelDispatch, FragmentParamEntries)
{
    parse();
    // Not at the left edge, so that a position written in place of a size would show.
    const ka_p2p_fragment_desc f = {704, 1080, 576, 0};
    std::vector<uint8_t> entry(48, 0xEE);
    ASSERT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, 18, 1, &f, 48, entry.data(), nullptr), ka_err_none);
    // The entry holds the fragment's width and then its height, which makes 8 bytes the least it
    // can be; the size 7 below is refused. Anything past those 8 bytes belongs to the caller and
    // is left alone.
    EXPECT_EQ(get32(entry, 0), 704u);
    EXPECT_EQ(get32(entry, 4), 1080u);
    EXPECT_EQ(entry[8], 0xEE) << "the rest of the entry stays";
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, 18, 1, &f, 7, entry.data(), nullptr), ka_err_not_found);
    std::vector<uint8_t> fixed(44, 0xEE);
    ASSERT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, 15, 0, &f, 44, fixed.data(), nullptr), ka_err_none);
    EXPECT_EQ(get32(fixed, 0), 704u);
    // For this kernel the last word of the 44-byte entry is overwritten with 0, unlike the
    // demosaic entry, whose tail keeps the filler.
    EXPECT_EQ(get32(fixed, 40), 0u);
    // Kernel 49 gets an error of its own here, distinct from the one for an entry that is too
    // short.
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, 49, 0, &f, 48, entry.data(), nullptr), ka_err_data);
}

TEST(P2pKernelRecords, PadderRecordsFromTheirInitialiser)
{
    p2p_handle_ptr h;
    // In kernel order, so id - 151 picks the uuid.
    const uint32_t uuids[] = {19728, 40136, 49213, 23317};
    for (ka_p2p_kernel_id id = 151; id <= 154; ++id)
    {
        const ka_p2p_kernel_desc &k = h->kernels[id];
        EXPECT_EQ(k.param_in_count, 1u) << id;
        EXPECT_EQ(k.param_in_sizes[0], 4u) << id;
        EXPECT_EQ(k.param_in_always[0], 1u) << id;
        EXPECT_EQ(k.program_count, 1u) << id;
        EXPECT_EQ(k.program_sizes[0], 4u) << id;
        EXPECT_EQ(k.program_always[0], 0u) << id;
        EXPECT_EQ(k.dependency_count, 1u) << id;
        EXPECT_EQ(k.dependency_uuids[0], uuids[id - 151]) << id;
    }
    // Id 155 is one past the last padder; the initialiser must leave the param-in count of such a
    // record at zero.
    ka_p2p_kernel_desc other = {};
    ka_p2p_padder_init_desc(155, &other);
    EXPECT_EQ(other.param_in_count, 0u);
}

// The check functions stand apart from encoding, and a value they refuse may still be encoded. HDR
// BLC is refused at 0x80000000 here although its encoder passes that value through unchanged, so
// checking has to be done as a separate step.
TEST(P2pKernelValues, RangeChecksOnTheLimitAndOnePast)
{
    struct
    {
        const char *name;
        ka_err (*check)(const uint8_t *);
        uint32_t slot;
        // Applied on top of an otherwise valid payload, so the status depends on these words
        // alone.
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        ka_err status;
    } cases[] = {
        {"demosaic 256", ka_p2p_demosaic_check_params, 15, {{112, 256}}, ka_err_none},
        {"demosaic 257", ka_p2p_demosaic_check_params, 15, {{112, 257}}, ka_err_argument},
        {"demosaic bypass 2", ka_p2p_demosaic_check_params, 15, {{0, 2}}, ka_err_argument},
        {"demosaic -256", ka_p2p_demosaic_check_params, 15, {{116, static_cast<uint32_t>(-256)}}, ka_err_none},
        {"demosaic -257", ka_p2p_demosaic_check_params, 15, {{116, static_cast<uint32_t>(-257)}}, ka_err_argument},
        {"ACM 24 sectors", ka_p2p_acm_check_params, 12, {{24, 24}}, ka_err_none},
        {"ACM 25 sectors", ka_p2p_acm_check_params, 12, {{24, 25}}, ka_err_argument},
        {"ACM no sector", ka_p2p_acm_check_params, 12, {{24, 0}}, ka_err_argument},
        {"ACM bypassed checks nothing", ka_p2p_acm_check_params, 12, {{0, 1}, {24, 0}}, ka_err_none},
        {"ACM bypass 2", ka_p2p_acm_check_params, 12, {{0, 2}}, ka_err_argument},
        {"ACM offset 8191", ka_p2p_acm_check_params, 12, {{24, 1}, {64, 8191}}, ka_err_none},
        {"ACM offset -8192",
         ka_p2p_acm_check_params,
         12,
         {{24, 1}, {64, static_cast<uint32_t>(-8192)}},
         ka_err_argument},
        {"CSC CDS +80 at 4", ka_p2p_gtc_csc_cds_check_params, 17, {{80, 4}}, ka_err_none},
        {"CSC CDS +80 at 5", ka_p2p_gtc_csc_cds_check_params, 17, {{80, 5}}, ka_err_argument},
        {"CSC CDS matrix -16384",
         ka_p2p_gtc_csc_cds_check_params,
         17,
         {{0, static_cast<uint32_t>(-16384)}},
         ka_err_argument},
        {"WBA mode 2", ka_p2p_wba_check_params, 0, {{36, 2}}, ka_err_none},
        {"WBA mode 3", ka_p2p_wba_check_params, 0, {{36, 3}}, ka_err_argument},
        {"GTM +1644 at 513", ka_p2p_gtc_gtm_check_params, 6, {{1644, 513}}, ka_err_none},
        {"GTM +1644 at 514", ka_p2p_gtc_gtm_check_params, 6, {{1644, 514}}, ka_err_argument},
        {"GTM second-table entry 32768", ka_p2p_gtc_gtm_check_params, 6, {{1648, 32768}}, ka_err_argument},
        {"padder half width 4096", ka_p2p_padder_check_params, 98, {{12, 4096}}, ka_err_none},
        {"padder half width 4097", ka_p2p_padder_check_params, 98, {{12, 4097}}, ka_err_argument},
        {"padder left 64", ka_p2p_padder_check_params, 98, {{4, 64}}, ka_err_none},
        {"padder left 65", ka_p2p_padder_check_params, 98, {{4, 65}}, ka_err_argument},
        {"splitter enable 2", ka_p2p_rynr_splitter_check_params, 28, {{0, 2}}, ka_err_argument},
        {"collector enable 1", ka_p2p_rynr_collector_check_params, 29, {{0, 1}}, ka_err_none},
        {"HDR BLC negative", ka_p2p_hdr_blc_1_check_params, 67, {{0, 0x80000000u}}, ka_err_argument},
        {"pwldecomp Q 30", ka_p2p_hdr_pwldecomp_1_check_params, 66, {{776, 30}}, ka_err_none},
        {"pwldecomp Q 31", ka_p2p_hdr_pwldecomp_1_check_params, 66, {{776, 31}}, ka_err_argument},
        {"sqrtcomp 3 table A 2^31-1", ka_p2p_hdr_sqrtcomp_3_check_params, 70, {{4, 0x7FFFFFFF}}, ka_err_none},
        {"sqrtcomp 3 table A 2^31", ka_p2p_hdr_sqrtcomp_3_check_params, 70, {{4, 0x80000000u}}, ka_err_argument},
        {"EXY bypass 2", ka_p2p_exy_check_params, 54, {{0, 2}}, ka_err_argument},
        {"YUV2RGB control 16", ka_p2p_csc_yuv2rgb_check_params, 71, {{0, 16}}, ka_err_none},
        {"YUV2RGB control 17", ka_p2p_csc_yuv2rgb_check_params, 71, {{0, 17}}, ka_err_argument},
        {"DOL parser first 86", ka_p2p_dol_parser_check_params, 155, {{0, 86}}, ka_err_none},
        {"DOL parser first 87", ka_p2p_dol_parser_check_params, 155, {{0, 87}}, ka_err_argument},
        {"DOL parser first 7", ka_p2p_dol_parser_check_params, 155, {{0, 7}}, ka_err_argument},
        {"DOL parser height 2175", ka_p2p_dol_parser_check_params, 155, {{0, 8}, {16, 2175}}, ka_err_argument},
        {"stitch -3", ka_p2p_stitch_check_params, 156, {{8, static_cast<uint32_t>(-3)}}, ka_err_none},
        {"stitch -4", ka_p2p_stitch_check_params, 156, {{8, static_cast<uint32_t>(-4)}}, ka_err_argument},
    };
    std::mt19937 random(5);
    for (const auto &c : cases)
    {
        // Every other word in range, from the layouts' own rows.
        std::vector<uint8_t> payload(ka_p2p_slot_payload_size(c.slot), 0);
        // Goes through the layouts of any kernel that uses this slot. The module's check rows come
        // last and overwrite words that were drawn from the wider field ranges, so that the
        // starting payload passes the check.
        for (const layout_run &r : every_layout())
            if (r.slot == static_cast<int32_t>(c.slot))
                for (const ka_p2p_field_table t : {r.layout->fields, r.layout->optional, r.module->checks})
                    fill_in_range(t, payload, random);
        // A bypass value of 1 makes the ACM check skip the remaining words, so a random 1 here
        // would hide the cases that expect a refusal. Cases about the bypass itself write this
        // word again below.
        if (c.slot == 12)
            put32(payload, 0, 0);
        // 8 lies on the accepted side of the lower limit; 7 is refused.
        if (c.slot == 155)
            put32(payload, 0, 8);
        // Must come after the fills and the fixed words above, or they would overwrite the value
        // under test.
        for (const auto &[at, v] : c.writes)
            put32(payload, at, v);
        EXPECT_EQ(c.check(payload.data()), c.status) << c.name;
        // Asked of each check function in turn, whatever status its case expects for a real
        // payload.
        EXPECT_EQ(c.check(nullptr), ka_err_argument) << c.name;
    }
}

// ---- Crop windows and scaler geometry --------------------------------------------------------------------------

TEST(P2pFragmentWindows, WindowsOfATwoFragmentFrame)
{
    // The fragments cover columns 0 to 1023 and 960 to 1919, so they share 64 columns.
    const ka_p2p_fragment_desc fragments[2] = {{1024, 1080, 0, 0}, {960, 1080, 960, 0}};
    struct
    {
        const char *name;
        uint32_t last_column;
        uint32_t i;
        bool halfway;
        // Columns are counted from the fragment's own start. For a crop ending at 1899 the second
        // fragment ends at 1899 - 960 = 939 and starts at 44, which leaves 896 columns, a multiple
        // of 64. With halfway set, the start moves by 32, half of the shared 64 columns. The first
        // fragment keeps its end at 1023, since the crop ends further right.
        ka_p2p_crop_window window;
    } cases[] = {
        {"first", 1919, 0, false, {0, 10, 1023, 1069}},
        {"second", 1919, 1, false, {0, 10, 959, 1069}},
        {"second halfway", 1919, 1, true, {32, 10, 959, 1069}},
        {"second of a crop to 1899", 1899, 1, false, {44, 10, 939, 1069}},
        {"first of a crop to 1899", 1899, 0, false, {0, 10, 1023, 1069}},
    };
    for (const auto &c : cases)
    {
        p2p_param_buffer crop({{45913, -1, 1, 1920, 1080}});
        crop.set_u32(45913, 0, 1);
        // The crop is given as inclusive positions: first column at 4, first row at 8, last column
        // at 12 and last row at 16. Column 4 is not set here.
        crop.set_u32(45913, 8, 10);
        crop.set_u32(45913, 12, c.last_column);
        crop.set_u32(45913, 16, 1069);
        // Built by hand instead of by a parse: the payload follows directly after the record
        // header. Both pointers lead into crop, which has to outlive the entry.
        const ka_p2p_record_entry entry = {crop.record(0), crop.record(0) + KA_P2P_RECORD_HEADER_SIZE};
        ka_p2p_crop_window w = {};
        ka_p2p_strm_crop_calc_fragment_window(&entry, c.i, 2, fragments, &w, c.halfway);
        EXPECT_EQ(w.start_column, c.window.start_column) << c.name;
        EXPECT_EQ(w.first_row, c.window.first_row) << c.name;
        EXPECT_EQ(w.end_column, c.window.end_column) << c.name;
        EXPECT_EQ(w.last_row, c.window.last_row) << c.name;
    }
    // One fragment over the whole frame keeps the crop; an index past the count writes nothing.
    p2p_param_buffer crop({{45913, -1, 1, 1920, 1080}});
    crop.set_u32(45913, 4, 16);
    crop.set_u32(45913, 12, 1903);
    const ka_p2p_record_entry entry = {crop.record(0), crop.record(0) + KA_P2P_RECORD_HEADER_SIZE};
    const ka_p2p_fragment_desc whole = {1920, 1080, 0, 0};
    ka_p2p_crop_window w = {};
    ka_p2p_strm_crop_calc_fragment_window(&entry, 0, 1, &whole, &w, false);
    EXPECT_EQ(w.start_column, 16u);
    EXPECT_EQ(w.end_column, 1903u);
    // The sevens show whether anything was written. Neither an index equal to the count nor a null
    // entry may change them.
    ka_p2p_crop_window untouched = {7, 7, 7, 7};
    ka_p2p_strm_crop_calc_fragment_window(&entry, 1, 1, &whole, &untouched, false);
    ka_p2p_strm_crop_calc_fragment_window(nullptr, 0, 1, &whole, &untouched, false);
    EXPECT_EQ(untouched.start_column, 7u);
}

// Covers the rounding of a scaled fragment's width, the special case at the right border, and the
// inputs for which the ratio is not applied.
TEST(P2pFragmentWindows, ScaledFragmentGeometry)
{
    struct
    {
        const char *name;
        uint32_t off;
        uint32_t num;
        int32_t den;
        ka_p2p_fragment_desc fragment;
        // Interior widths are rounded down to a multiple of 64 after scaling: 1000 / 2 = 500
        // becomes 448. A fragment that ends at the input width of 1920 takes what is left of the
        // output instead: it starts at 920 / 2 = 460 and gets 1000 - 460 = 540. Unscaled, 1000
        // becomes 960. A negative ratio rounds towards zero, so -500 becomes -448, held as an
        // unsigned wrap-around.
        uint32_t width;
        uint32_t start;
    } cases[] = {
        {"interior to 64", 0, 1, 2, {1000, 1080, 0, 0}, 448, 0},
        {"right border takes the rest", 0, 1, 2, {1000, 1080, 920, 0}, 1000 - 460, 460},
        {"scaling off", 1, 1, 2, {1000, 1080, 128, 0}, 960, 128},
        {"zero denominator stays unscaled", 0, 1, 0, {1000, 1080, 128, 0}, 960, 128},
        {"negative ratio", 0, 1, -2, {1000, 1080, 128, 0}, static_cast<uint32_t>(-448), static_cast<uint32_t>(-64)},
    };
    for (const auto &c : cases)
    {
        std::vector<uint8_t> s(ka_p2p_slot_payload_size(14), 0);
        put32(s, 8, c.off);
        put32(s, 16, c.num);
        put32(s, 24, static_cast<uint32_t>(c.den));
        // The input width, which decides whether a fragment reaches the right border. The words at
        // 112 and 116 are the output height and width.
        put32(s, 104, 1920);
        put32(s, 112, 540);
        put32(s, 116, 1000);
        const uint32_t size = static_cast<uint32_t>(s.size());
        uint32_t width = 0, height = 0;
        ka_p2p_isa_acc_ctrl_calc_fragment_output_size(s.data(), size, &c.fragment, &width, &height);
        EXPECT_EQ(width, c.width) << c.name;
        // The height is taken from the record in all cases, even with scaling off, and not from
        // the fragment's 1080.
        EXPECT_EQ(height, 540u) << c.name;
        // Either output pointer may be null; the width is left out here and the height further
        // down.
        ka_p2p_isa_acc_ctrl_calc_fragment_output_size(s.data(), size, &c.fragment, nullptr, &height);
        uint16_t x = 0, w16 = 0, h16 = 0;
        ka_p2p_isa_acc_ctrl_calc_fragment_offsets(s.data(), size, &c.fragment, &x, &w16, &h16);
        // The offsets come back in 16 bits, so the expected values are narrowed in the same way; a
        // start of -64 reads as 0xFFC0.
        EXPECT_EQ(x, static_cast<uint16_t>(c.start)) << c.name;
        EXPECT_EQ(w16, static_cast<uint16_t>(c.width)) << c.name;
    }
    // Two fragments of a halved frame overlap by what the first makes past the second's start.
    std::vector<uint8_t> s(ka_p2p_slot_payload_size(14), 0);
    put32(s, 16, 1);
    put32(s, 24, 2);
    put32(s, 104, 1920);
    put32(s, 116, 960);
    // Traced: a gives 1088 / 2 = 544, rounded down to 512 output columns, and b starts at 896 / 2
    // = 448. The overlap is 512 - 448 = 64 columns.
    const ka_p2p_fragment_desc a = {1088, 1080, 0, 0}, b = {1024, 1080, 896, 0};
    uint32_t start = 0, overlap = 0;
    ka_p2p_isa_acc_ctrl_calc_fragment_overlap(s.data(), static_cast<uint32_t>(s.size()), &a, &b, &start, &overlap);
    EXPECT_EQ(start, 448u);
    EXPECT_EQ(overlap, 512u - 448u);
    // The second scaler version rounds interior widths to 4 columns.
    uint32_t width = 0;
    const ka_p2p_fragment_desc odd = {1020, 1080, 0, 0};
    ka_p2p_isa_acc_ctrl_v2_calc_fragment_output_size(s.data(), static_cast<uint32_t>(s.size()), &odd, &width, nullptr);
    // Half of 1020 is 510: rounding down to 4 gives 508, while the first version's 64 gives 448.
    // The two versions cannot stand in for each other when fragment widths are worked out.
    EXPECT_EQ(width, 508u);
    ka_p2p_isa_acc_ctrl_calc_fragment_output_size(s.data(), static_cast<uint32_t>(s.size()), &odd, &width, nullptr);
    EXPECT_EQ(width, 448u);
    // A record too short for the ratio reads it as 0 (unscaled) instead of past its end.
    ka_p2p_isa_acc_ctrl_calc_fragment_output_size(s.data(), 20, &odd, &width, nullptr);
    // With 20 bytes the numerator at 16 can still be read but the denominator at 24 cannot, and a
    // denominator of 0 means no scaling. What remains is 1020 rounded down to a multiple of 64.
    EXPECT_EQ(width, 960u);
}

} // namespace
