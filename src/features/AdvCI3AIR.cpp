#include "features/AdvCI3AIR.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/CpfStore.h"
#include "ctrl3a/SensorNvm.h"
#include "features/AdvCI3ALiveTune.h"
#include "features/AdvCIDvs.h"
#include "graph/gqmz_gcqueries.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/tuning/ka_cmc.h"

#include <platform/mf_attributes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr size_t kPlatformWordOffset = 28;
constexpr UINT32 kFormatNv12 = 2;
constexpr UINT32 kFormatLinearNv12 = 10;
constexpr UINT32 kFormatYuy2 = 5;
constexpr UINT32 kFormatWordSet = 226;
// The camera configuration's statistics-source word: non-zero when the statistics come with the request.
constexpr UINT32 kConfigStatisticsSource = 6;
// The camera configuration's sensor output size (width, height): words 6 and 7 of its sub-record.
constexpr UINT32 kConfigSensorOutputSize = CAdvCI3ABase::CFG_SUB_RECORD + 6;
// The stream parameters' embedded-data switch.
constexpr UINT32 kParamsEmbeddedData = 46;
// The sensor's crop of the pixel array: its left and top margins.
constexpr UINT32 kConfigSensorCropLeft = 90;
constexpr UINT32 kConfigSensorCropTop = 92;
// The frame time the AE gets with a fixed frame rate, and the longest one it may stretch to (microseconds).
constexpr INT32 kFixedRateLongestFrameUs = 500000;
// AE limits: [1] longest exposure time, [2] shortest and [3] longest frame time.
constexpr UINT32 kLimitLongestTime = 1;
constexpr UINT32 kLimitShortestFrame = 2;
constexpr UINT32 kLimitLongestFrame = 3;
// The AE's longest exposure at the high frame rates (microseconds).
UINT32 FrameTimeLimitUs(UINT32 rate)
{
    if (rate >= 120)
        return 8130;
    if (rate >= 60)
        return 16129;
    return rate != 0 ? 1000000 / rate : 0xFFFFFFFF;
}
} // namespace

CAdvCI3AIR::CAdvCI3AIR(void *owner, CAdvCI3A *main, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock)
    : CAdvCI3ABase(owner, sensorInfo, baseBlock), m_main(main)
{
}

CAdvCI3AIR::~CAdvCI3AIR()
{
    FinalRelease();
}

UINT32 CAdvCI3AIR::ReadTuningTag(IKsControl *control)
{
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexDriverPrivate; // the platform answer
    property.Id = kIrPlatformAnswerId;
    property.Flags = KSPROPERTY_TYPE_GET;
    BYTE answer[kIrPlatformAnswerSize] = {};
    ULONG returned = 0;
    const HRESULT hr = control->KsProperty(&property, sizeof(property), answer, sizeof(answer), &returned);
    UINT32 platform = 0;
    if (SUCCEEDED(hr) && returned >= kPlatformWordOffset + sizeof(platform))
        memcpy(&platform, answer + kPlatformWordOffset, sizeof(platform));
    else
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AIR::Initialize: no platform answer 0x%08x (%lu bytes)",
                  static_cast<unsigned>(hr), static_cast<unsigned long>(returned));
    return platform < 4 ? kTuningKeyDefault : kIrTuningKey;
}

HRESULT CAdvCI3AIR::Initialize(IKsControl *control, const void *persistentData, const CAdvCISensorInfo *sensorInfo)
{
    CTraceScope scope("CAdvCI3AIR::Initialize");
    if (control == nullptr || persistentData == nullptr || sensorInfo == nullptr)
        return E_POINTER;
    m_ksControl = control;
    // The exposure history is as deep as the sensor's exposure pipeline: the driver says how deep, as it tells the
    // main controller at its start-up. The base's cached default of 4 would have the companion take every frame's
    // statistics as exposed with the exposure of the frame before on a sensor three frames deep.
    m_sensorPipelineDepth = 0;
    GetSensorPipelineDepth();
    InitializeKernelSets(0);
    HRESULT hr = m_ispSettingsQueue.Init(this, control, kIrSettingsQueueEntries);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::Initialize: frame-settings queue 0x%08x", static_cast<unsigned>(hr));

    m_sensorInfo = *sensorInfo;
    if (m_frameEvent == nullptr)
    {
        m_frameEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_frameEvent == nullptr)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    m_waitDescriptor = {1, m_frameEvent, {0, 0}};

    m_tuningTag = ReadTuningTag(control);
    if (m_tuning == nullptr && SUCCEEDED(LoadTuningFiles(&m_sensorInfo)) && m_tuningFile != nullptr)
    {
        const UINT32 query[4] = {kTuningKeyDefault, m_tuningTag, 0, kTuningKeyDefault};
        m_tuning = new (std::nothrow) CAdvCITuning(query);
        if (m_tuning == nullptr)
            return E_OUTOFMEMORY;
        if (SUCCEEDED(m_tuning->LoadTuningBlob(m_tuningFile)) && m_tuning->IsContainerValid())
        {
            UINT32 flags = 0;
            m_tuning->SelectRecords(m_currentConfig, &flags, 0);
        }
        else
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AIR::Initialize: tuning blob without records");
    }
    return InitAlgorithms();
}

