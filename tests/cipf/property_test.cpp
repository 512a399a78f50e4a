/*
 * Exercises the property object through its whole life: creation by payload kind, typed access,
 * references, allocated bytes, assignment, copying and association with a stage, terminal or pipe.
 * Native and Prepared supply the properties, and a LogCapture in a test lets it check the logged
 * reason beside the returned status. Several rules are about order: a string's size comes before
 * its reference, allocation comes before association, and a uid, size or destroy hook is accepted
 * once. The tests share g_referenced, g_text and g_destroyed at file scope, so whoever relies on a
 * starting value resets it first.
 */
#include <cstring>
#include <functional>

#include "cipf/cipf_stage.h"
#include "cipf/terminal_base.h"
#include "cipf_test_support.h"
#include "cipr/ka_err.h"

namespace
{
// A uid that names no native kind gives a null pointer here, which the first test checks with
// 0x12345678, so callers pass a native kind before they dereference the result.
PropertyPtr Native(uint32_t payload_uid)
{
    return PropertyPtr(ka_cipf_property_create_with_native_payload(payload_uid));
}

// Gives every reference kind something to point at, and strings their size.
uint64_t g_referenced = 0;
// Nine letters and the NUL, so sizeof gives 10, and that is the size Prepared declares. The array
// is writable because the string reference functions work with char pointers.
char g_text[] = "abcdefghi";

// A reference kind without a target answers its getter with -ka_err_not_found, which would hide
// whether the accessor accepts the kind. Giving the reference a target first leaves the kind as
// the deciding factor. Inline kinds are returned as created.
PropertyPtr Prepared(uint32_t payload_uid)
{
    PropertyPtr property = Native(payload_uid);
    if (ka_cipf_payload_is_reference(payload_uid))
    {
        // Setters write through the reference, so the previous pair's value is wiped here. The
        // variable is 64 bits wide because the widest reference kind in the matrix writes eight
        // bytes.
        g_referenced = 0;
        if (payload_uid == KA_CIPF_PAYLOAD_STRING_REFERENCE)
        {
            // The size has to come first: setting a string reference on a property without a size
            // fails with -ka_err_data.
            EXPECT_EQ(ka_cipf_property_set_payload_size(property.get(), sizeof(g_text)), 0);
            EXPECT_EQ(ka_cipf_property_set_string_reference(property.get(), g_text), 0);
        }
        else
        {
            EXPECT_EQ(ka_cipf_property_set_value_reference(property.get(), &g_referenced), 0);
        }
    }
    return property;
}
} // namespace

// The borrowed flag tells the two families apart: inline kinds start at 0, while reference, string
// and offset kinds start at 1. Both families refuse allocation, since a native kind already
// decides what its payload word holds.
TEST(CipfProperty, NativeCreationAndInlineStorage)
{
    LogCapture log;
    EXPECT_EQ(ka_cipf_property_create_with_native_payload(0x12345678), nullptr);
    EXPECT_TRUE(log.Contains("not native type uid!"));

    const uint32_t inline_kinds[] = {KA_CIPF_PAYLOAD_INT32, KA_CIPF_PAYLOAD_UINT32, KA_CIPF_PAYLOAD_RESOLUTION,
                                     KA_CIPF_PAYLOAD_BOOLEAN, KA_CIPF_PAYLOAD_UINT64};
    for (uint32_t kind : inline_kinds)
    {
        PropertyPtr property = Native(kind);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->borrowed, 0);
        EXPECT_TRUE(ka_cipf_property_is_native_type(property.get()));
        void *reference = nullptr;
        EXPECT_EQ(ka_cipf_property_get_value_reference(property.get(), &reference), 0);
        // The returned address lies inside the property itself, so it is good only as long as the
        // property lives.
        EXPECT_EQ(reference, &property->payload);
        // The inline value is no memory of its own.
        EXPECT_EQ(ka_cipf_property_allocate_payload(property.get(), 8), -ka_err_data);
    }
    for (uint32_t kind : {KA_CIPF_PAYLOAD_REFERENCE, KA_CIPF_PAYLOAD_STRING_REFERENCE, KA_CIPF_PAYLOAD_OFFSET})
    {
        PropertyPtr property = Native(kind);
        EXPECT_EQ(property->borrowed, 1);
        EXPECT_EQ(ka_cipf_property_allocate_payload(property.get(), 8), -ka_err_data);
    }
    // Null is answered with false, so the check can be made before a null test.
    EXPECT_FALSE(ka_cipf_property_is_native_type(nullptr));
}

