// The embedded-data field table the controllers' tests decode their lines with.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "sim/ulob/sim_ulob_writer.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstdint>
#include <vector>

// A field table of one field: the coarse integration time, big-endian at bytes 0 and 1 of line 0.
inline std::vector<uint8_t> CoarseFieldTable()
{
    sim::ByteWriter w;
    w.U32(16 + 32).U8(100).U8(0).U16(21).U16(2).U16(1).U32(0);
    for (uint8_t part = 0; part < 2; ++part)
        w.U32(part)
            .U16(2)
            .U16(part)
            .U8(0x5A)
            .U8(ka_embedded_coarse_integration)
            .U8(0xFF)
            .U8(part == 0 ? 8 : 0)
            .U8(0)
            .U8(0)
            .U8(0)
            .U8(0);
    return w.Bytes();
}

// A frame's embedded lines whose line 0, 16 bytes in, holds the coarse integration time 0x1234, described as the
// driver's ring describes a frame (64-byte lines of 32 pixels), with the field table's characterisation.
struct CoarseEmbeddedLine
{
    static constexpr UINT64 kLineOffset = 16;
    CoarseEmbeddedLine()
    {
        cmc.embedded_data_fields = table.data();
        lines[kLineOffset] = 0x12;
        lines[kLineOffset + 1] = 0x34;
        descriptor = {reinterpret_cast<uintptr_t>(lines.data()), 64, 32, 32, {}};
    }
    // A decoder of the table; the caller frees it.
    ka_embedded_data_decoder *NewDecoder()
    {
        return ka_embedded_data_decoder_init(&cmc);
    }
    std::vector<uint8_t> table = CoarseFieldTable();
    ka_cmc cmc{};
    std::vector<uint8_t> lines = std::vector<uint8_t>(128, 0);
    EmbeddedDataDescriptor descriptor{};
};
