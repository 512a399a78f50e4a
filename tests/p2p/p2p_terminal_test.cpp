#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p_param_fixture.h"
#include "psys/psys_bytes.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using ka_qmz_bytes::load;
using ka_qmz_bytes::store;

bool always_true(const ka_p2p_param_table *, ka_p2p_kernel_id)
{
    return true;
}
bool enabled_true(const ka_p2p_param_table *)
{
    return true;
}
// Fills a section with a byte naming its index, so a test sees which section landed where.
ka_err mark_section(const ka_p2p_param_table *, uint32_t section, void *destination, uint32_t size)
{
    std::memset(destination, 0xA0 + static_cast<int>(section), size);
    return ka_err_none;
}

int decoded_sections = 0;
ka_err count_decode(ka_p2p_handle *, ka_p2p_kernel_id, uint32_t, const void *, uint32_t, uint32_t, uint32_t, uint32_t,
                    ka_p2p_decode_cache *, void *)
{
    ++decoded_sections;
    return ka_err_none;
}

// A terminal record in a buffer of its own, laid out as the process group would lay it out.
struct terminal_buffer
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1024);
    ka_qmz_terminal *t()
    {
        return reinterpret_cast<ka_qmz_terminal *>(bytes.data());
    }
    ka_qmz_param_section section(uint32_t index)
    {
        return load<ka_qmz_param_section>(ka_qmz_param_terminal_get_section(t(), index), 0);
    }
};

class P2pTerminal : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer{p2p_complete_record_list()};
    terminal_buffer term;

    void parse()
    {
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    }
    // The sections a kernel module would write into its record.
    void give_param_in(ka_p2p_kernel_id id, std::initializer_list<uint16_t> sizes)
    {
        ka_p2p_kernel_desc &k = h->kernels[id];
        k.param_in_count = 0;
        for (uint16_t s : sizes)
            k.param_in_sizes[k.param_in_count++] = s;
        k.ops.has_params = always_true;
        k.ops.is_enabled = enabled_true;
        k.ops.param_in_encode = mark_section;
    }
};

TEST_F(P2pTerminal, CachedInEncodeWalksTheGroupKernelsWithRunningOffsets)
{
    parse();
    give_param_in(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_2_MP, {20, 12});
    give_param_in(KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED, {20});
    give_param_in(KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED, {20});
    ASSERT_EQ(ka_qmz_param_terminal_init(term.t(), 0, 1024, true), 0);
    std::vector<uint8_t> payload(72, 0xFF);
    // Kernel indices 1 to 3 of group 188 carry the three output-formatter kernels.
    uint32_t section = 0, offset = 0;
    for (uint32_t index = 1; index <= 3; ++index)
    {
        ASSERT_EQ(ka_p2p_param_in_terminal_encode(h, 188, index, term.t(), section, payload.data(),
                                                  static_cast<uint32_t>(payload.size()), offset),
                  ka_err_none);
        uint32_t counts[KA_P2P_N_SECTION_KINDS];
        ASSERT_EQ(ka_p2p_get_kernel_section_counts(h, 188, index, counts), ka_err_none);
        for (uint32_t s = 0; s < counts[0]; ++s)
            offset += term.section(section++).memory_size;
    }
    const uint32_t expected[4][2] = {{0, 20}, {20, 12}, {32, 20}, {52, 20}};
    for (uint32_t s = 0; s < 4; ++s)
    {
        EXPECT_EQ(term.section(s).memory_offset, expected[s][0]) << s;
        EXPECT_EQ(term.section(s).memory_size, expected[s][1]) << s;
    }
    EXPECT_EQ(payload[0], 0xA0);
    EXPECT_EQ(payload[20], 0xA1);
    EXPECT_EQ(payload[52], 0xA0);
    EXPECT_EQ(payload[71], 0xA0);

    // One byte short: the last section does not fit; what was written before stays.
    EXPECT_EQ(ka_p2p_param_in_terminal_encode(h, 188, 3, term.t(), 3, payload.data(), 71, 52), ka_err_argument);
    // An offset before the end of the previous section is refused.
    EXPECT_EQ(ka_p2p_param_in_terminal_encode(h, 188, 3, term.t(), 3, payload.data(), 72, 50), ka_err_corrupted);
    // Kernel index 0 has no P2P kernel.
    EXPECT_EQ(ka_p2p_param_in_terminal_encode(h, 188, 0, term.t(), 0, payload.data(), 72, 0), ka_err_argument);
    EXPECT_EQ(ka_p2p_param_in_terminal_encode(nullptr, 188, 1, term.t(), 0, payload.data(), 72, 0), ka_err_argument);
}

