// The long table layouts: the values each kernel is known by, the blocks that two sections share, the section
// rules through the param-in dispatcher (a short destination is refused and zero-filled, an unknown section index
// writes nothing and succeeds), the kernels over two or three records (TNR5 2.x, DPC) and the range checks on their
// limits. The generic layout tests of the module list cover the single-record kernels' round trips.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// Parameter payloads by slot, each of the size the parser gives that slot.
class records
{
  public:
    // The payload is created zeroed on first use and reused afterwards, so values set earlier
    // survive later calls. The size comes from the parser's slot table, and offsets given to set()
    // and get() count from the start of this payload.
    uint8_t *slot(uint32_t s)
    {
        auto &bytes = payloads_[s];
        if (bytes.empty())
            bytes.assign(ka_p2p_slot_payload_size(s), 0);
        // The pointer is registered again on each call, not just on the first. A slot that drop()
        // removed therefore comes back, with its old bytes, as soon as slot(), set(), get() or
        // randomise() touches it.
        table_.slots[s] = bytes.data();
        return bytes.data();
    }
    // Writes one payload word at a byte offset, not a word index. There is no bounds check, so at
    // + 4 must stay within the slot's payload size.
    void set(uint32_t s, uint32_t at, uint32_t v)
    {
        std::memcpy(slot(s) + at, &v, 4);
    }
    // Reading goes through slot(), so a record that was absent is created and registered by the
    // read. That is why this is not const.
    uint32_t get(uint32_t s, uint32_t at)
    {
        uint32_t v;
        std::memcpy(&v, slot(s) + at, 4);
        return v;
    }
    // Fills whole words with unrestricted 32-bit values, most of which no range check would pass.
    // That suits tests of the encoders, which cut a value to its field instead of refusing it;
    // tests that decode again use fill_in_range() so the values survive.
    void randomise(uint32_t s, std::mt19937 &random)
    {
        uint8_t *p = slot(s);
        for (uint32_t at = 0; at + 4 <= ka_p2p_slot_payload_size(s); at += 4)
        {
            const uint32_t v = random();
            std::memcpy(p + at, &v, 4);
        }
    }
    // Clears the table's pointer but keeps the payload bytes. Call it after the last access to
    // that slot, because any later access through this class registers the record again.
    void drop(uint32_t s)
    {
        table_.slots[s] = nullptr;
    }
    ka_p2p_param_table *table()
    {
        return &table_;
    }

  private:
    // The table points into these vectors. Map nodes stay where they are when other slots are
    // added, and a vector is sized once, so the registered pointers remain valid.
    std::map<uint32_t, std::vector<uint8_t>> payloads_;
    ka_p2p_param_table table_ = {};
};

// Looks up the parameter slot through the kernel's module. The result is signed, and the
// known-value test requires it to be non-negative before using it as an index; the other callers
// cast it directly.
int32_t slot_of(ka_p2p_kernel_id id)
{
    return ka_p2p_module_slot(ka_p2p_find_kernel_module(id), id);
}

// Encodes one param-in section through the dispatcher into a zeroed buffer, so bits the encoder
// leaves alone read as 0. Without a status pointer any error fails the test; with one, the result
// is handed over unjudged, which callers expecting a refusal need.
std::vector<uint8_t> param_in(records &r, ka_p2p_kernel_id id, uint32_t section, uint32_t size,
                              ka_err *status = nullptr)
{
    std::vector<uint8_t> out(size, 0);
    const ka_err s = ka_p2p_param_in_encode_kernel(r.table(), id, section, out.data(), size);
    if (status)
        *status = s;
    else
        EXPECT_EQ(s, ka_err_none) << id << " section " << section;
    return out;
}

// The program counterpart of param_in(). The fragment matters because some program fields are
// relative to its start or hold its width; sections without such fields give the same bytes for
// any fragment.
std::vector<uint8_t> program(records &r, ka_p2p_kernel_id id, uint32_t section, uint32_t size,
                             const ka_p2p_fragment_desc &fragment)
{
    std::vector<uint8_t> out(size, 0);
    EXPECT_EQ(ka_p2p_module_program_encode_params(r.table(), id, section, &fragment, out.data(), size), ka_err_none)
        << id << " program " << section;
    return out;
}

// Takes a byte offset, whereas u16() below takes an entry index. Copying with memcpy allows
// offsets that are not a multiple of 4.
uint32_t u32(const std::vector<uint8_t> &b, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The index counts 16-bit entries: entry 84 is byte 168. Mixing this up with the byte offsets of
// u32() would read another field without any error.
uint16_t u16(const std::vector<uint8_t> &b, uint32_t entry)
{
    uint16_t v;
    std::memcpy(&v, b.data() + 2 * entry, 2);
    return v;
}

// The range is half open: bytes(b, 260, 516) yields 256 bytes and leaves byte 516 out. Both ends
// must lie within the vector.
std::vector<uint8_t> bytes(const std::vector<uint8_t> &b, uint32_t from, uint32_t to)
{
    return {b.begin() + from, b.begin() + to};
}

// The members are width, height, start column and start row. With both starts at 0,
// fragment-relative fields keep the value of the record, so this also serves cases in which the
// position plays no part.
constexpr ka_p2p_fragment_desc kOrigin = {1920, 1080, 0, 0};

// The kernels of this group that are single-record table modules.
const ka_p2p_kernel_id kTableKernels[] = {
    KA_P2P_ISYS_KERNEL_ID_INL,
    KA_P2P_ISYS_KERNEL_ID_PCLN,
    KA_P2P_PSYS_KERNEL_ID_TNR5,
    KA_P2P_PSYS_KERNEL_ID_XNR4_STILL,
    KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO,
    KA_P2P_PSYS_KERNEL_ID_CSC2,
    KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD,
    KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1,
    KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM,
    KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1,
    KA_P2P_PSYS_KERNEL_ID_TNR5_25,
    KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS,
    KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_VYR_B0,
    KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1,
};

} // namespace

// ---- Values the kernels are known by -------------------------------------------------------------------------

struct known_value
{
    const char *name;
    ka_p2p_kernel_id id;
    // Chooses between the param-in dispatcher and the program encoder. The fragment below is used
    // for program sections alone.
    uint8_t kind;
    uint32_t section;
    uint32_t size;
    // Words not listed stay 0, which is a meaningful value for some fields: a zero in the first
    // VCUD or BNLM word switches the kernel's enable bit on.
    std::vector<std::pair<uint32_t, uint32_t>> writes; // payload byte, u32
    ka_p2p_fragment_desc fragment;
    uint32_t at;   // byte of the section
    // A mask narrower than the word isolates one field, so a case does not depend on its
    // neighbours. A full mask also proves that the rest of the word is 0.
    uint32_t mask; // of the u32 there (or of the u16 when the section ends within the word)
    uint32_t expected;
};

