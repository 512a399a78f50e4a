// The fuzzer's bytes as a characterisation binary: its size and checksum words made to match, so the parser
// reaches the records rather than refusing the header.
#pragma once

#include "ulo/tuning/ka_cmc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cmc_fuzz
{
// Parses the bytes (kept in `binary`, which must outlive the result); null when shorter than the header or refused.
inline ka_cmc *Parse(const uint8_t *data, size_t size, std::vector<uint8_t> &binary)
{
    if (size < 24)
        return nullptr;
    binary.assign(data, data + size);
    const uint32_t total = static_cast<uint32_t>(size);
    std::memcpy(binary.data() + 4, &total, 4);
    const uint32_t checksum = ka_cmc_word_sum(binary.data() + 24, size - 24);
    std::memcpy(binary.data() + 20, &checksum, 4);
    ka_binary_data view{binary.data(), total};
    return ka_cmc_parser_init(&view, nullptr);
}
} // namespace cmc_fuzz
