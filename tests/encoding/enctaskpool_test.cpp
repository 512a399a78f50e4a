#include "encoding/enctaskpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{

// A session whose synchronisation answers from a table.
class FakeSession : public NuqVideoSession
{
  public:
    nuqStatus SyncOperation(nuqSyncPoint syncp, UINT32 wait) override
    {
        calls.push_back({syncp, wait});
        auto it = answers.find(syncp);
        return it == answers.end() ? NUQ_ERR_NONE : it->second;
    }
    std::map<nuqSyncPoint, nuqStatus> answers;
    std::vector<std::pair<nuqSyncPoint, UINT32>> calls;
};

nuqSyncPoint Sync(UINT_PTR n)
{
    return reinterpret_cast<nuqSyncPoint>(n);
}

TEST(EncTaskPool, OneTaskAtATimeStaysOnTaskZero)
{
    FakeSession session;
    CEncTaskPool pool;
    ASSERT_EQ(pool.Init(&session, 1, 4096), 0);
    for (int photo = 0; photo < 3; ++photo)
    {
        EncodeTask *task = nullptr;
        ASSERT_EQ(pool.GetFreeTask(&task), 0);
        EXPECT_EQ(task->mfxBS.MaxLength, 4096u);
        task->EncSyncP = Sync(10 + photo);
        task->mfxBS.DataLength = 100;
        EncodeTask *synced = nullptr;
        ASSERT_EQ(pool.SyncFirstTask(&synced), 0);
        EXPECT_EQ(synced, task);
        EXPECT_EQ(session.calls.back().second, 250000u);
        ASSERT_EQ(pool.ReleaseTask(), 0);
        EXPECT_EQ(task->EncSyncP, nullptr);
        EXPECT_EQ(task->mfxBS.DataLength, 0u);
        EXPECT_EQ(pool.GetCurrentIndex(), 0u);
        EXPECT_EQ(pool.GetTaskCount(), 1u);
    }
}

TEST(EncTaskPool, GrowsByOneWhenAllArePendingAndKeepsTasksInPlace)
{
    FakeSession session;
    CEncTaskPool pool;
    ASSERT_EQ(pool.Init(&session, 1, 512), 0);
    EncodeTask *first = nullptr, *second = nullptr, *third = nullptr;
    ASSERT_EQ(pool.GetFreeTask(&first), 0);
    first->EncSyncP = Sync(1);
    ASSERT_EQ(pool.GetFreeTask(&second), 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(pool.GetTaskCount(), 2u);
    EXPECT_EQ(second->mfxBS.MaxLength, 512u);
    second->EncSyncP = Sync(2);
    ASSERT_EQ(pool.GetFreeTask(&third), 0);
    EXPECT_EQ(pool.GetTaskCount(), 3u);
    third->EncSyncP = Sync(3);
    EXPECT_EQ(first->EncSyncP, Sync(1)); // still where the runtime writes
    EXPECT_EQ(pool.GetFreeTaskIndex(), 3u);
    // Tasks come out oldest first.
    for (EncodeTask *expected : {first, second, third})
    {
        EncodeTask *synced = nullptr;
        ASSERT_EQ(pool.SyncFirstTask(&synced), 0);
        EXPECT_EQ(synced, expected);
        ASSERT_EQ(pool.ReleaseTask(), 0);
    }
    EXPECT_EQ(pool.GetFreeTaskIndex(), 0u);
}

TEST(EncTaskPool, ErrorsAndAbortedEncodes)
{
    FakeSession session;
    CEncTaskPool pool;
    EncodeTask *task = nullptr;
    EXPECT_EQ(pool.Init(nullptr, 1, 1), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(pool.Init(&session, 0, 1), NUQ_ERR_NOT_FOUND);
    EXPECT_EQ(pool.Init(&session, 1, 0), NUQ_ERR_NOT_FOUND);
    EXPECT_EQ(pool.GetFreeTask(&task), NUQ_ERR_NOT_INITIALIZED);
    EXPECT_EQ(pool.SyncFirstTask(&task), NUQ_ERR_NOT_INITIALIZED);
    EXPECT_EQ(pool.ReleaseTask(), NUQ_ERR_NOT_INITIALIZED);
    EXPECT_EQ(pool.GetFreeTaskIndex(), 0u);
    ASSERT_EQ(pool.Init(&session, 2, 64), 0);
    EXPECT_EQ(pool.GetFreeTask(nullptr), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(pool.SyncFirstTask(&task), NUQ_ERR_NOT_FOUND);
    EXPECT_EQ(pool.ReleaseTask(), NUQ_ERR_UNKNOWN);
    ASSERT_EQ(pool.GetFreeTask(&task), 0);
    task->EncSyncP = Sync(7);
    session.answers[Sync(7)] = -17;
    EXPECT_EQ(pool.SyncFirstTask(&task), -17);
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(pool.ReleaseTask(), NUQ_ERR_UNKNOWN);
    // An aborted encode settles the operations feeding it, stopping at the first that fails.
    session.answers[Sync(7)] = NUQ_ERR_ABORTED;
    EncodeTask *pending = nullptr;
    pool.Close();
    ASSERT_EQ(pool.Init(&session, 1, 64), 0);
    ASSERT_EQ(pool.GetFreeTask(&task), 0);
    task->EncSyncP = Sync(7);
    task->DependentVppTasks = {Sync(20), Sync(21), Sync(22)};
    session.answers[Sync(21)] = -13;
    EXPECT_EQ(pool.SyncFirstTask(&pending), -13);
    EXPECT_EQ(task->DependentVppTasks.size(), 2u);
    session.answers.erase(Sync(21));
    EXPECT_EQ(pool.SyncFirstTask(&pending), NUQ_ERR_ABORTED);
    EXPECT_TRUE(task->DependentVppTasks.empty());
    EXPECT_EQ(session.calls.back().second, 0u);
    pool.Close();
    EXPECT_EQ(pool.GetTaskCount(), 0u);
}

TEST(Bitstreams, AllocExtendAndRelease)
{
    nuqBitstream bs = {};
    EXPECT_EQ(AllocBitstream(nullptr, 8), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(AllocBitstream(&bs, 0), NUQ_ERR_NOT_INITIALIZED);
    ASSERT_EQ(AllocBitstream(&bs, 8), 0);
    std::memcpy(bs.Data, "abcdefgh", 8);
    bs.DataOffset = 2;
    bs.DataLength = 5;
    EXPECT_EQ(ExtendBitstream(&bs, 8), NUQ_ERR_UNSUPPORTED);
    ASSERT_EQ(ExtendBitstream(&bs, 16), 0);
    EXPECT_EQ(bs.MaxLength, 16u);
    EXPECT_EQ(bs.DataOffset, 0u);
    EXPECT_EQ(std::memcmp(bs.Data, "cdefg", 5), 0);
    // An offset and length past the buffer are refused, not copied.
    bs.DataOffset = 10;
    bs.DataLength = 10;
    EXPECT_EQ(ExtendBitstream(&bs, 64), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(ExtendBitstream(nullptr, 64), NUQ_ERR_NULL_PTR);
    ReleaseBitstream(&bs);
    EXPECT_EQ(bs.Data, nullptr);
    EXPECT_EQ(bs.MaxLength, 16u);
}

} // namespace
