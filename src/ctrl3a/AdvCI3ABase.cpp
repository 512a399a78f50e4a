#include "ctrl3a/AdvCI3ABase.h"

#include "cipr/ka_cipr_file.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/CpfStore.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <platform/crt.h>
#include <platform/module.h>
#include <platform/sysinfo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Modules that take the controller's module flag; the sensor "OV13858" takes it too.
// {7C9BBCEA-909C-47B3-8CF9-2AA8237E1D4B}, {BF89B5A5-61F7-4127-A279-E187013D7CAF},
// {38F3BE7B-C170-4E79-ADC8-2AA06EB0C6CC}, {45746C8F-8853-4FD4-842A-17A78CE2D0FE}
const GUID kFlaggedModules[] = {
    {0x7C9BBCEA, 0x909C, 0x47B3, {0x8C, 0xF9, 0x2A, 0xA8, 0x23, 0x7E, 0x1D, 0x4B}},
    {0xBF89B5A5, 0x61F7, 0x4127, {0xA2, 0x79, 0xE1, 0x87, 0x01, 0x3D, 0x7C, 0xAF}},
    {0x38F3BE7B, 0xC170, 0x4E79, {0xAD, 0xC8, 0x2A, 0xA0, 0x6E, 0xB0, 0xC6, 0xCC}},
    {0x45746C8F, 0x8853, 0x4FD4, {0x84, 0x2A, 0x17, 0xA7, 0x8C, 0xE2, 0xD0, 0xFE}},
};

constexpr DWORD kSettingReadPDAFStatsFromFile = 32;
constexpr DWORD kSettingEnableLTM = 41;
constexpr DWORD kSettingEnableDsd = 42;
constexpr DWORD kSettingEnableSVEPipe = 45;
constexpr DWORD kSettingEnableMDPipe = 46;
constexpr DWORD kSettingVerifyRGBIRWithNonRealSensor = 48;
constexpr DWORD kSettingRudCallRateMode = 108;
constexpr DWORD kSettingRudCallRateIntervalMs = 109;

// The record's strings are fixed arrays the driver fills; they are copied terminated before use.
template <size_t N> struct Text
{
    char text[N + 1];
    explicit Text(const char (&source)[N])
    {
        memcpy(text, source, N);
        text[N] = '\0';
    }
};

HRESULT FormatName(char *name, const char *format, const char *a, const char *b, const char *c)
{
    const int n = c != nullptr ? _snprintf_s(name, kTuningFileNameLength, kTuningFileNameLength - 1, format, a, b, c)
                               : _snprintf_s(name, kTuningFileNameLength, kTuningFileNameLength - 1, format, a, b);
    return n < 0 ? HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) : S_OK;
}
} // namespace

std::atomic<UINT32> CAdvCI3ABase::s_ltmSwitch{0};

HRESULT KaErrToHResult(ka_err err)
{
    switch (err)
    {
    case 0:
        return S_OK;
    case 2:
        return E_FAIL;
    case 4:
        return E_OUTOFMEMORY;
    case 8:
    case 16:
        return static_cast<HRESULT>(0x80040100u | static_cast<UINT32>(err));
    case 32:
        return E_INVALIDARG;
    default:
        return E_UNEXPECTED;
    }
}

