/*
 * Converts a camera module's calibration data between a packed binary and a heap-allocated ka_nvm
 * tree. ka_nvm_parse hands the bytes to a Parser, which walks them once from front to back, raises
 * the required length before it reads a variable block, and delivers the tree only if the stored
 * CRC-16 matches. A failure on the way releases the partly built tree through ka_nvm_free, which
 * relies on blocks starting zeroed. ka_nvm_serialize works the other way: it computes the exact
 * size first, then a Writer appends the same fields in the same order and a new CRC. Parser, size
 * calculation and writer must therefore change together.
 */
#include "ulo/nvm/ka_nvm.h"

#include "cipr/ka_cipr_memory.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{
// Builds the byte-wise table for the reflected CRC-16 polynomial 0xA001 at compile time. Each
// entry is the CRC of a single byte after eight right shifts; entry 1 comes out as 0xC0C1.
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

void Error(const char *text)
{
    // The text is printed without a line end, so callers put the newline in the message.
    fprintf(stderr, "KA NVM: ERROR: NVM: %s", text);
}

void *Alloc(uint64_t size)
{
    // A zero size is raised to one byte so that a null result means only that memory ran out. A
    // PDAF block with zero sensor modes depends on this.
    return KA_CIPR_CALLOC(1, size == 0 ? 1 : size);
}

void Free(void *p)
{
    if (p != nullptr)
        KA_CIPR_FREE(p);
}

// Reads the standard binary: the running requirement R is raised and checked before each variable block.
class Parser
{
  public:
    // Keeps a pointer to the caller's bytes, which must stay valid until Run returns.
    Parser(const uint8_t *data, uint32_t size) : data_(data), size_(size)
    {
    }

    int32_t Run(ka_nvm **out);

  private:
    // Raises R by n bytes; false (with the message) when the data is shorter than R.
    bool Need(uint64_t n)
    {
        // The requirement is a running total that already includes the fixed fields and the CRC,
        // so it stays ahead of the read position. A version 1 block with one AF position, one
        // light and no shading goes 10, 18, 20, 28.
        required_ += n;
        if (required_ > size_)
        {
            Error("Not enough input data!\n");
            return false;
        }
        return true;
    }
    uint8_t U8()
    {
        // Has no bounds check of its own: the byte must already be covered by the requirement.
        return data_[pos_++];
    }
    // A copy of n bytes from the current position, or null (with the message) when memory is short.
    void *Copy(uint64_t n)
    {
        void *block = Alloc(n);
        if (block == nullptr)
        {
            Error("Not enough memory!\n");
            return nullptr;
        }
        memcpy(block, data_ + pos_, n);
        pos_ += n;
        return block;
    }
    int32_t ReadShading(ka_nvm *nvm);
    int32_t ReadPdaf(ka_nvm *nvm);

    const uint8_t *data_;
    uint32_t size_;
    uint64_t pos_ = 0;
    uint64_t required_ = 0;
};

// Element (row, column) of a grid of width w.
uint32_t GridValue(const void *grid, uint32_t element, uint32_t w, uint32_t row, uint32_t column)
{
    // Computed in 64 bits so that the product of row and width cannot wrap.
    const uint64_t i = static_cast<uint64_t>(row) * w + column;
    const uint8_t *p = static_cast<const uint8_t *>(grid);
    return element == 2 ? ka_ulo_get_u16(p + 2 * i) : p[i];
}

