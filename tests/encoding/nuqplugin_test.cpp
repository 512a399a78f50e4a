/*
 * Follows a plug-in from its description to its registration. Records come from plugin.cfg files
 * in folders and from registry sub-keys, and the first tests check how each source is turned into
 * records. VerifyPlugin then compares what a plug-in reports with its record. The last tests run
 * the load and unload operations on a session, first on a handle built by hand and then on one
 * opened with NuqInit, whose factory counts the plug-ins loaded.
 */
#include "encoding/nuqdispatcher.h"
#include "encoding/nuqplugin.h"

#include "nuq_sysroot.h"

#include <platform/sysinfo.h>

#include <cstdio>
#include <cstring>

namespace
{

struct ParseCase
{
    const char *what;
    const char *text;
    bool valid;
    UINT16 version;
    UINT32 api;
    const wchar_t *name;
};

TEST(PluginConfig, ParseFileReadsVersionsAndTheLibraryName)
{
    // APIVersion packs the minor version into the low eight bits and the major above them: 275 is
    // 0x113, so 1 and 0x13, which the record holds as 0x00010013. 256 is 0x100 and becomes
    // 0x00010000.
    const ParseCase cases[] = {
        {"complete", "PluginVersion=3\nAPIVersion=275\nFileName64=\"p.dll\"\n", true, 3, 0x00010013, L"p.dll"},
        {"crlf and other keys",
         "# comment\r\nVendor=x\r\nPluginVersion=7\r\nAPIVersion=256\r\nFileName64=\"q.dll\"\r\n", true, 7, 0x00010000,
         L"q.dll"},
        {"no plug-in version", "APIVersion=275\nFileName64=\"p.dll\"\n", false, 0, 0, L""},
        {"version 0", "PluginVersion=0\nAPIVersion=275\n", false, 0, 0, L""},
        {"version not a number", "PluginVersion=x\n", false, 0, 0, L""},
        {"backslash in the name", "PluginVersion=3\nAPIVersion=275\nFileName64=\"..\\p.dll\"\n", false, 0, 0, L""},
        {"slash in the name", "PluginVersion=3\nAPIVersion=275\nFileName64=\"a/p.dll\"\n", false, 0, 0, L""},
        {"one quote", "PluginVersion=3\nAPIVersion=275\nFileName64=\"p.dll\n", false, 0, 0, L""},
    };
    Nuq::NuqPluginsInFS fs(0x00010000, L"");
    for (const ParseCase &c : cases)
    {
        FILE *f = fmemopen(const_cast<char *>(c.text), strlen(c.text), "r");
        ASSERT_NE(f, nullptr);
        auto record = std::make_unique<Nuq::PluginDescriptionRecord>();
        // ParseFile appends the file name to the folder already in sPath, so the folder has to be
        // there first, with its trailing separator.
        wcscpy(record->sPath, L"C:\\Windows\\System32\\00112233445566778899aabbccddeeff\\");
        EXPECT_EQ(fs.ParseFile(f, *record), c.valid) << c.what;
        fclose(f);
        if (!c.valid)
            continue;
        EXPECT_EQ(record->params.PluginVersion, c.version) << c.what;
        EXPECT_EQ(record->params.APIVersion.Version, c.api) << c.what;
        EXPECT_TRUE(std::wstring(record->sPath).ends_with(std::wstring(L"eeff\\") + c.name)) << c.what;
    }
    // A path that fills the record leaves no room for the name and its terminator.
    auto record = std::make_unique<Nuq::PluginDescriptionRecord>();
    // The name p.dll has 5 units and the folder text is 5 short of the array, so the name alone
    // would fill it to the last unit and the terminator would not fit.
    wmemset(record->sPath, L'a', Nuq::kPluginPathUnits - 5);
    record->sPath[Nuq::kPluginPathUnits - 5] = L'\0';
    const char text[] = "PluginVersion=3\nAPIVersion=275\nFileName64=\"p.dll\"\n";
    FILE *f = fmemopen(const_cast<char *>(text), strlen(text), "r");
    EXPECT_FALSE(fs.ParseFile(f, *record));
    fclose(f);
}

// Within the tests of this fixture the bare name PluginRecords means the fixture, which is why the
// library's record list is written Nuq::PluginRecords.
class PluginRecords : public NuqSysRoot
{
};

TEST_F(PluginRecords, PluginFoldersAreFoundByTheirIdentifier)
{
    const std::filesystem::path base = m_root / "plugins";
    auto folder = [&](const std::string &name, const std::string &cfg) {
        std::filesystem::create_directories(base / name);
        if (!cfg.empty())
            std::ofstream(base / name / "plugin.cfg") << cfg;
    };
    const std::string good = "PluginVersion=3\nAPIVersion=275\nFileName64=\"p.dll\"\n";
    // Of the five entries just the first has a name of 32 hexadecimal digits, is a folder and
    // holds a complete configuration; each of the others lacks one of these.
    folder("00112233445566778899aabbccddeeff", good);
    folder("0g112233445566778899aabbccddeeff", good); // "0" and a non-digit
    folder("ffeeddccbbaa99887766554433221100", "APIVersion=275\nFileName64=\"p.dll\"\n");
    folder("00112233445566778899aabbccddee", good);                   // 30 digits
    std::ofstream(base / "0123456789abcdef0123456789abcdef") << good; // a file, not a folder
    const std::wstring dir = OrvexUtf8ToWide((base.string() + "/").c_str());
    Nuq::NuqPluginsInFS fs(0x00010013, dir.c_str());
    ASSERT_EQ(fs.size(), 1u);
    const auto &r = fs[0];
    // The identifier comes from the folder name, two digits to a byte from left to right: 00 is
    // byte 0 and ff is byte 15.
    EXPECT_EQ(r.params.PluginUID.Data[0], 0x00);
    EXPECT_EQ(r.params.PluginUID.Data[15], 0xFF);
    // A folder's configuration here states no type, and this flag tells VerifyPlugin not to
    // compare the type with the record's.
    EXPECT_TRUE(r.onlyVersionRegistered);
    EXPECT_FALSE(r.Default);
    EXPECT_EQ(r.params.PluginVersion, 3);
    EXPECT_TRUE(std::wstring(r.sPath).ends_with(L"00112233445566778899aabbccddeeff\\p.dll"));
}

TEST_F(PluginRecords, MachineRegistryRecordsKeepTheirPositions)
{
    // Writes one sub-key's registry text. The API version has the same packed form as in a
    // configuration file, 0x113 for 0x00010013.
    auto plugin = [](const std::string &parent, const std::string &name, const std::string &version) {
        return "[" + parent + "\\" + name +
               "]\r\n\"Type\"=dword:00000002\r\n\"CodecID\"=dword:4745504a\r\n"
               "\"GUID\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff\r\n"
               "\"Path\"=\"C:\\\\Windows\\\\System32\\\\jp.dll\"\r\n\"Default\"=dword:00000000\r\n"
               "\"PluginVersion\"=dword:" +
               version + "\r\n\"APIVersion\"=dword:00000113\r\n";
    };
    const std::string hklm = "HKEY_LOCAL_MACHINE\\Software\\Orvex\\Vaxokit\\Plugin";
    const std::string runtime = "HKEY_LOCAL_MACHINE\\Software\\Orvex\\Vaxokit\\Dispatch\\rt\\Plugin";
    Load(plugin(hklm, "a", "00000002") + plugin(hklm, "b", "00000000") + plugin(runtime, "c", "00000005") +
         plugin("HKEY_CURRENT_USER\\Software\\Orvex\\Vaxokit\\Plugin", "u", "00000001"));
    Nuq::PluginRecords records = Nuq::NuqPluginsInHive(Nuq::STORAGE_SYSTEM_REGISTRY, nullptr, 0x10000);
    // Of the four sub-keys, a and b count: c belongs to the runtime key rt, and u to the current
    // user. b stays in the list although its version is 0, so that a record's index still matches
    // its sub-key's position.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].params.PluginVersion, 2);
    EXPECT_EQ(records[0].params.Type, 2u);
    EXPECT_EQ(records[0].params.CodecId, 0x4745504Au);
    EXPECT_EQ(records[0].params.APIVersion.Version, 0x00010013u);
    EXPECT_EQ(records[0].params.PluginUID.Data[1], 0x11);
    EXPECT_STREQ(records[0].sPath, L"C:\\Windows\\System32\\jp.dll");
    EXPECT_EQ(records[1].params.PluginVersion, 0); // version 0 leaves a zero record
    EXPECT_EQ(records[1].sPath[0], L'\0');
    records = Nuq::NuqPluginsInHive(Nuq::STORAGE_SYSTEM_REGISTRY, L"rt", 0x10000);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].params.PluginVersion, 5);
    EXPECT_TRUE(Nuq::NuqPluginsInHive(Nuq::STORAGE_USER_REGISTRY, nullptr, 0x10000).empty());
    EXPECT_TRUE(Nuq::NuqPluginsInHive(Nuq::STORAGE_DRIVER_STORE, nullptr, 0x10000).empty());
}

