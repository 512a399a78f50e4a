// Stream configuration from the MFT (frame duration, tuning records, format entry, intrinsics) and the digital
// window's crop rectangle for the stabilised streams.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/AdvCITuning.h"

#include <platform/mf_guids.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The pin category of a stream kind (AdvCI3AFormats.cpp); null for a kind without one.
const GUID *CategoryOfStreamKind(UINT32 kind);

namespace
{
// The stream kind of an RGB-IR camera's infrared stream.
constexpr UINT32 kIrStreamKind = 4;
} // namespace

void CAdvCI3A::ConfigureStream(const UINT32 *configuration, IMFMediaType *mediaType, UINT32 kind, UINT64 time,
                               UINT32 value, BYTE flag, UINT32 stillFlag, UINT32 previewFlag, UINT32 lastFlag)
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ConfigureStream: kind %u time %llu still %u preview %u last %u", kind,
              static_cast<unsigned long long>(time), stillFlag, previewFlag, lastFlag);
    if (configuration == nullptr || kind >= kConfiguredStreamKinds)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ConfigureStream: no configuration for kind %u", kind);
        return;
    }
    ScopedCriticalSection lock(&m_mainLock);
    std::memcpy(m_configuredStreams[kind], configuration, sizeof(m_configuredStreams[kind]));
    const UINT32 rate = configuration[0];
    if (rate != 0)
        m_streamRecord.frameRate = rate;
    const UINT32 code = m_currentConfig[0];
    const bool fixed =
        rate > 30 || m_aePriority == 0 || ((code == 2 || code == 5 || code == 8) && m_variableFrameRate == 0);
    SetFrameDuration(fixed ? 1 : 0);

    if (m_tuning != nullptr)
    {
        UINT32 changes = 0;
        if (SUCCEEDED(m_tuning->SelectRecords(m_currentConfig, &changes, -1)) && changes != 0)
        {
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ConfigureStream: tuning records changed 0x%x", changes);
            RequestInstanceRebuild(changes);
            RunUlo(0);
        }
    }

    // An RGB-IR camera's IR stream configures the IR companion, whose format is the preview's.
    if (kind == kIrStreamKind && IsRgbIrMode())
    {
        const AdvCIFeatureTable *features = GetAdvCIFeatureTable();
        if (m_irCompanion != nullptr && features != nullptr && features->applyIRCaptureSettings != nullptr)
            features->applyIRCaptureSettings(m_irCompanion, reinterpret_cast<const BYTE *>(m_currentConfig),
                                             PINNAME_VIDEO_PREVIEW, mediaType, value, flag,
                                             static_cast<BYTE>(previewFlag != 0 ? 1 : 0));
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ConfigureStream: IR stream to the companion %p", m_irCompanion);
    }
    const GUID *category = CategoryOfStreamKind(kind);
    if (category != nullptr && mediaType != nullptr)
    {
        const HRESULT hr = SetStreamMediaType(category, mediaType, value, flag);
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::ConfigureStream: format entry 0x%08x", static_cast<unsigned>(hr));
    }
    for (UINT32 &fresh : m_freshOutput[kind])
        fresh = 1;
    m_ispUpdatePending = 1;
    MarkDvsStreamChanged(kind);
    ConfigureStreamIntrinsics(kind, true);
}

void CAdvCI3A::UpdateDvsCropWindow(const float *window, const UINT32 inputSize[2], const UINT32 crop[4], UINT32 kind)
{
    if (window == nullptr || inputSize == nullptr || crop == nullptr || kind >= kDvsStreamKinds)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::UpdateDvsCropWindow: no window for kind %u", kind);
        return;
    }
    const UINT32 width = inputSize[0], height = inputSize[1];
    // Margins wider than the input leave no usable area rather than wrapping round.
    const UINT64 marginsX = static_cast<UINT64>(crop[0]) + crop[2];
    const UINT64 marginsY = static_cast<UINT64>(crop[1]) + crop[3];
    const UINT32 w = marginsX < width ? width - static_cast<UINT32>(marginsX) : 0;
    const UINT32 h = marginsY < height ? height - static_cast<UINT32>(marginsY) : 0;
    auto toPixel = [](float v) { return std::isfinite(v) && v > 0.0f ? static_cast<UINT32>(v) : 0u; };
    const float originX = window[0], originY = window[1], size = window[2];
    UINT32 rect[4];
    rect[0] = toPixel(static_cast<float>(w) * originX + static_cast<float>(crop[0]));
    rect[2] = toPixel(static_cast<float>(w) * size + static_cast<float>(rect[0]));
    rect[1] = toPixel(static_cast<float>(h) * originY + static_cast<float>(crop[1]));
    rect[3] = toPixel(static_cast<float>(h) * size + static_cast<float>(rect[1]));

    UINT32 *stored = m_dvsCropRect[kind];
    m_dvsCropChanged = std::memcmp(stored, rect, sizeof(rect)) != 0 ? 1 : 0;
    std::memcpy(stored, rect, sizeof(rect));
    m_window[0] = originX;
    m_window[1] = originY;
    m_window[2] = size;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::UpdateDvsCropWindow: kind %u rect %u,%u,%u,%u changed %u", kind, rect[0],
              rect[1], rect[2], rect[3], m_dvsCropChanged);

    // A small window against the right edge keeps six pixels inside it.
    if (rect[2] + 7 > width && size < 0.5f && width >= 6 && rect[2] > width - 6)
    {
        const UINT32 shift = std::min(rect[2] - (width - 6), rect[0]);
        rect[0] -= shift;
        rect[2] -= shift;
    }

    CAdvCIDvs *dvs = GetDvs(kind);
    const AdvCIDvsOps *ops = GetAdvCIDvsOps();
    if (dvs == nullptr || ops == nullptr || ops->setCropRect == nullptr)
        return;
    if (ops->setCropRect(dvs, rect) == 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::UpdateDvsCropWindow: kind %u crop refused, full view again", kind);
        m_window[0] = 0.0f;
        m_window[1] = 0.0f;
        m_window[2] = 1.0f;
    }
}
