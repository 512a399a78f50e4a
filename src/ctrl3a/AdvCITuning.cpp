/*
 * Picks the tuning blobs that suit a camera configuration out of the tuning data held by a
 * CpfStore. LoadTuningBlob borrows the store's blob and record set; SelectRecords then turns the
 * configuration into a record key, the key into a four-word query and the query into a blob set
 * kept in m_info. The getters follow the last selection, and without a container or a selection
 * they hand out the loaded blob whole. Load first, then select, then get; the store must outlive
 * that use. The static readers work on a ULOB blob passed in.
 */
#include "ctrl3a/AdvCITuning.h"

#include "common/Tracing.h"
#include "ctrl3a/CpfStore.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"

#include <cstring>

namespace
{
// The order is shared: m_tags, the words of m_query and the index given to Pick all run CMC, ULO,
// ISP, threshold.
constexpr uint32_t kTags[4] = {ka_lard_tag_lcmc, ka_lard_tag_lulo, ka_lard_tag_lisp, ka_lard_tag_lthr};
constexpr uint32_t kUlobHeader = 24;

// Returned by value, so the text lives until the end of the trace call that prints it.
struct KeyText
{
    char text[5];
};

// Spells a key low byte first, as MakeTuningKey packs it: 'D' in bits 0 to 7 comes out first in
// "DFLT". Unprintable bytes become dots.
KeyText AsText(uint32_t key)
{
    KeyText t{};
    for (int i = 0; i < 4; ++i)
    {
        const char c = static_cast<char>((key >> (8 * i)) & 0xFF);
        t.text[i] = (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return t;
}

// The first record with the id: the 3A library's record walk bounds every record by the blob and stops at a
// record shorter than its header instead of looping on it.
const uint8_t *FindUlobRecord(const ka_binary_data *blob, uint16_t id, uint32_t *recordSize)
{
    // The size test comes first so that the blob's own total at offset 4 can be read. Both sizes
    // must exceed the 24-byte header, or there is no room for a record.
    if (blob == nullptr || blob->data == nullptr || blob->size <= kUlobHeader ||
        ka_ulo_get_u32(static_cast<const uint8_t *>(blob->data) + 4) <= kUlobHeader)
        return nullptr;
    ka_ulob_record record;
    const ka_err r = ka_ulob_find_record(blob, id, &record);
    if (r != ka_err_none)
    {
        // A record that is not there is an ordinary answer and stays silent; other errors are
        // traced.
        if (r != ka_err_not_found)
            DmftTrace(DMFT_TRACE_ERROR, "tuning blob: record walk refused (%d) looking for %u", r, id);
        return nullptr;
    }
    *recordSize = record.size;
    return record.record;
}

HRESULT GetRecordWord(const ka_binary_data *blob, uint16_t id, UINT32 *value)
{
    if (value == nullptr)
        return E_POINTER;
    uint32_t size = 0;
    const uint8_t *record = FindUlobRecord(blob, id, &size);
    // The record still includes its 8-byte header, so the first payload word at offset 8 needs 12
    // bytes.
    if (record == nullptr || size < 12)
        return E_FAIL;
    *value = ka_ulo_get_u32(record + 8);
    DmftTrace(DMFT_TRACE_VERBOSE, "tuning record %u: %u", id, *value);
    return S_OK;
}
} // namespace

CAdvCITuning::CAdvCITuning(const UINT32 defaultQuery[4])
{
    // Must precede Reset, which copies m_defaultQuery into m_query.
    memcpy(m_defaultQuery, defaultQuery, sizeof(m_defaultQuery));
    InitializeCriticalSection(&m_lock);
    Reset();
}

CAdvCITuning::~CAdvCITuning()
{
    // Unload frees the container; a caller that forgot it still leaves nothing behind.
    ka_lard_free(m_container);
    DeleteCriticalSection(&m_lock);
}

// Drops the pointers without freeing anything, so a caller holding a container frees it first. The
// key goes back to 114, which ChooseRecordKey never returns.
void CAdvCITuning::Reset()
{
    m_container = nullptr;
    m_info = nullptr;
    m_blob = nullptr;
    m_records = nullptr;
    memcpy(m_query, m_defaultQuery, sizeof(m_query));
    for (int i = 0; i < 4; ++i)
        m_tags[i] = {kTags[i], nullptr, 0};
    m_containerValid = 0;
    m_currentKey = kTuningRecordKeyNone;
}

void CAdvCITuning::Unload()
{
    ka_lard_free(m_container);
    Reset();
}

// Keeps pointers into the store rather than copies. A store without a usable blob is refused
// before the old container is freed, so the previous load then stays in place.
HRESULT CAdvCITuning::LoadTuningBlob(CpfStore *file)
{
    if (file == nullptr)
        return E_FAIL;
    ka_binary_data *blob = GetTuningFileBlob(file);
    if (blob == nullptr || blob->data == nullptr || blob->size == 0)
        return E_FAIL;
    ka_lard_free(m_container);
    Reset();
    m_blob = blob;
    m_records = GetTuningFileRecords(file);
    m_container = ka_lard_parse(blob);
    // A blob that does not parse as a container still counts as loaded: m_containerValid stays 0,
    // SelectRecords fails and Pick returns the blob whole.
    if (m_container == nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCITuning: tuning binary of %u bytes used as one blob", blob->size);
        return S_OK;
    }
    for (int i = 0; i < 4; ++i)
    {
        UINT32 count = 0;
        const uint32_t *keys = nullptr;
        if (ka_lard_get_record(m_container, kTags[i], &count, &keys) != ka_err_none)
            continue;
        m_tags[i].count = count;
        m_tags[i].keys = keys;
        for (UINT32 k = 0; k < count; ++k)
        {
            // The ISP keys are plain numbers, the tuning modes; the other three tags have
            // four-character keys.
            if (i == 2)
                DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCITuning: %s %u", AsText(kTags[i]).text, keys[k]);
            else
                DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCITuning: %s %s", AsText(kTags[i]).text, AsText(keys[k]).text);
        }
    }
    m_containerValid = 1;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCITuning: tuning container loaded");
    return S_OK;
}

// The order of the tests matters: size and rate win over the use case, so 1920x1080 at 240 gives
// 151 for every use case but 0. Use case 3 with sub-mode 2 at 30 and 1280x720 falls through to the
// switch and gives 153.
UINT32 CAdvCITuning::ChooseRecordKey(const UINT32 *config)
{
    if (config == nullptr || config[CAMERA_CONFIG_USE_CASE] == 0)
        return 115;
    const UINT32 useCase = config[CAMERA_CONFIG_USE_CASE];
    const UINT32 rate = config[CAMERA_CONFIG_FRAME_RATE];
    const UINT32 width = config[CAMERA_CONFIG_WIDTH];
    const UINT32 height = config[CAMERA_CONFIG_HEIGHT];
    if (rate == 120 && width == 1920 && height == 1080)
        return 150;
    if (rate == 240 && width == 1920 && height == 1080)
        return 151;
    if (rate == 30 && width == 3840 && height == 2160)
        return 152;
    // With the flag word at 0, use case 2 at 60 takes its ordinary record 116 instead of 157.
    if (rate == 60 && config[CAMERA_CONFIG_FLAG] != 0 && (useCase == 1 || useCase == 2 || useCase == 5 || useCase == 6))
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCITuning: 60 fps record for use case %u", useCase);
        return kTuningRecordKey60Fps;
    }
    switch (useCase)
    {
    case 2:
        return 116;
    case 3:
    case 6:
        switch (config[CAMERA_CONFIG_SUB_MODE])
        {
        case 1:
            return 154;
        case 2:
            return 153;
        case 3:
            return 155;
        case 4:
            return 156;
        default:
            DmftTrace(DMFT_TRACE_INFO, "CAdvCITuning: sub-mode %u takes record 119", config[CAMERA_CONFIG_SUB_MODE]);
            return 119;
        }
    case 5:
        return 118;
    case 7:
        return 120;
    case 8:
        return 121;
    case 9:
        return 122;
    case 10:
        return 123;
    case 11:
        return 124;
    case 12:
        return 125;
    default:
        return 115;
    }
}

// Fills query in both outcomes: from the first mode entry with the key, or from the defaults
// together with E_FAIL. Word 2 comes from m_query either way, because the tuning mode is chosen
// apart from the record key.
HRESULT CAdvCITuning::LookupKey(UINT32 key, UINT32 query[4]) const
{
    if (m_records != nullptr)
        for (UINT32 i = 0; i < m_records->modeCount && i < kTuningModeMax; ++i)
        {
            const TuningModeEntry &e = m_records->modes[i];
            if (e.recordKey != key)
                continue;
            query[0] = e.values[0];
            query[1] = e.values[1];
            query[2] = m_query[2];
            query[3] = e.values[3];
            DmftTrace(DMFT_TRACE_INFO, "CAdvCITuning: record %u -> %s %s %u %s", key, AsText(query[0]).text,
                      AsText(query[1]).text, query[2], AsText(query[3]).text);
            return S_OK;
        }
    memcpy(query, m_defaultQuery, 4 * sizeof(UINT32));
    query[2] = m_query[2];
    return E_FAIL;
}

HRESULT CAdvCITuning::SelectRecords(const UINT32 *config, UINT32 *flags, INT32 tuningMode)
{
    EnterCriticalSection(&m_lock);
    if (m_blob == nullptr || m_blob->data == nullptr || m_blob->size == 0 || config == nullptr || !m_containerValid ||
        m_container == nullptr || flags == nullptr)
    {
        LeaveCriticalSection(&m_lock);
        return E_FAIL;
    }
    UINT32 key = m_currentKey;
    // Use case 0 keeps the current key and leaves *flags as the caller passed it, unless the mode
    // changes below.
    if (config[CAMERA_CONFIG_USE_CASE] != 0)
    {
        key = ChooseRecordKey(config);
        UINT32 changes = 0;
        if (m_records != nullptr && key != m_currentKey)
        {
            UINT32 query[4];
            // A miss is not an error here, since the query then holds the defaults; the result
            // only decides the 60 fps flag.
            const HRESULT found = LookupKey(key, query);
            m_60FpsRecord = SUCCEEDED(found) && key == kTuningRecordKey60Fps ? 1 : 0;
            // A new CMC key reports 31 alone. Otherwise the parts add up: new ULO and threshold
            // keys give 40 + 128 = 168.
            if (query[0] != m_query[0])
                changes = TUNING_CHANGE_CMC;
            else
            {
                changes = query[1] != m_query[1] ? static_cast<UINT32>(TUNING_CHANGE_ULO) : 0u;
                if (query[3] != m_query[3])
                    changes += TUNING_CHANGE_THR;
            }
            // Stored after a miss too, so an unknown key is not looked up again on the next call.
            m_currentKey = key;
            memcpy(m_query, query, sizeof(m_query));
        }
        *flags = changes;
    }
    // A negative mode keeps word 2, and repeating the current mode changes nothing.
    if (tuningMode >= 0 && static_cast<UINT32>(tuningMode) != m_query[2])
    {
        m_query[2] = static_cast<UINT32>(tuningMode);
        *flags = TUNING_CHANGE_MODE;
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCITuning::SelectRecords: use case %u key %u flags %u: %s %s %s mode %u",
              config[CAMERA_CONFIG_USE_CASE], key, *flags, AsText(m_query[0]).text, AsText(m_query[1]).text,
              AsText(m_query[3]).text, m_query[2]);
    HRESULT hr = S_OK;
    // The container is asked again only after a change. The null test covers the first selection
    // after a load, whose keys may equal the defaults and so give no flags.
    if (*flags != 0 || m_info == nullptr)
    {
        ++m_queries;
        if (ka_lard_get_record_info(m_container, m_query, &m_info) == ka_err_none)
            DmftTrace(DMFT_TRACE_INFO, "CAdvCITuning: blobs %u %u %u %u bytes", m_info->cmc.size, m_info->ulo.size,
                      m_info->isp.size, m_info->thr.size);
        else
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCITuning: no blob set for the query");
            hr = E_FAIL;
        }
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

// Returns a descriptor inside this object, which the caller must not free. The next call with the
// same index rewrites it.
const ka_binary_data *CAdvCITuning::Pick(int which)
{
    if (!m_containerValid || m_container == nullptr || m_info == nullptr)
        return m_blob;
    const ka_lard_blob blobs[4] = {m_info->cmc, m_info->ulo, m_info->isp, m_info->thr};
    m_picked[which] = {const_cast<void *>(blobs[which].data), blobs[which].size};
    return &m_picked[which];
}

const ka_binary_data *CAdvCITuning::GetCmcRecord()
{
    return Pick(0);
}

const ka_binary_data *CAdvCITuning::GetUloRecord()
{
    return Pick(1);
}

const ka_binary_data *CAdvCITuning::GetIspRecord()
{
    return Pick(2);
}

const ka_binary_data *CAdvCITuning::GetThresholdRecord()
{
    return Pick(3);
}

HRESULT CAdvCITuning::GetTnrTriggerValue(const ka_binary_data *blob, UINT32 *value)
{
    return GetRecordWord(blob, 723, value);
}

HRESULT CAdvCITuning::GetThresholdValue(const ka_binary_data *blob, UINT32 *value)
{
    return GetRecordWord(blob, 724, value);
}

HRESULT CAdvCITuning::GetSensorClass(const ka_binary_data *blob, UINT32 *value)
{
    return GetRecordWord(blob, 37, value);
}

HRESULT CAdvCITuning::GetFaceControlDefaults(const ka_binary_data *blob, TuningFaceControlDefaults *value)
{
    if (value == nullptr)
        return E_POINTER;
    uint32_t size = 0;
    const uint8_t *record = FindUlobRecord(blob, 269, &size);
    if (record == nullptr || size < 14)
        return E_FAIL;
    // Four bytes fill values[0] and values[1], two more fill values[2]; with the 8-byte header
    // this makes the 14 bytes tested above.
    memcpy(&value->values[0], record + 8, 4);
    memcpy(&value->values[2], record + 12, 2);
    DmftTrace(DMFT_TRACE_VERBOSE, "tuning record 269: %u %u %u", value->values[0], value->values[1], value->values[2]);
    return S_OK;
}
