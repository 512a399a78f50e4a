// Feedback buffers of the controlled PSYS stages: TNR references and similarity maps, whose buffers swap
// between input and output every frame, and the cyclic feedback pairs, whose output returns as the next
// frame's input through a delay ring.
#include <cstring>
#include <new>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_formats.h"
#include "pipe/imaging_pipe_ctrl_internal.h"

namespace
{
const char *const kTag = IMAGING_PIPE_CTRL_TAG;

// Two terminal offsets that are added to a stage uid to get terminal uids. A first offset of 0
// marks an absent pair, which pair_records relies on.
struct terminal_pair
{
    uint32_t first;
    uint32_t second;
};

struct tnr_entry
{
    uint32_t pg_id;
    terminal_pair reference; // input, output offsets; 0 when none
    terminal_pair similarity;
};

// One row per process group id, as tnr_of returns the first match. Row 189, for example, pairs
// terminal offsets 5 and 7 as references and 6 and 8 as similarity maps, while row 114 has no
// similarity pair.
constexpr tnr_entry kTnr[] = {
    {114, {8, 9}, {0, 0}},    {129, {8, 9}, {0, 0}},    {132, {8, 9}, {0, 0}},    {151, {8, 9}, {0, 0}},
    {169, {8, 9}, {0, 0}},    {172, {8, 9}, {0, 0}},    {193, {8, 9}, {0, 0}},    {189, {5, 7}, {6, 8}},
    {1003, {8, 10}, {9, 11}}, {1008, {8, 9}, {10, 11}}, {1011, {8, 9}, {10, 11}}, {1015, {4, 5}, {0, 0}},
};

// The order inside these pairs is output first, the reverse of tnr_entry; swapping it would feed
// the rotation backwards.
struct cyclic_entry
{
    uint32_t stage_uid;
    terminal_pair pairs[3]; // output, input offsets
};

// Offsets are decimal: the pair {24, 21} of stage 0x00BB4730 links output 0x00BB4748 to input
// 0x00BB4745.
constexpr cyclic_entry kCyclic[] = {
    {0x00A74730, {{13, 10}, {14, 11}, {15, 12}}},
    {0x00B74730, {{13, 10}, {14, 11}, {15, 12}}},
    {0x00BB4730, {{24, 21}, {25, 22}, {26, 23}}},
    {0x00C24730, {{26, 23}, {27, 24}, {28, 25}}},
};

const tnr_entry *tnr_of(uint32_t stage_uid)
{
    for (const tnr_entry &entry : kTnr)
        if (entry.pg_id == imaging_pipe_ctrl_pg_id(stage_uid))
            return &entry;
    return nullptr;
}

// Resolves a pair to the stage's terminal records. The result is both records or neither, so a
// caller may test one pointer to know about the other.
void pair_records(imaging_pipe_ctrl_stage *stage, const terminal_pair &pair, imaging_pipe_ctrl_terminal **first,
                  imaging_pipe_ctrl_terminal **second)
{
    *first = nullptr;
    *second = nullptr;
    if (pair.first == 0)
        return;
    *first = imaging_pipe_ctrl_get_terminal(stage, stage->stage_uid + pair.first);
    *second = imaging_pipe_ctrl_get_terminal(stage, stage->stage_uid + pair.second);
    if (*first == nullptr || *second == nullptr)
        *first = *second = nullptr;
}

// The member pointer selects the reference or the similarity pair of the row, which lets both
// kinds share one lookup. A stage outside the table gives two nulls.
void pair_of(imaging_pipe_ctrl_stage *stage, terminal_pair tnr_entry::*which, imaging_pipe_ctrl_terminal **first,
             imaging_pipe_ctrl_terminal **second)
{
    const tnr_entry *entry = tnr_of(stage->stage_uid);
    if (entry == nullptr)
    {
        *first = *second = nullptr;
        return;
    }
    pair_records(stage, entry->*which, first, second);
}

int32_t switch_pair(imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration, terminal_pair tnr_entry::*which,
                    const char *function)
{
    imaging_pipe_ctrl_terminal *first = nullptr;
    imaging_pipe_ctrl_terminal *second = nullptr;
    pair_of(stage, which, &first, &second);
    // -2 tells that this stage has no such pair; it is returned before either ring is touched.
    if (first == nullptr || second == nullptr)
        return -2;
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: switch buffers for PG %u", function,
               imaging_pipe_ctrl_pg_id(stage->stage_uid));
    return _switch_buffers(first->ring, second->ring, iteration, stage);
}

