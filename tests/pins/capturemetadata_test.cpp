/*
 * Checks the metadata attached to captured samples, the scanline times, and the copies that two
 * capture pins share. The metadata tests build an entry, a per-frame context and a sample carrying
 * an attribute store, call WriteCaptureMetadata, and read the store back; the stream id in the
 * context decides which items appear. The scanline tests start from one timing and one neutral
 * geometry and change single values, so each expected time can be worked out by hand. The partner
 * test joins two pins through a CScaledSampleExchange and follows pixels, attributes and time
 * stamps into the delivered frame. Uncompressed media types are checked last.
 */
#include "pins/capturemetadata.h"
#include "hal/StreamRequest.h"
#include "pins/captureoutpin.h"
#include "pins_fixture.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// An entry as the 3A step leaves it, with buffers of its own.
struct EntryFixture
{
    // The entry points into this object's own vectors, so a copied EntryFixture would still refer
    // to the original's memory; each test keeps one and passes its entry by address.
    EntryFixture()
    {
        // The entry's frame number is 41 and the one in Context is 7, so a test can tell which of
        // the two was reported.
        entry.frameKey.frameNumber = 41;
        entry.exposureTime = 10000;
        entry.isoSpeed = 400;
        entry.lensPosition = 120;
        entry.afState = 2;
        entry.colourTemperature = 5100;
        entry.awbGains[0] = 1.5f;
        entry.awbGains[1] = 1.0f;
        entry.awbGains[2] = 1.25f;
        entry.zoomFactor = 1.5f;
        entry.sceneMode = 3;
        entry.frameRate = 30;
        entry.histogram = histogram.data();
        entry.makerNoteData = note.data();
        // The three blocks are filled with 0x10, 0x11 and 0x12, so the first byte read back tells
        // which block was delivered.
        for (UINT32 s = 0; s < 3; ++s)
            std::memset(entry.metadataBlocks[s], 0x10 + s, kIspMetadataBlockSize);
    }
    std::vector<BYTE> histogram = std::vector<BYTE>(kIspHistogramBlobSize, 0);
    std::vector<BYTE> note = std::vector<BYTE>(64, 0);
    IspSettingsEntry entry = {};
};

// The metadata store is a separate attribute object hung on the sample, and the writer fails if it
// is missing. The 4 is only an initial size; the store grows as items are added.
ComPtr<IMFSample> SampleWithStore()
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFAttributes> store;
    EXPECT_EQ(S_OK, MFCreateSample(sample.GetAddressOf()));
    EXPECT_EQ(S_OK, MFCreateAttributes(store.GetAddressOf(), 4));
    EXPECT_EQ(S_OK, sample->SetUnknown(MFSampleExtension_CaptureMetadata, store.Get()));
    return sample;
}

// Returns the store attached to the sample, not a copy of its contents, with a reference of its
// own. If there is none the expectation fails and the result is null.
ComPtr<IMFAttributes> StoreOf(IMFSample *sample)
{
    ComPtr<IMFAttributes> store;
    EXPECT_EQ(S_OK, sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(store.GetAddressOf())));
    return store;
}

// Everything not set here stays zero or null: no faces, no embedded data, no private block and no
// rotation. A window of origin 0, 0 and size 1 is the whole frame.
CaptureMetadataContext Context(UINT32 streamId)
{
    CaptureMetadataContext context = {};
    context.streamId = streamId;
    context.frameNumber = 7;
    context.formatId = 4;
    context.width = 1280;
    context.height = 720;
    context.digitalWindow[2] = 1.0f;
    return context;
}
} // namespace