// The plug-in's pthis points at the parameters themselves, so a test changes what the plug-in
// reports by editing that one structure.
nuqStatus GetParams(void *pthis, nuqPluginParams *par)
{
    *par = *static_cast<nuqPluginParams *>(pthis);
    return 0;
}
nuqStatus Ok0(void *)
{
    return 0;
}
nuqStatus Ok1(void *, void *)
{
    return 0;
}
nuqStatus Exec(void *, void *, UINT32, UINT32)
{
    return 0;
}
nuqStatus Free(void *, void *, nuqStatus)
{
    return 0;
}
nuqStatus Codec(void *, void *, void *)
{
    return 0;
}

TEST(PluginVerify, TypesNeedTheirCallbacksAndRecordsMustMatch)
{
    nuqPluginParams reported = {};
    reported.Type = 2;
    reported.CodecId = 7;
    reported.PluginVersion = 3;
    nuqPluginCallback codec[13] = {};
    // Entries 0 to 6 are what type 2 needs. The table is reached through the plug-in's pointer, so
    // filling entries 7 to 9 later takes effect without rebuilding the plug-in.
    for (int i = 0; i <= 6; ++i)
        codec[i] = &Codec;
    nuqPlugin plugin = {&reported, &Ok1, &Ok0, &GetParams, nullptr, &Exec, &Free, codec, {}};
    auto record = std::make_unique<Nuq::PluginDescriptionRecord>();
    record->params = reported;
    nuqPluginParams out = {};
    EXPECT_TRUE(Nuq::VerifyPlugin(plugin, *record, out));
    record->params.Type = 1;
    EXPECT_FALSE(Nuq::VerifyPlugin(plugin, *record, out)); // type differs from the record's
    record->onlyVersionRegistered = true;
    EXPECT_TRUE(Nuq::VerifyPlugin(plugin, *record, out)); // a folder record does not fix the type
    reported.Type = 1;
    EXPECT_FALSE(Nuq::VerifyPlugin(plugin, *record, out)); // type 1 needs entries 7 to 9
    codec[7] = codec[8] = codec[9] = &Codec;
    EXPECT_TRUE(Nuq::VerifyPlugin(plugin, *record, out));
    reported.Type = 7;
    EXPECT_FALSE(Nuq::VerifyPlugin(plugin, *record, out));
    reported.Type = 1;
    record->Default = true;
    record->params.PluginVersion = 4;
    EXPECT_FALSE(Nuq::VerifyPlugin(plugin, *record, out)); // the default library is older than asked
    record->params.PluginVersion = 3;
    EXPECT_TRUE(Nuq::VerifyPlugin(plugin, *record, out));
    plugin.Execute = nullptr;
    EXPECT_FALSE(Nuq::VerifyPlugin(plugin, *record, out));
}

