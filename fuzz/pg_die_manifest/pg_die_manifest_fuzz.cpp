// A program-group manifest as the program-group die reads it from the PSYS device: any bytes, refused unless
// its counts stay inside its size and the die's 40 terminal records. A manifest the die accepts must stand the
// kernel-order walk of every cached and program terminal.
#include <cstdint>
#include <vector>

#include "pipe/zeb_pg_die.h"
#include "psys/psys_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 0xFFFF)
        return 0;
    // Exactly as long as the input, so that a read past the manifest's end is caught.
    std::vector<uint8_t> exact(data, data + size);
    auto *manifest = reinterpret_cast<ka_qmz_program_group_manifest *>(exact.data());
    if (zeb_psys_die_check_manifest(manifest, static_cast<uint32_t>(size)) != 0)
        return 0;
    std::vector<zeb_pg_die_kernel_order_entry> list(ZEB_PG_DIE_KERNEL_ORDER_SIZE);
    for (uint32_t i = 0; i < ka_qmz_manifest_get_terminal_count(manifest); ++i)
    {
        const ka_qmz_terminal_manifest *t = ka_qmz_manifest_get_terminal_manifest(manifest, i);
        if (ka_qmz_terminal_manifest_is_cached_param(t) || ka_qmz_terminal_manifest_is_program(t))
            zeb_pg_die_build_kernel_order(t, list.data());
    }
    return 0;
}
