// Fragmentation of the controlled PSYS stages: how many vertical strips a stage cuts its frames into, each
// frame terminal's strips (from the die, or cut here from the terminals' limits), and their publication on the
// stage and its terminals.
#include <cstring>
#include <new>

#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_log.h"
#include "pipe/imaging_pipe_ctrl_internal.h"
#include "pipe/zeb_stage.h"

namespace
{
const char *const kTag = IMAGING_PIPE_CTRL_TAG;

// The test is an ordering one: each type value up to KA_CIPF_TERMINAL_TYPE_FRAME_OUT passes as a
// frame terminal, so it relies on how the type values are ordered. The null test has to stay ahead
// of the enabled query.
bool is_enabled_frame_terminal(const imaging_pipe_ctrl_terminal &terminal, ka_cipf_terminal *pipe_terminal)
{
    return terminal.terminal_type <= KA_CIPF_TERMINAL_TYPE_FRAME_OUT && pipe_terminal != nullptr &&
           ka_cipf_terminal_is_enabled(pipe_terminal);
}
} // namespace

// Reads through a temporary property that the guard destroys on every return. The result separates
// the causes: -32 for null arguments, -4 when the property cannot be created, -16 when the stage
// does not carry the uid, otherwise the status of the read itself.
int32_t _get_uint32_property_value(ka_cipf_stage *stage, uint32_t *value, uint32_t uid)
{
    if (stage == nullptr || value == nullptr)
        return -32;
    property_guard holder{ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32)};
    if (holder.property == nullptr)
        return -4;
    // Asked before the read so that an absent property gives -16 rather than whatever status the
    // read would return.
    if (ka_cipf_stage_get_property_ref(stage, uid) == nullptr)
        return -16;
    int32_t status = ka_cipf_stage_get_property_by_uid(stage, uid, holder.property);
    if (status != 0)
        return status;
    return ka_cipf_property_get_uint32_value(holder.property, value);
}

// Folds every failure into 0, which callers take as "no count". Only the low byte is kept: 0x102
// reads as 2, and 256 reads as 0.
uint8_t _get_fragment_cnt(ka_cipf_stage *stage)
{
    uint32_t value = 0;
    if (_get_uint32_property_value(stage, &value, ZEB_PROPERTY_FRAGMENT_COUNT) != 0)
        return 0;
    return static_cast<uint8_t>(value & 0xFF);
}

// The resolution arrives packed in one 32-bit word; _get_fragment_grid takes the width from the
// upper 16 bits and the height from the lower 16.
int32_t _get_resolution_property_from_terminal(ka_cipf_terminal *terminal, uint32_t uid, uint32_t *resolution)
{
    if (terminal == nullptr || resolution == nullptr)
        return -32;
    property_guard holder{ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_RESOLUTION)};
    if (holder.property == nullptr)
        return -4;
    int32_t status = ka_cipf_terminal_get_property_by_uid(terminal, uid, holder.property);
    if (status != 0)
        return status;
    return ka_cipf_property_get_resolution_value(holder.property, resolution);
}

// The first output receives the maximum fragment and the second the minimum. Both properties must
// be readable; when only the second read fails, the first output has already been written.
int32_t _get_fragment_limits(ka_cipf_terminal *terminal, uint32_t *first, uint32_t *second)
{
    int32_t status = _get_resolution_property_from_terminal(terminal, ZEB_PROPERTY_MAX_FRAGMENT, first);
    if (status == 0)
        status = _get_resolution_property_from_terminal(terminal, ZEB_PROPERTY_MIN_FRAGMENT, second);
    return status;
}

int32_t _get_fragment_size(ka_cipf_terminal *terminal, uint32_t *resolution)
{
    return _get_resolution_property_from_terminal(terminal, ZEB_PROPERTY_FRAGMENT_SIZE, resolution);
}

