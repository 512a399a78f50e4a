// Services of the controller base: the GPU TNR7 still trigger, embedded data, the stabilisation and
// tone-mapping objects, and the small helpers kept for the controllers.
#include "ctrl3a/AdvCI3ABase.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/tuning/ka_cmc.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

// The driver's capture-state property.
DEFINE_GUID(KSPROPSETID_OrvexCaptureState, 0x662549C3, 0x226C, 0x4158, 0xB8, 0xBD, 0x13, 0xF7, 0x67, 0x94, 0x72, 0x7E);

namespace
{
// The still-trigger table is the characterisation's side data: the threshold's bits, then per entry the gain's
// bits in the low word and the trigger count in the high word.
const ka_cmc_side_data *Tnr7Table(const ka_cmc *cmc)
{
    return cmc != nullptr ? cmc->side_data : nullptr;
}

float Bits(UINT32 word)
{
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

struct ModuleLayout
{
    GUID module;
    UINT32 layout[2];
};
// Modules whose embedded-data layout is known without asking the driver.
// {012395E3-6D6D-43EB-BEAA-7AE5EC4BC9D8}, {D5B24B01-FF44-4F5D-92EA-622A44C3566A},
// {713E22A4-E6FB-4549-BF3D-0902A9068B06}, {3FE0F1ED-D0D7-AA01-D929-F78EAD789280}
const ModuleLayout kModuleLayouts[] = {
    {{0x012395E3, 0x6D6D, 0x43EB, {0xBE, 0xAA, 0x7A, 0xE5, 0xEC, 0x4B, 0xC9, 0xD8}}, {23, 0}},
    {{0xD5B24B01, 0xFF44, 0x4F5D, {0x92, 0xEA, 0x62, 0x2A, 0x44, 0xC3, 0x56, 0x6A}}, {233, 59}},
    {{0x713E22A4, 0xE6FB, 0x4549, {0xBF, 0x3D, 0x09, 0x02, 0xA9, 0x06, 0x8B, 0x06}}, {1, 1}},
    {{0x3FE0F1ED, 0xD0D7, 0xAA01, {0xD9, 0x29, 0xF7, 0x8E, 0xAD, 0x78, 0x92, 0x80}}, {1, 0}},
};
const UINT32 kDefaultLayout[2] = {0, 0};
constexpr INT32 kLayoutWords = 2;
} // namespace

namespace
{
std::atomic<const AdvCIBaseObjectTable *> g_baseObjects{nullptr};
} // namespace

void SetAdvCIBaseObjectTable(const AdvCIBaseObjectTable *table)
{
    g_baseObjects = table;
}

const AdvCIBaseObjectTable *GetAdvCIBaseObjectTable()
{
    return g_baseObjects.load();
}

UINT32 CAdvCI3ABase::GetStillTnr7usTriggerCount(float gain) const
{
    const ka_cmc_side_data *table = Tnr7Table(m_cmc);
    if (table == nullptr || table->count == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::GetStillTnr7usTriggerCount: no still-trigger table");
        return 0;
    }
    // The parse keeps at most the sixteen entries the table holds.
    const UINT32 count = table->count < 16 ? table->count : 16;
    UINT32 best = 0;
    float bestDistance = INFINITY;
    for (UINT32 i = 0; i < count; ++i)
    {
        const float distance = std::fabs(Bits(static_cast<UINT32>(table->values[i])) - gain);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    const UINT32 trigger = static_cast<UINT32>(table->values[best] >> 32);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::GetStillTnr7usTriggerCount: gain %.3f entry %u count %u",
              static_cast<double>(gain), best, trigger);
    return trigger;
}

HRESULT CAdvCI3ABase::GetTnr7Threshold(float *threshold) const
{
    const ka_cmc_side_data *table = Tnr7Table(m_cmc);
    if (threshold == nullptr)
        return E_POINTER;
    const float value = table != nullptr ? Bits(table->value) : 0.0f;
    if (table == nullptr || value == 0.0f)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::GetTnr7Threshold: no threshold");
        return E_FAIL;
    }
    *threshold = value;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::GetTnr7Threshold: %.3f", static_cast<double>(value));
    return S_OK;
}

