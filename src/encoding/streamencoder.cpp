#include "encoding/streamencoder.h"

#include "common/Tracing.h"

#include <platform/mf_dxgi.h>

namespace
{

using Callback = MediaFoundationSamples::DetachableAsyncCallback<CStreamToGenEncoder>;

constexpr UINT32 kWidth = 1920, kHeight = 1080, kRateNumerator = 30, kRateDenominator = 1;
constexpr UINT32 kOptionValue = 5;

UINT64 Pack(UINT32 high, UINT32 low)
{
    return (UINT64(high) << 32) | low;
}

bool IsCoded(IMFMediaType *type)
{
    GUID subtype = GUID_NULL;
    return type != nullptr && SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) &&
           (subtype == MFVideoFormat_H264 || subtype == MFVideoFormat_HEVC);
}

bool IsNv12(IMFMediaType *type)
{
    GUID subtype = GUID_NULL;
    return type != nullptr && SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_NV12;
}

void TraceType(const char *what, DWORD index, IMFMediaType *type)
{
    GUID subtype = GUID_NULL;
    UINT64 size = 0;
    UINT32 stride = 0;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    type->GetUINT64(MF_MT_FRAME_SIZE, &size);
    type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride);
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder: %s type %lu: %ux%u subtype %08X stride %u", what,
              static_cast<unsigned long>(index), UINT32(size >> 32), UINT32(size), subtype.Data1, stride);
}

// The allowed values of a codec property as unsigned numbers.
HRESULT ReadValues(ICodecAPI *codec, const GUID &api, std::set<UINT32> *values)
{
    VARIANT *array = nullptr;
    ULONG count = 0;
    HRESULT hr = codec->GetParameterValues(&api, &array, &count);
    if (FAILED(hr))
        return hr;
    for (ULONG i = 0; i < count; ++i)
    {
        if (array[i].vt == VT_UI4 || array[i].vt == VT_UINT)
            values->insert(array[i].ulVal);
        else if (array[i].vt == VT_I4 || array[i].vt == VT_INT)
            values->insert(static_cast<UINT32>(array[i].lVal));
        VariantClear(&array[i]);
    }
    CoTaskMemFree(array);
    return S_OK;
}

HRESULT SetUInt(ICodecAPI *codec, const GUID &api, UINT32 value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = value;
    return codec->SetValue(&api, &v);
}

} // namespace

CStreamToGenEncoder::CStreamToGenEncoder(void *context, StreamSampleCallback callback)
    : m_pEventCallback(new Callback(this, &CStreamToGenEncoder::OnEvent)),
      m_pInputCallback(new Callback(this, &CStreamToGenEncoder::OnInputWork)),
      m_pOutputCallback(new Callback(this, &CStreamToGenEncoder::OnOutputWork)), m_pContext(context),
      m_pfnSample(callback)
{
    InitializeCriticalSection(&m_inputLock);
    InitializeCriticalSection(&m_outputLock);
}

CStreamToGenEncoder::~CStreamToGenEncoder()
{
    // Work items and an event request may still be queued: they find no owner from here on.
    m_pEventCallback->Detach();
    m_pInputCallback->Detach();
    m_pOutputCallback->Detach();
    if (m_inputQueue != 0)
        MFUnlockWorkQueue(m_inputQueue);
    if (m_outputQueue != 0)
        MFUnlockWorkQueue(m_outputQueue);
    SafeRelease(m_pInputResult);
    SafeRelease(m_pOutputResult);
    EnterCriticalSection(&m_inputLock);
    ReleasePending();
    LeaveCriticalSection(&m_inputLock);
    ReleaseTransform();
    m_pEventCallback->Release();
    m_pInputCallback->Release();
    m_pOutputCallback->Release();
    DeleteCriticalSection(&m_inputLock);
    DeleteCriticalSection(&m_outputLock);
}

