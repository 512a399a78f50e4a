// A driver control whose calls a 3A-side test or fuzz target overrides.
#pragma once

#include "ctrl3a/AdvCI3A.h"

#include <platform/ks.h>

#include <cstring>

// Answers nothing until a test overrides the calls it serves.
class KsControlStub : public IKsControl
{
  public:
    virtual ~KsControlStub() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override
    {
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return 1;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        return 1;
    }
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
};

// A driver a 3A controller starts on: the sensor block is answered (zero timing words, the start-up's defaults),
// the driver events are taken and every setting and method is accepted as sent; other reads are not implemented.
class StartableDriverStub : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG size, ULONG *returned) override
    {
        if ((property->Flags & KSPROPERTY_TYPE_SET) != 0)
            return S_OK;
        if (property->Set != KSPROPSETID_OrvexSensor || property->Id != kSensorPropertyBlock ||
            (property->Flags & KSPROPERTY_TYPE_GET) == 0 || size < kSensorBlockSize)
            return E_NOTIMPL;
        std::memset(data, 0, kSensorBlockSize);
        *returned = kSensorBlockSize;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG size, ULONG *returned) override
    {
        *returned = size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return S_OK;
    }
};
