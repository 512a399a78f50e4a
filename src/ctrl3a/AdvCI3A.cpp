/*
 * Starts, feeds and shuts down the controller that sits between the camera driver and the 3A
 * library. Initialize stores the driver control, reads the sensor's configuration, NVM and
 * capabilities through it, then builds the tuning, the library instances and the feature objects
 * made by a registered function table. InitializeMFAsyncCallback adds the work-queue and timer
 * callbacks, and FinalRelease takes everything down in a fixed order. Media types and capture
 * settings arrive through CallLocked and QueueCaptureSettings, which change shared state under
 * m_mainLock. The feature table has to be registered before Initialize and stay registered until
 * FinalRelease.
 */
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/ClassCallback.h"
#include "ctrl3a/CpfStore.h"
#include "ctrl3a/SensorNvm.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "ulo/ka_ulo_results.h"
#include "ulo/nvm/ka_nvm.h"

#include <platform/memstatus.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Setting numbers handed to ReadOr and ReadPresent. They identify stored settings, so changing a
// number makes the code read a different setting; the list is not in numeric order.
constexpr DWORD kSettingVerifyMonoIRWithNonRealSensor = 50;
constexpr DWORD kSettingEnableLinearCaptureSurface = 58;
constexpr DWORD kSettingEnableAutoUll = 60;
constexpr DWORD kSettingEnablePlexa = 139;
constexpr DWORD kSettingDvsNumAxis = 61;
constexpr DWORD kSettingEnableLPP = 64;
constexpr DWORD kSettingEnableDravoControl = 65;
constexpr DWORD kSettingHIDSensorInterval = 67;
constexpr DWORD kSettingPrivacyEnterLuminance = 119;
constexpr DWORD kSettingPrivacyExitLuminance = 120;
constexpr DWORD kSettingPrivacyEnterRatio = 121;
constexpr DWORD kSettingPrivacyExitRatio = 122;
constexpr DWORD kSettingPrivacyFrameDelay = 123;
constexpr DWORD kSettingRGBIRAESolution = 133;
constexpr DWORD kSettingRGBIRAEPercentileTarget = 134;
constexpr DWORD kSettingRGBIRAEMaxValue = 135;
constexpr DWORD kSettingRGBIRAEClipGain = 136;
constexpr DWORD kSettingEnableAutoFocus = 137;
constexpr DWORD kSettingEnableDeadlineDriven = 128;

constexpr UINT32 kGyroSamples = 100;
constexpr UINT32 kAccelerometerSamples = 3;
constexpr UINT32 kMotionSampleSize = 32; // {double x, y, z; u64 time stamp}
// The device-motion record {u64 frame time, u32 value, u64 frame time}.
constexpr UINT32 kDeviceMotionSize = sizeof(CAdvCI3A::DeviceMotionRecord);
// Samples live in raw slots of kMotionSampleSize bytes, so a sample type that outgrew its slot
// would run into the next one; these checks stop the build instead.
static_assert(sizeof(CAdvCI3A::GyroSample) <= kMotionSampleSize);
static_assert(sizeof(CAdvCI3A::AccelerometerSample) <= kMotionSampleSize);
// Element index at which the tail pointers of the current and the pending configuration are set in
// Initialize.
constexpr UINT32 kConfigurationTailWord = 58;
// The calibration table the driver takes back is bounded like the NVM image it came from.
constexpr UINT64 kCalibrationTableMax = kSensorNvmMaxSize * 16ull;

// One function both reads and replaces the table, so the static atomic has a single home. The
// store flag is needed because a null set is a valid value to store: FeatureTable() reads, while
// FeatureTable(nullptr, true) clears. The atomic covers the pointer only, so the table it points
// to must outlive its use.
const AdvCIFeatureTable *FeatureTable(const AdvCIFeatureTable *set = nullptr, bool store = false)
{
    static std::atomic<const AdvCIFeatureTable *> table{nullptr};
    if (store)
        table = set;
    return table.load();
}

using ctrl3a::ReadOr;
using ctrl3a::ReadPresent;
using ctrl3a::TextIs;
} // namespace

// Keeps the pointer, not a copy of the table. Passing null withdraws it, after which the feature
// queries here answer 0 or false.
void SetAdvCIFeatureTable(const AdvCIFeatureTable *table)
{
    FeatureTable(table, true);
}

const AdvCIFeatureTable *GetAdvCIFeatureTable()
{
    return FeatureTable();
}

CAdvCI3A::CAdvCI3A(void *owner, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock,
                   IClassCallback *const *callbacks)
    : CAdvCI3ABase(owner, sensorInfo, baseBlock)
{
    Construct(callbacks);
}

CAdvCI3A::CAdvCI3A() : CAdvCI3ABase(nullptr, nullptr, nullptr)
{
    Construct(nullptr);
}

// Shared tail of both constructors. It allocates what needs no driver; driver access starts in
// Initialize. Allocation failures of the motion buffers are not reported, they just leave pointers
// null.
void CAdvCI3A::Construct(IClassCallback *const *callbacks)
{
    if (callbacks != nullptr)
        SetClassCallbacks(callbacks);
    m_sensorScheduler = std::make_unique<CSensorSettingsScheduler>();
    // The burst ISP (on unless EnablePlexa is 0): its own ISP context, and the pre-GDC update's tone map.
    m_burstIspSwitch = ReadOr(kSettingEnablePlexa, 1) != 0 ? 1 : 0;
    // Only the exact value 1 switches this on; an absent setting or another number leaves both
    // members at their defaults.
    DWORD autoUll = 0;
    if (ReadPresent(kSettingEnableAutoUll, &autoUll) && autoUll == 1)
    {
        m_autoUll = 1;
        m_ullMode = 2;
    }
    InitializeCriticalSection(&m_dvsLock);
    // 100 slots of 32 bytes, 3200 bytes in all, zeroed. Each of the three buffers is allocated
    // only when the one before it exists, and FinalRelease frees them together, where free accepts
    // null.
    m_gyroSamples = static_cast<BYTE *>(calloc(kGyroSamples, kMotionSampleSize));
    if (m_gyroSamples != nullptr)
        m_accelerometerSamples = static_cast<BYTE *>(calloc(kAccelerometerSamples, kMotionSampleSize));
    if (m_accelerometerSamples != nullptr)
        m_deviceMotion = static_cast<BYTE *>(calloc(1, kDeviceMotionSize));
}

// FinalRelease may already have run; it tests and clears its pointers, so a second pass finds
// nothing left to release. The lock goes last.
CAdvCI3A::~CAdvCI3A()
{
    FinalRelease();
    DeleteCriticalSection(&m_dvsLock);
}