UINT32 CAdvCI3ABase::SelectEmbeddedDataLayout()
{
    if (m_currentConfig[kCameraConfigEmbeddedWord] == 0)
        return 0;
    for (const ModuleLayout &known : kModuleLayouts)
        if (IsEqualGUID(known.module, m_sensorInfo.moduleId))
        {
            m_embeddedLayout = known.layout;
            m_embeddedLayoutCount = kLayoutWords;
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::SelectEmbeddedDataLayout: module layout {%u, %u}",
                      known.layout[0], known.layout[1]);
            return 1;
        }
    UINT32 answer[kEmbeddedLayoutAnswerSize / 4] = {};
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexSensor;
    property.Id = kSensorPropertyEmbeddedLayout;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    const HRESULT hr = m_ksControl != nullptr
                           ? m_ksControl->KsProperty(&property, sizeof(property), answer, sizeof(answer), &returned)
                           : E_POINTER;
    if (SUCCEEDED(hr))
    {
        // The count says how many words of the layout table the decoder reads: never past the table.
        const INT32 count = static_cast<INT32>(answer[1]);
        if (count < 0 || count > kLayoutWords)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::SelectEmbeddedDataLayout: count %u refused", answer[1]);
        else
        {
            m_embeddedLayoutCount = count;
            m_embeddedLayout = kDefaultLayout;
        }
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::SelectEmbeddedDataLayout: driver 0x%08X, count %d",
              static_cast<unsigned>(hr), m_embeddedLayoutCount);
    return 1;
}

HRESULT CAdvCI3ABase::GetEmbeddedDataInfo()
{
    if (m_sharedBufferBase == nullptr)
    {
        BYTE answer[kEmbeddedDataAnswerSize] = {};
        KSMETHOD method = {};
        method.Set = KSMETHODSETID_OrvexDriver;
        method.Id = kDriverMethodEmbeddedData;
        method.Flags = KSMETHOD_TYPE_SEND;
        ULONG returned = 0;
        const HRESULT hr = m_ksControl != nullptr
                               ? m_ksControl->KsMethod(&method, sizeof(method), answer, sizeof(answer), &returned)
                               : E_POINTER;
        UINT64 base = 0;
        if (SUCCEEDED(hr))
            memcpy(&base, answer + 32, sizeof(base));
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::GetEmbeddedDataInfo: 0x%08X, descriptors at 0x%llx",
                  static_cast<unsigned>(hr), static_cast<unsigned long long>(base));
        if (base == 0)
            return E_FAIL;
        m_sharedBufferBase = reinterpret_cast<void *>(static_cast<uintptr_t>(base));
    }
    const UINT32 frame = m_statsInput != nullptr ? m_statsInput->frameNumber : 0;
    m_sharedBufferEntry = static_cast<BYTE *>(m_sharedBufferBase) + kEmbeddedDescriptorSize * (frame & 3);
    return S_OK;
}

HRESULT CAdvCI3ABase::DecodeEmbeddedLine(const ka_ulo_ae_sensor_descriptor *sensor)
{
    if (m_embeddedDataSwitch == 0 || m_embeddedDecoder == nullptr || m_sharedBufferEntry == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DecodeEmbeddedLine: switch %u, no decoder or descriptor",
                  m_embeddedDataSwitch);
        return E_FAIL;
    }
    EmbeddedDataDescriptor descriptor;
    memcpy(&descriptor, m_sharedBufferEntry, sizeof(descriptor));
    // The first frame's line size is the one every later frame must have.
    if (m_embeddedExpectedLineSize == 0xFFFFFFFF)
        m_embeddedExpectedLineSize = descriptor.lineSize;
    if (descriptor.lineSize != m_embeddedExpectedLineSize || descriptor.lineAddress == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DecodeEmbeddedLine: line size %u, expected %u", descriptor.lineSize,
                  m_embeddedExpectedLineSize);
        return E_FAIL;
    }
    ka_binary_data line = {};
    line.data = reinterpret_cast<void *>(static_cast<uintptr_t>(descriptor.lineAddress + m_embeddedLineOffset));
    line.size = descriptor.lineSize;
    const ka_embedded_line_layout layout = {descriptor.lineWidth, descriptor.lineStride};
    const ka_err err = ka_embedded_data_decode(&line, &layout, sensor, m_embeddedDecoder);
    if (err != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DecodeEmbeddedLine: decode %d", static_cast<int>(err));
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CAdvCI3ABase::GetEmbeddedDataBlock(UINT32 frameNumber, BYTE block[kEmbeddedBlockSize])
{
    if (block == nullptr)
        return E_POINTER;
    const HRESULT hr = GetEmbeddedDataInfo();
    if (FAILED(hr))
        return hr;
    EmbeddedDataDescriptor record = {};
    memcpy(&record, static_cast<const BYTE *>(m_sharedBufferBase) + kEmbeddedDescriptorSize * (frameNumber & 3),
           sizeof(record));
    if (record.lineAddress == 0)
        return E_FAIL;
    memcpy(block, reinterpret_cast<const void *>(static_cast<uintptr_t>(record.lineAddress)), kEmbeddedBlockSize);
    return S_OK;
}

void CAdvCI3ABase::InitEmbeddedDataDecoder(const ka_cmc *cmc)
{
    if (m_embeddedDecoder == nullptr)
        m_embeddedDecoder = ka_embedded_data_decoder_init(cmc);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::InitEmbeddedDataDecoder: decoder %s",
              m_embeddedDecoder != nullptr ? "created" : "absent");
}

