// The class id of the module's one class, the Device MFT. Shared by the class table, DllGetClassObject, the
// registration and the host that loads the library.
#pragma once

#include <platform/types.h>

// {2F8F0005-C81A-444A-B2E6-D65F66D88A5F}
DEFINE_GUID(CLSID_OrvexDeviceMFT, 0x2F8F0005, 0xC81A, 0x444A, 0xB2, 0xE6, 0xD6, 0x5F, 0x66, 0xD8, 0x8A, 0x5F);
