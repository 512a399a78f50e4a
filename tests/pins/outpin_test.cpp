// The output pin core: queues and states, ProcessOutput, type changes with their flush order, pools and copies.
#include "../ctrl3a/ks_control_stub.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "pins/bufferlock.h"
#include "pins/gfxpelox.h"
#include "pins/inpin.h"
#include "pins/outpin.h"
#include "pins_fixture.h"

#include <cstring>

namespace
{

// A driver control answering the surface-layout property.
class FakeDriver final : public IKsControl
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void **) override
    {
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
    STDMETHODIMP KsProperty(PKSPROPERTY p, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        if (p->Set != DMFT_DRIVER_PRIVATE_PROPERTY_SET || p->Id != 13 || length < 4)
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        std::memcpy(data, &layout, 4);
        *returned = 4;
        return S_OK;
    }
    STDMETHODIMP KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    UINT32 layout = 2;
};

class OutPinTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        MFCreateAttributes(attributes.ReleaseAndGetAddressOf(), 1);
        in = new TestInPin(PIN_CATEGORY_PREVIEW, attributes.Get(), 0, &owner, nullptr);
        in->AddRef();
        out = new COutPin(0, &owner, nullptr, nullptr);
        out->AddRef();
        out->AddInputQueue(0);
        out->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 64, 32).Get());
        out->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 128, 64).Get());
    }
    void TearDown() override
    {
        out->Release();
        in->Release();
        EXPECT_EQ(1u, owner.refs.load());
    }
    // Hands a sample to the pin the way an input pin does: a reference travels with it.
    HRESULT Offer(IMFSample *sample)
    {
        sample->AddRef();
        HRESULT hr = out->Enqueue(sample, in);
        if (FAILED(hr))
            sample->Release();
        return hr;
    }
    FakeOwner owner;
    ComPtr<IMFAttributes> attributes;
    CInPin *in = nullptr;
    COutPin *out = nullptr;
};

TEST_F(OutPinTest, EnqueueNeedsRunAndAType)
{
    ComPtr<IMFSample> sample = MakeMemorySample(16);
    EXPECT_EQ(DMFT_E_PIN_NOT_RUNNING, Offer(sample.Get()));
    out->SetState(2);
    EXPECT_EQ(MF_E_NOTACCEPTING, Offer(sample.Get()));
    EXPECT_EQ(1u, RefCount(sample.Get()));
    ASSERT_EQ(S_OK, out->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2));
    ASSERT_EQ(S_OK, Offer(sample.Get()));
    EXPECT_EQ(1u, out->GetQueuedCount(0));
    UINT64 tag = 0;
    EXPECT_EQ(S_OK, sample->GetUINT64(DMFT_SAMPLE_OUTPUT_PIN_TAG, &tag));
    EXPECT_EQ(reinterpret_cast<UINT64>(out), tag);
    IMFSample *queued = out->DequeueInput(0);
    EXPECT_EQ(sample.Get(), queued);
    queued->Release();
    EXPECT_EQ(1u, RefCount(sample.Get()));
}

// A pin reports 2 while running and 0 in every other state, paused included, and refuses samples there.
TEST_F(OutPinTest, OnlyARunningPinReportsItsStateAndTakesSamples)
{
    ASSERT_EQ(S_OK, out->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2));
    ComPtr<IMFSample> sample = MakeMemorySample(16);
    const struct
    {
        UINT32 state;
        UINT32 reported;
        HRESULT offer;
    } cases[] = {
        {1, 0, DMFT_E_PIN_NOT_RUNNING}, {3, 0, DMFT_E_PIN_NOT_RUNNING}, {0, 0, DMFT_E_PIN_NOT_RUNNING}, {2, 2, S_OK}};
    for (const auto &c : cases)
    {
        out->SetState(c.state);
        EXPECT_EQ(c.reported, out->GetState()) << c.state;
        EXPECT_EQ(c.offer, Offer(sample.Get())) << c.state;
    }
    IMFSample *queued = out->DequeueInput(0);
    ASSERT_EQ(sample.Get(), queued);
    queued->Release();
}

