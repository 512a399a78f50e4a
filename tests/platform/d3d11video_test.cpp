// The video processor of the Direct3D 11 stand-in: views, the blit's source rectangle, scaling and mirror, the
// driver's extension channel and the device's adapter.
#include <platform/cfgmgr.h>
#include <platform/d3d11.h>
#include <platform/fault_injection.h>
#include <platform/registry.h>

#include "video_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Names the extension channel the processor answers on. The extension test passes it unchanged and
// then with one bit of Data1 flipped, which is refused.
const GUID kExtension = {0xedd1d4b9, 0x8659, 0x4cbc, {0xa4, 0xd6, 0x98, 0x31, 0xa2, 0x16, 0x3a, 0xc3}};

// Adds textures and ready-made blits to the device, contexts and processor held by the base
// fixture. The processor is set up for 8x4, yet the mirror test blits textures of up to 72x6
// through it, so that size does not limit the views.
class VideoProcessorTest : public VideoDeviceTest
{
  protected:
    void SetUp() override
    {
        MakeProcessor(8, 4);
    }
    ComPtr<ID3D11Texture2D> Texture(UINT bind, UINT width = 8, UINT height = 4)
    {
        // The values follow the order of the structure's fields, where the bind flags come before
        // the CPU access flags. The remaining zeros mean no CPU access and no extra options.
        D3D11_TEXTURE2D_DESC d{width, height, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, bind, 0, 0};
        ComPtr<ID3D11Texture2D> t;
        EXPECT_EQ(S_OK, m_device->CreateTexture2D(&d, nullptr, t.GetAddressOf()));
        return t;
    }
    // An input texture and a render-target one, their memory and the processor's views of them.
    struct Blit
    {
        ComPtr<ID3D11Texture2D> in, out;
        // Borrowed pointers into the storage of the two textures; they hold only as long as in and
        // out do.
        BYTE *src = nullptr, *dst = nullptr;
        UINT srcPitch = 0, dstPitch = 0;
        ComPtr<ID3D11VideoProcessorInputView> inView;
        ComPtr<ID3D11VideoProcessorOutputView> outView;
    };
    // The input gets no bind flags, and the output must be a render target or its view is refused.
    // An ASSERT in here ends only this helper, which is why the mirror test wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void MakeBlit(Blit *b, UINT inWidth = 8, UINT inHeight = 4, UINT outWidth = 8, UINT outHeight = 4)
    {
        b->in = Texture(0, inWidth, inHeight);
        b->out = Texture(D3D11_BIND_RENDER_TARGET, outWidth, outHeight);
        ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(b->in.Get(), &b->src, &b->srcPitch, nullptr));
        ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(b->out.Get(), &b->dst, &b->dstPitch, nullptr));
        MakeViews(b->in.Get(), b->out.Get(), &b->inView, &b->outView);
    }
};

} // namespace

