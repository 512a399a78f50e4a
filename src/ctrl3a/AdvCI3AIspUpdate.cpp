// The ISP parameters of a program group from the latest published 3A results, through the ISP-control layer,
// into the pipeline's parameter buffer.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ispctl/ka_isp_vyr_output.h"

#include <platform/sysinfo.h>

#include <cstring>

namespace
{
constexpr DWORD kSettingEnableDropRud = 11;
constexpr UINT32 kForcedRunSize = 0x800000;
constexpr UINT32 kPregdcLock = 1;
constexpr UINT32 kPregdcContext = 4;
// Kernels of the still pre-GDC road told to run their split mode.
constexpr UINT32 kSplitKernels[3] = {61356, 28476, 54605};

constexpr UINT32 kUuidWhiteBalance = 32398;
constexpr UINT32 kUuidGdc5 = 41165;
constexpr UINT32 kGdcKernels[4] = {14376, kUuidGdc5, 35089, 55837};

// The first entry at or after `from` whose uuid is one of `uuids`; the count when none is.
UINT32 FirstOf(const ka_isp_vyr_run_kernel_list &list, UINT32 from, const UINT32 *uuids, UINT32 uuidCount)
{
    for (UINT32 i = from; i < list.count; ++i)
        for (UINT32 u = 0; u < uuidCount; ++u)
            if (list.run_kernels[i].kernel_uuid == uuids[u])
                return i;
    return list.count;
}

UINT32 ConfigurationIndex(INT32 mode)
{
    switch (mode)
    {
    case 0:
    case 1:
        return 0;
    case 3:
        return 2;
    case 4:
        return 3;
    case 5:
        return 4;
    default:
        return 1;
    }
}

UINT64 NowMicroseconds()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<UINT64>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10;
}
} // namespace

ka_isp_vyr_run_kernel_list CAdvCI3A::KernelRange(const ka_isp_vyr_run_kernel_list &list, UINT32 group)
{
    ka_isp_vyr_run_kernel_list range = list;
    range.count = 0;
    if (list.run_kernels == nullptr || list.count == 0)
        return range;
    const UINT32 wb = FirstOf(list, 0, &kUuidWhiteBalance, 1);
    const UINT32 gdc = FirstOf(list, 0, kGdcKernels, 4);
    UINT32 first = 0, end = 0;
    switch (group)
    {
    case KERNELS_ISL:
        end = wb;
        break;
    case KERNELS_ISL_PREGDC:
        end = gdc;
        break;
    case KERNELS_PREGDC:
        first = wb;
        end = wb < list.count ? FirstOf(list, wb, kGdcKernels, 4) : wb;
        break;
    case KERNELS_POSTGDC:
        first = gdc;
        end = list.count;
        break;
    default:
        return range;
    }
    range.run_kernels = list.run_kernels + first;
    range.count = end - first;
    return range;
}

const ka_isp_vyr_run_kernels *CAdvCI3A::FindGdcKernel(const ka_isp_vyr_run_kernel_list *list)
{
    if (list == nullptr || list->run_kernels == nullptr)
        return nullptr;
    const UINT32 at = FirstOf(*list, 0, &kUuidGdc5, 1);
    return at < list->count ? &list->run_kernels[at] : nullptr;
}

bool CAdvCI3A::UpdateISPConfigPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                     ka_isp_vyr_run_kernel_list *list)
{
    CTraceScope scope("CAdvCI3ABase::UpdateISPConfigPregdc");
    if (output == nullptr || size == nullptr || list == nullptr || (list->count != 0 && list->run_kernels == nullptr))
        return false;
    const UINT32 capacity = *size;
    if ((m_externalDescriptor != 0 || m_dvsEnabled != 0) && !WaitForResultsReady())
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3ABase::UpdateISPConfigPregdc: frame %u without its 3A results",
                  frameNumber);
    EnterCriticalSection(&m_programGroupLocks[kPregdcLock]);
    bool written = false;
    [&] {
        ka_isp_vyr_input_params input = {};
        UINT32 valid = 0;
        GetPublishedIspInput(&input, &valid);
        // Nothing rewrites the buffer without results: the caller learns it and keeps or drops the buffer.
        const bool published = GetIspInputPublished(0) + GetIspInputPublished(1) != 0;
        if (ctrl3a::ReadOr(kSettingEnableDropRud, 1) != 0 && (valid == 0 || !published) && capacity != kForcedRunSize)
        {
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::UpdateISPConfigPregdc: frame %u has no results (valid %u)",
                      frameNumber, valid);
            return;
        }
        const UINT32 index = ConfigurationIndex(mode);
        if (index != 0 && index != 3)
            for (UINT32 uuid : kSplitKernels)
                for (UINT32 i = 0; i < list->count; ++i)
                    if (list->run_kernels[i].kernel_uuid == uuid)
                    {
                        list->run_kernels[i].metadata[0] = 1;
                        break;
                    }
        list->tuning_bank = tuningMode;
        input.run_kernels = list;
        const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(list));
        if (needed == 0 || needed > capacity || needed > kForcedRunSize)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfigPregdc: %u bytes for %u kernels, buffer %u",
                      needed, list->count, capacity);
            return;
        }
        input.timestamp = NowMicroseconds();
        if (m_pregdcFresh[index] != 0 || index != 0)
        {
            memset(output, 0, needed);
            m_pregdcFresh[index] = 0;
        }
        ka_binary_data buffer = {output, needed};
        const ka_err e = ka_isp_vyr_run(m_ispContexts[kPregdcContext], &input, &buffer);
        if (e != ka_err_none)
        {
            DmftTrace(e == ka_isp_vyr_not_changed ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR,
                      "CAdvCI3ABase::UpdateISPConfigPregdc: run %u for mode %d", static_cast<unsigned>(e), mode);
            return;
        }
        *size = needed;
        written = true;
    }();
    LeaveCriticalSection(&m_programGroupLocks[kPregdcLock]);
    return written;
}
