// The fixed output images: every kernel's setters over a guarded, pattern-filled record, the set-all walks over a
// laid-out context, the build-time checks of the image table, and values the images must hold.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// In bytes, on each side of the payload. Being a multiple of 4, it leaves the payload on the same
// word alignment as the start of the buffer.
constexpr uint32_t kGuard = 64;

// One record's payload between guard bytes, all filled with a pattern first.
struct GuardedPayload
{
    // Both initialisers read the parameter size, not the member of that name. This matters because
    // bytes is declared first and so is built before the member has a value.
    GuardedPayload(uint32_t size, uint8_t pattern) : bytes(size + 2 * kGuard, pattern), size(size)
    {
    }
    uint8_t *payload()
    {
        return bytes.data() + kGuard;
    }
    int32_t word(uint32_t offset) const
    {
        // The offset is in bytes. Copying with memcpy reads the word out of a byte buffer without
        // an aliasing or alignment problem.
        int32_t w;
        std::memcpy(&w, bytes.data() + kGuard + offset, 4);
        return w;
    }
    bool guards_hold(uint8_t pattern) const
    {
        for (uint32_t i = 0; i < kGuard; ++i)
        {
            // For a payload of 8 bytes this looks at bytes 0 to 63 and 72 to 135. A stray write of
            // the pattern's own value would go unseen, which is one reason to run a setter over
            // two different patterns.
            if (bytes[i] != pattern || bytes[kGuard + size + i] != pattern)
            {
                return false;
            }
        }
        return true;
    }
    std::vector<uint8_t> bytes;
    uint32_t size;
};

// Whether payload byte b lies in a range of the list.
bool in_ranges(const ka_pal_byte_range *ranges, uint32_t count, uint32_t b)
{
    for (uint32_t r = 0; r < count; ++r)
    {
        // Both ends belong to the range: {0, 3} is the first word. With a count of 0 the pointer
        // is not read, so an image without ranges may pass null.
        if (b >= ranges[r].first && b <= ranges[r].last)
        {
            return true;
        }
    }
    return false;
}

std::vector<uint32_t> EveryKernel()
{
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < ka_pal_kernel_count; ++k)
    {
        // The values are row indexes of the registry, so a new kernel row joins the parameterised
        // tests below without a change here.
        out.push_back(k);
    }
    return out;
}

class KernelImages : public ::testing::TestWithParam<uint32_t>
{
  protected:
    uint32_t kernel() const
    {
        return GetParam();
    }
    const ka_pal_kernel_images &images() const
    {
        return *ka_pal_get_kernel_images(GetParam());
    }
};

TEST_P(KernelImages, DefaultSetterWritesThePayloadButItsTailAndNothingElse)
{
    const ka_pal_kernel_images &im = images();
    ASSERT_NE(im.defaults, nullptr);
    const uint32_t size = im.payload_size;
    const uint32_t tail = im.defaults->not_written;
    // Two patterns with no bit in common show which bytes are written: a byte the setter skipped
    // would still be 0xA5 in one payload and 0x5A in the other, and the memcmp over the written
    // part would fail.
    GuardedPayload a(size, 0xA5), b(size, 0x5A);
    ka_pal_set_output_defaults(kernel(), a.payload());
    ka_pal_set_output_defaults(kernel(), b.payload());
    EXPECT_TRUE(a.guards_hold(0xA5));
    EXPECT_TRUE(b.guards_hold(0x5A));
    // What the setter writes does not depend on what the payload held; the not-written tail keeps it.
    EXPECT_EQ(std::memcmp(a.payload(), b.payload(), size - tail), 0);
    for (uint32_t i = size - tail; i < size; ++i)
    {
        ASSERT_EQ(a.payload()[i], 0xA5) << i;
    }
    // Applied twice it gives the same image as once.
    std::vector<uint8_t> once(a.bytes);
    ka_pal_set_output_defaults(kernel(), a.payload());
    EXPECT_EQ(once, a.bytes);
}

