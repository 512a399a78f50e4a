// Per-frame work of the controlled PSYS stages: the parameter terminals' buffers are encoded from the frame's
// parameters and placed into the iteration, the program-control-init buffers on their first two uses, and after
// the run the statistics outputs are decoded into the die's decode cache.
#include <cstdlib>
#include <new>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_log.h"
#include "pipe/imaging_pipe_ctrl_internal.h"
#include "pipe/ka_dump.h"
#include "pipe/zeb_stage.h"

namespace
{
const char *const kTag = IMAGING_PIPE_CTRL_TAG;

// Release callback for the use counter that _take_pg_init_use hangs on a buffer. The counter comes
// from calloc, so it has to go back through free; changing one side means changing the other.
void pg_control_init_terminal_handled_free(void *counter)
{
    std::free(counter);
}

// Takes the die's terminal index, not the position of the record in stage->terminals; decode
// converts with imaging_pipe_ctrl_die_index_at before it asks.
bool is_dvs_terminal(uint32_t index)
{
    return index == 16 || index == 17 || index == 18 || index == 23 || index == 24 || index == 25;
}

// Finds the record whose die index equals the one the die reports for pg init, then borrows one
// buffer from its ring. A buffer that has had its two uses is not placed into the iteration; it
// just returns to the ring and the call still succeeds.
int32_t encode_pg_init_terminal(imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration)
{
    const uint8_t pg_init = zeb_pg_die_get_pg_init_terminal_index(stage->die);
    uint32_t index = 0;
    while (index < stage->terminal_count && imaging_pipe_ctrl_die_index_at(stage, index) != pg_init)
        ++index;
    // A stage without such a terminal, or with one that is not in use, has nothing to do here, so
    // this counts as success and not as an error.
    if (index >= stage->terminal_count || !stage->terminals[index].in_use)
        return 0;
    imaging_pipe_ctrl_terminal &terminal = stage->terminals[index];
    ka_cipf_buffer *buffer = nullptr;
    int32_t status = ka_cipf_buffer_ring_pop(terminal.ring, &buffer);
    if (status != 0)
        return status;
    bool due = false;
    if ((status = _take_pg_init_use(buffer, &due)) != 0)
    {
        ka_cipf_buffer_ring_push(terminal.ring, buffer);
        return status;
    }
    if (due)
    {
        // The buffer enters the iteration only after it was encoded, so a failed encode leaves the
        // iteration without it.
        if ((status = _encode_pg_init_buffer(stage, static_cast<uint8_t>(index), buffer)) != 0)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to encode pg init terminal", __func__);
        else if ((status = ka_cipf_iteration_set_buffer(iteration, buffer)) != 0)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to set terminal buffer", __func__);
        if (status != 0)
        {
            // Not written: the next use tries again.
            _give_back_pg_init_use(buffer);
            ka_cipf_buffer_ring_push(terminal.ring, buffer);
            return status;
        }
    }
    return ka_cipf_buffer_ring_push(terminal.ring, buffer);
}

// Shared body of both statistics entry points. It walks the in-use PARAM_OUT terminals, fetches
// the buffer each one has in the iteration, and lets the die decode it into its cache; the cache
// is serialized into the caller's output once, after the last terminal. The first failure ends the
// walk, so the output is not written from a partly decoded frame. buffer_id matters to the dump
// alone.
int32_t decode(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration, uint32_t stage_uid,
               ka_p2p_decode_cache_output *cache, bool dumps, uint32_t buffer_id, const char *function)
{
    if (ctrl == nullptr || iteration == nullptr)
        return -32;
    imaging_pipe_ctrl_stage *stage = imaging_pipe_ctrl_get_stage(ctrl, stage_uid);
    if (stage == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: stage %x is not covered by controller", function, stage_uid);
        return -32;
    }
    if (stage->terminal_count == 0 || stage->die == nullptr)
        return -64;
    uint32_t decoded = 0;
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
    {
        const imaging_pipe_ctrl_terminal &terminal = stage->terminals[i];
        if (!terminal.in_use || terminal.terminal_type != KA_CIPF_TERMINAL_TYPE_PARAM_OUT)
            continue;
        ka_cipf_buffer *lookup = ka_cipf_buffer_create();
        if (lookup == nullptr)
            return -4;
        // The temporary buffer serves as a search key: its association names the stage and
        // terminal whose buffer is wanted, and found is passed in pointing at it and comes back
        // pointing at the iteration's own buffer.
        int32_t status = ka_cipf_buffer_set_association(lookup, {stage_uid, terminal.terminal_uid, 0});
        ka_cipf_buffer *found = lookup;
        if (status == 0)
            status = ka_cipf_iteration_get_buffer(iteration, &found);
        // The key is destroyed on success and failure alike. After a failed lookup found may still
        // point at it, so status must be tested before found is used.
        ka_cipf_buffer_destroy(lookup);
        if (status != 0)
            return status;
        zeb_pg_die_buffer group{};
        zeb_pg_die_buffer payload{};
        if ((status = _fetch_process_group_and_payload(found, &group, &payload)) != 0)
            return status;
        const uint8_t index = imaging_pipe_ctrl_die_index_at(stage, i);
        // The dump comes before decoding, so the raw payload is kept even when the decode below
        // fails. A failed dump is logged and does not stop the frame.
        if (dumps && (ka_qmz_get_stats_dump() & 1) && is_dvs_terminal(index) &&
            ka_dump_dvs_terminal(index, buffer_id, payload.data, payload.size) != 0)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to dump dvs stats from terminal %d", function,
                       static_cast<int>(i));
        if ((status = zeb_pg_die_decode_terminal_payload_cached(stage->die, &group, index, &payload)) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: decoding of terminal widh idx %d failed!", function,
                       static_cast<int>(i));
            return status;
        }
        ++decoded;
    }
    // A stage with no terminal to decode answers -64, the same code as a stage without terminals
    // or die, and leaves the cache output untouched.
    if (decoded == 0)
        return -64;
    return zeb_pg_die_serialize_decode_cache(stage->die, cache);
}
} // namespace

