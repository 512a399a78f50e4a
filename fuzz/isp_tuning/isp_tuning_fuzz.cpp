// The ISP-control context over any tuning binary (its total size and checksum made to match, so the records
// are reached): created from the input, re-configured onto its first half with the first binary released, and
// every entry of every bank collected and written at a few conditions.
#include "cipr/ka_log.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_tuning.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<std::vector<uint8_t>> Sealed(const uint8_t *data, size_t size)
{
    auto binary = std::make_unique<std::vector<uint8_t>>(data, data + size);
    if (size >= 24)
    {
        const uint32_t total = static_cast<uint32_t>(size);
        std::memcpy(binary->data() + 4, &total, 4);
        const uint32_t checksum = ka_mkn_word_sum(binary->data() + 24, size - 24);
        std::memcpy(binary->data() + 20, &checksum, 4);
    }
    return binary;
}

void WriteEveryEntry(ka_isp_vyr_context *c)
{
    const float extra[] = {0.5f, 2.0f};
    const ka_isp_vyr_tuning_conditions conditions[] = {
        {2856, 1.0f, 1.0f, 1.0f, nullptr, 0, nullptr, 0},
        {6504, 7.5f, 2.0f, 3.0f, extra, 2, nullptr, 0},
    };
    for (uint32_t b = 0; b < c->tuning_bank_count; ++b)
        for (uint32_t e = 0; e < c->tuning_banks[b].entry_count; ++e)
        {
            if (ka_isp_vyr_collect_tuning_items(c, c->tuning_banks[b].entries[e].record_id, b) != 0)
                continue;
            for (const auto &condition : conditions)
                ka_isp_vyr_write_tuning_records(&c->tuning_items, &condition, c->input_buffer, c->input_buffer_capacity,
                                                c->tuning_scratch);
        }
}
void Quiet(const char *, va_list)
{
}
} // namespace

// Malformed binaries are logged on every run; the lines would only slow the fuzzer down.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const ka_log_env quiet{Quiet, Quiet, Quiet, nullptr};
    ka_log_set_env(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    auto first = Sealed(data, size);
    ka_binary_data view{first->data(), static_cast<uint32_t>(first->size())};
    ka_isp_vyr_context *c = ka_isp_vyr_create(&view, nullptr, 4, 3, 1, 0);
    if (c == nullptr)
        return 0;
    WriteEveryEntry(c);
    auto second = Sealed(data, size / 2);
    ka_binary_data half{second->data(), static_cast<uint32_t>(second->size())};
    ka_cmc cmc{};
    ka_isp_vyr_reconfigure(c, &half, &cmc);
    first.reset();
    WriteEveryEntry(c);
    ka_isp_vyr_destroy(c);
    return 0;
}
