// Every row of the handler table on its group's simulated description: set up, sized and every fragment of a
// 1080p frame encoded through the group layer, with status 0 and a set-up total that is the sum of the sections.
#include "pgc_terminal_reader.h"

#include "pgc/program_control_init_handlers.h"
#include "psys/psys_program_control_init.h"
#include "tools/orvexcam/pgc_group.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace pgc_test;

namespace
{

TEST(Handlers, EveryGroupSetsUpAndEncodesItsSimulatedDescription)
{
    ka_qmz_program_control_init_register_handlers();
    std::set<uint32_t> seen;
    for (const ka_qmz_program_control_init_handler &h : ka_qmz_program_control_init_handlers)
    {
        if (h.process_group_id == 0)
            continue;
        SCOPED_TRACE(testing::Message() << "group " << h.process_group_id);
        seen.insert(h.process_group_id);
        std::string error;
        constexpr uint16_t kFragments = 4;
        std::unique_ptr<PgcGroup> g = BuildPgcGroup(h.process_group_id, 1920, 1080, kFragments, &error);
        ASSERT_NE(g, nullptr) << error;
        ASSERT_EQ(ka_qmz_program_control_init_setup(g->group, g->controlTerminal), 0);
        const terminal_view view = read_terminal(g->group);
        uint32_t stride = 0, payload = 0, sections = 0;
        ASSERT_EQ(h.get_size(g->group, &stride), 0u);
        EXPECT_EQ(view.stride, stride);
        for (const process_view &p : view.processes)
            for (uint32_t i = 0; i < p.filled; ++i)
                sections += p.sections[i].size;
        EXPECT_EQ(sections, stride);
        EXPECT_TRUE(sections_tile_stride(view));
        ASSERT_EQ(ka_qmz_program_control_init_payload_size(g->group, &payload), 0);
        ASSERT_EQ(payload, stride * kFragments);
        std::vector<uint8_t> block(payload, 0);
        EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(g->group, g->userParams.data(), block.data()), 0);
    }
    EXPECT_EQ(seen, (std::set<uint32_t>{182, 183, 185, 187, 188, 189, 196, 10005}));
}

} // namespace