// Decides whether this buffer still needs its pg init encoded and counts the use in the same step.
// The count lives on the buffer as a reference, so several buffers in one ring are counted
// separately. Traced: the first call creates the counter at 1 and is due, the second finds 1, is
// due and makes it 2, the third finds 2 and is not due.
int32_t _take_pg_init_use(ka_cipf_buffer *buffer, bool *due)
{
    void *value = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, IMAGING_PIPE_CTRL_REFERENCE_PG_INIT_COUNTER, &value) == 0 &&
        value != nullptr)
    {
        // The counter stops at 2, because it grows only while it is 0 or 1; the single byte
        // therefore cannot wrap and make an old buffer due again.
        auto *counter = static_cast<uint8_t *>(value);
        *due = *counter <= 1;
        if (*due)
            ++*counter;
        return 0;
    }
    auto *counter = static_cast<uint8_t *>(std::calloc(1, 1));
    if (counter == nullptr ||
        ka_cipf_buffer_add_reference_with_ops(buffer, IMAGING_PIPE_CTRL_REFERENCE_PG_INIT_COUNTER, counter,
                                              pg_control_init_terminal_handled_free) != 0)
    {
        // Serves both failures: free accepts the null pointer left by a failed calloc.
        std::free(counter);
        return -4;
    }
    *counter = 1;
    *due = true;
    return 0;
}

// Undoes one _take_pg_init_use after a failed encode or placement. If the first use fails, the
// counter drops from 1 to 0, and the next two calls are both due again. The zero test keeps the
// byte from wrapping to 255, which would end the encoding for good.
void _give_back_pg_init_use(ka_cipf_buffer *buffer)
{
    void *value = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, IMAGING_PIPE_CTRL_REFERENCE_PG_INIT_COUNTER, &value) == 0 &&
        value != nullptr && *static_cast<uint8_t *>(value) != 0)
        --*static_cast<uint8_t *>(value);
}

bool _need_encode_terminal_buffer(const imaging_pipe_ctrl_stage *stage, const imaging_pipe_ctrl_terminal *terminal)
{
    // These are offsets 5 to 8 from stage uid 0x00BD4730, the offsets listed for 189 in the
    // feedback table. Their buffers are placed into the iteration by _switch_buffers, so handling
    // them here too would place them twice.
    if (terminal->terminal_uid >= 0x00BD4735 && terminal->terminal_uid <= 0x00BD4738)
        return false;
    // With a reference delay of 2 or more, terminals up to FRAME_OUT are left out and the
    // parameter types above it remain. With a delay of 1 the frame terminals still go through.
    if (stage->attributes != nullptr && stage->attributes->reference_delay_enable != 0 &&
        stage->attributes->reference_delay >= 2)
        return terminal->in_use && terminal->terminal_type > KA_CIPF_TERMINAL_TYPE_FRAME_OUT;
    return terminal->in_use != 0;
}

// Collects the two memory ranges the die's encode and decode calls need: the process group,
// attached to the buffer as a pointer reference and a size reference, and the buffer's own
// payload. Nothing is copied, so both results are valid no longer than the buffer's references and
// payload.
int32_t _fetch_process_group_and_payload(ka_cipf_buffer *buffer, zeb_pg_die_buffer *process_group,
                                         zeb_pg_die_buffer *payload)
{
    static constexpr const char *FN = "_fetch_process_group_and_payload";
    if (buffer == nullptr || process_group == nullptr || payload == nullptr)
        return -32;
    void *group = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, ZEB_REFERENCE_PG, &group) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no process group reference in given buffer!", FN);
        return -16;
    }
    if (group == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: process group reference NULL!", FN);
        return -16;
    }
    void *size = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, ZEB_REFERENCE_PG_SIZE, &size) != 0 || size == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no process group size reference in given buffer!", FN);
        return -16;
    }
    process_group->data = group;
    process_group->size = *static_cast<const uint32_t *>(size);
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: process group of size %d, received from buffer reference", FN,
               static_cast<int>(process_group->size));
    ka_cipf_payload_section section{};
    int32_t status = ka_cipf_buffer_access_payload(buffer, &section);
    // A successful access that yields no memory is also refused, with -16, so callers never hand
    // the die an empty payload.
    if (status != 0 || section.pointer == nullptr || section.size == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to access the payload of buffer!", FN);
        return status != 0 ? status : -16;
    }
    payload->data = section.pointer;
    payload->size = section.size;
    return 0;
}

