// The simulated media runtime's JPEG header reader, on streams of any bytes: never a crash or a read past the
// stream; a header taken describes a 4:2:0 NV12 frame of sides 1 to 16384 whose decoded size holds the picture.
#include "sim/mediaruntime/nuqjpegheader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<BYTE> bytes(data, data + size);
    nuqFrameInfo info = {};
    const nuqStatus st = nuqsim::ReadJpegHeader(bytes.data(), static_cast<UINT32>(bytes.size()), info);
    if (st == NUQ_ERR_NONE &&
        (info.FourCC != NUQ_FOURCC_NV12 || info.CropW == 0 || info.CropH == 0 ||
         info.CropW > nuqsim::kJpegDecodeMaxSide || info.CropH > nuqsim::kJpegDecodeMaxSide ||
         info.Width < info.CropW || info.Height < info.CropH || (info.Width & 15) || (info.Height & 15)))
        abort();
    if (st != NUQ_ERR_NONE && st != NUQ_ERR_MORE_DATA && st != NUQ_ERR_UNSUPPORTED)
        abort();
    return 0;
}
