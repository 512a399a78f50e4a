/*
 * Checks the bounded formatting, the context names and the three ways a log line can leave the
 * library: the callback table, the PSYS log with its trace sink, and the tagged QMZ log. Output is
 * collected at each place it could appear (sink, debugger output, stdout, stderr), so a test can
 * also show that a line did not go elsewhere. Sink, callback table and mode belong to the process,
 * so a test that changes one puts it back before it ends. The QMZ settings load once per process;
 * tests that depend on that moment prepare registry and environment first and run their checks in
 * a restarted copy of the program.
 */
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/registry.h>
#include <platform/sysinfo.h>

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_log.h"
#include "cipr/ka_tfw.h"
#include "log_capture.h"
#include "tests/library_console.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// SettingPrecedence shows that ka_log_read_setting finds values stored under this key, so a
// different path here would make the registry rows read 0.
const wchar_t kLogKey[] = L"SOFTWARE\\Orvex\\Camera\\Log";

// The ASSERT macros need a void function and return only from this helper: after a failure here
// the calling test still runs on, with the failure recorded.
void SetRegistryDword(const wchar_t *name, DWORD value)
{
    HKEY key = nullptr;
    // Creates the key if it is absent and opens it otherwise, so several values can be set one
    // after the other following a reset.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLogKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Gives each test a registry and environment without the settings used here, and clears them again
// afterwards. A variable inherited from the shell would otherwise override the registry values a
// test sets. A restarted test process runs SetUp again before it reaches its body.
class EmptyRegistry : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        // A null value removes the variable. Setting it to "0" would not do, since a present
        // variable wins over the registry even with 0.
        for (const char *name : {"camera_qmz_debug", "stats_dump", "Enable_Plexa_Dump", "orvex_test_setting"})
            SetEnvironmentVariableA(name, nullptr);
    }
    void TearDown() override
    {
        OrvexRegReset();
        for (const char *name : {"camera_qmz_debug", "stats_dump", "Enable_Plexa_Dump", "orvex_test_setting"})
            SetEnvironmentVariableA(name, nullptr);
    }
};

// Nine columns, right-aligned digits.
bool IsTimestamp(const std::string &text)
{
    // Rejecting a trailing blank also rejects nine blanks, so the search below always finds a
    // first character that is not a blank.
    if (text.size() != 9 || text.back() == ' ')
        return false;
    // From the first non-blank on, only digits may follow: "    12345" passes, while "  12 3456"
    // fails at the inner blank.
    size_t digits = text.find_first_not_of(' ');
    return text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Upper-case digits are refused, and so is text of another length, which covers a substr that came
// back short.
bool IsHex(const std::string &text, size_t length)
{
    return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Passes the text as an argument and not as the format, so a percent sign in it would be copied as
// it is.
int32_t Format(char *buffer, uint64_t size, uint64_t count, const char *text)
{
    return ka_cipr_snprintf(buffer, size, count, "%s", text);
}
} // namespace

// The result is the length without the NUL, or -1 with an empty buffer when the text does not fit;
// no shortened text is left behind. The two limits count differently: count excludes the NUL, so
// "five!" fits a count of 5, while the buffer size includes it, so sixteen characters do not fit a
// buffer of 16.
TEST(CiprSnprintf, TruncationRules)
{
    struct Case
    {
        uint64_t buffer_size;
        uint64_t count;
        const char *text;
        int32_t result;
        const char *content;
    } cases[] = {
        {16, 16, "twenty characters...", -1, ""}, // too long for the buffer
        {16, 16, "ten chars!", 10, "ten chars!"},
        {16, 16, "fifteen chars!!", 15, "fifteen chars!!"}, // exactly fills the buffer with its NUL
        {16, 16, "sixteen chars!!!", -1, ""},
        {16, 5, "ten chars!", -1, ""}, // the count limits below the buffer size
        {16, 5, "five!", 5, "five!"},
        {16, 0, "", 0, ""},
        {1, 1, "x", -1, ""},
    };
    for (const Case &c : cases)
    {
        // Twice the largest size in the table, so the byte just past the stated size still lies
        // inside the array and can be checked for its 'Z'.
        char buffer[32];
        std::memset(buffer, 'Z', sizeof(buffer));
        EXPECT_EQ(Format(buffer, c.buffer_size, c.count, c.text), c.result) << c.text << " " << c.count;
        EXPECT_STREQ(buffer, c.content) << c.text;
        // Nothing is written past the buffer size.
        EXPECT_EQ(buffer[c.buffer_size], 'Z') << c.text;
    }
}

TEST(CiprSnprintf, RefusesMissingBufferOrFormat)
{
    char buffer[8] = "old";
    // With no buffer or a size of 0 there is no room even for a NUL, so "old" has to survive. A
    // missing format with a usable buffer also gives -1 but leaves an empty string.
    EXPECT_EQ(ka_cipr_snprintf(nullptr, 8, 8, "%d", 1), -1);
    EXPECT_EQ(ka_cipr_snprintf(buffer, 0, 8, "%d", 1), -1);
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(ka_cipr_vsnprintf(buffer, 8, 8, nullptr, nullptr), -1);
    EXPECT_STREQ(buffer, "");
}

// The last eight decimal digits form four pairs, and each pair modulo 26 picks a letter from A.
// 12345678 gives 12, 34, 56, 78, hence 12, 8, 4, 0 and "MIEA". 1234567890123 keeps 67 89 01 23,
// hence 15, 11, 1, 23 and "PLBX".
TEST(LogContext, FourLettersFromDigitPairs)
{
    struct Case
    {
        uint64_t number;
        const char *name;
    } cases[] = {{12345678, "MIEA"}, {0, "AAAA"}, {99999999, "VVVV"}, {1234567890123ull, "PLBX"}, {25, "AAAZ"}};
    for (const Case &c : cases)
    {
        ka_log_context context;
        // The fill with non-zero bytes means that the terminator and the name pointer must come
        // from the init call.
        std::memset(&context, 0x7F, sizeof(context));
        ka_log_init_context(&context, c.number);
        // Compares addresses, not text: the name points into the context's own storage, so a
        // bytewise copy of a context would still refer to the first one.
        EXPECT_EQ(context.name, context.text);
        EXPECT_STREQ(context.name, c.name) << c.number;
    }
    ka_log_context *created = ka_log_create_context(12345678);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->name, "MIEA");
    EXPECT_EQ(created->name, created->text);
    ka_log_destroy_context(created);
}

