// The param-in table kernels of the registered side: the words their Parts give for chosen values, the bits each
// section leaves alone, encode and decode as inverses, their activity tests and the section checks.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p_param_fixture.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace
{

using records = p2p_slot_records;

// The index counts 32-bit words, so word 13 is bytes 52 to 55. memcpy avoids an unaligned or
// aliased read of the byte buffer, and the value comes out in host byte order, so the expected
// constants in the table below assume a little-endian host. There is no bounds check: the section
// must hold at least 4 * index + 4 bytes.
uint32_t word(const std::vector<uint8_t> &bytes, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + 4 * index, 4);
    return v;
}

constexpr uint32_t GRID_BASED_SLOT = 4;

class P2pParamInKernels : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    records r;

    // The expectation records a failure but does not stop the test, and the next line dereferences
    // the pointer. Pass only ids that have a row in the registered table.
    const ka_p2p_registered_kernel &row(ka_p2p_kernel_id id)
    {
        const ka_p2p_registered_kernel *k = ka_p2p_find_registered_kernel(id);
        EXPECT_NE(k, nullptr);
        return *k;
    }
    // The kernel's record in a frame whose other records are absent (BLC: with the grid-based record).
    void give(ka_p2p_kernel_id id)
    {
        // A row may carry a negative slot, which this cast would turn into a huge index, so the
        // helper is only for kernels that read a record of their own.
        r.add(static_cast<uint32_t>(row(id).slot));
        // The BLC kernels are recognised by their shared body rather than by id, so 250, 251 and
        // 252 all get the second record. The slot test keeps a record that is already there from
        // being added twice.
        if (row(id).body == &ka_p2p_blc_abc_body && !r.table.slots[GRID_BASED_SLOT])
            r.add(GRID_BASED_SLOT);
    }
    // Section `s` of the kernel encoded through its record's operation into a destination of `fill` bytes.
    std::vector<uint8_t> encode(ka_p2p_kernel_id id, uint32_t s, uint8_t fill = 0xFF, ka_err expected = ka_err_none)
    {
        // The size comes from the handle's kernel record, because the encoders refuse a size that
        // differs from the section's own.
        const uint32_t size = h->kernels[id].param_in_sizes[s];
        std::vector<uint8_t> d(size, fill);
        EXPECT_EQ(h->kernels[id].ops.param_in_encode(&r.table, s, d.data(), size), expected) << id << " " << s;
        return d;
    }
};

struct golden_case
{
    const char *name;
    ka_p2p_kernel_id id;
    // The values are 64-bit so that one column can hold negative inputs such as -109 as well as
    // unsigned ones such as 40000 and 65536.
    std::vector<std::pair<uint32_t, int64_t>> payload; // byte offset, value
    uint32_t section;
    uint32_t word;
    uint32_t mask;
    uint32_t expected; // the masked word, the destination 0xFF-filled before the call
};

