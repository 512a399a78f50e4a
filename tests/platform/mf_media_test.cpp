// Media types, buffers and samples.
#include <platform/mf.h>

#include <gtest/gtest.h>

#include <platform/mf_testhooks.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer run-time's allocator: non-zero for a block it handed out.
extern "C" int __sanitizer_get_ownership(const volatile void *p);
#endif

namespace
{

// Whether the allocator owns the block (the sanitized builds can tell; elsewhere only the page test counts).
bool IsHeapBlock(const void *p)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_ownership(p) != 0;
#else
    (void)p;
    return false;
#endif
}

// Builds the smallest video type these tests need: major type, subtype and frame size. Attributes
// beyond these are absent until a test adds them.
ComPtr<IMFMediaType> MakeVideoType(REFGUID subtype, UINT32 width, UINT32 height)
{
    ComPtr<IMFMediaType> type;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(S_OK, MFCreateMediaType(&type));
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height);
    return type;
}

TEST(MediaType, SubtypesFollowTheFourccBase)
{
    // A subtype made from a FOURCC carries the four characters in its first field and shares the
    // rest of the GUID with its kind. RGB32 follows the same layout with a small number in place
    // of the characters.
    EXPECT_EQ(MAKEFOURCC('N', 'V', '1', '2'), MFVideoFormat_NV12.Data1);
    EXPECT_EQ(OrvexSubtypeFromFourcc(MAKEFOURCC('Y', 'U', 'Y', '2')), MFVideoFormat_YUY2);
    EXPECT_EQ(0x00000016u, MFVideoFormat_RGB32.Data1);
    const GUID video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    EXPECT_EQ(video, MFMediaType_Video);
}

TEST(MediaType, IsEqualReportsEachFlag)
{
    auto base = MakeVideoType(MFVideoFormat_NV12, 1280, 720);
    // The flags say which aspects agree, and S_OK needs all four, 0xF. A different major type
    // clears everything. A different subtype also clears the format data flag, while a different
    // size clears that one alone. An ordinary attribute present on one side only does not count,
    // as the extra stride shows, but user data on one side does clear its own flag.
    struct Case
    {
        const char *name;
        void (*change)(IMFMediaType *);
        DWORD flags;
        HRESULT hr;
    } cases[] = {
        {"identical", [](IMFMediaType *) {}, 0xF, S_OK},
        {"other major", [](IMFMediaType *t) { t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio); }, 0, S_FALSE},
        {"other subtype", [](IMFMediaType *t) { t->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_YUY2); },
         MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA, S_FALSE},
        {"other size", [](IMFMediaType *t) { MFSetAttributeSize(t, MF_MT_FRAME_SIZE, 640, 480); },
         MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA,
         S_FALSE},
        {"extra attribute only", [](IMFMediaType *t) { t->SetUINT32(MF_MT_DEFAULT_STRIDE, 1280); }, 0xF, S_OK},
        {"user data",
         [](IMFMediaType *t) {
             const UINT8 b[2] = {1, 2};
             t->SetBlob(MF_MT_USER_DATA, b, 2);
         },
         MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_DATA, S_FALSE},
        {"frame-rate range ignored", [](IMFMediaType *t) { MFSetAttributeRatio(t, MF_MT_FRAME_RATE_RANGE_MAX, 30, 1); },
         0xF, S_OK},
    };
    for (const auto &c : cases)
    {
        // Each case changes a fresh type, so the changes do not add up from case to case.
        auto other = MakeVideoType(MFVideoFormat_NV12, 1280, 720);
        c.change(other.Get());
        // Starts with bits that no case expects, so the 0 of the "other major" case has to be
        // written by IsEqual.
        DWORD flags = 0xFFFF;
        EXPECT_EQ(c.hr, base->IsEqual(other.Get(), &flags)) << c.name;
        EXPECT_EQ(c.flags, flags) << c.name;
    }
    DWORD flags = 0;
    EXPECT_EQ(E_INVALIDARG, base->IsEqual(nullptr, &flags));
}

