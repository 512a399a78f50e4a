// The live-tuning transform as a host tuning tool drives it: the control record of id 10 (probe, short buffers,
// reload from the live-tuning folder with valid and broken files, mode and option), the stream information, the
// tuning-context paths, capture mode, version, sensor modes, attribute query and dump switch, the buffer checks of
// every id, the ids outside the set, the pending drops and the two stream-configuration hooks.
#include "cipr/ka_cipr_dumpfile.h"
#include "cipr/ka_cipr_file.h"
#include "common/RegistrySettings.h"
#include "ctrl3a/CpfStore.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCI3ALiveTune.h"
#include "features/AdvCIFeatures.h"
#include "mft/mftforlivetune.h"
#include "tests/mft/livetune_tool.h"
#include "ulo/core/ka_ulo.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr HRESULT kMoreData = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
constexpr ULONG kGet = KSPROPERTY_TYPE_GET, kSet = KSPROPERTY_TYPE_SET;

// The transform with its 3A controller and stream configuration reachable, counting the calls of its hook.
class ToolMft : public CMftforLivetune
{
  public:
    using CMultipinMft::m_pCi3AObj;
    using CMultipinMft::m_pendingStreamConfig;
    using CMultipinMft::m_szGraphDescriptorPath;
    using CMultipinMft::m_szGraphSettingsPath;
    STDMETHODIMP HandleLiveTuneProperty(PKSPROPERTY p, ULONG pl, LPVOID d, ULONG dl, ULONG *r) override
    {
        ++hookCalls;
        return CMftforLivetune::HandleLiveTuneProperty(p, pl, d, dl, r);
    }
    int hookCalls = 0;
};

class LiveTuneTransform : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("orvex_mft_livetune_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "c");
        OrvexSetSysRoot(root.c_str());
        folder = root / "c" / "ProgramData" / "Orvex" / "Camera" / "LiveTuning";
        mft = new ToolMft();
        mft->AddRef();
        CAdvCISensorInfo info = {};
        std::memcpy(info.sensorName, "SIMS4K", 6);
        std::memcpy(info.moduleString, "QHWX9001", 8);
        std::memcpy(info.tuningVariant, "DEFAULT", 7);
        controller = std::make_unique<CAdvCI3ALiveTune>(nullptr, &info, nullptr, nullptr);
        mft->m_pCi3AObj = controller.get();
        tool = std::make_unique<LiveTuneTool>(static_cast<IMFDeviceTransform2 *>(mft));
    }
    void TearDown() override
    {
        mft->m_pCi3AObj = nullptr;
        mft->Release();
        controller.reset();
        g_liveTuneDumpSwitch = 0;
        g_liveTuneCaptureMode = 0;
        OrvexSetSysRoot(nullptr);
        fs::remove_all(root);
    }
    // The live-tuning folder as the service makes it: only its own folders give files to read.
    static void MakeFolder()
    {
        ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x"));
    }
    void PlaceTuning(const fs::path &from)
    {
        MakeFolder();
        fs::copy_file(from, folder / "live-tuning.cpf", fs::copy_options::overwrite_existing);
    }
    UINT32 *Config()
    {
        return reinterpret_cast<UINT32 *>(&mft->m_pendingStreamConfig);
    }
    fs::path root, folder;
    ToolMft *mft = nullptr;
    std::unique_ptr<CAdvCI3ALiveTune> controller;
    std::unique_ptr<LiveTuneTool> tool;
};

TEST_F(LiveTuneTransform, ControlRecordProbeAndShortBuffers)
{
    struct Row
    {
        ULONG length;
        bool data;
        HRESULT hr;
        ULONG returned;
    };
    UINT32 record[7] = {};
    for (const Row &r : {Row{0, true, kMoreData, 24}, Row{1, true, kMoreData, 24}, Row{23, true, kMoreData, 24},
                         Row{24, false, S_OK, 0}, Row{24, true, S_OK, 24}, Row{28, true, S_OK, 24}})
    {
        SCOPED_TRACE(testing::Message() << "length " << r.length << (r.data ? "" : " null"));
        ULONG returned = 0xDEAD;
        EXPECT_EQ(tool->Call(10, kGet, r.data ? record : nullptr, r.length, &returned), r.hr);
        EXPECT_EQ(returned, r.returned);
    }
    mft->m_pCi3AObj = nullptr;
    ULONG returned = 0xDEAD;
    EXPECT_EQ(tool->Call(10, kSet, record, 24, &returned), S_OK) << "no controller: traced only";
    EXPECT_EQ(returned, 0u);
}

