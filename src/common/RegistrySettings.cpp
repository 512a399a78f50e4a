/*
 * Keeps the camera settings in one fixed process-wide table, filled from two machine registry keys
 * and then from the camera's device node, whose value wins. LoadAll locates the device node first,
 * because Load asks it for overrides, then reads the keys once per instance and, on each call,
 * copies the face-detection values to the camera service's key. Reads take no lock: an id is
 * turned into a table position, and a record not yet loaded is answered from the device node. A
 * parallel array remembers sources and rejected values for GetSettingInfo. Both arrays outlive the
 * instance, so DestroyInstance leaves them as they are.
 */
#include "common/RegistrySettings.h"

#include "common/Tracing.h"

#include <platform/cfgmgr.h>
#include <platform/registry.h>

#include <atomic>
#include <cwchar>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// Path below HKEY_LOCAL_MACHINE that LoadAll opens for ids 1 to 128. An instance reads it in its
// first LoadAll only, so the path has to be in place before that call; a later change has no
// effect on that instance.
WCHAR g_RegistrySettingsKeyPath[MAX_PATH] = {};

namespace
{
constexpr WCHAR kCameraKey[] = L"SOFTWARE\\Orvex\\Camera";
constexpr WCHAR kCameraServiceParameters[] = L"SYSTEM\\ControlSet001\\Services\\camera\\Parameters";
constexpr WCHAR kCameraService[] = L"SYSTEM\\ControlSet001\\Services\\camera";
// The same relative path is used on both sides of the copy: below the device node's key when
// reading and below the service key when writing.
constexpr WCHAR kFaceConfigSubkey[] = L"YOQA\\config";
// Matched as a case-sensitive substring of a device instance id, so it may stand anywhere in the
// id.
constexpr WCHAR kCameraModuleTag[] = L"QRX3480";

// The table in its fixed order; values and loaded flags live here for the life of the process.
RegistrySettingEntry s_table[RegistrySettings::TableSize] = {
    {1, L"EnablePSysHalAsyncIteration", 0, 0, 65535, 0, 0},
    {2, L"EnableSWYUY2", 0, 0, 65535, 0, 0},
    {3, L"EnableIsysMipiPin", 0, 0, 1, 0, 0},
    {130, L"ISysPinForRaw", 0, 0, 7, 0, 0},
    {131, L"ISysPinForRaw2nd", 2, 0, 7, 2, 0},
    {132, L"ISysPinForRawPDAF", 5, 0, 7, 5, 0},
    {4, L"EnableRudHistoryParam", 1, 0, 1, 1, 0},
    {5, L"EnablePhotoSeqMaxFpsControl", 0, 0, 65535, 0, 0},
    {6, L"Enable4KVideo", 0, 0, 65535, 0, 0},
    {7, L"Enable4KVideoDT", 0, 0, 65535, 0, 0},
    {8, L"TraceLevel", 4, 0, 4, 4, 0},
    {9, L"Enable4K60FPSVideo", 1, 0, 1, 1, 0},
    {10, L"Enable1080PHighFpsVideoDT", 1, 0, 1, 1, 0},
    {11, L"EnableDropRud", 1, 0, 1, 1, 0},
    {12, L"RawPinDumpEnabled", 4, 0, 15, 4, 0},
    {13, L"RawPinDumpInterval", 4, 0, 65535, 4, 0},
    {14, L"RawPinDumpStart", 4, 0, 65535, 4, 0},
    {15, L"RawPinDumpCount", 0, 0, 65535, 0, 0},
    {16, L"EnableDmaPacking", 0, 0, 1, 0, 0},
    {17, L"DmaPackingBits", 16, 0, 65535, 16, 0},
    {18, L"EnablePipelineWorkQueue", 1, 0, 1, 1, 0},
    {19, L"EnablePPG", 1, 0, 1, 1, 0},
    {20, L"EnableOTF", 1, 0, 1, 1, 0},
    {21, L"EnableOTFForRAWSOC", 0, 0, 1, 0, 0},
    {22, L"EnableDualDest", 0, 0, 1, 0, 0},
    {23, L"EnableAsyncExecutePipe", 1, 0, 1, 1, 0},
    {24, L"EnableDec400", 0, 0, 15, 0, 0},
    {25, L"EnableCILETEST", 0, 0, 1, 0, 0},
    {26, L"BypassISysEnable", 0, 0, 1, 0, 0},
    {27, L"VPLessEnable", 0, 0, 1, 0, 0},
    {28, L"EnableGC", 1, 0, 1, 1, 0},
    {29, L"EnablePalSettingsInGC", 1, 0, 1, 1, 0},
    {30, L"EnablePalKernelDump", 0, 0, 1, 0, 0},
    {31, L"EnablePostgdcV4", 0, 0, 1, 0, 0},
    {32, L"ReadPDAFStatsFromFile", 0, 0, 1, 0, 0},
    {33, L"EnableSISDump", 0, 0, 1, 0, 0},
    {34, L"EnableIRMetaDump", 0, 0, 1, 0, 0},
    {35, L"EnableSdvPipeline", 0, 0, 1, 0, 0},
    {36, L"EnablePDAFOSPin", 1, 0, 1, 1, 0},
    {37, L"EnableSharedEvent", 1, 0, 1, 1, 0},
    {38, L"EnableWarmStartOpt", 0, 0, 1, 0, 0},
    {39, L"EnableSyncProcessing", 0, 0, 1, 0, 0},
    {40, L"EnableOptimizationHint", 0, 0, 1, 0, 0},
    {41, L"EnableLTM", 1, 0, 1, 1, 0},
    {42, L"EnableDsd", 0, 0, 1, 0, 0},
    {43, L"EnableLTMDump", 0, 0, 1, 0, 0},
    {44, L"EnableHPPipe", 1, 0, 1, 1, 0},
    {45, L"EnableSVEPipe", 1, 0, 1, 1, 0},
    {46, L"EnableMDPipe", 0, 0, 4, 0, 0},
    {47, L"EnableLiveTuning", 0, 0, 1, 0, 0},
    {48, L"VerifyRGBIRWithNonRealSensor", 0, 0, 1, 0, 0},
    {49, L"VerifyRGBIRWithDravo", 0, 0, 1, 0, 0},
    {50, L"VerifyMonoIRWithNonRealSensor", 0, 0, 1, 0, 0},
    {51, L"StreamingToGenMode", 0, 0, 2, 0, 0},
    {52, L"StreamToGenBufferSize", 128, 0, 2160, 128, 0},
    {53, L"EnablePlexaAuto", 0, 0, 65535, 0, 0},
    {54, L"EnablePreviewFpsThreshold", 1, 0, 1, 1, 0},
    {55, L"DisableOTFFor4KVideo", 0, 0, 1, 0, 0},
    {56, L"SetFragmentToXOS", 0, 0, 1, 0, 0},
    {57, L"EnableZeb4pHQPipe", 0, 0, 65535, 0, 0},
    {60, L"EnableAutoUll", 0, 0, 1, 0, 0},
    {61, L"DvsNumAxis", 0, 0, 16, 0, 0},
    {62, L"DvsOnBackCamera", 0, 0, 65535, 0, 0},
    {63, L"Force3ADropRate", 0, 0, 65535, 0, 0},
    {64, L"EnableLPP", 0, 0, 1, 0, 0},
    {65, L"EnableDravoControl", 0, 0, 1, 0, 0},
    {66, L"DVSMode", 0, 0, 65535, 0, 0},
    {67, L"HIDSensorInterval", 0, 0, 65535, 0, 0},
    {68, L"FD_disabled", 0, 0, 1, 0, 0},
    {69, L"FD_drop_frames_no_face", 0, 0, 65535, 0, 0},
    {70, L"FD_face_lost_latency", 0, 0, 65535, 0, 0},
    {76, L"FD_drop_frames_def", 0, 0, 65535, 0, 0},
    {77, L"FD_min_ratio", 0, 0, 65535, 0, 0},
    {78, L"FD_max_face_def", 0, 0, 65535, 0, 0},
    {71, L"FD_min_face_ratio", 0, 0, 65535, 0, 0},
    {72, L"FD_rip_coverage", 0, 0, 65535, 0, 0},
    {73, L"FD_rop_coverage", 0, 0, 65535, 0, 0},
    {74, L"FD_drop_frames", 0, 0, 65535, 0, 0},
    {75, L"SDBD_drop_frames", 0, 0, 65535, 0, 0},
    {79, L"Full_FD_drop_rate_in_rvk", 1, 1, 65535, 1, 0},
    {80, L"DumpPreview", 0, 0, 1, 0, 0},
    {81, L"DumpVideo", 0, 0, 1, 0, 0},
    {82, L"DumpStill", 0, 0, 1, 0, 0},
    {83, L"DumpThumbnail", 0, 0, 1, 0, 0},
    {84, L"DumpHDR", 0, 0, 1, 0, 0},
    {85, L"DumpBracketing", 0, 0, 1, 0, 0},
    {86, L"DumpULOD", 0, 0, 1, 0, 0},
    {87, L"DumpULL", 0, 0, 1, 0, 0},
    {88, L"DumpAll", 0, 0, 1, 0, 0},
    {89, L"Instrument3AFlags", 0, 0, 65535, 0, 0},
    {90, L"Instrument3ALimit", 0, 0, 65535, 0, 0},
    {133, L"RGBIRAESolution", 0, 0, 3, 0, 0},
    {134, L"RGBIRAEPercentileTarget", 95, 0, 100, 95, 0},
    {135, L"RGBIRAEMaxValue", 210, 0, 255, 210, 0},
    {136, L"RGBIRAEClipGain", 10, 1, 20, 10, 0},
    {137, L"EnableAutoFocus", 1, 0, 8, 1, 0},
    {138, L"DisableSTC", 0, 0, 1, 0, 0},
    {139, L"EnablePlexa", 1, 0, 1, 1, 0},
    {91, L"YoqaEccEnabled", 0, 0, 65535, 0, 0},
    {92, L"YoqaEnableTurbo", 0, 0, 1, 0, 0},
    {93, L"YoqaPowerSave", 1, 0, 1, 1, 0},
    {94, L"YoqaDebugVerbose", 0, 0, 0xFFFFFFFF, 0, 0},
    {95, L"EnablePoorLightCondition", 0, 0, 1, 0, 0},
    {96, L"DisableNewFD", 1, 0, 1, 1, 0},
    {97, L"DisableICForBackCamera", 0, 0, 1, 0, 0},
    {98, L"EnableSensorOrient", 0, 0, 1, 0, 0},
    {99, L"EnableExternalTnr", 0, 0, 11, 0, 0},
    {100, L"EnableTnr7Dump", 0, 0, 5, 0, 0},
    {101, L"EnablePeloxTnrDump", 0, 0, 1, 0, 0},
    {102, L"EnableExtZoom", 0, 0, 1, 0, 0},
    {103, L"EnableExtScaling", 0, 0, 1, 0, 0},
    {104, L"EnableExtFlip", 0, 0, 1, 0, 0},
    {105, L"EnableGfxVpp", 0, 0, 1, 0, 0},
    {124, L"EnableRotation", 0, 0, 1, 0, 0},
    {125, L"RotationAngle", 0, 0, 3, 0, 0},
    {111, L"StillTnrTriggerMode", 2, 0, 2, 2, 0},
    {106, L"EnableTnr7ApuSerial", 0, 0, 1, 0, 0},
    {112, L"StillTnrTriggerCount", 5, 0, 15, 5, 0},
    {114, L"EnableTunningStillCount", 0, 0, 1, 0, 0},
    {113, L"StillTnr7usInvertedOrderCount", 2, 0, 7, 2, 0},
    {115, L"EnablePlexaPerfChecking", 0, 0, 1, 0, 0},
    {58, L"EnableLinearCaptureSurface", 1, 0, 3, 1, 0},
    {107, L"EnableDualStillPipeline", 1, 0, 1, 1, 0},
    {108, L"RudCallRateMode", 0, 0, 2, 0, 0},
    {109, L"RudCallRateIntervalMs", 0, 0, 65535, 0, 0},
    {59, L"EnableGpuSofAlign", 0, 0, 1, 0, 0},
    {110, L"EnableStillCopyFromVideo", 0, 0, 2, 0, 0},
    {116, L"UseSWJPEGEncoder", 0, 0, 1, 0, 0},
    {117, L"SurvivabilityRequestFps", 0, 0, 30, 0, 0},
    {118, L"EnableSaRudUloLock", 0, 0, 1, 0, 0},
    {119, L"PrivacyEnterLuminanceThreshold", 6, 0, 255, 6, 0},
    {120, L"PrivacyExitLuminanceThreshold", 6, 0, 255, 6, 0},
    {121, L"PrivacyEnterRatioThreshold", 98, 0, 100, 98, 0},
    {122, L"PrivacyExitRatioThreshold", 80, 0, 100, 80, 0},
    {123, L"PrivacyFrameDelayThreshold", 5, 0, 30, 5, 0},
    {126, L"SetMaxZoomFactor", 61, 1, 61, 61, 0},
    {127, L"DisableICControl", 2, 0, 2, 2, 0},
    {128, L"EnableDeadlineDriven", 0, 0, 255, 0, 0},
    {0, nullptr, 0, 0, 0, 0, 0},
    {0, nullptr, 0, 0, 0, 0, 0},
    {0, nullptr, 0, 0, 0, 0, 0},
};

// Provenance of every record, for the host's report. Written by the loaders, read by GetSettingInfo.
struct SettingOrigin
{
    // Holds a RegistrySettingSource as a number. It describes the record only while its loaded
    // flag is set; GetSettingInfo and GetValueInRange check that flag before they use it.
    std::atomic<DWORD> source{0};
    // Set when a value is turned down by Load or GetValueInRange. A later good value does not
    // clear it; only ResetTable does, so it tells that a refusal has happened, not that one is
    // still in force.
    std::atomic<DWORD> refused{0};
    std::atomic<DWORD> refusedValue{0};
    std::atomic<DWORD> refusedSource{0};
    // A device node answered a value outside the range (stored by a load, or answered directly by GetValue).
    std::atomic<DWORD> outOfRange{0};
    // Has a meaning only while outOfRange is 1; clearing the flag leaves the old number here.
    std::atomic<DWORD> outOfRangeValue{0};
};
// Runs parallel to s_table: element i belongs to the record at position i, not to id i.
SettingOrigin s_origin[RegistrySettings::TableSize];

// GetValue reads records without a lock while a load may write them: every access to a value or loaded flag is
// a whole 32-bit atomic access, the flag published after the value.
DWORD LoadValue(const RegistrySettingEntry &e)
{
    // Relaxed order is enough because readers call LoadLoaded first, and its acquire load already
    // makes the matching value visible. The const_cast is there because atomic_ref works on a
    // non-const object.
    return std::atomic_ref<DWORD>(const_cast<DWORD &>(e.value)).load(std::memory_order_relaxed);
}
DWORD LoadLoaded(const RegistrySettingEntry &e)
{
    return std::atomic_ref<DWORD>(const_cast<DWORD &>(e.loaded)).load(std::memory_order_acquire);
}
// The order of the two stores matters: the release store of the flag pairs with the acquire in
// LoadLoaded, so a reader that sees loaded = 1 also sees this value or a newer one. Swapped, a
// reader could take the old value as a loaded one.
void StoreLoadedValue(RegistrySettingEntry &e, DWORD value)
{
    std::atomic_ref<DWORD>(e.value).store(value, std::memory_order_relaxed);
    std::atomic_ref<DWORD>(e.loaded).store(1, std::memory_order_release);
}

// Both limits belong to the range. TraceLevel, with 0 to 4, accepts 4 and rejects 5;
// Full_FD_drop_rate_in_rvk, with 1 to 65535, rejects 0.
bool InRange(const RegistrySettingEntry &e, DWORD value)
{
    return value >= e.minimum && value <= e.maximum;
}

// Reports the last value taken or answered: a corrected device node clears an earlier out-of-range report.
void NoteDevNodeValue(DWORD position, DWORD value)
{
    const RegistrySettingEntry &e = s_table[position];
    if (!InRange(e, value))
    {
        // The number goes in before the flag, so whoever sees the flag set finds a number that
        // belongs to a report.
        s_origin[position].outOfRangeValue.store(value);
        s_origin[position].outOfRange.store(1);
    }
    else
    {
        s_origin[position].outOfRange.store(0);
    }
}

// Keeps the latest refusal only: a second one for the same record overwrites value and source. As
// in NoteDevNodeValue, the flag is stored last, once its details are in place.
void NoteRefused(DWORD position, DWORD value, RegistrySettingSource source)
{
    s_origin[position].refusedValue.store(value);
    s_origin[position].refusedSource.store(static_cast<DWORD>(source));
    s_origin[position].refused.store(1);
}

// A setting is a 32-bit number; anything but a 4-byte REG_DWORD (or a 4-byte REG_BINARY, as a .reg "hex:" line
// gives it) is not one, e.g. a REG_SZ "1" is exactly 4 bytes as UTF-16 and must not be read as 0x31.
LSTATUS QueryDword(HKEY key, LPCWSTR valueName, DWORD *value)
{
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof(data);
    // A value longer than 4 bytes, such as a REG_QWORD, already fails here with ERROR_MORE_DATA. A
    // shorter one, such as a 2-byte REG_BINARY, succeeds and is caught by the size test below. On
    // either failure the caller's variable stays untouched.
    LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    if ((type != REG_DWORD && type != REG_BINARY) || size != sizeof(data))
    {
        return ERROR_INVALID_DATA;
    }
    *value = data;
    return ERROR_SUCCESS;
}

// Position + 1 of the first record of every id (0: no record); ids are fixed, only values change.
struct PositionIndex
{
    // Indexed by id, hence one element more than the table has records. Zero has to mean "no
    // record", which is why position + 1 is stored; a BYTE can hold that as long as the table has
    // at most 255 records.
    BYTE positions[RegistrySettings::TableSize + 1] = {};
    PositionIndex()
    {
        // Walks from the last record to the first, so that with a duplicate id the earlier record
        // is written last and wins. The decrement inside the condition lets the unsigned counter
        // reach 0 without wrapping into the body.
        for (DWORD i = RegistrySettings::TableSize; i-- > 0;)
        {
            const DWORD id = s_table[i].id;
            // Blank records carry id 0 and are left out, so positions[0] stays 0 and a lookup of
            // id 0 finds nothing. The upper test keeps an id larger than the table size from
            // writing past the array.
            if (id != 0 && id < ARRAYSIZE(positions))
            {
                // ISysPinForRaw, id 130, is at position 3, so positions[130] becomes 4 and
                // FindPosition gives back 3.
                positions[id] = static_cast<BYTE>(i + 1);
            }
        }
    }
};

// Built on first use, so that a read during the module's start-up finds it ready.
const PositionIndex &PositionOfId()
{
    // Initialisation of a local static is thread-safe in C++, so concurrent first reads build the
    // index once and need no lock of their own.
    static const PositionIndex index;
    return index;
}

// Guards creation and deletion of the instance only; the object's own work is serialised by m_lock
// in LoadAll.
std::mutex s_instanceMutex;
RegistrySettings *s_instance = nullptr;
} // namespace

