// The run-kernel lists of the ISP configuration updates: their dump, the kernels' names, the stabilisation
// statistics kernel, the stream ids and output formats of the still roads, and the reconfiguration of a
// program group's ISP-control context when the tuning mode changes.
#include "cipr/ka_cipr_dumpfile.h"
#include "common/Tracing.h"
#include "common/filehelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCITuning.h"
#include "ispctl/ka_isp_vyr_context.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
constexpr DWORD kSettingEnablePalKernelDump = 30;
constexpr DWORD kSettingEnableDualStillPipeline = 107;
constexpr INT32 kKernelDisabled = 2;
constexpr UINT32 kUuidDvsStatistics = 10794;
constexpr UINT32 kUuidDvsStatistics2 = 37235;
constexpr UINT32 kOutputFormatKernels[4] = {16233, 18275, 16427, 64565};

struct KernelName
{
    UINT32 uuid;
    const char *name;
};
// By uuid, for the binary search.
const KernelName kKernelNames[] = {{1689, "ka_pal_uuid_isp_wb_sis"},
                                   {1732, "ka_pal_uuid_isp_sis_1"},
                                   {2442, "ka_pal_uuid_isp_sc_iefd"},
                                   {5194, "ka_pal_uuid_isp_vyr_vcr2"},
                                   {5232, "ka_pal_uuid_isp_vyr_ofa_mp"},
                                   {5852, "ka_pal_uuid_isp_sc_outputscaler_dp"},
                                   {7320, "ka_pal_uuid_isp_sc_iefd_v2"},
                                   {9082, "ka_pal_uuid_isp_pxl_crop_yuv_a"},
                                   {9544, "ka_pal_uuid_isp_strm_crop_sis_a"},
                                   {10104, "ka_pal_uuid_isp_vyr_awbstatistics"},
                                   {10497, "ka_pal_uuid_isp_b2i_ds_1_0_0"},
                                   {10794, "ka_pal_uuid_isp_vyr_dvsstatistics"},
                                   {10913, "ka_pal_uuid_isp_vyr_inputscalerv2"},
                                   {11176, "ka_pal_uuid_isp_vyr_vcsc_video"},
                                   {11653, "ka_pal_uuid_isp_vyr_dpcm_encode"},
                                   {11700, "ka_pal_uuid_isp_vyr_blc"},
                                   {12123, "ka_pal_uuid_isp_strm_crop_psa_c"},
                                   {12166, "ka_pal_uuid_isp_crop_sis"},
                                   {13401, "ka_pal_uuid_isp_spa_sis_a"},
                                   {13506, "ka_pal_uuid_isp_vyr_acm"},
                                   {13533, "ka_pal_uuid_isp_vyr_pixprecadapter_precropvideo"},
                                   {14376, "ka_pal_uuid_isp_gdc3"},
                                   {15205, "ka_pal_uuid_isp_vyr_pixelformatter"},
                                   {15593, "ka_pal_uuid_isp_vyr_3a_ccm"},
                                   {16046, "ka_pal_uuid_isp_vyr_dpcm_decode"},
                                   {16233, "ka_pal_uuid_isp_ofa_2_mp"},
                                   {16427, "ka_pal_uuid_isp_ofa_2_ppp"},
                                   {16559, "ka_pal_uuid_isp_vyr_ccm"},
                                   {16882, "ka_pal_uuid_isp_lsc_1_1"},
                                   {17897, "ka_pal_uuid_isp_vyr_vcud"},
                                   {18275, "ka_pal_uuid_isp_ofa_2_dp"},
                                   {18729, "ka_pal_uuid_isp_vyr_ofa_dp"},
                                   {19509, "ka_pal_uuid_isp_vyr_ofa_ppp"},
                                   {19728, "ka_pal_uuid_isp_padder_bayer_a"},
                                   {19837, "ka_pal_uuid_isp_vyr_xnr4_m"},
                                   {21171, "ka_pal_uuid_isp_vyr_vcsc_stills"},
                                   {21380, "ka_pal_uuid_isp_vyr_pafstatistics"},
                                   {21650, "ka_pal_uuid_isp_vyr_af_awb_fr_statistics"},
                                   {21985, "ka_pal_uuid_isp_vyr_aestatistics"},
                                   {23342, "ka_pal_uuid_isp_vyr_dpc"},
                                   {23488, "ka_pal_uuid_isp_dpc_1_3"},
                                   {25352, "ka_pal_uuid_isp_lca_1_0"},
                                   {27230, "ka_pal_uuid_isp_dma_cropper_mp"},
                                   {28476, "ka_pal_uuid_isp_vyr_rynr_collector"},
                                   {29163, "ka_pal_uuid_isp_vyr_inputscaler"},
                                   {29575, "ka_pal_uuid_isp_vyr_pixprecadapter_precropstills"},
                                   {31704, "ka_pal_uuid_isp_vyr_csc"},
                                   {32398, "ka_pal_uuid_isp_vyr_wb"},
                                   {33288, "ka_pal_uuid_isp_vyr_linearization"},
                                   {34076, "ka_pal_uuid_isp_pxl_crop_bayer_a"},
                                   {37235, "ka_pal_uuid_isp_dvsstatistics_2"},
                                   {38128, "ka_pal_uuid_isp_pxl_crop_sis_a"},
                                   {39657, "ka_pal_uuid_isp_rgb_ir_2_1_bbb"},
                                   {39659, "ka_pal_uuid_isp_vyr_csc2"},
                                   {40136, "ka_pal_uuid_isp_padder_yuv_a"},
                                   {40137, "ka_pal_uuid_isp_xnr_5_1"},
                                   {41023, "ka_pal_uuid_isp_pixelformatter"},
                                   {41108, "ka_pal_uuid_isp_bnlm_3_0"},
                                   {41165, "ka_pal_uuid_isp_gdc5"},
                                   {41874, "ka_pal_uuid_isp_pxl_crop_psa"},
                                   {42751, "ka_pal_uuid_isp_gammastar_1"},
                                   {43225, "ka_pal_uuid_isp_vyr_tnr5v1"},
                                   {44304, "ka_pal_uuid_isp_vyr_gammatm"},
                                   {45482, "ka_pal_uuid_isp_vyr_applycorrection"},
                                   {45913, "ka_pal_uuid_isp_strm_crop_psa"},
                                   {46517, "ka_pal_uuid_isp_vyr_gridbaseob"},
                                   {47319, "ka_pal_uuid_isp_espa_1_0"},
                                   {47444, "ka_pal_uuid_isp_vyr_wb_stills"},
                                   {47638, "ka_pal_uuid_isp_dma_cropper_dp"},
                                   {47865, "ka_pal_uuid_isp_vyr_xnr4_mh"},
                                   {48695, "ka_pal_uuid_isp_vyr_demosaic"},
                                   {49162, "ka_pal_uuid_isp_dma_cropper_ppp"},
                                   {51918, "ka_pal_uuid_isp_dpc_1_1"},
                                   {53002, "ka_pal_uuid_isp_ofa_1_ppp"},
                                   {53711, "ka_pal_uuid_isp_vyr_lsc"},
                                   {53715, "ka_pal_uuid_isp_pixprecadapter_post_sis"},
                                   {54605, "ka_pal_uuid_isp_vyr_bnlm"},
                                   {55093, "ka_pal_uuid_isp_vyr_disparity"},
                                   {55620, "ka_pal_uuid_isp_glim_1_0"},
                                   {55837, "ka_pal_uuid_isp_gdc4_2"},
                                   {57496, "ka_pal_uuid_isp_gammatm_v3"},
                                   {59839, "ka_pal_uuid_isp_ofa_1_mp"},
                                   {60118, "ka_pal_uuid_isp_sc_outputscaler_ppp"},
                                   {60197, "ka_pal_uuid_isp_ofa_1_dp"},
                                   {60649, "ka_pal_uuid_isp_gltm_1_0"},
                                   {60680, "ka_pal_uuid_isp_vyr_vcsc"},
                                   {61356, "ka_pal_uuid_isp_vyr_rynr_splitter"},
                                   {64565, "ka_pal_uuid_isp_tnr_6_0"},
                                   {64791, "ka_pal_uuid_isp_vyr_norm_lin"}};

