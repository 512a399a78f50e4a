// Buffer sizes and compressed layouts against worked numbers, the stage-kind table of the owner requests, the
// stage-object table by use-case flags, and the request records' layout.
#include <gtest/gtest.h>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_terminal.h"
#include "hal/HalCallback.h"
#include "hal/HalPipeline.h"
#include "hal/HalStage.h"

namespace
{
// The format record's fields are width, height, fourcc, bytes per line and bits. Each case passes
// 8 bits, even P010, so the expected sizes rest on the other fields. NV12 gives 1920 x 1080 x 3 /
// 2 = 3110400. TILE comes with no line size, and its 3133440 equals 1920 x 1088 x 3 / 2, so its
// 1080 lines count as 1088. The unknown XYZW gives 3 x 5 = 15, taken up to 16, rather than a
// failure.
TEST(HalBufferSizes, PlainFormatsFollowTheSizeTable)
{
    struct Case
    {
        uint32_t fourcc, width, height, bytesPerLine, size;
    } cases[] = {
        {HalFourCC("NV12"), 1920, 1080, 1920, 3110400},
        {HalFourCC("P010"), 1920, 1080, 3840, 3 * 1080 * 3840},
        {HalFourCC("y032"), 64, 10, 128, 640},
        {HalFourCC("GRBG"), 4096, 3072, 8192, 3072 * 8192},
        {HalFourCC("TILE"), 1920, 1080, 0, 3133440},
        {HalFourCC("XYZW"), 10, 3, 5, 16}, // unknown: h x b taken up to a multiple of 8
    };
    // EXPECT rather than ASSERT lets the remaining formats run after a mismatch; the failing
    // fourcc is printed in hex.
    for (const Case &c : cases)
        EXPECT_EQ(zeb6_HalPipeline::GetMemAllocSize({c.width, c.height, c.fourcc, c.bytesPerLine, 8}), c.size)
            << std::hex << c.fourcc;
}

TEST(HalBufferSizes, CompressedTnrFrameHasItsTileStatusBlocks)
{
    const ka_cipf_frame_format format{1920, 1080, HalFourCC("CT12"), 0, 8};
    zeb6_HalPipeline::PsysCompressionAttr attr{};
    ASSERT_TRUE(zeb6_HalPipeline::GetPsysCompressionBufferAttr(format, &attr));
    EXPECT_STREQ(attr.name, "TNR");
    ASSERT_EQ(attr.planes, 2u);
    EXPECT_EQ(attr.plane[0].bytesPerLine * attr.plane[0].lines, 1920u * 1080u);
    EXPECT_EQ(attr.plane[1].bytesPerLine * attr.plane[1].lines, 1920u * 540u);
    // The two planes add up to 2073600 + 1036800 = 3110400 bytes; the next multiple of 4096 is 760
    // x 4096 = 3112960. The total is larger than the planes' sum, so offsets placed after the
    // picture must start from it.
    EXPECT_EQ(attr.total, 3112960u);
    ka_cipf_frame frame{};
    uint32_t size = 0;
    ASSERT_TRUE(zeb6_HalPipeline::GetPsysCompressionFrameDescriptor(format, &frame, &size));
    // The whole buffer is the picture's 3112960 bytes plus two status blocks of 4096, which makes
    // 3121152.
    EXPECT_EQ(size, 3121152u);
    ASSERT_EQ(frame.plane_count, 3u);
    // Plane 0 spans the whole buffer, status blocks included, so adding up the three plane sizes
    // would count those blocks twice.
    EXPECT_EQ(frame.planes[0].size, 3121152u);
    EXPECT_EQ(frame.planes[1].size, 4096u);
    // The frame has no memory behind it yet: the pointer field carries the block's byte offset
    // from the buffer's start and must not be dereferenced as it stands.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.planes[1].pointer), 3112960u);
    EXPECT_EQ(frame.planes[2].size, 4096u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.planes[2].pointer), 3112960u + 4096u);
}

