// orvexcam p2p <pg> [fragments=N]: the parameter-to-payload library on a frame's parameter records at 1920 x 1080,
// every param-in and program section of each kernel of a program group encoded the way the terminal encoders
// encode them, with the CRC-32 of each kernel's bytes; a kernel with spatial input sections also lists their sizes and
// strides and each fragment's frame-grid entry.
// orvexcam p2p kernels: the record of every registered kernel as a new handle holds it.
// orvexcam p2p stats [frames=N]: the ISA's white-balance, focus and AE statistics by the real path, for program
// groups 187 (two fragments) and 198 (one) under illuminants D65 and A: the library encodes the units'
// sections, the simulated device measures the sensor model's frame on that grid, the pipe controller decodes the
// outputs into decode-cache blocks 101 to 103, and the ISP control's readers decode those; each block and record
// is held against the values the device wrote.
#include "arguments.h"
#include "crc32.h"
#include "isp_stats_checks.h"
#include "psys_parameters.h"
#include "psys_pipe.h"

#include "sim/psys/sim_psys_device.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "ulo/tuning/ka_cmc.h"

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// Running sums over the kernels of one group. A param-in or spatial section counts once and a
// program section once per fragment, so a program section in two fragments adds 2. Sections of
// size 0 are left out, and bytes includes sections whose encoding failed.
struct Totals
{
    uint32_t kernels = 0;
    uint32_t sections = 0;
    uint32_t encoded = 0;
    uint32_t no_encoder = 0;
    uint64_t bytes = 0;
};

std::string Sizes(const std::vector<uint32_t> &sizes)
{
    // The dash tells a kernel without such sections apart from one whose sections are empty: no
    // entries print "-", while sizes 64 and 0 print "64,0".
    if (sizes.empty())
        return "-";
    std::string text;
    for (uint32_t s : sizes)
        text += (text.empty() ? "" : ",") + std::to_string(s);
    return text;
}