HRESULT CAdvCI3AIR::InitAlgorithms()
{
    m_faceInput.count = 0;
    for (BYTE *&grid : m_rgbsGrids)
        if (grid == nullptr && (grid = static_cast<BYTE *>(calloc(kIrRgbsGridBytes, 1))) == nullptr)
            return E_FAIL;
    for (BYTE *&plane : m_afPlanes)
        if (plane == nullptr && (plane = static_cast<BYTE *>(calloc(kIrAfPlaneBytes, 1))) == nullptr)
            return E_FAIL;
    for (auto &set : m_histograms)
        for (UINT32 *&table : set)
            if (table == nullptr && (table = static_cast<UINT32 *>(calloc(kIrHistogramBytes, 1))) == nullptr)
                return E_FAIL;
    if (m_makerNote == nullptr &&
        (m_makerNote = ka_mkn_create(1, kIrMakerNoteSection1, kIrMakerNoteSection2)) == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::InitAlgorithms: no maker-note container");
    // The library's views of the buffers.
    for (UINT32 e = 0; e < 2; ++e)
    {
        m_ispRgbs[e] = {};
        m_ispRgbs[e].cells = reinterpret_cast<ka_isp_vyr_rgbs_cell *>(m_rgbsGrids[e]);
        m_uloRgbs[e] = {};
        m_uloRgbs[e].cells = m_rgbsGrids[e];
        m_uloRgbsList[e] = &m_uloRgbs[e];
        PointHistogramSet(&m_ispHistogramSets[e], m_histograms[e], kIrHistogramBins);
        m_histogramView[e] = {kIrHistogramBins, {}, 0};
        m_uloHistograms[e] = {};
        m_uloHistograms[e].num_bins = kIrHistogramBins;
        for (UINT32 t = 0; t < kIrHistogramTables; ++t)
            m_histogramView[e].tables[t] = m_uloHistograms[e].arrays[t] = m_histograms[e][t];
        m_uloHistogramList[e] = &m_uloHistograms[e];
    }
    m_ispAf = {};
    m_ispAf.filter_1 = reinterpret_cast<UINT32 *>(m_afPlanes[0]);
    m_ispAf.filter_2 = reinterpret_cast<UINT32 *>(m_afPlanes[1]);
    m_uloAf = {};
    m_uloAf.filter_response_1 = reinterpret_cast<INT32 *>(m_afPlanes[0]);
    m_uloAf.filter_response_2 = reinterpret_cast<INT32 *>(m_afPlanes[1]);
    m_uloAfList[0] = &m_uloAf;
    // The AE input of the IR stream: one exposure, no flash, automatic flicker; the main controller's sensor
    // timing arrives with every stream start.
    m_irAeInput.num_exposures = 1;
    m_irAeInput.flash_mode = 2;
    m_irAeInput.flicker_mode = 3;
    m_irAeInput.sensor_descriptors = &m_sensorDescriptor;
    m_irAeInput.num_sensor_descriptors = 1;
    m_irAeInput.feature_switches = m_aeFeatureSwitches;
    m_irAeInput.manual_limits = m_aeLimits;
    m_irAeInput.manual_convergence_time = -1.0f;
    m_algorithmsReady = 1;
    // The library side follows the tuning; the companion works on without it.
    const HRESULT hr = InitUloInstances(kIrUloWithTuning);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::InitAlgorithms: library instances 0x%08x", static_cast<unsigned>(hr));
    return S_OK;
}

HRESULT CAdvCI3AIR::InitUloInstances(UINT32 flags)
{
    UloRecords records = {};
    if (!GetUloRecords("CAdvCI3AIR::InitUloInstances", &records))
        return E_FAIL;
    const ka_binary_data *cmcRecord = records.cmc, *uloRecord = records.ulo, *ispRecord = records.isp,
                         *thresholdRecord = records.threshold;
    const ka_binary_data persistent = {const_cast<BYTE *>(m_persistentView.data), m_persistentView.size};
    if ((flags & 1) != 0)
    {
        m_cmc = ka_cmc_parser_init(cmcRecord, nullptr);
        if (m_cmc == nullptr)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::InitUloInstances: characterisation not parsed");
        m_uloHandle = ka_ulo_init(uloRecord, nullptr, persistent.data != nullptr ? &persistent : nullptr, kIrGridLimit,
                                  kIrGridLimit, m_maxExposures, m_cmc, m_makerNote);
        if (m_uloHandle == nullptr)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::InitUloInstances: no 3A library handle");
        else
            ++m_counters.libraryHandles;
        if (m_cmc != nullptr)
            InitEmbeddedDataDecoder(m_cmc);
    }
    if ((flags & 32) != 0 && m_uloHandle != nullptr)
    {
        const ka_err e = ka_ulo_set_tuning(m_uloHandle, uloRecord);
        if (e != ka_err_none)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::InitUloInstances: tuning %u", static_cast<unsigned>(e));
        else
            ++m_counters.tuningSets;
    }
    if ((flags & 4) != 0)
    {
        for (const UINT32 kind : kIrIspContextKinds)
        {
            if (m_ispContexts[kind] == nullptr)
                m_ispContexts[kind] =
                    ka_isp_vyr_create(ispRecord, m_cmc, kIrGridLimit, kIrGridLimit, m_maxExposures, 0);
            if (m_ispContexts[kind] == nullptr)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::InitUloInstances: ISP context %u", kind);
                return E_FAIL;
            }
        }
        ++m_counters.ispContextSets;
    }
    if ((flags & 8) != 0 && FAILED(CreateDvsObjects(uloRecord, m_cmc)))
        return E_FAIL;
    if ((flags & 16) != 0)
    {
        const HRESULT hr = CreateLtmObjects(thresholdRecord, nullptr);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void CAdvCI3AIR::DeinitUloInstances(UINT32 flags)
{
    if ((flags & 4) != 0)
        for (const UINT32 kind : kIrIspContextKinds)
        {
            ka_isp_vyr_destroy(m_ispContexts[kind]);
            m_ispContexts[kind] = nullptr;
        }
    if ((flags & 8) != 0)
        DestroyDvsObjects();
    if ((flags & 16) != 0)
        DestroyLtmObjects();
    if ((flags & 1) != 0)
    {
        ForgetLibraryResults();
        ka_ulo_deinit(m_uloHandle);
        m_uloHandle = nullptr;
        if (m_cmc != nullptr)
        {
            ka_embedded_data_decoder_deinit(m_embeddedDecoder);
            m_embeddedDecoder = nullptr;
            ka_cmc_parser_deinit(m_cmc);
            m_cmc = nullptr;
        }
    }
}

void CAdvCI3AIR::ReleaseAlgorithms()
{
    m_faceInput.count = 0;
    DeinitUloInstances(kIrUloAll);
    ka_mkn_destroy(m_makerNote);
    m_makerNote = nullptr;
    for (BYTE *&grid : m_rgbsGrids)
    {
        free(grid);
        grid = nullptr;
    }
    for (BYTE *&plane : m_afPlanes)
    {
        free(plane);
        plane = nullptr;
    }
    for (auto &set : m_histograms)
        for (UINT32 *&table : set)
        {
            free(table);
            table = nullptr;
        }
    m_algorithmsReady = 0;
}

void CAdvCI3AIR::FinalRelease()
{
    if (m_workQueueCallback != nullptr)
    {
        m_workQueueCallback->Stop();
        m_workQueueCallback->Release();
        m_workQueueCallback = nullptr;
    }
    ReleaseAlgorithms();
    FreeExposureHistory();
    if (m_frameEvent != nullptr)
    {
        CloseHandle(m_frameEvent);
        m_frameEvent = nullptr;
    }
    m_waitDescriptor = {};
    m_ispSettingsQueue.Free();
    m_persistentView = {};
    // The tuning objects point into the tuning files: the base releases them in that order.
    ReleaseTuning();
    m_ksControl = nullptr;
}

HANDLE CAdvCI3AIR::GetEvent(UINT32 index)
{
    return index == 2 ? m_frameEvent : nullptr;
}

void CAdvCI3AIR::OnNewFrameReady()
{
    EnterCriticalSection(&m_mainLock);
    ++m_irFrameIndex;
    ResetResultsReadyEvent();
    [&] {
        if (m_stateWord != kStateRunning)
        {
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::OnNewFrameReady: %s",
                      m_stateWord == kStateError ? "ERROR" : "stopped");
            // The frame's statistics slot is consumed whatever the frame step does with it.
            EnterCriticalSection(&m_statsLock);
            const UINT32 read = m_statsReadIndex.load();
            if (m_borrowedRing == nullptr && read != m_statsWriteIndex.load())
                m_statsReadIndex = (read + 1) % kStatisticsSlots;
            LeaveCriticalSection(&m_statsLock);
            return;
        }
        const HRESULT converted = ConvertStatistics();
        if (FAILED(converted))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::OnNewFrameReady: IR frame %u statistics 0x%08x",
                      m_irFrameIndex.load(), static_cast<unsigned>(converted));
            return;
        }
        // The frame's embedded data tell the exposure the sensor took it with.
        m_embeddedDataValid = m_embeddedDataSwitch != 0 && SUCCEEDED(GetEmbeddedDataInfo()) ? 1 : 0;
        // A module whose record says its frames repeat an exposure carries the one in effect over this frame too.
        if (m_sensorInfo.repeatExposureSource == 0)
            RecordAeResult(&m_exposureHistory[m_historyIndex].result);
        if (m_currentStatistics->flag == 0 && m_sensorInfo.cameraKind != 10)
        {
            // Statistics the AE cannot use: the exposure in effect carries on.
            RecordAeResult(&m_exposureHistory[m_historyIndex].result);
            return;
        }
        m_statisticsValid = SUCCEEDED(SetStatistics());
        if (!m_statisticsValid)
            return;
        const char *name = m_sensorInfo.sensorName;
        IspHistogramHolder *holders[2] = {&m_histogramView[0], &m_histogramView[1]};
        const IspStreamRecord stream = {m_frameRate, 0, m_formatSlots[0].width, m_formatSlots[0].height};
        const UINT32 exposureIndex = (m_historyIndex + 2) % GetSensorPipelineDepth();
        const HRESULT begun = m_ispSettingsQueue.PrepareEntry(&stream, m_currentStatistics,
                                                              &m_exposureHistory[exposureIndex].result, holders, name);
        m_ispSettingsQueue.SetRunStatus(0);
        RunUlo(false);
        ++m_counters.framesRun;
        if (SUCCEEDED(begun))
            m_ispSettingsQueue.Publish();
    }();
    SetResultsReadyEvent();
    LeaveCriticalSection(&m_mainLock);
    // The main controller takes its own lock: never while the companion holds its.
    ApplyMainExposure();
}

