// The ISP parameters of a program group from the latest published 3A results, through the ISP-control layer,
// into the pipeline's parameter buffer.
#include "cipr/ka_cipr_memory.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "common/timehelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ispctl/ka_isp_vyr_output.h"

#include <platform/sysinfo.h>

#include <cstring>

namespace
{
// Computes the ISP parameters of kernel lists into the caller's buffers. Four group updates
// describe themselves in a GroupUpdate and share RunGroupUpdate; the pipeline and plexa updates
// have paths of their own. A list comes from the graph or is cut from a kernel set, joins the
// published 3A results in one input, is measured against the buffer and then run in the update's
// own context. The group's lock is taken first, then the pipeline lock around the run, then the
// still-run lock. A true answer means the run succeeded or found nothing changed, and *size then
// holds the bytes used.
constexpr DWORD kSettingEnableDropRud = 11;
// Plays two parts: the upper limit on any parameter buffer here (8 MiB), and, as the exact
// capacity handed to RunGroupUpdate, the sign to run even without 3A results.
constexpr UINT32 kForcedRunSize = 0x800000;
constexpr DWORD kSettingEnableSaRudUloLock = 118;
constexpr DWORD kSettingEnableDualStillPipeline = 107;
// Indices into m_programGroupLocks; the input-system group uses 0 and the plexa update 4. As they
// differ, updates of different groups may overlap, and what they share needs the pipeline lock.
constexpr UINT32 kPregdcLock = 1;
constexpr UINT32 kIslPregdcLock = 2;
constexpr UINT32 kPostgdcLock = 3;
// Indices into m_ispContexts, one to each update: 0 is the pipeline's, 2 the plexa's, and 1 and 7
// belong to the GPU denoisers. A new update needs an index of its own.
constexpr UINT32 kIslPregdcContext = 6;
constexpr UINT32 kIslContext = 3;
constexpr UINT32 kPregdcContext = 4;
constexpr UINT32 kPostgdcContext = 5;
constexpr UINT32 kUuidTnr6 = 64565;
constexpr UINT32 kUuidTnr5 = 43225;
// Kernels of the still pre-GDC road told to run their split mode.
constexpr UINT32 kSplitKernels[3] = {61356, 28476, 54605};

constexpr UINT32 kUuidWhiteBalance = 32398;
constexpr UINT32 kUuidGdc5 = 41165;
constexpr UINT32 kGdcKernels[4] = {14376, kUuidGdc5, 35089, 55837};

// The first entry at or after `from` whose uuid is one of `uuids`; the count when none is.
UINT32 FirstOf(const ka_isp_vyr_run_kernel_list &list, UINT32 from, const UINT32 *uuids, UINT32 uuidCount)
{
    // The list is the outer loop, so the earliest entry wins whatever its uuid's place in `uuids`.
    // Returning the count for "none" lets KernelRange use the answer directly as the end of a
    // range.
    for (UINT32 i = from; i < list.count; ++i)
        for (UINT32 u = 0; u < uuidCount; ++u)
            if (list.run_kernels[i].kernel_uuid == uuids[u])
                return i;
    return list.count;
}

// The pointer leads into the list's own entries, so a write through it changes the list for later
// readers too.
ka_isp_vyr_run_kernels *FindFirst(ka_isp_vyr_run_kernel_list *list, const UINT32 *uuids, UINT32 uuidCount)
{
    const UINT32 at = FirstOf(*list, 0, uuids, uuidCount);
    return at < list->count ? &list->run_kernels[at] : nullptr;
}

// Index 0 is the video's and 1 to 4 are treated as the stills'. Modes 0 and 1 give 0, mode 3 gives
// 2, mode 4 gives 3 and mode 5 gives 4; mode 2 and anything else, negative values included, give
// 1.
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

// The run's time stamp: the process's running time in microseconds.
UINT64 NowMicroseconds()
{
    return static_cast<UINT64>(GetTimeSeconds() * 1000000.0);
}
} // namespace

namespace
{
// The lens-shading kernels: their resolution history is the frame the shading table is spread over.
constexpr UINT32 kShadingKernels[3] = {53711, 16882, 2144};
} // namespace

// Stores the sensor frame that PlaceRoadFrame starts from. The graph is read before the lock is
// taken, so the pipeline lock covers just the exchange of the stored values.
HRESULT CAdvCI3ABase::SetSensorFrameParams(std::shared_ptr<GQMZ::IGraphConfig> node)
{
    ulo_sensor_frame_params params = {};
    // The null test runs before the pointer is moved away, and a 0 from the graph means success.
    const bool read = node != nullptr && GQMZ::GraphUloUtil::getSensorFrameParams(&params, std::move(node)) == 0;
    ScopedCriticalSection lock(&m_pipelineLock);
    m_graphSensorFrame = params;
    m_graphSensorFrameValid = read;
    if (!read)
    {
        // The frames placed from the last graph are not this one's.
        m_roadFrames[0].valid = m_roadFrames[1].valid = false;
        // The still's shading table was cut for a frame of the earlier graph, so it goes out of
        // use together with the frames.
        m_stillShadingValid = false;
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3ABase::SetSensorFrameParams: the graph gives no sensor frame");
        return E_FAIL;
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::SetSensorFrameParams: %u,%u %ux%u", params.horizontal_crop_offset,
              params.vertical_crop_offset, params.cropped_image_width, params.cropped_image_height);
    return S_OK;
}

