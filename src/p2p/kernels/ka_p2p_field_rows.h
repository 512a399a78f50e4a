// Building blocks of the long table layouts: a layout is written once as rows and then joined, moved to another
// place of a section (a block that two sections share) or marked, all at compile time.
#pragma once

#include "p2p/kernels/ka_p2p_fields.h"

#include <algorithm>
#include <array>
#include <cstddef>

// `count` u16 entries from entry `entry` on, the low 16 bits of consecutive parameter words from byte `payload`.
struct ka_p2p_u16_run
{
    uint32_t payload;
    uint16_t entry;
    uint16_t count = 1;
    uint8_t flags = 0;
};

template <size_t N> constexpr std::array<ka_p2p_field, N> ka_p2p_rows_of(const ka_p2p_field (&rows)[N])
{
    std::array<ka_p2p_field, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = rows[i];
    return out;
}

template <size_t N> constexpr std::array<ka_p2p_field, N> ka_p2p_rows_of(const ka_p2p_u16_run (&runs)[N])
{
    std::array<ka_p2p_field, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = ka_p2p_field_u16_run(runs[i].payload, runs[i].entry, runs[i].count, runs[i].flags);
    return out;
}

template <size_t... N> constexpr auto ka_p2p_rows_join(const std::array<ka_p2p_field, N> &...parts)
{
    std::array<ka_p2p_field, (N + ...)> out{};
    size_t at = 0;
    ((std::copy_n(parts.begin(), N, out.begin() + at), at += N), ...);
    return out;
}

// The rows moved by `bits` in the section (a whole number of entries or words; negative moves towards byte 0).
template <size_t N>
constexpr std::array<ka_p2p_field, N> ka_p2p_rows_moved(std::array<ka_p2p_field, N> rows, int64_t bits)
{
    for (ka_p2p_field &f : rows)
    {
        const int64_t bit = int64_t{f.word} * 32 + f.low + bits;
        f.word = static_cast<uint32_t>(bit / 32);
        f.low = static_cast<uint8_t>(bit % 32);
    }
    return rows;
}

template <size_t N>
constexpr std::array<ka_p2p_field, N> ka_p2p_rows_flagged(std::array<ka_p2p_field, N> rows, uint8_t flags)
{
    for (ka_p2p_field &f : rows)
        f.flags |= flags;
    return rows;
}

template <size_t N> constexpr ka_p2p_field_table ka_p2p_fields_of(const std::array<ka_p2p_field, N> &rows)
{
    return {rows.data(), static_cast<uint32_t>(N)};
}

// `count` segment descriptors of a segmented curve, one word each from `word` on: a 15-bit base level, a 4-bit
// step and a start bin of `start_bin_width` bits at bit 20, from three record arrays of `count` words.
constexpr std::array<ka_p2p_field, 3> ka_p2p_segment_rows(uint32_t base_levels, uint32_t steps, uint32_t start_bins,
                                                          uint16_t count, uint32_t word, uint8_t start_bin_width)
{
    return {{ka_p2p_field_run(base_levels, word, 0, 15, count, 4), ka_p2p_field_run(steps, word, 16, 4, count, 4),
             ka_p2p_field_run(start_bins, word, 20, start_bin_width, count, 4)}};
}
