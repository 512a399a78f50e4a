// Camera intrinsics records: the focal lengths each AF result gives, published with the frame's settings.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstring>

void CAdvCI3A::UpdateIntrinsicsFocalLength(CameraIntrinsicsRecord *record, const ka_ulo_af_result *afResult)
{
    if (record == nullptr || afResult == nullptr || record->handle == nullptr || record->handle->cmc == nullptr)
        return;
    ka_intrinsics_point focal{};
    if (ka_intrinsics_get_focal_length(record->handle, afResult, &focal) != ka_err_none)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::UpdateIntrinsicsFocalLength: no focal length");
        return;
    }
    std::memcpy(record->metadata + kIntrinsicsFocalOffset, &focal.x, sizeof(float));
    std::memcpy(record->metadata + kIntrinsicsFocalOffset + sizeof(float), &focal.y, sizeof(float));
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::UpdateIntrinsicsFocalLength: fx %f fy %f", focal.x, focal.y);
}

void CAdvCI3A::PublishIntrinsicsForAf(const ka_ulo_af_result *afResult)
{
    for (UINT32 slot = 0; slot < kIntrinsicsRecords; ++slot)
    {
        CameraIntrinsicsRecord &record = m_intrinsics[slot];
        if (record.configured == 0)
            continue;
        UpdateIntrinsicsFocalLength(&record, afResult);
        m_ispSettingsQueue.SetMetadataBlock(record.metadata, slot);
    }
}
