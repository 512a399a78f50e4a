// The simulated camera's driver source, loaded as a driver library: streams, types, knobs and rendered frames.
#include "pins/basepin.h"
#include "sim/camera/simcamera.h"

#include <platform/module.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

class SimCameraTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_module);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(nullptr, create);
        EXPECT_EQ(nullptr, GetProcAddress(m_module, "RenderNv12")) << "the driver exports its one entry only";
        ASSERT_EQ(S_OK, create(source.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, source.As(&control));
    }
    void TearDown() override
    {
        control = nullptr;
        source = nullptr;
        FreeLibrary(m_module);
    }
    HRESULT Knob(ULONG id, ULONG flags, ULONG *value)
    {
        KSPROPERTY property{};
        property.Set = ORVEX_SIMCAMERA_PROPSET;
        property.Id = id;
        property.Flags = flags;
        ULONG returned = 0;
        return control->KsProperty(&property, sizeof(property), value, sizeof(*value), &returned);
    }
    ComPtr<IMFSample> Frame(DWORD stream, DWORD typeIndex)
    {
        ComPtr<IMFMediaType> type;
        EXPECT_EQ(S_OK, source->GetOutputAvailableType(stream, typeIndex, type.ReleaseAndGetAddressOf()));
        EXPECT_EQ(S_OK, source->SetOutputType(stream, type.Get(), 0));
        MFT_OUTPUT_DATA_BUFFER buffer{};
        buffer.dwStreamID = stream;
        DWORD status = 0;
        EXPECT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
        ComPtr<IMFSample> sample;
        sample.Attach(buffer.pSample);
        return sample;
    }
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> source;
    ComPtr<IKsControl> control;
};

TEST_F(SimCameraTest, StreamsAndTheirTypes)
{
    DWORD inputs = 9, outputs = 0;
    ASSERT_EQ(S_OK, source->GetStreamCount(&inputs, &outputs));
    EXPECT_EQ(0u, inputs);
    EXPECT_EQ(4u, outputs);
    DWORD ids[4] = {};
    ASSERT_EQ(S_OK, source->GetStreamIDs(0, nullptr, 4, ids));
    EXPECT_EQ(3u, ids[3]);
    const GUID categories[] = {PIN_CATEGORY_PREVIEW, PIN_CATEGORY_CAPTURE, PINNAME_IMAGE};
    const DWORD typeCounts[] = {8, 3, 3, 4};
    for (DWORD stream = 0; stream < 4; ++stream)
    {
        ComPtr<IMFAttributes> attributes;
        ASSERT_EQ(S_OK, source->GetOutputStreamAttributes(stream, attributes.ReleaseAndGetAddressOf()));
        GUID category{};
        ASSERT_EQ(S_OK, attributes->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category));
        if (stream < 3)
        {
            EXPECT_EQ(categories[stream], category);
        }
        ComPtr<IKsControl> streamControl;
        EXPECT_EQ(S_OK, attributes.As(&streamControl)) << "a stream's attributes give its control";
        DWORD count = 0;
        ComPtr<IMFMediaType> type;
        while (source->GetOutputAvailableType(stream, count, type.ReleaseAndGetAddressOf()) == S_OK)
            ++count;
        EXPECT_EQ(typeCounts[stream], count) << stream;
        EXPECT_EQ(MF_E_NO_MORE_TYPES, source->GetOutputAvailableType(stream, count, type.ReleaseAndGetAddressOf()));
    }
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(MF_E_INVALIDSTREAMNUMBER, source->GetOutputAvailableType(4, 0, type.ReleaseAndGetAddressOf()));
    ComPtr<IMFMediaType> foreign;
    MFCreateMediaType(foreign.ReleaseAndGetAddressOf());
    foreign->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_MJPG);
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, source->SetOutputType(0, foreign.Get(), 0));
}

