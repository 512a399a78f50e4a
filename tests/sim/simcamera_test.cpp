// The simulated camera's driver source, loaded as a driver library: streams, types, knobs and rendered frames.
#include "common/mfhelpers.h"
#include "driver_calls.h"
#include "pins/basepin.h"
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/sim_camera_stream_settings.h"
#include "sim/camera/simcamera.h"
#include "sim/psys/sim_psys_params.h"

#include <platform/fault_injection.h>
#include <platform/module.h>
#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// Now on the performance clock in 100-ns units, the clock a camera stamps its frames with.
LONGLONG Now100ns()
{
    // The product needs 128 bits. In 64 bits, counter times 10,000,000 overflows once the counter
    // passes about 922 billion ticks, which a 10 MHz counter reaches after some 25 hours of
    // uptime. Multiplying before dividing keeps the fraction that dividing first would drop.
    LARGE_INTEGER counter = {}, frequency = {};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<LONGLONG>(static_cast<__int128>(counter.QuadPart) * 10000000 / frequency.QuadPart);
}

// Loads the driver library afresh for each test and holds two interfaces of the one object it
// creates: source, through which streams are typed and pulled, and control, through which knobs
// and driver properties go. The derived fixtures build on both, so their own SetUp must run this
// one first.
class SimCameraTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The steps depend on one another: the module gives the entry, the entry gives the source,
        // the source gives its control. A fatal failure here keeps the test body from running, so
        // tests use source and control without checking them.
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_module);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(nullptr, create);
        // A rendering function's name must not resolve from outside. Nothing later depends on it,
        // so a failure is reported and the set-up goes on.
        EXPECT_EQ(nullptr, GetProcAddress(m_module, "RenderNv12")) << "the driver exports its one entry only";
        ASSERT_EQ(S_OK, create(source.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, source.As(&control));
    }
    void TearDown() override
    {
        // The interfaces go before the library: their Release runs code inside the module, and
        // after FreeLibrary that code may be unmapped.
        control = nullptr;
        source = nullptr;
        FreeLibrary(m_module);
    }
    // Reads or writes one ULONG knob of the simulated camera's own property set. The flags choose
    // the direction, and value is the input of a set and the output of a get. The HRESULT is
    // handed back unchecked so that tests can assert refusals as well as successes.
    HRESULT Knob(ULONG id, ULONG flags, ULONG *value)
    {
        KSPROPERTY property{};
        property.Set = ORVEX_SIMCAMERA_PROPSET;
        property.Id = id;
        property.Flags = flags;
        ULONG returned = 0;
        return control->KsProperty(&property, sizeof(property), value, sizeof(*value), &returned);
    }
    // Selects the stream's type by its place in the offered list, then pulls one sample. The type
    // is set again on each call, also when it is the current one. The checks here are EXPECTs
    // because an ASSERT cannot return from a function with a result, so a caller that needs the
    // sample checks it for null.
    ComPtr<IMFSample> Frame(DWORD stream, DWORD typeIndex)
    {
        ComPtr<IMFMediaType> type;
        EXPECT_EQ(S_OK, source->GetOutputAvailableType(stream, typeIndex, type.ReleaseAndGetAddressOf()));
        EXPECT_EQ(S_OK, source->SetOutputType(stream, type.Get(), 0));
        return PullSample(source.Get(), stream);
    }
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> source;
    ComPtr<IKsControl> control;
};

TEST_F(SimCameraTest, StreamsAndTheirTypes)
{
    // Both start at values the test does not expect, so a call that succeeds without writing them
    // is caught.
    DWORD inputs = 9, outputs = 0;
    ASSERT_EQ(S_OK, source->GetStreamCount(&inputs, &outputs));
    EXPECT_EQ(0u, inputs);
    EXPECT_EQ(4u, outputs);
    DWORD ids[4] = {};
    // Stream ids equal their positions, 0 to 3. The loop below relies on it and passes its index
    // as the id.
    ASSERT_EQ(S_OK, source->GetStreamIDs(0, nullptr, 4, ids));
    EXPECT_EQ(3u, ids[3]);
    // Three categories for four streams: the raw stream, index 3, is matched against a list of
    // GUIDs instead, and the test on stream below keeps the index inside this array.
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
        else
        {
            UINT32 listed = 0;
            IsListedStreamGuid(&category, &listed);
            EXPECT_EQ(1u, listed) << "the raw stream is a raw-capture stream";
        }
        // The attributes object must also answer for IKsControl, which is how a client reaches the
        // controls of a single stream.
        ComPtr<IKsControl> streamControl;
        EXPECT_EQ(S_OK, attributes.As(&streamControl)) << "a stream's attributes give its control";
        // Types are counted by asking for index 0, 1, 2 and so on until a call fails. For stream 1
        // the indexes 0 to 2 succeed and 3 fails, so count ends at 3, which is both the number of
        // types and the first index past them.
        DWORD count = 0;
        ComPtr<IMFMediaType> type;
        while (source->GetOutputAvailableType(stream, count, type.ReleaseAndGetAddressOf()) == S_OK)
            ++count;
        EXPECT_EQ(typeCounts[stream], count) << stream;
        // The loop above stops on any failure; asking again at the same index shows that it was
        // the end of the list and not another error.
        EXPECT_EQ(MF_E_NO_MORE_TYPES, source->GetOutputAvailableType(stream, count, type.ReleaseAndGetAddressOf()));
    }
    ComPtr<IMFMediaType> type;
    // Stream 4 is one past the last id.
    EXPECT_EQ(MF_E_INVALIDSTREAMNUMBER, source->GetOutputAvailableType(4, 0, type.ReleaseAndGetAddressOf()));
    // A type with a subtype the stream does not offer. It must be refused when set, not stored and
    // found wanting at the first frame.
    ComPtr<IMFMediaType> foreign;
    MFCreateMediaType(foreign.ReleaseAndGetAddressOf());
    foreign->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_MJPG);
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, source->SetOutputType(0, foreign.Get(), 0));
}

TEST_F(SimCameraTest, FramesCarryTheSceneAndTheirMetadata)
{
    // Sets the number the next frame will carry. An unusual start such as 41 lets the test follow
    // the same number through the frame's origin and its metadata record, where a count from zero
    // could match by chance.
    ULONG next = 41;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_NUMBER, KSPROPERTY_TYPE_SET, &next));
    // The two clock readings enclose the pull as closely as possible; the sample's time must lie
    // between them. Work moved in between would only loosen the check.
    const LONGLONG before = Now100ns();
    ComPtr<IMFSample> sample = Frame(0, 0); // NV12 1280x720
    const LONGLONG after = Now100ns();
    ASSERT_NE(nullptr, sample.Get());
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, sample->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf()));
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
    // NV12 has one luma byte for each pixel and half as many chroma bytes, so 1280 by 720 comes to
    // 921,600 + 460,800 = 1,382,400 bytes with no padding between rows. The offsets below depend
    // on that: row times 1280 plus column.
    EXPECT_EQ(1280u * 720 * 3 / 2, length);
    // The chart scene as the ISP model renders it at the sensor's nominal exposure, where a white surface sits at 0.6
    // of the range: the 18 % grey background at 0.108 (sRGB 0.363, luma 95) with its shading undone in the corner,
    // and the gradient strip across the middle from near black to the white's 0.6 (sRGB 0.80, luma 191). The ISP
    // adds no gain of its own to the exposure's level.
    EXPECT_NEAR(95, data[1280 * 5 + 5], 8) << "grey background in the corner";
    // Row 371 lies just below the middle of the 720 rows, inside the gradient strip. Column 4 is
    // near its left end and column 1275 near its right.
    EXPECT_LT(data[1280 * 371 + 4], 70) << "the gradient starts dark";
    EXPECT_GT(data[1280 * 371 + 1275], 170) << "and ends light";
    EXPECT_LT(data[1280 * 371 + 1275], 200) << "below the white the exposure gives it";
    // The data pointer is valid only between Lock and Unlock, so the pixel checks come before
    // this.
    buffer->Unlock();
    // Nothing consumed its raw frame: the driver's own rendering of frame 41.
    const SimFrameOrigin origin = FrameOriginOf(sample.Get());
    EXPECT_STREQ("default", origin.origin);
    EXPECT_EQ(41u, origin.sequence);

    // The custom metadata item reads through the pins' reader: frame number and timestamp.
    class Reader final : public CBasePin
    {
      public:
        // A pin with no real arguments behind it, made only to reach the metadata reader that
        // CBasePin provides.
        Reader() : CBasePin(0, nullptr, nullptr)
        {
        }
        // The state methods are not used by this test, so constants serve.
        UINT32 GetState() override
        {
            return 0;
        }
        UINT32 SetState(UINT32) override
        {
            return 0;
        }
    };
    // The pin lives by its reference count. The reference taken here is given back at the end of
    // the test, after the second frame has been read.
    auto *reader = new Reader();
    reader->AddRef();
    FrameMetadataRecord record{};
    ASSERT_EQ(S_OK, reader->ReadFrameMetadata(sample.Get(), &record));
    EXPECT_EQ(41u, record.frameNumber);
    // The same time travels twice, as the sample's time and inside the metadata record, and the
    // two must agree to the unit.
    LONGLONG time = 0;
    sample->GetSampleTime(&time);
    EXPECT_EQ(static_cast<UINT64>(time), record.timestamp);
    // Stamped on the system's performance clock when the sensor exposed the frame, as a camera stamps its frames.
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
    // Frame sets the type again before it pulls, and the number still goes on from 41 to 42:
    // choosing the same type once more does not restart the count. The time must move strictly
    // forward as well.
    ComPtr<IMFSample> later = Frame(0, 0);
    ASSERT_EQ(S_OK, reader->ReadFrameMetadata(later.Get(), &record));
    EXPECT_EQ(42u, record.frameNumber);
    EXPECT_GT(static_cast<LONGLONG>(record.timestamp), time);
    reader->Release();
}

