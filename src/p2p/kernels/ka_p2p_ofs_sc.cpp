// The two output-formatter scalers (kernels 35 and 36, slots 25 and 26): a 256-byte coefficient section and a
// 92-byte per-fragment program section. The program words come from a per-fragment configuration that gives each
// fragment its share of the output columns, the input window and start phases that produce it, and makes both
// scalers read one window when both run; the combined scalers and the post-GDC fragment calculation read the same
// configuration.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <algorithm>
#include <cstring>

namespace
{

// Scaler s is kernel kSc0 + s with its record in slot KA_P2P_OFS_SC_SLOT + s, so both pairs must
// stay consecutive.
constexpr ka_p2p_kernel_id kSc0 = KA_P2P_PSYS_KERNEL_ID_OFS_SC0;
constexpr uint32_t kPayload = KA_P2P_OFS_SC_PAYLOAD_SIZE;
constexpr uint32_t kBlock = KA_P2P_OFS_SC_BLOCK_SIZE;

// Group k of the first half takes the low bytes of two 64-entry coefficients; the second half one byte per
// coefficient of the 128-entry table.
constexpr ka_p2p_field kCoefficients[] = {
    ka_p2p_field_ranged(ka_p2p_field_run(576, 0, 0, 8, 32, 8, KA_P2P_FIELD_SIGNED, 32), -127, 127),
    ka_p2p_field_ranged(ka_p2p_field_run(580, 0, 8, 8, 32, 8, KA_P2P_FIELD_SIGNED, 32), -127, 127),
    ka_p2p_field_ranged(ka_p2p_field_run(64, 32, 0, 8, 128, 4, KA_P2P_FIELD_SIGNED, 8), -127, 127),
};

// The 23 program words, each from one word of a configuration block (or of the payload itself).
constexpr ka_p2p_field kProgram[] = {
    ka_p2p_field_ranged({28, 0, 0, 13}, 128, 8190),
    ka_p2p_field_ranged({32, 1, 0, 12}, 32, 4094),
    ka_p2p_field_ranged({20, 2, 0, 12}, 0, 4095),
    ka_p2p_field_ranged({24, 3, 0, 12}, 0, 4095),
    ka_p2p_field_ranged(ka_p2p_field_run(852, 4, 0, 7, 8, 4), 0, 127),
    ka_p2p_field_ranged({60, 12, 0, 2}, 0, 2),
    ka_p2p_field_ranged({832, 13, 0, 12}, 171, 2048),
    ka_p2p_field_ranged({840, 14, 0, 11}, 0, 2047),
    ka_p2p_field_ranged({848, 15, 0, 11}, 0, 2047),
    ka_p2p_field_ranged({836, 16, 0, 11}, 0, 2047),
    ka_p2p_field_ranged({844, 17, 0, 11}, 0, 2047),
    ka_p2p_field_ranged({884, 18, 0, 2}, 0, 4),
    ka_p2p_field_ranged(ka_p2p_field_run(888, 19, 0, 13, 4, 4), 0, 4095),
};

// A scaler in pass-through reads the fragment's own size and steps 1:1.
constexpr ka_p2p_field kPassthrough[] = {
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 13),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 1, 0, 12),
    {20, 2, 0, 12},
    {24, 3, 0, 12},
    ka_p2p_field_run(852, 4, 0, 7, 8, 4),
    {60, 12, 0, 2},
    ka_p2p_field_constant(13, 0, 12, 2048),
    {840, 14, 0, 11},
    {848, 15, 0, 11},
    {836, 16, 0, 11},
    {844, 17, 0, 11},
    {884, 18, 0, 2},
    ka_p2p_field_run(888, 19, 0, 13, 4, 4),
};

// ---- Signed 32-bit arithmetic of the geometry, wrapping as the hardware's model does -------------------------

