// `orvexcam photo`: one still of the simulated scene made as the still pin makes it: a thumbnail through WIC,
// the EXIF and maker-note block from a frame's 3A results, and the photo from the media runtime (sw=0) or
// from WIC (sw=1), written to a JPEG file. hdr=1 makes it from three bracketed stills merged by the HDR capture,
// tnr=1 from a burst of stills through the GPU TNR session (photo_tnr.cpp).
#include "arguments.h"
#include "encoding/d3d11allocator.h"
#include "encoding/jpegexif.h"
#include "encoding/mjpegencoder.h"
#include "encoding/nv12scale.h"
#include "encoding/wicjpegencoder.h"
#include "features/AdvCIHDR.h"
#include "nv12_texture.h"

#include "sim/camera/simcamera_scene.h"

#include <platform/d3d11.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// No header declares this function, so the parameter list here must stay the same as that of the
// definition in photo_tnr.cpp; a difference shows only at link time.
bool RunStillTnr(std::vector<BYTE> &image, UINT32 width, UINT32 height);

namespace
{

// The thumbnail size is fixed whatever the size of the still. It is 4:3, the shape of the default
// 4096x3072.
constexpr UINT32 kThumbWidth = 160;
constexpr UINT32 kThumbHeight = 120;

// What the 3A step of the simulated module reports for a daylight still.
IspSettingsEntry SimulatedCapture(std::vector<BYTE> &makerNote)
{
    IspSettingsEntry e = {};
    e.exposureTime = 33333;
    e.aeResultValue = 2.0f;
    e.isoSpeed = 100;
    e.manualIso = kIspManualIsoNone;
    e.lensPosition = 4;
    e.zoomFactor = 1.0f;
    e.brightness = 5;
    std::snprintf(e.moduleName, sizeof(e.moduleName), "%s", "SIMMOD01");
    // The 3A library's serialised records are opaque here: a tagged record of the exposure and white balance.
    const char header[] = "ORVXMKN1";
    // Copying 8 bytes leaves out the terminating NUL of the literal, so the tag and the 248
    // pattern bytes after it make exactly 256. The pattern wraps at a byte: i = 20 gives 267,
    // stored as 11.
    makerNote.assign(header, header + 8);
    for (UINT32 i = 0; i < 248; ++i)
        makerNote.push_back(static_cast<BYTE>(i * 13 + 7));
    // The entry points into the caller's vector and owns nothing. The vector must outlive the
    // entry and must not grow after this line, or the pointer dangles.
    e.makerNoteData = makerNote.data();
    e.makerNoteSize = static_cast<UINT32>(makerNote.size());
    return e;
}

// The bracket of an HDR still: the scene at half, the same and twice the exposure (luma above black).
void Expose(const std::vector<BYTE> &scene, std::vector<BYTE> &out, UINT32 lumaBytes, double factor)
{
    // Copying the whole frame first carries the chroma over unchanged; the loop then rewrites only
    // the luma bytes at the front.
    out = scene;
    for (UINT32 i = 0; i < lumaBytes; ++i)
    {
        // Scaling is done about black level 16, so black stays black. Luma 116 becomes 66 at
        // factor 0.5 and 216 at 2.0; luma 200 at 2.0 gives 384 and is clipped to 255, as a real
        // overexposure would be.
        const double v = 16.0 + (scene[i] - 16.0) * factor;
        out[i] = static_cast<BYTE>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
    }
}

// Makes a sample with its own copy of the frame, so the vector may change or go away afterwards.
// Null means that the sample or its buffer could not be created.
ComPtr<IMFSample> SampleOf(const std::vector<BYTE> &frame)
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateSample(sample.GetAddressOf())) ||
        FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(frame.size()), buffer.GetAddressOf())))
        return nullptr;
    BYTE *data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, frame.data(), frame.size());
    buffer->Unlock();
    // A new memory buffer has a current length of 0. Without this call a consumer would see an
    // empty buffer in spite of the copied bytes.
    buffer->SetCurrentLength(static_cast<DWORD>(frame.size()));
    sample->AddBuffer(buffer.Get());
    return sample;
}

