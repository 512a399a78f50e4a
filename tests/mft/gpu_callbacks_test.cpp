// The GPU side of the transform's callbacks: whether GPU TNR7 is allowed on a stream and enabled on its pin, the
// still TNR path's switch between the still pin and a video pin, and which running pin the GPU engine's zoom,
// digital window and flip go to.
#include "ctrl3a/AdvCI3A.h"
#include "encoding/mfutils.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "mft_simfixture.h"
#include "pins/gfxpelox.h"
#include "pins/outpin.h"

#include <platform/d3d11video.h>
#include <platform/mf.h>

#include <gtest/gtest.h>

namespace
{
ComPtr<IMFMediaType> VideoType(const GUID &subtype)
{
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.GetAddressOf());
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{1920} << 32) | 1080);
    return type;
}

class GpuCallbacksTest : public InitialisedSimTest
{
  protected:
    void SetUp() override
    {
        InitialisedSimTest::SetUp();
        for (UINT32 stream : {0u, 1u, 2u})
            ASSERT_NE(nullptr, m_mft->FindOutPin(stream)) << stream;
    }
    COutPin *Pin(UINT32 stream)
    {
        return m_mft->FindOutPin(stream);
    }
    void SetFormat(UINT32 stream, const GUID &subtype)
    {
        ASSERT_EQ(S_OK, Pin(stream)->SetCurrentMediaType(VideoType(subtype).Detach(), nullptr));
    }
};
} // namespace

TEST_F(GpuCallbacksTest, GpuTnr7IsAllowedOnlyWhereEveryConditionHolds)
{
    struct Case
    {
        const char *name;
        UINT32 externalTnr, extScaling, gfxVpp, a, b;
        BYTE denoise, variant;
        UINT32 stream;
        bool nv12, allowed;
    };
    const Case cases[] = {
        {"the record stream", 1, 0, 0, 1920, 1080, 1, 0, 1, true, true},
        {"setting 99 off", 0, 0, 0, 1920, 1080, 1, 0, 1, true, false},
        {"setting 99 is 2", 2, 0, 0, 1920, 1080, 1, 0, 1, true, false},
        {"no width", 1, 0, 0, 0, 1080, 1, 0, 1, true, false},
        {"no height", 1, 0, 0, 1920, 0, 1, 0, 1, true, false},
        {"denoise not possible", 1, 0, 0, 1920, 1080, 0, 0, 1, true, false},
        {"preview alone", 1, 0, 0, 1920, 1080, 1, 0, 0, true, false},
        {"preview with external scaling only", 1, 1, 0, 1920, 1080, 1, 0, 0, true, false},
        {"preview with the GPU upload only", 1, 0, 1, 1920, 1080, 1, 0, 0, true, false},
        {"preview with both", 1, 1, 1, 1920, 1080, 1, 0, 0, true, true},
        {"module variant 5", 1, 0, 0, 1920, 1080, 1, 5, 1, true, true},
        {"module variant 6", 1, 0, 0, 1920, 1080, 1, 6, 1, true, false},
        {"module variant 7", 1, 0, 0, 1920, 1080, 1, 7, 1, true, true},
        {"module variant 8", 1, 0, 0, 1920, 1080, 1, 8, 1, true, false},
        {"module variant 9", 1, 0, 0, 1920, 1080, 1, 9, 1, true, false},
        {"module variant 10", 1, 0, 0, 1920, 1080, 1, 10, 1, true, true},
        {"a YUY2 record", 1, 0, 0, 1920, 1080, 1, 0, 1, false, false},
        {"no pin of the stream", 1, 1, 1, 1920, 1080, 1, 0, 7, true, false},
    };
    for (const Case &c : cases)
    {
        DmftGlobals().externalTnrSwitch = c.externalTnr;
        DmftGlobals().enableExtScaling = c.extScaling;
        DmftGlobals().enableGfxVpp = c.gfxVpp;
        m_controller->SetDenoisePossible(c.denoise);
        m_mft->m_moduleInfo[160] = c.variant;
        for (UINT32 stream : {0u, 1u})
        {
            SetFormat(stream, c.nv12 ? MFVideoFormat_NV12 : MFVideoFormat_YUY2);
            Pin(stream)->SetExternalTnrFlag(0);
        }
        EXPECT_EQ(c.allowed, m_mft->IsGpuTnr7Allowed(c.stream, c.a, c.b)) << c.name;
        if (c.stream <= 1)
        {
            EXPECT_EQ(c.allowed ? 1u : 0u, Pin(c.stream)->GetExternalTnrFlag()) << c.name;
        }
    }
}

