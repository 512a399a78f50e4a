// The graphics driver's media runtime ("libnuqhw64.dll", "libnuqsw64.dll"), loaded at run time by the
// system's dispatcher: its status values, version and implementation words and the records it exchanges.
#pragma once

#include <platform/types.h>

// Defines the binary contract between a caller, the dispatcher and the media runtime as constants,
// fixed-layout records and function pointer types. NuqInit or NuqInitEx yields a session, which is
// the first argument of the other entries; settings travel in nuqVideoParam, frames in
// nuqFrameSurface1 and coded data in nuqBitstream. Entries whose names end in Async or AsyncEx
// hand back a sync point, which the SyncOperation entries take with a wait value. Two row lists
// fix the order of the call tables, and the entry pointer types are generated from those same
// rows. The size checks hold only where pointers are 8 bytes.
typedef INT32 nuqStatus;
// The sign sorts a result: 0 is success, negative values are errors and positive values are
// warnings. A test for less than 0 therefore lets 5 (incompatible parameter, warning) through and
// stops -14 (incompatible parameter, error), while a test for not equal to 0 would treat both as
// failures. The status type is a plain INT32, so a value outside this list can still arrive and a
// switch needs a default branch.
enum : INT32
{
    NUQ_ERR_NONE = 0,
    NUQ_ERR_UNKNOWN = -1,
    NUQ_ERR_NULL_PTR = -2,
    NUQ_ERR_UNSUPPORTED = -3,
    NUQ_ERR_MEMORY_ALLOC = -4,
    NUQ_ERR_NOT_ENOUGH_BUFFER = -5,
    NUQ_ERR_INVALID_HANDLE = -6,
    NUQ_ERR_LOCK_MEMORY = -7,
    NUQ_ERR_NOT_INITIALIZED = -8,
    NUQ_ERR_NOT_FOUND = -9,
    NUQ_ERR_MORE_DATA = -10,
    NUQ_ERR_MORE_SURFACE = -11,
    NUQ_ERR_ABORTED = -12,
    NUQ_ERR_DEVICE_LOST = -13,
    NUQ_ERR_INCOMPATIBLE_VIDEO_PARAM = -14,
    NUQ_ERR_INVALID_VIDEO_PARAM = -15,
    NUQ_ERR_UNDEFINED_BEHAVIOR = -16,
    NUQ_ERR_DEVICE_FAILED = -17,
    NUQ_ERR_MORE_BITSTREAM = -18,
    NUQ_WRN_IN_EXECUTION = 1,
    NUQ_WRN_DEVICE_BUSY = 2,
    NUQ_WRN_VIDEO_PARAM_CHANGED = 3,
    NUQ_WRN_PARTIAL_ACCELERATION = 4,
    NUQ_WRN_INCOMPATIBLE_VIDEO_PARAM = 5,
    NUQ_WRN_VALUE_NOT_CHANGED = 6,
    NUQ_WRN_OUT_OF_RANGE = 7,
};

// Implementation word: the kind in bits 0 to 7 (0 auto, 1 software, 2 hardware on adapter 0, 3 any adapter,
// 4 to 7 hardware on adapters 1 to 3), the interface in bits 8 to 15, 0x10000 for external threading.
typedef INT32 nuqIMPL;
// The constants combine by OR: 0x10302 is external threading (0x10000), D3D11 (0x0300) and
// hardware (2). The low byte is a number, not a set of flags, so 5 does not mean 4 plus 1 and has
// to be compared as a whole.
enum : INT32
{
    NUQ_IMPL_AUTO = 0,
    NUQ_IMPL_SOFTWARE = 1,
    NUQ_IMPL_HARDWARE = 2,
    NUQ_IMPL_AUTO_ANY = 3,
    NUQ_IMPL_HARDWARE_ANY = 4,
    NUQ_IMPL_HARDWARE2 = 5,
    NUQ_IMPL_HARDWARE3 = 6,
    NUQ_IMPL_HARDWARE4 = 7,
    NUQ_IMPL_RUNTIME = 8,
    NUQ_IMPL_VIA_ANY = 0x0100,
    NUQ_IMPL_VIA_D3D9 = 0x0200,
    NUQ_IMPL_VIA_D3D11 = 0x0300,
    NUQ_IMPL_EXTERNAL_THREADING = 0x10000,
};
// Strips the interface and threading bits before a kind is compared; for 0x10302 the result is 2.
// Comparing the full word with NUQ_IMPL_HARDWARE would fail as soon as an interface is set.
#define NUQ_IMPL_BASETYPE(x) (0x00ff & (x))
// Keeps bits 8 to 11 in place, so the result compares directly with the NUQ_IMPL_VIA constants:
// 0x10302 gives 0x0300. Compare with equality and not with a bit test, because 0x0300 contains the
// bits of both 0x0100 and 0x0200.
#define NUQ_IMPL_VIA_MASK(x) (0x0f00 & (x))

