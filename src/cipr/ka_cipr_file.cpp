/*
 * Guards the C run-time's stream calls against null arguments, each wrapper giving its own failure
 * value without reaching the run-time. It also works out the folder of the module this code is
 * linked into, on the first request, and keeps it for the process.
 */
#include "cipr/ka_cipr_file.h"

#include <cerrno>
#include <cstring>

#include <platform/crt.h>
#include <platform/module.h>

namespace
{
struct ModuleFolderText
{
    char text[MAX_PATH] = {};
    ModuleFolderText();
};

ModuleFolderText::ModuleFolderText()
{
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    // The address of a function in this code selects the module that contains it, which may be a
    // library and not the program. The reference count stays as it was, so the handle needs no
    // release.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ka_cipr_module_folder), &module) ||
        GetModuleFileNameA(module, path, MAX_PATH) == 0 || path[MAX_PATH - 1] != '\0')
        return;
    char *cut = std::strrchr(path, '\\');
    char *slash = std::strrchr(path, '/');
    if (slash != nullptr && (cut == nullptr || slash > cut))
        cut = slash;
    if (cut == nullptr)
        return;
    // Ends the text just after the last separator: "C:\drv\a.dll" becomes "C:\drv\".
    cut[1] = '\0';
    strcpy_s(text, MAX_PATH, path);
}
} // namespace

const char *ka_cipr_module_folder()
{
    // Built on the first call; the returned pointer stays valid afterwards.
    static const ModuleFolderText folder;
    return folder.text;
}

FILE *ka_cipr_fopen(const char *file_name, const char *mode)
{
    FILE *file = nullptr;
    errno_t result = fopen_s(&file, file_name, mode);
    if (result != 0)
    {
        errno = result;
        return nullptr;
    }
    return file;
}

int ka_cipr_fclose(FILE *file)
{
    if (file == nullptr)
        return EOF;
    return std::fclose(file);
}

size_t ka_cipr_fread(void *buffer, size_t item_size, size_t item_count, FILE *file)
{
    if (buffer == nullptr || file == nullptr)
        return 0;
    return std::fread(buffer, item_size, item_count, file);
}

size_t ka_cipr_fwrite(const void *buffer, size_t item_size, size_t item_count, FILE *file)
{
    if (buffer == nullptr || file == nullptr)
        return 0;
    return std::fwrite(buffer, item_size, item_count, file);
}

int ka_cipr_feof(FILE *file)
{
    if (file == nullptr)
        return 0;
    return std::feof(file);
}

int ka_cipr_ferror(FILE *file)
{
    if (file == nullptr)
        return 1;
    return std::ferror(file);
}

int ka_cipr_fclearerr(FILE *file)
{
    if (file != nullptr)
        std::clearerr(file);
    return 0;
}
