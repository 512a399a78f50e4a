// The record-configured device's configuration-record check over any user-parameter record: a clear answer and
// never a read past the record, whatever its length.
#include "pgc/program_control_init_recdev.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy lets the sanitizers catch any read past the record.
    std::vector<uint8_t> record(data, data + size);
    const int32_t status = ka_qmz_program_control_init_validate_config(record.empty() ? nullptr : record.data(),
                                                                       static_cast<uint32_t>(record.size()));
    if (status != 0 && status != -1)
        __builtin_trap();
    if (status == 0 && size < KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_SIZE)
        __builtin_trap();
    return 0;
}
