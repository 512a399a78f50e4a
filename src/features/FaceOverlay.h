// The rectangles the face detector and the object tracker draw into an output frame: two-pixel lines in a fixed
// colour, in NV12 or YUY2 pixels. Every write is held to the frame: its width (and pitch), its height and, for
// NV12, the whole chroma rows below the luma plane; boxes from the libraries may lie anywhere.
#pragma once

#include "features/AdvCIFace.h"
#include "features/FeatureFrameLock.h"

class CAdvCIYoqa;

// The overlay colour.
constexpr BYTE kOverlayLuma = 195;
constexpr BYTE kOverlayU = 150;
constexpr BYTE kOverlayV = 124;
// One YUY2 macropixel of it: bytes 195, 150, 195, 124.
constexpr UINT32 kOverlayMacropixel = 0x7CC396C3;

// Bytes a frame of the descriptor's pitch and height occupies (NV12: the luma plane and its whole chroma rows).
UINT64 OverlayFrameBytes(const FaceFrameDescriptor &frame);

// The faces of the result set drawn into the descriptor's locked pixels. When the effects object runs its own face
// detection, the boxes are first refreshed from its library (the face count stays). E_POINTER for a missing set,
// face array, descriptor or pixels; E_UNEXPECTED for a format other than NV12 or YUY2; E_INVALIDARG when the
// descriptor's size does not cover its rows.
HRESULT DrawFaceRectsOnImage(FaceResultSet *results, const FaceFrameDescriptor *frame, CAdvCIYoqa *effects);
// The same on the sample's first buffer, locked for the drawing; the descriptor gives the geometry and takes the
// pointer and pitch of the lock. A GPU surface is locked through the buffer cache when there is one and receives
// the drawn pixels when the drawing succeeded. A buffer shorter than its frame is left untouched (E_INVALIDARG).
HRESULT DrawFaceRects(IMFSample *sample, FaceFrameDescriptor *frame, FaceResultSet *results, CAdvCIYoqa *effects,
                      const FeatureBufferCache &cache = {});

// The tracked box {left, top, right, bottom} drawn into the descriptor's locked pixels; a box that is empty, touches
// the frame's first row or column or reaches its last draws nothing. Errors as DrawFaceRectsOnImage.
HRESULT DrawObjectBox(const RvkRegion *box, const FaceFrameDescriptor *frame);
