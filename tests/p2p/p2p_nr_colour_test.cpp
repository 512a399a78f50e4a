// The noise-reduction bands (XNR5 and XNR V5.2) and the Bayer-to-image colour kernels (B2I demosaic, SIE 1.0
// and 1.1, BNR, the 3A colour matrix): golden words, refused sections, bits left as found, encode and decode as
// inverses over every section, the activity tests and the sections of a 187 frame in three fragments.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

// The two dispatcher entry points are declared by hand at global scope. Inside the anonymous
// namespace below, the same declarations would name different functions, local to this file, and
// the calls would not link.
ka_err ka_p2p_param_in_encode_kernel(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size);
ka_err ka_p2p_program_encode_kernel(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                    void *scratch, uint32_t fragment_index, uint32_t fragment_count);

namespace
{

// Slots of the parameter table that hold the two noise-reduction records. XNR5_SLOT also decides
// in is_xnr5 which way the fixture goes into the library.
constexpr uint32_t XNR5_SLOT = 60, XNR52_SLOT = 108;

using records = p2p_slot_records;

// Reads 32-bit word `index` of a section, so index 3 starts at byte 12. The copy avoids an
// unaligned or wrongly typed read of a byte vector. The index is not checked against the size, so
// the caller must stay inside the section.
uint32_t word(const std::vector<uint8_t> &bytes, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + 4 * index, 4);
    return v;
}

// The slot a kernel of these families reads.
uint32_t slot_of(ka_p2p_kernel_id id)
{
    // The XNR5 range is tested before the record lookup because these kernels are reached through
    // the module functions, not through a record kernel. The comparison relies on their ids being
    // consecutive from LFE to VLF_SE.
    if (id >= KA_P2P_PSYS_KERNEL_ID_XNR5_LFE && id <= KA_P2P_PSYS_KERNEL_ID_XNR5_VLF_SE)
        return XNR5_SLOT;
    // For the remaining ids the first slot of the record kernel is taken. An id that has no record
    // kernel gives slot 0.
    const ka_p2p_record_kernel *k = ka_p2p_find_record_kernel(id);
    return k ? k->slots[0] : 0;
}

// Chooses between the module functions and the operations in the handle, for encode, decode and
// layouts_of alike.
bool is_xnr5(ka_p2p_kernel_id id)
{
    return slot_of(id) == XNR5_SLOT;
}

// The kernels built here and their section layouts.
const ka_p2p_kernel_id kKernels[] = {
    KA_P2P_PSYS_KERNEL_ID_XNR5_LFE,        KA_P2P_PSYS_KERNEL_ID_XNR5_VHF,        KA_P2P_PSYS_KERNEL_ID_XNR5_HF,
    KA_P2P_PSYS_KERNEL_ID_XNR5_HF_SE,      KA_P2P_PSYS_KERNEL_ID_XNR5_MF,         KA_P2P_PSYS_KERNEL_ID_XNR5_MF_SE,
    KA_P2P_PSYS_KERNEL_ID_XNR5_LF,         KA_P2P_PSYS_KERNEL_ID_XNR5_LF_SE,      KA_P2P_PSYS_KERNEL_ID_XNR5_VLF,
    KA_P2P_PSYS_KERNEL_ID_XNR5_VLF_SE,     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE,     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF,
    KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF,      KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE,      KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF,
    KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_MF,   KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF,      KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF,
    KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF,     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_VLF,  KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0,
    KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM,
    KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_USM, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC,
    KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CCM, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_GTM, KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0,
    KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0,
};

// A section of a kernel: its kind, index, size and rows.
struct section_rows
{
    // The members are filled by position in layouts_of, so their order must match the braces
    // there.
    uint8_t kind;
    uint32_t section;
    uint32_t size;
    ka_p2p_field_table fields;
};

// Collects the field rows that the bit and round-trip tests walk, so those tests follow the
// library's own tables instead of a second copy. An id found in neither table gives an empty list,
// and the loops over it then check nothing without failing.
std::vector<section_rows> layouts_of(ka_p2p_kernel_id id)
{
    std::vector<section_rows> out;
    if (is_xnr5(id))
    {
        // A module row carries its own kind and section number, and these are copied because a
        // row's position in the array need not be its section number. A null module ends the loop
        // before its first pass.
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
        for (uint32_t i = 0; m && i < m->section_count; ++i)
            out.push_back({m->sections[i].kind, m->sections[i].section, m->sections[i].size, m->sections[i].fields});
    }
    else if (const ka_p2p_record_kernel *k = ka_p2p_find_record_kernel(id))
    {
        // In a record kernel the section number is the position in the array, with parameter and
        // program sections counted separately from 0. The rows come from parts[0] of each section.
        for (uint32_t i = 0; i < k->param_in_count; ++i)
            out.push_back({KA_P2P_SECTION_PARAM_IN, i, k->param_in[i].size, k->param_in[i].parts[0].fields});
        for (uint32_t i = 0; i < k->program_count; ++i)
            out.push_back({KA_P2P_SECTION_PROGRAM, i, k->program[i].size, k->program[i].parts[0].fields});
    }
    return out;
}

