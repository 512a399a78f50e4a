#include <platform/module.h>
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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
// A library's imports are searched where Windows searches them: loaded without search flags, a library of the
// import's name planted in a folder of the path is the one bound; with the library-folder and system-folder flags
// it is the one beside the library. Each load and its imports go again with the last FreeLibrary.
TEST_F(ModuleLoad, ImportsComeFromTheFoldersTheSearchFlagsName)
{
    const std::string modules = ORVEX_TEST_MODULE_DIR;
    OrvexModuleAddSearchDir((modules + "/planted").c_str());
    const std::string importer = modules + "/importer/OrvexTestImporter.so";
    const struct
    {
        DWORD flags;
        int mark;
    } cases[] = {
        {0, 666},
        {LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32, 1},
        {LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR, 1},
        {0, 666},
    };
    for (const auto &c : cases)
    {
        HMODULE module = LoadLibraryExA(importer.c_str(), nullptr, c.flags);
        ASSERT_NE(module, nullptr) << c.flags;
        const auto mark = reinterpret_cast<int (*)()>(GetProcAddress(module, "OrvexTestImporterMark"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark(), c.mark) << c.flags;
        EXPECT_TRUE(FreeLibrary(module));
        EXPECT_EQ(GetModuleHandleA("OrvexTestImport.so"), nullptr) << "the import went with the library";
    }
    // The library-folder flag needs a full path.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA("OrvexTestImporter.dll", nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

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

namespace
{
namespace fs = std::filesystem;

constexpr char kPlantedRootVariable[] = "ORVEX_MODULE_TEST_PLANTED_ROOT";

HMODULE ModuleOfThisProgram()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleOfThisProgram), &module);
    return module;
}

std::string FileOf(HMODULE module)
{
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? OrvexWideToUtf8(path) : std::string();
}

// The child's side: started by a relative path, it moves to a folder where that path names planted files and
// looks for a library in its own folder, as a module that loads its libraries from its own folder does.
void CheckFromThePlantedFolder(const char *root)
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    ASSERT_EQ(0, chdir(root));
    const HMODULE program = ModuleOfThisProgram();
    ASSERT_NE(program, nullptr);
    for (HMODULE module : {program, HMODULE(nullptr)})
    {
        const std::string file = FileOf(module);
        EXPECT_EQ(file, self.string()) << (module == nullptr ? "null" : "by address");
    }
    const std::string file = FileOf(program);
    ASSERT_FALSE(file.empty());
    const std::string folder = file.substr(0, file.find_last_of('/') + 1);
    EXPECT_EQ(LoadLibraryExW(OrvexUtf8ToWide(folder + "OrvexPlanted.dll").c_str(), nullptr, 0), nullptr)
        << "loaded from " << folder;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Windows answers a module's full path whatever the program was started by; a relative one would name other