// Runs seven accessor pairs against twelve payload kinds, 84 combinations, and calls the getter
// and the setter in each. The accepted column is the full rule: a name missing from it must yield
// -ka_err_argument. The uint32 and boolean accessors share their kinds and also take the 64-bit
// ones, but the uint64 accessors refuse 32-bit kinds.
TEST(CipfProperty, AccessorsTakeOnlyTheirKinds)
{
    using Accessor = std::function<int32_t(ka_cipf_property *)>;
    // Wraps a getter and a setter of different value types in one signature, so that a single loop
    // can call them all. The wrappers pass on the status and drop the value.
    struct Named
    {
        const char *name;
        Accessor get;
        Accessor set;
    };
    const Named accessors[] = {
        {"int32",
         [](ka_cipf_property *p) {
             // The value is never looked at, only the status, so it needs no initial value.
             int32_t v;
             return ka_cipf_property_get_int32_value(p, &v);
         },
         [](ka_cipf_property *p) { return ka_cipf_property_set_int32_value(p, -5); }},
        {"uint32",
         [](ka_cipf_property *p) {
             uint32_t v;
             return ka_cipf_property_get_uint32_value(p, &v);
         },
         [](ka_cipf_property *p) { return ka_cipf_property_set_uint32_value(p, 5); }},
        {"boolean",
         [](ka_cipf_property *p) {
             bool v;
             return ka_cipf_property_get_boolean_value(p, &v);
         },
         [](ka_cipf_property *p) { return ka_cipf_property_set_boolean_value(p, 1); }},
        {"uint64",
         [](ka_cipf_property *p) {
             uint64_t v;
             return ka_cipf_property_get_uint64_value(p, &v);
         },
         [](ka_cipf_property *p) { return ka_cipf_property_set_uint64_value(p, 5); }},
        {"resolution",
         [](ka_cipf_property *p) {
             uint32_t v;
             return ka_cipf_property_get_resolution_value(p, &v);
         },
         [](ka_cipf_property *p) { return ka_cipf_property_set_resolution_value(p, 0x07800438); }},
        {"offset",
         [](ka_cipf_property *p) {
             uint32_t v;
             return ka_cipf_property_get_offset_value(p, &v);
         },
         [](ka_cipf_property *p) { return ka_cipf_property_set_offset_value(p, 16); }},
        {"string",
         [](ka_cipf_property *p) {
             char *v;
             return ka_cipf_property_get_string_reference(p, &v);
         },
         [](ka_cipf_property *p) { return ka_cipf_property_set_string_reference(p, g_text); }},
    };
    struct Case
    {
        uint32_t kind;
        const char *accepted; // names of the accessors that take it
    } cases[] = {
        {KA_CIPF_PAYLOAD_INT32, "int32"},
        {KA_CIPF_PAYLOAD_UINT32, "uint32 boolean"},
        {KA_CIPF_PAYLOAD_RESOLUTION, "resolution"},
        {KA_CIPF_PAYLOAD_BOOLEAN, "uint32 boolean"},
        {KA_CIPF_PAYLOAD_UINT64, "uint32 boolean uint64"},
        {KA_CIPF_PAYLOAD_INT32_REFERENCE, "int32"},
        {KA_CIPF_PAYLOAD_UINT32_REFERENCE, "uint32 boolean"},
        {KA_CIPF_PAYLOAD_RESOLUTION_REFERENCE, "resolution"},
        {KA_CIPF_PAYLOAD_STRING_REFERENCE, "string"},
        {KA_CIPF_PAYLOAD_UINT64_REFERENCE, "uint32 boolean uint64"},
        {KA_CIPF_PAYLOAD_OFFSET, "offset"},
        {KA_CIPF_PAYLOAD_REFERENCE, ""},
    };
    LogCapture log;
    for (const Case &c : cases)
    {
        for (const Named &accessor : accessors)
        {
            SCOPED_TRACE(std::string(accessor.name) + " on " + std::to_string(c.kind));
            // The names are compared as whole words by putting a space on each side. For "int32"
            // against "uint32 boolean" the search is for " int32 " in " uint32 boolean " and finds
            // nothing, while a bare search would hit inside "uint32". An empty list becomes two
            // spaces, which match no name.
            bool accepted =
                std::string(" ").append(c.accepted).append(" ").find(std::string(" ") + accessor.name + " ") !=
                std::string::npos;
            // Each pair gets a new property, so a value set by one accessor can't influence the
            // next. The getter runs before the setter and therefore sees the prepared state.
            PropertyPtr property = Prepared(c.kind);
            EXPECT_EQ(accessor.get(property.get()), accepted ? 0 : -ka_err_argument);
            EXPECT_EQ(accessor.set(property.get()), accepted ? 0 : -ka_err_argument);
        }
    }
    // One capture spans the whole matrix, so these lines show that each reason was logged at least
    // once, not which pair logged it.
    EXPECT_TRUE(log.Contains("not integer type!"));
    EXPECT_TRUE(log.Contains("not native signed integer type!"));
    EXPECT_TRUE(log.Contains("not native unsigned integer type!"));
    EXPECT_TRUE(log.Contains("not native resolution type!"));
    EXPECT_TRUE(log.Contains("not offset type!"));
    EXPECT_TRUE(log.Contains("not native string type!"));
}

