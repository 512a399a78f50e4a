// The registered kernels as a new handle holds them: every record against the kernel listing, the operation
// slots, the program-group descriptors that name the kernels, the core's procedures over a record of the test's
// own, and the disabled-kernel rule of the BLC kernels.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p_param_fixture.h"
#include "psys/psys_bytes.h"
#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using ka_qmz_bytes::load;

// The slots in the order the core and the kernels agree on.
static_assert(offsetof(ka_p2p_kernel_ops, has_params) == 0 * sizeof(void *));
// The offsets are counted in pointers, so the checks hold for 32-bit and 64-bit builds alike.
// Inserting, removing or moving an operation stops the build here. Positions 6, 11, 14, 16 and 17
// have no check of their own; they are held only by the members around them.
static_assert(offsetof(ka_p2p_kernel_ops, is_enabled) == 1 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, param_in_section_size) == 2 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, program_section_size) == 3 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, param_in_encode) == 4 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, param_in_decode) == 5 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, program_encode) == 7 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, program_encode_all) == 8 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, program_decode) == 9 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, spatial_in_encode) == 10 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, spatial_out_decode) == 12 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, grid_width) == 13 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, spatial_in_stride) == 15 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, spatial_out_stride) == 18 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, frame_grid) == 19 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, fragment_param) == 20 * sizeof(void *));
static_assert(offsetof(ka_p2p_kernel_ops, check_fragment_param) == 21 * sizeof(void *));

struct listed_kernel
{
    ka_p2p_kernel_id id;
    // The text is compared exactly, commas in numbers included, so a change to the line's format
    // has to be made in every row. A dash stands for an empty list. In BLC's in=4,32* the starred
    // part is the table that loses its room when the kernel is off, while the control word keeps
    // its own.
    const char *record; // the listing line after the name, up to the operations
    // Written with bars, while the generated line separates the operations with commas; ops_text()
    // translates before the comparison.
    const char *ops;    // the operations the kernel registers
};

// The final record of every registered kernel.
const listed_kernel kListing[] = {
    {129, "in=852 prog=12 cells=-/- frag=8 uuids=41108", "PI|PR|FC"},
    {285, "in=852 prog=12 cells=-/- frag=8 uuids=48964", "PI|PR|FC"},
    {157, "in=8,520* prog=16* cells=-/- frag=8 uuids=10497", "PI|PF|FC"},
    {175, "in=8,520* prog=16* cells=-/- frag=8 uuids=20739", "PI|PF|FC"},
    {168, "in=4,28,384 prog=4,16 cells=-/- frag=0 uuids=58858", "PI|PR"},
    {169, "in=384 prog=- cells=-/- frag=0 uuids=58858", "PI"},
    {170, "in=4,28,328 prog=4,16 cells=-/- frag=0 uuids=58858", "PI|PR"},
    {171, "in=384 prog=- cells=-/- frag=0 uuids=58858", "PI"},
    {173, "in=32 prog=- cells=-/- frag=8 uuids=32398", "PI|FC"},
    {174, "in=56 prog=- cells=-/- frag=0 uuids=41663", "PI"},
    {217, "in=56 prog=- cells=-/- frag=0 uuids=1326", "PI"},
    {218, "in=56 prog=- cells=-/- frag=0 uuids=59281", "PI"},
    {219, "in=56 prog=- cells=-/- frag=0 uuids=52347", "PI"},
    {220, "in=56 prog=- cells=-/- frag=0 uuids=33409", "PI"},
    {221, "in=56 prog=- cells=-/- frag=0 uuids=58945", "PI"},
    {222, "in=56 prog=- cells=-/- frag=0 uuids=45072", "PI"},
    {223, "in=56 prog=- cells=-/- frag=0 uuids=11719", "PI"},
    {224, "in=56 prog=- cells=-/- frag=0 uuids=36228", "PI"},
    {225, "in=56 prog=- cells=-/- frag=0 uuids=33315", "PI"},
    {226, "in=56 prog=- cells=-/- frag=0 uuids=41410", "PI"},
    {227, "in=56 prog=- cells=-/- frag=0 uuids=19387", "PI"},
    {228, "in=56 prog=- cells=-/- frag=0 uuids=40191", "PI"},
    {229, "in=56 prog=- cells=-/- frag=0 uuids=56948", "PI"},
    {230, "in=56 prog=- cells=-/- frag=0 uuids=17153", "PI"},
    {231, "in=56 prog=- cells=-/- frag=0 uuids=11266", "PI"},
    {232, "in=56 prog=- cells=-/- frag=0 uuids=63427", "PI"},
    {260, "in=56 prog=- cells=-/- frag=0 uuids=37592", "PI"},
    {176, "in=8564 prog=- cells=-/- frag=0 uuids=10326", "PI"},
    {253, "in=8564 prog=- cells=-/- frag=0 uuids=42416", "PI"},
    {254, "in=8564 prog=- cells=-/- frag=0 uuids=28552", "PI"},
    {184, "in=12,204,1296,1296,1296,1296 prog=4 cells=-/- frag=0 uuids=25352", "PI|PR"},
    {185, "in=2016,36,596,440 prog=24,8 cells=2/2 frag=0 uuids=64565,51711,57534", "PI|PF|G|Z|GD"},
    {188, "in=4 prog=- cells=-/- frag=8 uuids=44134", "PI|FC"},
    {189, "in=4 prog=- cells=-/- frag=8 uuids=7487", "PI|FC"},
    {190, "in=48 prog=12* cells=-/8,1 frag=48 uuids=33260", "PI|PR|SO|G|Z|GD|FK"},
    {266, "in=184 prog=8* cells=-/- frag=52 uuids=16882", "PI|PR|FK"},
    {267, "in=- prog=- cells=4/- frag=0 uuids=16882", "SI|G|Z|GD"},
    {196, "in=880,68,132 prog=260,8 cells=-/- frag=0 uuids=45482,55093,5679", "PI|PR"},
    {197, "in=4,8 prog=4 cells=-/- frag=8 uuids=5679", "PI|PR|FC"},
    {198, "in=4 prog=- cells=-/- frag=0 uuids=5679", "PI"},
    {199, "in=32 prog=12,384* cells=-/- frag=48 uuids=26055", "PI|PR|FK"},
    {200, "in=56,96 prog=12 cells=-/8,8 frag=48 uuids=13395", "PI|PR|SO|G|Z|GD|FK"},
    {286, "in=880,68,140 prog=260,8 cells=-/- frag=0 uuids=22642", "PI|PR"},
    {287, "in=4 prog=- cells=-/- frag=0 uuids=22642", "PI"},
    {288, "in=4,8 prog=4 cells=-/- frag=8 uuids=43213", "PI|PR|FC"},
    {256, "in=28,476,712,20 prog=8,4 cells=-/- frag=0 uuids=14488", "PI|PR"},
    {291, "in=28,20,12 prog=- cells=-/- frag=8 uuids=5286", "PI|FC"},
    {290, "in=36 prog=- cells=-/- frag=0 uuids=36035", "PI"},
    {289, "in=36 prog=- cells=-/- frag=0 uuids=6086", "PI"},
    {257, "in=4,72,212,504,72,8,4,388 prog=32,16,8 cells=-/- frag=8 uuids=11000", "PI|PR|FC"},
    {258, "in=32,8,36,4,376 prog=8,512 cells=-/- frag=8 uuids=59520", "PI|PR|FC"},
    {259, "in=- prog=16 cells=-/- frag=0 uuids=54005", "PF"},
    {201, "in=- prog=12,4 cells=-/- frag=0 uuids=38128", "PF"},
    {202, "in=- prog=12,4 cells=-/- frag=0 uuids=3437", "PF"},
    {203, "in=- prog=12,4 cells=-/- frag=0 uuids=34076", "PF"},
    {276, "in=- prog=12,4 cells=-/- frag=0 uuids=34076", "PF"},
    {204, "in=- prog=12,4 cells=-/- frag=0 uuids=9082", "PF"},
    {277, "in=- prog=12,4 cells=-/- frag=0 uuids=9082", "PF"},
    {205, "in=- prog=12,4 cells=-/- frag=0 uuids=33476", "PF"},
    {278, "in=- prog=12,4 cells=-/- frag=0 uuids=33476", "PF"},
    {206, "in=- prog=12,4 cells=-/- frag=0 uuids=64756", "PF"},
    {279, "in=- prog=12,4 cells=-/- frag=0 uuids=64756", "PF"},
    {207, "in=20,256 prog=92 cells=-/- frag=20 uuids=18275,5852", "PI|PF|FK"},
    {208, "in=20,256 prog=92 cells=-/- frag=20 uuids=16427,60118", "PI|PF|FK"},
    {209, "in=- prog=12,4* cells=-/- frag=0 uuids=9544", "PF"},
    {210, "in=- prog=12,4* cells=-/- frag=0 uuids=49322", "PF"},
    {211, "in=- prog=12,4* cells=-/- frag=0 uuids=12123", "PF"},
    {212, "in=- prog=12,4* cells=-/- frag=0 uuids=44733", "PF"},
    {213, "in=- prog=12,4* cells=-/- frag=0 uuids=1739", "PF"},
    {214, "in=- prog=12,4* cells=-/- frag=0 uuids=40056", "PF"},
    {215, "in=- prog=12,4* cells=-/- frag=0 uuids=46549", "PF"},
    {216, "in=- prog=12,4* cells=-/- frag=0 uuids=45913", "PF"},
    {246, "in=- prog=12,4* cells=-/- frag=0 uuids=42698", "PF"},
    {236, "in=520 prog=- cells=-/- frag=8 uuids=64791,48425", "PI|FC"},
    {237, "in=520 prog=- cells=-/- frag=0 uuids=1034", "PI"},
    {238, "in=520 prog=- cells=-/- frag=0 uuids=20905", "PI"},
    {250, "in=4,32* prog=- cells=-/- frag=0 uuids=11700,46517", "PI"},
    {251, "in=4,32* prog=- cells=-/- frag=0 uuids=26932,46517", "PI"},
    {252, "in=4,32* prog=- cells=-/- frag=0 uuids=18168,46517", "PI"},
    {255, "in=52,492 prog=- cells=-/- frag=8 uuids=11842", "PI|FC"},
    {261, "in=4*,112*,52*,52* prog=12 cells=-/- frag=0 uuids=7320", "PI|PR"},
    {162, "in=28,28 prog=4 cells=-/- frag=0 uuids=58858", "PI|PR"},
    {163, "in=12,60 prog=4,16 cells=-/- frag=0 uuids=58858", "PI|PR"},
    {164, "in=24,424 prog=4,16 cells=-/- frag=0 uuids=58858", "PI|PR"},
    {165, "in=384 prog=- cells=-/- frag=0 uuids=58858", "PI"},
    {166, "in=4,28,412 prog=4,16 cells=-/- frag=0 uuids=58858", "PI|PR"},
    {167, "in=384 prog=- cells=-/- frag=0 uuids=58858", "PI"},
    {128, "in=44 prog=- cells=-/- frag=8 uuids=64138", "PI|FC"},
    {281, "in=300 prog=- cells=-/- frag=0 uuids=42944", "PI"},
    {282, "in=28,20,12 prog=- cells=-/- frag=0 uuids=42944", "PI"},
    {283, "in=24 prog=- cells=-/- frag=8 uuids=42944", "PI|FC"},
    {284, "in=4,32,772,12,1032 prog=- cells=-/- frag=0 uuids=42944", "PI"},
    {131, "in=300 prog=- cells=-/- frag=0 uuids=58817", "PI"},
    {132, "in=56 prog=- cells=-/- frag=0 uuids=58817", "PI"},
    {133, "in=24 prog=- cells=-/- frag=8 uuids=58817", "PI|FC"},
    {134, "in=4,32,772,12,1032 prog=- cells=-/- frag=0 uuids=58817", "PI"},
    {135, "in=40,132 prog=8 cells=-/- frag=8 uuids=8682", "PI|PR|FC"},
    {158, "in=68 prog=- cells=-/- frag=0 uuids=62344", "PI"},
    {160, "in=3076,4100,52 prog=- cells=-/- frag=0 uuids=57496", "PI"},
    {159, "in=684,12,12,12,4096,1024,148 prog=- cells=-/- frag=56 uuids=41165", "PI|FK"},
    {156, "in=20,20,20,20 prog=- cells=-/- frag=0 uuids=16233,18275,16427", "PI"},
    {181, "in=20,20 prog=- cells=-/- frag=20 uuids=16233", "PI|FK"},
    {182, "in=20 prog=- cells=-/- frag=0 uuids=18275", "PI"},
    {183, "in=20 prog=- cells=-/- frag=0 uuids=16427", "PI"},
    {172, "in=28,4,384 prog=- cells=-/- frag=0 uuids=47216", "PI"},
    {187, "in=- prog=- cells=-/24 frag=0 uuids=47216", "-"},
    {247, "in=4 prog=8 cells=-/- frag=0 uuids=41023", "PI|PF"},
    {248, "in=4 prog=8 cells=-/- frag=0 uuids=54735", "PI|PF"},
    {249, "in=4 prog=8 cells=-/- frag=0 uuids=3081", "PI|PF"},
};

