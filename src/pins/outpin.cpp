/*
 * Carries samples through an output stream, from queues kept per input stream to the ready list
 * that ProcessOutput serves, and supplies the pooled samples that frames are processed into.
 * Enqueue and ProcessOutput first ask the current state object whether samples may pass.
 * StartStreaming and StopStreaming both go through ChangeMediaTypeEx, which closes and flushes the
 * pin around the owner's change of type and state. m_outputLock guards the queues and lists,
 * m_poolLock the sample pools and the upload texture, and m_pinLock the switches of state and
 * type.
 */
#include "pins/outpin.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "encoding/mfutils.h"
#include "features/AdvCIExtControl.h"
#include "pins/bufferlock.h"
#include "pins/buffertexture.h"
#include "pins/gfxdevice.h"
#include "pins/gfxpelox.h"
#include "pins/imageoutpin.h"
#include "pins/inpin.h"

#include <cstring>
#include <new>

namespace
{

// Rows are the current state, columns the requested one. From 0, 1 or 2 the request is granted as
// it stands, while row 3 leads back to 3. ChangeMediaTypeEx refuses 3 on either side before it
// looks here.
constexpr UINT32 kTransitions[4][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {3, 3, 3, 3}};

// Rounds up to a multiple of 16: 1080 becomes 1088 and 1920 stays 1920.
UINT32 AlignUp16(UINT32 v)
{
    return (v + 15) & ~15u;
}

// Each queued sample carries the queue's reference and the one the input pin took for it: both go.
void DrainQueue(CSampleQueue *queue)
{
    IMFSample *sample = nullptr;
    while (queue->Dequeue(&sample) != 0)
        sample->Release();
}

} // namespace

// Slots 0, 1 and 3 hold separate closed-state objects, which lets StopStreaming tell a stopped pin
// from a paused one by pointer. The pin starts in slot 0. A failed allocation leaves a null slot,
// which SetState skips.
COutPin::COutPin(UINT32 streamId, IPinOwner *pOwner, IKsControl *pControl, CAdvCIExtControl *pExtension,
                 UINT32 ownQueue)
    : CBasePin(streamId, pOwner, pExtension), m_ownQueue(ownQueue)
{
    InitializeCriticalSection(&m_outputLock);
    InitializeCriticalSection(&m_pendingLock);
    InitializeCriticalSection(&m_poolLock);
    m_states[0] = new (std::nothrow) CPinClosedState();
    m_states[1] = new (std::nothrow) CPinClosedState();
    m_states[2] = new (std::nothrow) CPinOpenState(this);
    m_states[3] = new (std::nothrow) CPinClosedState();
    if (m_states[0] == nullptr || m_states[1] == nullptr || m_states[2] == nullptr || m_states[3] == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "COutPin stream %u: no state objects (0x%08x)", streamId,
                  static_cast<unsigned>(E_OUTOFMEMORY));
    m_pCurrentState = m_states[0];
    m_vppUse[0] = 1;
    m_vppUse[4] = 1;
    if (pOwner != nullptr)
        m_rotationEnabled = pOwner->GetSettingCopy(124, 0);
    SetKsControl(pControl);
    ComPtr<IMFAttributes> store;
    if (SUCCEEDED(MFCreateAttributes(store.ReleaseAndGetAddressOf(), 3)))
    {
        store->SetUINT32(MFT_SUPPORT_DYNAMIC_FORMAT_CHANGE, 1);
        store->SetString(MFT_ENUM_HARDWARE_URL_Attribute, L"Sample_CameraExtensionMft");
        store->SetUINT32(MF_TRANSFORM_ASYNC, 1);
        SetInnerAttributes(store.Get());
    }
}

// The locks go last because ReleaseSamplePools and the clearing of m_pending still enter them. The
// pin gives up its own references here; a sample held elsewhere outlives it.
COutPin::~COutPin()
{
    for (CSampleQueue *queue : m_inputQueues)
    {
        DrainQueue(queue);
        delete queue;
    }
    m_inputQueues.clear();
    for (CPinState *state : m_states)
        delete state;
    for (IMFSample *sample : m_stillList)
        sample->Release();
    SafeRelease(m_pHeldStill);
    EnterCriticalSection(&m_pendingLock);
    m_pending.clear();
    LeaveCriticalSection(&m_pendingLock);
    for (IMFSample *sample : m_ready)
        sample->Release();
    ReleaseSamplePools(kAllPools);
    DestroyVpps();
    DeleteCriticalSection(&m_poolLock);
    DeleteCriticalSection(&m_pendingLock);
    DeleteCriticalSection(&m_outputLock);
}

UINT32 COutPin::GetState()
{
    CPinState *state = m_pCurrentState.load();
    return state != nullptr ? state->GetStateId() : 0;
}

// The old state is read and the new one stored under one hold of m_pinLock, so concurrent callers
// each get the state they replaced. A value of 4 or more, or an empty slot, changes nothing.
UINT32 COutPin::SetState(UINT32 state)
{
    EnterCriticalSection(&m_pinLock);
    const UINT32 previous = GetState();
    if (state < 4 && m_states[state] != nullptr)
        m_pCurrentState = m_states[state];
    LeaveCriticalSection(&m_pinLock);
    return previous;
}

// The state check and the queueing happen under one hold of m_outputLock. Flush takes the same
// lock, so a sample let in just before a state switch is already queued when Flush empties the
// queues. While m_mediaTypeSet is 0, before ChangeMediaTypeEx has set it, samples are refused with
// MF_E_NOTACCEPTING.
HRESULT COutPin::Enqueue(IMFSample *pSample, CInPin *pInputPin)
{
    EnterCriticalSection(&m_outputLock);
    CPinState *state = m_pCurrentState.load();
    HRESULT hr = state != nullptr ? state->Check() : DMFT_E_PIN_NOT_RUNNING;
    if (SUCCEEDED(hr) && m_mediaTypeSet == 0)
        hr = MF_E_NOTACCEPTING;
    if (SUCCEEDED(hr))
        hr = AddSample(pSample, pInputPin);
    LeaveCriticalSection(&m_outputLock);
    return hr;
}

