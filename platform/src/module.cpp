#include <platform/crt.h>
#include <platform/files.h>
#include <platform/module.h>
#include <platform/sysinfo.h>

#include "files_internal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Loaded
{
    std::string path;
    std::vector<void *> handles; // one dlopen reference per LoadLibrary / counted GetModuleHandleEx
    // The imports the stand-in found for the module in the folders Windows would search, one reference each,
    // released with the module's last reference.
    std::vector<HMODULE> imports;
};

struct Modules
{
    std::mutex lock;
    std::map<HMODULE, Loaded> loaded;
    std::map<HMODULE, BOOL> attachResults;
    std::vector<std::string> searchDirs;
    std::string dllDirectory;
};

Modules &M()
{
    static Modules *m = new Modules;
    return *m;
}

thread_local int t_freeLibraryDepth = 0;

// Entries of the libraries a LoadLibrary on this thread is opening, attached once dlopen has run every
// initializer of the library (a library's statics are built before its DllMain, as on Windows).
struct PendingAttach
{
    HMODULE module;
    PDLL_MAIN entry;
};
thread_local int t_loadDepth = 0;
thread_local std::vector<PendingAttach> t_pendingAttach;

bool IsFile(const std::string &p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Dirname(const std::string &p)
{
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? std::string(".") : (s == 0 ? std::string("/") : p.substr(0, s));
}

std::string Basename(const std::string &p)
{
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

bool EndsWithNoCase(const std::string &s, const char *suffix)
{
    size_t n = strlen(suffix);
    return s.size() >= n && _strnicmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

// "x.dll" -> "x.so"; a name without extension gets ".so" as Windows gives it ".dll".
std::string HostFileName(const std::string &name)
{
    if (EndsWithNoCase(name, ".dll"))
        return name.substr(0, name.size() - 4) + ".so";
    if (EndsWithNoCase(name, ".so") || name.find(".so.") != std::string::npos)
        return name;
    if (!name.empty() && name.back() == '.')
        return name.substr(0, name.size() - 1);
    if (name.find('.') == std::string::npos)
        return name + ".so";
    return name;
}

// The file named name in dir, its spelling matched case-insensitively as on Windows.
bool FindInDir(const std::string &dir, const std::string &name, std::string &out)
{
    std::string exact = dir + "/" + name;
    if (IsFile(exact))
    {
        out = exact;
        return true;
    }
    bool found = false;
    OrvexForEachDirEntry(dir, [&](const char *entry) {
        if (_stricmp(entry, name.c_str()) == 0 && IsFile(dir + "/" + entry))
        {
            out = dir + "/" + entry;
            found = true;
        }
        return !found;
    });
    return found;
}

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string Absolute(const std::string &p)
{
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf))
        return buf;
    return p;
}

// The full path of the file the kernel mapped at a module's base, whatever the current folder is now.
std::string MappedFile(const void *base)
{
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return std::string();
    const uintptr_t at = reinterpret_cast<uintptr_t>(base);
    std::string found;
    char line[PATH_MAX + 128];
    while (found.empty() && std::fgets(line, sizeof(line), maps) != nullptr)
    {
        unsigned long long start = 0, end = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2 || pathAt <= 0 || at < start ||
            at >= end || line[pathAt] != '/')
            continue;
        found = line + pathAt;
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
            found.pop_back();
    }
    std::fclose(maps);
    return found;
}

HMODULE BaseOf(const void *address, std::string *path)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
        return nullptr;
    if (path)
    {
        std::string name = info.dli_fname ? info.dli_fname : "";
        // The loader reports the executable by its argv[0] spelling and a library by the path it was opened by:
        // a relative one means another file once the current folder changes, and argv[0] is the starter's to
        // choose. The module's file is the one mapped.
        if (name.empty() || name[0] != '/')
        {
            std::string mapped = MappedFile(info.dli_fbase);
            if (mapped.empty() && name.find('/') == std::string::npos)
                mapped = ExecutablePath();
            *path = mapped;
        }
        else
            *path = Absolute(name);
    }
    return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE BaseOfHandle(void *handle, std::string *path)
{
    link_map *lm = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || lm == nullptr)
        return nullptr;
    return BaseOf(lm->l_ld, path);
}

