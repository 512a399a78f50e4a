/*
 * Checks that Windows file calls give Windows results on a POSIX host, where drives and network
 * shares are folders below one system root. Each test gets its own temporary root: the fixture
 * sets it before the body and clears it afterwards, so the root is state shared by the whole
 * process. Most tests prepare or inspect the host side with std::filesystem and make the calls
 * under test with Windows paths, so that mapping and result are checked against each other. The
 * last error is read right after the call it belongs to, before another call can change it. Path
 * mapping comes first, then basic file work, searching, security descriptors, links, and deletion
 * through open handles.
 */
#include <platform/crt.h>
#include <platform/files.h>
#include <platform/security.h>
#include <platform/sync.h>
#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A system root in a temporary folder for each test.
class SysRoot : public ::testing::Test
{
  protected:
    // If the folder cannot be made, the fatal assertion leaves SetUp and gtest skips the test
    // body, so no test runs against a root left from elsewhere.
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/orvex-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        OrvexSetSysRoot(m_root.c_str());
    }
    // Runs after a failed body too. The root is unset before its folder is removed, so the mapping
    // is not left pointing at a deleted folder.
    void TearDown() override
    {
        OrvexSetSysRoot(nullptr);
        fs::remove_all(m_root);
    }
    // Makes a file directly on the host, past the path mapping, so the spelling on disk is exactly
    // that of rel. Missing parent folders are made first because ofstream creates none, and an
    // existing file is overwritten.
    void Touch(const std::string &rel, const std::string &text = "x")
    {
        fs::create_directories(fs::path(m_root + "/" + rel).parent_path());
        std::ofstream(m_root + "/" + rel) << text;
    }
    // Host path of the root without a trailing slash, which is why the expected paths added to it
    // begin with one.
    std::string m_root;
};

using PathMapping = SysRoot;
using Win32Files = SysRoot;

TEST_F(PathMapping, WindowsPathsLandUnderTheSystemRoot)
{
    // Nothing exists below the root here, so the table shows the mapping of the text alone. The
    // drive letter becomes a lower-case folder, either slash separates, and doubled separators and
    // "." vanish. A ".." drops the component before it: c:\x\y\..\z loses y and gives /c/x/z. A
    // leading backslash means drive c, while a leading forward slash marks a host path that stays
    // outside the root.
    const struct
    {
        const wchar_t *windows;
        std::string expected; // relative to the root; a leading '!' means "exactly this host path"
    } cases[] = {
        {L"c:\\x\\y", "/c/x/y"},
        {L"C:/x/y", "/c/x/y"},
        {L"D:\\data\\file.bin", "/d/data/file.bin"},
        {L"c:\\x\\\\y\\.\\z", "/c/x/y/z"},
        {L"c:\\x\\y\\..\\z", "/c/x/z"},
        {L"c:\\..\\..\\etc\\passwd", "/c/etc/passwd"}, // never above the drive
        {L"\\\\?\\C:\\long\\path", "/c/long/path"},
        {L"\\Windows\\System32", "/c/Windows/System32"},
        // As on Windows, file calls expand no %NAME%: the text is a relative path.
        {L"%ProgramData%\\Orvex\\tuning.bin", "!%ProgramData%/Orvex/tuning.bin"},
        {L"%windir%", "!%windir%"},
        {L"c:/cache", "/c/cache"},
        {L"c:\\dir\\", "/c/dir/"},
        // Network paths stay below the root too, and ".." stops at the share.
        {L"\\\\server\\share\\dir\\f.bin", "/unc/server/share/dir/f.bin"},
        {L"\\\\server\\share\\..\\..\\etc\\passwd", "/unc/server/share/etc/passwd"},
        {L"\\\\?\\UNC\\server\\share\\f", "/unc/server/share/f"},
        {L"\\\\server", "/unc/server"},
        {L"/tmp/orvex-host/file", "!/tmp/orvex-host/file"},
        {L"relative\\name.txt", "!relative/name.txt"},
        {L"out//log.txt", "!out/log.txt"},
    };
    for (const auto &c : cases)
    {
        // For "/c/x/y" the root is put in front; for "!out/log.txt" only the mark is cut off and
        // "out/log.txt" is compared as it is.
        std::string want = c.expected[0] == '!' ? c.expected.substr(1) : m_root + c.expected;
        EXPECT_EQ(OrvexMapPathW(c.windows), want) << OrvexWideToUtf8(c.windows);
    }
    EXPECT_EQ(OrvexMapPathA("C:\\ProgramData\\a"), m_root + "/c/ProgramData/a");
    // A null path gives an empty string and not the root itself, so a caller cannot reach the root
    // folder by passing nothing.
    EXPECT_EQ(OrvexMapPathW(nullptr), "");
}

