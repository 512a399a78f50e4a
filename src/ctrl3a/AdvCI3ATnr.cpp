// The GPU denoisers' parameters from the ISP parameter layer: the TNR7 group's three records into the controller's
// own buffer, and the Pelox TNR group's output into the caller's buffer.
#include "ctrl3a/AdvCI3ATnr.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ispctl/ka_isp_vyr_output.h"
#include "pal/ka_pal_record_index.h"

#include <platform/sysinfo.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
constexpr DWORD kSettingEnableGc = 28;
constexpr DWORD kSettingEnablePalSettingsInGc = 29;
constexpr UINT32 kMaxOutputSize = 0x800000;
constexpr UINT32 kTnr7Context = 1;
constexpr UINT32 kPeloxContext = 7;
constexpr UINT32 kKindTnr7 = 6;
constexpr UINT32 kKindPelox = 7;
constexpr UINT32 kUuidImageStatistics = 48987;
constexpr UINT32 kUuidBlendingControl = 54840;
constexpr UINT32 kUuidBlend = 32696;
// The pins' scratch for one Pelox output: the call information and one kernel's record.
constexpr UINT32 kPeloxScratchSize = 256 * 1024;

bool GraphKernelLists()
{
    return ctrl3a::ReadOr(kSettingEnableGc, 1) != 0 && ctrl3a::ReadOr(kSettingEnablePalSettingsInGc, 1) != 0;
}

UINT32 OutputSize(const ka_isp_vyr_run_kernel_list &list)
{
    return ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&list));
}

// The size of the call-information record that starts every parameter buffer.
UINT32 CallInformationSize(const ka_isp_vyr_run_kernel_list &list)
{
    ka_isp_vyr_run_kernel_list empty = list;
    empty.count = 0;
    return OutputSize(empty);
}

// The graph gives the three fields of a kernel list; the run-kernel list adds its own.
ka_isp_vyr_run_kernel_list RunListOf(const ka_isp_vyr_run_kernel_list *group)
{
    const auto *graphList = reinterpret_cast<const ka_isp_vyr_kernel_list *>(group);
    return {graphList->kernel_count, graphList->run_kernels, graphList->tuning_mode, nullptr};
}

UINT32 ConfigurationIndex(UINT32 mode)
{
    static const UINT32 kIndex[6] = {0, 0, 1, 2, 3, 4};
    return mode < 6 ? kIndex[mode] : 1;
}

UINT64 NowMicroseconds()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<UINT64>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10;
}
} // namespace

const BYTE *CAdvCI3A::FindRecordPayload(const ka_isp_vyr_run_kernel_list &list, const BYTE *buffer, UINT32 size,
                                        UINT32 uuid) const
{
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
    return static_cast<const BYTE *>(payload);
}