// Puts the sample in each queue made for the input pin's stream id, tagged with the addresses of
// both pins. S_OK also comes back when no queue matches, so the result does not show that the
// sample was queued. Enqueue calls this with m_outputLock held, which protects the walk over the
// queues.
HRESULT COutPin::AddSample(IMFSample *pSample, CInPin *pInputPin)
{
    if (pSample == nullptr || pInputPin == nullptr)
        return E_POINTER;
    for (CSampleQueue *queue : m_inputQueues)
    {
        if (queue->GetInputStreamId() != pInputPin->GetStreamId())
            continue;
        pSample->SetUINT64(DMFT_SAMPLE_INPUT_PIN_TAG, reinterpret_cast<UINT64>(pInputPin));
        pSample->SetUINT64(DMFT_SAMPLE_OUTPUT_PIN_TAG, reinterpret_cast<UINT64>(this));
        if (FAILED(queue->Enqueue(pSample)))
            DmftTrace(DMFT_TRACE_ERROR, "COutPin::AddSample stream %u: queue cannot grow", GetStreamId());
    }
    return S_OK;
}

// An empty ready list is not an error: S_OK goes back with the NO_SAMPLE status and a null sample.
// Otherwise the list's reference passes to the caller, who has to release it.
HRESULT COutPin::ProcessOutput(DWORD, MFT_OUTPUT_DATA_BUFFER *pOutputBuffer, DWORD *)
{
    if (pOutputBuffer == nullptr)
        return E_POINTER;
    pOutputBuffer->dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
    pOutputBuffer->pSample = nullptr;
    CPinState *state = m_pCurrentState.load();
    HRESULT hr = state != nullptr ? state->Check() : DMFT_E_PIN_NOT_RUNNING;
    if (FAILED(hr))
        return hr;
    IMFSample *sample = nullptr;
    EnterCriticalSection(&m_outputLock);
    if (!m_ready.empty())
    {
        sample = m_ready.front();
        m_ready.pop_front();
    }
    LeaveCriticalSection(&m_outputLock);
    if (sample == nullptr)
        return S_OK;
    // GetSampleTime fails when no time was ever set, so a time given earlier is kept and just an
    // untimed sample gets the system time.
    LONGLONG time = 0;
    if (FAILED(sample->GetSampleTime(&time)))
        sample->SetSampleTime(MFGetSystemTime());
    // The exchange reads and clears the flag in one step, so a single sample carries the
    // discontinuity mark even if two threads pull output at once.
    if (InterlockedExchange(&m_firstSample, 0u) != 0)
        sample->SetUINT32(MFSampleExtension_Discontinuity, 1);
    // The pin-address tags are the process's own; an application never sees them.
    sample->DeleteItem(DMFT_SAMPLE_INPUT_PIN_TAG);
    sample->DeleteItem(DMFT_SAMPLE_OUTPUT_PIN_TAG);
    pOutputBuffer->pSample = sample;
    pOutputBuffer->dwStatus = 0;
    return S_OK;
}

HRESULT COutPin::ChoosePostProcessing()
{
    return S_OK;
}

HRESULT COutPin::StopPostProcessing()
{
    return S_OK;
}

void COutPin::ResetFrameNumber()
{
    m_frameNumber = 0;
}

// E_NOTIMPL tells the caller that this class has no output work of its own to queue.
HRESULT COutPin::QueueOutputWork()
{
    return E_NOTIMPL;
}

// A null pointer leaves the recorded format as it was; ClearFrameFormat is the way to reset it.
void COutPin::SetFrameFormat(const FrameFormatInfo *pInfo)
{
    if (pInfo != nullptr)
        m_frameFormat = *pInfo;
}

// Succeeds without doing anything, so StartStreaming can call it for an encoded format without
// checking for an encoder.
HRESULT COutPin::StartEncoder()
{
    return S_OK;
}

HRESULT COutPin::StopEncoder()
{
    return S_OK;
}

// The queue is allocated before the lock is taken. If the vector cannot grow, push_back throws
// with the vector unchanged, and the queue is deleted here because nothing else points to it.
HRESULT COutPin::AddInputQueue(UINT32 inputStreamId)
{
    auto *queue = new (std::nothrow) CSampleQueue(inputStreamId);
    if (queue == nullptr)
        return E_OUTOFMEMORY;
    EnterCriticalSection(&m_outputLock);
    HRESULT hr = S_OK;
    try
    {
        m_inputQueues.push_back(queue);
    }
    catch (...)
    {
        hr = HResultFromCurrentException();
        delete queue;
    }
    LeaveCriticalSection(&m_outputLock);
    return hr;
}

void COutPin::ClearFrameFormat()
{
    m_frameFormat = FrameFormatInfo{};
}

void COutPin::GetFrameRateInfo(FrameFormatInfo *pInfo) const
{
    if (pInfo != nullptr)
        *pInfo = m_frameFormat;
}

