#include "pins/gfxpelox.h"

#include "features/AdvCITnr7us.h"
#include "pins/outpin.h"
#include "pins_fixture.h"

#include <platform/mf_dxgi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

ComPtr<IMFMediaBuffer> MakeNv12Buffer(UINT32 width, UINT32 height, BYTE (*pattern)(UINT32 x, UINT32 y))
{
    ComPtr<IMFMediaBuffer> buffer;
    const DWORD size = width * height * 3 / 2;
    EXPECT_EQ(S_OK, MFCreateMemoryBuffer(size, buffer.GetAddressOf()));
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    for (UINT32 y = 0; y < height; ++y)
        for (UINT32 x = 0; x < width; ++x)
            data[y * width + x] = pattern != nullptr ? pattern(x, y) : 0;
    std::memset(data + width * height, 128, width * height / 2);
    buffer->Unlock();
    buffer->SetCurrentLength(size);
    return buffer;
}

BYTE LumaAt(IMFMediaBuffer *buffer, UINT32 width, UINT32 x, UINT32 y)
{
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    const BYTE value = data[y * width + x];
    buffer->Unlock();
    return value;
}

// A 2-D buffer's luma at its own pitch (a plain buffer's at the width).
BYTE Luma2DAt(IMFMediaBuffer *buffer, UINT32 x, UINT32 y)
{
    ComPtr<IMF2DBuffer> twoD;
    if (FAILED(buffer->QueryInterface(IID_PPV_ARGS(twoD.GetAddressOf()))))
        return LumaAt(buffer, 64, x, y);
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    if (FAILED(twoD->Lock2D(&scan0, &pitch)))
        return 0;
    const BYTE value = scan0[static_cast<LONG>(y) * pitch + static_cast<LONG>(x)];
    twoD->Unlock2D();
    return value;
}

// Fills a 64 x 32 NV12 2-D buffer: luma by the pattern, chroma grey.
HRESULT PutNv12(IMFMediaBuffer *buffer, BYTE (*pattern)(UINT32 x, UINT32 y))
{
    ComPtr<IMF2DBuffer> twoD;
    HRESULT hr = buffer->QueryInterface(IID_PPV_ARGS(twoD.GetAddressOf()));
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    if (SUCCEEDED(hr))
        hr = twoD->Lock2D(&scan0, &pitch);
    if (FAILED(hr))
        return hr;
    for (UINT32 y = 0; y < 32; ++y)
        for (UINT32 x = 0; x < 64; ++x)
            scan0[static_cast<LONG>(y) * pitch + static_cast<LONG>(x)] = pattern(x, y);
    for (UINT32 y = 32; y < 48; ++y)
        std::memset(scan0 + static_cast<LONG>(y) * pitch, 128, 64);
    twoD->Unlock2D();
    return buffer->SetCurrentLength(64 * 32 * 3 / 2);
}

class GfxPeloxTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          m_device.GetAddressOf(), nullptr, nullptr));
        OrvexD3D11SetCopyLatency(m_device.Get(), 0);
        m_engine = std::make_unique<CGfxPelox>(m_device.Get(), &m_owner, nullptr);
        ASSERT_EQ(S_OK, m_engine->Configure(3840, 2160));
    }
    OrvexVideoStreamState StreamState(UINT32 processor)
    {
        OrvexVideoStreamState state{};
        EXPECT_EQ(S_OK, OrvexD3D11GetVideoStreamState(m_engine->GetProcessor(processor), &state));
        return state;
    }
    std::vector<OrvexVideoExtensionCall> Calls()
    {
        std::vector<OrvexVideoExtensionCall> calls(16);
        calls.resize(std::min<UINT>(16, OrvexD3D11GetVideoExtensionCalls(m_device.Get(), calls.data(), 16)));
        return calls;
    }
    FakeOwner m_owner;
    ComPtr<ID3D11Device> m_device;
    std::unique_ptr<CGfxPelox> m_engine;
};

} // namespace

