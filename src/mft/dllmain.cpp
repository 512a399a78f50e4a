#include "mft/dllmain.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "mft/mftclsid.h"
#include "mft/mftforlivetune.h"
#include "mft/multipinmft.h"

#include <platform/module.h>
#include <platform/registry.h>
#include <platform/sync.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

HMODULE g_hModule = nullptr;
char g_szModuleFolder[MAX_PATH] = {};

namespace
{
LONG g_cServerLocks = 0;
LONG g_cModuleObjects = 0;

struct ClassTableEntry
{
    const CLSID *pclsid;
    PFN_CREATE_INSTANCE pfnCreate;
};

const ClassTableEntry g_ClassTable[] = {{&CLSID_OrvexDeviceMFT, CreateDeviceMftInstance}};

constexpr const char kModuleName[] = "OrvexDeviceMFT";
constexpr const WCHAR kClsidKeyFormat[] = L"Software\\Classes\\CLSID\\%ls";

// Byte count of a REG_SZ value: the text up to MAX_PATH characters plus its terminator.
DWORD RegStringBytes(const WCHAR *text)
{
    return static_cast<DWORD>((wcsnlen(text, MAX_PATH) + 1) * sizeof(WCHAR));
}

BOOL FormatClsidKey(WCHAR *keyPath, size_t keyChars)
{
    WCHAR clsid[39] = {};
    if (StringFromGUID2(CLSID_OrvexDeviceMFT, clsid, ARRAYSIZE(clsid)) == 0)
        return FALSE;
    return swprintf(keyPath, keyChars, kClsidKeyFormat, clsid) > 0;
}
} // namespace

void StoreModuleFolder(const char *modulePath)
{
    snprintf(g_szModuleFolder, sizeof(g_szModuleFolder), "%s", modulePath);
    // Only the file name is searched: a folder that carries the module's name must not cut the path short.
    char *fileName = g_szModuleFolder;
    for (char *p = g_szModuleFolder; *p != '\0'; ++p)
    {
        if (*p == '\\' || *p == '/')
            fileName = p + 1;
    }
    char *found = strstr(fileName, kModuleName);
    if (found != nullptr)
        *found = '\0';
}

CDMFTModuleLifeTimeManager::CDMFTModuleLifeTimeManager()
{
    InterlockedIncrement(&g_cModuleObjects);
}

CDMFTModuleLifeTimeManager::~CDMFTModuleLifeTimeManager()
{
    InterlockedDecrement(&g_cModuleObjects);
}

LONG CDMFTModuleLifeTimeManager::GetObjectCount()
{
    return InterlockedCompareExchange(&g_cModuleObjects, 0, 0);
}

CClassFactory::CClassFactory(PFN_CREATE_INSTANCE pfnCreate) : m_pfnCreate(pfnCreate)
{
    InterlockedIncrement(&g_cServerLocks);
}

CClassFactory::~CClassFactory()
{
    InterlockedDecrement(&g_cServerLocks);
}

LONG CClassFactory::GetLockCount()
{
    return InterlockedCompareExchange(&g_cServerLocks, 0, 0);
}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory)
    {
        *ppv = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef()
{
    return InterlockedIncrement(&m_cRef);
}

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    ULONG count = InterlockedDecrement(&m_cRef);
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv)
{
    if (pUnkOuter != nullptr)
    {
        if (ppv != nullptr)
            *ppv = nullptr;
        return CLASS_E_NOAGGREGATION;
    }
    return m_pfnCreate(riid, ppv);
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock)
{
    if (fLock)
        InterlockedIncrement(&g_cServerLocks);
    else
        InterlockedDecrement(&g_cServerLocks);
    return S_OK;
}

HRESULT CreateDeviceMftInstance(REFIID riid, void **ppv)
{
    // Before the transform's first settings load the object knows no device node, and the device node is where
    // an integrator switches live tuning on; find it first so the switch takes effect on this very transform.
    RegistrySettings *settings = RegistrySettings::Instance();
    DWORD liveTuning = 0;
    if (settings != nullptr)
    {
        if (settings->GetCameraDevNode() == 0)
            settings->FindCameraDeviceNode();
        if (!settings->GetValue(47, &liveTuning))
            liveTuning = 0;
    }
    if (liveTuning != 0)
        return CreateLiveTuneMftInstance(riid, ppv);

    WCHAR iid[39] = {};
    StringFromGUID2(riid, iid, ARRAYSIZE(iid));
    DmftTrace(DMFT_TRACE_INFO, "CreateDeviceMftInstance riid %ls", iid);

    return CreateTransformObject<CMultipinMft>("CreateDeviceMftInstance", riid, ppv);
}

