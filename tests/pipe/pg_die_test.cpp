/*
 * Drives the die through its whole life on the simulated device: made from a group id and a
 * parameter buffer, asked for its process group's size, given memory for that group, then asked to
 * encode terminal payloads into buffers the test owns. The PgDie fixture holds the device and the
 * 1920 x 1080 parameters these tests share, and a manifest must be replaced on the device before
 * the die is made from it. Tests of kernel order, script text and fragment lookup build their
 * structures by hand and need no device.
 */
#include "pipe/zeb_pg_die.h"

#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_manifests.h"
#include "tests/library_console.h"
#include "tests/p2p/p2p_param_fixture.h"
#include "tests/pipe/pg_die_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{

using orvex::sim::PsysDevice;

// The kernels' own encoders are not part of this layer; each kernel gets one that writes its section index.
ka_err mark_section(const ka_p2p_param_table *, uint32_t section, void *destination, uint32_t size)
{
    // Section 0 is filled with 0xA0 and section 1 with 0xA1. Since memset keeps the low byte, the
    // marks start again at 0x00 from section 96.
    std::memset(destination, 0xA0 + static_cast<int>(section), size);
    return ka_err_none;
}

// Only empty encoder slots are filled, so a kernel that has its own encoder keeps it. The slots
// belong to the die's handle, which is why tests call this after making a die and before encoding
// its parameter terminals.
void give_encoders(zeb_pg_die *die)
{
    for (ka_p2p_kernel_desc &k : die->handle->kernels)
        if (!k.ops.param_in_encode)
            k.ops.param_in_encode = mark_section;
}

// Destroys the die on any way out of a test, including the early return of a failed ASSERT.
struct die_deleter
{
    void operator()(zeb_pg_die *die) const
    {
        zeb_pg_die_destroy(die);
    }
};
using die_ptr = std::unique_ptr<zeb_pg_die, die_deleter>;

// The later unnamed namespaces of this file are the same namespace reopened, so their TEST_F cases
// use this fixture too. GoogleTest makes a new fixture for each test, so a manifest replaced in
// one does not reach the next.
class PgDie : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_device = PsysDevice::Create();
        ASSERT_NE(m_device, nullptr);
        std::vector<p2p_record_spec> records = p2p_complete_record_list();
        // The records are resized before the buffer is built from them, so the frame size is part
        // of the layout and not a later edit.
        for (p2p_record_spec &r : records)
        {
            r.width = 1920;
            r.height = 1080;
        }
        m_buffer = p2p_param_buffer(records);
        // The lens shading's grid is not laid over these frames: it is bypassed.
        m_buffer.set_u32(16882, 262176, 1);
        // The gamma-star grid is laid over them as the parameter layer lays it.
        p2p_set_gammastar_grid(m_buffer, 1920, 1080);
        // The descriptor is taken last, after the buffer has been assigned and edited, so that it
        // describes the finished contents.
        m_params = m_buffer.desc();
    }
    // The device's group 187 with a program-control-init terminal behind its others, as a group with a
    // program-control encoder has.
    void ServeControlInitFor187()
    {
        ka_qmz_manifest_description description = orvex::sim::PsysGroupDescription(187);
        ka_qmz_manifest_builder_terminal control;
        control.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
        description.terminals.push_back(control);
        // The index is read after the push, so size() - 1 names the new terminal: behind eight
        // others the size is 9 and the index 8. Without this dependency the program would not
        // refer to the terminal.
        description.programs[0].terminal_dependencies.push_back(static_cast<uint8_t>(description.terminals.size() - 1));
        m_device->ReplaceManifest(0, ka_qmz_manifest_build(description));
    }
    die_ptr Die(uint32_t pg_id, uint8_t fragments = 1)
    {
        // Each fragment is given the full frame at 0, 0; nothing is cut here, so tests that need
        // real cuts pass their own fragments or none. The vector lives only until the call
        // returns.
        std::vector<ka_p2p_fragment_desc> f(fragments, {1920, 1080, 0, 0});
        return die_ptr(zeb_pg_die_init(m_device.Get(), &m_params, pg_id << 16, fragments, f.data()));
    }

    ComPtr<PsysDevice> m_device;
    p2p_param_buffer m_buffer;
    ka_p2p_param_buffer m_params{};
};

TEST_F(PgDie, ADiePerServedManifestCreatesItsProcessGroupAndEncodesItsTerminals)
{
    for (uint32_t id : orvex::sim::PsysDescribedGroups())
    {
        die_ptr die = Die(id);
        ASSERT_NE(die, nullptr) << id;
        // Has to come before the encoding below, which expects status 0 from the terminals the
        // group does not leave out.
        give_encoders(die.get());
        EXPECT_EQ(die->pg_id, id);
        ASSERT_GT(zeb_pg_die_sizeof_process_group(die.get()), 0u) << id;
        const uint32_t terminals = zeb_pg_die_get_number_of_terminals(die.get());
        ASSERT_GT(terminals, 0u) << id;
        // The die reports the size, but the memory for the process group is the test's and must
        // stay in place while payloads are encoded against it.
        std::vector<uint8_t> group(zeb_pg_die_sizeof_process_group(die.get()));
        const zeb_pg_die_buffer pg{group.data(), static_cast<uint32_t>(group.size())};
        ASSERT_EQ(zeb_pg_die_create_process_group(die.get(), &pg), 0) << id;
        for (uint32_t t = 0; t < terminals; ++t)
        {
            // Data terminals and the like carry no payload for the die to fill, so only parameter
            // and program terminals are tried.
            const uint32_t type = die->terminals[t].type;
            if (type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN && type != KA_QMZ_TERMINAL_TYPE_PROGRAM &&
                type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT)
                continue;
            // At least one byte is allocated, because an empty vector may hand out a null pointer,
            // which is a different case from a terminal of size 0.
            std::vector<uint8_t> payload(std::max(1u, zeb_pg_die_sizeof_terminal_payload(die.get(), t)));
            const zeb_pg_die_buffer p{payload.data(), static_cast<uint32_t>(payload.size())};
            // Group 187's placeholder outputs (of a kernel outside its programs) are such terminals.
            EXPECT_EQ(zeb_pg_die_encode_terminal_payload(die.get(), &pg, static_cast<uint8_t>(t), &p, 0x1000 + t),
                      ProcessGroupLeavesOut(id, t) ? -16 : 0)
                << id << " terminal " << t;
        }
    }
}

