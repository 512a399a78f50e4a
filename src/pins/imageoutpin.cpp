/*
 * Turns still frames from the driver into finished photos: it picks the queued frames that count,
 * runs merging, noise reduction and rotation on them, encodes JPEG with EXIF data where the format
 * asks for it, and hands the result to the pipeline. AddSample keeps the history, QueueOutputWork
 * posts work, OnImageAsyncCb judges one frame per input queue, ProcessStill builds the photo, and
 * ProcessOutput delivers it or holds it back. The small EXIF thumbnail is coded on a second serial
 * queue while the main image is encoded, and an event joins the two. The output lock guards the
 * held photo, the metadata records and the posting of work. The codecs have to be open at the
 * frame's size before an encode, so both a format change and a still of another size reopen them.
 */
#include "pins/imageoutpin.h"

#include "common/Tracing.h"
#include "common/asynccallback.h"
#include "common/bytefields.h"
#include "common/timehelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/IspSettingsQueue.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "encoding/jpegexif.h"
#include "encoding/mfutils.h"
#include "encoding/mjpegencoder.h"
#include "encoding/wicjpegencoder.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIHDR.h"
#include "features/AdvCIULL.h"
#include "features/CpCapture.h"
#include "pins/bufferlock.h"
#include "pins/capturemetadata.h"
#include "pins/planecopy.h"
#include "pins/yuvdownscaling.h"

#include <platform/sysinfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// A slot is allocated and then mapped; on the way back it is unmapped first and then released.
// AllocateMetaBuffers and ReleaseMetaBuffers depend on this order.
constexpr UINT32 kPsysAllocate = 0x90002C08;
constexpr UINT32 kPsysRelease = 0x90002C0C;
constexpr UINT32 kPsysMap = 0x90002C10;
constexpr UINT32 kPsysUnmap = 0x90002C14;
constexpr UINT64 kEarlyTolerance = 80000; // 8 ms in 100-ns units

// NV12 stores one chroma pair for two columns and two rows, so thumbnail sizes have to be even.
// 135 becomes 136 and 120 stays 120.
UINT32 RoundUpEven(UINT32 v)
{
    return (v + 1) & ~1u;
}

// The fraction is cut off before the range check, not rounded: 254.9 gives 254, 300.0 gives 255
// and -3.2 gives 0.
BYTE Clamp255(double v)
{
    const double t = std::trunc(v);
    return static_cast<BYTE>(t < 0.0 ? 0.0 : (t > 255.0 ? 255.0 : t));
}

// Now in 100-ns units from the performance counter, without overflow.
UINT64 QpcNow()
{
    LARGE_INTEGER counter = {}, frequency = {};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // A frequency of zero would be a division by zero below; the caller then gets time 0.
    if (frequency.QuadPart <= 0)
        return 0;
    // The product needs more than 64 bits: with a 10 MHz counter, counter times 10000000 passes
    // the unsigned 64-bit range after about 51 hours of running.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(counter.QuadPart) * 10000000u;
    return static_cast<UINT64>(scaled / static_cast<UINT64>(frequency.QuadPart));
}

// A packed NV12 image of sw x sh (chroma rows right behind the luma rows) into dw x dh rows of dstPitch bytes,
// the last row and column repeated where the destination is larger.
void CopyNv12Padded(const BYTE *src, UINT32 sw, UINT32 sh, BYTE *dst, UINT32 dw, UINT32 dh, UINT32 dstPitch)
{
    // With one source column or row, sw / 2 - 1 or sh / 2 - 1 would wrap to a huge number and the
    // chroma loops would read past the source. Such an image leaves the destination as it was.
    if (sw < 2 || sh < 2)
        return;
    for (UINT32 y = 0; y < dh; ++y)
    {
        const BYTE *row = src + size_t(std::min(y, sh - 1)) * sw;
        BYTE *out = dst + size_t(y) * dstPitch;
        for (UINT32 x = 0; x < dw; ++x)
            out[x] = row[std::min(x, sw - 1)];
    }
    // Source chroma starts after sh rows of sw bytes, destination chroma after dh rows of dstPitch
    // bytes. Both planes of the destination therefore have to be contiguous at the same pitch.
    const BYTE *chroma = src + size_t(sw) * sh;
    BYTE *outChroma = dst + size_t(dstPitch) * dh;
    for (UINT32 y = 0; y < dh / 2; ++y)
    {
        const BYTE *row = chroma + size_t(std::min(y, sh / 2 - 1)) * sw;
        BYTE *out = outChroma + size_t(y) * dstPitch;
        for (UINT32 x = 0; x < dw / 2; ++x)
        {
            // The index counts Cb/Cr pairs, not bytes, so a repeated column repeats both bytes
            // together. With sw 120 and dw 124 the source has pairs 0 to 59, and pairs 60 and 61
            // of the destination repeat pair 59.
            const UINT32 sx = std::min(x, sw / 2 - 1);
            out[2 * x] = row[2 * sx];
            out[2 * x + 1] = row[2 * sx + 1];
        }
    }
}

} // namespace

// Frees itself with its last reference: a work item still queued may outlive the pin's own hold.
class CImageOutPin::CCallback final : public MediaFoundationSamples::AsyncCallback<CImageOutPin>
{
  public:
    CCallback(CImageOutPin *pPin, InvokeFn fn) : AsyncCallback(pPin, fn)
    {
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // Only the local count is read after the decrement: at zero this thread frees the object,
        // and above zero another thread may free it at any moment.
        const ULONG count = InterlockedDecrement(&m_cRef);
        if (count == 0)
            delete this;
        return count;
    }
};

// The allocations here may fail without failing the constructor. Init checks the callbacks,
// InitCodec checks the encoders, and the EXIF builder is tested before each use.
CImageOutPin::CImageOutPin(UINT32 streamId, IPinOwner *pOwner, IStillPinOwner *pStillOwner, IKsControl *pControl,
                           CAdvCIExtControl *pExtension)
    : COutPin(streamId, pOwner, pControl, pExtension, 1), m_pStillOwner(pStillOwner),
      m_pImageCallback(new (std::nothrow) CCallback(this, &CImageOutPin::OnImageAsyncCb)),
      m_pThumbnailCallback(new (std::nothrow) CCallback(this, &CImageOutPin::OnThumbnailAsyncCb)),
      m_pExif(new (std::nothrow) JpegExif())
{
    // Non-zero, also the default when there is no owner, makes the encode paths lock the frame
    // into memory. Zero lets a texture go to the hardware encoder without a copy.
    m_linearCapture = pOwner != nullptr ? (pOwner->GetSettingCopy(58, 1) != 0 ? 1 : 0) : 1;
    m_software = pStillOwner != nullptr && pStillOwner->UseSoftwareJpeg();
    // A hardware encoder that cannot be created is not fatal: InitCodec finds the null pointer and
    // opens the software encoder instead.
    if (m_software)
        m_pMainWicEncoder = new (std::nothrow) CWICJpegEncoder();
    else if (FAILED(CMJpegEncoder::Create(&m_pHwEncoder)))
        m_pHwEncoder = nullptr;
    if (!m_software || m_pMainWicEncoder != nullptr)
        m_pThumbEncoder = new (std::nothrow) CWICJpegEncoder();
}

CImageOutPin::~CImageOutPin()
{
    // The encoders are closed while they still exist; CloseCodec reads the pointers that the next
    // lines delete.
    CloseCodec();
    delete m_pHwEncoder;
    delete m_pMainWicEncoder;
    delete m_pThumbEncoder;
    delete m_pExif;
    if (m_hThumbnailDone != nullptr)
        CloseHandle(m_hThumbnailDone);
    m_metaRecords.clear();
    // 0xFFFFFFFF marks a queue that was never allocated. Each allocated serial queue is given back
    // once, here or when Init replaces it.
    if (m_imageQueue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_imageQueue);
    if (m_thumbnailQueue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_thumbnailQueue);
    ReleaseHeldBurst();
    m_spImageResult.Reset();
    m_spThumbnailResult.Reset();
    if (m_pImageCallback != nullptr)
        m_pImageCallback->Release();
    if (m_pThumbnailCallback != nullptr)
        m_pThumbnailCallback->Release();
}

// Reports success even when a queue could not be made; the failure is only traced. PostImageWork
// then returns E_FAIL for want of a result or queue, and PostThumbnailJob refuses its job, so
// photos go without the small thumbnail.
HRESULT CImageOutPin::Init(UINT32 parentQueue)
{
    // A later work queue from the pipeline replaces the queues of the earlier one.
    if (m_imageQueue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_imageQueue);
    if (m_thumbnailQueue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_thumbnailQueue);
    // Both are marked as missing before anything is allocated, so a failure below cannot leave the
    // number of a queue that was already unlocked.
    m_imageQueue = m_thumbnailQueue = 0xFFFFFFFF;
    DWORD queue = 0;
    HRESULT hr = m_pImageCallback != nullptr ? MFAllocateSerialWorkQueue(parentQueue, &queue) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
    {
        m_imageQueue = queue;
        m_pImageCallback->SetQueue(queue);
        // One result object serves all image work items. OnImageAsyncCb compares the pointer it is
        // called with against this one, so an item left over from an earlier Init is ignored.
        hr = MFCreateAsyncResult(nullptr, m_pImageCallback, nullptr, m_spImageResult.ReleaseAndGetAddressOf());
    }
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::Init image queue 0x%08x", static_cast<unsigned>(hr));
    // The image work waits for the thumbnail without a time-out: the thumbnail queue must never share a thread
    // with it, as it would on a parent queue of one thread, so it runs on the platform's multithreaded queue.
    hr = m_pThumbnailCallback != nullptr ? MFAllocateSerialWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, &queue)
                                         : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
    {
        m_thumbnailQueue = queue;
        m_pThumbnailCallback->SetQueue(queue);
    }
    else
        DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::Init thumbnail queue 0x%08x", static_cast<unsigned>(hr));
    // The event is manual-reset and starts unsignalled. It stays signalled after a wait until code
    // resets it, and a second Init keeps the existing one.
    if (m_hThumbnailDone == nullptr)
        m_hThumbnailDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return S_OK;
}

// --- photo modes ---

bool CImageOutPin::IsFixedSequence()
{
    // True only when there is a still owner, so callers that saw true use m_pStillOwner without
    // testing it again.
    return m_pStillOwner != nullptr && m_pStillOwner->IsPhotoSequence() && !m_pStillOwner->IsVariableSequence();
}

// Mode 1 keeps the frame rate and the interval statistics. Another mode puts the rate back to 10
// frames per second, an interval of 1000000 units of 100 ns, and forgets the measured times.
void CImageOutPin::SetPhotoMode(UINT32 mode, UINT32 subMode, UINT32 historyFrames)
{
    m_photoMode = mode;
    m_photoSubMode = subMode;
    // The cap also bounds how many input samples AddSample lets pile up, since its limit is this
    // number plus two.
    m_historyFrames = std::min(historyFrames, kMaxHistoryFrames);
    // Zero lets the next frame through the rate limiter whatever its time is.
    m_nextFrameTime = 0;
    if (mode != 1)
    {
        m_photoFrameRate = 10;
        m_photoInterval = 1000000;
        m_firstTime = m_lastTime = 0;
        m_intervalCount = 0;
    }
}

void CImageOutPin::GetPhotoMode(UINT32 *pMode, UINT32 *pSubMode, UINT32 *pHistoryFrames) const
{
    if (pMode != nullptr)
        *pMode = m_photoMode;
    if (pSubMode != nullptr)
        *pSubMode = m_photoSubMode;
    if (pHistoryFrames != nullptr)
        *pHistoryFrames = m_historyFrames;
}

// A rate above 10 is ignored and leaves the old one in force, while zero or a negative rate
// selects 10. A rate of 4 gives an interval of 2500000 units, or 250 ms.
void CImageOutPin::SetPhotoFrameRate(INT32 fps)
{
    if (fps > 10)
        return;
    m_photoFrameRate = fps <= 0 ? 10 : static_cast<UINT32>(fps);
    m_photoInterval = 10000000 / m_photoFrameRate;
}

// A set time replaces the performance-counter time that StartPhotoSequence otherwise takes. It is
// compared directly with frame time stamps, so it has to be in the same 100 ns units and on the
// same clock.
void CImageOutPin::SetPhotoTriggerTime(BOOL set, UINT64 time)
{
    m_triggerTime = time;
    m_triggerSet = set ? 1 : 0;
    DmftTrace(DMFT_TRACE_INFO, "SetPhotoTriggerTime %d %llu", set, static_cast<unsigned long long>(time));
}

void CImageOutPin::GetPhotoTriggerTime(BOOL *pSet, UINT64 *pTime) const
{
    if (pSet != nullptr)
        *pSet = m_triggerSet;
    if (pTime != nullptr)
        *pTime = m_triggerTime;
}

// ProcessOutput counts delivered photos of a variable sequence against this number to find the
// last one. The count starts over here and in StopPhotoSequence.
void CImageOutPin::SetPhotoSequenceMode(UINT32 count)
{
    m_variableCount = count;
    m_deliveredCount = 0;
}