// Takes the sensor's parameters and replaces their crop rectangle with the part of the array the
// kernel reads. An input of 4096x3072 cropped by 8 left and right and 6 top and bottom gives
// offset 8,6 and size 4080x3060. On false `road` is untouched.
bool CAdvCI3ABase::RoadFrameOnArray(const ulo_sensor_frame_params &sensor, const ka_isp_vyr_resolution_info *history,
                                    ulo_sensor_frame_params *road)
{
    if (history == nullptr || road == nullptr)
        return false;
    // The graph's sizes are untrusted: the frame must lie on the array and fit the record's 16-bit fields.
    const ka_isp_vyr_crop &c = history->input_crop;
    // Computed in 64 bits, so extreme crop values cannot overflow before the range test sees them.
    const int64_t width = int64_t{history->input_width} - c.left - c.right;
    const int64_t height = int64_t{history->input_height} - c.top - c.bottom;
    if (c.left < 0 || c.top < 0 || c.right < 0 || c.bottom < 0 || width <= 0 || height <= 0 ||
        int64_t{c.left} + width > UINT16_MAX || int64_t{c.top} + height > UINT16_MAX)
        return false;
    *road = sensor;
    // The casts lose nothing: offset plus size was tested against 65535 above.
    road->horizontal_crop_offset = static_cast<uint16_t>(c.left);
    road->vertical_crop_offset = static_cast<uint16_t>(c.top);
    road->cropped_image_width = static_cast<uint16_t>(width);
    road->cropped_image_height = static_cast<uint16_t>(height);
    return true;
}

// Points the input at the frame the first enabled shading kernel reads. It must be called under
// the pipeline lock, as its callers do, because it writes controller state that the input then
// refers to. Without a graph frame, such a kernel or a fitting rectangle, the input keeps the
// published frame.
void CAdvCI3ABase::PlaceRoadFrame(UINT32 index, const ka_isp_vyr_run_kernel_list *list, ka_isp_vyr_input_params *input)
{
    if (!m_graphSensorFrameValid || list == nullptr || list->run_kernels == nullptr || input == nullptr)
        return;
    const ka_isp_vyr_run_kernels *shading = nullptr;
    // Steps over disabled shading kernels by searching again from the next entry; at the end
    // FirstOf gives the count, which stops the loop.
    for (UINT32 at = FirstOf(*list, 0, kShadingKernels, 3); at < list->count && shading == nullptr;
         at = FirstOf(*list, at + 1, kShadingKernels, 3))
        if (list->run_kernels[at].enable == KA_ISP_VYR_KERNEL_ENABLED)
            shading = &list->run_kernels[at];
    ulo_sensor_frame_params frame = {};
    if (shading == nullptr || !RoadFrameOnArray(m_graphSensorFrame, shading->resolution_history, &frame))
        return;
    // One slot serves the video and the other all still configurations, so a still's frame holds
    // until the next still is placed.
    RoadFrame &road = m_roadFrames[index == 0 ? 0 : 1];
    // Cleared first so that bytes beyond the copied frame are equal from call to call; the memcmp
    // below compares the whole array.
    std::memset(road.params, 0, sizeof(road.params));
    std::memcpy(road.params, &frame, sizeof(frame));
    road.isp = {frame.horizontal_crop_offset, frame.vertical_crop_offset, frame.cropped_image_width,
                frame.cropped_image_height, 0};
    road.valid = true;
    // The input now points into m_roadFrames, so the run must finish before the pipeline lock is
    // given up.
    input->sensor_frame = &road.isp;
    // The still's table is cut from the calibration where the still reads the array, not where the video does.
    if (index != 0 && input->sa != nullptr && m_stillShadingValid &&
        std::memcmp(m_stillShadingFrame, road.params, sizeof(road.params)) == 0)
        input->sa = &m_stillShading;
}

// Cuts a list at its first white-balance kernel and its first GDC kernel. With ten entries, white
// balance at 3 and GDC at 7, ISL gets entries 0 to 2, ISL_PREGDC 0 to 6, PREGDC 3 to 6 and POSTGDC
// 7 to 9. Without a white-balance kernel ISL takes the whole list and PREGDC is empty; without a
// GDC kernel POSTGDC is empty.
ka_isp_vyr_run_kernel_list CAdvCI3ABase::KernelRange(const ka_isp_vyr_run_kernel_list &list, UINT32 group)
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
        // The GDC kernel is looked for from the white balance on, so the end cannot come before
        // the start and the unsigned count cannot wrap.
        end = wb < list.count ? FirstOf(list, wb, kGdcKernels, 4) : wb;
        break;
    case KERNELS_POSTGDC:
        first = gdc;
        end = list.count;
        break;
    default:
        return range;
    }
    // The range shares the entries of the whole list; nothing is copied.
    range.run_kernels = list.run_kernels + first;
    range.count = end - first;
    return range;
}

// Looks for the one uuid kUuidGdc5, while KernelRange cuts at any of four GDC kernels.
const ka_isp_vyr_run_kernels *CAdvCI3ABase::FindGdcKernel(const ka_isp_vyr_run_kernel_list *list)
{
    if (list == nullptr || list->run_kernels == nullptr)
        return nullptr;
    const UINT32 at = FirstOf(*list, 0, &kUuidGdc5, 1);
    return at < list->count ? &list->run_kernels[at] : nullptr;
}

