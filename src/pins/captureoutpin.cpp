/*
 * Carries a capture stream's frames from its input queues to its ready list on a serial Media
 * Foundation work queue. QueueOutputWork submits a work item that holds the pin; OnCaptureAsyncCb
 * then takes a sample from each input queue and gives it to FinishFrame, which runs the GPU
 * upload, effects, post-processing and metadata and ends at the encoder or at DeliverReady.
 * Encoder output returns through OnEncodedSample. Two pins can share a CScaledSampleExchange,
 * where role 1 pushes scaled copies and role 2 takes them by frame number. Init has to come before
 * any work is queued, and m_frameNumber ties copies and pending requests to the frame in hand.
 */
#include "pins/captureoutpin.h"

#include "common/Tracing.h"
#include "common/asynccallback.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/IspSettingsQueue.h"
#include "encoding/mfutils.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIFace.h"
#include "features/AdvCIHDR.h"
#include "hal/StreamRequest.h"
#include "pins/capturemetadata.h"
#include "pins/gfxdevice.h"

#include <platform/sysinfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Tested against setting 128; when it is set, a work item runs as long-running and leaves a new
// deadline on its queue.
constexpr UINT32 kDeadlineDrivenBit = 0x2;
constexpr LONGLONG kDeadlineAfterInput = 972000; // 97.2 ms in 100-ns units

// Spins on the performance counter until a thousandth of its frequency has passed: at 10 MHz that
// is 10,000 ticks. The thread keeps its processor the whole time, so callers must not hold a lock
// across it.
void BusyWaitOneMs()
{
    LARGE_INTEGER frequency = {}, start = {}, now = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    do
        QueryPerformanceCounter(&now);
    while ((now.QuadPart - start.QuadPart) * 1000 < frequency.QuadPart);
}
} // namespace

// --- the shared list of scaled copies ---

CScaledSampleExchange::CScaledSampleExchange()
{
    InitializeCriticalSection(&m_lock);
}

// Drain enters the lock, so the lock can only be deleted after it.
CScaledSampleExchange::~CScaledSampleExchange()
{
    Drain();
    DeleteCriticalSection(&m_lock);
}

