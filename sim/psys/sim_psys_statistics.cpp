#include "sim/psys/sim_psys_statistics.h"

#include "psys/psys_bytes.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_isp.h"
#include "sim/psys/sim_psys_manifests.h"
#include "sim/psys/sim_psys_params.h"
#include "sim/sensormodel/sim_parallel.h"
#include "sim/statsgen/sim_stats_cells.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace orvex::sim
{
namespace
{
using ka_qmz_bytes::load;
using ka_qmz_bytes::store;

// The units' output formats.
constexpr uint32_t kCellBytes = 8;         // white balance section 0, both focus sections
constexpr uint32_t kHistogramBytes = 8192; // eight histograms of 256 bins
constexpr uint32_t kCountTop = 0xFFFFFF;   // 24-bit histogram counts
constexpr uint32_t kWeightCells = 768;     // cells a fragment's weight section holds
constexpr uint32_t kWeightSection = 384;
constexpr uint32_t kMeanBits = 16, kPatternMeanBits = 8, kFilterBits = 16;
constexpr uint16_t kUnusedValue = 0xFFFF; // the fourth value of a focus section-1 cell
// Rows the frame is measured in at a time: a strip of a 4K frame, with the rows its focus pairs reach below it
// (one or two), stays in the core's cache while every unit measures its cells' parts in it.
constexpr uint32_t kStripRows = 32, kPairRows = 2;

// A section of a terminal's buffer, or null when it leaves the buffer or is shorter than `need`.
uint8_t *section_bytes(const PsysTerminalBuffer &t, const ka_qmz_param_section *section, uint32_t need)
{
    if (section == nullptr || t.memory == nullptr)
        return nullptr;
    const uint32_t offset = load<uint32_t>(section, 0), size = load<uint32_t>(section, 4);
    if (size < need || static_cast<uint64_t>(offset) + size > t.size)
        return nullptr;
    return t.memory + offset;
}

const PsysTerminalBuffer *terminal_at(const std::vector<PsysTerminalBuffer> &terminals, int32_t index, uint32_t type)
{
    if (index < 0 || static_cast<size_t>(index) >= terminals.size() || terminals[index].terminal == nullptr ||
        ka_qmz_terminal_get_type(terminals[index].terminal) != type)
        return nullptr;
    return &terminals[index];
}

// The kernel's first section of the cached-in terminal, at least `need` bytes.
const uint8_t *param_in(uint32_t group, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                        uint32_t need)
{
    uint32_t size = 0;
    const uint8_t *bytes = PsysParamIn(group, kernel, terminals, 0, &size);
    return bytes != nullptr && size >= need ? bytes : nullptr;
}

const uint8_t *program(uint32_t group, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                       uint32_t fragment, uint32_t section, uint32_t need)
{
    uint32_t size = 0;
    const uint8_t *bytes = PsysProgramSection(group, kernel, terminals, fragment, section, &size);
    return bytes != nullptr && size >= need ? bytes : nullptr;
}

uint32_t bits(uint32_t word, uint32_t low, uint32_t width)
{
    return (word >> low) & ((1u << width) - 1);
}

// A fragment's part of a grid as its program words give it: cells across and down, and the pixel offset of its
// first cell from the fragment's origin.
struct fragment_part
{
    uint32_t across = 0, down = 0;
    int64_t x_phase = 0, y_phase = 0;
};

// Pixels of cell (i, j) of a fragment's part.
::sim::CellRange cell_of(const ka_qmz_fragment_descriptor &fragment, const fragment_part &part, uint32_t i, uint32_t j,
                         uint32_t cell_width, uint32_t cell_height)
{
    const int64_t x = int64_t{fragment.x} + part.x_phase + int64_t{i} * cell_width;
    const int64_t y = int64_t{fragment.y} + part.y_phase + int64_t{j} * cell_height;
    const auto clamp = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX)); };
    return {clamp(x), clamp(x + cell_width), clamp(y), clamp(y + cell_height)};
}

void fragments_of(ka_qmz_terminal *input, const ::sim::RawFrame &frame, std::vector<ka_qmz_fragment_descriptor> &out)
{
    out.clear();
    const uint32_t count = input != nullptr ? ka_qmz_data_terminal_get_fragment_count(input) : 0;
    for (uint32_t f = 0; f < count; ++f)
        if (const ka_qmz_fragment_descriptor *d = ka_qmz_data_terminal_get_fragment(input, f))
            out.push_back(*d);
    // A command without fragment records covers the frame in one.
    if (out.empty())
    {
        ka_qmz_fragment_descriptor whole{};
        whole.width = static_cast<uint16_t>(frame.width);
        whole.height = static_cast<uint16_t>(frame.height);
        out.push_back(whole);
    }
}

// A spatial output terminal: its grid, its sections and the frame-grid rect of each fragment.
struct spatial_out
{
    const PsysTerminalBuffer *t = nullptr;
    uint32_t width = 0, height = 0;
    uint8_t *section[2] = {};
    uint32_t size[2] = {}, stride[2] = {};
};

