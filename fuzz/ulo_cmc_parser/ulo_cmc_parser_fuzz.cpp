// The characterisation parser over any tuning binary (its checksum made to match, so the records are reached),
// then the relocation of the whole binary; every parsed gain-stage table is walked, and the image circle's mask.
#include "cmc_fuzz.h"
#include "ulo/sa/ka_ulo_sa.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_cmc_nvm.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Reads every value the record forms point to, so that a pointer past its record shows.
uint32_t WalkRecordForms(const ka_cmc &c)
{
    // The total has no meaning of its own; it gives each read a use. Unsigned arithmetic lets it
    // wrap without undefined behaviour.
    uint32_t sum = 0;
    if (c.light_source_list != nullptr)
        for (uint32_t i = 0; i < c.light_source_list->num_entries; ++i)
        {
            const ka_cmc_light_source_region &e = c.light_source_list->entries[i];
            for (uint32_t k = 0; k < e.num_points; ++k)
                sum += e.x[k] + e.y[k];
        }
    if (c.flashes != nullptr)
        for (uint32_t i = 0; i < c.flashes->num_flashes; ++i)
        {
            const ka_cmc_flash_entry &f = c.flashes->flashes[i];
            // The point count is stored low byte first: bytes 0x10 and 0x01 mean 272 points.
            const uint32_t points = static_cast<uint32_t>(f.head[2] | (f.head[3] << 8));
            for (uint32_t k = 0; k < points; ++k)
                sum += f.points[k];
        }
    if (c.record_25 != nullptr)
    {
        const uint32_t e = static_cast<uint32_t>(c.record_25[8] | (c.record_25[9] << 8));
        const uint32_t m = static_cast<uint32_t>(c.record_25[10] | (c.record_25[11] << 8));
        // Only the first entry byte and the last block element are read, enough to touch the far
        // end: m = 2 reads index 71. With m = 0 the index would wrap to 4294967295, hence the
        // test.
        for (uint32_t i = 0; i < e; ++i)
            sum += c.record_25_entries[i].entry[0] + (m != 0 ? c.record_25_entries[i].blocks[36 * m - 1] : 0);
    }
    if (c.light_grids != nullptr)
    {
        // Widened before multiplying, so that a large width and height do not wrap to a small cell
        // count and cut the walk short.
        const uint64_t cells = static_cast<uint64_t>(c.light_grids->width) * c.light_grids->height;
        for (uint32_t i = 0; i < c.light_grids->num_lights; ++i)
            for (uint64_t k = 0; k < cells * c.light_grids->num_planes; ++k)
                sum += c.light_grids->lights[i].planes[k] + c.light_grids->lights[i].descriptor[19];
    }
    if (c.record_30 != nullptr)
    {
        const ka_cmc_record_30 &r = *c.record_30;
        // Each factor is a 16-bit value, so the largest product, 65535 * 65535 = 4294836225, still
        // fits in 32 bits.
        const uint32_t cells = static_cast<uint32_t>(r.head[22] | (r.head[23] << 8)) * (r.head[24] | (r.head[25] << 8));
        const uint32_t table = static_cast<uint32_t>(r.head[26] | (r.head[27] << 8)) * (r.head[28] | (r.head[29] << 8));
        // The null test sits in the loop condition, so an absent grid is skipped even when the
        // head announces cells.
        for (uint32_t k = 0; r.grid != nullptr && k < cells; ++k)
            sum += r.grid[k];
        for (uint32_t k = 0; r.table != nullptr && k < table; ++k)
            sum += r.table[k];
    }
    if (c.record_29 != nullptr)
        sum += c.record_29->plane_4[0];
    // Only record_35_a is tested and only its count is used, so this relies on the parser setting
    // both forms together with equally long tables.
    if (c.record_35_a != nullptr)
        for (uint32_t k = 0; k < c.record_35_a->count; ++k)
            sum += static_cast<const uint32_t *>(c.record_35_a->tables[2])[k] +
                   static_cast<const uint16_t *>(c.record_35_b->tables[2])[k];
    if (c.record_36 != nullptr)
        for (uint32_t k = 0; k < c.record_36->count; ++k)
            sum += c.record_36->values_16[k] + c.record_36->values_32[k];
    if (c.record_38 != nullptr)
        for (uint32_t k = 0; k < c.record_38->count; ++k)
            sum += c.record_38->table_a[k] + c.record_38->table_b[k];
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 24)
        return 0;
    const uint32_t total = static_cast<uint32_t>(size);
    // Declared outside the if because the relocation at the end uses the same bytes after the
    // parsed form is released. That step needs Parse to fill it with at least total bytes even
    // when it returns null.
    std::vector<uint8_t> binary;
    if (ka_cmc *cmc = cmc_fuzz::Parse(data, size, binary))
    {
        float sum = 0;
        if (cmc->gain_stages != nullptr)
            for (uint32_t i = 0; i < cmc->gain_stages->num_stages; ++i)
            {
                const ka_cmc_gain_stage &s = cmc->gain_stages->stages[i];
                for (uint32_t k = 0; s.segments != nullptr && k < s.num_segments; ++k)
                    sum += s.segments[k].lowest_gain;
                for (uint32_t k = 0; s.pairs != nullptr && k < s.num_pairs; ++k)
                    sum += s.pairs[k].gain;
                if (s.fixed_point != nullptr)
                    sum += s.fixed_point->frac_bits;
            }
        // strlen reads up to the terminator, so a key or value without one inside the binary would
        // be read past its end.
        for (uint32_t i = 0; i < cmc->num_key_values; ++i)
            sum += static_cast<float>(strlen(cmc->key_values[i].key) + strlen(cmc->key_values[i].value));
        sum += static_cast<float>(WalkRecordForms(*cmc));
        // The shading adaptor's radial profile walks the image-circle record's mask runs.
        sum += ka_ulo_sa_radius_factor(cmc->image_circle, cmc->color_filter, 9, 7);
        (void)sum;
        ka_cmc_parser_deinit(cmc);
    }
    // The input as one record 30, calibrated with a small measured grid of the module's.
    {
        std::vector<uint8_t> record(data, data + size);
        // The first word becomes the real length, so the stated record size matches the buffer.
        memcpy(record.data(), &total, 4);
        uint32_t measured[9 * 7];
        // 63 distinct values, rising from 900 to 1706.
        for (uint32_t k = 0; k < 9 * 7; ++k)
            measured[k] = 900 + 13 * k;
        ka_nvm_pdaf pdaf{};
        pdaf.pdaf_dlom_knots_width = 9;
        pdaf.pdaf_dlom_knots_heigth = 7;
        pdaf.pdaf_dlom_knots_frac_bits = 3;
        pdaf.dlom = measured;
        ka_nvm nvm{};
        nvm.pdaf_data_present = 1;
        nvm.pdaf = &pdaf;
        // The same record is parsed without and then with the measured grid. The casts give both
        // list elements one type, which the loop needs to deduce its range.
        for (const ka_nvm *with : {static_cast<const ka_nvm *>(nullptr), static_cast<const ka_nvm *>(&nvm)})
            if (ka_cmc_record_30 *r = ka_cmc_parse_record_30(nullptr, record.data(), with))
            {
                // An otherwise empty characterisation makes the walk visit record 30 alone.
                ka_cmc c{};
                c.record_30 = r;
                (void)WalkRecordForms(c);
                ka_cmc_free_record_30(r);
            }
    }
    memcpy(binary.data(), "ULOB", 4);
    ka_binary_data view{binary.data(), total};
    ka_ulo_binary_relocate(&view);
    return 0;
}
