// Runs a shell command and returns what it printed on standard output, with its exit status.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string RunCommand(const std::string &command, int *status)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        *status = -1;
        return output;
    }
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

// A fresh folder under the system's temporary folder, removed with the fixture.
class TempDir
{
  public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-e2e-XXXXXX").string();
        char *made = mkdtemp(pattern.data());
        if (made != nullptr)
            m_path = made;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path &Path() const
    {
        return m_path;
    }

  private:
    std::filesystem::path m_path;
};

// A system root of the test's own, prepared as the host's user prepares one; *host is the command prefix that runs
// the host on it.
inline ::testing::AssertionResult PrepareRoot(const TempDir &temp, std::string *host)
{
    if (temp.Path().empty())
        return ::testing::AssertionFailure() << "no temporary folder";
    *host = "ORVEX_SYSROOT='" + (temp.Path() / "root").string() + "' '" + ORVEX_E2E_HOST + "' ";
    int status = -1;
    const std::string prepared = RunCommand(*host + "prepare 2>&1", &status);
    if (status != 0)
        return ::testing::AssertionFailure() << prepared;
    return ::testing::AssertionSuccess();
}

// A copy of the host in a folder of the test's own (a hard link where the file system allows one), with a system
// root beside it: the libraries `prepare` installs beside the host are then this test's alone.
class CopiedHostTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        m_host = m_temp.Path() / "host" / std::filesystem::path(ORVEX_E2E_HOST).filename();
        std::filesystem::create_directories(m_host.parent_path());
        std::error_code ec;
        std::filesystem::create_hard_link(ORVEX_E2E_HOST, m_host, ec);
        if (ec)
            std::filesystem::copy_file(ORVEX_E2E_HOST, m_host);
    }
    // What the host printed on standard output for these arguments, run on the test's system root.
    std::string Host(const std::string &arguments, int *status)
    {
        return RunCommand(
            "ORVEX_SYSROOT='" + Root().string() + "' '" + m_host.string() + "' " + arguments + " 2>/dev/null", status);
    }
    std::filesystem::path Root() const
    {
        return m_temp.Path() / "root";
    }

    TempDir m_temp;
    std::filesystem::path m_host;
};
