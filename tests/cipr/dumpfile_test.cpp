// Dump files and their folders as a local user would attack them: a dump folder replaced by a link, a link
// planted at a dump name, an existing file at it, and folders that must carry the service's rights.
#include "cipr/ka_cipr_dumpfile.h"
#include "cipr/ka_log.h"

#include <platform/files.h>
#include <platform/security.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/library_console.h"

namespace
{
namespace fs = std::filesystem;

class DumpFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("orvex_dumpfile_" + std::to_string(getpid()) + "_" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "c" / "ProgramData");
        fs::create_directories(m_root / "c" / "Users" / "attacker");
        OrvexSetSysRoot(m_root.c_str());
        // The first line of a process loads the log settings and prints their own lines: keep them out.
        ka_qmz_log(ka_qmz_log_error, "TEST", "log settings loaded");
    }
    void TearDown() override
    {
        OrvexSetSysRoot(nullptr);
        fs::remove_all(m_root);
    }
    fs::path Camera() const
    {
        return m_root / "c" / "ProgramData" / "Orvex" / "Camera";
    }
    fs::path Outside() const
    {
        return m_root / "c" / "Users" / "attacker";
    }
    // Writes one dump and tells what was logged.
    bool Dump(const char *path, bool append, std::string *log, const char *text = "frame")
    {
        LibraryConsole console;
        FILE *file = ka_cipr_dump_open(path, append);
        if (file != nullptr)
        {
            std::fputs(text, file);
            std::fclose(file);
        }
        *log = console.Take();
        return file != nullptr;
    }
    static std::string Read(const fs::path &path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path m_root;
};
} // namespace

TEST_F(DumpFiles, TheDumpFolderIsBelowTheCameraDataFolder)
{
    EXPECT_STREQ(ka_cipr_camera_data_folder(), "C:\\ProgramData\\Orvex\\Camera");
    EXPECT_STREQ(ka_cipr_dump_folder(), "C:\\ProgramData\\Orvex\\Camera\\dump");
    EXPECT_STREQ(ka_cipr_get_cache_path(), ka_cipr_dump_folder());
}

TEST_F(DumpFiles, FoldersAreMadeWithTheServiceDescriptor)
{
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\dump\\a.bin"));
    for (const char *folder :
         {"C:\\ProgramData\\Orvex", "C:\\ProgramData\\Orvex\\Camera", "C:\\ProgramData\\Orvex\\Camera\\dump"})
        EXPECT_TRUE(ka_cipr_folder_is_guarded(folder)) << folder;
    // A folder anyone made keeps its inherited rights and does not count.
    fs::create_directories(Camera() / "made_by_a_user");
    EXPECT_FALSE(ka_cipr_folder_is_guarded("C:\\ProgramData\\Orvex\\Camera\\made_by_a_user"));
    EXPECT_FALSE(ka_cipr_folder_is_guarded("C:\\ProgramData\\Orvex\\Camera\\missing"));
    EXPECT_FALSE(ka_cipr_folder_is_guarded(nullptr));
    // The path limit: 255 characters are taken, 256 are not.
    std::string path = "C:\\ProgramData\\Orvex\\Camera\\dump\\";
    const std::string limit = path + std::string(255 - path.size(), 'x');
    EXPECT_TRUE(ka_cipr_create_file_folders(limit.c_str()));
    EXPECT_FALSE(ka_cipr_create_file_folders((limit + "x").c_str()));
    EXPECT_FALSE(ka_cipr_create_file_folders("nofolder.bin"));
    EXPECT_FALSE(ka_cipr_create_file_folders(nullptr));
}

TEST_F(DumpFiles, ALinkedDumpFolderIsRefusedAndNothingIsWrittenOutside)
{
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\x"));
    fs::create_directory_symlink(Outside(), Camera() / "dump");
    std::string log;
    // Neither a folder is made through the link nor a file written behind it.
    EXPECT_FALSE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\dump\\stats\\s.bin"));
    EXPECT_FALSE(Dump("C:\\ProgramData\\Orvex\\Camera\\dump\\s.bin", false, &log));
    // A link is no folder of the service's: it is refused before anything is opened through it.
    EXPECT_NE(log.find("its folder is not the service's"), std::string::npos) << log;
    EXPECT_FALSE(Dump("C:\\ProgramData\\Orvex\\Camera\\dump\\s.bin", true, &log));
    EXPECT_TRUE(fs::is_empty(Outside()));
}

