/*
 * Answers property requests for camera controls from one store and log that all callers share. An
 * accepted SET passes the size, id and capability checks, replaces the record kept for its set and
 * id, and adds a log entry; a GET copies that record back, or makes up a default when nothing was
 * kept. Echoed 3A records feed the same store and log, so a later GET of an echoed extended
 * control answers with the echo. One lock covers store and log together; building an event record
 * touches neither.
 */
#include "sim/camera/simcamera_controls.h"

#include "sim/camera/simcamera.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace
{
DEFINE_GUID(kHdrSet, 0xde06d635, 0x05a3, 0x4787, 0x8c, 0xeb, 0x05, 0x85, 0xc3, 0xb9, 0x1c, 0x0d);
DEFINE_GUID(kLowLightSet, 0xbc2851d0, 0xd901, 0x4fe2, 0xa5, 0x7e, 0xbf, 0x93, 0x79, 0x44, 0xfc, 0x78);
DEFINE_GUID(kExposureFeatureSet, 0x71811f15, 0x9c38, 0x4781, 0x98, 0x2a, 0x79, 0xff, 0x68, 0x6e, 0x1c, 0x84);
DEFINE_GUID(kTrackingSet, 0x9325f1ba, 0x39df, 0x4146, 0xb2, 0x77, 0xc6, 0xd0, 0x81, 0x8a, 0xdc, 0x44);
DEFINE_GUID(kProcAmpSet, 0xc6e13360, 0x30ac, 0x11d0, 0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11, 0x89, 0x56);
DEFINE_GUID(kIspModeSet, 0x7ddc061d, 0xc83e, 0x463b, 0xbd, 0xd8, 0x35, 0xfe, 0xb9, 0x21, 0xa2, 0x5a);

constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80070032);
// Answers a missing or short buffer; *returned then carries the size needed.
constexpr HRESULT kMoreData = static_cast<HRESULT>(0x800700EA);
constexpr ULONG kLastExtendedId = 43;
constexpr ULONG kSecureModeId = 36;
constexpr ULONG kPrivacyId = 8;
constexpr ULONG kMaxStored = 256;
constexpr ULONG kHeaderSize = 40;

// The extended controls whose record the driver fixes: the answer's size and the flags it can take. A SET asking
// for a flag outside the capability is refused and leaves the stored control as it was.
struct FixedControl
{
    ULONG id;
    ULONG size;
    UINT64 capability;
};
constexpr FixedControl kFixedControls[] = {
    {14, 40,
     KSCAMERA_EXTENDEDPROP_ISO_AUTO | KSCAMERA_EXTENDEDPROP_ISO_100 | KSCAMERA_EXTENDEDPROP_ISO_200 |
         KSCAMERA_EXTENDEDPROP_ISO_400 | KSCAMERA_EXTENDEDPROP_ISO_800 | KSCAMERA_EXTENDEDPROP_ISO_1600 |
         KSCAMERA_EXTENDEDPROP_ISO_MANUAL},
};

const FixedControl *Fixed(ULONG id)
{
    for (const FixedControl &control : kFixedControls)
        if (control.id == id)
            return &control;
    return nullptr;
}

// ReadLog copies these entries to the caller byte for byte, so the three 32-bit words are the
// log's wire layout; reordering or adding a field changes what readers see.
struct Entry
{
    UINT32 set;
    UINT32 id;
    UINT32 value;
};

struct Controls
{
    std::mutex lock;
    // Keyed by the first word of the set's GUID and the property id. Sets kept here must differ in
    // that word, or their records would overwrite each other.
    std::map<std::pair<UINT32, ULONG>, std::vector<BYTE>> stored;
    std::vector<Entry> log;
};

Controls &State()
{
    static Controls controls;
    return controls;
}

UINT32 U32(const BYTE *p, size_t offset)
{
    UINT32 v = 0;
    std::memcpy(&v, p + offset, sizeof(v));
    return v;
}

UINT64 U64(const BYTE *p, size_t offset)
{
    UINT64 v = 0;
    std::memcpy(&v, p + offset, sizeof(v));
    return v;
}

// How much of an extended control's record the driver keeps: its header's size word, at least the header, at most
// what the caller handed over and the driver's own bound; a control of fixed size keeps exactly that.
ULONG KeptSize(ULONG id, const BYTE *record, ULONG available)
{
    if (const FixedControl *fixed = Fixed(id))
        return fixed->size;
    // At least the 40 header bytes must be available, since std::clamp needs its lower bound no
    // higher than its upper. With 300 bytes available, a size word of 72 keeps 72, 0 keeps 40 and
    // 1000 keeps 256.
    return std::clamp<ULONG>(U32(record, 8), kHeaderSize, std::min(available, kMaxStored));
}

