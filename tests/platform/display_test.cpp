/*
 * Checks that display queries succeed only while a mode is installed. OrvexSetDisplayMode makes
 * the sysparams API set report as implemented and gives EnumDisplaySettingsW a current mode to
 * answer with; passing null withdraws both. The installed mode outlives the call that sets it, so
 * a test that installs one removes it before it ends, or the no-display test would depend on run
 * order.
 */
#include <platform/display.h>

#include <gtest/gtest.h>

namespace
{
constexpr char kSysParams[] = "ext-ms-win-ntuser-sysparams-ext-l1-1-0";

DEVMODEW Mode(DWORD orientation, DWORD width, DWORD height)
{
    DEVMODEW mode = {};
    // EnumDisplaySettingsW checks this size before it fills the record: one byte less than the
    // structure is refused below.
    mode.dmSize = sizeof(mode);
    mode.dmDisplayOrientation = orientation;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    return mode;
}

TEST(DisplaySettings, NoDisplayByDefault)
{
    EXPECT_FALSE(IsApiSetImplemented(kSysParams));
    EXPECT_FALSE(IsApiSetImplemented(nullptr));
    DEVMODEW mode = Mode(0, 0, 0);
    EXPECT_FALSE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
}

TEST(DisplaySettings, AnInstalledDisplayAnswersItsCurrentMode)
{
    const DEVMODEW installed = Mode(DMDO_90, 1080, 1920);
    OrvexSetDisplayMode(&installed);
    EXPECT_TRUE(IsApiSetImplemented(kSysParams));
    EXPECT_FALSE(IsApiSetImplemented("api-ms-win-core-other-l1-1-0"));
    DEVMODEW mode = Mode(0, 0, 0);
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmDisplayOrientation, static_cast<DWORD>(DMDO_90));
    EXPECT_EQ(mode.dmPelsWidth, 1080u);
    EXPECT_EQ(mode.dmPelsHeight, 1920u);
    EXPECT_EQ(mode.dmSize, sizeof(DEVMODEW));
    // Another mode number, a record too small, another device: refused.
    EXPECT_FALSE(EnumDisplaySettingsW(nullptr, 0, &mode));
    mode.dmSize = sizeof(DEVMODEW) - 1;
    EXPECT_FALSE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    mode.dmSize = sizeof(DEVMODEW);
    EXPECT_FALSE(EnumDisplaySettingsW(L"\\\\.\\DISPLAY2", ENUM_CURRENT_SETTINGS, &mode));
    OrvexSetDisplayMode(nullptr);
    EXPECT_FALSE(IsApiSetImplemented(kSysParams));
    EXPECT_FALSE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
}
} // namespace