// Asks the pipe and not the controller: both terminals must exist on the pipe stage and be enabled
// there. One enabled side is not enough, since the swap needs a buffer from each.
bool pair_enabled(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage, const terminal_pair &pair)
{
    imaging_pipe_ctrl_terminal *first = nullptr;
    imaging_pipe_ctrl_terminal *second = nullptr;
    pair_records(stage, pair, &first, &second);
    // Testing first covers second as well, because pair_records clears both when either is
    // missing.
    if (first == nullptr || pipe_stage == nullptr)
        return false;
    ka_cipf_terminal *a = ka_cipf_stage_get_terminal_by_uid(pipe_stage, first->terminal_uid);
    ka_cipf_terminal *b = ka_cipf_stage_get_terminal_by_uid(pipe_stage, second->terminal_uid);
    return a != nullptr && b != nullptr && ka_cipf_terminal_is_enabled(a) && ka_cipf_terminal_is_enabled(b);
}

// Number of frames a delayed reference needs. Mode 1 comes first and gives 2 whatever the delay
// says; otherwise an enabled delay of 3 gives 3, and a delay of 0 or no attributes gives 1, so the
// result is never 0.
uint32_t reference_count(const imaging_pipe_ctrl_stage *stage)
{
    const imaging_pipe_ctrl_stage_attributes *attributes = stage->attributes;
    if (attributes == nullptr)
        return 1;
    if (attributes->mode == 1)
        return 2;
    if (attributes->reference_delay_enable == 1)
        return attributes->reference_delay == 0 ? 1 : attributes->reference_delay;
    return 1;
}

// Counterpart of allocate_frame. The buffer is unregistered from its stage first, then the pixels
// go, then the buffer itself. The frame descriptor lives in the buffer's payload, so its pixel
// pointer has to be used before the buffer is destroyed.
void destroy_frame(ka_cipf_buffer *buffer)
{
    if (buffer == nullptr)
        return;
    const ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
    if (ka_cipf_stage *stage = ka_cipf_buffer_get_stage(buffer))
        ka_cipf_stage_unregister_buffer(stage, buffer);
    // Pixels are destroyed here only if the plane is tagged as a platform buffer, the tag
    // allocate_frame sets; the cast is valid for that tag alone.
    if (frame != nullptr && frame->planes[0].tag == KA_CIPF_BUFFER_TAG_PLATFORM)
        ka_cipr_buffer_destroy(static_cast<ka_cipr_buffer *>(frame->planes[0].pointer));
    ka_cipf_buffer_destroy(buffer);
}

// One controller-owned frame for a terminal: the pixels in an OS buffer behind a frame payload, registered so
// that it joins the terminal's ring.
int32_t allocate_frame(imaging_pipe_ctrl *ctrl, ka_cipf_terminal *pipe_terminal, uint32_t size)
{
    ka_cipf_buffer *buffer = ka_cipf_buffer_create();
    if (buffer == nullptr)
        return -4;
    ka_cipr_buffer *pixels = ka_cipr_buffer_create(size, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr);
    // Nothing is registered yet at this point, so dropping the two objects is the whole cleanup.
    if (pixels == nullptr || ka_cipf_buffer_allocate_payload(buffer, sizeof(ka_cipf_frame)) != 0)
    {
        ka_cipr_buffer_destroy(pixels);
        ka_cipf_buffer_destroy(buffer);
        return -4;
    }
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    auto *frame = static_cast<ka_cipf_frame *>(buffer->payload);
    // Clears the remaining planes and fields, since the payload is raw memory and only plane 0 is
    // filled in below.
    std::memset(frame, 0, sizeof(*frame));
    frame->planes[0].tag = KA_CIPF_BUFFER_TAG_PLATFORM;
    frame->planes[0].size = size;
    frame->planes[0].pointer = pixels;
    ka_cipf_association association{};
    int32_t status = ka_cipf_terminal_get_association(pipe_terminal, &association);
    // The association has to be set before registration: the register call receives just the
    // controller and the buffer, so the buffer itself must say which terminal it belongs to.
    if (status == 0)
        status = ka_cipf_buffer_set_association(buffer, association);
    if (status == 0)
        status = imaging_pipe_ctrl_register_buffer(ctrl, buffer);
    if (status != 0)
    {
        // Registration may have got part of the way, so the stage link is removed before the
        // memory behind it is released.
        if (ka_cipf_stage *stage = ka_cipf_buffer_get_stage(buffer))
            ka_cipf_stage_unregister_buffer(stage, buffer);
        ka_cipr_buffer_destroy(pixels);
        ka_cipf_buffer_destroy(buffer);
        return status;
    }
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: Allocate frame %p size %d", "_handle_tnr_terminal",
               static_cast<void *>(pixels), static_cast<int>(size));
    return 0;
}