TEST(MediaType, MajorTypeAndInterfaces)
{
    auto type = MakeVideoType(MFVideoFormat_NV12, 64, 64);
    GUID major{};
    EXPECT_EQ(S_OK, type->GetMajorType(&major));
    EXPECT_EQ(MFMediaType_Video, major);
    ComPtr<IMFAttributes> attrs;
    // A media type is an attribute store too and hands out that interface on request.
    EXPECT_EQ(S_OK, type.As(&attrs));
    ComPtr<IMFMediaType> empty;
    MFCreateMediaType(&empty);
    // A new type has no major type; the call reports the missing attribute instead of returning a
    // null GUID.
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, empty->GetMajorType(&major));
}

TEST(MediaType, StrideAndImageSize)
{
    // The stride is the bytes of one row, rounded up to a multiple of 4: 101 pixels of 3 bytes are
    // 303, which becomes 304. For the planar formats it is the row of the luma plane, so NV12 and
    // I420 give one byte per pixel and P010 gives two.
    struct Case
    {
        DWORD format;
        DWORD width;
        LONG stride;
    } cases[] = {
        {MAKEFOURCC('N', 'V', '1', '2'), 1280, 1280},
        {MAKEFOURCC('Y', 'U', 'Y', '2'), 640, 1280},
        {D3DFMT_X8R8G8B8, 100, 400},
        {D3DFMT_R8G8B8, 101, 304},
        {MAKEFOURCC('P', '0', '1', '0'), 64, 128},
        {MAKEFOURCC('I', '4', '2', '0'), 320, 320},
    };
    for (const auto &c : cases)
    {
        LONG stride = 0;
        EXPECT_EQ(S_OK, MFGetStrideForBitmapInfoHeader(c.format, c.width, &stride)) << c.format;
        EXPECT_EQ(c.stride, stride) << c.format;
    }
    LONG stride = 0;
    // Compressed formats have no fixed row or image size, so both helpers refuse JPEG data.
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, MFGetStrideForBitmapInfoHeader(MAKEFOURCC('M', 'J', 'P', 'G'), 64, &stride));
    UINT32 size = 0;
    EXPECT_EQ(S_OK, MFCalculateImageSize(MFVideoFormat_NV12, 1280, 720, &size));
    // 921,600 luma bytes and half as many for chroma make 1,382,400.
    EXPECT_EQ(1280u * 720 * 3 / 2, size);
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, MFCalculateImageSize(MFImageFormat_JPEG, 1280, 720, &size));
}

TEST(MemoryBuffer, LengthsAndAlignment)
{
    ComPtr<IMFMediaBuffer> buffer;
    // The alignment constants are the alignment less one, so this one is 63 for 64 bytes.
    ASSERT_EQ(S_OK, MFCreateAlignedMemoryBuffer(100, MF_64_BYTE_ALIGNMENT, &buffer));
    BYTE *data = nullptr;
    // The current length starts as 1 so that the 0 of a new buffer is seen to be written by Lock.
    DWORD maxLength = 0, current = 1;
    ASSERT_EQ(S_OK, buffer->Lock(&data, &maxLength, &current));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % 64);
    EXPECT_EQ(100u, maxLength);
    EXPECT_EQ(0u, current);
    memset(data, 0xAB, 100);
    EXPECT_EQ(S_OK, buffer->Unlock());
    // Each Unlock needs a Lock of its own; one too many is refused.
    EXPECT_EQ(MF_E_INVALIDREQUEST, buffer->Unlock());
    // The current length may reach the size asked for, 100, and not a byte more, even if the
    // alignment made the allocation larger.
    EXPECT_EQ(E_INVALIDARG, buffer->SetCurrentLength(101));
    EXPECT_EQ(S_OK, buffer->SetCurrentLength(100));
    // 6 is not one less than a power of two, so it is no valid alignment value; 7 would be.
    EXPECT_EQ(E_INVALIDARG, MFCreateAlignedMemoryBuffer(10, 6, &buffer));
}

