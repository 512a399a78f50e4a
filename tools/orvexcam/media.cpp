// `orvexcam media`: the graphics adapters, the media runtime the dispatcher opens on them (and the candidates
// it refused), and optionally one NV12 frame encoded to a JPEG file through the session wrappers.
#include "encoding/enctaskpool.h"
#include "encoding/nuqadapter.h"
#include "encoding/nuqvideo.h"

#include <platform/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// Names a storage id for the output, both for refused candidates and for the runtime that opened.
// The value -1 has its own text, and any id without a case prints as "other" instead of failing.
const char *StorageName(INT32 storage)
{
    switch (storage)
    {
    case Nuq::STORAGE_SYSTEM_REGISTRY:
        return "machine registry";
    case Nuq::STORAGE_MODULE_FOLDER:
        return "dispatcher folder";
    case Nuq::STORAGE_DRIVER_STORE:
        return "driver store";
    case -1:
        return "system folder";
    default:
        return "other";
    }
}

// Fills out from two forms, "--key value" and "key=value". The scan starts at 1 because argv[0] is
// not an argument here. A repeated key keeps its last value, and the first argument that fits
// neither form ends the parse with false.
bool ParseArguments(int argc, char **argv, std::map<std::string, std::string> &out)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0 && i + 1 < argc)
            out[a.substr(2)] = argv[++i];
        else if (a.find('=') != std::string::npos)
            out[a.substr(0, a.find('='))] = a.substr(a.find('=') + 1);
        else
        {
            fprintf(stderr, "orvexcam media: unknown argument '%s'\n", a.c_str());
            return false;
        }
    }
    return true;
}

// A synthetic NV12 frame: a luma gradient with blocks, neutral chroma with a tint.
std::vector<BYTE> MakeFrame(UINT32 width, UINT32 height, UINT32 pitch)
{
    // NV12 holds a full-size luma plane followed by a half-height plane of interleaved chroma
    // pairs, hence 3/2 of pitch times height. The size_t cast keeps the product out of 32-bit
    // arithmetic.
    std::vector<BYTE> frame(size_t(pitch) * height * 3 / 2, 0);
    // The mask wraps the sum instead of clamping it. At width 4096 and y 0, x = 64 gives 3 + 32 =
    // 35, while x = 4095 gives 254 + 32 = 286, which wraps to 30.
    for (UINT32 y = 0; y < height; ++y)
        for (UINT32 x = 0; x < width; ++x)
            frame[size_t(y) * pitch + x] = static_cast<BYTE>((x * 255 / width + ((x / 64 + y / 64) & 1) * 32) & 0xFF);
    // Chroma has one pair for each 2x2 luma block. The first byte climbs from 96 towards 128
    // across the frame and the second falls from 160 towards 128 down it, so the tint fades
    // towards the bottom right corner.
    for (UINT32 y = 0; y < height / 2; ++y)
        for (UINT32 x = 0; x < width / 2; ++x)
        {
            frame[size_t(pitch) * height + size_t(y) * pitch + 2 * x] = static_cast<BYTE>(96 + x * 64 / width);
            frame[size_t(pitch) * height + size_t(y) * pitch + 2 * x + 1] = static_cast<BYTE>(160 - y * 64 / height);
        }
    return frame;
}

