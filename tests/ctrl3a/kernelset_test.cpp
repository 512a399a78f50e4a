/*
 * Checks that a kernel set fills its built-in table, binds resolution records by uuid, splits the
 * table into program groups, writes sizes and metadata, and applies override files. The override
 * files are read by the time Initialize returns, but they change a kernel's enable state only when
 * SetMode runs. The maps read from them are shared between live sets, so a set that is still alive
 * decides what a later one sees. The fixture points the platform's system root at a folder of its
 * own, which keeps the files of one test away from the next.
 */
#include "cipr/ka_cipr_dumpfile.h"
#include "ctrl3a/KernelSet.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <platform/files.h>
#include <platform/security.h>

namespace
{
// Counts the kernels whose enable equals `state`, whichever state that is; the tests pass the
// bypass state, so their numbers are bypassed kernels. Each comparison adds 0 or 1. On an
// uninitialized set the count is 0 and the null array is not touched.
int32_t CountEnabled(CKernelSet &set, int32_t state)
{
    int32_t count = 0;
    for (int32_t i = 0; i < set.GetKernelCount(); ++i)
        count += set.GetKernels()[i].enable == state;
    return count;
}

// The input crop is 1, 2, 3, 4 so that a test can tell a crop kept from the caller (left 1, top 2)
// from one the setter worked out itself.
ka_isp_vyr_resolution_info Info(int32_t inW, int32_t inH, int32_t outW, int32_t outH)
{
    return {inW, inH, {1, 2, 3, 4}, outW, outH, {0, 0, 0, 0}};
}

// Each test gets its own system root, so the override folder is empty unless the test writes files there.
class KernelSetTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The running test's name goes into the path, so tests of this fixture do not share a
        // folder.
        root = std::filesystem::temp_directory_path() /
               (std::string("orvex_kernelset_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left, since a stale override file would
        // change the expected enable states.
        std::filesystem::remove_all(root);
        // Creates only root/c/ProgramData. The two levels below are left to
        // ka_cipr_create_file_folders, because a folder that already exists with inherited rights
        // would not make an override file count.
        std::filesystem::create_directories(Folder().parent_path().parent_path());
        // Has to come before the folder call below, which names a C: path that must land under the
        // test's root.
        OrvexSetSysRoot(root.c_str());
        // The camera data folder as the service makes it: only its rights let an override file count.
        ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\any"));
    }
    void TearDown() override
    {
        // The root is reset before its folder is deleted, so no later path resolves into a folder
        // that is gone.
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(root);
    }
    std::filesystem::path Folder() const
    {
        // The host-side place of C:\ProgramData\Orvex\Camera: the drive letter becomes a
        // lower-case folder under the root.
        return root / "c" / "ProgramData" / "Orvex" / "Camera";
    }
    void Write(const char *name, const std::string &text)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // set reads it. An existing file of that name is replaced.
        std::ofstream(Folder() / name) << text;
    }
    std::filesystem::path root;
};