TEST_F(VideoProcessorTest, BlitCropsScalesAndMirrors)
{
    ComPtr<ID3D11Texture2D> in = Texture(0), out = Texture(D3D11_BIND_RENDER_TARGET);
    BYTE *src = nullptr, *dst = nullptr;
    UINT srcPitch = 0, dstPitch = 0;
    ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(in.Get(), &src, &srcPitch, nullptr));
    ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(out.Get(), &dst, &dstPitch, nullptr));
    // The tens digit is the row and the units digit the column, so 23 would be row 2, column 3 and
    // a wrong byte tells where it came from. Only the luma is filled and checked in this test.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
            src[y * srcPitch + x] = static_cast<BYTE>(10 * y + x);
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{0, D3D11_VPIV_DIMENSION_TEXTURE2D, {0, 0}};
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{D3D11_VPOV_DIMENSION_TEXTURE2D, {0}};
    ComPtr<ID3D11VideoProcessorInputView> inView;
    ComPtr<ID3D11VideoProcessorOutputView> outView, refused;
    ASSERT_EQ(S_OK, m_video->CreateVideoProcessorInputView(in.Get(), m_enum.Get(), &inDesc, inView.GetAddressOf()));
    ASSERT_EQ(S_OK, m_video->CreateVideoProcessorOutputView(out.Get(), m_enum.Get(), &outDesc, outView.GetAddressOf()));
    // The input texture was made without bind flags, so it can be read by the processor but not be
    // its target.
    EXPECT_EQ(E_INVALIDARG,
              m_video->CreateVideoProcessorOutputView(in.Get(), m_enum.Get(), &outDesc, refused.GetAddressOf()))
        << "an output view needs a render target";

    // Right and bottom are exclusive, so this is the 4x2 area of columns 2 to 5 and rows 1 to 2.
    // Shown on 8x4, each source sample covers two by two output samples.
    const RECT centre{2, 1, 6, 3};
    m_videoContext->VideoProcessorSetStreamSourceRect(m_processor.Get(), 0, TRUE, &centre);
    // After the enabling flag come horizontal and then vertical, so only left and right are
    // swapped. The processor keeps this state and the rectangle, so both must be set before the
    // blit that is to use them.
    m_videoContext->VideoProcessorSetStreamMirror(m_processor.Get(), 0, TRUE, TRUE, FALSE);
    D3D11_VIDEO_PROCESSOR_STREAM stream{};
    stream.Enable = TRUE;
    stream.pInputSurface = inView.Get();
    // By the formula below, output (0, 0) is source (2 + 7 / 2, 1) = (5, 1) with the value 15, and
    // output (7, 3) is source (2, 2) with the value 22.
    ASSERT_EQ(S_OK, m_videoContext->VideoProcessorBlt(m_processor.Get(), outView.Get(), 0, 1, &stream));
    // Output (x, y) = source (2 + (7 - x) / 2, 1 + y / 2).
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
            EXPECT_EQ(10 * (1 + y / 2) + 2 + (7 - x) / 2, dst[y * dstPitch + x]) << x << "," << y;
    // Exactly one blit was made; the refused output view leaves no trace in the stream's state.
    OrvexVideoStreamState state{};
    ASSERT_EQ(S_OK, OrvexD3D11GetVideoStreamState(m_processor.Get(), &state));
    EXPECT_EQ(1u, state.blits);
}

