// The computational-photography library's records and function table as this system calls them. The library is
// loaded at run time ("libka_cp64.dll") and hands out its table through its one export, GetCpLibrary.
#pragma once

#include <platform/types.h>

#include <cstdarg>

struct AccInterfaceBlock;
struct AccMemoryCallbacks;

// One image as the library describes it (32 bytes); a library image object starts with one.
struct CpImageDescriptor
{
    UINT64 data;
    UINT32 size;
    UINT32 width;
    UINT32 height;
    UINT32 reserved0;
    UINT32 rowStride;
    UINT32 reserved1;
};
static_assert(sizeof(CpImageDescriptor) == 32);

// Three full-size and three small images and the frame count (3 for sources, 1 for an output).
struct CpFrameSet
{
    CpImageDescriptor full[3];
    CpImageDescriptor small[3];
    UINT32 count;
    UINT32 pad;
};
static_assert(sizeof(CpFrameSet) == 200);

// A frame the library copies from or into (two-plane 4:2:0 with interleaved chroma, format 5).
struct CpFrameDescriptor
{
    UINT32 width;
    UINT32 height;
    UINT32 stride;
    UINT32 format;
    UINT32 size;
    UINT32 unset;
    UINT64 luma;
    UINT64 chroma;
    UINT64 chromaPlusOne;
};
static_assert(sizeof(CpFrameDescriptor) == 48);

struct CpToneCurveSet
{
    UINT16 *curves[3];
    UINT32 length;
};

struct CpLogCallbacks
{
    void (*log1)(const char *format, va_list args);
    void (*log2)(const char *format, va_list args);
    void (*log3)(const char *format, va_list args);
};

constexpr UINT32 kCpUllParameterBytes = 84;
constexpr UINT32 kCpFrameFormatNv12 = 5;

// Images of the library are told apart from frame descriptors by this word after their descriptor; no frame
// descriptor can hold it there (it is not a user-space address).
constexpr UINT64 kCpImageMagic = 0xC0DEC0DE1A6E0001ull;

struct CpLibraryTable
{
    INT32(*init)
    (void **handle, const AccInterfaceBlock *acc, const CpLogCallbacks *log, const AccMemoryCallbacks *memory);
    INT32 (*deinit)(void *handle);
    INT32 (*ullAccelerationStart)(void *handle);
    INT32 (*ullAccelerationEnd)(void *handle);
    INT32 (*hdrStart)(void **context, void *handle, UINT32 width, UINT32 height, const void *tuning, UINT32 ispMemory);
    INT32 (*hdrEnd)(void *context);
    INT32(*hdrMerge)
    (void *context, CpImageDescriptor *outFull, CpImageDescriptor *outSmall, const CpImageDescriptor *sourceFull,
     const CpImageDescriptor *sourceSmall, UINT32 count, const CpToneCurveSet *curves);
    INT32 (*configure)(UINT32 value);
    INT32 (*ullStart)(void **context, void *handle, UINT32 width, UINT32 height, const void *tuning, UINT32 ispMemory);
    INT32 (*ullEnd)(void *context, UINT32 inPlace);
    INT32(*ullMerge)
    (void *context, CpImageDescriptor *outFull, CpImageDescriptor *outSmall, const CpImageDescriptor *sourceFull,
     const CpImageDescriptor *sourceSmall, UINT32 count, const BYTE *parameters);
    void *(*createFrame)(UINT32 width, UINT32 height, UINT32 kind);
    void *(*createImage)(UINT32 width, UINT32 height, UINT32 kind);
    void (*destroyFrame)(void *image);
    void (*destroyImage)(void *image);
    // Source and destination: a frame descriptor and an image, in either order.
    INT32 (*copyFrame)(const void *source, void *destination);
    INT32 (*resize)(const void *source, void *destination, UINT32 mode, UINT32 flags);
    INT32 (*version)(UINT32 version[3]);
};

typedef const CpLibraryTable *(*PFN_GetCpLibrary)();