// Runs the whole change of type and state. Going up, say 0 to 2, the pin is switched to slot 3 and
// flushed before the owner acts. Going down or staying level, say 2 to 0, that happens after the
// owner has agreed, so a refusal then leaves the pin's state and samples as they were. A null type
// skips the lookup and changes the state alone.
HRESULT COutPin::ChangeMediaTypeEx(IMFMediaType *pMediaType, UINT32 requestedState)
{
    ComPtr<IMFMediaType> full;
    if (pMediaType != nullptr)
    {
        // A type that GetMediaTypeAt cannot resolve is refused before the pin's state or samples
        // are touched.
        if (!GetMediaTypeAt(pMediaType, full.ReleaseAndGetAddressOf(), nullptr) || full == nullptr)
            return MF_E_INVALIDMEDIATYPE;
        TraceMediaType(pMediaType, "param");
        TraceMediaType(full.Get(), "full");
    }
    const UINT32 current = GetState();
    if (requestedState >= 3 || current >= 3)
    {
        DmftTrace(DMFT_TRACE_ERROR, "COutPin::ChangeMediaTypeEx stream %u: state %u requested in %u", GetStreamId(),
                  requestedState, current);
        return MF_E_INVALIDMEDIATYPE;
    }
    const UINT32 next = kTransitions[current][requestedState];
    const bool rising = next > current && next != 3;
    if (rising)
    {
        // The state is switched before the flush. In the other order a sample could be queued
        // between the two steps and survive into the new format.
        SetState(3);
        Flush();
    }
    if (GetOwner() != nullptr)
    {
        // The owner takes a reference of its own over.
        if (full != nullptr)
            full->AddRef();
        const HRESULT hr =
            GetOwner()->ChangeMediaTypeEx(GetStreamId(), full.Get(), static_cast<DeviceStreamState>(next));
        if (FAILED(hr))
            return hr;
    }
    if (!rising)
    {
        SetState(3);
        Flush();
    }
    // A YUY2 or JPEG pin keeps the type the transform's output state change gave it (the application's type, where
    // the pipeline's is another); every other pin takes the pipeline's full type and its size.
    const UINT32 format = GetFormatId();
    if (full != nullptr && format != 6 && format != 7)
    {
        EnterCriticalSection(&m_pinLock);
        // Detach hands over the reference that full holds, so it is not released a second time on
        // return.
        SetCurrentMediaType(full.Detach(), nullptr);
        LeaveCriticalSection(&m_pinLock);
    }
    SetState(next);
    m_mediaTypeSet = 1;
    if (GetOwner() != nullptr)
        GetOwner()->QueueStreamStateEvent(MEUnknown, DMFT_OUTPUT_TYPE_CHANGED_EVENT, GetStreamId());
    // ProcessOutput marks the next sample it hands out as a discontinuity, since the frames before
    // it belong to the old type.
    SetFirstSample(1);
    RequestTnrReset();
    return S_OK;
}

// The ready and still lists are swapped into locals under the lock and released after it, so the
// last release of those samples does not run while m_outputLock is held. m_pendingLock is taken
// inside m_outputLock; code that needs both has to keep this order or risk a deadlock.
HRESULT COutPin::Flush()
{
    std::list<IMFSample *> ready;
    std::vector<IMFSample *> still;
    IMFSample *held = nullptr;
    EnterCriticalSection(&m_outputLock);
    for (CSampleQueue *queue : m_inputQueues)
        DrainQueue(queue);
    still.swap(m_stillList);
    EnterCriticalSection(&m_pendingLock);
    m_pending.clear();
    LeaveCriticalSection(&m_pendingLock);
    ready.swap(m_ready);
    held = m_pHeldStill;
    m_pHeldStill = nullptr;
    LeaveCriticalSection(&m_outputLock);
    for (IMFSample *sample : ready)
        sample->Release();
    for (IMFSample *sample : still)
        sample->Release();
    SafeRelease(held);
    return S_OK;
}

// Picks the type the pipeline runs with for the type the application sees: NV12 for H264 or HEVC
// capture when setting 51 is not 15, and NV12 of the same size for JPEG stills. Without a matching
// NV12 type the given one is returned. The result carries a reference that the caller has to
// release; null gives null.
IMFMediaType *COutPin::GetInternalMediaType(IMFMediaType *pMediaType)
{
    if (pMediaType == nullptr)
        return nullptr;
    IMFMediaType *result = pMediaType;
    GUID category = GUID_NULL;
    if (SUCCEEDED(GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category)))
    {
        const UINT32 format = MediaTypeToFrameFormat(pMediaType, TRUE);
        const UINT32 encoderMode = GetOwner() != nullptr ? GetOwner()->GetSettingCopy(51, 15) : 15;
        if (category == PINNAME_VIDEO_CAPTURE && encoderMode != 15 &&
            (format == FRAME_FORMAT_H264 || format == FRAME_FORMAT_HEVC))
        {
            // Both attributes pack two 32-bit values, width above height and numerator above
            // denominator. For 1920x1080 the high half is 1920 and the low half 1080.
            UINT64 size = 0, rate = 0;
            pMediaType->GetUINT64(MF_MT_FRAME_SIZE, &size);
            pMediaType->GetUINT64(MF_MT_FRAME_RATE, &rate);
            if (IMFMediaType *nv12 = FindNv12MediaType(static_cast<UINT32>(size >> 32), static_cast<UINT32>(size),
                                                       static_cast<UINT32>(rate >> 32), static_cast<UINT32>(rate)))
                result = nv12;
        }
        else if (category == PINNAME_IMAGE && format == FRAME_FORMAT_JPEG)
        {
            if (IMFMediaType *nv12 = FindNv12MediaTypeOfSize(pMediaType))
                result = nv12;
        }
    }
    result->AddRef();
    return result;
}