CAdvCI3ABase::CAdvCI3ABase(void *owner, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock) : m_owner(owner)
{
    CTraceScope scope("CAdvCI3ABase::CAdvCI3ABase");
    if (sensorInfo != nullptr)
        m_sensorInfo = *sensorInfo;
    if (baseBlock != nullptr)
        memcpy(m_baseBlock, baseBlock, sizeof(m_baseBlock));

    const Text<sizeof(m_sensorInfo.moduleString)> module(m_sensorInfo.moduleString);
    const Text<sizeof(m_sensorInfo.sensorName)> sensor(m_sensorInfo.sensorName);
    CKernelSet *sets[kKernelSetCount] = {&m_videoKernelSet0, &m_videoKernelSet1, &m_stillKernelSet0, &m_stillKernelSet1,
                                         &m_stillKernelSet2, &m_stillKernelSet3, &m_videoKernelSet2};
    memcpy(m_kernelSetTable, sets, sizeof(sets));

    InitializeCriticalSection(&m_mainLock);
    InitializeCriticalSection(&m_ltmLock);
    InitializeCriticalSection(&m_pipelineLock);
    InitializeCriticalSection(&m_snapshotLock);
    for (CRITICAL_SECTION &lock : m_programGroupLocks)
        InitializeCriticalSection(&lock);
    InitializeCriticalSection(&m_plexaLock);
    InitializeCriticalSection(&m_furtherLock);
    InitializeCriticalSection(&m_stillRunLock);
    InitializeCriticalSection(&m_reconfigureLock);

    m_maxExposures = (strcmp(module.text, "SVE") == 0 || strcmp(module.text, "MDSVE") == 0) ? 2 : 1;
    for (const GUID &flagged : kFlaggedModules)
        if (IsEqualGUID(flagged, m_sensorInfo.moduleId))
            m_moduleFlag = 1;
    if (strcmp(sensor.text, "OV13858") == 0)
        m_moduleFlag = 1;
    for (ExposureHistoryEntry &entry : m_exposureHistory)
        PointEntry(&entry, m_maxExposures);

    ResetIspInput(&m_ispInput);
    m_publishedIspInput = m_ispInput;
    m_ispInputValid = 1;
    ReadDsdSetting();
    for (auto &slot : m_statsBuffers)
        for (BYTE *&buffer : slot)
            buffer = static_cast<BYTE *>(calloc(kStatisticsBufferSize, 1));
    for (BYTE *&holder : m_gridHolders)
        holder = static_cast<BYTE *>(calloc(16, 1));
    for (IspHistogramHolder *&holder : m_histogramHolders)
        holder = static_cast<IspHistogramHolder *>(calloc(1, sizeof(IspHistogramHolder)));
    m_resultsReadyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    InitializeCriticalSection(&m_statsLock);
    m_readPdafFromFile = ctrl3a::ReadOr(kSettingReadPDAFStatsFromFile, 0) != 0 ? 1 : 0;
}

CAdvCI3ABase::~CAdvCI3ABase()
{
    // A controller whose release did not run still gives back what the base made for it.
    DestroyDvsObjects();
    DestroyLtmObjects();
    ka_embedded_data_decoder_deinit(m_embeddedDecoder);
    m_embeddedDecoder = nullptr;
    if (m_resultsReadyEvent != nullptr)
        CloseHandle(m_resultsReadyEvent);
    for (auto &slot : m_statsBuffers)
        for (BYTE *buffer : slot)
            free(buffer);
    for (BYTE *holder : m_gridHolders)
        free(holder);
    for (IspHistogramHolder *holder : m_histogramHolders)
        free(holder);
    FreeExposureHistory();
    free(m_method10Buffer);
    free(m_statsInput);
    DeleteCriticalSection(&m_statsLock);
    ReleaseTuning();
    DeleteCriticalSection(&m_mainLock);
    DeleteCriticalSection(&m_ltmLock);
    DeleteCriticalSection(&m_pipelineLock);
    DeleteCriticalSection(&m_snapshotLock);
    for (CRITICAL_SECTION &lock : m_programGroupLocks)
        DeleteCriticalSection(&lock);
    DeleteCriticalSection(&m_plexaLock);
    DeleteCriticalSection(&m_furtherLock);
    DeleteCriticalSection(&m_stillRunLock);
    DeleteCriticalSection(&m_reconfigureLock);
}

void CAdvCI3ABase::ReleasePreviousTuning(CAdvCITuning *previous, CpfStore *previousFile)
{
    CAdvCITuning *const loaded = m_tuning;
    CpfStore *const loadedFile = m_tuningFile;
    m_tuning = previous;
    m_tuningFile = previousFile;
    ReleaseTuning();
    m_tuning = loaded;
    m_tuningFile = loadedFile;
}

