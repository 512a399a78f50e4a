// The registered kernels over field rows of one or more records: defect-pixel correction with its PEXT and SAM
// companions in both generations, BNLM 3.x, LCA 1.0.2 and YUV1 IEFD V4. The words their Parts give for chosen
// values, the bits each section leaves alone, decode as the inverse of encode, their activity tests, the section
// checks, and the input-system members writing what the processing-system ones write from the same values.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"
#include "p2p_param_fixture.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace
{

// Indices into the slots of the parameter table. Several kernels share a record: 286 and 287 both
// read slot 123, while 196, 197 and 198 all read slot 122 at different offsets.
constexpr uint32_t GD_DPC_2_1 = 123, PEXT_1_0 = 124, DPC_2_0 = 122, DISPARITY = 3, APPLY = 40, BNLM_3_0 = 80,
                   BNLM_3_2 = 81, LCA = 82, IEFD = 38;

// The slots each kernel reads.
const std::map<ka_p2p_kernel_id, std::vector<uint32_t>> kSlots = {
    {286, {GD_DPC_2_1}}, {287, {GD_DPC_2_1}}, {288, {PEXT_1_0}}, {196, {APPLY, DISPARITY, DPC_2_0}},
    {197, {DPC_2_0}},    {198, {DPC_2_0}},    {129, {BNLM_3_0}}, {285, {BNLM_3_2}},
    {184, {LCA}},        {261, {IEFD}},
};

// Adds to the shared fixture a way to supply the records of a kernel by its id, so a test need not
// repeat the slot numbers.
struct records : p2p_slot_records
{
    // Fills each listed record with one byte value. An id without an entry in kSlots makes at()
    // throw, so a kernel new to these tests needs its entry first.
    void give(ka_p2p_kernel_id id, uint8_t fill = 0)
    {
        for (uint32_t slot : kSlots.at(id))
            add(slot, fill);
    }
};

// The index counts 32-bit words, so word 128 starts at byte 512. The copy avoids reading a byte
// buffer through a wider pointer, and the caller must keep the index inside the buffer.
uint32_t word(const std::vector<uint8_t> &bytes, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + 4 * index, 4);
    return v;
}

// Selects which half of a kernel a case exercises: its param-in sections or its program sections.
enum kind : uint8_t
{
    IN,
    PROG
};

// The handle supplies the kernel table with operations and section sizes, while the records come
// from r. Nothing is parsed here, so the tests call the operations directly on r.table.
class P2pRecordKernels : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    records r;

    const ka_p2p_kernel_ops &ops(ka_p2p_kernel_id id)
    {
        return h->kernels[id].ops;
    }
    uint32_t size_of(ka_p2p_kernel_id id, kind k, uint32_t s)
    {
        return k == IN ? h->kernels[id].param_in_sizes[s] : h->kernels[id].program_sizes[s];
    }
    // Returns the error instead of checking it, for the tests that expect a refusal. The section
    // size is taken from d, so a vector of the wrong length tests the size check. The fragment
    // matters to program sections alone.
    ka_err encode_into(ka_p2p_kernel_id id, kind k, uint32_t s, std::vector<uint8_t> &d,
                       const ka_p2p_fragment_desc &fragment = {1920, 1080, 0, 0}, uint32_t fragment_index = 0)
    {
        const uint32_t size = static_cast<uint32_t>(d.size());
        if (k == IN)
            return ops(id).param_in_encode(&r.table, s, d.data(), size);
        uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
        return ops(id).program_encode(&r.table, id, s, &fragment, d.data(), size, 0, scratch, fragment_index);
    }
    // Encodes into a buffer of the section's registered size. The default fill of 0xFF makes bits
    // that the encoder leaves alone read as ones. A failure is recorded but does not stop the
    // test, and the buffer is returned as it stands.
    std::vector<uint8_t> encode(ka_p2p_kernel_id id, kind k, uint32_t s, uint8_t fill = 0xFF,
                                const ka_p2p_fragment_desc &fragment = {1920, 1080, 0, 0}, uint32_t fragment_index = 0)
    {
        std::vector<uint8_t> d(size_of(id, k, s), fill);
        EXPECT_EQ(encode_into(id, k, s, d, fragment, fragment_index), ka_err_none) << id << " " << s;
        return d;
    }
    // Writes the fields of d back into the records of r. The two decoders take their arguments in
    // a different order: the program one wants the kernel id first and the table last.
    ka_err decode(ka_p2p_kernel_id id, kind k, uint32_t s, const std::vector<uint8_t> &d)
    {
        const uint32_t size = static_cast<uint32_t>(d.size());
        return k == IN ? ops(id).param_in_decode(&r.table, s, d.data(), size)
                       : ops(id).program_decode(id, s, d.data(), size, &r.table);
    }
};

TEST_F(P2pRecordKernels, RecordsCarryTheirOperations)
{
    struct
    {
        ka_p2p_kernel_id id;
        // The expected text is the exact set of operations registered for a kernel. 287 and 198
        // lack PR, and the tests here encode param-in sections alone for them.
        const char *ops;
    } cases[] = {
        {286, "HE,PI,PR"}, {287, "HE,PI"},       {288, "HE,PI,PR,FC"}, {196, "HE,PI,PR"}, {197, "HE,PI,PR,FC"},
        {198, "HE,PI"},    {129, "HE,PI,PR,FC"}, {285, "HE,PI,PR,FC"}, {184, "HE,PI,PR"}, {261, "HE,PI,PR"},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(ka_p2p_kernel_ops_text(ka_p2p_kernel_ops_letters(ops(c.id))), c.ops) << c.id;
        EXPECT_TRUE(ka_p2p_registered_kernel_built(*ka_p2p_find_registered_kernel(c.id))) << c.id;
    }
}

// ---- Words for chosen values ------------------------------------------------------------------------------------

struct set_value
{
    uint32_t slot;
    // Byte offset into the slot's payload.
    uint32_t offset;
    // 64 bits wide, so that -1 and 0x80000000 can both be written in a table without narrowing.
    int64_t value;
};

