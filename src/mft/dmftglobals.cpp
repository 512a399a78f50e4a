#include "mft/dmftglobals.h"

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
} // namespace