TEST(CaptureMetadata, ToQ31)
{
    // The result is value / dimension scaled by 2^31: 640 / 1280 gives 0x40000000 and 180 / 720
    // gives 0x20000000. A full 1.0 does not fit a signed 32-bit number and is held at 0x7FFFFFFF,
    // while a zero dimension or a negative value gives 0.
    struct
    {
        UINT32 dimension;
        INT32 value;
        INT32 expected;
    } cases[] = {{1280, 0, 0}, {1280, 1280, 0x7FFFFFFF}, {1280, 640, 0x40000000}, {720, 180, 0x20000000}, {0, 100, 0},
                 {1280, -5, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, ToQ31(c.dimension, c.value)) << c.dimension << " " << c.value;
}

TEST(CaptureMetadata, RotateFaceRect)
{
    // The rectangles are written left, right, top, bottom. A half turn mirrors both axes and swaps
    // the edges: the new left is 1280 - 100 = 1180 and the new top is 720 - 50 = 670. An angle of
    // 45 leaves the rectangle as it was.
    struct
    {
        INT32 rotation;
        FaceRect in, out;
    } cases[] = {
        {0, {0, 100, 0, 50}, {0, 100, 0, 50}},
        {180, {0, 100, 0, 50}, {1180, 1280, 670, 720}}, // top-left goes to bottom-right
        {-180, {0, 100, 0, 50}, {1180, 1280, 670, 720}},
        {45, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const auto &c : cases)
    {
        FaceRect rect = c.in;
        RotateFaceRect(&rect, 1280, 720, c.rotation);
        EXPECT_EQ(c.out.left, rect.left) << c.rotation;
        EXPECT_EQ(c.out.right, rect.right) << c.rotation;
        EXPECT_EQ(c.out.top, rect.top) << c.rotation;
        EXPECT_EQ(c.out.bottom, rect.bottom) << c.rotation;
    }
}

TEST(CaptureMetadata, PreviewItemsComeFromTheEntry)
{
    EntryFixture f;
    ComPtr<IMFSample> sample = SampleWithStore();
    // Twelve faces are offered, two more than the ten the blob may hold. Each covers the whole
    // frame, so the half turn set below maps it onto itself and the expected records stay simple.
    FaceResult faces[12] = {};
    for (FaceResult &face : faces)
        face = {1, {0, 1280, 0, 720}, 90}; // the whole frame
    CaptureMetadataContext context = Context(0);
    context.faces = faces;
    context.faceCount = 12;
    context.rotation = 180;
    ASSERT_EQ(S_OK, WriteCaptureMetadata(context, &f.entry, sample.Get(), nullptr, 0));
    ComPtr<IMFAttributes> store = StoreOf(sample.Get());
    UINT32 u32 = 0;
    UINT64 u64 = 0;
    EXPECT_EQ(S_OK, store->GetUINT32(MF_CAPTURE_METADATA_FOCUSSTATE, &u32));
    EXPECT_EQ(2u, u32);
    EXPECT_EQ(S_OK, store->GetUINT64(MF_CAPTURE_METADATA_EXPOSURE_TIME, &u64));
    // The entry's 10000 comes out ten times larger because the attribute counts in units of 100
    // ns.
    EXPECT_EQ(100000u, u64);
    EXPECT_EQ(S_OK, store->GetUINT32(MF_CAPTURE_METADATA_ISO_SPEED, &u32));
    EXPECT_EQ(400u, u32);
    EXPECT_EQ(S_OK, store->GetUINT32(MF_CAPTURE_METADATA_REQUESTED_FRAME_SETTING_ID, &u32));
    EXPECT_EQ(41u, u32) << "the preview reports the entry's frame";
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, store->GetUINT32(MF_CAPTURE_METADATA_ZOOMFACTOR, &u32))
        << "the zoom factor is a still item";
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, store->GetBlobSize(MF_CAPTURE_METADATA_HISTOGRAM, &u32))
        << "no histogram without its valid flag";
    // Faces: at most ten, each covering the whole frame.
    BYTE faceBlob[8 + 20 * 10] = {};
    ASSERT_EQ(S_OK, store->GetBlob(MF_CAPTURE_METADATA_FACEROIS, faceBlob, sizeof(faceBlob), &u32));
    EXPECT_EQ(8u + 20u * 10u, u32);
    INT32 record[5] = {};
    // The tenth record starts at 8 + 20 * 9 = 188 and ends exactly at the blob's 208 bytes. Its
    // far edges equal the full dimension and are therefore the capped 0x7FFFFFFF.
    std::memcpy(record, faceBlob + 8 + 20 * 9, sizeof(record));
    EXPECT_EQ(0, record[0]);
    EXPECT_EQ(0, record[1]);
    EXPECT_EQ(0x7FFFFFFF, record[2]);
    EXPECT_EQ(0x7FFFFFFF, record[3]);
    EXPECT_EQ(90, record[4]);
    EXPECT_EQ(S_OK, store->GetBlobSize(MF_CAPTURE_METADATA_FACEROITIMESTAMPS, &u32));
    EXPECT_EQ(24u, u32);
    BYTE block[kIspMetadataBlockSize] = {};
    // This block is an attribute of the sample itself, not of the metadata store. Stream 0 gets
    // the entry's first block, filled with 0x10.
    ASSERT_EQ(S_OK, sample->GetBlob(DMFT_SAMPLE_STREAM_BLOCK, block, sizeof(block), &u32));
    EXPECT_EQ(0x10, block[0]);
}