// Takes a reference of its own for the list, so the caller still releases its sample. A full list
// refuses the new copy with E_FAIL and keeps the old ones. Pop relies on copies arriving in
// ascending frame order, because it judges the list by its front record.
HRESULT CScaledSampleExchange::Push(UINT32 frameNumber, IMFSample *pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (m_records.size() >= kMaxRecords)
        hr = E_FAIL;
    else
    {
        pSample->AddRef();
        m_records.push_back({frameNumber, pSample});
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

// Looks at the list up to kPopWaits + 1 times, a millisecond apart, for the copy of exactly this
// frame. With copies 5, 6 and 8 listed, a call for 6 drops 5, returns 6 and leaves 8; a call for 7
// drops 5 and 6, sees 8 in front and fails at once. On failure *ppSample is null.
HRESULT CScaledSampleExchange::Pop(UINT32 frameNumber, IMFSample **ppSample)
{
    if (ppSample == nullptr)
        return E_POINTER;
    *ppSample = nullptr;
    // Collects dropped records so that their samples are released after the lock is left; a last
    // release can run a sample's whole teardown.
    std::list<Record> stale;
    HRESULT hr = E_FAIL;
    for (UINT32 wait = 0; wait <= kPopWaits; ++wait)
    {
        EnterCriticalSection(&m_lock);
        // Counted on each look, so one call that waits on a full list can add several. The count
        // carries over between calls until the list is flushed or drained.
        if (m_records.size() == kMaxRecords)
            ++m_overflows;
        // Copies of frames older than this one will never be asked for again.
        while (!m_records.empty() && m_records.front().frameNumber < frameNumber)
        {
            stale.push_back(m_records.front());
            m_records.pop_front();
        }
        if (!m_records.empty() && m_records.front().frameNumber == frameNumber)
        {
            *ppSample = m_records.front().sample;
            // The record goes without a Release: the list's reference passes to the caller.
            m_records.pop_front();
            hr = S_OK;
        }
        // A list that keeps being full is emptied as a whole to make room for Push again. A copy
        // found in this same look has already left the list and is still returned.
        if (m_overflows > kOverflowLimit)
        {
            stale.splice(stale.end(), m_records);
            m_overflows = 0;
        }
        // Worked out while the lock is held. A newer frame in front means the wanted copy cannot
        // follow any more, so waiting longer would gain nothing.
        const bool done = hr == S_OK || (!m_records.empty() && m_records.front().frameNumber > frameNumber);
        LeaveCriticalSection(&m_lock);
        if (done)
            break;
        // There is no wait after the last look, since nothing would read the list afterwards.
        if (wait < kPopWaits)
            BusyWaitOneMs();
    }
    for (Record &record : stale)
    {
        record.sample->Release();
        ++m_dropped;
    }
    return hr;
}

// Swaps the list out under the lock and releases the samples outside it, so a pin pushing or
// popping meanwhile finds an empty list and is not held up by the releases.
void CScaledSampleExchange::Drain()
{
    std::list<Record> records;
    EnterCriticalSection(&m_lock);
    records.swap(m_records);
    m_overflows = 0;
    LeaveCriticalSection(&m_lock);
    for (Record &record : records)
        record.sample->Release();
}

// The count is a snapshot: the other pin may change the list as soon as the lock is left.
size_t CScaledSampleExchange::GetCount()
{
    EnterCriticalSection(&m_lock);
    const size_t count = m_records.size();
    LeaveCriticalSection(&m_lock);
    return count;
}

// --- the capture pin ---

// Unlike the embedded callbacks, this one frees itself with its last reference.
class CCaptureOutPin::CWorkCallback final : public MediaFoundationSamples::AsyncCallback<CCaptureOutPin>
{
  public:
    explicit CWorkCallback(CCaptureOutPin *pPin) : AsyncCallback(pPin, &CCaptureOutPin::OnCaptureAsyncCb)
    {
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The result is kept in a local because the object may be gone by the time the function
        // returns.
        const ULONG count = InterlockedDecrement(&m_cRef);
        if (count == 0)
            delete this;
        return count;
    }
};

// Both allocations may leave a null pointer instead of throwing. Init answers a missing callback
// with E_OUTOFMEMORY, and the encoder methods check their pointer before use.
CCaptureOutPin::CCaptureOutPin(UINT32 streamId, IPinOwner *pOwner, IKsControl *pControl, CAdvCIExtControl *pExtension,
                               UINT32 reserved, BOOL decimate)
    : COutPin(streamId, pOwner, pControl, pExtension, 1), m_pCallback(new (std::nothrow) CWorkCallback(this)),
      m_pEncoder(new (std::nothrow) CStreamToGenEncoder(this, &CCaptureOutPin::EncodedSampleCallback))
{
    (void)reserved;
    SetDecimating(decimate);
}

// The work result holds a reference to the callback, so it is dropped before the pin gives up its
// own, and the callback then goes with the last one. The encoder is stopped before it is deleted
// because it calls back into this pin.
CCaptureOutPin::~CCaptureOutPin()
{
    if (m_workQueue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_workQueue);
    m_spWorkResult.Reset();
    if (m_pCallback != nullptr)
        m_pCallback->Release();
    if (m_deadline != nullptr)
        RtwqCancelDeadline(m_deadline);
    if (m_pEncoder != nullptr)
        m_pEncoder->Stop();
    delete m_pEncoder;
}

// May be called again: the work queue is replaced, while the async result and the encoder's queues
// from an earlier success are kept. 0xFFFFFFFF in m_workQueue means there is no queue.
HRESULT CCaptureOutPin::Init(UINT32 parentQueue)
{
    EnterCriticalSection(&m_outputLock);
    if (m_workQueue != 0xFFFFFFFF)
    {
        MFUnlockWorkQueue(m_workQueue);
        m_workQueue = 0xFFFFFFFF;
    }
    DWORD queue = 0;
    // A serial queue runs its items one after another, so two work items of the same queue never
    // process this pin's frames at once. Per-frame state such as m_frameNumber depends on that.
    HRESULT hr = m_pCallback != nullptr ? MFAllocateSerialWorkQueue(parentQueue, &queue) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
    {
        m_workQueue = queue;
        m_pCallback->SetQueue(queue);
        // One result serves all work items; OnCaptureAsyncCb recognises its own work by this
        // pointer.
        if (!m_spWorkResult)
            hr = MFCreateAsyncResult(nullptr, m_pCallback, nullptr, m_spWorkResult.ReleaseAndGetAddressOf());
    }
    LeaveCriticalSection(&m_outputLock);
    // The encoder's own queues hang off the same parent queue, once.
    if (SUCCEEDED(hr) && m_pEncoder != nullptr && !m_encoderQueues)
    {
        hr = m_pEncoder->CreateQueues(parentQueue);
        m_encoderQueues = SUCCEEDED(hr);
    }
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin::Init stream %u 0x%08x", GetStreamId(), static_cast<unsigned>(hr));
    return hr;
}

// Fails with E_FAIL until Init has made both the queue and the result.
HRESULT CCaptureOutPin::QueueOutputWork()
{
    EnterCriticalSection(&m_outputLock);
    HRESULT hr = E_FAIL;
    if (m_spWorkResult && m_workQueue != 0xFFFFFFFF)
    {
        // The work item holds the pin: its use count is given back when the item ends.
        IncrementUseCount();
        // Both counts are taken before the item is queued, because it may run to its end on
        // another thread before MFPutWorkItemEx returns.
        AddRef();
        hr = MFPutWorkItemEx(m_workQueue, m_spWorkResult.Get());
        if (FAILED(hr))
        {
            // No item will run to give the counts back, so they are undone here.
            DecrementUseCount();
            Release();
        }
    }
    LeaveCriticalSection(&m_outputLock);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin::QueueOutputWork stream %u no work item 0x%08x", GetStreamId(),
                  static_cast<unsigned>(hr));
    return hr;
}

// Rebuilds the step flags from the owner's settings and the pin's own requests. The index is the
// step's mode: 0 rotation, 2 GPU TNR7, 3 the GFX engine, 4 the scaled copy for the partner.
// RunPostProcessing reads the flags for each frame, so a changed setting takes effect only after
// this has run again.
HRESULT CCaptureOutPin::ChoosePostProcessing()
{
    EnterCriticalSection(&m_outputLock);
    for (UINT32 mode = 0; mode <= 5; ++mode)
        m_chainFlags[mode] = 0;
    // Only noted here; the pools are released after m_outputLock is left.
    bool releasePools = false;
    if (GetOwner() != nullptr && GetOwner()->IsPinGpuTnr7Enabled(GetStreamId(), GetWidth(), GetHeight()))
    {
        m_chainFlags[2] = 1;
        // External scaling and the GPU upload keep the pools they made.
        releasePools = GetOwner()->GetSettingCopy(103, 0) == 0 && GetOwner()->GetSettingCopy(105, 0) == 0;
    }
    // The GPU engine's features chosen for the pin survive the rebuild.
    if (m_peloxRequest == 1)
        m_chainFlags[3] = 1;
    if (m_peloxTnr == 1)
        m_chainFlags[4] = 1;
    // Setting 125 counts quarter turns: 1 gives 90 degrees and switches the rotation on, while 4
    // gives 360, a full turn that needs no step.
    const UINT32 angle = GetOwner() != nullptr ? GetOwner()->GetSettingCopy(125, 0) * 90 : 0;
    if (m_rotationEnabled == 1 && angle % 360 != 0)
        m_chainFlags[0] = 1;
    static const char *const kNames[] = {"VXK Rotation", "VXK Scaling", "GPU TNR7", "GFX PELOX TNR", "Scaling"};
    for (UINT32 mode = 0; mode < 5; ++mode)
        if (m_chainFlags[mode] != 0)
            DmftTrace(DMFT_TRACE_INFO, "CCaptureOutPin stream %u: %s", GetStreamId(), kNames[mode]);
    LeaveCriticalSection(&m_outputLock);
    if (releasePools)
        ReleaseSamplePools(kAllPools);
    return S_OK;
}

HRESULT CCaptureOutPin::StopPostProcessing()
{
    CloseVpps();
    // Pipeline kind 14 keeps its pools; with external scaling or the GPU upload they are kept for the next start,
    // unless kind 15 runs the rotation.
    auto setting = [this](UINT32 id) { return GetOwner() != nullptr ? GetOwner()->GetSettingCopy(id, 0) : 0; };
    const UINT32 kind = GetOwner() != nullptr ? GetOwner()->GetPipelineKind() : 0;
    if (kind == 14)
        return S_OK;
    // With setting 105 on, kind 13 keeps the pools; kind 15 keeps them only while the rotation is
    // disabled. With settings 103 and 105 both 0 they are released.
    const bool keep = (setting(103) != 0 || setting(105) != 0) && (kind != 15 || m_rotationEnabled == 0);
    if (!keep)
        ReleaseSamplePools(kAllPools);
    return S_OK;
}

// Finds the frame's 3A settings entry and writes the capture metadata from it. It returns nothing:
// a frame whose entry is not found is still delivered, only without these items. Once an entry has
// been obtained, every path must reach ReleaseEntry at the end, so add no early return in between.
void CCaptureOutPin::WriteFrameMetadata(IMFSample *pSample, const FrameMetadataRecord &record)
{
    if (m_pExtension == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin stream %u: no extension object for the metadata", GetStreamId());
        return;
    }
    // The IR stream's frames are the IR companion's.
    CIspSettingsQueue *queue = GetStreamId() == 4 ? m_pExtension->GetIr3AParams() : m_pExtension->Get3AParams();
    if (queue == nullptr)
        return;
    const IspFrameKey key = FrameSettingsKey(record);
    IspSettingsEntry *entry = nullptr;
    bool fellBack = false;
    const UINT32 index = queue->GetEntryForFrame(&key, &entry, &fellBack);
    if (index == kIspNoEntry || entry == nullptr)
        return;
    if (fellBack)
        ++m_metadataFallbacks;
    CaptureMetadataContext context = FrameMetadataContext(
        GetStreamId(), record.frameNumber, GetFormatId(), GetWidth(), GetHeight(),
        GetOwner() != nullptr ? static_cast<INT32>(GetOwner()->GetSettingCopy(125, 0) * 90) : 0, *entry, record.flags);
    // Raw frames of the one sensor that has them carry the frame's embedded-data block.
    BYTE embedded[kEmbeddedMetadataSize] = {};
    // The context will point at the local block above, not at a copy, so the block has to live
    // until WriteCaptureMetadata has returned.
    CAdvCI3A *controller = m_pExtension != nullptr ? m_pExtension->Get3AControl() : nullptr;
    const CAdvCISensorInfo *sensor = controller != nullptr ? &controller->GetSensorInfo() : nullptr;
    if (context.streamId == 3 && sensor != nullptr &&
        strncmp(sensor->sensorName, "TOBIIT301", sizeof(sensor->sensorName)) == 0)
    {
        const HRESULT embeddedHr = controller->GetEmbeddedDataBlock(record.frameNumber, embedded);
        if (SUCCEEDED(embeddedHr))
            context.embeddedData = embedded;
        else
            DmftTrace(DMFT_TRACE_WARNING, "CCaptureOutPin stream %u: no embedded-data block 0x%08x", GetStreamId(),
                      static_cast<unsigned>(embeddedHr));
    }
    // The faces the detector found on the frames of this stream, as the transform reads them.
    std::vector<AdvCIFaceResult> found;
    // Also referenced by pointer from the context, and so declared at function level instead of
    // inside the block that fills it.
    FaceResult faces[kMaxFaceRois] = {};
    if (m_pExtension != nullptr && m_pExtension->GetFaceResults(&found, 0, 0))
    {
        // The store takes at most kMaxFaceRois faces: of 14 found, the first 10 are written. The
        // initialiser below follows the member order of FaceRect, which is left, right, top,
        // bottom.
        context.faceCount = static_cast<UINT32>(std::min<size_t>(found.size(), kMaxFaceRois));
        for (UINT32 i = 0; i < context.faceCount; ++i)
            faces[i] = {found[i].reserved,
                        {static_cast<INT32>(found[i].left), static_cast<INT32>(found[i].right),
                         static_cast<INT32>(found[i].top), static_cast<INT32>(found[i].bottom)},
                        static_cast<INT32>(found[i].score)};
        context.faces = faces;
    }
    // A frame without scanline times still gets its other metadata, since this step reports no
    // failure.
    StoreScanlineTimes(queue, key, *entry, record, controller);
    if (SUCCEEDED(WriteCaptureMetadata(context, entry, pSample, nullptr, 0)))
        ++m_metadataWritten;
    // Comes last because the context and the writer use the entry up to here.
    queue->ReleaseEntry(index, &entry);
}

// Computes when the first and last sensor lines of the frame were read and stores both under the
// frame's key. It needs the controller for the line timing, and the owner's use case for the
// path's heights; without either it leaves the queue as it is.
void CCaptureOutPin::StoreScanlineTimes(CIspSettingsQueue *queue, const IspFrameKey &key, const IspSettingsEntry &entry,
                                        const FrameMetadataRecord &record, CAdvCI3A *controller)
{
    DriverStreamSettings settings = {};
    ScanlineGeometry geometry = {};
    if (controller == nullptr || GetOwner() == nullptr || !GetOwner()->GetUseCaseData(&settings) ||
        !ScanlineGeometryOf(GetStreamId(), settings, &geometry))
        return;
    const ka_ulo_ae_sensor_descriptor &sensor = controller->GetSensorDescriptor();
    LARGE_INTEGER frequency = {};
    QueryPerformanceFrequency(&frequency);
    ScanlineTiming timing = {};
    // The controller keeps the mode's pixel clock in MHz.
    timing.pixelClockHz = static_cast<UINT32>(std::lround(static_cast<double>(sensor.pixel_clock) * 1e6));
    // Line length over pixel clock gives the line time: 6,000 pixels at 600 MHz take 10
    // microseconds.
    timing.lineLength = sensor.line_length;
    timing.frequency = static_cast<UINT64>(frequency.QuadPart);
    timing.timestamp = record.timestamp;
    timing.exposureUs = entry.exposureTime;
    UINT64 first = 0, last = 0;
    if (!ComputeScanlineTimes(GetStreamId(), timing, geometry, &first, &last))
    {
        // A use case without the geometry (the simulated graph gives its output kernels none) gives every frame the
        // same answer: told once.
        if (m_scanlineTimesRefused++ == 0)
            DmftTrace(DMFT_TRACE_WARNING,
                      "CCaptureOutPin stream %u: no scanline times (line %u/%u Hz, OS output %u, cropper %u, GDC crop "
                      "%u/%u, PF output %u of %u)",
                      GetStreamId(), timing.lineLength, timing.pixelClockHz, geometry.osOutputHeight,
                      geometry.cropperHeight, geometry.gdcCropTop, geometry.gdcCropBottom, geometry.pfOutputHeight,
                      geometry.pfInputHeight);
        return;
    }
    // The four values are set together and only after a successful computation, so a refused frame
    // does not end up with a start time but no end time.
    queue->SetExposureStartTime(&key, first);
    queue->SetExposureEndTime(&key, last);
    queue->SetTimingWord(&key, 0);
    queue->SetTimingKind(&key, kScanlineDirectionTopDown);
    ++m_scanlineTimesStored;
}

// Puts a finished sample on the ready list and announces it to the client. Both unencoded frames
// and encoder output end here. The list takes its own reference, so the caller keeps and releases
// its own.
HRESULT CCaptureOutPin::DeliverReady(IMFSample *pSample)
{
    // Nothing is dropped from the ready list: frames stop flowing when the pools or the driver's buffers run out.
    EnterCriticalSection(&m_outputLock);
    HRESULT hr = S_OK;
    try
    {
        // The reference is added only after the insertion, so an exception from push_back leaves
        // the sample's count unchanged.
        m_ready.push_back(pSample);
        pSample->AddRef();
    }
    catch (...)
    {
        hr = E_OUTOFMEMORY;
    }
    LeaveCriticalSection(&m_outputLock);
    if (FAILED(hr))
        return hr;
    ++m_delivered;
    // Sent after the lock is left, and once for each sample, because a client of an asynchronous
    // transform asks for one output per METransformHaveOutput.
    if (GetOwner() != nullptr)
        hr = GetOwner()->QueueStreamStateEvent(METransformHaveOutput, GUID_NULL, GetStreamId());
    return hr;
}

// Takes one frame through all its steps. *pEndItem starts as true, so an early return also stops
// the work item from draining further queues; it turns false once post-processing has succeeded. A
// frame the encoder refuses therefore does not end the item, while a failed DeliverReady does.
HRESULT CCaptureOutPin::FinishFrame(IMFSample *pSample, UINT32 pipelineKind, bool *pEndItem)
{
    *pEndItem = true;
    // A reference of its own, since later steps may put another sample in the frame's place;
    // pSample's reference stays with the work item.
    ComPtr<IMFSample> frame = pSample;
    // The GPU steps take GPU frames: a frame the driver gave in CPU memory goes into a texture first, and the
    // texture's sample carries the frame on.
    if ((GetExternalTnrFlag() != 0 || m_chainFlags[3] != 0 || GetDualStreamRole() == 1) && GetOwner() != nullptr &&
        GetOwner()->GetSettingCopy(105, 0) != 0)
    {
        // The single reference travels through a raw pointer that EnsureGpuSample may exchange for
        // a texture sample. Attach takes back whichever sample came out, and does so before the
        // failure check so that the error path releases it too.
        IMFSample *gpu = frame.Detach();
        const HRESULT hr = EnsureGpuSample(&gpu);
        if (SUCCEEDED(hr) && gpu != pSample)
            ++m_gpuUploads;
        frame.Attach(gpu);
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin stream %u: GPU upload 0x%08x", GetStreamId(),
                      static_cast<unsigned>(hr));
            return hr;
        }
    }
    FrameMetadataRecord record = {};
    // A frame without a record is still processed and delivered, but gets no photo confirmation,
    // capture metadata or sample time, and m_frameNumber keeps the previous frame's number.
    const bool haveRecord = SUCCEEDED(ReadFrameMetadata(frame.Get(), &record));
    if (haveRecord)
        m_frameNumber = record.frameNumber;
    // The preview frame of a photo the application asked to confirm goes to its confirmation callback.
    if (haveRecord && IsPreview() && GetOwner() != nullptr && GetOwner()->IsPhotoConfirmationDue(record.frameNumber))
    {
        // The lock covers only taking a reference to the current type, so the confirmation
        // callback runs without m_pinLock held.
        EnterCriticalSection(&m_pinLock);
        ComPtr<IMFMediaType> type = m_pCurrentType;
        LeaveCriticalSection(&m_pinLock);
        const HRESULT hr = type != nullptr ? GetOwner()->ConfirmPhoto(record.frameNumber, type.Get(), frame.Get())
                                           : MF_E_TRANSFORM_TYPE_NOT_SET;
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin stream %u: photo confirmation of frame %u 0x%08x",
                      GetStreamId(), record.frameNumber, static_cast<unsigned>(hr));
            return hr;
        }
    }
    // While an HDR capture runs the frames wait: the rest of the queues go to the next work item.
    CAdvCIHDR *hdr = m_pExtension != nullptr ? m_pExtension->GetHdrControl() : nullptr;
    if (hdr != nullptr && hdr->IsEnabled() && hdr->IsCapturing())
    {
        // Success with *pEndItem still true: the work item stops without counting a failed frame,
        // and this frame is not delivered.
        ++m_hdrHeld;
        return S_OK;
    }
    // Effects and face detection see the frame as the pipeline made it, before the post-processing.
    RunEffects(frame.Get(), haveRecord ? record.flags & 1 : 0);
    // May put another sample into frame, which is why metadata and time are written after this
    // call and not to pSample.
    HRESULT hr = RunPostProcessing(frame, pipelineKind);
    if (FAILED(hr))
        return hr;
    // The capture metadata and the time go on the sample that is delivered.
    if (haveRecord)
        WriteFrameMetadata(frame.Get(), record);
    *pEndItem = false;
    if (frame == nullptr)
        return S_OK;
    if (haveRecord)
        frame->SetSampleTime(static_cast<LONGLONG>(record.timestamp));
    // An encoded video stream hands its frames to the encoder, whose output comes back through OnEncodedSample.
    if (GetStreamId() != 0 && IsEncodedStream() && m_pEncoder != nullptr)
    {
        // The added reference goes to the encoder along with the sample; the local pointer gives
        // up its own on return.
        frame->AddRef();
        return m_pEncoder->EnqueueSample(frame.Get());
    }
    hr = DeliverReady(frame.Get());
    *pEndItem = FAILED(hr);
    return hr;
}

