#include "encoding/jpegexif.h"

#include "common/Tracing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace
{

constexpr UINT16 kTagExifIfdPointer = 0x8769;
constexpr UINT16 kTagCompression = 0x0103;
constexpr UINT16 kTagJpegInterchangeFormat = 0x0201;
constexpr UINT16 kTagJpegInterchangeFormatLength = 0x0202;
constexpr UINT32 kCompressionJpeg = 6;
constexpr BYTE kMakerNoteId[12] = {'O', 'r', 'v', 'e', 'x', 'M', 'k', 'n', 'o', 't', 'e', 0};
constexpr UINT32 kApp2HeaderSize = 4 + sizeof(kMakerNoteId);
constexpr UINT32 kIfd1Size = 2 + 3 * 12 + 4;

struct TagRow
{
    UINT32 tag;
    UINT32 type;
    UINT64 count;
    UINT32 ifd;
};
constexpr TagRow kTagTable[] = {
    {0x010E, 2, 0, 0},  {0x010F, 2, 0, 0},  {0x0110, 2, 0, 0}, {0x0112, 3, 1, 0},  {0x011A, 5, 1, 0},
    {0x011B, 5, 1, 0},  {0x0128, 3, 1, 0},  {0x0131, 2, 0, 0}, {0x0132, 2, 20, 0}, {0x0213, 3, 1, 0},
    {0x829A, 5, 1, 1},  {0x829D, 5, 1, 1},  {0x8822, 3, 1, 1}, {0x8827, 3, 2, 1},  {0x9000, 7, 4, 1},
    {0x9003, 2, 20, 1}, {0x9004, 2, 20, 1}, {0x9102, 5, 1, 1}, {0x9201, 10, 1, 1}, {0x9202, 5, 1, 1},
    {0x9203, 10, 1, 1}, {0x9204, 10, 1, 1}, {0x9205, 5, 1, 1}, {0x9207, 3, 1, 1},  {0x9208, 3, 1, 1},
    {0x9209, 3, 1, 1},  {0x920A, 5, 1, 1},  {0x927C, 7, 0, 1}, {0xA000, 7, 4, 1},  {0xA001, 3, 1, 1},
    {0xA002, 4, 1, 1},  {0xA003, 4, 1, 1},  {0xA402, 3, 1, 1}, {0xA405, 3, 1, 1},  {0xA403, 3, 1, 1},
    {0xA217, 3, 1, 1},  {0xA300, 7, 1, 1},  {0xA406, 3, 1, 1}, {0x9291, 2, 0, 1},  {0x9292, 2, 0, 1},
    {0x9101, 7, 1, 1},  {0xA404, 5, 1, 1},  {0x0103, 3, 1, 2}, {0x0201, 4, 1, 2},  {0x0202, 4, 1, 2},
};
static_assert(sizeof(kTagTable) / sizeof(kTagTable[0]) == 45);

const char *const kCorvaneModules[] = {"QHWX0340", "QHWX0341", "QHWX0342", "QHWX0430", "QHWX0431", "QHWX0432"};

void Put16(BYTE *p, UINT16 v)
{
    p[0] = BYTE(v >> 8);
    p[1] = BYTE(v);
}
void Put32(BYTE *p, UINT32 v)
{
    p[0] = BYTE(v >> 24);
    p[1] = BYTE(v >> 16);
    p[2] = BYTE(v >> 8);
    p[3] = BYTE(v);
}

UINT32 TypeSize(UINT32 type)
{
    switch (type)
    {
    case EXIF_TYPE_BYTE:
    case EXIF_TYPE_ASCII:
    case EXIF_TYPE_SBYTE:
    case EXIF_TYPE_UNDEFINED:
        return 1;
    case EXIF_TYPE_SHORT:
    case EXIF_TYPE_SSHORT:
        return 2;
    case EXIF_TYPE_LONG:
    case EXIF_TYPE_SLONG:
        return 4;
    case EXIF_TYPE_RATIONAL:
    case EXIF_TYPE_SRATIONAL:
        return 8;
    default:
        return 0;
    }
}

// Bytes the item takes in its IFD's value area: values start on a word boundary, as TIFF readers expect, so
// an odd-length value is followed by a zero byte.
UINT64 AreaBytes(const ExifItem &item)
{
    const UINT64 bytes = UINT64(TypeSize(item.type)) * item.count;
    const bool rational = item.type == EXIF_TYPE_RATIONAL || item.type == EXIF_TYPE_SRATIONAL;
    return (rational || bytes > 4) ? (bytes + 1) & ~UINT64(1) : 0;
}

UINT64 Rational(UINT32 numerator, UINT32 denominator)
{
    return UINT64(numerator) | (UINT64(denominator) << 32);
}
UINT64 SRational(INT32 numerator, INT32 denominator)
{
    return Rational(static_cast<UINT32>(numerator), static_cast<UINT32>(denominator));
}

// Truncation toward zero that stays defined for values no 32-bit field can hold.
INT32 TruncI32(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<INT32>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}
UINT32 TruncU32(double v)
{
    if (!std::isfinite(v) || v <= 0)
        return 0;
    return static_cast<UINT32>(std::min(std::trunc(v), 4294967295.0));
}

// One IFD as written: its items in ascending tag order.
struct IfdPlan
{
    std::vector<const ExifItem *> entries;
    UINT64 areaBytes = 0;

    UINT64 Size() const
    {
        return 2 + 12 * UINT64(entries.size()) + 4 + areaBytes;
    }
};

IfdPlan Plan(const std::vector<std::unique_ptr<ExifItem>> &items, const ExifItem *extra)
{
    IfdPlan plan;
    for (const auto &item : items)
        plan.entries.push_back(item.get());
    if (extra != nullptr)
        plan.entries.push_back(extra);
    std::stable_sort(plan.entries.begin(), plan.entries.end(),
                     [](const ExifItem *a, const ExifItem *b) { return (a->tag & 0xFFFF) < (b->tag & 0xFFFF); });
    for (const ExifItem *item : plan.entries)
        plan.areaBytes += AreaBytes(*item);
    return plan;
}

// Writes the IFD at TIFF position pos (base: the TIFF header in the buffer); returns the position after its area.
UINT32 WriteIfd(BYTE *base, UINT32 pos, const IfdPlan &plan, UINT32 next)
{
    BYTE *p = base + pos;
    Put16(p, static_cast<UINT16>(plan.entries.size()));
    BYTE *entry = p + 2;
    const UINT32 nextField = pos + 2 + 12 * static_cast<UINT32>(plan.entries.size());
    UINT32 areaOffset = nextField + 4;
    BYTE *area = base + areaOffset;
    for (const ExifItem *item : plan.entries)
        ExifWriteEntry(entry, area, areaOffset, *item);
    Put32(base + nextField, next);
    return areaOffset;
}

} // namespace