TEST_F(PathMapping, ExistingComponentsAreFoundCaseInsensitively)
{
    // The drive folder is upper case on disk, so the search for an existing spelling has to begin
    // at the drive letter. Without it the result would start with /c and miss the file on a
    // case-sensitive host.
    Touch("C/ProgramData/Orvex/Tuning/Sensor.AIQB");
    EXPECT_EQ(OrvexMapPathW(L"c:\\programdata\\ORVEX\\tuning\\sensor.aiqb"),
              m_root + "/C/ProgramData/Orvex/Tuning/Sensor.AIQB");
    // Components that do not exist keep their spelling, below the first missing one too.
    EXPECT_EQ(OrvexMapPathW(L"C:\\PROGRAMDATA\\orvex\\New\\Sub\\f.bin"), m_root + "/C/ProgramData/Orvex/New/Sub/f.bin");
    EXPECT_EQ(OrvexSysRoot(), m_root);
}

TEST_F(PathMapping, SysRootFollowsTheEnvironment)
{
    // A root set by a call hides the environment, so the fixture's root is cleared before the
    // variable is tried.
    OrvexSetSysRoot(nullptr);
    // The slash added at the end must be gone from the result, or mapped paths would hold a double
    // slash.
    SetEnvironmentVariableA("ORVEX_SYSROOT", (m_root + "/").c_str());
    EXPECT_EQ(OrvexSysRoot(), m_root);
    // A null value removes the variable, which leaves the last choice: a sysroot folder below the
    // current directory. The answer changes at once, so it is not kept from the earlier query.
    SetEnvironmentVariableA("ORVEX_SYSROOT", nullptr);
    EXPECT_EQ(OrvexSysRoot(), fs::current_path().string() + "/sysroot");
    OrvexSetSysRoot(m_root.c_str());
}

