// orvexcam ext kind=K [instrument=F] [livetune=1]: builds the 3A extension object on the simulated camera's driver
// for a device descriptor of camera kind K (-128 to 127), with device setting 89 Instrument3AFlags = F and setting
// 47 EnableLiveTuning = 1 when asked, and prints "ext: kind K controller <class> gates <letters>": the controller
// class it chose and the member gates (A to D) the kind passes, then for the main family whether the controller's
// start-up found the module's tuning (prepared system root) and made its 3A library. Exits 0 when the object was
// built.
#include "arguments.h"

#include "common/RegistrySettings.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "sim/camera/simcamera.h"

#include <platform/com.h>
#include <platform/crt.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr WCHAR kSettingsKey[] = L"SYSTEM\\CurrentControlSet\\Services\\OrvexCamera\\Parameters";

bool Integer(const std::map<std::string, std::string> &arguments, const char *key, long low, long high, long *out)
{
    const auto it = arguments.find(key);
    if (it == arguments.end())
        return true;
    char *end = nullptr;
    const long value = std::strtol(it->second.c_str(), &end, 0);
    if (it->second.empty() || *end != '\0' || value < low || value > high)
    {
        fprintf(stderr, "orvexcam ext: %s must be %ld to %ld\n", key, low, high);
        return false;
    }
    *out = value;
    return true;
}
} // namespace

int RunExtCommand(int argc, char **argv)
{
    std::map<std::string, std::string> arguments;
    bool ok = ReadCommandArguments("ext", argc, argv, &arguments);
    for (const auto &[key, value] : arguments)
        if (key != "kind" && key != "instrument" && key != "livetune")
        {
            fprintf(stderr, "orvexcam ext: unknown argument '%s'\n", key.c_str());
            ok = false;
        }
    long kind = 0, instrument = 0, livetune = 0;
    ok = ok && arguments.count("kind") != 0 && Integer(arguments, "kind", -128, 127, &kind) &&
         Integer(arguments, "instrument", 0, 65535, &instrument) && Integer(arguments, "livetune", 0, 1, &livetune);
    if (!ok)
    {
        return 2;
    }

    // The two settings in a registry of this run only.
    OrvexRegSetAutoLoad(false);
    OrvexRegReset();
    wcscpy_s(g_RegistrySettingsKeyPath, MAX_PATH, kSettingsKey);
    RegistrySettings::CreateMachineKey(kSettingsKey);
    RegistrySettings::WriteMachineDword(kSettingsKey, L"Instrument3AFlags", static_cast<DWORD>(instrument));
    RegistrySettings::WriteMachineDword(kSettingsKey, L"EnableLiveTuning", static_cast<DWORD>(livetune));
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
    RegistrySettings::Instance()->LoadAll();

    HMODULE camera = LoadLibraryA(ORVEXCAM_SIM_CAMERA);
    auto create =
        camera != nullptr
            ? reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(camera, "OrvexSimCameraCreateSource"))
            : nullptr;
    ComPtr<IMFTransform> source;
    ComPtr<IKsControl> driver;
    if (create == nullptr || FAILED(create(source.GetAddressOf())) || FAILED(source.As(&driver)))
    {
        fprintf(stderr, "orvexcam ext: the simulated camera cannot be opened\n");
        return 1;
    }
    // The driver's own module record (its tuning folder is the system root's driver folder), the kind at byte
    // 160 replaced.
    std::vector<BYTE> descriptor(1212, 0);
    KSPROPERTY record = {};
    record.Set = ORVEX_SIMCAMERA_DRIVER_PROPSET;
    record.Id = 4;
    record.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    if (FAILED(driver->KsProperty(&record, sizeof(record), descriptor.data(), static_cast<ULONG>(descriptor.size()),
                                  &returned)))
    {
        fprintf(stderr, "orvexcam ext: the driver has no module record\n");
        return 1;
    }
    descriptor[160] = static_cast<BYTE>(static_cast<INT8>(kind));
    IAdvCIExtControl *control = nullptr;
    const HRESULT hr = CreateAdvCIExtControl(&control, driver.Get(), nullptr, descriptor.data(), nullptr, nullptr);
    int result = 0;
    if (FAILED(hr) || control == nullptr)
    {
        fprintf(stderr, "orvexcam ext: the extension object was not built (0x%08x)\n", static_cast<unsigned>(hr));
        result = 1;
    }
    else
    {
        auto *ext = static_cast<CAdvCIExtControl *>(control);
        char gates[5] = {};
        AdvCIGateLetters(ext->GetCameraKind(), gates);
        printf("ext: kind %d controller %s gates %s\n", ext->GetCameraKind(),
               AdvCIControllerChoiceName(ext->GetControllerChoice()), gates);
        if (const CAdvCI3A *controller = ext->Get3AControl();
            controller != nullptr && ext->GetControllerChoice() != AdvCIControllerChoice::ExternalIsp)
            printf("ext: controller started on the driver, tuning %s, 3A library %s\n",
                   controller->GetTuningFile() != nullptr ? "loaded" : "missing",
                   controller->GetUloHandle() != nullptr ? "ready" : "missing");
        control->Release();
    }
    driver = nullptr;
    source = nullptr;
    FreeLibrary(camera);
    RegistrySettings::DestroyInstance();
    return result;
}