void CAdvCI3ABase::ReleaseTuning()
{
    // Tuning objects point into the tuning files: they go first.
    for (CAdvCITuning *tuning : {m_tuning, m_mainTuning, m_secondTuning})
        if (tuning != nullptr)
            tuning->Unload();
    if (m_tuning != m_mainTuning && m_tuning != m_secondTuning)
        delete m_tuning;
    delete m_mainTuning;
    delete m_secondTuning;
    m_tuning = m_mainTuning = m_secondTuning = nullptr;
    if (m_tuningFile != m_mainTuningFile && m_tuningFile != m_secondTuningFile)
        delete m_tuningFile;
    delete m_mainTuningFile;
    delete m_secondTuningFile;
    m_tuningFile = m_mainTuningFile = m_secondTuningFile = nullptr;
}

HRESULT CAdvCI3ABase::Initialize(IKsControl *)
{
    return S_OK;
}
void CAdvCI3ABase::FinalRelease()
{
}
bool CAdvCI3ABase::IsSpecialCameraKind() const
{
    return false;
}
bool CAdvCI3ABase::IsTransposedModule() const
{
    return false;
}
void CAdvCI3ABase::OnTimer0()
{
}
void CAdvCI3ABase::OnTimer1()
{
}
void CAdvCI3ABase::OnTimer2()
{
}
void CAdvCI3ABase::OnNewFrameReady()
{
}
void CAdvCI3ABase::OnISPUpdate()
{
}
void CAdvCI3ABase::OnControlEvent()
{
}
void CAdvCI3ABase::SelectOutputFormatCode()
{
}
void CAdvCI3ABase::SetDeviceOrientation(UINT32)
{
}
UINT32 CAdvCI3ABase::QueryControllerWord()
{
    return 0;
}
UINT64 CAdvCI3ABase::GetDeadline()
{
    return 0;
}
bool CAdvCI3ABase::UseDeadline()
{
    return false;
}
void CAdvCI3ABase::PrepareFrame()
{
}
void CAdvCI3ABase::OnTuningModeChange(UINT32)
{
}
HRESULT CAdvCI3ABase::ControllerOperation30()
{
    return E_NOTIMPL;
}
UINT32 CAdvCI3ABase::ControllerQuery31()
{
    return 0xFFFFFFFF;
}
UINT32 *CAdvCI3ABase::ResetAndGetWord()
{
    m_resetWord = 0;
    return &m_resetWord;
}
void CAdvCI3ABase::ControllerOperation33()
{
}
UINT32 CAdvCI3ABase::ControllerQuery34()
{
    return 0;
}
void CAdvCI3ABase::ControllerOperation35()
{
}
HRESULT CAdvCI3ABase::ControllerOperation36()
{
    return E_NOTIMPL;
}
HRESULT CAdvCI3ABase::SetTPGFrameParams(std::shared_ptr<GQMZ::IGraphConfig>)
{
    return E_NOTIMPL;
}
void CAdvCI3ABase::OnBeforeAeRun()
{
}
void CAdvCI3ABase::OnBeforeSaRun()
{
}
void CAdvCI3ABase::PrepareIspInput(ka_isp_vyr_input_params *)
{
}
void CAdvCI3ABase::OnStillConfiguration()
{
}
bool CAdvCI3ABase::IsJVSforLiveTune() const
{
    return false;
}

void CAdvCI3ABase::ResetIspInput(ka_isp_vyr_input_params *input)
{
    if (input == nullptr)
        return;
    *input = {};
    const DWORD mode = ctrl3a::ReadOr(kSettingRudCallRateMode, 0);
    input->call_rate_mode = mode == 1 || mode == 2 ? mode : 0;
    // A device-node value is taken without the table's range: the microseconds stay within the field.
    const uint64_t interval = static_cast<uint64_t>(ctrl3a::ReadOr(kSettingRudCallRateIntervalMs, 0)) * 1000;
    input->call_rate_interval = static_cast<int32_t>(interval < INT32_MAX ? interval : INT32_MAX);
}

