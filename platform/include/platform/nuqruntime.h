// The graphics driver's media runtime ("libnuqhw64.dll", "libnuqsw64.dll"), loaded at run time by the
// system's dispatcher: its status values, version and implementation words and the records it exchanges.
#pragma once

#include <platform/types.h>

typedef INT32 nuqStatus;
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
#define NUQ_IMPL_BASETYPE(x) (0x00ff & (x))
#define NUQ_IMPL_VIA_MASK(x) (0x0f00 & (x))

typedef union {
    struct
    {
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

typedef struct
{
    nuqPlatform Platform;
    UINT32 Number;
    UINT32 reserved[7];
} nuqAdapterInfo;

typedef struct
{
    nuqAdapterInfo *Adapters;
    UINT32 NumAlloc;
    UINT32 NumActual;
} nuqAdaptersInfo;

// The maker's PCI vendor id: only its adapters are served by the hardware runtime.
inline constexpr UINT32 NUQ_VENDOR_ID = 0x7E3D;