// Finds how many pieces a length needs so that none exceeds the limit, and the aligned size of a
// piece. The count is both input and output: nonzero demands exactly that many pieces, 0 starts a
// search from one. With total 5000, overlap 128, limit 2700 and alignment 64, one piece is too
// wide, two give 2500 + 128 = 2628 and fit, so the count is 2 and the size 2500 rounded up to
// 2560. The size excludes the overlap.
int32_t _find_fragment_dimension(uint32_t total, uint32_t overlap, uint32_t limit, uint32_t alignment,
                                 uint32_t *fragment_size, uint16_t *count)
{
    if (fragment_size == nullptr || count == nullptr)
        return -32;
    const uint16_t suggestion = *count;
    uint32_t n = suggestion != 0 ? suggestion : 1;
    // Widest piece for a given count: a piece has one overlapped neighbour when there are two
    // pieces, and an inner one has two from three pieces on. The sum is 64-bit so that a large
    // overlap cannot wrap it below the limit.
    auto extent = [&](uint32_t fragments) {
        uint64_t value = total / fragments;
        if (fragments >= 2)
            value += overlap;
        if (fragments >= 3)
            value += overlap;
        return value;
    };
    // A limit of 0 means no limit, so the suggested count, or one piece, is then taken unchecked.
    if (limit != 0 && extent(n) > limit)
    {
        // A demanded count is not raised, because the caller has already fixed it for the whole
        // stage; it fails instead.
        if (suggestion != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Cannot be fragmented into %d fragments!", static_cast<int>(suggestion));
            return -2;
        }
        // A limit no wider than twice the overlap is never met: stop where the count no longer fits.
        while (extent(n) > limit)
        {
            // The first bound keeps the count within its 16-bit output, the second stops before
            // pieces become narrower than one unit.
            if (n >= 0xFFFF || n >= total)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "Cannot be fragmented into %d fragments!", static_cast<int>(n));
                return -2;
            }
            ++n;
        }
    }
    uint32_t size = total / n;
    // Rounding up can carry the last piece past the end of the frame; _fill_fragment_descriptors
    // trims that surplus. An alignment of 0 yields size 0, not an unaligned size.
    size = alignment != 0 ? (size + alignment - 1) / alignment * alignment : 0;
    *fragment_size = size;
    *count = static_cast<uint16_t>(n);
    return 0;
}

// Cuts the terminal's frame in both directions. On entry each grid element is a demanded count or
// 0 for a search, so callers must initialise it; on success it holds the count used. The two size
// outputs are optional and are written only after both directions fit.
int32_t _get_fragment_grid(ka_cipf_terminal *terminal, uint32_t overlap, uint16_t grid[2], uint16_t fragment_size[2],
                           uint16_t frame_size[2])
{
    if (terminal == nullptr || grid == nullptr)
        return -32;
    ka_cipf_frame_format format{};
    int32_t status = ka_cipf_terminal_get_format(terminal, &format);
    if (status != 0)
        return status;
    uint32_t limit = 0;
    uint32_t second = 0;
    if ((status = _get_fragment_limits(terminal, &limit, &second)) != 0)
        return status;
    uint32_t width = 0;
    uint32_t height = 0;
    // Columns overlap and are aligned to 64, while rows have no overlap and are aligned to 2. The
    // maximum fragment is split here into its width and height halves.
    if ((status = _find_fragment_dimension(format.width, overlap, limit >> 16, 64, &width, &grid[0])) != 0)
        return status;
    if ((status = _find_fragment_dimension(format.height, 0, limit & 0xFFFF, 2, &height, &grid[1])) != 0)
        return status;
    if (fragment_size != nullptr)
    {
        fragment_size[0] = static_cast<uint16_t>(width);
        fragment_size[1] = static_cast<uint16_t>(height);
    }
    if (frame_size != nullptr)
    {
        frame_size[0] = static_cast<uint16_t>(format.width);
        frame_size[1] = static_cast<uint16_t>(format.height);
    }
    return 0;
}

