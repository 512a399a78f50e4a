#include "pins/dumps.h"

#include "cipr/ka_cipr_dumpfile.h"
#include "cipr/ka_log.h"
#include "common/RegistrySettings.h"
#include "common/Tracing.h"

#include <platform/crt.h>
#include <platform/registry.h>
#include <platform/sysinfo.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr DWORD kDumpSwitches[10] = {80, 81, 82, 83, 84, 85, 86, 87, 0, 88};

std::atomic<UINT32> g_libraryLogMask{0};

// The library's own conversion: leading white space, digits, anything after them ignored; the whole value must
// fit an int.
bool ParseDecimal(const std::string &text, int *value)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    if (end == begin)
    {
        DmftTrace(DMFT_TRACE_ERROR, "ReadKernelSetFile: invalid stoi argument");
        return false;
    }
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
    {
        DmftTrace(DMFT_TRACE_ERROR, "ReadKernelSetFile: stoi argument out of range");
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

void ForwardLibraryLine(UINT32 bit, UCHAR traceLevel, const char *format, va_list args)
{
    if ((g_libraryLogMask.load() & bit) == 0 || format == nullptr)
        return;
    char line[256];
    const int written = vsnprintf(line, 255, format, args);
    if (written < 0)
        return;
    line[254] = '\0';
    DmftTrace(traceLevel, "%s", line);
}

void LibraryDebug(const char *format, va_list args)
{
    ForwardLibraryLine(0x2, DMFT_TRACE_VERBOSE, format, args);
}
void LibraryError(const char *format, va_list args)
{
    ForwardLibraryLine(0x1, DMFT_TRACE_ERROR, format, args);
}
void LibraryInfo(const char *format, va_list args)
{
    ForwardLibraryLine(0x4, DMFT_TRACE_INFO, format, args);
}

} // namespace

INT32 IsDumpEnabled(UINT32 kind)
{
    if (kind >= 10 || kDumpSwitches[kind] == 0)
        return 0;
    DWORD value = 0;
    if (!RegistrySettings::Instance()->GetValue(kDumpSwitches[kind], &value))
        return 0;
    return static_cast<INT32>(value);
}

bool ExpandDumpRoot(char (&root)[MAX_PATH])
{
    const DWORD length = ExpandEnvironmentStringsA(DUMP_ROOT, root, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
    {
        DmftTrace(DMFT_TRACE_ERROR, "dump root not expanded (error %lu)", static_cast<unsigned long>(GetLastError()));
        root[0] = '\0';
        return false;
    }
    return true;
}

INT32 LoadHdrSource(INT32 index, INT32 size, void *buffer)
{
    // Recorded frames replace live ones only when the integrator switched the HDR dump on.
    if (buffer == nullptr || size <= 0 || IsDumpEnabled(DUMP_HDR) == 0)
        return 0;
    char root[MAX_PATH];
    if (!ExpandDumpRoot(root))
        return 0;
    char name[MAX_PATH];
    if (snprintf(name, sizeof(name), "%s\\Debug\\HdrSrc%d.nv12", root, index) >= static_cast<int>(sizeof(name)))
        return 0;
    // A recorded frame is read only from the service's own folder, at the very path named.
    FILE *file = ka_cipr_data_open(name);
    if (file == nullptr)
        return 0;
    INT32 result = 0;
    if (fseek(file, 0, SEEK_END) == 0 && ftell(file) == size && fseek(file, 0, SEEK_SET) == 0 &&
        fread(buffer, static_cast<size_t>(size), 1, file) == 1)
        result = 1;
    else
        DmftTrace(DMFT_TRACE_ERROR, "LoadHdrSource: %s is not a frame of %d bytes", name, size);
    fclose(file);
    return result;
}

bool ReadKernelSetFile(const char *fileName, std::map<UINT32, UINT32> &first, std::map<UINT32, UINT32> &second)
{
    if (fileName == nullptr)
        return false;
    FILE *file = nullptr;
    if (fopen_s(&file, fileName, "r") != 0 || file == nullptr)
        return true;
    bool ok = true;
    std::string line;
    int c = 0;
    while (ok)
    {
        line.clear();
        while ((c = fgetc(file)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
        {
            const size_t comma1 = line.find(',');
            const size_t comma2 = comma1 == std::string::npos ? std::string::npos : line.find(',', comma1 + 1);
            int id = 0, a = 0, b = 0;
            if (comma2 == std::string::npos)
                ok = false;
            else
                ok = ParseDecimal(line.substr(0, comma1), &id) &&
                     ParseDecimal(line.substr(comma1 + 1, comma2 - comma1 - 1), &a) &&
                     ParseDecimal(line.substr(comma2 + 1), &b);
            if (ok)
            {
                first.emplace(static_cast<UINT32>(id), static_cast<UINT32>(a));
                second.emplace(static_cast<UINT32>(id), static_cast<UINT32>(b));
            }
        }
        if (c == EOF)
            break;
    }
    fclose(file);
    if (!ok)
        DmftTrace(DMFT_TRACE_ERROR, "ReadKernelSetFile: malformed line in %s", fileName);
    return ok;
}

HRESULT InitLibraryLogging()
{
    DWORD mask = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\Camera", 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) ==
        ERROR_SUCCESS)
    {
        DWORD type = 0, bytes = sizeof(mask);
        if (RegQueryValueExW(key, L"CCALogLevel", nullptr, &type, reinterpret_cast<BYTE *>(&mask), &bytes) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            mask = 0;
        RegCloseKey(key);
    }
    g_libraryLogMask = mask;
    DmftTrace(DMFT_TRACE_INFO, "InitLibraryLogging: CCALogLevel 0x%lx", static_cast<unsigned long>(mask));
    const ka_log_env env = {&LibraryDebug, &LibraryError, &LibraryInfo, nullptr};
    if (ka_log_set_env(&env) != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "InitLibraryLogging: the log callbacks cannot be installed");
        return E_FAIL;
    }
    return S_OK;
}

UINT32 GetLibraryLogMask()
{
    return g_libraryLogMask.load();
}
