/*
 * Sizes, builds, prints and dumps a light process group for the input-system die, driven by
 * parameters parsed into a handle. The fixture parses first, then swaps in local kernel callbacks
 * and points the die at one fragment. The requirements call leaves the terminal count, types and
 * sizes in the die and returns the group's byte size, so it has to come before the create call.
 * The dump test then edits payload sizes and offsets by hand and reads the written file back.
 */
#include "pipe/zeb_isys_die.h"

#include "pipe_test_support.h"
#include "psys/psys_bytes.h"
#include "psys/psys_terminal.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace
{

// The input-system group as the earlier platforms describe it: kernel index k runs P2P kernel ids[k].
const int32_t kIsysIds[ZEB_ISYS_KERNEL_COUNT] = {13,  14,  16,  18, 19, 21, 49, 75, 76, 85,
                                                 103, 104, 268, 0,  1,  5,  9,  10, 11};
uint32_t isys_kernel_count(uint32_t pg)
{
    return pg == 0 ? ZEB_ISYS_KERNEL_COUNT : 0;
}
// Applies the same group test as the count and bounds k before indexing the table. Group 0 with k
// = 6 gives 49; group 1 gives the unknown id for every k.
ka_p2p_kernel_id isys_kernel_id(uint32_t pg, uint32_t k)
{
    return pg == 0 && k < ZEB_ISYS_KERNEL_COUNT ? kIsysIds[k] : KA_P2P_KERNEL_ID_UNKNOWN;
}

class IsysDie : public testing::Test
{
  protected:
    void SetUp() override
    {
        const ka_p2p_param_buffer d = m_buffer.desc();
        ASSERT_EQ(ka_p2p_parse(m_handle, &d, m_work.data()), ka_err_none);
        // Installed after the parse, so these callbacks are in force whatever the parse stored in
        // the handle.
        m_handle->pg_ops.get_kernel_count = isys_kernel_count;
        m_handle->pg_ops.get_kernel_id = isys_kernel_id;
        m_die.handle = m_handle;
        m_die.fragments = &m_fragment;
        m_die.fragment_count = 1;
        m_die.pg_init_terminal = ZEB_PG_DIE_NO_PG_INIT;
    }
    void TearDown() override
    {
        m_die.handle = nullptr;
        m_die.fragments = nullptr;
    }

    p2p_handle_ptr m_handle;
    std::vector<uint8_t> m_work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer m_buffer{p2p_complete_record_list()};
    ka_p2p_fragment_desc m_fragment{1920, 1080, 0, 0};
    zeb_pg_die m_die{};
};

TEST_F(IsysDie, ThreeTerminalsAndALightGroupThatMustFitItsBuffer)
{
    const uint32_t size = zeb4_isys_pg_get_requirements(&m_die, m_handle, 1);
    ASSERT_GT(size, 0u);
    ASSERT_EQ(m_die.terminal_count, 3u);
    EXPECT_EQ(m_die.terminals[0].type, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN);
    EXPECT_EQ(m_die.terminals[1].type, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT);
    EXPECT_EQ(m_die.terminals[2].type, KA_QMZ_TERMINAL_TYPE_PROGRAM);
    // Kernel index 6 (colour adjustment) carries two param-in sections of 4 and 856 bytes.
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_set(m_die.terminals[0].kernel_bitmap, 6));
    // 4 + 856 = 860 is only a lower bound, because other kernels can add sections to the same
    // payload.
    EXPECT_GE(m_die.terminals[0].payload_size, 860u);
    EXPECT_EQ(m_die.terminals[0].descriptor_size, ka_qmz_param_terminal_compute_size(m_die.terminals[0].section_count));
    uint32_t descriptors = 0;
    for (uint32_t i = 0; i < 3; ++i)
        descriptors += m_die.terminals[i].descriptor_size;
    // The group buffer holds the group header for three terminals plus their descriptors. Payload
    // bytes are not part of this size.
    EXPECT_EQ(size, ka_qmz_process_group_light_compute_size(3) + descriptors);

    std::vector<uint8_t> buffer(size);
    // The vector really has size bytes; only the stated length is one short, so the refusal rests
    // on that argument alone.
    EXPECT_EQ(zeb4_isys_pg_create(buffer.data(), size - 1, 1, &m_die), -32);
    ASSERT_EQ(zeb4_isys_pg_create(buffer.data(), size, 1, &m_die), 0);
    auto *group = reinterpret_cast<ka_qmz_process_group_light *>(buffer.data());
    for (uint32_t i = 0; i < 3; ++i)
    {
        ka_qmz_terminal *t = zeb4_isys_pg_get_terminal_descriptor(group, i);
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(ka_qmz_terminal_get_type(t), m_die.terminals[i].type);
    }
    // Valid indices are 0 to 2, so 3 is the first that must give null.
    EXPECT_EQ(zeb4_isys_pg_get_terminal_descriptor(group, 3), nullptr);
    EXPECT_EQ(zeb4_isys_pg_print(group, size), 0);
    EXPECT_EQ(zeb4_isys_pg_print(group, 7), -32);
}

TEST_F(IsysDie, SixBytePayloadIsDumpedAsEight)
{
    TempSysRoot root;
    ASSERT_GT(zeb4_isys_pg_get_requirements(&m_die, m_handle, 1), 0u);
    std::vector<uint8_t> buffer(zeb4_isys_pg_get_requirements(&m_die, m_handle, 1));
    ASSERT_EQ(zeb4_isys_pg_create(buffer.data(), static_cast<uint32_t>(buffer.size()), 1, &m_die), 0);
    auto *group = reinterpret_cast<ka_qmz_process_group_light *>(buffer.data());
    // The cached-in terminal's payload is 6 bytes at offset 8 of one payload buffer.
    m_die.terminals[0].payload_size = 6;
    // With these two at zero, only the six-byte payload has anything to dump. The sizes are
    // changed after the create call, so the group itself was built from the sizes the requirements
    // call gave.
    m_die.terminals[1].payload_size = 0;
    m_die.terminals[2].payload_size = 0;
    const uint32_t offsets[3] = {8, 16, 24};
    for (uint32_t i = 0; i < 3; ++i)
        ka_qmz_terminal_set_buffer(zeb4_isys_pg_get_terminal_descriptor(group, i), offsets[i]);
    std::vector<uint8_t> payload(64, 0);
    // Bytes 8 to 15 become 0x10 to 0x17, so the two bytes beyond the six-byte payload also hold
    // known values when the dump rounds up.
    for (uint32_t i = 0; i < 8; ++i)
        payload[8 + i] = static_cast<uint8_t>(0x10 + i);
    const zeb_pg_die_buffer pg{buffer.data(), static_cast<uint32_t>(buffer.size())};
    const zeb_pg_die_buffer p{payload.data(), 64};
    // The file is looked for below in the cache folder of the temporary root, with _0.pgd added to
    // the prefix, so root has to exist before this call and outlive the reading.
    ASSERT_EQ(zeb4_isys_pg_dump_hexfile(&m_die, &pg, &p, "C:/ProgramData/Orvex/Camera/dump/isys"), 0);
    std::ifstream file(root.Cache() / "isys_0.pgd");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    // Offset 8, then the size 6 rounded up to 8, both as eight hex digits.
    EXPECT_NE(text.str().find("00000008 SIZE 00000008"), std::string::npos) << text.str();
}

} // namespace
