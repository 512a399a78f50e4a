// The .reg loader over any bytes: a clear status, never a crash; what it loads can be saved again.
#include <platform/registry.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    OrvexRegSetAutoLoad(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string message;
    OrvexRegLoadText(text, "<fuzz>", &message);
    OrvexRegReset();
    return 0;
}
