// The transform as the hosts load it: installed next to the graph files, loaded from there, created through its
// class factory and initialised on the simulated camera's filter.
#pragma once

#include <platform/com.h>
#include <platform/mf.h>
#include <platform/module.h>

class SimTransform
{
  public:
    SimTransform() = default;
    SimTransform(const SimTransform &) = delete;
    SimTransform &operator=(const SimTransform &) = delete;
    // Releases the transform and the filter before the libraries they live in.
    ~SimTransform();

    // Installs the transform (printing "library: ..."); false, with the reason on stderr, when it cannot.
    bool Install();
    // Loads, creates and initialises; prints "initialize: 0x..." once it got that far. The initialisation's
    // result, or the failure before it.
    HRESULT Initialize();
    // Shuts the transform down as the pipeline does before releasing it; once (later calls answer the first
    // result). The destructor does it for a host that did not.
    HRESULT Shutdown();

    IMFDeviceTransform *Transform() const
    {
        return m_transform.Get();
    }
    IMFAttributes *Filter() const
    {
        return m_filter.Get();
    }

  private:
    HMODULE m_camera = nullptr;
    HMODULE m_library = nullptr;
    ComPtr<IClassFactory> m_factory;
    ComPtr<IMFDeviceTransform> m_transform;
    ComPtr<IMFAttributes> m_filter;
    ComPtr<IMFAttributes> m_attributes;
    bool m_shutDown = false;
    HRESULT m_shutdownResult = S_OK;
};
