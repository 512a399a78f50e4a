#include <cstring>
#include <vector>

#include "cipf/cipf_container.h"
#include "cipf/cipf_dag_descriptor.h"
#include "cipf_test_support.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
// Distinct addresses stand for buffers; the ring never looks inside them.
ka_cipf_buffer *Fake(uintptr_t n)
{
    return reinterpret_cast<ka_cipf_buffer *>(n * 16);
}
} // namespace

TEST(CipfBufferRing, BothModesThroughFullAndEmpty)
{
    struct Case
    {
        uint8_t overwrite;
        std::vector<int32_t> push_status; // pushing a, b, c
        std::vector<uintptr_t> popped;    // then popping until empty
    } cases[] = {
        {0, {0, 0, -ka_err_full}, {1, 2}},
        {1, {0, 0, 0}, {2, 3}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.overwrite));
        RingPtr ring(ka_cipf_buffer_ring_create(2, 0, c.overwrite));
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ka_cipf_buffer_ring_empty(ring.get()));
        EXPECT_FALSE(ka_cipf_buffer_ring_full(ring.get()));
        EXPECT_EQ(ka_cipf_buffer_ring_depth(ring.get()), 2u);
        for (uintptr_t i = 0; i < 3; ++i)
            EXPECT_EQ(ka_cipf_buffer_ring_push(ring.get(), Fake(i + 1)), c.push_status[i]);
        EXPECT_TRUE(ka_cipf_buffer_ring_full(ring.get()));
        EXPECT_EQ(ka_cipf_buffer_ring_count(ring.get()), 2u);
        for (uintptr_t expected : c.popped)
        {
            ka_cipf_buffer *buffer = nullptr;
            EXPECT_EQ(ka_cipf_buffer_ring_pop(ring.get(), &buffer), 0);
            EXPECT_EQ(buffer, Fake(expected));
        }
        ka_cipf_buffer *buffer = nullptr;
        EXPECT_EQ(ka_cipf_buffer_ring_pop(ring.get(), &buffer), -ka_err_end);
        EXPECT_TRUE(ka_cipf_buffer_ring_empty(ring.get()));
        EXPECT_EQ(ka_cipf_buffer_ring_push(ring.get(), nullptr), -ka_err_argument);
    }
}

TEST(CipfBufferRing, WrapsAroundOverManyCycles)
{
    RingPtr ring(ka_cipf_buffer_ring_create(3, 0, 0));
    uintptr_t next_in = 1, next_out = 1;
    for (int round = 0; round < 10; ++round)
    {
        while (ka_cipf_buffer_ring_push(ring.get(), Fake(next_in)) == 0)
            ++next_in;
        ka_cipf_buffer *buffer = nullptr;
        ASSERT_EQ(ka_cipf_buffer_ring_pop(ring.get(), &buffer), 0);
        EXPECT_EQ(buffer, Fake(next_out++));
        ASSERT_EQ(ka_cipf_buffer_ring_pop(ring.get(), &buffer), 0);
        EXPECT_EQ(buffer, Fake(next_out++));
    }
}

TEST(CipfBufferRing, CreationLimits)
{
    LogCapture log;
    EXPECT_EQ(ka_cipf_buffer_ring_create(2, 1, 0), nullptr);
    EXPECT_TRUE(log.Contains("mode 1 not implemented!"));
    EXPECT_EQ(ka_cipf_buffer_ring_create(KA_CIPF_BUFFER_RING_MAX_DEPTH + 1, 0, 0), nullptr);
    EXPECT_TRUE(log.Contains("exceeds"));
    RingPtr minimal(ka_cipf_buffer_ring_create(0, 0, 0));
    ASSERT_NE(minimal, nullptr);
    EXPECT_EQ(ka_cipf_buffer_ring_depth(minimal.get()), 1u);

    EXPECT_EQ(ka_cipf_buffer_ring_push(nullptr, Fake(1)), -ka_err_argument);
    ka_cipf_buffer *buffer = nullptr;
    EXPECT_EQ(ka_cipf_buffer_ring_pop(nullptr, &buffer), -ka_err_argument);
    EXPECT_FALSE(ka_cipf_buffer_ring_full(nullptr));
    EXPECT_FALSE(ka_cipf_buffer_ring_empty(nullptr));
    EXPECT_EQ(ka_cipf_buffer_ring_count(nullptr), 0u);
    ka_cipf_buffer_ring_destroy(nullptr);
}

namespace
{
std::vector<std::string> g_events;
void RecordDestroy(ka_cipf_property *property)
{
    g_events.push_back("property " + std::to_string(property->uid));
}
void RecordHook(ka_cipf_container *container)
{
    g_events.push_back(ka_cipf_container_get_private(container) != nullptr ? "hook with private" : "hook");
}
ka_cipf_property *Counted()
{
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ka_cipf_property_set_operations(property, RecordDestroy);
    return property;
}
} // namespace