// The fixed data size of a private set's request (0: not one of them).
ULONG PrivateSize(const KSPROPERTY &property, bool set)
{
    if ((property.Set == kHdrSet || property.Set == kLowLightSet) && property.Id == 0)
        return 16;
    // A GET yields 0 here, so SimControlProperty declines it and its caller can try another
    // handler.
    if (property.Set == kExposureFeatureSet && property.Id == 0 && set)
        return 8;
    if (property.Set == kTrackingSet)
        return 68;
    if (property.Set == kIspModeSet && property.Id == 24 && set)
        return 1;
    return 0;
}

HRESULT ReadLog(bool set, LPVOID data, ULONG dataLength, ULONG *returned)
{
    Controls &c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (set)
    {
        c.log.clear();
        c.stored.clear();
        return S_OK;
    }
    // No entry is copied on this path, but the answered size lets a caller ask without a buffer
    // first and then allocate: three entries give 4 + 3 * 12 = 40 bytes.
    if (data == nullptr || dataLength < sizeof(UINT32))
    {
        *returned = static_cast<ULONG>(sizeof(UINT32) + c.log.size() * sizeof(Entry));
        return kMoreData;
    }
    BYTE *out = static_cast<BYTE *>(data);
    const UINT32 count = static_cast<UINT32>(c.log.size());
    std::memcpy(out, &count, sizeof(count));
    // The count written above stays the full number of entries even when fewer fit. With three
    // entries and a 30-byte buffer, (30 - 4) / 12 = 2 are copied, the count reads 3 and *returned
    // is 28.
    const size_t fits = std::min<size_t>(count, (dataLength - sizeof(UINT32)) / sizeof(Entry));
    if (fits != 0)
        std::memcpy(out + sizeof(UINT32), c.log.data(), fits * sizeof(Entry));
    *returned = static_cast<ULONG>(sizeof(UINT32) + fits * sizeof(Entry));
    return S_OK;
}
} // namespace

// False means the request was not handled and *hr and *returned are untouched; a refused request
// returns true with the error in *hr.
bool SimControlProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr)
{
    if (property == nullptr || length < sizeof(KSPROPERTY) || returned == nullptr)
        return false;
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    if (property->Set == ORVEX_SIMCAMERA_PROPSET && property->Id == ORVEX_SIMCAMERA_CONTROL_LOG)
    {
        *hr = ReadLog(set, data, dataLength, returned);
        return true;
    }
    if (property->Set == PROPSETID_VIDCAP_CAMERACONTROL && property->Id == kPrivacyId)
    {
        // The privacy shutter is open: a camera-control record with value 0.
        *returned = 40;
        if (set)
            *hr = kNotSupported;
        else if (data == nullptr || dataLength < 40)
            *hr = kMoreData;
        else
        {
            std::memset(data, 0, 40);
            *hr = S_OK;
        }
        return true;
    }
    const bool extended = property->Set == KSPROPERTYSETID_ExtendedCameraControl;
    const ULONG privateSize = extended ? 0 : PrivateSize(*property, set);
    if (!extended && privateSize == 0)
        return false;
    const BYTE *bytes = static_cast<const BYTE *>(data);
    if (extended && property->Id > kLastExtendedId)
    {
        *hr = kNotSupported;
        return true;
    }
    const FixedControl *fixed = extended ? Fixed(property->Id) : nullptr;
    const ULONG needed = extended ? (fixed != nullptr ? fixed->size : kHeaderSize) : privateSize;
    // Past this check the buffer holds every byte read at a fixed offset below: at least 40 for an
    // extended control, the whole private size otherwise.
    if (data == nullptr || dataLength < needed)
    {
        *returned = needed;
        *hr = kMoreData;
        return true;
    }
    // This applies to GET as well: the word at 4 is read from the caller's buffer in both
    // directions, so a GET has to fill it in before asking.
    if (extended && property->Id == kSecureModeId && U32(bytes, 4) != 7 && U32(bytes, 4) != 11)
    {
        *hr = kNotSupported;
        return true;
    }
    Controls &c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto key = std::make_pair(property->Set.Data1, property->Id);
    // An extended control is its 40-byte header and the payload the header's size word counts; the driver keeps
    // and answers that much, never the caller's whole buffer.
    ULONG size = privateSize;
    if (extended)
        size = set ? KeptSize(property->Id, bytes, dataLength) : needed;
    if (set && fixed != nullptr && (U64(bytes, 16) & ~fixed->capability) != 0)
    {
        *hr = E_INVALIDARG;
        return true;
    }
    if (set)
    {
        // The whole record is replaced, so a shorter SET leaves no tail of a longer one. The size
        // cannot pass dataLength: KeptSize is bounded by it, and the fixed sizes were checked
        // above.
        c.stored[key].assign(bytes, bytes + size);
        // The one-byte ISP-mode SET has no full word to read, so its single byte is logged
        // instead.
        const UINT32 value = extended ? U32(bytes, 16) : (size >= 4 ? U32(bytes, 0) : bytes[0]);
        c.log.push_back({property->Set.Data1, property->Id, value});
        *returned = size;
        *hr = S_OK;
        return true;
    }
    BYTE *out = static_cast<BYTE *>(data);
    const auto found = c.stored.find(key);
    // A buffer shorter than the record gets a truncated copy with S_OK: a 72-byte extended record
    // read into 40 bytes returns 40, while its size word still says 72.
    if (found != c.stored.end())
    {
        // The answer is the stored record, never more than its own size word claims.
        size = static_cast<ULONG>(std::min<size_t>(found->second.size(), dataLength));
        if (extended)
            size = std::min(size, std::max(U32(found->second.data(), 8), needed));
        std::memcpy(out, found->second.data(), size);
    }
    else
    {
        // With nothing kept the answer is zeros; an extended control also gets version 1, its size
        // and its capability, which is nonzero just for controls listed in kFixedControls.
        std::memset(out, 0, size);
        if (extended)
        {
            const UINT32 version = 1;
            std::memcpy(out, &version, sizeof(version));
            std::memcpy(out + 8, &size, sizeof(UINT32));
            const UINT64 capability = fixed != nullptr ? fixed->capability : 0;
            std::memcpy(out + 24, &capability, sizeof(capability));
        }
    }
    *returned = size;
    *hr = S_OK;
    return true;
}

