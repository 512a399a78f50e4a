// The stand-in computational-photography library: its one export hands out the function table. HDR: every
// frame is brought to the exposure of the middle one (by the ratio of their mean lumas) and the three are
// averaged with weights that favour well-exposed samples and samples that agree with the middle frame, so that
// what moved between the exposures (the chart's bar) is taken from the middle frame alone and shows once;
// ultra-low light: the mean of the three frames.
#include "features/CpLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// The HDR merge's agreement with the reference frame: a difference of the tolerance (a share of the reference's
// level, at least a few steps of noise) weighs a sample down to 1/e.
constexpr double kDeghostTolerance = 8.0, kDeghostShare = 0.1;
// Both bounds are exclusive: a reference luma of 5 to 250 is judged, while 4 and 251 are not.
constexpr double kDeghostLow = 4.0, kDeghostHigh = 251.0;

// Create returns this object as an opaque pointer. The descriptor's data address points into
// pixels, so the vector must not be resized, nor the object copied, once Create has filled it in.
struct Image
{
    CpImageDescriptor descriptor;
    UINT64 magic;
    std::vector<BYTE> pixels;
};

struct Session
{
    UINT32 width;
    UINT32 height;
};

// Tells an image made by Create from a plain frame descriptor by the marker at the field's offset.
// Whatever p points to must therefore be readable to the end of that field. The memcpy reads the
// bytes without assuming the type.
bool IsImage(const void *p)
{
    UINT64 magic = 0;
    std::memcpy(&magic, static_cast<const BYTE *>(p) + offsetof(Image, magic), sizeof(magic));
    return magic == kCpImageMagic;
}

// A view of an NV12 frame: luma rows, chroma rows, both at the stride.
struct Plane
{
    BYTE *luma;
    BYTE *chroma;
    UINT32 width;
    UINT32 height;
    UINT32 stride;
};

// Lets Copy, Resize and the merges treat both kinds of argument alike. An image has one buffer, so
// its chroma address is computed; a frame descriptor brings separate luma and chroma addresses.
Plane ViewOf(const void *p)
{
    if (IsImage(p))
    {
        const auto *image = static_cast<const Image *>(p);
        BYTE *data = reinterpret_cast<BYTE *>(image->descriptor.data);
        const CpImageDescriptor &d = image->descriptor;
        return {data, data + static_cast<size_t>(d.rowStride) * d.height, d.width, d.height, d.rowStride};
    }
    const auto *frame = static_cast<const CpFrameDescriptor *>(p);
    return {reinterpret_cast<BYTE *>(frame->luma), reinterpret_cast<BYTE *>(frame->chroma), frame->width, frame->height,
            frame->stride};
}

// Chroma starts right behind the last luma row: with a stride of 640 and a height of 480 it begins
// at byte 307200.
Plane ViewOf(const CpImageDescriptor &d)
{
    BYTE *data = reinterpret_cast<BYTE *>(d.data);
    return {data, data + static_cast<size_t>(d.rowStride) * d.height, d.width, d.height, d.rowStride};
}

// Averages the visible samples only, leaving out the padding between width and stride. The sum
// needs 64 bits: 16384 x 16384 samples of 255 add up to about 68 billion. An empty plane gives 0.
double MeanLuma(const Plane &p)
{
    UINT64 sum = 0;
    for (UINT32 y = 0; y < p.height; ++y)
        for (UINT32 x = 0; x < p.width; ++x)
            sum += p.luma[static_cast<size_t>(y) * p.stride + x];
    return p.width != 0 && p.height != 0 ? static_cast<double>(sum) / (double(p.width) * p.height) : 0.0;
}

// Strides may differ between the planes, because the merges address every row through its own
// plane's stride. Only the sizes must match.
bool SameGeometry(const Plane *planes, UINT32 count, const Plane &out)
{
    for (UINT32 i = 0; i < count; ++i)
        if (planes[i].luma == nullptr || planes[i].width != out.width || planes[i].height != out.height)
            return false;
    return out.luma != nullptr;
}