// A pin with no current type gives false, and one already in state 2 gives true with nothing done.
// The encoder is started and the owner told of the format before ChangeMediaTypeEx opens the pin,
// so both steps are over when samples begin to flow.
bool COutPin::StartStreaming()
{
    ComPtr<IMFMediaType> current;
    if (FAILED(getMediaType(current.ReleaseAndGetAddressOf())))
        return false;
    ComPtr<IMFMediaType> internal;
    internal.Attach(GetInternalMediaType(current.Get()));
    if (GetState() == 2)
        return true;
    // The tag is compared over exactly four bytes, so it needs no terminator.
    if (GetStreamId() == 1 &&
        (std::memcmp(m_frameFormat.formatTag, "H264", 4) == 0 || std::memcmp(m_frameFormat.formatTag, "HEVC", 4) == 0))
        StartEncoder();
    // The stream's format as it starts: the current type may have been adopted without its figures.
    const UINT32 format = MediaTypeToFrameFormat(current.Get(), TRUE);
    UINT64 size = 0;
    current->GetUINT64(MF_MT_FRAME_SIZE, &size);
    if (GetStreamId() == 2)
    {
        // The still pipeline's PSYS metadata buffers hold one NV12 frame of the still size.
        m_stillBufferWidth = m_width;
        m_stillBufferHeight = m_height;
        // Computed in 64 bits so that a large frame is not cut to 32 bits before the range check.
        // A 1920x1080 still gives 3110400 bytes; a zero size, or one that does not fit in 32 bits,
        // allocates nothing.
        const UINT64 bytes = static_cast<UINT64>(m_stillBufferWidth) * m_stillBufferHeight * 3 / 2;
        if (bytes > 0 && bytes <= 0xFFFFFFFFull)
            if (auto *still = dynamic_cast<CImageOutPin *>(this))
                still->AllocateMetaBuffers(static_cast<UINT32>(bytes));
    }
    // The high half of the packed size is the width. A JPEG still 1920 wide gives 1; one 3264
    // wide, or a still in another format, gives 0.
    if (GetStreamId() == 2 && GetOwner() != nullptr)
        GetOwner()->SetDriverStreamValue(format == FRAME_FORMAT_JPEG && (size >> 32) != 3264 ? 1 : 0);
    if (GetStreamId() == 1 && GetOwner() != nullptr)
        GetOwner()->SetDriverVideoFlag(
            format == FRAME_FORMAT_NV12 || format == FRAME_FORMAT_H264 || format == FRAME_FORMAT_HEVC ? 1 : 0);
    ChangeMediaTypeEx(internal.Get(), 2);
    HandSurfaceLayoutTo3A(QuerySurfaceLayout(GetStreamId()));
    if (Get3AControl() != nullptr)
        Get3AControl()->UpdateFrameFormat();
    return true;
}

// Takes down what StartStreaming set up. If the current type cannot be read, internal stays null
// and ChangeMediaTypeEx lowers the state without a type. The pools are released after that call,
// so the pin has been closed and flushed by the time its samples go.
void COutPin::StopStreaming()
{
    // A paused pin reports the closed state as a stopped one does, yet its input still stands paused and it holds
    // its pools and the still pipeline's buffers: only a pin already stopped has nothing to stop.
    if (m_pCurrentState.load() == m_states[0])
        return;
    ComPtr<IMFMediaType> current, internal;
    if (SUCCEEDED(getMediaType(current.ReleaseAndGetAddressOf())))
        internal.Attach(GetInternalMediaType(current.Get()));
    ChangeMediaTypeEx(internal.Get(), 0);
    ReleaseSamplePools(kAllPools);
    if (GetStreamId() == 2)
        if (auto *still = dynamic_cast<CImageOutPin *>(this))
            still->ReleaseMetaBuffers();
    if (GetStreamId() == 1 &&
        (std::memcmp(m_frameFormat.formatTag, "H264", 4) == 0 || std::memcmp(m_frameFormat.formatTag, "HEVC", 4) == 0))
        StopEncoder();
}

// Takes the samples out under the lock and releases them afterwards. A mode below kPostProcModes
// empties that mode's pool, kAllPools also takes the upload pool and the staging texture, and
// another value does nothing. A sample still held elsewhere lives on until its last holder lets
// go.
void COutPin::ReleaseSamplePools(UINT32 mode)
{
    std::vector<IMFSample *> released;
    ID3D11Texture2D *staging = nullptr;
    // The pool lock keeps a release from pulling samples out from under a frame in work.
    EnterCriticalSection(&m_poolLock);
    if (mode < kPostProcModes)
    {
        released.swap(m_pools[mode]);
    }
    else if (mode == kAllPools)
    {
        for (auto &pool : m_pools)
        {
            released.insert(released.end(), pool.begin(), pool.end());
            pool.clear();
        }
        released.insert(released.end(), m_gpuUploadPool.begin(), m_gpuUploadPool.end());
        m_gpuUploadPool.clear();
        staging = m_pUploadStaging;
        m_pUploadStaging = nullptr;
    }
    LeaveCriticalSection(&m_poolLock);
    for (IMFSample *sample : released)
        sample->Release();
    SafeRelease(staging);
}

// A sample whose first buffer cannot be fetched gives false and so counts as one in CPU memory.
bool COutPin::OnTexture(IMFSample *pSample)
{
    ComPtr<IMFMediaBuffer> buffer;
    return SUCCEEDED(pSample->GetBufferByIndex(0, buffer.GetAddressOf())) && TextureOf(buffer.Get()) != nullptr;
}

// Finds a sample nobody else holds. The pool keeps one reference, so an AddRef that returns 2
// means the sample was idle, and the added reference becomes the caller's. At 3 or more it is in
// use and the reference is given back. Callers hold m_poolLock; without it, two searches could
// raise the count of the same idle sample and both pass it over.
IMFSample *COutPin::ReuseFromPool(std::vector<IMFSample *> &pool)
{
    for (IMFSample *sample : pool)
    {
        if (sample->AddRef() == 2)
            return sample;
        sample->Release();
    }
    return nullptr;
}