// Shared state of the tests: a handle with the kernel descriptions, the parameter records and the
// current fragment. GoogleTest builds a new fixture per test, but cases looped over inside one
// test share it, so such loops reset `r` themselves.
class P2pNrColour : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    records r;
    // The default origin 0, 0 leaves sums of offset and origin equal to the offset. A test that
    // assigns another fragment changes what all its later encode calls use.
    ka_p2p_fragment_desc fragment{640, 480, 0, 0};

    // One section through the kernel's way in: XNR5 by kernel id, the others through their records' operations.
    ka_err encode(ka_p2p_kernel_id id, uint8_t kind, uint32_t section, std::vector<uint8_t> &d)
    {
        // The vector's length is passed as the section size, so a test asks for a wrong size
        // simply by making the vector longer or shorter.
        const uint32_t size = static_cast<uint32_t>(d.size());
        if (kind == KA_P2P_SECTION_PARAM_IN)
        {
            if (is_xnr5(id))
                return ka_p2p_module_param_in_encode(&r.table, id, section, d.data(), size);
            return h->kernels[id].ops.param_in_encode(&r.table, section, d.data(), size);
        }
        if (is_xnr5(id))
            return ka_p2p_module_program_encode_params(&r.table, id, section, &fragment, d.data(), size);
        // Kernels without a program section can have a null program_encode, as the SE operations
        // do. Answering not found here avoids a call through a null pointer and gives the same
        // result as a refused section.
        if (!h->kernels[id].ops.program_encode)
            return ka_err_not_found;
        return h->kernels[id].ops.program_encode(&r.table, id, section, &fragment, d.data(), size, 0, nullptr, 0);
    }
    // Mirror of encode: reads the section in `d` and stores its values into the records of `r`.
    // The program decoders take no fragment, so they can store just what the section itself holds.
    ka_err decode(ka_p2p_kernel_id id, uint8_t kind, uint32_t section, const std::vector<uint8_t> &d)
    {
        const uint32_t size = static_cast<uint32_t>(d.size());
        if (kind == KA_P2P_SECTION_PARAM_IN)
        {
            if (is_xnr5(id))
                return ka_p2p_module_param_in_decode(&r.table, id, section, d.data(), size);
            return h->kernels[id].ops.param_in_decode(&r.table, section, d.data(), size);
        }
        if (is_xnr5(id))
            return ka_p2p_module_program_decode(id, section, d.data(), size, &r.table);
        return h->kernels[id].ops.program_decode(id, section, d.data(), size, &r.table);
    }
    // Encodes into a buffer prefilled with `fill` and returns it, which lets a test see the bits
    // that the encoder left alone. The check is an EXPECT because GoogleTest's fatal ASSERT needs
    // a function returning void; after a failure the buffer is still returned.
    std::vector<uint8_t> encoded(ka_p2p_kernel_id id, uint8_t kind, uint32_t section, uint32_t size, uint8_t fill = 0)
    {
        std::vector<uint8_t> d(size, fill);
        EXPECT_EQ(encode(id, kind, section, d), ka_err_none) << id << " " << section;
        return d;
    }
};

// ---- Golden words ----------------------------------------------------------------------------------------------

constexpr uint8_t PI = KA_P2P_SECTION_PARAM_IN, PR = KA_P2P_SECTION_PROGRAM;

// One encode with its expected words. Values sit in the record as whole 32-bit words and in the
// section as packed fields, so most cases pin where a field lands and how many low bits survive.
struct golden_case
{
    const char *name;
    ka_p2p_kernel_id id;
    uint8_t kind;
    uint32_t section;
    uint32_t size;
    // Values are signed 64-bit so that one list can hold both negative offsets and unsigned
    // patterns such as 0x7FFFFFF.
    std::vector<std::pair<uint32_t, int64_t>> record; // byte offset, value
    // Matters where a field is built from the fragment: its size in program section 0 of XNR, or
    // its origin added to a record offset. Parameter sections just take kFrag.
    ka_p2p_fragment_desc fragment;
    // Whole words are compared, so a neighbouring field in the same word has to be right too, and
    // is usually zero because the record value behind it is not set.
    std::vector<std::pair<uint32_t, uint32_t>> words; // section word, value
    // Applies to the first entry of `words` and not to the others. Origin cases use 0x3FFF to look
    // at the 14-bit x alone and leave out the y packed above it.
    uint32_t mask = 0xFFFFFFFF;                       // of the first word
};

// Origin 0, 0, so an expected offset is the record's own value cut to the field width.
const ka_p2p_fragment_desc kFrag{640, 480, 0, 0};