// One masked word of one encoded section. The record starts as zeros and the listed values are set
// on top of it, so a field that a case doesn't mention is encoded from 0.
struct golden_case
{
    const char *name;
    ka_p2p_kernel_id id;
    std::vector<set_value> values;
    kind k;
    uint32_t section;
    // Index of a 32-bit word within the section, not a byte offset.
    uint32_t word;
    // Bits to compare. The expected value must have no bits outside the mask, or the case can't
    // pass.
    uint32_t mask;
    uint32_t expected; // the masked word
    // Ones show which bits the section keeps; cases that pass 0 instead read the written value
    // without kept bits around it.
    uint8_t fill = 0xFF;
    ka_p2p_fragment_desc fragment = {1920, 1080, 0, 0};
    uint32_t fragment_index = 0;
};

// The BNLM program cases start from X, the fragment's column plus the word at 644, and the shift s
// at 96. Column 13 with s = 3 gives 13 >> 3 = 1, square 1, and remainder 13 & 7 = 5. At X = -2048
// the quotient would be -256, whose square 65536 does not fit 16 bits, so X moves up by 8 to
// -2040: quotient -255, square 65025. X = -2047 moves the same way to -2039, while -2049 and 2048
// are left as they are.
const golden_case kGolden[] = {
    // GD-DPC 2.1
    {"knot 300 is written as 44", 286, {{GD_DPC_2_1, 4, 300}}, IN, 0, 128, 0xFF, 44},
    {"slope -1 is written as 0xFFFF", 286, {{GD_DPC_2_1, 32, -1}}, IN, 0, 130, 0xFFFFFFFF, 0xFFFF, 0},
    {"4-knot curve zeroes knots 4-7", 286, {}, IN, 0, 129, 0xFFFFFFFF, 0},
    {"4-knot curve keeps slope slot 3, zeroes 4-6, keeps 7", 286, {}, IN, 0, 131, 0xFFFFFFFF, 0xFFFF0000},
    {"... slope slots 4 and 5", 286, {}, IN, 0, 132, 0xFFFFFFFF, 0},
    {"... slope slot 6 zero, slot 7 kept", 286, {}, IN, 0, 133, 0xFFFFFFFF, 0xFFFF0000},
    {"8-knot curve writes slope slot 6 and keeps slot 7", 286, {}, IN, 0, 153, 0xFFFFFFFF, 0xFFFF0000},
    {"... and value slot 7", 286, {}, IN, 0, 157, 0xFFFFFFFF, 0xFFFF0000},
    {"disparity control in bits 0-1 of word 218, bits 2-3 kept", 286, {{GD_DPC_2_1, 0, 1}}, IN, 0, 218, 0xF, 0xD},
    {"signed 2-bit -2 is written as 10", 286, {{GD_DPC_2_1, 3536, -2}}, IN, 2, 18, 0x300, 0x200},
    {"enables in words 33 and 34",
     286,
     {{GD_DPC_2_1, 3688, 1}, {GD_DPC_2_1, 3696, 3}},
     IN,
     2,
     33,
     0xFFFFFFFF,
     0xFFFFFFFD},
    {"gain table entry 1 in bits 16-29", 286, {{GD_DPC_2_1, 784, 0x7ABC}}, IN, 1, 0, 0xFFFF0000, 0xFABC0000},
    {"frame width 8192 is written as 0", 286, {{GD_DPC_2_1, 3168, 8192}}, PROG, 0, 0, 0xFFFFFFFF, 0xE000FFFF},
    {"frame width 1920 in bits 16-28", 286, {{GD_DPC_2_1, 3168, 1920}}, PROG, 0, 0, 0x1FFF0000, 1920u << 16},
    {"row phase table from word 17", 286, {{GD_DPC_2_1, 524, 0x1234}}, PROG, 0, 17, 0xFFFF, 0x1234, 0},
    {"PAF area row end and flag",
     286,
     {{GD_DPC_2_1, 3316, 0x7FFF}, {GD_DPC_2_1, 3332, 0}},
     PROG,
     1,
     1,
     0xFFFF,
     0x7FFF,
     0},
    // GD-DPC PEXT
    {"enables and disparity control read 15",
     196,
     {{APPLY, 0, 1}, {APPLY, 4, 1}, {DISPARITY, 0, 3}},
     IN,
     0,
     218,
     0xF,
     0xF,
     0},
    {"third enable in bit 0 of word 219", 196, {{APPLY, 8, 1}, {DPC_2_0, 2888, 0}}, IN, 0, 219, 0xFF, 0x05},
    {"disparity curve from vyr_disparity", 196, {{DISPARITY, 4, 300}}, IN, 0, 128, 0xFF, 44},
    {"defect curve 4 from dpc_2_0 less 268", 196, {{DPC_2_0, 1240 - 268, 0x55}}, IN, 0, 168, 0xFF, 0x55},
    {"gain table at dpc_2_0 512", 196, {{DPC_2_0, 512, 0x1ABC}}, IN, 1, 0, 0xFFFF, 0xDABC},
    {"section 2 word 0 from dpc_2_0 3424", 196, {{DPC_2_0, 3424, 0}}, IN, 2, 0, 0x100, 0},
    {"fragment width 1920 in bits 16-29",
     196,
     {},
     PROG,
     0,
     0,
     0xFFFFFFFF,
     0xC000FFFF | (1920u << 16),
     0xFF,
     {1920, 1080, 0, 0}},
    {"fragment width 16384 is written as 0", 196, {}, PROG, 0, 0, 0x3FFF0000, 0, 0xFF, {16384, 1080, 0, 0}},
    {"entry pairs: row phase 0 and 1 in word 2",
     196,
     {{DPC_2_0, 256, 5}, {DPC_2_0, 260, 6}},
     PROG,
     0,
     2,
     0x3FFF3FFF,
     (6u << 16) | 5},
    {"entry pairs: row period 31 in word 64", 196, {{DPC_2_0, 384 + 124, 9}}, PROG, 0, 64, 0x3FFF0000, 9u << 16},
    {"PAF area from dpc_2_0 3196-3224",
     196,
     {{DPC_2_0, 3196, 0x1234}, {DPC_2_0, 3212, 0}},
     PROG,
     1,
     0,
     0xFFFF0000,
     0x12340000},
    // SAM
    {"SAM enable 2 is written as bit 0 = 0", 287, {{GD_DPC_2_1, 3300, 2}}, IN, 0, 0, 0xFFFFFFFF, 0xFFFFFFFE},
    {"SAM enable 1", 287, {{GD_DPC_2_1, 3300, 1}}, IN, 0, 0, 0xFFFFFFFF, 0x00000001, 0},
    {"DPC 2 SAM bit from dpc_2_0 3192", 198, {{DPC_2_0, 3192, 1}, {DPC_2_0, 3300, 0}}, IN, 0, 0, 0xFFFFFFFF, 1, 0},
    // PEXT
    {"mode 3 sets bits 0-1", 288, {{PEXT_1_0, 0, 3}}, IN, 0, 0, 3, 3, 0},
    {"mode 4 is written as 00, bits 6-31 kept", 288, {{PEXT_1_0, 0, 4}}, IN, 0, 0, 0xFFFFFFFF, 0xFFFFFFC0},
    {"controls in bits 2-5", 288, {{PEXT_1_0, 4, 1}, {PEXT_1_0, 16, 1}}, IN, 0, 0, 0x3F, 0x24, 0},
    {"flag 31 is bit 31 of section 1", 288, {{PEXT_1_0, 28 + 124, 1}}, IN, 1, 0, 0xFFFFFFFF, 0x80000000, 0},
    {"6-bit value, bits 6-31 kept", 288, {{PEXT_1_0, 156, 0x41}}, IN, 1, 1, 0xFFFFFFFF, 0xFFFFFFC1},
    {"program value 70000 is written as 4464",
     288,
     {{PEXT_1_0, 20, 70000}, {PEXT_1_0, 24, 2}},
     PROG,
     0,
     0,
     0xFFFFFFFF,
     (2u << 16) | 4464},
    {"DPC 2 PEXT fields 3032 bytes in", 197, {{DPC_2_0, 3032, 2}, {DPC_2_0, 3048, 1}}, IN, 0, 0, 0x3F, 0x22, 0},
    {"DPC 2 PEXT 6-bit value at 3188", 197, {{DPC_2_0, 3188, 7}}, IN, 1, 1, 0x3F, 7, 0},
    {"DPC 2 PEXT program values at 3052 and 3056",
     197,
     {{DPC_2_0, 3052, 70000}, {DPC_2_0, 3056, 1}},
     PROG,
     0,
     0,
     0xFFFFFFFF,
     (1u << 16) | 4464},
    // BNLM 3.x
    {"0x1FFF in the 12-bit field is written as 0xFFF", 129, {{BNLM_3_0, 12, 0x1FFF}}, IN, 0, 1, 0xFFFF, 0x0FFF, 0},
    {"signed -1 in 13 bits", 285, {{BNLM_3_2, 136, -1}}, IN, 0, 12, 0xFFFF, 0x1FFF, 0},
    {"bytes 35, 38 and 39 kept", 129, {}, IN, 0, 8, 0xFF000000, 0xFF000000},
    {"bits 18-31 of the u32 at byte 72 kept", 129, {{BNLM_3_0, 188, 0}}, IN, 0, 18, 0xFFFFFFFF, 0xFFFC0000},
    {"bytes 850-851 kept", 285, {}, IN, 0, 212, 0xFFFF0000, 0xFFFF0000},
    {"s = 3 at column 13: square 1, X' 13", 129, {{BNLM_3_0, 96, 3}}, PROG, 0, 1, 0xFFFF, 13, 0, {640, 480, 13, 0}},
    {"... rx 5", 129, {{BNLM_3_0, 96, 3}}, PROG, 0, 2, 0x7F, 5, 0, {640, 480, 13, 0}},
    {"X = -2048: square 65025", 129, {{BNLM_3_0, 96, 3}, {BNLM_3_0, 644, -2048}}, PROG, 0, 0, 0xFFFF, 65025},
    {"... X' = -2040", 129, {{BNLM_3_0, 96, 3}, {BNLM_3_0, 644, -2048}}, PROG, 0, 1, 0xFFFF, 0xF808},
    {"... rx 0, s in bits 16-18, spare bits kept",
     129,
     {{BNLM_3_0, 96, 3}, {BNLM_3_0, 644, -2048}},
     PROG,
     0,
     2,
     0xFFFFFFFF,
     0xFFFB8080},
    {"X = -2047: rx 1", 129, {{BNLM_3_0, 96, 3}, {BNLM_3_0, 644, -2047}}, PROG, 0, 2, 0x7F, 1},
    {"... X' = -2039", 129, {{BNLM_3_0, 96, 3}, {BNLM_3_0, 644, -2047}}, PROG, 0, 1, 0xFFFF, 0xF809},
    {"X = 2048: the square 65536 stores as 0", 129, {{BNLM_3_0, 96, 3}, {BNLM_3_0, 644, 2048}}, PROG, 0, 0, 0xFFFF, 0},
    {"X = -2049 is not adjusted", 129, {{BNLM_3_0, 96, 3}, {BNLM_3_0, 644, -2049}}, PROG, 0, 1, 0xFFFF, 0xF7FF},
    {"s = 0: rx 0, bx = X", 285, {{BNLM_3_2, 644, 100}}, PROG, 0, 0, 0xFFFF, 10000, 0, {640, 480, 0, 0}},
    {"Y from the row: s = 2, row 10, oy -1",
     285,
     {{BNLM_3_2, 96, 2}, {BNLM_3_2, 648, -1}},
     PROG,
     0,
     2,
     0x7F00,
     1u << 8,
     0,
     {640, 480, 0, 10}},
    {"s = 31 is a valid shift", 285, {{BNLM_3_2, 96, 31}, {BNLM_3_2, 644, -1}}, PROG, 0, 2, 0x7F, 0x7F, 0},
    // LCA 1.0.2
    {"fragment 0: X = -5, Y = 7",
     184,
     {{LCA, 28, -5}, {LCA, 32, 7}},
     PROG,
     0,
     0,
     0xFFFFFFFF,
     0xC007FFFB,
     0xFF,
     {640, 480, 640, 0}},
    {"fragment 1 at column 640: X = -360, Y = -10",
     184,
     {{LCA, 36, 1000}, {LCA, 40, 10}},
     PROG,
     0,
     0,
     0x3FFF3FFF,
     0x3FF63E98,
     0xFF,
     {640, 480, 640, 0},
     1},
    {"control word 0 bits 1-7, 9-15, 17-31 kept", 184, {}, IN, 0, 0, 0xFFFFFFFF, 0xFFFEFEFE},
    {"control word 2", 184, {{LCA, 5620, 0x7F}, {LCA, 5612, 5}}, IN, 0, 2, 0xFFFFFFFF, 0xFDE0FEFF},
    {"head byte 3 kept", 184, {{LCA, 5616, 5}}, IN, 1, 0, 0xFF000007, 0xFF000005},
    {"second block's signed row, -1", 184, {{LCA, 5544, -1}}, IN, 1, 43, 0xFFFF, 0x1FFF, 0},
    {"bytes 202-203 kept", 184, {}, IN, 1, 50, 0xFFFF0000, 0xFFFF0000},
    {"table 2, 0x1ABC is written as 0xABC", 184, {{LCA, 52, 0x1ABC}}, IN, 2, 0, 0xFFFFFFFF, 0xFFFFFABC},
    {"table 5, last word from 5232", 184, {{LCA, 5232, 0x123}}, IN, 5, 323, 0xFFF, 0x123},
    // YUV1 IEFD V4
    {"-1 at 156 is written as 511", 261, {{IEFD, 156, -1}}, IN, 2, 6, 0x1FF, 511, 0},
    {"-1 at 24 is written as 8191", 261, {{IEFD, 24, -1}}, IN, 2, 3, 0xFFFFFFFF, 0x1FFF, 0},
    {"flags as they stand", 261, {{IEFD, 0, 1}, {IEFD, 128, 1}}, IN, 0, 0, 0xFFFFFFFF, 0xFFFFFFF1},
    {"section 1 keeps bits 27-31 of word 0", 261, {}, IN, 1, 0, 0xF8000000, 0xF8000000},
    {"section 3 word 6", 261, {{IEFD, 580, 0x3FF}, {IEFD, 576, 1}}, IN, 3, 6, 0xFFFFFFFF, 0x83FF, 0},
    {"section 3 word 9 signed",
     261,
     {{IEFD, 556, -1}, {IEFD, 560, 0}, {IEFD, 564, -2}},
     IN,
     3,
     9,
     0xFFFFFFFF,
     0xFF0001FF,
     0},
    {"program coordinates, spare bits kept", 261, {{IEFD, 76, -1}, {IEFD, 80, 2}}, PROG, 0, 0, 0xFFFFFFFF, 0xC002FFFF},
    {"program 26-bit value", 261, {{IEFD, 88, 0x7FFFFFF}}, PROG, 0, 2, 0xFFFFFFFF, 0xFFFFFFFF},
};