bool IsSilentFailure(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_MORE_DATA) || hr == HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    UNREFERENCED_PARAMETER(lpReserved);
    if (dwReason == DLL_PROCESS_ATTACH)
    {
        g_hModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
        SoftwareTraceRegister();
        EtwStartup();
        if (g_EnableETW & ETW_SWITCH_PNP)
            EtwPrintf(ETW_PRINTF_VERBOSE, "[DMFT]<PNP>Orvex DeviceMFT DllMain: DLL_PROCESS_ATTACH!");

        char path[MAX_PATH] = {};
        DWORD length = GetModuleFileNameA(hInstance, path, MAX_PATH - 1);
        if (length == 0 || length >= MAX_PATH - 1)
            return TRUE;
        StoreModuleFolder(path);
    }
    else if (dwReason == DLL_PROCESS_DETACH)
    {
        if (g_EnableETW & ETW_SWITCH_PNP)
            EtwPrintf(ETW_PRINTF_VERBOSE, "[DMFT]<PNP>Orvex DeviceMFT DllMain: DLL_PROCESS_DETACH!");
        if (g_EnableETW != 0)
            EtwShutdown();
        SoftwareTraceUnregister();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    const ClassTableEntry *entry = nullptr;
    for (const ClassTableEntry &e : g_ClassTable)
    {
        if (*e.pclsid == rclsid)
            entry = &e;
    }
    if (entry == nullptr)
        return CLASS_E_CLASSNOTAVAILABLE;

    CClassFactory *factory = new (std::nothrow) CClassFactory(entry->pfnCreate);
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow()
{
    LONG locks = CClassFactory::GetLockCount();
    LONG objects = CDMFTModuleLifeTimeManager::GetObjectCount();
    DmftTrace(DMFT_TRACE_INFO, "DllCanUnloadNow server locks %ld, objects %ld", static_cast<long>(locks),
              static_cast<long>(objects));
    return (locks == 0 && objects == 0) ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    if (g_hModule == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "Assertion failed: g_hModule != NULL (dllmain, line 253)");
        // Without the module handle the path read would name the host executable, not this library.
        return E_UNEXPECTED;
    }

    WCHAR keyPath[MAX_PATH] = {};
    if (!FormatClsidKey(keyPath, ARRAYSIZE(keyPath)))
        return E_UNEXPECTED;

    HKEY classKey = nullptr;
    HKEY serverKey = nullptr;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                  &classKey, nullptr);
    if (status == ERROR_SUCCESS)
    {
        const WCHAR *description = L"Multiple MFTs";
        status = RegSetValueExW(classKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(description),
                                RegStringBytes(description));
    }

    WCHAR modulePath[MAX_PATH] = {};
    if (status == ERROR_SUCCESS)
    {
        DWORD length = GetModuleFileNameW(g_hModule, modulePath, MAX_PATH);
        // A stale last-error code must not fail a read that succeeded, nor a cut path pass as whole.
        if (length == 0)
            status = static_cast<LONG>(GetLastError());
        else if (length >= MAX_PATH)
            status = ERROR_INSUFFICIENT_BUFFER;
    }
    if (status == ERROR_SUCCESS)
    {
        status = RegCreateKeyExW(classKey, L"InProcServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                 &serverKey, nullptr);
    }
    if (status == ERROR_SUCCESS)
    {
        status = RegSetValueExW(serverKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(modulePath),
                                RegStringBytes(modulePath));
    }
    if (status == ERROR_SUCCESS)
    {
        RegCloseKey(serverKey);
        serverKey = nullptr;
        status = RegOpenKeyExW(classKey, L"InProcServer32", 0, KEY_WRITE, &serverKey);
    }
    if (status == ERROR_SUCCESS)
    {
        const WCHAR *model = L"Both";
        status = RegSetValueExW(serverKey, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE *>(model),
                                RegStringBytes(model));
    }
    if (serverKey != nullptr)
        RegCloseKey(serverKey);
    if (classKey != nullptr)
        RegCloseKey(classKey);
    if (status != ERROR_SUCCESS)
        DmftTrace(DMFT_TRACE_ERROR, "DllRegisterServer failed, status %ld", static_cast<long>(status));
    return HRESULT_FROM_WIN32(status);
}

STDAPI DllUnregisterServer()
{
    WCHAR keyPath[MAX_PATH] = {};
    if (FormatClsidKey(keyPath, ARRAYSIZE(keyPath)))
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath);
    return S_OK;
}
