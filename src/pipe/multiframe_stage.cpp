#include "pipe/multiframe_stage.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <platform/sysinfo.h>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_file.h"
#include "cipr/ka_log.h"
#include "common/librarybinding.h"
#include "pipe/ka_dump.h"

namespace
{
const char kTag[] = "PLEXA_STAGE[XOS]";
const char kLibrary[] = "plexa_zebx.dll";
const WCHAR kLibraryFile[] = L"plexa_zebx.dll";

// Bursts completed by every multi-frame stage of the process; only a name part of the dump files.
std::atomic<uint32_t> g_burst_number{0};

void entry(const char *name)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", name);
}

void release_buffers(void *)
{
    ka_qmz_log(ka_qmz_log_warning, kTag, "%s: Default handler, user should set its own!", "release_buffers");
}

plexa_stage_private *private_of(const ka_cipf_stage *stage)
{
    return static_cast<plexa_stage_private *>(ka_cipf_stage_get_private(stage));
}

void call_release(const plexa_stage_private *priv)
{
    (priv->release != nullptr ? priv->release : release_buffers)(reinterpret_cast<void *>(priv->release_context));
}

int32_t fetch_terminal_buffer_payload(ka_cipf_terminal *terminal, ka_cipf_payload_section *payload)
{
    if (terminal == nullptr)
        return -16;
    ka_cipf_buffer *buffer = nullptr;
    int32_t status = terminal_base_get_buffer(terminal, &buffer);
    if (status != 0 || buffer == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to get buffer from terminal!", "_fetch_terminal_buffer_payload");
        return status != 0 ? status : -16;
    }
    if ((status = ka_cipf_buffer_access_payload(buffer, payload)) != 0)
        return status;
    return 0;
}

// The bypass copy: the output's bytes, but never more than the input holds.
void copy_input(const ka_cipf_payload_section &input, const ka_cipf_payload_section &output)
{
    const uint32_t bytes = input.size < output.size ? input.size : output.size;
    if (bytes != 0 && input.pointer != nullptr && output.pointer != nullptr)
        std::memcpy(output.pointer, input.pointer, bytes);
}

void dump(const char *pattern, const ka_cipf_payload_section &payload, uint32_t queued, const char *done,
          const char *failed)
{
    char name[256];
    std::snprintf(name, sizeof(name), pattern, ka_cipr_get_cache_path(), static_cast<int>(g_burst_number.load()),
                  queued);
    const int32_t status = ka_dump_to_file(name, payload.pointer, payload.size);
    if (status == 0)
        ka_qmz_log(ka_qmz_log_progress, kTag, done, name);
    else
        ka_qmz_log(ka_qmz_log_error, kTag, failed, name, static_cast<int>(status));
}

void read_words(const uint8_t *payload, uint32_t first, uint32_t count, float *out)
{
    std::memcpy(out, payload + 4 * first, 4 * count);
}

int32_t start_burst(ka_cipf_stage *stage, plexa_stage_private *priv)
{
    ka_cipf_payload_section parameters{};
    ka_cipf_terminal *terminal = ka_cipf_stage_get_terminal_by_uid(stage, PLEXA_TERMINAL_PARAMETERS);
    if (terminal == nullptr)
        return -16;
    int32_t status = fetch_terminal_buffer_payload(terminal, &parameters);
    if (status != 0)
        return status;
    ka_qmz_log(ka_qmz_log_error, kTag, "PAL DATA uid=%d, size=%d", static_cast<int>(parameters.tag),
               static_cast<int>(parameters.size));
    if (parameters.tag != PLEXA_TERMINAL_PARAMETERS)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Plexa PAL data not received", "_plexa_execute");
        return -8;
    }
    // Nine parameter words come before the library's block: a shorter payload cannot be read.
    if (parameters.pointer == nullptr || parameters.size < PLEXA_PARAMETER_BLOCK_OFFSET)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Plexa PAL data of %u bytes is too short", "_plexa_execute",
                   parameters.size);
        return -16;
    }
    const auto *words = static_cast<const uint8_t *>(parameters.pointer);
    plexa_wrapper_config &config = priv->config;
    read_words(words, 0, 1, &config.parameters0to5[0]);
    uint32_t scaled = 0;
    std::memcpy(&scaled, words + 4, 4);
    config.parameters0to5[1] = static_cast<float>(scaled) * 0.00390625f;
    read_words(words, 2, 4, &config.parameters0to5[2]);
    read_words(words, 6, 3, &config.parameters6to8[0]);
    config.parameter_block = words + PLEXA_PARAMETER_BLOCK_OFFSET;
    void *wrapper = priv->library.wrapper_init(config);
    if (wrapper == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Plexa wrapper creation failed", "_plexa_execute");
        return -16;
    }
    priv->wrapper = reinterpret_cast<uint64_t>(wrapper);
    return 0;
}

