#include "pgc/program_control_init_planes.h"

namespace
{

using Entry = ka_qmz_program_control_init_plane_entry;
using Set = ka_qmz_program_control_init_dma_set;

bool present(const Entry &e)
{
    return e.memory_kind >= 4 && e.memory_kind <= 13;
}

Entry entry_of(uint32_t kind, uint32_t offset, uint32_t words, uint32_t width, uint32_t height)
{
    return {KA_QMZ_PROGRAM_CONTROL_INIT_BUFFER_ID, offset, kind, words, width, height, width, words};
}

// Sets a mode asks for.
uint32_t sets_of(const ka_qmz_program_control_init_transfer_mode &mode)
{
    return mode.entry_count == 1 ? 1 : 2;
}

// Chroma plane `which` (1 or 2): the layout's own entry when all three planes are there; with plane 1 alone, its
// slot taken as width x height and plane 2 one buffer after it; otherwise both follow plane 0, subsampled.
Entry view_of(const ka_qmz_program_control_init_plane_layout &layout, uint32_t which, uint32_t h_shift,
              uint32_t v_shift)
{
    const Entry &p0 = layout.planes[0], &p1 = layout.planes[1];
    if (present(layout.planes[2]))
        return layout.planes[which];
    if (present(p1))
    {
        Entry view = p1;
        const uint32_t area = p1.width_words * p1.height_lines;
        view.words_per_slot = view.slot_copy = area;
        if (which == 2)
            view.offset += layout.slot_count * area * ka_qmz_program_control_init_memory_word_unit(p1.memory_kind);
        return view;
    }
    Entry view = p0;
    const uint32_t w = p0.width_words >> (h_shift & 31), h = p0.height_lines >> (v_shift & 31);
    view.offset += (p0.width_words * p0.height_lines + (which == 2 ? w * h : 0)) *
                   ka_qmz_program_control_init_memory_word_unit(p0.memory_kind);
    view.width_words = w;
    view.height_lines = h;
    return view;
}

// Hands out the planes' sets once every plane's geometry was accepted.
void copy_sets(Set *const *sets, const Set (*computed)[2], const ka_qmz_program_control_init_transfer_mode *modes,
               uint32_t planes)
{
    for (uint32_t p = 0; p < planes; ++p)
        for (uint32_t s = 0; s < sets_of(modes[p]); ++s)
            sets[p][s] = computed[p][s];
}

} // namespace

uint32_t ka_qmz_program_control_init_ceil_div(uint32_t a, uint32_t b)
{
    return b == 0 ? 0 : (a + b - 1) / b;
}

uint32_t ka_qmz_program_control_init_local_width(const ka_qmz_program_control_init_plane_entry &plane)
{
    return plane.memory_kind == 4 || plane.memory_kind == 13 ? plane.width_words : plane.width_words * 32;
}

uint32_t ka_qmz_program_control_init_memory_word_unit(uint32_t kind)
{
    if (kind >= 5 && kind <= 12)
        return 64;
    if (kind == 4)
        return 4;
    if (kind == 13)
        return 1;
    return 0;
}

ka_qmz_program_control_init_plane_layout *ka_qmz_program_control_init_plane_layout_init(
    ka_qmz_program_control_init_plane_layout *out, uint32_t kind, uint32_t base_offset, uint32_t slot_count,
    uint32_t words0, uint32_t width0, uint32_t height0, uint32_t words1, uint32_t width1, uint32_t height1,
    uint32_t words2, uint32_t width2, uint32_t height2)
{
    if (out == nullptr)
        return nullptr;
    *out = {};
    out->slot_count = slot_count;
    const uint32_t unit = ka_qmz_program_control_init_memory_word_unit(kind);
    const uint32_t offset1 = base_offset + slot_count * words0 * unit;
    const uint32_t offset2 = offset1 + slot_count * words1 * unit;
    out->planes[0] = entry_of(kind, base_offset, words0, width0, height0);
    out->planes[1] = entry_of(kind, offset1, words1, width1, height1);
    out->planes[2] = entry_of(kind, offset2, words2, width2, height2);
    out->planes[3] = entry_of(0, 0, 0, 0, 0);
    out->planes[4] = entry_of(0, 0, 0, 0, 0);
    return out;
}