struct PhdrSearch
{
    std::string wanted; // basename or full path
    bool byPath;
    HMODULE found = nullptr;
    bool executable = false;
};

int PhdrCallback(dl_phdr_info *info, size_t, void *data)
{
    auto *s = static_cast<PhdrSearch *>(data);
    const char *name = info->dlpi_name ? info->dlpi_name : "";
    bool isExe = *name == '\0';
    if (s->executable != isExe)
        return 0;
    if (!isExe && !s->byPath && _stricmp(Basename(name).c_str(), s->wanted.c_str()) != 0)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
        {
            // By path, the module's own file counts, not the spelling it was opened by.
            const void *addr = reinterpret_cast<const void *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            // Only a search by path needs the module's file; finding it may read the process's whole memory map.
            std::string path;
            const HMODULE found = BaseOf(addr, s->byPath ? &path : nullptr);
            if (found == nullptr || (s->byPath && path != s->wanted))
                return 0;
            s->found = found;
            return 1;
        }
    return 0;
}

HMODULE ExecutableModule()
{
    PhdrSearch s;
    s.executable = true;
    s.byPath = false;
    dl_iterate_phdr(PhdrCallback, &s);
    return s.found;
}

// A loaded module by the name a Windows caller would give.
HMODULE FindLoaded(const std::string &name)
{
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    PhdrSearch s;
    if (n.find('/') != std::string::npos || (n.size() > 1 && n[1] == ':'))
    {
        std::string host = OrvexMapPathA(n.c_str());
        s.wanted = Absolute(Dirname(host) + "/" + HostFileName(Basename(host)));
        s.byPath = true;
    }
    else
    {
        s.wanted = HostFileName(n);
        s.byPath = false;
    }
    dl_iterate_phdr(PhdrCallback, &s);
    if (!s.found && !s.byPath && _stricmp(s.wanted.c_str(), Basename(ExecutablePath()).c_str()) == 0)
        return ExecutableModule();
    return s.found;
}

// The platform's own system libraries ("dxgi.dll", "cfgmgr32.dll") live in "system32" beside the platform
// library; they stand for the files of the system folder, which a system root does not hold.
std::string PlatformSystemDir()
{
    std::string self;
    if (BaseOf(reinterpret_cast<const void *>(&PlatformSystemDir), &self) == nullptr || self.empty())
        return std::string();
    return Dirname(self) + "/system32";
}

bool IsSystemDir(const std::string &hostDir)
{
    std::string system = OrvexMapPathA("C:\\Windows\\System32");
    return _stricmp(hostDir.c_str(), system.c_str()) == 0 || Absolute(hostDir) == Absolute(system);
}

constexpr DWORD kSearchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                               LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                               LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

