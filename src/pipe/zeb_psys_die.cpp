#include "pipe/zeb_psys_die.h"

#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_log.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

constexpr const char *TAG = "PG_DIE_PSYS[XOS]";
constexpr uint32_t MANIFEST_ALIGNMENT = 4096;

struct context_guard
{
    ka_cipr_psys_context *context;
    ~context_guard()
    {
        ka_cipr_psys_destroy_context(context);
    }
};

bool sections_fit(const ka_qmz_terminal_manifest *t)
{
    // Each getter refuses a section that would leave the terminal manifest; every announced one must exist.
    if (ka_qmz_terminal_manifest_is_cached_param(t))
    {
        const uint16_t n = ka_qmz_param_terminal_manifest_get_section_count(t);
        return n == 0 || ka_qmz_param_terminal_manifest_get_section(t, n - 1u) != nullptr;
    }
    if (ka_qmz_terminal_manifest_is_spatial_param(t))
    {
        const uint16_t n = ka_qmz_spatial_param_terminal_manifest_get_section_count(t);
        return n == 0 || ka_qmz_spatial_param_terminal_manifest_get_section(t, n - 1u) != nullptr;
    }
    if (ka_qmz_terminal_manifest_is_sliced_param(t))
    {
        const uint16_t n = ka_qmz_sliced_param_terminal_manifest_get_section_count(t);
        return n == 0 || ka_qmz_sliced_param_terminal_manifest_get_section(t, n - 1u) != nullptr;
    }
    if (ka_qmz_terminal_manifest_is_program(t))
    {
        const uint16_t n = ka_qmz_program_terminal_manifest_get_section_count(t);
        const uint16_t k = ka_qmz_program_terminal_manifest_get_kernel_fragment_count(t);
        return (n == 0 || ka_qmz_program_terminal_manifest_get_section(t, n - 1u) != nullptr) &&
               (k == 0 || ka_qmz_program_terminal_manifest_get_kernel_fragment(t, k - 1u) != nullptr);
    }
    return true;
}

} // namespace

int32_t zeb4_p2p_platform_of_model(const char *model, uint32_t *platform)
{
    if (!model || !platform)
        return -32;
    char text[KA_CIPR_PSYS_CAPABILITIES_MODEL_SIZE + 1] = {};
    std::memcpy(text, model, KA_CIPR_PSYS_CAPABILITIES_MODEL_SIZE);
    ka_qmz_log(ka_psys_log_detail, TAG, "PSYS device model : %.*s", 32, text);
    if (std::strncmp(text, "zeb4p", 5) == 0)
    {
        ka_qmz_log(ka_psys_log_detail, TAG, "Wub / Hux shared the same p2p platform id");
        *platform = 3;
        return 0;
    }
    if (std::strncmp(text, "zeb4", 4) == 0 && (text[13] == 'A' || text[13] == 'B'))
    {
        *platform = text[13] == 'A' ? 0 : 1;
        return 0;
    }
    // The comparisons include the terminating zero: a longer model is another device.
    if (std::memcmp(text, "zeb5/A", 7) == 0)
    {
        *platform = 4;
        return 0;
    }
    if (std::memcmp(text, "zeb6", 5) == 0)
    {
        *platform = KA_P2P_PLATFORM_ZEB6;
        return 0;
    }
    ka_qmz_log(ka_psys_log_error, TAG, "Unrecognized PSYS device model : %.*s", 32, text);
    return -2;
}

int32_t zeb4_get_p2p_platform(IKsControl *device, uint32_t *platform)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_get_p2p_platform");
    if (!platform)
        return -32;
    context_guard guard{ka_cipr_psys_create_context(device)};
    if (!guard.context)
        return -16;
    uint8_t caps[KA_CIPR_PSYS_CAPABILITIES_SIZE] = {};
    if (const int32_t status = ka_cipr_psys_get_capabilities(guard.context, caps); status != 0)
        return status;
    return zeb4_p2p_platform_of_model(reinterpret_cast<const char *>(caps + KA_CIPR_PSYS_CAPABILITIES_MODEL_OFFSET),
                                      platform);
}

int32_t zeb_psys_die_check_manifest(const ka_qmz_program_group_manifest *manifest, uint32_t size)
{
    if (!manifest || !ka_qmz_manifest_fits(manifest, size) || ka_qmz_manifest_get_size(manifest) != size)
        return -2;
    if (ka_qmz_manifest_get_program_count(manifest) == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "PG Manifest program count zero!");
        return -2;
    }
    const uint32_t terminals = ka_qmz_manifest_get_terminal_count(manifest);
    if (terminals == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "PG Manifest terminal count zero!");
        return -2;
    }
    if (terminals > ZEB_PG_DIE_MAX_TERMINALS)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "PG Manifest terminal count %u larger than maximum %u!", terminals,
                   ZEB_PG_DIE_MAX_TERMINALS);
        return -2;
    }
    for (uint32_t i = 0; i < terminals; ++i)
    {
        const ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(manifest, i);
        if (!t)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "No terminal manifest for terminal %u", i);
            return -2;
        }
        if (!sections_fit(t))
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Terminal manifest %u announces sections beyond its size", i);
            return -2;
        }
    }
    return 0;
}