// The argument is taken by value, so the copy is edited in place and returned: "PI|PR|FC" becomes
// "PI,PR,FC", and a lone dash passes through unchanged.
std::string ops_text(std::string letters)
{
    for (char &c : letters)
        if (c == '|')
            c = ',';
    return letters;
}

// Compares the listing with the handle in both directions. The first loop checks that each listed
// kernel has the stated record, and the scan over the whole id range then finds registered ids
// that the listing lacks. Registering a kernel therefore also needs a row in kListing.
TEST(P2pRegisteredKernels, EveryRecordIsItsListedRow)
{
    p2p_handle_ptr h;
    std::set<ka_p2p_kernel_id> listed;
    for (const listed_kernel &k : kListing)
    {
        SCOPED_TRACE(k.id);
        listed.insert(k.id);
        const ka_p2p_kernel_desc &record = h->kernels[k.id];
        const std::string line = ka_p2p_registered_kernel_line(k.id, record);
        const std::string head = std::to_string(k.id) + " " + ka_p2p_kernel_id_to_string(k.id) + " ";
        // A search limited to position 0 is a test for a prefix. It has to be fatal, because the
        // substring below starts at the prefix's length and would cut the wrong text from a line
        // that begins otherwise.
        ASSERT_EQ(line.rfind(head, 0), 0u) << line;
        const size_t ops = line.find(" ops=");
        ASSERT_NE(ops, std::string::npos);
        // What lies between the name and the operations marker is the part held in the listing's
        // record column.
        EXPECT_EQ(line.substr(head.size(), ops - head.size()), k.record);
        // Only AE statistics has a param-out section.
        EXPECT_EQ(record.param_out_count, k.id == KA_P2P_ISA_KERNEL_ID_AE_STATISTICS ? 1u : 0u);
        EXPECT_EQ(record.param_out_size, k.id == KA_P2P_ISA_KERNEL_ID_AE_STATISTICS ? 8192u : 0u);
        // No registered kernel sizes its sections by operation, and the spare and check slots stay empty.
        EXPECT_EQ(record.ops.param_in_section_size, nullptr);
        EXPECT_EQ(record.ops.program_section_size, nullptr);
        EXPECT_EQ(record.ops.reserved, nullptr);
        EXPECT_EQ(record.ops.check_fragment_param, nullptr);

        const ka_p2p_registered_kernel *row = ka_p2p_find_registered_kernel(k.id);
        ASSERT_NE(row, nullptr);
        // Five is the length of " ops=", so the rest of the line is the list of operations alone.
        const std::string letters = line.substr(ops + 5);
        // A row can be present before its kernel is built. Sizes and uuids are checked above in
        // both cases; only the set of installed operations depends on this branch.
        if (ka_p2p_registered_kernel_built(*row))
        {
            EXPECT_EQ(letters, ops_text(k.ops));
            EXPECT_NE(record.ops.has_params, nullptr);
            EXPECT_NE(record.ops.is_enabled, nullptr);
        }
        else
        {
            // Until its kernel is built, a row installs only the shared fragment-size operation.
            const bool copies = std::string(k.ops).find("FC") != std::string::npos;
            EXPECT_EQ(letters, copies ? "FC" : "-");
        }
    }
    // A set drops duplicates, so a kernel listed twice in place of another makes this count fall
    // short.
    EXPECT_EQ(listed.size(), KA_P2P_N_REGISTERED_KERNELS);
    uint32_t rows = 0;
    for (uint32_t id = 0; id < KA_P2P_N_KERNELS; ++id)
        if (ka_p2p_find_registered_kernel(static_cast<ka_p2p_kernel_id>(id)))
        {
            // This counts ids and not table rows: an id such as STRM_PIF_YUV_B_OCROP finds the row
            // of its twin and still counts once for itself.
            ++rows;
            EXPECT_TRUE(listed.count(static_cast<ka_p2p_kernel_id>(id))) << id;
        }
    EXPECT_EQ(rows, KA_P2P_N_REGISTERED_KERNELS);
}

