// `orvexcam streams`: plays the camera pipeline against the simulated camera. Installs the transform next to the
// graph files as a driver package does, initialises it with the simulated driver's filter object, prints what it
// read and the streams it offers, then runs raw frames through it and checks every driver buffer came back.
#include "mft/dmftidentity.h"
#include "mft/mftclsid.h"
#include "sim/camera/simcamera.h"
#include "simtransform.h"

#include <platform/com.h>
#include <platform/files.h>
#include <platform/mf.h>
#include <platform/module.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr DWORD kRawStream = 3;
constexpr DWORD kRawType = 2; // 2048x1152, the preview sensor mode
constexpr int kRawFrames = 60;

// A missing key, a value of another type or a string too long for MAX_PATH makes GetString fail,
// and each of these prints as "(none)".
std::string Narrow(IMFAttributes *attributes, REFGUID key)
{
    WCHAR text[MAX_PATH] = {};
    UINT32 length = 0;
    if (FAILED(attributes->GetString(key, text, MAX_PATH, &length)))
        return "(none)";
    std::string narrow;
    for (UINT32 i = 0; i < length; ++i)
        narrow.push_back(static_cast<char>(text[i]));
    return narrow;
}

std::string TypeText(IMFMediaType *type)
{
    GUID subtype = GUID_NULL;
    // Both attributes pack two 32-bit numbers into one 64-bit value, the high half first: width
    // and height, rate numerator and denominator. 2048x1152 is stored as 0x0000080000000480. An
    // absent attribute leaves the zero set here.
    UINT64 size = 0, rate = 0;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    type->GetUINT64(MF_MT_FRAME_SIZE, &size);
    type->GetUINT64(MF_MT_FRAME_RATE, &rate);
    // A video subtype carries its FOURCC in Data1, lowest byte first: 0x3231564E gives 4E 56 31
    // 32, which reads "NV12". The fifth byte ends the string.
    char fourcc[5] = {static_cast<char>(subtype.Data1), static_cast<char>(subtype.Data1 >> 8),
                      static_cast<char>(subtype.Data1 >> 16), static_cast<char>(subtype.Data1 >> 24), 0};
    char text[64];
    // Photos are image formats, not FOURCC video formats, and have no frame rate.
    if (subtype == MFImageFormat_JPEG)
    {
        snprintf(text, sizeof(text), "JPEG %ux%u", static_cast<UINT32>(size >> 32), static_cast<UINT32>(size));
        return text;
    }
    // With no rate the denominator is 0, so 1 stands in to keep the division valid and the rate
    // prints as 0. The division drops the fraction: 30000/1001 prints as 29.
    const UINT32 denominator = static_cast<UINT32>(rate) != 0 ? static_cast<UINT32>(rate) : 1;
    snprintf(text, sizeof(text), "%s %ux%u@%u", fourcc, static_cast<UINT32>(size >> 32), static_cast<UINT32>(size),
             static_cast<UINT32>(rate >> 32) / denominator);
    return text;
}

const char *CategoryName(REFGUID category)
{
    if (category == PIN_CATEGORY_PREVIEW)
        return "preview";
    if (category == PIN_CATEGORY_CAPTURE)
        return "capture";
    if (category == PINNAME_IMAGE)
        return "still";
    return "other";
}

ULONG SimKnob(IKsControl *control, ULONG id)
{
    KSPROPERTY property{};
    property.Set = ORVEX_SIMCAMERA_PROPSET;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG value = 0, returned = 0;
    control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
    return value;
}

// Prints the streams the transform offers; false when a query fails.
bool PrintStreams(IMFDeviceTransform *transform)
{
    DWORD inputs = 0, outputs = 0;
    HRESULT hr = transform->GetStreamCount(&inputs, &outputs);
    printf("stream count: %lu input, %lu output\n", static_cast<unsigned long>(inputs),
           static_cast<unsigned long>(outputs));
    // Sixteen is the capacity of the id arrays below. GetStreamIDs is told the counts as array
    // sizes, so a larger count would let it write past their ends. Zero inputs pass, zero outputs
    // do not.
    if (FAILED(hr) || outputs == 0 || outputs > 16 || inputs > 16)
        return false;
    DWORD inIds[16] = {}, outIds[16] = {};
    if (FAILED(transform->GetStreamIDs(inputs, inIds, outputs, outIds)))
        return false;
    for (DWORD i = 0; i < outputs; ++i)
    {
        ComPtr<IMFAttributes> attributes;
        if (FAILED(transform->GetOutputStreamAttributes(outIds[i], attributes.GetAddressOf())))
            return false;
        // These defaults stand for an attribute the stream lacks: GUID_NULL prints as "other" and
        // the numbers as 0, and the listing goes on.
        GUID category = GUID_NULL;
        UINT32 streamId = 0, sourceTypes = 0, shared = 0;
        attributes->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category);
        attributes->GetUINT32(MF_DEVICESTREAM_STREAM_ID, &streamId);
        attributes->GetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, &sourceTypes);
        attributes->GetUINT32(MF_DEVICESTREAM_FRAMESERVER_SHARED, &shared);
        printf("stream %lu: %s, stream id %u, frame source %u, shared %u\n", static_cast<unsigned long>(outIds[i]),
               CategoryName(category), streamId, sourceTypes, shared);
        // The number of types is not known beforehand, so the index runs until the answer is
        // something other than S_OK, normally MF_E_NO_MORE_TYPES. A stream without types lists
        // none and does not fail the command.
        for (DWORD index = 0;; ++index)
        {
            ComPtr<IMFMediaType> type;
            if (transform->GetOutputAvailableType(outIds[i], index, type.GetAddressOf()) != S_OK)
                break;
            printf("  type %lu: %s\n", static_cast<unsigned long>(index), TypeText(type.Get()).c_str());
        }
    }
    return true;
}