// Reads one table per light: a fraction-bit count, then four channel grids. On failure it leaves
// what it has allocated attached to nvm, where Run's fail handler releases it.
int32_t Parser::ReadShading(ka_nvm *nvm)
{
    const uint32_t w = nvm->lsc_width;
    const uint32_t h = nvm->lsc_height;
    // Odd sizes guarantee a true centre cell for the gain check below: 9x7 has its centre at
    // column 4, row 3.
    if (w < 7 || w % 2 == 0)
    {
        Error("Invalid LSC width!\n");
        return ka_nvm_bad_shading;
    }
    if (h < 5 || h % 2 == 0)
    {
        Error("Invalid LSC height!\n");
        return ka_nvm_bad_shading;
    }
    // Covers just the fraction-bit byte of each light. The grids are checked inside the loop,
    // because their element size depends on that byte.
    if (!Need(nvm->num_lights))
        return ka_nvm_short_data;
    nvm->lsc = static_cast<ka_nvm_lsc_table *>(Alloc(sizeof(ka_nvm_lsc_table) * nvm->num_lights));
    if (nvm->lsc == nullptr)
    {
        Error("Not enough memory!\n");
        return ka_nvm_no_memory;
    }
    for (uint32_t light = 0; light < nvm->num_lights; ++light)
    {
        ka_nvm_lsc_table &table = nvm->lsc[light];
        table.lsc_frac_bits = U8();
        // Eight fraction bits or fewer are stored in one byte per cell, more in two. LscElement
        // repeats this rule for writing and must agree with it.
        const uint32_t element = table.lsc_frac_bits > 8 ? 2 : 1;
        const uint64_t grid_bytes = static_cast<uint64_t>(element) * w * h;
        // Four channels per light: at 10 fraction bits a 9x7 grid takes 126 bytes, so 504 are
        // needed.
        if (!Need(4 * grid_bytes))
            return ka_nvm_short_data;
        for (int channel = 0; channel < 4; ++channel)
        {
            table.grids[channel] = Copy(grid_bytes);
            if (table.grids[channel] == nullptr)
                return ka_nvm_no_memory;
            const void *grid = table.grids[channel];
            const uint32_t centre = GridValue(grid, element, w, h / 2, w / 2);
            // Lens shading darkens the corners, so their gains must exceed the centre's. The
            // comparison is strict: a flat grid is rejected, as is one where a single corner
            // equals the centre.
            if (centre >= GridValue(grid, element, w, 0, 0) || centre >= GridValue(grid, element, w, 0, w - 1) ||
                centre >= GridValue(grid, element, w, h - 1, 0) || centre >= GridValue(grid, element, w, h - 1, w - 1))
            {
                Error("Invalid LSC gains!\n");
                return ka_nvm_bad_shading;
            }
        }
    }
    return ka_nvm_ok;
}