// The context every pin's frame starts from: its window is the controller's window state the entry carries (origin
// x, y and size, whatever the zoom factor), its illumination the driver flag word's bit 0.
TEST(CaptureMetadata, FrameContextWindowAndIllumination)
{
    // The window must be copied and not worked out from the zoom: the last case has zoom 4 but a
    // window of size 1, where a calculation would give 0.25. Its flags have every bit but bit 0
    // set, so the illumination must still be 0.
    struct Case
    {
        float zoom;
        float window[3];
        UINT32 flags;
        UINT32 illumination;
    } const cases[] = {{1.0f, {0.0f, 0.0f, 1.0f}, 0, 0},     {2.0f, {0.25f, 0.25f, 0.5f}, 1, 1},
                       {2.0f, {0.5f, 0.0f, 0.5f}, 2, 0},     {1.0f, {0.1f, 0.7f, 0.3f}, 3, 1},
                       {4.0f, {0.0f, 0.0f, 1.0f}, 0xFFFFFFFE, 0}};
    for (const Case &c : cases)
    {
        IspSettingsEntry entry = {};
        entry.zoomFactor = c.zoom;
        std::memcpy(entry.zoomState, c.window, sizeof(entry.zoomState));
        const CaptureMetadataContext context = FrameMetadataContext(2, 77, 5, 4096, 3072, 180, entry, c.flags);
        EXPECT_EQ(context.streamId, 2u);
        EXPECT_EQ(context.frameNumber, 77u);
        EXPECT_EQ(context.formatId, 5u);
        EXPECT_EQ(context.width, 4096u);
        EXPECT_EQ(context.height, 3072u);
        EXPECT_EQ(context.rotation, 180);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(context.digitalWindow[i], c.window[i]) << c.zoom << " " << i;
        EXPECT_EQ(context.illumination, c.illumination) << c.flags;
        // Faces, embedded data and the private block are left empty here, so a caller that has
        // them must add them to the context afterwards.
        EXPECT_EQ(context.faces, nullptr);
        EXPECT_EQ(context.embeddedData, nullptr);
        EXPECT_FALSE(context.privateBlockEnabled);
    }
}

TEST(CaptureMetadata, StillItemsZoomAndExif)
{
    EntryFixture f;
    const BYTE exif[16] = {'E', 'x', 'i', 'f'};
    // Format 4 and format 7 differ here only in the Exif blob, which is left out for 7 although
    // the same 16 bytes are passed in.
    struct
    {
        UINT32 formatId;
        bool exifWritten;
    } cases[] = {{4, true}, {7, false}};
    for (const auto &c : cases)
    {
        ComPtr<IMFSample> sample = SampleWithStore();
        CaptureMetadataContext context = Context(2);
        context.formatId = c.formatId;
        ASSERT_EQ(S_OK, WriteCaptureMetadata(context, &f.entry, sample.Get(), exif, sizeof(exif)));
        ComPtr<IMFAttributes> store = StoreOf(sample.Get());
        UINT32 u32 = 0;
        EXPECT_EQ(S_OK, store->GetUINT32(MF_CAPTURE_METADATA_ZOOMFACTOR, &u32));
        // The zoom factor is stored as 16.16 fixed point: 1.5 * 65536 = 98304.
        EXPECT_EQ(98304u, u32);
        EXPECT_EQ(S_OK, store->GetUINT32(MF_CAPTURE_METADATA_REQUESTED_FRAME_SETTING_ID, &u32));
        EXPECT_EQ(7u, u32) << "the still reports the pin's frame";
        EXPECT_EQ(c.exifWritten, SUCCEEDED(store->GetBlobSize(MF_CAPTURE_METADATA_EXIF, &u32))) << c.formatId;
    }
}

TEST(CaptureMetadata, RawAndInfraredStreamsGetNoBlockPastTheEntry)
{
    EntryFixture f;
    // The fixture's blocks belong to streams 0 to 2, so for streams 3 and 4 the writer must not
    // use the stream id as an index into them.
    for (UINT32 streamId : {3u, 4u})
    {
        ComPtr<IMFSample> sample = SampleWithStore();
        ASSERT_EQ(S_OK, WriteCaptureMetadata(Context(streamId), &f.entry, sample.Get(), nullptr, 0));
        UINT32 size = 0;
        EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, sample->GetBlobSize(DMFT_SAMPLE_STREAM_BLOCK, &size)) << streamId;
        // The count starts at 99, so a GetCount that failed could not pass for an empty store.
        UINT32 count = 99;
        StoreOf(sample.Get())->GetCount(&count);
        // Infrared: its fourteen items less the histogram, faces and private block this entry has none of.
        EXPECT_EQ(streamId == 3 ? 0u : 11u, count) << streamId;
    }
}

