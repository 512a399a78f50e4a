#include "features/CpCapture.h"

#include "common/Tracing.h"

#include <platform/mf_dxgi.h>
#include <platform/mf_guids.h>

#include <cstring>

namespace
{
constexpr UINT32 kSmallWidth = 800;
constexpr UINT32 kSmallHeight = 600;
} // namespace

CCpCaptureFrames::~CCpCaptureFrames()
{
    ReleaseFrames();
}

HRESULT CCpCaptureFrames::SetMediaType(REFGUID category, IMFMediaType *type)
{
    if (type == nullptr)
        return E_POINTER;
    if (!IsEqualGUID(category, PINNAME_IMAGE))
        return S_FALSE;
    UINT64 packed = 0;
    if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &packed)))
        return S_FALSE;
    const UINT32 width = static_cast<UINT32>(packed >> 32), height = static_cast<UINT32>(packed);
    if (width == 0 || height == 0)
        return S_FALSE;
    GUID subtype = GUID_NULL;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    const UINT32 format = IsEqualGUID(subtype, MFVideoFormat_YUY2)   ? kCpFormatYuy2
                          : IsEqualGUID(subtype, MFVideoFormat_NV12) ? kCpFormatNv12
                                                                     : 0;
    UINT32 stride = 0;
    if (FAILED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)) || static_cast<INT32>(stride) <= 0)
    {
        const UINT64 bytes = static_cast<UINT64>(width) * (format == kCpFormatYuy2 ? 2 : 1);
        if (bytes > 0x7FFFFFFF)
            return E_INVALIDARG;
        stride = static_cast<UINT32>(bytes);
    }
    const UINT32 rowStride = format == kCpFormatYuy2 ? stride >> 1 : stride;
    const UINT64 size = static_cast<UINT64>(height) * rowStride * 3 / 2;
    if (size > 0xFFFFFFFFull || rowStride < width)
        return E_INVALIDARG;
    m_stride = stride;
    m_format = format;
    m_template = {};
    m_template.width = width;
    m_template.height = height;
    m_template.rowStride = rowStride;
    m_template.size = static_cast<UINT32>(size);
    m_frameBytes = format == kCpFormatYuy2 ? static_cast<UINT64>(stride) * height : size;
    return S_OK;
}

HRESULT CCpCaptureFrames::PrepareBuffers(CAdvCICP *cp, bool shrinkToFrame)
{
    const CpLibraryTable *table = cp != nullptr ? cp->GetTable() : nullptr;
    if (table == nullptr)
        return E_POINTER;
    const bool shrink = shrinkToFrame && (Width() < kSmallWidth || Height() < kSmallHeight);
    const UINT32 smallWidth = shrink ? Width() : kSmallWidth, smallHeight = shrink ? Height() : kSmallHeight;
    std::memset(&m_sourceSet, 0, sizeof(m_sourceSet));
    std::memset(&m_outputSet, 0, sizeof(m_outputSet));
    for (UINT32 i = 0; i < 4; ++i)
    {
        void *image = table->createImage(smallWidth, smallHeight, 0);
        m_smallImages[i] = image;
        const auto *descriptor = static_cast<const CpImageDescriptor *>(image);
        if (image == nullptr || descriptor->data == 0)
        {
            FreeBuffers(cp);
            return E_POINTER;
        }
        CpFrameSet &set = i < 3 ? m_sourceSet : m_outputSet;
        const UINT32 slot = i < 3 ? i : 0;
        set.full[slot] = m_template;
        set.full[slot].data = 0;
        set.small[slot] = *descriptor;
    }
    m_sourceSet.count = 3;
    m_outputSet.count = 1;
    m_buffersReady = true;
    return S_OK;
}

HRESULT CCpCaptureFrames::FreeBuffers(CAdvCICP *cp)
{
    const CpLibraryTable *table = cp != nullptr ? cp->GetTable() : nullptr;
    if (table == nullptr)
        return E_POINTER;
    for (void *&image : m_smallImages)
    {
        if (image != nullptr)
            table->destroyImage(image);
        image = nullptr;
    }
    std::memset(&m_sourceSet, 0, sizeof(m_sourceSet));
    std::memset(&m_outputSet, 0, sizeof(m_outputSet));
    m_buffersReady = false;
    return S_OK;
}

