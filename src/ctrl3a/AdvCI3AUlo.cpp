// The controller's 3A-library side: the library instances and their buffers, the driver-held persistent data,
// the statistics hand-over with the exposure they were taken with, the application of AE and flash results, and
// one iteration of the 3A run.
#include "common/Tracing.h"
#include "common/filehelpers.h"
#include "common/mfhelpers.h"
#include "common/timehelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/SensorNvm.h"
#include "imath/ka_ulo_numeric.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_pdaf.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/tuning/ka_cmc.h"

#include <platform/crt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
using ctrl3a::ReadOr;
using ctrl3a::TextIs;

// Bound on both sides of a statistics grid. The same value is passed to ka_ulo_init and to each
// ka_isp_vyr_create, and the buffer sizes below are derived from it, so raising it in one place
// alone would let a decoder be told of more cells than its buffer holds.
constexpr UINT32 kGridLimit = 150;
// Five bytes for each cell, 150 x 150 x 5 = 112500 bytes for one exposure's grid.
constexpr UINT32 kGridBufferSize = kGridLimit * kGridLimit * 5;
// One 32-bit response for each cell, 150 x 150 x 4 = 90000 bytes for each of the two filters.
constexpr UINT32 kAfBufferSize = kGridLimit * kGridLimit * 4;
constexpr UINT32 kHistogramBins = 256;
constexpr UINT32 kZeroBlockSize = 16;
constexpr INT32 kFixedRateLongestFrameUs = 500000;
// Sizes in bytes for the 16 x 12 PDAF grid: 192 cells of a 32-bit shift make 768, and 192 cells of
// a one-byte confidence make 192. They must grow together with the grid constants below.
constexpr UINT32 kPdafBlockSizes[2] = {768, 192};
// The PDAF grid the statistics decode asks for: 16 x 12 cells, the room of the PDAF blocks.
constexpr UINT32 kPdafGridWidth = 16, kPdafGridHeight = 12;
// A module whose PDAF grid the library is not given, though the statistics carry one.
DEFINE_GUID(MODULE_PDAF_GRID_WITHHELD, 0x2FC601F0, 0xADC6, 0x4377, 0x91, 0x7E, 0xE0, 0xE9, 0xDA, 0xA4, 0x35, 0xE0);
constexpr UINT32 kMakerNoteSection1 = 84000;
constexpr UINT32 kMakerNoteSection2 = 0x1B000;
// 31 is 1 + 2 + 4 + 8 + 16, so it covers the library with its characterisation (1), the ISP
// contexts (4), the stabilisation objects (8) and the tone-mapping objects (16). Bits 32 and 64,
// which update existing instances in place, stay outside it.
constexpr UINT32 kStartupMask = 31;
// 13 is 1 + 4 + 8. New NVM data means a new characterisation, and the ISP contexts and
// stabilisation objects are created from that pointer, so they are rebuilt with it. The
// tone-mapping objects (16) are created without it and stay.
constexpr UINT32 kNvmRebuildMask = 13;
constexpr UINT32 kMainContext = 0;
constexpr UINT32 kProgramGroupContexts = 4;
// Contexts by kind: 0 the main one, 1 GPU TNR7, 2 burst ISP, 3 to 6 the program groups (ISL, PREGDC, POSTGDC,
// ISL+PREGDC), 7 the video-enhancement TNR.
constexpr UINT32 kBurstContext = 2;
constexpr UINT32 kTnr7Context = 1;
// The order has to match the extraContext flags in InitUloInstances, which are read with the same
// index.
constexpr UINT32 kExtraContexts[3] = {kBurstContext, kTnr7Context, 7}; // burst ISP, GPU TNR7, video-enhancement TNR

constexpr DWORD kSettingEnableExternalTnr = 99;
constexpr DWORD kSettingStillTnrTriggerMode = 111;
constexpr UINT32 kProgramGroupContextFirst = 3;

constexpr ULONG kSensorPropertyExposure = 0;
constexpr ULONG kSensorPropertyLens = 3;
constexpr ULONG kSensorPropertyTwoExposures = 21;
constexpr ULONG kSensorPropertyPersistentData = 16;
// A 24-byte KSPROPERTY header followed by the size at 24, the address at 32, the release flag at
// 40 and the existing flag at 44.
constexpr UINT32 kPersistentRequestSize = 48;
constexpr UINT32 kPersistentReplySize = 16;
// A persistent-data buffer holds a few kilobytes of records; a driver answer above this is refused.
constexpr UINT32 kPersistentMaxSize = 1u << 20;
// Six 16-bit sensor values in bytes 0 to 11, then the exposure time in 100 ns units at byte 16.
constexpr UINT32 kExposureRecordSize = 20;
// Two 12-byte sensor blocks at 0 and 12, the two times in 100 ns units at 52 and 56, and the
// exposure count at 68.
constexpr UINT32 kTwoExposureRecordSize = 72;
// Stretch levels 1 to 4 lengthen the frame by 1 / (1 - L / 5); 5 and above would divide by zero or shorten it.
constexpr BYTE kStretchLevels = 5;
// A marker rather than a rate: ApplyAeResult sends the exposure once more with its unforced frame
// length and then sets the forced rate back to 0.
constexpr UINT32 kForcedRateClear = 65535;
// Indices into the sensor block read as 32-bit words, not byte offsets.
constexpr UINT32 kSensorBlockLineLength = 0;
constexpr UINT32 kSensorBlockPixelClock = 2;
constexpr UINT32 kOutputHeight = 3072;
constexpr float kAwbConvergedDistance = 0.02f;

