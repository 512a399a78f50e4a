// The baseline of the photo benchmark: the scene `orvexcam photo` renders, from the same scene code, coded by
// libjpeg-turbo alone at the same size, quality and 4:2:0 subsampling and written to a file, as a small program of
// its own would do it (the NV12 chroma split into the planes the library takes).
//   photo_libjpeg out=FILE.jpg [width=N] [height=N] [quality=N]
#include "sim/camera/simcamera_scene.h"

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Reads key=value arguments, renders one NV12 frame, splits its interleaved chroma into two
// planes, compresses the three planes to a JPEG in memory and writes that to the file. The exit
// code is 2 for bad arguments and 1 when coding the image, opening the file or writing its bytes
// fails.
int main(int argc, char **argv)
{
    std::string out;
    unsigned long width = 4096, height = 3072, quality = 98;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        // Without an equals sign eq is npos, so the key is the whole argument and the value is
        // empty. No branch below accepts an empty value, so a bare "width" is refused as unknown.
        const std::string key = a.substr(0, eq), value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
        char *end = nullptr;
        const unsigned long number = std::strtoul(value.c_str(), &end, 10);
        // strtoul stops at the first character it cannot use: "98x" leaves end on the x and is
        // refused. The empty check is needed because an empty string also leaves end on a
        // terminator.
        const bool isNumber = !value.empty() && *end == '\0';
        if (key == "out" && !value.empty())
            out = value;
        else if (key == "width" && isNumber)
            width = number;
        else if (key == "height" && isNumber)
            height = number;
        else if (key == "quality" && isNumber)
            quality = number;
        else
        {
            std::fprintf(stderr, "photo_libjpeg: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // Even sides give each 2x2 block of luma exactly one U and one V sample, and the upper limits
    // keep the later casts to int and LONG in range.
    if (out.empty() || width < 16 || height < 16 || width > 16384 || height > 16384 || (width & 1) != 0 ||
        (height & 1) != 0 || quality < 1 || quality > 100)
    {
        std::fprintf(stderr, "photo_libjpeg: out=FILE.jpg, even width and height 16 to 16384, quality 1 to 100\n");
        return 2;
    }
    // At the default 4096x3072, luma is 12582912 bytes, each chroma plane 3145728, and the whole
    // frame 18874368.
    const size_t luma = size_t(width) * height, chroma = luma / 4;
    std::vector<BYTE> frame(luma * 3 / 2);
    orvex::simcamera::RenderNv12(frame.data(), static_cast<LONG>(width), static_cast<UINT32>(height),
                                 static_cast<UINT32>(width), static_cast<UINT32>(height), 0);
    std::vector<BYTE> u(chroma), v(chroma);
    // The interleaved chroma starts right after the luma, as the frame is rendered with a pitch
    // equal to its width.
    const BYTE *uv = frame.data() + luma;
    for (size_t i = 0; i < chroma; ++i)
    {
        u[i] = uv[2 * i];
        v[i] = uv[2 * i + 1];
    }
    const unsigned char *planes[3] = {frame.data(), u.data(), v.data()};
    const int strides[3] = {int(width), int(width / 2), int(width / 2)};
    tjhandle tj = tjInitCompress();
    // A null pointer with size 0 makes the library allocate the output itself, which is why tjFree
    // releases it below.
    unsigned char *jpeg = nullptr;
    unsigned long bytes = 0;
    const bool coded =
        tj != nullptr && tjCompressFromYUVPlanes(tj, planes, int(width), strides, int(height), TJSAMP_420, &jpeg,
                                                 &bytes, int(quality), TJFLAG_ACCURATEDCT) == 0;
    if (!coded)
        std::fprintf(stderr, "photo_libjpeg: %s\n", tj != nullptr ? tjGetErrorStr2(tj) : "no compressor");
    // Opened only once the image is coded, so a failed compression leaves an existing file
    // untouched.
    FILE *file = coded ? std::fopen(out.c_str(), "wb") : nullptr;
    const bool written = file != nullptr && std::fwrite(jpeg, 1, bytes, file) == bytes;
    if (file != nullptr && std::fclose(file) != 0)
        std::fprintf(stderr, "photo_libjpeg: cannot write %s\n", out.c_str());
    tjFree(jpeg);
    if (tj != nullptr)
        tjDestroy(tj);
    if (coded && !written)
        std::fprintf(stderr, "photo_libjpeg: cannot write %s\n", out.c_str());
    if (!written)
        return 1;
    std::printf("photo_libjpeg: %lux%lu quality %lu: %lu bytes to %s\n", width, height, quality, bytes, out.c_str());
    return 0;
}