// Creates the three events the driver signals and ties each to its KSEVENTDATA record. They are
// manual-reset and start unsignalled, so an event stays set until it is reset explicitly. On a
// failure the events already made are closed and the records cleared, leaving all or none.
HRESULT CAdvCI3A::InitDeviceEvent()
{
    CTraceScope scope("CAdvCI3A::InitDeviceEvent");
    for (UINT32 i = 0; i < 3; ++i)
    {
        m_events[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_events[i] == nullptr)
        {
            // GetLastError may read 0 even though the call failed, and HRESULT_FROM_WIN32(0) would
            // be S_OK; the out-of-memory code keeps the result a failure.
            const HRESULT hr = HRESULT_FROM_WIN32(GetLastError() != 0 ? GetLastError() : ERROR_OUTOFMEMORY);
            for (HANDLE &event : m_events)
                if (event != nullptr)
                {
                    CloseHandle(event);
                    event = nullptr;
                }
            memset(m_eventData, 0, sizeof(m_eventData));
            return hr;
        }
        memset(&m_eventData[i], 0, sizeof(m_eventData[i]));
        m_eventData[i].NotificationType = KSEVENTF_EVENT_HANDLE;
        m_eventData[i].EventHandle.Event = m_events[i];
    }
    return S_OK;
}

// Registers or withdraws the three driver events, in the same index order as m_events. Enabling
// stops at the first failure and leaves the earlier events enabled, so the caller has to disable
// them, as Initialize does in its failure exit. Disabling walks all three whatever each call
// returns and gives back the last result. S_FALSE means there is no driver control yet.
HRESULT CAdvCI3A::EnableDriverEvents(bool enable)
{
    if (m_ksControl == nullptr)
        return S_FALSE;
    static const GUID *const kSets[3] = {&KSEVENTSETID_OrvexIspUpdate, &KSEVENTSETID_OrvexControl,
                                         &KSEVENTSETID_OrvexFrame};
    HRESULT hr = S_OK;
    for (UINT32 i = 0; i < 3; ++i)
    {
        ULONG returned = 0;
        if (enable)
        {
            KSEVENT event = {};
            event.Set = *kSets[i];
            event.Id = 0;
            event.Flags = KSEVENT_TYPE_ENABLE;
            hr = m_ksControl->KsEvent(&event, sizeof(event), &m_eventData[i], sizeof(KSEVENTDATA), &returned);
            if (FAILED(hr))
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::EnableDriverEvents: event %u 0x%08x", i,
                          static_cast<unsigned>(hr));
                return hr;
            }
        }
        else
            hr = m_ksControl->KsEvent(nullptr, 0, &m_eventData[i], sizeof(KSEVENTDATA), &returned);
    }
    return hr;
}

// Copies the camera kind out of the sensor record, then asks the driver for the pipeline depth and
// the dual-module byte. Failed queries are only traced and the defaults stay, so the result is
// S_OK on every path. Each exit has to leave m_mainLock by hand.
HRESULT CAdvCI3A::ReadCameraConfiguration()
{
    EnterCriticalSection(&m_mainLock);
    m_cameraKind = m_sensorInfo.cameraKind;
    const GUID &id = m_sensorInfo.moduleId;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ReadCameraConfiguration: module {%08X-%04X-%04X} kind %u",
              static_cast<unsigned>(id.Data1), id.Data2, id.Data3, m_cameraKind.load());
    if (m_cameraKind == 6)
    {
        // IsOV7251Module accepts several modules and two sensor names; the module string test
        // narrows that to the one module meant here.
        m_irModule72 = IsOV7251Module() && TextIs(m_sensorInfo.moduleString, "QHWX0072") ? 1 : 0;
        m_repeatExposure = m_sensorInfo.repeatExposureSource == 0 ? 1 : 0;
    }
    m_sensorPipelineDepth = 4;
    // Without a driver there is nothing to ask: the depth and the dual-module word keep their defaults.
    if (m_ksControl == nullptr)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::ReadCameraConfiguration: no driver control");
        LeaveCriticalSection(&m_mainLock);
        return S_OK;
    }
    UINT32 depth = 0;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexSensor;
    property.Id = kSensorPropertyPipelineDepth;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    HRESULT hr = m_ksControl->KsProperty(&property, sizeof(property), &depth, sizeof(depth), &returned);
    // The depth sits in the upper 16 bits, and anything but 4 counts as 3: 0x00040000 gives 4,
    // 0x00030000 and 0x00020000 give 3. A failed read keeps the 4 set above.
    if (SUCCEEDED(hr))
        m_sensorPipelineDepth = (depth >> 16) == 4 ? 4 : 3;
    else
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::ReadCameraConfiguration: depth 0x%08x", static_cast<unsigned>(hr));
    BYTE dual = 0;
    property.Id = kSensorPropertyDualModule;
    hr = m_ksControl->KsProperty(&property, sizeof(property), &dual, sizeof(dual), &returned);
    if (SUCCEEDED(hr))
    {
        m_dualModuleByte = dual;
        m_dualModuleWord = dual;
    }
    else
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::ReadCameraConfiguration: dual module 0x%08x",
                  static_cast<unsigned>(hr));
    LeaveCriticalSection(&m_mainLock);
    return S_OK;
}

// Reads the image in two calls on the same property: a probe with an 8-byte buffer, answered with
// the more-data result and the size in its first word, then the read into a buffer of that size.
// Any other answer to the probe is handed back as it came, with nothing allocated. A failed second
// read frees the buffer, so a partial image is not left behind.
HRESULT CAdvCI3A::ReadSensorNvm()
{
    if (m_ksControl == nullptr || m_nvm == nullptr)
        return E_POINTER;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexSensor;
    property.Id = kSensorPropertyNvm;
    property.Flags = KSPROPERTY_TYPE_GET;
    UINT32 probe[2] = {1, 0};
    ULONG returned = 0;
    HRESULT hr = m_ksControl->KsProperty(&property, sizeof(property), probe, sizeof(probe), &returned);
    if (hr != kHresultMoreData)
    {
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::ReadSensorNvm: 0x%08x", static_cast<unsigned>(hr));
        return hr;
    }
    // The size comes from the driver: an image no module carries is refused before it sizes a buffer.
    const UINT32 size = probe[0];
    if (size == 0 || size > kSensorNvmMaxSize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ReadSensorNvm: NVM size %u refused", size);
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    }
    if (m_nvm->Allocate(size) == nullptr)
        return E_OUTOFMEMORY;
    hr = m_ksControl->KsProperty(&property, sizeof(property), m_nvm->GetBuffer(), m_nvm->GetSize(), &returned);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ReadSensorNvm: read of %u bytes 0x%08x", size,
                  static_cast<unsigned>(hr));
        m_nvm->Free();
        return hr;
    }
    return S_OK;
}

