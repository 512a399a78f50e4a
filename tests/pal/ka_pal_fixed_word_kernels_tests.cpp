// Call information, the fixed-word kernels and the small geometry kernels, over pattern-filled payloads: the
// words each case writes and the ones it must leave alone.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_registry.h"
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// It serves twice: payloads are filled with it, and an expected word of F states that the kernel
// leaves that word alone.
constexpr uint32_t F = 0xDEADBEEF; // a word the kernel must not write

enum class Desc
{
    // None passes a null descriptor. Off and on differ in the enable word and both carry a
    // geometry, so a kernel that still computes while disabled can be told from one that does not.
    // The last is enabled but has null resolution pointers.
    none,
    off,
    on,
    on_no_geometry
};

struct Geometry
{
    int32_t in_w, in_h;
    // The first two values are the horizontal and vertical start, the other two the crop at the
    // opposite sides: {8, 4, 8, 4} on 1920 x 1080 leaves 1904 x 1072.
    ka_isp_vyr_crop crop;
    int32_t out_w, out_h;
};

using Entry = std::function<int32_t(const ka_isp_vyr_run_kernels *, void *)>;

struct Case
{
    const char *what;
    // Kernels without an input fit this signature directly. Those that take one are wrapped by
    // WithInput or WithoutInput, so one table can mix both kinds.
    Entry entry;
    Desc desc;
    Geometry geometry;
    int32_t metadata0;
    // Its length also sets the size of the payload under test, so words that a kernel skips at the
    // end must be listed as F.
    std::vector<uint32_t> expected;
    // Cases that leave this out expect success; a refused call gives -1 as the last value of its
    // row.
    int32_t result = 0;
};

void RunTable(const std::vector<Case> &cases)
{
    for (const Case &c : cases)
    {
        const Geometry &g = c.geometry;
        // Both resolution pointers of the descriptor refer to this one object, so a kernel that
        // reads the history sees the same numbers as one that reads the current record. It must
        // outlive the call, and does so within the loop body.
        ka_isp_vyr_resolution_info res{g.in_w, g.in_h, g.crop, g.out_w, g.out_h, {}};
        ka_isp_vyr_run_kernels rk{};
        rk.enable = c.desc == Desc::off ? 0 : 1;
        rk.metadata[0] = c.metadata0;
        if (c.desc != Desc::on_no_geometry)
        {
            rk.resolution_info = &res;
            rk.resolution_history = &res;
        }
        // One word more than the case expects, to catch a kernel that writes just past its
        // payload.
        std::vector<uint32_t> p(c.expected.size() + 1, F);
        EXPECT_EQ(c.entry(c.desc == Desc::none ? nullptr : &rk, p.data()), c.result) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(p[i], c.expected[i]) << c.what << ", word " << i;
        }
        EXPECT_EQ(p.back(), F) << c.what << ": wrote past its payload";
    }
}

template <typename Input>
Entry WithInput(int32_t (*entry)(const ka_isp_vyr_run_kernels *, const Input *, void *),
                std::function<void(Input &)> tune = nullptr)
{
    // Captures are by value because the returned function is called later from RunTable, when the
    // parameters of WithInput are gone.
    return [entry, tune](const ka_isp_vyr_run_kernels *rk, void *out) {
        // Value-initialised, so fields that the tune function does not set are 0. A new input is
        // built for each call, and cases cannot influence one another.
        Input input{};
        if (tune)
        {
            tune(input);
        }
        return entry(rk, &input, out);
    };
}

template <typename Input> Entry WithoutInput(int32_t (*entry)(const ka_isp_vyr_run_kernels *, const Input *, void *))
{
    // Presents a null input to the kernel while the descriptor and the output stay as the table
    // gives them.
    return [entry](const ka_isp_vyr_run_kernels *rk, void *out) { return entry(rk, nullptr, out); };
}

// The neutral geometry, uncropped and with equal input and output, for cases whose result does not
// depend on sizes.
constexpr Geometry k1080p{1920, 1080, {}, 1920, 1080};

} // namespace