const KernelStatisticsInput *CAdvCI3AIR::SelectRingEntry(const KernelStatisticsInput *ring, UINT32 frameIndex)
{
    if (ring == nullptr)
        return nullptr;
    const KernelStatisticsInput *entry = &ring[frameIndex % kStatisticsSlots];
    if (entry->frameNumber == frameIndex)
        return entry;
    return &ring[NewestStatisticsIndex(ring)];
}

HRESULT CAdvCI3AIR::ConvertStatistics()
{
    if (m_borrowedRing != nullptr)
    {
        m_currentStatistics = SelectRingEntry(m_borrowedRing, m_irFrameIndex.load());
        m_irFrameIndex = m_currentStatistics->frameNumber;
    }
    else
    {
        HRESULT hr = ResetStatisticsInput();
        if (SUCCEEDED(hr))
        {
            const UINT32 status = TakeKernelStatistics();
            hr = status == 0 ? S_OK : static_cast<HRESULT>(status);
        }
        if (FAILED(hr))
            return hr;
        m_currentStatistics = m_statsInput;
    }
    const KernelStatisticsInput &input = *m_currentStatistics;
    m_statisticsFrameId = input.frameNumber;
    ka_isp_vyr_context *context = m_ispContexts[0];
    if (context == nullptr)
        return E_POINTER;
    m_histogramsValid = 0;
    if (input.sizes[KERNEL_STATS_AF] == 0 || input.data[KERNEL_STATS_AF] == nullptr ||
        input.sizes[KERNEL_STATS_AWB] == 0 || input.data[KERNEL_STATS_AWB] == nullptr)
        return E_INVALIDARG;
    ka_binary_data block = {input.data[KERNEL_STATS_AF], input.sizes[KERNEL_STATS_AF]};
    ka_isp_vyr_af_grid *af = &m_ispAf;
    if (ka_isp_vyr_convert_filter_response_grid(context, &block, &af) != ka_err_none)
        return E_INVALIDARG;
    m_uloAf.width = m_ispAf.width;
    m_uloAf.height = m_ispAf.height;
    block = {input.data[KERNEL_STATS_AWB], input.sizes[KERNEL_STATS_AWB]};
    ka_isp_vyr_rgbs_grid *grids[2] = {&m_ispRgbs[0], &m_ispRgbs[1]};
    if (ka_isp_vyr_convert_rgbs_grid(context, &block, grids) != ka_err_none)
        return E_INVALIDARG;
    for (UINT32 e = 0; e < 2; ++e)
    {
        m_uloRgbs[e].width = m_ispRgbs[e].width;
        m_uloRgbs[e].height = m_ispRgbs[e].height;
        m_uloRgbs[e].shading_corrected = m_ispRgbs[e].layout_flag;
    }
    if (input.sizes[KERNEL_STATS_AE] != 0 && input.data[KERNEL_STATS_AE] != nullptr)
    {
        block = {input.data[KERNEL_STATS_AE], input.sizes[KERNEL_STATS_AE]};
        ka_isp_vyr_stats_presence presence = {};
        ka_isp_vyr_histogram_set *sets[2] = {&m_ispHistogramSets[0], &m_ispHistogramSets[1]};
        if (ka_isp_vyr_query_stats(context, &block, &presence) == ka_err_none && presence.histograms != 0 &&
            ka_isp_vyr_convert_histograms(context, &block, sets) == ka_err_none)
        {
            for (UINT32 e = 0; e < 2; ++e)
            {
                const ka_isp_vyr_histogram_set &set = m_ispHistogramSets[e];
                const UINT32 totals[kIrHistogramTables] = {set.total_0,   set.total_1,        set.total_2,
                                                           set.total_sum, set.total_sum_copy, set.total_3};
                for (UINT32 t = 0; t < kIrHistogramTables; ++t)
                    m_uloHistograms[e].totals[t] = totals[t];
                m_histogramView[e].totalCount = set.total_3;
            }
            m_histogramsValid = 1;
        }
        else
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::ConvertStatistics: frame %u without histograms", input.frameNumber);
    }
    else
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::ConvertStatistics: frame %u without histograms", input.frameNumber);
    m_statisticsTimestampUs = input.timestamp / 10;
    return S_OK;
}

