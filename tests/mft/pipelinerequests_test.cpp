// The pipeline's ISP configuration requests as the transform hands them to the 3A controller: which update runs,
// for which frame kind, and which tone-mapping result goes with it.
#include "ctrl3a/AdvCI3A.h"
#include "hal/HalCallback.h"
#include "mft/multipinmft.h"
#include "tests/ctrl3a/ctrl3a_test_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Records the update each request reached and the tone-mapping request that came with it.
class RecordingController : public CAdvCI3A
{
  public:
    // The base class is given the sensor record and null for its other three arguments, so the
    // tests need no real collaborators behind the controller.
    explicit RecordingController(const CAdvCISensorInfo &info = SimSensorRecord())
        : CAdvCI3A(nullptr, &info, nullptr, nullptr)
    {
    }
    // Both overrides ignore the buffer, the size and the kernel list. They differ only in the name
    // they record, which is how a row tells which update the request type selected.
    bool UpdateISPConfigIsl(BYTE *, UINT32 *, INT32 mode, UINT32, UINT32, ka_isp_vyr_run_kernel_list *,
                            GQMZ::IGcQueryProvider *, LtmRequest *ltm) override
    {
        return Record("isl", mode, ltm);
    }
    bool UpdateISPConfigPregdc(BYTE *, UINT32 *, INT32 mode, UINT32, UINT32, ka_isp_vyr_run_kernel_list *,
                               GQMZ::IGcQueryProvider *, LtmRequest *ltm) override
    {
        return Record("pregdc", mode, ltm);
    }

    // Null means that no update was reached. The test resets it for each row, so a request that is
    // accepted but never forwarded fails the string comparison instead of passing on the previous
    // row's name.
    const char *update = nullptr;
    // This is not reset between rows, so it means something only once the update name has matched.
    // The initial -1 equals no row's expected kind.
    INT32 mode = -1;
    bool hadLtm = false;
    UINT32 selector = 0;
    // Only the address is kept, for an identity check; the count behind it is never read or
    // changed here.
    LONG volatile *pending = nullptr;

  private:
    // Copies the fields out while the call is running and keeps no pointer to the request itself.
    // A null request also records selector 0, a value that real requests can carry, so hadLtm is
    // what tells the two apart.
    bool Record(const char *name, INT32 m, LtmRequest *ltm)
    {
        update = name;
        mode = m;
        hadLtm = ltm != nullptr;
        selector = ltm != nullptr ? ltm->kind : 0;
        pending = ltm != nullptr ? ltm->pending : nullptr;
        return true;
    }
};

// The using-declarations make these base members public, so a test can put the transform into a
// given state without running a pipeline.
class RequestMft : public CMultipinMft
{
  public:
    using CMultipinMft::m_ltmFlags;
    using CMultipinMft::m_pCi3AObj;
    using CMultipinMft::m_pendingMultiFrameCount;
};

// The name comes first, then the five inputs of a row, then the four values the controller must
// have recorded.
struct LtmCase
{
    const char *name;
    UINT32 ltmOn, flagWord, pending, useCaseFlags, type;
    const char *update;
    INT32 kind;
    bool hadLtm;
    UINT32 selector;
};

