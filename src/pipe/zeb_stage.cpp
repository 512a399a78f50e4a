/*
 * Builds a pipeline stage from the manifest of one program group and keeps its terminals in step
 * with the kernels the stage runs. Creation fetches the program group through a runtime context
 * kept on the pipe, adds terminals for the manifest entries whose kernels the stage has, and fills
 * the mapping table from terminals to process group indices. The stage kernel bitmap in the
 * private data is the shared state: setting it or disabling kernels updates the parameter block,
 * replaces an existing public process group and rebuilds the mapping. Loading comes after the
 * terminals are linked, because it looks at each output's peer to set up data barriers.
 */
#include "pipe/zeb_stage.h"

#include <cstring>

#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_pipe.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "pipe/ka_dump.h"
#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"

namespace
{
const char kTag[] = "ZEB_STAGE[XOS]";

void entry(const char *function)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", function);
}

// Replacement for the maximum fragment size of one stage, matched on the full stage uid.
// _construct_stage_from_manifest copies a match into the private data and _add_frame_terminal
// applies it to each frame terminal of the stage.
struct fragment_override
{
    uint32_t stage_uid;
    uint16_t width;  // 0 keeps the manifest's
    uint16_t height; // 0 keeps the manifest's
};

// Width and height are independent: 0x007A4730 keeps the width derived from the manifest and only
// replaces the height by 2592, while 0x00724730 replaces both. The widths are applied after
// rounding and are not rounded again, so a new entry should already be a multiple of 64, as 6336 =
// 99 * 64 is.
const fragment_override kOverrides[] = {
    {0x00724730, 6336, 65535}, {0x00814730, 6336, 65535}, {0x00844730, 6336, 65535},
    {0x00AC4730, 6336, 65535}, {0x007A4730, 0, 2592},     {0x00944730, 0, 2592},
};

// Frame format types 33 to 40 make a data terminal a parameter terminal.
constexpr uint64_t kParameterFormats = 0x1FE00000000ull;

ka_cipf_property *native(uint32_t payload_uid)
{
    return ka_cipf_property_create_with_native_payload(payload_uid);
}

// Creates a 32-bit stage property and hands it to the stage. The payload type must match the
// getter used later: the timeout is read as int32 by _psys_stage_set_property, the other values as
// uint32. The stage owns the property only once the add has succeeded, so a failure before or in
// it destroys the property here.
int32_t add_stage_u32(ka_cipf_stage *stage, uint32_t uid, uint32_t payload_uid, uint32_t value)
{
    ka_cipf_property *property = native(payload_uid);
    if (property == nullptr)
        return -ka_err_nomemory;
    int32_t status = payload_uid == KA_CIPF_PAYLOAD_INT32
                         ? ka_cipf_property_set_int32_value(property, static_cast<int32_t>(value))
                         : ka_cipf_property_set_uint32_value(property, value);
    if (status == 0)
        status = ka_cipf_stage_add_property(stage, uid, property);
    if (status != 0)
        ka_cipf_property_destroy(property);
    return status;
}

// The terminal counterpart of add_stage_u32, for uint32 values only. The failure text is used as a
// log format with a single string argument, so it must contain exactly one %s.
int32_t add_terminal_u32(ka_cipf_terminal *terminal, uint32_t uid, uint32_t value, const char *failure)
{
    ka_cipf_property *property = native(KA_CIPF_PAYLOAD_UINT32);
    int32_t status = property != nullptr ? ka_cipf_property_set_uint32_value(property, value) : -ka_err_nomemory;
    if (status == 0)
        status = terminal_base_add_property(terminal, uid, property);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, failure, "_add_frame_terminal");
        ka_cipf_property_destroy(property);
    }
    return status;
}

// Wraps a copy of the given bytes in a property whose payload uid is the uid passed in. The steps
// depend on each other: the payload has to be allocated before it can be written. The output is
// set only on success, and from then on the caller owns the property until a stage or terminal
// accepts it.
int32_t add_blob(ka_cipf_property **out, uint32_t uid, const void *data, uint32_t size)
{
    ka_cipf_property *property = ka_cipf_property_create();
    if (property == nullptr)
        return -ka_err_nomemory;
    int32_t status = ka_cipf_property_set_payload_uid(property, uid);
    if (status == 0)
        status = ka_cipf_property_allocate_payload(property, size);
    if (status == 0)
        status = ka_cipf_property_write_payload(property, data, size);
    if (status != 0)
    {
        ka_cipf_property_destroy(property);
        return status;
    }
    *out = property;
    return 0;
}

// Stores the kernels a terminal serves, with the same uid for the property and its payload.
// _is_terminal_enabled later compares this bitmap with the stage's, and disabling a terminal
// removes exactly these kernels from the stage.
int32_t add_terminal_bitmap(ka_cipf_terminal *terminal, ka_qmz_kernel_bitmap bitmap, const char *function)
{
    ka_cipf_property *property = nullptr;
    if (add_blob(&property, ZEB_PROPERTY_KERNEL_BITMAP, &bitmap, sizeof(bitmap)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: creating kernel-bitmap property failed", function);
        return -ka_err_nomemory;
    }
    int32_t status = terminal_base_add_property(terminal, ZEB_PROPERTY_KERNEL_BITMAP, property);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: adding kernel-bitmap property to terminal failed", function);
        ka_cipf_property_destroy(property);
    }
    return status;
}

// Destroy operation of the buffer ring property. The property holds only a reference to the ring,
// so the ring has to be released here when the property goes.
void destroy_ring_property(ka_cipf_property *property)
{
    void *ring = nullptr;
    if (ka_cipf_property_get_value_reference(property, &ring) == 0)
        ka_cipf_buffer_ring_destroy(static_cast<ka_cipf_buffer_ring *>(ring));
}

// Gives the terminal its own buffer ring, owned through a reference property. All failures are
// reported as not found, whatever the cause.
int32_t _add_buffer_ring_to_terminal(ka_cipf_terminal *terminal)
{
    ka_cipf_buffer_ring *ring = ka_cipf_buffer_ring_create(32, 0, 1);
    if (ring == nullptr)
        return -ka_err_not_found;
    ka_cipf_property *property = native(KA_CIPF_PAYLOAD_REFERENCE);
    if (property == nullptr || ka_cipf_property_set_value_reference(property, ring) != 0)
    {
        ka_cipf_property_destroy(property);
        ka_cipf_buffer_ring_destroy(ring);
        return -ka_err_not_found;
    }
    // Ownership changes at this line. Before it the ring has to be destroyed separately, as in the
    // branch above; after it destroying the property releases the ring too, so the failure path
    // below must not destroy the ring a second time.
    ka_cipf_property_set_operations(property, destroy_ring_property);
    if (terminal_base_add_property(terminal, ZEB_PROPERTY_BUFFER_RING, property) != 0)
    {
        ka_cipf_property_destroy(property);
        return -ka_err_not_found;
    }
    return 0;
}