TEST_F(OutPinTest, ProcessOutputHandsOutReadySamplesUntagged)
{
    MFT_OUTPUT_DATA_BUFFER buffer{};
    DWORD status = 0;
    EXPECT_EQ(DMFT_E_PIN_NOT_RUNNING, out->ProcessOutput(0, &buffer, &status));
    ASSERT_EQ(S_OK, out->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2));
    ASSERT_EQ(S_OK, out->ProcessOutput(0, &buffer, &status));
    EXPECT_EQ(nullptr, buffer.pSample);
    EXPECT_EQ(static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE), buffer.dwStatus);

    ComPtr<IMFSample> first = MakeMemorySample(16), second = MakeMemorySample(16);
    first->SetUINT64(DMFT_SAMPLE_INPUT_PIN_TAG, 1);
    first->SetUINT64(DMFT_SAMPLE_OUTPUT_PIN_TAG, 2);
    second->SetSampleTime(1234);
    out->AddReadySample(first.Get());
    out->AddReadySample(second.Get());
    ASSERT_EQ(S_OK, out->ProcessOutput(0, &buffer, &status));
    ASSERT_EQ(first.Get(), buffer.pSample);
    EXPECT_EQ(0u, buffer.dwStatus);
    UINT32 discontinuity = 0;
    EXPECT_EQ(S_OK, first->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity));
    LONGLONG time = 0;
    EXPECT_EQ(S_OK, first->GetSampleTime(&time)) << "stamped with the system time";
    UINT64 tag = 0;
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, first->GetUINT64(DMFT_SAMPLE_INPUT_PIN_TAG, &tag));
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, first->GetUINT64(DMFT_SAMPLE_OUTPUT_PIN_TAG, &tag));
    buffer.pSample->Release();
    ASSERT_EQ(S_OK, out->ProcessOutput(0, &buffer, &status));
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, second->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity));
    second->GetSampleTime(&time);
    EXPECT_EQ(1234, time);
    buffer.pSample->Release();
}

TEST_F(OutPinTest, TypeChangesFlushBeforeARiseAndAfterAFall)
{
    ASSERT_EQ(S_OK, out->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 0));
    struct Step
    {
        UINT32 requested;
        bool queuedAtTransformCall; // whether the sample was still queued when the transform was called
        UINT32 state;
    } steps[] = {{2, false, 2}, {0, true, 0}, {2, false, 2}, {2, true, 2}};
    for (const Step &step : steps)
    {
        if (out->GetState() == 2)
            Offer(MakeMemorySample(16).Get());
        else
        {
            out->SetState(2);
            Offer(MakeMemorySample(16).Get());
            out->SetState(0);
        }
        bool queued = false;
        owner.onChange = [&] { queued = out->GetQueuedCount(0) != 0; };
        ASSERT_EQ(S_OK, out->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 128, 64).Get(), step.requested));
        EXPECT_EQ(step.queuedAtTransformCall, queued) << step.requested;
        EXPECT_EQ(0u, out->GetQueuedCount(0));
        EXPECT_EQ(step.state, out->GetState());
        EXPECT_EQ(128u, out->GetWidth());
    }
    owner.onChange = nullptr;
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, out->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_YUY2, 64, 32).Get(), 2));
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, out->ChangeMediaTypeEx(nullptr, 3));
    owner.changeResult = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, out->ChangeMediaTypeEx(nullptr, 2));
    ASSERT_FALSE(owner.events.empty());
    EXPECT_EQ(0u, owner.events.back().streamId);
}