void CCpCaptureFrames::Hold(UINT32 slot, IMFSample *sample)
{
    if (slot >= 3)
        return;
    if (m_sources[slot] != nullptr)
        m_sources[slot]->Release();
    m_sources[slot] = sample;
    if (sample != nullptr)
        sample->AddRef();
}

UINT32 CCpCaptureFrames::HeldFrames() const
{
    return (m_sources[0] != nullptr) + (m_sources[1] != nullptr) + (m_sources[2] != nullptr);
}

HRESULT CCpCaptureFrames::Lock(IMFSample *sample, LockedBuffer *lock, const FeatureBufferCache *cache)
{
    IMFMediaBuffer *buffer = nullptr;
    HRESULT hr = sample->GetBufferByIndex(0, &buffer);
    if (FAILED(hr))
        return hr;
    // A GPU surface is read through the buffer cache's copy, bound to the photo stream's stride and height.
    ComPtr<IMFDXGIBuffer> surface;
    const bool throughCache = cache != nullptr && cache->cache != nullptr && cache->ops != nullptr &&
                              SUCCEEDED(buffer->QueryInterface(IID_PPV_ARGS(surface.GetAddressOf())));
    if (throughCache)
    {
        buffer->Release();
        const UINT32 height = m_template.height;
        const UINT64 rowsTimes8 = (m_format == kCpFormatYuy2 ? 8ull : 12ull) * height;
        std::unique_ptr<CFeatureFrameLock> locked(new (std::nothrow) CFeatureFrameLock(
            sample, &hr, *cache, static_cast<INT32>(m_stride), height, rowsTimes8, FALSE));
        if (!locked)
            return E_OUTOFMEMORY;
        if (FAILED(hr))
            return hr;
        // The library reads a whole frame from the copy as well.
        if (locked->Data() == nullptr || locked->Length() < m_frameBytes)
            return MF_E_BUFFERTOOSMALL;
        lock->data = locked->Data();
        lock->surface = std::move(locked);
        return S_OK;
    }
    BYTE *data = nullptr;
    DWORD maxLength = 0;
    hr = buffer->Lock(&data, &maxLength, nullptr);
    if (FAILED(hr))
    {
        buffer->Release();
        return hr;
    }
    // The library reads and writes a whole frame: a shorter buffer would be overrun.
    if (data == nullptr || maxLength < m_frameBytes)
    {
        buffer->Unlock();
        buffer->Release();
        return MF_E_BUFFERTOOSMALL;
    }
    lock->buffer = buffer;
    lock->data = data;
    return S_OK;
}

void CCpCaptureFrames::Unlock(LockedBuffer *lock)
{
    if (lock->buffer != nullptr)
    {
        lock->buffer->Unlock();
        lock->buffer->Release();
    }
    *lock = LockedBuffer{};
}

HRESULT CCpCaptureFrames::LockSourceFrames(const FeatureBufferCache *cache)
{
    for (UINT32 i = 0; i < 3; ++i)
    {
        if (m_sources[i] == nullptr)
            continue;
        const HRESULT hr = Lock(m_sources[i], &m_sourceLocks[i], cache);
        if (FAILED(hr))
        {
            for (UINT32 j = 0; j < 3; ++j)
            {
                Unlock(&m_sourceLocks[j]);
                m_sourceSet.full[j].data = 0;
            }
            return hr;
        }
        m_sourceSet.full[i].data = reinterpret_cast<UINT64>(m_sourceLocks[i].data);
    }
    return S_OK;
}

namespace
{
bool IsSurfaceSample(IMFSample *sample)
{
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFDXGIBuffer> surface;
    return sample != nullptr && SUCCEEDED(sample->GetBufferByIndex(0, buffer.GetAddressOf())) &&
           SUCCEEDED(buffer.As(&surface));
}
} // namespace

