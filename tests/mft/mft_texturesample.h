// A hardware Direct3D 11 device and an NV12 sample rendered on one, for the tests of device switches.
#pragma once

#include <platform/d3d11.h>
#include <platform/mf.h>
#include <platform/mf_dxgi.h>

#include <gtest/gtest.h>

// Creates a device, then wraps a texture of whichever device the caller passes in as a one-buffer
// Media Foundation sample. EXPECT_EQ records a failed creation without stopping the function, so a
// machine without a hardware adapter gets a null device back.
inline ComPtr<ID3D11Device> MakeDevice()
{
    ComPtr<ID3D11Device> device;
    D3D_FEATURE_LEVEL level{};
    EXPECT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      &device, &level, nullptr));
    return device;
}

inline ComPtr<IMFSample> TextureSample(ID3D11Device *device)
{
    D3D11_TEXTURE2D_DESC d{};
    d.Width = 64;
    d.Height = 32;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = DXGI_FORMAT_NV12;
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_DEFAULT;
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(S_OK, device->CreateTexture2D(&d, nullptr, texture.GetAddressOf()));
    ComPtr<IMFMediaBuffer> buffer;
    // Subresource 0 is the whole texture here, as it has one mip level and one array slice.
    EXPECT_EQ(S_OK, MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.Get(), 0, FALSE, &buffer));
    ComPtr<IMFSample> sample;
    MFCreateSample(sample.GetAddressOf());
    sample->AddBuffer(buffer.Get());
    return sample;
}