// Each case starts from a zeroed record, writes a few words, encodes one section and compares one
// masked word. This pins both the place and the width of a field, which a round trip cannot do
// when encoder and decoder share the same mistake.
TEST(P2pTableKernelValues, KnownValuesLandInTheirFields)
{
    constexpr uint8_t PI = KA_P2P_SECTION_PARAM_IN, PR = KA_P2P_SECTION_PROGRAM;
    const ka_p2p_fragment_desc at640 = {640, 1080, 640, 0}, at1024 = {512, 1080, 1024, 0},
                               at2000 = {512, 1080, 2000, 0}, at5000 = {512, 1080, 5000, 0},
                               at1920 = {640, 1080, 1920, 0}, at100 = {640, 1080, 100, 0},
                               at8000 = {640, 1080, 8000, 0}, wide4100 = {4100, 1080, 0, 0},
                               wide5000 = {5000, 1080, 0, 0};
    // All ones serves twice: as the payload value -1 and as the mask that compares a whole word.
    const uint32_t m1 = static_cast<uint32_t>(-1);
    // Many expected values show truncation. 70000 in 16 bits is 70000 - 65536 = 4464, a width of
    // 4100 in 12 bits is 4, and position 100 at column 640 is -540, stored as 64996. Squares are
    // taken from the full sum before it is cut: 300 + 8000 = 8300 is stored as 108 in 13 bits, but
    // its square 68890000 leaves 1781136 in 24 bits, not 108 squared.
    const known_value cases[] = {
        {"INL -3 in bits 4-7", 0, PI, 0, 4, {{1032, static_cast<uint32_t>(-3)}}, kOrigin, 0, 0xF0, 0xD0},
        {"INL flag and bypass", 0, PI, 0, 4, {{1028, 3}, {1036, 1}}, kOrigin, 0, 0x3, 0x3},
        {"INL last curve entry", 0, PI, 1, 516, {{1024, 0x18000}}, kOrigin, 512, 0xFFFF, 0x8000},
        {"PCLN table 5 entry 0 in word 96", 5, PI, 1, 2080, {{1304, 0x1111}}, kOrigin, 4 * 96, m1, 0x1111},
        {"PCLN table 5 entry 1 in word 352", 5, PI, 1, 2080, {{1308, 0x2222}}, kOrigin, 4 * 352, m1, 0x2222},
        {"PCLN table 5 entry 64 in word 515", 5, PI, 1, 2080, {{1560, 0x3333}}, kOrigin, 4 * 515, m1, 0x3333},
        {"PCLN table 2 entry 0 in the high half of word 0", 5, PI, 1, 2080, {{524, 7}}, kOrigin, 0, m1, 7u << 16},
        {"PCLN bypassed", 5, PI, 0, 4, {{4164, 1}, {0, 2}}, kOrigin, 0, m1, 0x20},
        {"PCLN enabled", 5, PI, 0, 4, {{4164, 0}, {0, 7}}, kOrigin, 0, m1, 0x31},
        {"TNR5 -1 in section 0 entry 0", 56, PI, 0, 540, {{1284, m1}}, kOrigin, 0, 0xFFFF, 0xFFFF},
        {"TNR5 -1 in section 2 entry 0", 56, PI, 2, 10, {{1284, m1}}, kOrigin, 0, 0xFFFF, 0xFFFF},
        {"TNR5 70000 keeps its low half", 56, PI, 0, 540, {{768, 70000}}, kOrigin, 4, 0xFFFF, 4464},
        {"TNR5 70000 in section 3", 56, PI, 3, 640, {{768, 70000}}, kOrigin, 0, 0xFFFF, 4464},
        {"XNR4 position 100 at column 640", 57, PR, 0, 4, {{544, 100}, {548, 7}}, at640, 0, m1, 7u << 16 | 64996},
        {"XNR4 -5 in section 0 entry 133",
         57,
         PI,
         0,
         282,
         {{524, static_cast<uint32_t>(-5)}},
         kOrigin,
         266,
         0xFFFF,
         0xFFFB},
        {"XNR4 -5 in still section 2 entry 129",
         57,
         PI,
         2,
         294,
         {{524, static_cast<uint32_t>(-5)}},
         kOrigin,
         258,
         0xFFFF,
         0xFFFB},
        {"CSC2 -2 in bytes 2-3, byte 1 unwritten",
         55,
         PI,
         0,
         8,
         {{8, static_cast<uint32_t>(-2)}, {4, 1}},
         kOrigin,
         0,
         m1,
         0xFFFE0001},
        {"VCUD -1 in 11 bits", 46, PI, 0, 19, {{536, m1}}, kOrigin, 0, m1, 0x7FF},
        {"VCUD 5 keeps its low two bits", 46, PI, 0, 19, {{12, 5}}, kOrigin, 12, m1, 1},
        {"VCUD width 4100", 46, PR, 0, 4, {{0, 1}}, wide4100, 0, m1, 4u << 18},
        {"VCUD enabled", 46, PR, 0, 4, {{0, 0}, {620, 127}}, kOrigin, 0, m1, 1 | 127u << 10 | 1920u << 18},
        {"BNLM 16384 truncated beside its neighbour",
         44,
         PI,
         0,
         828,
         {{2232, 16384}, {2236, 5}},
         kOrigin,
         16,
         m1,
         5u << 14},
        {"BNLM width 5000", 44, PR, 0, 4, {{184, 3}}, wide5000, 0, m1, 904u << 8},
        {"BNLM enabled", 44, PR, 0, 4, {{184, 0}, {3400, 0x1F}}, kOrigin, 0, m1, 1 | 0xFu << 4 | 1920u << 8},
        {"BNLM 1.1 x at column 1024", 45, PR, 1, 12, {{2532, static_cast<uint32_t>(-960)}}, at1024, 0, 0x1FFF, 64},
        {"BNLM 1.1 x squared at column 1024",
         45,
         PR,
         1,
         12,
         {{2532, static_cast<uint32_t>(-960)}},
         at1024,
         4,
         m1,
         4096},
        {"BNLM 1.1 x at column 0", 45, PR, 1, 12, {{2532, static_cast<uint32_t>(-960)}}, kOrigin, 0, 0x1FFF, 7232},
        {"BNLM 1.1 x squared at column 0",
         45,
         PR,
         1,
         12,
         {{2532, static_cast<uint32_t>(-960)}},
         kOrigin,
         4,
         m1,
         921600},
        {"BNLM 1.1 y and its flag", 45, PR, 1, 12, {{2540, 3}, {3556, 1}}, kOrigin, 0, m1, 3u << 14 | 1u << 28},
        {"VCUD 1.1 x at column 2000", 47, PR, 1, 12, {{600, static_cast<uint32_t>(-1000)}}, at2000, 0, m1, 1000},
        {"VCUD 1.1 x squared at column 2000",
         47,
         PR,
         1,
         12,
         {{600, static_cast<uint32_t>(-1000)}},
         at2000,
         4,
         m1,
         1000000},
        {"VCUD 1.1 square of 5000 in 24 bits", 47, PR, 1, 12, {}, at5000, 4, m1, 8222784},
        {"TNR5 25 9 kept", 121, PI, 0, 42, {{0, 9}}, kOrigin, 0, 0xFFFF, 9},
        {"TNR5 25 17 masked to 1", 121, PI, 0, 42, {{0, 17}}, kOrigin, 0, 0xFFFF, 1},
        {"TNR5 25 -1 in 8 bits", 121, PI, 0, 42, {{2136, m1}}, kOrigin, 28, 0xFFFF, 0x00FF},
        {"TNR5 25 entry 12 from +1832", 121, PI, 0, 42, {{1832, 0x3F}}, kOrigin, 24, 0xFFFF, 0x1F},
        {"TNR5 25 -2 in word 131", 121, PI, 1, 1024, {{524, static_cast<uint32_t>(-2)}}, kOrigin, 256, 0xFFFF, 0xFFFE},
        {"TNR5 25 word 393 at entry 384", 121, PI, 1, 1024, {{1572, 0x1234}}, kOrigin, 768, 0xFFFF, 0x1234},
        {"XNR4_2 word 138 in section 0", 73, PI, 0, 282, {{552, 0x12345}}, kOrigin, 8, 0xFFFF, 0x2345},
        {"XNR4_2 word 138 in section 2", 73, PI, 2, 286, {{552, 0x12345}}, kOrigin, 0, 0xFFFF, 0x2345},
        {"XNR4_2 960 at column 1920", 73, PR, 0, 4, {{544, 960}}, at1920, 0, 0xFFFF, 0xFC40},
        {"XNR4_2 origin keeps the words",
         73,
         PR,
         0,
         4,
         {{544, 960}, {548, 0x12345}},
         kOrigin,
         0,
         m1,
         0x2345u << 16 | 960},
        {"XNR4_2 word 485 in block entry 19", 73, PI, 3, 704, {{1940, 0xABCD}}, kOrigin, 36, m1, 0xABCDu << 16},
        {"IEFD enable 0 sets bit 0", 22, PI, 0, 4, {{0, 0}, {128, 1}}, kOrigin, 0, m1, 0x11},
        {"IEFD enable 1 clears bit 0", 23, PI, 0, 4, {{0, 1}}, kOrigin, 0, m1, 0},
        {"IEFD -1 in 9 bits", 22, PI, 1, 112, {{248, m1}, {244, 3}}, kOrigin, 0, m1, 0x1FFu << 18 | 3u << 9},
        {"IEFD word 12 gapless",
         22,
         PI,
         1,
         112,
         {{316, 0x1FF}, {296, 0x40}, {300, 0xFF}},
         kOrigin,
         48,
         m1,
         0x1FF | 0x40u << 9 | 0xFFu << 17},
        {"IEFD v2.1 X at column 100", 23, PR, 0, 12, {{76, static_cast<uint32_t>(-50)}}, at100, 0, 0x1FFF, 50},
        {"IEFD v2.1 X squared at column 100", 23, PR, 0, 12, {{76, static_cast<uint32_t>(-50)}}, at100, 4, m1, 2500},
        {"IEFD v2.1 X at column 8000", 23, PR, 0, 12, {{76, 300}}, at8000, 0, m1, 108},
        {"IEFD v2.1 X squared at column 8000", 23, PR, 0, 12, {{76, 300}}, at8000, 4, m1, 1781136},
        {"IEFD B0 coordinates from the record",
         22,
         PI,
         2,
         88,
         {{76, static_cast<uint32_t>(-1)}},
         kOrigin,
         52,
         m1,
         0x1FFF},
        {"IEFD v2.1 section 3 is B0 word 16", 23, PI, 3, 24, {{92, 8}, {96, 127}}, kOrigin, 0, m1, 8 | 127u << 8},
    };
    for (const known_value &c : cases)
    {
        records r;
        const int32_t slot = slot_of(c.id);
        ASSERT_GE(slot, 0) << c.name;
        // Registers the record even when a case lists no writes, as the one squaring 5000 does.
        // Without it the encoder would be handed a table with no record in that slot.
        r.slot(slot);
        for (const auto &[at, v] : c.writes)
            r.set(slot, at, v);
        const std::vector<uint8_t> out =
            c.kind == PI ? param_in(r, c.id, c.section, c.size) : program(r, c.id, c.section, c.size, c.fragment);
        // A u32 read two bytes before the end would run past the section. At byte 8 of a 10-byte
        // section, 8 + 4 exceeds 10, so entry 4 is read as a u16 instead. This needs an even
        // offset.
        const uint32_t v = c.at + 4 <= c.size ? u32(out, c.at) : u16(out, c.at / 2);
        EXPECT_EQ(v & c.mask, c.expected) << c.name;
    }
}

// ---- Blocks that two sections carry --------------------------------------------------------------------------