// Reads a gain block, with two grids per sensor mode, and then the DLOM block. The structure is
// attached to nvm at once, so a failure at a later step needs no cleanup here.
int32_t Parser::ReadPdaf(ka_nvm *nvm)
{
    nvm->pdaf = static_cast<ka_nvm_pdaf *>(Alloc(sizeof(ka_nvm_pdaf)));
    if (nvm->pdaf == nullptr)
    {
        Error("Not enough memory!\n");
        return ka_nvm_no_memory;
    }
    ka_nvm_pdaf &pdaf = *nvm->pdaf;
    if (!Need(4))
        return ka_nvm_short_data;
    pdaf.pdaf_ps_sensor_modes = U8();
    pdaf.pdaf_ps_knots_width = U8();
    pdaf.pdaf_ps_knots_height = U8();
    pdaf.pdaf_ps_frac_bits = U8();
    if (pdaf.pdaf_ps_knots_width == 0 || pdaf.pdaf_ps_knots_height == 0)
    {
        Error("Invalid PDAF PS Gain table!\n");
        return ka_nvm_bad_pdaf;
    }
    // Two bytes per knot. A 4x3 grid takes 24 bytes, and two sensor modes with two grids each take
    // 96.
    const uint64_t grid_bytes = 2ull * pdaf.pdaf_ps_knots_width * pdaf.pdaf_ps_knots_height;
    if (!Need(2 * grid_bytes * pdaf.pdaf_ps_sensor_modes))
        return ka_nvm_short_data;
    // The pairs start as null pointers, so ka_nvm_free can walk all modes even if the loop below
    // stops halfway.
    pdaf.ps_gains =
        static_cast<ka_nvm_pdaf_gain_pair *>(Alloc(sizeof(ka_nvm_pdaf_gain_pair) * pdaf.pdaf_ps_sensor_modes));
    if (pdaf.ps_gains == nullptr)
    {
        Error("Not enough memory!\n");
        return ka_nvm_no_memory;
    }
    for (uint32_t mode = 0; mode < pdaf.pdaf_ps_sensor_modes; ++mode)
    {
        pdaf.ps_gains[mode].first = static_cast<uint16_t *>(Copy(grid_bytes));
        if (pdaf.ps_gains[mode].first == nullptr)
            return ka_nvm_no_memory;
        pdaf.ps_gains[mode].second = static_cast<uint16_t *>(Copy(grid_bytes));
        if (pdaf.ps_gains[mode].second == nullptr)
            return ka_nvm_no_memory;
    }
    if (!Need(3))
        return ka_nvm_short_data;
    pdaf.pdaf_dlom_knots_width = U8();
    pdaf.pdaf_dlom_knots_heigth = U8();
    pdaf.pdaf_dlom_knots_frac_bits = U8();
    if (pdaf.pdaf_dlom_knots_width == 0 || pdaf.pdaf_dlom_knots_heigth == 0)
    {
        Error("Invalid PDAF PS Gain table!\n");
        return ka_nvm_bad_pdaf;
    }
    const uint64_t knots = static_cast<uint64_t>(pdaf.pdaf_dlom_knots_width) * pdaf.pdaf_dlom_knots_heigth;
    // Nothing in the block tells the knot size, so the remaining length decides: four bytes per
    // knot are kept, two bytes per knot are skipped. For 12 knots that means 48 or 24 bytes. Need
    // is not used for the first test because it would raise the requirement and fail outright.
    if (required_ + 4 * knots <= size_)
    {
        required_ += 4 * knots;
        pdaf.dlom = static_cast<uint32_t *>(Copy(4 * knots));
        if (pdaf.dlom == nullptr)
            return ka_nvm_no_memory;
    }
    else if (required_ + 2 * knots <= size_)
    {
        Error("PDAF DLOM data is missing or in not supported format\n");
        // The requirement and the position must both move past the skipped data, or the
        // closed-loop flag would be read from inside it. dlom stays null, and ka_nvm_serialize
        // later writes zeros for it.
        required_ += 2 * knots;
        pos_ += 2 * knots;
    }
    else
    {
        Error("Not enough input data!\n");
        return ka_nvm_short_data;
    }
    return ka_nvm_ok;
}

