// COM in-process server of the Device MFT: the library entry, the class factory and self-registration.
#pragma once

#include "common/Tracing.h"

#include <platform/com.h>
#include <platform/types.h>

#include <new>

// Module handle stored on process attach; registration needs it.
extern HMODULE g_hModule;

// Module's full path cut at the start of its file name ("...\"), or the whole path when the file name is not
// the module's own. Other subsystems build tuning, graph and library paths from it.
extern char g_szModuleFolder[MAX_PATH];

// Cuts a module path into g_szModuleFolder as the entry does on process attach.
void StoreModuleFolder(const char *modulePath);

// Empty base of every transform: the module may unload only while no transform exists.
class CDMFTModuleLifeTimeManager
{
  public:
    CDMFTModuleLifeTimeManager();
    ~CDMFTModuleLifeTimeManager();
    CDMFTModuleLifeTimeManager(const CDMFTModuleLifeTimeManager &) = delete;
    CDMFTModuleLifeTimeManager &operator=(const CDMFTModuleLifeTimeManager &) = delete;

    static LONG GetObjectCount();
};

typedef HRESULT (*PFN_CREATE_INSTANCE)(REFIID riid, void **ppv);

class CClassFactory final : public IClassFactory
{
  public:
    explicit CClassFactory(PFN_CREATE_INSTANCE pfnCreate);
    CClassFactory(const CClassFactory &) = delete;
    CClassFactory &operator=(const CClassFactory &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    // Factories alive plus outstanding LockServer(TRUE) calls.
    static LONG GetLockCount();

  private:
    ~CClassFactory();

    ULONG m_cRef = 1;
    PFN_CREATE_INSTANCE m_pfnCreate;
};

// The module's create function: the plain transform, or its live-tuning subclass when "EnableLiveTuning" is set.
HRESULT CreateDeviceMftInstance(REFIID riid, void **ppv);

// 0x800700EA (more data) and 0x80070032 (not supported) are answers, not faults: they get no error trace.
bool IsSilentFailure(HRESULT hr);

// Creates a transform of type T and hands out the asked interface. The object starts at count 0 and gets its
// first reference from its own QueryInterface, so one whose QueryInterface fails is deleted, not released.
template <class T> HRESULT CreateTransformObject(const char *name, REFIID riid, void **ppv)
{
    HRESULT hr = S_OK;
    if (ppv == nullptr)
    {
        hr = E_POINTER;
    }
    else
    {
        *ppv = nullptr;
        T *mft = new (std::nothrow) T();
        if (mft == nullptr)
        {
            hr = E_OUTOFMEMORY;
        }
        else
        {
            hr = mft->QueryInterface(riid, ppv);
            if (FAILED(hr))
                delete mft;
        }
    }
    if (FAILED(hr) && !IsSilentFailure(hr))
        DmftTrace(DMFT_TRACE_ERROR, "%s failed 0x%08X", name, static_cast<unsigned>(hr));
    return hr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
