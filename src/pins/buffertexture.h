// What the pins and the GPU engine need to know of a frame buffer's texture, and the NV12 row copy between two
// layouts.
#pragma once

#include <platform/mf_dxgi.h>

// The texture behind a DXGI buffer; null for any other buffer.
ComPtr<ID3D11Texture2D> TextureOf(IMFMediaBuffer *buffer);
// The row the chroma of an NV12 frame starts at: a texture's own height (which may be aligned past the frame's), or
// the frame's height for a buffer in memory.
UINT32 Nv12ChromaRow(IMFMediaBuffer *buffer, UINT32 height);
// Copies an NV12 image row by row, each side at its own pitch; chroma rows start after the given luma rows.
void CopyNv12Rows(BYTE *dst, LONG dstPitch, UINT32 dstChromaRow, const BYTE *src, LONG srcPitch, UINT32 srcChromaRow,
                  UINT32 width, UINT32 height);