// Packs both dimensions into one 32-bit value, width in the upper half and height in the lower:
// 1920x1080 becomes 0x07800438. The height must fit in 16 bits, otherwise its upper bits would run
// into the width.
int32_t _add_resolution_property(ka_cipf_terminal *terminal, uint32_t uid, uint32_t width, uint32_t height)
{
    ka_cipf_property *property = native(KA_CIPF_PAYLOAD_RESOLUTION);
    int32_t status = property != nullptr ? ka_cipf_property_set_resolution_value(property, (width << 16) | height)
                                         : -ka_err_nomemory;
    if (status == 0)
        status = terminal_base_add_property(terminal, uid, property);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "@%s, bailing out!", "_add_resolution_property");
        ka_cipf_property_destroy(property);
    }
    return status;
}

// Creates a terminal for image data and fills in the properties the rest of the stage expects to
// find on it. Unlike a parameter terminal it gets format operations and fragment sizes. The uid's
// upper 16 bits are logged as the program group number, and the index is the position in the
// manifest, used for logging only.
int32_t _add_frame_terminal(ka_cipf_stage *stage, const ka_qmz_terminal_manifest *manifest, uint32_t type, uint32_t uid,
                            ka_qmz_kernel_bitmap bitmap, uint32_t index)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(stage);
    ka_cipf_terminal *terminal = terminal_base_create(stage, uid, type);
    if (terminal == nullptr || priv == nullptr)
        return -ka_err_not_found;
    terminal_base_set_buffer_operations(terminal, _psys_stage_terminal_pull, nullptr, _psys_get_buffer_requirement,
                                        _psys_register_buffer, _psys_unregister_buffer);
    terminal_base_set_format_operations(terminal, _psys_set_format, nullptr);
    terminal_base_set_property_operations(terminal, _psys_set_terminal_property, nullptr);
    ka_qmz_frame_size max{};
    if (ka_qmz_data_terminal_manifest_get_max_fragment_size(manifest, &max) != 0)
        return -ka_err_not_found;
    ka_qmz_log(ka_qmz_log_progress, kTag, "PG %d terminal idx %d manifest max fragment size %dx%d",
               static_cast<int>(uid >> 16), static_cast<int>(index), max.width, max.height);
    // The manifest's width is rounded first and an override then replaces the result. With a
    // manifest width of 1921 and no override the property gets 1984; with an override of 6336 it
    // gets 6336 whatever the manifest says. The height is never rounded.
    uint16_t width = zeb_stage_round_fragment_width(max.width);
    uint16_t height = max.height;
    if (priv->max_fragment_width_override != 0)
    {
        ka_qmz_log(ka_qmz_log_notice, kTag, "overwrite max fragment width to %d instead of %d",
                   priv->max_fragment_width_override, width);
        width = priv->max_fragment_width_override;
    }
    if (priv->max_fragment_height_override != 0)
    {
        ka_qmz_log(ka_qmz_log_notice, kTag, "overwrite max fragment height to %d instead of %d",
                   priv->max_fragment_height_override, height);
        height = priv->max_fragment_height_override;
    }
    int32_t status = _add_resolution_property(terminal, ZEB_PROPERTY_MAX_FRAGMENT, width, height);
    if (status != 0)
        return status;
    ka_qmz_frame_size min{};
    ka_qmz_data_terminal_manifest_get_min_fragment_size(manifest, &min);
    ka_qmz_log(ka_qmz_log_progress, kTag, "PG %d terminal idx %d manifest min fragment size %dx%d",
               static_cast<int>(uid >> 16), static_cast<int>(index), min.width, min.height);
    // The fragment size starts as 0x0, which stands for not set yet. _psys_set_terminal_property
    // reads this stored value and accepts a new size only while it is still 0, so the property has
    // to exist from the start.
    if ((status = _add_resolution_property(terminal, ZEB_PROPERTY_MIN_FRAGMENT, min.width, min.height)) != 0 ||
        (status = _add_resolution_property(terminal, ZEB_PROPERTY_FRAGMENT_SIZE, 0, 0)) != 0)
        return status;
    if ((status = add_terminal_bitmap(terminal, bitmap, "_add_frame_terminal")) != 0)
        return status;
    // The link id of 0 lies outside the range 3 to 7 that _psys_stage_load looks for, so a
    // terminal takes part in a data barrier only after someone has assigned it another id.
    if ((status = add_terminal_u32(terminal, ZEB_PROPERTY_LINK_ID, 0,
                                   "%s: adding link-id property to terminal failed")) != 0 ||
        (status = add_terminal_u32(terminal, ZEB_PROPERTY_CONNECTION_TYPE, 0,
                                   "%s: adding connection_type property to terminal failed")) != 0 ||
        (status = add_terminal_u32(terminal, ZEB_PROPERTY_STREAM_BUFFER_SIZE, 0,
                                   "%s: add stream2gen_buffer_size property to terminal failed")) != 0)
        return status;
    if (_add_buffer_ring_to_terminal(terminal) != 0)
        return -ka_err_not_found;
    char text[KA_QMZ_KERNEL_BITMAP_STRING_SIZE];
    ka_qmz_log(ka_qmz_log_progress, kTag,
               "%s: frame terminal %d created with kernel bitmap %s (frame format support %#10llx)", __func__,
               static_cast<int>(index), ka_qmz_kernel_bitmap_to_string(text, bitmap),
               static_cast<unsigned long long>(ka_qmz_data_terminal_manifest_get_format_bitmap(manifest)));
    return 0;
}

// Creates a terminal for parameter data. It has no format operations and no fragment size
// properties, so a later attempt to set a fragment size on it is refused. It is used for manifest
// terminals and also for the additional terminal of operation mode 5.
int32_t _add_parameter_terminal(ka_cipf_stage *stage, uint32_t type, uint32_t uid, ka_qmz_kernel_bitmap bitmap)
{
    entry(__func__);
    ka_cipf_terminal *terminal = terminal_base_create(stage, uid, type);
    if (terminal == nullptr)
        return -ka_err_not_found;
    if (terminal_base_set_buffer_operations(terminal, _psys_stage_terminal_pull, nullptr, _psys_get_buffer_requirement,
                                            _psys_register_buffer, _psys_unregister_buffer) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to set stage buffer operations to terminal", __func__);
        return -ka_err_not_found;
    }
    if (terminal_base_set_property_operations(terminal, _psys_set_terminal_property, nullptr) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to set terminal property operations", __func__);
        return -ka_err_not_found;
    }
    int32_t status = add_terminal_bitmap(terminal, bitmap, __func__);
    if (status != 0)
        return status;
    char text[KA_QMZ_KERNEL_BITMAP_STRING_SIZE];
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: parameter terminal %d created with kernel bitmap %s", __func__,
               static_cast<int>(terminal->index), ka_qmz_kernel_bitmap_to_string(text, bitmap));
    if ((status = add_terminal_u32(terminal, ZEB_PROPERTY_LINK_ID, 0,
                                   "%s: adding link-id property to terminal failed")) != 0)
        return status;
    if (_add_buffer_ring_to_terminal(terminal) != 0)
        return -ka_err_not_found;
    // The terminal's descriptor is stored under the terminal's own uid with its content still
    // unidentified. _rebuild_terminal_mapping looks it up by that uid and marks it as identified
    // when the terminal is disabled.
    return terminal_base_add_unidentified_property(terminal, uid);
}

