// orvexcam pgc <group>|all: lays out, sizes and encodes a fixed-function program group's program-control-init payload
// for a 1920 x 1080 frame in four fragments, and prints each process's place in it; `all` prints the summary line of
// every group of the handler table.
#include "tools/orvexcam/pgc_group.h"

#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_sections.h"
#include "psys/psys_program_control_init.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint16_t kFragments = 4;

// Sets up, sizes and encodes one group; prints each process's place in the payload when `processes` is set, and
// the group's summary line. Returns 0 when all three succeed.
int run_group(uint32_t id, bool processes)
{
    std::string error;
    std::unique_ptr<PgcGroup> g = BuildPgcGroup(id, 1920, 1080, kFragments, &error);
    if (g == nullptr)
    {
        std::fprintf(stderr, "pgc %u: %s\n", id, error.c_str());
        return 1;
    }
    ka_qmz_program_control_init_register_handlers();
    const uint32_t setup = ka_qmz_program_control_init_setup(g->group, g->controlTerminal);
    const ka_qmz_program_control_init_handler *handler = ka_qmz_program_control_init_find_handler(g->id);
    // The stride of one fragment; the whole payload holds one per fragment.
    uint32_t stride = 0, payload = 0;
    const uint32_t sized =
        handler == nullptr || handler->get_size == nullptr || handler->get_size(g->group, &stride) != 0 ||
                ka_qmz_program_control_init_payload_size(g->group, &payload) != 0 || payload != stride * kFragments
            ? 1
            : 0;
    uint32_t encode = setup != 0 || sized != 0 ? 1 : 0;
    std::vector<uint8_t> block(stride, 0);
    for (uint16_t f = 0; encode == 0 && f < kFragments; ++f)
        encode = handler == nullptr || handler->encode_fragment == nullptr
                     ? 1
                     : handler->encode_fragment(g->group, g->userParams.data(), block.data(), f);
    const uint32_t count = ka_qmz_process_group_get_process_count(g->group);
    for (uint32_t k = 0; processes && k < count; ++k)
    {
        const uint32_t program =
            static_cast<uint32_t>(ka_qmz_process_get_program_index(ka_qmz_process_group_get_process(g->group, k)));
        ka_qmz_program_control_init_process_desc *desc =
            ka_qmz_program_control_init_get_process_desc(g->controlTerminal, program);
        if (desc == nullptr)
            continue;
        std::printf("process %u: program %u, base %u, sections %u, bytes %u, device 0x%x, attribute %u\n", k, program,
                    ka_qmz_program_control_init_process_get_base_offset(desc),
                    ka_qmz_program_control_init_process_get_filled(desc),
                    ka_qmz_program_control_init_process_sections_total(desc),
                    ka_qmz_program_control_init_process_get_info(desc),
                    ka_qmz_program_control_init_process_get_info_byte(desc));
    }
    std::printf("pg %u: processes %u, stride %u, fragments %u, setup %u, encode %u\n", id, count, stride, kFragments,
                setup, encode);
    return setup == 0 && sized == 0 && encode == 0 ? 0 : 1;
}
} // namespace

int RunPgcCommand(int argc, char **argv)
{
    if (argc < 2)
    {
        return 2;
    }
    if (std::strcmp(argv[1], "all") == 0)
    {
        // Every group of the handler table, in its order.
        int status = 0;
        for (const ka_qmz_program_control_init_handler &h : ka_qmz_program_control_init_handlers)
            if (h.process_group_id != 0 && run_group(h.process_group_id, false) != 0)
                status = 1;
        return status;
    }
    char *end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || id > UINT32_MAX)
    {
        std::fprintf(stderr, "pgc: '%s' is not a program group id\n", argv[1]);
        return 2;
    }
    return run_group(static_cast<uint32_t>(id), true);
}