// In mode 2 the flag keeps its earlier value. That matters downstream, because terminals not in
// use are skipped by the encoding and by the cyclic rotation.
void mark_in_use(const imaging_pipe_ctrl_stage *stage, imaging_pipe_ctrl_terminal *terminal)
{
    if (stage->attributes == nullptr || stage->attributes->mode != 2)
        terminal->in_use = 1;
}

// With this attribute set, the terminal handlers still set descriptors, format and in-use state
// but create no frames, and they leave frames_allocated alone.
bool no_allocation(const imaging_pipe_ctrl_stage *stage)
{
    return stage->attributes != nullptr && stage->attributes->no_allocation == 1;
}

// Prepares one side of a reference pair: takes the frame size from the die's fragment descriptors,
// gives the die its own copy of them, sets the terminal's format, and allocates the frames. The
// descriptors must be accepted by the die before the format is set on the pipe terminal.
int32_t handle_tnr_terminal(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage,
                            imaging_pipe_ctrl_terminal *terminal, ka_cipf_terminal *pipe_terminal)
{
    static constexpr const char *FN = "_handle_tnr_terminal";
    const uint32_t pg = imaging_pipe_ctrl_pg_id(stage->stage_uid);
    uint8_t count = 1;
    const ka_p2p_fragment_desc *descriptors = nullptr;
    // These four groups take a descriptor chosen by terminal and kernel bitmap, and count stays 1.
    // The others use the die's general fragmentation, which also supplies the count.
    if (pg == 151 || pg == 169 || pg == 189 || pg == 193)
    {
        descriptors = _zeb_pg_die_get_terminal_fragment_desc(
            stage->die, imaging_pipe_ctrl_die_index(stage, terminal->terminal_uid), terminal->kernel_bitmap);
        // No descriptor here means the terminal is left unconfigured and the call succeeds,
        // whereas missing general fragmentation below is an error.
        if (descriptors == nullptr)
            return 0;
    }
    else
    {
        int32_t status = zeb_pg_die_get_fragmentation(stage->die, &count, &descriptors);
        if (status != 0)
            return status;
        if (descriptors == nullptr || count == 0)
            return -16;
    }
    // Must name the same groups as the test above: it decides how many descriptors are read from
    // the source chosen there.
    const bool per_kernel = pg == 151 || pg == 169 || pg == 189 || pg == 193;
    const uint32_t width = descriptors[0].width;
    uint32_t height = descriptors[0].height;
    if (!per_kernel && height % 32 != 0)
    {
        ka_qmz_log(ka_qmz_log_warning, kTag, "%s: height not multiple of 32, rounding up!", FN);
        // For example, a height of 1080 becomes (1080 + 31) / 32 * 32 = 1088; 1088 itself does not
        // enter this branch.
        height = (height + 31) / 32 * 32;
    }
    ka_cipf_frame_format format{width, height, 0, 0, 0};
    if (pg == 1015)
    {
        // Two bytes per pixel. With several fragments each one counts for its line less 128 bytes:
        // width 1000 and count 2 give (2000 - 128) * 2 = 3744, while a single fragment gives 2000.
        format.bytes_per_line = count > 1 ? (2 * width - 128) * count : 2 * width;
        format.bits_per_pixel = 16;
        format.fourcc = 0x6256304B;
    }
    else
    {
        ka_cipf_frame_format current{};
        // A format already set on the terminal wins over the defaults below; only its line length
        // is recomputed for the new width.
        if (ka_cipf_terminal_get_format(pipe_terminal, &current) == 0 && current.fourcc != 0)
        {
            format.fourcc = current.fourcc;
            format.bits_per_pixel = current.bits_per_pixel;
            format.bytes_per_line = ka_qmz_format_calc_bpl(current.fourcc, width);
        }
        else if (pg == 193)
        {
            format.bits_per_pixel = 16;
            format.fourcc = 0x5030314C;
            // Rounds the line up to a multiple of 64 bytes: width 1000 needs 2000 bytes and gets
            // 2048.
            format.bytes_per_line = (2 * width + 63) / 64 * 64;
        }
        else
        {
            format.bits_per_pixel = 12;
            format.fourcc = 0x43535949;
            format.bytes_per_line = width;
        }
    }
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: got TNR configuration %dx%d, bpl:%d", FN, static_cast<int>(width),
               static_cast<int>(height), static_cast<int>(format.bytes_per_line));
    const uint8_t copies = per_kernel ? 1 : count;
    // The die gets a separate array because the source is read-only and one entry may be shifted
    // below. It is freed here only when the die refuses it; after a successful set this function
    // no longer owns it.
    auto *copy = new (std::nothrow) ka_p2p_fragment_desc[copies];
    if (copy == nullptr)
        return -4;
    std::memcpy(copy, descriptors, copies * sizeof(*copy));
    // Offset 5 of stage uid 0x03F74730, the second terminal of the 1015 row. Its second fragment
    // starts 64 further right, for example at 1000 instead of 936; with one fragment there is no
    // entry to shift.
    if (terminal->terminal_uid == 0x03F74735 && copies >= 2)
        copy[1].x = static_cast<uint16_t>(copy[1].x + 64);
    int32_t status = zeb_pg_die_set_fragment_descriptors(
        stage->die, imaging_pipe_ctrl_die_index(stage, terminal->terminal_uid), copy);
    if (status != 0)
    {
        delete[] copy;
        return status;
    }
    if ((status = ka_cipf_terminal_set_format(pipe_terminal, &format)) != 0)
        return status;
    mark_in_use(stage, terminal);
    if (no_allocation(stage))
        return 0;
    // The cast makes the whole product 64 bits wide, so large frames cannot wrap. Adding 4095 and
    // cutting to a multiple of 4096 rounds up, and the page size adds room on top: 12 bits, 1920
    // bytes per line and 1088 lines give 3133440, which with a 4096-byte page becomes 3137536.
    const uint64_t bytes = static_cast<uint64_t>(format.bits_per_pixel) * format.bytes_per_line * height / 8 + 4095 +
                           ka_cipr_get_page_size();
    // allocate_frame takes a 32-bit size, so a larger result is refused before the narrowing cast
    // below could truncate it.
    if (bytes / 4096 * 4096 > 0xFFFFFFFFull)
        return -4;
    const uint32_t size = static_cast<uint32_t>(bytes / 4096 * 4096);
    // In mode 1 both sides get two frames, the number _switch_buffers expects in the input ring.
    // Otherwise the delay multiplies the output side alone: a delay of 3 gives three output frames
    // and one input frame.
    const uint32_t frames = (stage->attributes != nullptr && stage->attributes->mode == 1) ||
                                    terminal->terminal_type == KA_CIPF_TERMINAL_TYPE_FRAME_OUT
                                ? reference_count(stage)
                                : 1;
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: PG %u, reference frame delay: %u", FN, pg, reference_count(stage));
    for (uint32_t i = 0; i < frames; ++i)
    {
        if ((status = allocate_frame(ctrl, pipe_terminal, size)) != 0)
            return status;
        // Set inside the loop so that a failure on a later frame still leaves a record that the
        // ring holds controller frames.
        terminal->frames_allocated = 1;
    }
    terminal->frames_allocated = 1;
    return 0;
}

