/*
 * Keeps a list of stage records for one pipe and takes each controlled stage from identified to
 * prepared, then configures it for each iteration. Preparation builds a table of terminals with
 * buffer rings and a die from the parameter block, and brings the die's kernel bitmap back to the
 * pipe stage. Properties and buffers are matched to table entries by stage and terminal uid.
 * Configuration hands new parameters to the die, switches the TNR buffers and encodes the
 * terminals. The calls depend on that order, and the state in the record decides what each does.
 */
#include "pipe/imaging_pipe_ctrl.h"

#include <cstring>
#include <new>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_log.h"
#include "cipr/ka_tfw.h"
#include "pipe/imaging_pipe_ctrl_internal.h"
#include "pipe/zeb_stage.h"
#include "psys/psys_process_group.h"

namespace
{
const char *const kTag = IMAGING_PIPE_CTRL_TAG;

void entry(const char *name)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", name);
}

// What a preparation made for a stage: released when it fails, so that a new preparation starts clean.
void release_preparation(imaging_pipe_ctrl_stage *stage)
{
    if (stage->terminals != nullptr)
    {
        // The table may be only partly filled when a preparation failed midway, so ring and frames
        // are looked at for each terminal on its own.
        for (uint32_t i = 0; i < stage->terminal_count; ++i)
        {
            imaging_pipe_ctrl_terminal &terminal = stage->terminals[i];
            if (terminal.frames_allocated)
                _release_allocated_frames(&terminal);
            ka_cipf_buffer_ring_destroy(terminal.ring);
            ka_cipf_buffer_ring_destroy(terminal.delay_ring);
        }
        delete[] stage->terminals;
    }
    // Cleared so that the function can run again on the same record: a new preparation calls it
    // first, a failed one calls it afterwards, and the controller's destruction calls it once
    // more. The uid and the state are left alone.
    stage->terminals = nullptr;
    stage->terminal_count = 0;
    zeb_pg_die_destroy(stage->die);
    stage->die = nullptr;
    delete stage->attributes;
    stage->attributes = nullptr;
}

// Demands that the payload be exactly one ka_qmz_kernel_bitmap; a shorter or longer one gives -16
// before anything is read.
int32_t read_bitmap_property(ka_cipf_property *property, ka_qmz_kernel_bitmap *bitmap)
{
    if (ka_cipf_property_get_payload_size(property) != sizeof(*bitmap))
        return -16;
    return ka_cipf_property_read_payload(property, bitmap, sizeof(*bitmap));
}

// The stage's process group from its reference property; a stage that has none yet gives null and size 0.
int32_t stage_process_group(ka_cipf_stage *stage, zeb_pg_die_buffer *group)
{
    property_guard holder{ka_cipf_property_create()};
    if (holder.property == nullptr)
        return -4;
    ka_cipf_property_set_payload_uid(holder.property, KA_CIPF_PAYLOAD_REFERENCE);
    int32_t status = ka_cipf_stage_get_property_by_uid(stage, ZEB_PROPERTY_PUBLIC_PG, holder.property);
    if (status != 0)
        return status;
    void *pointer = nullptr;
    if ((status = ka_cipf_property_get_value_reference(holder.property, &pointer)) != 0)
        return status;
    // The group is only pointed to, neither copied nor released here.
    group->data = pointer;
    group->size = pointer != nullptr ? ka_qmz_process_group_get_size(static_cast<ka_qmz_process_group *>(pointer)) : 0;
    return 0;
}

// Finds the parameter terminals for which the die computes a payload of 0 bytes, marks them on the
// pipe stage and hands the stage's kernel bitmap back to the die. The die is updated inside the
// loop, so the size of the next terminal is already computed with the reduced set.
int32_t disable_zero_sized_terminals(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage)
{
    entry("_disable_zero_sized_terminals");
    // The process group is optional at this point: if it cannot be had, the sizes are asked for
    // with a null group.
    zeb_pg_die_buffer group{};
    if (stage_process_group(pipe_stage, &group) != 0)
        group = {};
    const uint8_t pg_init = zeb_pg_die_get_pg_init_terminal_index(stage->die);
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
    {
        // Terminals without a die index (0xFF) have no size to ask for, and the die's PG init
        // terminal is left out on purpose whatever its size.
        const uint8_t index = imaging_pipe_ctrl_die_index_at(stage, i);
        if (index == pg_init || index == 0xFF)
            continue;
        ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(pipe_stage, i);
        if (terminal == nullptr)
            return -16;
        // The mark sits in the upper 16 bits of the uid: for 0x12345678 the value compared is
        // 0x1234.
        if ((ka_cipf_terminal_get_uid(terminal) >> 16) == IMAGING_PIPE_CTRL_HAL_TERMINAL_MARK)
            continue;
        // Relies on the order of the type values: frame terminals lie at or below FRAME_OUT.
        // imaging_pipe_ctrl_add_buffer draws the line at the same place.
        if (stage->terminals[i].terminal_type <= KA_CIPF_TERMINAL_TYPE_FRAME_OUT)
            continue;
        uint32_t size = 0;
        int32_t status = zeb_pg_die_get_terminal_payload_size(
            stage->die, static_cast<ka_qmz_process_group *>(group.data), index, &size);
        if (status != 0)
            return status;
        if (size != 0)
            continue;
        // The property carries no payload; setting its uid on the terminal is the whole request.
        property_guard empty{ka_cipf_property_create()};
        if (empty.property == nullptr)
            return -4;
        if ((status = ka_cipf_terminal_set_property_by_uid(terminal, ZEB_PROPERTY_KERNEL_DISABLE, empty.property)) != 0)
            return status;
        property_guard bitmap{ka_cipf_property_create()};
        if (bitmap.property == nullptr || ka_cipf_property_allocate_payload(bitmap.property, 16) != 0)
            return -4;
        // Read again from the stage after the terminal was marked, so that the die receives the
        // stage's current bitmap and not one from before the change.
        if ((status = ka_cipf_stage_get_property_by_uid(pipe_stage, ZEB_PROPERTY_KERNEL_BITMAP, bitmap.property)) != 0)
            return status;
        ka_qmz_kernel_bitmap kernels{};
        if (read_bitmap_property(bitmap.property, &kernels) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: kernel bitmap property size differs from 64bits",
                       "_disable_zero_sized_terminals");
            return -16;
        }
        if ((status = zeb_psys_die_set_kernel_bitmap(stage->die, kernels)) != 0)
            return status;
    }
    return 0;
}

