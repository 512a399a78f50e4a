// The transform's 3A control of a use case about to be built, the still counts its still-denoise request gives, and
// the suspend bits the transform writes into the effects object.
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIYoqa.h"
#include "hal/HalCallback.h"
#include "hal/StreamRequest.h"
#include "mft_simfixture.h"

#include <platform/cfgmgr.h>
#include <platform/d3d11.h>
#include <platform/dxgi.h>

namespace
{
// The controller's mode before a control: a value no request carries, so a refused control is seen to keep it.
constexpr UINT8 kUntouched = 0x5A;

class ThreeAControlTest : public InitialisedSimTest
{
  protected:
    void TearDown() override
    {
        m_mft->SetD3D11Devices(nullptr, nullptr, 0);
        m_mft->Shutdown();
        SimInitTest::TearDown();
    }
    // The configuration word is the use-case kind of the stream configuration applied last.
    void ApplyConfigurationWord(UINT32 word)
    {
        DriverStreamSettings block = {};
        block.useCaseId = word;
        ASSERT_TRUE(m_mft->ApplyStreamSettings(&block, nullptr, 0, nullptr, 1, 0));
        ASSERT_EQ(word, m_mft->GetPendingUseCaseKind());
    }
    // The still-denoise mode word: the still condition the controller chose for the still.
    void TakeMode(UINT8 mode)
    {
        m_controller->SetStillDenoiseModeWord(mode);
    }
};

TEST(ThreeAControlWithoutController, IsRefused)
{
    TestMft *mft = new TestMft();
    mft->AddRef();
    StreamRequest request = {};
    request.stillTnr7Path = 1;
    EXPECT_FALSE(mft->Apply3AControl(&request));
    mft->Release();
}

// The record stream alone (configuration word 2), a driver that restricts the 3A control and a missing
// configuration take no control: the controller keeps its still-denoise request byte. Words 1 and 3 either side of 2
// do.
TEST_F(ThreeAControlTest, TakesTheStillDenoiseRequestWhereTheConfigurationAllows)
{
    const struct
    {
        UINT32 word;
        ULONG restricted;
        bool configuration;
        UINT8 request;
        bool taken;
    } rows[] = {
        {1, 0, true, 1, true},   {3, 0, true, 3, true}, {2, 0, true, 1, false}, {1, 1, true, 1, false},
        {1, 0, false, 1, false}, {0, 0, true, 0, true}, {1, 0, true, 4, true},  {5, 0, true, 2, true},
    };
    for (const auto &r : rows)
    {
        ASSERT_NO_FATAL_FAILURE(SetKnob(ORVEX_SIMCAMERA_RESTRICTED, r.restricted));
        ASSERT_NO_FATAL_FAILURE(ApplyConfigurationWord(r.word));
        m_controller->SetStillDenoiseRequest(kUntouched);
        StreamRequest request = {};
        request.stillTnr7Path = r.request;
        EXPECT_EQ(r.taken, m_mft->Apply3AControl(r.configuration ? &request : nullptr))
            << r.word << " " << r.restricted << " " << r.configuration;
        EXPECT_EQ(r.taken ? r.request : kUntouched, m_controller->GetStillDenoiseRequest())
            << r.word << " " << r.restricted << " " << r.configuration;
    }
    SetKnob(ORVEX_SIMCAMERA_RESTRICTED, 0);
}

// A still request of modes 1 and 2 asks for five frames, any other mode for one; a multi-frame capture that failed
// asks again for one more frame in modes 1 to 4 and empties the pending frame ids, not in 0 or 5.
TEST_F(ThreeAControlTest, TheStillDenoiseModeGivesTheStillFrameCounts)
{
    const struct
    {
        UINT8 mode;
        ULONG requested;
        ULONG afterFailure;
    } rows[] = {{0, 1, 0}, {1, 5, 1}, {2, 5, 1}, {3, 1, 1}, {4, 1, 1}, {5, 1, 0}};
    for (const auto &r : rows)
    {
        ASSERT_NO_FATAL_FAILURE(TakeMode(r.mode));
        m_mft->m_stillFramesRequested = 0;
        ASSERT_EQ(S_OK, m_mft->OnStillCaptureRequest(nullptr));
        EXPECT_EQ(r.requested, m_mft->GetStillFramesRequested()) << int(r.mode);

        m_mft->m_stillFramesRequested = 0;
        CallbackParams failed = {};
        failed.type = HAL_REQUEST_STILL_FAILED;
        EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &failed)) << int(r.mode);
        EXPECT_EQ(r.afterFailure, m_mft->GetStillFramesRequested()) << int(r.mode);
    }
    m_mft->m_stillFramesRequested = 0;
}

