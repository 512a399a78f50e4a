// The vcsc_2_0 record and its output class: six hooked fields, each value passed to its field's hook right
// before it is stored, with element getters for the three arrays.
#pragma once

#include "pal/ka_pal_class_kernel.h"

#include <cstddef>
#include <cstdint>

// Keeps the conversion block's 24-word record and writes it one word at a time, calling the hook
// while the word still holds its previous value. Array setters pass the element index along with
// the value. The setters reach through params() directly and need a payload, which compute in the
// kernel class confirms before it calls them; the getters test for it themselves.
struct ka_pal_vcsc_2_0_params
{
    int32_t matrix[9];
    int32_t offsets[3];
    int32_t filter_coeffs[8];
    int32_t filter_mode;
    int32_t enable;
    int32_t aux_flag;
    int32_t reserved;
};
static_assert(sizeof(ka_pal_vcsc_2_0_params) == 96);

namespace pal
{

class ka_pal_vcsc_2_0_output : public PalHookedOutput<ka_pal_vcsc_2_0_output, ka_pal_vcsc_2_0_params, 6>
{
  public:
    // field_offsets is listed in this order, which differs from the record's, so an enumerator and
    // its offset must move together.
    enum : size_t
    {
        filter_mode_field,
        enable_field,
        aux_flag_field,
        matrix_field,
        offsets_field,
        filter_coeffs_field,
    };
    static constexpr uint32_t field_offsets[6] = {
        offsetof(ka_pal_vcsc_2_0_params, filter_mode), offsetof(ka_pal_vcsc_2_0_params, enable),
        offsetof(ka_pal_vcsc_2_0_params, aux_flag),    offsetof(ka_pal_vcsc_2_0_params, matrix),
        offsetof(ka_pal_vcsc_2_0_params, offsets),     offsetof(ka_pal_vcsc_2_0_params, filter_coeffs),
    };

    // The element getters of the array fields; an index past the array reads 0.
    int32_t matrixAt(uint32_t index) const
    {
        // The index is unsigned, so a negative argument turns into a huge one and reads 0 too.
        return params() != nullptr && index < 9 ? params()->matrix[index] : 0;
    }
    int32_t offsetAt(uint32_t index) const
    {
        return params() != nullptr && index < 3 ? params()->offsets[index] : 0;
    }
    int32_t filterCoeffAt(uint32_t index) const
    {
        return params() != nullptr && index < 8 ? params()->filter_coeffs[index] : 0;
    }

    void setMatrix(const int32_t (&m)[9])
    {
        for (uint32_t i = 0; i < 9; ++i)
        {
            // The hook takes the bit pattern: -3482 arrives as 4294963814, while the record stores
            // the signed value.
            hook<matrix_field>(static_cast<uint32_t>(m[i]), i);
            params()->matrix[i] = m[i];
        }
    }
    // No value set carries offsets, so zeros are written, but the hook still runs for each of the
    // three words.
    void setOffsets()
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            hook<offsets_field>(0, i);
            params()->offsets[i] = 0;
        }
    }
    void setFilterCoeffs(const int32_t (&c)[8])
    {
        for (uint32_t i = 0; i < 8; ++i)
        {
            hook<filter_coeffs_field>(static_cast<uint32_t>(c[i]), i);
            params()->filter_coeffs[i] = c[i];
        }
    }
    void setFilterMode(int32_t v)
    {
        hook<filter_mode_field>(static_cast<uint32_t>(v));
        params()->filter_mode = v;
    }
    void setEnable(int32_t v)
    {
        hook<enable_field>(static_cast<uint32_t>(v));
        params()->enable = v;
    }
    void setAuxFlag(int32_t v)
    {
        hook<aux_flag_field>(static_cast<uint32_t>(v));
        params()->aux_flag = v;
    }
};

} // namespace pal