// Similarity maps are a scaled-down version of the first fragment: the width is divided by 4 or 8,
// the height by 32, with 2 bytes per element. A 1920x1088 fragment gives a 480x34 map, or 240x34
// for the two stages with divisor 8.
int32_t handle_tnr_sim_terminal(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage,
                                imaging_pipe_ctrl_terminal *terminal, ka_cipf_terminal *pipe_terminal)
{
    static constexpr const char *FN = "_handle_tnr_sim_terminal";
    uint8_t count = 0;
    const ka_p2p_fragment_desc *descriptors = nullptr;
    int32_t status = zeb_pg_die_get_fragmentation(stage->die, &count, &descriptors);
    if (status != 0)
        return status;
    if (descriptors == nullptr || count == 0)
        return -16;
    const uint32_t divisor = (stage->stage_uid == 0x03EB4730 || stage->stage_uid == 0x03F34730) ? 8 : 4;
    const uint32_t width = descriptors[0].width / divisor;
    const uint32_t height = descriptors[0].height / 32u;
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: got TNR configuration %dx%d", FN, static_cast<int>(width),
               static_cast<int>(height));
    auto *one = new (std::nothrow) ka_p2p_fragment_desc[1];
    if (one == nullptr)
        return -4;
    // The map is described as one piece starting at 0,0, even when the die reports several
    // fragments.
    one[0] = {static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0};
    if ((status = zeb_pg_die_set_fragment_descriptors(
             stage->die, imaging_pipe_ctrl_die_index(stage, terminal->terminal_uid), one)) != 0)
    {
        // The array is still ours after a refused set; once the set succeeds it is left with the
        // die, also when a later step fails.
        delete[] one;
        return status;
    }
    const ka_cipf_frame_format format{width, height, 0x43535950, 2 * width, 16};
    if ((status = ka_cipf_terminal_set_format(pipe_terminal, &format)) != 0)
        return status;
    mark_in_use(stage, terminal);
    if (no_allocation(stage))
        return 0;
    // Rounded up to whole 4096-byte blocks: a 480x34 map needs 32640 bytes and gets 32768. The ull
    // factor keeps the product from wrapping in 32 bits.
    const uint32_t size = static_cast<uint32_t>((2ull * width * height + 4095) / 4096 * 4096);
    if ((status = allocate_frame(ctrl, pipe_terminal, size)) != 0)
        return status;
    terminal->frames_allocated = 1;
    return 0;
}

