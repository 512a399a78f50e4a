// Arbitrary phase-detection pixel records and colour-filter records, as a module's characterisation may carry
// them, into the layout analysis, the pixel positions and the colour-pattern tables: every result is one the
// operations document, and no entry past the record's own pixels is read (the entries sit at the end of a heap
// block of exactly their size).
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_dpc_patterns.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_paf_pattern.h"
#include "pal_dpc_fuzz.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    DpcRecordInput input;
    // A record that claims more pixels than are read carries none of them.
    ReadDpcRecord(in, input, 0);
    ka_cmc_pdaf_pixel_record &record = input.record;
    ka_isp_vyr_resolution_info &history = input.history;
    std::vector<uint8_t> &color_filter = input.color_filter;

    uint32_t desc[ka_pal_paf_desc_words] = {};
    const ka_err r = ka_pal_dpc_fill_paf_pattern(&history, &record, color_filter.data(), desc);
    if (r != 0 && r != 8 && r != 32 && r != 64)
    {
        std::abort();
    }
    if (r == 0 && desc[49] > 9)
    {
        std::abort();
    }
    uint32_t positions[ka_pal_paf_position_words];
    const ka_err p = ka_pal_dpc_fill_paf_positions(&history, &record, positions);
    if (p != 0 && p != 8 && p != 32)
    {
        std::abort();
    }

    const ka_pal_dpc_cell_offsets offsets = ka_pal_dpc_cell_offsets_of(&history);
    uint32_t pattern[16];
    std::vector<uint32_t> table(ka_pal_dpc_table_words);
    const ka_err t = ka_pal_dpc_select_pattern_table(offsets, color_filter.data(), pattern, table.data());
    if (t != 0 && t != 32)
    {
        std::abort();
    }

    ka_pal_exposure_input exposure;
    ka_pal_set_input_defaults(13749, &exposure);
    exposure.num_of_exposures = in.Take<uint8_t>() % 6;
    for (int32_t &time : exposure.exposure_times)
    {
        time = in.Take<int16_t>();
    }
    uint32_t defaults[ka_pal_dpc_default_words], gains[16], knots[4];
    int32_t values[3], slopes[3];
    std::fill(gains, gains + 16, 256u);
    const ka_err s = ka_pal_dpc_setup_2_0(&exposure, offsets, color_filter.data(), in.Take<uint8_t>() % 101, defaults,
                                          gains, table.data(), knots, values, slopes);
    if ((s & ~(ka_err_corrupted | ka_err_not_found)) != 0)
    {
        std::abort();
    }
    return 0;
}