// Reads the image and has m_nvm parse it for this module. Initialize treats a failure as a warning
// and carries on.
HRESULT CAdvCI3A::LoadSensorNvm()
{
    const HRESULT hr = ReadSensorNvm();
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::LoadSensorNvm: 0x%08x", static_cast<unsigned>(hr));
        return hr;
    }
    // The buffer is one byte longer than the field, so the text is terminated even when the module
    // string fills the field completely.
    char module[sizeof(m_sensorInfo.moduleString) + 1] = {};
    memcpy(module, m_sensorInfo.moduleString, sizeof(m_sensorInfo.moduleString));
    return m_nvm->Parse(m_sensorInfo.moduleId, module);
}

// Parses the NVM image again with the library, takes the gain table out of it and sends that to
// the driver as one packed record. Every early exit only traces, so the caller cannot tell whether
// a table was sent. The parsed tree has to be freed on each path, and only after the gains are
// copied, because the table is reached through it.
void CAdvCI3A::SendNvmCalibrationTable()
{
    if (m_nvm == nullptr || m_nvm->GetData() == nullptr || m_nvm->GetDataSize() == 0 || m_ksControl == nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendNvmCalibrationTable: no NVM data");
        return;
    }
    ka_binary_data binary = {};
    binary.data = const_cast<BYTE *>(m_nvm->GetData());
    binary.size = m_nvm->GetDataSize();
    ka_nvm *parsed = nullptr;
    if (ka_nvm_parse(&binary, &parsed) != ka_nvm_ok || parsed == nullptr)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::SendNvmCalibrationTable: NVM not parsed");
        return;
    }
    const ka_nvm_pdaf *table = parsed->pdaf_data_present != 0 ? parsed->pdaf : nullptr;
    if (table == nullptr || table->ps_gains == nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendNvmCalibrationTable: no calibration table");
        ka_nvm_free(parsed);
        return;
    }
    const UINT64 c = table->pdaf_ps_sensor_modes, w = table->pdaf_ps_knots_width, h = table->pdaf_ps_knots_height;
    // Each mode has two planes of 16-bit gains, hence 4 bytes per knot. With 2 modes and 9 by 7
    // knots that is 2 * 63 * 4 = 504 bytes.
    const UINT64 bytes = c * w * h * 4;
    if (bytes > kCalibrationTableMax)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SendNvmCalibrationTable: table of %llu bytes refused",
                  static_cast<unsigned long long>(bytes));
        ka_nvm_free(parsed);
        return;
    }
    // A 20-byte header precedes the planes. calloc clears it all, so unused header bytes and
    // absent gain planes reach the driver as zeros.
    const size_t total = static_cast<size_t>(20 + bytes);
    BYTE *record = static_cast<BYTE *>(calloc(1, total));
    if (record != nullptr)
    {
        // The size word does not count itself: for 504 bytes of gains the record is 524 bytes long
        // and this word says 520.
        const UINT32 size = static_cast<UINT32>(bytes + 16);
        memcpy(record, &size, sizeof(size));
        if (parsed->closed_loop_vcm_present != 0 && parsed->closed_loop != nullptr)
        {
            record[4] = parsed->closed_loop->closed_loop_hall_offset_vert;
            record[5] = parsed->closed_loop->closed_loop_hall_bias_horz;
        }
        record[6] = static_cast<BYTE>(c);
        record[7] = static_cast<BYTE>(w);
        record[8] = static_cast<BYTE>(h);
        record[9] = table->pdaf_ps_frac_bits;
        BYTE *planes = record + 20;
        const UINT64 plane = w * h;
        // Offset 12 is not a multiple of 8, so the pointer is copied bytewise instead of stored
        // through a cast. It points into this same record, which therefore has to stay allocated
        // until KsProperty returns.
        memcpy(record + 12, &planes, sizeof(planes));
        UINT16 *out = reinterpret_cast<UINT16 *>(planes);
        // The planes of a mode lie side by side, first then second. With 2 modes of 63 knots they
        // start at elements 0, 63, 126 and 189.
        for (UINT64 i = 0; i < c; ++i)
        {
            if (table->ps_gains[i].first != nullptr)
                memcpy(out + 2 * i * plane, table->ps_gains[i].first, plane * 2);
            if (table->ps_gains[i].second != nullptr)
                memcpy(out + (2 * i + 1) * plane, table->ps_gains[i].second, plane * 2);
        }
        KSPROPERTY property = {};
        property.Set = KSPROPSETID_OrvexSensor;
        property.Id = kSensorPropertyNvm;
        property.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        const HRESULT hr =
            m_ksControl->KsProperty(&property, sizeof(property), record, static_cast<ULONG>(total), &returned);
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendNvmCalibrationTable: %zu bytes 0x%08x", total,
                  static_cast<unsigned>(hr));
        free(record);
    }
    ka_nvm_free(parsed);
}

// A setting that is present replaces its member, an absent one leaves the default. The words are
// ordered delay, enter luminance, exit luminance, which is not the numeric order of the settings;
// GetPrivacyThresholds passes that order on.
void CAdvCI3A::ReadPrivacyThresholds()
{
    DWORD value = 0;
    if (ReadPresent(kSettingPrivacyFrameDelay, &value))
        m_privacyWords[0] = value;
    if (ReadPresent(kSettingPrivacyEnterLuminance, &value))
        m_privacyWords[1] = value;
    if (ReadPresent(kSettingPrivacyExitLuminance, &value))
        m_privacyWords[2] = value;
    if (ReadPresent(kSettingPrivacyEnterRatio, &value))
        m_privacyRatios[0] = static_cast<float>(value);
    if (ReadPresent(kSettingPrivacyExitRatio, &value))
        m_privacyRatios[1] = static_cast<float>(value);
}

// The sizes copied are those of the members, so the caller's arrays must be at least that large;
// the bounds in the signature are not enforced by the language.
void CAdvCI3A::GetPrivacyThresholds(UINT32 words[3], float ratios[2]) const
{
    memcpy(words, m_privacyWords, sizeof(m_privacyWords));
    memcpy(ratios, m_privacyRatios, sizeof(m_privacyRatios));
}

// Needs m_ksControl, which Initialize has stored by the time it calls this. A failed read writes
// 0, so no word from an earlier start-up remains.
void CAdvCI3A::ReadSensorProperty18()
{
    KSP_NODE property = {};
    property.Property.Set = KSPROPSETID_OrvexSensor;
    property.Property.Id = kSensorPropertyNode;
    property.Property.Flags = KSPROPERTY_TYPE_GET;
    property.NodeId = 49;
    UINT32 word = 0;
    ULONG returned = 0;
    const HRESULT hr = m_ksControl->KsProperty(&property.Property, sizeof(property), &word, sizeof(word), &returned);
    m_sensorNodeWord = SUCCEEDED(hr) ? word : 0;
}