TEST(HalBufferSizes, CompressedStridesAndLayouts)
{
    zeb6_HalPipeline::PsysCompressionAttr attr{};
    ASSERT_TRUE(zeb6_HalPipeline::GetPsysCompressionBufferAttr({4000, 3000, HalFourCC("RG1C"), 0, 10}, &attr));
    EXPECT_STREQ(attr.name, "ISYS");
    // 4000 samples of two bytes make 8000 bytes, which the stride rounding takes up to 8192.
    EXPECT_EQ(attr.plane[0].bytesPerLine, 8192u);
    ASSERT_TRUE(zeb6_HalPipeline::GetPsysCompressionBufferAttr({1000, 501, HalFourCC("P01Y"), 0, 10}, &attr));
    EXPECT_STREQ(attr.name, "PSA");
    EXPECT_EQ(attr.planes, 3u);
    EXPECT_EQ(attr.plane[0].bytesPerLine, 2048u);
    // An odd height is taken up to an even one, 501 to 502; the third plane's line is half the
    // first's, 1024 against 2048.
    EXPECT_EQ(attr.plane[0].lines, 502u);
    EXPECT_EQ(attr.plane[2].bytesPerLine, 1024u);
    // A plain format has no compressed layout, and the call reports that by returning false.
    EXPECT_FALSE(zeb6_HalPipeline::GetPsysCompressionBufferAttr({64, 64, HalFourCC("NV12"), 0, 8}, &attr));
    struct Case
    {
        // The bits passed below are 8 for every row, so the doubled stride of P01Y and PC10 (2000
        // bytes up to 2048) follows from the fourcc. NV12 gets a stride here although the layout
        // call above refuses it. The width 1921 shows the step is coarser than 64, which would
        // give 1984 instead of 2048.
        uint32_t fourcc, width, stride;
    } strides[] = {{HalFourCC("CIYU"), 1000, 1024}, {HalFourCC("CT12"), 1000, 1024}, {HalFourCC("P01Y"), 1000, 2048},
                   {HalFourCC("PC10"), 1000, 2048}, {HalFourCC("NV12"), 1000, 1024}, {HalFourCC("CN12"), 1921, 2048}};
    for (const Case &c : strides)
    {
        ka_cipf_frame_format format{c.width, 8, c.fourcc, 0, 8};
        zeb6_HalPipeline::GetPSysCompressionStride(&format);
        EXPECT_EQ(format.bytes_per_line, c.stride) << std::hex << c.fourcc;
    }
}

// The three answers vary independently: 0x894730 asks as a line-buffer stage yet takes the front
// block, and 0xC74730 differs from 0xB94730 in its block alone. A slot of -1 means no counter, so
// it must be checked before it is used as an index. The unlisted 0x124730 still gets the front
// request type, but neither slot nor block.
TEST(HalStageKinds, RequestTypeCounterSlotAndPalBlockByStage)
{
    struct Case
    {
        uint32_t uid, type;
        int32_t slot, block;
    } cases[] = {
        {0xBB4730, HAL_REQUEST_ISA_LB_PARAMETERS, 0, HAL_PAL_BLOCK_ISA},
        {0xB94730, HAL_REQUEST_ISA_PARAMETERS, 3, HAL_PAL_BLOCK_ISA},
        {0xC74730, HAL_REQUEST_ISA_PARAMETERS, 3, HAL_PAL_BLOCK_ISA199},
        {0xBD4730, HAL_REQUEST_BAYER_PARAMETERS, 2, HAL_PAL_BLOCK_BAYER},
        {0xC44730, HAL_REQUEST_BAYER_PARAMETERS, 2, HAL_PAL_BLOCK_BAYER},
        {0xB74730, HAL_REQUEST_FRONT_PARAMETERS, 1, HAL_PAL_BLOCK_FRONT},
        {0x894730, HAL_REQUEST_ISA_LB_PARAMETERS, 0, HAL_PAL_BLOCK_FRONT},
        {HAL_STAGE_DUMMY_PG, HAL_REQUEST_FRONT_PARAMETERS, 1, HAL_PAL_BLOCK_FRONT},
        {HAL_STAGE_PLEXA, HAL_REQUEST_PLEXA_PARAMETERS, -1, HAL_PAL_BLOCK_PLEXA},
        {0x124730, HAL_REQUEST_FRONT_PARAMETERS, -1, -1},
    };
    for (const Case &c : cases)
    {
        const HalStageKind kind = HalGetStageKind(c.uid);
        EXPECT_EQ(kind.requestType, c.type) << std::hex << c.uid;
        EXPECT_EQ(kind.counterSlot, c.slot) << std::hex << c.uid;
        EXPECT_EQ(kind.palBlock, c.block) << std::hex << c.uid;
    }
}