// Reads the fields in file order, and each count before the arrays it sizes. The first two bytes
// are read before any length check here, which relies on the 10-byte minimum tested in
// ka_nvm_parse. The caller receives the tree only after the CRC matches.
int32_t Parser::Run(ka_nvm **out)
{
    ka_nvm *nvm = static_cast<ka_nvm *>(Alloc(sizeof(ka_nvm)));
    if (nvm == nullptr)
    {
        Error("Not enough memory!\n");
        return ka_nvm_no_memory;
    }
    // Releases everything attached to the tree so far, so each block has to be stored in nvm
    // before the next step that can fail.
    auto fail = [nvm](int32_t code) {
        ka_nvm_free(nvm);
        return code;
    };
    nvm->major_version = U8();
    nvm->minor_version = U8();
    if (nvm->major_version == 0 || nvm->minor_version == 0)
    {
        Error("Version!\n");
        return fail(ka_nvm_bad_version);
    }
    const bool version2 = nvm->major_version == 2;
    // Eight single-byte fields plus the two CRC bytes; version 2 adds two presence flags. Counting
    // the CRC from the start keeps the final read within the data.
    required_ = version2 ? 12 : 10;
    if (required_ > size_)
    {
        Error("Not enough input data!\n");
        return fail(ka_nvm_short_data);
    }
    nvm->n_pos = U8();
    if (nvm->n_pos > 3)
    {
        Error("Invalid AF orientation!\n");
        return fail(ka_nvm_bad_orientations);
    }
    nvm->vcm_lps_bits = U8();
    nvm->vcm_bits = U8();
    // Only reported: parsing continues with the value as read.
    if (nvm->vcm_bits < 8 || nvm->vcm_bits > 16)
        Error("Invalid VMC register bit depth!\n");
    if (nvm->n_pos > 0)
    {
        // Four arrays of two bytes per position.
        if (!Need(8ull * nvm->n_pos))
            return fail(ka_nvm_short_data);
        // This is the order in the binary; ka_nvm_serialize lists the arrays in the same order.
        int16_t **arrays[4] = {&nvm->vcm_af_near, &nvm->vcm_af_far, &nvm->vcm_af_start, &nvm->vcm_af_end};
        for (int16_t **array : arrays)
        {
            *array = static_cast<int16_t *>(Alloc(2ull * nvm->n_pos));
            if (*array == nullptr)
            {
                Error("Not enough memory!\n");
                return fail(ka_nvm_no_memory);
            }
            for (uint32_t i = 0; i < nvm->n_pos; ++i, pos_ += 2)
                (*array)[i] = static_cast<int16_t>(ka_ulo_get_u16(data_ + pos_));
        }
    }
    // ka_nvm_free uses this count to walk the shading tables, so it must be set before they are
    // allocated.
    nvm->num_lights = U8();
    const uint32_t lights = nvm->num_lights;
    if (lights > 0)
    {
        // One byte per light in each of two arrays: the x values of all lights come first, then
        // the y values.
        if (!Need(2ull * lights))
            return fail(ka_nvm_short_data);
        nvm->cie_x = static_cast<uint8_t *>(Copy(lights));
        if (nvm->cie_x == nullptr)
            return fail(ka_nvm_no_memory);
        nvm->cie_y = static_cast<uint8_t *>(Copy(lights));
        if (nvm->cie_y == nullptr)
            return fail(ka_nvm_no_memory);
    }
    nvm->lsc_width = U8();
    nvm->lsc_height = U8();
    if (lights > 0)
    {
        // A zero width or height means the binary holds no shading data at all, not even the
        // fraction-bit bytes.
        if (nvm->lsc_width != 0 && nvm->lsc_height != 0)
        {
            const int32_t r = ReadShading(nvm);
            if (r != ka_nvm_ok)
                return fail(r);
        }
        // Four channels with a 16-bit value per light.
        if (!Need(8ull * lights))
            return fail(ka_nvm_short_data);
        for (int channel = 0; channel < 4; ++channel)
        {
            uint16_t *values = static_cast<uint16_t *>(Alloc(2ull * lights));
            if (values == nullptr)
            {
                Error("Not enough memory!\n");
                return fail(ka_nvm_no_memory);
            }
            nvm->awb_sensitivities[channel] = values;
            for (uint32_t i = 0; i < lights; ++i, pos_ += 2)
                values[i] = ka_ulo_get_u16(data_ + pos_);
            for (uint32_t i = 0; i < lights; ++i)
            {
                const double v = values[i];
                // The limits are 51.15 and 971.85, so whole values from 52 to 971 pass.
                if (v < 0.05 * 1023 || v > 0.95 * 1023)
                {
                    Error("Invalid AWB sensitivities!\n");
                    return fail(ka_nvm_bad_awb);
                }
            }
        }
    }
    if (version2)
    {
        nvm->pdaf_data_present = U8();
        if (nvm->pdaf_data_present != 0)
        {
            const int32_t r = ReadPdaf(nvm);
            if (r != ka_nvm_ok)
                return fail(r);
        }
        nvm->closed_loop_vcm_present = U8();
        if (nvm->closed_loop_vcm_present != 0)
        {
            // Two single bytes and two 16-bit values.
            if (!Need(6))
                return fail(ka_nvm_short_data);
            nvm->closed_loop = static_cast<ka_nvm_closed_loop *>(Alloc(sizeof(ka_nvm_closed_loop)));
            if (nvm->closed_loop == nullptr)
            {
                Error("Not enough memory!\n");
                return fail(ka_nvm_no_memory);
            }
            nvm->closed_loop->closed_loop_hall_offset_vert = U8();
            nvm->closed_loop->closed_loop_hall_bias_horz = U8();
            nvm->closed_loop->closed_loop_hall_min = ka_ulo_get_u16(data_ + pos_);
            nvm->closed_loop->closed_loop_hall_max = ka_ulo_get_u16(data_ + pos_ + 2);
            pos_ += 4;
        }
    }
    // The position now stands on the stored CRC, which covers each byte before it but not itself.
    // Bytes after it are ignored.
    nvm->crc = ka_ulo_get_u16(data_ + pos_);
    if (ka_nvm_crc16(data_, pos_) != nvm->crc)
    {
        Error("CRC check failed!\n");
        return fail(ka_nvm_bad_crc);
    }
    *out = nvm;
    return ka_nvm_ok;
}

