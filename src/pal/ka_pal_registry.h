// What the parameter layer derives from its registry table: the input catalogue, the kernel table with its
// arguments, the record catalogue in layout order, and the exact-match lookups by input id and by uuid.
// Everything here is computed while compiling; a wrong row in the table fails the build.
#pragma once

#include "pal/ka_pal_registry_names.h"
#include "pal/ka_pal_registry_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr uint32_t ka_pal_input_count = 193;
inline constexpr uint32_t ka_pal_kernel_count = 277;
inline constexpr uint32_t ka_pal_record_count = 381;
inline constexpr uint32_t ka_pal_run_info_count = 22;
inline constexpr uint32_t ka_pal_record_header_size = 24;
inline constexpr uint32_t ka_pal_complete_buffer_size = 10300720;

enum ka_pal_kernel_kind : uint8_t
{
    ka_pal_kind_plain, // an entry function of its own
    ka_pal_kind_class, // an entry built on the kernel class framework with a pac table
};

enum ka_pal_arg_kind : uint8_t
{
    ka_pal_arg_input,      // the current input pointer of an input slot
    ka_pal_arg_run_info,   // one run-information word
    ka_pal_arg_system_api, // the system-API payload of the run-kernel descriptor (null without one)
};

// One argument of a kernel entry between the run-kernel pointer and the output pointer.
struct ka_pal_arg
{
    ka_pal_arg_kind kind;
    uint16_t slot; // input slot or run-information word; 0 for the system-API payload
    uint32_t id;   // input id for an input, else 0
};

struct ka_pal_input_row
{
    uint16_t slot;
    uint32_t id;
    const char *name; // k of ka_pal_<k>_input
    uint32_t required_size;
    uint32_t structure_size;
};

struct ka_pal_kernel_row
{
    const char *name; // k of ka_pal_compute_<k>
    ka_pal_kernel_kind kind;
    int8_t pac_length; // -1 for a plain kernel
    uint32_t record_size;
    uint32_t system_api_size; // 0 for a kernel without a system-API payload
    uint16_t system_api_uuid;
    const uint32_t *uuids; // instances in record order
    uint16_t instance_count;
    uint16_t first_slot; // record slot of the first instance
    const ka_pal_arg *args;
    uint8_t arg_count;
};

struct ka_pal_record_row
{
    uint32_t uuid;
    uint32_t size;
    uint16_t kernel; // row of the kernel table
    uint32_t offset; // of the record in the complete buffer
};

