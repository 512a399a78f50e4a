#include "files_internal.h"

#include <platform/files.h>
#include <platform/security.h>
#include <platform/sync.h>
#include <platform/sysinfo.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace
{
// A descriptor is its text behind a tag, so that a pointer that is not one is refused.
constexpr UINT32 kTag = 0x44534F56; // "VOSD"
constexpr char kAttribute[] = "user.orvex.security";

struct Descriptor
{
    UINT32 tag;
    UINT32 length; // characters, without the terminator
    WCHAR text[1];
};

std::mutex &Lock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

// Folders by device and inode, so that a folder is known under any spelling of its path.
std::map<std::pair<dev_t, ino_t>, std::wstring> &Folders()
{
    static auto *m = new std::map<std::pair<dev_t, ino_t>, std::wstring>;
    return *m;
}

const Descriptor *Valid(const void *p)
{
    const auto *d = static_cast<const Descriptor *>(p);
    return d != nullptr && d->tag == kTag ? d : nullptr;
}

Descriptor *Make(const std::wstring &text)
{
    const size_t bytes = offsetof(Descriptor, text) + (text.size() + 1) * sizeof(WCHAR);
    auto *d = static_cast<Descriptor *>(std::calloc(1, bytes));
    if (d == nullptr)
        return nullptr;
    d->tag = kTag;
    d->length = static_cast<UINT32>(text.size());
    std::wmemcpy(d->text, text.c_str(), text.size() + 1);
    return d;
}

// A text that starts with one of the parts and whose access entries are balanced.
bool WellFormed(const std::wstring &text)
{
    if (text.size() < 2 || text[1] != L':' || std::wcschr(L"OGDS", text[0]) == nullptr)
        return false;
    int depth = 0;
    for (const WCHAR c : text)
    {
        depth += c == L'(' ? 1 : c == L')' ? -1 : 0;
        if (depth < 0 || depth > 1)
            return false;
    }
    return depth == 0;
}

// The parts of a descriptor's text by their letter ('O', 'G', 'D', 'S'), each with its "X:" prefix. A part starts
// at a letter of the four followed by ':' outside the access entries.
std::map<WCHAR, std::wstring> SplitParts(const std::wstring &text)
{
    std::map<WCHAR, std::wstring> parts;
    int depth = 0;
    WCHAR current = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const WCHAR c = text[i];
        depth += c == L'(' ? 1 : c == L')' ? -1 : 0;
        if (depth == 0 && i + 1 < text.size() && text[i + 1] == L':' && std::wcschr(L"OGDS", c) != nullptr && c != 0)
        {
            if (current != 0)
                parts[current] = text.substr(start, i - start);
            current = c;
            start = i;
        }
    }
    if (current != 0)
        parts[current] = text.substr(start);
    return parts;
}

// The parts the information bits ask for, in the order Windows writes them.
std::wstring SelectParts(const std::map<WCHAR, std::wstring> &parts, DWORD information)
{
    static constexpr struct
    {
        DWORD bit;
        WCHAR letter;
    } kOrder[] = {{OWNER_SECURITY_INFORMATION, L'O'},
                  {GROUP_SECURITY_INFORMATION, L'G'},
                  {DACL_SECURITY_INFORMATION, L'D'},
                  {SACL_SECURITY_INFORMATION, L'S'}};
    std::wstring text;
    for (const auto &o : kOrder)
    {
        const auto found = parts.find(o.letter);
        if ((information & o.bit) != 0 && found != parts.end())
            text += found->second;
    }
    return text;
}

// The owner of a folder that was made without one: the host user running the process (or root) stands for the
// system account the service runs as; any other host user is a local user of its own.
std::wstring HostOwner(const struct stat &st)
{
    if (st.st_uid == 0 || st.st_uid == ::geteuid())
        return L"O:SY";
    return L"O:S-1-5-21-0-0-0-" + std::to_wstring(st.st_uid);
}
} // namespace

void OrvexFolderCreated(const std::string &hostPath, const void *securityDescriptor)
{
    const Descriptor *d = Valid(securityDescriptor);
    if (d == nullptr)
        return;
    // Kept with the folder itself, as Windows keeps it: it goes when the folder goes and is never found on a new
    // folder that happens to take the old one's place. Without extended attributes, the process remembers it.
    const std::string text = OrvexWideToUtf8(std::wstring(d->text, d->length).c_str());
    if (::setxattr(hostPath.c_str(), kAttribute, text.data(), text.size(), 0) == 0)
        return;
    struct stat st
    {
    };
    if (::stat(hostPath.c_str(), &st) != 0)
        return;
    std::lock_guard<std::mutex> guard(Lock());
    Folders()[std::make_pair(st.st_dev, st.st_ino)] = std::wstring(d->text, d->length);
}

