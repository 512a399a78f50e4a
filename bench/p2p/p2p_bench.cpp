// Per-frame cost of the parameter-to-payload front end: parsing a complete 381-record parameter buffer and one
// lookup of every record the library knows, against the 33.3 ms budget of a frame at 30 fps. The die's per-frame
// path is measured again while an RGB-IR camera's two 3A loops (the main controller's and the IR companion's) run
// frame after frame on another thread ("p2p-die-per-frame-with-rgbir-loops"). Each figure is one summary row with its
// own target; the "frame_share" counters only show it in the table.
#include "bench/bench_report.h"
#include "bench/rgbir_loops.h"
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "pipe/zeb_pg_die.h"
#include "psys/psys_bytes.h"
#include "psys/psys_program_control_init.h"
#include "sim/psys/sim_psys_device.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

constexpr double FRAME_BUDGET_US = 33333.3;
double per_frame_us = 0;

void BM_ParseCompleteBuffer(benchmark::State &state)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> work(ka_p2p_get_work_buffer_size(h));
    const p2p_param_buffer buffer(p2p_complete_record_list());
    const ka_p2p_param_buffer desc = buffer.desc();
    std::vector<uint32_t> uuids(KA_P2P_N_PARAM_UUIDS);
    for (uint32_t i = 0; i < KA_P2P_N_PARAM_UUIDS; ++i)
        ka_p2p_param_uuid_at(i, &uuids[i], nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (ka_p2p_parse(h, &desc, work.data()) != ka_err_none)
        {
            state.SkipWithError("parse failed");
            break;
        }
        for (uint32_t uuid : uuids)
            benchmark::DoNotOptimize(ka_p2p_find_param_record(&h->records, uuid));
    }
    const double elapsed_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    per_frame_us = elapsed_us / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_frame_us"] = per_frame_us;
    state.counters["frame_share"] = per_frame_us / FRAME_BUDGET_US;
    orvex_bench::Report("p2p-per-frame", "any", per_frame_us / FRAME_BUDGET_US, 0.10);
}
BENCHMARK(BM_ParseCompleteBuffer)->Unit(benchmark::kMicrosecond);

// The die's per-frame path for a program group on the simulated device: the parse, every parameter terminal's
// encode, the program-control-init payload and the decode of the frame's statistics sections. The library's kernel
// encoders write their payloads; kernels that have none yet, and the group's program-control encoder, stand in as plain
// writers.

ka_err write_section(const ka_p2p_param_table *, uint32_t, void *destination, uint32_t size)
{
    std::memset(destination, 0x5A, size);
    return ka_err_none;
}
ka_err write_fragment_param(ka_p2p_handle *, ka_p2p_kernel_id, uint32_t, uint32_t, const ka_p2p_fragment_desc *,
                            uint32_t size, void *destination)
{
    std::memset(destination, 0x11, size);
    return ka_err_none;
}
uint32_t init_sections(ka_qmz_process_group *, ka_qmz_terminal *terminal, uint32_t *total)
{
    ka_qmz_program_control_init_entry *entry =
        ka_qmz_program_control_init_get_entry(ka_qmz_program_control_init_get_process_desc(terminal, 0), 0);
    if (!entry)
        return 1;
    KA_QMZ_STORE(uint16_t, entry, ka_qmz_program_control_init_entry, size, 64);
    *total = 64;
    return 0;
}
uint32_t encode_fragment(ka_qmz_process_group *, const void *, void *payload, uint16_t)
{
    std::memset(payload, 0x22, 64);
    return 0;
}
uint32_t get_size(ka_qmz_process_group *, uint32_t *size)
{
    *size = 64;
    return 0;
}
const ka_qmz_program_control_init_handler kHandlers[] = {{187, 0, init_sections, encode_fragment, get_size},
                                                         {0, 0, nullptr, nullptr, nullptr}};

// A frame's statistics sections as the device hands them back: white-balance and focus grids, the AE histograms
// and the motion cells of the three DVS levels, decoded into the die's decode cache after each frame's encode.
struct stats_section
{
    ka_p2p_kernel_id id;
    uint32_t section, width, height, stride;
    std::vector<uint8_t> bytes;
};