// The three kinds of set differ in size and stream: 51 kernels for the base and video sets, 53 for
// the still set.
TEST_F(KernelSetTest, BuiltInTablesWithoutOverrides)
{
    CKernelSet base;
    EXPECT_EQ(base.GetKernelCount(), 0);
    EXPECT_EQ(base.GetKernels(), nullptr);
    base.Initialize(0);
    ASSERT_EQ(base.GetKernelCount(), 51);
    EXPECT_EQ(base.GetKernels()[0].stream_id, 60000);
    EXPECT_EQ(CountEnabled(base, KA_ISP_VYR_KERNEL_BYPASS), 5);

    CVideoPipeKernelSet video;
    video.Initialize(0);
    ASSERT_EQ(video.GetKernelCount(), 51);
    // The video set is checked over its whole table because its stream id, 60001, differs from the
    // 60000 that the other two sets start with.
    for (int32_t i = 0; i < video.GetKernelCount(); ++i)
        EXPECT_EQ(video.GetKernels()[i].stream_id, 60001);
    EXPECT_EQ(CountEnabled(video, KA_ISP_VYR_KERNEL_BYPASS), 5);
    EXPECT_EQ(video.GetKernels()[24].kernel_uuid, 32398u);

    CStillPipeKernelSet still;
    still.Initialize(0);
    ASSERT_EQ(still.GetKernelCount(), 53);
    EXPECT_EQ(still.GetKernels()[0].stream_id, 60000);
    EXPECT_EQ(CountEnabled(still, KA_ISP_VYR_KERNEL_BYPASS), 6);
    EXPECT_EQ(still.FindKernel(28476)->metadata[0], 1);
    EXPECT_EQ(still.FindKernel(61356)->metadata[0], 1);
    // A uuid that is not in the table gives null, which is why the direct dereferences around this
    // line rely on uuids the still set holds.
    EXPECT_EQ(still.FindKernel(12123), nullptr);
    EXPECT_EQ(still.FindKernel(41023)->metadata[0], 0);

    // Another kind keeps the array.
    ka_isp_vyr_run_kernels *array = still.GetKernels();
    still.Initialize(1);
    EXPECT_EQ(still.GetKernels(), array);
}

// The expectations compare addresses, not contents: a kernel must point at the set's own record,
// so that a setter writing the record later reaches the kernel without binding it again.
TEST_F(KernelSetTest, ResolutionRecordsAreBoundByUuid)
{
    CStillPipeKernelSet set;
    set.Initialize(0);
    // Each row gives a uuid, its record number and which of the two pointers is bound. Records 14
    // and 15 are each shared by two kernels, so one write to them serves both.
    const struct
    {
        uint32_t uuid;
        int32_t record;
        bool history;
    } cases[] = {{41023, 1, false},  {10913, 2, false},  {34076, 3, false}, {9082, 4, false},  {45913, 5, false},
                 {55837, 6, false},  {5852, 7, false},   {60118, 8, false}, {27230, 9, false}, {47638, 10, false},
                 {49162, 11, false}, {59839, 13, false}, {53711, 14, true}, {21985, 14, true}, {42751, 15, true},
                 {7320, 15, true},   {21380, 18, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.uuid);
        ka_isp_vyr_run_kernels *kernel = set.FindKernel(c.uuid);
        ASSERT_NE(kernel, nullptr);
        EXPECT_EQ(c.history ? kernel->resolution_history : kernel->resolution_info, &set.GetResolutionRecord(c.record));
    }
    // A kernel may have neither binding, so code that walks the table has to expect null in both
    // pointers.
    EXPECT_EQ(set.FindKernel(64791)->resolution_info, nullptr);
    EXPECT_EQ(set.FindKernel(64791)->resolution_history, nullptr);
    const ka_isp_vyr_run_kernels *gdc = set.FindKernel(55837);
    EXPECT_EQ(gdc->metadata[2], 2056);
    EXPECT_EQ(set.GetResolutionRecord(12).input_width, 1920);
    EXPECT_EQ(set.GetResolutionRecord(18).output_height, 1080);
}