TEST(P2pTableKernelSharing, SectionsCarryTheSameEntriesOfAnyRecord)
{
    // The fixed seed makes failures repeatable. Random records matter here because two zeroed
    // blocks would compare equal even if they came from different payload words.
    std::mt19937 random(90);
    for (int round = 0; round < 4; ++round)
    {
        records r;
        // These are the slots of the kernels compared below. Kernel pairs such as 46 and 47 read
        // one slot, so their sections can be compared directly. XNR4 still and video have separate
        // slots, 36 and 37, and thus different random contents.
        for (uint32_t s : {35u, 36u, 37u, 21u, 27u, 53u, 18u})
            r.randomise(s, random);

        // Section 0 carries two of the tables that other sections repeat: bytes 4 to 259 open
        // section 3 and bytes 260 to 515 open section 1. A change to one layout has to be made in
        // its partner as well.
        const auto t0 = param_in(r, 56, 0, 540), t1 = param_in(r, 56, 1, 768), t3 = param_in(r, 56, 3, 640);
        EXPECT_EQ(bytes(t0, 260, 516), bytes(t1, 0, 256)) << "TNR5 table at +0 twice";
        EXPECT_EQ(bytes(t0, 4, 260), bytes(t3, 0, 256)) << "TNR5 table at +768 twice";

        const auto s0 = param_in(r, 57, 0, 282), s1 = param_in(r, 57, 1, 718), s2 = param_in(r, 57, 2, 294),
                   s3 = param_in(r, 57, 3, 960);
        EXPECT_EQ(bytes(s0, 8, 282), bytes(s2, 0, 274)) << "XNR4 common block";
        EXPECT_EQ(bytes(s1, 256, 718), bytes(s3, 0, 462)) << "XNR4 shared tables part";
        // The record holds random words, so a 0 at these entries means that no payload word is
        // mapped there. The zero itself comes from the cleared buffer that param_in() supplies, or
        // from the encoder.
        for (uint32_t e : {49u, 63u, 113u, 127u})
            EXPECT_EQ(u16(s1, e), 0) << "XNR4 section 1 gap " << e;
        EXPECT_EQ(u16(s2, 137), 0);

        // The video section lacks the still record's entries, and has the others of its own record.
        r.set(37, 508, 0x1234);
        // Entries 139 to 147 and 171 to 179 must stay 0 here although the video record is random
        // too. Entry 137 is checked against the word set at payload byte 508, which shows that the
        // section is filled from slot 37.
        const auto v1 = param_in(r, 58, 1, 718);
        for (uint32_t e = 139; e <= 147; ++e)
            EXPECT_EQ(u16(v1, e), 0) << "XNR4 video entry " << e;
        for (uint32_t e = 171; e <= 179; ++e)
            EXPECT_EQ(u16(v1, e), 0) << "XNR4 video entry " << e;
        EXPECT_EQ(u16(v1, 137), 0x1234);

        // Version 1.0 has one section of 828 bytes where 1.1 has two. Bytes 0 to 31 become section
        // 0 and bytes 44 to 827 become section 1. The 12 bytes between are the centre words, which
        // 1.1 writes per fragment in program section 1; the next test compares those.
        const auto b10 = param_in(r, 44, 0, 828), b0 = param_in(r, 45, 0, 32), b1 = param_in(r, 45, 1, 784);
        EXPECT_EQ(bytes(b10, 164, 260), bytes(b10, 68, 164)) << "BNLM second copy";
        EXPECT_EQ(bytes(b10, 0, 32), b0) << "BNLM 1.1 section 0";
        EXPECT_EQ(bytes(b10, 44, 828), b1) << "BNLM 1.1 section 1";

        // The VCUD split works the same way, starting from 1.0's section 1. Bytes 0 to 31 and 44
        // to 255 are param-in sections 1 and 2 of 1.1, bytes 32 to 43 are the centre, and bytes
        // 256 to 287 have moved to program section 2. Section 0 grows from 19 to 20 bytes, the
        // last one being 0.
        const auto c10 = param_in(r, 46, 0, 19), c11 = param_in(r, 47, 0, 20), d10 = param_in(r, 46, 1, 288);
        EXPECT_EQ(c10, bytes(c11, 0, 19)) << "VCUD 1.1 section 0";
        EXPECT_EQ(c11[19], 0);
        EXPECT_EQ(bytes(d10, 0, 32), param_in(r, 47, 1, 32)) << "VCUD 1.1 section 1";
        EXPECT_EQ(bytes(d10, 44, 256), param_in(r, 47, 2, 212)) << "VCUD 1.1 section 2";
        // The fragment here deliberately does not start at the origin. Equality with the param-in
        // bytes of 1.0 shows that this program section does not depend on the fragment's position.
        EXPECT_EQ(bytes(d10, 256, 288), program(r, 47, 2, 32, {64, 64, 512, 256})) << "VCUD 1.1 program 2";
        EXPECT_EQ(program(r, 46, 0, 4, kOrigin), program(r, 47, 0, 4, kOrigin)) << "VCUD program 0";

        const auto x0 = param_in(r, 73, 0, 282), x1 = param_in(r, 73, 1, 718), x2 = param_in(r, 73, 2, 286),
                   x3 = param_in(r, 73, 3, 704);
        EXPECT_EQ(bytes(x0, 8, 282), bytes(x2, 0, 274)) << "XNR4_2 table";
        EXPECT_EQ(bytes(x1, 256, 718), bytes(x3, 0, 462)) << "XNR4_2 block";
        for (uint32_t e : {13u, 18u, 45u, 51u})
            EXPECT_EQ(u16(x3, e), 0) << "XNR4_2 block zero " << e;
        EXPECT_EQ(u16(x2, 137), 0);

        EXPECT_EQ(param_in(r, 22, 1, 112), param_in(r, 23, 1, 112));
        // Bytes 52 to 63 of this section are left out of the comparison. They hold the coordinates
        // that B0 takes from the record, while v2.1 writes its 12 bytes of coordinates per
        // fragment in program section 0.
        const auto e2 = param_in(r, 22, 2, 88);
        EXPECT_EQ(bytes(e2, 0, 52), param_in(r, 23, 2, 52)) << "IEFD v2.1 section 2";
        EXPECT_EQ(bytes(e2, 64, 88), param_in(r, 23, 3, 24)) << "IEFD v2.1 section 3";
    }
}

TEST(P2pTableKernelSharing, PerFragmentCentreAtTheOriginIsTheFramesCentre)
{
    // With the squares the parameter layer computes, a fragment at (0, 0) gets 1.0's centre words.
    struct
    {
        ka_p2p_kernel_id v10, v11;
        // The first four are payload byte offsets of the centre and its squares. The last is the
        // byte in the 1.0 section at which the three centre words begin.
        uint32_t x, y, xx, yy, centre_at;
        // The squares are 24 bits wide in VCUD and 26 bits wide in BNLM, so the stored value has
        // to be cut to the same width as the one 1.1 computes.
        uint32_t mask;
        int32_t xv, yv;
    } cases[] = {
        {46, 47, 600, 604, 608, 612, 32, 0xFFFFFF, -1000, 37},
        {44, 45, 2532, 2540, 2536, 2544, 32, 0x3FFFFFF, -960, -540},
    };
    for (const auto &c : cases)
    {
        records r;
        const uint32_t slot = static_cast<uint32_t>(slot_of(c.v10));
        r.set(slot, c.x, static_cast<uint32_t>(c.xv));
        r.set(slot, c.y, static_cast<uint32_t>(c.yv));
        // Version 1.0 copies the squares from the record, while 1.1 squares the shifted coordinate
        // itself. The test must therefore fill them in consistently: -1000 needs 1000000 beside
        // it, or the two versions would differ for a reason unrelated to the layout.
        r.set(slot, c.xx, static_cast<uint32_t>(c.xv * c.xv) & c.mask);
        r.set(slot, c.yy, static_cast<uint32_t>(c.yv * c.yv) & c.mask);
        // The centre sits in section 1 for VCUD 1.0 but in section 0 for BNLM 1.0, at byte 32 in
        // both.
        const auto frame = c.v10 == 46 ? param_in(r, 46, 1, 288) : param_in(r, 44, 0, 828);
        EXPECT_EQ(bytes(frame, c.centre_at, c.centre_at + 12), program(r, c.v11, 1, 12, kOrigin)) << c.v11;
    }
}

// ---- Section rules through the dispatcher --------------------------------------------------------------------

TEST(P2pTableKernelRules, ShortDestinationIsRefusedAndZeroFilledOnTheLimitItIsWritten)
{
    for (ka_p2p_kernel_id id : kTableKernels)
    {
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
        ASSERT_NE(m, nullptr) << id;
        records r;
        std::mt19937 random(static_cast<uint32_t>(id));
        // With random contents, a section that was partly encoded before being refused would
        // almost surely leave bytes that differ from the expected fill.
        r.randomise(static_cast<uint32_t>(slot_of(id)), random);
        for (uint32_t i = 0; i < m->section_count; ++i)
        {
            const ka_p2p_section_layout &l = m->sections[i];
            // A size of 0 would make l.size - 1 below wrap to the largest unsigned value, so this
            // has to stop the test first.
            ASSERT_GT(l.size, 0u) << id;
            // The highest byte a field row touches must lie inside the declared section size. The
            // size check guards the destination only if this relation holds in the layout table.
            ASSERT_LE(ka_p2p_fields_extent(l.fields), l.size) << id;
            for (const uint32_t size : {l.size - 1, l.size})
            {
                // The buffer keeps the full section size even when one byte less is announced. The
                // spare byte acts as a guard: out[size] must still be 0xA5 afterwards.
                std::vector<uint8_t> out(l.size, 0xA5);
                const ka_err status =
                    l.kind == KA_P2P_SECTION_PARAM_IN
                        ? ka_p2p_param_in_encode_kernel(r.table(), id, l.section, out.data(), size)
                        : ka_p2p_module_program_encode_params(r.table(), id, l.section, &kOrigin, out.data(), size);
                const std::string name = std::to_string(id) + " kind " + std::to_string(l.kind) + " section " +
                                         std::to_string(l.section) + " size " + std::to_string(size);
                if (size < l.size)
                {
                    EXPECT_EQ(status, ka_err_not_found) << name;
                    // The two paths differ on refusal. The param-in dispatcher clears the
                    // announced bytes, while the program encoder leaves the destination as it was
                    // handed over.
                    const uint8_t fill = l.kind == KA_P2P_SECTION_PARAM_IN ? 0 : 0xA5;
                    for (uint32_t b = 0; b < size; ++b)
                        ASSERT_EQ(out[b], fill) << name << " byte " << b;
                    EXPECT_EQ(out[size], 0xA5) << name << ": nothing past the size";
                }
                else
                {
                    EXPECT_EQ(status, ka_err_none) << name;
                }
            }
        }
    }
}

