// A library with a DllMain entry: it reports each call through the trace sink so that the tests can see the
// attach and detach even after the library is gone.
#include <platform/module.h>
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include <cstdio>
#include <string>

int OrvexTestEntryStaticsSize();

namespace
{
HMODULE g_self = nullptr;
int g_staticsAtAttach = -1;

void Report(const char *what, HINSTANCE module, LPVOID reserved, const std::string &extra = std::string())
{
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::string line =
        std::string("test-entry ") + what + " module=" + std::to_string(reinterpret_cast<uintptr_t>(module)) +
        " reserved=" + (reserved ? "set" : "null") + " file=" + (n ? OrvexWideToUtf8(path) : "?") + extra;
    OrvexTraceWriteText(nullptr, TRACE_LEVEL_NONE, line.c_str());
}
} // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        g_self = module;
        g_staticsAtAttach = OrvexTestEntryStaticsSize();
        DisableThreadLibraryCalls(module);
        Report("attach", module, reserved);
        char fail[8];
        return GetEnvironmentVariableA("ORVEX_TEST_ENTRY_FAIL", fail, sizeof(fail)) > 0 ? FALSE : TRUE;
    }
    if (reason == DLL_PROCESS_DETACH)
    {
        // snprintf, not std::to_string<int>: that one would give the library a unique symbol and pin it.
        char statics[32];
        snprintf(statics, sizeof(statics), " statics=%d", OrvexTestEntryStaticsSize());
        Report("detach", module, reserved, statics);
    }
    return TRUE;
}

ORVEX_DLL_ENTRY(DllMain)

extern "C" __attribute__((visibility("default"))) HMODULE OrvexTestEntrySelf()
{
    return g_self;
}

extern "C" __attribute__((visibility("default"))) int OrvexTestEntryStaticsAtAttach()
{
    return g_staticsAtAttach;
}

// A load by the library itself, for the search-order tests: the library's own folder is not searched.
extern "C" __attribute__((visibility("default"))) HMODULE OrvexTestEntryLoad(const char *name)
{
    return LoadLibraryA(name);
}