// Every field takes the low bits of its configuration word at its place; nothing else is set.
TEST(PeloxDnStateTest, PackingIsBitExact)
{
    PeloxTnrConfig config{};
    for (UINT32 &word : config.words)
        word = 0xFFFFFFFFu;
    PeloxDnState state;
    PackPeloxDnState(config, &state);
    // All-ones words give each DW the union of its fields' masks.
    EXPECT_EQ(0xFFFE00FFu, state.dw[0]);  // 0-7, 17-31
    EXPECT_EQ(0xFF800FFFu, state.dw[1]);  // 0-11, 23-27, 28-31
    EXPECT_EQ(0xFFF007E0u, state.dw[2]);  // 5-10, 20-31
    EXPECT_EQ(0x1FFF1FFFu, state.dw[10]); // Dny thmin / thmax
    EXPECT_EQ(0x3FFFFFFFu, state.dw[9]);  // six 5-bit weights
    EXPECT_EQ(0x1FFF7FFFu, state.dw[14]); // Wd20..22 and Prt0
    EXPECT_EQ(0xFFFFFF80u, state.dw[30]); // 7-16, 17-31
    EXPECT_EQ(0xFFF80000u, state.dw[33]); // 19-31
    for (UINT32 dw = 34; dw < kPeloxDnStateWords; ++dw)
        EXPECT_EQ(0u, state.dw[dw]) << dw;

    PeloxTnrConfig one{};
    one.words[15] = 0x1234;   // DenoiseMaximumHistory, 8 bits
    one.words[22] = 0x7FFF;   // DenoiseStadThreshold, 15 bits at 17
    one.words[58 + 6] = 0x1F; // DnuWr040 at DW16 bit 0
    one.words[82 + 7] = 3;    // DnvWr5140 (the V group's second weight) at DW23 bit 5
    one.words[135] = 0x1AB;   // HotPixelCountLuma, 8 bits at 2
    PackPeloxDnState(one, &state);
    EXPECT_EQ(0x34u | (0x7FFFu << 17), state.dw[0]);
    EXPECT_EQ(0x1Fu, state.dw[16]);
    EXPECT_EQ(3u << 5, state.dw[23]);
    EXPECT_EQ(0xABu << 2, state.dw[3]);
    UINT32 value = 0;
    EXPECT_TRUE(ReadPeloxDnField(state, 135, &value));
    EXPECT_EQ(0xABu, value);
    EXPECT_FALSE(ReadPeloxDnField(state, 32, &value));

    char *text = nullptr;
    size_t length = 0;
    FILE *file = open_memstream(&text, &length);
    WritePeloxDnDump(file, state, 4);
    fclose(file);
    const std::string dump(text, length);
    free(text);
    EXPECT_EQ(0u, dump.find("========================m_FrameIdCnt is 4===========================\n"
                            "PeloxGfxDnPtr->DW6.BlockNoiseEstimateEdgeThreshold is 0\n"));
    EXPECT_NE(std::string::npos, dump.find("PeloxGfxDnPtr->DW23.DnvWr5140 is 3\n"));
    EXPECT_NE(std::string::npos, dump.find("PeloxGfxDnPtr->DW3.HotPixelCountLuma is 171\n"));
}