// Every output sample, luma and CbCr pair, is the nearest source sample of the source rectangle, for each mirror:
// output rows that share a source row (two or three of them) and those that do not, up and down; rows narrower than
// sixteen bytes, rows gathered sixteen bytes at a time, windows that would pass the row's end, and a down-scale no
// window holds.
TEST_F(VideoProcessorTest, BlitTakesTheNearestSampleOfBothPlanesForEachMirror)
{
    struct Case
    {
        UINT inWidth, inHeight, outWidth, outHeight;
        RECT rect;
        BOOL horizontal, vertical;
    };
    // A rectangle reads left, top, right, bottom. The one from 47 to 72 has an odd left edge and
    // an odd width of 25, so its chroma cannot line up with whole pairs. Going from 72 to 16
    // columns steps 4.5 source samples at a time.
    const Case cases[] = {{8, 4, 8, 4, {0, 0, 8, 4}, FALSE, FALSE},
                          {8, 4, 8, 4, {0, 0, 8, 4}, TRUE, TRUE},
                          {8, 4, 8, 4, {2, 1, 6, 3}, FALSE, FALSE},
                          {8, 4, 8, 4, {2, 1, 6, 3}, FALSE, TRUE},
                          {8, 4, 8, 4, {2, 1, 6, 3}, TRUE, TRUE},
                          {8, 4, 8, 4, {0, 0, 8, 2}, FALSE, TRUE},
                          {8, 4, 8, 4, {4, 0, 8, 4}, TRUE, FALSE},
                          {72, 6, 72, 6, {0, 0, 72, 6}, FALSE, FALSE},
                          {72, 6, 72, 6, {0, 0, 72, 6}, TRUE, TRUE},
                          {72, 6, 72, 6, {18, 2, 54, 5}, FALSE, FALSE},
                          {72, 6, 72, 6, {18, 2, 54, 5}, TRUE, FALSE},
                          {72, 6, 72, 6, {40, 0, 72, 6}, FALSE, TRUE},
                          {72, 6, 72, 6, {47, 0, 72, 6}, TRUE, FALSE},
                          {72, 6, 64, 6, {0, 0, 72, 6}, FALSE, FALSE},
                          {72, 6, 16, 6, {0, 0, 72, 6}, FALSE, FALSE},
                          {72, 6, 16, 6, {0, 0, 72, 6}, TRUE, FALSE},
                          {40, 4, 72, 6, {0, 0, 40, 4}, FALSE, FALSE},
                          {40, 4, 72, 6, {3, 1, 37, 4}, TRUE, TRUE},
                          // Three output rows a source row (the third copied from the first), up and down.
                          {72, 6, 72, 6, {0, 0, 72, 2}, FALSE, FALSE},
                          {72, 6, 72, 6, {8, 3, 72, 5}, TRUE, TRUE}};
    for (const Case &c : cases)
    {
        // The index comes from the element's address, so c has to be a reference into the array
        // and not a copy.
        const size_t index = static_cast<size_t>(&c - cases);
        Blit b;
        ASSERT_NO_FATAL_FAILURE(MakeBlit(&b, c.inWidth, c.inHeight, c.outWidth, c.outHeight));
        // The luma rows, then half as many chroma rows of CbCr pairs.
        const UINT inRows = c.inHeight * 3 / 2;
        // Along a row the value only rises, from 37 * y to 37 * y + 217 at column 71. That span is
        // below 256, so no two columns of a row share a byte and a sample from the wrong column is
        // noticed.
        for (UINT y = 0; y < inRows; ++y)
            for (UINT x = 0; x < c.inWidth; ++x)
                b.src[y * b.srcPitch + x] = static_cast<BYTE>(37 * y + 3 * x + (x >> 4));
        // The processor carries its state from one case to the next, so the rectangle and the
        // mirror are both set each time, even where the mirror is off.
        m_videoContext->VideoProcessorSetStreamSourceRect(m_processor.Get(), 0, TRUE, &c.rect);
        m_videoContext->VideoProcessorSetStreamMirror(m_processor.Get(), 0, TRUE, c.horizontal, c.vertical);
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = b.inView.Get();
        // Gives the output a known content other than zero, so that samples the blit leaves out do
        // not pass for copied ones just because the storage and the source are both zero there.
        std::memset(b.dst, 0xEE, static_cast<size_t>(b.dstPitch) * c.outHeight * 3 / 2);
        ASSERT_EQ(S_OK, m_videoContext->VideoProcessorBlt(m_processor.Get(), b.outView.Get(), 0, 1, &stream));
        const UINT w = static_cast<UINT>(c.rect.right - c.rect.left), h = static_cast<UINT>(c.rect.bottom - c.rect.top);
        const UINT left = static_cast<UINT>(c.rect.left), top = static_cast<UINT>(c.rect.top);
        for (UINT y = 0; y < c.outHeight; ++y)
            for (UINT x = 0; x < c.outWidth; ++x)
            {
                // The mirror is applied to the output position before scaling. With the rectangle
                // {2, 1, 6, 3} and both mirrors, output (0, 0) becomes (7, 3), which gives source
                // column 2 + 7 * 4 / 8 = 5 and row 1 + 3 * 2 / 4 = 2, every division rounding
                // down.
                const UINT ox = c.horizontal ? c.outWidth - 1 - x : x, oy = c.vertical ? c.outHeight - 1 - y : y;
                const UINT sx = left + ox * w / c.outWidth, sy = top + oy * h / c.outHeight;
                EXPECT_EQ(b.src[sy * b.srcPitch + sx], b.dst[y * b.dstPitch + x])
                    << "luma " << x << "," << y << " of case " << index;
            }
        // A chroma row has one CbCr pair for two luma columns, so positions are counted in pairs
        // here and the height is rounded up.
        const UINT chromaW = c.outWidth / 2, chromaH = (c.outHeight + 1) / 2;
        for (UINT y = 0; y < chromaH; ++y)
            for (UINT x = 0; x < chromaW; ++x)
            {
                const UINT ox = c.horizontal ? chromaW - 1 - x : x, oy = c.vertical ? chromaH - 1 - y : y;
                // Halving before doubling keeps the column at the start of a pair. For the left
                // edge 47 and width 25, the first pair starts at byte 23 * 2 = 46, and the last
                // one, 35, at (23 + 35 * 25 / 72) * 2 = 70, the final pair of a 72-byte row.
                const UINT sx = (left / 2 + ox * w / c.outWidth) * 2;
                // The limit is the last chroma row of the input, 2 for a height of 6. With the
                // rectangle from row 2 to 5, output row 2 gives 1 + 2 * 3 / 6 = 2 and lands
                // exactly on it.
                const UINT sy = std::min<UINT>(top / 2 + oy * h / c.outHeight, (c.inHeight + 1) / 2 - 1);
                // A mirror reverses the order of the pairs but not the two bytes inside one, so k
                // is the same on both sides; swapping them would exchange the colour components.
                for (UINT k = 0; k < 2; ++k)
                    EXPECT_EQ(b.src[(c.inHeight + sy) * b.srcPitch + sx + k],
                              b.dst[(c.outHeight + y) * b.dstPitch + 2 * x + k])
                        << "chroma " << x << "," << y << "." << k << " of case " << index;
            }
    }
}

