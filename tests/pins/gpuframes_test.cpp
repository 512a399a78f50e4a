// Frames on the GPU: a driver frame in CPU memory uploaded into a texture of the pin's size, and the rotation run on
// such a frame, which turns it in its own texture.
#include "encoding/mjpegencoder.h"
#include "features/AdvCIExtControl.h"
#include "pins/bufferlock.h"
#include "pins/captureoutpin.h"
#include "pins/imageoutpin.h"
#include "pins_fixture.h"

#include <platform/d3d11.h>
#include <platform/files.h>
#include <platform/mf_dxgi.h>
#include <platform/registry.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A frame of w x h: luma and chroma bytes as functions of the sample position.
BYTE LumaOf(UINT32 x, UINT32 y)
{
    return static_cast<BYTE>(3 * x + 7 * y);
}
BYTE ChromaOf(UINT32 byte, UINT32 row)
{
    return static_cast<BYTE>(128 + 5 * byte + 11 * row);
}

ComPtr<IMFSample> CpuFrame(UINT32 w, UINT32 h)
{
    ComPtr<IMFSample> sample = MakeMemorySample(w * h * 3 / 2);
    ComPtr<IMFMediaBuffer> buffer;
    sample->GetBufferByIndex(0, buffer.GetAddressOf());
    BYTE *data = nullptr;
    EXPECT_EQ(S_OK, buffer->Lock(&data, nullptr, nullptr));
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x)
            data[y * w + x] = LumaOf(x, y);
    for (UINT32 row = 0; row < h / 2; ++row)
        for (UINT32 byte = 0; byte < w; ++byte)
            data[w * h + row * w + byte] = ChromaOf(byte, row);
    buffer->Unlock();
    buffer->SetCurrentLength(w * h * 3 / 2);
    sample->SetSampleTime(4242);
    sample->SetSampleDuration(333333);
    return sample;
}

// The frame a texture holds, packed: w x h luma, then the chroma rows that follow the texture's own luma rows.
std::vector<BYTE> TextureFrame(IMFSample *sample, UINT32 w, UINT32 h, D3D11_TEXTURE2D_DESC *pDesc = nullptr)
{
    std::vector<BYTE> frame;
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFDXGIBuffer> dxgi;
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(sample->GetBufferByIndex(0, buffer.GetAddressOf())) || FAILED(buffer.As(&dxgi)) ||
        FAILED(dxgi->GetResource(IID_PPV_ARGS(texture.GetAddressOf()))))
        return frame;
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    if (pDesc != nullptr)
        *pDesc = desc;
    BYTE *memory = nullptr;
    UINT pitch = 0;
    if (FAILED(OrvexD3D11GetTextureMemory(texture.Get(), &memory, &pitch, nullptr)))
        return frame;
    for (UINT32 y = 0; y < h; ++y)
        frame.insert(frame.end(), memory + y * pitch, memory + y * pitch + w);
    for (UINT32 row = 0; row < h / 2; ++row)
        frame.insert(frame.end(), memory + (desc.Height + row) * pitch, memory + (desc.Height + row) * pitch + w);
    return frame;
}

// The CPU frame as it is, and turned by half a turn.
std::vector<BYTE> ExpectedFrame(UINT32 w, UINT32 h, bool turned)
{
    std::vector<BYTE> frame;
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x)
            frame.push_back(turned ? LumaOf(w - 1 - x, h - 1 - y) : LumaOf(x, y));
    for (UINT32 row = 0; row < h / 2; ++row)
        for (UINT32 byte = 0; byte < w; ++byte)
        {
            // A chroma pair turns as one: its U and V stay in order.
            const UINT32 pair = byte / 2, part = byte % 2;
            frame.push_back(turned ? ChromaOf((w / 2 - 1 - pair) * 2 + part, h / 2 - 1 - row) : ChromaOf(byte, row));
        }
    return frame;
}

class GpuFramesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The media runtime the rotation runs on, in the simulated display adapter's driver store.
        m_root =
            std::filesystem::temp_directory_path() / ("orvex_pins_gpu_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
        OrvexSetSysRoot(m_root.c_str());
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        std::string message;
        ASSERT_EQ(ERROR_SUCCESS,
                  OrvexRegLoadText(std::string("Windows Registry Editor Version 5.00\r\n"
                                               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\"
                                               "VEN_7E3D&DEV_0001\\0]\r\n"
                                               "\"ClassGUID\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\"\r\n"
                                               "\"Driver\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\\\\0000\"\r\n"
                                               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                                               "{4d36e968-e325-11ce-bfc1-08002be10318}\\0000]\r\n"
                                               "\"DriverStorePathForVaxokit\"=\"") +
                                       kStoreText + "\"\r\n",
                                   "gpu.reg", &message))
            << message;
        const std::filesystem::path store = OrvexMapPathA(kStore);
        std::filesystem::create_directories(store);
        std::filesystem::copy_file(ORVEX_NUQ_RUNTIME, store / "libnuqhw64.so",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(S_OK, MFStartup(MF_VERSION));
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          device.GetAddressOf(), nullptr, nullptr));
        OrvexD3D11SetCopyLatency(device.Get(), 0);
        owner.device = device.Get();
        extension = CAdvCIExtControl::Create();
        extension->SetMediaBufferCache(CMediaBufferCache::Create(device.Get()), &CMediaBufferCache::Destroy);
    }
    void TearDown() override
    {
        if (pin != nullptr)
        {
            pin->ReleaseSamplePools(COutPin::kAllPools);
            pin->Release();
        }
        extension->Release();
        MFShutdown();
        OrvexRegReset();
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }
    void MakePin(UINT32 w, UINT32 h)
    {
        pin = new COutPin(0, &owner, nullptr, extension);
        pin->AddRef();
        pin->AddInputQueue(0);
        pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, w, h).Get());
        pin->SetState(2);
        ASSERT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, w, h).Get(), 2));
    }

    static constexpr const char *kStore =
        "C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexsimdisplay.inf_amd64_7e3d0001";
    static constexpr const char *kStoreText =
        "C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\orvexsimdisplay.inf_amd64_7e3d0001";
    std::filesystem::path m_root;
    ComPtr<ID3D11Device> device;
    FakeOwner owner;
    CAdvCIExtControl *extension = nullptr;
    COutPin *pin = nullptr;
};

// The rotation of an uploaded frame turns the frame in its own texture, luma and chroma, at heights that are and are
// not a multiple of 16 (the processor's own frame is taller than the pin's then).
TEST_F(GpuFramesTest, AnUploadedFrameIsTurnedInItsOwnTexture)
{
    struct Case
    {
        UINT32 w, h;
    };
    for (const Case &c : {Case{64, 32}, Case{64, 40}, Case{48, 18}})
    {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        owner.settings[125] = 2; // half a turn
        MakePin(c.w, c.h);
        IMFSample *frame = CpuFrame(c.w, c.h).Detach();
        ASSERT_EQ(S_OK, pin->EnsureGpuSample(&frame));
        ComPtr<IMFSample> uploaded;
        uploaded.Attach(frame);
        D3D11_TEXTURE2D_DESC desc{};
        EXPECT_EQ(ExpectedFrame(c.w, c.h, false), TextureFrame(uploaded.Get(), c.w, c.h, &desc));
        EXPECT_EQ(c.w, desc.Width);
        EXPECT_EQ(c.h, desc.Height);

        ComPtr<IMFSample> turned;
        ASSERT_EQ(S_OK, pin->ProcessSampleToOutput(turned.GetAddressOf(), uploaded.Get(), 0));
        EXPECT_EQ(uploaded.Get(), turned.Get()) << "the frame goes on in its own sample";
        EXPECT_EQ(ExpectedFrame(c.w, c.h, true), TextureFrame(turned.Get(), c.w, c.h));
        LONGLONG time = 0;
        EXPECT_EQ(S_OK, turned->GetSampleTime(&time));
        EXPECT_EQ(4242, time);
        pin->ReleaseSamplePools(COutPin::kAllPools);
        pin->Release();
        pin = nullptr;
    }
}