// Zoom, window and flip become the processor's source rectangle and mirror.
TEST_F(GfxPeloxTest, ZoomWindowAndFlipGiveSourceRectangleAndMirror)
{
    struct Case
    {
        const char *name;
        float zoom;                // 0: none
        float window[3];           // size 0: none
        UINT32 flip;               // 99: none
        RECT rect;                 // expected when zoom or window
        BOOL horizontal, vertical; // expected when flip
    };
    const Case cases[] = {
        {"zoom 0.5", 0.5f, {0, 0, 0}, 99, {480, 270, 1440, 810}, FALSE, FALSE},
        {"zoom 1.0 keeps the frame", 1.0f, {0, 0, 0}, 99, {0, 0, 1920, 1080}, FALSE, FALSE},
        {"window", 0.0f, {0.25f, 0.5f, 0.5f}, 99, {480, 540, 1440, 1080}, FALSE, FALSE},
        {"flip 0 mirrors", 0.0f, {0, 0, 0}, 0, {}, TRUE, FALSE},
        {"flip 1 mirrors nothing", 0.0f, {0, 0, 0}, 1, {}, FALSE, FALSE},
        {"flip 2 mirrors", 0.0f, {0, 0, 0}, 2, {}, TRUE, FALSE},
        {"flip 3 mirrors nothing", 0.0f, {0, 0, 0}, 3, {}, FALSE, FALSE},
        {"flip 5 none", 0.0f, {0, 0, 0}, 5, {}, FALSE, FALSE},
    };
    ComPtr<IMFMediaBuffer> in = MakeNv12Buffer(1920, 1080, nullptr), out = MakeNv12Buffer(1920, 1080, nullptr);
    for (const Case &c : cases)
    {
        m_engine->ResetZoomFactor();
        m_engine->ResetDigitalWindow();
        m_engine->ResetFlip();
        if (c.zoom != 0.0f)
            m_engine->SetZoomFactor(c.zoom);
        if (c.window[2] != 0.0f)
            m_engine->SetDigitalWindow(c.window[0], c.window[1], c.window[2]);
        if (c.flip != 99)
            m_engine->SetFlip(c.flip);
        ASSERT_EQ(S_OK, m_engine->ProcessFrame(in.Get(), out.Get(), nullptr, 1920, 1080, FALSE)) << c.name;
        const OrvexVideoStreamState state = StreamState(0);
        if (c.zoom != 0.0f || c.window[2] != 0.0f)
        {
            EXPECT_TRUE(state.sourceRectEnabled) << c.name;
            EXPECT_EQ(c.rect.left, state.sourceRect.left) << c.name;
            EXPECT_EQ(c.rect.top, state.sourceRect.top) << c.name;
            EXPECT_EQ(c.rect.right, state.sourceRect.right) << c.name;
            EXPECT_EQ(c.rect.bottom, state.sourceRect.bottom) << c.name;
        }
        else
        {
            EXPECT_TRUE(state.mirrorEnabled) << c.name;
            EXPECT_EQ(c.horizontal, state.flipHorizontal) << c.name;
            EXPECT_EQ(c.vertical, state.flipVertical) << c.name;
        }
    }
    m_engine->ResetFlip();
    EXPECT_FALSE(StreamState(0).mirrorEnabled);
    EXPECT_EQ(3u, m_engine->GetFlipValue());
}

// The copy path blits through each side's own rows: zoom 2 shows the centre, flip 0 mirrors it.
TEST_F(GfxPeloxTest, CopyPathCropsTheCentreAndMirrors)
{
    const UINT32 w = 64, h = 32;
    ComPtr<IMFMediaBuffer> in = MakeNv12Buffer(w, h, [](UINT32 x, UINT32 y) { return static_cast<BYTE>(x + 2 * y); });
    ComPtr<IMFMediaBuffer> out = MakeNv12Buffer(w, h, nullptr);
    m_engine->SetZoomFactor(0.5f);
    m_engine->SetFlip(0);
    ASSERT_EQ(S_OK, m_engine->ProcessFrame(in.Get(), out.Get(), nullptr, w, h, FALSE));
    // Source rectangle {16, 8, 48, 24} scaled by 2; output column 0 is the mirrored last column of the rectangle.
    EXPECT_EQ(47 + 2 * 8, LumaAt(out.Get(), w, 0, 0));
    EXPECT_EQ(16 + 2 * 8, LumaAt(out.Get(), w, w - 1, 0));
    EXPECT_EQ(47 + 2 * 23, LumaAt(out.Get(), w, 0, h - 1));
}