// Builds the table so that entry i describes the pipe stage's terminal i;
// disable_zero_sized_terminals relies on the two sharing one index. A failure leaves a partial
// table, which the caller releases.
int32_t prepare_terminals(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage)
{
    const uint32_t count = ka_cipf_stage_get_terminal_count(pipe_stage);
    // A stage that reports no terminals ends like a failed allocation, with -4. The parentheses
    // value-initialise the entries, so a table that is abandoned halfway can still be walked.
    stage->terminals = count != 0 ? new (std::nothrow) imaging_pipe_ctrl_terminal[count]() : nullptr;
    if (stage->terminals == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: out of memory!", "imaging_pipe_ctrl_prepare_stage_v2");
        return -4;
    }
    // Set before the rings are made: if one of them fails, release_preparation still reaches those
    // that were created.
    stage->terminal_count = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        imaging_pipe_ctrl_terminal &terminal = stage->terminals[i];
        terminal.ring = ka_cipf_buffer_ring_create(IMAGING_PIPE_CTRL_RING_CAPACITY, 0, 0);
        if (terminal.ring == nullptr)
            return -2;
        // imaging_pipe_ctrl_add_buffer compares the ring's count with this field, so the limit
        // starts at what the ring was created to hold.
        terminal.buffer_limit = IMAGING_PIPE_CTRL_RING_CAPACITY;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        imaging_pipe_ctrl_terminal &terminal = stage->terminals[i];
        ka_cipf_terminal *pipe_terminal = ka_cipf_stage_enumerate_terminals(pipe_stage, i);
        if (pipe_terminal == nullptr)
            return -16;
        terminal.terminal_uid = ka_cipf_terminal_get_uid(pipe_terminal);
        terminal.index = i;
        // The result of the type query is not examined, so this value stands if the call leaves it
        // unset.
        uint32_t type = KA_CIPF_TERMINAL_TYPE_NOT_CONNECTABLE;
        ka_cipf_terminal_get_type(pipe_terminal, &type);
        terminal.terminal_type = type;
        // The bitmap is mandatory for each terminal; one without it, or with one of another size,
        // fails the whole preparation.
        ka_cipf_property *bitmap = ka_cipf_terminal_get_property_ref(pipe_terminal, ZEB_PROPERTY_KERNEL_BITMAP);
        if (bitmap == nullptr || read_bitmap_property(bitmap, &terminal.kernel_bitmap) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: no kernel bitmap property in terminal %d",
                       "imaging_pipe_ctrl_prepare_stage_v2", static_cast<int>(i));
            return -2;
        }
    }
    return 0;
}