// INL wants the exact size, where the table kernels accept a larger buffer: 5 bytes for its 4-byte
// section are refused. It also refuses section 2, while the kernels in the next test answer an
// unknown index with success.
TEST(P2pTableKernelRules, InlSectionsAreExact)
{
    records r;
    // The record is present so that a refusal can only stem from the section index or the size.
    r.slot(16);
    ka_err status;
    for (const auto &[section, size, expected] : std::vector<std::tuple<uint32_t, uint32_t, ka_err>>{
             {0, 4, ka_err_none},
             {0, 5, ka_err_not_found},
             {1, 516, ka_err_none},
             {1, 517, ka_err_not_found},
             {2, 516, ka_err_not_found},
         })
    {
        param_in(r, 0, section, size, &status);
        EXPECT_EQ(status, expected) << section << " " << size;
    }
}

TEST(P2pTableKernelRules, UnknownSectionWritesNothingAndSucceeds)
{
    const struct
    {
        ka_p2p_kernel_id id;
        uint8_t kind;
        uint32_t section;
    } cases[] = {
        {5, KA_P2P_SECTION_PARAM_IN, 2},   {56, KA_P2P_SECTION_PARAM_IN, 4}, {57, KA_P2P_SECTION_PARAM_IN, 4},
        {58, KA_P2P_SECTION_PARAM_IN, 2},  {58, KA_P2P_SECTION_PARAM_IN, 3}, {57, KA_P2P_SECTION_PROGRAM, 1},
        {55, KA_P2P_SECTION_PARAM_IN, 1},  {46, KA_P2P_SECTION_PARAM_IN, 2}, {46, KA_P2P_SECTION_PROGRAM, 1},
        {47, KA_P2P_SECTION_PARAM_IN, 3},  {47, KA_P2P_SECTION_PROGRAM, 3},  {44, KA_P2P_SECTION_PARAM_IN, 1},
        {44, KA_P2P_SECTION_PROGRAM, 1},   {45, KA_P2P_SECTION_PROGRAM, 2},  {121, KA_P2P_SECTION_PARAM_IN, 2},
        {73, KA_P2P_SECTION_PARAM_IN, 4},  {73, KA_P2P_SECTION_PROGRAM, 1},  {22, KA_P2P_SECTION_PARAM_IN, 3},
        {23, KA_P2P_SECTION_PARAM_IN, 4},  {23, KA_P2P_SECTION_PROGRAM, 1},  {72, KA_P2P_SECTION_PARAM_IN, 4},
        {122, KA_P2P_SECTION_PARAM_IN, 4}, {9, KA_P2P_SECTION_PARAM_IN, 4},  {10, KA_P2P_SECTION_PARAM_IN, 4},
    };
    for (const auto &c : cases)
    {
        records r;
        // Slots 3, 39 and 40 are the DPC records and slot 50 is the one the TNR5 2.x kernels
        // share. These kernels read several records, and a missing one would give an argument
        // error in place of the success expected here.
        for (uint32_t s : {3u, 39u, 40u, 50u})
            r.slot(s);
        r.slot(static_cast<uint32_t>(slot_of(c.id)));
        // The nonzero prefill catches a zero fill as well as encoded data, so an untouched buffer
        // proves that the dispatcher neither cleared nor wrote it.
        std::vector<uint8_t> out(2048, 0x5A);
        const ka_err status =
            c.kind == KA_P2P_SECTION_PARAM_IN
                ? ka_p2p_param_in_encode_kernel(r.table(), c.id, c.section, out.data(), 2048)
                : ka_p2p_module_program_encode_params(r.table(), c.id, c.section, &kOrigin, out.data(), 2048);
        EXPECT_EQ(status, ka_err_none) << c.id << " " << c.section;
        EXPECT_EQ(out, std::vector<uint8_t>(2048, 0x5A)) << c.id << " " << c.section;
    }
}

// ---- TNR5 2.1 and 2.2: their own record and the shared one ----------------------------------------------------

namespace
{

// Every word a range-check row covers, at a random value of its range.
void fill_in_range(records &r, uint32_t slot, ka_p2p_field_table checks, std::mt19937 &random)
{
    for (uint32_t i = 0; i < checks.count; ++i)
    {
        const ka_p2p_field &f = checks.fields[i];
        for (uint32_t e = 0; e < f.repeat; ++e)
        {
            // The span counts both limits: a range from -3 to 7 has 11 values, giving remainders 0
            // to 10 and results -3 to 7. It is held in 64 bits because a range over all 32-bit
            // values would have a span of 2 to the power 32. The row must have min no greater than
            // max.
            const uint64_t span = static_cast<uint64_t>(f.max - f.min) + 1;
            r.set(slot, f.payload + e * f.source_step,
                  static_cast<uint32_t>(f.min + static_cast<int64_t>(random() % span)));
        }
    }
}

// A payload that passes its checks: every covered word at the value of its range nearest to 0.
std::vector<uint8_t> baseline(ka_p2p_field_table checks, uint32_t size)
{
    std::vector<uint8_t> p(size, 0);
    for (uint32_t i = 0; i < checks.count; ++i)
    {
        // A row whose min is above its max states no range, so its words stay 0.
        const ka_p2p_field &f = checks.fields[i];
        if (f.min > f.max)
            continue;
        // Zero is not valid everywhere. A width limited to 16 through 7168 starts at 16, and a
        // range lying wholly below 0 starts at its max. Ranges that include 0 keep 0.
        const auto v = static_cast<uint32_t>(f.min > 0 ? f.min : f.max < 0 ? f.max : 0);
        for (uint32_t e = 0; e < f.repeat; ++e)
            std::memcpy(p.data() + f.payload + e * f.source_step, &v, 4);
    }
    return p;
}

struct tnr5_2_member
{
    ka_p2p_kernel_id id;
    uint32_t slot;
    // Exact sizes of param-in sections 0 to 3, indexed by section number.
    uint32_t sizes[4];
    // Payload byte offsets that no section carries. The round trip cannot restore them, so the
    // comparison leaves them out.
    std::vector<uint32_t> not_encoded;
    uint32_t shared_words_at; // byte of section 2 that holds S256
};

// In both rows the shared words are the last 8 bytes of section 2, 44 - 8 = 36 and 84 - 8 = 76. If
// a section size changes, this offset must change with it.
const tnr5_2_member kTnr52[] = {
    {72, 49, {624, 768, 44, 384}, {2684}, 36},
    {122, 76, {128, 1408, 84, 512}, {2932}, 76},
};

} // namespace

TEST(P2pTableKernelTnr52, EverySectionRoundTripsBothRecords)
{
    std::mt19937 random(72);
    for (const tnr5_2_member &m : kTnr52)
    {
        const ka_p2p_kernel_module *module = ka_p2p_find_kernel_module(m.id);
        for (int round = 0; round < 4; ++round)
        {
            // The first set of records is the source and the second collects what all four
            // sections decode to. No comparison is made until every section has been decoded,
            // since a record is spread over several of them.
            records in, back;
            fill_in_range(in, m.slot, module->checks, random);
            // The shared record is 66 words, each restricted to the signed 16-bit range -32768 to
            // 32767. Anything wider would be cut when encoded and could not come back equal.
            for (uint32_t at = 0; at < 264; at += 4)
                in.set(50, at, static_cast<uint32_t>(static_cast<int32_t>(random() % 65536) - 32768));
            ASSERT_EQ(ka_p2p_module_check_params(m.id, in.slot(m.slot)), ka_err_none);
            ASSERT_EQ(ka_p2p_tnr5_common_check_params(in.slot(50)), ka_err_none);
            // The decoders write into records that already exist, so both slots have to be
            // registered before the loop.
            back.slot(m.slot);
            back.slot(50);
            for (uint32_t s = 0; s < 4; ++s)
            {
                const std::vector<uint8_t> out = param_in(in, m.id, s, m.sizes[s]);
                ASSERT_EQ(ka_p2p_param_in_decode_kernel(back.table(), m.id, s, out.data(), m.sizes[s]), ka_err_none);
            }
            for (uint32_t at = 0; at < ka_p2p_slot_payload_size(m.slot); at += 4)
            {
                if (std::find(m.not_encoded.begin(), m.not_encoded.end(), at) == m.not_encoded.end())
                {
                    ASSERT_EQ(back.get(m.slot, at), in.get(m.slot, at)) << m.id << " +" << at;
                }
            }
            for (uint32_t at = 0; at < 264; at += 4)
                ASSERT_EQ(back.get(50, at), in.get(50, at)) << m.id << " S" << at;
        }
    }
}

