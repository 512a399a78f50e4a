// The transform's still decision while an HDR capture runs: a photo request counts the two further bracketed
// stills, and the capture's own answers pick which frames become stills. Without the computational-photography
// library in the module's folder no capture runs and the usual decision takes the next frame.
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIHDR.h"
#include "hal/HalCallback.h"
#include "mft_simfixture.h"
#include "tests/features/library_folder.h"

#include <platform/mf.h>

#include <vector>

namespace
{
class HdrStillTest : public InitialisedSimTest
{
  protected:
    void SetUp() override
    {
        InitialisedSimTest::SetUp();
        ASSERT_NE(m_controller->GetHdrCapture(), nullptr);
    }
    void StartHdr()
    {
        ComPtr<IMFMediaType> type;
        MFCreateMediaType(type.GetAddressOf());
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{64} << 32) | 32);
        CAdvCIHDR *hdr = m_controller->GetHdrCapture();
        ASSERT_EQ(hdr->SetMediaType(PINNAME_IMAGE, type.Get()), S_OK);
        const UINT32 config[4] = {1, 0, 0, 0};
        ASSERT_EQ(hdr->SetConfig(config), S_OK);
        ASSERT_EQ(hdr->StartCapture(), S_OK);
    }
    // The frames of `count` still decisions that were taken.
    std::vector<UINT32> Decide(UINT32 count)
    {
        std::vector<UINT32> taken;
        for (UINT32 i = 0; i < count; ++i)
        {
            HalFrameDoneParams r = {};
            r.type = HAL_REQUEST_STILL_DECISION;
            r.record.sequence = i;
            r.record.itemValue24 = 1000 + i;
            if (CMultipinMft::OnPipelineRequest(m_mft, reinterpret_cast<CallbackParams *>(&r)))
                taken.push_back(i);
        }
        return taken;
    }
};

TEST_F(HdrStillTest, WithoutTheLibraryTheNextFrameIsTheStill)
{
    if (features_test::BesideLibraries())
        GTEST_SKIP() << "the library lies beside this copy";
    StartHdr();
    EXPECT_FALSE(m_controller->GetHdrCapture()->IsCapturing());
    ASSERT_EQ(m_mft->OnStillCaptureRequest(nullptr), S_OK);
    EXPECT_EQ(m_mft->GetStillFramesRequested(), 1u);
    EXPECT_EQ(Decide(13), (std::vector<UINT32>{0}));
    EXPECT_EQ(m_mft->GetStillFramesRequested(), 0u);
}

// The library is loaded from the folder of the module that holds the code: a copy of this program beside it.
TEST(HdrStillBesideTheLibrary, RunsTheCopyBesideTheStandIn)
{
    if (features_test::BesideLibraries())
        GTEST_SKIP() << "runs the copy beside the libraries";
    features_test::RunBesideLibraries({{ORVEX_CP_LIBRARY, "libka_cp64.so"}}, "HdrStillPresent.*");
}

class HdrStillPresent : public HdrStillTest
{
};

TEST_F(HdrStillPresent, ARunningCaptureTakesEveryFourthFrameThreeTimes)
{
    if (!features_test::BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in library";
    StartHdr();
    ASSERT_TRUE(m_controller->GetHdrCapture()->IsCapturing());
    ASSERT_EQ(m_mft->OnStillCaptureRequest(nullptr), S_OK);
    EXPECT_EQ(m_mft->GetStillFramesRequested(), 3u);
    EXPECT_EQ(Decide(16), (std::vector<UINT32>{4, 8, 12}));
    EXPECT_EQ(m_mft->GetStillFramesRequested(), 0u);
}

// The first multi-frame capture that applies decides a still request's frames: a running HDR capture keeps its
// three whatever the still denoise asks.
TEST_F(HdrStillPresent, ARunningCaptureDecidesBeforeTheStillDenoise)
{
    if (!features_test::BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in library";
    StartHdr();
    ASSERT_TRUE(m_controller->GetHdrCapture()->IsCapturing());
    for (UINT8 mode : {1, 2, 3})
    {
        m_controller->SetStillDenoiseModeWord(mode);
        m_mft->m_stillFramesRequested = 0;
        ASSERT_EQ(m_mft->OnStillCaptureRequest(nullptr), S_OK);
        EXPECT_EQ(m_mft->GetStillFramesRequested(), 3u) << int(mode);
    }
    m_controller->SetStillDenoiseModeWord(0);
    m_mft->m_stillFramesRequested = 0;
}
} // namespace
