// Pipeline requests: the services the use cases and HAL pipelines ask of the transform (ISP configuration
// updates, statistics to the 3A controller, small-image statistics, raw buffers, driver requests), the still-frame
// decision and the preset ISP configuration.
#include "mft/multipinmft.h"

#include "common/Tracing.h"
#include "common/bytefields.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCI3AIR.h"
#include "mft/dmftglobals.h"
#include "pins/captureoutpin.h"
#include "pins/imageoutpin.h"

#include <cstring>

namespace
{
DEFINE_GUID(kDriverMethodSet, 0xe0891ca3, 0x294b, 0x4d20, 0xaf, 0x3a, 0xd8, 0x52, 0xd3, 0xf8, 0x92, 0xcd);
constexpr UINT32 kDeadlineIsp = 0x4;
constexpr LONGLONG kIspDeadlineAfterInput = 982000; // 98.2 ms in 100-ns units
constexpr UINT32 kMaxLtmWaits = 4;
// The driver data block of request 15: a 32-byte header (index word at 8, data size at 12), then the data.
constexpr UINT32 kDriverBlockHeader = 32;
constexpr UINT32 kDriverBlockMax = 64 * 1024;
// Still decisions kept for the still pin: more than the frames a capture waits between decision and delivery.
constexpr size_t kStillDecisionsKept = 16;

} // namespace

UINT32 CMultipinMft::FrameKindOfFlags(UINT32 flags)
{
    if ((flags & 0x200) != 0)
        return 1;
    if ((flags & 0x3F) == 0)
        return 0;
    if ((flags & 0x2) != 0)
        return 3;
    if ((flags & 0x8) != 0)
        return 4;
    if ((flags & 0x10) != 0)
        return 5;
    return 2;
}

bool CMultipinMft::OnPipelineRequest(CMultipinMft *context, PipelineRequest *r)
{
    if (context == nullptr || r == nullptr || r->id >= 25)
        return false;
    CMultipinMft &mft = *context;
    switch (r->id)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return mft.HandleIspConfigRequest(r);
    case 6: {
        if (r->flags == 0)
            return true;
        CImageOutPin *still = mft.GetImagePin();
        if (still == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnPipelineRequest 6: no still pin");
            return true;
        }
        BYTE *slot = still->NextMetaSlot();
        still->CopyMetaRecord(r->values[0], r->frameId);
        r->buffer = reinterpret_cast<void *>(static_cast<uintptr_t>(LoadField<UINT64>(slot, 8)));
        r->size = LoadField<UINT32>(slot, 32);
        r->buffer2 = slot;
        r->mark = 255;
        return true;
    }
    case 7: {
        // The statistics go to the controller unchanged, the infrared pipe's to its IR companion; each checks
        // their records itself.
        if (mft.m_pCi3AObj == nullptr)
            return false;
        CAdvCI3ABase *target = mft.m_pCi3AObj;
        if (r->infrared != 0)
            target = mft.m_pCi3AObj->GetIrCompanion();
        if (target == nullptr)
            return false;
        return target->ReceiveKernelStatistics(static_cast<const BYTE *>(r->buffer), static_cast<UINT32>(r->size),
                                               r->frameId, r->values[0], r->byteFlag, r->word);
    }
    case 14: {
        BYTE payload[40] = {};
        std::memcpy(payload, &r->values[0], 16);
        if (!mft.SendPsysRequest(25, payload))
            return false;
        std::memcpy(&r->values[2], payload + 16, 16);
        return true;
    }
    case 15: {
        DriverBlockBufferInfo info = {};
        // A block the driver gave that could not be shared is a failure the caller hears of.
        const bool shared = mft.ProvideDriverBlockBuffer(&info, r->flags);
        r->buffer = reinterpret_cast<void *>(static_cast<uintptr_t>(info.address));
        r->values[0] = info.handle0;
        r->values[1] = info.handle16;
        r->size = info.size;
        r->word = info.index;
        return shared;
    }
    case 16:
        return mft.HandleSisBuffers(r);
    case 17:
        mft.m_ltmFlags |= r->flags;
        return true;
    case 18:
        mft.OnIsysBufferDone(static_cast<IsysFrameRecord *>(r->buffer));
        return true;
    case 19: {
        if (!mft.m_ikscontrol)
            return false;
        KSMETHOD method = {};
        method.Set = kDriverMethodSet;
        method.Id = 0;
        method.Flags = 1;
        BYTE argument[48] = {};
        std::memcpy(argument, r->values, sizeof(argument));
        ULONG returned = 0;
        return SUCCEEDED(mft.KsMethod(&method, sizeof(method), argument, sizeof(argument), &returned));
    }
    case 20:
        return mft.OnMultiFrameInput(r);
    case 21:
        return mft.DecideStillFrame(r);
    case 22: {
        const UINT32 mode = mft.m_pCi3AObj != nullptr ? mft.m_pCi3AObj->GetStillDenoiseMode() : 0;
        if (mode >= 1 && mode <= 4)
        {
            InterlockedIncrement(&mft.m_stillFramesRequested);
            std::lock_guard<std::mutex> lock(mft.m_pendingFrameIdsMutex);
            mft.m_pendingFrameIds.clear();
            mft.m_pendingMultiFrameCount = 0;
        }
        return true;
    }
    case 23: {
        BYTE payload[36];
        std::memcpy(payload, r->payload, sizeof(payload));
        return mft.SendPsysRequest(29, payload);
    }
    case 24: {
        COutPin *pin = mft.FindOutPin(mft.m_request24OutputStreamId);
        auto *capture = dynamic_cast<CCaptureOutPin *>(pin);
        if (capture == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnPipelineRequest 24: stream %u has no capture pin",
                      mft.m_request24OutputStreamId);
            return false;
        }
        // Only queued: a value an application handed in is data, never something to call.
        return capture->AddPendingRequest(r->frameId, r->values[0]);
    }
    default:
        return false;
    }
}