// Item 31 carries the frame's 64-byte embedded-data block when the pin has one, and nothing otherwise.
TEST(CaptureMetadata, RawStreamEmbeddedDataBlock)
{
    EntryFixture f;
    // The values i * 3 run from 0 to 189 over the 64 bytes without repeating, so a shifted or
    // shortened copy would not compare equal.
    BYTE block[kEmbeddedMetadataSize];
    for (UINT32 i = 0; i < kEmbeddedMetadataSize; ++i)
        block[i] = static_cast<BYTE>(i * 3);
    for (bool present : {false, true})
    {
        CaptureMetadataContext context = Context(3);
        context.embeddedData = present ? block : nullptr;
        ComPtr<IMFSample> sample = SampleWithStore();
        ASSERT_EQ(S_OK, WriteCaptureMetadata(context, &f.entry, sample.Get(), nullptr, 0));
        ComPtr<IMFAttributes> store = StoreOf(sample.Get());
        UINT32 count = 99;
        store->GetCount(&count);
        EXPECT_EQ(present ? 1u : 0u, count);
        // The buffer has one byte to spare, so a blob that was one byte too long would still be
        // read and then fail the size check, not the call.
        BYTE out[kEmbeddedMetadataSize + 1] = {};
        UINT32 size = 0;
        EXPECT_EQ(present ? S_OK : MF_E_ATTRIBUTENOTFOUND,
                  store->GetBlob(DMFT_CAPTURE_METADATA_EMBEDDED, out, sizeof(out), &size));
        if (present)
        {
            EXPECT_EQ(kEmbeddedMetadataSize, size);
            EXPECT_EQ(0, memcmp(out, block, sizeof(block)));
        }
    }
}

TEST(CaptureMetadata, HistogramSizeIsChecked)
{
    EntryFixture f;
    // The histogram is written only with this flag set; the preview test leaves it at 0 and
    // expects no blob.
    f.entry.histogramValid = 1;
    struct
    {
        UINT32 size;
        bool written;
    } cases[] = {{kIspHistogramBlobSize, true}, {kIspHistogramBlobSize + 1, false}, {100, false}};
    for (const auto &c : cases)
    {
        // The first four bytes of the blob state its size, which must match kIspHistogramBlobSize
        // exactly: one byte more is refused, and so is a smaller value such as 100.
        std::memcpy(f.histogram.data(), &c.size, 4);
        ComPtr<IMFSample> sample = SampleWithStore();
        ASSERT_EQ(S_OK, WriteCaptureMetadata(Context(0), &f.entry, sample.Get(), nullptr, 0));
        UINT32 size = 0;
        EXPECT_EQ(c.written, SUCCEEDED(StoreOf(sample.Get())->GetBlobSize(MF_CAPTURE_METADATA_HISTOGRAM, &size)))
            << c.size;
        if (c.written)
        {
            UINT32 fourcc = 0;
            // The format code is read from the fixture's own buffer after the call: the writer
            // puts it into the entry's histogram at offset 4200, so that memory has to be
            // writable. The buffer started as zeros, so the value can only come from the writer.
            std::memcpy(&fourcc, f.histogram.data() + 4200, 4);
            EXPECT_EQ(static_cast<UINT32>(MAKEFOURCC('N', 'V', '1', '2')), fourcc);
        }
    }
}

TEST(CaptureMetadata, NoEntryOrNoStore)
{
    EntryFixture f;
    ComPtr<IMFSample> bare;
    ASSERT_EQ(S_OK, MFCreateSample(bare.GetAddressOf()));
    // This sample has no store either, so E_POINTER shows that the entry is checked before the
    // store is looked up.
    EXPECT_EQ(E_POINTER, WriteCaptureMetadata(Context(0), nullptr, bare.Get(), nullptr, 0));
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, WriteCaptureMetadata(Context(0), &f.entry, bare.Get(), nullptr, 0));
}

// One second into the counter's time, a 1 ms exposure, a 10 us line (1000 clocks at 100 MHz), a 10 MHz counter.
ScanlineTiming Timing()
{
    // In counter ticks, 1000 clocks at 100 MHz are 10 us or 100 ticks per line, and the 1 ms
    // exposure is 10000 ticks. The exposure therefore starts at 10000000 - 10000 = 9990000, the
    // base of the expected times below.
    return {100000000, 1000, 10000000, 10000000, 1000};
}