// Runs the table above, with one encode per case.
TEST_F(P2pRecordKernels, GoldenWords)
{
    for (const golden_case &c : kGolden)
    {
        // Clears payloads and slot pointers together, so that values set for one case can't reach
        // the next.
        r = {};
        r.give(c.id);
        for (const set_value &v : c.values)
            r.set(v.slot, v.offset, v.value);
        const std::vector<uint8_t> d = encode(c.id, c.k, c.section, c.fill, c.fragment, c.fragment_index);
        // Bits outside the mask are not compared, so a case says nothing about the rest of its
        // word.
        EXPECT_EQ(word(d, c.word) & c.mask, c.expected) << c.name;
    }
}

TEST_F(P2pRecordKernels, ProgramWordsFollowTheFragment)
{
    // GD-DPC PEXT: two fragments of different widths differ only in bits 16-29 of word 0.
    r.give(196, 0x5A);
    const std::vector<uint8_t> a = encode(196, PROG, 0, 0xFF, {1920, 1080, 0, 0}, 0);
    const std::vector<uint8_t> b = encode(196, PROG, 0, 0xFF, {1280, 1080, 1920, 0}, 1);
    // The XOR cancels the kept and the equal bits and leaves the difference of the widths: 1920 ^
    // 1280 = 0x280, which becomes 0x02800000 after the shift.
    EXPECT_EQ(word(a, 0) ^ word(b, 0), ((1920u ^ 1280u) & 0x3FFF) << 16);
    // From byte 4 on the payloads must match, although the fragments also differ in position and
    // index.
    EXPECT_TRUE(std::equal(a.begin() + 4, a.end(), b.begin() + 4));
    // GD-DPC 2.1, PEXT 1 and IEFD V4 give every fragment the same payload.
    for (ka_p2p_kernel_id id : {286, 288, 261})
    {
        r = {};
        r.give(id, 0x33);
        // The two encodes differ in size, position and index, so a program section that used one
        // of these would differ as well.
        for (uint32_t s = 0; s < h->kernels[id].program_count; ++s)
            EXPECT_EQ(encode(id, PROG, s, 0xFF, {640, 480, 0, 0}, 0), encode(id, PROG, s, 0xFF, {320, 240, 640, 8}, 2))
                << id;
    }
    // LCA: every fragment after the first takes its start less the record's centre.
    r = {};
    r.give(184);
    // Offsets 36 and 40 hold the centre. Fragment 2 starts at column 1280, so X = 1280 - 100 =
    // 1180; Y is 0 - 0, which leaves the upper half of the word zero.
    r.set(LCA, 36, 100);
    r.set(LCA, 40, 0);
    EXPECT_EQ(word(encode(184, PROG, 0, 0, {640, 480, 1280, 0}, 2), 0), 1180u);
}