TEST(P2pTableKernelTnr52, SharedWordsCloseSectionTwoAndTablesKeepTheirNeighbours)
{
    for (const tnr5_2_member &m : kTnr52)
    {
        records r;
        r.slot(m.slot);
        r.set(50, 256, 0x1111);
        r.set(50, 260, 0x2222);
        // The neighbours -1 and 5 expose a missing mask: as two 16-bit entries they form
        // 0x0005FFFF, but an unmasked -1 would overwrite the upper half with ones. The pair -1 and
        // 7 tests the same in the kernel's own record.
        r.set(50, 0, static_cast<uint32_t>(-1));
        r.set(50, 4, 5);
        r.set(m.slot, 524, static_cast<uint32_t>(-1));
        r.set(m.slot, 528, 7);
        const auto s2 = param_in(r, m.id, 2, m.sizes[2]);
        EXPECT_EQ(m.shared_words_at + 8, m.sizes[2]);
        EXPECT_EQ(u32(s2, m.shared_words_at), 0x1111u) << m.id;
        EXPECT_EQ(u32(s2, m.shared_words_at + 4), 0x2222u) << m.id;
        // The shared table closes section 3; -1 is 0xFFFF beside an intact neighbour.
        const auto s3 = param_in(r, m.id, 3, m.sizes[3]);
        // The shared table has 64 entries of 2 bytes, so it starts 128 bytes before the end of
        // section 3. The two versions have different section sizes but agree on this distance.
        EXPECT_EQ(u32(s3, m.sizes[3] - 128), 0x0005FFFFu) << m.id;
        const auto s1 = param_in(r, m.id, 1, m.sizes[1]);
        // Both versions read payload bytes 524 and 528 here, but the table starts section 1 in
        // kernel 72 and follows 256 other bytes in kernel 122.
        EXPECT_EQ(u32(s1, m.id == 72 ? 0 : 256), 0x0007FFFFu) << m.id;
    }
}

TEST(P2pTableKernelTnr52, MissingRecordOrShortSectionIsRefusedAndZeroFilled)
{
    // In the first column -1 means that no record is dropped. Either record missing is an argument
    // error, whereas a section one byte short is reported as not found.
    for (const tnr5_2_member &m : kTnr52)
        for (const auto &[drop, size_less, expected] : std::vector<std::tuple<int, uint32_t, ka_err>>{
                 {-1, 0, ka_err_none},
                 {50, 0, ka_err_argument},
                 {static_cast<int>(m.slot), 0, ka_err_argument},
                 {-1, 1, ka_err_not_found},
             })
        {
            records r;
            r.set(m.slot, 0, 3);
            r.set(50, 256, 9);
            // The drop has to follow the two set() calls, because set() registers its slot again
            // and would undo it.
            if (drop >= 0)
                r.drop(static_cast<uint32_t>(drop));
            const uint32_t size = m.sizes[2] - size_less;
            std::vector<uint8_t> out(m.sizes[2], 0x77);
            EXPECT_EQ(ka_p2p_param_in_encode_kernel(r.table(), m.id, 2, out.data(), size), expected) << m.id;
            if (expected != ka_err_none)
            {
                for (uint32_t b = 0; b < size; ++b)
                    ASSERT_EQ(out[b], 0) << m.id << " byte " << b;
            }
        }
}

// ---- DPC 1.0 and 1.0.1 ---------------------------------------------------------------------------------------

namespace
{

constexpr uint32_t kMain = 39, kDisparity = 3, kApply = 40;

// Returning the object by value keeps the table usable: a move hands over the map's nodes, so the
// payloads stay at the addresses already registered. A copy would have its own payloads while its
// table still pointed at those of the source.
records dpc_records()
{
    records r;
    r.slot(kMain);
    r.slot(kDisparity);
    r.slot(kApply);
    return r;
}

// Encodes section 1, 16 rows of 28 bytes, by calling the 1.0.1 encoder directly. The prefill makes
// visible which bits a row leaves alone: starting from 0xFF, cleared bits read 0 and untouched
// ones 1.
std::vector<uint8_t> dpc_rows(records &r, uint8_t prefill = 0)
{
    std::vector<uint8_t> out(448, prefill);
    EXPECT_EQ(ka_p2p_dpc_1_0_1_param_in_encode(r.table(), 1, out.data(), 448), ka_err_none);
    return out;
}

// The four selectors lie in separate arrays of 16 words, 64 bytes apart, not side by side per row.
// Row 15 therefore ends the first array at byte 9076, just before the second begins at 9080.
void selectors(records &r, uint32_t row, uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3)
{
    r.set(kMain, 9016 + 4 * row, s0);
    r.set(kMain, 9080 + 4 * row, s1);
    r.set(kMain, 9144 + 4 * row, s2);
    r.set(kMain, 9208 + 4 * row, s3);
}

uint32_t row_word(const std::vector<uint8_t> &rows, uint32_t row, uint32_t word)
{
    return u32(rows, 28 * row + 4 * word);
}

} // namespace

TEST(P2pTableKernelDpc, ControlWords)
{
    // With all three records zeroed, whatever is set in the word cannot come from the parameters.
    records r = dpc_records();
    // Bit 17 is always set.
    EXPECT_EQ(u32(param_in(r, 10, 0, 4), 0), 1u << 17);
    r.set(kApply, 0, 1);
    r.set(kApply, 4, 1);
    r.set(kApply, 8, 1);
    r.set(kDisparity, 0, 3);
    r.set(kDisparity, 264, 12);
    r.set(kDisparity, 260, 255);
    for (uint32_t at : {11516u, 11520u, 11524u})
        r.set(kMain, at, 1);
    r.set(kMain, 11512, 15);
    r.set(kMain, 11532, 1920);
    // The disparity words land at bit 2 (value 3), bit 4 (value 12) and bit 8 (value 255). They
    // are set near their top values so that a field that is too narrow or misplaced would show.
    const uint32_t word0 = 1 | 2 | 3u << 2 | 12u << 4 | 255u << 8 | 1u << 17;
    const uint32_t word1 = 0xFu | 15u << 4;
    // Version 1.0 puts both control words into param-in section 0, 8 bytes in all. Version 1.0.1
    // keeps the first there and moves this one to program section 0, as its upper half then holds
    // a width that varies by fragment.
    const auto v10 = param_in(r, 9, 0, 8);
    EXPECT_EQ(u32(v10, 0), word0);
    EXPECT_EQ(u32(v10, 4), word1 | 1920u << 16);
    EXPECT_EQ(u32(param_in(r, 10, 0, 4), 0), word0);
    // 1.0.1 takes the width of the fragment (13 bits), not the record's.
    for (const auto &[width, expected] :
         std::vector<std::pair<uint16_t, uint32_t>>{{640, 640}, {8191, 8191}, {8192, 0}})
    {
        std::vector<uint8_t> out(4, 0);
        const ka_p2p_fragment_desc f = {width, 1080, 0, 0};
        ASSERT_EQ(ka_p2p_dpc_1_0_1_program_encode(r.table(), 0, &f, out.data(), 4), ka_err_none);
        EXPECT_EQ(u32(out, 0), word1 | expected << 16) << width;
    }
    // The flag word.
    r.set(kMain, 11540 + 4 * 3, 1);
    // One word of the payload becomes one bit, and 3 keeps just its low bit. Words 3 and 7 thus
    // give bits 3 and 7, which is 0x88. The section is written at all because the extension flag
    // at 11516 was set to 1 above.
    r.set(kMain, 11540 + 4 * 7, 3);
    EXPECT_EQ(u32(param_in(r, 9, 3, 4), 0), 0x88u);
}

TEST(P2pTableKernelDpc, SectionSizesFollowTheExtensionFlag)
{
    // A flag of 2 behaves like 0, so testing the word for nonzero would give wrong sizes.
    for (const auto &[flag, extension_size, pairs_size] :
         std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{0, 0, 0}, {1, 4, 64}, {2, 0, 0}})
    {
        records r = dpc_records();
        r.set(kMain, 11516, flag);
        const std::vector<uint32_t> v10_in = {8, 448, 64, extension_size, 0};
        const std::vector<uint32_t> v101_in = {4, 448, 64, extension_size, 0};
        const std::vector<uint32_t> v10_program = {440, pairs_size, 0};
        // The 1.0.1 program starts with the 4-byte control section, which moves the curves and the
        // pairs one index up compared with 1.0. The trailing 0 in each list is the answer for an
        // index past the last section.
        const std::vector<uint32_t> v101_program = {4, 440, pairs_size, 0};
        for (uint32_t s = 0; s < 5; ++s)
        {
            EXPECT_EQ(ka_p2p_dpc_1_0_param_in_section_size(r.table(), s), v10_in[s]) << flag << " " << s;
            EXPECT_EQ(ka_p2p_dpc_1_0_1_param_in_section_size(r.table(), s), v101_in[s]) << flag << " " << s;
        }
        for (uint32_t s = 0; s < 3; ++s)
            EXPECT_EQ(ka_p2p_dpc_1_0_program_section_size(r.table(), s), v10_program[s]) << flag << " " << s;
        for (uint32_t s = 0; s < 4; ++s)
            EXPECT_EQ(ka_p2p_dpc_1_0_1_program_section_size(r.table(), s), v101_program[s]) << flag << " " << s;
        // Without the extension the flag word is not written at all.
        std::vector<uint8_t> out(4, 0x33);
        EXPECT_EQ(ka_p2p_dpc_1_0_param_in_encode(r.table(), 3, out.data(), 4), ka_err_none);
        // Compares two conditions: the buffer is unchanged exactly when the extension is off. With
        // it on, the zeroed flags encode to 0, which differs from the prefill. The encoder
        // succeeds in both cases.
        EXPECT_EQ(u32(out, 0) == 0x33333333u, extension_size == 0) << flag;
    }
}