void CAdvCI3ABase::PointEntry(ExposureHistoryEntry *entry, UINT32 maxExposures)
{
    entry->result.exposures = entry->exposures;
    entry->result.num_exposures = maxExposures;
    entry->result.weight_grid = &entry->grids[0];
    entry->result.flashes = &entry->flash;
    for (UINT32 i = 0; i < kExposureHistoryExposures; ++i)
    {
        entry->exposures[i].exposure = &entry->params[i];
        entry->exposures[i].sensor_exposure = &entry->sensor[i];
    }
    entry->modeWord = 1;
}

UINT32 CAdvCI3ABase::GetSensorPipelineDepth()
{
    if (m_sensorPipelineDepth == 3 || m_sensorPipelineDepth == 4)
        return m_sensorPipelineDepth;
    UINT32 value = 0;
    ULONG returned = 0;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexSensor;
    property.Id = kSensorPropertyPipelineDepth;
    property.Flags = KSPROPERTY_TYPE_GET;
    const HRESULT hr = m_ksControl != nullptr
                           ? m_ksControl->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned)
                           : E_POINTER;
    m_sensorPipelineDepth = SUCCEEDED(hr) ? ((value >> 16) == 4 ? 4 : 3) : 4;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::GetSensorPipelineDepth: %u (0x%08X)", m_sensorPipelineDepth,
              static_cast<unsigned>(hr));
    return m_sensorPipelineDepth;
}

void CAdvCI3ABase::CopySensorExposure(const ka_ulo_ae_sensor_params *source, ka_ulo_ae_sensor_params *destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    destination->fine_integration_time = source->fine_integration_time;
    destination->coarse_integration_time = source->coarse_integration_time;
    destination->analog_gain_code = source->analog_gain_code;
    destination->digital_gain_code = source->digital_gain_code;
    destination->line_length = source->line_length;
    destination->frame_length = source->frame_length;
    DmftTrace(DMFT_TRACE_VERBOSE, "CopySensorExposure: fine %u coarse %u gain %u/%u line %u frame %u",
              destination->fine_integration_time, destination->coarse_integration_time, destination->analog_gain_code,
              destination->digital_gain_code, destination->line_length, destination->frame_length);
}

void CAdvCI3ABase::CopyAeResult(const ka_ulo_ae_results *result, ExposureHistoryEntry *entry)
{
    entry->state = m_controlState;
    const UINT32 count =
        result->num_exposures < kExposureHistoryExposures ? result->num_exposures : kExposureHistoryExposures;
    // The entry holds two exposures: its count never claims more than it holds.
    entry->result.num_exposures = count;
    // The entry keeps the first flash unit's record; the frames taken with it carry that unit's status.
    if (result->flashes != nullptr)
        entry->flash = result->flashes[0];
    else
        entry->flash = {};
    entry->result.num_flashes = result->flashes != nullptr && result->num_flashes != 0 ? 1 : 0;
    for (UINT32 i = 0; i < count; ++i)
    {
        const ka_ulo_ae_exposure_result &from = result->exposures[i];
        ka_ulo_ae_exposure_result &to = entry->exposures[i];
        to.exposure_index = from.exposure_index;
        to.num_plan_entries = from.num_plan_entries;
        to.converged = from.converged;
        if (from.exposure != nullptr)
            entry->params[i] = *from.exposure;
        else
            entry->params[i] = {};
        if (from.sensor_exposure != nullptr)
            entry->sensor[i] = *from.sensor_exposure;
        else
            entry->sensor[i] = {};
        const ka_ulo_ae_weight_grid *grid = result->weight_grid;
        if (grid != nullptr && grid->weights != nullptr)
        {
            // The published ISP input points at the current entry's grid, which the ISP runs read under the
            // pipeline lock: an entry the ring comes round to again is rewritten under it.
            ScopedCriticalSection pipeline(&m_pipelineLock);
            ka_ulo_ae_weight_grid &copy = entry->grids[i];
            const size_t bytes = static_cast<size_t>(grid->width) * grid->height;
            if (copy.weights == nullptr || static_cast<size_t>(copy.width) * copy.height != bytes)
            {
                free(copy.weights);
                copy.weights = static_cast<uint8_t *>(malloc(bytes != 0 ? bytes : 1));
                if (copy.weights == nullptr)
                {
                    copy.width = copy.height = 0;
                    DmftTrace(DMFT_TRACE_ERROR, "RecordAeResult: weight grid of %zu bytes not allocated", bytes);
                    return;
                }
            }
            copy.width = grid->width;
            copy.height = grid->height;
            memcpy(copy.weights, grid->weights, bytes);
        }
        DmftTrace(DMFT_TRACE_VERBOSE, "RecordAeResult: exposure %u: %u us", i, entry->params[i].exposure_time);
    }
}

