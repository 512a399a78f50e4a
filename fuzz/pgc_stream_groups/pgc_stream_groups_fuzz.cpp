// The streaming groups 185 and 187 set up and encoded over any frame geometry, any formats of the terminals that
// choose a program's device, any spatial terminal records and any user records of the keys their devices read: a
// clear status, never a write outside the payload.
//
// Input: u8 group and fragment count, three u8 formats (of the group's three choosing terminals), u8 packing flag,
// u16 frame width, u16 frame height, 24 bytes per spatial terminal (its first fragment record and first section
// record), one u8 record size per key, then the user records' data area.
#include "pgc_fuzz.h"
#include "sim/psys/sim_psys_stream_groups.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

// The record keys of both groups' devices.
constexpr uint32_t kKeys[] = {0,  3,  4,  6,  8,  9,  11, 12, 13, 14, 16, 30, 31, 34, 35, 36, 38, 39,
                              40, 41, 44, 46, 48, 49, 51, 52, 53, 54, 56, 70, 71, 78, 79, 81, 99};
constexpr uint32_t kFormats[] = {3, 43, 44, 47, 5, 50, 52, 64, 4, 68};
// The terminals whose format chooses a program's device: 6, 7, 8 in 185; 7, 8, 11 in 187.
constexpr uint32_t kChoosing185[3] = {6, 7, 8};
constexpr uint32_t kChoosing187[3] = {7, 8, 11};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pgc_fuzz_reader in{data, size};
    const uint8_t head = in.u8();
    const uint32_t id = (head & 1) != 0 ? 187 : 185;
    const auto fragments = static_cast<uint16_t>(1 + ((head >> 1) & 3));
    uint32_t chosen[3];
    for (uint32_t &f : chosen)
        f = kFormats[in.u8() % std::size(kFormats)];
    const uint8_t packing = in.u8() & 1;
    const uint16_t width = std::max<uint16_t>(in.u16() % 4097, fragments);
    const uint16_t height = std::max<uint16_t>(in.u16() % 3073, 1);

    const ka_qmz_manifest_description d = orvex::sim::PsysStreamGroupDescription(id);
    std::vector<uint32_t> formats(d.terminals.size(), 5);
    for (uint32_t i = 0; i < 3; ++i)
        formats[(id == 185 ? kChoosing185 : kChoosing187)[i]] = chosen[i];
    std::vector<uint32_t> sized(d.terminals.size());
    for (uint32_t t = 0; t < sized.size(); ++t)
        sized[t] = t;
    pgc_fuzz_encode(d, formats, sized, kKeys, fragments, width, height, packing, in);
    return 0;
}