void zeb_psys_die_free_manifest(ka_qmz_program_group_manifest *manifest)
{
    std::free(manifest);
}

ka_qmz_program_group_manifest *zeb_psys_die_get_manifest_via_cipr(IKsControl *device, uint32_t pg_id,
                                                                  uint32_t *size_out)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "_get_manifest_via_cipr");
    static constexpr const char *FN = "_get_manifest_via_cipr";
    context_guard guard{ka_cipr_psys_create_context(device)};
    if (!guard.context)
        return nullptr;
    uint8_t caps[KA_CIPR_PSYS_CAPABILITIES_SIZE] = {};
    if (ka_cipr_psys_get_capabilities(guard.context, caps) != 0)
        return nullptr;
    uint32_t count = 0;
    std::memcpy(&count, caps + KA_CIPR_PSYS_CAPABILITIES_COUNT_OFFSET, sizeof count);
    for (uint32_t index = 0; index < count; ++index)
    {
        uint32_t size = 0;
        const int32_t status = ka_cipr_psys_get_manifest(guard.context, index, &size, nullptr);
        if (status == -64)
            continue;
        // A manifest's offsets are 16 bits wide: a larger answer cannot be one.
        if (status != 0 || size == 0 || size > 0xFFFF)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: no program group with index %u!", FN, index);
            return nullptr;
        }
        const uint32_t allocated = (size + MANIFEST_ALIGNMENT - 1) / MANIFEST_ALIGNMENT * MANIFEST_ALIGNMENT;
        auto *manifest = static_cast<ka_qmz_program_group_manifest *>(std::calloc(1, allocated));
        if (!manifest)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: no memory for manifest (size:%u)!", FN, size);
            return nullptr;
        }
        uint32_t read = size;
        if (ka_cipr_psys_get_manifest(guard.context, index, &read, manifest) != 0 || read != size ||
            !ka_qmz_manifest_fits(manifest, allocated))
        {
            std::free(manifest);
            return nullptr;
        }
        if (static_cast<uint32_t>(ka_qmz_manifest_get_id(manifest)) != pg_id)
        {
            std::free(manifest);
            continue;
        }
        if (ka_qmz_manifest_get_size(manifest) != size)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: size mismatch in manifest index %u, ID: %u!", FN, index, pg_id);
            std::free(manifest);
            return nullptr;
        }
        if (zeb_psys_die_check_manifest(manifest, size) != 0)
        {
            std::free(manifest);
            return nullptr;
        }
        if (size_out)
            *size_out = size;
        return manifest;
    }
    ka_qmz_log(ka_psys_log_error, TAG, "%s: no program group with ID %u!", FN, pg_id);
    return nullptr;
}

zeb_psys_fragment_method zeb_psys_die_fragment_method(uint32_t pg_id)
{
    switch (pg_id)
    {
    case 114:
    case 118:
    case 128:
    case 129:
    case 132:
    case 133:
    case 172:
    case 173:
        return ZEB_PSYS_FRAGMENTS_POSTGDC;
    case 122:
    case 136:
    case 148:
    case 150:
        return ZEB_PSYS_FRAGMENTS_PREGDC;
    case 127:
    case 130:
    case 151:
    case 156:
    case 162:
    case 166:
    case 167:
    case 168:
    case 169:
    case 183:
    case 185:
    case 187:
    case 189:
    case 193:
    case 194:
    case 196:
    case 197:
    case 198:
        return ZEB_PSYS_FRAGMENTS_PER_KERNEL;
    default:
        return ZEB_PSYS_FRAGMENTS_NONE;
    }
}