TEST(PalFixedWordKernels, CallInformationIsAByteCopy)
{
    // A generic lambda can be handed to WithInput because the callers name the input type
    // explicitly, which fixes the std::function it converts to. The first word has four different
    // bytes, so a copy in another byte order would show.
    const auto stamp = [](auto &in) {
        in.timestamp[0] = 0x01020304;
        in.timestamp[1] = 0x7FFFFFFF;
    };
    // Enabled, disabled and absent descriptors all give the same copy. Without an input the two
    // words are cleared and the call still succeeds.
    RunTable({
        {"copy",
         WithInput<ka_pal_call_info_input>(ka_pal_compute_call_info, stamp),
         Desc::on,
         k1080p,
         0,
         {0x01020304, 0x7FFFFFFF}},
        {"disabled run kernel",
         WithInput<ka_pal_call_info_input>(ka_pal_compute_call_info, stamp),
         Desc::off,
         k1080p,
         0,
         {0x01020304, 0x7FFFFFFF}},
        {"no run kernel",
         WithInput<ka_pal_call_info_input>(ka_pal_compute_call_info, stamp),
         Desc::none,
         k1080p,
         0,
         {0x01020304, 0x7FFFFFFF}},
        {"no input", WithoutInput<ka_pal_call_info_input>(ka_pal_compute_call_info), Desc::on, k1080p, 0, {0, 0}},
    });
    // Null for all three arguments is accepted with 0, unlike the kernels in the tests below,
    // which answer -1 when the output is null.
    EXPECT_EQ(ka_pal_compute_call_info(nullptr, nullptr, nullptr), 0);
}

TEST(PalFixedWordKernels, OneWordKernels)
{
    const auto id = [](auto &in) { in.output_data_id = 0x7FFFFFFF; };
    // Two words are expected per row and the second is F: the kernels write their first word and
    // leave the next one alone. The debug_info row without input expects even the first word
    // untouched, together with a result of -1.
    RunTable({
        {"comp_spliter", ka_pal_compute_comp_spliter, Desc::on, k1080p, 0, {1, F}},
        {"comp_spliter disabled", ka_pal_compute_comp_spliter, Desc::off, k1080p, 0, {1, F}},
        {"comp_spliter no descriptor", ka_pal_compute_comp_spliter, Desc::none, k1080p, 0, {1, F}},
        {"debug_info",
         WithInput<ka_pal_debug_info_input>(ka_pal_compute_debug_info, id),
         Desc::off,
         k1080p,
         0,
         {0x7FFFFFFF, F}},
        {"debug_info no input",
         WithoutInput<ka_pal_debug_info_input>(ka_pal_compute_debug_info),
         Desc::on,
         k1080p,
         0,
         {F, F},
         -1},
        {"ds_dynamic", WithInput<ka_pal_ds_dynamic_input>(ka_pal_compute_ds_dynamic), Desc::off, k1080p, 0, {1, F}},
        {"vyr_convert16sto8u", ka_pal_compute_vyr_convert16sto8u, Desc::on, k1080p, 0, {0, F}},
        {"lossycomp enabled", ka_pal_compute_lossycomp_1_0, Desc::on, k1080p, 0, {0, F}},
        {"lossycomp disabled", ka_pal_compute_lossycomp_1_0, Desc::off, k1080p, 0, {0, F}},
        {"lossydecomp no descriptor", ka_pal_compute_lossydecomp_1_0, Desc::none, k1080p, 0, {0, F}},
    });
    // Capturing starts after the table has run, since its debug_info row without input is an error
    // case too and the list below is meant for the direct calls alone.
    LogCapture log;
    const ka_pal_debug_info_input input{};
    EXPECT_EQ(ka_pal_compute_comp_spliter(nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_debug_info(nullptr, &input, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_ds_dynamic(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_lossycomp_1_0(nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_lossydecomp_1_0(nullptr, nullptr), -1);
    uint32_t word = F;
    EXPECT_EQ(ka_pal_compute_debug_info(nullptr, nullptr, &word), -1);
    // A missing input is refused before anything is stored, so the output keeps its old value.
    EXPECT_EQ(word, F);
    // Compared as a whole, which fixes the text, the order and the number of lines: one for each
    // of the six failing calls.
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "REZIR: ERROR: comp_spliter: no valid output pointer.",
                           "REZIR: ERROR: debug_info: no valid output pointer.",
                           "REZIR: ERROR: ds_dynamic: no valid output pointer.",
                           "REZIR: ERROR: lossycomp_1_0: no valid output pointer.",
                           "REZIR: ERROR: lossydecomp_1_0: no valid output pointer.",
                           "REZIR: ERROR: debug_info: no valid input pointer.",
                       }));
}

TEST(PalFixedWordKernels, FixedConfigurations)
{
    std::vector<uint32_t> cvt(23, 0);
    cvt[0] = 1;
    cvt[7] = cvt[11] = cvt[15] = 2048;
    std::vector<uint32_t> cvt_off = cvt;
    // Copied before the trailing F is appended, so that both versions get it exactly once and
    // differ in word 0 alone. The three 2048 stay in place when the kernel is disabled.
    cvt_off[0] = 0;
    cvt.push_back(F);
    cvt_off.push_back(F);
    std::vector<uint32_t> irs(14, 0);
    irs[0] = 1;
    irs[12] = 2;
    // A missing descriptor gives the same words as an enabled one for both kernels. Disabling
    // differs: cvt_1_0 clears just its first word, while irs_1_0 ends up all zeros, its word 12
    // included.
    RunTable({
        {"cvt no descriptor", ka_pal_compute_cvt_1_0, Desc::none, k1080p, 0, cvt},
        {"cvt enabled", ka_pal_compute_cvt_1_0, Desc::on, k1080p, 0, cvt},
        {"cvt disabled", ka_pal_compute_cvt_1_0, Desc::off, k1080p, 0, cvt_off},
        {"irs no descriptor", ka_pal_compute_irs_1_0, Desc::none, k1080p, 0, irs},
        {"irs enabled", ka_pal_compute_irs_1_0, Desc::on, k1080p, 0, irs},
        {"irs disabled", ka_pal_compute_irs_1_0, Desc::off, k1080p, 0, std::vector<uint32_t>(14, 0)},
    });
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_cvt_1_0(nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_irs_1_0(nullptr, nullptr), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: cvt_1_0: no valid output pointer.",
                                                 "REZIR: ERROR: irs_1_0: no valid output pointer."}));
}

