/*
 * Checks how tuning files are located, opened and split into parts, and how the controller picks
 * them for a sensor. LoadTuningFile joins folder and name, reads the .cpf and, where that gives no
 * usable blob, a .ulob companion; the resulting CpfStore then yields the blob, the record set and
 * the driver table. The controller tests sit one level higher: the sensor record, module words and
 * settings form a file name, the named file is loaded, and a tuning object is made from it. Files
 * come from the simulation's data folder or are built in temporary folders.
 */
#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/CpfStore.h"
#include "ctrl3a/KernelSet.h"
#include "ispctl/ka_isp_vyr_context.h"

#include "common/RegistrySettings.h"
#include "ctrl3a_test_support.h"
#include "sim/tuningfiles/sim_tuningfiles.h"

#include <platform/crt.h>
#include <platform/registry.h>
#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// The trailing slash is needed: folder and name are joined as they stand, with no separator added,
// as the path checks below show.
const std::string kFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";

struct StoreDeleter
{
    void operator()(CpfStore *s) const
    {
        delete s;
    }
};
using Store = std::unique_ptr<CpfStore, StoreDeleter>;

// Wraps LoadTuningFile so that the returned store is deleted with the handle. A failed load gives
// an empty handle, and the status, 0 or -1, is passed on when the caller asks for it.
Store Load(const std::string &folder, const std::string &name, int *result = nullptr)
{
    CpfStore *store = nullptr;
    const int r = LoadTuningFile(folder.c_str(), name.c_str(), &store);
    if (result != nullptr)
        *result = r;
    return Store(store);
}

std::string Narrow(const WCHAR *w)
{
    return OrvexWideToUtf8(w);
}

// Describes a sensor whose file name is SIMS4K_QHWX9001. The variant DEFAULT adds nothing to that
// name for a single module, and all fields not set here are zero, which switches off the other
// name suffixes.
CAdvCISensorInfo SimSensor(const char *variant = "DEFAULT")
{
    CAdvCISensorInfo info = {};
    strcpy_s(info.sensorName, sizeof(info.sensorName), "SIMS4K");
    strcpy_s(info.moduleString, sizeof(info.moduleString), "QHWX9001");
    strcpy_s(info.tuningVariant, sizeof(info.tuningVariant), variant);
    return info;
}

// A small controller with no driver behind it. The setters supply the module words that file
// naming and loading read, so they have to be called before those steps. MainFile and SecondFile
// show both loaded files, while GetTuningFile gives the one in use.
class TestController : public CAdvCI3ABase
{
  public:
    explicit TestController(const CAdvCISensorInfo &info) : CAdvCI3ABase(nullptr, &info, nullptr)
    {
    }
    HANDLE GetEvent(UINT32) override
    {
        return nullptr;
    }
    void SetRotation(UINT32 word)
    {
        m_moduleRotation = word;
    }
    void SetDualModule(UINT32 word)
    {
        m_dualModuleWord = word;
    }
    CpfStore *MainFile() const
    {
        return m_mainTuningFile;
    }
    CpfStore *SecondFile() const
    {
        return m_secondTuningFile;
    }
    UINT32 *Config()
    {
        return m_currentConfig;
    }
};

