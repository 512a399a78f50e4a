// Reads the fuzzer's bytes as a stream of little values; past the end every value is zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz_reader
{
struct Reader
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    template <typename T> T Take()
    {
        T v{};
        if (at + sizeof(T) <= size)
            std::memcpy(&v, data + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
};
} // namespace fuzz_reader