// Writes with one accessor and reads with another, or looks at the referenced variable directly,
// to show which bits a value occupies.
TEST(CipfProperty, ValuesLandWhereTheirKindKeepsThem)
{
    PropertyPtr flag = Native(KA_CIPF_PAYLOAD_BOOLEAN);
    // The boolean setter stores 7 as 1. Reading it back through the uint32 getter, which accepts
    // the boolean kind, shows the stored word itself.
    EXPECT_EQ(ka_cipf_property_set_boolean_value(flag.get(), 7), 0);
    uint32_t raw = 0;
    EXPECT_EQ(ka_cipf_property_get_uint32_value(flag.get(), &raw), 0);
    EXPECT_EQ(raw, 1u);

    PropertyPtr wide = Native(KA_CIPF_PAYLOAD_UINT64);
    EXPECT_EQ(ka_cipf_property_set_uint64_value(wide.get(), 0x1122334455667788ULL), 0);
    // A 32-bit read of a 64-bit payload returns the low half: 0x1122334455667788 gives 0x55667788.
    EXPECT_EQ(ka_cipf_property_get_uint32_value(wide.get(), &raw), 0);
    EXPECT_EQ(raw, 0x55667788u);
    // A 32-bit write replaces the low half and keeps the high one, so 0x11223344 survives in front
    // of 0xAABBCCDD.
    EXPECT_EQ(ka_cipf_property_set_uint32_value(wide.get(), 0xAABBCCDD), 0);
    uint64_t value = 0;
    EXPECT_EQ(ka_cipf_property_get_uint64_value(wide.get(), &value), 0);
    EXPECT_EQ(value, 0x11223344AABBCCDDULL);

    uint64_t referenced = 0x0102030405060708ULL;
    PropertyPtr wide_reference = Native(KA_CIPF_PAYLOAD_UINT64_REFERENCE);
    uint32_t missing = 0;
    // No target has been set yet, so the getter reports not found instead of following an empty
    // pointer.
    EXPECT_EQ(ka_cipf_property_get_uint32_value(wide_reference.get(), &missing), -ka_err_not_found);
    EXPECT_EQ(ka_cipf_property_set_value_reference(wide_reference.get(), &referenced), 0);
    // The same low-half rule holds through a reference: 0x01020304 stays and 0x05060708 becomes
    // 0xFFFFFFFF in the caller's variable.
    EXPECT_EQ(ka_cipf_property_set_uint32_value(wide_reference.get(), 0xFFFFFFFF), 0);
    EXPECT_EQ(referenced, 0x01020304FFFFFFFFULL);

    int32_t signed_value = 0;
    PropertyPtr negative = Native(KA_CIPF_PAYLOAD_INT32);
    EXPECT_EQ(ka_cipf_property_set_int32_value(negative.get(), -42), 0);
    EXPECT_EQ(ka_cipf_property_get_int32_value(negative.get(), &signed_value), 0);
    EXPECT_EQ(signed_value, -42);

    PropertyPtr offset = Native(KA_CIPF_PAYLOAD_OFFSET);
    void *reference = nullptr;
    LogCapture log;
    // An offset is relative to a buffer, so the property alone can't turn it into an address.
    // Inline kinds, by contrast, hand out the address of their own payload.
    EXPECT_EQ(ka_cipf_property_get_value_reference(offset.get(), &reference), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Offset property value reference available only via buffer object"));
}

// A string property holds the caller's pointer and a separately declared size. Reading a copy is
// limited by both that size and the output buffer, whichever is smaller, with the last usable byte
// given to the NUL.
TEST(CipfProperty, StringReferences)
{
    char text[] = "0123456789"; // 10 characters and the NUL
    PropertyPtr property = Native(KA_CIPF_PAYLOAD_STRING_REFERENCE);
    // Filled with a visible character so that the terminator has to come from the call: four bytes
    // leave room for "012" and the NUL.
    char out[4] = {'x', 'x', 'x', 'x'};
    {
        LogCapture log;
        // Without a size the reference is refused and not stored, which is why the read that
        // follows finds no reference.
        EXPECT_EQ(ka_cipf_property_set_string_reference(property.get(), text), -ka_err_data);
        EXPECT_EQ(ka_cipf_property_get_string(property.get(), out, sizeof(out)), -ka_err_not_found);
        EXPECT_TRUE(log.Contains("size of string property not set"));
        EXPECT_TRUE(log.Contains("native reference not set"));
    }
    // The size is 10 although the array has 11 bytes, so the declared size and not the text's own
    // NUL is what ends the longer read below.
    EXPECT_EQ(ka_cipf_property_set_payload_size(property.get(), 10), 0);
    EXPECT_EQ(ka_cipf_property_set_string_reference(property.get(), text), 0);
    // A zero-length buffer has no room even for the NUL and is an argument error.
    EXPECT_EQ(ka_cipf_property_get_string(property.get(), out, 0), -ka_err_argument);
    EXPECT_EQ(ka_cipf_property_get_string(property.get(), out, sizeof(out)), 0);
    EXPECT_STREQ(out, "012");
    char whole[32];
    EXPECT_EQ(ka_cipf_property_get_string(property.get(), whole, sizeof(whole)), 0);
    EXPECT_STREQ(whole, "012345678"); // bounded by the 10-byte size, the last of which becomes the NUL
    char *shared = nullptr;
    EXPECT_EQ(ka_cipf_property_get_string_reference(property.get(), &shared), 0);
    // The property keeps the caller's pointer and makes no copy, so the text must stay alive while
    // the property refers to it.
    EXPECT_EQ(shared, text);
}

// A property made without a native kind owns nothing until allocation gives it a block. From then
// on raw bytes go in and out in exactly the block's size.
TEST(CipfProperty, AllocatedPayloads)
{
    PropertyPtr property(ka_cipf_property_create());
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->borrowed, 1);
    EXPECT_EQ(ka_cipf_property_set_payload_uid(property.get(), FourCC("BLOB")), 0);
    // The refused zero-size request leaves the property unallocated, so the real allocation after
    // it still succeeds.
    EXPECT_EQ(ka_cipf_property_allocate_payload(property.get(), 0), -ka_err_argument);
    EXPECT_EQ(ka_cipf_property_allocate_payload(property.get(), 16), 0);
    // Allocation turns borrowed from 1 to 0, which marks the block as the property's own, and also
    // records its size.
    EXPECT_EQ(property->borrowed, 0);
    EXPECT_EQ(ka_cipf_property_get_payload_size(property.get()), 16u);

    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t back[16] = {};
    LogCapture log;
    // The length must equal the payload size: 15 bytes into a 16-byte block are refused, not
    // written in part.
    EXPECT_EQ(ka_cipf_property_write_payload(property.get(), bytes, 15), -ka_err_argument);
    EXPECT_EQ(ka_cipf_property_write_payload(property.get(), bytes, 16), 0);
    EXPECT_EQ(ka_cipf_property_read_payload(property.get(), back, 16), 0);
    EXPECT_EQ(std::memcmp(bytes, back, 16), 0);
    // A second allocation is refused even at the same size, so the block already held is neither
    // replaced nor lost.
    EXPECT_EQ(ka_cipf_property_allocate_payload(property.get(), 16), -ka_err_data);

    // Native values go through the typed accessors. The raw byte calls refuse them even when the
    // length of 4 would fit a uint32.
    PropertyPtr native = Native(KA_CIPF_PAYLOAD_UINT32);
    EXPECT_EQ(ka_cipf_property_read_payload(native.get(), back, 4), -ka_err_argument);
    EXPECT_EQ(ka_cipf_property_write_payload(native.get(), bytes, 4), -ka_err_argument);

    PropertyPtr associated(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_property_set_association(associated.get(), {1, 2, 3}), 0);
    // An associated property can no longer allocate, so a property that needs its own block must
    // allocate before it is associated.
    EXPECT_EQ(ka_cipf_property_allocate_payload(associated.get(), 4), -ka_err_argument);
    EXPECT_TRUE(log.Contains("payload size mismatch, not truncating!"));
    EXPECT_TRUE(log.Contains("property payload already set!"));
    EXPECT_TRUE(log.Contains("native payload type, use type specific getters!"));
    EXPECT_TRUE(log.Contains("native payload type, use type specific setters!"));
    EXPECT_TRUE(log.Contains("property already associated!"));
}

