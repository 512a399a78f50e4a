// The standard capture metadata an output pin attaches to each frame it delivers, from the frame's entry of the
// 3A controller's frame-settings queue.
#pragma once

#include "ctrl3a/IspSettingsEntry.h"

#include <platform/mf.h>

// The sample attribute carrying the entry's 48-byte per-stream block.
DEFINE_GUID(DMFT_SAMPLE_STREAM_BLOCK, 0x4ee3b6c5, 0x6a15, 0x4e72, 0x97, 0x61, 0x70, 0xc1, 0xdb, 0x8b, 0x9f, 0xe3);
// The controller's private metadata block (item 24) and the embedded-data block of raw frames (item 31).
DEFINE_GUID(DMFT_CAPTURE_METADATA_PRIVATE, 0xbf68e96d, 0x5dbc, 0x457b, 0x95, 0xaa, 0xba, 0x24, 0x57, 0x72, 0xea, 0x06);
DEFINE_GUID(DMFT_CAPTURE_METADATA_EMBEDDED, 0x65d83f76, 0x5303, 0x4d92, 0x87, 0xe1, 0xd6, 0x0d, 0x3d, 0xc2, 0x91, 0x58);

constexpr UINT32 kMaxFaceRois = 10;
constexpr UINT32 kMetadataItemCount = 33;

// A face as the detector reports it, in pixels of the frame.
struct FaceRect
{
    INT32 left;
    INT32 right;
    INT32 top;
    INT32 bottom;
};

struct FaceResult
{
    UINT32 id;
    FaceRect rect;
    INT32 confidence;
};

// What the metadata writer needs of the pin and the frame besides the entry.
struct CaptureMetadataContext
{
    UINT32 streamId;
    UINT32 frameNumber;
    UINT32 formatId;
    UINT32 width;
    UINT32 height;
    INT32 rotation;          // degrees
    float digitalWindow[3];  // x, y, size
    UINT32 illumination;     // the frame's illumination flag
    const FaceResult *faces; // null without face detection
    UINT32 faceCount;
    BOOL privateBlockEnabled;
    const BYTE *embeddedData; // the frame's 64-byte embedded-data block, null without one
};
constexpr UINT32 kEmbeddedMetadataSize = 64;

// What every pin's frame shares of the context: the stream, frame and format, the pin's size and rotation, the
// digital window the entry's zoom leaves (a centred square of 1 / zoom) and the illumination flag of the driver's
// flag word (bit 0). No faces, embedded data or private block.
CaptureMetadataContext FrameMetadataContext(UINT32 streamId, UINT32 frameNumber, UINT32 formatId, UINT32 width,
                                            UINT32 height, INT32 rotation, const IspSettingsEntry &entry,
                                            UINT32 flags);

// Q0.31 fraction of a dimension, limited to 0x7FFFFFFF; 0 for a zero dimension.
INT32 ToQ31(UINT32 dimension, INT32 value);
// Rotates a face by the pin's rotation angle within a frame of width x height.
void RotateFaceRect(FaceRect *pRect, UINT32 width, UINT32 height, INT32 rotation);

HRESULT SetMetadataItem(IMFAttributes *pStore, const IspSettingsEntry *pEntry, UINT32 id,
                        const CaptureMetadataContext &context, UINT32 mode, const BYTE *pExif, UINT32 exifSize);
// The sensor mode's line timing and the frame's times the scanline times are computed from.
struct ScanlineTiming
{
    UINT32 pixelClockHz; // the line time is lineLength / pixelClockHz seconds
    UINT16 lineLength;
    UINT64 frequency;  // performance-counter ticks per second
    UINT64 timestamp;  // the frame's time, 100 ns
    UINT32 exposureUs; // the entry's exposure time
};

// What the current use case gives of one stream's road from the sensor to its output: the sensor rows, and for
// the processed streams the output's height, the height entering the output stage, the output scaler's height,
// the pixel cropper's height with the GDC crop above and below it (as the use case stores them: 6 rows more
// are cropped on each side), the GDC's height, the PF output and input heights and the rows the road adds or
// delays before the first and after the last scanline.
struct ScanlineGeometry
{
    UINT32 rows;
    UINT32 outputHeight;
    UINT32 inputHeight;
    UINT32 osOutputHeight;
    UINT32 cropperHeight;
    UINT32 gdcCropTop;
    UINT32 gdcCropBottom;
    UINT32 gdcHeight;
    UINT32 pfOutputHeight;
    UINT32 pfInputHeight;
    INT32 topOffset;
    INT32 bottomOffset;
    double startDelay;
    double endDelay;
};
constexpr UINT32 kScanlineGdcMargin = 6;

struct DriverStreamSettings;
// A stream's road as the driver stream-settings block of its use case describes it: the sensor output's rows; the
// output scaler of the stream (the display scaler for the preview, the main output for the video and still
// streams, the video stream from the video copies), the GDC's output as the scalers' input with its crop, the
// pixel formatter's input and output. The block carries no further offsets or delays (0). False for a stream
// without an output of its own (the raw stream needs the rows only).
bool ScanlineGeometryOf(UINT32 streamId, const DriverStreamSettings &settings, ScanlineGeometry *pGeometry);
// Scanline direction of the stored times: top to bottom.
constexpr UINT32 kScanlineDirectionTopDown = 4;

// The times of the frame's first and last scanline in performance-counter ticks. The raw stream (3) reads the
// sensor rows only; the others the geometry of their road (the still stream's PF ratio is 1). False, with nothing
// to store, without line timing or counter frequency, for an exposure longer than the frame's time, or for a zero
// OS output, cropped (pixel cropper less the GDC crop) or PF height.
bool ComputeScanlineTimes(UINT32 streamId, const ScanlineTiming &timing, const ScanlineGeometry &geometry,
                          UINT64 *pFirst, UINT64 *pLast);

// Writes the stream's items into the sample's capture metadata store, then the per-stream block on the sample.
HRESULT WriteCaptureMetadata(const CaptureMetadataContext &context, IspSettingsEntry *pEntry, IMFSample *pSample,
                             const BYTE *pExif, UINT32 exifSize);