// Each value is cut to its field's width and the bits outside the fields stay 1 from the fill. For
// example -109 in an 11-bit field is 2048 - 109 = 1939, and -16 in a 14-bit field is 16384 - 16 =
// 16368. The weights 1,3,3,1 take two bits each from the bottom up: 1 + 3*4 + 3*16 + 1*64 = 125 =
// 0x7D. Fields a case does not list are zero, which the 0,1,1,0 row relies on.
const golden_case kGolden[] = {
    {"wba gain 65536 keeps its low 16 bits", 173, {{4, 65536}, {8, 4096}}, 0, 0, 0xFFFFFFFF, 0x10000000},
    {"wba bypass 0 sets the enable bit", 173, {{0, 0}}, 0, 7, 1, 1},
    {"wba bypass 1 clears it, bits 1-31 kept", 173, {{0, 1}}, 0, 7, 0xFFFFFFFF, 0xFFFFFFFE},
    {"wba configuration 8 packs as 0, the spare bit kept", 173, {{40, 8}, {44, 5}}, 0, 5, 0xFF, 0xD8},
    {"espa -1 packs as 65535", 231, {{96, -1}, {100, 40000}}, 0, 4, 0xFFFFFFFF, 0x9C40FFFF},
    {"espa psa_h depth 10 sets bit 16", 231, {{172, 10}, {176, 0}}, 0, 13, 0x10F00, 0x10A00},
    {"espa psa_h depth 8 leaves it", 231, {{172, 8}, {176, 0}}, 0, 13, 0x10F00, 0x00800},
    {"espa psa_h depth 16 packs 0 and sets bit 16", 231, {{172, 16}, {176, 0}}, 0, 13, 0x10F00, 0x10000},
    {"espa other instance depth 10 leaves bit 16", 223, {{172, 10}, {176, 0}}, 0, 13, 0x10F00, 0x00A00},
    {"espa word 13 spare bits kept", 174, {{168, 1}, {172, 12}, {176, 1}}, 0, 13, 0xFFFFFFFF, 0xFFFFFCFF},
    {"pcnl flag 2 packs as 0", 176, {{0, 2}}, 0, 2048, 0xFFFFFFFF, 0xFFFFFFFE},
    {"pcnl table entry 65536 packs as 0", 253, {{516, 65536}, {520, 7}}, 0, 0, 0xFFFFFFFF, 0x00070000},
    {"pcnl last entry of the last table", 254, {{516 + 2048 * 7 + 4 * 511, 0x1234}}, 0, 2047, 0xFFFF0000, 0x12340000},
    {"pcnl signed -2 packs as 65534", 176, {{4, -2}, {164, 9}}, 0, 2049, 0xFFFFFFFF, 0xFFF9FFFE},
    {"pcnl 10-bit 1024 packs as 0", 176, {{324, 1024}}, 0, 2050, 0xFFFFFFFF, 0xFFFFFC00},
    {"pcnl 3-bit values of the last word", 176, {{16948, 5}, {16960, 9}}, 0, 2140, 0xFFFFFFFF, 0xF9F8F8FD},
    {"sis code 9 packs as 1", 188, {{0, 0}, {4, 9}}, 0, 0, 0xF, 0x2},
    {"sis enable 1 code 2, bits 4-31 kept", 189, {{0, 1}, {4, 2}}, 0, 0, 0xFFFFFFFF, 0xFFFFFFF5},
    {"sie vcsc -109 packs as 1939", 291, {{4, -109}, {8, 1500}}, 0, 1, 0x07FF07FF, (1500u << 16) | 1939},
    {"sie vcsc offset -1", 291, {{52, -1}}, 2, 2, 0xFFFFFFFF, 0xFFFFFFFF},
    {"sie vcsc offset 0 clears bits 0-16 only", 291, {{52, 0}}, 2, 2, 0xFFFFFFFF, 0xFFFE0000},
    {"vcr offset -16 packs as 16368", 290, {{4, -16}}, 0, 6, 0xFFFFFFFF, 0xFFFFFFF0},
    {"vcr matrix keeps bits 15 and 31", 290, {{16, 0}, {20, 0}}, 0, 1, 0xFFFFFFFF, 0x80008000},
    {"vcsc 2.0 weights 1,3,3,1",
     289,
     {{48, 1}, {52, 3}, {56, 3}, {60, 1}, {64, 1}, {68, 3}, {72, 3}, {76, 1}},
     0,
     8,
     0xFFFF,
     0x7D7D},
    {"vcsc 2.0 weights 0,1,1,0", 289, {{52, 1}, {56, 1}, {68, 1}, {72, 1}}, 0, 8, 0xFFFF, 0x1414},
    {"vcsc 2.0 enable is bit 24", 289, {{84, 1}, {80, 4}, {88, 0}}, 0, 8, 0xFFFF0000, 0xFDFC0000},
    {"vcsc 2.0 matrix 40000, the row's last half not written", 289, {{8, 40000}}, 0, 1, 0xFFFFFFFF, 0xFFFF9C40},
    {"inl entry 70000 packs as 4464", 236, {{0, 70000}, {4, 3}}, 0, 0, 0xFFFFFFFF, (3u << 16) | 4464},
    {"inl -3 packs as 13 in bits 4-7", 237, {{1032, -3}, {1028, 1}, {1036, 0}}, 0, 129, 0xFFFFFFFF, 0xFFFFFFDD},
    {"inl control value, high half of word 128 kept", 238, {{1024, -2}}, 0, 128, 0xFFFFFFFF, 0xFFFFFFFE},
    {"blc both bypass values 0", 250, {{4, 0}, {0, 6}, {262172 + 0x100000, 0}}, 0, 0, 0xFFFFFFFF, 0xFFCEFF00},
    {"blc grid-based bypass 5", 251, {{4, 0}}, 0, 0, 0x700, 0x600},
    {"blc both bypass values non-zero", 252, {{4, 3}, {262172 + 0x100000, 1}}, 0, 0, 0x700, 0x000},
    {"blc table", 250, {{12, 0x12345}, {16, 7}}, 1, 0, 0xFFFFFFFF, 0x00072345},
};

