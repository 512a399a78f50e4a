#include "mft/dmftglobals.h"

#include "features/AdvCIFace.h"
#include "pins/gfxdevice.h"

DmftProcessValues &DmftGlobals()
{
    static DmftProcessValues values;
    return values;
}

namespace
{
// The adapter rule reads the platform kind and writes the GPU qualification state in the shared platform record.
const bool g_gfxRecordBound = (CGfxDevice::BindPlatformRecord(DmftGlobals().platform.bytes), true);
// The face detector's cadence reads the driver's word of it there too.
const bool g_faceRecordBound = (CAdvCIFace::BindPlatformRecord(DmftGlobals().platform.bytes), true);
} // namespace