TEST_F(SimCameraTest, BufferKinds)
{
    // 2-D YUY2, bottom-up: scanline 0 is the top row of the scene.
    ULONG kind = ORVEX_SIMCAMERA_2D, bottomUp = 1;
    // Both knobs are set before the frame is pulled, since they decide what kind of buffer it
    // comes in.
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_BUFFER_KIND, KSPROPERTY_TYPE_SET, &kind));
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_BOTTOM_UP, KSPROPERTY_TYPE_SET, &bottomUp));
    ComPtr<IMFSample> yuy2 = Frame(0, 4);
    ComPtr<IMFMediaBuffer> buffer;
    yuy2->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf());
    ComPtr<IMF2DBuffer> twoD;
    // Only a buffer with a 2-D interface can tell of a negative pitch; the plain Lock gives just a
    // pointer and a length.
    ASSERT_EQ(S_OK, buffer.As(&twoD));
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    ASSERT_EQ(S_OK, twoD->Lock2D(&scan0, &pitch));
    // A negative pitch is how a bottom-up image shows: scan0 points at the top row, and each
    // following row lies lower in memory.
    EXPECT_LT(pitch, 0);
    // The row offset must stay signed. With a pitch of -2560, row 371 starts 949,760 bytes before
    // scan0. YUY2 takes two bytes a pixel with luma on the even ones, so byte 8 is the luma of
    // pixel 4 and byte 2 * 1274 that of pixel 1274.
    EXPECT_LT(scan0[static_cast<INT64>(371) * pitch + 8], 70) << "the gradient's dark end, counted from the top";
    EXPECT_GT(scan0[static_cast<INT64>(371) * pitch + 2 * 1274], 170) << "and its light end";
    twoD->Unlock2D();

    // Textures need the pipeline's device manager.
    kind = ORVEX_SIMCAMERA_TEXTURE;
    // The knob is accepted without a device; the lack of one shows only when a frame is pulled.
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_BUFFER_KIND, KSPROPERTY_TYPE_SET, &kind));
    ComPtr<IMFMediaType> type;
    // The type is set and the output called by hand here because the HRESULT of ProcessOutput is
    // what counts, and Frame does not give it.
    source->GetOutputAvailableType(1, 0, type.ReleaseAndGetAddressOf());
    source->SetOutputType(1, type.Get(), 0);
    MFT_OUTPUT_DATA_BUFFER out{};
    out.dwStreamID = 1;
    DWORD status = 0;
    // Without a device manager the pull fails outright; the driver does not fall back to a frame
    // in memory.
    EXPECT_EQ(MF_E_NOT_INITIALIZED, source->ProcessOutput(0, 1, &out, &status));
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.ReleaseAndGetAddressOf(), nullptr, nullptr));
    UINT token = 0;
    ComPtr<IMFDXGIDeviceManager> manager;
    // The manager starts without a device. ResetDevice puts it in and needs the token that came
    // with this manager, and it must happen before the manager is handed to the source.
    MFCreateDXGIDeviceManager(&token, manager.ReleaseAndGetAddressOf());
    manager->ResetDevice(device.Get(), token);
    ASSERT_EQ(S_OK, source->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get())));
    // The same stream and type that failed above now give a frame, so the refusal left the source
    // usable.
    ComPtr<IMFSample> gpu = Frame(1, 0);
    gpu->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf());
    ComPtr<IMFDXGIBuffer> dxgi;
    // The buffer's DXGI interface proves that the frame is a texture and not memory; the texture
    // behind it then tells its real size and format.
    ASSERT_EQ(S_OK, buffer.As(&dxgi));
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(S_OK, dxgi->GetResource(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf())));
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    EXPECT_EQ(1920u, desc.Width);
    EXPECT_EQ(DXGI_FORMAT_NV12, desc.Format);

    // A buffer kind outside the known ones is refused when the knob is set, not at the next frame.
    kind = 7;
    EXPECT_EQ(E_INVALIDARG, Knob(ORVEX_SIMCAMERA_BUFFER_KIND, KSPROPERTY_TYPE_SET, &kind));
    // A set the driver does not know (the extended camera controls are answered since the driver took them).
    static const GUID kUnknownSet = {0x0badc0de, 0x1234, 0x4567, {0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67}};
    KSPROPERTY other{};
    other.Set = kUnknownSet;
    other.Flags = KSPROPERTY_TYPE_GET;
    ULONG value = 0, returned = 0;
    // An unknown property set and an unknown id in a known set get different errors:
    // ERROR_SET_NOT_FOUND here, ERROR_NOT_FOUND for an id the driver's own sets lack.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND),
              control->KsProperty(&other, sizeof(other), &value, sizeof(value), &returned));
}

// Frames in memory are made in the driver's kept blocks while a stream runs; once every stream has stopped the
// driver keeps none, however many frames a stream once had out at the same time.
TEST_F(SimCameraTest, TheDriverKeepsItsFramesOnlyWhileAStreamRuns)
{
    // Starts at a value none of the checks expects, so a read that leaves it alone fails.
    ULONG kept = 99;
    // Both frames of stream 0 are held at once, which forces the driver to use two blocks. Were
    // the first let go before the second was pulled, one block could serve both and the count
    // below would not be 3.
    ComPtr<IMFSample> first = Frame(0, 0), second = Frame(0, 0);
    ComPtr<IMFSample> other = Frame(1, 0);
    // The count is of blocks given back and kept for reuse, so the frames must be let go before it
    // is read.
    first = nullptr, second = nullptr, other = nullptr;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT, KSPROPERTY_TYPE_GET, &kept));
    EXPECT_EQ(3u, kept) << "two of one stream's frames and one of the other's";
    // A null type stops the stream. Stream 1 still has its type, so the kept blocks of both
    // streams stay.
    ASSERT_EQ(S_OK, source->SetOutputType(0, nullptr, 0));
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT, KSPROPERTY_TYPE_GET, &kept));
    EXPECT_EQ(3u, kept) << "one stream still runs";
    // A frame given back after the last stream stopped is not kept either.
    ComPtr<IMFSample> late = Frame(1, 0);
    // Stops the last running stream while one of its frames is still out. The kept blocks go at
    // once, without waiting for that frame.
    ASSERT_EQ(S_OK, source->SetOutputType(1, nullptr, 0));
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT, KSPROPERTY_TYPE_GET, &kept));
    EXPECT_EQ(0u, kept) << "every stream stopped";
    // The late frame's block comes back when no stream runs, so it must be freed and not added to
    // the kept ones; the count stays 0.
    late = nullptr;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT, KSPROPERTY_TYPE_GET, &kept));
    EXPECT_EQ(0u, kept);
    // The count is read only: a set is refused as not supported, which differs from the error for
    // an unknown knob.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
              Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT, KSPROPERTY_TYPE_SET, &kept));
}