void CAdvCI3ABase::RecordAeResult(const ka_ulo_ae_results *result)
{
    if (result == nullptr || result->exposures == nullptr)
        return;
    const UINT32 depth = GetSensorPipelineDepth();
    UINT32 n = 1;
    if (m_historyFirstUse)
    {
        n = depth;
        m_historyFirstUse = 0;
    }
    for (UINT32 k = 0; k < n; ++k)
    {
        m_historyIndex = (m_historyIndex + 1) % depth;
        if (m_historyIndex < depth && m_historyIndex < kExposureHistoryEntries)
        {
            CopyAeResult(result, &m_exposureHistory[m_historyIndex]);
            DmftTrace(DMFT_TRACE_VERBOSE, "RecordAeResult: entry %u", m_historyIndex);
        }
    }
}

void CAdvCI3ABase::OnAeResult(const ka_ulo_ae_results *result)
{
    if (result == nullptr)
        return;
    const UINT32 depth = GetSensorPipelineDepth();
    const UINT32 frame = m_statsInput != nullptr ? m_statsInput->frameNumber : m_lastAeStatisticsFrame;
    // One entry per sensor frame: frames that brought no statistics repeat this result. The frame numbers are the
    // pipeline's, so a jump is bounded: past one pass of the ring only the entry the index lands on differs.
    UINT32 frames = frame - m_lastAeStatisticsFrame;
    if (frames == 0)
        frames = 1;
    else if (frames > depth)
        frames = depth + frames % depth;
    for (UINT32 i = 0; i < frames; ++i)
        RecordAeResult(result);
    m_lastAeStatisticsFrame = frame;
    memcpy(&m_aeResultWord, reinterpret_cast<const BYTE *>(result) + 2 * sizeof(UINT64), sizeof(m_aeResultWord));
    m_currentExposureEntry = &m_exposureHistory[m_historyIndex % depth];
    m_currentExposureParams = m_currentExposureEntry->result.exposures != nullptr
                                  ? m_currentExposureEntry->result.exposures[0].exposure
                                  : nullptr;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::OnAeResult: frame %u, %u entries, entry %u", frame, frames,
              m_historyIndex);
}

void CAdvCI3ABase::FreeExposureHistory()
{
    ScopedCriticalSection pipeline(&m_pipelineLock);
    for (ExposureHistoryEntry &entry : m_exposureHistory)
    {
        for (ka_ulo_ae_weight_grid &grid : entry.grids)
            free(grid.weights);
        entry = {};
        PointEntry(&entry, m_maxExposures);
    }
    m_historyIndex = 0;
    m_historyFirstUse = 1;
}

void CAdvCI3ABase::ResetSensorSettingsHistory()
{
    // The published ISP input may point into an entry: the entries change under the pipeline lock.
    ScopedCriticalSection pipeline(&m_pipelineLock);
    for (ExposureHistoryEntry &entry : m_exposureHistory)
    {
        memset(entry.exposures, 0, sizeof(entry.exposures));
        memset(entry.params, 0, sizeof(entry.params));
        memset(entry.sensor, 0, sizeof(entry.sensor));
        entry.flash = {};
        entry.result.num_flashes = 0;
        // The entry's pointers lead into the entry itself, so a cleared entry reads as no exposure, never as
        // another entry's.
        PointEntry(&entry, m_maxExposures);
    }
    m_historyIndex = 0;
    m_historyFirstUse = 1;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::ResetSensorSettingsHistory");
}

