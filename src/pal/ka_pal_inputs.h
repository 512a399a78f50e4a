// The 193 input structures ka_pal_<k>_input, their field descriptions and their default writers.
#pragma once

#include "pal/ka_pal_input_fields.h"
#include "pal/ka_pal_registry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

struct ka_pal_context;

template <typename T, size_t N> using ka_pal_field_t = std::conditional_t<N == 1, T, T[N]>;

// A structure whose fields no kernel reads yet: its bytes only.
template <uint32_t Id> struct ka_pal_input_layout
{
    alignas(4) uint8_t bytes[ka_pal_input_rows[ka_pal_input_slot(Id)].structure_size];
};

#define KA_PAL_FIELD_MEMBER(type, name, count, lo, hi, def) ka_pal_field_t<type, count> name;
#define KA_PAL_FIELD_LAYOUT(id)                                                                                        \
    template <> struct ka_pal_input_layout<id>                                                                         \
    {                                                                                                                  \
        KA_PAL_FIELDS_##id(KA_PAL_FIELD_MEMBER)                                                                        \
    };
KA_PAL_DESCRIBED_INPUTS(KA_PAL_FIELD_LAYOUT)
#undef KA_PAL_FIELD_LAYOUT
#undef KA_PAL_FIELD_MEMBER

#define KA_PAL_INPUT_STRUCT(slot, id, name, required, size)                                                            \
    struct ka_pal_##name##_input : ka_pal_input_layout<id>                                                             \
    {                                                                                                                  \
    };                                                                                                                 \
    static_assert(sizeof(ka_pal_##name##_input) == size, "ka_pal_" #name "_input has its structure size");             \
    static_assert(std::is_standard_layout_v<ka_pal_##name##_input>);
KA_PAL_INPUT_TABLE(KA_PAL_INPUT_STRUCT)
#undef KA_PAL_INPUT_STRUCT

enum ka_pal_field_type : uint8_t
{
    ka_pal_field_int32,
    ka_pal_field_uint32,
    ka_pal_field_float,
};

// One described field: where it lies, its element type and count and the range of every element.
struct ka_pal_field_info
{
    const char *name;
    ka_pal_field_type type;
    uint32_t count;
    uint32_t offset;
    double lo;
    double hi;
};

// The described fields of an input id in layout order; null (and 0) for a structure kept as a byte block.
const ka_pal_field_info *ka_pal_get_input_fields(uint32_t id, uint32_t *count);

// The layout letter of an input id whose field list other structures share, else 0.
char ka_pal_get_input_layout(uint32_t id);
// Distinct field lists over the catalogue: a shared list counts once.
uint32_t ka_pal_get_layout_count();

// Default forms of the field rows.
struct ka_pal_default_all
{
    double value;
};
struct ka_pal_default_values
{
    std::initializer_list<double> values;
};
struct ka_pal_default_ramp
{
    double first;
    double step;
};
// Pieces of straight lines: each quadruple (first, last, from, to) writes elements first..last on the line from
// `from` to `to` (integer fields rounded half away from zero); elements no piece names are 0.
struct ka_pal_default_lines
{
    std::initializer_list<double> quads;
};
// Element 0 is cap, element i is round(scale / sqrt(i)), at most cap.
struct ka_pal_default_inv_sqrt
{
    double scale;
    double cap;
};
// Element i is round(base * 2^(i / period)).
struct ka_pal_default_exp2
{
    double base;
    double period;
};
#define KA_PAL_ALL(v)                                                                                                  \
    ka_pal_default_all                                                                                                 \
    {                                                                                                                  \
        static_cast<double>(v)                                                                                         \
    }
#define KA_PAL_VALUES(...)                                                                                             \
    ka_pal_default_values                                                                                              \
    {                                                                                                                  \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        }                                                                                                              \
    }
#define KA_PAL_RAMP(first, step)                                                                                       \
    ka_pal_default_ramp                                                                                                \
    {                                                                                                                  \
        static_cast<double>(first), static_cast<double>(step)                                                          \
    }

#define KA_PAL_LINES(...)                                                                                              \
    ka_pal_default_lines                                                                                               \
    {                                                                                                                  \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        }                                                                                                              \
    }
#define KA_PAL_INV_SQRT(scale, cap)                                                                                    \
    ka_pal_default_inv_sqrt                                                                                            \
    {                                                                                                                  \
        static_cast<double>(scale), static_cast<double>(cap)                                                           \
    }
#define KA_PAL_EXP2(base, period)                                                                                      \
    ka_pal_default_exp2                                                                                                \
    {                                                                                                                  \
        static_cast<double>(base), static_cast<double>(period)                                                         \
    }

// Writes the defaults of every input id's structure; a byte block becomes zero.
#define KA_PAL_DEFAULT_SETTER(slot, id, name, required, size)                                                          \
    void ka_pal_set_input_defaults_##name(ka_pal_##name##_input *input);
KA_PAL_INPUT_TABLE(KA_PAL_DEFAULT_SETTER)
#undef KA_PAL_DEFAULT_SETTER

// The defaults of all 193 structures embedded in the context; nothing else of the context is touched.
void ka_pal_set_all_input_defaults(ka_pal_context *context);
// The defaults of one id's structure at the pointer; nothing is written for an id outside the catalogue.
void ka_pal_set_input_defaults(uint32_t id, void *input);
// Structure size of an input id, 0 outside the catalogue.
uint32_t ka_pal_get_input_size(uint32_t id);

// The input a kernel was handed, or, where it has none, local holding the structure's defaults.
template <typename Input> const Input *ka_pal_input_or_defaults(const Input *input, Input &local, void (*set)(Input *))
{
    if (input != nullptr)
    {
        return input;
    }
    set(&local);
    return &local;
}