// A raw frame of the sensor's mode is handed out in the block the sensor exposed it in, not copied to another: raw
// frames taken and given back one after another leave no block of the driver's lying free, while a copy would leave
// one after each frame.
TEST_F(SimCameraTest, ARawFrameIsHandedOutInTheBlockItWasExposedIn)
{
    ComPtr<IMFMediaType> type;
    // Index 2 of the raw stream is the sensor's own mode. The test holds for that size, where the
    // frame needs no conversion into another block.
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(3, 2, type.ReleaseAndGetAddressOf())); // 2048x1152
    ASSERT_EQ(S_OK, source->SetOutputType(3, type.Get(), 0));
    // Several rounds, because a copy would show as a block left free after the frame, and one
    // round could miss a block that is left over only later.
    for (int frame = 0; frame < 4; ++frame)
    {
        ComPtr<IMFSample> raw = PullSample(source.Get(), 3);
        ASSERT_NE(nullptr, raw);
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, raw->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf()));
        DWORD length = 0;
        ASSERT_EQ(S_OK, buffer->GetCurrentLength(&length));
        // 64 bytes of descriptor and two bytes a sample: 64 + 4,718,592 = 4,718,656.
        EXPECT_EQ(64u + 2048u * 1152 * 2, length);
        // Both references must go before the count is read. A block still held by the test is not
        // free, and the count would then read 0 whether or not the driver had made a copy.
        buffer = nullptr;
        raw = nullptr;
        ULONG kept = 99;
        ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT, KSPROPERTY_TYPE_GET, &kept));
        EXPECT_EQ(0u, kept) << "frame " << frame;
    }
}

TEST_F(SimCameraTest, RawFramesAreTenBitAboveTheBlackLevel)
{
    ComPtr<IMFSample> raw = Frame(3, 2); // 2048x1152
    ComPtr<IMFMediaBuffer> buffer;
    raw->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf());
    BYTE *data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, buffer->Lock(&data, nullptr, &length));
    // The length is asserted because the loop below walks the buffer by it, from the end of the
    // descriptor to the last sample.
    ASSERT_EQ(64u + 2048u * 1152 * 2, length) << "the driver's descriptor, then the frame";
    UINT16 highest = 0;
    // A double holds this sum exactly: 2,359,296 samples of at most 65,535 stay far below 2^53.
    // The last check asks for a mean above 104, that is, a sum above 245,366,784.
    double sum = 0;
    // Starts behind the 64-byte descriptor, whose fields would otherwise be counted as pixels.
    for (DWORD i = 64; i < length; i += 2)
    {
        UINT16 v = 0;
        std::memcpy(&v, data + i, 2);
        highest = std::max(highest, v);
        sum += v;
    }
    buffer->Unlock();
    // 1023 is the highest value of ten bits. A frame with its samples shifted to the top of the
    // 16-bit word would go far past it.
    EXPECT_LE(highest, 1023);
    // Read noise spreads the darkest samples round the black level of 64; the scene sits above it.
    EXPECT_GT(sum / (2048.0 * 1152), 64 + 40);
}

} // namespace

namespace
{

// Reads 16-bit characters from a record into a narrow string, up to a zero or maxChars, whichever
// comes first. The limit counts characters, so 260 covers up to 520 bytes, and the caller must
// know that those lie inside the record. The cast keeps the low byte only, which suits the ASCII
// paths read here.
std::string WireText(const BYTE *at, size_t maxChars)
{
    std::string text;
    for (size_t i = 0; i < maxChars; ++i)
    {
        UINT16 c = 0;
        // Copied out byte by byte because the text's place in the record promises no alignment for
        // a 16-bit read.
        std::memcpy(&c, at + 2 * i, sizeof(c));
        if (c == 0)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Reads the 32-bit word at a byte offset of a record, aligned or not. There is no bounds check:
// offset + 4 must not exceed the record's size. In the 1212-byte module record, 1208 is the last
// offset that fits.
UINT32 Word(const std::vector<BYTE> &record, size_t offset)
{
    UINT32 value = 0;
    std::memcpy(&value, record.data() + offset, sizeof(value));
    return value;
}

// The property set of the 640-byte platform record, read below with id 12.
DEFINE_GUID(kPlatformSet, 0xfeb9695c, 0xc7df, 0x4d40, 0x80, 0x19, 0x00, 0xfa, 0x04, 0x72, 0x88, 0xff);

// Adds reads of whole records to the camera fixture, for properties whose answers are larger than
// a knob's one ULONG.
class SimDriverTest : public SimCameraTest
{
  protected:
    // Gets one record of a known size, with or without a node. The default node id of all ones
    // means a plain property. The size must be the record's exact size, since a successful read is
    // also checked to have returned that many bytes.
    HRESULT Read(REFGUID set, ULONG id, ULONG size, std::vector<BYTE> *out, ULONG nodeId = ~0u)
    {
        // KSP_NODE begins with the KSPROPERTY, so one variable serves both forms of the request.
        // The length passed below decides whether the driver sees the node id or a plain property.
        KSP_NODE node{};
        node.Property.Set = set;
        node.Property.Id = id;
        node.Property.Flags = KSPROPERTY_TYPE_GET;
        node.NodeId = nodeId;
        // The fill makes an untouched buffer recognisable: after a refused read, a byte still at
        // 0xee shows that the driver wrote nothing there.
        out->assign(size, 0xee);
        ULONG returned = 0;
        const ULONG length = nodeId == ~0u ? sizeof(KSPROPERTY) : sizeof(KSP_NODE);
        const HRESULT hr = control->KsProperty(&node.Property, length, out->data(), size, &returned);
        if (SUCCEEDED(hr))
        {
            EXPECT_EQ(size, returned);
        }
        return hr;
    }
};

} // namespace

TEST_F(SimDriverTest, ModuleRecordCarriesTheIdentityAndGraphFolder)
{
    std::vector<BYTE> record;
    // The offsets below are fixed places in this 1212-byte record, so a change of its layout must
    // be made in the driver and here together.
    ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 4, 1212, &record));
    EXPECT_STREQ("SIMS4K", reinterpret_cast<const char *>(record.data() + 16));
    EXPECT_STREQ("QHWX9001", reinterpret_cast<const char *>(record.data() + 32));
    EXPECT_STREQ("DEFAULT", reinterpret_cast<const char *>(record.data() + 96));
    // The text field runs from 166 for 260 characters, 520 bytes, and so ends at 686, where the
    // field checked next begins.
    EXPECT_EQ("c:/windows/system32/drivers/", WireText(record.data() + 166, 260));
    // The two bytes are ORed so that one check covers the whole first 16-bit character: it is
    // zero, and the text is empty, only when both are.
    EXPECT_EQ(0, record[686] | record[687]) << "no alternative directory";
    EXPECT_EQ(1u, Word(record, 1208));
    EXPECT_EQ(1, record[163]) << "every frame takes an exposure of its own";
}

TEST_F(SimDriverTest, SmallRecordsAndThePlatformAnswer)
{
    std::vector<BYTE> record;
    ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 11, 64, &record));
    EXPECT_EQ(2048u, Word(record, 8));
    // The entries follow 8 leading bytes and are 36 bytes apart, so entry 3 starts at 8 + 108 =
    // 116 and the field at its offset 8 is at 124. The 224 bytes have room for six entries.
    ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 23, 224, &record));
    EXPECT_EQ(4u, Word(record, 4));
    EXPECT_EQ(2048u, Word(record, 8 + 3 * 36));
    EXPECT_EQ(60u, Word(record, 8 + 3 * 36 + 8));
    ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 24, 1, &record));
    EXPECT_EQ(1, record[0]);
    ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 26, 1, &record));
    EXPECT_EQ(1, record[0]);
    // The same id is asked three ways. It answers only for node 59; another node, or a request
    // without a node, fails. Only failure is checked for those two, not which error.
    ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 18, 4, &record, 59));
    EXPECT_EQ(1u, Word(record, 0));
    EXPECT_FALSE(SUCCEEDED(Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 18, 4, &record, 7))) << "another node";
    EXPECT_FALSE(SUCCEEDED(Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 18, 4, &record))) << "not a node property";

    ASSERT_EQ(S_OK, Read(kPlatformSet, 12, 640, &record));
    EXPECT_EQ(1u, Word(record, 28));
    EXPECT_EQ(26100u, Word(record, 48));
    // 260 characters from offset 120 end at exactly 640, the size of the record.
    const std::string key = WireText(record.data() + 120, 260);
    // Searched for rather than compared, so the test fixes the service's part of the key and
    // leaves open what stands before it.
    EXPECT_NE(std::string::npos, key.find("\\SYSTEM\\CurrentControlSet\\Services\\OrvexSimCamera\\Parameters"));
}