BYTE *CAdvCI3ABase::ReadKsMethod10()
{
    if (m_method10Buffer == nullptr)
    {
        m_method10Buffer = static_cast<BYTE *>(calloc(kMethod10HeaderSize, 1));
        if (m_method10Buffer == nullptr)
            return nullptr;
        m_method10Capacity = 0;
    }
    KSMETHOD method = {};
    method.Set = KSMETHODSETID_OrvexDriver;
    method.Id = kDriverMethod10;
    method.Flags = KSMETHOD_TYPE_SEND;
    auto payloadSize = [this]() {
        UINT32 size;
        memcpy(&size, m_method10Buffer + 12, 4);
        return size;
    };
    ULONG returned = 0;
    if (m_ksControl == nullptr)
        return m_method10Buffer;
    // The buffer's own size goes to the driver, whatever size word an earlier answer left in it.
    auto holdSizeWord = [this, &payloadSize]() {
        if (payloadSize() > m_method10Capacity)
            memcpy(m_method10Buffer + 12, &m_method10Capacity, 4);
    };
    holdSizeWord();
    HRESULT hr = m_ksControl->KsMethod(&method, sizeof(method), m_method10Buffer,
                                       kMethod10HeaderSize + m_method10Capacity, &returned);
    if (hr == kHresultMoreData)
    {
        // The driver names the size it needs; it is bounded and asked for once more, never in a loop.
        if (returned < kMethod10HeaderSize || returned - kMethod10HeaderSize > kMethod10MaxPayload)
        {
            DmftTrace(DMFT_TRACE_ERROR, "ReadKsMethod10: driver asks for %lu bytes; refused",
                      static_cast<unsigned long>(returned));
            return nullptr;
        }
        BYTE *buffer = static_cast<BYTE *>(calloc(returned, 1));
        if (buffer == nullptr)
            return nullptr;
        free(m_method10Buffer);
        m_method10Buffer = buffer;
        const UINT32 payload = returned - kMethod10HeaderSize;
        m_method10Capacity = payload;
        memcpy(m_method10Buffer + 12, &payload, 4);
        BYTE *payloadPointer = payload != 0 ? m_method10Buffer + kMethod10HeaderSize : nullptr;
        memcpy(m_method10Buffer + 16, &payloadPointer, sizeof(payloadPointer));
        hr = m_ksControl->KsMethod(&method, sizeof(method), m_method10Buffer, returned, &returned);
        if (hr == kHresultMoreData)
        {
            DmftTrace(DMFT_TRACE_ERROR, "ReadKsMethod10: driver asks for more data twice; refused");
            return nullptr;
        }
    }
    // A size word beyond what the buffer holds is never handed to a reader.
    holdSizeWord();
    DmftTrace(DMFT_TRACE_INFO, "ReadKsMethod10: 0x%08X, payload %u bytes", static_cast<unsigned>(hr), payloadSize());
    return m_method10Buffer;
}

void CAdvCI3ABase::InitializeKernelSets(UINT32 kind)
{
    for (CKernelSet *set : m_kernelSetTable)
        set->Initialize(static_cast<int32_t>(kind));
}

CLTMAlgo *CAdvCI3ABase::GetLtmForStream(INT32 kind)
{
    EnterCriticalSection(&m_ltmLock);
    CLTMAlgo *ltm = nullptr;
    if (kind == 0)
        ltm = m_ltm[0];
    else if (kind >= 1 && kind <= 4)
        ltm = m_ltm[1];
    LeaveCriticalSection(&m_ltmLock);
    return ltm;
}

