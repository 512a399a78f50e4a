// The codec property interface of encoder transforms (ICodecAPI) and the VARIANT values it exchanges.
#pragma once

#include <platform/propvariant.h>

// The stand-in's VARIANT is the tagged value of the media attributes.
typedef PROPVARIANT VARIANT;

inline void VariantInit(VARIANT *pvarg)
{
    PropVariantInit(pvarg);
}
inline HRESULT VariantClear(VARIANT *pvarg)
{
    return PropVariantClear(pvarg);
}

struct IStream;

// GetParameterValues hands out an array of values in task memory: the caller clears each and frees the array.
struct ICodecAPI : public IUnknown
{
    // S_OK when the encoder has the property, E_NOTIMPL otherwise.
    virtual HRESULT STDMETHODCALLTYPE IsSupported(const GUID *Api) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsModifiable(const GUID *Api) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameterRange(const GUID *Api, VARIANT *ValueMin, VARIANT *ValueMax,
                                                        VARIANT *SteppingDelta) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameterValues(const GUID *Api, VARIANT **Values, ULONG *ValuesCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDefaultValue(const GUID *Api, VARIANT *Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(const GUID *Api, VARIANT *Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const GUID *Api, VARIANT *Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterForEvent(const GUID *Api, LONG_PTR userData) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterForEvent(const GUID *Api) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAllDefaults() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValueWithNotify(const GUID *Api, VARIANT *Value, GUID **ChangedParam,
                                                         ULONG *ChangedParamCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAllDefaultsWithNotify(GUID **ChangedParam, ULONG *ChangedParamCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllSettings(IStream *pStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAllSettings(IStream *pStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAllSettingsWithNotify(IStream *pStream, GUID **ChangedParam,
                                                               ULONG *ChangedParamCount) = 0;
};
ORVEX_DECLARE_IID(ICodecAPI, 0x901db4c7, 0x31ce, 0x41a2, 0x85, 0xdc, 0x8f, 0xa0, 0xbf, 0x41, 0xb8, 0xda);

// Codec properties of the streaming video encoders: the encoder's streaming mode and a further option.
DEFINE_GUID(CODECAPI_StreamingEncoderMode, 0xabbb84d0, 0x1d5f, 0x470f, 0xa0, 0x76, 0x0d, 0x64, 0xd9, 0x86, 0x77, 0x79);
DEFINE_GUID(CODECAPI_StreamingEncoderOption, 0xb28a6e64, 0x3ff9, 0x446a, 0x8a, 0x4b, 0x0d, 0x7a, 0x53, 0x41, 0x32,
            0x36);

#ifndef MF_E_TRANSFORM_ASYNC_LOCKED
#define MF_E_TRANSFORM_ASYNC_LOCKED _HRESULT_TYPEDEF_(0xC00D6D77)
#endif
