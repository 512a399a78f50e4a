// The output formatter's format stage (OFA2 and OFA-1) and the ESPA control section: which record each section
// reads, the merge of each field into a destination that already holds bits, the sizes of absent or inactive
// outputs and the refusals.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "p2p/kernels/ka_p2p_ofs_ofa.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

using words5 = std::array<uint32_t, 5>;

// The handle supplies the kernel descriptors and the parameter table, while `records` owns the
// payload bytes. `output` copies a record's pointer into the handle's table, so later
// `records.set` calls are seen by the encoders without publishing again. `h` must stay declared
// before `params`, because the reference is bound to a member of the handle during construction.
class Ofa2 : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    ka_p2p_param_table &params = h->params;
    p2p_slot_records records;

    // An output record whose fields name the output: format type `tag`, flags A and C set, mode 1.
    void output(uint32_t slot, uint32_t tag)
    {
        // The tag comes out as word 0 of the output's section and the three ones as words 1, 3 and
        // 4. Word 2 stays 0 in the expected values because nothing sets its field here.
        records.add(slot);
        records.set(slot, 8, tag);
        records.set(slot, 12, 1);
        records.set(slot, 0, 1);
        records.set(slot, 20, 1);
        params.slots[slot] = records.table.slots[slot];
    }
    // Calls the kernel's own encoder and not the dispatcher, always with 20 bytes, the size of
    // five words. `fill` makes bits the encoder left alone visible, and the words are returned
    // after a refusal too, so a caller can check that nothing was written.
    words5 encode(ka_p2p_kernel_id id, uint32_t section, uint32_t fill = 0, ka_err expected = ka_err_none)
    {
        words5 w;
        w.fill(fill);
        const ka_p2p_kernel_desc &k = h->kernels[id];
        EXPECT_EQ(k.ops.param_in_encode(&params, section, w.data(), 20), expected) << id << " " << section;
        return w;
    }
};

TEST_F(Ofa2, RecordsOfTheFourKernels)
{
    const struct
    {
        ka_p2p_kernel_id id;
        // `entry` is the size in bytes of one per-fragment entry. Zero means the kernel has no
        // fragment callback, which is checked below as a null pointer.
        uint16_t sections, entry;
    } cases[] = {{KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2, 4, 0},
                 {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 2, 20},
                 {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP, 1, 0},
                 {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_PPP, 1, 0}};
    for (const auto &c : cases)
    {
        const ka_p2p_kernel_desc &k = h->kernels[c.id];
        EXPECT_EQ(k.param_in_count, c.sections) << c.id;
        for (uint32_t s = 0; s < c.sections; ++s)
        {
            EXPECT_EQ(k.param_in_sizes[s], 20) << c.id;
            EXPECT_EQ(k.param_in_always[s], 1) << c.id;
        }
        EXPECT_EQ(k.fragment_param_size, c.entry) << c.id;
        EXPECT_EQ(k.ops.fragment_param != nullptr, c.entry != 0) << c.id;
        // One sum covers four counts: these kernels carry parameter input sections and nothing
        // else.
        EXPECT_EQ(k.program_count + k.spatial_in_count + k.spatial_out_count + k.param_out_count, 0) << c.id;
        EXPECT_NE(k.ops.param_in_decode, nullptr) << c.id;
    }
    EXPECT_EQ(h->kernels[KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP].dependency_uuids[0], 16233u);
    EXPECT_EQ(h->kernels[KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP].dependency_uuids[0], 18275u);
    EXPECT_EQ(h->kernels[KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_PPP].dependency_uuids[0], 16427u);
}