DEFINE_GUID(KSPROPSETID_VideoProcAmpNotify, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(KSPROPSETID_SceneNotify, 0x27C4BF77, 0xF9A1, 0x4D9E, 0xA8, 0xE1, 0x3D, 0x3C, 0x25, 0x29, 0x11, 0xAB);
constexpr UINT32 kControlRecordSize = 816;

// The copy through memcpy lets a value be put at a record offset of any alignment, which a cast
// pointer would not allow.
void PutU32(BYTE *at, UINT32 value)
{
    memcpy(at, &value, sizeof(value));
}

void PutU16(BYTE *at, UINT16 value)
{
    memcpy(at, &value, sizeof(value));
}

// Limits before converting, because converting a floating-point value outside the target's range
// is undefined. The fraction is dropped: 5333.3 gives 5333, and 70000 gives 65535.
UINT16 ClampU16(double value)
{
    return static_cast<UINT16>(std::clamp(value, 0.0, 65535.0));
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Instances.

HRESULT CAdvCI3A::AllocateStatisticsBuffers()
{
    // A failed allocation returns at once and leaves the earlier buffers in their members, where
    // FreeStatisticsBuffers finds them. The pointers are overwritten without a test, so a second
    // call needs FreeStatisticsBuffers first or the old buffers are lost.
    for (UINT32 e = 0; e < 2; ++e)
    {
        m_gridBuffers[e] = static_cast<BYTE *>(calloc(kGridBufferSize, 1));
        if (m_gridBuffers[e] == nullptr)
            return E_FAIL;
    }
    for (UINT32 i = 0; i < 2; ++i)
    {
        m_afBuffers[i] = static_cast<UINT32 *>(calloc(kAfBufferSize, 1));
        if (m_afBuffers[i] == nullptr)
            return E_FAIL;
    }
    for (UINT32 e = 0; e < 2; ++e)
        for (UINT32 t = 0; t < 6; ++t)
        {
            m_histogramTables[e][t] = static_cast<UINT32 *>(calloc(kHistogramBins, sizeof(UINT32)));
            if (m_histogramTables[e][t] == nullptr)
                return E_FAIL;
        }
    m_zeroBlock = static_cast<BYTE *>(calloc(kZeroBlockSize, 1));
    if (m_zeroBlock == nullptr)
        return E_OUTOFMEMORY;
    for (UINT32 i = 0; i < 2; ++i)
    {
        m_pdafBlocks[i] = static_cast<BYTE *>(calloc(kPdafBlockSizes[i], 1));
        if (m_pdafBlocks[i] == nullptr)
            return E_FAIL;
    }
    // The decoder's PDAF view lies directly on the two blocks, shifts first and confidences
    // second. DecodeStatistics takes a null shift pointer as a sign that there is no room to
    // decode into.
    m_ispPdaf = {0, m_ispPdafRoi, reinterpret_cast<int32_t *>(m_pdafBlocks[0]), m_pdafBlocks[1], 0, 0};
    // The IR grid exists only if RGB-IR mode was on at this moment. The mode can depend on
    // settings that are read again later, so the users test the pointer as well as the mode.
    if (IsRgbIrMode())
    {
        m_irGrid = static_cast<UINT16 *>(calloc(kGridLimit * kGridLimit, sizeof(UINT16)));
        if (m_irGrid == nullptr)
            return E_FAIL;
    }
    // The decoder's structures and the library's input structures are pointed at the same memory.
    // A decoded grid or histogram therefore reaches the library without a copy, and
    // DecodeStatistics has to carry over just the dimensions, flags and totals.
    for (UINT32 e = 0; e < 2; ++e)
    {
        m_ispRgbs[e] = {};
        m_ispRgbs[e].cells = reinterpret_cast<ka_isp_vyr_rgbs_cell *>(m_gridBuffers[e]);
        PointHistogramSet(&m_ispHistograms[e], m_histogramTables[e], kHistogramBins);
        m_histogramView[e].binCount = kHistogramBins;
        for (UINT32 t = 0; t < 6; ++t)
        {
            m_histogramView[e].tables[t] = m_histogramTables[e][t];
            m_uloHistograms[e].arrays[t] = m_histogramTables[e][t];
        }
        m_uloHistograms[e].num_bins = kHistogramBins;
        m_uloRgbs[e].cells = m_gridBuffers[e];
        m_uloRgbsList[e] = &m_uloRgbs[e];
        m_uloHistogramList[e] = &m_uloHistograms[e];
    }
    m_ispAf = {};
    m_ispAf.filter_1 = m_afBuffers[0];
    m_ispAf.filter_2 = m_afBuffers[1];
    m_uloAf.filter_response_1 = reinterpret_cast<int32_t *>(m_afBuffers[0]);
    m_uloAf.filter_response_2 = reinterpret_cast<int32_t *>(m_afBuffers[1]);
    m_uloAfList[0] = &m_uloAf;
    return S_OK;
}

// Releases the buffers and also clears the structures that point into them, so that neither the
// decoder nor the library input keeps a stale address. Null pointers are accepted, which lets it
// clean up after an allocation that stopped halfway.
void CAdvCI3A::FreeStatisticsBuffers()
{
    for (BYTE *&buffer : m_gridBuffers)
    {
        free(buffer);
        buffer = nullptr;
    }
    for (UINT32 *&buffer : m_afBuffers)
    {
        free(buffer);
        buffer = nullptr;
    }
    for (auto &tables : m_histogramTables)
        for (UINT32 *&table : tables)
        {
            free(table);
            table = nullptr;
        }
    free(m_zeroBlock);
    m_zeroBlock = nullptr;
    for (BYTE *&block : m_pdafBlocks)
    {
        free(block);
        block = nullptr;
    }
    m_ispPdaf = {};
    m_pdafValid = 0;
    free(m_irGrid);
    m_irGrid = nullptr;
    for (UINT32 e = 0; e < 2; ++e)
    {
        m_ispRgbs[e] = {};
        m_ispHistograms[e] = {};
        m_histogramView[e] = {};
        m_uloRgbs[e] = {};
        m_uloHistograms[e] = {};
    }
    m_ispAf = {};
    m_uloAf = {};
    // The three tone-curve tables share one allocation that starts at the first pointer. The other
    // two point inside it and must not be freed themselves.
    free(m_gbceCopyTables[0]);
    m_gbceCopyTables[0] = m_gbceCopyTables[1] = m_gbceCopyTables[2] = nullptr;
    m_gbceCopyCapacity = 0;
}

// Keeps an existing container, so calling it again is harmless. It has to run before
// InitUloInstances, because both ka_ulo_init and the tone-mapping objects are given the pointer;
// without a container they get null and set-up goes on.
void CAdvCI3A::CreateMakerNote()
{
    if (m_makerNote == nullptr)
        m_makerNote = ka_mkn_create(0, kMakerNoteSection1, kMakerNoteSection2);
    if (m_makerNote == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::CreateMakerNote: no container");
}

void CAdvCI3A::DestroyMakerNote()
{
    ka_mkn_destroy(m_makerNote);
    m_makerNote = nullptr;
}

// Gathers what the library is created from (NVM, persistent data, maker note, sensor timing,
// buffers) before InitUloInstances uses it. Only a failed buffer allocation is returned as an
// error; a null library handle is traced and S_OK still comes back, so later code has to test
// m_uloHandle itself.
HRESULT CAdvCI3A::InitUlo()
{
    CTraceScope scope("CAdvCI3A::InitUlo");
    // A view into the NVM object's buffer, starting four bytes in, and not a copy: it is valid
    // just as long as that buffer.
    if (m_nvm != nullptr && m_nvm->GetBuffer() != nullptr)
        m_nvmBinary = {m_nvm->GetBuffer() + 4, m_nvm->GetDataSize()};
    // The holder is emptied first because MapULOD leaves it alone when the driver request fails. A
    // failed mapping does not stop the set-up; the library then starts without persistent data.
    m_ulodHolder = {};
    m_ulodHolderCreated = 1;
    const HRESULT mapped = MapULOD(&m_ulodHolder);
    if (SUCCEEDED(mapped) && m_ulodHolder.size != 0)
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::InitUlo: persistent data of %u bytes, container %u", m_ulodHolder.size,
                  IsUlodContainer(&m_ulodHolder));
    CreateMakerNote();
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::InitUlo: library %s", ka_ulo_get_version());

    // The AE input as the library first sees it: automatic flicker detection, no flash, the sensor's timing.
    const UINT32 *block = reinterpret_cast<const UINT32 *>(m_sensorBlock);
    // A zero word in the sensor block means the value is not known, and a fixed default takes its
    // place so that no timing field is zero.
    const UINT32 lineLength = block[kSensorBlockLineLength] != 0 ? block[kSensorBlockLineLength] : 4400;
    const UINT32 frameLength = block[1] != 0 ? block[1] : 3200;
    // The block gives the pixel clock in Hz while the descriptor takes MHz: 422400000 becomes
    // 422.4.
    m_sensorDescriptor.pixel_clock = block[kSensorBlockPixelClock] != 0 ? block[kSensorBlockPixelClock] / 1e6f : 422.4f;
    m_sensorDescriptor.line_length = static_cast<uint16_t>(std::min<UINT32>(lineLength, 0xFFFF));
    m_sensorDescriptor.stats_line_end = static_cast<uint16_t>(std::min<UINT32>(frameLength, 0xFFFF));
    // The statistics window is taken as the last 3072 lines of the frame: with the default of 3200
    // lines it starts at 3200 - 3072 = 128. A frame no longer than that starts at 0, which also
    // keeps the unsigned subtraction from wrapping.
    m_sensorDescriptor.stats_line_start =
        static_cast<uint16_t>(frameLength > kOutputHeight ? frameLength - kOutputHeight : 0);
    m_sensorDescriptor.coarse_integration_min = 1;
    m_sensorDescriptor.coarse_integration_margin = 8;
    m_sensorDescriptor.mode_value = IsSpecialCameraKind() ? 1 : 0;
    m_aeInput = {};
    m_aeInput.num_exposures = m_maxExposures;
    m_aeInput.flash_mode = 2;
    m_aeInput.flicker_mode = 3;
    // The AE input refers to the member descriptor by address, so later changes to the sensor's
    // timing are seen by the next run without setting this again.
    m_aeInput.sensor_descriptors = &m_sensorDescriptor;
    m_aeInput.num_sensor_descriptors = 1;
    m_aeInput.feature_switches = m_aeFeatureSwitches;
    m_aeInput.manual_limits = m_aeLimits;
    m_aeInput.manual_convergence_time = -1.0f;

    const HRESULT hr = AllocateStatisticsBuffers();
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitUlo: statistics buffers 0x%08x", static_cast<unsigned>(hr));
        return hr;
    }
    // The result is not tested: a part that could not be made stays null, and the code that uses
    // it checks for that.
    InitUloInstances(kStartupMask);
    if (m_uloHandle == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitUlo: no 3A library handle");
    ReloadSettings();
    return S_OK;
}

// Mode 2 when the characterisation carries record_30, otherwise 0. DecodeStatistics converts PDAF
// statistics from mode 2 upward, and SetUloStatistics hands a grid on for any mode but 0.
UINT32 CAdvCI3A::PdafModeFor(const ka_cmc *cmc)
{
    return cmc != nullptr && cmc->record_30 != nullptr ? 2 : 0;
}

// Creates or updates the groups whose bits are set. Bit 1 is handled first because the later
// groups take m_cmc from it. A failure returns midway and keeps what was already made, for
// DeinitUloInstances to release. Creation overwrites the members, so existing instances must first
// go through DeinitUloInstances with the same mask, as RunUlo does.
HRESULT CAdvCI3A::InitUloInstances(UINT32 mask)
{
    CTraceScope scope("CAdvCI3A::InitUloInstances");
    UloRecords records = {};
    if (!GetUloRecords("CAdvCI3A::InitUloInstances", &records))
        return E_FAIL;
    const ka_binary_data *cmcRecord = records.cmc, *uloRecord = records.ulo, *ispRecord = records.isp,
                         *thresholdRecord = records.threshold;
    if ((mask & 1) != 0)
    {
        // A characterisation that cannot be parsed is only traced. The steps below then run with a
        // null pointer, PDAF mode 0 and no embedded-data decoder.
        m_cmc = ka_cmc_parser_init(cmcRecord, m_nvmBinary.data != nullptr ? &m_nvmBinary : nullptr);
        if (m_cmc == nullptr)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitUloInstances: characterisation not parsed");
        // The crops of the face and region paths keep the sensor's colour pattern whole.
        if (FAILED(DetectCropAlignment(m_cmc)))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::InitUloInstances: no colour-filter record");
        m_pdafMode = PdafModeFor(m_cmc);
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::InitUloInstances: PDAF mode %u", m_pdafMode);
        // Both halves must match: one of the two sensor names together with one of the two module
        // strings. For such a pair the library is started without the driver's persistent data
        // even if a valid container is mapped.
        const bool noPersistent =
            (TextIs(m_sensorInfo.sensorName, "OV7251") || TextIs(m_sensorInfo.sensorName, "VD55G0")) &&
            (TextIs(m_sensorInfo.moduleString, "QHWX0222") || TextIs(m_sensorInfo.moduleString, "QHWX0432"));
        // Only a record container is the library's data; anything else the driver holds is not handed on.
        const ka_binary_data *persistent =
            !noPersistent && IsUlodContainer(&m_ulodHolder) != 0 ? &m_ulodHolder : nullptr;
        // The library gets the characterisation, the maker note and the mapped persistent data by
        // pointer, so DeinitUlo releases those after the handle.
        m_uloHandle = ka_ulo_init(uloRecord, m_nvmBinary.data != nullptr ? &m_nvmBinary : nullptr, persistent,
                                  kGridLimit, kGridLimit, m_maxExposures, m_cmc, m_makerNote);
        DmftTrace(m_uloHandle != nullptr ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR,
                  "CAdvCI3A::InitUloInstances: ka_ulo_init %s, persistent data %s",
                  m_uloHandle != nullptr ? "succeeded" : "failed", persistent != nullptr ? "passed" : "none");
        // One intrinsics handle per stream kind 0 to 2 on the characterisation.
        for (UINT32 kind = 0; kind < kIntrinsicsRecords; ++kind)
            if (FAILED(CreateIntrinsics(&m_intrinsics[kind], m_cmc)))
                DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::InitUloInstances: no intrinsics for stream kind %u", kind);
        if (m_cmc != nullptr)
            InitEmbeddedDataDecoder(m_cmc);
    }
    // Loads new tuning into the existing handle without creating it again. A failure is traced and
    // the remaining groups are still handled.
    if ((mask & 32) != 0 && m_uloHandle != nullptr)
    {
        const ka_err e = ka_ulo_set_tuning(m_uloHandle, uloRecord);
        if (e != ka_err_none)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitUloInstances: ka_ulo_set_tuning %u", static_cast<unsigned>(e));
    }
    if ((mask & 4) != 0)
    {
        m_ispContexts[kMainContext] = ka_isp_vyr_create(ispRecord, m_cmc, kGridLimit, kGridLimit, m_maxExposures, 0);
        if (m_ispContexts[kMainContext] == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitUloInstances: main context (line %d)", __LINE__);
            return E_FAIL;
        }
        // The burst, GPU TNR7 and video-enhancement TNR contexts run two exposures.
        const DWORD externalTnr = ReadOr(kSettingEnableExternalTnr, 0);
        // Flags in the order of kExtraContexts: index 0 decides context 2 (burst), index 1 context
        // 1 (GPU TNR7) and index 2 context 7 (video-enhancement TNR). Swapping entries in one of
        // the two lists would create the wrong context.
        const bool extraContext[3] = {m_burstIspSwitch != 0, GetGpuStillTnrFlag() != 0,
                                      externalTnr == 10 || externalTnr == 11};
        for (UINT32 i = 0; i < 3; ++i)
        {
            if (!extraContext[i])
                continue;
            m_ispContexts[kExtraContexts[i]] = ka_isp_vyr_create(ispRecord, m_cmc, kGridLimit, kGridLimit, 2, 0);
            if (m_ispContexts[kExtraContexts[i]] == nullptr)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitUloInstances: context %u (line %d)", kExtraContexts[i],
                          __LINE__);
                return E_FAIL;
            }
        }
        // The side data goes into the parsed characterisation itself, so it has to be read again
        // after each new parse, and there must be a parse to write to.
        if (m_cmc != nullptr)
            ka_cmc_read_side_data(thresholdRecord, m_cmc);
        // The trigger value is looked up for external TNR modes 1, 10 and 11 or for a still TNR
        // trigger mode other than 0. That setting defaults to 2, so a system without it does the
        // lookup too.
        if ((externalTnr == 1 || externalTnr == 10 || externalTnr == 11 ||
             ReadOr(kSettingStillTnrTriggerMode, 2) != 0) &&
            FAILED(CAdvCITuning::GetTnrTriggerValue(thresholdRecord, &m_tnrTriggerValue)))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::InitUloInstances: no TNR trigger value");
        // Each tuning value keeps what it held when its record does not give it.
        if (FAILED(ReadFaceControlTuning(uloRecord)))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::InitUloInstances: no face-control defaults");
        if (FAILED(CAdvCITuning::GetSensorClass(cmcRecord, &m_sensorClass)))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::InitUloInstances: no sensor class");
        if (FAILED(CAdvCITuning::GetThresholdValue(thresholdRecord, &m_thresholdMode)))
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::InitUloInstances: no threshold mode");
        // Group i goes to context 3 + i, that is contexts 3 to 6. Unlike the tuning reads above, a
        // missing group context fails the whole call.
        for (UINT32 i = 0; i < kProgramGroupContexts; ++i)
        {
            ka_isp_vyr_context *&context = m_ispContexts[kProgramGroupContextFirst + i];
            context = ka_isp_vyr_create(ispRecord, m_cmc, kGridLimit, kGridLimit, m_maxExposures, 0);
            if (context == nullptr)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitUloInstances: context %u (line %d)", i, __LINE__);
                return E_FAIL;
            }
        }
    }
    if ((mask & 64) != 0)
    {
        // Entries that were not created are passed over, since the burst context is optional. An
        // error is traced for its context and the loop goes on with the others.
        for (UINT32 i : {kMainContext, kBurstContext, 3u, 4u, 5u, 6u})
            if (m_ispContexts[i] != nullptr)
            {
                const ka_err e = ka_isp_vyr_reconfigure(m_ispContexts[i], ispRecord, m_cmc);
                if (e != ka_err_none)
                    DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::InitUloInstances: reconfigure %u: %u", i,
                              static_cast<unsigned>(e));
            }
    }
    // The stabilisation and local tone-mapping objects come from the camera features.
    if ((mask & 8) != 0)
    {
        if (FAILED(CreateDvsObjects(uloRecord, m_cmc)))
            return E_FAIL;
        // New stabilisation objects know nothing of the current geometry, so it is marked as
        // changed in each entry.
        for (UINT32 &changed : m_dvsGeometryChanged)
            changed = 1;
    }
    if ((mask & 16) != 0)
    {
        const HRESULT hr = CreateLtmObjects(thresholdRecord, m_makerNote);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Releases the groups whose bits are set. The ISP contexts, stabilisation and tone-mapping objects
// go before the library and the characterisation, the reverse of creation, because they were built
// on pointers that bit 1 destroys.
void CAdvCI3A::DeinitUloInstances(UINT32 mask)
{
    if ((mask & 4) != 0)
        for (ka_isp_vyr_context *&context : m_ispContexts)
        {
            ka_isp_vyr_destroy(context);
            context = nullptr;
        }
    if ((mask & 8) != 0)
        DestroyDvsObjects();
    if ((mask & 16) != 0)
        DestroyLtmObjects();
    if ((mask & 1) != 0)
    {
        // Results point into memory the library owns, so they are forgotten before ka_ulo_deinit
        // releases it.
        ForgetLibraryResults();
        ka_ulo_deinit(m_uloHandle);
        m_uloHandle = nullptr;
        m_gbceResult = nullptr;
        m_scdResult = nullptr;
        FreeEmbeddedDataDecoder();
        for (CameraIntrinsicsRecord &record : m_intrinsics)
            DestroyIntrinsics(&record);
        ka_cmc_parser_deinit(m_cmc);
        m_cmc = nullptr;
        m_pdafMode = 0;
        // Makes the first AE result after the rebuild work out the gain indices again, now from
        // the new characterisation.
        m_gainIndexKnown = 0;
    }
}

// The order follows who holds what: first the instances, then the mapped persistent data, the
// maker note and the statistics buffers they were given. Unmapping earlier would take memory away
// from a library that still exists.
void CAdvCI3A::DeinitUlo()
{
    DeinitUloInstances(kStartupMask);
    if (m_ulodHolderCreated != 0)
    {
        if (m_ulodHolder.data != nullptr)
            UnMapULOD();
        m_ulodHolderCreated = 0;
    }
    DestroyMakerNote();
    FreeStatisticsBuffers();
    m_nvmBinary = {};
}

void CAdvCI3A::LoadNvmOnce()
{
    if (m_nvmLoaded != 0)
        return;
    // Set before the attempt, so a load that fails is not tried again.
    m_nvmLoaded = 1;
    if (SUCCEEDED(LoadSensorNvm()) && m_nvm != nullptr && m_nvm->GetBuffer() != nullptr)
    {
        // The view is renewed first, because a rebuild hands m_nvmBinary to the characterisation
        // parser and to ka_ulo_init.
        m_nvmBinary = {m_nvm->GetBuffer() + 4, m_nvm->GetDataSize()};
        RequestInstanceRebuild(kNvmRebuildMask);
    }
}

// Camera kind 9 is enough by itself; the named sensor and camera kind 10 count only with their
// setting on. The short-circuit order puts the cheap comparison first, so other sensors cause no
// settings read.
bool CAdvCI3A::IsRgbIrMode() const
{
    constexpr DWORD kSettingVerifyRGBIRWithNonRealSensor = 48;
    constexpr DWORD kSettingVerifyRGBIRWithDravo = 49;
    // The settings are read only where the sensor could make them count: the 3A frame step asks this many times
    // a frame, and a setting missing from the settings key is read from the device node each time.
    return m_cameraKind == 9 ||
           (_stricmp(m_sensorInfo.sensorName, "DRAVOIN") == 0 && ReadOr(kSettingVerifyRGBIRWithDravo, 0) != 0) ||
           (m_cameraKind == 10 && ReadOr(kSettingVerifyRGBIRWithNonRealSensor, 0) != 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Persistent data.

HRESULT CAdvCI3A::SendPersistentRequest(UINT32 size, UINT64 address, UINT32 release, UINT32 existing, UINT32 *replySize,
                                        UINT64 *replyAddress)
{
    // Builds one of three requests from the same fields. MapULOD asks for the existing buffer with
    // size 0, address 0, release 0, existing 1; SaveULOD asks for a new one with its size and both
    // flags 0; a buffer is handed back with its address and both flags 1. Bytes not named stay
    // zero.
    BYTE request[kPersistentRequestSize] = {};
    KSPROPERTY *property = reinterpret_cast<KSPROPERTY *>(request);
    property->Set = KSPROPSETID_OrvexSensor;
    property->Id = kSensorPropertyPersistentData;
    property->Flags = KSPROPERTY_TYPE_GET;
    PutU32(request + 24, size);
    memcpy(request + 32, &address, sizeof(address));
    PutU32(request + 40, release);
    PutU32(request + 44, existing);
    BYTE reply[kPersistentReplySize] = {};
    ULONG returned = 0;
    const HRESULT hr = m_ksControl->KsProperty(property, sizeof(request), reply, sizeof(reply), &returned);
    // The reply holds the size at byte 0 and the address at byte 8. Both are copied whatever the
    // result code says; the reply starts out zeroed, so a driver that writes nothing yields 0 and
    // 0.
    if (replySize != nullptr)
        memcpy(replySize, reply, sizeof(*replySize));
    if (replyAddress != nullptr)
        memcpy(replyAddress, reply + 8, sizeof(*replyAddress));
    return hr;
}

// Asks the driver for the persistent data it already holds. A size and address that are both 0
// pass the check and give S_OK with an empty holder, so callers have to look at the holder and not
// just at the result.
HRESULT CAdvCI3A::MapULOD(ka_binary_data *holder)
{
    if (holder == nullptr)
        return E_POINTER;
    if (m_ksControl == nullptr)
        return E_POINTER;
    UINT32 size = 0;
    UINT64 address = 0;
    const HRESULT hr = SendPersistentRequest(0, 0, 0, 1, &size, &address);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::MapULOD: 0x%08x", static_cast<unsigned>(hr));
        return hr;
    }
    // The driver's answer sizes what the library reads: an address without a size, a size without an address
    // or a size beyond any persistent data maps nothing (a buffer the driver gave is handed back).
    if ((address == 0) != (size == 0) || size > kPersistentMaxSize)
    {
        // Examples: 4096 bytes at address 0 is refused, as is an address with size 0, and so is
        // anything above 1048576 bytes.
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::MapULOD: refused answer size %u address 0x%llx", size,
                  static_cast<unsigned long long>(address));
        if (address != 0)
            SendPersistentRequest(0, address, 1, 1, nullptr, nullptr);
        *holder = {};
        return E_FAIL;
    }
    *holder = {reinterpret_cast<void *>(static_cast<uintptr_t>(address)), size};
    return hr;
}

// The size test comes before the comparison because memcmp reads four bytes. The answer decides
// whether the data is passed to the library and whether SaveULOD may reuse the buffer.
UINT32 CAdvCI3A::IsUlodContainer(const ka_binary_data *holder)
{
    if (holder == nullptr || holder->data == nullptr || holder->size < 4)
        return 0;
    return memcmp(holder->data, "MKNT", 4) == 0 ? 1 : 0;
}

// Copies the library's persistent data into a buffer of the driver's and then hands that buffer
// back. A successful save ends with an empty holder.
HRESULT CAdvCI3A::SaveULOD()
{
    if (m_ksControl == nullptr || m_uloHandle == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SaveULOD: no driver control or library handle");
        return E_POINTER;
    }
    ka_binary_data data = {};
    if (ka_ulo_get_ulod_data(m_uloHandle, &data) != ka_err_none || data.data == nullptr || data.size == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SaveULOD: the library has no persistent data");
        return E_POINTER;
    }
    HRESULT allocated = S_OK;
    // The mapped buffer is reused if it already holds a container and is large enough. With 4096
    // bytes mapped and 5000 to store, it is returned and a new one requested.
    if (IsUlodContainer(&m_ulodHolder) == 0 || m_ulodHolder.size < data.size)
    {
        // The mapped buffer (if any) goes back before a new one is taken, so that no buffer is lost.
        if (m_ulodHolder.data != nullptr)
            UnMapULOD();
        UINT32 size = 0;
        UINT64 address = 0;
        allocated = SendPersistentRequest(data.size, 0, 0, 0, &size, &address);
        if (FAILED(allocated))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SaveULOD: allocate 0x%08x", static_cast<unsigned>(allocated));
            return allocated;
        }
        // The driver may give more than was asked for but not less, since the copy below writes
        // data.size bytes. A refused buffer is handed back before leaving, so it is not lost.
        if (address == 0 || size < data.size || size > kPersistentMaxSize)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SaveULOD: allocate answered %u bytes at 0x%llx for %u", size,
                      static_cast<unsigned long long>(address), data.size);
            if (address != 0)
                SendPersistentRequest(0, address, 1, 1, nullptr, nullptr);
            return E_FAIL;
        }
        m_ulodHolder = {reinterpret_cast<void *>(static_cast<uintptr_t>(address)), size};
    }
    // Either branch has established that the holder is at least data.size bytes long. Bytes after
    // the copied data keep what they held.
    memcpy(m_ulodHolder.data, data.data, data.size);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SaveULOD: %u bytes into %u at %p (0x%08x)", data.size, m_ulodHolder.size,
              m_ulodHolder.data, static_cast<unsigned>(allocated));
    if (allocated != S_OK)
        return allocated;
    return UnMapULOD();
}