bool CMultipinMft::HandleIspConfigRequest(PipelineRequest *r)
{
    if (m_pCi3AObj == nullptr)
        return false;
    // The infrared companion's requests need a companion; this controller has none.
    if ((r->flags & 0x400) != 0)
        return false;
    const UINT32 kind = FrameKindOfFlags(r->flags);
    UINT32 selector = 0;
    if (m_ltmEnabled != 0)
    {
        if (m_pendingMultiFrameCount >= 1 && kind >= 2 && (m_ltmFlags & 0x1) != 0)
            selector = 2;
        else if ((m_ltmFlags & 0x2) != 0)
            selector = kind <= 1 ? 1 : 0;
    }
    const bool deadlines = (DmftGlobals().enableDeadlineDriven & kDeadlineIsp) != 0;
    const bool frameSkip = false; // the controller's frame-skip flag: no burst capture sets it yet
    bool update = true;
    if ((r->id == 1 || r->id == 3) && deadlines)
        RtwqSetLongRunning(m_dwWorkQueueId, TRUE);
    // The pre-GDC update of a frame whose tone mapping never came is skipped, and the caller hears of it.
    bool answer = true;
    if (r->id == 0 && selector > 1 && frameSkip)
        answer = update = WaitForLtmResult(kind, r->frameId);
    if (r->id == 3 && selector > 1 && !frameSkip)
        update = WaitForLtmResult(kind, r->frameId);
    if (update)
    {
        m_lastIspUpdate[0] = r->id;
        m_lastIspUpdate[1] = kind;
        m_lastIspUpdate[2] = selector;
    }
    if ((r->id == 1 || r->id == 3) && deadlines)
    {
        const LONGLONG deadline = static_cast<LONGLONG>(g_latestInputTime.load()) + kIspDeadlineAfterInput;
        HANDLE request = nullptr;
        if (SUCCEEDED(RtwqSetDeadline(m_dwWorkQueueId, deadline, &request)))
        {
            DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::HandleIspConfigRequest deadline %lld",
                      static_cast<long long>(deadline));
            if (m_ispDeadlineKey != 0)
                RtwqCancelDeadline(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(m_ispDeadlineKey)));
            m_ispDeadlineKey = reinterpret_cast<UINT_PTR>(request);
        }
        RtwqSetLongRunning(m_dwWorkQueueId, FALSE);
    }
    return answer;
}

bool CMultipinMft::WaitForLtmResult(UINT32 kind, UINT32 frame)
{
    // The tone-mapping objects of the still and video paths are the controller's; without one there is nothing
    // to wait for and the update is skipped.
    CLTMAlgo *ltm = m_pCi3AObj != nullptr ? m_pCi3AObj->GetLtmForStream(kind >= 2 ? 2 : 0) : nullptr;
    if (ltm == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::WaitForLtmResult frame %u: no tone mapping for kind %u", frame,
                  kind);
        return false;
    }
    for (UINT32 attempt = 0; attempt < kMaxLtmWaits; ++attempt)
    {
        WaitForSingleObject(ltm->GetResultEvent(), ltm->GetWaitMs());
        const bool ready = ltm->IsResultReady(1, frame);
        ResetEvent(ltm->GetResultEvent());
        if (ready)
            return true;
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::WaitForLtmResult frame %u wait %u", frame, attempt);
    }
    DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::WaitForLtmResult frame %u: no result after %u waits", frame,
              kMaxLtmWaits);
    return false;
}

