// A media runtime that wants a larger coded buffer than the encoder's (the bigbitstream variant asks for 64 KB and
// refuses less): the first encode is answered "not enough buffer", the encoder grows the task's bitstream to the
// runtime's size and encodes again; a buffer already that large is taken as it is.
#include "encoding/mjpegencoder.h"

#include "nuq_sysroot.h"
#include "photo_tools.h"

#include <vector>

namespace
{

class MJpegEncoderGrow : public NuqSysRoot
{
  protected:
    void SetUp() override
    {
        NuqSysRoot::SetUp();
        PlaceDriverStoreRuntime(Variant("bigbitstream"));
        ASSERT_EQ(Nuq::CreateVideoDevice(nullptr, &device), S_OK);
    }
    ComPtr<ID3D11Device> device;
};

struct GrowCase
{
    UINT16 w, h;
    nuqStatus status; // of the encode
};

TEST_F(MJpegEncoderGrow, BitstreamGrowsToTheRuntimesSizeOnlyWhenThatIsLarger)
{
    // The encoder's buffer is width x height x 4 bytes: 12,288 and 63,360 grow to 64,000; 64,000 needs no growth.
    const GrowCase cases[] = {{64, 48, NUQ_ERR_NONE}, {80, 198, NUQ_ERR_NONE}, {80, 200, NUQ_ERR_NONE}};
    for (const GrowCase &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        CMJpegEncoder encoder;
        JpegParams p = {};
        p.inputWidth = p.outputWidth = c.w;
        p.inputHeight = p.outputHeight = c.h;
        p.quality = 90;
        p.taskCount = 1;
        ASSERT_EQ(encoder.Init(&p, device.Get()), NUQ_ERR_NONE);
        const std::vector<BYTE> image = phototest::MakeNv12(c.w, c.h, c.w);
        JpegSourceFrame src = {image.data(), UINT32(image.size()), c.w};
        // Without the growth the runtime's "not enough buffer" (-5) would come back here.
        ASSERT_EQ(CMJpegEncoder::EncodeFrameAsyncExt(&encoder, &src, nullptr), c.status);
        if (c.status == NUQ_ERR_NONE)
        {
            BYTE *data = nullptr;
            UINT32 length = 0;
            ASSERT_EQ(encoder.LockBs(&data, &length), NUQ_ERR_NONE);
            const std::vector<BYTE> jpeg(data, data + length);
            EXPECT_EQ(encoder.UnlockBs(), NUQ_ERR_NONE);
            ASSERT_GE(jpeg.size(), 2u);
            EXPECT_EQ(jpeg[0], 0xFF);
            EXPECT_EQ(jpeg[1], 0xD8);
            if (phototest::HaveTool("djpeg"))
            {
                phototest::TempDir dir;
                UINT32 dw = 0, dh = 0;
                std::vector<BYTE> luma;
                ASSERT_TRUE(phototest::DecodeLuma(dir.File("grown.jpg", jpeg.data(), jpeg.size()), &dw, &dh, &luma));
                EXPECT_EQ(dw, c.w);
                EXPECT_EQ(dh, c.h);
            }
        }
        EXPECT_EQ(encoder.Close(), NUQ_ERR_NONE);
    }
}

} // namespace