// --- Tag table and items ---

ExifInfo::ExifInfo()
{
    for (const TagRow &row : kTagTable)
        m_tags.emplace(row.tag, TagInfo{row.type, row.count, row.ifd});
}

void ExifInfo::AddItemToIfd(UINT32 tag, const void *value, UINT32 count, UINT32 ifd)
{
    auto it = m_tags.find(tag);
    if (it == m_tags.end())
        it = m_tags.emplace(tag, TagInfo{0, 0, EXIF_IFD0}).first;
    if (ifd > EXIF_IFD1)
        return;
    const TagInfo &info = it->second;
    const UINT32 used = (info.count != 0 && count >= info.count) ? static_cast<UINT32>(info.count) : count;
    auto item = std::make_unique<ExifItem>(ExifItem{tag, info.type, value, used});
    auto &list = ifd == EXIF_IFD0 ? m_ifd0 : ifd == EXIF_IFD_EXIF ? m_exifIfd : m_ifd1;
    list.push_back(std::move(item));
}

void ExifInfo::AddItem(UINT32 tag, const void *value, UINT32 count)
{
    auto it = m_tags.find(tag);
    if (it == m_tags.end())
        it = m_tags.emplace(tag, TagInfo{0, 0, EXIF_IFD0}).first;
    AddItemToIfd(tag, value, count, it->second.ifd);
}

// --- Entry writers ---

UINT32 ExifWriteRationals(BYTE *&entry, BYTE *&area, UINT32 &areaOffset, const UINT64 *values, UINT32 count)
{
    if (count >= 1)
    {
        Put32(entry, areaOffset);
        for (UINT32 i = 0; i < count; ++i)
        {
            Put32(area, static_cast<UINT32>(values[i]));
            Put32(area + 4, static_cast<UINT32>(values[i] >> 32));
            area += 8;
        }
        areaOffset += count * 8;
    }
    entry += 4;
    return count * 8;
}