bool spatial_of(uint32_t group, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals, spatial_out *out)
{
    out->t = terminal_at(terminals, PsysFindSpatialTerminal(group, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT, kernel),
                         KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT);
    if (out->t == nullptr || out->t->memory == nullptr)
        return false;
    out->width = KA_QMZ_LOAD(uint16_t, out->t->terminal, ka_qmz_spatial_param_terminal, dimension_a);
    out->height = KA_QMZ_LOAD(uint16_t, out->t->terminal, ka_qmz_spatial_param_terminal, dimension_b);
    for (uint32_t s = 0; s < 2; ++s)
    {
        const ka_qmz_spatial_section_entry *e = ka_qmz_process_group_get_terminal_info(out->t->terminal, s);
        if (e == nullptr)
            return false;
        const uint32_t offset = load<uint32_t>(e, 0), size = load<uint32_t>(e, 4);
        if (static_cast<uint64_t>(offset) + size > out->t->size)
            return false;
        out->section[s] = out->t->memory + offset;
        out->size[s] = size;
        out->stride[s] = load<uint32_t>(e, 8);
    }
    return out->width != 0 && out->height != 0;
}

// Cell (column, row) of a section, `bytes` long; null past the grid or the section.
uint8_t *cell_at(const spatial_out &s, uint32_t section, uint32_t column, uint32_t row, uint32_t bytes)
{
    if (column >= s.width || row >= s.height)
        return nullptr;
    const uint64_t at = static_cast<uint64_t>(row) * s.stride[section] + static_cast<uint64_t>(column) * bytes;
    return at + bytes <= s.size[section] ? s.section[section] + at : nullptr;
}

// The cells a command's units measure, all measured in one walk over the frame, and what came of them.
using cell_plan = PsysCellLists;

// The cells a grid unit planned: `count` of the plan's cells from `first` on.
struct grid_cells
{
    size_t first = 0, count = 0;
};

// Every cell a fragment's part owns in a spatial grid, fragment after fragment: its frame-grid rect places it, its
// program words give its first cell's pixel, `what` says what is measured of it. The cells are written back in the
// same order: a cell two fragments share takes the later one's values.
void plan_grid(const spatial_out &s, const std::vector<ka_qmz_fragment_descriptor> &fragments,
               const std::vector<fragment_part> &parts, uint32_t cell_width, uint32_t cell_height,
               const PsysCellMeasure &what, cell_plan &plan, grid_cells &out)
{
    out.first = plan.cells.size();
    out.count = 0;
    for (uint32_t f = 0; f < fragments.size(); ++f)
    {
        const void *rect = ka_qmz_process_group_get_terminal_entry(s.t->terminal, f);
        if (rect == nullptr)
            return;
        const uint32_t column = load<uint16_t>(rect, 0), row = load<uint16_t>(rect, 2);
        const uint32_t across = std::min<uint32_t>(load<uint16_t>(rect, 4), parts[f].across);
        const uint32_t down = std::min<uint32_t>(load<uint16_t>(rect, 6), parts[f].down);
        for (uint32_t j = 0; j < down; ++j)
            for (uint32_t i = 0; i < across; ++i)
            {
                PsysCellMeasure m = what;
                m.cell = cell_of(fragments[f], parts[f], i, j, cell_width, cell_height);
                plan.cells.push_back(m);
                plan.placed.emplace_back(column + i, row + j);
                ++out.count;
            }
    }
}

// Calls write(column, row, result) for each cell a grid unit planned, in the order planned.
template <typename Write> void write_grid(const grid_cells &cells, const cell_plan &plan, Write write)
{
    for (size_t k = cells.first; k < cells.first + cells.count; ++k)
        write(plan.placed[k].first, plan.placed[k].second, plan.results[k]);
}

// The program words of a fragment: cells across (`across_bits` wide at bit 0) and down (at bit 8), phases as
// two 14-bit values of word 1.
fragment_part part_of(const uint8_t *words, uint32_t across_bits, uint32_t down_bits)
{
    if (words == nullptr)
        return {};
    const uint32_t w0 = load<uint32_t>(words, 0), w1 = load<uint32_t>(words, 4);
    const auto signed_14 = [](uint32_t v) { return static_cast<int32_t>(v << 18) >> 18; };
    return {bits(w0, 0, across_bits), bits(w0, 8, down_bits), signed_14(bits(w1, 0, 14)), signed_14(bits(w1, 16, 14))};
}

// A grid unit's configuration as the host wrote it: enabled (the bit of param-in word 0), its cell size (word 1)
// and spatial terminal, and each fragment's part (`across_bits`/`down_bits` wide counts in program word 0).
struct grid_unit
{
    const uint8_t *config = nullptr;
    spatial_out s;
    uint32_t cell_width = 0, cell_height = 0;
    std::vector<fragment_part> parts;
};

bool grid_unit_of(uint32_t group, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                  uint32_t config_size, uint32_t enable_bit, uint32_t across_bits, uint32_t down_bits, size_t fragments,
                  grid_unit *unit)
{
    unit->parts.clear();
    unit->config = param_in(group, kernel, terminals, config_size);
    if (unit->config == nullptr || bits(load<uint32_t>(unit->config, 0), enable_bit, 1) == 0 ||
        !spatial_of(group, kernel, terminals, &unit->s))
        return false;
    const uint32_t w1 = load<uint32_t>(unit->config, 4);
    unit->cell_width = 1u << bits(w1, 0, 4);
    unit->cell_height = 1u << bits(w1, 8, 4);
    for (uint32_t f = 0; f < fragments; ++f)
        unit->parts.push_back(part_of(program(group, kernel, terminals, f, 0, 12), across_bits, down_bits));
    return true;
}

// The white-balance unit's grid, planned.
struct awb_unit
{
    grid_unit unit;
    bool pattern = false;
    grid_cells cells;
};

