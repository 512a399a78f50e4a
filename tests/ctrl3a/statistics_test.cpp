/*
 * Drives a controller's kernel statistics path from outside: tagged records are packed into a
 * buffer, handed over as one frame, and read back from a ring of slots. The helpers build the
 * buffers, and the fixture wraps the hand-over and the event a committed frame sets. A frame can
 * be committed with a signal, dropped with success, or refused with false, and the tests tell
 * these apart by return value, event and pending count. A committed frame shows in the statistics
 * input after a take has reached it. The PDAF file test works on process-wide registry settings
 * and a redirected system root, and undoes both at its end.
 */
#include "cipr/ka_cipr_dumpfile.h"
#include "common/RegistrySettings.h"
#include "ctrl3a_test_controller.h"
#include "features/AdvCIFeatures.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/registry.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <memory>
#include <vector>

namespace
{
// Adds one record: a 4-byte tag, a 4-byte size, then the fill. The size counts the 8 header bytes,
// so a size of 64 gives 56 bytes of fill.
void Append(std::vector<BYTE> *buffer, UINT32 tag, INT32 size, BYTE fill = 0)
{
    const size_t at = buffer->size();
    // A size below 8 still gets a full header's room, or the two copies below would write past the
    // vector's end. The size is stored as passed in, even then.
    buffer->resize(at + (size > 8 ? static_cast<size_t>(size) : 8), fill);
    memcpy(buffer->data() + at, &tag, 4);
    memcpy(buffer->data() + at + 4, &size, 4);
}

// Builds the usual three-record frame of 224 bytes: AF at offset 0, AWB at 64 and AE at 192. The
// malformed-size cases patch size fields at these offsets, so a change of order or size here must
// be carried over to them.
std::vector<BYTE> Frame(BYTE fill = 1)
{
    std::vector<BYTE> buffer;
    Append(&buffer, STATS_TAG_AF, 64, fill);
    Append(&buffer, STATS_TAG_AWB, 128, fill);
    Append(&buffer, STATS_TAG_AE, 32, fill);
    return buffer;
}

class StatisticsTest : public testing::Test
{
  protected:
    // googletest makes a new fixture, and so a new controller, for each test. A failed assertion
    // here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_EQ(controller.InitDeviceEvent(), S_OK);
        ASSERT_EQ(controller.ResetStatisticsInput(), S_OK);
    }
    // Derives the timestamp from the frame number, so frame 5 carries 500, and passes a fixed flag
    // of 7 and value of 2 for the tests to look for.
    bool Receive(const std::vector<BYTE> &buffer, UINT32 frame)
    {
        return controller.ReceiveKernelStatistics(buffer.data(), static_cast<UINT32>(buffer.size()), frame,
                                                  frame * 100ull, 7, 2);
    }
    // Polls without waiting and then resets the event, so a call answers for what happened since
    // the call before. Tests also call it just to discard an earlier commit's signal.
    bool Signalled()
    {
        const bool set = WaitForSingleObject(controller.GetEvent(2), 0) == WAIT_OBJECT_0;
        ResetEvent(controller.GetEvent(2));
        return set;
    }
    CountingController controller;
};

TEST_F(StatisticsTest, CommitAndTake)
{
    ASSERT_TRUE(Receive(Frame(), 5));
    EXPECT_TRUE(Signalled());
    EXPECT_EQ(controller.GetPendingStatistics(), 1u);
    EXPECT_EQ(controller.GetStatisticsWriteIndex(), 1u);
    ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
    const KernelStatisticsInput *input = controller.GetStatisticsInput();
    EXPECT_EQ(input->frameNumber, 5u);
    EXPECT_EQ(input->timestamp, 500u);
    EXPECT_EQ(input->flag, 7);
    EXPECT_EQ(input->value, 2u);
    EXPECT_EQ(input->sizes[KERNEL_STATS_AF], 64u);
    EXPECT_EQ(input->sizes[KERNEL_STATS_AWB], 128u);
    EXPECT_EQ(input->sizes[KERNEL_STATS_AE], 32u);
    EXPECT_EQ(input->sizes[KERNEL_STATS_PDAF], 0u);
    // The input points at slot 0's own AWB buffer, not at a copy, so what it shows lasts no longer
    // than the slot's contents.
    EXPECT_EQ(input->data[KERNEL_STATS_AWB], controller.GetStatisticsBuffer(0, STATS_SLOT_AWB));
    // Byte 8 is the first after the header. Finding the fill there shows that the stored record
    // starts with its tag and size.
    EXPECT_EQ(static_cast<const BYTE *>(input->data[KERNEL_STATS_AF])[8], 1) << "header included";
    EXPECT_EQ(controller.TakeKernelStatistics(), kStatisticsTakeEmpty) << "the ring is empty again";
}