// Fields keep low bits and do not clamp: 2047 in 10 bits gives 1023, but 1024 gives 0. Negative
// values are two's complement in the field width, so -1 in 14 bits is 0x3FFF. In v52_hf_origin, x
// = -50 + 300 = 250 (0xFA) and y = -1000 + 400 = -600 (0x3DA8), packed as 0x3DA800FA; the squares
// 62500 and 360000 follow, and 63 keeps five bits, 31. For x = 50000, the square 2500000000 modulo
// 2^26 is 16972032. For 8192 the square is exactly 2^26, so its field is 0.
const golden_case kGolden[] = {
    {"v52_hf_origin",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF,
     PR,
     1,
     16,
     {{872, -50}, {880, -1000}, {884, 63}},
     {640, 480, 300, 400},
     {{0, 0x3DA800FA}, {1, 62500}, {2, 360000}, {3, 31}}},
    {"v52_mf_origin",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF,
     PR,
     1,
     16,
     {{2108, -50}, {2116, -1000}, {2120, 63}},
     {640, 480, 300, 400},
     {{0, 0x3DA800FA}, {1, 62500}, {2, 360000}, {3, 31}}},
    {"v52_lf_origin",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF,
     PR,
     1,
     16,
     {{3328, -50}, {3336, -1000}, {3340, 63}},
     {640, 480, 300, 400},
     {{0, 0x3DA800FA}, {1, 62500}, {2, 360000}, {3, 31}}},
    {"v52_vlf_origin",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF,
     PR,
     1,
     16,
     {{4548, -50}, {4556, -1000}, {4560, 63}},
     {640, 480, 300, 400},
     {{0, 0x3DA800FA}, {1, 62500}, {2, 360000}, {3, 31}}},
    // VHF copies its radial block whatever the fragment.
    {"v52_vhf_copies",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF,
     PR,
     1,
     16,
     {{5232, -50}, {5240, 7}, {5228, 0x7FFFFFF}, {5236, 12}, {5244, 33}},
     {640, 480, 300, 400},
     {{0, 0x00073FCE}, {1, 0x3FFFFFF}, {2, 12}, {3, 1}}},
    {"x_minus_8192", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, PR, 1, 16, {{872, -8192}}, kFrag, {{0, 0x2000}, {1, 0}}, 0x3FFF},
    // Past |x| = 46340 the 32-bit square of a signed sum would overflow; the low 26 bits are still exact.
    {"x_50000", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, PR, 1, 16, {{3328, 50000}}, kFrag, {{1, 16972032}}},
    {"x_8192_square_0",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF,
     PR,
     1,
     16,
     {{3328, 8192}},
     kFrag,
     {{0, 0x2000}, {1, 0}},
     0x3FFF},
    {"lf_offset_minus_100",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF,
     PR,
     1,
     16,
     {{3328, -100}},
     kFrag,
     {{0, 16284}, {1, 10000}},
     0x3FFF},
    {"section0_size", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, PR, 0, 4, {}, {0x7FFF, 0xFFFF, 0, 0}, {{0, 0x3FFF3FFF}}},
    {"xnr5_lfe_size", KA_P2P_PSYS_KERNEL_ID_XNR5_LFE, PR, 0, 4, {}, {0x7FFF, 0xFFFF, 0, 0}, {{0, 0x3FFF3FFF}}},
    {"xnr5_hf_origin",
     KA_P2P_PSYS_KERNEL_ID_XNR5_HF,
     PR,
     1,
     12,
     {{872, -100}, {880, -16}},
     {640, 480, 0, 16},
     {{0, 0x3F9C}, {1, 10000}, {2, 0}}},
    {"xnr5_vhf_origin_computed",
     KA_P2P_PSYS_KERNEL_ID_XNR5_VHF,
     PR,
     1,
     12,
     {{5232, -100}, {5240, -16}},
     {640, 480, 0, 16},
     {{0, 0x3F9C}, {1, 10000}, {2, 0}}},
    {"u10_2047",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE,
     PI,
     0,
     384,
     {{928, 2047}, {928 + 4 * 95, 5}},
     kFrag,
     {{0, 1023}, {95, 5}}},
    {"u10_1024", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, PI, 2, 384, {{3768, 1024}}, kFrag, {{0, 0}}},
    {"s14_minus_1", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE, PI, 0, 28, {{156, -1}, {8, 3}}, kFrag, {{0, 1}, {1, 0x3FFF}}},
    {"s16_group_minus_1", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, PI, 2, 384, {{2808 + 36, -1}}, kFrag, {{18, 0xFFFF}}},
    {"group_3_follows_set_value",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF,
     PI,
     1,
     424,
     {{524, 5}, {520, 9}},
     kFrag,
     {{14 + 18, 5}}},
    {"hf_set_values",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF,
     PI,
     0,
     24,
     {{520, 1}, {680, 2}, {840, 3}},
     kFrag,
     {{2, 0x30002}, {3, 1}}},
    {"hf_v52_words",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF,
     PI,
     1,
     424,
     {{5360, 0xAB}, {5412, 0x1CD}},
     kFrag,
     {{101, 0xAB}, {105, 0xCD0000}}},
    {"mf_v52_words",
     KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF,
     PI,
     2,
     412,
     {{5408, 0x12}, {5404, 0x34}},
     kFrag,
     {{102, 0x340012}}},
    {"xnr5_hf_config_radial_value",
     KA_P2P_PSYS_KERNEL_ID_XNR5_HF,
     PI,
     2,
     376,
     {{884, 63}, {1496, 7}},
     kFrag,
     {{0, 31}, {93, 7}}},
    {"xnr5_vlf_header",
     KA_P2P_PSYS_KERNEL_ID_XNR5_VLF,
     PI,
     0,
     4,
     {{120, 1}, {132, 1}, {4024, 1}, {136, 0x12345}},
     kFrag,
     {{0, 0x23450019}}},
    {"sie_csc_minus_1",
     KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC,
     PI,
     0,
     28,
     {{24, -1}, {28, 1}},
     kFrag,
     {{1, 0x000107FF}}},
    {"sie_1_1_offset_minus_1", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC, PI, 2, 12, {{64, -1}}, kFrag, {{0, 0x1FFFF}}},
    {"sie_1_0_offsets_11_bits",
     KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC,
     PI,
     0,
     56,
     {{64, -1}, {72, 3}, {108, 9}},
     kFrag,
     {{7, 0x7FF}, {8, 3}, {13, 9}}},
    {"sie_gtm_tables",
     KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM,
     PI,
     4,
     1032,
     {{1720, 0x1F}, {1776, 0x12345}},
     kFrag,
     {{0, 0xF}, {1, 0x2345}}},
    {"sie_usm_signed_7",
     KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM,
     PI,
     0,
     300,
     {{4040, -1}, {4060, -2}},
     kFrag,
     {{73, 0x7F}, {74, 0x7E00}}},
    {"demosaic_minus_1",
     KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0,
     PI,
     0,
     44,
     {{20, -1}, {0, 3}},
     kFrag,
     {{0, 1}, {2, 0x1FFFFF}}},
    {"bnr_column_0", KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, PR, 0, 8, {{60, -8}}, kFrag, {{0, 0xFFF8}}},
    {"bnr_column_1000",
     KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0,
     PR,
     0,
     8,
     {{60, -8}, {64, 2}},
     {640, 480, 1000, 65535},
     {{0, 992}, {1, 1}}},
    {"bnr_block_values",
     KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0,
     PI,
     1,
     132,
     {{72, 300}, {72 + 44, -1}},
     kFrag,
     {{1, 44}, {6, 0x1FFF}}},
    {"ccm_minus_128",
     KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0,
     PI,
     0,
     68,
     {{32, -128}, {100, 12}},
     kFrag,
     {{5, 0x380}, {13, 4}}},
};