TEST(PipelineRequestLtm, TheSelectorAndThePendingCountTravelWithTheUpdate)
{
    // The rows show the kind following the use-case flags: 0x0 gives 0, 0x200 gives 1, 0x1 gives 2
    // and 0x10 gives 5. For a still frame the selector also needs a pending count: flag word 0x1
    // with one pending gives 2, but with none pending gives 0. A video frame with bit 0x2 set gets
    // 1 even while a multi-frame is pending.
    const LtmCase cases[] = {
        {"tone mapping off: no request", 0, 0x3, 1, 0x0, HAL_REQUEST_ISA_PARAMETERS, "isl", 0, false, 0},
        {"video frame, plain jobs", 1, 0x2, 0, 0x0, HAL_REQUEST_ISA_PARAMETERS, "isl", 0, true, 1},
        {"preview-still frame, plain jobs", 1, 0x2, 0, 0x200, HAL_REQUEST_ISA_PARAMETERS, "isl", 1, true, 1},
        {"still frame, plain jobs only", 1, 0x2, 0, 0x1, HAL_REQUEST_ISA_PARAMETERS, "isl", 2, true, 0},
        {"still frame, multi-frame pending", 1, 0x1, 1, 0x1, HAL_REQUEST_ISA_PARAMETERS, "isl", 2, true, 2},
        {"HDR still frame, multi-frame pending", 1, 0x3, 2, 0x10, HAL_REQUEST_ISA_PARAMETERS, "isl", 5, true, 2},
        {"still frame, multi-frame jobs but none pending", 1, 0x1, 0, 0x1, HAL_REQUEST_ISA_PARAMETERS, "isl", 2, true,
         0},
        {"video frame with a multi-frame pending", 1, 0x3, 1, 0x0, HAL_REQUEST_ISA_PARAMETERS, "isl", 0, true, 1},
        {"no job bits", 1, 0x0, 1, 0x0, HAL_REQUEST_ISA_PARAMETERS, "isl", 0, true, 0},
        {"pre-GDC video frame", 1, 0x2, 0, 0x0, HAL_REQUEST_FRONT_PARAMETERS, "pregdc", 0, true, 1},
    };
    // One controller serves all rows, which is why its recorded values have to be reset inside the
    // loop.
    RecordingController controller;
    for (const LtmCase &c : cases)
    {
        // The transform is reference counted, so it lives on the heap and is given up with
        // Release. A new one for each row keeps flags and counts from carrying over.
        auto *mft = new RequestMft();
        mft->AddRef();
        mft->m_pCi3AObj = &controller;
        mft->SetLtmEnabled(c.ltmOn);
        mft->m_ltmFlags = c.flagWord;
        mft->m_pendingMultiFrameCount = c.pending;
        controller.update = nullptr;
        controller.hadLtm = false;
        std::vector<BYTE> block(64);
        CallbackParams r{};
        r.type = c.type;
        r.buffer = reinterpret_cast<uintptr_t>(block.data());
        r.Parametersize = static_cast<UINT32>(block.size());
        r.useCaseFlags = c.useCaseFlags;
        r.sequence = 7;
        EXPECT_TRUE(CMultipinMft::OnPipelineRequest(mft, &r)) << c.name;
        EXPECT_STREQ(c.update, controller.update) << c.name;
        EXPECT_EQ(c.kind, controller.mode) << c.name;
        EXPECT_EQ(c.hadLtm, controller.hadLtm) << c.name;
        // Without a request there is no selector or count to compare, as in the row with tone
        // mapping off.
        if (c.hadLtm)
        {
            EXPECT_EQ(c.selector, controller.selector) << c.name;
            EXPECT_EQ(reinterpret_cast<LONG volatile *>(&mft->m_pendingMultiFrameCount), controller.pending)
                << c.name << ": the update consumes the transform's own count";
        }
        // The controller is a local of the test, so the transform must let go of it before its own
        // teardown can run.
        mft->m_pCi3AObj = nullptr;
        mft->Release();
    }
}
// A driver that answers the data-block method with a block of `size` bytes.
class BlockDriver final : public IKsControl
{
  public:
    explicit BlockDriver(UINT32 size) : m_size(size)
    {
    }
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The driver is a local object, so the counts are constants and Release never destroys it.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
    STDMETHODIMP KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *returned) override
    {
        *returned = 0;
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    // Supports the usual two-step query: the needed size is reported even when the buffer is too
    // short, so the caller can allocate and ask again. Size 0 still yields a header, with a length
    // of zero and no payload.
    STDMETHODIMP KsMethod(PKSMETHOD, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        const ULONG needed = kMethod10HeaderSize + m_size;
        *returned = needed;
        if (length < needed)
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        BYTE *block = static_cast<BYTE *>(data);
        const UINT32 index = 3;
        // The header carries the block index at byte 8 and the payload length at byte 12; the
        // payload follows at kMethod10HeaderSize.
        std::memcpy(block + 8, &index, 4);
        std::memcpy(block + 12, &m_size, 4);
        std::memset(block + kMethod10HeaderSize, 0x5A, m_size);
        return S_OK;
    }
    STDMETHODIMP KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *returned) override
    {
        *returned = 0;
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }

  private:
    UINT32 m_size;
};

class BlockController : public CAdvCI3A
{
  public:
    explicit BlockController(IKsControl *driver, const CAdvCISensorInfo &info = SimSensorRecord())
        : CAdvCI3A(nullptr, &info, nullptr, nullptr)
    {
        // The driver goes straight into the base's member after construction, and it has to
        // outlive this controller.
        m_ksControl = driver;
    }
};

// The use case always has its driver-block request served: a block that could not be shared (no PSYS device to
// place it in) comes back as an empty record, not as a failed request.
TEST(PipelineRequestDriverBlock, TheRequestIsServedWhetherOrNotTheBlockIsShared)
{
    struct Case
    {
        const char *name;
        UINT32 blockSize;
    };
    const Case cases[] = {{"the driver has no block", 0}, {"a block without a PSYS device to share it", 16}};
    for (const Case &c : cases)
    {
        // Declared before the controller, so it is destroyed after it.
        BlockDriver driver(c.blockSize);
        BlockController controller(&driver);
        auto *mft = new RequestMft();
        mft->AddRef();
        mft->m_pCi3AObj = &controller;
        CallbackParams r{};
        r.type = HAL_REQUEST_DRIVER_BLOCK;
        // The address and size start as non-zero dummies, so the zeros expected below prove that
        // the request overwrote the record rather than left it alone.
        r.buffer = 0x1234;
        r.Parametersize = 99;
        EXPECT_TRUE(CMultipinMft::OnPipelineRequest(mft, &r)) << c.name;
        EXPECT_EQ(0u, r.buffer) << c.name;
        EXPECT_EQ(0u, r.Parametersize) << c.name;
        mft->m_pCi3AObj = nullptr;
        mft->Release();
    }
}
} // namespace
