#include <platform/wic.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

struct Wic
{
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> bag;
};

HRESULT Open(Wic &w, std::vector<BYTE> &out)
{
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void **>(w.factory.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = w.factory->CreateStream(&w.stream);
    if (SUCCEEDED(hr))
        hr = w.stream->InitializeFromMemory(out.data(), DWORD(out.size()));
    if (SUCCEEDED(hr))
        hr = w.factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &w.encoder);
    if (SUCCEEDED(hr))
        hr = w.encoder->Initialize(w.stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr))
        hr = w.encoder->CreateNewFrame(&w.frame, &w.bag);
    return hr;
}

HRESULT WriteQuality(IPropertyBag2 *bag, float q, const wchar_t *name = L"ImageQuality")
{
    PROPBAG2 option = {};
    option.pstrName = const_cast<LPOLESTR>(name);
    VARIANT v = {};
    v.vt = VT_R4;
    v.fltVal = q;
    return bag->Write(1, &option, &v);
}

// Codes a width x height image from planes of exactly the size the frame needs; the coded length is the
// stream's position. `out` keeps the coded bytes.
HRESULT Encode(size_t capacity, float quality, UINT64 *length, UINT width = 32, UINT height = 16,
               std::vector<BYTE> *coded = nullptr)
{
    std::vector<BYTE> out(capacity);
    const UINT chromaStride = 2 * ((width + 1) / 2);
    std::vector<BYTE> y(size_t(width) * height, 90), cbcr(size_t(chromaStride) * ((height + 1) / 2), 128);
    Wic w;
    HRESULT hr = Open(w, out);
    if (SUCCEEDED(hr))
        hr = WriteQuality(w.bag.Get(), quality);
    if (SUCCEEDED(hr))
        hr = w.frame->Initialize(w.bag.Get());
    if (SUCCEEDED(hr))
        hr = w.frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr))
        hr = w.frame->SetPixelFormat(&format);
    ComPtr<IWICPlanarBitmapFrameEncode> planar;
    if (SUCCEEDED(hr))
        hr = w.frame->QueryInterface(IID_IWICPlanarBitmapFrameEncode, reinterpret_cast<void **>(planar.GetAddressOf()));
    WICBitmapPlane planes[2] = {{GUID_WICPixelFormat8bppY, y.data(), width, UINT(y.size())},
                                {GUID_WICPixelFormat16bppCbCr, cbcr.data(), chromaStride, UINT(cbcr.size())}};
    if (SUCCEEDED(hr))
        hr = planar->WritePixels(height, planes, 2);
    if (SUCCEEDED(hr))
        hr = w.frame->Commit();
    if (SUCCEEDED(hr))
        hr = w.encoder->Commit();
    ULARGE_INTEGER pos = {};
    LARGE_INTEGER zero = {};
    if (w.stream)
        w.stream->Seek(zero, STREAM_SEEK_CUR, &pos);
    *length = pos.QuadPart;
    if (SUCCEEDED(hr) && (out[0] != 0xFF || out[1] != 0xD8))
        hr = E_FAIL;
    if (coded != nullptr)
        coded->assign(out.begin(), out.begin() + std::min<size_t>(out.size(), pos.QuadPart));
    return hr;
}

// The frame size of a baseline JPEG's start-of-frame marker.
bool JpegSize(const std::vector<BYTE> &jpeg, UINT *width, UINT *height)
{
    for (size_t i = 2; i + 9 <= jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
        {
            *height = UINT(jpeg[i + 5]) << 8 | jpeg[i + 6];
            *width = UINT(jpeg[i + 7]) << 8 | jpeg[i + 8];
            return true;
        }
    return false;
}

TEST(Wic, JpegThroughPlanarFramesAndMemoryStreams)
{
    UINT64 length = 0;
    ASSERT_EQ(Encode(64 * 1024, 0.9f, &length), S_OK);
    EXPECT_GT(length, 100u);
    // Too small a stream: the commit fails and the stream stays where it was.
    UINT64 none = 1;
    EXPECT_EQ(Encode(size_t(length) - 1, 0.9f, &none), STG_E_MEDIUMFULL);
    EXPECT_EQ(none, 0u);
}

TEST(Wic, OddSizesReadOnlyTheirOwnPlanes)
{
    // 4:2:0 codes luma in 2 x 2 blocks: an odd width or height must not read past the planes it was given.
    struct Case
    {
        UINT width, height;
    };
    for (const Case &c : {Case{33, 16}, Case{32, 17}, Case{33, 17}, Case{1, 1}, Case{3, 2}})
    {
        UINT64 length = 0;
        std::vector<BYTE> jpeg;
        ASSERT_EQ(Encode(64 * 1024, 0.9f, &length, c.width, c.height, &jpeg), S_OK) << c.width << "x" << c.height;
        UINT w = 0, h = 0;
        ASSERT_TRUE(JpegSize(jpeg, &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(Wic, RulesOfTheObjects)
{
    void *p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, 0, IID_IWICImagingFactory, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(IID_IUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    std::vector<BYTE> out(1024);
    Wic w;
    ASSERT_EQ(Open(w, out), S_OK);
    EXPECT_EQ(WriteQuality(w.bag.Get(), 1.5f), E_INVALIDARG);
    EXPECT_EQ(WriteQuality(w.bag.Get(), 0.5f, L"Quality"), E_FAIL);
    ComPtr<IWICBitmapFrameEncode> second;
    EXPECT_EQ(w.encoder->CreateNewFrame(&second, nullptr), WINCODEC_ERR_WRONGSTATE) << "one frame per JPEG";
    EXPECT_EQ(w.encoder->Commit(), WINCODEC_ERR_WRONGSTATE);
    ComPtr<IWICBitmapEncoder> png;
    EXPECT_EQ(w.factory->CreateEncoder(IID_IUnknown, nullptr, &png), WINCODEC_ERR_COMPONENTNOTFOUND);
    EXPECT_EQ(w.stream->InitializeFromMemory(out.data(), 10), WINCODEC_ERR_WRONGSTATE);
    ASSERT_EQ(w.frame->Initialize(w.bag.Get()), S_OK);
    EXPECT_EQ(w.frame->SetSize(0, 4), E_INVALIDARG);
    EXPECT_EQ(w.frame->Commit(), WINCODEC_ERR_WRONGSTATE);
}

} // namespace