HRESULT CAdvCI3AIR::SetStatistics()
{
    if (m_uloHandle == nullptr)
        return E_POINTER;
    m_uloStatistics.faces = &m_faceInput;
    m_uloStatistics.rgbs_grids = m_uloRgbsList;
    m_uloStatistics.num_rgbs_grids = m_maxExposures;
    m_uloStatistics.af_grids = m_uloAfList;
    m_uloStatistics.num_af_grids = 1;
    m_uloStatistics.histograms = m_histogramsValid != 0 ? m_uloHistogramList : nullptr;
    m_uloStatistics.num_histograms = m_histogramsValid != 0 ? m_maxExposures : 0;
    // The exposure in effect for this frame: the one its embedded data carry, else, without an AE result since
    // the last frame, the current one carries on.
    const ka_embedded_data_decoder *decoder = m_embeddedDecoder;
    const bool embedded = m_embeddedDataValid != 0 && SUCCEEDED(DecodeEmbeddedLine(&m_sensorDescriptor)) &&
                          decoder->sensor != nullptr && decoder->exposure != nullptr;
    if (embedded)
    {
        ExposureHistoryEntry &ahead = m_exposureHistory[(m_historyIndex + 2) % GetSensorPipelineDepth()];
        ahead.sensor[0] = *decoder->sensor;
        ahead.params[0] = *decoder->exposure;
        ++m_counters.embeddedExposures;
    }
    else if (m_aeResultApplied == 0)
        RecordAeResult(&m_exposureHistory[m_historyIndex].result);
    if (!embedded)
        m_aeResultApplied = 0;
    const ExposureHistoryEntry &taken = m_exposureHistory[(m_historyIndex + 2) % GetSensorPipelineDepth()];
    const bool known = taken.params[0].exposure_time != 0 || taken.params[0].num_stages != 0;
    m_uloStatistics.frame_ae_results = known ? &taken.result : nullptr;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3AIR::SetStatistics: frame %u taken with %u us x %.3f%s", m_statisticsFrameId,
              known ? taken.params[0].exposure_time : 0u,
              known ? static_cast<double>(taken.params[0].analog_gain * taken.params[0].digital_gain) : 0.0,
              embedded ? " (embedded data)" : "");
    m_uloStatistics.frame_timestamp = m_statisticsTimestampUs;
    m_uloStatistics.frame_id = ++m_statisticsCounter;
    const HRESULT hr = KaErrToHResult(ka_ulo_statistics_set(m_uloHandle, &m_uloStatistics));
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::SetStatistics: frame %u 0x%08x", m_statisticsFrameId,
                  static_cast<unsigned>(hr));
    else
        ++m_counters.statisticsSet;
    return hr;
}

void CAdvCI3AIR::UpdateAeFrameTiming()
{
    // The frame-time limit only above 30 frames per second; a fixed rate fixes the frame time.
    m_aeFrameTimeLimit = m_frameRate < 31 ? 0xFFFFFFFF : FrameTimeLimitUs(m_frameRate);
    m_aeLimits[kLimitLongestTime] = m_aeFrameTimeLimit == 0xFFFFFFFF ? 0 : static_cast<INT32>(m_aeFrameTimeLimit);
    const UINT32 fixedRate = m_fixedFrameRate.load();
    if (fixedRate != 0)
    {
        m_aeLimits[kLimitShortestFrame] = static_cast<INT32>(1000000 / fixedRate);
        m_aeLimits[kLimitLongestFrame] = kFixedRateLongestFrameUs;
    }
}

void CAdvCI3AIR::RunUlo(bool force)
{
    const bool runAe = m_aeEnabled != 0 || force;
    if (runAe)
        UpdateAeFrameTiming();
    if (m_uloHandle == nullptr)
        return;
    ka_ulo_ae_results *ae = nullptr;
    if (runAe && ka_ulo_ae_run(m_uloHandle, &m_irAeInput, &ae) == ka_err_none && ae != nullptr &&
        ae->exposures != nullptr && ae->num_exposures != 0 && ae->exposures[0].exposure != nullptr &&
        ae->exposures[0].sensor_exposure != nullptr)
    {
        HandleAeResult(ae);
        m_counters.converged = ae->exposures[0].converged;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::RunUlo: frame %u AE converged %u", m_statisticsFrameId,
                  static_cast<unsigned>(ae->exposures[0].converged != 0));
    }
    else if (force)
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AIR::RunUlo: no AE result");

    // The frame-settings entry from the exposure this frame's settings go with: the stream's frame rate with the
    // run flag, the exposure mode, the AE control state, the ISO, the flash and the aperture.
    const ExposureHistoryEntry &entry = m_exposureHistory[(m_historyIndex + 2) % GetSensorPipelineDepth()];
    m_ispSettingsQueue.SetFrameRate(m_frameRate, 1);
    m_ispSettingsQueue.SetExposureMode(m_irAeInput.operation_mode);
    m_ispSettingsQueue.SetAeControlState(entry.state.words[0]);
    m_ispSettingsQueue.SetEvCompensation(entry.state.evCompensation, entry.state.evStepFlags, entry.state.evShift);
    m_ispSettingsQueue.SetIsoSpeed(static_cast<UINT32>(std::max(entry.params[0].sensitivity, 0)),
                                   m_irAeInput.manual_iso != nullptr ? static_cast<UINT32>(*m_irAeInput.manual_iso)
                                                                     : 0);
    m_ispSettingsQueue.SetFlashState(entry.flash.status);
    m_ispSettingsQueue.SetFlashPower(entry.flash.power);
    m_ispSettingsQueue.SetAeResultValue(entry.params[0].aperture);

    // AWB on the IR image, when the tuning is there.
    ka_ulo_awb_output *awb = nullptr;
    ka_ulo_awb_input awbInput = {0, 0, nullptr, nullptr, -1.0f};
    {
        // The IR pipe's ISP updates read the white balance, the tone curve and the colour and shading results
        // under the pipeline lock: they are rewritten under it.
        ScopedCriticalSection pipeline(&m_pipelineLock);
        if (m_awbEnabled != 0 && m_tuningFile != nullptr &&
            ka_ulo_awb_run(m_uloHandle, &awbInput, &awb) == ka_err_none && awb != nullptr)
        {
            if (m_keepAwbResult != 0)
                m_awbResult = *awb;
            // The colour and shading runs take the white balance and its colour temperature.
            m_paInput.awb = &m_awbResult;
            m_saInput.awb = &m_awbResult;
        }
    }
    const float gains[4] = {m_awbResult.final_r_per_g, 1.0f, m_awbResult.final_b_per_g, 0.0f};
    m_ispSettingsQueue.SetAwbResult(0, m_awbResult.cct, gains);

    // The tone curve, kept for the ISP only from a run that produced one.
    const ka_ulo_gbce_output *toneCurve = nullptr;
    if (m_toneCurveEnabled != 0)
    {
        ka_ulo_gbce_output *gbce = nullptr;
        ScopedCriticalSection pipeline(&m_pipelineLock);
        if (ka_ulo_gbce_run(m_uloHandle, &m_gbceInput, &gbce) == ka_err_none && gbce != nullptr)
        {
            toneCurve = gbce;
            ++m_counters.toneCurves;
        }
    }
    // Scene detection on valid statistics; the IR stream keeps no scene of its own.
    if (m_sceneDetectionEnabled != 0 && m_statisticsValid)
    {
        m_dsdInput = {};
        UINT32 scene = 0;
        if (ka_ulo_dsd_run(m_uloHandle, &m_dsdInput, &scene) == ka_err_none)
            ++m_counters.sceneRuns;
    }
    if (m_colourShadingEnabled != 0)
        RunColourAndShading(toneCurve);
    if (PublishMakerNote(m_makerNote))
        ++m_counters.makerNotes;
    // Beside the maker note the entry takes the zoom factor of the IR stream (the base's zoom ratio: the IR
    // image is not zoomed) and the exposure time the frame's exposure went with.
    m_ispSettingsQueue.SetZoomFactor(m_zoomRatio);
    m_ispSettingsQueue.SetExposureTime(entry.params[0].exposure_time);
}

