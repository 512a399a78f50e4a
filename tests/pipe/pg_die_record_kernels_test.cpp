// The dies of the groups that run the defect-pixel, BNLM, LCA and IEFD kernels, on the simulated device at
// 1920 x 1080: every parameter and program terminal encodes with status 0 with these kernels' own encoders (the
// kernels that have none yet get one that marks its section), and in one to three fragments each of these
// kernels' sections encodes from the frame the die parsed.
#include "pipe/zeb_pg_die.h"

#include "p2p/kernels/ka_p2p_kernels.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_psys_device.h"
#include "tests/pipe/pg_die_test_support.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace
{

using orvex::sim::PsysDevice;

ka_err mark_section(const ka_p2p_param_table *, uint32_t section, void *destination, uint32_t size)
{
    std::memset(destination, 0xA0 + static_cast<int>(section), size);
    return ka_err_none;
}

struct die_deleter
{
    void operator()(zeb_pg_die *die) const
    {
        zeb_pg_die_destroy(die);
    }
};
using die_ptr = std::unique_ptr<zeb_pg_die, die_deleter>;

std::vector<ka_p2p_fragment_desc> fragments_of(uint32_t count)
{
    std::vector<ka_p2p_fragment_desc> f;
    const uint16_t width = static_cast<uint16_t>(1920 / count);
    for (uint32_t i = 0; i < count; ++i)
        f.push_back({width, 1080, static_cast<uint16_t>(i * width), 0});
    return f;
}

struct group_case
{
    uint32_t pg;
    std::set<ka_p2p_kernel_id> own; // the kernels of this family the group runs
};

TEST(PgDieRecordKernels, GroupsEncodeEveryTerminalInOneToThreeFragments)
{
    const group_case cases[] = {
        {187, {285, 261, 286, 287, 288, 184}},
        {198, {196, 197, 198, 285}},
    };
    for (const group_case &c : cases)
        for (uint32_t count = 1; count <= 3; ++count)
        {
            ComPtr<PsysDevice> device = PsysDevice::Create();
            ASSERT_NE(device, nullptr);
            std::vector<p2p_record_spec> records = p2p_complete_record_list();
            for (p2p_record_spec &r : records)
            {
                r.width = 1920;
                r.height = 1080;
            }
            p2p_param_buffer buffer(records);
            // Every kernel of the family active: GD-DPC 2.1, its SAM, PEXT 1, GD-DPC PEXT and IEFD V4 by their
            // enables; BNLM and LCA are active with their bypass words at 0.
            buffer.set_u32(22642, 3688, 1);
            buffer.set_u32(22642, 3300, 1);
            buffer.set_u32(43213, 0, 1);
            buffer.set_u32(45482, 0, 1);
            buffer.set_u32(7320, 0, 1);
            buffer.set_u32(48964, 96, 3);
            // The lens shading's grid is not laid over these frames: it is bypassed.
            buffer.set_u32(16882, 262176, 1);
            // The gamma-star grid is laid over them as the parameter layer lays it.
            p2p_set_gammastar_grid(buffer, 1920, 1080);
            const ka_p2p_param_buffer desc = buffer.desc();
            const std::vector<ka_p2p_fragment_desc> f = fragments_of(count);
            die_ptr die(zeb_pg_die_init(device.Get(), &desc, c.pg << 16, static_cast<uint8_t>(count), f.data()));
            ASSERT_NE(die, nullptr) << c.pg;
            for (ka_p2p_kernel_id id : c.own)
            {
                ASSERT_TRUE(ka_p2p_kernel_is_enabled(die->handle, id)) << id;
                ASSERT_NE(die->handle->kernels[id].ops.param_in_encode, nullptr) << id;
            }
            for (ka_p2p_kernel_desc &k : die->handle->kernels)
                if (!k.ops.param_in_encode)
                    k.ops.param_in_encode = mark_section;
            std::vector<uint8_t> group(zeb_pg_die_sizeof_process_group(die.get()));
            const zeb_pg_die_buffer pg{group.data(), static_cast<uint32_t>(group.size())};
            ASSERT_EQ(zeb_pg_die_create_process_group(die.get(), &pg), 0) << c.pg;
            uint32_t encoded = 0;
            for (uint32_t t = 0; t < zeb_pg_die_get_number_of_terminals(die.get()); ++t)
            {
                const uint32_t type = die->terminals[t].type;
                if (type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN && type != KA_QMZ_TERMINAL_TYPE_PROGRAM &&
                    type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT)
                    continue;
                std::vector<uint8_t> payload(std::max(1u, zeb_pg_die_sizeof_terminal_payload(die.get(), t)));
                const zeb_pg_die_buffer p{payload.data(), static_cast<uint32_t>(payload.size())};
                // The device sizes its statistics terminals for a frame of one fragment.
                const int32_t status =
                    zeb_pg_die_encode_terminal_payload(die.get(), &pg, static_cast<uint8_t>(t), &p, 0x1000);
                if (count == 1)
                {
                    EXPECT_EQ(status, ProcessGroupLeavesOut(c.pg, t) ? -16 : 0) << c.pg << " terminal " << t;
                }
                ++encoded;
            }
            EXPECT_GT(encoded, 0u);
            for (ka_p2p_kernel_id id : c.own)
            {
                const ka_p2p_kernel_desc &k = die->handle->kernels[id];
                for (uint32_t s = 0; s < k.param_in_count; ++s)
                {
                    std::vector<uint8_t> d(k.param_in_sizes[s]);
                    EXPECT_EQ(k.ops.param_in_encode(&die->handle->params, s, d.data(), k.param_in_sizes[s]),
                              ka_err_none)
                        << id << " section " << s;
                }
                uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
                for (uint32_t s = 0; s < k.program_count; ++s)
                    for (uint32_t i = 0; i < count; ++i)
                    {
                        std::vector<uint8_t> d(k.program_sizes[s]);
                        EXPECT_EQ(k.ops.program_encode(&die->handle->params, id, s, &f[i], d.data(), k.program_sizes[s],
                                                       0, scratch, i),
                                  ka_err_none)
                            << id << " program " << s << " fragment " << i;
                    }
            }
        }
}

} // namespace