TEST_F(Ofa2, SectionsReadTheirOutputsRecordsAndMergeTheirFields)
{
    output(102, 1);
    output(103, 2);
    output(104, 3);
    const uint32_t common[5] = {12, 1, 3, 9, 1}; // bit depth 12, factors; 9 is cut to 1 in three bits
    // The first factor sits apart from the others in the record: i = 0 goes to offset 4, then i =
    // 1 to 4 go to 24, 28, 32 and 36.
    for (uint32_t i = 0; i < 5; ++i)
        records.set(102, i == 0 ? 4 : 24 + 4 * (i - 1), common[i]);
    const words5 expected_common{12, 1, 3, 1, 1};
    // Section 0 of the combined kernel and section 0 of the MP kernel are both built from slot
    // 102, so they must match word for word.
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2, 0), expected_common);
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 0), expected_common);
    // Section 1 + out reads slot 102 + out. The tags 1, 2 and 3 differ per slot, so a section
    // reading the wrong record shows up in word 0.
    for (uint32_t out = 0; out < 3; ++out)
        EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2, 1 + out), (words5{1 + out, 1, 0, 1, 1})) << out;
    // The split kernels number their sections from their own start: MP has its output at section 1
    // after the common one, while DP and PPP have theirs at section 0.
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 1), (words5{1, 1, 0, 1, 1}));
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP, 0), (words5{2, 1, 0, 1, 1}));
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_PPP, 0), (words5{3, 1, 0, 1, 1}));
    // Bits above each field keep what the destination held.
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP, 0, 0xFFFFFFF0u),
              (words5{0xFFFFFFF2u, 0xFFFFFFF1u, 0xFFFFFFF0u, 0xFFFFFFF1u, 0xFFFFFFF1u}));

    // Indices past the kernel's sections and sizes other than 20 are refused untouched.
    const struct
    {
        ka_p2p_kernel_id id;
        uint32_t section, size;
    } refused[] = {{KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 2, 20},
                   {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2, 4, 20},
                   {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP, 1, 20},
                   {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 0, 19},
                   {KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 0, 21}};
    for (const auto &r : refused)
    {
        // The buffer is longer than the largest size tried, 21, so a write past the stated size
        // would still land in bytes that are compared.
        std::vector<uint8_t> d(24, 0x77);
        EXPECT_EQ(h->kernels[r.id].ops.param_in_encode(&params, r.section, d.data(), r.size), ka_err_not_found)
            << r.id << " " << r.section << " " << r.size;
        EXPECT_EQ(d, std::vector<uint8_t>(24, 0x77));
    }
}

TEST_F(Ofa2, TestsAskForTheRecordsTheSectionsRead)
{
    output(102, 1);
    EXPECT_TRUE(ka_p2p_ofs_ofa_2_kernel_has_params(&params, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP));
    // Each single-output kernel asks only for its own slot, while the combined kernel needs 102,
    // 103 and 104 together. It therefore stays false with two of the three present.
    EXPECT_FALSE(ka_p2p_ofs_ofa_2_kernel_has_params(&params, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_DP));
    EXPECT_FALSE(ka_p2p_ofs_ofa_2_kernel_has_params(&params, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2));
    output(103, 2);
    EXPECT_FALSE(ka_p2p_ofs_ofa_2_kernel_has_params(&params, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2));
    output(104, 3);
    EXPECT_TRUE(ka_p2p_ofs_ofa_2_kernel_has_params(&params, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2));
    // Every output is enabled by the MP record; without it a direct call writes nothing.
    params.slots[102] = nullptr;
    EXPECT_FALSE(ka_p2p_ofs_ofa_2_kernel_is_enabled(&params));
    // A missing record gives the argument error, unlike a bad index or size, which gives not
    // found. The fill of 5 must survive in all five words.
    EXPECT_EQ(encode(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 1, 5, ka_err_argument), (words5{5, 5, 5, 5, 5}));
}

TEST_F(Ofa2, OnlyTheLeftmostFragmentCarriesTheHorizontalCrop)
{
    output(102, 1);
    records.set(102, 44, 24); // horizontal crop
    records.set(102, 48, 6);  // vertical crop
    const ka_p2p_fragment_desc fragments[3] = {{1344, 1080, 0, 0}, {1344, 1080, 1280, 0}, {1344, 1080, 2560, 0}};
    // An entry holds the vertical crop, the horizontal crop, the fragment's two dimensions and a
    // zero. The vertical crop of 6 repeats in each fragment, but the 24 appears only in the first.
    const words5 expected[3] = {{6, 24, 1344, 1080, 0}, {6, 0, 1344, 1080, 0}, {6, 0, 1344, 1080, 0}};
    const auto op = h->kernels[KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP].ops.fragment_param;
    for (uint32_t f = 0; f < 3; ++f)
    {
        words5 entry;
        // A non-zero fill proves that the callback writes all five words, including the zeros.
        entry.fill(0xEEEEEEEEu);
        ASSERT_EQ(op(h, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 3, f, &fragments[f], 20, entry.data()), ka_err_none);
        EXPECT_EQ(entry, expected[f]) << f;
    }
    // Six words give the 24-byte call real room, so an encoder that wrongly accepted that size
    // would change this array and not the memory behind it.
    std::array<uint32_t, 6> entry{};
    EXPECT_EQ(op(h, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 1, 0, &fragments[0], 24, entry.data()), ka_err_not_found);
    EXPECT_EQ(op(h, KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, 1, 0, &fragments[0], 19, entry.data()), ka_err_not_found);
    EXPECT_EQ(entry, (std::array<uint32_t, 6>{}));
}