namespace
{
// Indexed by log level; slot 0 stays unused because no error callback is installed. The callbacks
// are plain functions, so their results have to go to a global.
std::string g_written[3];
void Debug(const char *format, va_list args)
{
    char line[256];
    vsnprintf(line, sizeof(line), format, args);
    g_written[1] = line;
}
void Info(const char *format, va_list args)
{
    char line[256];
    vsnprintf(line, sizeof(line), format, args);
    g_written[2] = line;
}
} // namespace

// The order of the table is not the order of the levels: level 1 arrives at the first entry and
// level 2 at the third.
TEST(LogWrite, CallbackTableByLevel)
{
    for (auto &text : g_written)
        text.clear();
    ka_log_env env{Debug, nullptr, Info, nullptr};
    ASSERT_EQ(ka_log_set_env(&env), 0);
    // The sink keeps its own copy.
    env = {};
    LibraryConsole console;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ka_log_write(1, "debug %d", 1);
    ka_log_write(2, "REZIR: WARNING: %s", "info");
    // A level without a callback is dropped and does not fall back to stderr or the debugger
    // output, as the three empty captures below show. The same holds for level 5.
    ka_log_write(0, "REZIR: ERROR: dropped"); // the installed table has no error slot
    ka_log_write(5, "level five");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(g_written[1], "debug 1");
    EXPECT_EQ(g_written[2], "REZIR: WARNING: info");

    // Replacing the table frees the old copy (the leak checker sees it otherwise).
    ka_log_env second{nullptr, nullptr, Info, nullptr};
    ASSERT_EQ(ka_log_set_env(&second), 0);
    // The second table has no debug entry, so the text from the first table's callback must still
    // be there.
    ka_log_write(1, "debug after replace");
    EXPECT_EQ(g_written[1], "debug 1");
    // A null table is refused with 32 and is no way to uninstall one. The clear call does that, so
    // that later tests do not log into the callbacks of this one.
    EXPECT_EQ(ka_log_set_env(nullptr), 32);
    ka_log_clear_env();
}