TEST_F(GfxPeloxTest, FramesNeedAFeatureAndTheirTextures)
{
    ComPtr<IMFMediaBuffer> in = MakeNv12Buffer(64, 32, nullptr), out = MakeNv12Buffer(64, 32, nullptr);
    EXPECT_EQ(E_FAIL, m_engine->ProcessFrame(in.Get(), out.Get(), nullptr, 64, 32, FALSE));
    m_engine->SetFlip(0);
    // A size the textures cannot take fails the frame instead of blitting without them.
    EXPECT_EQ(E_INVALIDARG, m_engine->ProcessFrame(in.Get(), out.Get(), nullptr, 63, 32, FALSE));
    EXPECT_EQ(0u, StreamState(0).blits);
    EXPECT_EQ(S_OK, m_engine->ProcessFrame(in.Get(), out.Get(), nullptr, 64, 32, TRUE));
    EXPECT_EQ(1u, StreamState(1).blits); // a still runs on processor 1
    EXPECT_EQ(0u, StreamState(0).blits);
}

TEST_F(GfxPeloxTest, DriverDenoiseStateGoesThroughTheExtension)
{
    ASSERT_EQ(S_OK, m_engine->SetExternalTnrMode(3));
    std::vector<OrvexVideoExtensionCall> calls = Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(1u, calls[0].function);
    EXPECT_EQ(32u, calls[1].function);
    EXPECT_EQ(48u, calls[2].function);
    EXPECT_EQ(16u, calls[0].dataSize);
    UINT32 words[2] = {};
    std::memcpy(words, calls[1].parameters, 8);
    EXPECT_EQ(1u, words[0]);
    EXPECT_EQ(3u, words[1]);

    PeloxTnrConfig config{};
    for (UINT32 i = 0; i < 176; ++i)
        config.words[i] = i * 5;
    ComPtr<IMFMediaBuffer> in = MakeNv12Buffer(64, 32, nullptr), out = MakeNv12Buffer(64, 32, nullptr);
    ASSERT_EQ(S_OK, m_engine->ProcessFrame(in.Get(), out.Get(), &config, 64, 32, FALSE));
    calls = Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(62u, calls[3].function);
    EXPECT_EQ(2u, calls[3].kind);
    ASSERT_EQ(196u, calls[3].parameterBytes);
    PeloxDnState expected;
    PackPeloxDnState(config, &expected);
    EXPECT_EQ(0, std::memcmp(&expected, calls[3].parameters, 196));
    // A still gets no TNR; a frame without a configuration runs without the state.
    ASSERT_EQ(S_OK, m_engine->ProcessFrame(in.Get(), out.Get(), &config, 64, 32, TRUE));
    ASSERT_EQ(S_OK, m_engine->ProcessFrame(in.Get(), out.Get(), nullptr, 64, 32, FALSE));
    EXPECT_EQ(4u, Calls().size());
}

TEST_F(GfxPeloxTest, MissingCapabilityReleasesTheProcessors)
{
    OrvexD3D11SetVideoCaps(m_device.Get(), D3D11_VIDEO_PROCESSOR_FILTER_CAPS_BRIGHTNESS, 0);
    ASSERT_EQ(S_OK, m_engine->Configure(1920, 1080));
    EXPECT_EQ(S_OK, m_engine->SetExternalTnrMode(1));
    EXPECT_EQ(E_UNEXPECTED, m_engine->SetExternalTnrMode(2));
    EXPECT_EQ(nullptr, m_engine->GetProcessor(0));
    EXPECT_EQ(0u, m_engine->GetExternalTnrMode());
    ASSERT_EQ(S_OK, m_engine->Configure(1920, 1080));
    EXPECT_EQ(E_UNEXPECTED, m_engine->SetExternalTnrMode(3));
}

