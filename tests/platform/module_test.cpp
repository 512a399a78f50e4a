#include <platform/module.h>
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The helper library reports its DllMain calls through the trace sink.
class ModuleLoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexModuleClearSearchDirs();
        OrvexModuleAddSearchDir(ORVEX_TEST_MODULE_DIR);
        OrvexTraceSetSink(&ModuleLoad::Capture, this);
    }
    void TearDown() override
    {
        OrvexTraceSetSink(nullptr, nullptr);
        OrvexModuleClearSearchDirs();
        SetEnvironmentVariableA("ORVEX_TEST_ENTRY_FAIL", nullptr);
    }
    static void Capture(const ORVEX_TRACE_RECORD *r, void *self)
    {
        std::string text = r->text;
        if (text.rfind("test-entry ", 0) == 0)
            static_cast<ModuleLoad *>(self)->m_calls.push_back(text.substr(11));
    }
    std::vector<std::string> m_calls;
};

using EntryFn = HMODULE (*)();

TEST_F(ModuleLoad, DllMainRunsOnLoadAndUnloadWithTheModulesOwnHandle)
{
    HMODULE m = LoadLibraryW(L"OrvexTestEntry.dll");
    ASSERT_NE(m, nullptr) << GetLastError();
    ASSERT_EQ(m_calls.size(), 1u);
    std::string expectedFile = std::string(ORVEX_TEST_MODULE_DIR) + "/OrvexTestEntry.so";
    EXPECT_EQ(m_calls[0], "attach module=" + std::to_string(reinterpret_cast<uintptr_t>(m)) +
                              " reserved=null file=" + expectedFile);

    auto self = reinterpret_cast<EntryFn>(GetProcAddress(m, "OrvexTestEntrySelf"));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self(), m);
    EXPECT_EQ(GetProcAddress(m, "DllMain"), nullptr); // the entry is not an export
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(m, path, MAX_PATH);
    EXPECT_EQ(OrvexWideToUtf8(path), expectedFile);
    EXPECT_EQ(n, expectedFile.size());
    WCHAR small[8];
    EXPECT_EQ(GetModuleFileNameW(m, small, 8), 8u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(small), OrvexUtf8ToWide(expectedFile.substr(0, 7)));
    char narrow[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(m, narrow, MAX_PATH), expectedFile.size());

    EXPECT_EQ(GetModuleHandleW(L"orvextestentry.DLL"), m);
    HMODULE fromAddress = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(self), &fromAddress));
    EXPECT_EQ(fromAddress, m);

    // A second load is a second reference: the first FreeLibrary leaves the module loaded.
    HMODULE again = LoadLibraryExW((OrvexUtf8ToWide(ORVEX_TEST_MODULE_DIR) + L"\\OrvexTestEntry.dll").c_str(), nullptr,
                                   LOAD_WITH_ALTERED_SEARCH_PATH);
    EXPECT_EQ(again, m);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(m_calls.size(), 1u);
    ASSERT_TRUE(FreeLibrary(m));
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[1].rfind("detach module=" + std::to_string(reinterpret_cast<uintptr_t>(m)) + " reserved=null", 0),
              0u)
        << m_calls[1];
    EXPECT_FALSE(FreeLibrary(m));
}