CMediaBufferCache *COutPin::GetBufferCache() const
{
    return m_pExtension != nullptr ? m_pExtension->GetMediaBufferCache() : nullptr;
}

// Gives the caller a pooled sample of the input's kind: a texture if the input is one, otherwise a
// memory buffer. An idle sample is reused without comparing its size with the pin's; StopStreaming
// empties the pools between runs. The caller gets a reference of its own, and releasing it is what
// makes the sample idle again.
HRESULT COutPin::AllocateOutputSample(IMFSample *pInSample, IMFSample **ppSample, UINT32 mode, ID3D11Device *pDevice,
                                      BOOL useScaledSize)
{
    if (pInSample == nullptr || ppSample == nullptr)
        return E_POINTER;
    *ppSample = nullptr;
    if (mode >= kPostProcModes)
        return E_INVALIDARG;
    const UINT32 width = useScaledSize ? m_scaledWidth : m_width;
    const UINT32 height = useScaledSize ? m_scaledHeight : m_height;
    if (width == 0 || height == 0)
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    const bool yuy2 = m_formatId == FRAME_FORMAT_YUY2;

    // A mode's pool holds frames of one kind: when the frames move between CPU memory and textures (the GPU upload
    // switched on or off for the pin), the samples of the other kind go; those held elsewhere stay valid.
    EnterCriticalSection(&m_poolLock);
    // The first sample speaks for the whole pool. The lock is dropped before ReleaseSamplePools so
    // that the samples are let go outside it.
    const bool otherKind = !m_pools[mode].empty() && OnTexture(m_pools[mode].front()) != OnTexture(pInSample);
    LeaveCriticalSection(&m_poolLock);
    if (otherKind)
        ReleaseSamplePools(mode);

    EnterCriticalSection(&m_poolLock);
    HRESULT hr = S_OK;
    std::vector<IMFSample *> &pool = m_pools[mode];
    if (IMFSample *reused = ReuseFromPool(pool))
    {
        *ppSample = reused;
        LeaveCriticalSection(&m_poolLock);
        return S_OK;
    }
    // The cap bounds memory: with kMaxPoolSamples samples all in use, the call fails with E_FAIL
    // instead of waiting for one to come back.
    if (pool.size() >= kMaxPoolSamples)
    {
        LeaveCriticalSection(&m_poolLock);
        return E_FAIL;
    }
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> inBuffer, outBuffer;
    hr = MFCreateSample(sample.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = pInSample->GetBufferByIndex(0, inBuffer.ReleaseAndGetAddressOf());
    ComPtr<ID3D11Texture2D> inTexture = SUCCEEDED(hr) ? TextureOf(inBuffer.Get()) : nullptr;
    UINT32 length = 0;
    if (SUCCEEDED(hr) && inTexture != nullptr)
    {
        D3D11_TEXTURE2D_DESC inDesc{};
        inTexture->GetDesc(&inDesc);
        auto setting = [this](UINT32 id) { return GetOwner() != nullptr ? GetOwner()->GetSettingCopy(id, 0) : 0; };
        // Under these settings, or in mode 2, the texture keeps the frame's exact height, so 1080
        // rows stay 1080; otherwise they become 1088. The width is aligned either way.
        const bool keepHeight =
            setting(99) == 10 || setting(99) == 11 || setting(102) == 1 || setting(103) != 0 || mode == 2;
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = AlignUp16(width);
        desc.Height = keepHeight ? height : AlignUp16(height);
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE;
        desc.Format = yuy2 ? DXGI_FORMAT_YUY2 : inDesc.Format;
        // The caller's device is preferred over the owner's. With neither, the call fails with
        // E_POINTER.
        ID3D11Device *device =
            pDevice != nullptr ? pDevice : (GetOwner() != nullptr ? GetOwner()->GetD3D11Device() : nullptr);
        ComPtr<ID3D11Texture2D> texture;
        if (device == nullptr)
            hr = E_POINTER;
        else
            hr = device->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr))
            hr = MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, FALSE,
                                           outBuffer.ReleaseAndGetAddressOf());
        // The recorded length counts the frame itself and not the aligned texture: 1920x1080 gives
        // 3110400 bytes in NV12 and 4147200 in YUY2.
        length = yuy2 ? width * height * 2 : width * height * 3 / 2;
    }
    else if (SUCCEEDED(hr))
    {
        // In CPU memory the aligned width does count towards the length: an NV12 frame of
        // 1366x1080 uses rows of 1376 bytes and 2229120 bytes in all. An input that offers
        // IMF2DBuffer gets a 2D buffer as its counterpart, a plain one gets a flat block.
        const UINT32 aligned = AlignUp16(width);
        ComPtr<IMF2DBuffer> twoD;
        if (SUCCEEDED(inBuffer->QueryInterface(IID_PPV_ARGS(twoD.ReleaseAndGetAddressOf()))))
            hr = MFCreate2DMediaBuffer(aligned, height,
                                       yuy2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : MAKEFOURCC('N', 'V', '1', '2'), FALSE,
                                       outBuffer.ReleaseAndGetAddressOf());
        else
            hr = MFCreateMemoryBuffer(yuy2 ? aligned * height * 2 : aligned * height * 3 / 2,
                                      outBuffer.ReleaseAndGetAddressOf());
        length = yuy2 ? aligned * height * 2 : aligned * height * 3 / 2;
    }
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(outBuffer.Get());
    if (SUCCEEDED(hr))
    {
        try
        {
            // The pool's reference is added after push_back. If the vector throws, the local
            // pointer is still the sole owner and frees the sample on return.
            pool.push_back(sample.Get());
            m_outputLength[mode] = length;
            sample->AddRef(); // the pool's reference
            *ppSample = sample.Detach();
        }
        catch (...)
        {
            hr = HResultFromCurrentException();
        }
    }
    LeaveCriticalSection(&m_poolLock);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "COutPin::AllocateOutputSample stream %u mode %u failed 0x%08x", GetStreamId(),
                  mode, static_cast<unsigned>(hr));
    return hr;
}

