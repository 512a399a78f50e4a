// The display adapters of the device tree, as both graphics APIs of the stand-in list them.
#include "display_adapters.h"

#include <platform/cfgmgr.h>
#include <platform/crt.h>

#include <cwchar>
#include <cwctype>

namespace orvex::display
{

namespace
{

// The hexadecimal id after "tag" (VEN_ or DEV_) in a PCI instance id; 0 when absent or malformed.
UINT PciField(const std::wstring &id, const wchar_t *tag)
{
    std::wstring upper;
    for (wchar_t c : id)
        upper.push_back(static_cast<wchar_t>(std::towupper(c)));
    const size_t at = upper.find(tag);
    if (at == std::wstring::npos)
        return 0;
    UINT value = 0;
    size_t i = at + wcslen(tag);
    size_t digits = 0;
    // Stops at the first non-hexadecimal character or after four digits. "VEN_1a2b" gives 0x1A2B
    // and "VEN_12&" stops after two digits, which the count check below turns into 0. The text is
    // already upper case, so the letters need one branch.
    for (; i < upper.size() && digits < 4 && std::iswxdigit(upper[i]); ++i, ++digits)
        value = value * 16 + static_cast<UINT>(std::iswdigit(upper[i]) ? upper[i] - L'0' : upper[i] - L'A' + 10);
    return digits == 4 ? value : 0;
}

} // namespace

std::vector<AdapterRecord> ListDisplayAdapters()
{
    std::vector<AdapterRecord> out;
    WCHAR filter[40];
    if (StringFromGUID2(ORVEX_GUID_DEVCLASS_DISPLAY, filter, 40) == 0)
        return out;
    const ULONG flags = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;
    std::vector<WCHAR> list;
    // The tree can grow between the size query and the fetch, so a buffer found too small starts a
    // new round with a fresh size. After four such rounds the list is empty and so is the result.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        ULONG length = 0;
        if (CM_Get_Device_ID_List_SizeW(&length, filter, flags) != CR_SUCCESS || length == 0)
            return out;
        list.assign(length, L'\0');
        CONFIGRET cr = CM_Get_Device_ID_ListW(filter, list.data(), length, flags);
        if (cr == CR_SUCCESS)
            break;
        if (cr != CR_BUFFER_SMALL)
            return out;
        list.clear();
    }
    // The ids stand one after another, each closed by a null, and an empty string ends the list.
    for (size_t i = 0; i < list.size() && list[i] != L'\0';)
    {
        std::wstring id(&list[i]);
        i += id.size() + 1;
        if (_wcsnicmp(id.c_str(), L"PCI\\", 4) != 0)
            continue;
        AdapterRecord r;
        r.instanceId = id;
        r.vendorId = PciField(id, L"VEN_");
        r.deviceId = PciField(id, L"DEV_");
        // The position counts accepted PCI records only: the first gets 0x1000, the second 0x1001.
        r.luid.LowPart = 0x1000u + static_cast<DWORD>(out.size());
        out.push_back(r);
    }
    return out;
}

} // namespace orvex::display
