// The simulated machine's hardware video encoder transforms, one per codec it offers (HEVC over x265, H.264 over
// x264). Each keeps the asynchronous protocol: after the start of a stream it asks for one input at a time
// (METransformNeedInput), codes each frame at once (no look-ahead, no B-frames) and announces each coded sample
// with METransformHaveOutput; ProcessOutput hands out samples it allocates, Annex-B with the parameter sets in
// front of every key frame.
#include "sim/mediaruntime/simencodermft.h"

#include "sim/mediaruntime/simcoders.h"

#include <platform/fault_injection.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace
{

// Largest width or height that SetOutputType accepts.
constexpr UINT32 kMaxSide = 8192;
// The values each codec setting may take; GetParameterValues lists them and SetValue refuses
// others. The initial m_mode and m_option must stay members of these sets.
const UINT32 kModeValues[] = {0, 1, 2};
const UINT32 kOptionValues[] = {1, 2, 3, 4, 5};

// What sets one codec's transform apart from another's.
struct SimCodec
{
    const GUID *subtype;
    const wchar_t *name;
    ORVEX_FAULT_KIND fault; // the injected fault that fails a frame of this codec
    // Makes a fresh coder; Encode treats a null result as out of memory.
    std::unique_ptr<SimCoder> (*make)();
};

// Factories and transforms keep references to these two entries, so they must have static
// lifetime.
const SimCodec kHevc = {&MFVideoFormat_HEVC, L"Orvex simulated HEVC encoder", ORVEX_FAULT_HEVC_FAIL, MakeSimHevcCoder};
const SimCodec kH264 = {&MFVideoFormat_H264, L"Orvex simulated H.264 encoder", ORVEX_FAULT_H264_FAIL, MakeSimH264Coder};

// Shared QueryInterface body. Each listed interface is compared in turn and the first match stores
// a pointer cast to that base, because every base has its own address within the object. IUnknown
// goes through IMFTransform every time: the class inherits IUnknown along several paths, and COM
// identity needs one constant pointer.
template <class... Ifaces, class T> HRESULT AnswerInterfaces(T *self, REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown)
        *ppv = static_cast<IUnknown *>(static_cast<IMFTransform *>(self));
    ((riid == __uuidof(Ifaces) ? (*ppv = static_cast<Ifaces *>(self), true) : false) || ...);
    if (*ppv == nullptr)
        return E_NOINTERFACE;
    self->AddRef();
    return S_OK;
}

// Builds a video type and hands the caller its reference. With a zero width or height, the state
// before an output type is set, the size and rate are left out and the type is only partial.
HRESULT VideoType(REFGUID subtype, UINT32 width, UINT32 height, UINT32 num, UINT32 den, IMFMediaType **type)
{
    ComPtr<IMFMediaType> t;
    HRESULT hr = MFCreateMediaType(&t);
    if (FAILED(hr))
        return hr;
    t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    t->SetGUID(MF_MT_SUBTYPE, subtype);
    if (width != 0 && height != 0)
    {
        // Both attributes pack two 32-bit halves: 1920x1080 becomes 0x0000078000000438, and 30/1
        // becomes 0x0000001E00000001.
        t->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(width) << 32) | height);
        t->SetUINT64(MF_MT_FRAME_RATE, (UINT64(num) << 32) | den);
        if (subtype == MFVideoFormat_NV12)
            t->SetUINT32(MF_MT_DEFAULT_STRIDE, width);
    }
    *type = t.Detach();
    return S_OK;
}

bool Allowed(const UINT32 *values, size_t count, UINT32 value)
{
    for (size_t i = 0; i < count; ++i)
        if (values[i] == value)
            return true;
    return false;
}

// One encoder instance. The output type has to be set before the input type, and both before the
// start of a stream; from then on, each accepted frame uses up one input request. m_lock
// serializes the type, streaming and coder state. It is not recursive, so the private helpers
// RequestInput, Encode and CloseCoder leave locking to their callers, while CurrentType takes the
// lock itself.
class CSimEncoder final : public IMFTransform, public IMFMediaEventGenerator, public ICodecAPI, public IMFShutdown
{
  public:
    CSimEncoder(const SimCodec &codec, const OrvexSimEncoderOptions &options) : m_codec(codec), m_options(options)
    {
    }