TEST(P2pRegisteredKernels, RowsReadTheSlotOfTheirOwnRecord)
{
    for (uint32_t r = 0; r < ka_p2p_registered_kernel_count; ++r)
    {
        const ka_p2p_registered_kernel &k = ka_p2p_registered_kernels[r];
        // A negative slot marks a row without a parameter record of its own, so there is no uuid
        // to look up.
        if (k.slot < 0)
            continue;
        SCOPED_TRACE(k.id);
        // Only the first uuid decides the row's slot. Kernels 250, 251 and 252 also list 46517,
        // which they share, and their own record is the one listed before it.
        EXPECT_EQ(ka_p2p_param_slot(KA_P2P_PLATFORM_ZEB6, k.uuids[0], nullptr), k.slot);
    }
    // The second white-balance record and the second linearisation record land in the same slot.
    EXPECT_EQ(ka_p2p_param_slot(KA_P2P_PLATFORM_ZEB6, 47444, nullptr), 0);
    // 48425 is the second uuid in kernel 236's listing, so the loop above, which looks at first
    // uuids only, does not reach it.
    EXPECT_EQ(ka_p2p_param_slot(KA_P2P_PLATFORM_ZEB6, 48425, nullptr), 16);
}

TEST(P2pRegisteredKernels, NamedInitialiserWritesTheRowAndATwinSharesIt)
{
    // The record stands outside any handle and starts zeroed, so everything in the resulting line
    // was written by this one initialiser.
    ka_p2p_kernel_desc record{};
    ka_p2p_desc_init_blc_b(&record);
    // The match has to start right after the id and name: "251 " is four characters, and the space
    // after the name makes five. A match elsewhere, or none, gives a different position.
    EXPECT_EQ(ka_p2p_registered_kernel_line(KA_P2P_ISA_KERNEL_ID_BLC_B, record)
                  .find("in=4,32* prog=- cells=-/- frag=0 uuids=26932,46517 ops=PI"),
              std::string(ka_p2p_kernel_id_to_string(KA_P2P_ISA_KERNEL_ID_BLC_B)).size() + 5);
    EXPECT_EQ(ka_p2p_find_registered_kernel(KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B_OCROP),
              ka_p2p_find_registered_kernel(KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B));
    EXPECT_EQ(ka_p2p_find_registered_kernel(KA_P2P_ISYS_KERNEL_ID_INL), nullptr);
    // The lookup accepts ids outside the table's range and answers null at both ends, -1 and the
    // first id past the last kernel.
    EXPECT_EQ(ka_p2p_find_registered_kernel(-1), nullptr);
    EXPECT_EQ(ka_p2p_find_registered_kernel(static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS)), nullptr);
}

// ---- Program-group descriptors ---------------------------------------------------------------------------

struct group_listing
{
    // Group ids and kernel ids are separate numberings that overlap. 185 is a group here and also
    // a kernel, which group 189 holds at the indices 4, 10 and 12.
    uint32_t pg;
    const ka_p2p_pg_desc *(*get)();
    // Counts every kernel in the group's manifest, the unregistered ones included, so it is larger
    // than the map below wherever a group has such kernels.
    uint32_t kernels;
    // This too counts entries of unregistered kernels. Group 185 has 16 entries, but only 15
    // indices are listed for it, because one entry belongs to a kernel without a row.
    uint32_t user_params;
    std::map<uint32_t, ka_p2p_kernel_id> registered; // manifest index -> registered kernel
    std::vector<uint32_t> user_param_indices;        // entries naming registered kernels, in table order
};

// The map's key is the position in the group and its value the kernel id, so one kernel may appear
// more than once: group 185 has kernel 200 at 16 and 54, and kernel 190 at 13 and 55. The index
// lists are in the order of the descriptor's table, which is not sorted, and must be kept that
// way.
const group_listing kGroups[] = {
    {182,
     ka_p2p_get_pg_desc_182,
     39,
     5,
     {{3, 129},
      {12, 261},
      {19, 163},
      {20, 164},
      {21, 165},
      {22, 166},
      {23, 167},
      {26, 162},
      {24, 168},
      {25, 169},
      {27, 170},
      {28, 171},
      {29, 231},
      {30, 223},
      {32, 246},
      {10, 160}},
     {}},
    {183,
     ka_p2p_get_pg_desc_183,
     41,
     6,
     {{3, 285},
      {12, 261},
      {17, 289},
      {19, 163},
      {20, 164},
      {21, 165},
      {22, 166},
      {23, 167},
      {26, 162},
      {24, 168},
      {25, 169},
      {27, 170},
      {28, 171},
      {29, 290},
      {30, 231},
      {31, 223},
      {33, 246},
      {10, 160}},
     {}},
    {185,
     ka_p2p_get_pg_desc_185,
     59,
     16,
     {{8, 128},  {15, 158}, {0, 236},  {1, 250},  {3, 176},  {4, 266},  {5, 286},  {6, 288},  {7, 287},
      {9, 173},  {10, 184}, {11, 291}, {12, 157}, {13, 190}, {14, 199}, {16, 200}, {17, 276}, {18, 277},
      {19, 279}, {20, 259}, {21, 217}, {22, 220}, {23, 222}, {24, 260}, {25, 218}, {26, 219}, {27, 232},
      {28, 209}, {29, 210}, {30, 188}, {31, 189}, {32, 201}, {33, 202}, {38, 258}, {39, 257}, {40, 256},
      {47, 267}, {54, 200}, {55, 190}, {34, 247}, {41, 172}, {56, 187}},
     {13, 16, 14, 4, 9, 30, 31, 6, 0, 8, 11, 12, 38, 39, 41}},
    {187,
     ka_p2p_get_pg_desc_187,
     100,
     23,
     {{3, 285},  {12, 261}, {17, 289}, {19, 163}, {20, 164}, {21, 165}, {22, 166}, {23, 167}, {26, 162}, {48, 128},
      {55, 158}, {24, 168}, {25, 169}, {27, 170}, {28, 171}, {29, 290}, {30, 231}, {31, 223}, {33, 246}, {40, 236},
      {41, 250}, {43, 176}, {44, 266}, {45, 286}, {46, 288}, {47, 287}, {49, 173}, {50, 184}, {51, 291}, {52, 157},
      {53, 190}, {54, 199}, {56, 200}, {57, 203}, {58, 204}, {59, 206}, {60, 259}, {61, 217}, {62, 220}, {63, 222},
      {64, 260}, {65, 218}, {66, 219}, {67, 232}, {68, 209}, {69, 210}, {70, 188}, {71, 189}, {72, 201}, {73, 202},
      {78, 258}, {79, 257}, {80, 256}, {87, 267}, {93, 200}, {94, 190}, {10, 160}, {74, 247}, {81, 172}, {95, 187}},
     {53, 56, 54, 44, 49, 70, 71, 46, 40, 48, 51, 52, 3, 78, 79, 81}},
    {188, ka_p2p_get_pg_desc_188, 9, 3, {{2, 207}, {3, 208}, {1, 181}}, {1, 2, 3}},
    {189,
     ka_p2p_get_pg_desc_189,
     14,
     4,
     {{2, 207}, {3, 208}, {4, 185}, {10, 185}, {12, 185}, {0, 159}, {1, 181}},
     {0, 1, 2, 3}},
    {196, ka_p2p_get_pg_desc_196, 9, 4, {{2, 207}, {3, 208}, {0, 159}, {1, 181}}, {0, 1, 2, 3}},
    {198,
     ka_p2p_get_pg_desc_198,
     51,
     14,
     {{11, 283}, {12, 282}, {13, 281}, {14, 284}, {19, 158}, {0, 236},  {1, 250},  {3, 176},  {4, 266},
      {5, 196},  {6, 197},  {7, 198},  {8, 285},  {10, 173}, {15, 157}, {16, 175}, {17, 190}, {18, 199},
      {20, 200}, {21, 276}, {22, 277}, {23, 278}, {24, 279}, {25, 217}, {26, 220}, {27, 221}, {28, 222},
      {29, 232}, {41, 267}, {46, 200}, {47, 190}, {30, 247}, {35, 172}, {48, 187}},
     {17, 20, 18, 4, 10, 6, 0, 8, 11, 15, 16, 35}},
};