TEST_F(VideoProcessorTest, ExtensionRecordsAreKeptAndCheckedAndFiltersAreIdentity)
{
    UINT32 caps = 0;
    BYTE record[16] = {};
    const UINT32 function = 48;
    // The record holds the function number in bytes 0 to 3 and, from byte 8 on, the address the
    // answer goes to; the four bytes between stay zero. Going through UINT64 fills all eight
    // address bytes whatever the size of a pointer.
    const UINT64 pointer = reinterpret_cast<uintptr_t>(&caps);
    std::memcpy(record, &function, 4);
    std::memcpy(record + 8, &pointer, 8);
    GUID guid = kExtension;
    // The answer does not come back in the record: the call writes it through the stored address,
    // so caps has to be alive while the call runs.
    ASSERT_EQ(S_OK, m_videoContext->VideoProcessorGetOutputExtension(m_processor.Get(), &guid, 16, record));
    EXPECT_EQ(0x200u, caps);
    // The size has to fit the record: 8 bytes would cut off the address, and the call is refused.
    EXPECT_EQ(E_INVALIDARG, m_videoContext->VideoProcessorGetOutputExtension(m_processor.Get(), &guid, 8, record));
    GUID other = kExtension;
    other.Data1 ^= 1;
    EXPECT_EQ(E_INVALIDARG, m_videoContext->VideoProcessorSetOutputExtension(m_processor.Get(), &other, 16, record));
    OrvexVideoExtensionCall calls[4] = {};
    // Three calls were made but one is listed: those refused for their size or their GUID are not
    // recorded. The array has room for four, so the result is the true count and not its capacity.
    EXPECT_EQ(1u, OrvexD3D11GetVideoExtensionCalls(m_device.Get(), calls, 4));
    EXPECT_EQ(48u, calls[0].function);

    D3D11_VIDEO_PROCESSOR_CAPS vpCaps{};
    ASSERT_EQ(S_OK, m_enum->GetVideoProcessorCaps(&vpCaps));
    EXPECT_EQ(0x11u, vpCaps.FilterCaps);
    m_videoContext->VideoProcessorSetStreamFilter(m_processor.Get(), 0, D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION,
                                                  TRUE, 63);
    BOOL enabled = FALSE;
    int level = 0;
    // Reads back what was just set, with no blit between, so this covers only the stored state.
    // What the filter does to a picture is checked in NoiseReductionSmoothsRippleAndKeepsEdges.
    m_videoContext->VideoProcessorGetStreamFilter(m_processor.Get(), 0, D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION,
                                                  &enabled, &level);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(63, level);
}