// files once the current folder changes, and a library looked up beside it would be one planted there.
TEST(ModuleFileName, AProgramStartedByARelativePathAnswersItsAbsolutePath)
{
    if (const char *root = std::getenv(kPlantedRootVariable))
    {
        CheckFromThePlantedFolder(root);
        return;
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    const fs::path relative = self.parent_path().filename() / self.filename();
    struct Case
    {
        const char *name;
        bool plantProgram; // a file where the relative path names the program, so that it resolves there
    } const cases[] = {{"nothing at the program's relative path", false}, {"a planted program", true}};
    for (const Case &c : cases)
    {
        const fs::path root = fs::temp_directory_path() / ("orvex_planted_" + std::to_string(getpid()));
        fs::remove_all(root, ec);
        fs::create_directories(root / relative.parent_path());
        fs::copy_file(fs::path(ORVEX_TEST_MODULE_DIR) / "OrvexTestEntry.so",
                      root / relative.parent_path() / "OrvexPlanted.so");
        if (c.plantProgram)
            fs::copy_file(self, root / relative);
        const std::string command =
            "cd '" + self.parent_path().parent_path().string() + "' && " + kPlantedRootVariable + "='" + root.string() +
            "' '" + relative.string() +
            "' --gtest_filter=ModuleFileName.AProgramStartedByARelativePathAnswersItsAbsolutePath 2>&1";
        std::string output;
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        const int status = pclose(pipe);
        fs::remove_all(root, ec);
        EXPECT_EQ(status, 0) << c.name << "\n" << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << c.name << "\n" << output;
    }
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace
{
using SlotFn = void *(*)();
using KeepFn = void (*)(size_t);

struct ThreadStore
{
    HMODULE module = nullptr;
    SlotFn slot = nullptr;
    KeepFn keep = nullptr;
    void (*drop)() = nullptr;

    bool Load()
    {
        module = LoadLibraryExW((OrvexUtf8ToWide(ORVEX_TEST_MODULE_DIR) + L"\\OrvexTestThreadStore.dll").c_str(),
                                nullptr, 0);
        slot = reinterpret_cast<SlotFn>(GetProcAddress(module, "OrvexTestThreadStoreSlot"));
        keep = reinterpret_cast<KeepFn>(GetProcAddress(module, "OrvexTestThreadStoreKeep"));
        drop = reinterpret_cast<void (*)()>(GetProcAddress(module, "OrvexTestThreadStoreDrop"));
        return module != nullptr && slot != nullptr && keep != nullptr && drop != nullptr;
    }
};

// Takes this thread's block of the library's thread storage where the address-checking allocator puts a small
// block 16 bytes past a page boundary (its chunks of 8-byte blocks are 32 bytes, handed out rising): the place the
// run-time's guess at an old block header misreads. True when the block landed there.
bool TakeBlockAtPageStart(const ThreadStore &store)
{
    std::vector<void *> held;
    for (int i = 0; i < 4096; ++i)
    {
        held.push_back(malloc(8));
        if ((reinterpret_cast<uintptr_t>(held.back()) + 32) % 4096 == 16)
            break;
    }
    const bool placed = reinterpret_cast<uintptr_t>(store.slot()) % 4096 == 16;
    for (void *p : held)
        free(p);
    return placed;
}

// Runs in a child process: the library's thread storage is used on several threads, unloaded, loaded again and
// used on threads that stay, three of them with their block where the run-time's guess misreads it (a thread whose
// block lands elsewhere ends and another is tried); then the leak check runs. Exits 0 when the blocks were placed,
// the check passed, and the heap blocks that only the threads' storage points to were not taken for leaks.
void LeakCheckOverRunTimeThreadStorage()
{
    ThreadStore store;
    if (!store.Load())
        _exit(10);
    {
        std::vector<std::thread> used;
        for (int i = 0; i < 3; ++i)
            used.emplace_back([&store] {
                store.slot();
                store.keep(24);
                store.drop();
            });
        for (std::thread &t : used)
            t.join();
    }
    if (!FreeLibrary(store.module) || !store.Load())
        _exit(11);

    constexpr int kPlaced = 3;
    std::atomic<bool> done{false};
    std::vector<std::thread> staying;
    for (int attempt = 0; attempt < 64 && staying.size() < kPlaced; ++attempt)
    {
        std::atomic<int> state{0}; // 1 placed and staying, 2 ended
        std::thread t([&] {
            if (!TakeBlockAtPageStart(store))
            {
                state = 2;
                return;
            }
            store.keep(40);
            state = 1;
            while (!done.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            store.drop();
        });
        while (state.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (state.load() == 1)
            staying.push_back(std::move(t));
        else
            t.join();
    }
    store.keep(40);
    const int leaks = __lsan_do_recoverable_leak_check();
    done = true;
    for (std::thread &t : staying)
        t.join();
    store.drop();
    fprintf(stderr, "placed %zu, leak check %d\n", staying.size(), leaks);
    _exit(staying.size() == kPlaced && leaks == 0 ? 0 : 1);
}

// The leak checker walks the thread storage of libraries loaded at run time without faulting, wherever the
// allocator put their blocks, and still sees what that storage holds.
TEST(ModuleThreadStorage, TheLeakCheckWalksTheThreadStorageOfLoadedLibraries)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LeakCheckOverRunTimeThreadStorage(), ::testing::ExitedWithCode(0), "placed 3, leak check 0");
}
} // namespace
#endif
