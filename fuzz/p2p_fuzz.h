// What the parameter-to-payload fuzz targets share: a handle and one buffer per parameter slot of exactly the
// payload size the parser gives that slot, so that a read past a record is caught.
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

struct p2p_fuzz_state
{
    p2p_handle_ptr handle;
    std::vector<std::unique_ptr<uint8_t[]>> slots = std::vector<std::unique_ptr<uint8_t[]>>(KA_P2P_N_PARAM_SLOTS);
    p2p_fuzz_state()
    {
        for (uint32_t s = 0; s < KA_P2P_N_PARAM_SLOTS; ++s)
            if (const uint32_t size = ka_p2p_slot_payload_size(s))
                slots[s] = std::make_unique<uint8_t[]>(size);
    }
    // The slot's record from the fuzzer's bytes (zero past them), installed in the parameter table.
    void fill(ka_p2p_param_table &params, uint32_t slot, const uint8_t *bytes, size_t count)
    {
        if (slot >= KA_P2P_N_PARAM_SLOTS || !slots[slot])
            return;
        const uint32_t n = ka_p2p_slot_payload_size(slot);
        std::memset(slots[slot].get(), 0, n);
        std::memcpy(slots[slot].get(), bytes, count < n ? count : n);
        params.slots[slot] = slots[slot].get();
    }
};
