// The ISP-acceleration channel on the simulated driver: firmware ids, blob and mode checks, command payloads,
// the large-buffer threshold and the firmware names.
#include "features/AccAPI.h"
#include "features_sim.h"
#include "sim/camera/sim_isp_accel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using features_test::SimDriver;

// Reads one of the simulated driver's own properties. It goes through KsProperty, so looking at
// the method counter does not itself add to it, and the before-and-after comparisons in the tests
// rely on that.
HRESULT IspKnob(IKsControl *control, ULONG id, void *data, ULONG size)
{
    KSPROPERTY property = {};
    property.Set = ORVEX_SIMCAMERA_ISPACCEL_PROPSET;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    return control->KsProperty(&property, sizeof(property), data, size, &returned);
}

// The simulator fills three counters and the first is the number of methods it has received. Tests
// take it before a call and compare afterwards, so they don't depend on what InitAPI sent.
UINT32 MethodsSent(IKsControl *control)
{
    UINT32 counts[3] = {};
    IspKnob(control, ORVEX_SIMISP_FIRMWARE, counts, sizeof(counts));
    return counts[0];
}

SimIspLastMethod LastMethod(IKsControl *control)
{
    SimIspLastMethod last = {};
    IspKnob(control, ORVEX_SIMISP_LAST_METHOD, &last, sizeof(last));
    return last;
}

// Makes a firmware blob the open accepts: a zeroed header whose fwLen matches the image bytes
// behind it. The header is 40 bytes, so Blob(16) is 56 bytes long and Blob(8) is 48, the sizes the
// tests pass as literals.
std::vector<BYTE> Blob(UINT32 imageBytes)
{
    std::vector<BYTE> blob(sizeof(KS_ISP_ACC_USER_FIRMWARE) + imageBytes, 0x5A);
    auto *header = reinterpret_cast<KS_ISP_ACC_USER_FIRMWARE *>(blob.data());
    std::memset(header, 0, sizeof(*header));
    header->fwLen = imageBytes;
    return blob;
}

// An id is the base plus the index of its table entry. The first two opens take entries 0 and 1;
// closing the first frees entry 0, so the third open gets 0xFF000000 again and not 0xFF000002. An
// old id can therefore name a newer firmware once its entry is reused.
TEST(AccAPI, FirmwareIdsStartAtTheBaseAndAreReused)
{
    SimDriver driver;
    ASSERT_NE(driver.Get(), nullptr);
    CAccAPI acc(driver.Get());
    ASSERT_EQ(acc.InitAPI(0), S_OK);
    EXPECT_NE(acc.GetApiHandle(), 0u);
    std::vector<BYTE> a = Blob(16), b = Blob(16), c = Blob(16);
    UINT32 ida = 0, idb = 0, idc = 0;
    EXPECT_EQ(CAccAPI::AccOpenFirmware(&acc, a.data(), static_cast<UINT32>(a.size()), &ida), 0);
    EXPECT_EQ(CAccAPI::AccOpenFirmware(&acc, b.data(), static_cast<UINT32>(b.size()), &idb), 0);
    EXPECT_EQ(ida, 0xFF000000u);
    EXPECT_EQ(idb, 0xFF000001u);
    EXPECT_EQ(CAccAPI::AccCloseFirmware(&acc, ida), 0);
    EXPECT_EQ(CAccAPI::AccOpenFirmware(&acc, c.data(), static_cast<UINT32>(c.size()), &idc), 0);
    EXPECT_EQ(idc, 0xFF000000u);
    // Entry 5 was never opened, so its id is refused just as a null context is.
    EXPECT_EQ(CAccAPI::AccCloseFirmware(&acc, 0xFF000005u), -1);
    EXPECT_EQ(CAccAPI::AccCloseFirmware(nullptr, idb), -1);
    EXPECT_EQ(acc.DeinitAPI(), S_OK);
    EXPECT_EQ(acc.GetApiHandle(), 0u);
}

