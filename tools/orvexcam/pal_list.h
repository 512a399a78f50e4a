// A parameter-layer run over a kernel list, as the ISP-control layer makes it, for the host and the benchmark:
// the call-information record first, then one record per list entry, each laid out, given its enable byte and
// frame size, and computed by uuid.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_context.h"
#include "pal/kernels/ka_pal_drc.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstdint>
#include <memory>
#include <vector>

struct PalListRun
{
    std::unique_ptr<ka_pal_context> context;
    ka_isp_vyr_resolution_info resolution{};       // each entry's resolution info and history
    ka_isp_vyr_resolution_info statistics_image{}; // the statistics-image scalers': a quarter of the frame
    ka_cmc_color_filter_record cfa{};              // a 2x2 Bayer sensor, as run-information word 6
    std::unique_ptr<ka_drc_data_record> drc;       // flat grids and a straight tone curve, as word 2
    std::vector<ka_isp_vyr_run_kernels> list;
    std::vector<uint8_t> buffer; // the program-group buffer
    std::vector<int32_t> status; // per list entry
    uint32_t laid_out = 0;       // list records laid out by the last run
};

// A context at its defaults and a list of every kernel instance in catalogue order at width x height.
void PalListPrepare(PalListRun &run, int32_t width, int32_t height);
// One run into the run's buffer; false when a record did not fit it.
bool PalListRunOnce(PalListRun &run);
