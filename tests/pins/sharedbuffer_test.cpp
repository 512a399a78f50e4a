/*
 * Drives the shared buffer against a fake driver and checks the bytes of its allocate and free
 * requests. The driver keeps a copy of each request and answers an allocation by writing an
 * address and a handle into the caller's block; the free request must bring that handle back.
 * Buffers live in inner scopes, so that the leak report is read after they are destroyed.
 */
#include "pins/sharedbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// A driver that answers the shared-buffer set and records what it was sent.
class FakeDriver final : public IKsControl
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void **) override
    {
        return E_NOINTERFACE;
    }
    // The count is fixed because the driver is a local of the test, which must outlive the buffers
    // using it.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 1;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
    STDMETHODIMP KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP KsMethod(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *) override
    {
        // Copied before the answer is chosen, so refused requests are recorded too, and the
        // allocation block is kept as it was before the reply overwrites parts of it.
        sent.push_back({method->Id, length, dataLength,
                        std::vector<BYTE>(static_cast<BYTE *>(data), static_cast<BYTE *>(data) + dataLength)});
        if (FAILED(answer))
            return answer;
        // Id 0 is the allocation. The reply goes into the request block itself, address at byte 16
        // and handle at byte 32, so the block must hold at least 40 bytes; the buffer sends 56.
        if (method->Id == 0)
        {
            const UINT64 address = reinterpret_cast<uintptr_t>(memory), handle = 0x77;
            std::memcpy(static_cast<BYTE *>(data) + 16, &address, 8);
            std::memcpy(static_cast<BYTE *>(data) + 32, &handle, 8);
        }
        return S_OK;
    }
    STDMETHODIMP KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    struct Sent
    {
        ULONG id, length, dataLength;
        std::vector<BYTE> data;
    };
    std::vector<Sent> sent;
    HRESULT answer = S_OK;
    // Serves as the address of each allocation whatever size was asked for, so tests may compare
    // the pointer but not write the requested 4096 bytes through it.
    BYTE memory[64] = {};
};

} // namespace

TEST(SharedBufferTest, AllocateSendsTheRequestAndFreeClearsEverything)
{
    FakeDriver driver;
    {
        util::SharedBuffer buffer;
        ASSERT_EQ(S_OK, buffer.Allocate(&driver, 4096, 7, 9));
        ASSERT_EQ(1u, driver.sent.size());
        const FakeDriver::Sent &a = driver.sent[0];
        EXPECT_EQ(0u, a.id);
        EXPECT_EQ(24u, a.length);
        EXPECT_EQ(56u, a.dataLength);
        // The last argument lands in byte 0 and the one before it in byte 1; the size follows at
        // bytes 4 to 7.
        EXPECT_EQ(9, a.data[0]);
        EXPECT_EQ(7, a.data[1]);
        UINT32 size = 0;
        std::memcpy(&size, a.data.data() + 4, 4);
        EXPECT_EQ(4096u, size);
        EXPECT_EQ(driver.memory, buffer.Data());
        EXPECT_EQ(0x77u, buffer.KernelHandle());
        ASSERT_EQ(S_OK, buffer.Free());
        UINT64 handle = 0;
        std::memcpy(&handle, driver.sent[1].data.data() + 32, 8);
        EXPECT_EQ(1u, driver.sent[1].id);
        EXPECT_EQ(0x77u, handle);
    }
    EXPECT_STREQ("", util::SharedBuffer::LastLeakReport());
}

TEST(SharedBufferTest, FreeAfterAFailedAllocationSendsHandleZero)
{
    FakeDriver driver;
    // Makes both requests fail. Free passes the driver's error on, yet the empty report below
    // shows that the fields were cleared all the same.
    driver.answer = E_ACCESSDENIED;
    {
        util::SharedBuffer buffer;
        EXPECT_EQ(E_ACCESSDENIED, buffer.Allocate(&driver, 64, 0, 0));
        EXPECT_EQ(nullptr, buffer.Data());
        EXPECT_EQ(E_ACCESSDENIED, buffer.Free());
        // Starts nonzero, so the 0 compared below must come from the message.
        UINT64 handle = 1;
        std::memcpy(&handle, driver.sent[1].data.data() + 32, 8);
        EXPECT_EQ(0u, handle);
    }
    EXPECT_STREQ("", util::SharedBuffer::LastLeakReport());
}

TEST(SharedBufferTest, WithoutControlOrFreeTheChecksReport)
{
    util::SharedBuffer none;
    EXPECT_EQ(E_FAIL, none.Allocate(nullptr, 64, 0, 0));
    EXPECT_EQ(E_FAIL, none.Free());
    FakeDriver driver;
    {
        util::SharedBuffer leaked;
        ASSERT_EQ(S_OK, leaked.Allocate(&driver, 64, 0, 0));
        // Unlike Free, Release leaves the control, size, address and handle set, so each of the
        // four checks appears in the report.
        EXPECT_EQ(S_OK, leaked.Release()); // the fields stay
    }
    EXPECT_STREQ("m_ksControl == nullptr; m_size == 0; m_userVa == nullptr; m_kernelBufferHandle == NULL",
                 util::SharedBuffer::LastLeakReport());
}
