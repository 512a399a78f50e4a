// Arbitrary shading results of the 3A library (table sizes, fraction bits, colour order, which tables are there),
// frame sizes and colour-filter patterns into lsc_1_1, lsc_1_2, vyr_lsc and plexa. Every table and every payload
// sits at the end of a heap block of exactly its size, so neither a read past a table nor a write past a record
// goes unseen; every cell written holds a Q11 excess gain of 0..32767 or the bypass value 4096.
#include "fuzz_reader.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/ka_ulo_results.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    ka_ulo_sa_output sa{};
    sa.width = in.Take<uint8_t>();
    sa.height = in.Take<uint8_t>();
    sa.fraction_bits = in.Take<uint8_t>();
    const uint16_t code = in.Take<uint16_t>();
    sa.color_order = code & 0x1FF;
    const uint16_t present = in.Take<uint16_t>();
    // Widened before multiplying. The largest table is 255 x 255 = 65025 cells, and either side
    // may be zero.
    const size_t entries = size_t{sa.width} * sa.height;
    std::vector<std::unique_ptr<uint16_t[]>> tables(16);
    for (int k = 0; k < 16; ++k)
    {
        // Bit k decides whether table k exists; an absent one stays null from the zeroed
        // structure.
        if ((present >> k) & 1)
        {
            // An empty table still gets one element, so the kernels see a non-null pointer
            // together with a zero size.
            tables[k].reset(new uint16_t[entries == 0 ? 1 : entries]);
            const uint16_t base = in.Take<uint16_t>();
            for (size_t i = 0; i < entries; ++i)
            {
                // The cast wraps the sum at 65536: base 65000 with a byte of 100 at i = 6 gives
                // 65600, stored as 64. This puts steep jumps between neighbouring cells. Where i
                // is a multiple of 7 the cell equals the base, though a byte is still consumed.
                tables[k][i] = static_cast<uint16_t>(base + (i % 7) * in.Take<uint8_t>());
            }
            sa.grids[k] = tables[k].get();
        }
    }
    ka_isp_vyr_resolution_info history{};
    // Input and output sizes are equal, anything from 0 to 65535 on each side.
    history.input_width = history.output_width = in.Take<uint16_t>();
    history.input_height = history.output_height = in.Take<uint16_t>();
    std::vector<uint8_t> color_filter(40);
    for (uint32_t i = 18; i < 34; ++i)
    {
        // Only these sixteen bytes vary, each 0 or 1; the rest of the record stays zero.
        color_filter[i] = in.Take<uint8_t>() & 1;
    }
    ka_isp_vyr_run_kernels run{};
    run.enable = 1;
    run.resolution_history = &history;
    run.metadata[0] = in.Take<uint8_t>() & 1;
    ka_pal_lsc_1_1_input lsc;
    ka_pal_set_input_defaults(52383, &lsc);
    // Set after the defaults are loaded, as are the fields of the structures below, so that
    // loading them cannot undo it.
    lsc.bypass_compression = 0;
    ka_pal_sve_input merge;
    ka_pal_set_input_defaults(51557, &merge);
    merge.enable = in.Take<uint8_t>() & 1;
    ka_pal_exposure_input exposure;
    ka_pal_set_input_defaults(13749, &exposure);
    exposure.num_of_exposures = in.Take<uint8_t>() % 4;
    ka_pal_wb_gains_ccm_input wb;
    ka_pal_set_input_defaults(34710, &wb);

    const auto check_grids = [](const uint32_t *words, uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i)
        {
            // 0xEEEEEEEE is the fill put in before each kernel, so a cell the kernel left alone
            // passes. The comparison is unsigned, which makes a negative gain fail. The bypass
            // value 4096 needs no case of its own.
            if (words[i] > 32767 && words[i] != 0xEEEEEEEE)
            {
                std::abort();
            }
        }
    };
    {
        // Each kernel gets a fresh block in its own scope, exactly 262360 bytes here. Sharing one
        // larger buffer would hide a write past the smaller records.
        std::unique_ptr<uint32_t[]> payload(new uint32_t[262360 / 4]);
        std::memset(payload.get(), 0xEE, 262360);
        if (ka_pal_compute_lsc_1_1(&run, &lsc, &sa, &merge, &exposure, color_filter.data(), nullptr, payload.get()) !=
            0)
        {
            std::abort();
        }
        check_grids(payload.get(), 6, 65536);
    }
    {
        std::unique_ptr<uint32_t[]> payload(new uint32_t[262488 / 4]);
        std::memset(payload.get(), 0xEE, 262488);
        // The flag is narrowed into a byte of its own because lsc_1_2 takes it by address; it
        // matches the metadata of the same run.
        uint8_t single = static_cast<uint8_t>(run.metadata[0]);
        if (ka_pal_compute_lsc_1_2(&run, &sa, &merge, &exposure, color_filter.data(), nullptr, nullptr, nullptr,
                                   &single, payload.get()) != 0)
        {
            std::abort();
        }
        check_grids(payload.get(), 6, 65536);
    }
    {
        std::unique_ptr<uint32_t[]> payload(new uint32_t[262184 / 4]);
        std::memset(payload.get(), 0xEE, 262184);
        ka_pal_compute_vyr_lsc(&run, &sa, payload.get());
        check_grids(payload.get(), 6, 65536);
    }
    {
        std::unique_ptr<uint32_t[]> payload(new uint32_t[65576 / 4]);
        std::memset(payload.get(), 0xEE, 65576);
        // Either result is accepted, and the grid is checked after both: on -1 the cells must be
        // untouched or still in range. The grid here starts at word 9 and has 16384 cells, against
        // word 6 and 65536 for the other three.
        const int32_t r = ka_pal_compute_plexa(&run, &sa, &wb, &exposure, payload.get());
        if (r != 0 && r != -1)
        {
            std::abort();
        }
        check_grids(payload.get(), 9, 16384);
    }
    return 0;
}