// Runs one step by its mode index. A step that succeeds without an output sample leaves the frame
// as it was, and a failed step does not replace it either.
HRESULT CCaptureOutPin::RunPostProcessingStep(UINT32 mode, ComPtr<IMFSample> &frame)
{
    // The step's output replaces the frame; the rotation turns the frame in place and hands it back.
    ComPtr<IMFSample> processed;
    const HRESULT hr = ProcessSampleToOutput(processed.GetAddressOf(), frame.Get(), mode);
    if (SUCCEEDED(hr) && processed != nullptr)
        frame = processed;
    return hr;
}

// Applies the chosen steps according to the pipeline kind, then handles the dual-stream role: 1
// produces copies, 2 consumes them. With flags 0, 2 and 3 set, kinds 13 and 14 run all three,
// while other kinds run 0 and then 3. With only 2 and 3 set, those other kinds run 2 alone.
HRESULT CCaptureOutPin::RunPostProcessing(ComPtr<IMFSample> &frame, UINT32 pipelineKind)
{
    const UINT32 role = GetDualStreamRole();
    auto run = [this, &frame](UINT32 mode) { return RunPostProcessingStep(mode, frame); };
    HRESULT hr = S_OK;
    if (pipelineKind == 13 || pipelineKind == 14)
    {
        // Every chosen step in order; the scaled copy is the partner's, not a step of this stream's own.
        for (UINT32 mode = 0; mode < kPostProcModes && SUCCEEDED(hr); ++mode)
        {
            if (mode == 4 || m_chainFlags[mode] == 0)
                continue;
            if (mode == 2 && GetOwner() != nullptr && GetOwner()->IsStillOnTnrPath())
            {
                // The still pin's TNR took the session over.
                m_chainFlags[2] = 0;
                // The flag stays off for the following frames as well, until ChoosePostProcessing
                // sets it again.
                continue;
            }
            hr = run(mode);
        }
        // Here the partner's copy needs flag 4 as well as the role; the other branch goes by the
        // role alone.
        if (SUCCEEDED(hr) && m_chainFlags[4] != 0 && role == 1)
            PushScaledCopy(frame.Get());
    }
    else
    {
        // The first chosen step; after the rotation the GPU engine still zooms and flips the turned frame. The
        // scaled copy is the partner's, not a step of this stream's own, and a consumer of its partner's copies
        // processes nothing itself.
        UINT32 steps[2] = {}, count = 0;
        // Stops at the first chosen step, so with the one that may follow the rotation, two slots
        // are enough. For role 2 the loop does not start and the list stays empty.
        for (UINT32 mode = 0; mode < kPostProcModes && role != 2 && count == 0; ++mode)
            if (mode != 4 && m_chainFlags[mode] != 0)
                steps[count++] = mode;
        if (count == 1 && steps[0] == 0 && m_chainFlags[3] != 0)
            steps[count++] = 3;
        for (UINT32 i = 0; i < count && SUCCEEDED(hr); ++i)
            hr = run(steps[i]);
        if (SUCCEEDED(hr) && role == 1)
            PushScaledCopy(frame.Get());
    }
    if (FAILED(hr))
    {
        // The converted status goes up to OnCaptureAsyncCb, which tests it for a lost graphics
        // device.
        hr = GpuStepStatus(hr);
        DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin stream %u: post-processing of frame %u 0x%08x", GetStreamId(),
                  m_frameNumber, static_cast<unsigned>(hr));
        return hr;
    }
    // A consumer's frame is its partner's copy: without the copy there is no frame to deliver, and the frame it
    // came with is dropped (the work item ends, the failure traced).
    if (role == 2)
    {
        hr = TakePartnerCopy(frame);
        if (FAILED(hr))
            frame.Reset();
    }
    return hr;
}