bool SimControlTakeEcho(const BYTE *record, ULONG size)
{
    if (record == nullptr || size < 816)
        return false;
    GUID set;
    std::memcpy(&set, record, sizeof(set));
    const UINT32 id = U32(record, 16);
    const bool standard = set == PROPSETID_VIDCAP_CAMERACONTROL || set == kProcAmpSet;
    const bool extended = set == KSPROPERTYSETID_ExtendedCameraControl && (id == 7 || id == 13 || id == 22 || id == 35);
    if (!standard && !extended)
        return false;
    Controls &c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto key = std::make_pair(set.Data1, static_cast<ULONG>(id));
    const ULONG kept = standard ? std::min<ULONG>(size - 24, kMaxStored) : KeptSize(id, record + 24, size - 24);
    c.stored[key].assign(record + 24, record + 24 + kept);
    c.log.push_back({set.Data1, id, standard ? U32(record, 24) : U32(record, 32)});
    return true;
}

bool SimControlEventRecord(const KSPROPERTY &property, const void *data, ULONG dataLength,
                           BYTE record[kSimControlRecordSize])
{
    if ((property.Flags & KSPROPERTY_TYPE_SET) == 0 || data == nullptr || record == nullptr)
        return false;
    constexpr ULONG kVideoControlMode = 3;
    constexpr ULONG kTriggerSize = 32;
    const bool trigger =
        property.Set == PROPSETID_VIDCAP_VIDEOCONTROL && property.Id == kVideoControlMode && dataLength >= kTriggerSize;
    const bool hdr = property.Set == kHdrSet && property.Id == 0 && dataLength >= 16;
    const bool lowLight = property.Set == kLowLightSet && property.Id == 0 && dataLength >= 16;
    if (!trigger && !hdr && !lowLight)
        return false;
    std::memset(record, 0, kSimControlRecordSize);
    if (trigger)
    {
        // The trigger's own property header and values: set, id and flags lead the record as in every other.
        std::memcpy(record, data, kTriggerSize);
        // This has to follow the copy: set, id and flags from the request replace bytes 0 to 23 of
        // the copied data, so only the stream at 24 and the mode at 28 survive from it.
        std::memcpy(record, &property.Set, sizeof(GUID));
    }
    else
        std::memcpy(record, &property.Set, sizeof(GUID));
    const UINT32 words[2] = {static_cast<UINT32>(property.Id), KSPROPERTY_TYPE_SET};
    std::memcpy(record + 16, words, sizeof(words));
    if (hdr || lowLight)
        std::memcpy(record + (hdr ? 604 : 620), data, 16);
    return true;
}