// Without a table the errors go to the standard error stream and the other levels to the debugger's output; the
// standard output belongs to the program that loaded the libraries.
TEST(LogWrite, StandardErrorAndDebuggerOutputWithoutTable)
{
    ka_log_clear_env();
    LibraryConsole console;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ka_log_write(0, "REZIR: ERROR: %d", 42);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "REZIR: ERROR: 42\n");
    // The error line went to stderr only, without a second copy on the debugger output.
    EXPECT_EQ(console.Take(), "");
    ka_log_write(1, "debug");
    ka_log_write(2, "info %s", "line");
    ka_log_write(-1, "negative");
    ka_log_write(3, "three");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string out = console.Take();
    // The sum is "debug\n" with 6, the timestamp with 9 and " info line\n" with 11 characters. An
    // exact 26 also proves that levels -1 and 3 wrote nothing and that debug lines carry no
    // timestamp.
    ASSERT_EQ(out.size(), 6u + 9u + 11u) << out;
    EXPECT_EQ(out.substr(0, 6), "debug\n");
    EXPECT_TRUE(IsTimestamp(out.substr(6, 9))) << out;
    EXPECT_EQ(out.substr(15), " info line\n");
    // A line longer than the sink's own buffer goes out whole.
    const std::string long_line(2000, 'd');
    ka_log_write(1, "%s", long_line.c_str());
    EXPECT_EQ(console.Take(), long_line + "\n");
}

TEST(PsysLog, ThresholdModesAndTrace)
{
    TraceCapture trace;
    ka_cipr_psys_log(ka_psys_log_trace, "dropped %d", 2);
    ka_cipr_psys_log(ka_psys_log_error, "passes %d", 16);
    ka_cipr_psys_log(3, "no trace flag for level %d", 3);
    // The sink accepts all flags, so the two missing lines were held back by the log: the trace
    // line by the level threshold, level 3 for want of a trace flag.
    auto lines = trace.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "passes 16");

    // Console copy (on the debugger's output, never the standard output); traced copies are cut to 511
    // characters.
    std::string out;
    {
        LibraryConsole console;
        ka_cipr_psys_log(ka_psys_log_info, "%s", "trace only");
        EXPECT_EQ(console.Take(), "") << "the shipped mode has no console copy";
        // Mode 3 adds the console copy and keeps the trace, so this one message turns up both in
        // the console text and as the second traced line.
        ka_cipr_psys_log_set_mode(3);
        testing::internal::CaptureStdout();
        ka_cipr_psys_log(ka_psys_log_info, "%s", std::string(700, 'x').c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The mode outlives this test, so it goes back to the one without a console copy before
        // the console capture ends.
        ka_cipr_psys_log_set_mode(2);
        out = console.Take();
    }
    const std::string long_text(700, 'x');
    // The console gets all 700 characters and a newline; the traced copy of the same message has
    // 511 and no newline.
    EXPECT_EQ(out, long_text + "\n");
    lines = trace.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "trace only");
    EXPECT_EQ(lines[1], std::string(511, 'x'));
}

TEST(PsysLog, TraceOnlyForEnabledFlags)
{
    // Static because a lambda without captures can use no ordinary local. They are set to 0 by
    // assignment, as their initialisation would not happen again if the test ran twice in one
    // process.
    static uint32_t asked;
    static int messages;
    asked = 0;
    messages = 0;
    static uint32_t handed;
    handed = 0;
    ka_cipr_trace_sink sink{[](uint32_t flag) {
                                asked = flag;
                                // Accepts the error flag alone. The warning asks with 0x10 and is
                                // refused, so the second callback must not run; the error asks
                                // with 0x20 and does reach it.
                                return flag == 0x20;
                            },
                            [](uint32_t flag, const char *) {
                                ++messages;
                                handed = flag;
                            }};
    ka_cipr_set_trace_sink(&sink);
    ka_cipr_psys_log(ka_psys_log_warning, "warning");
    EXPECT_EQ(asked, 0x10u);
    EXPECT_EQ(messages, 0);
    ka_cipr_psys_log(ka_psys_log_error, "error");
    EXPECT_EQ(asked, 0x20u);
    EXPECT_EQ(messages, 1);
    // The line comes with its flag, which tells the provider the line's kind.
    EXPECT_EQ(handed, 0x20u);
    // No TraceCapture cleans up in this test, so the sink has to be removed by hand or it would go
    // on receiving the lines of later tests.
    ka_cipr_set_trace_sink(nullptr);
}

TEST(PsysLog, LocationLineKeepsTheFileName)
{
    TraceCapture trace;
    // One path has backslashes and the other slashes; both are cut after the last separator, and
    // the line number moves to the end in brackets.
    EELog("fatal", "c:\\src\\cipr\\ee.cpp", "EEWait", 12, "bad");
    EELog("error", "/work/src/cipr/ka_tfw.cpp", "Alloc", 7, "memory leak");
    auto lines = trace.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "-> LOG [fatal]: [ee.cpp] [EEWait]: bad (12)");
    EXPECT_EQ(lines[1], "-> LOG [error]: [ka_tfw.cpp] [Alloc]: memory leak (7)");
    // The dumps of the pipe stages go to the camera data folder's dump folder, made with the service's rights.
    EXPECT_STREQ(ka_cipr_get_cache_path(), "C:\\ProgramData\\Orvex\\Camera\\dump");
}

