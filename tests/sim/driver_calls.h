// Calls of the simulated driver as its callers make them, for the driver's tests.
#pragma once

#include "sim/camera/simcamera.h"
#include "sim/psys/sim_psys_device.h"

#include <platform/ks.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A PSYS request as the transform's device interface sends it: the request block with the device's fd at its start
// and the argument at byte 48, the argument read back from the block afterwards.
inline HRESULT Psys(IKsControl *control, ULONG request, UINT64 fd, void *argument, size_t size)
{
    std::vector<BYTE> block(4984, 0);
    std::memcpy(block.data(), &fd, 8);
    std::memcpy(block.data() + 48, argument, size);
    KSMETHOD method{};
    method.Set = orvex::sim::kPsysMethodSet;
    method.Id = request;
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    const HRESULT hr = control->KsMethod(&method, sizeof(method), block.data(), 4984, &returned);
    std::memcpy(argument, block.data() + 48, size);
    return hr;
}

// One sample of a stream (the pull must succeed), null when the driver gave none.
inline ComPtr<IMFSample> PullSample(IMFTransform *source, DWORD stream)
{
    MFT_OUTPUT_DATA_BUFFER buffer{};
    buffer.dwStreamID = stream;
    DWORD status = 0;
    EXPECT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
    ComPtr<IMFSample> sample;
    sample.Attach(buffer.pSample);
    return sample;
}

// Where a picture sample came from and which raw frame it shows.
inline SimFrameOrigin FrameOriginOf(IMFSample *sample)
{
    SimFrameOrigin origin{};
    UINT32 size = 0;
    EXPECT_EQ(S_OK,
              sample->GetBlob(ORVEX_SIMCAMERA_FRAME_ORIGIN, reinterpret_cast<UINT8 *>(&origin), sizeof(origin), &size));
    return origin;
}