// One kernel's sections: the status of the first section that failed (0 when none did).
ka_err EncodeKernel(ka_p2p_handle *h, ka_p2p_kernel_id id, const ka_p2p_fragment_desc *fragments, uint32_t count,
                    Totals *totals, std::vector<uint32_t> *in, std::vector<uint32_t> *prog,
                    std::vector<std::pair<uint32_t, uint32_t>> *spatial, std::vector<ka_p2p_grid_rect> *grid,
                    uint32_t *crc)
{
    // A kernel without parameters returns here with its lists empty and the totals untouched. No
    // missing encoder has been counted for it, so RunGroup treats this status as a failure.
    if (!ka_p2p_kernel_has_params(h, id))
        return ka_err_corrupted;
    // A disabled kernel still encodes the param-in and program sections that the library marks as
    // always present; its other sections get size 0, and its spatial sections are skipped
    // altogether.
    const bool enabled = ka_p2p_kernel_is_enabled(h, id);
    const ka_p2p_kernel_ops &ops = h->kernels[id].ops;
    const ka_p2p_kernel_module *module = ka_p2p_find_kernel_module(id);
    ka_err first = ka_err_none;
    // Books one encoded section. The first bad status is kept and later ones do not replace it,
    // while encoding goes on so that the sizes and the CRC cover the whole kernel.
    const auto note = [&](ka_err status, bool has_encoder) {
        ++totals->sections;
        if (!has_encoder)
            ++totals->no_encoder;
        else if (status == ka_err_none)
            ++totals->encoded;
        if (first == ka_err_none && status != ka_err_none)
            first = status;
    };
    for (uint32_t s = 0; s < ka_p2p_get_param_in_section_count(h, id); ++s)
    {
        const uint32_t size =
            enabled || ka_p2p_param_in_always(h, id, s) ? ka_p2p_get_param_in_section_size(h, id, s) : 0;
        // The size is recorded before the zero test, so a value's position in the printed list
        // remains the section index.
        in->push_back(size);
        if (size == 0)
            continue;
        // The buffer starts zeroed, so bytes the encoder does not write enter the CRC as zeros and
        // the sum can be repeated from run to run.
        std::vector<uint8_t> bytes(size, 0);
        // An encoder in the handle's ops takes precedence; otherwise the library's generic entry
        // is called with the kernel id.
        const ka_err status = ops.param_in_encode
                                  ? ops.param_in_encode(&h->params, s, bytes.data(), size)
                                  : ka_p2p_param_in_encode_kernel(&h->params, id, s, bytes.data(), size);
        // The CRC runs on from one section to the next, so it depends on the order param-in,
        // program by fragment, then spatial. The bytes are included even when the status is an
        // error.
        note(status, ops.param_in_encode || ka_p2p_module_has(module, KA_P2P_SECTION_PARAM_IN));
        *crc = Crc32(bytes.data(), bytes.size(), *crc);
        totals->bytes += size;
    }
    // One scratch area serves all program sections of the kernel: the size query gets it first,
    // then the encoders of the same section, and it is not cleared in between.
    uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
    for (uint32_t s = 0; s < ka_p2p_get_program_section_count(h, id); ++s)
    {
        // The size is asked once per section and used for every fragment's buffer.
        const uint32_t size = enabled || ka_p2p_program_always(h, id, s)
                                  ? ka_p2p_get_program_section_size(h, fragments, id, s, scratch, 0)
                                  : 0;
        prog->push_back(size);
        if (size == 0)
            continue;
        const bool has_encoder =
            ops.program_encode || ops.program_encode_all || ka_p2p_module_has(module, KA_P2P_SECTION_PROGRAM);
        // The three program encoders differ in what they see of the fragments: program_encode and
        // the generic call get the one descriptor, whereas program_encode_all gets the whole array
        // with the index and the count.
        for (uint32_t f = 0; f < count; ++f)
        {
            std::vector<uint8_t> bytes(size, 0);
            ka_err status;
            if (ops.program_encode)
                status = ops.program_encode(&h->params, id, s, &fragments[f], bytes.data(), size, 0, scratch, f);
            else if (ops.program_encode_all)
                status = ops.program_encode_all(h, id, s, fragments, bytes.data(), size, 0, scratch, f, count);
            else
                status = ka_p2p_program_encode_kernel(h, id, s, &fragments[f], bytes.data(), size, scratch, f);
            note(status, has_encoder);
            *crc = Crc32(bytes.data(), bytes.size(), *crc);
            totals->bytes += size;
        }
    }
    // The spatial input sections and the frame grid, as the spatial terminal encoder lays them out.
    const uint32_t spatial_count = enabled ? ka_p2p_get_spatial_in_section_count(h, id) : 0;
    for (uint32_t s = 0; s < spatial_count; ++s)
    {
        const uint32_t size = ka_p2p_get_spatial_in_section_size(h, id, s);
        const uint32_t stride = ka_p2p_get_spatial_in_stride(h, id, s);
        // Size and stride are stored even for an empty section, so the printed spatial list keeps
        // its section order too.
        spatial->push_back({size, stride});
        if (size == 0)
            continue;
        std::vector<uint8_t> bytes(size, 0);
        const ka_err status =
            ops.spatial_in_encode
                ? ops.spatial_in_encode(&h->params, h->work_buffer, s, bytes.data(), size, stride)
                : ka_p2p_spatial_param_in_encode_kernel(&h->params, id, h->work_buffer, s, bytes.data(), size, stride);
        note(status, ops.spatial_in_encode || (module && module->spatial_in_encode));
        *crc = Crc32(bytes.data(), bytes.size(), *crc);
        totals->bytes += size;
    }
    // The grid is filled when the kernel has at least one spatial section, with one entry per
    // fragment. The entries are value-initialised before the library sets them, and they are
    // printed but not included in the CRC.
    if (spatial_count != 0)
    {
        grid->assign(count, {});
        if (ops.frame_grid)
            ops.frame_grid(h, id, count, fragments, grid->data());
        else
            (void)ka_p2p_get_spatial_frame_grid(&h->params, id, fragments, count, grid->data());
    }
    return first;
}

