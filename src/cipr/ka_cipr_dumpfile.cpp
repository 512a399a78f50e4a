#include "cipr/ka_cipr_dumpfile.h"

#include "cipr/ka_log.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/security.h>
#include <platform/sysinfo.h>

#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <set>
#include <string>
#include <vector>

const wchar_t KA_CIPR_SERVICE_FOLDER_SDDL[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;LS)(A;OICI;FA;;;BA)";

namespace
{
constexpr char kTag[] = "DUMP";
constexpr size_t kMaxPath = 256;

struct FolderText
{
    char camera[MAX_PATH] = {};
    char dump[MAX_PATH] = {};
    FolderText()
    {
        const DWORD n = ExpandEnvironmentStringsA("%ProgramData%\\Orvex\\Camera", camera, MAX_PATH);
        if (n == 0 || n > MAX_PATH - 6)
        {
            camera[0] = '\0';
            return;
        }
        strcpy_s(dump, MAX_PATH, camera);
        strcat_s(dump, MAX_PATH, "\\dump");
    }
};

const FolderText &Folders()
{
    static const FolderText folders;
    return folders;
}

bool IsLink(const char *path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A drive path in the form folders are compared in: "c:\a\b", lower case, backslashes, "." and ".." resolved as
// Windows resolves them, no "\\?\" and no trailing separator. Empty for a path that does not start with a drive.
std::string DriveForm(const char *path)
{
    if (path == nullptr)
        return std::string();
    if (std::strncmp(path, "\\\\?\\", 4) == 0)
        path += 4;
    if (!std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':')
        return std::string();
    std::vector<std::string> parts;
    std::string part;
    const auto take = [&] {
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    };
    for (const char *p = path + 2; *p != '\0'; ++p)
    {
        if (*p == '\\' || *p == '/')
            take();
        else
            part += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    take();
    std::string form(1, static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))));
    form += ':';
    for (const std::string &p : parts)
        form += "\\" + p;
    return form;
}

// The top of the camera data tree: the folder that holds the camera data folder.
std::string TreeTop()
{
    std::string top = DriveForm(Folders().camera);
    const size_t cut = top.find_last_of('\\');
    return cut == std::string::npos || cut < 3 ? std::string() : top.substr(0, cut);
}

struct Trust
{
    std::mutex lock;
    std::set<std::string> told; // refusals traced already
};

Trust &TrustState()
{
    static Trust *trust = new Trust;
    return *trust;
}

bool IsOwnOwner(const wchar_t *text)
{
    for (const wchar_t *owner : {L"O:SY", L"O:BA", L"O:S-1-5-18", L"O:S-1-5-32-544"})
        if (std::wcscmp(text, owner) == 0)
            return true;
    return false;
}

// The part of the folder's descriptor the information bit names, as text; empty when it cannot be read.
std::wstring SecurityPart(const std::wstring &folder, DWORD information)
{
    DWORD needed = 0;
    GetFileSecurityW(folder.c_str(), information, nullptr, 0, &needed);
    if (needed == 0 || needed > 64 * 1024)
        return std::wstring();
    std::vector<unsigned char> buffer(needed);
    if (!GetFileSecurityW(folder.c_str(), information, buffer.data(), needed, &needed))
        return std::wstring();
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1, information, &text,
                                                              nullptr))
        return std::wstring();
    std::wstring part(text);
    LocalFree(text);
    return part;
}