// A processed stream whose road neither scales, crops nor delays: 1000 sensor rows, 1080 rows out.
ScanlineGeometry FlatGeometry()
{
    // The cropper is taller than the output by the margin on both sides, so exactly 1080 rows
    // remain after the margins are cut and each later stage is 1:1.
    ScanlineGeometry g = {};
    g.rows = 1000;
    g.outputHeight = g.inputHeight = g.osOutputHeight = g.gdcHeight = 1080;
    g.cropperHeight = 1080 + 2 * kScanlineGdcMargin;
    g.pfOutputHeight = g.pfInputHeight = 1080;
    return g;
}

TEST(ScanlineTimes, RawAndProcessedStreams)
{
    struct
    {
        const char *what;
        UINT32 stream;
        // For the processed streams the first time is 9990000 + 600 = 9990600 and the last is
        // 9990000 + 100000 - 600 = 10089400. The raw stream ignores the margin and spans the full
        // 1000 rows.
        double first, last;
    } cases[] = {
        // Raw: the exposure's start, then the sensor's rows at the line time.
        {"raw", 3, 9990000, 9990000 + 100000},
        // Processed: the GDC margin's 6 rows later and earlier than the sensor's first and last.
        {"preview", 0, 9990000 + 6 * 100, 9990000 + 100000 - 6 * 100},
        {"still", 2, 9990000 + 6 * 100, 9990000 + 100000 - 6 * 100},
    };
    for (const auto &c : cases)
    {
        UINT64 first = 0, last = 0;
        ASSERT_TRUE(ComputeScanlineTimes(c.stream, Timing(), FlatGeometry(), &first, &last)) << c.what;
        EXPECT_NEAR(c.first, static_cast<double>(first), 1.0) << c.what;
        EXPECT_NEAR(c.last, static_cast<double>(last), 1.0) << c.what;
    }
    // A PF stage that halves the rows halves the rows it crops; a road 8 rows taller centres 4 rows lower.
    ScanlineGeometry halved = FlatGeometry();
    // The PF stage now turns 1080 rows into 540, so each output row stands for two input rows and
    // the 6-row margin counts as 12, which is 1200 ticks.
    halved.pfOutputHeight = 540;
    UINT64 first = 0, last = 0;
    ASSERT_TRUE(ComputeScanlineTimes(0, Timing(), halved, &first, &last));
    EXPECT_NEAR(9990000 + 12 * 100, static_cast<double>(first), 1.0);
    ScanlineGeometry taller = FlatGeometry();
    // The output is 8 rows taller than 1080, half of them above the picture. That adds 4 rows to
    // the 6 of the margin, 10 rows or 1000 ticks in all.
    taller.outputHeight = 1088;
    taller.osOutputHeight = 1088;
    ASSERT_TRUE(ComputeScanlineTimes(1, Timing(), taller, &first, &last));
    EXPECT_NEAR(9990000 + (6 + 4) * 100, static_cast<double>(first), 1.0);
}