TEST_F(SimDriverTest, UnknownShortAndRefusedReadsFail)
{
    std::vector<BYTE> record;
    // The three refusals have distinct errors: an unknown id gives ERROR_NOT_FOUND, a buffer below
    // the record's size ERROR_MORE_DATA, and a property refused on demand ERROR_GEN_FAILURE.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 99, 16, &record));
    // 1000 bytes are too few for the 1212-byte record. The driver must check the size before it
    // writes anything, which the 0xee fill shows on the next line.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA), Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 4, 1000, &record));
    EXPECT_EQ(0xee, record[0]) << "a short buffer is left alone";
    // Makes the driver fail reads of one id. Id 26 answers normally in the test above; here it
    // fails while its neighbour 24 still answers, so the refusal touches the named id alone.
    ULONG refuse = 26;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_REFUSE_ID, KSPROPERTY_TYPE_SET, &refuse));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_GEN_FAILURE), Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 26, 1, &record));
    EXPECT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DRIVER_PROPSET, 24, 1, &record));
}

// Enters the driver by its other entry, the one that creates a filter, and so loads the library
// itself instead of using the camera fixture. The filter carries the profile as attributes and
// leads to the device source and its control.
TEST(SimFilterTest, FilterCarriesTheProfileAndGivesTheSource)
{
    HMODULE module = LoadLibraryA(ORVEX_SIM_CAMERA);
    ASSERT_NE(nullptr, module);
    auto create =
        reinterpret_cast<PFN_OrvexSimCameraCreateFilter>(GetProcAddress(module, "OrvexSimCameraCreateFilter"));
    ASSERT_NE(nullptr, create);
    {
        // The inner scope releases the filter, the source and the control before FreeLibrary
        // unloads the code they run in.
        ComPtr<IMFAttributes> filter;
        ASSERT_EQ(S_OK, create(filter.ReleaseAndGetAddressOf()));
        GUID profile{};
        UINT32 index = 7;
        EXPECT_EQ(S_OK, filter->GetGUID(DMFT_ATTRIBUTE_PAIR_GUID, &profile));
        EXPECT_EQ(ORVEX_SIMCAMERA_PROFILE, profile);
        EXPECT_EQ(S_OK, filter->GetUINT32(DMFT_ATTRIBUTE_PAIR_VALUE, &index));
        EXPECT_EQ(ORVEX_SIMCAMERA_PROFILE_INDEX, index);
        ComPtr<IMFTransform> source;
        ASSERT_EQ(S_OK, filter.As(&source));
        // Asking the filter a second time must give the same source. A new one for each query
        // would split stream types and knobs between objects that the caller believes to be one.
        ComPtr<IMFTransform> again;
        ASSERT_EQ(S_OK, filter.As(&again));
        EXPECT_EQ(source.Get(), again.Get()) << "one device source per filter";
        DWORD inputs = 9, outputs = 0;
        EXPECT_EQ(S_OK, source->GetStreamCount(&inputs, &outputs));
        EXPECT_EQ(ORVEX_SIMCAMERA_STREAMS, outputs);
        // The control is reached from the filter directly, without going through the source first.
        ComPtr<IKsControl> control;
        EXPECT_EQ(S_OK, filter.As(&control));
    }
    FreeLibrary(module);
}

namespace
{

// The camera-control focus: where the lens is, auto or manual, and a manual position moving the lens as a lens
// command does, once the frames under way have gone.
class SimCameraFocus : public SimCameraTest
{
  protected:
    // Also gives stream 0 its first type, since the driver hands out no frames on a stream without
    // one, and these tests move the lens by pulling frames.
    void SetUp() override
    {
        SimCameraTest::SetUp();
        ComPtr<IMFMediaType> type;
        ASSERT_EQ(S_OK, source->GetOutputAvailableType(0, 0, type.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, source->SetOutputType(0, type.Get(), 0));
    }
    // Lets one sensor frame pass and drops it. Here the driver's time is counted in frames, so
    // this stands in for waiting. The zeroed buffer asks for stream 0.
    void NextFrame()
    {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        DWORD status = 0;
        ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
        ComPtr<IMFSample> sample;
        // ProcessOutput hands over a reference with the sample. Attach takes it without adding
        // another, so the frame is released when this method ends.
        sample.Attach(buffer.pSample);
    }
    // Sends one focus request. The same structure is the request and the data: its Property part
    // names the control, and the driver reads or writes the fields behind it. The size covers the
    // data side only, so a test can send a record that is too short while the request itself stays
    // whole.
    HRESULT Focus(ULONG flags, KSPROPERTY_CAMERACONTROL_S *focus, ULONG size = sizeof(KSPROPERTY_CAMERACONTROL_S))
    {
        focus->Property.Set = PROPSETID_VIDCAP_CAMERACONTROL;
        focus->Property.Id = KSPROPERTY_CAMERACONTROL_FOCUS;
        focus->Property.Flags = flags;
        ULONG returned = 0;
        return control->KsProperty(&focus->Property, sizeof(KSPROPERTY_CAMERACONTROL_S), focus, size, &returned);
    }
    // Two different flags are at work: mode goes into the record's Flags and says auto or manual,
    // while the set direction goes into Property.Flags inside Focus.
    HRESULT SetFocus(ULONG mode, LONG value, ULONG size = sizeof(KSPROPERTY_CAMERACONTROL_S))
    {
        KSPROPERTY_CAMERACONTROL_S focus{};
        focus.Value = value;
        focus.Flags = mode;
        return Focus(KSPROPERTY_TYPE_SET, &focus, size);
    }
    // Gives the whole record: Value is where the lens is now, Flags the mode, and Capabilities the
    // modes the control offers.
    KSPROPERTY_CAMERACONTROL_S GetFocus()
    {
        KSPROPERTY_CAMERACONTROL_S focus{};
        EXPECT_EQ(S_OK, Focus(KSPROPERTY_TYPE_GET, &focus));
        return focus;
    }
    // Frames until the lens answers the position, at most eight.
    int FramesUntil(LONG position)
    {
        // The lens is read before each frame is pulled. A result of 0 means it was there already,
        // 1 that a single frame had to pass, and -1 that it was still elsewhere after eight.
        for (int frames = 0; frames <= 8; ++frames)
        {
            if (GetFocus().Value == position)
                return frames;
            NextFrame();
        }
        return -1;
    }
};

TEST_F(SimCameraFocus, AManualPositionMovesTheLensOnceTheFramesUnderWayHaveGone)
{
    const KSPROPERTY_CAMERACONTROL_S start = GetFocus();
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO), start.Flags);
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO | KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL),
              start.Capabilities);
    // One frame goes by before the command, so that the pipeline is running when the lens is told
    // to move.
    NextFrame();
    ASSERT_EQ(S_OK, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, 600));
    // The mode changes at once, while the position follows some frames later. A client can
    // therefore see manual together with the old position.
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL), GetFocus().Flags);
    const int frames = FramesUntil(600);
    EXPECT_GE(frames, 1) << "a lens command applies to a frame not yet under way";
    EXPECT_LE(frames, 4);
    // The ends of the voice coil's range, and one past each.
    ASSERT_EQ(S_OK, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, kSim3ALensTop));
    // Asking for at least 1 covers two cases: a lens that jumps at once would give 0, and one that
    // never arrives gives -1.
    EXPECT_GE(FramesUntil(kSim3ALensTop), 1);
    ASSERT_EQ(S_OK, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, 0));
    EXPECT_GE(FramesUntil(0), 1);
    // A position past either end is refused and not clamped to the nearest valid one.
    EXPECT_EQ(E_INVALIDARG, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, kSim3ALensTop + 1));
    EXPECT_EQ(E_INVALIDARG, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, -1));
    // Back to automatic: the lens stays where it is until the 3A moves it.
    ASSERT_EQ(S_OK, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO, 900));
    // The 900 sent along with the automatic mode is not an order to move. The lens was left at 0,
    // and the frames pulled here give a wrong move the chance to show before the value is checked.
    const KSPROPERTY_CAMERACONTROL_S back = GetFocus();
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO), back.Flags);
    NextFrame();
    NextFrame();
    NextFrame();
    EXPECT_EQ(0, GetFocus().Value);
}