// Runs after this stream's own steps, so the partner receives the processed picture. Push takes
// its own reference, and the local one ends with this function.
void CCaptureOutPin::PushScaledCopy(IMFSample *pSample)
{
    // The partner's frame is this one scaled to its size; a failure costs the partner its frame, not this pin.
    ComPtr<IMFSample> copy;
    HRESULT hr = AllocateOutputSample(pSample, copy.GetAddressOf(), 4, nullptr, TRUE);
    if (SUCCEEDED(hr))
        hr = PostProcess(pSample, copy.Get(), 4);
    if (SUCCEEDED(hr))
        hr = ExchangeScaledSample(copy.GetAddressOf(), 1);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin stream %u: scaled copy of frame %u 0x%08x", GetStreamId(),
                  m_frameNumber, static_cast<unsigned>(hr));
}

// Fetches the partner's copy for m_frameNumber and may spin in Pop for about kPopWaits
// milliseconds. Without rotation the copy becomes the frame; with rotation the frame stays the
// delivered sample and takes over only the copy's picture.
HRESULT CCaptureOutPin::TakePartnerCopy(ComPtr<IMFSample> &frame)
{
    // A copy that does not come in time leaves the frame as it came and fails.
    ComPtr<IMFSample> copy;
    HRESULT hr = ExchangeScaledSample(copy.GetAddressOf(), 2);
    if (SUCCEEDED(hr) && copy == nullptr)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
    {
        if (m_chainFlags[0] == 0)
        {
            // The copy goes out in the frame's place, with everything the frame carries.
            hr = CopySampleInfo(frame.Get(), copy.Get());
            if (SUCCEEDED(hr))
                frame = copy;
        }
        else
            hr = CopyNv12Frame(copy.Get(), frame.Get());
    }
    // Exactly one of the two counters rises per call, so their sum is the number of copies asked
    // for.
    ++(SUCCEEDED(hr) ? m_partnerCopies : m_partnerMisses);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CCaptureOutPin stream %u: no scaled copy of frame %u 0x%08x", GetStreamId(),
                  m_frameNumber, static_cast<unsigned>(hr));
    return hr;
}