    // Holds the construction steps that can fail. It must succeed before the object is handed out,
    // since the other methods use m_attributes and m_events without checking them.
    HRESULT Init()
    {
        HRESULT hr = MFCreateAttributes(&m_attributes, 4);
        if (SUCCEEDED(hr))
            hr = m_attributes->SetUINT32(MF_TRANSFORM_ASYNC, TRUE);
        if (SUCCEEDED(hr))
            hr = m_attributes->SetUINT32(MF_SA_D3D11_AWARE, TRUE);
        if (SUCCEEDED(hr))
            hr = MFCreateEventQueue(&m_events);
        return hr;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return AnswerInterfaces<IMFTransform, IMFMediaEventGenerator, ICodecAPI, IMFShutdown>(this, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because no member may be read after the object deletes
        // itself.
        const ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }

    // IMFTransform
    STDMETHODIMP GetStreamLimits(DWORD *inMin, DWORD *inMax, DWORD *outMin, DWORD *outMax) override
    {
        if (inMin == nullptr || inMax == nullptr || outMin == nullptr || outMax == nullptr)
            return E_POINTER;
        *inMin = *inMax = *outMin = *outMax = 1;
        return S_OK;
    }
    STDMETHODIMP GetStreamCount(DWORD *inputs, DWORD *outputs) override
    {
        if (inputs == nullptr || outputs == nullptr)
            return E_POINTER;
        *inputs = *outputs = 1;
        return S_OK;
    }
    // By Media Foundation's convention, E_NOTIMPL here means that stream identifiers run from
    // zero, which is why the other methods accept only id 0.
    STDMETHODIMP GetStreamIDs(DWORD, DWORD *, DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetInputStreamInfo(DWORD id, MFT_INPUT_STREAM_INFO *info) override
    {
        if (id != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr)
            return E_POINTER;
        *info = {};
        return S_OK;
    }
    STDMETHODIMP GetOutputStreamInfo(DWORD id, MFT_OUTPUT_STREAM_INFO *info) override
    {
        if (id != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (info == nullptr)
            return E_POINTER;
        *info = {};
        // Tells the client to pass no sample of its own: ProcessOutput overwrites pSample with one
        // from the queue.
        info->dwFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_WHOLE_SAMPLES;
        return S_OK;
    }
    // Returns the live store, not a copy. The client writes MF_TRANSFORM_ASYNC_UNLOCK into it, and
    // Unlocked reads it back from there.
    STDMETHODIMP GetAttributes(IMFAttributes **attributes) override
    {
        if (attributes == nullptr)
            return E_POINTER;
        *attributes = m_attributes.Get();
        (*attributes)->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP DeleteInputStream(DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddInputStreams(DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    // The input size follows from the output type, so nothing can be offered until that is set;
    // then NV12 at that size is the single choice.
    STDMETHODIMP GetInputAvailableType(DWORD id, DWORD index, IMFMediaType **type) override
    {
        if (id != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_outputType)
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (index != 0)
            return MF_E_NO_MORE_TYPES;
        return VideoType(MFVideoFormat_NV12, m_width, m_height, m_rateNum, m_rateDen, type);
    }
    STDMETHODIMP GetOutputAvailableType(DWORD id, DWORD index, IMFMediaType **type) override
    {
        if (id != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr)
            return E_POINTER;
        if (index != 0)
            return MF_E_NO_MORE_TYPES;
        std::lock_guard<std::mutex> g(m_lock);
        // With offerNoCodedType set, the list shows NV12 in place of the coded format, so a client
        // searching for the codec finds no match. SetOutputType is unaffected and still demands
        // the coded subtype.
        return VideoType(m_options.offerNoCodedType ? MFVideoFormat_NV12 : *m_codec.subtype, m_width, m_height,
                         m_rateNum, m_rateDen, type);
    }
    STDMETHODIMP SetInputType(DWORD id, IMFMediaType *type, DWORD flags) override
    {
        if (id != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        std::lock_guard<std::mutex> g(m_lock);
        // A null type clears the current one, unless the caller is only testing.
        if (type == nullptr)
        {
            if ((flags & MFT_SET_TYPE_TEST_ONLY) == 0)
                m_inputType.Reset();
            return S_OK;
        }
        if (!m_outputType)
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        GUID subtype = GUID_NULL;
        UINT64 size = 0;
        // The picture must match the output type exactly, as the coder and the plane sizes are set
        // up from m_width and m_height.
        if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_NV12 ||
            FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) || UINT32(size >> 32) != m_width ||
            UINT32(size) != m_height)
            return MF_E_INVALIDMEDIATYPE;
        if ((flags & MFT_SET_TYPE_TEST_ONLY) == 0)
        {
            m_inputType = type;
            UINT32 stride = 0;
            // A missing stride, or one shorter than a row, falls back to the width. Encode needs
            // this value only when the buffer cannot report a pitch itself.
            m_stride =
                SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)) && stride >= m_width ? stride : m_width;
        }
        return S_OK;
    }
    STDMETHODIMP SetOutputType(DWORD id, IMFMediaType *type, DWORD flags) override
    {
        if (id != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        std::lock_guard<std::mutex> g(m_lock);
        if (type == nullptr)
        {
            if ((flags & MFT_SET_TYPE_TEST_ONLY) == 0)
            {
                // The input type was checked against this output type's size, so it cannot outlive
                // it.
                m_outputType.Reset();
                m_inputType.Reset();
            }
            return S_OK;
        }
        GUID subtype = GUID_NULL;
        UINT64 size = 0, rate = 0;
        if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != *m_codec.subtype ||
            FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)))
            return MF_E_INVALIDMEDIATYPE;
        const UINT32 w = UINT32(size >> 32), h = UINT32(size);
        // Both sides must be even because 4:2:0 chroma has half the width and half the height:
        // 1920x1080 passes, 1921x1080 does not.
        if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || (w & 1) || (h & 1))
            return MF_E_INVALIDMEDIATYPE;
        // A rate that is absent or has a zero half is replaced by 30/1, so the coder is never
        // opened with a zero numerator or denominator.
        UINT32 num = 30, den = 1;
        if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_RATE, &rate)) && UINT32(rate >> 32) != 0 && UINT32(rate) != 0)
            num = UINT32(rate >> 32), den = UINT32(rate);
        // A test-only call ends here, after every check and before any state changes.
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0)
            return S_OK;
        // An open coder is bound to the size it was opened with. Dropping it makes the next frame
        // open a new one, and the client has to set a matching input type again.
        if (w != m_width || h != m_height)
        {
            m_inputType.Reset();
            CloseCoder();
        }
        m_outputType = type;
        m_width = w, m_height = h, m_rateNum = num, m_rateDen = den;
        if (m_changePending)
        {
            // The new output type is taken: input may follow again.
            m_changePending = false;
            // ProcessInput made no request when it queued the change marker; without this call the
            // client would wait for METransformNeedInput indefinitely.
            RequestInput();
        }
        return S_OK;
    }
    STDMETHODIMP GetInputCurrentType(DWORD id, IMFMediaType **type) override
    {
        return CurrentType(id, m_inputType, type);
    }
    STDMETHODIMP GetOutputCurrentType(DWORD id, IMFMediaType **type) override
    {
        return CurrentType(id, m_outputType, type);
    }
    STDMETHODIMP GetInputStatus(DWORD, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetOutputStatus(DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        // An asynchronous transform refuses work until its client has set the unlock attribute,
        // which shows that it knows the event-driven protocol.
        if (!Unlocked())
            return MF_E_TRANSFORM_ASYNC_LOCKED;
        switch (message)
        {
        // The device manager is accepted but not kept: Encode reads frames through buffer locks in
        // system memory.
        case MFT_MESSAGE_SET_D3D_MANAGER:
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
            return S_OK;
        case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
            if (!m_inputType || !m_outputType)
                return MF_E_TRANSFORM_TYPE_NOT_SET;
            // A repeated start while already streaming posts no second request.
            if (!m_streaming)
            {
                m_streaming = true;
                RequestInput();
            }
            return S_OK;
        case MFT_MESSAGE_NOTIFY_END_OF_STREAM:
        case MFT_MESSAGE_NOTIFY_END_STREAMING:
            // Stops further input requests. Coded samples already queued can still be fetched.
            m_streaming = false;
            return S_OK;
        case MFT_MESSAGE_COMMAND_FLUSH:
            // Clearing the queue may also remove a change marker, so the pending flag is dropped
            // with it. m_changeDone stays set, so the change is not announced twice. With the
            // coder closed, the next frame starts a new coded sequence.
            m_output.clear();
            m_inputRequested = false;
            m_changePending = false;
            CloseCoder();
            return S_OK;
        case MFT_MESSAGE_COMMAND_DRAIN:
            return S_OK;
        default:
            return S_OK;
        }
    }
    STDMETHODIMP ProcessInput(DWORD id, IMFSample *sample, DWORD) override
    {
        if (id != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (sample == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> g(m_lock);
        if (!Unlocked())
            return MF_E_TRANSFORM_ASYNC_LOCKED;
        if (!m_inputType || !m_outputType)
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        // Each METransformNeedInput allows exactly one frame; one sent without a request is turned
        // away.
        if (!m_streaming || !m_inputRequested)
            return MF_E_NOTACCEPTING;
        // The injected failure returns before the request is used up, so the transform will still
        // take a frame afterwards.
        if (OrvexFaultHit(m_codec.fault, "encode"))
            return E_FAIL;
        m_inputRequested = false;
        HRESULT hr = Encode(sample);
        if (FAILED(hr))
            return hr;
        // With streamChangeAfterFrames at 3, the third coded frame triggers this branch. Its own
        // sample, if the coder gave one, is already queued, so the client receives it before the
        // change.
        if (m_options.streamChangeAfterFrames != 0 && m_frames == m_options.streamChangeAfterFrames && !m_changeDone)
        {
            // The encoder announces a new output type: a marker in the output queue, then input waits for it.
            m_changeDone = true;
            m_changePending = true;
            // The null entry gets its own METransformHaveOutput, keeping one event for each queue
            // entry and therefore for each ProcessOutput call.
            m_output.emplace_back();
            m_events->QueueEventParamVar(METransformHaveOutput, GUID_NULL, S_OK, nullptr);
            return S_OK;
        }
        RequestInput();
        return S_OK;
    }
    STDMETHODIMP ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER *buffers, DWORD *status) override
    {
        if (count != 1 || buffers == nullptr || status == nullptr)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> g(m_lock);
        if (!Unlocked())
            return MF_E_TRANSFORM_ASYNC_LOCKED;
        *status = 0;
        buffers[0].dwStatus = 0;
        buffers[0].pSample = nullptr;
        // Reached when the client asks without a matching event, or after a flush has emptied the
        // queue.
        if (m_output.empty())
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        ComPtr<IMFSample> sample = m_output.front();
        m_output.pop_front();
        if (!sample)
        {
            // Without an output type ProcessInput refuses frames, so the client has to negotiate
            // through SetOutputType before coding goes on.
            m_outputType.Reset();
            buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
            return MF_E_TRANSFORM_STREAM_CHANGE;
        }
        // Detaching passes the queue's reference to the caller, who must release the sample.
        buffers[0].pSample = sample.Detach();
        return S_OK;
    }

    // IMFMediaEventGenerator
    STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent **event) override
    {
        // m_lock is deliberately not held: GetEvent may block until an event arrives, and the
        // methods that post events need that lock.
        return m_events->GetEvent(flags, event);
    }
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback *callback, IUnknown *state) override
    {
        return m_events->BeginGetEvent(callback, state);
    }
    STDMETHODIMP EndGetEvent(IMFAsyncResult *result, IMFMediaEvent **event) override
    {
        return m_events->EndGetEvent(result, event);
    }
    STDMETHODIMP QueueEvent(MediaEventType met, REFGUID extended, HRESULT status, const PROPVARIANT *value) override
    {
        return m_events->QueueEventParamVar(met, extended, status, value);
    }

    // ICodecAPI
    STDMETHODIMP IsSupported(const GUID *api) override
    {
        return Values(api, nullptr) ? S_OK : E_NOTIMPL;
    }
    STDMETHODIMP IsModifiable(const GUID *api) override
    {
        return IsSupported(api);
    }
    STDMETHODIMP GetParameterRange(const GUID *, VARIANT *, VARIANT *, VARIANT *) override
    {
        return E_NOTIMPL;
    }
    // The array comes from CoTaskMemAlloc and belongs to the caller, who frees it with
    // CoTaskMemFree. For the mode setting it holds three VT_UI4 entries: 0, 1 and 2.
    STDMETHODIMP GetParameterValues(const GUID *api, VARIANT **values, ULONG *count) override
    {
        if (values == nullptr || count == nullptr)
            return E_POINTER;
        size_t n = 0;
        const UINT32 *allowed = Values(api, &n);
        if (allowed == nullptr)
            return E_NOTIMPL;
        auto *array = static_cast<VARIANT *>(CoTaskMemAlloc(n * sizeof(VARIANT)));
        if (array == nullptr)
            return E_OUTOFMEMORY;
        for (size_t i = 0; i < n; ++i)
        {
            VariantInit(&array[i]);
            array[i].vt = VT_UI4;
            array[i].ulVal = allowed[i];
        }
        *values = array;
        *count = static_cast<ULONG>(n);
        return S_OK;
    }
    STDMETHODIMP GetDefaultValue(const GUID *, VARIANT *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetValue(const GUID *api, VARIANT *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> g(m_lock);
        if (Values(api, nullptr) == nullptr)
            return E_NOTIMPL;
        VariantInit(value);
        value->vt = VT_UI4;
        // Values has already limited the identifier to two settings, so whatever is not the mode
        // is the option.
        value->ulVal = *api == CODECAPI_StreamingEncoderMode ? m_mode : m_option;
        return S_OK;
    }
    STDMETHODIMP SetValue(const GUID *api, VARIANT *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        size_t n = 0;
        const UINT32 *allowed = Values(api, &n);
        if (allowed == nullptr)
            return E_NOTIMPL;
        // Both the variant's type and its value must fit: an option of 5 is stored, while 6, or a
        // 5 held as VT_I4, is refused. The check needs no lock because the tables are constant.
        if (value->vt != VT_UI4 || !Allowed(allowed, n, value->ulVal))
            return E_INVALIDARG;
        std::lock_guard<std::mutex> g(m_lock);
        (*api == CODECAPI_StreamingEncoderMode ? m_mode : m_option) = value->ulVal;
        return S_OK;
    }
    STDMETHODIMP RegisterForEvent(const GUID *, LONG_PTR) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP UnregisterForEvent(const GUID *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetAllDefaults() override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetValueWithNotify(const GUID *, VARIANT *, GUID **, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetAllDefaultsWithNotify(GUID **, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetAllSettings(IStream *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetAllSettings(IStream *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetAllSettingsWithNotify(IStream *, GUID **, ULONG *) override
    {
        return E_NOTIMPL;
    }

    // IMFShutdown
    STDMETHODIMP Shutdown() override
    {
        // Drops queued samples and the coder, then shuts the event queue down, which makes pending
        // and later event calls fail instead of waiting.
        std::lock_guard<std::mutex> g(m_lock);
        m_shutdown = true;
        m_output.clear();
        CloseCoder();
        return m_events->Shutdown();
    }
    STDMETHODIMP GetShutdownStatus(MFSHUTDOWN_STATUS *status) override
    {
        if (status == nullptr)
            return E_POINTER;
        // Asking before Shutdown was called is an error. Afterwards the answer is always
        // completed, since Shutdown does all its work before returning.
        if (!m_shutdown)
            return MF_E_INVALIDREQUEST;
        *status = MFSHUTDOWN_COMPLETED;
        return S_OK;
    }

  private:
    // Private, so that Release is the way an instance ends. m_events can be null here if Init
    // failed before creating the queue.
    ~CSimEncoder()
    {
        CloseCoder();
        if (m_events)
            m_events->Shutdown();
    }

    // The single place that decides which settings exist: it returns the allowed values, or null
    // for an unknown or null identifier. Callers that only test for support pass a null count.
    static const UINT32 *Values(const GUID *api, size_t *count)
    {
        if (api == nullptr)
            return nullptr;
        if (*api == CODECAPI_StreamingEncoderMode)
        {
            if (count != nullptr)
                *count = sizeof(kModeValues) / sizeof(kModeValues[0]);
            return kModeValues;
        }
        if (*api == CODECAPI_StreamingEncoderOption)
        {
            if (count != nullptr)
                *count = sizeof(kOptionValues) / sizeof(kOptionValues[0]);
            return kOptionValues;
        }
        return nullptr;
    }

    // The held pointer comes in by reference and is read only once the lock is taken, so a
    // concurrent type change cannot slip in between. The caller gets its own reference to the
    // type.
    HRESULT CurrentType(DWORD id, const ComPtr<IMFMediaType> &held, IMFMediaType **type)
    {
        if (id != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (type == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> g(m_lock);
        if (!held)
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        *type = held.Get();
        (*type)->AddRef();
        return S_OK;
    }

    // Read afresh on each call, because the client can set the attribute at any time after
    // creation.
    bool Unlocked() const
    {
        UINT32 unlocked = 0;
        return SUCCEEDED(m_attributes->GetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, &unlocked)) && unlocked != 0;
    }

    // Keeps at most one request outstanding; ProcessInput clears the flag when it takes the frame.
    // With requestNoInput set no event is ever posted, so the client waits and ProcessInput
    // accepts nothing. Call with m_lock held.
    void RequestInput()
    {
        if (!m_streaming || m_inputRequested || m_options.requestNoInput)
            return;
        m_inputRequested = true;
        m_events->QueueEventParamVar(METransformNeedInput, GUID_NULL, S_OK, nullptr);
    }

    void CloseCoder()
    {
        m_coder.reset();
    }

    // Codes one NV12 frame and queues what comes out.
    HRESULT Encode(IMFSample *sample)
    {
        // The coder is opened on the first frame, and again on the first one after a flush or a
        // size change. If opening fails it is discarded, so that a later frame starts over and
        // never meets a half-opened coder.
        if (!m_coder)
        {
            m_coder = m_codec.make();
            if (!m_coder)
                return E_OUTOFMEMORY;
            HRESULT hr = m_coder->Open(m_width, m_height, m_rateNum, m_rateDen);
            if (FAILED(hr))
            {
                CloseCoder();
                return hr;
            }
        }
        ComPtr<IMFMediaBuffer> buffer;
        HRESULT hr = sample->GetBufferByIndex(0, &buffer);
        if (FAILED(hr))
            return hr;
        const size_t w = m_width, h = m_height;
        // The planes are tightly packed I420: 1920x1080 needs 2073600 bytes of luma and 518400 for
        // each chroma plane. The vectors are members so that their storage is reused from frame to
        // frame.
        m_y.resize(w * h);
        m_u.resize(w * h / 4);
        m_v.resize(w * h / 4);
        ComPtr<IMF2DBuffer> twoD;
        BYTE *data = nullptr;
        LONG pitch = 0;
        bool locked2D = false;
        DWORD current = 0, max = 0;
        // A 2D buffer is preferred because it reports the real pitch. The copy loops below step
        // forward through rows, so a pitch that is not positive goes the plain Lock way.
        if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void **>(twoD.GetAddressOf()))) &&
            SUCCEEDED(twoD->Lock2D(&data, &pitch)) && pitch > 0)
            locked2D = true;
        else
        {
            // Lock2D may have succeeded with an unusable pitch; that lock has to be undone before
            // the buffer is locked again.
            if (twoD && data != nullptr)
                twoD->Unlock2D();
            hr = buffer->Lock(&data, &max, &current);
            if (FAILED(hr))
                return hr;
            pitch = static_cast<LONG>(m_stride);
            // NV12 holds h luma rows and h/2 chroma rows: at pitch 1920 and height 1080 that is
            // 1920 * 1620 = 3110400 bytes. Checking first keeps the copies from reading past the
            // end.
            if (current < size_t(pitch) * (h + h / 2))
            {
                buffer->Unlock();
                return MF_E_INVALIDMEDIATYPE;
            }
        }
        // Copied row by row to leave out the padding between w and the pitch.
        for (size_t row = 0; row < h; ++row)
            std::memcpy(&m_y[row * w], data + row * size_t(pitch), w);
        // Chroma starts right after h full rows: at pitch 2048 and height 1080, at byte 2211840.
        // It interleaves U and V, so column x takes bytes 2x and 2x + 1.
        const BYTE *uv = data + h * size_t(pitch);
        for (size_t row = 0; row < h / 2; ++row)
            for (size_t x = 0; x < w / 2; ++x)
            {
                m_u[row * (w / 2) + x] = uv[row * size_t(pitch) + 2 * x];
                m_v[row * (w / 2) + x] = uv[row * size_t(pitch) + 2 * x + 1];
            }
        if (locked2D)
            twoD->Unlock2D();
        else
            buffer->Unlock();

        LONGLONG time = 0, duration = 0;
        const bool hasTime = SUCCEEDED(sample->GetSampleTime(&time));
        const bool hasDuration = SUCCEEDED(sample->GetSampleDuration(&duration));
        const BYTE *planes[3] = {m_y.data(), m_u.data(), m_v.data()};
        const int strides[3] = {static_cast<int>(w), static_cast<int>(w / 2), static_cast<int>(w / 2)};
        // The coder appends, so bytes of the previous frame must go first.
        m_coded.clear();
        bool key = false;
        int64_t codedTime = 0;
        // A sample without a time is given the running frame number, so successive untimed frames
        // still carry rising times.
        hr = m_coder->Encode(planes, strides, hasTime ? time : static_cast<int64_t>(m_frames), &m_coded, &key,
                             &codedTime);
        if (FAILED(hr))
            return hr;
        // Counts frames the coder accepted, including those that produce no output yet.
        ++m_frames;
        if (m_coded.empty())
            return S_OK;
        ComPtr<IMFMediaBuffer> codedBuffer;
        hr = MFCreateMemoryBuffer(static_cast<DWORD>(m_coded.size()), &codedBuffer);
        if (FAILED(hr))
            return hr;
        BYTE *dst = nullptr;
        hr = codedBuffer->Lock(&dst, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        std::memcpy(dst, m_coded.data(), m_coded.size());
        codedBuffer->Unlock();
        // A new memory buffer reports a length of zero; without this the client would see an empty
        // sample.
        codedBuffer->SetCurrentLength(static_cast<DWORD>(m_coded.size()));
        ComPtr<IMFSample> codedSample;
        hr = MFCreateSample(&codedSample);
        if (FAILED(hr))
            return hr;
        codedSample->AddBuffer(codedBuffer.Get());
        codedSample->SetSampleTime(codedTime);
        if (hasDuration)
            codedSample->SetSampleDuration(duration);
        // Marks key frames as points where decoding can start.
        if (key)
            codedSample->SetUINT32(MFSampleExtension_CleanPoint, TRUE);
        // The sample is queued before its event is posted, so a client reacting at once finds it
        // there.
        m_output.push_back(codedSample);
        m_events->QueueEventParamVar(METransformHaveOutput, GUID_NULL, S_OK, nullptr);
        return S_OK;
    }

    // Starts at one: that reference belongs to the creator, and CreateInstance attaches it without
    // adding another.
    std::atomic<ULONG> m_refCount{1};
    const SimCodec &m_codec;
    const OrvexSimEncoderOptions m_options;
    std::mutex m_lock;
    ComPtr<IMFAttributes> m_attributes;
    ComPtr<IMFMediaEventQueue> m_events;
    ComPtr<IMFMediaType> m_inputType, m_outputType;
    // A zero width and height mean that no output type has been accepted yet. Clearing the output
    // type leaves the last size in place.
    UINT32 m_width = 0, m_height = 0, m_rateNum = 30, m_rateDen = 1, m_stride = 0;
    UINT32 m_mode = 0, m_option = 1;
    bool m_streaming = false, m_inputRequested = false, m_changePending = false, m_changeDone = false;
    bool m_shutdown = false;
    // Never reset, not even by a flush, so it counts over the transform's whole life.
    UINT32 m_frames = 0;
    std::deque<ComPtr<IMFSample>> m_output; // a null entry marks a change of the output type
    std::unique_ptr<SimCoder> m_coder;
    std::vector<BYTE> m_y, m_u, m_v, m_coded;
};

// Creates the transforms for one registration. It keeps its own copy of the options, so the
// caller's struct need not outlive the registering call, and every transform made here gets the
// same settings.
class CSimEncoderFactory final : public IClassFactory
{
  public:
    CSimEncoderFactory(const SimCodec &codec, const OrvexSimEncoderOptions &options)
        : m_codec(codec), m_options(options)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        ComPtr<CSimEncoder> encoder;
        // The smart pointer takes over the initial reference and QueryInterface adds the caller's.
        // If Init or QueryInterface fails, leaving the function drops the last reference and
        // destroys the encoder.
        encoder.Attach(new (std::nothrow) CSimEncoder(m_codec, m_options));
        if (!encoder)
            return E_OUTOFMEMORY;
        HRESULT hr = encoder->Init();
        if (FAILED(hr))
            return hr;
        return encoder->QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override
    {
        return S_OK;
    }

  private:
    ~CSimEncoderFactory() = default;
    std::atomic<ULONG> m_refCount{1};
    const SimCodec &m_codec;
    const OrvexSimEncoderOptions m_options;
};

// Guards both factory slots. A filled slot means that codec is registered, and its pointer is the
// key that MFTUnregisterLocal needs.
std::mutex g_registrationLock;
ComPtr<IClassFactory> g_hevcFactory, g_h264Factory;

HRESULT Register(const SimCodec &codec, ComPtr<IClassFactory> &slot, const OrvexSimEncoderOptions *options)
{
    std::lock_guard<std::mutex> g(g_registrationLock);
    // Registering again replaces the earlier entry, so new options take effect without a separate
    // unregister call. If a later step fails, the codec is left unregistered.
    if (slot)
    {
        MFTUnregisterLocal(slot.Get());
        slot.Reset();
    }
    ComPtr<IClassFactory> factory;
    factory.Attach(new (std::nothrow)
                       CSimEncoderFactory(codec, options != nullptr ? *options : OrvexSimEncoderOptions{}));
    if (!factory)
        return E_OUTOFMEMORY;
    const MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, MFVideoFormat_NV12};
    const MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, *codec.subtype};
    // The registration is local to this process. The flags let it turn up when a client enumerates
    // hardware or asynchronous encoders.
    HRESULT hr = MFTRegisterLocal(factory.Get(), MFT_CATEGORY_VIDEO_ENCODER, codec.name,
                                  MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_ASYNCMFT, 1, &input, 1, &output);
    // Filled only on success, so Unregister never acts on a factory that was not registered.
    if (SUCCEEDED(hr))
        slot = factory;
    return hr;
}

HRESULT Unregister(ComPtr<IClassFactory> &slot)
{
    std::lock_guard<std::mutex> g(g_registrationLock);
    if (!slot)
        return MF_E_NOT_FOUND;
    HRESULT hr = MFTUnregisterLocal(slot.Get());
    // Emptied whatever the result, so a second call reports MF_E_NOT_FOUND.
    slot.Reset();
    return hr;
}

} // namespace

// Null options mean a default-constructed OrvexSimEncoderOptions. The two codecs use separate
// slots, so registering one leaves the other alone.
HRESULT OrvexRegisterSimHevcEncoder(const OrvexSimEncoderOptions *options)
{
    return Register(kHevc, g_hevcFactory, options);
}

HRESULT OrvexUnregisterSimHevcEncoder()
{
    return Unregister(g_hevcFactory);
}

HRESULT OrvexRegisterSimH264Encoder(const OrvexSimEncoderOptions *options)
{
    return Register(kH264, g_h264Factory, options);
}

HRESULT OrvexUnregisterSimH264Encoder()
{
    return Unregister(g_h264Factory);
}