// Fills the record step by step and returns at the first failure without undoing anything:
// imaging_pipe_ctrl_prepare_stage_v2 releases whatever has been made by then. The order matters,
// since the later steps work on the terminal table and the die that the earlier ones create.
int32_t prepare_stage(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage,
                      const ka_p2p_param_buffer *parameters, const imaging_pipe_ctrl_stage_attributes *attributes)
{
    static constexpr const char *FN = "imaging_pipe_ctrl_prepare_stage_v2";
    if (attributes != nullptr)
    {
        // Copied because the caller's record may end with the call, as the local one in
        // imaging_pipe_ctrl_prepare_stage does, while tnr_switch_applies reads the attributes
        // again at each configuration.
        stage->attributes = new (std::nothrow) imaging_pipe_ctrl_stage_attributes(*attributes);
        if (stage->attributes == nullptr)
            return -4;
        ka_qmz_log(ka_qmz_log_notice, kTag, "%s: attributes stored for stage", FN);
    }
    int32_t status = prepare_terminals(stage, pipe_stage);
    if (status != 0)
        return status;
    const uint8_t fragments = _get_fragment_count_from_stage(pipe_stage);
    if (fragments == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not get fragment count from stage!");
        return -16;
    }
    // This property is used twice: it brings the stage's kernel bitmap in and later carries the
    // die's bitmap back.
    property_guard bitmap{ka_cipf_property_create()};
    if (bitmap.property == nullptr || ka_cipf_property_allocate_payload(bitmap.property, 16) != 0)
        return -4;
    if (ka_cipf_stage_get_property_by_uid(pipe_stage, ZEB_PROPERTY_KERNEL_BITMAP, bitmap.property) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: not an ZEB stage ?", FN);
        return -2;
    }
    ka_qmz_kernel_bitmap kernels{};
    if (read_bitmap_property(bitmap.property, &kernels) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: kernel bitmap property size differs from 64bits", FN);
        return -16;
    }
    zeb_pg_die_buffer group{};
    // Unlike in disable_zero_sized_terminals, a failing lookup ends the preparation here. A stage
    // without a group is no failure: the die is then created with a null one.
    if ((status = stage_process_group(pipe_stage, &group)) != 0)
        return status;
    ka_qmz_routing_bitmap routing{};
    // Stays null when the stage has no routing property, which tells the die that there is no
    // routing bitmap, as opposed to one with all bits clear.
    const ka_qmz_routing_bitmap *routing_bitmap = nullptr;
    if (ka_cipf_stage_get_property_ref(pipe_stage, ZEB_PROPERTY_ROUTING_BITMAP) != nullptr)
    {
        property_guard route{ka_cipf_property_create()};
        if (route.property == nullptr || ka_cipf_property_allocate_payload(route.property, sizeof(routing)) != 0)
            return -4;
        if ((status = ka_cipf_stage_get_property_by_uid(pipe_stage, ZEB_PROPERTY_ROUTING_BITMAP, route.property)) != 0)
            return status;
        // Checked after the query as well as allocated before it, since the query may have changed
        // the property's size.
        if (ka_cipf_property_get_payload_size(route.property) != sizeof(routing))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: routing bitmap property size incorrect", FN);
            return -16;
        }
        if ((status = ka_cipf_property_read_payload(route.property, &routing, sizeof(routing))) != 0)
            return status;
        routing_bitmap = &routing;
    }
    stage->die = _zeb_pg_die_init(nullptr, parameters, stage->stage_uid, fragments, nullptr, &kernels, routing_bitmap,
                                  static_cast<ka_qmz_process_group *>(group.data));
    if (stage->die == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to init pg die!", FN);
        return -16;
    }
    // Needs both the die and the terminal table; what it prepares is published to the pipe stage
    // as the last step.
    if ((status = _prepare_fragment_descriptors(stage, pipe_stage)) != 0)
        return status;
    // The die may settle on other kernels than those it was given, so its own bitmap is read back
    // and stored on the pipe stage.
    ka_qmz_kernel_bitmap enabled{};
    if ((status = zeb_pg_die_get_kernel_bitmap(stage->die, &enabled)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to get KEB", FN);
        return status;
    }
    if ((status = ka_cipf_property_write_payload(bitmap.property, &enabled, sizeof(enabled))) != 0)
        return status;
    if ((status = ka_cipf_stage_set_property_by_uid(pipe_stage, ZEB_PROPERTY_KERNEL_BITMAP, bitmap.property)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to set property to stage", FN);
        return status;
    }
    // Has to follow the write-back: it reads the bitmap from the pipe stage and passes it to the
    // die, which would otherwise get back the set from before its initialisation.
    if ((status = disable_zero_sized_terminals(stage, pipe_stage)) != 0)
        return status;
    if ((status = _set_fragment_count_to_stage(pipe_stage, fragments)) != 0)
        return status;
    // The configuring call, and the assignment with it, runs only when the stage is of that kind;
    // for other stages status keeps the 0 of the step before.
    if (_is_tnr_stage(stage, pipe_stage) && (status = _configure_tnr(ctrl, stage)) != 0)
        return status;
    if (_is_tnr_sim_stage(stage, pipe_stage) && (status = _configure_tnr_sim(ctrl, stage)) != 0)
        return status;
    if ((status = _configure_cyclic_feedback(stage)) != 0)
        return status;
    return _publish_fragment_descriptors(stage, pipe_stage);
}

// Accepts two payload forms. A block tag means the payload is the parameter data itself; a record
// tag means it holds a ka_p2p_param_buffer that points to the data. Only the second configuration
// form allows records. The result borrows the memory in both cases, so the buffer has to stay
// alive while the block is used.
int32_t parameter_block_of(const ka_cipf_buffer *buffer, ka_p2p_param_buffer *block, bool record_allowed,
                           const char *function)
{
    ka_cipf_payload_section payload{};
    int32_t status = ka_cipf_buffer_access_payload(buffer, &payload);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Failed to access PAL payload", function);
        return status;
    }
    if (payload.tag == IMAGING_PIPE_CTRL_TAG_PARAMETER_BLOCK)
    {
        *block = {payload.pointer, payload.size};
        return 0;
    }
    // The size is checked before the record is copied, so a payload shorter than the structure
    // falls through to the error. The copy by memcpy puts no demand on the payload's alignment.
    if (record_allowed && payload.tag == IMAGING_PIPE_CTRL_TAG_PARAMETER_RECORD && payload.pointer != nullptr &&
        payload.size >= sizeof(ka_p2p_param_buffer))
    {
        std::memcpy(block, payload.pointer, sizeof(*block));
        return 0;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: Unrecognized payload given as argument", function);
    return -32;
}

// The stages that share one feedback cache through the parameter buffer.
bool is_psa_stage(uint32_t uid)
{
    // Uids are compared in full. A stage that is to take part in the sharing has to be listed
    // here, or imaging_pipe_ctrl_configure_stage_v2 passes over share_feedback_cache for it.
    static constexpr uint32_t kPsa[] = {0x00744730, 0x007A4730, 0x00944730, 0x03EC4730, 0x008C4730,
                                        0x00B64730, 0x00B74730, 0x00884730, 0x00964730, 0x44554D59,
                                        0x008F4730, 0x00904730, 0x00A84730, 0x009C4730};
    for (uint32_t known : kPsa)
        if (known == uid)
            return true;
    return false;
}

// The first listed stage configured with a parameter buffer finds no cache reference and adds its
// own; stages configured later with the same buffer find that one and adopt it. The order of
// configuration thus decides whose cache is shared. Trouble is only logged, and the configuration
// goes on.
void share_feedback_cache(imaging_pipe_ctrl_stage *stage, ka_cipf_buffer *parameters)
{
    void *value = nullptr;
    const int32_t found =
        ka_cipf_buffer_query_reference(parameters, IMAGING_PIPE_CTRL_REFERENCE_FEEDBACK_CACHE, &value);
    if (found == 0)
    {
        // A reference that exists but is empty is reported and left in place; the stage then does
        // not offer its own cache.
        const auto *cache = static_cast<const zeb_pg_die_buffer *>(value);
        if (cache != nullptr && cache->data != nullptr && cache->size != 0)
        {
            if (zeb_pg_die_set_feedback_cache(stage->die, cache) != 0)
                ka_qmz_log(ka_qmz_log_warning, kTag, "Failed to set PSA feedback cache");
        }
        else
            ka_qmz_log(ka_qmz_log_warning, kTag, "Invalid PSA feedback cache reference!");
        return;
    }
    // Only these three results lead to adding a reference. After any other error the buffer is
    // left as it is.
    if (found != -16 && found != -64 && found != -256)
        return;
    zeb_pg_die_buffer *own = nullptr;
    if (zeb_pg_die_get_feedback_cache(stage->die, &own) != 0)
    {
        ka_qmz_log(ka_qmz_log_warning, kTag, "Reading PSA feedback cache reference failed!");
        own = nullptr;
    }
    // The buffer receives the pointer that the die gave out, not a copy of the cache, so it has to
    // stay valid until the later stages have read it.
    if (ka_cipf_buffer_add_reference(parameters, IMAGING_PIPE_CTRL_REFERENCE_FEEDBACK_CACHE, own) != 0)
        ka_qmz_log(ka_qmz_log_warning, kTag, "Failed to add feedback cache reference!");
}

// False in a single case: attributes are present, their mode is 2 and the reference delay is off.
// Mode 2 with the delay on gives true, as does any other mode or a stage prepared without
// attributes.
bool tnr_switch_applies(const imaging_pipe_ctrl_stage *stage)
{
    return !(stage->attributes != nullptr && stage->attributes->mode == 2 &&
             stage->attributes->reference_delay_enable == 0);
}

// Configuration step 3: what the TNR pairs wrote last frame becomes this frame's reference.
int32_t switch_tnr(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration, bool messages)
{
    if (!tnr_switch_applies(stage))
        return 0;
    ka_cipf_stage *pipe_stage = ka_cipf_pipe_get_stage_by_uid(ctrl->pipe, stage->stage_uid);
    int32_t status = 0;
    // The first configuration form asks for messages and the second does not; the status handed
    // back is the same in both.
    if (_is_tnr_stage(stage, pipe_stage) && (status = _switch_tnr_buffers(stage, iteration)) != 0)
    {
        if (messages)
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to switch TNR buffers.");
        return status;
    }
    if (_is_tnr_sim_stage(stage, pipe_stage) && (status = _switch_tnr_sim_buffers(stage, iteration)) != 0)
    {
        if (messages)
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to switch TNR sim buffers.");
        return status;
    }
    return 0;
}

// Common entry check of both configuration forms, with three outcomes: 0 for a prepared stage, 1
// for a stage that is known but not controlled, and a negative error. Callers turn the 1 into
// success. A stage that is identified but not yet prepared gives -2, so the code behind this check
// can count on a die.
int32_t configured_stage(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, ka_cipf_iteration *iteration,
                         imaging_pipe_ctrl_stage **stage, bool second_form, const char *function)
{
    if (ctrl == nullptr || iteration == nullptr)
        return -32;
    *stage = imaging_pipe_ctrl_get_stage(ctrl, stage_uid);
    if (*stage == nullptr)
    {
        // The two forms differ only in the log level for an unknown stage; both return -32.
        if (second_form)
            ka_qmz_log(ka_qmz_log_progress, kTag, "%s: stage %x not covered by controller", function, stage_uid);
        else
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: stage %x is not covered by controller", function, stage_uid);
        return -32;
    }
    if ((*stage)->state == IMAGING_PIPE_CTRL_STAGE_NOT_CONTROLLED)
        return 1; // nothing to do
    if ((*stage)->state != IMAGING_PIPE_CTRL_STAGE_PREPARED)
        return -2;
    return 0;
}
} // namespace

