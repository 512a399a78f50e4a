// Dump files and their folders as a local user would attack them: a dump folder replaced by a link, a link
// planted at a dump name, an existing file at it, and folders that must carry the service's rights.
#include "cipr/ka_cipr_dumpfile.h"
#include "cipr/ka_log.h"

#include <platform/files.h>
#include <platform/security.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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
    EXPECT_NE(log.find("does not lie where it is named"), std::string::npos) << log;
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