TEST_F(EmptyRegistry, SettingPrecedence)
{
    struct Case
    {
        const char *env; // null: not set
        bool in_registry;
        DWORD registry;
        uint32_t expected;
    } cases[] = {
        {nullptr, false, 0, 0},  {nullptr, true, 5, 5},
        {"7", true, 5, 7},       {"0", true, 5, 0}, // the environment wins also with 0
        {"12abc", false, 0, 12},
    };
    for (const Case &c : cases)
    {
        // Each row starts from an empty registry, so the 5 written for an earlier row cannot
        // supply the value of a later one.
        OrvexRegReset();
        // A null entry removes the variable that the row before may have set. In the last row the
        // number ends at the first non-digit, so "12abc" reads as 12.
        SetEnvironmentVariableA("orvex_test_setting", c.env);
        if (c.in_registry)
            SetRegistryDword(L"orvex_test_setting", c.registry);
        EXPECT_EQ(ka_log_read_setting("orvex_test_setting"), c.expected) << (c.env ? c.env : "(unset)");
    }
    // A value of 99 characters or more reads as 0.
    std::string too_long(120, '1');
    SetEnvironmentVariableA("orvex_test_setting", too_long.c_str());
    EXPECT_EQ(ka_log_read_setting("orvex_test_setting"), 0u);
    // A missing name and a name of 300 characters also read as 0, so a caller cannot tell these
    // cases from a setting that is absent or really 0.
    EXPECT_EQ(ka_log_read_setting(nullptr), 0u);
    std::string long_name(300, 'n');
    EXPECT_EQ(ka_log_read_setting(long_name.c_str()), 0u);
}

TEST_F(EmptyRegistry, FirstErrorLineLoadsTheSettings)
{
    // These values are set ahead of the fresh process, which repeats the test up to the body and
    // so finds them in place before its first log line.
    SetRegistryDword(L"camera_qmz_debug", 0x01);
    SetRegistryDword(L"stats_dump", 3);
    SetRegistryDword(L"Enable_Plexa_Dump", 7);
    // Zero in the environment against 7 in the registry: the body expects 0, which shows that the
    // precedence also holds for the loaded switches.
    SetEnvironmentVariableA("Enable_Plexa_Dump", "0");
    // The body is one macro argument, so a comma outside round brackets, as in a declaration of
    // two variables, would split it. Only the returned bool decides the exit code; a failed EXPECT
    // inside would not reach the parent, hence FRESH_CHECK.
    EXPECT_IN_FRESH_PROCESS([] {
        TraceCapture trace;
        LibraryConsole console;
        FRESH_CHECK(ka_qmz_get_log_level() == 0x30);
        testing::internal::CaptureStdout();
        // Before loading, the mask is 0x30, which covers neither notices nor entry lines, so both
        // are dropped without triggering the load.
        ka_qmz_log(ka_qmz_log_notice, "GQMZ[XOS]", "not yet %d", 1);
        ka_qmz_log(ka_qmz_log_entry, "GQMZ[XOS]", "E:%s", "entry");
        std::string before = console.Take();
        FRESH_CHECK(before.empty());
        FRESH_CHECK(ka_qmz_get_stats_dump() == 0); // an entry line does not load them
        FRESH_CHECK(ka_qmz_stats_dump == 0u);

        // The error line passes the initial mask and loads the settings. The registry value 0x01
        // joins 0x30 to make 0x31, which is why the notice after it is written while the one
        // before was not. Level 0 has no bit that could match the mask.
        ka_qmz_log(ka_qmz_log_error, "GQMZ[XOS]", "failed %d", 7);
        ka_qmz_log(ka_qmz_log_notice, "GQMZ[XOS]", "now %s", "written");
        ka_qmz_log(0, "GQMZ[XOS]", "never");
        std::string after = console.Take();
        FRESH_CHECK(testing::internal::GetCapturedStdout().empty());
        FRESH_CHECK(ka_qmz_get_log_level() == 0x31);
        FRESH_CHECK(ka_qmz_get_stats_dump() == 3);
        FRESH_CHECK(ka_qmz_get_plexa_dump() == 0);
        // The switches as the dump code reads them.
        FRESH_CHECK(ka_qmz_stats_dump == 3u);
        FRESH_CHECK(ka_qmz_plexa_dump == 0u);
        const std::string version = "KA_LOG[XOS] Libkaqmz version: ";
        // A test for the beginning of the text. It has to come before the substr calls, which
        // would throw if the output were shorter than the prefix.
        FRESH_CHECK(after.rfind(version, 0) == 0);
        FRESH_CHECK(IsHex(after.substr(version.size(), 40), 40));
        // The version block precedes the error line that caused the load, and nothing else may
        // follow the two expected lines.
        FRESH_CHECK(after.substr(version.size() + 40) == "\n\nGQMZ[XOS] failed 7\nGQMZ[XOS] now written\n");
        FRESH_CHECK(trace.Contains("[XOS] LIBKAQMZ LOG LEVEL: 0x31"));
        FRESH_CHECK(trace.Contains("GQMZ[XOS] failed 7"));
        return true;
    });
}