bool CAdvCI3A::UpdateGPUTnr7Config(Tnr7Params *params, const void *unused, UINT32 mode, UINT32 frameNumber,
                                   GQMZ::IGcQueryProvider *graph)
{
    (void)unused;
    const UINT32 effective = mode == 2 ? 4 : mode;
    const UINT32 index = ConfigurationIndex(effective);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::UpdateGPUTnr7Config: mode %u as %u, configuration %u, frame %u", mode,
              effective, index, frameNumber);
    if (params == nullptr)
        return false;
    if (!GraphKernelLists())
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::UpdateGPUTnr7Config: no kernel lists from the graph");
        return false;
    }
    const bool still = index != 0;
    UINT32 &cached = still ? m_stillTnrListCached : m_videoTnrListCached;
    ka_isp_vyr_run_kernel_list &list = m_tnr7Lists[still ? 1 : 0];
    if (cached == 0)
    {
        if (const ka_isp_vyr_run_kernel_list *group = GetProgramGroupForSinglePGById(graph, index, kKindTnr7, 0))
        {
            list = RunListOf(group);
            list.tuning_bank = IsTuningContainerActive() ? 0 : GetTuningMode(graph, index);
            cached = 1;
        }
    }
    if (cached == 0 || (list.count != 0 && list.run_kernels == nullptr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateGPUTnr7Config: no TNR7 kernel list (configuration %u)", index);
        return false;
    }

    ka_isp_vyr_input_params input = {};
    UINT32 valid = 0;
    GetPublishedIspInput(&input, &valid);
    input.run_kernels = &list;
    input.timestamp = NowMicroseconds();
    SelectOutputFormatCode(effective);
    input.media_format = m_outputFormatCode;

    // The buffer follows the largest list that used it, so a later, larger list does not overrun it.
    const UINT32 needed = OutputSize(list);
    if (needed == 0 || needed > kMaxOutputSize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateGPUTnr7Config: %u bytes for %u kernels", needed, list.count);
        return false;
    }
    if (needed > m_tnr7Buffer.size())
    {
        try
        {
            m_tnr7Buffer.assign(needed, 0);
        }
        catch (const std::bad_alloc &)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateGPUTnr7Config: no buffer of %u bytes", needed);
            m_tnr7Buffer.clear();
            return false;
        }
    }
    if (IsTuningContainerActive())
        ReconfigureIspContext(m_ispContexts[kTnr7Context], list.tuning_bank, kTnr7Context);
    ka_binary_data output = {m_tnr7Buffer.data(), needed};
    const ka_err e = ka_isp_vyr_run(m_ispContexts[kTnr7Context], &input, &output);
    // A run that wrote nothing (128) leaves the buffer as it was: the caller must not take it as new.
    if (e != ka_err_none)
    {
        DmftTrace(e == ka_isp_vyr_not_changed ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR,
                  "CAdvCI3ABase::UpdateGPUTnr7Config: run %u for mode %u", static_cast<unsigned>(e), effective);
        return false;
    }
    if (needed <= CallInformationSize(list))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateGPUTnr7Config: only the call information (%u bytes)", needed);
        return false;
    }
    const BYTE *buffer = m_tnr7Buffer.data();
    if (const BYTE *p = FindRecordPayload(list, buffer, needed, kUuidBlendingControl))
        params->blendingControl = p;
    if (const BYTE *p = FindRecordPayload(list, buffer, needed, kUuidBlend))
        params->blend = p;
    if (const BYTE *p = FindRecordPayload(list, buffer, needed, kUuidImageStatistics))
        params->imageStatistics = p;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::UpdateGPUTnr7Config: records %p %p %p",
              static_cast<const void *>(params->imageStatistics), static_cast<const void *>(params->blendingControl),
              static_cast<const void *>(params->blend));
    return true;
}

