// The stream media types the transform opens, their format codes, the output format code the ISP configuration
// updates hand the ISP-control layer, the preset ISP configuration of a pipe, and the small accessors of the
// tuning file and the sensor hold.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/CpfStore.h"

#include <platform/mf_guids.h>

#include <cstring>

namespace
{
// The further pin categories of the transform's streams.
DEFINE_GUID(kCategoryRaw, 0x2172F3C4, 0x205A, 0x4A61, 0x9C, 0x5B, 0x2A, 0xFF, 0x7C, 0x84, 0x2E, 0xFA);
DEFINE_GUID(kCategoryFour, 0x4D9560D7, 0x4C23, 0x4831, 0xBE, 0x9E, 0x07, 0x5D, 0x1E, 0x2F, 0x5F, 0x02);
DEFINE_GUID(kCategoryEight, 0x888C4105, 0xB328, 0x4ED6, 0xA3, 0xCA, 0x2F, 0xF4, 0xC0, 0x3A, 0x9F, 0x33);
DEFINE_GUID(kCategoryNine, 0x60E13842, 0x8ECC, 0x4B71, 0xB6, 0x8C, 0xA3, 0xC7, 0xF2, 0x72, 0x46, 0xA2);

constexpr ULONG kSensorPropertyHold = 14;
constexpr UINT32 kSensorHoldSize = 84;
constexpr UINT32 kFormatNv12 = 2;
constexpr UINT32 kFormatNv12Alternative = 10;
constexpr UINT32 kFormatYuy2 = 5;
constexpr UINT32 kFormatP010 = 15;
constexpr UINT32 kSensorClassDualOutput = 13;
constexpr UINT32 kSpecialOutputCode = 224;

const AdvCIHdrQueries *g_hdrQueries = nullptr;

struct CategoryKind
{
    const GUID *category;
    UINT32 kind;
};
const CategoryKind kCategoryKinds[] = {
    {&PINNAME_VIDEO_PREVIEW, 0}, {&PINNAME_VIDEO_CAPTURE, 1}, {&PINNAME_IMAGE, 2}, {&kCategoryRaw, 6},
    {&kCategoryFour, 7},         {&kCategoryEight, 8},        {&kCategoryNine, 9},
};

// The stream kind of a pin category; false for a category the controller keeps no format of.
bool KindOfCategory(const GUID *category, UINT32 *kind)
{
    if (category == nullptr)
        return false;
    for (const CategoryKind &entry : kCategoryKinds)
        if (*entry.category == *category)
        {
            *kind = entry.kind;
            return true;
        }
    return false;
}

// The output format code of a P010 stream from its transfer function.
UINT32 HdrOutputCode(UINT32 transfer)
{
    switch (transfer)
    {
    case 15:
        return 64;
    case 16:
        return 96;
    default: // 13 and any other
        return 80;
    }
}
} // namespace

void SetAdvCIHdrQueries(const AdvCIHdrQueries *queries)
{
    g_hdrQueries = queries;
}

const AdvCIHdrQueries *GetAdvCIHdrQueries()
{
    return g_hdrQueries;
}

// The pin category of a stream kind, for the stream configuration's format entry; null for a kind without one.
const GUID *CategoryOfStreamKind(UINT32 kind)
{
    for (const CategoryKind &entry : kCategoryKinds)
        if (entry.kind == kind)
            return entry.category;
    return nullptr;
}

HRESULT CAdvCI3A::SetStreamMediaType(const GUID *category, IMFMediaType *mediaType, UINT32 value, BYTE selector)
{
    UINT32 kind = 0;
    if (!KindOfCategory(category, &kind))
        return E_FAIL;
    if (selector > 1 || mediaType == nullptr)
        return selector > 1 ? E_INVALIDARG : E_POINTER;
    UINT64 frameSize = 0;
    if (FAILED(mediaType->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)))
        frameSize = 0;
    StreamFormatEntry &entry = m_formatTables[selector][kind];
    entry.width = static_cast<UINT32>(frameSize >> 32);
    entry.height = static_cast<UINT32>(frameSize);
    entry.value = value;
    GUID subtype = GUID_NULL;
    HRESULT hr = mediaType->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (FAILED(hr))
        return E_FAIL;
    const bool nv12 = subtype == MFVideoFormat_NV12;
    m_outputFormatCode = 0;
    if (IsSpecialCameraKind())
        m_outputFormatCode =
            kSpecialOutputCode +
            (m_sensorClass == kSensorClassDualOutput && (kind == 0 || kind == 1 || (kind == 2 && nv12)) ? 2 : 0);
    if (nv12)
        entry.formatCode = kind < kFormatModeKinds && m_formatModes[kind] == 2 && m_nv12Variant == 0
                               ? kFormatNv12Alternative
                               : kFormatNv12;
    else if (subtype == MFVideoFormat_YUY2)
        entry.formatCode = kFormatYuy2;
    else if (subtype == MFVideoFormat_P010)
    {
        entry.formatCode = kFormatP010;
        UINT32 transfer = 0;
        hr = mediaType->GetUINT32(MF_MT_TRANSFER_FUNCTION, &transfer);
        if (SUCCEEDED(hr))
            m_outputFormatCode = HdrOutputCode(transfer);
        else
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::SetStreamMediaType: no transfer function 0x%08x",
                      static_cast<unsigned>(hr));
    }
    if (kind <= 2)
        m_formatCurrent[selector] = entry;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetStreamMediaType: kind %u table %u %ux%u code %u output %u", kind, selector,
              entry.width, entry.height, entry.formatCode, m_outputFormatCode);
    return hr;
}