// Offsets above 0x100000 address the grid-based record.
TEST_F(P2pParamInKernels, GoldenWords)
{
    for (const golden_case &c : kGolden)
    {
        SCOPED_TRACE(c.name);
        r = {};
        give(c.id);
        // A non-zero bypass switches the grid-based correction off by default. It has to be
        // written before the payload loop, so that a case which lists this field, such as the one
        // with both bypass values 0, can replace it.
        if (r.table.slots[GRID_BASED_SLOT])
            r.set(GRID_BASED_SLOT, 262172, 5);
        for (const auto &[offset, value] : c.payload)
            if (offset >= 0x100000)
                r.set(GRID_BASED_SLOT, offset - 0x100000, value);
            else
                r.set(static_cast<uint32_t>(row(c.id).slot), offset, value);
        const std::vector<uint8_t> d = encode(c.id, c.section);
        EXPECT_EQ(word(d, c.word) & c.mask, c.expected) << std::hex << word(d, c.word);
    }
}

// Encodes one field, spoils it in the record and decodes it again, so the value read back can only
// come from the packed bits. The result shows both the field's width and its signedness: 1500 in a
// signed 11-bit field returns as 1500 - 2048 = -548, while 70000 in an unsigned 16-bit field
// returns as 70000 - 65536 = 4464.
TEST_F(P2pParamInKernels, DecodersWidenAsTheFieldsAreSigned)
{
    struct
    {
        const char *name;
        ka_p2p_kernel_id id;
        uint32_t offset;
        int64_t value;
        int32_t decoded;
    } cases[] = {
        {"espa signed half", 217, 100, 40000, 40000 - 65536},
        {"espa flag", 217, 0, 3, 1},
        {"pcnl entry", 176, 516, 70000, 4464},
        {"pcnl signed value", 176, 8, -2, -2},
        {"sie vcsc coefficient", 291, 4, -109, -109},
        {"sie vcsc coefficient 1500", 291, 8, 1500, -548},
        {"sie vcsc offset", 291, 44, -1, -1},
        {"vcr offset", 290, 8, -16, -16},
        {"vcsc 2.0 matrix", 289, 0, 40000, -25536},
        {"inl entry", 236, 0, 70000, 4464},
        {"inl 4-bit -3", 236, 1032, -3, -3},
        {"inl 4-bit 8", 236, 1032, 8, -8},
        {"inl bypass", 236, 1036, 2, 0},
        {"wba bypass", 173, 0, 7, 1},
        {"blc bypass", 250, 4, 9, 1},
        {"blc mode", 250, 0, 6, 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        r = {};
        give(c.id);
        const uint32_t slot = static_cast<uint32_t>(row(c.id).slot);
        r.set(slot, c.offset, c.value);
        const ka_p2p_kernel_desc &k = h->kernels[c.id];
        // The table of cases does not say which section holds the field, so the loop tries them in
        // order until a decode changes the marker 0x7777. None of the expected values equals the
        // marker.
        for (uint32_t s = 0; s < k.param_in_count; ++s)
        {
            const std::vector<uint8_t> d = encode(c.id, s, 0);
            r.set(slot, c.offset, 0x7777);
            ASSERT_EQ(k.ops.param_in_decode(&r.table, s, d.data(), static_cast<uint32_t>(d.size())), ka_err_none);
            if (r.get(slot, c.offset) != 0x7777)
                break; // this section carries the field
            // The marker must be replaced by the input before the next section is encoded,
            // otherwise that section would pack 0x7777.
            r.set(slot, c.offset, c.value);
        }
        EXPECT_EQ(r.get(slot, c.offset), c.decoded);
    }
    // The PSA_H decoder gives the record's 0 back for a depth above 8.
    r = {};
    give(231);
    // Depth 9 makes the encoder set bit 16 even though the record's word at 176 is 0. That word is
    // then changed to 1, so that the 0 read after decoding is known to have been written by the
    // decoder.
    r.set(151, 172, 9);
    std::vector<uint8_t> d = encode(231, 0, 0);
    r.set(151, 176, 1);
    ASSERT_EQ(h->kernels[231].ops.param_in_decode(&r.table, 0, d.data(), 56), ka_err_none);
    EXPECT_EQ(r.get(151, 176), 0);
    EXPECT_EQ(r.get(151, 172), 9);
    // The BLC decoder writes the grid-based record's bypass and first words.
    r = {};
    give(250);
    r.set(GRID_BASED_SLOT, 262172, 0);
    r.set(2, 0, 3);
    d = encode(250, 0, 0);
    // The 9 is there to be overwritten: the packed word was made with bypass 0, and only a decoder
    // that writes this second record brings the 0 back.
    r.set(GRID_BASED_SLOT, 262172, 9);
    ASSERT_EQ(h->kernels[250].ops.param_in_decode(&r.table, 0, d.data(), 4), ka_err_none);
    EXPECT_EQ(r.get(GRID_BASED_SLOT, 262172), 0);
    // The 3 was set only in BLC's own record, slot 2, so it has reached the grid-based record
    // through the packed control word.
    EXPECT_EQ(r.get(GRID_BASED_SLOT, 0), 3);
}

// Bits of each section that no field names, counted from the layouts each kernel's Part gives.
struct kept_bits
{
    ka_p2p_kernel_id id;
    uint32_t section;
    uint32_t bits;
};
// The counts are per whole section. Kernel 188, for instance, has one 32-bit word whose fields
// fill bits 0 to 3, which leaves 28. A field added, widened or removed in an encoder changes its
// count here.
const kept_bits kKept[] = {
    {173, 0, 77}, {174, 0, 118}, {231, 0, 118}, {260, 0, 118}, {176, 0, 1647}, {188, 0, 28}, {291, 0, 120},
    {291, 1, 68}, {291, 2, 45},  {290, 0, 110}, {289, 0, 75},  {236, 0, 42},   {250, 0, 17}, {250, 1, 0},
};

TEST_F(P2pParamInKernels, EverySectionRoundTripsAndKeepsItsSpareBits)
{
    // The fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(92);
    for (const kept_bits &c : kKept)
    {
        SCOPED_TRACE(testing::Message() << c.id << " section " << c.section);
        r = {};
        give(c.id);
        for (auto &[slot, bytes] : r.payloads)
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(random());
        if (c.id == KA_P2P_PSA_KERNEL_ID_ESPA_1_1_PSA_H)
        {
            // The depth rule reads the whole words: keep them what the parameter layer writes.
            r.set(151, 172, random() % 16);
            // With a depth above 8 the decoder returns 0 for this word even if it was 1 here. The
            // re-encoded bytes still agree, because the depth alone sets bit 16 again.
            r.set(151, 176, random() % 2);
        }
        // The same record is encoded over all ones and over all zeros. A bit the encoder writes is
        // equal in both results, and a bit it leaves alone follows the fill.
        const std::vector<uint8_t> ones = encode(c.id, c.section, 0xFF), zeros = encode(c.id, c.section, 0x00);
        uint32_t kept = 0;
        for (size_t i = 0; i < ones.size(); ++i)
        {
            // An untouched bit may be 1 over ones and 0 over zeros, but not the reverse, which
            // would mean that the encoder had inverted the destination's bit.
            EXPECT_EQ(ones[i] & zeros[i], zeros[i]) << "byte " << i;
            kept += static_cast<uint32_t>(std::popcount(static_cast<uint8_t>(ones[i] ^ zeros[i])));
        }
        EXPECT_EQ(kept, c.bits);
        // Decoded into records of zeros, the section encodes to the same bytes again.
        records back;
        for (auto &[slot, bytes] : r.payloads)
            back.add(slot);
        ASSERT_EQ(h->kernels[c.id].ops.param_in_decode(&back.table, c.section, ones.data(),
                                                       static_cast<uint32_t>(ones.size())),
                  ka_err_none);
        // encode() reads the fixture's r, so the decoded records are swapped in. The comparison is
        // made on bytes and not on records, since a random 32-bit value comes back cut to its
        // field and would not equal the original.
        std::swap(r, back);
        EXPECT_EQ(encode(c.id, c.section, 0xFF), ones);
    }
}

TEST_F(P2pParamInKernels, SectionIndexAndSizeAreChecked)
{
    for (ka_p2p_kernel_id id : {173, 174, 176, 188, 291, 290, 289, 236, 250})
    {
        SCOPED_TRACE(id);
        r = {};
        give(id);
        const ka_p2p_kernel_desc &k = h->kernels[id];
        // The loop runs one past the last section on purpose; that index has no size of its own
        // and borrows 4.
        for (uint32_t s = 0; s <= k.param_in_count; ++s)
        {
            const uint32_t size = s < k.param_in_count ? k.param_in_sizes[s] : 4;
            for (uint32_t wrong : {size - 1, size + 1})
            {
                // The buffer has one byte more than the section so that the oversized request
                // still lies inside it, and the 0xCC pattern shows a write anywhere in it.
                std::vector<uint8_t> d(size + 1, 0xCC);
                EXPECT_EQ(k.ops.param_in_encode(&r.table, s, d.data(), wrong), ka_err_not_found);
                EXPECT_EQ(k.ops.param_in_decode(&r.table, s, d.data(), wrong), ka_err_not_found);
                EXPECT_EQ(d, std::vector<uint8_t>(size + 1, 0xCC)) << "nothing written";
            }
            if (s == k.param_in_count)
            {
                std::vector<uint8_t> d(size, 0);
                EXPECT_EQ(k.ops.param_in_encode(&r.table, s, d.data(), size), ka_err_not_found) << "no such section";
            }
        }
    }
}

TEST_F(P2pParamInKernels, ActivityTests)
{
    // The sense of the tested field differs between kernels: 173, 236 and 250 are active when
    // their bypass word is 0, while 176, 188 and 291 need a 1 in an enable word. A 2 counts as off
    // for 176, 189 and 290. Kernel 289 keeps its enable word at offset 84, so a 1 at offset 0
    // leaves it inactive.
    struct
    {
        ka_p2p_kernel_id id;
        uint32_t offset;
        uint32_t value;
        bool active;
    } cases[] = {
        {173, 0, 0, true},    {173, 0, 1, false},    {174, 0, 0, true},  {232, 180, 5, true}, {176, 0, 1, true},
        {176, 0, 2, false},   {254, 0, 0, false},    {188, 0, 1, true},  {189, 0, 2, false},  {291, 0, 1, true},
        {291, 0, 0, false},   {290, 0, 1, true},     {290, 0, 2, false}, {289, 84, 1, true},  {289, 0, 1, false},
        {236, 1036, 0, true}, {238, 1036, 1, false}, {250, 4, 0, true},  {252, 4, 5, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " @" << c.offset << "=" << c.value);
        r = {};
        const ka_p2p_kernel_ops &ops = h->kernels[c.id].ops;
        EXPECT_FALSE(ops.has_params(&r.table, c.id)) << "no record";
        give(c.id);
        r.set(static_cast<uint32_t>(row(c.id).slot), c.offset, c.value);
        EXPECT_TRUE(ops.has_params(&r.table, c.id));
        EXPECT_EQ(ops.is_enabled(&r.table), c.active);
    }
    // BLC runs without the grid-based record, the grid-based correction then counting as off.
    r = {};
    r.add(2);
    EXPECT_TRUE(h->kernels[250].ops.has_params(&r.table, 250));
    std::vector<uint8_t> d(4, 0xFF);
    ASSERT_EQ(h->kernels[250].ops.param_in_encode(&r.table, 0, d.data(), 4), ka_err_none);
    // In the control word bit 8 stands for the grid-based correction, bit 9 for BLC and bit 10 for
    // either of them. BLC alone therefore gives 0x600, the grid-based correction alone 0x500, and
    // both 0x700.
    EXPECT_EQ(word(d, 0) & 0x700, 0x600u);
}

TEST(P2pParamInTerminal, InactiveBlcKeepsOnlyItsControlWord)
{
    p2p_handle_ptr h;
    p2p_param_buffer buffer({{11700}, {46517}});
    buffer.set_u32(11700, 4, 1); // BLC bypassed
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    const ka_p2p_param_buffer desc = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(h, &desc, work.data()), ka_err_none);
    std::vector<uint8_t> terminal(1024);
    auto *t = reinterpret_cast<ka_qmz_terminal *>(terminal.data());
    ASSERT_EQ(ka_qmz_param_terminal_init(t, 0, 1024, true), 0);
    // The 36 bytes are the 4-byte control word and the 32-byte table, enough for the kernel when
    // it is active. The fill makes any write to the table's place visible.
    std::vector<uint8_t> payload(36, 0xFF);
    // Kernel index 1 of group 185 is BLC A.
    ASSERT_EQ(ka_p2p_param_in_terminal_encode(h, 185, 1, t, 0, payload.data(), 36, 0), ka_err_none);
    uint32_t control;
    std::memcpy(&control, payload.data(), 4);
    EXPECT_EQ(control & 0x700, 0x500u) << "grid-based on, BLC off";
    EXPECT_EQ(payload[4], 0xFF) << "the table takes no room";
}

} // namespace