const char *const kConfigurationSuffix[5] = {"video", "still", "burst_still", "tnr_still", "hdr_still"};

// Each line of the dump is bounded like the buffer it is formatted into.
void PutLine(std::string *text, const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n > 0)
        text->append(line, std::min(static_cast<size_t>(n), sizeof(line) - 1));
}

void PutResolution(std::string *text, const char *label, const ka_isp_vyr_resolution_info &r)
{
    PutLine(text, "%s Input %dx%d crop (%d, %d, %d, %d)\n", label, r.input_width, r.input_height, r.input_crop.left,
            r.input_crop.top, r.input_crop.right, r.input_crop.bottom);
    PutLine(text, "%s Output %dx%d crop (%d, %d, %d, %d)\n", label, r.output_width, r.output_height, r.output_crop.left,
            r.output_crop.top, r.output_crop.right, r.output_crop.bottom);
}

bool DualStillRoad(UINT32 index)
{
    return (index == 1 || index == 2 || index == 4) && ctrl3a::ReadOr(kSettingEnableDualStillPipeline, 1) != 0;
}
} // namespace

const char *CAdvCI3ABase::GetKernelName(UINT32 uuid)
{
    const KernelName *end = std::end(kKernelNames);
    const KernelName *at =
        std::lower_bound(std::begin(kKernelNames), end, uuid, [](const KernelName &k, UINT32 u) { return k.uuid < u; });
    return at != end && at->uuid == uuid ? at->name : "Unknown uuid -> please add to getKernelName()!";
}

