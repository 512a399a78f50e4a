// The file faults of the stand-in's readers (CreateFile and the C runtime's fopen).
#pragma once

#include <string>

namespace orvex::fault
{
// For a file opened for reading only: -1 with errno ENOENT when a missing-file fault hits it, a descriptor over the
// first half of its bytes when a truncated-file fault does, over its bytes with those from the middle on inverted
// when a changed-file fault does, else -2 (open the file as usual).
int OpenForRead(const std::string &hostPath);
} // namespace orvex::fault
