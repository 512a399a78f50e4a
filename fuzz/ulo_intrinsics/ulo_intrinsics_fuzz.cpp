// The camera intrinsics over any characterisation: the parser's form of a tuning binary (its checksum made to
// match, so the records are reached), then the input taken as the distortion and optics records themselves, so
// that the fit's own checks of the grid against the record size are reached whatever the parser accepts. Each
// is configured for a few sensor modes and every value is read back.
#include "cmc_fuzz.h"
#include "ulo/intrinsics/ka_intrinsics.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
void Exercise(const ka_cmc *cmc, const uint8_t *data, size_t size)
{
    ka_intrinsics *h = ka_intrinsics_create(cmc);
    if (h == nullptr)
        return;
    uint8_t tail[12] = {};
    memcpy(tail, data + (size > sizeof(tail) ? size - sizeof(tail) : 0), size < sizeof(tail) ? size : sizeof(tail));
    ka_intrinsics_mode modes[3] = {{0, 0, 4096, 3072, 1, 1, 1, 1}, {0, 0, 1920, 1080, 4, 3, 4, 3}, {}};
    memcpy(&modes[2], tail, sizeof(modes[2]));
    const int32_t lens[4] = {0, 0, 0, static_cast<int32_t>(tail[0] | tail[1] << 8)};
    for (const ka_intrinsics_mode &m : modes)
        for (uint8_t callerFocal : {0, 1})
        {
            const ka_intrinsics_config config{&m, callerFocal, 0};
            if (ka_intrinsics_configure(h, &config) != ka_err_none)
                __builtin_trap();
            float k[3], extra[2];
            ka_intrinsics_point p{}, f{};
            if (ka_intrinsics_get_params(h, k, extra) != ka_err_none ||
                ka_intrinsics_get_principal_point(h, &p) != ka_err_none)
                __builtin_trap();
            if (p.x != static_cast<float>(m.width / 2) || p.y != static_cast<float>(m.height / 2))
                __builtin_trap();
            (void)ka_intrinsics_get_focal_length(h, lens, &f);
        }
    ka_intrinsics_destroy(h);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= 24)
    {
        std::vector<uint8_t> binary;
        ka_cmc *cmc = cmc_fuzz::Parse(data, size, binary);
        Exercise(cmc, data, size);
        ka_cmc_parser_deinit(cmc);
    }
    // The input as both records, its stored size its own length (or less, from its first word).
    std::vector<uint8_t> record(data, data + size);
    record.resize(std::max<size_t>(size, 8));
    uint32_t stored = 0;
    memcpy(&stored, record.data(), 4);
    stored = std::min<uint32_t>(stored, static_cast<uint32_t>(record.size()));
    memcpy(record.data(), &stored, 4);
    ka_cmc_record_22 form{};
    form.record = record.data();
    ka_cmc c{};
    c.record_22 = &form;
    c.optomechanics = record.data();
    Exercise(&c, data, size);
    return 0;
}