// The word at 96 is used as a shift count, and in C++ a 32-bit value may be shifted by 0 to 31
// only. Anything else has to be refused before the shift is done.
TEST_F(P2pRecordKernels, BnlmShiftOutsideItsRangeIsRefused)
{
    r.give(285);
    // The first value past the range, one well past it, and two that are negative when read as a
    // signed 32-bit word.
    for (int64_t s : {int64_t{32}, int64_t{40}, int64_t{-1}, int64_t{0x80000000}})
    {
        r.set(BNLM_3_2, 96, s);
        // 12 bytes is the right size for this section, so the refusal can come from the shift
        // alone. The pattern shows that the refusal comes before the first write.
        std::vector<uint8_t> d(12, 0xA5);
        EXPECT_EQ(encode_into(285, PROG, 0, d), ka_err_argument) << s;
        EXPECT_EQ(d, std::vector<uint8_t>(12, 0xA5)) << s;
    }
    // 31 is the upper end of the range and must still be accepted.
    r.set(BNLM_3_2, 96, 31);
    std::vector<uint8_t> d(12, 0xA5);
    EXPECT_EQ(encode_into(285, PROG, 0, d), ka_err_none);
}

TEST_F(P2pRecordKernels, BnlmVersionsDifferInTheirSlotAlone)
{
    // A fixed seed gives the same record on each run, so a failure can be repeated.
    std::mt19937 random(95);
    r.add(BNLM_3_0);
    for (uint8_t &b : r.payloads[BNLM_3_0])
        b = static_cast<uint8_t>(random());
    // A random word here would nearly always be outside 0 to 31, and the program encode below
    // would be refused.
    r.set(BNLM_3_0, 96, 5);
    r.add(BNLM_3_2) = r.payloads[BNLM_3_0];
    // Assigning to the vector may give it new storage, so the slot pointer is set again. Without
    // this the table could still point at the old bytes.
    r.table.slots[BNLM_3_2] = r.payloads[BNLM_3_2].data();
    EXPECT_EQ(encode(129, IN, 0), encode(285, IN, 0));
    // A start away from the origin makes the position part of the comparison too.
    EXPECT_EQ(encode(129, PROG, 0, 0, {640, 480, 1234, 77}), encode(285, PROG, 0, 0, {640, 480, 1234, 77}));
}