// The buffer must hold kSensorBlockSize bytes, since no length is passed in. Unlike the node word,
// Initialize cannot go on without this block.
HRESULT CAdvCI3A::ReadSensorProperty20(BYTE *buffer)
{
    if (buffer == nullptr || m_ksControl == nullptr)
        return E_POINTER;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexSensor;
    property.Id = kSensorPropertyBlock;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    return m_ksControl->KsProperty(&property, sizeof(property), buffer, kSensorBlockSize, &returned);
}

// Sent by FinalRelease while the control is still held; without a control it does nothing.
void CAdvCI3A::SendPrivacyRelease()
{
    if (m_ksControl == nullptr)
        return;
    UINT32 value = 2;
    const HRESULT hr = SetDriverProperty(KSPROPSETID_OrvexPrivacy, 0, &value, sizeof(value), false);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendPrivacyRelease: 0x%08x", static_cast<unsigned>(hr));
}

// Both lists end with a null entry. The sensor name must be in the first and the module string in
// the second, but the two are not paired: a listed name with any listed module is a match. The
// names pointer is consumed by the loop, so the modules are looked at only afterwards.
bool CAdvCI3A::SensorIs(const char *const *names, const char *const *modules) const
{
    bool named = false;
    for (; *names != nullptr; ++names)
        named = named || TextIs(m_sensorInfo.sensorName, *names);
    if (!named)
        return false;
    for (; *modules != nullptr; ++modules)
        if (TextIs(m_sensorInfo.moduleString, *modules))
            return true;
    return false;
}

bool CAdvCI3A::IsOV5693Module() const
{
    static const char *const names[] = {"OV5693", nullptr};
    static const char *const modules[] = {"QHWX0170", "QHWX0190", "QHWX0210", "QHWX0200", "QHWX0220",
                                          "QHWX0260", "QHWX0340", "QHWX0430", nullptr};
    return SensorIs(names, modules);
}

bool CAdvCI3A::IsOV7251Module() const
{
    static const char *const names[] = {"OV7251", "VD55G0", nullptr};
    static const char *const modules[] = {"QHWX0072", "QHWX0074", "QHWX0192", "QHWX0202", "QHWX0212",
                                          "QHWX0176", "QHWX0222", "QHWX0342", "QHWX0432", nullptr};
    return SensorIs(names, modules);
}

bool CAdvCI3A::IsOV8865Module() const
{
    static const char *const names[] = {"OV8865", "OV13858", nullptr};
    static const char *const modules[] = {"QHWX0191", "QHWX0201", "QHWX0211", "QHWX0221",
                                          "QHWX0261", "QHWX0341", "QHWX0431", nullptr};
    return SensorIs(names, modules);
}

// Kind 6 always qualifies; kind 10 does so only while the setting is non-zero. The setting is
// consulted on each call for kind 10, so the answer may change when the setting does.
bool CAdvCI3A::IsSpecialCameraKind() const
{
    return m_cameraKind == 6 || (m_cameraKind == 10 && ReadOr(kSettingVerifyMonoIRWithNonRealSensor, 0) != 0);
}

bool CAdvCI3A::IsGenericCameraId() const
{
    return !IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_NOT_GENERIC);
}

UINT32 CAdvCI3A::GetAvailableMemoryMB() const
{
    MEMORYSTATUSEX status = {};
    // GlobalMemoryStatusEx fails unless the structure's length is filled in first. The shift by 20
    // turns bytes into megabytes: 8589934592 bytes give 8192. A result of 0 also stands for a
    // failed query.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return static_cast<UINT32>(status.ullAvailPhys >> 20);
}

// Other camera kinds keep their maximum. WriteExtendedControls writes the same member during
// Initialize, so a value set here lasts only if this runs afterwards.
void CAdvCI3A::SetExposureLimits()
{
    if (IsSpecialCameraKind() || m_cameraKind == 7)
        m_exposureMaximum = m_powerLineFrequency == 1 ? 160000 : 330000;
}

void CAdvCI3A::GetExposureRange(UINT32 *minimum, UINT32 *maximum, INT32 *evMinimum, INT32 *evMaximum) const
{
    *minimum = m_exposureMinimum;
    *maximum = m_exposureMaximum;
    *evMinimum = m_evMinimum;
    *evMaximum = m_evMaximum;
}

// The feature objects are opaque to this class and are reached through the registered functions; 0
// stands both for a missing object and for a missing table.
UINT32 CAdvCI3A::GetUllCaptureWord() const
{
    const AdvCIFeatureTable *table = GetAdvCIFeatureTable();
    return m_ull != nullptr && table != nullptr ? table->getUllCaptureWord(m_ull) : 0;
}

bool CAdvCI3A::IsUllActive() const
{
    const AdvCIHdrQueries *queries = GetAdvCIHdrQueries();
    // The query function itself is optional, so it is tested as well as its table.
    return m_ull != nullptr && queries != nullptr && queries->ullIsActive != nullptr && queries->ullIsActive(m_ull);
}

UINT32 CAdvCI3A::GetHdrBusy() const
{
    const AdvCIFeatureTable *table = GetAdvCIFeatureTable();
    return m_hdr != nullptr && table != nullptr ? table->getHdrBusy(m_hdr) : 0;
}

// Reads one 32-bit property under m_mainLock. The arguments are checked before the lock is
// entered, which leaves a single exit between enter and leave. A null output gives E_POINTER, a
// missing control E_FAIL.
HRESULT CAdvCI3A::GetDriverWordLocked(REFGUID set, ULONG id, UINT32 *out)
{
    if (out == nullptr)
        return E_POINTER;
    if (m_ksControl == nullptr)
        return E_FAIL;
    KSPROPERTY property = {};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    EnterCriticalSection(&m_mainLock);
    const HRESULT hr = m_ksControl->KsProperty(&property, sizeof(property), out, sizeof(*out), &returned);
    LeaveCriticalSection(&m_mainLock);
    return hr;
}

// Arguments are judged before the control, so a null data pointer yields E_INVALIDARG even when no
// control is held. No lock is taken here.
HRESULT CAdvCI3A::KsMethodChecked(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned)
{
    if (method == nullptr || data == nullptr)
        return E_INVALIDARG;
    if (m_ksControl == nullptr)
        return E_FAIL;
    return m_ksControl->KsMethod(method, length, data, dataLength, returned);
}

HRESULT CAdvCI3A::KsPropertyChecked(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned)
{
    if (property == nullptr || data == nullptr)
        return E_INVALIDARG;
    if (m_ksControl == nullptr)
        return E_FAIL;
    return m_ksControl->KsProperty(property, length, data, dataLength, returned);
}

HRESULT CAdvCI3A::GetDriverProperty(REFGUID set, ULONG id, void *data, ULONG size, ULONG *returned)
{
    KSPROPERTY property = {};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_GET;
    // The count goes through a local because the caller may pass null for it. It is written back
    // after a failure too, and is 0 when the request never got as far as the driver.
    ULONG got = 0;
    const HRESULT hr = KsPropertyChecked(&property, sizeof(property), data, size, &got);
    if (returned != nullptr)
        *returned = got;
    return hr;
}

