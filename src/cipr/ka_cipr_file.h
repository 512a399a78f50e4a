// File operations of the camera libraries: thin wrappers over the C run-time's secure calls, so that the
// graph reader, the file-sink stage and the dumps open files through the platform's path mapping.
#pragma once

#include <cstddef>
#include <cstdio>

// Null and errno set when the file cannot be opened (or an argument is null).
FILE *ka_cipr_fopen(const char *file_name, const char *mode);
// 0, or EOF for a null file or a failed close.
int ka_cipr_fclose(FILE *file);
// Items read or written; 0 for a null buffer or file.
size_t ka_cipr_fread(void *buffer, size_t item_size, size_t item_count, FILE *file);
size_t ka_cipr_fwrite(const void *buffer, size_t item_size, size_t item_count, FILE *file);
// Non-zero at end of file; 0 for a null file.
int ka_cipr_feof(FILE *file);
// Non-zero when the file's error indicator is set; non-zero for a null file, which cannot be read either.
int ka_cipr_ferror(FILE *file);
// Clears the end-of-file and error indicators; 0 (also for a null file, which has none).
int ka_cipr_fclearerr(FILE *file);

// The folder of the library that holds the system's code, with its trailing separator (empty when it cannot be
// found); found once. Libraries the system loads at run time are named by full path inside it, never searched for.
const char *ka_cipr_module_folder();