// The request byte only says the graph has the still TNR7 road: a still takes what the mode word (the condition the
// controller chose) says, whatever the byte holds. A byte of 1 read as the mode would have asked for five frames.
TEST_F(ThreeAControlTest, TheStillFramesFollowTheModeWordNotTheRequestByte)
{
    const struct
    {
        UINT8 request;
        UINT8 modeWord;
        UINT32 burst;
        ULONG requested;
        UINT32 stillPinTnr7;
    } rows[] = {{1, 0, 5, 1, 0}, {1, 3, 5, 5, 1}, {3, 0, 5, 1, 0}, {0, 3, 4, 4, 1}, {2, 1, 5, 5, 0}};
    const UINT32 kept = m_controller->GetStillTnrFrameCount();
    for (const auto &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "byte " << int(r.request) << " mode word " << int(r.modeWord));
        ASSERT_NO_FATAL_FAILURE(ApplyConfigurationWord(1));
        StreamRequest request = {};
        request.stillTnr7Path = r.request;
        ASSERT_TRUE(m_mft->Apply3AControl(&request));
        ASSERT_EQ(r.request, m_controller->GetStillDenoiseRequest());
        TakeMode(r.modeWord);
        // The still pin goes on GPU TNR7 only with the session open, which the test opens for it.
        m_mft->m_stillDenoiseOpen = 1;
        m_controller->SetStillTnrFrameCount(r.burst);
        m_mft->m_stillFramesRequested = 0;
        ASSERT_EQ(S_OK, m_mft->OnStillCaptureRequest(nullptr));
        EXPECT_EQ(r.requested, m_mft->GetStillFramesRequested());
        COutPin *still = m_mft->FindOutPin(2);
        ASSERT_NE(still, nullptr);
        EXPECT_EQ(r.stillPinTnr7, still->GetChainFlag(2));
    }
    m_controller->SetStillTnrFrameCount(kept);
    TakeMode(0);
    m_mft->m_stillDenoiseOpen = 0;
    m_mft->m_stillFramesRequested = 0;
}

// A still with temporal denoising (mode 3) asks for its whole burst: the burst length when it is above 1, one frame
// otherwise; other modes do not look at it.
TEST_F(ThreeAControlTest, AStillTnrRequestAsksForItsWholeBurst)
{
    const struct
    {
        UINT8 mode;
        UINT32 burst;
        ULONG requested;
    } rows[] = {{3, 5, 5}, {3, 2, 2}, {3, 1, 1}, {3, 0, 1}, {4, 5, 1}, {0, 5, 1}};
    const UINT32 kept = m_controller->GetStillTnrFrameCount();
    for (const auto &r : rows)
    {
        ASSERT_NO_FATAL_FAILURE(TakeMode(r.mode));
        m_controller->SetStillTnrFrameCount(r.burst);
        m_mft->m_stillFramesRequested = 0;
        ASSERT_EQ(S_OK, m_mft->OnStillCaptureRequest(nullptr));
        EXPECT_EQ(r.requested, m_mft->GetStillFramesRequested()) << int(r.mode) << " burst " << r.burst;
    }
    m_controller->SetStillTnrFrameCount(kept);
    m_mft->m_stillFramesRequested = 0;
}

// With the controller's frame-skip flag set, a failed multi-frame capture of modes 1 to 4 takes one frame off the
// skip count; without the flag, or in the other modes, the count stays.
TEST_F(ThreeAControlTest, AFailedCaptureTakesAFrameOffTheSkipCountWhileFramesAreSkipped)
{
    const struct
    {
        UINT8 mode;
        BYTE flag;
        ULONG after;
    } rows[] = {{1, 1, 2}, {4, 1, 2}, {1, 0, 3}, {0, 1, 3}, {5, 1, 3}};
    for (const auto &r : rows)
    {
        ASSERT_NO_FATAL_FAILURE(TakeMode(r.mode));
        m_controller->SetFrameSkipFlag(r.flag);
        m_mft->m_frameSkipCount = 3;
        CallbackParams failed = {};
        failed.type = HAL_REQUEST_STILL_FAILED;
        EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &failed)) << int(r.mode);
        EXPECT_EQ(r.after, m_mft->GetFrameSkipCount()) << int(r.mode) << " flag " << int(r.flag);
    }
    m_controller->SetFrameSkipFlag(0);
    m_mft->m_frameSkipCount = 0;
    m_mft->m_stillFramesRequested = 0;
}

// A device on the first display adapter of the given vendor, or null when none is present.
ComPtr<ID3D11Device> DeviceOfVendor(UINT vendor)
{
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory.GetAddressOf()))))
        return nullptr;
    for (UINT i = 0;; ++i)
    {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(i, adapter.GetAddressOf())))
            return nullptr;
        DXGI_ADAPTER_DESC1 desc{};
        adapter->GetDesc1(&desc);
        if (desc.VendorId != vendor)
            continue;
        ComPtr<ID3D11Device> device;
        if (FAILED(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     device.GetAddressOf(), nullptr, nullptr)))
            return nullptr;
        return device;
    }
}

