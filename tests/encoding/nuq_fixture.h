// Registry fixtures of the media dispatcher tests: display adapters and dispatch keys.
#pragma once

#include <platform/cfgmgr.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <string>

// Gives a test a freshly reset simulated registry and device list, and builds .reg text to fill
// them. Adapter, SimAdapter and Dispatch only return text; nothing reaches the registry until Load
// puts the file header in front and imports it. Fragments can therefore be joined with + and
// loaded in one call. A fixture that overrides SetUp must call this one before its first Load, or
// the reset would wipe what it loaded.
class NuqRegistry : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexDeviceReset();
    }
    void TearDown() override
    {
        OrvexDeviceReset();
        OrvexRegReset();
    }
    static void Load(const std::string &body)
    {
        std::string message;
        // The fatal assertion returns from Load alone, so the calling test runs on, though already
        // marked as failed.
        ASSERT_EQ(OrvexRegLoadText("Windows Registry Editor Version 5.00\r\n" + body, "fixture.reg", &message),
                  ERROR_SUCCESS)
            << message;
    }
    // A display adapter "PCI\VEN_<vendor>&DEV_<device>\<instance>" with its software key <slot>.
    static std::string Adapter(const std::string &ids, const std::string &slot, const std::string &values = "")
    {
        // Writes two keys: the device under Enum, whose Driver value names the class key by slot,
        // and that class key itself. The class key comes last, so the lines in values land in it;
        // each must end in \r\n, or the next joined fragment would run into it.
        return "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\" + ids +
               "]\r\n\"ClassGUID\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\"\r\n"
               "\"Driver\"=\"{4d36e968-e325-11ce-bfc1-08002be10318}\\\\" +
               slot +
               "\"\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
               "{4d36e968-e325-11ce-bfc1-08002be10318}\\" +
               slot + "]\r\n" + values;
    }
    static std::string SimAdapter()
    {
        return Adapter("VEN_7E3D&DEV_0001\\0", "0000",
                       "\"DriverStorePathForVaxokit\"=\"C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\"
                       "orvexsimdisplay.inf_amd64_7e3d0001\"\r\n");
    }
    // A dispatch sub-key; empty texts leave the value out.
    static std::string Dispatch(const std::string &root, const std::string &name, const std::string &vendor,
                                const std::string &device, const std::string &merit, const std::string &path)
    {
        // Numbers are hexadecimal text ("10" means 16), and path must already have its backslashes
        // doubled for .reg syntax.
        std::string s = "[" + root + "\\Software\\Orvex\\Vaxokit\\Dispatch\\" + name + "]\r\n";
        if (!vendor.empty())
            s += "\"VendorID\"=dword:" + vendor + "\r\n";
        if (!device.empty())
            s += "\"DeviceID\"=dword:" + device + "\r\n";
        if (!merit.empty())
            s += "\"Merit\"=dword:" + merit + "\r\n";
        if (!path.empty())
            s += "\"Path\"=\"" + path + "\"\r\n";
        return s;
    }
};