// "<size>/<stride>" per spatial section and "<first column>,<first row>,<columns>x<rows>" per fragment.
std::string SpatialText(const std::vector<std::pair<uint32_t, uint32_t>> &spatial,
                        const std::vector<ka_p2p_grid_rect> &grid)
{
    // The text carries its own leading space because the kernel line places it directly after the
    // program sizes; a kernel without spatial sections thus adds nothing. One section of 4096
    // bytes with stride 128 in one fragment could read " spatial=4096/128 grid=0,0,32x32".
    if (spatial.empty())
        return "";
    std::string text = " spatial=";
    for (size_t s = 0; s < spatial.size(); ++s)
        text += (s ? "," : "") + std::to_string(spatial[s].first) + "/" + std::to_string(spatial[s].second);
    text += " grid=";
    for (size_t f = 0; f < grid.size(); ++f)
        text += (f ? ";" : "") + std::to_string(grid[f].first_column) + "," + std::to_string(grid[f].first_row) + "," +
                std::to_string(grid[f].width) + "x" + std::to_string(grid[f].height);
    return text;
}

// Parses the demo records, obtains the fragment descriptors, then encodes and prints the group's
// kernels in order. Returns 2 for an unknown group, 1 when the library refuses a step or a kernel
// counts as failed, and 0 otherwise. A failed kernel does not stop the ones after it.
int RunGroup(uint32_t pg, uint32_t fragments)
{
    if (ka_p2p_get_pg_desc(pg) == nullptr)
    {
        std::fprintf(stderr, "orvexcam p2p: no program group %u\n", pg);
        return 2;
    }
    std::unique_ptr<ka_p2p_handle, void (*)(ka_p2p_handle *)> h(ka_p2p_init(KA_P2P_PLATFORM_ZEB6), ka_p2p_deinit);
    if (!h)
        return 1;
    const std::vector<uint8_t> block = PsysDemoParameterBlock(kWidth, kHeight);
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    const ka_p2p_param_buffer buffer = {block.data(), static_cast<uint32_t>(block.size())};
    // Parsing has to come before the fragment descriptors and the encoders, since both work from
    // the parameters held in the handle.
    if (const ka_err status = ka_p2p_parse(h.get(), &buffer, work.data()); status != ka_err_none)
    {
        std::fprintf(stderr, "orvexcam p2p: parameter records refused (%d)\n", status);
        return 1;
    }
    auto table = std::make_unique<ka_p2p_fragment_desc_table>();
    if (const ka_err status = ka_p2p_get_fragment_descriptors(h.get(), pg, fragments, nullptr, nullptr, table.get());
        status != ka_err_none)
    {
        // The library cuts the frame only for the groups whose fragmentation it decides; the pipeline hands the
        // others its own stripes, as the host does here: equal 64-column-aligned stripes, the last to the border.
        if (status != ka_err_argument || fragments < 1 || fragments > KA_P2P_MAX_FRAGMENTS)
        {
            std::fprintf(stderr, "orvexcam p2p: no fragments of group %u in %u (%d)\n", pg, fragments, status);
            return 1;
        }
        table->fragment_count = fragments;
        for (uint32_t f = 0; f < fragments; ++f)
        {
            // A stripe ends where the next begins, because both borders come from the same
            // rounding. With 4 fragments the starts are 0, 448, 960 and 1408 and the last ends at
            // 1920, giving widths 448, 512, 448 and 512.
            const uint32_t x = kWidth * f / fragments / 64 * 64;
            const uint32_t end = f + 1 == fragments ? kWidth : kWidth * (f + 1) / fragments / 64 * 64;
            const ka_p2p_fragment_desc stripe{static_cast<uint16_t>(end - x), static_cast<uint16_t>(kHeight),
                                              static_cast<uint16_t>(x), 0};
            // The stripe goes into every kernel row, since the loop below takes its descriptors
            // from the row of the kernel's position in the group.
            for (auto &row : table->rows)
                row[f] = stripe;
        }
        std::printf("pg %u: %u caller fragments\n", pg, fragments);
    }
    Totals totals;
    bool failed = false;
    const uint32_t kernels = h->pg_ops.get_kernel_count(pg);
    // Here k is the position in the group and picks the descriptor row, while id picks the kernel
    // record. The second bound keeps k inside the rows of the table.
    for (uint32_t k = 0; k < kernels && k < KA_P2P_MAX_KERNEL_ROWS; ++k)
    {
        const ka_p2p_kernel_id id = h->pg_ops.get_kernel_id(pg, k);
        // An id outside the kernel table would index h->kernels out of bounds. The entry is passed
        // over, and the kernels after it keep their own rows.
        if (id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
            continue;
        ++totals.kernels;
        std::vector<uint32_t> in, prog;
        std::vector<std::pair<uint32_t, uint32_t>> spatial;
        std::vector<ka_p2p_grid_rect> grid;
        uint32_t crc = 0;
        // A snapshot of the running total, so the difference after the call belongs to this kernel
        // alone: 5 before and 7 after prints "no-encoder=2".
        const uint32_t no_encoder = totals.no_encoder;
        const ka_err status =
            EncodeKernel(h.get(), id, table->rows[k], fragments, &totals, &in, &prog, &spatial, &grid, &crc);
        // A kernel whose sections all lack an encoder is the library's gap, not a failed encode.
        if (status != ka_err_none && totals.no_encoder == no_encoder)
            failed = true;
        const std::string gap = totals.no_encoder != no_encoder
                                    ? " no-encoder=" + std::to_string(totals.no_encoder - no_encoder)
                                    : std::string();
        // The records the kernel reads: the uuids a run list must name for the kernel to have parameters.
        std::string uuids;
        const ka_p2p_kernel_desc &desc = h->kernels[id];
        // The count from the record is capped at the size limit of the uuid list. The first uuid
        // brings the label and later ones a comma, so 12 and 40 give " uuids=12,40" and a kernel
        // without dependencies adds nothing.
        for (uint32_t d = 0; d < desc.dependency_count && d < KA_P2P_MAX_DEPENDENCIES; ++d)
            uuids += (uuids.empty() ? " uuids=" : ",") + std::to_string(desc.dependency_uuids[d]);
        std::printf("kernel %d %s in=%s prog=%s%s status=%d crc=%08x%s%s\n", id, ka_p2p_kernel_id_to_string(id),
                    Sizes(in).c_str(), Sizes(prog).c_str(), SpatialText(spatial, grid).c_str(), status, crc,
                    gap.c_str(), uuids.c_str());
    }
    std::printf("pg %u: kernels %u sections %u encoded %u no-encoder %u payload bytes=%llu\n", pg, totals.kernels,
                totals.sections, totals.encoded, totals.no_encoder, static_cast<unsigned long long>(totals.bytes));
    return failed ? 1 : 0;
}

// Prints the records straight from a new handle with no parameters parsed into it, so the lines
// show the initial state of the kernels.
int ListKernels()
{
    std::unique_ptr<ka_p2p_handle, decltype(&ka_p2p_deinit)> h(ka_p2p_init(KA_P2P_PLATFORM_ZEB6), ka_p2p_deinit);
    if (!h)
    {
        std::fprintf(stderr, "orvexcam p2p: no library handle\n");
        return 1;
    }
    uint32_t listed = 0;
    // Goes through the whole id range and skips ids without a registered kernel, so the final
    // count can be smaller than the range.
    for (uint32_t id = 0; id < KA_P2P_N_KERNELS; ++id)
        if (ka_p2p_find_registered_kernel(static_cast<ka_p2p_kernel_id>(id)))
        {
            std::printf("%s\n",
                        ka_p2p_registered_kernel_line(static_cast<ka_p2p_kernel_id>(id), h->kernels[id]).c_str());
            ++listed;
        }
    std::printf("registered kernels: %u\n", listed);
    return 0;
}

// ---- p2p stats ----

constexpr uint32_t kStatsWidth = 640, kStatsHeight = 480;

uint32_t U32At(const uint8_t *p, size_t at)
{
    // Copying the bytes avoids an aligned or typed read from a byte buffer. There is no bounds
    // check: the caller must make sure that four bytes exist at the offset.
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// The cache's block of a tag, {tag, size} records back to back; null when it is not there.
const uint8_t *CacheBlock(const ka_p2p_decode_cache_output &cache, uint32_t tag, uint32_t size)
{
    // A record header takes 8 bytes, so the walk ends when fewer remain. The step is the record's
    // own size, which includes the header: a record of 8200 bytes at 0 puts the next one at 8200.
    for (size_t at = 0; at + 8 <= cache.length;)
    {
        const uint32_t t = U32At(cache.data, at), s = U32At(cache.data, at + 4);
        // A size below 8 could stall the walk, as 0 would never advance, and one beyond the
        // remaining bytes would lead outside the cache. The subtraction cannot wrap because the
        // loop condition keeps at below length.
        if (s < 8 || s > cache.length - at)
            return nullptr;
        // The first record with the tag decides. If its size is not the expected one the result is
        // null, which lets callers use fixed offsets within the block.
        if (t == tag)
            return s == size ? cache.data + at : nullptr;
        at += s;
    }
    return nullptr;
}

// Cells of the blocks that differ from what the device wrote: 101, 102, 103.
std::array<uint32_t, 3> WrongCells(const ka_p2p_decode_cache_output &cache, const orvex::sim::PsysStatistics &kept)
{
    const sim::GeneratedStats &g = kept.values;
    // Each count starts at 1 so that a missing block, or statistics the device did not keep, reads
    // as wrong. It is reset to 0 just before a real comparison.
    std::array<uint32_t, 3> wrong = {1, 1, 1};
    if (const uint8_t *af = CacheBlock(cache, 101, 28688); af != nullptr && kept.af)
    {
        wrong[0] = 0;
        // Block 101 is a 16-byte head and seven planes of 4096 bytes: 16 + 7 * 4096 = 28688. Cell
        // 5 of plane 2 lies at 16 + 8192 + 20 = 8228. A plane has room for 1024 cells, and one
        // cell can add up to 7 to the count.
        for (uint32_t n = 0; n < g.af_width * g.af_height; ++n)
        {
            const uint32_t values[7] = {g.filter_eighth[0][n], g.filter_eighth[1][n], g.filter_full[0][n],
                                        g.filter_full[1][n],   kept.af_colour[0][n],  kept.af_colour[1][n],
                                        kept.af_colour[2][n]};
            for (uint32_t p = 0; p < 7; ++p)
                wrong[0] += U32At(af, 16 + 4096 * p + 4 * n) != values[p] ? 1 : 0;
        }
    }
    if (const uint8_t *awb = CacheBlock(cache, 102, 248848); awb != nullptr && kept.awb)
    {
        wrong[1] = 0;
        // Block 102 has eight planes of 27648 bytes after a 16-byte head, which puts the
        // saturation values at 16 + 8 * 27648 = 221200.
        for (uint32_t n = 0; n < g.rgbs_width * g.rgbs_height; ++n)
        {
            for (uint32_t p = 0; p < 8; ++p)
                wrong[1] += U32At(awb, 16 + 27648 * p + 4 * n) != g.rgbs_planes[p][n] ? 1 : 0;
            // Saturation values are spread over four banks of 6912 bytes: n % 4 selects the bank
            // and n / 4 the place in it. Cell 6 is entry 1 of bank 2, at 221200 + 13824 + 4 =
            // 235028.
            wrong[1] += U32At(awb, 221200 + 6912 * (n % 4) + 4 * (n / 4)) != g.saturated[n] ? 1 : 0;
        }
    }
    if (const uint8_t *ae = CacheBlock(cache, 103, 8200); ae != nullptr && kept.ae)
    {
        wrong[2] = 0;
        // Eight histograms of 256 four-byte bins follow the 8-byte record header directly: 8 + 8 *
        // 1024 = 8200, the size asked for above.
        for (uint32_t h = 0; h < 8; ++h)
            for (uint32_t b = 0; b < 256; ++b)
                wrong[2] += U32At(ae, 8 + 1024 * h + 4 * b) != g.histograms[h][b] ? 1 : 0;
    }
    return wrong;
}

// One configuration of the statistics run. The name is just for the printed line; illuminant and
// kelvin are what the sensor model renders with.
struct StatsRoad
{
    uint32_t group;
    uint32_t fragments;
    const char *name;
    const char *illuminant;
    double kelvin;
};

// A pipe or context that fails ends the run at once with 1. A mismatch does not: it is remembered
// per block, the remaining frames and roads still run, and the verdict at the end turns it into 1.
int RunStats(uint32_t frames)
{
    static const StatsRoad roads[] = {{187, 2, "D65", "daylight", 6504},
                                      {187, 2, "A", "blackbody", 2856},
                                      {198, 1, "D65", "daylight", 6504},
                                      {198, 1, "A", "blackbody", 2856}};
    // A GRBG module without a colour pattern, as the units' 16-bit means are read.
    ka_cmc_color_filter_record filter{};
    std::memset(filter.pattern, 1, sizeof filter.pattern);
    ka_cmc cmc{};
    // The module record holds a pointer to the filter record, so both stay in scope for as long as
    // contexts are created from them.
    cmc.color_filter = &filter;
    // Entries 0, 1 and 2 stand for blocks 101, 102 and 103. They start true and are combined with
    // each frame's result, so one bad frame leaves its block failed for the whole run.
    std::array<bool, 3> ok = {true, true, true};
    for (const StatsRoad &road : roads)
    {
        // Each road gets its own device and pipe, so no state passes from one group or illuminant
        // to the next.
        ComPtr<orvex::sim::PsysDevice> device = orvex::sim::PsysDevice::Create();
        PsysDemoPipe pipe;
        pipe.UseController(true);
        pipe.SetProgramGroup(road.group);
        pipe.SetFragmentCount(road.fragments);
        pipe.SetFrameSizes(kStatsWidth, kStatsHeight, kStatsWidth, kStatsHeight);
        pipe.SetParameterBlock(PsysStatisticsParameterBlock(kStatsWidth, kStatsHeight));
        if (device == nullptr || pipe.Open(device.Get()) != 0)
        {
            std::fprintf(stderr, "orvexcam p2p stats: pg %u: %s\n", road.group, pipe.Error().c_str());
            return 1;
        }
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            sim::SensorSettings settings;
            settings.illuminant = road.illuminant;
            settings.kelvin = road.kelvin;
            settings.scene_brightness = 2.0;
            sim::RawFrame raw;
            // The frame number goes into the rendering as well as into RunFrame, so the sensor
            // model knows which frame of the sequence it draws.
            sim::RenderRawFrame(sim::GrbgLayout(), settings, kStatsWidth, kStatsHeight, frame, &raw);
            pipe.SetInputFrame(raw.pixels);
            if (pipe.RunFrame(frame) != 0)
            {
                std::fprintf(stderr, "orvexcam p2p stats: pg %u frame %u: %s\n", road.group, frame,
                             pipe.Error().c_str());
                return 1;
            }
            // Read after RunFrame, so that these values and the decoded cache belong to the same
            // frame.
            const orvex::sim::PsysStatistics kept = device->LastStatistics();
            const std::array<uint32_t, 3> wrong = WrongCells(pipe.Cache(), kept);
            std::printf(
                "pg %u %s frame %u: %u fragment(s), grids %ux%u and %ux%u, cache %u bytes, wrong cells %u %u %u\n",
                road.group, road.name, frame, road.fragments, kept.values.af_width, kept.values.af_height,
                kept.values.rgbs_width, kept.values.rgbs_height, pipe.CacheBytes(), wrong[0], wrong[1], wrong[2]);
            // The context takes its grid size from what the device measured in this frame, which
            // is why it is created inside the frame loop and destroyed at its end.
            ka_isp_vyr_context *context =
                ka_isp_vyr_create(nullptr, &cmc, kept.values.rgbs_width, kept.values.rgbs_height, 2, 0);
            if (context == nullptr)
                return 1;
            context->zeb_version = 1;
            // This is a view into the pipe's cache, not a copy. The cast is there because the
            // record's pointer is not const.
            const ka_binary_data data{const_cast<uint8_t *>(pipe.Cache().data), pipe.Cache().length};
            ka_isp_vyr_stats_presence presence{};
            ka_isp_vyr_query_stats(context, &data, &presence);
            // The order of the terms matters: the reader's check runs last, once the raw cells
            // match and the query has found the block. After a block has failed, its check is no
            // longer run on later frames.
            ok[0] =
                ok[0] && wrong[0] == 0 && presence.filter_response && CheckFilterResponses(context, data, kept.values);
            ok[1] = ok[1] && wrong[1] == 0 && presence.rgbs && CheckRgbsGrid(context, data, kept.values, 16);
            ok[2] = ok[2] && wrong[2] == 0 && presence.histograms && CheckHistogramSets(context, data, kept.values);
            ka_isp_vyr_destroy(context);
        }
        pipe.Close();
    }
    auto verdict = [](bool v) { return v ? "ok" : "FAILED"; };
    std::printf("p2p stats: 101 %s, 102 %s, 103 %s\n", verdict(ok[0]), verdict(ok[1]), verdict(ok[2]));
    return ok[0] && ok[1] && ok[2] ? 0 : 1;
}

} // namespace

