// The encoders the library keeps for its other platforms, reached only through the core's dispatchers by kernel
// id: the defect-pixel family over the 1.1 and 1.3 records, linearisation to HDR, DRC 2, TNR5.3 and 5.3.1,
// RGB-IR 2.1 and YUV1 IEFD WUB and V3.1. Golden values into a ones-filled destination, the section-size and
// status rules on their limits, the pattern table's list walk, and the descriptor table that keeps them unreached.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

// Drives the encoders with small hand-built records and checks the bytes, statuses and sizes that
// come back. Most tests put words into the fixture's slot records, call encode(), which hands the
// record table to the handle and picks the param-in or program dispatcher, and then inspect the
// returned buffer. The buffer's prefill is part of each check: bits still holding it were not
// written, so gaps and refusals can be told from written zeros. Records persist within one test,
// so the loops over tables of cases must undo or rebuild what a case changed before the next one
// runs. The last two tests need no records and read the kernel and program-group descriptors
// instead.
constexpr uint32_t kDpc11 = 51, kDpc13 = 52, kDisparity = 3, kApply = 40, kIefd = 38, kTnr53 = 119, kTnr531 = 120,
                   kLinearisation = 169, kDrc2 = 172, kRgbIr = 173;
// Byte offsets in the 1.1 and 1.3 records.
constexpr uint32_t kExtensionFlag = 4 * 2975, kFrameWidth = 4 * 2979;

// Short names keep the case tables below readable. NoProgramGroupReachesThePeripheryEncoders lists
// these same twelve ids, so an id added here for a new encoder belongs in that set too.
constexpr ka_p2p_kernel_id DPC_1_1 = KA_P2P_ISYS_KERNEL_ID_DPC_1_1, PEXT = KA_P2P_ISYS_KERNEL_ID_DPC_PEXT_1_1,
                           DPC_1_1_1 = KA_P2P_ISYS_KERNEL_ID_DPC_1_1_1, DPC_1_3 = KA_P2P_ISYS_KERNEL_ID_DPC_1_3,
                           TO_1_0_1 = KA_P2P_ISYS_KERNEL_ID_DPC_1_1_TO_1_0_1,
                           LIN = KA_P2P_PSYS_KERNEL_ID_LINEARIZATION2HDR, DRC2 = KA_P2P_PSYS_KERNEL_ID_DRC_2,
                           TNR = KA_P2P_PSYS_KERNEL_ID_TNR5_3, TNR1 = KA_P2P_PSYS_KERNEL_ID_TNR5_3_1,
                           RGBIR = KA_P2P_ISYS_KERNEL_ID_RGBIR_2_1, WUB = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_WUB,
                           V31 = KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1;

// Selects the dispatcher in encode() and the size query in the extension test: PI is the param-in
// terminal, and a value other than PI is taken as the program terminal.
constexpr uint8_t PI = 0, PR = 1;

// One record word to set before encoding. The offset is in bytes from the start of the slot's
// payload, so word n is written as 4 * n. The value is signed because several cases need negative
// words, such as the origin of -960.
struct word_set
{
    uint32_t slot, offset;
    int64_t value;
};

// Holds the slot records and the handle the encoders read them through. Googletest builds a new
// fixture object for each test, so a changed or removed record cannot reach another test, but it
// does stay for the later cases of the same test.
class P2pPeriphery : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // These are the slots the encoders under test read. The defect-pixel kernels need more
        // than their own record: AMissingRecordAnswers8 shows 1.1 refusing to encode without
        // kDisparity or kApply.
        for (uint32_t s : {kDpc11, kDpc13, kDisparity, kApply, kIefd, kTnr53, kTnr531, kLinearisation, kDrc2, kRgbIr})
            r.add(s);
    }

    // A section through the kernel-id dispatcher of its terminal, into a destination prefilled with `fill`.
    std::vector<uint8_t> encode(ka_p2p_kernel_id id, uint8_t kind, uint32_t section, uint32_t size, ka_err *status,
                                ka_p2p_fragment_desc fragment = {640, 480, 0, 0}, uint8_t fill = 0xFF)
    {
        std::vector<uint8_t> out(size, fill);
        // The table is copied into the handle on each call, so that a slot removed from or added
        // to r since the last call is seen by the dispatcher.
        h->params = r.table;
        // Zeroed again for each call, so nothing a program encoder leaves in the scratch area can
        // influence the next section.
        uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
        *status = kind == PI ? ka_p2p_param_in_encode_kernel(&h->params, id, section, out.data(), size)
                             : ka_p2p_program_encode_kernel(h, id, section, &fragment, out.data(), size, scratch, 0, 1);
        return out;
    }

    // Owns the payload bytes, while r.table holds pointers to them. The handle's copy of the table
    // therefore stays usable only as long as the payloads are neither removed nor moved.
    p2p_slot_records r;
    p2p_handle_ptr h;
};

// Reads a field of up to 32 bits, least significant byte first, starting `low` bits above byte
// `at`. For example at 2, low 2, width 14 reads bits 18 to 31 of the 32-bit word at byte 0.
uint32_t bits_at(const std::vector<uint8_t> &bytes, uint32_t at, uint8_t low, uint8_t width)
{
    uint64_t v = 0;
    // Five bytes cover a 32-bit field that starts inside the first byte. The second condition
    // stops at the end of the buffer, so bits past the end read as 0 and a field reaching over the
    // end is not reported as such.
    for (uint32_t b = 0; b < 5 && at + b < bytes.size(); ++b)
        v |= uint64_t{bytes[at + b]} << (8 * b);
    // The mask is built in 64 bits because a width of 32 would overflow a 32-bit shift.
    return static_cast<uint32_t>((v >> low) & ((uint64_t{1} << width) - 1));
}

// ---- Golden values ---------------------------------------------------------------------------------------------

struct expectation
{
    // The bit position counts from this byte and not from an aligned word, so a field may be given
    // from whichever byte makes it easiest to read.
    uint32_t at; // byte
    uint8_t low, width;
    uint32_t value;
};

