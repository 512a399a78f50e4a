// Media helpers: frame-format table, categories, GUID names and attribute text.
#include "common/mfhelpers.h"

#include "common/Tracing.h"

#include <platform/trace.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// Builds media types with chosen attributes and checks what the media helpers derive from them:
// frame layout, category, names and printable text. Most format tests follow one path, from a type
// made here through FillFrameFormatInfo to the fields of a FrameFormatInfo. A zero rate, stride or
// sample size leaves that attribute out altogether, which is how the tests reach the defaults. The
// remaining tests cover attribute queries, trace output and the two lock wrappers, and share no
// state with the format tests.
ComPtr<IMFMediaType> MakeType(REFGUID subtype, UINT32 width, UINT32 height, UINT32 rateNum = 30,
                              UINT32 defaultStride = 0, UINT32 sampleSize = 0)
{
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(S_OK, MFCreateMediaType(&type));
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height);
    if (rateNum != 0)
        MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, rateNum, 1);
    if (defaultStride != 0)
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, defaultStride);
    if (sampleSize != 0)
        type->SetUINT32(MF_MT_SAMPLE_SIZE, sampleSize);
    return type;
}

// Takes exactly four characters without looking for a terminator, so a cleared tag becomes a
// string of four zeros and can be compared as such.
std::string Tag(const FrameFormatInfo &info)
{
    return std::string(info.formatTag, 4);
}

TEST(FillFrameFormatInfo, TableOfSubtypes)
{
    // A zero stride or sample size means the attribute is absent. ISYS at width 1000 needs 2000
    // bytes and is rounded up to 2048, while a given stride of 2100 is kept. I420 halves a given
    // stride, 1920 to 960. PDAF counts as 8-bit when the sample size equals width times height,
    // 100 * 720, and as 16-bit without one.
    struct Case
    {
        const char *name;
        GUID subtype;
        UINT32 width;
        UINT32 defaultStride;
        UINT32 sampleSize;
        const char *tag;
        UINT32 bits;
        UINT32 stride;
    } cases[] = {
        {"I420", MFVideoFormat_I420, 1920, 0, 0, "V420", 12, 1920},
        {"I420 with stride", MFVideoFormat_I420, 1920, 1920, 0, "V420", 12, 960},
        {"YUY2", MFVideoFormat_YUY2, 640, 0, 0, "YUY2", 16, 1280},
        {"YUY2 with stride", MFVideoFormat_YUY2, 640, 1536, 0, "YUY2", 16, 1536},
        {"NV12", MFVideoFormat_NV12, 1280, 0, 0, "NV12", 12, 2560},
        {"NV12 with the width as stride", MFVideoFormat_NV12, 1280, 1280, 0, "NV12", 12, 1280},
        {"NV12 with stride", MFVideoFormat_NV12, 1280, 1344, 0, "NV12", 12, 1344},
        {"JPEG", MFImageFormat_JPEG, 1280, 0, 0, "JPEG", 0, 0},
        {"H264", MFVideoFormat_H264, 1280, 0, 0, "H264", 0, 0},
        {"HEVC", MFVideoFormat_HEVC, 1280, 1280, 0, "HEVC", 0, 0},
        {"ISYS", MFImageFormat_ISYSStrure, 1000, 0, 0, "bV0K", 16, 2048},
        {"ISYS with stride", MFImageFormat_ISYSStrure, 1000, 2100, 0, "bV0K", 16, 2100},
        {"PDAF 8-bit", MFImageFormat_PDAFStrure, 100, 0, 100 * 720, "PDAF", 8, 100},
        {"PDAF 16-bit", MFImageFormat_PDAFStrure, 100, 0, 0, "PDAF", 16, 200},
        {"GR08", MFImageFormat_GR08, 1000, 0, 0, "CSBA", 8, 1000},
        {"RG08", MFImageFormat_RG08, 1000, 1024, 0, "CSBA", 8, 1024},
        {"BG08", MFImageFormat_BG08, 1000, 0, 0, "CSBA", 8, 1000},
        {"GB08", MFImageFormat_GB08, 1000, 0, 0, "CSBA", 8, 1000},
        {"GR10", MFImageFormat_GR10, 1000, 0, 0, "CSBA", 10, 2000},
        {"RG10", MFImageFormat_RG10, 1000, 0, 0, "CSBA", 10, 2000},
        {"BG10", MFImageFormat_BG10, 1000, 2048, 0, "CSBA", 10, 2048},
        {"GB10", MFImageFormat_GB10, 1000, 0, 0, "CSBA", 10, 2000},
        {"YYUV", MFImageFormat_YYUV_Format, 100, 0, 0, "y032", 16, 384},
        {"YYUV with stride", MFImageFormat_YYUV_Format, 100, 400, 0, "y032", 16, 400},
        {"P010", MFVideoFormat_P010, 640, 0, 0, "P010", 24, 1280},
    };
    for (const auto &c : cases)
    {
        // Height and rate are the same for every row, so differences in the result come from the
        // columns of the table.
        auto type = MakeType(c.subtype, c.width, 720, 30, c.defaultStride, c.sampleSize);
        FrameFormatInfo info{};
        ASSERT_EQ(S_OK, FillFrameFormatInfo(type.Get(), &info)) << c.name;
        EXPECT_EQ(c.width, info.width) << c.name;
        EXPECT_EQ(720u, info.height) << c.name;
        EXPECT_EQ(c.tag, Tag(info)) << c.name;
        EXPECT_EQ(c.bits, info.bitsPerPixel) << c.name;
        EXPECT_EQ(c.stride, info.stride) << c.name;
        // JPEG leaves the rate at the zero it was preset to, although the type carries 30.
        EXPECT_EQ(c.subtype == MFImageFormat_JPEG ? 0u : 30u, info.frameRate) << c.name;
    }
}

