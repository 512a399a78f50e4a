/*
 * Keeps one platform record for the process and looks up settings by id: the loaded value, then
 * the table's default, then 0.
 */
#include "hal/PlatformInfo.h"

#include "common/RegistrySettings.h"

PlatformInfo &GetPlatformInfo()
{
    static PlatformInfo info{};
    return info;
}

uint32_t ReadDeviceSetting(uint32_t id)
{
    DWORD value = 0;
    if (RegistrySettings::Instance()->GetValue(id, &value))
        return value;
    const RegistrySettingEntry *table = RegistrySettings::GetTable();
    for (DWORD i = 0; i < RegistrySettings::TableSize; ++i)
        if (table[i].name != nullptr && table[i].id == id)
            return table[i].defaultValue;
    return 0;
}