// Both views share the same 4 bytes. Minor comes first, so on a little-endian machine Major lands
// in the high half: 1.19 reads as 0x00010013. Comparing two Version words therefore orders by
// major and then by minor.
typedef union {
    struct
    {
        // Being the first member, this is also the first value in a braced initializer: {{19, 1}}
        // means version 1.19, not 19.1.
        UINT16 Minor;
        UINT16 Major;
    };
    UINT32 Version;
} nuqVersion;

// The platform record the runtime fills for an adapter query.
typedef struct
{
    UINT16 CodeName;
    UINT16 DeviceId;
    UINT16 MediaAdapterType; // 0 unknown, 1 integrated, 2 discrete
    UINT16 reserved[13];
} nuqPlatform;

// An entry is 64 bytes: 32 for the platform, 4 for the number and 28 reserved. That is the stride
// of the array in nuqAdaptersInfo, so changing the size would misplace the entries after the
// first.
typedef struct
{
    nuqPlatform Platform;
    UINT32 Number;
    UINT32 reserved[7];
} nuqAdapterInfo;

// Holds a pointer to the entries and not the entries themselves, so copying this record leaves
// both copies sharing one array.
typedef struct
{
    nuqAdapterInfo *Adapters;
    UINT32 NumAlloc;
    UINT32 NumActual;
} nuqAdaptersInfo;

// What an adapter query asks for: a component (1 encoder, 2 decoder, 3 VPP) and its parameters.
typedef struct nuqComponentInfo nuqComponentInfo;

// The maker's PCI vendor id: only its adapters are served by the hardware runtime.
inline constexpr UINT32 NUQ_VENDOR_ID = 0x7E3D;

// --- Sessions and the records the runtime exchanges ---

typedef struct _nuqSession *nuqSession;
// Sessions and sync points are pointers to two different struct types that stay opaque here, so
// the compiler rejects one passed for the other. The callers can hold and pass them but cannot
// look inside.
typedef struct _nuqSyncp *nuqSyncPoint;
// Memory ids and handles are both plain void pointers, so the compiler does not notice when the
// two are swapped. An id is a name for a block and not its address; the bytes become reachable
// through the allocator's Lock.
typedef void *nuqMemId;
typedef void *nuqHDL;
typedef INT32 nuqPriority;
typedef INT32 nuqSkipMode;

// Character codes are stored with the first letter in the lowest byte: NV12 is 0x3231564E, which
// lies in memory as 4E 56 31 32. NUQ_FOURCC_P8 is the exception, a small plain number, so code
// that prints a format as four letters must handle it separately.
enum : UINT32
{
    NUQ_CODEC_JPEG = 0x4745504A, // "JPEG"
    NUQ_CODEC_HEVC = 0x43564548, // "HEVC"
    NUQ_FOURCC_NV12 = 0x3231564E,
    NUQ_FOURCC_RGB4 = 0x34424752,
    NUQ_FOURCC_YV12 = 0x32315659,
    NUQ_FOURCC_YUY2 = 0x32595559,
    NUQ_FOURCC_RGB3 = 0x33424752,
    NUQ_FOURCC_P8 = 41, // a linear buffer
    NUQ_FOURCC_P8_TEXTURE = 0x424D3850,
};

// Several unrelated sets of values share this enum and their numbers overlap: 0x10 is video memory
// output in an IOPattern but a decoder target in a request's Type. The compiler cannot tell them
// apart, so use the IOPATTERN names only with IOPattern and the MEMTYPE names only with a memory
// type word.
enum : UINT16
{
    NUQ_CHROMAFORMAT_YUV420 = 1,
    NUQ_PICSTRUCT_PROGRESSIVE = 1,
    NUQ_IOPATTERN_IN_VIDEO_MEMORY = 0x01,
    NUQ_IOPATTERN_IN_SYSTEM_MEMORY = 0x02,
    NUQ_MEMTYPE_DXVA2_DECODER_TARGET = 0x0010,
    NUQ_MEMTYPE_SYSTEM_MEMORY = 0x0040,
    NUQ_MEMTYPE_FROM_ENCODE = 0x0100,
    NUQ_MEMTYPE_EXTERNAL_FRAME = 0x0200,
    NUQ_IOPATTERN_OUT_VIDEO_MEMORY = 0x10,
    NUQ_IOPATTERN_OUT_SYSTEM_MEMORY = 0x20,
    NUQ_MEMTYPE_SHARED_FRAME = 0x0002, // with FROM_DECODE: one allocation serves every such request
    NUQ_MEMTYPE_VIDEO_PROCESSOR_TARGET = 0x0020,
    NUQ_MEMTYPE_FROM_DECODE = 0x0200,
    NUQ_MEMTYPE_FROM_VPPIN = 0x0400,
    NUQ_MEMTYPE_FROM_VPPOUT = 0x0800,
    // Covers the four FROM bits, 0x0100 to 0x0800, and separates who asks from what kind of memory
    // is asked for. A Type of 0x0410 masked with this gives 0x0400, VPP input; the rest, 0x0010,
    // is the decoder target kind.
    NUQ_MEMTYPE_ORIGIN_MASK = 0x0F00,
};