TEST(FillFrameFormatInfo, FrameRateRules)
{
    FrameFormatInfo info{};
    // A rate of 29 is reported as 30.
    ASSERT_EQ(S_OK, FillFrameFormatInfo(MakeType(MFVideoFormat_NV12, 1280, 720, 29).Get(), &info));
    EXPECT_EQ(30u, info.frameRate);

    auto fractional = MakeType(MFVideoFormat_NV12, 1280, 720, 0);
    // 60000 / 1001 is about 59.94, and the fraction is dropped, giving 59; it is not rounded up to
    // 60.
    MFSetAttributeRatio(fractional.Get(), MF_MT_FRAME_RATE, 60000, 1001);
    ASSERT_EQ(S_OK, FillFrameFormatInfo(fractional.Get(), &info));
    EXPECT_EQ(59u, info.frameRate);

    // Without a rate, or with a zero denominator, the caller's preset stays.
    info.frameRate = 24;
    ASSERT_EQ(S_OK, FillFrameFormatInfo(MakeType(MFVideoFormat_NV12, 1280, 720, 0).Get(), &info));
    EXPECT_EQ(24u, info.frameRate);
    auto zero = MakeType(MFVideoFormat_NV12, 1280, 720, 0);
    MFSetAttributeRatio(zero.Get(), MF_MT_FRAME_RATE, 30, 0);
    ASSERT_EQ(S_OK, FillFrameFormatInfo(zero.Get(), &info));
    EXPECT_EQ(24u, info.frameRate);
}