// Gives the rate as a fraction: rate[1] / rate[0] is frames per second, with rate[0] fixed at
// 1000. Until enough frames were measured, or when the average is under a millisecond, the
// configured rate is the answer.
void CImageOutPin::GetFrameIntervalStats(UINT32 rate[2]) const
{
    rate[0] = 1000;
    rate[1] = m_photoFrameRate * 1000;
    // The first two frames are not measured: AddSample notes the start time when the count is 2,
    // that is at the third frame. After 8 frames the span runs from the third to the eighth, which
    // is 8 - 3 = 5 intervals. At a count of 3 the divisor would be zero.
    if (m_intervalCount <= 3)
        return;
    // The difference is taken in whichever direction is positive, because an unsigned subtraction
    // the other way would wrap.
    const UINT64 span = m_lastTime > m_firstTime ? m_lastTime - m_firstTime : m_firstTime - m_lastTime;
    const UINT64 average = span / 10000 / (m_intervalCount - 3);
    if (average == 0)
        return;
    // Thousandths of a frame per second, whole part and remainder apart. An average of 133 ms
    // gives 7 * 1000 + 69000 / 133 = 7518, which is 7.518 frames per second. The next line keeps
    // it from exceeding the configured rate.
    const UINT64 milli = (1000 / average) * 1000 + ((1000 % average) * 1000) / average;
    rate[1] = static_cast<UINT32>(std::min<UINT64>(milli, UINT64(m_photoFrameRate) * 1000));
}

void CImageOutPin::GetFormatSize(UINT32 *pWidth, UINT32 *pHeight) const
{
    if (pWidth != nullptr)
        *pWidth = m_frameFormat.width;
    if (pHeight != nullptr)
        *pHeight = m_frameFormat.height;
}

// Lets frames through at the configured photo interval. Without a still owner or with the limiter
// off, each frame passes and the next due time is not touched.
bool CImageOutPin::CheckPhotoTriggerTime(UINT64 frameTime)
{
    if (m_pStillOwner == nullptr || m_pStillOwner->GetStillRateLimiter() == 0)
        return true;
    // A frame slightly ahead of its due time still counts, so that sensor jitter does not cost a
    // whole frame. One that is 79999 units early passes, and one that is 80000 early does not.
    if (frameTime < m_nextFrameTime && m_nextFrameTime - frameTime >= kEarlyTolerance)
        return false;
    // The next due time counts from the frame just accepted, not from the old due time, so a late
    // frame moves the later ones back and no burst follows to catch up.
    m_nextFrameTime = frameTime + m_photoInterval;
    return true;
}

// The dequeued sample arrives with a reference that belongs to the caller, so dropping it means
// releasing it. An empty queue is no error.
void CImageOutPin::DropOldestQueued(UINT32 queueIndex)
{
    IMFSample *oldest = DequeueInput(queueIndex);
    if (oldest != nullptr)
        oldest->Release();
}

// Starts a sequence on frames that are already waiting: it fixes the trigger time, trims the
// history to the wanted length and posts one work item for each frame left. QueueOutputWork posted
// none for them while a fixed-rate sequence had no photo pending.
void CImageOutPin::StartPhotoSequence()
{
    // While the allowance is not zero, IsSkipped accepts frames from before the trigger.
    m_historyAllowance = m_historyFrames;
    if (!m_triggerSet)
        m_triggerTime = QpcNow();
    // Trimming, counting and posting form one step under the lock, so QueueOutputWork cannot post
    // an item between the count and the loop that relies on it.
    EnterCriticalSection(&m_outputLock);
    m_sequenceFramesTaken = 0;
    CSampleQueue *queue = m_inputQueues.empty() ? nullptr : m_inputQueues[0];
    UINT32 remaining = 0;
    if (queue != nullptr)
    {
        LONGLONG lastTime = 0;
        const UINT32 older = queue->CountOlderThan(static_cast<LONGLONG>(m_triggerTime), &lastTime);
        const INT32 counted = m_pStillOwner != nullptr ? m_pStillOwner->AddSequenceFrameCount(0) : 0;
        const INT64 total = static_cast<INT64>(older) + counted;
        // With 7 frames older than the trigger, an owner count of 0 and a history of 4, the excess
        // is 3. The three oldest go and four frames from before the trigger stay.
        if (total > static_cast<INT64>(m_historyFrames))
        {
            INT64 excess = total - m_historyFrames;
            // Without a history, one frame less is dropped when the last older frame lies within
            // one frame interval of the trigger. At 10 frames per second rate[1] is 10000 and the
            // interval 1000000 units, so a frame 60 ms before the trigger is kept in the queue and
            // one 150 ms before it is not.
            if (m_historyFrames == 0)
            {
                UINT32 rate[2] = {};
                GetFrameIntervalStats(rate);
                const UINT64 interval = rate[1] != 0 ? 10000000000ull / rate[1] : m_photoInterval;
                // The first test guards the unsigned subtraction behind it: a last time after the
                // trigger would wrap to a huge distance.
                if (m_triggerTime >= static_cast<UINT64>(lastTime) &&
                    m_triggerTime - static_cast<UINT64>(lastTime) <= interval)
                    --excess;
            }
            for (INT64 i = 0; i < excess; ++i)
                DropOldestQueued(0);
        }
        remaining = static_cast<UINT32>(queue->GetCount());
    }
    // One item for each remaining frame, because a work item takes at most one frame from each
    // input queue.
    for (UINT32 i = 0; i < remaining; ++i)
        if (FAILED(PostImageWork()))
            DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::StartPhotoSequence no work item");
    LeaveCriticalSection(&m_outputLock);
    if (m_pStillOwner != nullptr)
        m_pStillOwner->ClearSequenceFrameCount();
}

// With the allowance at zero, frames from before a trigger are skipped again. The interval
// statistics are cleared so that the pause between two sequences does not enter the next average.
void CImageOutPin::StopPhotoSequence()
{
    m_historyAllowance = 0;
    m_deliveredCount = 0;
    if (m_pStillOwner != nullptr)
        m_pStillOwner->ClearSequenceCounters();
    m_firstTime = m_lastTime = 0;
    m_intervalCount = 0;
}

// --- PSYS metadata buffers ---

HRESULT CImageOutPin::AllocateMetaBuffers(UINT32 size)
{
    // All slots are allocated and mapped, or none: a failure at any slot gives the earlier ones
    // back. A second call with buffers in place does nothing, even when it asks for another size.
    if (m_metaAllocated != 0)
        return S_OK;
    if (m_pStillOwner == nullptr)
        return E_POINTER;
    for (UINT32 slot = 0; slot < kMetaSlots; ++slot)
    {
        BYTE *descriptor = m_metaDescriptors[slot];
        std::memset(descriptor, 0, kMetaDescriptorSize);
        // The size sits at byte 32 of the descriptor. ReleaseMetaBuffers reads it there, together
        // with the address at byte 8, to tell a used slot from an empty one.
        std::memcpy(descriptor + 32, &size, sizeof(size));
        descriptor[36] = 4;
        descriptor[37] = 1;
        const UINT64 kind = 2;
        std::memcpy(descriptor + 56, &kind, sizeof(kind));
        if (!m_pStillOwner->StillPsysIoctl(descriptor, kPsysAllocate))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::AllocateMetaBuffers slot %u not allocated", slot);
            // The slot that failed is cleared before the cleanup. Otherwise ReleaseMetaBuffers
            // could take what the failed call left in the descriptor for a buffer and try to unmap
            // it.
            std::memset(descriptor, 0, kMetaDescriptorSize);
            ReleaseMetaBuffers();
            return E_FAIL;
        }
        if (!m_pStillOwner->StillPsysIoctl(descriptor, kPsysMap))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::AllocateMetaBuffers slot %u not mapped", slot);
            // This slot is allocated but not mapped, so it is released here directly and then
            // cleared. Left to ReleaseMetaBuffers it would be unmapped first.
            m_pStillOwner->StillPsysIoctl(descriptor, kPsysRelease);
            std::memset(descriptor, 0, kMetaDescriptorSize);
            ReleaseMetaBuffers();
            return E_FAIL;
        }
    }
    m_metaIndex = 0;
    m_metaAllocated = 1;
    return S_OK;
}

void CImageOutPin::ReleaseMetaBuffers()
{
    // Also the partial set a failed allocation left: every descriptor with an address goes back.
    for (UINT32 slot = 0; slot < kMetaSlots && m_pStillOwner != nullptr; ++slot)
    {
        BYTE *descriptor = m_metaDescriptors[slot];
        if (LoadField<UINT64>(descriptor, 8) != 0 && LoadField<UINT32>(descriptor, 32) != 0)
        {
            if (!m_pStillOwner->StillPsysIoctl(descriptor, kPsysUnmap))
                DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::ReleaseMetaBuffers slot %u unmap failed", slot);
            if (!m_pStillOwner->StillPsysIoctl(descriptor, kPsysRelease))
                DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::ReleaseMetaBuffers slot %u release failed", slot);
        }
        // Cleared even when the driver refused to unmap or release, so a second call does not give
        // the same buffer back twice.
        std::memset(descriptor, 0, kMetaDescriptorSize);
    }
    m_metaAllocated = 0;
    EnterCriticalSection(&m_outputLock);
    // The records name buffers that have just been given back. They have to go too, or
    // ProcessStill would match a later frame to one of them.
    m_metaRecords.clear();
    LeaveCriticalSection(&m_outputLock);
}

// Hands the slots out in a ring without asking whether one is still in use: after kMetaSlots calls
// the first slot comes round again, so its content lasts only until then.
BYTE *CImageOutPin::NextMetaSlot()
{
    BYTE *slot = m_metaDescriptors[m_metaIndex % kMetaSlots];
    m_metaIndex = (m_metaIndex + 1) % kMetaSlots;
    return slot;
}

// Remembers which buffer belongs to which frame. ProcessStill looks the record up by frame number
// and removes it, so a record serves one photo.
bool CImageOutPin::CopyMetaRecord(UINT64 buffer, UINT32 frameId)
{
    EnterCriticalSection(&m_outputLock);
    bool ok = true;
    // An exception from push_back must not leave the function with the lock held, so it is turned
    // into a false result.
    try
    {
        m_metaRecords.push_back({buffer, frameId});
    }
    catch (...)
    {
        ok = false;
    }
    LeaveCriticalSection(&m_outputLock);
    DmftTrace(DMFT_TRACE_VERBOSE, "CImageOutPin::CopyMetaRecord frame %u buffer 0x%llx %s", frameId,
              static_cast<unsigned long long>(buffer), ok ? "kept" : "dropped");
    return ok;
}

// --- sample arrival, scheduling and selection ---

