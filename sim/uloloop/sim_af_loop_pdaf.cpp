/*
 * Builds one phase-detection grid per call: the lens's defocus is spread over the cells, packed
 * into a sensor record and decoded into the grid that the AF reads. Sensor, decoder context and
 * grid live in one object made on first use, and the returned pointer refers to storage that the
 * next call overwrites.
 */
#include "sim/uloloop/sim_af_loop_pdaf.h"

#include "ispctl/ka_isp_vyr_pdaf.h"

#include <vector>

namespace sim
{
AfLoop::PdafPath::PdafPath() : context(ka_isp_vyr_create(nullptr, &sensor.cmc, kPdafWidth, kPdafHeight, 1, 0))
{
}

AfLoop::PdafPath::~PdafPath()
{
    ka_isp_vyr_destroy(context);
}

const ka_ulo_af_pdaf_grid *AfLoop::PdafGrid()
{
    if (!pdaf_path_)
        pdaf_path_ = std::make_unique<PdafPath>();
    PdafPath &p = *pdaf_path_;
    // A context that could not be created is not tried again, because the path object already
    // exists by then.
    if (p.context == nullptr)
        return nullptr;
    // Every cell sees the scene's defocus; one cell in eleven looks at a textureless patch.
    const double defocus = lens.InFocusPosition() - lens.PositionAt(t_);
    std::vector<PdafCell> cells(kPdafCells);
    for (uint32_t k = 0; k < kPdafCells; ++k)
        cells[k] = {defocus, k % 11 == 0 ? 0.0 : light, false};
    PdafRecord record = GeneratePdafRecord(cells, p.sensor.gain, ++p.frame);
    const ka_binary_data data{record.buffer.data(), static_cast<uint32_t>(record.buffer.size())};
    ka_isp_vyr_pdaf_grid *grid = nullptr;
    if (ka_isp_vyr_convert_stats_105(p.context, &data, kPdafWidth, kPdafHeight, &grid) != ka_err_none)
        return nullptr;
    p.grid = {grid->width, grid->height, grid->shift, grid->confidence};
    return &p.grid;
}
void PlaceInfinityChart(SimLens &lens)
{
    lens.PlaceScene(10000.0);
    lens.SetTexture(0.1);
}
} // namespace sim
