// Media buffers over Direct3D 11 textures and the graphics device manager.
#pragma once

#include <platform/d3d11.h>
#include <platform/mf_media.h>
#include <platform/mf_transform.h>

#ifndef MF_E_DXGI_DEVICE_NOT_INITIALIZED
#define MF_E_DXGI_DEVICE_NOT_INITIALIZED _HRESULT_TYPEDEF_(0x80041000)
#endif
#ifndef MF_E_DXGI_NEW_VIDEO_DEVICE
#define MF_E_DXGI_NEW_VIDEO_DEVICE _HRESULT_TYPEDEF_(0x80041001)
#endif
#ifndef MF_E_DXGI_VIDEO_DEVICE_LOCKED
#define MF_E_DXGI_VIDEO_DEVICE_LOCKED _HRESULT_TYPEDEF_(0x80041002)
#endif

// A buffer over subresource 0 of a texture (riid IID_ID3D11Texture2D), holding a reference on it. It answers
// IMFMediaBuffer (Lock hands out the rows packed, in memory order, bottom row first when bottom-up; Unlock
// writes them back), IMF2DBuffer/IMF2DBuffer2 (Lock2D reaches the texture's rows at its pitch, negative when
// bottom-up) and IMFDXGIBuffer. Max length is the packed image size; the current length starts at 0.
STDAPI MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown *punkSurface, UINT uSubresourceIndex, BOOL fBottomUpWhenLinear,
                                 IMFMediaBuffer **ppBuffer);
// A manager with no device yet, and its reset token.
STDAPI MFCreateDXGIDeviceManager(UINT *resetToken, IMFDXGIDeviceManager **ppDeviceManager);