uint32_t LscElement(const ka_nvm_lsc_table &table)
{
    return table.lsc_frac_bits > 8 ? 2 : 1;
}

// Appends to a preallocated block; a null source writes zeros.
class Writer
{
  public:
    // Does not know the size of the block: the caller must have allocated enough, as
    // ka_nvm_serialize does by computing the size beforehand.
    explicit Writer(uint8_t *data) : data_(data)
    {
    }
    void U8(uint8_t v)
    {
        data_[pos_++] = v;
    }
    void U16(uint16_t v)
    {
        ka_ulo_put_u16(data_ + pos_, v);
        pos_ += 2;
    }
    void Bytes(const void *p, uint64_t n)
    {
        // With a null source only the position moves; the zeros are those the block was allocated
        // with.
        if (p != nullptr)
            memcpy(data_ + pos_, p, n);
        pos_ += n;
    }
    void Values16(const void *values, uint64_t n)
    {
        // Elements are host values; the binary holds them little-endian.
        for (uint64_t i = 0; i < n; ++i)
        {
            uint16_t v = 0;
            // memcpy is used because the grids arrive as untyped pointers.
            if (values != nullptr)
                memcpy(&v, static_cast<const uint8_t *>(values) + 2 * i, 2);
            U16(v);
        }
    }
    void Values32(const uint32_t *values, uint64_t n)
    {
        for (uint64_t i = 0; i < n; ++i)
        {
            ka_ulo_put_u32(data_ + pos_, values != nullptr ? values[i] : 0);
            pos_ += 4;
        }
    }
    uint64_t Position() const
    {
        return pos_;
    }

  private:
    uint8_t *data_;
    uint64_t pos_ = 0;
};
} // namespace

// Starts from 0 and handles one byte per step through the table. Empty input gives 0, and the
// single byte 0x01 gives 0xC0C1. Parsing and serializing both use it, so a change here makes
// existing binaries fail the check.
uint16_t ka_nvm_crc16(const void *bytes, uint64_t length)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    uint16_t crc = 0;
    for (uint64_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ p[i]) & 0xFF]);
    return crc;
}

int32_t ka_nvm_parse(const ka_binary_data *binary, ka_nvm **out)
{
    // Cleared first, so the caller finds null after any failure.
    if (out != nullptr)
        *out = nullptr;
    if (binary == nullptr)
    {
        fprintf(stderr, "KA NVM: ERROR: NVM: Invalid NVM ptr: %p\n", static_cast<const void *>(binary));
        return ka_nvm_short_data;
    }
    // Ten bytes is the smallest version 1 block: the fixed fields and the CRC.
    if (binary->data == nullptr || binary->size < 10)
    {
        fprintf(stderr, "KA NVM: ERROR: NVM: Invalid Data ptr: %p size: %u\n", binary->data, binary->size);
        return ka_nvm_short_data;
    }
    if (out == nullptr)
        return ka_nvm_short_data;
    Parser parser(static_cast<const uint8_t *>(binary->data), binary->size);
    return parser.Run(out);
}

