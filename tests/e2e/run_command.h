// Runs a shell command and returns what it printed on standard output, with its exit status.
#pragma once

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
