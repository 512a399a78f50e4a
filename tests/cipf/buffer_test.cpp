/*
 * Exercises the cipf buffer through its C functions: the reference table, payload allocation and
 * copying, the link to a stage and terminal, and the different things a payload can stand for.
 * Failures are expected as negated ka_err values, and many are also matched against the logged
 * text, for which a LogCapture is set up before the call. Tests that need a terminal build a stage
 * first and create the terminal on it. The payload tag and the terminal reference steer most
 * results, so the tests set one or the other and then query the same buffer again.
 */
#include <algorithm>
#include <cstring>

#include "cipf/cipf_stage.h"
#include "cipf/terminal_base.h"
#include "cipf_test_support.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"

namespace
{
// Indexed by the reference value itself. The tests pass the small integers 1 to 6 as pointers,
// which are counted here and not dereferenced.
int g_reference_destroyed[8];
void DestroyReference(void *value)
{
    ++g_reference_destroyed[reinterpret_cast<uintptr_t>(value)];
}

// A stage with one parameter-input terminal, the usual owner of the buffers below.
class BufferFixture : public testing::Test
{
  protected:
    // A failed assertion here keeps the test body from running, so the tests can use the terminal
    // without checking it again.
    void SetUp() override
    {
        stage.reset(ka_cipf_stage_create());
        stage->uid = FourCC("STGA");
        terminal = terminal_base_create(stage.get(), FourCC("TRMA"), KA_CIPF_TERMINAL_TYPE_PARAM_IN);
        ASSERT_NE(terminal, nullptr);
    }
    StagePtr stage;
    // A plain pointer next to the owning stage handle; no test frees it.
    ka_cipf_terminal *terminal = nullptr;
};
} // namespace

// Follows one buffer from its first five references through growth, refusal and removal to
// destruction, where the counters show which operations ran.
TEST(CipfBuffer, ReferencesGrowAndKeepTheirOperations)
{
    BufferPtr buffer(ka_cipf_buffer_create());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->reference_capacity, 5u);
    // The counters are global, so a repeated run in the same process would otherwise start from
    // old counts.
    std::memset(g_reference_destroyed, 0, sizeof(g_reference_destroyed));
    // Adding i to the code relies on FourCC keeping its last character in the lowest byte, so that
    // REF0 + 3 equals REF3. The later queries mix both spellings.
    for (uintptr_t i = 1; i <= 5; ++i)
        ASSERT_EQ(ka_cipf_buffer_add_reference_with_ops(buffer.get(), FourCC("REF0") + i, reinterpret_cast<void *>(i),
                                                        DestroyReference),
                  0);
    // The sixth reference exceeds the initial capacity of 5 and doubles it to 10.
    ASSERT_EQ(ka_cipf_buffer_add_reference_with_ops(buffer.get(), FourCC("REF6"), reinterpret_cast<void *>(6),
                                                    DestroyReference),
              0);
    EXPECT_EQ(buffer->reference_capacity, 10u);
    // Querying all six after the growth shows that the first five entries were carried over with
    // their values.
    for (uintptr_t i = 1; i <= 6; ++i)
    {
        void *value = nullptr;
        EXPECT_EQ(ka_cipf_buffer_query_reference(buffer.get(), FourCC("REF0") + i, &value), 0);
        EXPECT_EQ(value, reinterpret_cast<void *>(i));
    }
    void *value = nullptr;
    // An unknown uid and a uid of 0 fail differently: the first is unsupported, the second a bad
    // argument.
    EXPECT_EQ(ka_cipf_buffer_query_reference(buffer.get(), FourCC("NONE"), &value), -ka_err_unsupported);
    EXPECT_EQ(ka_cipf_buffer_query_reference(buffer.get(), 0, &value), -ka_err_argument);

    LogCapture log;
    // The slot already has an operation, so a second one is refused even though uid and value are
    // the same.
    EXPECT_EQ(ka_cipf_buffer_add_reference_with_ops(buffer.get(), FourCC("REF6"), reinterpret_cast<void *>(6),
                                                    DestroyReference),
              -ka_err_argument);
    EXPECT_TRUE(log.Contains("destroy operation already set!"));
    // Null frees an existing slot (its operation does not run), and is refused for an absent uid.
    EXPECT_EQ(ka_cipf_buffer_add_reference(buffer.get(), FourCC("REF3"), nullptr), 0);
    EXPECT_EQ(ka_cipf_buffer_query_reference(buffer.get(), FourCC("REF3"), &value), -ka_err_unsupported);
    EXPECT_EQ(ka_cipf_buffer_add_reference(buffer.get(), FourCC("REF3"), nullptr), -ka_err_argument);
    EXPECT_TRUE(log.Contains("NULL reference only allowed for zeroing, UID not found"));
    // Null is refused for an absent uid in the variant with an operation too.
    EXPECT_EQ(ka_cipf_buffer_add_reference_with_ops(buffer.get(), FourCC("REF7"), nullptr, DestroyReference),
              -ka_err_argument);

    buffer.reset();
    // Destroying the buffer runs the operation of each reference still held. Reference 3 was freed
    // before and stays at 0, and the refused second add of 6 leaves its count at 1.
    EXPECT_EQ(g_reference_destroyed[1], 1);
    EXPECT_EQ(g_reference_destroyed[3], 0);
    EXPECT_EQ(g_reference_destroyed[6], 1);
}