TEST(FillFrameFormatInfo, UnknownSubtypeAndMissingData)
{
    FrameFormatInfo info;
    // A pattern other than zero shows which fields the call really writes, even when it fails.
    std::memset(&info, 0xCC, sizeof(info));
    EXPECT_EQ(static_cast<HRESULT>(0x8007065E),
              FillFrameFormatInfo(MakeType(MFVideoFormat_MJPG, 1280, 720, 30).Get(), &info));
    // Size and rate are filled in although the subtype is refused, while tag, stride and depth are
    // cleared. A caller must therefore go by the result code and not by a plausible size.
    EXPECT_EQ(1280u, info.width);
    EXPECT_EQ(720u, info.height);
    EXPECT_EQ(30u, info.frameRate);
    EXPECT_EQ(std::string(4, '\0'), Tag(info));
    EXPECT_EQ(0u, info.stride);
    EXPECT_EQ(0u, info.bitsPerPixel);

    EXPECT_EQ(E_FAIL, FillFrameFormatInfo(nullptr, &info));
    EXPECT_EQ(E_FAIL, FillFrameFormatInfo(MakeType(MFVideoFormat_NV12, 1, 1).Get(), nullptr));
    // Has a subtype but no frame size; the error of the missing attribute is returned as it is.
    ComPtr<IMFMediaType> noSize;
    MFCreateMediaType(&noSize);
    noSize->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, FillFrameFormatInfo(noSize.Get(), &info));
}

TEST(FillIr16FormatInfo, WidthInLowWordStrideRoundedTo32)
{
    FrameFormatInfo info{};
    // The packed size has the height in the high half and the width in the low half, the reverse
    // of MF_MT_FRAME_SIZE.
    ASSERT_EQ(S_OK, FillIr16FormatInfo((480ull << 32) | 340, 15, &info));
    EXPECT_EQ(340u, info.width);
    EXPECT_EQ(480u, info.height);
    EXPECT_EQ("IR16", Tag(info));
    // 340 is rounded up to the next multiple of 32, 352, and each pixel takes two bytes, so the
    // stride is 704.
    EXPECT_EQ(352u * 2, info.stride);
    EXPECT_EQ(16u, info.bitsPerPixel);
    EXPECT_EQ(15u, info.frameRate);
    EXPECT_EQ(E_FAIL, FillIr16FormatInfo(0, 15, nullptr));
}

TEST(FrameFormatInfo, StrideBeyond32BitsIsRefused)
{
    // Such a width describes no real stream; a stride cut to 32 bits (or to 0) would size buffers too small.
    FrameFormatInfo info{};
    // Two bytes per pixel make this stride 2^32, which would become 0 in 32 bits.
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE,
              FillFrameFormatInfo(MakeType(MFVideoFormat_YUY2, 0x80000000u, 720, 30).Get(), &info));
    EXPECT_EQ(0u, info.stride);
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, FillIr16FormatInfo((480ull << 32) | 0x80000000u, 15, &info));
    EXPECT_EQ(0u, info.stride);
    // Here the rounding itself overflows: the next multiple of 32 above 0xFFFFFFF0 is 2^32, before
    // any doubling.
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, FillIr16FormatInfo((480ull << 32) | 0xFFFFFFF0u, 15, &info));
    EXPECT_EQ(0u, info.stride);
    // The largest width that passes: it is already a multiple of 32, and doubled it gives
    // 0xFFFFFFC0. The next multiple, 0x80000000, was refused above.
    ASSERT_EQ(S_OK, FillIr16FormatInfo((480ull << 32) | 0x7FFFFFE0u, 15, &info));
    EXPECT_EQ(0xFFFFFFC0u, info.stride);
}

TEST(Subtypes, SupportedListAndOwnSubtypeValues)
{
    // The first field of the subtype GUID holds the four characters, which lets FourccToString
    // print it further down.
    EXPECT_EQ(MAKEFOURCC('I', 'S', 'Y', 'S'), MFImageFormat_ISYSStrure.Data1);
    EXPECT_EQ(MFVideoFormat_NV12.Data4[7], MFImageFormat_GR10.Data4[7]);
    for (const GUID &g : {MFVideoFormat_NV12, MFVideoFormat_RGB8, MFVideoFormat_v216, MFImageFormat_YYUV_Format,
                          MFVideoFormat_ARGB32, MFImageFormat_GB10})
        EXPECT_TRUE(IsSupportedVideoSubtype(g));
    // Compressed subtypes are not on the list, even those that FillFrameFormatInfo accepts, such
    // as H264 and JPEG.
    for (const GUID &g : {MFVideoFormat_MJPG, MFVideoFormat_H264, MFImageFormat_JPEG, GUID_NULL})
        EXPECT_FALSE(IsSupportedVideoSubtype(g));
}

