// The photo's metadata: the EXIF APP1 segment (IFD0, the EXIF IFD, IFD1 with the thumbnail) and the APP2
// segment with the camera's maker note, built from the frame's 3A results; or the bare TIFF structure for
// still formats other than JPEG.
#pragma once

#include "ctrl3a/IspSettingsEntry.h"
#include "encoding/mjpegencoder.h"

#include <map>
#include <memory>
#include <vector>

// TIFF field types.
enum : UINT32
{
    EXIF_TYPE_BYTE = 1,
    EXIF_TYPE_ASCII = 2,
    EXIF_TYPE_SHORT = 3,
    EXIF_TYPE_LONG = 4,
    EXIF_TYPE_RATIONAL = 5,
    EXIF_TYPE_SBYTE = 6,
    EXIF_TYPE_UNDEFINED = 7,
    EXIF_TYPE_SSHORT = 8,
    EXIF_TYPE_SLONG = 9,
    EXIF_TYPE_SRATIONAL = 10,
};

enum : UINT32
{
    EXIF_IFD0 = 0,
    EXIF_IFD_EXIF = 1,
    EXIF_IFD1 = 2,
};

// One tag value. The storage is not owned and must stay valid until the block is written. A SHORT of count 1
// is the low 16 bits of a 32-bit integer; a rational is a 64-bit word, numerator low, denominator high.
struct ExifItem
{
    UINT32 tag;
    UINT32 type;
    const void *value;
    UINT32 count;
};

class ExifItems
{
  public:
    ExifItems() = default;
    ExifItems(const ExifItems &) = delete;
    ExifItems &operator=(const ExifItems &) = delete;
    virtual ~ExifItems() = default;
    virtual void AddItemToIfd(UINT32 tag, const void *value, UINT32 count, UINT32 ifd) = 0;
    virtual void AddItem(UINT32 tag, const void *value, UINT32 count) = 0;

    const std::vector<std::unique_ptr<ExifItem>> &Ifd(UINT32 ifd) const
    {
        return ifd == EXIF_IFD0 ? m_ifd0 : ifd == EXIF_IFD_EXIF ? m_exifIfd : m_ifd1;
    }

  protected:
    std::vector<std::unique_ptr<ExifItem>> m_ifd0;
    std::vector<std::unique_ptr<ExifItem>> m_exifIfd;
    std::vector<std::unique_ptr<ExifItem>> m_ifd1;
};

// The item set with the table of known tags: their type, count (0 = any) and IFD.
class ExifInfo : public ExifItems
{
  public:
    struct TagInfo
    {
        UINT32 type;
        UINT64 count;
        UINT32 ifd;
    };

    ExifInfo();
    void AddItemToIfd(UINT32 tag, const void *value, UINT32 count, UINT32 ifd) override;
    void AddItem(UINT32 tag, const void *value, UINT32 count) override;

    const std::map<UINT32, TagInfo> &Tags() const
    {
        return m_tags;
    }

  private:
    std::map<UINT32, TagInfo> m_tags;
};

// Writes the rationals of one entry: the value-area offset into the entry's value field, the values at the
// value-area position (each numerator then denominator, big-endian); advances the area by count x 8 and the
// entry by 4. Returns count x 8.
UINT32 ExifWriteRationals(BYTE *&entry, BYTE *&area, UINT32 &areaOffset, const UINT64 *values, UINT32 count);
// Writes one 12-byte entry at entry (advanced past it) and a value longer than 4 bytes at area.
void ExifWriteEntry(BYTE *&entry, BYTE *&area, UINT32 &areaOffset, const ExifItem &item);
// The first position p (p <= length - 2) where the little-endian 16-bit value equals value; 0xFFFFFFFF if none.
UINT32 FindMarker16(const BYTE *buffer, UINT32 length, UINT16 value);

class JpegExif
{
  public:
    static constexpr UINT32 kBufferSize = 1024 * 1024;
    // A JPEG segment's length field counts itself and the payload.
    static constexpr UINT32 kMaxSegmentLength = 0xFFFF;

    JpegExif();
    JpegExif(const JpegExif &) = delete;
    JpegExif &operator=(const JpegExif &) = delete;
    ~JpegExif();

    ExifItems *FillExif(const IspSettingsEntry *capture, UINT32 width, UINT32 height, UINT32 traceValue);
    // The block in the work buffer. A thumbnail that would make APP1 longer than a segment can be is left out,
    // and so is a maker note too long for APP2 or for the buffer.
    JpegHeaderBlock *BuildExifBlock(const IspSettingsEntry *capture, ExifItems *items, const BYTE *thumbnail,
                                    UINT32 thumbnailLength, bool bare);
    // Frees the items and the work buffer; the next FillExif allocates the buffer again.
    void Reset();

    ExifItems *Items() const
    {
        return m_pItems.get();
    }
    JpegHeaderBlock *Block()
    {
        return &m_block;
    }

  private:
    void AllocateBuffer();
    std::unique_ptr<ExifInfo> m_pItems;
    JpegHeaderBlock m_block = {};

    UINT32 m_resolutionUnit = 0, m_colorSpace = 0, m_orientation = 0;
    char m_make[64] = {};
    char m_model[64] = {};
    UINT64 m_resolutionX = 0, m_resolutionY = 0;
    char m_software[64] = {};
    UINT32 m_yCbCrPositioning = 0;
    UINT64 m_exposureTime = 0, m_fNumber = 0;
    char m_dateTime[64] = {};
    char m_subSecTime[64] = {};
    UINT64 m_shutterSpeed = 0, m_aperture = 0, m_brightness = 0, m_exposureBias = 0;
    UINT32 m_meteringMode = 0, m_flash = 0, m_lightSource = 0;
    UINT64 m_focalLength = 0;
    UINT32 m_exposureMode = 0, m_whiteBalance = 0;
    UINT64 m_digitalZoom = 0;
    UINT32 m_focalLength35mm = 0, m_sceneCaptureType = 0, m_exposureProgram = 0;
    UINT32 m_iso = 0;
};