void ExifWriteEntry(BYTE *&entry, BYTE *&area, UINT32 &areaOffset, const ExifItem &item)
{
    Put16(entry, static_cast<UINT16>(item.tag));
    Put16(entry + 2, static_cast<UINT16>(item.type));
    Put32(entry + 4, item.count);
    entry += 8;
    const UINT32 size = TypeSize(item.type);
    if (item.count == 0 || size == 0 || item.value == nullptr)
    {
        Put32(entry, 0);
        entry += 4;
        return;
    }
    if (item.type == EXIF_TYPE_RATIONAL || item.type == EXIF_TYPE_SRATIONAL)
    {
        ExifWriteRationals(entry, area, areaOffset, static_cast<const UINT64 *>(item.value), item.count);
        return;
    }
    const UINT32 total = size * item.count;
    BYTE *out = entry;
    if (total > 4)
    {
        Put32(entry, areaOffset);
        out = area;
        const UINT32 padded = (total + 1) & ~1u;
        area[padded - 1] = 0;
        area += padded;
        areaOffset += padded;
    }
    else
        Put32(entry, 0);
    switch (size)
    {
    case 1:
        std::memcpy(out, item.value, item.count);
        break;
    case 2:
        if (item.count == 1)
            Put16(out, static_cast<UINT16>(*static_cast<const UINT32 *>(item.value)));
        else
            for (UINT32 i = 0; i < item.count; ++i)
                Put16(out + 2 * i, static_cast<const UINT16 *>(item.value)[i]);
        break;
    default:
        for (UINT32 i = 0; i < item.count; ++i)
            Put32(out + 4 * i, static_cast<const UINT32 *>(item.value)[i]);
        break;
    }
    entry += 4;
}

UINT32 FindMarker16(const BYTE *buffer, UINT32 length, UINT16 value)
{
    if (buffer == nullptr || length < 2)
        return 0xFFFFFFFF;
    for (UINT32 p = 0; p + 2 <= length; ++p)
        if (UINT16(buffer[p] | (buffer[p + 1] << 8)) == value)
            return p;
    return 0xFFFFFFFF;
}

// --- JpegExif ---

JpegExif::JpegExif()
{
    AllocateBuffer();
}

void JpegExif::AllocateBuffer()
{
    m_block.data = static_cast<BYTE *>(std::calloc(kBufferSize, 1));
    m_block.capacity = m_block.data != nullptr ? kBufferSize : 0;
    m_block.size = 0;
    if (m_block.data == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "JpegExif: no memory for the %u-byte EXIF buffer", kBufferSize);
}

JpegExif::~JpegExif()
{
    Reset();
}

void JpegExif::Reset()
{
    m_pItems.reset();
    std::free(m_block.data);
    m_block = {};
}

