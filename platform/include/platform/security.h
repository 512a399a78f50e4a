// Security descriptors of the platform stand-in, in their text form (SDDL) only: a descriptor is made from its
// text, kept with the folder created with it (files.h CreateDirectory) and read back as text. No right is
// enforced; the stand-in keeps what Windows would keep so that callers and tests can check it.
#pragma once

#include <platform/types.h>

#define SDDL_REVISION_1 1u
#define OWNER_SECURITY_INFORMATION 0x00000001u
#define GROUP_SECURITY_INFORMATION 0x00000002u
#define DACL_SECURITY_INFORMATION 0x00000004u

typedef void *PSECURITY_DESCRIPTOR;
typedef void *HLOCAL;

// A descriptor made from its text, freed with LocalFree. FALSE with ERROR_INVALID_PARAMETER for null text, a
// text that is not "O:", "G:", "D:" or "S:" parts, or another revision.
extern "C" ORVEX_PLATFORM_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(
    LPCWSTR text, DWORD revision, PSECURITY_DESCRIPTOR *descriptor, PULONG size);
// The descriptor's text, freed with LocalFree.
extern "C" ORVEX_PLATFORM_API BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR descriptor,
                                                                                        DWORD revision,
                                                                                        DWORD information, LPWSTR *text,
                                                                                        PULONG length);
// The descriptor kept with a folder: ERROR_INSUFFICIENT_BUFFER with the size needed when the buffer is too small;
// a folder created without one answers the inherited descriptor "D:AI" (no rights of its own); a missing path
// ERROR_FILE_NOT_FOUND.
extern "C" ORVEX_PLATFORM_API BOOL GetFileSecurityW(LPCWSTR path, DWORD information, PSECURITY_DESCRIPTOR descriptor,
                                                    DWORD length, LPDWORD needed);
extern "C" ORVEX_PLATFORM_API HLOCAL LocalFree(HLOCAL memory);