// A pin whose frames were in CPU memory (the GPU upload off until the GPU engine took the pin) turns its first
// uploaded frame as well: the rotation's pool, made of memory samples, gives way to texture samples.
TEST_F(GpuFramesTest, TheFirstUploadedFrameAfterCpuFramesIsTurned)
{
    owner.settings[125] = 2;
    MakePin(64, 40);
    ComPtr<IMFSample> cpu = CpuFrame(64, 40), turned;
    ASSERT_EQ(S_OK, pin->ProcessSampleToOutput(turned.GetAddressOf(), cpu.Get(), 0));
    turned.Reset();
    cpu.Reset();
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        IMFSample *sample = CpuFrame(64, 40).Detach();
        ASSERT_EQ(S_OK, pin->EnsureGpuSample(&sample));
        ComPtr<IMFSample> uploaded;
        uploaded.Attach(sample);
        ASSERT_EQ(S_OK, pin->ProcessSampleToOutput(turned.GetAddressOf(), uploaded.Get(), 0));
        EXPECT_EQ(ExpectedFrame(64, 40, true), TextureFrame(turned.Get(), 64, 40));
        turned.Reset();
    }
    // And back: a CPU frame after the texture ones.
    ComPtr<IMFSample> again = CpuFrame(64, 40);
    ASSERT_EQ(S_OK, pin->ProcessSampleToOutput(turned.GetAddressOf(), again.Get(), 0));
    ComPtr<IMFMediaBuffer> buffer;
    turned->GetBufferByIndex(0, buffer.GetAddressOf());
    BYTE *data = nullptr;
    ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, nullptr));
    const std::vector<BYTE> expected = ExpectedFrame(64, 40, true);
    EXPECT_EQ(expected, std::vector<BYTE>(data, data + expected.size()));
    buffer->Unlock();
}

} // namespace

namespace
{
// What the still pin asks of the transform: a single photo pending, hardware JPEG.
class GpuStillOwner final : public IStillPinOwner
{
  public:
    bool IsPhotoSequence() override
    {
        return false;
    }
    bool IsVariableSequence() override
    {
        return false;
    }
    bool IsPhotoPending() override
    {
        return true;
    }
    bool TakePhotoPending() override
    {
        return true;
    }
    void ClearPhotoPending() override
    {
    }
    bool TakeStillDecision(UINT32, bool *) override
    {
        return false;
    }
    bool IsOutPinRunning(UINT32) override
    {
        return false;
    }
    void AddSequenceStillFrame(UINT32) override
    {
    }
    UINT32 TakeConfirmedFrame() override
    {
        return 0;
    }
    INT32 AddSequenceFrameCount(INT32) override
    {
        return 0;
    }
    void ClearSequenceFrameCount() override
    {
    }
    void ClearSequenceCounters() override
    {
    }
    bool IsConfirmationHeld() override
    {
        return false;
    }
    void SignalPhotoScanned() override
    {
    }
    bool StillPsysIoctl(void *, UINT32) override
    {
        return true;
    }
    UINT32 GetPhotoThumbnailSetting() override
    {
        return 0;
    }
    UINT32 GetStillRateLimiter() override
    {
        return 0;
    }
    bool UseSoftwareJpeg() override
    {
        return false;
    }
};

// A texture of the frame CpuFrame paints, with the given bind flags, in a sample.
ComPtr<IMFSample> TextureFrameSample(ID3D11Device *device, UINT32 w, UINT32 h, UINT bindFlags)
{
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = w;
    desc.Height = h;
    desc.MipLevels = desc.ArraySize = desc.SampleDesc.Count = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(S_OK, device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()));
    BYTE *memory = nullptr;
    UINT pitch = 0;
    EXPECT_EQ(S_OK, OrvexD3D11GetTextureMemory(texture.Get(), &memory, &pitch, nullptr));
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x)
            memory[y * pitch + x] = LumaOf(x, y);
    for (UINT32 row = 0; row < h / 2; ++row)
        for (UINT32 byte = 0; byte < w; ++byte)
            memory[(h + row) * pitch + byte] = ChromaOf(byte, row);
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_EQ(S_OK, MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, FALSE, buffer.GetAddressOf()));
    buffer->SetCurrentLength(w * h * 3 / 2);
    ComPtr<IMFSample> sample;
    MFCreateSample(sample.GetAddressOf());
    sample->AddBuffer(buffer.Get());
    sample->SetSampleTime(4242);
    sample->SetSampleDuration(333333);
    return sample;
}
} // namespace

