// The 3A statistics dumps as the host leaves them: the per-frame loop with the dump switch on writes the selected
// frames' statistics under the camera data folder of the system root and lists them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "run_command.h"

namespace
{
namespace fs = std::filesystem;

TEST(Dump3aHostTest, EveryFifthFramesStatisticsAreDumpedAndListed)
{
    TempDir temp;
    ASSERT_FALSE(temp.Path().empty());
    const fs::path root = temp.Path() / "root";
    int status = -1;
    const std::string out = RunCommand("cd '" + temp.Path().string() + "' && ORVEX_SYSROOT='" + root.string() + "' '" +
                                           std::string(ORVEX_E2E_HOST) + "' 3a frames=12 dump=4 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << out;
    std::set<std::string> listed;
    std::string summary;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("statistics dump: ", 0) == 0)
            listed.insert(line.substr(17));
        if (line.rfind("statistics dumps: ", 0) == 0)
            summary = line;
    }
    // Frames 5 and 10 of 1 to 12: the AF, AE and AWB records, no PDAF (the module has none).
    std::set<std::string> names;
    for (const std::string &entry : listed)
        names.insert(entry.substr(0, entry.find(' ')));
    std::set<std::string> expected;
    for (const char *id : {"5", "10"})
        for (const char *kind : {"AF", "AE", "AWB"})
        {
            const std::string prefix = std::string("RawPin_3A_Statistics_") + kind + "_SIMS4K_size(";
            for (const std::string &name : names)
                if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() &&
                    name.find(std::string(")_ISYSISA(0)_ID") + id + ".bin") != std::string::npos)
                    expected.insert(name);
        }
    EXPECT_EQ(expected.size(), 6u) << out;
    EXPECT_EQ(names, expected) << out;
    EXPECT_EQ(summary, "statistics dumps: 6") << out;
    // Each listed file lies in the dump folder with the size its name gives.
    const fs::path folder = root / "c" / "ProgramData" / "Orvex" / "Camera" / "dump";
    for (const std::string &name : names)
    {
        const size_t open = name.find("size(") + 5;
        const uintmax_t size = std::stoull(name.substr(open, name.find(')', open) - open));
        ASSERT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_EQ(fs::file_size(folder / name), size) << name;
    }
}

TEST(Dump3aHostTest, RefusesANegativeInterval)
{
    int status = -1;
    const std::string out = RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' 3a dump=-1 2>&1", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("dump=-1 is not within 0 to 10000"), std::string::npos) << out;
}
} // namespace