void CAdvCI3A::UpdateFrameFormat()
{
    for (UINT32 kind = 0; kind < kFormatModeKinds; ++kind)
        for (StreamFormatEntry(&table)[kFormatTableEntries] : m_formatTables)
        {
            UINT32 &code = table[kind].formatCode;
            if (m_formatModes[kind] == 1 && code == kFormatNv12Alternative)
                code = kFormatNv12;
            else if (m_formatModes[kind] == 2 && m_nv12Variant == 0 && code == kFormatNv12)
                code = kFormatNv12Alternative;
        }
    const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
    if (m_irCompanion != nullptr && features != nullptr && features->updateIRFrameFormat != nullptr)
        features->updateIRFrameFormat(m_irCompanion);
}

void CAdvCI3A::SetStreamFormatMode(UINT32 kind, UINT32 mode)
{
    if (kind <= 2)
        m_formatModes[kind] = mode;
    else if (kind == 4 && IsRgbIrMode())
    {
        // The infrared stream's mode is the companion's stream kind.
        const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
        if (m_irCompanion != nullptr && features != nullptr && features->setIRStreamKind != nullptr)
            features->setIRStreamKind(m_irCompanion, kind, mode);
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::SetStreamFormatMode: kind %u mode %u", kind, mode);
}

UINT32 CAdvCI3A::GetOutputFormatCode(UINT32 mode, bool special, bool jpeg) const
{
    const UINT32 twice = 2 * mode;
    if (special)
        return kSpecialOutputCode + (m_sensorClass == kSensorClassDualOutput ? twice : 0);
    UINT32 code = 0;
    switch (m_sensorClass)
    {
    case 0:
        code = twice;
        break;
    case 1:
        code = 32 + twice;
        break;
    case 2:
        code = 48 + twice;
        break;
    case 3:
        code = 128;
        break;
    case 4:
        code = 224;
        break;
    case 5:
        code = 240;
        break;
    case 6:
        code = 64 + twice;
        break;
    case 7:
        code = 80 + twice;
        break;
    case 8:
        code = 96 + twice;
        break;
    case 9:
        code = 100 + twice;
        break;
    case 10:
        code = 81 + twice;
        break;
    case 11:
        code = 97 + twice;
        break;
    case 12:
        code = 101 + twice;
        break;
    default:
        break;
    }
    if (jpeg && m_sensorClass != 0 && GetUllCaptureWord() == 0)
        code = 32;
    return code;
}

namespace
{
struct StillSubtype
{
    HRESULT hr = S_OK;
    bool present = false;
    bool nv12 = false;
    bool jpeg = false;
};

StillSubtype ReadStillSubtype(IMFMediaType *still)
{
    StillSubtype s;
    if (still == nullptr)
        return s;
    GUID subtype = GUID_NULL;
    s.hr = still->GetGUID(MF_MT_SUBTYPE, &subtype);
    s.present = SUCCEEDED(s.hr);
    s.nv12 = s.present && subtype == MFVideoFormat_NV12;
    s.jpeg = s.present && subtype == MFImageFormat_JPEG;
    return s;
}

bool HdrOn(CAdvCIHDR *hdr)
{
    const AdvCIHdrQueries *q = GetAdvCIHdrQueries();
    if (hdr == nullptr || q == nullptr)
        return false;
    return (q->isEnabled != nullptr && q->isEnabled(hdr)) ||
           (q->isCaptureStarted != nullptr && q->isCaptureStarted(hdr));
}
} // namespace

UINT32 CAdvCI3A::GetModuleOutputFormatCode(UINT32 useCase) const
{
    const StillSubtype still = ReadStillSubtype(m_stillMediaType);
    if (useCase <= 1)
        return still.nv12 || still.jpeg ? 50 : m_outputFormatCode;
    if (useCase <= 5)
        return HdrOn(m_hdr) || still.jpeg ? 32 : 50;
    return m_outputFormatCode;
}

HRESULT CAdvCI3A::SelectOutputFormatCode(UINT32 useCase)
{
    const StillSubtype still = ReadStillSubtype(m_stillMediaType);
    if (FAILED(still.hr))
        return still.hr;
    UINT32 mode = 0;
    bool jpeg = false;
    if (useCase <= 1)
        mode = still.nv12 || still.jpeg ? 1 : 0;
    else if (useCase <= 5)
    {
        if (HdrOn(m_hdr))
            mode = GetUllCaptureWord();
        else if (still.jpeg)
        {
            mode = GetUllCaptureWord();
            jpeg = true;
        }
        else
        {
            OnStillConfiguration();
            mode = 1;
        }
    }
    m_jpegStill = jpeg ? 1 : 0;
    m_outputFormatCode = GetOutputFormatCode(mode, IsSpecialCameraKind(), jpeg);
    static const char *const dualNames[] = {"OV8865", "OV13858", nullptr};
    static const char *const dualModules[] = {"QHWX0191", "QHWX0201", "QHWX0211", "QHWX0221",
                                              "QHWX0261", "QHWX0341", "QHWX0431", nullptr};
    if (IsOV5693Module() || SensorIs(dualNames, dualModules))
        m_outputFormatCode = GetModuleOutputFormatCode(useCase);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::SelectOutputFormatCode: use case %u mode %u code %u", useCase, mode,
              m_outputFormatCode);
    return S_OK;
}