bool CMultipinMft::HandleSisBuffers(PipelineRequest *r)
{
    if (m_ltmEnabled == 0)
        return false;
    bool multi = false;
    {
        std::lock_guard<std::mutex> lock(m_pendingFrameIdsMutex);
        multi = m_pendingMultiFrameCount >= 1 && !m_pendingFrameIds.empty() &&
                m_pendingFrameIds.front() == r->frameId && (m_ltmFlags & 0x1) != 0;
        if (multi)
            m_pendingFrameIds.pop_front();
    }
    if (multi || (m_ltmFlags & 0x2) != 0)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::HandleSisBuffers frame %u %s job", r->frameId,
                  multi ? "multi-frame" : "plain");
        // The object copies what it keeps of the buffers; sizes beyond 32 bits are not the driver's.
        const void *const data[2] = {r->buffer, r->buffer2};
        const UINT32 sizes[2] = {r->size <= 0xFFFFFFFFu ? static_cast<UINT32>(r->size) : 0,
                                 r->size2 <= 0xFFFFFFFFu ? static_cast<UINT32>(r->size2) : 0};
        m_ltm.QueueJob(r->frameId, data, sizes, multi ? 1 : 0);
    }
    return true;
}

bool CMultipinMft::OnMultiFrameInput(PipelineRequest *r)
{
    if (!IsOutPinRunning(0))
        return true;
    const bool frameSkip = false; // the controller's frame-skip flag: no burst capture sets it yet
    if (frameSkip && InterlockedIncrement(&m_frameSkipCount) < 5)
        return false;
    InterlockedIncrement(&m_pendingMultiFrameCount);
    std::lock_guard<std::mutex> lock(m_pendingFrameIdsMutex);
    try
    {
        m_pendingFrameIds.push_back(r->frameId);
    }
    catch (...)
    {
        return false;
    }
    return true;
}

size_t CMultipinMft::GetPendingFrameIdCount()
{
    std::lock_guard<std::mutex> lock(m_pendingFrameIdsMutex);
    return m_pendingFrameIds.size();
}

bool CMultipinMft::ProvideDriverBlockBuffer(DriverBlockBufferInfo *out, UINT32 value)
{
    (void)value;
    if (out == nullptr)
        return false;
    const BYTE *block = m_pCi3AObj != nullptr ? m_pCi3AObj->ReadKsMethod10() : nullptr;
    UINT32 index = 0, size = 0;
    if (block != nullptr)
    {
        index = LoadField<UINT32>(block, 8);
        size = LoadField<UINT32>(block, 12);
        if (size > kDriverBlockMax)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ProvideDriverBlockBuffer block of %u bytes refused", size);
            block = nullptr;
        }
        else if (size == 0)
            block = nullptr; // nothing to share
    }
    const UINT32 mappedSize = LoadField<UINT32>(m_driverBlockDescriptor, 32);
    // A later block larger than the buffer the first one sized gets a buffer of its own.
    if (block != nullptr && m_driverBlockLoaded != 0 && size > mappedSize)
    {
        SendPsysRequest(5, m_driverBlockDescriptor);
        SendPsysRequest(3, m_driverBlockDescriptor);
        std::memset(m_driverBlockDescriptor, 0, sizeof(m_driverBlockDescriptor));
        m_driverBlockLoaded = 0;
    }
    bool failed = false;
    if (block != nullptr && m_driverBlockLoaded == 0)
    {
        std::memset(m_driverBlockDescriptor, 0, sizeof(m_driverBlockDescriptor));
        StoreField(m_driverBlockDescriptor, 32, size);
        m_driverBlockDescriptor[36] = 4;
        m_driverBlockDescriptor[37] = 1;
        if (!SendPsysRequest(2, m_driverBlockDescriptor))
            failed = true;
        else if (!SendPsysRequest(4, m_driverBlockDescriptor))
        {
            SendPsysRequest(3, m_driverBlockDescriptor);
            failed = true;
        }
        else
            m_driverBlockLoaded = 1;
    }
    const UINT64 address = LoadField<UINT64>(m_driverBlockDescriptor, 8);
    if (block != nullptr && m_driverBlockLoaded != 0 && address != 0)
        std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(address)), block + kDriverBlockHeader, size);
    if (failed)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ProvideDriverBlockBuffer no shared buffer for the driver block");
        *out = {};
        return false;
    }
    out->address = address;
    out->handle0 = LoadField<UINT64>(m_driverBlockDescriptor, 0);
    out->handle16 = LoadField<UINT64>(m_driverBlockDescriptor, 16);
    out->size = LoadField<UINT32>(m_driverBlockDescriptor, 32);
    out->index = index;
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::ProvideDriverBlockBuffer index %u size %u", index, out->size);
    return true;
}