// One section encoded from a record that is zero except for `sets`. Only the bits named in
// `expected` are compared, so a row proves nothing about the rest of its section.
struct golden
{
    const char *name;
    ka_p2p_kernel_id id;
    uint8_t kind;
    // The size is handed to the dispatcher as the section's extent and is also the length of the
    // buffer. It must be one the encoder accepts, or the row stops at the status check.
    uint32_t section, size;
    ka_p2p_fragment_desc fragment;
    std::vector<word_set> sets;
    std::vector<expectation> expected;
};

const golden kGolden[] = {
    {"linearisation 30-bit entry split into its halves",
     LIN,
     PI,
     1,
     4352,
     {},
     {{kLinearisation, 4, 0x3FFFFFFF}, {kLinearisation, 2888, 0x12345678}, {kLinearisation, 4292, 30}},
     {{256, 0, 16, 0xFFFF}, {512, 0, 16, 0x3FFF}, {2882, 0, 16, 0x5678}, {3138, 0, 16, 0x1234}, {192, 0, 16, 30}}},
    {"linearisation control item", LIN, PI, 0, 2, {}, {{kLinearisation, 0, 0x12345}}, {{0, 0, 16, 0x2345}}},
    {"DRC 2 negative scalar and the zero item",
     DRC2,
     PI,
     0,
     32,
     {},
     {{kDrc2, 1192, -5}, {kDrc2, 1216, 2048}},
     {{16, 0, 16, 0xFFFB}, {28, 0, 16, 2048}, {30, 0, 16, 0}}},
    {"DRC 2 last entry of the last table", DRC2, PI, 1, 576, {}, {{kDrc2, 1168, -2}}, {{574, 0, 16, 0xFFFE}}},
    {"IEFD V3.1 radial origin of a fragment at column 640",
     V31,
     PR,
     0,
     12,
     {640, 480, 640, 0},
     {{kIefd, 76, -960}},
     {{0, 0, 13, 0x1EC0}, {0, 13, 3, 7}, {4, 0, 24, 102400}, {4, 24, 8, 0xFF}}},
    {"IEFD WUB squares and the last word of section 2",
     WUB,
     PI,
     2,
     116,
     {},
     {{kIefd, 84, 0x123456}, {kIefd, 580, 1023}, {kIefd, 552, 255}},
     {{56, 0, 24, 0x123456}, {88, 0, 10, 1023}, {112, 11, 8, 255}}},
    {"DPC 1.1 control words",
     DPC_1_1,
     PI,
     0,
     8,
     {},
     {{kDpc11, kFrameWidth, 7168}},
     {{0, 17, 1, 1}, {0, 0, 17, 0}, {2, 2, 14, 0x3FFF}, {4, 16, 13, 7168}, {4, 8, 8, 0xFF}, {4, 29, 3, 7}}},
    {"DPC curve gaps keep the destination",
     DPC_1_1,
     PR,
     0,
     440,
     {},
     {{kDpc11, 4 * 243, 100}, {kDpc11, 4 * 236, -2}},
     {{22, 0, 16, 0xFFFF}, {38, 0, 16, 0xFFFF}, {4, 0, 32, 0}, {160, 0, 8, 100}, {168, 0, 16, 0xFFFE}}},
    {"DPC 1.1 lookup table order A, C, B, D",
     DPC_1_1,
     PR,
     1,
     256,
     {},
     {{kDpc11, 260, 1234}},
     {{4, 16, 14, 1234}, {4, 30, 2, 3}}},
    {"DPC PEXT count of 64 is cut to 0",
     PEXT,
     PI,
     1,
     8,
     {},
     {{kDpc11, 12208, 64}},
     {{4, 0, 6, 0}, {4, 6, 26, 0x3FFFFFF}}},
    {"DPC PEXT count of 32 fits",
     PEXT,
     PI,
     1,
     8,
     {},
     {{kDpc11, 12208, 32}, {kDpc11, 12080 + 124, 1}},
     {{4, 0, 6, 32}, {0, 31, 1, 1}, {0, 0, 31, 0}}},
    {"DPC PEXT modes and 16-bit values",
     PEXT,
     PI,
     0,
     8,
     {},
     {{kDpc11, 12052, 3}, {kDpc11, 12072, 65536}, {kDpc11, 12076, 65535}},
     {{0, 0, 2, 3}, {0, 2, 4, 0}, {0, 6, 26, 0x3FFFFFF}, {4, 0, 16, 0}, {6, 0, 16, 0xFFFF}}},
    {"DPC 1.1-to-1.0.1 fragment of 1920",
     TO_1_0_1,
     PR,
     0,
     4,
     {1920, 480, 0, 0},
     {{kApply, 8, 1}},
     {{0, 16, 13, 1920}, {0, 0, 1, 1}}},
    {"DPC 1.1-to-1.0.1 fragment of 640",
     TO_1_0_1,
     PR,
     0,
     4,
     {640, 480, 1920, 0},
     {{kApply, 8, 1}},
     {{0, 16, 13, 640}, {0, 0, 1, 1}}},
    {"DPC 1.1-to-1.0.1 short table ends with D's entry 7",
     TO_1_0_1,
     PR,
     2,
     64,
     {},
     {{kDpc11, 412, 77}, {kDpc11, 416, 99}},
     {{60, 16, 14, 77}, {60, 0, 14, 0}}},
    {"DPC 1.1-to-1.0.1 eight flags",
     TO_1_0_1,
     PI,
     3,
     4,
     {},
     {{kDpc11, 4 * 2988, 1}},
     {{0, 7, 1, 1}, {0, 0, 7, 0}, {1, 0, 24, 0xFFFFFF}}},
    {"DPC 1.1.1 fragment width of 8192 loses its high bits",
     DPC_1_1_1,
     PR,
     0,
     4,
     {8192, 480, 0, 0},
     {},
     {{0, 16, 13, 0}}},
    {"DPC 1.3 curves from its own record", DPC_1_3, PR, 1, 440, {}, {{kDpc13, 4 * 243, 100}}, {{160, 0, 8, 100}}},
    {"TNR5.3 luma entry out of range is cut",
     TNR,
     PI,
     1,
     1266,
     {},
     {{kTnr53, 0, 300}, {kTnr53, 4 * 1325, 0x1234}},
     {{0, 0, 8, 44}, {1264, 0, 16, 0x1234}, {1166, 0, 16, 0xFFFF}}},
    {"TNR5.3 radial centre and global motion",
     TNR,
     PI,
     0,
     150,
     {},
     {{kTnr53, 2564, -1}, {kTnr53, 5320, -3}, {kTnr53, 5324, 2}, {kTnr53, 5312, 7}},
     {{0, 0, 16, 0xFFFF}, {148, 0, 8, 0xFD}, {149, 0, 8, 2}, {144, 0, 8, 7}}},
    {"RGB-IR 2.1 tables",
     RGBIR,
     PI,
     1,
     3348,
     {},
     {{kRgbIr, 116, -1}, {kRgbIr, 1404, -4096}, {kRgbIr, 652, 5}, {kRgbIr, 2660, -4}, {kRgbIr, 5756, 3267}},
     {{128, 0, 16, 255},
      {1024, 0, 16, 0xF000},
      {508, 0, 16, 5},
      {1984, 0, 16, 252},
      {3346, 0, 16, 3267},
      {448, 0, 16, 0xFFFF}}},
    {"RGB-IR 2.1 controls",
     RGBIR,
     PI,
     0,
     54,
     {},
     {{kRgbIr, 1276, -8192}, {kRgbIr, 108, -1}, {kRgbIr, 3716, 7}},
     {{18, 0, 8, 0},
      {19, 0, 8, 224},
      {14, 0, 8, 255},
      {52, 0, 16, 7},
      {1, 0, 8, 0xFF},
      {27, 0, 8, 0xFF},
      {45, 0, 8, 0xFF}}},
};