// This value travels beside an untyped nuqHDL in SetHandle and GetHandle and is the only thing
// that says what the pointer is. Passing a D3D11 device with value 1 compiles without complaint.
typedef enum
{
    NUQ_HANDLE_D3D9_DEVICE_MANAGER = 1,
    NUQ_HANDLE_D3D11_DEVICE = 3,
} nuqHandleType;

// The common head of the extension records. It is their first member, so a pointer to a record is
// also a pointer to its head, which lets ExtParam be one array of head pointers to records of
// different kinds. The id has to be checked before a pointer is cast back to the full record.
typedef struct
{
    UINT32 BufferId;
    UINT32 BufferSz;
} nuqExtBuffer;

// The one extension buffer the dispatcher passes on to a runtime: the threading parameters.
inline constexpr UINT32 NUQ_EXTBUFF_THREADS_PARAM = 0x50444854; // "THDP"
// Here the compiler inserts 2 bytes after NumThread to align SchedulingType at offset 12, and 2
// more at the end, for 132 bytes in all. Clear the whole record before filling it, so that neither
// the reserved words nor these gaps carry stray data.
typedef struct
{
    nuqExtBuffer Header;
    UINT16 NumThread;
    INT32 SchedulingType;
    INT32 Priority;
    UINT16 reserved[55];
} nuqExtThreadsParam;

// Extension buffers of the video processor: the algorithms to use ("DUSE"), the rotation ("ROT ") and the
// scaling ("VSCL"). The runtime rotates clockwise by the angle, then scales into the output crop.
inline constexpr UINT32 NUQ_EXTBUFF_VPP_DOUSE = MAKEFOURCC('D', 'U', 'S', 'E');
// The trailing blank is part of the id, since the code needs four characters. MAKEFOURCC puts the
// first one in the lowest byte, which gives 0x20544F52.
inline constexpr UINT32 NUQ_EXTBUFF_VPP_ROTATION = MAKEFOURCC('R', 'O', 'T', ' ');
inline constexpr UINT32 NUQ_EXTBUFF_VPP_SCALING = MAKEFOURCC('V', 'S', 'C', 'L');
// The algorithm list lies outside the record, so copying the record copies only the pointer, and
// the UINT32 array behind it must hold at least NumAlg entries. The reserved word at offset 12
// fills the gap that the pointer's 8-byte alignment would leave anyway.
typedef struct
{
    nuqExtBuffer Header; // 0
    UINT32 NumAlg;       // 8
    UINT32 reserved;     // 12
    UINT32 *AlgList;     // 16
} nuqExtVPPDoUse;
static_assert(sizeof(nuqExtVPPDoUse) == 24, "the algorithm list record is 24 bytes");
// Because rotation comes before scaling, an angle of 90 or 270 swaps the sides first: a 1920x1080
// input becomes 1080x1920 and is then fitted to the output crop. An output crop that is still
// 1920x1080 would stretch the picture.
typedef struct
{
    nuqExtBuffer Header; // 0
    UINT16 Angle;        // 8: 0, 90, 180 or 270
    UINT16 reserved[11]; // 10
} nuqExtVPPRotation;
static_assert(sizeof(nuqExtVPPRotation) == 32, "the rotation record is 32 bytes");
typedef struct
{
    nuqExtBuffer Header; // 0
    UINT16 ScalingMode;  // 8
    UINT16 reserved[11]; // 10
} nuqExtVPPScaling;
static_assert(sizeof(nuqExtVPPScaling) == 32, "the scaling record is 32 bytes");

// The records below have the runtime's own byte layouts (the field comments give the offsets); bytes named
// reserved are left zero by the caller.
typedef struct
{
    UINT32 reserved[7];   // 0
    UINT16 FrameFlags;    // 28: cleared before each frame fill
    UINT16 reserved1;     // 30
    UINT32 FourCC;        // 32
    UINT16 Width;         // 36
    UINT16 Height;        // 38
    UINT16 CropX;         // 40
    UINT16 CropY;         // 42
    UINT16 CropW;         // 44
    UINT16 CropH;         // 46
    // The rate is a fraction of two integers, so 30000 over 1001 expresses 29.97 frames per second
    // without rounding. A zero denominator has to be ruled out before dividing.
    UINT32 FrameRateExtN; // 48
    UINT32 FrameRateExtD; // 52
    UINT16 reserved2[3];  // 56
    UINT16 PicStruct;     // 62
    UINT16 ChromaFormat;  // 64
    UINT16 reserved3;     // 66
} nuqFrameInfo;
// Checks the total only: 28 + 4 + 4 + 12 + 8 + 6 + 6 = 68. Swapping two fields of equal size would
// still compile, so after an edit compare the offsets in the field comments as well.
static_assert(sizeof(nuqFrameInfo) == 68, "the runtime's frame format is 68 bytes");

