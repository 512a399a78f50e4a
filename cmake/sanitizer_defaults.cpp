// Start-up options of the address-checking build's run-time, compiled into every program of that build (the
// run-time takes them from the program only, never from a library it loads).
//
// The run-time hooks __tls_get_addr to learn where each thread's dynamically allocated thread storage lies (the
// thread_local blocks of libraries loaded after start: ours, and the system's such as libjpeg's), for the leak
// checker to scan. It sizes a block by guessing at a header that an old C library put before it, whenever the
// block starts 16 bytes past a page boundary. Today's C library takes the block from malloc, and the run-time's
// allocator starts a small block exactly there whenever its 16-byte chunk header begins a page; the guess then reads
// that chunk header as the block's start and size, and the leak checker's exit walk faults on the range it makes
// ("Tracer caught signal 11", a bogus DTLS range). Where a block lands follows every allocation made before it on
// that thread, so an unrelated change anywhere brings the fault in or takes it away.
// Without the hook the leak checker still scans these blocks: they are allocations of the dynamic linker, which it
// counts as reachable and searches for pointers.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
