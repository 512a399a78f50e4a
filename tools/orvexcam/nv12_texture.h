// The description of a single NV12 frame texture as the host's stills use them; callers change what differs.
#pragma once

#include <platform/d3d11.h>

inline D3D11_TEXTURE2D_DESC Nv12TextureDesc(UINT32 width, UINT32 height)
{
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    return desc;
}