// Walks each descriptor once and gathers the registered kernels it meets. The set named grows over
// all the groups, so the check of unnamed kernels after the loop is valid only when every group in
// kGroups has been visited.
TEST(P2pProgramGroups, EachGroupNamesItsRegisteredKernels)
{
    p2p_handle_ptr h;
    std::set<ka_p2p_kernel_id> named;
    for (const group_listing &g : kGroups)
    {
        SCOPED_TRACE(g.pg);
        const ka_p2p_pg_desc *d = g.get();
        ASSERT_NE(d, nullptr);
        // Compares addresses, not contents: the lookup by number and the named getter must hand
        // out the same object.
        EXPECT_EQ(ka_p2p_get_pg_desc(g.pg), d) << "the lookup returns the getter's descriptor";
        EXPECT_EQ(d->pg_id, g.pg);
        EXPECT_EQ(d->kernel_count, g.kernels);
        EXPECT_EQ(d->init_entry_count, 0u);
        EXPECT_EQ(d->init_entries, nullptr);
        EXPECT_EQ(d->user_param_kernel_count, g.user_params);
        for (uint32_t i = 0; i < d->kernel_count; ++i)
        {
            const ka_p2p_kernel_id id = d->kernel_ids[i];
            // The check works both ways. A listed index must hold the listed kernel, and an index
            // missing from the map must hold a kernel without a row, so registering a kernel that
            // a group already uses fails here until the map names it.
            const auto listed = g.registered.find(i);
            if (listed != g.registered.end())
                EXPECT_EQ(id, listed->second) << "index " << i;
            else
                EXPECT_EQ(ka_p2p_find_registered_kernel(id), nullptr) << "index " << i << " kernel " << id;
            if (ka_p2p_find_registered_kernel(id))
                named.insert(id);
        }
        // The user-parameter entries of registered kernels, in table order, each the kernel's entry size.
        std::vector<uint32_t> entries;
        for (uint32_t e = 0; e < d->user_param_kernel_count; ++e)
        {
            const ka_p2p_user_param_entry &entry = d->user_params[e];
            EXPECT_EQ(entry.section_count, 1u);
            // Fatal on purpose, because the index is used on the next line to read kernel_ids.
            ASSERT_LT(entry.kernel_index, d->kernel_count);
            const ka_p2p_kernel_id id = d->kernel_ids[entry.kernel_index];
            // The entry sizes of kernels without a row are not described by the listing, so those
            // entries are passed over and do not enter the order check.
            if (!ka_p2p_find_registered_kernel(id))
                continue;
            entries.push_back(entry.kernel_index);
            // The phase-detection configuration's entry is filled through the core's switch; its record has none.
            if (id != KA_P2P_ISL_PS_KERNEL_PDAF_V2)
            {
                EXPECT_EQ(entry.section_sizes[0], h->kernels[id].fragment_param_size) << "kernel " << id;
            }
        }
        // Comparing vectors checks the order as well as the members; two exchanged entries would
        // fail.
        EXPECT_EQ(entries, g.user_param_indices);
    }
    // The kernels no group of the platform names.
    std::set<ka_p2p_kernel_id> unnamed;
    for (const listed_kernel &k : kListing)
        if (!named.count(k.id))
            unnamed.insert(k.id);
    // Adding one of these kernels to a group, or registering a kernel that no group uses, changes
    // this set. Its order in the source does not matter, since a set sorts its ids.
    const std::set<ka_p2p_kernel_id> expected = {174, 205, 216, 211, 212, 213, 214, 215, 224, 225, 226,
                                                 227, 228, 229, 230, 237, 238, 251, 252, 253, 254, 255,
                                                 131, 132, 133, 134, 135, 156, 182, 183, 248, 249};
    EXPECT_EQ(unnamed, expected);
    // Numbers below, between and above the known groups have no descriptor, and the lookup answers
    // null for them.
    for (uint32_t pg : {0u, 2u, 184u, 186u, 197u, 199u})
        EXPECT_EQ(ka_p2p_get_pg_desc(pg), nullptr) << pg;
    ASSERT_NE(ka_p2p_get_pg_desc(1), nullptr);
    // Group 1 holds as many kernels as there are ids, which lets the contract tests below pass a
    // kernel id where a kernel index is asked for.
    EXPECT_EQ(ka_p2p_get_pg_desc(1)->kernel_count, KA_P2P_N_KERNELS);
}

// ---- The core's procedures over a record of the test's own ------------------------------------------------

// What the test record's operations saw.
struct calls
{
    // The first three members are the answers a test prepares for the operations; the members
    // after them are what the operations record. Assigning {} restores an active kernel with
    // parameters whose encoder succeeds.
    bool has_params = true;
    bool enabled = true;
    ka_err param_in_status = ka_err_none;
    std::vector<uint32_t> param_in_sections;
    struct program_call
    {
        uint32_t section, fragment_index;
        uint8_t *destination;
        // Kept only to compare addresses between calls. The scratch belongs to the encode that
        // passed it, so it must not be read through this pointer afterwards.
        void *scratch;
        bool scratch_was_zero;
    };
    std::vector<program_call> program;
    uint32_t fragment_count_seen = 0;
};
// The operations are plain function pointers without a context argument, so they can reach the
// test only through an object at namespace scope. It outlives a single test, which is why SetUp()
// clears it.
calls seen;

