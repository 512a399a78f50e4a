// What the file, run-time and security parts of the stand-in share.
#pragma once

#include <platform/types.h>

#include <string>

// Keeps the descriptor a folder was created with (null: the folder has none of its own).
void OrvexFolderCreated(const std::string &hostPath, const void *securityDescriptor);
// The file handle's host descriptor, or -1.
int OrvexFileDescriptorOf(HANDLE file);
