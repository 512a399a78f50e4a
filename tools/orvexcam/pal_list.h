// A parameter-layer run over a kernel list, as the ISP-control layer makes it, for the host and the benchmark:
// the call-information record first, then one record per list entry, each laid out, given its enable byte and
// frame size, and computed by uuid.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_context.h"
#include "pal/kernels/ka_pal_drc.h"
#include "ulo/cmc/ka_cmc_records.h"
#include "ulo/ka_ulo_results.h"
#include "ulo/tuning/ka_cmc.h"

#include <array>

#include <cstdint>
#include <memory>
#include <vector>

// The parsed characterisation of a module, freed with the run.
struct PalListCmcFree
{
    void operator()(ka_cmc *cmc) const;
};

struct PalListRun
{
    std::unique_ptr<ka_pal_context> context;
    ka_isp_vyr_resolution_info resolution{};       // each entry's resolution info and history
    ka_isp_vyr_resolution_info statistics_image{}; // the statistics-image scalers': a quarter of the frame
    ka_cmc_color_filter_record cfa{};              // a 2x2 Bayer 10-bit sensor, as run-information word 6
    std::unique_ptr<ka_drc_data_record> drc;       // flat grids and a straight tone curve, as word 2
    // The 3A shading results as run-information word 0: sixteen 16 x 12 gain tables, 10 fraction bits.
    ka_ulo_sa_output shading{};
    std::array<std::vector<uint16_t>, 16> shading_tables;
    std::array<uint8_t, 5> lsc_system_api{}; // lsc_1_2's system-API block: four grids
    // The I/O buffer terminals' system-API blobs (io_buffer, io_buffer_1_1): the structure's uuid, settings 0.
    std::vector<uint8_t> io_buffer_blobs[2];
    // The module's tuning binary and its characterisation, when loaded: the phase-detection layout (word 5), the
    // colour-filter record (word 6), the optics record (word 10) and the white-balance flag object (word 14).
    std::vector<uint8_t> tuning;
    ka_binary_data tuning_view{}; // the characterisation keeps this view's address
    std::unique_ptr<ka_cmc, PalListCmcFree> cmc;
    std::vector<ka_isp_vyr_run_kernels> list;
    std::vector<uint8_t> buffer; // the program-group buffer
    std::vector<int32_t> status; // per list entry
    uint32_t laid_out = 0;       // list records laid out by the last run
};

// A context at its defaults and a list of every kernel instance in catalogue order at width x height.
void PalListPrepare(PalListRun &run, int32_t width, int32_t height);
// Reads the module's tuning binary and hands its characterisation records to the run as the ISP-control run does;
// false, with the run unchanged, when the file is missing or is no tuning binary whose characterisation parses.
bool PalListLoadModule(PalListRun &run, const char *tuning_path);
// One run into the run's buffer; false when a record did not fit it.
bool PalListRunOnce(PalListRun &run);
