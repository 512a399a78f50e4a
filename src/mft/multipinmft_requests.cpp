// Pipeline requests: the services the use cases and HAL pipelines ask of the transform (ISP configuration
// updates, statistics to the 3A controller, small-image statistics, raw buffers, driver requests), the still-frame
// decision and the preset ISP configuration.
#include "mft/multipinmft.h"

#include "common/Tracing.h"
#include "common/bytefields.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCIExtControl.h"
#include "hal/GraphConfigManager.h"
#include "hal/HalCallback.h"
#include "hal/HalParameters.h"
#include "mft/dmftglobals.h"
#include "p2p/ka_p2p.h"
#include "pins/captureoutpin.h"
#include "pins/imageoutpin.h"

#include <cstddef>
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

CAdvCI3ABase *CMultipinMft::IspRequestController(CAdvCI3A *controller, UINT32 flags, UINT32 *kind)
{
    *kind = 0;
    if (controller == nullptr)
        return nullptr;
    // The infrared pipe's requests are the companion's, always as a video frame.
    if ((flags & UCFLAG_RGBIR) != 0)
        return controller->GetIrCompanion();
    *kind = FrameKindOfFlags(flags);
    return controller;
}

UINT64 CMultipinMft::OnHalCallback(void *pContext, CallbackParams *pParams)
{
    return OnPipelineRequest(static_cast<CMultipinMft *>(pContext), pParams) ? 1 : 0;
}