void CAdvCI3AIR::RunColourAndShading(const ka_ulo_gbce_output *toneCurve)
{
    {
        ScopedCriticalSection pipeline(&m_pipelineLock);
        ka_ulo_pa_output *pa = nullptr;
        m_ispInput.pa = ka_ulo_pa_run_v1(m_uloHandle, &m_paInput, &pa) == ka_err_none ? pa : nullptr;
        ka_ulo_sa_output *sa = nullptr;
        const ka_err shading = ka_ulo_sa_run_v2(m_uloHandle, &m_saInput, &sa);
        if (sa != nullptr)
            m_shading = *sa;
        // A shading result only from a run that went through.
        m_ispInput.sa = shading == ka_err_none && sa != nullptr ? &m_shading : nullptr;
        m_ispInput.gbce = toneCurve;
        m_ispInput.awb = &m_awbResult;
    }
    if (m_ispInput.pa != nullptr && m_ispInput.sa != nullptr)
        ++m_counters.colourRuns;
    ApplyISPResult(1);
}

void CAdvCI3AIR::SeedShadingResult()
{
    EnterCriticalSection(&m_mainLock);
    if (m_uloHandle != nullptr && m_ispInput.sa == nullptr)
    {
        if (m_paInput.awb == nullptr)
            m_paInput.awb = &m_awbResult;
        if (m_saInput.awb == nullptr)
            m_saInput.awb = &m_awbResult;
        if (m_paInput.exposure == nullptr)
        {
            m_seedExposure = NominalSeedExposure();
            m_paInput.exposure = &m_seedExposure;
        }
        RunColourAndShading(nullptr);
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::SeedShadingResult: shading %s",
                  m_ispInput.sa != nullptr ? "seeded" : "not seeded");
    }
    LeaveCriticalSection(&m_mainLock);
}

void CAdvCI3AIR::HandleAeResult(const ka_ulo_ae_results *result)
{
    // A refused exposure leaves the history to the next frame, which carries the current entry on: each frame
    // still takes one entry, so the history stays in step with the sensor's frames.
    if (SendSensorExposure(result) == ExposureSend::Refused)
        return;
    RecordAeResult(result);
    m_aeResultApplied = 1;
    {
        // The AE statistics weigh every cell of the IR image alike. The grid is the history's copy of the
        // result's: the library's own is rewritten by its next run while an ISP update may still read it.
        ScopedCriticalSection pipeline(&m_pipelineLock);
        ka_ulo_ae_weight_grid &grid = m_exposureHistory[m_historyIndex].grids[0];
        if (grid.weights != nullptr)
        {
            memset(grid.weights, 1, static_cast<size_t>(grid.width) * grid.height);
            m_ispInput.ae_weight_grid = &grid;
        }
    }
    // The colour adaptor works on the exposure just recorded.
    m_paInput.exposure = &m_exposureHistory[m_historyIndex].params[0];
}

void CAdvCI3AIR::BuildExposureRecord(const ka_ulo_ae_sensor_params &sensor, UINT32 exposureUs, BYTE record[20])
{
    const UINT16 words[6] = {sensor.fine_integration_time, sensor.coarse_integration_time,
                             sensor.analog_gain_code,      sensor.digital_gain_code,
                             sensor.line_length,           sensor.frame_length};
    memset(record, 0, 20);
    memcpy(record, words, sizeof(words));
    const UINT32 time100ns = exposureUs * 10;
    memcpy(record + 16, &time100ns, sizeof(time100ns));
}

CAdvCI3AIR::ExposureSend CAdvCI3AIR::SendSensorExposure(const ka_ulo_ae_results *result)
{
    const ka_ulo_ae_sensor_params &sensor = *result->exposures[0].sensor_exposure;
    const ka_ulo_ae_exposure_params &params = *result->exposures[0].exposure;
    const ExposureHistoryEntry &entry = m_exposureHistory[m_historyIndex % GetSensorPipelineDepth()];
    if (m_rgbIrAeSolution == 0 && memcmp(&entry.sensor[0], &sensor, sizeof(sensor)) == 0)
        return ExposureSend::Unchanged;
    BYTE record[20];
    BuildExposureRecord(sensor, params.exposure_time, record);
    ++m_counters.exposureSends;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexSensor;
    property.Id = 0;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    const HRESULT hr = m_ksControl != nullptr
                           ? m_ksControl->KsProperty(&property, sizeof(property), record, sizeof(record), &returned)
                           : E_POINTER;
    if (FAILED(hr))
    {
        // The sensor keeps the exposure it has: neither the history nor the main controller may take this one.
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::SendSensorExposure: 0x%08x", static_cast<unsigned>(hr));
        ++m_counters.exposureSendFailures;
        return ExposureSend::Refused;
    }
    m_counters.lastExposureUs = params.exposure_time;
    m_counters.lastIso = params.sensitivity;
    // The main controller follows by the RGB-IR AE solution, once the companion's lock is released.
    const INT32 iso = std::clamp<INT32>(params.sensitivity, 0, 0x7FFF);
    const INT32 time = static_cast<INT32>(std::min<UINT32>(params.exposure_time, 0x7FFFFFFF));
    switch (m_rgbIrAeSolution)
    {
    case 0:
        m_mainUpdate = {true, iso, time};
        break;
    case 2:
        m_mainUpdate = {true, iso, -1};
        break;
    case 3:
        m_mainUpdate = {true, -1, time};
        break;
    default:
        break;
    }
    return ExposureSend::Sent;
}

void CAdvCI3AIR::ApplyMainExposure()
{
    EnterCriticalSection(&m_mainLock);
    const MainExposureUpdate update = m_mainUpdate;
    m_mainUpdate = {};
    if (update.pending)
        ++m_counters.mainUpdates;
    LeaveCriticalSection(&m_mainLock);
    if (update.pending && m_main != nullptr)
        m_main->SetManualIsoAndExposure(update.iso, update.exposureUs);
}

CAdvCI3AIR::IrLoopCounters CAdvCI3AIR::GetLoopCounters() const
{
    EnterCriticalSection(&m_mainLock);
    IrLoopCounters counters = m_counters;
    LeaveCriticalSection(&m_mainLock);
    counters.postGdcSteps = m_postGdcSteps.load();
    counters.dvsConfigurations = m_dvsConfigurations.load();
    counters.dvsRuns = m_dvsRuns.load();
    return counters;
}

