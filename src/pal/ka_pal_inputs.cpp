#include "pal/ka_pal_inputs.h"

#include "pal/ka_pal_context.h"

#include <algorithm>
#include <cmath>

namespace
{

template <typename T> T *elements(T &scalar)
{
    return &scalar;
}

template <typename T, size_t N> T *elements(T (&array)[N])
{
    return array;
}

template <typename T> void fill(T *dst, uint32_t count, const ka_pal_default_all &d)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        dst[i] = static_cast<T>(d.value);
    }
}

template <typename T> void fill(T *dst, uint32_t count, const ka_pal_default_values &d)
{
    const double *values = d.values.begin();
    const size_t n = d.values.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        dst[i] = static_cast<T>(values[i % n]);
    }
}

// A computed default as the field stores it: integers round half away from zero.
template <typename T> T stored(double v)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        return static_cast<T>(v);
    }
    else
    {
        return static_cast<T>(v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
    }
}

template <typename T> void fill(T *dst, uint32_t count, const ka_pal_default_lines &d)
{
    std::fill(dst, dst + count, T{});
    const double *q = d.quads.begin();
    for (size_t k = 0; k + 3 < d.quads.size(); k += 4)
    {
        const auto first = static_cast<uint32_t>(q[k]);
        const auto last = std::min(static_cast<uint32_t>(q[k + 1]), count - 1);
        const double span = q[k + 1] - q[k];
        for (uint32_t i = first; i <= last; ++i)
        {
            const double t = span > 0.0 ? (i - first) / span : 0.0;
            dst[i] = stored<T>(q[k + 2] + (q[k + 3] - q[k + 2]) * t);
        }
    }
}

template <typename T> void fill(T *dst, uint32_t count, const ka_pal_default_inv_sqrt &d)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        dst[i] = i == 0 ? stored<T>(d.cap)
                        : std::min(stored<T>(d.scale / std::sqrt(static_cast<double>(i))), stored<T>(d.cap));
    }
}

template <typename T> void fill(T *dst, uint32_t count, const ka_pal_default_exp2 &d)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        dst[i] = stored<T>(d.base * std::exp2(i / d.period));
    }
}

template <typename T> void fill(T *dst, uint32_t count, const ka_pal_default_ramp &d)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        dst[i] = static_cast<T>(d.first + d.step * i);
    }
}

// Byte blocks have no defaults of their own yet.
template <uint32_t Id> void write_defaults(ka_pal_input_layout<Id> *input)
{
    std::memset(input, 0, sizeof(*input));
}

#define KA_PAL_FIELD_DEFAULT(type, name, count, lo, hi, def) fill<type>(elements(input->name), count, def);
#define KA_PAL_DEFAULT_WRITER(id)                                                                                      \
    template <> void write_defaults<id>(ka_pal_input_layout<id> * input)                                               \
    {                                                                                                                  \
        KA_PAL_FIELDS_##id(KA_PAL_FIELD_DEFAULT)                                                                       \
    }
KA_PAL_DESCRIBED_INPUTS(KA_PAL_DEFAULT_WRITER)
#undef KA_PAL_DEFAULT_WRITER
#undef KA_PAL_FIELD_DEFAULT

template <typename T> constexpr ka_pal_field_type field_type()
{
    if constexpr (std::is_same_v<T, float>)
    {
        return ka_pal_field_float;
    }
    else if constexpr (std::is_same_v<T, uint32_t>)
    {
        return ka_pal_field_uint32;
    }
    else
    {
        static_assert(std::is_same_v<T, int32_t>, "input fields are int32, uint32 or float");
        return ka_pal_field_int32;
    }
}

#define KA_PAL_FIELD_INFO(type, name, count, lo, hi, def)                                                              \
    {#name,                                                                                                            \
     field_type<type>(),                                                                                               \
     count,                                                                                                            \
     static_cast<uint32_t>(offsetof(layout, name)),                                                                    \
     static_cast<double>(lo),                                                                                          \
     static_cast<double>(hi)},