// The address is saved and the holder cleared before the request goes out. Nothing can use the
// buffer after that, even if the driver reports an error, and a second call finds nothing to
// release.
HRESULT CAdvCI3A::UnMapULOD()
{
    if (m_ksControl == nullptr || m_ulodHolder.data == nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::UnMapULOD: nothing mapped");
        return S_OK;
    }
    const UINT64 address = reinterpret_cast<uintptr_t>(m_ulodHolder.data);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::UnMapULOD: %p, %u bytes", m_ulodHolder.data, m_ulodHolder.size);
    m_ulodHolder = {};
    return SendPersistentRequest(0, address, 1, 1, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Statistics into the library.

KernelStatisticsInput *CAdvCI3A::GetNewestStatisticsSlot()
{
    if (m_statsArray == nullptr)
        return nullptr;
    return &m_statsArray[NewestStatisticsIndex(m_statsArray)];
}

// Chooses this frame's record, then converts its blocks into the shared buffers. AF and AWB blocks
// are required and their absence ends the call with E_INVALIDARG; PDAF and histograms may be
// absent. The valid flags tell SetUloStatistics which parts it may hand on.
HRESULT CAdvCI3A::DecodeStatistics()
{
    HRESULT taken = S_OK;
    if (m_statsArray != nullptr)
    {
        // The slot follows from the frame number modulo the slot count. If the slot holds another
        // frame, the newest record is used and m_currentFrameId moves to it, so the rest of the
        // run speaks of the frame actually decoded.
        KernelStatisticsInput *record = &m_statsArray[m_currentFrameId % kStatisticsSlots];
        if (record->frameNumber != m_currentFrameId)
        {
            record = GetNewestStatisticsSlot();
            m_currentFrameId = record->frameNumber;
        }
        m_currentStatistics = record;
    }
    else
    {
        taken = ResetStatisticsInput();
        if (SUCCEEDED(taken))
        {
            const UINT32 status = TakeKernelStatistics();
            taken = status == 0 ? S_OK : static_cast<HRESULT>(status);
            // An empty slot is still this frame's: it is consumed with the frame.
            if (status == 0)
                m_slotTaken = true;
        }
        m_currentStatistics = m_statsInput;
        if (m_statsInput != nullptr)
            m_currentFrameId = m_statsInput->frameNumber;
    }
    // Frame number 0 stands for no frame. The test comes before the take's own error, so an empty
    // first slot is reported as an invalid argument.
    if (m_currentFrameId == 0)
        return E_INVALIDARG;
    if (FAILED(taken))
        return taken;
    const KernelStatisticsInput &input = *m_currentStatistics;
    ka_isp_vyr_context *context = m_ispContexts[kMainContext];
    // Cleared before the first conversion: a return partway leaves the later flags at 0, and the
    // library is then not given grids left from an earlier frame.
    m_rgbsValid = m_afValid = m_histogramsValid = m_pdafValid = 0;

    if (input.sizes[KERNEL_STATS_AF] == 0 || input.data[KERNEL_STATS_AF] == nullptr)
        return E_INVALIDARG;
    ka_binary_data block = {input.data[KERNEL_STATS_AF], input.sizes[KERNEL_STATS_AF]};
    ka_isp_vyr_af_grid *af = &m_ispAf;
    // The converter is given a pointer to the pointer of the prepared structure and fills the
    // buffers behind it. Those buffers are also m_uloAf's, so the dimensions are what remains to
    // be copied.
    if (ka_isp_vyr_convert_filter_response_grid(context, &block, &af) != ka_err_none)
        return E_INVALIDARG;
    m_uloAf.width = m_ispAf.width;
    m_uloAf.height = m_ispAf.height;
    m_afValid = 1;

    // An absent PDAF block is normal and just withdraws the grid. A block that is there but cannot
    // be converted fails the frame.
    if (m_pdafMode >= 2)
    {
        if (input.sizes[KERNEL_STATS_PDAF] == 0 || input.data[KERNEL_STATS_PDAF] == nullptr)
            m_uloStatistics.pdaf_grid = nullptr;
        else
        {
            block = {input.data[KERNEL_STATS_PDAF], input.sizes[KERNEL_STATS_PDAF]};
            ka_isp_vyr_pdaf_grid *pdaf = &m_ispPdaf;
            if (m_ispPdaf.shift == nullptr ||
                ka_isp_vyr_convert_stats_105(context, &block, kPdafGridWidth, kPdafGridHeight, &pdaf) != ka_err_none)
                return E_INVALIDARG;
            m_uloPdaf = {m_ispPdaf.width, m_ispPdaf.height, m_ispPdaf.shift, m_ispPdaf.confidence};
            m_pdafValid = 1;
        }
    }

    if (input.sizes[KERNEL_STATS_AWB] == 0 || input.data[KERNEL_STATS_AWB] == nullptr)
        return E_INVALIDARG;
    block = {input.data[KERNEL_STATS_AWB], input.sizes[KERNEL_STATS_AWB]};
    ka_isp_vyr_rgbs_grid *grids[2] = {&m_ispRgbs[0], &m_ispRgbs[1]};
    // In RGB-IR mode the IR grid is decoded too, the colours less their infrared share by the last PA result's
    // IR colour grids.
    ka_isp_vyr_ir_coefficient_grid coefficients = {};
    const ka_isp_vyr_ir_coefficient_grid *rgbIr = nullptr;
    // These grids were left by RunColourAdaptor in an earlier run, so the infrared share removed
    // here lags the statistics. Before the first successful run the pointer stays null and nothing
    // is subtracted.
    if (m_paRgbIrGrids != nullptr)
    {
        const ka_ulo_pa_color_grids &g = *m_paRgbIrGrids;
        coefficients = {g.width, g.height, g.planes[0], g.planes[1], g.planes[2]};
        rgbIr = &coefficients;
    }
    ka_isp_vyr_ir_grid *irGrid = nullptr;
    // With the mode off or without a buffer the converter gets a null IR pointer and decodes the
    // colour grids alone.
    if (IsRgbIrMode() && m_irGrid != nullptr)
    {
        m_ispIrGrid.cells = m_irGrid;
        irGrid = &m_ispIrGrid;
    }
    if (ka_isp_vyr_convert_rgbs_grid_ir(context, &block, rgbIr, nullptr, grids,
                                        irGrid != nullptr ? &irGrid : nullptr) != ka_err_none)
        return E_INVALIDARG;
    if (irGrid != nullptr)
        m_uloIrGrid = {irGrid->cells, irGrid->width, irGrid->height, irGrid->ir_ratio, irGrid->saturation_gain};
    // Dimensions and the shading flag are copied for both exposures; how many of the grids the
    // library looks at is decided later by num_rgbs_grids.
    for (UINT32 e = 0; e < 2; ++e)
    {
        m_uloRgbs[e].width = m_ispRgbs[e].width;
        m_uloRgbs[e].height = m_ispRgbs[e].height;
        m_uloRgbs[e].shading_corrected = m_ispRgbs[e].layout_flag;
    }
    m_rgbsValid = 1;

    // Histograms are optional. If the block is absent, or the query finds none in it,
    // m_histogramsValid stays 0 and the frame still counts as decoded.
    if (input.sizes[KERNEL_STATS_AE] != 0 && input.data[KERNEL_STATS_AE] != nullptr)
    {
        block = {input.data[KERNEL_STATS_AE], input.sizes[KERNEL_STATS_AE]};
        ka_isp_vyr_stats_presence presence = {};
        if (ka_isp_vyr_query_stats(context, &block, &presence) == ka_err_none && presence.histograms != 0)
        {
            ka_isp_vyr_histogram_set *sets[2] = {&m_ispHistograms[0], &m_ispHistograms[1]};
            if (ka_isp_vyr_convert_histograms(context, &block, sets) != ka_err_none)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::DecodeStatistics: histograms of frame %u not converted",
                          m_currentFrameId);
                return taken;
            }
            for (UINT32 e = 0; e < 2; ++e)
            {
                const ka_isp_vyr_histogram_set &set = m_ispHistograms[e];
                // The order must follow the six histogram tables: index 3 is the sum, 4 its copy
                // and 5 goes with total_3. Table 5 is the one the privacy test and the RGB-IR
                // percentile read, which is why total_3 also becomes the view's total.
                const UINT32 totals[6] = {set.total_0,   set.total_1,        set.total_2,
                                          set.total_sum, set.total_sum_copy, set.total_3};
                for (UINT32 t = 0; t < 6; ++t)
                    m_uloHistograms[e].totals[t] = totals[t];
                m_histogramView[e].totalCount = set.total_3;
            }
            m_histogramsValid = 1;
            if (IsRgbIrUseCase())
                m_rgbIrPercentile =
                    HistogramPercentileBin(m_histogramView[0].tables[5],
                                           std::min<UINT32>(m_histogramView[0].binCount, kHistogramBins), m_rgbIrAe[0]);
        }
    }
    m_statsTimestampMs = static_cast<UINT32>(input.timestamp) / 10;
    // Counts of 1 to 3 are taken, anything else becomes 0. SetUloStatistics compares this with 2
    // while capture command 4 is active.
    m_statsExposureCount = input.value >= 1 && input.value <= 3 ? input.value : 0;
    for (UINT32 e = 0; e < m_maxExposures && e < 2; ++e)
    {
        const ka_isp_vyr_rgbs_grid &grid = m_ispRgbs[e];
        if (grid.cells == nullptr || grid.width == 0 || grid.height == 0)
            continue;
        // The centre cell in row order. In a 32 x 24 grid it is 12 x 32 + 16 = 400. The test above
        // keeps an empty grid from being indexed.
        const ka_isp_vyr_rgbs_cell &c = grid.cells[(grid.height / 2) * grid.width + grid.width / 2];
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::DecodeStatistics: frame %u exposure %u centre %u %u %u %u %u",
                  m_currentFrameId, e, c.gr, c.r, c.b, c.gb, c.saturation);
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::DecodeStatistics: frame %u decoded AF %u AWB %u AE %u PDAF %u",
              m_currentFrameId, m_afValid, m_rgbsValid, m_histogramsValid, m_pdafValid);
    return taken;
}