HRESULT CAdvCI3AIR::InitializeMFAsyncCallback(UINT32 queue, UINT32 priority)
{
    CTraceScope scope("CAdvCI3AIR::InitializeMFAsyncCallback");
    if (m_workQueue == 0xFFFFFFFF)
        m_workQueue = queue;
    if (m_workQueuePriority == 0xFFFFFFFF)
        m_workQueuePriority = priority;
    if (m_workQueueCallback != nullptr)
        return S_OK;
    m_workQueueCallback = new (std::nothrow) C3AWorkQueueAsyncCallback(m_workQueue, m_workQueuePriority);
    if (m_workQueueCallback == nullptr)
        return E_POINTER;
    const HRESULT hr = m_workQueueCallback->Start(this);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::InitializeMFAsyncCallback: 0x%08x", static_cast<unsigned>(hr));
        m_workQueueCallback->Stop();
        m_workQueueCallback->Release();
        m_workQueueCallback = nullptr;
    }
    return hr;
}

void CAdvCI3AIR::SyncSensorParams()
{
    if (m_main == nullptr)
        return;
    // The main controller's sensor timing and AE switches; the IR stream has its own limits and no flash.
    // No capture settings reach the companion ahead of a stream start: the stream's camera configuration is the
    // main controller's, which it has just made current.
    SetPendingCameraConfig(reinterpret_cast<const BYTE *>(m_main->GetCurrentCameraConfig()));
    const ka_ulo_ae_input *main = m_main->GetAeInput();
    if (main == nullptr)
        return;
    if (main->sensor_descriptors != nullptr && main->num_sensor_descriptors != 0)
        m_sensorDescriptor = main->sensor_descriptors[0];
    if (main->feature_switches != nullptr)
        memcpy(m_aeFeatureSwitches, main->feature_switches, sizeof(m_aeFeatureSwitches));
    m_irAeInput.flicker_mode = main->flicker_mode;
}

HRESULT CAdvCI3AIR::Configure(const BYTE *params, UINT32 size)
{
    if (params == nullptr || size < kIrStreamParamsSize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::Configure: no stream parameters (%u bytes)", size);
        return E_INVALIDARG;
    }
    SyncSensorParams();
    EnterCriticalSection(&m_mainLock);
    {
        // The post-GDC step reads the configuration and the frame rate under the pipeline lock.
        ScopedCriticalSection pipeline(&m_pipelineLock);
        memcpy(m_currentConfig, m_pendingConfig, sizeof(m_currentConfig));
        memcpy(m_streamParams, params, sizeof(m_streamParams));
    }
    for (CKernelSet *set : m_kernelSetTable)
        if (set != nullptr)
            set->SetMode(m_currentConfig[kConfigStatisticsSource] == 0 ? 1 : 0);
    m_irFrameIndex = 0xFFFFFFFF;
    m_ispSettingsQueue.Reset(0);
    m_frameRate = m_streamParams[0];
    m_embeddedDataSwitch = m_streamParams[kParamsEmbeddedData];
    m_embeddedDataValid = 0;
    HRESULT hr = S_OK;
    // Statistics from the companion's own ring need its hand-over record.
    if (m_borrowedRing == nullptr)
        hr = ResetStatisticsInput();
    if (FAILED(hr))
    {
        m_stateWord = kStateError;
        LeaveCriticalSection(&m_mainLock);
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::Configure: statistics entry 0x%08x", static_cast<unsigned>(hr));
        return hr;
    }
    m_stateWord = kStateRunning;
    SelectEmbeddedDataLayout();
    m_statisticsCounter = 0;
    m_aeResultApplied = 0;
    m_mainUpdate = {};
    m_statisticsValid = false;
    ResetSensorSettingsHistory();
    ResetResultsReadyEvent();
    RunUlo(true);
    SetResultsReadyEvent();
    LeaveCriticalSection(&m_mainLock);
    ApplyMainExposure();
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::Configure: %u fps", m_frameRate);
    return S_OK;
}

void CAdvCI3AIR::Stop()
{
    EnterCriticalSection(&m_mainLock);
    m_stateWord = kStateStopped;
    m_irFrameIndex = 0xFFFFFFFF;
    // A request collected before the stop gives way to the stop's own.
    m_mainUpdate = {};
    LeaveCriticalSection(&m_mainLock);
    EnterCriticalSection(&m_statsLock);
    m_statsReadIndex = 0;
    m_statsWriteIndex = 0;
    LeaveCriticalSection(&m_statsLock);
    m_borrowedRing = nullptr;
    // Outside the companion's lock: the main controller takes its own.
    if (m_main != nullptr)
        m_main->SetManualIsoAndExposure(-1, -1);
}

void CAdvCI3AIR::SetFacePriorityMode(UINT32 mode)
{
    EnterCriticalSection(&m_mainLock);
    m_facePriorityMode = mode;
    // The face block of the maker note records the mode with the faces.
    m_faceDetectionMode = mode;
    if (mode == 1)
    {
        // Off: the IR AE weighs no face from before.
        m_faceInput.count = 0;
        m_faceInput.face_flag_a = 0;
        m_faceInput.face_flag_b = 0;
    }
    LeaveCriticalSection(&m_mainLock);
}

void CAdvCI3AIR::SyncAeInput(const ka_ulo_ae_input *source)
{
    if (source == nullptr)
        return;
    EnterCriticalSection(&m_mainLock);
    m_irAeInput.operation_mode = source->operation_mode;
    if (source->manual_iso != nullptr && *source->manual_iso > 0)
    {
        m_manualIso = *source->manual_iso;
        m_irAeInput.manual_iso = &m_manualIso;
    }
    else
        m_irAeInput.manual_iso = nullptr;
    if (source->manual_exposure_time_us != nullptr && *source->manual_exposure_time_us > 0)
    {
        m_manualExposureUs = *source->manual_exposure_time_us;
        m_irAeInput.manual_exposure_time_us = &m_manualExposureUs;
    }
    else
        m_irAeInput.manual_exposure_time_us = nullptr;
    LeaveCriticalSection(&m_mainLock);
}

HRESULT CAdvCI3AIR::SetStreamFormat(REFGUID pinCategory, IMFMediaType *mediaType, UINT32 streamIndex, BYTE second)
{
    if (mediaType == nullptr || !IsEqualGUID(pinCategory, PIN_CATEGORY_PREVIEW))
        return E_FAIL;
    GUID subtype = GUID_NULL;
    if (FAILED(mediaType->GetGUID(MF_MT_SUBTYPE, &subtype)))
        return E_FAIL;
    FormatSlot &slot = m_formatSlots[second != 0 ? 1 : 0];
    // A type without a frame size says nothing the IR statistics could be sized by: nothing is recorded.
    UINT32 width = 0, height = 0;
    if (FAILED(MFGetAttributeSize(mediaType, MF_MT_FRAME_SIZE, &width, &height)))
        return E_FAIL;
    UINT32 code = slot.code;
    if (IsEqualGUID(subtype, MFVideoFormat_NV12))
        code = m_irStreamKind == 2 && m_linearCapture == 0 ? kFormatLinearNv12 : kFormatNv12;
    else if (IsEqualGUID(subtype, MFVideoFormat_YUY2))
        code = kFormatYuy2;
    slot = {width, height, code, streamIndex};
    m_currentFormats[second != 0 ? 1 : 0] = slot;
    m_formatWord = kFormatWordSet;
    return S_OK;
}