TEST_F(LiveTuneTransform, ControlRecordSetsModeAndOptionInOrder)
{
    struct Row
    {
        const char *what;
        UINT32 words[6];
        ULONG flags;
        HRESULT hr;
        INT32 mode;
        UINT32 option;
    };
    for (const Row &r : {Row{"mode given", {0, 0, 1, 5, 9, 0}, kSet, S_OK, 5, 9},
                         Row{"no mode: 0xFFFFFFFF", {0, 0, 0, 5, 4, 0}, kSet, S_OK, -1, 4},
                         Row{"IR word without RGB-IR: main controller", {0, 0, 1, 6, 1, 1}, kSet, S_OK, 6, 1},
                         Row{"NVM re-read fails: nothing after it", {0, 1, 1, 7, 8, 0}, kSet, E_FAIL, 6, 1},
                         Row{"reload without a file fails", {1, 0, 1, 7, 8, 0}, kSet, E_FAIL, 6, 1},
                         Row{"neither GET nor SET", {0, 0, 1, 7, 8, 0}, 0, E_INVALIDARG, 6, 1}})
    {
        SCOPED_TRACE(r.what);
        UINT32 words[6];
        std::memcpy(words, r.words, sizeof(words));
        ULONG returned = 0;
        EXPECT_EQ(tool->Call(10, r.flags, words, 24, &returned), r.hr);
        EXPECT_EQ(controller->GetLiveTuneMode(), r.mode);
        EXPECT_EQ(controller->GetLiveTuneOption(), r.option);
        EXPECT_EQ(returned, r.hr == S_OK ? 24u : 0u);
    }
    UINT32 words[6] = {};
    ULONG returned = 0;
    ASSERT_EQ(tool->Call(10, kGet, words, 24, &returned), S_OK);
    EXPECT_EQ(words[3], 6u) << "GET answers the mode in word 3";
    EXPECT_EQ(returned, 24u);
}

// "VerifyRGBIRWithDravo" on in a registry of this process only, for the life of the object.
class RgbIrSetting
{
  public:
    RgbIrSetting()
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        Reload();
        wcscpy_s(g_RegistrySettingsKeyPath, MAX_PATH, kKey);
        RegistrySettings::CreateMachineKey(kKey);
        RegistrySettings::WriteMachineDword(kKey, L"VerifyRGBIRWithDravo", 1);
        Reload();
        RegistrySettings::Instance()->LoadAll();
    }
    ~RgbIrSetting()
    {
        Reload();
        OrvexRegReset();
        g_RegistrySettingsKeyPath[0] = L'\0';
    }

  private:
    static void Reload()
    {
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
    }
    static constexpr WCHAR kKey[] = L"SYSTEM\\CurrentControlSet\\Services\\OrvexCamera\\Parameters";
};