bool CMultipinMft::OnPipelineRequest(CMultipinMft *context, CallbackParams *r)
{
    if (context == nullptr || r == nullptr || r->type >= HAL_REQUEST_TYPE_COUNT)
        return false;
    CMultipinMft &mft = *context;
    switch (r->type)
    {
    case HAL_REQUEST_FRONT_PARAMETERS:
    case HAL_REQUEST_BAYER_PARAMETERS:
    case HAL_REQUEST_ISA_PARAMETERS:
    case HAL_REQUEST_ISA_LB_PARAMETERS:
    case HAL_REQUEST_RUD_DATA:
    case HAL_REQUEST_PLEXA_PARAMETERS:
        return mft.HandleIspConfigRequest(r);
    case HAL_REQUEST_STILL_METADATA: {
        if (r->value == 0)
            return true;
        CImageOutPin *still = mft.GetImagePin();
        if (still == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnPipelineRequest 6: no still pin");
            return true;
        }
        BYTE *slot = still->NextMetaSlot();
        still->CopyMetaRecord(r->counter, r->sequence);
        r->buffer = LoadField<UINT64>(slot, 8);
        r->Parametersize = LoadField<UINT32>(slot, 32);
        r->reference = reinterpret_cast<uintptr_t>(slot);
        r->mode = 255;
        return true;
    }
    case HAL_REQUEST_STATISTICS:
        return mft.HandleStatisticsNotice(r);
    case HAL_REQUEST_TIMESTAMP: {
        // The buffer's time-conversion value goes to the device; its two answers replace the frame's times.
        BYTE payload[40] = {};
        const UINT64 in[2] = {r->buffer, HalReadPair(&r->Parametersize)};
        std::memcpy(payload, in, sizeof(in));
        if (!mft.SendPsysRequest(25, payload))
            return false;
        HalWritePair(&r->useCaseFlags, LoadField<UINT64>(payload, 16));
        HalWritePair(&r->ownerValue, LoadField<UINT64>(payload, 24));
        return true;
    }
    case HAL_REQUEST_DRIVER_BLOCK: {
        DriverBlockBufferInfo info = {};
        // A block that could not be shared reaches the use case as an empty record (no address, size 0): the
        // request itself is always served.
        mft.ProvideDriverBlockBuffer(&info, r->value);
        r->buffer = info.address;
        r->counter = info.handle0;
        r->reference = info.handle16;
        r->Parametersize = info.size;
        r->reserved36 = info.index;
        return true;
    }
    case HAL_REQUEST_SIS_BUFFERS: {
        const void *const data[2] = {
            reinterpret_cast<const void *>(static_cast<uintptr_t>(r->buffer)),
            reinterpret_cast<const void *>(static_cast<uintptr_t>(HalReadPair(&r->Parametersize)))};
        const UINT32 sizes[2] = {r->useCaseFlags, r->mode};
        return mft.HandleSisBuffers(r->value, data, sizes);
    }
    case HAL_REQUEST_SIS_MASK:
        mft.m_ltmFlags |= r->value;
        return true;
    case HAL_REQUEST_FRAME_DONE: {
        // The whole raw-frame record travels in the longer frame-done message.
        IsysFrameRecord record = reinterpret_cast<HalFrameDoneParams *>(r)->record;
        ++mft.m_halFramesDone;
        mft.m_lastHalFrameSequence = record.sequence;
        // A frame the device or a stage failed comes back flagged: it is counted, its raw buffer still goes back
        // and the stream goes on with the next frame.
        if ((r->value & HAL_FRAME_DONE_DROPPED) != 0)
        {
            ++mft.m_halFramesDropped;
            DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft: frame %u dropped by its pipeline", record.sequence);
        }
        return mft.OnIsysBufferDone(&record);
    }
    case HAL_REQUEST_RAW_SAMPLE: {
        if (!mft.m_ikscontrol)
            return false;
        KSMETHOD method = {};
        method.Set = kDriverMethodSet;
        method.Id = 0;
        method.Flags = 1;
        // The frame descriptor's six words from the buffer field on.
        BYTE argument[48] = {};
        std::memcpy(argument, reinterpret_cast<const BYTE *>(r) + offsetof(CallbackParams, buffer), sizeof(argument));
        ULONG returned = 0;
        return SUCCEEDED(mft.KsMethod(&method, sizeof(method), argument, sizeof(argument), &returned));
    }
    case HAL_REQUEST_INPUT_NOTICE:
        return mft.OnMultiFrameInput(r->value);
    case HAL_REQUEST_STILL_DECISION: {
        const IsysFrameRecord &record = reinterpret_cast<HalFrameDoneParams *>(r)->record;
        return mft.DecideStillFrame(record.sequence, record.itemValue24);
    }
    case HAL_REQUEST_STILL_FAILED: {
        const UINT32 mode = mft.m_pCi3AObj != nullptr ? mft.m_pCi3AObj->GetStillDenoiseModeWord() : 0;
        if (mode >= 1 && mode <= 4)
        {
            InterlockedIncrement(&mft.m_stillFramesRequested);
            // The frame the failed capture skipped is skipped no more.
            if (mft.m_pCi3AObj->GetFrameSkipFlag() != 0)
                InterlockedDecrement(&mft.m_frameSkipCount);
            std::lock_guard<std::mutex> lock(mft.m_pendingFrameIdsMutex);
            mft.m_pendingFrameIds.clear();
            InterlockedExchange(&mft.m_pendingMultiFrameCount, 0);
        }
        return true;
    }
    case HAL_REQUEST_INPUT_SIZE: {
        // The raw frame's bytes: 10-bit samples in 16-bit words at the sensor's output size.
        const DriverStreamSettings &block = mft.m_pendingStreamConfig;
        r->Parametersize = block.sensorOutput.width * 2 * block.sensorOutput.height;
        return r->Parametersize != 0;
    }
    case HAL_REQUEST_AUX_OUTPUT: {
        COutPin *pin = mft.FindOutPin(mft.m_request24OutputStreamId);
        auto *capture = dynamic_cast<CCaptureOutPin *>(pin);
        if (capture == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnPipelineRequest 24: stream %u has no capture pin",
                      mft.m_request24OutputStreamId);
            return false;
        }
        // Only queued: a value an application handed in is data, never something to call.
        return capture->AddPendingRequest(r->Parametersize, r->buffer);
    }
    default:
        return false;
    }
}

bool CMultipinMft::HandleStatisticsNotice(const CallbackParams *r)
{
    ++m_halStatistics;
    // The statistics go to the controller, the infrared pipe's to its IR companion; each checks the records
    // itself.
    CAdvCI3ABase *target = m_pCi3AObj;
    if (target != nullptr && (r->counter & 0xFF) != 0)
        target = m_pCi3AObj->GetIrCompanion();
    if (target == nullptr)
        return false;
    // The notice carries the address of the pipe controller's decode: where its blocks are and how many bytes
    // they take.
    const auto *decode = reinterpret_cast<const ka_p2p_decode_cache_output *>(static_cast<uintptr_t>(r->buffer));
    if (decode == nullptr || (decode->data == nullptr && decode->length != 0))
    {
        ++m_halStatisticsSkipped;
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft: frame %u statistics without a decode", r->Parametersize);
        return false;
    }
    const bool taken =
        target->ReceiveKernelStatistics(decode->data, decode->length, r->Parametersize, HalReadPair(&r->useCaseFlags),
                                        static_cast<BYTE>(r->ownerValue), r->reserved36);
    if (!taken)
    {
        ++m_halStatisticsSkipped;
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft: frame %u statistics skipped", r->Parametersize);
    }
    else if (target == m_pCi3AObj)
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft: frame %u statistics of %u bytes to the 3A step", r->Parametersize,
                  decode->length);
    else
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft: frame %u statistics of %u bytes to the IR companion",
                  r->Parametersize, decode->length);
    return taken;
}