TEST_P(KernelImages, DisabledSetterChangesOnlyItsRanges)
{
    const ka_pal_kernel_images &im = images();
    ASSERT_NE(im.disabled, nullptr);
    const uint32_t size = im.payload_size;
    GuardedPayload a(size, 0xA5), b(size, 0x5A);
    ka_pal_set_output_disabled(kernel(), a.payload());
    ka_pal_set_output_disabled(kernel(), b.payload());
    EXPECT_TRUE(a.guards_hold(0xA5));
    for (uint32_t i = 0; i < size; ++i)
    {
        // Bytes may be written for two reasons: the setter's own ranges, or ranges it fills with
        // what the default image holds there. A byte in either list must come out the same over
        // both patterns, and any other byte must keep the 0xA5.
        const bool written = in_ranges(im.disabled->writes, im.disabled->write_count, i) ||
                             in_ranges(im.disabled->as_defaults, im.disabled->as_defaults_count, i);
        if (written)
        {
            ASSERT_EQ(a.payload()[i], b.payload()[i]) << i;
        }
        else
        {
            ASSERT_EQ(a.payload()[i], 0xA5) << i;
        }
    }
}

TEST_P(KernelImages, DefaultThenDisabledKeepsTheDefaultsOutsideTheDisabledRanges)
{
    const ka_pal_kernel_images &im = images();
    const uint32_t size = im.payload_size;
    // Both start from the same pattern, so bytes of the default's not-written tail are equal too
    // unless the disabled setter touches them.
    GuardedPayload defaults(size, 0xA5), both(size, 0xA5);
    ka_pal_set_output_defaults(kernel(), defaults.payload());
    ka_pal_set_output_defaults(kernel(), both.payload());
    ka_pal_set_output_disabled(kernel(), both.payload());
    // For a kernel marked this way the entire buffers must match, guards included, and the range
    // lists are not consulted.
    if (ka_pal_disabled_setter_is_empty(im.mark))
    {
        EXPECT_EQ(defaults.bytes, both.bytes);
        return;
    }
    for (uint32_t i = 0; i < size; ++i)
    {
        // Only the writes list excuses a difference. A byte that is listed in as_defaults alone is
        // still compared, because copying the default image over itself must change nothing.
        if (!in_ranges(im.disabled->writes, im.disabled->write_count, i))
        {
            ASSERT_EQ(both.payload()[i], defaults.payload()[i]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, KernelImages, ::testing::ValuesIn(EveryKernel()),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             // The kernel's name becomes part of the test's name, so it has to be
                             // unique and made of letters, digits and underscores, as gtest
                             // demands.
                             return std::string(ka_pal_kernel_rows[info.param].name);
                         });

TEST(FixedImages, EmptyDisabledSettersChangeNothing)
{
    uint32_t empty = 0, slots = 0;
    for (uint32_t k = 0; k < ka_pal_kernel_count; ++k)
    {
        const ka_pal_kernel_images &im = *ka_pal_get_kernel_images(k);
        if (!ka_pal_disabled_setter_is_empty(im.mark))
        {
            continue;
        }
        ++empty;
        // A kernel can have several instances, each with its own record slot, so the number of
        // slots is the sum of the instance counts, not the number of kernels.
        slots += ka_pal_kernel_rows[k].instance_count;
        GuardedPayload p(im.payload_size, 0xA5);
        const std::vector<uint8_t> before(p.bytes);
        ka_pal_set_output_disabled(k, p.payload());
        EXPECT_EQ(before, p.bytes) << ka_pal_kernel_rows[k].name;
    }
    EXPECT_EQ(empty, 17u);
    // The 112 slots come back in SlotsWithoutPayloadArePassedOverAndCounted, where the disabled
    // walk leaves them out of its count. If a kernel gains or loses the empty mark, both places
    // must change together.
    EXPECT_EQ(slots, 112u);
}

TEST(FixedImages, NullPayloadsAndRowsOutsideTheRegistryWriteNothing)
{
    for (uint32_t k = 0; k < ka_pal_kernel_count; ++k)
    {
        ka_pal_set_output_defaults(k, nullptr);
        ka_pal_set_output_disabled(k, nullptr);
    }
    ka_pal_set_output_defaults_sc_iefd_v2(nullptr); // its compute reaches the setter without testing the payload
    ka_pal_set_output_disabled_sc_iefd_v2(nullptr);
    uint8_t byte = 0xA5;
    // The first row behind the table, the one after it, and the largest index, which is also what
    // -1 becomes when cast to uint32_t.
    for (uint32_t k : {ka_pal_kernel_count, ka_pal_kernel_count + 1, 0xFFFFFFFFu})
    {
        ka_pal_set_output_defaults(k, &byte);
        ka_pal_set_output_disabled(k, &byte);
    }
    EXPECT_EQ(byte, 0xA5);
    EXPECT_EQ(ka_pal_get_kernel_images(ka_pal_kernel_count - 1)->payload_size, 1952u); // xnr_dss, the last row
    // The lookup answers null for a row outside the registry, so code that dereferences its result
    // must have a valid index.
    EXPECT_EQ(ka_pal_get_kernel_images(ka_pal_kernel_count), nullptr);
}

TEST(FixedImages, GeneratedSettersAreTheTableRows)
{
    // Both payloads start as zeros, so the word that plexa's setter does not write is equal in the
    // two and the buffers can be compared whole.
    GuardedPayload a(65576, 0), b(65576, 0);
    ka_pal_set_output_defaults_plexa(a.payload());
    ka_pal_set_output_defaults(static_cast<uint32_t>(ka_pal_kernel_index("plexa")), b.payload());
    EXPECT_EQ(a.bytes, b.bytes);
    // 2208 bytes is the acm_1_1 payload. Its disabled setter puts 1 in the first word and leaves
    // the byte right behind it at the pattern.
    GuardedPayload c(2208, 0xA5);
    ka_pal_set_output_disabled_acm_1_1(c.payload());
    EXPECT_EQ(c.word(0), 1);
    EXPECT_EQ(c.payload()[4], 0xA5);
}

// ---------------------------------------------------------------- the set-all walks

class SetAll : public ::testing::Test
{
  protected:
    static constexpr uint8_t kPattern = 0xA5;

    void SetUp() override
    {
        context_ = std::make_unique<ka_pal_context>();
        // Null slot pointers mean that no record has been laid out. The walks pass such slots
        // over, and a test that skips LayOut() relies on starting from this state.
        std::memset(context_->output_ptr, 0, sizeof(context_->output_ptr));
        buffer_.assign(ka_pal_get_full_buffer_size(), kPattern);
    }
    // Kept out of SetUp() so that a test can run the walks over a context without payloads or with
    // a single record.
    void LayOut()
    {
        uint8_t *cursor = buffer_.data();
        ka_pal_layout_all_records(context_.get(), &cursor);
    }
    uint8_t *Payload(uint32_t slot) const
    {
        // Null until the slot is laid out. Afterwards it points behind the record's header, not at
        // the start of the record.
        return static_cast<uint8_t *>(context_->output_ptr[slot]);
    }

    std::unique_ptr<ka_pal_context> context_;
    // The context's slot pointers point into this vector, so it must not be resized or reassigned
    // once records are laid out. The tests copy it for snapshots and compare, but do not replace
    // it.
    std::vector<uint8_t> buffer_;
};

TEST_F(SetAll, WalksEverySlotAndLeavesTheHeaders)
{
    LayOut();
    const std::vector<uint8_t> laid_out(buffer_);
    EXPECT_EQ(ka_pal_set_all_output_defaults(context_.get()), 0u);
    // Every header is as the layout wrote it, and each slot holds what its kernel's setter writes alone.
    for (uint32_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        const ka_pal_record_row &row = ka_pal_record_rows[slot];
        ASSERT_EQ(std::memcmp(buffer_.data() + row.offset, laid_out.data() + row.offset, ka_pal_record_header_size), 0)
            << slot;
        // Starting from the laid-out bytes and not from zeros gives the same content under the
        // not-written tail as in the real buffer, so the full payload can be compared. The row's
        // size includes the header, hence the header is skipped at the front only.
        std::vector<uint8_t> alone(laid_out.begin() + row.offset + ka_pal_record_header_size,
                                   laid_out.begin() + row.offset + row.size);
        ka_pal_set_output_defaults(row.kernel, alone.data());
        ASSERT_EQ(std::memcmp(alone.data(), Payload(slot), alone.size()), 0) << slot;
    }
    const std::vector<uint8_t> defaults(buffer_);
    // A second walk over finished defaults must leave the entire buffer as it was, headers
    // included.
    EXPECT_EQ(ka_pal_set_all_output_defaults(context_.get()), 0u);
    EXPECT_EQ(defaults, buffer_);
}

TEST_F(SetAll, DisabledWalkPassesOverTheEmptySetters)
{
    LayOut();
    ka_pal_set_all_output_defaults(context_.get());
    const std::vector<uint8_t> defaults(buffer_);
    // The result counts slots that have no payload. Slots with an empty disabled setter are passed
    // over as well but do not add to it, so it is 0 here.
    EXPECT_EQ(ka_pal_set_all_output_disabled(context_.get()), 0u);
    for (uint32_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        const ka_pal_record_row &row = ka_pal_record_rows[slot];
        const ka_pal_kernel_images &im = *ka_pal_get_kernel_images(row.kernel);
        std::vector<uint8_t> expected(defaults.begin() + row.offset, defaults.begin() + row.offset + row.size);
        if (!ka_pal_disabled_setter_is_empty(im.mark))
        {
            // The expected record is the default one with the kernel's own disabled setter applied
            // behind the header. Where the setter is empty, the record must simply still equal its
            // defaults.
            ka_pal_set_output_disabled(row.kernel, expected.data() + ka_pal_record_header_size);
        }
        ASSERT_EQ(std::memcmp(expected.data(), buffer_.data() + row.offset, row.size), 0) << slot;
    }
}

TEST_F(SetAll, IoBufferSlotsMatchAfterDefaultsAndKeepThemAfterDisabled)
{
    LayOut();
    const uint32_t first = ka_pal_kernel_rows[ka_pal_kernel_of("io_buffer")].first_slot;
    ka_pal_set_all_output_defaults(context_.get());
    for (uint32_t i = 1; i < 61; ++i)
    {
        // Each of the 60 other slots is compared with the first, over the 424 payload bytes and
        // without the headers.
        ASSERT_EQ(std::memcmp(Payload(first), Payload(first + i), 424), 0) << i;
    }
    // Records lie 448 bytes apart, the 424 of the payload and 24 more, so this span also takes in
    // the headers between the payloads.
    const std::vector<uint8_t> defaults(Payload(first), Payload(first) + 61 * 448);
    ka_pal_set_all_output_disabled(context_.get());
    EXPECT_EQ(std::memcmp(defaults.data(), Payload(first), defaults.size()), 0);
}

TEST_F(SetAll, SlotsWithoutPayloadArePassedOverAndCounted)
{
    EXPECT_EQ(ka_pal_set_all_output_defaults(context_.get()), ka_pal_record_count);
    // Slots with an empty disabled setter are skipped before their payload is looked at, so the
    // 112 of them are not counted as missing. With a null context, below, there is no such
    // distinction and the full number comes back.
    EXPECT_EQ(ka_pal_set_all_output_disabled(context_.get()), ka_pal_record_count - 112);
    EXPECT_EQ(ka_pal_set_all_output_defaults(nullptr), ka_pal_record_count);
    EXPECT_EQ(ka_pal_set_all_output_disabled(nullptr), ka_pal_record_count);
    // One record laid out: the walks write it alone and count the other 380.
    uint8_t *cursor = buffer_.data();
    ka_pal_layout_record(context_.get(), &cursor, 13026); // acm_1_1, slot 0
    EXPECT_EQ(ka_pal_set_all_output_defaults(context_.get()), ka_pal_record_count - 1);
    EXPECT_EQ(reinterpret_cast<int32_t *>(Payload(0))[1], 1);
    // The first record ends at 24 + 2208 = 2232, so this is the first byte behind it. The walk has
    // to stop before it.
    EXPECT_EQ(buffer_[2232], kPattern);
    // 381 slots less the one laid out and less the 112 passed over makes 268. The subtraction of
    // both works because acm_1_1 is not among the kernels with an empty disabled setter.
    EXPECT_EQ(ka_pal_set_all_output_disabled(context_.get()), ka_pal_record_count - 1 - 112);
    EXPECT_EQ(reinterpret_cast<int32_t *>(Payload(0))[0], 1);
}

// ---------------------------------------------------------------- the build-time checks

constexpr ka_pal_image_item last_word[] = {{4, 1, 7}};
// An item is a byte offset, a number of words and the value they get. Here one word at byte 8
// would need a payload of 12 bytes.
constexpr ka_pal_image_item past_end[] = {{8, 1, 7}};
constexpr ka_pal_image_item into_tail[] = {{4, 1, 7}};
constexpr ka_pal_image_item misaligned[] = {{2, 1, 7}};
constexpr ka_pal_byte_range first_word[] = {{0, 3}};
// Range ends are included, so the last valid end in an 8-byte payload is 7.
constexpr ka_pal_byte_range past_payload[] = {{4, 8}};
constexpr ka_pal_byte_range reversed[] = {{4, 3}};
constexpr ka_pal_image_item second_word[] = {{4, 1, 7}};
constexpr uint32_t two_words[2] = {1, 2};

static_assert(ka_pal_image_holds(ka_pal_default_image(8, last_word)), "an item may end on the payload's end");
static_assert(!ka_pal_image_holds(ka_pal_default_image(8, past_end)), "one word past the payload");
static_assert(ka_pal_image_holds(ka_pal_default_image(12, into_tail, 4)), "an item may end where the tail begins");
// The written part ends at 8 - 4 = 4, which is where the item starts. The same item passes in the
// 12-byte image above, whose written part ends at 8.
static_assert(!ka_pal_image_holds(ka_pal_default_image(8, into_tail, 4)), "an item in the not-written tail");
static_assert(!ka_pal_image_holds(ka_pal_default_image(8, misaligned)), "an item off a word boundary");
static_assert(!ka_pal_image_holds(ka_pal_default_image(8, 12)), "a tail longer than the payload");
static_assert(ka_pal_image_holds(ka_pal_partial_image(8, first_word)), "a range inside the payload");
static_assert(!ka_pal_image_holds(ka_pal_partial_image(8, past_payload)), "a range one byte past the payload");
static_assert(!ka_pal_image_holds(ka_pal_partial_image(8, reversed)), "a range that ends before it begins");
static_assert(!ka_pal_image_holds(ka_pal_partial_image(8, first_word, second_word)), "an item outside its ranges");
static_assert(ka_pal_table_item(0, two_words).count == 2, "a table item copies its whole table");
static_assert(ka_pal_table_item(0, two_words, 2).count == 2, "a table's first words, up to all of them");
constexpr ka_pal_image base_image = ka_pal_default_image(8, last_word);
static_assert(ka_pal_image_holds(ka_pal_default_image(8, second_word, 0, &base_image)), "a twin of the same size");
static_assert(ka_pal_image_holds(ka_pal_default_image(12, second_word, 0, &base_image)), "a longer twin");
// The base's single item starts at byte 4, where this twin's payload already ends, so it is cut
// away entirely and the image still holds.
static_assert(ka_pal_image_holds(ka_pal_default_image(4, 0, &base_image)), "a shorter twin cuts its base's items");
constexpr ka_pal_image partial_base = ka_pal_partial_image(8, first_word);
static_assert(!ka_pal_image_holds(ka_pal_default_image(8, second_word, 0, &partial_base)), "a partial base");
constexpr ka_pal_image bad_base = ka_pal_default_image(8, past_end);
// The base's item at byte 8 would fit the twin's 12 bytes. The image is refused because the base
// is checked against its own size of 8 as well.
static_assert(!ka_pal_image_holds(ka_pal_default_image(12, second_word, 0, &bad_base)), "a base that fails itself");

TEST(ImageWriter, TwinsWriteTheirBaseCutAtTheirOwnWrittenEnd)
{
    // Static storage is needed here: the image keeps the address of its items, and later ones the
    // address of their base, and a constant expression may only hold addresses of static objects.
    constexpr static ka_pal_image_item base_items[] = {{0, 4, 9}};
    constexpr static ka_pal_image base = ka_pal_default_image(16, base_items);
    constexpr static ka_pal_image_item own[] = {{4, 1, 0}};
    // A shorter twin with a not-written last word: the base's fill stops before that word.
    constexpr static ka_pal_image shorter = ka_pal_default_image(12, own, 4, &base);
    int32_t p[4] = {5, 5, 5, 5};
    ka_pal_write_image(&shorter, p);
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 5);
    EXPECT_EQ(p[3], 5);
    // A longer twin zero-fills past its base.
    constexpr static ka_pal_image longer = ka_pal_default_image(24, own, 0, &base);
    // The base fills words 0 to 3 with 9, the twin's item overrides word 1, and words 4 and 5 come
    // from the zero fill.
    int32_t q[6] = {5, 5, 5, 5, 5, 5};
    ka_pal_write_image(&longer, q);
    EXPECT_EQ(q[3], 9);
    EXPECT_EQ(q[4], 0);
    EXPECT_EQ(q[5], 0);
}

TEST(ImageWriter, AsTheDefaultsRangesComeBeforeTheItemsThatDifferFromThem)
{
    constexpr static ka_pal_image_item defaults_items[] = {{0, 3, 9}};
    constexpr static ka_pal_image defaults = ka_pal_default_image(16, defaults_items, 4);
    constexpr static ka_pal_byte_range all_written[] = {{0, 11}};
    constexpr static ka_pal_image_item except[] = {{4, 1, 0}};
    constexpr static ka_pal_image disabled = ka_pal_as_defaults_image(16, all_written, except);
    static_assert(ka_pal_image_holds(disabled));
    int32_t p[4] = {5, 5, 5, 5};
    // The third argument supplies the default image that the ranges are copied from. Words 0 to 2
    // first become 9 and then the exception puts 0 in word 1; in the opposite order the copy would
    // bring the 9 back.
    ka_pal_write_image(&disabled, p, &defaults);
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 9);
    EXPECT_EQ(p[3], 5);
    // Two ranges: the default image is rendered aside and copied over them only.
    constexpr static ka_pal_byte_range two[] = {{0, 3}, {8, 15}};
    constexpr static ka_pal_image split = ka_pal_as_defaults_image(16, two);
    int32_t q[4] = {5, 5, 5, 5};
    ka_pal_write_image(&split, q, &defaults);
    EXPECT_EQ(q[0], 9);
    EXPECT_EQ(q[1], 5);
    EXPECT_EQ(q[2], 9);
    EXPECT_EQ(q[3], 0); // inside the range but in the default's not-written tail: the zero fill stays
}

