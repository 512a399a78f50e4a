// The long table layouts: the values each kernel is known by, the blocks that two sections share, the section
// rules through the param-in dispatcher (a short destination is refused and zero-filled, an unknown section index
// writes nothing and succeeds), the kernels over two or three records (TNR5 2.x, DPC) and the range checks on their
// limits. The generic layout tests of the module list cover the single-record kernels' round trips.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <gtest/gtest.h>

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
    uint8_t *slot(uint32_t s)
    {
        auto &bytes = payloads_[s];
        if (bytes.empty())
            bytes.assign(ka_p2p_slot_payload_size(s), 0);
        table_.slots[s] = bytes.data();
        return bytes.data();
    }
    void set(uint32_t s, uint32_t at, uint32_t v)
    {
        std::memcpy(slot(s) + at, &v, 4);
    }
    uint32_t get(uint32_t s, uint32_t at)
    {
        uint32_t v;
        std::memcpy(&v, slot(s) + at, 4);
        return v;
    }
    void randomise(uint32_t s, std::mt19937 &random)
    {
        uint8_t *p = slot(s);
        for (uint32_t at = 0; at + 4 <= ka_p2p_slot_payload_size(s); at += 4)
        {
            const uint32_t v = random();
            std::memcpy(p + at, &v, 4);
        }
    }
    void drop(uint32_t s)
    {
        table_.slots[s] = nullptr;
    }
    ka_p2p_param_table *table()
    {
        return &table_;
    }

  private:
    std::map<uint32_t, std::vector<uint8_t>> payloads_;
    ka_p2p_param_table table_ = {};
};

int32_t slot_of(ka_p2p_kernel_id id)
{
    return ka_p2p_module_slot(ka_p2p_find_kernel_module(id), id);
}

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

std::vector<uint8_t> program(records &r, ka_p2p_kernel_id id, uint32_t section, uint32_t size,
                             const ka_p2p_fragment_desc &fragment)
{
    std::vector<uint8_t> out(size, 0);
    EXPECT_EQ(ka_p2p_module_program_encode_params(r.table(), id, section, &fragment, out.data(), size), ka_err_none)
        << id << " program " << section;
    return out;
}

uint32_t u32(const std::vector<uint8_t> &b, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t u16(const std::vector<uint8_t> &b, uint32_t entry)
{
    uint16_t v;
    std::memcpy(&v, b.data() + 2 * entry, 2);
    return v;
}

std::vector<uint8_t> bytes(const std::vector<uint8_t> &b, uint32_t from, uint32_t to)
{
    return {b.begin() + from, b.begin() + to};
}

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
    uint8_t kind;
    uint32_t section;
    uint32_t size;
    std::vector<std::pair<uint32_t, uint32_t>> writes; // payload byte, u32
    ka_p2p_fragment_desc fragment;
    uint32_t at;   // byte of the section
    uint32_t mask; // of the u32 there (or of the u16 when the section ends within the word)
    uint32_t expected;
};

TEST(P2pTableKernelValues, KnownValuesLandInTheirFields)
{
    constexpr uint8_t PI = KA_P2P_SECTION_PARAM_IN, PR = KA_P2P_SECTION_PROGRAM;
    const ka_p2p_fragment_desc at640 = {640, 1080, 640, 0}, at1024 = {512, 1080, 1024, 0},
                               at2000 = {512, 1080, 2000, 0}, at5000 = {512, 1080, 5000, 0},
                               at1920 = {640, 1080, 1920, 0}, at100 = {640, 1080, 100, 0},
                               at8000 = {640, 1080, 8000, 0}, wide4100 = {4100, 1080, 0, 0},
                               wide5000 = {5000, 1080, 0, 0};
    const uint32_t m1 = static_cast<uint32_t>(-1);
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
        r.slot(slot);
        for (const auto &[at, v] : c.writes)
            r.set(slot, at, v);
        const std::vector<uint8_t> out =
            c.kind == PI ? param_in(r, c.id, c.section, c.size) : program(r, c.id, c.section, c.size, c.fragment);
        const uint32_t v = c.at + 4 <= c.size ? u32(out, c.at) : u16(out, c.at / 2);
        EXPECT_EQ(v & c.mask, c.expected) << c.name;
    }
}

// ---- Blocks that two sections carry --------------------------------------------------------------------------

