// The driver's ISP-acceleration channel: method set {6BF70202-...} allocates (0) and releases (1) ISP-visible
// buffers described by a 24-byte request and answers one 64-bit value (2); the driver-private answer {FEB9695C-...}
// id 12 starts with the two version pairs. Allocation gives a non-zero handle at byte 0 and the buffer's index at
// byte 8; a release names a handle the driver gave and has not taken back, anything else is refused. Methods 3 and
// 4 open and close the API (an 8-byte handle), 5 and 16 open a firmware blob (exactly 40 + fw_len bytes, naming
// the open API; the driver writes the firmware handle at byte 0), 6 closes one and 9 to 15 command one: a
// firmware handle the driver did not give, or gave and took back, is refused.
#pragma once

#include <platform/ks.h>

#include <map>
#include <mutex>

// The channel's knobs on the source's IKsControl. Values are ULONG unless said.
DEFINE_GUID(ORVEX_SIMCAMERA_ISPACCEL_PROPSET, 0x5e3a7c11, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x03, 0xca,
            0x3f);
enum : ULONG
{
    ORVEX_SIMISP_OUTSTANDING = 1, // GET: buffers allocated and not released
    ORVEX_SIMISP_VERSIONS = 2,    // SET/GET the four version words of the id-12 answer
    // SET: the id-12 answer reports this many bytes (0, the default: the whole 640-byte block)
    ORVEX_SIMISP_REPLY_SIZE = 3,
    // SET {u32 method id, HRESULT}: that method fails with the HRESULT until a SET with HRESULT S_OK
    ORVEX_SIMISP_FAIL = 4,
    ORVEX_SIMISP_RELEASES = 5, // GET {u32 accepted, u32 refused}: releases so far
    // GET {u32 method id, u32 data length, the first 48 bytes of the data}: the last method 3 to 16 received
    ORVEX_SIMISP_LAST_METHOD = 6,
    // GET {u32 methods 3 to 16 received, u32 firmware open, u32 API open (0 or 1)}
    ORVEX_SIMISP_FIRMWARE = 7,
};
struct SimIspLastMethod
{
    UINT32 id;
    UINT32 length;
    BYTE data[48];
};

// The 64-bit value method 2 answers.
constexpr UINT64 kSimIspQueryValue = 0x0000000A11C0FFEEull;
// The sim's version block: pair A {26, 2}, pair B {2, 3}.
constexpr UINT32 kSimIspVersions[4] = {26, 2, 2, 3};
constexpr UINT32 kSimIspMaxBufferSize = 256u << 20;

class SimIspAcceleration
{
  public:
    // True when the method belongs to the channel; *hr is the answer then.
    bool Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    // True for the channel's knobs; *hr is the answer then.
    bool Knob(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    // Applied to the driver's answer of every property: the version words and the reported size of id 12.
    void AfterProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT hr);

  private:
    HRESULT Firmware(ULONG id, BYTE *block, ULONG dataLength);

    std::mutex m_mutex;
    UINT64 m_apiHandle = 0;
    UINT64 m_nextFirmware = 0x5F000000;
    std::map<UINT64, UINT32> m_openFirmware; // handle -> open kind
    UINT32 m_methods = 0;
    SimIspLastMethod m_last = {};
    UINT64 m_nextHandle = 0x7A000000;
    UINT32 m_nextIndex = 0;
    std::map<UINT64, UINT32> m_buffers; // handle -> size
    UINT32 m_versions[4] = {kSimIspVersions[0], kSimIspVersions[1], kSimIspVersions[2], kSimIspVersions[3]};
    ULONG m_replySize = 0;
    ULONG m_failId = 0;
    HRESULT m_failHr = S_OK;
    UINT32 m_accepted = 0;
    UINT32 m_refused = 0;
};
