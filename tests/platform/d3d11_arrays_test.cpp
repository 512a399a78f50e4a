#include <platform/d3d11.h>

#include <gtest/gtest.h>

namespace
{

TEST(D3D11Arrays, SlicesCopiesAndBuffers)
{
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device,
                                nullptr, &context),
              S_OK);
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1, D3D11_SDK_VERSION, nullptr,
                                nullptr, nullptr),
              E_INVALIDARG)
        << "no adapter needs a driver type";
    D3D11_TEXTURE2D_DESC desc = {64, 32, 1, 3, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    ComPtr<ID3D11Texture2D> array;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &array), S_OK);
    BYTE *slice2 = nullptr;
    UINT pitch = 0;
    ASSERT_EQ(OrvexD3D11GetSubresourceMemory(array.Get(), 2, &slice2, &pitch, nullptr), S_OK);
    EXPECT_EQ(OrvexD3D11GetSubresourceMemory(array.Get(), 3, &slice2, &pitch, nullptr), E_INVALIDARG);
    slice2[0] = 7;                  // luma
    slice2[size_t(32) * pitch] = 9; // chroma

    // A staging texture of more rows takes the luma rows, then the chroma after its own luma rows.
    D3D11_TEXTURE2D_DESC sdesc = {
        64, 64, 1, 1, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE,
        0};
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&sdesc, nullptr, &staging), S_OK);
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, array.Get(), 2, nullptr);
    D3D11_MAPPED_SUBRESOURCE m = {};
    ASSERT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ_WRITE, 0, &m), S_OK);
    const BYTE *d = static_cast<const BYTE *>(m.pData);
    EXPECT_EQ(d[0], 7);
    EXPECT_EQ(d[size_t(64) * m.RowPitch], 9);
    context->Unmap(staging.Get(), 0);

    ComPtr<ID3D10Multithread> mt;
    ASSERT_EQ(device->QueryInterface(IID_ID3D10Multithread, reinterpret_cast<void **>(mt.GetAddressOf())), S_OK);
    EXPECT_EQ(mt->SetMultithreadProtected(TRUE), FALSE);
    EXPECT_EQ(mt->GetMultithreadProtected(), TRUE);

    D3D11_BUFFER_DESC bdesc = {128, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bdesc, nullptr, &buffer), S_OK);
    EXPECT_EQ(context->Map(buffer.Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m), S_OK);
    EXPECT_EQ(m.RowPitch, 128u);
    EXPECT_EQ(context->Map(buffer.Get(), 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG) << "mapped already";
    context->Unmap(buffer.Get(), 0);
    EXPECT_EQ(context->Map(buffer.Get(), 0, D3D11_MAP_WRITE, 0, &m), E_INVALIDARG) << "read access only";
}

} // namespace
