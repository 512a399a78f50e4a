#include "encoding/jpegexif.h"
#include "encoding/nv12scale.h"
#include "encoding/wicjpegencoder.h"

#include "nuq_sysroot.h"
#include "photo_tools.h"

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace
{

UINT16 Get16(const BYTE *p)
{
    return UINT16((p[0] << 8) | p[1]);
}
UINT32 Get32(const BYTE *p)
{
    return (UINT32(p[0]) << 24) | (UINT32(p[1]) << 16) | (UINT32(p[2]) << 8) | p[3];
}

// Reads the TIFF structure of a block (positions from tiff).
struct Tiff
{
    const BYTE *tiff;
    UINT32 ifd0() const
    {
        return Get32(tiff + 4);
    }
    UINT32 Count(UINT32 ifd) const
    {
        return Get16(tiff + ifd);
    }
    UINT32 Next(UINT32 ifd) const
    {
        return Get32(tiff + ifd + 2 + 12 * Count(ifd));
    }
    // The entry of a tag, or null.
    const BYTE *Entry(UINT32 ifd, UINT16 tag) const
    {
        for (UINT32 i = 0; i < Count(ifd); ++i)
            if (Get16(tiff + ifd + 2 + 12 * i) == tag)
                return tiff + ifd + 2 + 12 * i;
        return nullptr;
    }
    std::pair<UINT32, UINT32> Rational(UINT32 ifd, UINT16 tag) const
    {
        const BYTE *e = Entry(ifd, tag);
        if (e == nullptr)
            return {0xDEAD, 0xDEAD};
        const BYTE *v = tiff + Get32(e + 8);
        return {Get32(v), Get32(v + 4)};
    }
    UINT32 Short(UINT32 ifd, UINT16 tag) const
    {
        const BYTE *e = Entry(ifd, tag);
        return e == nullptr ? 0xDEAD : Get16(e + 8);
    }
    UINT32 Long(UINT32 ifd, UINT16 tag) const
    {
        const BYTE *e = Entry(ifd, tag);
        return e == nullptr ? 0xDEAD : Get32(e + 8);
    }
};

struct Capture
{
    const char *module;
    UINT32 exposureUs;
    float fNumber;
    UINT32 iso, manualIso;
    UINT32 flash;
    float ev;
    UINT32 ae;
    float zoom;
    UINT32 exposureMode, privateMode, awb, scene;
    INT32 brightness;
    // What the readers must find.
    const char *make;
    const char *exposureTime, *fNumberText, *isoText, *flashText, *biasText, *meteringText, *zoomText;
};

const Capture kCaptures[] = {
    {"QHWX0341", 33333, 2.0f, 100, kIspManualIsoNone, 0,          0.0f, 0,     1.0f, 0,
     0,          0,     0,    3,   "Corvane Slate",   "0.033333", "2",  "100", "0",  "0",
     "1",        "1"},
    {"SIMMOD01",          10000,  1.8f,  800,   400, 1,      -0.5f, 1,    2.0f, 1, 0, 2, 3, -1,
     "Orvex Corporation", "0.01", "1.8", "400", "1", "-0.5", "3",   "0.5"},
    {"OV13B10", 1000, 2.4f, 50, kIspManualIsoNone,   0,       1.0f,  2,    0.0f, 0,
     1,         4,    4,    0,  "Orvex Corporation", "0.001", "2.4", "50", "0",  "1",
     "2",       "0"},
};

IspSettingsEntry MakeEntry(const Capture &c, std::vector<BYTE> *makerNote)
{
    IspSettingsEntry e = {};
    e.exposureMode = c.exposureMode;
    e.aeControlState = c.ae;
    e.privateControlMode = c.privateMode;
    e.evShift = c.ev;
    e.aeResultValue = c.fNumber;
    e.exposureTime = c.exposureUs;
    e.isoSpeed = c.iso;
    e.manualIso = c.manualIso;
    e.lensPosition = 3;  // a focus position, not a length: never read as the focal length
    e.focalLength = 367; // 3.67 mm
    e.awbMode = c.awb;
    e.flashState = c.flash;
    e.sceneMode = c.scene;
    e.brightness = static_cast<UINT32>(c.brightness);
    e.zoomFactor = c.zoom;
    std::snprintf(e.moduleName, sizeof(e.moduleName), "%s", c.module);
    if (makerNote != nullptr && !makerNote->empty())
    {
        e.makerNoteData = makerNote->data();
        e.makerNoteSize = UINT32(makerNote->size());
    }
    return e;
}

std::vector<BYTE> Pattern(size_t n, BYTE seed)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = BYTE(seed + i * 7);
    return v;
}

