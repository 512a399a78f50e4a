// The Configuration Manager calls of the platform stand-in, over the stand-in registry.
//
// Devices come from the registry as on Windows: every key
//     HKLM\SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\<instance>
// with a "ClassGUID" REG_SZ value is the device instance "<enumerator>\<device>\<instance>". Its hardware key
// (CM_REGISTRY_HARDWARE) is that key's "Device Parameters" subkey; its software key (CM_REGISTRY_SOFTWARE) is
// HKLM\SYSTEM\CurrentControlSet\Control\Class\<its "Driver" value>, the "Driver" value being made
// ("{class}\NNNN") by RegDisposition_OpenAlways when the device has none. Every device is present unless
// OrvexDeviceSetPresent marks it absent. Device ids compare case-insensitively, as on Windows.
#pragma once

#include <platform/registry.h>
#include <platform/types.h>

typedef DWORD CONFIGRET;
typedef DWORD RETURN_TYPE;
typedef DWORD DEVINST;
typedef DWORD DEVNODE;
typedef DEVINST *PDEVINST;
typedef DEVNODE *PDEVNODE;
typedef WCHAR *DEVINSTIDW;
typedef WCHAR *DEVINSTID_W;
typedef WCHAR *PZZWSTR;
typedef ULONG REGDISPOSITION;

#define CR_SUCCESS 0x00000000u
#define CR_DEFAULT 0x00000001u
#define CR_OUT_OF_MEMORY 0x00000002u
#define CR_INVALID_POINTER 0x00000003u
#define CR_INVALID_FLAG 0x00000004u
#define CR_INVALID_DEVNODE 0x00000005u
#define CR_INVALID_DEVINST CR_INVALID_DEVNODE
#define CR_INVALID_RES_DES 0x00000006u
#define CR_INVALID_LOG_CONF 0x00000007u
#define CR_INVALID_ARBITRATOR 0x00000008u
#define CR_INVALID_NODELIST 0x00000009u
#define CR_DEVNODE_HAS_REQS 0x0000000Au
#define CR_INVALID_RESOURCEID 0x0000000Bu
#define CR_NO_SUCH_DEVNODE 0x0000000Du
#define CR_NO_SUCH_DEVINST CR_NO_SUCH_DEVNODE
#define CR_NO_MORE_LOG_CONF 0x0000000Eu
#define CR_NO_MORE_RES_DES 0x0000000Fu
#define CR_ALREADY_SUCH_DEVNODE 0x00000010u
#define CR_FAILURE 0x00000013u
#define CR_BUFFER_SMALL 0x0000001Au
#define CR_NO_REGISTRY_HANDLE 0x0000001Cu
#define CR_REGISTRY_ERROR 0x0000001Du
#define CR_INVALID_DEVICE_ID 0x0000001Eu
#define CR_INVALID_DATA 0x0000001Fu
#define CR_INVALID_API 0x00000020u
#define CR_NEED_RESTART 0x00000022u
#define CR_DEVICE_NOT_THERE 0x00000024u
#define CR_NO_SUCH_VALUE 0x00000025u
#define CR_WRONG_TYPE 0x00000026u
#define CR_NO_SUCH_REGISTRY_KEY 0x0000002Eu
#define CR_INVALID_MACHINENAME 0x0000002Fu
#define CR_ACCESS_DENIED 0x00000033u
#define CR_CALL_NOT_IMPLEMENTED 0x00000034u
#define CR_INVALID_PROPERTY 0x00000035u
#define CR_NO_SUCH_DEVICE_INTERFACE 0x00000037u
#define CR_INVALID_INDEX 0x0000003Au
#define CR_INVALID_STRUCTURE_SIZE 0x0000003Bu

#define CM_GETIDLIST_FILTER_NONE 0x00000000u
#define CM_GETIDLIST_FILTER_ENUMERATOR 0x00000001u
#define CM_GETIDLIST_FILTER_SERVICE 0x00000002u
#define CM_GETIDLIST_FILTER_EJECTRELATIONS 0x00000004u
#define CM_GETIDLIST_FILTER_REMOVALRELATIONS 0x00000008u
#define CM_GETIDLIST_FILTER_POWERRELATIONS 0x00000010u
#define CM_GETIDLIST_FILTER_BUSRELATIONS 0x00000020u
#define CM_GETIDLIST_DONOTGENERATE 0x10000040u
#define CM_GETIDLIST_FILTER_TRANSPORTRELATIONS 0x00000080u
#define CM_GETIDLIST_FILTER_PRESENT 0x00000100u
#define CM_GETIDLIST_FILTER_CLASS 0x00000200u