void CStreamToGenEncoder::ReleaseTransform()
{
    for (IMFMediaType *&type : m_pInputTypes)
        SafeRelease(type);
    for (IMFMediaType *&type : m_pOutputTypes)
        SafeRelease(type);
    SafeRelease(m_pInputType);
    SafeRelease(m_pOutputType);
    SafeRelease(m_pCodecApi);
    SafeRelease(m_pEventGenerator);
    SafeRelease(m_pTransform);
    m_supportedModes.clear();
}

void CStreamToGenEncoder::ReleasePending()
{
    for (IMFSample *sample : m_pendingSamples)
        sample->Release();
    m_pendingSamples.clear();
    for (IMFSample *sample : m_otherSamples)
        sample->Release();
    m_otherSamples.clear();
}

size_t CStreamToGenEncoder::PendingCount()
{
    EnterCriticalSection(&m_inputLock);
    const size_t count = m_pendingSamples.size();
    LeaveCriticalSection(&m_inputLock);
    return count;
}

HRESULT CStreamToGenEncoder::FindEncoder(REFGUID inputSubtype, REFGUID outputSubtype, bool hardware, bool async,
                                         IMFTransform **ppTransform)
{
    if (ppTransform == nullptr)
        return E_POINTER;
    *ppTransform = nullptr;
    UINT32 flags = async ? MFT_ENUM_FLAG_ASYNCMFT : MFT_ENUM_FLAG_SYNCMFT;
    if (hardware)
        flags |= MFT_ENUM_FLAG_HARDWARE;
    const MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, inputSubtype};
    const MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, outputSubtype};
    IMFActivate **activates = nullptr;
    UINT32 count = 0;
    HRESULT hr = MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, flags, &input, &output, &activates, &count);
    if (SUCCEEDED(hr) && count == 0)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = activates[0]->ActivateObject(IID_IMFTransform, reinterpret_cast<void **>(ppTransform));
    for (UINT32 i = 0; i < count; ++i)
        activates[i]->Release();
    CoTaskMemFree(activates);
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder::FindEncoder: %u found, 0x%08X", count, static_cast<unsigned>(hr));
    return hr;
}

HRESULT CStreamToGenEncoder::CreateQueues(DWORD baseQueue)
{
    HRESULT hr = MFAllocateSerialWorkQueue(baseQueue, &m_inputQueue);
    if (SUCCEEDED(hr))
        hr = MFAllocateSerialWorkQueue(baseQueue, &m_outputQueue);
    if (SUCCEEDED(hr))
        hr = MFCreateAsyncResult(nullptr, m_pInputCallback, nullptr, &m_pInputResult);
    if (SUCCEEDED(hr))
        hr = MFCreateAsyncResult(nullptr, m_pOutputCallback, nullptr, &m_pOutputResult);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CStreamToGenEncoder::CreateQueues failed 0x%08X", static_cast<unsigned>(hr));
    return hr;
}

HRESULT CStreamToGenEncoder::UnlockTransform()
{
    ComPtr<IMFAttributes> attributes;
    HRESULT hr = m_pTransform->GetAttributes(&attributes);
    if (SUCCEEDED(hr))
        hr = attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, TRUE);
    return hr;
}

HRESULT CStreamToGenEncoder::Init()
{
    return InitFor(MFVideoFormat_HEVC);
}

