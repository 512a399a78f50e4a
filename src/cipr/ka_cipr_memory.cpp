#include "cipr/ka_cipr_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <platform/crt.h>
#include <platform/sysinfo.h>

#include "cipr/ka_log.h"

namespace
{
constexpr const char *kTag = "KA_CIPR[XOS]";
constexpr size_t kNaturalAlignment = 16;
} // namespace

// Every block of the layer comes from the aligned heap and goes back through ka_cipr_os_free, whichever of the
// allocators made it; the aligned form keeps the alignment the HAL's buffers ask for (a page, say).
void *ka_cipr_os_malloc(size_t size)
{
    return _aligned_malloc(size, kNaturalAlignment);
}

void *ka_cipr_os_alloc_aligned(size_t size, size_t alignment)
{
    if (alignment <= kNaturalAlignment)
        return _aligned_malloc(size, kNaturalAlignment);
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    return _aligned_malloc(size, alignment);
}

void *ka_cipr_os_calloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return ka_cipr_os_calloc_aligned(count * size, kNaturalAlignment);
}

// Zero-filled by the heap itself: a large block is then fresh pages that cost memory only where written, where a
// fill would make every page resident.
void *ka_cipr_os_calloc_aligned(size_t size, size_t alignment)
{
    if (alignment < kNaturalAlignment)
        alignment = kNaturalAlignment;
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    // A zero size still gives a block, as the plain allocation does.
    if (size == 0)
        return _aligned_malloc(0, alignment);
    return _aligned_recalloc(nullptr, 1, size, alignment);
}

void ka_cipr_os_free(void *pointer)
{
    _aligned_free(pointer);
}

uint32_t ka_cipr_os_get_page_size()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void ka_cipr_os_zero_memory(void *pointer, size_t size)
{
    if (pointer != nullptr)
        std::memset(pointer, 0, size);
}

void ka_cipr_zero_unless_zero(void *pointer, size_t size)
{
    if (pointer == nullptr)
        return;
    constexpr size_t kPage = 4096;
    static const uint8_t kZeros[kPage] = {};
    auto *at = static_cast<uint8_t *>(pointer);
    uint8_t *const end = at + size;
    while (at < end)
    {
        // Up to the next page boundary: each page is read up to its first byte that is not zero, and written only
        // when it has one (a page that holds something costs about its clearing alone).
        const size_t room = kPage - (reinterpret_cast<uintptr_t>(at) & (kPage - 1));
        const size_t n = std::min(room, static_cast<size_t>(end - at));
        if (std::memcmp(at, kZeros, n) != 0)
            std::memset(at, 0, n);
        at += n;
    }
}

void *ka_cipr_malloc(size_t size, const char *caller, const char *, int32_t)
{
    void *result = ka_cipr_os_malloc(size);
    ka_qmz_log(ka_qmz_log_memory, kTag, "E:%s size %d from %s res ptr: %p", "ka_cipr_malloc", static_cast<int>(size),
               caller != nullptr ? caller : "", result);
    return result;
}

void *ka_cipr_calloc(size_t count, size_t size, const char *caller, const char *, int32_t)
{
    void *result = nullptr;
    if (size == 0 || count <= SIZE_MAX / size)
        result = ka_cipr_os_calloc(count, size);
    ka_qmz_log(ka_qmz_log_memory, kTag, "E:%s nmemb %d size %d from %s res ptr: %p", "ka_cipr_calloc",
               static_cast<int>(count), static_cast<int>(size), caller != nullptr ? caller : "", result);
    return result;
}

void *ka_cipr_alloc_aligned(size_t size, size_t alignment, const char *caller)
{
    void *result = ka_cipr_os_alloc_aligned(size, alignment);
    ka_qmz_log(ka_qmz_log_memory, kTag, "E:%s size %d with alignment %d from %s res ptr: %p", "ka_cipr_alloc_aligned",
               static_cast<int>(size), static_cast<int>(alignment), caller != nullptr ? caller : "", result);
    return result;
}

void *ka_cipr_calloc_aligned(size_t size, size_t alignment, const char *caller)
{
    void *result = ka_cipr_os_calloc_aligned(size, alignment);
    ka_qmz_log(ka_qmz_log_memory, kTag, "E:%s size %d with alignment %d from %s res ptr: %p", "ka_cipr_calloc_aligned",
               static_cast<int>(size), static_cast<int>(alignment), caller != nullptr ? caller : "", result);
    return result;
}

void ka_cipr_free(void *pointer, const char *caller)
{
    ka_qmz_log(ka_qmz_log_memory, kTag, "E:%s ptr %p from %s", "ka_cipr_free", pointer,
               caller != nullptr ? caller : "");
    ka_cipr_os_free(pointer);
}

void ka_cipr_copy(void *destination, size_t destination_size, const void *source, size_t count)
{
    if (count == 0)
        return;
    if (destination == nullptr || source == nullptr || count > destination_size)
    {
        if (destination != nullptr)
            std::memset(destination, 0, destination_size);
        errno = (destination == nullptr || source == nullptr) ? EINVAL : ERANGE;
        return;
    }
    std::memmove(destination, source, count);
}

uint32_t ka_cipr_get_page_size()
{
    return ka_cipr_os_get_page_size();
}
