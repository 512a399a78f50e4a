// Sample queue of an output pin.
#include "common/samplequeue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class SampleQueueTest : public ::testing::Test
{
  protected:
    // Each sample is held once by the test, as the input pin holds the reference that travels with it.
    void SetUp() override
    {
        for (LONGLONG t : {100, 200, 300, 400})
        {
            ComPtr<IMFSample> sample;
            ASSERT_EQ(S_OK, MFCreateSample(&sample));
            sample->SetSampleTime(t);
            samples.push_back(sample);
        }
    }
    static ULONG Refs(IMFSample *sample)
    {
        // Release returns the count that is left after it, so the pair reads the current number of
        // references without changing it.
        sample->AddRef();
        return sample->Release();
    }
    std::vector<ComPtr<IMFSample>> samples;
};

TEST_F(SampleQueueTest, FifoOrderAndReferences)
{
    CSampleQueue queue(3);
    EXPECT_EQ(3u, queue.GetInputStreamId());
    for (auto &sample : samples)
        ASSERT_EQ(S_OK, queue.Enqueue(sample.Get()));
    // One reference belongs to the samples vector and one to the queue.
    EXPECT_EQ(2u, Refs(samples[0].Get()));
    EXPECT_EQ(4u, queue.GetCount());
    for (auto &expected : samples)
    {
        IMFSample *out = nullptr;
        ASSERT_EQ(1u, queue.Dequeue(&out));
        EXPECT_EQ(expected.Get(), out);
        EXPECT_EQ(1u, Refs(out)); // the queue's reference is gone
    }
    // The non-null start value proves that an empty Dequeue writes null itself.
    IMFSample *out = reinterpret_cast<IMFSample *>(1);
    EXPECT_EQ(0u, queue.Dequeue(&out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, queue.Enqueue(nullptr));
}

TEST_F(SampleQueueTest, ReleaseAllAndDestructionDropReferences)
{
    {
        CSampleQueue queue(0);
        for (auto &sample : samples)
            queue.Enqueue(sample.Get());
        queue.ReleaseAll();
        EXPECT_EQ(0u, queue.GetCount());
        for (auto &sample : samples)
            EXPECT_EQ(1u, Refs(sample.Get()));
        // This sample is still queued when the inner scope ends, so the count of 1 after it shows
        // that the destructor releases what is left.
        queue.Enqueue(samples[0].Get());
    }
    EXPECT_EQ(1u, Refs(samples[0].Get()));
}

TEST_F(SampleQueueTest, CountOlderThanStopsAtAMissingTime)
{
    CSampleQueue queue(0);
    for (auto &sample : samples)
        queue.Enqueue(sample.Get());
    LONGLONG last = 0;
    // 100 and 200 lie below 300, so two count, while last takes 400, the time at the queue's end.
    EXPECT_EQ(2u, queue.CountOlderThan(300, &last));
    EXPECT_EQ(400, last);

    ComPtr<IMFSample> untimed;
    MFCreateSample(&untimed);
    CSampleQueue gap(1);
    gap.Enqueue(samples[0].Get());
    gap.Enqueue(untimed.Get());
    gap.Enqueue(samples[1].Get());
    // The count ends at the untimed second sample: 200 behind it is also below 1000 but is not
    // counted, and last gets 100, the time before the gap.
    EXPECT_EQ(1u, gap.CountOlderThan(1000, &last));
    EXPECT_EQ(100, last);
}

} // namespace