// A buffer of 64 kB and more lies in whole pages of its own, zeroed, and its memory goes back to the system at its
// last release; one byte less comes from the heap, as does an alignment past a page.
TEST(MemoryBuffer, LargeBuffersTakePagesOfTheirOwnThatGoBackAtTheRelease)
{
    const long page = sysconf(_SC_PAGESIZE);
    // Tells whether the page holding an address is still mapped. mincore wants a page-aligned
    // start, so the address is rounded down first, and it fails for a range that is not mapped.
    // Whether the page is resident does not matter here, so that answer is ignored.
    auto mapped = [page](const BYTE *p) {
        unsigned char resident = 0;
        void *start = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(p) / page * page);
        return mincore(start, static_cast<size_t>(page), &resident) == 0;
    };
    // The cases sit on both sides of the two limits: 64 kB against one byte less, and an alignment
    // of one 4096-byte page against 8192.
    struct Case
    {
        DWORD bytes, alignment;
        bool paged;
    } cases[] = {{64 * 1024, MF_16_BYTE_ALIGNMENT, true},
                 {64 * 1024 - 1, MF_16_BYTE_ALIGNMENT, false},
                 {3 * 1024 * 1024, MF_4096_BYTE_ALIGNMENT, true},
                 {64 * 1024, MF_8192_BYTE_ALIGNMENT, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, alignment " << c.alignment + 1);
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(S_OK, MFCreateAlignedMemoryBuffer(c.bytes, c.alignment, &buffer));
        BYTE *data = nullptr;
        DWORD maxLength = 0;
        ASSERT_EQ(S_OK, buffer->Lock(&data, &maxLength, nullptr));
        EXPECT_EQ(c.bytes, maxLength);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % (c.alignment + 1));
        EXPECT_EQ(c.paged, reinterpret_cast<uintptr_t>(data) % page == 0 && !IsHeapBlock(data));
        // Compared before the fill below, while the contents are still what the buffer was created
        // with.
        EXPECT_EQ(std::vector<BYTE>(c.bytes, 0), std::vector<BYTE>(data, data + c.bytes));
        std::memset(data, 0x5A, c.bytes);
        ASSERT_EQ(S_OK, buffer->Unlock());
        buffer.Reset();
        if (c.paged)
        {
            // The pointer is dangling by now and serves only as an address; reading through it
            // would fault.
            EXPECT_FALSE(mapped(data)) << "the pages stayed mapped";
        }
    }
    // A frame-sized 2D buffer too.
    ComPtr<IMFMediaBuffer> frame;
    // An NV12 frame of this size takes at least 1920 * 1080 * 3 / 2 = 3,110,400 bytes, far above
    // the 64 kB limit.
    ASSERT_EQ(S_OK, MFCreate2DMediaBuffer(1920, 1080, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &frame));
    ComPtr<IMF2DBuffer> frame2d;
    ASSERT_EQ(S_OK, frame.As(&frame2d));
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    ASSERT_EQ(S_OK, frame2d->Lock2D(&scan0, &pitch));
    EXPECT_FALSE(IsHeapBlock(scan0));
    ASSERT_EQ(S_OK, frame2d->Unlock2D());
    // The 2D interface holds a reference to the same buffer, so both pointers have to go before
    // the pages can be expected back.
    frame2d.Reset();
    frame.Reset();
    EXPECT_FALSE(mapped(scan0));
}