// Accepts a partly filled tree, since members not reached by the parser are still null. The light
// and sensor-mode counts must still match the arrays, because they bound the loops.
void ka_nvm_free(ka_nvm *nvm)
{
    if (nvm == nullptr)
        return;
    Free(nvm->vcm_af_near);
    Free(nvm->vcm_af_far);
    Free(nvm->vcm_af_start);
    Free(nvm->vcm_af_end);
    Free(nvm->cie_x);
    Free(nvm->cie_y);
    if (nvm->lsc != nullptr)
    {
        // The grids must go before the array that holds their pointers.
        for (uint32_t light = 0; light < nvm->num_lights; ++light)
            for (void *grid : nvm->lsc[light].grids)
                Free(grid);
        Free(nvm->lsc);
    }
    for (uint16_t *values : nvm->awb_sensitivities)
        Free(values);
    if (nvm->pdaf != nullptr)
    {
        if (nvm->pdaf->ps_gains != nullptr)
        {
            for (uint32_t mode = 0; mode < nvm->pdaf->pdaf_ps_sensor_modes; ++mode)
            {
                Free(nvm->pdaf->ps_gains[mode].first);
                Free(nvm->pdaf->ps_gains[mode].second);
            }
            Free(nvm->pdaf->ps_gains);
        }
        Free(nvm->pdaf->dlom);
        Free(nvm->pdaf);
    }
    Free(nvm->closed_loop);
    Free(nvm);
}