HRESULT CStreamToGenEncoder::InitFor(REFGUID codedSubtype)
{
    ReleaseTransform();
    m_width = kWidth;
    m_height = kHeight;
    m_rateNumerator = kRateNumerator;
    m_rateDenominator = kRateDenominator;

    HRESULT hr = FindEncoder(MFVideoFormat_NV12, codedSubtype, true, true, &m_pTransform);
    if (FAILED(hr))
        return hr;
    hr = m_pTransform->QueryInterface(IID_IMFMediaEventGenerator, reinterpret_cast<void **>(&m_pEventGenerator));
    if (FAILED(hr))
        return hr;

    // The codec properties are best effort: an encoder without them still encodes.
    if (SUCCEEDED(m_pTransform->QueryInterface(IID_ICodecAPI, reinterpret_cast<void **>(&m_pCodecApi))))
    {
        if (m_pCodecApi->IsSupported(&CODECAPI_StreamingEncoderMode) == S_OK &&
            SUCCEEDED(ReadValues(m_pCodecApi, CODECAPI_StreamingEncoderMode, &m_supportedModes)))
            for (UINT32 mode : m_supportedModes)
                DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder: mode %u supported", mode);
        if (m_pCodecApi->IsSupported(&CODECAPI_StreamingEncoderOption) == S_OK)
        {
            SetUInt(m_pCodecApi, CODECAPI_StreamingEncoderOption, kOptionValue);
            std::set<UINT32> allowed;
            if (SUCCEEDED(ReadValues(m_pCodecApi, CODECAPI_StreamingEncoderOption, &allowed)) &&
                allowed.count(kOptionValue) != 0)
                SetUInt(m_pCodecApi, CODECAPI_StreamingEncoderOption, kOptionValue);
        }
    }

    hr = m_pTransform->GetStreamCount(&m_inputStreams, &m_outputStreams);
    if (SUCCEEDED(hr))
        hr = UnlockTransform();
    if (SUCCEEDED(hr))
        hr = SetOutputTypes();
    if (SUCCEEDED(hr))
        hr = SetInputTypes();
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder::Init 0x%08X", static_cast<unsigned>(hr));
    return hr;
}

HRESULT CStreamToGenEncoder::SetOutputTypes()
{
    HRESULT hr = S_OK;
    for (DWORD stream = 0; stream < m_outputStreams && SUCCEEDED(hr); ++stream)
    {
        UnlockTransform();
        for (IMFMediaType *&type : m_pOutputTypes)
            SafeRelease(type);
        IMFMediaType *chosen = nullptr;
        for (DWORD i = 0; i < kTypeSlots; ++i)
        {
            if (FAILED(m_pTransform->GetOutputAvailableType(stream, i, &m_pOutputTypes[i])))
                break;
            TraceType("output", i, m_pOutputTypes[i]);
            if (chosen == nullptr && IsCoded(m_pOutputTypes[i]))
                chosen = m_pOutputTypes[i];
        }
        if (chosen == nullptr)
        {
            // Nothing coded on offer: this is not an encoder the stream can use.
            DmftTrace(DMFT_TRACE_ERROR, "CStreamToGenEncoder: no H.264 or HEVC output type on stream %lu",
                      static_cast<unsigned long>(stream));
            return E_FAIL;
        }
        hr = chosen->SetUINT64(MF_MT_FRAME_SIZE, Pack(m_width, m_height));
        if (SUCCEEDED(hr))
            hr = chosen->SetUINT64(MF_MT_FRAME_RATE, Pack(m_rateNumerator, m_rateDenominator));
        if (SUCCEEDED(hr))
            hr = m_pTransform->SetOutputType(stream, chosen, 0);
        if (SUCCEEDED(hr))
        {
            chosen->AddRef();
            SafeRelease(m_pOutputType);
            m_pOutputType = chosen;
        }
        UnlockTransform();
    }
    return hr;
}