// Decided by the stream's category attribute, not its id; a stream without the attribute counts as
// no preview.
bool CCaptureOutPin::IsPreview()
{
    GUID category = GUID_NULL;
    return SUCCEEDED(GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category)) && category == PINNAME_VIDEO_PREVIEW;
}

// Serves streams 0, 1 and 4 only. Failures are traced and go no further, so an effect cannot cost
// the stream a frame.
void CCaptureOutPin::RunEffects(IMFSample *pSample, UINT32 illumination)
{
    const UINT32 stream = GetStreamId();
    if (m_pExtension == nullptr || (stream != 0 && stream != 1 && stream != 4))
        return;
    // Secure mode keeps every frame from the effects.
    if (GetOwner() != nullptr && GetOwner()->GetSecurePinMask() != 0)
        return;
    HRESULT hr = S_OK;
    if (stream == 0)
    {
        // The RGB-IR test fixture's photo mode keeps its preview frames to itself.
        if (m_pExtension->IsDravoPhotoMode())
            return;
        // Zero when nothing was requested for this frame. The photo-mode return above comes first
        // and so leaves the pending requests in their list.
        const UINT64 value = TakePendingRequest(m_frameNumber);
        (void)m_pExtension->ProcessYoqaFrame(pSample, 0, static_cast<INT64>(value));
        hr = m_pExtension->RunFaceDetection(pSample, FaceFrameInfo{1, illumination, 0});
    }
    else if (stream == 1)
    {
        const UINT64 value = TakePendingRequest(m_frameNumber);
        (void)m_pExtension->ProcessYoqaFrame(pSample, 1, static_cast<INT64>(value));
        // In IR mode this stream runs detection only if face detection is enabled; outside IR mode
        // it always calls it.
        if (!m_pExtension->Is3AIrMode() || m_pExtension->IsFaceDetectionEnabled())
            hr = m_pExtension->RunFaceDetection(pSample, FaceFrameInfo{0, illumination, 0});
    }
    else
        hr = m_pExtension->RunFaceDetection(pSample, FaceFrameInfo{0, illumination, 1});
    // E_NOTIMPL is left out of the trace, which it would otherwise fill with a line per frame.
    if (FAILED(hr) && hr != E_NOTIMPL)
        DmftTrace(DMFT_TRACE_WARNING, "CCaptureOutPin stream %u: face detection 0x%08x", GetStreamId(),
                  static_cast<unsigned>(hr));
}