// Searches the list in order for the full uid. A null controller gives null, which lets callers
// pass theirs on and test only the result. The record stays in the list's ownership and is valid
// until the controller is destroyed.
imaging_pipe_ctrl_stage *imaging_pipe_ctrl_get_stage(const imaging_pipe_ctrl *ctrl, uint32_t stage_uid)
{
    if (ctrl == nullptr)
        return nullptr;
    for (ka_list *element = ctrl->stages; element != nullptr; element = element->next)
    {
        auto *stage = static_cast<imaging_pipe_ctrl_stage *>(element->data);
        if (stage != nullptr && stage->stage_uid == stage_uid)
            return stage;
    }
    return nullptr;
}

// Gives 0 for an unknown or uncontrolled stage and for an unknown terminal, and also before
// preparation, when there is no table to search.
uint32_t imaging_pipe_ctrl_get_terminal_buffer_limit(const imaging_pipe_ctrl *ctrl, uint32_t stage_uid,
                                                     uint32_t terminal_uid)
{
    imaging_pipe_ctrl_stage *stage = imaging_pipe_ctrl_get_stage(ctrl, stage_uid);
    if (stage == nullptr || stage->state == IMAGING_PIPE_CTRL_STAGE_NOT_CONTROLLED)
        return 0;
    const imaging_pipe_ctrl_terminal *terminal = imaging_pipe_ctrl_get_terminal(stage, terminal_uid);
    return terminal != nullptr ? terminal->buffer_limit : 0;
}