// Folds a signed level into a byte in two ranges: -128 to 99 go to 128 to 255, and 100 to 127 go
// to 0 to 32. For example -128 gives 128, 0 gives 128 + 16384 / 228 = 199, 99 gives 255, 100 gives
// 0 and 127 gives 27 * 32 / 27 = 32. Levels outside the range take the value of the nearest end.
// The multiplication comes before the division so that integer rounding costs less than one step.
INT32 CAdvCI3A::MapSignedLevelToByte(INT32 v)
{
    if (v < -128)
        return 128;
    if (v > 127)
        return 32;
    if (v <= 99)
        return 128 + (v + 128) * 128 / 228;
    return (v - 100) * 32 / 27;
}

// Fills the table of extended controls and the matching exposure and EV limits. It depends on the
// focus and flash probes and on the camera kind, so Initialize calls it after all of these are
// settled; an earlier call would publish a focus or flash control without capabilities.
void CAdvCI3A::WriteExtendedControls()
{
    const bool special = IsSpecialCameraKind();
    const bool quarterSteps = special || m_cameraKind == 7;
    m_extendedControls[EXT_CONTROL_SCENE_MODE] = {0x80800000000007FFull, 0, {}};
    m_extendedControls[EXT_CONTROL_WHITE_BALANCE] = {0x8000000000000007ull, 1, {6500, 1, 1}};
    // This default also covers RGB-IR mode, while the limits below depend on quarterSteps alone.
    // Camera kind 7 outside that mode therefore gets the 300000 default under a maximum of 330000.
    const bool shortExposure = special || IsRgbIrMode();
    m_extendedControls[EXT_CONTROL_EXPOSURE] = {0x8000000000000007ull, 1, {shortExposure ? 160000u : 300000u}};
    const UINT32 focus = IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_FOCUS_20000) ? 20000 : 100;
    m_extendedControls[EXT_CONTROL_FOCUS] = {m_focusAvailable != 0 ? 0xC0000000071F1F07ull : 0, 0x40100, {focus}};
    m_extendedControls[EXT_CONTROL_EV_COMPENSATION] = {
        quarterSteps ? 0x8000000000000002ull : 0x8000000000000001ull, quarterSteps ? 2ull : 1ull, {}};
    // Either of the two low capability bits is enough to offer the control; with both clear its
    // capability is 0.
    m_extendedControls[EXT_CONTROL_ISO] = {0x8080000000000001ull, 1, {200}};
    m_extendedControls[EXT_CONTROL_FLASH] = {(m_flashCapability & 3) != 0 ? 421ull : 0ull, 0, {}};
    m_exposureMinimum = 5000;
    if (quarterSteps)
    {
        m_exposureMaximum = 330000;
        m_evMinimum = -3;
        m_evMaximum = 3;
    }
    else
    {
        m_exposureMaximum = 5000000;
        m_evMinimum = -2;
        m_evMaximum = 2;
    }
}