int32_t zeb_psys_die_scan_frames(ka_qmz_process_group *group, zeb_psys_die_frames *frames)
{
    if (!frames)
        return -32;
    *frames = {};
    if (!group)
        return 0;
    const ka_qmz_frame_descriptor *in = nullptr, *out = nullptr;
    const uint8_t count = ka_qmz_process_group_get_terminal_count(group);
    for (uint8_t i = 0; i < count; ++i)
    {
        ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal(group, i);
        if (!terminal)
        {
            ka_qmz_log(ka_qmz_log_error, TAG, "Couldn't get frame descriptors!");
            return -16;
        }
        const uint32_t type = ka_qmz_terminal_get_type(terminal);
        if (type != KA_QMZ_TERMINAL_TYPE_DATA_IN && type != KA_QMZ_TERMINAL_TYPE_DATA_OUT)
            continue;
        const ka_qmz_frame_descriptor *frame = ka_qmz_data_terminal_get_frame_descriptor(terminal);
        if (!frame)
        {
            ka_qmz_log(ka_qmz_log_error, TAG, "Couldn't get frame descriptors!");
            return -16;
        }
        const bool input = type == KA_QMZ_TERMINAL_TYPE_DATA_IN;
        const ka_qmz_frame_descriptor *&slot = input ? in : out;
        if (slot)
            ka_qmz_log(ka_qmz_log_warning, TAG,
                       input ? "Multiple data inputs in pre-gdc! Assuming                                 the first "
                               "is frame input!"
                             : "Multiple data outputs in pre-gdc! Assuming                                 the first "
                               "is frame output!");
        else
            slot = frame;
    }
    if (!in || !out)
        return 0;
    *frames = {true, in->width, in->height, in->bits_per_pixel, out->bits_per_pixel};
    return 0;
}

int32_t zeb_psys_die_get_fragment_descriptors(ka_p2p_handle *handle, uint32_t pg_id, uint8_t fragment_count,
                                              ka_qmz_process_group *group, const ka_qmz_routing_bitmap *routing_key,
                                              ka_p2p_fragment_desc **input, uint8_t *input_count,
                                              ka_p2p_fragment_desc **output, uint8_t *output_count,
                                              ka_p2p_fragment_desc_table **kernel_block)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_psys_die_get_fragment_descriptors");
    if (!handle || !input || !input_count || !output || !output_count || !kernel_block)
        return -32;
    *input = *output = nullptr;
    const uint32_t F = fragment_count;
    const zeb_psys_fragment_method method = zeb_psys_die_fragment_method(pg_id);
    zeb_psys_die_frames scanned{};
    const zeb_psys_die_frames *frames = &scanned;
    if (method == ZEB_PSYS_FRAGMENTS_PREGDC || method == ZEB_PSYS_FRAGMENTS_PER_KERNEL)
        if (const int32_t status = zeb_psys_die_scan_frames(group, &scanned); status != 0)
            return status;
    switch (method)
    {
    case ZEB_PSYS_FRAGMENTS_NONE:
        ka_qmz_log(ka_psys_log_detail, TAG, "%s: support for PG id %u not implemented!",
                   "zeb_psys_die_get_fragment_descriptors", pg_id);
        return -2048;
    case ZEB_PSYS_FRAGMENTS_POSTGDC:
    case ZEB_PSYS_FRAGMENTS_PREGDC: {
        const bool post = method == ZEB_PSYS_FRAGMENTS_POSTGDC;
        if (!post && !frames->present)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Couldn't get frame descriptors!");
            return -16;
        }
        const uint8_t outputs = post ? 3 : 1;
        auto *in = new (std::nothrow) ka_p2p_fragment_desc[F ? F : 1]();
        auto *out = new (std::nothrow) ka_p2p_fragment_desc[outputs * (F ? F : 1)]();
        if (!in || !out)
        {
            delete[] in;
            delete[] out;
            return -4;
        }
        const ka_err status =
            post ? ka_p2p_calculate_postgdc_fragments(handle, F, in, out, out + F, out + 2 * F)
                 : ka_p2p_calculate_pregdc_fragments(handle, F, frames->input_width, frames->input_height,
                                                     frames->input_bpp, frames->output_bpp, in, out);
        if (status != ka_err_none)
        {
            delete[] in;
            delete[] out;
            return -static_cast<int32_t>(status);
        }
        *input = in;
        *output = out;
        *input_count = 1;
        *output_count = outputs;
        return 0;
    }
    case ZEB_PSYS_FRAGMENTS_PER_KERNEL:
        break;
    }
    if (!*kernel_block)
    {
        *kernel_block = new (std::nothrow) ka_p2p_fragment_desc_table();
        if (!*kernel_block)
            return -4;
    }
    const uint8_t pair[2] = {frames->present ? frames->input_bpp : uint8_t{0},
                             frames->present ? frames->output_bpp : uint8_t{0}};
    const ka_err status = ka_p2p_get_fragment_descriptors(handle, pg_id, F, routing_key, pair, *kernel_block);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "PG %u: calculate fragments failed with error %d", pg_id,
                   static_cast<int>(status));
        return -2;
    }
    *input_count = *output_count = 0;
    return 0;
}