// The capture pin asks when it chooses its post-processing: with external scaling and the GPU upload on the GPU
// path decides, with one of them nothing does, with neither the allowance does.
TEST_F(GpuCallbacksTest, TheCapturePinRunsGpuTnr7WhereItIsEnabled)
{
    struct Case
    {
        const char *name;
        UINT32 extScaling, gfxVpp, gpuPath, pinFlag;
        BYTE denoise;
        bool enabled;
    };
    const Case cases[] = {
        {"both settings on the GPU path, flag set", 1, 1, 1, 1, 0, true},
        {"both settings on the GPU path, flag clear", 1, 1, 1, 0, 1, false},
        {"both settings off the GPU path", 1, 1, 0, 1, 1, false},
        {"external scaling only", 1, 0, 1, 1, 1, false},
        {"the GPU upload only", 0, 1, 1, 1, 1, false},
        {"neither, allowed", 0, 0, 0, 0, 1, true},
        {"neither, denoise not possible", 0, 0, 0, 1, 0, false},
    };
    SetFormat(1, MFVideoFormat_NV12);
    DmftGlobals().externalTnrSwitch = 1;
    for (const Case &c : cases)
    {
        DmftGlobals().enableExtScaling = c.extScaling;
        DmftGlobals().enableGfxVpp = c.gfxVpp;
        m_mft->m_gpuPathFlag = c.gpuPath;
        m_controller->SetDenoisePossible(c.denoise);
        Pin(1)->SetExternalTnrFlag(c.pinFlag);
        EXPECT_EQ(c.enabled, m_mft->IsPinGpuTnr7Enabled(1, 1920, 1080)) << c.name;
        ASSERT_EQ(S_OK, Pin(1)->ChoosePostProcessing()) << c.name;
        EXPECT_EQ(c.enabled ? 1u : 0u, Pin(1)->GetChainFlag(2)) << c.name;
    }
    EXPECT_FALSE(m_mft->IsPinGpuTnr7Enabled(7, 1920, 1080)) << "no pin of the stream";
}

// Switching the still TNR path off hands GPU TNR7 back to the record pin when it carries the external TNR, else to
// the preview when it does, else to nobody; each hand-back starts the TNR afresh.
TEST_F(GpuCallbacksTest, TheStillTnrSwitchHandsGpuTnr7BackToAVideoPin)
{
    struct Case
    {
        const char *name;
        UINT32 previewFlag, recordFlag;
        int chosen; // stream, -1 none
    };
    const Case cases[] = {
        {"the record carries it", 0, 1, 1},
        {"both carry it", 1, 1, 1},
        {"the preview carries it", 1, 0, 0},
        {"neither", 0, 0, -1},
    };
    for (const Case &c : cases)
    {
        for (UINT32 stream : {0u, 1u, 2u})
        {
            Pin(stream)->SetChainFlag(2, 0);
            (void)Pin(stream)->TakeTnrReset();
        }
        Pin(2)->SetChainFlag(2, 1);
        Pin(0)->SetExternalTnrFlag(c.previewFlag);
        Pin(1)->SetExternalTnrFlag(c.recordFlag);
        m_mft->OnTnr7StillSwitchControl(1, false);
        EXPECT_EQ(1u, Pin(2)->GetChainFlag(2)) << c.name << ": only the still category switches";
        m_mft->OnTnr7StillSwitchControl(2, false);
        EXPECT_EQ(0u, Pin(2)->GetChainFlag(2)) << c.name;
        for (UINT32 stream : {0u, 1u})
        {
            const UINT32 expected = c.chosen == static_cast<int>(stream) ? 1u : 0u;
            EXPECT_EQ(expected, Pin(stream)->GetChainFlag(2)) << c.name << " stream " << stream;
            EXPECT_EQ(expected, Pin(stream)->TakeTnrReset()) << c.name << " stream " << stream;
        }
    }
    // On: without still-denoise mode 3 the still pin is left as it is.
    Pin(2)->SetChainFlag(2, 0);
    m_mft->OnTnr7StillSwitchControl(2, true);
    EXPECT_EQ(0u, Pin(2)->GetChainFlag(2));
}

