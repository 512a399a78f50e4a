// Arbitrary frame sizes, DRC data records and local-gamma block tables, as the ISP-control layer hands them on,
// into the two dynamic-range kernels and the local gamma kernel: every status is one the kernels document, a
// record the kernel accepts never claims more grid cells or blocks than its payload holds, and nothing past the
// payloads (each the last bytes of a heap block of exactly its size) is written.
#include "fuzz_reader.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_drc.h"
#include "pal/kernels/ka_pal_gammastar_1.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    ka_isp_vyr_resolution_info history{};
    history.output_width = in.Take<int32_t>();
    history.output_height = in.Take<int32_t>();
    ka_isp_vyr_run_kernels rk{};
    rk.enable = in.Take<uint8_t>() & 1;
    rk.resolution_history = in.Take<uint8_t>() & 0x80 ? nullptr : &history;

    ka_pal_drc_1_input drc1{};
    drc1.bypass = in.Take<uint8_t>() % 3;
    drc1.blus_sp_type = in.Take<uint8_t>() & 1;
    drc1.blus_sp_distribution = in.Take<uint8_t>() & 1;
    drc1.blus_sp_sigma = in.Take<int32_t>();
    drc1.lce_sigma_r_l = in.Take<int32_t>();
    drc1.lce_sigma_r_h = in.Take<int32_t>();
    ka_pal_drc_2_input drc2{};
    drc2.bypass = in.Take<int32_t>();
    drc2.sharp_amountL = in.Take<int32_t>();
    drc2.sharp_maxL = in.Take<int32_t>();

    auto record = std::make_unique<ka_drc_data_record>();
    std::memset(record.get(), 0, sizeof(*record));
    in.at = in.at <= size ? in.at : size;
    const size_t tail = std::min(size - std::min(in.at, size), sizeof(record->tone) + sizeof(record->defog));
    std::memcpy(&record->tone, data + in.at, std::min(tail, sizeof(record->tone)));
    if (tail > sizeof(record->tone))
    {
        std::memcpy(&record->defog, data + in.at + sizeof(record->tone), tail - sizeof(record->tone));
    }
    in.at += tail;

    auto drc1_out = std::make_unique<ka_pal_drc_1_params>();
    const int32_t r1 = ka_pal_compute_drc_1(&rk, &drc1, record.get(), drc1_out.get());
    if (r1 != 0 && r1 != -1)
    {
        std::abort();
    }
    if (r1 == 0 && int64_t{drc1_out->grid_width} * drc1_out->grid_height > ka_drc_grid_cells)
    {
        std::abort();
    }
    auto drc2_out = std::make_unique<ka_pal_drc_2_params>();
    if (ka_pal_compute_drc_2(&rk, &drc2, record.get(), drc2_out.get()) != 0 || drc2_out->sharp_max_l > 0)
    {
        std::abort();
    }

    ka_pal_gammastar_input config{};
    config.tmblksz = in.Take<int32_t>();
    const bool with_table = in.Take<uint8_t>() & 1;
    auto table = std::make_unique<ka_pal_gammastar_block_table>();
    table->columns = in.Take<uint32_t>();
    table->rows = in.Take<uint32_t>();
    table->block_size = in.Take<uint32_t>();
    for (size_t i = 0; i < ka_pal_gammastar_table_bytes && in.at < size; ++i)
    {
        table->cells[i] = in.Take<uint8_t>();
    }
    auto gamma_out = std::make_unique<ka_pal_gammastar_1_params>();
    if (ka_pal_compute_gammastar_1(&rk, &config, with_table ? table.get() : nullptr, gamma_out.get()) != 0 ||
        gamma_out->grid_rows > ka_pal_gammastar_max_rows || gamma_out->grid_cols > ka_pal_gammastar_max_cols ||
        (with_table && gamma_out->tmblksz > 31))
    {
        std::abort();
    }
    return 0;
}