const char *RegistrySettingSourceName(RegistrySettingSource source)
{
    switch (source)
    {
    case RegistrySettingSource::Default:
        return "default";
    case RegistrySettingSource::SettingsKey:
        return "settings key";
    case RegistrySettingSource::CameraKey:
        return "camera key";
    case RegistrySettingSource::DeviceNode:
        return "device node";
    }
    // Reached by a number that matches no enumerator, which is possible because sources are stored
    // as DWORD and cast back.
    return "unknown";
}

RegistrySettings::RegistrySettings() : m_lock(new CRITICAL_SECTION), m_keysLoaded(0), m_openKey(nullptr), m_devNode(0)
{
    InitializeCriticalSection(m_lock);
}

RegistrySettings::~RegistrySettings()
{
    // No thread may still be inside LoadAll here, since the critical section it holds would be
    // deleted under it.
    DeleteCriticalSection(m_lock);
    delete m_lock;
}

// Creates the object on the first call and hands out the same pointer until DestroyInstance; the
// next call after that creates a new one. The result is null when the object cannot be allocated,
// so callers have to check it.
RegistrySettings *RegistrySettings::Instance()
{
    std::lock_guard<std::mutex> guard(s_instanceMutex);
    if (s_instance == nullptr)
    {
        s_instance = new (std::nothrow) RegistrySettings();
    }
    return s_instance;
}