// Three bracketed stills through the HDR capture; the merged frame replaces the image. Without the
// computational-photography library the capture never starts and the still goes out as it is.
bool RunHdr(std::vector<BYTE> &image, UINT32 width, UINT32 height)
{
    CAdvCICP cp(nullptr);
    CAdvCIHDR hdr(nullptr, &cp, nullptr);
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.GetAddressOf());
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    // The frame size attribute holds the width in the high 32 bits and the height in the low ones:
    // 4096x3072 is packed as 0x0000100000000C00.
    type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, width);
    const UINT32 config[4] = {1, 0, 0, 0};
    // The calls run in this order and the first failure skips the rest. The image has not been
    // touched by then, so returning true lets the caller go on with the unmerged still.
    if (FAILED(hdr.SetMediaType(PINNAME_IMAGE, type.Get())) || FAILED(hdr.SetConfig(config)) ||
        FAILED(hdr.StartCapture()) || !hdr.IsCapturing())
    {
        printf("hdr: not available, delivered unmerged\n");
        return true;
    }
    const UINT32 luma = width * height;
    std::vector<BYTE> dark, bright;
    Expose(image, dark, luma, 0.5);
    Expose(image, bright, luma, 2.0);
    // An identity curve: entry 0 is 0.0 and entry 1023 is 1.0, and all three channels share it.
    std::vector<float> curve(1024);
    for (UINT32 i = 0; i < curve.size(); ++i)
        curve[i] = static_cast<float>(i) / 1023.0f;
    const CpCurveBlock curves = {{curve.data(), curve.data(), curve.data()}, 1024};
    BYTE record[112] = {};
    // The record receives the addresses of the curve, not its values, so the vector must stay
    // alive and unresized until the last AddFrame call.
    std::memcpy(record, &curves, sizeof(curves));
    // The unscaled still goes in first, then the dark one, then the bright one. The pointers avoid
    // copying the frames.
    const std::vector<BYTE> *order[3] = {&image, &dark, &bright};
    ComPtr<IMFSample> merged;
    HRESULT hr = S_OK;
    for (const std::vector<BYTE> *frame : order)
    {
        UINT32 take = 1;
        // Asks until the capture reports 0, so that no request is left open when the next frame is
        // added.
        while (take != 0)
            hdr.GetFrameRequest(&take);
        ComPtr<IMFSample> sample = SampleOf(*frame);
        // The previous output is released before each call, so after the loop merged holds only
        // what the last AddFrame returned.
        hr = sample != nullptr ? hdr.AddFrame(sample.Get(), merged.ReleaseAndGetAddressOf(), nullptr, record)
                               : E_OUTOFMEMORY;
    }
    if (FAILED(hr) || merged == nullptr || FAILED(hdr.GetLastMergeResult()))
    {
        fprintf(stderr, "orvexcam photo: the HDR merge failed (0x%08x)\n", static_cast<unsigned>(hr));
        return false;
    }
    ComPtr<IMFMediaBuffer> buffer;
    BYTE *data = nullptr;
    DWORD length = 0;
    if (FAILED(merged->GetBufferByIndex(0, buffer.GetAddressOf())) || FAILED(buffer->Lock(&data, nullptr, &length)) ||
        length < image.size())
        return false;
    const double d = CpLumaMean(dark.data(), width, height, width), b = CpLumaMean(bright.data(), width, height, width);
    // The merged frame is read as packed rows, the stride given in the media type. The length test
    // above ensures that this copy stays within the buffer.
    std::memcpy(image.data(), data, image.size());
    buffer->Unlock();
    const double m = CpLumaMean(image.data(), width, height, width);
    printf("hdr: merged 3 frames mean %.1f (dark %.1f, bright %.1f)\n", m, d, b);
    return true;
}

// The frame the media runtime codes, in a texture on the encoder's device as the still pin hands it a camera frame
// in video memory: the runtime reads it where it lies, and no frame-sized copy of it is made. Written through a
// map while it is filled, the thumbnail read from it there.
struct FrameTexture
{
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11Texture2D> texture;
    // Non-null exactly while the texture is mapped; Unmap and the destructor rely on this.
    BYTE *data = nullptr;
    UINT32 pitch = 0;

    HRESULT Map(UINT32 width, UINT32 height)
    {
        HRESULT hr = Nuq::CreateVideoDevice(nullptr, device.GetAddressOf());
        if (FAILED(hr))
            return hr;
        device->GetImmediateContext(context.GetAddressOf());
        D3D11_TEXTURE2D_DESC desc = Nv12TextureDesc(width, height);
        // A dynamic texture is one the CPU can write through a map and the GPU can read. Direct3D
        // 11 requires the CPU write flag and a bind flag such as shader resource with it.
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(hr = device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf())))
            return hr;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(hr = context->Map(texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
            return hr;
        data = static_cast<BYTE *>(mapped.pData);
        pitch = mapped.RowPitch;
        // The driver chooses the pitch, which may exceed the width, so rows must be addressed by
        // it. When this test fails after a successful map, data is already set and the destructor
        // still unmaps.
        return data != nullptr && pitch >= width ? S_OK : E_FAIL;
    }

    // May be called twice: the command unmaps before encoding, and the destructor's later call
    // then finds data null and does nothing.
    void Unmap()
    {
        if (data != nullptr)
            context->Unmap(texture.Get(), 0);
        data = nullptr;
    }

    ~FrameTexture()
    {
        Unmap();
    }
};