// Here argv[0] is already the first word after the command name. The words kernels and stats are
// tested before the number, which they would fail to parse as. Usage errors return 2, and
// otherwise the chosen mode's result is returned.
int RunP2pCommand(int argc, char **argv)
{
    if (argc < 1)
    {
        return 2;
    }
    if (std::string(argv[0]) == "kernels")
    {
        if (argc != 1)
        {
            std::fprintf(stderr, "orvexcam p2p kernels: takes no arguments\n");
            return 2;
        }
        return ListKernels();
    }
    if (std::string(argv[0]) == "stats")
    {
        std::map<std::string, std::string> arguments;
        // The mode word is skipped, leaving the key=value arguments for the reader.
        if (!ReadCommandArguments("p2p", argc - 1, argv + 1, &arguments))
            return 2;
        uint32_t frames = 1;
        for (const auto &[key, value] : arguments)
        {
            char *end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            // An end pointer still at the start means there were no digits, and one short of the
            // terminator means trailing text, so "" and "5x" are both refused. "-1" wraps to a
            // huge value and fails the upper limit.
            if (key != "frames" || end == value.c_str() || *end != '\0' || n < 1 || n > 100)
            {
                std::fprintf(stderr, "orvexcam p2p stats: bad argument '%s=%s' (frames=1..100)\n", key.c_str(),
                             value.c_str());
                return 2;
            }
            frames = static_cast<uint32_t>(n);
        }
        return RunStats(frames);
    }
    char *end = nullptr;
    const unsigned long pg = std::strtoul(argv[0], &end, 10);
    // The limit makes the narrowing cast in the RunGroup call lossless. Whether such a group
    // exists is for RunGroup to find out.
    if (end == argv[0] || *end != '\0' || pg > UINT32_MAX)
    {
        std::fprintf(stderr, "orvexcam p2p: '%s' is not a program group id\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> arguments;
    if (!ReadCommandArguments("p2p", argc - 1, argv + 1, &arguments))
        return 2;
    uint32_t fragments = 1;
    for (const auto &[key, value] : arguments)
    {
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        // The upper limit also protects RunGroup, which uses the fragment number as an index into
        // the descriptor rows.
        if (key != "fragments" || end == value.c_str() || *end != '\0' || n < 1 || n > KA_P2P_MAX_FRAGMENTS)
        {
            std::fprintf(stderr, "orvexcam p2p: bad argument '%s=%s' (fragments=1..%u)\n", key.c_str(), value.c_str(),
                         KA_P2P_MAX_FRAGMENTS);
            return 2;
        }
        fragments = static_cast<uint32_t>(n);
    }
    return RunGroup(static_cast<uint32_t>(pg), fragments);
}