// A nonzero fragment count property on the stage decides. Otherwise each enabled frame terminal is
// cut on its own and the largest column count wins, since one count has to serve them all: needs
// of 1, 3 and 2 give 3. A return of 0 means failure.
uint8_t _get_fragment_count_from_stage(ka_cipf_stage *stage)
{
    if (stage == nullptr)
        return 0;
    if (ka_cipf_stage_get_property_ref(stage, ZEB_PROPERTY_FRAGMENT_COUNT) == nullptr)
        ka_qmz_log(ka_qmz_log_progress, kTag, "Stage has no fragment count property, default to 1");
    else if (const uint8_t count = _get_fragment_cnt(stage); count != 0)
        return count;
    uint32_t count = 0;
    for (uint32_t i = 0; i < ka_cipf_stage_get_terminal_count(stage); ++i)
    {
        ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(stage, i);
        uint32_t type = 0;
        if (terminal == nullptr || ka_cipf_terminal_get_type(terminal, &type) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Could not get fragment count from stage!");
            return 0;
        }
        // Disabled terminals and those that carry no frames must not influence the count.
        if (type > KA_CIPF_TERMINAL_TYPE_FRAME_OUT || !ka_cipf_terminal_is_enabled(terminal))
            continue;
        // Zeros ask for a free search; anything else would be taken as a demanded count.
        uint16_t grid[2] = {0, 0};
        if (_get_fragment_grid(terminal, IMAGING_PIPE_CTRL_FRAGMENT_OVERLAP, grid, nullptr, nullptr) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Unable to calculate fragment grid!");
            ka_qmz_log(ka_qmz_log_error, kTag, "Could not get fragment count from stage!");
            return 0;
        }
        // Only logged: the row count does not enter the result, as stages are cut into vertical
        // strips alone.
        if (grid[1] > 1)
            ka_qmz_log(ka_qmz_log_error, kTag,
                       "%s: Resolution exceeds vertical fragment limit of terminal %d ! Vertical fragment suggestions "
                       "will be ignored",
                       __func__, static_cast<int>(i));
        if (grid[0] > count)
            count = grid[0];
    }
    // Zero remains when the stage has no enabled frame terminal. Above 255 the count would not fit
    // the 8-bit result, so it is reported as 0 rather than truncated.
    if (count == 0 || count > 0xFF)
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not get fragment count from stage!");
    return count > 0xFF ? 0 : static_cast<uint8_t>(count);
}

// Lays the strips side by side and widens each towards its neighbours by the overlap. With two
// strips of 2560, overlap 128 and a frame 5000 wide, the first is 2688 wide at 0; the second
// starts at 2560 - 128 = 2432, and its 2688 are cut to 2568 to end at 5000. On -2 the descriptors
// before the failing one are already written.
int32_t _fill_fragment_descriptors(ka_p2p_fragment_desc *descriptors, uint16_t count, uint32_t fragment_width,
                                   uint32_t overlap, uint16_t frame_width, uint16_t fragment_height)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // Signed 64-bit arithmetic, because an overlap larger than the strip width makes the start
        // negative; it is then moved to 0.
        int64_t x = i == 0 ? 0 : static_cast<int64_t>(i) * fragment_width - overlap;
        if (x < 0)
            x = 0;
        int64_t width = fragment_width;
        // Room for the left neighbour, matching the start that was moved left by the same amount.
        if (i > 0 && count >= 2)
            width += overlap;
        // Room for the right neighbour, which the last strip does not have.
        if (i + 1 < count)
            width += overlap;
        if (x + width > frame_width)
        {
            ka_qmz_log(ka_qmz_log_notice, kTag,
                       "%s: cutting the right edge fragment width by %d to match the frame width", __func__,
                       static_cast<int>(x + width - frame_width));
            width = static_cast<int64_t>(frame_width) - x;
        }
        // A fragment that starts at or past the frame's edge has no width left: no cut of this frame fits.
        if (width <= 0 || x > 0xFFFF || width > 0xFFFF)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: fragment %d of %d does not fit a frame %d wide", __func__,
                       static_cast<int>(i), static_cast<int>(count), static_cast<int>(frame_width));
            return -2;
        }
        // The vertical position stays 0 and the height is the same for all strips, since only
        // columns are cut.
        descriptors[i] = {static_cast<uint16_t>(width), fragment_height, static_cast<uint16_t>(x), 0};
    }
    return 0;
}