// Runs the table through `encoded`, which starts from a zeroed buffer, so bits the encoder does
// not write compare as zero.
TEST_F(P2pNrColour, GoldenWords)
{
    for (const golden_case &c : kGolden)
    {
        SCOPED_TRACE(c.name);
        r = {};
        // The slot is filled even when the case sets no value, as in section0_size. An empty slot
        // would be answered with an argument error instead of a section.
        r.add(slot_of(c.id));
        for (const auto &[offset, value] : c.record)
            r.set(slot_of(c.id), offset, value);
        // Set for each case, because the previous one may have left another size or origin in the
        // fixture.
        fragment = c.fragment;
        const std::vector<uint8_t> d = encoded(c.id, c.kind, c.section, c.size);
        // The mask goes with the position in the list, not with word 0 of the section: in x_50000
        // the first entry is word 1.
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(word(d, c.words[i].first) & (i == 0 ? c.mask : 0xFFFFFFFF), c.words[i].second)
                << "word " << c.words[i].first;
    }
}

// ---- Refused sections ------------------------------------------------------------------------------------------

struct refused_case
{
    // A kernel, kind, section and size that do not belong together. Either the section number does
    // not exist or the size is not the exact one.
    ka_p2p_kernel_id id;
    uint8_t kind;
    uint32_t section;
    uint32_t size;
};

// A section is matched by number and exact size. MF parameter section 2 has 412 bytes, so 411 and
// 413 are refused as well as the 424 of an HF section. Several other cases offer a size that
// belongs to a related kernel, such as the 28 bytes of SIE 1.1 CSC to SIE 1.0 CSC, whose section 0
// has 56.
TEST_F(P2pNrColour, SectionsTheKernelDoesNotHaveAreRefusedAndLeftAlone)
{
    const refused_case cases[] = {
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF, PI, 2, 424},     {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF, PI, 2, 411},
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF, PI, 2, 413},     {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_MF, PI, 3, 4},
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE, PR, 1, 16},     {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE, PI, 1, 384},
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_MF, PI, 1, 384},  {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE, PI, 0, 380},
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, PI, 2, 328},     {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VLF, PI, 2, 384},
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF, PI, 0, 328},  {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, PR, 1, 12},
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, PR, 2, 16},      {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF, PR, 0, 8},
        {KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC, PI, 1, 28}, {KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC, PI, 0, 28},
        {KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC, PI, 3, 12}, {KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0, PI, 0, 48},
        {KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, PR, 0, 12},     {KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, PR, 1, 8},
        {KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, PI, 1, 40},     {KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0, PI, 0, 64},
        {KA_P2P_PSYS_KERNEL_ID_XNR5_HF, PI, 1, 28},         {KA_P2P_PSYS_KERNEL_ID_XNR5_LFE, PR, 1, 12},
        {KA_P2P_PSYS_KERNEL_ID_XNR5_VLF, PI, 3, 4},         {KA_P2P_PSYS_KERNEL_ID_XNR5_LF_SE, PI, 1, 384},
    };
    for (const refused_case &c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.id << " kind " << int{c.kind} << " section " << c.section << " size " << c.size);
        r = {};
        // With the slot filled, the refusal must come from the section. An empty slot has its own
        // answer, ka_err_argument, which would hide what is tested here.
        r.add(slot_of(c.id));
        // The pattern 0xAA shows both kinds of unwanted write, clearing to 0x00 and setting to
        // 0xFF.
        std::vector<uint8_t> d(c.size, 0xAA);
        EXPECT_EQ(encode(c.id, c.kind, c.section, d), ka_err_not_found);
        EXPECT_EQ(d, std::vector<uint8_t>(c.size, 0xAA));
        // Decoding the same untouched buffer must refuse the combination as well, so both
        // directions agree on which sections exist.
        EXPECT_EQ(decode(c.id, c.kind, c.section, d), ka_err_not_found);
    }
}