HRESULT CStreamToGenEncoder::SetInputTypes()
{
    HRESULT hr = S_OK;
    for (DWORD stream = 0; stream < m_inputStreams && SUCCEEDED(hr); ++stream)
    {
        for (IMFMediaType *&type : m_pInputTypes)
            SafeRelease(type);
        IMFMediaType *chosen = nullptr;
        for (DWORD i = 0; i < kTypeSlots; ++i)
        {
            if (FAILED(m_pTransform->GetInputAvailableType(stream, i, &m_pInputTypes[i])))
                break;
            TraceType("input", i, m_pInputTypes[i]);
            if (chosen == nullptr && IsNv12(m_pInputTypes[i]))
                chosen = m_pInputTypes[i];
        }
        UnlockTransform();
        if (chosen == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CStreamToGenEncoder: no NV12 input type on stream %lu",
                      static_cast<unsigned long>(stream));
            return E_FAIL;
        }
        // The stride of the stream's own frames, whatever the offered types said.
        LONG stride = 0;
        hr = MFGetStrideForBitmapInfoHeader(MFVideoFormat_NV12.Data1, m_width, &stride);
        if (SUCCEEDED(hr))
            hr = chosen->SetUINT64(MF_MT_FRAME_SIZE, Pack(m_width, m_height));
        if (SUCCEEDED(hr))
            hr = chosen->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
        if (SUCCEEDED(hr))
            hr = chosen->SetUINT64(MF_MT_FRAME_RATE, Pack(m_rateNumerator, m_rateDenominator));
        if (SUCCEEDED(hr))
            hr = chosen->SetUINT32(MF_MT_INTERLACE_MODE, 2);
        if (SUCCEEDED(hr))
            hr = m_pTransform->SetInputType(stream, chosen, 0);
        UnlockTransform();
        if (SUCCEEDED(hr))
        {
            chosen->AddRef();
            SafeRelease(m_pInputType);
            m_pInputType = chosen;
        }
    }
    return hr;
}

