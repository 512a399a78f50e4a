// The ISP-acceleration driver channel: asks the camera driver to allocate and release ISP-visible buffers, each
// described by a 24-byte request record, queries the driver's 64-bit value and reads its two version pairs. The
// acceleration client creates it with its driver control, hands the allocate and release operations to the
// acceleration library and serialises its own buffer list.
#pragma once

#include <platform/ks.h>

#include <mutex>
#include <unordered_map>

// {6BF70202-18D6-4D2D-8A37-1D917164B441}: the driver's ISP-acceleration method set.
DEFINE_GUID(KSMETHODSETID_OrvexIspAcceleration, 0x6BF70202, 0x18D6, 0x4D2D, 0x8A, 0x37, 0x1D, 0x91, 0x71, 0x64, 0xB4,
            0x41);

enum : ULONG
{
    kIspAccelerationAllocate = 0, // the request, in and out: the driver fills the handle (and may fill the word)
    kIspAccelerationRelease = 1,  // the request: the driver frees the buffer of its handle
    kIspAccelerationQuery = 2,    // 8 bytes out
};

// The driver-private property whose 640-byte answer starts with the two version pairs.
constexpr ULONG kIspVersionPropertyId = 12;
constexpr ULONG kIspVersionReplySize = 640;

// The buffer request exchanged with the driver, little-endian.
struct CAdvCIISPRequest
{
    UINT64 handle; // 0 on the way in; the buffer's handle (address) the driver gives
    UINT32 word;   // 0 on the way in; a value the driver may return
    UINT32 value1; // the client passes the buffer size
    UINT32 value2; // the client passes 1 for a large buffer
    UINT32 reserved;
};
static_assert(sizeof(CAdvCIISPRequest) == 24);

class CAdvCIISP
{
  public:
    // The control is not reference-counted: the caller keeps it alive while this object is used.
    explicit CAdvCIISP(IKsControl *control);
    virtual ~CAdvCIISP();
    CAdvCIISP(const CAdvCIISP &) = delete;
    CAdvCIISP &operator=(const CAdvCIISP &) = delete;

    // Allocates a request {0, 0, value1, value2} and has the driver allocate its buffer. Null when the memory, the
    // driver call or the driver's answer (no handle) fails; the request is gone then.
    CAdvCIISPRequest *CreatePropertyRequest(UINT32 value1, UINT32 value2);
    // Has the driver release the request's buffer and frees the request after success; on failure the request
    // stays with the caller. A request this object did not hand out (or whose handle is no longer the one the
    // driver gave) is refused with E_INVALIDARG before anything reads it.
    HRESULT SendAndFreeRequest(CAdvCIISPRequest *request);
    // The driver's 64-bit value; *value changes only on a complete 8-byte answer.
    HRESULT QueryValue(UINT64 *value);
    // Pair A {24, 0} and pair B {2, 1} unless the driver's version block is read whole: then words 0, 1 and 2, 3.
    HRESULT QueryVersions(UINT32 pairA[2], UINT32 pairB[2]);

    static UINT64 GetRequestHandle(const CAdvCIISPRequest *request);
    static UINT32 GetRequestWord(const CAdvCIISPRequest *request);

    // Any other method of the set, flags 1, with the caller's data (read and written by the driver).
    HRESULT SendMethod(ULONG id, void *data, ULONG size);

    // Requests handed out and not yet released.
    size_t OutstandingRequests();

  private:
    HRESULT Send(ULONG id, void *data, ULONG size, ULONG *returned);

    IKsControl *m_control;
    // The requests this object handed out, with the handle the driver gave each.
    std::mutex m_lock;
    std::unordered_map<const CAdvCIISPRequest *, UINT64> m_outstanding;
};
