#include "pal/ka_pal_clamp.h"

namespace
{

template <typename T> bool clamp(T upper, T lower, T *field)
{
    if (*field > upper)
    {
        *field = upper;
        return false;
    }
    if (*field < lower)
    {
        *field = lower;
        return false;
    }
    return true;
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

bool ka_pal_clamp_int32_array(int32_t count, int32_t upper, int32_t lower, int32_t *elements, const char * /*name*/)
{
    bool in_range = true;
    for (int32_t i = 0; i < count; ++i)
    {
        in_range &= clamp(upper, lower, &elements[i]);
    }
    return in_range;
}