TEST(JpegExif, ValuesFromTheCaptureData)
{
    JpegExif exif;
    IspSettingsEntry e = MakeEntry(kCaptures[0], nullptr);
    ExifItems *items = exif.FillExif(&e, 4096, 3072, 1);
    ASSERT_NE(items, nullptr);
    JpegHeaderBlock *block = exif.BuildExifBlock(&e, items, nullptr, 0, false);
    ASSERT_GT(block->size, 18u);
    const BYTE *b = block->data;
    EXPECT_EQ(Get16(b), 0xFFE1);
    EXPECT_EQ(Get16(b + 2), block->size - 2);
    EXPECT_EQ(std::memcmp(b + 4, "Exif\0\0MM\0\x2A\0\0\0\x08", 14), 0);
    Tiff t{b + 10};
    const UINT32 exifIfd = t.Long(t.ifd0(), 0x8769);
    EXPECT_EQ(t.Next(t.ifd0()), 0u) << "no thumbnail, no IFD1";
    EXPECT_EQ(t.Rational(exifIfd, 0x829A), std::make_pair(333330u, 10000000u));
    EXPECT_EQ(t.Rational(exifIfd, 0x9201), std::make_pair(4906u, 1000u));
    EXPECT_EQ(t.Rational(exifIfd, 0x829D), std::make_pair(200u, 100u));
    EXPECT_EQ(t.Rational(exifIfd, 0x9202), std::make_pair(2u, 1u));
    EXPECT_EQ(t.Rational(exifIfd, 0x9203), std::make_pair(3u, 1u));
    EXPECT_EQ(t.Rational(exifIfd, 0x920A), std::make_pair(367u, 100u));
    EXPECT_EQ(t.Rational(t.ifd0(), 0x011A), std::make_pair(4096u, 1u));
    EXPECT_EQ(t.Short(exifIfd, 0x8827), 100u);
    EXPECT_EQ(t.Short(exifIfd, 0x8822), 2u);
    EXPECT_EQ(t.Short(exifIfd, 0x9208), 0u);
    // Entries in ascending tag order, each IFD's values right behind it.
    for (UINT32 ifd : {t.ifd0(), exifIfd})
        for (UINT32 i = 1; i < t.Count(ifd); ++i)
            EXPECT_LT(Get16(t.tiff + ifd + 2 + 12 * (i - 1)), Get16(t.tiff + ifd + 2 + 12 * i));
    const BYTE *make = t.Entry(t.ifd0(), 0x010F);
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(Get32(make + 4), 14u);
    EXPECT_STREQ(reinterpret_cast<const char *>(t.tiff + Get32(make + 8)), "Corvane Slate");
    EXPECT_EQ(Get32(t.Entry(t.ifd0(), 0x0110) + 4), 9u);
    // Make, Model (padded to 10), the resolutions, Software (26), DateTime: every value on a word boundary.
    EXPECT_EQ(t.Long(t.ifd0(), 0x8769), 8 + 2 + 12 * t.Count(t.ifd0()) + 4 + (14 + 10 + 8 + 8 + 26 + 20));
    for (UINT32 ifd : {t.ifd0(), exifIfd})
        for (UINT32 i = 0; i < t.Count(ifd); ++i)
        {
            const BYTE *entry = t.tiff + ifd + 2 + 12 * i;
            const UINT32 type = Get16(entry + 2), count = Get32(entry + 4);
            const UINT32 size = (type == 5 || type == 10) ? 8 : (type == 3 ? 2 : type == 4 ? 4 : 1);
            if (size * count > 4 || size == 8)
            {
                EXPECT_EQ(Get32(entry + 8) % 2, 0u) << std::hex << Get16(entry);
            }
        }
}