HRESULT CAdvCI3ABase::CreateDvsObjects(const ka_binary_data *tuning, const ka_cmc *cmc)
{
    const AdvCIBaseObjectTable *features = GetAdvCIBaseObjectTable();
    for (UINT32 kind = 0; kind < kDvsStreamKinds; ++kind)
    {
        if (m_dvs[kind] != nullptr)
            continue;
        CAdvCIDvs *dvs =
            features != nullptr && features->createDvs != nullptr ? features->createDvs(m_ksControl) : nullptr;
        if (dvs == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::CreateDvsObjects: stream kind %u not created", kind);
            return E_FAIL;
        }
        m_dvs[kind] = dvs;
        const HRESULT hr = features->initDvs(dvs, tuning, cmc);
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::CreateDvsObjects: stream kind %u: 0x%08X", kind,
                      static_cast<unsigned>(hr));
            return E_FAIL;
        }
        if (kind >= 1)
            features->setDvsSecondaryMode(dvs, 1);
    }
    return S_OK;
}

void CAdvCI3ABase::DestroyDvsObjects()
{
    const AdvCIBaseObjectTable *features = GetAdvCIBaseObjectTable();
    for (CAdvCIDvs *&dvs : m_dvs)
    {
        // Objects exist only where the features made them.
        if (dvs != nullptr && features != nullptr)
            features->destroyDvs(dvs);
        dvs = nullptr;
    }
}

bool CAdvCI3ABase::PublishMakerNote(ka_mkn *makerNote)
{
    if (makerNote == nullptr)
        return false;
    const ka_binary_data note = ka_mkn_serialize(makerNote, 0);
    const IspMakerNoteBlob blob = {note.data, note.size};
    m_ispSettingsQueue.SetMakerNoteData(&blob);
    return true;
}

HRESULT CAdvCI3ABase::CreateLtmObjects(const ka_binary_data *threshold, ka_mkn *makerNote)
{
    const AdvCIBaseObjectTable *features = GetAdvCIBaseObjectTable();
    for (UINT32 i = 0; i < 2; ++i)
    {
        if (m_ltm[i] != nullptr)
            continue;
        CLTMAlgo *ltm = features != nullptr && features->createLtm != nullptr ? features->createLtm() : nullptr;
        if (ltm == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::CreateLtmObjects: object %u not created", i);
            return E_OUTOFMEMORY;
        }
        EnterCriticalSection(&m_ltmLock);
        m_ltm[i] = ltm;
        LeaveCriticalSection(&m_ltmLock);
        if (FAILED(features->initLtm(ltm, threshold, makerNote)))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::CreateLtmObjects: object %u not initialised", i);
            return E_FAIL;
        }
    }
    return S_OK;
}

void CAdvCI3ABase::DestroyLtmObjects()
{
    const AdvCIBaseObjectTable *features = GetAdvCIBaseObjectTable();
    CLTMAlgo *objects[2];
    EnterCriticalSection(&m_ltmLock);
    memcpy(objects, m_ltm, sizeof(objects));
    m_ltm[0] = m_ltm[1] = nullptr;
    LeaveCriticalSection(&m_ltmLock);
    for (CLTMAlgo *ltm : objects)
        if (ltm != nullptr && features != nullptr)
            features->destroyLtm(ltm);
}

void CAdvCI3ABase::GetPublishedIspInput(PublishedIspInput *out) const
{
    if (out != nullptr)
        GetPublishedIspInput(&out->input, &out->valid);
}

HRESULT CAdvCI3ABase::SendCaptureModeProperty()
{
    if (m_ksControl == nullptr)
        return E_POINTER;
    UINT32 value = m_captureState <= 3 ? m_captureState : 0;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexCaptureState;
    property.Id = 0;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    const HRESULT hr = m_ksControl->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::SendCaptureModeProperty: %u 0x%08x", value, static_cast<unsigned>(hr));
    return hr;
}

void CAdvCI3ABase::AddExposureCounters(const UINT32 from[10], UINT32 to[10])
{
    for (UINT32 i = 0; i < 10; ++i)
        to[i] = (i == 6 || i == 7) ? from[i] : to[i] + from[i];
}

UINT32 CAdvCI3ABase::MapControlCode(UINT32 code)
{
    if (code <= 1)
        return 0;
    if (code <= 4)
        return code - 1;
    return code == 5 ? 4 : 1;
}

size_t CAdvCI3ABase::ReadWholeFile(const char *path, void *buffer, size_t capacity)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReadWholeFile: %s not opened", path != nullptr ? path : "(null)");
        return 0;
    }
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    // The caller's buffer bounds what is read.
    const bool fits = size >= 0 && buffer != nullptr && static_cast<size_t>(size) <= capacity;
    const bool read = fits && fseek(file, 0, SEEK_SET) == 0 &&
                      fread(buffer, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    fclose(file);
    if (!read)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReadWholeFile: %s not read", path);
        return 0;
    }
    return static_cast<size_t>(size);
}