HRESULT CImageOutPin::AddSample(IMFSample *pSample, CInPin *pInputPin)
{
    // The base class takes the sample first; what follows is bookkeeping for fixed-rate sequences
    // alone. A sample without a time therefore still returns success: it was accepted and only
    // misses the statistics.
    HRESULT hr = COutPin::AddSample(pSample, pInputPin);
    if (FAILED(hr) || !IsFixedSequence())
        return hr;
    LONGLONG time = 0;
    if (FAILED(pSample->GetSampleTime(&time)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::AddSample sample without a time");
        return S_OK;
    }
    // The third frame sets the start of the measured span. GetFrameIntervalStats relies on this
    // when it subtracts 3 from the count.
    if (m_intervalCount == 2)
        m_firstTime = static_cast<UINT64>(time);
    if (m_intervalCount >= 100000001)
    {
        m_firstTime = m_lastTime;
        m_intervalCount = 2;
    }
    if (m_intervalCount >= 2)
        m_lastTime = static_cast<UINT64>(time);
    ++m_intervalCount;
    if (!m_pStillOwner->IsPhotoPending())
        m_pStillOwner->AddSequenceFrameCount(-1);
    // The history before a trigger is bounded: the oldest frames go.
    const UINT32 queueIndex = FindQueueIndex(pInputPin);
    // Two more than the history may wait: with a history of 4, the seventh queued frame pushes the
    // oldest out. With a history of 0 two frames can still be in the queue when the trigger comes.
    while (GetQueuedCount(queueIndex) > m_historyFrames + 2)
        DropOldestQueued(queueIndex);
    return S_OK;
}

HRESULT CImageOutPin::PostImageWork()
{
    // Init may have failed to make the queue or the result, since it reports success in that case
    // too.
    if (!m_spImageResult || m_imageQueue == 0xFFFFFFFF)
        return E_FAIL;
    // The use count and the reference are taken before the item is put, because the callback may
    // run to its end before MFPutWorkItemEx returns. When the put fails no callback will come, so
    // both are given back here.
    IncrementUseCount();
    AddRef();
    const HRESULT hr = MFPutWorkItemEx(m_imageQueue, m_spImageResult.Get());
    if (FAILED(hr))
    {
        DecrementUseCount();
        Release();
    }
    return hr;
}

HRESULT CImageOutPin::QueueOutputWork()
{
    // The frames of a fixed-rate sequence wait as history until the sequence starts.
    if (IsFixedSequence() && !m_pStillOwner->IsPhotoPending())
        return S_OK;
    // The frame is dropped instead of processed, so stills do not pile up while HDR or low-light
    // capture is prepared. Success is returned because nothing failed for the caller.
    if (IsMultiFrameCaptureWaiting())
    {
        EnterCriticalSection(&m_outputLock);
        DropOldestQueued(0);
        LeaveCriticalSection(&m_outputLock);
        DmftTrace(DMFT_TRACE_INFO, "CImageOutPin::QueueOutputWork a multi-frame capture waits: oldest still dropped");
        return S_OK;
    }
    EnterCriticalSection(&m_outputLock);
    const HRESULT hr = PostImageWork();
    LeaveCriticalSection(&m_outputLock);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::QueueOutputWork no work item 0x%08x", static_cast<unsigned>(hr));
    return hr;
}

// Tells whether HDR or low-light capture is set up but has not begun. HDR waits while it is
// enabled and the controller does not report it busy; low-light waits while it can start and the
// sensor mode information is still 0.
bool CImageOutPin::IsMultiFrameCaptureWaiting()
{
    CAdvCI3A *controller = m_pExtension != nullptr ? Get3AControl() : nullptr;
    if (controller == nullptr)
        return false;
    // The frame a single photo waits for goes on: an HDR session that cannot start (no library) lets that photo
    // out unmerged rather than never.
    if (m_pStillOwner != nullptr && !m_pStillOwner->IsPhotoSequence() && m_pStillOwner->IsPhotoPending())
        return false;
    const CAdvCIHDR *hdr = m_pExtension->GetHdrControl();
    const CAdvCIULL *ull = m_pExtension->GetUllControl();
    return (hdr != nullptr && hdr->IsEnabled() && controller->GetHdrBusy() == 0) ||
           (ull != nullptr && ull->CanStart() && controller->GetSensorModeInfo() == 0);
}

// The decision alone, without side effects, on values IsSkippedFrame collected. The order of the
// tests matters: no selection lets the frame pass, variable sequences are decided elsewhere, a
// single photo needs a pending request, and what is left is a fixed-rate sequence.
bool CImageOutPin::IsSkipped(const FrameSelection &s)
{
    if (!s.selecting)
        return false;
    if (s.sequence && s.variable)
        return false;
    if (!s.sequence)
        return !s.photoPending;
    if (!s.haveRecord)
        return false;
    // Frames of a fixed-rate sequence are skipped only when they are older than the trigger and no
    // history is wanted. With a trigger at 5000000, a frame at 4900000 is skipped with an
    // allowance of 0 and taken with an allowance of 4.
    return s.timestamp < s.triggerTime && s.historyAllowance == 0;
}

// Has side effects and so has to be called once for each frame: it can take the pending photo
// request, ask the still decision, remove an applied scheduler step or move the scheduler on.
bool CImageOutPin::IsSkippedFrame(const FrameMetadataRecord *pRecord)
{
    FrameSelection s = {};
    s.selecting = m_pExtension != nullptr && Get3AControl() != nullptr && m_pStillOwner != nullptr;
    if (s.selecting)
    {
        s.sequence = m_pStillOwner->IsPhotoSequence();
        s.variable = m_pStillOwner->IsVariableSequence();
        s.photoPending = m_pStillOwner->IsPhotoPending();
    }
    s.haveRecord = pRecord != nullptr;
    s.timestamp = pRecord != nullptr ? pRecord->timestamp : 0;
    s.triggerTime = m_triggerTime;
    s.historyAllowance = m_historyAllowance;
    // Beside a running preview a frame of a variable sequence is not matched here; it falls
    // through to IsSkipped, which lets it pass, and ProcessStill moves the sequence on.
    if (s.selecting && s.sequence && s.variable && !m_pStillOwner->IsOutPinRunning(0))
        return !TakeVariableSequenceFrame(pRecord);
    // A running HDR capture picks its bracketed frames through the transform's still decision, which alone asks it
    // for each frame (a second asker would advance its bracket twice); the request stays until the merged photo
    // goes out, and a frame the decision did not take is skipped.
    if (s.selecting && !s.sequence && s.photoPending && Get3AControl()->IsHdrCaptureStarted())
    {
        bool taken = false;
        // The decision is asked by frame number, so a frame without a record is skipped.
        return pRecord == nullptr || !m_pStillOwner->TakeStillDecision(pRecord->frameNumber, &taken) || !taken;
    }
    // A still TNR burst the pin has begun is one photo: its request went with the burst's first frame, and the
    // frames the transform chose after it are the burst's until its last brings the photo out.
    if (s.selecting && !s.sequence && GetChainFlag(2) != 0 && m_tnrBurstCount != 0)
        return false;
    const bool skipped = IsSkipped(s);
    // A single photo is one frame: the request is taken with the frame it chose.
    if (!skipped && s.selecting && !s.sequence)
        return !m_pStillOwner->TakePhotoPending();
    return skipped;
}

CSensorSettingsScheduler *CImageOutPin::SchedulerInUse() const
{
    CAdvCI3A *controller = m_pExtension != nullptr ? m_pExtension->Get3AControl() : nullptr;
    return controller != nullptr ? controller->GetSchedulerInUse() : nullptr;
}

bool CImageOutPin::TakeVariableSequenceFrame(const FrameMetadataRecord *pRecord)
{
    // Without the preview the still decision takes every frame, and the driver makes stills of those the still
    // stream asked for. While the scheduler runs a sequence, a photo is a frame up to which it applied a step, and
    // each photo moves the sequence on. An idle scheduler has no step a frame could match (a trigger without a
    // sequence start): the still the driver made is the photo. A frame without its record cannot be matched and is
    // taken as it is.
    CSensorSettingsScheduler *scheduler = SchedulerInUse();
    // Null and idle differ further down: without a scheduler the sequence step is still advanced,
    // while an idle scheduler is left alone.
    const bool stepping = scheduler != nullptr && scheduler->IsActive() != 0;
    if (pRecord != nullptr)
    {
        // IsSkippedFrame comes here only with an extension, a 3A controller and a still owner in
        // place, so none of them is tested again.
        const UINT32 kind = StillCaptureMode();
        CIspSettingsQueue *queue = m_pExtension->Get3AParams();
        if ((kind == 13 || kind == 14) && queue != nullptr)
        {
            const IspFrameKey key = FrameSettingsKey(*pRecord);
            IspSettingsEntry *entry = nullptr;
            bool fellBack = false;
            const UINT32 index = queue->GetEntryForFrame(&key, &entry, &fellBack);
            if (index == kIspNoEntry || entry == nullptr)
                return false;
            // The lookup only proves that the frame has settings. The entry goes back at once, and
            // ProcessStill looks it up again when it needs the contents.
            queue->ReleaseEntry(index, &entry);
        }
        UINT32 applied = 0;
        if (stepping && !scheduler->PopAppliedUpTo(pRecord->frameNumber, &applied))
            return false;
    }
    // The step is advanced inside the argument of the trace call, here and in ProcessStill.
    // Removing the trace line would also stop the sequence from moving on.
    if (scheduler == nullptr || stepping)
        DmftTrace(DMFT_TRACE_INFO, "CImageOutPin::OnImageAsyncCb sequence step %u",
                  Get3AControl()->AdvanceSensorSettingsStep());
    return true;
}

bool CImageOutPin::IsMultiFrameInTime(UINT64 nowUs, UINT64 startUs)
{
    // Both times are in microseconds and exactly one second still counts. A start later than now
    // wraps to a huge difference and gives false.
    return nowUs - startUs <= 1000000;
}

// --- delivery ---

void CImageOutPin::HoldPhoto(IMFSample *pSample)
{
    // The new reference is taken before the old photo is released, so holding the same sample
    // again cannot free it. The hold owns its own reference, and callers still release theirs.
    pSample->AddRef();
    SafeRelease(m_pHeldStill);
    m_pHeldStill = pSample;
}

// A held photo is looked at before the ready queue, so photos leave in their order. A new photo of
// a sequence may be held instead of delivered; the caller then gets the no-sample status with a
// success code.
HRESULT CImageOutPin::ProcessOutput(DWORD flags, MFT_OUTPUT_DATA_BUFFER *pOutputBuffer, DWORD *pStatus)
{
    if (pOutputBuffer == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_outputLock);
    HRESULT hr = S_OK;
    bool released = false;
    const bool sequence = m_pStillOwner != nullptr && m_pStillOwner->IsPhotoSequence();
    const bool variable = sequence && m_pStillOwner->IsVariableSequence();
    bool delivered = false;
    bool askAgain = false;
    // The caller's buffer is marked as empty first and filled only when one of the branches below
    // lets the held photo go.
    if (m_pHeldStill != nullptr)
    {
        pOutputBuffer->pSample = nullptr;
        pOutputBuffer->dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
        if (!sequence)
        {
            LeaveCriticalSection(&m_outputLock);
            return S_OK;
        }
        if (variable)
        {
            // The last photo of a sequence beside the preview waited one request: it goes out on the request its
            // hold asked for, whether or not the scheduler has gone idle since (once idle, nothing else would ever
            // let it go).
            m_pHeldStill->SetUINT32(DMFT_PHOTO_SEQUENCE_END, 1);
            // The reference moves from the hold to the caller, so there is neither an AddRef nor a
            // Release.
            pOutputBuffer->pSample = m_pHeldStill;
            pOutputBuffer->dwStatus = 0;
            m_pHeldStill = nullptr;
            released = true;
            delivered = true;
        }
        else if (m_pStillOwner->TakeConfirmedFrame() == 1)
        {
            pOutputBuffer->pSample = m_pHeldStill;
            pOutputBuffer->dwStatus = 0;
            m_pHeldStill = nullptr;
            released = true;
            delivered = true;
        }
        if (!delivered)
        {
            // No confirmation yet: the photo stays held and the next request asks again.
            LeaveCriticalSection(&m_outputLock);
            return S_OK;
        }
    }
    else
    {
        hr = COutPin::ProcessOutput(flags, pOutputBuffer, pStatus);
        delivered = SUCCEEDED(hr) && pOutputBuffer->pSample != nullptr;
        // The base set the discontinuity mark on the first sample after a format change.
    }
    // The rules for counting and holding apply only to a photo that has just come from the queue.
    // One released from the hold was counted before and must not be held a second time.
    if (delivered && !released)
    {
        IMFSample *sample = pOutputBuffer->pSample;
        if (variable)
        {
            // Beside the preview the sequence's last photo waits while the scheduler has not gone back to idle.
            // The pipeline asks once for each output event and this one's is spent: the hold queues another, so
            // that the photo is asked for again (no other frame of the sequence comes to ask for it).
            const UINT32 count = ++m_deliveredCount;
            CSensorSettingsScheduler *scheduler = SchedulerInUse();
            // For a sequence of 5, the fifth photo is held when the preview runs and the scheduler
            // is not idle. Otherwise it gets the end mark and goes out at once; photos 1 to 4 go
            // out unmarked.
            if (count == m_variableCount && scheduler != nullptr && scheduler->GetState() != SCHEDULER_IDLE &&
                m_pStillOwner->IsOutPinRunning(0))
            {
                HoldPhoto(sample);
                sample->Release();
                pOutputBuffer->pSample = nullptr;
                pOutputBuffer->dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
                delivered = false;
                askAgain = true;
                DmftTrace(DMFT_TRACE_INFO, "CImageOutPin::ProcessOutput last photo %u held, scheduler state %u", count,
                          scheduler->GetState());
            }
            else if (count >= m_variableCount)
                sample->SetUINT32(DMFT_PHOTO_SEQUENCE_END, 1);
        }
        else if (sequence && m_sequenceFramesTaken > static_cast<INT32>(m_historyFrames) &&
                 m_pStillOwner->IsOutPinRunning(0) && m_pStillOwner->IsConfirmationHeld())
        {
            // A frame beyond the history is held until its confirmation arrives. With a history of
            // 4, holding can begin once a fifth frame was taken, and the branch at the top lets
            // the photo go when TakeConfirmedFrame reports 1.
            HoldPhoto(sample);
            sample->Release();
            pOutputBuffer->pSample = nullptr;
            pOutputBuffer->dwStatus = MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE;
            delivered = false;
        }
    }
    if (delivered && !sequence && m_pStillOwner != nullptr)
        m_pStillOwner->ClearPhotoPending();
    LeaveCriticalSection(&m_outputLock);
    // The event is queued after the lock is left, so a request it brings on another thread does
    // not have to wait for this call.
    if (askAgain && GetOwner() != nullptr)
        GetOwner()->QueueStreamStateEvent(METransformHaveOutput, GUID_NULL, GetStreamId());
    // A photo that was put on hold is not signalled as scanned; that happens in the later call
    // that really delivers it.
    if (delivered)
    {
        DmftTrace(DMFT_TRACE_INFO,
                  "CImageOutPin::ProcessOutput - KsFilterGenerateEvents: KSEVENT_PHOTO_SAMPLE_SCANNED");
        if (m_pStillOwner != nullptr)
            m_pStillOwner->SignalPhotoScanned();
    }
    return hr;
}

// Runs when a stream starts. It resets the burst, switches the rotation step on where the setting
// calls for it, and empties the sample pools if one of the steps 0, 2, 5 or 6 is in use.
HRESULT CImageOutPin::ChoosePostProcessing()
{
    // Only the rotation step is chosen here; the steps the transform and the GPU engine's switches set stay.
    EnterCriticalSection(&m_outputLock);
    // A new stream starts a new TNR burst: frames a burst kept back belong to the old one.
    m_tnrBurstCount = 0;
    ReleaseHeldBurst();
    // The setting counts quarter turns: 1 gives 90 degrees and 3 gives 270, while 0 and 4 come out
    // as no rotation because only the rest after 360 counts.
    const UINT32 angle = GetOwner() != nullptr ? GetOwner()->GetSettingCopy(125, 0) * 90 : 0;
    if (m_rotationEnabled == 1 && angle % 360 != 0)
        m_chainFlags[0] = 1;
    // The flags are read under the lock and the pools are released after it.
    const bool release = m_chainFlags[0] != 0 || m_chainFlags[2] != 0 || m_chainFlags[5] != 0 || m_chainFlags[6] != 0;
    LeaveCriticalSection(&m_outputLock);
    if (release)
        ReleaseSamplePools(kAllPools);
    return S_OK;
}

HRESULT CImageOutPin::StopPostProcessing()
{
    CloseVpps();
    ReleaseSamplePools(kAllPools);
    return S_OK;
}

// Opens the codecs at the new size ahead of the first photo, and only for the JPEG format. A
// failure is just traced, because ProcessStill tries to open them again. The base class stores the
// format last in either case.
void CImageOutPin::SetFrameFormat(const FrameFormatInfo *pInfo)
{
    // The sizes are cut to 16 bits before comparing, since the codec sizes are stored that way.
    if (pInfo != nullptr && std::memcmp(pInfo->formatTag, "JPEG", 4) == 0 &&
        (static_cast<UINT16>(pInfo->width) != m_mainWidth || static_cast<UINT16>(pInfo->height) != m_mainHeight ||
         m_mainOpen == 0))
    {
        CloseCodec();
        const HRESULT hr = InitCodec(pInfo->width, pInfo->height);
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::SetFrameFormat codecs not opened 0x%08x",
                      static_cast<unsigned>(hr));
    }
    COutPin::SetFrameFormat(pInfo);
}