void RegistrySettings::DestroyInstance()
{
    // The mutex does not cover pointers handed out earlier, so every user of the instance must be
    // finished before this call. Loaded values stay in s_table, and a new instance serves them
    // before it has run LoadAll itself.
    std::lock_guard<std::mutex> guard(s_instanceMutex);
    delete s_instance;
    s_instance = nullptr;
}

LONG RegistrySettings::FindPosition(DWORD id)
{
    // The lower bound keeps id 0 from wrapping in id - 1, and the upper one keeps the access
    // inside the table. Id 3 hits at position 2; id 4 finds id 130 at position 3 and goes on to
    // the index, which gives position 6.
    if (id >= 1 && id <= TableSize && s_table[id - 1].id == id)
    {
        return static_cast<LONG>(id - 1);
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "RegistrySettings: id %u not at its direct index, searching", id);
    // Only ids 1 to 3 sit at position id - 1, so the search runs for nearly every read; the index answers it
    // with the first record of the id, as a scan from position 0 would.
    const LONG position = id <= TableSize ? static_cast<LONG>(PositionOfId().positions[id]) - 1 : -1;
    if (position < 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "RegistrySettings: id %u is not in the settings table", id);
        return -1;
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "RegistrySettings: id %u found at position %ld", id, static_cast<long>(position));
    return position;
}

