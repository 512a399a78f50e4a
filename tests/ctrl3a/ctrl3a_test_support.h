// A fixture the 3A-side tests share: every test starts from an empty settings table and registry.
#pragma once

#include "ks_control_stub.h"

#include "common/RegistrySettings.h"

#include <platform/crt.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

// Device settings written to the driver-reported settings key; Set reloads the table with the new value.
class DeviceSettingsTest : public testing::Test
{
  protected:
    static constexpr WCHAR kSettingsPath[] = L"SYSTEM\\CurrentControlSet\\Services\\OrvexCamera\\Parameters";
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        wcscpy_s(g_RegistrySettingsKeyPath, MAX_PATH, kSettingsPath);
    }
    void TearDown() override
    {
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        OrvexRegReset();
        g_RegistrySettingsKeyPath[0] = L'\0';
    }
    void Set(const WCHAR *name, DWORD value)
    {
        RegistrySettings::CreateMachineKey(kSettingsPath);
        RegistrySettings::WriteMachineDword(kSettingsPath, name, value);
    }
    static void Reload()
    {
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        RegistrySettings::Instance()->LoadAll();
    }
};