TEST_F(PgDie, StageOfGroup199MakesADieFor198)
{
    // The upper half of 0x00C74730 is 0xC7, or 199, yet the die must report 198. With no fragments
    // passed in, the die has to find its own.
    die_ptr die(zeb_pg_die_init(m_device.Get(), &m_params, 0x00C74730, 1, nullptr));
    ASSERT_NE(die, nullptr);
    EXPECT_EQ(die->pg_id, 198u);
    EXPECT_TRUE(die->is_psys);
    EXPECT_NE(die->kernel_fragments, nullptr); // the group's own calculator cut the frame
}

TEST_F(PgDie, GroupWithoutFragmentMethodIsStillCreated)
{
    // Group 188 has no fragment method: the die comes back without fragments or requirements.
    die_ptr die(zeb_pg_die_init(m_device.Get(), &m_params, 188u << 16, 1, nullptr));
    ASSERT_NE(die, nullptr);
    // Size and terminal count read 0 here rather than failing, so a caller can tell a die that
    // still waits for fragments from one that could not be made.
    EXPECT_EQ(zeb_pg_die_sizeof_process_group(die.get()), 0u);
    EXPECT_EQ(zeb_pg_die_get_number_of_terminals(die.get()), 0u);

    // Until its requirements run the die has no kernels to enable; once the controller has cut the frame, asking
    // for the enable bitmap runs them.
    ka_qmz_kernel_bitmap bitmap{};
    // This getter reports the bitmap as it stands and runs nothing. The zeb_pg_die_ one used
    // further down is the call that brings the requirements up to date.
    ASSERT_EQ(zeb_psys_die_get_kernel_bitmap(die.get(), &bitmap), 0);
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_empty(bitmap));
    // The index 0xFFFFFFFF addresses the die's own fragment array instead of a terminal's. The
    // array is made with new[] and handed over; the test does not delete it after a successful
    // call.
    ASSERT_EQ(
        zeb_pg_die_set_fragment_descriptors(die.get(), 0xFFFFFFFFu, new ka_p2p_fragment_desc[1]{{1920, 1080, 0, 0}}),
        0);
    ASSERT_EQ(zeb_pg_die_get_kernel_bitmap(die.get(), &bitmap), 0);
    EXPECT_FALSE(ka_qmz_kernel_bitmap_is_empty(bitmap));
    EXPECT_GT(zeb_pg_die_sizeof_process_group(die.get()), 0u);
    // Now that the requirements have run, the plain getter must report the same kernels as the one
    // that ran them.
    ka_qmz_kernel_bitmap again{};
    ASSERT_EQ(zeb_psys_die_get_kernel_bitmap(die.get(), &again), 0);
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_equal(bitmap, again));
    EXPECT_EQ(zeb_pg_die_get_kernel_bitmap(nullptr, &bitmap), -32);
    EXPECT_EQ(zeb_pg_die_get_kernel_bitmap(die.get(), nullptr), -32);
}

TEST(PgDieKernelOrder, FirstIndexIsTheLowestSetBit)
{
    // An empty bitmap has no lowest bit and gives -1, which cannot be mistaken for bit 0.
    const ka_qmz_kernel_bitmap none = ka_qmz_kernel_bitmap_clear();
    EXPECT_EQ(ka_qmz_kernel_bitmap_first_index(none), -1);
    const struct
    {
        // The pairs around 63 and 64 catch a search that mishandles the step from the low 64 bits
        // to the high ones, and 127 is the last kernel bit.
        std::vector<uint32_t> bits;
        int32_t first;
    } cases[] = {{{0}, 0}, {{127}, 127}, {{63, 64}, 63}, {{64, 100}, 64}, {{5, 127}, 5}};
    for (const auto &c : cases)
    {
        ka_qmz_kernel_bitmap b = none;
        for (uint32_t bit : c.bits)
            b = ka_qmz_kernel_bitmap_set(b, bit);
        EXPECT_EQ(ka_qmz_kernel_bitmap_first_index(b), c.first);
    }
}

TEST_F(PgDie, FeedbackCacheOfAnotherSizeIsRefused)
{
    die_ptr die = Die(187);
    ASSERT_NE(die, nullptr);
    zeb_pg_die_buffer *own = nullptr;
    ASSERT_EQ(zeb_pg_die_get_feedback_cache(die.get(), &own), 0);
    // The size is reported although no cache has been set yet, so a caller can ask how much memory
    // to share.
    EXPECT_EQ(own->size, KA_P2P_WORK_BUFFER_SIZE);
    std::vector<uint8_t> shared(KA_P2P_WORK_BUFFER_SIZE);
    // The size must match exactly. Eight bytes fewer are refused with -32, and the die's data
    // pointer stays null instead of keeping the refused buffer.
    zeb_pg_die_buffer wrong{shared.data(), KA_P2P_WORK_BUFFER_SIZE - 8};
    EXPECT_EQ(zeb_pg_die_set_feedback_cache(die.get(), &wrong), -32);
    EXPECT_EQ(die->feedback_cache.data, nullptr);
    zeb_pg_die_buffer right{shared.data(), KA_P2P_WORK_BUFFER_SIZE};
    EXPECT_EQ(zeb_pg_die_set_feedback_cache(die.get(), &right), 0);
    // Setting the parameters again shows that the die still takes them with the shared cache in
    // place.
    EXPECT_EQ(zeb_pg_die_set_parameters(die.get(), &m_params), 0);
}

