// The shipped library driven as the camera pipeline drives it: loaded by path, entered only through its exports.
#include "mft/mftclsid.h"

#include <platform/com.h>
#include <platform/files.h>
#include <platform/mf.h>
#include <platform/module.h>
#include <platform/registry.h>
#include <platform/security.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "run_command.h"

namespace fs = std::filesystem;

namespace
{
// These signatures are the only contract with the library: its entries are fetched by name and
// cast to these types, so neither the compiler nor the linker notices a mismatch with what the
// library really exports.
typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID, REFIID, LPVOID *);
typedef HRESULT (*PFN_DllEntry)();

// This list serves twice in the export test, as names that must resolve and as the exact set of
// symbols the library may define. Adding or removing an export means changing it here too.
const char *const kEntries[] = {"DllMain", "DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                "DllUnregisterServer"};

// Looks up an export by name and gives it the caller's function type, passing through a plain
// function pointer on the way. A name that is not exported stays null through both casts, which is
// how SetUp notices it; nothing checks that Fn fits the function behind the name.
template <class Fn> Fn Entry(HMODULE module, const char *name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Loads the library afresh for each test, by path as a client would, and gives it back afterwards.
// Tests reach it through the four entry pointers; DllMain is not among them because the loader
// calls that one itself.
class LibraryTest : public ::testing::Test
{
  protected:
    // Runs once, ahead of the first SetUp, so automatic loading is off before the library is
    // loaded for the first time.
    static void SetUpTestSuite()
    {
        // The library reads its switches on load; this process uses an empty registry of its own.
        OrvexRegSetAutoLoad(false);
    }
    void SetUp() override
    {
        // The registry belongs to the process and outlasts a single test, so it is emptied before
        // the load: keys an earlier test left behind would otherwise be there when the library
        // reads its switches.
        OrvexRegReset();
        m_module = LoadLibraryA(ORVEX_E2E_LIBRARY);
        // A fatal failure here ends SetUp and skips the test body, so the tests themselves can use
        // the module and its entries without checking them.
        ASSERT_NE(m_module, nullptr) << ORVEX_E2E_LIBRARY;
        m_getClassObject = Entry<PFN_DllGetClassObject>(m_module, "DllGetClassObject");
        m_canUnloadNow = Entry<PFN_DllEntry>(m_module, "DllCanUnloadNow");
        m_register = Entry<PFN_DllEntry>(m_module, "DllRegisterServer");
        m_unregister = Entry<PFN_DllEntry>(m_module, "DllUnregisterServer");
        // One check after the four lookups is enough, as a missing export only leaves its pointer
        // null and nothing is called before this line.
        ASSERT_TRUE(m_getClassObject && m_canUnloadNow && m_register && m_unregister);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed load, and then there is no module to
        // free.
        if (m_module != nullptr)
        {
            // The test body has returned by now and its local ComPtr objects have been released
            // with it, so no object is left whose code would be unloaded underneath it.
            EXPECT_TRUE(FreeLibrary(m_module));
        }
        OrvexRegReset();
    }

    // The four entry pointers below point into this module and are valid only between SetUp's load
    // and TearDown's FreeLibrary. A test must not keep one, or an object made through one, beyond
    // its own body.
    HMODULE m_module = nullptr;
    PFN_DllGetClassObject m_getClassObject = nullptr;
    PFN_DllEntry m_canUnloadNow = nullptr;
    PFN_DllEntry m_register = nullptr;
    PFN_DllEntry m_unregister = nullptr;
};

// Checks the exports from both sides: the loader must find each expected name, and the dynamic
// symbol table must hold no name besides them. The second half catches a symbol that leaks out
// through a changed visibility setting, which the lookups alone would not show.
TEST_F(LibraryTest, ExportsExactlyTheFiveEntries)
{
    for (const char *name : kEntries)
        EXPECT_NE(GetProcAddress(m_module, name), nullptr) << name;
    // A function that exists for use inside the library must not be reachable by name from
    // outside.
    EXPECT_EQ(GetProcAddress(m_module, "CreateDeviceMftInstance"), nullptr);

    int status = 0;
    // The -D option reads the dynamic symbols, the ones a loader can see, and --defined-only drops
    // those the library merely imports from others.
    std::string symbols = RunCommand(std::string("nm -D --defined-only '") + ORVEX_E2E_LIBRARY + "'", &status);
    ASSERT_EQ(status, 0) << symbols;
    std::set<std::string> defined;
    std::istringstream lines(symbols);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A defined symbol is printed as address, kind and name, so "0000000000001a20 T DllMain"
        // adds "DllMain" to the set. A line with fewer than three fields fails the extraction and
        // is passed over.
        if (fields >> address >> kind >> name)
            defined.insert(name);
    }
    // Comparing whole sets fails on a missing name as well as on an extra one, and the order in
    // which nm prints them does not matter.
    EXPECT_EQ(defined, std::set<std::string>(std::begin(kEntries), std::end(kEntries))) << symbols;
}

// A module's thread-local storage is laid out again, zeroed, in every thread that touches it (and, for the host, in
// every thread it starts): large per-thread scratch lives behind a pointer, made where a thread first needs it.
TEST(ModuleLayout, ThreadLocalStorageStaysSmall)
{
    // The bound is 16384 bytes for each file on its own, not for the library and the host
    // together.
    constexpr uint64_t kLimit = 16 * 1024;
    // The host is measured as well as the library, since its own threads pay for its thread-local
    // block in the same way.
    for (const char *path : {ORVEX_E2E_LIBRARY, ORVEX_E2E_HOST})
    {
        std::ifstream file(path, std::ios::binary);
        Elf64_Ehdr header{};
        ASSERT_TRUE(file.read(reinterpret_cast<char *>(&header), sizeof(header))) << path;
        // Checks the four magic bytes before the header's offsets are used; the fields read below
        // mean nothing in a file that is not ELF.
        ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0) << path;
        uint64_t tls = 0;
        for (unsigned i = 0; i < header.e_phnum; ++i)
        {
            Elf64_Phdr segment{};
            // The step between entries is the size the file itself states. With a table at offset
            // 64 and entries of 56 bytes, entry 1 is read at 64 + 56 = 120. Seeking for each entry
            // also means the previous read's end position does not matter.
            file.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
            ASSERT_TRUE(file.read(reinterpret_cast<char *>(&segment), sizeof(segment))) << path;
            // The size in memory is counted rather than the size in the file, because
            // zero-initialised thread-local data takes no room in the file and would go unseen. A
            // file without such a segment keeps a total of 0 and passes.
            if (segment.p_type == PT_TLS)
                tls += segment.p_memsz;
        }
        EXPECT_LE(tls, kLimit) << path;
    }
}

