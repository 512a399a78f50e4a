// The simulated driver's side of the stream-settings exchange: methods 3 and 4 of the driver's private method set
// {9EBC8696-...} carry the 3,392-byte stream-settings block. The driver records both calls with the block as it
// arrived, and on method 3 writes its own fields into the block: the raw-input selector (offset 28), the
// two-input selector (36), the compression word (52), the words at 56 and 60, and the two {width, height} pairs at
// 868 and 884. Tests set those values and read the record through a property set of their own.
#pragma once

#include <platform/ks.h>

#include <mutex>
#include <vector>

DEFINE_GUID(ORVEX_SIMCAMERA_DSS_PROPSET, 0x5e3a7c10, 0x2b1d, 0x4f6e, 0x9a, 0x41, 0x7e, 0x3d, 0x00, 0x04, 0xca, 0x3e);
enum : ULONG
{
    ORVEX_SIMDSS_CALL_COUNT = 1, // GET: method calls recorded so far (ULONG)
    ORVEX_SIMDSS_CALL = 2,       // GET: a KSP_NODE whose NodeId is the call's index -> SimDssCall, then the block
    ORVEX_SIMDSS_FIELDS = 3,     // GET or SET the SimDssFields the driver writes on method 3
    ORVEX_SIMDSS_RESET = 4,      // SET: forgets the recorded calls
    ORVEX_SIMDSS_FAIL = 5,       // SET a ULONG method id (3 or 4) that fails from now on; 0 none
};

constexpr ULONG ORVEX_SIMDSS_BLOCK_SIZE = 3392;
// The driver records the latest this many calls of methods 3 and 4.
constexpr size_t kSimDssCallsKept = 256;
constexpr ULONG ORVEX_SIMDSS_METHOD_BEFORE = 3;
constexpr ULONG ORVEX_SIMDSS_METHOD_AFTER = 4;

// One recorded call; the block follows it in the answer of ORVEX_SIMDSS_CALL.
struct SimDssCall
{
    ULONG id;
    ULONG flags;
    ULONG dataLength;
    HRESULT hr;
};

// What the driver puts into the block on method 3.
struct SimDssFields
{
    ULONG rawInputSelector;  // offset 28
    ULONG twoInputSelector;  // offset 36
    ULONG compression;       // offset 52
    ULONG word56;            // offset 56
    ULONG word60;            // offset 60
    ULONG pair868[2];        // offset 868: width, height
    ULONG pair884[2];        // offset 884: width, height
};

namespace orvex::simcamera
{

class SimStreamSettingsDriver
{
  public:
    SimStreamSettingsDriver();
    // False when the method is not 3 or 4 of the stream-settings set; the caller answers it.
    bool Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    // False when the property is not of ORVEX_SIMCAMERA_DSS_PROPSET.
    bool Property(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);

  private:
    struct Call
    {
        SimDssCall head;
        std::vector<BYTE> block; // a whole block's storage, blockSize of it used
        ULONG blockSize;
    };
    Call &Recorded(size_t index)
    {
        return m_calls[(m_firstCall + index) % m_calls.size()];
    }
    std::mutex m_mutex;
    // The latest calls, a ring laid out in full at construction, so that recording allocates nothing.
    std::vector<Call> m_calls;
    size_t m_firstCall = 0, m_callCount = 0;
    SimDssFields m_fields;
    ULONG m_failing = 0;
};

} // namespace orvex::simcamera