namespace
{
int g_destroyed = 0;
// Destroy hook that counts its calls, for tests that need to see whether a destruction reached the
// hook.
void CountDestroy(ka_cipf_property *)
{
    ++g_destroyed;
}
} // namespace

// A uid, a payload size and a destroy hook can each be given once, and a repeat is an argument
// error even when the value is the same. Refused or empty values don't use up that one chance.
TEST(CipfProperty, IdentityIsSetOnce)
{
    PropertyPtr property(ka_cipf_property_create());
    LogCapture log;
    // Zero is no valid uid, and trying it leaves the property free to take a real one on the next
    // line.
    EXPECT_EQ(ka_cipf_property_set_uid(property.get(), 0), -ka_err_argument);
    EXPECT_EQ(ka_cipf_property_set_uid(property.get(), FourCC("ABCD")), 0);
    EXPECT_EQ(ka_cipf_property_set_uid(property.get(), FourCC("EFGH")), -ka_err_argument);
    EXPECT_EQ(ka_cipf_property_get_uid(property.get()), FourCC("ABCD"));
    // A null property reads as uid 0, the value the setter refuses, so it can't be mistaken for a
    // uid that was set.
    EXPECT_EQ(ka_cipf_property_get_uid(nullptr), 0u);
    EXPECT_EQ(ka_cipf_property_set_payload_size(property.get(), 8), 0);
    EXPECT_EQ(ka_cipf_property_set_payload_size(property.get(), 8), -ka_err_argument);
    EXPECT_EQ(ka_cipf_property_set_payload_size(nullptr, 8), -ka_err_argument);
    EXPECT_TRUE(log.Contains("UID already set!"));
    EXPECT_TRUE(log.Contains("Size of property is already set!"));

    // The counter is shared at file scope, so it starts from zero here whatever ran before.
    g_destroyed = 0;
    ka_cipf_property *counted = ka_cipf_property_create();
    // A null hook is accepted but doesn't count as set, so CountDestroy can still be installed.
    // Only the third call meets an existing hook.
    EXPECT_EQ(ka_cipf_property_set_operations(counted, nullptr), 0);
    EXPECT_EQ(ka_cipf_property_set_operations(counted, CountDestroy), 0);
    EXPECT_EQ(ka_cipf_property_set_operations(counted, CountDestroy), -ka_err_argument);
    ka_cipf_property_destroy(counted);
    ka_cipf_property_destroy(nullptr);
    // One call for the counted property; destroying null never reaches a hook.
    EXPECT_EQ(g_destroyed, 1);
}