// Collects the kernels of all sections of a parameter or program terminal into one bitmap;
// sections naming the same kernel simply set the same bit again. Sections for kernels 3, 5 and 3
// give bits 3 and 5. Without sections the result is empty, which shares nothing with the stage, so
// such a terminal is not exposed.
ka_qmz_kernel_bitmap section_kernels(const ka_qmz_terminal_manifest *manifest, bool program)
{
    ka_qmz_kernel_bitmap bitmap = ka_qmz_kernel_bitmap_clear();
    uint32_t count = program ? ka_qmz_program_terminal_manifest_get_section_count(manifest)
                             : ka_qmz_param_terminal_manifest_get_section_count(manifest);
    for (uint32_t s = 0; s < count; ++s)
    {
        const ka_qmz_manifest_section *section = program ? ka_qmz_program_terminal_manifest_get_section(manifest, s)
                                                         : ka_qmz_param_terminal_manifest_get_section(manifest, s);
        if (section != nullptr)
            bitmap = ka_qmz_kernel_bitmap_set(bitmap, ka_qmz_manifest_section_get_kernel_id(section));
    }
    return bitmap;
}

// Publishes a bitmap from the private data as a stage property. The first call creates the
// property and later calls overwrite its payload in place, so the property object stays the same
// across rebuilds. The dynamic flag only selects the wording of the log.
int32_t update_stage_bitmap_property(ka_cipf_stage *stage, uint32_t uid, const ka_qmz_kernel_bitmap &bitmap,
                                     bool dynamic)
{
    ka_cipf_property *stored = ka_cipf_stage_get_property_ref(stage, uid);
    if (stored == nullptr)
    {
        ka_cipf_property *property = nullptr;
        if (add_blob(&property, uid, &bitmap, sizeof(bitmap)) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag,
                       dynamic ? "%s: creating dynamic kernel-bitmap property failed"
                               : "%s: creating kernel-bitmap property failed",
                       "_rebuild_terminal_mapping");
            return -ka_err_nomemory;
        }
        int32_t status = ka_cipf_stage_add_property(stage, uid, property);
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag,
                       dynamic ? "%s: adding dynamic kernel-bitmap property  failed"
                               : "%s: adding kernel-bitmap property to terminal failed",
                       "_rebuild_terminal_mapping");
            ka_cipf_property_destroy(property);
        }
        return status;
    }
    return ka_cipf_property_write_payload(stored, &bitmap, sizeof(bitmap));
}

// Destroy operation of the pipe's runtime context property; the context lives as long as that
// property.
void _psys_runtime_context_property_destroy(ka_cipf_property *property)
{
    void *context = nullptr;
    if (ka_cipf_property_get_value_reference(property, &context) == 0)
        ka_cipr_psys_destroy_context(static_cast<ka_cipr_psys_context *>(context));
}

// Creates the context for the whole pipe on the device found in the pipe's client context
// property. If that property is absent or unreadable the device stays null and is passed on like
// that. The returned pointer is borrowed: the pipe's property owns the context, so a stage must
// not destroy it.
ka_cipr_psys_context *_create_runtime_context_and_property(ka_cipf_pipe *pipe)
{
    IKsControl *device = nullptr;
    ka_cipf_property *client = ka_cipf_pipe_get_property_ref(pipe, KA_CIPF_PIPE_PROPERTY_CLIENT_CONTEXT);
    void *value = nullptr;
    if (client != nullptr && ka_cipf_property_get_value_reference(client, &value) == 0)
        device = static_cast<IKsControl *>(value);
    ka_cipr_psys_context *context = ka_cipr_psys_create_context(device);
    if (context == nullptr)
        return nullptr;
    ka_cipf_property *property = native(KA_CIPF_PAYLOAD_REFERENCE);
    if (property == nullptr || ka_cipf_property_set_value_reference(property, context) != 0)
    {
        ka_cipf_property_destroy(property);
        ka_cipr_psys_destroy_context(context);
        return nullptr;
    }
    // From here on the property releases the context. That is why the failure branch below
    // destroys only the property, while the one above had to destroy both.
    ka_cipf_property_set_operations(property, _psys_runtime_context_property_destroy);
    if (ka_cipf_pipe_add_property(pipe, ZEB_PROPERTY_RUNTIME_CONTEXT, property) != 0)
    {
        ka_cipf_property_destroy(property);
        return nullptr;
    }
    return context;
}

ka_cipf_terminal *terminal_at(const ka_cipf_stage *stage, uint32_t n)
{
    return ka_cipf_stage_enumerate_terminals(stage, n);
}

int32_t _get_link_id(ka_cipf_terminal *terminal, uint32_t *id)
{
    ka_cipf_property *property = terminal_base_get_property_ref(terminal, ZEB_PROPERTY_LINK_ID);
    if (property == nullptr)
        return -ka_err_not_found;
    return ka_cipf_property_get_uint32_value(property, id);
}

// Makes a frame output and its peer a producer and consumer pair with a data barrier. The consumer
// is told first, so when it refuses, because it already has an upstream stage, this stage still
// keeps its wait operation and the output gets no barrier property.
int32_t _enable_data_barrier(ka_cipf_stage *stage, ka_cipf_terminal *terminal, ka_cipf_terminal *peer)
{
    ka_cipf_stage *consumer = ka_cipf_terminal_get_stage(peer);
    if (consumer == nullptr)
        return -ka_err_not_found;
    ka_cipf_property *wait = native(KA_CIPF_PAYLOAD_UINT64);
    if (wait == nullptr)
        return -ka_err_nomemory;
    // The producer stage travels as an integer holding its address. On a peer handled by
    // _psys_set_terminal_property it is turned back into a stage pointer and kept as upstream,
    // without any ownership, so the producer must outlive that use.
    ka_cipf_property_set_uint64_value(wait, reinterpret_cast<uintptr_t>(stage));
    int32_t status = ka_cipf_terminal_set_property_by_uid(peer, ZEB_PROPERTY_WAIT_OP, wait);
    // Destroyed on success as well as on failure, because here the property only carries a value
    // to the peer. The barrier property below is different: the terminal keeps it once it has been
    // added.
    ka_cipf_property_destroy(wait);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Unable to set the property for wait op delaying!");
        return status;
    }
    // Registers the stage's operations again without the wait operation. The peer has just
    // received this stage's pointer for that purpose.
    _set_zeb_stage_ops(stage, 1);
    ka_cipf_property *barrier = native(KA_CIPF_PAYLOAD_BOOLEAN);
    if (barrier == nullptr)
        return -ka_err_nomemory;
    ka_cipf_property_set_boolean_value(barrier, 1);
    status = terminal_base_add_property(terminal, ZEB_PROPERTY_DATA_BARRIER, barrier);
    if (status != 0)
        ka_cipf_property_destroy(barrier);
    return status;
}

int32_t read_bitmap(const ka_cipf_property *property, ka_qmz_kernel_bitmap *bitmap)
{
    return ka_cipf_property_read_payload(property, bitmap, sizeof(*bitmap));
}

