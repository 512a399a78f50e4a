// The per-frame settings blob of a variable photo sequence as an application hands it over, built for the tests
// and the fuzz target's seeds. Sizes can be given wrong on purpose.
#pragma once

#include "ctrl3a/SensorSettingsScheduler.h"

#include <cstring>
#include <vector>

namespace sequence_blob
{
struct Item
{
    UINT32 type;
    UINT64 flags;
    UINT64 value;
    UINT32 size = SEQUENCE_ITEM_SIZE; // declared; as many bytes are written (24 for a size below the header)
};

struct Frame
{
    std::vector<Item> items;
    UINT32 size = 0;              // declared frame size; 0: the bytes written
    UINT32 itemCount = 0xFFFFFFFF; // declared item count; all ones: the items given
};

inline void Put32(std::vector<BYTE> *b, size_t at, UINT32 v)
{
    memcpy(b->data() + at, &v, sizeof(v));
}

inline void Put64(std::vector<BYTE> *b, size_t at, UINT64 v)
{
    memcpy(b->data() + at, &v, sizeof(v));
}

// count < 0: the frames given; total 0: the bytes written.
inline std::vector<BYTE> Build(const std::vector<Frame> &frames, INT32 count = -1, UINT32 total = 0)
{
    std::vector<BYTE> blob(SEQUENCE_HEADER_SIZE, 0);
    for (const Frame &frame : frames)
    {
        const size_t start = blob.size();
        blob.resize(start + SEQUENCE_FRAME_HEADER_SIZE, 0);
        for (const Item &item : frame.items)
        {
            const size_t at = blob.size();
            const UINT32 written = item.size >= SEQUENCE_ITEM_HEADER_SIZE ? item.size : SEQUENCE_ITEM_SIZE;
            blob.resize(at + written, 0);
            Put32(&blob, at, item.size);
            Put32(&blob, at + 4, item.type);
            Put64(&blob, at + 8, item.flags);
            if (written >= SEQUENCE_ITEM_SIZE)
                Put64(&blob, at + 16, item.value);
        }
        const UINT32 written = static_cast<UINT32>(blob.size() - start);
        Put32(&blob, start, frame.size != 0 ? frame.size : written);
        Put32(&blob, start + 8,
              frame.itemCount != 0xFFFFFFFF ? frame.itemCount : static_cast<UINT32>(frame.items.size()));
    }
    Put32(&blob, 0, total != 0 ? total : static_cast<UINT32>(blob.size()));
    Put32(&blob, 4, count >= 0 ? static_cast<UINT32>(count) : static_cast<UINT32>(frames.size()));
    return blob;
}

// EV in quarter stops (step flags 2).
inline Item Ev(INT32 quarterStops)
{
    return {SEQUENCE_ITEM_EV_COMPENSATION, 2, static_cast<UINT64>(static_cast<INT64>(quarterStops))};
}
inline Item Confirmation()
{
    return {SEQUENCE_ITEM_CONFIRMATION, 1, 0, SEQUENCE_ITEM_HEADER_SIZE};
}
inline Item Focus(UINT32 lens)
{
    return {SEQUENCE_ITEM_FOCUS, kCaptureItemManual, lens};
}
inline Item Flash(UINT64 flags)
{
    return {SEQUENCE_ITEM_FLASH, flags, 0};
}
} // namespace sequence_blob
