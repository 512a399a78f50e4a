#include "encoding/mfutils.h"

#include "common/Tracing.h"
#include "common/filehelpers.h"

#include <platform/mf_dxgi.h>
#include <platform/sysinfo.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace
{

struct SubtypeCode
{
    DWORD fourcc;
    UINT32 code;
};

constexpr SubtypeCode kVideoCodes[] = {
    {MAKEFOURCC('N', 'V', '1', '2'), FRAME_FORMAT_NV12}, {MAKEFOURCC('Y', 'V', '1', '2'), FRAME_FORMAT_YV12},
    {MAKEFOURCC('Y', 'U', 'Y', '2'), FRAME_FORMAT_YUY2}, {MAKEFOURCC('U', 'Y', 'V', 'Y'), FRAME_FORMAT_UYVY},
    {MAKEFOURCC('B', 'G', '1', '0'), FRAME_FORMAT_BG10}, {MAKEFOURCC('R', 'G', '1', '0'), FRAME_FORMAT_RG10},
    {MAKEFOURCC('G', 'R', '1', '0'), FRAME_FORMAT_GR10}, {MAKEFOURCC('G', 'B', '1', '0'), FRAME_FORMAT_GB10},
    {MAKEFOURCC('B', 'G', '0', '8'), FRAME_FORMAT_BG08}, {MAKEFOURCC('R', 'G', '0', '8'), FRAME_FORMAT_RG08},
    {MAKEFOURCC('G', 'R', '0', '8'), FRAME_FORMAT_GR08}, {MAKEFOURCC('G', 'B', '0', '8'), FRAME_FORMAT_GB08},
    {MAKEFOURCC('P', '0', '1', '0'), FRAME_FORMAT_P010}, {MAKEFOURCC('H', '2', '6', '4'), FRAME_FORMAT_H264},
    {MAKEFOURCC('H', 'E', 'V', 'C'), FRAME_FORMAT_HEVC},
};

} // namespace

UINT32 MediaTypeToFrameFormat(IMFMediaType *pMediaType, BOOL nv12Variant)
{
    if (pMediaType == nullptr)
        return FRAME_FORMAT_UNKNOWN;
    GUID major{}, subtype{};
    if (FAILED(pMediaType->GetGUID(MF_MT_MAJOR_TYPE, &major)) || FAILED(pMediaType->GetGUID(MF_MT_SUBTYPE, &subtype)))
        return FRAME_FORMAT_UNKNOWN;
    if (major == MFMediaType_Image)
        return subtype == MFImageFormat_JPEG ? FRAME_FORMAT_JPEG : FRAME_FORMAT_UNKNOWN;
    if (major != MFMediaType_Video)
        return FRAME_FORMAT_UNKNOWN;
    if (subtype == MFVideoFormat_KANV)
        return nv12Variant ? FRAME_FORMAT_NV12 : FRAME_FORMAT_KANV;
    for (const SubtypeCode &entry : kVideoCodes)
        if (subtype == OrvexSubtypeFromFourcc(entry.fourcc))
            return entry.code;
    return FRAME_FORMAT_UNKNOWN;
}

HRESULT GetMediaTypeDefaultStride(IMFMediaType *pMediaType, LONG *pStride)
{
    if (pMediaType == nullptr || pStride == nullptr)
        return E_INVALIDARG;
    UINT32 stored = 0;
    if (SUCCEEDED(pMediaType->GetUINT32(MF_MT_DEFAULT_STRIDE, &stored)))
    {
        *pStride = static_cast<LONG>(stored);
        return S_OK;
    }
    GUID subtype = GUID_NULL;
    (void)pMediaType->GetGUID(MF_MT_SUBTYPE, &subtype);
    UINT64 frameSize = 0;
    HRESULT hr = pMediaType->GetUINT64(MF_MT_FRAME_SIZE, &frameSize);
    if (FAILED(hr))
        return hr;
    LONG stride = 0;
    hr = MFGetStrideForBitmapInfoHeader(subtype.Data1, static_cast<DWORD>(frameSize >> 32), &stride);
    if (FAILED(hr))
        return hr;
    hr = pMediaType->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
    if (FAILED(hr))
        return hr;
    *pStride = stride;
    return S_OK;
}

