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
// null path, one of 256 characters or more, one without a separator, a folder on the way that is a link, an
// existing folder of the camera data tree that is not trusted (below), or a folder that cannot be made.
bool ka_cipr_create_file_folders(const char *file_path);
// True when the folder exists, is no link, carries the service descriptor and is owned by the system or the
// administrators (an owner can always change the rights of what it owns).
bool ka_cipr_folder_is_guarded(const char *folder);
// True when the service may write its dumps to the folder and read files from it. A folder of the camera data tree
// (the folder above the camera data folder and everything below it) must be guarded, and so must each folder above
// it up to the top of the tree: a local user who made any of them first could read or replace what lies below. A
// folder found guarded is remembered for the process; a refusal is traced. Folders outside the tree answer true:
// only the links on their way are refused, by the callers' own checks.
bool ka_cipr_folder_is_trusted(const char *folder);

// A dump file opened for writing in binary; null (and an error line) when the name is taken by a file or a link,
// when its folder is not trusted, or when the file made does not lie at the named path. Append opens an existing
// file of the writer's own at that path, under the same checks, and makes it when missing.
FILE *ka_cipr_dump_open(const char *path, bool append);
// Closes a dump file of ka_cipr_dump_open. A file not to be kept, or one whose buffered data cannot be written, is
// deleted through its own handle before it closes (never by its name, which a local user may point elsewhere in
// the meantime). True when the file was kept and closed whole.
bool ka_cipr_dump_close(FILE *file, bool keep);
// An existing file opened for reading in binary, under the checks of a dump: its folder trusted, no link at the
// name, the file opened lying at the named path. Null (and an error line) otherwise.
FILE *ka_cipr_data_open(const char *path);
