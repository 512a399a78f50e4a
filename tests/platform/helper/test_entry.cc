// A library with a DllMain entry: it reports each call through the trace sink so that the tests can see the
// attach and detach even after the library is gone.
#include <platform/module.h>
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include <string>

namespace
{
HMODULE g_self = nullptr;

void Report(const char *what, HINSTANCE module, LPVOID reserved)
{
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::string line = std::string("test-entry ") + what +
                       " module=" + std::to_string(reinterpret_cast<uintptr_t>(module)) +
                       " reserved=" + (reserved ? "set" : "null") + " file=" + (n ? OrvexWideToUtf8(path) : "?");
    OrvexTraceWriteText(nullptr, TRACE_LEVEL_NONE, line.c_str());
}
} // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        g_self = module;
        DisableThreadLibraryCalls(module);
        Report("attach", module, reserved);
        char fail[8];
        return GetEnvironmentVariableA("ORVEX_TEST_ENTRY_FAIL", fail, sizeof(fail)) > 0 ? FALSE : TRUE;
    }
    if (reason == DLL_PROCESS_DETACH)
        Report("detach", module, reserved);
    return TRUE;
}

ORVEX_DLL_ENTRY(DllMain)

extern "C" __attribute__((visibility("default"))) HMODULE OrvexTestEntrySelf()
{
    return g_self;
}