// Follows the answer of DllCanUnloadNow through the life of a factory and of the object it makes:
// S_OK with nothing alive, S_FALSE while either one is held, S_OK again once both are gone. A
// reference leaked by the library would show at the last step.
TEST_F(LibraryTest, UnloadFollowsFactoryAndObjectLifetimes)
{
    EXPECT_EQ(m_canUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(
        m_getClassObject(CLSID_OrvexDeviceMFT, IID_IClassFactory, reinterpret_cast<void **>(factory.GetAddressOf())),
        S_OK);
    // Holding the factory alone is enough to keep the module loaded, before any transform exists.
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);

    ComPtr<IMFDeviceTransform> transform;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IMFDeviceTransform, reinterpret_cast<void **>(transform.GetAddressOf())),
        S_OK);
    // The factory goes first on purpose: were the transform released first, the next check would
    // only prove again that a factory holds the module.
    factory.Reset();
    EXPECT_EQ(m_canUnloadNow(), S_FALSE); // the transform alone keeps the module
    transform.Reset();
    EXPECT_EQ(m_canUnloadNow(), S_OK);

    // The pointer starts as a non-null dummy so that the check for null below proves the failed
    // call cleared it. An interface identifier stands where the class identifier belongs, which
    // makes it a class the library does not have.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_getClassObject(IID_IMFTransform, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}

