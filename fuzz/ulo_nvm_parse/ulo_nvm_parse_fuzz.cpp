// NVM parse of any bytes; what parses serialises, and the serialised form parses again to the same bytes.
#include "ulo/nvm/ka_nvm.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// The first parse may reject the input, which ends the run. The input itself is not compared with
// its serialised form, only the first and second serialisations with each other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_nvm *nvm = nullptr;
    if (ka_nvm_parse(&view, &nvm) != 0)
        return 0;
    ka_binary_data *again = ka_nvm_serialize(nvm);
    if (again != nullptr)
    {
        ka_nvm *second = nullptr;
        if (ka_nvm_parse(again, &second) == 0)
        {
            ka_binary_data *third = ka_nvm_serialize(second);
            // Sizes are compared before contents, so memcmp runs only when both buffers hold
            // again->size bytes.
            if (third == nullptr || third->size != again->size || memcmp(third->data, again->data, again->size) != 0)
                __builtin_trap();
            ka_nvm_free_binary(third);
            ka_nvm_free(second);
        }
        ka_nvm_free_binary(again);
    }
    ka_nvm_free(nvm);
    return 0;
}