// Hands the decoded frame to the library together with the exposure it was taken with. S_FALSE
// means the frame was held back on purpose; a failure code means the embedded exposure, the handle
// or the library call failed. The lists are set from the valid flags, so a null pointer goes with
// each count of 0.
HRESULT CAdvCI3A::SetUloStatistics()
{
    m_uloStatistics.faces = &m_faceInput;
    m_uloStatistics.rgbs_grids = m_rgbsValid != 0 ? m_uloRgbsList : nullptr;
    m_uloStatistics.num_rgbs_grids = m_rgbsValid != 0 ? m_maxExposures : 0;
    m_uloStatistics.af_grids = m_afValid != 0 ? m_uloAfList : nullptr;
    m_uloStatistics.num_af_grids = m_afValid != 0 ? 1 : 0;
    m_uloStatistics.histograms = m_histogramsValid != 0 ? m_uloHistogramList : nullptr;
    m_uloStatistics.grid16 = m_rgbsValid != 0 && IsRgbIrMode() && m_irGrid != nullptr ? &m_uloIrGrid : nullptr;
    m_uloStatistics.num_histograms = m_histogramsValid != 0 ? m_maxExposures : 0;
    // Three conditions must hold: the module supports PDAF, this frame's block was converted, and
    // the module is not the one whose grid is withheld.
    m_uloStatistics.pdaf_grid =
        m_pdafMode != 0 && m_pdafValid != 0 && !IsEqualGUID(m_sensorInfo.moduleId, MODULE_PDAF_GRID_WITHHELD)
            ? &m_uloPdaf
            : nullptr;

    ExposureHistoryEntry *taken = nullptr;
    // Embedded data must both be flagged and decode; if decoding fails, the exposure is looked up
    // in the history instead.
    if (m_embeddedDataValid != 0 && SUCCEEDED(DecodeFrameEmbeddedData()))
    {
        // The sensor said with which exposure it took the frame.
        const HRESULT hr = TakeEmbeddedExposure(&taken);
        if (FAILED(hr))
            return hr;
    }
    else
    {
        // Without embedded data the exposure comes from the history.
        if (m_aeResultProduced == 0 && m_captureCommand != 4)
            RecordAeResult(&GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->result);
        // Two entries are needed: the current one, and the one StatisticsExposureOffset places
        // away, which the frame on hand was exposed with. GetExposureHistoryEntry wraps the sum,
        // so the offset may lead past either end of the ring.
        ExposureHistoryEntry *current = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex));
        taken = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex + StatisticsExposureOffset()));
        if (m_scheduledExposureMode != 0)
        {
            // A running sequence of the scheduler knows the exposure of each of its steps.
            ExposureHistoryEntry *step = GetScheduledStatisticsExposure();
            if (step != nullptr)
                taken = step;
        }
        // The gain over both stages: an analog gain of 4.0 with a digital gain of 1.5 gives 6.0.
        m_totalGain = taken->params[0].analog_gain * taken->params[0].digital_gain;
        // The flash state comes from the current entry and overwrites the one stored with the
        // chosen exposure.
        taken->flash = current->flash;
        // Spent with this hand-over. OnAeResult raises it again; if that has not happened by the
        // next frame, the current result is recorded a second time.
        m_aeResultProduced = 0;
    }
    m_statisticsExposure = taken;
    // Before the first AE result the history holds no exposure: the statistics go without one.
    const bool known = taken->params[0].exposure_time != 0 || taken->params[0].num_stages != 0;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::SetUloStatistics: frame %u taken with %u us x %.3f", m_currentFrameId,
              taken->params[0].exposure_time, taken->params[0].analog_gain * taken->params[0].digital_gain);
    // The library keeps no copy that this code can rely on, so the pointer leads into the history
    // entry itself, which has to stay unchanged while the library uses it.
    m_uloStatistics.frame_ae_results = known ? &taken->result : nullptr;
    m_uloStatistics.frame_timestamp = m_currentStatistics != nullptr ? m_currentStatistics->timestamp / 10 : 0;

    // Under capture command 4 only statistics taken with two exposures go to the library.
    if (m_captureCommand == 4 && m_statsExposureCount != 2)
        return S_FALSE;
    // With a scheduled exposure sequence running, a frame is held back until the scheduler is
    // ready, throughout capture command 5, and under command 6 while the countdown is still at 4
    // or more.
    if (m_scheduledExposureMode != 0 &&
        (!IsSchedulerReadyForStatistics() || m_captureCommand == 5 || (m_captureCommand == 6 && m_stillCountdown >= 4)))
        return S_FALSE;
    if (m_uloHandle == nullptr)
        return E_POINTER;
    // The library's own frame count, raised only when statistics are really handed over. Frames
    // held back above therefore leave no gap in it.
    m_uloStatistics.frame_id = ++m_uloFrameId;
    const HRESULT hr = KaErrToHResult(ka_ulo_statistics_set(m_uloHandle, &m_uloStatistics));
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SetUloStatistics: frame %u 0x%08x", m_currentFrameId,
                  static_cast<unsigned>(hr));
    return hr;
}

// Repeats the hand-over once after it has been armed, then disarms itself. It sets the three lists
// without regard to the valid flags; counts, faces, exposure and timestamp remain as they were
// last set.
void CAdvCI3A::SetStillStatistics()
{
    if (m_stillStatisticsArmed == 0 || m_uloHandle == nullptr)
        return;
    m_uloStatistics.rgbs_grids = m_uloRgbsList;
    m_uloStatistics.af_grids = m_uloAfList;
    m_uloStatistics.histograms = m_uloHistogramList;
    m_uloStatistics.frame_id = ++m_uloFrameId;
    ka_ulo_statistics_set(m_uloHandle, &m_uloStatistics);
    m_stillStatisticsArmed = 0;
}

// Tells whether the picture is dark enough to count as covered. The state already in force selects
// its own bin threshold and ratio, so entering and leaving can use different limits and the state
// need not flicker at one boundary.
UINT32 CAdvCI3A::IsPrivacyHistogram(const IspHistogramHolder *holder) const
{
    if (holder == nullptr || holder->tables[5] == nullptr || holder->binCount == 0)
        return 0;
    // With both exposure time and ISO set by hand a dark picture may be intended, so it does not
    // count as covered.
    if (m_aeInput.manual_exposure_time_us != nullptr && m_aeInput.manual_iso != nullptr)
        return 0;
    const UINT32 *table = holder->tables[5];
    const UINT32 bins = std::min<UINT32>(holder->binCount, kHistogramBins);
    // Held to the last bin, so a configured threshold of 300 with 256 bins acts as 255.
    const UINT32 threshold = std::min<UINT32>(m_privacyOn != 0 ? m_privacyWords[2] : m_privacyWords[1], bins - 1);
    const float ratio = m_privacyOn != 0 ? m_privacyRatios[1] : m_privacyRatios[0];
    // The sums are 64 bits wide because 256 bins of 32-bit counts can exceed 32 bits.
    UINT64 total = 0, below = 0;
    UINT32 highest = 0;
    for (UINT32 b = 0; b < bins; ++b)
    {
        total += table[b];
        if (b <= threshold)
            below += table[b];
        if (table[b] != 0)
            highest = b;
    }
    if (total == 0)
        return 0;
    // No pixel lies above the threshold, so the answer is yes whatever the ratio. Otherwise the
    // share decides: with 960 of 1000 pixels at or below the threshold and a ratio of 95, 96.0 is
    // enough.
    if (highest <= threshold)
        return 1;
    return static_cast<float>(below) * 100.0f / static_cast<float>(total) >= ratio ? 1 : 0;
}

// Follows the covered state for single-exposure streams and reports changes to the driver. Nothing
// is judged until AE has converged once, since dark frames at the start of a stream say nothing
// about a cover.
void CAdvCI3A::UpdatePrivacyState()
{
    if (m_maxExposures != 1)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::UpdatePrivacyState: %u exposures", m_maxExposures);
        return;
    }
    if (m_privacyRetry != 0)
    {
        // The last report found the driver busy: the driver's own state is read back once and stands.
        UINT32 state = 0;
        ULONG returned = 0;
        const HRESULT read = GetDriverProperty(KSPROPSETID_OrvexPrivacy, 0, &state, sizeof(state), &returned);
        if (FAILED(read))
        {
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3A::UpdatePrivacyState: read-back 0x%08x",
                      static_cast<unsigned>(read));
            // The retry flag stays set, so the read-back is tried again with the next call and no
            // new state is judged until it succeeds.
            return;
        }
        m_privacyOn = state == 1 ? 1 : 0;
        m_privacyRetry = 0;
    }
    // The control hook hears the state at each call that gets this far, before the current frame
    // is judged; a change made below reaches it with the next call.
    if (const AdvCIExtControlOps *ops = ExtControlOps(); ops != nullptr && ops->setPrivacyState != nullptr)
        ops->setPrivacyState(m_ownerUnknown, m_privacyOn);
    ExposureHistoryEntry *current = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex));
    if (current->exposures[0].converged != 0)
        m_aeConvergedOnce = 1;
    if (m_aeConvergedOnce == 0)
        return;
    // Counts consecutive covered frames. A single frame that does not match, or one without
    // histograms, starts the count again.
    if (m_histogramsValid != 0 && IsPrivacyHistogram(&m_histogramView[0]) != 0)
        ++m_privacyCount;
    else
        m_privacyCount = 0;
    UINT32 next = m_privacyOn;
    // Switching on takes m_privacyWords[0] matching frames in a row, switching off a single one
    // that does not match. With a value of 10, nine covered frames and one bright one leave the
    // state off.
    if (m_privacyOn == 0 && m_privacyCount >= m_privacyWords[0])
        next = 1;
    else if (m_privacyOn != 0 && m_privacyCount == 0)
        next = 0;
    if (next == m_privacyOn)
        return;
    m_privacyOn = next;
    UINT32 value = next;
    const HRESULT hr = SetDriverProperty(KSPROPSETID_OrvexPrivacy, 0, &value, sizeof(value), false);
    // 0x800700AA is the HRESULT form of ERROR_BUSY (170). After that answer the next call reads
    // the driver's state back; other errors leave the new state standing without a retry.
    m_privacyRetry = hr == static_cast<HRESULT>(0x800700AA) ? 1 : 0;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::UpdatePrivacyState: %u 0x%08x", next, static_cast<unsigned>(hr));
}

// ---------------------------------------------------------------------------------------------------------------
// Results.