// Runs the table row by row on one set of records. The row's name is put in the trace, since byte
// and bit numbers alone do not tell which encoder failed.
TEST_F(P2pPeriphery, GoldenValuesIntoAOnesFilledDestination)
{
    for (const golden &g : kGolden)
    {
        SCOPED_TRACE(g.name);
        for (const word_set &s : g.sets)
            r.set(s.slot, s.offset, s.value);
        ka_err status;
        const std::vector<uint8_t> out = encode(g.id, g.kind, g.section, g.size, &status, g.fragment);
        // Fatal on purpose: after a refused section the buffer holds no encoded fields, and
        // comparing them would only add noise.
        ASSERT_EQ(status, ka_err_none);
        for (const expectation &e : g.expected)
            EXPECT_EQ(bits_at(out, e.at, e.low, e.width), e.value) << "byte " << e.at << " bit " << int{e.low};
        // Puts the row's words back to 0, the value the other rows assume for words they do not
        // set. Several rows share kDpc11, so a leftover count or flag would change a later row's
        // fields.
        for (const word_set &s : g.sets)
            r.set(s.slot, s.offset, 0);
    }
}

// Compares two encoders that get the same words by different routes. WUB sends the squares stored
// in the record, while V3.1 works them out from the origin after moving it by the fragment's
// column and row. They can agree only with the fragment at 0, 0 and with stored squares that match
// the origin.
TEST_F(P2pPeriphery, IefdV31AtTheOriginSendsWhatWubSendsInItsSection2)
{
    r.set(kIefd, 76, -300);
    r.set(kIefd, 80, 200);
    // 300 * 300 = 90000 and 200 * 200 = 40000. Other values here would still reach WUB's output
    // but not V3.1's, and the comparison would fail.
    r.set(kIefd, 84, 90000);
    r.set(kIefd, 88, 40000);
    ka_err status;
    const std::vector<uint8_t> wub = encode(WUB, PI, 2, 116, &status);
    ASSERT_EQ(status, ka_err_none);
    // The large frame size is harmless, as the words depend on where the fragment starts and not
    // on how big it is.
    const std::vector<uint8_t> v31 = encode(V31, PR, 0, 12, &status, {4000, 3000, 0, 0});
    ASSERT_EQ(status, ka_err_none);
    // WUB's 116 bytes divide into 52 before the radial words, 12 for them and 52 after, so the
    // radial part starts at byte 52 and the tail at 64.
    EXPECT_TRUE(std::equal(v31.begin(), v31.end(), wub.begin() + 52));
    // The other sections of V3.1 are WUB's section 2 split round those three words.
    const std::vector<uint8_t> head = encode(V31, PI, 2, 52, &status);
    const std::vector<uint8_t> tail = encode(V31, PI, 3, 52, &status);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), wub.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), wub.begin() + 64));
}

// Sections 0 and 2 share the 150-byte layout and sections 1 and 3 the 1266-byte one. The test
// encodes each pair from the same record and expects identical bytes.
TEST_F(P2pPeriphery, Tnr531SendsEachLayoutTwice)
{
    for (uint32_t at = 0; at < ka_p2p_slot_payload_size(kTnr531); at += 4)
        r.set(kTnr531, at, at * 2654435761u);
    for (const auto &[first, size] : {std::pair<uint32_t, uint32_t>{0, 150}, {1, 1266}})
    {
        // Two statuses are needed because both encode() calls are arguments of one comparison,
        // where neither is guaranteed to run first. The fill of 0 is the same for both, so
        // unwritten bytes compare equal.
        ka_err a, b;
        EXPECT_EQ(encode(TNR1, PI, first, size, &a, {}, 0), encode(TNR1, PI, first + 2, size, &b, {}, 0));
        EXPECT_EQ(a, ka_err_none);
        EXPECT_EQ(b, ka_err_none);
    }
}