TEST_F(LiveTuneTransform, AReloadAimedAtTheCompanionReloadsTheCompanion)
{
    // A live-tuning controller of an RGB-IR camera: the sensor "DRAVOIN" with its verification switch on.
    RgbIrSetting rgbIr;
    CAdvCISensorInfo info = {};
    std::memcpy(info.sensorName, "DRAVOIN", 7);
    std::memcpy(info.moduleString, "QHWX9001", 8);
    std::memcpy(info.tuningVariant, "DEFAULT", 7);
    mft->m_pCi3AObj = nullptr;
    controller = std::make_unique<CAdvCI3ALiveTune>(nullptr, &info, nullptr, nullptr);
    mft->m_pCi3AObj = controller.get();
    ASSERT_TRUE(controller->IsRgbIrMode());
    controller->SetLiveTuneMode(3);
    UINT32 words[6] = {1, 0, 1, 5, 2, 1};
    ULONG returned = 0xDEAD;
    // No companion: the request ends with what it had, nothing after the reload is done.
    EXPECT_EQ(tool->Call(10, kSet, words, 24, &returned), S_OK);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(controller->GetLiveTuneMode(), 3);

    RegisterAdvCIFeatures();
    ASSERT_EQ(controller->CreateIrCompanion(), S_OK);
    CAdvCI3AIR *companion = controller->GetIrCompanion();
    ASSERT_NE(companion, nullptr);
    const CAdvCITuning *mainTuning = controller->GetTuning();
    // Without a live-tuning file the companion's reload fails and ends the request.
    EXPECT_EQ(tool->Call(10, kSet, words, 24, &returned), E_FAIL);
    EXPECT_EQ(companion->GetTuningContainer(), nullptr);
    EXPECT_EQ(controller->GetLiveTuneMode(), 3);

    // With the file the companion runs on it, the main controller's tuning stays, and the main controller takes
    // the mode and the option.
    PlaceTuning(ORVEX_BINARY_DIR "/sim/data/tuning/SIMS4K_QHWX9001.cpf");
    EXPECT_EQ(tool->Call(10, kSet, words, 24, &returned), S_OK);
    EXPECT_NE(companion->GetTuningContainer(), nullptr);
    EXPECT_TRUE(companion->HasUloHandle());
    EXPECT_EQ(controller->GetTuning(), mainTuning);
    EXPECT_EQ(controller->GetLiveTuneMode(), 5);
    EXPECT_EQ(controller->GetLiveTuneOption(), 2u);
    EXPECT_EQ(returned, 24u);

    controller->DestroyIrCompanion();
}

TEST_F(LiveTuneTransform, ReloadFromTheLiveTuningFolderWithValidAndBrokenFiles)
{
    const CAdvCITuning *before = controller->GetTuning();
    UINT32 words[6] = {1, 0, 0, 0, 0, 0};
    // Broken files leave the running tuning and the words after the reload untouched.
    for (const fs::path &broken : {fs::path(ORVEX_SOURCE_DIR "/tests/mft/data/live-tuning-broken.cpf")})
    {
        PlaceTuning(broken);
        EXPECT_EQ(tool->Call(10, kSet, words, 24), E_FAIL);
        EXPECT_EQ(controller->GetTuning(), before);
    }
    {
        // A valid file cut short is broken as well.
        std::ifstream in(ORVEX_BINARY_DIR "/sim/data/tuning/SIMS4K_QHWX9001.cpf", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 64u);
        MakeFolder();
        std::ofstream(folder / "live-tuning.cpf", std::ios::binary).write(bytes.data(), 64);
        EXPECT_EQ(tool->Call(10, kSet, words, 24), E_FAIL);
        EXPECT_EQ(controller->GetTuning(), before);
    }
    // A file elsewhere than the live-tuning folder is never taken.
    fs::remove(folder / "live-tuning.cpf");
    fs::copy_file(ORVEX_BINARY_DIR "/sim/data/tuning/SIMS4K_QHWX9001.cpf", root / "c" / "live-tuning.cpf");
    EXPECT_EQ(tool->Call(10, kSet, words, 24), E_FAIL);
    // The valid file: the controller's reload reads it (its instances need an initialised controller).
    PlaceTuning(ORVEX_BINARY_DIR "/sim/data/tuning/SIMS4K_QHWX9001.cpf");
    CpfStore *store = CAdvCI3ALiveTune::ReadCpfStore();
    EXPECT_NE(store, nullptr) << "the valid fixture is a tuning file";
    delete store;
}