TEST(StreamCategories, IndexAndName)
{
    struct Case
    {
        GUID category;
        UINT32 index;
        const char *name;
    } cases[] = {
        {PIN_CATEGORY_PREVIEW, 0, "Preview"},
        {PIN_CATEGORY_CAPTURE, 1, "Video"},
        {PINNAME_IMAGE, 2, "Still"},
        {DMFT_PIN_CATEGORY_RAW, 3, "Raw"},
    };
    for (const auto &c : cases)
    {
        // Preset to a value that no category has, so an index left unwritten would be noticed.
        UINT32 index = 99;
        EXPECT_EQ(S_OK, StreamCategoryToIndex(&c.category, &index));
        EXPECT_EQ(c.index, index);
        EXPECT_STREQ(c.name, StreamCategoryName(index));
    }
    UINT32 index = 0;
    EXPECT_EQ(E_INVALIDARG, StreamCategoryToIndex(&MFVideoFormat_NV12, &index));
    // A refused category still writes an index, 5, and that is one for which StreamCategoryName
    // returns null.
    EXPECT_EQ(5u, index);
    EXPECT_EQ(E_INVALIDARG, StreamCategoryToIndex(nullptr, &index));
    // Index 4 has a name, though none of the categories in the table above leads to it.
    EXPECT_STREQ("IRCapture", StreamCategoryName(4));
    EXPECT_EQ(nullptr, StreamCategoryName(5));
    EXPECT_TRUE(IsStoppedOrTransient(DeviceStreamState_Stop));
    EXPECT_TRUE(IsStoppedOrTransient(DeviceStreamState_Disabled));
    EXPECT_FALSE(IsStoppedOrTransient(DeviceStreamState_Pause));
    EXPECT_FALSE(IsStoppedOrTransient(DeviceStreamState_Run));
}

TEST(GuidNames, KnownAndUnknown)
{
    EXPECT_STREQ("MF_MT_FRAME_SIZE", GetGuidName(MF_MT_FRAME_SIZE));
    EXPECT_STREQ("MFVideoFormat_NV12", GetGuidName(MFVideoFormat_NV12));
    EXPECT_STREQ("MFMediaType_Video", GetGuidName(MFMediaType_Video));
    EXPECT_STREQ("MFAudioFormat_ADTS", GetGuidName(MFAudioFormat_ADTS));
    EXPECT_STREQ("MFImageFormat_ISYSStrure", GetGuidName(MFImageFormat_ISYSStrure));
    EXPECT_STREQ("MFImageFormat_YYUV_Format", GetGuidName(MFImageFormat_YYUV_Format));
    // An unknown GUID gives a null pointer and not an empty string, so callers must check before
    // printing.
    EXPECT_EQ(nullptr, GetGuidName(GUID_NULL));
    EXPECT_EQ(nullptr, GetGuidName(MFImageFormat_JPEG));
}