TEST_F(StatisticsTest, NineFramesWithoutATake)
{
    // Seven untaken frames are as many as the ring accepts, although it goes round after eight
    // slots.
    for (UINT32 frame = 1; frame <= 7; ++frame)
        ASSERT_TRUE(Receive(Frame(), frame));
    EXPECT_EQ(controller.GetPendingStatistics(), 7u);
    ASSERT_TRUE(Signalled());
    EXPECT_TRUE(Receive(Frame(), 8)) << "dropped, not refused";
    EXPECT_FALSE(Signalled());
    EXPECT_EQ(controller.GetPendingStatistics(), 7u);
    // Takes come oldest first. The one take also makes room, which lets frame 9 in below.
    ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
    EXPECT_EQ(controller.GetStatisticsInput()->frameNumber, 1u);
    ASSERT_TRUE(Receive(Frame(), 9));
    EXPECT_TRUE(Signalled());
    // The pending count rises with each commit and does not fall with a take: seven frames, none
    // for the dropped frame 8, and one for frame 9 make 8.
    EXPECT_EQ(controller.GetPendingStatistics(), 8u);
}

// A reader that stops taking: the ring turns every further frame away, but the trace names the run once when it
// starts and once, with its count, when the ring takes a frame again; a second run is traced on its own.
TEST_F(StatisticsTest, AFullRingTracesEachRunOfDroppedFramesOnceWithItsCount)
{
    // The sink gets a pointer to this vector as its context, so the sink has to be removed before
    // the vector goes out of scope.
    std::vector<std::string> lines;
    // The trace level is process-wide; it is kept here and put back below so that later tests see
    // the level they expect.
    const UCHAR level = OrvexTraceGetLevel();
    OrvexTraceSetLevel(TRACE_LEVEL_ERROR);
    // Everything here runs on this thread: the sink needs no lock.
    OrvexTraceSetSink(
        [](const ORVEX_TRACE_RECORD *record, void *context) {
            // Other traces pass through the same sink. Matching the level and the text keeps them
            // from upsetting the line counts.
            if (record->level != 0 && record->level <= TRACE_LEVEL_ERROR &&
                std::strstr(record->text, "ring full") != nullptr)
                static_cast<std::vector<std::string> *>(context)->emplace_back(record->text);
        },
        &lines);
    for (UINT32 frame = 1; frame <= 7; ++frame)
        ASSERT_TRUE(Receive(Frame(), frame));
    EXPECT_TRUE(lines.empty()) << "seven frames fit";
    // Frames 8 to 107 are a hundred frames, and each call still returns true because a full ring
    // is no error to the sender.
    for (UINT32 frame = 8; frame <= 107; ++frame)
        ASSERT_TRUE(Receive(Frame(), frame));
    ASSERT_EQ(lines.size(), 1u) << "a hundred frames turned away, one line";
    EXPECT_NE(lines[0].find("ring full, frame 8 dropped"), std::string::npos) << lines[0];
    ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
    // The take alone writes no line. The run is closed when frame 108 is stored, and that is when
    // its first frame, last frame and count are known.
    ASSERT_TRUE(Receive(Frame(), 108));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("ring full, frames 8 to 107 dropped, 100 in all"), std::string::npos) << lines[1];
    ASSERT_TRUE(Receive(Frame(), 109)) << "the ring is full again";
    ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
    // Closes the second run, which holds frame 109 alone, so its first and last frame are the same
    // and its count is 1.
    ASSERT_TRUE(Receive(Frame(), 110));
    OrvexTraceSetSink(nullptr, nullptr);
    OrvexTraceSetLevel(level);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find("ring full, frame 109 dropped"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("ring full, frames 109 to 109 dropped, 1 in all"), std::string::npos) << lines[3];
    EXPECT_EQ(controller.GetPendingStatistics(), 9u) << "seven, then one after each take";
}