// Encodes one generated frame synchronously: initialise, size the coded buffer, submit, wait,
// write. Returns 0 on success and 1 after a message on stderr. The session must already be open.
int Encode(NuqVideoSession &session, const std::string &file, UINT32 width, UINT32 height, UINT32 quality)
{
    NuqVideoENCODE encode(session.handle());
    nuqVideoParam param = {};
    param.IOPattern = NUQ_IOPATTERN_IN_SYSTEM_MEMORY;
    param.AsyncDepth = 1;
    param.mfx.CodecId = NUQ_CODEC_JPEG;
    param.mfx.Quality = static_cast<UINT16>(quality);
    param.mfx.FrameInfo.FourCC = NUQ_FOURCC_NV12;
    param.mfx.FrameInfo.ChromaFormat = NUQ_CHROMAFORMAT_YUV420;
    param.mfx.FrameInfo.Width = static_cast<UINT16>(width);
    param.mfx.FrameInfo.Height = static_cast<UINT16>(height);
    nuqStatus st = encode.Init(&param);
    // Negative values alone count as a refusal, so a positive status from Init lets the encode go
    // on.
    if (st < 0)
    {
        fprintf(stderr, "orvexcam media: the encoder refuses %ux%u quality %u (%d)\n", width, height, quality, st);
        return 1;
    }
    // The parameters are read back after Init because the coded buffer size and the surface's
    // frame info are taken from what the encoder settled on, not from the request.
    nuqVideoParam actual = {};
    encode.GetVideoParam(&actual);
    CEncTaskPool pool;
    if ((st = pool.Init(&session, 1, actual.mfx.BufferSizeInKB * 1024)) != 0)
    {
        fprintf(stderr, "orvexcam media: no coded buffer (%d)\n", st);
        return 1;
    }
    // Rounds the row length up to a multiple of 64: width 1000 gives 1024, and 4096 stays 4096.
    const UINT32 pitch = (width + 63) & ~63u;
    std::vector<BYTE> frame = MakeFrame(width, height, pitch);
    nuqFrameSurface1 surface = {};
    surface.Info = actual.mfx.FrameInfo;
    // The surface points into the frame vector and owns nothing, so the vector has to live until
    // the task has been synchronised.
    surface.Data.Y = frame.data();
    surface.Data.UV = frame.data() + size_t(pitch) * height;
    surface.Data.Pitch = pitch;
    EncodeTask *task = nullptr;
    pool.GetFreeTask(&task);
    st = encode.EncodeFrameAsync(nullptr, &surface, &task->mfxBS, &task->EncSyncP);
    EncodeTask *done = nullptr;
    // The wait runs after a submit status of exactly 0; any other value is reported as a failure
    // without waiting.
    if (st != 0 || (st = pool.SyncFirstTask(&done)) != 0)
    {
        fprintf(stderr, "orvexcam media: encoding failed (%d)\n", st);
        return 1;
    }
    FILE *out = fopen(file.c_str(), "wb");
    // The coded bytes begin DataOffset into the buffer. They are written and their length printed
    // before ReleaseTask hands the task back to the pool.
    const bool written = out != nullptr && fwrite(done->mfxBS.Data + done->mfxBS.DataOffset, 1, done->mfxBS.DataLength,
                                                  out) == done->mfxBS.DataLength;
    if (out != nullptr)
        fclose(out);
    if (!written)
    {
        fprintf(stderr, "orvexcam media: cannot write %s\n", file.c_str());
        return 1;
    }
    printf("encoded %ux%u quality %u: %u bytes to %s\n", width, height, quality, done->mfxBS.DataLength, file.c_str());
    pool.ReleaseTask();
    return 0;
}

} // namespace

int RunMediaCommand(int argc, char **argv)
{
    std::map<std::string, std::string> args;
    if (!ParseArguments(argc, argv, args))
        return 2;
    UINT32 adapters = 0;
    Nuq::AdapterProbe probe;
    // Adapter indices are probed upwards from 0 until one is not identified, so the count equals
    // the first index that failed.
    for (UINT32 i = 0; Nuq::IdentifyAdapter(i, probe); ++i, ++adapters)
        printf("adapter %u: vendor 0x%04x device 0x%04x%s\n", i, probe.GetVendorID(), probe.GetDeviceID(),
               probe.GetVendorID() == NUQ_VENDOR_ID ? "" : " (not served)");
    if (adapters == 0)
        printf("no graphics adapter\n");
    // Base 0 lets the user give the value in decimal, in hex with 0x, or in octal with a leading
    // 0. Testing count first keeps a missing key from being inserted by operator[].
    const UINT32 impl = static_cast<UINT32>(strtoul(args.count("impl") ? args["impl"].c_str() : "0x304", nullptr, 0));
    NuqVideoSession session;
    nuqVersion version;
    version.Version = 0x00010000;
    const nuqStatus st = session.Init(static_cast<nuqIMPL>(impl), &version);
    // Refused candidates are listed before the status is tested, so they show up whether or not a
    // runtime opened.
    for (const Nuq::RefusedCandidate &r : Nuq::LastRefusedCandidates())
        printf("refused: %s %s (%d)\n", StorageName(r.storage), OrvexWideToUtf8(r.path).c_str(), r.status);
    if (st < 0)
    {
        printf("media: no runtime for implementation 0x%x (%d)\n", impl, st);
        return 1;
    }
    const NUQ_DISP_HANDLE *h = Nuq::HandleOf(session.handle());
    nuqVersion actual = {};
    session.QueryVersion(&actual);
    printf("runtime: storage %d (%s) path %s merit %u version %u.%u\n", h->storageID, StorageName(h->storageID),
           OrvexWideToUtf8(h->libraryPath).c_str(), h->merit, actual.Major, actual.Minor);
    int result = 0;
    if (args.count("encode"))
    {
        const UINT32 width = static_cast<UINT32>(atoi(args.count("width") ? args["width"].c_str() : "4096"));
        const UINT32 height = static_cast<UINT32>(atoi(args.count("height") ? args["height"].c_str() : "3072"));
        const UINT32 quality = static_cast<UINT32>(atoi(args.count("quality") ? args["quality"].c_str() : "90"));
        // This also catches bad text: atoi turns "abc" into 0, and "-1" becomes 4294967295 after
        // the cast. The upper limit keeps both sizes within the 16-bit fields Encode stores them
        // in.
        if (width == 0 || height == 0 || width > 16384 || height > 16384)
        {
            fprintf(stderr, "orvexcam media: width and height must be 1 to 16384\n");
            return 2;
        }
        result = Encode(session, args["encode"], width, height, quality);
    }
    printf("media: runtime %u.%u opened on %u adapter(s)%s\n", actual.Major, actual.Minor, adapters,
           result == 0 && args.count("encode") ? ", one frame encoded" : "");
    return result;
}
