/*
 * Runs the session, encoder, frame processing and adapter calls against a test runtime placed in
 * the driver store. An encode goes from Init on the session through SetFrameAllocator, Init on the
 * encoder and EncodeFrameAsync to SyncOperation, and the runtime fetches the picture through
 * callbacks in the allocator table, whose pthis leads to the test's own frame. The coded bytes are
 * decoded with djpeg in one test and compared byte for byte with libjpeg-turbo's coding of the
 * same crop in others. Further tests ask which adapters can encode or decode a given stream.
 */
#include "encoding/d3d11allocator.h"
#include "encoding/nuqadapter.h"
#include "encoding/nuqvideo.h"

#include "nuq_sysroot.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// An NV12 frame in system memory, handed to the runtime through the caller's allocator table.
struct Frame
{
    // The pitch is the length of a row in bytes and may exceed the width; the bytes in between are
    // padding.
    UINT32 width, height, pitch;
    std::vector<BYTE> bytes;
    // Let a test see how often the runtime came for the pixels and whether it gave them back.
    int locks = 0, unlocks = 0;

    // Luma takes pitch times height bytes, and the chroma rows behind it, U and V interleaved,
    // half as many, so the height must be even. Luma rises by 8 from one 16-pixel block to the
    // next: at x 32, y 16 it is (2 + 1) * 8 = 24. The cast keeps the low byte, so 256 becomes 0
    // again. Chroma stays between 128 and 134.
    Frame(UINT32 w, UINT32 h, UINT32 p) : width(w), height(h), pitch(p), bytes(size_t(p) * h * 3 / 2)
    {
        for (UINT32 y = 0; y < h; ++y)
            for (UINT32 x = 0; x < w; ++x)
                bytes[size_t(y) * p + x] = static_cast<BYTE>((x / 16 + y / 16) * 8);
        for (size_t i = size_t(p) * h; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>(128 + (i % 7));
    }
    // The memory id is ignored, since pthis already names the frame. The pointers stay good until
    // the frame dies because its bytes are never resized.
    static nuqStatus Lock(void *pthis, nuqMemId, nuqFrameData *data)
    {
        auto *f = static_cast<Frame *>(pthis);
        ++f->locks;
        data->Y = f->bytes.data();
        data->UV = f->bytes.data() + size_t(f->pitch) * f->height;
        data->Pitch = f->pitch;
        return 0;
    }
    static nuqStatus Unlock(void *pthis, nuqMemId, nuqFrameData *data)
    {
        ++static_cast<Frame *>(pthis)->unlocks;
        // Clearing the pointers makes a read through the same structure after the unlock fail
        // visibly instead of finding the old pixels.
        data->Y = data->UV = nullptr;
        return 0;
    }
};

class SessionWrappers : public NuqSysRoot
{
  protected:
    void SetUp() override
    {
        NuqSysRoot::SetUp();
        PlaceDriverStoreRuntime();
    }
    // The crop covers the whole frame until a test narrows it. The pattern is video memory, so the
    // encoder's Init needs an allocator set on the session beforehand.
    static nuqVideoParam JpegParam(UINT16 w, UINT16 h, UINT16 quality)
    {
        nuqVideoParam p = {};
        p.IOPattern = NUQ_IOPATTERN_IN_VIDEO_MEMORY;
        p.AsyncDepth = 1;
        p.mfx.CodecId = NUQ_CODEC_JPEG;
        p.mfx.Quality = quality;
        p.mfx.Interleaved = 1;
        p.mfx.FrameInfo.FourCC = NUQ_FOURCC_NV12;
        p.mfx.FrameInfo.ChromaFormat = NUQ_CHROMAFORMAT_YUV420;
        p.mfx.FrameInfo.Width = w;
        p.mfx.FrameInfo.Height = h;
        p.mfx.FrameInfo.CropW = w;
        p.mfx.FrameInfo.CropH = h;
        return p;
    }
    // Runs djpeg on the file and returns the "WxH" of the image it decodes, empty when it fails.
    static std::string DecodedSize(const std::string &jpeg)
    {
        // A PNM file opens with its type, width and height, for example P6, 4096 and 3072, so the
        // first 64 bytes are enough and the rest of the picture need not pass through the pipe.
        std::string command = "djpeg -pnm '" + jpeg + "' | head -c 64";
        FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return {};
        char header[64] = {};
        size_t n = fread(header, 1, sizeof(header) - 1, pipe);
        pclose(pipe);
        unsigned w = 0, h = 0;
        if (n == 0 || sscanf(header, "P%*d %u %u", &w, &h) != 2)
            return {};
        return std::to_string(w) + "x" + std::to_string(h);
    }
};

TEST_F(SessionWrappers, AnNv12FrameEncodesToAJpegThatDjpegDecodes)
{
    NuqVideoSession session;
    nuqVersion version;
    version.Version = 0x00010000;
    ASSERT_EQ(session.Init(static_cast<nuqIMPL>(0x304), &version), 0);
    nuqIMPL impl = 0;
    EXPECT_EQ(session.QueryIMPL(&impl), 0);
    EXPECT_EQ(NUQ_IMPL_VIA_MASK(impl), NUQ_IMPL_VIA_D3D11);
    // The address of an int will do for a device here, because the check is that the same pointer
    // comes back.
    int device = 0;
    EXPECT_EQ(session.SetHandle(NUQ_HANDLE_D3D11_DEVICE, &device), 0);
    nuqHDL got = nullptr;
    EXPECT_EQ(session.GetHandle(NUQ_HANDLE_D3D11_DEVICE, &got), 0);
    EXPECT_EQ(got, &device);

    // Each row has 64 bytes of padding, and the buffer comes to 4160 * 3072 * 3 / 2 = 19169280
    // bytes.
    Frame frame(4096, 3072, 4160);
    // GetHDL stays null, which leaves Lock as the way to the pixels.
    nuqFrameAllocator allocator = {};
    allocator.pthis = &frame;
    allocator.Lock = &Frame::Lock;
    allocator.Unlock = &Frame::Unlock;
    ASSERT_EQ(session.SetFrameAllocator(&allocator), 0);

    NuqVideoENCODE encode(session.handle());
    nuqVideoParam param = JpegParam(4096, 3072, 85);
    nuqVideoParam checked = {};
    EXPECT_EQ(encode.Query(&param, &checked), 0);
    nuqFrameAllocRequest request = {};
    EXPECT_EQ(encode.QueryIOSurf(&param, &request), 0);
    EXPECT_EQ(request.Info.Width, 4096);
    EXPECT_GE(request.NumFrameSuggested, 1);
    ASSERT_EQ(encode.Init(&param), 0);
    nuqVideoParam actual = {};
    ASSERT_EQ(encode.GetVideoParam(&actual), 0);
    EXPECT_EQ(actual.mfx.Quality, 85);
    ASSERT_GT(actual.mfx.BufferSizeInKB, 0u);

    nuqFrameSurface1 surface = {};
    surface.Info = param.mfx.FrameInfo;
    // The plane pointers stay null; the memory id tells the runtime to ask the allocator for them.
    surface.Data.MemId = &frame;
    // BufferSizeInKB comes from the initialised encoder, so the buffer can be sized after Init at
    // the earliest.
    std::vector<BYTE> out(size_t(actual.mfx.BufferSizeInKB) * 1024);
    nuqBitstream bs = {};
    bs.Data = out.data();
    bs.MaxLength = static_cast<UINT32>(out.size());
    nuqSyncPoint sync = nullptr;
    ASSERT_EQ(encode.EncodeFrameAsync(nullptr, &surface, &bs, &sync), 0);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(session.SyncOperation(sync, 60000), 0);
    EXPECT_EQ(frame.locks, 1);
    EXPECT_EQ(frame.unlocks, 1);
    ASSERT_GT(bs.DataLength, 1000u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    const std::string file = (m_root / "frame.jpg").string();
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(out.data(), 1, bs.DataLength, f);
    fclose(f);
    EXPECT_EQ(DecodedSize(file), "4096x3072");
    nuqEncodeStat stat = {};
    EXPECT_EQ(encode.GetEncodeStat(&stat), 0);
    EXPECT_EQ(stat.NumFrame, 1u);

    // A crop encodes just that rectangle; a full bitstream is refused with -5.
    nuqVideoParam crop = JpegParam(4096, 3072, 50);
    crop.mfx.FrameInfo.CropX = 100;
    crop.mfx.FrameInfo.CropY = 60;
    crop.mfx.FrameInfo.CropW = 640;
    crop.mfx.FrameInfo.CropH = 480;
    ASSERT_EQ(encode.Reset(&crop), 0);
    surface.Info = crop.mfx.FrameInfo;
    // The encoder appends behind the DataLength bytes already held, so without this the second
    // image would follow the first in the buffer and the file would begin with the old one.
    bs.DataLength = 0;
    ASSERT_EQ(encode.EncodeFrameAsync(nullptr, &surface, &bs, &sync), 0);
    EXPECT_EQ(session.SyncOperation(sync, 1000), 0);
    f = fopen(file.c_str(), "wb");
    fwrite(out.data(), 1, bs.DataLength, f);
    fclose(f);
    EXPECT_EQ(DecodedSize(file), "640x480");
    nuqBitstream tiny = {};
    BYTE small[64];
    tiny.Data = small;
    tiny.MaxLength = sizeof(small);
    EXPECT_EQ(encode.EncodeFrameAsync(nullptr, &surface, &tiny, &sync), NUQ_ERR_NOT_ENOUGH_BUFFER);
    // With no surface to code and no frame held back, the answer is that more input is needed.
    EXPECT_EQ(encode.EncodeFrameAsync(nullptr, nullptr, &bs, &sync), NUQ_ERR_MORE_DATA);

    NuqVideoVPP vpp(session.handle());
    EXPECT_EQ(vpp.Init(&param), NUQ_ERR_INVALID_VIDEO_PARAM);
    EXPECT_EQ(vpp.RunFrameVPPAsyncEx(nullptr, nullptr, nullptr, &sync), NUQ_ERR_INVALID_HANDLE);
}

TEST_F(SessionWrappers, ParametersAreCheckedAndAnEmptyWrapperAnswersMinusSix)
{
    NuqVideoSession empty;
    EXPECT_EQ(empty.Close(), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(empty.handle(), nullptr);
    nuqVersion v = {};
    EXPECT_EQ(empty.QueryVersion(&v), NUQ_ERR_INVALID_HANDLE);

    NuqVideoSession session;
    nuqVersion version;
    version.Version = 0x00010000;
    ASSERT_EQ(session.Init(static_cast<nuqIMPL>(0x304), &version), 0);
    {
        // Never initialised: the close in the destructor answers -8, which is ignored.
        NuqVideoENCODE unused(session.handle());
    }
    NuqVideoENCODE encode(session.handle());
    struct Case
    {
        const char *what;
        void (*change)(nuqVideoParam &);
        nuqStatus query;
    };
    // Each change is a lambda without captures, so it converts to a plain function pointer.
    // Quality 0 and 101 draw a warning, the other rows an error. In the crop row 2 + 64 = 66
    // passes the frame width of 64.
    const Case cases[] = {
        {"quality above 100", [](nuqVideoParam &p) { p.mfx.Quality = 101; }, NUQ_WRN_INCOMPATIBLE_VIDEO_PARAM},
        {"quality 0", [](nuqVideoParam &p) { p.mfx.Quality = 0; }, NUQ_WRN_INCOMPATIBLE_VIDEO_PARAM},
        {"another codec", [](nuqVideoParam &p) { p.mfx.CodecId = NUQ_CODEC_HEVC; }, NUQ_ERR_UNSUPPORTED},
        {"another format", [](nuqVideoParam &p) { p.mfx.FrameInfo.FourCC = NUQ_FOURCC_RGB4; }, NUQ_ERR_UNSUPPORTED},
        {"crop outside", [](nuqVideoParam &p) { p.mfx.FrameInfo.CropX = 2; }, NUQ_ERR_UNSUPPORTED},
        {"odd size", [](nuqVideoParam &p) { p.mfx.FrameInfo.Width = 63; }, NUQ_ERR_UNSUPPORTED},
    };
    for (const Case &c : cases)
    {
        nuqVideoParam p = JpegParam(64, 64, 80);
        // System memory needs no allocator, so a missing one cannot be the reason for a refusal in
        // this loop.
        p.IOPattern = NUQ_IOPATTERN_IN_SYSTEM_MEMORY;
        c.change(p);
        nuqVideoParam out = {};
        EXPECT_EQ(encode.Query(&p, &out), c.query) << c.what;
        // Warnings are positive, so just the errors reach Init, which reports them under its own
        // code. None of these calls succeeds, which keeps the encoder uninitialised for the checks
        // after the loop.
        if (c.query < 0)
        {
            EXPECT_EQ(encode.Init(&p), NUQ_ERR_INVALID_VIDEO_PARAM) << c.what;
        }
    }
    nuqVideoParam p = JpegParam(64, 64, 80);
    // Video memory needs the caller's allocator.
    EXPECT_EQ(encode.Init(&p), NUQ_ERR_INVALID_VIDEO_PARAM);
    nuqBitstream bs = {};
    nuqSyncPoint sync = nullptr;
    // The surface is null too, but the missing Init is reported first.
    EXPECT_EQ(encode.EncodeFrameAsync(nullptr, nullptr, &bs, &sync), NUQ_ERR_NOT_INITIALIZED);
    EXPECT_EQ(session.Close(), 0);
    EXPECT_EQ(session.handle(), nullptr);
}

} // namespace

namespace
{

class AdapterQueries : public NuqSysRoot
{
};

TEST_F(AdapterQueries, ListAdaptersKeepsTheMakersAdaptersWhoseRuntimeOffersTheComponent)
{
    PlaceDriverStoreRuntime();
    Load(Adapter("VEN_8086&DEV_4680\\0", "0001"));
    nuqAdapterInfo records[2] = {};
    nuqAdaptersInfo list = {records, 2, 0};
    // Without a query the maker alone decides: the other maker's adapter loaded above is left out.
    EXPECT_EQ(Nuq::ListAdapters(nullptr, &list), 0);
    ASSERT_EQ(list.NumActual, 1u);
    EXPECT_EQ(records[0].Number, 0u);
    EXPECT_EQ(records[0].Platform.MediaAdapterType, 1);
    nuqComponentInfo query = {};
    query.Type = 1;
    query.Requirements.mfx.CodecId = NUQ_CODEC_JPEG;
    query.Requirements.mfx.Quality = 80;
    query.Requirements.mfx.FrameInfo.FourCC = NUQ_FOURCC_NV12;
    query.Requirements.mfx.FrameInfo.Width = 64;
    query.Requirements.mfx.FrameInfo.Height = 64;
    EXPECT_EQ(Nuq::ListAdapters(&query, &list), 0);
    EXPECT_EQ(list.NumActual, 1u);
    // The stand-in's decoder takes JPEG into NV12 frames.
    query.Type = 2;
    EXPECT_EQ(Nuq::ListAdapters(&query, &list), 0);
    EXPECT_EQ(list.NumActual, 1u);
    for (UINT32 type : {3u, 4u})
    {
        query.Type = type; // the stand-in processes no frames of a codec's settings, and knows no fourth kind
        EXPECT_EQ(Nuq::ListAdapters(&query, &list), NUQ_ERR_NOT_FOUND) << type;
        // The count was 1 after the query before, so 0 shows that a failed query resets it.
        EXPECT_EQ(list.NumActual, 0u);
    }
    EXPECT_EQ(Nuq::ListAdapters(nullptr, nullptr), NUQ_ERR_NULL_PTR);
}

// A JPEG stream of the given size and chroma subsampling, coded by libjpeg-turbo.
std::vector<BYTE> Jpeg(int width, int height, int subsampling)
{
    std::vector<BYTE> rgb(size_t(width) * height * 3, 128);
    tjhandle coder = tjInitCompress();
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means tightly packed rows. With out null the library allocates the stream
    // itself, so the bytes are copied out before tjFree releases them.
    EXPECT_EQ(tjCompress2(coder, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampling, 90, 0), 0);
    std::vector<BYTE> bytes(out, out + size);
    tjFree(out);
    tjDestroy(coder);
    return bytes;
}

TEST_F(AdapterQueries, ListDecodeAdaptersKeepsTheAdaptersWhoseRuntimeDecodesTheStream)
{
    PlaceDriverStoreRuntime();
    // A second adapter of the maker, served by the same runtime; and one of another maker, never asked.
    Load(Adapter("VEN_8086&DEV_4680\\0", "0001") +
         Adapter("VEN_7E3D&DEV_0002\\1", "0002",
                 "\"DriverStorePathForVaxokit\"=\"C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\"
                 "orvexsimdisplay.inf_amd64_7e3d0001\"\r\n"));
    // The two wide streams stand on either side of the limit: 16384 is accepted and 16385 is not.
    const std::vector<BYTE> small = Jpeg(64, 48, TJSAMP_420), full = Jpeg(64, 48, TJSAMP_444),
                            widest = Jpeg(16384, 16, TJSAMP_420), tooWide = Jpeg(16385, 16, TJSAMP_420);
    struct Case
    {
        const char *what;
        const std::vector<BYTE> *stream;
        UINT32 offset, length, maxLength, codec, capacity;
        nuqStatus status;
        UINT32 listed;
    };
    const UINT32 n = static_cast<UINT32>(small.size());
    // With room for one record and two matching adapters, the result is a warning and the first
    // record. A length of 20 covers the 2-byte start marker and the 18-byte JFIF segment, so the
    // frame header is still to come. Offset 1 plus n bytes ends one past a buffer of n.
    const Case cases[] = {
        {"4:2:0 on both adapters", &small, 0, n, n, NUQ_CODEC_JPEG, 2, NUQ_ERR_NONE, 2},
        {"a list of one", &small, 0, n, n, NUQ_CODEC_JPEG, 1, NUQ_WRN_OUT_OF_RANGE, 1},
        {"the widest side", &widest, 0, UINT32(widest.size()), UINT32(widest.size()), NUQ_CODEC_JPEG, 2, 0, 2},
        // A stream the runtime does not decode passes every adapter over.
        {"one side too wide", &tooWide, 0, UINT32(tooWide.size()), UINT32(tooWide.size()), NUQ_CODEC_JPEG, 2,
         NUQ_ERR_NOT_FOUND, 0},
        {"4:4:4", &full, 0, UINT32(full.size()), UINT32(full.size()), NUQ_CODEC_JPEG, 2, NUQ_ERR_NOT_FOUND, 0},
        {"another codec", &small, 0, n, n, NUQ_CODEC_HEVC, 2, NUQ_ERR_NOT_FOUND, 0},
        // Any other header failure ends the query with it.
        {"cut before the frame header", &small, 0, 20, n, NUQ_CODEC_JPEG, 2, NUQ_ERR_MORE_DATA, 0},
        {"bytes past the buffer", &small, 1, n, n, NUQ_CODEC_JPEG, 2, NUQ_ERR_UNDEFINED_BEHAVIOR, 0},
    };
    for (const Case &c : cases)
    {
        std::vector<BYTE> bytes = *c.stream;
        bytes.resize(std::max<size_t>(bytes.size(), c.maxLength));
        nuqBitstream bs = {};
        bs.Data = bytes.data();
        bs.DataOffset = c.offset;
        bs.DataLength = c.length;
        bs.MaxLength = c.maxLength;
        nuqAdapterInfo records[2] = {};
        // The count starts at 9, so a query that left it unwritten would show.
        nuqAdaptersInfo list = {records, c.capacity, 9};
        EXPECT_EQ(Nuq::ListDecodeAdapters(&bs, c.codec, &list), c.status) << c.what;
        if (c.status >= 0 || c.status == NUQ_ERR_NOT_FOUND)
        {
            EXPECT_EQ(list.NumActual, c.listed) << c.what;
        }
        for (UINT32 i = 0; i < c.listed; ++i)
            EXPECT_EQ(records[i].Number, i) << c.what;
    }
    nuqBitstream bs = {};
    nuqAdaptersInfo list = {};
    EXPECT_EQ(Nuq::ListDecodeAdapters(nullptr, NUQ_CODEC_JPEG, &list), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(Nuq::ListDecodeAdapters(&bs, NUQ_CODEC_JPEG, nullptr), NUQ_ERR_NULL_PTR);
}

// The runtime's decoder answers the frame a stream's header describes and what it takes.
TEST_F(AdapterQueries, TheRuntimesDecoderReadsTheHeaderItDecodes)
{
    PlaceDriverStoreRuntime();
    NuqVideoSession session;
    nuqVersion version;
    version.Version = 0x00010000;
    ASSERT_EQ(session.Init(static_cast<nuqIMPL>(NUQ_IMPL_HARDWARE | NUQ_IMPL_VIA_D3D11), &version), NUQ_ERR_NONE);
    std::vector<BYTE> bytes = Jpeg(100, 75, TJSAMP_420);
    nuqBitstream bs = {};
    bs.Data = bytes.data();
    bs.DataLength = bs.MaxLength = static_cast<UINT32>(bytes.size());
    nuqVideoParam header = {}, result = {};
    header.mfx.CodecId = NUQ_CODEC_JPEG;
    ASSERT_EQ(NuqVideoDECODE_DecodeHeader(session.handle(), &bs, &header), NUQ_ERR_NONE);
    const nuqFrameInfo &fi = header.mfx.FrameInfo;
    EXPECT_EQ(fi.FourCC, UINT32(NUQ_FOURCC_NV12));
    EXPECT_EQ(fi.ChromaFormat, NUQ_CHROMAFORMAT_YUV420);
    // Width and height are rounded up to whole 16-pixel blocks, 100 to 7 * 16 = 112 and 75 to 5 *
    // 16 = 80, while the crop keeps the real size.
    EXPECT_EQ(fi.Width, 112);
    EXPECT_EQ(fi.Height, 80);
    EXPECT_EQ(fi.CropW, 100);
    EXPECT_EQ(fi.CropH, 75);
    EXPECT_EQ(NuqVideoDECODE_Query(session.handle(), &header, &result), NUQ_ERR_NONE);
    EXPECT_EQ(result.mfx.FrameInfo.CropW, 100);
    // The header is otherwise the one just accepted, so the pixel format alone causes the refusal.
    header.mfx.FrameInfo.FourCC = NUQ_FOURCC_YUY2;
    EXPECT_EQ(NuqVideoDECODE_Query(session.handle(), &header, &result), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(NuqVideoDECODE_DecodeHeader(session.handle(), nullptr, &header), NUQ_ERR_NULL_PTR);
    bs.DataLength = 0;
    EXPECT_EQ(NuqVideoDECODE_DecodeHeader(session.handle(), &bs, &header), NUQ_ERR_MORE_DATA);
}

} // namespace

namespace
{
// The same crop coded by libjpeg-turbo from whole planes (the chroma pairs split first), as a reference.
std::vector<BYTE> ReferenceJpeg(const Frame &frame, const nuqFrameInfo &fi, int quality)
{
    // An odd crop still needs a chroma sample for its last column or row: 641 gives 321, and 17
    // gives 9.
    const UINT32 w = fi.CropW, h = fi.CropH, cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<BYTE> u(size_t(cw) * ch), v(u.size());
    // Chroma rows cover two luma rows each, hence CropY / 2. A U and V pair takes two bytes for
    // two columns, so the byte offset is CropX itself, as long as it is even: at crop (10, 6) the
    // start is 3 rows down and 10 bytes in, at pair 5.
    const BYTE *uv =
        frame.bytes.data() + size_t(frame.pitch) * frame.height + size_t(fi.CropY / 2) * frame.pitch + fi.CropX;
    for (UINT32 y = 0; y < ch; ++y)
        for (UINT32 x = 0; x < cw; ++x)
        {
            u[size_t(y) * cw + x] = uv[size_t(y) * frame.pitch + 2 * x];
            v[size_t(y) * cw + x] = uv[size_t(y) * frame.pitch + 2 * x + 1];
        }
    const unsigned char *planes[3] = {frame.bytes.data() + size_t(fi.CropY) * frame.pitch + fi.CropX, u.data(),
                                      v.data()};
    const int strides[3] = {int(frame.pitch), int(cw), int(cw)};
    tjhandle tj = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    std::vector<BYTE> out;
    // The DCT method has to match the encoder's, or the bytes would differ. On failure the vector
    // stays empty, which the caller's check catches.
    if (tjCompressFromYUVPlanes(tj, planes, int(w), strides, int(h), TJSAMP_420, &jpeg, &size, quality,
                                TJFLAG_ACCURATEDCT) == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}
} // namespace

TEST_F(SessionWrappers, BandedEncodeCodesTheSameBytesAsWholePlanesForEveryCropShape)
{
    NuqVideoSession session;
    nuqVersion version;
    version.Version = 0x00010000;
    ASSERT_EQ(session.Init(static_cast<nuqIMPL>(0x304), &version), 0);
    Frame frame(704, 512, 768);
    // Repeatable noise from a multiplicative hash: at i = 1 the product shifted right by 27 is 19,
    // and byte 1 changes from 0 to 19. Neighbouring blocks then differ, so a band coded from the
    // wrong rows would not match the reference.
    for (size_t i = 0; i < frame.bytes.size(); ++i)
        frame.bytes[i] = static_cast<BYTE>(frame.bytes[i] ^ ((i * 2654435761u) >> 27));
    nuqFrameAllocator allocator = {};
    allocator.pthis = &frame;
    allocator.Lock = &Frame::Lock;
    allocator.Unlock = &Frame::Unlock;
    ASSERT_EQ(session.SetFrameAllocator(&allocator), 0);
    NuqVideoENCODE encode(session.handle());
    nuqVideoParam initial = JpegParam(704, 512, 90);
    ASSERT_EQ(encode.Init(&initial), 0);
    // Whole blocks; a width and a height one past a block edge; odd sizes; the smallest frame; one band.
    const struct
    {
        // Positions are even, as the chroma pairs require. 641, 17 and 481 are one past a multiple
        // of 16, and 639 and 479 one short.
        UINT16 x, y, w, h, quality;
    } crops[] = {{0, 0, 704, 512, 90}, {2, 4, 641, 17, 75}, {0, 0, 17, 481, 98}, {10, 6, 639, 479, 50},
                 {0, 0, 2, 2, 90},     {0, 0, 1, 1, 90},    {4, 0, 700, 16, 100}};
    std::vector<BYTE> out(1 << 20);
    for (const auto &c : crops)
    {
        nuqVideoParam p = JpegParam(704, 512, c.quality);
        p.mfx.FrameInfo.CropX = c.x;
        p.mfx.FrameInfo.CropY = c.y;
        p.mfx.FrameInfo.CropW = c.w;
        p.mfx.FrameInfo.CropH = c.h;
        // Reset changes crop and quality on the running encoder, so the shapes also test that
        // nothing of the previous one lingers.
        ASSERT_EQ(encode.Reset(&p), 0) << c.w << "x" << c.h;
        nuqFrameSurface1 surface = {};
        surface.Info = p.mfx.FrameInfo;
        surface.Data.MemId = &frame;
        nuqBitstream bs = {};
        bs.Data = out.data();
        bs.MaxLength = static_cast<UINT32>(out.size());
        nuqSyncPoint sync = nullptr;
        ASSERT_EQ(encode.EncodeFrameAsync(nullptr, &surface, &bs, &sync), 0) << c.w << "x" << c.h;
        EXPECT_EQ(session.SyncOperation(sync, 1000), 0);
        const std::vector<BYTE> reference = ReferenceJpeg(frame, p.mfx.FrameInfo, c.quality);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + bs.DataLength), reference) << c.w << "x" << c.h;

        // Room for exactly the coded bytes behind what the bitstream holds is enough; one byte less is not.
        const UINT32 exact = static_cast<UINT32>(reference.size());
        for (UINT32 room : {exact, exact - 1})
        {
            // Offset 3 and length 5 put the first free byte at 8, so the buffer holds 8 bytes in
            // use plus the room under test.
            std::vector<BYTE> tight(8 + room);
            nuqBitstream held = {};
            held.Data = tight.data();
            held.DataOffset = 3;
            held.DataLength = 5;
            held.MaxLength = static_cast<UINT32>(tight.size());
            const nuqStatus st = encode.EncodeFrameAsync(nullptr, &surface, &held, &sync);
            if (room == exact)
            {
                ASSERT_EQ(st, 0) << c.w << "x" << c.h;
                EXPECT_EQ(session.SyncOperation(sync, 1000), 0);
                EXPECT_EQ(held.DataLength, 5 + exact);
                EXPECT_TRUE(std::equal(reference.begin(), reference.end(), tight.begin() + 8));
            }
            else
            {
                EXPECT_EQ(st, NUQ_ERR_NOT_ENOUGH_BUFFER) << c.w << "x" << c.h;
                // A refusal leaves the length at the 5 bytes held before.
                EXPECT_EQ(held.DataLength, 5u);
            }
        }
    }
}

namespace
{
// The frame twice, as a device holds it: in an NV12 texture the allocator names by its handle, and behind its
// lock (the lock counted), so a test sees which way the runtime took it.
struct TextureFrame
{
    Frame *frame;
    // Borrowed: the test sets it before each encode and keeps the texture alive meanwhile.
    ID3D11Texture2D *texture;
    static nuqStatus GetHDL(void *pthis, nuqMemId, nuqHDL *handle)
    {
        // The handle is a pair; the second half is cleared so that it holds no stray value.
        handle[0] = static_cast<TextureFrame *>(pthis)->texture;
        handle[1] = nullptr;
        return 0;
    }
    static nuqStatus Lock(void *pthis, nuqMemId mid, nuqFrameData *data)
    {
        // Frame's callbacks cast pthis to Frame, so the inner pointer has to be passed on instead
        // of this structure.
        return Frame::Lock(static_cast<TextureFrame *>(pthis)->frame, mid, data);
    }
    static nuqStatus Unlock(void *pthis, nuqMemId mid, nuqFrameData *data)
    {
        return Frame::Unlock(static_cast<TextureFrame *>(pthis)->frame, mid, data);
    }
};
} // namespace

TEST_F(SessionWrappers, ATextureThatHoldsTheCropIsCodedWhereItLiesAndASmallerOneIsLocked)
{
    // The session is never given this device; the encoder meets it through the texture alone.
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    NuqVideoSession session;
    nuqVersion version;
    version.Version = 0x00010000;
    ASSERT_EQ(session.Init(static_cast<nuqIMPL>(0x304), &version), 0);
    Frame frame(96, 64, 128);
    for (size_t i = 0; i < frame.bytes.size(); ++i)
        frame.bytes[i] = static_cast<BYTE>(frame.bytes[i] ^ ((i * 2654435761u) >> 27));
    TextureFrame both = {&frame, nullptr};
    nuqFrameAllocator allocator = {};
    allocator.pthis = &both;
    allocator.Lock = &TextureFrame::Lock;
    allocator.Unlock = &TextureFrame::Unlock;
    allocator.GetHDL = &TextureFrame::GetHDL;
    ASSERT_EQ(session.SetFrameAllocator(&allocator), 0);
    NuqVideoENCODE encode(session.handle());
    nuqVideoParam initial = JpegParam(96, 64, 90);
    ASSERT_EQ(encode.Init(&initial), 0);
    // The crop (2, 2) 61x29 reads columns up to 2 + 62 and rows up to 2 + 30 (its sizes rounded up to even),
    // chroma rows up to 1 + 15: a texture of exactly that is read in place, one column pair or row pair less is
    // locked.
    const struct
    {
        UINT32 width, height;
        bool inPlace;
    } textures[] = {{64, 32, true}, {62, 32, false}, {64, 30, false}, {96, 64, true}};
    std::vector<BYTE> out(1 << 18);
    for (const auto &t : textures)
    {
        // The texture gets the frame's top-left part, tightly packed, so the crop has the same
        // coordinates in both. For 64x32 that is 2048 luma and 1024 chroma bytes.
        std::vector<BYTE> nv12(size_t(t.width) * t.height * 3 / 2);
        for (UINT32 y = 0; y < t.height; ++y)
            std::copy_n(frame.bytes.data() + size_t(y) * frame.pitch, t.width, nv12.data() + size_t(y) * t.width);
        for (UINT32 y = 0; y < t.height / 2; ++y)
            std::copy_n(frame.bytes.data() + size_t(frame.pitch) * frame.height + size_t(y) * frame.pitch, t.width,
                        nv12.data() + size_t(t.width) * t.height + size_t(y) * t.width);
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = t.width;
        desc.Height = t.height;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_NV12;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_DECODER;
        // The row pitch in bytes applies to both planes: the chroma rows are read right behind the
        // last luma row.
        D3D11_SUBRESOURCE_DATA init = {nv12.data(), t.width, 0};
        ComPtr<ID3D11Texture2D> texture;
        ASSERT_EQ(device->CreateTexture2D(&desc, &init, &texture), S_OK) << t.width << "x" << t.height;
        both.texture = texture.Get();

        nuqVideoParam p = JpegParam(96, 64, 90);
        p.mfx.FrameInfo.CropX = 2;
        p.mfx.FrameInfo.CropY = 2;
        p.mfx.FrameInfo.CropW = 61;
        p.mfx.FrameInfo.CropH = 29;
        ASSERT_EQ(encode.Reset(&p), 0);
        nuqFrameSurface1 surface = {};
        surface.Info = p.mfx.FrameInfo;
        surface.Data.MemId = &frame;
        nuqBitstream bs = {};
        bs.Data = out.data();
        bs.MaxLength = static_cast<UINT32>(out.size());
        // Set back for every texture, because the counter would otherwise carry over the locks of
        // earlier rounds.
        frame.locks = 0;
        nuqSyncPoint sync = nullptr;
        ASSERT_EQ(encode.EncodeFrameAsync(nullptr, &surface, &bs, &sync), 0) << t.width << "x" << t.height;
        EXPECT_EQ(session.SyncOperation(sync, 1000), 0);
        EXPECT_EQ(frame.locks, t.inPlace ? 0 : 1) << t.width << "x" << t.height;
        // The reference comes from the frame's memory in both cases, so either way to the pixels
        // has to yield the same bytes.
        const std::vector<BYTE> reference = ReferenceJpeg(frame, p.mfx.FrameInfo, 90);
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + bs.DataLength), reference) << t.width << "x" << t.height;
    }
}