// The dispatcher differs from the module function it stands above: both answer not found, but here
// the destination ends up zeroed, whereas the direct call in the previous test leaves it as it
// was.
TEST_F(P2pNrColour, TheDispatcherClearsARefusedXnr5Section)
{
    r.add(XNR5_SLOT);
    std::vector<uint8_t> d(384, 0xAA);
    // Section 2 of XNR5 HF has 376 bytes, so 384 is refused for its size although the section
    // number exists.
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&r.table, KA_P2P_PSYS_KERNEL_ID_XNR5_HF, 2, d.data(), 384),
              ka_err_not_found);
    EXPECT_EQ(d, std::vector<uint8_t>(384, 0));
    // The SE kernels have no program section: the dispatcher's default runs them on zeros.
    std::vector<uint8_t> p(12, 0xAA);
    // Unlike the refused parameter section, this call succeeds. The 12 bytes must still change
    // from 0xAA to zero, so a caller does not hand on stale data.
    EXPECT_EQ(
        ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_XNR5_HF_SE, 0, &fragment, p.data(), 12, nullptr, 0, 1),
        ka_err_none);
    EXPECT_EQ(p, std::vector<uint8_t>(12, 0));
}

// ---- Bits left as found ----------------------------------------------------------------------------------------

TEST_F(P2pNrColour, ReservedBytesKeepTheDestination)
{
    // Byte positions that no field covers, for sections with gaps. In the 424-byte HF section the
    // last word carries one 8-bit value at byte 422, so 420, 421 and 423 are the gap.
    const struct
    {
        ka_p2p_kernel_id id;
        uint32_t section;
        uint32_t size;
        std::vector<uint32_t> bytes;
    } cases[] = {
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF, 1, 60, {57, 58, 59}},
        {KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, 1, 424, {420, 421, 423}},
        {KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM, 2, 772, {770, 771}},
        {KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM, 4, 1032, {2, 3, 1030, 1031}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.id);
        r = {};
        std::vector<uint8_t> &p = r.add(slot_of(c.id));
        // With all record bits set, a field reaching into a gap would turn its bits to ones, while
        // an encoder that clears the section first would leave zeros. Neither equals the 0xAA
        // expected below.
        std::fill(p.begin(), p.end(), 0xFF);
        const std::vector<uint8_t> d = encoded(c.id, PI, c.section, c.size, 0xAA);
        for (uint32_t b : c.bytes)
            EXPECT_EQ(d[b], 0xAA) << "byte " << b;
    }
}

// A record of all ones into a zeroed destination sets exactly the bits that a record of zeros clears in a
// destination of ones: no bit outside the fields is written, and no field is a constant.
TEST_F(P2pNrColour, OnlyNamedBitsAreWritten)
{
    // Walks the sections through layouts_of, so a section added to a listed kernel is covered
    // without a change here.
    for (ka_p2p_kernel_id id : kKernels)
        for (const section_rows &s : layouts_of(id))
        {
            // A sum such as offset plus origin, or the fragment's width, does not turn to all ones
            // when the record does. One such field is enough to skip the whole section; golden
            // cases cover examples of these.
            bool plain = true; // fields from the fragment or from sums do not follow the record's bits
            for (uint32_t f = 0; f < s.fields.count; ++f)
                plain = plain && s.fields.fields[f].from == KA_P2P_FROM_PAYLOAD;
            if (!plain)
                continue;
            SCOPED_TRACE(::testing::Message() << id << " kind " << int{s.kind} << " section " << s.section);
            r = {};
            std::vector<uint8_t> &p = r.add(slot_of(id));
            std::fill(p.begin(), p.end(), 0xFF);
            const std::vector<uint8_t> set = encoded(id, s.kind, s.section, s.size, 0x00);
            // `p` refers to the payload inside `r`, so refilling it changes what the next encode
            // reads without setting up the record again.
            std::fill(p.begin(), p.end(), 0x00);
            const std::vector<uint8_t> cleared = encoded(id, s.kind, s.section, s.size, 0xFF);
            // A field bit is 1 in `set` and 0 in `cleared`. An untouched bit keeps its fill, 0 in
            // `set` and 1 in `cleared`. Both satisfy the complement. A bit written with the same
            // value in both runs, such as a constant or a cleared gap, breaks it. The cast is
            // needed because ~ widens the byte to int and sets the upper bits.
            for (size_t b = 0; b < set.size(); ++b)
                EXPECT_EQ(static_cast<uint8_t>(~cleared[b]), set[b]) << "byte " << b;
        }
}

// ---- Encode and decode are inverses -----------------------------------------------------------------------------

