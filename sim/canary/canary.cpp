// A library that records that it was loaded: placed where no runtime may be loaded from, it tells the
// planting tests whether the dispatcher loaded it anyway. It exports the runtime's version query so that a
// loader that binds entries would take it for a runtime.
#include <platform/module.h>
#include <platform/sysinfo.h>

#include <cstdio>
#include <cstdlib>

namespace
{
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        const char *log = getenv("ORVEX_CANARY_LOG");
        if (log != nullptr && *log != '\0')
            if (FILE *f = fopen(log, "a"))
            {
                fputs("loaded\n", f);
                fclose(f);
            }
    }
    return TRUE;
}
} // namespace

ORVEX_DLL_ENTRY(DllMain)

extern "C" __attribute__((visibility("default"))) INT32 NuqQueryVersion(void *, UINT32 *version)
{
    if (version != nullptr)
        *version = 0x00010023;
    return 0;
}