// Brings the controller up in dependency order: events and control, sensor data, tuning, library
// instances, feature objects, queues and controls. Steps that later code cannot do without end the
// start-up through failureExit, the rest are traced and passed over. A failed start-up disables
// the driver events but keeps what it has created, which FinalRelease then takes down. Objects
// that already exist are reused where the code tests for null.
HRESULT CAdvCI3A::Initialize(IKsControl *control)
{
    CTraceScope scope("CAdvCI3A::Initialize");
    HRESULT hr = S_OK;
    HRESULT result = S_OK;
    ULONG returned = 0;
    // Also used before a control is stored; EnableDriverEvents then returns S_FALSE without
    // touching the driver.
    auto failureExit = [this](HRESULT failure) {
        EnableDriverEvents(false);
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::Initialize: 0x%08x", static_cast<unsigned>(failure));
        return failure;
    };
    if (control == nullptr)
        return failureExit(E_POINTER);
    hr = InitDeviceEvent();
    if (FAILED(hr))
        return failureExit(hr);

    // The new control is referenced before the old one is released. Passing the control already
    // held takes no further reference, which keeps the count at the one that FinalRelease gives
    // back.
    if (m_ksControl != control)
    {
        control->AddRef();
        if (m_ksControl != nullptr)
            m_ksControl->Release();
        m_ksControl = control;
    }
    m_released = false;
    // Both pointers lead into this object's own arrays, so they need no freeing; FinalRelease only
    // clears them.
    m_currentConfigTail = m_currentConfig + kConfigurationTailWord;
    m_pendingConfigTail = m_pendingConfig + kConfigurationTailWord;
    ReadLtmSetting();
    ReadStillCopyFromVideoSetting();
    InitializeKernelSets(0);

    // The camera kind an earlier start-up stored: the configuration read below copies it from the sensor record,
    // so a first start-up keeps the default here.
    if (IsSpecialCameraKind() || m_cameraKind == 7)
        m_exposureControl[0] = IsOV7251Module() ? -7 : -6;

    hr = ReadCameraConfiguration();
    if (FAILED(hr))
        return failureExit(hr);

    if (m_nvm == nullptr)
    {
        m_nvm = new (std::nothrow) CSensorNvm();
        if (m_nvm == nullptr)
            return failureExit(E_OUTOFMEMORY);
    }
    ReadSensorProperty18();
    // With the NVM taken from a file the driver is not asked. A failed driver read is not fatal
    // here.
    if (m_nvmFromFile == 0)
    {
        hr = LoadSensorNvm();
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::Initialize: NVM 0x%08x", static_cast<unsigned>(hr));
    }
    hr = ReadSensorProperty20(m_sensorBlock);
    if (FAILED(hr))
        return failureExit(hr);
    // Must follow LoadSensorNvm, whose data it sends. Sensors other than these two get no table.
    if (TextIs(m_sensorInfo.sensorName, "F16N02B") || TextIs(m_sensorInfo.sensorName, "F16N02BPO"))
        SendNvmCalibrationTable();
    LoadTuningFiles(&m_sensorInfo);

    {
        KSPROPERTY property = {};
        property.Set = KSPROPSETID_OrvexDriverPrivate;
        property.Id = kDriverPrivateCapability;
        property.Flags = KSPROPERTY_TYPE_GET;
        BYTE capability = 0;
        hr = m_ksControl->KsProperty(&property, sizeof(property), &capability, sizeof(capability), &returned);
        if (SUCCEEDED(hr))
            m_driverCapability = capability;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::Initialize: capability %u 0x%08x", m_driverCapability,
                  static_cast<unsigned>(hr));
    }
    SetSensorDrvConfiguration();
    // The tuning file's camera record configures the driver; a failed send leaves the driver's defaults.
    LoadCameraRecord();
    SendSensorDriverConfig();
    {
        KSPROPERTY_CAMERACONTROL_S focus = {};
        focus.Property.Set = PROPSETID_VIDCAP_CAMERACONTROL;
        focus.Property.Id = KSPROPERTY_CAMERACONTROL_FOCUS;
        focus.Property.Flags = KSPROPERTY_TYPE_GET;
        // Only the success of this read matters: a driver that answers the focus query has a focus
        // control, and the value it returns is not used. The same structure serves as request and
        // as answer.
        hr = m_ksControl->KsProperty(&focus.Property, sizeof(focus), &focus, sizeof(focus), &returned);
        const UINT32 available = SUCCEEDED(hr) ? 1 : 0;
        m_focusAvailable = available;
        m_afEnable = available;
        m_focusAvailableCopy = available;
    }
    DWORD autoFocus = 0;
    // A non-zero setting resets the mode and its copy to 0; otherwise both keep what they had.
    if (ReadPresent(kSettingEnableAutoFocus, &autoFocus) && autoFocus != 0)
    {
        m_afMode = 0;
        m_afModeCopy = 0;
    }
    {
        KSPROPERTY property = {};
        property.Set = KSPROPSETID_OrvexFlash;
        property.Id = 0;
        property.Flags = KSPROPERTY_TYPE_GET;
        UINT64 capability = 0;
        hr = m_ksControl->KsProperty(&property, sizeof(property), &capability, sizeof(capability), &returned);
        // When the query fails, one module is still given 3, both bits that WriteExtendedControls
        // tests, unless the failure was E_NOINTERFACE. Every other failure gives 0.
        if (SUCCEEDED(hr))
            m_flashCapability = capability;
        else
            m_flashCapability =
                hr != E_NOINTERFACE && IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_FLASH_DEFAULT) ? 3 : 0;
    }
    {
        KSPROPERTY property = {};
        property.Set = KSPROPSETID_OrvexSensorWord;
        property.Id = 0;
        property.Flags = KSPROPERTY_TYPE_GET;
        UINT32 words[8] = {};
        hr = m_ksControl->KsProperty(&property, sizeof(property), words, sizeof(words), &returned);
        if (SUCCEEDED(hr))
        {
            m_sensorWord = words[0];
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::Initialize: sensor word %u", m_sensorWord);
        }
    }
    // The helpers hold a plain pointer back to this object and take over the focus result, so they
    // are set up after the focus probe.
    m_sequencerOwner = this;
    m_sequencerEnabled = m_focusAvailable;
    m_sequencer.owner = this;
    m_sequencer.enabled = m_focusAvailable;
    m_assistLight.owner = this;
    m_measurementOwner = this;
    m_measurementCounter = 0;
    m_measurementScale = 1.0f;

    hr = EnableDriverEvents(true);
    if (FAILED(hr))
        return failureExit(hr);
    DWORD value = 0;
    if (ReadPresent(kSettingDvsNumAxis, &value))
        m_hidSensorKind = value;
    if (ReadPresent(kSettingHIDSensorInterval, &value))
        m_hidSensorInterval = value;

    if (m_dualModuleByte != 0)
    {
        hr = CreateTuningObject(m_mainTuningFile, &m_mainTuning);
        hr = CreateTuningObject(m_secondTuningFile, &m_secondTuning);
        // Byte 1 selects the main tuning; any other non-zero byte selects the second one.
        m_tuning = m_dualModuleByte == 1 ? m_mainTuning : m_secondTuning;
    }
    else
        hr = CreateTuningObject(m_tuningFile, &m_tuning);
    if (FAILED(hr))
        return failureExit(hr);

    // Kept in a variable of its own because a success code from InitUlo is what Initialize returns
    // in the end, while hr is reused by the steps after it.
    result = InitUlo();
    if (FAILED(result))
        return failureExit(result);
    ApplyCmcCameraRecord();

    if (ReadPresent(kSettingEnableLinearCaptureSurface, &value))
        m_linearCapture = value != 0 ? 1 : 0;
    if (ReadPresent(kSettingEnableDravoControl, &value))
        m_dravoControl = value;
    if (ReadPresent(kSettingEnableLPP, &value))
        m_lppMask = value;
    ReadPrivacyThresholds();

    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (features == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::Initialize: no camera features registered");
    // Without a registered table no service can be made, so a first start-up ends just below with
    // E_OUTOFMEMORY.
    if (m_hidSensorService == nullptr)
        m_hidSensorService = features != nullptr ? features->createHidSensorService(m_hidSensorInterval) : nullptr;
    if (m_hidSensorService == nullptr)
        return failureExit(E_OUTOFMEMORY);
    // The order matters: HDR and ULL are both given m_cp when they are created, so it has to exist
    // first.
    if (m_cp == nullptr)
        m_cp = features->createCP(m_ksControl);
    if (m_cp == nullptr)
        return failureExit(E_OUTOFMEMORY);
    if (m_hdr == nullptr)
        m_hdr = features->createHDR(m_ksControl, m_cp, this);
    if (m_hdr == nullptr)
        return failureExit(E_OUTOFMEMORY);
    if (m_ull == nullptr)
        m_ull = features->createULL(m_ksControl, m_cp, this);
    if (m_ull == nullptr)
        return failureExit(E_OUTOFMEMORY);

    // Failures of this queue and of the scheduler are traced only; start-up still counts as
    // successful.
    hr = InitIspSettingsQueue(m_ksControl);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::Initialize: frame-settings queue 0x%08x", static_cast<unsigned>(hr));
    hr = m_sensorScheduler->Init(this, m_ksControl);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::Initialize: sensor-settings scheduler 0x%08x",
                  static_cast<unsigned>(hr));

    WriteExtendedControls();
    m_windowWords[0] = 1;
    m_windowWords[1] = 1;
    m_windowMode = 0;
    m_window[0] = 0.0f;
    m_window[1] = 0.0f;
    m_window[2] = 1.0f;
    m_regionUpdateMode = 0;
    // The cast keeps the low 32 bits of the 64-bit capability.
    m_flashCapabilityWord = static_cast<UINT32>(m_flashCapability);
    m_flashCapabilityHigh = 0;

    // The companion and its exposure settings are needed in RGB-IR mode only; all other cameras
    // are finished here.
    if (!IsRgbIrMode())
        return result;
    hr = CreateIrCompanion();
    if (FAILED(hr))
        return failureExit(hr);
    ReadRgbIrAeSettings();
    return result;
}

// A value outside its range is ignored, not clamped, and the default stays. The highest values
// accepted are 3, 100, 255 and 20.
void CAdvCI3A::ReadRgbIrAeSettings()
{
    DWORD value = 0;
    if (ReadPresent(kSettingRGBIRAESolution, &value) && value < 4)
        StoreRgbIrAeSolution(value);
    if (ReadPresent(kSettingRGBIRAEPercentileTarget, &value) && value < 101)
        m_rgbIrAe[0] = value;
    if (ReadPresent(kSettingRGBIRAEMaxValue, &value) && value < 256)
        m_rgbIrAe[1] = value;
    if (ReadPresent(kSettingRGBIRAEClipGain, &value) && value < 21)
        m_rgbIrAe[2] = value;
}