TEST_F(SimCameraTest, FramesCarryTheSceneAndTheirMetadata)
{
    ULONG next = 41;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_NUMBER, KSPROPERTY_TYPE_SET, &next));
    ComPtr<IMFSample> sample = Frame(0, 0); // NV12 1280x720
    ASSERT_NE(nullptr, sample.Get());
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, sample->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf()));
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
    EXPECT_EQ(1280u * 720 * 3 / 2, length);
    EXPECT_EQ(126, data[5]) << "grey background in the corner";
    EXPECT_EQ(16, data[1280 * 700 + 0]) << "the gradient starts black";
    EXPECT_GT(data[1280 * 700 + 1200], 200) << "and ends near white";
    buffer->Unlock();

    // The custom metadata item reads through the pins' reader: frame number and timestamp.
    class Reader final : public CBasePin
    {
      public:
        Reader() : CBasePin(0, nullptr, nullptr)
        {
        }
        UINT32 GetState() override
        {
            return 0;
        }
        UINT32 SetState(UINT32) override
        {
            return 0;
        }
    };
    auto *reader = new Reader();
    reader->AddRef();
    FrameMetadataRecord record{};
    ASSERT_EQ(S_OK, reader->ReadFrameMetadata(sample.Get(), &record));
    EXPECT_EQ(41u, record.frameNumber);
    LONGLONG time = 0;
    sample->GetSampleTime(&time);
    EXPECT_EQ(static_cast<UINT64>(time), record.timestamp);
    EXPECT_EQ(41 * (10000000LL / 30), time);
    ComPtr<IMFSample> later = Frame(0, 0);
    ASSERT_EQ(S_OK, reader->ReadFrameMetadata(later.Get(), &record));
    EXPECT_EQ(42u, record.frameNumber);
    reader->Release();
}

TEST_F(SimCameraTest, BufferKinds)
{
    // 2-D YUY2, bottom-up: scanline 0 is the top row of the scene.
    ULONG kind = ORVEX_SIMCAMERA_2D, bottomUp = 1;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_BUFFER_KIND, KSPROPERTY_TYPE_SET, &kind));
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_BOTTOM_UP, KSPROPERTY_TYPE_SET, &bottomUp));
    ComPtr<IMFSample> yuy2 = Frame(0, 4);
    ComPtr<IMFMediaBuffer> buffer;
    yuy2->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf());
    ComPtr<IMF2DBuffer> twoD;
    ASSERT_EQ(S_OK, buffer.As(&twoD));
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    ASSERT_EQ(S_OK, twoD->Lock2D(&scan0, &pitch));
    EXPECT_LT(pitch, 0);
    EXPECT_EQ(16, scan0[static_cast<INT64>(719) * pitch]) << "the gradient is on the bottom rows";
    twoD->Unlock2D();

    // Textures need the pipeline's device manager.
    kind = ORVEX_SIMCAMERA_TEXTURE;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_BUFFER_KIND, KSPROPERTY_TYPE_SET, &kind));
    ComPtr<IMFMediaType> type;
    source->GetOutputAvailableType(1, 0, type.ReleaseAndGetAddressOf());
    source->SetOutputType(1, type.Get(), 0);
    MFT_OUTPUT_DATA_BUFFER out{};
    out.dwStreamID = 1;
    DWORD status = 0;
    EXPECT_EQ(MF_E_NOT_INITIALIZED, source->ProcessOutput(0, 1, &out, &status));
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.ReleaseAndGetAddressOf(), nullptr, nullptr));
    UINT token = 0;
    ComPtr<IMFDXGIDeviceManager> manager;
    MFCreateDXGIDeviceManager(&token, manager.ReleaseAndGetAddressOf());
    manager->ResetDevice(device.Get(), token);
    ASSERT_EQ(S_OK, source->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get())));
    ComPtr<IMFSample> gpu = Frame(1, 0);
    gpu->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf());
    ComPtr<IMFDXGIBuffer> dxgi;
    ASSERT_EQ(S_OK, buffer.As(&dxgi));
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(S_OK, dxgi->GetResource(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf())));
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    EXPECT_EQ(1920u, desc.Width);
    EXPECT_EQ(DXGI_FORMAT_NV12, desc.Format);

    kind = 7;
    EXPECT_EQ(E_INVALIDARG, Knob(ORVEX_SIMCAMERA_BUFFER_KIND, KSPROPERTY_TYPE_SET, &kind));
    KSPROPERTY other{};
    other.Set = KSPROPERTYSETID_ExtendedCameraControl;
    other.Flags = KSPROPERTY_TYPE_GET;
    ULONG value = 0, returned = 0;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND),
              control->KsProperty(&other, sizeof(other), &value, sizeof(value), &returned));
}

TEST_F(SimCameraTest, RawFramesAreTenBitAboveTheBlackLevel)
{
    ComPtr<IMFSample> raw = Frame(3, 2); // 2048x1152
    ComPtr<IMFMediaBuffer> buffer;
    raw->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf());
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
    ASSERT_EQ(2048u * 1152 * 2, length);
    UINT16 lowest = 1023, highest = 0;
    for (DWORD i = 0; i < length; i += 2)
    {
        UINT16 v = 0;
        std::memcpy(&v, data + i, 2);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    buffer->Unlock();
    EXPECT_GE(lowest, 64);
    EXPECT_LE(highest, 1023);
}

} // namespace
