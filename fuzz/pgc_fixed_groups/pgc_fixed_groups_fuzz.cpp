// Groups 182 and 183 set up and encoded over any frame geometry, any spatial terminal records and any user
// records of the keys their devices read: a clear status, never a write outside the payload.
//
// Input: u8 group and fragment count, u8 input format, u8 output format, u8 packing flag, u16 frame width,
// u16 frame height, 24 bytes per spatial terminal (its first fragment record and first section record), one u8
// record size per key, then the user records' data area.
#include "pgc_fuzz.h"
#include "sim/psys/sim_psys_fixed_groups.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

constexpr uint32_t kKeys[] = {8, 16, 34, 35, 36, 40};
constexpr uint32_t kInputFormats[] = {3, 43, 44, 47, 5, 40};
constexpr uint32_t kOutputFormats[] = {3, 5, 50, 52, 64, 4};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pgc_fuzz_reader in{data, size};
    const uint8_t head = in.u8();
    const uint32_t id = (head & 1) != 0 ? 183 : 182;
    const auto fragments = static_cast<uint16_t>(1 + ((head >> 1) & 3));
    const uint32_t input_format = kInputFormats[in.u8() % std::size(kInputFormats)];
    const uint32_t output_format = kOutputFormats[in.u8() % std::size(kOutputFormats)];
    const uint8_t packing = in.u8() & 1;
    const uint16_t width = std::max<uint16_t>(in.u16() % 4097, fragments);
    const uint16_t height = std::max<uint16_t>(in.u16() % 3073, 1);

    const ka_qmz_manifest_description d = orvex::sim::PsysFixedGroupDescription(id);
    std::vector<uint32_t> formats(d.terminals.size(), 0);
    formats[3] = input_format;
    formats[4] = output_format;
    constexpr uint32_t kSized[] = {3, 4};
    pgc_fuzz_encode(d, formats, kSized, kKeys, fragments, width, height, packing, in);
    return 0;
}