TEST(ImageWriter, PartialImagesCopyTheirAsTheDefaultsRanges)
{
    constexpr static ka_pal_image_item defaults_items[] = {{0, 4, 9}};
    constexpr static ka_pal_image defaults = ka_pal_default_image(16, defaults_items);
    constexpr static ka_pal_byte_range writes[] = {{0, 3}};
    constexpr static ka_pal_byte_range as_defaults[] = {{8, 11}};
    // Built by position as a plain aggregate: a 16-byte payload, no items, then one range of its
    // own and one taken from the defaults, each with its count of 1.
    constexpr static ka_pal_image disabled{16, false, 0, nullptr, nullptr, 0, writes, 1, as_defaults, 1};
    static_assert(ka_pal_image_holds(disabled));
    int32_t p[4] = {5, 5, 5, 5};
    ka_pal_write_image(&disabled, p, &defaults);
    // A range in the writes list with no item in it is filled with zeros, so the 5 becomes 0.
    // Words 1 and 3 lie in no range and stay.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 5);
    EXPECT_EQ(p[2], 9);
    EXPECT_EQ(p[3], 5);
    int32_t q[4] = {5, 5, 5, 5};
    ka_pal_write_image(&disabled, q); // without the default image those ranges stay
    EXPECT_EQ(q[2], 5);
    ka_pal_write_image(nullptr, q);
    // The 0 is left from the write before. Passing a null image returns without touching the
    // payload.
    EXPECT_EQ(q[0], 0);
}

} // namespace