void CAdvCI3AIR::UpdateISP(UINT32 pipeType, REFGUID pinCategory, IMFMediaType *mediaType, UINT32 streamIndex,
                           BYTE second)
{
    EnterCriticalSection(&m_mainLock);
    {
        // The post-GDC step reads the configuration and takes the reconfiguration request under the pipeline
        // lock, which is always taken inside the 3A lock.
        ScopedCriticalSection pipeline(&m_pipelineLock);
        memcpy(m_currentConfig, m_pendingConfig, sizeof(m_currentConfig));
        m_pipeSlots[pipeType == 0 ? 1 : 0] = {{1, 1, 1}, 1};
    }
    if (pipeType != 0)
        m_nonVideoUpdate = 1;
    const HRESULT hr = SetStreamFormat(pinCategory, mediaType, streamIndex, second);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AIR::UpdateISP: pipe %u format 0x%08x", pipeType,
                  static_cast<unsigned>(hr));
    LeaveCriticalSection(&m_mainLock);
    ApplyISPResult(1);
}

void CAdvCI3AIR::SetStreamKind(UINT32, UINT32 kind)
{
    m_irStreamKind = kind;
}

void CAdvCI3AIR::UpdateFrameFormat()
{
    for (FormatSlot &slot : m_formatSlots)
    {
        if (m_irStreamKind == 1 && slot.code == kFormatLinearNv12)
            slot.code = kFormatNv12;
        else if (m_irStreamKind == 2 && m_linearCapture == 0 && slot.code == kFormatNv12)
            slot.code = kFormatLinearNv12;
    }
}

void CAdvCI3AIR::SetFaceState(const Ci3AFaceDetectionResult *result, UINT32 width, UINT32 height, UINT8 priority,
                              UINT32 rotation)
{
    EnterCriticalSection(&m_mainLock);
    const UINT32 mode = m_currentConfig[0];
    if (mode < 9 || mode > 12 || result == nullptr)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3AIR::SetFaceState: configuration mode %u%s", mode,
                  result == nullptr ? ", no faces" : "");
        LeaveCriticalSection(&m_mainLock);
        return;
    }
    CAdvCI3ABase::SetFaceState(result, width, height, priority, rotation);
    LeaveCriticalSection(&m_mainLock);
}

void CAdvCI3AIR::GetPipeSensorSize(UINT32 *width, UINT32 *height) const
{
    const UINT32 *block = &m_currentConfig[kConfigSensorOutputSize];
    *width = block[0];
    *height = block[1];
    if (*width == 0 || *height == 0)
    {
        *width = m_formatSlots[0].width;
        *height = m_formatSlots[0].height;
    }
}

void CAdvCI3AIR::SetRoiAsFace(const UINT32 roi[4], UINT8 flag)
{
    if (roi == nullptr)
        return;
    UINT32 width = 0, height = 0;
    GetPipeSensorSize(&width, &height);
    // Fixed point with 1.0 at 2^31, to the nearest pixel; a coordinate past 1.0 is held at the frame's edge.
    auto pixels = [](UINT32 value, UINT32 size) {
        const double fraction = std::min(static_cast<double>(value) / 2147483648.0, 1.0);
        return static_cast<INT32>(fraction * size + 0.5);
    };
    Ci3AFaceBox box = {};
    box.rect[0] = pixels(roi[0], width);
    box.rect[1] = pixels(roi[1], height);
    box.rect[2] = pixels(roi[2], width);
    box.rect[3] = pixels(roi[3], height);
    box.b4 = 90;
    const Ci3AFaceDetectionResult record = {1, &box, nullptr, nullptr, nullptr, nullptr, 0};
    SetFaceState(&record, width, height, flag, 0);
}

UINT32 CAdvCI3AIR::GetStreamIdByPipeType(GQMZ::IGcQueries *node, UINT32 pipeType)
{
    int32_t id = 0;
    if (node != nullptr)
        node->GetStreamIdByPipeType("ir", id);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3AIR::GetStreamIdByPipeType: ir stream %d (pipe type %u)", id, pipeType);
    return static_cast<UINT32>(id);
}

HRESULT CAdvCI3AIR::ReloadTuning(UINT32 keepPersistent)
{
    CTraceScope scope("CAdvCI3AIR::ReloadTuning");
    std::unique_ptr<CpfStore> file(CAdvCI3ALiveTune::ReadCpfStore());
    if (!file)
        return E_FAIL;
    // The IR records the start-up chose by the platform word: a reload changes the tuning, not the records' kind.
    const UINT32 key[4] = {kTuningKeyDefault, m_tuningTag, 0, kTuningKeyDefault};
    std::unique_ptr<CAdvCITuning> tuning(CAdvCI3ALiveTune::CreateTuningFromFile(key, file.get()));
    if (!tuning)
        return E_FAIL;
    if (tuning->IsContainerValid())
    {
        // The presets and the stream configuration rewrite the configuration under both locks; the records are
        // chosen on a copy taken under one of them, so the file's records are not picked while it changes.
        UINT32 config[CAMERA_CONFIG_WORDS];
        {
            ScopedCriticalSection pipeline(&m_pipelineLock);
            memcpy(config, m_currentConfig, sizeof(config));
        }
        UINT32 flags = 0;
        if (FAILED(tuning->SelectRecords(config, &flags, 0)))
            return E_FAIL;
    }
    EnterCriticalSection(&m_mainLock);
    DeinitUloInstances(kIrUloAll);
    ka_mkn_destroy(m_makerNote);
    m_makerNote = nullptr;
    // The running tuning is put aside until the library side stands on the new one.
    CAdvCITuning *const oldTuning = m_tuning;
    CpfStore *const oldFile = m_tuningFile;
    const auto oldView = m_persistentView;
    m_tuning = tuning.get();
    m_tuningFile = file.get();
    const CSensorNvm *persistent = m_main != nullptr ? m_main->GetNvm() : nullptr;
    if (persistent != nullptr && persistent->GetBuffer() != nullptr &&
        !(keepPersistent == 0 && m_sensorInfo.cameraKind == 10))
        m_persistentView = {persistent->GetBuffer() + 4, persistent->GetDataSize()};
    else
        m_persistentView = {};
    if ((m_makerNote = ka_mkn_create(1, kIrMakerNoteSection1, kIrMakerNoteSection2)) == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::ReloadTuning: no maker-note container");
    HRESULT hr = InitUloInstances(kIrUloAll);
    if (FAILED(hr))
    {
        // Nothing may keep pointing into the new tuning once it goes: back onto the running one.
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::ReloadTuning: not rebuilt 0x%08x, the running tuning stays",
                  static_cast<unsigned>(hr));
        DeinitUloInstances(kIrUloAll);
        m_tuning = oldTuning;
        m_tuningFile = oldFile;
        m_persistentView = oldView;
        if (FAILED(InitUloInstances(kIrUloAll)))
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::ReloadTuning: the running tuning did not rebuild either");
        LeaveCriticalSection(&m_mainLock);
        return E_FAIL;
    }
    tuning.release();
    file.release();
    ReleasePreviousTuning(oldTuning, oldFile);
    LeaveCriticalSection(&m_mainLock);
    return S_OK;
}