// The folder of a file path, or an empty text.
std::string FolderOf(const char *file_path)
{
    const char *cut = nullptr;
    for (const char *p = file_path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            cut = p;
    return cut == nullptr || cut == file_path ? std::string() : std::string(file_path, cut);
}

bool MakeFolder(const char *path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(KA_CIPR_SERVICE_FOLDER_SDDL, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const BOOL made = CreateDirectoryA(path, &attributes);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    // Another writer may have made it in between; that is success too, unless it is a link or a folder of the
    // camera data tree someone else made.
    return made != FALSE || (error == ERROR_ALREADY_EXISTS && !IsLink(path) && ka_cipr_folder_is_trusted(path));
}

// The named path in the form a handle's final path takes: "\\?\C:\a\b" with backslashes.
// A host path (the stand-in's own folders) is its own final form.
std::wstring FinalForm(const char *path)
{
    const bool drive = path[0] != '\0' && path[1] == ':';
    std::wstring text = drive ? L"\\\\?\\" : L"";
    for (const char *p = path; *p != '\0'; ++p)
    {
        const char c = drive && *p == '/' ? '\\' : *p;
        // Repeated separators name the same folder.
        if ((c == '\\' || c == '/') && !text.empty() && text.back() == static_cast<wchar_t>(c) && p != path)
            continue;
        text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return text;
}

bool SameText(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}
} // namespace

const char *ka_cipr_camera_data_folder()
{
    return Folders().camera;
}

const char *ka_cipr_dump_folder()
{
    return Folders().dump;
}

bool ka_cipr_create_file_folders(const char *file_path)
{
    if (file_path == nullptr)
        return false;
    const size_t length = std::strlen(file_path);
    if (length >= kMaxPath)
        return false;
    size_t cut = length;
    while (cut > 0 && file_path[cut - 1] != '\\' && file_path[cut - 1] != '/')
        --cut;
    if (cut <= 1)
        return false;
    char folder[kMaxPath];
    std::memcpy(folder, file_path, cut - 1);
    folder[cut - 1] = '\0';
    const DWORD attributes = GetFileAttributesA(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: %s is a link, nothing is made through it", __func__, folder);
            return false;
        }
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && ka_cipr_folder_is_trusted(folder);
    }
    // A drive ("c:") exists or does not; it is never made.
    if (cut - 1 == 2 && folder[1] == ':')
        return false;
    return ka_cipr_create_file_folders(folder) && MakeFolder(folder);
}

bool ka_cipr_folder_is_guarded(const char *folder)
{
    if (folder == nullptr || folder[0] == '\0' || IsLink(folder))
        return false;
    const std::wstring wide(folder, folder + std::strlen(folder));
    return SecurityPart(wide, DACL_SECURITY_INFORMATION) == KA_CIPR_SERVICE_FOLDER_SDDL &&
           IsOwnOwner(SecurityPart(wide, OWNER_SECURITY_INFORMATION).c_str());
}

bool ka_cipr_folder_is_trusted(const char *folder)
{
    const std::string form = DriveForm(folder);
    const std::string top = TreeTop();
    if (form.empty() || top.empty() || form.compare(0, top.size(), top) != 0 ||
        (form.size() > top.size() && form[top.size()] != '\\'))
        return true;
    Trust &trust = TrustState();
    // From the top of the tree down: a folder is no safer than the one that holds it. Asked afresh every time: a
    // folder found the service's can be deleted and made again by someone else under the same name.
    for (size_t end = top.size();;)
    {
        const std::string at = form.substr(0, end);
        if (!ka_cipr_folder_is_guarded(at.c_str()))
        {
            std::lock_guard<std::mutex> guard(trust.lock);
            if (trust.told.insert(at).second)
                ka_qmz_log(ka_qmz_log_error, kTag,
                           "%s: %s is not the service's (its owner or its rights): no dump or file read there",
                           __func__, at.c_str());
            return false;
        }
        if (end == form.size())
            break;
        const size_t next = form.find('\\', end + 1);
        end = next == std::string::npos ? form.size() : next;
    }
    return true;
}

namespace
{
// Marks the open file for deletion, so that it goes with its last handle whatever its name has become.
void DeleteThroughHandle(HANDLE file, const char *path)
{
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)))
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: %s not deleted (error %lu)", __func__, path,
                   static_cast<unsigned long>(GetLastError()));
}

// The file at the very path named, under the checks of a dump; INVALID_HANDLE_VALUE (an error line, the last
// error set) when its folder is not trusted, a link or (for a new file) any file has the name, or the file opened
// lies elsewhere. *made tells whether the open made the file.
HANDLE OpenChecked(const char *path, DWORD access, DWORD disposition, bool *made)
{
    *made = false;
    if (path == nullptr || path[0] == '\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string folder = FolderOf(path);
    if (!folder.empty() && !ka_cipr_folder_is_trusted(folder.c_str()))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: %s refused: its folder is not the service's", __func__, path);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const DWORD share = (access & GENERIC_WRITE) != 0 ? 0 : FILE_SHARE_READ;
    HANDLE file = CreateFileA(path, access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: %s refused (error %lu): %s", __func__, path,
                   static_cast<unsigned long>(error),
                   disposition == OPEN_EXISTING ? "missing or a link" : "a file or link has the name");
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    *made = disposition == CREATE_NEW || (disposition == OPEN_ALWAYS && GetLastError() != ERROR_ALREADY_EXISTS);
    WCHAR final[MAX_PATH] = {};
    const DWORD n = GetFinalPathNameByHandleW(file, final, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= MAX_PATH || !SameText(final, FinalForm(path)))
    {
        // A linked folder on the way led elsewhere: what was made there goes again, through its own handle.
        if (*made)
            DeleteThroughHandle(file, path);
        CloseHandle(file);
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: %s refused: it does not lie where it is named", __func__, path);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

FILE *StreamOf(HANDLE file, int flags, const char *mode)
{
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
    if (descriptor < 0)
    {
        CloseHandle(file);
        return nullptr;
    }
    FILE *stream = _fdopen(descriptor, mode);
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}
} // namespace

FILE *ka_cipr_dump_open(const char *path, bool append)
{
    bool made = false;
    // DELETE: a dump that fails part-way is deleted through its handle (ka_cipr_dump_close).
    HANDLE file = OpenChecked(path, GENERIC_WRITE | DELETE, append ? OPEN_ALWAYS : CREATE_NEW, &made);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    if (append)
    {
        LARGE_INTEGER zero{};
        SetFilePointerEx(file, zero, nullptr, FILE_END);
    }
    return StreamOf(file, _O_WRONLY | _O_BINARY, append ? "ab" : "wb");
}

bool ka_cipr_dump_close(FILE *file, bool keep)
{
    if (file == nullptr)
        return false;
    keep = keep && std::fflush(file) == 0;
    if (!keep)
    {
        const intptr_t handle = _get_osfhandle(_fileno(file));
        if (handle != -1)
            DeleteThroughHandle(reinterpret_cast<HANDLE>(handle), "dump");
        std::fclose(file);
        return false;
    }
    return std::fclose(file) == 0;
}

FILE *ka_cipr_data_open(const char *path)
{
    bool made = false;
    HANDLE file = OpenChecked(path, GENERIC_READ, OPEN_EXISTING, &made);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    return StreamOf(file, _O_BINARY, "rb");
}