// Puts a tone map into the input as the request's kind asks. True means a still result was taken,
// which RunGroupUpdate must release after its run; a video result, no map or a failure all answer
// false.
bool CAdvCI3ABase::TakeLtmResult(UINT32 use, LtmRequest *request, UINT32 index, UINT32 frameNumber,
                                 ka_isp_vyr_input_params *input)
{
    if (use == LTM_NONE || request == nullptr)
        return false;
    // Here the input keeps whatever map was published, unlike kind 0 further down, which takes the
    // map out.
    if (use == LTM_BURST_ISP && (request->kind == 0 || m_burstIspSwitch == 0))
        return false;
    EnterCriticalSection(&m_ltmLock);
    CLTMAlgo *ltm = m_ltm[index == 0 ? 0 : 1];
    LeaveCriticalSection(&m_ltmLock);
    const AdvCIBaseObjectTable *objects = GetAdvCIBaseObjectTable();
    if (ltm == nullptr || objects == nullptr || objects->getLtmResult == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfig: no tone-mapping object for configuration %u",
                  index);
        return false;
    }
    bool taken = false;
    switch (request->kind)
    {
    case 0:
        input->ltm_results = nullptr;
        break;
    // When the video result cannot be had, the published map stays in the input and the update
    // goes on.
    case 1:
        if (SUCCEEDED(objects->getLtmResult(ltm, &m_videoLtmResult, 0, frameNumber)))
            input->ltm_results = static_cast<const uint8_t *>(m_videoLtmResult.result);
        else
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfig: no video tone map for frame %u", frameNumber);
        break;
    case 2:
        // During a burst capture this use leaves the still result alone, and the pending count
        // with it.
        if (use == LTM_ALL && m_burstCaptureFlag != 0)
            break;
        if (SUCCEEDED(objects->getLtmResult(ltm, &m_stillLtmResult, 1, frameNumber)))
        {
            input->ltm_results = static_cast<const uint8_t *>(m_stillLtmResult.result);
            taken = true;
        }
        else
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfig: no still tone map for frame %u", frameNumber);
        // Counted down whether or not the result came, so a failed fetch does not leave the
        // request pending.
        if (request->pending != nullptr)
            InterlockedDecrement(request->pending);
        break;
    default:
        break;
    }
    return taken;
}