// Registers the class, saves its key to a file, empties the registry and loads the file again, so
// the values checked afterwards can only have come through the file. It then unregisters twice to
// show that removing an absent registration is not an error.
TEST_F(LibraryTest, RegistrationRoundTripThroughASavedFile)
{
    TempDir temp;
    ASSERT_FALSE(temp.Path().empty());
    ASSERT_EQ(m_register(), S_OK);

    // The text form of a GUID is 38 characters with its braces and hyphens, and the terminating
    // null makes 39; a smaller buffer would make StringFromGUID2 return 0 and write no identifier.
    WCHAR clsid[39] = {};
    StringFromGUID2(CLSID_OrvexDeviceMFT, clsid, ARRAYSIZE(clsid));
    std::string narrow;
    // Narrowing one character at a time loses nothing here, because the text holds only braces,
    // hyphens and hexadecimal digits.
    for (const WCHAR *p = clsid; *p != 0; ++p)
        narrow += static_cast<char>(*p);
    // The save call takes the root key's name as part of one narrow string, while the Win32 calls
    // further down take the root as a handle and a wide path below it. Both must name the same
    // class key.
    const std::string root = "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\" + narrow;
    const fs::path saved = temp.Path() / "class.reg";
    ASSERT_EQ(OrvexRegSaveFile(saved.c_str(), root.c_str()), ERROR_SUCCESS);

    // Read back from the file alone.
    OrvexRegReset();
    ASSERT_EQ(OrvexRegLoadFile(saved.c_str()), ERROR_SUCCESS);
    const std::wstring serverKey = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InProcServer32";
    WCHAR text[MAX_PATH] = {};
    // The size is in bytes, not characters, as the registry calls expect; each successful query
    // overwrites it with the length of the data returned.
    DWORD size = sizeof(text);
    DWORD type = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, serverKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // A null value name asks for the key's default value, which for InProcServer32 is the path of
    // the module to load.
    ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
    WCHAR modulePath[MAX_PATH] = {};
    // The registered path is compared with the path the loader reports for this very module, so
    // the test does not depend on how ORVEX_E2E_LIBRARY is spelled.
    ASSERT_GT(GetModuleFileNameW(m_module, modulePath, MAX_PATH), 0u);
    EXPECT_STREQ(text, modulePath);
    // The previous query left the length of the module path here. Without restoring the full
    // capacity, the next call would be told that the buffer is only that large.
    size = sizeof(text);
    ASSERT_EQ(RegQueryValueExW(key, L"ThreadingModel", nullptr, &type, reinterpret_cast<BYTE *>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"Both");
    RegCloseKey(key);

    // The first call must really remove the key, which the failed open shows; the second finds
    // nothing to remove and still reports success.
    EXPECT_EQ(m_unregister(), S_OK);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, serverKey.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(m_unregister(), S_OK);
    // Saving a key that no longer exists must fail and say so, which also shows that the whole
    // class key went and not just its InProcServer32 subkey.
    EXPECT_EQ(OrvexRegSaveFile((temp.Path() / "gone.reg").c_str(), root.c_str()), ERROR_FILE_NOT_FOUND);
}

// Runs the host program as a separate process against a system root of the test's own. Successive
// runs within a test share nothing but the files under that root, so a result that survives from
// one command to the next was written to disk. Most tests therefore start with `prepare`, which
// fills the root.
class HostTest : public ::testing::Test
{
  protected:
    // Builds one shell command with the system root, the host and the library each in single
    // quotes. The arguments go in as they are, so a caller passing a path quotes it itself.
    // Standard error is folded into the returned text, which lets tests look for refusals there,
    // and the status is compared with 0 only.
    std::string Host(const std::string &arguments, int *status)
    {
        return RunCommand("ORVEX_SYSROOT='" + m_temp.Path().string() + "' '" + ORVEX_E2E_HOST + "' --library '" +
                              ORVEX_E2E_LIBRARY + "' " + arguments + " 2>&1",
                          status);
    }

    // A new fixture object is made for each test, so each starts with a system root that no other
    // test has touched.
    TempDir m_temp;
};

// Prepares a root and reads back what `info` reports about it: the files installed, the
// transform's interfaces and attributes, its unload behaviour, and the settings found in the
// registry.
TEST_F(HostTest, InfoOnAPreparedSystemRoot)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(m_temp.Path() / "registry" / "simcamera.reg")) << out;
    EXPECT_TRUE(fs::exists(m_temp.Path() / "c/Windows/System32/DriverStore/FileRepository/"
                                           "orvexsimdisplay.inf_amd64_7e3d0001/ogfx11qvdrt64.so"))
        << out;

    out = Host("info", &status);
    ASSERT_EQ(status, 0) << out;
    for (const char *expected :
         {"class factory", "transform: 0x00000000", "IMFDeviceTransform ", "IAdvCIExtension", "MF_TRANSFORM_ASYNC",
          "\"SampleMultiPinMft\"", "can unload after release: yes", "can unload while the transform lives: no"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // The device node's settings differ from their defaults; the camera key's clip gain is refused.
    const size_t differ = out.find("settings that differ from their defaults:");
    // Both headings are located first because the output is cut at them: the text from this one up
    // to the next is the list of differing settings, and the rest is the refusals. The cut relies
    // on the headings being printed in this order.
    const size_t refused = out.find("values refused by their range:");
    ASSERT_NE(differ, std::string::npos) << out;
    ASSERT_NE(refused, std::string::npos) << out;
    const std::string differing = out.substr(differ, refused - differ);
    const std::string refusals = out.substr(refused);
    EXPECT_NE(differing.find("TraceLevel"), std::string::npos) << out;
    EXPECT_NE(differing.find("device node"), std::string::npos) << out;
    EXPECT_NE(differing.find("ISysPinForRaw2nd"), std::string::npos) << out;
    EXPECT_NE(refusals.find("RGBIRAEClipGain"), std::string::npos) << out;
    // The number is looked for in the refusals alone, since two digits could easily turn up
    // elsewhere in the output.
    EXPECT_NE(refusals.find("25"), std::string::npos) << out;
    // A refused value must not be listed as a setting that differs, as it never took effect.
    EXPECT_EQ(differing.find("RGBIRAEClipGain"), std::string::npos) << out;
}

// Takes the transform through initialisation, a run of frames and shutdown on the simulated
// camera. The frame line ties the counts together: 60 raw frames went out, 60 came back and 0 are
// outstanding, so no buffer was lost on the way.
TEST_F(HostTest, StreamsInitialisesAgainstTheSimulatedCamera)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    out = Host("streams", &status);
    EXPECT_EQ(status, 0) << out;
    for (const char *expected :
         {"initialize: 0x00000000", "sensor SIMS4K, module QHWX9001, configuration DEFAULT",
          "graph settings c:/windows/system32/drivers/graph_settings_SIMS4K_QHWX9001_DEFAULT.xml", "graph parse: ok",
          "stream count: 4 input, 3 output", "stream 0: preview, stream id 0", "  type 7: YUY2 1920x1080@60",
          "stream 1: capture, stream id 1", "  type 2: NV12 3840x2160@30", "stream 2: still, stream id 2",
          "raw frames 60, returned 60, outstanding 0", "shutdown: 0x00000000", "streams: ok"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // Of the 4 inputs only 3 have an output, numbered 0 to 2, so a heading for stream 3 would mean
    // that the raw input is being shown to clients.
    EXPECT_EQ(out.find("stream 3:"), std::string::npos) << "the raw stream stays hidden\n" << out;
}

// The camera data tree as an installer leaves it: the service dumps to and reads from its own folders only, so
// prepare gives every folder of the tree the service's rights, one an earlier prepare made without them included.
TEST_F(HostTest, PrepareGivesTheCameraDataTreeTheServicesRights)
{
    // The folders are made by hand before `prepare` runs, without the service's rights. This is
    // the case of an older tree: setting rights only on folders that `prepare` creates itself
    // would fail here.
    fs::create_directories(m_temp.Path() / "c" / "ProgramData" / "Orvex" / "Camera" / "dump");
    int status = -1;
    const std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    OrvexSetSysRoot(m_temp.Path().c_str());
    for (const WCHAR *folder :
         {L"C:\\ProgramData\\Orvex", L"C:\\ProgramData\\Orvex\\Camera", L"C:\\ProgramData\\Orvex\\Camera\\dump"})
    {
        BYTE buffer[512];
        DWORD needed = 0;
        ASSERT_TRUE(GetFileSecurityW(folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, buffer,
                                     sizeof(buffer), &needed))
            << folder;
        LPWSTR text = nullptr;
        // The descriptor is turned into text so that one comparison covers the owner, the flags
        // and the entries together with their order. The returned string is allocated by the call
        // and must be released with LocalFree.
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
            buffer, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
        // In this notation the owner is the local system, P keeps the parent's entries from being
        // inherited, and OICI passes each entry on to files and folders made later. Local system,
        // local service and the administrators each get full access, and nobody else is listed.
        EXPECT_EQ(std::wstring(text), L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;LS)(A;OICI;FA;;;BA)") << folder;
        LocalFree(text);
    }
    OrvexSetSysRoot(nullptr);
}

// Checks that the installed image is the generated one byte for byte, after checking the summary
// `prepare` prints about it.
TEST_F(HostTest, PrepareInstallsTheModulesNvmImage)
{
    int status = -1;
    const std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("NVM image: version 1, "), std::string::npos) << out;
    EXPECT_NE(out.find(" 4 lights, 9x9 shading grid"), std::string::npos) << out;
    // Reads a file whole and in binary. A file that cannot be opened yields an empty string rather
    // than an error.
    auto read = [](const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string installed =
        read(m_temp.Path() / "c" / "Windows" / "System32" / "drivers" / "nvm_SIMS4K_QHWX9001.bin");
    // Two unreadable files would both read as empty and compare equal, so the installed image must
    // be shown to hold something before the comparison counts.
    EXPECT_FALSE(installed.empty());
    EXPECT_EQ(installed, read(fs::path(ORVEX_BINARY_DIR) / "sim" / "data" / "nvm" / "SIMMOD01_nvm_v1.bin"));
}

// Needs no prepared root, because the command is given the tuning file's full path in the build
// folder.
TEST_F(HostTest, TuningListsTheGeneratedCharacterisation)
{
    int status = -1;
    const std::string file = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    std::string out = Host("tuning '" + file + "'", &status);
    ASSERT_EQ(status, 0) << out;
    for (const char *expected :
         {"record id=1 version=101", "record id=34 version=100", "module SIMMOD01", "sensor 4096x3072",
          "gain stage 0 kind=0 table=segments", "gain stage 1 kind=1 table=fixed-point", "record id=711 version=101",
          "record id=721 version=103", "record id=60001 version=100"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // The summary counts every record the module's generators wrote.
    const size_t summary = out.find("tuning binary: ");
    ASSERT_NE(summary, std::string::npos) << out;
    // The count starts right after the 15 characters of "tuning binary: ", and atoi stops at the
    // space behind it. Only a lower bound of 20 records is asked for, so a generator that adds
    // records does not break the test.
    EXPECT_GT(std::atoi(out.c_str() + summary + 15), 19) << out;
    // The search starts at the summary, so that a record line above it cannot satisfy the check.
    EXPECT_NE(out.find(" records, module SIMMOD01, 2 gain stages", summary), std::string::npos) << out;
    // A file that exists and is readable but is of another kind must be refused by its content,
    // with a message and a failing status.
    out = Host("tuning '" + std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin'", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("is not a valid tuning binary"), std::string::npos) << out;
}

// Hands the command both the tuning file and the image of a module that deviates from it, each
// quoted on its own. The correction range of 0.96 to 1.04 shows that the image was really applied,
// since a module without deviation would need no correction.
TEST_F(HostTest, Tuning3aShowsTheLocusAndTheCorrectedDeviatedModule)
{
    int status = -1;
    const std::string data = std::string(ORVEX_BINARY_DIR) + "/sim/data/";
    const std::string out =
        Host("tuning3a '" + data + "cmc/SIMMOD01_cmc.ulob' '" + data + "nvm/SIMMOD01_nvm_deviated.bin'", &status);
    ASSERT_EQ(status, 0) << out;
    for (const char *expected : {"ae version=124 modes=2", "awb version=3 groups=3 items=8", "nvm corrections 0.96",
                                 "to 1.04", "locus k=0 cct=2300", "3a tuning: status 0, locus 48 points 2300-10000 K"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

// Follows the class registration across five host runs. Each is a new process, so what `info`
// finds after `register`, and no longer finds after `unregister`, can only have been carried by
// the saved file.
TEST_F(HostTest, RegisterAndUnregisterKeepTheSavedRegistration)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    out = Host("register", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path saved = m_temp.Path() / "registry" / "orvexdevicemft-class.reg";
    ASSERT_TRUE(fs::exists(saved)) << out;
    std::ifstream file(saved);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\"ThreadingModel\"=\"Both\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Multiple MFTs"), std::string::npos) << text.str();

    // A later run reads the registration back from the saved file.
    out = Host("info", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find(std::string("class registration: ") + ORVEX_E2E_LIBRARY), std::string::npos) << out;

    out = Host("unregister", &status);
    ASSERT_EQ(status, 0) << out;
    // The file itself must be gone, not just emptied, and the `info` run that follows must cope
    // with its absence.
    EXPECT_FALSE(fs::exists(saved)) << out;
    out = Host("info", &status);
    EXPECT_NE(out.find("class registration: none"), std::string::npos) << out;
    // Unregistering a second time succeeds, so a script may call it without knowing whether the
    // library was registered.
    out = Host("unregister", &status);
    EXPECT_EQ(status, 0) << out;
}

// Leaves out `prepare` on purpose: the root is still empty, and `register` has to make the
// registry folder before it can write its file there.
TEST_F(HostTest, RegisterOnAFreshSystemRootCreatesTheRegistryFolder)
{
    int status = -1;
    std::string out = Host("register", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::exists(m_temp.Path() / "registry" / "orvexdevicemft-class.reg")) << out;
    EXPECT_NE(out.find("registration saved to"), std::string::npos) << out;
    out = Host("unregister", &status);
    EXPECT_EQ(status, 0) << out;
}

TEST_F(HostTest, GraphOfTheSimulatedSensorForAStreamConfiguration)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    // The folder is accepted in either spelling, because the file system under the root may
    // distinguish case where Windows paths do not.
    ASSERT_TRUE(fs::exists(m_temp.Path() / "c" / "windows" / "system32" / "drivers" / "graph_descriptor.xml") ||
                fs::exists(m_temp.Path() / "c" / "Windows" / "System32" / "drivers" / "graph_descriptor.xml"))
        << out;

    out = Host("graph video0=1920x1080 fps=30", &status);
    ASSERT_EQ(status, 0) << out;
    for (const char *expected : {"settings key", "graph", "video0", "sensor"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // The sensor attributes are named, not filed under "na": the manager's keys were registered first.
    EXPECT_NE(out.find("sensor_name"), std::string::npos) << out;

    std::string still = Host("graph video0=1920x1080 still0=4096x3072 fps=30", &status);
    ASSERT_EQ(status, 0) << still;
    EXPECT_NE(still.find("still0"), std::string::npos) << still;

    // Two ways to get the configuration wrong: a well-formed stream of a size that is refused, and
    // a word that has no key=value shape at all.
    out = Host("graph video0=123x45", &status);
    EXPECT_NE(status, 0) << out;
    out = Host("graph nonsense", &status);
    EXPECT_NE(status, 0) << out;
}

TEST_F(HostTest, GraphSelectionPerPlatformRevision)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    const struct
    {
        const char *arguments;
        const char *key;
        // The expected flow is matched as the start of a name. For revision 12 the string ends in
        // a newline, because "flow: HighPerformance" alone would also be found in the longer names
        // of the other two revisions.
        const char *flow;
    } cases[] = {
        {"--revision 12", "settings key: 1100", "flow: HighPerformance\n"},
        {"--revision 13", "settings key: 1110", "flow: HighPerformancePelox"},
        {"--revision 14 --tnr7", "settings key: 1120", "flow: HighPerformanceTnr7us"},
    };
    for (const auto &c : cases)
    {
        out = Host(std::string("graph video0=1920x1080 still0=4096x3072 fps=30 ") + c.arguments, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find(c.key), std::string::npos) << out;
        EXPECT_NE(out.find(c.flow), std::string::npos) << out;
        // The still runs beside the video on the video's sensor mode (the raw side is not restarted for a still):
        // the mode whose array covers the still, the whole array unbinned.
        EXPECT_NE(out.find("sensor: 4096x3072 crop 0,0 binning 1x1 scaling 1/1"), std::string::npos) << out;
        EXPECT_NE(out.find("selected through the graph-configuration manager"), std::string::npos) << out;
    }
    // Here the arguments are well formed but no graph fits them, so the failure comes from the
    // selection with its own code. The run after it fails earlier, because its revision is not a
    // number.
    out = Host("graph video0=1920x1080 fps=24 --revision 14", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("selection failed: -2"), std::string::npos) << out;
    out = Host("graph video0=1920x1080 --revision x", &status);
    EXPECT_NE(status, 0) << out;
}

// Checks the terminals and run kernels listed for a stream, first with the graph files as
// installed and then with the same files rewritten for generation 5, which sends the host down its
// other path. The later runs depend on the rewritten files, so the order of the two halves
// matters.
TEST_F(HostTest, GraphKernelsOfTheSimulatedSensor)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    // Terminal infos come from the graph alone; the run kernels of its generation from the graph analysis.
    out = Host("graph video0=1920x1080 fps=30 --kernels", &status);
    ASSERT_EQ(status, 0) << out;
    // Three in use; 187's infrared output (the RGB-IR settings' only) and 189's display and post-processing outputs
    // come disabled. 189's TNR reference pair carries no pixel data, so it is no terminal of the stream at all.
    EXPECT_NE(out.find("terminal infos of video0 (stream 60001): 6"), std::string::npos) << out;
    // The upper half of a terminal number is its program group: 0x00BB is 187 and 0x00BD is 189,
    // the groups named in the comment above.
    EXPECT_NE(out.find("terminal 0x00BB4732 enabled 1 1920x1080 NV12"), std::string::npos) << out;
    EXPECT_NE(out.find("terminal 0x00BD4732 enabled 1 1920x1080 NV12"), std::string::npos) << out;
    for (const char *disabled : {"0x00BB473D", "0x00BD4733", "0x00BD4734"})
        EXPECT_NE(out.find(std::string("terminal ") + disabled + " enabled 0"), std::string::npos) << disabled;
    // These must be missing altogether. Being listed as disabled, like the three before them,
    // would be a failure too.
    for (const char *reference : {"0x00BD4735", "0x00BD4737"})
        EXPECT_EQ(out.find(std::string("terminal ") + reference), std::string::npos) << reference;
    EXPECT_NE(out.find("run kernels of video0 (stream 60001): 72"), std::string::npos) << out;
    // The video alone runs on the binned 16:9 band: the scaler maps it onto the stream, the input feeder cuts
    // nothing.
    EXPECT_NE(out.find("kernel 25569 ENABLED in 2048x1152 crop 0,0,0,0 out 1920x1080"), std::string::npos) << out;
    EXPECT_NE(out.find("kernel 34076 ENABLED no resolution info"), std::string::npos) << out;

    // The same files written for generation 5 are walked by the run-kernel builder itself.
    fs::path drivers;
    // The folder is found by searching for the descriptor, which spares the test from knowing how
    // the host spells the path's upper and lower case.
    for (const auto &entry : fs::recursive_directory_iterator(m_temp.Path()))
        if (entry.path().filename() == "graph_descriptor.xml")
            drivers = entry.path().parent_path();
    ASSERT_FALSE(drivers.empty());
    for (const char *name : {"graph_descriptor.xml", "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml"})
    {
        std::ifstream in(drivers / name);
        std::stringstream text;
        text << in.rdbuf();
        // The text is copied out in full before the same path is opened for writing, which
        // truncates the file.
        std::string content = text.str();
        // The replacement is as long as what it replaces, so positions further on stay valid. The
        // search can resume at the same place because the text there no longer matches, and each
        // round therefore removes one match until none is left.
        for (size_t at = content.find("ZEB6-SIM-1"); at != std::string::npos; at = content.find("ZEB6-SIM-1", at))
            content.replace(at, 4, "ZEB5");
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the host is run again.
        std::ofstream(drivers / name) << content;
    }
    out = Host("graph video0=1920x1080 still0=4096x3072 fps=30 --kernels", &status);
    ASSERT_EQ(status, 0) << out;
    // With the still beside it the video runs on the unbinned array, so its scaler now reads the
    // 16:9 band of 4096x3072, which is 4096 * 9 / 16 = 2304 lines, instead of the 2048x1152 seen
    // above. The still's own scaler keeps the full size.
    for (const char *expected :
         {"query object setup: 0", "run kernels of video0 (stream 60001): 72",
          "kernel 25569 ENABLED in 4096x2304 crop 0,0,0,0 out 1920x1080",
          "kernel 25569 ENABLED in 4096x3072 crop 0,0,0,0 out 4096x3072",
          "kernel 64565 ENABLED no resolution info, reaches 1920x1080", "run kernels of still0 (stream 60000): 47",
          // 196's main output in use, its display and post-processing outputs disabled.
          "terminal infos of still0 (stream 60000): 5", "terminal 0x00C44732 enabled 1 4096x3072 NV12",
          "terminal 0x00C44733 enabled 0", "terminal 0x00C44734 enabled 0", "kernels: 2 stream(s), done"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

// The graph analysis of the simulated camera's graph: its sub-graphs, then each program group's run kernels.
TEST_F(HostTest, GraphAnalysisOfTheSimulatedSensor)
{
    int status = -1;
    std::string out = Host("prepare", &status);
    ASSERT_EQ(status, 0) << out;
    out = Host("graph video0=1920x1080 --analysis", &status);
    ASSERT_EQ(status, 0) << out;
    // The counts must agree with each other: the 62 run kernels of group 187 and the 10 of group
    // 189 make the 72 of the sub-graph and of the summary.
    for (const char *expected :
         {"analysis of generation 6: 0",
          "subgraph 60001 stream 60001 program groups video_bayer_pg,video_pg kernels 72",
          "program group video_pg (187): 62 run kernels\n  5144 1 in 2048x1152 out 2048x1152\n"
          "  36035 1 in 2048x1152 out 2048x1152\n  2442 1 in 2048x1152 out 2048x1152\n"
          "  6086 1 in 2048x1152 out 2048x1152\n  25569 1 in 2048x1152 out 1920x1080\n",
          "program group video_bayer_pg (189): 10 run kernels", "analysis: 2 sub-graph(s), 72 run kernel(s), done"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    out = Host("graph video0=1920x1080 still0=4096x3072 fps=30 --analysis", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("  25569 1 in 4096x3072 out 4096x3072"), std::string::npos) << out;
    // Adding the still adds one sub-graph and 47 run kernels to the video's 72, which gives 119.
    EXPECT_NE(out.find("analysis: 3 sub-graph(s), 119 run kernel(s), done"), std::string::npos) << out;
}

// The host's output split into its lines.
static std::vector<std::string> HostLines(const std::string &out)
{
    std::vector<std::string> lines;
    // Cuts at each newline and leaves the newline out. Text after the last newline is dropped, so
    // a complete output ends in its summary line and not in an empty one, and the tests can use
    // back() for it.
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    return lines;
}

// A parameter-layer run over every kernel instance: one line per record in catalogue order, then the summary.
TEST_F(HostTest, PalRunsEveryRecordOfAKernelList)
{
    int status = -1;
    const std::string out = Host("pal width=1920 height=1080", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> lines = HostLines(out);
    // A kernel that refuses its inputs logs why; the host's one colour-filter record cannot give every kernel
    // family the fields it reads (the LDR white balance finds no usable bit depth in it).
    std::erase_if(lines, [](const std::string &line) { return line.starts_with("REZIR: "); });
    // 381 records and the summary make 382 lines. The filtering above has to come first: with a
    // log line still in between, slot n would no longer stand at index n, which the checks below
    // rely on.
    ASSERT_EQ(lines.size(), 382u);
    EXPECT_EQ(lines.front().rfind("slot 0 kernel acm_1_1 uuid 13026 size 2232 status 0 crc32 ", 0), 0u) << lines[0];
    for (size_t slot = 1; slot <= 4; ++slot) // the statistics kernels compute at this size
        EXPECT_NE(lines[slot].find(" status 0 "), std::string::npos) << lines[slot];
    EXPECT_EQ(lines[79].rfind("slot 79 kernel call_info uuid 28030 size 32 status 0 ", 0), 0u) << lines[79];
    EXPECT_EQ(lines[380].rfind("slot 380 kernel xnr_dss uuid 42418 size 1976 status 0 ", 0), 0u) << lines[380];
    // The buffer terminals get their program group's settings and compute, like the stream-format kernels.
    for (const char *record :
         {" kernel io_buffer uuid 36665 size 448 status 0 ", " kernel io_buffer_1_1 uuid 7093 size 456 status 0 ",
          " kernel nv12reader uuid 27990 size 48 status 0 crc32 99103b23",
          " kernel padder_yuv_b uuid 49213 size 48 status 0 crc32 eba21116"})
        EXPECT_NE(out.find(record), std::string::npos) << record;
    // The record count and the two sizes are compared exactly, so a change to the size of any
    // kernel's record shows up here even if its own line is not checked above.
    EXPECT_EQ(lines.back(), "records 381 complete 10300720 list 10300752");
    // A width of zero must be refused by the command itself.
    Host("pal width=0", &status);
    EXPECT_NE(status, 0);
}

// The fixed output images after both set-all walks: one line per kernel in slot order, then the summary.
TEST_F(HostTest, PalImagesListsEveryKernel)
{
    int status = -1;
    const std::string out = Host("pal images", &status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<std::string> lines = HostLines(out);
    // One line for each of the 277 kernels and one for the summary.
    ASSERT_EQ(lines.size(), 278u);
    EXPECT_EQ(lines.front().rfind("kernel acm_1_1 slots 1 payload 2208 default ", 0), 0u) << lines[0];
    // The two lines name different kernels, so only the part from " default " onwards is compared,
    // which holds the checksums of both images.
    EXPECT_EQ(lines[1].substr(lines[1].find(" default ")),
              lines[2].substr(lines[2].find(" default "))); // aestatistics twins
    EXPECT_NE(out.find("kernel bnlm_3_1 slots 1 payload 1440 default 01155fe9 disabled aa11169a\n"), std::string::npos);
    EXPECT_NE(out.find("kernel plexa slots 1 payload 65576 default 93d6313a disabled abe2306b\n"), std::string::npos);
    // io_buffer's disabled-state setter writes nothing: its payload keeps the default image.
    EXPECT_NE(out.find("kernel io_buffer slots 61 payload 424 default 7a778735 disabled 7a778735\n"),
              std::string::npos);
    EXPECT_NE(out.find("kernel gdc3 slots 1 payload 1022256 default f6da57de disabled 4a64bd9b\n"), std::string::npos);
    // No kernel may still be reported as waiting for its image.
    EXPECT_EQ(out.find("pending"), std::string::npos);
    EXPECT_EQ(lines.back(), "images 277 slots 381 disabled-slots 269 empty 17");
    // A word the command does not know must make it fail, not be ignored.
    Host("pal images everything", &status);
    EXPECT_NE(status, 0);
}

TEST_F(HostTest, UnknownCommandIsRefused)
{
    int status = 0;
    std::string out = Host("explode", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("usage"), std::string::npos) << out;
}
} // namespace

// Runs the same curve type on two scenes and expects opposite results. The flag beside each scene
// says whether the gain must be above 1: comparing it with the outcome fails a dark scene that is
// not lifted as well as a bright one that is.
TEST_F(HostTest, LtmCurveTypeLiftsTheDarkSceneAndDimsTheBrightOne)
{
    for (auto [scene, above] : {std::pair{"dark", true}, std::pair{"bright", false}})
    {
        int status = -1;
        const std::string out = Host(std::string("ltm type=11 scene=") + scene, &status);
        ASSERT_EQ(status, 0) << out;
        const std::string tail = std::string("ltm: type 11 scene ") + scene + " gain ";
        const size_t at = out.find(tail);
        ASSERT_NE(at, std::string::npos) << out;
        // Reads the number that directly follows the matched text; atof stops at the first
        // character that does not belong to it.
        const double gain = std::atof(out.c_str() + at + tail.size());
        EXPECT_EQ(gain > 1.0, above) << out;
        EXPECT_NE(out.find("lookup: y "), std::string::npos) << out;
    }
    int status = -1;
    // The comma makes the call finish and fill in the status before the status is read as the
    // value to check.
    EXPECT_NE((Host("ltm type=4", &status), status), 0);
}

TEST_F(HostTest, HelpListsEveryCommandAndOneCommandsForms)
{
    int status = -1;
    std::string out = Host("help", &status);
    ASSERT_EQ(status, 0) << out;
    for (const char *command : {"graph", "psys", "pgc", "pal", "isp", "dvs", "stream", "photo", "ltm"})
        EXPECT_NE(out.find(std::string("orvexcam ") + command), std::string::npos) << command << "\n" << out;
    out = Host("help ltm", &status);
    ASSERT_EQ(status, 0) << out;
    // Looking for the name at position 0 demands that the output starts with it; together with the
    // next check this shows that help for one command does not print the others.
    EXPECT_EQ(out.rfind("orvexcam ltm", 0), 0u) << out;
    EXPECT_EQ(out.find("orvexcam psys"), std::string::npos) << out;
    Host("help no-such-command", &status);
    EXPECT_NE(status, 0);
}

// The statistics set-up from the simulated module's phase-detection sensor: the layout of record 30 gives the
// statistics grid of a type-3 sensor and the extraction's words, the optics record the depth block's distances.
TEST_F(HostTest, PalStatsComputeFromTheModulesPhaseDetectionSensor)
{
    int status = -1;
    const std::string out = Host("pal stats", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("pafstatistics_1_1 frame 508x380 grid 12x31 line 254 shifter 1 x_start 0 mode 7\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("pext_1_0 pattern_class 3 layout 0 0 0 0 508 380 positions 32 computed\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("x2i_md_1_0 grid 1x1 cell-log2 5 5 range 8320..12800 "), std::string::npos) << out;
    // The second search begins where the block's own line was found, so the " computed" of the
    // line checked before it cannot satisfy this one. Were the block missing, the inner search
    // would give npos and the outer one would fail as well.
    EXPECT_NE(out.find(" computed\n", out.find("x2i_md_1_0")), std::string::npos) << out;
    Host("pal stats width=0", &status);
    EXPECT_NE(status, 0);
}

// The parameter layer's input structures: one line per table position, then the totals and the defaults' sweep.
TEST_F(HostTest, PalInputsListsEveryInputStructure)
{
    int status = -1;
    const std::string out = Host("pal inputs", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    // 193 inputs and two closing lines make 195, so an input's position in the table is also its
    // index here, and the totals stand at 193 and 194.
    ASSERT_EQ(lines.size(), 195u);
    EXPECT_EQ(lines[0].rfind("input 0 id 45599 acm_lut size 728 accepted 728 fields 6 layout - defaults-crc32 ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[7].rfind("input 7 id 54867 b2i_ds_1_0_0 size 8 accepted 8 fields 2 layout A ", 0), 0u) << lines[7];
    EXPECT_EQ(lines[189].rfind("input 189 id 4122 xnr_5_1_band size 5252 accepted 5256 fields 378 layout - ", 0), 0u)
        << lines[189];
    EXPECT_EQ(lines[193], "inputs 193 accepted-8 59 layouts 151");
    EXPECT_EQ(lines[194], "defaults 193 bytes 471976 sweep true");
    Host("pal inputs extra", &status);
    EXPECT_NE(status, 0);
}