// Covers who owns the payload and what that means for a copy: owned memory is duplicated, foreign
// memory is refused, and a bare size is carried over.
TEST(CipfBuffer, PayloadsAndCopies)
{
    BufferPtr buffer(ka_cipf_buffer_create());
    uint8_t borrowed = 0;
    EXPECT_EQ(ka_cipf_buffer_is_reference_payload(buffer.get(), &borrowed), 0);
    // A fresh buffer reports a reference payload, because it has allocated nothing of its own; the
    // answer turns to 0 after the allocation.
    EXPECT_EQ(borrowed, 1);
    EXPECT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), 0), -ka_err_argument);
    ASSERT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), 256), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->payload) % ka_cipr_get_page_size(), 0u);
    // Zero-filled, so that an owner that needs a zeroed payload (the HAL's parameter buffer) writes none of it.
    const auto *bytes = static_cast<const uint8_t *>(buffer->payload);
    EXPECT_EQ(std::count(bytes, bytes + 256, 0), 256);
    EXPECT_EQ(ka_cipf_buffer_is_reference_payload(buffer.get(), &borrowed), 0);
    EXPECT_EQ(borrowed, 0);
    LogCapture log;
    // A second allocation must fail instead of replacing the first block, which is still the one
    // filled below.
    EXPECT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), 256), -ka_err_argument);
    EXPECT_TRUE(log.Contains("payload already set!"));
    // A pattern other than zero is needed, since a new payload is zero-filled and an uncopied one
    // would look the same. Checking byte 255 of the copy shows that the full 256 bytes were taken.
    std::memset(buffer->payload, 0x3C, 256);
    buffer->payload_tag = FourCC("DATA");

    // A copy needs the source's association.
    EXPECT_EQ(ka_cipf_buffer_create_copy(buffer.get()), nullptr);
    // The association uses uids alone; no stage or terminal object has to exist for it.
    ASSERT_EQ(ka_cipf_buffer_set_association(buffer.get(), {FourCC("STGA"), FourCC("TRMA"), 0}), 0);
    BufferPtr copy(ka_cipf_buffer_create_copy(buffer.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->payload, buffer->payload);
    EXPECT_EQ(copy->payload_tag, FourCC("DATA"));
    EXPECT_EQ(static_cast<uint8_t *>(copy->payload)[255], 0x3C);
    EXPECT_EQ(ka_cipf_buffer_get_association_uid(copy.get()), FourCC("TRMA"));

    uint8_t foreign[32] = {};
    BufferPtr wrapped(ka_cipf_buffer_create_from_payload({FourCC("DATA"), sizeof(foreign), foreign}));
    // With the association set, the refusal below can come only from the foreign payload, not from
    // a missing association.
    ka_cipf_buffer_set_association(wrapped.get(), {1, 2, 0});
    EXPECT_EQ(ka_cipf_buffer_create_copy(wrapped.get()), nullptr);
    EXPECT_TRUE(log.Contains("not taking copy of reference!"));

    // A requirement template has a size but no memory: the copy takes the size alone.
    BufferPtr requirement(ka_cipf_buffer_create());
    requirement->payload_size = 64;
    ka_cipf_buffer_set_association(requirement.get(), {1, 2, 0});
    BufferPtr sized(ka_cipf_buffer_create_copy(requirement.get()));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->payload_size, 64u);
    EXPECT_EQ(sized->payload, nullptr);
}