HRESULT GetMediaTypeSizeAndStride(IMFMediaType *pMediaType, UINT32 *pWidth, UINT32 *pHeight, LONG *pStride)
{
    if (pMediaType == nullptr || pWidth == nullptr || pHeight == nullptr || pStride == nullptr)
        return E_INVALIDARG;
    *pStride = 0;
    if (FAILED(GetMediaTypeDefaultStride(pMediaType, pStride)))
        DmftTrace(DMFT_TRACE_INFO, "GetMediaTypeSizeAndStride: the type has no default stride");
    UINT64 frameSize = 0;
    const HRESULT hr = pMediaType->GetUINT64(MF_MT_FRAME_SIZE, &frameSize);
    if (FAILED(hr))
        return hr;
    *pWidth = static_cast<UINT32>(frameSize >> 32);
    *pHeight = static_cast<UINT32>(frameSize);
    return S_OK;
}

UINT32 GetMediaTypeSampleSize(IMFMediaType *pMediaType)
{
    UINT32 size = 0;
    if (pMediaType == nullptr || FAILED(pMediaType->GetUINT32(MF_MT_SAMPLE_SIZE, &size)))
        return 0;
    return size;
}

namespace
{

HRESULT CreateBufferLike(IMFMediaBuffer *pSource, const FrameDescription &desc, ID3D11Device *pDevice,
                         BOOL renderTarget, IMFMediaBuffer **ppBuffer)
{
    ComPtr<IMFDXGIBuffer> dxgi;
    pSource->QueryInterface(IID_IMFDXGIBuffer, reinterpret_cast<void **>(dxgi.GetAddressOf()));
    if (!dxgi || pDevice == nullptr)
    {
        ComPtr<IMF2DBuffer> twoD;
        if (SUCCEEDED(pSource->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void **>(twoD.GetAddressOf()))))
            return MFCreate2DMediaBuffer(desc.width, desc.height,
                                         desc.formatCode == FRAME_FORMAT_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2')
                                                                              : MAKEFOURCC('N', 'V', '1', '2'),
                                         FALSE, ppBuffer);
        const UINT64 bytes = desc.formatCode == FRAME_FORMAT_YUY2 ? UINT64(desc.width) * desc.height * 2
                                                                  : UINT64(desc.width) * desc.height * 3 / 2;
        if (bytes == 0 || bytes > 0xFFFFFFFFull)
            return E_INVALIDARG;
        return MFCreateMemoryBuffer(static_cast<DWORD>(bytes), ppBuffer);
    }
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = dxgi->GetResource(IID_ID3D11Texture2D, reinterpret_cast<void **>(texture.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    D3D11_TEXTURE2D_DESC td = {};
    texture->GetDesc(&td);
    td.Width = desc.newTextureWidth;
    td.Height = desc.newTextureHeight;
    if (desc.formatCode == FRAME_FORMAT_YUY2)
        td.Format = DXGI_FORMAT_YUY2;
    td.BindFlags = renderTarget ? UINT(D3D11_BIND_RENDER_TARGET) : (td.BindFlags & ~UINT(D3D11_BIND_VIDEO_ENCODER));
    ComPtr<ID3D11Texture2D> created;
    hr = pDevice->CreateTexture2D(&td, nullptr, &created);
    if (FAILED(hr))
        return hr;
    return MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, created.Get(), 0, FALSE, ppBuffer);
}

} // namespace

HRESULT CreateSampleLike(IMFSample *pSource, IMFSample **ppSample, const FrameDescription &desc, ID3D11Device *pDevice,
                         BOOL renderTarget)
{
    if (pSource == nullptr || ppSample == nullptr)
        return E_POINTER;
    *ppSample = nullptr;
    ComPtr<IMFMediaBuffer> source;
    HRESULT hr = pSource->GetBufferByIndex(0, &source);
    if (FAILED(hr))
        return hr;
    DWORD length = 0;
    hr = source->GetCurrentLength(&length);
    if (FAILED(hr))
        return hr;
    ComPtr<IMFSample> sample;
    hr = MFCreateSample(&sample);
    if (FAILED(hr))
        return hr;
    ComPtr<IMFMediaBuffer> buffer;
    hr = CreateBufferLike(source.Get(), desc, pDevice, renderTarget, &buffer);
    if (FAILED(hr))
        return hr;
    hr = buffer->SetCurrentLength(length);
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer.Get());
    if (FAILED(hr))
        return hr;
    ComPtr<IMFAttributes> metadata;
    if (SUCCEEDED(pSource->GetUnknown(MFSampleExtension_CaptureMetadata, IID_IMFAttributes,
                                      reinterpret_cast<void **>(metadata.GetAddressOf()))))
    {
        ComPtr<IMFAttributes> copy;
        hr = MFCreateAttributes(&copy, 0);
        if (SUCCEEDED(hr))
            hr = metadata->CopyAllItems(copy.Get());
        if (SUCCEEDED(hr))
            hr = sample->SetUnknown(MFSampleExtension_CaptureMetadata, copy.Get());
        if (FAILED(hr))
            return hr;
    }
    LONGLONG value = 0;
    if (SUCCEEDED(pSource->GetSampleTime(&value)))
        sample->SetSampleTime(value);
    if (SUCCEEDED(pSource->GetSampleDuration(&value)))
        sample->SetSampleDuration(value);
    *ppSample = sample.Detach();
    return S_OK;
}