// Builds the strips of one terminal for a count already fixed by the stage. The output is written
// only on success, and the array then belongs to the caller.
int32_t _calculate_fragment_descriptors(ka_cipf_terminal *terminal, uint8_t count, ka_p2p_fragment_desc **descriptors)
{
    if (terminal == nullptr || descriptors == nullptr || count == 0)
        return -32;
    // Demands exactly this many columns and a single row, so a frame that is too tall for one row,
    // or too wide for this many columns, fails with -2 instead of getting another count.
    uint16_t grid[2] = {count, 1};
    uint16_t fragment[2] = {0, 0};
    uint16_t frame[2] = {0, 0};
    int32_t status = _get_fragment_grid(terminal, IMAGING_PIPE_CTRL_FRAGMENT_OVERLAP, grid, fragment, frame);
    if (status != 0)
        return status;
    auto *array = new (std::nothrow) ka_p2p_fragment_desc[count]();
    if (array == nullptr)
        return -4;
    uint32_t type = 0;
    ka_cipf_terminal_get_type(terminal, &type);
    // Only input strips overlap. Output strips abut: with width 2560 and a frame of 5000 they
    // cover 0 to 2560 and 2560 to 5000. The grid above is still checked with the overlap for both
    // kinds.
    const uint32_t overlap =
        type == KA_CIPF_TERMINAL_TYPE_FRAME_IN ? static_cast<uint32_t>(IMAGING_PIPE_CTRL_FRAGMENT_OVERLAP) : 0u;
    if ((status = _fill_fragment_descriptors(array, count, fragment[0], overlap, frame[0], fragment[1])) != 0)
    {
        delete[] array;
        return status;
    }
    *descriptors = array;
    return 0;
}

void _log_fragment_descriptors(const ka_p2p_fragment_desc *descriptors, uint8_t count, uint32_t terminal_index)
{
    for (uint32_t i = 0; i < count; ++i)
        ka_qmz_log(ka_qmz_log_notice, kTag, "Terminal %d Fragment %d size %dx%d at %d,%d",
                   static_cast<int>(terminal_index), static_cast<int>(i), descriptors[i].width, descriptors[i].height,
                   descriptors[i].x, descriptors[i].y);
}

// Gives the die strips for each enabled frame terminal it has none for, then sets a stage-wide cut
// from the first input. It has to run before _publish_fragment_descriptors, which fails on a
// terminal without descriptors. A failure midway leaves the arrays already handed over in the die.
int32_t _prepare_fragment_descriptors(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage)
{
    // The die's own cut may not be set yet: the count is the one it was made with.
    const uint8_t count = static_cast<uint8_t>(stage->die->fragment_count);
    if (count == 0)
        return -16;
    int32_t status = 0;
    bool calculated = false;
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
    {
        imaging_pipe_ctrl_terminal &terminal = stage->terminals[i];
        if (terminal.terminal_type > KA_CIPF_TERMINAL_TYPE_FRAME_OUT)
            continue;
        ka_cipf_terminal *pipe_terminal = ka_cipf_stage_enumerate_terminals(pipe_stage, i);
        if (pipe_terminal == nullptr)
            return -16;
        if (!ka_cipf_terminal_is_enabled(pipe_terminal))
            continue;
        // The position in the stage addresses the pipe terminal, but the die goes by manifest
        // index. A terminal outside the manifest has no slot there and is passed over.
        const uint8_t index = imaging_pipe_ctrl_die_index_at(stage, i);
        if (index == 0xFF)
            continue;
        if (_zeb_pg_die_get_terminal_fragment_desc(stage->die, index, terminal.kernel_bitmap) != nullptr)
        {
            ka_qmz_log(ka_qmz_log_progress, kTag, "Got fragment descs from P2P!");
            continue;
        }
        ka_qmz_log(ka_qmz_log_progress, kTag, "Couldn't get fragment descs, calculating!");
        ka_p2p_fragment_desc *array = nullptr;
        if ((status = _calculate_fragment_descriptors(pipe_terminal, count, &array)) != 0)
            return status;
        // Ownership moves to the die on success; the array is freed here only when the die refuses
        // it.
        if ((status = zeb_pg_die_set_fragment_descriptors(stage->die, index, array)) != 0)
        {
            delete[] array;
            return status;
        }
        calculated = true;
    }
    // When nothing had to be calculated, the die's own cut is left untouched.
    if (!calculated)
        return 0;
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
    {
        if (stage->terminals[i].terminal_type != KA_CIPF_TERMINAL_TYPE_FRAME_IN)
            continue;
        const uint8_t index = imaging_pipe_ctrl_die_index_at(stage, i);
        const ka_p2p_fragment_desc *first =
            index != 0xFF ? zeb_pg_die_get_fragment_descriptors(stage->die, index) : nullptr;
        // Only the first input frame terminal is considered; if it has no descriptors, the
        // stage-wide cut is left unset and this still counts as success.
        if (first == nullptr)
            return 0;
        // A separate copy, because the die already holds the terminal's array and is handed this
        // one as well under another index.
        auto *copy = new (std::nothrow) ka_p2p_fragment_desc[count];
        if (copy == nullptr)
            return -4;
        std::memcpy(copy, first, count * sizeof(*copy));
        status = zeb_pg_die_set_fragment_descriptors(stage->die, 0xFFFFFFFF, copy);
        if (status != 0)
            delete[] copy;
        // A status of -512 is accepted as success here, though the copy has been freed as for any
        // other nonzero status.
        return status == -512 ? 0 : status;
    }
    return 0;
}