TEST(P2pTableKernelDpc, MissingRecordsAnswer32AndTheSectionIsZeroFilled)
{
    for (uint32_t missing : {kMain, kDisparity, kApply})
        for (ka_p2p_kernel_id id : {9, 10})
        {
            records r = dpc_records();
            r.drop(missing);
            std::vector<uint8_t> out(448, 0x44);
            EXPECT_EQ(ka_p2p_param_in_encode_kernel(r.table(), id, 1, out.data(), 448), ka_err_argument)
                << id << " slot " << missing;
            // The dispatcher clears the destination when a record is missing, not just when the
            // buffer is short. The prefill of 0x44 makes sure that the zeros were written by the
            // call.
            EXPECT_EQ(out, std::vector<uint8_t>(448, 0)) << id << " slot " << missing;
            // Decoding needs the same three records, and leaving out any of them is an argument
            // error here too.
            EXPECT_EQ(ka_p2p_module_program_decode(id, 0, out.data(), 440, r.table()), ka_err_argument);
        }
}

TEST(P2pTableKernelDpc, PatternRowsFollowTheirSelectors)
{
    records r = dpc_records();
    // The values count upwards so that an encoded entry tells its position in the list. A starts
    // at 32, whose five low bits are 0; if the upper bit leaked, it would disturb the neighbouring
    // entry.
    for (uint32_t i = 0; i < 64; ++i)
    {
        r.set(kMain, 9272 + 4 * i, 32 + i % 25); // the AND 31 leaves i % 25
        r.set(kMain, 9528 + 4 * i, 1 + i % 24);
    }
    for (uint32_t i = 0; i < 384; ++i)
        r.set(kMain, 9784 + 4 * i, i % 25);
    for (uint32_t i = 0; i < 48; ++i)
        r.set(kMain, 11320 + 4 * i, 24 - i % 25);
    // Set first for all rows, then overridden for rows 0 to 5. A row takes its entries from where
    // the rows before it stopped in each list, so a row that takes nothing must also leave those
    // positions alone.
    for (uint32_t row = 0; row < 16; ++row)
        selectors(r, row, 7, 7, 9, 7); // rows that take nothing and write only their selectors
    // The choices make the C list advance by 6, 4, 8, 8, 3 and 24 entries. The rows therefore
    // start at C[0], C[6], C[10], C[18], C[26] and C[29], and changing one row's third selector
    // shifts the expected values of the rows below it.
    selectors(r, 0, 2, 2, 0, 2);
    selectors(r, 1, 0, 1, 3, 1);
    selectors(r, 2, 3, 0, 4, 0);
    selectors(r, 3, 4, 3, 5, 3);
    selectors(r, 4, 1, 0, 2, 0);
    selectors(r, 5, 0, 0, 1, 0);
    const std::vector<uint8_t> rows = dpc_rows(r, 0xFF);

    // Row 0: s0 = 2 and s1 = 2 clear their bits, s2 = 0 takes six C entries and zeroes w3-w5 whole, s3 = 2
    // zeroes w6; nothing of A, B or D is taken.
    EXPECT_EQ(row_word(rows, 0, 0), 0xC0000000u | 2 | 2u << 2 | 0u << 4 | 2u << 8);
    EXPECT_EQ(row_word(rows, 0, 1), 0xFFF00000u);
    // Six entries of five bits fill bits 0 to 29. The top two bits belong to no entry and keep the
    // prefill, hence 0xC0000000 in the expected words.
    EXPECT_EQ(row_word(rows, 0, 2), 0xC0000000u | 0 | 1u << 5 | 2u << 10 | 3u << 15 | 4u << 20 | 5u << 25);
    for (uint32_t w : {3u, 4u, 5u, 6u})
        EXPECT_EQ(row_word(rows, 0, w), 0u) << w;
    // Row 1: s0 = 0 takes A[0..3] (each AND 31); s1 = 1 takes B[0..1] and clears bits 10-19; s2 = 3 takes C[6..9] two
    // per word and leaves w4 and w5; s3 = 1 takes D[0..1].
    EXPECT_EQ(row_word(rows, 1, 0) >> 10 & 0xFFFFF, 0u | 1u << 5 | 2u << 10 | 3u << 15);
    EXPECT_EQ(row_word(rows, 1, 1), 0xFFF00000u | 1 | 2u << 5);
    EXPECT_EQ(row_word(rows, 1, 2), 0xC0000000u | 6 | 7u << 15);
    EXPECT_EQ(row_word(rows, 1, 3), 0xC0000000u | 8 | 9u << 15);
    EXPECT_EQ(row_word(rows, 1, 4), 0xFFFFFFFFu);
    EXPECT_EQ(row_word(rows, 1, 5), 0xFFFFFFFFu);
    // Two five-bit D entries sit in bits 0 to 9, bits 10 to 14 are cleared, and bits 15 to 31 stay
    // as handed over.
    EXPECT_EQ(row_word(rows, 1, 6), 0xFFFF8000u | 24 | 23u << 5);
    // Rows 2 and 3: s2 = 4 and 5 give the same words from where the C list stood; s0 = 3 and 4 write no index
    // (4 is stored as 0) and take no A entry.
    EXPECT_EQ(row_word(rows, 2, 0) & 0x3FFFFC00u, 0x3FFFFC00u);
    EXPECT_EQ(row_word(rows, 3, 0) & 0x3FFFFC00u, 0x3FFFFC00u);
    EXPECT_EQ(row_word(rows, 3, 0) & 3, 0u);
    // Two entries share a word, at bits 0 and 15. Over words 2 to 5 that makes eight, so this row
    // uses C[10] to C[17] and the next one begins at C[18].
    EXPECT_EQ(row_word(rows, 2, 2), 0xC0000000u | 10 | 11u << 15);
    EXPECT_EQ(row_word(rows, 3, 2), 0xC0000000u | 18 | 19u << 15);
    for (uint32_t w = 2; w <= 5; ++w)
        EXPECT_EQ(row_word(rows, 2, w) & 0x3FF07FE0u, 0u) << "cleared bits of w" << w;
    // Row 4: s0 = 1 takes A[4..5] (row 2 and 3 took none) and clears bits 20-29; s2 = 2 takes C[26..28].
    EXPECT_EQ(row_word(rows, 4, 0) >> 10 & 0xFFFFF, 4u | 5u << 5);
    // C[26] to C[28] hold 1, 2 and 3 because the list repeats after 25 values. The odd third entry
    // has word 3 to itself, and its partner's bits are cleared.
    EXPECT_EQ(row_word(rows, 4, 2), 0xC0000000u | 1 | 2u << 15);
    EXPECT_EQ(row_word(rows, 4, 3), 0xC0000000u | 3);
    EXPECT_EQ(row_word(rows, 4, 4), 0u);
    // Row 5: s2 = 1 takes 24 C entries, six per word from C[29].
    EXPECT_EQ(row_word(rows, 5, 2) & 0x3FFFFFFFu, 4u | 5u << 5 | 6u << 10 | 7u << 15 | 8u << 20 | 9u << 25);
    // The last of the 24 entries is C[29 + 23] = C[52], whose value is 52 % 25 = 2.
    EXPECT_EQ(row_word(rows, 5, 5) >> 25 & 31, (29u + 23) % 25);
    // The rows that take nothing leave every bit but their selectors as handed over.
    EXPECT_EQ(row_word(rows, 15, 0), (0xFFFFFFFFu & ~0x3FFu) | 3 | 3u << 2 | 9u << 4 | 3u << 8);
    EXPECT_EQ(row_word(rows, 15, 1), 0xFFFFFFFFu);
}

TEST(P2pTableKernelDpc, CurvesPairsAndKnots)
{
    records r = dpc_records();
    // The pairs section of the program has 64 bytes only while the extension flag is set; the
    // curves do not depend on it.
    r.set(kMain, 11516, 1);
    r.set(kMain, 588, 300);                       // block 4 knot 0
    r.set(kMain, 560, static_cast<uint32_t>(-1)); // block 4 slope 0
    r.set(kMain, 620, 0x1FFF);                    // block 4 value 0
    r.set(kDisparity, 4, 7);                      // block 0 knot 0
    r.set(kMain, 4 * 16, 0x1234);                 // payload word 16: program pair word 1, low
    r.set(kMain, 4 * 17, 0x14567);                // word 17, high, cut to 14 bits
    r.set(kMain, 128 + 8 * 5, 0x3FFF);
    r.set(kMain, 132 + 8 * 5, 0x4001);
    std::vector<uint8_t> curves(440, 0xEE);
    ASSERT_EQ(ka_p2p_dpc_1_0_program_encode(r.table(), 0, &kOrigin, curves.data(), 440), ka_err_none);
    // Blocks are 40 bytes long, so block 4 starts at byte 160. Knots are single bytes, and 300
    // keeps 300 - 256 = 44.
    EXPECT_EQ(curves[160], 44);
    EXPECT_EQ(u16(curves, 84), 0xFFFF);
    EXPECT_EQ(u16(curves, 92), 0x1FFF);
    EXPECT_EQ(curves[0], 7);
    // A four-knot block zeroes the places it lacks and leaves the two gaps of every block.
    for (uint32_t b : {4u, 5u, 6u, 7u, 14u, 21u, 30u, 37u, 404u, 437u})
        EXPECT_EQ(curves[b], 0) << b;
    // These are bytes 22, 23, 38 and 39 counted from the start of blocks 0, 1 and 10. The encoder
    // does not write them, so a caller that needs defined contents has to clear the buffer
    // beforehand.
    for (uint32_t b : {22u, 23u, 38u, 39u, 62u, 63u, 438u, 439u})
        EXPECT_EQ(curves[b], 0xEE) << b;
    const auto program_pairs = [&] {
        std::vector<uint8_t> out(64, 0);
        EXPECT_EQ(ka_p2p_dpc_1_0_program_encode(r.table(), 1, &kOrigin, out.data(), 64), ka_err_none);
        return out;
    }();
    // 0x14567 cut to 14 bits is 0x0567, and the 0x4001 of the next check becomes 1. Both values go
    // beyond the field so that a missing mask would show up.
    EXPECT_EQ(u32(program_pairs, 4), 0x1234u | 0x0567u << 16);
    EXPECT_EQ(u32(param_in(r, 9, 2, 64), 20), 0x3FFFu | 0x0001u << 16);
}