// The common path of the group updates. *size is the buffer's capacity on entry and changes only
// on success. `tuningMode` goes into the list and `contextMode` into the ISP context, and the
// tuning container decides which of them counts. An empty list passes the first test even with
// null entries.
bool CAdvCI3ABase::RunGroupUpdate(const GroupUpdate &group, BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                                  UINT32 tuningMode, UINT32 contextMode, ka_isp_vyr_run_kernel_list *list,
                                  GQMZ::IGcQueryProvider *graph, LtmRequest *ltm)
{
    CTraceScope scope(group.name);
    if (output == nullptr || size == nullptr || list == nullptr || (list->count != 0 && list->run_kernels == nullptr))
        return false;
    const UINT32 capacity = *size;
    // The wait comes before the group's lock, so other updates of the group are not held up by it.
    // A wait that fails is traced and the update goes on.
    if (group.waitResults && (m_externalDescriptor != 0 || m_dvsEnabled != 0) && !WaitForResultsReady())
        DmftTrace(DMFT_TRACE_WARNING, "%s: frame %u without its 3A results", group.name, frameNumber);
    EnterCriticalSection(&m_programGroupLocks[group.lock]);
    // Mode 2 does not move the mark of the last input-system frame.
    if (group.group == GROUP_ISL && mode != 2)
        m_lastIslFrame = frameNumber;
    bool written = false;
    // The steps run in a lambda so that each early return still reaches the unlock below, with
    // `written` left false.
    [&] {
        ka_isp_vyr_input_params input = {};
        UINT32 valid = 0;
        GetPublishedIspInput(&input, &valid);
        // Nothing rewrites the buffer without results: the caller learns it and keeps or drops the buffer.
        const bool published = GetIspInputPublished(0) + GetIspInputPublished(1) != 0;
        // Leaving here needs the setting, missing results and a capacity other than
        // kForcedRunSize, so a caller passing exactly that size gets its run regardless.
        if (group.dropTest && ctrl3a::ReadOr(kSettingEnableDropRud, 1) != 0 && (valid == 0 || !published) &&
            capacity != kForcedRunSize)
        {
            DmftTrace(DMFT_TRACE_INFO, "%s: frame %u has no results (valid %u)", group.name, frameNumber, valid);
            return;
        }
        const UINT32 index = ConfigurationIndex(mode);
        const bool stillLtm = TakeLtmResult(group.ltm, ltm, index, frameNumber, &input);
        const bool container = IsTuningContainerActive();
        // The graph's lists carry the kernel edits; the kernel sets' own lists are run as they are.
        const bool graphLists = ctrl3a::GraphLists();
        if (graphLists)
            EditKernels(group.group, index, frameNumber, list);
        // With the container active the list runs with bank 0 and the tuning reaches the context
        // through ReconfigureIspContext below; otherwise the bank selects it.
        list->tuning_bank = container ? 0 : tuningMode;
        input.run_kernels = list;
        if (group.group == GROUP_POSTGDC && graphLists && ctrl3a::ReadOr(kSettingEnableDualStillPipeline, 1) != 0)
            UpdateKernelOutputFormats(index, &input, graph);
        // The stream's stabilisation is configured, run or reset with each post-GDC update.
        if (group.group == GROUP_POSTGDC)
        {
            // The kernel set is looked up just for non-negative modes; a negative one passes null.
            // A pin without a stabilisation result keeps the published gdc_params.
            EnterCriticalSection(&m_pipelineLock);
            UpdateDvsForStream(mode >= 0 ? GetKernelSet(static_cast<UINT32>(mode)) : nullptr, index, frameNumber, 0,
                               mode == 1 ? 1 : 0, nullptr);
            ConfigureDvsKernel(list, index, mode == 1 ? 1 : 0, m_currentConfig + kConfigMarginBlock);
            if (const uint8_t *record = DvsResultForPin(index))
                input.gdc_params = record;
            LeaveCriticalSection(&m_pipelineLock);
        }
        DumpGroupKernels(group.dumpName, KernelDumpIndex(group.group, index), list);
        if (group.selectsFormat)
        {
            // Two groups' updates may select at once, each under its own group's lock.
            EnterCriticalSection(&m_pipelineLock);
            SelectOutputFormatCode(static_cast<UINT32>(mode));
            input.media_format = m_outputFormatCode;
            LeaveCriticalSection(&m_pipelineLock);
        }
        // Refused before the output is touched, so the buffer keeps its contents. The cast relies
        // on both list types beginning with the same fields: count, entries, tuning word.
        const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(list));
        if (needed == 0 || needed > capacity || needed > kForcedRunSize)
        {
            DmftTrace(DMFT_TRACE_ERROR, "%s: %u bytes for %u kernels, buffer %u", group.name, needed, list->count,
                      capacity);
            return;
        }
        if (container)
            ReconfigureIspContext(m_ispContexts[group.context], contextMode, group.context);
        // The still roads run with the entries' stream ids as the caller gave them back.
        const INT32 streamId = list->count != 0 ? list->run_kernels[0].stream_id : 0;
        // Changes the entries' stream ids for this run; the first entry's id, saved just above, is
        // put back afterwards.
        if (group.streamIds)
            UpdateStreamId(graph, index, &input);
        input.timestamp = NowMicroseconds();
        // One mark for each configuration and group. The video's buffer is cleared only while its
        // mark is set, a still's before each run.
        UINT32 &fresh = m_freshOutput[index][group.group];
        if (fresh != 0 || index != 0)
        {
            // The output is mostly records the kernels fill only in part (a local-gamma grid of a few cells in a
            // table sized for the largest): pages a run never wrote stay unwritten.
            ka_cipr_zero_unless_zero(output, needed);
            fresh = 0;
        }
        ka_binary_data buffer = {output, needed};
        ka_err e = ka_err_none;
        if (group.runLocks)
        {
            const bool still = index != 0;
            // A still takes the second lock whatever the setting says; the video takes it unless
            // the setting is 0.
            const bool stillLock = still || ctrl3a::ReadOr(kSettingEnableSaRudUloLock, 1) != 0;
            // The published input points at the 3A side's results (white balance, tone curve, colour and shading),
            // which the next 3A step rewrites under the pipeline lock: a still's run reads them under it as the
            // video's does, so no result is read while it is rewritten.
            EnterCriticalSection(&m_pipelineLock);
            PlaceRoadFrame(index, list, &input);
            if (stillLock)
                EnterCriticalSection(&m_stillRunLock);
            // A still runs with the shading result marked fresh; the video's next run sees the mark it had.
            uint8_t *updated =
                still && input.sa != nullptr ? &const_cast<ka_ulo_sa_output *>(input.sa)->updated : nullptr;
            // Kept so the mark can be put back: without it the still's run would leave the shared
            // shading result marked fresh for the video.
            const uint8_t previous = updated != nullptr ? *updated : 0;
            if (updated != nullptr)
                *updated = 1;
            PrepareIspInput(&input);
            e = ka_isp_vyr_run(m_ispContexts[group.context], &input, &buffer);
            if (updated != nullptr)
                *updated = previous;
            // Released in the reverse of the order taken. Any other path needing both locks must
            // also take the pipeline lock first.
            if (stillLock)
                LeaveCriticalSection(&m_stillRunLock);
            LeaveCriticalSection(&m_pipelineLock);
        }
        else
        {
            // The published input points at the 3A side's results, which its next run rewrites under the pipeline
            // lock: the run reads them under it too.
            EnterCriticalSection(&m_pipelineLock);
            PlaceRoadFrame(index, list, &input);
            if (group.prepares)
                PrepareIspInput(&input);
            e = ka_isp_vyr_run(m_ispContexts[group.context], &input, &buffer);
            LeaveCriticalSection(&m_pipelineLock);
        }
        // Done before the run's result is looked at, so a failed run gives the ids back too.
        if (group.streamIds)
            SetStreamId(index, &input, streamId);
        const AdvCIBaseObjectTable *objects = GetAdvCIBaseObjectTable();
        // Released only now because the input pointed at the still's tone map during the run. The
        // object is read again under its lock, as it may have gone since the map was taken.
        if (stillLtm && index != 0 && objects != nullptr && objects->releaseLtmResult != nullptr)
        {
            EnterCriticalSection(&m_ltmLock);
            CLTMAlgo *still = m_ltm[1];
            LeaveCriticalSection(&m_ltmLock);
            if (still != nullptr)
                objects->releaseLtmResult(still, frameNumber);
        }
        // The parameter dump follows every run, a failed one included.
        if ((m_dumpFlags & 1) != 0)
        {
            // Indexed by the group's value, so the names must stay in the order of the GROUP
            // constants; the mask keeps the index within the four names.
            static constexpr const char *kGroupDumpNames[] = {"PSYS_ISL", "PREGDC", "POSTGDC", "PSYS_ISLPREGDC"};
            DumpISPConfigParams(kGroupDumpNames[group.group & 3], frameNumber, static_cast<UINT32>(mode), output,
                                needed);
        }
        // "Not changed": the buffer already holds what these inputs give.
        if (e != ka_err_none && e != ka_isp_vyr_not_changed)
        {
            DmftTrace(DMFT_TRACE_ERROR, "%s: run %u for mode %d", group.name, static_cast<unsigned>(e), mode);
            return;
        }
        *size = needed;
        // Reached only by a run that succeeded or changed nothing; the steps that return earlier
        // leave *size at the capacity.
        written = true;
        // The white-balance pointer leads into the 3A side's results, so even this trace reads it
        // under the lock.
        EnterCriticalSection(&m_pipelineLock);
        // The IR companion runs the same updates: its lines name its stream.
        if (input.awb != nullptr)
            DmftTrace(DMFT_TRACE_VERBOSE, "%s: frame %u%s white point r/g %.5f b/g %.5f", group.name, frameNumber,
                      DumpNameTag()[0] != '\0' ? " of the IR stream" : "", input.awb->r_per_g, input.awb->b_per_g);
        LeaveCriticalSection(&m_pipelineLock);
    }();
    LeaveCriticalSection(&m_programGroupLocks[group.lock]);
    return written;
}