// Follows one folder from creation to removal. The errors tell two cases apart:
// ERROR_PATH_NOT_FOUND when a parent is missing, ERROR_FILE_NOT_FOUND when just the last component
// is.
TEST_F(Win32Files, DirectoriesAttributesAndDeletion)
{
    EXPECT_EQ(GetFileAttributesW(L"c:\\cache"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(CreateDirectoryW(L"c:\\cache", nullptr)); // no c folder yet
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A drive is an ordinary folder below the root, so it can be created like one, and it has to
    // exist before anything in it can be made.
    ASSERT_TRUE(CreateDirectoryW(L"c:\\", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:/cache", nullptr));
    // The host could hold cache and CACHE side by side; the call must find the existing one and
    // refuse the second.
    EXPECT_FALSE(CreateDirectoryW(L"c:\\CACHE", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(GetFileAttributesW(L"C:\\Cache") & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(fs::is_directory(m_root + "/c/cache"));

    Touch("c/cache/dump.raw");
    DWORD a = GetFileAttributesA("c:\\cache\\DUMP.raw");
    // The failure value has every bit set, so it is ruled out before the folder bit is read.
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(a & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(PathFileExistsW(L"c:\\cache\\dump.raw"));
    EXPECT_FALSE(DeleteFileW(L"c:\\cache")); // a folder
    // The folder still holds dump.raw. It can be removed at the end of the test only because the
    // file is deleted in between.
    EXPECT_FALSE(RemoveDirectoryW(L"c:\\cache"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFileW(L"c:\\cache\\dump.raw"));
    // The folder still exists at this point, so the second deletion reports a missing file and not
    // a missing path.
    EXPECT_FALSE(DeleteFileW(L"c:\\cache\\dump.raw"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(PathFileExistsW(L"c:\\cache\\dump.raw"));
    EXPECT_EQ(GetFileAttributesW(L"c:\\nothere\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(RemoveDirectoryW(L"c:\\cache"));
}

// One handle is taken through writing, seeking and reading, so each step depends on the file
// position the step before it left behind.
TEST_F(Win32Files, CreateReadWriteSeekAndSize)
{
    fs::create_directories(m_root + "/c/data");
    HANDLE f = CreateFileW(L"c:\\data\\blob.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const char text[] = "0123456789";
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(f, text, 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(f, &size));
    EXPECT_EQ(size.QuadPart, 10);
    LARGE_INTEGER to{}, pos{};
    to.QuadPart = 4;
    // Writing left the position at 10. From offset 4 a request for 16 bytes gets the 6 that
    // remain, "456789".
    ASSERT_TRUE(SetFilePointerEx(f, to, &pos, FILE_BEGIN));
    EXPECT_EQ(pos.QuadPart, 4);
    // Zero filled and larger than the text, so the bytes read are followed by a terminator for the
    // string comparison.
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(f, buf, 16, &done, nullptr));
    EXPECT_EQ(done, 6u);
    EXPECT_STREQ(buf, "456789");
    ASSERT_TRUE(ReadFile(f, buf, 16, &done, nullptr)); // end of file: success with nothing read
    EXPECT_EQ(done, 0u);
    // The position is 10 after the reads, so moving by -20 would end at -10, before the start of
    // the file.
    to.QuadPart = -20;
    EXPECT_FALSE(SetFilePointerEx(f, to, &pos, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

    // Overlapped offsets are honoured and the event is set.
    HANDLE done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED ov{};
    // Three bytes from offset 2 are "234". The file position stands at the end, so a read that
    // ignored the offset would return nothing.
    ov.u.s.Offset = 2;
    ov.hEvent = done_event;
    ASSERT_TRUE(ReadFile(f, buf, 3, &done, &ov));
    EXPECT_EQ(std::string(buf, 3), "234");
    EXPECT_EQ(WaitForSingleObject(done_event, 0), WAIT_OBJECT_0);
    // The file handle itself can be waited on as well and is signalled once the read is finished.
    EXPECT_EQ(WaitForSingleObject(f, 0), WAIT_OBJECT_0);
    CloseHandle(done_event);
    ASSERT_TRUE(CloseHandle(f));
    EXPECT_FALSE(ReadFile(f, buf, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    EXPECT_EQ(CreateFileW(L"c:\\data\\blob.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    // OPEN_ALWAYS succeeds and still leaves ERROR_ALREADY_EXISTS, which is how a caller learns
    // that the file was opened and not made. The other spelling must lead to the same file.
    f = CreateFileW(L"C:\\DATA\\BLOB.BIN", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(f);
    EXPECT_EQ(CreateFileW(L"c:\\data\\missing.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // CREATE_ALWAYS makes the file but not its folder, so a missing parent is an error even for a
    // call that creates.
    EXPECT_EQ(CreateFileW(L"c:\\nodir\\x.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Win32Files, SecureFopenMapsWindowsPaths)
{
    fs::create_directories(m_root + "/c/ProgramData/Orvex");
    FILE *f = nullptr;
    ASSERT_EQ(fopen_s(&f, "C:\\ProgramData\\Orvex\\log.txt", "wt"), 0);
    ASSERT_NE(f, nullptr);
    fputs("line\n", f);
    fclose(f);
    EXPECT_TRUE(fs::exists(m_root + "/c/ProgramData/Orvex/log.txt"));

    // The mode with an encoding suffix must be accepted, and the name is found although its case
    // differs from the one on disk.
    ASSERT_EQ(_wfopen_s(&f, L"C:\\programdata\\orvex\\LOG.TXT", L"r, ccs=UTF-8"), 0);
    char buf[16] = {};
    // "line\n" is 5 bytes, so text mode has added no carriage return. Asking for 16 runs into the
    // end of the file, which sets the end flag but not the error flag.
    EXPECT_EQ(fread(buf, 1, sizeof(buf), f), 5u);
    EXPECT_TRUE(feof(f));
    EXPECT_FALSE(ferror(f));
    clearerr(f);
    EXPECT_FALSE(feof(f));
    fclose(f);

    // A pointer that is not null beforehand shows that a failed open really writes null to it.
    f = reinterpret_cast<FILE *>(1);
    EXPECT_EQ(fopen_s(&f, "c:\\missing\\file.txt", "rb"), ENOENT);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(fopen_s(nullptr, "x", "r"), EINVAL);
}

TEST_F(Win32Files, FindFilesWithWildcards)
{
    Touch("c/tuning/a.aiqb");
    Touch("c/tuning/B.AIQB");
    Touch("c/tuning/notes.txt");
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(L"c:\\tuning\\*.aiqb", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // FindFirstFileW already delivers the first match, so it is put in before the loop. A set is
    // used because the order of the entries is not fixed.
    std::set<std::wstring> names{data.cFileName};
    while (FindNextFileW(find, &data))
        names.insert(data.cFileName);
    // The loop also ends on a real failure; this error is what tells a complete listing from a
    // broken one.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_FALSE(CloseHandle(find)); // find handles close with FindClose only
    EXPECT_TRUE(FindClose(find));
    EXPECT_EQ(names, (std::set<std::wstring>{L"a.aiqb", L"B.AIQB"}));

    find = FindFirstFileW(L"c:\\tuning\\*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    size_t count = 1;
    while (FindNextFileW(find, &data))
        ++count;
    FindClose(find);
    EXPECT_EQ(count, 5u); // ".", ".." and three files, as Windows lists a folder

    // The folder exists but nothing in it matches, which is a different error from the missing
    // folder tried next.
    EXPECT_EQ(FindFirstFileW(L"c:\\tuning\\*.bin", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW(L"c:\\none\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Win32Files, AFolderOfManyEntriesIsListedAndSearchedWhole)
{
    // More entries than one read of the folder gives (a few kB each): every one listed once, and the last one made
    // still found under another spelling, whichever read it comes in.
    constexpr int kFiles = 300;
    // Each name has 57 characters, which fits the 80 bytes, and 300 of them make about 17 kB of
    // names. The mixed-case ending means that both the pattern and the later opens have to ignore
    // case.
    auto nameOf = [](int i) {
        char name[80];
        snprintf(name, sizeof(name), "entry-with-a-long-name-to-fill-the-folder-buffer-%03d.AiQb", i);
        return std::string(name);
    };
    for (int i = 0; i < kFiles; ++i)
        Touch("c/many/" + nameOf(i));
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(L"c:\\many\\*.aiqb", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::set<std::wstring> names{data.cFileName};
    // Calls and distinct names are counted apart: an entry delivered twice raises listed but not
    // the size of the set, and a lost one lowers both.
    size_t listed = 1;
    while (FindNextFileW(find, &data))
        names.insert(data.cFileName), ++listed;
    FindClose(find);
    EXPECT_EQ(listed, static_cast<size_t>(kFiles));
    EXPECT_EQ(names.size(), static_cast<size_t>(kFiles));
    // Entries 0, 150 and 299, from the beginning, middle and end of the order of creation.
    for (int i : {0, kFiles / 2, kFiles - 1})
    {
        std::string upper = "c:\\MANY\\" + nameOf(i);
        // toupper is defined for unsigned char values and EOF, hence the cast before the call.
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        HANDLE file = CreateFileA(upper.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << upper;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
}

// Passes a descriptor in at creation and reads it back as text, which compares its meaning and not
// its bytes.
TEST_F(Win32Files, FoldersKeepTheDescriptorTheyWereCreatedWith)
{
    fs::create_directories(m_root + "/c");
    // A protected list with two entries that files and subfolders inherit: full access for the
    // system and for administrators.
    const WCHAR kText[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kText, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Guarded", &attributes));
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Open", nullptr));
    // Freed before the first query, so the folder must keep its own copy of what the descriptor
    // said.
    LocalFree(descriptor);
    const struct
    {
        const WCHAR *path;
        const WCHAR *text;
    } cases[] = {{L"C:\\Guarded", kText}, {L"c:\\GUARDED\\", kText}, {L"C:\\Open", L"D:AI"}};
    for (const auto &c : cases)
    {
        DWORD needed = 0;
        // The usual two-step query: without a buffer the call fails but reports the size, which is
        // then used for the allocation.
        EXPECT_FALSE(GetFileSecurityW(c.path, DACL_SECURITY_INFORMATION, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buffer(needed);
        // The needed size itself is enough, one byte less is not.
        EXPECT_FALSE(GetFileSecurityW(c.path, DACL_SECURITY_INFORMATION, buffer.data(), needed - 1, &needed));
        ASSERT_TRUE(GetFileSecurityW(c.path, DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed));
        LPWSTR text = nullptr;
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1,
                                                                         DACL_SECURITY_INFORMATION, &text, nullptr));
        EXPECT_EQ(std::wstring(text), c.text);
        LocalFree(text);
    }
    EXPECT_FALSE(GetFileSecurityW(L"C:\\Missing", DACL_SECURITY_INFORMATION, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A folder removed and made again without a descriptor has none.
    ASSERT_TRUE(RemoveDirectoryW(L"C:\\Guarded"));
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Guarded", nullptr));
    BYTE buffer[256];
    DWORD needed = 0;
    ASSERT_TRUE(GetFileSecurityW(L"C:\\Guarded", DACL_SECURITY_INFORMATION, buffer, sizeof(buffer), &needed));
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                     &text, nullptr));
    EXPECT_EQ(std::wstring(text), L"D:AI");
    LocalFree(text);
    // Each string is malformed in its own way, such as an unknown part, a missing closing bracket
    // or a nested one, and must be refused as a whole.
    for (const WCHAR *bad : {L"", L"X:(A;;FA;;;SY)", L"D:(A;;FA;;;SY", L"D:((A))"})
        EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(bad, SDDL_REVISION_1, &descriptor, nullptr))
            << bad;
}

TEST_F(Win32Files, LinksAreReparsePointsThatCreateNewAndTheReparseFlagRefuse)
{
    fs::create_directories(m_root + "/c/data");
    fs::create_directories(m_root + "/c/elsewhere");
    fs::create_symlink(m_root + "/c/elsewhere", m_root + "/c/data/linked");
    fs::create_symlink(m_root + "/c/elsewhere/target.bin", m_root + "/c/data/planted.bin");
    // A link to a folder carries both flags. The dangling file link below has the reparse flag
    // alone, so the attributes describe the link and do not need its target.
    EXPECT_EQ(GetFileAttributesW(L"C:\\data\\linked"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(GetFileAttributesW(L"C:\\data\\planted.bin"), DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(GetFileAttributesW(L"C:\\data") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    // A dangling link at the name takes it: a new file is refused and nothing is made at the target.
    EXPECT_EQ(CreateFileW(L"C:\\data\\planted.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(fs::exists(m_root + "/c/elsewhere/target.bin"));
    // With the target in place the link no longer dangles, so the refusal that follows comes from
    // the reparse flag and not from a missing file.
    Touch("c/elsewhere/target.bin");
    EXPECT_EQ(CreateFileW(L"C:\\data\\planted.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
              INVALID_HANDLE_VALUE);
    // A file made through a linked folder shows where it really is.
    HANDLE file = CreateFileW(L"C:\\data\\linked\\new.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WCHAR final[MAX_PATH];
    const DWORD n = GetFinalPathNameByHandleW(file, final, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // The name leads through elsewhere, the real folder, and not through the link data\linked used
    // to open it.
    EXPECT_EQ(std::wstring(final), L"\\\\?\\C:\\elsewhere\\new.bin");
    EXPECT_EQ(n, wcslen(final));
    // The length itself does not fit the terminator: the size needed comes back.
    EXPECT_EQ(GetFinalPathNameByHandleW(file, final, n, 0), n + 1);
    EXPECT_EQ(GetFinalPathNameByHandleW(file, final, n + 1, 0), n);
    // The run-time stream over the handle owns it.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    FILE *stream = _fdopen(fd, "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fwrite("abc", 1, 3, stream), 3u);
    EXPECT_EQ(fclose(stream), 0);
    EXPECT_EQ(fs::file_size(m_root + "/c/elsewhere/new.bin"), 3u);
    EXPECT_EQ(_open_osfhandle(reinterpret_cast<intptr_t>(file), 0), -1) << "the handle went with the stream";
}

namespace
{
// Reads the asked parts of a path's descriptor as text. A failure comes back as a word in
// brackets, so a failed comparison shows which of the two calls went wrong.
std::wstring SecurityText(const WCHAR *path, DWORD information)
{
    BYTE buffer[512];
    DWORD needed = 0;
    if (!GetFileSecurityW(path, information, buffer, sizeof(buffer), &needed))
        return L"(failed)";
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer, SDDL_REVISION_1, information, &text, nullptr))
        return L"(not converted)";
    // Copied before LocalFree, since the converted text belongs to the caller and is gone
    // afterwards.
    std::wstring out(text);
    LocalFree(text);
    return out;
}
} // namespace

TEST_F(Win32Files, FoldersAnswerTheirOwnerAndOnlyThePartsAskedFor)
{
    fs::create_directories(m_root + "/c");
    const WCHAR kRights[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    // The same access list as kRights with an owner in front. SDDL puts no separator between the
    // parts, so the owner ends where "D:" begins.
    const WCHAR kUserMade[] = L"O:S-1-5-21-7-7-7-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    for (const auto &[path, text] : {std::pair{L"C:\\Service", kRights}, std::pair{L"C:\\UserMade", kUserMade}})
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr));
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
        ASSERT_TRUE(CreateDirectoryW(path, &attributes));
        LocalFree(descriptor);
    }
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Open", nullptr));
    // The information flags choose which parts appear in the text, so one folder gives different
    // strings for different flags.
    const struct
    {
        const WCHAR *path;
        DWORD information;
        const WCHAR *text;
    } cases[] = {
        // The process's own folders are the service's: the system owns them.
        {L"C:\\Service", OWNER_SECURITY_INFORMATION, L"O:SY"},
        {L"C:\\Service", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
         L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
        {L"C:\\Service", DACL_SECURITY_INFORMATION, kRights},
        {L"C:\\Service", 0, L""},
        // A folder a user made first names that user, whatever access list it copied.
        {L"C:\\UserMade", OWNER_SECURITY_INFORMATION, L"O:S-1-5-21-7-7-7-1001"},
        {L"C:\\UserMade", DACL_SECURITY_INFORMATION, kRights},
        {L"C:\\UserMade", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, kUserMade},
        {L"C:\\Open", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, L"O:SYD:AI"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SecurityText(c.path, c.information), c.text) << c.path << " " << c.information;
    // A folder of another host user is owned by a local user.
    if (::geteuid() == 0)
    {
        fs::create_directories(m_root + "/c/Other");
        ASSERT_EQ(::chown((m_root + "/c/Other").c_str(), 4321, 4321), 0);
        // The host user id becomes the last number of the SID: 4321 gives S-1-5-21-0-0-0-4321.
        EXPECT_EQ(SecurityText(L"C:\\Other", OWNER_SECURITY_INFORMATION), L"O:S-1-5-21-0-0-0-4321");
    }
}

// An installer gives an existing folder its rights: the parts named are replaced, the owner stays.
TEST_F(Win32Files, SetFileSecurityReplacesOnlyThePartsNamed)
{
    fs::create_directories(m_root + "/c/Made");
    const WCHAR kUserMade[] = L"O:S-1-5-21-7-7-7-1001D:AI";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kUserMade, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    ASSERT_TRUE(CreateDirectoryW(L"C:\\UserMade", &attributes));
    LocalFree(descriptor);
    // This descriptor names administrators as owner, but the calls below pass just the access list
    // flag, so that owner must not reach either folder.
    const WCHAR kRights[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kRights, SDDL_REVISION_1, &descriptor, nullptr));
    for (const WCHAR *path : {L"C:\\Made", L"C:\\UserMade"})
        EXPECT_TRUE(SetFileSecurityW(path, DACL_SECURITY_INFORMATION, descriptor)) << path;
    EXPECT_FALSE(SetFileSecurityW(L"C:\\Missing", DACL_SECURITY_INFORMATION, descriptor));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    LocalFree(descriptor);
    BYTE notADescriptor[32] = {};
    // Refused without touching the folder: the check of Made below still finds the list set
    // before.
    EXPECT_FALSE(SetFileSecurityW(L"C:\\Made", DACL_SECURITY_INFORMATION, notADescriptor));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
    const DWORD both = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // Made was created on the host without a descriptor, so its owner is the system, the default
    // for the process's own folders.
    EXPECT_EQ(SecurityText(L"C:\\Made", both), L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    EXPECT_EQ(SecurityText(L"C:\\UserMade", both), L"O:S-1-5-21-7-7-7-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)")
        << "the owner was not named";
}

// The right to delete is fixed when the handle is opened. GENERIC_ALL includes it, while
// GENERIC_WRITE and GENERIC_READ alone do not.
TEST_F(Win32Files, TheDispositionDeletesTheOpenFileAndNeedsTheDeleteRight)
{
    // A neighbour in the same folder; its 4 bytes are checked at the end to show that the
    // deletions left it alone.
    Touch("c/data/keep.bin", "keep");
    const struct
    {
        DWORD access;
        bool deleted;
        DWORD error;
    } cases[] = {
        {GENERIC_WRITE | DELETE, true, ERROR_SUCCESS},
        {GENERIC_ALL, true, ERROR_SUCCESS},
        {GENERIC_WRITE, false, ERROR_ACCESS_DENIED},
        {GENERIC_READ, false, ERROR_ACCESS_DENIED},
    };
    for (const auto &c : cases)
    {
        HANDLE file = CreateFileW(L"C:\\data\\made.bin", c.access, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILE_DISPOSITION_INFO info{TRUE};
        // Cleared first because the successful cases expect no error, and creating the file may
        // have left one.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof(info)), c.deleted ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), c.error) << c.access;
        if (c.deleted)
        {
            // Once gone it cannot be taken back.
            FILE_DISPOSITION_INFO keep{FALSE};
            EXPECT_FALSE(SetFileInformationByHandle(file, FileDispositionInfo, &keep, sizeof(keep)));
        }
        EXPECT_TRUE(CloseHandle(file));
        EXPECT_EQ(fs::exists(m_root + "/c/data/made.bin"), !c.deleted) << c.access;
        // Clears away the file of the refused cases, since CREATE_NEW in the next round needs the
        // name to be free.
        fs::remove(m_root + "/c/data/made.bin");
    }
    HANDLE file = CreateFileW(L"C:\\data\\made.bin", GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILE_DISPOSITION_INFO info{TRUE};
    EXPECT_FALSE(SetFileInformationByHandle(file, FileDispositionInfo, &info, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
    EXPECT_FALSE(SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof(info)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    FILE_DISPOSITION_INFO keep{FALSE};
    // Asking to keep a file that was not marked for deletion succeeds and leaves the handle usable
    // for the deletion below.
    EXPECT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &keep, sizeof(keep)));
    // The file moved to another folder is still the one deleted; a file put at its old name stays.
    fs::create_directories(m_root + "/c/moved");
    // After the move the old path names another file. Deleting by the path remembered at opening
    // would remove that one, so the deletion has to follow the open file.
    fs::rename(m_root + "/c/data/made.bin", m_root + "/c/moved/made.bin");
    Touch("c/data/made.bin", "other");
    EXPECT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof(info)));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(fs::exists(m_root + "/c/moved/made.bin"));
    EXPECT_TRUE(fs::exists(m_root + "/c/data/made.bin"));
    EXPECT_EQ(fs::file_size(m_root + "/c/data/keep.bin"), 4u);
}

TEST_F(Win32Files, AFolderSwappedForALinkNeverLeadsTheDispositionElsewhere)
{
    Touch("c/protected/made.bin", "keep");
    fs::create_directories(m_root + "/c/user");
    HANDLE file = CreateFileW(L"C:\\user\\made.bin", GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The user swaps its folder for a link to a protected one that holds a file of the same name.
    fs::rename(m_root + "/c/user", m_root + "/c/user.old");
    fs::create_directory_symlink(m_root + "/c/protected", m_root + "/c/user");
    FILE_DISPOSITION_INFO info{TRUE};
    EXPECT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof(info)));
    EXPECT_TRUE(CloseHandle(file));
    // The 4 bytes of "keep" show that the protected file is neither deleted nor emptied.
    EXPECT_EQ(fs::file_size(m_root + "/c/protected/made.bin"), 4u);
    EXPECT_FALSE(fs::exists(m_root + "/c/user.old/made.bin")) << "the file made is the one that went";
}

TEST_F(Win32Files, ARunTimeDescriptorLendsItsHandleWithItsAccess)
{
    fs::create_directories(m_root + "/c/data");
    // Both rounds take the same path through the descriptor, so the difference in the result can
    // come only from the access given at opening.
    for (const DWORD access : {DWORD(GENERIC_WRITE | DELETE), DWORD(GENERIC_WRITE)})
    {
        HANDLE file = CreateFileW(L"C:\\data\\lent.bin", access, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        ASSERT_GE(fd, 0);
        FILE *stream = _fdopen(fd, "wb");
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(_fileno(stream), fd);
        // The handle is lent and still belongs to the descriptor, so it is not closed here and is
        // used only before fclose.
        const HANDLE lent = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        ASSERT_NE(lent, INVALID_HANDLE_VALUE);
        WCHAR final[MAX_PATH];
        EXPECT_GT(GetFinalPathNameByHandleW(lent, final, MAX_PATH, 0), 0u);
        EXPECT_EQ(std::wstring(final), L"\\\\?\\C:\\data\\lent.bin");
        FILE_DISPOSITION_INFO info{TRUE};
        const bool deletable = (access & DELETE) != 0;
        // The DELETE right asked for in CreateFileW must survive the way through descriptor and
        // stream: the first round deletes the file, the second is refused.
        EXPECT_EQ(SetFileInformationByHandle(lent, FileDispositionInfo, &info, sizeof(info)), deletable ? TRUE : FALSE);
        EXPECT_EQ(fclose(stream), 0);
        EXPECT_EQ(fs::exists(m_root + "/c/data/lent.bin"), !deletable);
        EXPECT_EQ(_get_osfhandle(fd), -1) << "a closed descriptor lends nothing";
        fs::remove(m_root + "/c/data/lent.bin");
    }
    EXPECT_EQ(_get_osfhandle(-1), -1);
    EXPECT_EQ(_get_osfhandle(0), -1) << "a descriptor not made from a handle";
}
} // namespace