TEST(AttributeText, FormatPropVariantByType)
{
    // One variant is reused with its type and value set by hand. It later points at local storage,
    // so it must not be passed to PropVariantClear, which would try to free that storage.
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = 1.5;
    EXPECT_STREQ("1.5000", FormatPropVariant(VT_R8, v).get());
    v.vt = VT_UI4;
    v.ulVal = 720;
    EXPECT_STREQ("720", FormatPropVariant(VT_UI4, v).get());
    EXPECT_STREQ("", FormatPropVariant(VT_UI8, v).get()); // declared type differs
    v.vt = VT_UI8;
    // 1280 * 2^32 + 720 is 5497558139600. The text gives the whole number and both halves, as
    // sizes and ratios are packed this way.
    v.uhVal.QuadPart = (1280ull << 32) | 720;
    EXPECT_STREQ("5497558139600  (high: 1280 low: 720)", FormatPropVariant(VT_UI8, v).get());
    v.vt = VT_LPWSTR;
    WCHAR text[] = L"Preview";
    v.pwszVal = text;
    EXPECT_STREQ("Preview", FormatPropVariant(VT_LPWSTR, v).get());
    v.vt = VT_CLSID;
    GUID g = MFVideoFormat_NV12;
    v.puuid = &g;
    // The first group is NV12 as a little-endian number: 0x4E is 'N' and 0x32 is '2'.
    EXPECT_STREQ("{3231564E-0000-0010-8000-00AA00389B71}", FormatPropVariant(VT_CLSID, v).get());
    v.vt = VT_UNKNOWN;
    v.punkVal = nullptr;
    EXPECT_STREQ("", FormatPropVariant(VT_UNKNOWN, v).get());
}

// A type outside the printable ones gives empty text and is named in the trace at verbose level, not on the
// console.
TEST(AttributeText, AnUnknownTypeIsNamedInTheTrace)
{
    // Static because the sink is a plain function pointer and its lambda can capture nothing. It
    // is cleared next, since it keeps its lines if the test is repeated in one process.
    static std::vector<std::pair<UCHAR, std::string>> lines;
    lines.clear();
    // Level and sink are shared by the whole process, so the old level is saved here and restored
    // before the checks that could end the test early.
    const UCHAR level = OrvexTraceGetLevel();
    OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
    OrvexTraceSetSink([](const ORVEX_TRACE_RECORD *record, void *) { lines.emplace_back(record->level, record->text); },
                      nullptr);
    PROPVARIANT v;
    PropVariantInit(&v);
    testing::internal::CaptureStdout();
    EXPECT_STREQ("", FormatPropVariant(VT_I2, v).get());
    EXPECT_STREQ("", FormatPropVariant(VT_UNKNOWN, v).get()); // printable, only not set
    const std::string out = testing::internal::GetCapturedStdout();
    OrvexTraceSetSink(nullptr, nullptr);
    OrvexTraceSetLevel(level);
    EXPECT_EQ("", out);
    // Exactly one line: VT_I2, whose value is 2, is reported, and the unset VT_UNKNOWN is not. The
    // check also guards the access to lines[0].
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(DMFT_TRACE_VERBOSE, lines[0].first);
    EXPECT_NE(std::string::npos, lines[0].second.find("(Unknown Attribute Type = 2)")) << lines[0].second;
}

TEST(AttributeText, DumpStopsAtTheFirstMissingAttribute)
{
    // The type has a frame rate, but the sample size comes before it in the dump and is absent, so
    // the text ends after the frame size.
    auto type = MakeType(MFVideoFormat_NV12, 1280, 720, 30);
    EXPECT_STREQ("MF_MT_SUBTYPE={3231564E-0000-0010-8000-00AA00389B71} : MF_MT_FRAME_SIZE=5497558139600  (high: "
                 "1280 low: 720)",
                 DumpMediaTypeAttributes(type.Get()).get());
    // Fills the gap, and the attributes behind it appear. The value is 1280 * 720 * 3 / 2, one
    // NV12 frame.
    type->SetUINT32(MF_MT_SAMPLE_SIZE, 1382400);
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, 1280);
    std::string full = DumpMediaTypeAttributes(type.Get()).get();
    EXPECT_NE(std::string::npos, full.find(" : MF_MT_SAMPLE_SIZE=1382400 : MF_MT_FRAME_RATE="));
    EXPECT_NE(std::string::npos, full.find(" : MF_MT_DEFAULT_STRIDE=1280"));
    TraceMediaType(type.Get(), "Preferred");
}

