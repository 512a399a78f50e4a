/*
 * Checks how a list of kernel uuids becomes a map from uuid to byte offset, and how a record is
 * then found in a buffer laid out that way. The order of calls is build, set a view, then find; a
 * find before any view fails with 32. Offsets depend on the list alone, while each find also
 * checks that the whole record lies inside the current view. A payload begins 24 bytes after its
 * record's offset.
 */
#include "cipr/ka_log.h"
#include "pal/ka_pal_record_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The counter outlives a single test, so a test sets it to zero before it relies on the value.
int g_warnings = 0;
void CountLine(const char *, va_list)
{
    ++g_warnings;
}

// An index built in caller storage from a list of uuids, destroyed with the object.
class Index
{
  public:
    explicit Index(const std::vector<uint32_t> &uuids)
    {
        for (uint32_t uuid : uuids)
        {
            ka_isp_vyr_run_kernels d{};
            d.kernel_uuid = uuid;
            descriptors_.push_back(d);
        }
        // The list header is a local and ends with the constructor, while the descriptors it
        // points to stay in a member. No uuids means a null list, which still gives a usable,
        // empty index.
        ka_isp_vyr_kernel_list list{static_cast<uint32_t>(descriptors_.size()), descriptors_.data(), 0};
        index_ = ka_pal_record_index_build(&storage_, uuids.empty() ? nullptr : &list);
    }
    // The index lives inside storage_, so it is destroyed here, in the destructor's body, while
    // that member still exists.
    ~Index()
    {
        ka_pal_record_index_destroy(index_);
    }
    ka_pal_record_index *operator->() const
    {
        return index_;
    }
    ka_pal_record_index *get() const
    {
        return index_;
    }

  private:
    std::vector<ka_isp_vyr_run_kernels> descriptors_;
    alignas(ka_pal_record_index) unsigned char storage_[sizeof(ka_pal_record_index)];
    ka_pal_record_index *index_;
};

} // namespace

TEST(PalRecordIndex, OffsetsAndFindsOverAView)
{
    Index index({13026, 26055, 55073});
    ASSERT_NE(index.get(), nullptr);
    // Each offset is the sum of the sizes before it: 13026 takes 2232 bytes, 26055 takes 3240, so
    // 55073 starts at 5472.
    EXPECT_EQ(index->offsets, (std::map<int32_t, uint32_t>{{13026, 0}, {26055, 2232}, {55073, 5472}}));

    std::vector<uint8_t> buffer(8712);
    void *payload = nullptr;
    EXPECT_EQ(ka_pal_record_find(index.get(), 55073, &payload), 32u) << "no view yet";
    EXPECT_EQ(payload, nullptr);

    ka_binary_data view{buffer.data(), 8712};
    ASSERT_EQ(ka_pal_buffer_set(index.get(), &view), 0u);
    EXPECT_EQ(ka_pal_record_find(index.get(), 55073, &payload), 0u);
    EXPECT_EQ(payload, buffer.data() + 5496);
    EXPECT_EQ(ka_pal_record_find(index.get(), 13026, &payload), 0u);
    EXPECT_EQ(payload, buffer.data() + 24);

    // The last record ends at 5472 + 3240 = 8712, so a view one byte shorter loses it. 26055 ends
    // at 5472 and is still found.
    view.size = 8711;
    ASSERT_EQ(ka_pal_buffer_set(index.get(), &view), 0u);
    payload = nullptr;
    EXPECT_EQ(ka_pal_record_find(index.get(), 55073, &payload), 32u);
    EXPECT_EQ(payload, nullptr);
    EXPECT_EQ(ka_pal_record_find(index.get(), 26055, &payload), 0u);
    EXPECT_EQ(ka_pal_record_find(index.get(), 33260, &payload), 32u) << "not in the list";
}

TEST(PalRecordIndex, BufferSetRefusesEmptyViewsAndKeepsThePreviousOne)
{
    Index index({25352});
    std::vector<uint8_t> record(5656);
    ka_binary_data view{record.data(), 5656};
    ASSERT_EQ(ka_pal_buffer_set(index.get(), &view), 0u);
    ka_binary_data empty{record.data(), 0};
    ka_binary_data null_data{nullptr, 5656};
    EXPECT_EQ(ka_pal_buffer_set(index.get(), &empty), 32u);
    EXPECT_EQ(ka_pal_buffer_set(index.get(), &null_data), 32u);
    EXPECT_EQ(ka_pal_buffer_set(index.get(), nullptr), 32u);
    void *payload = nullptr;
    // The three refused calls left the first view in place, otherwise this find would fail.
    EXPECT_EQ(ka_pal_record_find(index.get(), 25352, &payload), 0u) << "a record ending at the view's end";
    EXPECT_EQ(payload, record.data() + 24);
}

TEST(PalRecordIndex, RepeatsAndUuidsOutsideTheCatalogue)
{
    const ka_log_env env = {nullptr, CountLine, nullptr, nullptr};
    ka_log_set_env(&env);
    g_warnings = 0;
    {
        // The second 13026 keeps the first offset but still moves what follows; 999 takes no room.
        Index index({13026, 999, 26055, 13026, 55073, 26055});
        // The second 13026 would start at 2232 + 3240 = 5472 and pushes 55073 on to 5472 + 2232 =
        // 7704. 999 has size zero, so it shares offset 2232 with 26055.
        EXPECT_EQ(index->offsets, (std::map<int32_t, uint32_t>{{999, 2232}, {13026, 0}, {26055, 2232}, {55073, 7704}}));
        EXPECT_EQ(g_warnings, 0) << "a repeated uuid is an ordinary list entry";
        std::vector<uint8_t> buffer(20000);
        ka_binary_data view{buffer.data(), 20000};
        ka_pal_buffer_set(index.get(), &view);
        void *payload = nullptr;
        // 999 is in the offset map, yet having no record size it cannot be found.
        EXPECT_EQ(ka_pal_record_find(index.get(), 999, &payload), 32u);
    }
    g_warnings = 0;
    {
        Index index({13026, 26055});
        EXPECT_EQ(g_warnings, 0);
    }
    ka_log_clear_env();

    Index empty({});
    std::vector<uint8_t> buffer(64);
    ka_binary_data view{buffer.data(), 64};
    // Setting a view does not compare it with the list, so even an index without records accepts
    // one.
    EXPECT_EQ(ka_pal_buffer_set(empty.get(), &view), 0u);
    void *payload = nullptr;
    EXPECT_EQ(ka_pal_record_find(empty.get(), 28030, &payload), 32u);
    EXPECT_TRUE(empty->offsets.empty());
}