// Swaps the caller's sample for a texture copy; one already on a texture passes through untouched.
// Once a copy is tried, the old reference is released whatever the outcome, and after a failure
// *ppSample is null, so a caller must not go on using a saved copy of the old pointer.
HRESULT COutPin::EnsureGpuSample(IMFSample **ppSample)
{
    if (ppSample == nullptr || *ppSample == nullptr)
        return E_POINTER;
    ComPtr<IMFMediaBuffer> buffer;
    if (SUCCEEDED((*ppSample)->GetBufferByIndex(0, buffer.ReleaseAndGetAddressOf())) &&
        TextureOf(buffer.Get()) != nullptr)
        return S_OK;
    IMFSample *copy = nullptr;
    const HRESULT hr = CopyToGpuSample(*ppSample, &copy);
    (*ppSample)->Release();
    *ppSample = SUCCEEDED(hr) ? copy : nullptr;
    if (FAILED(hr))
    {
        SafeRelease(copy);
        // A lost graphics device is told as it is: the transform reports it to the pipeline.
        const HRESULT status = GpuStepStatus(hr);
        return IsGraphicsDeviceLost(status) ? status : E_FAIL;
    }
    return S_OK;
}

// A GPU step can fail with a general error although the device is gone. If the owner's device or
// the engine's reports a removal reason, the result becomes DXGI_ERROR_DEVICE_REMOVED; otherwise
// hr goes back unchanged.
HRESULT COutPin::GpuStepStatus(HRESULT hr)
{
    if (SUCCEEDED(hr) || IsGraphicsDeviceLost(hr) || GetOwner() == nullptr)
        return hr;
    CGfxPelox *engine = GetOwner()->GetGfxPelox();
    const HRESULT reason =
        RemovedReasonOf(GetOwner()->GetD3D11Device(), engine != nullptr ? engine->GetDevice() : nullptr);
    return FAILED(reason) ? DXGI_ERROR_DEVICE_REMOVED : hr;
}

// Uploads an NV12 frame in two hops, from CPU memory to a staging texture and from there to a
// pooled texture, because the target is not created for CPU access. m_poolLock is held across both
// hops since all calls share the one staging texture. If a step fails, dropping the local
// reference leaves a pooled sample idle for the next call.
HRESULT COutPin::CopyToGpuSample(IMFSample *pInSample, IMFSample **ppSample)
{
    if (pInSample == nullptr || ppSample == nullptr)
        return E_POINTER;
    *ppSample = nullptr;
    ID3D11Device *device = GetOwner() != nullptr ? GetOwner()->GetD3D11Device() : nullptr;
    if (device == nullptr)
        return E_POINTER;
    if (m_width == 0 || m_height == 0)
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = m_width;
    desc.Height = m_height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    if ((GetOwner()->GetSettingCopy(99, 0) == 10 || GetOwner()->GetSettingCopy(99, 0) == 11) && m_chainFlags[3] != 0)
        desc.BindFlags = 2088;
    // On the device the GPU engine made for itself the upload texture stays unshared.
    CGfxPelox *engine = GetOwner()->GetGfxPelox();
    desc.MiscFlags = engine != nullptr && engine->CreatedOwnDevice() && engine->GetDevice() == device
                         ? 0
                         : D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE;

    EnterCriticalSection(&m_poolLock);
    ComPtr<IMFSample> out;
    out.Attach(ReuseFromPool(m_gpuUploadPool));
    HRESULT hr = S_OK;
    if (out == nullptr)
    {
        if (m_gpuUploadPool.size() >= kMaxPoolSamples)
            hr = E_FAIL;
        ComPtr<ID3D11Texture2D> texture;
        ComPtr<IMFMediaBuffer> buffer;
        if (SUCCEEDED(hr))
            hr = device->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr))
            hr = MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, FALSE,
                                           buffer.ReleaseAndGetAddressOf());
        // The length is set by hand because a new surface buffer does not report the frame's bytes
        // as its current length.
        if (SUCCEEDED(hr))
            hr = buffer->SetCurrentLength(m_width * m_height * 3 / 2);
        if (SUCCEEDED(hr))
            hr = MFCreateSample(out.ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr))
            hr = out->AddBuffer(buffer.Get());
        if (SUCCEEDED(hr))
        {
            try
            {
                m_gpuUploadPool.push_back(out.Get());
                out->AddRef();
            }
            catch (...)
            {
                hr = HResultFromCurrentException();
            }
        }
    }
    // The staging texture follows the pin's size.
    if (SUCCEEDED(hr) && m_pUploadStaging != nullptr)
    {
        // CopyResource needs source and target of the same size, so a staging texture left from
        // another frame size is dropped and made anew below.
        D3D11_TEXTURE2D_DESC old{};
        m_pUploadStaging->GetDesc(&old);
        if (old.Width != m_width || old.Height != m_height)
            SafeRelease(m_pUploadStaging);
    }
    if (SUCCEEDED(hr) && m_pUploadStaging == nullptr)
    {
        // Size and format come from desc to match the target. The bind and share flags are cleared
        // because a staging texture cannot be bound to the graphics pipeline.
        D3D11_TEXTURE2D_DESC staging = desc;
        staging.Usage = D3D11_USAGE_STAGING;
        staging.BindFlags = 0;
        staging.MiscFlags = 0;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        hr = device->CreateTexture2D(&staging, nullptr, &m_pUploadStaging);
    }
    ComPtr<IMFMediaBuffer> inBuffer, outBuffer;
    if (SUCCEEDED(hr))
        hr = pInSample->GetBufferByIndex(0, inBuffer.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = out->GetBufferByIndex(0, outBuffer.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
    {
        CIMFMediaBufferLock lock(GetBufferCache(), inBuffer.Get());
        BYTE *src = nullptr;
        LONG srcPitch = 0;
        // The frame width stands in as the stride when no default stride is recorded.
        const INT32 stride = m_defaultStride != 0 ? m_defaultStride : static_cast<INT32>(m_width);
        hr = lock.LockBuffer(stride, m_height, &src, &srcPitch, TRUE);
        ComPtr<ID3D11DeviceContext> context;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(hr))
        {
            device->GetImmediateContext(context.ReleaseAndGetAddressOf());
            hr = context->Map(m_pUploadStaging, 0, D3D11_MAP_WRITE, 0, &mapped);
        }
        if (SUCCEEDED(hr))
        {
            // Rows go across one by one: neither side's pitch is the frame width.
            const UINT32 srcChroma = m_height;
            // On both sides the chroma plane is taken to start m_height rows in. With a mapped
            // pitch of 2048 and 1080 rows, that is byte 2211840 of the staging texture.
            CopyNv12Rows(static_cast<BYTE *>(mapped.pData), static_cast<LONG>(mapped.RowPitch), m_height, src, srcPitch,
                         srcChroma, m_width, m_height);
            // The staging texture has to be unmapped before CopyResource, which cannot read from a
            // resource that is still mapped.
            context->Unmap(m_pUploadStaging, 0);
            lock.UnlockBuffer(FALSE);
            ComPtr<ID3D11Texture2D> texture = TextureOf(outBuffer.Get());
            context->CopyResource(texture.Get(), m_pUploadStaging);
        }
    }
    LeaveCriticalSection(&m_poolLock);
    if (SUCCEEDED(hr))
        hr = CopySampleInfo(pInSample, out.Get());
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "COutPin::CopyToGpuSample stream %u failed 0x%08x", GetStreamId(),
                  static_cast<unsigned>(hr));
        return hr;
    }
    *ppSample = out.Detach();
    return S_OK;
}

