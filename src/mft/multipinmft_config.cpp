// What the transform learns of its camera before it builds anything: the driver's records and the settings.
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "common/bytefields.h"

#include <cstring>
#include <cwchar>

namespace
{

constexpr ULONG kModuleInfoId = 4;
constexpr ULONG kSensorModeId = 11;
constexpr ULONG kPlatformId = 12;
constexpr ULONG kDriverNodeId = 18;
constexpr ULONG kCapturePurposeId = 24;
constexpr ULONG kFeatureFlagId = 26;
constexpr ULONG kDriverNode = 59;
constexpr size_t kPlatformAnswerSize = 640;
constexpr size_t kPlatformRecordOffset = 28;
constexpr size_t kRegistryPathOffset = 120;
constexpr size_t kWireChars = 260;

const wchar_t kFdKeyA[] = L"SYSTEM\\ControlSet001\\Services\\camera\\Parameters";
const wchar_t kFdKeyB[] = L"SYSTEM\\ControlSet001\\Services\\camera\\YOQA\\config";
const wchar_t kFdKeyRoot[] = L"SYSTEM\\ControlSet001\\Services\\camera";
const wchar_t kFdChild[] = L"YOQA\\config";

} // namespace

HRESULT CMultipinMft::ReadDriverRecord(REFGUID set, ULONG id, void *data, ULONG size, const KSP_NODE *node)
{
    if (!m_ikscontrol)
        return E_POINTER;
    KSP_NODE property{};
    if (node != nullptr)
        property = *node;
    property.Property.Set = set;
    property.Property.Id = id;
    property.Property.Flags = KSPROPERTY_TYPE_GET;
    std::memset(data, 0, size);
    ULONG returned = 0;
    return m_ikscontrol->KsProperty(&property.Property, node != nullptr ? sizeof(KSP_NODE) : sizeof(KSPROPERTY), data,
                                    size, &returned);
}

HRESULT CMultipinMft::GetModuleInfo()
{
    CTraceScope scope("CMultipinMft::GetModuleInfo");
    BYTE module[sizeof(m_moduleInfo)];
    HRESULT hr = ReadDriverRecord(DMFT_DRIVER_PROPSET, kModuleInfoId, module, sizeof(module));
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::GetModuleInfo module information read failed 0x%08x",
                  static_cast<unsigned>(hr));
        return hr;
    }
    std::memcpy(m_moduleInfo, module, sizeof(m_moduleInfo));
    m_moduleInfo[31] = 0;
    m_moduleInfo[95] = 0;
    m_moduleInfo[159] = 0;
    m_moduleInfo[166 + 2 * kWireChars - 2] = 0;
    m_moduleInfo[166 + 2 * kWireChars - 1] = 0;
    WCHAR directory[kWireChars];
    LoadWireText(m_moduleInfo, 166, kWireChars, directory);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::GetModuleInfo %p config %s module %s sensor %s variant %u dir %ls",
              static_cast<void *>(this), GetConfigurationName(), GetModuleHardwareId(), GetSensorName(),
              m_moduleInfo[160], directory);

    BYTE sensorMode[sizeof(m_sensorMode)];
    hr = ReadDriverRecord(DMFT_DRIVER_PROPSET, kSensorModeId, sensorMode, sizeof(sensorMode));
    if (SUCCEEDED(hr))
    {
        std::memcpy(m_sensorMode, sensorMode, sizeof(m_sensorMode));
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::GetModuleInfo sensor mode %u %u %u %u", GetSensorModeWord(8),
                  GetSensorModeWord(12), GetSensorModeWord(16), GetSensorModeWord(20));
    }
    else
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::GetModuleInfo sensor mode read failed 0x%08x",
                  static_cast<unsigned>(hr));

    BYTE platform[kPlatformAnswerSize];
    hr = ReadDriverRecord(DMFT_DRIVER_PLATFORM_SET, kPlatformId, platform, sizeof(platform));
    if (SUCCEEDED(hr))
    {
        WCHAR path[kWireChars];
        LoadWireText(platform, kRegistryPathOffset, kWireChars, path);
        const WCHAR *from = std::wcsstr(path, L"SYSTEM");
        if (from == nullptr)
            from = std::wcsstr(path, L"BSPDRIVERS");
        if (from == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::GetModuleInfo registry path %ls names no settings key", path);
            return E_FAIL;
        }
        std::wcsncpy(g_RegistrySettingsKeyPath, from, MAX_PATH - 1);
        g_RegistrySettingsKeyPath[MAX_PATH - 1] = L'\0';
        DmftPlatformRecord &record = DmftGlobals().platform;
        std::memcpy(record.bytes, platform + kPlatformRecordOffset, sizeof(record.bytes));
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::GetModuleInfo settings key %ls unit %u platform %u",
                  g_RegistrySettingsKeyPath, record.UnitKind(), record.PlatformKind());
    }
    else
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::GetModuleInfo platform read failed 0x%08x",
                  static_cast<unsigned>(hr));

    KSP_NODE node{};
    node.NodeId = kDriverNode;
    UINT32 nodeFlag = 0;
    hr = ReadDriverRecord(DMFT_DRIVER_PROPSET, kDriverNodeId, &nodeFlag, sizeof(nodeFlag), &node);
    if (SUCCEEDED(hr))
    {
        m_driverNodeFlag = nodeFlag;
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::GetModuleInfo driver node flag %u", nodeFlag);
    }
    else
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::GetModuleInfo driver node read failed 0x%08x",
                  static_cast<unsigned>(hr));

    BYTE purpose = 0;
    hr = ReadDriverRecord(DMFT_DRIVER_PROPSET, kCapturePurposeId, &purpose, sizeof(purpose));
    if (SUCCEEDED(hr) && (purpose == 1 || purpose == 2))
        m_capturePurpose = purpose;
    else
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::GetModuleInfo capture purpose 0x%08x value %u not taken",
                  static_cast<unsigned>(hr), purpose);

    // A driver without the feature flag still has settings; its absence only leaves the flag as it was.
    BYTE feature = 0;
    hr = ReadDriverRecord(DMFT_DRIVER_PROPSET, kFeatureFlagId, &feature, sizeof(feature));
    if (SUCCEEDED(hr))
        m_driverFeatureFlag = feature != 0 ? 1 : 0;
    else
        DmftTrace(DMFT_TRACE_WARNING,
                  "CMultipinMft::GetModuleInfo feature flag read failed 0x%08x, settings still load",
                  static_cast<unsigned>(hr));
    return S_OK;
}