TEST_F(LiveTuneTransform, EveryIdChecksItsBuffer)
{
    // Each id at its size and one byte short (the short buffer learns the size it needs, a probe of 0 bytes
    // alike), one byte long (taken by the records of 10 to 12, refused for the fixed-size values) and without a
    // buffer. Ids 15 and 16 have no graph-configuration manager here, so their GET at the size is refused.
    struct Row
    {
        ULONG id, size;
        bool longer;
        HRESULT atSize;
    };
    std::vector<BYTE> buffer(1000, 0);
    for (const Row &r : {Row{10, 24, true, S_OK}, Row{11, 116, true, S_OK}, Row{12, 780, true, S_OK},
                         Row{13, 4, false, S_OK}, Row{14, 260, false, S_OK}, Row{15, 4, false, E_INVALIDARG},
                         Row{16, 4, false, E_INVALIDARG}, Row{17, 4, false, S_OK}})
    {
        SCOPED_TRACE(testing::Message() << "id " << r.id);
        const auto call = [&](ULONG length, bool data, ULONG *returned) {
            *returned = 0xDEAD;
            return tool->Call(r.id, kGet, data ? buffer.data() : nullptr, length, returned);
        };
        ULONG returned = 0;
        EXPECT_EQ(call(r.size, true, &returned), r.atSize);
        EXPECT_EQ(returned, r.atSize == S_OK ? r.size : 0u);
        for (const ULONG shorter : {static_cast<ULONG>(r.size - 1), static_cast<ULONG>(0)})
        {
            EXPECT_EQ(call(shorter, true, &returned), kMoreData) << shorter;
            EXPECT_EQ(returned, r.size) << shorter;
        }
        EXPECT_EQ(call(r.size + 1, true, &returned), r.longer ? r.atSize : E_INVALIDARG);
        EXPECT_EQ(returned, r.longer && r.atSize == S_OK ? r.size : 0u);
        // Without a buffer only the control record answers, with nothing done.
        EXPECT_EQ(call(r.size, false, &returned), r.id == 10 ? S_OK : E_INVALIDARG);
        EXPECT_EQ(returned, 0u);
    }
    // A SET is checked as a GET is.
    ULONG returned = 0;
    UINT32 word = 1;
    EXPECT_EQ(tool->Call(17, kSet, &word, 3, &returned), kMoreData);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(g_liveTuneDumpSwitch.load(), 0u) << "a refused request changes nothing";
}

TEST_F(LiveTuneTransform, IdsOutsideTheSetAndOtherSets)
{
    UINT32 v = 0;
    for (ULONG id : {0ul, 9ul, 18ul, 0xFFFFFFFFul})
        EXPECT_EQ(tool->Word(id, kGet, &v), E_INVALIDARG) << id;
    KSPROPERTY other = {};
    other.Id = 11;
    other.Flags = kGet;
    ULONG returned = 0;
    IMFDeviceTransform2 *t = mft;
    EXPECT_EQ(t->HandleLiveTuneProperty(&other, sizeof(other), &v, 4, &returned), E_INVALIDARG);
    EXPECT_EQ(t->HandleLiveTuneProperty(nullptr, 0, &v, 4, &returned), E_INVALIDARG);
    other.Set = kLiveTuneSet;
    EXPECT_EQ(t->HandleLiveTuneProperty(&other, sizeof(other), &v, 4, nullptr), E_INVALIDARG);

    // Through the transform's property call: id 9 of the set goes to the driver, never to the hook.
    mft->hookCalls = 0;
    ComPtr<IKsControl> ks;
    ASSERT_EQ(mft->QueryInterface(IID_IKsControl, reinterpret_cast<void **>(ks.GetAddressOf())), S_OK);
    KSPROPERTY p = {};
    p.Set = kLiveTuneSet;
    p.Id = 9;
    p.Flags = kGet;
    ks->KsProperty(&p, sizeof(p), &v, 4, &returned);
    EXPECT_EQ(mft->hookCalls, 0);
    p.Id = 18;
    EXPECT_EQ(ks->KsProperty(&p, sizeof(p), &v, 4, &returned), E_INVALIDARG);
    EXPECT_EQ(mft->hookCalls, 1);
    p.Id = 17;
    EXPECT_EQ(ks->KsProperty(&p, sizeof(p), &v, 4, &returned), S_OK);
    EXPECT_EQ(mft->hookCalls, 2);
}