void CAdvCI3ABase::ReadLtmSetting()
{
    s_ltmSwitch = ctrl3a::ReadOr(kSettingEnableLTM, 1);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::ReadLtmSetting: %u", s_ltmSwitch.load());
}

bool CAdvCI3ABase::ReadDsdSetting()
{
    const DWORD value = ctrl3a::ReadOr(kSettingEnableDsd, 0);
    m_sceneWords[0] = 0;
    m_sceneWords[1] = 0;
    m_sceneWords[2] = 4095;
    m_sceneDetection = value != 0 ? 1 : 0;
    return m_sceneDetection != 0;
}

UINT8 CAdvCI3ABase::GetIrPathFlag() const
{
    return m_irPathValid != 0 ? m_irPathFlag : 0;
}

bool CAdvCI3ABase::ParserCMCGainIndex(const ka_ulo_ae_exposure_params *params, UINT32 out[4])
{
    if (params == nullptr || out == nullptr)
        return false;
    // The list holds four stages; a longer count from the library is read as its first four.
    const UINT32 count = params->num_stages < ka_ulo_max_gain_stages ? params->num_stages : ka_ulo_max_gain_stages;
    for (UINT32 k = 0; k < count; ++k)
    {
        const UINT32 kind = params->stages[k].kind;
        if (kind > 3)
            continue;
        out[kind] = k;
        DmftTrace(DMFT_TRACE_VERBOSE, "ParserCMCGainIndex: kind %u at %u", kind, k);
    }
    return true;
}

HRESULT CAdvCI3ABase::ReadFaceControlTuning(const ka_binary_data *blob)
{
    TuningFaceControlDefaults defaults;
    const HRESULT hr = CAdvCITuning::GetFaceControlDefaults(blob, &defaults);
    if (SUCCEEDED(hr))
        m_faceControlTuning = defaults;
    return hr;
}

void CAdvCI3ABase::StoreRgbIrAeSolution(UINT32 value)
{
    if (value < 4)
        m_rgbIrAeSolution = value;
}

bool CAdvCI3ABase::IsRgbIrAeSolutionSet() const
{
    return m_rgbIrAeSolution >= 1 && m_rgbIrAeSolution <= 3;
}

HRESULT CAdvCI3ABase::GetTuningFileName(const CAdvCISensorInfo *info, char name[kTuningFileNameLength])
{
    if (info == nullptr || name == nullptr)
        return E_POINTER;
    const Text<sizeof(m_sensorInfo.sensorName)> s(m_sensorInfo.sensorName);
    const Text<sizeof(info->moduleString)> m(info->moduleString);
    const Text<sizeof(info->tuningVariant)> v(info->tuningVariant);
    if (strcmp(v.text, "DEFAULT") == 0)
    {
        if (ctrl3a::ReadOr(kSettingVerifyRGBIRWithNonRealSensor, 0) != 0 && info->cameraKind == 10 &&
            info->sensorClass == 4)
            return FormatName(name, "%s_%s_rgbir", s.text, m.text, nullptr);
        if (ctrl3a::ReadOr(kSettingEnableSVEPipe, 1) != 0 && ctrl3a::ReadOr(kSettingEnableMDPipe, 0) == 0 &&
            info->cameraKind == 10 && info->sensorClass == 5)
            return FormatName(name, "%s_%s_SVE", s.text, m.text, nullptr);
        return FormatName(name, "%s_%s", s.text, m.text, nullptr);
    }
    switch (info->pdafType)
    {
    case 1:
        return FormatName(name, "%s_%s_%s_PDAF_T1", s.text, m.text, v.text);
    case 2:
        return FormatName(name, "%s_%s_%s_PDAF_T2", s.text, m.text, v.text);
    case 3:
        return FormatName(name, "%s_%s_%s_PDAF_MD_T3", s.text, m.text, v.text);
    case 4:
        return FormatName(name, "%s_%s_%s_PDAF_DPC_T3", s.text, m.text, v.text);
    default:
        if (m_moduleRotation != 0 && info->orientationVariant == 4)
            return FormatName(name, "%s_%s180_%s", s.text, m.text, v.text);
        return FormatName(name, "%s_%s_%s", s.text, m.text, v.text);
    }
}