// A buffer over memory its maker keeps: the memory is handed back once, at the last release, and never freed.
TEST(MemoryBuffer, OverKeptMemoryHandsItBackAtTheLastRelease)
{
    // Records what the release callback saw: how often it ran and with which memory.
    struct Kept
    {
        int released = 0;
        BYTE *data = nullptr;
    } kept;
    // The lambda captures nothing and finds its record through the context pointer given at
    // creation, so kept must outlive the buffer.
    auto release = [](void *context, BYTE *data) {
        auto *k = static_cast<Kept *>(context);
        ++k->released;
        k->data = data;
    };
    std::vector<BYTE> memory(64, 0x5A);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, OrvexMFCreateMemoryBufferOver(memory.data(), 64, release, &kept, &buffer));
    BYTE *data = nullptr;
    DWORD maxLength = 0, current = 1;
    ASSERT_EQ(S_OK, buffer->Lock(&data, &maxLength, &current));
    EXPECT_EQ(memory.data(), data);
    EXPECT_EQ(64u, maxLength);
    // The buffer starts out empty even though the memory already has contents; the user sets the
    // length.
    EXPECT_EQ(0u, current);
    EXPECT_EQ(0x5A, data[63]) << "the memory is not cleared";
    EXPECT_EQ(S_OK, buffer->Unlock());
    EXPECT_EQ(S_OK, buffer->SetCurrentLength(64));
    EXPECT_EQ(E_INVALIDARG, buffer->SetCurrentLength(65));
    // With a second reference alive, the first reset must not hand the memory back.
    ComPtr<IMFMediaBuffer> second = buffer;
    buffer.Reset();
    EXPECT_EQ(0, kept.released);
    second.Reset();
    EXPECT_EQ(1, kept.released);
    EXPECT_EQ(memory.data(), kept.data);

    IMFMediaBuffer *none = nullptr;
    EXPECT_EQ(E_POINTER, OrvexMFCreateMemoryBufferOver(nullptr, 64, release, &kept, &none));
    EXPECT_EQ(E_POINTER, OrvexMFCreateMemoryBufferOver(memory.data(), 64, nullptr, &kept, &none));
    EXPECT_EQ(E_POINTER, OrvexMFCreateMemoryBufferOver(memory.data(), 64, release, &kept, nullptr));
    EXPECT_EQ(nullptr, none);
    // Still 1: a creation that was refused never took the memory, so it must not call the release
    // callback.
    EXPECT_EQ(1, kept.released);
}

class Buffer2DTest : public ::testing::Test
{
  protected:
    // Fills the image row by row through Lock2D: row r, byte b gets (r * 7 + b) & 0xFF.
    static void Fill(IMF2DBuffer *buffer2d, DWORD rows, DWORD rowBytes)
    {
        BYTE *scan0 = nullptr;
        LONG pitch = 0;
        ASSERT_EQ(S_OK, buffer2d->Lock2D(&scan0, &pitch));
        // The row index is cast to a signed type so that a negative pitch steps backwards through
        // memory. As a DWORD it would turn the product into a large positive offset. Values wrap
        // at 256 through the cast to BYTE.
        for (DWORD r = 0; r < rows; r++)
            for (DWORD b = 0; b < rowBytes; b++)
                scan0[static_cast<ptrdiff_t>(r) * pitch + b] = static_cast<BYTE>(r * 7 + b);
        ASSERT_EQ(S_OK, buffer2d->Unlock2D());
    }
};

