// FourCC to the pipe framework's frame-format ids, and the buffer layout of DEC400-compressed frames: the image
// planes from offset 0, then one tile-status array per plane, each on a 4 KiB boundary.
#pragma once

#include <cstdint>

// 0 and the id with its raw and packed flags (each out may be null); -32 with nothing written for a FourCC that
// has no frame-format id.
int32_t fourcc_to_qmz_frame_format(uint32_t fourcc, uint32_t *frame_format, uint8_t *raw, uint8_t *packed);

// Total size of a compressed frame of the id, a multiple of 4096, with the tile-status offsets and sizes of
// each plane (unused planes 0). 0 with all six values 0 when the id has no tile size for the bit depth and tnr
// flag, or when the layout does not fit 32 bits.
uint32_t nci_dec400_cmprs_calc_buf_size(uint32_t frame_format, uint32_t bit_depth, uint8_t tnr, uint32_t stride,
                                        uint32_t height, uint32_t extra_bytes, uint32_t ts_offsets[3],
                                        uint32_t ts_sizes[3]);
// The same by FourCC; a FourCC without an id is sized as id 7.
uint32_t ka_qmz_dec400_buf_size(uint32_t fourcc, uint32_t bit_depth, uint8_t tnr, uint32_t stride, uint32_t height,
                                uint32_t extra_bytes, uint32_t ts_offsets[3], uint32_t ts_sizes[3]);
// Image size stride x lines and tile-status size of one plane; returns their sum, 0 for a tile size of 0 or a
// plane that does not fit 32 bits.
uint32_t ka_qmz_dec400_tile_status_size(uint32_t stride, uint32_t lines, uint32_t tile_size, uint8_t tiled,
                                        uint32_t *image_size, uint32_t *ts_size);

uint32_t ka_qmz_frame_format_plane_count(uint32_t frame_format);
uint32_t ka_qmz_frame_format_chroma_height_divisor(uint32_t frame_format);
uint32_t ka_qmz_frame_format_chroma_stride_divisor(uint32_t frame_format);
// Plane count of the FourCC's id, 1 when it has none.
uint32_t ka_qmz_fourcc_plane_count(uint32_t fourcc);