bool test_has_params(const ka_p2p_param_table *, ka_p2p_kernel_id)
{
    return seen.has_params;
}
bool test_is_enabled(const ka_p2p_param_table *)
{
    return seen.enabled;
}
// The section is noted before the status is returned, so a refused section also appears in
// param_in_sections. The whole size is written, and the caller's payload must have that much room.
ka_err test_param_in(const ka_p2p_param_table *, uint32_t section, void *destination, uint32_t size)
{
    seen.param_in_sections.push_back(section);
    std::memset(destination, 0x5A, size);
    return seen.param_in_status;
}
void note_program(uint32_t section, uint32_t f, void *destination, void *scratch)
{
    // The scratch is examined before the mark is set. In the other order even the first call would
    // find it non-zero.
    const uint8_t *s = static_cast<uint8_t *>(scratch);
    bool zero = true;
    for (uint32_t i = 0; i < KA_P2P_SCRATCH_SIZE; ++i)
        zero = zero && s[i] == 0;
    seen.program.push_back({section, f, static_cast<uint8_t *>(destination), scratch, zero});
    // Leave a mark, as a grid user keeps its rects there.
    static_cast<uint8_t *>(scratch)[8 * f] = 0xAB;
}
ka_err test_program(const ka_p2p_param_table *, ka_p2p_kernel_id, uint32_t section, const ka_p2p_fragment_desc *,
                    void *destination, uint32_t, uint32_t zero, void *scratch, uint32_t f)
{
    // The argument between the size and the scratch has to arrive as 0 from the core; the
    // per-fragment form checks it, while the whole-array form below leaves it unnamed.
    EXPECT_EQ(zero, 0u);
    note_program(section, f, destination, scratch);
    return ka_err_none;
}
// This form gets the handle in place of the parameter table, and the complete fragment array with
// its count, in addition to the index of the fragment being encoded.
ka_err test_program_all(ka_p2p_handle *, ka_p2p_kernel_id, uint32_t section, const ka_p2p_fragment_desc *fragments,
                        void *destination, uint32_t, uint32_t, void *scratch, uint32_t f, uint32_t count)
{
    EXPECT_NE(fragments, nullptr);
    seen.fragment_count_seen = count;
    note_program(section, f, destination, scratch);
    return ka_err_none;
}

// Gives each test a new handle with one kernel whose record is replaced by sizes and operations
// chosen here, so the core's own procedures can be observed without a real kernel. The helpers
// param_in() and program() run them through the identity group against the shared terminal buffer.
class P2pContract : public testing::Test
{
  protected:
    // A kernel without a row or a rule of the core, reached through the identity group 1.
    static constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_DUMMY000;
    p2p_handle_ptr h;
    // The 2048 bytes match the size passed to the terminal initialisers; changing one means
    // changing the other.
    std::vector<uint8_t> terminal = std::vector<uint8_t>(2048);

    void SetUp() override
    {
        seen = {};
        // If this id ever received a row, the core could treat it as a registered kernel and the
        // tests would no longer show the general rules, so setup stops here.
        ASSERT_EQ(ka_p2p_find_registered_kernel(kId), nullptr);
        ka_p2p_kernel_desc &k = h->kernels[kId];
        // Clearing the record leaves every operation not assigned below null. A test that needs a
        // decoder or a spatial operation installs it itself.
        k = {};
        k.param_in_count = 2;
        k.param_in_sizes[0] = 8;
        // The flag 1 keeps a section's room when the kernel is not active, and the flag 0 on the
        // second section gives it up. With both present the param-in part takes 8 + 16 = 24 bytes
        // and the program part 12 + 4 = 16; the payload limits in the tests come from these sums.
        k.param_in_always[0] = 1;
        k.param_in_sizes[1] = 16;
        k.param_in_always[1] = 0;
        k.program_count = 2;
        k.program_sizes[0] = 12;
        k.program_always[0] = 1;
        k.program_sizes[1] = 4;
        k.program_always[1] = 0;
        k.ops.has_params = test_has_params;
        k.ops.is_enabled = test_is_enabled;
        k.ops.param_in_encode = test_param_in;
        k.ops.program_encode = test_program;
    }
    ka_qmz_terminal *t()
    {
        return reinterpret_cast<ka_qmz_terminal *>(terminal.data());
    }
    // One spatial-in section of 4-byte cells over a 7 x 7 grid, through the test's own operations.
    ka_p2p_kernel_desc &give_spatial_in();
    ka_qmz_param_section param_section(uint32_t s)
    {
        return load<ka_qmz_param_section>(ka_qmz_param_terminal_get_section(t(), s), 0);
    }
    // The argument first is the terminal entry at which the layout begins, and offset is the place
    // in the payload where the kernel's first section goes. The payload's size is the vector's, so
    // a test sets the limit by the vector's length.
    ka_err param_in(std::vector<uint8_t> &payload, uint32_t first = 0, uint32_t offset = 0)
    {
        return ka_p2p_param_in_terminal_encode(h, 1, kId, t(), first, payload.data(),
                                               static_cast<uint32_t>(payload.size()), offset);
    }
    ka_err program(uint32_t fragments, uint32_t stride, uint32_t payload_size, std::vector<uint8_t> &payload)
    {
        // The terminal is initialised again on each call, so no layout is left from the previous
        // one. It has room for ten fragments and two sections.
        EXPECT_EQ(ka_qmz_program_terminal_init(t(), 0, 2048, 10, 2, 0), 0);
        // The header field named payload_size takes the stride, the distance between two
        // fragments' copies. The function's argument of the same name is the size of the whole
        // payload and goes to the encoder below.
        KA_QMZ_STORE(uint32_t, t(), ka_qmz_program_terminal, payload_size, stride);
        std::vector<ka_p2p_fragment_desc> f(KA_P2P_MAX_FRAGMENTS, {640, 480, 0, 0});
        return ka_p2p_program_terminal_encode(h, 1, kId, fragments, f.data(), t(), 0, 2, payload.data(), payload_size,
                                              0);
    }
};