// Gives the value as it stands, with no range check, and GetValueInRange is the checked form. On a
// 0 result *value is not written, so a caller can preset its own fallback.
BOOL RegistrySettings::GetValue(DWORD id, DWORD *value)
{
    if (value == nullptr)
    {
        return 0;
    }
    // An unknown id arrives in GetValueAt as -1 and is turned into a 0 result there.
    return GetValueAt(FindPosition(id), value);
}

BOOL RegistrySettings::GetValueAt(LONG position, DWORD *value)
{
    if (position < 0)
    {
        return 0;
    }
    const RegistrySettingEntry &e = s_table[position];
    // The flag must be read before the value; see StoreLoadedValue for the pairing.
    if (LoadLoaded(e) != 0)
    {
        *value = LoadValue(e);
        return 1;
    }
    // Not loaded (no load yet, or the machine key was missing): the device node answers, unchecked and unstored.
    DWORD devNodeValue = 0;
    // The device node's key is opened anew on each such read, so an unloaded setting follows
    // registry changes at once, at the cost of a registry access per call. A loaded one stays
    // fixed until a load or reset.
    if (QueryDevNodeDword(e.name, &devNodeValue))
    {
        NoteDevNodeValue(static_cast<DWORD>(position), devNodeValue);
        *value = devNodeValue;
        return 1;
    }
    // The table's default is not handed out: neither the machine keys nor the device node supplied
    // a number, and the caller has to choose.
    return 0;
}