// The slices are windows into the one kernel array and follow each other without gaps: 24 + 18 + 9
// = 51 for video and 24 + 20 + 9 = 53 for still. The post-GDC slice therefore starts at 24 + 18 =
// 42.
TEST_F(KernelSetTest, ProgramGroupSlices)
{
    CVideoPipeKernelSet video;
    video.Initialize(0);
    EXPECT_EQ(video.GetIslKernelCount(), 24);
    EXPECT_EQ(video.GetIslPregdcKernelCount(), 42);
    EXPECT_EQ(video.GetPregdcKernels(), video.GetKernels() + 24);
    EXPECT_EQ(video.GetPregdcKernelCount(), 18);
    EXPECT_EQ(video.GetPostGdcKernels(), video.GetKernels() + 42);
    EXPECT_EQ(video.GetPostGdcKernelCount(), 9);
    CStillPipeKernelSet still;
    still.Initialize(0);
    EXPECT_EQ(still.GetIslKernelCount(), 24);
    EXPECT_EQ(still.GetPregdcKernelCount(), 20);
    EXPECT_EQ(still.GetPostGdcKernelCount(), 9);
    // An empty set has empty slices.
    CKernelSet empty;
    EXPECT_EQ(empty.GetIslKernelCount(), 0);
    EXPECT_EQ(empty.GetPregdcKernels(), nullptr);
    EXPECT_EQ(empty.GetPregdcKernelCount(), 0);
    EXPECT_EQ(empty.GetPostGdcKernels(), nullptr);
    EXPECT_EQ(empty.GetPostGdcKernelCount(), 0);
    // With no kernels to write to, the setters report false instead of touching a record.
    EXPECT_FALSE(empty.SetResolution1(Info(10, 10, 10, 10)));
    EXPECT_FALSE(empty.SetPipeMetadata(CKernelSet::PIPE_MP, 1));
}

// Covers three ways a setter treats the crop and size it is given: copy as sent, centre the crop,
// or refuse the size and bypass the kernel.
TEST_F(KernelSetTest, ResolutionSetterRules)
{
    CVideoPipeKernelSet set;
    set.Initialize(0);
    // Copy keeps the caller's crops.
    ASSERT_TRUE(set.SetResolution1(Info(1920, 1080, 1280, 720)));
    EXPECT_EQ(set.GetResolutionRecord(1).input_crop.left, 1);
    // Centred replaces them.
    ASSERT_TRUE(set.SetResolution5(Info(1920, 1080, 1280, 720)));
    const ka_isp_vyr_crop &crop = set.GetResolutionRecord(5).input_crop;
    // Half of the size difference goes to each side: (1920 - 1280) / 2 = 320 and (1080 - 720) / 2
    // = 180.
    EXPECT_EQ(crop.left, 320);
    EXPECT_EQ(crop.right, 320);
    EXPECT_EQ(crop.top, 180);
    EXPECT_EQ(crop.bottom, 180);
    // A smaller input keeps the caller's crops.
    ASSERT_TRUE(set.SetResolution6(Info(640, 480, 1280, 720)));
    EXPECT_EQ(set.GetResolutionRecord(6).input_crop.top, 2);
    // Guarded: an output of 0 bypasses the kernel and leaves the record.
    ka_isp_vyr_run_kernels *kernel = set.FindKernel(27230);
    // One zero dimension is enough to refuse the size, here the width beside a valid height of
    // 720.
    EXPECT_FALSE(set.SetResolution9(Info(1920, 1080, 0, 720)));
    EXPECT_EQ(kernel->enable, KA_ISP_VYR_KERNEL_BYPASS);
    EXPECT_EQ(set.GetResolutionRecord(9).output_width, 1920);
    // The bypass is not final: the next valid size enables the same kernel again and writes its
    // record.
    EXPECT_TRUE(set.SetResolution9(Info(1920, 1080, 1280, 720)));
    EXPECT_EQ(kernel->enable, KA_ISP_VYR_KERNEL_ENABLED);
    EXPECT_EQ(set.GetResolutionRecord(9).input_crop.left, 320);
    EXPECT_TRUE(set.SetResolution13(Info(1920, 1080, 960, 540)));
    EXPECT_EQ(set.GetResolutionRecord(13).output_width, 960);
}

