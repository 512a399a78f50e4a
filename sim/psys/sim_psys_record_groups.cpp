#include "sim/psys/sim_psys_record_groups.h"

#include "sim/psys/sim_psys_manifests.h"

#include <cstdint>
#include <initializer_list>

namespace orvex::sim
{
namespace
{

struct program_shape
{
    uint16_t sections;
    uint16_t controls;
};

// A data terminal in the one format its device takes, carried by the kernel of the program that moves it.
struct frame_terminal
{
    uint8_t program;
    uint32_t format;
};

ka_qmz_manifest_description describe(uint32_t id, std::initializer_list<program_shape> programs,
                                     std::initializer_list<frame_terminal> terminals)
{
    ka_qmz_manifest_description d;
    d.program_group_id = id;
    for (const frame_terminal &f : terminals)
    {
        ka_qmz_manifest_builder_terminal t;
        t.type = KA_QMZ_TERMINAL_TYPE_DATA_IN;
        t.kernels = {f.program};
        t.format_bitmap = uint64_t{1} << f.format;
        t.min_fragment_size = {64, 2};
        t.max_fragment_size = {kPsysMaxFragmentWidth, kPsysMaxFragmentHeight};
        d.terminals.push_back(t);
    }
    ka_qmz_manifest_builder_terminal control;
    control.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
    d.terminals.push_back(control);
    uint32_t kernel = 0;
    for (const program_shape &shape : programs)
        PsysAddProgram(d, kernel++, shape.sections, shape.controls);
    return d;
}

constexpr uint32_t kRaw = kPsysFormatRaw10Grbg;
constexpr uint32_t kYuv = kPsysFormatYuv420;

} // namespace

ka_qmz_manifest_description PsysRecordGroupDescription(uint32_t program_group_id)
{
    // 10005: one device configured from the frame of terminal 0 and writing terminal 1's three planes.
    if (program_group_id == 10005)
        return describe(10005, {{53, 23}}, {{0, kRaw}, {0, kYuv}});
    return {};
}

} // namespace orvex::sim