std::vector<stats_section> frame_statistics()
{
    std::vector<stats_section> sections = {
        {13, 0, 80, 60, 80 * 8, {}},  {13, 1, 80, 60, 80, {}},       {14, 0, 32, 32, 32 * 8, {}},
        {14, 1, 32, 32, 32 * 8, {}},  {262, 0, 13, 11, 13 * 16, {}}, {263, 0, 12, 10, 12 * 16, {}},
        {264, 0, 10, 8, 10 * 16, {}},
    };
    for (stats_section &s : sections)
    {
        s.bytes.resize(static_cast<size_t>(s.stride) * s.height);
        for (size_t i = 0; i < s.bytes.size(); ++i)
            s.bytes[i] = static_cast<uint8_t>(i * 31 + s.id);
    }
    return sections;
}

void decode_frame_statistics(ka_p2p_handle *h, const std::vector<stats_section> &sections,
                             const std::vector<uint8_t> &histograms, uint8_t *levels)
{
    const ka_p2p_fragment_desc fragment{1920, 1080, 0, 0};
    for (const stats_section &s : sections)
    {
        ka_p2p_reset_decode_cache_kernel(s.id, s.width, s.height, &h->cache);
        const uint16_t rows[4] = {0, 0, static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height)};
        const uint32_t size = static_cast<uint32_t>(s.bytes.size());
        if (s.id >= 262)
            benchmark::DoNotOptimize(ka_p2p_spatial_param_out_decode_kernel_ex(s.id, s.section, s.bytes.data(), size,
                                                                               s.stride, s.width, s.height, 1,
                                                                               &fragment, rows, &h->cache, levels));
        else
            benchmark::DoNotOptimize(ka_p2p_spatial_param_out_decode_kernel(
                &h->params, s.id, s.section, s.bytes.data(), size, s.stride, s.width, s.height, &h->cache, levels));
    }
    ka_p2p_reset_decode_cache_kernel(16, 0, 0, &h->cache);
    ka_p2p_3a_stat_ae_param_out_decode(0, histograms.data(), static_cast<uint32_t>(histograms.size()), &h->cache);
    ka_p2p_decode_cache_output out;
    ka_p2p_get_decode_cache(h, &out);
    benchmark::DoNotOptimize(out.length);
}

