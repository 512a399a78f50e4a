#include "pgc/program_control_init_stream_format.h"

#include <gtest/gtest.h>

namespace
{

struct format_case
{
    uint32_t format, bits;
    uint32_t kind, packed;
    uint32_t block0, block1;
    uint32_t copies[6]; // plane 0 copies 0, 1; plane 1; plane 2
    uint32_t stride0, stride1;
};

const format_case kCases[] = {
    {5, 8, 2, 0, 4096, 2048, {0, 4096, 8192, 10240, 12288, 14336}, 128, 128},
    {3, 10, 0, 0, 8192, 2048, {0, 8192, 16384, 18432, 20480, 22528}, 256, 128},
    {14, 8, 5, 0, 8448, 8448, {0, 8448, 16896, 25344, 33792, 42240}, 256, 64},
    {24, 8, 4, 0, 6144, 6144, {0, 6144, 12288, 18432, 24576, 30720}, 128, 128},
    {7, 8, 2, 1, 4096, 2048, {0, 4096, 8192, 10240, 12288, 14336}, 512, 256},
    {999, 8, 0, 0, 4096, 1024, {0, 4096, 8192, 9216, 10240, 11264}, 128, 64},
    {5, 0, 2, 0, 0, 0, {0, 0, 0, 0, 0, 0}, 0, 0},
    {7, 0, 2, 1, 0, 0, {0, 0, 0, 0, 0, 0}, 512, 256},
};

TEST(StreamFormat, FormatsDecodeToBlocksCopiesAndStrides)
{
    for (const format_case &c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bits " << c.bits);
        uint32_t kind = 77, packed = 77;
        ka_qmz_program_control_init_decode_format_kind(c.format, &kind, &packed);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(ka_qmz_program_control_init_block_bytes(kind, c.bits, 0), c.block0);
        EXPECT_EQ(ka_qmz_program_control_init_block_bytes(kind, c.bits, 1), c.block1);
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(ka_qmz_program_control_init_copy_offset(kind, c.bits, i / 2, i % 2), c.copies[i]) << i;
        EXPECT_EQ(ka_qmz_program_control_init_copy_offset(kind, c.bits, 3, 0), 0u);
        EXPECT_EQ(ka_qmz_program_control_init_calc_line_stride(kind, packed, c.bits, 0, 0), c.stride0);
        EXPECT_EQ(ka_qmz_program_control_init_calc_line_stride(kind, packed, c.bits, 1, 2), c.stride1);
    }
}

TEST(StreamFormat, PackedStridesHalveOnInstanceOne)
{
    uint32_t kind = 0, packed = 0;
    ka_qmz_program_control_init_decode_format_kind(7, &kind, &packed);
    EXPECT_EQ(ka_qmz_program_control_init_calc_line_stride(kind, packed, 8, 0, 1), 256u);
    EXPECT_EQ(ka_qmz_program_control_init_calc_line_stride(kind, packed, 8, 1, 1), 128u);
}

TEST(StreamFormat, PlaneDimensionsByKind)
{
    struct dims
    {
        uint32_t kind, lines1, elements1;
    };
    // Frame of 64 lines by 100 elements; plane 0 keeps both for every kind up to 11.
    const dims cases[] = {{0, 32, 50},  {1, 32, 50},  {2, 32, 100},  {4, 96, 100},
                          {5, 64, 200}, {6, 64, 100}, {11, 32, 100}, {12, 0, 0}};
    for (const dims &d : cases)
    {
        SCOPED_TRACE(d.kind);
        EXPECT_EQ(ka_qmz_program_control_init_plane_lines(64, d.kind, 1), d.lines1);
        EXPECT_EQ(ka_qmz_program_control_init_plane_lines(64, d.kind, 7), d.lines1);
        EXPECT_EQ(ka_qmz_program_control_init_plane_elements(100, d.kind, 1), d.elements1);
    }
    EXPECT_EQ(ka_qmz_program_control_init_block_lines(12, 0), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_block_elements(5, 0), 256u);
}

TEST(StreamFormat, DeviceIdsAndBufferSpacing)
{
    EXPECT_EQ(ka_qmz_program_control_init_make_port_id(0), 0x200);
    EXPECT_EQ(ka_qmz_program_control_init_make_port_id(2), 0x202);
    EXPECT_EQ(ka_qmz_program_control_init_get_fixed_size_24576(), 24576u);
}

} // namespace
