// The system's own interface ids as its callers spell them.
#include "features/AdvCIExtControl.h"

#include <platform/mf.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Prints each interface id as braced text and compares it with a literal string, so a declaration
// carrying a different id fails here.
std::wstring Text(REFGUID guid)
{
    // Braced GUID text takes 38 characters, and the terminating null makes 39.
    WCHAR text[39] = {};
    StringFromGUID2(guid, text, 39);
    return text;
}

TEST(InterfaceIds, MatchTheirPublishedText)
{
    EXPECT_EQ(Text(__uuidof(IAdvCIExtension)), L"{E3AA60BE-6C7C-4CBF-8C76-ABE34432F817}");
    EXPECT_EQ(Text(__uuidof(IAdvCIExtControl)), L"{826230C0-DB5C-43D3-AE9A-7E767B06E6CB}");
    EXPECT_EQ(Text(__uuidof(IMFDeviceTransform2)), L"{F5980FED-B521-488F-909F-1A5FCECEDB14}");
    EXPECT_EQ(Text(IID_IDirect3DDeviceManager9), L"{A0CADE0F-06D5-4CF4-A1C7-F3CDD725AA75}");
    EXPECT_EQ(Text(__uuidof(IMFDXGIDeviceManager)), L"{EB533D5D-2DB6-40F8-97A9-494692014F07}");
}
} // namespace
