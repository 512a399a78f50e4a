#include "pgc/program_control_init_stream_groups.h"

namespace
{

constexpr ka_qmz_program_control_init_ctrlbank_plane kPlanes42[] = {{1536, 192, 1536, 8}, {192, 3264, 192, 1}};
constexpr ka_qmz_program_control_init_ctrlbank_plane kPlanes43[] = {{256, 256, 256, 8}, {256, 768, 256, 8}};
constexpr ka_qmz_program_control_init_ctrlbank_plane kPlanes44[] = {{4608, 512, 384, 24}};

} // namespace

const ka_qmz_program_control_init_ctrlbank_planes ka_qmz_program_control_init_stream_planes_42{1, 2, kPlanes42};
const ka_qmz_program_control_init_ctrlbank_planes ka_qmz_program_control_init_stream_planes_43{1, 2, kPlanes43};
const ka_qmz_program_control_init_ctrlbank_planes ka_qmz_program_control_init_stream_planes_44{1, 1, kPlanes44};

ka_qmz_program_control_init_plane_layout ka_qmz_program_control_init_stream_plane_layout(
    uint32_t slots, const ka_qmz_program_control_init_plane_entry &first,
    const ka_qmz_program_control_init_plane_entry &second)
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = slots;
    layout.planes[0] = first;
    layout.planes[1] = second;
    for (uint32_t p = 2; p < 5; ++p)
        layout.planes[p] = {53, 0, 0, 0, 0, 0, 0, 0};
    return layout;
}