// A buffer can be linked by a terminal reference or by a pair of uids. This walks from no link,
// through the terminal, to uids that replace it.
TEST_F(BufferFixture, AssociationAndTerminalReference)
{
    BufferPtr buffer(ka_cipf_buffer_create());
    ka_cipf_association association{};
    EXPECT_EQ(ka_cipf_buffer_get_association(buffer.get(), &association), -ka_err_unsupported);
    EXPECT_EQ(ka_cipf_buffer_get_association_uid(buffer.get()), 0u);
    uint32_t type = 0;
    LogCapture log;
    EXPECT_EQ(ka_cipf_buffer_get_terminal_type(buffer.get(), &type), -ka_err_unsupported);
    EXPECT_EQ(ka_cipf_buffer_get_stage(buffer.get()), nullptr);
    EXPECT_TRUE(log.Contains("not associated!"));

    // The reference alone is enough: stage, terminal type and both uids are then answered from the
    // terminal, without a call to set_association.
    ASSERT_EQ(ka_cipf_buffer_add_reference(buffer.get(), KA_CIPF_REFERENCE_TERMINAL, terminal), 0);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(buffer.get()), terminal);
    EXPECT_EQ(ka_cipf_buffer_get_stage(buffer.get()), stage.get());
    EXPECT_EQ(ka_cipf_buffer_get_terminal_type(buffer.get(), &type), 0);
    EXPECT_EQ(type, KA_CIPF_TERMINAL_TYPE_PARAM_IN);
    EXPECT_EQ(ka_cipf_buffer_get_association(buffer.get(), &association), 0);
    EXPECT_EQ(association.stage_uid, FourCC("STGA"));
    EXPECT_EQ(association.terminal_uid, FourCC("TRMA"));

    BufferPtr replica(ka_cipf_buffer_create());
    // Replication passes on the terminal itself and not only its uids. It works once per target,
    // so the second call is refused.
    EXPECT_EQ(ka_cipf_buffer_replicate_association(replica.get(), buffer.get()), 0);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(replica.get()), terminal);
    EXPECT_EQ(ka_cipf_buffer_replicate_association(replica.get(), buffer.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("given buffer already associated"));

    // A stage uid of 0 makes the pair invalid, whatever the terminal uid is.
    EXPECT_EQ(ka_cipf_buffer_set_association(buffer.get(), {0, 5, 0}), -ka_err_argument);
    EXPECT_TRUE(log.Contains("invalid association!"));
    ASSERT_EQ(ka_cipf_buffer_set_association(buffer.get(), {FourCC("OTHR"), FourCC("TOTH"), 0}), 0);
    // Setting other uids drops the terminal reference; otherwise the buffer would name one
    // terminal and point to another.
    EXPECT_EQ(ka_cipf_buffer_get_terminal(buffer.get()), nullptr);
    EXPECT_EQ(ka_cipf_buffer_get_association(buffer.get(), &association), 0);
    EXPECT_EQ(association.stage_uid, FourCC("OTHR"));
    EXPECT_EQ(association.terminal_uid, FourCC("TOTH"));

    BufferPtr by_uids(ka_cipf_buffer_create());
    // With the terminal gone, replication falls back to the uids.
    EXPECT_EQ(ka_cipf_buffer_replicate_association(by_uids.get(), buffer.get()), 0);
    EXPECT_EQ(ka_cipf_buffer_get_association_uid(by_uids.get()), FourCC("TOTH"));
}

