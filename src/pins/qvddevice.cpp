/*
 * Loads the display driver's compute runtime from a driver store folder and passes calls on the
 * system's device interface to the runtime's own device. CreateDx11 finds the path, loads the
 * library and asks its create entry for the runtime device. The operations then go through
 * Forward, which maps a system slot to a runtime slot and calls it with six integer arguments;
 * four of them first translate a surface format code. The library must stay loaded as long as the
 * runtime device is in use, so Destroy calls the runtime's destroy entry before it frees the
 * library.
 */
#include "pins/qvddevice.h"

#include "common/librarybinding.h"

#include <platform/cfgmgr.h>
#include <platform/registry.h>
#include <platform/sysinfo.h>

#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

namespace
{

// One signature for all runtime slots: pointers and numbers travel as integers, so a single table
// and a single call site serve them all.
typedef INT32 (STDMETHODCALLTYPE QvdRuntimeDevice::*RuntimeSlotFn)(QVD_ARGS);
// Indexed by runtime slot, not by system slot, so entry n must stay Slot n; RuntimeSlot does the
// mapping.
const RuntimeSlotFn kRuntimeSlots[53] = {
    &QvdRuntimeDevice::Slot0,  &QvdRuntimeDevice::Slot1,  &QvdRuntimeDevice::Slot2,  &QvdRuntimeDevice::Slot3,
    &QvdRuntimeDevice::Slot4,  &QvdRuntimeDevice::Slot5,  &QvdRuntimeDevice::Slot6,  &QvdRuntimeDevice::Slot7,
    &QvdRuntimeDevice::Slot8,  &QvdRuntimeDevice::Slot9,  &QvdRuntimeDevice::Slot10, &QvdRuntimeDevice::Slot11,
    &QvdRuntimeDevice::Slot12, &QvdRuntimeDevice::Slot13, &QvdRuntimeDevice::Slot14, &QvdRuntimeDevice::Slot15,
    &QvdRuntimeDevice::Slot16, &QvdRuntimeDevice::Slot17, &QvdRuntimeDevice::Slot18, &QvdRuntimeDevice::Slot19,
    &QvdRuntimeDevice::Slot20, &QvdRuntimeDevice::Slot21, &QvdRuntimeDevice::Slot22, &QvdRuntimeDevice::Slot23,
    &QvdRuntimeDevice::Slot24, &QvdRuntimeDevice::Slot25, &QvdRuntimeDevice::Slot26, &QvdRuntimeDevice::Slot27,
    &QvdRuntimeDevice::Slot28, &QvdRuntimeDevice::Slot29, &QvdRuntimeDevice::Slot30, &QvdRuntimeDevice::Slot31,
    &QvdRuntimeDevice::Slot32, &QvdRuntimeDevice::Slot33, &QvdRuntimeDevice::Slot34, &QvdRuntimeDevice::Slot35,
    &QvdRuntimeDevice::Slot36, &QvdRuntimeDevice::Slot37, &QvdRuntimeDevice::Slot38, &QvdRuntimeDevice::Slot39,
    &QvdRuntimeDevice::Slot40, &QvdRuntimeDevice::Slot41, &QvdRuntimeDevice::Slot42, &QvdRuntimeDevice::Slot43,
    &QvdRuntimeDevice::Slot44, &QvdRuntimeDevice::Slot45, &QvdRuntimeDevice::Slot46, &QvdRuntimeDevice::Slot47,
    &QvdRuntimeDevice::Slot48, &QvdRuntimeDevice::Slot49, &QvdRuntimeDevice::Slot50, &QvdRuntimeDevice::Slot51,
    &QvdRuntimeDevice::Slot52};

// Registry value in the display adapter's software key that FindRuntimePath reads the folder from.
constexpr WCHAR kStorePathValue[] = L"DriverStorePathForWBF";
// Below this many bytes of UTF-16 text a folder value, a separator and the library name always fit the path buffer.
constexpr DWORD kStorePathLimit = 240;
// The closing backslash matters for the prefix test: a sibling such as FileRepositoryX does not
// match.
constexpr WCHAR kDriverStore[] = L"%SystemRoot%\\System32\\DriverStore\\FileRepository\\";

// A text shorter than the prefix fails at its own terminator, which differs from the prefix
// character there, so nothing past its end is read.
bool StartsWithNoCase(const WCHAR *text, const WCHAR *prefix)
{
    for (; *prefix != L'\0'; ++text, ++prefix)
        if (std::towlower(*text) != std::towlower(*prefix))
            return false;
    return true;
}

// The folder must be one of the driver store's own: a runtime planted anywhere else is never loaded.
bool IsInsideDriverStore(const WCHAR *folder)
{
    WCHAR store[MAX_PATH];
    // The returned length counts the terminator; 0 means failure and more than MAX_PATH means the
    // buffer was too small. The prefix test must come before the index into folder, since it
    // proves folder is at least as long as store. A folder equal to the store root itself is
    // refused.
    const DWORD length = ExpandEnvironmentStringsW(kDriverStore, store, MAX_PATH);
    if (length == 0 || length > MAX_PATH || !StartsWithNoCase(folder, store) || folder[wcslen(store)] == L'\0')
        return false;
    for (const WCHAR *p = folder; *p != L'\0'; ++p)
    {
        // Only the drive colon at index 1 is accepted, and only backslashes separate components,
        // so the test below sees every component boundary.
        if (*p == L'/' || (*p == L':' && p != folder + 1))
            return false;
        // Refuses ".." only as a whole component: "\a\..\b" fails, while "\a..b" passes. Without
        // this, a folder could start with the store prefix and still lead out of it.
        if (p[0] == L'.' && p[1] == L'.' && (p == folder || p[-1] == L'\\') && (p[2] == L'\\' || p[2] == L'\0'))
            return false;
    }
    return true;
}

} // namespace

