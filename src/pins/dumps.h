// Debug dumps of the pins and the 3A side: switches, the dump root, recorded HDR sources, kernel-set files and
// the camera libraries' log routing.
#pragma once

#include <platform/types.h>

#include <map>

// The dump root, before expansion.
inline constexpr char DUMP_ROOT[] = "%ProgramData%\\Orvex\\Camera";

// Dump kinds 0 to 9; kind 8 has no switch.
enum : UINT32
{
    DUMP_PREVIEW = 0,
    DUMP_VIDEO = 1,
    DUMP_STILL = 2,
    DUMP_THUMBNAIL = 3,
    DUMP_HDR = 4,
    DUMP_BRACKETING = 5,
    DUMP_ULOD = 6,
    DUMP_ULL = 7,
    DUMP_ALL = 9,
};

// The value of the kind's switch in the settings table; 0 without a switch or a loaded value.
INT32 IsDumpEnabled(UINT32 kind);

// The expanded dump root (at most 260 characters); false when it cannot be expanded.
bool ExpandDumpRoot(char (&root)[MAX_PATH]);

// Reads recorded HDR source frame `index` ("<root>\Debug\HdrSrc<index>.nv12") into the buffer: 1 only with the
// HDR dump switch on and a file of exactly `size` bytes, else 0 and the buffer untouched.
INT32 LoadHdrSource(INT32 index, INT32 size, void *buffer);

// Reads "identifier, first, second" lines (empty and "#" lines skipped) into the maps, the first line of an
// identifier winning. False for a malformed line (the entries before it stay); a missing file changes nothing and
// gives true.
bool ReadKernelSetFile(const char *fileName, std::map<UINT32, UINT32> &first, std::map<UINT32, UINT32> &second);

// Loads the library log mask ("CCALogLevel") and routes the camera libraries' log lines into the trace.
HRESULT InitLibraryLogging();
// The mask InitLibraryLogging loaded.
UINT32 GetLibraryLogMask();