TEST(PalFixedWordKernels, GeometryKernels)
{
    // The drainer's last two words are the first and the last line: a start of 8 and a height of
    // 1080 give 8 + 1080 - 1 = 1087. With the empty geometry the same sum is 0 + 0 - 1, stored as
    // 0xFFFFFFFF.
    const Geometry drain{1920, 1088, {0, 8, 0, 0}, 1920, 1080};
    const Geometry empty{1920, 1080, {}, 0, 0};
    const Geometry crops{1920, 1080, {8, 4, 8, 4}, 1904, 1072};
    // The output size differs from the input so that ltm_vrt_ctrl shows which one it reads: it
    // stores 720 and then 1280, the output's height before its width.
    const Geometry history{1920, 1080, {}, 1280, 720};
    // Across, 100 - 60 - 50 = -10 is stored as 0, and so is 100 - 70 - 40 down. The start values
    // 60 and 70 are kept.
    const Geometry wider{100, 100, {60, 70, 50, 40}, 0, 0};         // crops past the frame
    const Geometry negative{100, 100, {-4, -2, 0, 0}, 104, 102};    // negative crops count as 0, subtract unchanged
    const Geometry limit{65536, 65537, {65536, 65537, 0, 0}, 1, 1}; // 65536 stays, one past it clamps
    // A function that makes the tune function for a given bypass value. The inner lambda takes its
    // argument as auto, so it serves the inputs of both crop kernels.
    const auto bypass = [](int32_t v) { return [v](auto &in) { in.bypass = v; }; };
    // For the crop kernels word 0 is 1 when the descriptor is disabled, even with a bypass of 0 in
    // the input. For dol_parser the codes 8 and 86 are kept as the two ends, while 7, 87 and -1
    // all become 86. It computes while disabled too, but without a descriptor or geometry it
    // writes nothing and still returns 0.
    RunTable({
        {"drainer 8 / 1080", ka_pal_compute_input_system_drainer, Desc::on, drain, 0, {0, 0, 1, 8, 1087, F}},
        {"drainer 0 / 0 wraps", ka_pal_compute_input_system_drainer, Desc::on, empty, 0, {0, 0, 1, 0, 0xFFFFFFFF, F}},
        {"drainer disabled", ka_pal_compute_input_system_drainer, Desc::off, drain, 0, {0, 0, 0, 0, 0, F}},
        {"drainer no descriptor", ka_pal_compute_input_system_drainer, Desc::none, drain, 0, {0, 0, 0, 0, 0, F}},
        {"drainer no resolution record",
         ka_pal_compute_input_system_drainer,
         Desc::on_no_geometry,
         drain,
         0,
         {0, 0, 0, 0, 0, F}},
        {"ltm_vrt_ctrl", ka_pal_compute_ltm_vrt_ctrl, Desc::on, history, 0, {720, 1280}},
        {"ltm_vrt_ctrl disabled", ka_pal_compute_ltm_vrt_ctrl, Desc::off, history, 0, {0, 0}},
        {"ltm_vrt_ctrl no history", ka_pal_compute_ltm_vrt_ctrl, Desc::on_no_geometry, history, 0, {0, 0}},
        {"ltm_vrt_ctrl no descriptor", ka_pal_compute_ltm_vrt_ctrl, Desc::none, history, 0, {0, 0}},
        {"cropstills enabled",
         WithInput<ka_pal_vyr_cropstills_input>(ka_pal_compute_vyr_cropstills, bypass(0)),
         Desc::on,
         crops,
         0,
         {0, 8, 4, 8, 4, F}},
        {"cropvideo disabled",
         WithInput<ka_pal_vyr_cropvideo_input>(ka_pal_compute_vyr_cropvideo, bypass(0)),
         Desc::off,
         crops,
         0,
         {1, 8, 4, 8, 4, F}},
        {"cropvideo no descriptor",
         WithInput<ka_pal_vyr_cropvideo_input>(ka_pal_compute_vyr_cropvideo, bypass(1)),
         Desc::none,
         crops,
         0,
         {1, 0, 0, 0, 0, F}},
        {"cropstills no geometry",
         WithInput<ka_pal_vyr_cropstills_input>(ka_pal_compute_vyr_cropstills, bypass(1)),
         Desc::on_no_geometry,
         crops,
         0,
         {1, 0, 0, 0, 0, F}},
        {"dol_parser code 7", ka_pal_compute_dol_parser, Desc::on, crops, 7, {86, 8, 4, 1904, 1072, F}},
        {"dol_parser code 8", ka_pal_compute_dol_parser, Desc::on, crops, 8, {8, 8, 4, 1904, 1072, F}},
        {"dol_parser code 86", ka_pal_compute_dol_parser, Desc::on, crops, 86, {86, 8, 4, 1904, 1072, F}},
        {"dol_parser code 87", ka_pal_compute_dol_parser, Desc::on, crops, 87, {86, 8, 4, 1904, 1072, F}},
        {"dol_parser code -1", ka_pal_compute_dol_parser, Desc::on, crops, -1, {86, 8, 4, 1904, 1072, F}},
        {"dol_parser crops past the frame", ka_pal_compute_dol_parser, Desc::on, wider, 10, {10, 60, 70, 0, 0, F}},
        {"dol_parser negative crops", ka_pal_compute_dol_parser, Desc::on, negative, 10, {10, 0, 0, 104, 102, F}},
        {"dol_parser at 65536", ka_pal_compute_dol_parser, Desc::on, limit, 10, {10, 65536, 65536, 0, 0, F}},
        {"dol_parser disabled", ka_pal_compute_dol_parser, Desc::off, crops, 30, {30, 8, 4, 1904, 1072, F}},
        {"dol_parser no descriptor", ka_pal_compute_dol_parser, Desc::none, crops, 30, {F, F, F, F, F, F}},
        {"dol_parser no geometry", ka_pal_compute_dol_parser, Desc::on_no_geometry, crops, 30, {F, F, F, F, F, F}},
    });
    // A frame larger than the limit with no crop shows the clamp on the sizes themselves: 70000 is
    // stored as 65536.
    const Geometry big{70000, 70000, {0, 0, 0, 0}, 1, 1};
    RunTable({{"dol_parser size 70000", ka_pal_compute_dol_parser, Desc::on, big, 9, {9, 0, 0, 65536, 65536, F}}});
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_dol_parser(nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_input_system_drainer(nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_ltm_vrt_ctrl(nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_vyr_cropstills(nullptr, nullptr, nullptr), -1);
    // Three lines for four calls: vyr_cropstills also answers -1 for a null output, but without a
    // message.
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: dol_parser: no valid output pointer.",
                                                 "REZIR: ERROR: input_system_drainer: no valid output pointer.",
                                                 "REZIR: ERROR: ltm_vrt_ctrl: no valid output pointer."}));
}