HRESULT CStreamToGenEncoder::SetOutputTypeFrom(IMFMediaType *pType)
{
    if (!IsCoded(pType) || m_pTransform == nullptr || m_pOutputType == nullptr)
        return S_OK;
    // The pin offers both codecs over one encoder: a stream of the other codec needs that codec's encoder, or
    // its samples would carry the wrong bitstream. Without one the stream gets nothing compressed.
    GUID wanted = GUID_NULL, held = GUID_NULL;
    pType->GetGUID(MF_MT_SUBTYPE, &wanted);
    m_pOutputType->GetGUID(MF_MT_SUBTYPE, &held);
    if (wanted != held)
    {
        if (m_started)
            return MF_E_INVALIDREQUEST;
        const HRESULT found = InitFor(wanted);
        DmftTrace(SUCCEEDED(found) ? DMFT_TRACE_INFO : DMFT_TRACE_ERROR,
                  "CStreamToGenEncoder::SetOutputTypeFrom: encoder for subtype %08X 0x%08X", wanted.Data1,
                  static_cast<unsigned>(found));
        if (FAILED(found))
            return found;
    }
    UINT64 size = 0, rate = 0;
    if (FAILED(pType->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        size = 0;
    if (FAILED(pType->GetUINT64(MF_MT_FRAME_RATE, &rate)))
        rate = Pack(30, 1);
    const UINT32 width = UINT32(size >> 32), height = UINT32(size);
    const UINT32 num = UINT32(rate >> 32), den = UINT32(rate);
    if (width == m_width && height == m_height && num == m_rateNumerator && den == m_rateDenominator)
        return S_OK;
    m_pTransform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    m_pTransform->SetInputType(0, nullptr, 0);
    UnlockTransform();
    m_pTransform->SetOutputType(0, nullptr, 0);
    UnlockTransform();
    m_width = width;
    m_height = height;
    m_rateNumerator = num;
    m_rateDenominator = den;
    HRESULT hr = m_pOutputType->SetUINT64(MF_MT_FRAME_SIZE, size);
    if (SUCCEEDED(hr))
        hr = m_pOutputType->SetUINT64(MF_MT_FRAME_RATE, rate);
    if (SUCCEEDED(hr))
        hr = m_pTransform->SetOutputType(0, m_pOutputType, 0);
    UnlockTransform();
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder::SetOutputTypeFrom %ux%u %u/%u: 0x%08X", width, height, num, den,
              static_cast<unsigned>(hr));
    return hr;
}

HRESULT CStreamToGenEncoder::SetInputTypeFrom(IMFMediaType *pType)
{
    if (!IsNv12(pType) || m_pTransform == nullptr || m_pInputType == nullptr)
        return S_OK;
    UINT64 size = 0, rate = 0;
    UINT32 stride = 0;
    if (FAILED(pType->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        size = 0;
    if (FAILED(pType->GetUINT64(MF_MT_FRAME_RATE, &rate)))
        rate = Pack(30, 1);
    if (FAILED(pType->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)))
        stride = 0;
    HRESULT hr = m_pInputType->SetUINT64(MF_MT_FRAME_SIZE, size);
    if (SUCCEEDED(hr))
        hr = m_pInputType->SetUINT64(MF_MT_FRAME_RATE, rate);
    if (SUCCEEDED(hr))
        hr = m_pInputType->SetUINT32(MF_MT_DEFAULT_STRIDE, stride);
    if (SUCCEEDED(hr))
        hr = m_pTransform->SetInputType(0, m_pInputType, 0);
    UnlockTransform();
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder::SetInputTypeFrom 0x%08X", static_cast<unsigned>(hr));
    return hr;
}

HRESULT CStreamToGenEncoder::Start(IMFDXGIDeviceManager *pManager)
{
    if (m_started || m_pTransform == nullptr)
        return S_OK;
    HRESULT hr = m_pEventGenerator->BeginGetEvent(m_pEventCallback, nullptr);
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder: BeginGetEvent 0x%08X", static_cast<unsigned>(hr));
    hr = m_pTransform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(pManager));
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder: SET_D3D_MANAGER 0x%08X", static_cast<unsigned>(hr));
    const HRESULT begin = m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder: BEGIN_STREAMING 0x%08X", static_cast<unsigned>(begin));
    hr = m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder: START_OF_STREAM 0x%08X", static_cast<unsigned>(hr));
    if (SUCCEEDED(begin) && SUCCEEDED(hr))
    {
        m_started = true;
        m_haveOutput = 0;
    }
    return hr;
}

HRESULT CStreamToGenEncoder::OnEvent(IMFAsyncResult *pResult)
{
    ComPtr<IMFMediaEvent> event;
    HRESULT hr = m_pEventGenerator != nullptr ? m_pEventGenerator->EndGetEvent(pResult, &event) : E_UNEXPECTED;
    if (FAILED(hr))
        return hr; // the generator is shut down: no further events
    MediaEventType type = MEUnknown;
    HRESULT status = S_OK;
    event->GetType(&type);
    if (SUCCEEDED(event->GetStatus(&status)))
    {
        if (type == METransformNeedInput)
        {
            // The event is counted once its request is: a caller that saw it, and stops the encoder then, finds the
            // request among those the stop forgets.
            EnterCriticalSection(&m_inputLock);
            ++m_needInput;
            ++m_needInputEvents;
            if (m_inputQueue != 0 && m_pInputResult != nullptr)
                MFPutWorkItemEx(m_inputQueue, m_pInputResult);
            else
                DmftTrace(DMFT_TRACE_ERROR, "CStreamToGenEncoder: no input queue");
            LeaveCriticalSection(&m_inputLock);
        }
        else if (type == METransformHaveOutput)
        {
            ++m_haveOutputEvents;
            EnterCriticalSection(&m_outputLock);
            ++m_haveOutput;
            if (m_outputQueue != 0 && m_pOutputResult != nullptr)
                MFPutWorkItemEx(m_outputQueue, m_pOutputResult);
            else
                DmftTrace(DMFT_TRACE_ERROR, "CStreamToGenEncoder: no output queue");
            LeaveCriticalSection(&m_outputLock);
        }
    }
    return m_pEventGenerator->BeginGetEvent(m_pEventCallback, nullptr);
}

HRESULT CStreamToGenEncoder::DrainInput()
{
    HRESULT hr = S_OK;
    while (m_needInput != 0 && !m_pendingSamples.empty())
    {
        IMFSample *sample = m_pendingSamples.front();
        m_pendingSamples.pop_front();
        hr = m_pTransform->ProcessInput(0, sample, 0);
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_ERROR, "CStreamToGenEncoder: ProcessInput 0x%08X", static_cast<unsigned>(hr));
        sample->Release();
        // A frame the encoder failed took nothing from its request for input, which it will not send again: the
        // request stands for the next frame. Only an encoder that was not accepting had no request left.
        if (SUCCEEDED(hr) || hr == MF_E_NOTACCEPTING)
            --m_needInput;
    }
    return hr;
}