// ---- Activity --------------------------------------------------------------------------------------------------

TEST_F(P2pRecordKernels, ActivityTests)
{
    // The tests for activity differ by kernel. 286, 287 and 196 are active for 1 but not for 2,
    // while 288 is active for 3 and 4 as well. 129, 285 and 184 are active at 0 and inactive when
    // the word is set. 197 is active even with 0 in the first word of its fields, where 288, with
    // the same layout, is not.
    struct
    {
        ka_p2p_kernel_id id;
        uint32_t slot;
        uint32_t offset;
        int64_t value;
        bool active;
    } cases[] = {
        {286, GD_DPC_2_1, 3688, 1, true},
        {286, GD_DPC_2_1, 3688, 0, false},
        {286, GD_DPC_2_1, 3688, 2, false},
        {287, GD_DPC_2_1, 3300, 1, true},
        {287, GD_DPC_2_1, 3300, 2, false},
        {288, PEXT_1_0, 0, 0, false},
        {288, PEXT_1_0, 0, 3, true},
        {288, PEXT_1_0, 0, 4, true},
        {196, APPLY, 0, 1, true},
        {196, APPLY, 0, 2, false},
        {197, DPC_2_0, 3032, 0, true},
        {198, APPLY, 0, 1, true},
        {198, APPLY, 0, 2, false},
        {129, BNLM_3_0, 4, 0, true},
        {129, BNLM_3_0, 4, 1, false},
        {285, BNLM_3_2, 4, 2, false},
        {184, LCA, 8, 0, true},
        {184, LCA, 8, 1, false},
        {261, IEFD, 0, 1, true},
        {261, IEFD, 0, 0, false},
    };
    for (const auto &c : cases)
    {
        r = {};
        // Checked before the records are given, because presence has to fail on an empty table
        // whatever the values would be.
        EXPECT_FALSE(ops(c.id).has_params(&r.table, c.id)) << c.id;
        r.give(c.id);
        // The activity test of 198 reads the APPLY record, which kSlots leaves out because
        // encoding does not need it. It must exist before the value is set in it.
        if (c.id == 198)
            r.add(APPLY);
        r.set(c.slot, c.offset, c.value);
        // Presence does not depend on the value, so it holds for the inactive cases as well.
        EXPECT_TRUE(ops(c.id).has_params(&r.table, c.id)) << c.id;
        EXPECT_EQ(ops(c.id).is_enabled(&r.table), c.active) << c.id << " " << c.offset << "=" << c.value;
    }
}

TEST_F(P2pRecordKernels, GdDpcPextNeedsAllThreeRecords)
{
    // Supplies all three records and takes one away, so each of them is shown to be needed on its
    // own.
    for (uint32_t missing : {APPLY, DISPARITY, DPC_2_0})
    {
        r = {};
        r.give(196);
        r.remove(missing);
        EXPECT_FALSE(ops(196).has_params(&r.table, 196)) << missing;
        std::vector<uint8_t> d(880, 0xA5);
        // Section and size are right here, so the answer is ka_err_argument for the absent record
        // and not the ka_err_not_found of a wrong section. The buffer must stay as it was.
        EXPECT_EQ(ops(196).param_in_encode(&r.table, 0, d.data(), 880), ka_err_argument) << missing;
        EXPECT_EQ(d, std::vector<uint8_t>(880, 0xA5));
    }
}

TEST_F(P2pRecordKernels, DpcSamWithoutApplyCorrectionIsNotActive)
{
    // Supplies the DPC_2_0 record and nothing else, so the kernel has its parameters but the
    // activity test finds no APPLY record and answers no.
    r.give(198);
    EXPECT_TRUE(ops(198).has_params(&r.table, 198));
    EXPECT_FALSE(ops(198).is_enabled(&r.table));
    r.set(DPC_2_0, 3192, 1);
    // Encoding still works for the inactive kernel and takes its bit from the word at 3192.
    EXPECT_EQ(word(encode(198, IN, 0, 0), 0), 1u) << "the payload needs no applycorrection record";
}

TEST(P2pRecordKernelTerminal, InactiveIefdLaysOutItsProgramOnly)
{
    p2p_handle_ptr h;
    p2p_param_buffer buffer({{7320}});
    // Word 0 is the one that the activity test of 261 reads; 0 makes the kernel inactive although
    // its record is there.
    buffer.set_u32(7320, 0, 0);
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    const ka_p2p_param_buffer desc = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(h, &desc, work.data()), ka_err_none);
    // Raw storage for the terminal. Its size is passed to the init call again, so the two numbers
    // have to change together.
    std::vector<uint8_t> terminal(1024);
    auto *t = reinterpret_cast<ka_qmz_terminal *>(terminal.data());
    ASSERT_EQ(ka_qmz_param_terminal_init(t, 0, 1024, true), 0);
    std::vector<uint8_t> payload(220, 0xEE);
    // Group 1 maps kernel indices to kernel ids as they stand.
    ASSERT_EQ(ka_p2p_param_in_terminal_encode(h, 1, 261, t, 0, payload.data(), 220, 0), ka_err_none);
    // The encode succeeds but lays out its four param-in sections with size 0, so an inactive
    // kernel takes no payload space.
    for (uint32_t s = 0; s < 4; ++s)
    {
        ka_qmz_param_section section;
        // The section descriptor is copied out of the byte buffer, which avoids relying on its
        // alignment there.
        std::memcpy(&section, ka_qmz_param_terminal_get_section(t, s), sizeof section);
        EXPECT_EQ(section.memory_size, 0u) << s;
    }
    // The pattern shows that no payload byte was written.
    EXPECT_EQ(payload, std::vector<uint8_t>(220, 0xEE));
    // The program section is marked as needed even when the kernel is inactive, and it keeps its
    // full 12 bytes.
    EXPECT_EQ(h->kernels[261].program_always[0], 1);
    EXPECT_EQ(h->kernels[261].program_sizes[0], 12);
}

