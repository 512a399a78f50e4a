#include "pins/buffertexture.h"

#include <cstring>

ComPtr<ID3D11Texture2D> TextureOf(IMFMediaBuffer *buffer)
{
    ComPtr<IMFDXGIBuffer> dxgi;
    ComPtr<ID3D11Texture2D> texture;
    if (buffer != nullptr && SUCCEEDED(buffer->QueryInterface(IID_PPV_ARGS(dxgi.ReleaseAndGetAddressOf()))))
        dxgi->GetResource(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf()));
    return texture;
}

UINT32 Nv12ChromaRow(IMFMediaBuffer *buffer, UINT32 height)
{
    ComPtr<ID3D11Texture2D> texture = TextureOf(buffer);
    if (texture == nullptr)
        return height;
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    return desc.Height;
}

void CopyNv12Rows(BYTE *dst, LONG dstPitch, UINT32 dstChromaRow, const BYTE *src, LONG srcPitch, UINT32 srcChromaRow,
                  UINT32 width, UINT32 height)
{
    const UINT32 chromaRows = (height + 1) / 2;
    if (dstPitch == static_cast<LONG>(width) && srcPitch == dstPitch)
    {
        // Rows without padding on both sides: each plane is one run of bytes.
        std::memcpy(dst, src, static_cast<size_t>(width) * height);
        std::memcpy(dst + static_cast<INT64>(dstChromaRow) * dstPitch, src + static_cast<INT64>(srcChromaRow) * srcPitch,
                    static_cast<size_t>(width) * chromaRows);
        return;
    }
    for (UINT32 row = 0; row < height; ++row)
        std::memcpy(dst + static_cast<INT64>(row) * dstPitch, src + static_cast<INT64>(row) * srcPitch, width);
    for (UINT32 row = 0; row < chromaRows; ++row)
        std::memcpy(dst + static_cast<INT64>(dstChromaRow + row) * dstPitch,
                    src + static_cast<INT64>(srcChromaRow + row) * srcPitch, width);
}
