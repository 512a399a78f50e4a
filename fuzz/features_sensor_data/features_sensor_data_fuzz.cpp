// The live-tuning folder's "live-tuning.nvm" as the live-tuning controller reads it: the input is the file; the
// controller loads it into its NVM buffer (no driver to fall back on) and parses it as the module's calibration.
#include "cipr/ka_cipr_dumpfile.h"
#include "ctrl3a/SensorNvm.h"
#include "features/AdvCI3ALiveTune.h"

#include <platform/files.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// A system root of this process: the camera data folder lies below it.
const std::filesystem::path &Folder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("orvex_fuzz_sensor_data_" + std::to_string(getpid()));
        const std::filesystem::path live = root / "c" / "ProgramData" / "Orvex" / "Camera" / "LiveTuning";
        std::filesystem::create_directories(root / "c");
        OrvexSetSysRoot(root.c_str());
        // The folder as the service makes it: the controller reads nothing from a folder a user made.
        ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x");
        return live;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::filesystem::path file = Folder() / "live-tuning.nvm";
    FILE *out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    std::fclose(out);
    if (!written)
        return 0;
    CAdvCISensorInfo info = {};
    std::memcpy(info.sensorName, "SIMS4K", 6);
    std::memcpy(info.moduleString, "QHWX9001", 8);
    CAdvCI3ALiveTune controller(nullptr, &info, nullptr, nullptr);
    if (SUCCEEDED(controller.GetSensorData()) && controller.GetNvm() != nullptr)
    {
        CSensorNvm *nvm = controller.GetNvm();
        (void)nvm->Parse(info.moduleId, "QHWX9001");
        (void)nvm->ParseFixedLayout();
    }
    // The calibration step of a reload reads the file again and parses it.
    (void)controller.LoadSensorNvm();
    return 0;
}