TEST_F(ModuleLoad, AFailedAttachFailsTheLoad)
{
    SetEnvironmentVariableA("ORVEX_TEST_ENTRY_FAIL", "1");
    EXPECT_EQ(LoadLibraryA("OrvexTestEntry.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[0].rfind("attach", 0), 0u);
    EXPECT_EQ(m_calls[1].rfind("detach", 0), 0u);
    EXPECT_EQ(GetModuleHandleW(L"OrvexTestEntry.dll"), nullptr);
}

TEST_F(ModuleLoad, MissingLibrariesAndTheExecutable)
{
    EXPECT_EQ(LoadLibraryW(L"tnr7_qvd.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(L"c:\\nowhere\\x.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(m_calls.size(), 0u);

    HMODULE exe = GetModuleHandleW(nullptr);
    ASSERT_NE(exe, nullptr);
    WCHAR path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    EXPECT_NE(OrvexWideToUtf8(path).find("orvex_platform_tests"), std::string::npos);
    HMODULE fromAddress = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&ModuleLoad::Capture), &fromAddress));
    EXPECT_EQ(fromAddress, exe);
    // The platform library is a module of its own.
    HMODULE platform = OrvexModuleFromAddress(reinterpret_cast<const void *>(&LoadLibraryW));
    EXPECT_NE(platform, nullptr);
    EXPECT_NE(platform, exe);
    EXPECT_NE(GetProcAddress(platform, "CreateEventW"), nullptr);
}

using LoadFn = HMODULE (*)(const char *);

TEST_F(ModuleLoad, BareNamesFollowTheWindowsSearchOrderWithoutTheCallersFolder)
{
    const std::string modules = ORVEX_TEST_MODULE_DIR;
    OrvexModuleClearSearchDirs();
    HMODULE entry = LoadLibraryA((modules + "/OrvexTestEntry.dll").c_str());
    ASSERT_NE(entry, nullptr) << GetLastError();
    auto load = reinterpret_cast<LoadFn>(GetProcAddress(entry, "OrvexTestEntryLoad"));
    ASSERT_NE(load, nullptr);
    // A library planted beside the caller is not found by its bare name, from the caller or from anyone else.
    EXPECT_EQ(load("OrvexTestCanary.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryA("OrvexTestCanary.dll"), nullptr);
    // The full path names it, and so does the path once its folder is on it.
    HMODULE byPath = load((modules + "/OrvexTestCanary.dll").c_str());
    EXPECT_NE(byPath, nullptr);
    OrvexModuleAddSearchDir(modules.c_str());
    HMODULE bySearch = load("OrvexTestCanary.dll");
    EXPECT_EQ(bySearch, byPath);
    // The search flags leave the path out.
    for (DWORD flags : {DWORD(LOAD_LIBRARY_SEARCH_SYSTEM32), DWORD(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS),
                        DWORD(LOAD_LIBRARY_SEARCH_APPLICATION_DIR), DWORD(LOAD_LIBRARY_SEARCH_USER_DIRS)})
    {
        EXPECT_EQ(LoadLibraryExA("OrvexTestCanary.dll", nullptr, flags), nullptr) << flags;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << flags;
    }
    // The SetDllDirectory folder is searched before the path, and with the user-folder flag.
    EXPECT_TRUE(SetDllDirectoryA(modules.c_str()));
    HMODULE byUserDir = LoadLibraryExA("OrvexTestCanary.dll", nullptr, LOAD_LIBRARY_SEARCH_USER_DIRS);
    EXPECT_EQ(byUserDir, byPath);
    EXPECT_TRUE(SetDllDirectoryA(nullptr));
    for (HMODULE m : {byUserDir, bySearch, byPath})
        if (m != nullptr)
            FreeLibrary(m);
    FreeLibrary(entry);
}
} // namespace

namespace
{
// As the Windows runtime does for a library, its static objects are built before DllMain attaches and are
// still alive when it detaches, whichever unit of the library defines them.
TEST_F(ModuleLoad, DllMainRunsAfterTheLibrarysStaticsAreBuiltAndBeforeTheyGo)
{
    HMODULE m = LoadLibraryW(L"OrvexTestEntry.dll");
    ASSERT_NE(m, nullptr) << GetLastError();
    auto seen = reinterpret_cast<int (*)()>(GetProcAddress(m, "OrvexTestEntryStaticsAtAttach"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen(), 3);
    ASSERT_TRUE(FreeLibrary(m));
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_NE(m_calls[1].find(" statics=3"), std::string::npos) << m_calls[1];
}
} // namespace