// Adjusts the list before it is measured and run. The entries are the graph's own, so a change
// stays there for later updates until it is written again.
void CAdvCI3ABase::EditKernels(UINT32 group, UINT32 index, UINT32 frameNumber, ka_isp_vyr_run_kernel_list *list)
{
    // Configurations 1, 2 and 4 get the split mode; the video and configuration 3 do not. A kernel
    // the list lacks is passed over.
    if (group == GROUP_PREGDC && index != 0 && index != 3)
        for (UINT32 uuid : kSplitKernels)
            if (ka_isp_vyr_run_kernels *kernel = FindFirst(list, &uuid, 1))
                kernel->metadata[0] = 1;
    if (group != GROUP_POSTGDC)
        return;
    if (index == 0)
    {
        // The video denoiser learns of a new stream setup once, with the frame it starts from.
        ka_isp_vyr_run_kernels *tnr = FindFirst(list, &kUuidTnr6, 1);
        // The older uuid is tried only when the list has no entry of the first.
        if (tnr == nullptr)
            tnr = FindFirst(list, &kUuidTnr5, 1);
        if (tnr != nullptr)
        {
            // The exchange reads and clears the request in one step, so a reset reaches one update
            // and one set meanwhile is not lost. Without a denoiser in the list the request stays
            // for a later update.
            tnr->metadata[0] = static_cast<INT32>(InterlockedExchange(&m_tnrReset, 0u));
            // Carries the number of the following frame: the update for frame 0 writes 1.
            tnr->metadata[1] = static_cast<INT32>(frameNumber + 1);
        }
        return;
    }
    // A still runs its denoiser only on the multi-frame roads, which this controller does not take.
    if (ka_isp_vyr_run_kernels *tnr = FindFirst(list, &kUuidTnr6, 1))
    {
        // Only entries of the first denoiser uuid are switched off here, and of those just the
        // first in the list.
        tnr->enable = 0;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::UpdateISPConfigPostgdc: still TNR off (configuration %u)", index);
    }
}

namespace
{
// Entries of the camera configuration record's tuning table: the input-system groups', and the first pre- and
// post-GDC entries, each configuration index 39 entries on, the still kind added.
constexpr UINT32 kTuningEntryIsl = 146;
constexpr UINT32 kTuningEntryPregdc = 147;
constexpr UINT32 kTuningEntryPostgdc = 149;
constexpr UINT32 kTuningEntriesPerIndex = 39;
// A still kind of 5 or more counts as kind 0 when the table entry is worked out.
constexpr UINT32 kStillKinds = 5;
} // namespace

// Supplies list and tuning mode when the graph does not: the mode's kernel set is cut to the asked
// range and the tuning read from the configuration record. It fails, with both outputs untouched,
// when the mode is negative or the set, its kernels or the record is missing.
bool CAdvCI3ABase::KernelSetList(INT32 mode, UINT32 range, UINT32 entry, ka_isp_vyr_run_kernel_list *list,
                                 UINT32 *tuningMode)
{
    CKernelSet *set = mode >= 0 ? GetKernelSet(static_cast<UINT32>(mode)) : nullptr;
    if (set == nullptr || set->GetKernels() == nullptr || m_currentConfigTail == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfig: no kernel set for mode %d", mode);
        return false;
    }
    // Only count and entries are filled in; RunGroupUpdate sets the tuning bank later.
    ka_isp_vyr_run_kernel_list whole = {};
    whole.count = static_cast<uint32_t>(set->GetKernelCount());
    whole.run_kernels = set->GetKernels();
    *list = KernelRange(whole, range);
    *tuningMode = IsTuningContainerActive() ? 0 : m_currentConfigTail[entry];
    return true;
}

// Runs the input-system kernels. With graph lists the caller's list is used; without them it is
// replaced by the front of the mode's kernel set, up to the white balance.
bool CAdvCI3ABase::UpdateISPConfigIsl(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                      ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph, LtmRequest *ltm)
{
    static const GroupUpdate kIsl = {"CAdvCI3ABase::UpdateISPConfigIsl",
                                     GROUP_ISL,
                                     0,
                                     kIslContext,
                                     false,
                                     true,
                                     true,
                                     true,
                                     true,
                                     "isl",
                                     true,
                                     LTM_ALL};
    ka_isp_vyr_run_kernel_list own = {};
    // Kept apart because KernelSetList overwrites tuningMode: the list then runs with the record's
    // mode while the context still takes the caller's.
    const UINT32 callerMode = tuningMode;
    if (!ctrl3a::GraphLists())
    {
        if (!KernelSetList(mode, KERNELS_ISL, kTuningEntryIsl, &own, &tuningMode))
            return false;
        list = &own;
    }
    return RunGroupUpdate(kIsl, output, size, mode, frameNumber, tuningMode, callerMode, list, graph, ltm);
}