ExposureHistoryEntry *CAdvCI3A::GetExposureHistoryEntry(INT32 i)
{
    // The remainder keeps the sign of i in C++, so the depth is added before the second remainder.
    // With a depth of 8, -1 gives (8 - 1) % 8 = 7 and 10 gives (8 + 2) % 8 = 2. The depth must not
    // be 0.
    const INT32 depth = static_cast<INT32>(GetSensorPipelineDepth());
    return &m_exposureHistory[(depth + i % depth) % depth];
}

// Sends one property to the driver. With locked set the call is made under m_mainLock; a caller
// that already owns the lock may pass it too, because a critical section can be entered again by
// its owner.
HRESULT CAdvCI3A::SetDriverProperty(REFGUID set, ULONG id, void *value, ULONG size, bool locked)
{
    if (m_ksControl == nullptr)
        return E_POINTER;
    KSPROPERTY property = {};
    property.Set = set;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    if (locked)
        EnterCriticalSection(&m_mainLock);
    const HRESULT hr = m_ksControl->KsProperty(&property, sizeof(property), value, size, &returned);
    if (locked)
        LeaveCriticalSection(&m_mainLock);
    return hr;
}

HRESULT CAdvCI3A::SendSensorExposure(const BYTE *record)
{
    if (m_ksControl == nullptr || record == nullptr)
        return E_POINTER;
    // The driver interface takes a writable pointer, so it gets a local copy and the caller's
    // record cannot be altered.
    BYTE copy[kExposureRecordSize];
    memcpy(copy, record, sizeof(copy));
    const HRESULT hr = SetDriverProperty(KSPROPSETID_OrvexSensor, kSensorPropertyExposure, copy, sizeof(copy), false);
    // The time at byte 16 is remembered unless bit 2 of the control flags is set. It is stored,
    // and the send counted, even if the driver refused the record.
    if ((m_exposureControlFlags & 2) == 0)
        memcpy(&m_lastExposure100ns, record + 16, sizeof(m_lastExposure100ns));
    ++m_exposureSends;
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SendSensorExposure: 0x%08x", static_cast<unsigned>(hr));
    return hr;
}

HRESULT CAdvCI3A::SendLensPosition(INT32 position)
{
    const HRESULT hr =
        SetDriverProperty(KSPROPSETID_OrvexSensor, kSensorPropertyLens, &position, sizeof(position), true);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendLensPosition: %d 0x%08x", position, static_cast<unsigned>(hr));
    return hr;
}

void CAdvCI3A::SeedLensFromDriver()
{
    if (m_ksControl == nullptr)
        return;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexSensor;
    property.Id = kSensorPropertyLens;
    property.Flags = KSPROPERTY_TYPE_GET;
    INT32 position = 0;
    ULONG returned = 0;
    EnterCriticalSection(&m_mainLock);
    const HRESULT hr = m_ksControl->KsProperty(&property, sizeof(property), &position, sizeof(position), &returned);
    LeaveCriticalSection(&m_mainLock);
    // A driver that cannot say leaves the position unknown (0); a negative answer is no position.
    if (FAILED(hr) || returned != sizeof(position) || position < 0)
        return;
    // Recorded as if it had been sent, so the focus run starts from the lens's real place and
    // ApplyAfResult does not send that same position again.
    m_lastLensSent = static_cast<UINT32>(position);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SeedLensFromDriver: lens at %d", position);
}

// Traces each focus result and moves the lens if the result asks for it. A null result is ignored.
void CAdvCI3A::ApplyAfResult(const ka_ulo_af_result *result)
{
    if (result == nullptr)
        return;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyAfResult: time %llu action %u status %u distance %u lens %d flags %u %u",
              static_cast<unsigned long long>(m_uloStatistics.frame_timestamp), result->action, result->status,
              result->distance, result->next_vcm, result->if_use_ast, result->if_LFR);
    EtwWriteAfResultEvent("CAdvCI3A::ApplyAfResult", m_uloStatistics.frame_timestamp, result->action, result->status,
                          result->distance, static_cast<UINT32>(result->next_vcm), result->if_use_ast, result->if_LFR);
    // The lens moves only for action 1 and only to a position other than the last one sent. A
    // result with status 4 is held back as well when m_holdLensOnStatus4 is set.
    if (result->action != 1 || static_cast<UINT32>(result->next_vcm) == m_lastLensSent ||
        (m_holdLensOnStatus4 != 0 && result->status == 4))
        return;
    m_lensSentTimeUs = static_cast<UINT64>(GetTimeSeconds() * 1000000.0);
    // The library's own position is kept, without the module's offset below. The comparison above
    // and the next run's lens_position both work in the library's scale: a result of 300 may be
    // sent as 1100 but is remembered as 300.
    m_lastLensSent = static_cast<UINT32>(result->next_vcm);
    // One byte longer than the field and zeroed, so the comparison finds an end even if the module
    // string fills its field completely.
    char module[sizeof(m_sensorInfo.moduleString) + 1] = {};
    memcpy(module, m_sensorInfo.moduleString, sizeof(m_sensorInfo.moduleString));
    const INT32 sent =
        _stricmp(module, "RJ63GC610") == 0 && m_focusMode == 7 ? result->next_vcm + 800 : result->next_vcm;
    EnterCriticalSection(&m_mainLock);
    const HRESULT hr = SendLensPosition(sent);
    LeaveCriticalSection(&m_mainLock);
    // The position reported to the outside follows what was sent, with 32767 added for one module.
    // Bit 2 of the control word leaves it as it was.
    if ((m_lensControlWord & 2) == 0)
        m_lensShown =
            static_cast<UINT32>(sent) + (IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_FOCUS_20000) ? 32767u : 0u);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyAfResult: lens %d 0x%08x", sent, static_cast<unsigned>(hr));
}

// Takes over a white-balance result. RunUlo calls it with m_pipelineLock held, because the ISP
// updates read the copy written here.
void CAdvCI3A::OnAwbResult(const ka_ulo_awb_output &result)
{
    m_awbResultTaken = true;
    // The library's output is copied by value and the inputs are pointed at the copy, so later
    // readers do not depend on the library's buffer. With the switch off the copy keeps its
    // earlier values, and the comparisons below work on those.
    if (m_awbCopySwitch != 0)
    {
        m_awbCopy = result;
        m_paInput.awb = &m_awbCopy;
        m_ispInput.awb = &m_awbCopy;
    }
    // Mode 5 does not report its colour temperature. In other modes a change raises completion bit
    // 16, while an unchanged value raises nothing.
    if (m_awbMode != 5 && m_awbCopy.cct != m_colourTemperatureNow)
    {
        m_colourTemperatureNow = m_awbCopy.cct;
        m_completionCct = m_awbCopy.cct;
        m_completionMask |= 16;
    }
    // Convergence is what a requested lock waits for: m_awbLocked then keeps RunUlo from running
    // white balance again, so the gains reached here stay. A pending lock command is completed
    // with bit 4.
    if (IsAwbConverged(result.convergence_distance))
    {
        DmftTrace(DMFT_TRACE_INFO, "AWB converged %u", m_awbCopy.cct);
        EtwWriteAwbConvergeEvent("CAdvCI3A::RunUlo", "AWB converged", m_awbCopy.cct);
        if (m_awbLockRequested != 0)
            m_awbLocked = 1;
        if (m_awbLockPending != 0)
        {
            m_awbLockPending = 0;
            m_completionMask |= 4;
        }
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::RunUlo: AWB %f %f %f %f %u %f", result.r_per_g, result.b_per_g,
              result.final_r_per_g, result.final_b_per_g, result.cct, result.convergence_distance);
    EtwWriteAwbResultEvent("CAdvCI3A::RunUlo", result.r_per_g, result.b_per_g, result.final_r_per_g,
                           result.final_b_per_g, result.cct, result.convergence_distance);
}

void CAdvCI3A::OnAeResult(const ka_ulo_ae_results *result)
{
    // Applied before it is recorded: ApplyAeResult compares the new result with the current
    // history entry to decide whether to send. Recording first would make it compare the result
    // with itself and drop the change. A held exposure is recorded but not sent.
    if (m_exposureHold == 0)
        ApplyAeResult(result);
    // The history entry keeps the EV the frame is exposed with, which its frame settings report.
    GetEvCompensationState(&m_controlState.evCompensation, &m_controlState.evStepFlags, &m_controlState.evShift);
    RecordAeResult(result);
    m_aeResultProduced = 1;
    // The parameter adaptor works with the exposure just applied.
    m_paInput.exposure = &GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->params[0];
}

// Works out the frame length in lines. Level 2 stretches 3200 lines to 3200 / (1 - 2/5) = 5333. A
// forced rate replaces that: 422400000 Hz with 4400 pixels a line at 30 frames per second gives
// 3200. A refused level leaves the length as it was.
UINT16 CAdvCI3A::ExposureFrameLength(const ka_ulo_ae_sensor_params &sensor) const
{
    double frameLength = sensor.frame_length;
    if (m_stretchLevel > 0 && m_stretchLevel < kStretchLevels)
        frameLength = static_cast<double>(
            static_cast<INT32>(static_cast<float>(frameLength) / (1.0f - static_cast<float>(m_stretchLevel) / 5.0f)));
    else if (m_stretchLevel >= kStretchLevels)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ApplyAeResult: stretch level %u refused", m_stretchLevel);
    // A forced rate takes the sensor mode's own timing: pixel clock (Hz) / (line length x rate).
    if (m_forcedFrameRate != 0 && m_forcedFrameRate != kForcedRateClear && m_sensorDescriptor.line_length != 0)
        frameLength = static_cast<double>(m_modePixelClockHz) /
                      (static_cast<double>(m_sensorDescriptor.line_length) * m_forcedFrameRate);
    // The record field has 16 bits, so a very low forced rate ends at 65535 lines instead of
    // wrapping to a short frame.
    return ClampU16(frameLength);
}

// The counterpart of SendSensorExposure for two exposures. It counts its sends the same way but
// leaves m_lastExposure100ns untouched.
HRESULT CAdvCI3A::SendTwoExposureRecord(const BYTE *record)
{
    if (m_ksControl == nullptr || record == nullptr)
        return E_POINTER;
    BYTE copy[kTwoExposureRecordSize];
    memcpy(copy, record, sizeof(copy));
    const HRESULT hr =
        SetDriverProperty(KSPROPSETID_OrvexSensor, kSensorPropertyTwoExposures, copy, sizeof(copy), false);
    ++m_exposureSends;
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SendTwoExposureRecord: 0x%08x", static_cast<unsigned>(hr));
    return hr;
}

// Sends the exposure if something about it has changed, then deals with the flash. Calls from
// OnAeResult come before the result is recorded, so the current history entry is still the
// previous exposure.
void CAdvCI3A::ApplyAeResult(const ka_ulo_ae_results *result)
{
    if (result == nullptr || result->exposures == nullptr || result->num_exposures == 0)
        return;
    // Two exposures are sent only if both the result and the AE input say two; any other
    // combination sends the first alone.
    const UINT32 count = result->num_exposures == 2 && m_aeInput.num_exposures == 2 ? 2 : 1;
    // Checked for all exposures to be sent before anything happens, so a result with a hole in it
    // changes nothing.
    for (UINT32 e = 0; e < count; ++e)
        if (result->exposures[e].exposure == nullptr || result->exposures[e].sensor_exposure == nullptr)
            return;
    const ExposureHistoryEntry *last = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex));
    // The comparison is by bytes over the whole structures, so any difference in them counts as a
    // change.
    bool same = true;
    for (UINT32 e = 0; e < count; ++e)
        same = same && memcmp(&last->sensor[e], result->exposures[e].sensor_exposure, sizeof(last->sensor[e])) == 0;
    // One exposure compares its parameters too; two compare only what the sensor gets.
    if (count == 1)
        same = same && memcmp(&last->params[0], result->exposures[0].exposure, sizeof(last->params[0])) == 0;
    // Cases in which an unchanged exposure goes out anyway: the first step of a flash capture, and
    // the RGB-IR exposure solutions 1 to 3 in use cases 10 to 12.
    const bool forcedResend =
        m_flashStepCounter == 1 || (IsRgbIrMode() && m_rgbIrAeSolution >= 1 && m_rgbIrAeSolution <= 3 &&
                                    m_useCaseMode[0] >= 10 && m_useCaseMode[0] <= 12);
    // A forced rate keeps sending with each result. m_gainChanged adds one send after a change of
    // digital gain: frame N changes the code and sets the flag, frame N + 1 sends again even if
    // nothing differs and, finding the codes equal, clears it.
    if (!same || m_forcedFrameRate != 0 || m_gainChanged != 0 || forcedResend)
    {
        UINT16 frameLengths[2] = {};
        for (UINT32 e = 0; e < count; ++e)
            frameLengths[e] = ExposureFrameLength(*result->exposures[e].sensor_exposure);
        // Cleared after the frame lengths are computed. ExposureFrameLength treats the marker as
        // no forced rate, so this one send restores the sensor's usual timing.
        if (m_forcedFrameRate == kForcedRateClear)
            m_forcedFrameRate = 0;
        // Twelve bytes for each exposure, shared by both record forms. The frame length is passed
        // separately because the stretched or forced value replaces the one in the sensor
        // parameters.
        auto putSensor = [](BYTE *at, const ka_ulo_ae_sensor_params &sensor, UINT16 frameLength) {
            PutU16(at + 0, sensor.fine_integration_time);
            PutU16(at + 2, sensor.coarse_integration_time);
            PutU16(at + 4, sensor.analog_gain_code);
            PutU16(at + 6, sensor.digital_gain_code);
            PutU16(at + 8, sensor.line_length);
            PutU16(at + 10, frameLength);
        };
        if (count == 1)
        {
            BYTE record[kExposureRecordSize] = {};
            putSensor(record, *result->exposures[0].sensor_exposure, frameLengths[0]);
            // Microseconds to units of 100 ns: 10000 us becomes 100000.
            PutU32(record + 16, result->exposures[0].exposure->exposure_time * 10);
            SendSensorExposure(record);
        }
        else
        {
            BYTE record[kTwoExposureRecordSize] = {};
            for (UINT32 e = 0; e < 2; ++e)
            {
                putSensor(record + 12 * e, *result->exposures[e].sensor_exposure, frameLengths[e]);
                PutU32(record + 52 + 4 * e, result->exposures[e].exposure->exposure_time * 10);
            }
            PutU16(record + 68, 2);
            SendTwoExposureRecord(record);
        }
        const ka_ulo_ae_sensor_params &sensor = *result->exposures[0].sensor_exposure;
        const ka_ulo_ae_exposure_params &params = *result->exposures[0].exposure;
        // Compared with the entry before this result, which is still in place since recording
        // happens afterwards.
        if (m_gainChangedEnable != 0)
            m_gainChanged = sensor.digital_gain_code != last->sensor[0].digital_gain_code ? 1 : 0;
        m_lastAppliedIso = static_cast<UINT32>(std::max(params.sensitivity, 0));
        m_lastAppliedTime = params.exposure_time;
        for (UINT32 e = 0; e < count; ++e)
        {
            const ka_ulo_ae_exposure_params &p = *result->exposures[e].exposure;
            DmftTrace(DMFT_TRACE_INFO, "AE: %.3f ms, again %.3f, dgain %.3f, iso %d, total %u",
                      p.exposure_time / 1000.0, p.analog_gain, p.digital_gain, p.sensitivity, p.total_target_exposure);
            EtwWriteAeResultEvent("CAdvCI3A::ApplyAeResult", static_cast<float>(p.exposure_time) / 1000.0f,
                                  p.analog_gain, p.digital_gain, static_cast<UINT32>(std::max(p.sensitivity, 0)),
                                  p.aperture, p.total_target_exposure);
        }
    }
    // Unless locked, the manual ISO follows the last ISO applied, so switching to manual starts
    // from the current value. It is capped at 32767 to fit the signed 16-bit member.
    if (m_manualIsoLock == 0)
        m_manualIso = static_cast<INT16>(std::min<UINT32>(m_lastAppliedIso, 0x7FFF));
    // Outside the change test on purpose of effect: the flash can change while the exposure stays
    // the same.
    if (result->flashes != nullptr && result->num_flashes > 0)
        ApplyFlashResult(&result->flashes[0]);
}