TEST_F(Ofa2, DecodersReadTheSectionsBack)
{
    output(102, 11);
    output(103, 7);
    records.set(102, 4, 10);
    records.set(102, 36, 4);
    // These are copies, taken before the payloads are cleared, and serve as the reference for the
    // round trip. Slot 104 is not compared, since the loops stop at section 2.
    const std::vector<uint8_t> mp = records.payloads.at(102), dp = records.payloads.at(103);
    const ka_p2p_kernel_ops &ops = h->kernels[KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2].ops;
    output(104, 3);
    std::array<words5, 3> sections{};
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(ops.param_in_encode(&params, s, sections[s].data(), 20), ka_err_none);
    // Clearing in place keeps the payload buffers where they are, so the slot pointers in the
    // table stay valid for the decoder.
    std::fill(records.payloads.at(102).begin(), records.payloads.at(102).end(), 0);
    std::fill(records.payloads.at(103).begin(), records.payloads.at(103).end(), 0);
    // Copying the table copies its pointers, not the payloads, so decoding through the copy
    // refills the same records. The MP record comes back from two sections: the common factors
    // from section 0 and the output fields from section 1.
    ka_p2p_param_table table = params;
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(ops.param_in_decode(&table, s, sections[s].data(), 20), ka_err_none);
    EXPECT_EQ(records.payloads.at(102), mp);
    EXPECT_EQ(records.payloads.at(103), dp);
}

// ---- OFA-1 -----------------------------------------------------------------------------------------------------

class Ofa1 : public testing::Test
{
  protected:
    p2p_slot_records records;

    // The layout differs from the OFA2 record: the format is at offset 4 and the enable word at
    // 36. The loop fills offsets 20 to 32 with 9 to 12, which AND 7 turns into 1 to 4.
    void output(uint32_t slot, uint32_t format, uint32_t enable = 1)
    {
        records.add(slot, 0);
        records.set(slot, 4, format);
        records.set(slot, 8, 3); // flag A, cut to 1
        records.set(slot, 0, 1);
        records.set(slot, 16, 1);
        records.set(slot, 36, enable);
        for (uint32_t w = 5; w <= 8; ++w)
            records.set(slot, 4 * w, w + 4); // 9..12, cut to 1..4
    }
    uint32_t size(ka_p2p_kernel_id id, uint32_t section)
    {
        return ka_p2p_ofs_ofa_1_param_in_section_size(&records.table, id, section);
    }
    // Goes through the dispatcher and expects success even for a section of size 0. The fill of
    // all ones then shows which words were left alone.
    words5 encode(ka_p2p_kernel_id id, uint32_t section, uint32_t fill = 0xFFFFFFFFu)
    {
        words5 w;
        w.fill(fill);
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&records.table, id, section, w.data(), 20), ka_err_none);
        return w;
    }
};

