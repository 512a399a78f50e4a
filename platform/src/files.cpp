/*
 * Carries out the Win32 file calls on Linux files below a system root folder. Path calls first go
 * through MapPath, which turns a drive or network path into a host path and matches existing names
 * without regard to case. CreateFileW wraps the opened descriptor in a FileObject behind a handle,
 * and the calls on handles get it back through File, which also accepts the tagged handles of
 * run-time descriptors. Most failures are turned from errno into a last-error value. The root
 * override and the table of adopted descriptors are shared, each under its own lock.
 */
#include "fault_files.h"
#include "files_internal.h"
#include "sync_internal.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace orvex::kernel;

namespace
{
std::mutex &RootLock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::string &RootOverride()
{
    // An empty string means that no override is set. RootLock must be held for every use of the
    // returned reference.
    static std::string *s = new std::string;
    return *s;
}

bool Exists(const std::string &path, struct stat *st = nullptr)
{
    struct stat local
    {
    };
    // stat follows links, so a link whose target is missing counts as absent.
    return ::stat(path.c_str(), st ? st : &local) == 0;
}

bool IsDir(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::wstring Fold(const std::string &name)
{
    std::wstring w = OrvexUtf8ToWide(name);
    for (auto &c : w)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return w;
}

// The entry of dir whose name equals name ignoring case; the exact spelling wins.
bool FindEntry(const std::string &dir, const std::string &name, std::string &found)
{
    // The cheap test comes first: a name that exists as spelled needs no listing of the folder.
    if (Exists(dir + "/" + name))
    {
        found = name;
        return true;
    }
    std::wstring want = Fold(name);
    bool ok = false;
    std::vector<std::string> matches;
    if (!OrvexForEachDirEntry(dir, [&](const char *entry) {
            if (Fold(entry) == want)
                matches.push_back(entry);
            return true;
        }))
        return false;
    if (!matches.empty())
    {
        // Several spellings of one name can exist on a Linux folder; take a stable one.
        std::sort(matches.begin(), matches.end());
        found = matches.front();
        ok = true;
    }
    return ok;
}

std::vector<std::string> SplitComponents(const std::string &s)
{
    std::vector<std::string> parts;
    size_t i = 0;
    // Empty parts are dropped, so "a//b/" gives "a" and "b". The step past the last part sets i to
    // size + 1, which ends the loop.
    while (i <= s.size())
    {
        size_t j = s.find('/', i);
        if (j == std::string::npos)
            j = s.size();
        if (j > i)
            parts.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

std::string MapPath(const std::wstring &input)
{
    if (input.empty())
        return std::string();
    // No %NAME% is expanded here: Windows expands it only in ExpandEnvironmentStrings, so a caller that passes
    // "%ProgramData%\\x" to a file call names a relative folder called "%ProgramData%".
    const std::wstring &expanded = input;
    bool leadingBackslash = !expanded.empty() && expanded[0] == L'\\';
    std::string s = OrvexWideToUtf8(expanded);
    std::replace(s.begin(), s.end(), '\\', '/');
    bool unc = false;
    // "\\?\UNC\server\share\x" loses its first 8 characters and becomes "server/share/x". This
    // test has to come before the next one, which would strip 4 and leave "UNC" as an ordinary
    // folder name.
    if (s.size() >= 8 && (s.rfind("//?/", 0) == 0 || s.rfind("//./", 0) == 0) &&
        _strnicmp(s.c_str() + 4, "UNC/", 4) == 0)
    {
        s = s.substr(8);
        unc = true;
    }
    else if (s.rfind("//?/", 0) == 0 || s.rfind("//./", 0) == 0)
    {
        s = s.substr(4);
        // The backslash belonged to the prefix. Left set, it would send a remainder without a
        // drive letter to drive c instead of the host path branch.
        leadingBackslash = false;
    }
    else if (leadingBackslash && s.size() > 1 && s[1] == '/')
    {
        s = s.substr(2);
        unc = true;
    }
    // Remembered because splitting into components loses it. FindFirstFileW needs the closing
    // slash to tell "C:\dir\", which has no pattern, from "C:\dir".
    bool trailing = s.size() > 1 && s.back() == '/';

    // The first components below the system root, which ".." never climbs above: the drive, or for a
    // network path "unc", the server and the share.
    std::vector<std::string> base;
    std::string rest;
    if (unc)
    {
        std::vector<std::string> parts = SplitComponents(s);
        base.push_back("unc");
        // For "server/share/../x" the base becomes unc, server, share and the rest "/../x". The
        // ".." then finds nothing to remove, so the result stays inside the share. Dots before the
        // share are dropped.
        for (size_t i = 0; i < parts.size(); ++i)
        {
            if (base.size() < 3 && parts[i] != "." && parts[i] != "..")
                base.push_back(parts[i]);
            else if (base.size() == 3)
                rest += "/" + parts[i];
        }
    }
    else if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0])))
    {
        // The drive becomes a lower-case folder: "C:\Temp" lies at "c/Temp" below the root. There
        // is no current folder per drive, so "C:x" means the same as "C:\x".
        base.emplace_back(1, static_cast<char>(std::tolower(static_cast<unsigned char>(s[0]))));
        rest = s.substr(2);
    }
    else if (leadingBackslash)
    {
        base.emplace_back("c");
        rest = s;
    }
    else
    {
        // Host path: separators only.
        std::string out;
        // Runs of slashes shrink to one. Case, "." and ".." stay as they are, and the system root
        // is not put in front.
        for (char c : s)
            if (!(c == '/' && !out.empty() && out.back() == '/'))
                out += c;
        return out;
    }

