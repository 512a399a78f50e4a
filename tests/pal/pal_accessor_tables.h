// The typed accessors in registry order, for tests that walk every input or every kernel.
#pragma once

#include "pal/ka_pal_accessors.h"

#include <iterator>

using InputSetter = uint32_t (*)(void **, int32_t, void *);
// Each table row expands to the address of one setter, so an entry's index is its row in the
// table.
inline constexpr InputSetter kTypedSetters[] = {
#define KA_PAL_SETTER_ENTRY(slot, id, name, required, size) ka_pal_set_##name##_input,
    KA_PAL_INPUT_TABLE(KA_PAL_SETTER_ENTRY)
#undef KA_PAL_SETTER_ENTRY
};
static_assert(std::size(kTypedSetters) == ka_pal_input_count);

using OutputAllocator = int64_t (*)(uint32_t, void **, uint8_t **);
inline constexpr OutputAllocator kAllocators[] = {
#define KA_PAL_ALLOCATOR_ENTRY(name, kind, pac, size, sa_size, sa_uuid, uuid_list, arg_list)                           \
    ka_pal_alloc_##name##_output,
    KA_PAL_KERNEL_TABLE(KA_PAL_ALLOCATOR_ENTRY)
#undef KA_PAL_ALLOCATOR_ENTRY
};
// Stops the build when the table and the kernel count disagree; it checks the number of rows, not
// their order.
static_assert(std::size(kAllocators) == ka_pal_kernel_count);