// Matters mostly for device node values, which are stored and answered unchecked. With TraceLevel
// set to 9 on the device node, GetValue gives 9, while this method records a refusal, leaves
// *value alone and returns 0.
BOOL RegistrySettings::GetValueInRange(DWORD id, DWORD *value)
{
    const LONG position = FindPosition(id);
    DWORD v = 0;
    // GetValueAt also rejects a negative position, so past this test the position is a valid index
    // into s_table and s_origin.
    if (value == nullptr || !GetValueAt(position, &v))
    {
        return 0;
    }
    const RegistrySettingEntry &e = s_table[position];
    if (!InRange(e, v))
    {
        // For an unloaded record the number can only have come from the device node, whatever
        // s_origin holds, because GetValueAt has no other place to ask.
        RegistrySettingSource source = LoadLoaded(e) != 0
                                           ? static_cast<RegistrySettingSource>(s_origin[position].source.load())
                                           : RegistrySettingSource::DeviceNode;
        NoteRefused(static_cast<DWORD>(position), v, source);
        DmftTrace(DMFT_TRACE_ERROR, "RegistrySettings: %ls = %u lies outside %u..%u, not used", e.name, v, e.minimum,
                  e.maximum);
        return 0;
    }
    *value = v;
    return 1;
}

// May be called again: the device node search and the face-detection copy run each time, while the
// machine keys are read only while m_keysLoaded is 0.
void RegistrySettings::LoadAll()
{
    DmftTrace(DMFT_TRACE_INFO, "RegistrySettings::LoadAll+");
    EnterCriticalSection(m_lock);

    // Has to precede Load, which asks m_devNode for every record it handles. The result is not
    // needed: on failure m_devNode keeps its earlier value and the machine keys are still read.
    FindCameraDeviceNode();

    if (m_keysLoaded == 0)
    {
        HKEY key = nullptr;
        LSTATUS status =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, g_RegistrySettingsKeyPath, 0, KEY_READ | KEY_WOW64_64KEY, &key);
        if (status == ERROR_SUCCESS)
        {
            // Load takes its key from this member, which is set only for the length of the call
            // and under m_lock, then cleared so that no closed handle stays behind.
            m_openKey = key;
            // Both bounds are exclusive, so this covers ids 1 to 128. If the key could not be
            // opened the pass is skipped, overrides included, and GetValueAt asks the device node
            // for these ids later.
            Load(0, 129);
            RegCloseKey(key);
            m_openKey = nullptr;
        }
        else
        {
            DmftTrace(DMFT_TRACE_ERROR, "RegistrySettings::LoadAll cannot open settings key \"%ls\" (%ld)",
                      g_RegistrySettingsKeyPath, static_cast<long>(status));
        }

        key = nullptr;
        status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCameraKey, 0, KEY_READ | KEY_WOW64_64KEY, &key);
        if (status == ERROR_SUCCESS)
        {
            m_openKey = key;
            // Exclusive bounds again: ids 130 to 139.
            Load(129, 140);
            RegCloseKey(key);
            m_openKey = nullptr;
        }
        else
        {
            DmftTrace(DMFT_TRACE_ERROR, "RegistrySettings::LoadAll cannot open \"%ls\" (%ld)", kCameraKey,
                      static_cast<long>(status));
        }
        // Tells that the pass has been made, not that both keys were opened; a key missing now is
        // not tried again by this instance.
        std::atomic_ref<DWORD>(m_keysLoaded).store(1);
    }

    // Outside the m_keysLoaded test on purpose of refresh: each LoadAll copies the device node's
    // present values again.
    SyncFaceDetectionConfig();

    DmftTrace(DMFT_TRACE_INFO, "RegistrySettings::LoadAll-");
    LeaveCriticalSection(m_lock);
}