// Runs the kernels from the white balance up to the GDC. The tone map is taken only for a burst
// request with its switch on, as LTM_BURST_ISP rules in TakeLtmResult.
bool CAdvCI3ABase::UpdateISPConfigPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                         ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph,
                                         LtmRequest *ltm)
{
    static const GroupUpdate kPregdc = {"CAdvCI3ABase::UpdateISPConfigPregdc",
                                        GROUP_PREGDC,
                                        kPregdcLock,
                                        kPregdcContext,
                                        true,
                                        true,
                                        true,
                                        false,
                                        false,
                                        "pregdc",
                                        true,
                                        LTM_BURST_ISP};
    ka_isp_vyr_run_kernel_list own = {};
    const UINT32 callerMode = tuningMode;
    if (!ctrl3a::GraphLists())
    {
        // The kernel set takes the mode's stream information first; the graph's lists carry their own.
        UpdateKernelSetStreamInfo(mode, 1);
        const UINT32 index = ConfigurationIndex(mode);
        // Index 3, which is mode 4, is refused without the container on this path.
        if (index == 3 && !IsTuningContainerActive())
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfigPregdc: no tuning for the still with TNR");
            return false;
        }
        // Worked through for still kind 1 and index 1: 147 + 1 + 39 = 187.
        const UINT32 entry =
            kTuningEntryPregdc + (m_stillKind < kStillKinds ? m_stillKind : 0) + kTuningEntriesPerIndex * index;
        if (!KernelSetList(mode, KERNELS_PREGDC, entry, &own, &tuningMode))
            return false;
        list = &own;
    }
    return RunGroupUpdate(kPregdc, output, size, mode, frameNumber, tuningMode, callerMode, list, graph, ltm);
}

// Runs the kernels from the GDC to the end of the list. It takes no tone-map request, and
// RunGroupUpdate adds the stabilisation step for this group.
bool CAdvCI3ABase::UpdateISPConfigPostgdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                          ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph)
{
    static const GroupUpdate kPostgdc = {"CAdvCI3ABase::UpdateISPConfigPostgdc",
                                         GROUP_POSTGDC,
                                         kPostgdcLock,
                                         kPostgdcContext,
                                         false,
                                         true,
                                         true,
                                         true,
                                         false,
                                         "postgdc",
                                         true,
                                         LTM_NONE};
    ka_isp_vyr_run_kernel_list own = {};
    const UINT32 callerMode = tuningMode;
    if (!ctrl3a::GraphLists())
    {
        // Must come before KernelSetList, so that the list is cut from a set already holding the
        // mode's stream information.
        UpdateKernelSetStreamInfo(mode, 2);
        const UINT32 index = ConfigurationIndex(mode);
        const UINT32 entry =
            kTuningEntryPostgdc + (m_stillKind < kStillKinds ? m_stillKind : 0) + kTuningEntriesPerIndex * index;
        if (!KernelSetList(mode, KERNELS_POSTGDC, entry, &own, &tuningMode))
            return false;
        // Configuration 3 runs with bank 0 whatever the table entry read above holds.
        if (index == 3)
            tuningMode = 0;
        list = &own;
    }
    return RunGroupUpdate(kPostgdc, output, size, mode, frameNumber, tuningMode, callerMode, list, graph);
}

// Runs the input-system and pre-GDC kernels as one group. Unlike the three updates above it takes
// no list from the caller but asks the graph, or the kernel set, itself.
bool CAdvCI3ABase::UpdateISPConfigIslPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                                            GQMZ::IGcQueryProvider *graph, LtmRequest *ltm)
{
    static const GroupUpdate kIslPregdc = {"CAdvCI3ABase::UpdateISPConfigIslPregdc",
                                           GROUP_ISL_PREGDC,
                                           kIslPregdcLock,
                                           kIslPregdcContext,
                                           false,
                                           false,
                                           false,
                                           false,
                                           false,
                                           "isl",
                                           false,
                                           LTM_NO_BURST};
    const UINT32 index = ConfigurationIndex(mode);
    // Asked for on both paths, since the context takes the stream's mode even when the kernels
    // come from the kernel set.
    const UINT32 graphMode = GetTuningMode(graph, index);
    ka_isp_vyr_run_kernel_list own = {};
    UINT32 tuningMode = 0;
    ka_isp_vyr_run_kernel_list *list = nullptr;
    if (!ctrl3a::GraphLists())
    {
        if (!KernelSetList(mode, KERNELS_ISL_PREGDC, kTuningEntryIsl, &own, &tuningMode))
            return false;
        list = &own;
    }
    else
    {
        // The list sits in a ring slot that later graph queries will reuse; it is meant for this
        // update alone.
        list = GetGraphKernelList(graph, index);
        if (list == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfigIslPregdc: no kernel list for mode %d", mode);
            return false;
        }
        // The list runs with its own tuning mode; the context below takes the stream's.
        tuningMode = IsTuningContainerActive() ? 0 : list->tuning_bank;
    }
    return RunGroupUpdate(kIslPregdc, output, size, mode, frameNumber, tuningMode, graphMode, list, graph, ltm);
}

