#include "files_internal.h"

#include <platform/files.h>
#include <platform/security.h>
#include <platform/sync.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace
{
// A descriptor is its text behind a tag, so that a pointer that is not one is refused.
constexpr UINT32 kTag = 0x44534F56; // "VOSD"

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
} // namespace

void OrvexFolderCreated(const std::string &hostPath, const void *securityDescriptor)
{
    struct stat st
    {
    };
    if (::stat(hostPath.c_str(), &st) != 0 && securityDescriptor != nullptr)
        return;
    std::lock_guard<std::mutex> guard(Lock());
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    const Descriptor *d = Valid(securityDescriptor);
    if (d != nullptr)
        Folders()[key] = std::wstring(d->text, d->length);
    else
        Folders().erase(key);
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
                                                                     DWORD, LPWSTR *text, PULONG length)
{
    const Descriptor *d = Valid(descriptor);
    if (d == nullptr || text == nullptr || revision != SDDL_REVISION_1)
    {
        SetLastError(d == nullptr ? ERROR_INVALID_SECURITY_DESCR : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto *out = static_cast<WCHAR *>(std::calloc(d->length + 1, sizeof(WCHAR)));
    if (out == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::wmemcpy(out, d->text, d->length + 1);
    *text = out;
    if (length != nullptr)
        *length = d->length + 1;
    return TRUE;
}

extern "C" BOOL GetFileSecurityW(LPCWSTR path, DWORD, PSECURITY_DESCRIPTOR descriptor, DWORD length, LPDWORD needed)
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
    {
        std::lock_guard<std::mutex> guard(Lock());
        const auto found = Folders().find(std::make_pair(st.st_dev, st.st_ino));
        if (found != Folders().end())
            text = found->second;
    }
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

extern "C" HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}
