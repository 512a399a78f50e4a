// The simulated camera's driver for the feature tests, its pass-through log and words, and an empty registry whose
// device settings a test writes.
#pragma once

#include "common/RegistrySettings.h"
#include "sim/camera/sim_camera_ext.h"
#include "sim/camera/simcamera.h"

#include <platform/com.h>
#include <platform/crt.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace features_test
{
constexpr WCHAR kSettingsPath[] = L"SYSTEM\\CurrentControlSet\\Services\\OrvexCamera\\Parameters";

// An empty registry with the transform's settings key; the destructor puts the process's registry back.
class ScopedSettings
{
  public:
    // The old settings instance and table go before the new key is made, so nothing read from an
    // earlier registry carries over. The path variable and the created key share one constant,
    // which keeps loads and writes on the same key.
    ScopedSettings()
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        wcscpy_s(g_RegistrySettingsKeyPath, MAX_PATH, kSettingsPath);
        RegistrySettings::CreateMachineKey(kSettingsPath);
        Reload();
    }
    ~ScopedSettings()
    {
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        OrvexRegReset();
        g_RegistrySettingsKeyPath[0] = L'\0';
    }
    // Reloads at once, so code that asks the settings instance after this call finds the new
    // value.
    void Write(const WCHAR *name, DWORD value)
    {
        RegistrySettings::WriteMachineDword(kSettingsPath, name, value);
        Reload();
    }

  private:
    static void Reload()
    {
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        RegistrySettings::Instance()->LoadAll();
    }
};

// Owns the simulator's module and the driver made from it. A failed load or creation is not
// reported by the constructor: the driver stays null and Knob answers E_UNEXPECTED. Construction
// also sends the simulator's reset, so a test starts without the previous one's state.
class SimDriver
{
  public:
    SimDriver()
    {
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        auto create = m_module != nullptr ? reinterpret_cast<PFN_OrvexSimCameraCreateSource>(
                                                GetProcAddress(m_module, "OrvexSimCameraCreateSource"))
                                          : nullptr;
        if (create != nullptr && SUCCEEDED(create(m_source.ReleaseAndGetAddressOf())))
            m_source.As(&m_driver);
        Knob(ORVEX_SIMEXT_RESET, KSPROPERTY_TYPE_SET, nullptr, 0);
    }
    ~SimDriver()
    {
        // Both pointers are released before the module is freed, because the code of their Release
        // lives in that module.
        m_driver = nullptr;
        m_source = nullptr;
        if (m_module != nullptr)
            FreeLibrary(m_module);
    }
    IKsControl *Get() const
    {
        return m_driver.Get();
    }
    HRESULT Knob(ULONG id, ULONG flags, void *data, ULONG size)
    {
        KSPROPERTY property = {};
        property.Set = ORVEX_SIMCAMERA_EXT_PROPSET;
        property.Id = id;
        property.Flags = flags;
        ULONG returned = 0;
        return m_driver != nullptr ? m_driver->KsProperty(&property, sizeof(property), data, size, &returned)
                                   : E_UNEXPECTED;
    }
    // The driver answers a 4-byte count followed by the entries, with room for 256. With a count
    // of 2, two entries are copied from byte 4 on. A failed read gives an empty log, just like a
    // log without calls.
    std::vector<SimExtLogEntry> Log()
    {
        std::vector<BYTE> buffer(4 + 256 * sizeof(SimExtLogEntry));
        if (FAILED(Knob(ORVEX_SIMEXT_LOG, KSPROPERTY_TYPE_GET, buffer.data(), static_cast<ULONG>(buffer.size()))))
            return {};
        UINT32 count = 0;
        std::memcpy(&count, buffer.data(), sizeof(count));
        std::vector<SimExtLogEntry> log(count);
        if (count != 0)
            std::memcpy(log.data(), buffer.data() + 4, count * sizeof(SimExtLogEntry));
        return log;
    }
    void ClearLog()
    {
        // The same property id as in Log: a get reads the entries, a set without data clears them.
        Knob(ORVEX_SIMEXT_LOG, KSPROPERTY_TYPE_SET, nullptr, 0);
    }
    SimExtWords Words()
    {
        // Zeroed first, so a call that fails without writing gives zero words.
        SimExtWords words = {};
        Knob(ORVEX_SIMEXT_WORDS, KSPROPERTY_TYPE_GET, &words, sizeof(words));
        return words;
    }

  private:
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> m_source;
    ComPtr<IKsControl> m_driver;
};

// A device descriptor of the simulated module with the camera kind at byte 160.
inline std::vector<BYTE> Descriptor(INT32 kind, const char *sensor = "SIMS4K", const char *module = "QHWX9001")
{
    // The zero fill terminates both strings. The sensor name starts at 16 and the module name at
    // 32, so a sensor name may have 15 characters and still keep its terminator.
    std::vector<BYTE> d(1212, 0);
    std::memcpy(d.data() + 16, sensor, std::strlen(sensor));
    std::memcpy(d.data() + 32, module, std::strlen(module));
    // Stored as a signed byte: kind -1 becomes 0xFF.
    d[160] = static_cast<BYTE>(static_cast<INT8>(kind));
    return d;
}
} // namespace features_test