#define CM_LOCATE_DEVNODE_NORMAL 0x00000000u
#define CM_LOCATE_DEVNODE_PHANTOM 0x00000001u
#define CM_LOCATE_DEVNODE_CANCELREMOVE 0x00000002u
#define CM_LOCATE_DEVNODE_NOVALIDATION 0x00000004u

#define RegDisposition_OpenAlways 0x00000000u
#define RegDisposition_OpenExisting 0x00000001u
#define CM_REGISTRY_HARDWARE 0x00000000u
#define CM_REGISTRY_SOFTWARE 0x00000001u
#define CM_REGISTRY_USER 0x00000100u
#define CM_REGISTRY_CONFIG 0x00000200u

#define MAX_DEVICE_ID_LEN 200

// Filters: CM_GETIDLIST_FILTER_CLASS with the class GUID in braces (case-insensitive); ..._ENUMERATOR with an
// enumerator ("ACPI") or a device ("ACPI\QRX3480"); ..._PRESENT alone or with CLASS keeps present devices;
// NONE lists every device. The size counts characters of the double-zero-terminated list. A list that does
// not fit (it may have grown since the size call) gives CR_BUFFER_SMALL and an emptied buffer.
extern "C" ORVEX_PLATFORM_API CONFIGRET CM_Get_Device_ID_List_SizeW(PULONG length, PCWSTR filter, ULONG flags);
extern "C" ORVEX_PLATFORM_API CONFIGRET CM_Get_Device_ID_ListW(PCWSTR filter, PZZWSTR buffer, ULONG bufferLength,
                                                               ULONG flags);
// NORMAL finds present devices only (an absent one gives CR_NO_SUCH_DEVNODE); PHANTOM finds absent ones too.
// A null or empty id locates the root device "HTREE\ROOT\0".
extern "C" ORVEX_PLATFORM_API CONFIGRET CM_Locate_DevNodeW(PDEVINST devInst, DEVINSTID_W deviceId, ULONG flags);
extern "C" ORVEX_PLATFORM_API CONFIGRET CM_Get_Device_IDW(DEVINST devInst, PWSTR buffer, ULONG bufferLength,
                                                          ULONG flags);
extern "C" ORVEX_PLATFORM_API CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST devInst, ULONG flags);
// The key handle is a registry.h handle, closed with RegCloseKey.
extern "C" ORVEX_PLATFORM_API CONFIGRET CM_Open_DevNode_Key(DEVINST devInst, REGSAM desired, ULONG hardwareProfile,
                                                            REGDISPOSITION disposition, PHKEY key, ULONG flags);
extern "C" ORVEX_PLATFORM_API DWORD CM_MapCrToWin32Err(CONFIGRET code, DWORD defaultError);

// --- Stand-in controls ---

// The camera class and the display class the system looks for.
DEFINE_GUID(ORVEX_GUID_DEVCLASS_CAMERA, 0xCA3E7AB9, 0xB4C3, 0x4AE6, 0x82, 0x51, 0x57, 0x9E, 0xF9, 0x33, 0x89, 0x0F);
DEFINE_GUID(ORVEX_GUID_DEVCLASS_DISPLAY, 0x4d36e968, 0xe325, 0x11ce, 0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18);

// Marks a device present or absent; FALSE when no device has that id.
ORVEX_PLATFORM_API BOOL OrvexDeviceSetPresent(LPCWSTR instanceId, BOOL present);
// Creates the device's Enum key with its "ClassGUID" (braced class text), as an integrator's .reg file does.
ORVEX_PLATFORM_API LSTATUS OrvexDeviceAdd(LPCWSTR instanceId, REFGUID classGuid);
// Forgets every presence mark (the devices themselves live in the registry).
ORVEX_PLATFORM_API void OrvexDeviceReset();
