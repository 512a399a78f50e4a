/*
 * Turns bitmaps into hex text for log lines, looks up a pixel format's bits per pixel, and writes
 * memory blocks to binary files. Both dump functions check their arguments first and then share
 * one writer, which creates the folders, opens the file, writes the block and closes it. The DVS
 * variant derives its file name from the terminal's plane and the buffer id, so it refuses
 * terminals without a plane name before any file is touched.
 */
#include "pipe/ka_dump.h"

#include <cstdio>

#include "cipr/ka_cipr_dumpfile.h"
#include "cipr/ka_cipr_file.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_formats.h"

namespace
{
constexpr const char *kTag = "cipr_dump[XOS]";
constexpr uint32_t kDvsNameSize = 128;

const char *dvs_plane_name(uint8_t terminal_index)
{
    switch (terminal_index)
    {
    case 16:
        return "mv_l0";
    case 17:
        return "mv_l1";
    case 18:
        return "mv_l2";
    case 23:
        return "fe_l0";
    case 24:
        return "fe_l1";
    case 25:
        return "fe_l2";
    default:
        return nullptr;
    }
}

// The caller passes its own function name so that the log lines name the entry point that was
// used.
int32_t write_dump(const char *function, const char *file_name, const void *data, uint32_t size)
{
    // The file is opened only if its folders could be created; either failure ends in the same
    // null and the same error.
    FILE *file = ka_cipr_create_file_folders(file_name) ? ka_cipr_dump_open(file_name, false) : nullptr;
    if (file == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create file %s", function, file_name);
        return -ka_err_data;
    }
    // The block is written as a single element, so the result is 1 only when all of it was
    // accepted.
    const bool written = ka_cipr_fwrite(data, size, 1, file) == 1;
    // A close that cannot flush loses the tail of the block as surely as a short write.
    const bool closed = ka_cipr_fclose(file) == 0;
    if (!written || !closed)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: error occurs during writing file %s", function, file_name);
        return -ka_err_data;
    }
    ka_qmz_log(ka_qmz_log_notice, kTag, "%s: successfully created dump file %s", function, file_name);
    return 0;
}
} // namespace

// Words are stored least significant first but printed in reverse. The words {1, 0x20, 0, 0} give
// "0x0000002000000001", all zeros give "0x00000000", and a count of 0 gives just "0x".
char *ka_qmz_words_to_hex_string(char *text, const uint32_t *words, uint32_t count)
{
    if (text == nullptr || (words == nullptr && count != 0))
        return nullptr;
    char *cursor = text;
    *cursor++ = '0';
    *cursor++ = 'x';
    uint32_t top = count;
    // Stops at one word so that a zero bitmap still prints a digit group.
    while (top > 1 && words[top - 1] == 0)
        --top;
    for (uint32_t i = top; i > 0; --i)
    {
        // The size 9 covers eight digits and the NUL, which the next word overwrites.
        std::snprintf(cursor, 9, "%08x", words[i - 1]);
        cursor += 8;
    }
    *cursor = '\0';
    return text;
}

char *ka_qmz_kernel_bitmap_to_string(char *text, ka_qmz_kernel_bitmap bitmap)
{
    return ka_qmz_words_to_hex_string(text, bitmap.data, 4);
}

char *ka_qmz_routing_bitmap_to_string(char *text, ka_qmz_routing_bitmap bitmap)
{
    return ka_qmz_words_to_hex_string(text, bitmap.data, 5);
}

uint32_t ka_cipr_format_get_bpp(uint32_t fourcc)
{
    // Called ahead of each lookup, so callers need not set up the table themselves.
    ka_qmz_format_table_init();
    ka_qmz_format format{};
    if (ka_qmz_format_by_fourcc(fourcc, &format) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not find format with fourcc %d", static_cast<int32_t>(fourcc));
        return 0;
    }
    return format.bpp;
}

int32_t ka_dump_to_file(const char *file_name, const void *data, uint32_t size)
{
    if (file_name == nullptr || data == nullptr || size == 0)
        return -ka_err_argument;
    return write_dump(__func__, file_name, data, size);
}

int32_t ka_dump_dvs_terminal(uint8_t terminal_index, uint32_t buffer_id, const void *data, uint32_t size)
{
    // Checked before the terminal, so empty data reports an argument error even for an unknown
    // terminal.
    if (data == nullptr || size == 0)
        return -ka_err_argument;
    const char *plane = dvs_plane_name(terminal_index);
    if (plane == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Undefined dvs terminal %d", __func__, terminal_index);
        return -ka_err_not_found;
    }
    char name[kDvsNameSize];
    // The id is printed as signed, so ids from 0x80000000 up appear negative in the name.
    if (ka_cipr_snprintf(name, sizeof(name), sizeof(name) - 1, "%s/dvs_%s_bufid_%d.bin", ka_cipr_get_cache_path(),
                         plane, static_cast<int32_t>(buffer_id)) < 0)
        return -ka_err_data;
    return write_dump(__func__, name, data, size);
}