// The 85 TNR7 parameters, entry by entry, from the three kernel records.
TEST(OutPinPostProcessTest, Tnr7ParameterMapping)
{
    Tnr7Config config{};
    auto *ims = reinterpret_cast<INT32 *>(&config.ims);
    for (UINT32 i = 0; i < sizeof(config.ims) / 4; ++i)
        ims[i] = static_cast<INT32>(1000 + i);
    auto *bc = reinterpret_cast<INT32 *>(&config.bc);
    for (UINT32 i = 0; i < sizeof(config.bc) / 4; ++i)
        bc[i] = -static_cast<INT32>(i);
    config.blend.max_recursive_similarity = 77;
    double p[85] = {};
    COutPin::FillSluvoTnr7Params(config, true, p);
    struct Entry
    {
        UINT32 index;
        double value;
    };
    const Entry entries[] = {{0, 1001},  {1, 1002},  {2, 1004},  {17, 1019}, {18, 1020}, {49, 1051}, {50, 1052},
                             {65, 1067}, {66, 1117}, {67, 1118}, {70, 1121}, {71, 1},    {73, -3},   {75, -5},
                             {76, -10},  {77, -11},  {78, -12},  {81, -15},  {82, -16},  {83, -19},  {84, 77}};
    for (const Entry &e : entries)
        EXPECT_EQ(e.value, p[e.index]) << e.index;
}

// The pin's switches of the engine: flags follow the engine's features.
TEST(OutPinPostProcessTest, PeloxHooksKeepTheChainFlags)
{
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.GetAddressOf(), nullptr, nullptr));
    FakeOwner owner;
    CGfxPelox engine(device.Get(), &owner, nullptr);
    ASSERT_EQ(S_OK, engine.Configure(1920, 1080));
    owner.gfx = &engine;
    COutPin *pin = new COutPin(0, &owner, nullptr, nullptr);
    pin->AddRef();
    pin->SetGpuFlip(2);
    EXPECT_EQ(0u, engine.GetFlipValue());
    pin->SetGpuFlip(1);
    EXPECT_EQ(3u, engine.GetFlipValue());
    pin->SetGpuFlip(0);
    EXPECT_EQ(0u, engine.GetFlipValue());
    pin->SetGpuFlip(3);
    EXPECT_EQ(3u, engine.GetFlipValue());
    pin->SetGpuFlip(4);
    EXPECT_EQ(3u, engine.GetFlipValue());
    pin->ResetGpuFlip();
    EXPECT_EQ(0u, pin->GetChainFlag(3));

    pin->SetGpuDigitalWindow(0.1f, 0.1f, 0.5f);
    pin->SetGpuZoomFactor(0.5f); // the zoom replaces the window on the engine
    EXPECT_EQ(1u, pin->GetChainFlag(3));
    pin->SetGpuDigitalWindow(0.1f, 0.1f, 0.5f);
    pin->ResetGpuZoomFactor(); // the window is still on
    EXPECT_EQ(1u, pin->GetChainFlag(3));
    EXPECT_EQ(1u, pin->GetPeloxRequest());
    pin->ResetGpuDigitalWindow();
    EXPECT_EQ(0u, pin->GetChainFlag(3));
    EXPECT_EQ(0u, pin->GetPeloxRequest());

    pin->EnablePeloxTnr();
    EXPECT_EQ(1u, engine.IsTnrOn());
    EXPECT_EQ(1u, pin->GetChainFlag(4));
    pin->DisablePeloxTnr();
    EXPECT_EQ(0u, pin->GetChainFlag(4));

    owner.settings[99] = 11;
    pin->ApplyExternalTnrMode();
    EXPECT_EQ(3u, engine.GetExternalTnrMode());
    pin->ResetExternalTnrMode();
    EXPECT_EQ(0u, engine.GetExternalTnrMode());
    EXPECT_EQ(0u, pin->GetChainFlag(3));

    // A still with no geometry feature is the input sample itself.
    ComPtr<IMFSample> still = MakeMemorySample(64), delivered;
    ASSERT_EQ(S_OK, pin->ProcessPeloxStill(delivered.GetAddressOf(), still.Get()));
    EXPECT_EQ(still.Get(), delivered.Get());
    EXPECT_EQ(E_UNEXPECTED, pin->PostProcess(still.Get(), still.Get(), 3));
    EXPECT_EQ(E_NOTIMPL, pin->PostProcess(still.Get(), still.Get(), 6));
    EXPECT_EQ(E_NOTIMPL, pin->PostProcess(still.Get(), still.Get(), 2));
    pin->Release();
}