// Sends the flash's power and mode if they differ from m_flashNow, the last result taken over.
void CAdvCI3A::ApplyFlashResult(const ka_ulo_ae_flash *flash)
{
    if (flash == nullptr)
        return;
    if (m_flashBypass != 0)
    {
        // The bypass records the result without telling the driver, so the same result is not sent
        // later as a change.
        m_flashNow = *flash;
        return;
    }
    if (m_captureMode == 1)
    {
        // Here m_flashNow is left alone, unlike in the bypass above: a change held back in capture
        // mode 1 is still a change once that mode ends, and is sent then.
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::ApplyFlashResult: capture mode 1");
        return;
    }
    const bool statusChanged = flash->status != m_flashNow.status;
    const bool powerChanged = flash->power != m_flashNow.power;
    // The flash capture's second step sends the main flash again whatever the driver was told last.
    const bool mainFlashStep = m_flashStepCounter == 2;
    if ((statusChanged || powerChanged || mainFlashStep) && m_ksControl != nullptr)
    {
        // Power goes out before the mode, so a flash that is switched on below lights with the new
        // power.
        if (powerChanged || mainFlashStep)
        {
            ULONG returned = 0;
            BYTE property[32] = {};
            KSPROPERTY *header = reinterpret_cast<KSPROPERTY *>(property);
            header->Set = KSPROPSETID_OrvexFlash;
            header->Id = 1;
            header->Flags = KSPROPERTY_TYPE_SET;
            // The word after the 24-byte header selects which power is set: 2 for status 1, which
            // takes the configured torch power, and 1 for the others, which take the result's
            // power.
            PutU32(property + 24, flash->status == 1 ? 2 : 1);
            UINT32 power = flash->status == 1 ? m_torchPower[0] : flash->power;
            m_ksControl->KsProperty(header, sizeof(property), &power, sizeof(power), &returned);
        }
        if (statusChanged || mainFlashStep)
        {
            // The driver counts the modes differently from the library: status 1 becomes mode 2,
            // status 2 becomes mode 1, and the rest, status 3 included, become 0.
            UINT32 mode = flash->status == 1 ? 2 : flash->status == 2 ? 1 : 0;
            if (flash->status == 3 && m_scheduledExposureMode != 0)
            {
                // The scheduled flash's end: the driver's flash goes off first, then the torch comes back when a
                // still capture mode had it lit.
                UINT32 off[2] = {0, 0};
                SetDriverProperty(KSPROPSETID_OrvexFlash, 0, off, sizeof(off), false);
                mode = (m_captureMode == 3 || m_captureMode == 4) && m_torchState == 1 ? 1 : 0;
            }
            UINT32 value[2] = {0, mode};
            // m_flashState follows only a mode the driver accepted.
            if (SUCCEEDED(SetDriverProperty(KSPROPSETID_OrvexFlash, 0, value, sizeof(value), false)))
                m_flashState = mode;
        }
    }
    // Taken over even if a send failed, so a refused setting is not repeated until the result
    // changes or the main-flash step comes.
    m_flashNow = *flash;
}

// ---------------------------------------------------------------------------------------------------------------
// The 3A run.

UINT32 CAdvCI3A::IsUloRunHeld(UINT32 lockHeld)
{
    // A multi-frame still holds the 3A: the frame repeats the latest published results.
    if (m_stillHold == 0)
        return 0;
    m_ispSettingsQueue.Fill3AResults(0xFFFFFFFF);
    // RunUlo returns at once on a 1 and does not reach its own release, so the lock it took for a
    // rebuild is given back here.
    if (lockHeld != 0)
        LeaveCriticalSection(&m_reconfigureLock);
    return 1;
}

// Both manual values must be set for curve mode 0; with one of them, or neither, it is -1.
void CAdvCI3A::PrepareGbceInput()
{
    m_gbceInput.curve_mode = m_aeInput.manual_exposure_time_us != nullptr && m_aeInput.manual_iso != nullptr ? 0 : -1;
}

// Codes 1, 2, 4 and 1024 are reported as 2, and 8, 32, 128 and 2048 as themselves. The switch
// compares whole values, so a combination such as 3 gives 0.
UINT32 CAdvCI3A::MapSceneCode(UINT32 code)
{
    switch (code)
    {
    case 1:
    case 2:
    case 4:
    case 1024:
        return 2;
    case 8:
    case 32:
    case 128:
    case 2048:
        return code;
    default:
        return 0;
    }
}

// The two pointers act as the switches: a value of 1 or more points the AE input at the member,
// and 0 or less sets null, which leaves that value to the library. An ISO of 40000 is held to
// 32767. The lock keeps values and pointers changing together.
void CAdvCI3A::SetManualIsoAndExposure(INT32 iso, INT32 exposureTime)
{
    EnterCriticalSection(&m_mainLock);
    m_manualIso = static_cast<INT16>(std::clamp(iso, 0, 32767));
    m_manualExposureTime = exposureTime;
    m_aeInput.manual_iso = iso >= 1 ? &m_manualIso : nullptr;
    m_aeInput.manual_exposure_time_us = exposureTime >= 1 ? &m_manualExposureTime : nullptr;
    LeaveCriticalSection(&m_mainLock);
}

// Strictly below the limit: 0.019 counts as converged, 0.02 does not.
bool CAdvCI3A::IsAwbConverged(float distance)
{
    return distance < kAwbConvergedDistance;
}

// AE that is switched off or locked will not change any more and counts as converged, so a caller
// waiting for it is not left waiting. Otherwise the current history entry answers.
UINT32 CAdvCI3A::IsAeConverged()
{
    if (m_uloRunEnabled[1] == 0 || m_aeLocked != 0)
        return 1;
    return GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->exposures[0].converged != 0 ? 1 : 0;
}

// Same rule as for AE, judged by the distance in the copied result.
UINT32 CAdvCI3A::IsAwbDone() const
{
    if (m_uloRunEnabled[2] == 0 || m_awbLocked != 0)
        return 1;
    return IsAwbConverged(m_awbCopy.convergence_distance) ? 1 : 0;
}

// Exposure and white balance are enabled unconditionally, focus only if the module has it; its
// flag is otherwise left as it is.
void CAdvCI3A::EnableUloRuns()
{
    m_uloRunEnabled[1] = 1;
    m_uloRunEnabled[2] = 1;
    if (m_focusAvailable != 0)
        m_uloRunEnabled[0] = 1;
}

// The exposure is kept by pointer, so the result handed in must outlive the adaptor runs that
// follow, until the next AE result replaces it.
void CAdvCI3A::DisableUloRuns(const ka_ulo_ae_results *aeResult)
{
    m_uloRunEnabled[0] = m_uloRunEnabled[1] = m_uloRunEnabled[2] = 0;
    // With AE off the adaptors keep working with the exposure the caller settled on.
    if (aeResult != nullptr && aeResult->exposures != nullptr && aeResult->num_exposures != 0)
        m_paInput.exposure = aeResult->exposures[0].exposure;
}

// Builds a control record: the set at 0, the id at 16, the word 2 at 20 and optional flags at 28,
// with the value at an offset the caller chooses. The offset may be at most 816 - 4 = 812, so the
// value cannot run past the record.
void CAdvCI3A::SendDriverNotification(REFGUID set, ULONG id, UINT32 value, UINT32 valueOffset, UINT32 controlFlags)
{
    if (valueOffset > kControlRecordSize - sizeof(UINT32))
        return;
    BYTE record[kControlRecordSize] = {};
    memcpy(record, &set, sizeof(GUID));
    PutU32(record + 16, id);
    PutU32(record + 20, 2);
    PutU32(record + valueOffset, value);
    if (controlFlags != 0)
        PutU32(record + 28, controlFlags);
    const HRESULT hr = SendControlRecord(record);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendControlRecord: id %u value %u 0x%08x", id, value,
              static_cast<unsigned>(hr));
}

void CAdvCI3A::FillFrameEntryFromHistory()
{
    m_ispSettingsQueue.SetPrivateControlMode(GetPrivateControlMode());
    m_ispSettingsQueue.SetFrameRate(GetCurrentFrameRate(), 1);
    // Two places on in the ring. With a depth of 8 and the index at 7 this is entry 9 % 8 = 1, so
    // the published settings belong to an older exposure than the one just computed.
    const ExposureHistoryEntry *entry = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex) + 2);
    m_ispSettingsQueue.SetExposureMode(entry->state.aeMode);
    m_ispSettingsQueue.SetAeControlState(entry->state.words[0]);
    m_ispSettingsQueue.SetEvCompensation(entry->state.evCompensation, entry->state.evStepFlags, entry->state.evShift);
    // Negative sensitivities are raised to 0 before the conversion, which would otherwise turn
    // them into huge unsigned values.
    m_ispSettingsQueue.SetIsoSpeed(static_cast<UINT32>(std::max(entry->params[0].sensitivity, 0)),
                                   entry->state.manualIso);
    m_ispSettingsQueue.SetFlashState(entry->flash.status);
    m_ispSettingsQueue.SetFlashPower(entry->flash.power);
    m_ispSettingsQueue.SetAeResultValue(entry->params[0].aperture);
}

void CAdvCI3A::GetEvCompensationState(UINT32 *steps, UINT64 *stepFlags, float *shift) const
{
    *steps = static_cast<UINT32>(m_controls.evValue);
    *stepFlags = m_extendedControls[EXT_CONTROL_EV_COMPENSATION].flags;
    *shift = m_aeInput.ev_shift;
}

// Publishes the tone curve, raised to m_toneCurveExponent if the override is on. The library's
// result is stored first, so each early return, including a failed allocation, leaves the
// unmodified curve in use.
void CAdvCI3A::ApplyToneCurveOverride(const ka_ulo_gbce_output *result)
{
    m_gbceResult = result;
    if (m_toneCurveOverride == 0 || result == nullptr || result->gamma_lut_size == 0)
        return;
    // The library's curve is the library's: the override raises a copy, which the ISP update then reads.
    const UINT32 size = result->gamma_lut_size;
    // The tables grow when a larger curve arrives and are kept otherwise. The old contents are
    // recomputed anyway, so they are freed before the new block is taken. A curve of 257 entries
    // needs 3 x 257 = 771 floats.
    if (m_gbceCopyCapacity < size)
    {
        free(m_gbceCopyTables[0]);
        m_gbceCopyTables[0] = static_cast<float *>(malloc(sizeof(float) * 3 * static_cast<size_t>(size)));
        if (m_gbceCopyTables[0] == nullptr)
        {
            m_gbceCopyCapacity = 0;
            return;
        }
        m_gbceCopyCapacity = size;
    }
    // Set on each call, because a smaller curve in the same block puts the second and third tables
    // at other places.
    m_gbceCopyTables[1] = m_gbceCopyTables[0] + size;
    m_gbceCopyTables[2] = m_gbceCopyTables[1] + size;
    // The other fields and the source pointers come along with this copy; only the tables
    // rewritten below are redirected, so a null table stays null.
    m_gbceCopy = *result;
    const float *sources[3] = {result->gamma_lut_0, result->gamma_lut_1, result->gamma_lut_2};
    float **targets[3] = {&m_gbceCopy.gamma_lut_0, &m_gbceCopy.gamma_lut_1, &m_gbceCopy.gamma_lut_2};
    for (UINT32 c = 0; c < 3; ++c)
    {
        if (sources[c] == nullptr)
            continue;
        // For example, an exponent of 0.5 takes an entry of 0.25 to 0.5.
        for (UINT32 i = 0; i < size; ++i)
            m_gbceCopyTables[c][i] = std::pow(sources[c][i], m_toneCurveExponent);
        *targets[c] = m_gbceCopyTables[c];
    }
    m_gbceResult = &m_gbceCopy;
}