// SetPipeMetadata writes one byte of a shared metadata word, and the pipe selects which byte.
TEST_F(KernelSetTest, MetadataSetters)
{
    CVideoPipeKernelSet set;
    set.Initialize(0);
    EXPECT_TRUE(set.SetOutputSizeMetadata21380(Info(1, 1, 640, 360)));
    EXPECT_EQ(set.FindKernel(21380)->metadata[0], 640);
    EXPECT_EQ(set.FindKernel(21380)->metadata[1], 360);
    EXPECT_FALSE(set.SetOutputSizeMetadata51918(Info(1, 1, 640, 360)));
    set.FindKernel(60197)->metadata[1] = 0x11223344;
    EXPECT_TRUE(set.SetPipeMetadata(CKernelSet::PIPE_DP, 0x1AB));
    // Only the low byte of 0x1AB is used. It replaces bits 8 to 15 of 0x11223344, so 0x33 becomes
    // 0xAB and the other three bytes stay.
    EXPECT_EQ(set.FindKernel(60197)->metadata[1], 0x1122AB44);
    EXPECT_TRUE(set.SetPipeMetadata(CKernelSet::PIPE_PPP, 0x7F));
    // This pipe's byte sits at bits 16 to 23, so 0x7F becomes 0x7F0000.
    EXPECT_EQ(static_cast<uint32_t>(set.FindKernel(53002)->metadata[1]), 0x7F0000u);
    EXPECT_TRUE(set.SetPipeMetadata(CKernelSet::PIPE_MP, 0x305));
    // The lowest byte is this pipe's, and 0x305 is cut to 0x05.
    EXPECT_EQ(set.FindKernel(59839)->metadata[1], 0x05);
}

TEST_F(KernelSetTest, OverrideFiles)
{
    // The columns are uuid, video and still, where 0 bypasses the kernel and 1 leaves it enabled.
    // The good line for 64791 stands last on purpose: it takes effect only if none of the bad
    // lines before it ends the reading.
    Write("Dux_kernel_set.txt", "# uuid,video,still\n"
                                "\n"
                                "32398,0,1\n"
                                "32398,1,0\n"     // the first line for a uuid wins
                                "46517, 1 ,1\r\n" // blanks and CRLF are fine
                                "41023,2,2\n"     // above 1: reported, skipped
                                "99999,0,0\n"     // not in the array
                                "11700;0;0\n"     // malformed: skipped
                                "11700,0\n"       // too few numbers: skipped
                                "-5,0,0\n" +      // a sign is not a uuid
                                    std::string(300, '1') +
                                    ",0,0\n"        // overlong: skipped
                                    "64791,0,0\n"); // lines after bad ones still load
    // This file belongs to mode 1, so its line for 33288 must have no effect while mode 0 is set.
    Write("Dux_kernel_set_PSYSISL.txt", "33288,0,0\n");
    CVideoPipeKernelSet video;
    CStillPipeKernelSet still;
    video.Initialize(0);
    still.Initialize(0);
    EXPECT_EQ(video.FindKernel(32398)->enable, KA_ISP_VYR_KERNEL_ENABLED); // not applied before SetMode

    // The result tells whether the mode changed, not whether the overrides were applied: mode 0 is
    // already current, so it is false although the map takes effect.
    EXPECT_FALSE(video.SetMode(0));
    EXPECT_FALSE(still.SetMode(0));
    EXPECT_EQ(video.FindKernel(32398)->enable, KA_ISP_VYR_KERNEL_BYPASS);
    EXPECT_EQ(still.FindKernel(32398)->enable, KA_ISP_VYR_KERNEL_ENABLED);
    EXPECT_EQ(video.FindKernel(46517)->enable, KA_ISP_VYR_KERNEL_ENABLED);
    EXPECT_EQ(video.FindKernel(41023)->enable, KA_ISP_VYR_KERNEL_ENABLED);
    EXPECT_EQ(video.FindKernel(11700)->enable, KA_ISP_VYR_KERNEL_ENABLED);
    EXPECT_EQ(video.FindKernel(64791)->enable, KA_ISP_VYR_KERNEL_BYPASS);
    EXPECT_EQ(video.FindKernel(33288)->enable, KA_ISP_VYR_KERNEL_ENABLED);

    EXPECT_TRUE(video.SetMode(1));
    EXPECT_EQ(video.FindKernel(33288)->enable, KA_ISP_VYR_KERNEL_BYPASS);
    // The same mode again still applies its map.
    video.FindKernel(33288)->enable = KA_ISP_VYR_KERNEL_ENABLED;
    EXPECT_FALSE(video.SetMode(1));
    EXPECT_EQ(video.FindKernel(33288)->enable, KA_ISP_VYR_KERNEL_BYPASS);
}

