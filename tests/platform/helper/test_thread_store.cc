// A library with thread storage of its own, loaded at run time by the module tests: its one pointer-sized
// thread_local lives in a block the C library allocates on each thread's first use.
#include <cstdlib>

namespace
{
thread_local void *t_kept = nullptr;
} // namespace

// This thread's slot; its first use on a thread allocates the thread's block.
extern "C" __attribute__((visibility("default"))) void *OrvexTestThreadStoreSlot()
{
    return &t_kept;
}

// Keeps a heap block that only this thread's slot points to.
extern "C" __attribute__((visibility("default"))) void OrvexTestThreadStoreKeep(size_t bytes)
{
    free(t_kept);
    t_kept = malloc(bytes);
}

extern "C" __attribute__((visibility("default"))) void OrvexTestThreadStoreDrop()
{
    free(t_kept);
    t_kept = nullptr;
}