// Sets the count first and the ZEB_PROPERTY_CREATE_PG flag only once the count is in place. If the
// second part fails, the count stays set on the stage.
int32_t _set_fragment_count_to_stage(ka_cipf_stage *stage, uint8_t count)
{
    property_guard value{ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32)};
    if (value.property == nullptr)
        return -4;
    int32_t status = ka_cipf_property_set_uint32_value(value.property, count);
    if (status == 0)
        status = ka_cipf_stage_set_property_by_uid(stage, ZEB_PROPERTY_FRAGMENT_COUNT, value.property);
    if (status != 0)
        return status;
    property_guard create{ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_BOOLEAN)};
    if (create.property == nullptr)
        return -4;
    status = ka_cipf_property_set_boolean_value(create.property, 1);
    if (status == 0)
        status = ka_cipf_stage_set_property_by_uid(stage, ZEB_PROPERTY_CREATE_PG, create.property);
    return status;
}

// Despite its name it sets the property on the terminal, which must already belong to a stage, or
// the result is -16.
int32_t _set_fragment_descriptors_to_stage(ka_cipf_terminal *terminal, uint8_t count,
                                           const ka_p2p_fragment_desc *descriptors)
{
    if (terminal == nullptr || descriptors == nullptr || count == 0)
        return -32;
    if (ka_cipf_terminal_get_stage(terminal) == nullptr)
        return -16;
    property_guard holder{ka_cipf_property_create()};
    // The payload is raw bytes, 8 per descriptor, so three strips take 24. The descriptor layout
    // must keep that size for this write to match the array.
    if (holder.property == nullptr || ka_cipf_property_allocate_payload(holder.property, count * 8u) != 0)
        return -4;
    int32_t status = ka_cipf_property_write_payload(holder.property, descriptors, count * 8u);
    if (status == 0)
        status = ka_cipf_terminal_set_property_by_uid(terminal, ZEB_PROPERTY_FRAGMENT_DESCRIPTORS, holder.property);
    return status;
}

// Hands each enabled frame terminal its strips from the die and logs them. It stops at the first
// failure, leaving the terminals before it already published.
int32_t _publish_fragment_descriptors(imaging_pipe_ctrl_stage *stage, ka_cipf_stage *pipe_stage)
{
    const uint8_t count = static_cast<uint8_t>(stage->die->fragment_count);
    int32_t status = 0;
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
    {
        ka_cipf_terminal *pipe_terminal = ka_cipf_stage_enumerate_terminals(pipe_stage, i);
        if (!is_enabled_frame_terminal(stage->terminals[i], pipe_terminal))
            continue;
        const ka_p2p_fragment_desc *descriptors = _zeb_pg_die_get_terminal_fragment_desc(
            stage->die, imaging_pipe_ctrl_die_index_at(stage, i), stage->terminals[i].kernel_bitmap);
        if (descriptors == nullptr)
            return -16;
        if ((status = _set_fragment_descriptors_to_stage(pipe_terminal, count, descriptors)) != 0)
            return status;
        _log_fragment_descriptors(descriptors, count, i);
    }
    return 0;
}