// An ignored file shows as kernel 32398 staying enabled, since the line written here would bypass
// it in both kinds of set.
TEST_F(KernelSetTest, AnOverrideFileInAFolderLocalUsersCanWriteIsIgnored)
{
    // The folder a local user made (inherited rights), and one replaced by a link to such a folder.
    for (const bool link : {false, true})
    {
        // Removes the folder SetUp made with the service's rights; otherwise the file written
        // below would count.
        std::filesystem::remove_all(Folder());
        if (link)
        {
            // The link's target lies under the root as well, so TearDown removes it with the rest.
            std::filesystem::create_directories(root / "elsewhere");
            std::filesystem::create_directory_symlink(root / "elsewhere", Folder());
        }
        else
            std::filesystem::create_directories(Folder());
        Write("Dux_kernel_set.txt", "32398,0,0\n");
        CVideoPipeKernelSet video;
        video.Initialize(0);
        video.SetMode(0);
        EXPECT_EQ(video.FindKernel(32398)->enable, KA_ISP_VYR_KERNEL_ENABLED) << link;
    }
    // A folder a local user made first with the service's own access list copied: its owner can change the rights
    // at will, so it guards nothing.
    std::filesystem::remove_all(Folder());
    // Puts a user's SID as owner in front of the service folder's own access list, so the list
    // alone looks right and the owner has to be what rejects the folder.
    const std::wstring text = std::wstring(L"O:S-1-5-21-7-7-7-1001") + KA_CIPR_SERVICE_FOLDER_SDDL;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    // Goes through the platform call because it takes the security descriptor; the path resolves
    // to the same place as Folder().
    ASSERT_TRUE(CreateDirectoryA("C:\\ProgramData\\Orvex\\Camera", &attributes));
    // The conversion allocates the descriptor and leaves it to the caller to free with LocalFree,
    // which may happen only after the folder is created from it.
    LocalFree(descriptor);
    Write("Dux_kernel_set.txt", "32398,0,0\n");
    CVideoPipeKernelSet video;
    video.Initialize(0);
    video.SetMode(0);
    EXPECT_EQ(video.FindKernel(32398)->enable, KA_ISP_VYR_KERNEL_ENABLED) << "a user's folder";
}

// The maps are counted by live sets, so the steps depend on when each set is destroyed: `second`
// at the end of its block, `first` at the reset.
TEST_F(KernelSetTest, OverrideMapsLiveUntilTheLastSetGoes)
{
    Write("Dux_kernel_set.txt", "32398,0,0\n");
    auto first = std::make_unique<CVideoPipeKernelSet>();
    first->Initialize(0);
    // With the file gone, a bypass seen from here on can only come from the maps already in
    // memory.
    std::filesystem::remove(Folder() / "Dux_kernel_set.txt");
    {
        // A second set sees the maps the first one loaded, and its destruction keeps them for the first.
        CVideoPipeKernelSet second;
        second.Initialize(0);
        second.SetMode(0);
        EXPECT_EQ(second.FindKernel(32398)->enable, KA_ISP_VYR_KERNEL_BYPASS);
    }
    first->SetMode(0);
    EXPECT_EQ(first->FindKernel(32398)->enable, KA_ISP_VYR_KERNEL_BYPASS);
    first.reset();
    // With every set gone the maps are empty, and the file is gone too.
    CVideoPipeKernelSet third;
    third.Initialize(0);
    third.SetMode(0);
    EXPECT_EQ(third.FindKernel(32398)->enable, KA_ISP_VYR_KERNEL_ENABLED);
}
} // namespace
