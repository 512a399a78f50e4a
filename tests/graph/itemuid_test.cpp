/*
 * Pins the numeric ids behind the key texts and the rules by which KeyTable gives out new ones.
 * Tests that need exact custom ids use a table of their own, while the static ItemUID calls share
 * one table across the process, about whose custom keys nothing can be assumed. Two tests register
 * keys from several threads at once. The last one covers the conversion between path texts and key
 * vectors.
 */
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graph/gqmz_itemuid.h"

using GQMZ::ItemUID;
using GQMZ::KeyTable;

namespace
{
struct KeyCase
{
    const char *text;
    uint32_t id;
};

// The ids the XML reader, the graph analysis and the queries rely on.
const KeyCase kKnownKeys[] = {
    {"na", 0},
    {"ae_stats_sink", 1},
    {"compute_block", 7},
    {"connection", 8},
    {"demux", 12},
    {"graph", 17},
    {"input", 22},
    {"kernel", 23},
    {"klink", 24},
    {"metadata", 26},
    {"mux", 28},
    {"name", 29},
    {"node", 30},
    {"nodes", 31},
    {"output", 32},
    {"peer", 33},
    {"port", 34},
    {"program_group", 35},
    {"sensor", 36},
    {"sensor_modes", 37},
    {"sink", 46},
    {"source", 47},
    {"split", 48},
    {"type", 51},
    {"value", 52},
    {"attribute", 54},
    {"options", 55},
    {"apply", 56},
    {"tpg", 57},
    {"version", 59},
    {"pipeline", 72},
    {"generic_keys_end", 4095},
    {"num_start", 8192},
    {"active_input", 8193},
    {"branch_point", 8200},
    {"direction", 8203},
    {"enabled", 8205},
    {"exec_ctx_id", 8206},
    {"id", 8212},
    {"pal_uuid", 8217},
    {"private", 8220},
    {"rcb", 8222},
    {"restore_point", 8223},
    {"sink_port", 8227},
    {"stream_id", 8228},
    {"tuning_mode", 8231},
    {"width", 8232},
    {"num_end", 12287},
};
} // namespace

TEST(KeyTable, BuiltinKeysRoundTrip)
{
    for (const KeyCase &key : kKnownKeys)
    {
        EXPECT_EQ(key.id, static_cast<uint32_t>(ItemUID::StringToKey(key.text))) << key.text;
        EXPECT_STREQ(key.text, ItemUID::KeyToString(key.id)) << key.id;
    }
    KeyTable fresh;
    // The count is made up of ids 0 to 72 (73 keys), 4095, 8192, 8193 to 8232 (40 keys) and 12287:
    // 73 + 1 + 1 + 40 + 1 = 116.
    EXPECT_EQ(116u, fresh.Size());
    // Every built-in id is carried by exactly one text.
    for (uint32_t id = 1; id <= 72; ++id)
        EXPECT_EQ(id, fresh.StringToKey(fresh.KeyToString(id))) << id;
    for (uint32_t id = 8193; id <= 8232; ++id)
        EXPECT_EQ(id, fresh.StringToKey(fresh.KeyToString(id))) << id;
}

TEST(KeyTable, UnknownTextsAndIds)
{
    // Lookup takes the whole text and its case into account, and an unknown text gives 0. That is
    // also the id of "na", so a 0 alone does not tell the two apart.
    KeyTable table;
    EXPECT_EQ(0u, table.StringToKey("Port"));
    EXPECT_EQ(0u, table.StringToKey(""));
    EXPECT_EQ(0u, table.StringToKey("por"));
    EXPECT_STREQ("na", table.KeyToString(0));
    // No built-in key has id 73, yet a text comes back, that of key 8193. A text from KeyToString
    // is therefore no proof that the id exists.
    EXPECT_STREQ("active_input", table.KeyToString(73));
    // The cast selects the overload for a character pointer; a null text is answered like an
    // unknown one.
    EXPECT_EQ(0u, static_cast<uint32_t>(ItemUID::StringToKey(static_cast<const char *>(nullptr))));
}