TEST_F(LiveTuneTransform, StreamInformationOfTheLastConfiguration)
{
    BYTE info[116];
    std::memset(info, 0xAB, sizeof(info));
    ULONG returned = 0;
    ASSERT_EQ(tool->Call(11, kGet, info, 116, &returned), S_OK);
    EXPECT_EQ(std::count(info, info + 116, 0), 116) << "zero until the first configuration";
    UINT32 *c = Config();
    c[0] = 0;
    c[20 / 4] = 30;
    mft->OnStreamConfigured();
    ASSERT_EQ(tool->Call(11, kGet, info, 116, &returned), S_OK);
    EXPECT_EQ(std::count(info, info + 116, 0), 116) << "a configuration whose first word is 0 changes nothing";

    c[0] = 2;
    c[32 / 4] = 11;
    c[12 / 4] = 12;
    for (UINT32 i = 0; i < 4; ++i)
        c[296 / 4 + i] = 100 + i;
    c[236 / 4] = 236;
    c[20 / 4] = 30;
    const UINT32 sizes[5][3] = {{1920, 1080, 21}, {0, 720, 22}, {1280, 720, 23}, {640, 0, 24}, {4096, 3072, 25}};
    for (UINT32 k = 0; k < 5; ++k)
    {
        c[(72 + 32 * k) / 4] = sizes[k][0];
        c[(76 + 32 * k) / 4] = sizes[k][1];
        c[(88 + 32 * k) / 4] = sizes[k][2];
    }
    mft->OnStreamConfigured();
    UINT32 words[29] = {};
    ASSERT_EQ(tool->Call(11, kGet, words, 116, &returned), S_OK);
    EXPECT_EQ(returned, 116u);
    const UINT32 head[9] = {11, 12, 3, 100, 101, 102, 103, 236, 30};
    for (UINT32 i = 0; i < 9; ++i)
        EXPECT_EQ(words[i], head[i]) << "word " << i;
    for (UINT32 k = 0; k < 5; ++k)
    {
        EXPECT_EQ(words[9 + 4 * k], sizes[k][0]);
        EXPECT_EQ(words[10 + 4 * k], sizes[k][1]);
        EXPECT_EQ(words[11 + 4 * k], sizes[k][2]);
        EXPECT_EQ(words[12 + 4 * k], k);
    }
    EXPECT_EQ(tool->Call(11, kSet, words, 116, &returned), S_OK) << "SET changes nothing";
}

TEST_F(LiveTuneTransform, TuningContextPathsAreBoundedAndTerminated)
{
    std::memset(mft->m_szGraphSettingsPath, 'S', MAX_PATH - 1);
    std::strcpy(mft->m_szGraphDescriptorPath, "c:\\graph\\descriptor.xml");
    char paths[780];
    std::memset(paths, 'x', sizeof(paths));
    ULONG returned = 0;
    ASSERT_EQ(tool->Call(12, kGet, paths, 780, &returned), S_OK);
    EXPECT_EQ(returned, 780u);
    const std::string tuning(paths, strnlen(paths, 260));
    ASSERT_LT(tuning.size(), 260u);
    const std::string file = std::string(ka_cipr_module_folder()) + "SIMS4K_QHWX9001.cpf";
    EXPECT_EQ(tuning, file) << "the module's folder and the tuning name of the sensor information";
    EXPECT_EQ(strnlen(paths + 260, 260), 259u) << "the longest settings path, terminated";
    EXPECT_STREQ(paths + 520, "c:\\graph\\descriptor.xml");

    // Without a controller the caller's bytes stay and the size is still reported.
    mft->m_pCi3AObj = nullptr;
    std::memset(paths, 'x', sizeof(paths));
    ASSERT_EQ(tool->Call(12, kGet, paths, 780, &returned), S_OK);
    EXPECT_EQ(returned, 780u);
    EXPECT_EQ(std::count(paths, paths + 780, 'x'), 780);
}