ExifItems *JpegExif::FillExif(const IspSettingsEntry *capture, UINT32 width, UINT32 height, UINT32 traceValue)
{
    m_pItems.reset();
    // The still pin resets the writer after every photo: the next photo's block needs the work buffer again.
    if (m_block.data == nullptr)
        AllocateBuffer();
    if (capture == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "JpegExif::FillExif(%u): no capture data", traceValue);
        return nullptr;
    }
    m_pItems.reset(new (std::nothrow) ExifInfo());
    if (!m_pItems)
    {
        DmftTrace(DMFT_TRACE_ERROR, "JpegExif::FillExif(%u): no memory for the items", traceValue);
        return nullptr;
    }
    ExifInfo &items = *m_pItems;
    const IspSettingsEntry &c = *capture;

    const UINT32 t = c.exposureTime;
    const float n = c.aeResultValue; // the f-number
    const bool manualIso = c.manualIso != kIspManualIsoNone;

    std::snprintf(m_model, sizeof(m_model), "%.*s", int(sizeof(m_model) - 1), c.moduleName);
    const bool corvane = std::any_of(std::begin(kCorvaneModules), std::end(kCorvaneModules),
                                     [this](const char *id) { return std::strcmp(m_model, id) == 0; });
    std::snprintf(m_make, sizeof(m_make), "%s", corvane ? "Corvane Slate" : "Orvex Corporation");
    std::snprintf(m_software, sizeof(m_software), "%s", "Exif Software Version 2.2");
    m_orientation = 1;
    m_resolutionX = Rational(width, 1);
    m_resolutionY = Rational(height, 1);
    m_resolutionUnit = 1;
    m_yCbCrPositioning = 1;
    m_colorSpace = 1;
    m_exposureTime = Rational(t * 10, 10000000);
    m_fNumber = Rational(TruncU32(n * 100.0f), 100); // single precision: 1.8 gives 180, not 179
    m_iso = manualIso ? c.manualIso : c.isoSpeed;

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int millis =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local = {};
    localtime_r(&seconds, &local);
    std::snprintf(m_dateTime, sizeof(m_dateTime), "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::snprintf(m_subSecTime, sizeof(m_subSecTime), "%03d", millis);

    // An exposure time or f-number of 0 has no logarithm: the value is written as 0.
    const float seconds10 = float(t) * 10.0f / 10000000.0f;
    m_shutterSpeed = SRational(t != 0 ? TruncI32(-std::log2(seconds10) * 1000.0f) : 0, 1000);
    m_aperture = Rational(n > 0 ? TruncU32(2.0 * std::log2(double(n))) : 0, 1);
    m_brightness = SRational(static_cast<INT32>(c.brightness), 1);
    m_exposureBias = SRational(TruncI32(c.evShift * 100.0f), 100);
    m_meteringMode = c.aeControlState == 1 ? 3 : c.aeControlState == 2 ? 2 : 1;
    m_flash = c.flashState != 0 ? 1 : 0;
    if (m_flash == 1)
        m_lightSource = 4;
    else
        switch (c.awbMode)
        {
        case 1:
            m_lightSource = 3;
            break;
        case 2:
            m_lightSource = 1;
            break;
        case 3:
            m_lightSource = 2;
            break;
        case 4:
            m_lightSource = 10;
            break;
        case 7:
            m_lightSource = 4;
            break;
        default:
            m_lightSource = 0;
            break;
        }
    // The module's focal length comes in hundredths of a millimetre.
    m_focalLength = Rational(c.focalLength, 100);
    m_exposureMode = c.privateControlMode != 0 ? 2 : c.exposureMode == 1 ? 1 : 0;
    m_whiteBalance = c.awbMode != 0 ? 1 : 0;
    m_digitalZoom = Rational(c.zoomFactor > 0 ? TruncU32(64.0 / double(c.zoomFactor)) : 0, 64);
    m_focalLength35mm = 1;
    m_sceneCaptureType = c.sceneMode == 1 ? 2 : c.sceneMode == 3 ? 1 : c.sceneMode == 4 ? 3 : 0;
    if (c.exposureMode == 1)
        m_exposureProgram = manualIso ? 1 : 4;
    else
        m_exposureProgram = manualIso ? 3 : 2;

    auto text = [](const char *s) { return static_cast<UINT32>(std::strlen(s) + 1); };
    items.AddItem(0xA000, "0100", 4);
    items.AddItem(0x9000, "0220", 4);
    items.AddItem(0x0112, &m_orientation, 1);
    items.AddItem(0x010F, m_make, text(m_make));
    items.AddItem(0x0110, m_model, text(m_model));
    items.AddItem(0x011A, &m_resolutionX, 1);
    items.AddItem(0x011B, &m_resolutionY, 1);
    items.AddItem(0x0128, &m_resolutionUnit, 1);
    items.AddItem(0x0131, m_software, text(m_software));
    items.AddItem(0x0213, &m_yCbCrPositioning, 1);
    items.AddItem(0xA001, &m_colorSpace, 1);
    items.AddItem(0x829A, &m_exposureTime, 1);
    items.AddItem(0x829D, &m_fNumber, 1);
    items.AddItem(0x8827, &m_iso, 1);
    items.AddItem(0x0132, m_dateTime, 20);
    items.AddItem(0x9003, m_dateTime, 20);
    items.AddItem(0x9004, m_dateTime, 20);
    items.AddItem(0x9291, m_subSecTime, text(m_subSecTime));
    items.AddItem(0x9292, m_subSecTime, text(m_subSecTime));
    items.AddItem(0x9201, &m_shutterSpeed, 1);
    items.AddItem(0x9202, &m_aperture, 1);
    items.AddItem(0x9203, &m_brightness, 1);
    items.AddItem(0x9204, &m_exposureBias, 1);
    items.AddItem(0x9207, &m_meteringMode, 1);
    items.AddItem(0x9209, &m_flash, 1);
    items.AddItem(0x9208, &m_lightSource, 1);
    items.AddItem(0x920A, &m_focalLength, 1);
    items.AddItem(0xA402, &m_exposureMode, 1);
    items.AddItem(0xA403, &m_whiteBalance, 1);
    items.AddItem(0xA404, &m_digitalZoom, 1);
    items.AddItem(0xA405, &m_focalLength35mm, 1);
    items.AddItem(0xA406, &m_sceneCaptureType, 1);
    items.AddItem(0x8822, &m_exposureProgram, 1);
    return m_pItems.get();
}