// Takes everything down in an order that follows who uses whom: callbacks first because they were
// started with this object, then the scheduler and the companion, then whatever needs the driver
// control, and the control itself after its last use. Pointers are cleared as it goes, so the
// destructor can call it again after an explicit call.
void CAdvCI3A::FinalRelease()
{
    CTraceScope scope("CAdvCI3A::FinalRelease");
    ReleaseCallbacks();
    // This is the scheduler's own Release; the unique_ptr keeps owning the object.
    if (m_sensorScheduler != nullptr)
        m_sensorScheduler->Release();
    DestroyIrCompanion();
    if (m_ksControl != nullptr)
    {
        // The driver holds event handles from m_events, so it has to let go of them before the
        // handles are closed further down.
        EnableDriverEvents(false);
        // The library instances point into the tuning records: they go first.
        DeinitUlo();
        ReleaseTuning();
        SendPrivacyRelease();
        m_ksControl->Release();
        m_ksControl = nullptr;
        FreeWorkBuffers();
        FreeExposureHistory();
    }
    for (UINT32 i = 0; i < 3; ++i)
    {
        if (m_events[i] != nullptr)
        {
            CloseHandle(m_events[i]);
            m_events[i] = nullptr;
        }
        memset(&m_eventData[i], 0, sizeof(m_eventData[i]));
    }
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    // The objects can only be destroyed by the functions that belong to them, so the table must
    // still be registered at this point. m_cp goes last because HDR and ULL were created with it.
    if (features != nullptr)
    {
        if (m_hidSensorService != nullptr)
            features->destroyHidSensorService(m_hidSensorService);
        if (m_hdr != nullptr)
            features->destroyHDR(m_hdr);
        if (m_ull != nullptr)
            features->destroyULL(m_ull);
        if (m_cp != nullptr)
            features->destroyCP(m_cp);
    }
    m_hidSensorService = nullptr;
    m_hdr = nullptr;
    m_ull = nullptr;
    m_cp = nullptr;
    m_ispSettingsQueue.Free();
    if (m_nvm != nullptr)
    {
        m_nvm->Free();
        delete m_nvm;
        m_nvm = nullptr;
    }
    m_currentConfigTail = nullptr;
    m_pendingConfigTail = nullptr;
    free(m_gyroSamples);
    free(m_accelerometerSamples);
    free(m_deviceMotion);
    m_gyroSamples = m_accelerometerSamples = m_deviceMotion = nullptr;
    m_released = true;
}

// Each callback is stopped before its reference is dropped, as Start gave it a pointer to this
// controller. Also used to undo a half-finished InitializeMFAsyncCallback.
void CAdvCI3A::ReleaseCallbacks()
{
    if (m_workQueueCallback != nullptr)
    {
        m_workQueueCallback->Stop();
        m_workQueueCallback->Release();
        m_workQueueCallback = nullptr;
    }
    if (m_timerCallback != nullptr)
    {
        m_timerCallback->Stop();
        m_timerCallback->Release();
        m_timerCallback = nullptr;
    }
}

// Starts the two callbacks and passes the queue on to the motion sensors and the companion, both
// of which exist only after Initialize. 0xFFFFFFFF marks a queue or priority not set yet, so the
// first call decides the stored pair: after (5, 1), a call with (7, 2) leaves 5 and 1 stored but
// hands 7 to the motion sensors. Failures of those two parties are traced and do not change the
// result.
HRESULT CAdvCI3A::InitializeMFAsyncCallback(UINT32 queue, UINT32 priority)
{
    CTraceScope scope("CAdvCI3A::InitializeMFAsyncCallback");
    if (m_queue == 0xFFFFFFFF)
        m_queue = queue;
    if (m_priority == 0xFFFFFFFF)
        m_priority = priority;
    DWORD mask = 0;
    if (ReadPresent(kSettingEnableDeadlineDriven, &mask))
        Ctrl3AGlobals().deadlineDrivenMask = mask;
    HRESULT hr = S_OK;
    if (m_workQueueCallback == nullptr)
    {
        m_workQueueCallback = new (std::nothrow) C3AWorkQueueAsyncCallback(m_queue, m_priority);
        hr = m_workQueueCallback != nullptr ? m_workQueueCallback->Start(this) : E_POINTER;
    }
    // The timer callback is attempted only after the work-queue callback has succeeded. If either
    // fails both are released, so a later call starts again from nothing.
    if (SUCCEEDED(hr) && m_timerCallback == nullptr)
    {
        m_timerCallback = new (std::nothrow) CTimerAsyncCallback();
        hr = m_timerCallback != nullptr ? m_timerCallback->Start(this) : E_POINTER;
    }
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitializeMFAsyncCallback: 0x%08x", static_cast<unsigned>(hr));
        ReleaseCallbacks();
        return hr;
    }
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    // The motion sensors are created on queues of their own over this one; without them none is ever made.
    if (m_hidSensorService != nullptr && features != nullptr && features->setHidSensorWorkQueue != nullptr)
    {
        const HRESULT hid = features->setHidSensorWorkQueue(m_hidSensorService, queue);
        if (FAILED(hid))
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitializeMFAsyncCallback: motion sensors 0x%08x",
                      static_cast<unsigned>(hid));
    }
    // The companion gets this call's queue and priority, not the stored ones.
    if (m_irCompanion != nullptr && features != nullptr)
    {
        const HRESULT ir = features->initializeIRCallback(m_irCompanion, queue, priority);
        if (FAILED(ir))
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitializeMFAsyncCallback: IR companion 0x%08x",
                      static_cast<unsigned>(ir));
    }
    return hr;
}

// The handle stays owned by this object and is closed by FinalRelease, so callers must not close
// it or keep it longer. An index above 2 gives null.
HANDLE CAdvCI3A::GetEvent(UINT32 index)
{
    return index < 3 ? m_events[index] : nullptr;
}

// Maps the capture mode to one bit of the mask: mode 0 to 4, mode 1 to 8, mode 2 to 1 or 2. In
// mode 2 bit 1 is picked only when the mode value is 0 and the mask has that bit, otherwise bit 2
// decides. So mask 1 in mode 2 answers true for value 0 and false for value 3. Mask 255 answers
// true even for modes without a bit.
bool CAdvCI3A::UseDeadline()
{
    const UINT32 m = m_lppMask;
    if (m == 0)
        return false;
    UINT32 bit = 0;
    if (m_captureMode == 0)
        bit = 4;
    else if (m_captureMode == 1)
        bit = 8;
    else if (m_captureMode == 2)
        bit = (m_captureModeValue == 0 && (m & 1) != 0) ? 1 : 2;
    const bool use = ((bit != 0 && (m & bit) != 0)) || m == 255;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::UseDeadline: mask 0x%x mode %u -> %d", m, m_captureMode, use ? 1 : 0);
    return use;
}

