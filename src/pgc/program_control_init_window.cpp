#include "pgc/program_control_init_window.h"

#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_fmt_sub.h"
#include "psys/psys_bytes.h"

#include <algorithm>

using namespace ka_qmz_bytes;

void ka_qmz_program_control_init_emit_word_section(ka_qmz_program_control_init_section_sink &sink, uint8_t device)
{
    ka_qmz_program_control_init_emit_section(sink, KA_QMZ_PROGRAM_CONTROL_INIT_WORD_KIND, device, 0, 0,
                                             ka_qmz_program_control_init_word_section_size(0),
                                             KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

void ka_qmz_program_control_init_emit_window_section(ka_qmz_program_control_init_section_sink &sink, uint8_t device)
{
    ka_qmz_program_control_init_emit_section(sink, KA_QMZ_PROGRAM_CONTROL_INIT_WINDOW_KIND, device, 0, 0,
                                             ka_qmz_program_control_init_window_section_size(0),
                                             KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

int32_t ka_qmz_program_control_init_word_section_add(uint8_t device, ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_emit_into(desc, ka_qmz_program_control_init_emit_word_section, device);
}

int32_t ka_qmz_program_control_init_word_section_write(uint32_t value, int32_t mode, uint32_t *out)
{
    if (mode != KA_QMZ_PROGRAM_CONTROL_INIT_WORD_KEEP && out != nullptr)
        *out = value;
    return 0;
}

int32_t ka_qmz_program_control_init_word_section_write_at(uint32_t value, int32_t mode, uint8_t *at)
{
    if (mode != KA_QMZ_PROGRAM_CONTROL_INIT_WORD_KEEP && at != nullptr)
        store<uint32_t>(at, 0, value);
    return 0;
}

uint32_t ka_qmz_program_control_init_word_section_count()
{
    return 1;
}

uint32_t ka_qmz_program_control_init_word_section_payload_size()
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_WORD_SIZE;
}

uint32_t ka_qmz_program_control_init_word_section_size(int32_t part)
{
    return part == 0 ? KA_QMZ_PROGRAM_CONTROL_INIT_WORD_SIZE : UINT32_MAX;
}

int32_t ka_qmz_program_control_init_window_section_add(uint8_t device, ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_emit_into(desc, ka_qmz_program_control_init_emit_window_section, device);
}

uint32_t ka_qmz_program_control_init_window_section_count()
{
    return 1;
}

uint32_t ka_qmz_program_control_init_window_payload_size()
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_WINDOW_SIZE;
}

uint32_t ka_qmz_program_control_init_window_section_size(int32_t part)
{
    return part == 0 ? KA_QMZ_PROGRAM_CONTROL_INIT_WINDOW_SIZE : 0;
}

int32_t ka_qmz_program_control_init_window_encode(uint32_t window_mode, ka_qmz_program_control_init_plane_layout layout,
                                                  uint32_t packed_fragment, uint32_t channel_address, uint8_t *out)
{
    if (window_mode > 2 || out == nullptr)
        return 1;
    ka_qmz_program_control_init_window_record_build(layout, packed_fragment, window_mode, 0, channel_address, out);
    return 0;
}

uint32_t ka_qmz_program_control_init_window_record_build(const ka_qmz_program_control_init_plane_layout &layout,
                                                         uint32_t packed_fragment, uint32_t, uint32_t word7,
                                                         uint32_t channel_address, uint8_t *out)
{
    const ka_qmz_program_control_init_plane_entry &plane = layout.planes[0];
    // The window addresses the line-buffer memories (kinds 5, 6, 11 and 12) as the format sub-device does.
    const uint32_t base = ka_qmz_program_control_init_fmt_sub_plane_base(plane);
    const uint32_t start = base >> 6;
    const uint32_t lines = std::min(packed_fragment >> 16, plane.height_lines);
    const uint32_t words = std::min(((packed_fragment & 0xFFFF) + 31) >> 5, plane.width_words);
    const uint32_t record[10] = {1,
                                 start * 64,
                                 (plane.words_per_slot * layout.slot_count + start) * 64 - 1,
                                 plane.words_per_slot * 64,
                                 lines * words * 64,
                                 1,
                                 channel_address & ~3u,
                                 word7,
                                 228,
                                 1};
    return ka_qmz_program_control_init_window_record_copy(0, record, out);
}

uint32_t ka_qmz_program_control_init_window_record_copy(uint32_t, const uint32_t record[10], uint8_t *out)
{
    for (uint32_t i = 0; i < 10; ++i)
        store<uint32_t>(out, i * 4, record[i]);
    return KA_QMZ_PROGRAM_CONTROL_INIT_WINDOW_SIZE;
}