// --- the image and thumbnail work ---

HRESULT CImageOutPin::OnImageAsyncCb(IMFAsyncResult *pResult)
{
    // A result that is not the current one belongs to an earlier queue setup and is ignored.
    if (pResult == nullptr || pResult != m_spImageResult.Get())
        return S_OK;
    // The time stamp of the frame the flash lit: that frame's photo is the flash photo.
    UINT64 flashTime = 0;
    if (m_pExtension != nullptr)
        m_pExtension->GetCaptureTimestamp(&flashTime);
    HRESULT hr = S_OK;
    // One work item takes at most one frame from each input queue. A skipped frame or a failure
    // ends the item early.
    for (UINT32 i = 0; HasInputQueue(i); ++i)
    {
        IMFSample *sample = DequeueInput(i);
        if (sample == nullptr)
            continue;
        FrameMetadataRecord record = {};
        const HRESULT metadata = ReadFrameMetadata(sample, &record);
        const bool haveRecord = SUCCEEDED(metadata);
        if (!haveRecord)
            DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::OnImageAsyncCb sample without a metadata record");
        const bool skip = IsSkippedFrame(haveRecord ? &record : nullptr);
        // A frame without a record has time 0.
        const UINT64 time = haveRecord ? record.timestamp : 0;
        // No flash time (no flash fired) matches no frame, not even one without a time of its own.
        const bool isFlash = IsFlashFrame(flashTime, time);
        LONGLONG duration = 0;
        sample->GetSampleDuration(&duration);
        DmftTrace(DMFT_TRACE_INFO,
                  "[DMFT]<PNP>%s pSample: %p (llFlashTimeStamp %lld, TimeStamp: %lld, Duration: %lld, ExpId: %lu, "
                  "IsSkip: %d, IsFlash: %d, hrMeta=0x%X",
                  "CImageOutPin::OnImageAsyncCb", static_cast<void *>(sample), static_cast<long long>(flashTime),
                  static_cast<long long>(time), static_cast<long long>(duration),
                  static_cast<unsigned long>(record.frameNumber), skip ? 1 : 0, isFlash ? 1 : 0,
                  static_cast<unsigned>(metadata));
        if (skip)
        {
            sample->Release();
            break;
        }
        // ProcessStill takes over the sample's reference, whatever it returns, so there is no
        // release here, in contrast to the skipped case.
        hr = ProcessStill(sample, haveRecord ? &record : nullptr, haveRecord, isFlash);
        if (FAILED(hr))
            break;
    }
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::OnImageAsyncCb 0x%08x", static_cast<unsigned>(hr));
    // The last use of the pin in this callback; only the local result is read afterwards.
    EndWorkItem();
    return hr;
}

UINT32 CImageOutPin::StillCaptureMode() const
{
    // The controller's pipeline kind, as the capture pins read it through the transform.
    return GetOwner() != nullptr ? GetOwner()->GetPipelineKind() : 0;
}

// A null entry is accepted, since a frame may have no stored settings. ProcessStill calls this
// twice because the entry may be found only on the second lookup.
void CImageOutPin::MarkFlash(IspSettingsEntry *pEntry, bool isFlash)
{
    if (pEntry == nullptr)
        return;
    pEntry->flashState = isFlash ? 1 : 0;
    pEntry->flashPower = isFlash ? 100 : 0;
}

// Takes over the reference of pSample.
HRESULT CImageOutPin::ProcessStill(IMFSample *pSample, const FrameMetadataRecord *pRecord, bool haveRecord,
                                   bool isFlash)
{
    // pSample is the one reference this method works with: a step that makes a new sample releases
    // the old one and puts the new one in its place. The order of the steps matters, since merging
    // and noise reduction need whole frames as they came, while rotation and encoding work on the
    // finished picture.
    const bool sequence = m_pStillOwner != nullptr && m_pStillOwner->IsPhotoSequence();
    // The PSYS metadata buffer the use cases filled for this frame, if any.
    m_currentMetaBuffer = 0;
    if (haveRecord)
    {
        EnterCriticalSection(&m_outputLock);
        for (auto it = m_metaRecords.begin(); it != m_metaRecords.end(); ++it)
            if (it->frameId == pRecord->frameNumber)
            {
                m_currentMetaBuffer = it->buffer;
                // The record is removed with its first match, so the buffer is used for one photo
                // and the list does not keep it.
                m_metaRecords.erase(it);
                break;
            }
        LeaveCriticalSection(&m_outputLock);
    }
    // The GPU TNR7 step denoises a frame in a GPU sample.
    if (GetChainFlag(2) != 0)
    {
        // The call may replace the sample, hence the pointer to pSample.
        const HRESULT copied = EnsureGpuSample(&pSample);
        if (FAILED(copied))
            return copied;
    }

    CAdvCI3A *controller = m_pExtension != nullptr ? m_pExtension->Get3AControl() : nullptr;
    const UINT32 captureMode = StillCaptureMode();
    // Capture modes 13 and 14 enhance the still on the GPU engine first.
    if (captureMode == 13 || captureMode == 14)
    {
        IMFSample *enhanced = nullptr;
        const HRESULT gpu = ProcessPeloxStill(&enhanced, pSample);
        // The source is released whether or not the enhancement worked; after a failure nothing is
        // left to give back.
        pSample->Release();
        if (FAILED(gpu))
            return gpu;
        pSample = enhanced;
    }
    // A conversion the controller asked for once: the still in the JPEG's full range.
    if (controller != nullptr && controller->IsFullRangeRequested())
    {
        const HRESULT converted = ConvertStillToFullRange(pSample);
        if (FAILED(converted))
            DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::ProcessStill full-range conversion 0x%08x",
                      static_cast<unsigned>(converted));
        // The request is cleared after a failed conversion too, so it cannot carry over to a later
        // still. This photo then goes out in its original range.
        controller->ClearFullRangeOnce();
    }
    // With setting 115 a multi-frame ISP still is timed from its start: the 3A controller learns whether it came
    // within a second.
    if (controller != nullptr &&
        (controller->GetStillDenoiseModeWord() == 1 || controller->GetStillDenoiseModeWord() == 2) &&
        GetOwner() != nullptr && GetOwner()->GetSettingCopy(115, 0) != 0)
    {
        // Seconds as a floating-point value become whole microseconds, the unit IsMultiFrameInTime
        // expects.
        const UINT64 now = static_cast<UINT64>(GetTimeSeconds() * 1000000.0);
        controller->SetMultiFrameInTime(IsMultiFrameInTime(now, controller->GetMultiFrameIspTimeUs()) ? 1 : 0);
    }

    // A running HDR or low-light capture collects its frames here and hands back the merged photo; a capture
    // that fails lets this frame go out as it is.
    bool mergedPhoto = false;
    if (controller != nullptr)
    {
        IMFSample *merged = nullptr;
        const HRESULT still = m_pExtension->ProcessMultiFrameStill(pSample, &merged);
        // The capture has collected this frame and wants more. No photo comes of it, and the photo
        // request is left in place so that the following frames are still chosen.
        if (still == MF_E_TRANSFORM_NEED_MORE_INPUT)
        {
            pSample->Release();
            return S_OK;
        }
        // A capture's photo (or the frame a failed capture lets go) answers the trigger: frames queued behind it
        // are no photos of their own.
        if (m_pStillOwner != nullptr && !sequence)
            m_pStillOwner->TakePhotoPending();
        if (FAILED(still) || merged == nullptr)
            DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::ProcessStill capture 0x%08x, the still goes out unmerged",
                      static_cast<unsigned>(still));
        else if (merged != pSample)
        {
            // The merged photo carries the last frame's attributes (its capture metadata) and keeps its own mark
            // of a merge that fell back to one frame.
            UINT32 fallback = 0;
            // CopyAllItems empties the target's attribute store before it copies, so the mark is
            // read first and written back afterwards.
            const bool marked = SUCCEEDED(merged->GetUINT32(ORVEX_SAMPLE_MERGE_FALLBACK, &fallback));
            pSample->CopyAllItems(merged);
            if (marked)
                merged->SetUINT32(ORVEX_SAMPLE_MERGE_FALLBACK, fallback);
            // The duration is a property of the sample and not an attribute, so CopyAllItems does
            // not bring it along.
            LONGLONG duration = 0;
            if (SUCCEEDED(pSample->GetSampleDuration(&duration)))
                merged->SetSampleDuration(duration);
            pSample->Release();
            pSample = merged;
            merged = nullptr;
            mergedPhoto = true;
        }
        // Gives back the extra reference when the capture returned the input frame itself. After a
        // successful merge the pointer is already null and nothing happens.
        SafeRelease(merged);
    }

    // A single photo that no capture merged runs the still post-processing and, with GPU TNR7, the TNR burst.
    if (!mergedPhoto && !sequence)
    {
        // Replaces pSample by the processed frame. On failure the sample has already been released
        // and the pointer is null, so the return needs no cleanup.
        const HRESULT processed = DoPostProcessing(&pSample);
        if (FAILED(processed))
            return processed;
        // False means that the burst kept or used up the frame, or that it ended in a failure. In
        // each case the sample has been taken over and there is no photo to deliver.
        if (GetChainFlag(2) != 0 && !IsOutputStillTnr7usFrame(&pSample))
            return S_OK;
    }
    if (GetChainFlag(0) != 0)
    {
        // Rotation comes after merging and noise reduction, on the one finished picture.
        IMFSample *turned = nullptr;
        const HRESULT rotated = ProcessSampleToOutput(&turned, pSample, 0);
        pSample->Release();
        if (FAILED(rotated))
            return rotated;
        pSample = turned;
    }
    if (sequence)
    {
        // ProcessOutput compares this count with the history length to decide from which frame on
        // photos wait for confirmation.
        ++m_sequenceFramesTaken;
        if (haveRecord)
            m_pStillOwner->AddSequenceStillFrame(pRecord->frameNumber);
    }

    // The frame's 3A results for the EXIF block, when the frame-settings queue has them.
    CIspSettingsQueue *queue = m_pExtension != nullptr ? m_pExtension->Get3AParams() : nullptr;
    IspSettingsEntry *entry = nullptr;
    UINT32 entryIndex = kIspNoEntry;
    if (queue != nullptr && haveRecord)
    {
        const IspFrameKey key = FrameSettingsKey(*pRecord);
        bool fellBack = false;
        entryIndex = queue->GetEntryForFrame(&key, &entry, &fellBack);
        if (entryIndex == kIspNoEntry)
            entry = nullptr;
    }
    // The photo carries the flash as its own frame had it: fired (at full power) on the frame the flash lit.
    MarkFlash(entry, isFlash);
    // An all-zero entry stands in when the queue has none for this frame, so the EXIF block can
    // still be built. Only a real entry has to go back to the queue.
    IspSettingsEntry fallback = {};
    const IspSettingsEntry *capture = entry != nullptr ? entry : &fallback;
    // In a per-frame sequence beside a running preview each still moves the controller's scheduler to its next step,
    // once the still's frame settings are taken: the 3A step of a frame after the move writes the next step's
    // results into that frame's entry.
    if (sequence && m_pStillOwner->IsVariableSequence() && m_pStillOwner->IsOutPinRunning(0))
        if (controller != nullptr)
            DmftTrace(DMFT_TRACE_INFO, "CImageOutPin::ProcessStill sequence step %u",
                      controller->AdvanceSensorSettingsStep());

    // The pin runs on the NV12 type the driver delivers; the frame format says what the application asked for.
    const bool jpeg = std::memcmp(m_frameFormat.formatTag, "JPEG", 4) == 0;

    HRESULT hr = S_OK;
    // What goes to the pipeline: the still itself for an uncompressed photo, a new sample for
    // JPEG. For JPEG the still stays alive as the source of the thumbnail, the capture metadata
    // and the duration.
    IMFSample *delivered = pSample;
    IMFSample *jpegSample = nullptr;
    if (jpeg)
    {
        DmftTrace(DMFT_TRACE_INFO, "CImageOutPin::OnImageAsyncCbJPEG+");
        // The codecs may be closed, or open for another size after a format change or a failed
        // attempt, so they are brought to the pin's size here. InitCodec leaves an open codec
        // alone, which is why CloseCodec has to come first.
        if (m_mainOpen == 0 || m_mainWidth != static_cast<UINT16>(m_width) ||
            m_mainHeight != static_cast<UINT16>(m_height))
        {
            CloseCodec();
            hr = InitCodec(m_width, m_height);
        }
        if (SUCCEEDED(hr))
        {
            // Posted before the main encode so that both run at the same time. The result can be
            // ignored: m_thumbnailPosted tells BuildJpegSample whether there is something to wait
            // for.
            PostThumbnailJob(pSample);
            // Capture modes 13 and 14 encode from a render-target texture; a still in memory is encoded as it is.
            IMFSample *source = pSample;
            IMFSample *bound = nullptr;
            if ((captureMode == 13 || captureMode == 14) && OnTexture(pSample))
            {
                // The result is either the same sample with one more reference or a copy. The
                // release after the encode is right for both.
                hr = BindFlagCheckandbufferCopy(pSample, &bound);
                if (SUCCEEDED(hr) && bound != nullptr)
                    source = bound;
            }
            if (SUCCEEDED(hr))
                hr = EncodeMain(source);
            SafeRelease(bound);
            // BuildJpegSample, which otherwise waits for the thumbnail, is not called after a
            // failure. Without this wait the job could still be reading the frame while it is
            // being released.
            if (FAILED(hr) && m_thumbnailPosted)
                WaitForSingleObject(m_hThumbnailDone, INFINITE);
        }
        if (SUCCEEDED(hr))
            hr = BuildJpegSample(pSample, &jpegSample, capture);
        else
        {
            ResetEvent(m_hThumbnailDone);
            m_thumbnailPosted = false;
            // Drops the job's reference to the still, which BuildJpegSample does on the successful
            // path.
            m_spThumbnailResult.Reset();
        }
        DmftTrace(DMFT_TRACE_INFO, "CImageOutPin::OnImageAsyncCbJPEG-");
        if (FAILED(hr))
        {
            if (m_pExif != nullptr)
                m_pExif->Reset();
            SafeRelease(jpegSample);
            pSample->Release();
            // The entry was taken from the frame-settings queue and has to go back on this early
            // return as well.
            if (entry != nullptr)
                queue->ReleaseEntry(entryIndex, &entry);
            return hr;
        }
        delivered = jpegSample;
    }
    // An uncompressed photo carries its maker note (no thumbnail) in its capture metadata.
    const BYTE *makerNote = nullptr;
    // The note points into the block that m_pExif built. It is read by WriteCaptureMetadata, so
    // the EXIF builder is reset only after that call.
    UINT32 makerNoteSize = 0;
    if (!jpeg && entry != nullptr && m_pExif != nullptr)
    {
        ExifItems *items = m_pExif->FillExif(entry, m_width, m_height, ExifWord());
        const JpegHeaderBlock *block = m_pExif->BuildExifBlock(entry, items, nullptr, 0, true);
        if (block != nullptr && block->data != nullptr && block->size != 0)
        {
            makerNote = block->data;
            makerNoteSize = block->size;
        }
        else
            DmftTrace(DMFT_TRACE_WARNING, "CImageOutPin::ProcessStill photo without a maker note");
    }
    // Setting 0: the application asked for no photo thumbnail.
    if (m_pStillOwner != nullptr && m_pStillOwner->GetPhotoThumbnailSetting() != 0 &&
        FAILED(AttachPhotoThumbnail(delivered, pSample)))
        DmftTrace(DMFT_TRACE_WARNING, "CImageOutPin::OnImageAsyncCb photo without a thumbnail attribute");
    if (jpegSample != nullptr)
    {
        // The new JPEG sample brings no capture metadata, so the still's are copied into a store
        // of their own. WriteCaptureMetadata can then change the photo's copy without touching the
        // still's.
        ComPtr<IMFAttributes> metadata, copy;
        if (SUCCEEDED(pSample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))) &&
            SUCCEEDED(MFCreateAttributes(copy.GetAddressOf(), 1)) && SUCCEEDED(metadata->CopyAllItems(copy.Get())))
            jpegSample->SetUnknown(MFSampleExtension_CaptureMetadata, copy.Get());
        LONGLONG duration = 0;
        pSample->GetSampleDuration(&duration);
        jpegSample->SetSampleTime(static_cast<LONGLONG>(haveRecord ? pRecord->timestamp : 0));
        jpegSample->SetSampleDuration(duration);
        pSample->Release();
    }
    else if (haveRecord)
        delivered->SetSampleTime(static_cast<LONGLONG>(pRecord->timestamp));
    // A frame whose entry was not found by its own record is looked for again by the record the delivered sample
    // carries (the old record stays when the sample has none).
    FrameMetadataRecord again = haveRecord ? *pRecord : FrameMetadataRecord{};
    if (entry == nullptr && queue != nullptr)
    {
        FrameMetadataRecord reread = {};
        if (SUCCEEDED(ReadFrameMetadata(delivered, &reread)))
        {
            again = reread;
            haveRecord = true;
        }
        // The second lookup also runs with the first record when the delivered sample has none to
        // read.
        if (haveRecord)
        {
            const IspFrameKey key = FrameSettingsKey(again);
            bool fellBack = false;
            entryIndex = queue->GetEntryForFrame(&key, &entry, &fellBack);
            if (entryIndex == kIspNoEntry)
                entry = nullptr;
        }
    }
    // The photo's capture metadata: its frame's 3A results (exposure, ISO, lens, flash...) as the frame-settings
    // entry holds them, over what the still frame brought.
    if (entry != nullptr)
    {
        MarkFlash(entry, isFlash);
        entry->frameKey.word1 = haveRecord ? again.flags : 0;
        const CaptureMetadataContext context = FrameMetadataContext(
            GetStreamId(), again.frameNumber, GetFormatId(), GetWidth(), GetHeight(),
            GetOwner() != nullptr ? static_cast<INT32>(GetOwner()->GetSettingCopy(125, 0) * 90) : 0, *entry,
            again.flags);
        const HRESULT written = WriteCaptureMetadata(context, entry, delivered, makerNote, makerNoteSize);
        if (FAILED(written))
            DmftTrace(DMFT_TRACE_WARNING, "CImageOutPin::ProcessStill photo without capture metadata 0x%08x",
                      static_cast<unsigned>(written));
        // The entry is used until here by the EXIF block, the maker note and the capture metadata,
        // and goes back once they are done.
        queue->ReleaseEntry(entryIndex, &entry);
    }

    // This method's own reference is given back right after the call, whether or not the sample
    // was accepted.
    hr = AddReadySample(delivered);
    delivered->Release();
    if (m_pExif != nullptr)
        m_pExif->Reset();
    if (FAILED(hr))
        return hr;
    // Reached only when a photo really is in the ready queue, so each output event has a photo
    // behind it.
    ++m_photosBuilt;
    if (GetOwner() != nullptr)
        GetOwner()->QueueStreamStateEvent(METransformHaveOutput, GUID_NULL, GetStreamId());
    return S_OK;
}

