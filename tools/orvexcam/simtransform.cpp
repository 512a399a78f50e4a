/*
 * Copies the transform library into the mapped drivers folder, loads it from there beside the
 * simulated camera's library, and brings the transform up on the camera's filter. Initialize loads
 * what Install put in place, so a first run needs Install before it. Teardown runs the other way:
 * shutdown, interface releases, then the libraries.
 */
#include "simtransform.h"

#include "mft/mftclsid.h"
#include "sim/camera/simcamera.h"

#include <platform/files.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
typedef HRESULT (*PFN_GetClassObject)(REFCLSID, REFIID, LPVOID *);

// Ends in a slash because Initialize appends the file name directly; OrvexMapPathA turns it into
// the path really used on disk.
constexpr const char kDriversFolder[] = "c:/windows/system32/drivers/";
constexpr const char kLibraryName[] = "OrvexDeviceMFT.so";
} // namespace

SimTransform::~SimTransform()
{
    (void)Shutdown();
    // Left to the member destructors, these releases would run after FreeLibrary and call into
    // unloaded code. The attribute store holds its own reference to the filter, so it goes too.
    m_transform.Reset();
    m_factory.Reset();
    m_attributes.Reset();
    m_filter.Reset();
    if (m_library != nullptr)
        FreeLibrary(m_library);
    if (m_camera != nullptr)
        FreeLibrary(m_camera);
}

HRESULT SimTransform::Shutdown()
{
    // Before a transform exists this answers S_OK without setting the flag, so a call after
    // Initialize still does the shutdown.
    if (m_shutDown || m_transform == nullptr)
        return m_shutdownResult;
    m_shutDown = true;
    ComPtr<IMFShutdown> shutdown;
    m_shutdownResult = m_transform.As(&shutdown);
    if (SUCCEEDED(m_shutdownResult))
        m_shutdownResult = shutdown->Shutdown();
    return m_shutdownResult;
}

bool SimTransform::Install()
{
    std::error_code ec;
    const fs::path drivers = OrvexMapPathA(kDriversFolder);
    fs::create_directories(drivers, ec);
    // The copy sets ec anew, so a folder that could not be made shows here as a failed copy.
    fs::copy_file(ORVEXCAM_LIBRARY, drivers / kLibraryName, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        fprintf(stderr, "orvexcam: cannot install the transform in %s: %s\n", drivers.c_str(), ec.message().c_str());
        return false;
    }
    printf("library: %s%s\n", kDriversFolder, kLibraryName);
    return true;
}

HRESULT SimTransform::Initialize()
{
    m_camera = LoadLibraryA(ORVEXCAM_SIM_CAMERA);
    m_library = LoadLibraryA((OrvexMapPathA(kDriversFolder) + kLibraryName).c_str());
    auto createFilter =
        m_camera != nullptr
            ? reinterpret_cast<PFN_OrvexSimCameraCreateFilter>(GetProcAddress(m_camera, "OrvexSimCameraCreateFilter"))
            : nullptr;
    auto getClassObject = m_library != nullptr
                              ? reinterpret_cast<PFN_GetClassObject>(GetProcAddress(m_library, "DllGetClassObject"))
                              : nullptr;
    if (createFilter == nullptr || getClassObject == nullptr)
    {
        fprintf(stderr, "orvexcam: cannot load the transform or the simulated driver\n");
        return E_FAIL;
    }
    // From here the first failure skips the remaining steps and is returned; interfaces already
    // obtained stay until the destructor.
    HRESULT hr =
        getClassObject(CLSID_OrvexDeviceMFT, IID_IClassFactory, reinterpret_cast<void **>(m_factory.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = m_factory->CreateInstance(nullptr, IID_IMFDeviceTransform,
                                       reinterpret_cast<void **>(m_transform.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = createFilter(m_filter.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = MFCreateAttributes(m_attributes.GetAddressOf(), 1);
    if (SUCCEEDED(hr))
        hr = m_attributes->SetUnknown(MF_DEVICEMFT_CONNECTED_FILTER_KSCONTROL, m_filter.Get());
    if (SUCCEEDED(hr))
        hr = m_transform->InitializeTransform(m_attributes.Get());
    printf("initialize: 0x%08x\n", static_cast<unsigned>(hr));
    return hr;
}
