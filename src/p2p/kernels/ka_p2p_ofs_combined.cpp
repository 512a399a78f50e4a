// The combined output pipes (207: SC0 with the DP pipe, 208: SC1 with the PPP pipe): the pipe formatter's format
// section from its OFA record, and the scaler's coefficients and per-fragment program from the output-scaler
// service; the fragment parameter gives the pipe's offsets and the fragment's size after the scaler.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"

#include <cstring>
#include <utility>

namespace
{

constexpr uint32_t kOfaSlot = 103; // DP; PPP in the next slot
constexpr uint32_t kOfaSize = 64;

// Record word 0 goes out in word 3, after the words at 8, 12 and 16; five words make the 20 bytes
// checked below. Offsets 40, 44 and 48 of the record are not part of this section: decode sets the
// first, and the fragment parameter reads the other two.
constexpr ka_p2p_field kFormat[] = {
    {8, 0, 0, 4}, {12, 1, 0, 1}, {16, 2, 0, 1}, {0, 3, 0, 2}, {20, 4, 0, 1},
};

uint32_t u32(const uint8_t *p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void put(uint8_t *p, uint32_t offset, uint32_t v)
{
    std::memcpy(p + offset, &v, 4);
}

// Gives null for a missing table as well as for an empty slot, so callers need a single check.
// Scaler 0 reads slot 103 and scaler 1 slot 104.
const uint8_t *ofa(const ka_p2p_param_table *params, uint32_t scaler)
{
    return params ? params->slots[kOfaSlot + scaler] : nullptr;
}

const uint8_t *scaler_record(const ka_p2p_param_table *params, uint32_t scaler)
{
    return params ? params->slots[KA_P2P_OFS_SC_SLOT + scaler] : nullptr;
}

// A scaler runs when its record exists and starts with 0; a first word of 1 selects the
// passthrough program instead.
bool active(const ka_p2p_param_table *params, uint32_t scaler)
{
    const uint8_t *s = scaler_record(params, scaler);
    return s && u32(s, 0) == 0;
}

// Both scalers' configurations for the fragment. Two running scalers whose input windows cannot be made to agree
// give 16: encoding either program over them would feed the scalers different columns.
ka_err configure(const ka_p2p_param_table *params, uint32_t i, uint32_t n, uint8_t *configuration)
{
    // The service works on both scalers at once, so a fragment of one pipe can fail because of the
    // other pipe's record. Errors other than not-found are passed on in every case.
    const ka_err status = ka_p2p_ofs_sc_calc_config(params, i, n, configuration);
    if (status == ka_err_not_found && !(active(params, 0) && active(params, 1)))
        return ka_err_none; // one scaler alone: nothing to agree with
    return status;
}

// The pipe needs both records, since the format section comes from one and the coefficients and
// program from the other. This test answers both has_params and is_enabled.
template <uint32_t Scaler> bool present(const ka_p2p_param_table *params)
{
    return ofa(params, Scaler) && scaler_record(params, Scaler);
}

template <uint32_t Scaler> bool has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id)
{
    return present<Scaler>(params);
}

template <uint32_t Scaler>
ka_err ka_p2p_ofs_combined_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                           uint32_t size)
{
    // Section number and size must match together; a known section with another size ends as not
    // found, not as a bad argument.
    if (section == 0 && size == 20)
    {
        const uint8_t *o = ofa(params, Scaler);
        if (!o)
            return ka_err_argument;
        return ka_p2p_fields_encode(ka_p2p_fields_of(kFormat), {o, kOfaSize}, destination, size);
    }
    // The coefficients are section 1 here but section 0 for the scaler service, hence the literal
    // 0 in the call.
    if (section == 1 && size == 256)
        return ka_p2p_ofs_sc_param_in_encode(params, Scaler, 0, destination, size);
    return ka_err_not_found;
}

template <uint32_t Scaler>
ka_err ka_p2p_ofs_combined_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source,
                                           uint32_t size)
{
    if (section == 0 && size == 20)
    {
        uint8_t *o = const_cast<uint8_t *>(ofa(params, Scaler));
        if (!o)
            return ka_err_argument;
        if (const ka_err status = ka_p2p_fields_decode(ka_p2p_fields_of(kFormat), source, size, o, kOfaSize);
            status != ka_err_none)
            return status;
        // Word 40 has no field in the section, so decoding cannot restore it; it is set to 1 once
        // the fields have decoded without error.
        put(o, 40, 1);
        return ka_err_none;
    }
    if (section == 1 && size == 256)
        return ka_p2p_ofs_sc_param_in_decode(Scaler, 0, source, size, params);
    return ka_err_not_found;
}

