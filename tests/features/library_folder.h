// Runs tests of this program again from a folder of their own that holds the stand-in libraries: the system
// loads its run-time libraries only from the folder of the module that holds its code, which for a test is the
// program's folder, and that folder never holds them (the library-absent cases run there).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace features_test
{
constexpr char kBesideLibrariesVariable[] = "ORVEX_FEATURES_BESIDE_LIBRARIES";

// True in the copy that runs beside the libraries.
inline bool BesideLibraries()
{
    const char *value = std::getenv(kBesideLibrariesVariable);
    return value != nullptr && value[0] == '1';
}

// Copies this program beside the libraries (each {source, installed name}) and runs the filter there; the output
// must show every selected test passed and none skipped.
inline void RunBesideLibraries(const std::vector<std::pair<std::string, std::string>> &libraries,
                               const std::string &filter)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    const fs::path root = self.parent_path() / ("beside_libraries_" + std::to_string(getpid()) + "_" +
                                                std::to_string(std::hash<std::string>()(filter) % 100000));
    fs::remove_all(root, ec);
    fs::create_directories(root);
    for (const auto &library : libraries)
        fs::copy_file(library.first, root / library.second);
    const fs::path program = root / self.filename();
    fs::create_hard_link(self, program, ec);
    if (ec)
        fs::copy_file(self, program);
    const std::string command =
        std::string(kBesideLibrariesVariable) + "=1 '" + program.string() + "' --gtest_filter='" + filter + "' 2>&1";
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    fs::remove_all(root, ec);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
}
} // namespace features_test