// The file a LoadLibrary name refers to; empty when none exists. A bare name is searched as Windows searches it:
// the executable's folder, the SetDllDirectory folder, the system folder, then the path (the folders added with
// OrvexModuleAddSearchDir, then the host's library path). The folder of the module that calls is not searched.
// The LoadLibraryEx search flags narrow the search to the folders they name, without the path.
std::string Locate(const std::string &name, DWORD flags, bool *searchPath)
{
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    bool hasDir = n.find('/') != std::string::npos || (n.size() > 1 && n[1] == ':');
    std::string file = HostFileName(Basename(n));
    std::string out;
    *searchPath = false;
    if (hasDir)
    {
        std::string dir = OrvexMapPathA(Dirname(n).c_str());
        if (Dirname(n) == "/")
            dir = "/";
        if (FindInDir(dir, file, out))
            return out;
        return IsSystemDir(dir) && FindInDir(PlatformSystemDir(), file, out) ? out : std::string();
    }
    if ((flags & LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != 0)
        flags |= LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32;
    const bool all = (flags & kSearchFlags) == 0;
    std::vector<std::string> dirs;
    std::string exe = ExecutablePath();
    if (!exe.empty() && (all || (flags & LOAD_LIBRARY_SEARCH_APPLICATION_DIR) != 0))
        dirs.push_back(Dirname(exe));
    {
        std::lock_guard<std::mutex> g(M().lock);
        if (!M().dllDirectory.empty() && (all || (flags & LOAD_LIBRARY_SEARCH_USER_DIRS) != 0))
            dirs.push_back(M().dllDirectory);
    }
    if (all || (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) != 0)
    {
        dirs.push_back(OrvexMapPathA("C:\\Windows\\System32"));
        dirs.push_back(PlatformSystemDir());
    }
    if (all)
    {
        std::lock_guard<std::mutex> g(M().lock);
        dirs.insert(dirs.end(), M().searchDirs.begin(), M().searchDirs.end());
    }
    for (const auto &d : dirs)
        if (FindInDir(d, file, out))
            return out;
    *searchPath = all;
    return std::string();
}

// Reads size bytes at offset of the file into out; false when the file is shorter.
bool ReadAt(int fd, uint64_t offset, uint64_t size, void *out)
{
    auto *bytes = static_cast<char *>(out);
    uint64_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::pread(fd, bytes + done, static_cast<size_t>(size - done), static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

// The names of the libraries an ELF file imports (its DT_NEEDED entries); empty when it cannot be read. Only the
// header, the program headers, the dynamic segment and its string table are read, as a loader maps them: a library's
// file is mostly code and debugging records, which finding its imports never needs in memory.
std::vector<std::string> ImportNames(const std::string &path)
{
    std::vector<std::string> names;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return names;
    struct FileCloser
    {
        int fd;
        ~FileCloser() { ::close(fd); }
    } closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || st.st_size <= static_cast<off_t>(sizeof(Elf64_Ehdr)) || st.st_size >= (1 << 30))
        return names;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Every offset and size comes from the file: each is checked against the file's length before it is read.
    const auto fits = [&](uint64_t offset, uint64_t size) { return offset <= fileSize && size <= fileSize - offset; };
    Elf64_Ehdr header{};
    if (!ReadAt(fd, 0, sizeof(header), &header))
        return names;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) ||
        !fits(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)))
        return names;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!ReadAt(fd, header.e_phoff, segments.size() * sizeof(Elf64_Phdr), segments.data()))
        return names;
    const auto fileOffset = [&](uint64_t address, uint64_t *offset) {
        for (const Elf64_Phdr &p : segments)
            if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz)
            {
                *offset = p.p_offset + (address - p.p_vaddr);
                return true;
            }
        return false;
    };
    for (const Elf64_Phdr &p : segments)
    {
        if (p.p_type != PT_DYNAMIC || !fits(p.p_offset, p.p_filesz))
            continue;
        std::vector<Elf64_Dyn> entries(p.p_filesz / sizeof(Elf64_Dyn));
        if (!ReadAt(fd, p.p_offset, entries.size() * sizeof(Elf64_Dyn), entries.data()))
            return names;
        uint64_t table = 0, tableSize = 0;
        for (const Elf64_Dyn &d : entries)
        {
            if (d.d_tag == DT_STRTAB)
                table = d.d_un.d_ptr;
            else if (d.d_tag == DT_STRSZ)
                tableSize = d.d_un.d_val;
        }
        uint64_t strings = 0;
        std::vector<char> text;
        if (!fileOffset(table, &strings) || !fits(strings, tableSize))
            return names;
        text.resize(static_cast<size_t>(tableSize));
        if (!ReadAt(fd, strings, tableSize, text.data()))
            return names;
        for (const Elf64_Dyn &d : entries)
        {
            if (d.d_tag == DT_NULL)
                break;
            if (d.d_tag != DT_NEEDED || d.d_un.d_val >= tableSize)
                continue;
            const char *name = text.data() + d.d_un.d_val;
            names.emplace_back(name, strnlen(name, static_cast<size_t>(tableSize - d.d_un.d_val)));
        }
    }
    return names;
}

