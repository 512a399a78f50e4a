// BSTR strings: a 4-byte byte-length prefix before the characters and a terminator after them; the BSTR points at
// the first character. SysFreeString and SysStringLen accept null.
#pragma once

#include <platform/types.h>

extern "C" ORVEX_PLATFORM_API BSTR SysAllocString(const OLECHAR *text);
extern "C" ORVEX_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR *text, UINT length);
extern "C" ORVEX_PLATFORM_API void SysFreeString(BSTR text);
extern "C" ORVEX_PLATFORM_API UINT SysStringLen(BSTR text);
