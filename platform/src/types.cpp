/*
 * Converts GUIDs to and from their braced hexadecimal text and keeps the last-error value. The
 * error value is thread-local, so what one thread sets with SetLastError is not seen by
 * GetLastError on another.
 */
#include <platform/types.h>

#include <cwctype>

namespace
{
thread_local DWORD t_lastError = 0;

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Moves p past each digit it reads and stops on the first character that is not hexadecimal. The
// terminating zero is such a character, so a string that is too short is not read beyond its end.
bool ReadHex(const wchar_t*& p, int digits, uint64_t& out)
{
    out = 0;
    for (int i = 0; i < digits; ++i, ++p)
    {
        int v = HexValue(*p);
        if (v < 0)
            return false;
        out = (out << 4) | static_cast<uint64_t>(v);
    }
    return true;
}
} // namespace

extern "C" int StringFromGUID2(REFGUID g, LPOLESTR lpsz, int cchMax)
{
    // 32 digits, 4 hyphens, 2 braces and the terminator; the count returned includes the
    // terminator.
    constexpr int kChars = 39;
    if (lpsz == nullptr || cchMax < kChars)
        return 0;
    swprintf(lpsz, static_cast<size_t>(cchMax), L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
             static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
             g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return kChars;
}

extern "C" HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (lpsz == nullptr || pclsid == nullptr)
        return E_INVALIDARG;
    const wchar_t* p = lpsz;
    uint64_t v = 0;
    // Filled in locally, so *pclsid keeps its old value when the text turns out malformed.
    GUID g{};
    if (*p++ != L'{' || !ReadHex(p, 8, v))
        return E_INVALIDARG;
    g.Data1 = static_cast<uint32_t>(v);
    if (*p++ != L'-' || !ReadHex(p, 4, v))
        return E_INVALIDARG;
    g.Data2 = static_cast<uint16_t>(v);
    if (*p++ != L'-' || !ReadHex(p, 4, v))
        return E_INVALIDARG;
    g.Data3 = static_cast<uint16_t>(v);
    if (*p++ != L'-')
        return E_INVALIDARG;
    for (int i = 0; i < 8; ++i)
    {
        if (i == 2 && *p++ != L'-')
            return E_INVALIDARG;
        if (!ReadHex(p, 2, v))
            return E_INVALIDARG;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    // Text after the closing brace is refused.
    if (*p++ != L'}' || *p != L'\0')
        return E_INVALIDARG;
    *pclsid = g;
    return S_OK;
}

extern "C" DWORD GetLastError()
{
    return t_lastError;
}

extern "C" void SetLastError(DWORD err)
{
    t_lastError = err;
}