void CMultipinMft::SetDefaultFdConfig()
{
    DWORD value = 0;
    if (RegistrySettings::ReadMachineDword(kFdKeyA, L"DisableNewFD", &value) &&
        RegistrySettings::ReadMachineDword(kFdKeyB, L"FdConfig", &value) &&
        RegistrySettings::ReadMachineDword(kFdKeyB, L"FldImpl", &value) &&
        RegistrySettings::ReadMachineDword(kFdKeyB, L"SluvoFDType", &value))
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SetDefaultFdConfig face detection already configured");
        return;
    }
    auto traceFailure = [](LONG status, const wchar_t *name) {
        if (status != ERROR_SUCCESS)
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetDefaultFdConfig write of %ls failed %ld", name,
                      static_cast<long>(status));
    };
    traceFailure(RegistrySettings::WriteMachineDword(kFdKeyA, L"DisableNewFD", 0), L"DisableNewFD");
    DmftGlobals().disableNewFd = 0;
    RegistrySettings::CreateMachineKey(kFdKeyB);
    traceFailure(RegistrySettings::WriteMachineSubkeyDword(kFdKeyRoot, kFdChild, L"FldImpl", 4), L"FldImpl");
    traceFailure(RegistrySettings::WriteMachineSubkeyDword(kFdKeyRoot, kFdChild, L"SluvoFDType", 3), L"SluvoFDType");
    traceFailure(RegistrySettings::WriteMachineSubkeyDword(kFdKeyRoot, kFdChild, L"FdConfig", 2), L"FdConfig");
}