// Fails when the input has no time or no duration, since the getters return an error for an unset
// value. Missing capture metadata is accepted and skipped.
HRESULT COutPin::CopySampleInfo(IMFSample *pInSample, IMFSample *pOutSample)
{
    if (pInSample == nullptr || pOutSample == nullptr)
        return E_POINTER;
    // The sample delivered instead of the input carries everything the input did (where it came from, its raw
    // frame's sequence, the driver's per-frame record) and nothing a pool sample kept from an earlier frame.
    HRESULT hr = pInSample->CopyAllItems(pOutSample);
    LONGLONG value = 0;
    if (SUCCEEDED(hr))
        hr = pInSample->GetSampleDuration(&value);
    if (SUCCEEDED(hr))
        hr = pOutSample->SetSampleDuration(value);
    LONGLONG time = 0;
    if (SUCCEEDED(hr))
        hr = pInSample->GetSampleTime(&time);
    if (SUCCEEDED(hr))
        hr = pOutSample->SetSampleTime(time);
    if (SUCCEEDED(hr))
    {
        // CopyAllItems carried over a pointer to the input's own metadata store. The output gets a
        // separate store here, so items later set on its metadata do not show up on the input
        // sample.
        ComPtr<IMFAttributes> inMetadata, outMetadata;
        if (SUCCEEDED(pInSample->GetUnknown(MFSampleExtension_CaptureMetadata,
                                            IID_PPV_ARGS(inMetadata.ReleaseAndGetAddressOf()))))
        {
            hr = MFCreateAttributes(outMetadata.ReleaseAndGetAddressOf(), 4);
            if (SUCCEEDED(hr))
                hr = inMetadata->CopyAllItems(outMetadata.Get());
            if (SUCCEEDED(hr))
                hr = pOutSample->SetUnknown(MFSampleExtension_CaptureMetadata, outMetadata.Get());
        }
    }
    if (FAILED(hr))
        return hr;
    // A device timestamp, where the input had one, is replaced by the sample time so that the two
    // agree on the output. None is added where it was absent.
    UINT64 deviceTime = 0;
    if (SUCCEEDED(pOutSample->GetUINT64(MFSampleExtension_DeviceTimestamp, &deviceTime)))
        pOutSample->SetUINT64(MFSampleExtension_DeviceTimestamp, static_cast<UINT64>(time));
    return S_OK;
}