// Uses rows of 300 bytes, which the pitch has to pad, to show the two views of one image: Lock2D
// gives the padded rows, Lock a packed image without the padding.
TEST_F(Buffer2DTest, PaddedPitchAndContiguousLock)
{
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, MFCreate2DMediaBuffer(100, 4, D3DFMT_R8G8B8, FALSE, &buffer)); // rows of 300 bytes
    ComPtr<IMF2DBuffer> buffer2d;
    ASSERT_EQ(S_OK, buffer.As(&buffer2d));
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    ASSERT_EQ(S_OK, buffer2d->Lock2D(&scan0, &pitch));
    // The pitch is a multiple of 16, which 300 is not, so it must be 304 or more.
    EXPECT_GE(pitch, 300);
    EXPECT_EQ(0, pitch % 16);
    BYTE *plain = nullptr;
    EXPECT_EQ(MF_E_INVALIDREQUEST, buffer->Lock(&plain, nullptr, nullptr)); // one kind of lock at a time
    ASSERT_EQ(S_OK, buffer2d->Unlock2D());
    EXPECT_EQ(MF_E_INVALIDREQUEST, buffer2d->Unlock2D());
    // The scan line pointer is given out only while a 2D lock is held.
    EXPECT_EQ(MF_E_INVALIDREQUEST, buffer2d->GetScanline0AndPitch(&scan0, &pitch));

    Fill(buffer2d.Get(), 4, 300);
    DWORD contiguous = 0;
    buffer2d->GetContiguousLength(&contiguous);
    // 4 rows of 300 bytes; the padding is not counted.
    EXPECT_EQ(1200u, contiguous);
    DWORD maxLength = 0, current = 0;
    ASSERT_EQ(S_OK, buffer->Lock(&plain, &maxLength, &current));
    EXPECT_EQ(1200u, maxLength);
    EXPECT_EQ(1200u, current);
    // Row 1 starts at byte 300 of the packed image whatever the pitch is, and its byte 5 was
    // filled with 1 * 7 + 5 = 12.
    EXPECT_EQ(static_cast<BYTE>(1 * 7 + 5), plain[300 + 5]);
    plain[2 * 300] = 0xEE; // written back on Unlock
    ASSERT_EQ(S_OK, buffer->Unlock());
    ASSERT_EQ(S_OK, buffer2d->Lock2D(&scan0, &pitch));
    // The same byte, now found at two pitches from the start instead of 600.
    EXPECT_EQ(0xEE, scan0[2 * pitch]);
    buffer2d->Unlock2D();
}

TEST_F(Buffer2DTest, BottomUpHasNegativePitch)
{
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, MFCreate2DMediaBuffer(16, 3, D3DFMT_X8R8G8B8, TRUE, &buffer));
    ComPtr<IMF2DBuffer> buffer2d;
    buffer.As(&buffer2d);
    Fill(buffer2d.Get(), 3, 64);
    BYTE *scan0 = nullptr;
    LONG pitch = 0;
    ASSERT_EQ(S_OK, buffer2d->Lock2D(&scan0, &pitch));
    // 16 pixels of 4 bytes are 64, already a multiple of 16, so there is no padding. The minus
    // sign means that scan0 is the top row, at the highest address, and later rows lie below it.
    EXPECT_EQ(-64, pitch);
    buffer2d->Unlock2D();
    // The contiguous image is in memory order: the bottom row comes first.
    std::vector<BYTE> image(3 * 64);
    ASSERT_EQ(S_OK, buffer2d->ContiguousCopyTo(image.data(), static_cast<DWORD>(image.size())));
    // Row 2 is first in memory and starts with 2 * 7 = 14; row 0, which starts with 0, comes last
    // at byte 128.
    EXPECT_EQ(static_cast<BYTE>(2 * 7), image[0]);
    EXPECT_EQ(static_cast<BYTE>(0), image[2 * 64]);
    // The destination must hold the whole image of 192 bytes; there is no partial copy.
    EXPECT_EQ(E_INVALIDARG, buffer2d->ContiguousCopyTo(image.data(), 10));
}

TEST_F(Buffer2DTest, Nv12PlanesAndUnknownFormats)
{
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_EQ(S_OK, MFCreate2DMediaBuffer(40, 6, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &buffer));
    ComPtr<IMF2DBuffer> buffer2d;
    buffer.As(&buffer2d);
    DWORD contiguous = 0;
    buffer2d->GetContiguousLength(&contiguous);
    // 240 bytes of luma and 120 of chroma make 360.
    EXPECT_EQ(40u * 6 * 3 / 2, contiguous);
    Fill(buffer2d.Get(), 9, 40); // luma and chroma rows share the pitch
    std::vector<BYTE> image(contiguous);
    ASSERT_EQ(S_OK, buffer2d->ContiguousCopyTo(image.data(), contiguous));
    // The last byte of the last chroma row: row 8, byte 39 was filled with 56 + 39 = 95.
    EXPECT_EQ(static_cast<BYTE>(8 * 7 + 39), image[8 * 40 + 39]);
    BOOL isContiguous = TRUE;
    buffer2d->IsContiguousFormat(&isContiguous);
    // A row of 40 bytes is no multiple of 16, so the rows are padded and the memory differs from
    // the packed image.
    EXPECT_FALSE(isContiguous);

    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, MFCreate2DMediaBuffer(40, 6, MAKEFOURCC('M', 'J', 'P', 'G'), FALSE, &buffer));
}

