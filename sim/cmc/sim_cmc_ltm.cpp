// Local tone-mapping tuning records of the simulated module: the documented default of every field, so that
// the binary selects the algorithm type and leaves the tone mapping neutral to tune from.
#include "sim/cmc/sim_cmc_ltm.h"

namespace sim
{
void AddLtmRecords(UlobWriter *writer, uint32_t algo_type, uint32_t grid_mode)
{
    ByteWriter type;
    type.U32(algo_type).U32(grid_mode);
    writer->AddRecord(711, 101, type.Bytes());

    static const uint32_t kEngine[35] = {120,  2621, 32767, 21299, 0,    4915,  24, 4915,  0,     32,   1229, 22938,
                                         1,    60,   5,     9830,  0,    9830,  0,  32604, 10650, 7022, 7168, 0,
                                         8192, 4915, 1,     12288, 1024, 16384, 1,  0,     4096,  28,   0};
    ByteWriter engine;
    for (uint32_t word : kEngine)
        engine.U32(word);
    writer->AddRecord(712, 106, engine.Bytes());

    ByteWriter grid;
    for (float v : {0.2f, 20.0f, 0.0f, 0.1f, 0.1f, 0.3f, 0.3f, 1.0f, 0.5f, 0.5f, 0.5f})
        grid.F32(v);
    grid.U32(0);
    writer->AddRecord(716, 100, grid.Bytes());

    ByteWriter temporal;
    temporal.U32(3277).U32(16).U32(1).U32(6553);
    writer->AddRecord(717, 100, temporal.Bytes());

    ByteWriter levels;
    levels.U32(8192);
    writer->AddRecord(718, 100, levels.Bytes());

    ByteWriter defog;
    defog.U32(0).F32(0.0f).F32(0.0f).U32(0).F32(0.8577f).F32(0.2f).F32(0.0f).F32(2.5f);
    writer->AddRecord(719, 104, defog.Bytes());

    ByteWriter curve;
    curve.F32(0.5f).F32(0.95f).F32(0.05f).F32(0.5f).F32(0.83f).F32(0.6f).U32(0).U32(0);
    curve.F32(1.0f).F32(0.15f).F32(0.8577f).F32(0.9624f);
    writer->AddRecord(721, 103, curve.Bytes());
}
} // namespace sim
