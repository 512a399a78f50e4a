#include "features/DisplayRotation.h"

#include <platform/display.h>

namespace
{
constexpr char kDisplayApiSet[] = "ext-ms-win-ntuser-sysparams-ext-l1-1-0";
} // namespace

bool DisplaySettingsPresent()
{
    return IsApiSetImplemented(kDisplayApiSet) != FALSE;
}

UINT32 DisplayRotationDegrees(bool displaySettings, bool quarterCounterclockwise, INT8 mount)
{
    if (!displaySettings)
        return 0;
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        return 0;
    const DWORD o = mode.dmDisplayOrientation, w = mode.dmPelsWidth, h = mode.dmPelsHeight;
    UINT32 quarter = 0;
    switch (o)
    {
    case 0:
        quarter = w <= h ? 2 : 1;
        break;
    case 1:
        quarter = w < h ? 2 : 3;
        break;
    case 2:
        quarter = w > h ? 3 : 4;
        break;
    case 3:
        quarter = w < h ? 4 : 1;
        break;
    default:
        break;
    }
    UINT32 degrees = 0;
    switch (quarter)
    {
    case 2:
        degrees = quarterCounterclockwise ? 90 : 270;
        break;
    case 3:
        degrees = 180;
        break;
    case 4:
        degrees = quarterCounterclockwise ? 270 : 90;
        break;
    default:
        break;
    }
    switch (mount)
    {
    case 2:
        degrees += 90;
        break;
    case 4:
        degrees += 180;
        break;
    case 6:
        degrees += 270;
        break;
    default:
        break;
    }
    return degrees % 360;
}