// Without a library handle it answers ka_err_argument and a null result, so callers need no test
// of their own.
ka_err CAdvCI3A::RunAutoExposure(ka_ulo_ae_results **result)
{
    *result = nullptr;
    return m_uloHandle != nullptr ? ka_ulo_ae_run(m_uloHandle, &m_aeInput, result) : ka_err_argument;
}

// Runs the parameter adaptor on m_paInput; RunColourAndShading holds m_pipelineLock around it. A
// failed run leaves null behind in the ISP input as well, so no older result stays in use.
void CAdvCI3A::RunColourAdaptor()
{
    ka_ulo_pa_output *pa = nullptr;
    if (ka_ulo_pa_run_v1(m_uloHandle, &m_paInput, &pa) != ka_err_none)
        pa = nullptr;
    ApplyRgbIrAeGain(pa);
    // The result's IR colour grids go to the next statistics decoding; a failed run leaves none.
    m_paRgbIrGrids = pa != nullptr && IsRgbIrMode() ? pa->color_grids : nullptr;
    m_ispInput.pa = pa;
}

// Runs the colour adaptor and then the shading adaptor on the current white balance, and passes
// both on to the ISP. RunUlo calls it once per iteration, and SeedShadingResult before the first
// one.
void CAdvCI3A::RunColourAndShading(UINT32 frameId)
{
    if (m_paSaEnabled == 0 || m_uloHandle == nullptr)
        return;
    {
        EnterCriticalSection(&m_pipelineLock);
        m_paInput.awb = &m_awbCopy;
        m_saInput.awb = &m_awbCopy;
        EtwWrite3AProbeEvent("ka_ulo_pa_run+", "", frameId);
        RunColourAdaptor();
        EtwWrite3AProbeEvent("ka_ulo_pa_run-", "", frameId);
        // The table is cut from the calibration where the video road reads the array; before the road is placed the
        // adaptor takes the whole grid, as without a graph.
        m_saInput.frame_params = m_roadFrames[0].valid ? m_roadFrames[0].params : nullptr;
        OnBeforeSaRun();
        EtwWrite3AProbeEvent("ka_ulo_sa_run+", "", frameId);
        ka_ulo_sa_output *sa = nullptr;
        // The adaptor's result is kept whole: the library's is the library's until its next run.
        if (ka_ulo_sa_run_v2(m_uloHandle, &m_saInput, &sa) == ka_err_none && sa != nullptr)
        {
            m_saCopy = *sa;
            m_ispInput.sa = &m_saCopy;
            RefreshStillShading(sa->updated != 0);
        }
        else
        {
            // Without a shading result the still road's tables are invalid as well, since they are
            // cut from the same state.
            m_ispInput.sa = nullptr;
            m_stillShadingValid = false;
        }
        EtwWrite3AProbeEvent("ka_ulo_sa_run-", "", frameId);
        // Set here too, because SeedShadingResult comes this way without passing through the
        // assignments in RunUlo.
        m_ispInput.gbce = m_gbceResult;
        LeaveCriticalSection(&m_pipelineLock);
        // Called after the lock is released, once the inputs are complete.
        ApplyISPResult(1);
    }
}

// Keeps a second set of shading tables for a still road that reads another part of the array than
// the video does. Expects a successful shading run just before it, whose result it is cut from.
void CAdvCI3A::RefreshStillShading(bool videoRebuilt)
{
    // Only beside a video road this controller placed on the array (a live-tuning sensor's frame stays its own),
    // and only for a still road that reads another part of the array.
    const RoadFrame &video = m_roadFrames[0], &still = m_roadFrames[1];
    // Three reasons to go without: a road that is not placed, a shading run that did not use the
    // video road's frame, or a still road with exactly the same frame, for which the video's
    // tables already fit.
    if (!video.valid || !still.valid || m_saInput.frame_params != video.params ||
        std::memcmp(video.params, still.params, sizeof(still.params)) == 0)
    {
        m_stillShadingValid = false;
        return;
    }
    // The tables are reused only while both of their sources are unchanged: the video's result and
    // the still road's frame.
    if (m_stillShadingValid && !videoRebuilt &&
        std::memcmp(m_stillShadingFrame, still.params, sizeof(still.params)) == 0)
        return;
    // The still's tables are the video's weights and attenuation cut where the still reads the array; the adaptor's
    // own state stays the video's, so its smoothing goes on as it would without a still road.
    m_stillShadingValid = false;
    // The valid flag was dropped before this call and is raised after the frame is stored, so a
    // failure leaves no half-updated tables marked as usable.
    const ka_err e = ka_ulo_sa_frame_tables(m_uloHandle, still.params, &m_stillShading, &m_stillShadingGrids);
    if (e != ka_err_none)
        return;
    std::memcpy(m_stillShadingFrame, still.params, sizeof(m_stillShadingFrame));
    m_stillShadingValid = true;
}

// Does nothing once a shading result exists, so it cannot replace one that a real run produced.
void CAdvCI3A::SeedShadingResult()
{
    // The pipeline's set-up computes the ISP parameters before the stream's first 3A run: a shading result from
    // the current (default) white balance lets the shading kernels take their place from the start, so a later
    // frame's result never needs room its stage was not built with. A use case set up beside a running stream seeds
    // on the transform's thread while that stream's 3A step writes the same results: the seed holds the step's
    // lock, and the white point is written under the pipeline lock the ISP updates read it under.
    ScopedCriticalSection step(&m_mainLock);
    if (m_ispInput.sa != nullptr)
        return;
    // The white point is looked up only if no white-balance result has arrived yet, and it is
    // stored only if the characterisation offers a light. Otherwise the current copy is used.
    float redPerGreen = 0, bluePerGreen = 0;
    UINT32 lightCct = 0;
    if (!m_awbResultTaken &&
        CharacterisationWhitePoint(m_cmc, m_colourTemperatureNow, &redPerGreen, &bluePerGreen, &lightCct))
    {
        // Taken inside m_mainLock and given back at the end of this block, before
        // RunColourAndShading takes it again.
        ScopedCriticalSection pipeline(&m_pipelineLock);
        m_awbCopy.r_per_g = m_awbCopy.final_r_per_g = redPerGreen;
        m_awbCopy.b_per_g = m_awbCopy.final_b_per_g = bluePerGreen;
        m_awbCopy.cct = lightCct;
        m_ispInput.awb = &m_awbCopy;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SeedShadingResult: white point %.3f %.3f of the %u K light", redPerGreen,
                  bluePerGreen, lightCct);
    }
    // Until AE has produced a result there is no exposure to point at. The nominal one lives in a
    // member because the input keeps the pointer.
    if (m_paInput.exposure == nullptr)
    {
        m_seedExposure = NominalSeedExposure();
        m_paInput.exposure = &m_seedExposure;
    }
    // The same number RunUlo uses when it has no statistics, here marking a run that belongs to no
    // frame.
    RunColourAndShading(0xFFFFFFFF);
}

// The record's first word is its size; it must be at least 16 for the 16-bit value at bytes 14 and
// 15 to lie inside it. 0 means the focal length is not known.
UINT32 CAdvCI3A::ModuleFocalLength(const ka_cmc *cmc)
{
    // The optomechanics record holds the lens focal length (1/100 mm) at byte 14, after its size and header.
    const BYTE *optics = cmc != nullptr ? cmc->optomechanics : nullptr;
    if (optics == nullptr || ka_ulo_get_u32(optics) < 16)
        return 0;
    return ka_ulo_get_u16(optics + 14);
}

// Finds the calibrated light whose colour temperature lies nearest to the one asked for and
// returns its gains. The outputs are written only when a light is found, so after a false they
// still hold the caller's values.
bool CAdvCI3A::CharacterisationWhitePoint(const ka_cmc *cmc, UINT32 cct, float *redPerGreen, float *bluePerGreen,
                                          UINT32 *lightCct)
{
    if (cmc == nullptr || cmc->light_sources == nullptr || cmc->light_chromaticity == nullptr)
        return false;
    // Per light: CIE x and y (1/65536), then red and blue over green (1/1024); the parser checked the record holds
    // as many entries as it counts.
    const UINT32 lights = ka_ulo_get_u16(cmc->light_sources + 8);
    bool found = false;
    int64_t bestDistance = 0;
    for (UINT32 k = 0; k < lights; ++k)
    {
        // Eight bytes for each light: x at 0, y at 2, red over green at 4 and blue over green at
        // 6. A stored 512 reads as 512 / 1024 = 0.5.
        const BYTE *e = cmc->light_chromaticity + 8 * static_cast<size_t>(k);
        const float rg = ka_ulo_get_u16(e + 4) / 1024.0f, bg = ka_ulo_get_u16(e + 6) / 1024.0f;
        // A light with a zero ratio carries no usable calibration and is passed over, as is one
        // whose temperature comes out as 0 or less.
        if (rg == 0.0f || bg == 0.0f)
            continue;
        const int64_t temperature =
            ka_ulo_cct_from_xy_robertson(ka_ulo_get_u16(e) / 65536.0f, ka_ulo_get_u16(e + 2) / 65536.0f);
        if (temperature <= 0)
            continue;
        const int64_t distance = std::llabs(temperature - static_cast<int64_t>(cct));
        // Only a strictly smaller distance replaces the choice, so the earlier light wins a tie:
        // for 5000 K with lights at 4500 and then 5500 the first one stays.
        if (found && distance >= bestDistance)
            continue;
        found = true;
        bestDistance = distance;
        *redPerGreen = rg;
        *bluePerGreen = bg;
        *lightCct = static_cast<UINT32>(std::min<int64_t>(temperature, 0xFFFFFFFF));
    }
    return found;
}

// Rewrites the command file with the mode's size, the integration lines and the analog gain code.
// Failures just end the call, so the 3A run does not depend on the simulator.
void CAdvCI3A::WriteSensorSimulationCommand(const ka_ulo_ae_results *ae)
{
    // The sensor simulator on the other side reads the exposure the 3A chose for its next frame from this file.
    char folder[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(folder))
    {
        EtwPrintf(ETW_PRINTF_ERROR, "[DMFT]%s, expand environment variable in plugin dump path failed with status = %x",
                  "CAdvCI3A::RunUlo", static_cast<unsigned>(GetLastError()));
        return;
    }
    char path[256] = {};
    // snprintf returns the length the whole text would have had, so a result of 256 or more means
    // the path was cut off and must not be used.
    const int n = snprintf(path, sizeof(path), "%s\\CameraDravo\\cmd.txt", folder);
    if (n <= 0 || n >= static_cast<int>(sizeof(path)) || !CreateDirectoryTreeA(path))
    {
        EtwPrintf(ETW_PRINTF_ERROR, "[DMFT]%s, create plugin dump path failed", "CAdvCI3A::RunUlo");
        return;
    }
    // Opening for writing empties the file, so a run without an AE result leaves it empty instead
    // of showing the old exposure.
    FILE *file = nullptr;
    if (fopen_s(&file, path, "w") != 0 || file == nullptr)
        return;
    if (ae != nullptr && ae->exposures != nullptr && ae->num_exposures != 0 &&
        ae->exposures[0].sensor_exposure != nullptr)
    {
        const ka_ulo_ae_sensor_params &sensor = *ae->exposures[0].sensor_exposure;
        fprintf(file, "[CameraSensorSimulation] width=%d\n", static_cast<int>(m_modeOutputSize[0]));
        fprintf(file, "[CameraSensorSimulation] height=%d\n", static_cast<int>(m_modeOutputSize[1]));
        fprintf(file, "[CameraSensorSimulation] exposure_value=%d\n", sensor.coarse_integration_time);
        fprintf(file, "[CameraSensorSimulation] gain_value=%d\n", sensor.analog_gain_code);
    }
    fclose(file);
}