// The handle is a heap-allocated int that serves merely as a non-null token. The nothrow form
// turns a failed allocation into -1 instead of an exception crossing the C interface.
INT32 Init(void **handle, const AccInterfaceBlock *, const CpLogCallbacks *, const AccMemoryCallbacks *)
{
    if (handle == nullptr)
        return -1;
    *handle = new (std::nothrow) int(1);
    return *handle != nullptr ? 0 : -1;
}

// Takes the pointer Init stored, which must be deleted as the int it is. Null does nothing.
INT32 Deinit(void *handle)
{
    delete static_cast<int *>(handle);
    return 0;
}

INT32 Nothing(void *)
{
    return 0;
}

// Opens both the HDR and the ultra-low-light session, and HdrEnd or UllEnd frees it. The merges
// take their dimensions from the image descriptors, not from the session.
INT32 Start(void **context, void *, UINT32 width, UINT32 height, const void *, UINT32)
{
    if (context == nullptr || width == 0 || height == 0)
        return -1;
    *context = new (std::nothrow) Session{width, height};
    return *context != nullptr ? 0 : -1;
}

INT32 HdrEnd(void *context)
{
    delete static_cast<Session *>(context);
    return 0;
}

INT32 UllEnd(void *context, UINT32)
{
    delete static_cast<Session *>(context);
    return 0;
}

// Needs exactly three full-size frames of the output's dimensions, in any exposure order. Luma is
// blended sample by sample; chroma is copied from the reference frame, so its colour is not
// averaged.
INT32 HdrMerge(void *context, CpImageDescriptor *outFull, CpImageDescriptor *, const CpImageDescriptor *sourceFull,
               const CpImageDescriptor *, UINT32 count, const CpToneCurveSet *curves)
{
    if (context == nullptr || outFull == nullptr || sourceFull == nullptr || count != 3 || curves == nullptr)
        return -1;
    const Plane src[3] = {ViewOf(sourceFull[0]), ViewOf(sourceFull[1]), ViewOf(sourceFull[2])};
    const Plane out = ViewOf(*outFull);
    if (!SameGeometry(src, 3, out))
        return -1;
    // The floor of 1.0 keeps the gain division below finite when a frame is entirely black.
    double mean[3];
    for (UINT32 i = 0; i < 3; ++i)
        mean[i] = std::max(MeanLuma(src[i]), 1.0);
    // The reference is the frame whose mean lies between the others.
    UINT32 order[3] = {0, 1, 2};
    // Sorts the indices, not the means, so order[1] names the middle frame. Means of 200, 40 and
    // 120 give the order 1, 2, 0, hence reference 2 and gains of 0.6, 3 and 1.
    std::sort(order, order + 3, [&](UINT32 a, UINT32 b) { return mean[a] < mean[b]; });
    const UINT32 reference = order[1];
    double gain[3];
    for (UINT32 i = 0; i < 3; ++i)
        gain[i] = mean[reference] / mean[i];
    for (UINT32 y = 0; y < out.height; ++y)
        for (UINT32 x = 0; x < out.width; ++x)
        {
            const double r = src[reference].luma[static_cast<size_t>(y) * src[reference].stride + x];
            // A clipped or crushed reference says nothing of what lies there: the exposures alone decide.
            const bool judged = r > kDeghostLow && r < kDeghostHigh;
            // The fixed 8 steps hold up to a reference of 80; above that the share takes over, so
            // a reference of 200 tolerates 20.
            const double tolerance = std::max(kDeghostTolerance, kDeghostShare * r);
            double sum = 0.0, weights = 0.0;
            for (UINT32 i = 0; i < 3; ++i)
            {
                // The weight is taken from the raw sample, before the gain. A clipped 255 stays
                // weak even if a gain of 0.6 brings it to a plausible 153. At 0 and 255 the weight
                // is about 0.005, never zero.
                const double v = src[i].luma[static_cast<size_t>(y) * src[i].stride + x];
                // Clipped and crushed samples carry little: the weight falls off toward both ends.
                double w = 1.0 - std::fabs(v - 127.5) / 128.0 + 1e-3;
                // A sample that disagrees with the reference shows something that moved: it is left out.
                if (judged && i != reference)
                {
                    // With r = 100 the tolerance is 10. A sample of 30 at gain 3 becomes 90, so d
                    // is -1 and the weight drops to 37 percent; a sample of 50 becomes 150, d is 5
                    // and it practically vanishes.
                    const double d = (v * gain[i] - r) / tolerance;
                    w *= std::exp(-d * d);
                }
                sum += w * v * gain[i];
                weights += w;
            }
            // The weights cannot sum to zero, since the reference's own weight is never reduced by
            // the agreement test. The clamp is needed because a dark frame's gain can pass the
            // range: 100 at gain 3 is 300. Adding 0.5 rounds before the cast truncates.
            out.luma[static_cast<size_t>(y) * out.stride + x] =
                static_cast<BYTE>(std::clamp(sum / weights + 0.5, 0.0, 255.0));
        }
    // NV12 chroma has half the rows, but each row is as many bytes wide as luma because its two
    // components are interleaved.
    for (UINT32 y = 0; y < out.height / 2; ++y)
        std::memcpy(out.chroma + static_cast<size_t>(y) * out.stride,
                    src[reference].chroma + static_cast<size_t>(y) * src[reference].stride, out.width);
    return 0;
}