// ---- Section checks --------------------------------------------------------------------------------------------

TEST_F(P2pRecordKernels, SectionsOtherThanTheKernelsAreRefused)
{
    // The cases combine a real section with a wrong size, often one byte off such as 879 or 851,
    // or a size with a section that does not take it. ~0u tests that the largest index is refused
    // as well.
    struct
    {
        ka_p2p_kernel_id id;
        kind k;
        uint32_t section;
        uint32_t size;
    } cases[] = {
        {286, IN, 1, 140},  {286, IN, 3, 880},  {286, IN, 2, 132},   {286, IN, 0, 879},  {286, PROG, 0, 8},
        {286, PROG, 2, 8},  {196, IN, 2, 140},  {196, PROG, 0, 261}, {287, IN, 1, 4},    {287, IN, 0, 8},
        {288, IN, 1, 4},    {288, IN, 2, 8},    {288, PROG, 0, 5},   {288, PROG, 1, 4},  {197, IN, 0, 8},
        {198, IN, 0, 3},    {129, IN, 1, 852},  {129, IN, 0, 851},   {285, PROG, 0, 11}, {285, PROG, 0, 13},
        {184, IN, 6, 1296}, {184, IN, ~0u, 12}, {184, IN, 2, 1295},  {184, IN, 1, 12},   {184, PROG, 0, 8},
        {261, IN, 4, 52},   {261, IN, 3, 24},   {261, PROG, 1, 12},  {261, PROG, 0, 16},
    };
    for (const auto &c : cases)
    {
        r = {};
        r.give(c.id);
        // The 16 extra bytes lie beyond the size that is passed, so a write past the end is seen
        // in the comparison instead of damaging memory.
        std::vector<uint8_t> d(c.size + 16, 0xA5);
        const std::vector<uint8_t> before = d;
        uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
        const ka_p2p_fragment_desc f{640, 480, 0, 0};
        const ka_err e = c.k == IN
                             ? ops(c.id).param_in_encode(&r.table, c.section, d.data(), c.size)
                             : ops(c.id).program_encode(&r.table, c.id, c.section, &f, d.data(), c.size, 0, scratch, 0);
        EXPECT_EQ(e, ka_err_not_found) << c.id << " " << c.section << "/" << c.size;
        EXPECT_EQ(d, before);
        // Decode must refuse the same pairs as encode, with the same error.
        const ka_err back = c.k == IN ? ops(c.id).param_in_decode(&r.table, c.section, d.data(), c.size)
                                      : ops(c.id).program_decode(c.id, c.section, d.data(), c.size, &r.table);
        EXPECT_EQ(back, ka_err_not_found) << c.id << " " << c.section << "/" << c.size;
    }
}

// ---- Decode as the inverse ---------------------------------------------------------------------------------------

TEST_F(P2pRecordKernels, SignedFieldsComeBackSignExtended)
{
    struct
    {
        ka_p2p_kernel_id id;
        kind k;
        uint32_t section;
        uint32_t slot;
        uint32_t offset;
        int64_t value;
        // The value expected after the round trip. It differs from the input where the field is
        // narrower or unsigned: 70000 returns as 70000 - 65536 = 4464, 300 as 44, and -1 in an
        // unsigned 13-bit field as 8191.
        int32_t back;
    } cases[] = {
        {286, IN, 0, GD_DPC_2_1, 32, -1, -1},
        {286, IN, 2, GD_DPC_2_1, 3536, -2, -2},
        {286, IN, 2, GD_DPC_2_1, 3488, -1024, -1024},
        {196, IN, 2, DPC_2_0, 3432, -2, -2},
        {196, IN, 0, DISPARITY, 72, -300, -300},
        {129, IN, 0, BNLM_3_0, 736, -65536, -65536},
        {184, IN, 1, LCA, 5360, -4096, -4096},
        {261, IN, 2, IEFD, 156, -1, -1},
        {261, IN, 2, IEFD, 24, -1, 8191},
        {261, PROG, 0, IEFD, 80, -8192, -8192},
        {288, PROG, 0, PEXT_1_0, 20, 70000, 4464},
        {286, IN, 0, GD_DPC_2_1, 4, 300, 44},
    };
    for (const auto &c : cases)
    {
        r = {};
        r.give(c.id);
        r.set(c.slot, c.offset, c.value);
        // The fill is 0, so neighbouring bits are clear and a negative result must come from sign
        // extension in the decoder.
        const std::vector<uint8_t> d = encode(c.id, c.k, c.section, 0);
        // Overwrites the source value, so the one read back can only have come from the section.
        r.set(c.slot, c.offset, 0x5A5A5A5A);
        ASSERT_EQ(decode(c.id, c.k, c.section, d), ka_err_none);
        EXPECT_EQ(r.get(c.slot, c.offset), c.back) << c.id << " " << c.offset;
    }
}

