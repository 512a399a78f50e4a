// File helpers of the debug dumps: folder chains for a file path and whole-buffer writes.
#pragma once

#include <platform/types.h>

// Makes sure the folder that holds the file exists, creating missing parents first. False for a null path, a
// path of 256 characters or more, a path without a backslash, or a folder that cannot be made.
bool CreateDirectoryTreeA(const char *path);
bool CreateDirectoryTreeW(const WCHAR *path);

// Writes the data to a new (or truncated) file; a failed write leaves no file behind. E_POINTER for a null name
// or data or a zero size; open and write failures give HRESULT_FROM_WIN32 of the system error.
HRESULT DumpBufferToFile(const WCHAR *fileName, const void *data, DWORD size);
// As DumpBufferToFile, answering E_INVALIDARG for bad arguments and writing no success trace.
HRESULT SaveBufferToFile(const WCHAR *fileName, const void *data, DWORD size);