TEST_F(StatisticsTest, DuplicatesDriverStateAndUnknownTags)
{
    ASSERT_TRUE(Receive(Frame(), 3));
    ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
    // Discards the signal of the first frame 3, which the check after the duplicate would
    // otherwise see.
    Signalled();
    EXPECT_TRUE(Receive(Frame(), 3)) << "a taken frame is still a duplicate";
    EXPECT_FALSE(Signalled());
    EXPECT_TRUE(Receive(Frame(), 0));
    EXPECT_TRUE(Receive(Frame(), 0)) << "frame 0 is never a duplicate";
    // One commit for frame 3, none for its repeat, and one for each of the two frames numbered 0.
    EXPECT_EQ(controller.GetPendingStatistics(), 3u);

    // With a nonzero driver state word the frame is accepted but not committed: the call returns
    // true and no event is set.
    controller.SetDriverStateWord(1);
    Signalled();
    EXPECT_TRUE(Receive(Frame(), 11));
    EXPECT_FALSE(Signalled());
    controller.SetDriverStateWord(0);

    // The second record's tag 107 refuses the call; the first record's data does not reach the next frame.
    std::vector<BYTE> hdr;
    Append(&hdr, STATS_TAG_PDAF, 40);
    Append(&hdr, 107, 16);
    EXPECT_FALSE(Receive(hdr, 12));
    EXPECT_FALSE(Signalled());
    std::vector<BYTE> ae;
    Append(&ae, STATS_TAG_AE, 24);
    ASSERT_TRUE(Receive(ae, 13));
    // Both frames numbered 0 are still in the ring ahead of frame 13. The loop takes them in turn
    // and stops at 13, or when the ring runs empty, which the check below then reports.
    while (controller.TakeKernelStatistics() == 0 && controller.GetStatisticsInput()->frameNumber != 13)
    {
    }
    EXPECT_EQ(controller.GetStatisticsInput()->frameNumber, 13u);
    EXPECT_EQ(controller.GetStatisticsInput()->sizes[KERNEL_STATS_PDAF], 0u);
    EXPECT_EQ(controller.GetStatisticsInput()->sizes[KERNEL_STATS_AE], 24u);
}

TEST_F(StatisticsTest, EmptyAndDvsOnlyBuffersCommitNothing)
{
    RegisterAdvCIFeatures();
    auto dvs = std::make_unique<CAdvCIDvs>();
    // The controller gets a raw pointer while the test keeps ownership.
    controller.SetDvs(0, dvs.get());
    // A null buffer of size 0 counts as a valid frame with no records, so it succeeds.
    EXPECT_TRUE(controller.ReceiveKernelStatistics(nullptr, 0, 1, 0, 0, 0));
    std::vector<BYTE> motion;
    Append(&motion, STATS_TAG_DVS, kDvsStatisticsSize, 0x5A);
    EXPECT_TRUE(Receive(motion, 2));
    EXPECT_EQ(controller.GetPendingStatistics(), 0u);
    EXPECT_FALSE(Signalled());
    EXPECT_EQ(dvs->GetSlot(dvs->GetIndex()).frameNumber, 2u);
    // Byte 9 lies past the 8 header bytes, so it shows that the fill arrived and not just the tag
    // and size.
    EXPECT_EQ(dvs->GetSlot(dvs->GetIndex()).record[9], 0x5A);

    // DVS records still reach the stabilisation object while the driver state drops the rest.
    controller.SetDriverStateWord(1);
    std::vector<BYTE> both = Frame();
    Append(&both, STATS_TAG_DVS, kDvsStatisticsSize);
    EXPECT_TRUE(Receive(both, 3));
    EXPECT_EQ(dvs->GetSlot(dvs->GetIndex()).frameNumber, 3u);
    EXPECT_EQ(controller.GetPendingStatistics(), 0u);

    // A DVS record of another size would overrun the stabilisation slot: passed over.
    controller.SetDriverStateWord(0);
    std::vector<BYTE> wrong;
    Append(&wrong, STATS_TAG_DVS, 64);
    EXPECT_TRUE(Receive(wrong, 4));
    EXPECT_EQ(dvs->GetSlot(dvs->GetIndex()).frameNumber, 3u);
    // The controller belongs to the fixture and outlives the local object, so the pointer is
    // withdrawn before that object is destroyed.
    controller.SetDvs(0, nullptr);
}