TEST_F(PgDie, PayloadOneByteShortIsRefusedBeforeTheLibraryCall)
{
    die_ptr die = Die(187);
    ASSERT_NE(die, nullptr);
    give_encoders(die.get());
    std::vector<uint8_t> group(zeb_pg_die_sizeof_process_group(die.get()));
    const zeb_pg_die_buffer pg{group.data(), static_cast<uint32_t>(group.size())};
    ASSERT_EQ(zeb_pg_die_create_process_group(die.get(), &pg), 0);
    bool tried = false;
    for (uint32_t t = 0; t < die->terminal_count; ++t)
    {
        // A reference, so that lowering the size below changes the die's own record and not a
        // copy.
        zeb_pg_die_terminal &term = die->terminals[t];
        // Sizes of 0 and 1 are passed over, because taking one byte away must leave a buffer that
        // is not empty.
        if (term.type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN || term.payload_size < 2)
            continue;
        // The record says one byte less than the kernels need, so the size check runs out of payload.
        std::vector<uint8_t> payload(term.payload_size - 1, 0xEE);
        // Record and buffer shrink together. With 100 bytes needed both say 99, so the entry check
        // finds them equal and the shortage shows while the kernels' sections are added up, as -4
        // and not -32.
        term.payload_size -= 1;
        const zeb_pg_die_buffer p{payload.data(), static_cast<uint32_t>(payload.size())};
        // The console is captured from just before the call, so the text taken belongs to this
        // terminal.
        LibraryConsole console;
        EXPECT_EQ(zeb_pg_die_encode_terminal_payload(die.get(), &pg, static_cast<uint8_t>(t), &p, 0), -4);
        const std::string out = console.Take();
        // The message names the terminal that ran out of room.
        EXPECT_NE(out.find("PG[187]: terminal " + std::to_string(t) + " payload buffer size too small"),
                  std::string::npos)
            << out;
        tried = true;
    }
    // At least one terminal must have been large enough to shorten, or the loop would have shown
    // nothing.
    EXPECT_TRUE(tried);
    // A payload below the terminal's size is refused at the door.
    std::vector<uint8_t> small(1);
    const zeb_pg_die_buffer p{small.data(), 1};
    // The records lowered above stay lowered. Any that still exceed 1 byte will do here, and the
    // first one settles it.
    for (uint32_t t = 0; t < die->terminal_count; ++t)
        if (die->terminals[t].payload_size > 1)
        {
            EXPECT_EQ(zeb_pg_die_encode_terminal_payload(die.get(), &pg, static_cast<uint8_t>(t), &p, 0), -32);
            break;
        }
}

TEST(PgDieKernelOrder, MoreThan127KernelRunsAreRefused)
{
    // 127 runs are the most a list can hold, since its last entry is kept for the end mark; 128 is
    // the first count that does not fit.
    for (uint32_t runs : {127u, 128u})
    {
        // The sections take 4 bytes each and there is one more section than runs, which gives 4 *
        // runs + 4 bytes behind the header. The vector starts zeroed.
        std::vector<uint8_t> bytes(sizeof(ka_qmz_param_terminal_manifest) + 4 * runs + 4);
        auto *t = reinterpret_cast<ka_qmz_terminal_manifest *>(bytes.data());
        // Type and size are stored before the init call, which is handed only the terminal and its
        // section count.
        KA_QMZ_STORE(uint32_t, t, ka_qmz_terminal_manifest, type, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN);
        KA_QMZ_STORE(uint16_t, t, ka_qmz_terminal_manifest, size, bytes.size());
        ASSERT_EQ(ka_qmz_param_terminal_manifest_init(t, static_cast<uint16_t>(runs + 1)), 0);
        // Two sections of kernel 0 form one run, then each section opens a run of another kernel than before.
        for (uint32_t s = 0; s <= runs; ++s)
            ka_qmz_manifest_section_set(ka_qmz_param_terminal_manifest_get_section(t, s), 8,
                                        static_cast<uint8_t>(s == 0 ? 0 : (s - 1) % 100), 0, 0);
        std::vector<zeb_pg_die_kernel_order_entry> list(ZEB_PG_DIE_KERNEL_ORDER_SIZE);
        EXPECT_EQ(zeb_pg_die_build_kernel_order(t, list.data()), runs == 127 ? 0 : -16) << runs;
        if (runs == 127)
        {
            // The first two sections belong to kernel 0 and merge into one entry of 2 * 8 = 16
            // bytes. The 127 entries fill places 0 to 126, so place 127 holds the end mark 0xFF.
            EXPECT_EQ(list[0].section_count, 2);
            EXPECT_EQ(list[0].payload_size, 16u);
            EXPECT_EQ(list[127].kernel_id, 0xFF);
        }
    }
}

} // namespace

namespace
{

// The device keeps its own copy of the sections the library fills: every kernel of every served group must find
// its sections, as many as the library counts and at least as large, in the terminal of their kind.
TEST_F(PgDie, ServedManifestsCarryTheLibrarySections)
{
    p2p_handle_ptr h;
    // The work buffer is passed to the parse and stays in scope for all the queries made on the
    // handle below.
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    ASSERT_EQ(ka_p2p_parse(h, &m_params, work.data()), ka_err_none);
    for (uint32_t id : orvex::sim::PsysDescribedGroups())
    {
        const std::vector<uint8_t> bytes = ka_qmz_manifest_build(orvex::sim::PsysGroupDescription(id));
        const auto *m = reinterpret_cast<const ka_qmz_program_group_manifest *>(bytes.data());
        // All 128 possible indices are tried, and an index the group does not have is recognised
        // by the failing count query. A group with gaps in its numbering is thus covered without
        // knowing its kernel count.
        for (uint32_t k = 0; k < 128; ++k)
        {
            // Both arrays are cleared for each kernel, with one place per section kind, so no
            // count carries over from the kernel before.
            uint32_t counts[KA_P2P_N_SECTION_KINDS] = {}, sizes[KA_P2P_N_SECTION_KINDS] = {};
            if (ka_p2p_get_kernel_section_counts(h, id, k, counts) != ka_err_none)
                continue;
            const ka_p2p_fragment_desc fragment{1920, 1080, 0, 0};
            ASSERT_EQ(ka_p2p_get_kernel_payload_desc(h, id, k, 1, &fragment, sizes), ka_err_none);
            // Pairs a manifest terminal type with the place of the same kind in the library's
            // counts and sizes.
            const struct
            {
                uint32_t type, kind;
            } kinds[] = {{KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0},
                         {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, 1},
                         {KA_QMZ_TERMINAL_TYPE_PROGRAM, 2}};
            for (const auto &kind : kinds)
            {
                // The sums run over all terminals of the type, so a kernel whose sections are
                // spread over several terminals is still counted in full.
                uint32_t found = 0, bytes_found = 0;
                for (uint32_t t = 0; t < ka_qmz_manifest_get_terminal_count(m); ++t)
                {
                    const ka_qmz_terminal_manifest *tm = ka_qmz_manifest_get_terminal_manifest(m, t);
                    if (ka_qmz_terminal_manifest_get_type(tm) != kind.type)
                        continue;
                    // Program terminals lay out their sections differently from parameter
                    // terminals, so count and section must be read with the accessors of the same
                    // kind.
                    const bool program = kind.type == KA_QMZ_TERMINAL_TYPE_PROGRAM;
                    const uint32_t n = program ? ka_qmz_program_terminal_manifest_get_section_count(tm)
                                               : ka_qmz_param_terminal_manifest_get_section_count(tm);
                    for (uint32_t s = 0; s < n; ++s)
                    {
                        const ka_qmz_manifest_section *section =
                            program ? ka_qmz_program_terminal_manifest_get_section(tm, s)
                                    : ka_qmz_param_terminal_manifest_get_section(tm, s);
                        if (ka_qmz_manifest_section_get_kernel_id(section) == k)
                        {
                            ++found;
                            bytes_found += ka_qmz_manifest_section_get_memory_size(section);
                        }
                    }
                }
                // Where the library counts no sections of a kind, the manifest may still carry
                // some; they are not compared.
                if (counts[kind.kind] == 0)
                    continue;
                EXPECT_EQ(found, counts[kind.kind]) << "group " << id << " kernel " << k << " kind " << kind.kind;
                // The count must agree exactly but the bytes may exceed the need: sections of 64
                // and 32 bytes give 96, which passes for any library size up to 96.
                EXPECT_GE(bytes_found, sizes[kind.kind]) << "group " << id << " kernel " << k << " kind " << kind.kind;
            }
        }
    }
}

} // namespace