// Two fragments of one frame: identical curve and table sections, fragment words differing only in the width.
TEST_F(P2pPeriphery, FragmentAwareMembersDifferOnlyInTheWidth)
{
    // The repeating values 0 to 6 put non-zero data in the curves and tables, so that comparing
    // two fragments is not just comparing zeros. The 1.3 record uses a different period and so
    // does not carry the same data as the 1.1 record.
    for (uint32_t at = 0; at < ka_p2p_slot_payload_size(kDpc11); at += 4)
        r.set(kDpc11, at, (at / 4) % 7);
    for (uint32_t at = 0; at < ka_p2p_slot_payload_size(kDpc13); at += 4)
        r.set(kDpc13, at, (at / 4) % 5);
    for (const ka_p2p_kernel_id id : {DPC_1_1_1, DPC_1_3, TO_1_0_1})
    {
        SCOPED_TRACE(id);
        // TO_1_0_1 sends eight entries of each of the four tables, 4 * 8 * 2 = 64 bytes. The other
        // two send all 32 entries, 4 * 32 * 2 = 256 bytes.
        const uint32_t table = id == TO_1_0_1 ? 64 : 256;
        ka_err s;
        // The two fragments split a frame 2560 wide at column 1920. Bits 16 to 28 must carry each
        // fragment's own width, and the low half of the word must be the same for both.
        const std::vector<uint8_t> left = encode(id, PR, 0, 4, &s, {1920, 1080, 0, 0}, 0);
        const std::vector<uint8_t> right = encode(id, PR, 0, 4, &s, {640, 1080, 1920, 0}, 0);
        EXPECT_EQ(bits_at(left, 0, 16, 13), 1920u);
        EXPECT_EQ(bits_at(right, 0, 16, 13), 640u);
        EXPECT_EQ(bits_at(left, 0, 0, 16), bits_at(right, 0, 0, 16));
        EXPECT_EQ(encode(id, PR, 1, 440, &s, {1920, 1080, 0, 0}), encode(id, PR, 1, 440, &s, {640, 1080, 1920, 0}));
        EXPECT_EQ(encode(id, PR, 2, table, &s, {1920, 1080, 0, 0}), encode(id, PR, 2, table, &s, {640, 1080, 1920, 0}));
    }
    // The short table is the first quarter of the full one: entries 8-31 have no effect on it.
    ka_err s;
    const std::vector<uint8_t> before = encode(TO_1_0_1, PR, 2, 64, &s);
    for (uint32_t table = 0; table < 4; ++table)
        for (uint32_t entry = 8; entry < 32; ++entry)
            r.set(kDpc11, 4 * (32 * table + entry), 4321);
    EXPECT_EQ(encode(TO_1_0_1, PR, 2, 64, &s), before);
    // This is encoded after the overwrite and still starts with the old 64 bytes, which shows that
    // the first quarter of the full table holds nothing but entries 0 to 7.
    const std::vector<uint8_t> full = encode(DPC_1_1, PR, 1, 256, &s);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), full.begin()));
}

// ---- The pattern table's walk over the position lists ----------------------------------------------------------

constexpr uint32_t kModeA = 4 * 2350, kModeB = 4 * 2366, kModeC = 4 * 2382, kModeD = 4 * 2398;
// The lists lie back to back in the record with 64, 64, 384 and 48 values: 2414 + 64 = 2478, 2478
// + 64 = 2542 and 2542 + 384 = 2926. Each is sized for the mode that takes most from it over the
// 16 entries.
constexpr uint32_t kListA = 4 * 2414, kListB = 4 * 2478, kListC = 4 * 2542, kListD = 4 * 2926;

// The encoder keeps one read position per list across all 16 entries, and an entry's mode decides
// how many values it takes. A wrong count in one entry shifts all later ones, so the checks look
// mostly at entry 15. A row is 448 / 16 = 28 bytes, which puts entry 15 at byte 15 * 28 = 420.
TEST_F(P2pPeriphery, PatternTableConsumesTheListsAsTheModesAsk)
{
    // List values are their position mod 25, so that the last one taken tells how far a list was read.
    for (const auto &[list, count] :
         {std::pair<uint32_t, uint32_t>{kListA, 64}, {kListB, 64}, {kListC, 384}, {kListD, 48}})
        for (uint32_t i = 0; i < count; ++i)
            r.set(kDpc11, list + 4 * i, (i * 7 + 3) % 25);
    // Must stay the same formula as the fill above. As 7 and 25 share no factor, any 25
    // neighbouring positions hold different values: position 63 gives 444 mod 25 = 19 and position
    // 62 gives 12, so an error of one is seen.
    const auto value = [](uint32_t i) { return (i * 7 + 3) % 25; };
    ka_err s;
    // All modes 0: 4 + 4 + 6 + 3 values per entry, so entry 15 ends with values 63, 63, 95 and 47.
    std::vector<uint8_t> rows = encode(DPC_1_1, PI, 1, 448, &s);
    ASSERT_EQ(s, ka_err_none);
    // The totals behind these positions are 16 * 4 = 64 values for lists A and B, 16 * 6 = 96 for
    // C and 16 * 3 = 48 for D. The last position is one less in each case.
    EXPECT_EQ(bits_at(rows, 420, 25, 5), value(63));
    EXPECT_EQ(bits_at(rows, 424, 15, 5), value(63));
    EXPECT_EQ(bits_at(rows, 428, 25, 5), value(95));
    EXPECT_EQ(bits_at(rows, 444, 10, 5), value(47));
    EXPECT_EQ(bits_at(rows, 432, 0, 32), 0u); // words 3-5 cleared by mode C 0
    EXPECT_EQ(bits_at(rows, 420, 30, 2), 3u); // bits 30-31 of word 0 never written
    // Mode C 1 everywhere takes all 384 values of list C, 24 per entry.
    for (uint32_t e = 0; e < 16; ++e)
        r.set(kDpc11, kModeC + 4 * e, 1);
    rows = encode(DPC_1_1, PI, 1, 448, &s);
    // The 24 values fill words 2 to 5 of the row with six 5-bit values each, so the last one sits
    // at bit 25 of word 5, which is byte 420 + 20.
    EXPECT_EQ(bits_at(rows, 440, 25, 5), value(383));
    // The mode is sent along with the values, with mode C in bits 4 to 7 of the row's first word.
    EXPECT_EQ(bits_at(rows, 420, 4, 4), 1u);
    // Modes A 2, B 2, D 2 take nothing from their lists and clear their bits; C 0 takes six per entry.
    for (uint32_t e = 0; e < 16; ++e)
    {
        r.set(kDpc11, kModeA + 4 * e, 2);
        r.set(kDpc11, kModeB + 4 * e, 2);
        // Mode C has to be put back to 0 explicitly, because the previous step left all sixteen
        // entries at 1.
        r.set(kDpc11, kModeC + 4 * e, 0);
        r.set(kDpc11, kModeD + 4 * e, 2);
    }
    rows = encode(DPC_1_1, PI, 1, 448, &s);
    EXPECT_EQ(bits_at(rows, 420, 10, 20), 0u);
    EXPECT_EQ(bits_at(rows, 424, 0, 20), 0u);
    // Mode B 2 clears only the twenty bits of its four values. The twelve bits above them still
    // hold the destination's ones.
    EXPECT_EQ(bits_at(rows, 424, 20, 12), 0xFFFu);
    // List C is still read up to position 95 although the other three lists are skipped, so the
    // read positions do not depend on each other.
    EXPECT_EQ(bits_at(rows, 428, 25, 5), value(95));
    EXPECT_EQ(bits_at(rows, 444, 0, 32), 0u);
    // A mode no step names takes nothing and leaves its bits.
    r.set(kDpc11, kModeA, 3);
    rows = encode(DPC_1_1, PI, 1, 448, &s);
    EXPECT_EQ(bits_at(rows, 0, 10, 20), 0xFFFFFu);
    EXPECT_EQ(bits_at(rows, 0, 0, 2), 3u);
}

