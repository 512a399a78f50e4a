// The simulated module's tuning binary, as the build generates it, through the ISP-control context.
#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_rudutils.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_tuning.h"

#include "pal/ka_pal_context.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ReadModuleTuning()
{
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

TEST(IspSimTuning, TheModuleTuningGivesABankPerTuningModeWhoseRecordsThePalAccepts)
{
    std::vector<uint8_t> bytes = ReadModuleTuning();
    ASSERT_FALSE(bytes.empty());
    ka_binary_data tuning{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_cmc *cmc = ka_cmc_parser_init(&tuning, nullptr);
    ASSERT_NE(cmc, nullptr);
    ka_isp_vyr_context *c = ka_isp_vyr_create(&tuning, cmc, 32, 24, 2, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->tuning_parse_result, 0);
    // Bank 0 for tuning mode 0 (the video use case), bank 1 for tuning mode 1 (the still use case).
    ASSERT_EQ(c->tuning_bank_count, 2u);
    ASSERT_EQ(c->tuning_banks[0].entry_count, 2u);
    // The still pipe's record, then the video pipe's: the ids the controller's kernel sets carry.
    EXPECT_EQ(c->tuning_banks[0].entries[0].record_id, 60000u);
    EXPECT_EQ(c->tuning_banks[0].entries[1].record_id, 60001u);
    ASSERT_EQ(c->tuning_banks[1].entry_count, 1u);
    EXPECT_EQ(c->tuning_banks[1].entries[0].record_id, 60000u);
    EXPECT_EQ(c->zeb_version, 1);
    // A Bayer module: one set of channels.
    EXPECT_EQ(c->has_colour_pattern, 0);
    ASSERT_NE(c->pal, nullptr);
    ka_pal_context *pal = ka_pal_get_context(c->pal);
    ASSERT_NE(pal, nullptr);

    const float extra[] = {1.0f};
    const ka_isp_vyr_tuning_conditions conditions[] = {
        {2856, 1.0f, 1.0f, 1.0f, nullptr, 0, nullptr, 0},
        {6504, 3.0f, 2.0f, 1.5f, extra, 1, nullptr, 0},
        {4500, 20.0f, 4.0f, 1.0f, nullptr, 0, nullptr, 0},
    };
    const struct
    {
        uint32_t record_id, bank;
    } entries[] = {{60000u, 0u}, {60001u, 0u}, {60000u, 1u}};
    for (const auto &[record_id, bank] : entries)
        for (const auto &condition : conditions)
        {
            SCOPED_TRACE(testing::Message() << record_id << " of bank " << bank << " at " << condition.cct << " K");
            ASSERT_EQ(ka_isp_vyr_collect_tuning_items(c, record_id, bank), 0);
            const uint32_t written = ka_isp_vyr_write_tuning_records(&c->tuning_items, &condition, c->input_buffer,
                                                                     c->input_buffer_capacity, c->tuning_scratch);
            ASSERT_GT(written, 0u);
            uint32_t records = 0;
            for (uint32_t at = 0; at < written;)
            {
                uint32_t id = 0, size = 0;
                std::memcpy(&id, c->input_buffer + at, 4);
                std::memcpy(&size, c->input_buffer + at + 4, 4);
                ASSERT_GE(size, 8u);
                EXPECT_EQ(ka_pal_set_input(pal, static_cast<int32_t>(id), static_cast<int32_t>(size - 8),
                                           c->input_buffer + at + 8),
                          0u)
                    << "input " << id << " of " << size << " bytes";
                at += size;
                ++records;
            }
            // The five tuned inputs and the distortion unit's filter table; the still pipe's image-enhancement
            // unit besides.
            EXPECT_EQ(records, record_id == 60000u ? 7u : 6u);
        }
    // The video entry's luma coefficients follow the caller's condition 0: BT.601 when it is 1.
    ASSERT_EQ(ka_isp_vyr_collect_tuning_items(c, 60001, 0), 0);
    const ka_isp_vyr_tuning_conditions bt601 = conditions[1];
    ka_isp_vyr_write_tuning_records(&c->tuning_items, &bt601, c->input_buffer, c->input_buffer_capacity,
                                    c->tuning_scratch);
    int32_t luma[4] = {};
    std::memcpy(luma, c->input_buffer + 16 + 8, 16);
    EXPECT_EQ(luma[0], 0);
    EXPECT_EQ(luma[1], 9798);
    EXPECT_EQ(luma[3], 3736);
    ka_isp_vyr_destroy(c);
    ka_cmc_parser_deinit(cmc);
}

// The colour unit corrects by 24 hue sectors and takes no other count (it falls back to zero matrices): the module's
// colour tuning gives every light 24 sectors, keyed every 15 degrees from 0, each the identity, so the unit applies
// the one blended matrix.
TEST(IspSimTuning, TheModuleColourTuningGivesTheColourUnitItsTwentyFourSectors)
{
    std::vector<uint8_t> bytes = ReadModuleTuning();
    ASSERT_FALSE(bytes.empty());
    ka_binary_data tuning{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_ulo_tuning_records *records = ka_ulo_tuning_records_create();
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(ka_ulo_tuning_records_parse(&tuning, records), 0);
    ASSERT_TRUE(records->ccm);
    const ka_ulo_ccm_tuning &ccm = *records->ccm;
    EXPECT_EQ(ccm.sector_count, 24u);
    ASSERT_GE(ccm.ccm_record.size(), ccm.ccm_sector_table + 4 * 24);
    for (uint32_t k = 0; k < 24; ++k)
    {
        uint32_t key = 0;
        std::memcpy(&key, ccm.ccm_record.data() + ccm.ccm_sector_table + 4 * k, 4);
        EXPECT_EQ(key, 15 * k) << "sector " << k;
    }
    ASSERT_FALSE(ccm.ccm_entries.empty());
    for (const ka_ulo_ccm_entry &entry : ccm.ccm_entries)
    {
        ASSERT_LE(entry.sectors_offset + 36ull * ccm.sector_count, ccm.ccm_record.size());
        for (uint32_t k = 0; k < ccm.sector_count; ++k)
            for (uint32_t i = 0; i < 9; ++i)
            {
                float v = 0;
                std::memcpy(&v, ccm.ccm_record.data() + entry.sectors_offset + 36 * k + 4 * i, 4);
                EXPECT_EQ(v, i % 4 == 0 ? 1.0f : 0.0f) << "sector " << k << " coefficient " << i;
            }
    }
    ka_ulo_tuning_records_free(records);
}

// A run finds its tuning entry by the stream id its run-kernel list carries, in the bank of its tuning mode: every
// program group of the simulated graph's video and still roads, in every settings entry, must find the module's
// record of its road with items in it.
TEST(IspSimTuning, EveryRoadsProgramGroupFindsItsTuningRecordByItsStreamId)
{
    using namespace GQMZ;
    std::vector<uint8_t> bytes = ReadModuleTuning();
    ASSERT_FALSE(bytes.empty());
    ka_binary_data tuning{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_isp_vyr_context *c = ka_isp_vyr_create(&tuning, nullptr, 32, 24, 2, 0);
    ASSERT_NE(c, nullptr);

    const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
    GraphFiles files;
    ASSERT_EQ(files.Load(folder + "graph_descriptor.xml", folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml"), 0);
    // Groups seen per road, by the road its name begins with.
    std::map<std::string, uint32_t> seen;
    NodeIterator entries(files.settings());
    for (IGraphConfig *entry = entries.IterateByKey(UID_SETTINGS); entry != nullptr;
         entry = entries.IterateByKey(UID_SETTINGS))
    {
        IGraphConfig *created = nullptr;
        ASSERT_EQ(files.CreateGraph(entry, &created), 0);
        std::unique_ptr<IGraphConfig> graph(created);
        VyrRudUtils rud;
        ASSERT_EQ(rud.init(graph.get()), 0);
        for (auto &[key, item] : GraphConfigNode::FromInterface(graph.get())->items)
        {
            std::string type, name;
            if (item->type != GQMZ_ITEM_NODE)
                continue;
            auto *group = static_cast<GraphConfigNode *>(item.get());
            if (group->getValue(UID_TYPE, type) != 0 || type != "program_group" || group->getValue(UID_NAME, name) != 0)
                continue;
            const std::string road = name.rfind("video", 0) == 0 ? "video" : name.rfind("still", 0) == 0 ? "still" : "";
            if (road.empty())
                continue;
            ka_isp_vyr_kernel_list list{};
            if (rud.getRunKernelsForPg(group, list) != 0 || list.kernel_count == 0)
                continue;
            SCOPED_TRACE(name);
            // The first descriptor that is not disabled names the entry, as the run takes it.
            const ka_isp_vyr_run_kernels *first = &list.run_kernels[0];
            for (uint32_t i = 0; i < list.kernel_count; ++i)
                if (list.run_kernels[i].enable != KA_ISP_VYR_KERNEL_DISABLED)
                {
                    first = &list.run_kernels[i];
                    break;
                }
            EXPECT_EQ(first->stream_id, road == "video" ? 60001 : 60000);
            // The bank is the group's tuning mode, as the controller hands it on with the group's list.
            std::string mode = "0";
            if (IGraphConfig *tuningMode = group->getDescendant(UID_TUNING_MODE))
                tuningMode->getValue(UID_VALUE, mode);
            const uint32_t bank = static_cast<uint32_t>(std::stoul(mode));
            EXPECT_EQ(bank, road == "video" ? 0u : 1u);
            ASSERT_EQ(ka_isp_vyr_collect_tuning_items(c, static_cast<uint32_t>(first->stream_id), bank), 0);
            EXPECT_GT(c->tuning_items.count, 0u);
            ++seen[road];
        }
    }
    EXPECT_GT(seen["video"], 0u);
    EXPECT_GT(seen["still"], 0u);
    ka_isp_vyr_destroy(c);
}