TEST_F(P2pTerminal, DisabledKernelKeepsItsAlwaysSectionZeroFilled)
{
    buffer.set_u32(13506, 0, 1); // colour adjustment switched off
    parse();
    ASSERT_FALSE(ka_p2p_kernel_is_enabled(h, KA_P2P_PSYS_KERNEL_ID_ACM_ACM));
    ASSERT_EQ(ka_qmz_param_terminal_init(term.t(), 0, 1024, true), 0);
    std::vector<uint8_t> payload(8, 0xFF);
    // Program group 1 maps kernel index to kernel id one to one.
    ASSERT_EQ(ka_p2p_param_in_terminal_encode(h, 1, KA_P2P_PSYS_KERNEL_ID_ACM_ACM, term.t(), 0, payload.data(), 8, 0),
              ka_err_none);
    EXPECT_EQ(term.section(0).memory_offset, 0u);
    EXPECT_EQ(term.section(0).memory_size, 4u);
    EXPECT_EQ(term.section(1).memory_offset, 4u);
    EXPECT_EQ(term.section(1).memory_size, 0u);
    // The switches are encoded (enable bit 0 for the bypass word of 1); bits that no field names stay as handed over.
    EXPECT_EQ(load<uint32_t>(payload.data(), 0), 0xFFFF03C0u);
    EXPECT_EQ(payload[4], 0xFF);

    // Enabled, the same kernel lays out and encodes both sections.
    buffer.set_u32(13506, 0, 0);
    parse();
    std::vector<uint8_t> full(860, 0);
    EXPECT_EQ(ka_p2p_param_in_terminal_encode(h, 1, KA_P2P_PSYS_KERNEL_ID_ACM_ACM, term.t(), 0, full.data(), 860, 0),
              ka_err_none);
    EXPECT_EQ(full[0] & 1, 1);
    EXPECT_EQ(term.section(1).memory_size, 856u);
}

TEST_F(P2pTerminal, ProgramTerminalOfThreeFragments)
{
    parse();
    const ka_p2p_kernel_id dvs = KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS; // one 52-byte program section
    ASSERT_EQ(ka_qmz_program_terminal_init(term.t(), 0, 1024, 3, 2, 0), 0);
    KA_QMZ_STORE(uint32_t, term.t(), ka_qmz_program_terminal, payload_size, 64);
    const ka_p2p_fragment_desc fragments[3] = {{704, 480, 0, 0}, {704, 480, 640, 0}, {640, 480, 1280, 0}};
    std::vector<uint8_t> payload(3 * 64, 0xEE);
    ASSERT_EQ(ka_p2p_program_terminal_encode(h, 1, static_cast<uint32_t>(dvs), 3, fragments, term.t(), 0, 4,
                                             payload.data(), 192, 0),
              ka_err_none);
    const auto *s = ka_qmz_spatial_terminal_get_section(term.t(), 0, 0, 4);
    EXPECT_EQ(load<uint32_t>(s, 0), 0u);
    EXPECT_EQ(load<uint32_t>(s, 4), 52u);
    for (uint32_t f = 0; f < 3; ++f)
    {
        // The DVS encoder replaces its fields only (the low nibble of byte 0 is the record's zero mode).
        EXPECT_EQ(payload[f * 64] & 0x0F, 0) << f;
        EXPECT_EQ(payload[f * 64 + 51], 0) << f;
        EXPECT_EQ(payload[f * 64 + 52], 0xEE) << f; // beyond the section: untouched
    }
    // A stride below the section, or a payload that ends inside the last fragment's copy.
    KA_QMZ_STORE(uint32_t, term.t(), ka_qmz_program_terminal, payload_size, 48);
    EXPECT_EQ(ka_p2p_program_terminal_encode(h, 1, static_cast<uint32_t>(dvs), 3, fragments, term.t(), 0, 4,
                                             payload.data(), 192, 0),
              ka_err_argument);
    KA_QMZ_STORE(uint32_t, term.t(), ka_qmz_program_terminal, payload_size, 64);
    EXPECT_EQ(ka_p2p_program_terminal_encode(h, 1, static_cast<uint32_t>(dvs), 3, fragments, term.t(), 0, 4,
                                             payload.data(), 160, 0),
              ka_err_argument);
    EXPECT_EQ(ka_p2p_program_terminal_encode(h, 1, static_cast<uint32_t>(dvs), 11, fragments, term.t(), 0, 4,
                                             payload.data(), 192, 0),
              ka_err_argument);

    // The init entries of each fragment take the fragment's size.
    h->pg_ops.get_init_entry_count = [](uint32_t) -> uint32_t { return 2; };
    ASSERT_EQ(ka_p2p_program_terminal_init(h, 1, 3, fragments, term.t()), ka_err_none);
    for (uint32_t f = 0; f < 3; ++f)
        for (uint32_t e = 0; e < 2; ++e)
        {
            const auto *entry = ka_qmz_terminal_get_fragment_desc(term.t(), f, e, 2);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(load<uint16_t>(entry, 0), fragments[f].width);
            EXPECT_EQ(load<uint16_t>(entry, 2), fragments[f].height);
            EXPECT_EQ(load<uint32_t>(entry, 4), 0x10001u);
            EXPECT_EQ(load<uint16_t>(entry, 18), fragments[f].height);
        }
}