bool CMultipinMft::HandleIspConfigRequest(CallbackParams *r)
{
    ++m_halParameterRequests;
    if (r->buffer == 0)
        return false;
    UINT32 kind = 0;
    CAdvCI3ABase *controller = IspRequestController(m_pCi3AObj, r->useCaseFlags, &kind);
    if (controller == nullptr)
        return false;
    UINT32 selector = 0;
    if (m_ltmEnabled != 0)
    {
        if (ReadULongAcquire(&m_pendingMultiFrameCount) >= 1 && kind >= 2 && (m_ltmFlags & 0x1) != 0)
            selector = 2;
        else if ((m_ltmFlags & 0x2) != 0)
            selector = kind <= 1 ? 1 : 0;
    }
    const UINT32 type = r->type;
    const bool deadlines = (DmftGlobals().enableDeadlineDriven & kDeadlineIsp) != 0;
    const bool frameSkip = m_pCi3AObj->GetFrameSkipFlag() != 0;
    if ((type == HAL_REQUEST_BAYER_PARAMETERS || type == HAL_REQUEST_ISA_LB_PARAMETERS) && deadlines)
        RtwqSetLongRunning(m_dwWorkQueueId, TRUE);
    // A frame whose tone mapping never came keeps its block as it was; the request itself was served.
    bool update = true;
    if (type == HAL_REQUEST_FRONT_PARAMETERS && selector > 1 && frameSkip)
        update = WaitForLtmResult(kind, r->sequence, controller);
    if (type == HAL_REQUEST_ISA_LB_PARAMETERS && selector > 1 && !frameSkip)
        update = WaitForLtmResult(kind, r->sequence, controller);
    // The selector says which tone-mapping result the update takes; a still result taken consumes one of the
    // pending multi-frame inputs. Without tone mapping the update takes none.
    LtmRequest ltm = {selector, reinterpret_cast<LONG volatile *>(&m_pendingMultiFrameCount)};
    // A stage whose parameters the controller could not compute keeps its block as it was; the request itself
    // was served.
    if (update)
    {
        if (HalAnswerParameterRequest(controller, m_pGraphConfigManager, static_cast<INT32>(kind), r,
                                      m_ltmEnabled != 0 ? &ltm : nullptr))
        {
            ++m_ispUpdates;
            // The trace tells the two controllers' answers apart.
            DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::HandleIspConfigRequest frame %u request %u: %u bytes%s",
                      r->sequence, type, r->Parametersize, controller != m_pCi3AObj ? " for the IR companion" : "");
        }
        else
            DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::HandleIspConfigRequest request %u stage %#x: no parameters",
                      type, r->stageUid);
    }
    if ((type == HAL_REQUEST_BAYER_PARAMETERS || type == HAL_REQUEST_ISA_LB_PARAMETERS) && deadlines)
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
    return true;
}

bool CMultipinMft::WaitForLtmResult(UINT32 kind, UINT32 frame, CAdvCI3ABase *controller)
{
    // The tone-mapping objects of the still and video paths are the answering controller's; without one there is
    // nothing to wait for and the update is skipped.
    CLTMAlgo *ltm = controller != nullptr ? controller->GetLtmForStream(kind >= 2 ? 2 : 0) : nullptr;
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

bool CMultipinMft::HandleSisBuffers(UINT32 frame, const void *const data[2], const UINT32 sizes[2])
{
    if (m_ltmEnabled == 0)
        return false;
    bool multi = false;
    {
        std::lock_guard<std::mutex> lock(m_pendingFrameIdsMutex);
        multi = ReadULongAcquire(&m_pendingMultiFrameCount) >= 1 && !m_pendingFrameIds.empty() &&
                m_pendingFrameIds.front() == frame && (m_ltmFlags & 0x1) != 0;
        if (multi)
            m_pendingFrameIds.pop_front();
    }
    if (multi || (m_ltmFlags & 0x2) != 0)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::HandleSisBuffers frame %u %s job", frame,
                  multi ? "multi-frame" : "plain");
        // The object copies what it keeps of the buffers.
        m_ltm.QueueJob(frame, data, sizes, multi ? 1 : 0);
    }
    return true;
}