// Runs the given handler on both sides of a pair. Both pipe terminals are looked up first, so a
// missing one is reported before either side has been changed. If the second handler fails, the
// first side stays configured.
int32_t configure_pair(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage, imaging_pipe_ctrl_terminal *first,
                       imaging_pipe_ctrl_terminal *second,
                       int32_t (*handle)(imaging_pipe_ctrl *, imaging_pipe_ctrl_stage *, imaging_pipe_ctrl_terminal *,
                                         ka_cipf_terminal *))
{
    ka_cipf_stage *pipe_stage = ka_cipf_pipe_get_stage_by_uid(ctrl->pipe, stage->stage_uid);
    if (pipe_stage == nullptr || ka_cipf_stage_get_input_terminal(pipe_stage, 0) == nullptr)
        return -16;
    ka_cipf_terminal *a = ka_cipf_stage_get_terminal_by_uid(pipe_stage, first->terminal_uid);
    ka_cipf_terminal *b = ka_cipf_stage_get_terminal_by_uid(pipe_stage, second->terminal_uid);
    if (a == nullptr || b == nullptr)
        return -16;
    int32_t status = handle(ctrl, stage, first, a);
    if (status == 0)
        status = handle(ctrl, stage, second, b);
    return status;
}

// Encodes a buffer for the terminal it is now associated with, so it must run after the
// associations were swapped. The pipe terminal's index is used as a position in stage->terminals,
// which requires the controller's records to be in the pipe stage's terminal order.
int32_t encode_switched(imaging_pipe_ctrl_stage *stage, ka_cipf_buffer *buffer, const char *failure, const char *what)
{
    ka_cipf_terminal *terminal = ka_cipf_buffer_get_terminal(buffer);
    if (terminal == nullptr)
        return -16;
    const uint32_t index = ka_cipf_terminal_get_index(terminal);
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s in buffer index %d, terminal uid = 0x%x", what, static_cast<int>(index),
               ka_cipf_terminal_get_uid(terminal));
    int32_t status = _encode_buffer(stage, static_cast<uint8_t>(index), buffer);
    if (status != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s", failure);
    return status;
}
} // namespace

// Both outputs are null when the stage has no reference pair or one of its records is missing.
void _get_tnr_ctrl_terminals(imaging_pipe_ctrl_stage *stage, imaging_pipe_ctrl_terminal **input,
                             imaging_pipe_ctrl_terminal **output)
{
    pair_of(stage, &tnr_entry::reference, input, output);
}

void _get_tnr_sim_ctrl_terminals(imaging_pipe_ctrl_stage *stage, imaging_pipe_ctrl_terminal **first,
                                 imaging_pipe_ctrl_terminal **second)
{
    pair_of(stage, &tnr_entry::similarity, first, second);
}

// Being in the table is not enough: the pair must also be enabled on the pipe stage, so the same
// stage can answer differently for different graphs.
bool _is_tnr_stage(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage)
{
    const tnr_entry *entry = tnr_of(stage->stage_uid);
    return entry != nullptr && pair_enabled(stage, pipe_stage, entry->reference);
}

bool _is_tnr_sim_stage(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage)
{
    const tnr_entry *entry = tnr_of(stage->stage_uid);
    return entry != nullptr && pair_enabled(stage, pipe_stage, entry->similarity);
}