void CAdvCI3ABase::DumpKernelList(const ka_isp_vyr_run_kernel_list *list, const char *path)
{
    if (list == nullptr || path == nullptr || (list->count != 0 && list->run_kernels == nullptr))
        return;
    std::string text;
    PutLine(&text, "\nPAL programgroup (Kernels: %d, mode %d)\n\n", static_cast<int>(list->count),
            static_cast<int>(list->tuning_bank));
    for (UINT32 i = 0; i < list->count && text.size() <= kKernelListDumpLimit; ++i)
    {
        const ka_isp_vyr_run_kernels &k = list->run_kernels[i];
        PutLine(&text, "------------- (uuid 0x%x = %s, enabled %d) --------------\n", k.kernel_uuid,
                GetKernelName(k.kernel_uuid), k.enable);
        if (k.resolution_info != nullptr)
            PutResolution(&text, "res_info", *k.resolution_info);
        if (k.resolution_history != nullptr)
            PutResolution(&text, "res_his", *k.resolution_history);
        PutLine(&text, "Metadata 0x%x, 0x%x, 0x%x, 0x%x\n", static_cast<unsigned>(k.metadata[0]),
                static_cast<unsigned>(k.metadata[1]), static_cast<unsigned>(k.metadata[2]),
                static_cast<unsigned>(k.metadata[3]));
    }
    // The list is appended for every frame: a file of the writer's own at the very path, up to a bound.
    FILE *file = ka_cipr_dump_open(path, true);
    if (file == nullptr)
        return;
    const INT64 size = _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
    if (size < 0 || static_cast<UINT64>(size) + text.size() > kKernelListDumpLimit)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3ABase::DumpKernelList: %s full at %lld bytes, list not added", path,
                  static_cast<long long>(size));
        fclose(file);
        return;
    }
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

UINT32 CAdvCI3ABase::KernelDumpIndex(UINT32 group, UINT32 index)
{
    if (group == GROUP_ISL || group == GROUP_ISL_PREGDC || index == 1 || index == 2 ||
        (index == 4 && group == GROUP_PREGDC))
        return index;
    return 0;
}

void CAdvCI3ABase::DumpGroupKernels(const char *group, UINT32 index, const ka_isp_vyr_run_kernel_list *list)
{
    if (ctrl3a::ReadOr(kSettingEnablePalKernelDump, 0) == 0)
        return;
    char folder[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(folder))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DumpKernelList: camera folder not expanded (%u)",
                  static_cast<unsigned>(GetLastError()));
        return;
    }
    char dump[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    if (snprintf(dump, sizeof(dump), "%s\\dump", folder) >= static_cast<int>(sizeof(dump)) ||
        snprintf(path, sizeof(path), "%s\\kernels_%s_%s.txt", dump, group, kConfigurationSuffix[index % 5]) >=
            static_cast<int>(sizeof(path)))
        return;
    if (!CreateDirectoryTreeA(path))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DumpKernelList: no dump folder for %s", path);
        return;
    }
    DumpKernelList(list, path);
}