// The still is encoded from a texture only when it is exactly a render target: such a still is used as it is, one
// bound otherwise is copied (frame, time and duration) into a texture of the pin's pools; a still in memory is none.
TEST_F(GpuFramesTest, TheStillIsReboundToARenderTargetForTheEncoder)
{
    const UINT32 w = 64, h = 32;
    GpuStillOwner still;
    CImageOutPin *image = new CImageOutPin(2, &owner, &still, nullptr, extension);
    image->AddRef();
    image->AddInputQueue(2);
    image->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, w, h).Get());
    ASSERT_EQ(S_OK, image->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, w, h).Get(), 2));
    ComPtr<IMFSample> copy;
    EXPECT_EQ(E_POINTER, image->BindFlagCheckandbufferCopy(CpuFrame(w, h).Get(), copy.GetAddressOf()));
    EXPECT_EQ(nullptr, copy.Get());

    ComPtr<IMFSample> target = TextureFrameSample(device.Get(), w, h, D3D11_BIND_RENDER_TARGET);
    ASSERT_EQ(S_OK, image->BindFlagCheckandbufferCopy(target.Get(), copy.GetAddressOf()));
    EXPECT_EQ(target.Get(), copy.Get()) << "a render target is used as it is";
    copy.Reset();

    for (UINT bind : {UINT(D3D11_BIND_SHADER_RESOURCE), UINT(D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)})
    {
        SCOPED_TRACE(bind);
        ComPtr<IMFSample> other = TextureFrameSample(device.Get(), w, h, bind);
        ASSERT_EQ(S_OK, image->BindFlagCheckandbufferCopy(other.Get(), copy.GetAddressOf()));
        ASSERT_NE(nullptr, copy.Get());
        EXPECT_NE(other.Get(), copy.Get());
        EXPECT_EQ(ExpectedFrame(w, h, false), TextureFrame(copy.Get(), w, h));
        LONGLONG time = 0, duration = 0;
        EXPECT_EQ(S_OK, copy->GetSampleTime(&time));
        EXPECT_EQ(S_OK, copy->GetSampleDuration(&duration));
        EXPECT_EQ(4242, time);
        EXPECT_EQ(333333, duration);
        copy.Reset();
    }
    image->ReleaseSamplePools(COutPin::kAllPools);
    image->Release();
}

// Without linear capture (setting 58 at 0) a still on a texture goes to the hardware encoder as it is; with it, or
// for a still in memory, the frame is encoded from locked memory. Both give the JPEG.
TEST_F(GpuFramesTest, AStillOnATextureIsEncodedStraightFromItWithoutLinearCapture)
{
    const UINT32 w = 64, h = 32;
    struct Case
    {
        const char *name;
        UINT32 linear;
        bool texture;
        UINT32 direct;
    } cases[] = {
        {"texture, linear capture off", 0, true, 1},
        {"texture, linear capture on", 1, true, 0},
        {"memory, linear capture off", 0, false, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        owner.settings[58] = c.linear;
        GpuStillOwner still;
        CImageOutPin *image = new CImageOutPin(2, &owner, &still, nullptr, extension);
        image->AddRef();
        image->AddInputQueue(2);
        image->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, w, h).Get());
        ASSERT_EQ(S_OK, image->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, w, h).Get(), 2));
        FrameFormatInfo format = {w, h, {'J', 'P', 'E', 'G'}, w, 12, 30};
        image->SetFrameFormat(&format);
        ASSERT_TRUE(image->IsMainCodecOpen());
        ComPtr<IMFSample> frame =
            c.texture ? TextureFrameSample(device.Get(), w, h, D3D11_BIND_RENDER_TARGET) : CpuFrame(w, h);
        ASSERT_EQ(S_OK, image->EncodeMain(frame.Get()));
        EXPECT_EQ(c.direct, image->GetDirectEncodes());
        ComPtr<IMFSample> jpeg;
        ASSERT_EQ(S_OK, image->BuildJpegSample(frame.Get(), jpeg.GetAddressOf(), nullptr));
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, jpeg->GetBufferByIndex(0, buffer.GetAddressOf()));
        BYTE *data = nullptr;
        DWORD length = 0;
        ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
        ASSERT_GT(length, 4u);
        EXPECT_EQ(0xFF, data[0]);
        EXPECT_EQ(0xD8, data[1]);
        EXPECT_EQ(0xFF, data[length - 2]);
        EXPECT_EQ(0xD9, data[length - 1]);
        buffer->Unlock();
        image->ReleaseSamplePools(COutPin::kAllPools);
        image->Release();
    }
}

