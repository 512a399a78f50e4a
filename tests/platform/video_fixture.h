// A stand-in device with a video processor for frames of one size, and the processor's views of two textures.
#pragma once

#include <platform/d3d11.h>

#include <gtest/gtest.h>

class VideoDeviceTest : public ::testing::Test
{
  protected:
    void MakeProcessor(UINT width, UINT height)
    {
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          m_device.GetAddressOf(), nullptr, m_context.GetAddressOf()));
        ASSERT_EQ(S_OK, m_device.As(&m_video));
        ASSERT_EQ(S_OK, m_context.As(&m_videoContext));
        D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc{};
        desc.InputWidth = desc.OutputWidth = width;
        desc.InputHeight = desc.OutputHeight = height;
        ASSERT_EQ(S_OK, m_video->CreateVideoProcessorEnumerator(&desc, m_enum.GetAddressOf()));
        ASSERT_EQ(S_OK, m_video->CreateVideoProcessor(m_enum.Get(), 0, m_processor.GetAddressOf()));
    }
    void MakeViews(ID3D11Texture2D *in, ID3D11Texture2D *out, ComPtr<ID3D11VideoProcessorInputView> *inView,
                   ComPtr<ID3D11VideoProcessorOutputView> *outView)
    {
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{0, D3D11_VPIV_DIMENSION_TEXTURE2D, {0, 0}};
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{D3D11_VPOV_DIMENSION_TEXTURE2D, {0}};
        ASSERT_EQ(S_OK, m_video->CreateVideoProcessorInputView(in, m_enum.Get(), &inDesc, inView->GetAddressOf()));
        ASSERT_EQ(S_OK, m_video->CreateVideoProcessorOutputView(out, m_enum.Get(), &outDesc, outView->GetAddressOf()));
    }

    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11VideoDevice> m_video;
    ComPtr<ID3D11VideoContext1> m_videoContext;
    ComPtr<ID3D11VideoProcessorEnumerator> m_enum;
    ComPtr<ID3D11VideoProcessor> m_processor;
};
