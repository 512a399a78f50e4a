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

// Q0.31 fraction of a dimension, limited to 0x7FFFFFFF; 0 for a zero dimension.
INT32 ToQ31(UINT32 dimension, INT32 value);
// Rotates a face by the pin's rotation angle within a frame of width x height.
void RotateFaceRect(FaceRect *pRect, UINT32 width, UINT32 height, INT32 rotation);

HRESULT SetMetadataItem(IMFAttributes *pStore, const IspSettingsEntry *pEntry, UINT32 id,
                        const CaptureMetadataContext &context, UINT32 mode, const BYTE *pExif, UINT32 exifSize);
// Writes the stream's items into the sample's capture metadata store, then the per-stream block on the sample.
HRESULT WriteCaptureMetadata(const CaptureMetadataContext &context, IspSettingsEntry *pEntry, IMFSample *pSample,
                             const BYTE *pExif, UINT32 exifSize);
