// What the file, run-time and security parts of the stand-in share.
#pragma once

#include <platform/types.h>

#include <string>

// The stand-in's record of the descriptor a folder was created with (null forgets it).
void OrvexFolderCreated(const std::string &hostPath, const void *securityDescriptor);
// The file handle's host descriptor, or -1.
int OrvexFileDescriptorOf(HANDLE file);