namespace
{

// Names must match the registry exactly, since both dispatch tests turn them into row indexes
// without testing the result.
constexpr const char *kKernels[] = {
    "call_info",     "comp_spliter",  "debug_info",      "ds_dynamic",           "cvt_1_0",
    "irs_1_0",       "lossycomp_1_0", "lossydecomp_1_0", "vyr_convert16sto8u",   "vyr_cropstills",
    "vyr_cropvideo", "dol_parser",    "ltm_vrt_ctrl",    "input_system_drainer",
};

class PalFixedWordDispatch : public PalContextTest
{
};

} // namespace

TEST_F(PalFixedWordDispatch, EveryInstanceAnswersAndWritesOnlyItsOwnPayload)
{
    ka_isp_vyr_resolution_info res{1920, 1080, {}, 1920, 1080, {}};
    for (const char *name : kKernels)
    {
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[static_cast<size_t>(ka_pal_kernel_index(name))];
        for (uint16_t i = 0; i < row.instance_count; ++i)
        {
            // Each instance gets its own buffer with 64 pattern bytes behind the record, so an
            // overrun is charged to the instance that caused it and not hidden by a neighbouring
            // record.
            std::vector<uint8_t> buffer(row.record_size + 64, PalContextTest::kPattern);
            uint8_t *cursor = buffer.data();
            ka_pal_layout_record(context_.get(), &cursor, static_cast<int32_t>(row.uuids[i]));
            ka_isp_vyr_run_kernels rk{};
            // The identifier selects the instance, so it must be the one whose record was just
            // laid out.
            rk.kernel_uuid = row.uuids[i];
            rk.enable = 1;
            rk.resolution_info = &res;
            rk.resolution_history = &res;
            // A code that dol_parser stores unchanged. The other descriptor fields stay 0.
            rk.metadata[0] = 30;
            LogCapture log;
            EXPECT_EQ(ka_pal_compute_run_kernel(context_.get(), &rk), 0) << name;
            EXPECT_TRUE(g_lines.empty()) << name << ": " << (g_lines.empty() ? "" : g_lines[0]);
            EXPECT_TRUE(std::all_of(buffer.begin() + row.record_size, buffer.end(),
                                    [](uint8_t b) { return b == PalContextTest::kPattern; }))
                << name << ": wrote past its record";
        }
    }
}