// A stage without a complete pair gets -32 here.
int32_t _configure_tnr(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage)
{
    imaging_pipe_ctrl_terminal *input = nullptr;
    imaging_pipe_ctrl_terminal *output = nullptr;
    _get_tnr_ctrl_terminals(stage, &input, &output);
    if (input == nullptr || output == nullptr)
        return -32;
    return configure_pair(ctrl, stage, input, output, handle_tnr_terminal);
}

int32_t _configure_tnr_sim(imaging_pipe_ctrl *ctrl, imaging_pipe_ctrl_stage *stage)
{
    imaging_pipe_ctrl_terminal *first = nullptr;
    imaging_pipe_ctrl_terminal *second = nullptr;
    _get_tnr_sim_ctrl_terminals(stage, &first, &second);
    if (first == nullptr || second == nullptr)
        return -32;
    // The limit is the ring count _switch_buffers checks against: 2 per terminal in mode 1, else
    // 1.
    const uint32_t limit = stage->attributes != nullptr && stage->attributes->mode == 1 ? 2 : 1;
    first->buffer_limit = limit;
    second->buffer_limit = limit;
    // This stage gets its buffer limits and nothing more: no descriptors, format or frames are set
    // up here, and in_use is not touched.
    if (stage->stage_uid == 0x00BD4730)
        return 0;
    return configure_pair(ctrl, stage, first, second, handle_tnr_sim_terminal);
}