TEST_F(P2pRecordKernels, ProgramDecodersRestoreWhatTheSectionHolds)
{
    // BNLM: the squares and remainders go to words the encoder never reads, the starts sign-extended.
    r.give(129);
    r.set(BNLM_3_0, 96, 3);
    r.set(BNLM_3_0, 644, -2048);
    // Row 40 with s = 3 gives the quotient 40 >> 3 = 5 and the remainder 0.
    const std::vector<uint8_t> d = encode(129, PROG, 0, 0, {640, 480, 0, 40});
    ASSERT_EQ(decode(129, PROG, 0, d), ka_err_none);
    // The squares are 255 * 255 = 65025 for the column and 5 * 5 = 25 for the row.
    EXPECT_EQ(r.get(BNLM_3_0, 88), 65025);
    EXPECT_EQ(r.get(BNLM_3_0, 92), 25);
    // The start comes back as the adjusted -2040 and not as the -2048 that was set, because the
    // section holds the adjusted value. Decode does not restore the original record here.
    EXPECT_EQ(r.get(BNLM_3_0, 644), -2040);
    EXPECT_EQ(r.get(BNLM_3_0, 648), 40);
    EXPECT_EQ(r.get(BNLM_3_0, 656), 0);
    EXPECT_EQ(r.get(BNLM_3_0, 652), 0);
    EXPECT_EQ(r.get(BNLM_3_0, 96), 3);
    // LCA: the word back into the first fragment's position.
    r = {};
    r.give(184);
    r.set(LCA, 36, 1000);
    r.set(LCA, 40, 10);
    const std::vector<uint8_t> l = encode(184, PROG, 0, 0, {640, 480, 640, 0}, 1);
    ASSERT_EQ(decode(184, PROG, 0, l), ka_err_none);
    // 640 - 1000 = -360 and 0 - 10 = -10. The section holds these differences, not the centre, so
    // they go to offsets 28 and 32, from which fragment 0 takes its position directly.
    EXPECT_EQ(r.get(LCA, 28), -360);
    EXPECT_EQ(r.get(LCA, 32), -10);
    // GD-DPC PEXT: the fragment width into dpc_2_0 2900, which no encoder reads.
    r = {};
    r.give(196);
    const std::vector<uint8_t> p = encode(196, PROG, 0, 0, {1280, 1080, 0, 0});
    ASSERT_EQ(decode(196, PROG, 0, p), ka_err_none);
    EXPECT_EQ(r.get(DPC_2_0, 2900), 1280);
}

// The sections left out of the table below are program section 0 of 196, 129, 285 and 184. Their
// words depend on the fragment, so their decoders can't give back the record alone.
struct round_trip_case
{
    ka_p2p_kernel_id id;
    kind k;
    uint32_t section;
};

// Every section whose decoder inverts its encoder (the fragment-dependent program sections excepted).
const round_trip_case kRoundTrips[] = {
    {286, IN, 0}, {286, IN, 1},   {286, IN, 2},   {286, PROG, 0}, {286, PROG, 1}, {196, IN, 0},
    {196, IN, 1}, {196, IN, 2},   {196, PROG, 1}, {287, IN, 0},   {198, IN, 0},   {288, IN, 0},
    {288, IN, 1}, {288, PROG, 0}, {197, IN, 0},   {197, IN, 1},   {197, PROG, 0}, {129, IN, 0},
    {285, IN, 0}, {184, IN, 0},   {184, IN, 1},   {184, IN, 2},   {184, IN, 3},   {184, IN, 4},
    {184, IN, 5}, {261, IN, 0},   {261, IN, 1},   {261, IN, 2},   {261, IN, 3},   {261, PROG, 0},
};

// A random section read back gives a record of in-range values; encoding that record into a destination of 0xFF
// reproduces every bit the section carries, keeps every other bit, and reads back as the same record. Record words
// that no section carries keep what they held.
TEST_F(P2pRecordKernels, EverySectionRoundTrips)
{
    std::mt19937 random(2026);
    for (const round_trip_case &c : kRoundTrips)
    {
        r = {};
        // The pattern marks the record words that no field of this section writes, so they take
        // part in the final comparison unchanged.
        r.give(c.id, 0x5A);
        const uint32_t size = size_of(c.id, c.k, c.section);
        std::vector<uint8_t> a(size);
        for (uint8_t &b : a)
            b = static_cast<uint8_t>(random());
        ASSERT_EQ(decode(c.id, c.k, c.section, a), ka_err_none) << c.id << " " << c.section;
        // A copy, because r is cleared and refilled further down.
        const std::map<uint32_t, std::vector<uint8_t>> decoded = r.payloads;
        // The same record is encoded over ones and over zeros. A bit that comes out different was
        // not written.
        const std::vector<uint8_t> ones = encode(c.id, c.k, c.section, 0xFF);
        const std::vector<uint8_t> zeros = encode(c.id, c.k, c.section, 0x00);
        // Written bits are those the fill does not show through; constants are written bits that hold 0 whatever
        // the record says.
        r = {};
        // A record of ones finds the written bits that follow the record; those that still come
        // out as 0 are constants and can't be expected to match the random input.
        r.give(c.id, 0xFF);
        const std::vector<uint8_t> all = encode(c.id, c.k, c.section, 0x00);
        for (uint32_t i = 0; i < size; ++i)
        {
            // A kept bit reads 1 over ones and 0 over zeros, so the XOR is 1 and the bit counts as
            // not written. A written bit reads the same in both, so the XOR is 0.
            const uint8_t written = static_cast<uint8_t>(~(ones[i] ^ zeros[i]));
            const uint8_t carried = written & all[i];
            // Bits that the record controls must equal the random bits that were decoded at the
            // start.
            ASSERT_EQ(ones[i] & carried, a[i] & carried) << c.id << " " << c.section << " byte " << i;
            // Bits that are not written must still show the 1 they were filled with.
            ASSERT_EQ(ones[i] | written, 0xFF) << c.id << " " << c.section << " byte " << i;
        }
        r.payloads = decoded;
        // The payloads were replaced by copies, so the slot pointers have to follow them to the
        // new storage.
        for (const auto &[slot, bytes] : r.payloads)
            r.table.slots[slot] = r.payloads[slot].data();
        // Spare bits are ones here but were random in the first decode. An equal record shows that
        // the decoder ignores them.
        ASSERT_EQ(decode(c.id, c.k, c.section, ones), ka_err_none);
        EXPECT_EQ(r.payloads, decoded) << c.id << " " << c.section;
    }
}