#include "cipf/cipf_buffer.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_cipr_psys.h"
#include "psys/psys_program_control_init.h"

namespace
{

// One 16-byte entry per fragment.
uint32_t init_sections(ka_qmz_process_group *, ka_qmz_terminal *terminal, uint32_t *total)
{
    // The entry looked up is the first one of the first process description. When there is none,
    // the nonzero return reports failure and the total is left alone.
    ka_qmz_program_control_init_entry *entry =
        ka_qmz_program_control_init_get_entry(ka_qmz_program_control_init_get_process_desc(terminal, 0), 0);
    if (!entry)
        return 1;
    // The size stored here, the total and the 16 bytes encode_fragment writes have to agree;
    // changing one means changing all three.
    KA_QMZ_STORE(uint16_t, entry, ka_qmz_program_control_init_entry, size, 16);
    *total = 16;
    return 0;
}
uint32_t encode_fragment(ka_qmz_process_group *, const void *, void *payload, uint16_t fragment)
{
    // Fragment 0 is filled with 0x50 and fragment 1 with 0x51, so a payload byte shows which
    // fragment wrote it.
    std::memset(payload, 0x50 + fragment, 16);
    return 0;
}
uint32_t get_size(ka_qmz_process_group *, uint32_t *size)
{
    *size = 16;
    return 0;
}
ka_err fragment_param(ka_p2p_handle *, ka_p2p_kernel_id, uint32_t, uint32_t, const ka_p2p_fragment_desc *,
                      uint32_t size, void *destination)
{
    // The value 0x11 differs from the 0x50 marks, so the test can tell a kernel's fragment fill
    // from the payload of the program-control encoder.
    std::memset(destination, 0x11, size);
    return ka_err_none;
}

// The program-control encoder of group 187 as the encoders' library would install it.
const ka_qmz_program_control_init_handler kHandlers[] = {{187, 0, init_sections, encode_fragment, get_size},
                                                         {0, 0, nullptr, nullptr, nullptr}};

TEST_F(PgDie, ProgramControlInitPayloadByTheHostAndByTheTrustlet)
{
    // The table is set for the library as a whole, not for one die, so it goes in before the die
    // is made and is taken out again at the end of the test.
    ka_qmz_program_control_init_set_handler_table(kHandlers, 2);
    ServeControlInitFor187();
    die_ptr die = Die(187);
    ASSERT_NE(die, nullptr);
    // Installed on all kernels before the control payload is encoded, because that step calls
    // these fills to write the user parameters.
    for (ka_p2p_kernel_desc &k : die->handle->kernels)
        k.ops.fragment_param = fragment_param;
    const uint8_t index = zeb_pg_die_get_pg_init_terminal_index(die.get());
    // An index below the constant means the added terminal was found; the constant itself stands
    // for a group without one.
    ASSERT_LT(index, ZEB_PG_DIE_NO_PG_INIT);

    // The process group in memory the device allocated and mapped.
    ka_cipr_psys_context *context = ka_cipr_psys_create_context(m_device.Get());
    ASSERT_NE(context, nullptr);
    ka_cipr_buffer *group_buffer =
        ka_cipr_buffer_create(zeb_pg_die_sizeof_process_group(die.get()), KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr);
    // The buffer has to be migrated to the device before its memory is queried, since the process
    // group is to be written through the pointer of the device's mapping.
    ASSERT_EQ(ka_cipr_memory_device_migrate_buffer(ka_cipr_psys_get_memory_device(context), group_buffer), 0);
    ka_cipr_memory memory{};
    ASSERT_EQ(ka_cipr_buffer_get_memory(group_buffer, &memory), 0);
    const zeb_pg_die_buffer pg{memory.cpu_ptr, zeb_pg_die_sizeof_process_group(die.get())};
    ASSERT_EQ(zeb_pg_die_create_process_group(die.get(), &pg), 0);

    std::vector<uint8_t> payload(64, 0);
    const zeb_pg_die_buffer host{payload.data(), 64};
    // A payload with a usable pointer is written directly by the host, so no parameter buffer is
    // needed and null is passed. The byte 0x50 then proves that the handler ran for fragment 0.
    ASSERT_EQ(zeb_pg_die_encode_pg_control(die.get(), index, &pg, &host, nullptr), 0);
    EXPECT_EQ(payload[0], 0x50);
    // The expected size is asked of the library for the same group and one fragment, so the check
    // follows the library if its parameter layout changes.
    EXPECT_EQ(die->terminals[index].user_param_size, [&] {
        uint32_t size = 0;
        ka_p2p_get_user_param_size(die->handle, 187, 1, &size);
        return size;
    }());
    // The user parameters went to the kernels' fragment fills: the first data byte is theirs.
    uint64_t data = 0;
    // The first 8 bytes of the user parameters are an address, copied out bytewise because the
    // block is raw storage. Reading through it must give the 0x11 written by the fragment fills.
    std::memcpy(&data, die->terminals[index].user_param, 8);
    ASSERT_NE(data, 0u);
    EXPECT_EQ(*reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(data)), 0x11);