bool plan_awb(uint32_t group, uint32_t kernel, const std::vector<ka_qmz_fragment_descriptor> &fragments,
              const std::vector<PsysTerminalBuffer> &terminals, cell_plan &plan, awb_unit &awb)
{
    if (!grid_unit_of(group, kernel, terminals, 48, 0, 7, 7, fragments.size(), &awb.unit))
        return false;
    awb.pattern = bits(load<uint32_t>(awb.unit.config, 0), 24, 1) != 0;
    PsysCellMeasure what;
    what.mean_bits = awb.pattern ? kPatternMeanBits : kMeanBits;
    plan_grid(awb.unit.s, fragments, awb.unit.parts, awb.unit.cell_width, awb.unit.cell_height, what, plan, awb.cells);
    return true;
}

void write_awb(const awb_unit &awb, const cell_plan &plan, PsysStatistics *kept)
{
    const spatial_out &s = awb.unit.s;
    const bool pattern = awb.pattern;
    ::sim::GeneratedStats &g = kept->values;
    g.rgbs_width = s.width;
    g.rgbs_height = s.height;
    const size_t cells = static_cast<size_t>(s.width) * s.height;
    for (auto &p : g.rgbs_planes)
        p.assign(cells, 0);
    g.saturated.assign(cells, 0);
    write_grid(awb.cells, plan, [&](uint32_t column, uint32_t row, const PsysCellResult &cell) {
        const ::sim::CellMeans &m = cell.means;
        uint8_t *values = cell_at(s, 0, column, row, kCellBytes);
        uint8_t *count = cell_at(s, 1, column, row, 1);
        if (values == nullptr || count == nullptr)
            return;
        const size_t n = static_cast<size_t>(row) * s.width + column;
        for (uint32_t p = 0; p < (pattern ? 8u : 4u); ++p)
        {
            if (pattern)
                values[p] = static_cast<uint8_t>(m.planes[p]);
            else
                store<uint16_t>(values, 2 * p, static_cast<uint16_t>(m.planes[p]));
            g.rgbs_planes[p][n] = m.planes[p];
        }
        *count = static_cast<uint8_t>(std::min<uint32_t>(m.saturated, 255));
        g.saturated[n] = *count;
    });
    kept->awb = true;
    kept->awb_pattern = pattern;
}

// The focus unit's grid, planned.
struct af_unit
{
    grid_unit unit;
    grid_cells cells;
};

bool plan_af(uint32_t group, uint32_t kernel, const std::vector<ka_qmz_fragment_descriptor> &fragments,
             const std::vector<PsysTerminalBuffer> &terminals, cell_plan &plan, af_unit &af)
{
    if (!grid_unit_of(group, kernel, terminals, 56, 8, 6, 5, fragments.size(), &af.unit))
        return false;
    // A cell's filter responses and means.
    PsysCellMeasure what;
    what.mean_bits = kMeanBits;
    what.filter_bits = kFilterBits;
    plan_grid(af.unit.s, fragments, af.unit.parts, af.unit.cell_width, af.unit.cell_height, what, plan, af.cells);
    return true;
}

void write_af(const af_unit &af, const cell_plan &plan, PsysStatistics *kept)
{
    const spatial_out &s = af.unit.s;
    ::sim::GeneratedStats &g = kept->values;
    g.af_width = s.width;
    g.af_height = s.height;
    const size_t cells = static_cast<size_t>(s.width) * s.height;
    for (int i = 0; i < 2; ++i)
    {
        g.filter_eighth[i].assign(cells, 0);
        g.filter_full[i].assign(cells, 0);
        g.filter_exact[i].assign(cells, 0);
    }
    for (auto &c : kept->af_colour)
        c.assign(cells, 0);
    write_grid(af.cells, plan, [&](uint32_t column, uint32_t row, const PsysCellResult &cell) {
        uint8_t *responses = cell_at(s, 0, column, row, kCellBytes);
        uint8_t *colours = cell_at(s, 1, column, row, kCellBytes);
        if (responses == nullptr || colours == nullptr)
            return;
        const ::sim::CellFilters &m = cell.filters;
        const ::sim::CellMeans &means = cell.means;
        const size_t n = static_cast<size_t>(row) * s.width + column;
        const uint32_t values[4] = {m.eighth[0], m.eighth[1], m.full[0], m.full[1]};
        for (uint32_t v = 0; v < 4; ++v)
            store<uint16_t>(responses, 2 * v, static_cast<uint16_t>(values[v]));
        for (uint32_t v = 0; v < 3; ++v)
        {
            store<uint16_t>(colours, 2 * v, static_cast<uint16_t>(means.planes[v]));
            kept->af_colour[v][n] = means.planes[v];
        }
        store<uint16_t>(colours, 6, kUnusedValue);
        for (int i = 0; i < 2; ++i)
        {
            g.filter_eighth[i][n] = m.eighth[i];
            g.filter_full[i][n] = m.full[i];
            g.filter_exact[i][n] = m.exact[i];
        }
    });
    kept->af = true;
}

// Each fragment's histograms of its cells, each pixel counted with its cell's weight, into its cached output
// section; the kept histograms are the sum over the fragments, as the host adds them up. Planned: each fragment's
// section and the plan's tables its cells count into.
struct ae_unit
{
    std::vector<std::pair<uint8_t *, uint32_t>> sections;
};