TEST(JpegExif, DerivedValuesOverTheCaptureTable)
{
    struct Expect
    {
        UINT32 metering, flash, lightSource, exposureMode, whiteBalance, scene, program;
        std::pair<UINT32, UINT32> zoom, bias;
    };
    const Expect expects[] = {
        {1, 0, 0, 0, 0, 0, 2, {64, 64}, {0, 100}},
        {3, 1, 4, 1, 1, 1, 1, {32, 64}, {UINT32(-50), 100}},
        {2, 0, 10, 2, 1, 3, 2, {0, 64}, {100, 100}},
    };
    for (size_t i = 0; i < std::size(kCaptures); ++i)
    {
        SCOPED_TRACE(kCaptures[i].module);
        JpegExif exif;
        IspSettingsEntry e = MakeEntry(kCaptures[i], nullptr);
        JpegHeaderBlock *block = exif.BuildExifBlock(&e, exif.FillExif(&e, 640, 480, 0), nullptr, 0, false);
        Tiff t{block->data + 10};
        const UINT32 x = t.Long(t.ifd0(), 0x8769);
        const Expect &w = expects[i];
        EXPECT_EQ(t.Short(x, 0x9207), w.metering);
        EXPECT_EQ(t.Short(x, 0x9209), w.flash);
        EXPECT_EQ(t.Short(x, 0x9208), w.lightSource);
        EXPECT_EQ(t.Short(x, 0xA402), w.exposureMode);
        EXPECT_EQ(t.Short(x, 0xA403), w.whiteBalance);
        EXPECT_EQ(t.Short(x, 0xA406), w.scene);
        EXPECT_EQ(t.Short(x, 0x8822), w.program);
        EXPECT_EQ(t.Rational(x, 0xA404), w.zoom);
        EXPECT_EQ(t.Rational(x, 0x9204), w.bias);
    }
}