TEST(AccAPI, ABlobOfAnotherSizeIsRefusedBeforeAnythingIsSent)
{
    SimDriver driver;
    CAccAPI acc(driver.Get());
    ASSERT_EQ(acc.InitAPI(0), S_OK);
    std::vector<BYTE> blob = Blob(16);
    const UINT32 before = MethodsSent(driver.Get());
    UINT32 id = 0;
    // 40 + 16 = 56 is the only size accepted: one below and one above are refused.
    for (UINT32 size : {55u, 57u, 39u})
        EXPECT_EQ(CAccAPI::AccOpenFirmware(&acc, blob.data(), size, &id), -1) << size;
    // The size is right here, so the missing id pointer alone causes the refusal.
    EXPECT_EQ(CAccAPI::AccOpenFirmware(&acc, blob.data(), 56, nullptr), -1);
    // The checks run before the driver is called: four refused opens leave the counter where it
    // was, and the good one below adds exactly one.
    EXPECT_EQ(MethodsSent(driver.Get()), before);
    EXPECT_EQ(CAccAPI::AccOpenFirmware(&acc, blob.data(), 56, &id), 0);
    EXPECT_EQ(MethodsSent(driver.Get()), before + 1);
}

// One mode with the result of the open and the two words the driver should receive for it. For a
// refused mode the words are not looked at.
struct ModeCase
{
    UINT32 mode;
    INT32 result;
    UINT32 a, b;
};

TEST(AccAPI, OpenWithModeSendsTheModeWords)
{
    const ModeCase cases[] = {{0, 0, 3, 1}, {1, 0, 3, 2}, {2, 0, 0, 2}, {3, 0, 4, 2}, {4, -1, 0, 0}};
    for (const ModeCase &c : cases)
    {
        // A new driver for each mode, so the last method read below can't be left over from the
        // mode before.
        SimDriver driver;
        CAccAPI acc(driver.Get());
        ASSERT_EQ(acc.InitAPI(0), S_OK);
        std::vector<BYTE> blob = Blob(8);
        const UINT32 before = MethodsSent(driver.Get());
        UINT32 id = 0;
        EXPECT_EQ(CAccAPI::AccOpenFirmwareWithMode(&acc, blob.data(), 48, &id, c.mode), c.result) << c.mode;
        // Mode 4 is one past the last accepted mode and must fail without reaching the driver.
        if (c.result != 0)
        {
            EXPECT_EQ(MethodsSent(driver.Get()), before) << c.mode;
            continue;
        }
        const SimIspLastMethod last = LastMethod(driver.Get());
        EXPECT_EQ(last.id, 16u);
        EXPECT_EQ(last.length, 48u);
        // Used twice: first for the 12 bytes at offset 20, of which only the first word is
        // checked, then for the two mode words at offset 32, which overwrite the first two
        // elements.
        UINT32 words[3];
        std::memcpy(words, last.data + 20, sizeof(words)); // open kind, then A at 32 and B at 36
        EXPECT_EQ(words[0], 2u);
        std::memcpy(words, last.data + 32, 8);
        EXPECT_EQ(words[0], c.a) << c.mode;
        EXPECT_EQ(words[1], c.b) << c.mode;
    }
}