// Handles records with low < id < high, and needs m_openKey and m_devNode set up by LoadAll. For
// each one the machine key is tried first and the device node second, so a device node value
// replaces what was just stored. A record for which neither gives a usable number keeps its
// previous value and loaded flag.
void RegistrySettings::Load(LONG low, LONG high)
{
    // Ids 1 to 128 live in the driver-reported key, 130 to 139 in the camera key.
    const RegistrySettingSource keySource =
        high <= 129 ? RegistrySettingSource::SettingsKey : RegistrySettingSource::CameraKey;
    for (DWORD i = 0; i < TableSize; ++i)
    {
        RegistrySettingEntry &e = s_table[i];
        const LONG id = static_cast<LONG>(e.id);
        // Ids are not in table order, so the whole table is scanned. Blank records have id 0 and
        // never pass, as low is at least 0 in both calls.
        if (!(low < id && id < high))
        {
            continue;
        }
        if (e.name != nullptr && m_openKey != nullptr)
        {
            DWORD value = 0;
            LSTATUS status = QueryDword(static_cast<HKEY>(m_openKey), e.name, &value);
            if (status == ERROR_SUCCESS)
            {
                if (InRange(e, value))
                {
                    StoreLoadedValue(e, value);
                    s_origin[i].source.store(static_cast<DWORD>(keySource));
                    s_origin[i].outOfRange.store(0);
                    DmftTrace(DMFT_TRACE_INFO, "RegistrySettings::Load id %u value %u loaded %u", e.id, value, 1u);
                }
                else
                {
                    // The number is only noted, not stored or clamped. The record stays unloaded
                    // unless it was loaded before or the device node answers below.
                    NoteRefused(i, value, keySource);
                }
            }
            else
            {
                DmftTrace(DMFT_TRACE_VERBOSE, "RegistrySettings::Load %ls not read (%ld)", e.name,
                          static_cast<long>(status));
            }
        }
        // The integrator's device node overrides the machine keys and is taken as it stands.
        DWORD devNodeValue = 0;
        if (e.name != nullptr && QueryDevNodeDword(e.name, &devNodeValue))
        {
            StoreLoadedValue(e, devNodeValue);
            s_origin[i].source.store(static_cast<DWORD>(RegistrySettingSource::DeviceNode));
            // An override outside the range is stored all the same; this call makes it visible in
            // GetSettingInfo, and clears an earlier report if the new value fits.
            NoteDevNodeValue(i, devNodeValue);
            DmftTrace(DMFT_TRACE_INFO, "RegistrySettings::Load id %u value %u loaded %u", e.id, devNodeValue, 1u);
        }
    }
}

BOOL RegistrySettings::FindCameraDeviceNode()
{
    // A GUID in text form with braces takes 38 characters and a terminator, so 40 is enough.
    WCHAR classGuid[40] = {};
    StringFromGUID2(ORVEX_GUID_DEVCLASS_CAMERA, classGuid, static_cast<int>(ARRAYSIZE(classGuid)));
    // Restricts the list to the camera class and to devices that are present, so entries left by
    // removed hardware are not considered.
    const ULONG flags = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;

    std::unique_ptr<WCHAR[]> list;
    ULONG length = 0;
    CONFIGRET cr = CR_BUFFER_SMALL;
    // The list may grow between the size query and the fetch; ask again a few times before giving up.
    for (int attempt = 0; attempt < 8 && cr == CR_BUFFER_SMALL; ++attempt)
    {
        length = 0;
        cr = CM_Get_Device_ID_List_SizeW(&length, classGuid, flags);
        if (cr != CR_SUCCESS)
        {
            DmftTrace(DMFT_TRACE_ERROR, "FindCameraDeviceNode: device list size failed (%lu)",
                      static_cast<unsigned long>(CM_MapCrToWin32Err(cr, ERROR_INVALID_DATA)));
            return 0;
        }
        // The trailing parentheses zero the buffer, and the extra element is not passed on as part
        // of the length, so a zero always follows the data.
        list.reset(new (std::nothrow) WCHAR[static_cast<size_t>(length) + 1]());
        if (!list)
        {
            DmftTrace(DMFT_TRACE_ERROR, "FindCameraDeviceNode: out of memory for %lu characters",
                      static_cast<unsigned long>(length));
            return 0;
        }
        cr = CM_Get_Device_ID_ListW(classGuid, list.get(), length, flags);
    }
    // Also taken when all eight attempts ended in CR_BUFFER_SMALL. m_devNode has not been touched
    // up to here.
    if (cr != CR_SUCCESS)
    {
        DmftTrace(DMFT_TRACE_ERROR, "FindCameraDeviceNode: device list failed (%lu)",
                  static_cast<unsigned long>(CM_MapCrToWin32Err(cr, ERROR_INVALID_DATA)));
        return 0;
    }

    // Split the double-zero-terminated list; the buffer has one zero beyond the length in case it is not.
    std::vector<std::wstring> ids;
    // For "AB", "CD" and the closing zero, length is 7: the ids start at 0 and 3, and at 6 an
    // empty string ends the loop. The position has to advance before the string is moved away,
    // because its size is needed for that.
    for (ULONG pos = 0; pos < length && list[pos] != L'\0';)
    {
        std::wstring id(&list[pos]);
        pos += static_cast<ULONG>(id.size()) + 1;
        ids.push_back(std::move(id));
    }
    list.reset();

    const std::wstring *camera = nullptr;
    for (const std::wstring &id : ids)
    {
        // The loop does not stop at a match, so with several matching devices the last one in the
        // list is used. The pointer stays valid because ids is not changed after this.
        if (id.find(kCameraModuleTag) != std::wstring::npos)
        {
            camera = &id;
        }
    }
    if (camera == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "FindCameraDeviceNode: no present camera device with \"%ls\"", kCameraModuleTag);
        return 0;
    }

    DEVINST devInst = 0;
    cr = CM_Locate_DevNodeW(&devInst, const_cast<DEVINSTID_W>(camera->c_str()), CM_LOCATE_DEVNODE_NORMAL);
    if (cr != CR_SUCCESS)
    {
        DmftTrace(DMFT_TRACE_ERROR, "FindCameraDeviceNode: cannot locate \"%ls\" (%lu)", camera->c_str(),
                  static_cast<unsigned long>(CM_MapCrToWin32Err(cr, ERROR_INVALID_DATA)));
        return 0;
    }
    // GetValue reads the device node without the lock.
    std::atomic_ref<DWORD>(m_devNode).store(devInst);
    DmftTrace(DMFT_TRACE_INFO, "FindCameraDeviceNode: \"%ls\" is device node %u", camera->c_str(), devInst);
    return 1;
}

