// Control interface of the 3A extension object, handed to the transform's clients through IAdvCIExtension.
#pragma once

#include <platform/com.h>

struct IAdvCIExtControl : public IUnknown
{
};
ORVEX_DECLARE_IID(IAdvCIExtControl, 0x826230C0, 0xDB5C, 0x43D3, 0xAE, 0x9A, 0x7E, 0x76, 0x7B, 0x06, 0xE6, 0xCB);

// The transform's own interface: hands out the 3A extension object's control interface.
struct IAdvCIExtension : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetExtensionControl(void **ppv) = 0;
};
ORVEX_DECLARE_IID(IAdvCIExtension, 0xE3AA60BE, 0x6C7C, 0x4CBF, 0x8C, 0x76, 0xAB, 0xE3, 0x44, 0x32, 0xF8, 0x17);