// Compares just the four tag bytes, so the tag needs no terminator.
bool CCaptureOutPin::IsEncodedStream() const
{
    return std::memcmp(m_frameFormat.formatTag, "H264", 4) == 0 || std::memcmp(m_frameFormat.formatTag, "HEVC", 4) == 0;
}

// Offers an H.264 and an HEVC type for each NV12 type of the pin. Three NV12 types give six coded
// ones, traced as three pairs. If the encoder cannot be initialised, m_encodedTypes stays false
// and a later call tries again.
HRESULT CCaptureOutPin::AddEncodedTypes()
{
    if (m_encodedTypes)
        return S_OK;
    if (m_pEncoder == nullptr)
        return E_OUTOFMEMORY;
    // Without an encoder to deliver them the coded types are not offered.
    HRESULT hr = m_pEncoder->Init();
    m_encoderConfigured = SUCCEEDED(hr);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CCaptureOutPin::AddEncodedTypes stream %u: no encoder 0x%08x", GetStreamId(),
                  static_cast<unsigned>(hr));
        return hr;
    }
    m_encodedTypes = true;
    // The NV12 types are collected first because AddMediaType below extends the same list that
    // this loop walks by index.
    std::vector<ComPtr<IMFMediaType>> nv12;
    for (UINT32 index = 0;; ++index)
    {
        ComPtr<IMFMediaType> type;
        if (FAILED(GetMediaTypeByIndex(index, type.GetAddressOf())) || type == nullptr)
            break;
        GUID subtype = GUID_NULL;
        if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_NV12)
            nv12.push_back(type);
    }
    for (const ComPtr<IMFMediaType> &type : nv12)
        for (const GUID *coded : {&MFVideoFormat_H264, &MFVideoFormat_HEVC})
        {
            ComPtr<IMFMediaType> copy;
            hr = MFCreateMediaType(copy.GetAddressOf());
            if (SUCCEEDED(hr))
                hr = type->CopyAllItems(copy.Get());
            if (SUCCEEDED(hr))
                hr = copy->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
            if (SUCCEEDED(hr))
                hr = copy->SetGUID(MF_MT_SUBTYPE, *coded);
            // Coded data has no rows of fixed length, so the stride copied from the NV12 type is
            // cleared.
            if (SUCCEEDED(hr))
                hr = copy->SetUINT32(MF_MT_DEFAULT_STRIDE, 0);
            UINT32 added = 0;
            if (SUCCEEDED(hr))
                hr = AddMediaType(&added, copy.Get());
            if (FAILED(hr))
                return hr;
        }
    DmftTrace(DMFT_TRACE_INFO, "CCaptureOutPin::AddEncodedTypes stream %u: %zu coded pairs", GetStreamId(),
              nv12.size());
    return S_OK;
}

