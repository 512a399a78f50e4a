// What the transform hands the 3A controller's IR companion: the infrared ISP presets, and in test-fixture mode
// the orientation, the 3A start-up words and the PSYS device handle.
#include "mft_simfixture.h"

#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCIDvs.h"
#include "hal/HalCallback.h"
#include "hal/StreamRequest.h"
#include "ispctl/ka_isp_vyr_run.h"
#include "p2p/ka_p2p.h"

#include <platform/mf_attributes.h>

#include <cstring>
#include <vector>

namespace
{

// Drives an initialised transform and its static request functions, then reads the companion's
// slots, counters and device handle to see what arrived. SetUp leaves a 3A controller without a
// companion, so the tests first take the path that refuses or does nothing, then call
// CreateIrCompanion and try again. State carries over between the steps of a test: a preset read
// arms slot 0, a later post-GDC request uses that up, and the counters keep adding, so the order
// of calls matters.
class IrCompanionTransformTest : public SimInitTest
{
  protected:
    void SetUp() override
    {
        SimInitTest::SetUp();
        ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
        ASSERT_NE(nullptr, m_mft->Get3AController());
        ASSERT_EQ(S_OK, MFCreateMediaType(m_type.GetAddressOf()));
        m_type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        m_type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        MFSetAttributeSize(m_type.Get(), MF_MT_FRAME_SIZE, 1280, 720);
    }
    ComPtr<IMFMediaType> m_type;
};

TEST_F(IrCompanionTransformTest, InfraredPresetsGoToTheCompanionsStillPipe)
{
    CAdvCI3A *controller = m_mft->Get3AController();
    // Starts at a value other than 0, so the 0 expected below must have been written by the call.
    BYTE result = 7;
    // Without a companion the infrared preset (use case 2) pushes nothing.
    m_mft->SetUseCaseKindWord(2);
    m_mft->ReadPresetIspConfig(&result, &PIN_CATEGORY_PREVIEW, m_type.Get(), 2, 0);
    EXPECT_EQ(0, result);

    ASSERT_EQ(S_OK, controller->CreateIrCompanion());
    CAdvCI3AIR *companion = controller->GetIrCompanion();
    ASSERT_NE(nullptr, companion);
    // Another use case's preset leaves the companion alone.
    m_mft->SetUseCaseKindWord(1);
    m_mft->ReadPresetIspConfig(&result, &PIN_CATEGORY_PREVIEW, m_type.Get(), 2, 0);
    EXPECT_EQ(0u, companion->GetPipeSlot(0).dvsReconfigure);
    EXPECT_EQ(0u, companion->GetPipeSlot(1).dvsReconfigure);

    m_mft->SetUseCaseKindWord(2);
    m_mft->ReadPresetIspConfig(&result, &PIN_CATEGORY_PREVIEW, m_type.Get(), 2, 0);
    // With use case 2 the same arguments arm slot 0 and leave slot 1 alone. The width of 1280
    // checked below is the one SetUp put in the media type.
    EXPECT_EQ(1u, companion->GetPipeSlot(0).dvsReconfigure);
    EXPECT_EQ(0u, companion->GetPipeSlot(1).dvsReconfigure);
    EXPECT_EQ(1u, companion->GetNonVideoUpdate());
    EXPECT_EQ(1280u, companion->GetFormatSlot(0).width);
    EXPECT_EQ(2u, companion->GetFormatSlot(0).code);
}

TEST_F(IrCompanionTransformTest, InfraredStatisticsGoToTheCompanion)
{
    // One AE record of 64 bytes behind its tag and size.
    BYTE statistics[kStatisticsRecordHeader + 64] = {};
    // The size word counts the header too: kStatisticsRecordHeader + 64, not 64.
    const UINT32 tag = STATS_TAG_AE, size = sizeof(statistics);
    std::memcpy(statistics, &tag, sizeof(tag));
    std::memcpy(statistics + 4, &size, sizeof(size));
    // The notice carries the address of the pipe controller's decode.
    const ka_p2p_decode_cache_output decode = {statistics, sizeof(statistics)};
    CallbackParams r = {};
    r.type = HAL_REQUEST_STATISTICS;
    r.Parametersize = 5;
    r.counter = 1;
    // The buffer field holds the address of the descriptor, not of the bytes, so decode and
    // statistics must both outlive the requests made with r.
    r.buffer = reinterpret_cast<uintptr_t>(&decode);
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << "no companion";

    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_EQ(S_OK, controller->CreateIrCompanion());
    CAdvCI3AIR *companion = controller->GetIrCompanion();
    ASSERT_NE(nullptr, companion);
    // Kept as a baseline, so the test does not depend on the controller's ring starting empty.
    const UINT32 before = controller->GetPendingStatistics();
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(1u, companion->GetPendingStatistics());
    EXPECT_EQ(before, controller->GetPendingStatistics()) << "the controller's ring is left alone";
    // With counter 0 and Parametersize 6 the request is still answered true, but the pending count
    // stays at 1 instead of reaching 2.
    r.counter = 0;
    r.Parametersize = 6;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(1u, companion->GetPendingStatistics());
}

TEST_F(IrCompanionTransformTest, ParameterRequestsOfTheInfraredPipeAreTheCompanions)
{
    CAdvCI3A *controller = m_mft->Get3AController();
    UINT32 kind = 9;
    EXPECT_EQ(nullptr, CMultipinMft::IspRequestController(nullptr, UCFLAG_VIDEO0, &kind)) << "no controller";
    EXPECT_EQ(nullptr, CMultipinMft::IspRequestController(controller, UCFLAG_RGBIR, &kind)) << "no companion";
    ASSERT_EQ(S_OK, controller->CreateIrCompanion());
    CAdvCI3AIR *companion = controller->GetIrCompanion();
    ASSERT_NE(nullptr, companion);
    struct Case
    {
        UINT32 flags;
        bool toCompanion;
        UINT32 kind;
    };
    // UCFLAG_RGBIR outranks the still flag: UCFLAG_STILL alone gives the controller with kind 2,
    // but together with UCFLAG_RGBIR it gives the companion with kind 0. UCFLAG_CHAINED_OBSERVERS
    // does not change the answer for video 0.
    const Case cases[] = {
        {UCFLAG_RGBIR, true, 0},   {UCFLAG_RGBIR | UCFLAG_STILL, true, 0},
        {UCFLAG_VIDEO0, false, 0}, {UCFLAG_VIDEO0 | UCFLAG_CHAINED_OBSERVERS, false, 0},
        {UCFLAG_VIDEO1, false, 1}, {UCFLAG_STILL, false, 2},
    };
    for (const Case &c : cases)
    {
        // Reset to 9, which no row expects, so a kind left unwritten cannot pass on the previous
        // row's value.
        kind = 9;
        CAdvCI3ABase *target = CMultipinMft::IspRequestController(controller, c.flags, &kind);
        EXPECT_EQ(c.toCompanion ? static_cast<CAdvCI3ABase *>(companion) : controller, target) << c.flags;
        EXPECT_EQ(c.kind, kind) << c.flags;
    }
}

// The infrared pipe's post-GDC request runs the companion's post-GDC step: after the transform's infrared preset
// it configures the IR pipe's stabilisation from the distortion-correction kernel and runs it once.
TEST_F(IrCompanionTransformTest, TheInfraredPostGdcRequestRunsTheCompanionsStabilisationStep)
{
    ka_isp_vyr_resolution_info resolution = {};
    resolution.input_width = 1600;
    resolution.input_height = 900;
    resolution.output_width = 1280;
    resolution.output_height = 720;
    ka_isp_vyr_run_kernels kernels[2] = {};
    kernels[0].kernel_uuid = 5852;
    kernels[1].kernel_uuid = 41165;
    kernels[1].resolution_info = &resolution;
    ka_isp_vyr_run_kernel_list list = {2, kernels, 0, nullptr};
    std::vector<BYTE> output(0x800000);
    CallbackParams r = {};
    r.type = HAL_REQUEST_BAYER_PARAMETERS;
    r.useCaseFlags = UCFLAG_RGBIR;
    r.buffer = reinterpret_cast<uintptr_t>(output.data());
    r.Parametersize = static_cast<uint32_t>(output.size());
    // For this request type counter carries the address of the kernel list, while buffer and
    // Parametersize describe the output area. The list, its kernels, the resolution and the output
    // must stay alive as long as r is used.
    r.counter = reinterpret_cast<uintptr_t>(&list);
    r.sequence = 3;
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << "no companion";

    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_EQ(S_OK, controller->CreateIrCompanion());
    CAdvCI3AIR *companion = controller->GetIrCompanion();
    ASSERT_NE(nullptr, companion);
    CAdvCIDvs *dvs = companion->GetDvs(0);
    ASSERT_NE(nullptr, dvs) << "the companion's IR pipe has its stabilisation object";
    BYTE result = 7;
    m_mft->SetUseCaseKindWord(2);
    m_mft->ReadPresetIspConfig(&result, &PIN_CATEGORY_PREVIEW, m_type.Get(), 2, 0);
    // The preset has to arm the slot before the request. The first request clears the flag again,
    // and with it clear the second one leaves dvsRuns at 1.
    ASSERT_EQ(1u, companion->GetPipeSlot(0).dvsReconfigure);

    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    CAdvCI3AIR::IrLoopCounters c = companion->GetLoopCounters();
    EXPECT_EQ(1u, c.postGdcSteps);
    EXPECT_EQ(1u, c.dvsRuns);
    // 1600 is the kernel's input width, not the 1280 of the preset's media type, so it shows where
    // the configuration came from. The height of 720 would fit both.
    EXPECT_EQ(1600u, dvs->GetPinConfiguration().inputWidth);
    EXPECT_EQ(720u, dvs->GetPinConfiguration().outputHeight);
    EXPECT_EQ(0u, companion->GetPipeSlot(0).dvsReconfigure);
    // The next frame's request takes the configuration as it is.
    r.sequence = 4;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    c = companion->GetLoopCounters();
    EXPECT_EQ(2u, c.postGdcSteps);
    EXPECT_EQ(1u, c.dvsRuns);
    // A video pipe's request is the controller's: the companion's step does not run.
    r.useCaseFlags = UCFLAG_VIDEO0;
    // The return value is ignored because only the routing matters here: postGdcSteps staying at 2
    // shows that the companion's step was not run.
    CMultipinMft::OnPipelineRequest(m_mft, &r);
    EXPECT_EQ(2u, companion->GetLoopCounters().postGdcSteps);
}

TEST_F(IrCompanionTransformTest, TestFixturesShareTheStartUpWordsAndTheDevice)
{
    CAdvCI3A *controller = m_mft->Get3AController();
    // Without a companion there is nothing to share.
    m_mft->ShareWithIrCompanion(false);
    m_mft->ShareWithIrCompanion(true);
    ASSERT_EQ(S_OK, controller->CreateIrCompanion());
    CAdvCI3AIR *companion = controller->GetIrCompanion();
    ASSERT_NE(nullptr, companion);
    EXPECT_EQ(0u, companion->GetPsysDevice());
    m_mft->ShareWithIrCompanion(false);
    // Passing false shares the four dump control words but leaves the device handle at 0; passing
    // true brings the handle as well.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(controller->GetPsysDumpControls()[i], companion->GetPsysDumpControls()[i]) << i;
    EXPECT_EQ(0u, companion->GetPsysDevice()) << "the handle comes with the PSYS device";
    m_mft->ShareWithIrCompanion(true);
    // Without this check the comparison below would also pass with both handles at 0.
    EXPECT_NE(0u, m_mft->GetPsysDeviceHandle());
    EXPECT_EQ(m_mft->GetPsysDeviceHandle(), companion->GetPsysDevice());
}

} // namespace