TEST_F(PluginRecords, PluginOperationsRefuseBadArgumentsAndUntrustedPaths)
{
    nuqPluginUID uid = {};
    EXPECT_EQ(Nuq::LoadVideoPlugin(nullptr, &uid, 1), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(Nuq::UnloadVideoPlugin(nullptr, &uid), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(Nuq::LoadAudioPlugin(nullptr, &uid, 1), NUQ_ERR_NULL_PTR);
    // The handle is built directly, without NuqInit, so no plug-in records have been collected for
    // it and a lookup by identifier finds nothing.
    NUQ_DISP_HANDLE handle(0x10000);
    nuqSession session = reinterpret_cast<nuqSession>(&handle);
    EXPECT_EQ(Nuq::LoadVideoPlugin(session, &uid, 1), NUQ_ERR_NOT_FOUND);
    EXPECT_EQ(Nuq::LoadAudioPlugin(session, &uid, 1), NUQ_ERR_NOT_FOUND);
    EXPECT_EQ(Nuq::UnloadVideoPlugin(session, &uid), NUQ_ERR_NOT_FOUND);
    // The library is placed at the refused path, so NUQ_ERR_NOT_FOUND comes from the path check
    // and not from a missing file.
    Place(ORVEX_CANARY, "C:\\Users\\me", "plugin.so");
    const char outside[] = "C:\\Users\\me\\plugin.dll";
    EXPECT_EQ(Nuq::LoadVideoPluginFromPath(session, &uid, 1, outside, sizeof(outside) - 1), NUQ_ERR_NOT_FOUND);
    // The byte 0xff cannot occur in UTF-8, so this path is refused even though it starts with the
    // system folder.
    const char invalid[] = "C:\\Windows\\System32\\\xff.dll";
    EXPECT_EQ(Nuq::LoadVideoPluginFromPath(session, &uid, 1, invalid, sizeof(invalid) - 1), NUQ_ERR_NOT_FOUND);
    // A library without "CreatePlugin" in the system folder is loaded, found wanting and freed.
    Place(ORVEX_CANARY, "C:\\Windows\\System32", "plugin.so");
    const char inside[] = "C:\\Windows\\System32\\plugin.dll";
    EXPECT_EQ(Nuq::LoadVideoPluginFromPath(session, &uid, 1, inside, sizeof(inside) - 1), NUQ_ERR_UNKNOWN);
    EXPECT_TRUE(CanaryLoaded());
}

} // namespace

namespace
{

TEST_F(PluginRecords, APluginFromTheSystemFolderIsCreatedVerifiedRegisteredAndUnloaded)
{
    // The runtime has to be in place before NuqInit, which looks for it in the driver store.
    PlaceDriverStoreRuntime();
    Place(Variant("testplugin"), "C:\\Windows\\System32", "testplugin.so");
    nuqSession session = nullptr;
    nuqVersion version;
    version.Version = 0x00010000;
    ASSERT_EQ(NuqInit(static_cast<nuqIMPL>(0x304), &version, &session), 0);
    NUQ_DISP_HANDLE *h = Nuq::HandleOf(session);
    EXPECT_NE(h->callPlugsTable[1], nullptr);
    nuqPluginUID uid = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    const char path[] = "C:\\Windows\\System32\\testplugin.dll";
    // The version asked for is a minimum: the library reports 3, so 2 and 3 are accepted and 4 is
    // refused.
    EXPECT_EQ(Nuq::LoadVideoPluginFromPath(session, &uid, 2, path, sizeof(path) - 1), 0);
    EXPECT_EQ(h->pluginFactory.Count(), 1u);
    // One plug-in per type: the runtime refuses a second of the same type, and the library is freed.
    EXPECT_EQ(Nuq::LoadVideoPluginFromPath(session, &uid, 2, path, sizeof(path) - 1), NUQ_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(h->pluginFactory.Count(), 1u);
    nuqPluginUID other = {{9}};
    EXPECT_EQ(Nuq::UnloadVideoPlugin(session, &other), NUQ_ERR_NOT_FOUND);
    // Unloading frees the place for this type, which lets the load near the end succeed again.
    EXPECT_EQ(Nuq::UnloadVideoPlugin(session, &uid), 0);
    EXPECT_EQ(h->pluginFactory.Count(), 0u);
    // The library reports version 3: a request for 4 is refused by the verification.
    EXPECT_EQ(Nuq::LoadVideoPluginFromPath(session, &uid, 4, path, sizeof(path) - 1), NUQ_ERR_UNKNOWN);
    // A plug-in still loaded when the session closes is unregistered and freed with it.
    EXPECT_EQ(Nuq::LoadVideoPluginFromPath(session, &uid, 3, path, sizeof(path) - 1), 0);
    EXPECT_EQ(NuqClose(session), 0);
}

} // namespace
