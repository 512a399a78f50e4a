// The host's pgc command over the fixed-function groups 182 and 183 and the record-configured groups 196, 10005
// and 189, in the program-control form the encoders take.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_command.h"

namespace
{

// The arguments reach the shell unquoted, so "pgc 182" arrives as two words, command and group.
struct row
{
    const char *arguments;
    // Substrings of the output, found in any order, so a row may list only some of a group's
    // processes. The newline ending each one pins its last number: "encode 0" cannot match the
    // start of a longer value.
    std::vector<const char *> lines;
};

// Each command exits 0 and prints every line of its row.
template <size_t N> void expect_lines(const row (&rows)[N])
{
    for (const row &r : rows)
    {
        // Names the command in every failure below; as the checks are EXPECTs, a failing row does
        // not stop the later ones.
        SCOPED_TRACE(r.arguments);
        int status = 0;
        const std::string out = RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' " + r.arguments + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        for (const char *line : r.lines)
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
}

TEST(PgcHostFixedGroups, Groups182And183SetUpAndEncode)
{
    // A process's base plus its bytes is where the next one starts. In group 183 process 15 ends
    // at 2624 + 20 = 2644, which leaves 20 bytes for process 16 before process 17 at 2664.
    const row rows[] = {
        {"pgc 182",
         {"process 0: program 0, base 0, sections 19, bytes 976, device 0x783, attribute 1\n",
          "process 4: program 4, base 1036, sections 2, bytes 20, device 0x108, attribute 1\n",
          "process 6: program 6, base 1076, sections 10, bytes 272, device 0x78a, attribute 1\n",
          "process 8: program 8, base 1636, sections 6, bytes 124, device 0x787, attribute 1\n",
          "process 11: program 11, base 2172, sections 12, bytes 288, device 0x789, attribute 1\n",
          "pg 182: processes 16, stride 3652, fragments 4, setup 0, encode 0\n"}},
        {"pgc 183",
         {"process 15: program 15, base 2624, sections 2, bytes 20, device 0x103, attribute 1\n",
          "process 17: program 17, base 2664, sections 39, bytes 2036, device 0x78d, attribute 3\n",
          "pg 183: processes 19, stride 5728, fragments 4, setup 0, encode 0\n"}},
    };
    expect_lines(rows);
}

TEST(PgcHostRecordGroups, Groups196And10005And189SetUpAndEncode)
{
    // Where a group's last process is listed, its end is the stride: 3044 + 3540 = 6584 for 196,
    // 3848 for 10005, 6052 + 2852 = 8904 for 189.
    const row rows[] = {
        {"pgc 196",
         {"process 3: program 3, base 3044, sections 47, bytes 3540, device 0x300, attribute 4\n",
          "pg 196: processes 4, stride 6584, fragments 4, setup 0, encode 0\n"}},
        {"pgc 10005",
         {"process 0: program 0, base 0, sections 53, bytes 3848, device 0x300, attribute 4\n",
          "pg 10005: processes 1, stride 3848, fragments 4, setup 0, encode 0\n"}},
        {"pgc 189",
         {"process 0: program 0, base 0, sections 37, bytes 3008, device 0x500, attribute 1\n",
          "process 4: program 4, base 6052, sections 31, bytes 2852, device 0x300, attribute 4\n",
          "pg 189: processes 5, stride 8904, fragments 4, setup 0, encode 0\n"}},
    };
    expect_lines(rows);
}

} // namespace