// A mode the encoder does not support is replaced by 0. Without a configured encoder 0 is stored
// and the call still succeeds.
HRESULT CCaptureOutPin::SetStreamToGenMode(UINT32 mode)
{
    if (m_pEncoder == nullptr)
        return E_OUTOFMEMORY;
    m_streamToGenMode = m_encoderConfigured && m_pEncoder->IsModeSupported(mode) ? mode : 0;
    return m_encoderConfigured ? m_pEncoder->SetMode(m_streamToGenMode) : S_OK;
}

// Needs a successful AddEncodedTypes first, which sets m_encoderConfigured. The encoder's output
// is the pin's current type and its input the matching internal type.
HRESULT CCaptureOutPin::StartEncoder()
{
    if (m_pEncoder == nullptr || !m_encoderConfigured)
        return E_FAIL;
    ComPtr<IMFMediaType> current;
    HRESULT hr = getMediaType(current.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IMFMediaType> internal;
    internal.Attach(GetInternalMediaType(current.Get()));
    // The output type is set before the input type, the order Media Foundation video encoders
    // commonly require.
    hr = m_pEncoder->SetOutputTypeFrom(current.Get());
    if (SUCCEEDED(hr))
        hr = m_pEncoder->SetInputTypeFrom(internal.Get());
    if (SUCCEEDED(hr))
        hr = m_pEncoder->Start(nullptr);
    DmftTrace(SUCCEEDED(hr) ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR, "CCaptureOutPin::StartEncoder stream %u 0x%08x",
              GetStreamId(), static_cast<unsigned>(hr));
    return hr;
}

HRESULT CCaptureOutPin::StopEncoder()
{
    return m_pEncoder != nullptr ? m_pEncoder->Stop() : S_OK;
}

// Goes straight to the ready list: effects, post-processing and metadata were already applied to
// the frame before it was encoded.
void CCaptureOutPin::OnEncodedSample(IMFSample *pSample)
{
    if (pSample == nullptr)
        return;
    const HRESULT hr = DeliverReady(pSample);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin::OnEncodedSample stream %u 0x%08x", GetStreamId(),
                  static_cast<unsigned>(hr));
}

// The context is the pin pointer given to the encoder in the constructor.
void CCaptureOutPin::EncodedSampleCallback(void *context, IMFSample *pSample)
{
    static_cast<CCaptureOutPin *>(context)->OnEncodedSample(pSample);
}