bool plan_ae(uint32_t group, uint32_t kernel, const std::vector<ka_qmz_fragment_descriptor> &fragments,
             const std::vector<PsysTerminalBuffer> &terminals, cell_plan &plan, ae_unit &ae)
{
    ae.sections.clear();
    const uint8_t *config = param_in(group, kernel, terminals, kPsysAeConfigBytes);
    const PsysKernelSections out = PsysFindKernelSections(group, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, kernel);
    const PsysTerminalBuffer *t = terminal_at(terminals, out.terminal, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT);
    PsysAeGrid grid;
    if (config == nullptr || !PsysAeGridOf(config, &grid) || t == nullptr)
        return false;
    for (uint32_t f = 0; f < fragments.size(); ++f)
    {
        uint8_t *section = section_bytes(*t, ka_qmz_sliced_terminal_get_section(t->terminal, f, out.first, out.placed),
                                         kHistogramBytes);
        const uint8_t *words = program(group, kernel, terminals, f, 0, 12);
        const uint8_t *weights = program(group, kernel, terminals, f, 1, kWeightSection);
        if (section == nullptr || words == nullptr || weights == nullptr)
            continue;
        const uint32_t w0 = load<uint32_t>(words, 0);
        const uint32_t across = bits(w0, 0, 6), down = bits(w0, 8, 5);
        const auto x_phase = static_cast<int16_t>(load<uint16_t>(words, 4));
        const auto y_phase = static_cast<int16_t>(load<uint16_t>(words, 6));
        const uint32_t table = static_cast<uint32_t>(plan.tables.size());
        plan.tables.emplace_back();
        ae.sections.emplace_back(section, table);
        // A cell of weight 0 adds nothing.
        const size_t cells = std::min<size_t>(static_cast<size_t>(across) * down, kWeightCells);
        for (size_t k = 0; k < cells; ++k)
        {
            PsysCellMeasure m;
            m.weight = bits(load<uint32_t>(weights, 4 * (k / 8)), 4 * (k % 8), 4);
            m.table = table;
            m.cell = PsysAeCell(grid, fragments[f], x_phase, y_phase, static_cast<uint32_t>(k % across),
                                static_cast<uint32_t>(k / across));
            if (m.weight != 0)
            {
                plan.cells.push_back(m);
                plan.placed.emplace_back(0, 0);
            }
        }
    }
    return true;
}

void write_ae(const ae_unit &ae, const cell_plan &plan, PsysStatistics *kept)
{
    ::sim::HistogramTables &sum = kept->values.histograms;
    for (auto &table : sum)
        table.fill(0);
    for (const auto &[section, table] : ae.sections)
    {
        const ::sim::HistogramTables &tables = plan.tables[table];
        for (uint32_t h = 0; h < 8; ++h)
            for (uint32_t b = 0; b < 256; ++b)
            {
                const uint32_t count = std::min(tables[h][b], kCountTop);
                store<uint32_t>(section, 1024 * h + 4 * b, count);
                sum[h][b] += count;
            }
    }
    kept->ae = true;
}
} // namespace

const uint8_t *PsysParamIn(uint32_t group_id, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                           uint32_t section, uint32_t *size)
{
    *size = 0;
    const PsysKernelSections at = PsysFindKernelSections(group_id, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, kernel);
    const PsysTerminalBuffer *t = terminal_at(terminals, at.terminal, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN);
    if (t == nullptr || section >= UINT32_MAX - at.first)
        return nullptr;
    const ka_qmz_param_section *entry = ka_qmz_param_terminal_get_section(t->terminal, at.first + section);
    uint8_t *bytes = section_bytes(*t, entry, 0);
    if (bytes != nullptr)
        *size = load<uint32_t>(entry, 4);
    return bytes;
}

const uint8_t *PsysProgramSection(uint32_t group_id, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                                  uint32_t fragment, uint32_t section, uint32_t *size)
{
    *size = 0;
    const PsysKernelSections at = PsysFindKernelSections(group_id, KA_QMZ_TERMINAL_TYPE_PROGRAM, kernel);
    const PsysTerminalBuffer *t = terminal_at(terminals, at.terminal, KA_QMZ_TERMINAL_TYPE_PROGRAM);
    if (t == nullptr || section >= UINT32_MAX - at.first)
        return nullptr;
    const ka_qmz_param_section *first =
        ka_qmz_spatial_terminal_get_section(t->terminal, 0, at.first + section, at.placed);
    if (first == nullptr || t->memory == nullptr)
        return nullptr;
    const uint64_t stride = KA_QMZ_LOAD(uint32_t, t->terminal, ka_qmz_program_terminal, payload_size);
    const uint64_t offset = load<uint32_t>(first, 0) + stride * fragment;
    const uint32_t bytes = load<uint32_t>(first, 4);
    if (offset + bytes > t->size)
        return nullptr;
    *size = bytes;
    return t->memory + offset;
}