// With preview and record both running, the engine's window and flip (and zoom, by the same rule) go to the pin whose
// Pelox TNR runs; with one running, to that one. The whole-frame window resets the engine's window.
TEST_F(GpuCallbacksTest, EngineFeaturesGoToThePinThePairRulePicks)
{
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.GetAddressOf(), nullptr, nullptr));
    m_mft->SetD3D11Devices(device.Get(), nullptr, 0);
    DmftGlobals().enableGfxVpp = 1;
    DmftGlobals().enableExtZoom = 1;
    DmftGlobals().enableExtFlip = 1;
    ASSERT_EQ(S_OK, m_mft->SetupGpuEnhancer());
    CGfxPelox *engine = m_mft->GetGfxPelox();
    ASSERT_NE(nullptr, engine);
    SetFormat(0, MFVideoFormat_NV12);
    SetFormat(1, MFVideoFormat_NV12);
    m_controller->SetCurrentFrameRate(30);

    struct Case
    {
        const char *name;
        bool previewRuns, recordRuns, recordPeloxTnr;
        int chosen; // stream, -1 none
    };
    const Case cases[] = {
        {"both run, the record's Pelox TNR", true, true, true, 1},
        {"both run, no Pelox TNR", true, true, false, -1},
        {"the preview alone", true, false, false, 0},
        {"the record alone", false, true, false, 1},
    };
    const float window[3] = {0.25f, 0.125f, 0.5f};
    for (const Case &c : cases)
    {
        Pin(1)->DisablePeloxTnr();
        if (c.recordPeloxTnr)
            Pin(1)->EnablePeloxTnr();
        ASSERT_EQ(c.recordPeloxTnr ? 1u : 0u, Pin(1)->GetPeloxTnr()) << c.name;
        Pin(0)->SetState(c.previewRuns ? 2 : 0);
        Pin(1)->SetState(c.recordRuns ? 2 : 0);
        for (UINT32 kind = 0; kind < 2; ++kind)
        {
            engine->ResetDigitalWindow();
            engine->ResetFlip();
            for (UINT32 stream : {0u, 1u})
                Pin(stream)->SetChainFlag(3, 0);
            if (kind == 0)
            {
                ASSERT_EQ(S_OK, m_controller->FireClassCallback(5, const_cast<float *>(window)));
                ASSERT_EQ(S_OK, m_controller->FireClassCallback(6, nullptr));
                EXPECT_EQ(c.chosen >= 0 ? 1u : 0u, engine->IsWindowOn()) << c.name << " window";
            }
            else
            {
                UINT32 flip = 1;
                ASSERT_EQ(S_OK, m_controller->FireClassCallback(7, &flip));
                EXPECT_EQ(c.chosen >= 0 ? 1u : 0u, engine->IsFlipOn()) << c.name << " flip";
            }
            for (UINT32 stream : {0u, 1u})
                EXPECT_EQ(c.chosen == static_cast<int>(stream) ? 1u : 0u, Pin(stream)->GetChainFlag(3))
                    << c.name << " kind " << kind << " stream " << stream;
        }
    }
    // The whole frame resets the window.
    Pin(0)->SetState(2);
    Pin(1)->SetState(0);
    ASSERT_EQ(S_OK, m_controller->FireClassCallback(5, const_cast<float *>(window)));
    ASSERT_EQ(S_OK, m_controller->FireClassCallback(6, nullptr));
    ASSERT_EQ(1u, engine->IsWindowOn());
    const float whole[3] = {0.0f, 0.0f, 1.0f};
    ASSERT_EQ(S_OK, m_controller->FireClassCallback(5, const_cast<float *>(whole)));
    ASSERT_EQ(S_OK, m_controller->FireClassCallback(6, nullptr));
    EXPECT_EQ(0u, engine->IsWindowOn());
    Pin(0)->SetState(0);
    m_mft->Shutdown();
    m_mft->DestroyGfxPelox();
}