// Swaps the roles of one buffer from each ring for the coming frame: what was written last time
// becomes the input, and the old input becomes the space to write to. With A in the input ring and
// B in the output ring, B ends up as input and A as output, and the next call swaps them back. No
// pixels are copied; associations and rings change instead.
int32_t _switch_buffers(ka_cipf_buffer_ring *input, ka_cipf_buffer_ring *output, ka_cipf_iteration *iteration,
                        imaging_pipe_ctrl_stage *stage)
{
    static constexpr const char *FN = "_switch_buffers";
    const uint32_t expected = stage->attributes != nullptr && stage->attributes->mode == 1 ? 2 : 1;
    const uint32_t inputs = ka_cipf_buffer_ring_count(input);
    const uint32_t outputs = ka_cipf_buffer_ring_count(output);
    // The input ring must hold exactly the expected number. Fewer or more would mean a buffer is
    // still out or was added twice, and the pairing would drift.
    if (inputs != expected)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "wrong amount(%u) of buffers in ring, expected:%u", inputs, expected);
        return -16;
    }
    // An empty output ring passes here and is refused by the take below.
    if (outputs > expected)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Not enough output buffers(%u) in ring, expected %u", outputs, expected);
        return -16;
    }
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: ring count %d", FN, static_cast<int>(inputs));
    ka_cipf_buffer *out = nullptr;
    ka_cipf_buffer *in = nullptr;
    ka_cipf_association out_association{};
    ka_cipf_association in_association{};
    int32_t status = ka_cipf_buffer_ring_pop(output, &out);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get output buffer from ring");
        return status;
    }
    // Both old associations are saved before either is changed, since each buffer is about to
    // receive the other's.
    if ((status = ka_cipf_buffer_get_association(out, &out_association)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get output buffer association while switching");
        // Until the associations change, every error path returns what was popped to the ring it
        // came from, so the rings keep their counts.
        ka_cipf_buffer_ring_push(output, out);
        return status;
    }
    if ((status = ka_cipf_buffer_ring_pop(input, &in)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get input buffer while switching");
        ka_cipf_buffer_ring_push(output, out);
        return status;
    }
    if ((status = ka_cipf_buffer_get_association(in, &in_association)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get input buffer association while switching");
        ka_cipf_buffer_ring_push(input, in);
        ka_cipf_buffer_ring_push(output, out);
        return status;
    }
    // From here on both buffers have changed sides; whatever fails, they go into their new rings.
    if ((status = ka_cipf_buffer_set_association(in, out_association)) != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to switch input buffer association");
    else if ((status = ka_cipf_buffer_set_association(out, in_association)) != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to switch output buffer association");
    // A failed association change is undone in full: both buffers get their old associations again
    // and return to their old rings. Errors after this block are no longer undone.
    if (status != 0)
    {
        ka_cipf_buffer_set_association(in, in_association);
        ka_cipf_buffer_set_association(out, out_association);
        ka_cipf_buffer_ring_push(input, in);
        ka_cipf_buffer_ring_push(output, out);
        return status;
    }
    // The buffers are placed with their new associations, so the iteration sees them under their
    // swapped terminals.
    if ((status = ka_cipf_iteration_set_buffer(iteration, in)) != 0 ||
        (status = ka_cipf_iteration_set_buffer(iteration, out)) != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to set terminal buffer", FN);
    // Once status is set, the remaining steps are skipped, but control still reaches the pushes
    // below; returning early here would lose both buffers.
    if (status == 0)
        status = encode_switched(stage, out, "Failed to encode output buffer", FN);
    if (status == 0)
    {
        ka_cipf_terminal *terminal = ka_cipf_buffer_get_terminal(in);
        if (terminal == nullptr)
            status = -16;
        else
        {
            ka_qmz_log(ka_qmz_log_progress, kTag, "%s output buffer index %d, terminal uid = 0x%x", FN,
                       static_cast<int>(ka_cipf_terminal_get_index(terminal)), ka_cipf_terminal_get_uid(terminal));
            // Here in already belongs to the output terminal, so the index used is that
            // terminal's.
            if ((status = _encode_buffer(stage, static_cast<uint8_t>(ka_cipf_terminal_get_index(terminal)), in)) != 0)
                ka_qmz_log(ka_qmz_log_error, kTag, "Failed to encode input buffer");
        }
    }
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: push input buffer %p, output buffer %p", FN, static_cast<void *>(in),
               static_cast<void *>(out));
    // The crossing is intended: in goes to the output ring and out to the input ring, matching the
    // associations they now carry. Both pushes are attempted even if the first one fails.
    int32_t pushed = ka_cipf_buffer_ring_push(output, in);
    if (pushed != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to push input buffer with new association");
    int32_t pushed_back = ka_cipf_buffer_ring_push(input, out);
    if (pushed_back != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to push output buffer with new association");
    // The earliest error wins: first that of the frame's own steps, then that of the first push,
    // then that of the second.
    if (status != 0)
        return status;
    return pushed != 0 ? pushed : pushed_back;
}

int32_t _switch_tnr_buffers(imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration)
{
    return switch_pair(stage, iteration, &tnr_entry::reference, __func__);
}

int32_t _switch_tnr_sim_buffers(imaging_pipe_ctrl_stage *stage, ka_cipf_iteration *iteration)
{
    return switch_pair(stage, iteration, &tnr_entry::similarity, __func__);
}

// Links an output to the input that reads it later. The pair is recorded on the output record
// alone, so the rotation meets it once while walking the terminals. Needs an enabled, non-zero
// delay, as that number is the capacity of the delay ring.
int32_t _connect_cyclic_feedback(imaging_pipe_ctrl_stage *stage, imaging_pipe_ctrl_terminal *output,
                                 imaging_pipe_ctrl_terminal *input)
{
    const imaging_pipe_ctrl_stage_attributes *attributes = stage->attributes;
    if (attributes == nullptr || attributes->reference_delay_enable != 1 || attributes->reference_delay == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Unable to connect cyclic feedback!");
        return -16;
    }
    ka_cipf_buffer_ring *delay = ka_cipf_buffer_ring_create(attributes->reference_delay, 0, 0);
    if (delay == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Unable to connect cyclic feedback!");
        return -16;
    }
    // The old ring is given up only after the new one exists, so a failed creation leaves the
    // record as it was. This also lets the function run again on a connected pair.
    ka_cipf_buffer_ring_destroy(output->delay_ring);
    output->delay_ring = delay;
    output->cyclic = 1;
    // The rotation uses peer as a position in stage->terminals, so the index field of a record
    // must equal its place in that array.
    output->peer = input->index;
    output->buffer_limit = 1;
    input->buffer_limit = 1;
    return 0;
}

int32_t _configure_cyclic_feedback(imaging_pipe_ctrl_stage *stage)
{
    const cyclic_entry *entry = nullptr;
    for (const cyclic_entry &candidate : kCyclic)
        if (candidate.stage_uid == stage->stage_uid)
            entry = &candidate;
    // Stages outside the table have no cyclic feedback and keep their attributes unchanged.
    if (entry == nullptr)
        return 0;
    if (stage->attributes == nullptr)
    {
        // Value-initialized and kept on the stage, where the later readers of the delay settings
        // find it.
        stage->attributes = new (std::nothrow) imaging_pipe_ctrl_stage_attributes();
        if (stage->attributes == nullptr)
            return -4;
    }
    // Both values must be set before the pairs are connected, because _connect_cyclic_feedback
    // refuses a disabled or zero delay. They replace whatever delay the stage had before.
    stage->attributes->reference_delay_enable = 1;
    stage->attributes->reference_delay = 1;
    for (const terminal_pair &pair : entry->pairs)
    {
        imaging_pipe_ctrl_terminal *output = imaging_pipe_ctrl_get_terminal(stage, stage->stage_uid + pair.first);
        imaging_pipe_ctrl_terminal *input = imaging_pipe_ctrl_get_terminal(stage, stage->stage_uid + pair.second);
        if (output == nullptr || input == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Feedback connection terminals cannot be found!");
            // Pairs connected earlier in the loop stay connected when a later one cannot be found.
            return -16;
        }
        int32_t status = _connect_cyclic_feedback(stage, output, input);
        if (status != 0)
            return status;
    }
    return 0;
}

// Builds the stage, terminal and 0 triple that decode also uses for its lookups. The index is not
// checked here; the rotation compares it with terminal_count beforehand.
ka_cipf_association _get_terminal_association(const imaging_pipe_ctrl_stage *stage, uint32_t terminal_index)
{
    return {stage->stage_uid, stage->terminals[terminal_index].terminal_uid, 0};
}

// Moves one buffer between rings, giving it a new association on the way unless association is
// null. When the change or the push fails, the buffer goes back to the source so that it is not
// lost.
int32_t _rotate_buffer(ka_cipf_buffer_ring *source, ka_cipf_buffer_ring *destination,
                       const ka_cipf_association *association)
{
    ka_cipf_buffer *buffer = nullptr;
    int32_t status = ka_cipf_buffer_ring_pop(source, &buffer);
    if (status != 0)
        return status;
    if (association != nullptr && (status = ka_cipf_buffer_set_association(buffer, *association)) != 0)
    {
        ka_cipf_buffer_ring_push(source, buffer);
        return status;
    }
    if ((status = ka_cipf_buffer_ring_push(destination, buffer)) != 0)
        ka_cipf_buffer_ring_push(source, buffer);
    return status;
}

// Three moves per pair, run in this order: output to delay ring, delay ring to input, input to
// output. With X in the output ring and Y in the input ring, X passes through the one-slot delay
// ring to the input and Y goes to the output, provided the rings hand out the oldest buffer first.
int32_t _rotate_cyclic_feedback_buffers(imaging_pipe_ctrl_stage *stage)
{
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
    {
        imaging_pipe_ctrl_terminal &terminal = stage->terminals[i];
        // Input records are passed over because cyclic is set on outputs alone. The bound on peer
        // protects the array access below.
        if (terminal.cyclic != 1 || !terminal.in_use || terminal.peer >= stage->terminal_count)
            continue;
        imaging_pipe_ctrl_terminal &peer = stage->terminals[terminal.peer];
        // No new association yet: the buffer keeps that of the output while it waits, and gets the
        // input's on leaving the delay ring.
        int32_t status = _rotate_buffer(terminal.ring, terminal.delay_ring, nullptr);
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to rotate buffer from output to delay queue");
            return status;
        }
        const ka_cipf_association to_input = _get_terminal_association(stage, terminal.peer);
        // Has to follow the first move, which supplies the delay ring, and precede the third, so
        // that the input ring receives a buffer before it gives one up.
        if ((status = _rotate_buffer(terminal.delay_ring, peer.ring, &to_input)) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to rotate buffer from delay queue to input");
            return status;
        }
        const ka_cipf_association to_output = _get_terminal_association(stage, i);
        if ((status = _rotate_buffer(peer.ring, terminal.ring, &to_output)) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to rotate buffer from input to output");
            return status;
        }
    }
    return 0;
}

// Empties the terminal's ring and destroys what it finds, whoever put it there, so no buffer from
// it may still be in use. A missing ring is accepted and just clears the flag.
void _release_allocated_frames(imaging_pipe_ctrl_terminal *terminal)
{
    while (terminal->ring != nullptr && !ka_cipf_buffer_ring_empty(terminal->ring))
    {
        ka_cipf_buffer *buffer = nullptr;
        if (ka_cipf_buffer_ring_pop(terminal->ring, &buffer) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get buffer from ring!");
            // Leaving the loop is necessary: a ring that is not empty but refuses to give a buffer
            // would otherwise keep it running forever.
            break;
        }
        destroy_frame(buffer);
    }
    terminal->frames_allocated = 0;
}
