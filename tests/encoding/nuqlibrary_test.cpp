/*
 * Drives the search for the runtime library through registry text that each test loads into a
 * simulated system, and checks which paths come out and in which order. A search has two stages:
 * Init picks a storage and answers whether it can be searched, then repeated SelectLibrary calls
 * hand out one candidate at a time until NUQ_ERR_NOT_FOUND. The rule on acceptable library paths
 * is also tested on its own, next to the helpers that build library names and load modules.
 */
#include "encoding/nuqlibrary.h"

#include "nuq_fixture.h"

#include <string>
#include <vector>

namespace
{

const char kHKLM[] = "HKEY_LOCAL_MACHINE";
const char kHKCU[] = "HKEY_CURRENT_USER";
// The string holds doubled backslashes even after C++ has read the literal, because it is pasted
// into registry text, where a quoted value escapes each backslash. Sys() builds the same folder
// with single ones, as a search returns it.
const char kSys[] = "C:\\\\Windows\\\\System32\\\\";

class LibrarySearchTest : public NuqRegistry
{
  protected:
    struct Found
    {
        nuqStatus status;
        std::wstring path;
        UINT32 kind;
    };
    static Found Next(Nuq::LibrarySearch &search)
    {
        WCHAR path[Nuq::kMaxPath] = {};
        // A value that is neither library kind, so a caller can tell whether SelectLibrary wrote
        // the kind; the driver store test relies on finding 7 still there.
        UINT32 kind = 7;
        nuqStatus st = search.SelectLibrary(path, Nuq::kMaxPath, &kind, 0x10000);
        return {st, path, kind};
    }
    static std::wstring Sys(const std::wstring &name)
    {
        return L"C:\\Windows\\System32\\" + name;
    }
};

TEST_F(LibrarySearchTest, RegistryCandidatesComeInDescendingMeritThenIndex)
{
    const std::string p = kSys;
    // The arguments after the sub-key name are vendor, device, merit and path. With merits 5, 9, 9
    // and 0 the order is r1, r2, r0: the two nines keep their registry order, and r3 never comes
    // out because merit 0 does not qualify.
    Load(SimAdapter() + Dispatch(kHKLM, "a0", "0", "0", "5", p + "r0.dll") +
         Dispatch(kHKLM, "a1", "0", "0", "9", p + "r1.dll") + Dispatch(kHKLM, "a2", "0", "0", "9", p + "r2.dll") +
         Dispatch(kHKLM, "a3", "0", "0", "0", p + "r3.dll"));
    Nuq::LibrarySearch search;
    ASSERT_EQ(search.Init(Nuq::LIBRARY_SW, 0, 0, Nuq::STORAGE_SYSTEM_REGISTRY), 0);
    EXPECT_EQ(search.GetInterface(), 0x100u);
    for (const wchar_t *expected : {L"r1.dll", L"r2.dll", L"r0.dll"})
    {
        Found f = Next(search);
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.path, Sys(expected));
        EXPECT_EQ(f.kind, Nuq::LIBRARY_SW);
        WCHAR name[256];
        EXPECT_TRUE(search.GetSubkeyName(name, 256));
    }
    EXPECT_EQ(Next(search).status, NUQ_ERR_NOT_FOUND);
    WCHAR name[256];
    EXPECT_FALSE(search.GetSubkeyName(name, 256));
}