    std::string current = OrvexSysRoot();
    std::string found;
    // Turns false at the first name that does not exist. The names below it cannot exist either,
    // so they keep the caller's spelling without a lookup; this is how a new file gets the name it
    // was asked for.
    bool resolving = true;
    for (const std::string &part : base)
    {
        resolving = resolving && FindEntry(current, part, found);
        current += "/" + (resolving ? found : part);
    }
    std::vector<std::string> out;
    for (const std::string &part : SplitComponents(rest))
    {
        if (part == ".")
            continue;
        // Worked out on the text alone, before any link is looked at, and a surplus ".." is
        // dropped. "C:\a\..\..\b" becomes "c/b".
        if (part == "..")
        {
            if (!out.empty())
                out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    std::string result = current;
    for (const std::string &part : out)
    {
        if (resolving && FindEntry(result, part, found))
            result += "/" + found;
        else
        {
            resolving = false;
            result += "/" + part;
        }
    }
    if (trailing)
        result += "/";
    return result;
}

DWORD ErrnoToWin32(int e, const std::string &path)
{
    switch (e)
    {
    case ENOENT: {
        // Windows tells a missing file from a missing folder.
        std::string parent = path.substr(0, path.find_last_of('/'));
        // "/r/c/x/f" gives ERROR_PATH_NOT_FOUND when "/r/c/x" is no folder. For a name without a
        // slash the parent equals the path itself, and for one directly below "/" it is empty;
        // both are reported as a missing file.
        if (!parent.empty() && parent != path && !IsDir(parent))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

FILETIME ToFileTime(const timespec &ts)
{
    // FILETIME counts in steps of 100 ns, so a second adds 10000000 and the nanoseconds are
    // divided by 100: 1 s and 500 ns add 10000005. The sum is then split into two 32-bit halves.
    ULONGLONG t = static_cast<ULONGLONG>(ts.tv_sec) * 10000000ull + static_cast<ULONGLONG>(ts.tv_nsec) / 100 +
                  116444736000000000ull;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

DWORD Attributes(const struct stat &st)
{
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Only the owner's write bit decides, whoever runs the process and whatever the group and
    // others may do.
    if (!(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

// Held by shared pointer: the handle and every call in progress each keep it alive, so the
// descriptor is closed only when the last of them lets go.
struct FileObject : Object
{
    FileObject(int f, std::string p, DWORD a, bool own = true)
        : Object(Kind::File), fd(f), path(std::move(p)), access(a), owns(own)
    {
    }
    ~FileObject() override
    {
        if (fd >= 0 && owns)
            ::close(fd);
    }
    int WaitState(DWORD) const override
    {
        return 1; // no I/O is ever pending
    }
    int fd;
    // The host path at opening, empty for the handle of a run-time descriptor. It does not follow
    // a later rename.
    std::string path;
    // The access bits as the caller of CreateFileW asked for them. SetFileInformationByHandle
    // checks them before it deletes.
    DWORD access;
    // False for the handle of a run-time descriptor, which the descriptor owns.
    bool owns;
};

// The handles of run-time descriptors (_get_osfhandle): a tagged value, so that they take no slot in the handle
// table, and the access the handle had when the descriptor took it over.
constexpr uintptr_t kDescriptorTag = uintptr_t{1} << 62;

// Device and inode say which file the number stood for when it was adopted. Descriptor numbers are
// used again after a close, so the number alone would not do.
struct Adopted
{
    dev_t dev;
    ino_t ino;
    DWORD access;
};

std::mutex &AdoptedLock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::map<int, Adopted> &AdoptedDescriptors()
{
    static auto *m = new std::map<int, Adopted>;
    return *m;
}

bool IsDescriptorHandle(HANDLE h)
{
    const auto v = reinterpret_cast<uintptr_t>(h);
    // INVALID_HANDLE_VALUE has every bit set and would pass for a tagged value, so it is ruled out
    // by name. The limit keeps the number within an int for the cast in File.
    return (v & kDescriptorTag) != 0 && v != reinterpret_cast<uintptr_t>(INVALID_HANDLE_VALUE) &&
           (v & ~kDescriptorTag) >> 2 <= static_cast<uintptr_t>(INT_MAX);
}

// The access of a descriptor adopted by the run time, when the descriptor still holds that file.
bool AdoptedAccess(int fd, DWORD *access)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    std::lock_guard<std::mutex> g(AdoptedLock());
    const auto found = AdoptedDescriptors().find(fd);
    // A mismatch means that the descriptor was closed and its number now belongs to another file;
    // the old entry then counts for nothing.
    if (found == AdoptedDescriptors().end() || found->second.dev != st.st_dev || found->second.ino != st.st_ino)
        return false;
    *access = found->second.access;
    return true;
}

struct FindEntryData
{
    std::string name;
    struct stat st;
};

// A snapshot of the matching entries, complete before the handle is given out. "next" is the entry
// FindNextFileW returns next, and the lock keeps two threads from being given the same one.
struct FindObject : Object
{
    FindObject() : Object(Kind::Find)
    {
    }
    std::vector<FindEntryData> entries;
    size_t next = 0;
    std::mutex lock;
};

std::shared_ptr<FileObject> File(HANDLE h)
{
    if (IsDescriptorHandle(h))
    {
        // Undoes the packing of OrvexDescriptorHandle. The object made here lives for one call and
        // does not own the descriptor, so dropping it closes nothing.
        const int fd = static_cast<int>((reinterpret_cast<uintptr_t>(h) & ~kDescriptorTag) >> 2);
        DWORD access = 0;
        if (AdoptedAccess(fd, &access))
            return std::make_shared<FileObject>(fd, std::string(), access, false);
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Callers return at once on a null result and set no error of their own.
    return std::static_pointer_cast<FileObject>(Lookup(h, Kind::File));
}

bool WildcardMatch(const wchar_t *p, const wchar_t *s)
{
    // Iterative '*' matching with one back-track point.
    const wchar_t *star = nullptr;
    const wchar_t *resume = nullptr;
    while (*s)
    {
        // Characters are compared as they are, so the caller has to fold both strings first.
        if (*p == L'?' || (*p != L'*' && *p == *s))
        {
            ++p;
            ++s;
        }
        else if (*p == L'*')
        {
            star = p++;
            resume = s;
        }
        else if (star)
        {
            // The last '*' takes one more character and matching resumes behind it. For "a*c" on
            // "abcc" the star first takes "b", then, as text is left over, "bc", and the last "c"
            // matches. An earlier star never needs another try.
            p = star + 1;
            s = ++resume;
        }
        else
            return false;
    }
    // Stars left over match the empty rest, so "a*" matches "a".
    while (*p == L'*')
        ++p;
    return *p == 0;
}

void FillFindData(const FindEntryData &e, LPWIN32_FIND_DATAW data)
{
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = Attributes(e.st);
    // struct stat has no creation time, so the time of the last status change stands in for it. A
    // chmod or rename can therefore move it.
    data->ftCreationTime = ToFileTime(e.st.st_ctim);
    data->ftLastAccessTime = ToFileTime(e.st.st_atim);
    data->ftLastWriteTime = ToFileTime(e.st.st_mtim);
    ULONGLONG size = S_ISDIR(e.st.st_mode) ? 0 : static_cast<ULONGLONG>(e.st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    std::wstring w = OrvexUtf8ToWide(e.name);
    // Copies at most MAX_PATH - 1 characters. The memset above leaves the last one null, so a
    // longer name is cut but still terminated.
    wcsncpy(data->cFileName, w.c_str(), MAX_PATH - 1);
}

std::wstring Wide(LPCSTR s)
{
    return OrvexUtf8ToWide(s);
}
} // namespace

// --- mapping ---

std::string OrvexSysRoot()
{
    {
        // The override wins over ORVEX_SYSROOT, and that over "sysroot" in the current folder.
        // Nothing is cached, so a change of the variable or the current folder moves the root for
        // the next call.
        std::lock_guard<std::mutex> g(RootLock());
        if (!RootOverride().empty())
            return RootOverride();
    }
    char buf[4096];
    DWORD n = GetEnvironmentVariableA("ORVEX_SYSROOT", buf, sizeof(buf));
    // When the buffer is too small the call returns the size it needs, which is not below
    // sizeof(buf); such a value is passed over like an unset one.
    if (n > 0 && n < sizeof(buf))
    {
        std::string root(buf, n);
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        return root;
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr)
        return "sysroot";
    return std::string(cwd) + "/sysroot";
}

void OrvexSetSysRoot(const char *hostPath)
{
    std::lock_guard<std::mutex> g(RootLock());
    // Null or an empty text removes the override. Closing slashes are trimmed because MapPath adds
    // its own, but a lone "/" stays.
    RootOverride() = hostPath ? hostPath : "";
    while (RootOverride().size() > 1 && RootOverride().back() == '/')
        RootOverride().pop_back();
}

std::string OrvexMapPathW(LPCWSTR path)
{
    return path ? MapPath(path) : std::string();
}

std::string OrvexMapPathA(LPCSTR path)
{
    return path ? MapPath(OrvexUtf8ToWide(path)) : std::string();
}

// --- directories and attributes ---

extern "C" BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes)
{
    if (path == nullptr || *path == 0)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string host = OrvexMapPathW(path);
    // Gives the folder one spelling with and without a closing slash, for the error lookup and for
    // OrvexFolderCreated.
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    if (::mkdir(host.c_str(), 0777) != 0)
    {
        // Saved at once, since later library calls may change errno.
        int e = errno;
        SetLastError(e == EEXIST ? ERROR_ALREADY_EXISTS : e == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(e, host));
        return FALSE;
    }
    // Runs only for a folder this call has made; one that already existed has returned above and
    // its descriptor is not passed on.
    OrvexFolderCreated(host, attributes != nullptr ? attributes->lpSecurityDescriptor : nullptr);
    return TRUE;
}

extern "C" BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes)
{
    std::wstring w = Wide(path);
    return CreateDirectoryW(path ? w.c_str() : nullptr, attributes);
}

extern "C" BOOL RemoveDirectoryW(LPCWSTR path)
{
    std::string host = OrvexMapPathW(path);
    if (host.empty() || ::rmdir(host.c_str()) != 0)
    {
        // An empty host path never reaches rmdir, so errno is read only when rmdir has set it.
        SetLastError(host.empty() ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(errno, host));
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL RemoveDirectoryA(LPCSTR path)
{
    std::wstring w = Wide(path);
    return RemoveDirectoryW(path ? w.c_str() : nullptr);
}

extern "C" DWORD GetFileAttributesW(LPCWSTR path)
{
    std::string host = OrvexMapPathW(path);
    struct stat st
    {
    };
    struct stat link
    {
    };
    // lstat looks at the link itself. stat would describe its target and the reparse point would
    // go unnoticed.
    if (host.empty() || ::lstat(host.c_str(), &link) != 0)
    {
        SetLastError(host.empty() ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(errno, host));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (!S_ISLNK(link.st_mode))
        return Attributes(link);
    // A link answers for itself: a folder link is a folder, a dangling one a file.
    const DWORD target = ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    return target | FILE_ATTRIBUTE_REPARSE_POINT;
}

extern "C" DWORD GetFileAttributesA(LPCSTR path)
{
    std::wstring w = Wide(path);
    return GetFileAttributesW(path ? w.c_str() : nullptr);
}

extern "C" BOOL DeleteFileW(LPCWSTR path)
{
    std::string host = OrvexMapPathW(path);
    if (host.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // IsDir follows links, so a link to a folder is refused as well. For a link to a file, unlink
    // below removes the link and leaves its target.
    if (IsDir(host))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(host.c_str()) != 0)
    {
        SetLastError(ErrnoToWin32(errno, host));
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL DeleteFileA(LPCSTR path)
{
    std::wstring w = Wide(path);
    return DeleteFileW(path ? w.c_str() : nullptr);
}

extern "C" BOOL PathFileExistsW(LPCWSTR path)
{
    std::string host = OrvexMapPathW(path);
    // Follows links, unlike GetFileAttributesW: a dangling link does not exist here but has
    // attributes there.
    if (host.empty() || !Exists(host))
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL PathFileExistsA(LPCSTR path)
{
    std::wstring w = Wide(path);
    return PathFileExistsW(path ? w.c_str() : nullptr);
}

// --- files ---

extern "C" HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                              DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE)
{
    if (path == nullptr || *path == 0)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string host = OrvexMapPathW(path);
    bool read = (desiredAccess & (GENERIC_READ | GENERIC_ALL | 0x0001u)) != 0;
    bool write = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | 0x0002u | 0x0004u)) != 0;
    int flags = O_CLOEXEC;
    // A request with neither reading nor writing, such as DELETE alone, still needs a descriptor
    // and is opened for reading.
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (creationDisposition)
    {
    case CREATE_NEW:
        // O_EXCL lets the kernel test and create in one step, so of two callers racing for a name
        // only one succeeds.
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!write)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // If the last component is a link, open then fails with ELOOP, reported below as
    // ERROR_CANT_ACCESS_FILE.
    if ((flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0)
        flags |= O_NOFOLLOW;
    struct stat st
    {
    };
    // Looked up before the open, which may create the file and so hide whether it was there. st
    // starts zeroed, so the folder tests below are false for a missing name.
    bool existed = ::stat(host.c_str(), &st) == 0;
    struct stat link
    {
    };
    if (!existed && ::lstat(host.c_str(), &link) == 0)
        existed = true; // a dangling link still takes the name
    if (existed && S_ISDIR(st.st_mode))
    {
        // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and without write access. CREATE_NEW
        // fails in any case, as the name is taken.
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || write || creationDisposition == CREATE_NEW)
        {
            SetLastError(creationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // Replaces the flags gathered so far, since O_CREAT and O_TRUNC have no place in opening a
        // folder.
        flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    }
    // Opens for writing and folders skip the fault check. -2 means that no fault applies and the
    // usual open follows; -1 is a failure with errno set, handled like one of open itself.
    int fd = !write && !S_ISDIR(st.st_mode) ? orvex::fault::OpenForRead(host) : -2;
    if (fd == -2)
        fd = ::open(host.c_str(), flags, 0666);
    if (fd < 0)
    {
        const int e = errno;
        SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : e == ELOOP ? ERROR_CANT_ACCESS_FILE : ErrnoToWin32(e, host));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = Insert(std::make_shared<FileObject>(fd, host, desiredAccess));
    bool reportsExisting = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    // The last error carries news on success too: callers of CREATE_ALWAYS and OPEN_ALWAYS learn
    // from ERROR_ALREADY_EXISTS that the file was there before. It is set last so that no earlier
    // step overwrites it.
    SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

extern "C" HANDLE CreateFileA(LPCSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                              DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    std::wstring w = Wide(path);
    return CreateFileW(path ? w.c_str() : nullptr, desiredAccess, shareMode, attributes, creationDisposition,
                       flagsAndAttributes, templateFile);
}

namespace
{
off_t OverlappedOffset(LPOVERLAPPED o)
{
    // The high half is widened before the shift: OffsetHigh 1 and Offset 16 give 4294967312.
    return static_cast<off_t>((static_cast<ULONGLONG>(o->u.s.OffsetHigh) << 32) | o->u.s.Offset);
}

void CompleteOverlapped(LPOVERLAPPED o, DWORD bytes)
{
    if (o == nullptr)
        return;
    // The transfer is already over when this runs. The fields are filled before the event is set,
    // so a thread woken by it reads the final byte count.
    o->Internal = 0;
    o->InternalHigh = bytes;
    if (o->hEvent)
        SetEvent(o->hEvent);
}
} // namespace

extern "C" BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    if (bytesRead)
        *bytesRead = 0;
    auto f = File(file);
    if (!f)
        return FALSE;
    if (buffer == nullptr && bytesToRead > 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t done = 0;
    auto *p = static_cast<char *>(buffer);
    // read may return less than asked, so the loop goes on until the buffer is full or the file
    // ends. With an OVERLAPPED, pread reads at the given offset plus what is done and leaves the
    // file pointer where it was.
    while (done < bytesToRead)
    {
        ssize_t n = overlapped ? ::pread(f->fd, p + done, bytesToRead - done,
                                         OverlappedOffset(overlapped) + static_cast<off_t>(done))
                               : ::read(f->fd, p + done, bytesToRead - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            SetLastError(errno == EISDIR ? ERROR_INVALID_FUNCTION : ERROR_READ_FAULT);
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (bytesRead)
        *bytesRead = static_cast<DWORD>(done);
    // Reading at the end differs by kind: with an OVERLAPPED it fails with ERROR_HANDLE_EOF,
    // without one it succeeds with 0 bytes. Asking for 0 bytes succeeds in both.
    if (overlapped && done == 0 && bytesToRead > 0)
    {
        SetLastError(ERROR_HANDLE_EOF);
        return FALSE;
    }
    CompleteOverlapped(overlapped, static_cast<DWORD>(done));
    return TRUE;
}

extern "C" BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                          LPOVERLAPPED overlapped)
{
    if (bytesWritten)
        *bytesWritten = 0;
    auto f = File(file);
    if (!f)
        return FALSE;
    if (buffer == nullptr && bytesToWrite > 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t done = 0;
    auto *p = static_cast<const char *>(buffer);
    while (done < bytesToWrite)
    {
        ssize_t n = overlapped ? ::pwrite(f->fd, p + done, bytesToWrite - done,
                                          OverlappedOffset(overlapped) + static_cast<off_t>(done))
                               : ::write(f->fd, p + done, bytesToWrite - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            // EBADF here means a descriptor not opened for writing, so it is reported as denied
            // access.
            SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT);
            // Earlier rounds may have written part of the data, and the caller is told how much
            // even though the call fails.
            if (bytesWritten)
                *bytesWritten = static_cast<DWORD>(done);
            return FALSE;
        }
        done += static_cast<size_t>(n);
    }
    if (bytesWritten)
        *bytesWritten = static_cast<DWORD>(done);
    CompleteOverlapped(overlapped, static_cast<DWORD>(done));
    return TRUE;
}

extern "C" BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    auto f = File(file);
    if (!f)
        return FALSE;
    struct stat st
    {
    };
    if (size == nullptr || ::fstat(f->fd, &st) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size->QuadPart = static_cast<LONGLONG>(st.st_size);
    return TRUE;
}

extern "C" DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
    // A file of 4294967295 bytes has a low half equal to INVALID_FILE_SIZE. The cleared last error
    // is what tells this size from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart);
}

extern "C" BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod)
{
    auto f = File(file);
    if (!f)
        return FALSE;
    int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
                 : moveMethod == FILE_CURRENT ? SEEK_CUR
                 : moveMethod == FILE_END     ? SEEK_END
                                              : -1;
    if (whence < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t pos = ::lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (pos < 0)
    {
        // EINVAL stands for a target before the start of the file. A target past the end is
        // accepted, and the file grows only on a later write or SetEndOfFile.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (newPosition)
        newPosition->QuadPart = static_cast<LONGLONG>(pos);
    return TRUE;
}

extern "C" BOOL SetEndOfFile(HANDLE file)
{
    auto f = File(file);
    if (!f)
        return FALSE;
    // The current file pointer becomes the new end, so callers move it with SetFilePointerEx
    // first. A pointer past the end extends the file with zero bytes. Transfers with an OVERLAPPED
    // do not move it.
    off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL FlushFileBuffers(HANDLE file)
{
    auto f = File(file);
    if (!f)
        return FALSE;
    ::fsync(f->fd);
    return TRUE;
}

// --- listing ---

extern "C" DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD size, DWORD)
{
    auto f = File(file);
    if (!f)
        return 0;
    char resolved[PATH_MAX];
    // The kernel keeps this link up to date, so it gives the present place of the file even after
    // a rename, unlike the path stored at opening.
    const std::string self = "/proc/self/fd/" + std::to_string(f->fd);
    const ssize_t n = ::readlink(self.c_str(), resolved, sizeof(resolved) - 1);
    if (n <= 0)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string text(resolved, static_cast<size_t>(n));
    char rootBuffer[PATH_MAX];
    // The kernel's path has its links resolved, so the root must be resolved too or the prefix
    // would not match. If that fails, the root is compared as configured.
    const std::string root = ::realpath(OrvexSysRoot().c_str(), rootBuffer) != nullptr ? rootBuffer : OrvexSysRoot();
    std::wstring out;
    // The slash test keeps a root "/srv/r" from matching "/srv/r2/c/x". The character after it is
    // the drive, and the slash behind that makes sure the folder name has one letter only.
    if (text.size() > root.size() + 2 && text.compare(0, root.size(), root) == 0 && text[root.size()] == '/' &&
        (text.size() == root.size() + 2 || text[root.size() + 2] == '/'))
    {
        // "<root>/c/x/y" is "\\?\C:\x\y".
        std::string rest = text.substr(root.size() + 2);
        std::replace(rest.begin(), rest.end(), '/', '\\');
        out = L"\\\\?\\" + std::wstring(1, static_cast<wchar_t>(std::towupper(text[root.size() + 1]))) + L":" +
              OrvexUtf8ToWide(rest);
    }
    else
        out = OrvexUtf8ToWide(text);
    if (path == nullptr || size <= out.size())
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        // The needed size includes the terminator, the length returned on success does not. For 10
        // characters a buffer of 10 is refused with 11, and one of 11 succeeds with 10.
        return static_cast<DWORD>(out.size() + 1);
    }
    std::copy(out.begin(), out.end(), path);
    path[out.size()] = L'\0';
    return static_cast<DWORD>(out.size());
}

extern "C" DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD flags)
{
    WCHAR wide[PATH_MAX];
    const DWORD n = GetFinalPathNameByHandleW(file, wide, PATH_MAX, flags);
    if (n == 0 || n >= PATH_MAX)
        return n;
    const std::string text = OrvexWideToUtf8(wide);
    // Measured again in UTF-8 bytes, which can be more than the wide characters counted above.
    if (path == nullptr || size <= text.size())
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return static_cast<DWORD>(text.size() + 1);
    }
    std::copy(text.begin(), text.end(), path);
    path[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

int OrvexFileDescriptorOf(HANDLE file)
{
    auto f = File(file);
    // The descriptor still belongs to the handle's object. It must not be closed by the receiver,
    // and is good only while the handle stays open.
    return f ? f->fd : -1;
}

void OrvexFileDescriptorAdopted(int descriptor, HANDLE file)
{
    auto f = File(file);
    struct stat st
    {
    };
    // The identity is read from the descriptor, while the access comes from the handle, which must
    // still be open at this point.
    if (!f || descriptor < 0 || ::fstat(descriptor, &st) != 0)
        return;
    std::lock_guard<std::mutex> g(AdoptedLock());
    // A number the run time gives again replaces the entry of the descriptor closed before.
    AdoptedDescriptors()[descriptor] = Adopted{st.st_dev, st.st_ino, f->access};
}

HANDLE OrvexDescriptorHandle(int descriptor)
{
    DWORD access = 0;
    if (!AdoptedAccess(descriptor, &access))
        return INVALID_HANDLE_VALUE;
    // Descriptor 5 becomes the tag plus 20, and File shifts it back to 5. The two low bits stay 0.
    // No reference is taken, so the handle is good only while the descriptor keeps that file open.
    return reinterpret_cast<HANDLE>(kDescriptorTag | (static_cast<uintptr_t>(descriptor) << 2));
}

namespace
{
// Removes the name of the file open on fd, reached from the root without following a link, and only when that
// name still holds this very file. The kernel's path of the descriptor is where the file lies now; a folder on
// the way swapped for a link since then makes the walk fail, a file put in its place fails the identity check.
DWORD RemoveOpenFile(int fd)
{
    struct stat self
    {
    };
    if (::fstat(fd, &self) != 0)
        return ERROR_INVALID_HANDLE;
    // No name is left, so there is nothing to remove and a repeated deletion succeeds.
    if (self.st_nlink == 0)
        return ERROR_SUCCESS;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // The file can be moved between reading its path and walking it. Each of the eight rounds
    // reads the path anew, so such a move costs only a retry.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        char resolved[PATH_MAX];
        const ssize_t n = ::readlink(link.c_str(), resolved, sizeof(resolved) - 1);
        if (n <= 1 || resolved[0] != '/')
            return ERROR_ACCESS_DENIED;
        const std::string path(resolved, static_cast<size_t>(n));
        const size_t cut = path.find_last_of('/');
        const std::string name = path.substr(cut + 1);
        int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const std::string &part : SplitComponents(path.substr(0, cut)))
        {
            // Opens one folder below the last, and closes that one before going on, so at most two
            // are open at a time. After a failure dir stays -1 through the remaining parts and the
            // round is given up.
            const int next = dir < 0 ? -1 : ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dir >= 0)
                ::close(dir);
            dir = next;
        }
        if (dir < 0)
            continue;
        struct stat st
        {
        };
        DWORD result = ERROR_ACCESS_DENIED;
        // Compares the entry itself, not the target of a link, by device and inode with the open
        // file. On a mismatch the result stays ERROR_ACCESS_DENIED, which leads to another round.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == self.st_dev &&
            st.st_ino == self.st_ino)
            result = ::unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0
                         ? ERROR_SUCCESS
                         : ErrnoToWin32(errno, path);
        ::close(dir);
        // Success and every other error end the search. A removal refused for lack of permission
        // has the same code as a mismatch, so it is tried again as well before it is reported.
        if (result != ERROR_ACCESS_DENIED)
            return result;
    }
    return ERROR_ACCESS_DENIED;
}
} // namespace

extern "C" BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass, LPVOID information,
                                           DWORD size)
{
    auto f = File(file);
    if (!f)
        return FALSE;
    if (informationClass != FileDispositionInfo)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (information == nullptr || size < sizeof(FILE_DISPOSITION_INFO))
    {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    // Reading and writing rights are not enough: the handle must have been opened with DELETE or
    // GENERIC_ALL.
    if ((f->access & (DELETE | GENERIC_ALL)) == 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat st
    {
    };
    const bool gone = ::fstat(f->fd, &st) == 0 && st.st_nlink == 0;
    // The name is removed as soon as deletion is asked for, not when the last handle closes.
    // Taking the request back thus succeeds while the file still has a name and is refused once it
    // has none.
    if (!static_cast<const FILE_DISPOSITION_INFO *>(information)->DeleteFile)
    {
        if (!gone)
            return TRUE;
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The handle stays usable afterwards, because Linux keeps the contents until the last
    // descriptor is closed.
    const DWORD error = RemoveOpenFile(f->fd);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

extern "C" HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    if (pattern == nullptr || data == nullptr || *pattern == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The pattern passes through the mapping like a name that does not exist. "C:\Logs\*.txt"
    // gives the folder "c/Logs" below the root, in its real spelling, and the wildcard "*.txt".
    std::string host = OrvexMapPathW(pattern);
    size_t slash = host.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
    std::wstring wildcard = OrvexUtf8ToWide(slash == std::string::npos ? host : host.substr(slash + 1));
    if (wildcard.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // On Windows "*.*" also matches names without a dot, which the plain matcher would leave out.
    if (wildcard == L"*.*")
        wildcard = L"*";
    for (auto &c : wildcard)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    auto find = std::make_shared<FindObject>();
    if (!OrvexForEachDirEntry(dir, [&](const char *e) {
            std::wstring name = Fold(e);
            if (!WildcardMatch(wildcard.c_str(), name.c_str()))
                return true;
            FindEntryData entry{e, {}};
            // stat follows links, so a link shows the size and kind of its target. One that
            // dangles, or an entry deleted meanwhile, is left out.
            if (::stat((dir + "/" + e).c_str(), &entry.st) == 0)
                find->entries.push_back(std::move(entry));
            return true;
        }))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Linux returns entries in no fixed order. Sorting by the folded name makes the listing
    // independent of that and of case.
    std::sort(find->entries.begin(), find->entries.end(),
              [](const FindEntryData &a, const FindEntryData &b) { return Fold(a.name) < Fold(b.name); });
    if (find->entries.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    FillFindData(find->entries[0], data);
    // Entry 0 has just been handed out, so FindNextFileW goes on with entry 1.
    find->next = 1;
    return Insert(find);
}

extern "C" BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data)
{
    auto f = std::static_pointer_cast<FindObject>(Lookup(find, Kind::Find));
    if (!f)
        return FALSE;
    // Guards both the test and the step of "next". Once the end is reached, further calls keep
    // giving ERROR_NO_MORE_FILES, and files created since the search began do not appear.
    std::lock_guard<std::mutex> g(f->lock);
    if (f->next >= f->entries.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillFindData(f->entries[f->next++], data);
    return TRUE;
}

extern "C" BOOL FindClose(HANDLE find)
{
    return CloseKind(find, Kind::Find);
}
