// The tuning records that fit the camera configuration and tuning mode: one object per tuning file keeps the
// file's tuning container, picks the blob set of the current capture situation and tells the caller what
// changed so that only the affected library instances are rebuilt. A tuning binary that is one plain ULOB blob
// is handed out whole.
#pragma once

#include "cipr/ka_binary_data.h"
#include "ctrl3a/ka_lard.h"

#include <platform/sync.h>
#include <platform/types.h>

#include <cstdint>

class CpfStore;
struct TuningRecordSet;

constexpr uint32_t MakeTuningKey(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t kTuningKeyDefault = MakeTuningKey('D', 'F', 'L', 'T');

// Change flags of a selection.
enum : UINT32
{
    TUNING_CHANGE_CMC = 31,
    TUNING_CHANGE_ULO = 40,
    TUNING_CHANGE_THR = 128,
    TUNING_CHANGE_MODE = 64,
};

// Words of the camera configuration the record-key choice reads.
enum : UINT32
{
    CAMERA_CONFIG_USE_CASE = 0,
    CAMERA_CONFIG_FLAG = 2,
    CAMERA_CONFIG_SUB_MODE = 4,
    CAMERA_CONFIG_FRAME_RATE = 5,
    CAMERA_CONFIG_WIDTH = 26,
    CAMERA_CONFIG_HEIGHT = 27,
    CAMERA_CONFIG_WORDS = 3392 / 4,
};

constexpr UINT32 kTuningRecordKeyNone = 114;
constexpr UINT32 kTuningRecordKey60Fps = 157;

struct TuningFaceControlDefaults
{
    UINT16 values[3];
};

class CAdvCITuning
{
  public:
    struct TagEntry
    {
        UINT32 tag;
        const UINT32 *keys;
        UINT32 count;
    };

    explicit CAdvCITuning(const UINT32 defaultQuery[4]);
    virtual ~CAdvCITuning();
    CAdvCITuning(const CAdvCITuning &) = delete;
    CAdvCITuning &operator=(const CAdvCITuning &) = delete;

    HRESULT LoadTuningBlob(CpfStore *file);
    // config: the camera configuration as CAMERA_CONFIG_WORDS words; tuningMode -1 keeps the current one.
    HRESULT SelectRecords(const UINT32 *config, UINT32 *flags, INT32 tuningMode);
    const ka_binary_data *GetCmcRecord();
    const ka_binary_data *GetUloRecord();
    const ka_binary_data *GetIspRecord();
    const ka_binary_data *GetThresholdRecord();
    void Unload();

    // Single values of a ULOB blob: S_OK, or E_FAIL for a missing or empty blob or no such record.
    static HRESULT GetTnrTriggerValue(const ka_binary_data *blob, UINT32 *value);
    static HRESULT GetThresholdValue(const ka_binary_data *blob, UINT32 *value);
    static HRESULT GetSensorClass(const ka_binary_data *blob, UINT32 *value);
    static HRESULT GetFaceControlDefaults(const ka_binary_data *blob, TuningFaceControlDefaults *value);

    // The record key a configuration chooses (115 to 157).
    static UINT32 ChooseRecordKey(const UINT32 *config);

    bool IsContainerValid() const
    {
        return m_containerValid != 0;
    }
    UINT32 GetCurrentRecordKey() const
    {
        return m_currentKey;
    }
    const UINT32 *GetCurrentQuery() const
    {
        return m_query;
    }
    UINT32 Get60FpsRecordFlag() const
    {
        return m_60FpsRecord;
    }
    const TagEntry &GetTagEntry(int index) const
    {
        return m_tags[index];
    }
    UINT32 GetQueryCount() const
    {
        return m_queries;
    }

  private:
    void Reset();
    HRESULT LookupKey(UINT32 key, UINT32 query[4]) const;
    const ka_binary_data *Pick(int which);

    ka_lard_record_info *m_info = nullptr;
    UINT32 m_currentKey = kTuningRecordKeyNone;
    UINT32 m_query[4] = {};
    ka_lard *m_container = nullptr;
    TagEntry m_tags[4] = {};
    ka_binary_data *m_blob = nullptr;
    const TuningRecordSet *m_records = nullptr;
    UINT32 m_containerValid = 0;
    UINT32 m_defaultQuery[4] = {};
    CRITICAL_SECTION m_lock;
    UINT32 m_60FpsRecord = 0;
    // The getters hand out {pointer, size} of the chosen blobs as the 3A library's descriptor.
    ka_binary_data m_picked[4] = {};
    UINT32 m_queries = 0;
};