TEST_F(LibrarySearchTest, IncompleteMismatchedAndUntrustedSubkeysArePassedOver)
{
    const std::string p = kSys;
    // For the hardware search just b7 survives. Sub-keys with a merit above its 6 would come out
    // before it if a filter let them through, and b8 with merit 5 would come second and break the
    // NUQ_ERR_NOT_FOUND check. In b9 the ids and the folder fit, but the merit is text instead of
    // a dword.
    Load(SimAdapter() + Dispatch(kHKLM, "b0", "7e3d", "1", "8", "") +                     // no path
         Dispatch(kHKLM, "b1", "7e3d", "1", "", p + "nomerit.dll") +                      // no merit
         Dispatch(kHKLM, "b2", "", "1", "9", p + "novendor.dll") +                        // no vendor
         Dispatch(kHKLM, "b3", "8086", "1", "9", p + "othervendor.dll") +                 // another vendor
         Dispatch(kHKLM, "b4", "7e3d", "2", "9", p + "otherdevice.dll") +                 // another device
         Dispatch(kHKLM, "b5", "7e3d", "1", "7", "C:\\\\Users\\\\me\\\\libnuqhw64.dll") + // outside
         Dispatch(kHKLM, "b6", "7e3d", "1", "7", p + "..\\\\..\\\\Temp\\\\libnuqhw64.dll") +
         Dispatch(kHKLM, "b7", "7e3d", "1", "6", p + "DriverStore\\\\hw.dll") +
         Dispatch(kHKLM, "b8", "0", "0", "5", p + "sw.dll") +
         "[HKEY_LOCAL_MACHINE\\Software\\Orvex\\Vaxokit\\Dispatch\\b9]\r\n\"VendorID\"=dword:7e3d\r\n"
         "\"DeviceID\"=dword:1\r\n\"Merit\"=\"9\"\r\n\"Path\"=\"" +
         p + "textmerit.dll\"\r\n");
    Nuq::LibrarySearch hw;
    ASSERT_EQ(hw.Init(Nuq::LIBRARY_HW, 0x300, 0, Nuq::STORAGE_SYSTEM_REGISTRY), 0);
    EXPECT_EQ(hw.GetVendorID(), 0x7E3Du);
    Found f = Next(hw);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.path, Sys(L"DriverStore\\hw.dll"));
    EXPECT_EQ(f.kind, Nuq::LIBRARY_HW);
    EXPECT_EQ(Next(hw).status, NUQ_ERR_NOT_FOUND);
    // A software search takes every complete sub-key, whatever its ids.
    Nuq::LibrarySearch sw;
    ASSERT_EQ(sw.Init(Nuq::LIBRARY_SW, 0, 0, Nuq::STORAGE_SYSTEM_REGISTRY), 0);
    std::vector<std::wstring> paths;
    std::vector<UINT32> kinds;
    // Expected by merit are b3 (9), b4 (9), b7 (6) and b8 (5). b5 and b6 stay out here as well, so
    // the folder rule holds for both kinds of search.
    for (Found g = Next(sw); g.status == 0; g = Next(sw))
    {
        paths.push_back(g.path);
        kinds.push_back(g.kind);
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{Sys(L"othervendor.dll"), Sys(L"otherdevice.dll"),
                                                Sys(L"DriverStore\\hw.dll"), Sys(L"sw.dll")}));
    // The kind follows the candidate's ids, not the kind asked for: sub-keys with a vendor and a
    // device report 0, the hardware kind, and b8 with both ids 0 reports 1, the software kind.
    EXPECT_EQ(kinds, (std::vector<UINT32>{0, 0, 0, 1}));
}

