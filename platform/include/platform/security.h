// Security descriptors of the platform stand-in, in their text form (SDDL) only: a descriptor is made from its
// text, kept with the folder created with it (files.h CreateDirectory) and read back as text. No right is
// enforced; the stand-in keeps what Windows would keep so that callers and tests can check it.
#pragma once

#include <platform/types.h>

#define SDDL_REVISION_1 1u
#define OWNER_SECURITY_INFORMATION 0x00000001u
#define GROUP_SECURITY_INFORMATION 0x00000002u
#define DACL_SECURITY_INFORMATION 0x00000004u
#define SACL_SECURITY_INFORMATION 0x00000008u

typedef void *PSECURITY_DESCRIPTOR;
typedef void *HLOCAL;

// A descriptor made from its text, freed with LocalFree. FALSE with ERROR_INVALID_PARAMETER for null text, a
// text that is not "O:", "G:", "D:" or "S:" parts, or another revision.
extern "C" ORVEX_PLATFORM_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(
    LPCWSTR text, DWORD revision, PSECURITY_DESCRIPTOR *descriptor, PULONG size);
// The descriptor's text, freed with LocalFree: the parts the information bits name ("O:", "G:", "D:", "S:", in this
// order) that the descriptor holds.
extern "C" ORVEX_PLATFORM_API BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR descriptor,
                                                                                        DWORD revision,
                                                                                        DWORD information, LPWSTR *text,
                                                                                        PULONG length);
// The descriptor kept with a folder, with the parts the information bits ask for: ERROR_INSUFFICIENT_BUFFER with the
// size needed when the buffer is too small; a missing path ERROR_FILE_NOT_FOUND. A folder created without a
// descriptor answers the inherited access list "D:AI" (no rights of its own). The owner is the one the descriptor
// named, else the folder's host owner: the host user running the process (or root) is the system account the
// service runs as, "SY"; any other host user a local user "S-1-5-21-0-0-0-<uid>".
extern "C" ORVEX_PLATFORM_API BOOL GetFileSecurityW(LPCWSTR path, DWORD information, PSECURITY_DESCRIPTOR descriptor,
                                                    DWORD length, LPDWORD needed);
// Replaces the descriptor kept with a folder by the parts of the given one that the information bits name (the
// parts not named stay). FALSE with ERROR_FILE_NOT_FOUND for a missing path, ERROR_INVALID_SECURITY_DESCR for a
// pointer that is not a descriptor.
extern "C" ORVEX_PLATFORM_API BOOL SetFileSecurityW(LPCWSTR path, DWORD information, PSECURITY_DESCRIPTOR descriptor);
extern "C" ORVEX_PLATFORM_API HLOCAL LocalFree(HLOCAL memory);