// ---- Sizes and statuses ----------------------------------------------------------------------------------------

TEST_F(P2pPeriphery, ExtensionSizesFollowTheFlagExactlyOne)
{
    struct sized
    {
        ka_p2p_kernel_id id;
        uint8_t kind;
        uint32_t section;
        // The size for a flag other than 1 and the size for a flag of 1. Rows with equal numbers
        // are sections the flag must not influence, and rows with two zeros have no declared size
        // under either flag.
        uint32_t off, on;
    };
    const sized cases[] = {
        {DPC_1_1, PI, 3, 0, 4},
        {DPC_1_1, PR, 1, 0, 256},
        {TO_1_0_1, PI, 3, 0, 4},
        {TO_1_0_1, PR, 2, 0, 64},
        {DPC_1_1_1, PI, 3, 0, 4},
        {DPC_1_1_1, PR, 2, 0, 256},
        {DPC_1_1, PI, 1, 448, 448},
        {DPC_1_1, PR, 0, 440, 440},
        {DPC_1_1_1, PI, 0, 4, 4},
        {TO_1_0_1, PR, 1, 440, 440},
        {DPC_1_1, PI, 4, 0, 0},
        {DPC_1_1_1, PR, 3, 0, 0},
        // No size operation: the kernel record, which declares nothing.
        {DPC_1_3, PR, 2, 0, 0},
        {PEXT, PI, 0, 0, 0},
    };
    const ka_p2p_fragment_desc fragments[1] = {{640, 480, 0, 0}};
    for (const int64_t flag : {0, 1, 2})
    {
        r.set(kDpc11, kExtensionFlag, flag);
        r.set(kDpc13, kExtensionFlag, flag);
        // The size queries do not go through encode(), so the table has to be handed to the handle
        // here.
        h->params = r.table;
        for (const sized &c : cases)
        {
            const uint32_t size = c.kind == PI
                                      ? ka_p2p_get_param_in_section_size(h, c.id, c.section)
                                      : ka_p2p_get_program_section_size(h, fragments, c.id, c.section, nullptr, 0);
            EXPECT_EQ(size, flag == 1 ? c.on : c.off) << c.id << " section " << c.section << " flag " << flag;
        }
    }
    // The named size operations are the dispatchers' cases.
    r.set(kDpc11, kExtensionFlag, 1);
    EXPECT_EQ(ka_p2p_dpc_1_1_param_in_section_size(&r.table, 3), 4u);
    EXPECT_EQ(ka_p2p_dpc_1_1_to_1_0_1_program_section_size(&r.table, 2), 64u);
    EXPECT_EQ(ka_p2p_dpc_1_1_1_program_section_size(&r.table, 2), 256u);
}

// What the destination must look like afterwards, given that it starts filled with 0xA5. Status
// and outcome are separate facts: an unknown index may answer ka_err_none and still leave the
// buffer untouched.
enum outcome : uint8_t
{
    kWritten,
    kCleared,
    kUntouched,
};

// One call with a chosen extent. The accepted extents differ by encoder: the DPC 1.1.1 words
// demand an exact size, so 8 bytes are refused for a 4-byte param-in word and 5 for the program
// one.
struct status_case
{
    ka_p2p_kernel_id id;
    uint8_t kind;
    uint32_t section, size;
    ka_err status;
    outcome destination;
};