TEST(P2pTableKernelDpc, EverySectionRoundTripsTheThreeRecords)
{
    std::mt19937 random(105);
    const ka_p2p_field_table main_checks = {ka_p2p_dpc_1_0_checks.data(),
                                            static_cast<uint32_t>(ka_p2p_dpc_1_0_checks.size())};
    for (ka_p2p_kernel_id id : {9, 10})
        for (int round = 0; round < 4; ++round)
        {
            records in = dpc_records();
            fill_in_range(in, kMain, main_checks, random);
            // Forces the extension on after the random fill, as otherwise the sections tied to it
            // would have size 0 and their words would go untested.
            in.set(kMain, 11516, 1);
            // Values below 64 satisfy every range of this record except those of words 0 and 264,
            // which the next two lines narrow further.
            for (uint32_t at = 0; at < 272; at += 4)
                in.set(kDisparity, at, random() % 64);
            in.set(kDisparity, 0, random() % 4);
            in.set(kDisparity, 264, random() % 13);
            for (uint32_t at = 0; at < 12; at += 4)
                in.set(kApply, at, random() % 2);
            ASSERT_EQ(ka_p2p_dpc_1_0_1_check_params(in.slot(kMain)), ka_err_none);
            ASSERT_EQ(ka_p2p_dpc_1_0_1_check_disparity_params(in.slot(kDisparity)), ka_err_none);
            ASSERT_EQ(ka_p2p_dpc_1_0_1_check_applycorrection_params(in.slot(kApply)), ka_err_none);

            records back = dpc_records();
            // Marks the words no decoder touches. All the values encoded are far from 0xCCCCCCCC,
            // so the pattern cannot be mistaken for a decoded one.
            for (uint32_t s : {kMain, kDisparity, kApply})
                std::memset(back.slot(s), 0xCC, ka_p2p_slot_payload_size(s));
            // The 1.0.1 program stores the fragment's width, and its decoder puts that into the
            // record's width word. Using the record's own width for the fragment lets the
            // comparison below hold for both versions.
            const ka_p2p_fragment_desc fragment = {static_cast<uint16_t>(in.get(kMain, 11532)), 1080, 0, 0};
            for (uint32_t s = 0; s < 4; ++s)
            {
                const uint32_t size = id == 9 ? ka_p2p_dpc_1_0_param_in_section_size(in.table(), s)
                                              : ka_p2p_dpc_1_0_1_param_in_section_size(in.table(), s);
                const auto out = param_in(in, id, s, size);
                ASSERT_EQ(ka_p2p_param_in_decode_kernel(back.table(), id, s, out.data(), size), ka_err_none);
            }
            for (uint32_t s = 0; s < 3; ++s)
            {
                const uint32_t size = id == 9 ? ka_p2p_dpc_1_0_program_section_size(in.table(), s)
                                              : ka_p2p_dpc_1_0_1_program_section_size(in.table(), s);
                // Version 1.0 has two program sections, so index 2 reports size 0 and is skipped.
                // Version 1.0.1 uses all three.
                if (size == 0)
                    continue;
                std::vector<uint8_t> out(size, 0);
                ASSERT_EQ(id == 9 ? ka_p2p_dpc_1_0_program_encode(in.table(), s, &fragment, out.data(), size)
                                  : ka_p2p_dpc_1_0_1_program_encode(in.table(), s, &fragment, out.data(), size),
                          ka_err_none);
                ASSERT_EQ(ka_p2p_program_decode_kernel(id, s, out.data(), size, back.table()), ka_err_none);
            }
            // Every word a decoder wrote is the word encoded; the untaken list entries and the words no section
            // carries stay as they were.
            size_t written = 0;
            for (uint32_t s : {kMain, kDisparity, kApply})
                for (uint32_t at = 0; at < ka_p2p_slot_payload_size(s); at += 4)
                    if (back.get(s, at) != 0xCCCCCCCCu)
                    {
                        ++written;
                        ASSERT_EQ(back.get(s, at), in.get(s, at)) << id << " slot " << s << " +" << at;
                    }
            // The loop above would pass if nothing had been decoded at all. This lower bound, and
            // the words named below it, make sure that the comparison really covered the records.
            EXPECT_GT(written, 64u + 64u + 8u + 77u + 6u);
            for (uint32_t at : {9016u, 9144u, 11512u, 11532u, 11568u})
                EXPECT_NE(back.get(kMain, at), 0xCCCCCCCCu) << at;
            for (uint32_t at : {0u, 260u, 264u})
                EXPECT_NE(back.get(kDisparity, at), 0xCCCCCCCCu) << at;
        }
}

// ---- Range checks on their limits ----------------------------------------------------------------------------

TEST(P2pTableKernelChecks, LimitsAcceptedAndOnePastRefused)
{
    using checker = ka_err (*)(const uint8_t *);
    // The limits are payload limits and may be wider than the encoded field: VCUD byte 12 accepts
    // 5, although the section keeps just its low two bits and stores 1.
    struct
    {
        const char *name;
        checker check;
        // A value of -1 marks a checker without module rows to build from, and its case starts
        // from an all-zero payload.
        ka_p2p_kernel_id id; // for the baseline of its module's rows
        uint32_t slot;
        uint32_t at;
        // Held in 64 bits so that negative limits and limits up to 16777216 fit one type; they are
        // turned into 32-bit payload words when written.
        int64_t ok, past;
    } cases[] = {
        {"INL signed low", ka_p2p_inl_check_params, 0, 16, 1032, -3, -4},
        {"INL signed high", ka_p2p_inl_check_params, 0, 16, 1032, 7, 8},
        {"INL curve", ka_p2p_inl_check_params, 0, 16, 1024, 32768, 32769},
        {"INL flag", ka_p2p_inl_check_params, 0, 16, 1028, 1, 2},
        {"PCLN mode", ka_p2p_pcln_check_params, 5, 5, 0, 2, 3},
        {"PCLN bypass", ka_p2p_pcln_check_params, 5, 5, 4164, 1, 2},
        {"TNR5 table floor", ka_p2p_tnr5_check_params, 56, 35, 508, 500, 499},
        {"TNR5 +1284", ka_p2p_tnr5_check_params, 56, 35, 1284, 300, 301},
        {"TNR5 +2884", ka_p2p_tnr5_check_params, 56, 35, 2884, -300, -301},
        {"TNR5 +2352", ka_p2p_tnr5_check_params, 56, 35, 2604, 10922, 10923},
        {"XNR4 +524 high", ka_p2p_xnr4_still_check_params, 57, 36, 540, 2048, 2049},
        {"XNR4 +524 low", ka_p2p_xnr4_still_check_params, 57, 36, 524, -2047, -2048},
        {"XNR4 +552", ka_p2p_xnr4_still_check_params, 57, 36, 552, 23, 24},
        {"XNR4 +544", ka_p2p_xnr4_video_check_params, 58, 37, 544, -16384, -16385},
        {"XNR4 +2468", ka_p2p_xnr4_still_check_params, 57, 36, 2468, 32767, 32768},
        {"CSC2 +8", ka_p2p_csc2_check_params, 55, 34, 8, -32767, -32768},
        {"CSC2 flag", ka_p2p_csc2_check_params, 55, 34, 4, 1, 2},
        {"VCUD +616", ka_p2p_rynr_vcud_check_params, 46, 21, 616, 8, 9},
        {"VCUD +612", ka_p2p_rynr_vcud_check_params, 46, 21, 612, 16777215, 16777216},
        {"VCUD +12 past its two bits", ka_p2p_rynr_vcud_check_params, 46, 21, 12, 5, 6},
        {"VCUD +276", ka_p2p_rynr_vcud_check_params, 46, 21, 316, 256, 257},
        {"TNR5 25 +2136", ka_p2p_tnr5_25_check_params, 121, 74, 2136, -128, -129},
        {"TNR5 25 +0", ka_p2p_tnr5_25_check_params, 121, 74, 0, 8, 9},
        {"TNR5 25 +1564", ka_p2p_tnr5_25_check_params, 121, 74, 1564, 1, 0},
        {"TNR5 25 +2128", ka_p2p_tnr5_25_check_params, 121, 74, 2128, 1, 2},
        {"XNR4_2 word 138", ka_p2p_xnr4_2_video_dss_check_params, 73, 53, 552, 23, 24},
        {"XNR4_2 word 136", ka_p2p_xnr4_2_video_dss_check_params, 73, 53, 544, -16384, -16385},
        {"XNR4_2 word 267", ka_p2p_xnr4_2_video_dss_check_params, 73, 53, 1068, 256, 257},
        {"IEFD 0..64 in 8 bits", ka_p2p_yuv1_iefd_v2_1_check_params, 23, 18, 296, 64, 65},
        {"IEFD -255", ka_p2p_yuv1_iefd_v2_1_check_params, 23, 18, 156, -255, -256},
        {"IEFD 0..511 in 10 bits", ka_p2p_yuv1_iefd_v2_1_check_params, 23, 18, 476, 511, 512},
        {"IEFD coordinate", ka_p2p_yuv1_iefd_v2_1_check_params, 23, 18, 76, -4096, -4097},
        {"IEFD square", ka_p2p_yuv1_iefd_v2_1_check_params, 23, 18, 88, 16777215, 16777216},
        {"TNR5 2.1 +2692", ka_p2p_tnr5_2_1_check_params, 72, 49, 2692, -128, -129},
        {"TNR5 2.1 +1564", ka_p2p_tnr5_2_1_check_params, 72, 49, 1564, 15, 16},
        {"TNR5 2.2 +2112", ka_p2p_tnr5_2_2_check_params, 122, 76, 2112, 0, 1},
        {"TNR5 shared", ka_p2p_tnr5_common_check_params, -1, 50, 260, -32768, -32769},
        {"DPC s2", ka_p2p_dpc_1_0_1_check_params, 9, 39, 9144 + 60, 5, 6},
        {"DPC s0", ka_p2p_dpc_1_0_1_check_params, 9, 39, 9016, 2, 3},
        {"DPC width floor", ka_p2p_dpc_1_0_1_check_params, 9, 39, 11532, 16, 15},
        {"DPC width top", ka_p2p_dpc_1_0_1_check_params, 9, 39, 11532, 7168, 7169},
        {"DPC list entry", ka_p2p_dpc_1_0_1_check_params, 9, 39, 11508, 24, 25},
        {"DPC curve value", ka_p2p_dpc_1_0_1_check_params, 9, 39, 620, 4095, 4096},
        {"DPC disparity +264", ka_p2p_dpc_1_0_1_check_disparity_params, -1, 3, 264, 12, 13},
        {"DPC disparity knot", ka_p2p_dpc_1_0_1_check_disparity_params, -1, 3, 4, 63, 64},
        {"DPC disparity early value", ka_p2p_dpc_1_0_1_check_disparity_params, -1, 3, 20, 511, 512},
        {"DPC disparity late value", ka_p2p_dpc_1_0_1_check_disparity_params, -1, 3, 116, 63, 64},
        {"DPC apply +12", ka_p2p_dpc_1_0_1_check_applycorrection_params, -1, 40, 12, 3, 4},
        {"DPC apply +8", ka_p2p_dpc_1_0_1_check_applycorrection_params, -1, 40, 8, 1, 2},
    };
    for (const auto &c : cases)
    {
        const uint32_t size = ka_p2p_slot_payload_size(c.slot);
        // An all-zero payload would already fail where 0 is out of range, as with the DPC width,
        // whose minimum is 16. Starting from a payload that passes means that a refusal below can
        // only come from the word under test.
        std::vector<uint8_t> p =
            c.id >= 0 ? baseline(ka_p2p_find_kernel_module(c.id)->checks, size) : std::vector<uint8_t>(size, 0);
        ASSERT_EQ(c.check(p.data()), ka_err_none) << c.name << " baseline";
        ASSERT_EQ(c.check(nullptr), ka_err_argument) << c.name;
        // The accepted value is written first and then replaced by its neighbour in the same
        // payload. The two runs differ by one step in one word, which pins the limit exactly.
        for (const auto &[v, expected] : {std::pair{c.ok, ka_err_none}, std::pair{c.past, ka_err_argument}})
        {
            const auto word = static_cast<uint32_t>(v);
            std::memcpy(p.data() + c.at, &word, 4);
            EXPECT_EQ(c.check(p.data()), expected) << c.name << " " << v;
        }
    }
}