TEST(CipfContainer, OrderPrivateBlockAndDestruction)
{
    int owner = 0;
    ka_cipf_container *container = ka_cipf_container_create(&owner);
    ASSERT_NE(container, nullptr);
    ka_cipf_property *first = Counted();
    ka_cipf_property *second = Counted();
    ASSERT_EQ(ka_cipf_container_add_property(container, 1, first, KA_CIPF_ASSOCIATION_TERMINAL), 0);
    void *block = ka_cipf_container_add_private(container, 32);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(ka_cipf_container_add_property(container, 2, second, KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR), 0);
    EXPECT_EQ(ka_cipf_container_add_private(container, 32), nullptr);
    EXPECT_EQ(ka_cipf_container_get_private(container), block);

    EXPECT_EQ(ka_cipf_container_get_num_properties(container), 3u);
    EXPECT_EQ(ka_cipf_container_get_property_ref_by_index(container, 0)->payload_uid, KA_CIPF_PAYLOAD_PRIVATE);
    EXPECT_EQ(ka_cipf_container_get_property_ref_by_index(container, 1), first);
    EXPECT_EQ(ka_cipf_container_get_property_ref_by_index(container, 2), second);
    EXPECT_EQ(ka_cipf_container_get_property_ref(container, 2), second);
    EXPECT_EQ(second->association.object, &owner);
    EXPECT_EQ(second->association_type, KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR);

    LogCapture log;
    ka_cipf_property *third = Counted();
    EXPECT_EQ(ka_cipf_container_add_property(container, 3, third, 2), -ka_err_argument);
    EXPECT_TRUE(log.Contains("illegal association type!"));
    EXPECT_EQ(ka_cipf_container_add_property(container, 3, first, KA_CIPF_ASSOCIATION_TERMINAL), -ka_err_argument);
    EXPECT_TRUE(log.Contains("property already associated with container"));

    g_events.clear();
    EXPECT_EQ(ka_cipf_container_remove_property(container, third), -ka_err_data);
    EXPECT_TRUE(g_events.empty());
    ka_cipf_property_destroy(third);
    g_events.clear();

    container->destroy_hook = RecordHook;
    ka_cipf_container_destroy(container);
    EXPECT_EQ(g_events, (std::vector<std::string>{"property 1", "property 2", "hook with private"}));
    ka_cipf_container_destroy(nullptr);
}

TEST(CipfContainer, RemovalDestroysTheProperty)
{
    ka_cipf_container *container = ka_cipf_container_create(nullptr);
    ka_cipf_property *property = Counted();
    ASSERT_EQ(ka_cipf_container_add_property(container, 5, property, KA_CIPF_ASSOCIATION_TERMINAL), 0);
    g_events.clear();
    EXPECT_EQ(ka_cipf_container_remove_property(container, property), 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"property 5"}));
    EXPECT_EQ(ka_cipf_container_get_num_properties(container), 0u);
    EXPECT_EQ(ka_cipf_container_get_private(container), nullptr);
    EXPECT_EQ(ka_cipf_container_add_private(container, 0), nullptr);
    EXPECT_EQ(ka_cipf_container_get_num_properties(container), 0u);
    ka_cipf_container_destroy(container);
}

TEST(CipfDagDescriptor, ItemsOwnTheirAttributes)
{
    ka_cipf_dag_descriptor *descriptor = ka_cipf_dag_descriptor_create();
    ASSERT_NE(descriptor, nullptr);
    std::strncpy(descriptor->name, "preview", sizeof(descriptor->name) - 1);
    for (uint32_t i = 0; i < 3; ++i)
    {
        ka_cipf_dag_item *item = ka_cipf_dag_item_create();
        item->type = i == 2 ? KA_CIPF_DAG_ITEM_CONNECTION : KA_CIPF_DAG_ITEM_STAGE;
        item->uid = 0x40535200 + i;
        for (uint32_t a = 0; a <= i; ++a)
        {
            ka_cipf_dag_attribute *attribute = ka_cipf_dag_attribute_create();
            attribute->type = 256u << a;
            attribute->value = a;
            ASSERT_EQ(ka_cipf_dag_item_add_attribute(item, attribute), 0);
        }
        ASSERT_EQ(ka_cipf_dag_descriptor_add_item(descriptor, item), 0);
    }
    EXPECT_EQ(ka_list_count(descriptor->items), 3u);
    auto *last = static_cast<ka_cipf_dag_item *>(ka_list_get(descriptor->items, 2));
    EXPECT_EQ(ka_list_count(last->attributes), 3u);
    EXPECT_EQ(ka_cipf_dag_descriptor_add_item(descriptor, nullptr), -ka_err_argument);
    EXPECT_EQ(ka_cipf_dag_item_add_attribute(nullptr, nullptr), -ka_err_argument);
    // Every item and attribute goes with the descriptor (the sanitizer's leak check holds us to it).
    ka_cipf_dag_descriptor_destroy(descriptor);
}