bool CMultipinMft::OnMultiFrameInput(UINT32 frame)
{
    if (!IsOutPinRunning(0))
        return true;
    const bool frameSkip = m_pCi3AObj != nullptr && m_pCi3AObj->GetFrameSkipFlag() != 0;
    if (frameSkip && InterlockedIncrement(&m_frameSkipCount) < 5)
        return false;
    InterlockedIncrement(&m_pendingMultiFrameCount);
    std::lock_guard<std::mutex> lock(m_pendingFrameIdsMutex);
    try
    {
        m_pendingFrameIds.push_back(frame);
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

bool CMultipinMft::DecideStillFrame(UINT64 frame, UINT64 time)
{
    if (m_variableSequenceMode != 0 && m_photoSequenceMode != 0)
    {
        // With the preview running and a per-frame sequence set, a still is a frame the scheduler's step settings
        // were last sent for.
        if (IsOutPinRunning(0u) && m_pCi3AObj != nullptr && m_pCi3AObj->GetStillCaptureMode() != 0)
        {
            CSensorSettingsScheduler *scheduler = m_pCi3AObj->GetSensorSettingsScheduler();
            UINT32 applied = 0;
            return scheduler != nullptr && scheduler->PopAppliedUpTo(static_cast<UINT32>(frame), &applied);
        }
        if (m_pUcManager != nullptr)
            m_pUcManager->SetModeFlagAll(1);
        return true;
    }
    if (m_photoSequenceMode != 0)
    {
        CImageOutPin *still = m_outPins.size() > 2 ? dynamic_cast<CImageOutPin *>(m_outPins[2]) : nullptr;
        if (still == nullptr || !still->CheckPhotoTriggerTime(time))
            return false;
        // The first frame a triggered sequence takes while the controller steps it gives the sequence its capture
        // time; the trigger is then spent.
        if (static_cast<LONG>(ReadULongAcquire(&m_photoTriggerCount)) > 0 && m_pCi3AObj != nullptr &&
            m_pCi3AObj->IsPhotoSequenceStepping())
        {
            if (CAdvCIExtControl *extension = GetExtControl())
            {
                const UINT64 captureTime = time;
                extension->SetCaptureTimestamp(&captureTime);
            }
            InterlockedExchange(&m_photoTriggerCount, 0);
        }
        if (m_photoSequenceFlag == 0 && (m_useCaseStreamKind == 3 || m_useCaseStreamKind == 6))
            ++m_sequenceFrameCounter;
        if (m_pUcManager != nullptr)
            m_pUcManager->SetModeFlagAll(1);
        return true;
    }
    if (static_cast<LONG>(ReadULongAcquire(&m_stillFramesRequested)) < 1)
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
    else if (static_cast<LONG>(ReadULongAcquire(&m_photoTriggerCount)) < 1)
    {
        UINT32 drop = 0;
        ShouldDropFrame(&drop);
        taken = drop != 1;
    }
    else
    {
        // The flash frame is the one whose time the extension object has (the driver's main flash); without one
        // the sixteenth frame after the trigger is taken anyway.
        UINT64 captureTime = 0xFFFFFFFFFFFFFFFFull;
        CAdvCIExtControl *extension = GetExtControl();
        if (extension == nullptr || FAILED(extension->GetCaptureTimestamp(&captureTime)))
            captureTime = 0xFFFFFFFFFFFFFFFFull;
        taken = (captureTime != 0 && captureTime == time) || InterlockedIncrement(&m_triggerSubCount) > 15;
        if (taken)
        {
            InterlockedExchange(&m_photoTriggerCount, 0);
            InterlockedExchange(&m_triggerSubCount, 0);
        }
    }
    if (taken)
        InterlockedDecrement(&m_stillFramesRequested);
    return taken;
}

void CMultipinMft::ReadPresetIspConfig(StreamRequest *, const GUID *, IMFMediaType *pType, UINT32 state, UINT32 index)
{
    COutPin *pin = FindOutPin(index);
    GUID category = GUID_NULL;
    if (pin == nullptr || FAILED(pin->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category)))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::ReadPresetIspConfig stream %u: no stream category", index);
        return;
    }
    BYTE result = 0;
    ReadPresetIspConfig(&result, &category, pType, state, index);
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
    // Mode 5 is the infrared companion's (its still pipe); without one nothing is pushed. Every other mode is the
    // controller's: the stream's format and the pending configuration become its ISP setup. The controller's
    // preset result is 0 until it pushes presets itself.
    auto *type = static_cast<IMFMediaType *>(pRequest->data);
    if (mode == 5)
    {
        if (CAdvCI3AIR *companion = m_pCi3AObj->GetIrCompanion())
            companion->UpdateISP(4, pRequest->identifier, type, pRequest->kind, 0);
    }
    else
        m_pCi3AObj->UpdateISP(mode, &pRequest->identifier, type, pRequest->kind, 0);
    if (pOutFlag != nullptr)
        *pOutFlag = 0;
}