// `grid` gives the gamma-star grid's columns and rows; with `spatial` the spatial input terminals are encoded too.
// The figure is reported as `stage` against `target`; a die that does not encode fails the run and reports nothing.
void RunDie(benchmark::State &state, uint32_t pg_id, const char *stage, double target,
            std::pair<uint32_t, uint32_t> grid = {31, 18}, bool spatial = false)
{
    const std::vector<stats_section> statistics = frame_statistics();
    const std::vector<uint8_t> histograms(8192, 0x21);
    std::vector<uint8_t> levels(14360);
    ka_qmz_program_control_init_set_handler_table(kHandlers, 2);
    ComPtr<orvex::sim::PsysDevice> device;
    orvex::sim::PsysDevice::Create().Swap(device);
    std::vector<p2p_record_spec> records = p2p_complete_record_list();
    for (p2p_record_spec &r : records)
    {
        r.width = 1920;
        r.height = 1080;
    }
    p2p_param_buffer buffer(records);
    p2p_set_front_records(buffer, 1920, 1080);
    // The black-level grid covers the frame: 64 x 40 cells of 32 pixels.
    for (const auto &[offset, value] : {std::pair{4u, 5u}, {8u, 5u}, {262164u, 64u}, {262168u, 40u}})
        buffer.set_u32(46517, offset, value);
    // The lens shading's grid is not laid over the frame: bypassed.
    buffer.set_u32(16882, 262176, 1);
    p2p_set_gammastar_points(buffer, grid.first, grid.second);
    const ka_p2p_param_buffer desc = buffer.desc();
    const ka_p2p_fragment_desc fragment{1920, 1080, 0, 0};
    zeb_pg_die *die = device ? zeb_pg_die_init(device.Get(), &desc, pg_id << 16, 1, &fragment) : nullptr;
    if (!die)
    {
        state.SkipWithError("no die for the program group");
        return;
    }
    for (ka_p2p_kernel_id id = 0; id < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS); ++id)
    {
        ka_p2p_kernel_desc &k = die->handle->kernels[id];
        const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
        if (!k.ops.param_in_encode && !ka_p2p_module_has(m, KA_P2P_SECTION_PARAM_IN))
            k.ops.param_in_encode = write_section;
        if (!k.ops.fragment_param && !ka_p2p_module_has(m, KA_P2P_SECTION_FRAGMENT_PARAM))
            k.ops.fragment_param = write_fragment_param;
    }
    std::vector<uint8_t> group(zeb_pg_die_sizeof_process_group(die));
    const zeb_pg_die_buffer pg{group.data(), static_cast<uint32_t>(group.size())};
    std::vector<std::vector<uint8_t>> payloads(die->terminal_count);
    for (uint32_t t = 0; t < die->terminal_count; ++t)
        payloads[t].resize(std::max(64u, zeb_pg_die_sizeof_terminal_payload(die, static_cast<uint8_t>(t))));
    if (zeb_pg_die_create_process_group(die, &pg) != 0)
    {
        state.SkipWithError("process group not created");
        zeb_pg_die_destroy(die);
        return;
    }
    // As the pipe does, a terminal with no payload is left out: its kernels are not in the group (none the
    // library places, or all disabled), so the process group has no such terminal to encode.
    std::vector<bool> encoded(die->terminal_count);
    for (uint32_t t = 0; t < die->terminal_count; ++t)
    {
        uint32_t size = 0;
        encoded[t] = zeb_pg_die_get_terminal_payload_size(die, static_cast<ka_qmz_process_group *>(pg.data),
                                                          static_cast<uint8_t>(t), &size) == 0 &&
                     size != 0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        int32_t status = zeb_pg_die_set_parameters(die, &desc);
        for (uint32_t t = 0; t < die->terminal_count && status == 0; ++t)
        {
            if (!encoded[t])
                continue;
            const zeb_pg_die_buffer payload{payloads[t].data(), static_cast<uint32_t>(payloads[t].size())};
            const uint32_t type = die->terminals[t].type;
            if (type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
                status = zeb_pg_die_encode_pg_control(die, static_cast<uint8_t>(t), &pg, &payload, nullptr);
            else if (type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT ||
                     type == KA_QMZ_TERMINAL_TYPE_PROGRAM || (spatial && type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN))
                status = zeb_pg_die_encode_terminal_payload(die, &pg, static_cast<uint8_t>(t), &payload, 0x1000);
        }
        if (status != 0)
        {
            state.SkipWithError("die encode failed");
            break;
        }
        decode_frame_statistics(die->handle, statistics, histograms, levels.data());
    }
    const double elapsed_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const double figure = elapsed_us / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_frame_us"] = figure;
    state.counters["frame_share"] = figure / FRAME_BUDGET_US;
    orvex_bench::Report(stage, "any", figure / FRAME_BUDGET_US, target);
    zeb_pg_die_destroy(die);
    ka_qmz_program_control_init_set_handler_table(nullptr, 0);
}

void BM_DiePerFrame187(benchmark::State &state)
{
    RunDie(state, 187, "p2p-die-per-frame", 0.10);
}
BENCHMARK(BM_DiePerFrame187)->Unit(benchmark::kMicrosecond);

// The same path with an RGB-IR camera's two 3A loops running on another thread; the IR frames they ran.
void BM_DiePerFrame187WithBothLoops(benchmark::State &state)
{
    orvex_bench::RgbIrLoad load;
    if (!load.Start())
    {
        state.SkipWithError("the simulated RGB-IR camera or its two controllers did not start");
        return;
    }
    RunDie(state, 187, "p2p-die-per-frame-with-rgbir-loops", 0.10);
    const UINT32 frames = load.Stop();
    state.counters["ir_frames"] = frames;
    if (frames == 0)
        state.SkipWithError("the IR loop ran no frame");
}

// The same path with the spatial input terminals and the largest gamma-star grid its record holds: 290 x 250
// points, 3.2 MB copied per frame.
void BM_DiePerFrame187FullGammaStarGrid(benchmark::State &state)
{
    RunDie(state, 187, "p2p-die-gammastar-grid", 0.05, {290, 250}, true);
}
BENCHMARK(BM_DiePerFrame187FullGammaStarGrid)->Unit(benchmark::kMicrosecond);