TEST(DxgiDeviceTest, ADeviceTellsItsAdapter)
{
    // The registry and the device list are emptied first, so that entries left by an earlier test
    // cannot answer for the adapter.
    OrvexRegSetAutoLoad(false);
    OrvexRegReset();
    OrvexDeviceReset();
    // The adapter has to be listed before the device is created. The digits after VEN_ and DEV_
    // are hexadecimal and come back as 0x7E3D and 3 in the description. The doubled backslashes
    // are escapes, so the text ends in a backslash and the digit 0.
    ASSERT_EQ(ERROR_SUCCESS, OrvexDeviceAdd(L"PCI\\VEN_7E3D&DEV_0003\\0", ORVEX_GUID_DEVCLASS_DISPLAY));
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.GetAddressOf(), nullptr, nullptr));
    ComPtr<IDXGIDevice> dxgi;
    ASSERT_EQ(S_OK, device.As(&dxgi));
    ComPtr<IDXGIAdapter> adapter;
    ASSERT_EQ(S_OK, dxgi->GetAdapter(adapter.GetAddressOf()));
    DXGI_ADAPTER_DESC desc{};
    ASSERT_EQ(S_OK, adapter->GetDesc(&desc));
    EXPECT_EQ(0x7E3Du, desc.VendorId);
    EXPECT_EQ(3u, desc.DeviceId);
    ComPtr<IDXGIFactory> factory;
    EXPECT_EQ(S_OK, CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void **>(factory.GetAddressOf())));
    // The added adapter would otherwise remain listed for the tests that follow.
    OrvexDeviceReset();
    OrvexRegReset();
}

// With noise reduction on, a sample takes the mean of the near samples within the level's threshold: a small
// ripple is smoothed (at level 1 its steps are above the threshold), a step of the picture stays sharp; off, the
// blit copies.
TEST_F(VideoProcessorTest, NoiseReductionSmoothsRippleAndKeepsEdges)
{
    ComPtr<ID3D11Texture2D> in = Texture(0), out = Texture(D3D11_BIND_RENDER_TARGET);
    BYTE *src = nullptr, *dst = nullptr;
    UINT srcPitch = 0, dstPitch = 0;
    ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(in.Get(), &src, &srcPitch, nullptr));
    ASSERT_EQ(S_OK, OrvexD3D11GetTextureMemory(out.Get(), &dst, &dstPitch, nullptr));
    // Left half 50 +- 2, right half 200 +- 2.
    for (UINT y = 0; y < 6; ++y)
        for (UINT x = 0; x < 8; ++x)
            src[y * srcPitch + x] = static_cast<BYTE>((x < 4 ? 50 : 200) + (((x + y) & 1) != 0 ? 2 : -2));
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{0, D3D11_VPIV_DIMENSION_TEXTURE2D, {0, 0}};
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{D3D11_VPOV_DIMENSION_TEXTURE2D, {0}};
    ComPtr<ID3D11VideoProcessorInputView> inView;
    ComPtr<ID3D11VideoProcessorOutputView> outView;
    ASSERT_EQ(S_OK, m_video->CreateVideoProcessorInputView(in.Get(), m_enum.Get(), &inDesc, inView.GetAddressOf()));
    ASSERT_EQ(S_OK, m_video->CreateVideoProcessorOutputView(out.Get(), m_enum.Get(), &outDesc, outView.GetAddressOf()));
    D3D11_VIDEO_PROCESSOR_STREAM stream{};
    stream.Enable = TRUE;
    stream.pInputSurface = inView.Get();
    // The first case shows that a filter switched off ignores its level, the second that level 0
    // changes nothing. At level 1 the ripple's steps of 4 are left alone. At 10 and at 100 it is
    // smoothed, and the edge has to survive even the highest level.
    struct
    {
        BOOL enabled;
        int level;
        bool smoothed;
    } cases[] = {{FALSE, 100, false}, {TRUE, 0, false}, {TRUE, 1, false}, {TRUE, 10, true}, {TRUE, 100, true}};
    for (const auto &c : cases)
    {
        // The switch and the level stay with the processor, so every case sets both before its
        // blit.
        m_videoContext->VideoProcessorSetStreamFilter(m_processor.Get(), 0,
                                                      D3D11_VIDEO_PROCESSOR_FILTER_NOISE_REDUCTION, c.enabled, c.level);
        ASSERT_EQ(S_OK, m_videoContext->VideoProcessorBlt(m_processor.Get(), outView.Get(), 0, 1, &stream));
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 8; ++x)
            {
                const int base = x < 4 ? 50 : 200;
                const int value = dst[y * dstPitch + x];
                // The mean need not be exactly the base, because the two ripple values may not
                // occur equally often: five samples of 52 and four of 48 average about 50.2. One
                // sample from across the edge would pull it much further away. Unsmoothed, the
                // output must equal the source byte for byte, as no rectangle or mirror is set.
                if (c.smoothed)
                    EXPECT_LE(std::abs(value - base), 1) << c.level << " at " << x << "," << y;
                else
                    EXPECT_EQ(src[y * srcPitch + x], value) << c.level << " at " << x << "," << y;
            }
    }
}