ka_qmz_program_control_init_plane_entry *ka_qmz_program_control_init_plane_layout_get_plane1(
    ka_qmz_program_control_init_plane_entry *out, const ka_qmz_program_control_init_plane_layout &layout,
    uint32_t h_shift, uint32_t v_shift)
{
    if (out != nullptr)
        *out = view_of(layout, 1, h_shift, v_shift);
    return out;
}

ka_qmz_program_control_init_plane_entry *ka_qmz_program_control_init_plane_layout_get_plane2(
    ka_qmz_program_control_init_plane_entry *out, const ka_qmz_program_control_init_plane_layout &layout,
    uint32_t h_shift, uint32_t v_shift)
{
    if (out != nullptr)
        *out = view_of(layout, 2, h_shift, v_shift);
    return out;
}

int32_t ka_qmz_program_control_init_dma_three_plane_sets(ka_qmz_program_control_init_frame_desc &frame,
                                                         const ka_qmz_program_control_init_plane_layout &layout,
                                                         uint32_t ignored, Set *const sets[3],
                                                         const ka_qmz_program_control_init_transfer_mode modes[3],
                                                         const uint32_t addresses[3], const uint32_t factors[3],
                                                         uint32_t h_shift, uint32_t v_shift, uint8_t eight_bit)
{
    if (sets == nullptr || modes == nullptr || addresses == nullptr || factors == nullptr)
        return -1;
    const uint32_t base = frame.frame_base;
    const uint32_t c = 1u << (h_shift & 31), d = 1u << (v_shift & 31);
    Entry views[3] = {layout.planes[0]};
    ka_qmz_program_control_init_plane_layout_get_plane1(&views[1], layout, h_shift, v_shift);
    ka_qmz_program_control_init_plane_layout_get_plane2(&views[2], layout, h_shift, v_shift);
    const uint32_t bases[3] = {base, base + frame.plane_offsets[1], base + frame.plane_offsets[2]};
    Set out[3][2];
    ka_qmz_program_control_init_frame_desc working = frame;
    for (uint32_t p = 0; p < 3; ++p)
    {
        const ka_qmz_program_control_init_scaling scaling =
            p == 0 ? ka_qmz_program_control_init_scaling{eight_bit, 1, 1, 1, 1}
                   : ka_qmz_program_control_init_scaling{eight_bit, 1, 1, c, d};
        working.frame_base = bases[p];
        if (sets[p] == nullptr ||
            ka_qmz_program_control_init_dma_set_geometry(working, views[p], modes[p], out[p], layout.slot_count,
                                                         factors[p], addresses[p], 0, ignored, scaling) != 0)
            return -1;
    }
    copy_sets(sets, out, modes, 3);
    frame.frame_base = working.frame_base;
    return 0;
}

int32_t ka_qmz_program_control_init_dma_four_phase_sets(ka_qmz_program_control_init_frame_desc &frame,
                                                        Set *const sets[4],
                                                        const ka_qmz_program_control_init_transfer_mode modes[4],
                                                        uint32_t ignored,
                                                        const ka_qmz_program_control_init_plane_layout &layout,
                                                        const uint32_t addresses[4], uint32_t device_value,
                                                        const uint32_t factors[4])
{
    if (sets == nullptr || modes == nullptr || addresses == nullptr || factors == nullptr)
        return -1;
    const Entry &p0 = layout.planes[0];
    const uint32_t q = (layout.slot_count * p0.words_per_slot) / 4;
    const uint32_t h = (uint32_t{frame.fragment_height} >> ((frame.stride & 0xFF) % 32)) >> 1;
    const uint32_t unit = ka_qmz_program_control_init_memory_word_unit(p0.memory_kind);
    Set out[4][2];
    ka_qmz_program_control_init_frame_desc working = frame;
    for (uint32_t k = 0; k < 4; ++k)
    {
        if (k > 0)
            working.frame_base += h;
        Entry phase = p0;
        phase.offset = p0.offset + k * q * unit;
        if (sets[k] == nullptr || ka_qmz_program_control_init_dma_set_geometry(
                                      working, phase, modes[k], out[k], layout.slot_count, factors[k], addresses[k],
                                      device_value, ignored, {0, 1, 2, 2, 1}) != 0)
            return -1;
    }
    copy_sets(sets, out, modes, 4);
    frame.frame_base = working.frame_base;
    return 0;
}
