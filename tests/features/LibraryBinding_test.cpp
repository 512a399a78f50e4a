// The one binding helper of the run-time libraries: full paths only, a table of {name, required} rows, and a
// required name missing fails the binding and frees the module.
#include "common/librarybinding.h"

#include <gtest/gtest.h>

#include <platform/module.h>

#include <cwchar>
#include <string>

namespace
{
std::wstring Wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

struct JoinCase
{
    const WCHAR *folder;
    const WCHAR *name;
    size_t capacity;
    bool joined;
    const WCHAR *path;
};

TEST(LibraryBinding, JoinsFolderAndNameWithinTheBuffer)
{
    // "c:\m\" + "x.dll" is 10 characters: 11 with the terminator fit, 10 do not.
    const JoinCase cases[] = {
        {L"c:\\m\\", L"x.dll", 11, true, L"c:\\m\\x.dll"},
        {L"c:\\m\\", L"x.dll", 10, false, L""},
        {L"c:\\m", L"x.dll", 11, true, L"c:\\m\\x.dll"},
        {L"c:\\m", L"x.dll", 10, false, L""},
        {L"/host/dir/", L"x.dll", 64, true, L"/host/dir/x.dll"},
        {L"", L"x.dll", 64, false, L""},
        {L"c:\\m\\", L"", 64, false, L""},
    };
    for (const JoinCase &c : cases)
    {
        WCHAR path[64] = L"old";
        EXPECT_EQ(JoinLibraryPath(path, c.capacity, c.folder, c.name), c.joined) << c.folder << " " << c.capacity;
        EXPECT_STREQ(path, c.path) << c.folder << " " << c.capacity;
    }
}

TEST(LibraryBinding, ABareNameIsNeverLoaded)
{
    SetLastError(0);
    EXPECT_EQ(LoadLibraryByFullPath(L"libka_cp64.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadLibraryByFullPath(nullptr), nullptr);
}

// Only a path no loader resolves against the current folder or a search path counts as full.
TEST(LibraryBinding, AFullPathIsAnAbsoluteOne)
{
    const struct
    {
        const WCHAR *path;
        bool full;
    } cases[] = {
        {L"C:\\Windows\\System32\\x.dll", true},
        {L"c:/drivers/x.dll", true},
        {L"\\\\?\\C:\\drivers\\x.dll", true},
        {L"/usr/lib/x.so", true},
        {L"\\drivers\\x.dll", true},
        {L"x.dll", false},
        {L"drivers\\x.dll", false},
        {L"drivers/x.dll", false},
        {L"..\\x.dll", false},
        {L".\\x.dll", false},
        {L"C:x.dll", false},
        {L"C:", false},
        {L"\\\\server\\share\\x.dll", false},
        {L"//server/share/x.dll", false},
        {L"\\\\?\\", false},
        {L"\\", false},
        {L"", false},
        {nullptr, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsFullLibraryPath(c.path), c.full) << (c.path != nullptr ? c.path : L"(null)");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryByFullPath(L"drivers\\libka_cp64.dll"), nullptr) << "a relative path is never loaded";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A library loaded by full path takes its imports from its own folder and the system folder: a library of an
// import's name planted in a folder of the path is never bound.
TEST(LibraryBinding, APlantedImportOnThePathIsNeverBound)
{
    OrvexModuleAddSearchDir(ORVEX_TEST_PLANTED_DIR);
    HMODULE module = LoadLibraryByFullPath(Wide(ORVEX_TEST_IMPORTER).c_str());
    ASSERT_NE(module, nullptr);
    const auto mark = reinterpret_cast<int (*)()>(GetProcAddress(module, "OrvexTestImporterMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark(), 1) << "the import beside the library, not the one planted on the path (666)";
    FreeLibrary(module);
    OrvexModuleClearSearchDirs();
}

TEST(LibraryBinding, TheModuleFolderEndsWithItsSeparator)
{
    WCHAR folder[MAX_PATH];
    ASSERT_TRUE(GetSystemModuleFolder(folder, MAX_PATH));
    const size_t length = wcslen(folder);
    ASSERT_GT(length, 0u);
    EXPECT_TRUE(folder[length - 1] == L'/' || folder[length - 1] == L'\\');
    WCHAR small[2];
    EXPECT_FALSE(GetModuleFolder(nullptr, small, 2));
    EXPECT_STREQ(small, L"");
}

struct BindCase
{
    const char *label;
    const char *fileName;
    bool required;
    HRESULT result;
    bool bound;
};

TEST(LibraryBinding, RowsBindOrTheModuleIsFreed)
{
    const std::wstring folder = Wide(ORVEX_CP_LIBRARY_DIR);
    const BindCase cases[] = {
        {"present", "libka_cp64.dll", true, S_OK, true},
        {"missing required name", "libka_cp64_noexport.dll", true, E_FAIL, false},
        {"missing optional name", "libka_cp64_noexport.dll", false, S_OK, false},
        {"no such library", "libka_cp64_absent.dll", true, E_FAIL, false},
    };
    for (const BindCase &c : cases)
    {
        void *entry = reinterpret_cast<void *>(1);
        void *other = reinterpret_cast<void *>(1);
        const LibraryBindingRow rows[] = {{"GetCpLibrary", c.required, &entry}, {"no_such_name", false, &other}};
        HMODULE module = reinterpret_cast<HMODULE>(1);
        EXPECT_EQ(BindLibraryInFolder(folder.c_str(), Wide(c.fileName).c_str(), rows, 2, &module), c.result) << c.label;
        EXPECT_EQ(entry != nullptr, c.bound) << c.label;
        EXPECT_EQ(other, nullptr) << c.label;
        EXPECT_EQ(module != nullptr, SUCCEEDED(c.result)) << c.label;
        if (module != nullptr)
            FreeLibrary(module);
        // Nothing of the library stays loaded once the binding is given up.
        EXPECT_EQ(GetModuleHandleA(c.fileName), nullptr) << c.label;
    }
}

TEST(LibraryBinding, TheSystemsOwnFolderHoldsNoStandInLibrary)
{
    void *entry = nullptr;
    const LibraryBindingRow row = {"GetCpLibrary", true, &entry};
    HMODULE module = nullptr;
    EXPECT_EQ(BindModuleLibrary(L"libka_cp64.dll", &row, 1, &module), E_FAIL);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(entry, nullptr);
}
} // namespace