TEST(OutPinPostProcessTest, TnrObjectTakesTheEightyFiveParameterRecord)
{
    CAdvCITnr7us tnr;
    double p[85] = {};
    static_assert(sizeof(p) == kTnr7usRecordBytes);
    EXPECT_EQ(E_FAIL, tnr.SetPalData(nullptr));
    EXPECT_EQ(S_OK, tnr.SetPalData(p));
    EXPECT_EQ(E_POINTER, tnr.SetSourceSurfaces(nullptr, nullptr));
}

// An output pin of a 64 x 32 NV12 stream beside a configured GPU engine on the stand-in device; its pools and the
// pin go with it.
struct EnginePin
{
    bool Make()
    {
        if (D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              device.GetAddressOf(), nullptr, nullptr) != S_OK)
            return false;
        OrvexD3D11SetCopyLatency(device.Get(), 0);
        engine = std::make_unique<CGfxPelox>(device.Get(), &owner, nullptr);
        if (engine->Configure(1920, 1080) != S_OK)
            return false;
        owner.gfx = engine.get();
        pin = new COutPin(0, &owner, nullptr, nullptr);
        pin->AddRef();
        pin->AddInputQueue(0);
        pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 64, 32).Get());
        pin->SetState(2);
        return pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2) == S_OK;
    }
    ~EnginePin()
    {
        if (pin != nullptr)
        {
            pin->ReleaseSamplePools(COutPin::kAllPools);
            pin->Release();
        }
    }
    ComPtr<ID3D11Device> device;
    FakeOwner owner;
    std::unique_ptr<CGfxPelox> engine;
    COutPin *pin = nullptr;
};

// Mode 3 delivers the engine's frame; with the driver denoise and no configuration to apply, the input itself.
TEST(OutPinPostProcessTest, EngineModeDeliversItsFrameOrTheInput)
{
    EnginePin setUp;
    ASSERT_TRUE(setUp.Make());
    CGfxPelox &engine = *setUp.engine;
    COutPin *pin = setUp.pin;
    {
        ComPtr<IMFSample> input = MakeMemorySample(64 * 32 * 3 / 2), output;
        ComPtr<IMFMediaBuffer> buffer;
        input->GetBufferByIndex(0, buffer.GetAddressOf());
        BYTE *data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        for (UINT32 i = 0; i < 64 * 32 * 3 / 2; ++i)
            data[i] = static_cast<BYTE>(i % 64);
        buffer->Unlock();
        input->SetSampleTime(1234);
        input->SetSampleDuration(333333);
        pin->SetGpuFlip(0);
        ASSERT_EQ(S_OK, pin->ProcessSampleToOutput(output.GetAddressOf(), input.Get(), 3));
        ASSERT_NE(input.Get(), output.Get());
        LONGLONG time = 0;
        EXPECT_EQ(S_OK, output->GetSampleTime(&time));
        EXPECT_EQ(1234, time);
        ComPtr<IMFMediaBuffer> out;
        output->GetBufferByIndex(0, out.GetAddressOf());
        EXPECT_EQ(63, LumaAt(out.Get(), 64, 0, 0)) << "mirrored";
        EXPECT_EQ(0, LumaAt(out.Get(), 64, 63, 0));

        ASSERT_EQ(S_OK, engine.SetExternalTnrMode(3));
        ComPtr<IMFSample> same;
        ASSERT_EQ(S_OK, pin->ProcessSampleToOutput(same.GetAddressOf(), input.Get(), 3));
        EXPECT_EQ(input.Get(), same.Get()) << "no TNR configuration: the frame goes on as it came";
    }
}