TEST_F(P2pTerminal, SpatialOutDecodeStopsAtASectionPastThePayloadAndRefusesOversizedGrids)
{
    parse();
    const ka_p2p_kernel_id af = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF;
    ka_p2p_kernel_desc &k = h->kernels[af];
    k.spatial_out_count = 3;
    k.ops.spatial_out_decode = count_decode;
    ASSERT_EQ(ka_qmz_spatial_param_terminal_init(term.t(), 0, 1024, false, 1, static_cast<uint32_t>(af)), 0);
    const uint32_t entries[3][3] = {{0, 64, 16}, {100, 64, 16}, {16, 16, 16}};
    for (uint32_t s = 0; s < 3; ++s)
    {
        auto *e = ka_qmz_process_group_get_terminal_info(term.t(), s);
        store<uint32_t>(e, 0, entries[s][0]);
        store<uint32_t>(e, 4, entries[s][1]);
        store<uint32_t>(e, 8, entries[s][2]);
    }
    KA_QMZ_STORE(uint16_t, term.t(), ka_qmz_spatial_param_terminal, dimension_a, 32);
    KA_QMZ_STORE(uint16_t, term.t(), ka_qmz_spatial_param_terminal, dimension_b, 32);
    const ka_p2p_fragment_desc fragment{1024, 768, 0, 0};
    std::vector<uint8_t> payload(128);
    decoded_sections = 0;
    EXPECT_EQ(ka_p2p_spatial_param_out_terminal_decode(h, 1, static_cast<uint32_t>(af), 1, &fragment, term.t(), 0,
                                                       payload.data(), 128),
              ka_err_none);
    EXPECT_EQ(decoded_sections, 1); // the second section ends the walk, the third is never reached
    ka_p2p_decode_cache_output out;
    ASSERT_EQ(ka_p2p_get_decode_cache(h, &out), ka_err_none);
    EXPECT_EQ(out.length, 28688u);

    // 33 x 32 cells do not fit the focus block's 1,024.
    KA_QMZ_STORE(uint16_t, term.t(), ka_qmz_spatial_param_terminal, dimension_a, 33);
    decoded_sections = 0;
    EXPECT_EQ(ka_p2p_spatial_param_out_terminal_decode(h, 1, static_cast<uint32_t>(af), 1, &fragment, term.t(), 0,
                                                       payload.data(), 128),
              ka_err_argument);
    EXPECT_EQ(decoded_sections, 0);
    // The white-balance block holds 6,912 cells.
    EXPECT_TRUE(ka_p2p_decode_cache_grid_fits(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 96, 72));
    EXPECT_FALSE(ka_p2p_decode_cache_grid_fits(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 97, 72));
    EXPECT_FALSE(ka_p2p_decode_cache_grid_fits(200, 65535, 65535));
    EXPECT_TRUE(ka_p2p_decode_cache_grid_fits(16, 65535, 65535)); // exposure statistics have no grid
}

TEST_F(P2pTerminal, ParamOutPrepareAndAeDecodeOverTwoFragments)
{
    parse();
    const ka_p2p_kernel_id ae = KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE;
    ka_p2p_kernel_desc &k = h->kernels[ae];
    k.param_out_count = 1;
    k.param_out_size = 8192;
    k.ops.has_params = always_true;
    k.ops.is_enabled = enabled_true;
    ASSERT_EQ(ka_qmz_param_terminal_init(term.t(), 0, 1024, false), 0);
    const ka_p2p_fragment_desc fragments[2] = {{2112, 1536, 0, 0}, {1984, 1536, 2048, 0}};
    ASSERT_EQ(
        ka_p2p_param_out_terminal_prepare(h, 1, static_cast<uint32_t>(ae), 2, fragments, term.t(), 0, 1, 2 * 8192, 0),
        ka_err_none);
    const auto s1 = load<ka_qmz_param_section>(ka_qmz_sliced_terminal_get_section(term.t(), 1, 0, 1), 0);
    ASSERT_GT(s1.memory_size, 0u);
    EXPECT_EQ(s1.memory_offset, load<ka_qmz_param_section>(term.t(), 40).memory_size);
    std::vector<uint8_t> payload(2 * 8192);
    for (size_t i = 0; i < payload.size(); i += 4)
        store<uint32_t>(payload.data(), i, 0xFF000003u); // the top byte is not part of a bin
    ASSERT_EQ(ka_p2p_param_out_terminal_decode(h, 1, static_cast<uint32_t>(ae), 2, term.t(), 0, 1, payload.data(),
                                               static_cast<uint32_t>(payload.size())),
              ka_err_none);
    ka_p2p_decode_cache_output out;
    ASSERT_EQ(ka_p2p_get_decode_cache(h, &out), ka_err_none);
    EXPECT_EQ(load<uint32_t>(out.data, 8), 6u);
    EXPECT_EQ(ka_p2p_param_out_terminal_prepare(h, 1, static_cast<uint32_t>(ae), 2, fragments, term.t(), 0, 1, 8191, 0),
              ka_err_argument);
}

} // namespace
