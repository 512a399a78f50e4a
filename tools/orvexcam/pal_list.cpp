/*
 * Builds a self-contained parameter-layer run, optionally swaps in a real module's
 * characterisation, and computes the list's records into one buffer. PalListPrepare comes first:
 * it makes the context, the synthetic sensor, shading and tone data, the list and the buffer.
 * PalListLoadModule may follow and redirects some run-information words; preparing again would
 * drop them with the old context. PalListRunOnce then fills the buffer. The words and list entries
 * hold plain addresses of the run's own members, so a prepared run must stay where it is in
 * memory.
 */
#include "pal_list.h"

#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_registry.h"

#include <cstring>
#include <fstream>
#include <iterator>

void PalListCmcFree::operator()(ka_cmc *cmc) const
{
    ka_cmc_parser_deinit(cmc);
}

bool PalListLoadModule(PalListRun &run, const char *tuning_path)
{
    std::ifstream in(tuning_path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    // The file is read and checked in locals, so a missing file or a wrong magic returns before
    // the run is touched.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ka_binary_data binary{bytes.data(), static_cast<uint32_t>(bytes.size())};
    if (bytes.empty() || !ka_mkn_check_binary(&binary, ka_ulob_magic))
    {
        return false;
    }
    // The characterisation refers to the binary it parsed and to its view: both move into the run.
    run.cmc.reset();
    run.tuning = std::move(bytes);
    // The view is rebuilt on the run's own vector, because the parser is given its address and the
    // local one ends with this function.
    run.tuning_view = {run.tuning.data(), static_cast<uint32_t>(run.tuning.size())};
    run.cmc.reset(ka_cmc_parser_init(&run.tuning_view, nullptr));
    if (run.cmc == nullptr)
    {
        run.tuning.clear();
        return false;
    }
    const ka_cmc &cmc = *run.cmc;
    // The words carry addresses as integers and own nothing; they hold good only as long as
    // run.cmc does.
    run.context->run_info[5] = reinterpret_cast<uintptr_t>(cmc.record_30);
    // Without a colour-filter record, word 6 keeps pointing at the synthetic sensor set by
    // PalListPrepare.
    if (cmc.color_filter != nullptr)
    {
        run.context->run_info[6] = reinterpret_cast<uintptr_t>(cmc.color_filter);
    }
    run.context->run_info[10] = reinterpret_cast<uintptr_t>(cmc.optomechanics);
    run.context->run_info[14] = reinterpret_cast<uintptr_t>(cmc.record_35_a);
    return true;
}

void PalListPrepare(PalListRun &run, int32_t width, int32_t height)
{
    run.context.reset(new ka_pal_context);
    // The zeroing has to come before the defaults, which it would otherwise wipe.
    std::memset(run.context.get(), 0, sizeof(ka_pal_context));
    ka_pal_set_all_input_defaults(run.context.get());
    run.resolution = {width, height, {0, 0, 0, 0}, width, height, {0, 0, 0, 0}};
    // The output is a quarter of the input in each direction, rounded down: 1920 x 1080 gives 480
    // x 270.
    run.statistics_image = {width, height, {0, 0, 0, 0}, width / 4, height / 4, {0, 0, 0, 0}};
    run.cfa = {};
    run.cfa.sensor_width = static_cast<uint16_t>(width);
    run.cfa.sensor_height = static_cast<uint16_t>(height);
    run.cfa.param_a = 10; // linear data of a 10-bit sensor without companding
    run.cfa.param_b = 10;
    std::memset(run.cfa.pattern, 1, sizeof(run.cfa.pattern));
    run.context->run_info[6] = reinterpret_cast<uintptr_t>(&run.cfa);
    // A lens falling off to 1.5x gain at the corners.
    run.shading = {};
    for (uint32_t k = 0; k < 16; ++k)
    {
        std::vector<uint16_t> &table = run.shading_tables[k];
        table.resize(16 * 12);
        for (uint32_t y = 0; y < 12; ++y)
        {
            for (uint32_t x = 0; x < 16; ++x)
            {
                // Distance in cells from the middle of the grid, which lies between two cells: x
                // of 7 and 8 both give 0, x of 0 and 15 both give 7.
                const uint32_t dx = x < 8 ? 7 - x : x - 8, dy = y < 6 ? 5 - y : y - 6;
                // With 10 fraction bits, 1024 is a gain of 1.0. A corner has 49 + 25 = 74, so it
                // gets 1024 + 512 = 1536, or 1.5; the middle of a side edge has 49, so it gets
                // 1024 + 339 = 1363.
                table[16 * y + x] = static_cast<uint16_t>(1024 + 512 * (dx * dx + dy * dy) / (7 * 7 + 5 * 5));
            }
        }
        // The grid points at the vector's storage, so the table must not be resized afterwards.
        run.shading.grids[k] = table.data();
    }
    run.shading.width = 16;
    run.shading.height = 12;
    run.shading.fraction_bits = 10;
    run.shading.color_order = 0;
    run.context->run_info[0] = reinterpret_cast<uintptr_t>(&run.shading);
    const uint16_t lsc_api = ka_pal_kernel_rows[ka_pal_kernel_of("lsc_1_2")].system_api_uuid;
    // Only the leading two bytes, the uuid, are written here; the other three keep their zeros.
    std::memcpy(run.lsc_system_api.data(), &lsc_api, sizeof(lsc_api));
    run.drc = std::make_unique<ka_drc_data_record>();
    std::memset(run.drc.get(), 0, sizeof(ka_drc_data_record));
    // Each offset equals its knot and each slope is 1024, which is 1.0 at exponent 10, so the
    // curve maps a value to itself. The last knot is 31 * 1024 = 31744, and knot_max closes the
    // range.
    for (uint16_t j = 0; j < 32; ++j)
    {
        run.drc->tone.knots[j] = static_cast<uint16_t>(j * 1024);
        run.drc->tone.offsets[j] = static_cast<uint16_t>(j * 1024);
        run.drc->tone.slopes[j] = 1024;
    }
    run.drc->tone.knot_max = 32767;
    run.drc->tone.exponent = 10;
    run.context->run_info[2] = reinterpret_cast<uintptr_t>(run.drc.get());
    run.list.assign(ka_pal_record_count, ka_isp_vyr_run_kernels{});
    const size_t terminals[2] = {static_cast<size_t>(ka_pal_kernel_index("io_buffer")),
                                 static_cast<size_t>(ka_pal_kernel_index("io_buffer_1_1"))};
    for (size_t t = 0; t < 2; ++t)
    {
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[terminals[t]];
        run.io_buffer_blobs[t].assign(row.system_api_size, 0);
        std::memcpy(run.io_buffer_blobs[t].data(), &row.system_api_uuid, sizeof(row.system_api_uuid));
    }
    // Starts with the 28030 record, which PalListRunOnce lays out ahead of the list; each entry
    // then adds its own size.
    uint64_t size = ka_pal_get_record_size(28030);
    for (uint32_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        ka_isp_vyr_run_kernels &entry = run.list[slot];
        entry.kernel_uuid = ka_pal_record_rows[slot].uuid;
        entry.enable = KA_ISP_VYR_KERNEL_ENABLED;
        entry.resolution_info = &run.resolution;
        entry.resolution_history = &run.resolution;
        // The statistics-image scalers take a power-of-two downscale of the frame, as a graph gives them.
        if (entry.kernel_uuid == 1732 || entry.kernel_uuid == 44134 || entry.kernel_uuid == 7487)
        {
            // Only the resolution info changes. Its input size is still the full frame, so the
            // record header gets the same width and height as the others.
            entry.resolution_info = &run.statistics_image;
        }
        // The program group hands its buffer terminals their settings.
        const uint16_t kernel = ka_pal_record_rows[slot].kernel;
        for (size_t t = 0; t < 2; ++t)
        {
            if (kernel == terminals[t])
            {
                entry.system_api = {run.io_buffer_blobs[t].data(),
                                    static_cast<uint32_t>(run.io_buffer_blobs[t].size())};
            }
        }
        // Only the kernel's first instance is given the block.
        if (entry.kernel_uuid == ka_pal_kernel_rows[ka_pal_kernel_of("lsc_1_2")].uuids[0])
        {
            entry.system_api = {run.lsc_system_api.data(), static_cast<uint32_t>(run.lsc_system_api.size())};
        }
        size += ka_pal_get_record_size(static_cast<int32_t>(entry.kernel_uuid));
    }
    run.buffer.assign(size, 0);
    run.status.assign(run.list.size(), 0);
}

// Starts again at the head of the buffer, so a prepared run can be computed repeatedly. On
// failure, laid_out tells how many list records were finished before the one that did not fit.
bool PalListRunOnce(PalListRun &run)
{
    ka_pal_context *context = run.context.get();
    ka_pal_init_input_table(context);
    uint8_t *cursor = run.buffer.data();
    const uint8_t *end = run.buffer.data() + run.buffer.size();
    run.laid_out = 0;
    const int32_t call_info = ka_pal_record_slot(28030);
    if (ka_pal_layout_record_checked(context, &cursor, end, 28030) != 0)
    {
        return false;
    }
    // This record is computed by a direct call of its kernel, without a list entry.
    ka_pal_get_kernel_call(ka_pal_record_rows[call_info].kernel)(nullptr, context, nullptr,
                                                                 context->output_ptr[call_info]);
    for (size_t i = 0; i < run.list.size(); ++i)
    {
        ka_isp_vyr_run_kernels &entry = run.list[i];
        const int32_t uuid = static_cast<int32_t>(entry.kernel_uuid);
        // An entry without a record takes no space and is not counted, so laid_out then ends below
        // the list's length.
        if (ka_pal_get_record_size(uuid) == 0)
        {
            continue;
        }
        // The header's address is taken first, because the layout moves the cursor past the
        // record.
        ka_pal_record_header *header = reinterpret_cast<ka_pal_record_header *>(cursor);
        if (ka_pal_layout_record_checked(context, &cursor, end, uuid) != 0)
        {
            return false;
        }
        header->enable = static_cast<uint8_t>(entry.enable);
        // The info's input size wins over the history's output size; with neither, the header
        // keeps what the layout left there. Sizes are cut to 16 bits.
        if (entry.resolution_info != nullptr)
        {
            header->width = static_cast<uint16_t>(entry.resolution_info->input_width);
            header->height = static_cast<uint16_t>(entry.resolution_info->input_height);
        }
        else if (entry.resolution_history != nullptr)
        {
            header->width = static_cast<uint16_t>(entry.resolution_history->output_width);
            header->height = static_cast<uint16_t>(entry.resolution_history->output_height);
        }
        header->time_since_update = 0;
        // A kernel's status is only recorded; it does not stop the run.
        run.status[i] = ka_pal_compute_run_kernel(context, &entry);
        ++run.laid_out;
    }
    return true;
}