TEST(Sample, TimeDurationBuffersAndAttributes)
{
    ComPtr<IMFSample> sample;
    ASSERT_EQ(S_OK, MFCreateSample(&sample));
    LONGLONG time = 0;
    // An unset time or duration is an error and not 0, because 0 is a valid time.
    EXPECT_EQ(MF_E_NO_SAMPLE_TIMESTAMP, sample->GetSampleTime(&time));
    EXPECT_EQ(MF_E_NO_SAMPLE_DURATION, sample->GetSampleDuration(&time));
    sample->SetSampleTime(333333);
    sample->SetSampleDuration(333);
    EXPECT_EQ(S_OK, sample->GetSampleTime(&time));
    EXPECT_EQ(333333, time);

    ComPtr<IMFMediaBuffer> empty;
    // With no buffers there is nothing to join.
    EXPECT_EQ(E_UNEXPECTED, sample->ConvertToContiguousBuffer(&empty));

    ComPtr<IMFMediaBuffer> a, b;
    MFCreateMemoryBuffer(8, &a);
    MFCreateMemoryBuffer(8, &b);
    BYTE *p = nullptr;
    a->Lock(&p, nullptr, nullptr);
    memcpy(p, "abcd", 4);
    a->Unlock();
    // Writing through the pointer does not change the length, so it is set by hand. The sample
    // counts these lengths, 4 + 3 = 7, and not the capacities of 8 + 8.
    a->SetCurrentLength(4);
    b->Lock(&p, nullptr, nullptr);
    memcpy(p, "efg", 3);
    b->Unlock();
    b->SetCurrentLength(3);
    sample->AddBuffer(a.Get());
    sample->AddBuffer(b.Get());
    DWORD total = 0;
    EXPECT_EQ(S_OK, sample->GetTotalLength(&total));
    EXPECT_EQ(7u, total);

    ComPtr<IMFMediaBuffer> small;
    MFCreateMemoryBuffer(6, &small);
    // 7 bytes do not fit into a buffer of 6.
    EXPECT_EQ(MF_E_BUFFERTOOSMALL, sample->CopyToBuffer(small.Get()));

    ComPtr<IMFMediaBuffer> joined;
    // Joins the data in the order the buffers were added and puts the one result in place of both,
    // so the count drops from 2 to 1.
    ASSERT_EQ(S_OK, sample->ConvertToContiguousBuffer(&joined));
    DWORD count = 0;
    sample->GetBufferCount(&count);
    EXPECT_EQ(1u, count);
    DWORD length = 0;
    joined->Lock(&p, nullptr, &length);
    EXPECT_EQ(7u, length);
    EXPECT_EQ(0, memcmp(p, "abcdefg", 7));
    joined->Unlock();

    sample->SetUINT32(MFSampleExtension_CleanPoint, 1);
    // A sample is an attribute store as well; the default of 0 would show if the value had not
    // been kept.
    EXPECT_EQ(1u, MFGetAttributeUINT32(sample.Get(), MFSampleExtension_CleanPoint, 0));
    EXPECT_EQ(E_INVALIDARG, sample->RemoveBufferByIndex(3));
    EXPECT_EQ(S_OK, sample->RemoveAllBuffers());
}

TEST(SystemTime, IsMonotonicIn100nsUnits)
{
    MFTIME a = MFGetSystemTime();
    MFTIME b = MFGetSystemTime();
    EXPECT_GT(a, 0);
    // Two quick readings may fall on the same tick, so equal values are allowed.
    EXPECT_GE(b, a);
}