template <uint32_t Scaler>
ka_err ka_p2p_ofs_combined_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                                   const ka_p2p_fragment_desc *fragments, void *destination,
                                                   uint32_t size, uint32_t, void *, uint32_t i, uint32_t n)
{
    if (size != 92)
        return ka_err_not_found;
    // A null handle becomes a null table, which scaler_record turns into a null record and so into
    // not found.
    const ka_p2p_param_table *params = handle ? &handle->params : nullptr;
    const uint8_t *s = scaler_record(params, Scaler);
    if (!s)
        return ka_err_not_found;
    // Because i and n are unsigned, i >= n also rejects a count of zero.
    if (!fragments || !destination || i >= n || n > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    // Passthrough returns before configure, as it needs no agreement between the input windows.
    if (u32(s, 0) == 1)
        return ka_p2p_ofs_sc_program_encode_passthrough(params, Scaler, section, &fragments[i], i, n, destination,
                                                        size);
    // The buffer is not handed on: configure is called here for its status, so that windows that
    // disagree stop the encode before anything is written to the destination.
    uint8_t configuration[KA_P2P_OFS_SC_CONFIG_SIZE];
    if (const ka_err status = configure(params, i, n, configuration); status != ka_err_none)
        return status;
    return ka_p2p_ofs_sc_program_encode(params, Scaler, section, &fragments[i], i, n, destination, size);
}

template <uint32_t Scaler>
ka_err ka_p2p_ofs_combined_program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                                          ka_p2p_param_table *params)
{
    if (size != 92)
        return ka_err_not_found;
    if (const ka_err status = ka_p2p_ofs_sc_program_decode(Scaler, section, source, size, params);
        status != ka_err_none)
        return status;
    // Runs after the service has decoded successfully, so the values below replace whatever it
    // left at offsets 4 to 16 of the record.
    uint8_t *s = const_cast<uint8_t *>(scaler_record(params, Scaler));
    if (!s)
        return ka_err_argument;
    // The decoded program stands for the default phase steps of both planes.
    for (const auto &[offset, value] : {std::pair{4u, 128u}, {8u, 32u}, {12u, 128u}, {16u, 32u}})
        put(s, offset, value);
    return ka_err_none;
}

template <uint32_t Scaler>
ka_err ka_p2p_ofs_combined_fragment_param(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t n, uint32_t i,
                                          const ka_p2p_fragment_desc *fragment, uint32_t size, void *destination)
{
    if (size != 20)
        return ka_err_not_found;
    const ka_p2p_param_table *params = handle ? &handle->params : nullptr;
    const uint8_t *o = ofa(params, Scaler);
    if (!o || !fragment || !destination)
        return ka_err_argument;
    uint8_t configuration[KA_P2P_OFS_SC_CONFIG_SIZE];
    if (const ka_err status = configure(params, i, n, configuration); status != ka_err_none)
        return status;
    // Decides between the scaler's computed size and the fragment's own size, and is itself sent
    // as the last word.
    const bool on = active(params, Scaler);
    // The configuration holds one block per scaler, back to back.
    const uint8_t *block = configuration + Scaler * KA_P2P_OFS_SC_BLOCK_SIZE;
    uint8_t entry[20];
    put(entry, 0, u32(o, 48));
    // The word at 44 applies to fragments that start at column 0, while the one at 48 goes to
    // every fragment. With 16 at offset 44, fragments at x = 0 and x = 640 get 16 and 0.
    put(entry, 4, fragment->x == 0 ? u32(o, 44) : 0);
    // With the scaler off, the output is as large as the input, so the fragment's width and height
    // go out unchanged.
    put(entry, 8, on ? u32(block, 44) : fragment->width);
    put(entry, 12, on ? u32(block, 48) : fragment->height);
    put(entry, 16, on ? 1 : 0);
    // The entry is built locally and copied whole, so an error above leaves the destination
    // untouched.
    std::memcpy(destination, entry, sizeof entry);
    return ka_err_none;
}

template <uint32_t Scaler> constexpr ka_p2p_kernel_ops ops_of()
{
    // This call supplies the whole table, so the assignments below have to follow it.
    ka_p2p_kernel_ops ops = ka_p2p_program_ops(ka_p2p_ofs_combined_program_encode_fragment<Scaler>, nullptr,
                                               ka_p2p_ofs_combined_program_decode<Scaler>);
    ops.has_params = has_params<Scaler>;
    ops.is_enabled = present<Scaler>;
    ops.param_in_encode = ka_p2p_ofs_combined_param_in_encode<Scaler>;
    ops.param_in_decode = ka_p2p_ofs_combined_param_in_decode<Scaler>;
    ops.fragment_param = ka_p2p_ofs_combined_fragment_param<Scaler>;
    return ops;
}

} // namespace

// The template argument selects the OFA slot, the scaler slot and the configuration block
// together, which keeps one pipe from mixing records of the other.
const ka_p2p_kernel_ops ka_p2p_ofs_sc0_dp_combined_ops = ops_of<0>();
const ka_p2p_kernel_ops ka_p2p_ofs_sc1_ppp_combined_ops = ops_of<1>();