// A pin takes the full type of a change, except a YUY2 or JPEG pin: that one keeps the type (and size) the
// transform's output state change set before the change; only its state moves.
TEST_F(OutPinTest, Yuy2AndJpegPinsKeepTheirTypeAcrossAChange)
{
    const struct
    {
        const char *name;
        GUID subtype;
        UINT32 format;
        bool takes;
    } cases[] = {{"nv12", MFVideoFormat_NV12, 4, true},
                 {"yuy2", MFVideoFormat_YUY2, 6, false},
                 {"jpeg", MFImageFormat_JPEG, 7, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        auto type = [&](UINT32 width, UINT32 height) {
            ComPtr<IMFMediaType> made = MakeVideoType(c.subtype, width, height);
            if (c.subtype == MFImageFormat_JPEG)
                made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Image);
            return made;
        };
        COutPin *pin = new COutPin(1, &owner, nullptr, nullptr);
        pin->AddRef();
        pin->AddMediaType(nullptr, type(640, 480).Get());
        pin->AddMediaType(nullptr, type(1280, 720).Get());
        ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(type(640, 480).Get(), 2));
        EXPECT_EQ(640u, pin->GetWidth()) << "a pin without a type takes the first";
        EXPECT_EQ(c.format, pin->GetFormatId());
        ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(type(1280, 720).Get(), 0));
        EXPECT_EQ(0u, pin->GetState());
        EXPECT_EQ(c.takes ? 1280u : 640u, pin->GetWidth());
        EXPECT_EQ(c.takes ? 720u : 480u, pin->GetHeight());
        EXPECT_EQ(c.format, pin->GetFormatId());
        pin->Release();
    }
}

TEST_F(OutPinTest, PoolsReuseSamplesAndStopAtFifteen)
{
    ASSERT_EQ(S_OK, out->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2));
    ComPtr<IMFSample> input = MakeMemorySample(64 * 48);
    std::vector<IMFSample *> held;
    for (int i = 0; i < 15; ++i)
    {
        IMFSample *sample = nullptr;
        ASSERT_EQ(S_OK, out->AllocateOutputSample(input.Get(), &sample, 6, nullptr, FALSE));
        held.push_back(sample);
    }
    IMFSample *sixteenth = nullptr;
    EXPECT_EQ(E_FAIL, out->AllocateOutputSample(input.Get(), &sixteenth, 6, nullptr, FALSE));
    EXPECT_EQ(nullptr, sixteenth);
    EXPECT_EQ(64u * 32 * 3 / 2, out->GetOutputLength(6));
    IMFSample *freed = held[4];
    freed->Release();
    IMFSample *reused = nullptr;
    ASSERT_EQ(S_OK, out->AllocateOutputSample(input.Get(), &reused, 6, nullptr, FALSE));
    EXPECT_EQ(freed, reused) << "the sample only the pool held is handed out again";
    held[4] = reused;
    EXPECT_EQ(E_INVALIDARG, out->AllocateOutputSample(input.Get(), &reused, 7, nullptr, FALSE));
    EXPECT_EQ(15u, out->GetPoolCount(6));

    // Releasing the pools leaves what the application holds valid.
    out->ReleaseSamplePools(COutPin::kAllPools);
    EXPECT_EQ(0u, out->GetPoolCount(6));
    for (IMFSample *sample : held)
    {
        DWORD count = 0;
        EXPECT_EQ(S_OK, sample->GetBufferCount(&count));
        EXPECT_EQ(0u, sample->Release()) << "the application was the last holder";
    }
}