// Returns the exit code, so callers can write `return Fail(...)`. The mask drops the sign
// extension of a 64-bit long: 0xFFFFFFFF80004005 prints as 0x80004005.
int Fail(const char *what, long status)
{
    fprintf(stderr, "orvexcam photo: %s failed (0x%lx)\n", what, static_cast<unsigned long>(status) & 0xFFFFFFFFul);
    return 1;
}

} // namespace

// Runs the steps in a fixed order: scene, optional merge, thumbnail, EXIF block, photo, file.
// Returns 2 for rejected arguments, 1 when a later step fails and 0 once the file is written.
int RunPhotoCommand(int argc, char **argv)
{
    std::map<std::string, std::string> args;
    if (!ReadCommandArguments("photo", argc - 1, argv + 1, &args))
        return 2;
    // Indexing a missing key inserts an empty string, so one test covers both an absent and an
    // empty out.
    if (args["out"].empty())
    {
        fprintf(stderr, "orvexcam photo: out=FILE.jpg is required\n");
        return 2;
    }
    const bool software = args.count("sw") != 0 && args["sw"] != "0";
    const UINT32 width = static_cast<UINT32>(atoi(args.count("width") ? args["width"].c_str() : "4096"));
    const UINT32 height = static_cast<UINT32>(atoi(args.count("height") ? args["height"].c_str() : "3072"));
    const UINT32 quality = static_cast<UINT32>(atoi(args.count("quality") ? args["quality"].c_str() : "98"));
    // atoi turns text into 0 and the cast turns a negative number into a huge one, so both are
    // refused here. The upper limit keeps the largest frame, 16384 x 16384 x 3 / 2 = 402653184
    // bytes, within a UINT32 and each side within the UINT16 fields of the encoder parameters.
    // Even sides are needed because NV12 halves the chroma both ways.
    if (width < 16 || height < 16 || width > 16384 || height > 16384 || (width & 1) || (height & 1) || quality < 1 ||
        quality > 100)
    {
        fprintf(stderr, "orvexcam photo: width and height must be even, 16 to 16384; quality 1 to 100\n");
        return 2;
    }

    const bool hdr = args.count("hdr") != 0 && args["hdr"] != "0", tnr = args.count("tnr") != 0 && args["tnr"] != "0";
    if (hdr && tnr)
    {
        fprintf(stderr, "orvexcam photo: hdr=1 and tnr=1 are two ways to make the still, one at a time\n");
        return 2;
    }
    // WIC codes from memory, and the merged stills are made there; the media runtime codes from the texture.
    FrameTexture texture;
    HRESULT hr = S_OK;
    // With sw=1 no device is made, and the empty texture needs no unmapping at the end.
    if (!software && FAILED(hr = texture.Map(width, height)))
        return Fail("frame texture", hr);
    std::vector<BYTE> image;
    // For a plain still coded by the media runtime the image stays empty and the scene is drawn
    // straight into the mapped texture.
    if (software || hdr || tnr)
    {
        image.resize(size_t(width) * height * 3 / 2);
        orvex::simcamera::RenderNv12(image.data(), static_cast<LONG>(width), height, width, height, 0);
    }
    else
        orvex::simcamera::RenderNv12(texture.data, static_cast<LONG>(texture.pitch), height, width, height, 0);
    printf("scene: %ux%u NV12\n", width, height);
    if (hdr && !RunHdr(image, width, height))
        return 1;
    if (tnr && !RunStillTnr(image, width, height))
        return 1;
    // Moves a merged or denoised still into the texture row by row, since the pitch may exceed the
    // width. The chroma rows follow the luma rows: at 4096x3072 there are 4608 rows, and row 3072
    // is the first of chroma.
    if (!software && !image.empty())
        for (UINT32 r = 0; r < height * 3 / 2; ++r)
            std::memcpy(texture.data + size_t(r) * texture.pitch, image.data() + size_t(r) * width, width);
    const BYTE *frame = software ? image.data() : texture.data;
    const UINT32 pitch = software ? width : texture.pitch;
    const size_t frameSize = size_t(pitch) * height * 3 / 2;

    // Reads through the mapped pointer when the media runtime is used, so it has to come before
    // the texture is unmapped.
    std::vector<BYTE> small = ScaleNv12(frame, frameSize, width, height, pitch, kThumbWidth, kThumbHeight);
    CWICJpegEncoder thumbEncoder;
    thumbEncoder.SetSize(kThumbWidth, kThumbHeight);
    hr = thumbEncoder.Init();
    if (FAILED(hr))
        return Fail("thumbnail encoder", hr);
    thumbEncoder.SetInput(small.data(), static_cast<UINT32>(small.size()), kThumbWidth);
    BYTE *thumb = nullptr;
    UINT32 thumbLength = 0;
    // The thumbnail bytes are read through this pointer when the EXIF block is built, so the
    // encoder is kept alive and locked until then.
    if (FAILED(hr = thumbEncoder.EncodeFrame()) || FAILED(hr = thumbEncoder.LockBs(&thumb, &thumbLength)))
        return Fail("thumbnail", hr);
    printf("thumbnail: %ux%u %u bytes\n", kThumbWidth, kThumbHeight, thumbLength);

    std::vector<BYTE> makerNote;
    IspSettingsEntry capture = SimulatedCapture(makerNote);
    JpegExif exif;
    JpegHeaderBlock *block =
        exif.BuildExifBlock(&capture, exif.FillExif(&capture, width, height, 0), thumb, thumbLength, false);
    if (block->size == 0)
        return Fail("EXIF block", 0);
    printf("exif: %u bytes, maker note %u bytes\n", block->size, capture.makerNoteSize);

    std::vector<BYTE> photo;
    if (software)
    {
        CWICJpegEncoder encoder;
        encoder.SetSize(width, height);
        encoder.SetQuality(float(quality) / 100.0f);
        if (FAILED(hr = encoder.Init()))
            return Fail("WIC encoder", hr);
        encoder.SetInput(image.data(), static_cast<UINT32>(image.size()), width);
        BYTE *data = nullptr;
        UINT32 length = 0;
        if (FAILED(hr = encoder.EncodeFrame()) || FAILED(hr = encoder.LockBs(&data, &length)))
            return Fail("WIC encode", hr);
        // The insertion gets the address of the pointer, the length and the capacity and may
        // change them. The result is therefore read, and the memory freed, through buffer as it
        // stands after the call.
        BYTE *buffer = new BYTE[length];
        std::memcpy(buffer, data, length);
        UINT32 capacity = length;
        nuqStatus st = CMJpegEncoder::InsertHeaderBlock(&buffer, block, &length, &capacity);
        if (st == NUQ_ERR_NONE)
            photo.assign(buffer, buffer + length);
        delete[] buffer;
        if (st != NUQ_ERR_NONE)
            return Fail("EXIF insertion", st);
    }
    else
    {
        CMJpegEncoder encoder;
        JpegParams params = {0,
                             0,
                             static_cast<UINT16>(width),
                             static_cast<UINT16>(height),
                             static_cast<UINT16>(width),
                             static_cast<UINT16>(height),
                             static_cast<UINT16>(quality),
                             1};
        // The GPU may not use a texture while it is mapped, so this comes before encoding. From
        // here on the frame pointer is no longer valid.
        texture.Unmap();
        // The encoder is opened on the device that made the texture, because a Direct3D 11 texture
        // belongs to its device.
        nuqStatus st = encoder.Init(&params, texture.device.Get());
        if (st != NUQ_ERR_NONE)
            return Fail("media-runtime encoder", st);
        BYTE *data = nullptr;
        UINT32 length = 0;
        // The EXIF block goes in with the frame here, so this branch has no separate insertion
        // step. The assignments keep the status of whichever call failed.
        if ((st = CMJpegEncoder::EncodeFrameDirect(&encoder, texture.texture.Get(), block)) != NUQ_ERR_NONE ||
            (st = encoder.LockBs(&data, &length)) != NUQ_ERR_NONE)
            return Fail("media-runtime encode", st);
        // Copied before UnlockBs, as the pointer is only good while the bitstream is locked.
        photo.assign(data, data + length);
        encoder.UnlockBs();
        encoder.Close();
    }

    std::ofstream out(args["out"], std::ios::binary);
    out.write(reinterpret_cast<const char *>(photo.data()), static_cast<std::streamsize>(photo.size()));
    out.close();
    // Tested after close, so one check covers a failed open, a short write and an error in the
    // final flush.
    if (!out)
    {
        fprintf(stderr, "orvexcam photo: cannot write %s\n", args["out"].c_str());
        return 1;
    }
    printf("photo: %ux%u quality %u by %s: %zu bytes to %s\n", width, height, quality,
           software ? "WIC" : "the media runtime", photo.size(), args["out"].c_str());
    return 0;
}