namespace
{
constexpr UINT32 kUuidCropSource = 33260;
constexpr UINT32 kPipelineContext = 0;

// The program-group kind of a pipeline request's id (its group number in the upper 16 bits).
UINT32 PipelineGroupKind(UINT32 pgId)
{
    // Complete ids are compared, not just the group number: 0x744730 holds number 0x74, which is
    // 116 in the kind-1 table of the graph queries.
    static const UINT32 kKind1[] = {0x744730, 0x7A4730, 0x944730,   0x3EC4730, 0x8C4730, 0xB64730, 0xB74730,
                                    0x884730, 0x964730, 0x44554D59, 0x8F4730,  0x904730, 0xA84730};
    static const UINT32 kKind0[] = {0xB94730, 0xC64730, 0xC74730};
    static const UINT32 kKind3[] = {0x894730, 0x9C4730, 0xAE4730, 0xC24730, 0xBB4730};
    for (UINT32 id : kKind1)
        if (id == pgId)
            return 1;
    for (UINT32 id : kKind0)
        if (id == pgId)
            return 0;
    for (UINT32 id : kKind3)
        if (id == pgId)
            return 3;
    if (pgId == 0x644558)
        return 4;
    // Id 0 also lands here, so a request without an id makes the graph search for a kind-2 group.
    // For any other id the search goes by number and the kind has no say.
    return 2; // the listed kind-2 groups and any other
}
} // namespace

// Runs the single program group a pipeline request names. The pipeline lock is held from the list
// lookup to the end, so lists, format code and 3A results cannot change in between. False leaves
// *size as it was.
bool CAdvCI3ABase::UpdateISPConfigPipeline(BYTE *output, UINT32 *size, INT32 mode, UINT32 pgId, UINT32 *tuningOut,
                                           ka_isp_vyr_run_kernel_list **listOut, GQMZ::IGcQueryProvider *graph)
{
    CTraceScope scope("CAdvCI3ABase::UpdateISPConfigPipeline");
    if (output == nullptr || size == nullptr)
        return false;
    // Waits before taking the pipeline lock, because the 3A step writes its results under that
    // lock and could not finish otherwise. Here a wait that fails ends the update, where
    // RunGroupUpdate merely warns.
    if (m_resultsReadyEvent != nullptr && !WaitForResultsReady())
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfigPipeline: no 3A results for mode %d", mode);
        return false;
    }
    const UINT32 capacity = *size;
    EnterCriticalSection(&m_pipelineLock);
    bool written = false;
    [&] {
        const UINT32 index = ConfigurationIndex(mode);
        ka_isp_vyr_run_kernel_list *group = GetProgramGroupForSinglePGById(graph, index, PipelineGroupKind(pgId), pgId);
        if (group == nullptr || (group->count != 0 && group->run_kernels == nullptr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfigPipeline: no program group 0x%x", pgId);
            return;
        }
        // The list is copied into a member kept for the id, since the ring slot it came in will be
        // reused while the caller may still hold *listOut. The entries remain the graph's.
        ka_isp_vyr_run_kernel_list *list = &m_pipelineLists[pgId];
        *list = *group;
        // Handed out before the run, so the caller has the list even when the update fails
        // afterwards.
        if (listOut != nullptr)
            *listOut = list;
        UpdateDVSKernel(list);
        if (const ka_isp_vyr_run_kernels *tnr = FindFirst(list, &kUuidTnr6, 1))
            DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::UpdateISPConfigPipeline: TNR enable %d", tnr->enable);
        const bool container = IsTuningContainerActive();
        if (container)
        {
            const UINT32 tuningMode = GetTuningMode(graph, index);
            // Written only with the container active; otherwise the caller's value stands.
            if (tuningOut != nullptr)
                *tuningOut = tuningMode;
            ReconfigureIspContext(m_ispContexts[kPipelineContext], tuningMode, kPipelineContext);
        }
        DumpGroupKernels("pipeline", index, list);
        ka_isp_vyr_input_params input = {};
        UINT32 valid = 0;
        GetPublishedIspInput(&input, &valid);
        input.run_kernels = list;
        SelectOutputFormatCode(static_cast<UINT32>(mode));
        input.media_format = m_outputFormatCode;
        const UINT32 needed = ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(list));
        if (needed == 0 || needed > capacity || needed > kForcedRunSize)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfigPipeline: %u bytes for %u kernels, buffer %u",
                      needed, list->count, capacity);
            return;
        }
        input.timestamp = NowMicroseconds();
        // No further lock is needed: the pipeline lock PlaceRoadFrame depends on is already held
        // here.
        PlaceRoadFrame(index, list, &input);
        PrepareIspInput(&input);
        ka_binary_data buffer = {output, needed};
        const ka_err e = ka_isp_vyr_run(m_ispContexts[kPipelineContext], &input, &buffer);
        if (e != ka_err_none && e != ka_isp_vyr_not_changed)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateISPConfigPipeline: run %u for mode %d",
                      static_cast<unsigned>(e), mode);
            return;
        }
        *size = needed;
        written = true;
        // The face regions map through the ISP's input size, which the first run learns from the crop kernel.
        if (m_ispInputWidth == 0 || m_ispInputHeight == 0)
        {
            // When the kernel or its sizes are missing, the stored size stays as it is and the
            // next successful run tries again. Once both sides are non-zero this search is
            // skipped.
            const ka_isp_vyr_run_kernels *crop = FindFirst(list, &kUuidCropSource, 1);
            if (crop != nullptr && crop->resolution_history != nullptr)
            {
                // The sizes are cut to 16 bits for the stored fields.
                m_ispInputHeight = static_cast<UINT16>(crop->resolution_history->output_height);
                m_ispInputWidth = static_cast<UINT16>(crop->resolution_history->output_width);
            }
            else
                DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3ABase::UpdateISPConfigPipeline: no crop kernel");
        }
    }();
    LeaveCriticalSection(&m_pipelineLock);
    return written;
}