// Every layout of every table kernel encoded once, against a copy of the same bytes measured in the same run.
double layouts_ns = 0;
double layouts_memcpy_ns = 0;

struct layout_job
{
    ka_p2p_kernel_id id;
    const ka_p2p_section_layout *layout;
    std::vector<uint8_t> out;
};

std::vector<layout_job> layout_jobs()
{
    std::vector<layout_job> jobs;
    for (const ka_p2p_kernel_module *m = ka_p2p_kernel_modules; m->first >= 0; ++m)
        for (uint32_t s = 0; s < m->section_count; ++s)
            jobs.push_back({m->first, &m->sections[s], std::vector<uint8_t>(m->sections[s].size)});
    return jobs;
}

void BM_KernelLayouts(benchmark::State &state)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> work(ka_p2p_get_work_buffer_size(h));
    const p2p_param_buffer buffer(p2p_complete_record_list());
    const ka_p2p_param_buffer desc = buffer.desc();
    if (ka_p2p_parse(h, &desc, work.data()) != ka_err_none)
    {
        state.SkipWithError("parse failed");
        return;
    }
    std::vector<layout_job> jobs = layout_jobs();
    const ka_p2p_fragment_desc fragment{1920, 1080, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (layout_job &j : jobs)
        {
            const uint32_t size = static_cast<uint32_t>(j.out.size());
            if (j.layout->kind == KA_P2P_SECTION_PARAM_IN)
                benchmark::DoNotOptimize(
                    ka_p2p_param_in_encode_kernel(&h->params, j.id, j.layout->section, j.out.data(), size));
            else if (j.layout->kind == KA_P2P_SECTION_PROGRAM)
                benchmark::DoNotOptimize(ka_p2p_program_encode_kernel(h, j.id, j.layout->section, &fragment,
                                                                      j.out.data(), size, nullptr, 0));
            benchmark::ClobberMemory();
        }
    layouts_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                 static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_frame_ns"] = layouts_ns;
    orvex_bench::Report("p2p-layouts", "any", layouts_ns / 1000 / FRAME_BUDGET_US, 0.10);
}
BENCHMARK(BM_KernelLayouts);

void BM_KernelLayoutsMemcpy(benchmark::State &state)
{
    std::vector<layout_job> jobs = layout_jobs();
    std::vector<uint8_t> source(4096, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (layout_job &j : jobs)
        {
            std::memcpy(j.out.data(), source.data(), j.out.size());
            benchmark::ClobberMemory();
        }
    layouts_memcpy_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_frame_ns"] = layouts_memcpy_ns;
}
BENCHMARK(BM_KernelLayoutsMemcpy);

// The fragment geometry of a ten-fragment frame: both output scalers' configuration and program words and the
// OFS ISP stream sizes of every fragment, the part of a frame's payloads that is arithmetic rather than copying.
double geometry_us = 0;

void BM_FragmentGeometry(benchmark::State &state)
{
    std::vector<uint8_t> sc0(KA_P2P_OFS_SC_PAYLOAD_SIZE), sc1(KA_P2P_OFS_SC_PAYLOAD_SIZE);
    for (std::vector<uint8_t> *p : {&sc0, &sc1})
        for (const auto &[offset, value] : {std::pair<uint32_t, uint32_t>{4, 64},
                                            {12, 64},
                                            {28, 3840},
                                            {32, 2160},
                                            {44, 1920},
                                            {48, 1080},
                                            {832, 1024},
                                            {848, 300},
                                            {856, 2}})
            std::memcpy(p->data() + offset, &value, 4);
    const uint32_t second_width = 1280; // the second path scales further
    std::memcpy(sc1.data() + 44, &second_width, 4);
    p2p_handle_ptr h;
    h->params.slots[25] = sc0.data();
    h->params.slots[26] = sc1.data();
    ka_p2p_fragment_desc row[KA_P2P_MAX_FRAGMENTS];
    for (uint32_t f = 0; f < KA_P2P_MAX_FRAGMENTS; ++f)
        row[f] = {448, 2160, static_cast<uint16_t>(384 * f), 0};
    uint8_t words[92], sizes[24];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (uint32_t f = 0; f < KA_P2P_MAX_FRAGMENTS; ++f)
        {
            for (const ka_p2p_kernel_id id : {KA_P2P_PSYS_KERNEL_ID_OFS_SC0, KA_P2P_PSYS_KERNEL_ID_OFS_SC1})
                benchmark::DoNotOptimize(ka_p2p_program_encode_kernel(h, id, 0, &row[f], words, sizeof words, nullptr,
                                                                      f, KA_P2P_MAX_FRAGMENTS));
            benchmark::DoNotOptimize(ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_OFS_ISP, 5, &row[f], sizes,
                                                                  sizeof sizes, nullptr, f, KA_P2P_MAX_FRAGMENTS));
            benchmark::ClobberMemory();
        }
    geometry_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                  static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_frame_us"] = geometry_us;
    state.counters["frame_share"] = geometry_us / FRAME_BUDGET_US;
    orvex_bench::Report("p2p-fragment-geometry", "any", geometry_us / FRAME_BUDGET_US, 0.03);
}
BENCHMARK(BM_FragmentGeometry)->Unit(benchmark::kMicrosecond);

