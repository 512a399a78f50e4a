/*
 * Keeps a ring of the last frames' AF decisions in the state's trace and writes it to the maker
 * note as numbered records. Each call of ka_ulo_af_write_trace fills one slot and then adds the
 * whole rings, so a single note shows the recent course of the search. Per-cell filter values use
 * separate rings that are allocated when first needed and grow with the grid. Once the lens has
 * settled without a peak, only the request and the distance are written and the rings stay as they
 * are.
 */
#include "ulo/af/ka_ulo_af_trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t N = ka_ulo_af_trace_frames;

void Add(ka_ulo_af_state *s, uint32_t format, uint32_t id, const void *data, uint32_t count)
{
    // A record that does not fit is simply missing; the others are still written.
    ka_mkn_add_record(s->maker_note, format, id, data, count, nullptr);
}

// Keeps the bit pattern, so a negative position stored in an unsigned ring reads back unchanged
// from an i32 record: -5 is held as 0xFFFFFFFB.
uint32_t Bits(int32_t v)
{
    return static_cast<uint32_t>(v);
}

// The per-cell rings hold the current cell count; a larger count starts them afresh, zero-filled.
bool Rings(ka_ulo_af_trace &t, uint32_t cells)
{
    if (cells <= t.ring_cells && t.fv1_ring != nullptr)
        return true;
    // One block holds both rings, the second starting after N x cells words. The old block is
    // freed only once the new one exists, so a failed allocation leaves the trace as it was.
    auto *rings = static_cast<uint32_t *>(std::calloc(2 * static_cast<size_t>(N) * cells, 4));
    if (rings == nullptr)
        return false;
    std::free(t.fv1_ring);
    t.fv1_ring = rings;
    t.fv2_ring = rings + static_cast<size_t>(N) * cells;
    t.ring_cells = cells;
    return true;
}
} // namespace

void ka_ulo_af_free_trace(ka_ulo_af_state *s)
{
    if (s == nullptr)
        return;
    // fv2_ring lies in the same block and must not be freed separately. With null pointers and a
    // count of 0, a later trace allocates afresh.
    std::free(s->trace.fv1_ring);
    s->trace.fv1_ring = s->trace.fv2_ring = nullptr;
    s->trace.ring_cells = 0;
}

void ka_ulo_af_write_trace(ka_ulo_af_state *s, const ka_ulo_af_cell_stats *c, int32_t p)
{
    if (s == nullptr || s->maker_note == nullptr)
        return;
    const ka_ulo_af_result &out = s->output;
    const uint32_t request = Bits(out.next_vcm), distance = out.distance;
    // All conditions must hold, including that the lens is already at the requested position.
    // Returning before the ring is touched keeps the frames that led here.
    if (out.status >= 3 && s->peak_found == 0 && out.if_LFR != 0 && out.action == 0 && p == out.next_vcm)
    {
        Add(s, ka_mkn_format_i32, 1, &request, 1);
        Add(s, ka_mkn_format_u32, 44, &distance, 1);
        return;
    }
    ka_ulo_af_trace &t = s->trace;
    // The counter runs one ahead of the frame recorded: 5 gives frame 4, and both 0 and 1 give
    // frame 0.
    const uint32_t frame = static_cast<uint32_t>(std::max(0, s->frame_counter - 1)), slot = frame % N;
    // Only the first mask word is traced, which covers cells 0 to 31; a missing mask counts as 0.
    const auto first = [](const uint32_t *mask) { return mask != nullptr ? mask[0] : 0u; };
    t.position[slot] = Bits(p);
    t.request[slot] = request;
    t.active[slot] = first(s->active_mask);
    t.candidate[slot] = first(s->peaks.candidate_mask);
    t.bright[slot] = first(s->bright_cells_mask);
    t.plain[slot] = s->active_plain_cells;
    t.status[slot] = out.status;
    t.brightness[slot] = s->brightness_history[std::max(s->frame_counter, 0) % 4];
    t.flags[slot] = s->monitor_flags;
    t.frame[slot] = frame;
    // Falls back to the previous best cell, and stays -1 if there is none either.
    const int32_t best = s->peaks.best_cell != -1 ? s->peaks.best_cell : s->peaks.prev_best_cell;
    Add(s, ka_mkn_format_u32, 39, &best, 1);
    const uint32_t cells = s->roi.cells;
    if (c != nullptr && cells > 0 && Rings(t, cells))
    {
        const size_t bytes = 4 * static_cast<size_t>(cells);
        // A filter absent in this frame leaves its row untouched, and its record is not written.
        if (c->fv1 != nullptr)
        {
            std::memcpy(t.fv1_ring + static_cast<size_t>(slot) * cells, c->fv1, bytes);
            Add(s, ka_mkn_format_i32, 33, t.fv1_ring, N * cells);
        }
        if (c->fv2 != nullptr)
        {
            std::memcpy(t.fv2_ring + static_cast<size_t>(slot) * cells, c->fv2, bytes);
            Add(s, ka_mkn_format_i32, 34, t.fv2_ring, N * cells);
        }
    }
    // The rings go out in slot order, not in time order; the frame numbers in record 42 tell which
    // entry is newest.
    Add(s, ka_mkn_format_i32, 8, t.position, N);
    Add(s, ka_mkn_format_i32, 35, t.request, N);
    Add(s, ka_mkn_format_i32, 36, t.active, N);
    Add(s, ka_mkn_format_i32, 9, t.status, N);
    Add(s, ka_mkn_format_i32, 38, t.candidate, N);
    Add(s, ka_mkn_format_i32, 37, t.bright, N);
    Add(s, ka_mkn_format_i32, 40, t.plain, N);
    Add(s, ka_mkn_format_i32, 43, t.flags, N);
    Add(s, ka_mkn_format_i32, 42, t.frame, N);
    Add(s, ka_mkn_format_i32, 41, t.brightness, N);
    if (cells > 0 && s->peaks.fv1_peak_pos != nullptr && s->peaks.fv2_peak_pos != nullptr)
    {
        Add(s, ka_mkn_format_i32, 112, s->peaks.fv1_peak_pos, cells);
        Add(s, ka_mkn_format_i32, 113, s->peaks.fv2_peak_pos, cells);
    }
    // The copy gives the record exactly one byte to read.
    const uint8_t fv2_peak = s->use_fv2_peak;
    Add(s, ka_mkn_format_bytes, 111, &fv2_peak, 1);
    Add(s, ka_mkn_format_i32, 1, &request, 1);
    Add(s, ka_mkn_format_u32, 44, &distance, 1);
}
