// The application's photo-confirmation callback the transform's tests hand it.
#pragma once

#include <platform/com.h>
#include <platform/mf.h>
#include <platform/sync.h>

#include <atomic>

// The application's photo-confirmation callback: counts the preview frames it is handed.
class ConfirmationCallback final : public IMFAsyncCallback
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_IMFAsyncCallback)
            return E_NOINTERFACE;
        *ppv = static_cast<IMFAsyncCallback *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++refs;
    }
    // The transform and the invoking job may hold it past the test: it goes with its last reference.
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs;
        if (left == 0)
        {
            CloseHandle(done);
            delete this;
        }
        return left;
    }
    STDMETHODIMP GetParameters(DWORD *, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(IMFAsyncResult *result) override
    {
        ComPtr<IUnknown> object;
        if (SUCCEEDED(result->GetObject(object.GetAddressOf())))
            ++frames;
        SetEvent(done);
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    std::atomic<UINT32> frames{0};
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};