TEST_F(SimCameraFocus, ARecordTooShortOrWithoutAModeIsRefused)
{
    // Three records that must be refused: one byte short, with no mode, and with both modes at
    // once. The last check shows that none of them changed the mode from automatic.
    EXPECT_EQ(E_INVALIDARG,
              SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL, 300, sizeof(KSPROPERTY_CAMERACONTROL_S) - 1));
    EXPECT_EQ(E_INVALIDARG, SetFocus(0, 300));
    EXPECT_EQ(E_INVALIDARG, SetFocus(KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL | KSPROPERTY_CAMERACONTROL_FLAGS_AUTO, 300));
    EXPECT_EQ(static_cast<ULONG>(KSPROPERTY_CAMERACONTROL_FLAGS_AUTO), GetFocus().Flags);
}
} // namespace

namespace
{
// The raw frame's sequence number in the driver's descriptor (at 56).
UINT32 RawSequence(IMFSample *sample)
{
    ComPtr<IMFMediaBuffer> media;
    BYTE *data = nullptr;
    // Stays 0 when the buffer cannot be had or locked, so callers compare the result with a number
    // they already know.
    UINT32 sequence = 0;
    // The order of the two conditions matters: Lock is tried only when there is a buffer, and
    // Unlock is reached only after a Lock that succeeded.
    if (sample->GetBufferByIndex(0, media.GetAddressOf()) == S_OK && media->Lock(&data, nullptr, nullptr) == S_OK)
    {
        std::memcpy(&sequence, data + 56, 4);
        media->Unlock();
    }
    return sequence;
}
} // namespace

TEST_F(SimDriverTest, RawPoolStallsUntilBuffersComeBackWithTheirKeys)
{
    // With a pool of two, the third raw frame has no buffer to go into. The knob is set before the
    // stream gets its type.
    ULONG pool = 2;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_RAW_POOL, KSPROPERTY_TYPE_SET, &pool));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(3, 2, type.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, source->SetOutputType(3, type.Get(), 0));
    UINT64 keys[2] = {}, values[2] = {};
    // Takes both buffers of the pool. The samples are released at the end of each round, yet the
    // buffers stay outstanding: releasing the sample does not give a raw buffer back, only a
    // return request with its key and value does.
    for (int i = 0; i < 2; ++i)
    {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        buffer.dwStreamID = 3;
        DWORD status = 0;
        ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
        ComPtr<IMFSample> sample;
        sample.Attach(buffer.pSample);
        ComPtr<IMFMediaBuffer> media;
        sample->GetBufferByIndex(0, media.GetAddressOf());
        BYTE *data = nullptr;
        DWORD length = 0;
        media->Lock(&data, nullptr, &length);
        // A return request needs two things from the descriptor: the 8-byte key at 16, which names
        // the buffer, and the 8-byte value at 40, which must come back unchanged. They are copied
        // out because the memory may not be read after Unlock.
        std::memcpy(&keys[i], data + 16, 8);
        std::memcpy(&values[i], data + 40, 8);
        // The descriptor names the samples behind it: their address and byte count.
        UINT64 samples = 0;
        UINT32 bytes = 0;
        std::memcpy(&samples, data + 8, 8);
        std::memcpy(&bytes, data + 24, 4);
        EXPECT_EQ(samples, reinterpret_cast<uintptr_t>(data + 64));
        EXPECT_EQ(bytes + 64u, length);
        media->Unlock();
    }
    // Keys must differ between buffers that are out together, or a return could not tell which one
    // is meant.
    EXPECT_NE(keys[0], keys[1]);
    // A stalled pull starts no sensor frame: the next frame number stays, however often the stream is asked.
    ULONG next = 0;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_NUMBER, KSPROPERTY_TYPE_GET, &next));
    MFT_OUTPUT_DATA_BUFFER stalled{};
    stalled.dwStreamID = 3;
    DWORD status = 0;
    for (int pull = 0; pull < 3; ++pull)
    {
        // A stall is reported as needing more input, with no sample. It is not a failure of the
        // stream, which goes on once a buffer is returned.
        EXPECT_EQ(MF_E_TRANSFORM_NEED_MORE_INPUT, source->ProcessOutput(0, 1, &stalled, &status));
        EXPECT_EQ(nullptr, stalled.pSample);
    }
    ULONG after = 0;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_NUMBER, KSPROPERTY_TYPE_GET, &after));
    EXPECT_EQ(next, after);
    ULONG outstanding = 0;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING, KSPROPERTY_TYPE_GET, &outstanding));
    EXPECT_EQ(2u, outstanding);

    // Request 12 opens a session and gives its fd in the first 8 bytes of the answer. The requests
    // that follow carry that fd.
    BYTE open[48] = {};
    ASSERT_EQ(S_OK, Psys(control.Get(), 12, 0, open, sizeof(open)));
    UINT64 fd = 0;
    std::memcpy(&fd, open, 8);
    ASSERT_NE(0u, fd);
    // The return request's payload: the key in bytes 0 to 7, the value in 8 to 15, and the rest
    // zero.
    BYTE payload[24] = {};
    std::memcpy(payload, &keys[0], 8);
    // The two wrong returns come before the right one. That the right one then succeeds shows that
    // a refused attempt does not use up the buffer or its key.
    const UINT64 wrong = values[0] + 1;
    std::memcpy(payload + 8, &wrong, 8);
    EXPECT_FALSE(SUCCEEDED(Psys(control.Get(), 14, fd, payload, sizeof(payload)))) << "the value handed out only";
    std::memcpy(payload + 8, &values[0], 8);
    EXPECT_FALSE(SUCCEEDED(Psys(control.Get(), 14, fd + 1, payload, sizeof(payload)))) << "an fd never opened";
    EXPECT_EQ(S_OK, Psys(control.Get(), 14, fd, payload, sizeof(payload)));
    // A key is good for one return. Were it taken twice, the count of outstanding buffers would
    // drop for a buffer that was not out.
    EXPECT_FALSE(SUCCEEDED(Psys(control.Get(), 14, fd, payload, sizeof(payload)))) << "returned twice";
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING, KSPROPERTY_TYPE_GET, &outstanding));
    EXPECT_EQ(1u, outstanding);
    EXPECT_EQ(S_OK, source->ProcessOutput(0, 1, &stalled, &status)) << "a returned buffer serves the next frame";
    ASSERT_NE(nullptr, stalled.pSample);
    // The number read during the stall is the number this frame carries, so the refused pulls left
    // no gap in the sequence.
    EXPECT_EQ(next, RawSequence(stalled.pSample)) << "the frame after the last one handed out";
    // This sample was never attached to a ComPtr, so its reference is released by hand.
    SafeRelease(stalled.pSample);
    UINT32 answer = 0;
    EXPECT_EQ(S_OK, Psys(control.Get(), 22, fd, &answer, sizeof(answer)));
    EXPECT_EQ(1u, answer);
}

// Streams asked for before any has a type get nothing, and the sensor starts no frame for them: the first frame
// handed out once a type is set is the first frame number.
TEST_F(SimDriverTest, APullOfStreamsWithoutATypeStartsNoFrame)
{
    ULONG first = 0;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_NUMBER, KSPROPERTY_TYPE_GET, &first));
    for (int pull = 0; pull < 3; ++pull)
    {
        // Two streams are asked for in one call, an image stream and the raw one. Neither has a
        // type, so no frame is due for either.
        MFT_OUTPUT_DATA_BUFFER buffers[2] = {};
        buffers[0].dwStreamID = 0;
        buffers[1].dwStreamID = 3;
        DWORD status = 0;
        // The call as a whole succeeds; that there is nothing to hand out is told in each buffer's
        // status and by its null sample.
        EXPECT_EQ(S_OK, source->ProcessOutput(0, 2, buffers, &status));
        for (const MFT_OUTPUT_DATA_BUFFER &b : buffers)
        {
            EXPECT_EQ(nullptr, b.pSample);
            EXPECT_EQ(static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE), b.dwStatus);
        }
    }
    ULONG next = 0;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_FRAME_NUMBER, KSPROPERTY_TYPE_GET, &next));
    EXPECT_EQ(first, next);
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(3, 2, type.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, source->SetOutputType(3, type.Get(), 0));
    MFT_OUTPUT_DATA_BUFFER raw{};
    raw.dwStreamID = 3;
    DWORD status = 0;
    ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &raw, &status));
    ASSERT_NE(nullptr, raw.pSample);
    EXPECT_EQ(first, RawSequence(raw.pSample));
    SafeRelease(raw.pSample);
}