TEST_F(LibrarySearchTest, UnsearchedStoragesAndMissingKeysFail)
{
    const std::string p = kSys;
    // The one candidate sits under the current user's key, so the machine-wide search fails for
    // want of entries, while the refusal of the user's storage cannot be put down to an empty key.
    Load(SimAdapter() + Dispatch(kHKCU, "u0", "0", "0", "9", p + "user.dll"));
    Nuq::LibrarySearch search;
    EXPECT_EQ(search.Init(2, 0, 0, Nuq::STORAGE_SYSTEM_REGISTRY), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(search.Init(Nuq::LIBRARY_SW, 0, 0, Nuq::STORAGE_SYSTEM_REGISTRY), NUQ_ERR_UNKNOWN);
    // The current user's key and the executable's folder are never searched.
    EXPECT_EQ(search.Init(Nuq::LIBRARY_SW, 0, 0, Nuq::STORAGE_USER_REGISTRY), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(search.Init(Nuq::LIBRARY_HW, 0, 0, Nuq::STORAGE_APP_FOLDER), NUQ_ERR_UNSUPPORTED);
    // The test program exports no DllMain, so its folder is not a dispatcher module's folder.
    EXPECT_EQ(search.Init(Nuq::LIBRARY_HW, 0, 0, Nuq::STORAGE_MODULE_FOLDER), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(search.Init(Nuq::LIBRARY_HW, 0, 5, Nuq::STORAGE_DRIVER_STORE), NUQ_ERR_UNSUPPORTED);
    WCHAR path[8];
    UINT32 kind = 0;
    Nuq::LibrarySearch fresh;
    EXPECT_EQ(fresh.SelectLibrary(path, 8, &kind, 0), NUQ_ERR_NOT_INITIALIZED);
    // This object is uninitialised as well, so the result shows that the pointer check comes
    // before the state check.
    EXPECT_EQ(fresh.SelectLibrary(nullptr, 8, &kind, 0), NUQ_ERR_NULL_PTR);
}

TEST_F(LibrarySearchTest, DriverStoreYieldsItsOneCandidateForTheMakersAdapter)
{
    // The first adapters are passed over: no vendor text, a value that is not text, no value.
    Load(Adapter("VEN_1002&DEV_0001\\0", "0003",
                 "\"DriverStorePathForVaxokit\"=\"C:\\\\Windows\\\\System32\\\\DriverStore\\\\amd\"\r\n") +
         Adapter("VEN_7E3D&DEV_0001\\0", "0000", "\"DriverStorePathForVaxokit\"=dword:00000001\r\n") +
         Adapter("VEN_7E3D&DEV_0001\\1", "0001", "\"DriverDesc\"=\"no store\"\r\n") +
         Adapter("VEN_7E3D&DEV_0001\\2", "0002",
                 "\"DriverStorePathForVaxokit\"=\"C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\"
                 "sim\"\r\n"));
    Nuq::LibrarySearch search;
    // Adapter 0 is another maker's: its candidate is refused.
    ASSERT_EQ(search.Init(Nuq::LIBRARY_HW, 0x100, 0, Nuq::STORAGE_DRIVER_STORE), 0);
    EXPECT_EQ(Next(search).status, NUQ_ERR_UNKNOWN);
    ASSERT_EQ(search.Init(Nuq::LIBRARY_HW, 0x100, 1, Nuq::STORAGE_DRIVER_STORE), 0);
    EXPECT_EQ(search.GetInterface(), 0x200u); // Direct3D 9 answers first
    Found f = Next(search);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.path, Sys(L"DriverStore\\FileRepository\\sim\\libnuqhw64.dll"));
    EXPECT_EQ(f.kind, 7u); // left as it was
    EXPECT_EQ(Next(search).status, NUQ_ERR_NOT_FOUND);
    ASSERT_EQ(search.Init(Nuq::LIBRARY_SW, 0, 0, Nuq::STORAGE_DRIVER_STORE), 0);
    EXPECT_EQ(Next(search).status, NUQ_ERR_UNKNOWN);

    Nuq::DriverStoreLookup lookup;
    WCHAR small[8];
    EXPECT_FALSE(lookup.GetDriverStorePath(small, sizeof(small)));
    OrvexDeviceSetPresent(L"PCI\\VEN_7E3D&DEV_0001\\2", FALSE);
    WCHAR big[Nuq::kMaxPath];
    // Room is no longer the cause here: the one adapter with a usable value has just been marked
    // absent, and absent adapters are passed over.
    EXPECT_FALSE(lookup.GetDriverStorePath(big, sizeof(big)));
}

TEST(LibraryHelpers, PathsAreTrustedOnlyInsideTheModuleOrSystemFolder)
{
    struct Case
    {
        const wchar_t *path;
        bool trusted;
    };
    // The bare folder is refused for having no file name, the climbing paths because they leave
    // System32 through backslashes or slashes, and System32x because it merely shares the leading
    // text. The second row shows that letter case does not matter and that sub-folders count as
    // inside.
    const Case cases[] = {
        {L"C:\\Windows\\System32\\libnuqhw64.dll", true},
        {L"c:\\windows\\system32\\DriverStore\\FileRepository\\x\\libnuqhw64.dll", true},
        {L"C:\\Windows\\System32\\", false},
        {L"C:\\Windows\\System32\\..\\evil.dll", false},
        {L"C:\\Windows\\System32\\a\\..\\..\\evil.dll", false},
        {L"C:\\Windows\\System32\\a/../../evil.dll", false},
        {L"C:\\Windows\\System32\\x.dll:stream", false},
        {L"C:\\Windows\\System32x\\evil.dll", false},
        {L"libnuqhw64.dll", false},
        {L"C:\\Users\\me\\libnuqhw64.dll", false},
        {L"\\\\server\\share\\libnuqhw64.dll", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Nuq::IsTrustedLibraryPath(c.path), c.trusted) << c.path;
    WCHAR folder[Nuq::kMaxPath];
    ASSERT_TRUE(Nuq::GetModuleFolder(Nuq::GetOwnModule(), folder, Nuq::kMaxPath));
    EXPECT_TRUE(Nuq::IsTrustedLibraryPath((std::wstring(folder) + L"libnuqhw64.dll").c_str()));
    WCHAR tiny[4];
    EXPECT_FALSE(Nuq::GetModuleFolder(Nuq::GetOwnModule(), tiny, 4));

    WCHAR name[32];
    EXPECT_EQ(Nuq::GetRuntimeLibraryName(name, 32, 0), 0);
    EXPECT_STREQ(name, L"libnuqhw64.dll");
    EXPECT_EQ(Nuq::GetRuntimeLibraryName(name, 32, 1), 0);
    EXPECT_STREQ(name, L"libnuqsw64.dll");
    EXPECT_EQ(Nuq::GetPluginLibraryName(name, 32, 0), 0);
    EXPECT_STREQ(name, L"nuqplugin64_hw.dll");
    EXPECT_EQ(Nuq::GetAudioRuntimeLibraryName(name, 32, 0), 0);
    EXPECT_STREQ(name, L"libnuqaudiosw64.dll");
    // The name is 14 characters plus a terminator, so 8 units give -1. The null buffer on the next
    // line has the same short length yet gives -2, so the pointer is checked first.
    EXPECT_EQ(Nuq::GetRuntimeLibraryName(name, 8, 0), -1);
    EXPECT_EQ(Nuq::GetRuntimeLibraryName(nullptr, 8, 0), -2);
    EXPECT_EQ(Nuq::LoadLibraryQuiet(nullptr), nullptr);
    EXPECT_TRUE(Nuq::FreeLibraryChecked(nullptr));
    EXPECT_EQ(Nuq::GetProcChecked(nullptr, "x"), nullptr);
    EXPECT_NE(Nuq::LoadSystemLibrary(L"dxgi.dll"), nullptr);
    EXPECT_NE(Nuq::LoadSystemLibrary(L"d3d9.dll"), nullptr);
    EXPECT_EQ(Nuq::LoadSystemLibrary(L"d3d8.dll"), nullptr);
}

} // namespace