// Each section on its extent and one byte short; an index the kernel has not; the sizes the checked members
// refuse. The param-in dispatcher clears what it refuses, the program dispatcher passes the status on alone.
const status_case kStatusCases[] = {
    {LIN, PI, 0, 2, ka_err_none, kWritten},
    {LIN, PI, 0, 1, ka_err_not_found, kCleared},
    {LIN, PI, 1, 4352, ka_err_none, kWritten},
    {LIN, PI, 1, 4351, ka_err_not_found, kCleared},
    {LIN, PI, 2, 16, ka_err_not_found, kCleared},
    {DRC2, PI, 0, 32, ka_err_none, kWritten},
    {DRC2, PI, 0, 31, ka_err_not_found, kCleared},
    {DRC2, PI, 1, 576, ka_err_none, kWritten},
    {DRC2, PI, 1, 575, ka_err_not_found, kCleared},
    {DRC2, PI, 2, 16, ka_err_none, kUntouched},
    {WUB, PI, 2, 116, ka_err_none, kWritten},
    {WUB, PI, 2, 115, ka_err_not_found, kCleared},
    {WUB, PI, 3, 52, ka_err_none, kUntouched},
    {V31, PI, 3, 52, ka_err_none, kWritten},
    {V31, PI, 3, 51, ka_err_not_found, kCleared},
    {V31, PR, 0, 12, ka_err_none, kWritten},
    {V31, PR, 0, 11, ka_err_not_found, kUntouched},
    {V31, PR, 1, 12, ka_err_none, kUntouched},
    {TNR, PI, 0, 150, ka_err_none, kWritten},
    {TNR, PI, 0, 149, ka_err_not_found, kCleared},
    {TNR, PI, 2, 150, ka_err_none, kUntouched},
    {TNR1, PI, 3, 1266, ka_err_none, kWritten},
    {TNR1, PI, 3, 1265, ka_err_not_found, kCleared},
    {RGBIR, PI, 0, 54, ka_err_none, kWritten},
    {RGBIR, PI, 0, 53, ka_err_not_found, kCleared},
    {RGBIR, PI, 1, 3348, ka_err_none, kWritten},
    {RGBIR, PI, 1, 3347, ka_err_not_found, kCleared},
    {RGBIR, PI, 2, 64, ka_err_none, kUntouched},
    {DPC_1_1, PI, 1, 448, ka_err_none, kWritten},
    {DPC_1_1, PI, 1, 447, ka_err_not_found, kCleared},
    {DPC_1_1, PI, 3, 4, ka_err_none, kWritten}, // written whatever the flag: the flag only sizes it
    {DPC_1_1, PR, 1, 255, ka_err_not_found, kUntouched},
    {DPC_1_1, PI, 4, 16, ka_err_none, kUntouched},
    {DPC_1_1, PR, 2, 16, ka_err_none, kUntouched},
    {PEXT, PI, 1, 8, ka_err_none, kWritten},
    {PEXT, PI, 1, 7, ka_err_not_found, kCleared},
    {PEXT, PI, 2, 8, ka_err_none, kUntouched},
    {PEXT, PR, 0, 8, ka_err_none, kCleared}, // no program case: the dispatcher runs it on zeros
    {TO_1_0_1, PI, 0, 4, ka_err_none, kWritten},
    {TO_1_0_1, PI, 0, 3, ka_err_not_found, kCleared},
    {TO_1_0_1, PR, 2, 64, ka_err_none, kWritten},
    {DPC_1_1_1, PI, 0, 8, ka_err_not_found, kCleared},
    {DPC_1_1_1, PI, 0, 4, ka_err_none, kWritten},
    {DPC_1_1_1, PI, 3, 4, ka_err_none, kWritten},
    {DPC_1_1_1, PI, 4, 4, ka_err_not_found, kCleared},
    {DPC_1_1_1, PR, 0, 5, ka_err_not_found, kUntouched},
    {DPC_1_1_1, PR, 2, 256, ka_err_none, kWritten},
    {DPC_1_1_1, PR, 3, 4, ka_err_not_found, kUntouched},
    {DPC_1_3, PR, 2, 64, ka_err_not_found, kUntouched},
    {DPC_1_3, PR, 2, 256, ka_err_none, kWritten}, // the extension flag is 0 here
    {DPC_1_3, PR, 0, 4, ka_err_none, kWritten},
    {DPC_1_3, PR, 3, 4, ka_err_not_found, kUntouched},
    {DPC_1_3, PI, 0, 4, ka_err_not_found, kCleared}, // no param-in case
};

TEST_F(P2pPeriphery, SectionSizesAndIndicesOnTheirLimits)
{
    for (const status_case &c : kStatusCases)
    {
        SCOPED_TRACE(std::to_string(c.id) + (c.kind == PI ? " param-in " : " program ") + std::to_string(c.section) +
                     " size " + std::to_string(c.size));
        ka_err status;
        // 0xA5 is neither of the values a cleared or ones-filled buffer would hold, so a buffer
        // that was zeroed can be told from one that was not touched.
        const std::vector<uint8_t> out = encode(c.id, c.kind, c.section, c.size, &status, {640, 480, 0, 0}, 0xA5);
        EXPECT_EQ(status, c.status);
        const bool cleared = std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; });
        const bool untouched = std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; });
        // A written section may well be all zeros; it is never left as handed over.
        EXPECT_EQ(c.destination == kUntouched, untouched);
        if (c.destination == kCleared)
        {
            EXPECT_TRUE(cleared);
        }
    }
}

// Without a record it reads, every member answers 8 and writes nothing, whether the dispatcher or its own named
// operation is called.
TEST_F(P2pPeriphery, AMissingRecordAnswers8)
{
    // A call that would succeed with all records in place, and the one slot taken away for it. The
    // size must be valid, so that the missing record is the only reason to refuse.
    struct missing
    {
        ka_p2p_kernel_id id;
        uint8_t kind;
        uint32_t section, size, slot;
    };
    const missing cases[] = {
        {DPC_1_1, PI, 0, 8, kDpc11},   {DPC_1_1, PI, 0, 8, kDisparity}, {DPC_1_1, PR, 0, 440, kApply},
        {DPC_1_1_1, PR, 0, 4, kApply}, {TO_1_0_1, PI, 1, 448, kDpc11},  {PEXT, PI, 0, 8, kDpc11},
        {DPC_1_3, PR, 1, 440, kDpc13}, {DPC_1_3, PR, 0, 4, kDisparity}, {LIN, PI, 1, 4352, kLinearisation},
        {DRC2, PI, 0, 32, kDrc2},      {TNR, PI, 0, 150, kTnr53},       {TNR1, PI, 2, 150, kTnr531},
        {RGBIR, PI, 1, 3348, kRgbIr},  {WUB, PI, 0, 4, kIefd},          {V31, PR, 0, 12, kIefd},
    };
    for (const missing &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + " without slot " + std::to_string(c.slot));
        // A copy, because removing the slot gives up the payload that has to be restored after the
        // call.
        std::vector<uint8_t> saved = r.payloads.at(c.slot);
        r.remove(c.slot);
        ka_err status;
        const std::vector<uint8_t> out = encode(c.id, c.kind, c.section, c.size, &status, {640, 480, 0, 0}, 0xA5);
        EXPECT_EQ(status, ka_err_corrupted);
        // The encoder writes nothing in either case. The zeros expected for param-in come from its
        // dispatcher, which clears the buffer on a refusal, while the program dispatcher leaves
        // the 0xA5 bytes.
        EXPECT_EQ(std::count(out.begin(), out.end(), c.kind == PI ? 0 : 0xA5), static_cast<long>(out.size()));
        r.add(c.slot) = saved;
        // Assigning to the payload vector may move its storage, so the table's pointer is taken
        // again from the vector as it is now.
        r.table.slots[c.slot] = r.payloads.at(c.slot).data();
    }
    // The named operations, called directly.
    r.remove(kApply);
    std::vector<uint8_t> out(440, 0xA5);
    const ka_p2p_fragment_desc f = {640, 480, 0, 0};
    EXPECT_EQ(ka_p2p_dpc_1_3_program_encode(&r.table, 1, &f, out.data(), 440), ka_err_corrupted);
    EXPECT_EQ(ka_p2p_dpc_1_1_1_program_encode(&r.table, 1, &f, out.data(), 440), ka_err_corrupted);
    EXPECT_EQ(ka_p2p_dpc_1_1_param_in_encode(&r.table, 0, out.data(), 8), ka_err_corrupted);
    // One of the calls above was a param-in operation, yet the buffer still holds 0xA5 throughout.
    // Clearing belongs to the dispatcher, and a direct caller of a named operation has to deal
    // with the old contents itself.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xA5), 440);
    r.remove(kRgbIr);
    EXPECT_EQ(ka_p2p_rgbir_2_1_param_in_encode(&r.table, 0, out.data(), 54), ka_err_corrupted);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xA5), 440);
}