bool CAdvCI3A::UpdatePELOXTnrConfig(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                                    GQMZ::IGcQueryProvider *graph)
{
    if (m_currentConfigTail == nullptr || output == nullptr || size == nullptr)
        return false;
    if (!GraphKernelLists())
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::UpdatePELOXTnrConfig: no kernel lists from the graph");
        return false;
    }
    const UINT32 pipe = mode >= 2 ? 1 : 0;
    if (m_peloxListCached == 0)
    {
        if (const ka_isp_vyr_run_kernel_list *group = GetProgramGroupForSinglePGById(graph, pipe, kKindPelox, 0))
        {
            m_peloxList = RunListOf(group);
            m_peloxList.tuning_bank = IsTuningContainerActive() ? 0 : GetTuningMode(graph, pipe);
            m_peloxListCached = 1;
        }
    }
    if (m_peloxListCached == 0 || m_peloxList.count == 0 || m_peloxList.run_kernels == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdatePELOXTnrConfig: no Pelox TNR kernel list (mode %d)", mode);
        return false;
    }
    // The one kernel scales nothing: it works at the size its history arrives with.
    ka_isp_vyr_run_kernels &kernel = m_peloxList.run_kernels[0];
    if (kernel.resolution_history != nullptr)
    {
        m_peloxResolution = {};
        m_peloxResolution.input_width = kernel.resolution_history->output_width;
        m_peloxResolution.input_height = kernel.resolution_history->output_height;
        m_peloxResolution.output_width = kernel.resolution_history->output_width;
        m_peloxResolution.output_height = kernel.resolution_history->output_height;
        kernel.resolution_info = &m_peloxResolution;
    }

    ka_isp_vyr_input_params input = {};
    UINT32 valid = 0;
    GetPublishedIspInput(&input, &valid);
    input.run_kernels = &m_peloxList;
    input.timestamp = NowMicroseconds();
    const UINT32 needed = OutputSize(m_peloxList);
    if (needed == 0 || needed > kMaxOutputSize || needed > *size)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdatePELOXTnrConfig: %u bytes, buffer %u", needed, *size);
        return false;
    }
    if (IsTuningContainerActive())
    {
        const UINT32 changed = ReconfigureIspContext(m_ispContexts[kPeloxContext], m_peloxList.tuning_bank, kPeloxContext);
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::UpdatePELOXTnrConfig: tuning mode %u (%u)", m_peloxList.tuning_bank,
                  changed);
    }
    ka_binary_data descriptor = {output, needed};
    const ka_err e = ka_isp_vyr_run(m_ispContexts[kPeloxContext], &input, &descriptor);
    if (e != ka_err_none)
    {
        DmftTrace(e == ka_isp_vyr_not_changed ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR,
                  "CAdvCI3ABase::UpdatePELOXTnrConfig: run %u for mode %d, frame %u", static_cast<unsigned>(e), mode,
                  frameNumber);
        return false;
    }
    *size = needed;
    return true;
}

const BYTE *CAdvCI3A::GetPeloxPayload(const BYTE *output, UINT32 size, UINT32 *available) const
{
    if (available != nullptr)
        *available = 0;
    if (m_peloxListCached == 0 || m_peloxList.count == 0 || m_peloxList.run_kernels == nullptr)
        return nullptr;
    const BYTE *payload = FindRecordPayload(m_peloxList, output, size, m_peloxList.run_kernels[0].kernel_uuid);
    if (payload != nullptr && available != nullptr)
        *available = static_cast<UINT32>(output + size - payload);
    return payload;
}

bool UpdateGPUTnr7Config(CAdvCI3A *controller, Tnr7Config *config, UINT32 streamId, UINT32 frameCounter,
                         GQMZ::IGcQueryProvider *graph)
{
    if (controller == nullptr || config == nullptr)
        return false;
    CAdvCI3A::Tnr7Params params = {};
    if (!controller->UpdateGPUTnr7Config(&params, nullptr, streamId, frameCounter,
                                         graph))
        return false;
    std::memset(config, 0, sizeof(*config));
    if (params.imageStatistics != nullptr)
        std::memcpy(config->imageStatistics, params.imageStatistics, sizeof(config->imageStatistics));
    if (params.blendingControl != nullptr)
        std::memcpy(config->blendingControl, params.blendingControl, sizeof(config->blendingControl));
    if (params.blend != nullptr)
        std::memcpy(config->blend, params.blend, sizeof(config->blend));
    return true;
}

bool UpdatePELOXTnrConfig(CAdvCI3A *controller, PeloxTnrConfig *config, UINT32 frameNumber, GQMZ::IGcQueryProvider *graph)
{
    if (controller == nullptr || config == nullptr)
        return false;
    std::vector<BYTE> scratch(kPeloxScratchSize);
    UINT32 size = kPeloxScratchSize;
    if (!controller->UpdatePELOXTnrConfig(scratch.data(), &size, 0, frameNumber,
                                          graph))
        return false;
    UINT32 available = 0;
    const BYTE *payload = controller->GetPeloxPayload(scratch.data(), size, &available);
    if (payload == nullptr)
        return false;
    std::memset(config, 0, sizeof(*config));
    std::memcpy(config, payload, std::min<UINT32>(available, sizeof(*config)));
    return true;
}

UINT32 GetExtendedZoomMode(CAdvCI3A *controller)
{
    (void)controller;
    return 0;
}