// A removed camera refuses the return of a raw buffer it handed out before it went, and the buffer goes with it: it
// is no longer outstanding, nor counted returned; a second return changes nothing.
TEST_F(SimDriverTest, ARemovedCameraTakesItsOutstandingRawBuffersWithIt)
{
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(3, 2, type.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, source->SetOutputType(3, type.Get(), 0));
    // The session is opened and the return payload built while the camera is still there, so the
    // refusals below come from the removal and not from a bad fd or key.
    BYTE open[48] = {};
    ASSERT_EQ(S_OK, Psys(control.Get(), 12, 0, open, sizeof(open)));
    UINT64 fd = 0;
    std::memcpy(&fd, open, 8);
    MFT_OUTPUT_DATA_BUFFER buffer{};
    buffer.dwStreamID = 3;
    DWORD status = 0;
    ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
    ComPtr<IMFSample> sample;
    sample.Attach(buffer.pSample);
    ComPtr<IMFMediaBuffer> media;
    sample->GetBufferByIndex(0, media.GetAddressOf());
    BYTE *data = nullptr;
    media->Lock(&data, nullptr, nullptr);
    BYTE payload[24] = {};
    std::memcpy(payload, data + 16, 8);
    std::memcpy(payload + 8, data + 40, 8);
    media->Unlock();

    // Arms a fault that takes the camera away at the next pull, which then fails as not connected.
    ASSERT_EQ(S_OK, OrvexFaultArmText("device-removed@1"));
    MFT_OUTPUT_DATA_BUFFER next{};
    next.dwStreamID = 3;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), source->ProcessOutput(0, 1, &next, &status));
    SafeRelease(next.pSample);
    // The second round repeats the return: it must get the same answer and leave both counts at 0.
    // An implementation that lowered the outstanding count on each refusal would go wrong here.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), Psys(control.Get(), 14, fd, payload, sizeof(payload)))
            << i;
        // Both counts start at 99, so the zeros below were really written by the driver.
        ULONG outstanding = 99, returnedCount = 99;
        ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING, KSPROPERTY_TYPE_GET, &outstanding));
        ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_RAW_RETURNED, KSPROPERTY_TYPE_GET, &returnedCount));
        EXPECT_EQ(0u, outstanding) << i;
        EXPECT_EQ(0u, returnedCount) << i;
    }
    // The fault is armed by a free function and not on this source, so it is cleared here to keep
    // it from reaching later tests.
    OrvexFaultClear();
}

TEST_F(SimDriverTest, StreamingRequestsAreCountedAndTheBracketCanBeRefused)
{
    UINT64 fd = 0;
    ASSERT_EQ(S_OK, Psys(control.Get(), 12, 0, &fd, sizeof(fd)));
    UINT32 none = 0;
    // An fd of 0 is refused with E_HANDLE and leaves no trace in the counts: the table below
    // expects a single begin, the one with the real fd.
    EXPECT_EQ(E_HANDLE, Psys(control.Get(), 16, 0, &none, 0));
    EXPECT_EQ(S_OK, Psys(control.Get(), 16, fd, &none, 0));
    EXPECT_EQ(S_OK, Psys(control.Get(), 17, fd, &none, 0));
    UINT32 value = 2;
    EXPECT_EQ(S_OK, Psys(control.Get(), 21, fd, &value, 4));
    BYTE open = 1, close = 0;
    // The knob holds how many bracket openings to refuse. The first opening uses it up and fails,
    // the second passes, and the knob reads 0 at the end. The refused opening is not counted, so
    // the count of openings is 1.
    ULONG refuse = 1;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_PSYS_REFUSE_BRACKET, KSPROPERTY_TYPE_SET, &refuse));
    EXPECT_NE(S_OK, Psys(control.Get(), 28, fd, &open, 1));
    EXPECT_EQ(S_OK, Psys(control.Get(), 28, fd, &open, 1));
    EXPECT_EQ(S_OK, Psys(control.Get(), 28, fd, &close, 1));
    struct
    {
        ULONG knob;
        ULONG expected;
    } counts[] = {{ORVEX_SIMCAMERA_PSYS_BEGIN, 1},         {ORVEX_SIMCAMERA_PSYS_END, 1},
                  {ORVEX_SIMCAMERA_PSYS_STREAMING, 2},     {ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN, 1},
                  {ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE, 1}, {ORVEX_SIMCAMERA_PSYS_REFUSE_BRACKET, 0}};
    for (const auto &c : counts)
    {
        ULONG got = 99;
        ASSERT_EQ(S_OK, Knob(c.knob, KSPROPERTY_TYPE_GET, &got));
        EXPECT_EQ(c.expected, got) << c.knob;
    }
    // The frame-command counts of the four groups, the frames skipped for a failed raw frame, the streaming
    // requests a removed camera refused, the commands cancelled, the statistics measured on the infrared road and
    // the mean level of the last: read only, none yet; the id after the last is no knob.
    std::vector<ULONG> counters;
    // Walks the ids as a range, so the knobs from the first to the last of it must keep
    // consecutive numbers. The two infrared knobs are added by name.
    for (ULONG id = ORVEX_SIMCAMERA_PSYS_COMMANDS_187; id <= ORVEX_SIMCAMERA_PSYS_CANCELLED; ++id)
        counters.push_back(id);
    counters.push_back(ORVEX_SIMCAMERA_PSYS_IR_STATISTICS);
    counters.push_back(ORVEX_SIMCAMERA_PSYS_IR_MEAN);
    for (const ULONG id : counters)
    {
        ULONG got = 99;
        ASSERT_EQ(S_OK, Knob(id, KSPROPERTY_TYPE_GET, &got)) << id;
        EXPECT_EQ(0u, got) << id;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), Knob(id, KSPROPERTY_TYPE_SET, &got)) << id;
        KSPROPERTY property{ORVEX_SIMCAMERA_PROPSET, id, KSPROPERTY_TYPE_GET};
        ULONG returned = 0;
        // Three bytes are one too few for a ULONG. The driver answers ERROR_MORE_DATA and still
        // reports the 4 bytes it needs, so a caller can learn the size from the failed call.
        BYTE small[3] = {};
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA),
                  control->KsProperty(&property, sizeof(property), small, sizeof(small), &returned));
        EXPECT_EQ(sizeof(ULONG), returned);
    }
    ULONG after = 0;
    // A new knob placed directly after this one would make the check fail, and the test must then
    // move on with it.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), Knob(ORVEX_SIMCAMERA_PSYS_IR_MEAN + 1, KSPROPERTY_TYPE_GET, &after));
    // The ISP stages the PSYS device applies: every stage at first, any set of the six stages taken, a value past
    // them refused with the stages kept.
    ULONG stages = 99;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_PSYS_ISP_STAGES, KSPROPERTY_TYPE_GET, &stages));
    EXPECT_EQ(static_cast<ULONG>(orvex::sim::kPsysStagesAll), stages);
    // One bit for each stage: 63 is all six, 31 leaves out the highest, 0 is none, and 5 is the
    // first and the third. The last value, 5, is what the refused set below must leave in place.
    for (const ULONG value : {63u, 31u, 0u, 5u})
    {
        ULONG set = value;
        ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_PSYS_ISP_STAGES, KSPROPERTY_TYPE_SET, &set)) << value;
        ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_PSYS_ISP_STAGES, KSPROPERTY_TYPE_GET, &stages));
        EXPECT_EQ(value, stages);
    }
    // 64 is the first bit past the six stages. The whole value is refused; it is not masked down
    // to the valid bits.
    ULONG past = 64;
    EXPECT_EQ(E_INVALIDARG, Knob(ORVEX_SIMCAMERA_PSYS_ISP_STAGES, KSPROPERTY_TYPE_SET, &past));
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_PSYS_ISP_STAGES, KSPROPERTY_TYPE_GET, &stages));
    EXPECT_EQ(5u, stages);
    ULONG got = 0;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND),
              Knob(ORVEX_SIMCAMERA_PSYS_ISP_STAGES + 1, KSPROPERTY_TYPE_GET, &got));
}