// index is the position in stage->terminals and is translated to the die's index for the encoder.
int32_t _encode_buffer(imaging_pipe_ctrl_stage *stage, uint8_t index, ka_cipf_buffer *buffer)
{
    if (stage == nullptr || buffer == nullptr || index >= stage->terminal_count)
        return -32;
    // Frame terminals succeed without encoding. Callers still place their buffers into the
    // iteration, so this return must stay 0.
    if (stage->terminals[index].terminal_type <= KA_CIPF_TERMINAL_TYPE_FRAME_OUT)
        return 0;
    zeb_pg_die_buffer group{};
    zeb_pg_die_buffer payload{};
    int32_t status = _fetch_process_group_and_payload(buffer, &group, &payload);
    if (status != 0)
        return status;
    return zeb_pg_die_encode_terminal_payload(stage->die, &group, imaging_pipe_ctrl_die_index_at(stage, index),
                                              &payload, 0);
}

// Unlike _encode_buffer this checks neither stage nor index; encode_pg_init_terminal has already
// found the record within terminal_count.
int32_t _encode_pg_init_buffer(imaging_pipe_ctrl_stage *stage, uint8_t index, ka_cipf_buffer *buffer)
{
    zeb_pg_die_buffer group{};
    zeb_pg_die_buffer payload{};
    int32_t status = _fetch_process_group_and_payload(buffer, &group, &payload);
    if (status != 0)
        return status;
    return zeb_pg_die_encode_pg_control(stage->die, imaging_pipe_ctrl_die_index_at(stage, index), &group, &payload,
                                        buffer);
}

// For each terminal that needs it, pops a buffer, encodes it, places it into the iteration and
// pushes it back at once. second_form alters the log output and nothing else. A failure returns
// immediately, leaving the buffers of earlier terminals in the iteration.
int32_t _encode_stage_terminals(imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration, bool second_form)
{
    static constexpr const char *FN = "imaging_pipe_ctrl_configure_stage_v2";
    const uint8_t pg_init = zeb_pg_die_get_pg_init_terminal_index(stage->die);
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
    {
        imaging_pipe_ctrl_terminal &terminal = stage->terminals[i];
        // The pg init terminal is skipped here because it is encoded on a limited number of uses;
        // encode_pg_init_terminal handles it after the loop.
        if (imaging_pipe_ctrl_die_index_at(stage, i) == pg_init || !_need_encode_terminal_buffer(stage, &terminal))
            continue;
        ka_cipf_buffer *buffer = nullptr;
        int32_t status = ka_cipf_buffer_ring_pop(terminal.ring, &buffer);
        if (status != 0)
        {
            if (!second_form)
                ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get buffer from ring.");
            return status;
        }
        if ((status = _encode_buffer(stage, static_cast<uint8_t>(i), buffer)) != 0)
        {
            if (second_form)
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to encode terminal %d buffer!", FN, static_cast<int>(i));
            else
                ka_qmz_log(ka_qmz_log_error, kTag, "Stage config: Failed to encode terminal %d buffer!",
                           static_cast<int>(i));
        }
        else if ((status = ka_cipf_iteration_set_buffer(iteration, buffer)) != 0)
        {
            if (second_form)
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to set terminal buffer", FN);
            else
                ka_qmz_log(ka_qmz_log_error, kTag, "Stage config: failed to set terminal buffer");
        }
        // The buffer goes back whatever happened: a failed frame must not starve the terminal.
        const int32_t pushed = ka_cipf_buffer_ring_push(terminal.ring, buffer);
        // The frame's own error takes precedence over a failed push, as it is the earlier cause.
        if (status != 0)
            return status;
        if (pushed != 0)
        {
            if (!second_form)
                ka_qmz_log(ka_qmz_log_error, kTag, "Failed push buffer to ring.");
            return pushed;
        }
    }
    return encode_pg_init_terminal(stage, iteration);
}

int32_t imaging_pipe_ctrl_decode_statistics(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration, uint32_t stage_uid,
                                            ka_p2p_decode_cache_output *cache)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", __func__);
    return decode(ctrl, iteration, stage_uid, cache, false, 0, __func__);
}

int32_t imaging_pipe_ctrl_decode_statistics_v2(imaging_pipe_ctrl *ctrl, ka_cipf_iteration *iteration,
                                               uint32_t stage_uid, ka_p2p_decode_cache_output *cache,
                                               uint32_t buffer_id)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", __func__);
    return decode(ctrl, iteration, stage_uid, cache, true, buffer_id, __func__);
}