void CAdvCI3ABase::UpdateDVSKernel(ka_isp_vyr_run_kernel_list *list)
{
    if (list == nullptr || list->run_kernels == nullptr)
        return;
    for (UINT32 i = 0; i < list->count; ++i)
    {
        ka_isp_vyr_run_kernels &k = list->run_kernels[i];
        if (k.kernel_uuid != kUuidDvsStatistics && k.kernel_uuid != kUuidDvsStatistics2)
            continue;
        k.enable = m_dvsEnabled != 0 ? 1 : kKernelDisabled;
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::UpdateDVSKernel: uuid %u enable %d", k.kernel_uuid, k.enable);
        return;
    }
}

void CAdvCI3ABase::SetStreamId(UINT32 index, ka_isp_vyr_input_params *input, INT32 streamId)
{
    if (!DualStillRoad(index) || input == nullptr || input->run_kernels == nullptr ||
        input->run_kernels->run_kernels == nullptr || input->run_kernels->count == 0)
        return;
    ka_isp_vyr_run_kernel_list *list = input->run_kernels;
    for (UINT32 i = 0; i < list->count; ++i)
        if (list->run_kernels[i].enable != kKernelDisabled)
            list->run_kernels[i].stream_id = streamId;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::SetStreamId: %d, %u kernels", list->run_kernels[0].stream_id,
              list->count);
}

void CAdvCI3ABase::UpdateKernelOutputFormats(UINT32 index, ka_isp_vyr_input_params *input,
                                             GQMZ::IGcQueryProvider *graph)
{
    if ((index != 1 && index != 3) || input == nullptr || input->run_kernels == nullptr ||
        input->run_kernels->run_kernels == nullptr)
        return;
    ka_isp_vyr_run_kernel_list *list = input->run_kernels;
    // The stream's format name is looked up once, for the trace of the first entry set.
    std::string format;
    bool named = false;
    for (UINT32 i = 0; i < list->count; ++i)
    {
        ka_isp_vyr_run_kernels &k = list->run_kernels[i];
        if (std::find(std::begin(kOutputFormatKernels), std::end(kOutputFormatKernels), k.kernel_uuid) ==
            std::end(kOutputFormatKernels))
            continue;
        k.metadata[1] = 2;
        if (!named)
        {
            format = GetOutputFormatName(graph, index);
            named = true;
        }
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::UpdateKernelOutputFormats: uuid %u metadata %d %d %d %d, %s",
                  k.kernel_uuid, k.metadata[0], k.metadata[1], k.metadata[2], k.metadata[3], format.c_str());
    }
}

bool CAdvCI3ABase::IsTuningContainerActive() const
{
    CAdvCITuning *tuning = GetTuning();
    return tuning != nullptr && tuning->IsContainerValid();
}

UINT32 CAdvCI3ABase::ReconfigureIspContext(ka_isp_vyr_context *context, UINT32 tuningMode, UINT32 kind)
{
    if (kind >= kIspContextCount)
        return 0;
    EnterCriticalSection(&m_reconfigureLock);
    OnTuningModeChange(tuningMode);
    UINT32 reconfigured = 0;
    if (m_lastTuningModes[kind] != tuningMode)
    {
        m_lastTuningModes[kind] = tuningMode;
        reconfigured = 1;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::ReconfigureIspContext: kind %u tuning mode %u", kind, tuningMode);
        CAdvCITuning *tuning = GetTuning();
        const ka_binary_data *record = nullptr;
        if (tuning != nullptr)
        {
            UINT32 flags = 0;
            tuning->SelectRecords(m_currentConfig, &flags, static_cast<INT32>(tuningMode));
            record = tuning->GetIspRecord();
        }
        if (record != nullptr && context != nullptr)
        {
            const ka_err e = ka_isp_vyr_reconfigure(context, record, m_cmc);
            if (e != ka_err_none)
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReconfigureIspContext: kind %u status %u", kind,
                          static_cast<unsigned>(e));
        }
    }
    LeaveCriticalSection(&m_reconfigureLock);
    return reconfigured;
}