// The transform's bits of the effects object's suspend word, written when it sets the working pin: bit 0 the
// driver restricts, bit 1 the current device fails the GPU qualification (no device, another vendor's adapter),
// bit 2 an application's frame callback is registered. The controller's bit 3 is left as it is.
TEST_F(ThreeAControlTest, TheSuspendBitsFollowRestrictionDeviceAndFrameCallback)
{
    CAdvCIYoqa *effects = m_mft->Extension()->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    const wchar_t *otherVendor = L"PCI\\VEN_1234&DEV_0001\\7";
    ASSERT_EQ(ERROR_SUCCESS, OrvexDeviceAdd(otherVendor, ORVEX_GUID_DEVCLASS_DISPLAY));
    ComPtr<ID3D11Device> qualified = DeviceOfVendor(0x7E3D);
    ComPtr<ID3D11Device> unqualified = DeviceOfVendor(0x1234);
    ASSERT_NE(nullptr, qualified);
    ASSERT_NE(nullptr, unqualified);
    enum Device
    {
        None,
        Qualified,
        Unqualified
    };
    const struct
    {
        ULONG restricted;
        Device device;
        UINT32 registered;
        UINT32 bits;
    } rows[] = {
        {0, Qualified, 0, 0},   {1, Qualified, 0, 1},   {0, None, 0, 2},
        {0, Unqualified, 0, 2}, {0, Qualified, 1, 4},   {1, None, 1, 7},
        {1, Unqualified, 0, 3}, {0, Unqualified, 1, 6}, {0, Qualified, 0, 0},
    };
    effects->SetControlBits(kYoqaControlPrivacy, kYoqaControlPrivacy);
    for (const auto &r : rows)
    {
        ASSERT_NO_FATAL_FAILURE(SetKnob(ORVEX_SIMCAMERA_RESTRICTED, r.restricted));
        ID3D11Device *device = r.device == Qualified     ? qualified.Get()
                               : r.device == Unqualified ? unqualified.Get()
                                                         : nullptr;
        m_mft->SetD3D11Devices(device, nullptr, 0);
        m_mft->m_externalFrameCallbackRegistered = r.registered;
        m_mft->NotifyUseCaseToEffects(1, 0, 0);
        EXPECT_EQ(r.bits | kYoqaControlPrivacy, effects->GetControlBits())
            << r.restricted << " " << r.device << " " << r.registered;
    }
    m_mft->m_externalFrameCallbackRegistered = 0;
    SetKnob(ORVEX_SIMCAMERA_RESTRICTED, 0);
    effects->SetControlBits(0, kYoqaControlPrivacy);
    OrvexDeviceSetPresent(otherVendor, FALSE);
}

// The first device the pipeline hands the transform decides whether the 3A side may use the GPU: one on another
// vendor's adapter clears the controller's GPU-available flag; a later device, with one already current, does not.
TEST_F(ThreeAControlTest, AnUnqualifiedFirstDeviceTellsThe3ASideThereIsNoGpu)
{
    const wchar_t *otherVendor = L"PCI\\VEN_1234&DEV_0001\\8";
    ASSERT_EQ(ERROR_SUCCESS, OrvexDeviceAdd(otherVendor, ORVEX_GUID_DEVCLASS_DISPLAY));
    ComPtr<ID3D11Device> qualified = DeviceOfVendor(0x7E3D);
    ComPtr<ID3D11Device> unqualified = DeviceOfVendor(0x1234);
    ASSERT_NE(nullptr, qualified);
    ASSERT_NE(nullptr, unqualified);
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    const struct
    {
        const char *name;
        ID3D11Device *current;
        ID3D11Device *handed;
        BYTE available;
    } cases[] = {{"qualified first device", nullptr, qualified.Get(), 1},
                 {"unqualified first device", nullptr, unqualified.Get(), 0},
                 {"unqualified device after another", qualified.Get(), unqualified.Get(), 1}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->SetGpuAvailable(1);
        m_mft->SetD3D11Devices(c.current, nullptr, 0);
        UINT token = 0;
        ComPtr<IMFDXGIDeviceManager> manager;
        ASSERT_EQ(S_OK, MFCreateDXGIDeviceManager(&token, manager.GetAddressOf()));
        ASSERT_EQ(S_OK, manager->ResetDevice(c.handed, token));
        m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get()));
        EXPECT_EQ(c.available, controller->GetGpuAvailable());
        m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0);
        m_mft->SetD3D11Devices(nullptr, nullptr, 0);
    }
    OrvexDeviceSetPresent(otherVendor, FALSE);
}
} // namespace