TEST_F(DumpFiles, ALinkOrAFileAtADumpNameIsNeverWrittenThrough)
{
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\dump\\x"));
    const fs::path target = Outside() / "important.txt";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, Camera() / "dump" / "planted.bin");
    fs::create_symlink(Outside() / "not_yet.txt", Camera() / "dump" / "dangling.bin");
    std::ofstream(Camera() / "dump" / "old.bin") << "old";
    const struct
    {
        const char *path;
        bool append;
        bool written;
    } cases[] = {
        {"C:\\ProgramData\\Orvex\\Camera\\dump\\planted.bin", false, false},
        {"C:\\ProgramData\\Orvex\\Camera\\dump\\planted.bin", true, false},
        {"C:\\ProgramData\\Orvex\\Camera\\dump\\dangling.bin", false, false},
        {"C:\\ProgramData\\Orvex\\Camera\\dump\\dangling.bin", true, false},
        {"C:\\ProgramData\\Orvex\\Camera\\dump\\old.bin", false, false}, // never truncated
        {"C:\\ProgramData\\Orvex\\Camera\\dump\\old.bin", true, true},   // an append dump goes on
        {"C:\\ProgramData\\Orvex\\Camera\\dump\\new.bin", false, true},
    };
    for (const auto &c : cases)
    {
        std::string log;
        EXPECT_EQ(c.written, Dump(c.path, c.append, &log)) << c.path << " " << c.append;
        if (!c.written)
        {
            EXPECT_NE(log.find("refused"), std::string::npos) << log;
        }
    }
    EXPECT_EQ(Read(target), "keep");
    EXPECT_FALSE(fs::exists(Outside() / "not_yet.txt"));
    EXPECT_EQ(Read(Camera() / "dump" / "old.bin"), "oldframe");
    EXPECT_EQ(Read(Camera() / "dump" / "new.bin"), "frame");
    std::string log;
    EXPECT_FALSE(Dump("C:\\ProgramData\\Orvex\\Camera\\dump\\new.bin", false, &log)) << "a second dump of one name";
    EXPECT_FALSE(Dump(nullptr, false, &log));
}

namespace
{
constexpr wchar_t kUserSid[] = L"S-1-5-21-7-7-7-1001";

// Makes a folder as a local user would: owned by that user, with the service's own access list copied, or with
// the rights it inherits.
bool MakeUserFolder(const char *path, bool copyRights)
{
    if (!copyRights)
        return CreateDirectoryA(path, nullptr) != FALSE;
    const std::wstring text = std::wstring(L"O:") + kUserSid + KA_CIPR_SERVICE_FOLDER_SDDL;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const BOOL made = CreateDirectoryA(path, &attributes);
    LocalFree(descriptor);
    return made != FALSE;
}

size_t CountFiles(const fs::path &folder)
{
    size_t n = 0;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}
} // namespace

// A local user who makes a folder of the camera data tree before the service does (the dump folder, a sub-folder
// of it, the live-tuning folder) reads what the service puts there: such a folder takes no dump, has no folder made
// in it and gives no file to read, whether it copied the service's rights or kept the ones it inherited.
TEST_F(DumpFiles, AFolderAUserMadeFirstTakesNoDumpAndGivesNoRead)
{
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\x"));
    const struct
    {
        const char *folder;
        bool copyRights;
    } cases[] = {
        {"C:\\ProgramData\\Orvex\\Camera\\dump", true},
        {"C:\\ProgramData\\Orvex\\Camera\\LiveTuning", false},
        {"C:\\ProgramData\\Orvex\\Camera\\MFT0", true},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(MakeUserFolder(c.folder, c.copyRights)) << c.folder;
        EXPECT_FALSE(ka_cipr_folder_is_guarded(c.folder)) << c.folder;
        EXPECT_FALSE(ka_cipr_folder_is_trusted(c.folder)) << c.folder;
        const std::string file = std::string(c.folder) + "\\frame.bin";
        const std::string nested = std::string(c.folder) + "\\stats\\s.bin";
        std::string log;
        EXPECT_FALSE(Dump(file.c_str(), false, &log)) << c.folder;
        EXPECT_NE(log.find("its folder is not the service's"), std::string::npos) << log;
        EXPECT_FALSE(Dump(file.c_str(), true, &log)) << c.folder;
        EXPECT_FALSE(ka_cipr_create_file_folders(nested.c_str())) << c.folder;
    }
    // A file the user put there is not read either.
    std::ofstream(Camera() / "LiveTuning" / "live-tuning.nvm") << "user data";
    testing::internal::CaptureStdout();
    EXPECT_EQ(ka_cipr_data_open("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\live-tuning.nvm"), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountFiles(Camera()), 1u) << "nothing written, only the user's own file";
    EXPECT_FALSE(fs::exists(Camera() / "dump" / "stats"));
    // The camera folder itself stays the service's.
    EXPECT_TRUE(ka_cipr_folder_is_trusted("C:\\ProgramData\\Orvex\\Camera"));
    std::string log;
    EXPECT_TRUE(Dump("C:\\ProgramData\\Orvex\\Camera\\own.bin", false, &log));
}