void destroy_stage(ka_cipf_stage *stage)
{
    entry("_plexa_destroy");
    plexa_stage_private *priv = private_of(stage);
    if (priv == nullptr)
        return;
    // A burst cut short keeps no wrapper alive.
    if (priv->wrapper != 0 && priv->library.wrapper_release != nullptr)
        priv->library.wrapper_release(reinterpret_cast<void *>(priv->wrapper));
    priv->wrapper = 0;
    priv->queued_count = 0;
    if (priv->library.opencl_handler_release != nullptr && priv->library_handle != 0)
        priv->library.opencl_handler_release(reinterpret_cast<void *>(priv->library_handle));
    priv->library_handle = 0;
    priv->skip_algorithm = 0;
    if (priv->module != nullptr)
        FreeLibrary(priv->module);
    priv->module = nullptr;
}

int32_t set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    entry("_plexa_set_format");
    plexa_stage_private *priv = private_of(ka_cipf_terminal_get_stage(terminal));
    if (priv == nullptr || format == nullptr)
        return -16;
    priv->config.width = format->width;
    priv->config.height = format->height;
    priv->config.bits_per_pixel = format->bits_per_pixel;
    priv->config.bytes_per_line = format->bytes_per_line;
    priv->config.word48 = 0;
    priv->config.word56 = 2;
    return 0;
}

bool load_library(plexa_stage_private *priv)
{
    // By full path from the module's own folder: a search by bare name would take whatever library of that
    // name a local user put on the search path.
    plexa_library_operations &ops = priv->library;
    const LibraryBindingRow rows[] = {
        {"plexa_opencl_handler_init", true, reinterpret_cast<void **>(&ops.opencl_handler_init)},
        {"plexa_opencl_handler_release", true, reinterpret_cast<void **>(&ops.opencl_handler_release)},
        {"plexa_wrapper_init", true, reinterpret_cast<void **>(&ops.wrapper_init)},
        {"plexa_wrapper_release", true, reinterpret_cast<void **>(&ops.wrapper_release)},
        {"plexa_enqueue_input_frame", true, reinterpret_cast<void **>(&ops.enqueue_input_frame)},
        {"plexa_zeb4_run", true, reinterpret_cast<void **>(&ops.zeb4_run)},
    };
    return SUCCEEDED(BindModuleLibrary(kLibraryFile, rows, std::size(rows), &priv->module));
}

bool add_reference_property(ka_cipf_stage *stage, uint32_t uid)
{
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_REFERENCE);
    if (property == nullptr || ka_cipf_property_set_value_reference(property, nullptr) != 0 ||
        ka_cipf_stage_add_property(stage, uid, property) != 0)
    {
        ka_cipf_property_destroy(property);
        return false;
    }
    return true;
}
} // namespace

int32_t _plexa_load(ka_cipf_stage *)
{
    entry(__func__);
    return 0;
}

int32_t _plexa_wait(ka_cipf_stage *)
{
    entry(__func__);
    return 0;
}

int32_t _plexa_get_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(__func__);
    ka_cipf_property *stored = stage_base_get_property_ref(stage, uid);
    if (stored == nullptr)
        return -32;
    return ka_cipf_property_assign(property, stored);
}

int32_t _plexa_set_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(__func__);
    plexa_stage_private *priv = private_of(stage);
    if (priv == nullptr)
        return -16;
    if (uid != PLEXA_PROPERTY_RELEASE_FUNCTION && uid != PLEXA_PROPERTY_TUNING && uid != PLEXA_PROPERTY_ERASE_WB_GAIN &&
        uid != PLEXA_PROPERTY_SKIP_REPACK)
        return stage_base_assign_property(stage, uid, property);
    void *reference = nullptr;
    int32_t status = ka_cipf_property_get_value_reference(property, &reference);
    if (status != 0)
        return status;
    const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reference));
    switch (uid)
    {
    case PLEXA_PROPERTY_RELEASE_FUNCTION: {
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: set release function", __func__);
        if (reference == nullptr)
            return -32;
        struct pair
        {
            plexa_release_function function;
            void *context;
        };
        const auto *given = static_cast<const pair *>(reference);
        priv->release = given->function;
        priv->release_context = reinterpret_cast<uint64_t>(given->context);
        return 0;
    }
    case PLEXA_PROPERTY_TUNING:
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: set tuning params", __func__);
        priv->config.tuning = reference;
        return 0;
    case PLEXA_PROPERTY_ERASE_WB_GAIN:
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: set erase_wbgain params", __func__);
        priv->config.erase_wb_gain = low != 0 ? 1 : 0;
        return 0;
    default:
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: set skip_repack params", __func__);
        priv->config.skip_repack = low != 0 ? 1 : 0;
        return 0;
    }
}