#define KA_PAL_FIELD_TABLE(id)                                                                                         \
    struct fields_##id                                                                                                 \
    {                                                                                                                  \
        using layout = ka_pal_input_layout<id>;                                                                        \
        static constexpr ka_pal_field_info rows[] = {KA_PAL_FIELDS_##id(KA_PAL_FIELD_INFO)};                           \
    };
KA_PAL_DESCRIBED_INPUTS(KA_PAL_FIELD_TABLE)
#undef KA_PAL_FIELD_TABLE
#undef KA_PAL_FIELD_INFO

} // namespace

const ka_pal_field_info *ka_pal_get_input_fields(uint32_t id, uint32_t *count)
{
    switch (id)
    {
#define KA_PAL_FIELD_CASE(id)                                                                                          \
    case id:                                                                                                           \
        *count = static_cast<uint32_t>(std::size(fields_##id::rows));                                                  \
        return fields_##id::rows;
        KA_PAL_DESCRIBED_INPUTS(KA_PAL_FIELD_CASE)
#undef KA_PAL_FIELD_CASE
    default:
        *count = 0;
        return nullptr;
    }
}

#define KA_PAL_DEFAULT_SETTER(name, structure, validator, defaults, setter)                                            \
    void defaults(structure *input)                                                                                    \
    {                                                                                                                  \
        write_defaults<ka_pal_input_rows[ka_pal_input_of(#name)].id>(input);                                           \
    }
KA_PAL_INPUT_NAMES(KA_PAL_DEFAULT_SETTER)
#undef KA_PAL_DEFAULT_SETTER

void ka_pal_set_all_input_defaults(ka_pal_context *context)
{
#define KA_PAL_DEFAULT_EMBEDDED(slot, id, name, required, size) ka_pal_set_input_defaults_##name(&context->name);
    KA_PAL_INPUT_TABLE(KA_PAL_DEFAULT_EMBEDDED)
#undef KA_PAL_DEFAULT_EMBEDDED
}

void ka_pal_set_input_defaults(uint32_t id, void *input)
{
    switch (id)
    {
#define KA_PAL_DEFAULT_CASE(slot, id, name, required, size)                                                            \
    case id:                                                                                                           \
        ka_pal_set_input_defaults_##name(static_cast<ka_pal_##name##_input *>(input));                                 \
        return;
        KA_PAL_INPUT_TABLE(KA_PAL_DEFAULT_CASE)
#undef KA_PAL_DEFAULT_CASE
    default:
        return;
    }
}

namespace
{

struct shared_layout
{
    char letter;
    uint32_t id;
};

constexpr shared_layout shared_layouts[] = {
#define KA_PAL_SHARED(letter, id) {letter, id},
    KA_PAL_SHARED_LAYOUTS(KA_PAL_SHARED)
#undef KA_PAL_SHARED
};

consteval bool shared_layouts_name_catalogue_ids()
{
    for (const shared_layout &s : shared_layouts)
    {
        if (ka_pal_input_slot(s.id) < 0)
        {
            return false;
        }
    }
    return true;
}
static_assert(shared_layouts_name_catalogue_ids());

} // namespace

char ka_pal_get_input_layout(uint32_t id)
{
    for (const shared_layout &s : shared_layouts)
    {
        if (s.id == id)
        {
            return s.letter;
        }
    }
    return 0;
}

uint32_t ka_pal_get_layout_count()
{
    uint32_t shared = 0;
    uint32_t letters = 0;
    char last = 0;
    for (const shared_layout &s : shared_layouts)
    {
        ++shared;
        letters += s.letter != last ? 1 : 0;
        last = s.letter;
    }
    return static_cast<uint32_t>(ka_pal_input_count) - shared + letters;
}

uint32_t ka_pal_get_input_size(uint32_t id)
{
    const int32_t slot = ka_pal_input_slot(id);
    return slot < 0 ? 0 : ka_pal_input_rows[slot].structure_size;
}