// A folder the service made and used, then deleted and made again by a local user under the same name, is the
// user's from then on: what the service found of it before is not taken as still true.
TEST_F(DumpFiles, AServiceFolderAUserMakesAgainIsTrustedNoLonger)
{
    const char *folder = "C:\\ProgramData\\Orvex\\Camera\\LiveTuning";
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x"));
    EXPECT_TRUE(ka_cipr_folder_is_trusted(folder));
    fs::remove_all(Camera() / "LiveTuning");
    ASSERT_TRUE(MakeUserFolder(folder, true));
    EXPECT_FALSE(ka_cipr_folder_is_trusted(folder));
    std::ofstream(Camera() / "LiveTuning" / "live-tuning.nvm") << "user data";
    testing::internal::CaptureStdout();
    EXPECT_EQ(ka_cipr_data_open("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\live-tuning.nvm"), nullptr);
    testing::internal::GetCapturedStdout();
}

// A folder the service made is no safer than the folders above it: below a top folder a user made first, even a
// folder with the service's owner and rights is refused.
TEST_F(DumpFiles, EveryFolderFromTheTopOfTheTreeDownMustBeTheServices)
{
    ASSERT_TRUE(MakeUserFolder("C:\\ProgramData\\Orvex", true));
    fs::create_directories(Camera().parent_path());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(KA_CIPR_SERVICE_FOLDER_SDDL, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    ASSERT_TRUE(CreateDirectoryA("C:\\ProgramData\\Orvex\\Camera", &attributes));
    ASSERT_TRUE(CreateDirectoryA("C:\\ProgramData\\Orvex\\Camera\\dump", &attributes));
    LocalFree(descriptor);
    EXPECT_TRUE(ka_cipr_folder_is_guarded("C:\\ProgramData\\Orvex\\Camera\\dump"));
    for (const char *folder : {"C:\\ProgramData\\Orvex", "C:\\ProgramData\\Orvex\\Camera",
                               "C:/programdata/orvex/camera/DUMP/", "C:\\ProgramData\\Orvex\\Camera\\dump\\..\\dump"})
        EXPECT_FALSE(ka_cipr_folder_is_trusted(folder)) << folder;
    std::string log;
    EXPECT_FALSE(Dump("C:\\ProgramData\\Orvex\\Camera\\dump\\s.bin", false, &log));
    EXPECT_FALSE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\dump\\a\\s.bin"));
    EXPECT_EQ(CountFiles(m_root / "c" / "ProgramData"), 0u);
    // Outside the tree only links are refused.
    EXPECT_TRUE(ka_cipr_folder_is_trusted("C:\\ProgramData"));
    EXPECT_TRUE(ka_cipr_folder_is_trusted("C:\\ProgramData\\Orvexx"));
    EXPECT_TRUE(ka_cipr_folder_is_trusted(Outside().c_str()));
}

// Files the service reads from its folders: only an existing file at the very path named.
TEST_F(DumpFiles, DataFilesAreReadOnlyAtTheirOwnPath)
{
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x"));
    const fs::path folder = Camera() / "LiveTuning";
    std::ofstream(folder / "live-tuning.nvm") << "calibration";
    std::ofstream(Outside() / "secret.txt") << "secret";
    fs::create_symlink(Outside() / "secret.txt", folder / "planted.nvm");
    fs::create_directory_symlink(Outside(), folder / "linked");
    const struct
    {
        const char *path;
        const char *text; // null: refused
    } cases[] = {
        {"C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\live-tuning.nvm", "calibration"},
        {"C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\planted.nvm", nullptr},
        {"C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\linked\\secret.txt", nullptr},
        {"C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\missing.nvm", nullptr},
        {nullptr, nullptr},
    };
    for (const auto &c : cases)
    {
        testing::internal::CaptureStdout();
        FILE *file = ka_cipr_data_open(c.path);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(file != nullptr, c.text != nullptr) << (c.path != nullptr ? c.path : "(null)") << log;
        if (file == nullptr)
            continue;
        char text[32] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof(text) - 1, file), std::strlen(c.text));
        EXPECT_STREQ(text, c.text);
        std::fclose(file);
    }
}