// The camera's own CPU time: read only, in microseconds, counted while it paints a frame and no more than the
// process spent meanwhile.
TEST_F(SimDriverTest, TheCameraCountsItsOwnCpuTime)
{
    ULONG before = 0;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_CAMERA_CPU_US, KSPROPERTY_TYPE_GET, &before));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
              Knob(ORVEX_SIMCAMERA_CAMERA_CPU_US, KSPROPERTY_TYPE_SET, &before));
    KSPROPERTY property{ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_CAMERA_CPU_US, KSPROPERTY_TYPE_GET};
    ULONG returned = 0;
    BYTE small[3] = {};
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA),
              control->KsProperty(&property, sizeof(property), small, sizeof(small), &returned));
    EXPECT_EQ(sizeof(ULONG), returned);
    timespec start{}, end{};
    // The process clock is read first and last, so its interval encloses the camera's two
    // readings. In any other order the camera could seem to have spent more than the process did.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_CAMERA_CPU_US, KSPROPERTY_TYPE_GET, &before));
    ComPtr<IMFSample> sample = Frame(0, 2); // NV12 1920x1080, painted by the driver
    ASSERT_NE(nullptr, sample.Get());
    ULONG after = 0;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_CAMERA_CPU_US, KSPROPERTY_TYPE_GET, &after));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    // Microseconds from the two differences. The nanosecond part may be negative: from 1.9 s to
    // 2.1 s gives 1,000,000 - 800,000 = 200,000.
    const double processUs = (end.tv_sec - start.tv_sec) * 1e6 + (end.tv_nsec - start.tv_nsec) * 1e-3;
    EXPECT_GT(after, before);
    // The extra 1 allows for the camera's count being in whole microseconds while the process time
    // has a fraction.
    EXPECT_LE(after - before, processUs + 1);
}

// Once the camera is gone it refuses the streaming requests; each is counted as refused, none as taken, so that a
// session that began before the removal still shows its end.
TEST_F(SimDriverTest, StreamingRequestsARemovedCameraRefusesAreCountedApart)
{
    // The session, the bracket and the begin are all accepted before the camera goes, which gives
    // the counts of taken requests something to hold on to.
    UINT64 fd = 0;
    ASSERT_EQ(S_OK, Psys(control.Get(), 12, 0, &fd, sizeof(fd)));
    UINT32 none = 0;
    BYTE open = 1, close = 0;
    EXPECT_EQ(S_OK, Psys(control.Get(), 28, fd, &open, 1));
    EXPECT_EQ(S_OK, Psys(control.Get(), 16, fd, &none, 0));
    // This form of the fault strikes at a request instead of at a pulled frame, so no stream needs
    // a type here.
    ASSERT_EQ(S_OK, OrvexFaultArmText("device-removed@1:request"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), Psys(control.Get(), 17, fd, &none, 0));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), Psys(control.Get(), 28, fd, &close, 1));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), Psys(control.Get(), 16, fd, &none, 0));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), Psys(control.Get(), 28, fd, &open, 1));
    // Another request of the set is refused too, and counted as none of these.
    UINT32 value = 2;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), Psys(control.Get(), 21, fd, &value, 4));
    OrvexFaultClear();
    // Taken and refused requests are counted apart. Two begins were sent, one before and one after
    // the removal, giving 1 taken and 1 refused; the end came only after it, giving 0 taken and 1
    // refused. The bracket's opening and closing follow the same pattern.
    struct
    {
        ULONG knob;
        ULONG expected;
    } counts[] = {{ORVEX_SIMCAMERA_PSYS_BEGIN, 1},
                  {ORVEX_SIMCAMERA_PSYS_END, 0},
                  {ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN, 1},
                  {ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE, 0},
                  {ORVEX_SIMCAMERA_PSYS_BEGIN_REFUSED, 1},
                  {ORVEX_SIMCAMERA_PSYS_END_REFUSED, 1},
                  {ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN_REFUSED, 1},
                  {ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE_REFUSED, 1}};
    for (const auto &c : counts)
    {
        ULONG got = 99;
        ASSERT_EQ(S_OK, Knob(c.knob, KSPROPERTY_TYPE_GET, &got));
        EXPECT_EQ(c.expected, got) << c.knob;
    }
}

TEST_F(SimDriverTest, StreamControlsAnswerTheEffectsBlockAndTakeTheValues)
{
    // Switched on through a knob and then looked for in the effects block, where it shows as a 1
    // in the word at offset 20.
    ULONG dvs = 1;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_DVS, KSPROPERTY_TYPE_SET, &dvs));
    KSPROPERTY property{};
    property.Set = {0x7d921aff, 0x5b77, 0x42c7, {0x81, 0x2c, 0xd5, 0xfc, 0x64, 0x99, 0x31, 0x01}};
    property.Flags = KSPROPERTY_TYPE_GET;
    BYTE block[52] = {};
    ULONG returned = 0;
    ASSERT_EQ(S_OK, control->KsProperty(&property, sizeof(property), block, sizeof(block), &returned));
    EXPECT_EQ(52u, returned);
    UINT32 word = 0;
    std::memcpy(&word, block + 20, 4);
    EXPECT_EQ(1u, word);
    // Four bytes are too few for the 52-byte block, and the driver does not answer with a part of
    // it.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA),
              control->KsProperty(&property, sizeof(property), block, 4, &returned));

    // Another set, which takes a value and does not give it back: the value sent with id 5 is read
    // through the test's own knob, because a get of the property is refused as not supported.
    property.Set = {0x8d696b3e, 0xbd2a, 0x4604, {0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a}};
    property.Id = 5;
    property.Flags = KSPROPERTY_TYPE_SET;
    UINT32 value = 1;
    ASSERT_EQ(S_OK, control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned));
    ULONG got = 0;
    ASSERT_EQ(S_OK, Knob(ORVEX_SIMCAMERA_STREAM_VALUE, KSPROPERTY_TYPE_GET, &got));
    EXPECT_EQ(1u, got);
    property.Flags = KSPROPERTY_TYPE_GET;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
              control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned));
}

TEST_F(SimDriverTest, SharedPsysBuffersAndPhotoControls)
{
    BYTE open[48] = {};
    ASSERT_EQ(S_OK, Psys(control.Get(), 12, 0, open, sizeof(open)));
    UINT64 fd = 0;
    std::memcpy(&fd, open, 8);
    BYTE descriptor[120] = {};
    // The descriptor's size field, at offset 32, is still zero, and a buffer of no bytes is
    // refused. The next try has a size and fails on the fd alone.
    EXPECT_EQ(E_INVALIDARG, Psys(control.Get(), 2, fd, descriptor, sizeof(descriptor))) << "size 0";
    const UINT32 size = 4096;
    std::memcpy(descriptor + 32, &size, 4);
    EXPECT_EQ(E_HANDLE, Psys(control.Get(), 2, fd + 99, descriptor, sizeof(descriptor))) << "an fd never opened";
    // The requests pair up: 2 makes the buffer and 3 releases it, 4 gives its address and 5 ends
    // that use. They are undone in the reverse order.
    ASSERT_EQ(S_OK, Psys(control.Get(), 2, fd, descriptor, sizeof(descriptor)));
    ASSERT_EQ(S_OK, Psys(control.Get(), 4, fd, descriptor, sizeof(descriptor)));
    UINT64 address = 0;
    std::memcpy(&address, descriptor + 8, 8);
    ASSERT_NE(0u, address);
    // Writes the whole 4096 bytes through the address found at offset 8 of the descriptor, which
    // shows that it is usable memory of the full size asked for.
    std::memset(reinterpret_cast<void *>(static_cast<uintptr_t>(address)), 0x5A, size);
    EXPECT_EQ(S_OK, Psys(control.Get(), 5, fd, descriptor, sizeof(descriptor)));
    EXPECT_EQ(S_OK, Psys(control.Get(), 3, fd, descriptor, sizeof(descriptor)));
    EXPECT_EQ(E_HANDLE, Psys(control.Get(), 3, fd, descriptor, sizeof(descriptor))) << "released twice";

    // Two values go in and two come out in the same array: 7 and 9 give 8 and 10, each one higher,
    // in the third and fourth places.
    UINT64 values[4] = {7, 9, 0, 0};
    EXPECT_EQ(S_OK, Psys(control.Get(), 25, fd, values, sizeof(values)));
    EXPECT_EQ(8u, values[2]);
    EXPECT_EQ(10u, values[3]);

    // The count of photo triggers is compared with its value before the request, so the test does
    // not depend on where it starts.
    ULONG triggers = 0;
    ASSERT_EQ(S_OK, Knob(23, KSPROPERTY_TYPE_GET, &triggers));
    KSPROPERTY mode{};
    mode.Set = PROPSETID_VIDCAP_VIDEOCONTROL;
    mode.Id = 3;
    mode.Flags = KSPROPERTY_TYPE_SET;
    BYTE data[32] = {};
    ULONG returned = 0;
    EXPECT_EQ(S_OK, control->KsProperty(&mode, sizeof(mode), data, sizeof(data), &returned));
    ULONG after = 0;
    ASSERT_EQ(S_OK, Knob(23, KSPROPERTY_TYPE_GET, &after));
    EXPECT_EQ(triggers + 1, after);
    // Half of the 32-byte record is refused for its size.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA), control->KsProperty(&mode, sizeof(mode), data, 16, &returned));

    // Extended-control event 4 is set at each photo trigger while it is registered.
    HANDLE taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The event is registered together with this record, and the same record later serves to take
    // it off again. It must therefore stay alive and unchanged in between.
    KSEVENT event{};
    event.Set = KSEVENTSETID_ExtendedCameraControl;
    event.Id = 4;
    event.Flags = KSEVENT_TYPE_ENABLE;
    KSEVENTDATA record{};
    record.NotificationType = KSEVENTF_EVENT_HANDLE;
    record.EventHandle.Event = taken;
    ASSERT_EQ(S_OK, control->KsEvent(&event, sizeof(event), &record, sizeof(record), &returned));
    EXPECT_EQ(S_OK, control->KsProperty(&mode, sizeof(mode), data, sizeof(data), &returned));
    // A wait of zero: the driver must have set the event by the time the trigger request returns.
    // The event resets itself when a wait succeeds, so the check after disabling starts from an
    // unset event.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(taken, 0));
    // A null event with the registration's record switches the notification off. The handle is
    // closed only after that, so the driver is left with no registration for a closed handle.
    EXPECT_EQ(S_OK, control->KsEvent(nullptr, 0, &record, sizeof(record), &returned));
    EXPECT_EQ(S_OK, control->KsProperty(&mode, sizeof(mode), data, sizeof(data), &returned));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(taken, 0)) << "disabled";
    CloseHandle(taken);
}