TEST(Collection, KeepsOrderAndReferences)
{
    ComPtr<IMFCollection> collection;
    ASSERT_EQ(S_OK, MFCreateCollection(&collection));
    ComPtr<IMFSample> s1, s2;
    MFCreateSample(&s1);
    MFCreateSample(&s2);
    collection->AddElement(s2.Get());
    // s2 was added first, and inserting s1 at 0 moves it up, so the order becomes s1, s2.
    collection->InsertElementAt(0, s1.Get());
    DWORD count = 0;
    collection->GetElementCount(&count);
    EXPECT_EQ(2u, count);
    ComPtr<IUnknown> first;
    ASSERT_EQ(S_OK, collection->GetElement(0, &first));
    // COM promises a stable pointer for one object only through IUnknown, so s1 is asked for that
    // interface before the comparison. Its IMFSample pointer could differ.
    ComPtr<IUnknown> s1unk;
    s1.As(&s1unk);
    EXPECT_EQ(s1unk.Get(), first.Get());
    // One past the last element.
    EXPECT_EQ(E_INVALIDARG, collection->GetElement(2, &first));
}

} // namespace

TEST(MfLiveObjects, SamplesAndBuffersAreCountedWhileAlive)
{
    // The counters cover more than this test, so it compares against the values at its start
    // instead of zero.
    LONG samples0 = 0, buffers0 = 0;
    OrvexMFGetLiveObjects(&samples0, &buffers0);
    {
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> memory, twoD;
        ASSERT_EQ(S_OK, MFCreateSample(sample.GetAddressOf()));
        ASSERT_EQ(S_OK, MFCreateMemoryBuffer(64, memory.GetAddressOf()));
        ASSERT_EQ(S_OK, MFCreate2DMediaBuffer(16, 16, MAKEFOURCC('N', 'V', '1', '2'), FALSE, twoD.GetAddressOf()));
        LONG samples = 0, buffers = 0;
        OrvexMFGetLiveObjects(&samples, &buffers);
        EXPECT_EQ(samples0 + 1, samples);
        // The plain and the 2D buffer are counted together.
        EXPECT_EQ(buffers0 + 2, buffers);
    }
    // The block above has ended and its pointers have released their objects, so the counts must
    // be back at the start values.
    LONG samples = 0, buffers = 0;
    OrvexMFGetLiveObjects(&samples, &buffers);
    EXPECT_EQ(samples0, samples);
    EXPECT_EQ(buffers0, buffers);
}

TEST(AmMediaType, VideoFormatBlockGivesTheFrameSize)
{
    // Only the two fields under test are filled in the block: the width at byte 4 and the height
    // at byte 8.
    BYTE format[40] = {};
    const UINT32 width = 4096, height = 3072;
    std::memcpy(format + 4, &width, 4);
    std::memcpy(format + 8, &height, 4);
    AM_MEDIA_TYPE am = {};
    am.majortype = MFMediaType_Image;
    am.subtype = MFImageFormat_JPEG;
    am.formattype = FORMAT_MFVideoFormat;
    am.cbFormat = sizeof(format);
    am.pbFormat = format;
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, MFCreateMediaType(type.GetAddressOf()));
    ASSERT_EQ(S_OK, MFInitMediaTypeFromAMMediaType(type.Get(), &am));
    UINT64 size = 0;
    ASSERT_EQ(S_OK, type->GetUINT64(MF_MT_FRAME_SIZE, &size));
    // Packed like other frame sizes, with the width in the high 32 bits.
    EXPECT_EQ((UINT64(width) << 32) | height, size);
    // A block too short for the size leaves it out.
    am.cbFormat = 8;
    ASSERT_EQ(S_OK, MFInitMediaTypeFromAMMediaType(type.Get(), &am));
    // The first 8 bytes end just before the height. The type still had a frame size from the first
    // call, so its absence also shows that a new initialization drops the old attributes.
    EXPECT_NE(S_OK, type->GetUINT64(MF_MT_FRAME_SIZE, &size));
}