TEST_F(EmptyRegistry, LoadedMaskWithoutNoticesPrintsNoVersion)
{
    EXPECT_IN_FRESH_PROCESS([] {
        TraceCapture trace;
        LibraryConsole console;
        // With no setting present the warning still loads the settings, as the traced level line
        // shows, but the mask stays at 0x30. Without the notice bit the output is the warning
        // alone.
        ka_qmz_log(ka_qmz_log_warning, "T", "warn");
        std::string out = console.Take();
        FRESH_CHECK(out == "T warn\n");
        FRESH_CHECK(trace.Contains("[XOS] LIBKAQMZ LOG LEVEL: 0x30"));
        return true;
    });
}

TEST_F(EmptyRegistry, MemoryTraceNamesTheCaller)
{
    SetEnvironmentVariableA("camera_qmz_debug", "4");
    EXPECT_IN_FRESH_PROCESS([] {
        // An error line makes the settings load, so that the value 4 takes effect before the
        // allocation. It runs ahead of the console capture to keep its own output out of the text
        // examined below.
        ka_qmz_log(ka_qmz_log_error, "T", "load settings");
        FRESH_CHECK((ka_qmz_get_log_level() & ka_qmz_log_memory) != 0);
        LibraryConsole console;
        void *block = ka_cipr_calloc(2, 8, "leaky_caller", __FILE__, __LINE__);
        // Allocation and release name different callers, so each traced line can be matched to its
        // own call. The pointers vary from run to run, so the checks look only at the text around
        // them.
        ka_cipr_free(block, "tidy_caller");
        std::string out = console.Take();
        FRESH_CHECK(out.find("KA_CIPR[XOS] E:ka_cipr_calloc nmemb 2 size 8 from leaky_caller res ptr: ") !=
                    std::string::npos);
        FRESH_CHECK(out.find("KA_CIPR[XOS] E:ka_cipr_free ptr ") != std::string::npos);
        FRESH_CHECK(out.find(" from tidy_caller") != std::string::npos);
        return true;
    });
}

// Tag, blank and format are first joined into a text of at most 511 characters, and only then are
// the arguments formatted. A cut can therefore fall inside a conversion, which must not be carried
// out half-read.
TEST(QmzLog, LongJoinedFormatIsCutNotLost)
{
    // Settings loaded first, so that their one-time lines stay out of the captured output.
    ka_qmz_log(ka_qmz_log_error, "T", "load settings");
    LibraryConsole console;
    // The tag alone fills the 511 characters, so blank, format and argument are all lost, yet the
    // newline is still written.
    std::string tag(600, 't');
    ka_qmz_log(ka_qmz_log_error, tag.c_str(), "%d", 5);
    std::string out = console.Take();
    EXPECT_EQ(out, std::string(511, 't') + "\n");
    // "T " and 508 letters make 510 characters, so the '%' is the 511th and its 'd' is cut off.
    // The lone '%' must not appear in the output.
    std::string format(508, 'f');
    format += "%d";
    ka_qmz_log(ka_qmz_log_error, "T", format.c_str(), 5); // the cut leaves a lone '%' behind
    out = console.Take();
    EXPECT_EQ(out, "T " + std::string(508, 'f') + "\n");
    // "T " and 500 letters make 502; "%%", "%d" and a blank reach 507, and "%12l" ends at 511. The
    // first two conversions give "%5", and the unfinished third one prints nothing.
    std::string split(500, 'f');
    split += "%%%d %12lld";
    ka_qmz_log(ka_qmz_log_error, "T", split.c_str(), 5, 6LL); // cut inside the second conversion
    out = console.Take();
    EXPECT_EQ(out, "T " + std::string(500, 'f') + "%5 \n");
    // The joined text is cut, not the line it formats: a long argument comes out whole.
    const std::string argument(900, 'a');
    ka_qmz_log(ka_qmz_log_error, "T", "%s", argument.c_str());
    EXPECT_EQ(console.Take(), "T " + argument + "\n");
}