HRESULT CCpCaptureFrames::CreateOutputFrame(IMFSample *model, UINT32 format, const FeatureBufferCache *cache)
{
    if (m_frameBytes == 0 || m_frameBytes > 0x7FFFFFFF)
        return E_UNEXPECTED;
    IMFSample *sample = nullptr;
    // GPU stills merge into a surface of their own kind, made on the cache's device (texture rows of 16 pixels,
    // an even number of them) and read and written back through the cache.
    if (format == kCpFormatNv12 && cache != nullptr && cache->cache != nullptr && cache->ops != nullptr &&
        cache->ops->createSampleLike != nullptr && IsSurfaceSample(model))
    {
        const UINT32 width = Width(), height = Height();
        HRESULT hr = cache->ops->createSampleLike(cache->cache, model, width, height, (width + 15) & ~15u,
                                                  (height + 1) & ~1u, FALSE, &sample);
        if (SUCCEEDED(hr) && sample == nullptr)
            hr = E_UNEXPECTED;
        if (SUCCEEDED(hr))
            hr = Lock(sample, &m_outputLock, cache);
        if (FAILED(hr))
        {
            if (sample != nullptr)
                sample->Release();
            return hr;
        }
        if (m_outputLock.surface != nullptr)
            m_outputLock.surface->SetWriteBack();
        m_output = sample;
        m_outputSet.full[0].data = reinterpret_cast<UINT64>(m_outputLock.data);
        return S_OK;
    }
    IMFMediaBuffer *buffer = nullptr;
    HRESULT hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr))
        hr = MFCreateMemoryBuffer(static_cast<DWORD>(m_frameBytes), &buffer);
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer);
    if (SUCCEEDED(hr) && model != nullptr)
    {
        LONGLONG value = 0;
        if (SUCCEEDED(model->GetSampleTime(&value)))
            sample->SetSampleTime(value);
        if (SUCCEEDED(model->GetSampleDuration(&value)))
            sample->SetSampleDuration(value);
        model->CopyAllItems(sample);
    }
    if (buffer != nullptr)
        buffer->Release();
    if (SUCCEEDED(hr))
        hr = Lock(sample, &m_outputLock);
    if (FAILED(hr))
    {
        if (sample != nullptr)
            sample->Release();
        return hr;
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CCpCaptureFrames: output %ux%u format %u", Width(), Height(), format);
    m_output = sample;
    m_outputSet.full[0].data = reinterpret_cast<UINT64>(m_outputLock.data);
    return S_OK;
}

void CCpCaptureFrames::CopySourceToOutput(UINT32 slot)
{
    if (slot >= 3 || m_outputLock.data == nullptr || m_sourceLocks[slot].data == nullptr)
        return;
    std::memcpy(m_outputLock.data, m_sourceLocks[slot].data, static_cast<size_t>(m_frameBytes));
    if (m_output != nullptr)
        m_output->SetUINT32(ORVEX_SAMPLE_MERGE_FALLBACK, 1);
}

void CCpCaptureFrames::DeliverOutput(IMFSample **out)
{
    if (m_outputLock.buffer != nullptr)
        m_outputLock.buffer->SetCurrentLength(static_cast<DWORD>(m_frameBytes));
    Unlock(&m_outputLock);
    m_outputSet.full[0].data = 0;
    if (out != nullptr)
    {
        *out = m_output;
        if (m_output != nullptr)
            m_output->AddRef();
    }
}

void CCpCaptureFrames::ReleaseFrames()
{
    for (UINT32 i = 0; i < 3; ++i)
    {
        Unlock(&m_sourceLocks[i]);
        m_sourceSet.full[i].data = 0;
        if (m_sources[i] != nullptr)
            m_sources[i]->Release();
        m_sources[i] = nullptr;
    }
    Unlock(&m_outputLock);
    m_outputSet.full[0].data = 0;
    if (m_output != nullptr)
        m_output->Release();
    m_output = nullptr;
}

double CpLumaMean(const BYTE *luma, UINT32 width, UINT32 height, UINT32 stride)
{
    if (luma == nullptr || width == 0 || height == 0)
        return 0.0;
    UINT64 sum = 0;
    for (UINT32 y = 0; y < height; ++y)
        for (UINT32 x = 0; x < width; ++x)
            sum += luma[static_cast<size_t>(y) * stride + x];
    return static_cast<double>(sum) / (static_cast<double>(width) * height);
}