// With the frame tag the payload is a ka_cipf_frame that describes planes held elsewhere, so size
// and access are answered from the planes and not from the payload's own size.
TEST(CipfBuffer, FramesAndTheirPlanes)
{
    BufferPtr frame(ka_cipf_buffer_create());
    frame->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    uint32_t size = 0;
    LogCapture log;
    // The tag alone is not enough: until the frame record is allocated there is no plane table to
    // read.
    EXPECT_EQ(ka_cipf_buffer_get_frame_ref(frame.get()), nullptr);
    EXPECT_EQ(ka_cipf_buffer_get_payload_size(frame.get(), &size), -ka_err_not_found);
    EXPECT_TRUE(log.Contains("frame buffer remains not allocated!"));

    ASSERT_EQ(ka_cipf_buffer_allocate_payload(frame.get(), sizeof(ka_cipf_frame)), 0);
    std::memset(frame->payload, 0, sizeof(ka_cipf_frame));
    ka_cipf_frame *planes = ka_cipf_buffer_get_frame_ref(frame.get());
    ASSERT_NE(planes, nullptr);
    // An empty frame has a valid size of 0 but nothing to point to, so the size query succeeds and
    // the access fails.
    EXPECT_EQ(ka_cipf_buffer_get_payload_size(frame.get(), &size), 0);
    EXPECT_EQ(size, 0u);
    ka_cipf_payload_section section{};
    EXPECT_EQ(ka_cipf_buffer_access_payload(frame.get(), &section), -ka_err_not_found);

    uint8_t luma[64] = {}, chroma[32] = {};
    planes->plane_count = 2;
    planes->planes[0] = {FourCC("LUMA"), sizeof(luma), luma};
    planes->planes[1] = {FourCC("CHRO"), sizeof(chroma), chroma};
    EXPECT_EQ(ka_cipf_buffer_get_payload_size(frame.get(), &size), 0);
    // The sum of both planes, 64 + 32. The single access below still succeeds, but it returns the
    // first plane and logs that there are more.
    EXPECT_EQ(size, 96u);
    EXPECT_EQ(ka_cipf_buffer_access_payload(frame.get(), &section), 0);
    EXPECT_EQ(section.pointer, luma);
    EXPECT_TRUE(log.Contains("retrieving access via singular function to multiplane buffer"));

    // The plane count comes from backends and the HAL; past the table it is refused, not followed.
    planes->plane_count = 7;
    EXPECT_EQ(ka_cipf_buffer_get_payload_size(frame.get(), &size), -ka_err_argument);
    EXPECT_EQ(ka_cipf_buffer_access_payload(frame.get(), &section), -ka_err_argument);
    EXPECT_TRUE(log.Contains("plane count 7 exceeds 6"));

    BufferPtr plain(ka_cipf_buffer_create());
    // Without the frame tag and without a payload there is no frame to hand out.
    EXPECT_EQ(ka_cipf_buffer_get_frame_ref(plain.get()), nullptr);
}

// With the platform tag the payload pointer is a ka_cipr_buffer object, and access has to resolve
// it to the memory behind it.
TEST(CipfBuffer, PlatformMemoryBehindThePayload)
{
    ka_cipr_buffer *platform = ka_cipr_buffer_create(128, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr);
    ASSERT_NE(platform, nullptr);
    BufferPtr buffer(ka_cipf_buffer_create_from_payload({KA_CIPF_BUFFER_TAG_PLATFORM, 128, platform}));
    ka_cipf_payload_section section{};
    ASSERT_EQ(ka_cipf_buffer_access_payload(buffer.get(), &section), 0);
    ka_cipr_memory memory{};
    ASSERT_EQ(ka_cipr_buffer_get_memory(platform, &memory), 0);
    EXPECT_EQ(section.tag, 0u);
    EXPECT_EQ(section.size, 128u);
    // The section points to the CPU address of the platform memory, not to the object that was
    // passed in as payload.
    EXPECT_EQ(section.pointer, memory.cpu_ptr);

    // A stated size of 128 does not help when the object is null; the access is refused.
    BufferPtr empty(ka_cipf_buffer_create_from_payload({KA_CIPF_BUFFER_TAG_PLATFORM, 128, nullptr}));
    EXPECT_EQ(ka_cipf_buffer_access_payload(empty.get(), &section), -ka_err_argument);
    // The wrapper goes first because it refers to the platform buffer, which the test still owns
    // and destroys itself.
    buffer.reset();
    ka_cipr_buffer_destroy(platform);
}

