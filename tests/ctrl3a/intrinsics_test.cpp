// The camera-intrinsics records on the simulated camera's loop: every 3A run gives each enabled record the focal
// lengths of its AF result and publishes the record's 48-byte block in the frame's settings entry.
#include "ctrl3a/IspSettingsEntry.h"
#include "ctrl3a_loop_controller.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class IntrinsicsController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    using CAdvCI3A::m_afHead;
    using CAdvCI3ABase::m_cmc;
};

float FloatAt(const BYTE *block, UINT32 offset)
{
    float v = 0;
    memcpy(&v, block + offset, sizeof(v));
    return v;
}

class IntrinsicsLoopTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    void SetUp() override
    {
        SimLoopTest::SetUp();
        ASSERT_EQ(loop.Start(&controller), S_OK);
        ASSERT_NE(controller.m_cmc, nullptr);
    }
    void TearDown() override
    {
        for (UINT32 kind = 0; kind < kIntrinsicsRecords; ++kind)
        {
            CameraIntrinsicsRecord *r = controller.GetIntrinsicsRecord(kind);
            ka_intrinsics_destroy(r->handle);
            r->handle = nullptr;
        }
        SimLoopTest::TearDown();
    }
    // What the stream configuration would do: a handle on the module's characterisation, the full 4096 x 3072
    // array at scale 1, configured and enabled; the block's valid word and principal point as published.
    void Enable(UINT32 kind, UINT8 afFocal)
    {
        CameraIntrinsicsRecord *r = controller.GetIntrinsicsRecord(kind);
        ka_intrinsics_destroy(r->handle); // the start-up made one already
        r->handle = ka_intrinsics_create(controller.m_cmc);
        ASSERT_NE(r->handle, nullptr);
        r->geometry.width = 4096;
        r->geometry.height = 3072;
        r->configure = {&r->geometry, afFocal, 0};
        ASSERT_EQ(ka_intrinsics_configure(r->handle, &r->configure), ka_err_none);
        ka_intrinsics_point p{};
        ASSERT_EQ(ka_intrinsics_get_principal_point(r->handle, &p), ka_err_none);
        const UINT32 valid = 1;
        memcpy(r->metadata, &valid, sizeof(valid));
        memcpy(r->metadata + 20, &p, sizeof(p));
        r->configured = 1;
    }
    // The frame's entry, copied out.
    IspSettingsEntry EntryOfLastFrame()
    {
        IspFrameKey key = {};
        key.frameNumber = loop.Frame();
        IspSettingsEntry *entry = nullptr;
        IspSettingsEntry copy = {};
        CIspSettingsQueue &queue = controller.GetFrameSettingsQueue();
        const UINT32 index = queue.GetEntryForFrame(&key, &entry, nullptr);
        if (index != kIspNoEntry && entry != nullptr)
        {
            copy = *entry;
            queue.ReleaseEntry(index, &entry);
        }
        return copy;
    }
    IntrinsicsController controller{&loop};
};
} // namespace

TEST_F(IntrinsicsLoopTest, EnabledRecordsCarryTheFocalLengthsIntoTheFrame)
{
    Enable(0, 0); // from the module's optics: 3.67 mm over 1.12 um pixels
    Enable(2, 1); // from the AF result's image distance
    ctrl3a_loop::LoopFrame frame;
    for (UINT32 i = 0; i < 4; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    ASSERT_TRUE(frame.published);
    const IspSettingsEntry entry = EntryOfLastFrame();

    const CameraIntrinsicsRecord *optics = controller.GetIntrinsicsRecord(0);
    EXPECT_NEAR(FloatAt(optics->metadata, kIntrinsicsFocalOffset), 3670 / 1.12f, 0.05f);
    EXPECT_NEAR(FloatAt(optics->metadata, kIntrinsicsFocalOffset + 4), 3670 / 1.12f, 0.05f);
    EXPECT_EQ(memcmp(entry.metadataBlocks[0], optics->metadata, kIspMetadataBlockSize), 0);
    EXPECT_EQ(FloatAt(entry.metadataBlocks[0], 20), 2048.0f) << "principal point";

    const CameraIntrinsicsRecord *lens = controller.GetIntrinsicsRecord(2);
    const float imageDistance = static_cast<float>(static_cast<INT32>(controller.m_afHead.image_distance));
    ASSERT_GT(imageDistance, 0.0f);
    EXPECT_NEAR(FloatAt(lens->metadata, kIntrinsicsFocalOffset), imageDistance / 1.12f, imageDistance * 1e-5f);
    EXPECT_EQ(memcmp(entry.metadataBlocks[2], lens->metadata, kIspMetadataBlockSize), 0);

    const BYTE zero[kIspMetadataBlockSize] = {};
    EXPECT_EQ(memcmp(entry.metadataBlocks[1], zero, sizeof(zero)), 0) << "a record that is not enabled";
}

// A record that is enabled but whose focal length cannot be had (no handle) keeps its old values and is still
// published.
TEST_F(IntrinsicsLoopTest, RecordWithoutHandleKeepsItsBlock)
{
    CameraIntrinsicsRecord *r = controller.GetIntrinsicsRecord(1);
    const float old[2] = {11.0f, 22.0f};
    memcpy(r->metadata + kIntrinsicsFocalOffset, old, sizeof(old));
    r->configured = 1;
    ctrl3a_loop::LoopFrame frame;
    for (UINT32 i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    const IspSettingsEntry entry = EntryOfLastFrame();
    EXPECT_EQ(FloatAt(entry.metadataBlocks[1], kIntrinsicsFocalOffset), 11.0f);
    EXPECT_EQ(FloatAt(entry.metadataBlocks[1], kIntrinsicsFocalOffset + 4), 22.0f);
    EXPECT_EQ(controller.GetIntrinsicsRecord(3), nullptr);
}