// Reads all three parts of the complete module file. The expected modes come from
// sim::SimTuningModes(), so a change to that generator moves the expectation along with it,
// whereas the other numbers are written out here.
TEST(TuningFiles, TheModuleFileCarriesBlobRecordSetAndTable)
{
    Store store = Load(kFolder, "SIMS4K_QHWX9001");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Narrow(store->m_cpfPath), kFolder + "SIMS4K_QHWX9001.cpf");
    EXPECT_EQ(Narrow(store->m_ulobPath), kFolder + "SIMS4K_QHWX9001.ulob");
    ka_binary_data *blob = GetTuningFileBlob(store.get());
    ASSERT_NE(blob, nullptr);
    // Makes sure there are enough bytes before the tag is compared. The blob of this file begins
    // with CPFF, unlike the plain ULOB blobs in the tests below.
    ASSERT_GE(blob->size, 24u);
    EXPECT_EQ(memcmp(blob->data, "CPFF", 4), 0);
    // One entry for the one file that was needed. When the companion supplies the blob, the next
    // test finds two.
    EXPECT_EQ(store->m_statStore.size(), 1u);
    EXPECT_EQ(store->m_statStore[0].lastAccessTime.dwLowDateTime, 0u);

    const TuningRecordSet *records = GetTuningFileRecords(store.get());
    ASSERT_NE(records, nullptr);
    // 0x3FD has bits 0 and 2 to 9 set, while bit 1 stays clear.
    EXPECT_EQ(records->kindsMask, 0x3FDu);
    EXPECT_EQ(records->node105[0], 4096u);
    EXPECT_EQ(records->node106[0], 30u);
    EXPECT_EQ(records->node106[1], 60u); // 60.5 truncated
    EXPECT_EQ(records->node109[1], 66u);
    // The counts are asserted before the arrays are indexed, so a short record set stops the test
    // instead of reading entries that were never filled.
    ASSERT_EQ(records->node111Count, 2);
    EXPECT_FLOAT_EQ(records->node111[0].child25to29[0], 1.5f);
    EXPECT_FLOAT_EQ(records->node111[0].child25to29[4], 0.25f);
    EXPECT_EQ(records->node111[1].child31, 6u);
    EXPECT_EQ(records->node112, 9u);
    ASSERT_EQ(records->node113Count, 2u);
    EXPECT_EQ(records->node113[0].child32, 80u);
    // A value above the limit is stored as 0, not clamped to the limit, and its entry is kept: the
    // count is still 2.
    EXPECT_EQ(records->node113[1].child32, 0u); // 101 is above the limit
    const auto modes = sim::SimTuningModes();
    ASSERT_EQ(records->modeCount, modes.size());
    for (size_t i = 0; i < modes.size(); ++i)
    {
        EXPECT_EQ(records->modes[i].recordKey, modes[i].recordKey);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(records->modes[i].values[k], modes[i].keys[k]);
    }

    const TuningDriverTable *table = GetTuningFileTable(store.get());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->firstCount, 3u);
    ASSERT_EQ(table->secondCount, 2u);
    EXPECT_EQ(table->first[2].second, 30u);
    EXPECT_EQ(table->second[1].first, 5u);
}

// Covers two ways to end up with a blob and nothing else. A .cpf that holds a ULOB directly has no
// record list to search, so the records and the table are null. Callers must therefore expect null
// from those two getters even after a successful load.
TEST(TuningFiles, UlobOnlyAndCompanionFiles)
{
    Store ulob = Load(kFolder, "SIMS4K_QHWX9001_ulob");
    ASSERT_NE(ulob, nullptr);
    EXPECT_EQ(memcmp(GetTuningFileBlob(ulob.get())->data, "ULOB", 4), 0);
    EXPECT_EQ(GetTuningFileRecords(ulob.get()), nullptr);
    EXPECT_EQ(GetTuningFileTable(ulob.get()), nullptr);

    // A "CPFF" with a wrong checksum is neither a tuning file nor a tuning blob: the companion supplies the blob,
    // and there is no tree or table.
    Store companion = Load(kFolder, "SIMS4K_QHWX9001_companion");
    ASSERT_NE(companion, nullptr);
    ka_binary_data *blob = GetTuningFileBlob(companion.get());
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(memcmp(blob->data, "ULOB", 4), 0);
    // The whole .ulob file becomes the blob, so the sizes agree without any header being taken
    // off.
    EXPECT_EQ(blob->size, std::filesystem::file_size(kFolder + "SIMS4K_QHWX9001_companion.ulob"));
    // Both files were consulted here, the .cpf and then its companion, and each leaves an entry.
    EXPECT_EQ(companion->m_statStore.size(), 2u);
    EXPECT_EQ(GetTuningFileRecords(companion.get()), nullptr);
    EXPECT_EQ(GetTuningFileTable(companion.get()), nullptr);
}