// Runs the same two-section kernel active and inactive with an encoder that accepts or refuses. An
// active kernel stops at the first refused section and returns that status; an inactive one
// encodes only the always-present section and succeeds whatever the operation answers.
TEST_F(P2pContract, ParamInSizesFollowActivityAndFlags)
{
    ASSERT_EQ(ka_qmz_param_terminal_init(t(), 0, 2048, true), 0);
    std::vector<uint8_t> payload(24, 0xEE);
    struct
    {
        const char *name;
        bool enabled;
        ka_err op_status;
        ka_err status;
        uint32_t second_size;
        std::vector<uint32_t> encoded;
    } cases[] = {
        {"active", true, ka_err_none, ka_err_none, 16, {0, 1}},
        {"active, the operation refuses", true, ka_err_not_found, ka_err_not_found, 16, {0}},
        {"not active: flag-0 section gets no room", false, ka_err_none, ka_err_none, 0, {0}},
        {"not active: the operation's status is ignored", false, ka_err_not_found, ka_err_none, 0, {0}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        seen = {};
        seen.enabled = c.enabled;
        seen.param_in_status = c.op_status;
        EXPECT_EQ(param_in(payload), c.status);
        EXPECT_EQ(seen.param_in_sections, c.encoded);
        EXPECT_EQ(param_section(0).memory_size, 8u);
        // After a refusal the second section was not reached, so its entry is not examined and
        // second_size has no meaning in that row.
        if (c.status == ka_err_none)
        {
            // The offset stays 8 even when the section has no room, because it follows the end of
            // the first section; only the size falls to 0.
            EXPECT_EQ(param_section(1).memory_offset, 8u);
            EXPECT_EQ(param_section(1).memory_size, c.second_size);
        }
    }
    seen = {};
    seen.has_params = false;
    EXPECT_EQ(param_in(payload), ka_err_corrupted);
    // The missing parameters are noticed before any section is encoded.
    EXPECT_TRUE(seen.param_in_sections.empty());
}

TEST_F(P2pContract, ParamInPayloadAndPrecedingEntryLimits)
{
    ASSERT_EQ(ka_qmz_param_terminal_init(t(), 0, 2048, true), 0);
    // The kernel needs exactly 8 + 16 = 24 bytes, so these two sizes lie on either side of the
    // limit.
    std::vector<uint8_t> exact(24), short_one(23);
    EXPECT_EQ(param_in(exact), ka_err_none);
    EXPECT_EQ(param_in(short_one), ka_err_argument);
    // Entry 0 ends at 8: a kernel laid out from entry 1 may start at 8, not at 7.
    std::vector<uint8_t> payload(64);
    // This encode fills entry 0 with offset 0 and size 8, and the next two calls are measured
    // against that entry. It has to come first.
    ASSERT_EQ(param_in(payload), ka_err_none);
    EXPECT_EQ(param_in(payload, 1, 8), ka_err_none);
    // Starting at 7 would overlap the last byte of entry 0. The answer is the corrupted status
    // rather than the argument one, unlike a payload that is too short.
    EXPECT_EQ(param_in(payload, 1, 7), ka_err_corrupted);
}

TEST_F(P2pContract, ProgramFragmentsStrideAndScratch)
{
    std::vector<uint8_t> payload(10 * 16, 0xEE);
    // Three fragments, one stride of 16 apart: every section's fragments in order, one scratch zeroed once.
    ASSERT_EQ(program(3, 16, 48, payload), ka_err_none);
    // Two sections times three fragments gives six calls.
    ASSERT_EQ(seen.program.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        const auto &c = seen.program[i];
        // The section is the outer loop and the fragment the inner one: calls 0 to 2 are section 0
        // and calls 3 to 5 section 1.
        EXPECT_EQ(c.section, i / 3);
        EXPECT_EQ(c.fragment_index, i % 3);
        // A section's offset is the same inside each fragment's copy. Call 4 is section 1 of
        // fragment 1, so it writes at 12 + 16 = 28.
        EXPECT_EQ(c.destination, payload.data() + (i / 3) * 12 + (i % 3) * 16);
        EXPECT_EQ(c.scratch, seen.program[0].scratch);
    }
    // The first call's mark stays in the scratch, so the second call finds it non-zero, which is
    // what an operation that keeps results from one fragment to the next depends on.
    EXPECT_TRUE(seen.program[0].scratch_was_zero);
    EXPECT_FALSE(seen.program[1].scratch_was_zero) << "the scratch is not cleared between fragments";
    // The next encode starts from a zeroed scratch again.
    seen = {};
    ASSERT_EQ(program(1, 16, 16, payload), ka_err_none);
    EXPECT_TRUE(seen.program[0].scratch_was_zero);

    // Each row sits on one limit. Two fragments at a stride of 16 need 32 bytes, so 31 is refused.
    // The two sections fill a stride of 16 and not one of 15, while an inactive kernel needs only
    // the 12 bytes of its always-present section.
    struct
    {
        const char *name;
        uint32_t fragments, stride, payload_size;
        bool enabled, has_params;
        ka_err status;
    } cases[] = {
        {"ten fragments", 10, 16, 160, true, true, ka_err_none},
        {"eleven fragments", 11, 16, 160, true, true, ka_err_argument},
        {"no fragment", 0, 16, 160, true, true, ka_err_argument},
        {"stride holds the sections", 1, 16, 16, true, true, ka_err_none},
        {"stride one byte short", 1, 15, 16, true, true, ka_err_argument},
        {"payload one byte short of the last copy", 2, 16, 31, true, true, ka_err_argument},
        {"not active: the flag-0 section takes no room", 1, 12, 12, false, true, ka_err_none},
        {"no parameters", 1, 16, 16, true, false, ka_err_corrupted},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        seen = {};
        seen.enabled = c.enabled;
        seen.has_params = c.has_params;
        EXPECT_EQ(program(c.fragments, c.stride, c.payload_size, payload), c.status);
    }
}

TEST_F(P2pContract, ProgramEncoderOfTheWholeFragmentArray)
{
    // With the per-fragment encoder removed, the core has to use the one that takes the whole
    // array.
    h->kernels[kId].ops.program_encode = nullptr;
    h->kernels[kId].ops.program_encode_all = test_program_all;
    std::vector<uint8_t> payload(64);
    ASSERT_EQ(program(2, 16, 32, payload), ka_err_none);
    EXPECT_EQ(seen.fragment_count_seen, 2u);
    // The whole-array form is still called once per section and fragment, 2 * 2 = 4 times, and not
    // once for all fragments.
    EXPECT_EQ(seen.program.size(), 4u);
}

struct spatial_calls
{
    int encodes = 0, grid_descs = 0, grid_queries = 0;
    ka_err encode_status = ka_err_none, grid_status = ka_err_none;
};
// SetUp() does not clear this object, so a test that uses the spatial operations assigns {} before
// it counts calls.
spatial_calls spatial;

// Serves as both the width and the height operation, so one query of each adds two to the counter.
uint32_t test_grid(const ka_p2p_param_table *)
{
    ++spatial.grid_queries;
    return 7;
}
// With 4-byte cells the section is 32 bytes and the stride 8. Neither follows from the 7 x 7 grid,
// which would need 196 bytes, so a section of 32 shows that the size came from this operation.
uint32_t test_spatial_size(const ka_p2p_param_table *, uint32_t cell)
{
    return 8 * cell;
}
uint32_t test_spatial_stride(const ka_p2p_param_table *, uint32_t cell, ka_p2p_kernel_id)
{
    return 2 * cell;
}
ka_err test_spatial_in(const ka_p2p_param_table *, void *, uint32_t, void *destination, uint32_t size, uint32_t)
{
    ++spatial.encodes;
    std::memset(destination, 0x33, size);
    return spatial.encode_status;
}
// Writes no descriptor and only counts the call, so the frame-grid bytes in the terminal remain
// whatever the initialiser or the test put there.
ka_err test_grid_desc(ka_p2p_handle *, ka_p2p_kernel_id, uint32_t, const ka_p2p_fragment_desc *, void *)
{
    ++spatial.grid_descs;
    return spatial.grid_status;
}

// Adds to the record made by SetUp() instead of replacing it, so the activity test and the
// param-in and program parts stay in force. The reference is returned for tests that go on to
// install further operations.
ka_p2p_kernel_desc &P2pContract::give_spatial_in()
{
    ka_p2p_kernel_desc &k = h->kernels[kId];
    k.spatial_in_count = 1;
    k.spatial_in_element_sizes[0] = 4;
    k.ops.spatial_in_size = test_spatial_size;
    k.ops.spatial_in_stride = test_spatial_stride;
    k.ops.spatial_in_encode = test_spatial_in;
    k.ops.grid_width = test_grid;
    k.ops.grid_height = test_grid;
    k.ops.frame_grid = test_grid_desc;
    return k;
}

TEST_F(P2pContract, SpatialOperationsRunForAnActiveKernelAndTheirAnswersAreTheEncodes)
{
    ka_p2p_kernel_desc &k = give_spatial_in();
    const ka_p2p_fragment_desc fragment{640, 480, 0, 0};
    std::vector<uint8_t> payload(64, 0);
    for (bool enabled : {true, false})
    {
        SCOPED_TRACE(enabled);
        spatial = {};
        seen.enabled = enabled;
        // Without this the 0x33 bytes of the enabled pass would still be in the payload when the
        // disabled pass looks for zeros.
        std::fill(payload.begin(), payload.end(), 0);
        ASSERT_EQ(ka_qmz_spatial_param_terminal_init(t(), 0, 2048, true, 1, static_cast<uint32_t>(kId)), 0);
        EXPECT_EQ(ka_p2p_spatial_param_in_terminal_encode(h, 1, kId, 1, &fragment, t(), 0, payload.data(), 64, 0),
                  ka_err_none);
        EXPECT_EQ(spatial.encodes, enabled ? 1 : 0);
        EXPECT_EQ(spatial.grid_descs, enabled ? 1 : 0);
        // The section covers bytes 0 to 31, so byte 31 is the last one the encoder writes and byte
        // 32 the first that must stay untouched.
        EXPECT_EQ(payload[31], enabled ? 0x33 : 0);
        EXPECT_EQ(payload[32], 0) << "the section is 8 bytes per cell byte";
        // The grid queries ask the kernel's own operations whether or not the kernel runs.
        spatial.grid_queries = 0;
        EXPECT_EQ(ka_p2p_get_grid_width(h, kId), 7u);
        EXPECT_EQ(ka_p2p_get_grid_height(h, kId), 7u);
        EXPECT_EQ(spatial.grid_queries, 2);
    }
    // A failing encoder ends the encode before the frame grid; a failing frame grid is the encode's answer.
    const struct
    {
        // The columns are the two prepared answers and the expected result. In the last row both
        // operations would fail, and the frame grid's call count of 0 shows that the encoder's
        // failure ended the work first.
        ka_err encode, grid, status;
        int grid_descs;
    } answers[] = {
        {ka_err_not_found, ka_err_none, ka_err_not_found, 0},
        {ka_err_none, ka_err_not_found, ka_err_not_found, 1},
        {ka_err_argument, ka_err_argument, ka_err_argument, 0},
    };
    seen.enabled = true;
    for (const auto &a : answers)
    {
        spatial = {};
        spatial.encode_status = a.encode;
        spatial.grid_status = a.grid;
        ASSERT_EQ(ka_qmz_spatial_param_terminal_init(t(), 0, 2048, true, 1, static_cast<uint32_t>(kId)), 0);
        EXPECT_EQ(ka_p2p_spatial_param_in_terminal_encode(h, 1, kId, 1, &fragment, t(), 0, payload.data(), 64, 0),
                  a.status);
        EXPECT_EQ(spatial.encodes, 1);
        EXPECT_EQ(spatial.grid_descs, a.grid_descs);
    }
    // An output terminal is laid out whatever its frame grid answers.
    k.spatial_out_count = 1;
    k.spatial_out_element_sizes[0] = 4;
    k.ops.spatial_out_size = test_spatial_size;
    k.ops.spatial_out_stride = test_spatial_stride;
    spatial = {};
    spatial.grid_status = ka_err_not_found;
    ASSERT_EQ(ka_qmz_spatial_param_terminal_init(t(), 0, 2048, true, 1, static_cast<uint32_t>(kId)), 0);
    // The prepare call takes a payload size but no payload address, since it only lays the section
    // out. The frame-grid operation is called once and its refusal does not reach the caller,
    // unlike in the input encode above.
    EXPECT_EQ(ka_p2p_spatial_param_out_terminal_prepare(h, 1, kId, 1, &fragment, t(), 0, 64, 0), ka_err_none);
    EXPECT_EQ(spatial.grid_descs, 1);
    spatial = {};
    // The section has to fit the payload.
    seen.enabled = true;
    ASSERT_EQ(ka_qmz_spatial_param_terminal_init(t(), 0, 2048, true, 1, static_cast<uint32_t>(kId)), 0);
    // One 32-byte section is needed, so 31 bytes are refused and 32 are accepted.
    EXPECT_EQ(ka_p2p_spatial_param_in_terminal_encode(h, 1, kId, 1, &fragment, t(), 0, payload.data(), 31, 0),
              ka_err_argument);
    EXPECT_EQ(ka_p2p_spatial_param_in_terminal_encode(h, 1, kId, 1, &fragment, t(), 0, payload.data(), 32, 0),
              ka_err_none);
}

// ---- Disabled kernels ----------------------------------------------------------------------------------------

TEST(P2pRegisteredKernels, BlcIsSwitchedOffOnlyByItsOwnRecord)
{
    // BLC A is kernel index 1 of group 185; INL A (index 0) is switched off by either of its records.
    struct
    {
        const char *name;
        // State 1 marks a record as on and state 2 as off, which the rows' names spell out.
        uint8_t blc_state, grid_state;
        bool blc_off;
    } cases[] = {{"both on", 1, 1, false},
                 {"only the shared grid-based record off", 1, 2, false},
                 {"its own record off", 2, 1, true},
                 {"both off", 2, 2, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_handle_ptr h;
        // INL's second record, 48425, is off in all four cases, so each case also has a kernel
        // that a second record does switch off. BLC's second record, 46517, must not have that
        // effect, because the grid-based record is shared by several kernels.
        p2p_param_buffer buffer({{11700, -1, c.blc_state}, {46517, -1, c.grid_state}, {48425, -1, 2}});
        std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
        const ka_qmz_kernel_bitmap off = ka_p2p_get_disabled_kernel_bitmap(h, 185);
        // The bit's number is the kernel's index in the group, not its id. The comparison with 0
        // turns the bitmap's answer into a bool that can be compared with the expected one.
        EXPECT_EQ(ka_qmz_kernel_bitmap_is_set(off, 1) != 0, c.blc_off);
        EXPECT_NE(ka_qmz_kernel_bitmap_is_set(off, 0), 0u) << "INL A by its second record";
    }
}

} // namespace

// ---- Decodes back to parameters ------------------------------------------------------------------------------

// What a decode saw: the section, where its source lies in the payload, its size (and a spatial section's stride
// and grid).
struct decoded
{
    uint32_t section;
    // Measured from decode_base, so expectations can be written as plain payload offsets without
    // knowing the buffer's address.
    ptrdiff_t offset;
    uint32_t size;
    // The defaults let param-in and program expectations give three values only; the spatial
    // decoder fills in all six.
    uint32_t stride = 0, width = 0, height = 0;
    bool operator==(const decoded &) const = default;
};
std::vector<decoded> decodes;
// Must point to the payload passed to the next decode. The operations subtract it from their
// source pointer, and a difference between pointers into two separate buffers has no defined
// value.
const uint8_t *decode_base = nullptr;

ka_err test_param_in_decode(ka_p2p_param_table *, uint32_t section, const void *source, uint32_t size)
{
    decodes.push_back({section, static_cast<const uint8_t *>(source) - decode_base, size});
    return ka_err_none;
}
ka_err test_program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size, ka_p2p_param_table *)
{
    decodes.push_back({section, static_cast<const uint8_t *>(source) - decode_base, size});
    return ka_err_none;
}
ka_err test_spatial_in_decode(uint32_t section, const void *source, uint32_t size, uint32_t width, uint32_t height,
                              uint32_t stride, ka_p2p_param_table *)
{
    // The operation receives width, height and then stride, while the record holds the stride
    // first. All are uint32_t, so the compiler would not notice an exchange.
    decodes.push_back({section, static_cast<const uint8_t *>(source) - decode_base, size, stride, width, height});
    return ka_err_none;
}