JpegHeaderBlock *JpegExif::BuildExifBlock(const IspSettingsEntry *capture, ExifItems *items, const BYTE *thumbnail,
                                          UINT32 thumbnailLength, bool bare)
{
    m_block.size = 0;
    if (items == nullptr || m_block.data == nullptr)
        return &m_block;

    const UINT32 tiffBase = bare ? 0 : 10;
    const UINT64 capacity = m_block.capacity;

    UINT32 exifPosition = 0; // filled in once IFD0's size is known
    const ExifItem pointer = {kTagExifIfdPointer, EXIF_TYPE_LONG, &exifPosition, 1};
    const IfdPlan ifd0 = Plan(items->Ifd(EXIF_IFD0), &pointer);
    const IfdPlan exif = Plan(items->Ifd(EXIF_IFD_EXIF), nullptr);
    const UINT64 exifPos = 8 + ifd0.Size();
    const UINT64 exifEnd = exifPos + exif.Size();
    const UINT64 ifdEnd = tiffBase + exifEnd; // block offset after the EXIF value area
    // APP1's length field counts everything after the marker.
    const UINT64 limit = bare ? capacity : std::min<UINT64>(capacity, UINT64(kMaxSegmentLength) + 2);
    if (ifdEnd > limit)
    {
        DmftTrace(DMFT_TRACE_ERROR, "JpegExif: the EXIF items need %llu bytes, more than a block holds",
                  static_cast<unsigned long long>(ifdEnd));
        return &m_block;
    }

    bool withThumbnail = !bare && thumbnail != nullptr && thumbnailLength != 0;
    if (withThumbnail && ifdEnd + kIfd1Size + thumbnailLength > limit)
    {
        DmftTrace(DMFT_TRACE_WARNING, "JpegExif: a %u-byte thumbnail does not fit the APP1 segment; left out",
                  thumbnailLength);
        withThumbnail = false;
    }
    const UINT64 app1End = withThumbnail ? ifdEnd + kIfd1Size + thumbnailLength : ifdEnd;

    bool withMakerNote =
        !bare && capture != nullptr && capture->makerNoteData != nullptr && capture->makerNoteSize != 0;
    if (withMakerNote && (UINT64(capture->makerNoteSize) + kApp2HeaderSize - 2 > kMaxSegmentLength ||
                          app1End + kApp2HeaderSize + capture->makerNoteSize > capacity))
    {
        DmftTrace(DMFT_TRACE_WARNING, "JpegExif: a %u-byte maker note does not fit an APP2 segment; left out",
                  capture->makerNoteSize);
        withMakerNote = false;
    }
    const UINT64 total = withMakerNote ? app1End + kApp2HeaderSize + capture->makerNoteSize : app1End;

    BYTE *buf = m_block.data;
    std::memset(buf, 0, static_cast<size_t>(total));
    BYTE *tiff = buf + tiffBase;
    if (!bare)
    {
        buf[0] = 0xFF;
        buf[1] = 0xE1;
        Put16(buf + 2, static_cast<UINT16>(app1End - 2));
        std::memcpy(buf + 4, "Exif\0\0", 6);
    }
    std::memcpy(tiff, "MM", 2);
    Put16(tiff + 2, 0x002A);
    Put32(tiff + 4, 8);

    exifPosition = static_cast<UINT32>(exifPos);
    const UINT32 ifd1Pos = static_cast<UINT32>(exifEnd);
    WriteIfd(tiff, 8, ifd0, withThumbnail ? ifd1Pos : 0);
    WriteIfd(tiff, exifPosition, exif, 0);

    if (withThumbnail)
    {
        const UINT32 compression = kCompressionJpeg;
        const UINT32 thumbPos = ifd1Pos + kIfd1Size;
        const ExifItem ifd1Items[3] = {{kTagCompression, EXIF_TYPE_SHORT, &compression, 1},
                                       {kTagJpegInterchangeFormat, EXIF_TYPE_LONG, &thumbPos, 1},
                                       {kTagJpegInterchangeFormatLength, EXIF_TYPE_LONG, &thumbnailLength, 1}};
        IfdPlan ifd1;
        for (const ExifItem &item : ifd1Items)
            ifd1.entries.push_back(&item);
        WriteIfd(tiff, ifd1Pos, ifd1, 0);
        std::memcpy(tiff + thumbPos, thumbnail, thumbnailLength);
    }

    if (withMakerNote)
    {
        BYTE *app2 = buf + app1End;
        app2[0] = 0xFF;
        app2[1] = 0xE2;
        Put16(app2 + 2, static_cast<UINT16>(capture->makerNoteSize + kApp2HeaderSize - 2));
        std::memcpy(app2 + 4, kMakerNoteId, sizeof(kMakerNoteId));
        std::memcpy(app2 + kApp2HeaderSize, capture->makerNoteData, capture->makerNoteSize);
    }
    m_block.size = static_cast<UINT32>(total);
    DmftTrace(DMFT_TRACE_INFO, "JpegExif: EXIF block of %u bytes", m_block.size);
    return &m_block;
}
