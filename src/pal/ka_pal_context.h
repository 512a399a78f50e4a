// The parameter-layer context: the 193 input structures embedded back to back in slot order, the table of the
// inputs the kernels read in the current run, the kernels' output-record pointers, the caller's run-information
// words and the object's own record buffer. Inputs are never copied: a run re-points a slot at the caller's record.
#pragma once

#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_registry.h"

#include <cstddef>
#include <cstdint>

// The run data: the caller's run-information words, pointer-sized, copied in by every run.
using ka_pal_run_data = uintptr_t[ka_pal_run_info_count];

struct ka_pal_context
{
#define KA_PAL_EMBEDDED_INPUT(slot, id, name, required, size) ka_pal_##name##_input name;
    KA_PAL_INPUT_TABLE(KA_PAL_EMBEDDED_INPUT)
#undef KA_PAL_EMBEDDED_INPUT
    void *input_ptr[ka_pal_input_count];
    void *output_ptr[ka_pal_record_count];
    ka_pal_run_data run_info;
    uint32_t buffer_size;
    uint8_t *buffer;
};

// Offset of every slot's embedded structure in the context.
inline constexpr std::array<uint32_t, ka_pal_input_count> ka_pal_input_offsets = {{
#define KA_PAL_INPUT_OFFSET(slot, id, name, required, size) static_cast<uint32_t>(offsetof(ka_pal_context, name)),
    KA_PAL_INPUT_TABLE(KA_PAL_INPUT_OFFSET)
#undef KA_PAL_INPUT_OFFSET
}};

// Every slot points at its embedded structure again; nothing else is touched.
void ka_pal_init_input_table(ka_pal_context *context);

// Accepts one input by id and exact payload size: 0 stores the payload address in the id's slot (never reading
// or copying it), 2 for a known id with another size, 4 for an id outside the catalogue; nothing changes on 2 or 4.
uint32_t ka_pal_set_input(ka_pal_context *context, int32_t id, int32_t size, void *payload);

// Hands every record of an input-record blob to ka_pal_set_input: records {u32 id, u32 size including the 8-byte
// header, payload} back to back, each starting at the previous start plus its size rounded up to 8. Statuses of
// single records are not reported. 0 when the walk reached the end of the blob; 8 when it stopped at a record
// that is shorter than its header or reaches past the blob (the records before it stay accepted).
uint32_t ka_pal_set_input_records(ka_pal_context *context, void *blob, uint32_t size);