bool PsysSpatialIn(uint32_t group_id, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                   PsysShadingGrid *grid)
{
    *grid = {};
    const PsysTerminalBuffer *t =
        terminal_at(terminals, PsysFindSpatialTerminal(group_id, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, kernel),
                    KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN);
    if (t == nullptr || t->memory == nullptr)
        return false;
    const ka_qmz_spatial_section_entry *e = ka_qmz_process_group_get_terminal_info(t->terminal, 0);
    if (e == nullptr)
        return false;
    const uint32_t offset = load<uint32_t>(e, 0), size = load<uint32_t>(e, 4);
    if (static_cast<uint64_t>(offset) + size > t->size)
        return false;
    grid->bytes = t->memory + offset;
    grid->size = size;
    grid->stride = load<uint32_t>(e, 8);
    grid->width = KA_QMZ_LOAD(uint16_t, t->terminal, ka_qmz_spatial_param_terminal, dimension_a);
    grid->height = KA_QMZ_LOAD(uint16_t, t->terminal, ka_qmz_spatial_param_terminal, dimension_b);
    return true;
}

uint32_t PsysAeColumnPixels(uint32_t sensor_mode, const std::array<uint8_t, 16> &channel_map)
{
    if (sensor_mode == 1)
        return 4;
    if (sensor_mode != 2)
        return 0;
    // A 4 x 4 pattern takes a pair per column only where each row's four columns are four channels and the lower two
    // rows repeat the upper two; otherwise its channels repeat after a pair, as a 2 x 2 pattern's do.
    const auto *map = channel_map.data();
    const bool four_across = map[0] != map[2] || map[1] != map[3] || map[4] != map[6] || map[5] != map[7];
    const bool rows_repeat = std::equal(map, map + 8, map + 8);
    return four_across && rows_repeat ? 2 : 4;
}

bool PsysAeGridOf(const uint8_t *config, PsysAeGrid *grid)
{
    *grid = {};
    const uint32_t w0 = load<uint32_t>(config, 0), w1 = load<uint32_t>(config, 4);
    if (bits(w0, 0, 1) == 0)
        return false;
    // The channel map, four 3-bit entries to a word, a byte apart.
    std::array<uint8_t, 16> map{};
    for (uint32_t k = 0; k < map.size(); ++k)
        map[k] = static_cast<uint8_t>(bits(load<uint32_t>(config, 8 + 4 * (k / 4)), 8 * (k % 4), 3));
    const uint32_t column = PsysAeColumnPixels(bits(w0, 16, 2), map);
    if (column == 0)
        return false;
    grid->column_pixels = column;
    grid->cell_width = column << bits(w1, 0, 4);
    grid->cell_height = 1u << bits(w1, 8, 4);
    return true;
}

::sim::CellRange PsysAeCell(const PsysAeGrid &grid, const ka_qmz_fragment_descriptor &fragment, int16_t x_phase,
                            int16_t y_phase, uint32_t column, uint32_t row)
{
    const fragment_part part{0, 0, int64_t{x_phase} * grid.column_pixels, y_phase};
    return cell_of(fragment, part, column, row, grid.cell_width, grid.cell_height);
}

void PsysRawFrameOf(const uint16_t *samples, uint32_t width, uint32_t height, uint32_t stride, uint32_t red_site,
                    ::sim::RawFrame *frame)
{
    ::sim::RawFrame &f = *frame;
    f.width = width;
    f.height = height;
    f.bits = 10;
    f.black = ::sim::kBlackLevel;
    f.white = ::sim::kWhiteLevel;
    // The 2 x 2 block tiled over the 4 x 4 pattern: red, blue opposite it, the green on red's row first.
    const uint32_t blue_site = 3 - red_site;
    for (uint32_t p = 0; p < 16; ++p)
    {
        const uint32_t site = (p / 4 % 2) * 2 + p % 2;
        const bool red_row = site / 2 == red_site / 2;
        f.layout.kind[p] = site == red_site    ? ::sim::PixelKind::Red
                           : site == blue_site ? ::sim::PixelKind::Blue
                                               : ::sim::PixelKind::Green;
        f.layout.plane[p] = static_cast<uint8_t>(site == red_site ? 1 : site == blue_site ? 2 : red_row ? 0 : 3);
        f.layout.sensitivity[p] = 1.0;
    }
    // Rows packed one after the other are read where they are; others are copied so.
    if (stride == 2u * width)
    {
        std::vector<uint16_t>().swap(f.pixels);
        f.borrowed = samples;
        return;
    }
    f.borrowed = nullptr;
    f.pixels.resize(static_cast<size_t>(width) * height);
    // In bands, as the unit reads a large frame.
    ::sim::ForRows(width, height, kPsysBands, [&](uint32_t y0, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y)
            std::memcpy(f.pixels.data() + static_cast<size_t>(y) * width,
                        reinterpret_cast<const uint8_t *>(samples) + static_cast<size_t>(y) * stride, 2u * width);
    });
}