TEST_F(P2pNrColour, EverySectionRoundTripsARandomInRangeRecord)
{
    // The fixed seed makes the sequence the same on each run, so a failure can be repeated. Adding
    // a kernel or field shifts the values of the sections after it.
    std::mt19937 rng(96);
    for (ka_p2p_kernel_id id : kKernels)
        for (const section_rows &s : layouts_of(id))
        {
            SCOPED_TRACE(::testing::Message() << id << " kind " << int{s.kind} << " section " << s.section);
            r = {};
            std::vector<uint8_t> &p = r.add(slot_of(id));
            // Each parameter word a field reads takes a random value that the field carries.
            std::map<uint32_t, int64_t> values;
            // Chooses values from the field rows, so that nothing is lost to the field width and
            // the comparison after decoding can be exact.
            for (uint32_t f = 0; f < s.fields.count; ++f)
            {
                const ka_p2p_field &field = s.fields.fields[f];
                // Fields built from the fragment or from sums have no record value that must come
                // back unchanged. They still take part in the second encode at the end.
                if (field.from != KA_P2P_FROM_PAYLOAD)
                    continue;
                // A repeat of 0 means a single element, as 1 does.
                const uint32_t elements = field.repeat == 0 ? 1 : field.repeat;
                for (uint32_t e = 0; e < elements; ++e)
                {
                    // The elements of a repeated field are read source_step bytes apart in the
                    // record, starting at the field's payload offset.
                    const uint32_t at = field.payload + e * field.source_step;
                    // A record word read by more than one field keeps its first value. A second
                    // draw would overwrite it in the record, and the earlier field would then be
                    // compared with the wrong number.
                    if (values.count(at))
                        continue;
                    const bool sign = field.flags & KA_P2P_FIELD_SIGNED;
                    // The shift is done in 64 bits so that a 32-bit wide field also works. A
                    // signed 14-bit field has span 16384, and subtracting half of it moves
                    // 0..16383 to -8192..8191.
                    const int64_t span = int64_t{1} << field.width;
                    int64_t v = static_cast<int64_t>(rng() % static_cast<uint64_t>(span));
                    if (sign)
                        v -= span / 2;
                    values[at] = v;
                    r.set(slot_of(id), at, v);
                }
            }
            const std::vector<uint8_t> d = encoded(id, s.kind, s.section, s.size);
            // Clearing the record between the two directions makes sure the values found
            // afterwards were stored by the decoder and are not left over from the setup.
            std::fill(p.begin(), p.end(), 0);
            ASSERT_EQ(decode(id, s.kind, s.section, d), ka_err_none);
            for (const auto &[at, v] : values)
            {
                // The full 32-bit word is compared, not just the field's bits. For a signed field
                // holding -1 the record must read 0xFFFFFFFF, so the decoder has to extend the
                // sign.
                uint32_t got;
                std::memcpy(&got, p.data() + at, 4);
                EXPECT_EQ(got, static_cast<uint32_t>(v)) << "record byte " << at;
            }
            // Encoding the decoded record must give the same bytes. This also covers fields that
            // were left out of `values`; the fragment is unchanged and lies at 0, 0, so adding its
            // origin a second time makes no difference.
            EXPECT_EQ(encoded(id, s.kind, s.section, s.size), d);
        }
}

// Decoding an origin section does not give back the original offsets, since the section holds just
// the sums and squares. Encoding the decoded record again for a fragment away from 0, 0 would
// therefore add the origin twice.
TEST_F(P2pNrColour, ProgramDecodersStoreTheSumsAndSquares)
{
    records &rec = r;
    rec.set(XNR52_SLOT, 3328, -100);
    rec.set(XNR52_SLOT, 3336, 20);
    fragment = {700, 500, 300, 40};
    const std::vector<uint8_t> origin = encoded(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, PR, 1, 16);
    const std::vector<uint8_t> size = encoded(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, PR, 0, 4);
    std::vector<uint8_t> &p = rec.payloads[XNR52_SLOT];
    // Without this the setup values -100 and 20 would still be in the record and could be mistaken
    // for decoded ones.
    std::fill(p.begin(), p.end(), 0);
    ASSERT_EQ(decode(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, PR, 1, origin), ka_err_none);
    ASSERT_EQ(decode(KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LF, PR, 0, size), ka_err_none);
    // Reads a record word as signed, the way offsets are stored.
    const auto at = [&](uint32_t offset) {
        int32_t v;
        std::memcpy(&v, p.data() + offset, 4);
        return v;
    };
    // x is -100 + 300 = 200 and y is 20 + 40 = 60. Their squares, 40000 and 3600, go into the word
    // just before each offset. The fragment size from section 0 lands at bytes 84 and 88.
    EXPECT_EQ(at(3328), 200);
    EXPECT_EQ(at(3336), 60);
    EXPECT_EQ(at(3324), 40000);
    EXPECT_EQ(at(3332), 3600);
    EXPECT_EQ(at(84), 700);
    EXPECT_EQ(at(88), 500);
}

// ---- Activity --------------------------------------------------------------------------------------------------

