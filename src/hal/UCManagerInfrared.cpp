// The hybrid RGB-IR manager's stream-state road: the infrared output stream (4) shares the video use case's raw
// frames, so its changes restart the video side and its graph carries the infrared pipe.
#include "hal/UCManager.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "hal/DssGeometry.h"
#include "hal/GcUtil.h"
#include "hal/GraphConfigManager.h"

namespace
{
constexpr UINT32 kNV12 = 0x4E563132;

} // namespace

bool zeb6_HybridIRUCManager::PlanStreamTransition(UINT32 i, UINT32 s, const FrameFormatInfo *pFormat,
                                                  StreamRequest *request, TransitionPlan *plan)
{
    if (i != 4 && StateOf(4) != 2)
        return zeb6_UCManager::PlanStreamTransition(i, s, pFormat, request, plan);
    if (plan == nullptr || request == nullptr || i >= kOutputPins)
        return false;
    UINT32 *e = plan->entry;
    const bool run0 = StateOf(0) == 2;
    const bool run1 = StateOf(1) == 2;
    if (i == 2 || i == 3)
        return true;
    if ((i == 0 || i == 1) && s == 0)
    {
        // The video use case keeps running for the infrared stream.
        e[PLAN_OUTPUT0 + i] = PLAN_STOP;
        StoreStop(i);
    }
    else if ((i == 0 || i == 1) && s == 2)
    {
        e[PLAN_RECONFIGURE] = 1;
        e[PLAN_RAW_SIDE] = PLAN_RESTART;
        e[PLAN_OUTPUT0 + i] = PLAN_START;
        e[PLAN_SLOT0 + UC_TYPE_RGBIR] = PLAN_RESTART;
        e[PLAN_SLOT0] = PLAN_RESTART;
        request->useCaseFlags |= i == 0 ? UCFLAG_VIDEO0 : UCFLAG_VIDEO1;
        StoreStart(i, pFormat);
    }
    else if (i == 4 && s == 2)
    {
        if (StateOf(4) != 2)
        {
            e[PLAN_RECONFIGURE] = 1;
            e[PLAN_OUTPUT0 + 4] = PLAN_START;
            e[PLAN_SLOT0 + UC_TYPE_RGBIR] = PLAN_START;
            if (run0)
            {
                e[PLAN_RAW_SIDE] = e[PLAN_SLOT0] = PLAN_RESTART;
                request->useCaseFlags |= UCFLAG_VIDEO0;
            }
            else if (!run1)
                e[PLAN_RAW_SIDE] = e[PLAN_SLOT0] = PLAN_START;
            else
            {
                e[PLAN_RAW_SIDE] = e[PLAN_SLOT0] = PLAN_RESTART;
                request->useCaseFlags |= UCFLAG_VIDEO1;
            }
        }
        else
            e[PLAN_OUTPUT0 + 4] = PLAN_START;
        StoreStart(4, pFormat);
    }
    else if (i == 4 && s == 0)
    {
        if (run0 || StateOf(4) == 2)
        {
            e[PLAN_OUTPUT0 + 4] = PLAN_STOP;
            e[PLAN_SLOT0 + UC_TYPE_RGBIR] = PLAN_STOP;
            if (!run0)
            {
                e[PLAN_RAW_PIN0 + 3] = PLAN_STOP;
                e[PLAN_SLOT0] = PLAN_STOP;
            }
        }
        else
        {
            e[PLAN_RAW_SIDE] = PLAN_STOP;
            e[PLAN_OUTPUT0 + 4] = PLAN_STOP;
            e[PLAN_SLOT0 + UC_TYPE_RGBIR] = PLAN_STOP;
            e[PLAN_SLOT0] = PLAN_STOP;
        }
        StoreStop(4);
    }
    return true;
}

