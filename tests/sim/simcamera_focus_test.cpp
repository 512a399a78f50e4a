// The simulated driver's camera-control focus: where the lens is, auto or manual, and a manual position moving the
// lens as a lens command does, once the frames under way have gone.
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"

#include <platform/module.h>

#include <gtest/gtest.h>

namespace
{
// Drives the simulated camera's focus control through the same COM interfaces a client would use.
// Each test gets its own source from the loaded module: focus is written and read through
// KsProperty on m_control, while pulling samples from m_source moves the sensor on, which lets a
// written position reach the lens. The mode answers a write at once but the position lags by some
// frames, so the tests pull frames between writing a position and expecting it.
class SimCameraFocus : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_module);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(nullptr, create);
        ASSERT_EQ(S_OK, create(m_source.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, m_source.As(&m_control));
        ComPtr<IMFMediaType> type;
        ASSERT_EQ(S_OK, m_source->GetOutputAvailableType(0, 0, type.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, m_source->SetOutputType(0, type.Get(), 0));
    }
    void TearDown() override
    {
        // Both interfaces are released before the module is unloaded, because their Release code
        // lives in it.
        m_control = nullptr;
        m_source = nullptr;
        FreeLibrary(m_module);
    }
    void NextFrame()
    {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        DWORD status = 0;
        ASSERT_EQ(S_OK, m_source->ProcessOutput(0, 1, &buffer, &status));
        ComPtr<IMFSample> sample;
        // Attach takes over the reference ProcessOutput handed out without adding one, so the
        // sample is let go on return.
        sample.Attach(buffer.pSample);
    }
    HRESULT Focus(ULONG flags, KSPROPERTY_CAMERACONTROL_S *focus, ULONG size = sizeof(KSPROPERTY_CAMERACONTROL_S))
    {
        focus->Property.Set = PROPSETID_VIDCAP_CAMERACONTROL;
        focus->Property.Id = KSPROPERTY_CAMERACONTROL_FOCUS;
        focus->Property.Flags = flags;
        ULONG returned = 0;
        // The record begins with its KSPROPERTY, so it serves as both the property and the data.
        // Only the data length varies with size; the property length stays whole.
        return m_control->KsProperty(&focus->Property, sizeof(KSPROPERTY_CAMERACONTROL_S), focus, size, &returned);
    }
    HRESULT SetFocus(ULONG mode, LONG value, ULONG size = sizeof(KSPROPERTY_CAMERACONTROL_S))
    {
        KSPROPERTY_CAMERACONTROL_S focus{};
        focus.Value = value;
        focus.Flags = mode;
        return Focus(KSPROPERTY_TYPE_SET, &focus, size);
    }
    KSPROPERTY_CAMERACONTROL_S GetFocus()
    {
        KSPROPERTY_CAMERACONTROL_S focus{};
        EXPECT_EQ(S_OK, Focus(KSPROPERTY_TYPE_GET, &focus));
        return focus;
    }
    // Frames until the lens answers the position, at most eight.
    int FramesUntil(LONG position)
    {
        for (int frames = 0; frames <= 8; ++frames)
        {
            // The position is read before a frame is pulled, so 0 means the lens was already there
            // and 3 means it arrived after three pulls. The -1 for a lens that never arrives fails
            // the callers' lower bound of 1.
            if (GetFocus().Value == position)
                return frames;
            NextFrame();
        }
        return -1;
    }
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> m_source;
    ComPtr<IKsControl> m_control;
};

TEST_F(SimCameraFocus, AManualPositionMovesTheLensOnceTheFramesUnderWayHaveGone)
{
    const KSPROPERTY_CAMERACONTROL_S start = GetFocus();
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO), start.Flags);
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO | KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL),
              start.Capabilities);
    NextFrame();
    ASSERT_EQ(S_OK, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, 600));
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL), GetFocus().Flags);
    const int frames = FramesUntil(600);
    EXPECT_GE(frames, 1) << "a lens command applies to a frame not yet under way";
    EXPECT_LE(frames, 4);
    // The ends of the voice coil's range, and one past each.
    ASSERT_EQ(S_OK, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, kSim3ALensTop));
    EXPECT_GE(FramesUntil(kSim3ALensTop), 1);
    // Position 0 is the last one accepted in this test: the two refused writes after it must leave
    // the lens there for the final check.
    ASSERT_EQ(S_OK, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, 0));
    EXPECT_GE(FramesUntil(0), 1);
    EXPECT_EQ(E_INVALIDARG, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, kSim3ALensTop + 1));
    EXPECT_EQ(E_INVALIDARG, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, -1));
    // Back to automatic: the lens stays where it is until the 3A moves it.
    ASSERT_EQ(S_OK, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO, 900));
    const KSPROPERTY_CAMERACONTROL_S back = GetFocus();
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO), back.Flags);
    NextFrame();
    NextFrame();
    NextFrame();
    EXPECT_EQ(0, GetFocus().Value);
}

TEST_F(SimCameraFocus, ARecordTooShortOrWithoutAModeIsRefused)
{
    EXPECT_EQ(E_INVALIDARG,
              SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, 300, sizeof(KSPROPERTY_CAMERACONTROL_S) - 1));
    EXPECT_EQ(E_INVALIDARG, SetFocus(0, 300));
    EXPECT_EQ(E_INVALIDARG,
              SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL | KSPROPERTY_CAMERACONTROL_FLAGS_AUTO, 300));
    // None of the refused writes may have switched the mode to manual.
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO), GetFocus().Flags);
}
} // namespace