TEST(FourccText, EachCallerHasItsOwnTerminatedText)
{
    // Both results are held at once, so a buffer shared between calls would make the first read
    // YUY2.
    FourccText a = FourccToString(MAKEFOURCC('N', 'V', '1', '2'));
    FourccText b = FourccToString(MAKEFOURCC('Y', 'U', 'Y', '2'));
    EXPECT_STREQ("NV12", a.c_str());
    EXPECT_STREQ("YUY2", b.c_str());
    // The first text is checked again after a call on another thread, which must not change it
    // either.
    std::thread other([] { EXPECT_STREQ("ISYS", FourccToString(MFImageFormat_ISYSStrure.Data1).c_str()); });
    other.join();
    EXPECT_STREQ("NV12", a.c_str());
}

TEST(AttributeQueries, PairFlagAndListedGuids)
{
    ComPtr<IMFAttributes> attrs;
    MFCreateAttributes(&attrs, 0);
    GUID g{};
    UINT32 value = 0;
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, ReadAttributePair(attrs.Get(), &g, &value));
    EXPECT_FALSE(IsAttributeFlagSet(attrs.Get()));
    attrs->SetGUID(DMFT_ATTRIBUTE_PAIR_GUID, PIN_CATEGORY_PREVIEW);
    attrs->SetUINT32(DMFT_ATTRIBUTE_PAIR_VALUE, 3);
    // The stored value is 0, yet the flag counts as set below: its presence decides, not its
    // value.
    attrs->SetUINT32(DMFT_ATTRIBUTE_FLAG, 0);
    EXPECT_EQ(S_OK, ReadAttributePair(attrs.Get(), &g, &value));
    EXPECT_EQ(PIN_CATEGORY_PREVIEW, g);
    EXPECT_EQ(3u, value);
    EXPECT_TRUE(IsAttributeFlagSet(attrs.Get()));

    const GUID listed = {0x34ec37d7, 0xf281, 0x44da, {0xa6, 0xfb, 0xc8, 0xd6, 0xc2, 0xd8, 0xb6, 0xda}};
    // Starts at neither 0 nor 1, so both answers are seen to be written. A GUID that is not listed
    // still returns S_OK; the difference is in the flag alone.
    UINT32 flag = 9;
    EXPECT_EQ(S_OK, IsListedStreamGuid(&listed, &flag));
    EXPECT_EQ(1u, flag);
    EXPECT_EQ(S_OK, IsListedStreamGuid(&PIN_CATEGORY_PREVIEW, &flag));
    EXPECT_EQ(0u, flag);
    EXPECT_EQ(E_INVALIDARG, IsListedStreamGuid(nullptr, &flag));
}

TEST(Locks, ScopedAndEventLock)
{
    CRITICAL_SECTION cs;
    ASSERT_EQ(&cs, InitializeScopedCriticalSection(&cs));
    {
        ScopedCriticalSection guard(&cs);
        EXPECT_TRUE(TryEnterCriticalSection(&cs)); // recursive on the owner
        // Balances the extra entry just made; without it the section would stay owned after the
        // guard releases its own.
        LeaveCriticalSection(&cs);
    }
    {
        EventLock lock(&cs);
        lock.Unlock();
        bool taken = false;
        // The attempt has to come from another thread, because the owner could enter again even if
        // Unlock had done nothing.
        std::thread other([&] {
            taken = TryEnterCriticalSection(&cs);
            if (taken)
                LeaveCriticalSection(&cs);
        });
        other.join();
        EXPECT_TRUE(taken);
        // Takes the section again after the other thread has finished, so the wrapper ends its
        // scope holding it, as it did before Unlock.
        lock.Lock();
    }
    // Comes after both scopes have closed, since a critical section must not be deleted while it
    // is still owned.
    DeleteScopedCriticalSection(&cs);
}

} // namespace