TEST(AccAPI, CommandsCheckTheirArgumentsAndCarryLowWords)
{
    SimDriver driver;
    CAccAPI acc(driver.Get());
    ASSERT_EQ(acc.InitAPI(0), S_OK);
    std::vector<BYTE> blob = Blob(8);
    UINT32 id = 0;
    ASSERT_EQ(CAccAPI::AccOpenFirmware(&acc, blob.data(), 48, &id), 0);
    // Taken after the open, so that the open's own method isn't counted against the refused
    // commands.
    const UINT32 before = MethodsSent(driver.Get());
    // Command 9 needs both 64-bit values non-zero and an id that is open. Each of the three calls
    // breaks one of these rules, and none of them reaches the driver.
    EXPECT_EQ(CAccAPI::AccCommand9(&acc, id, 7, 0, 5), -1);
    EXPECT_EQ(CAccAPI::AccCommand9(&acc, id, 7, 5, 0), -1);
    EXPECT_EQ(CAccAPI::AccCommand9(&acc, id + 1, 7, 5, 5), -1);
    EXPECT_EQ(MethodsSent(driver.Get()), before);
    // Only the low 32 bits travel: 0x100000010 arrives as 0x10 and 0x200000020 as 0x20. The length
    // of 24 is an 8-byte prefix and four words, the last of them zero.
    EXPECT_EQ(CAccAPI::AccCommand9(&acc, id, 7, 0x100000010ull, 0x200000020ull), 0);
    SimIspLastMethod last = LastMethod(driver.Get());
    EXPECT_EQ(last.id, 9u);
    EXPECT_EQ(last.length, 24u);
    UINT32 words[4];
    std::memcpy(words, last.data + 8, sizeof(words));
    EXPECT_EQ(words[0], 7u);
    EXPECT_EQ(words[1], 0x10u);
    EXPECT_EQ(words[2], 0x20u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(CAccAPI::AccCommand14(&acc, id, 0xFF), 0);
    last = LastMethod(driver.Get());
    EXPECT_EQ(last.length, 16u);
    // Only the first of the two words is copied and checked; the other elements still hold command
    // 9's values.
    std::memcpy(words, last.data + 8, 8);
    EXPECT_EQ(words[0], 0xFFu);
    // These three commands carry no words of their own, so just the 8-byte prefix is sent. The id
    // is still looked up, and 0 is never a valid one because ids start at the base.
    for (auto command : {CAccAPI::AccCommand11, CAccAPI::AccCommand12, CAccAPI::AccCommand15})
    {
        EXPECT_EQ(command(&acc, id), 0);
        EXPECT_EQ(LastMethod(driver.Get()).length, 8u);
        EXPECT_EQ(command(&acc, 0), -1);
    }
    // The call succeeds only when both arguments are non-zero.
    EXPECT_EQ(CAccAPI::AccNoOpCall(&acc, 1, 1), 0);
    EXPECT_EQ(CAccAPI::AccNoOpCall(&acc, 0, 1), -1);
    EXPECT_EQ(CAccAPI::AccNoOpCall(&acc, 1, 0), -1);
}

// A threshold given to InitAPI, an allocation size, and the large flag expected in the buffer's
// record.
struct ThresholdCase
{
    UINT32 threshold;
    UINT32 size;
    UINT32 large;
};

TEST(AccAPI, AllocationsAtTheThresholdAreLarge)
{
    // A size equal to the threshold counts as large and one byte less does not. A threshold of 0
    // turns the distinction off: 3,110,400 is above 0, yet the flag stays 0.
    const ThresholdCase cases[] = {{3110400, 3110400, 1}, {3110400, 3110399, 0}, {0, 3110400, 0}};
    for (const ThresholdCase &c : cases)
    {
        SimDriver driver;
        CAccAPI acc(driver.Get());
        ASSERT_EQ(acc.InitAPI(c.threshold), S_OK);
        const UINT64 address = CAccAPI::AccAllocate(&acc, c.size);
        ASSERT_NE(address, 0u);
        const CAdvCIISPRequest *record = acc.FindBuffer(address);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->value1, c.size);
        EXPECT_EQ(record->value2, c.large) << c.threshold << " " << c.size;
        UINT32 word = 0;
        EXPECT_EQ(CAccAPI::AccGetBufferWord(&acc, address, &word, &word), 0);
        // Buffers are found by their exact start address; an address one byte inside a buffer is
        // unknown.
        EXPECT_EQ(CAccAPI::AccGetBufferWord(&acc, address + 1, &word, &word), -1);
        CAccAPI::AccFree(&acc, address);
        EXPECT_EQ(acc.FindBuffer(address), nullptr);
        // The record went with the first free, so a second free of the same address is reported.
        EXPECT_EQ(acc.FreeBuffer(address), E_POINTER);
    }
    EXPECT_EQ(CAccAPI::AccAllocate(nullptr, 16), 0u);
}

TEST(AccAPI, AFullBufferTableGivesNoAddress)
{
    SimDriver driver;
    CAccAPI acc(driver.Get());
    ASSERT_EQ(acc.InitAPI(0), S_OK);
    std::vector<UINT64> addresses;
    for (UINT32 i = 0; i < kAccTableEntries; ++i)
    {
        addresses.push_back(CAccAPI::AccAllocate(&acc, 64));
        ASSERT_NE(addresses.back(), 0u) << i;
    }
    // One past the table: the new record is given back and no address comes out.
    EXPECT_EQ(CAccAPI::AccAllocate(&acc, 64), 0u);
    // The failed allocation must not have disturbed the records already in the table.
    for (UINT64 address : addresses)
        EXPECT_NE(acc.FindBuffer(address), nullptr);
    // A freed entry takes the next allocation.
    CAccAPI::AccFree(&acc, addresses.front());
    const UINT64 again = CAccAPI::AccAllocate(&acc, 64);
    EXPECT_NE(again, 0u);
    EXPECT_NE(acc.FindBuffer(again), nullptr);
    // Replaces the freed address, so that the loop below frees each live buffer once.
    addresses.front() = again;
    for (UINT64 address : addresses)
        CAccAPI::AccFree(&acc, address);
}

