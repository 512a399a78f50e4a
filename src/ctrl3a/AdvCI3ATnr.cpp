// The pins' forms of the GPU denoisers' parameters: the TNR7 records and the video-enhancement kernel's record,
// copied out of the controller's parameter-layer runs into the configurations the GPU paths take.
#include "ctrl3a/AdvCI3ATnr.h"

#include "ctrl3a/AdvCI3A.h"
#include "ispctl/ka_isp_vyr_output.h"
#include "pal/ka_pal_record_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The pins' scratch for one Pelox output: the call information and one kernel's record.
constexpr UINT32 kPeloxScratchSize = 256 * 1024;

// The size of the call-information record that starts every parameter buffer.
UINT32 CallInformationSize(const ka_isp_vyr_run_kernel_list &list)
{
    ka_isp_vyr_run_kernel_list empty = list;
    empty.count = 0;
    return ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&empty));
}

// The payload of `uuid` in a parameter buffer the list laid out, with the bytes up to the buffer's end.
const BYTE *FindRecordPayload(const ka_isp_vyr_run_kernel_list &list, const BYTE *buffer, UINT32 size, UINT32 uuid,
                              UINT32 *available)
{
    *available = 0;
    const UINT32 callInformation = CallInformationSize(list);
    if (buffer == nullptr || size <= callInformation)
        return nullptr;
    alignas(ka_pal_record_index) BYTE storage[sizeof(ka_pal_record_index)] = {};
    ka_pal_record_index *index =
        ka_pal_record_index_build(storage, reinterpret_cast<const ka_isp_vyr_kernel_list *>(&list));
    if (index == nullptr)
        return nullptr;
    const ka_binary_data records = {const_cast<BYTE *>(buffer) + callInformation, size - callInformation};
    void *payload = nullptr;
    if (ka_pal_buffer_set(index, &records) != 0 || ka_pal_record_find(index, static_cast<int32_t>(uuid), &payload) != 0)
        payload = nullptr;
    ka_pal_record_index_destroy(index);
    if (payload != nullptr)
        *available = static_cast<UINT32>(buffer + size - static_cast<const BYTE *>(payload));
    return static_cast<const BYTE *>(payload);
}
} // namespace

bool UpdateGPUTnr7Config(CAdvCI3A *controller, Tnr7Config *config, UINT32 streamId, UINT32 frameCounter,
                         GQMZ::IGcQueryProvider *graph)
{
    if (controller == nullptr || config == nullptr)
        return false;
    CAdvCI3A::Tnr7Params params = {};
    if (!controller->UpdateGPUTnr7Config(&params, nullptr, streamId, frameCounter, graph))
        return false;
    static_assert(sizeof(config->ims) == CAdvCI3A::kTnr7ControlBytes);
    static_assert(sizeof(config->bc) == CAdvCI3A::kTnr7StatisticsBytes);
    static_assert(sizeof(config->blend) == CAdvCI3A::kTnr7BlendBytes);
    std::memset(config, 0, sizeof(*config));
    if (params.control != nullptr)
        std::memcpy(&config->ims, params.control, sizeof(config->ims));
    if (params.statistics != nullptr)
        std::memcpy(&config->bc, params.statistics, sizeof(config->bc));
    if (params.blend != nullptr)
        std::memcpy(&config->blend, params.blend, sizeof(config->blend));
    return true;
}

bool UpdatePELOXTnrConfig(CAdvCI3A *controller, PeloxTnrConfig *config, UINT32 frameNumber,
                          GQMZ::IGcQueryProvider *graph)
{
    if (controller == nullptr || config == nullptr)
        return false;
    std::vector<BYTE> scratch(kPeloxScratchSize);
    UINT32 size = kPeloxScratchSize;
    if (!controller->UpdatePELOXTnrConfig(scratch.data(), &size, 0, frameNumber, graph))
        return false;
    const ka_isp_vyr_run_kernel_list &list = controller->GetPeloxList();
    UINT32 available = 0;
    const BYTE *payload =
        list.count != 0 && list.run_kernels != nullptr
            ? FindRecordPayload(list, scratch.data(), size, list.run_kernels[0].kernel_uuid, &available)
            : nullptr;
    if (payload == nullptr)
        return false;
    std::memset(config, 0, sizeof(*config));
    std::memcpy(config, payload, std::min<UINT32>(available, sizeof(*config)));
    return true;
}

UINT32 GetExtendedZoomMode(CAdvCI3A *controller)
{
    return controller != nullptr ? controller->GetExtendedZoomMode() : 0;
}