namespace
{
constexpr UINT32 kPlexaLock = 4;
constexpr UINT32 kPlexaContext = 2;
constexpr UINT32 kUuidPlexa = 11827;
// Words of the camera configuration record: the burst ISP's input and output sizes.
constexpr UINT32 kPlexaInputWidth = 8;
// Each constant names the width's word; the height is the word after it.
constexpr UINT32 kPlexaOutputWidth = 54;
} // namespace

// Runs one kernel by itself, on a list built here from the configuration record instead of the
// graph or a kernel set. The list and its sizes are members, guarded by the plexa lock.
// `stillKind` and `threshold` may be null.
bool CAdvCI3ABase::UpdatePlexaConfig(BYTE *output, UINT32 *size, UINT32 *stillKind, INT32 mode, UINT32 frameNumber,
                                     UINT64 *threshold)
{
    CTraceScope scope("CAdvCI3ABase::UpdatePlexaConfig");
    const UINT32 *record = m_currentConfigTail;
    if (record == nullptr || output == nullptr || size == nullptr)
        return false;
    const UINT32 capacity = *size;
    EnterCriticalSection(&m_programGroupLocks[kPlexaLock]);
    bool written = false;
    [&] {
        const bool container = IsTuningContainerActive();
        // Modes from 2 up use the second set of 39 entries. For mode 2 and still kind 2 the bank
        // is read from 147 + 39 + 2 = 188, while the context takes entry 186, without the still
        // kind.
        const UINT32 entry = kTuningEntryPregdc + (mode >= 2 ? kTuningEntriesPerIndex : 0);
        m_plexaResolution = {};
        m_plexaResolution.input_width = static_cast<INT32>(record[kPlexaInputWidth]);
        m_plexaResolution.input_height = static_cast<INT32>(record[kPlexaInputWidth + 1]);
        m_plexaResolution.output_width = static_cast<INT32>(record[kPlexaOutputWidth]);
        m_plexaResolution.output_height = static_cast<INT32>(record[kPlexaOutputWidth + 1]);
        // Cleared on each call, so no field from an earlier run is left in the entry.
        m_plexaKernel = {};
        m_plexaKernel.stream_id = CKernelSet::kStreamId;
        m_plexaKernel.kernel_uuid = kUuidPlexa;
        m_plexaKernel.enable = KA_ISP_VYR_KERNEL_ENABLED;
        m_plexaKernel.resolution_history = &m_plexaResolution;
        m_plexaList.count = 1;
        m_plexaList.run_kernels = &m_plexaKernel;
        m_plexaList.tuning_bank = container ? 0 : record[entry + (m_stillKind < kStillKinds ? m_stillKind : 0)];
        if (container)
            ReconfigureIspContext(m_ispContexts[kPlexaContext], record[entry], kPlexaContext);

        ka_isp_vyr_input_params input = {};
        UINT32 valid = 0;
        GetPublishedIspInput(&input, &valid);
        input.run_kernels = &m_plexaList;
        input.timestamp = NowMicroseconds();
        const UINT32 needed =
            ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&m_plexaList));
        // Leaves before the run and also before the still kind and threshold are handed out, so
        // after a refusal the caller's values are unchanged.
        if (needed == 0 || needed > capacity || needed > kForcedRunSize)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdatePlexaConfig: %u bytes, buffer %u", needed, capacity);
            return;
        }
        ka_binary_data buffer = {output, needed};
        // The format code is shared with the other groups' updates and the input points at the 3A side's
        // results: both are taken under the pipeline lock the 3A step writes under.
        EnterCriticalSection(&m_pipelineLock);
        // The shared code is chosen, copied and used within one hold of the lock, so another
        // group's choice cannot slip in before the run.
        SelectOutputFormatCode(static_cast<UINT32>(mode));
        input.media_format = m_outputFormatCode;
        const ka_err e = ka_isp_vyr_run(m_ispContexts[kPlexaContext], &input, &buffer);
        LeaveCriticalSection(&m_pipelineLock);
        if (e != ka_err_none && e != ka_isp_vyr_not_changed)
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdatePlexaConfig: run %u for mode %d frame %u",
                      static_cast<unsigned>(e), mode, frameNumber);
        else
        {
            *size = needed;
            written = true;
        }
        // Given back after a failed run too, unlike *size, which changes only on success.
        if (stillKind != nullptr)
            *stillKind = m_stillKind;
        if (threshold != nullptr)
        {
            *threshold = 0;
            // The threshold stays 0 unless the container is active and its record holds at least
            // eight bytes. They are copied with memcpy since the record's data need not be aligned
            // for a 64-bit read.
            const ka_binary_data *blob = container && m_tuning != nullptr ? m_tuning->GetThresholdRecord() : nullptr;
            if (blob != nullptr && blob->data != nullptr && blob->size >= sizeof(UINT64))
                memcpy(threshold, blob->data, sizeof(UINT64));
        }
    }();
    LeaveCriticalSection(&m_programGroupLocks[kPlexaLock]);
    return written;
}