// --- the still decision and the preset ISP configuration ---

bool CMultipinMft::DecideStillFrame(PipelineRequest *r)
{
    const UINT64 frame = r->values[0];
    const UINT64 time = r->values[1];
    if (m_variableSequenceMode != 0 && m_photoSequenceMode != 0)
    {
        if (m_pUcManager != nullptr)
            m_pUcManager->SetModeFlagAll(1);
        return true;
    }
    if (m_photoSequenceMode != 0)
    {
        CImageOutPin *still = m_outPins.size() > 2 ? dynamic_cast<CImageOutPin *>(m_outPins[2]) : nullptr;
        if (still == nullptr || !still->CheckPhotoTriggerTime(time))
            return false;
        if (m_photoSequenceFlag == 0 && (m_useCaseStreamKind == 3 || m_useCaseStreamKind == 6))
            ++m_sequenceFrameCounter;
        if (m_pUcManager != nullptr)
            m_pUcManager->SetModeFlagAll(1);
        return true;
    }
    if (static_cast<LONG>(m_stillFramesRequested) < 1)
        return false;
    if (m_pCi3AObj == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::DecideStillFrame frame %llu: no 3A controller",
                  static_cast<unsigned long long>(frame));
        return false;
    }
    bool taken = false;
    UINT32 hdrTake = 1;
    if (m_pCi3AObj->GetHdrFrameRequest(&hdrTake))
    {
        // A running HDR capture picks its bracketed frames itself; the still pin takes the frames it took.
        taken = hdrTake == 0;
        std::lock_guard<std::mutex> lock(m_stillDecisionsMutex);
        m_stillDecisions.emplace_back(static_cast<UINT32>(frame), taken);
        while (m_stillDecisions.size() > kStillDecisionsKept)
            m_stillDecisions.pop_front();
    }
    else if (static_cast<LONG>(m_photoTriggerCount) < 1)
    {
        UINT32 drop = 0;
        ShouldDropFrame(&drop);
        taken = drop != 1;
    }
    else
    {
        // The flash frame is the one whose time the extension object recorded; none is recorded without a flash,
        // so the sixteenth frame after the trigger is taken anyway.
        const UINT64 captureTime = 0xFFFFFFFFFFFFFFFFull;
        taken = captureTime == time || ++m_triggerSubCount > 15;
        if (taken)
            m_photoTriggerCount = m_triggerSubCount = 0;
    }
    if (taken)
        InterlockedDecrement(&m_stillFramesRequested);
    return taken;
}

void CMultipinMft::ReadPresetIspConfig(BYTE *pResult, const GUID *pIdentifier, void *pData, UINT32 kind, UINT32 state)
{
    if (kind != 2 && state != 1)
        return;
    UINT32 mode = 4;
    switch (m_useCaseKind)
    {
    case 1:
        mode = 0;
        break;
    case 2:
        mode = 5;
        break;
    case 3:
        mode = 1;
        break;
    case 4:
        mode = 2;
        break;
    case 5:
        mode = 3;
        break;
    case 6:
        return;
    default:
        break;
    }
    CTraceScope scope("GPresetIspConfig");
    PresetIspRequest request = {reinterpret_cast<UINT64>(this), pData,
                                pIdentifier != nullptr ? *pIdentifier : GUID_NULL, kind};
    PresetIspConfig(&request, mode, pResult);
}

void CMultipinMft::PresetIspConfig(const PresetIspRequest *pRequest, UINT32 mode, BYTE *pOutFlag)
{
    CTraceScope scope("CMultipinMft::PresetIspConfig");
    if (pRequest == nullptr || pRequest->data == nullptr)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::PresetIspConfig without data");
        return;
    }
    if (m_pCi3AObj == nullptr)
        return;
    // Mode 5 is the infrared companion's (its still pipe); without one nothing is pushed. The controller's preset
    // result is 0 until it pushes presets itself.
    m_lastIspUpdate[0] = 100 + mode;
    if (mode == 5)
    {
        if (CAdvCI3AIR *companion = m_pCi3AObj->GetIrCompanion())
            companion->UpdateISP(4, pRequest->identifier, static_cast<IMFMediaType *>(pRequest->data), pRequest->kind,
                                 0);
    }
    if (pOutFlag != nullptr)
        *pOutFlag = 0;
}