HMODULE Load(const std::string &name, DWORD flags, int depth = 0);

// The folders Windows searches for the imports of a library at path: with LoadLibraryEx's search flags only the
// folders they name (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR: the library's own), else the standard search: the
// executable's folder, the SetDllDirectory folder, the system folder, the path.
std::vector<std::string> ImportFolders(const std::string &path, DWORD flags)
{
    if ((flags & LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != 0)
        flags |= LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32;
    const bool standard = (flags & kSearchFlags) == 0;
    std::vector<std::string> dirs;
    if ((flags & LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR) != 0)
        dirs.push_back(Dirname(path));
    const std::string exe = ExecutablePath();
    if (!exe.empty() && (standard || (flags & LOAD_LIBRARY_SEARCH_APPLICATION_DIR) != 0))
        dirs.push_back(Dirname(exe));
    std::lock_guard<std::mutex> g(M().lock);
    if (!M().dllDirectory.empty() && (standard || (flags & LOAD_LIBRARY_SEARCH_USER_DIRS) != 0))
        dirs.push_back(M().dllDirectory);
    if (standard || (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) != 0)
    {
        dirs.push_back(OrvexMapPathA("C:\\Windows\\System32"));
        dirs.push_back(PlatformSystemDir());
    }
    if (standard)
        dirs.insert(dirs.end(), M().searchDirs.begin(), M().searchDirs.end());
    return dirs;
}

// Loads, ahead of the library, each import that one of the folders Windows would search holds and the process has
// not loaded yet: the host's loader then binds the library to it. Imports found in none of them (the host's own
// libraries) are left to the host's loader.
std::vector<HMODULE> LoadImports(const std::string &path, DWORD flags, int depth)
{
    std::vector<HMODULE> imports;
    const std::vector<std::string> names = ImportNames(path);
    if (names.empty() || depth > 8)
        return imports;
    const std::vector<std::string> dirs = ImportFolders(path, flags);
    for (const std::string &import : names)
    {
        if (void *loaded = dlopen(import.c_str(), RTLD_NOW | RTLD_NOLOAD))
        {
            dlclose(loaded);
            continue;
        }
        std::string found;
        for (const std::string &dir : dirs)
            if (FindInDir(dir, import, found))
                break;
        if (found.empty())
            continue;
        if (HMODULE module = Load(found, flags, depth + 1))
            imports.push_back(module);
    }
    return imports;
}

HMODULE Load(const std::string &name, DWORD flags, int depth)
{
    if (name.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // As on Windows, the library's own folder is searched only for a library named by its full path.
    std::string spelled = name;
    std::replace(spelled.begin(), spelled.end(), '\\', '/');
    const bool full = spelled[0] == '/' || (spelled.size() > 2 && spelled[1] == ':' && spelled[2] == '/');
    if ((flags & LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR) != 0 && !full)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool hostSearch = false;
    std::string path = Locate(name, flags, &hostSearch);
    void *handle = nullptr;
    if (path.empty() && !hostSearch)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::vector<HMODULE> imports = hostSearch ? std::vector<HMODULE>() : LoadImports(path, flags, depth);
    const auto dropImports = [&imports] {
        for (HMODULE import : imports)
            FreeLibrary(import);
    };
    size_t firstPending = t_pendingAttach.size();
    ++t_loadDepth;
    // Last, the host's library path.
    handle = dlopen(hostSearch ? HostFileName(name).c_str() : path.c_str(), RTLD_NOW | RTLD_LOCAL);
    --t_loadDepth;
    std::vector<PendingAttach> attach(t_pendingAttach.begin() + static_cast<std::ptrdiff_t>(firstPending),
                                      t_pendingAttach.end());
    t_pendingAttach.resize(firstPending);
    // Dependencies were initialized first and attach first.
    for (const PendingAttach &p : attach)
        OrvexModuleAttached(p.module, p.entry(static_cast<HINSTANCE>(p.module), DLL_PROCESS_ATTACH, nullptr));
    if (handle == nullptr && hostSearch)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (handle == nullptr)
    {
        dropImports();
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    std::string modulePath;
    HMODULE module = BaseOfHandle(handle, &modulePath);
    if (module == nullptr)
    {
        dlclose(handle);
        dropImports();
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    BOOL attached = TRUE;
    {
        std::lock_guard<std::mutex> g(M().lock);
        auto it = M().attachResults.find(module);
        if (it != M().attachResults.end())
        {
            attached = it->second;
            M().attachResults.erase(it);
        }
    }
    if (!attached)
    {
        // As on Windows, a failed attach is followed by the detach and the unload.
        ++t_freeLibraryDepth;
        dlclose(handle);
        --t_freeLibraryDepth;
        dropImports();
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    std::vector<HMODULE> surplus;
    {
        std::lock_guard<std::mutex> g(M().lock);
        Loaded &l = M().loaded[module];
        l.path = modulePath;
        l.handles.push_back(handle);
        // A module loaded again keeps the imports of its first load.
        if (l.imports.empty())
            l.imports = imports;
        else
            surplus = imports;
    }
    for (HMODULE import : surplus)
        FreeLibrary(import);
    return module;
}

bool AddReference(HMODULE module, bool pin)
{
    std::string path;
    if (module == ExecutableModule())
        return true; // the executable is never unloaded
    if (BaseOf(module, &path) != module || path.empty())
        return false;
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0));
    if (h == nullptr)
        return false;
    std::lock_guard<std::mutex> g(M().lock);
    Loaded &l = M().loaded[module];
    l.path = path;
    l.handles.push_back(h);
    return true;
}

DWORD CopyOut(const std::wstring &text, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() < size)
    {
        wmemcpy(buffer, text.c_str(), text.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(text.size());
    }
    wmemcpy(buffer, text.c_str(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

bool ModulePath(HMODULE module, std::string &path)
{
    if (module == nullptr)
    {
        path = ExecutablePath();
        return !path.empty();
    }
    {
        std::lock_guard<std::mutex> g(M().lock);
        auto it = M().loaded.find(module);
        if (it != M().loaded.end())
        {
            path = it->second.path;
            return true;
        }
    }
    return BaseOf(module, &path) == module && !path.empty();
}
} // namespace

extern "C" HMODULE LoadLibraryW(LPCWSTR name)
{
    return Load(OrvexWideToUtf8(name), 0);
}

extern "C" HMODULE LoadLibraryA(LPCSTR name)
{
    return Load(name ? name : "", 0);
}

extern "C" HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD flags)
{
    return Load(OrvexWideToUtf8(name), flags);
}

extern "C" HMODULE LoadLibraryExA(LPCSTR name, HANDLE, DWORD flags)
{
    return Load(name ? name : "", flags);
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (procName == nullptr || reinterpret_cast<uintptr_t>(procName) < 0x10000)
    {
        SetLastError(ERROR_PROC_NOT_FOUND); // ordinals are not kept by the host loader
        return nullptr;
    }
    void *handle = nullptr;
    bool temporary = false;
    if (module == nullptr || module == ExecutableModule())
        handle = dlopen(nullptr, RTLD_NOW);
    else
    {
        {
            std::lock_guard<std::mutex> g(M().lock);
            auto it = M().loaded.find(module);
            if (it != M().loaded.end() && !it->second.handles.empty())
                handle = it->second.handles.back();
        }
        if (handle == nullptr)
        {
            std::string path;
            if (BaseOf(module, &path) != module)
            {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
            temporary = true;
        }
    }
    if (handle == nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *sym = dlsym(handle, procName);
    if (temporary || module == nullptr || module == ExecutableModule())
        dlclose(handle);
    if (sym == nullptr)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

extern "C" BOOL FreeLibrary(HMODULE module)
{
    void *handle = nullptr;
    std::vector<HMODULE> imports;
    {
        std::lock_guard<std::mutex> g(M().lock);
        auto it = M().loaded.find(module);
        if (it == M().loaded.end() || it->second.handles.empty())
        {
            if (module != nullptr && module == ExecutableModule())
                return TRUE; // the executable stays; its references are not counted
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        handle = it->second.handles.back();
        it->second.handles.pop_back();
        if (it->second.handles.empty())
        {
            imports = std::move(it->second.imports);
            M().loaded.erase(it);
        }
    }
    // The detach runs inside dlclose, outside the lock, so DllMain may call back into the loader.
    ++t_freeLibraryDepth;
    dlclose(handle);
    --t_freeLibraryDepth;
    for (HMODULE import : imports)
        FreeLibrary(import);
    return TRUE;
}

extern "C" void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode)
{
    FreeLibrary(module);
    pthread_exit(reinterpret_cast<void *>(static_cast<uintptr_t>(exitCode)));
}

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    std::string path;
    if (!ModulePath(module, path))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return CopyOut(OrvexUtf8ToWide(path), fileName, size);
}

extern "C" DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    std::string path;
    if (!ModulePath(module, path))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size)
    {
        std::memcpy(fileName, path.c_str(), path.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(fileName, path.c_str(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

extern "C" HMODULE GetModuleHandleW(LPCWSTR name)
{
    if (name == nullptr)
        return ExecutableModule();
    HMODULE m = FindLoaded(OrvexWideToUtf8(name));
    if (m == nullptr)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return m;
}

extern "C" HMODULE GetModuleHandleA(LPCSTR name)
{
    if (name == nullptr)
        return ExecutableModule();
    HMODULE m = FindLoaded(name);
    if (m == nullptr)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return m;
}

namespace
{
BOOL HandleEx(DWORD flags, HMODULE found, HMODULE *module)
{
    if (found == nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) &&
        !AddReference(found, (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *module = found;
    return TRUE;
}
} // namespace

extern "C" BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE *module)
{
    if (module == nullptr ||
        ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    HMODULE found = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        found = BaseOf(reinterpret_cast<const void *>(name), nullptr);
    else
        found = name == nullptr ? ExecutableModule() : FindLoaded(OrvexWideToUtf8(name));
    return HandleEx(flags, found, module);
}

extern "C" BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE *module)
{
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        return GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(name), module);
    std::wstring w = OrvexUtf8ToWide(name);
    return GetModuleHandleExW(flags, name ? w.c_str() : nullptr, module);
}

extern "C" BOOL DisableThreadLibraryCalls(HMODULE module)
{
    // Thread notifications are never sent by the stand-in.
    if (module == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL SetDllDirectoryW(LPCWSTR path)
{
    std::string host = path && *path ? OrvexMapPathW(path) : std::string();
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    std::lock_guard<std::mutex> g(M().lock);
    M().dllDirectory = host;
    return TRUE;
}

extern "C" BOOL SetDllDirectoryA(LPCSTR path)
{
    std::wstring w = OrvexUtf8ToWide(path);
    return SetDllDirectoryW(path ? w.c_str() : nullptr);
}

void OrvexModuleAddSearchDir(const char *hostDir)
{
    if (hostDir == nullptr || *hostDir == 0)
        return;
    std::lock_guard<std::mutex> g(M().lock);
    M().searchDirs.emplace_back(hostDir);
}

void OrvexModuleClearSearchDirs()
{
    std::lock_guard<std::mutex> g(M().lock);
    M().searchDirs.clear();
}

HMODULE OrvexModuleFromAddress(const void *address)
{
    return BaseOf(address, nullptr);
}

bool OrvexModuleProcessTerminating()
{
    return t_freeLibraryDepth == 0;
}

bool OrvexModuleDeferAttach(HMODULE module, PDLL_MAIN entry)
{
    if (t_loadDepth == 0 || module == nullptr || entry == nullptr)
        return false;
    t_pendingAttach.push_back(PendingAttach{module, entry});
    return true;
}

void OrvexModuleAttached(HMODULE module, BOOL result)
{
    std::lock_guard<std::mutex> g(M().lock);
    M().attachResults[module] = result;
}