// A new stage kernel bitmap: into the parameter block, the public process group rebuilt, the mapping rebuilt.
int32_t apply_stage_kernels(ka_cipf_stage *stage, psys_stage_private *priv, ka_qmz_kernel_bitmap bitmap)
{
    // The parameter block goes first. If it rejects the bitmap, the function returns before the
    // private copies change, so they still agree with the block. Before the block exists there is
    // nothing to update and only the private copies are set.
    if (priv->parameters != nullptr && ka_qmz_program_group_param_set_kernel_bitmap(priv->parameters, bitmap) != 0)
        return -ka_err_not_found;
    priv->stage_kernels = bitmap;
    // A new stage bitmap also resets the dynamic one. Anyone who wants a narrower dynamic bitmap
    // has to set it after the stage bitmap, not before.
    priv->dynamic_kernels = bitmap;
    char text[KA_QMZ_KERNEL_BITMAP_STRING_SIZE];
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: kernel bitmap set %s", "_psys_stage_set_property",
               ka_qmz_kernel_bitmap_to_string(text, bitmap));
    // Only a group that already exists is replaced. Without one the new kernels take effect when
    // ZEB_PROPERTY_CREATE_PG builds it. Pointers to the old group obtained through
    // ZEB_PROPERTY_PUBLIC_PG must be fetched again after this.
    if (priv->public_pg != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: recreate public process group", "_psys_stage_set_property");
        _destroy_public_process_group(priv);
        int32_t status = _create_public_process_group(stage);
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create public process group!",
                       "_psys_stage_set_property");
            return status;
        }
    }
    // The terminals' own bitmaps do not change, but which of them overlap the stage's kernels may,
    // so enabled states and process group indices have to be worked out anew.
    return _rebuild_terminal_mapping(stage);
}
} // namespace

psys_stage_private *zeb_stage_private(const ka_cipf_stage *stage)
{
    return static_cast<psys_stage_private *>(ka_cipf_stage_get_private(stage));
}

// Rounds up to a multiple of 64 and caps the result at 65,472, the largest such multiple that fits
// in 16 bits. 1920 stays 1920, 1921 becomes 1984, and 65,473 would become 65,536 and is capped to
// 65,472. A width of 0 stays 0.
uint16_t zeb_stage_round_fragment_width(uint16_t width)
{
    // Computed wide: in 16 bits the rounding of a width above 65,472 wraps to 0.
    uint32_t rounded = (static_cast<uint32_t>(width) + 63u) & ~63u;
    return rounded > 0xFFC0u ? static_cast<uint16_t>(0xFFC0u) : static_cast<uint16_t>(rounded);
}

// Returns the pipe's one runtime context, creating it for the first stage that asks; later stages
// find the property and share the same context. Null means no pipe, a context that could not be
// created or stored, or an unreadable property.
ka_cipr_psys_context *_fetch_runtime_ctx(ka_cipf_pipe *pipe)
{
    entry(__func__);
    if (pipe == nullptr)
        return nullptr;
    ka_cipf_property *property = ka_cipf_pipe_get_property_ref(pipe, ZEB_PROPERTY_RUNTIME_CONTEXT);
    if (property == nullptr)
        return _create_runtime_context_and_property(pipe);
    void *context = nullptr;
    if (ka_cipf_property_get_value_reference(property, &context) != 0)
        return nullptr;
    return static_cast<ka_cipr_psys_context *>(context);
}

// Registers the complete set of stage operations, so it can be called again at any time to switch
// the wait operation on or off. Creation passes 0; _enable_data_barrier passes 1 for a stage that
// produces behind a barrier.
int32_t _set_zeb_stage_ops(ka_cipf_stage *stage, uint8_t data_barrier_producer)
{
    return ka_cipf_stage_set_operations(stage, _psys_stage_load, _psys_stage_execute,
                                        data_barrier_producer != 0 ? nullptr : _psys_stage_wait, _psys_stage_destroy,
                                        _psys_stage_get_property, _psys_stage_set_property);
}