// Each value the times divide by, on its limit and one step past it; an exposure as long as the frame's time.
TEST(ScanlineTimes, LimitsStoreNothingPastThem)
{
    struct
    {
        const char *what;
        UINT32 stream;
        // Each case changes one value in a fresh timing and geometry. The lambdas capture nothing,
        // which is what lets them be stored as plain function pointers.
        void (*change)(ScanlineTiming &, ScanlineGeometry &);
        // A timestamp of 10 * 1000 - 1 = 9999 ticks is one short of the exposure, so the start
        // would fall below zero in an unsigned count. A cropper of twice the margin leaves 0 rows
        // and is refused, one row more is accepted, and a top crop of 2000 exceeds the 1092 rows
        // there are.
        bool stored;
    } cases[] = {
        {"exposure as long as the time", 3, [](ScanlineTiming &t, ScanlineGeometry &) { t.exposureUs = 1000000; },
         true},
        {"exposure longer than the time", 3,
         [](ScanlineTiming &t, ScanlineGeometry &) { t.timestamp = 10ull * t.exposureUs - 1; }, false},
        {"no pixel clock", 3, [](ScanlineTiming &t, ScanlineGeometry &) { t.pixelClockHz = 0; }, false},
        {"no line length", 3, [](ScanlineTiming &t, ScanlineGeometry &) { t.lineLength = 0; }, false},
        {"no counter", 3, [](ScanlineTiming &t, ScanlineGeometry &) { t.frequency = 0; }, false},
        {"raw stream ignores the road", 3, [](ScanlineTiming &, ScanlineGeometry &g) { g.osOutputHeight = 0; }, true},
        {"OS output 1 row", 0, [](ScanlineTiming &, ScanlineGeometry &g) { g.osOutputHeight = 1; }, true},
        {"OS output 0 rows", 0, [](ScanlineTiming &, ScanlineGeometry &g) { g.osOutputHeight = 0; }, false},
        {"cropped 1 row", 0,
         [](ScanlineTiming &, ScanlineGeometry &g) { g.cropperHeight = 2 * kScanlineGdcMargin + 1; }, true},
        {"cropped 0 rows", 0,
         [](ScanlineTiming &, ScanlineGeometry &g) { g.cropperHeight = 2 * kScanlineGdcMargin; }, false},
        {"crop past the cropper", 0, [](ScanlineTiming &, ScanlineGeometry &g) { g.gdcCropTop = 2000; }, false},
        {"PF output 1 row", 1, [](ScanlineTiming &, ScanlineGeometry &g) { g.pfOutputHeight = 1; }, true},
        {"PF output 0 rows", 1, [](ScanlineTiming &, ScanlineGeometry &g) { g.pfOutputHeight = 0; }, false},
        {"PF input 0 rows", 1, [](ScanlineTiming &, ScanlineGeometry &g) { g.pfInputHeight = 0; }, false},
        {"still stream's PF ratio is 1", 2, [](ScanlineTiming &, ScanlineGeometry &g) { g.pfInputHeight = 0; }, true},
    };
    for (const auto &c : cases)
    {
        ScanlineTiming timing = Timing();
        ScanlineGeometry geometry = FlatGeometry();
        c.change(timing, geometry);
        // Both outputs start at 7, so a refused case can be checked for having left them alone.
        UINT64 first = 7, last = 7;
        EXPECT_EQ(c.stored, ComputeScanlineTimes(c.stream, timing, geometry, &first, &last)) << c.what;
        if (!c.stored)
        {
            EXPECT_EQ(7u, first) << c.what << ": nothing written";
            EXPECT_EQ(7u, last) << c.what << ": nothing written";
        }
        else if (c.stream == 3)
        {
            // The order of the two times is checked for the raw stream only; the processed cases
            // here are judged by the return value alone.
            EXPECT_LE(first, last) << c.what;
        }
    }
    ScanlineTiming timing = Timing();
    // An exposure of 1000000 us is 10000000 ticks, equal to the timestamp, so the start is exactly
    // 0. That is a valid result, and first begins at 1 to show that it was written.
    timing.exposureUs = 1000000;
    UINT64 first = 1, last = 0;
    ASSERT_TRUE(ComputeScanlineTimes(3, timing, FlatGeometry(), &first, &last));
    EXPECT_EQ(0u, first) << "the exposure began at the counter's start";
}