namespace
{
// The unit writes each cell's eleven costs as 16-bit values: value k of cell c of a row at 64 (k / 2) + 4c + 2 (k mod
// 2), six 64-byte planes per row. Each fragment adds the costs of the cells whose centre it holds.
constexpr uint32_t kPdafValues = 11, kPdafPlane = 64, kPdafRowBytes = 6 * kPdafPlane, kPdafCellsAcross = 16;

void write_pdaf(uint32_t group, const PsysStatisticsKernels &units, const ::sim::RawFrame &frame,
                const std::vector<ka_qmz_fragment_descriptor> &fragments,
                const std::vector<PsysTerminalBuffer> &terminals, PsysStatistics *kept, uint64_t fingerprint)
{
    const uint8_t *config = param_in(group, units.pdaf_config, terminals, 28);
    if (config == nullptr || bits(load<uint32_t>(config, 0), 0, 1) == 0)
        return;
    const PsysTerminalBuffer *t =
        terminal_at(terminals, PsysFindSpatialTerminal(group, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT, units.pdaf),
                    KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT);
    if (t == nullptr || t->memory == nullptr)
        return;
    const uint32_t width = KA_QMZ_LOAD(uint16_t, t->terminal, ka_qmz_spatial_param_terminal, dimension_a);
    const uint32_t height = KA_QMZ_LOAD(uint16_t, t->terminal, ka_qmz_spatial_param_terminal, dimension_b);
    const ka_qmz_spatial_section_entry *e = ka_qmz_process_group_get_terminal_info(t->terminal, 0);
    if (e == nullptr || width == 0 || height == 0 || width > kPdafCellsAcross || width * height > ::sim::kPdafCells)
        return;
    const uint32_t offset = load<uint32_t>(e, 0), size = load<uint32_t>(e, 4), stride = load<uint32_t>(e, 8);
    if (static_cast<uint64_t>(offset) + size > t->size || stride < kPdafRowBytes ||
        static_cast<uint64_t>(stride) * (height - 1) + kPdafRowBytes > size)
        return;
    uint8_t *section = t->memory + offset;
    std::memset(section, 0, size);
    // The generator's record holds a 16 x 12 grid; the unit's grid takes its first rows and columns.
    // A frame the driver noted has its own noise, as every exposure has; the fixed scene keeps the group's.
    uint32_t seed = group;
    kept->pdaf_record = ::sim::GeneratePdafRecord(PsysPdafCellsOf(frame, &seed, fingerprint), kPsysPdafGain, seed);
    const uint8_t *costs = kept->pdaf_record.buffer.data() + 8;
    // A cell belongs to the last fragment that starts at or before its centre (fragments overlap at their seams).
    const uint32_t cell_width = std::max<uint32_t>(frame.width / width, 1);
    const auto owner = [&](uint32_t centre) {
        size_t found = 0;
        for (size_t f = 0; f < fragments.size(); ++f)
            if (fragments[f].x <= centre && fragments[f].x >= fragments[found].x)
                found = f;
        return found;
    };
    for (size_t f = 0; f < fragments.size(); ++f)
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t c = 0; c < width; ++c)
            {
                if (owner(c * cell_width + cell_width / 2) != f)
                    continue;
                const uint8_t *cell = costs + 44 * (::sim::kPdafWidth * row + c);
                uint8_t *at = section + static_cast<uint64_t>(row) * stride;
                for (uint32_t k = 0; k < kPdafValues; ++k)
                {
                    uint8_t *value = at + kPdafPlane * (k / 2) + 4 * c + 2 * (k % 2);
                    const uint32_t sum = load<uint16_t>(value, 0) + load<uint32_t>(cell, 4 * k);
                    store<uint16_t>(value, 0, static_cast<uint16_t>(std::min<uint32_t>(sum, 0xFFFF)));
                }
            }
    kept->pdaf = true;
}
// Empties the statistics of the command before as a fresh record would be, but hands the vectors' storage on:
// each unit that runs refills its own vectors to the same sizes frame after frame.
void reset_keeping_storage(PsysStatistics &kept)
{
    PsysStatistics fresh;
    const auto keep = [](auto &from, auto &to) {
        from.clear();
        std::swap(from, to);
    };
    ::sim::GeneratedStats &g = kept.values, &f = fresh.values;
    keep(g.buffer, f.buffer);
    keep(g.records, f.records);
    for (size_t p = 0; p < g.rgbs_planes.size(); ++p)
        keep(g.rgbs_planes[p], f.rgbs_planes[p]);
    keep(g.saturated, f.saturated);
    for (int i = 0; i < 2; ++i)
    {
        keep(g.filter_eighth[i], f.filter_eighth[i]);
        keep(g.filter_full[i], f.filter_full[i]);
        keep(g.filter_exact[i], f.filter_exact[i]);
    }
    for (size_t r = 0; r < g.regions.size(); ++r)
        keep(g.regions[r], f.regions[r]);
    for (size_t c = 0; c < kept.af_colour.size(); ++c)
        keep(kept.af_colour[c], fresh.af_colour[c]);
    kept = std::move(fresh);
}
} // namespace

std::vector<::sim::PdafCell> PsysPdafScene()
{
    std::vector<::sim::PdafCell> cells(::sim::kPdafCells);
    for (uint32_t k = 0; k < ::sim::kPdafCells; ++k)
    {
        const uint32_t column = k % ::sim::kPdafWidth, row = k / ::sim::kPdafWidth;
        const bool near = column >= 6 && column < 10 && row >= 4 && row < 8;
        cells[k].defocus = near ? 800.0 : -200.0;
        cells[k].texture = row == 0 ? 0.0 : 1.0;
        cells[k].repeated = row == 11 && column == 0;
    }
    return cells;
}

std::vector<::sim::PdafCell> PsysPdafCellsOf(const ::sim::RawFrame &frame, uint32_t *seed, uint64_t of)
{
    std::vector<float> defocus;
    const uint64_t fingerprint =
        of != 0         ? of
        : frame.Whole() ? ::sim::RawFingerprint(frame.Samples(), frame.width, frame.height, 2u * frame.width)
                        : 0;
    if (fingerprint == 0 || !::sim::FrameExchange::Instance().Phase(fingerprint, &defocus) ||
        defocus.size() != ::sim::kPdafCells)
        return PsysPdafScene();
    *seed = static_cast<uint32_t>(fingerprint ^ (fingerprint >> 32));
    std::vector<::sim::PdafCell> cells(::sim::kPdafCells);
    for (uint32_t k = 0; k < ::sim::kPdafCells; ++k)
        cells[k].defocus = defocus[k];
    return cells;
}