// One frame's ISA statistics decode through the kernels' records: white balance on its full 96 x 72 grid (both
// sections), focus on 32 x 32 (both sections) and two fragments' AE histograms, into blocks the cache creates
// anew and hands out once per frame.
double stats_decode_us = 0;

void BM_StatsDecode(benchmark::State &state)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> awb(ka_p2p_slot_payload_size(118)), af(ka_p2p_slot_payload_size(126));
    h->params.slots[118] = awb.data();
    h->params.slots[126] = af.data();
    struct section
    {
        ka_p2p_kernel_id id;
        uint32_t index, width, height, stride;
        std::vector<uint8_t> bytes;
    };
    std::vector<section> sections = {{KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS, 0, 96, 72, 768, {}},
                                     {KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS, 1, 96, 72, 128, {}},
                                     {KA_P2P_ISA_KERNEL_ID_AF_STATISTICS, 0, 32, 32, 256, {}},
                                     {KA_P2P_ISA_KERNEL_ID_AF_STATISTICS, 1, 32, 32, 256, {}}};
    for (section &s : sections)
    {
        s.bytes.resize(static_cast<size_t>(s.stride) * s.height);
        for (size_t i = 0; i < s.bytes.size(); ++i)
            s.bytes[i] = static_cast<uint8_t>(i * 13 + s.index);
    }
    const std::vector<uint8_t> histograms(8192, 0x31);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (const section &s : sections)
        {
            ka_p2p_reset_decode_cache_kernel(s.id, s.width, s.height, &h->cache);
            benchmark::DoNotOptimize(h->kernels[s.id].ops.spatial_out_decode(
                h, s.id, s.index, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), s.stride, s.width, s.height,
                &h->cache, nullptr));
        }
        ka_p2p_reset_decode_cache_kernel(KA_P2P_ISA_KERNEL_ID_AE_STATISTICS, 0, 0, &h->cache);
        for (int fragment = 0; fragment < 2; ++fragment)
            ka_p2p_3a_stat_ae_param_out_decode(0, histograms.data(), 8192, &h->cache);
        ka_p2p_decode_cache_output out;
        ka_p2p_get_decode_cache(h, &out);
        benchmark::DoNotOptimize(out.length);
    }
    stats_decode_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_frame_us"] = stats_decode_us;
    state.counters["frame_share"] = stats_decode_us / FRAME_BUDGET_US;
    orvex_bench::Report("p2p-stats-decode", "any", stats_decode_us / FRAME_BUDGET_US, 0.01);
}
BENCHMARK(BM_StatsDecode)->Unit(benchmark::kMicrosecond);

// Last: the RGB-IR camera changes the process's settings to its verification mode.
BENCHMARK(BM_DiePerFrame187WithBothLoops)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    orvex_bench::SilenceTracing();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    orvex_bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return orvex_bench::PrintFigures();
}
