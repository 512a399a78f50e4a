// File helpers of the debug dumps: folder chains for a file path and whole-buffer writes.
#pragma once

#include <platform/types.h>

// Makes sure the folder that holds the file exists, creating missing parents first, each with the service
// descriptor (cipr/ka_cipr_dumpfile.h). False for a null path, a path of 256 characters or more, a path without a
// separator, a folder on the way that is a link, or a folder that cannot be made.
bool CreateDirectoryTreeA(const char *path);
bool CreateDirectoryTreeW(const WCHAR *path);

// Writes the data to a new file at the very path named; a file or link already at the name, or a linked folder
// on the way, is refused with HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) and nothing is written. A failed write
// leaves no file behind. E_POINTER for a null name or data or a zero size.
HRESULT DumpBufferToFile(const WCHAR *fileName, const void *data, DWORD size);
// As DumpBufferToFile, answering E_INVALIDARG for bad arguments and writing no success trace.
HRESULT SaveBufferToFile(const WCHAR *fileName, const void *data, DWORD size);