bool PsysStatisticsEnabled(uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals)
{
    const PsysStatisticsKernels *units = PsysFindStatisticsKernels(group_id);
    if (units == nullptr)
        return false;
    const auto enabled = [&](uint32_t kernel, uint32_t size, uint32_t bit) {
        const uint8_t *config = param_in(group_id, kernel, terminals, size);
        return config != nullptr && bits(load<uint32_t>(config, 0), bit, 1) != 0;
    };
    return enabled(units->awb, 48, 0) || enabled(units->af, 56, 8) || enabled(units->ae, 32, 0) ||
           enabled(units->pdaf_config, 28, 0);
}

bool PsysMeasureCells(const ::sim::RawFrame &frame, const PsysStatisticsShading *shading, PsysCellLists *lists,
                      uint32_t bands)
{
    const std::vector<PsysCellMeasure> &cells = lists->cells;
    std::vector<PsysCellResult> *results = &lists->results;
    std::vector<::sim::HistogramTables> *tables = &lists->tables;
    const size_t n = cells.size();
    results->assign(n, {});
    for (auto &t : *tables)
        for (auto &h : t)
            h.fill(0);
    const uint32_t width = frame.width, height = frame.height;
    if (!frame.Whole())
        return false;
    ::sim::IspBlackLevel levels;
    levels.black.fill(static_cast<float>(frame.black));
    levels.white = static_cast<float>(frame.white);
    // The shading as the host gave it, or none when it cannot be applied to the frame (the frame then measured as it
    // came): made ready once for every band's strips.
    ::sim::IspShadingRows ready;
    const bool shaded = shading != nullptr && shading->shading != nullptr &&
                        ready.Prepare(*shading->shading, levels, shading->red_site, width, height);
    if (n == 0)
        return shaded;
    std::vector<::sim::CellRange> &clipped = lists->clipped;
    std::vector<::sim::CellSums> &sums = lists->sums;
    clipped.resize(n);
    // The rows the cells cover (a window of the frame, it may be): the bands split those.
    uint32_t top = height, bottom = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const ::sim::CellRange c = clipped[i] = ::sim::ClipCell(frame, cells[i].cell);
        if (c.x0 < c.x1 && c.y0 < c.y1)
        {
            top = std::min(top, c.y0);
            bottom = std::max(bottom, c.y1);
        }
    }
    sums.assign(n, {});
    std::mutex adding;
    // The bands start on rows no cell crosses where the cells leave some near where the rows would be split evenly:
    // a band's last cells then end where the next band's first start, and two bands shade no rows twice but the one or
    // two below a band that its last focus pairs reach.
    const uint32_t rows_covered = bottom > top ? bottom - top : 0;
    std::vector<int32_t> crossed(static_cast<size_t>(rows_covered) + 1, 0);
    for (const ::sim::CellRange &c : clipped)
        if (c.x0 < c.x1 && c.y0 + 1 < c.y1)
        {
            ++crossed[c.y0 + 1 - top];
            --crossed[c.y1 - top];
        }
    for (size_t r = 1; r < crossed.size(); ++r)
        crossed[r] += crossed[r - 1];
    // The row no cell crosses nearest to `r` (the lower of two as near), or r itself where every row near it is
    // crossed: a band's rows are then split where they would have been.
    const auto band_edge = [&](uint32_t r) {
        const uint32_t reach = rows_covered / (2 * std::max(bands, 1u));
        for (uint32_t d = 0; d <= reach; ++d)
        {
            if (d <= r && crossed[r - d] == 0)
                return r - d;
            if (r + d <= rows_covered && crossed[r + d] == 0)
                return r + d;
        }
        return r;
    };
    // Each band measures the cells that start in its rows, strip by strip down to the last of their rows (past the
    // band's end where they reach into the next): no cell is measured on two threads. Each band counts histograms
    // into tables of its own, added up once it is done (sums of integers: the same in any order).
    ::sim::ForRows(width, rows_covered, bands, [&](uint32_t from, uint32_t to) {
        const uint32_t r0 = top + band_edge(from), r1 = top + band_edge(to);
        std::vector<uint32_t> owned, active;
        uint32_t end = r1;
        for (uint32_t i = 0; i < n; ++i)
        {
            const ::sim::CellRange &c = clipped[i];
            if (c.x0 < c.x1 && c.y0 < c.y1 && c.y0 >= r0 && c.y0 < r1)
            {
                owned.push_back(i);
                end = std::max(end, c.y1);
            }
        }
        if (owned.empty())
            return;
        std::stable_sort(owned.begin(), owned.end(),
                         [&](uint32_t a, uint32_t b) { return clipped[a].y0 < clipped[b].y0; });
        std::vector<::sim::HistogramCounts> band(tables->size());
        // The shaded rows [strip_first, strip_end) of the strip before, whose last rows the next strip starts with:
        // in storage the lists keep from command to command.
        std::vector<uint16_t> strip, next_strip;
        {
            std::lock_guard<std::mutex> lock(adding);
            for (std::vector<uint16_t> *take : {&strip, &next_strip})
                if (!lists->strips.empty())
                {
                    take->swap(lists->strips.back());
                    lists->strips.pop_back();
                }
        }
        uint32_t strip_first = 0, strip_end = 0;
        std::vector<::sim::CellPart> averaged, filtered;
        // Each table's histogram parts of the strip, counted together.
        std::vector<std::vector<::sim::HistogramPart>> counted(band.size());
        size_t next = 0;
        for (uint32_t a = clipped[owned[0]].y0; a < end;)
        {
            // Rows no cell of the band covers are skipped.
            if (active.empty())
            {
                if (next == owned.size())
                    break;
                a = std::max(a, clipped[owned[next]].y0);
            }
            const uint32_t b = std::min(end, a + kStripRows);
            // The strip's rows and those its focus pairs reach below it: shaded in quads, from the frame's samples.
            const uint32_t reach = std::min(height, b + kPairRows);
            ::sim::RawRows rows{&frame, frame.Samples() + static_cast<size_t>(a) * width, a, reach};
            if (shaded)
            {
                const uint32_t lo = a & ~1u, hi = std::min(height, (reach + 1) & ~1u);
                next_strip.resize(static_cast<size_t>(hi - lo) * width);
                // Rows the strip before shaded are taken from it.
                uint32_t from = lo;
                if (lo >= strip_first && lo < strip_end)
                {
                    from = std::min(hi, strip_end);
                    std::memcpy(next_strip.data(), strip.data() + static_cast<size_t>(lo - strip_first) * width,
                                static_cast<size_t>(from - lo) * width * sizeof(uint16_t));
                }
                ready.Shade(frame.Samples(), from, hi, next_strip.data() + static_cast<size_t>(from - lo) * width);
                strip.swap(next_strip);
                strip_first = lo;
                strip_end = hi;
                rows = {&frame, strip.data(), lo, hi};
            }
            while (next < owned.size() && clipped[owned[next]].y0 < b)
                active.push_back(owned[next++]);
            averaged.clear();
            filtered.clear();
            for (auto &parts : counted)
                parts.clear();
            for (const uint32_t i : active)
            {
                ::sim::CellRange part = clipped[i];
                part.y0 = std::max(part.y0, a);
                part.y1 = std::min(part.y1, b);
                const PsysCellMeasure &m = cells[i];
                if (m.mean_bits != 0)
                    averaged.push_back({part, &sums[i]});
                if (m.filter_bits != 0)
                    filtered.push_back({part, &sums[i]});
                if (m.weight != 0 && m.table < band.size())
                    counted[m.table].push_back({part, m.weight});
            }
            for (size_t t = 0; t < counted.size(); ++t)
                ::sim::AddCellHistograms(rows, counted[t].data(), counted[t].size(), band[t]);
            // The strip's cells together: the colour and focus grids' means share the pixels they both hold,
            // neighbouring focus cells their rows' responses.
            ::sim::AddMeanSums(rows, averaged.data(), averaged.size());
            ::sim::AddFilterSums(rows, filtered.data(), filtered.size());
            active.erase(std::remove_if(active.begin(), active.end(), [&](uint32_t i) { return clipped[i].y1 <= b; }),
                         active.end());
            a = b;
        }
        std::lock_guard<std::mutex> lock(adding);
        lists->strips.push_back(std::move(strip));
        lists->strips.push_back(std::move(next_strip));
        for (size_t t = 0; t < band.size(); ++t)
            ::sim::AddHistogramCounts(band[t], (*tables)[t]);
    });
    for (size_t i = 0; i < n; ++i)
    {
        if (cells[i].mean_bits != 0)
            (*results)[i].means = ::sim::CellMeansOf(frame, cells[i].cell, sums[i], cells[i].mean_bits);
        if (cells[i].filter_bits != 0)
            (*results)[i].filters = ::sim::CellFiltersOf(sums[i], cells[i].filter_bits);
    }
    return shaded;
}

