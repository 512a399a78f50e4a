// A plug-in folder's "plugin.cfg", any bytes: the record is complete or refused, and its path never outgrows
// the record.
#include "encoding/nuqplugin.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets how much of the record's path the folder already fills.
    const size_t folder = (data[0] * 16) % Nuq::kPluginPathUnits;
    FILE *file = fmemopen(const_cast<uint8_t *>(data + 1), size - 1 == 0 ? 1 : size - 1, "r");
    if (file == nullptr)
        return 0;
    auto record = std::make_unique<Nuq::PluginDescriptionRecord>();
    wmemset(record->sPath, L'd', folder);
    record->sPath[folder] = L'\0';
    Nuq::NuqPluginsInFS fs(0x00010000, L"");
    const bool valid = fs.ParseFile(file, *record);
    fclose(file);
    const size_t length = wcsnlen(record->sPath, Nuq::kPluginPathUnits);
    if (length >= Nuq::kPluginPathUnits)
        abort();
    if (valid && (record->params.PluginVersion == 0 || length == 0))
        abort();
    return 0;
}