// --- the still post-processing and the TNR burst ---

UINT32 CImageOutPin::StillTnrFrames() const
{
    CAdvCI3A *controller = m_pExtension != nullptr ? Get3AControl() : nullptr;
    return controller != nullptr ? controller->GetStillTnrFrameCount() : 0;
}

UINT32 CImageOutPin::StillTnrHeldFrames(UINT32 frames)
{
    // How many frames at the start of a burst are kept back, at most the whole burst. With a
    // setting of 2, a burst of 6 keeps 2 and a burst of 1 keeps 1; without a controller the burst
    // length is 0 and none is kept.
    const UINT32 setting = GetOwner() != nullptr ? GetOwner()->GetSettingCopy(113, 2) : 2;
    return std::min(setting, frames);
}

HRESULT CImageOutPin::DoPostProcessing(IMFSample **ppSample)
{
    return RunStillPostProcessing(ppSample, StillTnrHeldFrames(StillTnrFrames()));
}

// Runs the steps that are switched on, each on the output of the one before. The caller's pointer
// follows along: it holds the newest sample after success and null after failure. Step 0, the
// rotation, is left out because ProcessStill runs it later.
HRESULT CImageOutPin::RunStillPostProcessing(IMFSample **ppSample, UINT32 held)
{
    if (ppSample == nullptr || *ppSample == nullptr)
        return E_POINTER;
    for (UINT32 mode = 1; mode < kPostProcModes; ++mode)
    {
        // Step 5 runs whenever it is on, step 2 only once the held frames are complete. The count
        // here is the one before the current frame is added: with 2 held frames of 6, frames 1 and
        // 2 see 0 and 1 and stay without step 2, while frames 3 to 6 see 2 to 5 and go through it.
        if (GetChainFlag(mode) == 0 || !(mode == 5 || (mode == 2 && m_tnrBurstCount >= held)))
            continue;
        IMFSample *output = nullptr;
        const HRESULT hr = ProcessSampleToOutput(&output, *ppSample, mode);
        (*ppSample)->Release();
        *ppSample = output;
        if (FAILED(hr))
        {
            SafeRelease(*ppSample);
            return hr;
        }
    }
    return S_OK;
}

bool CImageOutPin::IsOutputStillTnr7usFrame(IMFSample **ppSample)
{
    const UINT32 frames = StillTnrFrames();
    return RunStillTnrBurst(ppSample, frames, StillTnrHeldFrames(frames));
}

// Gathers a burst and returns true when *ppSample is its finished photo. With 6 frames and 2 held,
// frames 1 and 2 are stored, frames 3 to 5 are released after their processing, and frame 6 ends
// the burst. Then frame 2 and frame 1 are processed, and the result of frame 1 replaces frame 6.
bool CImageOutPin::RunStillTnrBurst(IMFSample **ppSample, UINT32 frames, UINT32 held)
{
    if (ppSample == nullptr || *ppSample == nullptr)
        return false;
    const UINT32 count = ++m_tnrBurstCount;
    // With frames and held both 0, neither this branch nor the next applies and each frame is a
    // complete burst of its own.
    if (count <= held)
    {
        try
        {
            // The list takes over the caller's reference. When it cannot grow, the frame is
            // released instead and the burst goes on without it.
            m_heldBurst.push_back(*ppSample);
        }
        catch (...)
        {
            (*ppSample)->Release();
        }
        *ppSample = nullptr;
        // A burst that keeps all of its frames back ends with its last one: no further frame would come.
        if (count < frames)
            return false;
    }
    else if (count < frames)
    {
        (*ppSample)->Release();
        *ppSample = nullptr;
        return false;
    }
    // The end of the burst: the kept frames run last first, and the first frame of the burst is the photo.
    HRESULT hr = S_OK;
    IMFSample *photo = nullptr;
    bool ranHeld = false;
    while (!m_heldBurst.empty())
    {
        // Each round drops the result of the one before, so only the last result, from the first
        // frame of the burst, is left. Its outcome alone is in hr after the loop.
        SafeRelease(photo);
        // m_tnrBurstCount still has the full count here, so step 2 does run on the held frames
        // this time. That is why the count is reset only after the loop.
        photo = m_heldBurst.back();
        m_heldBurst.pop_back();
        hr = RunStillPostProcessing(&photo, held);
        ranHeld = true;
    }
    // Whatever the outcome, the next frame starts a new burst.
    m_tnrBurstCount = 0;
    // When frames were held, their result takes the place of the frame that ended the burst. When
    // none were, that last frame is itself the photo.
    if (ranHeld)
    {
        SafeRelease(*ppSample);
        *ppSample = photo;
    }
    if (FAILED(hr))
    {
        // A failed run gives no photo: the pointer is null and the caller returns without one.
        SafeRelease(*ppSample);
        return false;
    }
    if (CAdvCI3A *controller = m_pExtension != nullptr ? Get3AControl() : nullptr)
        controller->EndStillTnrBurst();
    return true;
}

// Drops frames kept for a burst that will not be finished, on a new stream or when the pin goes
// away.
void CImageOutPin::ReleaseHeldBurst()
{
    for (IMFSample *frame : m_heldBurst)
        SafeRelease(frame);
    m_heldBurst.clear();
}