int32_t wrap(int64_t v)
{
    // Keeps the low 32 bits, so 2147483648 becomes -2147483648. Going through unsigned types
    // avoids signed overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Every step wraps to 32 bits, products and sums alike.
int32_t add(int32_t a, int32_t b)
{
    return wrap(int64_t{a} + b);
}

int32_t sub(int32_t a, int32_t b)
{
    return wrap(int64_t{a} - b);
}

int32_t mul(int32_t a, int32_t b)
{
    return wrap(int64_t{a} * b);
}

// Truncating toward zero; 0 for a zero divisor.
int32_t divide(int32_t x, int32_t d)
{
    return d == 0 ? 0 : wrap(int64_t{x} / d);
}

int32_t ceildiv(int32_t x, int32_t s)
{
    if (s == 0)
        return 0;
    // Adding s - 1 rounds up when x is not negative; for negative x and positive s, truncation
    // already does. So 7 over 4 is 10 / 4 = 2, and -7 over 4 is -1.
    return x >= 0 ? divide(sub(add(x, s), 1), s) : divide(x, s);
}

int32_t floor_multiple(int32_t x, int32_t m)
{
    if (m == 0)
        return 0;
    // Division truncates toward zero, so a negative quotient with a remainder needs one step down:
    // for -5 and 4, q goes from -1 to -2 and the result is -8.
    int64_t q = int64_t{x} / m;
    if ((int64_t{x} % m != 0) && ((x < 0) != (m < 0)))
        --q;
    return wrap(q * m);
}

int32_t ceil_multiple(int32_t x, int32_t m)
{
    // Rounds down on the negated value: 700 to a multiple of 128 goes through -768 to 768.
    return wrap(-int64_t{floor_multiple(wrap(-int64_t{x}), m)});
}

int32_t to64(int32_t x)
{
    return x / 64 * 64;
}

int32_t get(const uint8_t *block, uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

void set(uint8_t *block, uint32_t offset, int32_t v)
{
    std::memcpy(block + offset, &v, 4);
}

bool active(const ka_p2p_param_table *params, uint32_t scaler)
{
    const uint8_t *p = params ? params->slots[KA_P2P_OFS_SC_SLOT + scaler] : nullptr;
    return p && get(p, 0) == 0;
}

bool agree(const uint8_t *a, const uint8_t *b)
{
    // Luma base column, chroma base column, window width and half width: together they describe
    // the input window.
    for (const uint32_t offset : {920u, 924u, 28u, 36u})
        if (get(a, offset) != get(b, offset))
            return false;
    return true;
}

// 16 for a fragment index or count the geometry cannot place (it divides by the count).
bool placeable(uint32_t i, uint32_t n)
{
    return n >= 1 && n <= KA_P2P_MAX_FRAGMENTS && i < n;
}

uint32_t scaler_of(ka_p2p_kernel_id id)
{
    return static_cast<uint32_t>(id - kSc0);
}

} // namespace

// Turns the whole picture's parameters into those of fragment i of n. Positions are in 1/2048 of
// an output column and each input column advances by the step S, so 2048 is 1:1 and 1024 halves
// the width. A null pointer or a fragment that cannot be placed leaves the block untouched.
void ka_p2p_ofs_sc_calc_scaler_config(const uint8_t *payload, uint32_t i, uint32_t n, uint8_t *block)
{
    if (!payload || !block || !placeable(i, n))
        return;
    std::memcpy(block, payload, kPayload);
    std::memset(block + kPayload, 0, kBlock - kPayload);
    if (n == 1)
        return;
    const int32_t A = get(block, 4), B = get(block, 12), S = get(block, 832), out_width = get(block, 44);
    const bool last = i + 1 == n;
    int32_t O = 0, Oc = 0, sY = 0, sC = 0, bY = 0, bC = 0, oY = 0, oC = 0;
    int32_t pY = get(block, 840), pC = get(block, 848), c = get(block, 892);
    int32_t lY = get(block, 852), lC = get(block, 856);
    const int32_t I = static_cast<int32_t>(i), N = static_cast<int32_t>(n);
    if (i > 0)
    {
        // With width 1920 and 4 fragments, fragment 1 starts at 480, cut to 448 as a multiple of
        // 64. Chroma starts at half of that.
        O = to64(divide(mul(I, out_width), N));
        Oc = O / 2;
        // First input column at or past the output start, allowing for lY and the phase pY. With S
        // 1500, lY and pY 0 and O 448, this is 917504 / 1500 rounded up, 612.
        sY = ceildiv(sub(sub(mul(O, 2048), mul(lY, S)), pY), S);
        sC = ceildiv(sub(sub(mul(Oc, 2048), mul(lC, S)), pC), S);
        // The new phase is how far that column lies past the output start, here 612 * 1500 - 448 *
        // 2048 = 496. It needs the old lY, which is cleared further down.
        pY = sub(add(pY, mul(add(sY, lY), S)), mul(O, 2048));
        pC = sub(add(pC, mul(add(lC, sC), S)), mul(Oc, 2048));
        // The chroma start must sit on the luma start's alignment group: one column earlier, the phase follows.
        if (floor_multiple(sY, B) != mul(2, floor_multiple(sC, B / 2)))
        {
            // Moving the chroma start back one column costs S of phase. A phase that turns
            // negative borrows one whole output column, 2048.
            c = add(c, 1);
            sC = sub(sC, 1);
            pC = sub(pC, S);
            if (pC < 0)
                pC = add(pC, 2048);
        }
        // True when sC lies two columns before a chroma group boundary: with B 16 the group is 8,
        // and a start of 6 moves to 5. Here c rises only when the phase has to borrow.
        if (sC == sub(ceil_multiple(sC, B / 2), 2))
        {
            sC = sub(sC, 1);
            pC = sub(pC, S);
            if (pC < 0)
            {
                pC = add(pC, 2048);
                c = add(c, 1);
            }
        }
        // The window begins on a multiple of A and the offset makes up the rest: with A 64, a
        // start of 612 gives base 576 and offset 36.
        bY = floor_multiple(sY, A);
        bC = floor_multiple(sC, A / 2);
        oY = sub(sY, bY);
        oC = sub(sC, bC);
        // Both are already absorbed into the phases above, so only fragment 0 keeps them.
        lY = lC = 0;
    }
    const int32_t rY = last ? get(block, 860) : 0, rC = last ? get(block, 864) : 0;
    // This is the same formula as the next fragment's O, so neighbours meet without gap or
    // overlap. The last fragment ends at the full width, which need not be a multiple of 64.
    const int32_t E = last ? out_width : to64(divide(mul(add(I, 1), out_width), N));
    const int32_t Wo = sub(E, O);
    const int32_t nY = add(sub(sub(ceildiv(sub(mul(add(Wo, 3), 2048), pY), S), rY), lY), 1);
    const int32_t nC = sub(sub(ceildiv(sub(mul(add(Wo / 2, 1), 2048), pC), S), rC), lC);
    // The larger demand of the two planes is taken in chroma columns and doubled, which keeps the
    // width even. The offsets count because the window starts at the base column, not at the start
    // column.
    int32_t Wi = mul(2, std::max(add(nC, oC), add(nY, oY) / 2));
    // The last fragment reads to the end of the input. Offset 28 still holds the full input width
    // here and is replaced below.
    if (last)
        Wi = sub(get(block, 28), bY);
    const int32_t Wr = ceil_multiple(Wi, 128);
    // Output columns the rounded window yields, less three and cut to an even number: 772 gives
    // 769 / 2 = 384, so 768. It follows Wr and can differ from the share Wo.
    const int32_t Wout = mul(2, sub(divide(add(mul(add(add(sub(rY, oY), Wr), lY), S), pY), 2048), 3) / 2);
    set(block, 20, oY);
    set(block, 24, oC);
    set(block, 28, Wr);
    set(block, 36, Wr / 2);
    set(block, 44, Wout);
    set(block, 52, Wout / 2);
    set(block, 840, pY);
    set(block, 848, pC);
    set(block, 852, lY);
    set(block, 856, lC);
    set(block, 860, rY);
    set(block, 864, rC);
    set(block, 892, c);
    set(block, 904, sY);
    set(block, 908, sC);
    set(block, 912, O);
    set(block, 916, Oc);
    set(block, 920, bY);
    set(block, 924, bC);
}

// Fills a block for each running scaler, then merges the two input windows if both run.
// ka_err_none means one shared window; ka_err_not_found also comes back for a scaler running
// alone, whose block is still filled.
ka_err ka_p2p_ofs_sc_calc_config(const ka_p2p_param_table *params, uint32_t fragment_index, uint32_t fragment_count,
                                 uint8_t *configuration)
{
    if (!configuration)
        return ka_err_argument;
    std::memset(configuration, 0, KA_P2P_OFS_SC_CONFIG_SIZE);
    if (!placeable(fragment_index, fragment_count))
        return ka_err_not_found;
    uint8_t *blocks[2] = {configuration, configuration + kBlock};
    for (uint32_t s = 0; s < 2; ++s)
        if (active(params, s))
            ka_p2p_ofs_sc_calc_scaler_config(params->slots[KA_P2P_OFS_SC_SLOT + s], fragment_index, fragment_count,
                                             blocks[s]);
    // A scaler that does not run keeps a zero block, which never agrees with a running one.
    if (!active(params, 0) || !active(params, 1))
        return ka_err_not_found;
    if (agree(blocks[0], blocks[1]))
        return ka_err_none;
    // Right edge of the two windows together, taken before the mover's base changes.
    const int32_t end =
        std::max(add(get(blocks[0], 920), get(blocks[0], 28)), add(get(blocks[1], 920), get(blocks[1], 28)));
    // Both read from the smaller base column; the one that moves keeps its start columns as offsets.
    const uint32_t mover = get(blocks[0], 920) > get(blocks[1], 920) ? 0 : 1;
    // With bases 576 and 640, scaler 1 moves back to 576. It is also picked on equal bases, and
    // its base then stays the same.
    uint8_t *m = blocks[mover];
    const int32_t base = get(blocks[1 - mover], 920);
    set(m, 920, base);
    set(m, 924, base / 2);
    set(m, 20, sub(get(m, 904), base));
    set(m, 24, sub(get(m, 908), base / 2));
    for (uint8_t *b : blocks)
    {
        // Both bases are equal by now, so the widths are too: an end of 1408 and a base of 576
        // give 832.
        const int32_t width = sub(end, get(b, 920));
        set(b, 28, width);
        set(b, 36, width / 2);
        // The chroma phase here where the per-scaler width adds the luma one: the window's width is shared.
        const int32_t columns = add(add(sub(get(b, 860), get(b, 20)), get(b, 852)), width);
        const int32_t out = mul(2, sub(divide(add(mul(columns, get(b, 832)), get(b, 848)), 2048), 3) / 2);
        set(b, 44, out);
        set(b, 52, out / 2);
    }
    // Luma base and widths now match by construction, but the scaler that stayed keeps its own
    // chroma base, which need not be half its luma base. Hence the second comparison.
    return agree(blocks[0], blocks[1]) ? ka_err_none : ka_err_not_found;
}

// ---- Sections --------------------------------------------------------------------------------------------------

const ka_p2p_section_layout ka_p2p_ofs_sc_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 256, ka_p2p_fields_of(kCoefficients)},
    {KA_P2P_SECTION_PROGRAM, 0, 92, ka_p2p_fields_of(kProgram)},
};