// The flags decide between classes for one uid: 0xBB4730 is ISALB for video and Still for stills.
// Chained observers alone leave the Bayer stage 0xBD4730 with None, while adding a video flag
// brings back BB. None is a different answer from Unknown, which 0xBE4730 gets even with a video
// flag. Burst does not turn 0x644558 into a Still stage.
TEST(HalStageClasses, StageObjectByUidAndUseCaseFlags)
{
    using C = HalStageClass;
    struct Case
    {
        uint32_t uid, flags;
        bool infrared;
        C expected;
    } cases[] = {
        {0xBB4730, UCFLAG_VIDEO0, false, C::ISALB},
        {0xBB4730, UCFLAG_STILL, false, C::Still},
        {0xC64730, UCFLAG_BURST, false, C::Still},
        {0xB94730, UCFLAG_RGBIR | UCFLAG_CHAINED_OBSERVERS, true, C::IRRGBISALB},
        {0xB94730, UCFLAG_CHAINED_OBSERVERS, false, C::ISALB},
        {0xB74730, UCFLAG_VIDEO1, false, C::ISALB},
        {0xC74730, UCFLAG_HDR_STILL, false, C::Still},
        {0xBD4730, UCFLAG_VIDEO0, false, C::BB},
        {0xC44730, UCFLAG_SEQUENCE_MODE, false, C::Still},
        {0xBD4730, UCFLAG_CHAINED_OBSERVERS, false, C::None},
        {0xBD4730, UCFLAG_CHAINED_OBSERVERS | UCFLAG_VIDEO0, false, C::BB},
        {0x644558, UCFLAG_BURST, false, C::Plexa},
        {0xBE4730, UCFLAG_VIDEO0, false, C::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HalStageClassFor(c.uid, c.flags, c.infrared), c.expected) << std::hex << c.uid << " " << c.flags;
}

TEST(HalRequests, PairsSpanTwoWordsAndTheFrameDoneRecordIsItsOwn)
{
    CallbackParams params{};
    // The pair is written through the address of its first word, low half first, so the high half
    // 0x11223344 lands in mode. This holds only while mode directly follows useCaseFlags in the
    // record; a field put between them would break both the write and the read.
    HalWritePair(&params.useCaseFlags, 0x1122334455667788ull);
    EXPECT_EQ(params.useCaseFlags, 0x55667788u);
    EXPECT_EQ(params.mode, 0x11223344u);
    EXPECT_EQ(HalReadPair(&params.useCaseFlags), 0x1122334455667788ull);
    // The frame record handed back is longer than the request record.
    EXPECT_GT(sizeof(HalFrameDoneParams), sizeof(CallbackParams));
}

// The record lists the source stage and terminal, then the sink stage and terminal; its last value
// picks the end to clear. 0 clears the source stage, 1 the sink stage, and another value such as 5
// leaves both. Links between two stages may carry 1 as well, so the call belongs only on
// connections that enter or leave the pipeline: on an inner link it would lose the sink.
TEST(HalConnections, TheOutsideEndOfAConnectionIsCleared)
{
    HalConnection in{1, 2, 0, 3, 4, 0, 0};
    zeb6_HalPipeline::ClearOutsideEnd(&in);
    EXPECT_EQ(in.sourceStage, 0u);
    EXPECT_EQ(in.sinkStage, 3u);
    HalConnection out{1, 2, 0, 3, 4, 0, 1};
    zeb6_HalPipeline::ClearOutsideEnd(&out);
    EXPECT_EQ(out.sourceStage, 1u);
    EXPECT_EQ(out.sinkStage, 0u);
    HalConnection other{1, 2, 0, 3, 4, 0, 5};
    zeb6_HalPipeline::ClearOutsideEnd(&other);
    EXPECT_EQ(other.sourceStage, 1u);
    EXPECT_EQ(other.sinkStage, 3u);
}
} // namespace