// The codec block of the settings record; the offsets are those inside nuqVideoParam.
typedef struct
{
    UINT32 reserved[8];     // 16
    nuqFrameInfo FrameInfo; // 48
    UINT32 CodecId;         // 116
    UINT16 CodecProfile;    // 120
    UINT16 CodecLevel;      // 122
    UINT16 TargetUsage;     // 124
    UINT16 Interleaved;     // 126
    UINT16 Quality;         // 128: JPEG quality 1 to 100
    UINT16 RestartInterval; // 130
    UINT32 reserved1[2];    // 132
    // Only 16 bits wide, so the largest size it can express is 65535 units. Widen it before
    // multiplying up to bytes, and store the product in a 32-bit or larger type.
    UINT16 BufferSizeInKB;  // 140: the coded buffer the component needs
    UINT16 reserved2[21];   // 142
} nuqInfoMFX;

// The VPP block: input and output frame formats.
typedef struct
{
    UINT32 reserved[8]; // 16
    nuqFrameInfo In;    // 48
    nuqFrameInfo Out;   // 116
} nuqInfoVPP;
// The union in nuqVideoParam takes the size of its larger member. If one block grew, Protected,
// IOPattern and ExtParam would move away from offsets 184, 186 and 192.
static_assert(sizeof(nuqInfoMFX) == 168 && sizeof(nuqInfoVPP) == 168, "codec and VPP blocks share 168 bytes");

// One record serves the encoder, decoder and VPP entries, and nothing in it says which union
// member is in use; that follows from the entry it is passed to. Clear the whole record when
// switching between the two uses, or codec fields such as CodecId at 116 would be read as part of
// the VPP output format.
typedef struct
{
    UINT32 AllocId;     // 0
    UINT32 reserved[2]; // 4
    UINT16 reserved1;   // 12
    UINT16 AsyncDepth;  // 14
    union {
        nuqInfoMFX mfx; // 16
        nuqInfoVPP vpp;
    };
    UINT16 Protected;        // 184
    UINT16 IOPattern;        // 186
    UINT32 reserved2;        // 188
    // Points to an array of NumExtParam pointers and not to an array of records. The record holds
    // only the address, so a copied nuqVideoParam still refers to the first one's array and
    // extension records.
    nuqExtBuffer **ExtParam; // 192
    UINT16 NumExtParam;      // 200
    UINT16 reserved3[3];     // 202
} nuqVideoParam;
static_assert(sizeof(nuqVideoParam) == 208, "the runtime's settings record is 208 bytes");

// A frame's access block: plane pointers and pitch while it is locked.
typedef struct
{
    UINT64 reserved[4]; // 0
    UINT64 TimeStamp;   // 32
    UINT32 FrameOrder;  // 40
    UINT16 Locked;      // 44: not 0 while the runtime uses the frame
    // Rows are this far apart, which may be more than the width. In a contiguous NV12 frame with a
    // pitch of 2048 and a height of 1088, the UV plane starts 2048 * 1088 = 2228224 bytes after Y.
    // With 16 bits the limit is 65535, so a row of 4-byte pixels can hold at most 16383 of them.
    UINT16 Pitch;       // 46
    // The names in each union are aliases for one pointer: Y with R, then UV with U and G, then V
    // with B. Setting one of them replaces the others, so Info.FourCC decides which names are
    // meaningful.
    union {
        BYTE *Y; // 48
        BYTE *R;
    };
    union {
        BYTE *UV; // 56: interleaved UV for NV12
        BYTE *U;
        BYTE *G;
    };
    union {
        BYTE *V; // 64
        BYTE *B;
    };
    BYTE *A;          // 72
    nuqMemId MemId;   // 80
    UINT16 Corrupted; // 88
    UINT16 DataFlag;  // 90
    UINT32 reserved1; // 92
} nuqFrameData;
static_assert(sizeof(nuqFrameData) == 96, "the runtime's access block is 96 bytes");

// Joins a frame's format with its access block. A caller that cycles through a pool may refill
// only a surface whose Data.Locked is 0, since otherwise the runtime is still using that picture.
// The reserved word at 84 brings Data to 88, a multiple of 8 as its 64-bit members need.
typedef struct
{
    UINT32 reserved[4]; // 0
    nuqFrameInfo Info;  // 16
    UINT32 reserved1;   // 84
    nuqFrameData Data;  // 88
} nuqFrameSurface1;
static_assert(sizeof(nuqFrameSurface1) == 184, "the runtime's frame surface is 184 bytes");

// Describes a buffer that lives elsewhere: Data is only a pointer to it. Offset, length and
// capacity are 32-bit, so adding an offset to a length can wrap; widen to 64 bits before comparing
// the sum with MaxLength.
typedef struct
{
    UINT32 reserved[6];  // 0
    UINT64 TimeStamp;    // 24
    UINT16 FrameType;    // 32
    UINT16 DataFlag;     // 34
    UINT32 reserved1;    // 36
    BYTE *Data;          // 40
    UINT32 DataOffset;   // 48
    UINT32 DataLength;   // 52
    UINT32 MaxLength;    // 56
    UINT32 reserved2[3]; // 60
} nuqBitstream;
static_assert(sizeof(nuqBitstream) == 72, "the runtime's bitstream record is 72 bytes");