// The Direct3D 9 names list channels from the high bits down and the DXGI names from the lowest
// byte up, so code 21 (A8R8G8B8) and B8G8R8A8 are the same bytes in memory.
UINT32 QvdTranslateFormat(UINT32 code)
{
    switch (code)
    {
    case 21:
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    case 22:
        return DXGI_FORMAT_B8G8R8X8_UNORM;
    case 28:
        return DXGI_FORMAT_A8_UNORM;
    case 41:
        return DXGI_FORMAT_P8;
    case 60:
        return DXGI_FORMAT_R8G8_SNORM;
    case 114:
        return DXGI_FORMAT_R32_FLOAT;
    case MAKEFOURCC('N', 'V', '1', '2'):
        return DXGI_FORMAT_NV12;
    case MAKEFOURCC('Y', 'U', 'Y', '2'):
        return DXGI_FORMAT_YUY2;
    case MAKEFOURCC('U', 'Y', 'V', 'Y'):
        return DXGI_FORMAT_R8G8_B8G8_UNORM;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

INT32 QvdDeviceImpl::CreateDx11(QvdDevice **out, UINT32 *version, ID3D11Device *device, UINT32 option)
{
    // Every failure path leaves *out as the caller set it.
    if (out == nullptr)
        return -1;
    auto *impl = new (std::nothrow) QvdDeviceImpl();
    if (impl == nullptr)
        return -1;
    // Only the display driver's own copy is loaded: no search by bare name, which could find a planted library.
    if (impl->FindRuntimePath(QVD_RUNTIME_LIBRARY) && impl->m_runtimePath[0] != L'\0')
        impl->m_module = LoadLibraryByFullPath(impl->m_runtimePath);
    // Covers both a path that was not found and a library that did not load; there is no library
    // to free yet.
    if (impl->m_module == nullptr)
    {
        delete impl;
        return -1;
    }
    auto create = reinterpret_cast<PFN_CreateQvdDeviceEx>(GetProcAddress(impl->m_module, "CreateQvdDeviceEx"));
    // A zero result with a null device also counts as failure, so a returned object has a runtime
    // device for Forward to call.
    if (create != nullptr && create(&impl->m_runtimeDevice, version, device, option) == 0 &&
        impl->m_runtimeDevice != nullptr)
    {
        *out = impl;
        return 0;
    }
    FreeLibrary(impl->m_module);
    delete impl;
    return -1;
}

INT32 QvdDeviceImpl::Destroy(QvdDevice **holder)
{
    if (holder == nullptr || *holder == nullptr)
        return 0;
    // QvdDevice has no virtual destructor, so the delete below needs the derived type.
    auto *impl = static_cast<QvdDeviceImpl *>(*holder);
    // An object built over an existing runtime device has no library; it is not deleted and the
    // holder keeps pointing to it.
    if (impl->m_module == nullptr)
        return 0;
    INT32 result = 0;
    // The destroy entry is code inside the library, so it has to run before FreeLibrary.
    auto destroy = reinterpret_cast<PFN_DestroyQvdDevice>(GetProcAddress(impl->m_module, "DestroyQvdDevice"));
    if (destroy != nullptr)
        result = destroy(&impl->m_runtimeDevice);
    FreeLibrary(impl->m_module);
    impl->m_module = nullptr;
    impl->m_runtimeDevice = nullptr;
    delete impl;
    *holder = nullptr;
    return result;
}

bool QvdDeviceImpl::FindRuntimePath(const WCHAR *libraryName)
{
    // Cleared first, so a failed search cannot leave the path of an earlier one behind.
    m_runtimePath[0] = L'\0';
    if (libraryName == nullptr)
        return false;
    WCHAR classText[64];
    // The class filter of the device list calls takes the class GUID as text.
    if (StringFromGUID2(ORVEX_GUID_DEVCLASS_DISPLAY, classText, 64) == 0)
        return false;
    constexpr ULONG kFlags = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;
    std::vector<WCHAR> list;
    // The device list can grow between the size query and the read; CR_BUFFER_SMALL then starts
    // over with a fresh size.
    for (;;)
    {
        ULONG length = 0;
        if (CM_Get_Device_ID_List_SizeW(&length, classText, kFlags) != CR_SUCCESS || length == 0)
            return false;
        try
        {
            list.assign(length, L'\0');
        }
        catch (const std::bad_alloc &)
        {
            return false;
        }
        const CONFIGRET cr = CM_Get_Device_ID_ListW(classText, list.data(), length, kFlags);
        if (cr == CR_BUFFER_SMALL)
            continue;
        if (cr != CR_SUCCESS)
            return false;
        break;
    }
    const WCHAR *match = nullptr;
    // The list is a run of null-terminated ids closed by an empty one. The loop does not stop at a
    // hit, so with several matching adapters the last one listed is used.
    for (const WCHAR *id = list.data(); id < list.data() + list.size() && *id != L'\0'; id += wcslen(id) + 1)
        if (wcsstr(id, L"VEN_7E3D") != nullptr || wcsstr(id, L"ven_7e3d") != nullptr)
            match = id;
    if (match == nullptr)
        return false;
    DEVINST node = 0;
    HKEY key = nullptr;
    if (CM_Locate_DevNodeW(&node, const_cast<WCHAR *>(match), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS ||
        CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_SOFTWARE) != CR_SUCCESS)
        return false;
    WCHAR folder[MAX_PATH] = {};
    // One character is held back for the terminator written below, because a registry string may
    // be stored without one.
    DWORD bytes = sizeof(WCHAR) * (MAX_PATH - 1);
    DWORD type = 0;
    const LSTATUS status =
        RegQueryValueExW(key, kStorePathValue, nullptr, &type, reinterpret_cast<BYTE *>(folder), &bytes);
    RegCloseKey(key);
    // The size is rounded down to whole characters before the comparison: 239 bytes count as 238
    // and pass, giving 119 characters, while 240 bytes are refused.
    if (status != ERROR_SUCCESS || bytes / sizeof(WCHAR) * 2 >= kStorePathLimit ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    folder[bytes / sizeof(WCHAR)] = L'\0';
    // An empty value counts as found but leaves the path empty, which is why CreateDx11 also tests
    // the first character.
    if (folder[0] == L'\0')
        return true;
    if (!IsInsideDriverStore(folder))
        return false;
    return JoinLibraryPath(m_runtimePath, MAX_PATH, folder, libraryName);
}

// System slot 0 maps to 43, 1 to 0, 2 to 42 stay the same, and 43 to 51 move up by one, so 43
// becomes 44 and 51 becomes 52. No two system slots share a runtime slot, and runtime slot 1 is
// not reached.
UINT32 QvdDeviceImpl::RuntimeSlot(UINT32 slot)
{
    if (slot == 0)
        return 43;
    if (slot == 1)
        return 0;
    if (slot <= 42)
        return slot;
    return slot + 1;
}

// Needs a non-null m_runtimeDevice and a slot of at most 51; slot 52 would map to 53, one past the
// table's last entry.
INT32 QvdDeviceImpl::Forward(UINT32 slot, UINT_PTR a0, UINT_PTR a1, UINT_PTR a2, UINT_PTR a3, UINT_PTR a4, UINT_PTR a5)
{
    return (m_runtimeDevice->*kRuntimeSlots[RuntimeSlot(slot)])(a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::CreateSurface2D(ID3D11Texture2D *texture, QvdSurface **surface)
{
    return Forward(2, reinterpret_cast<UINT_PTR>(texture), reinterpret_cast<UINT_PTR>(surface), 0, 0, 0, 0);
}

// The runtime gets the address of the caller's pointer, not the surface pointer itself.
INT32 QvdDeviceImpl::DestroySurface(QvdSurface *&surface)
{
    return Forward(6, reinterpret_cast<UINT_PTR>(&surface), 0, 0, 0, 0, 0);
}

INT32 QvdDeviceImpl::CreateQueue(QvdQueue **queue)
{
    return Forward(8, reinterpret_cast<UINT_PTR>(queue), 0, 0, 0, 0, 0);
}

// Answered here without a runtime call. The caller gets the same pointer this object holds, so it
// must not be used after Destroy.
INT32 QvdDeviceImpl::GetRuntimeDevice(QvdRuntimeDevice **device)
{
    if (device != nullptr)
        *device = m_runtimeDevice;
    return 0;
}

INT32 QvdDeviceImpl::Op0(QVD_ARGS)
{
    return Forward(0, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op1(QVD_ARGS)
{
    return Forward(1, a0, a1, a2, a3, a4, a5);
}

// The third argument is a format code. One that QvdTranslateFormat does not know becomes 0
// (DXGI_FORMAT_UNKNOWN), and the call is still made.
INT32 QvdDeviceImpl::Op3(QVD_ARGS)
{
    return Forward(3, a0, a1, QvdTranslateFormat(static_cast<UINT32>(a2)), a3, a4, a5);
}

// Here the format code is the fourth argument, not the third as in Op3.
INT32 QvdDeviceImpl::Op4(QVD_ARGS)
{
    return Forward(4, a0, a1, a2, QvdTranslateFormat(static_cast<UINT32>(a3)), a4, a5);
}

INT32 QvdDeviceImpl::Op5(QVD_ARGS)
{
    return Forward(5, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op7(QVD_ARGS)
{
    return Forward(7, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op9(QVD_ARGS)
{
    return Forward(9, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op10(QVD_ARGS)
{
    return Forward(10, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op11(QVD_ARGS)
{
    return Forward(11, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op12(QVD_ARGS)
{
    return Forward(12, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op13(QVD_ARGS)
{
    return Forward(13, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op14(QVD_ARGS)
{
    return Forward(14, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op15(QVD_ARGS)
{
    return Forward(15, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op16(QVD_ARGS)
{
    return Forward(16, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op17(QVD_ARGS)
{
    return Forward(17, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op18(QVD_ARGS)
{
    return Forward(18, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op19(QVD_ARGS)
{
    return Forward(19, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op20(QVD_ARGS)
{
    return Forward(20, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op21(QVD_ARGS)
{
    return Forward(21, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op22(QVD_ARGS)
{
    return Forward(22, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op23(QVD_ARGS)
{
    return Forward(23, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op24(QVD_ARGS)
{
    return Forward(24, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op25(QVD_ARGS)
{
    return Forward(25, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op26(QVD_ARGS)
{
    return Forward(26, a0, a1, a2, a3, a4, a5);
}

// Translates the third argument like Op3; Op28 does the same.
INT32 QvdDeviceImpl::Op27(QVD_ARGS)
{
    return Forward(27, a0, a1, QvdTranslateFormat(static_cast<UINT32>(a2)), a3, a4, a5);
}

INT32 QvdDeviceImpl::Op28(QVD_ARGS)
{
    return Forward(28, a0, a1, QvdTranslateFormat(static_cast<UINT32>(a2)), a3, a4, a5);
}

INT32 QvdDeviceImpl::Op29(QVD_ARGS)
{
    return Forward(29, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op30(QVD_ARGS)
{
    return Forward(30, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op31(QVD_ARGS)
{
    return Forward(31, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op32(QVD_ARGS)
{
    return Forward(32, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op33(QVD_ARGS)
{
    return Forward(33, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op34(QVD_ARGS)
{
    return Forward(34, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op35(QVD_ARGS)
{
    return Forward(35, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op36(QVD_ARGS)
{
    return Forward(36, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op37(QVD_ARGS)
{
    return Forward(37, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op38(QVD_ARGS)
{
    return Forward(38, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op39(QVD_ARGS)
{
    return Forward(39, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op40(QVD_ARGS)
{
    return Forward(40, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op41(QVD_ARGS)
{
    return Forward(41, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op42(QVD_ARGS)
{
    return Forward(42, a0, a1, a2, a3, a4, a5);
}

// From here on the runtime slot is one higher than the number passed: this call reaches Slot44.
INT32 QvdDeviceImpl::Op43(QVD_ARGS)
{
    return Forward(43, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op44(QVD_ARGS)
{
    return Forward(44, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op45(QVD_ARGS)
{
    return Forward(45, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op46(QVD_ARGS)
{
    return Forward(46, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op47(QVD_ARGS)
{
    return Forward(47, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op48(QVD_ARGS)
{
    return Forward(48, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op49(QVD_ARGS)
{
    return Forward(49, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op50(QVD_ARGS)
{
    return Forward(50, a0, a1, a2, a3, a4, a5);
}

INT32 QvdDeviceImpl::Op51(QVD_ARGS)
{
    return Forward(51, a0, a1, a2, a3, a4, a5);
}