TEST_F(P2pContract, ParamInAndProgramDecodesReadTheSectionsTheEncodesLaidOut)
{
    ka_p2p_kernel_desc &k = h->kernels[kId];
    k.ops.param_in_decode = test_param_in_decode;
    k.ops.program_decode = test_program_decode;
    seen = {};
    ASSERT_EQ(ka_qmz_param_terminal_init(t(), 0, 2048, true), 0);
    std::vector<uint8_t> payload(24, 0);
    // The decode finds its sections through the terminal's entries, so an encode must have laid
    // them out first.
    ASSERT_EQ(param_in(payload), ka_err_none);
    decodes.clear();
    decode_base = payload.data();
    EXPECT_EQ(ka_p2p_param_in_terminal_decode(h, 1, kId, t(), 0, payload.data(), 24), ka_err_none);
    // Each section arrives with the offset and size the encode gave it: 8 bytes at 0 and 16 bytes
    // at 8, which ends at 24.
    EXPECT_EQ(decodes, (std::vector<decoded>{{0, 0, 8}, {1, 8, 16}}));
    // The second section ends on the payload's last byte: one byte less refuses it.
    decodes.clear();
    EXPECT_EQ(ka_p2p_param_in_terminal_decode(h, 1, kId, t(), 0, payload.data(), 23), ka_err_argument);
    // The limit is checked section by section, so the first section has already been handed to its
    // decoder when the second is refused. A failed decode can therefore leave the parameters
    // partly updated.
    EXPECT_EQ(decodes.size(), 1u);
    EXPECT_EQ(ka_p2p_param_in_terminal_decode(h, 1, kId, t(), 0, nullptr, 24), ka_err_argument);
    EXPECT_EQ(ka_p2p_param_in_terminal_decode(nullptr, 1, kId, t(), 0, payload.data(), 24), ka_err_argument);
    seen.has_params = false;
    EXPECT_EQ(ka_p2p_param_in_terminal_decode(h, 1, kId, t(), 0, payload.data(), 24), ka_err_corrupted);
    seen.has_params = true;
    // A disabled kernel kept only its always-present section, and only that one comes back.
    seen.enabled = false;
    // Encoding again while disabled rewrites the terminal, and the second section's entry now has
    // size 0. The decode below depends on that layout as well as on the kernel still being
    // inactive.
    ASSERT_EQ(param_in(payload), ka_err_none);
    decodes.clear();
    EXPECT_EQ(ka_p2p_param_in_terminal_decode(h, 1, kId, t(), 0, payload.data(), 24), ka_err_none);
    EXPECT_EQ(decodes, (std::vector<decoded>{{0, 0, 8}}));
    seen.enabled = true;

    // Program sections come back from the first fragment's copy.
    std::vector<uint8_t> program_payload(64, 0);
    ASSERT_EQ(program(2, 32, 64, program_payload), ka_err_none);
    decodes.clear();
    decode_base = program_payload.data();
    EXPECT_EQ(ka_p2p_program_terminal_decode(h, 1, kId, t(), 0, 2, program_payload.data(), 64), ka_err_none);
    // The stride is 32, and both offsets lie below it, so nothing was read from the second
    // fragment's copy, which begins at 32.
    EXPECT_EQ(decodes, (std::vector<decoded>{{0, 0, 12}, {1, 12, 4}}));
    // The second section ends at byte 16: a stride of 16 holds it, 15 does not.
    KA_QMZ_STORE(uint32_t, t(), ka_qmz_program_terminal, payload_size, 16);
    EXPECT_EQ(ka_p2p_program_terminal_decode(h, 1, kId, t(), 0, 2, program_payload.data(), 64), ka_err_none);
    // Only the header's stride changes; the section entries keep 12 bytes at 0 and 4 bytes at 12.
    // The refusal at 15 therefore comes from comparing a section's end with the stride, as the
    // payload of 64 is ample.
    KA_QMZ_STORE(uint32_t, t(), ka_qmz_program_terminal, payload_size, 15);
    EXPECT_EQ(ka_p2p_program_terminal_decode(h, 1, kId, t(), 0, 2, program_payload.data(), 64), ka_err_argument);
}