int32_t plexa_unpack_vectored(const uint16_t *vectored, uint32_t vectored_size, uint16_t *output, uint32_t output_size,
                              int32_t width, int32_t height)
{
    if (vectored == nullptr || output == nullptr || width < 32 || height < 2)
        return -16;
    const int64_t line = 128 * (width / 32) + width % 32;
    const int64_t lines = (static_cast<int64_t>(width) * height) / line;
    if (lines < 1)
        return 0;
    const uint64_t in_values = vectored_size / 2;
    const uint64_t out_values = output_size / 2;
    const int64_t half = width / 2;
    for (int64_t k = 0; k < lines; ++k)
        for (int64_t b = 0; b < line / 128; ++b)
            for (int64_t i = 0; i < 32; ++i)
            {
                const uint64_t base = static_cast<uint64_t>(k * line + 128 * b + i);
                const int64_t q = (k * line) / 4 + 32 * b + i;
                const int64_t p = (q / half) * width + q % half;
                const uint64_t at = static_cast<uint64_t>(2 * p);
                // Both buffers bound the walk: a frame bigger than either stops where the memory does.
                if (base + 96 >= in_values || at + width + 1 >= out_values)
                    return 0;
                output[at] = vectored[base];
                output[at + 1] = vectored[base + 32];
                output[at + width] = vectored[base + 64];
                output[at + width + 1] = vectored[base + 96];
            }
    return 0;
}

int32_t _plexa_execute(ka_cipf_stage *stage)
{
    entry(__func__);
    plexa_stage_private *priv = private_of(stage);
    if (priv == nullptr)
        return -16;
    ka_cipf_payload_section input{};
    ka_cipf_payload_section output{};
    int32_t status = fetch_terminal_buffer_payload(ka_cipf_stage_get_input_terminal(stage, 0), &input);
    if (status == 0)
        status = fetch_terminal_buffer_payload(ka_cipf_stage_get_output_terminal(stage, 0), &output);
    if (status != 0)
        return status;
    if (ka_cipf_stage_get_skip_processing(stage))
    {
        if (priv->config.skip_repack == 0)
        {
            ka_qmz_log(ka_qmz_log_progress, kTag, "Skip the Plexa! %d-%d", static_cast<int>(output.size),
                       static_cast<int>(input.size));
            copy_input(input, output);
            call_release(priv);
            return 0;
        }
        ka_qmz_log(ka_qmz_log_progress, kTag, "Skip the Plexa! unpack the vectored data to unvectored data %d-%d",
                   static_cast<int>(output.size), static_cast<int>(input.size));
        status = plexa_unpack_vectored(
            static_cast<const uint16_t *>(input.pointer), input.size, static_cast<uint16_t *>(output.pointer),
            output.size, static_cast<int32_t>(priv->config.width), static_cast<int32_t>(priv->config.height));
        call_release(priv);
        return status;
    }
    // The library reads a whole frame of the configured format from the input and writes one to the output.
    const uint64_t frame_bytes = static_cast<uint64_t>(priv->config.bytes_per_line) * priv->config.height;
    if (frame_bytes == 0 || input.pointer == nullptr || output.pointer == nullptr || input.size < frame_bytes ||
        output.size < frame_bytes)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: frames of %u and %u bytes do not hold the format's %llu", __func__,
                   input.size, output.size, static_cast<unsigned long long>(frame_bytes));
        return -16;
    }
    LARGE_INTEGER start{};
    QueryPerformanceCounter(&start);
    if (priv->wrapper == 0 && (status = start_burst(stage, priv)) != 0)
        return status;
    const uint32_t dump_switch = ka_qmz_get_plexa_dump();
    ka_qmz_log(ka_qmz_log_progress, kTag, "Enable_Plexa_Dump: %d", static_cast<int>(dump_switch));
    if (dump_switch == 1)
        dump("%s/burst_dump_intput_frame_timestamp_%d_num_%u.bin", input, priv->queued_count,
             "Dumped input frame buffer to file(%s)", "failed Dump input frame buffer to file(%s) with ret%d");
    ka_qmz_log(ka_qmz_log_error, kTag, "Begin Queuing: %d (skip_algo %d)", static_cast<int>(priv->queued_count),
               priv->skip_algorithm);
    if (!priv->skip_algorithm)
        priv->library.enqueue_input_frame(reinterpret_cast<void *>(priv->wrapper), input.pointer);
    ++priv->queued_count;
    ka_qmz_log(ka_qmz_log_error, kTag, "Queuing: %d / %d", static_cast<int>(priv->queued_count),
               static_cast<int>(priv->config.frames_per_burst));
    LARGE_INTEGER end{};
    QueryPerformanceCounter(&end);
    const int64_t duration = end.QuadPart - start.QuadPart;
    const bool slow = duration > PLEXA_SLOW_FRAME_TICKS;
    ka_qmz_log(ka_qmz_log_error, kTag, "Duration %lld, <%lld, %lld>, skip_algo %d", static_cast<long long>(duration),
               static_cast<long long>(start.QuadPart), static_cast<long long>(end.QuadPart), slow ? 1 : 0);
    if (slow)
        priv->skip_algorithm = 1;
    if (priv->queued_count < priv->config.frames_per_burst)
        return -1024;
    ka_qmz_log(ka_qmz_log_progress, kTag, "Queuing done: %d, input_payload.size:%d, output_payload.size:%d",
               static_cast<int>(priv->queued_count), static_cast<int>(input.size), static_cast<int>(output.size));
    ka_qmz_log(ka_qmz_log_error, kTag, "Plexa execute starting!");
    if (priv->skip_algorithm)
        copy_input(input, output);
    else
        priv->library.zeb4_run(reinterpret_cast<void *>(priv->wrapper),
                               priv->release != nullptr ? priv->release : release_buffers,
                               reinterpret_cast<void *>(priv->release_context), output.pointer);
    ka_qmz_log(ka_qmz_log_error, kTag, "Plexa execute done!");
    if (dump_switch == 1)
        dump("%s/burst_dump_output_frame_timestamp_%d_num_%u.bin", output, priv->queued_count,
             "Dumped output frame buffer to file(%s)", "failed Dump output frame buffer to file(%s) with ret%d");
    ++g_burst_number;
    priv->queued_count = 0;
    priv->library.wrapper_release(reinterpret_cast<void *>(priv->wrapper));
    priv->wrapper = 0;
    ka_qmz_log(ka_qmz_log_progress, kTag, "Plexa exit!");
    return 0;
}