TEST_F(OutPinTest, GpuCopiesKeepEachSidesPitch)
{
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.ReleaseAndGetAddressOf(), nullptr, nullptr));
    owner.device = device.Get();
    CAdvCIExtControl *extension = CAdvCIExtControl::Create();
    extension->SetMediaBufferCache(CMediaBufferCache::Create(device.Get()), &CMediaBufferCache::Destroy);
    COutPin *pin = new COutPin(0, &owner, nullptr, extension);
    pin->AddRef();
    pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 100, 20).Get());
    ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 100, 20).Get(), 2));

    // A CPU NV12 frame with rows of 128 bytes goes to a texture whose rows are longer still.
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK,
              MFCreate2DMediaBuffer(100, 20, MAKEFOURCC('N', 'V', '1', '2'), FALSE, buffer.ReleaseAndGetAddressOf()));
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    ComPtr<IMF2DBuffer> twoD;
    buffer.As(&twoD);
    twoD->Lock2D(&scan0, &pitch);
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 100; ++col)
            scan0[row * pitch + col] = static_cast<BYTE>(row * 3 + col);
    twoD->Unlock2D();
    ComPtr<IMFSample> input;
    MFCreateSample(input.ReleaseAndGetAddressOf());
    input->AddBuffer(buffer.Get());
    input->SetSampleTime(77);
    input->SetSampleDuration(5);
    IMFSample *gpu = nullptr;
    ASSERT_EQ(S_OK, pin->CopyToGpuSample(input.Get(), &gpu));
    ComPtr<IMFMediaBuffer> gpuBuffer;
    gpu->GetBufferByIndex(0, gpuBuffer.ReleaseAndGetAddressOf());
    ComPtr<IMFDXGIBuffer> dxgi;
    ASSERT_EQ(S_OK, gpuBuffer.As(&dxgi));
    ComPtr<ID3D11Texture2D> texture;
    dxgi->GetResource(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf()));
    BYTE *memory = nullptr;
    UINT texturePitch = 0;
    OrvexD3D11GetTextureMemory(texture.Get(), &memory, &texturePitch, nullptr);
    ASSERT_NE(static_cast<UINT>(pitch), texturePitch);
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 100; ++col)
            ASSERT_EQ(static_cast<BYTE>(row * 3 + col), memory[row * texturePitch + col]) << row << "," << col;
    LONGLONG time = 0;
    gpu->GetSampleTime(&time);
    EXPECT_EQ(77, time);
    D3D11_TEXTURE2D_DESC uploadDesc{};
    texture->GetDesc(&uploadDesc);
    EXPECT_EQ(static_cast<UINT>(D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE), uploadDesc.MiscFlags)
        << "a device the GPU engine did not make: shared";

    // And back: a pooled memory sample receives the frame row by row.
    IMFSample *cpu = nullptr;
    ComPtr<IMFSample> plainInput = MakeMemorySample(100 * 30);
    ASSERT_EQ(S_OK, pin->AllocateOutputSample(plainInput.Get(), &cpu, 5, nullptr, FALSE));
    ASSERT_EQ(S_OK, pin->CopyNv12Frame(gpu, cpu));
    ComPtr<IMFMediaBuffer> cpuBuffer;
    cpu->GetBufferByIndex(0, cpuBuffer.ReleaseAndGetAddressOf());
    BYTE *data = nullptr;
    cpuBuffer->Lock(&data, nullptr, nullptr);
    EXPECT_EQ(static_cast<BYTE>(19 * 3 + 99), data[19 * 100 + 99]);
    EXPECT_EQ(static_cast<BYTE>(29 * 3 + 5), data[29 * 100 + 5]);
    cpuBuffer->Unlock();
    cpu->Release();
    gpu->Release();
    pin->Release();
    extension->Release();
}

// An upload texture on the device the GPU engine made for itself (the transform adopted it) is not shared; on any
// other device it is, also on the transform's own device handed to the engine.
TEST(OutPinUpload, SharedUnlessOnTheGpuEnginesDevice)
{
    ComPtr<ID3D11Device> device, other;
    for (ComPtr<ID3D11Device> *d : {&device, &other})
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          d->ReleaseAndGetAddressOf(), nullptr, nullptr));
    struct Case
    {
        const char *name;
        ID3D11Device *engineDevice;
        bool engine;
        UINT misc;
    } cases[] = {
        {"no engine", nullptr, false, D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE},
        {"engine on another device", other.Get(), true,
         D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE},
        {"engine given the transform's device", device.Get(), true,
         D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE},
        {"the engine's own device, adopted by the transform", nullptr, true, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeOwner owner;
        CGfxPelox *engine = c.engine ? new CGfxPelox(c.engineDevice, &owner, nullptr) : nullptr;
        owner.device = engine != nullptr && c.engineDevice == nullptr ? engine->GetDevice() : device.Get();
        ASSERT_NE(nullptr, owner.device);
        CAdvCIExtControl *extension = CAdvCIExtControl::Create();
        extension->SetMediaBufferCache(CMediaBufferCache::Create(owner.device), &CMediaBufferCache::Destroy);
        owner.gfx = engine;
        COutPin *pin = new COutPin(0, &owner, nullptr, extension);
        pin->AddRef();
        pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 64, 32).Get());
        ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2));
        ComPtr<IMFSample> input = MakeMemorySample(64 * 48);
        input->SetSampleTime(1);
        input->SetSampleDuration(1);
        IMFSample *gpu = nullptr;
        ASSERT_EQ(S_OK, pin->CopyToGpuSample(input.Get(), &gpu));
        ComPtr<IMFMediaBuffer> buffer;
        gpu->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf());
        ComPtr<IMFDXGIBuffer> dxgi;
        ASSERT_EQ(S_OK, buffer.As(&dxgi));
        ComPtr<ID3D11Texture2D> texture;
        dxgi->GetResource(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf()));
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        EXPECT_EQ(c.misc, desc.MiscFlags);
        gpu->Release();
        pin->Release();
        owner.gfx = nullptr;
        delete engine;
        extension->Release();
    }
}