void CAdvCI3AIR::ApplyCaptureSettings(const BYTE *config, REFGUID pinCategory, UINT32 pipe, IMFMediaType *mediaType,
                                      UINT32 streamIndex, BYTE second, BYTE primary)
{
    if (config == nullptr)
        return;
    (void)pipe, (void)primary;
    EnterCriticalSection(&m_mainLock);
    SetPendingCameraConfig(config);
    if (m_tuning != nullptr && m_tuning->IsContainerValid())
    {
        UINT32 flags = 0;
        // Only what the changed records feed is made again: a new 3A tuning record is set on the kept handle.
        if (SUCCEEDED(m_tuning->SelectRecords(m_pendingConfig, &flags, -1)) && flags != 0 && m_uloHandle != nullptr)
        {
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::ApplyCaptureSettings: tuning records changed 0x%x", flags);
            DeinitUloInstances(flags);
            const HRESULT hr = InitUloInstances(flags);
            if (FAILED(hr))
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::ApplyCaptureSettings: library side 0x%08x",
                          static_cast<unsigned>(hr));
        }
    }
    const HRESULT hr = SetStreamFormat(pinCategory, mediaType, streamIndex, second);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AIR::ApplyCaptureSettings: format 0x%08x", static_cast<unsigned>(hr));
    LeaveCriticalSection(&m_mainLock);
}

void CAdvCI3AIR::ConfigureDvsKernel(const ka_isp_vyr_run_kernel_list *kernels, UINT32 pin, UINT32 flag,
                                    const UINT32 margins[4])
{
    ++m_postGdcSteps;
    // The base's post-GDC step holds the pipeline lock already; a direct caller gets it here.
    ScopedCriticalSection lock(&m_pipelineLock);
    const ka_isp_vyr_run_kernels *gdc = FindGdcKernel(kernels);
    if (gdc == nullptr || gdc->resolution_info == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::ConfigureDvsKernel: pin %u has no distortion-correction kernel", pin);
        return;
    }
    // The IR pipe's requests come as configuration 0 (pin 0), and the transform presets that pipe as pipe type 4,
    // which marks pipe slot 0; a preset of pipe type 0 (slot 1) stands for every other pin.
    UINT32 &reconfigure = m_pipeSlots[pin == 0 ? 0 : 1].dvsReconfigure;
    if (reconfigure == 0)
        return;
    const ka_isp_vyr_resolution_info &r = *gdc->resolution_info;
    const auto size = [](int32_t value) { return value > 0 ? static_cast<UINT32>(value) : 0u; };
    const UINT32 in[2] = {size(r.input_width), size(r.input_height)};
    const UINT32 out[2] = {size(r.output_width), size(r.output_height)};
    const UINT32 none[4] = {};
    if (ConfigureDvsForPin(pin, in, out, flag, margins != nullptr ? margins : none) != 0)
        ++m_dvsConfigurations;
    RunDvsForPin(pin);
    reconfigure = 0;
}

UINT32 CAdvCI3AIR::ConfigureDvsForPin(UINT32 pin, const UINT32 inSize[2], const UINT32 outSize[2], UINT32 flag,
                                      const UINT32 margins[4])
{
    ScopedCriticalSection lock(&m_pipelineLock);
    if (inSize[0] == 0 || inSize[1] == 0 || outSize[0] == 0 || outSize[1] == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::ConfigureDvsForPin: pin %u in %ux%u out %ux%u", pin, inSize[0],
                  inSize[1], outSize[0], outSize[1]);
        return 0;
    }
    // The sensor mode's crop of the pixel array (left and top margins) and its output size.
    const INT32 left = static_cast<INT32>(m_currentConfig[kConfigSensorCropLeft]);
    const INT32 top = static_cast<INT32>(m_currentConfig[kConfigSensorCropTop]);
    const INT32 width = static_cast<INT32>(m_currentConfig[kConfigSensorOutputSize]);
    const INT32 height = static_cast<INT32>(m_currentConfig[kConfigSensorOutputSize + 1]);
    DvsPinConfiguration c = {};
    c.inputWidth = inSize[0];
    c.inputHeight = inSize[1];
    c.outputWidth = outSize[0];
    c.outputHeight = outSize[1];
    c.crop[0] = static_cast<UINT32>(left);
    c.crop[1] = static_cast<UINT32>(top);
    c.crop[2] = static_cast<UINT32>(left + width);
    c.crop[3] = static_cast<UINT32>(top + height);
    c.sensorWindow[0] = static_cast<UINT32>(left / 2);
    c.sensorWindow[1] = static_cast<UINT32>(top / 2);
    c.sensorWindow[2] = static_cast<UINT32>(width / 2);
    c.sensorWindow[3] = static_cast<UINT32>(height / 2);
    c.marginSumX = margins[0] + margins[1];
    c.marginSumY = margins[2] + margins[3];
    c.apply = flag;
    c.frameRate = m_streamParams[0];
    CAdvCIDvs *dvs = GetDvs(pin);
    if (dvs == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::ConfigureDvsForPin: pin %u has no stabilisation object", pin);
        return 0;
    }
    dvs->SetMotionMode(0);
    return dvs->ConfigurePin(c);
}

void CAdvCI3AIR::RunDvsForPin(UINT32 pin)
{
    if (CAdvCIDvs *dvs = GetDvs(pin))
    {
        dvs->Execute(true, nullptr, nullptr, nullptr, nullptr, 0, 0);
        ++m_dvsRuns;
    }
}

const uint8_t *CAdvCI3AIR::DvsResultForPin(UINT32 pin) const
{
    const CAdvCIDvs *dvs = GetDvs(pin);
    if (dvs == nullptr || dvs->GetMorphTable() == nullptr)
        return nullptr;
    return reinterpret_cast<const uint8_t *>(&dvs->GetImageTransformation());
}

void CAdvCI3AIR::SetDeviceOrientation(UINT32 degrees)
{
    // The companion's slot does nothing with the angle; it is kept for the trace.
    m_orientation = degrees;
}

void CAdvCI3AIR::SetPsysDumpControls(const UINT32 words[4])
{
    if (words == nullptr)
        return;
    memcpy(m_dumpControls, words, sizeof(m_dumpControls));
    m_dumpFlags = words[0];
    m_dumpInterval = words[1];
    m_dumpStart = words[2];
    m_dumpCount = words[3];
}

CAdvCI3AIR *CreateAdvCI3AIR(void *owner, CAdvCI3A *main, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock)
{
    return new (std::nothrow) CAdvCI3AIR(owner, main, sensorInfo, baseBlock);
}

void DestroyAdvCI3AIR(CAdvCI3AIR *companion)
{
    delete companion;
}