// ---- Range checks of the records, which no operation calls ----------------------------------------------------

struct range_case
{
    const char *name;
    ka_err (*check)(const uint8_t *);
    uint32_t slot, offset;
    int64_t inside, outside;
};

// The checks are stricter than the encoders, which cut a value to its field and still answer
// ka_err_none: a PEXT count of 64 encodes as 0, while the check already refuses 33. TNR5.3 and
// 5.3.1 also differ here, with a radial shift of at most 12 in one and 8 in the other at the same
// offset.
const range_case kRanges[] = {
    {"DPC 1.1 frame width top", ka_p2p_dpc_1_1_check_params, kDpc11, kFrameWidth, 7168, 7169},
    {"DPC 1.1 frame width floor", ka_p2p_dpc_1_1_check_params, kDpc11, kFrameWidth, 16, 15},
    {"DPC 1.1 PEXT count top", ka_p2p_dpc_1_1_check_params, kDpc11, 12208, 32, 33},
    {"DPC 1.1 PEXT count floor", ka_p2p_dpc_1_1_check_params, kDpc11, 12208, 1, 0},
    {"DPC 1.1 PEXT 16-bit value", ka_p2p_dpc_1_1_check_params, kDpc11, 12076, 65534, 65535},
    {"DPC 1.1 last list entry", ka_p2p_dpc_1_1_check_params, kDpc11, 11892, 24, 25},
    {"DPC 1.1 last mode C", ka_p2p_dpc_1_1_check_params, kDpc11, 9588, 5, 6},
    {"DPC 1.1 last flag", ka_p2p_dpc_1_1_check_params, kDpc11, 12048, 1, 2},
    {"DPC 1.1 curve knot", ka_p2p_dpc_1_1_check_params, kDpc11, 4 * 243, 127, 128},
    {"DPC 1.1 curve slope", ka_p2p_dpc_1_1_check_params, kDpc11, 4 * 236, -32768, -32769},
    {"DPC 1.1 curve value", ka_p2p_dpc_1_1_check_params, kDpc11, 4 * 251, 4095, 4096},
    {"DPC 1.1 last gain", ka_p2p_dpc_1_1_check_params, kDpc11, 636, 16383, 16384},
    {"DPC 1.3 control value", ka_p2p_dpc_1_3_check_params, kDpc13, 11896, 15, 16},
    {"DPC 1.3 short curve value", ka_p2p_dpc_1_3_check_params, kDpc13, 4 * 213, 4095, 4096},
    {"TNR5.3 radial shift", ka_p2p_tnr5_3_check_params, kTnr53, 2560, 12, 13},
    {"TNR5.3.1 radial shift", ka_p2p_tnr5_3_1_check_params, kTnr531, 2560, 8, 9},
    {"TNR5.3 blending weight floor", ka_p2p_tnr5_3_check_params, kTnr53, 5312, -1, -2},
    {"TNR5.3 blending weight top", ka_p2p_tnr5_3_check_params, kTnr53, 5312, 255, 256},
    {"TNR5.3 content shift floor", ka_p2p_tnr5_3_check_params, kTnr53, 2576, 10, 9},
    {"TNR5.3 global motion", ka_p2p_tnr5_3_1_check_params, kTnr531, 5324, -128, -129},
    {"DRC 2 non-positive scalar", ka_p2p_drc_2_check_params, kDrc2, 1192, 0, 1},
    {"DRC 2 last scalar floor", ka_p2p_drc_2_check_params, kDrc2, 1216, 512, 511},
    {"DRC 2 last scalar top", ka_p2p_drc_2_check_params, kDrc2, 1216, 2048, 2049},
    {"linearisation curve entry", ka_p2p_linearization2hdr_check_params, kLinearisation, 4, (1 << 30) - 1, 1 << 30},
    {"linearisation table D", ka_p2p_linearization2hdr_check_params, kLinearisation, 4316, 30, 31},
    {"RGB-IR table A floor", ka_p2p_rgbir_2_1_check_params, kRgbIr, 116, -1, -2},
    {"RGB-IR table A top", ka_p2p_rgbir_2_1_check_params, kRgbIr, 4 * 172, 7, 8},
    {"RGB-IR control floor", ka_p2p_rgbir_2_1_check_params, kRgbIr, 4 * 917, 3, 2},
    {"RGB-IR last table entry", ka_p2p_rgbir_2_1_check_params, kRgbIr, 5756, 3267, 3268},
    {"RGB-IR zero-only control", ka_p2p_rgbir_2_1_check_params, kRgbIr, 4 * 322, 0, 1},
};