TEST_F(P2pRecordKernels, WordsNoSectionCarriesAreLeftAlone)
{
    // gd_dpc_2_1 3700, and the dpc_2_0, vyr_disparity and vyr_applycorrection words GD-DPC PEXT does not carry.
    struct
    {
        // Some of these words belong to a companion that shares the record: 3300 is read by 287,
        // 3032 by 197 and 3192 by 198. Decoding the correction kernel must not overwrite them.
        ka_p2p_kernel_id id;
        uint32_t slot;
        uint32_t offset;
    } cases[] = {{286, GD_DPC_2_1, 3700}, {286, GD_DPC_2_1, 3300}, {196, DPC_2_0, 3228}, {196, DISPARITY, 268},
                 {196, APPLY, 12},        {196, DPC_2_0, 3032},    {196, DPC_2_0, 3192}};
    for (const auto &c : cases)
    {
        r = {};
        r.give(c.id, 0x5A);
        for (uint32_t s = 0; s < h->kernels[c.id].param_in_count; ++s)
        {
            std::vector<uint8_t> d(size_of(c.id, IN, s));
            // The values vary by position, so fields decoded from different bytes get different
            // contents.
            for (size_t i = 0; i < d.size(); ++i)
                d[i] = static_cast<uint8_t>(i * 7);
            ASSERT_EQ(decode(c.id, IN, s, d), ka_err_none);
        }
        // The program sections are decoded as well, so the words are shown to survive both halves
        // of the kernel.
        for (uint32_t s = 0; s < h->kernels[c.id].program_count; ++s)
            ASSERT_EQ(decode(c.id, PROG, s, std::vector<uint8_t>(size_of(c.id, PROG, s), 0x77)), ka_err_none);
        EXPECT_EQ(static_cast<uint32_t>(r.get(c.slot, c.offset)), 0x5A5A5A5Au) << c.id << " " << c.offset;
    }
}

// Every 32-bit value of the IEFD V4 and LCA records is carried by exactly one section (LCA 28 and 32 by the
// program alone), and the BNLM record's words other than the program's seven.
TEST_F(P2pRecordKernels, RecordWordsAreCarriedOnce)
{
    struct
    {
        ka_p2p_kernel_id id;
        uint32_t slot;
        // Byte offsets of the words that param-in must leave alone; they are the ones the program
        // section carries.
        std::vector<uint32_t> not_in_param_in;
    } cases[] = {
        {261, IEFD, {76, 80, 84, 88}},
        {184, LCA, {28, 32}},
        {129, BNLM_3_0, {88, 92, 96, 644, 648, 652, 656}},
    };
    for (const auto &c : cases)
    {
        const uint32_t words = ka_p2p_slot_payload_size(c.slot) / 4;
        std::vector<uint32_t> hits(words, 0);
        for (uint32_t s = 0; s < h->kernels[c.id].param_in_count; ++s)
        {
            // Each section starts from a fresh record, so a changed word can be put down to that
            // section.
            r = {};
            r.give(c.id, 0x5A);
            ASSERT_EQ(decode(c.id, IN, s, std::vector<uint8_t>(size_of(c.id, IN, s), 0)), ka_err_none);
            // Decoding a section of zeros sets its fields to 0, so a word that no longer holds the
            // pattern was written. The comparison adds 1 or 0 to the count.
            for (uint32_t w = 0; w < words; ++w)
                hits[w] += r.get(c.slot, 4 * w) != 0x5A5A5A5A;
        }
        for (uint32_t w = 0; w < words; ++w)
        {
            const bool program = std::count(c.not_in_param_in.begin(), c.not_in_param_in.end(), 4 * w) != 0;
            // 0 where the word is the program's, otherwise exactly 1. A 0 elsewhere means a field
            // no section carries, and a 2 means that two sections write the same word.
            EXPECT_EQ(hits[w], program ? 0u : 1u) << c.id << " byte " << 4 * w;
        }
    }
}

// The input-system kernels write what the processing-system ones write when their records hold the same values at
// the mapped offsets.
TEST_F(P2pRecordKernels, InputSystemTwinsWriteTheSameLayouts)
{
    std::mt19937 random(196);
    r.give(286);
    for (uint8_t &b : r.payloads[GD_DPC_2_1])
        b = static_cast<uint8_t>(random());
    // The reference stays valid while more slots are added, because inserting into a std::map does
    // not move its other elements.
    const std::vector<uint8_t> &g = r.payloads[GD_DPC_2_1];
    r.give(196);
    // Copies 264 bytes, from 4 to 267, at the same offsets. Word 0, the disparity control, is left
    // out because the two generations place it differently.
    std::memcpy(r.payloads[DISPARITY].data() + 4, g.data() + 4, 264 - 4 + 4);
    // The rest of the record moves in three pieces with different distances. Bytes 268 to 3299 go
    // down by 268 and end at 3031; the 160 bytes of PEXT fields come next in DPC_2_0 and have no
    // counterpart in this source.
    std::memcpy(r.payloads[DPC_2_0].data(), g.data() + 268, 3300 - 268);
    // 36 bytes from 3300 go to 3192, a distance of 108. They include the SAM word at the start,
    // which 287 and 198 compare further down.
    std::memcpy(r.payloads[DPC_2_0].data() + 3192, g.data() + 3300, 3336 - 3300);
    // From 3336 the distance is 104, because DPC_2_0 has one more word, at 3228, that is skipped
    // here.
    std::memcpy(r.payloads[DPC_2_0].data() + 3232, g.data() + 3336, 3688 - 3336);
    for (uint32_t s = 0; s < 3; ++s)
    {
        std::vector<uint8_t> a = encode(286, IN, s), b = encode(196, IN, s);
        if (s == 0)
            for (auto *v : {&a, &b})
            {
                // Word 218 bits 0-3 and word 219 bit 0 are each generation's own.
                (*v)[4 * 218] |= 0x0F;
                (*v)[4 * 219] |= 0x01;
            }
        // Section 2 of 286 also has enables in words 33 and 34, and the section of 196 has another
        // size. Cutting a to the length of b limits the comparison to the part they share.
        a.resize(b.size());
        EXPECT_EQ(a, b) << s;
    }
    EXPECT_EQ(encode(286, PROG, 1), encode(196, PROG, 1));
    r.payloads[DPC_2_0][3192] = g[3300];
    EXPECT_EQ(encode(287, IN, 0), encode(198, IN, 0));
    r.give(288);
    for (uint8_t &b : r.payloads[PEXT_1_0])
        b = static_cast<uint8_t>(random());
    // The 160 bytes are the PEXT record up to and including its word at 156. They end at 3192,
    // right before the SAM word, so that one is left as it was.
    std::memcpy(r.payloads[DPC_2_0].data() + 3032, r.payloads[PEXT_1_0].data(), 160);
    for (uint32_t s = 0; s < 2; ++s)
        EXPECT_EQ(encode(288, IN, s), encode(197, IN, s)) << s;
    // The program values follow the same shift: 20 and 24 in the one record are 3052 and 3056 in
    // the other.
    EXPECT_EQ(encode(288, PROG, 0), encode(197, PROG, 0));
}

} // namespace
