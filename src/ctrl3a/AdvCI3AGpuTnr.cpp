// The parameters of the output pins' GPU denoisers from the same ISP parameter layer as the program groups: the
// TNR7 records in a buffer of the controller's, the video-enhancement denoiser's into the caller's buffer.
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ispctl/ka_isp_vyr_output.h"
#include "pal/ka_pal_record_index.h"
#include "pal/ka_pal_tnr7_gpu.h"

#include <platform/sysinfo.h>

#include <cstring>
#include <new>

namespace
{
constexpr UINT32 kMaxOutput = 0x800000;
constexpr DWORD kSettingEnableTnr7Dump = 100;
constexpr UINT32 kTnr7Context = 1;
constexpr UINT32 kPeloxContext = 7;
constexpr UINT32 kTnr7Kind = 6;
constexpr UINT32 kPeloxKind = 7;

UINT64 NowUs()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<UINT64>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10;
}
} // namespace

bool CAdvCI3ABase::FetchTnrList(ka_isp_vyr_run_kernel_list *cached, GQMZ::IGcQueryProvider *graph, UINT32 pipeType,
                                UINT32 kind, const char *name)
{
    if (cached->count != 0)
        return true;
    const ka_isp_vyr_run_kernel_list *group = GetProgramGroupForSinglePGById(graph, pipeType, kind, 0);
    if (group == nullptr || group->count == 0 || group->run_kernels == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "%s: no program group of kind %u", name, kind);
        return false;
    }
    // The graph's list has three fields; the run-kernel list's fourth is not the graph's to give.
    *cached = {group->count, group->run_kernels, 0, nullptr};
    cached->tuning_bank = IsTuningContainerActive() ? 0 : GetTuningMode(graph, pipeType);
    ++m_tnrListFetches;
    return true;
}

bool CAdvCI3ABase::UpdateGPUTnr7Config(Tnr7Params *params, const void *, UINT32 mode, UINT32 frameNumber,
                                       GQMZ::IGcQueryProvider *graph)
{
    const UINT32 effective = mode == 2 ? 4 : mode;
    const UINT32 index = effective <= 1 ? 0 : effective == 3 ? 2 : effective == 4 ? 3 : effective == 5 ? 4 : 1;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::UpdateGPUTnr7Config: mode %u frame %u", effective, frameNumber);
    if (params == nullptr || !ctrl3a::GraphLists())
        return false;
    ka_isp_vyr_run_kernel_list *list = &m_tnr7Lists[index == 0 ? 0 : 1];
    if (!FetchTnrList(list, graph, index, kTnr7Kind, "CAdvCI3ABase::UpdateGPUTnr7Config"))
        return false;
    ka_isp_vyr_input_params input = {};
    UINT32 valid = 0;
    GetPublishedIspInput(&input, &valid);
    input.run_kernels = list;
    input.timestamp = NowUs();
    ka_isp_vyr_run_kernel_list empty = *list;
    empty.count = 0;
    const UINT32 header = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&empty));
    const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(list));
    // The buffer follows the largest list asked for: a later, larger list never runs past it.
    if (needed == 0 || needed > kMaxOutput)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateGPUTnr7Config: %u bytes refused", needed);
        return false;
    }
    if (needed > m_tnr7Buffer.size())
    {
        try
        {
            m_tnr7Buffer.resize(needed);
        }
        catch (const std::bad_alloc &)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateGPUTnr7Config: no buffer of %u bytes", needed);
            return false;
        }
    }
    if (IsTuningContainerActive())
        ReconfigureIspContext(m_ispContexts[kTnr7Context], list->tuning_bank, kTnr7Context);
    ka_binary_data buffer = {m_tnr7Buffer.data(), needed};
    ka_err e = ka_err_none;
    {
        // The format code is shared with the program groups' updates and the input points at the 3A side's
        // results: both are taken under the pipeline lock the 3A step writes under.
        ScopedCriticalSection pipeline(&m_pipelineLock);
        SelectOutputFormatCode(effective);
        input.media_format = m_outputFormatCode;
        e = ka_isp_vyr_run(m_ispContexts[kTnr7Context], &input, &buffer);
    }
    // Settings 4 and 5 of the denoiser dump keep each run's parameter buffer, named by the first kernel's input.
    const DWORD dump = ctrl3a::ReadOr(kSettingEnableTnr7Dump, 0);
    if ((dump == 4 || dump == 5) && list->count != 0 && list->run_kernels[0].resolution_info != nullptr)
    {
        const ka_isp_vyr_resolution_info &resolution = *list->run_kernels[0].resolution_info;
        DumpTNR7Params("TNR7", static_cast<INT32>(frameNumber), effective, resolution.input_width,
                       resolution.input_height, m_tnr7Buffer.data(), needed);
    }
    if (e != ka_err_none && e != ka_isp_vyr_not_changed)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateGPUTnr7Config: run %u for mode %u", static_cast<unsigned>(e),
                  effective);
        return false;
    }
    if (needed <= header)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateGPUTnr7Config: only the call information");
        return false;
    }
    alignas(ka_pal_record_index) BYTE storage[sizeof(ka_pal_record_index)];
    ka_pal_record_index *records =
        ka_pal_record_index_build(storage, reinterpret_cast<const ka_isp_vyr_kernel_list *>(list));
    if (records == nullptr)
        return false;
    const ka_binary_data view = {m_tnr7Buffer.data() + header, needed - header};
    ka_pal_buffer_set(records, &view);
    void *payload = nullptr;
    if (ka_pal_record_find(records, ka_pal_tnr7_bc_record_uuid, &payload) == 0)
        params->statistics = payload;
    if (ka_pal_record_find(records, ka_pal_tnr7_blend_record_uuid, &payload) == 0)
        params->blend = payload;
    if (ka_pal_record_find(records, ka_pal_tnr7_ims_record_uuid, &payload) == 0)
        params->control = payload;
    ka_pal_record_index_destroy(records);
    return true;
}