TEST_F(P2pNrColour, ActivityTests)
{
    // Offsets are in bytes while the names count 32-bit words, so word 5 is byte 20. Apart from
    // the 3A matrix, the tests compare with exact values and do not ask for non-zero: a 2 or 3
    // does not enable the SIE kernels. USM and GTM each have two words, and a 1 in either one is
    // enough; CCM follows word 4 and ignores a 1 in word 0.
    const struct
    {
        const char *name;
        ka_p2p_kernel_id id;
        std::vector<std::pair<uint32_t, uint32_t>> record;
        bool enabled;
    } cases[] = {
        {"v52_word8_0", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, {{8, 0}}, true},
        {"v52_word8_1", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, {{8, 1}}, false},
        {"v52_word8_2", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, {{8, 2}}, true},
        {"v52_se_vlf_word8_1", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_VLF, {{8, 1}}, false},
        {"v52_lfe_word8_2", KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE, {{8, 2}}, true},
        {"usm_word1", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM, {{4, 1}}, true},
        {"usm_word1_is_2", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_USM, {{4, 2}}, false},
        {"usm_word5", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_USM, {{4, 2}, {20, 1}}, true},
        {"gtm_word2", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM, {{8, 1}}, true},
        {"gtm_word3", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_GTM, {{12, 1}}, true},
        {"gtm_neither", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM, {{8, 3}, {12, 0}}, false},
        {"csc_word0", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CSC, {{0, 1}}, true},
        {"csc_word0_is_3", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CSC, {{0, 3}}, false},
        {"ccm_word4", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM, {{16, 1}}, true},
        {"ccm_word0_only", KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM, {{0, 1}}, false},
        {"dm_word0_3", KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0, {{0, 3}}, false},
        {"dm_word0_1", KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0, {{0, 1}}, true},
        {"bnr_word0_1", KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, {{0, 1}}, true},
        {"bnr_word0_0", KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0, {{0, 0}}, false},
        {"ccm3a_any", KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0, {{0, 0xFFFFFFFF}}, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        r = {};
        r.add(slot_of(c.id));
        for (const auto &[offset, value] : c.record)
            r.set(slot_of(c.id), offset, value);
        // Having parameters and being enabled are separate answers: a filled slot counts as
        // available even when the record turns the kernel off.
        EXPECT_TRUE(h->kernels[c.id].ops.has_params(&r.table, c.id));
        EXPECT_EQ(h->kernels[c.id].ops.is_enabled(&r.table), c.enabled);
        // An empty slot is not available, and a test that reads the record does not read it and answers not
        // active; the 3A colour matrix reads nothing for its answer.
        records empty;
        EXPECT_FALSE(h->kernels[c.id].ops.has_params(&empty.table, c.id));
        EXPECT_EQ(h->kernels[c.id].ops.is_enabled(&empty.table), c.id == KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0);
    }
}

// XNR5 counts as enabled only for a 0 in word 8 and XNR V5.2 as disabled only for a 1: the tests differ on
// purpose and must stay apart.
TEST_F(P2pNrColour, Xnr5AndV52EnableTestsDiffer)
{
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    // The value 2 tells the two tests apart: XNR5 is then off and XNR V5.2 on. With 0 both are on,
    // with 1 both are off.
    for (uint32_t word8 : {0u, 1u, 2u})
    {
        SCOPED_TRACE(word8);
        // Here the values go through the parser and the public queries, not through hand-built
        // records, so the way from a parameter buffer to the kernels' slots is covered too.
        p2p_param_buffer buffer({{40137}, {58858}});
        buffer.set_u32(40137, 8, word8);
        buffer.set_u32(58858, 8, word8);
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
        // Both loops step through the ids by number and so need each family to be consecutive.
        for (ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_XNR5_LFE; id <= KA_P2P_PSYS_KERNEL_ID_XNR5_VLF_SE; ++id)
        {
            EXPECT_TRUE(ka_p2p_kernel_has_params(h, id)) << id;
            EXPECT_EQ(ka_p2p_kernel_is_enabled(h, id), word8 == 0) << id;
        }
        for (ka_p2p_kernel_id id = KA_P2P_PSA_KERNEL_ID_XNR_V5_2_LFE; id <= KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_VLF; ++id)
            EXPECT_EQ(ka_p2p_kernel_is_enabled(h, id), word8 != 1) << id;
    }
}

// ---- Named operations and fragment entries ---------------------------------------------------------------------

TEST_F(P2pNrColour, NamedOperationsAreTheRecordsOperations)
{
    // Compares the description held by the handle with the operations exported by name, so that a
    // caller gets the same function by either way.
    const ka_p2p_kernel_desc &record = h->kernels[KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF];
    EXPECT_EQ(record.param_in_count, 2u);
    EXPECT_EQ(record.param_in_sizes[1], 424u);
    EXPECT_EQ(record.program_count, 2u);
    EXPECT_EQ(record.ops.program_encode, ka_p2p_xnr_v5_2_hf_ops.program_encode);
    EXPECT_EQ(ka_p2p_xnr_v5_2_se_ops.program_encode, nullptr);
    r.set(XNR52_SLOT, 872, -50);
    EXPECT_TRUE(ka_p2p_xnr_v5_2_hf_ops.has_params(&r.table, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF));
    EXPECT_TRUE(ka_p2p_xnr_v5_2_hf_ops.is_enabled(&r.table));
    std::vector<uint8_t> d(56, 0);
    ASSERT_EQ(ka_p2p_xnr_v5_2_hf_ops.program_encode(&r.table, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF, 1, &fragment, d.data(),
                                                    16, 0, nullptr, 0),
              ka_err_none);
    // x is -50 + 0, which is 16334 or 0x3FCE in 14 bits. The mask drops the y above it.
    EXPECT_EQ(word(d, 0) & 0x3FFF, 0x3FCEu);
    // 56 bytes is the right size for this section, so the error can come just from the empty slot.
    // A wrong size would be answered with not found.
    EXPECT_EQ(ka_p2p_b2i_sie_1_0_csc_ops.param_in_encode(&r.table, 0, d.data(), 56), ka_err_argument)
        << "slot 83 is empty";
}

// The two fragments differ in width, 704 and 656, so an entry filled from the wrong fragment would
// show. The entry is two 32-bit words, width then height, which is the 8 bytes asserted below.
TEST_F(P2pNrColour, FragmentEntriesHoldEachFragmentsSize)
{
    const ka_p2p_fragment_desc fragments[2] = {{704, 480, 0, 0}, {656, 480, 640, 0}};
    for (ka_p2p_kernel_id id : {KA_P2P_PSYS_KERNEL_ID_B2I_DM_1_0, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_CCM,
                                KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_0_CCM, KA_P2P_ISYS_KERNEL_ID_B2I_BNR_1_0})
        for (uint32_t f = 0; f < 2; ++f)
        {
            SCOPED_TRACE(::testing::Message() << id << " fragment " << f);
            ASSERT_EQ(h->kernels[id].fragment_param_size, 8u);
            uint32_t entry[2] = {};
            ASSERT_EQ(h->kernels[id].ops.fragment_param(h, id, 2, f, &fragments[f], 8, entry), ka_err_none);
            EXPECT_EQ(entry[0], fragments[f].width);
            EXPECT_EQ(entry[1], fragments[f].height);
        }
}

// ---- A parsed frame of program group 187 in three fragments, through the records' operations
// -----------------------------------------------------------

TEST_F(P2pNrColour, Group187TerminalsHoldTheseSectionsInThreeFragments)
{
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    // One region for each of the three records this group's kernels under test need; the parser
    // places them in the handle's parameter table, which the encoders below read as h->params.
    p2p_param_buffer buffer({{58858}, {64138}, {62344}});
    buffer.set_u32(58858, 8, 1); // XNR disabled: every section is still written
    // The x offsets of VHF and HF. The first must come out as it is in all three fragments, the
    // second moves with the fragment's origin.
    buffer.set_u32(58858, 5232, 77);
    buffer.set_u32(58858, 872, -10);
    const ka_p2p_param_buffer pd = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(h, &pd, work.data()), ka_err_none);
    // A 1920 wide frame in three pieces that overlap by 64 columns: the first ends at 704 while
    // the second starts at 640, and the second ends at 1344 while the third starts at 1280.
    const ka_p2p_fragment_desc fragments[3] = {{704, 1080, 0, 0}, {704, 1080, 640, 0}, {640, 1080, 1280, 0}};
    const ka_p2p_pg_desc *pg = ka_p2p_get_pg_desc(187);
    ASSERT_NE(pg, nullptr);
    // The kernels of the group that this test is about; others in the group are passed over.
    // `seen` is compared with the size of this set at the end, so a kernel missing from the group
    // fails the test instead of being skipped silently.
    const std::set<ka_p2p_kernel_id> ours = {162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 128, 158};
    uint32_t seen = 0;
    for (uint32_t i = 0; i < pg->kernel_count; ++i)
    {
        const ka_p2p_kernel_id id = pg->kernel_ids[i];
        if (!ours.count(id))
            continue;
        ++seen;
        SCOPED_TRACE(id);
        const ka_p2p_kernel_desc &k = h->kernels[id];
        for (uint32_t s = 0; s < k.param_in_count; ++s)
        {
            std::vector<uint8_t> d(k.param_in_sizes[s], 0);
            EXPECT_EQ(k.ops.param_in_encode(&h->params, s, d.data(), k.param_in_sizes[s]), ka_err_none) << s;
        }
        for (uint32_t s = 0; s < k.program_count; ++s)
        {
            // Holds the section once per fragment, so that the results can be compared with each
            // other after the loop.
            std::vector<std::vector<uint8_t>> copies;
            for (const ka_p2p_fragment_desc &f : fragments)
            {
                copies.emplace_back(k.program_sizes[s], 0);
                EXPECT_EQ(k.ops.program_encode(&h->params, id, s, &f, copies.back().data(), k.program_sizes[s], 0,
                                               nullptr, 0),
                          ka_err_none);
            }
            // The V5.2 VHF origin section ignores the fragment, so the three copies are equal and
            // x stays 77.
            if (id == KA_P2P_PSA_KERNEL_ID_XNR_V5_2_VHF && s == 1)
            {
                EXPECT_EQ(copies[0], copies[1]);
                EXPECT_EQ(copies[1], copies[2]);
                EXPECT_EQ(word(copies[0], 0) & 0x3FFF, 77u);
            }
            if (id == KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF && s == 1)
            {
                for (uint32_t f = 0; f < 3; ++f)
                    EXPECT_EQ(word(copies[f], 0) & 0x3FFF, (fragments[f].x - 10u) & 0x3FFF) << f;
            }
        }
        // Disabled XNR is still laid out whole: every section write-always.
        for (uint32_t s = 0; s < k.param_in_count; ++s)
            EXPECT_TRUE(k.param_in_always[s]);
    }
    EXPECT_EQ(seen, ours.size());
    // The record's word 8 is 1, so XNR reports disabled although its sections were all encoded
    // above. The 3A colour matrix counts as enabled whatever its record says.
    EXPECT_FALSE(ka_p2p_kernel_is_enabled(h, KA_P2P_PSA_KERNEL_ID_XNR_V5_2_HF));
    EXPECT_TRUE(ka_p2p_kernel_is_enabled(h, KA_P2P_ISYS_KERNEL_ID_CCM_3A_2_0));
}

} // namespace