// Creates the stage for the program group with the given uid. The configuration property must hold
// a uint32, which is passed on as the index for the program group lookup. The steps are chained
// through one flag: after the first failure the later ones are skipped and the stage is destroyed
// at the single exit below, so a caller gets either a complete stage or null.
ka_cipf_stage *psys_stage_create(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *configuration)
{
    entry(__func__);
    if (pipe == nullptr || configuration == nullptr)
        return nullptr;
    ka_cipf_stage *stage = ka_cipf_stage_create();
    if (stage == nullptr)
        return nullptr;
    stage->uid = uid;
    auto *priv = static_cast<psys_stage_private *>(ka_cipf_stage_add_private(stage, sizeof(psys_stage_private)));
    if (priv == nullptr)
    {
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    // The back pointer and the context are filled in before the operations are registered and the
    // manifest is read, because the functions called from here on find their state through the
    // private data.
    priv->stage = stage;
    priv->context = _fetch_runtime_ctx(pipe);
    bool ok = priv->context != nullptr && _set_zeb_stage_ops(stage, 0) == 0;
    if (ok)
    {
        ka_cipr_psys_event_config config{};
        config.timeout = ZEB_STAGE_DEFAULT_TIMEOUT_MS;
        priv->event = ka_cipr_psys_create_event(&config);
        // The configuration is read back from the new event to learn its issue id, which is then
        // kept in the private data.
        ok = priv->event != nullptr && ka_cipr_psys_get_event_config(priv->event, &config) == 0;
        priv->issue_id = config.issue_id;
    }
    priv->priority = 1;
    // These three properties must exist before anyone sets them through _psys_stage_set_property,
    // which finishes by assigning to the stored property. Their values match the event's timeout,
    // the priority of 1 above and an unset frequency of 0.
    ok = ok && add_stage_u32(stage, ZEB_PROPERTY_TIMEOUT, KA_CIPF_PAYLOAD_INT32, ZEB_STAGE_DEFAULT_TIMEOUT_MS) == 0 &&
         add_stage_u32(stage, ZEB_PROPERTY_PRIORITY, KA_CIPF_PAYLOAD_UINT32, 1) == 0 &&
         add_stage_u32(stage, ZEB_PROPERTY_FREQUENCY, KA_CIPF_PAYLOAD_UINT32, 0) == 0;
    uint32_t index = 0;
    if (ok && (ka_cipf_property_get_uint32_value(configuration, &index) != 0 ||
               zeb_pgf_get_program_group(priv->context, uid, &priv->program_group, index) != 0))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no program group found for stage %u", __func__, uid);
        ok = false;
    }
    // One run unless ZEB_PROPERTY_FRAGMENT_COUNT changes it; that property sets the run count and
    // the fragment count together.
    priv->run_count = 1;
    ok = ok && _construct_stage_from_manifest(stage, uid) == 0;
    if (ok)
    {
        uint64_t size = priv->program_group.manifest_size;
        if (size > 0xFFFFFFFFull)
            ka_qmz_log(ka_qmz_log_warning, kTag, "%s, manifest_size conversion overflow!", __func__);
        ka_cipf_property *copy = nullptr;
        // Unlike the reference property added during construction, this one holds the manifest's
        // bytes themselves, so a reader of it does not depend on the program group's buffer.
        ok =
            add_blob(&copy, ZEB_PROPERTY_MANIFEST_COPY, priv->program_group.manifest, static_cast<uint32_t>(size)) == 0;
        if (ok && ka_cipf_stage_add_property(stage, ZEB_PROPERTY_MANIFEST_COPY, copy) != 0)
        {
            ka_cipf_property_destroy(copy);
            ok = false;
        }
    }
    if (!ok)
    {
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    return stage;
}

// Turns the manifest into terminals in three steps: keep the manifest and its kernels, create a
// terminal for each entry that has work to do, then build the mapping. An error leaves the
// terminals created so far on the stage; psys_stage_create then destroys the whole stage.
int32_t _construct_stage_from_manifest(ka_cipf_stage *stage, uint32_t uid)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    ka_qmz_program_group_manifest *manifest = priv->program_group.manifest;
    ka_cipf_property *reference = native(KA_CIPF_PAYLOAD_REFERENCE);
    if (reference == nullptr)
        return -ka_err_not_found;
    // Only the pointer is stored and no destroy operation is attached, so the property does not
    // own the manifest. It stays valid as long as the program group in the private data does.
    ka_cipf_property_set_value_reference(reference, manifest);
    int32_t status = ka_cipf_stage_add_property(stage, ZEB_PROPERTY_MANIFEST_REFERENCE, reference);
    if (status != 0)
    {
        ka_cipf_property_destroy(reference);
        return status;
    }
    priv->stage_kernels = ka_qmz_manifest_get_kernel_bitmap(manifest);
    priv->dynamic_kernels = priv->stage_kernels;
    // Must run before the terminal loop, because _add_frame_terminal reads the overrides while it
    // creates each frame terminal. A stage without an entry in the table keeps the manifest's
    // sizes.
    for (const fragment_override &o : kOverrides)
        if (o.stage_uid == uid)
        {
            priv->max_fragment_width_override = o.width;
            priv->max_fragment_height_override = o.height;
        }
    uint32_t count = ka_qmz_manifest_get_terminal_count(manifest);
    if (count == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "PG Manifest terminal count zero!");
        return -ka_err_not_found;
    }
    // The mapping table, the command buffers and the terminal-to-buffer table have 32 entries.
    if (count > ZEB_STAGE_MAX_TERMINALS)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: manifest has %u terminals, at most %u are supported", __func__, count,
                   static_cast<uint32_t>(ZEB_STAGE_MAX_TERMINALS));
        return -ka_err_argument;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(manifest, i);
        if (t == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "No terminal manifest for terminal %d", static_cast<int>(i));
            return -ka_err_not_found;
        }
        uint32_t type = ka_qmz_terminal_manifest_get_type(t);
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: terminal of type %d", __func__, static_cast<int>(type));
        // Indexed by the position in the manifest, not by the number of terminals created so far,
        // so skipped entries do not shift the uids of those that follow.
        uint32_t terminal_uid = priv->program_group.terminal_uids[i];
        ka_qmz_kernel_bitmap bitmap{};
        uint32_t stage_type = 0;
        bool frame = false;
        bool spatial = false;
        switch (type)
        {
        case KA_QMZ_TERMINAL_TYPE_DATA_IN:
        case KA_QMZ_TERMINAL_TYPE_DATA_OUT: {
            const ka_qmz_terminal_manifest *data = ka_qmz_manifest_get_data_terminal_manifest(manifest, i);
            if (data == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "_get_data_terminal_manifest failed forterminal %d",
                           static_cast<int>(i));
                return -2;
            }
            bitmap = ka_qmz_data_terminal_manifest_get_kernel_bitmap(data);
            ka_qmz_log(ka_qmz_log_progress, kTag, "Terminal KEB=%x %x %x %x\n", bitmap.data[3], bitmap.data[2],
                       bitmap.data[1], bitmap.data[0]);
            // A single matching format bit is enough: a format bitmap of 0x200000000 has only bit
            // 33 set and already makes this a parameter terminal, which then gets no fragment
            // sizes or format operations.
            if ((ka_qmz_data_terminal_manifest_get_format_bitmap(data) & kParameterFormats) != 0)
                stage_type = KA_CIPF_TERMINAL_TYPE_PARAM_OUT;
            else
            {
                frame = true;
                stage_type = type == KA_QMZ_TERMINAL_TYPE_DATA_IN ? KA_CIPF_TERMINAL_TYPE_FRAME_IN
                                                                  : KA_CIPF_TERMINAL_TYPE_FRAME_OUT;
            }
            break;
        }
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT: {
            const ka_qmz_terminal_manifest *param = ka_qmz_manifest_get_param_terminal_manifest(manifest, i);
            if (param == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "Unable to get param terminal manifest!");
                return -ka_err_not_found;
            }
            bitmap = section_kernels(param, false);
            stage_type = type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN ? KA_CIPF_TERMINAL_TYPE_PARAM_IN
                                                                      : KA_CIPF_TERMINAL_TYPE_PARAM_OUT;
            break;
        }
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT: {
            const ka_qmz_terminal_manifest *param = ka_qmz_manifest_get_spatial_param_terminal_manifest(manifest, i);
            if (param == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "_get_spatial_param_terminal_manifest failed forterminal %d",
                           static_cast<int>(i));
                return -2;
            }
            // A spatial parameter terminal belongs to exactly one kernel, so there are no sections
            // to gather.
            bitmap = ka_qmz_kernel_bitmap_create_single(ka_qmz_spatial_param_terminal_manifest_get_kernel_id(param));
            stage_type = type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN ? KA_CIPF_TERMINAL_TYPE_PARAM_IN
                                                                       : KA_CIPF_TERMINAL_TYPE_PARAM_OUT;
            spatial = true;
            break;
        }
        case KA_QMZ_TERMINAL_TYPE_PROGRAM: {
            const ka_qmz_terminal_manifest *program = ka_qmz_manifest_get_program_terminal_manifest(manifest, i);
            if (program == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "Unable to get program terminal manifest!");
                return -ka_err_not_found;
            }
            bitmap = section_kernels(program, true);
            stage_type = KA_CIPF_TERMINAL_TYPE_PARAM_IN;
            break;
        }
        case KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT:
            // The complement of the empty bitmap covers all kernels. This terminal therefore
            // overlaps any stage that has at least one kernel and stays enabled when individual
            // kernels are switched off.
            bitmap = ka_qmz_kernel_bitmap_complement(ka_qmz_kernel_bitmap_clear());
            stage_type = KA_CIPF_TERMINAL_TYPE_PARAM_IN;
            break;
        // An unknown type is logged and skipped rather than failing the stage. The switch's
        // continue goes on with the next manifest entry, so no terminal is created for this one.
        default:
            ka_qmz_log(ka_qmz_log_error, kTag, "Terminal type %d not handled!", static_cast<int>(type));
            continue;
        }
        // Entries without a kernel in common with the stage get no terminal at all. With five
        // entries of which entry 1 is skipped, the stage has four terminals for entries 0, 2, 3
        // and 4, so a stage terminal index is not a manifest index. Adding kernels to the stage
        // later does not create the terminals skipped here.
        if (ka_qmz_kernel_bitmap_is_disjoint(bitmap, priv->stage_kernels))
        {
            ka_qmz_log(spatial ? ka_qmz_log_warning : ka_qmz_log_notice, kTag,
                       "%s: terminal %d appears disabled, not exposing", __func__, static_cast<int>(i));
            continue;
        }
        status = frame ? _add_frame_terminal(stage, ka_qmz_manifest_get_data_terminal_manifest(manifest, i), stage_type,
                                             terminal_uid, bitmap, i)
                       : _add_parameter_terminal(stage, stage_type, terminal_uid, bitmap);
        if (status != 0)
            return status;
    }
    // Also catches a manifest whose entries were all skipped: the rebuild answers not found for a
    // stage without terminals, and creation fails.
    return _rebuild_terminal_mapping(stage);
}

