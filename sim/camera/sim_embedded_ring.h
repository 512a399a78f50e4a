// The driver's ring of per-frame embedded-data descriptors: four 40-byte entries, entry (frame AND 3) describing
// the embedded lines of that raw frame, whose address method 5 of the driver set hands to the 3A side. The lines
// stay where the descriptor points until the frame four later takes the slot.
#pragma once

#include <platform/ks.h>

#include <array>
#include <mutex>
#include <vector>

class SimEmbeddedRing
{
  public:
    static constexpr ULONG kMethodId = 5;
    static constexpr ULONG kAnswerSize = 40;
    static constexpr ULONG kAddressAt = 32;
    static constexpr UINT32 kSlots = 4;
    static constexpr UINT32 kDescriptorSize = 40;
    // The lines a slot holds at most: two lines of 32 bytes are what the sensor writes.
    static constexpr UINT32 kMaxLines = 256;

    SimEmbeddedRing();
    // True when the method belongs to the driver set; *hr is the answer then.
    bool Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    // The embedded lines of raw frame `frame`, `stride` bytes a line; lines past the slot's room are refused.
    bool Publish(UINT32 frame, const BYTE *lines, UINT32 size, UINT32 stride);

  private:
    std::mutex m_mutex;
    // The descriptors, in the layout the 3A side reads: u64 line address, u32 size, width, stride, 20 reserved.
    alignas(8) std::array<BYTE, kSlots * kDescriptorSize> m_descriptors{};
    std::array<std::vector<BYTE>, kSlots> m_lines;
};
