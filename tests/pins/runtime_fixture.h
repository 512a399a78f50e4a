// A system root with the simulated display adapter and its GPU runtime in the driver store.
#pragma once

#include <platform/cfgmgr.h>
#include <platform/files.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr WCHAR kDisplayId[] = L"PCI\\VEN_7E3D&DEV_0001\\0";
inline constexpr WCHAR kStoreFolder[] = L"C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexsim.inf_7e3d";

// Gives each test an empty system root, registry and device list, and undoes them afterwards. A
// test first calls InstallAdapter or InstallRuntime; the runtime controls below work only after
// that, because they look up exports in the module loaded there.
class RuntimeFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The directory carries the running test's name, so tests with different names do not
        // share files.
        m_root = std::filesystem::temp_directory_path() /
                 (std::string("orvex_pins_rt_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run may have left before the directory becomes the system
        // root.
        std::filesystem::remove_all(m_root);
        OrvexSetSysRoot(m_root.c_str());
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexDeviceReset();
    }
    void TearDown() override
    {
        // The library is released before its file is deleted. The handle is null in tests that
        // installed no runtime.
        if (m_runtime != nullptr)
            FreeLibrary(m_runtime);
        OrvexDeviceReset();
        OrvexRegReset();
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }

    // The display adapter's node with a store-folder value (null: none) and the runtime copied into folder.
    void InstallAdapter(const WCHAR *instanceId, const WCHAR *storeValue, const WCHAR *runtimeFolder = kStoreFolder)
    {
        // A failed ASSERT leaves only this helper; the test body that called it goes on.
        ASSERT_EQ(ERROR_SUCCESS, OrvexDeviceAdd(instanceId, ORVEX_GUID_DEVCLASS_DISPLAY));
        DEVINST node = 0;
        ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeW(&node, const_cast<WCHAR *>(instanceId), CM_LOCATE_DEVNODE_NORMAL));
        HKEY key = nullptr;
        // OpenAlways creates the key when it is missing, so with a null storeValue the node has a
        // software key without the folder value.
        ASSERT_EQ(CR_SUCCESS,
                  CM_Open_DevNode_Key(node, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &key, CM_REGISTRY_SOFTWARE));
        if (storeValue != nullptr)
        {
            // The size counts the terminator: 119 characters give (119 + 1) * 2 = 240 bytes, and
            // an empty string still stores 2.
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"DriverStorePathForWBF", 0, REG_SZ,
                                                    reinterpret_cast<const BYTE *>(storeValue),
                                                    static_cast<DWORD>((wcslen(storeValue) + 1) * sizeof(WCHAR))));
        }
        RegCloseKey(key);
        if (runtimeFolder != nullptr)
            InstallRuntime(runtimeFolder);
    }
    void InstallRuntime(const WCHAR *folder)
    {
        const std::filesystem::path dir = OrvexMapPathW(folder);
        std::filesystem::create_directories(dir);
        // Loader paths end in .dll, so loading one has to resolve to this .so file.
        const std::filesystem::path target = dir / "ogfx11qvdrt64.so";
        std::filesystem::copy_file(ORVEX_QVD_RUNTIME, target, std::filesystem::copy_options::overwrite_existing);
        // Held for the test, so its controls stay set while the system loads and unloads it.
        if (m_runtime == nullptr)
            m_runtime = LoadLibraryA(target.c_str());
        // Later calls only copy the file; Control keeps using the first module loaded.
        ASSERT_NE(nullptr, m_runtime);
    }
    // F must match the export's real signature, since the cast is unchecked. An unknown name
    // yields a null pointer that the callers would then call.
    template <class F> F Control(const char *name)
    {
        return reinterpret_cast<F>(GetProcAddress(m_runtime, name));
    }
    void SetRuntimeVersion(uint32_t version)
    {
        Control<void (*)(uint32_t)>("OrvexQvdRuntimeSetVersion")(version);
    }
    void FailRuntimeCopies(uint32_t count)
    {
        Control<void (*)(uint32_t)>("OrvexQvdRuntimeFailCopies")(count);
    }
    int32_t LiveSurfaces()
    {
        return Control<int32_t (*)()>("OrvexQvdRuntimeLiveSurfaces")();
    }
    // Fills args with the six arguments of the latest forwarded call and returns its runtime slot,
    // so the array needs room for six.
    uint32_t LastCall(uintptr_t args[6])
    {
        return Control<uint32_t (*)(uintptr_t *)>("OrvexQvdRuntimeLastCall")(args);
    }

    std::filesystem::path m_root;
    HMODULE m_runtime = nullptr;
};
