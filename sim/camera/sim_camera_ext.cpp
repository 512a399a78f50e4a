#include "sim/camera/sim_camera_ext.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace
{
DEFINE_GUID(kProcAmpSet, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(kCameraControlSet, 0xC6E13370, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(kExtendedSet, 0x1CB79112, 0xC0D2, 0x4213, 0x9C, 0xA6, 0xCD, 0x4F, 0xDB, 0x92, 0x79, 0x72);
DEFINE_GUID(kPassThroughSet, 0x9EBC8696, 0xEE08, 0x47B6, 0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59);
DEFINE_GUID(kModeSet, 0xEA3CC10E, 0x1443, 0x4398, 0x9E, 0xBD, 0x36, 0x73, 0xD9, 0xF9, 0xF1, 0x19);
DEFINE_GUID(kBoolControlSet, 0x43964BD3, 0x7716, 0x404E, 0x8B, 0xE1, 0xD2, 0x99, 0xB2, 0x0E, 0x50, 0xFD);
DEFINE_GUID(kDeviceSwitchSet, 0x60D74783, 0x25FC, 0x4EA5, 0xBD, 0x65, 0x81, 0xC1, 0xF4, 0x92, 0x50, 0x2C);
DEFINE_GUID(kMediaPayloadSet, 0x0ACC4AF0, 0x34DD, 0x40DE, 0x98, 0xCA, 0x73, 0x6F, 0x00, 0xDD, 0x41, 0x18);
DEFINE_GUID(kStreamWordSet, 0x8D696B3E, 0xBD2A, 0x4604, 0xAA, 0x4E, 0x20, 0x71, 0x27, 0xAA, 0x55, 0x1A);

constexpr ULONG kRequestSize = 816;
constexpr ULONG kPassThroughMethod = 2;
constexpr ULONG kValuesAt = 24;
constexpr ULONG kValuesSize = 28; // bytes 24 to 51
constexpr ULONG kWorkQueueWordId = 3;
constexpr HRESULT kBusy = static_cast<HRESULT>(0x800700AA);
constexpr HRESULT kMoreData = static_cast<HRESULT>(0x800700EA);
constexpr size_t kLogKept = 4096;

struct State
{
    std::mutex lock;
    std::map<std::pair<UINT32, UINT32>, std::vector<BYTE>> values;
    std::vector<SimExtLogEntry> log;
    SimExtWords words = {};
    UINT32 switchBusy = 0;
    // The sends of the media-type payload, then the last one.
    BYTE mediaPayload[4 + kSimExtMediaPayloadSize] = {};
};

State &Ext()
{
    static State state;
    return state;
}

template <typename T> T At(const BYTE *p, size_t offset)
{
    T v;
    std::memcpy(&v, p + offset, sizeof(v));
    return v;
}

// What the driver holds before anything was set: automatic, value 0.
void Defaults(bool extended, BYTE *values)
{
    std::memset(values, 0, kValuesSize);
    const UINT32 automatic = 1;
    if (extended)
        std::memcpy(values + (32 - kValuesAt), &automatic, sizeof(automatic));
    else
        std::memcpy(values + (28 - kValuesAt), &automatic, sizeof(automatic));
}

void Log(State &s, const GUID &set, UINT32 id, const BYTE *record, bool extended)
{
    if (s.log.size() >= kLogKept)
        s.log.erase(s.log.begin());
    SimExtLogEntry entry = {};
    entry.set = set.Data1;
    entry.id = id;
    entry.value = extended ? At<INT32>(record, 40) : At<INT32>(record, 24);
    entry.flags = extended ? At<UINT32>(record, 32) : At<UINT32>(record, 28);
    entry.wbKind = At<UINT32>(record, 44);
    entry.wbPreset = At<UINT32>(record, 48);
    s.log.push_back(entry);
}

HRESULT Answer(void *data, ULONG dataLength, ULONG *returned, const void *value, ULONG size)
{
    *returned = size;
    if (data == nullptr || dataLength < size)
        return kMoreData;
    std::memcpy(data, value, size);
    return S_OK;
}

HRESULT Knob(State &s, const KSPROPERTY &property, void *data, ULONG dataLength, ULONG *returned)
{
    const bool set = (property.Flags & KSPROPERTY_TYPE_SET) != 0;
    switch (property.Id)
    {
    case ORVEX_SIMEXT_LOG: {
        if (set)
        {
            s.log.clear();
            return S_OK;
        }
        const UINT32 count = static_cast<UINT32>(s.log.size());
        if (data == nullptr || dataLength < sizeof(count))
        {
            *returned = static_cast<ULONG>(sizeof(count) + count * sizeof(SimExtLogEntry));
            return kMoreData;
        }
        BYTE *out = static_cast<BYTE *>(data);
        std::memcpy(out, &count, sizeof(count));
        const size_t fits = std::min<size_t>(count, (dataLength - sizeof(count)) / sizeof(SimExtLogEntry));
        if (fits != 0)
            std::memcpy(out + sizeof(count), s.log.data(), fits * sizeof(SimExtLogEntry));
        *returned = static_cast<ULONG>(sizeof(count) + fits * sizeof(SimExtLogEntry));
        return S_OK;
    }
    case ORVEX_SIMEXT_RESET:
        s.values.clear();
        s.log.clear();
        s.words = {};
        s.switchBusy = 0;
        std::memset(s.mediaPayload, 0, sizeof(s.mediaPayload));
        return S_OK;
    case ORVEX_SIMEXT_SWITCH_BUSY:
        if (!set || data == nullptr || dataLength < sizeof(UINT32))
            return E_INVALIDARG;
        std::memcpy(&s.switchBusy, data, sizeof(UINT32));
        return S_OK;
    case ORVEX_SIMEXT_WORDS:
        return set ? E_INVALIDARG : Answer(data, dataLength, returned, &s.words, sizeof(s.words));
    case ORVEX_SIMEXT_MEDIA_PAYLOAD:
        return set ? E_INVALIDARG : Answer(data, dataLength, returned, s.mediaPayload, sizeof(s.mediaPayload));
    default:
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
}
} // namespace

bool SimExtProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr)
{
    if (property == nullptr || length < sizeof(KSPROPERTY) || returned == nullptr)
        return false;
    const bool set = (property->Flags & KSPROPERTY_TYPE_SET) != 0;
    const bool ours = property->Set == ORVEX_SIMCAMERA_EXT_PROPSET ||
                      (property->Set == kBoolControlSet && property->Id == 0) ||
                      (property->Set == kDeviceSwitchSet && property->Id == 0) ||
                      (property->Set == kStreamWordSet && property->Id == kWorkQueueWordId) ||
                      (property->Set == kMediaPayloadSet && property->Id == 0);
    if (!ours)
        return false;
    State &s = Ext();
    std::lock_guard<std::mutex> guard(s.lock);
    *returned = 0;
    if (property->Set == kMediaPayloadSet)
    {
        // The driver takes the whole payload or nothing.
        if (!set || data == nullptr || dataLength != kSimExtMediaPayloadSize)
            *hr = set ? E_INVALIDARG : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        else
        {
            const UINT32 sends = At<UINT32>(s.mediaPayload, 0) + 1;
            std::memcpy(s.mediaPayload, &sends, sizeof(sends));
            std::memcpy(s.mediaPayload + 4, data, kSimExtMediaPayloadSize);
            *hr = S_OK;
        }
        return true;
    }
    if (property->Set == ORVEX_SIMCAMERA_EXT_PROPSET)
    {
        *hr = Knob(s, *property, data, dataLength, returned);
        return true;
    }
    if (property->Set == kBoolControlSet)
    {
        if (set)
        {
            if (data == nullptr || dataLength != sizeof(UINT64))
                *hr = E_INVALIDARG;
            else
            {
                std::memcpy(&s.words.boolControl, data, sizeof(UINT64));
                *hr = S_OK;
            }
        }
        else
            *hr = Answer(data, dataLength, returned, &s.words.boolControl, sizeof(UINT64));
        return true;
    }
    UINT32 &word = property->Set == kDeviceSwitchSet ? s.words.deviceSwitch : s.words.workQueueWord;
    if (set)
    {
        if (data == nullptr || dataLength != sizeof(UINT32))
            *hr = E_INVALIDARG;
        else
        {
            std::memcpy(&word, data, sizeof(UINT32));
            *hr = S_OK;
        }
        // The 3A side's driver answers and logs the device switch's SETs itself.
        return property->Set != kDeviceSwitchSet || FAILED(*hr);
    }
    *hr = Answer(data, dataLength, returned, &word, sizeof(UINT32));
    if (SUCCEEDED(*hr) && property->Set == kDeviceSwitchSet && s.switchBusy != 0)
        *hr = kBusy;
    return true;
}

bool SimExtMethod(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr)
{
    if (method == nullptr || length < sizeof(KSMETHOD) || returned == nullptr || method->Set != kPassThroughSet ||
        method->Id != kPassThroughMethod || data == nullptr || dataLength != kRequestSize)
        return false;
    BYTE *record = static_cast<BYTE *>(data);
    GUID set;
    std::memcpy(&set, record, sizeof(set));
    const UINT32 id = At<UINT32>(record, 16);
    const UINT32 flags = At<UINT32>(record, 20);
    State &s = Ext();
    std::lock_guard<std::mutex> guard(s.lock);
    if (set == kModeSet && id == 0 && flags == 2)
    {
        s.words.modeWord = At<UINT32>(record, 32);
        ++s.words.modeSends;
        return false;
    }
    const bool extended = set == kExtendedSet;
    if (!extended && set != kProcAmpSet && set != kCameraControlSet)
        return false;
    const auto key = std::make_pair(set.Data1, id);
    if (flags == 1)
    {
        const auto found = s.values.find(key);
        if (found != s.values.end())
            std::memcpy(record + kValuesAt, found->second.data(), kValuesSize);
        else
            Defaults(extended, record + kValuesAt);
        *returned = kRequestSize;
        *hr = S_OK;
        return true;
    }
    if (flags == 2)
    {
        s.values[key].assign(record + kValuesAt, record + kValuesAt + kValuesSize);
        Log(s, set, id, record, extended);
    }
    return false;
}