// Runs when the settle time is over. The notification goes out at once unless the region is valid
// and a settle was requested; then it is only marked as pending. The flags are read and written
// under the lock so that both decisions see one state.
void CAdvCI3A::OnTimer1()
{
    EnterCriticalSection(&m_mainLock);
    m_settleTimer = 0;
    if (m_regionValid == 0 || m_settleRequested == 0)
        SendUpdateNotification(2);
    else
        m_settlePending = 1;
    LeaveCriticalSection(&m_mainLock);
}

// Static entry point that takes the controller's lock around OnMediaTypeChange, which takes none
// itself. Direct callers of that method must hold m_mainLock, as GetLastMediaTypeChange reads the
// same record under it.
HRESULT CAdvCI3A::CallLocked(CAdvCI3A *pController, const GUID *pCategory, IMFMediaType *pType, UINT32 state, BYTE flag)
{
    if (pController == nullptr)
        return E_POINTER;
    EnterCriticalSection(&pController->m_mainLock);
    const HRESULT hr = pController->OnMediaTypeChange(pCategory, pType, state, flag);
    LeaveCriticalSection(&pController->m_mainLock);
    return hr;
}

HRESULT CAdvCI3A::OnMediaTypeChange(const GUID *pCategory, IMFMediaType *pType, UINT32 state, BYTE flag)
{
    MediaTypeChange change;
    if (pCategory != nullptr)
        change.category = *pCategory;
    if (pType != nullptr)
    {
        UINT64 size = 0;
        if (SUCCEEDED(pType->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        {
            // The attribute packs the width into the high half and the height into the low half:
            // 0x0000078000000438 is 1920 by 1080.
            change.width = static_cast<UINT32>(size >> 32);
            change.height = static_cast<UINT32>(size);
        }
        pType->GetGUID(MF_MT_SUBTYPE, &change.subtype);
    }
    change.state = state;
    change.flag = flag;
    m_lastChange = change;
    ++m_mediaTypeChanges;
    ++m_calls;
    // A null type is recorded and counted like any other change but goes no further, and the
    // answer is S_OK.
    return pType != nullptr ? SetStreamMediaType(pCategory, pType, state, flag) : S_OK;
}

CAdvCI3A::MediaTypeChange CAdvCI3A::GetLastMediaTypeChange() const
{
    EnterCriticalSection(&m_mainLock);
    const MediaTypeChange change = m_lastChange;
    LeaveCriticalSection(&m_mainLock);
    return change;
}

void CAdvCI3A::SetPsysDumpControls(const UINT32 words[4])
{
    for (int i = 0; i < 4; ++i)
        m_dumpControls[i] = words[i];
    // The raw-pin dump settings: flags, interval, first frame, count.
    SetDumpSettings(words[0], words[1], words[2], words[3]);
    ++m_calls;
}

// The array must have 8 entries, of which any may be null; a null array clears all slots. The
// pointers are stored without taking a reference, so the callbacks must outlive their use here.
void CAdvCI3A::SetClassCallbacks(IClassCallback *const *ppCallbacks)
{
    for (UINT32 i = 0; i < 8; ++i)
        m_callbacks[i] = ppCallbacks != nullptr ? ppCallbacks[i] : nullptr;
}

// An empty slot is reported like an index out of range, with E_INVALIDARG.
HRESULT CAdvCI3A::FireClassCallback(UINT32 index, void *pArg)
{
    if (index >= 8 || m_callbacks[index] == nullptr)
        return E_INVALIDARG;
    return m_callbacks[index]->Call(pArg);
}

HRESULT CAdvCI3A::InitIspSettingsQueue(void *pControl)
{
    return m_ispSettingsQueue.Init(this, pControl, kIspMaxEntries, &m_streamRecord);
}

// A null window changes the mode but keeps the previous coordinates; the change flags are raised
// in both cases. Only modes 0 and 1 are remembered in m_lastWindowMode, so another mode leaves the
// last of those two in place.
void CAdvCI3A::SetDigitalWindow(UINT32 mode, const float window[3])
{
    m_windowMode = mode;
    if (window != nullptr)
        std::memcpy(m_window, window, sizeof(m_window));
    m_windowChanged = 1;
    m_regionUpdateMode = 2;
    // The stabilised streams map their crop through the new window on their next update.
    m_digitalWindowPending = 1;
    if (mode == 0 || mode == 1)
        m_lastWindowMode = mode;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetDigitalWindow: mode %u {%f, %f, %f}", mode, m_window[0], m_window[1],
              m_window[2]);
}

const GUID *CategoryOfStreamKind(UINT32 kind);

bool CAdvCI3A::QueueCaptureSettings(const void *pBody, UINT32 size, const GUID *category, IMFMediaType *mediaType,
                                    UINT32 streamId, UINT32 state)
{
    // The driver's stream settings are one whole block; anything shorter or longer is not a configuration.
    if (pBody == nullptr || size != sizeof(m_pendingConfig))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::QueueCaptureSettings: stream %u settings of %u bytes refused", streamId,
                  size);
        return false;
    }
    // The count of kinds serves as the value for no match. A null category skips the search and so
    // ends up there as well.
    UINT32 kind = kConfiguredStreamKinds;
    for (UINT32 k = 0; k < kConfiguredStreamKinds && category != nullptr; ++k)
        if (const GUID *known = CategoryOfStreamKind(k); known != nullptr && *known == *category)
            kind = k;
    UINT32 configuration[kStreamConfigWords] = {};
    {
        // The guard covers the copy into the pending block, the copy on to the current one and the
        // read of the frame rate, so all three belong to the same settings. It is left before
        // ConfigureStream is called.
        ScopedCriticalSection lock(&m_mainLock);
        ++m_captureSettings;
        SetPendingCameraConfig(static_cast<const BYTE *>(pBody));
        std::memcpy(m_currentConfig, m_pendingConfig, sizeof(m_currentConfig));
        // The stream's frame rate leads its configuration.
        configuration[0] = m_currentConfig[CAMERA_CONFIG_FRAME_RATE];
    }
    if (kind >= kConfiguredStreamKinds)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::QueueCaptureSettings: stream %u of no stream kind", streamId);
        // The settings are already stored at this point, so the call still counts as accepted;
        // only the stream configuration is skipped.
        return true;
    }
    ConfigureStream(configuration, mediaType, kind, 0, state, 0, kind == 2 ? 1 : 0, kind == 0 ? 1 : 0, 0);
    return true;
}