TEST_F(P2pContract, SpatialInDecodeAndFrameGridCopyForAnActiveKernel)
{
    ka_p2p_kernel_desc &k = give_spatial_in();
    k.ops.spatial_in_decode = test_spatial_in_decode;
    const ka_p2p_fragment_desc fragments[2] = {{640, 480, 0, 0}, {640, 480, 576, 0}};
    std::vector<uint8_t> payload(64, 0);
    spatial = {};
    seen.enabled = true;
    ASSERT_EQ(ka_qmz_spatial_param_terminal_init(t(), 0, 2048, true, 2, static_cast<uint32_t>(kId)), 0);
    ASSERT_EQ(ka_p2p_spatial_param_in_terminal_encode(h, 1, kId, 2, fragments, t(), 0, payload.data(), 64, 0),
              ka_err_none);
    const ka_qmz_spatial_section_entry *entry = ka_qmz_process_group_get_terminal_info(t(), 0);
    ASSERT_NE(entry, nullptr);
    // The expected size and stride are read from the terminal, so the comparison below checks that
    // the decoder is given what the encode stored. The entry's value member is the one that holds
    // the stride.
    const uint32_t size = load<uint32_t>(entry, offsetof(ka_qmz_spatial_section_entry, memory_size));
    const uint32_t stride = load<uint32_t>(entry, offsetof(ka_qmz_spatial_section_entry, value));
    decodes.clear();
    decode_base = payload.data();
    EXPECT_EQ(ka_p2p_spatial_param_in_terminal_decode(h, 1, kId, t(), 0, payload.data(), 64), ka_err_none);
    // The size and stride come from the terminal entry, while the two 7s come from asking the
    // kernel's grid operations.
    EXPECT_EQ(decodes, (std::vector<decoded>{{0, 0, size, stride, 7, 7}}));
    decodes.clear();
    EXPECT_EQ(ka_p2p_spatial_param_in_terminal_decode(h, 1, kId, t(), 0, payload.data(), size - 1), ka_err_argument);
    // The kernel has a single spatial section, and its size is checked before the decoder is
    // called, so nothing is recorded.
    EXPECT_TRUE(decodes.empty());

    // The frame-grid descriptors as the terminal holds them, 8 bytes per fragment.
    uint8_t *grid = static_cast<uint8_t *>(ka_qmz_process_group_get_terminal_entry(t(), 0));
    ASSERT_NE(grid, nullptr);
    // Two fragments at 8 bytes each make 16 bytes. Giving every byte its own value, 0x40 to 0x4F,
    // reveals a copy that is shifted or has its parts out of order.
    for (uint32_t i = 0; i < 16; ++i)
        grid[i] = static_cast<uint8_t>(0x40 + i);
    // There is room for three descriptors although two are requested; the third keeps its 0xEE
    // pattern unless the copy runs too far.
    uint8_t copy[3 * 8];
    std::memset(copy, 0xEE, sizeof copy);
    EXPECT_EQ(ka_p2p_copy_frame_grid(h, 1, kId, 2, t(), copy), ka_err_none);
    EXPECT_EQ(std::memcmp(copy, grid, 16), 0);
    EXPECT_EQ(copy[16], 0xEE);
    // Eleven is one more than the ten fragments that the program encode accepts as its maximum,
    // and zero is refused as well.
    EXPECT_EQ(ka_p2p_copy_frame_grid(h, 1, kId, 11, t(), copy), ka_err_argument);
    EXPECT_EQ(ka_p2p_copy_frame_grid(h, 1, kId, 0, t(), copy), ka_err_argument);

    // A disabled kernel has nothing to give back.
    seen.enabled = false;
    decodes.clear();
    std::memset(copy, 0xEE, sizeof copy);
    EXPECT_EQ(ka_p2p_spatial_param_in_terminal_decode(h, 1, kId, t(), 0, payload.data(), 64), ka_err_none);
    // Both calls report success for a disabled kernel but leave their output alone, so a caller
    // cannot tell from the status whether anything was copied and should give the buffer known
    // contents first.
    EXPECT_EQ(ka_p2p_copy_frame_grid(h, 1, kId, 2, t(), copy), ka_err_none);
    EXPECT_TRUE(decodes.empty());
    EXPECT_EQ(copy[0], 0xEE);
}