TEST(KeyTable, IsGenericKey)
{
    // The range lies strictly between the markers 8192 and 12287. 12286 counts although no
    // built-in key has it, so this is a test of the number and not a lookup in the table.
    const std::pair<uint32_t, bool> cases[] = {{29, false},  {4095, false}, {8192, false},  {8193, true},
                                               {8232, true}, {12286, true}, {12287, false}, {32769, false}};
    for (auto [id, generic] : cases)
        EXPECT_EQ(generic, ItemUID::IsGenericKey(id)) << id;
}

TEST(KeyTable, CustomKeysTakeTheTableSize)
{
    KeyTable table;
    uint32_t first = 0, second = 0, again = 0;
    ASSERT_EQ(0, table.AddCustomKey("my_first_key", first));
    ASSERT_EQ(0, table.AddCustomKey("my_second_key", second));
    EXPECT_EQ(116u, first);
    EXPECT_EQ(117u, second);
    EXPECT_EQ(first, table.StringToKey("my_first_key"));
    EXPECT_STREQ("my_second_key", table.KeyToString(117));

    // A registered or built-in text keeps its id, and registering it again answers that id.
    ASSERT_EQ(0, table.AddCustomKey("my_first_key", again));
    EXPECT_EQ(first, again);
    ASSERT_EQ(0, table.AddCustomKey("width", again));
    EXPECT_EQ(8232u, again);
    EXPECT_EQ(8232u, table.StringToKey("width"));
    // Two texts were new and the two repeats added nothing: 116 + 2 = 118.
    EXPECT_EQ(118u, table.Size());

    std::map<std::string, ItemUID> manager;
    for (uint32_t i = 0; i < 37; ++i)
        manager.emplace("mode_key_" + std::to_string(i), 32769 + i);
    // "width" is built in already, so the 40000 offered here must not replace 8232.
    manager.emplace("width", 40000);
    // The second pass must change nothing, as every text is present by then.
    table.AddCustomKeyMap(manager);
    table.AddCustomKeyMap(manager);
    EXPECT_EQ(8232u, table.StringToKey("width"));
    EXPECT_EQ(32769u, table.StringToKey("mode_key_0"));
    EXPECT_STREQ("mode_key_0", table.KeyToString(32769));
    uint32_t next = 0;
    ASSERT_EQ(0, table.AddCustomKey("after_the_map", next));
    // The next id follows the number of entries, not the highest id. The 37 map keys count
    // although they brought ids of their own, so the next one is 118 + 37 = 155.
    EXPECT_EQ(118u + 37u, next);
}

TEST(KeyTable, CustomIdsStopBelowTheMarker)
{
    KeyTable table;
    uint32_t key = 0;
    // The refused call sets key back to 0, so the last id given out has to be kept separately.
    uint32_t last = 0;
    int32_t status = 0;
    // The 5000 only keeps the loop finite; if no call were refused, the status check after it
    // would fail.
    for (uint32_t i = 0; status == 0 && i < 5000; ++i)
    {
        status = table.AddCustomKey("filler_" + std::to_string(i), key);
        if (status == 0)
            last = key;
    }
    EXPECT_EQ(-4, status);
    EXPECT_EQ(0u, key);
    EXPECT_EQ(KeyTable::kCustomKeyLimit - 1, last);
    // Each new id equals the size before the insertion, so once limit - 1 has been given out the
    // size is exactly the limit.
    EXPECT_EQ(static_cast<size_t>(KeyTable::kCustomKeyLimit), table.Size());
    // Refused texts are not in the table; present texts still answer their ids.
    EXPECT_EQ(0, table.AddCustomKey("filler_0", key));
    EXPECT_EQ(116u, key);
    EXPECT_EQ(-4, table.AddCustomKey("one_too_many", key));
    EXPECT_EQ(0u, table.StringToKey("one_too_many"));
    EXPECT_STREQ("generic_keys_end", table.KeyToString(4095));
}