// A cyclic terminal counts only once it is in use, so the answer can change from false to true
// when its property or first buffer arrives.
bool imaging_pipe_ctrl_stage_feeds_back(const imaging_pipe_ctrl *ctrl, uint32_t stage_uid)
{
    imaging_pipe_ctrl_stage *stage = imaging_pipe_ctrl_get_stage(ctrl, stage_uid);
    if (stage == nullptr || stage->terminals == nullptr)
        return false;
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
        if (stage->terminals[i].cyclic == 1 && stage->terminals[i].in_use)
            return true;
    return false;
}

// The result points into the stage's table and becomes invalid when the preparation is released.
imaging_pipe_ctrl_terminal *imaging_pipe_ctrl_get_terminal(imaging_pipe_ctrl_stage *stage, uint32_t terminal_uid)
{
    if (stage == nullptr || stage->terminals == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
        if (stage->terminals[i].terminal_uid == terminal_uid)
            return &stage->terminals[i];
    return nullptr;
}

// Starts with an empty stage list; records appear only through imaging_pipe_ctrl_identify_stage.
// The pipe is kept as a pointer and not destroyed with the controller, so it has to outlive the
// calls that use it.
imaging_pipe_ctrl *imaging_pipe_ctrl_init(ka_cipf_pipe *pipe)
{
    entry(__func__);
    auto *ctrl = new (std::nothrow) imaging_pipe_ctrl{pipe, nullptr};
    if (ctrl == nullptr)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no memory!", __func__);
    return ctrl;
}

// Accepts null. Releases each record together with what its preparation made.
void imaging_pipe_ctrl_destroy(imaging_pipe_ctrl *ctrl)
{
    entry(__func__);
    if (ctrl == nullptr)
        return;
    while (ctrl->stages != nullptr)
    {
        ka_list *element = ctrl->stages;
        // The element is unlinked before it is destroyed, because its next pointer cannot be read
        // afterwards.
        ctrl->stages = element->next;
        auto *stage = static_cast<imaging_pipe_ctrl_stage *>(element->data);
        if (stage != nullptr)
        {
            release_preparation(stage);
            delete stage;
        }
        ka_list_destroy(element);
    }
    delete ctrl;
}

// Creates the record for a stage of the pipe, or reports the state of the one that exists, so a
// repeated call neither adds a duplicate nor sets a prepared stage back. Stages that are not
// controlled get a record as well, which lets later calls for them succeed without doing anything
// instead of failing as unknown.
int32_t imaging_pipe_ctrl_identify_stage(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, uint32_t *state)
{
    entry(__func__);
    if (ctrl == nullptr || ctrl->pipe == nullptr || state == nullptr)
        return -32;
    *state = IMAGING_PIPE_CTRL_STAGE_NOT_CONTROLLED;
    if (ka_cipf_pipe_get_stage_by_uid(ctrl->pipe, stage_uid) == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no such stage in the pipe!", __func__);
        return -32;
    }
    if (imaging_pipe_ctrl_stage *known = imaging_pipe_ctrl_get_stage(ctrl, stage_uid))
    {
        *state = known->state;
        return 0;
    }
    auto *stage = new (std::nothrow) imaging_pipe_ctrl_stage();
    if (stage == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: out of memory!", __func__);
        return -4;
    }
    stage->stage_uid = stage_uid;
    // The lower 16 bits decide: a uid of 0x03F74730 is compared by its 0x4730, whatever the upper
    // half is.
    stage->state = (stage_uid & 0xFFFF) == IMAGING_PIPE_CTRL_PSYS_UID_LOW ? IMAGING_PIPE_CTRL_STAGE_IDENTIFIED
                                                                          : IMAGING_PIPE_CTRL_STAGE_NOT_CONTROLLED;
    // The list takes over the record only on success; after a failed append it has to be deleted
    // here.
    int32_t status = ka_list_append(&ctrl->stages, stage);
    if (status != 0)
    {
        delete stage;
        return status;
    }
    *state = stage->state;
    return 0;
}

// Takes a stage from identified to prepared. It needs an earlier imaging_pipe_ctrl_identify_stage,
// and the buffer must carry the parameter block itself, not a record that points to it.
int32_t imaging_pipe_ctrl_prepare_stage_v2(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, ka_cipf_buffer *parameters)
{
    entry(__func__);
    // The upper 16 bits of the uid are shown as the PG ID: 0x03F74730 appears as 1015.
    ka_qmz_log(ka_qmz_log_progress, kTag, "Preparing stage with PG ID %d", static_cast<int>(stage_uid >> 16));
    if (ctrl == nullptr || parameters == nullptr)
        return -32;
    ka_cipf_stage *pipe_stage = ka_cipf_pipe_get_stage_by_uid(ctrl->pipe, stage_uid);
    if (pipe_stage == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no such stage in the pipe!", __func__);
        return -32;
    }
    imaging_pipe_ctrl_stage *stage = imaging_pipe_ctrl_get_stage(ctrl, stage_uid);
    // A prepared stage is refused too: preparing it again would discard its die and the rings that
    // may already hold buffers.
    if (stage == nullptr || stage->state != IMAGING_PIPE_CTRL_STAGE_IDENTIFIED)
    {
        if (stage == nullptr)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: no such stage!", __func__);
        else if (stage->state == IMAGING_PIPE_CTRL_STAGE_NOT_CONTROLLED)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: unknown stage, nothing to do at prepare!", __func__);
        else if (stage->state == IMAGING_PIPE_CTRL_STAGE_PREPARED)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: stage already prepared!", __func__);
        else
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: non ZEB stage!", __func__);
        return -32;
    }
    ka_p2p_param_buffer block{};
    int32_t status = parameter_block_of(parameters, &block, false, __func__);
    if (status != 0)
        return status;
    // The attributes are optional. Without them the record stores none, and tnr_switch_applies
    // then answers true.
    void *attributes = nullptr;
    if (ka_cipf_buffer_query_reference(parameters, IMAGING_PIPE_CTRL_REFERENCE_ATTRIBUTES, &attributes) != 0)
        attributes = nullptr;
    // A stage whose earlier preparation failed starts again from nothing.
    release_preparation(stage);
    status = prepare_stage(ctrl, stage, pipe_stage, &block,
                           static_cast<const imaging_pipe_ctrl_stage_attributes *>(attributes));
    if (status != 0)
    {
        // The state is still identified after a failure, so the caller may try again with other
        // parameters.
        release_preparation(stage);
        return status;
    }
    // Set only when everything is in place, since the configuration calls take this state as proof
    // that the die and the terminal table exist.
    stage->state = IMAGING_PIPE_CTRL_STAGE_PREPARED;
    return 0;
}

// Wraps a plain parameter block in a temporary buffer, adds attributes chosen by the stage uid and
// passes both to the second form.
int32_t imaging_pipe_ctrl_prepare_stage(imaging_pipe_ctrl *ctrl, uint32_t stage_uid,
                                        const ka_p2p_param_buffer *parameters)
{
    entry(__func__);
    if (ctrl == nullptr || parameters == nullptr || parameters->data == nullptr || parameters->size == 0)
        return -32;
    ka_cipf_buffer *buffer = ka_cipf_buffer_create();
    if (buffer == nullptr)
        return -4;
    buffer->payload_tag = IMAGING_PIPE_CTRL_TAG_PARAMETER_BLOCK;
    buffer->payload = const_cast<void *>(parameters->data);
    buffer->payload_size = parameters->size;
    // The parameter data belongs to the caller, so the buffer is marked as borrowing it before it
    // is destroyed below.
    buffer->borrowed = 1;
    imaging_pipe_ctrl_stage_attributes attributes{};
    // One stage gets the reference delay switched on with a value of 2; the others get it switched
    // off with a value of 1.
    attributes.reference_delay_enable = stage_uid == 0x03F74730 ? 1 : 0;
    attributes.reference_delay = stage_uid == 0x03F74730 ? 2 : 1;
    // The reference is the address of a local variable. That holds because the preparation copies
    // the attributes and the buffer is destroyed before this function returns.
    int32_t status = ka_cipf_buffer_add_reference(buffer, IMAGING_PIPE_CTRL_REFERENCE_ATTRIBUTES, &attributes);
    if (status == 0)
        status = imaging_pipe_ctrl_prepare_stage_v2(ctrl, stage_uid, buffer);
    ka_cipf_buffer_destroy(buffer);
    return status;
}

// Gives a terminal's property the payload size that the die computes for it, marks the terminal as
// in use and hands the property to the pipe. The stage has to be prepared, as there is no die to
// ask before that.
int32_t imaging_pipe_ctrl_identify_property(imaging_pipe_ctrl *ctrl, ka_cipf_property *property)
{
    entry(__func__);
    if (ctrl == nullptr || property == nullptr)
        return -32;
    ka_cipf_association association{};
    int32_t status = ka_cipf_property_get_association(property, &association);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to get association from property", __func__);
        return status;
    }
    imaging_pipe_ctrl_stage *stage = imaging_pipe_ctrl_get_stage(ctrl, association.stage_uid);
    if (stage == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property not belonging to controller stages", __func__);
        return -2;
    }
    ka_cipf_stage *pipe_stage = ka_cipf_property_get_stage(property);
    ka_cipf_terminal *terminal =
        pipe_stage != nullptr ? ka_cipf_stage_get_terminal_by_uid(pipe_stage, association.terminal_uid) : nullptr;
    if (terminal == nullptr)
        return -16;
    // A disabled terminal needs no payload: the call succeeds, and neither the property nor the
    // terminal's in_use mark changes.
    if (!ka_cipf_terminal_is_enabled(terminal))
        return 0;
    if (stage->die == nullptr)
        return -16;
    zeb_pg_die_buffer group{};
    if (stage_process_group(pipe_stage, &group) != 0)
        return -16;
    uint32_t size = 0;
    // 0xFF means that the die has no terminal for this uid, so no size can be asked for.
    const uint8_t index = imaging_pipe_ctrl_die_index(stage, association.terminal_uid);
    if (index == 0xFF)
        return -16;
    if ((status = zeb_pg_die_get_terminal_payload_size(stage->die, static_cast<ka_qmz_process_group *>(group.data),
                                                       index, &size)) != 0)
        return status;
    imaging_pipe_ctrl_terminal *controlled = imaging_pipe_ctrl_get_terminal(stage, association.terminal_uid);
    if (controlled == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unexpected association in buffer", __func__);
        return -2;
    }
    if ((status = ka_cipf_property_set_payload_size(property, size)) != 0)
        return status;
    // From here on imaging_pipe_ctrl_add_buffer queues buffers for the terminal; a frame terminal
    // without this mark has its buffers passed over.
    controlled->in_use = 1;
    return ka_cipf_pipe_set_property(ctrl->pipe, property);
}