// One 3A iteration over the statistics last handed to the library. The order matters: focus and
// exposure come first, then white balance and the tone curve, then the colour and shading adaptors
// that read their results, and finally the frame's published settings. Setting force runs AE even
// while it is disabled.
void CAdvCI3A::RunUlo(UINT32 force)
{
    CTraceScope scope("CAdvCI3A::RunUlo");
    // The GPU still-TNR flag comes with a stream's state, after the instances were made: the TNR7 context it asks
    // for is made at the next run, once for each time the flag comes on. The other contexts stay as they are (the
    // pipeline's parameter requests may be using them).
    const BYTE tnr7Switch = GetGpuStillTnrFlag();
    if (tnr7Switch != m_tnr7SwitchSeen)
    {
        // Remembered before the attempt, so a context that could not be made is not tried again
        // each frame but only after the flag has gone off and come on.
        m_tnr7SwitchSeen = tnr7Switch;
        UloRecords records = {};
        if (tnr7Switch != 0 && m_ispContexts[kMainContext] != nullptr && m_ispContexts[kTnr7Context] == nullptr &&
            GetUloRecords("CAdvCI3A::RunUlo", &records))
        {
            ka_isp_vyr_context *made = ka_isp_vyr_create(records.isp, m_cmc, kGridLimit, kGridLimit, 2, 0);
            DmftTrace(made != nullptr ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR, "CAdvCI3A::RunUlo: GPU TNR7 context %s",
                      made != nullptr ? "made" : "not made");
            // The context is created outside the lock, and only the pointer is stored under it, so
            // ISP work is not held up during the creation.
            ScopedCriticalSection pipeline(&m_pipelineLock);
            m_ispContexts[kTnr7Context] = made;
        }
    }
    bool reinitHeld = false;
    // A rebuild requested elsewhere is done here, between frames. The reconfigure lock stays held
    // to the end of the run, so whoever takes it does not meet instances that have not yet
    // completed a run.
    if (m_reinitMask != 0)
    {
        EnterCriticalSection(&m_reconfigureLock);
        reinitHeld = true;
        DeinitUloInstances(m_reinitMask);
        InitUloInstances(m_reinitMask);
    }
    if (IsUloRunHeld(reinitHeld ? 1 : 0) != 0)
        return;
    const UINT32 frameId = m_currentStatistics != nullptr ? m_currentStatistics->frameNumber : 0xFFFFFFFF;
    // The sensor mode's size is the 3A frame that regions and points are placed in.
    SetRunFrameSize(m_modeOutputSize[0], m_modeOutputSize[1]);

    EtwWrite3AProbeEvent("ka_ulo_scd_run+", "", frameId);
    ka_ulo_scd_result *scd = nullptr;
    // The member changes only on success, so an earlier result stays in use after a failed run.
    if (m_uloHandle != nullptr && ka_ulo_scd_run(m_uloHandle, &scd) == ka_err_none)
        m_scdResult = scd;
    EtwWrite3AProbeEvent("ka_ulo_scd_run-", "", frameId);

    // Focus, from where the lens was last sent.
    UINT32 reportedLens = 100;
    const ka_ulo_af_result *afResult = nullptr;
    if (m_uloRunEnabled[0] != 0 && m_afLocked == 0)
    {
        // The stream start forgets the last send; its first runs ask the driver where the lens is.
        if (m_lastLensSent == 0 && m_frameCounter + 1 <= 2)
            SeedLensFromDriver();
        // The position in the library's scale and the time of its last move, as stored by
        // ApplyAfResult.
        m_afInput.lens_position = static_cast<INT32>(m_lastLensSent);
        m_afInput.lens_movement_time = m_lensSentTimeUs;
        EtwWrite3AProbeEvent("ka_ulo_af_run+", "", frameId);
        ka_ulo_af_result *af = nullptr;
        const ka_err e = m_uloHandle != nullptr ? ka_ulo_af_run(m_uloHandle, &m_afInput, &af) : ka_err_argument;
        EtwWrite3AProbeEvent("ka_ulo_af_run-", "", frameId);
        // A trigger counts for one run, whether or not that run succeeded.
        m_afInput.af_trigger = 0;
        // Status 4 counts as failed for the reported state, yet its result is still handed to
        // ApplyAfResult, which decides by itself whether to move the lens.
        const bool failed = e != ka_err_none || af == nullptr || af->status == 4;
        if (e == ka_err_none && af != nullptr)
        {
            afResult = af;
            ApplyAfResult(af);
            m_afHead = *af;
            // A pending lock is completed once if_LFR is set. If a lock was requested, m_afLocked
            // then skips this whole block in later runs, so the lens stays where it is.
            if (m_afLockPending != 0 && af->if_LFR != 0)
            {
                m_afLockPending = 0;
                m_completionMask |= 1;
                if (m_afLockRequested != 0)
                    m_afLocked = 1;
            }
            if (!failed)
            {
                reportedLens = static_cast<UINT32>(af->next_vcm);
                m_afState = af->if_LFR != 0 ? 3 : 2;
                if (af->if_LFR != 0)
                {
                    DmftTrace(DMFT_TRACE_INFO, "AF converged %u", af->status);
                    EtwWriteAfConvergeEvent("CAdvCI3A::RunUlo", "AF converged", af->status);
                }
            }
        }
        // A failure completes a pending lock too, so the caller gets an answer, but it does not
        // lock the focus.
        if (failed)
        {
            m_afState = 4;
            if (m_afLockPending != 0)
            {
                m_afLockPending = 0;
                m_completionMask |= 1;
            }
        }
        // In focus mode 7 the state reported is 3 with the position last shown, whatever the run
        // above found.
        if (m_focusMode == 7)
        {
            m_afState = 3;
            reportedLens = m_lensShown;
        }
    }
    m_lensPosition = reportedLens;
    m_ispSettingsQueue.SetLensState(reportedLens, m_afState);
    m_ispSettingsQueue.SetFocalLength(ModuleFocalLength(m_cmc));
    PublishIntrinsicsForAf(afResult);

    const ka_ulo_ae_results *aeThisRun = nullptr;
    if (m_uloRunEnabled[1] != 0 || force != 0)
    {
        // The frame-time limits: a rate the driver's table replaced holds the shortest frame to the rate asked
        // for (the longest at half a second); otherwise the stream's frame time while its rate is held fixed (fast
        // streams without a record tuned for them, or auto-exposure priority off, or the RGB-IR exposure
        // solutions), else none.
        bool fixedRate = GetCurrentFrameRate() > 30 && (m_tuning == nullptr || m_tuning->Get60FpsRecordFlag() != 1);
        // Auto-exposure priority turned off holds the rate even for streams at 30 frames per
        // second or less.
        if (!fixedRate)
            fixedRate = m_aePriority == 0;
        if (IsRgbIrUseCase() && m_rgbIrAeSolution >= 1 && m_rgbIrAeSolution <= 3)
            fixedRate = true;
        // A rate of 24 gives a shortest frame of 1000000 / 24 = 41666 us, while the longest may
        // reach 500000 us. The test for 0 also guards the division.
        if (m_fixedFrameRate != 0)
        {
            m_aeLimits[2] = static_cast<INT32>(1000000 / m_fixedFrameRate);
            m_aeLimits[3] = kFixedRateLongestFrameUs;
        }
        else
            m_aeLimits[2] = m_aeLimits[3] = fixedRate ? m_frameDurationUs : -1;
        OnBeforeAeRun();
        EtwWrite3AProbeEvent("ka_ulo_ae_run+", "", frameId);
        ka_ulo_ae_results *ae = nullptr;
        const ka_err e = RunAutoExposure(&ae);
        EtwWrite3AProbeEvent("ka_ulo_ae_run-", "", frameId);
        if (e == ka_err_none && ae != nullptr && ae->exposures != nullptr && ae->num_exposures != 0)
        {
            // Done once for each library instance. If the characterisation gives no indices, the
            // identity 0, 1, 2, 3 is used.
            if (m_gainIndexKnown == 0)
            {
                m_gainIndexKnown = 1;
                if (!ParserCMCGainIndex(ae->exposures[0].exposure, m_gainIndices))
                    for (UINT32 i = 0; i < 4; ++i)
                        m_gainIndices[i] = i;
            }
            m_multiFrameWord = ae->hints;
            // The driver is told only about a change, and only while detection is automatic; a
            // mode set from outside is not sent back.
            if (m_aeInput.flicker_mode == 3 && ae->flicker_mode != m_lastFlicker)
            {
                m_lastFlicker = ae->flicker_mode;
                m_flickerChanged = 1;
                SendDriverNotification(KSPROPSETID_VideoProcAmpNotify, 13, ae->flicker_mode, 24, 1);
            }
            // Comes before the convergence checks below, because they read the history and must
            // find this result in it.
            OnAeResult(ae);
            aeThisRun = ae;
            m_aeResultExists = 1;
            if (ae->exposures[0].converged != 0)
            {
                DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::RunUlo: frame %u AE converged %u", frameId,
                          ae->exposures[0].exposure_index);
                EtwWriteAeConvergeEvent("CAdvCI3A::RunUlo", "AE converged", ae->exposures[0].exposure_index);
                const INT32 index = static_cast<INT32>(m_historyIndex);
                // The last three entries must all have converged. Negative indices are fine, since
                // GetExposureHistoryEntry wraps them.
                const bool threeConverged = GetExposureHistoryEntry(index)->exposures[0].converged != 0 &&
                                            GetExposureHistoryEntry(index - 1)->exposures[0].converged != 0 &&
                                            GetExposureHistoryEntry(index - 2)->exposures[0].converged != 0;
                // The lock waits for three converged results and for no open region request, so a
                // brief convergence does not freeze the exposure. The pending command below is
                // completed after a single one.
                if (m_aeLockRequested != 0 && m_regionRequest == 0 && m_aeLocked == 0 && threeConverged)
                {
                    m_aeLocked = 1;
                    SetAeLock(1);
                }
                if (m_aeLockPending != 0)
                {
                    m_aeLockPending = 0;
                    m_completionMask |= 2;
                }
                if (m_regionRequest != 0)
                    m_regionSettled = 1;
            }
        }
    }
    // Done after the AE block, so the entry picked from the history takes this run's record into
    // account, and done also when AE did not run.
    FillFrameEntryFromHistory();

    // White balance needs a tuning file besides the handle. The lock covers the run and the
    // copying of its result, so no ISP update sees a half-written white point.
    if (m_uloRunEnabled[2] != 0 && m_awbLocked == 0 && m_tuningFile != nullptr && m_uloHandle != nullptr)
    {
        EnterCriticalSection(&m_pipelineLock);
        m_awbInput.operation_mode = m_awbMode;
        EtwWrite3AProbeEvent("ka_ulo_awb_run+", "", frameId);
        ka_ulo_awb_output *awb = nullptr;
        const ka_err e = ka_ulo_awb_run(m_uloHandle, &m_awbInput, &awb);
        EtwWrite3AProbeEvent("ka_ulo_awb_run-", "", frameId);
        if (e == ka_err_none && awb != nullptr)
            OnAwbResult(*awb);
        LeaveCriticalSection(&m_pipelineLock);
    }
    // Published from the copy, so the last values are repeated while white balance is locked or
    // disabled. Green is the reference and stays 1.
    const float gains[3] = {m_awbCopy.r_per_g, 1.0f, m_awbCopy.b_per_g};
    m_ispSettingsQueue.SetAwbResult(m_awbMode, m_awbCopy.cct, gains);

    // Under the pipeline lock because the override may free and rewrite the tables that
    // m_ispInput.gbce still points to.
    if (m_gbceEnabled != 0 && m_uloHandle != nullptr)
    {
        EnterCriticalSection(&m_pipelineLock);
        PrepareGbceInput();
        EtwWrite3AProbeEvent("ka_ulo_gbce_run+", "", frameId);
        ka_ulo_gbce_output *gbce = nullptr;
        if (ka_ulo_gbce_run(m_uloHandle, &m_gbceInput, &gbce) == ka_err_none)
            ApplyToneCurveOverride(gbce);
        EtwWrite3AProbeEvent("ka_ulo_gbce_run-", "", frameId);
        LeaveCriticalSection(&m_pipelineLock);
    }

    // What the ISP updates take of this iteration.
    m_ispInput.awb = &m_awbCopy;
    m_ispInput.gbce = m_gbceResult;
    // Before the first AE result the history holds no weight grid worth reading, so none is given.
    m_ispInput.ae_weight_grid = m_aeResultExists != 0
                                    ? GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->result.weight_grid
                                    : nullptr;
    m_ispInput.timestamp = m_uloStatistics.frame_timestamp;

    if (m_dsdEnabled != 0 && m_sceneGate != 0 && m_uloHandle != nullptr)
    {
        // Scene detection runs after focus because it takes this run's focus result, which is null
        // if focus was skipped or failed.
        m_dsdInput.af_output = afResult;
        EtwWrite3AProbeEvent("ka_ulo_dsd_run+", "", frameId);
        UINT32 scene = 0;
        const ka_err e = ka_ulo_dsd_run(m_uloHandle, &m_dsdInput, &scene);
        EtwWrite3AProbeEvent("ka_ulo_dsd_run-", "", frameId);
        // The raw code is compared, not the mapped one: a step from 1 to 4 is reported although
        // both map to 2.
        if (e == ka_err_none && scene != m_lastScene)
        {
            m_lastScene = scene;
            SendDriverNotification(KSPROPSETID_SceneNotify, 0, MapSceneCode(scene), 652);
        }
    }

    // Has to follow AE, white balance and the tone curve: it reads the exposure, the copied gains
    // and m_gbceResult, and would otherwise work with the previous frame's values.
    RunColourAndShading(frameId);

    // Published after the last library run of this iteration, when the runs before it have had
    // their chance to write into the container.
    PublishMakerNote(m_makerNote);
    m_ispSettingsQueue.SetZoomFactor(GetZoomValue());
    m_ispSettingsQueue.SetSceneMode(m_ifState.sceneMode);
    m_ispSettingsQueue.SetBrightness(m_cameraControls.brightness);
    UINT32 window[3] = {};
    memcpy(window, GetDigitalWindow(), sizeof(window));
    m_ispSettingsQueue.SetZoomState(window);
    m_ispSettingsQueue.SetRunStatus(1);
    // The flash the library chose for this frame, whether or not it was sent (a capture mode may hold it back).
    if (aeThisRun != nullptr && aeThisRun->flashes != nullptr && aeThisRun->num_flashes != 0)
        m_ispSettingsQueue.SetFlashStatus(aeThisRun->flashes[0].status);

    if (m_dravoControl != 0)
        WriteSensorSimulationCommand(aeThisRun);

    // The mask is cleared while the lock is still held, and only if this run did the rebuild.
    if (reinitHeld)
    {
        m_reinitMask = 0;
        LeaveCriticalSection(&m_reconfigureLock);
    }
}