    // Driver memory: the trustlet fills the payload behind the parameter buffer's platform reference.
    ka_cipr_buffer *payload_buffer = ka_cipr_buffer_create(256, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr);
    ASSERT_EQ(ka_cipr_memory_device_migrate_buffer(ka_cipr_psys_get_memory_device(context), payload_buffer), 0);
    ka_cipf_buffer *parameters = ka_cipf_buffer_create();
    ASSERT_EQ(ka_cipf_buffer_add_reference(parameters, KA_CIPF_REFERENCE_PLATFORM, payload_buffer), 0);
    // A pointer with all bits set and a size of 1 marks the payload as memory the host cannot
    // reach. It is a sign and not an address, so nothing may read or write through it.
    const zeb_pg_die_buffer driver{reinterpret_cast<void *>(~uintptr_t{0}), 1};
    EXPECT_EQ(zeb_pg_die_encode_pg_control(die.get(), index, &pg, &driver, parameters), 0);
    // The device recorded exactly one request, for group 187, so the earlier host encoding did not
    // go to the trustlet.
    EXPECT_EQ(m_device->ControlInitRequests(), std::vector<uint32_t>{187});
    // Any nonzero status from the device must come back as a failure of the encode call, not be
    // dropped.
    m_device->SetControlInitStatus(7);
    EXPECT_NE(zeb_pg_die_encode_pg_control(die.get(), index, &pg, &driver, parameters), 0);
    // Without the platform reference the request cannot be made.
    ka_cipf_buffer *bare = ka_cipf_buffer_create();
    EXPECT_NE(zeb_pg_die_encode_pg_control(die.get(), index, &pg, &driver, bare), 0);
    // Any other terminal has no program-control payload: nothing to do.
    EXPECT_EQ(zeb_pg_die_encode_pg_control(die.get(), 0, &pg, &host, nullptr), 0);

    // The parameter buffers go first, since one of them refers to the payload buffer; the two
    // memory buffers follow, and the context whose memory device they were migrated to goes last.
    ka_cipf_buffer_destroy(bare);
    ka_cipf_buffer_destroy(parameters);
    ka_cipr_buffer_destroy(payload_buffer);
    ka_cipr_buffer_destroy(group_buffer);
    ka_cipr_psys_destroy_context(context);
    // Clears the library-wide table so that later tests do not find this test's handlers.
    ka_qmz_program_control_init_set_handler_table(nullptr, 0);
}

} // namespace

#include "pipe/pg_dump.h"
#include "pipe_test_support.h"

namespace
{

TEST_F(PgDie, ProcessGroupOfTheDeviceIsDumpedWithItsTerminalPayloads)
{
    // The root is set up before the dump so that the file asked for under the fixed path below is
    // found in the temporary directory.
    TempSysRoot root;
    die_ptr die = Die(198);
    ASSERT_NE(die, nullptr);
    give_encoders(die.get());
    std::vector<uint8_t> group(zeb_pg_die_sizeof_process_group(die.get()));
    const zeb_pg_die_buffer pg{group.data(), static_cast<uint32_t>(group.size())};
    ASSERT_EQ(zeb_pg_die_create_process_group(die.get(), &pg), 0);
    // The payloads are stored by terminal index and live until after the dump, because the buffer
    // entries hold their addresses as plain numbers.
    std::vector<std::vector<uint8_t>> payloads(die->terminal_count);
    std::vector<ka_pgd_buffer_entry> buffers;
    for (uint32_t t = 0; t < die->terminal_count; ++t)
    {
        if (die->terminals[t].type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN)
            continue;
        payloads[t].resize(std::max(8u, zeb_pg_die_sizeof_terminal_payload(die.get(), static_cast<uint8_t>(t))));
        const zeb_pg_die_buffer p{payloads[t].data(), static_cast<uint32_t>(payloads[t].size())};
        // Each terminal gets an address of its own: terminal 2 is encoded for 0x10000 + 0x2000 =
        // 0x12000. All of them lie above 0x8000, the address given to the group itself.
        const uint32_t address = 0x10000 + 0x1000 * t;
        ASSERT_EQ(zeb_pg_die_encode_terminal_payload(die.get(), &pg, static_cast<uint8_t>(t), &p, address), 0);
        buffers.push_back(
            {reinterpret_cast<uintptr_t>(payloads[t].data()), address, static_cast<uint32_t>(payloads[t].size())});
    }
    ASSERT_FALSE(buffers.empty());
    const ka_pgd_process_group_desc desc{reinterpret_cast<uintptr_t>(group.data()), 0x8000, buffers.data(),
                                         static_cast<uint16_t>(buffers.size())};
    // The file name is made of the path's last part and the group number, so "pg" and 198 give
    // pg_198.pgd.
    ASSERT_EQ(ka_pgd_dump_process_group("C:/ProgramData/Orvex/Camera/dump/pg", &desc, die->pg_id), KA_PGD_OK);
    std::ifstream file(root.Cache() / "pg_198.pgd");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    // The cached-in terminal's payload follows the group, under the device address it was encoded for.
    char expected[32];
    // The address is printed with eight hex digits and leading zeros; terminal 1 would appear as
    // QMZ_ADDRESS 00011000.
    std::snprintf(expected, sizeof expected, "QMZ_ADDRESS %08x", buffers[0].device_address);
    EXPECT_NE(text.str().find(expected), std::string::npos) << text.str().substr(0, 400);
}

} // namespace