// The body of a work item: takes at most one sample from each input queue, finishes it and then
// ends the item. hr holds the status of the last frame handled, and this is what the trace, the
// lost-device check and the return value use.
HRESULT CCaptureOutPin::OnCaptureAsyncCb(IMFAsyncResult *pResult)
{
    // A result other than the one QueueOutputWork submits is ignored before any count is given
    // back.
    if (pResult == nullptr || pResult != m_spWorkResult.Get())
        return S_OK;
    // Read once, so that the long-running mark set here is certain to be cleared below even if the
    // setting changes meanwhile.
    const UINT32 deadlineDriven = GetOwner() != nullptr ? GetOwner()->GetSettingCopy(128, 0) : 0;
    if ((deadlineDriven & kDeadlineDrivenBit) != 0)
        RtwqSetLongRunning(m_workQueue, TRUE);

    const UINT32 pipelineKind = GetOwner() != nullptr ? GetOwner()->GetPipelineKind() : 0;
    HRESULT hr = S_OK;
    for (UINT32 i = 0; HasInputQueue(i); ++i)
    {
        IMFSample *sample = DequeueInput(i);
        if (sample == nullptr)
            continue;
        bool endItem = false;
        hr = FinishFrame(sample, pipelineKind, &endItem);
        // The ready list holds its own reference; the work item's goes.
        sample->Release();
        if (FAILED(hr))
            ++m_failedFrames;
        if (endItem)
            break;
    }
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CCaptureOutPin::OnCaptureAsyncCb stream %u 0x%08x", GetStreamId(),
                  static_cast<unsigned>(hr));
    if (IsGraphicsDeviceLost(hr) && GetOwner() != nullptr)
        GetOwner()->OnGraphicsDeviceLost(hr);

    if ((deadlineDriven & kDeadlineDrivenBit) != 0)
    {
        // The latest input time plus 97.2 ms, both in 100-ns units.
        const LONGLONG deadline =
            static_cast<LONGLONG>(GetOwner() != nullptr ? GetOwner()->GetLatestInputTime() : 0) + kDeadlineAfterInput;
        HANDLE request = nullptr;
        if (SUCCEEDED(RtwqSetDeadline(m_workQueue, deadline, &request)))
        {
            // The old deadline is cancelled only after the new one is in place; if setting the new
            // one fails, the old one stays in force.
            if (m_deadline != nullptr)
                RtwqCancelDeadline(m_deadline);
            m_deadline = request;
        }
        RtwqSetLongRunning(m_workQueue, FALSE);
    }
    // Gives back what QueueOutputWork took for the item, after which the pin may go away. No
    // member may be used beyond this point; hr is a local.
    EndWorkItem();
    return hr;
}

// Appends without sorting, so requests must be added in ascending frame order for
// TakePendingRequest to find them.
bool CCaptureOutPin::AddPendingRequest(UINT32 frameNumber, UINT64 value)
{
    EnterCriticalSection(&m_pendingLock);
    m_pending.push_back({value, static_cast<INT32>(frameNumber)});
    LeaveCriticalSection(&m_pendingLock);
    return true;
}

// Removes the request for this frame and all older ones. With 4, 6 and 9 pending, frame 6 discards
// 4, returns the value of 6 and leaves 9; frame 7 would discard both 4 and 6 and return 0.
UINT64 CCaptureOutPin::TakePendingRequest(UINT32 frameNumber)
{
    UINT64 value = 0;
    EnterCriticalSection(&m_pendingLock);
    while (!m_pending.empty())
    {
        const PendingFrame front = m_pending.front();
        // The number is stored signed and cast back here, which restores the original unsigned
        // value for the comparison.
        if (static_cast<UINT32>(front.frameNumber) > frameNumber)
            break;
        m_pending.pop_front();
        if (static_cast<UINT32>(front.frameNumber) == frameNumber)
        {
            value = front.value;
            break;
        }
    }
    LeaveCriticalSection(&m_pendingLock);
    return value;
}

// Operation 1 pushes *ppSample and 2 pops into it, both under m_frameNumber, so the two pins must
// see the same numbers for the same frame. Other operations succeed without touching the sample,
// even if no exchange is set.
HRESULT CCaptureOutPin::ExchangeScaledSample(IMFSample **ppSample, UINT32 operation)
{
    if (operation != 1 && operation != 2)
        return S_OK;
    if (m_pExchange == nullptr || ppSample == nullptr)
        return E_POINTER;
    if (operation == 1)
        return m_pExchange->Push(m_frameNumber, *ppSample);
    return m_pExchange->Pop(m_frameNumber, ppSample);
}

// Copies the template with all its attributes and then overwrites those that depend on format or
// size. Only NV12 and YUY2 are built. *ppType is null on failure once the pointer checks have
// passed.
HRESULT CCaptureOutPin::MakeUncompressedType(IMFMediaType *pTemplate, UINT32 formatId, UINT32 width, UINT32 height,
                                             IMFMediaType **ppType)
{
    if (pTemplate == nullptr || ppType == nullptr)
        return E_POINTER;
    *ppType = nullptr;
    if (width == 0 || height == 0)
        return E_INVALIDARG;
    if (formatId != FRAME_FORMAT_NV12 && formatId != FRAME_FORMAT_YUY2)
        return E_NOTIMPL;
    const bool nv12 = formatId == FRAME_FORMAT_NV12;
    ComPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = pTemplate->CopyAllItems(type.Get());
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_SUBTYPE, nv12 ? MFVideoFormat_NV12 : MFVideoFormat_YUY2);
    // The frame size is one 64-bit value with the width in the upper half and the height in the
    // lower.
    if (SUCCEEDED(hr))
        hr = type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    // Depends on size and format only, not on the frame rate in the template: 1920 x 1080 in NV12
    // gives 746,496,000.
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AVG_BITRATE, width * height * (nv12 ? 360 : 480));
    // NV12 has one luma byte per pixel in a row, YUY2 two bytes per pixel.
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_DEFAULT_STRIDE, nv12 ? width : 2 * width);
    // NV12 adds a half-height chroma plane to the luma: 1920 x 1080 takes 3,110,400 bytes, against
    // 4,147,200 in YUY2.
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_SAMPLE_SIZE, nv12 ? width * height * 3 / 2 : 2 * width * height);
    if (SUCCEEDED(hr))
        *ppType = type.Detach();
    return hr;
}