TEST(ScanlineTimes, GeometryFromTheDriverSettingsBlock)
{
    // The heights differ between nearly all the settings, so a value taken from the wrong field
    // shows. Stream 0 gets its 720 from out18275, stream 2 its 3072 from out16233 of the first
    // kernels, and stream 1 its 1090 and 1040 from the video fields.
    DriverStreamSettings settings = {};
    settings.sensorOutput = {1936, 1096};
    settings.in41023 = {1920, 1092};
    settings.out41023 = {1920, 1080};
    settings.videoOut41023 = {1920, 1040};
    settings.outputKernels0.out41165 = {1920, 1100};
    settings.outputKernels0.crop41165 = {0, 0, 3, 5};
    settings.outputKernels0.out18275 = {1280, 720};
    settings.outputKernels0.out16233 = {4096, 3072};
    settings.videoOutputKernels.out41165 = {1920, 1090};
    settings.videoOutputKernels.out16233 = {1920, 1080};
    struct
    {
        UINT32 stream;
        bool known;
        UINT32 output, gdc, top, bottom, pfOutput;
    } cases[] = {
        {0, true, 720, 1100, 3, 5, 1080},
        {1, true, 1080, 1090, 0, 0, 1040},
        {2, true, 3072, 1100, 3, 5, 1080},
        {3, true, 0, 0, 0, 0, 0},
        {4, false, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        ScanlineGeometry g = {};
        ASSERT_EQ(c.known, ScanlineGeometryOf(c.stream, settings, &g)) << c.stream;
        // Stream 4 has no geometry, and the function reports that by returning false, so there are
        // no fields to compare.
        if (!c.known)
            continue;
        EXPECT_EQ(1096u, g.rows) << c.stream;
        EXPECT_EQ(c.output, g.outputHeight) << c.stream;
        EXPECT_EQ(c.gdc, g.gdcHeight) << c.stream;
        EXPECT_EQ(c.gdc, g.osOutputHeight) << c.stream;
        EXPECT_EQ(c.top, g.gdcCropTop) << c.stream;
        EXPECT_EQ(c.bottom, g.gdcCropBottom) << c.stream;
        EXPECT_EQ(c.pfOutput, g.pfOutputHeight) << c.stream;
        // The raw stream fills in only the sensor rows and leaves the rest of the road at 0, which
        // fits ComputeScanlineTimes ignoring those fields for stream 3.
        EXPECT_EQ(c.stream == 3 ? 0u : 1092u, g.cropperHeight) << c.stream;
    }
}

TEST(ScaledSampleExchange, BoundedAndMatchedByFrame)
{
    CScaledSampleExchange exchange;
    std::vector<ComPtr<IMFSample>> samples(6);
    for (auto &sample : samples)
        ASSERT_EQ(S_OK, MFCreateSample(sample.GetAddressOf()));
    // Five samples go in as frames 10 to 14 and fill the list. The sixth is refused; it does not
    // push out the oldest.
    for (UINT32 i = 0; i < 5; ++i)
        EXPECT_EQ(S_OK, exchange.Push(10 + i, samples[i].Get()));
    EXPECT_EQ(E_FAIL, exchange.Push(15, samples[5].Get())) << "the list holds five copies";
    IMFSample *got = nullptr;
    // The consumer of frame 12 gets frame 12's copy; the copies of 10 and 11 are dropped on the way.
    ASSERT_EQ(S_OK, exchange.Pop(12, &got));
    EXPECT_EQ(samples[2].Get(), got);
    got->Release();
    EXPECT_EQ(2u, exchange.GetDropped());
    // Frames 13 and 14 remain. That is why the next Pop for frame 12 fails without waiting: the
    // oldest copy left is already newer.
    EXPECT_EQ(2u, exchange.GetCount());
    EXPECT_EQ(E_FAIL, exchange.Pop(12, &got)) << "a copy newer than the frame ends the wait at once";
    exchange.Drain();
    EXPECT_EQ(E_FAIL, exchange.Pop(20, &got)) << "no copy comes within the wait";
    // The pointer still held the address of the sample released above, so null here shows that a
    // failed Pop clears its output.
    EXPECT_EQ(nullptr, got);
}

// The consumer of a partner stream takes the partner's scaled copy in its frame's place, carrying what its own
// frame carries; with its rotation step on the copy's pixels go into its own frame instead. A copy that does not
// come in time fails, leaving the frame as it came (the work item drops it), counted as a miss; a producer whose
// copy cannot be made pushes nothing.
TEST(CaptureOutPinPartner, TheConsumerTakesThePartnersCopyOrFails)
{
    static const GUID kOrigin = {0x5a1d0c41, 0x7e2b, 0x4c11, {0x9a, 0x10, 0x3b, 0x42, 0x77, 0x01, 0xc2, 0x5e}};
    FakeOwner owner;
    CScaledSampleExchange exchange;
    // The pin is returned with one reference, which the test gives back at the end. The exchange
    // and the owner are locals declared before the pins and outlive them.
    auto makePin = [&](UINT32 streamId) {
        CCaptureOutPin *pin = new CCaptureOutPin(streamId, &owner, nullptr, nullptr, 0, FALSE);
        pin->AddRef();
        pin->AddMediaType(nullptr, MakeVideoType(MFVideoFormat_NV12, 64, 32).Get());
        pin->SetState(2);
        EXPECT_EQ(S_OK, pin->ChangeMediaTypeEx(MakeVideoType(MFVideoFormat_NV12, 64, 32).Get(), 2));
        pin->SetScaledExchange(&exchange);
        pin->ResetFrameNumber();
        return pin;
    };
    // The same value fills the whole 3072-byte buffer and serves as the sample time, so pixels and
    // time stamp can be traced separately to the frame or the copy they came from.
    auto frameOf = [](BYTE luma) {
        ComPtr<IMFSample> sample = MakeMemorySample(64 * 32 * 3 / 2);
        ComPtr<IMFMediaBuffer> buffer;
        sample->GetBufferByIndex(0, buffer.GetAddressOf());
        BYTE *data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        std::memset(data, luma, 64 * 32 * 3 / 2);
        buffer->Unlock();
        sample->SetSampleTime(luma);
        sample->SetSampleDuration(333333);
        return sample;
    };
    auto lumaOf = [](IMFSample *sample) {
        ComPtr<IMFMediaBuffer> buffer;
        sample->GetBufferByIndex(0, buffer.GetAddressOf());
        BYTE *data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        const BYTE value = data[0];
        buffer->Unlock();
        return value;
    };
    CCaptureOutPin *consumer = makePin(0);
    consumer->SetDualStreamRole(2);
    struct Case
    {
        const char *name;
        bool copyThere;
        UINT32 rotation;
        // Whether the frame was replaced is judged by object identity, not by content: in the
        // rotated case the pixels are the copy's 200 but the sample must still be the consumer's
        // own.
        bool frameReplaced;
        BYTE luma;
    };
    const Case cases[] = {
        {"the copy goes out in the frame's place", true, 0, true, 200},
        {"rotated: the copy's pixels go into the frame", true, 1, false, 200},
        {"no copy in time: the frame as it came", false, 0, false, 10},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        consumer->SetRotationChain(c.rotation);
        ComPtr<IMFSample> own = frameOf(10), copy = frameOf(200);
        const char origin[] = "psys";
        ASSERT_EQ(S_OK, own->SetBlob(kOrigin, reinterpret_cast<const UINT8 *>(origin), sizeof(origin)));
        if (c.copyThere)
        {
            ASSERT_EQ(S_OK, exchange.Push(0, copy.Get()));
        }
        // The frame is a second reference to own, because TakePartnerCopy takes the ComPtr by
        // reference and may point it at the copy.
        ComPtr<IMFSample> frame = own;
        EXPECT_EQ(c.copyThere ? S_OK : E_FAIL, consumer->TakePartnerCopy(frame));
        ASSERT_NE(nullptr, frame.Get());
        EXPECT_EQ(c.frameReplaced, frame.Get() == copy.Get());
        EXPECT_EQ(c.luma, lumaOf(frame.Get()));
        UINT32 size = 0;
        EXPECT_EQ(S_OK, frame->GetBlobSize(kOrigin, &size)) << "the delivered sample carries the frame's attributes";
        LONGLONG time = 0;
        frame->GetSampleTime(&time);
        // The time is the 10 of the consumer's own frame in every case. When the copy goes out in
        // its place, its own time of 200 must have been overwritten.
        EXPECT_EQ(10, time);
    }
    EXPECT_EQ(2u, consumer->GetPartnerCopies());
    EXPECT_EQ(1u, consumer->GetPartnerMisses());
    // Both copies that were pushed have been taken out, so the producer check below starts with an
    // empty list.
    EXPECT_EQ(0u, exchange.GetCount());

    // A producer whose scaled size is not set makes no copy: the partner is left to its own frame.
    CCaptureOutPin *producer = makePin(1);
    producer->SetDualStreamRole(1);
    producer->PushScaledCopy(frameOf(50).Get());
    EXPECT_EQ(0u, exchange.GetCount());
    producer->Release();
    consumer->Release();
}

TEST(CaptureOutPinTypes, MakeUncompressedType)
{
    ComPtr<IMFMediaType> model;
    ASSERT_EQ(S_OK, MFCreateMediaType(model.GetAddressOf()));
    model->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    // Format 4 has a stride equal to the width and 1.5 bytes per pixel, 1382400 bytes at 1280x720.
    // Format 6 has two bytes per pixel, so width 640 also gives stride 1280, with 614400 bytes. A
    // zero width is an invalid argument, while format 7 is reported as not implemented.
    struct
    {
        UINT32 format, width, height;
        HRESULT expected;
        UINT32 stride, sampleSize;
    } cases[] = {{4, 1280, 720, S_OK, 1280, 1280 * 720 * 3 / 2},
                 {6, 640, 480, S_OK, 1280, 640 * 480 * 2},
                 {4, 0, 720, E_INVALIDARG, 0, 0},
                 {7, 1280, 720, E_NOTIMPL, 0, 0}};
    for (const auto &c : cases)
    {
        ComPtr<IMFMediaType> type;
        EXPECT_EQ(c.expected,
                  CCaptureOutPin::MakeUncompressedType(model.Get(), c.format, c.width, c.height, type.GetAddressOf()));
        if (c.expected != S_OK)
        {
            // A refused format must leave the output null, so a caller cannot pick up a
            // half-filled type.
            EXPECT_EQ(nullptr, type.Get());
            continue;
        }
        UINT32 stride = 0, size = 0;
        type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride);
        type->GetUINT32(MF_MT_SAMPLE_SIZE, &size);
        EXPECT_EQ(c.stride, stride);
        EXPECT_EQ(c.sampleSize, size);
    }
    EXPECT_EQ(E_POINTER, CCaptureOutPin::MakeUncompressedType(nullptr, 4, 1, 1, nullptr));
}