// Changes a single word of an otherwise valid record, so that a refusal can only come from that
// word.
TEST_F(P2pPeriphery, RangeChecksOnTheLimitAndOnePast)
{
    // A record of in-range values throughout: zeros, with the words whose range excludes 0 at their floor.
    const auto valid = [this] {
        for (uint32_t s : {kDpc11, kDpc13, kTnr53, kTnr531, kLinearisation, kDrc2, kRgbIr})
            r.add(s);
        r.set(kDpc11, kFrameWidth, 16);
        r.set(kDpc11, 12208, 1);
        for (uint32_t slot : {kTnr53, kTnr531})
            r.set(slot, 2576, 10);
        r.set(kDrc2, 1216, 512);
        for (uint32_t word :
             {23u, 24u, 25u, 26u, 633u, 634u, 635u, 636u, 637u, 927u, 928u, 922u, 923u, 924u, 925u, 926u})
            r.set(kRgbIr, 4 * word, 1);
        r.set(kRgbIr, 4 * 917, 3);
        r.set(kRgbIr, 4 * 929, -5); // any value
    };
    for (const range_case &c : kRanges)
    {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case, because the case before left its out-of-range value in the
        // record.
        valid();
        // Fatal, since a record that is refused before the change would make the `outside` check
        // pass for the wrong reason. A word added to a check with a range that excludes 0 needs
        // its floor set in valid().
        ASSERT_EQ(c.check(r.table.slots[c.slot]), ka_err_none);
        r.set(c.slot, c.offset, c.inside);
        EXPECT_EQ(c.check(r.table.slots[c.slot]), ka_err_none);
        r.set(c.slot, c.offset, c.outside);
        EXPECT_EQ(c.check(r.table.slots[c.slot]), ka_err_argument);
        // A null record is reported as a bad argument, unlike the encoders, which answer
        // ka_err_corrupted for a missing one.
        EXPECT_EQ(c.check(nullptr), ka_err_argument);
    }
}

// ---- The descriptor table keeps them unreached --------------------------------------------------------------------

// The kernel ids whose encoders these payload layouts cover, 83 in all.
std::set<ka_p2p_kernel_id> payload_kernel_ids()
{
    std::set<ka_p2p_kernel_id> ids = {269, 272, 64,  65,  66,  67,  68,  69,  70,  71,  271, 98,  99,  161,
                                      280, 177, 178, 86,  191, 192, 97,  100, 101, 102, 106, 113, 114, 115,
                                      103, 104, 144, 145, 85,  112, 179, 142, 247, 248, 249, 265, 273, 155,
                                      172, 187, 156, 181, 182, 183, 128, 135, 158, 159, 160};
    // The ranges add 10, 6, 8 and 6 ids to the 53 listed above, which makes 83. As a set drops
    // duplicates, the size check in the test below also catches an id entered twice.
    for (ka_p2p_kernel_id id = 87; id <= 96; ++id)
        ids.insert(id); // XNR5 bands
    for (ka_p2p_kernel_id id = 136; id <= 141; ++id)
        ids.insert(id); // SPA
    for (ka_p2p_kernel_id id : {131, 132, 133, 134, 281, 282, 283, 284})
        ids.insert(id); // B2I SIE
    for (ka_p2p_kernel_id id = 162; id <= 167; ++id)
        ids.insert(id); // XNR V5.2 bands
    return ids;
}

// Tells whether a kernel has at least one operation by viewing the structure as an array of
// pointers, so a newly added operation is covered without a change here. This relies on
// ka_p2p_kernel_ops holding nothing but members of pointer size; a counter or flag in it would be
// read as an operation.
bool has_any_op(const ka_p2p_kernel_ops &ops)
{
    const auto *slots = reinterpret_cast<void *const *>(&ops);
    return std::any_of(slots, slots + sizeof ops / sizeof(void *), [](void *p) { return p != nullptr; });
}

// Divides the 83 ids into 32 that declare sections and 51 that do not, and checks both sides.
// Registering one of the 51, or dropping one of the 32, fails here until the set is changed to
// match.
TEST(P2pPeripheryDescriptors, OnlyTheRegisteredAndInlineKernelsDeclareSections)
{
    const std::set<ka_p2p_kernel_id> ids = payload_kernel_ids();
    ASSERT_EQ(ids.size(), 83u);
    std::set<ka_p2p_kernel_id> declaring = {85, 103, 104, 112, 128, 156, 172, 187, 247, 248, 249};
    for (ka_p2p_kernel_id id :
         {131, 132, 133, 134, 135, 158, 159, 160, 162, 163, 164, 165, 166, 167, 181, 182, 183, 281, 282, 283, 284})
        declaring.insert(id);
    p2p_handle_ptr h;
    for (const ka_p2p_kernel_id id : ids)
    {
        SCOPED_TRACE(id);
        const ka_p2p_kernel_desc &k = h->kernels[id];
        // A kernel counts as declaring when any of the five section counts or the fragment
        // parameter size is non-zero.
        const bool sections = k.param_in_count || k.program_count || k.spatial_in_count || k.spatial_out_count ||
                              k.param_out_count || k.fragment_param_size;
        EXPECT_EQ(sections, declaring.count(id) == 1);
        EXPECT_GE(k.dependency_count, 1u);
        if (!declaring.count(id))
        {
            // Kernels without declared sections must have an empty operation table as well. For
            // the declaring ones nothing is demanded of the operations, since some of them may be
            // handled without any.
            EXPECT_FALSE(has_any_op(k.ops));
        }
    }
}

// The encoders of this file are reached by no program group of the platform: none lists their kernels, and their
// records give the terminals no section to walk.
TEST(P2pPeripheryDescriptors, NoProgramGroupReachesThePeripheryEncoders)
{
    const std::set<ka_p2p_kernel_id> periphery = {DPC_1_1, PEXT, DPC_1_1_1, DPC_1_3, TO_1_0_1, LIN,
                                                  DRC2,    TNR,  TNR1,      RGBIR,   WUB,      V31};
    p2p_handle_ptr h;
    for (const uint32_t pg : {182u, 183u, 185u, 187u, 188u, 189u, 196u, 198u})
    {
        const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg);
        // Fatal, because the kernel list is read through this pointer in the next statement.
        ASSERT_NE(d, nullptr) << pg;
        for (uint32_t i = 0; i < d->kernel_count; ++i)
            EXPECT_EQ(periphery.count(d->kernel_ids[i]), 0u) << "group " << pg << " index " << i;
    }
    for (const ka_p2p_kernel_id id : periphery)
    {
        // A count of 0 does not make the encoders unusable: the tests above reach them by naming
        // the kernel and section directly. It only means that a walk over the declared sections
        // finds nothing to encode.
        EXPECT_EQ(ka_p2p_get_param_in_section_count(h, id), 0u) << id;
        EXPECT_EQ(ka_p2p_get_program_section_count(h, id), 0u) << id;
    }
}

} // namespace