void CMultipinMft::GetRegistryConfig()
{
    CTraceScope scope("CMultipinMft::GetRegistryConfig");
    RegistrySettings *settings = RegistrySettings::Instance();
    if (settings == nullptr)
        return;
    settings->LoadAll();
    DmftProcessValues &g = DmftGlobals();
    if (g.platform.PlatformKind() == 17)
        SetDefaultFdConfig();

    // A missing setting leaves its destination as it stands; where another value applies it is set first.
    auto read = [settings](DWORD id, UINT32 &dest, bool asFlag) {
        DWORD value = 0;
        if (settings->GetValue(id, &value))
            dest = asFlag ? (value != 0 ? 1u : 0u) : value;
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::GetRegistryConfig setting %lu = %u", static_cast<unsigned long>(id),
                  dest);
    };
    auto readAs = [&read](DWORD id, UINT32 &dest, UINT32 absent, bool asFlag) {
        dest = absent;
        read(id, dest, asFlag);
    };
    DmftSettingCopies &s = m_settings;
    read(130, s.isysPinForRaw, false);
    read(131, s.isysPinForRaw2nd, false);
    read(132, s.isysPinForRawPdaf, false);
    read(58, s.enableLinearCaptureSurface, true);
    read(3, s.enableIsysMipiPin, true);
    read(4, s.enableRudHistoryParam, true);
    m_stillRateLimiter = 1;
    read(8, s.traceLevel, false);
    read(9, s.enable4K60FpsVideo, true);
    readAs(10, s.enable1080PHighFpsVideoDT, 1, true);
    read(11, g.enableDropRud, true);
    read(16, s.enableDmaPacking, true);
    read(17, s.dmaPackingBits, false);
    read(18, s.enablePipelineWorkQueue, true);
    read(25, s.enableCileTest, true);
    read(26, s.bypassISysEnable, false);
    readAs(19, s.enablePPG, 1, true);
    if (s.enablePPG == 1)
    {
        readAs(20, s.enableOTF, 1, true);
        read(21, s.enableOTFForRawSoc, true);
    }
    if (s.enableOTF == 1)
    {
        read(22, s.enableDualDest, true);
        readAs(55, s.disableOTFFor4KVideo, 0, true);
        s.enableAsyncExecutePipe = 1;
    }
    else
        readAs(23, s.enableAsyncExecutePipe, 1, true);
    readAs(27, s.vpLessEnable, 0, true);
    readAs(37, s.enableSharedEvent, 1, true);
    readAs(28, s.enableGC, 1, true);
    SetGraphParseSwitch(s.enableGC);
    if (s.enableGC == 1)
        readAs(29, g.enablePalSettingsInGC, 1, true);
    else
        g.enablePalSettingsInGC = 0;
    readAs(31, s.enablePostgdcV4, 0, true);
    g.enablePostgdcV4 = s.enablePostgdcV4;
    readAs(30, g.enablePalKernelDump, 0, true);
    readAs(32, g.readPdafStatsFromFile, 0, true);
    readAs(35, s.enableSdvPipeline, 0, true);
    read(36, g.enablePdafOsPin, true);
    read(44, s.enableHPPipe, true);
    g.enableHPPipe = s.enableHPPipe;
    readAs(45, g.enableSvePipe, 0, true);
    read(38, s.enableWarmStartOpt, true);
    read(39, s.enableSyncProcessing[0], true);
    s.enableSyncProcessing[1] = s.enableSyncProcessing[0];
    g.syncProcessing = s.enableSyncProcessing[0];
    read(40, s.enableOptimizationHint, true);
    readAs(48, g.verifyRgbIrWithNonRealSensor, 0, true);
    readAs(49, g.verifyRgbIrWithDravo, 0, true);
    readAs(50, g.verifyMonoIrWithNonRealSensor, 0, true);
    readAs(51, g.streamingToGenMode, 15, false);
    readAs(52, g.streamToGenBufferSize, 2160, false);
    read(54, s.enablePreviewFpsThreshold, true);
    readAs(46, g.enableMDPipe, 0, false);
    readAs(56, g.setFragmentToXos, 0, false);
    UINT32 externalTnr = 0;
    readAs(99, externalTnr, 0, false);
    g.externalTnrSwitch = externalTnr == 1 ? 1 : 0;
    g.externalTnrMode = (externalTnr == 10 || externalTnr == 11) ? externalTnr : 0;
    readAs(100, g.enableTnr7Dump, 0, false);
    readAs(106, g.enableTnr7ApuSerial, 1, false);
    readAs(101, g.enablePeloxTnrDump, 0, false);
    readAs(102, g.enableExtZoom, 0, false);
    readAs(115, g.enablePlexaPerfChecking, 0, false);
    readAs(103, g.enableExtScaling, 0, false);
    readAs(104, g.enableExtFlip, 0, false);
    readAs(105, g.enableGfxVpp, 0, false);
    readAs(107, g.enableDualStillPipeline, 1, false);
    readAs(59, g.enableGpuSofAlign, 0, false);
    readAs(111, g.stillTnrTriggerMode, 2, false);
    readAs(110, g.enableStillCopyFromVideo, 0, false);
    readAs(118, g.enableSaRudUloLock, 1, false);
    readAs(112, g.stillTnrTriggerCount, 5, false);
    readAs(116, g.useSwJpegEncoder, 0, false);
    readAs(96, g.disableNewFd, 1, true);
    readAs(113, g.stillTnr7usInvertedOrderCount, 2, false);
    read(124, s.enableRotation, true);
    UINT32 angle = 0;
    if (settings->GetValue(125, reinterpret_cast<DWORD *>(&angle)))
        m_rotation = s.enableRotation == 1 ? static_cast<INT32>(angle * 90) : 0;
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::GetRegistryConfig rotation %d", m_rotation);
    readAs(98, g.enableSensorOrient, 0, false);
    readAs(126, g.setMaxZoomFactor, 61, false);
    readAs(127, g.disableIcControl, 2, false);
    readAs(128, g.enableDeadlineDriven, 0, false);
}

bool CMultipinMft::IsPairedSensorModule() const
{
    struct Pair
    {
        const char *sensor;
        const char *modules[4];
    };
    static const Pair kPairs[] = {{"OV8865", {"QHWX0221", "QHWX0431", nullptr, nullptr}},
                                  {"OV5693", {"QHWX0220", "QHWX0260", "QHWX0340", "QHWX0430"}}};
    for (const Pair &pair : kPairs)
    {
        if (std::memcmp(GetSensorName(), pair.sensor, 7) != 0)
            continue;
        for (const char *module : pair.modules)
            if (module != nullptr && std::strcmp(GetModuleHardwareId(), module) == 0)
                return true;
    }
    return false;
}