UINT32 zeb6_HybridIRUCManager::BuildStreamList(UINT32 i, StreamRequest *request, std::vector<StreamDescriptor> *list,
                                               UINT32 *tuningMode)
{
    if (i != 4 && StateOf(4) != 2)
        return zeb6_UCManager::BuildStreamList(i, request, list, tuningMode);
    if (request == nullptr || list == nullptr || tuningMode == nullptr)
        return 0;
    const FrameFormatInfo &ir = FormatOf(4);
    auto larger = [](UINT32 a, UINT32 b) { return a > b ? a : b; };
    if (i == 0 || i == 1)
    {
        UINT32 rate = zeb6_UCManager::BuildStreamList(i, request, list, tuningMode);
        list->push_back({ir.width, ir.height, kNV12, STREAM_KIND_INFRARED, 0});
        *tuningMode = TUNING_MODE_VIDEO_INFRARED;
        return larger(rate, ir.frameRate);
    }
    if (i != 4)
        return 0;
    UINT32 rate = 0;
    *tuningMode = TUNING_MODE_VIDEO;
    for (UINT32 r : {0u, 1u})
    {
        if (StateOf(r) != 2)
            continue;
        const FrameFormatInfo &f = FormatOf(r);
        list->push_back({f.width, f.height, kNV12, r == 0 ? STREAM_KIND_VIDEO : STREAM_KIND_VIDEO2, 0});
        rate = larger(rate, f.frameRate);
    }
    if (StateOf(4) != 2)
        return rate;
    if (list->empty())
    {
        // In the RGB-IR mode the transform keeps its first input pin's format as output record 0.
        const FrameFormatInfo &f = FormatOf(0);
        list->push_back({f.width, f.height, kNV12, STREAM_KIND_VIDEO, 0});
        rate = larger(rate, f.frameRate);
    }
    list->push_back({ir.width, ir.height, kNV12, STREAM_KIND_INFRARED, 0});
    *tuningMode = TUNING_MODE_VIDEO_INFRARED;
    return larger(rate, ir.frameRate);
}

bool zeb6_HybridIRUCManager::ApplyStops(TransitionPlan *plan)
{
    const UINT32 action = plan->entry[PLAN_SLOT0 + UC_TYPE_RGBIR];
    IHalUseCase *rgbir = m_useCases[UC_TYPE_RGBIR];
    if ((action == PLAN_STOP || action == PLAN_RESTART) && rgbir != nullptr && DetachUseCase(UC_TYPE_RGBIR, rgbir) &&
        rgbir->UCSetUCState(UC_STATE_STOPPED))
    {
        delete rgbir;
        m_useCases[UC_TYPE_RGBIR] = nullptr;
    }
    return zeb6_UCManager::ApplyStops(plan);
}

bool zeb6_HybridIRUCManager::ApplyInfraredSettings(UINT32 mode, StreamRequest *request, UINT32, GcUtil *, UINT32)
{
    DmftTrace(DMFT_TRACE_INFO, "zeb6_HybridIRUCManager::ApplyInfraredSettings mode %u", mode);
    if (request == nullptr || StateOf(4) != 2)
        return true;
    ReadInfraredKernelGeometry(mode, request);
    DriverStreamSettings &b = request->driverSettings;
    // The 16-bit infrared input record of the transform ("IR16", rows of whole 32-pixel groups); a width whose
    // stride does not fit 32 bits gives stride 0.
    FrameFormatInfo infrared{};
    FillIr16FormatInfo(static_cast<UINT64>(b.irIn41023.height) << 32 | b.irIn41023.width, b.frameRate, &infrared);
    request->infraredStride = infrared.stride;
    b.useCaseId = StateOf(0) == 2 ? 10 : 9;
    return true;
}

bool zeb6_HybridIRUCManager::ReadInfraredKernelGeometry(UINT32 mode, StreamRequest *request)
{
    if (mode != TUNING_MODE_VIDEO_INFRARED || request == nullptr || request->provider == nullptr)
        return false;
    GcUtil *query = request->provider->GetActiveSettings(true);
    int32_t streamId = 0;
    if (query != nullptr)
        query->GetStreamIdByPipeType("ir", streamId);
    DriverStreamSettings &b = request->driverSettings;
    auto kernel = [&](uint32_t uuid, bool trace) -> const ka_isp_vyr_resolution_info * {
        const ka_isp_vyr_resolution_info *info = query != nullptr ? query->FindRunKernel(streamId, uuid) : nullptr;
        if (info == nullptr && trace)
            DmftTrace(DMFT_TRACE_WARNING, "zeb6_HybridIRUCManager: kernel %u not in the infrared stream", uuid);
        return info;
    };
    if (const auto *k = kernel(10497, true))
        b.irOut10497 = DssOutOf(*k);
    if (const auto *k = kernel(34076, true))
        DssWriteCropOut(*k, &b.irCrop34076, &b.irOut34076);
    if (const auto *k = kernel(9082, true))
        DssWriteCropOut(*k, &b.irCrop9082, &b.irOut9082);
    if (const auto *k = kernel(41023, true))
    {
        b.irIn41023 = b.irIn41023Copy = DssInOf(*k);
        b.irCrop41023 = DssCropOf(*k);
        b.irOut41023 = DssOutOf(*k);
        b.irZero2136 = 0;
    }
    kernel(41165, true);
    DssWriteOutputKernels(query, streamId, &b.irOutputKernels, nullptr, false);
    b.irOutput = b.irOutputKernels.out41165;
    b.frameRate = FormatOf(4).frameRate;
    return true;
}