typedef struct
{
    UINT16 FrameType;
    UINT16 NumExtParam;
    nuqExtBuffer **ExtParam;
} nuqEncodeCtrl;

// Has no 8-byte member, so its alignment is 4 and requests in an array follow each other every 92
// bytes without padding. Type holds the NUQ_MEMTYPE bits, with the origin under
// NUQ_MEMTYPE_ORIGIN_MASK.
typedef struct
{
    UINT32 AllocId;           // 0
    UINT32 reserved[3];       // 4
    nuqFrameInfo Info;        // 16
    UINT16 Type;              // 84
    UINT16 NumFrameMin;       // 86
    UINT16 NumFrameSuggested; // 88
    UINT16 reserved1;         // 90
} nuqFrameAllocRequest;
static_assert(sizeof(nuqFrameAllocRequest) == 92, "the runtime's frame request is 92 bytes");

// mids points to an array of ids, with NumFrameActual giving their number. The same record type
// goes to the allocator's Alloc and Free, so Free can find the set again from the ids.
typedef struct
{
    UINT32 AllocId;        // 0
    UINT32 reserved[3];    // 4
    nuqMemId *mids;        // 16
    UINT16 NumFrameActual; // 24
    UINT16 reserved1[3];   // 26
} nuqFrameAllocResponse;
static_assert(sizeof(nuqFrameAllocResponse) == 32, "the runtime's frame set is 32 bytes");

// The caller's frame allocator: the runtime takes frames it does not hold mapped through this table.
typedef struct
{
    UINT32 reserved[4];
    void *pthis;
    nuqStatus (*Alloc)(void *pthis, nuqFrameAllocRequest *request, nuqFrameAllocResponse *response);
    nuqStatus (*Lock)(void *pthis, nuqMemId mid, nuqFrameData *ptr);
    nuqStatus (*Unlock)(void *pthis, nuqMemId mid, nuqFrameData *ptr);
    nuqStatus (*GetHDL)(void *pthis, nuqMemId mid, nuqHDL *handle);
    nuqStatus (*Free)(void *pthis, nuqFrameAllocResponse *response);
} nuqFrameAllocator;

// The caller's buffer allocator: blocks addressed by memory ids, mapped on Lock.
typedef struct
{
    UINT32 reserved[4];
    void *pthis;
    nuqStatus (*Alloc)(void *pthis, UINT32 nbytes, UINT16 type, nuqMemId *mid);
    nuqStatus (*Lock)(void *pthis, nuqMemId mid, BYTE **ptr);
    nuqStatus (*Unlock)(void *pthis, nuqMemId mid);
    nuqStatus (*Free)(void *pthis, nuqMemId mid);
} nuqBufferAllocator;

// NumBit is aligned to 8, so 4 bytes of padding follow NumFrame and the record takes 56 bytes in
// all, including 4 at the end.
typedef struct
{
    UINT32 NumFrame;
    UINT64 NumBit;
    UINT32 NumCachedFrame;
    UINT32 reserved[8];
} nuqEncodeStat;

// Settings of NuqInitEx (80 bytes).
typedef struct
{
    nuqIMPL Implementation;
    nuqVersion Version;
    UINT16 ExternalThreads;
    UINT16 reserved0[3];
    nuqExtBuffer **ExtParam;
    UINT16 NumExtParam;
    UINT16 reserved[27];
} nuqInitSettings;
static_assert(sizeof(nuqInitSettings) == 80, "runtime settings are 80 bytes");