// Hands raw frames of the simulated driver to the transform; the driver buffers must all come back.
bool RunRawFrames(IMFDeviceTransform *transform, IMFAttributes *filter)
{
    // The filter object is both the frame source and the driver's control, so the counters read at
    // the end belong to the driver that handed out the frames.
    ComPtr<IMFTransform> source;
    ComPtr<IKsControl> driver;
    if (FAILED(filter->QueryInterface(IID_PPV_ARGS(source.GetAddressOf()))) ||
        FAILED(filter->QueryInterface(IID_PPV_ARGS(driver.GetAddressOf()))))
        return false;
    ComPtr<IMFMediaType> type;
    // The type has to be set before the first ProcessOutput, since a Media Foundation transform
    // delivers no samples on a stream without one.
    if (FAILED(source->GetOutputAvailableType(kRawStream, kRawType, type.GetAddressOf())) ||
        FAILED(source->SetOutputType(kRawStream, type.Get(), 0)))
        return false;
    int frames = 0, refused = 0;
    for (int i = 0; i < kRawFrames; ++i)
    {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        buffer.dwStreamID = kRawStream;
        DWORD status = 0;
        HRESULT hr = source->ProcessOutput(0, 1, &buffer, &status);
        if (FAILED(hr) || buffer.pSample == nullptr)
        {
            printf("raw frame %d: the driver stalled (0x%08x)\n", i, static_cast<unsigned>(hr));
            break;
        }
        // The transform takes the sample's reference over.
        hr = transform->ProcessInput(kRawStream, buffer.pSample, 0);
        // Counts a frame once it is handed over, even if refused. A refusal does not stop the
        // loop; it fails the run in the final check.
        ++frames;
        if (FAILED(hr))
            ++refused;
    }
    // Both counters are read right after the loop with no wait, so a buffer still held at this
    // point counts as outstanding.
    const ULONG returned = SimKnob(driver.Get(), ORVEX_SIMCAMERA_RAW_RETURNED);
    const ULONG outstanding = SimKnob(driver.Get(), ORVEX_SIMCAMERA_RAW_OUTSTANDING);
    printf("raw frames %d, returned %lu, outstanding %lu\n", frames, static_cast<unsigned long>(returned),
           static_cast<unsigned long>(outstanding));
    // A stall at frame 40 leaves frames at 40 and fails the run; so do 60 accepted frames with 59
    // returned and 1 outstanding.
    return frames == kRawFrames && refused == 0 && returned == static_cast<ULONG>(kRawFrames) && outstanding == 0;
}

} // namespace

int RunStreamsCommand(int argc, char **argv)
{
    (void)argv;
    if (argc != 0)
    {
        return 2;
    }
    // The transform lies next to the graph files, as the driver package installs it.
    SimTransform sim;
    if (!sim.Install())
        return 1;
    bool ok = false;
    HRESULT hr = sim.Initialize();
    if (SUCCEEDED(hr))
    {
        ComPtr<IMFAttributes> identity;
        ComPtr<IMFTransform> face;
        hr = sim.Transform()->QueryInterface(IID_PPV_ARGS(face.GetAddressOf()));
        if (SUCCEEDED(hr))
            hr = face->GetAttributes(identity.GetAddressOf());
        if (SUCCEEDED(hr))
        {
            printf("sensor %s, module %s, configuration %s\n",
                   Narrow(identity.Get(), DMFT_ATTRIBUTE_SENSOR_NAME).c_str(),
                   Narrow(identity.Get(), DMFT_ATTRIBUTE_MODULE_ID).c_str(),
                   Narrow(identity.Get(), DMFT_ATTRIBUTE_CONFIGURATION).c_str());
            // The parse runs on the transform's work queue.
            UINT32 parsed = 0;
            // GetUINT32 fails until the attribute exists, so this polls for it, at most 200 times
            // 50 ms, about 10 seconds. Whatever value arrives ends the wait; a timeout leaves
            // parsed at 0, which prints as a failed parse.
            for (int i = 0; i < 200 && FAILED(identity->GetUINT32(DMFT_ATTRIBUTE_GRAPH_PARSED, &parsed)); ++i)
                Sleep(50);
            printf("graph descriptor %s\n", Narrow(identity.Get(), DMFT_ATTRIBUTE_GRAPH_DESCRIPTOR).c_str());
            printf("graph settings %s\n", Narrow(identity.Get(), DMFT_ATTRIBUTE_GRAPH_SETTINGS).c_str());
            printf("graph parse: %s\n", parsed == 1 ? "ok" : "failed");
            const bool streams = PrintStreams(sim.Transform());
            const bool raw = streams && RunRawFrames(sim.Transform(), sim.Filter());
            ok = parsed == 1 && streams && raw;
        }
        // Once Initialize has succeeded, shutdown runs even if the queries above failed. Its own
        // failure turns a good run into a failed one.
        const HRESULT down = sim.Shutdown();
        printf("shutdown: 0x%08x\n", static_cast<unsigned>(down));
        ok = ok && SUCCEEDED(down);
    }
    printf("streams: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