// Each case breaks one size rule, and the whole buffer has to be refused even where good records
// come before the bad one. The closing check takes the largest record that is still allowed.
TEST_F(StatisticsTest, MalformedSizesRefuseTheBuffer)
{
    struct Case
    {
        const char *what;
        std::vector<BYTE> buffer;
    };
    std::vector<Case> cases;
    {
        std::vector<BYTE> b = Frame();
        const INT32 small = 4;
        // Offset 4 is the AF record's size field. A size of 4 is smaller than the header itself; a
        // reader stepping by it would land inside the same record.
        memcpy(b.data() + 4, &small, 4);
        cases.push_back({"below the header", b});
    }
    {
        std::vector<BYTE> b = Frame();
        const INT32 negative = -64;
        // The AWB record starts at 64, so its size field is at 68. Read as unsigned, -64 would be
        // a huge length, so the sign matters.
        memcpy(b.data() + 64 + 4, &negative, 4);
        cases.push_back({"negative", b});
    }
    {
        std::vector<BYTE> b = Frame();
        const INT32 past = 32 + 1;
        // The AE record starts at 192 and its size field is at 196. A size of 33 would end at 225
        // in a buffer of 224 bytes.
        memcpy(b.data() + 64 + 128 + 4, &past, 4);
        cases.push_back({"one past the buffer", b});
    }
    {
        std::vector<BYTE> b;
        // The buffer really holds this many bytes, so the size agrees with it and the slot's
        // capacity is what is exceeded.
        Append(&b, STATS_TAG_AWB, static_cast<INT32>(kStatisticsBufferSize) + 8);
        cases.push_back({"above the slot", b});
    }
    {
        std::vector<BYTE> b = Frame();
        // Leaves 5 bytes after the last good record, too few for a tag and a size.
        b.resize(b.size() + 5);
        cases.push_back({"a truncated header", b});
    }
    for (const Case &c : cases)
    {
        EXPECT_FALSE(Receive(c.buffer, 20)) << c.what;
        EXPECT_EQ(controller.GetPendingStatistics(), 0u) << c.what;
        EXPECT_FALSE(Signalled()) << c.what;
    }
    std::vector<BYTE> full;
    // The slot size counts the header too, so the largest payload is 8 bytes less.
    Append(&full, STATS_TAG_AWB, static_cast<INT32>(kStatisticsBufferSize));
    EXPECT_TRUE(Receive(full, 21)) << "a record of the slot's size fits";
    EXPECT_EQ(controller.GetPendingStatistics(), 1u);
}

TEST_F(StatisticsTest, AReusedSlotForgetsItsLastFrame)
{
    // Taking each frame at once keeps the ring from filling, so all eight slots are used once and
    // frame 9 lands in slot 0.
    for (UINT32 frame = 1; frame <= 8; ++frame)
    {
        ASSERT_TRUE(Receive(Frame(), frame));
        ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
    }
    // Slot 0 comes round again: an AE-only frame must not carry frame 1's AF and AWB sizes.
    std::vector<BYTE> ae;
    Append(&ae, STATS_TAG_AE, 16);
    ASSERT_TRUE(Receive(ae, 9));
    ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
    EXPECT_EQ(controller.GetStatisticsInput()->frameNumber, 9u);
    EXPECT_EQ(controller.GetStatisticsInput()->sizes[KERNEL_STATS_AF], 0u);
    EXPECT_EQ(controller.GetStatisticsInput()->sizes[KERNEL_STATS_AWB], 0u);
    EXPECT_EQ(controller.GetStatisticsInput()->sizes[KERNEL_STATS_AE], 16u);
}

// A stream stop leaves every slot's AWB buffer all zeros, whatever its records were: a full-size record followed, when
// the slot comes round, by a short one still leaves the full record's bytes past the short one to clear.
TEST_F(StatisticsTest, AStreamStopZeroesEveryWrittenByteOfTheAwbBuffers)
{
    std::vector<BYTE> full;
    Append(&full, STATS_TAG_AWB, static_cast<INT32>(kStatisticsBufferSize), 0xA5);
    std::vector<BYTE> shorter;
    Append(&shorter, STATS_TAG_AWB, 16, 0x5A);
    // Frames 1 to 8 fill every slot with a full record; frames 9 to 11 then put 16-byte records
    // into slots 0, 1 and 2.
    for (UINT32 frame = 1; frame <= 8 + 3; ++frame)
    {
        ASSERT_TRUE(Receive(frame <= 8 ? full : shorter, frame)) << frame;
        ASSERT_EQ(controller.TakeKernelStatistics(), 0u) << frame;
    }
    // The short record overwrote the first 16 bytes alone, so the last byte is still frame 1's.
    // Clearing by the latest record's size would leave it behind.
    EXPECT_EQ(controller.GetStatisticsBuffer(0, STATS_SLOT_AWB)[kStatisticsBufferSize - 1], 0xA5);
    controller.OnStreamStop();
    for (UINT32 slot = 0; slot < kStatisticsSlots; ++slot)
    {
        const BYTE *awb = controller.GetStatisticsBuffer(slot, STATS_SLOT_AWB);
        ASSERT_NE(awb, nullptr);
        size_t nonzero = 0;
        for (size_t i = 0; i < kStatisticsBufferSize; ++i)
            nonzero += awb[i] != 0 ? 1 : 0;
        EXPECT_EQ(nonzero, 0u) << "slot " << slot;
    }
    // Cleared once, a buffer written again is cleared again.
    ASSERT_TRUE(Receive(full, 20));
    controller.OnStreamStop();
    EXPECT_EQ(controller.GetStatisticsBuffer(0, STATS_SLOT_AWB)[kStatisticsBufferSize - 1], 0);
}