HRESULT CStreamToGenEncoder::EnqueueSample(IMFSample *pSample)
{
    if (pSample == nullptr)
        return S_OK;
    if (!m_started || m_pTransform == nullptr)
    {
        // Not taken: the reference handed over is given up here.
        pSample->Release();
        return S_OK;
    }
    EnterCriticalSection(&m_inputLock);
    if (m_pendingSamples.size() >= kMaxPendingSamples)
    {
        // The encoder has not asked for input for a while: the oldest frame goes.
        m_pendingSamples.front()->Release();
        m_pendingSamples.pop_front();
        ++m_droppedSamples;
        DmftTrace(DMFT_TRACE_WARNING, "CStreamToGenEncoder: %zu frames wait for the encoder, the oldest is dropped",
                  kMaxPendingSamples);
    }
    m_pendingSamples.push_back(pSample);
    const HRESULT hr = DrainInput();
    LeaveCriticalSection(&m_inputLock);
    return hr;
}

HRESULT CStreamToGenEncoder::OnInputWork(IMFAsyncResult *pResult)
{
    if (pResult != m_pInputResult || !m_started)
        return S_OK;
    EnterCriticalSection(&m_inputLock);
    const HRESULT hr = DrainInput();
    LeaveCriticalSection(&m_inputLock);
    return hr;
}

HRESULT CStreamToGenEncoder::OnOutputWork(IMFAsyncResult *pResult)
{
    if (pResult != m_pOutputResult || !m_started)
        return S_OK;
    EnterCriticalSection(&m_outputLock);
    MFT_OUTPUT_DATA_BUFFER buffer = {0, nullptr, 0, nullptr};
    DWORD status = 0;
    HRESULT hr = m_pTransform->ProcessOutput(0, 1, &buffer, &status);
    --m_haveOutput;
    if (SUCCEEDED(hr) && buffer.pSample != nullptr && m_pfnSample != nullptr)
        m_pfnSample(m_pContext, buffer.pSample);
    SafeRelease(buffer.pSample);
    SafeRelease(buffer.pEvents);
    if (hr == MF_E_TRANSFORM_STREAM_CHANGE)
    {
        ++m_streamChanges;
        hr = SetOutputTypes();
        DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder: output type set again after a stream change 0x%08X",
                  static_cast<unsigned>(hr));
    }
    LeaveCriticalSection(&m_outputLock);
    return hr;
}

HRESULT CStreamToGenEncoder::Stop()
{
    if (!m_started)
        return S_OK;
    HRESULT hr = m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    if (SUCCEEDED(hr))
        hr = m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    if (SUCCEEDED(hr))
        hr = m_pTransform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    EnterCriticalSection(&m_inputLock);
    ReleasePending();
    // The flushed encoder forgets its requests; a new stream starts counting afresh.
    m_needInput = 0;
    LeaveCriticalSection(&m_inputLock);
    m_started = false;
    DmftTrace(DMFT_TRACE_INFO, "CStreamToGenEncoder::Stop 0x%08X", static_cast<unsigned>(hr));
    return hr;
}

bool CStreamToGenEncoder::IsModeSupported(UINT32 value) const
{
    return m_supportedModes.count(value) != 0;
}

HRESULT CStreamToGenEncoder::SetMode(UINT32 value)
{
    if (m_pCodecApi == nullptr)
        return E_FAIL;
    return SetUInt(m_pCodecApi, CODECAPI_StreamingEncoderMode, value);
}