// Queues a buffer in the ring of the terminal it is associated with. Several cases return 0
// without queueing: a stage that is not controlled, a frame terminal not in use, and a ring
// already at its limit.
int32_t imaging_pipe_ctrl_add_buffer(imaging_pipe_ctrl *ctrl, ka_cipf_buffer *buffer)
{
    entry(__func__);
    if (ctrl == nullptr || buffer == nullptr)
        return -32;
    ka_cipf_stage *pipe_stage = ka_cipf_buffer_get_stage(buffer);
    if (pipe_stage == nullptr)
        return -2;
    const uint32_t stage_uid = ka_cipf_stage_get_uid(pipe_stage);
    imaging_pipe_ctrl_stage *stage = imaging_pipe_ctrl_get_stage(ctrl, stage_uid);
    if (stage == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "No such stage: %d", static_cast<int>(stage_uid));
        return -32;
    }
    if (stage->state == IMAGING_PIPE_CTRL_STAGE_NOT_CONTROLLED)
        return 0;
    imaging_pipe_ctrl_terminal *terminal =
        imaging_pipe_ctrl_get_terminal(stage, ka_cipf_buffer_get_association_uid(buffer));
    if (terminal == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Adding buffer: unexpected association");
        return -2;
    }
    // Unused terminals are treated by kind: buffers for frame terminals are ignored, while a
    // parameter terminal is put into use by its first buffer, with a warning.
    if (!terminal->in_use)
    {
        if (terminal->terminal_type <= KA_CIPF_TERMINAL_TYPE_FRAME_OUT)
            return 0;
        ka_qmz_log(ka_qmz_log_warning, kTag, "Adding buffer to unidentified parameter terminal");
        terminal->in_use = 1;
    }
    // With a limit of n, a buffer is taken while n - 1 or fewer are waiting. The next one is left
    // out of the ring with a warning, which the caller does not see in the status.
    if (ka_cipf_buffer_ring_count(terminal->ring) < terminal->buffer_limit)
    {
        int32_t status = ka_cipf_buffer_ring_push(terminal->ring, buffer);
        if (status != 0)
            return status;
    }
    else
        ka_qmz_log(ka_qmz_log_warning, kTag, "Too many buffers added for ctrl terminal %d",
                   static_cast<int>(terminal->index));
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: buffer with payload size %d added (%p) for ctrl terminal %d", __func__,
               static_cast<int>(buffer->payload_size), buffer->payload, static_cast<int>(terminal->index));
    return 0;
}