// A processed frame is delivered in place of the input: the rotated or engine-made sample carries the input's own
// attributes (where it came from, its raw frame's sequence, the per-frame record in its capture metadata) and none
// that its pool sample kept from an earlier frame.
TEST(OutPinPostProcessTest, ProcessedSamplesKeepTheInputsAttributes)
{
    static const GUID kOrigin = {0x5a1d0c31, 0x7e2b, 0x4c11, {0x9a, 0x10, 0x3b, 0x42, 0x77, 0x01, 0xc2, 0x5e}};
    static const GUID kSequence = {0x5a1d0c32, 0x7e2b, 0x4c11, {0x9a, 0x10, 0x3b, 0x42, 0x77, 0x01, 0xc2, 0x5e}};
    static const GUID kRecord = {0x5a1d0c33, 0x7e2b, 0x4c11, {0x9a, 0x10, 0x3b, 0x42, 0x77, 0x01, 0xc2, 0x5e}};
    // The same copy serves every mode (rotation, TNR, engine, crop); the engine's mirror shows it here.
    {
        const UINT32 mode = 3;
        const BYTE cornerAfter = 63; // the input's top-right luma
        EnginePin setUp;
        ASSERT_TRUE(setUp.Make());
        COutPin *pin = setUp.pin;
        pin->SetGpuFlip(0);
        for (UINT32 frame = 1; frame <= 2; ++frame)
        {
            // A driver frame: a 2-D buffer whose luma rises to the right and downwards.
            ComPtr<IMFSample> input, output;
            ComPtr<IMFMediaBuffer> buffer;
            ASSERT_EQ(S_OK, MFCreateSample(input.GetAddressOf()));
            ASSERT_EQ(S_OK,
                      MFCreate2DMediaBuffer(64, 32, MAKEFOURCC('N', 'V', '1', '2'), FALSE, buffer.GetAddressOf()));
            ASSERT_EQ(S_OK, input->AddBuffer(buffer.Get()));
            ASSERT_EQ(S_OK, PutNv12(buffer.Get(), [](UINT32 x, UINT32 y) { return static_cast<BYTE>(x + y); }));
            const char origin[] = "psys";
            ASSERT_EQ(S_OK, input->SetBlob(kOrigin, reinterpret_cast<const UINT8 *>(origin), sizeof(origin)));
            ASSERT_EQ(S_OK, input->SetUINT32(kSequence, 40 + frame));
            ComPtr<IMFAttributes> metadata;
            ASSERT_EQ(S_OK, MFCreateAttributes(metadata.GetAddressOf(), 1));
            ASSERT_EQ(S_OK, metadata->SetUINT64(kRecord, 1000 + frame));
            ASSERT_EQ(S_OK, input->SetUnknown(MFSampleExtension_CaptureMetadata, metadata.Get()));
            if (frame == 1)
            {
                ASSERT_EQ(S_OK, input->SetUINT32(MFSampleExtension_CleanPoint, 1));
            }
            input->SetSampleTime(frame * 333333);
            input->SetSampleDuration(333333);
            ASSERT_EQ(S_OK, pin->ProcessSampleToOutput(output.GetAddressOf(), input.Get(), mode));
            ASSERT_NE(input.Get(), output.Get());
            UINT8 got[8] = {};
            UINT32 size = 0;
            EXPECT_EQ(S_OK, output->GetBlob(kOrigin, got, sizeof(got), &size));
            EXPECT_EQ(sizeof(origin), size);
            EXPECT_STREQ(origin, reinterpret_cast<const char *>(got));
            EXPECT_EQ(40 + frame, MFGetAttributeUINT32(output.Get(), kSequence, 0));
            ComPtr<IMFAttributes> outMetadata;
            ASSERT_EQ(S_OK,
                      output->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(outMetadata.GetAddressOf())));
            EXPECT_NE(metadata.Get(), outMetadata.Get()) << "the metadata is the output's own copy";
            UINT64 record = 0;
            EXPECT_EQ(S_OK, outMetadata->GetUINT64(kRecord, &record));
            EXPECT_EQ(1000u + frame, record);
            UINT32 clean = 0;
            EXPECT_EQ(frame == 1 ? S_OK : MF_E_ATTRIBUTENOTFOUND,
                      output->GetUINT32(MFSampleExtension_CleanPoint, &clean))
                << "frame " << frame << ": nothing of the pool sample's earlier frame stays";
            LONGLONG time = 0;
            EXPECT_EQ(S_OK, output->GetSampleTime(&time));
            EXPECT_EQ(frame * 333333, time);
            ComPtr<IMFMediaBuffer> out;
            output->GetBufferByIndex(0, out.GetAddressOf());
            EXPECT_EQ(cornerAfter, Luma2DAt(out.Get(), 0, 0));
        }
    }
}

