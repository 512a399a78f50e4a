// Debug dumps of the camera libraries: the text form of kernel and routing bitmaps for log lines, raw dumps
// of memory blocks and of the DVS statistics terminals.
#pragma once

#include <cstdint>

#include "psys/psys_records.h"

// "0x", eight hex digits per word and a NUL.
inline constexpr uint32_t ka_qmz_hex_string_size(uint32_t words)
{
    return 3 + 8 * words;
}
inline constexpr uint32_t KA_QMZ_KERNEL_BITMAP_STRING_SIZE = ka_qmz_hex_string_size(4);
inline constexpr uint32_t KA_QMZ_ROUTING_BITMAP_STRING_SIZE = ka_qmz_hex_string_size(5);

// Writes the words from the most significant (words[count - 1]) down, leaving out leading zero words but
// always the least significant one; text holds ka_qmz_hex_string_size(count) bytes. Returns text (null for
// null arguments).
char *ka_qmz_words_to_hex_string(char *text, const uint32_t *words, uint32_t count);
char *ka_qmz_kernel_bitmap_to_string(char *text, ka_qmz_kernel_bitmap bitmap);
char *ka_qmz_routing_bitmap_to_string(char *text, ka_qmz_routing_bitmap bitmap);

// Bits per pixel of a FourCC from the pixel-format table; 0 for a FourCC the table does not know.
uint32_t ka_cipr_format_get_bpp(uint32_t fourcc);

// The block as one binary file: 0, -32 for a null name or data or size 0, -2 when the file cannot be
// created, written or closed.
int32_t ka_dump_to_file(const char *file_name, const void *data, uint32_t size);
// The payload of DVS statistics terminal 16-18 (motion vectors) or 23-25 (features) as
// "<dump folder>/dvs_<plane>_bufid_<id>.bin": -16 for any other terminal, otherwise as ka_dump_to_file.
int32_t ka_dump_dvs_terminal(uint8_t terminal_index, uint32_t buffer_id, const void *data, uint32_t size);