HRESULT CAdvCI3ABase::LoadTuningFiles(const CAdvCISensorInfo *info)
{
    if (info == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::LoadTuningFiles: no sensor record");
        return E_POINTER;
    }
    char folder[MAX_PATH] = {};
    if (info->tuningFolderSwitch == 1)
    {
        const WCHAR *path = info->tuningPath2[0] != L'\0' ? info->tuningPath2 : info->tuningPath;
        WCHAR bounded[260];
        wcsncpy_s(bounded, 260, path, 259);
        if (WideCharToMultiByte(CP_ACP, 0, bounded, -1, folder, MAX_PATH, nullptr, nullptr) <= 0)
            folder[0] = '\0';
    }
    else
        strcpy_s(folder, MAX_PATH, ka_cipr_module_folder());
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::LoadTuningFiles: folder %s", folder);

    const Text<sizeof(m_sensorInfo.sensorName)> s(m_sensorInfo.sensorName);
    const Text<sizeof(info->moduleString)> m(info->moduleString);
    const Text<sizeof(info->tuningVariant)> v(info->tuningVariant);
    char name[kTuningFileNameLength] = {};
    if (m_dualModuleWord != 0)
    {
        char second[kTuningFileNameLength] = {};
        if (FAILED(FormatName(name, "%s_%s_M_%s", s.text, m.text, v.text)) ||
            FAILED(FormatName(second, "%s_%s_S_%s", s.text, m.text, v.text)) ||
            LoadTuningFile(folder, name, &m_mainTuningFile) != 0 ||
            LoadTuningFile(folder, second, &m_secondTuningFile) != 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::LoadTuningFiles: dual-module files %s, %s in %s not loaded",
                      name, second, folder);
            return E_FAIL;
        }
        m_dualModule = 1;
        m_tuningFile = m_dualModuleWord == 1 ? m_mainTuningFile : m_secondTuningFile;
        return S_OK;
    }
    if (FAILED(GetTuningFileName(info, name)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::LoadTuningFiles: no name for %s %s %s", s.text, m.text, v.text);
        return E_FAIL;
    }
    CpfStore *store = nullptr;
    if (LoadTuningFile(folder, name, &store) != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::LoadTuningFiles: %s in %s not loaded", name, folder);
        return E_FAIL;
    }
    if (m_tuningFile != m_mainTuningFile && m_tuningFile != m_secondTuningFile)
        delete m_tuningFile;
    m_tuningFile = store;
    return S_OK;
}

bool CAdvCI3ABase::GetUloRecords(const char *who, UloRecords *records) const
{
    *records = {};
    if (m_tuning != nullptr)
        *records = {m_tuning->GetCmcRecord(), m_tuning->GetUloRecord(), m_tuning->GetIspRecord(),
                    m_tuning->GetThresholdRecord()};
    if (records->cmc == nullptr || records->ulo == nullptr || records->isp == nullptr || records->threshold == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "%s: tuning records missing", who);
        return false;
    }
    return true;
}

HRESULT CAdvCI3ABase::CreateTuningObject(CpfStore *file, CAdvCITuning **tuning)
{
    if (tuning == nullptr)
        return E_POINTER;
    if (file == nullptr)
        return S_OK;
    const UINT32 query[4] = {kTuningKeyDefault, kTuningKeyDefault, 0, kTuningKeyDefault};
    *tuning = new (std::nothrow) CAdvCITuning(query);
    if (*tuning == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::CreateTuningObject: no memory");
        return E_FAIL;
    }
    if (FAILED((*tuning)->LoadTuningBlob(file)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::CreateTuningObject: tuning blob not loaded");
        return E_FAIL;
    }
    if ((*tuning)->IsContainerValid())
    {
        UINT32 flags = 0;
        (*tuning)->SelectRecords(m_currentConfig, &flags, 0);
    }
    return S_OK;
}