bool PsysWriteStatistics(uint32_t group_id, const ::sim::RawFrame &frame, ka_qmz_terminal *input,
                         const std::vector<PsysTerminalBuffer> &terminals, PsysStatistics *kept,
                         const PsysStatisticsShading *shading, PsysCellLists *lists, uint64_t fingerprint)
{
    const PsysStatisticsKernels *units = PsysFindStatisticsKernels(group_id);
    if (units == nullptr || kept == nullptr)
        return false;
    reset_keeping_storage(*kept);
    kept->group = group_id;
    std::vector<ka_qmz_fragment_descriptor> fragments;
    fragments_of(input, frame, fragments);
    cell_plan own;
    cell_plan &plan = lists != nullptr ? *lists : own;
    plan.cells.clear();
    plan.placed.clear();
    plan.tables.clear();
    awb_unit awb;
    af_unit af;
    ae_unit ae;
    // The colour, focus and exposure units measure the frame behind the shading, together.
    const bool awb_on = plan_awb(group_id, units->awb, fragments, terminals, plan, awb);
    const bool af_on = plan_af(group_id, units->af, fragments, terminals, plan, af);
    const bool ae_on = plan_ae(group_id, units->ae, fragments, terminals, plan, ae);
    PsysMeasureCells(frame, shading, &plan, kPsysBands);
    if (awb_on)
        write_awb(awb, plan, kept);
    if (af_on)
        write_af(af, plan, kept);
    if (ae_on)
        write_ae(ae, plan, kept);
    write_pdaf(group_id, *units, frame, fragments, terminals, kept, fingerprint);
    return true;
}
} // namespace orvex::sim
