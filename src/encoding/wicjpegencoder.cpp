#include "encoding/wicjpegencoder.h"

#include <new>

CWICJpegEncoder::~CWICJpegEncoder()
{
    if (m_pFactory != nullptr)
        Close();
}

UINT64 CWICJpegEncoder::MaxCodedSize(UINT32 width, UINT32 height)
{
    return ((UINT64(width) + 15) & ~UINT64(15)) * ((UINT64(height) + 15) & ~UINT64(15)) * 3 + 2048;
}

HRESULT CWICJpegEncoder::Init()
{
    if (m_bInitialized)
        return S_OK;
    IWICImagingFactory *factory = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void **>(&factory));
    if (FAILED(hr))
        return hr;
    if (m_nWidth == 0 || m_nHeight == 0)
    {
        factory->Release();
        return E_INVALIDARG;
    }
    delete[] m_pOutput;
    m_pOutput = nullptr;
    m_nOutputCapacity = 0;
    const UINT64 capacity = MaxCodedSize(m_nWidth, m_nHeight);
    if (capacity <= 0xFFFFFFFFull)
        m_pOutput = new (std::nothrow) BYTE[capacity];
    if (m_pOutput == nullptr)
    {
        factory->Release();
        return E_OUTOFMEMORY;
    }
    m_nOutputCapacity = static_cast<UINT32>(capacity);
    m_pFactory = factory;
    m_bInitialized = true;
    return S_OK;
}

HRESULT CWICJpegEncoder::EncodeFrame()
{
    if (m_nHeight == 0 || m_nWidth == 0 || m_pInput == nullptr || !m_bInitialized)
        return E_ABORT;
    if (m_nStride < m_nWidth || UINT64(m_nStride) * m_nHeight * 3 / 2 > m_nInputSize)
        return E_INVALIDARG;

    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> bag;
    ComPtr<IWICPlanarBitmapFrameEncode> planar;

    HRESULT hr = m_pFactory->CreateStream(&stream);
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromMemory(m_pOutput, m_nOutputCapacity);
    if (SUCCEEDED(hr))
        hr = m_pFactory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder);
    if (SUCCEEDED(hr))
        hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr))
        hr = encoder->CreateNewFrame(&frame, &bag);
    if (SUCCEEDED(hr))
    {
        PROPBAG2 option = {};
        WCHAR name[] = L"ImageQuality";
        option.pstrName = name;
        VARIANT value = {};
        value.vt = VT_R4;
        value.fltVal = m_fQuality;
        hr = bag->Write(1, &option, &value);
    }
    if (SUCCEEDED(hr))
        hr = frame->Initialize(bag.Get());
    if (SUCCEEDED(hr))
        hr = frame->SetSize(m_nWidth, m_nHeight);
    if (SUCCEEDED(hr))
    {
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        hr = frame->SetPixelFormat(&format);
        if (SUCCEEDED(hr) && format != GUID_WICPixelFormat24bppBGR)
            hr = E_FAIL;
    }
    if (SUCCEEDED(hr))
        hr = frame->QueryInterface(IID_IWICPlanarBitmapFrameEncode, reinterpret_cast<void **>(planar.GetAddressOf()));
    if (SUCCEEDED(hr))
    {
        WICBitmapPlane planes[2] = {};
        planes[0].Format = GUID_WICPixelFormat8bppY;
        planes[0].pbBuffer = const_cast<BYTE *>(m_pInput);
        planes[0].cbStride = m_nStride;
        planes[0].cbBufferSize = m_nStride * m_nHeight;
        planes[1].Format = GUID_WICPixelFormat16bppCbCr;
        planes[1].pbBuffer = const_cast<BYTE *>(m_pInput) + size_t(m_nStride) * m_nHeight;
        planes[1].cbStride = m_nStride;
        planes[1].cbBufferSize = m_nStride * m_nHeight / 2;
        hr = planar->WritePixels(m_nHeight, planes, 2);
    }
    if (SUCCEEDED(hr))
        hr = frame->Commit();
    if (SUCCEEDED(hr))
        hr = encoder->Commit();
    if (SUCCEEDED(hr))
    {
        LARGE_INTEGER zero = {};
        ULARGE_INTEGER position = {};
        hr = stream->Seek(zero, STREAM_SEEK_CUR, &position);
        if (SUCCEEDED(hr))
            m_nCodedLength = static_cast<UINT32>(position.QuadPart);
    }
    return hr;
}

HRESULT CWICJpegEncoder::LockBs(BYTE **data, UINT32 *length)
{
    if (data == nullptr || m_pOutput == nullptr)
        return E_POINTER;
    *data = m_pOutput;
    if (length != nullptr)
        *length = m_nCodedLength;
    return S_OK;
}

HRESULT CWICJpegEncoder::Close()
{
    if (m_pFactory == nullptr)
        return E_POINTER;
    delete[] m_pOutput;
    m_pOutput = nullptr;
    m_nOutputCapacity = 0;
    m_pFactory->Release();
    m_pFactory = nullptr;
    m_bInitialized = false;
    return S_OK;
}