// Names are matched with case, so the upper-case spelling has no slot. Loading returns null for a
// known name as well as for an unknown one, so a null result doesn't tell a caller whether the
// name was recognised.
TEST(AccAPI, FirmwareNamesAreExactAndNoImageShips)
{
    EXPECT_EQ(CAccAPI::FirmwareSlotForName("mfnr_em_qmz21_gx2"), 7);
    EXPECT_EQ(CAccAPI::FirmwareSlotForName("MFNR_EM_QMZ21_GX2"), -1);
    EXPECT_EQ(CAccAPI::FirmwareSlotForName("multires_v2_qmz21_gx1"), 0);
    EXPECT_EQ(CAccAPI::FirmwareSlotForName("sce_em_qmz21_gx2"), 8);
    UINT32 size = 1;
    EXPECT_EQ(CAccAPI::AccLoadFirmwareByName("mfnr_em_qmz21_gx2", &size), nullptr);
    EXPECT_EQ(CAccAPI::AccLoadFirmwareByName("MFNR_EM_QMZ21_GX2", &size), nullptr);
    EXPECT_EQ(CAccAPI::AccLoadFirmwareByName(nullptr, &size), nullptr);
    EXPECT_EQ(CAccAPI::AccLoadFirmwareByName("mfnr_em_qmz21_gx2", nullptr), nullptr);
}

TEST(AccAPI, ResetFreesTheEntriesAndKeepsTheCount)
{
    SimDriver driver;
    CAccAPI acc(driver.Get());
    ASSERT_EQ(acc.InitAPI(0), S_OK);
    std::vector<BYTE> blobs[3] = {Blob(8), Blob(8), Blob(8)};
    UINT32 ids[3] = {};
    for (UINT32 i = 0; i < 3; ++i)
        ASSERT_EQ(CAccAPI::AccOpenFirmware(&acc, blobs[i].data(), 48, &ids[i]), 0);
    // The ids stop working although the count still reads 3, so the count can't be used to tell
    // how many firmwares are open.
    acc.ResetTables();
    EXPECT_EQ(acc.GetFirmwareCount(), 3u);
    for (UINT32 id : ids)
        EXPECT_EQ(CAccAPI::AccCommand11(&acc, id), -1);
}

TEST(AccAPI, AFullFirmwareTableFailsTheOpen)
{
    SimDriver driver;
    CAccAPI acc(driver.Get());
    ASSERT_EQ(acc.InitAPI(0), S_OK);
    // One blob more than the table has entries, for the open that must fail.
    std::vector<std::vector<BYTE>> blobs(kAccTableEntries + 1, Blob(8));
    UINT32 id = 0;
    for (UINT32 i = 0; i < kAccTableEntries; ++i)
        ASSERT_EQ(CAccAPI::AccOpenFirmware(&acc, blobs[i].data(), 48, &id), 0) << i;
    EXPECT_EQ(id, kAccFirmwareIdBase + kAccTableEntries - 1);
    // Cleared because it still holds the last good id; the check below then shows that a failed
    // open gives out no id.
    id = 0;
    EXPECT_EQ(CAccAPI::AccOpenFirmware(&acc, blobs.back().data(), 48, &id), -1);
    EXPECT_EQ(id, 0u);
}

TEST(AccAPI, TheInterfaceBlockFollowsTheDriversVersion)
{
    SimDriver driver;
    CAccAPI acc(driver.Get());
    AccInterfaceBlock block;
    // The block is built without a call to InitAPI: the version comes from the control given to
    // the constructor.
    acc.BuildInterface(&block);
    EXPECT_EQ(block.context, &acc);
    // The simulated driver's second pair {2, 3}: 23 > 10, so slots 4 to 6 are there.
    EXPECT_EQ(block.versionB[0], 2u);
    EXPECT_EQ(block.versionB[1], 3u);
    EXPECT_NE(block.command9, nullptr);
    EXPECT_NE(block.getBufferWord, nullptr);
    EXPECT_NE(block.openFirmwareWithMode, nullptr);
    // The constructor takes a null control; InitAPI is where it is reported.
    CAccAPI closed(nullptr);
    EXPECT_EQ(closed.InitAPI(0), E_POINTER);
}
} // namespace