// A terminal is enabled when it shares at least one kernel with the stage: kernels 1 and 2 against
// a stage with 2 and 3 is enabled, against a stage with only 3 it is not. The stage bitmap
// decides; the dynamic bitmap has no influence. The output is written only on success.
int32_t _is_terminal_enabled(const ka_cipf_terminal *terminal, uint8_t *enabled)
{
    ka_cipf_stage *stage = ka_cipf_terminal_get_stage(terminal);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    ka_cipf_property *property = terminal_base_get_property_ref(terminal, ZEB_PROPERTY_KERNEL_BITMAP);
    ka_qmz_kernel_bitmap bitmap{};
    if (property == nullptr || read_bitmap(property, &bitmap) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no terminal kernel bitmap for terminal %d", "_rebuild_terminal_mapping",
                   static_cast<int>(ka_cipf_terminal_get_index(terminal)));
        return -ka_err_not_found;
    }
    *enabled = ka_qmz_kernel_bitmap_is_disjoint(bitmap, priv->stage_kernels) ? 0 : 1;
    return 0;
}

// Works out anew which terminals are enabled and numbers those without gaps, which gives their
// process group indices. It has to run after each change of the stage's kernels or of its
// terminals, because _get_pg_terminal_idx answers from this table. Finally it publishes both
// kernel bitmaps as stage properties.
int32_t _rebuild_terminal_mapping(ka_cipf_stage *stage)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(stage);
    uint32_t count = ka_cipf_stage_get_terminal_count(stage);
    if (priv == nullptr || count == 0)
        return -ka_err_not_found;
    // The manifest's count was checked at construction, but operation mode 5 adds one more
    // terminal. A stage that already has 32 would reach 33 and write past the mapping table
    // without this check.
    if (count > ZEB_STAGE_MAX_TERMINALS)
        return -ka_err_argument;
    // Stays -1 for a stage without an input terminal; no index matches it, and the entries then
    // keep their plain order.
    int32_t first_input = -1;
    if (ka_cipf_terminal *input = ka_cipf_stage_get_input_terminal(stage, 0))
        first_input = static_cast<int32_t>(ka_cipf_terminal_get_index(input));
    // The whole table is cleared, not just the first entries, because _get_pg_terminal_idx
    // searches all of it and must not find a terminal from an earlier mapping.
    for (auto &e : priv->mapping)
        e = {nullptr, ZEB_STAGE_NO_INDEX};
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        ka_cipf_terminal *terminal = terminal_at(stage, i);
        if (terminal == nullptr)
            return -ka_err_not_found;
        uint8_t enabled = 0;
        int32_t status = _is_terminal_enabled(terminal, &enabled);
        if (status != 0)
            return status;
        if (enabled == 0)
        {
            priv->mapping[i] = {nullptr, ZEB_STAGE_NO_INDEX};
            terminal_base_set_enabled(terminal, 0);
            // No buffer size is awaited for a terminal that takes no part: its descriptor counts as identified
            // (the property's own setter refuses a payload uid once one is set, and 'unidentified' is one).
            if (ka_cipf_property *own = terminal_base_get_property_ref(terminal, terminal->uid);
                own != nullptr && own->payload_uid == KA_CIPF_PAYLOAD_UNIDENTIFIED)
                own->payload_uid = terminal->uid;
            ka_qmz_log(ka_qmz_log_progress, kTag, "%s: terminal %d skipped based on kernel bits", __func__,
                       static_cast<int>(i));
            continue;
        }
        terminal_base_set_enabled(terminal, 1);
        // The first input always goes to slot 0, and what was there moves to the input's own slot.
        // Only the slots change, not the numbers: with terminals 0, 1 and 2 enabled and 2 the
        // first input, slot 0 holds terminal 2 with index 2, slot 1 terminal 1 with index 1, and
        // slot 2 terminal 0 with index 0.
        if (static_cast<int32_t>(i) == first_input && i != 0)
        {
            priv->mapping[i] = priv->mapping[0];
            priv->mapping[0] = {terminal, n};
        }
        else
            priv->mapping[i] = {terminal, n};
        ++n;
    }
    // This counts enabled terminals and is not a bound for walking the table, since disabled
    // terminals leave empty slots. With five terminals and the second disabled the count is 4, yet
    // slot 4 is in use.
    priv->mapped_terminal_count = n;
    int32_t status = update_stage_bitmap_property(stage, ZEB_PROPERTY_KERNEL_BITMAP, priv->stage_kernels, false);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to update stage kernel bitmap", __func__);
        return status;
    }
    status = update_stage_bitmap_property(stage, ZEB_PROPERTY_DYNAMIC_KERNEL_BITMAP, priv->dynamic_kernels, true);
    if (status != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to update stage dynamic kernel bitmap", __func__);
    return status;
}

// Searches by terminal pointer, because the slot of a terminal can differ from its index once the
// first input has been moved to slot 0. Disabled terminals are not in the table and answer not
// found, so callers have to expect that status for a valid terminal.
int32_t _get_pg_terminal_idx(const ka_cipf_terminal *terminal, const psys_stage_private *priv, uint32_t *index)
{
    if (terminal == nullptr || priv == nullptr || index == nullptr)
        return -ka_err_argument;
    for (const psys_terminal_map_entry &e : priv->mapping)
        if (e.terminal == terminal)
        {
            if (e.pg_index == ZEB_STAGE_NO_INDEX)
                return -ka_err_not_found;
            *index = e.pg_index;
            return 0;
        }
    return -ka_err_not_found;
}

// Answers the bitmaps and the public process group from the private data and leaves other uids to
// the stage base. For the bitmaps the caller supplies a property with a payload already large
// enough; a smaller one gets -2.
int32_t _psys_stage_get_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(__func__);
    if (stage == nullptr || property == nullptr)
        return -ka_err_argument;
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    const void *data = nullptr;
    uint32_t size = 0;
    switch (uid)
    {
    case ZEB_PROPERTY_PUBLIC_PG:
        // Hands out the pointer without giving up ownership. It is null until the group has been
        // created, and setting or disabling kernels replaces the group behind it.
        return ka_cipf_property_set_value_reference(property, priv->public_pg);
    case ZEB_PROPERTY_DYNAMIC_KERNEL_BITMAP:
        data = &priv->dynamic_kernels;
        size = sizeof(priv->dynamic_kernels);
        break;
    case ZEB_PROPERTY_KERNEL_BITMAP:
        data = &priv->stage_kernels;
        size = sizeof(priv->stage_kernels);
        break;
    case ZEB_PROPERTY_ROUTING_BITMAP:
        data = &priv->routing;
        size = sizeof(priv->routing);
        break;
    default:
        return stage_base_get_property(stage, property);
    }
    // The payload is labelled with the requested uid before its size is checked, so the label may
    // have changed even when -2 is returned.
    ka_cipf_property_set_payload_uid(property, uid);
    if (ka_cipf_property_get_payload_size(property) < size)
        return -2;
    return ka_cipf_property_write_payload(property, data, size);
}