TEST_F(Ofa1, ExpandedSectionsAndTheirSizes)
{
    const ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_OFS_OFA_1_EXPANDED;
    output(56, 2);
    output(57, 9);
    output(58, 4);
    // The common section is 16 bytes, so its encoding below leaves the fifth word at the fill.
    // Index 4 is past the last output and has size 0.
    EXPECT_EQ((std::array<uint32_t, 5>{size(id, 0), size(id, 1), size(id, 2), size(id, 3), size(id, 4)}),
              (std::array<uint32_t, 5>{16, 20, 20, 20, 0}));
    // Whole words: the common section's factors from the MP record, each AND 7.
    EXPECT_EQ(encode(id, 0), (words5{1, 2, 3, 4, 0xFFFFFFFFu}));
    EXPECT_EQ(encode(id, 1), (words5{2, 1, 0, 1, 1})); // DP before MP
    EXPECT_EQ(encode(id, 2), (words5{1, 1, 0, 1, 1})); // format 9 cut to 1
    EXPECT_EQ(encode(id, 3), (words5{4, 1, 0, 1, 1}));
    EXPECT_EQ(encode(id, 4), (words5{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));

    // An inactive output has no section; an absent record neither, and the common section needs MP and DP.
    records.set(57, 36, 0);
    EXPECT_EQ(size(id, 2), 0u);
    records.remove(57);
    // Slot 56 is still present here, so the loss of slot 57 alone is enough to drop the common
    // section.
    EXPECT_EQ(size(id, 0), 0u);
    EXPECT_EQ(size(id, 2), 0u);
    EXPECT_EQ(encode(id, 2), (words5{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    records.remove(56);
    EXPECT_EQ(size(id, 1), 0u);
}

TEST_F(Ofa1, IspFormatterReportsItsScalersInTheFifthWord)
{
    const ka_p2p_kernel_id id = KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_EXPANDED;
    output(56, 2);
    output(57, 1, 0);
    output(58, 3);
    records.add(25); // bypass word 0: in use
    records.add(26);
    records.set(26, 0, 1);
    // This kernel has no common section: sections 0, 1 and 2 stand for slots 56, 57 and 58
    // directly, and the disabled 57 gives size 0.
    EXPECT_EQ((std::array<uint32_t, 3>{size(id, 0), size(id, 1), size(id, 2)}), (std::array<uint32_t, 3>{20, 0, 20}));
    EXPECT_EQ(encode(id, 0)[4], 1u);
    // The fill is all ones, so a zero here means the word was written even though the section's
    // size is 0.
    EXPECT_EQ(encode(id, 1)[4], 0u);
    EXPECT_EQ(encode(id, 2)[4], 0u);
    const uint32_t program[7] = {16, 16, 8, 0, 8, 24, 0};
    for (uint32_t s = 0; s < 7; ++s)
        EXPECT_EQ(ka_p2p_ofs_isp_ofa_1_expanded_program_section_size(&records.table, s), program[s]) << s;
    // With nothing enabled the last program section keeps its 24 bytes.
    for (uint32_t slot : {25, 26, 56, 57, 58})
        records.remove(slot);
    EXPECT_EQ(ka_p2p_ofs_isp_ofa_1_expanded_program_section_size(&records.table, 5), 24u);
    // Section 0 falls from 16 bytes to 0 once the records are gone, so its size follows the
    // records, unlike that of section 5.
    EXPECT_EQ(ka_p2p_ofs_isp_ofa_1_expanded_program_section_size(&records.table, 0), 0u);
}

// ---- ESPA --------------------------------------------------------------------------------------------------------

TEST(Espa, ControlSectionSwitchesShiftsAndSignedValues)
{
    p2p_slot_records records;
    records.add(59);
    records.set(59, 4 * 3, 1);  // switch 3
    // The shifts are packed three bits apart: record word 6 lands at bit 0 of word 1, and word 11
    // at bit 3 * (11 - 6) = 15.
    records.set(59, 4 * 6, 9);  // 3-bit shift cut to 1
    records.set(59, 4 * 11, 7); // bits 15-17 of word 1
    records.set(59, 4 * 17, 1); // word 2 bit 5
    records.set(59, 4 * 18, 1); // word 3 bit 0
    // The signed values follow the four control words as 16-bit little-endian numbers. Record word
    // 24 goes to byte 16, and word 41 to 16 + 2 * (41 - 24) = 50, which ends the section at 52
    // bytes.
    records.set(59, 4 * 24, -1);
    records.set(59, 4 * 41, 32767);
    std::vector<uint8_t> d(52, 0);
    d[3] = 0x80; // bit 31 of word 0
    ASSERT_EQ(ka_p2p_espa_param_in_encode(&records.table, 0, d.data(), 52), ka_err_none);
    uint32_t w[4];
    std::memcpy(w, d.data(), 16);
    // Switch 3 sets bit 3, giving 8, and bit 31, set beforehand, must survive the merge.
    EXPECT_EQ(w[0], 0x80000008u);
    EXPECT_EQ(w[1], 1u | 7u << 15);
    EXPECT_EQ(w[2], 1u << 5);
    EXPECT_EQ(w[3], 1u);
    EXPECT_EQ(d[16], 0xFF);
    EXPECT_EQ(d[17], 0xFF);
    EXPECT_EQ(d[50], 0xFF);
    EXPECT_EQ(d[51], 0x7F);

    // Any other size or index: 16, and the dispatcher clears what it was given.
    for (const auto &[section, size] : {std::pair<uint32_t, uint32_t>{0, 48}, {0, 56}, {1, 52}})
    {
        // The non-zero fill makes the clearing visible. The OFA2 encoders called directly leave a
        // refused buffer as it was, so callers of the dispatcher cannot rely on old contents after
        // this error.
        std::vector<uint8_t> e(size, 0xAB);
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_PSYS_KERNEL_ID_ESPA, section, e.data(), size),
                  ka_err_not_found)
            << section << " " << size;
        EXPECT_EQ(e, std::vector<uint8_t>(size, 0)) << section << " " << size;
    }
}

} // namespace