// All three frames weigh the same: no gain is applied and motion is not looked for, so the frames
// should share one exposure.
INT32 UllMerge(void *context, CpImageDescriptor *outFull, CpImageDescriptor *, const CpImageDescriptor *sourceFull,
               const CpImageDescriptor *, UINT32 count, const BYTE *parameters)
{
    if (context == nullptr || outFull == nullptr || sourceFull == nullptr || count != 3 || parameters == nullptr)
        return -1;
    const Plane src[3] = {ViewOf(sourceFull[0]), ViewOf(sourceFull[1]), ViewOf(sourceFull[2])};
    const Plane out = ViewOf(*outFull);
    if (!SameGeometry(src, 3, out))
        return -1;
    // One loop runs through both planes. At a height of 480, rows 0 to 479 are luma and rows 480
    // to 719 become chroma rows 0 to 239.
    for (UINT32 y = 0; y < out.height * 3 / 2; ++y)
    {
        const bool chroma = y >= out.height;
        const UINT32 row = chroma ? y - out.height : y;
        BYTE *o = (chroma ? out.chroma : out.luma) + static_cast<size_t>(row) * out.stride;
        const BYTE *s[3];
        for (UINT32 i = 0; i < 3; ++i)
            s[i] = (chroma ? src[i].chroma : src[i].luma) + static_cast<size_t>(row) * src[i].stride;
        // The added 1 rounds to the nearest value: 10, 10, 11 gives 32 / 3 = 10, and 10, 11, 11
        // gives 33 / 3 = 11. Three samples of 255 still give 255.
        for (UINT32 x = 0; x < out.width; ++x)
            o[x] = static_cast<BYTE>((s[0][x] + s[1][x] + s[2][x] + 1) / 3);
    }
    return 0;
}

INT32 Configure(UINT32)
{
    return 0;
}

void *Create(UINT32 width, UINT32 height, UINT32)
{
    // The upper limit also keeps the byte count within the descriptor's 32-bit size: 16384 x 16384
    // x 3 / 2 is about 403 million.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return nullptr;
    auto *image = new (std::nothrow) Image();
    if (image == nullptr)
        return nullptr;
    // NV12 chroma covers 2 x 2 blocks, so the storage is rounded up to even: 641 x 481 is stored
    // as 642 x 482. The descriptor keeps the requested size and only the stride shows the
    // rounding.
    const size_t w = (width + 1) & ~1u, h = (height + 1) & ~1u;
    try
    {
        // This allocation can throw; the handler frees the half-made image and reports null, so no
        // exception leaves the library.
        image->pixels.assign(w * h * 3 / 2, 0);
    }
    catch (const std::bad_alloc &)
    {
        delete image;
        return nullptr;
    }
    image->descriptor = {};
    // Must follow the assign above, which is what gives the vector its final buffer.
    image->descriptor.data = reinterpret_cast<UINT64>(image->pixels.data());
    image->descriptor.size = static_cast<UINT32>(image->pixels.size());
    image->descriptor.width = width;
    image->descriptor.height = height;
    image->descriptor.rowStride = static_cast<UINT32>(w);
    // From here on IsImage recognises the object, and ViewOf reads its descriptor.
    image->magic = kCpImageMagic;
    return image;
}