bool CAdvCI3ABase::UpdatePELOXTnrConfig(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                                        GQMZ::IGcQueryProvider *graph)
{
    if (m_currentConfigTail == nullptr || output == nullptr || size == nullptr || !ctrl3a::GraphLists())
        return false;
    const UINT32 pipeType = mode >= 2 ? 1 : 0;
    if (!FetchTnrList(&m_peloxList, graph, pipeType, kPeloxKind, "CAdvCI3ABase::UpdatePELOXTnrConfig"))
        return false;
    ka_isp_vyr_run_kernels &first = m_peloxList.run_kernels[0];
    if (first.resolution_history != nullptr)
    {
        m_peloxResolution = {};
        m_peloxResolution.input_width = m_peloxResolution.output_width = first.resolution_history->output_width;
        m_peloxResolution.input_height = m_peloxResolution.output_height = first.resolution_history->output_height;
        first.resolution_info = &m_peloxResolution;
    }
    ka_isp_vyr_input_params input = {};
    UINT32 valid = 0;
    GetPublishedIspInput(&input, &valid);
    input.run_kernels = &m_peloxList;
    input.timestamp = NowUs();
    const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&m_peloxList));
    if (needed == 0 || needed > kMaxOutput || needed > *size)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdatePELOXTnrConfig: %u bytes, buffer %u", needed, *size);
        return false;
    }
    if (IsTuningContainerActive())
        ReconfigureIspContext(m_ispContexts[kPeloxContext], m_peloxList.tuning_bank, kPeloxContext);
    ka_binary_data buffer = {output, needed};
    ka_err e = ka_err_none;
    {
        // The input points at the 3A side's results, which its next step rewrites under the pipeline lock.
        ScopedCriticalSection pipeline(&m_pipelineLock);
        e = ka_isp_vyr_run(m_ispContexts[kPeloxContext], &input, &buffer);
    }
    const bool ran = e == ka_err_none || e == ka_isp_vyr_not_changed;
    if (ran)
        *size = needed;
    else
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdatePELOXTnrConfig: run %u for mode %d frame %u",
                  static_cast<unsigned>(e), mode, frameNumber);
    // A failed run is dumped as well: its buffer shows how far the parameter layer got.
    DumpISPConfigParams("PELOX_TNR", frameNumber, static_cast<UINT32>(mode), output, needed);
    return ran;
}
