// Vendor-layout conversion: the first byte picks the layout (its value modulo 16), the rest is the module's
// NVM. Whatever converts is a standard binary.
#include "ulo/nvm/ka_nvm.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_binary_data *out = nullptr;
    uint16_t af[4];
    char identification[3];
    if (ka_nvm_convert_layout(data[0] % 16, &view, &out, af, identification, nullptr) == 0)
    {
        if (out == nullptr)
            __builtin_trap();
        ka_nvm *nvm = nullptr;
        ka_nvm_parse(out, &nvm);
        ka_nvm_free(nvm);
    }
    ka_nvm_convert_free(out);
    return 0;
}