BOOL RegistrySettings::QueryDevNodeDword(LPCWSTR valueName, DWORD *value)
{
    return QueryDevNodeSubkeyDword(nullptr, valueName, value);
}

// With a null subkey the value is read from the device node's own software key, otherwise from a
// key below it. Existing keys are opened and none is created; *value is written on success only.
// Every path past the first open closes what it has opened.
BOOL RegistrySettings::QueryDevNodeSubkeyDword(LPCWSTR subkey, LPCWSTR valueName, DWORD *value)
{
    if (valueName == nullptr || value == nullptr)
    {
        return 0;
    }
    // Taken once into a local, so that the key opened and the number traced agree even if
    // FindCameraDeviceNode stores another node meanwhile.
    const DWORD devNode = std::atomic_ref<DWORD>(m_devNode).load();
    HKEY key = nullptr;
    CONFIGRET cr = CM_Open_DevNode_Key(devNode, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_SOFTWARE);
    if (cr != CR_SUCCESS)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "RegistrySettings: device node %u key not opened for %ls (%lu)", devNode,
                  valueName, static_cast<unsigned long>(CM_MapCrToWin32Err(cr, ERROR_INVALID_DATA)));
        return 0;
    }
    HKEY readKey = key;
    HKEY child = nullptr;
    if (subkey != nullptr)
    {
        LSTATUS status = RegOpenKeyExW(key, subkey, 0, KEY_READ, &child);
        if (status != ERROR_SUCCESS)
        {
            DmftTrace(DMFT_TRACE_VERBOSE, "RegistrySettings: device node subkey %ls not opened (%ld)", subkey,
                      static_cast<long>(status));
            RegCloseKey(key);
            return 0;
        }
        readKey = child;
    }
    DWORD data = 0;
    LSTATUS status = QueryDword(readKey, valueName, &data);
    if (child != nullptr)
    {
        RegCloseKey(child);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
    {
        if (subkey != nullptr)
        {
            DmftTrace(DMFT_TRACE_VERBOSE, "RegistrySettings: device node %ls\\%ls not read (%ld)", subkey, valueName,
                      static_cast<long>(status));
        }
        return 0;
    }
    *value = data;
    DmftTrace(DMFT_TRACE_INFO, "RegistrySettings: device node %ls = %u", valueName, data);
    return 1;
}

// Runs under m_lock from LoadAll. Each value is copied on its own: one that is absent on the
// device node leaves the service's value as it was, and a failed write is traced without stopping
// the rest.
void RegistrySettings::SyncFaceDetectionConfig()
{
    DWORD value = 0;
    if (QueryDevNodeDword(L"DisableNewFD", &value))
    {
        HKEY key = nullptr;
        // The Parameters key is opened, not created, so it has to exist already, and write access
        // to it is required. The names in the loop below go through WriteMachineSubkeyDword, which
        // creates its last key if needed.
        LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCameraServiceParameters, 0, KEY_ALL_ACCESS, &key);
        if (status == ERROR_SUCCESS)
        {
            status = RegSetValueExW(key, L"DisableNewFD", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                                    sizeof(value));
            RegCloseKey(key);
            if (status == ERROR_SUCCESS)
            {
                DmftTrace(DMFT_TRACE_INFO, "SyncFaceDetectionConfig: DisableNewFD = %u", value);
            }
            else
            {
                DmftTrace(DMFT_TRACE_ERROR, "SyncFaceDetectionConfig: writing DisableNewFD failed (%ld)",
                          static_cast<long>(status));
            }
        }
        else
        {
            DmftTrace(DMFT_TRACE_ERROR, "SyncFaceDetectionConfig: cannot open \"%ls\" (%ld)", kCameraServiceParameters,
                      static_cast<long>(status));
        }
    }

    for (LPCWSTR name : {L"FdConfig", L"FldImpl", L"SluvoFDType"})
    {
        // Skipping here also keeps a number left in the shared variable by an earlier name from
        // being written under this one.
        if (!QueryDevNodeSubkeyDword(kFaceConfigSubkey, name, &value))
        {
            continue;
        }
        LONG status = WriteMachineSubkeyDword(kCameraService, kFaceConfigSubkey, name, value);
        if (status == ERROR_SUCCESS)
        {
            DmftTrace(DMFT_TRACE_INFO, "SyncFaceDetectionConfig: %ls = %u", name, value);
        }
        else
        {
            DmftTrace(DMFT_TRACE_ERROR, "SyncFaceDetectionConfig: writing %ls failed (%ld)", name,
                      static_cast<long>(status));
        }
    }
}

void RegistrySettings::CreateMachineKey(LPCWSTR subkey)
{
    HKEY key = nullptr;
    // Trying a read-only open first means that an existing key needs no write access. The handle
    // is closed at once, as only the key's existence matters; a failure to create it is not
    // reported to the caller.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS)
    {
        RegCloseKey(key);
        return;
    }
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) == ERROR_SUCCESS)
    {
        RegCloseKey(key);
    }
}

