// Folder chains and whole-file writes under the system root.
#include "common/filehelpers.h"

#include <platform/files.h>
#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Checks folder creation and whole-file writes against a scratch directory that stands in for the
// system root. Each test gets its own tree, in which drive C: is the folder "c", so a path such as
// C:\a\x.bin can be checked directly as c/a/x.bin under m_root. SetUp must point the helpers at
// that tree before a test calls them, and TearDown detaches them before deleting it.
class FileHelpersTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 ("orvex_filehelpers_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name; an old dump.bin would
        // make the write tests fail.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "c" / "a");
        OrvexSetSysRoot(m_root.c_str());
    }
    void TearDown() override
    {
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }
    std::filesystem::path m_root;
};

TEST_F(FileHelpersTest, CreateDirectoryTreeMakesTheMissingParents)
{
    // The last part is taken as a file name: b and c are created, d.bin is not.
    EXPECT_TRUE(CreateDirectoryTreeW(L"C:\\a\\b\\c\\d.bin"));
    EXPECT_TRUE(std::filesystem::is_directory(m_root / "c" / "a" / "b" / "c"));
    EXPECT_FALSE(std::filesystem::exists(m_root / "c" / "a" / "b" / "c" / "d.bin"));
    EXPECT_TRUE(CreateDirectoryTreeA("C:\\a\\x.bin")) << "an existing parent";
    EXPECT_FALSE(CreateDirectoryTreeW(L"plain.bin"));
    EXPECT_FALSE(CreateDirectoryTreeA(nullptr));
    const std::string longPath = "C:\\a\\" + std::string(300, 'x') + "\\f.bin";
    EXPECT_FALSE(CreateDirectoryTreeA(longPath.c_str()));
    // The prefix has 5 characters, the folder name 246 and the ending 2, which makes 253.
    const std::wstring edge = L"C:\\a\\" + std::wstring(251 - 5, L'y') + L"\\f"; // 253 characters fit
    EXPECT_TRUE(CreateDirectoryTreeW(edge.c_str()));
}

TEST_F(FileHelpersTest, DumpAndSaveWriteWholeFiles)
{
    // The array has 11 bytes with its terminator; the length of 10 keeps the terminator out of the
    // file.
    const char data[] = "0123456789";
    ASSERT_EQ(S_OK, DumpBufferToFile(L"C:\\a\\dump.bin", data, 10));
    std::ifstream in(m_root / "c" / "a" / "dump.bin", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("0123456789", content);
    // An existing file, or a link planted at the name, is never overwritten.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), DumpBufferToFile(L"C:\\a\\dump.bin", data, 3));
    EXPECT_EQ(10u, std::filesystem::file_size(m_root / "c" / "a" / "dump.bin"));
    std::filesystem::create_directories(m_root / "c" / "elsewhere");
    // The link's target does not exist, so a write that followed the link would create t.bin and
    // be noticed below.
    std::filesystem::create_symlink(m_root / "c" / "elsewhere" / "t.bin", m_root / "c" / "a" / "link.bin");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), SaveBufferToFile(L"C:\\a\\link.bin", data, 3));
    EXPECT_FALSE(std::filesystem::exists(m_root / "c" / "elsewhere" / "t.bin"));
    // A linked folder on the way is refused, and what its target got is taken away again.
    std::filesystem::create_directory_symlink(m_root / "c" / "elsewhere", m_root / "c" / "a" / "linked");
    EXPECT_EQ(E_ACCESSDENIED, DumpBufferToFile(L"C:\\a\\linked\\d.bin", data, 3));
    EXPECT_TRUE(std::filesystem::is_empty(m_root / "c" / "elsewhere"));
    EXPECT_FALSE(CreateDirectoryTreeA("C:\\a\\linked\\sub\\d.bin")) << "no folder is made through a link";

    // An empty write is refused by both functions, but with different codes, and neither leaves a
    // file behind.
    EXPECT_EQ(E_POINTER, DumpBufferToFile(L"C:\\a\\zero.bin", data, 0));
    EXPECT_EQ(E_INVALIDARG, SaveBufferToFile(L"C:\\a\\zero.bin", data, 0));
    EXPECT_FALSE(std::filesystem::exists(m_root / "c" / "a" / "zero.bin"));
    // Saving does not create missing folders; a caller has to make them first.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), SaveBufferToFile(L"C:\\nope\\f.bin", data, 3));
    EXPECT_EQ(S_OK, SaveBufferToFile(L"C:\\a\\saved.bin", data, 4));
}

} // namespace