// Parameters no section carries but the range check covers.
const ka_p2p_field ka_p2p_ofs_sc_checks[] = {
    ka_p2p_field_ranged({0, 0, 0, 32}, 0, 1),
    ka_p2p_field_ranged({4, 0, 0, 32}, 32, 256),
    ka_p2p_field_ranged({8, 0, 0, 32}, 8, 64),
};

ka_err ka_p2p_ofs_sc_param_in_encode(const ka_p2p_param_table *params, uint32_t scaler, uint32_t section,
                                     void *destination, uint32_t size)
{
    return ka_p2p_module_param_in_encode(params, kSc0 + static_cast<ka_p2p_kernel_id>(scaler & 1), section, destination,
                                         size);
}

ka_err ka_p2p_ofs_sc_program_encode(const ka_p2p_param_table *params, uint32_t scaler, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, uint32_t fragment_index,
                                    uint32_t fragment_count, void *destination, uint32_t size)
{
    (void)fragment;
    if (section != 0 || scaler > 1)
        return ka_err_none;
    if (!params || !params->slots[KA_P2P_OFS_SC_SLOT + scaler])
        return ka_err_argument;
    // Both blocks are computed though one is written, since a shared window depends on both
    // scalers. The status is dropped because a scaler running alone yields ka_err_not_found with a
    // usable block.
    uint8_t configuration[KA_P2P_OFS_SC_CONFIG_SIZE];
    (void)ka_p2p_ofs_sc_calc_config(params, fragment_index, fragment_count, configuration);
    return ka_p2p_module_program_encode_from(kSc0 + static_cast<ka_p2p_kernel_id>(scaler), 0,
                                             configuration + scaler * kBlock, kBlock, 0, nullptr, destination, size);
}