// The synchronous encode on an encoder of the caller's: a still from its texture, from memory, or a prepared memory
// frame each gives a whole JPEG; null arguments are refused.
TEST_F(GpuFramesTest, JpegEncodeCodesAStillOnTheCallersEncoder)
{
    const UINT32 w = 64, h = 32;
    owner.settings[58] = 0;
    GpuStillOwner still;
    CImageOutPin *image = new CImageOutPin(2, &owner, &still, nullptr, extension);
    image->AddRef();
    image->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, w, h).Get());
    ASSERT_EQ(S_OK, image->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, w, h).Get(), 2));
    CMJpegEncoder *encoder = nullptr;
    ASSERT_EQ(S_OK, CMJpegEncoder::Create(&encoder));
    const JpegParams params = {0, 0, UINT16(w), UINT16(h), UINT16(w), UINT16(h), 90, 1};
    ASSERT_EQ(NUQ_ERR_NONE, encoder->Init(&params, device.Get()));
    const auto whole = [](const BYTE *data, UINT32 length) {
        return data != nullptr && length > 4 && data[0] == 0xFF && data[1] == 0xD8 && data[length - 2] == 0xFF &&
               data[length - 1] == 0xD9;
    };
    for (bool texture : {true, false})
    {
        SCOPED_TRACE(texture ? "texture" : "memory");
        ComPtr<IMFSample> frame =
            texture ? TextureFrameSample(device.Get(), w, h, D3D11_BIND_RENDER_TARGET) : CpuFrame(w, h);
        BYTE *data = nullptr;
        UINT32 length = 0;
        ASSERT_EQ(S_OK, image->JpegEncode(encoder, &params, frame.Get(), &data, &length, nullptr));
        EXPECT_TRUE(whole(data, length));
        encoder->UnlockBs();
    }
    std::vector<BYTE> nv12(w * h * 3 / 2, 128);
    const JpegSourceFrame prepared = {nv12.data(), UINT32(nv12.size()), w};
    BYTE *data = nullptr;
    UINT32 length = 0;
    ASSERT_EQ(S_OK, image->JpegEncode(encoder, &params, &prepared, &data, &length, nullptr));
    EXPECT_TRUE(whole(data, length));
    encoder->UnlockBs();
    ComPtr<IMFSample> frame = CpuFrame(w, h);
    EXPECT_EQ(E_POINTER, image->JpegEncode(nullptr, &params, frame.Get(), &data, &length, nullptr));
    EXPECT_EQ(E_POINTER, image->JpegEncode(encoder, nullptr, frame.Get(), &data, &length, nullptr));
    EXPECT_EQ(E_POINTER,
              image->JpegEncode(encoder, &params, static_cast<IMFSample *>(nullptr), &data, &length, nullptr));
    EXPECT_EQ(E_POINTER, image->JpegEncode(encoder, &params, &prepared, nullptr, &length, nullptr));
    encoder->Close();
    delete encoder;
    image->Release();
}
