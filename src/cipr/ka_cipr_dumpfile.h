// Debug dump files, written by a privileged service into a folder local users can reach: folders are made with
// the descriptor that gives the service and the administrators alone their rights, and a dump is written only
// to a file the writer made itself at the very path it named (no file, link or linked folder a local user put
// in the way).
#pragma once

#include <cstdio>

// The rights of a dump or configuration folder: protected, full access for the system, the local service the
// camera service runs as, and the administrators.
extern const wchar_t KA_CIPR_SERVICE_FOLDER_SDDL[];

// The camera data folder "%ProgramData%\Orvex\Camera" expanded, and its "dump" folder; empty when the
// variable cannot be expanded.
const char *ka_cipr_camera_data_folder();
const char *ka_cipr_dump_folder();

// Makes the missing folders that hold the file (parents first), each with the service descriptor. False for a
// null path, one of 256 characters or more, one without a separator, a folder on the way that is a link, or a
// folder that cannot be made.
bool ka_cipr_create_file_folders(const char *file_path);
// True when the folder exists, is no link and carries the service descriptor.
bool ka_cipr_folder_is_guarded(const char *folder);

// A dump file opened for writing in binary; null (and an error line) when the name is taken by a file or a link,
// or when the file made does not lie at the named path. Append opens an existing file of the writer's own at
// that path, under the same checks, and makes it when missing.
FILE *ka_cipr_dump_open(const char *path, bool append);