// Separates damage that stops the load from damage that costs a single part. A bad offset or count
// in the tree loses the records but keeps the table, and the reverse holds for a bad table. In
// bad_checksum nothing can be loaded, while the wrong checksum in the test above was made good by
// the companion.
TEST(TuningFiles, DamagedFilesAreRefused)
{
    struct Case
    {
        const char *name;
        bool loads;
        bool records;
        bool table;
    } cases[] = {
        {"bad_checksum", false, false, false},  {"truncated_record", false, false, false},
        {"size_zero", false, false, false},     {"offsets_past_end", true, false, true},
        {"counts_past_end", true, false, true}, {"table_past_end", true, true, false},
        {"repeated_tag", true, true, true},     {"zero_record", true, false, false},
        {"no_such_file", false, false, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        int result = 0;
        Store store = Load(kFolder + "corrupt/", c.name, &result);
        EXPECT_EQ(result, c.loads ? 0 : -1);
        EXPECT_EQ(store != nullptr, c.loads);
        // Without a store there is nothing to hand to the getters, so the refused files end here.
        if (store == nullptr)
            continue;
        EXPECT_EQ(GetTuningFileRecords(store.get()) != nullptr, c.records);
        EXPECT_EQ(GetTuningFileTable(store.get()) != nullptr, c.table);
    }
    EXPECT_EQ(LoadTuningFile(kFolder.c_str(), nullptr, nullptr), -1);
    // Starts as a non-null marker to show that a failed call clears the output. A caller that
    // looks at the pointer alone thus never takes an old value for a loaded store.
    CpfStore *store = reinterpret_cast<CpfStore *>(1);
    EXPECT_EQ(LoadTuningFile(kFolder.c_str(), nullptr, &store), -1);
    EXPECT_EQ(store, nullptr);
}

// Each part of a tuning file is found by its own record search: a record list that breaks after a part's
// record still gives that part; the tuning blob then comes from the companion when its own search failed.
TEST(TuningFiles, EachPartIsSearchedOnItsOwn)
{
    const std::vector<uint8_t> halb = sim::BuildSimHalb(sim::SimTuningModes());
    const std::vector<uint8_t> drvb = sim::BuildSimDrvb();
    // The two blobs are built with different first arguments so that the byte comparison below can
    // tell which one the loader chose.
    const std::vector<uint8_t> blob = sim::BuildSimTuningUlob(0, 0);
    const std::vector<uint8_t> companion = sim::BuildSimTuningUlob(1, 0);
    // A record whose size runs past the end of the file.
    const uint8_t broken[8] = {0xF0, 0xFF, 0xFF, 0x7F, 2, 0, 9, 0};
    enum Part
    {
        kBlob,
        kTree,
        kTable,
        kBroken
    };
    struct Case
    {
        const char *name;
        std::vector<Part> records;
        bool ownBlob; // the tuning blob is the file's own record (else the companion)
        bool tree, table;
    } const cases[] = {
        {"tree, table, then a broken record", {kTree, kTable, kBroken}, false, true, true},
        {"tree, a broken record, table", {kTree, kBroken, kTable}, false, true, false},
        {"table, a broken record, tree", {kTable, kBroken, kTree}, false, false, true},
        {"blob, then a broken record", {kBlob, kBroken, kTree, kTable}, true, false, false},
        {"table, tree, blob", {kTable, kTree, kBlob}, true, true, true},
        {"broken first", {kBroken, kBlob, kTree, kTable}, false, false, false},
    };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ctrl3a_parts_" + std::to_string(reinterpret_cast<uintptr_t>(&cases)));
    std::filesystem::create_directories(dir);
    {
        // Written once, ahead of the loop, and shared by all cases, while parts.cpf is written
        // anew for each. The block closes the stream so that the loader sees the complete file.
        std::ofstream out(dir / "parts.ulob", std::ios::binary);
        out.write(reinterpret_cast<const char *>(companion.data()), static_cast<std::streamsize>(companion.size()));
    }
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::TuningBlobWriter cpf("CPFF");
        for (Part part : c.records)
        {
            // The first argument is the record type each search looks for: 1 for the blob, 3 for
            // the tree and 2 for the table. The broken record goes in raw, without the writer's
            // own header in front of it.
            if (part == kBlob)
                cpf.AddRecord(1, 2, blob);
            else if (part == kTree)
                cpf.AddRecord(3, 2, halb);
            else if (part == kTable)
                cpf.AddRecord(2, 2, drvb);
            else
                cpf.AddRaw(broken);
        }
        const std::vector<uint8_t> file = cpf.Finish();
        {
            std::ofstream out(dir / "parts.cpf", std::ios::binary);
            out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        int result = -2;
        Store store = Load(dir.string() + "/", "parts", &result);
        ASSERT_EQ(result, 0);
        ASSERT_NE(store, nullptr);
        const ka_binary_data *tuning = GetTuningFileBlob(store.get());
        ASSERT_NE(tuning, nullptr);
        // Size is compared before content, so memcmp never reads past the shorter of the two
        // blobs.
        const std::vector<uint8_t> &expected = c.ownBlob ? blob : companion;
        ASSERT_EQ(tuning->size, expected.size());
        EXPECT_EQ(memcmp(tuning->data, expected.data(), expected.size()), 0);
        EXPECT_EQ(GetTuningFileRecords(store.get()) != nullptr, c.tree);
        EXPECT_EQ(GetTuningFileTable(store.get()) != nullptr, c.table);
    }
    // The error-code form doesn't throw, so a folder that can't be removed doesn't fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Provides an empty folder in which a test decides the file names. m_folder carries the trailing
// slash that the loader's plain joining needs, while m_dir is used for direct file access.
class TuningPathTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("ctrl3a_paths_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(m_dir);
        m_folder = m_dir.string() + "/";
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // Copies a known loadable file under the given name, so that whether a load succeeds depends
    // on the path rules and not on the content.
    void Write(const std::string &name)
    {
        std::ifstream in(kFolder + "SIMS4K_QHWX9001_ulob.cpf", std::ios::binary);
        std::ofstream out(m_dir / name, std::ios::binary);
        out << in.rdbuf();
    }
    std::filesystem::path m_dir;
    std::string m_folder;
};

// A name without an extension gets .cpf for the main path and .ulob for the companion. Names
// ending in .cpf or .CPF are used unchanged, and so is the four-character abcd, which has no dot
// at all; both paths are then the same file. For sensor_module no .ulob exists in the folder, yet
// its path is still recorded.
TEST_F(TuningPathTest, ExtensionRules)
{
    struct Case
    {
        const char *name;
        const char *file;
        const char *cpf;
        const char *ulob;
    } cases[] = {
        {"sensor_module", "sensor_module.cpf", "sensor_module.cpf", "sensor_module.ulob"},
        {"ab.cpf", "ab.cpf", "ab.cpf", "ab.cpf"},
        {"abcd", "abcd", "abcd", "abcd"},
        {"module.CPF", "module.CPF", "module.CPF", "module.CPF"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Write(c.file);
        Store store = Load(m_folder, c.name);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(Narrow(store->m_cpfPath), m_folder + c.cpf);
        EXPECT_EQ(Narrow(store->m_ulobPath), m_folder + c.ulob);
    }
    // A path that does not fit 260 characters is refused, not cut; so is a folder too long to convert, which
    // would otherwise leave the bare name.
    EXPECT_EQ(Load(m_folder, std::string(300, 'x')), nullptr);
    Write("sensor_module2.cpf");
    EXPECT_EQ(Load(std::string(300, '/'), "sensor_module2"), nullptr);
    EXPECT_EQ(Load(m_folder + std::string(200, 'y') + "/", "sensor_module2"), nullptr);
}

// The terminator counts towards the capacity. Eight characters need nine places, so the call
// returns 0 and leaves the buffer as it was, with the question mark still in front. Seven
// characters and the terminator fill the eight places exactly and give 1, which is a success flag
// and not a length.
TEST(TuningFiles, ConvertAnsiToWide)
{
    WCHAR wide[8] = {L'?'};
    EXPECT_EQ(ConvertAnsiToWide("abcdefgh", wide, 8), 0);
    EXPECT_EQ(wide[0], L'?');
    EXPECT_EQ(ConvertAnsiToWide("abcdefg", wide, 8), 1);
    EXPECT_STREQ(wide, L"abcdefg");
}

// Lists which sensor fields add to the name and in what order. The 180 mark follows the module
// string directly and needs both orientation 4 and rotation 1; either condition alone leaves the
// name unchanged. The variant comes next and the PDAF suffix last, so VAR with type 3 gives
// SIMS4K_QHWX9001_VAR_PDAF_MD_T3.
TEST(TuningFiles, FileNameForms)
{
    // Drops settings that another test may have left behind, because the SVE and RGB-IR suffixes
    // depend on them.
    RegistrySettings::ResetTable();
    struct Case
    {
        const char *variant;
        UINT8 kind;
        UINT8 sensorClass;
        UINT8 orientation;
        UINT32 pdaf;
        UINT32 rotation;
        const char *expected;
    } cases[] = {
        {"DEFAULT", 0, 0, 0, 0, 0, "SIMS4K_QHWX9001"},
        // The SVE pipe is on by default; the RGB-IR check needs its switch.
        {"DEFAULT", 10, 5, 0, 0, 0, "SIMS4K_QHWX9001_SVE"},
        {"DEFAULT", 10, 4, 0, 0, 0, "SIMS4K_QHWX9001"},
        {"VAR", 0, 0, 0, 1, 0, "SIMS4K_QHWX9001_VAR_PDAF_T1"},
        {"VAR", 0, 0, 0, 2, 0, "SIMS4K_QHWX9001_VAR_PDAF_T2"},
        {"VAR", 0, 0, 0, 3, 0, "SIMS4K_QHWX9001_VAR_PDAF_MD_T3"},
        {"VAR", 0, 0, 0, 4, 0, "SIMS4K_QHWX9001_VAR_PDAF_DPC_T3"},
        {"VAR", 0, 0, 4, 0, 1, "SIMS4K_QHWX9001180_VAR"},
        {"VAR", 0, 0, 4, 0, 0, "SIMS4K_QHWX9001_VAR"},
        {"VAR", 0, 0, 3, 0, 1, "SIMS4K_QHWX9001_VAR"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.expected);
        CAdvCISensorInfo info = SimSensor(c.variant);
        info.cameraKind = c.kind;
        info.sensorClass = c.sensorClass;
        info.orientationVariant = c.orientation;
        info.pdafType = c.pdaf;
        TestController controller(info);
        controller.SetRotation(c.rotation);
        char name[kTuningFileNameLength];
        ASSERT_EQ(controller.GetTuningFileName(&info, name), S_OK);
        EXPECT_STREQ(name, c.expected);
    }
    // A module string that fills its whole field still gives a bounded name.
    CAdvCISensorInfo info = SimSensor("V");
    // Leaves the module string without a terminator, so its reader has to stop at the end of the
    // field. The variant is cut to 60 characters by the zeros written at offset 60. The name is
    // then 6 + 1 + 64 + 1 + 60 = 132 characters long, which must fit kTuningFileNameLength
    // together with its terminator.
    memset(info.moduleString, 'M', sizeof(info.moduleString));
    memset(info.tuningVariant, 'V', sizeof(info.tuningVariant));
    memset(info.tuningVariant + 60, 0, 4);
    TestController controller(info);
    char name[kTuningFileNameLength];
    EXPECT_EQ(controller.GetTuningFileName(&info, name), S_OK);
    EXPECT_EQ(strlen(name), 6 + 1 + 64 + 1 + 60u);
    EXPECT_EQ(controller.GetTuningFileName(nullptr, name), E_POINTER);
}

class TuningSettingsTest : public DeviceSettingsTest
{
  protected:
    // Reloads the settings first so that values stored with Set take effect, then asks a fresh
    // controller for the name. The buffer starts zeroed, so a failed call gives an empty text
    // rather than stray characters.
    std::string Name(UINT8 kind, UINT8 sensorClass)
    {
        Reload();
        CAdvCISensorInfo info = SimSensor();
        info.cameraKind = kind;
        info.sensorClass = sensorClass;
        TestController controller(info);
        char name[kTuningFileNameLength] = {};
        EXPECT_EQ(controller.GetTuningFileName(&info, name), S_OK);
        return name;
    }
};

// The settings add up within this test: the RGB-IR switch is still on when EnableMDPipe is set.
// The _rgbir suffix needs kind 10, class 4 and its switch, and kind 9 doesn't get it. Class 5 has
// the _SVE suffix without any setting and loses it once EnableMDPipe is 1.
TEST_F(TuningSettingsTest, RgbIrAndSveNamesFollowTheirSettings)
{
    EXPECT_EQ(Name(10, 4), "SIMS4K_QHWX9001");
    Set(L"VerifyRGBIRWithNonRealSensor", 1);
    EXPECT_EQ(Name(10, 4), "SIMS4K_QHWX9001_rgbir");
    EXPECT_EQ(Name(9, 4), "SIMS4K_QHWX9001");
    EXPECT_EQ(Name(10, 5), "SIMS4K_QHWX9001_SVE");
    Set(L"EnableMDPipe", 1);
    EXPECT_EQ(Name(10, 5), "SIMS4K_QHWX9001");
}

// Sends the controller to a chosen folder by setting the folder switch and the second tuning path.
// The folder must keep its trailing slash and fit 260 wide characters with the terminator.
CAdvCISensorInfo FolderSensor(const std::string &folder)
{
    CAdvCISensorInfo info = SimSensor();
    info.tuningFolderSwitch = 1;
    const std::wstring wide = OrvexUtf8ToWide(folder);
    wcscpy_s(info.tuningPath2, 260, wide.c_str());
    return info;
}

// Goes from sensor record to file to tuning object. A null file is not an error for
// CreateTuningObject: it returns S_OK with a null object, so callers have to test the pointer and
// not just the status. A null output pointer does give E_POINTER.
TEST(TuningFiles, ControllerLoadsItsTuningFileAndTuningObject)
{
    const CAdvCISensorInfo info = FolderSensor(kFolder);
    TestController controller(info);
    ASSERT_EQ(controller.LoadTuningFiles(&info), S_OK);
    ASSERT_NE(controller.GetTuningFile(), nullptr);
    EXPECT_EQ(Narrow(controller.GetTuningFile()->m_cpfPath), kFolder + "SIMS4K_QHWX9001.cpf");

    CAdvCITuning *tuning = nullptr;
    EXPECT_EQ(controller.CreateTuningObject(controller.GetTuningFile(), nullptr), E_POINTER);
    EXPECT_EQ(controller.CreateTuningObject(nullptr, &tuning), S_OK);
    EXPECT_EQ(tuning, nullptr);
    ASSERT_EQ(controller.CreateTuningObject(controller.GetTuningFile(), &tuning), S_OK);
    ASSERT_NE(tuning, nullptr);
    // The caller owns the tuning object. Being declared after the controller, it is destroyed
    // first, while the file it was made from is still loaded.
    std::unique_ptr<CAdvCITuning> owned(tuning);
    EXPECT_TRUE(tuning->IsContainerValid());
    // The start-up selection ran with an empty configuration: the default set, ISP record 0.
    EXPECT_EQ(tuning->GetQueryCount(), 1u);
    ASSERT_NE(tuning->GetIspRecord(), nullptr);
    EXPECT_NE(tuning->GetIspRecord()->data, nullptr);
    tuning->Unload();

    EXPECT_EQ(controller.LoadTuningFiles(nullptr), E_POINTER);
    // This folder holds no file with the sensor's name, so the load ends in E_FAIL, as opposed to
    // the E_POINTER for a missing record.
    const CAdvCISensorInfo missing = FolderSensor(kFolder + "corrupt/");
    EXPECT_EQ(controller.LoadTuningFiles(&missing), E_FAIL);
}

// The ISP tuning the controller selects holds a record for the tuning id each pipe's kernel set carries (the
// first live kernel's), the still pipe's with its own sharpening; no record answers an id past them.
TEST(TuningFiles, EveryKernelSetFindsItsRecordInTheModulesIspTuning)
{
    const CAdvCISensorInfo info = FolderSensor(kFolder);
    TestController controller(info);
    ASSERT_EQ(controller.LoadTuningFiles(&info), S_OK);
    CAdvCITuning *tuning = nullptr;
    ASSERT_EQ(controller.CreateTuningObject(controller.GetTuningFile(), &tuning), S_OK);
    ASSERT_NE(tuning, nullptr);
    std::unique_ptr<CAdvCITuning> owned(tuning);
    ASSERT_NE(tuning->GetIspRecord(), nullptr);
    // The context is created from the ISP record of the tuning object. It is declared after that
    // object's owner, so it is destroyed before the record it was given.
    std::unique_ptr<ka_isp_vyr_context, void (*)(ka_isp_vyr_context *)> context(
        ka_isp_vyr_create(tuning->GetIspRecord(), nullptr, 64, 48, 1, 0), ka_isp_vyr_destroy);
    ASSERT_NE(context, nullptr);

    // Fills the kernel set and returns the stream id of the first kernel that isn't disabled. A
    // set with no live kernel gives 0, which the two id checks below would report.
    const auto firstLiveId = [](CKernelSet &set) {
        set.Initialize(0);
        for (int32_t i = 0; i < set.GetKernelCount(); ++i)
            if (set.GetKernels()[i].enable != KA_ISP_VYR_KERNEL_DISABLED)
                return static_cast<uint32_t>(set.GetKernels()[i].stream_id);
        return 0u;
    };
    CVideoPipeKernelSet video;
    CStillPipeKernelSet still;
    const uint32_t videoId = firstLiveId(video), stillId = firstLiveId(still);
    EXPECT_EQ(stillId, 60000u);
    EXPECT_EQ(videoId, 60001u);
    constexpr uint32_t kSharpening = 27151;
    std::vector<uint8_t> sharpening[2];
    for (const uint32_t id : {stillId, videoId})
    {
        SCOPED_TRACE(id);
        ASSERT_EQ(ka_isp_vyr_collect_tuning_items(context.get(), id, 0), ka_err_none);
        const ka_isp_vyr_tuning_item_ref *ref = ka_isp_vyr_find_tuning_item(&context->tuning_items, kSharpening);
        ASSERT_NE(ref, nullptr);
        const ka_isp_vyr_tuning_item item = ka_isp_vyr_read_tuning_item(ref->header);
        // Six i32 values at each of the 3 x 2 gain and colour-temperature points.
        ASSERT_EQ(item.value_count * item.count_a * item.count_b, 36u);
        // Copies the 36 four-byte values, 144 bytes, out of the context. Both passes collect into
        // the same tuning_items list, so a reference kept from the first pass could not be relied
        // on after the second. The count check above must come first because this length is fixed.
        sharpening[id == stillId ? 0 : 1].assign(ref->values, ref->values + 4 * 36);
    }
    // Different bytes prove that each id led to a record of its own and not to one shared default.
    EXPECT_NE(sharpening[0], sharpening[1]);
    // An id without a record, here 60002, is reported as ka_err_corrupted, while a mode past the
    // last bank gives ka_err_argument below. The two codes let a caller tell which of the inputs
    // was wrong.
    EXPECT_EQ(ka_isp_vyr_collect_tuning_items(context.get(), videoId + 1, 0), ka_err_corrupted);
    // The still use case's tuning mode has a bank of its own; there is none past it.
    EXPECT_EQ(ka_isp_vyr_collect_tuning_items(context.get(), stillId, 1), ka_err_none);
    EXPECT_NE(ka_isp_vyr_find_tuning_item(&context->tuning_items, kSharpening), nullptr);
    EXPECT_EQ(ka_isp_vyr_collect_tuning_items(context.get(), stillId, 2), ka_err_argument);
}

// With a dual-module word set, the main and second files are both loaded whichever word is used;
// the word decides which of them GetTuningFile returns, 1 for main and 2 for second. The variant
// DEFAULT is written out in these names, unlike in the name of a single module.
TEST(TuningFiles, DualModuleFiles)
{
    const CAdvCISensorInfo info = FolderSensor(kFolder);
    for (UINT32 word : {1u, 2u})
    {
        SCOPED_TRACE(word);
        TestController controller(info);
        // The word has to be set before the load, since it decides which file names are tried.
        controller.SetDualModule(word);
        ASSERT_EQ(controller.LoadTuningFiles(&info), S_OK);
        ASSERT_NE(controller.MainFile(), nullptr);
        ASSERT_NE(controller.SecondFile(), nullptr);
        EXPECT_EQ(Narrow(controller.MainFile()->m_cpfPath), kFolder + "SIMS4K_QHWX9001_M_DEFAULT.cpf");
        EXPECT_EQ(Narrow(controller.SecondFile()->m_cpfPath), kFolder + "SIMS4K_QHWX9001_S_DEFAULT.cpf");
        EXPECT_EQ(controller.GetTuningFile(), word == 1 ? controller.MainFile() : controller.SecondFile());
    }
    TestController controller(FolderSensor(kFolder + "corrupt/"));
    // With neither dual file in the folder the load fails with E_FAIL, the same status as for a
    // missing single file.
    controller.SetDualModule(1);
    const CAdvCISensorInfo missing = FolderSensor(kFolder + "corrupt/");
    EXPECT_EQ(controller.LoadTuningFiles(&missing), E_FAIL);
}
} // namespace
