// Building blocks of the long table layouts: a layout is written once as rows and then joined, moved to another
// place of a section (a block that two sections share) or marked, all at compile time.
#pragma once

#include "p2p/kernels/ka_p2p_fields.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// `count` u16 entries from entry `entry` on, the low 16 bits of consecutive parameter words from byte `payload`.
struct ka_p2p_u16_run
{
    uint32_t payload;
    uint16_t entry;
    uint16_t count = 1;
    uint8_t flags = 0;
};

// `count` like fields of `width` bits, one per unit of `unit` bytes (1, 2 or 4) from section byte `at` on, taken from
// consecutive parameter words from byte `payload` on.
struct ka_p2p_unit_run
{
    uint16_t at;
    uint16_t count;
    uint8_t unit;
    uint8_t width;
    uint8_t flags;
    uint32_t payload;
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

template <size_t N> constexpr std::array<ka_p2p_field, N> ka_p2p_rows_of(const ka_p2p_unit_run (&runs)[N])
{
    std::array<ka_p2p_field, N> out{};
    for (size_t i = 0; i < N; ++i)
    {
        const ka_p2p_unit_run &r = runs[i];
        out[i] = ka_p2p_field_run(r.payload, r.at / 4u, static_cast<uint8_t>(8 * (r.at % 4)), r.width, r.count, 4,
                                  r.flags, static_cast<uint16_t>(8 * r.unit));
    }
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

// A source map: the parameter bytes [first, last] of a layout are read from record `record` of a kernel, `delta`
// bytes away. A family whose members carry the same layout in other records keeps one layout and a map per
// member; rows without a parameter source (constants, fragment values) go with the map's `rest` record.
struct ka_p2p_source_range
{
    uint32_t first;
    uint32_t last;
    uint8_t record;
    int32_t delta;
};

namespace ka_p2p_rows_detail
{

constexpr bool reads_payload(const ka_p2p_field &f)
{
    return f.from == KA_P2P_FROM_PAYLOAD ||
           (f.from >= KA_P2P_FROM_PAYLOAD_MINUS_X && f.from <= KA_P2P_FROM_SQUARE_PLUS_Y);
}

// The range of the map holding every parameter word a row reads, or -1.
template <size_t M> constexpr int32_t range_of(const ka_p2p_field &f, const ka_p2p_source_range (&map)[M])
{
    const uint64_t first = f.payload;
    const uint64_t last = first + uint64_t{f.source_step} * ((f.repeat == 0 ? 1 : f.repeat) - 1);
    for (size_t r = 0; r < M; ++r)
        if (first >= map[r].first && last <= map[r].last)
            return static_cast<int32_t>(r);
    return -1;
}

template <size_t N, size_t M>
constexpr size_t mapped_count(const std::array<ka_p2p_field, N> &rows, const ka_p2p_source_range (&map)[M],
                              uint8_t record, uint8_t rest)
{
    size_t n = 0;
    for (const ka_p2p_field &f : rows)
    {
        if (!reads_payload(f))
            n += record == rest;
        else if (const int32_t r = range_of(f, map); r >= 0 && map[r].record == record)
            ++n;
    }
    return n;
}

} // namespace ka_p2p_rows_detail

// Whether the map places every parameter word the rows read.
template <size_t N, size_t M>
constexpr bool ka_p2p_rows_all_mapped(const std::array<ka_p2p_field, N> &rows, const ka_p2p_source_range (&map)[M])
{
    for (const ka_p2p_field &f : rows)
        if (ka_p2p_rows_detail::reads_payload(f) && ka_p2p_rows_detail::range_of(f, map) < 0)
            return false;
    return true;
}

// The rows of a layout that read record `Record` through the map, their sources moved into that record.
template <const auto &Rows, const auto &Map, uint8_t Record, uint8_t Rest> constexpr auto ka_p2p_rows_mapped()
{
    std::array<ka_p2p_field, ka_p2p_rows_detail::mapped_count(Rows, Map, Record, Rest)> out{};
    size_t n = 0;
    for (ka_p2p_field f : Rows)
    {
        if (!ka_p2p_rows_detail::reads_payload(f))
        {
            if (Record == Rest)
                out[n++] = f;
            continue;
        }
        const int32_t r = ka_p2p_rows_detail::range_of(f, Map);
        if (r < 0 || Map[r].record != Record)
            continue;
        f.payload = static_cast<uint32_t>(static_cast<int64_t>(f.payload) + Map[r].delta);
        out[n++] = f;
    }
    return out;
}

// A piecewise-linear curve in a 40-byte block from word `word`: eight knot bytes, eight u16 slopes (signed) and
// eight u16 values, from the curve's consecutive knot, slope and value words. A curve of fewer than eight knots
// zeroes the knot bytes after its own and the slope and value slots `zero_from` to 6; slot 7 is never written.
struct ka_p2p_curve_block
{
    uint8_t knots;
    uint32_t x, m, y; // first knot, slope and value words
};

constexpr size_t ka_p2p_curve_block_rows(uint8_t knots)
{
    return knots < 8 ? 6 : 3;
}

// The 40-byte firmware curve descriptor a curve block fills: knots, slopes and start values, two 2-byte gaps.
struct ka_p2p_dpc_curve
{
    uint8_t knot[8];
    int16_t slope[7];
    uint16_t gap_22;
    uint16_t value[7];
    uint16_t gap_38;
};
static_assert(sizeof(ka_p2p_dpc_curve) == 40);
static_assert(offsetof(ka_p2p_dpc_curve, slope) == 8 && offsetof(ka_p2p_dpc_curve, value) == 24);
inline constexpr uint32_t KA_P2P_DPC_CURVE_WORDS = sizeof(ka_p2p_dpc_curve) / 4;

template <size_t N>
constexpr size_t ka_p2p_put_curve_block(std::array<ka_p2p_field, N> &rows, size_t at, const ka_p2p_curve_block &c,
                                        uint32_t word, uint8_t zero_from)
{
    constexpr uint32_t slopes = offsetof(ka_p2p_dpc_curve, slope), values = offsetof(ka_p2p_dpc_curve, value);
    rows[at++] = ka_p2p_field_run(c.x, word, 0, 8, c.knots, 4, 0, 8);
    rows[at++] = ka_p2p_field_run(c.m, word + slopes / 4, 0, 16, c.knots - 1, 4, KA_P2P_FIELD_SIGNED, 16);
    rows[at++] = ka_p2p_field_run(c.y, word + values / 4, 0, 16, c.knots - 1, 4, 0, 16);
    if (c.knots < 8)
    {
        const auto zeros = [&](uint32_t first_bit, uint8_t width, uint32_t count) {
            ka_p2p_field f =
                ka_p2p_field_constant(word + first_bit / 32, static_cast<uint8_t>(first_bit % 32), width, 0);
            f.repeat = static_cast<uint16_t>(count);
            f.bit_step = width;
            return f;
        };
        rows[at++] = zeros(8 * c.knots, 8, 8 - c.knots);
        rows[at++] = zeros(8 * slopes + 16 * zero_from, 16, 7 - zero_from);
        rows[at++] = zeros(8 * values + 16 * zero_from, 16, 7 - zero_from);
    }
    return at;
}

// `count` segment descriptors of a segmented curve, one word each from `word` on: a 15-bit base level, a 4-bit
// step and a start bin of `start_bin_width` bits at bit 20, from three record arrays of `count` words.
constexpr std::array<ka_p2p_field, 3> ka_p2p_segment_rows(uint32_t base_levels, uint32_t steps, uint32_t start_bins,
                                                          uint16_t count, uint32_t word, uint8_t start_bin_width)
{
    return {{ka_p2p_field_run(base_levels, word, 0, 15, count, 4), ka_p2p_field_run(steps, word, 16, 4, count, 4),
             ka_p2p_field_run(start_bins, word, 20, start_bin_width, count, 4)}};
}

// ---- Row tables: sections of 64-byte rows of 32 u16 slots --------------------------------------------------------

// `count` consecutive slots from slot `slot` of row `row` on (a run may go on into the next rows), each from one
// parameter word, the words `step` bytes apart from byte `payload` on. A 16-bit slot takes the word's low half (its
// high half with `shift` 16); an 8-bit slot takes the word AND 255, its upper byte 0.
struct ka_p2p_row_run
{
    uint32_t payload;
    uint16_t row;
    uint16_t slot;
    uint16_t count = 1;
    uint8_t bits = 16;
    uint8_t flags = 0;
    uint16_t step = 4;
    uint8_t shift = 0;
};

namespace ka_p2p_rows_detail
{

constexpr size_t row_run_fields(const ka_p2p_row_run &r)
{
    return r.bits == 8 ? 2 : 1;
}

} // namespace ka_p2p_rows_detail

// The field rows of a row table.
template <const auto &Runs> constexpr auto ka_p2p_row_table()
{
    constexpr size_t n = [] {
        size_t count = 0;
        for (const ka_p2p_row_run &r : Runs)
            count += ka_p2p_rows_detail::row_run_fields(r);
        return count;
    }();
    std::array<ka_p2p_field, n> out{};
    size_t at = 0;
    for (const ka_p2p_row_run &r : Runs)
    {
        const uint32_t entry = 32u * r.row + r.slot;
        ka_p2p_field f = ka_p2p_field_u16_run(r.payload, entry, r.count, r.flags, r.shift, r.step);
        if (r.bits == 8)
        {
            f.width = 8;
            ka_p2p_field upper = ka_p2p_field_constant(entry / 2, static_cast<uint8_t>(16 * (entry % 2) + 8), 8, 0);
            upper.repeat = r.count;
            upper.bit_step = 16;
            out[at++] = f;
            out[at++] = upper;
        }
        else
            out[at++] = f;
    }
    return out;
}