// A section is an offset and a size registered on the terminal. The buffer finds it through its
// terminal reference and applies it to its own payload.
TEST_F(BufferFixture, OffsetSectionsResolveInsideThePayload)
{
    // The section covers bytes 100 to 115. A payload of 116 bytes is the smallest that holds it,
    // and 112 cuts off the last four bytes, which the first two cases test.
    ASSERT_EQ(terminal_base_add_buffer_section(terminal, FourCC("SEC1"), 100, 16), 0);
    ka_cipf_property *plain = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(terminal_base_add_property(terminal, FourCC("PLN1"), plain), 0);
    ka_cipf_property *other = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    // In contrast to SEC1, this descriptor property is registered without an offset, so it fails
    // with a message of its own.
    ASSERT_EQ(terminal_base_add_buffer_descriptor_property(terminal, FourCC("NOFS"), other), 0);

    struct Case
    {
        uint32_t payload_size;
        uint32_t property;
        int32_t status;
        // Null for the case that succeeds, where no message is checked.
        const char *message;
    } cases[] = {
        {112, FourCC("SEC1"), -ka_err_not_found, "Offset property exceeds buffer payload size"},
        {116, FourCC("SEC1"), 0, nullptr},
        {116, FourCC("MISS"), -ka_err_argument, "no such property!"},
        {116, FourCC("PLN1"), -ka_err_argument, "property not associated to any accessible data!"},
        {116, FourCC("NOFS"), -ka_err_argument, "property cannot be referenced via buffer"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.payload_size);
        BufferPtr buffer(ka_cipf_buffer_create());
        ASSERT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), c.payload_size), 0);
        ka_cipf_payload_section section{};
        // Without a terminal the lookup has no properties to search, so each case first fails the
        // same way.
        EXPECT_EQ(ka_cipf_buffer_get_payload_section_ref(buffer.get(), c.property, &section), -ka_err_not_found);
        ASSERT_EQ(ka_cipf_buffer_add_reference(buffer.get(), KA_CIPF_REFERENCE_TERMINAL, terminal), 0);
        // Created after the call without a terminal, so that its messages cannot satisfy the check
        // below.
        LogCapture log;
        EXPECT_EQ(ka_cipf_buffer_get_payload_section_ref(buffer.get(), c.property, &section), c.status);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
        }
        if (c.status == 0)
        {
            EXPECT_EQ(section.pointer, static_cast<uint8_t *>(buffer->payload) + 100);
            EXPECT_EQ(section.size, 16u);
            EXPECT_EQ(section.tag, FourCC("SEC1"));
        }
    }

    // A requirement buffer has a size but no memory to point into.
    BufferPtr requirement(ka_cipf_buffer_create());
    // 200 bytes would be enough for the section, so the failure comes from the missing memory and
    // not from the size.
    requirement->payload_size = 200;
    ka_cipf_buffer_add_reference(requirement.get(), KA_CIPF_REFERENCE_TERMINAL, terminal);
    ka_cipf_payload_section section{};
    EXPECT_EQ(ka_cipf_buffer_get_payload_section_ref(requirement.get(), FourCC("SEC1"), &section), -ka_err_not_found);
}

// A frame format can come from the associated terminal or from a payload that is itself a format
// record; both ways are read through the same call.
TEST(CipfBuffer, FrameFormats)
{
    StagePtr stage(ka_cipf_stage_create());
    ka_cipf_terminal *terminal = terminal_base_create(stage.get(), FourCC("OUT0"), KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
    const ka_cipf_frame_format format{1920, 1080, FourCC("NV12"), 1920, 12};
    ASSERT_EQ(ka_cipf_terminal_set_format(terminal, &format), 0);

    BufferPtr buffer(ka_cipf_buffer_create());
    ka_cipf_frame_format read{};
    LogCapture log;
    // Neither source is present yet, so the call fails and logs the missing association.
    EXPECT_EQ(ka_cipf_buffer_get_frame_format(buffer.get(), &read), -ka_err_argument);
    EXPECT_TRUE(log.Contains("not associated!"));
    ka_cipf_buffer_add_reference(buffer.get(), KA_CIPF_REFERENCE_TERMINAL, terminal);
    EXPECT_EQ(ka_cipf_buffer_get_frame_format(buffer.get(), &read), 0);
    EXPECT_EQ(read.width, 1920u);
    EXPECT_EQ(read.fourcc, FourCC("NV12"));

    ka_cipf_frame_format record{640, 480, FourCC("YUY2"), 1280, 16};
    // The carrier borrows the record on the stack. The record is declared first and so outlives
    // the carrier.
    BufferPtr carrier(ka_cipf_buffer_create_from_payload({KA_CIPF_BUFFER_TAG_FORMAT, sizeof(record), &record}));
    EXPECT_EQ(ka_cipf_buffer_get_frame_format(carrier.get(), &read), 0);
    EXPECT_EQ(read.height, 480u);
    // The pointer is the same, but the stated 8 bytes are less than a whole format record. The
    // size has to be tested before the record is read.
    BufferPtr short_record(ka_cipf_buffer_create_from_payload({KA_CIPF_BUFFER_TAG_FORMAT, 8, &record}));
    EXPECT_EQ(ka_cipf_buffer_get_frame_format(short_record.get(), &read), -ka_err_argument);
}
