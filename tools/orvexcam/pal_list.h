// A parameter-layer run over a kernel list, as the ISP-control layer makes it, for the host and the benchmark:
// the call-information record first, then one record per list entry, each laid out, given its enable byte and
// frame size, and computed by uuid.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_context.h"
#include "pal/kernels/ka_pal_drc.h"
#include "ulo/cmc/ka_cmc_records.h"
#include "ulo/ka_ulo_results.h"

#include <array>

#include <cstdint>
#include <memory>
#include <vector>

struct PalListRun
{
    std::unique_ptr<ka_pal_context> context;
    ka_isp_vyr_resolution_info resolution{};       // each entry's resolution info and history
    ka_isp_vyr_resolution_info statistics_image{}; // the statistics-image scalers': a quarter of the frame
    // A 2x2 Bayer sensor, as run-information word 6: the colour-order description at its front, in the 36 bytes of
    // the characterisation's record so that every reader stays inside it.
    alignas(8) std::array<uint8_t, 36> cfa{};
    std::unique_ptr<ka_drc_data_record> drc; // flat grids and a straight tone curve, as word 2
    // The 3A shading results as run-information word 0: sixteen 16 x 12 gain tables, 10 fraction bits.
    ka_ulo_sa_output shading{};
    std::array<std::vector<uint16_t>, 16> shading_tables;
    std::array<uint8_t, 5> lsc_system_api{}; // lsc_1_2's system-API block: four grids
    std::vector<ka_isp_vyr_run_kernels> list;
    std::vector<uint8_t> buffer; // the program-group buffer
    std::vector<int32_t> status; // per list entry
    uint32_t laid_out = 0;       // list records laid out by the last run
};

// A context at its defaults and a list of every kernel instance in catalogue order at width x height.
void PalListPrepare(PalListRun &run, int32_t width, int32_t height);
// One run into the run's buffer; false when a record did not fit it.
bool PalListRunOnce(PalListRun &run);