TEST_F(PalFixedWordDispatch, TheComputeWalkWritesTheirRecordsWithoutADescriptor)
{
    // One buffer for the records of all listed kernels. The cursor is declared outside the loops,
    // so each record is placed behind the one before it, and the sum of their sizes must stay
    // within 4096 bytes.
    std::vector<uint8_t> buffer(4096, PalContextTest::kPattern);
    uint8_t *cursor = buffer.data();
    std::vector<ka_pal_compute_step> steps;
    for (const char *name : kKernels)
    {
        const size_t kernel = static_cast<size_t>(ka_pal_kernel_index(name));
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[kernel];
        for (uint16_t i = 0; i < row.instance_count; ++i)
        {
            ka_pal_layout_record(context_.get(), &cursor, static_cast<int32_t>(row.uuids[i]));
            // A step names its slot directly. An instance's slot is the kernel's first slot plus
            // the instance's position in the row, the same order in which the identifiers are
            // listed.
            steps.push_back({name, ka_pal_get_kernel_call(static_cast<uint32_t>(kernel)),
                             static_cast<uint16_t>(row.first_slot + i)});
        }
    }
    // Clearing the table leaves no slot with a descriptor, so each kernel takes the path that the
    // Desc::none cases check above.
    std::fill(std::begin(context_->run_info), std::end(context_->run_info), 0);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_steps(context_.get(), steps.data(), static_cast<uint32_t>(steps.size())), 0);
    EXPECT_TRUE(g_lines.empty()) << (g_lines.empty() ? "" : g_lines[0]);
    const auto word = [&](uint32_t uuid, uint32_t index) {
        uint32_t w;
        // Goes from the identifier to its slot and from there to the payload. The index counts
        // words, hence the factor of 4 on the byte pointer.
        std::memcpy(&w, static_cast<const uint8_t *>(context_->output_ptr[ka_pal_record_slot(uuid)]) + 4 * index, 4);
        return w;
    };
    // The values are those of the Desc::none rows: 1 for comp_spliter, 2 in word 12 of irs_1_0 and
    // 0 for the drainer. The dol_parser payload still shows the buffer's 0xA5 bytes, as that
    // kernel writes nothing without a descriptor.
    EXPECT_EQ(word(35257, 0), 1u);          // comp_spliter
    EXPECT_EQ(word(16993, 12), 2u);         // irs_1_0
    EXPECT_EQ(word(11470, 4), 0u);          // a drainer instance
    EXPECT_EQ(word(44843, 0), 0xA5A5A5A5u); // dol_parser leaves its payload alone
}
