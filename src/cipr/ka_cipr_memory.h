// Heap services of the OS layer: every allocation and release is traced at mask 4 with the caller's name,
// so that a trace of a leak points at whoever allocated the block.
#pragma once

#include <cstddef>
#include <cstdint>

void *ka_cipr_malloc(size_t size, const char *caller, const char *file, int32_t line);
void *ka_cipr_calloc(size_t count, size_t size, const char *caller, const char *file, int32_t line);
// Alignment 0 gives the heap's natural alignment; any other alignment must be a power of two.
void *ka_cipr_alloc_aligned(size_t size, size_t alignment, const char *caller);
// The same, zero-filled.
void *ka_cipr_calloc_aligned(size_t size, size_t alignment, const char *caller);
void ka_cipr_free(void *pointer, const char *caller);

// Copies count bytes when both pointers are given and count fits the destination; otherwise copies nothing,
// zero-fills a given destination and sets errno (EINVAL for a null pointer, ERANGE for a count too large).
void ka_cipr_copy(void *destination, size_t destination_size, const void *source, size_t count);
uint32_t ka_cipr_get_page_size();

void *ka_cipr_os_malloc(size_t size);
void *ka_cipr_os_alloc_aligned(size_t size, size_t alignment);
void *ka_cipr_os_calloc(size_t count, size_t size);
void *ka_cipr_os_calloc_aligned(size_t size, size_t alignment);
void ka_cipr_os_free(void *pointer);
uint32_t ka_cipr_os_get_page_size();
void ka_cipr_os_zero_memory(void *pointer, size_t size);
// Zero-fills size bytes, writing only the pages of them that hold something else: a page that already reads as
// zeros, a demand-zero page never written among them, is only read. Clearing a large block of which a run used a
// little then makes resident no more than that run did.
void ka_cipr_zero_unless_zero(void *pointer, size_t size);

#define KA_CIPR_MALLOC(size) ka_cipr_malloc((size), __func__, __FILE__, __LINE__)
#define KA_CIPR_CALLOC(count, size) ka_cipr_calloc((count), (size), __func__, __FILE__, __LINE__)
#define KA_CIPR_FREE(pointer) ka_cipr_free((pointer), __func__)
