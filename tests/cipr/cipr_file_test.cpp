/*
 * Puts the stdio-like wrappers through a write and read round trip, the end-of-file and error
 * indicators, path lookup below a system root, and null arguments. The fixture makes a folder for
 * the running test and removes it afterwards; PathOf names files in it, while the Windows path
 * test makes that folder the root instead.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <platform/files.h>

#include "cipr/ka_cipr_file.h"

namespace
{
class CiprFile : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Process id and test name keep runs that happen at the same time out of each other's
        // folders.
        folder =
            std::filesystem::temp_directory_path() / ("cipr_file_" + std::to_string(::getpid()) + "_" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // Reset before the folder goes, so that no later lookup is directed below a deleted root.
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string PathOf(const char *name) const
    {
        return (folder / name).string();
    }

    std::filesystem::path folder;
};
} // namespace

TEST_F(CiprFile, WriteThenReadToEndOfFile)
{
    const std::string path = PathOf("data.bin");
    FILE *out = ka_cipr_fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    const char text[] = "0123456789";
    // Five items of two bytes write the ten digits and leave out the terminating null.
    EXPECT_EQ(5u, ka_cipr_fwrite(text, 2, 5, out));
    EXPECT_EQ(0, ka_cipr_fclose(out));

    FILE *in = ka_cipr_fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, in);
    char buffer[16] = {};
    EXPECT_EQ(0, ka_cipr_feof(in));
    // Asking for more items than the file holds gives the whole items only and sets end of file.
    EXPECT_EQ(3u, ka_cipr_fread(buffer, 3, 5, in));
    // Three whole items make nine bytes. The tenth digit belongs to an incomplete item, so it is
    // neither counted nor compared.
    EXPECT_EQ(std::string("012345678"), std::string(buffer, 9));
    EXPECT_NE(0, ka_cipr_feof(in));
    EXPECT_EQ(0, ka_cipr_ferror(in));
    EXPECT_EQ(0, ka_cipr_fclearerr(in));
    EXPECT_EQ(0, ka_cipr_feof(in));
    EXPECT_EQ(0, ka_cipr_fclose(in));
}

TEST_F(CiprFile, ErrorIndicatorSetByAFailedReadAndCleared)
{
    const std::string path = PathOf("write_only.txt");
    FILE *file = ka_cipr_fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    char buffer[4];
    EXPECT_EQ(0u, ka_cipr_fread(buffer, 1, sizeof(buffer), file));
    EXPECT_NE(0, ka_cipr_ferror(file));
    EXPECT_EQ(0, ka_cipr_fclearerr(file));
    EXPECT_EQ(0, ka_cipr_ferror(file));
    EXPECT_EQ(0, ka_cipr_feof(file));
    EXPECT_EQ(0, ka_cipr_fclose(file));
}

TEST_F(CiprFile, WindowsPathsOpenBelowTheSystemRoot)
{
    OrvexSetSysRoot(folder.string().c_str());
    std::filesystem::create_directories(folder / "c" / "Windows" / "System32" / "drivers");
    // The temporary stream closes at the end of this statement, so the contents are written before
    // the file is opened below.
    std::ofstream(folder / "c" / "Windows" / "System32" / "drivers" / "graph_descriptor.xml") << "<x/>";

    // Existing components are found whatever their case, as on Windows.
    FILE *file = ka_cipr_fopen("c:/windows/system32/drivers/graph_descriptor.xml", "r");
    ASSERT_NE(nullptr, file);
    char buffer[8] = {};
    EXPECT_EQ(4u, ka_cipr_fread(buffer, 1, sizeof(buffer), file));
    EXPECT_STREQ("<x/>", buffer);
    EXPECT_EQ(0, ka_cipr_fclose(file));
}

TEST_F(CiprFile, FailuresAndNullArguments)
{
    errno = 0;
    EXPECT_EQ(nullptr, ka_cipr_fopen(PathOf("missing.xml").c_str(), "r"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(nullptr, ka_cipr_fopen(nullptr, "r"));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(nullptr, ka_cipr_fopen(PathOf("x").c_str(), nullptr));

    char buffer[4];
    EXPECT_EQ(EOF, ka_cipr_fclose(nullptr));
    EXPECT_EQ(0u, ka_cipr_fread(buffer, 1, 4, nullptr));
    EXPECT_EQ(0u, ka_cipr_fwrite(buffer, 1, 4, nullptr));
    // Null is not at end of file but does report an error, so a read loop that tests only feof
    // would not stop.
    EXPECT_EQ(0, ka_cipr_feof(nullptr));
    EXPECT_NE(0, ka_cipr_ferror(nullptr));
    EXPECT_EQ(0, ka_cipr_fclearerr(nullptr));

    // Opened for reading and writing, so the zero counts below come from the null buffer and not
    // from the mode.
    FILE *file = ka_cipr_fopen(PathOf("empty.bin").c_str(), "wb+");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0u, ka_cipr_fread(nullptr, 1, 4, file));
    EXPECT_EQ(0u, ka_cipr_fwrite(nullptr, 1, 4, file));
    EXPECT_EQ(0, ka_cipr_fclose(file));
}