// Assignment either copies bytes into memory the destination already has or shares the source's
// pointer, depending on the two payloads. Copy builds on a destination that has no payload yet and
// gives it memory of its own where the source owns some.
TEST(CipfProperty, AssignmentAndCopy)
{
    // Makes a property with its own block of the given size and fills each byte with one value, so
    // a single byte is enough to tell whose data a block holds.
    auto allocated = [](uint32_t size, uint8_t fill) {
        PropertyPtr property(ka_cipf_property_create());
        ka_cipf_property_set_payload_uid(property.get(), FourCC("BLOB"));
        ka_cipf_property_allocate_payload(property.get(), size);
        std::memset(property->payload.pointer, fill, size);
        return property;
    };
    PropertyPtr small = allocated(16, 0xAA);
    PropertyPtr large = allocated(24, 0x55);
    LogCapture log;
    // Both sides own a block, and 16 bytes don't match 24, so nothing is copied, not even the part
    // that would fit.
    EXPECT_EQ(ka_cipf_property_assign(large.get(), small.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Property assign failed due size mismatch"));

    PropertyPtr other = allocated(16, 0x11);
    EXPECT_EQ(ka_cipf_property_assign(other.get(), small.get()), 0);
    // The bytes are copied into the block that other already owns. The last byte proves the full
    // length, and the differing pointers show that each side still frees its own memory.
    EXPECT_EQ(static_cast<uint8_t *>(other->payload.pointer)[15], 0xAA);
    EXPECT_NE(other->payload.pointer, small->payload.pointer);

    // A reference of another size is shared, and what the destination owned is given back.
    uint8_t referenced[40] = {};
    PropertyPtr reference = Native(KA_CIPF_PAYLOAD_REFERENCE);
    ka_cipf_property_set_payload_size(reference.get(), sizeof(referenced));
    ka_cipf_property_set_value_reference(reference.get(), referenced);
    // The 24-byte block is replaced by a pointer to the 40-byte array, and size and payload uid
    // follow the source.
    EXPECT_EQ(ka_cipf_property_assign(large.get(), reference.get()), 0);
    EXPECT_EQ(large->payload.pointer, referenced);
    EXPECT_EQ(large->payload_size, sizeof(referenced));
    EXPECT_EQ(large->payload_uid, KA_CIPF_PAYLOAD_REFERENCE);

    PropertyPtr empty(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_property_assign(empty.get(), small.get()), -ka_err_argument); // sizes 0 and 16
    // The sizes agree at 16, so the size check passes, but declaring a size allocates nothing and
    // there is no memory to copy into.
    PropertyPtr sized(ka_cipf_property_create());
    ka_cipf_property_set_payload_size(sized.get(), 16);
    EXPECT_EQ(ka_cipf_property_assign(sized.get(), small.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Property assign failed, no data"));

    PropertyPtr copy(ka_cipf_property_create());
    ka_cipf_property_set_uid(copy.get(), FourCC("COPY"));
    EXPECT_EQ(ka_cipf_property_copy(copy.get(), small.get()), 0);
    EXPECT_EQ(copy->copy_flag, 1);
    EXPECT_EQ(copy->payload_uid, FourCC("BLOB"));
    // The payload uid comes from the source while the destination keeps its own uid, so a copy
    // doesn't take over the source's identity.
    EXPECT_EQ(copy->uid, FourCC("COPY"));
    EXPECT_EQ(static_cast<uint8_t *>(copy->payload.pointer)[0], 0xAA);
    EXPECT_EQ(ka_cipf_property_copy(copy.get(), small.get()), -ka_err_data); // the payload is never replaced

    PropertyPtr inline_copy(ka_cipf_property_create());
    PropertyPtr number = Native(KA_CIPF_PAYLOAD_UINT32);
    ka_cipf_property_set_uint32_value(number.get(), 99);
    // The hook stays behind on copying: the log mentions it and the copy's destroy field is null.
    // A hook may release things that belong to the source alone.
    ka_cipf_property_set_operations(number.get(), CountDestroy);
    EXPECT_EQ(ka_cipf_property_copy(inline_copy.get(), number.get()), 0);
    uint32_t value = 0;
    EXPECT_EQ(ka_cipf_property_get_uint32_value(inline_copy.get(), &value), 0);
    EXPECT_EQ(value, 99u);
    EXPECT_TRUE(log.Contains("Property with specific destroy operation copied"));
    EXPECT_EQ(inline_copy->destroy, nullptr);
    // With the field cleared, the end of this scope destroys number without another call to
    // CountDestroy.
    number->destroy = nullptr;
}

// Covers a destination that borrows memory while the source owns its block. The destination's
// pointer is kept and the bytes go through it, so the owner of that memory sees the new data.
TEST(CipfProperty, AllocatedBytesAreWrittenThroughAReferenceDestination)
{
    // A stored property that refers to its owner's memory takes a client's bytes into that memory.
    uint8_t owned[16] = {};
    PropertyPtr stored = Native(KA_CIPF_PAYLOAD_REFERENCE);
    ASSERT_EQ(ka_cipf_property_set_payload_size(stored.get(), sizeof(owned)), 0);
    ASSERT_EQ(ka_cipf_property_set_value_reference(stored.get(), owned), 0);
    PropertyPtr blob(ka_cipf_property_create());
    ka_cipf_property_set_payload_uid(blob.get(), FourCC("BLOB"));
    ASSERT_EQ(ka_cipf_property_allocate_payload(blob.get(), sizeof(owned)), 0);
    std::memset(blob->payload.pointer, 0xAA, sizeof(owned));
    EXPECT_EQ(ka_cipf_property_assign(stored.get(), blob.get()), 0);
    EXPECT_EQ(stored->payload.pointer, owned);
    // The payload uid changes from the generic reference kind to the source's, although the
    // pointer is still the borrowed one.
    EXPECT_EQ(stored->payload_uid, FourCC("BLOB"));
    EXPECT_EQ(owned[0], 0xAA);
    EXPECT_EQ(owned[15], 0xAA);

    // An inline or offset destination has no memory behind its payload word: refused.
    for (uint32_t payload_uid : {KA_CIPF_PAYLOAD_UINT64, KA_CIPF_PAYLOAD_OFFSET})
    {
        PropertyPtr word = Native(payload_uid);
        // The size is made equal to the blob's so that a size mismatch can't be the reason for the
        // refusal.
        ka_cipf_property_set_payload_size(word.get(), sizeof(owned));
        // The payload word gets a nonzero value that could pass for a pointer. The kind has to be
        // checked first, or the assignment would write 16 bytes to that number as an address.
        if (payload_uid == KA_CIPF_PAYLOAD_UINT64)
            ka_cipf_property_set_uint64_value(word.get(), 0x1000);
        else
            ka_cipf_property_set_offset_value(word.get(), 0x1000);
        EXPECT_EQ(ka_cipf_property_assign(word.get(), blob.get()), -ka_err_argument);
    }
}

// A source of the unidentified kind carries no data to transfer. With size 0 the destination
// becomes unidentified too; with size 12 its payload uid becomes its own uid, here DEST.
TEST(CipfProperty, UnidentifiedAssignmentTakesTheSizeOnly)
{
    struct Case
    {
        uint32_t size;
        uint32_t expected_payload_uid;
    } cases[] = {{0, KA_CIPF_PAYLOAD_UNIDENTIFIED}, {12, FourCC("DEST")}};
    for (const Case &c : cases)
    {
        PropertyPtr source(ka_cipf_property_create());
        ka_cipf_property_set_payload_uid(source.get(), KA_CIPF_PAYLOAD_UNIDENTIFIED);
        // Written to the field directly, so the row with size 0 takes the same path as the other.
        source->payload_size = c.size;
        PropertyPtr destination(ka_cipf_property_create());
        // The nonzero row expects this uid to come back as the payload uid, so it must be set
        // before the assignment.
        ka_cipf_property_set_uid(destination.get(), FourCC("DEST"));
        EXPECT_EQ(ka_cipf_property_assign(destination.get(), source.get()), 0);
        EXPECT_EQ(destination->payload_size, c.size);
        EXPECT_EQ(destination->payload_uid, c.expected_payload_uid);
    }
}

TEST(CipfProperty, AnInlineSourceMustMatchTheDestinationsSize)
{
    // An inline value is refused by a destination of another size; a reference or offset source is not.
    struct Case
    {
        uint32_t source_payload_uid;
        uint32_t source_size;
        uint32_t destination_size;
        int32_t expected;
    } cases[] = {
        {KA_CIPF_PAYLOAD_UINT32, 0, 0, 0},
        {KA_CIPF_PAYLOAD_UINT32, 0, 16, -ka_err_argument},
        {KA_CIPF_PAYLOAD_UINT32, 4, 4, 0},
        {KA_CIPF_PAYLOAD_UINT32, 4, 5, -ka_err_argument},
        {KA_CIPF_PAYLOAD_INT32, 4, 0, -ka_err_argument},
        {KA_CIPF_PAYLOAD_UINT32_REFERENCE, 4, 16, 0},
        {KA_CIPF_PAYLOAD_OFFSET, 8, 16, 0},
    };
    uint32_t referenced = 0;
    for (const Case &c : cases)
    {
        PropertyPtr source = Native(c.source_payload_uid);
        // A zero in the table means the size is never set. An inline source without a size still
        // counts as size 0, which matches an unsized destination but not one of 16 bytes.
        if (c.source_size != 0)
            ka_cipf_property_set_payload_size(source.get(), c.source_size);
        if (c.source_payload_uid == KA_CIPF_PAYLOAD_UINT32_REFERENCE)
            ka_cipf_property_set_value_reference(source.get(), &referenced);
        // The destination has at most a size and no memory. The inline rows with 4 against 5 and 4
        // against 0 show that the match is exact: neither a larger nor an undeclared destination
        // will do.
        PropertyPtr destination(ka_cipf_property_create());
        if (c.destination_size != 0)
            ka_cipf_property_set_payload_size(destination.get(), c.destination_size);
        // Created anew for each row, because the next check also demands that the message is
        // absent after a success, and an earlier row's message would break that.
        LogCapture log;
        EXPECT_EQ(ka_cipf_property_assign(destination.get(), source.get()), c.expected) << c.source_payload_uid;
        EXPECT_EQ(log.Contains("Property assign failed due size mismatch"), c.expected != 0) << c.source_payload_uid;
        // A refused assignment leaves the payload uid at 0, so the destination is not half
        // changed.
        EXPECT_EQ(destination->payload_uid, c.expected == 0 ? c.source_payload_uid : 0u) << c.source_payload_uid;
    }

    // A copy first gives the destination the inline source's size, so the value comes across.
    PropertyPtr number = Native(KA_CIPF_PAYLOAD_UINT32);
    // A plain assignment of this 4-byte inline value to a new, unsized property would be refused,
    // as the INT32 row with sizes 4 and 0 shows.
    ka_cipf_property_set_payload_size(number.get(), 4);
    ka_cipf_property_set_uint32_value(number.get(), 77);
    PropertyPtr copy(ka_cipf_property_create());
    ASSERT_EQ(ka_cipf_property_copy(copy.get(), number.get()), 0);
    uint32_t value = 0;
    EXPECT_EQ(ka_cipf_property_get_uint32_value(copy.get(), &value), 0);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(copy->payload_size, 4u);
    // The copy's allocation step refuses as allocation does: an associated destination has no room of its own.
    PropertyPtr associated(ka_cipf_property_create());
    ka_cipf_property_set_association(associated.get(), {1, 2, 3});
    EXPECT_EQ(ka_cipf_property_copy(associated.get(), number.get()), -ka_err_argument);
}

// An association can be held as three uids, as a link to the owning object, or as the pipe itself.
// Each form can be read as stage, terminal and property uid, but only some of them lead back to a
// stage object.
TEST(CipfProperty, Associations)
{
    StagePtr stage(ka_cipf_stage_create());
    stage->uid = FourCC("STG1");
    ka_cipf_terminal *terminal = terminal_base_create(stage.get(), FourCC("TRM1"), KA_CIPF_TERMINAL_TYPE_PARAM_IN);
    ASSERT_NE(terminal, nullptr);

    ka_cipf_association association{};
    LogCapture log;
    PropertyPtr loose(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_property_get_association(loose.get(), &association), -ka_err_argument);

    PropertyPtr by_uids(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_property_set_association(by_uids.get(), {7, 8, 9}), 0);
    // The same three uids are refused the second time: the existing association decides, not
    // whether the new one differs.
    EXPECT_EQ(ka_cipf_property_set_association(by_uids.get(), {7, 8, 9}), -ka_err_argument);
    EXPECT_EQ(ka_cipf_property_get_association(by_uids.get(), &association), 0);
    EXPECT_EQ(association.stage_uid, 7u);
    EXPECT_EQ(association.terminal_uid, 8u);
    EXPECT_EQ(association.property_uid, 9u);
    // Three uids name a stage but hold no pointer to it, so there is no object to return.
    EXPECT_EQ(ka_cipf_property_get_stage(by_uids.get()), nullptr);

    PropertyPtr pipe_property(ka_cipf_property_create());
    pipe_property->uid = FourCC("PIPE");
    // The type is written to the field directly. For a pipe property the stage and terminal uids
    // read as 0, and the third is the property's own uid.
    pipe_property->association_type = KA_CIPF_ASSOCIATION_PIPE;
    EXPECT_EQ(ka_cipf_property_get_association(pipe_property.get(), &association), 0);
    EXPECT_EQ(association.stage_uid, 0u);
    EXPECT_EQ(association.terminal_uid, 0u);
    EXPECT_EQ(association.property_uid, FourCC("PIPE"));

    // Held as a plain pointer because the stage takes the property over once it has been added;
    // the test must not destroy it.
    ka_cipf_property *stage_property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(ka_cipf_stage_add_property(stage.get(), FourCC("SPRP"), stage_property), 0);
    EXPECT_EQ(ka_cipf_property_get_association(stage_property, &association), 0);
    EXPECT_EQ(association.stage_uid, FourCC("STG1"));
    EXPECT_EQ(association.property_uid, FourCC("SPRP"));
    EXPECT_EQ(ka_cipf_property_get_stage(stage_property), stage.get());

    ka_cipf_property *terminal_property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(terminal_base_add_property(terminal, FourCC("TPRP"), terminal_property), 0);
    EXPECT_EQ(ka_cipf_property_get_association(terminal_property, &association), 0);
    EXPECT_EQ(association.stage_uid, FourCC("STG1"));
    EXPECT_EQ(association.terminal_uid, FourCC("TRM1"));
    EXPECT_EQ(association.property_uid, FourCC("TPRP"));
    // The terminal's property reports the stage's uid above, yet no stage object. Code that needs
    // the object can't get it this way.
    EXPECT_EQ(ka_cipf_property_get_stage(terminal_property), nullptr);
    EXPECT_TRUE(log.Contains("property not associated!"));
    EXPECT_TRUE(log.Contains("get stage not supported with uid association!"));

    ASSERT_EQ(terminal_base_add_buffer_section(terminal, FourCC("SECT"), 0, 8), 0);
    // A buffer section on the same terminal does lead to the stage object, unlike the terminal
    // property before it.
    EXPECT_EQ(ka_cipf_property_get_stage(terminal_base_get_property_ref(terminal, FourCC("SECT"))), stage.get());

    PropertyPtr replica(ka_cipf_property_create());
    // The replica receives the source's uids and its property uid, so it names the same place
    // without being stored in the terminal.
    EXPECT_EQ(ka_cipf_property_replicate_association(replica.get(), terminal_property), 0);
    EXPECT_EQ(replica->association_type, KA_CIPF_ASSOCIATION_UIDS);
    EXPECT_EQ(replica->uid, FourCC("TPRP"));
    EXPECT_EQ(replica->association.uids.terminal_uid, FourCC("TRM1"));
    // The replica is associated by now, so a repeat is refused just like a second direct
    // association.
    EXPECT_EQ(ka_cipf_property_replicate_association(replica.get(), terminal_property), -ka_err_argument);

    ASSERT_EQ(terminal_base_add_unidentified_property(terminal, FourCC("UNID")), 0);
    PropertyPtr unidentified(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_property_replicate_association(unidentified.get(),
                                                     terminal_base_get_property_ref(terminal, FourCC("UNID"))),
              0);
    EXPECT_EQ(unidentified->association_type, KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR);
    // For an unidentified property the replica keeps a pointer to the terminal instead of uids, so
    // it depends on the terminal staying alive.
    EXPECT_EQ(unidentified->association.object, terminal);

    PropertyPtr half(ka_cipf_property_create());
    EXPECT_EQ(ka_cipf_property_replicate_association(half.get(), loose.get()), -ka_err_argument);
    // The source has no association and the call fails, but the destination's type has already
    // been changed to uids. After a failure the destination must not be treated as untouched.
    EXPECT_EQ(half->association_type, KA_CIPF_ASSOCIATION_UIDS);
}