HRESULT CImageOutPin::PostThumbnailJob(IMFSample *pSample)
{
    // Stays false on each early return, so nobody waits for a job that was not posted.
    m_thumbnailPosted = false;
    if (m_thumbnailQueue == 0xFFFFFFFF || m_pThumbnailCallback == nullptr || m_hThumbnailDone == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin no thumbnail queue");
        return E_FAIL;
    }
    // The event is manual-reset and could still be signalled from the previous photo; it has to be
    // cleared before the job can run.
    ResetEvent(m_hThumbnailDone);
    EnterCriticalSection(&m_outputLock);
    // Unlike the image work, each thumbnail job gets a new result object, because the result
    // carries the still as its object and keeps it alive for the other thread.
    HRESULT hr =
        MFCreateAsyncResult(pSample, m_pThumbnailCallback, nullptr, m_spThumbnailResult.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
    {
        // As with the image work, the count and the reference are taken before the job can start,
        // and given back when it could not be posted.
        IncrementUseCount();
        AddRef();
        hr = MFPutWorkItemEx(m_thumbnailQueue, m_spThumbnailResult.Get());
        if (FAILED(hr))
        {
            DecrementUseCount();
            Release();
        }
    }
    LeaveCriticalSection(&m_outputLock);
    m_thumbnailPosted = SUCCEEDED(hr);
    return hr;
}

HRESULT CImageOutPin::OnThumbnailAsyncCb(IMFAsyncResult *pResult)
{
    if (pResult == nullptr || pResult != m_spThumbnailResult.Get())
        return S_OK;
    ComPtr<IUnknown> object;
    ComPtr<IMFSample> sample;
    HRESULT hr = pResult->GetObject(object.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(IID_PPV_ARGS(sample.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = EncodeThumbnail(sample.Get());
    // The references to the still are dropped before the event is set, so this thread no longer
    // holds the frame when the image work goes on.
    sample.Reset();
    object.Reset();
    DmftTrace(DMFT_TRACE_INFO, "CImageOutPin::OnThumbnailAsyncCb 0x%08x", static_cast<unsigned>(hr));
    // Set after a failure as well: the image work waits for it without a time-out and would
    // otherwise hang.
    SetEvent(m_hThumbnailDone);
    EndWorkItem();
    return hr;
}

// --- encoding ---

UINT32 CImageOutPin::QualityForMode(UINT32 mode)
{
    // Mode 0 and unknown modes get the best quality, 98.
    return mode == 1 ? 70 : (mode == 2 ? 50 : 98);
}

// Picks the halving, from 1/2 to 1/16, that brings the width closest to 160. For 1280 x 720 the
// shift is 3 and the size 160 x 90; for 640 x 480 it is 2 and 160 x 120; for 1920 x 1080 a shift
// of 4 gives 120, closer than 240, and the size is 120 x 68 after rounding up from 67.
void CImageOutPin::ChooseThumbnailSize(UINT32 width, UINT32 height, UINT32 *pShift, UINT32 *pThumbWidth,
                                       UINT32 *pThumbHeight)
{
    // The width is rounded up to a multiple of 64 first, so the thumbnail can be wider than the
    // scaled image: 1928 becomes 1984 and gives 124 columns, while scaling 1928 gives only 120.
    // EncodeThumbnailFrame fills the difference.
    const UINT32 aligned = (width + 63) & ~63u;
    auto distance = [aligned](UINT32 s) {
        // Signed arithmetic, because the reduced width may lie above 160 as well as below it.
        const INT64 d = 160 - static_cast<INT64>(aligned >> s);
        return static_cast<UINT32>(d < 0 ? -d : d);
    };
    UINT32 best = 4;
    UINT32 bestDistance = std::min(distance(4), 160u);
    // Only a strictly smaller distance wins, so on a tie the smaller thumbnail is kept.
    for (UINT32 s = 3; s >= 1; --s)
        if (distance(s) < bestDistance)
        {
            best = s;
            bestDistance = distance(s);
        }
    *pShift = best;
    *pThumbWidth = RoundUpEven(aligned >> best);
    *pThumbHeight = RoundUpEven(height >> best);
}

// Opens whichever of the two encoders is not open yet and leaves an open one as it is, whatever
// size it has. A caller that wants another size calls CloseCodec first.
HRESULT CImageOutPin::InitCodec(UINT32 width, UINT32 height)
{
    if (m_mainOpen == 0)
    {
        m_mainWidth = static_cast<UINT16>(width);
        m_mainHeight = static_cast<UINT16>(height);
        if (!m_software && m_pHwEncoder != nullptr)
        {
            const JpegParams params = {0, 0, m_mainWidth, m_mainHeight, m_mainWidth, m_mainHeight, m_quality, 1};
            ID3D11Device *device = GetOwner() != nullptr ? GetOwner()->GetD3D11Device() : nullptr;
            // Success leaves the software flag off, and the later encode and bitstream steps then
            // use the hardware encoder.
            if (m_pHwEncoder->Init(&params, device) == NUQ_ERR_NONE)
                m_mainOpen = 1;
            else
            {
                // Without the media runtime the photo is still made, by the imaging component.
                DmftTrace(DMFT_TRACE_WARNING, "CImageOutPin::InitCodec media runtime unavailable; software JPEG");
                // From here on the pin stays with software: the flag is not set back, so
                // EncodeMain and BuildJpegSample take the matching path for this photo and the
                // following ones.
                m_software = true;
            }
        }
        if (m_mainOpen == 0)
        {
            // The constructor made this encoder only when software was chosen from the start, so
            // after a hardware failure it is created here.
            if (m_pMainWicEncoder == nullptr)
                m_pMainWicEncoder = new (std::nothrow) CWICJpegEncoder();
            if (m_pMainWicEncoder == nullptr)
                return E_POINTER;
            m_pMainWicEncoder->SetSize(m_mainWidth, m_mainHeight);
            if (FAILED(m_pMainWicEncoder->Init()))
                return E_FAIL;
            m_software = true;
            m_mainOpen = 1;
        }
    }
    if (m_thumbOpen == 0)
    {
        if (m_pThumbEncoder == nullptr)
            return E_POINTER;
        UINT32 shift = 4;
        ChooseThumbnailSize(width, height, &shift, &m_thumbWidth, &m_thumbHeight);
        // The scaler reduces by twice its factor, so a shift of 3, meaning 1/8, needs a factor of
        // 4.
        m_thumbFactor = 1u << (shift - 1);
        m_pThumbEncoder->SetSize(m_thumbWidth, m_thumbHeight);
        if (FAILED(m_pThumbEncoder->Init()))
            return E_FAIL;
        m_thumbOpen = 1;
    }
    return S_OK;
}

// Closes the encoders but keeps the objects, so that InitCodec can open them again at another
// size. Only the destructor deletes them.
void CImageOutPin::CloseCodec()
{
    if (m_mainOpen != 0)
    {
        // After a fallback to software the hardware encoder exists without having been opened,
        // hence the extra test.
        if (m_pHwEncoder != nullptr && m_pHwEncoder->IsInitialized())
            m_pHwEncoder->Close();
        if (m_pMainWicEncoder != nullptr)
            m_pMainWicEncoder->Close();
        m_mainOpen = 0;
    }
    if (m_thumbOpen != 0)
    {
        if (m_pThumbEncoder != nullptr)
            m_pThumbEncoder->Close();
        m_thumbOpen = 0;
    }
}

// Starts the encode and leaves the result in the encoder; BuildJpegSample fetches the bitstream
// with LockBs. The codecs have to be open at the pin's size.
HRESULT CImageOutPin::EncodeMain(IMFSample *pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = pSample->GetBufferByIndex(0, buffer.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IMFDXGIBuffer> dxgi;
    // The result is not checked: when the buffer is no texture the pointer stays null and the
    // frame goes through memory.
    buffer->QueryInterface(IID_PPV_ARGS(dxgi.GetAddressOf()));
    // The application's photo quality through the extension object's mode: 98, 70 or 50.
    UINT32 qualityMode = 0;
    if (m_pExtension != nullptr && FAILED(m_pExtension->GetQualityMode(&qualityMode)))
        qualityMode = 0;
    m_quality = static_cast<UINT16>(QualityForMode(qualityMode));
    DmftTrace(DMFT_TRACE_INFO, "EncodeMain m_JpegParams.quality %u", m_quality);
    // The direct path needs all three: the hardware encoder, a texture, and a setting that does
    // not ask for linear memory.
    if (!m_software && m_pHwEncoder != nullptr && dxgi && m_linearCapture == 0)
    {
        // A texture the encoder reads as it is: no copy through memory.
        const JpegParams params = {0, 0, m_mainWidth, m_mainHeight, m_mainWidth, m_mainHeight, m_quality, 1};
        if (m_pHwEncoder->SetParams(&params) != NUQ_ERR_NONE)
            return E_FAIL;
        ComPtr<ID3D11Texture2D> texture;
        hr = dxgi->GetResource(IID_PPV_ARGS(texture.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        DmftTrace(DMFT_TRACE_VERBOSE, "EncodeMain HwJpegEncoder->EncodeFrameAsyncExt+, linear? %u", m_linearCapture);
        const nuqStatus status = CMJpegEncoder::EncodeFrameDirect(m_pHwEncoder, texture.Get(), nullptr);
        DmftTrace(DMFT_TRACE_VERBOSE, "EncodeMain HwJpegEncoder->EncodeFrameAsyncExt-, linear? %u", m_linearCapture);
        ++m_directEncodes;
        return status >= 0 ? S_OK : E_FAIL;
    }
    CIMFMediaBufferLock lock(GetBufferCache(), buffer.Get());
    BYTE *data = nullptr;
    LONG pitch = 0;
    DmftTrace(DMFT_TRACE_VERBOSE, "EncodeMain MFBufLock.LockBuffer+ ");
    hr = lock.LockBuffer(static_cast<INT32>(m_width), m_height, &data, &pitch, FALSE);
    DmftTrace(DMFT_TRACE_VERBOSE, "EncodeMain MFBufLock.LockBuffer- %u x %u", m_width, m_height);
    if (FAILED(hr))
        return hr;
    if (data == nullptr)
        return E_FAIL;
    // Rows are as far apart as the lock says, which may be more than the width.
    const UINT32 stride = std::max<UINT32>(m_width, pitch > 0 ? static_cast<UINT32>(pitch) : 0);
    // NV12 takes one and a half times the luma plane, counted with the padding in each row: a
    // stride of 2048 and 1080 rows give 3317760 bytes.
    const UINT32 size = m_height * stride * 3 / 2;
    if (m_software)
    {
        if (m_pMainWicEncoder == nullptr)
            return E_POINTER;
        // The imaging encoder takes quality as a fraction, so 98 becomes 0.98.
        m_pMainWicEncoder->SetQuality(static_cast<float>(m_quality) / 100.0f);
        // The encoder gets a pointer into the locked buffer, so the lock object has to stay in
        // scope until EncodeFrame is done.
        m_pMainWicEncoder->SetInput(data, size, stride);
        DmftTrace(DMFT_TRACE_VERBOSE, "EncodeMain JPEG sw encoding+ (%dx%d)", m_mainWidth, m_mainHeight);
        hr = m_pMainWicEncoder->EncodeFrame();
        DmftTrace(DMFT_TRACE_VERBOSE, "EncodeMain JPEG sw encoding- (%dx%d)", m_mainWidth, m_mainHeight);
        return hr;
    }
    if (m_pHwEncoder == nullptr)
        return E_POINTER;
    const JpegParams params = {0, 0, m_mainWidth, m_mainHeight, m_mainWidth, m_mainHeight, m_quality, 1};
    if (m_pHwEncoder->SetParams(&params) != NUQ_ERR_NONE)
        return E_FAIL;
    const JpegSourceFrame frame = {data, size, stride};
    DmftTrace(DMFT_TRACE_VERBOSE, "EncodeMain HwJpegEncoder->EncodeFrameAsyncExt+, linear? %u ", m_linearCapture);
    const nuqStatus status = CMJpegEncoder::EncodeFrameAsyncExt(m_pHwEncoder, &frame, nullptr);
    DmftTrace(DMFT_TRACE_VERBOSE, "EncodeMain HwJpegEncoder->EncodeFrameAsyncExt-, linear? %u ", m_linearCapture);
    return status == NUQ_ERR_NONE ? S_OK : E_FAIL;
}

namespace
{
// The encoded JPEG of an encode just started, into the caller's outputs.
HRESULT CollectJpeg(CMJpegEncoder *pEncoder, BYTE **ppData, UINT32 *pLength)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "JpegEncode Encoder->LockBs+");
    // The bitstream is still locked when this returns. The caller copies what it needs and then
    // calls UnlockBs on the encoder, as BuildJpegSample does.
    const nuqStatus status = pEncoder->LockBs(ppData, pLength);
    DmftTrace(DMFT_TRACE_VERBOSE, "JpegEncode Encoder->LockBs-");
    return status == NUQ_ERR_NONE ? S_OK : E_FAIL;
}
} // namespace

// Encodes one sample with an encoder and parameters of the caller's choice and returns the locked
// bitstream. It chooses between texture and memory as EncodeMain does, but has no software path.
HRESULT CImageOutPin::JpegEncode(CMJpegEncoder *pEncoder, const JpegParams *pParams, IMFSample *pSample, BYTE **ppData,
                                 UINT32 *pLength, void *pContext)
{
    if (pEncoder == nullptr || pParams == nullptr || pSample == nullptr || ppData == nullptr || pLength == nullptr)
        return E_POINTER;
    (void)pContext;
    if (pEncoder->SetParams(pParams) != NUQ_ERR_NONE)
        return E_FAIL;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = pSample->GetBufferByIndex(0, buffer.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IMFDXGIBuffer> dxgi;
    buffer->QueryInterface(IID_PPV_ARGS(dxgi.GetAddressOf()));
    nuqStatus status = NUQ_ERR_NONE;
    if (dxgi && m_linearCapture == 0)
    {
        ComPtr<ID3D11Texture2D> texture;
        hr = dxgi->GetResource(IID_PPV_ARGS(texture.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        DmftTrace(DMFT_TRACE_VERBOSE, "JpegEncode HwJpegEncoder->EncodeFrameAsyncExt+, linear? %u", m_linearCapture);
        status = CMJpegEncoder::EncodeFrameDirect(pEncoder, texture.Get(), nullptr);
        DmftTrace(DMFT_TRACE_VERBOSE, "JpegEncode HwJpegEncoder->EncodeFrameAsyncExt-, linear? %u", m_linearCapture);
    }
    else
    {
        CIMFMediaBufferLock lock(GetBufferCache(), buffer.Get());
        BYTE *data = nullptr;
        LONG pitch = 0;
        DmftTrace(DMFT_TRACE_VERBOSE, "JpegEncode MFBufLock.LockBuffer+ ");
        hr = lock.LockBuffer(static_cast<INT32>(m_width), m_height, &data, &pitch, FALSE);
        DmftTrace(DMFT_TRACE_VERBOSE, "JpegEncode MFBufLock.LockBuffer- ");
        if (FAILED(hr))
            return hr;
        if (data == nullptr)
            return E_FAIL;
        // A pitch of zero or less falls back to the pin's width, and a larger pitch is used as it
        // is.
        const UINT32 stride = std::max<UINT32>(m_width, pitch > 0 ? static_cast<UINT32>(pitch) : 0);
        const JpegSourceFrame frame = {data, m_height * stride * 3 / 2, stride};
        DmftTrace(DMFT_TRACE_VERBOSE, "JpegEncode HwJpegEncoder->EncodeFrameAsyncExt+, linear? %u", m_linearCapture);
        status = CMJpegEncoder::EncodeFrameAsyncExt(pEncoder, &frame, nullptr);
        DmftTrace(DMFT_TRACE_VERBOSE, "JpegEncode HwJpegEncoder->EncodeFrameAsyncExt-, linear? %u", m_linearCapture);
    }
    if (status < 0)
        return E_FAIL;
    return CollectJpeg(pEncoder, ppData, pLength);
}

// The same for a frame that already lies in memory: the caller gives data, size and stride, and no
// buffer has to be locked.
HRESULT CImageOutPin::JpegEncode(CMJpegEncoder *pEncoder, const JpegParams *pParams, const JpegSourceFrame *pFrame,
                                 BYTE **ppData, UINT32 *pLength, void *pContext)
{
    if (pEncoder == nullptr || pParams == nullptr || pFrame == nullptr || ppData == nullptr || pLength == nullptr)
        return E_POINTER;
    (void)pContext;
    if (pEncoder->SetParams(pParams) != NUQ_ERR_NONE)
        return E_FAIL;
    if (CMJpegEncoder::EncodeFrameAsyncExt(pEncoder, pFrame, nullptr) < 0)
        return E_FAIL;
    return CollectJpeg(pEncoder, ppData, pLength);
}

UINT32 CImageOutPin::ExifWord() const
{
    return m_pExtension != nullptr ? m_pExtension->Get3AExifWord() : 0;
}

// Changes the first buffer in place. Lock may give a contiguous copy of a two-dimensional buffer,
// and then Unlock writes the changed rows back.
HRESULT CImageOutPin::ConvertStillToFullRange(IMFSample *pSample)
{
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = pSample->GetBufferByIndex(0, buffer.GetAddressOf());
    if (FAILED(hr))
        return hr;
    BYTE *data = nullptr;
    DWORD length = 0;
    hr = buffer->Lock(&data, nullptr, &length);
    if (FAILED(hr))
        return hr;
    // The conversion reads rows of the pin's width: a buffer shorter than the pin's frame is converted as far as
    // it goes, and never past its length.
    ConvertToFullRange(data, length, m_width);
    buffer->Unlock();
    return S_OK;
}

// Gives the encoder a texture it can use as a render target. On success the caller owns one
// reference in each case, either a second one to the same sample or the only one to a copy. On
// failure *ppCopy is null.
HRESULT CImageOutPin::BindFlagCheckandbufferCopy(IMFSample *pSample, IMFSample **ppCopy)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "CImageOutPin::BindFlagCheckandbufferCopy+");
    if (pSample == nullptr || ppCopy == nullptr)
        return E_POINTER;
    *ppCopy = nullptr;
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFDXGIBuffer> dxgi;
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = pSample->GetBufferByIndex(0, buffer.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = buffer->QueryInterface(IID_PPV_ARGS(dxgi.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = dxgi->GetResource(IID_PPV_ARGS(texture.GetAddressOf()));
    if (FAILED(hr) || !texture)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::BindFlagCheckandbufferCopy the still is no texture");
        return E_POINTER;
    }
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // The comparison is exact: a texture that has further bind flags besides render target is
    // copied too.
    if (desc.BindFlags == D3D11_BIND_RENDER_TARGET)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CImageOutPin::BindFlagCheckandbufferCopy- already a render target");
        pSample->AddRef();
        *ppCopy = pSample;
        return S_OK;
    }
    ID3D11Device *device = GetOwner() != nullptr ? GetOwner()->GetD3D11Device() : nullptr;
    if (device == nullptr)
        return E_POINTER;
    // The copy comes from the pool of step 6. With its flag set, ChoosePostProcessing empties the
    // pools on the next stream, so no texture of an old size is reused.
    SetChainFlag(6, 1);
    ComPtr<IMFSample> copy;
    hr = AllocateOutputSample(pSample, copy.GetAddressOf(), 6, device, FALSE);
    ComPtr<IMFMediaBuffer> outBuffer;
    ComPtr<IMFDXGIBuffer> outDxgi;
    ComPtr<ID3D11Texture2D> outTexture;
    if (SUCCEEDED(hr))
        hr = copy->GetBufferByIndex(0, outBuffer.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = outBuffer->QueryInterface(IID_PPV_ARGS(outDxgi.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = outDxgi->GetResource(IID_PPV_ARGS(outTexture.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.GetAddressOf());
    if (!context)
        return E_POINTER;
    D3D11_TEXTURE2D_DESC outDesc{};
    outTexture->GetDesc(&outDesc);
    // CopyResource demands two textures of equal size. Otherwise a box is copied that is limited
    // to the smaller width and height, so that neither texture is exceeded.
    if (outDesc.Width == desc.Width && outDesc.Height == desc.Height)
        context->CopyResource(outTexture.Get(), texture.Get());
    else
    {
        // The pool's textures are aligned: the frame goes into their top left.
        D3D11_BOX box = {0, 0, 0, std::min(desc.Width, outDesc.Width), std::min(desc.Height, outDesc.Height), 1};
        context->CopySubresourceRegion(outTexture.Get(), 0, 0, 0, 0, texture.Get(), 0, &box);
    }
    // The encoder needs only the picture, but the copy also takes over the sample's information,
    // so it can stand in for the still.
    hr = CopySampleInfo(pSample, copy.Get());
    if (FAILED(hr))
        return hr;
    DmftTrace(DMFT_TRACE_VERBOSE, "CImageOutPin::BindFlagCheckandbufferCopy-");
    *ppCopy = copy.Detach();
    return S_OK;
}

HRESULT CImageOutPin::EncodeThumbnail(IMFSample *pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(pSample->GetBufferByIndex(0, buffer.GetAddressOf())))
        return E_FAIL;
    CIMFMediaBufferLock lock(GetBufferCache(), buffer.Get());
    BYTE *data = nullptr;
    LONG pitch = 0;
    HRESULT hr = lock.LockBuffer(static_cast<INT32>(m_width), m_height, &data, &pitch, FALSE);
    if (FAILED(hr))
        return hr;
    // The thumbnail encoder may be closed although the job was posted; the job then fails and the
    // photo goes without a small thumbnail.
    if (m_thumbOpen == 0 || m_pThumbEncoder == nullptr || data == nullptr)
        return E_FAIL;
    const UINT32 stride = std::max<UINT32>(m_width, pitch > 0 ? static_cast<UINT32>(pitch) : 0);
    return EncodeThumbnailFrame(m_pThumbEncoder, data, m_width, m_height, stride, m_thumbFactor, m_thumbWidth,
                                m_thumbHeight);
}

HRESULT CImageOutPin::EncodeThumbnailFrame(CWICJpegEncoder *pEncoder, const BYTE *pData, UINT32 width, UINT32 height,
                                           UINT32 pitch, UINT32 factor, UINT32 thumbWidth, UINT32 thumbHeight)
{
    if (pEncoder == nullptr || pData == nullptr || factor == 0)
        return E_POINTER;
    // The scaler's own size, rounded down: 1920 x 1080 with a factor of 8 gives 120 x 67. The
    // thumbnail is 120 x 68, so its last luma row repeats row 66.
    const UINT32 scaledWidth = width / (2 * factor);
    const UINT32 scaledHeight = height / (2 * factor);
    // The scaler packs rows at its own width; the encoder reads the even-rounded thumbnail size from the aligned
    // width, so the packed copy repeats the last row and column where it is larger.
    std::vector<BYTE> scratch;
    std::vector<BYTE> packed;
    try
    {
        scratch.assign(size_t(scaledWidth) * scaledHeight * 3 / 2 + 2, 0);
        packed.assign(size_t(thumbWidth) * thumbHeight * 3 / 2, 0);
    }
    catch (...)
    {
        // No exception may leave this method, since it runs in a work item callback; running out
        // of memory becomes an error code.
        return E_OUTOFMEMORY;
    }
    YuvScalingDescriptor d = {};
    d.bytesPerSample = 1;
    d.factor = factor;
    d.source = pData;
    d.destination = scratch.data();
    d.width = width;
    d.height = height;
    d.pitch = pitch;
    d.destinationSize = static_cast<UINT32>(scratch.size());
    HRESULT hr = YuvDownScaling(&d);
    if (FAILED(hr))
        return hr;
    CopyNv12Padded(scratch.data(), scaledWidth, scaledHeight, packed.data(), thumbWidth, thumbHeight, thumbWidth);
    // The encoder reads directly from the packed copy, which therefore has to live until
    // EncodeFrame has returned.
    pEncoder->SetInput(packed.data(), static_cast<UINT32>(packed.size()), thumbWidth);
    DmftTrace(DMFT_TRACE_VERBOSE, "EncodeThumbnail JPEG thumbnail encoding+ (%dx%d) ", thumbWidth, thumbHeight);
    hr = pEncoder->EncodeFrame();
    DmftTrace(DMFT_TRACE_VERBOSE, "EncodeThumbnail JPEG thumbnail encoding- (%dx%d) ", thumbWidth, thumbHeight);
    return hr;
}

// Joins the three parts of a JPEG photo: the thumbnail from the other queue, the EXIF block around
// it, and the main bitstream. They are copied into a memory buffer of the new sample's own. It
// also ends the thumbnail job, so it runs once for each successful EncodeMain.
HRESULT CImageOutPin::BuildJpegSample(IMFSample *pStillSample, IMFSample **ppJpegSample, const IspSettingsEntry *pEntry)
{
    if (pStillSample == nullptr || ppJpegSample == nullptr)
        return E_POINTER;
    *ppJpegSample = nullptr;
    JpegHeaderBlock *block = nullptr;
    BYTE *thumb = nullptr;
    UINT32 thumbLength = 0;
    if (m_thumbnailPosted)
    {
        WaitForSingleObject(m_hThumbnailDone, INFINITE);
        DmftTrace(DMFT_TRACE_VERBOSE, "BuildJpegSample WICJpegEncoder->LockBs+");
        // A thumbnail that could not be coded is no reason to lose the photo: pointer and length
        // are cleared and the EXIF block is built without it.
        if (m_pThumbEncoder == nullptr || FAILED(m_pThumbEncoder->LockBs(&thumb, &thumbLength)))
            thumb = nullptr, thumbLength = 0;
        DmftTrace(DMFT_TRACE_VERBOSE, "BuildJpegSample WICJpegEncoder->LockBs-");
    }
    if (thumb == nullptr || thumbLength == 0)
    {
        thumb = nullptr, thumbLength = 0;
        DmftTrace(DMFT_TRACE_WARNING, "BuildJpegSample no thumbnail: the EXIF block goes without one");
    }
    // A photo keeps its EXIF data (exposure, orientation, time) when its small thumbnail could not be made.
    if (m_pExif != nullptr)
    {
        ExifItems *items = m_pExif->FillExif(pEntry, m_width, m_height, ExifWord());
        block = m_pExif->BuildExifBlock(pEntry, items, thumb, thumbLength, false);
        // An empty block is treated like a missing one, so no empty header is inserted.
        if (block != nullptr && block->size == 0)
            block = nullptr;
    }
    if (block == nullptr)
        DmftTrace(DMFT_TRACE_WARNING, "BuildJpegSample the photo has no EXIF block");

    BYTE *bitstream = nullptr;
    UINT32 length = 0;
    BYTE *owned = nullptr;
    HRESULT hr = S_OK;
    if (m_software)
    {
        if (m_pMainWicEncoder == nullptr || FAILED(m_pMainWicEncoder->LockBs(&bitstream, &length)))
            hr = E_FAIL;
        // The imaging component writes no APP1 of its own; the EXIF block goes in behind the start of image.
        if (SUCCEEDED(hr) && block != nullptr)
        {
            // InsertHeaderBlock may replace the buffer it is given, so it works on an array of
            // this method's own and not on the encoder's memory. The bitstream pointer is taken
            // from that array only after the call, and the array is deleted at the end.
            owned = new (std::nothrow) BYTE[length];
            if (owned == nullptr)
                hr = E_OUTOFMEMORY;
            else
            {
                std::memcpy(owned, bitstream, length);
                UINT32 capacity = length;
                if (CMJpegEncoder::InsertHeaderBlock(&owned, block, &length, &capacity) != NUQ_ERR_NONE)
                    hr = E_FAIL;
                bitstream = owned;
            }
        }
    }
    else
    {
        // The hardware encoder gets the block before its bitstream is locked, since it puts the
        // header in itself. A null block means none.
        m_pHwEncoder->SetHeaderBlock(block);
        if (m_pHwEncoder->LockBs(&bitstream, &length) != NUQ_ERR_NONE)
            hr = E_FAIL;
    }
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (SUCCEEDED(hr))
        hr = MFCreateSample(sample.GetAddressOf());
    // The sample needs memory of its own, because the encoder's bitstream is only valid until
    // UnlockBs or until the temporary array is deleted.
    if (SUCCEEDED(hr))
        hr = MFCreateMemoryBuffer(length, buffer.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer.Get());
    if (SUCCEEDED(hr))
    {
        BYTE *out = nullptr;
        DWORD maxLength = 0;
        hr = buffer->Lock(&out, &maxLength, nullptr);
        if (SUCCEEDED(hr))
        {
            if (maxLength >= length)
                std::memcpy(out, bitstream, length);
            else
                hr = E_FAIL;
            buffer->Unlock();
        }
    }
    // A new memory buffer has a current length of 0, and without this the pipeline would see an
    // empty photo.
    if (SUCCEEDED(hr))
        hr = buffer->SetCurrentLength(length);
    // Done after a failure as well. The header pointer is taken away before m_pExif is reset, so
    // the encoder does not keep a pointer to a block that is gone.
    if (!m_software && m_pHwEncoder != nullptr)
    {
        m_pHwEncoder->UnlockBs();
        m_pHwEncoder->SetHeaderBlock(nullptr);
    }
    delete[] owned;
    LONGLONG time = 0;
    if (SUCCEEDED(hr) && SUCCEEDED(pStillSample->GetSampleTime(&time)))
        sample->SetSampleTime(time);
    // Success or not, the job is over: the event is cleared for the next photo and the flag makes
    // sure that nobody waits for this one again.
    ResetEvent(m_hThumbnailDone);
    m_thumbnailPosted = false;
    // The thumbnail is coded: its job would otherwise hold the still frame until the next photo.
    m_spThumbnailResult.Reset();
    if (m_pExif != nullptr)
        m_pExif->Reset();
    if (SUCCEEDED(hr))
        *ppJpegSample = sample.Detach();
    return hr;
}

// The setting is the wanted reduction, but for some heights a smaller one is used. With setting 8,
// a 1920 x 1080 still is divided by 4 to 480 x 270, a 1280 x 720 still by 8 to 160 x 90, and a
// 3840 x 2160 still by 16 to 240 x 136. The factor is half the divisor, because the scaler reduces
// by twice its factor. Setting 0 and unknown values are refused.
HRESULT CImageOutPin::PhotoThumbnailSize(UINT32 setting, UINT32 width, UINT32 height, UINT32 *pWidth, UINT32 *pHeight,
                                         UINT32 *pFactor)
{
    UINT32 divisor = 0, factor = 0;
    switch (setting)
    {
    case 1:
        divisor = 2, factor = 1;
        break;
    case 2:
        divisor = 4, factor = 2;
        break;
    case 4:
        if (height == 480)
            divisor = 4, factor = 2;
        else
            divisor = 8, factor = 4;
        break;
    case 8:
        if (height == 480 || height == 1080)
            divisor = 4, factor = 2;
        else if (height == 720 || height == 960)
            divisor = 8, factor = 4;
        else
            divisor = 16, factor = 8;
        break;
    default:
        return E_INVALIDARG;
    }
    *pWidth = RoundUpEven(width / divisor);
    *pHeight = RoundUpEven(height / divisor);
    *pFactor = factor;
    return S_OK;
}

// Makes an uncompressed NV12 thumbnail and the media type that describes it. It is separate from
// the small JPEG in the EXIF block. Both outputs are set together at the very end, so after a
// failure both are null.
HRESULT CImageOutPin::BuildPhotoThumbnail(IMFMediaBuffer *pBuffer, IMFMediaBuffer **ppThumbBuffer,
                                          IMFMediaType **ppThumbType)
{
    if (pBuffer == nullptr || ppThumbBuffer == nullptr || ppThumbType == nullptr)
        return E_POINTER;
    *ppThumbBuffer = nullptr;
    *ppThumbType = nullptr;
    const UINT32 setting = m_pStillOwner != nullptr ? m_pStillOwner->GetPhotoThumbnailSetting() : 0;
    if (setting != m_photoThumbnailMode)
        m_photoThumbnailMode = setting;
    UINT32 w = 0, h = 0, factor = 0;
    HRESULT hr = PhotoThumbnailSize(setting, m_width, m_height, &w, &h, &factor);
    if (FAILED(hr))
        return hr;
    ComPtr<IMFMediaBuffer> thumb;
    hr = MFCreate2DMediaBuffer(w, h, MAKEFOURCC('N', 'V', '1', '2'), FALSE, thumb.GetAddressOf());
    if (FAILED(hr))
        return hr;
    const bool yuy2 = m_formatId == FRAME_FORMAT_YUY2;
    CIMFMediaBufferLock lock(GetBufferCache(), pBuffer);
    BYTE *data = nullptr;
    LONG pitch = 0;
    // YUY2 has two bytes for each pixel, so its rows are twice as long as the width.
    hr = lock.LockBuffer(static_cast<INT32>(yuy2 ? m_width * 2 : m_width), m_height, &data, &pitch, FALSE);
    if (FAILED(hr))
        return hr;
    if (data == nullptr)
        return E_FAIL;
    // Two bytes for each pixel suit a reduced YUY2 image and are more than the 1.5 NV12 needs. The
    // memory is kept between photos and changes only with the size.
    const size_t scratchSize = size_t(w) * h * 2;
    if (m_photoThumbScratch.size() != scratchSize)
    {
        try
        {
            m_photoThumbScratch.assign(scratchSize, 0);
        }
        catch (...)
        {
            return E_POINTER;
        }
    }
    YuvScalingDescriptor d = {};
    d.bytesPerSample = yuy2 ? 2 : 1;
    d.factor = factor;
    d.source = data;
    d.destination = m_photoThumbScratch.data();
    d.width = m_width;
    d.height = m_height;
    d.pitch = std::max<UINT32>(yuy2 ? m_width * 2 : m_width, pitch > 0 ? static_cast<UINT32>(pitch) : 0);
    d.destinationSize = static_cast<UINT32>(m_photoThumbScratch.size());
    hr = YuvDownScaling(&d);
    // The still's buffer is needed only for the scaling, so it is unlocked before the rest of the
    // work.
    lock.UnlockBuffer(FALSE);
    if (FAILED(hr))
        return hr;
    // The scaler's rows are as wide as the reduced image; the thumbnail's rows are its even-rounded width.
    const UINT32 scaledWidth = m_width / (2 * factor);
    const UINT32 scaledHeight = m_height / (2 * factor);
    CIMFMediaBufferLock thumbLock(nullptr, thumb.Get());
    BYTE *out = nullptr;
    LONG outPitch = 0;
    hr = thumbLock.LockBuffer(static_cast<INT32>(w), h, &out, &outPitch, FALSE);
    if (FAILED(hr))
        return hr;
    if (out == nullptr || outPitch <= 0)
        return E_FAIL;
    if (yuy2)
    {
        std::vector<BYTE> nv12;
        try
        {
            // An odd height still gets the chroma row of its last luma row.
            nv12.assign(size_t(scaledWidth) * (scaledHeight + (scaledHeight + 1) / 2), 0);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        // The reduced YUY2 image has rows of twice the width in bytes and becomes packed NV12
        // here, so that the padded copy below works for both formats.
        if (!DownsampleCopyEvery2ndByte(nv12.data(), scaledWidth, m_photoThumbScratch.data(), scaledWidth * 2,
                                        scaledWidth, scaledHeight))
            return E_FAIL;
        CopyNv12Padded(nv12.data(), scaledWidth, scaledHeight, out, w, h, static_cast<UINT32>(outPitch));
    }
    else
        CopyNv12Padded(m_photoThumbScratch.data(), scaledWidth, scaledHeight, out, w, h, static_cast<UINT32>(outPitch));
    // The lock ends before the length is set and the buffer leaves this method.
    thumbLock.UnlockBuffer(TRUE);
    ComPtr<IMFMediaType> type;
    hr = MFCreateMediaType(type.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    // Media Foundation packs a frame size into 64 bits with the width in the upper half: 480 x 270
    // is stored as 480 * 2^32 + 270.
    if (SUCCEEDED(hr))
        hr = type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(w) << 32) | h);
    if (FAILED(hr))
        return hr;
    thumb->SetCurrentLength(w * h * 3 / 2);
    *ppThumbBuffer = thumb.Detach();
    *ppThumbType = type.Detach();
    return S_OK;
}

// The thumbnail is always made from the uncompressed still, even when the target is the JPEG
// sample. A failure costs only the attributes; the caller traces it and delivers the photo.
HRESULT CImageOutPin::AttachPhotoThumbnail(IMFSample *pTarget, IMFSample *pStillSample)
{
    if (pTarget == nullptr || pStillSample == nullptr)
        return E_POINTER;
    ComPtr<IMFMediaBuffer> buffer, thumb;
    ComPtr<IMFMediaType> type;
    HRESULT hr = pStillSample->GetBufferByIndex(0, buffer.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = BuildPhotoThumbnail(buffer.Get(), thumb.GetAddressOf(), type.GetAddressOf());
    if (SUCCEEDED(hr) && thumb && type)
    {
        // Buffer and type belong together, so the type is set only once the buffer has been
        // attached.
        hr = pTarget->SetUnknown(MFSampleExtension_PhotoThumbnail, thumb.Get());
        if (SUCCEEDED(hr))
            hr = pTarget->SetUnknown(MFSampleExtension_PhotoThumbnailMediaType, type.Get());
    }
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CImageOutPin::AttachPhotoThumbnail 0x%08x", static_cast<unsigned>(hr));
    return hr;
}

// Converts NV12 in place, in blocks of two by two luma samples that share one Cb/Cr pair. Luma is
// stretched from 16..235 to the full range and also gets a share of the chroma. With neutral
// chroma 16 becomes 0, 126 becomes 128 and 235 becomes 254.
void CImageOutPin::ConvertToFullRange(BYTE *pData, UINT32 length, UINT32 width)
{
    if (pData == nullptr || width < 2 || static_cast<UINT64>(length) * 2 / 3 < 4)
        return;
    // Luma is two thirds of an NV12 image, and the row count follows from the length instead of
    // the pin's height. An odd last row or column is not converted.
    const UINT64 lumaSize = static_cast<UINT64>(length) * 2 / 3;
    const UINT64 rows = lumaSize / width;
    const UINT64 pairs = (rows / 2) * (width / 2);
    BYTE *chroma = pData + rows * width;
    for (UINT64 p = 0; p < pairs; ++p)
    {
        const UINT64 rowPair = p / (width / 2);
        const UINT64 column = (p % (width / 2)) * 2;
        BYTE *cb = chroma + rowPair * width + column;
        BYTE *cr = cb + 1;
        // Stops at the first pair that would reach past the buffer, which can happen when the
        // length is no whole number of rows.
        if (cr >= pData + length)
            return;
        // Both values are read before the block is written, so luma and chroma are computed from
        // the original pair.
        const double u = static_cast<double>(*cb) - 128.0;
        const double v = static_cast<double>(*cr) - 128.0;
        BYTE *top = pData + rowPair * 2 * width + column;
        BYTE *block[4] = {top, top + 1, top + width, top + width + 1};
        // The same chroma term is added once for each of the four luma samples, and the factor
        // 0.25 below brings it back to a single share. With u = 10 and v = 0, s1 is 45.06 and Cb
        // becomes 128 + 11 = 139.
        double s1 = 0.0, s2 = 0.0;
        for (BYTE *y : block)
        {
            *y = Clamp255(1.164 * (static_cast<double>(*y) - 16.0) + 0.115737 * u + 0.223236 * v);
            s1 += 1.126503 * u - 0.126594 * v;
            s2 += 1.119827 * v - 0.081825 * u;
        }
        *cb = Clamp255(128.0 + std::trunc(0.25 * s1));
        *cr = Clamp255(128.0 + std::trunc(0.25 * s2));
    }
}

// Offers a JPEG type for each NV12 size the pin already has.
HRESULT CImageOutPin::AddJpegMediaTypes()
{
    if (m_jpegTypesAdded != 0)
        return S_OK;
    // Set before the work is done, so a second call cannot add the same sizes again, even if some
    // of them failed.
    m_jpegTypesAdded = 1;
    // The sizes are collected first. Adding types inside the first loop would lengthen the list
    // that the loop is walking through.
    std::vector<std::pair<UINT32, UINT32>> sizes;
    for (UINT32 index = 0;; ++index)
    {
        ComPtr<IMFMediaType> type;
        if (FAILED(GetMediaTypeByIndex(index, type.GetAddressOf())) || !type)
            break;
        UINT64 size = 0;
        if (MediaTypeToFrameFormat(type.Get(), TRUE) != FRAME_FORMAT_NV12 ||
            FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)))
            continue;
        // The width is in the upper 32 bits of the frame size; the cast to 32 bits keeps the
        // height.
        sizes.emplace_back(static_cast<UINT32>(size >> 32), static_cast<UINT32>(size));
    }
    for (const auto &size : sizes)
    {
        BYTE format[40] = {};
        // Width and height go to bytes 4 and 8 of the format block. The rest stays zero.
        std::memcpy(format + 4, &size.first, 4);
        std::memcpy(format + 8, &size.second, 4);
        AM_MEDIA_TYPE am = {};
        am.majortype = MFMediaType_Image;
        am.subtype = MFImageFormat_JPEG;
        am.formattype = FORMAT_MFVideoFormat;
        am.cbFormat = sizeof(format);
        am.pbFormat = format;
        ComPtr<IMFMediaType> jpeg;
        HRESULT hr = MFCreateMediaType(jpeg.GetAddressOf());
        if (SUCCEEDED(hr))
            hr = MFInitMediaTypeFromAMMediaType(jpeg.Get(), &am);
        UINT32 index = 0;
        if (SUCCEEDED(hr))
            hr = AddMediaType(&index, jpeg.Get());
        // A size that cannot be added is traced, and the remaining ones are still tried.
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_ERROR, "CImageOutPin::AddJpegMediaTypes %ux%u 0x%08x", size.first, size.second,
                      static_cast<unsigned>(hr));
    }
    return S_OK;
}