// Updates the private data that the stage works from and, for the plain values, the stored
// property as well. Values are read and checked before anything is changed. Uids without a case of
// their own go straight to the stage base.
int32_t _psys_stage_set_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(__func__);
    if (stage == nullptr || property == nullptr)
        return -ka_err_argument;
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    int32_t status = 0;
    switch (uid)
    {
    case ZEB_PROPERTY_FREQUENCY:
    case ZEB_PROPERTY_PRIORITY: {
        uint32_t value = 0;
        if ((status = ka_cipf_property_get_uint32_value(property, &value)) != 0)
            return status;
        if (uid == ZEB_PROPERTY_FREQUENCY)
        {
            priv->frequency = value;
            ka_qmz_log(ka_qmz_log_progress, kTag, "%s: Set psys command psys_frequency to %d", __func__,
                       static_cast<int>(value));
        }
        else
        {
            priv->priority = value;
            ka_qmz_log(ka_qmz_log_progress, kTag, "%s: Set psys command priority to %d", __func__,
                       static_cast<int>(value));
        }
        return stage_base_assign_property(stage, uid, property);
    }
    case ZEB_PROPERTY_TIMEOUT: {
        int32_t value = 0;
        if ((status = ka_cipf_property_get_int32_value(property, &value)) != 0)
            return status;
        // The event's configuration is read, changed and written back, so its other fields
        // survive. The stored property is assigned last and thus changes only after the event has
        // accepted the new timeout.
        ka_cipr_psys_event_config config{};
        if ((status = ka_cipr_psys_get_event_config(priv->event, &config)) != 0)
            return status;
        if (value < 0)
            return -ka_err_argument;
        config.timeout = static_cast<uint32_t>(value);
        if ((status = ka_cipr_psys_set_event_config(priv->event, &config)) != 0)
            return status;
        return stage_base_assign_property(stage, uid, property);
    }
    case ZEB_PROPERTY_OPMODE: {
        uint32_t mode = 0;
        if ((status = ka_cipf_property_get_uint32_value(property, &mode)) != 0)
            return status;
        // Modes 0, 1 and 5 are accepted, and a mode other than 0 can be set only once. Setting 0
        // leaves the stage open for a later choice.
        if (priv->operation_mode != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: operation mode already set!", "_psys_stage_handle_opmode");
            return -2;
        }
        if (mode == 5)
        {
            // The new terminal's uid carries the upper half of the stage uid in its lower half:
            // stage 0x00724730 gives 0x50530072. It gets all current stage kernels, so it is
            // enabled as long as one of them remains. The mapping must be rebuilt at once, since
            // the new terminal has no process group index yet.
            status = _add_parameter_terminal(stage, KA_CIPF_TERMINAL_TYPE_PARAM_IN, 0x50530000u | (stage->uid >> 16),
                                             priv->stage_kernels);
            if (status == 0)
                status = _rebuild_terminal_mapping(stage);
            if (status != 0)
                return status;
        }
        else if (mode > 1)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: unknown operation mode %d!", "_psys_stage_handle_opmode",
                       static_cast<int>(mode));
            return -ka_err_argument;
        }
        priv->operation_mode = mode;
        // Read back through the stage base like the other stage properties.
        if (ka_cipf_stage_get_property_ref(stage, uid) == nullptr)
            return add_stage_u32(stage, uid, KA_CIPF_PAYLOAD_UINT32, mode);
        return stage_base_assign_property(stage, uid, property);
    }
    case ZEB_PROPERTY_CREATE_PG: {
        bool value = false;
        if ((status = ka_cipf_property_get_boolean_value(property, &value)) != 0)
            return status;
        // A false value, or a group that already exists, is a successful no-op, so the property
        // can be set repeatedly. It never destroys a group.
        if (!value || priv->public_pg != nullptr)
            return 0;
        // The parameter block comes first, then the process group. From this point the fragment
        // count is fixed, as the case below refuses to change it once the block exists.
        if ((status = _create_stage_pg_param(stage)) != 0)
            return status;
        return _create_public_process_group(stage);
    }
    case ZEB_PROPERTY_FRAGMENT_COUNT: {
        uint32_t value = 0;
        if ((status = ka_cipf_property_get_uint32_value(property, &value)) != 0)
            return status;
        if (value > ZEB_STAGE_MAX_FRAGMENTS)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Cannot set fragment count %d, maximum is %d!", static_cast<int>(value),
                       static_cast<int>(ZEB_STAGE_MAX_FRAGMENTS));
            return -ka_err_argument;
        }
        // Setting the same count again is still allowed after the parameter block was created;
        // only a different value is refused with -2.
        if (priv->parameters != nullptr && value != priv->fragment_count)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "PG params already created, cannot change fragment count!");
            return -2;
        }
        priv->fragment_count = static_cast<uint16_t>(value);
        priv->run_count = static_cast<uint16_t>(value);
        if (ka_cipf_stage_get_property_ref(stage, uid) == nullptr)
            return add_stage_u32(stage, uid, KA_CIPF_PAYLOAD_UINT32, value) == 0 ? 0 : -ka_err_nomemory;
        return stage_base_assign_property(stage, uid, property);
    }
    case ZEB_PROPERTY_DYNAMIC_KERNEL_BITMAP: {
        ka_qmz_kernel_bitmap bitmap{};
        if ((status = read_bitmap(property, &bitmap)) != 0)
            return status;
        // Only the private copy changes: no terminal is enabled or disabled and the process group
        // stays. Reading the property through _psys_stage_get_property gives the new value at
        // once, while the stored stage property follows at the next mapping rebuild.
        priv->dynamic_kernels = bitmap;
        char text[KA_QMZ_KERNEL_BITMAP_STRING_SIZE];
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: dynamic kernel bitmap set %s", __func__,
                   ka_qmz_kernel_bitmap_to_string(text, bitmap));
        return 0;
    }
    case ZEB_PROPERTY_KERNEL_BITMAP: {
        ka_qmz_kernel_bitmap bitmap{};
        if ((status = read_bitmap(property, &bitmap)) != 0)
            return status;
        return apply_stage_kernels(stage, priv, bitmap);
    }
    case ZEB_PROPERTY_KERNEL_DISABLE: {
        ka_qmz_kernel_bitmap remove{};
        uint32_t payload = ka_cipf_property_get_payload_uid(property);
        // The kernels to remove arrive either as a 64-bit mask or as a full kernel bitmap, and the
        // payload type tells which. Other payload types are read as a full bitmap.
        if (payload == KA_CIPF_PAYLOAD_UINT64_REFERENCE || payload == KA_CIPF_PAYLOAD_UINT64)
        {
            uint64_t value = 0;
            if ((status = ka_cipf_property_get_uint64_value(property, &value)) != 0)
                return status;
            ka_qmz_log(ka_qmz_log_warning, kTag, "Conversion from uint64_t to kernel_bitmap.");
            remove = ka_qmz_kernel_bitmap_from_uint64(value);
        }
        else if ((status = read_bitmap(property, &remove)) != 0)
            return status;
        // Nothing to remove ends here, which avoids recreating the process group and rebuilding
        // the mapping for no change.
        if (ka_qmz_kernel_bitmap_is_empty(remove))
            return 0;
        // Removal starts from the current stage bitmap, so successive calls add up: kernels 0 to 3
        // without 1 leave 0, 2 and 3, and a further call for 3 leaves 0 and 2. Kernels the stage
        // does not have are ignored.
        return apply_stage_kernels(
            stage, priv,
            ka_qmz_kernel_bitmap_intersection(priv->stage_kernels, ka_qmz_kernel_bitmap_complement(remove)));
    }
    case ZEB_PROPERTY_ROUTING_BITMAP: {
        uint32_t size = ka_cipf_property_get_payload_size(property);
        uint8_t bytes[sizeof(ka_qmz_routing_bitmap)] = {};
        // Accepts payloads shorter or longer than the routing bitmap. Missing bytes count as zero,
        // because the bitmap is cleared before the bits are set, and surplus bytes are not read.
        uint32_t taken = size < sizeof(bytes) ? size : static_cast<uint32_t>(sizeof(bytes));
        if ((status = ka_cipf_property_read_payload(property, bytes, taken)) != 0)
            return status;
        priv->routing = ka_qmz_routing_bitmap_clear();
        // Bits are numbered from the lowest bit of the first byte: a second byte of 0x04 sets
        // routing bit 8 + 2 = 10.
        for (uint32_t bit = 0; bit < 8 * taken; ++bit)
            if ((bytes[bit / 8] >> (bit % 8)) & 1)
                priv->routing = ka_qmz_routing_bitmap_set(priv->routing, bit);
        char text[KA_QMZ_ROUTING_BITMAP_STRING_SIZE];
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: Set psys routing bitmap to %s", __func__,
                   ka_qmz_routing_bitmap_to_string(text, priv->routing));
        return 0;
    }
    default:
        return stage_base_assign_property(stage, uid, property);
    }
}