namespace
{

TEST_F(PgDie, TerminalQueriesAndFragmentDescriptors)
{
    ServeControlInitFor187();
    die_ptr die = Die(187);
    ASSERT_NE(die, nullptr);
    const uint8_t init = zeb_pg_die_get_pg_init_terminal_index(die.get());
    EXPECT_TRUE(zeb_pg_die_is_pg_init_terminal(die.get(), init));
    EXPECT_FALSE(zeb_pg_die_is_pg_init_terminal(die.get(), 0));
    // An index past the terminals answers false instead of failing, so callers may ask without
    // checking the count first.
    EXPECT_FALSE(zeb_pg_die_is_pg_init_terminal(die.get(), 40));
    for (uint8_t t = 0; t < die->terminal_count; ++t)
    {
        const uint32_t type = die->terminals[t].type;
        // Program terminals count as inputs, because the group reads them; data-out, cached-out
        // and control-init terminals do not.
        EXPECT_EQ(zeb_pg_die_is_input_terminal(die.get(), t),
                  type == KA_QMZ_TERMINAL_TYPE_DATA_IN || type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN ||
                      type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN || type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
            << int(t);
        uint32_t size = 0;
        // The control-init terminal is the exception: with null as the second argument its size is
        // refused with -32, while the others answer from the die's record.
        if (type != KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
        {
            ASSERT_EQ(zeb_pg_die_get_terminal_payload_size(die.get(), nullptr, t, &size), 0);
            EXPECT_EQ(size, die->terminals[t].payload_size);
        }
        else
            EXPECT_EQ(zeb_pg_die_get_terminal_payload_size(die.get(), nullptr, t, &size), -32);
    }
    uint32_t size = 0;
    // An index past the terminals has its own status here, -64, apart from the -32 for a terminal
    // whose size cannot be given.
    EXPECT_EQ(zeb_pg_die_get_terminal_payload_size(die.get(), nullptr, 40, &size), -64);

    // The data-in terminal carries kernel 40 alone.
    uint32_t index = 99;
    ASSERT_EQ(zeb_pg_die_get_terminal_by_uid(die.get(), 40, &index), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(zeb_pg_die_get_terminal_by_uid(die.get(), 127, &index), -32);
    EXPECT_EQ(index, 0u);

    uint8_t count = 0;
    const ka_p2p_fragment_desc *fragments = nullptr;
    ASSERT_EQ(zeb_pg_die_get_fragmentation(die.get(), &count, &fragments), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fragments[0].width, 1920);
    // The die's own array is set once; a terminal's may be replaced.
    auto *again = new ka_p2p_fragment_desc[1]{{64, 64, 0, 0}};
    // A refused array stays with the caller, which is why the same pointer can be handed to
    // terminal 3 right after. The die's own array must still be the one read before.
    EXPECT_EQ(zeb_pg_die_set_fragment_descriptors(die.get(), 0xFFFFFFFFu, again), -512);
    EXPECT_EQ(die->fragments, fragments);
    EXPECT_EQ(zeb_pg_die_set_fragment_descriptors(die.get(), 3, again), 0);
    EXPECT_EQ(zeb_pg_die_set_fragment_descriptors(die.get(), 3, new ka_p2p_fragment_desc[1]{}), 0);
    EXPECT_NE(zeb_pg_die_get_fragment_descriptors(die.get(), 3), nullptr);
    EXPECT_EQ(zeb_pg_die_get_fragment_descriptors(die.get(), 40), nullptr);
    EXPECT_EQ(zeb_pg_die_set_fragment_descriptors(die.get(), 40, nullptr), -32);

    ka_qmz_kernel_bitmap bitmap{};
    ASSERT_EQ(zeb_psys_die_get_kernel_bitmap(die.get(), &bitmap), 0);
    EXPECT_FALSE(ka_qmz_kernel_bitmap_is_empty(bitmap));
    ka_p2p_decode_cache_output cache{};
    EXPECT_EQ(zeb_pg_die_serialize_decode_cache(die.get(), &cache), 0);
    // With nothing cached the call succeeds and reports a length of 0, so an empty cache is not an
    // error.
    EXPECT_EQ(cache.length, 0u);
}

} // namespace

namespace
{

TEST_F(PgDie, KernelBitmapReplacementResizesTheProcessGroup)
{
    die_ptr die = Die(187);
    ASSERT_NE(die, nullptr);
    const uint32_t full = zeb_pg_die_sizeof_process_group(die.get());
    // Kernels 0 to 4 stay; kernel 40, the data input's, leaves the group.
    ASSERT_EQ(zeb_pg_die_set_kernel_bitmap(die.get(), 0x1Full), 0);
    ka_qmz_kernel_bitmap bitmap{};
    ASSERT_EQ(zeb_psys_die_get_kernel_bitmap(die.get(), &bitmap), 0);
    EXPECT_FALSE(ka_qmz_kernel_bitmap_is_set(bitmap, 40));
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_set(bitmap, 4));
    EXPECT_LE(zeb_pg_die_sizeof_process_group(die.get()), full);
    EXPECT_EQ(zeb_pg_die_dump_info(die.get(), nullptr), 0);
    // Null stands for no buffer and is accepted, whereas a buffer object with neither data nor
    // size is refused.
    const zeb_pg_die_buffer empty{nullptr, 0};
    EXPECT_EQ(zeb_pg_die_dump_info(die.get(), &empty), -32);
    EXPECT_EQ(zeb_pg_die_set_kernel_bitmap(nullptr, 1), -32);
}

} // namespace

namespace
{

using order_list = std::vector<uint8_t>;

std::vector<zeb_pg_die_kernel_order_entry> order_of(const order_list &kernels)
{
    // The whole list starts as 0xFF end marks and the kernels are written over the front, so what
    // follows them ends the list. At most 127 kernels may be given, or no mark would be left.
    std::vector<zeb_pg_die_kernel_order_entry> list(ZEB_PG_DIE_KERNEL_ORDER_SIZE, {0xFF, 0, 0, 0});
    for (size_t i = 0; i < kernels.size(); ++i)
        list[i] = {kernels[i], 1, 4, 0};
    return list;
}

TEST(PgDieScript, KernelListsMergeIntoOneSequence)
{
    struct Case
    {
        const char *name;
        std::vector<order_list> lists;
        // The expected count includes repeats: " 6 5 6" counts as 3 although it names two kernels.
        uint32_t count;
        const char *text;
    };
    const Case cases[] = {
        {"one list keeps its order", {{3, 5, 7}}, 3, " 3 5 7"},
        {"a shared kernel is taken once", {{1, 2, 3}, {2, 4}}, 4, " 1 2 3 4"},
        // Kernel 5 waits behind 6 in the last list, so 6 goes first; the first list's 6 still follows its 5.
        {"a later list's order wins and no kernel is dropped", {{5, 6}, {6, 5}}, 3, " 6 5 6"},
        {"an empty last list leaves the others to merge", {{1, 2}, {}}, 2, " 1 2"},
        {"a last list that ends first leaves the rest", {{1, 2, 3}, {1}}, 3, " 1 2 3"},
        {"empty lists merge nothing", {{}, {}}, 0, ""},
    };
    for (const Case &c : cases)
    {
        std::vector<std::vector<zeb_pg_die_kernel_order_entry>> storage;
        // These are borrowed pointers to the lists in storage, which has to outlive the merge
        // call.
        std::vector<const zeb_pg_die_kernel_order_entry *> lists;
        for (const order_list &l : c.lists)
            storage.push_back(order_of(l));
        for (const auto &l : storage)
            lists.push_back(l.data());
        // The text starts filled, so the case without any kernels shows that the merge clears it
        // and does not append to it.
        std::string text = "stale";
        EXPECT_EQ(zeb_pg_die_merge_kernel_order(lists.data(), static_cast<uint32_t>(lists.size()), text), c.count)
            << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(PgDieScript, SequenceTextStopsAt840Bytes)
{
    order_list a, b;
    // Both lists are filled to the longest length that leaves an end mark, 127 entries. Neighbours
    // differ, and the two lists share no kernel, so nothing can be taken together.
    for (uint32_t i = 0; i < ZEB_PG_DIE_KERNEL_ORDER_SIZE - 1; ++i)
    {
        a.push_back(static_cast<uint8_t>(100 + i % 2));
        b.push_back(static_cast<uint8_t>(102 + i % 2));
    }
    const auto la = order_of(a), lb = order_of(b);
    const zeb_pg_die_kernel_order_entry *lists[] = {la.data(), lb.data()};
    std::string text;
    // The 127 + 127 = 254 entries would need 254 * 4 = 1016 characters, as " 100" takes four. The
    // text is cut at its limit while the count still covers the whole sequence.
    EXPECT_EQ(zeb_pg_die_merge_kernel_order(lists, 2, text), 254u);
    EXPECT_EQ(text.size(), ZEB_PG_DIE_SCRIPT_TEXT_SIZE);
    EXPECT_EQ(text.substr(0, 12), " 100 101 100");
}

TEST(PgDieScript, ScriptOfTheGroupIsLogged)
{
    // The die is put together by hand and held without the destroying deleter, because its kernel
    // lists belong to this test and zeb_pg_die_destroy must not see them.
    auto die = std::make_unique<zeb_pg_die>();
    die->pg_id = 187;
    // The two lists share kernel 2, so they merge to 1 2 3 4, the count of 4 expected in the
    // script. The data terminal has no list and adds nothing.
    auto cached = order_of({1, 2, 3}), program = order_of({2, 4});
    die->terminal_count = 3;
    die->terminals[0].type = KA_QMZ_TERMINAL_TYPE_DATA_IN;
    die->terminals[1] = {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0, 0, 0, nullptr, {}, 0, cached.data(), nullptr};
    die->terminals[2] = {KA_QMZ_TERMINAL_TYPE_PROGRAM, 0, 0, 0, nullptr, {}, 0, program.data(), nullptr};
    LibraryConsole console;
    zeb_pg_die_create_pg_file(die.get());
    const std::string out = console.Take();
    const char *const lines[] = {"FUNC InitProgramGroup",
                                 "    set PG_ID 187",
                                 "    set KERNEL_COUNT 4",
                                 "    set ACC_COUNT 0",
                                 "    set PLATFORM KA_P2P_PLATFORM_ZEB6",
                                 "    struct KernelIdTable \\",
                                 "        int[KERNEL_COUNT] kernels X",
                                 "    setmem KernelIdTable.kernels int 1 2 3 4",
                                 "ENDFUNC"};
    // The search for a line starts where the previous one was found, so the lines must appear in
    // this order and not merely somewhere in the output.
    size_t at = 0;
    for (const char *line : lines)
    {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found;
    }

    // Each terminal now fails for a different reason: the first has a kernel list but the wrong
    // type, the second the right type but no list.
    die->terminals[1].type = KA_QMZ_TERMINAL_TYPE_DATA_OUT;
    die->terminals[2].kernel_order = nullptr;
    zeb_pg_die_create_pg_file(die.get());
    // Taking the text also empties the console, so FUNC from the first script cannot turn up in
    // this second check.
    const std::string none = console.Take();
    EXPECT_NE(none.find("ERROR: zeb_pg_die_create_pg_file: no usable terminals"), std::string::npos) << none;
    EXPECT_EQ(none.find("FUNC"), std::string::npos);
}

TEST(PgDieFragments, TerminalDescriptorsComeFromTheKernelBlockWhenThereIsOne)
{
    auto die = std::make_unique<zeb_pg_die>();
    ka_p2p_fragment_desc own[1] = {{640, 480, 0, 0}};
    die->terminals[2].fragments = own;
    const ka_qmz_kernel_bitmap k7 = ka_qmz_kernel_bitmap_create_single(7);
    // Without a kernel table the terminal's own array is returned whatever the bitmap says; a
    // terminal without one, or an index past the end, gives null.
    EXPECT_EQ(_zeb_pg_die_get_terminal_fragment_desc(die.get(), 2, k7), own);
    EXPECT_EQ(_zeb_pg_die_get_terminal_fragment_desc(die.get(), 3, k7), nullptr);
    EXPECT_EQ(_zeb_pg_die_get_terminal_fragment_desc(die.get(), 40, k7), nullptr);
    EXPECT_EQ(_zeb_pg_die_get_terminal_fragment_desc(nullptr, 2, k7), nullptr);

    auto block = std::make_unique<ka_p2p_fragment_desc_table>();
    block->rows[7][0] = {64, 32, 8, 4};
    die->kernel_fragments = block.get();
    // As soon as the table exists it wins over the terminal's own array, and the single set bit 7
    // picks its row 7.
    EXPECT_EQ(_zeb_pg_die_get_terminal_fragment_desc(die.get(), 2, k7), block->rows[7]);
    // A terminal over two kernels, or none, has no single row to take.
    EXPECT_EQ(_zeb_pg_die_get_terminal_fragment_desc(die.get(), 2, ka_qmz_kernel_bitmap_set(k7, 8)), nullptr);
    EXPECT_EQ(_zeb_pg_die_get_terminal_fragment_desc(die.get(), 2, ka_qmz_kernel_bitmap_clear()), nullptr);
    // Both pointers are borrowed from this test, so they are cleared before the die goes out of
    // scope.
    die->kernel_fragments = nullptr;
    die->terminals[2].fragments = nullptr;
}

TEST(PgDieDump, OnlyAnInputSystemDieWritesAHexFile)
{
    zeb_pg_die psys{};
    psys.is_psys = 1;
    // The missing group and path do not matter here, since a processing-system die returns 0
    // without any dump to make.
    EXPECT_EQ(zeb_pg_die_dump_hexfile(&psys, nullptr, nullptr, nullptr), 0);
    zeb_pg_die isys{};
    // The input-system dump itself refuses a missing group.
    EXPECT_EQ(zeb_pg_die_dump_hexfile(&isys, nullptr, nullptr, "C:/ProgramData/Orvex/Camera/dump/pg"), -32);
    EXPECT_EQ(zeb_pg_die_dump_hexfile(nullptr, nullptr, nullptr, nullptr), -32);
}

} // namespace

namespace
{

// The first data-in and data-out terminals of a die's own process group, with the given frames.
std::pair<ka_qmz_frame_descriptor *, ka_qmz_frame_descriptor *> data_frames(ka_qmz_process_group *group)
{
    // Both stay null when the group has no such terminal. The pointers lead into the group's own
    // memory, so writing through them changes what a later scan reads.
    ka_qmz_frame_descriptor *in = nullptr, *out = nullptr;
    for (uint8_t i = 0; i < ka_qmz_process_group_get_terminal_count(group); ++i)
    {
        // The checks on in and out keep the first terminal of each kind; later ones of the same
        // type do not replace it.
        ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, i);
        const uint32_t type = ka_qmz_terminal_get_type(t);
        if (type == KA_QMZ_TERMINAL_TYPE_DATA_IN && !in)
            in = ka_qmz_data_terminal_get_frame_descriptor(t);
        if (type == KA_QMZ_TERMINAL_TYPE_DATA_OUT && !out)
            out = ka_qmz_data_terminal_get_frame_descriptor(t);
    }
    return {in, out};
}

TEST_F(PgDie, FragmentCutsReadTheFramesOfTheProcessGroup)
{
    die_ptr die = Die(198);
    ASSERT_NE(die, nullptr);
    std::vector<uint8_t> memory(zeb_pg_die_sizeof_process_group(die.get()));
    const zeb_pg_die_buffer pg{memory.data(), static_cast<uint32_t>(memory.size())};
    ASSERT_EQ(zeb_pg_die_create_process_group(die.get(), &pg), 0);
    auto *group = reinterpret_cast<ka_qmz_process_group *>(memory.data());
    auto [in, out] = data_frames(group);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // The values differ from the 1920 x 1080 of the parameters, so the scan can only have got them
    // from the process group.
    in->width = 4000;
    in->height = 3000;
    in->bits_per_pixel = 10;
    out->bits_per_pixel = 16;

    zeb_psys_die_frames frames{};
    ASSERT_EQ(zeb_psys_die_scan_frames(group, &frames), 0);
    EXPECT_TRUE(frames.present);
    EXPECT_EQ(frames.input_width, 4000u);
    EXPECT_EQ(frames.input_height, 3000u);
    EXPECT_EQ(frames.input_bpp, 10);
    EXPECT_EQ(frames.output_bpp, 16);
    // No group is not an error: the status is 0, and the present flag has to be cleared even
    // though the struct still holds the last scan.
    ASSERT_EQ(zeb_psys_die_scan_frames(nullptr, &frames), 0);
    EXPECT_FALSE(frames.present);

    // The pre-GDC cut of an earlier platform takes the input frame's size from the group.
    p2p_handle_ptr older(3);
    ka_p2p_fragment_desc *fin = nullptr, *fout = nullptr;
    uint8_t in_count = 0, out_count = 0;
    ka_p2p_fragment_desc_table *block = nullptr;
    ASSERT_EQ(zeb_psys_die_get_fragment_descriptors(older, 122, 2, group, nullptr, &fin, &in_count, &fout, &out_count,
                                                    &block),
              0);
    // The counts are numbers of arrays, one for the input and one for the output; each array holds
    // the two fragments asked for, which is why fout[1] can be read.
    EXPECT_EQ(in_count, 1);
    EXPECT_EQ(out_count, 1);
    EXPECT_EQ(fout[1].x, 2048);
    EXPECT_EQ(fin[0].height, 3000);
    // The arrays come from new[] and belong to the caller after a successful call.
    delete[] fin;
    delete[] fout;

    // The per-kernel cut runs with the group's bit depths, and without a group at all.
    for (ka_qmz_process_group *g : {group, static_cast<ka_qmz_process_group *>(nullptr)})
    {
        ASSERT_EQ(zeb_psys_die_get_fragment_descriptors(die->handle, 198, 2, g, nullptr, &fin, &in_count, &fout,
                                                        &out_count, &block),
                  0);
        ASSERT_NE(block, nullptr);
        // The table is the caller's to delete. It is set back to null so that the next pass shows
        // whether its own call returned one.
        delete block;
        block = nullptr;
    }

    // A die made without caller fragments cuts its frame through the given process group.
    const ka_qmz_kernel_bitmap all = ka_qmz_kernel_bitmap_complement(ka_qmz_kernel_bitmap_clear());
    die_ptr cut(_zeb_pg_die_init(m_device.Get(), &m_params, 198 << 16, 2, nullptr, &all, nullptr, group));
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut->kernel_fragments, nullptr);
    EXPECT_GT(zeb_pg_die_sizeof_process_group(cut.get()), 0u);

    // Without its data-out terminal the group has no frame pair: pre-GDC refuses, per-kernel uses 0, 0.
    for (uint8_t i = 0; i < ka_qmz_process_group_get_terminal_count(group); ++i)
    {
        // Changing the type in place hides the output from the scan while the terminal count and
        // the memory layout stay as they were.
        ka_qmz_terminal *t = ka_qmz_process_group_get_terminal(group, i);
        if (ka_qmz_terminal_get_type(t) == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
            ka_qmz_terminal_set_type(t, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT);
    }
    ASSERT_EQ(zeb_psys_die_scan_frames(group, &frames), 0);
    // The data-in terminal is still there with its 4000 x 3000 frame, but the flag needs both
    // ends, so one frame alone reads as none.
    EXPECT_FALSE(frames.present);
    EXPECT_EQ(zeb_psys_die_get_fragment_descriptors(older, 122, 2, group, nullptr, &fin, &in_count, &fout, &out_count,
                                                    &block),
              -16);
}

} // namespace