ka_err ka_p2p_ofs_sc_program_encode_passthrough(const ka_p2p_param_table *params, uint32_t scaler, uint32_t section,
                                                const ka_p2p_fragment_desc *fragment, uint32_t fragment_index,
                                                uint32_t fragment_count, void *destination, uint32_t size)
{
    (void)fragment_index;
    (void)fragment_count;
    if (section != 0 || scaler > 1)
        return ka_err_none;
    const uint8_t *payload = params ? params->slots[KA_P2P_OFS_SC_SLOT + scaler] : nullptr;
    if (!payload || !fragment)
        return ka_err_argument;
    // Reads the payload directly, without a configuration, so apart from the fragment's size and
    // the constant step the words are those of the whole picture.
    return ka_p2p_fields_encode(ka_p2p_fields_of(kPassthrough), {payload, kPayload, fragment}, destination, size);
}

ka_err ka_p2p_ofs_sc_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                           const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                           uint32_t fragment_count, void *destination, uint32_t size)
{
    // handle must be set, and fragments must have an entry at fragment_index.
    return ka_p2p_ofs_sc_program_encode(&handle->params, scaler_of(id), section, &fragments[fragment_index],
                                        fragment_index, fragment_count, destination, size);
}

uint32_t ka_p2p_ofs_sc_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section)
{
    // The record's presence decides, so a scaler that is switched off still has its 256 bytes.
    return section == 0 && params && params->slots[KA_P2P_OFS_SC_SLOT + scaler_of(id)] ? 256 : 0;
}

uint32_t ka_p2p_ofs_sc_program_section_size(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *,
                                            ka_p2p_kernel_id id, uint32_t section, void *, uint32_t)
{
    return section == 0 && params && params->slots[KA_P2P_OFS_SC_SLOT + scaler_of(id)] ? 92 : 0;
}

ka_err ka_p2p_ofs_sc_param_in_decode(uint32_t scaler, uint32_t section, const void *payload, uint32_t size,
                                     ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, kSc0 + static_cast<ka_p2p_kernel_id>(scaler & 1), section, payload,
                                         size);
}

ka_err ka_p2p_ofs_sc_program_decode(uint32_t scaler, uint32_t section, const void *payload, uint32_t size,
                                    ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(kSc0 + static_cast<ka_p2p_kernel_id>(scaler & 1), section, payload, size,
                                        params);
}

ka_err ka_p2p_ofs_sc_check_params(const uint8_t *payload)
{
    // The payload comes without a scaler number, so the first scaler's ranges serve both.
    return ka_p2p_module_check_params(kSc0, payload);
}