// A reset arms the event: a set made before the first reset has no effect, a set after one lets
// the wait succeed, and a further reset withdraws it.
TEST_F(StatisticsTest, ResultsReadyEvent)
{
    EXPECT_FALSE(controller.WaitForResultsReady()) << "no 3A run yet";
    controller.SetResultsReadyEvent();
    EXPECT_FALSE(controller.WaitForResultsReady()) << "set only after a reset";
    controller.ResetResultsReadyEvent();
    controller.SetResultsReadyEvent();
    EXPECT_TRUE(controller.WaitForResultsReady());
    controller.ResetResultsReadyEvent();
    EXPECT_FALSE(controller.WaitForResultsReady());
}
} // namespace

namespace
{
TEST(StatisticsPdafFile, ReplacesThePdafStatisticsWhenItFits)
{
    constexpr WCHAR kPath[] = L"SYSTEM\\CurrentControlSet\\Services\\OrvexCamera\\Parameters";
    // Clears the registry and the settings object before the value is written, so that nothing
    // left by an earlier test is read. LoadAll has to come after the write to pick it up.
    OrvexRegSetAutoLoad(false);
    OrvexRegReset();
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
    wcscpy_s(g_RegistrySettingsKeyPath, MAX_PATH, kPath);
    RegistrySettings::CreateMachineKey(kPath);
    RegistrySettings::WriteMachineDword(kPath, L"ReadPDAFStatsFromFile", 1);
    RegistrySettings::Instance()->LoadAll();
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "orvex_ctrl3a_pdaf";
    const std::filesystem::path folder = root / "c" / "ProgramData" / "Orvex" / "Camera";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "c");
    OrvexSetSysRoot(root.c_str());
    // The camera data folder as the service makes it: only its own folders give files to read.
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\x"));
    // Replaces the file with one of the given size. An output stream does not create folders, so
    // the camera folder has to exist before the first call.
    auto write = [&](size_t size) {
        std::ofstream out(folder / "3A_Statistics_PDAF.bin", std::ios::binary | std::ios::trunc);
        const std::vector<char> bytes(size, 0x33);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    {
        // The controller lives in its own block so that it is gone before the system root and the
        // settings are taken down.
        CountingController controller;
        ASSERT_EQ(controller.ResetStatisticsInput(), S_OK);
        write(100);
        std::vector<BYTE> af;
        Append(&af, STATS_TAG_AF, 40);
        ASSERT_TRUE(controller.ReceiveKernelStatistics(af.data(), static_cast<UINT32>(af.size()), 1, 0, 0, 0));
        ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
        // The frame carried an AF record alone, so the 100 bytes come from the file. They are
        // stored as they are, with no record header added: the size is the file's, and byte 99 is
        // its last.
        EXPECT_EQ(controller.GetStatisticsInput()->sizes[KERNEL_STATS_PDAF], 100u);
        EXPECT_EQ(static_cast<const BYTE *>(controller.GetStatisticsInput()->data[KERNEL_STATS_PDAF])[99], 0x33);

        // A file larger than the slot buffer is not read into it.
        write(kStatisticsBufferSize + 1);
        ASSERT_TRUE(controller.ReceiveKernelStatistics(af.data(), static_cast<UINT32>(af.size()), 2, 0, 0, 0));
        ASSERT_EQ(controller.TakeKernelStatistics(), 0u);
        // The oversized file leaves the PDAF size at 0 instead of a cut-off part, and the frame is
        // still committed.
        EXPECT_EQ(controller.GetStatisticsInput()->sizes[KERNEL_STATS_PDAF], 0u);
        EXPECT_EQ(controller.GetStatisticsInput()->sizes[KERNEL_STATS_AF], 40u) << "the AF record is stored as usual";
    }
    // Undoes the process-wide state: the root mapping goes before the folder it points to, then
    // the settings, the registry and the key path, so later tests do not find this one's values.
    OrvexSetSysRoot(nullptr);
    std::filesystem::remove_all(root);
    RegistrySettings::DestroyInstance();
    RegistrySettings::ResetTable();
    OrvexRegReset();
    g_RegistrySettingsKeyPath[0] = L'\0';
}
} // namespace
