// The characterisation parser over any tuning binary (its checksum made to match, so the records are reached),
// then the relocation of the whole binary; every parsed gain-stage table is walked.
#include "ulo/tuning/ka_cmc.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 24)
        return 0;
    std::vector<uint8_t> binary(data, data + size);
    const uint32_t total = static_cast<uint32_t>(size);
    memcpy(binary.data() + 4, &total, 4);
    const uint32_t checksum = ka_cmc_word_sum(binary.data() + 24, size - 24);
    memcpy(binary.data() + 20, &checksum, 4);
    ka_binary_data view{binary.data(), total};
    if (ka_cmc *cmc = ka_cmc_parser_init(&view, nullptr))
    {
        float sum = 0;
        if (cmc->gain_stages != nullptr)
            for (uint32_t i = 0; i < cmc->gain_stages->num_stages; ++i)
            {
                const ka_cmc_gain_stage &s = cmc->gain_stages->stages[i];
                for (uint32_t k = 0; s.segments != nullptr && k < s.num_segments; ++k)
                    sum += s.segments[k].lowest_gain;
                for (uint32_t k = 0; s.pairs != nullptr && k < s.num_pairs; ++k)
                    sum += s.pairs[k].gain;
                if (s.fixed_point != nullptr)
                    sum += s.fixed_point->frac_bits;
            }
        for (uint32_t i = 0; i < cmc->num_key_values; ++i)
            sum += static_cast<float>(strlen(cmc->key_values[i].key) + strlen(cmc->key_values[i].value));
        (void)sum;
        ka_cmc_parser_deinit(cmc);
    }
    memcpy(binary.data(), "ULOB", 4);
    ka_ulo_binary_relocate(&view);
    return 0;
}
