// The library entry of the shipped module: DllMain runs on load and unload.
#include "mft/dllmain.h"

#include <platform/module.h>

ORVEX_DLL_ENTRY(DllMain)