// Frees the pixels along with the object. Only pointers from Create belong here, not frame
// descriptors; null does nothing.
void Destroy(void *image)
{
    delete static_cast<Image *>(image);
}

// Either side may be an image or a frame descriptor, so this also moves pixels between the two
// kinds.
INT32 Copy(const void *source, void *destination)
{
    if (source == nullptr || destination == nullptr)
        return -1;
    const Plane s = ViewOf(source), d = ViewOf(destination);
    if (s.luma == nullptr || d.luma == nullptr)
        return -1;
    // Only the common top-left area is copied: 1920 x 1080 into 1280 x 1088 copies 1280 x 1080 and
    // leaves the last 8 luma rows as they were.
    const UINT32 width = std::min(s.width, d.width), height = std::min(s.height, d.height);
    for (UINT32 y = 0; y < height; ++y)
        std::memcpy(d.luma + static_cast<size_t>(y) * d.stride, s.luma + static_cast<size_t>(y) * s.stride, width);
    for (UINT32 y = 0; y < height / 2; ++y)
        std::memcpy(d.chroma + static_cast<size_t>(y) * d.stride, s.chroma + static_cast<size_t>(y) * s.stride, width);
    return 0;
}

// Picks the nearest source sample without filtering. Both sizes come from the descriptors. An
// empty destination runs no loop, so its zero size is never divided by.
INT32 Resize(const void *source, void *destination, UINT32, UINT32)
{
    if (source == nullptr || destination == nullptr)
        return -1;
    const Plane s = ViewOf(source), d = ViewOf(destination);
    if (s.luma == nullptr || d.luma == nullptr || s.width == 0 || s.height == 0)
        return -1;
    // Integer division rounds down: going from 1920 to 640 wide, column 100 reads source column
    // 300.
    for (UINT32 y = 0; y < d.height; ++y)
        for (UINT32 x = 0; x < d.width; ++x)
            d.luma[static_cast<size_t>(y) * d.stride + x] =
                s.luma[static_cast<size_t>(y * s.height / d.height) * s.stride + x * s.width / d.width];
    for (UINT32 y = 0; y < d.height / 2; ++y)
        for (UINT32 x = 0; x < d.width / 2; ++x)
        {
            // Works in chroma pairs, two bytes each, so both components come from the same place.
            // From 1920 to 640 wide, pair 50 reads pair 150, which starts at byte 300.
            const size_t from = static_cast<size_t>(y * s.height / d.height) * s.stride + 2 * (x * s.width / d.width);
            d.chroma[static_cast<size_t>(y) * d.stride + 2 * x] = s.chroma[from];
            d.chroma[static_cast<size_t>(y) * d.stride + 2 * x + 1] = s.chroma[from + 1];
        }
    return 0;
}

INT32 Version(UINT32 version[3])
{
    version[0] = 1;
    version[1] = 0;
    version[2] = 0;
    return 0;
}

// Callers reach the functions by position, so the order must follow CpLibraryTable. Start, Create
// and Destroy each fill two slots. The table is static and callers must not free it.
const CpLibraryTable kTable = {Init,   Deinit,   Nothing, Nothing, Start,   HdrEnd,  HdrMerge, Configure, Start,
                               UllEnd, UllMerge, Create,  Create,  Destroy, Destroy, Copy,     Resize,    Version};
} // namespace

#ifndef SIMCP_NO_EXPORT
extern "C" __attribute__((visibility("default"))) const CpLibraryTable *GetCpLibrary()
{
    return &kTable;
}
#else
// Exports the same table under another name, so that looking up GetCpLibrary in this build fails.
extern "C" __attribute__((visibility("default"))) const CpLibraryTable *GetCpLibraryMissing()
{
    return &kTable;
}
#endif