TEST(KeyTable, ConcurrentRegistrationAndLookup)
{
    KeyTable table;
    constexpr int kThreads = 8;
    constexpr int kTexts = 150;
    // Every thread writes only to its own slot in these two vectors, so the bookkeeping needs no
    // lock and the table is the only thing contended for.
    std::vector<std::map<std::string, uint32_t>> seen(kThreads);
    std::vector<int> lookupFailures(kThreads, 0);
    // Holds the threads until all have started; otherwise the early ones could finish before the
    // late ones register anything.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kTexts; ++i)
            {
                // Half the texts are registered by every thread, half by this thread alone.
                std::string text =
                    (i % 2 == 0) ? "shared_" + std::to_string(i) : "own_" + std::to_string(t) + "_" + std::to_string(i);
                uint32_t key = 0;
                if (table.AddCustomKey(text, key) != 0)
                    ++lookupFailures[t];
                seen[t][text] = key;
                // Each round also reads built-in keys and the text just added, while other threads
                // may be inserting.
                if (table.StringToKey("stream_id") != 8228 || std::string(table.KeyToString(34)) != "port" ||
                    table.StringToKey(text) != key)
                    ++lookupFailures[t];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    std::map<std::string, uint32_t> all;
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(0, lookupFailures[t]);
        for (const auto &[text, key] : seen[t])
        {
            // emplace keeps an entry that is already there, so for a shared text the comparison is
            // with the id another thread got.
            auto [entry, inserted] = all.emplace(text, key);
            EXPECT_EQ(entry->second, key) << text << " got two ids";
        }
    }
    // 75 shared texts plus 8 times 75 own ones make 675.
    size_t expected = kTexts / 2 + static_cast<size_t>(kThreads) * (kTexts / 2);
    ASSERT_EQ(expected, all.size());
    EXPECT_EQ(116u + expected, table.Size());
    std::set<uint32_t> ids;
    for (const auto &[text, key] : all)
    {
        ids.insert(key);
        EXPECT_STREQ(text.c_str(), table.KeyToString(key));
    }
    // 675 distinct ids with 116 as the lowest and 790 as the highest leave no room for gaps: no id
    // was lost or given twice.
    EXPECT_EQ(expected, ids.size());
    EXPECT_EQ(116u, *ids.begin());
    EXPECT_EQ(116u + expected - 1, *ids.rbegin());
}

TEST(KeyTable, ProcessTableSharedAcrossThreads)
{
    constexpr int kThreads = 6;
    std::vector<uint32_t> keys(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            keys[t] = ItemUID::AddCustomKey(std::string("camera_shared_node"));
        });
    for (std::thread &thread : threads)
        thread.join();
    // Other keys may have been registered in the process table before, so only the range of the id
    // can be checked, not its exact value.
    EXPECT_GE(keys[0], 116u);
    EXPECT_LT(keys[0], 4095u);
    for (uint32_t key : keys)
        EXPECT_EQ(keys[0], key);
    EXPECT_EQ(keys[0], static_cast<uint32_t>(ItemUID::StringToKey("camera_shared_node")));
}

TEST(KeyPath, TextForms)
{
    struct PathCase
    {
        const char *text;
        std::vector<uint32_t> path;
    };
    // An unknown or empty piece becomes key 0 and keeps its place, so ":port" gives {0, 34}. A
    // trailing colon adds no piece: "sink:" is just {46}.
    const PathCase cases[] = {
        {"sensor_modes:sensor", {37, 36}}, {"sink:", {46}}, {"port::sink", {34, 0, 46}}, {":port", {0, 34}},
        {"no_such_key:port", {0, 34}},     {"", {}},
    };
    for (const PathCase &c : cases)
    {
        std::vector<ItemUID> path = ItemUID::StringToPath(c.text);
        EXPECT_EQ(c.path, std::vector<uint32_t>(path.begin(), path.end())) << c.text;
        EXPECT_EQ(path, ItemUID::StringToKeyPath(c.text));
    }
    // The text is joined with dots while StringToPath splits at colons, so it does not read back
    // as the same path.
    EXPECT_EQ("nodes.output", ItemUID::PathToString({ItemUID(31), ItemUID(32)}));
    EXPECT_EQ("", ItemUID::PathToString({}));
}