TEST(JpegExif, ThumbnailMakerNoteAndBareForm)
{
    std::vector<BYTE> note = Pattern(300, 5);
    IspSettingsEntry e = MakeEntry(kCaptures[1], &note);
    std::vector<BYTE> thumb = Pattern(1000, 9);
    JpegExif exif;
    ExifItems *items = exif.FillExif(&e, 640, 480, 0);
    IspSettingsEntry noNote = e;
    noNote.makerNoteData = nullptr;
    const UINT32 plain = exif.BuildExifBlock(&noNote, items, nullptr, 0, false)->size;
    std::vector<BYTE> plainBytes(exif.Block()->data, exif.Block()->data + plain);

    JpegHeaderBlock *block = exif.BuildExifBlock(&e, items, thumb.data(), UINT32(thumb.size()), false);
    const UINT32 app1 = plain + 42 + 1000;
    ASSERT_EQ(block->size, app1 + 300 + 16);
    const BYTE *b = block->data;
    EXPECT_EQ(Get16(b + 2), app1 - 2);
    Tiff t{b + 10};
    const UINT32 ifd1 = t.Next(t.ifd0());
    EXPECT_EQ(ifd1, plain - 10);
    EXPECT_EQ(t.Short(ifd1, 0x0103), 6u);
    EXPECT_EQ(t.Long(ifd1, 0x0201), ifd1 + 42) << "the thumbnail follows IFD1's next-IFD field";
    EXPECT_EQ(t.Long(ifd1, 0x0202), 1000u);
    EXPECT_EQ(std::memcmp(t.tiff + ifd1 + 42, thumb.data(), thumb.size()), 0);
    const BYTE *app2 = b + app1;
    EXPECT_EQ(Get16(app2), 0xFFE2);
    EXPECT_EQ(Get16(app2 + 2), 300 + 14);
    EXPECT_EQ(std::memcmp(app2 + 4, "OrvexMknote\0", 12), 0);
    EXPECT_EQ(std::memcmp(app2 + 16, note.data(), note.size()), 0);

    // The bare form: the same two IFDs 10 bytes earlier, nothing after them.
    JpegHeaderBlock *bare = exif.BuildExifBlock(&e, items, thumb.data(), UINT32(thumb.size()), true);
    ASSERT_EQ(bare->size, plain - 10);
    EXPECT_EQ(std::memcmp(bare->data, plainBytes.data() + 10, bare->size), 0);

    // Building again rewrites the buffer from its start; Reset frees it.
    EXPECT_EQ(exif.BuildExifBlock(&noNote, items, nullptr, 0, false)->size, plain);
    EXPECT_EQ(exif.BuildExifBlock(&e, nullptr, nullptr, 0, false)->size, 0u);
    exif.Reset();
    EXPECT_EQ(exif.Block()->capacity, 0u);
    EXPECT_EQ(exif.BuildExifBlock(&e, items, nullptr, 0, false)->size, 0u);
    EXPECT_EQ(exif.FillExif(nullptr, 1, 1, 0), nullptr);
    // The next photo after a reset has its block again, the same as the first.
    ExifItems *again = exif.FillExif(&e, 640, 480, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(exif.Block()->capacity, 1048576u);
    EXPECT_EQ(exif.BuildExifBlock(&noNote, again, nullptr, 0, false)->size, plain);
}

TEST(JpegExif, SegmentLengthsNeverWrap)
{
    std::vector<BYTE> none;
    IspSettingsEntry e = MakeEntry(kCaptures[0], &none);
    JpegExif exif;
    ExifItems *items = exif.FillExif(&e, 640, 480, 0);
    const UINT32 plain = exif.BuildExifBlock(&e, items, nullptr, 0, false)->size;
    // APP1's length field holds 65,535 at most: everything after the marker.
    const UINT32 fits = 65535 + 2 - plain - 42;
    std::vector<BYTE> thumb = Pattern(fits + 1, 1);
    JpegHeaderBlock *block = exif.BuildExifBlock(&e, items, thumb.data(), fits, false);
    EXPECT_EQ(block->size, 65537u);
    EXPECT_EQ(Get16(block->data + 2), 65535u);
    block = exif.BuildExifBlock(&e, items, thumb.data(), fits + 1, false);
    EXPECT_EQ(block->size, plain) << "the thumbnail is left out, the EXIF stays";
    EXPECT_EQ(Tiff{block->data + 10}.Next(Tiff{block->data + 10}.ifd0()), 0u);

    // The maker note alike: n + 14 must fit the length field.
    std::vector<BYTE> note = Pattern(65521, 3);
    e.makerNoteData = note.data();
    e.makerNoteSize = 65521;
    block = exif.BuildExifBlock(&e, items, thumb.data(), fits, false);
    EXPECT_EQ(block->size, 65537u + 65521 + 16);
    EXPECT_EQ(Get16(block->data + 65537 + 2), 65535u);
    e.makerNoteSize = 65522;
    block = exif.BuildExifBlock(&e, items, thumb.data(), fits, false);
    EXPECT_EQ(block->size, 65537u);
}

TEST(ExifInfo, TableAndItemRules)
{
    ExifInfo info;
    EXPECT_EQ(info.Tags().size(), 45u);
    UINT32 v = 7;
    info.AddItem(0x8827, &v, 1); // table count 2, given 1: the given count
    info.AddItem(0x0112, &v, 5); // table count 1, given 5: the table's
    info.AddItemToIfd(0x0112, &v, 1, 3);
    info.AddItem(0xBEEF, &v, 1);
    ASSERT_EQ(info.Ifd(EXIF_IFD_EXIF).size(), 1u);
    EXPECT_EQ(info.Ifd(EXIF_IFD_EXIF)[0]->count, 1u);
    EXPECT_EQ(info.Ifd(EXIF_IFD_EXIF)[0]->type, EXIF_TYPE_SHORT);
    ASSERT_EQ(info.Ifd(EXIF_IFD0).size(), 2u);
    EXPECT_EQ(info.Ifd(EXIF_IFD0)[0]->count, 1u);
    EXPECT_EQ(info.Ifd(EXIF_IFD0)[1]->type, 0u) << "an unknown tag enters the table with type 0";
    EXPECT_EQ(info.Tags().at(0xBEEF).ifd, 0u);
}

TEST(ExifWriters, RationalsEntriesAndMarkers)
{
    BYTE buf[64] = {};
    BYTE *entry = buf, *area = buf + 16;
    UINT32 offset = 100;
    const UINT64 values[2] = {(UINT64(10) << 32) | 3, (UINT64(2) << 32) | 1};
    EXPECT_EQ(ExifWriteRationals(entry, area, offset, values, 2), 16u);
    EXPECT_EQ(entry, buf + 4);
    EXPECT_EQ(area, buf + 32);
    EXPECT_EQ(offset, 116u);
    EXPECT_EQ(Get32(buf), 100u);
    EXPECT_EQ(Get32(buf + 16), 3u);
    EXPECT_EQ(Get32(buf + 20), 10u);
    EXPECT_EQ(ExifWriteRationals(entry, area, offset, values, 0), 0u);
    EXPECT_EQ(entry, buf + 8);

    BYTE e[12] = {};
    entry = e;
    area = buf;
    offset = 0;
    const char text[] = "ab";
    ExifWriteEntry(entry, area, offset, ExifItem{0x010F, EXIF_TYPE_ASCII, text, 3});
    EXPECT_EQ(std::memcmp(e + 8, "ab\0\0", 4), 0) << "short values stand left-aligned";
    entry = e;
    ExifWriteEntry(entry, area, offset, ExifItem{0x1234, 11, text, 1});
    EXPECT_EQ(Get32(e + 8), 0u) << "an unknown type leaves the field zero";

    const BYTE markers[] = {0x00, 0xFF, 0xD8, 0xD8, 0xFF};
    EXPECT_EQ(FindMarker16(markers, 5, 0xD8FF), 1u);
    EXPECT_EQ(FindMarker16(markers, 5, 0xFFD8), 3u);
    EXPECT_EQ(FindMarker16(markers, 5, 0x1234), 0xFFFFFFFFu);
    EXPECT_EQ(FindMarker16(nullptr, 5, 0), 0xFFFFFFFFu);
    EXPECT_EQ(FindMarker16(markers, 1, 0xFF00), 0xFFFFFFFFu);
}

// --- Whole photos read back by the outside readers ---

std::map<std::string, std::string> ExifTags(const std::string &file)
{
    std::map<std::string, std::string> tags;
    std::istringstream lines(phototest::Run(
        "exiftool -n -s2 -Make -Model -ExposureTime -FNumber -ISO -Flash -ExposureCompensation -MeteringMode "
        "-DateTimeOriginal -DigitalZoomRatio -FocalLength -ThumbnailLength '" +
        file + "'"));
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
            tags[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return tags;
}

// The segment markers exiv2 lists, in file order, up to the start of scan.
std::vector<std::string> Segments(const std::string &file)
{
    std::vector<std::string> names;
    std::istringstream lines(phototest::Run("exiv2 -pS '" + file + "' 2>&1"));
    std::string line;
    while (std::getline(lines, line))
    {
        // " address | 0xffd8 SOI ..." rows; the marker's name follows its code.
        const size_t bar = line.find('|');
        const size_t code = line.find("0xff", bar == std::string::npos ? 0 : bar);
        if (bar == std::string::npos || code == std::string::npos || code > bar + 4)
            continue;
        std::istringstream fields(line.substr(code + 6));
        std::string name;
        fields >> name;
        names.push_back(name);
        if (name == "SOS")
            break;
    }
    return names;
}

class Photo : public NuqSysRoot
{
  protected:
    void SetUp() override
    {
        NuqSysRoot::SetUp();
        PlaceDriverStoreRuntime();
    }
    // The photo as the still pin makes it: thumbnail through WIC, EXIF block, the main image by either encoder.
    std::vector<BYTE> MakePhoto(const Capture &c, bool software, const std::vector<BYTE> &image, UINT32 w, UINT32 h,
                                std::vector<BYTE> *thumbnailOut)
    {
        std::vector<BYTE> small = ScaleNv12(image.data(), image.size(), w, h, w, 160, 120);
        CWICJpegEncoder thumbEncoder;
        thumbEncoder.SetSize(160, 120);
        EXPECT_EQ(thumbEncoder.Init(), S_OK);
        thumbEncoder.SetInput(small.data(), UINT32(small.size()), 160);
        EXPECT_EQ(thumbEncoder.EncodeFrame(), S_OK);
        BYTE *thumb = nullptr;
        UINT32 thumbLength = 0;
        EXPECT_EQ(thumbEncoder.LockBs(&thumb, &thumbLength), S_OK);
        thumbnailOut->assign(thumb, thumb + thumbLength);

        IspSettingsEntry e = MakeEntry(c, &m_note);
        JpegExif exif;
        JpegHeaderBlock *block = exif.BuildExifBlock(&e, exif.FillExif(&e, w, h, 0), thumb, thumbLength, false);
        std::vector<BYTE> photo;
        if (software)
        {
            CWICJpegEncoder encoder;
            encoder.SetSize(w, h);
            EXPECT_EQ(encoder.Init(), S_OK);
            encoder.SetInput(image.data(), UINT32(image.size()), w);
            encoder.SetQuality(0.98f);
            EXPECT_EQ(encoder.EncodeFrame(), S_OK);
            BYTE *data = nullptr;
            UINT32 length = 0;
            EXPECT_EQ(encoder.LockBs(&data, &length), S_OK);
            photo.assign(data, data + 2);
            photo.insert(photo.end(), block->data, block->data + block->size);
            photo.insert(photo.end(), data + 2, data + length);
        }
        else
        {
            CMJpegEncoder encoder;
            JpegParams p = {0, 0, UINT16(w), UINT16(h), UINT16(w), UINT16(h), 98, 1};
            EXPECT_EQ(encoder.Init(&p, nullptr), NUQ_ERR_NONE);
            JpegSourceFrame src = {image.data(), UINT32(image.size()), w};
            EXPECT_EQ(CMJpegEncoder::EncodeFrameAsyncExt(&encoder, &src, block), NUQ_ERR_NONE);
            BYTE *data = nullptr;
            UINT32 length = 0;
            EXPECT_EQ(encoder.LockBs(&data, &length), NUQ_ERR_NONE);
            photo.assign(data, data + length);
            EXPECT_EQ(encoder.UnlockBs(), NUQ_ERR_NONE);
        }
        return photo;
    }
    void CheckPhoto(bool software)
    {
        ORVEX_REQUIRE_TOOL("exiftool");
        ORVEX_REQUIRE_TOOL("exiv2");
        ORVEX_REQUIRE_TOOL("djpeg");
        const UINT32 w = 640, h = 480;
        std::vector<BYTE> image = phototest::MakeNv12(w, h, w);
        m_note = Pattern(2000, 11);
        for (const Capture &c : kCaptures)
        {
            SCOPED_TRACE(c.module);
            std::vector<BYTE> thumb;
            std::vector<BYTE> photo = MakePhoto(c, software, image, w, h, &thumb);
            phototest::TempDir dir;
            const std::string file = dir.File("photo.jpg", photo.data(), photo.size());

            auto tags = ExifTags(file);
            EXPECT_EQ(tags["Make"], c.make);
            EXPECT_EQ(tags["Model"], c.module);
            EXPECT_EQ(tags["ExposureTime"], c.exposureTime);
            EXPECT_EQ(tags["FNumber"], c.fNumberText);
            EXPECT_EQ(tags["ISO"], c.isoText);
            EXPECT_EQ(tags["Flash"], c.flashText);
            EXPECT_EQ(tags["ExposureCompensation"], c.biasText);
            EXPECT_EQ(tags["MeteringMode"], c.meteringText);
            EXPECT_EQ(tags["DigitalZoomRatio"], c.zoomText);
            EXPECT_EQ(tags["FocalLength"], "3.67");
            const std::string &when = tags["DateTimeOriginal"];
            bool dateShape = when.size() == 19;
            for (size_t i = 0; dateShape && i < when.size(); ++i)
                dateShape = (i == 4 || i == 7 || i == 13 || i == 16) ? when[i] == ':'
                            : i == 10                                ? when[i] == ' '
                                                                     : std::isdigit(UCHAR(when[i])) != 0;
            EXPECT_TRUE(dateShape) << when;
            EXPECT_EQ(tags["ThumbnailLength"], std::to_string(thumb.size()));
            EXPECT_EQ(phototest::Run("exiftool -b -ThumbnailImage '" + file + "'"),
                      std::string(thumb.begin(), thumb.end()));

            // Warnings that follow from the values the writer is asked for are allowed; nothing else.
            std::istringstream validate(phototest::Run("exiftool -validate -warning -a '" + file + "' 2>&1"));
            std::string line;
            while (std::getline(validate, line))
            {
                if (line.rfind("Validate", 0) == 0)
                    continue;
                EXPECT_EQ(line.find("Error"), std::string::npos) << line;
                // The tags the writer is not asked to add, IFD1 of its three entries, and the maker-note
                // segment only this system's tools read.
                const char *const allowedWarnings[] = {
                    "Missing required JPEG ExifIFD tag 0x9101 ComponentsConfiguration",
                    "Missing required JPEG ExifIFD tag 0xa002 ExifImageWidth",
                    "Missing required JPEG ExifIFD tag 0xa003 ExifImageHeight",
                    "Missing required JPEG IFD1 tag 0x011a XResolution",
                    "Missing required JPEG IFD1 tag 0x011b YResolution",
                    "Missing required JPEG IFD1 tag 0x0128 ResolutionUnit",
                    "Unknown APP2 'OrvexMknote' segment",
                };
                bool allowed = false;
                for (const char *w : allowedWarnings)
                    allowed = allowed || line.find(w) != std::string::npos;
                EXPECT_TRUE(allowed) << line;
            }

            const std::vector<std::string> expected = {"SOI", "APP1", "APP2"};
            std::vector<std::string> segments = Segments(file);
            ASSERT_GE(segments.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(segments.begin(), segments.begin() + 3), expected);
            EXPECT_EQ(segments.back(), "SOS");

            // The maker note's bytes stand behind the APP2 header.
            const size_t app2 = 2 + 2 + Get16(photo.data() + 4);
            ASSERT_EQ(Get16(photo.data() + app2), 0xFFE2);
            EXPECT_EQ(std::memcmp(photo.data() + app2 + 16, m_note.data(), m_note.size()), 0);

            UINT32 dw = 0, dh = 0;
            std::vector<BYTE> luma;
            ASSERT_TRUE(phototest::DecodeLuma(file, &dw, &dh, &luma));
            EXPECT_EQ(dw, w);
            EXPECT_EQ(dh, h);
            EXPECT_GT(phototest::LumaPsnr(luma, image.data(), w, h, w), 35.0);
        }
    }
    std::vector<BYTE> m_note;
};

TEST_F(Photo, MediaRuntimePhotoReadsBack)
{
    CheckPhoto(false);
}

TEST_F(Photo, WicPhotoReadsBack)
{
    CheckPhoto(true);
}

} // namespace