// A dump that fails part-way goes through its own handle; a kept one stays whole.
TEST_F(DumpFiles, ADumpNotKeptIsDeletedThroughItsHandle)
{
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\dump\\x"));
    for (const bool keep : {true, false})
    {
        const char *path = keep ? "C:\\ProgramData\\Orvex\\Camera\\dump\\kept.bin"
                                : "C:\\ProgramData\\Orvex\\Camera\\dump\\dropped.bin";
        FILE *file = ka_cipr_dump_open(path, false);
        ASSERT_NE(file, nullptr);
        std::fputs("frame", file);
        EXPECT_EQ(ka_cipr_dump_close(file, keep), keep);
    }
    EXPECT_EQ(Read(Camera() / "dump" / "kept.bin"), "frame");
    EXPECT_FALSE(fs::exists(Camera() / "dump" / "dropped.bin"));
    EXPECT_FALSE(ka_cipr_dump_close(nullptr, true));
}

// A file made through a linked folder is refused and goes again. A local user who owns a folder on the way swaps
// it for a link to a protected folder between the open and that clean-up, again and again: the clean-up never
// deletes anything but the file the writer itself made, and a refused dump writes nothing.
TEST_F(DumpFiles, TheSwapRaceOnARefusedDumpDeletesNothingElse)
{
    const fs::path real = Outside() / "real";
    const fs::path aside = Outside() / "aside";
    const fs::path protectedFolder = m_root / "c" / "Windows" / "protected";
    fs::create_directories(real);
    fs::create_directories(protectedFolder);
    std::ofstream(protectedFolder / "s.bin") << "keep";
    // The named folder leads to the user's own folder: what is made there does not lie where it is named.
    fs::create_directory_symlink(real, Outside() / "via");
    const char *path = "C:\\Users\\attacker\\via\\s.bin";
    std::string log;
    EXPECT_FALSE(Dump(path, false, &log));
    EXPECT_NE(log.find("does not lie where it is named"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(real)) << "the file made through the link went again";

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread attacker([&] {
        std::error_code ec;
        while (!stop.load())
        {
            fs::rename(real, aside, ec);
            fs::create_directory_symlink(protectedFolder, real, ec);
            for (int i = 0; i < 200 && !stop.load(); ++i)
                std::this_thread::yield();
            fs::remove(real, ec);
            fs::rename(aside, real, ec);
            for (int i = 0; i < 200 && !stop.load(); ++i)
                std::this_thread::yield();
            swaps.fetch_add(1);
        }
    });
    // The swaps have begun before the first attempt.
    while (swaps.load() == 0)
        std::this_thread::yield();
    constexpr int kAttempts = 20000;
    int refused = 0, deleted = 0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < kAttempts; ++i)
    {
        FILE *file = ka_cipr_dump_open(path, false);
        if (file == nullptr)
            ++refused;
        else
            std::fclose(file);
        // Put back what a clean-up by name would have deleted, to count every time it did.
        if (!fs::exists(protectedFolder / "s.bin"))
        {
            ++deleted;
            std::ofstream(protectedFolder / "s.bin") << "keep";
        }
    }
    testing::internal::GetCapturedStdout();
    stop.store(true);
    attacker.join();
    EXPECT_EQ(refused, kAttempts);
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(deleted, 0) << "the protected file was deleted through the swapped folder";
    EXPECT_EQ(Read(protectedFolder / "s.bin"), "keep");
    // What the writer made and could not reach again without a link is empty: nothing was written to it.
    std::error_code ec;
    if (fs::is_symlink(real, ec))
        fs::remove(real);
    for (const fs::path &folder : {real, aside})
    {
        if (!fs::is_directory(folder, ec))
            continue;
        for (const auto &entry : fs::directory_iterator(folder))
            EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
    }
}
