// A tuning file as the store reads it (the input's tail, after a split the first word names, is the ".ulob"
// companion), then the record selection over its tuning blob and the single-value getters over every blob it
// hands out.
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/CpfStore.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
ConfBlob *Copy(const uint8_t *data, size_t size)
{
    auto *blob = new (std::nothrow) ConfBlob(static_cast<uint32_t>(size));
    if (blob != nullptr && size != 0 && !blob->IsEmpty())
        memcpy(blob->Data(), data, size);
    return blob;
}

void ReadValues(const ka_binary_data *blob)
{
    UINT32 value = 0;
    TuningFaceControlDefaults face;
    CAdvCITuning::GetTnrTriggerValue(blob, &value);
    CAdvCITuning::GetThresholdValue(blob, &value);
    CAdvCITuning::GetSensorClass(blob, &value);
    CAdvCITuning::GetFaceControlDefaults(blob, &face);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t split = size;
    // Inputs that start with "SPLT" carry a companion: the next u32 is the file's length.
    if (size >= 8 && memcmp(data, "SPLT", 4) == 0)
    {
        uint32_t length;
        memcpy(&length, data + 4, 4);
        data += 8;
        size -= 8;
        split = length < size ? length : size;
    }
    auto *store = new (std::nothrow) CpfStore();
    if (store == nullptr)
        return 0;
    ConfBlob *companion = split < size ? Copy(data + split, size - split) : nullptr;
    if (FAILED(store->Parse(Copy(data, split), companion)))
    {
        delete store;
        return 0;
    }
    GetTuningFileRecords(store);
    GetTuningFileTable(store);
    const UINT32 query[4] = {kTuningKeyDefault, kTuningKeyDefault, 0, kTuningKeyDefault};
    CAdvCITuning tuning(query);
    if (SUCCEEDED(tuning.LoadTuningBlob(store)))
    {
        UINT32 config[CAMERA_CONFIG_WORDS] = {};
        for (UINT32 useCase : {1u, 2u, 3u, 6u})
        {
            config[CAMERA_CONFIG_USE_CASE] = useCase;
            config[CAMERA_CONFIG_FRAME_RATE] = useCase == 6 ? 60 : 30;
            config[CAMERA_CONFIG_FLAG] = 1;
            UINT32 flags = 0;
            tuning.SelectRecords(config, &flags, static_cast<INT32>(useCase & 1));
            ReadValues(tuning.GetCmcRecord());
            ReadValues(tuning.GetUloRecord());
            ReadValues(tuning.GetIspRecord());
            ReadValues(tuning.GetThresholdRecord());
        }
        tuning.Unload();
    }
    delete store;
    return 0;
}