ka_cipf_stage *plexa_stage_create()
{
    entry(__func__);
    ka_cipf_stage *stage = ka_cipf_stage_create();
    if (stage == nullptr)
        return nullptr;
    bool made = ka_cipf_stage_set_operations(stage, _plexa_load, _plexa_execute, _plexa_wait, destroy_stage,
                                             _plexa_get_property, _plexa_set_property) == 0;
    ka_cipf_terminal *input =
        made ? terminal_base_create(stage, PLEXA_TERMINAL_INPUT, KA_CIPF_TERMINAL_TYPE_FRAME_IN) : nullptr;
    made = input != nullptr && terminal_base_set_format_operations(input, set_format, nullptr) == 0 &&
           terminal_base_create(stage, PLEXA_TERMINAL_OUTPUT, KA_CIPF_TERMINAL_TYPE_FRAME_OUT) != nullptr;
    ka_cipf_terminal *parameters =
        made ? terminal_base_create(stage, PLEXA_TERMINAL_PARAMETERS, KA_CIPF_TERMINAL_TYPE_PARAM_IN) : nullptr;
    made = parameters != nullptr && terminal_base_add_unidentified_property(parameters, PLEXA_TERMINAL_PARAMETERS) == 0;
    auto *priv = made
                     ? static_cast<plexa_stage_private *>(ka_cipf_stage_add_private(stage, sizeof(plexa_stage_private)))
                     : nullptr;
    if (priv != nullptr)
        std::memset(priv, 0, sizeof(*priv));
    made = priv != nullptr && add_reference_property(stage, PLEXA_PROPERTY_RELEASE_FUNCTION) &&
           add_reference_property(stage, PLEXA_PROPERTY_TUNING);
    if (!made)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create the multi-frame stage", __func__);
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    // The library is loaded by name, so that it stays a separate piece that may be absent.
    if (!load_library(priv))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: the multi-frame library %s cannot be loaded", __func__, kLibrary);
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    priv->library_handle = reinterpret_cast<uint64_t>(priv->library.opencl_handler_init());
    if (priv->library_handle == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Plexa opencl handle init failed ", __func__);
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    priv->release = release_buffers;
    priv->release_context = 0;
    priv->config.frames_per_burst = PLEXA_FRAMES_PER_BURST;
    priv->config.word24 = 2;
    return stage;
}
