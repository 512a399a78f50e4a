#include "features/FeatureFrameLock.h"

CFeatureFrameLock::CFeatureFrameLock(IMFSample *sample, HRESULT *result)
{
    if (sample == nullptr)
    {
        *result = E_POINTER;
        return;
    }
    *result = sample->GetBufferByIndex(0, m_buffer.GetAddressOf());
    if (SUCCEEDED(*result))
        LockInMemory(result);
}

CFeatureFrameLock::CFeatureFrameLock(IMFSample *sample, HRESULT *result, const FeatureBufferCache &cache, INT32 stride,
                                     UINT32 height, UINT64 rowsTimes8, BOOL gpuCopy)
{
    if (sample == nullptr)
    {
        *result = E_POINTER;
        return;
    }
    *result = sample->GetBufferByIndex(0, m_buffer.GetAddressOf());
    if (FAILED(*result))
        return;
    ComPtr<IMFDXGIBuffer> surface;
    if (cache.cache == nullptr || cache.ops == nullptr || FAILED(m_buffer.As(&surface)))
    {
        LockInMemory(result);
        return;
    }
    m_cacheLock = cache.ops->open(cache.cache, m_buffer.Get());
    if (m_cacheLock == nullptr)
    {
        *result = E_OUTOFMEMORY;
        return;
    }
    m_ops = cache.ops;
    *result = m_ops->lock(m_cacheLock, stride, height, &m_data, &m_pitch, gpuCopy);
    if (FAILED(*result) || m_data == nullptr || m_pitch <= 0)
    {
        m_data = nullptr;
        m_pitch = 0;
        return;
    }
    m_length = static_cast<UINT64>(m_pitch) * rowsTimes8 / 8;
}

void CFeatureFrameLock::LockInMemory(HRESULT *result)
{
    if (SUCCEEDED(m_buffer.As(&m_buffer2d)))
    {
        BYTE *scanline = nullptr;
        LONG pitch = 0;
        *result = m_buffer2d->Lock2D(&scanline, &pitch);
        if (SUCCEEDED(*result))
        {
            m_locked = true;
            m_data = scanline;
            m_pitch = pitch;
            DWORD length = 0;
            m_length = SUCCEEDED(m_buffer2d->GetContiguousLength(&length)) ? length : 0;
        }
        return;
    }
    DWORD maxLength = 0, length = 0;
    *result = m_buffer->Lock(&m_data, &maxLength, &length);
    if (SUCCEEDED(*result))
    {
        m_locked = true;
        m_length = length;
    }
}

CFeatureFrameLock::~CFeatureFrameLock()
{
    if (m_cacheLock != nullptr)
    {
        m_ops->close(m_cacheLock, m_writeBack);
        return;
    }
    if (!m_locked)
        return;
    if (m_buffer2d)
        m_buffer2d->Unlock2D();
    else
        m_buffer->Unlock();
}

namespace
{
UINT32 FrameFormatCode(IMFMediaType *type)
{
    GUID subtype = GUID_NULL;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)))
        return 0;
    if (IsEqualGUID(subtype, MFVideoFormat_YUY2))
        return kFeatureFrameYuy2;
    if (IsEqualGUID(subtype, MFVideoFormat_NV12))
        return kFeatureFrameNv12;
    return 0;
}
} // namespace

HRESULT ReadFeatureFrameGeometry(IMFMediaType *type, FaceFrameDescriptor *frame)
{
    *frame = {};
    if (type == nullptr)
        return E_POINTER;
    UINT64 packed = 0;
    HRESULT hr = type->GetUINT64(MF_MT_FRAME_SIZE, &packed);
    if (FAILED(hr))
        return hr;
    const UINT32 width = static_cast<UINT32>(packed >> 32), height = static_cast<UINT32>(packed);
    const UINT32 format = FrameFormatCode(type);
    UINT32 stride = 0;
    if (FAILED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)) || static_cast<INT32>(stride) <= 0)
        stride = width * (format == kFeatureFrameYuy2 ? 2 : 1);
    if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF || stride > 0x10000)
        return MF_E_INVALIDMEDIATYPE;
    frame->width = width;
    frame->height = height;
    frame->rotation = 0;
    frame->frameFormat = format;
    if (format == kFeatureFrameYuy2)
    {
        frame->libraryFormat = kRvkFormatYuy2;
        frame->defaultStride = stride / 2;
    }
    else
    {
        frame->libraryFormat = kRvkFormatNv12;
        frame->defaultStride = stride;
    }
    return S_OK;
}