TEST_F(LiveTuneTransform, CaptureModeVersionAndDumpSwitch)
{
    struct Row
    {
        UINT32 request, word;
    };
    for (const Row &r : {Row{7, 2}, Row{0, 0}, Row{1, 2}, Row{0xFFFFFFFF, 2}})
    {
        UINT32 v = r.request;
        EXPECT_EQ(tool->Word(13, kSet, &v), S_OK);
        EXPECT_EQ(controller->GetCaptureModeWord(), r.word) << r.request;
        UINT32 got = 5;
        EXPECT_EQ(tool->Word(13, kGet, &got), S_OK);
        EXPECT_EQ(got, r.request);
    }
    mft->m_pCi3AObj = nullptr;
    UINT32 v = 3;
    EXPECT_EQ(tool->Word(13, kSet, &v), E_INVALIDARG);
    EXPECT_EQ(g_liveTuneCaptureMode.load(), 3u) << "the request stays stored";
    mft->m_pCi3AObj = controller.get();

    char version[260];
    std::memset(version, 'v', sizeof(version));
    ASSERT_EQ(tool->Call(14, kGet, version, 260), S_OK);
    EXPECT_STREQ(version, ka_ulo_get_version());

    v = 1;
    EXPECT_EQ(tool->Word(17, kSet, &v), S_OK);
    EXPECT_EQ(g_liveTuneDumpSwitch.load(), 1u);
    UINT32 got = 0;
    EXPECT_EQ(tool->Word(17, kGet, &got), S_OK);
    EXPECT_EQ(got, 1u);
    v = 0;
    EXPECT_EQ(tool->Word(17, 0, &v), S_OK) << "neither flag: nothing changes";
    EXPECT_EQ(g_liveTuneDumpSwitch.load(), 1u);
    // The switch is a frame count: an application cannot leave the dumps running for ever.
    for (const UINT32 asked : {kLiveTuneDumpFrameLimit, kLiveTuneDumpFrameLimit + 1, 0xFFFFFFFFu})
    {
        v = asked;
        EXPECT_EQ(tool->Word(17, kSet, &v), S_OK);
        EXPECT_EQ(tool->Word(17, kGet, &got), S_OK);
        EXPECT_EQ(got, kLiveTuneDumpFrameLimit) << asked;
    }
}

TEST_F(LiveTuneTransform, PendingDropsAreConsumedOneAFrame)
{
    controller->SetPendingDropCounter(2);
    IMFDeviceTransform2 *t = mft;
    std::vector<UINT32> answers;
    for (int i = 0; i < 3; ++i)
    {
        UINT32 drop = 0;
        EXPECT_EQ(t->ShouldDropFrame(&drop), S_OK);
        answers.push_back(drop);
    }
    EXPECT_EQ(answers, (std::vector<UINT32>{1, 1, 0}));
    EXPECT_EQ(*controller->GetPendingDropCounter(), 0);
    EXPECT_EQ(t->ShouldDropFrame(nullptr), S_OK);
    mft->m_pCi3AObj = nullptr;
    UINT32 drop = 7;
    EXPECT_EQ(t->ShouldDropFrame(&drop), S_OK);
    EXPECT_EQ(drop, 7u) << "no controller: the caller's value stays";
}

TEST_F(LiveTuneTransform, CreateFunction)
{
    EXPECT_EQ(CreateLiveTuneMftInstance(IID_IMFDeviceTransform, nullptr), E_POINTER);
    IMFDeviceTransform *transform = nullptr;
    ASSERT_EQ(CreateLiveTuneMftInstance(IID_IMFDeviceTransform, reinterpret_cast<void **>(&transform)), S_OK);
    ASSERT_NE(transform, nullptr);
    transform->Release();
    void *none = reinterpret_cast<void *>(1);
    EXPECT_EQ(CreateLiveTuneMftInstance(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}
} // namespace