// A still request outside still-denoise mode 3 hands GPU TNR7 back from the still pin; it asks one frame.
TEST_F(GpuCallbacksTest, AStillRequestOutsideDenoiseModeThreeTakesTheStillPinOffGpuTnr7)
{
    Pin(2)->SetChainFlag(2, 1);
    Pin(1)->SetExternalTnrFlag(1);
    (void)Pin(1)->TakeTnrReset();
    ASSERT_EQ(S_OK, m_controller->FireClassCallback(0, nullptr));
    EXPECT_EQ(1u, m_mft->GetStillFramesRequested());
    EXPECT_EQ(0u, Pin(2)->GetChainFlag(2));
    EXPECT_EQ(1u, Pin(1)->GetChainFlag(2));
    EXPECT_EQ(1u, Pin(1)->TakeTnrReset());
}

// Still-denoise mode 3 puts the still pin on GPU TNR7 with a fresh start while the GPU TNR session is open; the
// other modes take it off. Without the session (no library) mode 3 leaves the pin off: its TNR7 step would fail
// every frame of the burst and no photo would go out.
TEST_F(GpuCallbacksTest, StillDenoiseModeThreeSwitchesTheStillPinToGpuTnr7)
{
    const struct
    {
        UINT8 mode;
        UINT32 session;
        UINT32 onTnr7;
    } rows[] = {{3, 1, 1}, {0, 1, 0}, {3, 1, 1}, {1, 1, 0}, {3, 0, 0}, {4, 1, 0}};
    for (const auto &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(r.mode) << " session " << r.session);
        m_mft->m_stillDenoiseOpen = r.session;
        m_controller->SetStillDenoiseModeWord(r.mode);
        (void)Pin(2)->TakeTnrReset();
        m_mft->m_stillFramesRequested = 0;
        ASSERT_EQ(S_OK, m_controller->FireClassCallback(0, nullptr));
        EXPECT_EQ(r.onTnr7, Pin(2)->GetChainFlag(2));
        EXPECT_EQ(r.onTnr7, Pin(2)->TakeTnrReset());
    }
    m_mft->m_stillDenoiseOpen = 0;
    m_controller->SetStillDenoiseModeWord(0);
    m_mft->m_stillFramesRequested = 0;
}

namespace
{
// The pins' GPU denoise steps ask their owner for the graph-configuration manager they read their parameter records
// through: the transform's own, on every pin (without it each GPU TNR7 step failed).
TEST_F(GpuCallbacksTest, ThePinsReadTheirGpuDenoiseRecordsThroughTheTransformsManager)
{
    GraphConfigManager *manager = m_mft->GetGraphConfigManager();
    ASSERT_NE(nullptr, manager);
    for (UINT32 stream : {0u, 1u, 2u})
    {
        SCOPED_TRACE(stream);
        COutPin *pin = m_mft->FindOutPin(stream);
        ASSERT_NE(nullptr, pin);
        ASSERT_NE(nullptr, pin->GetOwner());
        EXPECT_EQ(manager, pin->GetOwner()->GetGraphConfigManagerForPins());
    }
}
} // namespace