TEST(P2pTableKernelChecks, IefdWordWithoutRangeTakesAnyValue)
{
    // A zeroed payload passes the IEFD check, so the single word at byte 272 decides the outcome.
    std::vector<uint8_t> p(ka_p2p_slot_payload_size(18), 0);
    const uint32_t any = 0xFFFFFFFFu;
    std::memcpy(p.data() + 272, &any, 4);
    EXPECT_EQ(ka_p2p_yuv1_iefd_v2_1_check_params(p.data()), ka_err_none);
}

// ---- Fragment-centre rows of the field engine ----------------------------------------------------------------

TEST(P2pTableKernelEngine, CentreRowsMoveByTheStartAndDecodeAsTheyStandOrBack)
{
    // x = start column + word 0, y = word 4 - start row, x squared; decoders: x and y as stored, the square into
    // word 8; and a plain start-relative row that its decoder turns back into frame coordinates.
    const ka_p2p_field rows[] = {
        ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_X, 0, 0, 0, 13),
        ka_p2p_field_relative(KA_P2P_FROM_PAYLOAD_MINUS_Y, 4, 0, 16),
        ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_X, 0, 1, 24, 8),
        {12, 2, 0, 16, 0, KA_P2P_FROM_PAYLOAD_PLUS_Y},
    };
    const ka_p2p_field_table table = {rows, 4};
    // The last row reads the word at byte 12, so the extent is 12 + 4 = 16. The calls below pass
    // exactly that as the payload size.
    EXPECT_EQ(ka_p2p_fields_payload_extent(table), 16u);
    uint32_t payload[4] = {static_cast<uint32_t>(-960), 100, 0, 7};
    const ka_p2p_fragment_desc fragment = {512, 256, 1024, 300};
    uint32_t out[3] = {};
    ASSERT_EQ(ka_p2p_fields_encode(table, {reinterpret_cast<uint8_t *>(payload), 16, &fragment}, out, 12), ka_err_none);
    // 1024 - 960 gives 64 in the low 13 bits. 100 - 300 gives -200, which is cut to 16 bits before
    // the shift so that its sign does not spread.
    EXPECT_EQ(out[0], 64u | static_cast<uint32_t>(static_cast<uint16_t>(100 - 300)) << 16);
    EXPECT_EQ(out[1], 4096u);
    // This row adds the start row of 300 to the stored 7.
    EXPECT_EQ(out[2], 307u);
    // Without a fragment the rows cannot be written, and nothing is.
    uint32_t untouched[3] = {1, 2, 3};
    EXPECT_EQ(ka_p2p_fields_encode(table, {reinterpret_cast<uint8_t *>(payload), 16}, untouched, 12), ka_err_argument);
    EXPECT_EQ(untouched[1], 2u);

    uint32_t back[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    ASSERT_EQ(ka_p2p_fields_decode(table, out, 12, reinterpret_cast<uint8_t *>(back), 16, &fragment), ka_err_none);
    // The decoder returns 64 and not the original -960, even though it has the fragment. A round
    // trip through centre rows thus does not restore the record unless the fragment starts at the
    // origin.
    EXPECT_EQ(back[0], 64u);
    // The 16-bit field is sign-extended on the way back, giving -200 and not 65336.
    EXPECT_EQ(back[1], static_cast<uint32_t>(-200));
    EXPECT_EQ(back[2], 4096u);
    // Here the fragment is used: 307 - 300 gives the original 7.
    EXPECT_EQ(back[3], 7u);
    // Without the fragment, the rows stored as they stand still decode; the one to turn back does not.
    uint32_t alone[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    ASSERT_EQ(ka_p2p_fields_decode(table, out, 12, reinterpret_cast<uint8_t *>(alone), 16), ka_err_none);
    EXPECT_EQ(alone[0], 64u);
    EXPECT_EQ(alone[2], 4096u);
    // The call succeeds although this row was skipped, so the prefill is the sole sign that the
    // word was not decoded.
    EXPECT_EQ(alone[3], 0xCCu);
}

// ---- Through a parsed frame ----------------------------------------------------------------------------------

TEST(P2pTableKernelHandle, DpcSizesAndProgramsComeFromTheParsedRecords)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer{p2p_complete_record_list()};
    // Sets the extension flag, in the record that kMain stands for in the tests above. The section
    // sizes queried below are 4 and 64 because of it and would otherwise be 0.
    buffer.set_u32(23342, 11516, 1);
    buffer.set_u32(23342, 11512, 9);
    const ka_p2p_param_buffer desc = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(h, &desc, work.data()), ka_err_none);
    ASSERT_TRUE(ka_p2p_kernel_has_params(h, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1));
    EXPECT_EQ(ka_p2p_get_param_in_section_size(h, KA_P2P_ISYS_KERNEL_ID_DPC_1_0, 3), 4u);
    // The frame is split into two columns of 1000 and 920 pixels, 1920 together, and the second
    // starts where the first ends.
    const ka_p2p_fragment_desc fragments[] = {{1000, 1080, 0, 0}, {920, 1080, 1000, 0}};
    EXPECT_EQ(ka_p2p_get_program_section_size(h, fragments, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1, 2, nullptr, 0), 64u);
    EXPECT_EQ(ka_p2p_get_program_section_size(h, fragments, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1, 3, nullptr, 0), 0u);
    // Program section 0 of 1.0.1 per fragment: only the width differs.
    uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
    for (uint32_t f = 0; f < 2; ++f)
    {
        std::vector<uint8_t> out(4, 0);
        ASSERT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1, 0, &fragments[f], out.data(), 4,
                                               scratch, f),
                  ka_err_none);
        // The extension flag is bit 3, hence 8, and the 9 written above goes to bit 4 upwards. The
        // upper half holds 1000 for the first fragment and 920 for the second.
        EXPECT_EQ(u32(out, 0), 8u | 9u << 4 | uint32_t{fragments[f].width} << 16) << f;
    }
    // A table kernel of one record through the same dispatchers.
    std::vector<uint8_t> xnr4(4, 0);
    ASSERT_EQ(
        ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO, 0, &fragments[1], xnr4.data(), 4, scratch, 1),
        ka_err_none);
    // The position in the record is 0, so the second fragment gives 0 - 1000, stored as 64536 in
    // 16 bits.
    EXPECT_EQ(u32(xnr4, 0) & 0xFFFF, static_cast<uint16_t>(0 - 1000));
}
