// BSTR strings of the platform stand-in.
#include <platform/oleauto.h>

#include <cstdlib>
#include <cstring>

extern "C" BSTR SysAllocStringLen(const OLECHAR *text, UINT length)
{
    // The prefix holds the length in bytes, which must fit its 32 bits.
    if (length > (0xFFFFFFFFu - sizeof(UINT32) - sizeof(OLECHAR)) / sizeof(OLECHAR))
        return nullptr;
    const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    BYTE *block = static_cast<BYTE *>(malloc(sizeof(UINT32) + bytes + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    const UINT32 prefix = static_cast<UINT32>(bytes);
    memcpy(block, &prefix, sizeof(prefix));
    BSTR result = reinterpret_cast<BSTR>(block + sizeof(UINT32));
    if (text != nullptr)
        memcpy(result, text, bytes);
    else
        memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

extern "C" BSTR SysAllocString(const OLECHAR *text)
{
    if (text == nullptr)
        return nullptr;
    UINT length = 0;
    while (text[length] != 0)
        ++length;
    return SysAllocStringLen(text, length);
}

extern "C" void SysFreeString(BSTR text)
{
    if (text != nullptr)
        free(reinterpret_cast<BYTE *>(text) - sizeof(UINT32));
}

extern "C" UINT SysStringLen(BSTR text)
{
    if (text == nullptr)
        return 0;
    UINT32 prefix = 0;
    memcpy(&prefix, reinterpret_cast<BYTE *>(text) - sizeof(UINT32), sizeof(prefix));
    return prefix / sizeof(OLECHAR);
}