UINT32 ReturnZeroStub(UINT32)
{
    return 0;
}

HRESULT WriteSampleDump(IMFSample *pSample, const FrameDescription &desc, WCHAR *pFileName)
{
    static std::atomic<UINT32> s_dumpCount{0};
    if (pSample == nullptr)
        return E_POINTER;
    const bool yuy2 = desc.formatCode == FRAME_FORMAT_YUY2;
    if ((!yuy2 && desc.formatCode != FRAME_FORMAT_NV12) || desc.width == 0 || desc.height == 0 || desc.width > 16384 ||
        desc.height > 16384)
        return E_INVALIDARG;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = pSample->GetBufferByIndex(0, &buffer);
    if (FAILED(hr))
        return hr;
    const size_t rowBytes = yuy2 ? size_t(desc.width) * 2 : desc.width;
    const size_t rows = yuy2 ? desc.height : size_t(desc.height) + desc.height / 2;
    std::vector<BYTE> frame(rowBytes * rows);
    // The rows are gathered at the buffer's own pitch when it has one.
    ComPtr<IMF2DBuffer> twoD;
    BYTE *data = nullptr;
    LONG pitch = 0;
    if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void **>(twoD.GetAddressOf()))) &&
        SUCCEEDED(twoD->Lock2D(&data, &pitch)))
    {
        if (pitch < 0 || size_t(pitch) < rowBytes)
        {
            twoD->Unlock2D();
            return E_INVALIDARG;
        }
        for (size_t row = 0; row < rows; ++row)
            std::memcpy(frame.data() + row * rowBytes, data + row * size_t(pitch), rowBytes);
        twoD->Unlock2D();
    }
    else
    {
        DWORD current = 0, max = 0;
        hr = buffer->Lock(&data, &max, &current);
        if (FAILED(hr))
            return hr;
        if (current < frame.size())
        {
            buffer->Unlock();
            return E_INVALIDARG;
        }
        std::memcpy(frame.data(), data, frame.size());
        buffer->Unlock();
    }
    WCHAR root[MAX_PATH] = {};
    const DWORD expanded = ExpandEnvironmentStringsW(L"%ProgramData%\\Orvex\\Camera", root, MAX_PATH);
    if (expanded == 0 || expanded > MAX_PATH)
        return E_FAIL;
    WCHAR name[MAX_PATH] = {};
    const int written = std::swprintf(name, MAX_PATH, L"%ls\\MFT0\\MFSample_%ux%u_%04u.%ls", root, desc.width,
                                      desc.height, s_dumpCount.fetch_add(1), yuy2 ? L"yuy2" : L"nv12");
    if (written <= 0 || written >= MAX_PATH)
        return E_FAIL;
    if (!CreateDirectoryTreeW(name))
        return E_FAIL;
    hr = DumpBufferToFile(name, frame.data(), static_cast<DWORD>(frame.size()));
    if (SUCCEEDED(hr) && pFileName != nullptr)
        std::wcsncpy(pFileName, name, MAX_PATH);
    return hr;
}

HRESULT DumpSample(IMFSample *pSample, const FrameDescription &desc, ID3D11Device *)
{
    if (pSample == nullptr)
        return E_POINTER;
    if (ReturnZeroStub(256) == 0)
        return E_FAIL;
    return WriteSampleDump(pSample, desc, nullptr);
}