// Both copy roads give the same frame, luma and chroma: a frame whose chroma rows follow its luma rows goes straight
// into the input texture; one whose chroma lies further down (a texture's buffer taller than the frame) goes through
// the staging texture. Zoom 2 on the centre, mirrored.
TEST_F(GfxPeloxTest, BothCopyRoadsBlitTheSameFrame)
{
    const UINT32 w = 64, h = 32;
    auto luma = [](UINT32 x, UINT32 y) { return static_cast<BYTE>(x + 2 * y); };
    auto chroma = [](UINT32 b, UINT32 y) { return static_cast<BYTE>(100 + b + 3 * y); }; // byte b of chroma row y
    for (const UINT32 chromaRow : {h, h + 16})
    {
        // The frame's luma rows, then its chroma rows from chromaRow on, at the pitch.
        auto paint = [&](BYTE *data, UINT pitch) {
            for (UINT32 y = 0; y < h; ++y)
                for (UINT32 x = 0; x < w; ++x)
                    data[y * pitch + x] = luma(x, y);
            for (UINT32 y = 0; y < h / 2; ++y)
                for (UINT32 b = 0; b < w; ++b)
                    data[(chromaRow + y) * pitch + b] = chroma(b, y);
        };
        ComPtr<IMFMediaBuffer> in;
        ComPtr<ID3D11Texture2D> texture;
        if (chromaRow == h)
        {
            in = MakeNv12Buffer(w, h, nullptr);
            BYTE *data = nullptr;
            ASSERT_EQ(S_OK, in->Lock(&data, nullptr, nullptr));
            paint(data, w);
            in->Unlock();
        }
        else
        {
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = w;
            desc.Height = chromaRow;
            desc.MipLevels = desc.ArraySize = desc.SampleDesc.Count = 1;
            desc.Format = DXGI_FORMAT_NV12;
            desc.Usage = D3D11_USAGE_DEFAULT;
            ASSERT_EQ(S_OK, m_device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()));
            BYTE *data = nullptr;
            UINT pitch = 0;
            ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(texture.Get(), &data, &pitch, nullptr));
            paint(data, pitch);
            ASSERT_EQ(S_OK, MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, FALSE, in.GetAddressOf()));
        }
        ComPtr<IMFMediaBuffer> out = MakeNv12Buffer(w, h, nullptr);
        m_engine->SetZoomFactor(0.5f);
        m_engine->SetFlip(0);
        ASSERT_EQ(S_OK, m_engine->ProcessFrame(in.Get(), out.Get(), nullptr, w, h, FALSE)) << chromaRow;
        BYTE *data = nullptr;
        ASSERT_EQ(S_OK, out->Lock(&data, nullptr, nullptr));
        // Source rectangle {16, 8, 48, 24}: output (x, y) is source (16 + (63 - x) / 2, 8 + y / 2); the chroma pair
        // of output column c and row r is source pair 8 + (31 - c) / 2 of chroma row 4 + r / 2.
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x)
                EXPECT_EQ(luma(16 + (w - 1 - x) / 2, 8 + y / 2), data[y * w + x])
                    << "luma " << x << "," << y << " chroma row " << chromaRow;
        for (UINT32 y = 0; y < h / 2; ++y)
            for (UINT32 c = 0; c < w / 2; ++c)
                for (UINT32 k = 0; k < 2; ++k)
                    EXPECT_EQ(chroma(2 * (8 + (w / 2 - 1 - c) / 2) + k, 4 + y / 2), data[(h + y) * w + 2 * c + k])
                        << "chroma " << c << "," << y << "." << k << " chroma row " << chromaRow;
        out->Unlock();
    }
}