// Methods 3 and 4 of the stream-settings set: the driver writes its fields on method 3 and records both calls.
TEST_F(SimDriverTest, StreamSettingsMethodsAreAnsweredAndRecorded)
{
    // The values the driver is to write into the block on method 3. They are nearly all different,
    // so that a field written to a wrong offset shows.
    SimDssFields fields{};
    fields.rawInputSelector = 1;
    fields.twoInputSelector = 1;
    fields.compression = 8;
    fields.word56 = 56;
    fields.word60 = 60;
    fields.pair868[0] = 1024;
    fields.pair868[1] = 768;
    fields.pair884[0] = 512;
    fields.pair884[1] = 384;
    KSPROPERTY property{};
    property.Set = ORVEX_SIMCAMERA_DSS_PROPSET;
    property.Id = ORVEX_SIMDSS_FIELDS;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    ASSERT_EQ(S_OK, control->KsProperty(&property, sizeof(property), &fields, sizeof(fields), &returned));

    struct Row
    {
        ULONG id;
        ULONG offset;
        ULONG expected;
    };
    // Expected words by method and offset. Method 3 fills in the fields set above; method 4 leaves
    // the block alone, so offset 28 still has the fill. Offset 0, the use case, must stay 5 in
    // both.
    const Row rows[] = {{3, 28, 1},    {3, 36, 1},    {3, 52, 8},    {3, 56, 56}, {3, 60, 60},   {3, 868, 1024},
                        {3, 872, 768}, {3, 884, 512}, {3, 888, 384}, {3, 0, 5},   {4, 28, 0xAB}, {4, 0, 5}};
    for (ULONG id : {3u, 4u})
    {
        // The fill shows which bytes the driver wrote and which it left as they were.
        std::vector<BYTE> block(ORVEX_SIMDSS_BLOCK_SIZE, 0xAB);
        const ULONG useCase = 5;
        std::memcpy(block.data(), &useCase, 4);
        KSMETHOD method{};
        method.Set = {0x9EBC8696, 0xEE08, 0x47B6, {0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59}};
        method.Id = id;
        method.Flags = KSMETHOD_TYPE_SEND;
        ASSERT_EQ(S_OK, control->KsMethod(&method, sizeof(method), block.data(), ORVEX_SIMDSS_BLOCK_SIZE, &returned));
        EXPECT_EQ(ORVEX_SIMDSS_BLOCK_SIZE, returned);
        for (const Row &row : rows)
        {
            if (row.id != id)
                continue;
            // The untouched offset of method 4 is read as one byte, 0xAB, because a whole word of
            // the fill would read 0xABABABAB.
            const ULONG value = row.offset == 28 && id == 4 ? block[row.offset] : Word(block, row.offset);
            EXPECT_EQ(row.expected, value) << id << " at " << row.offset;
        }
        // A short block is refused and recorded too.
        EXPECT_NE(S_OK, control->KsMethod(&method, sizeof(method), block.data(), 100, &returned));
    }
    std::vector<BYTE> count;
    ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DSS_PROPSET, ORVEX_SIMDSS_CALL_COUNT, sizeof(ULONG), &count));
    // Two methods, each called once with a full block and once with a short one, make four
    // records.
    EXPECT_EQ(4u, Word(count, 0));
    std::vector<BYTE> call;
    // The node id serves as the index of the recorded call. The order is method 3 full, 3 short, 4
    // full, 4 short, so index 2 is the full call of method 4. The answer is a SimDssCall, whose
    // first word is the method, followed by the block as it was sent.
    ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DSS_PROPSET, ORVEX_SIMDSS_CALL, sizeof(SimDssCall) + ORVEX_SIMDSS_BLOCK_SIZE,
                         &call, 2));
    EXPECT_EQ(4u, Word(call, 0));
    EXPECT_EQ(5u, Word(call, sizeof(SimDssCall)));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND),
              Read(ORVEX_SIMCAMERA_DSS_PROPSET, ORVEX_SIMDSS_CALL, sizeof(SimDssCall), &call, 9));
}

// The record keeps the latest calls: on its limit the first call is still there, one past it the second is the
// oldest; the newest is always the last, and a reset empties it.
TEST_F(SimDriverTest, StreamSettingsCallsKeepTheLatestOnes)
{
    KSMETHOD method{};
    method.Set = {0x9EBC8696, 0xEE08, 0x47B6, {0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59}};
    method.Id = 4;
    method.Flags = KSMETHOD_TYPE_SEND;
    std::vector<BYTE> block(ORVEX_SIMDSS_BLOCK_SIZE, 0);
    // With extra at 0 the record is filled exactly to its limit; with extra at 1 one more call
    // pushes the oldest out.
    for (size_t extra : {size_t{0}, size_t{1}})
    {
        KSPROPERTY reset{};
        reset.Set = ORVEX_SIMCAMERA_DSS_PROPSET;
        reset.Id = ORVEX_SIMDSS_RESET;
        reset.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        // Empties the record, so the second pass does not start with the calls of the first. It
        // takes no data.
        ASSERT_EQ(S_OK, control->KsProperty(&reset, sizeof(reset), nullptr, 0, &returned));
        const size_t sent = kSimDssCallsKept + extra;
        for (size_t i = 0; i < sent; ++i)
        {
            // Each block carries its own serial number in its first word, which later tells which
            // calls were kept.
            const ULONG serial = static_cast<ULONG>(i);
            std::memcpy(block.data(), &serial, sizeof(serial));
            ASSERT_EQ(S_OK,
                      control->KsMethod(&method, sizeof(method), block.data(), ORVEX_SIMDSS_BLOCK_SIZE, &returned));
        }
        std::vector<BYTE> count, call;
        ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DSS_PROPSET, ORVEX_SIMDSS_CALL_COUNT, sizeof(ULONG), &count));
        // The count stays at the limit in both passes: the call past it replaces one and does not
        // add to them.
        EXPECT_EQ(kSimDssCallsKept, Word(count, 0)) << extra;
        const ULONG size = sizeof(SimDssCall) + ORVEX_SIMDSS_BLOCK_SIZE;
        ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DSS_PROPSET, ORVEX_SIMDSS_CALL, size, &call, 0));
        // The oldest call kept has serial 0 when the limit is just met and serial 1 when one call
        // more was sent, which is the value of extra in both passes.
        EXPECT_EQ(extra, Word(call, sizeof(SimDssCall))) << extra;
        // The last index holds the newest call. With a limit of N, its serial is N - 1 in the
        // first pass and N in the second.
        ASSERT_EQ(S_OK, Read(ORVEX_SIMCAMERA_DSS_PROPSET, ORVEX_SIMDSS_CALL, size, &call,
                             static_cast<ULONG>(kSimDssCallsKept - 1)));
        EXPECT_EQ(sent - 1, Word(call, sizeof(SimDssCall))) << extra;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), Read(ORVEX_SIMCAMERA_DSS_PROPSET, ORVEX_SIMDSS_CALL, size, &call,
                                                            static_cast<ULONG>(kSimDssCallsKept)));
    }
}