BOOL RegistrySettings::ReadMachineDword(LPCWSTR subkey, LPCWSTR valueName, DWORD *value)
{
    if (valueName == nullptr || value == nullptr)
    {
        return 0;
    }
    HKEY key = nullptr;
    // KEY_WOW64_64KEY selects the 64-bit registry view, so a 32-bit process also reads the same
    // SOFTWARE keys as a 64-bit one.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    {
        return 0;
    }
    DWORD data = 0;
    LSTATUS status = QueryDword(key, valueName, &data);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
    {
        return 0;
    }
    *value = data;
    return 1;
}

// Returns the registry status, ERROR_SUCCESS (0) when written, unlike the BOOL readers, where 0
// means failure. The key must exist; CreateMachineKey can provide it.
LONG RegistrySettings::WriteMachineDword(LPCWSTR subkey, LPCWSTR valueName, DWORD value)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS)
    {
        DmftTrace(DMFT_TRACE_ERROR, "WriteMachineDword: cannot open \"%ls\" (%ld)", subkey, static_cast<long>(status));
        return status;
    }
    status = RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
    RegCloseKey(key);
    return status;
}

LONG RegistrySettings::WriteMachineSubkeyDword(LPCWSTR key, LPCWSTR childKey, LPCWSTR valueName, DWORD value)
{
    HKEY parent = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &parent);
    if (status != ERROR_SUCCESS)
    {
        DmftTrace(DMFT_TRACE_ERROR, "WriteMachineSubkeyDword: cannot open \"%ls\" (%ld)", key,
                  static_cast<long>(status));
        return status;
    }
    HKEY child = nullptr;
    DWORD disposition = 0;
    // Opens the child when it exists and creates it otherwise. The parent is only opened, so a
    // missing parent makes the whole write fail.
    status = RegCreateKeyExW(parent, childKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child,
                             &disposition);
    if (status != ERROR_SUCCESS)
    {
        DmftTrace(DMFT_TRACE_ERROR, "WriteMachineSubkeyDword: cannot create \"%ls\" below \"%ls\" (%ld)", childKey, key,
                  static_cast<long>(status));
        RegCloseKey(parent);
        return status;
    }
    status = RegSetValueExW(child, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
    if (status != ERROR_SUCCESS)
    {
        DmftTrace(DMFT_TRACE_ERROR, "WriteMachineSubkeyDword: writing %ls failed (%ld)", valueName,
                  static_cast<long>(status));
    }
    RegCloseKey(child);
    RegCloseKey(parent);
    return status;
}

DWORD RegistrySettings::GetCameraDevNode() const
{
    return std::atomic_ref<DWORD>(const_cast<DWORD &>(m_devNode)).load();
}

BOOL RegistrySettings::AreKeysLoaded() const
{
    return std::atomic_ref<DWORD>(const_cast<DWORD &>(m_keysLoaded)).load() != 0;
}

// This is the live table: value and loaded may change during a load, and plain reads through the
// pointer lack the ordering that GetSettingInfo gets from its atomic loads.
const RegistrySettingEntry *RegistrySettings::GetTable()
{
    return s_table;
}

BOOL RegistrySettings::GetSettingInfo(DWORD position, RegistrySettingInfo *info)
{
    if (position >= TableSize || info == nullptr)
    {
        return 0;
    }
    const RegistrySettingEntry &e = s_table[position];
    const SettingOrigin &o = s_origin[position];
    info->position = position;
    info->id = e.id;
    info->name = e.name;
    // Read before the value for the same reason as in GetValueAt.
    info->loaded = LoadLoaded(e);
    info->value = LoadValue(e);
    info->defaultValue = e.defaultValue;
    info->minimum = e.minimum;
    info->maximum = e.maximum;
    info->source =
        info->loaded != 0 ? static_cast<RegistrySettingSource>(o.source.load()) : RegistrySettingSource::Default;
    // True for a reported device node value, even one answered directly and never stored, or for a
    // current value outside the limits. Blank records have no name and are exempt from the second
    // test.
    info->outOfRange = o.outOfRange.load() != 0 || (e.name != nullptr && !InRange(e, info->value)) ? 1 : 0;
    // Without a report the number is simply the current value, so it says something only when
    // outOfRange is 1.
    info->outOfRangeValue = o.outOfRange.load() != 0 ? o.outOfRangeValue.load() : info->value;
    info->refused = o.refused.load();
    info->refusedValue = o.refusedValue.load();
    info->refusedSource = static_cast<RegistrySettingSource>(o.refusedSource.load());
    return 1;
}

// Puts values back to defaults and forgets all provenance. m_keysLoaded belongs to the instance
// and is not touched, so LoadAll refills the table only on an instance that has not yet read the
// keys.
void RegistrySettings::ResetTable()
{
    for (DWORD i = 0; i < TableSize; ++i)
    {
        RegistrySettingEntry &e = s_table[i];
        // Cleared before the value is put back, so a reader arriving in between goes to the device
        // node and does not take the default for a loaded value.
        std::atomic_ref<DWORD>(e.loaded).store(0);
        std::atomic_ref<DWORD>(e.value).store(e.defaultValue);
        SettingOrigin &o = s_origin[i];
        o.source.store(0);
        o.refused.store(0);
        o.refusedValue.store(0);
        o.refusedSource.store(0);
        o.outOfRange.store(0);
        o.outOfRangeValue.store(0);
    }
}