TEST(P2pTableKernelSharing, SectionsCarryTheSameEntriesOfAnyRecord)
{
    std::mt19937 random(90);
    for (int round = 0; round < 4; ++round)
    {
        records r;
        for (uint32_t s : {35u, 36u, 37u, 21u, 27u, 53u, 18u})
            r.randomise(s, random);

        const auto t0 = param_in(r, 56, 0, 540), t1 = param_in(r, 56, 1, 768), t3 = param_in(r, 56, 3, 640);
        EXPECT_EQ(bytes(t0, 260, 516), bytes(t1, 0, 256)) << "TNR5 table at +0 twice";
        EXPECT_EQ(bytes(t0, 4, 260), bytes(t3, 0, 256)) << "TNR5 table at +768 twice";

        const auto s0 = param_in(r, 57, 0, 282), s1 = param_in(r, 57, 1, 718), s2 = param_in(r, 57, 2, 294),
                   s3 = param_in(r, 57, 3, 960);
        EXPECT_EQ(bytes(s0, 8, 282), bytes(s2, 0, 274)) << "XNR4 common block";
        EXPECT_EQ(bytes(s1, 256, 718), bytes(s3, 0, 462)) << "XNR4 shared tables part";
        for (uint32_t e : {49u, 63u, 113u, 127u})
            EXPECT_EQ(u16(s1, e), 0) << "XNR4 section 1 gap " << e;
        EXPECT_EQ(u16(s2, 137), 0);

        // The video section lacks the still record's entries, and has the others of its own record.
        r.set(37, 508, 0x1234);
        const auto v1 = param_in(r, 58, 1, 718);
        for (uint32_t e = 139; e <= 147; ++e)
            EXPECT_EQ(u16(v1, e), 0) << "XNR4 video entry " << e;
        for (uint32_t e = 171; e <= 179; ++e)
            EXPECT_EQ(u16(v1, e), 0) << "XNR4 video entry " << e;
        EXPECT_EQ(u16(v1, 137), 0x1234);

        const auto b10 = param_in(r, 44, 0, 828), b0 = param_in(r, 45, 0, 32), b1 = param_in(r, 45, 1, 784);
        EXPECT_EQ(bytes(b10, 164, 260), bytes(b10, 68, 164)) << "BNLM second copy";
        EXPECT_EQ(bytes(b10, 0, 32), b0) << "BNLM 1.1 section 0";
        EXPECT_EQ(bytes(b10, 44, 828), b1) << "BNLM 1.1 section 1";

        const auto c10 = param_in(r, 46, 0, 19), c11 = param_in(r, 47, 0, 20), d10 = param_in(r, 46, 1, 288);
        EXPECT_EQ(c10, bytes(c11, 0, 19)) << "VCUD 1.1 section 0";
        EXPECT_EQ(c11[19], 0);
        EXPECT_EQ(bytes(d10, 0, 32), param_in(r, 47, 1, 32)) << "VCUD 1.1 section 1";
        EXPECT_EQ(bytes(d10, 44, 256), param_in(r, 47, 2, 212)) << "VCUD 1.1 section 2";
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
        uint32_t x, y, xx, yy, centre_at;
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
        r.set(slot, c.xx, static_cast<uint32_t>(c.xv * c.xv) & c.mask);
        r.set(slot, c.yy, static_cast<uint32_t>(c.yv * c.yv) & c.mask);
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
        r.randomise(static_cast<uint32_t>(slot_of(id)), random);
        for (uint32_t i = 0; i < m->section_count; ++i)
        {
            const ka_p2p_section_layout &l = m->sections[i];
            ASSERT_GT(l.size, 0u) << id;
            ASSERT_LE(ka_p2p_fields_extent(l.fields), l.size) << id;
            for (const uint32_t size : {l.size - 1, l.size})
            {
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

TEST(P2pTableKernelRules, InlSectionsAreExact)
{
    records r;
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
        for (uint32_t s : {3u, 39u, 40u, 50u})
            r.slot(s);
        r.slot(static_cast<uint32_t>(slot_of(c.id)));
        std::vector<uint8_t> out(2048, 0x5A);
        const ka_err status =
            c.kind == KA_P2P_SECTION_PARAM_IN
                ? ka_p2p_param_in_encode_kernel(r.table(), c.id, c.section, out.data(), 2048)
                : ka_p2p_module_program_encode_params(r.table(), c.id, c.section, &kOrigin, out.data(), 2048);
        EXPECT_EQ(status, ka_err_none) << c.id << " " << c.section;
        EXPECT_EQ(out, std::vector<uint8_t>(2048, 0x5A)) << c.id << " " << c.section;
    }
}