// The pipe comes first: a buffer that it refuses never enters a ring.
int32_t imaging_pipe_ctrl_register_buffer(imaging_pipe_ctrl *ctrl, ka_cipf_buffer *buffer)
{
    entry(__func__);
    if (ctrl == nullptr || buffer == nullptr)
        return -32;
    int32_t status = ka_cipf_pipe_register_buffer(ctrl->pipe, buffer);
    if (status != 0)
        return status;
    return imaging_pipe_ctrl_add_buffer(ctrl, buffer);
}

// Configures one stage for an iteration from a plain parameter block. The parameters, the TNR
// switch and the buffer rotation all come before the encoding, so that the terminals are encoded
// with this frame's values and buffers.
int32_t imaging_pipe_ctrl_configure_stage(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, ka_cipf_iteration *iteration,
                                          const ka_p2p_param_buffer *parameters)
{
    entry(__func__);
    imaging_pipe_ctrl_stage *stage = nullptr;
    int32_t status = configured_stage(ctrl, stage_uid, iteration, &stage, false, __func__);
    // A positive result stands for a stage that is not controlled; there is nothing to configure,
    // and the caller sees success.
    if (status != 0)
        return status > 0 ? 0 : status;
    if ((status = zeb_pg_die_set_parameters(stage->die, parameters)) != 0)
        return status;
    if ((status = switch_tnr(ctrl, stage, iteration, true)) != 0)
        return status;
    if ((status = _rotate_cyclic_feedback_buffers(stage)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Cyclic feedback buffer rotation failed!");
        return status;
    }
    if ((status = _encode_stage_terminals(stage, iteration, false)) != 0)
        return status;
    // The log level is a bit mask. The die's file is written only with the debug bit set, and its
    // outcome does not affect the status.
    if (ka_qmz_get_log_level() & ka_qmz_log_debug)
        zeb_pg_die_create_pg_file(stage->die);
    return 0;
}

// Differs from the first form in three ways: the parameters come in a buffer, listed stages share
// a feedback cache through that buffer, and the cyclic buffers are not rotated by a call of its
// own. The encoding is told which form is running by its last argument.
int32_t imaging_pipe_ctrl_configure_stage_v2(imaging_pipe_ctrl *ctrl, uint32_t stage_uid, ka_cipf_iteration *iteration,
                                             ka_cipf_buffer *parameters)
{
    entry(__func__);
    imaging_pipe_ctrl_stage *stage = nullptr;
    int32_t status = configured_stage(ctrl, stage_uid, iteration, &stage, true, __func__);
    if (status != 0)
        return status > 0 ? 0 : status;
    // Tested after the stage's state, so a stage that is not controlled returns 0 even with a null
    // buffer.
    if (parameters == nullptr)
        return -32;
    ka_p2p_param_buffer block{};
    if ((status = parameter_block_of(parameters, &block, true, __func__)) != 0)
        return status;
    // Done before the parameters are set, so that the die already has the shared cache when it
    // processes them.
    if (is_psa_stage(stage_uid))
        share_feedback_cache(stage, parameters);
    if ((status = zeb_pg_die_set_parameters(stage->die, &block)) != 0)
        return status;
    if ((status = switch_tnr(ctrl, stage, iteration, false)) != 0)
        return status;
    return _encode_stage_terminals(stage, iteration, true);
}

// Configures the iteration's stages in the order of their enumeration, which a uid of 0 ends. The
// first failure stops the walk, and the stages before it stay configured.
int32_t imaging_pipe_ctrl_configure_stages(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration,
                                           const ka_p2p_param_buffer *parameters)
{
    entry(__func__);
    if (ctrl == nullptr || iteration == nullptr || parameters == nullptr)
        return -32;
    for (uint32_t n = 0;; ++n)
    {
        const uint32_t uid = ka_cipf_iteration_enumerate_stages(iteration, n);
        if (uid == 0)
            return 0;
        // Tested here because imaging_pipe_ctrl_configure_stage answers an unknown stage with an
        // error, which would end the walk; an iteration may contain stages that have no record.
        if (imaging_pipe_ctrl_get_stage(ctrl, uid) == nullptr)
        {
            ka_qmz_log(ka_qmz_log_progress, kTag, "%s: stage %x not covered by controller", __func__, uid);
            continue;
        }
        int32_t status = imaging_pipe_ctrl_configure_stage(ctrl, uid, iteration, parameters);
        if (status != 0)
            return status;
    }
}

// Passes one and the same buffer to each stage, which is what lets a feedback cache added by one
// reach those that follow.
int32_t imaging_pipe_ctrl_configure_stages_v2(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration,
                                              ka_cipf_buffer *parameters)
{
    entry(__func__);
    if (ctrl == nullptr || iteration == nullptr || parameters == nullptr)
        return -32;
    for (uint32_t n = 0;; ++n)
    {
        const uint32_t uid = ka_cipf_iteration_enumerate_stages(iteration, n);
        // The end of the enumeration shares this branch with uncovered stages, so a message naming
        // stage 0 marks the normal end of the walk.
        if (uid == 0 || imaging_pipe_ctrl_get_stage(ctrl, uid) == nullptr)
        {
            ka_qmz_log(ka_qmz_log_progress, kTag, "%s: stage %x not covered by controller", __func__, uid);
            if (uid == 0)
                return 0;
            continue;
        }
        int32_t status = imaging_pipe_ctrl_configure_stage_v2(ctrl, uid, iteration, parameters);
        if (status != 0)
            return status;
    }
}