// On a pin whose format is not NV12 this returns S_OK and copies nothing, even before the pointers
// are checked.
HRESULT COutPin::CopyNv12Frame(IMFSample *pInSample, IMFSample *pOutSample)
{
    if (m_formatId != FRAME_FORMAT_NV12)
        return S_OK;
    if (pInSample == nullptr || pOutSample == nullptr)
        return E_POINTER;
    ComPtr<IMFMediaBuffer> inBuffer, outBuffer;
    HRESULT hr = pInSample->GetBufferByIndex(0, inBuffer.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = pOutSample->GetBufferByIndex(0, outBuffer.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    CIMFMediaBufferLock inLock(GetBufferCache(), inBuffer.Get());
    CIMFMediaBufferLock outLock(GetBufferCache(), outBuffer.Get());
    BYTE *src = nullptr, *dst = nullptr;
    LONG srcPitch = 0, dstPitch = 0;
    const INT32 stride = static_cast<INT32>(m_width);
    hr = inLock.LockBuffer(stride, m_height, &src, &srcPitch, TRUE);
    if (SUCCEEDED(hr))
        hr = outLock.LockBuffer(stride, m_height, &dst, &dstPitch, TRUE);
    if (FAILED(hr))
        return hr;
    // A texture's chroma follows its own rows, which may be aligned past the frame's height.
    CopyNv12Rows(dst, dstPitch, Nv12ChromaRow(outBuffer.Get(), m_height), src, srcPitch,
                 Nv12ChromaRow(inBuffer.Get(), m_height), m_width, m_height);
    inLock.UnlockBuffer(FALSE);
    outLock.UnlockBuffer(TRUE);
    return S_OK;
}

// Looks for a queue whose stream id is the pin's plus 3: input pin 2 finds the queue made for
// stream 5. A null pin or no match gives 0, which is also the index of the first queue.
UINT32 COutPin::FindQueueIndex(CInPin *pInputPin)
{
    if (pInputPin == nullptr)
        return 0;
    EnterCriticalSection(&m_outputLock);
    UINT32 index = 0;
    for (size_t i = 0; i < m_inputQueues.size(); ++i)
        if (m_inputQueues[i]->GetInputStreamId() == pInputPin->GetStreamId() + 3)
        {
            index = static_cast<UINT32>(i);
            break;
        }
    LeaveCriticalSection(&m_outputLock);
    return index;
}

// The list takes its own reference, and does so after push_back, so a failed insertion leaves the
// count as it was. The caller still has to release the reference it came with.
HRESULT COutPin::AddReadySample(IMFSample *pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_outputLock);
    HRESULT hr = S_OK;
    try
    {
        m_ready.push_back(pSample);
        pSample->AddRef();
    }
    catch (...)
    {
        hr = HResultFromCurrentException();
    }
    LeaveCriticalSection(&m_outputLock);
    return hr;
}

bool COutPin::HasInputQueue(UINT32 queueIndex)
{
    EnterCriticalSection(&m_outputLock);
    const bool has = queueIndex < m_inputQueues.size();
    LeaveCriticalSection(&m_outputLock);
    return has;
}

// The use count is lowered under m_outputLock, but Release runs outside it, because a last release
// could delete the pin together with the lock. The item that brings the count to zero gives up one
// reference more than the others.
void COutPin::EndWorkItem()
{
    EnterCriticalSection(&m_outputLock);
    const UINT32 left = DecrementUseCount();
    LeaveCriticalSection(&m_outputLock);
    if (left == 0)
        Release();
    Release();
}

// The queue pointer is used after the lock is left, which relies on queues in the list living
// until the destructor. An index past the end gives null; a sample that is returned comes with a
// reference for the caller to release.
IMFSample *COutPin::DequeueInput(UINT32 queueIndex)
{
    CSampleQueue *queue = nullptr;
    EnterCriticalSection(&m_outputLock);
    if (queueIndex < m_inputQueues.size())
        queue = m_inputQueues[queueIndex];
    LeaveCriticalSection(&m_outputLock);
    IMFSample *sample = nullptr;
    if (queue != nullptr)
        queue->Dequeue(&sample);
    return sample;
}

// A mode of kPostProcModes or above reports the size of the GPU upload pool instead. Idle samples
// are counted along with those in use.
size_t COutPin::GetPoolCount(UINT32 mode)
{
    EnterCriticalSection(&m_poolLock);
    const size_t count = mode < kPostProcModes ? m_pools[mode].size() : m_gpuUploadPool.size();
    LeaveCriticalSection(&m_poolLock);
    return count;
}

size_t COutPin::GetReadyCount()
{
    EnterCriticalSection(&m_outputLock);
    const size_t count = m_ready.size();
    LeaveCriticalSection(&m_outputLock);
    return count;
}

size_t COutPin::GetQueuedCount(UINT32 queueIndex)
{
    EnterCriticalSection(&m_outputLock);
    const size_t count = queueIndex < m_inputQueues.size() ? m_inputQueues[queueIndex]->GetCount() : 0;
    LeaveCriticalSection(&m_outputLock);
    return count;
}

// Asks the driver through a private property and keeps the answer for IsNonLinearSurface. A failed
// call or a short reply counts as 0, and a non-zero override turns whatever came back into 2. For
// streams other than 0, 1, 2 and 4 it returns 0 early and leaves m_surfaceLayout as it was.
UINT32 COutPin::QuerySurfaceLayout(UINT32 streamId)
{
    if (streamId != 0 && streamId != 1 && streamId != 2 && streamId != 4)
        return 0;
    UINT32 value = 0;
    IKsControl *control = GetOwner() != nullptr ? GetOwner()->GetDriverControl() : nullptr;
    if (control != nullptr)
    {
        KSPROPERTY property{};
        property.Set = DMFT_DRIVER_PRIVATE_PROPERTY_SET;
        property.Id = DMFT_DRIVER_PROPERTY_SURFACE_LAYOUT;
        property.Flags = KSPROPERTY_TYPE_GET;
        ULONG returned = 0;
        if (FAILED(control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned)) ||
            returned < sizeof(value))
            value = 0;
    }
    m_surfaceLayout = m_surfaceLayoutOverride != 0 ? 2 : value;
    return m_surfaceLayout;
}

void COutPin::RefreshSurfaceLayout()
{
    HandSurfaceLayoutTo3A(QuerySurfaceLayout(GetStreamId()));
}

// Without a 3A controller nothing is passed on, though m_surfaceLayout still holds the queried
// value.
void COutPin::HandSurfaceLayoutTo3A(UINT32 layout)
{
    if (Get3AControl() != nullptr)
        Get3AControl()->SetStreamFormatMode(GetStreamId(), layout);
}

// Layout 2 counts as non-linear unless setting 58 is non-zero. Without an owner to ask, the layout
// alone decides.
bool COutPin::IsNonLinearSurface()
{
    return m_surfaceLayout == 2 && (GetOwner() == nullptr || GetOwner()->GetSettingCopy(58, 0) == 0);
}