// Starting a stream hands its surface-layout value to the 3A controller, as a refresh does.
TEST(OutPinSurfaceLayout, ReachesThe3AController)
{
    StartableDriverStub stub;
    ComPtr<IAdvCIExtControl> control;
    BYTE module[1212] = {};
    BYTE mode[64] = {};
    ASSERT_LE(S_OK, CreateAdvCIExtControl(control.GetAddressOf(), &stub, nullptr, module, mode, nullptr));
    auto *extension = static_cast<CAdvCIExtControl *>(control.Get());
    CAdvCI3A *controller = extension->Get3AControl();
    ASSERT_NE(nullptr, controller);
    FakeOwner owner;
    FakeDriver driver;
    owner.driverControl = &driver;
    COutPin *pin = new COutPin(1, &owner, nullptr, extension);
    pin->AddRef();
    pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 64, 32).Get());
    driver.layout = 2;
    ASSERT_TRUE(pin->StartStreaming());
    EXPECT_EQ(2u, controller->GetStreamFormatMode(1));
    driver.layout = 1;
    pin->RefreshSurfaceLayout();
    EXPECT_EQ(1u, controller->GetStreamFormatMode(1));
    pin->StopStreaming();
    pin->Release();
}

TEST_F(OutPinTest, SurfaceLayoutAndInternalTypes)
{
    FakeDriver driver;
    owner.driverControl = &driver;
    EXPECT_EQ(2u, out->QuerySurfaceLayout(0));
    EXPECT_TRUE(out->IsNonLinearSurface());
    owner.settings[58] = 1;
    EXPECT_FALSE(out->IsNonLinearSurface());
    EXPECT_EQ(0u, out->QuerySurfaceLayout(3));
    driver.layout = 1;
    out->SetSurfaceLayoutOverride(1);
    EXPECT_EQ(2u, out->QuerySurfaceLayout(1));

    ComPtr<IMFMediaType> h264 = MakeVideoType(MFVideoFormat_H264, 64, 32);
    out->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, PINNAME_VIDEO_CAPTURE);
    ComPtr<IMFMediaType> internal;
    internal.Attach(out->GetInternalMediaType(h264.Get()));
    EXPECT_EQ(h264.Get(), internal.Get()) << "no preview encoder: unchanged";
    owner.settings[51] = 1;
    internal.Attach(out->GetInternalMediaType(h264.Get()));
    GUID subtype{};
    internal->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_EQ(MFVideoFormat_NV12, subtype);
}

TEST_F(OutPinTest, StartAndStopStreaming)
{
    COutPin *video = new COutPin(1, &owner, nullptr, nullptr);
    video->AddRef();
    video->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 64, 32).Get());
    EXPECT_TRUE(video->StartStreaming()) << "the first offered type is adopted";
    EXPECT_EQ(2u, video->GetState());
    EXPECT_EQ(1u, owner.driverVideoFlag);
    ASSERT_FALSE(owner.changes.empty());
    EXPECT_EQ(2u, owner.changes.back().state);
    EXPECT_TRUE(video->StartStreaming()) << "already running";
    IMFSample *pooled = nullptr;
    ASSERT_EQ(S_OK, video->AllocateOutputSample(MakeMemorySample(64 * 48).Get(), &pooled, 0, nullptr, FALSE));
    video->StopStreaming();
    EXPECT_EQ(0u, video->GetState());
    EXPECT_EQ(0u, owner.changes.back().state);
    EXPECT_EQ(0u, video->GetPoolCount(0));
    EXPECT_EQ(0u, pooled->Release());
    video->Release();
}

} // namespace
