// The live-tuning transform initialised on the simulated camera with live tuning switched on, driven as a host
// tuning tool drives it: the live-tuning controller reloads the live-tuning folder's valid file and refuses a
// broken one, and the graph answers the sensor-mode and attribute queries.
#include "cipr/ka_cipr_dumpfile.h"
#include "ctrl3a/AdvCITuning.h"
#include "features/AdvCI3ALiveTune.h"
#include "mft/mftforlivetune.h"
#include "mft_simfixture.h"
#include "tests/mft/livetune_tool.h"

#include <fstream>

namespace
{
class LiveSimMft : public CMftforLivetune
{
  public:
    CAdvCI3A *Controller() const
    {
        return m_pCi3AObj;
    }
};

class LiveTuneSim : public SimInitTest
{
  protected:
    void SetUp() override
    {
        SimInitTest::SetUp();
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                                 L"SYSTEM\\CurrentControlSet\\Services\\OrvexSimCamera\\Parameters", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const DWORD on = 1;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, L"EnableLiveTuning", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&on), 4));
        RegCloseKey(key);
        live = new LiveSimMft();
        live->AddRef();
        folder = s_root / "c" / "ProgramData" / "Orvex" / "Camera" / "LiveTuning";
        // The live-tuning folder as the service makes it: only its own folders give files to read.
        ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x"));
    }
    void TearDown() override
    {
        live->Shutdown();
        live->Release();
        std::error_code ec;
        fs::remove_all(folder, ec);
        SimInitTest::TearDown();
    }
    HRESULT Call(ULONG id, ULONG flags, void *data, ULONG length, ULONG *returned = nullptr)
    {
        return LiveTuneTool(live).Call(id, flags, data, length, returned);
    }
    LiveSimMft *live = nullptr;
    fs::path folder;
};

TEST_F(LiveTuneSim, ToolReloadsTheLiveTuningFolderAndQueriesTheGraph)
{
    ASSERT_EQ(S_OK, live->InitializeTransform(m_attributes.Get()));
    auto *controller = dynamic_cast<CAdvCI3ALiveTune *>(live->Controller());
    ASSERT_NE(controller, nullptr) << "live tuning builds the live-tuning controller";

    // A control record with only word 0: the main controller reloads with keep flag 0, the mode becomes
    // 0xFFFFFFFF and the option 0.
    fs::copy_file(fs::path(ORVEX_BINARY_DIR) / "sim" / "data" / "tuning" / "SIMS4K_QHWX9001.cpf",
                  folder / "live-tuning.cpf", fs::copy_options::overwrite_existing);
    controller->SetLiveTuneMode(4);
    controller->SetLiveTuneOption(6);
    const CAdvCITuning *before = controller->GetTuning();
    UINT32 words[6] = {1, 0, 0, 0, 0, 0};
    ULONG returned = 0;
    EXPECT_EQ(Call(10, KSPROPERTY_TYPE_SET, words, 24, &returned), S_OK);
    EXPECT_EQ(returned, 24u);
    EXPECT_NE(controller->GetTuning(), before) << "the folder's tuning runs now";
    EXPECT_EQ(controller->GetLiveTuneMode(), -1);
    EXPECT_EQ(controller->GetLiveTuneOption(), 0u);

    // A broken file keeps the tuning that runs.
    const CAdvCITuning *reloaded = controller->GetTuning();
    std::ofstream(folder / "live-tuning.cpf", std::ios::binary | std::ios::trunc) << "not a tuning file";
    controller->SetLiveTuneMode(4);
    EXPECT_EQ(Call(10, KSPROPERTY_TYPE_SET, words, 24), E_FAIL);
    EXPECT_EQ(controller->GetTuning(), reloaded);
    EXPECT_EQ(controller->GetLiveTuneMode(), 4) << "a failed reload ends the request";

    UINT32 count = 0;
    EXPECT_EQ(Call(15, KSPROPERTY_TYPE_GET, &count, 4), E_INVALIDARG) << "no settings chosen before a stream";
    UINT32 dvs = 7;
    EXPECT_EQ(Call(16, KSPROPERTY_TYPE_GET, &dvs, 4), S_OK);
    EXPECT_LE(dvs, 1u);
    char paths[780] = {};
    EXPECT_EQ(Call(12, KSPROPERTY_TYPE_GET, paths, 780), S_OK);
    EXPECT_NE(std::string(paths + 260).find("graph_settings_SIMS4K_QHWX9001_DEFAULT.xml"), std::string::npos)
        << paths + 260;
    EXPECT_NE(std::string(paths + 520).find("graph_descriptor.xml"), std::string::npos) << paths + 520;
}
} // namespace
