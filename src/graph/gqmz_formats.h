// The pixel formats the graph layer accepts: names of the graph files, FourCCs of the pipe framework, bit
// counts and plane layouts, and the bytes-per-line and frame-size rules. FourCCs carry their first character
// in the most significant byte ("NV12" is 0x4E563132).
#pragma once

#include <cstdint>

constexpr uint32_t ka_qmz_fourcc(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

struct ka_qmz_format_plane
{
    const char *name;
    uint32_t bits;
};

// One row; a value type that the lookups copy out whole.
struct ka_qmz_format
{
    const char *name;
    uint32_t fourcc;
    // "BAYER", "YUV", "sRGB", "IR" or "META".
    const char *class_name;
    uint32_t bpp;
    uint32_t bit_depth;
    uint32_t bpe;
    uint32_t aux;
    uint8_t marker;
    uint8_t compressed;
    uint32_t plane_count;
    ka_qmz_format_plane planes[3];
    uint32_t format_id;
};

inline constexpr uint32_t ka_qmz_format_count = 85;

// Fills the format table from the built-in rows once; later calls do nothing. The lookups by FourCC and name,
// the plane count and the format-id store see an empty table until then.
void ka_qmz_format_table_init();
// 0 and a copy of the row; -8 (record unchanged) when the table has no such row or the out is null.
int32_t ka_qmz_format_by_fourcc(uint32_t fourcc, ka_qmz_format *format);
int32_t ka_qmz_format_record_by_name(const char *name, ka_qmz_format *format);
// Number of planes; -1 when not found.
int32_t ka_qmz_format_get_plane_count(uint32_t fourcc);
// -32 when not found.
int32_t ka_qmz_format_set_format_id(const char *name, uint32_t id);
// The compressed flag of the named row (0 when not found); fills the table first.
uint8_t ka_qmz_format_by_name(const char *name);
// The compressed flag of the FourCC's row (0 when not found), not its bits per pixel; fills the table first.
uint8_t ka_qmz_format_get_bpp(uint32_t fourcc);
// Bytes per line of a line of the FourCC; needs no table row. 0 when the line does not fit 32 bits.
uint32_t ka_qmz_format_calc_bpl(uint32_t fourcc, uint32_t width);
uint32_t ka_qmz_format_record_calc_bpl(const ka_qmz_format *format, uint32_t width);
// Size of a frame buffer that holds every plane of the format; bytes per line 0 asks for the computed value.
// Compressed layouts also give their tile-status offsets and sizes (arrays of 3, each may be null). 0 when the
// frame does not fit 32 bits.
uint32_t ka_qmz_format_calc_buffer_size(const ka_qmz_format *format, uint32_t width, uint32_t height, uint32_t bpl,
                                        uint32_t *ts_offsets, uint32_t *ts_sizes);
// DEC400 size of a compressed FourCC (the width is not used); 0 for any other FourCC.
uint32_t ka_qmz_format_calc_compressed_size(uint32_t fourcc, uint32_t width, uint32_t height, uint32_t stride,
                                            uint32_t bit_depth, uint32_t *ts_offsets, uint32_t *ts_sizes);
// 1 below 2; the smallest power of two not below x; 0 above 2^31.
uint32_t ka_qmz_next_pow2(uint32_t x);