void CAdvCI3A::UpdateDvsActive()
{
    const UINT32 useCase = m_currentConfig[0];
    const UINT32 active = (useCase == 2 || useCase == 5) && m_streamRecord.frameRate < 60 && m_dvsEnabled != 0;
    if (active == m_dvsActive)
        return;
    m_dvsActive = active;
    // The video stream's object stabilises while the activity holds.
    const AdvCIDvsOps *ops = GetAdvCIDvsOps();
    CAdvCIDvs *dvs = GetDvs(0);
    if (dvs != nullptr && ops != nullptr && ops->setStabilisationEnabled != nullptr)
        ops->setStabilisationEnabled(dvs, active);
}

void CAdvCI3A::UpdateStillDvsFlag()
{
    m_stillDvs = m_dvsEnabled != 0 ? 1 : 0;
}

void CAdvCI3A::MarkDvsStreamChanged(UINT32 kind)
{
    UpdateDvsActive();
    if (kind < kDvsStreamKinds)
        m_dvsGeometryChanged[kind] = 1;
    if (kind == 1)
        m_dvsGeometryChanged[3] = 1;
}

HRESULT CAdvCI3A::UpdateISP(UINT32 pipe, const GUID *category, IMFMediaType *mediaType, UINT32 value, BYTE selector)
{
    EnterCriticalSection(&m_mainLock);
    memcpy(m_currentConfig, m_pendingConfig, sizeof(m_currentConfig));
    const UINT32 kind = pipe <= 3 ? pipe + 1 : 0;
    if (kind == 0)
    {
        InterlockedExchange(&m_tnrReset, 1u);
        m_tnr7Lists[0] = {};
        m_peloxList = {};
        // The face regions map through the geometry of the video stream's new setup.
        BuildStreamGeometry(m_currentConfig, &m_faceGeometry);
    }
    for (UINT32 &flag : m_freshOutput[kind])
        flag = 1;
    m_ispUpdatePending = 1;
    MarkDvsStreamChanged(kind);
    const HRESULT hr = SetStreamMediaType(category, mediaType, value, selector);
    ApplyISPResult(1);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::UpdateISP: pipe %u kind %u 0x%08x", pipe, kind, static_cast<unsigned>(hr));
    LeaveCriticalSection(&m_mainLock);
    return hr;
}

HRESULT CAdvCI3A::ClearSensorProperty14()
{
    m_exposureHold = 0;
    if (GetPrivateControlMode() != 1)
        return S_OK;
    BYTE zeros[kSensorHoldSize] = {};
    const HRESULT hr = SetDriverProperty(KSPROPSETID_OrvexSensor, kSensorPropertyHold, zeros, sizeof(zeros), false);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ClearSensorProperty14: 0x%08x", static_cast<unsigned>(hr));
    return hr;
}

TuningRecordSet *CAdvCI3A::GetTuningRecords() const
{
    return GetTuningFile() != nullptr ? GetTuningFileRecords(GetTuningFile()) : nullptr;
}

ka_binary_data *CAdvCI3A::GetTuningBlob() const
{
    return GetTuningFile() != nullptr ? GetTuningFileBlob(GetTuningFile()) : nullptr;
}