// Returns a new block that the caller releases with ka_nvm_free_binary, or null for a null tree, a
// presence flag without its structure, a size beyond 32 bits or lack of memory. The CRC stored in
// the tree is not used; a new one is computed.
ka_binary_data *ka_nvm_serialize(const ka_nvm *nvm)
{
    if (nvm == nullptr)
        return nullptr;
    if ((nvm->pdaf_data_present != 0 && nvm->pdaf == nullptr) ||
        (nvm->closed_loop_vcm_present != 0 && nvm->closed_loop == nullptr))
    {
        Error("Not enough memory!\n");
        return nullptr;
    }
    // The version follows from what is present, not from the tree's version fields: a version 2
    // tree without PDAF and closed-loop data is written as version 1.
    const bool version2 = nvm->pdaf_data_present != 0 || nvm->closed_loop_vcm_present != 0;
    const uint64_t lights = nvm->num_lights;
    const uint64_t w = nvm->lsc_width;
    const uint64_t h = nvm->lsc_height;
    const bool shading = w != 0 && h != 0 && nvm->lsc != nullptr;
    // Each light takes 2 bytes of x and y plus 8 of AWB values, and each AF position takes four
    // 16-bit values. One light and one position give 10 + 10 + 8 = 28, the total the parser
    // requires.
    uint64_t size = (version2 ? 12 : 10) + 10 * lights + 8ull * nvm->n_pos;
    if (shading)
    {
        // The fraction-bit byte of each light.
        size += lights;
        for (uint64_t light = 0; light < lights; ++light)
            size += 4 * LscElement(nvm->lsc[light]) * w * h;
    }
    const ka_nvm_pdaf *pdaf = nvm->pdaf_data_present != 0 ? nvm->pdaf : nullptr;
    const uint64_t ps_knots = pdaf ? static_cast<uint64_t>(pdaf->pdaf_ps_knots_width) * pdaf->pdaf_ps_knots_height : 0;
    const uint64_t dlom_knots =
        pdaf ? static_cast<uint64_t>(pdaf->pdaf_dlom_knots_width) * pdaf->pdaf_dlom_knots_heigth : 0;
    // Seven header bytes, then four bytes per gain knot and mode, as two 16-bit grids, and four
    // per DLOM knot. Two modes of 4x3 knots with 12 DLOM knots give 7 + 4 * (24 + 12) = 151.
    if (pdaf != nullptr)
        size += 7 + 4 * (ps_knots * pdaf->pdaf_ps_sensor_modes + dlom_knots);
    if (nvm->closed_loop_vcm_present != 0)
        size += 6;
    // The size field of the result is filled from a 32-bit cast, so a larger total would be cut
    // short.
    if (size > UINT32_MAX)
        return nullptr;

    auto *binary = static_cast<ka_binary_data *>(Alloc(sizeof(ka_binary_data)));
    uint8_t *data = static_cast<uint8_t *>(Alloc(size));
    // Both allocations are attempted before the test; Free accepts whichever is null.
    if (binary == nullptr || data == nullptr)
    {
        Free(binary);
        Free(data);
        return nullptr;
    }
    Writer out(data);
    out.U8(version2 ? 2 : 1);
    out.U8(1);
    out.U8(nvm->n_pos);
    out.U8(nvm->vcm_lps_bits);
    out.U8(nvm->vcm_bits);
    for (const int16_t *array : {nvm->vcm_af_near, nvm->vcm_af_far, nvm->vcm_af_start, nvm->vcm_af_end})
        out.Values16(array, nvm->n_pos);
    out.U8(nvm->num_lights);
    out.Bytes(nvm->cie_x, lights);
    out.Bytes(nvm->cie_y, lights);
    out.U8(nvm->lsc_width);
    out.U8(nvm->lsc_height);
    if (shading)
    {
        for (uint64_t light = 0; light < lights; ++light)
        {
            const ka_nvm_lsc_table &table = nvm->lsc[light];
            out.U8(table.lsc_frac_bits);
            const uint32_t element = LscElement(table);
            for (const void *grid : table.grids)
            {
                // Two-byte cells go through Values16 to fix their byte order; single bytes can be
                // copied as they are.
                if (element == 2)
                    out.Values16(grid, w * h);
                else
                    out.Bytes(grid, w * h);
            }
        }
    }
    for (const uint16_t *values : nvm->awb_sensitivities)
        out.Values16(values, lights);
    if (version2)
    {
        out.U8(pdaf != nullptr ? nvm->pdaf_data_present : 0);
        if (pdaf != nullptr)
        {
            out.U8(pdaf->pdaf_ps_sensor_modes);
            out.U8(pdaf->pdaf_ps_knots_width);
            out.U8(pdaf->pdaf_ps_knots_height);
            out.U8(pdaf->pdaf_ps_frac_bits);
            for (uint32_t mode = 0; mode < pdaf->pdaf_ps_sensor_modes; ++mode)
            {
                // Without gain pairs the grids are still written, as zeros, so the layout keeps
                // the length computed above.
                const ka_nvm_pdaf_gain_pair pair =
                    pdaf->ps_gains != nullptr ? pdaf->ps_gains[mode] : ka_nvm_pdaf_gain_pair{nullptr, nullptr};
                out.Values16(pair.first, ps_knots);
                out.Values16(pair.second, ps_knots);
            }
            out.U8(pdaf->pdaf_dlom_knots_width);
            out.U8(pdaf->pdaf_dlom_knots_heigth);
            out.U8(pdaf->pdaf_dlom_knots_frac_bits);
            // Always four bytes per knot, so data skipped by the parser as two-byte knots comes
            // back as four-byte zeros.
            out.Values32(pdaf->dlom, dlom_knots);
        }
        out.U8(nvm->closed_loop_vcm_present);
        if (nvm->closed_loop_vcm_present != 0)
        {
            out.U8(nvm->closed_loop->closed_loop_hall_offset_vert);
            out.U8(nvm->closed_loop->closed_loop_hall_bias_horz);
            out.U16(nvm->closed_loop->closed_loop_hall_min);
            out.U16(nvm->closed_loop->closed_loop_hall_max);
        }
    }
    // Must come last: the CRC covers everything written up to this point, and its own two bytes
    // complete the computed size.
    out.U16(ka_nvm_crc16(data, out.Position()));
    binary->data = data;
    binary->size = static_cast<uint32_t>(size);
    return binary;
}

void ka_nvm_free_binary(ka_binary_data *binary)
{
    if (binary == nullptr)
        return;
    // The data is a separate allocation and has to be released while the structure pointing to it
    // still exists.
    Free(binary->data);
    Free(binary);
}
