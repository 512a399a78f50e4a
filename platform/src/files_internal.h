// What the file, run-time and security parts of the stand-in share.
#pragma once

#include <platform/types.h>

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Calls visit(name) for each entry of the host folder dir ("." and ".." among them) until it answers false; false
// when the folder cannot be opened. The entries come through a buffer on the caller's stack: opendir takes a 32 kB
// block of the heap for each folder read, and a folder searched on every stream set-up (a library's, a plug-in
// folder) would have each thread that searches it keep such a block's pages in its arena.
template <class Visit> bool OrvexForEachDirEntry(const std::string &dir, Visit &&visit)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    alignas(dirent64) char buffer[4096];
    for (bool more = true; more;)
    {
        const ssize_t n = ::getdents64(fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n && more;)
        {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            if (entry->d_reclen == 0)
            {
                more = false;
                break;
            }
            more = visit(static_cast<const char *>(entry->d_name));
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    return true;
}

// Keeps the descriptor a folder was created with (null: the folder has none of its own).
void OrvexFolderCreated(const std::string &hostPath, const void *securityDescriptor);
// The file handle's host descriptor, or -1.
int OrvexFileDescriptorOf(HANDLE file);
// The run time's descriptor took over the file of the handle (_open_osfhandle): its handle keeps that access.
void OrvexFileDescriptorAdopted(int descriptor, HANDLE file);
// The handle of a descriptor the run time adopted (_get_osfhandle), owned by the descriptor; INVALID_HANDLE_VALUE
// for a descriptor that is not one or no longer holds the adopted file.
HANDLE OrvexDescriptorHandle(int descriptor);