// A removed device answers why from then on and fails whatever needs it with DXGI_ERROR_DEVICE_REMOVED, as on the
// platform: creation of textures, buffers and video objects, Map and the blit; its context's copies and updates do
// nothing. The fault loses the adapter at the texture creation it hits (the second here: the first still works), so
// every device made before it goes too; the control removes its device alone. Removed devices stay removed after the
// fault clears; a device made then works.
TEST_F(VideoProcessorTest, ARemovedDeviceAnswersWhyAndFailsWhatNeedsIt)
{
    const struct
    {
        const char *name;
        const char *fault; // or removed through the control with the reason
        HRESULT reason;
        HRESULT bystander; // the reason of a device made before
    } cases[] = {{"fault on the second texture", "d3d-removed@2", DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_REMOVED},
                 {"adapter hung", nullptr, DXGI_ERROR_DEVICE_HUNG, S_OK},
                 {"driver reset", nullptr, DXGI_ERROR_DEVICE_RESET, S_OK}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case on a device of its own.
        m_processor.Reset();
        m_enum.Reset();
        m_videoContext.Reset();
        m_video.Reset();
        m_context.Reset();
        m_device.Reset();
        // A removal cannot be undone, so a device from the previous case would fail this one from
        // the start. The members were emptied above, and this call fills them again.
        MakeProcessor(8, 4);
        Blit b;
        MakeBlit(&b);
        // Made while the device still works, because the Map check needs an existing texture and
        // none can be created after the removal.
        D3D11_TEXTURE2D_DESC stagingDesc{
            8, 4, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, 0};
        ComPtr<ID3D11Texture2D> staging;
        ASSERT_EQ(S_OK, m_device->CreateTexture2D(&stagingDesc, nullptr, staging.GetAddressOf()));
        // Six rows cover the four luma and two chroma rows with their padding. The value is the
        // mark by which any later write to the output texture would show.
        std::memset(b.dst, 0x5A, b.dstPitch * 6);
        ComPtr<ID3D11Device> bystander;
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          bystander.GetAddressOf(), nullptr, nullptr));
        EXPECT_EQ(S_OK, m_device->GetDeviceRemovedReason());
        if (c.fault != nullptr)
        {
            // Armed only after all the other objects exist. The text names no call, so an earlier
            // creation could have used up an event; as it is, the two texture creations below are
            // the first and the second.
            ASSERT_EQ(S_OK, OrvexFaultArmText(c.fault));
            ComPtr<ID3D11Texture2D> first;
            EXPECT_EQ(S_OK, m_device->CreateTexture2D(&stagingDesc, nullptr, first.ReleaseAndGetAddressOf()));
            EXPECT_EQ(S_OK, m_device->GetDeviceRemovedReason()) << "the fault's first event passes";
            EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED,
                      m_device->CreateTexture2D(&stagingDesc, nullptr, first.ReleaseAndGetAddressOf()));
            // Cleared before the checks that follow, so their failures come from the lasting state
            // of the device and not from a fault that is still armed. The new device at the end of
            // the loop needs this too.
            OrvexFaultClear();
        }
        else
        {
            ASSERT_EQ(S_OK, OrvexD3D11RemoveDevice(m_device.Get(), c.reason));
            // A second removal is accepted but does not replace the reason, which is checked right
            // below against the first one.
            EXPECT_EQ(S_OK, OrvexD3D11RemoveDevice(m_device.Get(), E_FAIL));
        }
        EXPECT_EQ(c.reason, m_device->GetDeviceRemovedReason()) << "the first reason stays";
        EXPECT_EQ(c.bystander, bystander->GetDeviceRemovedReason());

        ComPtr<ID3D11Texture2D> texture;
        // The calls answer DEVICE_REMOVED in every case, also when the reason is a hung device or
        // a driver reset. The reason itself comes only from GetDeviceRemovedReason.
        EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, m_device->CreateTexture2D(&stagingDesc, nullptr, texture.GetAddressOf()));
        EXPECT_EQ(nullptr, texture.Get());
        D3D11_BUFFER_DESC bufferDesc{16, D3D11_USAGE_DEFAULT, 0, 0, 0, 0};
        ComPtr<ID3D11Buffer> buffer;
        EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, m_device->CreateBuffer(&bufferDesc, nullptr, buffer.GetAddressOf()));
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, m_context->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped));
        D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
        // The same 8x4 that MakeProcessor was given when the device still worked, so the size
        // cannot be the cause of the refusal.
        content.InputWidth = content.OutputWidth = 8;
        content.InputHeight = content.OutputHeight = 4;
        ComPtr<ID3D11VideoProcessorEnumerator> enumerator;
        EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED,
                  m_video->CreateVideoProcessorEnumerator(&content, enumerator.GetAddressOf()));
        ComPtr<ID3D11VideoProcessor> processor;
        // The enumerator dates from before the removal: objects that already exist do not help to
        // create new ones.
        EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, m_video->CreateVideoProcessor(m_enum.Get(), 0, processor.GetAddressOf()));
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{0, D3D11_VPIV_DIMENSION_TEXTURE2D, {0, 0}};
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{D3D11_VPOV_DIMENSION_TEXTURE2D, {0}};
        ComPtr<ID3D11VideoProcessorInputView> inView;
        ComPtr<ID3D11VideoProcessorOutputView> outView;
        EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED,
                  m_video->CreateVideoProcessorInputView(b.in.Get(), m_enum.Get(), &inDesc, inView.GetAddressOf()));
        EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED,
                  m_video->CreateVideoProcessorOutputView(b.out.Get(), m_enum.Get(), &outDesc, outView.GetAddressOf()));
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        // The views and the processor were valid before the removal too, so the blit fails because
        // of the device and not because of its arguments.
        stream.pInputSurface = b.inView.Get();
        EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED,
                  m_videoContext->VideoProcessorBlt(m_processor.Get(), b.outView.Get(), 0, 1, &stream));
        // The copy and update calls return nothing, so the test has to look at their effects: the
        // number of copies counted and the bytes of the output texture.
        const UINT64 copies = OrvexD3D11GetCopyCount(m_device.Get());
        m_context->CopyResource(b.out.Get(), b.in.Get());
        m_context->CopySubresourceRegion(b.out.Get(), 0, 0, 0, 0, b.in.Get(), 0, nullptr);
        // As large as the whole output with its padding, and filled with a value other than 0x5A,
        // so an update that got through would change every byte.
        const std::vector<BYTE> rows(b.dstPitch * 6, 0x11);
        m_context->UpdateSubresource(b.out.Get(), 0, nullptr, rows.data(), b.dstPitch, 0);
        EXPECT_EQ(copies, OrvexD3D11GetCopyCount(m_device.Get()));
        EXPECT_TRUE(std::all_of(b.dst, b.dst + b.dstPitch * 6, [](BYTE v) { return v == 0x5A; }))
            << "nothing reached the removed device's texture";

        ComPtr<ID3D11Device> other;
        // Making a new device is the way to recover: it works at once, although the old one still
        // reports its reason afterwards.
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          other.GetAddressOf(), nullptr, nullptr));
        EXPECT_EQ(S_OK, other->GetDeviceRemovedReason());
        // GetAddressOf does not release what a pointer holds; that is fine here, since the refused
        // creation above left texture null.
        EXPECT_EQ(S_OK, other->CreateTexture2D(&stagingDesc, nullptr, texture.GetAddressOf()));
        EXPECT_EQ(c.reason, m_device->GetDeviceRemovedReason());
    }
    // A reason has to be a failure code. S_OK and S_FALSE both count as success and are refused,
    // even for a device that is already removed, and so is a null device.
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11RemoveDevice(m_device.Get(), S_OK));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11RemoveDevice(m_device.Get(), S_FALSE));
    EXPECT_EQ(E_INVALIDARG, OrvexD3D11RemoveDevice(nullptr, DXGI_ERROR_DEVICE_REMOVED));
}