namespace ka_pal_registry_detail
{

inline constexpr std::array<ka_pal_input_row, ka_pal_input_count> inputs = {{
#define KA_PAL_ROW(slot, id, name, required, size) {slot, id, #name, required, size},
    KA_PAL_INPUT_TABLE(KA_PAL_ROW)
#undef KA_PAL_ROW
}};

consteval uint16_t input_slot_of(uint32_t id)
{
    for (const ka_pal_input_row &row : inputs)
    {
        if (row.id == id)
        {
            return row.slot;
        }
    }
    throw "kernel argument names an input id outside the catalogue";
}

template <typename... Args> constexpr std::array<ka_pal_arg, sizeof...(Args)> make_args(Args... args)
{
    return {{args...}};
}

#pragma push_macro("KA_PAL_IN")
#pragma push_macro("KA_PAL_W")
#pragma push_macro("KA_PAL_S")
#undef KA_PAL_IN
#undef KA_PAL_W
#undef KA_PAL_S
#define KA_PAL_EXPAND(...) __VA_ARGS__
#define KA_PAL_IN(id, name)                                                                                            \
    ka_pal_arg                                                                                                         \
    {                                                                                                                  \
        ka_pal_arg_input, input_slot_of(id), id                                                                        \
    }
#define KA_PAL_W(n)                                                                                                    \
    ka_pal_arg                                                                                                         \
    {                                                                                                                  \
        ka_pal_arg_run_info, n, 0                                                                                      \
    }
#define KA_PAL_S                                                                                                       \
    ka_pal_arg                                                                                                         \
    {                                                                                                                  \
        ka_pal_arg_system_api, 0, 0                                                                                    \
    }
#define KA_PAL_KERNEL_DATA(name, kind, pac, size, sa_size, sa_uuid, uuid_list, arg_list)                               \
    inline constexpr uint32_t uuids_##name[] = {KA_PAL_EXPAND uuid_list};                                              \
    inline constexpr auto args_##name = make_args(KA_PAL_EXPAND arg_list);
KA_PAL_KERNEL_TABLE(KA_PAL_KERNEL_DATA)
#undef KA_PAL_KERNEL_DATA
#undef KA_PAL_IN
#undef KA_PAL_W
#undef KA_PAL_S
#pragma pop_macro("KA_PAL_IN")
#pragma pop_macro("KA_PAL_W")
#pragma pop_macro("KA_PAL_S")

consteval std::array<ka_pal_kernel_row, ka_pal_kernel_count> build_kernels()
{
    std::array<ka_pal_kernel_row, ka_pal_kernel_count> rows{};
    size_t k = 0;
#define KA_PAL_KERNEL_ROW(name, kind, pac, record_size, sa_size, sa_uuid, uuid_list, arg_list)                         \
    rows[k++] = ka_pal_kernel_row{#name,                                                                               \
                                  ka_pal_kind_##kind,                                                                  \
                                  pac,                                                                                 \
                                  record_size,                                                                         \
                                  sa_size,                                                                             \
                                  sa_uuid,                                                                             \
                                  uuids_##name,                                                                        \
                                  static_cast<uint16_t>(std::size(uuids_##name)),                                      \
                                  0,                                                                                   \
                                  args_##name.data(),                                                                  \
                                  static_cast<uint8_t>(args_##name.size())};
    KA_PAL_KERNEL_TABLE(KA_PAL_KERNEL_ROW)
#undef KA_PAL_KERNEL_ROW
    uint16_t slot = 0;
    for (ka_pal_kernel_row &row : rows)
    {
        row.first_slot = slot;
        slot = static_cast<uint16_t>(slot + row.instance_count);
    }
    return rows;
}

inline constexpr std::array<ka_pal_kernel_row, ka_pal_kernel_count> kernels = build_kernels();

consteval std::array<ka_pal_record_row, ka_pal_record_count> build_records()
{
    std::array<ka_pal_record_row, ka_pal_record_count> rows{};
    size_t slot = 0;
    uint32_t offset = 0;
    for (size_t k = 0; k < kernels.size(); ++k)
    {
        for (size_t i = 0; i < kernels[k].instance_count; ++i)
        {
            if (slot == rows.size())
            {
                throw "more instances than records";
            }
            rows[slot++] =
                ka_pal_record_row{kernels[k].uuids[i], kernels[k].record_size, static_cast<uint16_t>(k), offset};
            offset += kernels[k].record_size;
        }
    }
    if (slot != rows.size())
    {
        throw "fewer instances than records";
    }
    return rows;
}

inline constexpr std::array<ka_pal_record_row, ka_pal_record_count> records = build_records();

// (key, slot) pairs sorted by key, for the exact-match lookups.
struct key_slot
{
    uint32_t key;
    uint16_t slot;
};

template <size_t N, typename Rows, typename Key>
consteval std::array<key_slot, N> sorted_keys(const Rows &rows, Key key)
{
    std::array<key_slot, N> out{};
    for (size_t i = 0; i < N; ++i)
    {
        out[i] = key_slot{key(rows[i]), static_cast<uint16_t>(i)};
    }
    std::sort(out.begin(), out.end(), [](const key_slot &a, const key_slot &b) { return a.key < b.key; });
    return out;
}

inline constexpr auto input_ids =
    sorted_keys<ka_pal_input_count>(inputs, [](const ka_pal_input_row &r) { return r.id; });
inline constexpr auto record_uuids =
    sorted_keys<ka_pal_record_count>(records, [](const ka_pal_record_row &r) { return r.uuid; });
template <size_t N> constexpr int32_t find_slot(const std::array<key_slot, N> &keys, uint32_t key)
{
    const key_slot *it =
        std::lower_bound(keys.begin(), keys.end(), key, [](const key_slot &a, uint32_t k) { return a.key < k; });
    return it != keys.end() && it->key == key ? it->slot : -1;
}

template <size_t N> consteval bool unique_keys(const std::array<key_slot, N> &keys)
{
    for (size_t i = 1; i < N; ++i)
    {
        if (keys[i - 1].key == keys[i].key)
        {
            return false;
        }
    }
    return true;
}

consteval bool input_sizes_hold()
{
    for (const ka_pal_input_row &row : inputs)
    {
        if (row.structure_size % 4 != 0 || row.required_size != (row.structure_size + 7) / 8 * 8)
        {
            return false;
        }
    }
    return true;
}

consteval bool record_sizes_hold()
{
    for (const ka_pal_kernel_row &row : kernels)
    {
        if (row.record_size % 8 != 0 || row.record_size < 32)
        {
            return false;
        }
    }
    return true;
}

consteval bool system_api_rows_hold()
{
    for (const ka_pal_kernel_row &row : kernels)
    {
        bool takes_payload = false;
        for (size_t a = 0; a < row.arg_count; ++a)
        {
            takes_payload |= row.args[a].kind == ka_pal_arg_system_api;
        }
        if (takes_payload != (row.system_api_size != 0))
        {
            return false;
        }
    }
    return true;
}

template <typename Rows, typename Size> consteval uint64_t sum_of(const Rows &rows, Size size)
{
    uint64_t total = 0;
    for (const auto &row : rows)
    {
        total += size(row);
    }
    return total;
}

consteval bool slots_in_order()
{
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        if (inputs[i].slot != i)
        {
            return false;
        }
    }
    return true;
}

static_assert(slots_in_order(), "input rows are listed in slot order");
static_assert(unique_keys(input_ids), "input ids are unique");
static_assert(unique_keys(record_uuids), "kernel instance uuids are unique");
static_assert(input_sizes_hold(), "required size is the structure size rounded up to 8");
static_assert(record_sizes_hold(), "record sizes are multiples of 8 and at least 32");
static_assert(system_api_rows_hold(), "kernels taking a system-API payload are those with a blob size");
static_assert(sum_of(records, [](const ka_pal_record_row &r) { return r.size; }) == ka_pal_complete_buffer_size,
              "the complete buffer holds 10,300,720 bytes");
static_assert(input_ids.back().key < 65536 && record_uuids.back().key < 65536, "ids and uuids fit 16 bits");

// The written-out names: row i of each list is row i of its table, and each name is the table's name inside the
// family's prefix and suffix.
inline constexpr std::string_view kernel_names[][5] = {
#define KA_PAL_NAME_ROW(k, compute, defaults, disabled, alloc) {#k, #compute, #defaults, #disabled, #alloc},
    KA_PAL_KERNEL_NAMES(KA_PAL_NAME_ROW)
#undef KA_PAL_NAME_ROW
};
inline constexpr std::string_view input_names[][5] = {
#define KA_PAL_NAME_ROW(k, structure, validator, defaults, setter) {#k, #structure, #validator, #defaults, #setter},
    KA_PAL_INPUT_NAMES(KA_PAL_NAME_ROW)
#undef KA_PAL_NAME_ROW
};

consteval bool is_family_name(std::string_view name, std::string_view prefix, std::string_view k,
                              std::string_view suffix)
{
    return name.size() == prefix.size() + k.size() + suffix.size() && name.starts_with(prefix) &&
           name.substr(prefix.size(), k.size()) == k && name.ends_with(suffix);
}

template <size_t N, typename Rows>
consteval bool names_follow(const std::string_view (&names)[N][5], const Rows &rows,
                            const std::array<std::string_view, 4> &prefixes,
                            const std::array<std::string_view, 4> &suffixes)
{
    if (N != rows.size())
    {
        return false;
    }
    for (size_t i = 0; i < N; ++i)
    {
        if (names[i][0] != rows[i].name)
        {
            return false;
        }
        for (size_t c = 0; c < 4; ++c)
        {
            if (!is_family_name(names[i][c + 1], prefixes[c], names[i][0], suffixes[c]))
            {
                return false;
            }
        }
    }
    return true;
}

static_assert(names_follow(kernel_names, kernels,
                           {"ka_pal_compute_", "ka_pal_set_output_defaults_", "ka_pal_set_output_disabled_",
                            "ka_pal_alloc_"},
                           {"", "", "", "_output"}),
              "the kernel names are written out row by row as the kernel table generates them");
static_assert(names_follow(input_names, inputs,
                           {"ka_pal_", "ka_pal_validate_input_", "ka_pal_set_input_defaults_", "ka_pal_set_"},
                           {"_input", "", "", "_input"}),
              "the input names are written out row by row as the input table generates them");

} // namespace ka_pal_registry_detail

inline constexpr const std::array<ka_pal_input_row, ka_pal_input_count> &ka_pal_input_rows =
    ka_pal_registry_detail::inputs;
inline constexpr const std::array<ka_pal_kernel_row, ka_pal_kernel_count> &ka_pal_kernel_rows =
    ka_pal_registry_detail::kernels;
inline constexpr const std::array<ka_pal_record_row, ka_pal_record_count> &ka_pal_record_rows =
    ka_pal_registry_detail::records;

// Bytes of all input structures embedded back to back.
inline constexpr uint32_t ka_pal_input_structures_size = static_cast<uint32_t>(
    ka_pal_registry_detail::sum_of(ka_pal_input_rows, [](const ka_pal_input_row &r) { return r.structure_size; }));

// Slot of an input id, -1 outside the catalogue.
constexpr int32_t ka_pal_input_slot(uint32_t id)
{
    return ka_pal_registry_detail::find_slot(ka_pal_registry_detail::input_ids, id);
}

// Record slot of a kernel instance uuid, -1 outside the catalogue.
constexpr int32_t ka_pal_record_slot(uint32_t uuid)
{
    return ka_pal_registry_detail::find_slot(ka_pal_registry_detail::record_uuids, uuid);
}

// Row of a kernel by its name, -1 for a name that is not a kernel's.
constexpr int32_t ka_pal_kernel_index(std::string_view name)
{
    for (size_t k = 0; k < ka_pal_kernel_rows.size(); ++k)
    {
        if (name == ka_pal_kernel_rows[k].name)
        {
            return static_cast<int32_t>(k);
        }
    }
    return -1;
}

// Row of a kernel named while compiling; a name that is no kernel's fails the build.
consteval size_t ka_pal_kernel_of(std::string_view name)
{
    const int32_t k = ka_pal_kernel_index(name);
    if (k < 0)
    {
        throw "not a kernel of the registry";
    }
    return static_cast<size_t>(k);
}

// Row of an input structure named while compiling (k of ka_pal_<k>_input); a name that is no input's fails the
// build.
consteval size_t ka_pal_input_of(std::string_view name)
{
    for (size_t k = 0; k < ka_pal_input_rows.size(); ++k)
    {
        if (name == ka_pal_input_rows[k].name)
        {
            return k;
        }
    }
    throw "not an input of the registry";
}

// The payload size of a kernel's record (the record less its header) and the size of its system-API structure
// (the blob less its 4-byte header, 0 for a kernel without one), for kernels named while compiling.
consteval uint32_t ka_pal_payload_size_of(std::string_view kernel)
{
    return ka_pal_kernel_rows[ka_pal_kernel_of(kernel)].record_size - ka_pal_record_header_size;
}
consteval uint32_t ka_pal_system_api_structure_size_of(std::string_view kernel)
{
    const uint32_t blob = ka_pal_kernel_rows[ka_pal_kernel_of(kernel)].system_api_size;
    return blob == 0 ? 0 : blob - 4;
}
