// Local tone mapping created and re-tuned from a fuzzed tuning binary. The header's size and checksum are made
// to agree with the input so the record walk is reached; whatever the records say, creation succeeds or fails
// cleanly and the configuration stays inside its ranges.
#include "ltm/ka_ltm.h"
#include "ulo/core/ka_ulo_core.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> binary(data, data + size);
    if (binary.size() >= ka_mkn_header_size && (binary[0] & 1) == 0)
    {
        const uint32_t magic = ka_ulob_magic;
        const uint32_t total = static_cast<uint32_t>(binary.size());
        std::memcpy(binary.data(), &magic, 4);
        std::memcpy(binary.data() + 4, &total, 4);
        const uint32_t sum = ka_mkn_word_sum(binary.data() + ka_mkn_header_size, total - ka_mkn_header_size);
        std::memcpy(binary.data() + 20, &sum, 4);
    }
    const ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_ltm_state *state = ka_ltm_init(&view, nullptr);
    if (state == nullptr)
        return 0;
    if (ka_ltm_get_config(state)->grid_mode > 5)
        __builtin_trap();
    ka_ltm_set_tuning(state, &view);
    ka_ltm_set_tuning(state, nullptr);
    ka_ltm_input input{};
    ka_ltm_result *result = nullptr;
    ka_ltm_planes *planes = nullptr;
    ka_ltm_run(state, &input, &result, &planes);
    ka_ltm_deinit(state);
    return 0;
}
