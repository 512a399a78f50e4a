#include "cipr/ka_cipr_dumpfile.h"

#include "cipr/ka_log.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/security.h>
#include <platform/sysinfo.h>

#include <cstring>
#include <cwctype>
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
    // Another writer may have made it in between; that is success too, unless it is a link.
    return made != FALSE || (error == ERROR_ALREADY_EXISTS && !IsLink(path));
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
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
    DWORD needed = 0;
    GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0 || needed > 64 * 1024)
        return false;
    std::vector<unsigned char> buffer(needed);
    if (!GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed))
        return false;
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return false;
    const bool guarded = std::wcscmp(text, KA_CIPR_SERVICE_FOLDER_SDDL) == 0;
    LocalFree(text);
    return guarded;
}

FILE *ka_cipr_dump_open(const char *path, bool append)
{
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    const DWORD disposition = append ? OPEN_ALWAYS : CREATE_NEW;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: %s refused (error %lu): a file or link has the name", __func__, path,
                   static_cast<unsigned long>(GetLastError()));
        return nullptr;
    }
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    WCHAR final[MAX_PATH] = {};
    const DWORD n = GetFinalPathNameByHandleW(file, final, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= MAX_PATH || !SameText(final, FinalForm(path)))
    {
        // A linked folder on the way led elsewhere: what was made there goes again.
        CloseHandle(file);
        if (made && n != 0 && n < MAX_PATH)
            DeleteFileW(final);
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: %s refused: it does not lie where it is named", __func__, path);
        return nullptr;
    }
    if (append)
    {
        LARGE_INTEGER zero{};
        SetFilePointerEx(file, zero, nullptr, FILE_END);
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0)
    {
        CloseHandle(file);
        return nullptr;
    }
    FILE *stream = _fdopen(descriptor, append ? "ab" : "wb");
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}