// --- Entry points ---
//
// Each row: X(name, minimum major, minimum minor, parameter list, argument list after the session). The row's
// position is the entry's slot in the dispatcher's call table.
#define NUQ_VIDEO_ENTRIES(X)                                                                                           \
    X(NuqInit, 1, 0, (nuqIMPL impl, nuqVersion * ver, nuqSession * session), (ver, session))                           \
    X(NuqClose, 1, 0, (nuqSession session), ())                                                                        \
    X(NuqQueryIMPL, 1, 0, (nuqSession session, nuqIMPL * impl), (impl))                                                \
    X(NuqQueryVersion, 1, 0, (nuqSession session, nuqVersion * version), (version))                                    \
    X(NuqJoinSession, 1, 1, (nuqSession session, nuqSession child), (child))                                           \
    X(NuqDisjoinSession, 1, 1, (nuqSession session), ())                                                               \
    X(NuqCloneSession, 1, 1, (nuqSession session, nuqSession * clone), (clone))                                        \
    X(NuqSetPriority, 1, 1, (nuqSession session, nuqPriority priority), (priority))                                    \
    X(NuqGetPriority, 1, 1, (nuqSession session, nuqPriority * priority), (priority))                                  \
    X(NuqInitEx, 14, 1, (nuqInitSettings par, nuqSession * session), (session))                                        \
    X(NuqVideoCORE_SetBufferAllocator, 1, 0, (nuqSession session, nuqBufferAllocator * allocator), (allocator))        \
    X(NuqVideoCORE_SetFrameAllocator, 1, 0, (nuqSession session, nuqFrameAllocator * allocator), (allocator))          \
    X(NuqVideoCORE_SetHandle, 1, 0, (nuqSession session, nuqHandleType type, nuqHDL hdl), (type, hdl))                 \
    X(NuqVideoCORE_GetHandle, 1, 0, (nuqSession session, nuqHandleType type, nuqHDL * hdl), (type, hdl))               \
    X(NuqVideoCORE_SyncOperation, 1, 0, (nuqSession session, nuqSyncPoint syncp, UINT32 wait), (syncp, wait))          \
    X(NuqVideoENCODE_Query, 1, 0, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))            \
    X(NuqVideoENCODE_QueryIOSurf, 1, 0, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),     \
      (par, request))                                                                                                  \
    X(NuqVideoENCODE_Init, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                     \
    X(NuqVideoENCODE_Reset, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                    \
    X(NuqVideoENCODE_Close, 1, 0, (nuqSession session), ())                                                            \
    X(NuqVideoENCODE_GetVideoParam, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                            \
    X(NuqVideoENCODE_GetEncodeStat, 1, 0, (nuqSession session, nuqEncodeStat * stat), (stat))                          \
    X(NuqVideoENCODE_EncodeFrameAsync, 1, 0,                                                                           \
      (nuqSession session, nuqEncodeCtrl * ctrl, nuqFrameSurface1 * surface, nuqBitstream * bs, nuqSyncPoint * syncp), \
      (ctrl, surface, bs, syncp))                                                                                      \
    X(NuqVideoDECODE_Query, 1, 0, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))            \
    X(NuqVideoDECODE_DecodeHeader, 1, 0, (nuqSession session, nuqBitstream * bs, nuqVideoParam * par), (bs, par))      \
    X(NuqVideoDECODE_QueryIOSurf, 1, 0, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),     \
      (par, request))                                                                                                  \
    X(NuqVideoDECODE_Init, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                     \
    X(NuqVideoDECODE_Reset, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                    \
    X(NuqVideoDECODE_Close, 1, 0, (nuqSession session), ())                                                            \
    X(NuqVideoDECODE_GetVideoParam, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                            \
    X(NuqVideoDECODE_GetDecodeStat, 1, 0, (nuqSession session, void *stat), (stat))                                    \
    X(NuqVideoDECODE_SetSkipMode, 1, 0, (nuqSession session, nuqSkipMode mode), (mode))                                \
    X(NuqVideoDECODE_GetPayload, 1, 0, (nuqSession session, UINT64 * ts, void *payload), (ts, payload))                \
    X(NuqVideoDECODE_DecodeFrameAsync, 1, 0,                                                                           \
      (nuqSession session, nuqBitstream * bs, nuqFrameSurface1 * work, nuqFrameSurface1 * *out, nuqSyncPoint * syncp), \
      (bs, work, out, syncp))                                                                                          \
    X(NuqVideoVPP_Query, 1, 0, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))               \
    X(NuqVideoVPP_QueryIOSurf, 1, 0, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),        \
      (par, request))                                                                                                  \
    X(NuqVideoVPP_Init, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                        \
    X(NuqVideoVPP_Reset, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                                       \
    X(NuqVideoVPP_Close, 1, 0, (nuqSession session), ())                                                               \
    X(NuqVideoVPP_GetVideoParam, 1, 0, (nuqSession session, nuqVideoParam * par), (par))                               \
    X(NuqVideoVPP_GetVPPStat, 1, 0, (nuqSession session, void *stat), (stat))                                          \
    X(NuqVideoVPP_RunFrameVPPAsync, 1, 0,                                                                              \
      (nuqSession session, nuqFrameSurface1 * in, nuqFrameSurface1 * out, void *aux, nuqSyncPoint *syncp),             \
      (in, out, aux, syncp))                                                                                           \
    X(NuqVideoUSER_Register, 1, 1, (nuqSession session, UINT32 type, const void *plugin), (type, plugin))              \
    X(NuqVideoUSER_Unregister, 1, 1, (nuqSession session, UINT32 type), (type))                                        \
    X(NuqVideoUSER_ProcessFrameAsync, 1, 1,                                                                            \
      (nuqSession session, void *const *in, UINT32 in_num, void *const *out, UINT32 out_num, nuqSyncPoint *syncp),     \
      (in, in_num, out, out_num, syncp))                                                                               \
    X(NuqVideoENC_Query, 1, 10, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))              \
    X(NuqVideoENC_QueryIOSurf, 1, 10, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),       \
      (par, request))                                                                                                  \
    X(NuqVideoENC_Init, 1, 10, (nuqSession session, nuqVideoParam * par), (par))                                       \
    X(NuqVideoENC_Reset, 1, 10, (nuqSession session, nuqVideoParam * par), (par))                                      \
    X(NuqVideoENC_Close, 1, 10, (nuqSession session), ())                                                              \
    X(NuqVideoENC_ProcessFrameAsync, 1, 10, (nuqSession session, void *in, void *out, nuqSyncPoint *syncp),            \
      (in, out, syncp))                                                                                                \
    X(NuqVideoVPP_RunFrameVPPAsyncEx, 1, 10,                                                                           \
      (nuqSession session, nuqFrameSurface1 * in, nuqFrameSurface1 * work, nuqFrameSurface1 * *out,                    \
       nuqSyncPoint * syncp),                                                                                          \
      (in, work, out, syncp))                                                                                          \
    X(NuqVideoPAK_Query, 1, 13, (nuqSession session, nuqVideoParam * in, nuqVideoParam * out), (in, out))              \
    X(NuqVideoPAK_QueryIOSurf, 1, 13, (nuqSession session, nuqVideoParam * par, nuqFrameAllocRequest * request),       \
      (par, request))                                                                                                  \
    X(NuqVideoPAK_Init, 1, 13, (nuqSession session, nuqVideoParam * par), (par))                                       \
    X(NuqVideoPAK_Reset, 1, 13, (nuqSession session, nuqVideoParam * par), (par))                                      \
    X(NuqVideoPAK_Close, 1, 13, (nuqSession session), ())                                                              \
    X(NuqVideoPAK_ProcessFrameAsync, 1, 13, (nuqSession session, void *in, void *out, nuqSyncPoint *syncp),            \
      (in, out, syncp))                                                                                                \
    X(NuqDoWork, 1, 14, (nuqSession session), ())                                                                      \
    X(NuqVideoENC_GetVideoParam, 1, 19, (nuqSession session, nuqVideoParam * par), (par))                              \
    X(NuqVideoPAK_GetVideoParam, 1, 19, (nuqSession session, nuqVideoParam * par), (par))                              \
    X(NuqVideoCORE_QueryPlatform, 1, 19, (nuqSession session, nuqPlatform * platform), (platform))                     \
    X(NuqVideoUSER_GetPlugin, 1, 19, (nuqSession session, UINT32 type, void **plugin), (type, plugin))

// These nine rows repeat the first nine of the video list in the same order, so slots 0 to 8 mean
// the same call in both tables. They are listed separately because the audio side asks for at
// least version 1.8, where the video rows ask for 1.0 or 1.1.
#define NUQ_AUDIO_SHARED_ENTRIES(X)                                                                                    \
    X(NuqInit, 1, 8, (nuqIMPL impl, nuqVersion * ver, nuqSession * session), (ver, session))                           \
    X(NuqClose, 1, 8, (nuqSession session), ())                                                                        \
    X(NuqQueryIMPL, 1, 8, (nuqSession session, nuqIMPL * impl), (impl))                                                \
    X(NuqQueryVersion, 1, 8, (nuqSession session, nuqVersion * version), (version))                                    \
    X(NuqJoinSession, 1, 8, (nuqSession session, nuqSession child), (child))                                           \
    X(NuqDisjoinSession, 1, 8, (nuqSession session), ())                                                               \
    X(NuqCloneSession, 1, 8, (nuqSession session, nuqSession * clone), (clone))                                        \
    X(NuqSetPriority, 1, 8, (nuqSession session, nuqPriority priority), (priority))                                    \
    X(NuqGetPriority, 1, 8, (nuqSession session, nuqPriority * priority), (priority))

// Continues at slot 9, where the video table has NuqInitEx instead, so a slot number beyond 8 is
// only meaningful together with its table. Most parameters are untyped pointers, and the compiler
// cannot check which record is passed.
#define NUQ_AUDIO_OWN_ENTRIES(X)                                                                                       \
    X(NuqAudioCORE_SyncOperation, 1, 8, (nuqSession session, nuqSyncPoint syncp, UINT32 wait), (syncp, wait))          \
    X(NuqAudioENCODE_Query, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                      \
    X(NuqAudioENCODE_QueryIOSize, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                \
    X(NuqAudioENCODE_Init, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                       \
    X(NuqAudioENCODE_Reset, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                      \
    X(NuqAudioENCODE_Close, 1, 8, (nuqSession session), ())                                                            \
    X(NuqAudioENCODE_GetAudioParam, 1, 8, (nuqSession session, void *a, void *b), (a, b))                              \
    X(NuqAudioENCODE_EncodeFrameAsync, 1, 8, (nuqSession session, void *frame, void *buffer, nuqSyncPoint *syncp),     \
      (frame, buffer, syncp))                                                                                          \
    X(NuqAudioDECODE_Query, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                      \
    X(NuqAudioDECODE_DecodeHeader, 1, 8, (nuqSession session, void *a, void *b), (a, b))                               \
    X(NuqAudioDECODE_Init, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                       \
    X(NuqAudioDECODE_Reset, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                      \
    X(NuqAudioDECODE_Close, 1, 8, (nuqSession session), ())                                                            \
    X(NuqAudioDECODE_QueryIOSize, 1, 8, (nuqSession session, void *a, void *b), (a, b))                                \
    X(NuqAudioDECODE_GetAudioParam, 1, 8, (nuqSession session, void *a, void *b), (a, b))                              \
    X(NuqAudioDECODE_DecodeFrameAsync, 1, 8, (nuqSession session, void *bs, void *frame, nuqSyncPoint *syncp),         \
      (bs, frame, syncp))                                                                                              \
    X(NuqAudioUSER_Register, 1, 9, (nuqSession session, UINT32 type, const void *plugin), (type, plugin))              \
    X(NuqAudioUSER_Unregister, 1, 9, (nuqSession session, UINT32 type), (type))                                        \
    X(NuqAudioUSER_ProcessFrameAsync, 1, 9,                                                                            \
      (nuqSession session, void *const *in, UINT32 in_num, void *const *out, UINT32 out_num, nuqSyncPoint *syncp),     \
      (in, in_num, out, out_num, syncp))

#define NUQ_AUDIO_ENTRIES(X) NUQ_AUDIO_SHARED_ENTRIES(X) NUQ_AUDIO_OWN_ENTRIES(X)

// Written by hand and not derived from the list, so it has to change with the rows. A new row
// belongs at the end: one put in the middle would shift the slots of all the rows after it.
inline constexpr UINT32 NUQ_VIDEO_ENTRY_COUNT = 63;
// The sum of the 9 shared rows and the 19 audio rows.
inline constexpr UINT32 NUQ_AUDIO_ENTRY_COUNT = 28;

// The runtime library's entry points (the dispatcher offers the same names with the same signatures).
#define NUQ_DECLARE_ENTRY_TYPE(name, major, minor, params, args) typedef nuqStatus(*PFN_##name) params;
// Turns each row into a pointer type; the NuqClose row becomes typedef nuqStatus(*PFN_NuqClose)
// (nuqSession session). The parameter list carries its own parentheses, so its commas do not split
// the macro argument. The audio types get the prefix PFN_AUDIO_, which keeps the nine names found
// in both lists apart.
NUQ_VIDEO_ENTRIES(NUQ_DECLARE_ENTRY_TYPE)
#define NUQ_DECLARE_AUDIO_ENTRY_TYPE(name, major, minor, params, args) typedef nuqStatus(*PFN_AUDIO_##name) params;
NUQ_AUDIO_ENTRIES(NUQ_DECLARE_AUDIO_ENTRY_TYPE)
#undef NUQ_DECLARE_ENTRY_TYPE
#undef NUQ_DECLARE_AUDIO_ENTRY_TYPE

// --- Plug-ins ---

typedef struct
{
    BYTE Data[16];
} nuqPluginUID;

// What a plug-in reports of itself (64 bytes).
typedef struct
{
    UINT32 reserved[6];
    UINT16 reserved2;
    UINT16 PluginVersion;
    nuqVersion APIVersion;
    nuqPluginUID PluginUID;
    UINT32 Type; // 1 to 4 video kinds, 5 and 6 audio kinds
    UINT32 CodecId;
    UINT32 ThreadPolicy;
    UINT32 MaxThreadNum;
} nuqPluginParams;
static_assert(sizeof(nuqPluginParams) == 64, "plug-in parameters are 64 bytes");

typedef nuqStatus (*nuqPluginCallback)(void *context, void *a, void *b);

// The table a plug-in's "CreatePlugin" fills (128 bytes).
typedef struct
{
    void *pthis;
    nuqStatus (*PluginInit)(void *pthis, void *core);
    nuqStatus (*PluginClose)(void *pthis);
    nuqStatus (*GetPluginParam)(void *pthis, nuqPluginParams *par);
    // Hands out a task through its last argument. Execute and FreeResources take that same
    // pointer, which ties the three calls for one piece of work together; FreeResources also
    // receives a status.
    nuqStatus (*Submit)(void *pthis, const void *const *in, UINT32 in_num, const void *const *out, UINT32 out_num,
                        void **task);
    nuqStatus (*Execute)(void *pthis, void *task, UINT32 uid_p, UINT32 uid_a);
    nuqStatus (*FreeResources)(void *pthis, void *task, nuqStatus sts);
    // A pointer to a separate table of 13 callbacks, not the callbacks themselves, so it must be
    // checked for null before an entry is read.
    nuqPluginCallback *Codec; // entries 0 to 12
    void *reserved[8];
} nuqPlugin;
static_assert(sizeof(nuqPlugin) == 128, "the plug-in table is 128 bytes");

// The id is passed by value as 16 bytes, while the table is caller memory that the plug-in writes
// into. Check the returned status before calling through the table.
typedef nuqStatus (*PFN_CreatePlugin)(nuqPluginUID uid, nuqPlugin *plugin);

// Defined this late because it embeds a complete nuqVideoParam; the earlier declaration is enough
// for pointers to it. The reserved word brings Requirements to offset 8, and the whole record is
// 216 bytes.
struct nuqComponentInfo
{
    UINT32 Type;
    UINT32 reserved;
    nuqVideoParam Requirements;
};
