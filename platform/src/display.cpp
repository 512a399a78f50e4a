#include <platform/display.h>

#include <cstring>
#include <mutex>

namespace
{
struct Display
{
    std::mutex lock;
    bool present = false;
    DEVMODEW mode = {};
};

Display &TheDisplay()
{
    static Display *display = new Display;
    return *display;
}

constexpr char kDisplayApiSetPrefix[] = "ext-ms-win-ntuser-";
} // namespace

extern "C" BOOL IsApiSetImplemented(LPCSTR contract)
{
    if (contract == nullptr)
        return FALSE;
    // Only the display sets stand in here, and only while a display is installed.
    if (std::strncmp(contract, kDisplayApiSetPrefix, sizeof(kDisplayApiSetPrefix) - 1) != 0)
        return FALSE;
    Display &display = TheDisplay();
    std::lock_guard<std::mutex> guard(display.lock);
    return display.present ? TRUE : FALSE;
}

extern "C" BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW *devMode)
{
    if (devMode == nullptr || deviceName != nullptr || modeNum != ENUM_CURRENT_SETTINGS ||
        devMode->dmSize < sizeof(DEVMODEW))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Display &display = TheDisplay();
    std::lock_guard<std::mutex> guard(display.lock);
    if (!display.present)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const WORD size = devMode->dmSize;
    *devMode = display.mode;
    devMode->dmSize = size;
    devMode->dmFields |= DM_DISPLAYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT;
    return TRUE;
}

extern "C" void OrvexSetDisplayMode(const DEVMODEW *mode)
{
    Display &display = TheDisplay();
    std::lock_guard<std::mutex> guard(display.lock);
    display.present = mode != nullptr;
    display.mode = mode != nullptr ? *mode : DEVMODEW{};
}