// Handles the terminal properties that affect the whole stage or may be set only once; the rest go
// to the terminal base. It is registered for both frame and parameter terminals, so a case must
// cope with a terminal that lacks the property it looks for.
int32_t _psys_set_terminal_property(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    entry(__func__);
    if (terminal == nullptr || property == nullptr)
        return -ka_err_argument;
    ka_cipf_stage *stage = ka_cipf_terminal_get_stage(terminal);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (stage == nullptr || priv == nullptr)
        return -ka_err_not_found;
    switch (uid)
    {
    case ZEB_PROPERTY_WAIT_OP: {
        uint64_t value = 0;
        int32_t status = ka_cipf_property_get_uint64_value(property, &value);
        if (status != 0)
            return status;
        // A stage can wait for one producer only. The first one stays registered and a second
        // connection with a barrier is refused, which makes the load of that producer fail.
        if (priv->upstream != nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Only one incoming connection using data barrier is allowed!");
            return -ka_err_argument;
        }
        priv->upstream = reinterpret_cast<ka_cipf_stage *>(static_cast<uintptr_t>(value));
        return 0;
    }
    case ZEB_PROPERTY_FRAGMENT_SIZE: {
        ka_cipf_property *stored = terminal_base_get_property_ref(terminal, uid);
        uint32_t value = 0;
        if (stored == nullptr || ka_cipf_property_get_resolution_value(stored, &value) != 0)
            return -ka_err_argument;
        // A fragment size can be set once. The stored value is 0 after creation, and any other
        // value means it has already been chosen. Parameter terminals have no such property and
        // were refused by the check above.
        if (value != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Fragment size already set!");
            return -ka_err_argument;
        }
        return terminal_base_assign_property(terminal, uid, property);
    }
    case ZEB_PROPERTY_KERNEL_DISABLE: {
        ka_cipf_property *own = terminal_base_get_property_ref(terminal, ZEB_PROPERTY_KERNEL_BITMAP);
        if (own == nullptr)
            return -ka_err_not_found;
        // The value passed in is not looked at: the terminal's own bitmap is what gets removed
        // from the stage. If the stage has kernels 0 to 3 and this terminal serves 1 and 2, the
        // stage keeps 0 and 3. Other terminals that served only 1 or 2 are disabled as well.
        return _psys_stage_set_property(stage, ZEB_PROPERTY_KERNEL_DISABLE, own);
    }
    case ZEB_PROPERTY_FRAGMENT_DESCRIPTORS:
        return _set_fragment_descriptors_from_property(terminal, property);
    default:
        return terminal_base_assign_property(terminal, uid, property);
    }
}

// Prepares the enabled frame terminals and connects data barriers. The terminals must be linked
// and have their link ids by now, because both are read here. The first failing step ends the load
// with its status.
int32_t _psys_stage_load(ka_cipf_stage *stage)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(stage);
    uint32_t count = ka_cipf_stage_get_terminal_count(stage);
    if (priv == nullptr || count == 0)
        return -ka_err_not_found;
    for (uint32_t i = 0; i < count; ++i)
    {
        ka_cipf_terminal *terminal = terminal_at(stage, i);
        if (terminal == nullptr)
            return -ka_err_not_found;
        // Relies on the order of the terminal type values: frame types lie below
        // KA_CIPF_TERMINAL_TYPE_PARAM_IN, and everything from there on is skipped.
        if (terminal->type >= KA_CIPF_TERMINAL_TYPE_PARAM_IN)
            continue;
        uint8_t enabled = 0;
        int32_t status = _is_terminal_enabled(terminal, &enabled);
        if (status != 0)
            return status;
        if (enabled == 0)
            continue;
        if ((status = _update_terminal_parameters(terminal)) != 0)
            return status;
        uint32_t type = 0;
        ka_cipf_terminal_get_type(terminal, &type);
        ka_cipf_terminal *peer = terminal_base_get_remote(terminal);
        // Barriers are set up from the producing side only, so inputs and unconnected outputs are
        // finished once their parameters are updated.
        if (type != KA_CIPF_TERMINAL_TYPE_FRAME_OUT || peer == nullptr)
            continue;
        uint32_t own_link = 0;
        uint32_t peer_link = 0;
        // A missing link id on either side is not an error; the connection simply gets no barrier.
        if (_get_link_id(terminal, &own_link) != 0 || _get_link_id(peer, &peer_link) != 0)
            continue;
        // Both ends must carry the same id from 3 to 7: 4 on both sides enables the barrier, while
        // 4 and 5, or the initial 0 on both, does not.
        if (own_link >= 3 && own_link <= 7 && own_link == peer_link)
            if ((status = _enable_data_barrier(stage, terminal, peer)) != 0)
                return status;
    }
    return 0;
}
