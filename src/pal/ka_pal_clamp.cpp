#include "pal/ka_pal_clamp.h"

namespace
{

template <typename T> bool clamp(T upper, T lower, T *field)
{
    bool in_range = true;
    if (*field > upper)
    {
        *field = upper;
        in_range = false;
    }
    if (*field < lower)
    {
        *field = lower;
        in_range = false;
    }
    return in_range;
}

template <typename T> bool clamp_array(int32_t count, T upper, T lower, T *elements)
{
    bool in_range = true;
    for (int32_t i = 0; i < count; ++i)
    {
        in_range &= clamp(upper, lower, &elements[i]);
    }
    return in_range;
}

} // namespace

bool ka_pal_clamp_int32(int32_t upper, int32_t lower, int32_t *field, const char * /*name*/)
{
    return clamp(upper, lower, field);
}

bool ka_pal_clamp_uint32(uint32_t upper, uint32_t lower, uint32_t *field, const char * /*name*/)
{
    return clamp(upper, lower, field);
}

bool ka_pal_clamp_int16(int16_t upper, int16_t lower, int16_t *field, const char * /*name*/)
{
    return clamp(upper, lower, field);
}

bool ka_pal_clamp_uint16(uint16_t upper, uint16_t lower, uint16_t *field, const char * /*name*/)
{
    return clamp(upper, lower, field);
}

bool ka_pal_clamp_float(float upper, float lower, float *field, const char * /*name*/)
{
    return clamp(upper, lower, field);
}

bool ka_pal_clamp_int32_array(int32_t count, int32_t upper, int32_t lower, int32_t *elements, const char * /*name*/)
{
    return clamp_array(count, upper, lower, elements);
}

bool ka_pal_clamp_uint32_array(int32_t count, uint32_t upper, uint32_t lower, uint32_t *elements, const char * /*name*/)
{
    return clamp_array(count, upper, lower, elements);
}

bool ka_pal_clamp_int16_array(int32_t count, int16_t upper, int16_t lower, int16_t *elements, const char * /*name*/)
{
    return clamp_array(count, upper, lower, elements);
}

bool ka_pal_clamp_uint16_array(int32_t count, uint16_t upper, uint16_t lower, uint16_t *elements, const char * /*name*/)
{
    return clamp_array(count, upper, lower, elements);
}

bool ka_pal_clamp_float_array(int32_t count, float upper, float lower, float *elements, const char * /*name*/)
{
    return clamp_array(count, upper, lower, elements);
}
