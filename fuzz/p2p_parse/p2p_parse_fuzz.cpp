// The parameter-buffer parser over any bytes, then every rule that reads what it parsed: sizes of every kernel of
// the platform's groups, fragment calculations with and without a route (and platform 4's ISA group), and
// decode-cache claims. A clear
// status, never a read outside the buffer.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_fragments.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{

struct fuzz_state
{
    ka_p2p_handle *handle = ka_p2p_init(KA_P2P_PLATFORM_ZEB6);
    // Platform 4's groups have no descriptors: only their own calculator reads the parse.
    ka_p2p_handle *platform4 = ka_p2p_init(4);
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    std::unique_ptr<ka_p2p_fragment_desc_table> table = std::make_unique<ka_p2p_fragment_desc_table>();
    ~fuzz_state()
    {
        ka_p2p_deinit(handle);
        ka_p2p_deinit(platform4);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz_state state;
    ka_p2p_handle *h = state.handle;
    if (!h || size > UINT32_MAX)
        return 0;
    const ka_p2p_param_buffer buffer = {data, static_cast<uint32_t>(size)};
    ka_p2p_parse(h, &buffer, state.work.data());

    const uint32_t F = size ? 1 + data[0] % KA_P2P_MAX_FRAGMENTS : 1;
    ka_p2p_fragment_desc fragments[KA_P2P_MAX_FRAGMENTS] = {};
    for (uint32_t f = 0; f < F; ++f)
        fragments[f] = {static_cast<uint16_t>(64 * (f + 1)), 64, static_cast<uint16_t>(64 * f), 0};
    for (uint32_t pg : {1u, 182u, 183u, 185u, 187u, 188u, 189u, 196u, 198u})
    {
        const uint32_t kernels = h->pg_ops.get_kernel_count(pg);
        for (uint32_t k = 0; k < kernels; ++k)
        {
            uint32_t sizes[KA_P2P_N_SECTION_KINDS], counts[KA_P2P_N_SECTION_KINDS];
            ka_p2p_kernel_payload_detail detail;
            ka_p2p_get_kernel_payload_desc(h, pg, k, F, fragments, sizes, &detail);
            ka_p2p_get_kernel_section_counts(h, pg, k, counts);
            const ka_p2p_kernel_id id = h->pg_ops.get_kernel_id(pg, k);
            ka_p2p_reset_decode_cache_kernel(id, ka_p2p_get_grid_width(h, id), ka_p2p_get_grid_height(h, id),
                                             &h->cache);
        }
        *state.table = {};
        ka_p2p_get_fragment_descriptors_kernel(h, pg, F, nullptr, nullptr, state.table.get());
    }
    for (const ka_qmz_routing_bitmap key :
         {ka_qmz_routing_bitmap{{0x66, 0, 0, 0, 0}}, ka_qmz_routing_bitmap{{0x99, 0, 0, 0, 0}},
          ka_qmz_routing_bitmap{{0x1, 0, 0, 0, 0}}})
        for (uint32_t pg : {183u, 185u, 187u, 198u})
        {
            *state.table = {};
            ka_p2p_get_fragment_descriptors_kernel(h, pg, F, &key, nullptr, state.table.get());
        }
    ka_p2p_decode_cache_output out;
    ka_p2p_get_decode_cache(h, &out);
    if (state.platform4 && ka_p2p_parse(state.platform4, &buffer, state.work.data()) == ka_err_none)
    {
        *state.table = {};
        ka_p2p_get_fragment_descriptors_kernel(state.platform4, 166, F, nullptr, nullptr, state.table.get());
    }
    return 0;
}