extern "C" BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                                     PSECURITY_DESCRIPTOR *descriptor, PULONG size)
{
    if (descriptor == nullptr || text == nullptr || revision != SDDL_REVISION_1 || !WellFormed(text))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Descriptor *d = Make(text);
    if (d == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    *descriptor = d;
    if (size != nullptr)
        *size = static_cast<ULONG>(offsetof(Descriptor, text) + (d->length + 1) * sizeof(WCHAR));
    return TRUE;
}

extern "C" BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR descriptor, DWORD revision,
                                                                     DWORD information, LPWSTR *text, PULONG length)
{
    const Descriptor *d = Valid(descriptor);
    if (d == nullptr || text == nullptr || revision != SDDL_REVISION_1)
    {
        SetLastError(d == nullptr ? ERROR_INVALID_SECURITY_DESCR : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring selected = SelectParts(SplitParts(std::wstring(d->text, d->length)), information);
    auto *out = static_cast<WCHAR *>(std::calloc(selected.size() + 1, sizeof(WCHAR)));
    if (out == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::wmemcpy(out, selected.c_str(), selected.size() + 1);
    *text = out;
    if (length != nullptr)
        *length = static_cast<ULONG>(selected.size() + 1);
    return TRUE;
}

extern "C" BOOL GetFileSecurityW(LPCWSTR path, DWORD information, PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                 LPDWORD needed)
{
    const std::string host = OrvexMapPathW(path);
    struct stat st
    {
    };
    if (host.empty() || ::stat(host.c_str(), &st) != 0)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::wstring text = L"D:AI";
    char kept[4096];
    const ssize_t n = ::getxattr(host.c_str(), kAttribute, kept, sizeof(kept) - 1);
    if (n > 0)
    {
        kept[n] = '\0';
        text = OrvexUtf8ToWide(kept);
    }
    else
    {
        std::lock_guard<std::mutex> guard(Lock());
        const auto found = Folders().find(std::make_pair(st.st_dev, st.st_ino));
        if (found != Folders().end())
            text = found->second;
    }
    std::map<WCHAR, std::wstring> parts = SplitParts(text);
    if (parts.find(L'D') == parts.end())
        parts[L'D'] = L"D:AI";
    if (parts.find(L'O') == parts.end())
        parts[L'O'] = HostOwner(st);
    text = SelectParts(parts, information);
    const DWORD size = static_cast<DWORD>(offsetof(Descriptor, text) + (text.size() + 1) * sizeof(WCHAR));
    if (needed != nullptr)
        *needed = size;
    if (descriptor == nullptr || length < size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto *d = static_cast<Descriptor *>(descriptor);
    d->tag = kTag;
    d->length = static_cast<UINT32>(text.size());
    std::wmemcpy(d->text, text.c_str(), text.size() + 1);
    return TRUE;
}

extern "C" BOOL SetFileSecurityW(LPCWSTR path, DWORD information, PSECURITY_DESCRIPTOR descriptor)
{
    const Descriptor *d = Valid(descriptor);
    if (d == nullptr)
    {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    const std::string host = OrvexMapPathW(path);
    struct stat st
    {
    };
    if (host.empty() || ::stat(host.c_str(), &st) != 0)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The parts kept so far, then the ones given in their place.
    std::map<WCHAR, std::wstring> parts;
    char kept[4096];
    const ssize_t n = ::getxattr(host.c_str(), kAttribute, kept, sizeof(kept) - 1);
    if (n > 0)
    {
        kept[n] = '\0';
        parts = SplitParts(OrvexUtf8ToWide(kept));
    }
    else
    {
        std::lock_guard<std::mutex> guard(Lock());
        const auto found = Folders().find(std::make_pair(st.st_dev, st.st_ino));
        if (found != Folders().end())
            parts = SplitParts(found->second);
    }
    for (const auto &[letter, part] : SplitParts(std::wstring(d->text, d->length)))
        if (SelectParts({{letter, part}}, information) == part)
            parts[letter] = part;
    const std::wstring text = SelectParts(parts, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                                     DACL_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION);
    Descriptor *merged = Make(text);
    if (merged == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    ::removexattr(host.c_str(), kAttribute);
    OrvexFolderCreated(host, merged);
    std::free(merged);
    return TRUE;
}

extern "C" HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}
