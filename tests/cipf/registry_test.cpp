/*
 * Tests how a stage uid becomes a stage: builder and registry look up the published entry, call
 * its create function and store the requested uid. Backends are installed process-wide with
 * ka_cipf_set_backend_entries, which has to happen before ka_cipb_create, because creating the
 * builder runs their populate functions. The later tests describe native graphs as stage and
 * connection items, hand them to a builder and check the resulting pipe or the logged reason for
 * getting none.
 */
#include <cstring>
#include <string>
#include <vector>

#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_dag_descriptor.h"
#include "cipr/ka_tfw.h"
#include "pipe_test_backend.h"

namespace
{
constexpr uint32_t kTestStage = 0x54535447; // 'TSTG'
constexpr uint32_t kAttribute = 0x41545452; // 'ATTR'
// Differs from kTestStage on purpose, so a check on the stage uid shows whether the registry
// replaced it.
constexpr uint32_t kOwnUid = 0x0BAD0BAD;
// MakeTestStage numbers terminals from the uid it is given, so the input is kOwnUid + 1. The
// registry later changes the stage uid but not the terminals, so links must use this value and not
// kTestStage + 1.
constexpr uint32_t kTestInput = kOwnUid + 1;

// The arguments of one create call, kept so a test can compare them with what it gave the
// registry.
struct CreateCall
{
    ka_cipf_pipe *pipe;
    uint32_t uid;
    ka_cipf_property *configuration;
};
std::vector<CreateCall> g_calls;

ka_cipf_stage *CreateTestStage(ka_cipf_pipe *pipe, uint32_t uid, ka_cipf_property *configuration)
{
    g_calls.push_back({pipe, uid, configuration});
    // Stores a uid of its own: the registry writes the requested one over it.
    return MakeTestStage(kOwnUid, 1, 1);
}

// Serves both as the installed populate function and as a library registered later. It publishes
// without a configuration and returns the registry's status, so running it twice on one registry
// gives an error.
int32_t PublishTestStage(ka_cipf_registry *registry)
{
    return ka_cipf_registry_publish_stage(registry, kTestStage, CreateTestStage, nullptr);
}

ka_cipf_registry *g_seen_registry = nullptr;
// Remembers the registry it is called with and returns a failure no other function here uses, so
// the caller can tell that the status was passed on.
int32_t RecordRegistry(ka_cipf_registry *registry)
{
    g_seen_registry = registry;
    return -ka_err_full;
}

// Stands for a backend that can't publish its stages, which has to stop the builder from being
// created.
int32_t FailingPopulate(ka_cipf_registry *)
{
    return -ka_err_data;
}

// Uses uid 0, so the file-sink uid that the test later reads must have been written after this
// function returned.
ka_cipf_stage *CreateFileSink()
{
    return MakeTestStage(0, 1, 0);
}

// Each test starts with no backend installed and leaves none behind.
class RegistryTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The recorded calls are shared by the tests in this process, and one test expects exactly
        // one.
        g_calls.clear();
        ka_cipf_set_backend_entries(nullptr);
    }
    void TearDown() override
    {
        // Runs after the test body has ended, even when an ASSERT cut it short, so the next test
        // never starts with this one's entries installed.
        ka_cipf_set_backend_entries(nullptr);
    }
};

struct ExternalCase
{
    uint32_t uid;
    uint32_t type;
};

// The table shows how the uid decides the one terminal. The second-lowest byte gives the
// direction, 0x52 for output and 0x4E for input. The second-highest gives the kind: 0x50 means
// parameters, while 0x53, 0xFF and 0x00 all end up as frames. So 0x40505202 has a parameter
// output.
TEST_F(RegistryTest, ExternalStagesByUid)
{
    BuilderPtr builder(ka_cipb_create());
    ASSERT_NE(builder, nullptr);
    for (const ExternalCase &c : {ExternalCase{0x40535201, KA_CIPF_TERMINAL_TYPE_FRAME_OUT},
                                  ExternalCase{0x40505202, KA_CIPF_TERMINAL_TYPE_PARAM_OUT},
                                  ExternalCase{0x40534E00, KA_CIPF_TERMINAL_TYPE_FRAME_IN},
                                  ExternalCase{0x40504E02, KA_CIPF_TERMINAL_TYPE_PARAM_IN},
                                  // Unusual lowest and second-highest bytes keep the family.
                                  ExternalCase{0x40FF52FF, KA_CIPF_TERMINAL_TYPE_FRAME_OUT},
                                  ExternalCase{0x40004EC3, KA_CIPF_TERMINAL_TYPE_FRAME_IN}})
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.uid);
        StagePtr stage(ka_cipb_create_stage(builder.get(), nullptr, c.uid));
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(ka_cipf_stage_get_uid(stage.get()), c.uid);
        ASSERT_EQ(ka_cipf_stage_get_terminal_count(stage.get()), 1u);
        ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(stage.get(), 0);
        uint32_t type = 99;
        ASSERT_EQ(ka_cipf_terminal_get_type(terminal, &type), 0);
        EXPECT_EQ(type, c.type);
        // The terminal has the same uid as its stage, which is why the graph links below can pass
        // kSource for both.
        EXPECT_EQ(ka_cipf_terminal_get_uid(terminal), c.uid);
        // External stages do nothing when run.
        EXPECT_EQ(ka_cipf_stage_load(stage.get()), 0);
        EXPECT_EQ(ka_cipf_stage_execute(stage.get()), 0);
        EXPECT_EQ(ka_cipf_stage_wait(stage.get()), 0);
    }
}

// Separates the ways of getting no stage: an unknown uid, bad arguments, and a uid that is
// published but whose backend is missing. All return null, so only the log tells them apart.
TEST_F(RegistryTest, UnknownAndMissingStages)
{
    BuilderPtr builder(ka_cipb_create());
    ASSERT_NE(builder, nullptr);
    LogCapture log;
    EXPECT_EQ(ka_cipb_create_stage(builder.get(), nullptr, 0x12345678), nullptr);
    EXPECT_TRUE(log.Contains("stage: 0x12345678 not found"));
    // A zero uid is turned away as a bad argument, with a different message from the failed lookup
    // above.
    EXPECT_EQ(ka_cipb_create_stage(builder.get(), nullptr, 0), nullptr);
    EXPECT_TRUE(log.Contains("incorrect params: ipb:"));
    EXPECT_EQ(ka_cipb_create_stage(nullptr, nullptr, 0x40535201), nullptr);
    // Published by the common and multi-frame entries, but their backends are not installed here.
    EXPECT_EQ(ka_cipb_create_stage(builder.get(), nullptr, KA_CIPF_STAGE_UID_FILESINK), nullptr);
    EXPECT_TRUE(log.Contains("file-sink backend not installed!"));
    EXPECT_EQ(ka_cipb_create_stage(builder.get(), nullptr, KA_CIPF_STAGE_UID_PLEXA), nullptr);
    EXPECT_TRUE(log.Contains("multi-frame backend not installed!"));
    // The common factory's own uid is not an external stage.
    EXPECT_EQ(ka_cipb_create_stage(builder.get(), nullptr, KA_CIPF_FACTORY_UID_COMMON), nullptr);
    EXPECT_TRUE(log.Contains("unknown stage uid!"));
}

TEST_F(RegistryTest, PublishingAndCreating)
{
    ka_cipf_registry *registry = ka_cipf_registry_create();
    ASSERT_NE(registry, nullptr);
    // A successful publish gives this property to the registry, so it is not destroyed here.
    ka_cipf_property *configuration = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(ka_cipf_registry_publish_stage(registry, kTestStage, CreateTestStage, configuration), 0);
    LogCapture log;
    ka_cipf_property *second = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    EXPECT_EQ(ka_cipf_registry_publish_stage(registry, kTestStage, CreateTestStage, second), -ka_err_argument);
    EXPECT_TRUE(log.Contains("stage already in registry!"));
    // The refused publish did not take the second configuration, so it still belongs to the test
    // and has to be destroyed here.
    ka_cipf_property_destroy(second);
    EXPECT_EQ(ka_cipf_registry_publish_stage(registry, 1, nullptr, nullptr), -ka_err_argument);
    EXPECT_EQ(ka_cipf_registry_publish_stage(nullptr, 1, CreateTestStage, nullptr), -ka_err_argument);

    // A made-up address that is only passed along and compared. The create function records it and
    // must not read through it.
    ka_cipf_pipe *pipe = reinterpret_cast<ka_cipf_pipe *>(0x1000);
    StagePtr stage(ka_cipf_registry_create_stage(registry, pipe, kTestStage));
    ASSERT_NE(stage, nullptr);
    // The create function returned kOwnUid, so this shows that the registry wrote the requested
    // uid over it.
    EXPECT_EQ(stage->uid, kTestStage);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].pipe, pipe);
    EXPECT_EQ(g_calls[0].uid, kTestStage);
    EXPECT_EQ(g_calls[0].configuration, configuration);

    EXPECT_EQ(ka_cipf_registry_publish_terminal(registry, 7, 0x100), 0);
    // The first number differs from the line before, but 0x100 is the same, and that alone makes
    // it a duplicate.
    EXPECT_EQ(ka_cipf_registry_publish_terminal(registry, 8, 0x100), -ka_err_argument);
    EXPECT_TRUE(log.Contains("terminal already in registry!"));
    EXPECT_EQ(ka_cipf_registry_create_stage(nullptr, pipe, kTestStage), nullptr);
    // The configuration goes with the registry.
    ka_cipf_registry_destroy(registry);
    ka_cipf_registry_destroy(nullptr);
}

TEST_F(RegistryTest, InstalledBackendsPopulateTheBuilder)
{
    ka_cipf_backend_entries entries{CreateFileSink, PublishTestStage, nullptr};
    // Must come before ka_cipb_create, since the populate function publishes kTestStage while the
    // builder is being created.
    ka_cipf_set_backend_entries(&entries);
    BuilderPtr builder(ka_cipb_create());
    ASSERT_NE(builder, nullptr);
    StagePtr sink(ka_cipb_create_stage(builder.get(), nullptr, KA_CIPF_STAGE_UID_FILESINK));
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->uid, KA_CIPF_STAGE_UID_FILESINK);
    StagePtr test(ka_cipb_create_stage(builder.get(), nullptr, kTestStage));
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->uid, kTestStage);

    // A further library publishes through the builder's registry; its status comes back unchanged.
    EXPECT_EQ(ka_cipb_register_cipf_library(builder.get(), RecordRegistry), -ka_err_full);
    EXPECT_EQ(g_seen_registry, builder->registry);
    EXPECT_EQ(ka_cipb_register_cipf_library(builder.get(), nullptr), -ka_err_argument);
    // The PSYS populate entry publishing a uid again fails the builder as a whole.
    EXPECT_EQ(ka_cipb_register_cipf_library(builder.get(), PublishTestStage), -ka_err_argument);

    entries.program_group_populate = FailingPopulate;
    ka_cipf_set_backend_entries(&entries);
    // One failing populate function means no builder at all, not a builder with fewer stages.
    EXPECT_EQ(ka_cipb_create(), nullptr);
}

TEST_F(RegistryTest, FreshBuilderHasNoNativeGraphs)
{
    BuilderPtr builder(ka_cipb_create());
    ASSERT_NE(builder, nullptr);
    LogCapture log;
    EXPECT_EQ(ka_cipb_get_native_graph(builder.get(), "preview"), nullptr);
    EXPECT_TRUE(log.Contains("\"preview\" not found!"));
    for (uint32_t n = 0; n < 3; ++n)
        EXPECT_EQ(ka_cipb_enumerate_native_graphs(builder.get(), n), nullptr);
    // Never added to the builder's list, so both create calls refuse it. It stays with the test,
    // which destroys it below.
    ka_cipf_dag_descriptor *foreign = ka_cipf_dag_descriptor_create();
    EXPECT_EQ(ka_cipb_create_pipeline_with_context(builder.get(), foreign, builder.get()), nullptr);
    EXPECT_EQ(ka_cipb_create_pipeline(builder.get(), foreign), nullptr);
    ka_cipf_dag_descriptor_destroy(foreign);
    EXPECT_EQ(ka_cipb_destroy(nullptr), -ka_err_argument);
}

// Builds a descriptor item by item.
class Descriptor
{
  public:
    explicit Descriptor(const char *name) : m_descriptor(ka_cipf_dag_descriptor_create())
    {
        // Copies at most one character less than the array holds, so a longer name is cut short
        // and the last byte is left as it was.
        std::strncpy(m_descriptor->name, name, sizeof(m_descriptor->name) - 1);
    }
    Descriptor &Stage(uint32_t uid, std::vector<ka_cipf_dag_attribute> attributes = {})
    {
        return Item(KA_CIPF_DAG_ITEM_STAGE, uid, attributes);
    }
    // A connection has no uid of its own and uses 0; its attributes say which stages and terminals
    // it joins.
    Descriptor &Connection(std::vector<ka_cipf_dag_attribute> attributes)
    {
        return Item(KA_CIPF_DAG_ITEM_CONNECTION, 0, attributes);
    }
    // The builder takes the descriptor as one of its native graphs.
    ka_cipf_dag_descriptor *GiveTo(ka_cipb *builder)
    {
        // From here on the descriptor belongs to the builder. The class has no destructor that
        // would free it, so a chain has to end in this call, and end in it once.
        EXPECT_EQ(ka_list_append(&builder->native_graphs, m_descriptor), 0);
        return m_descriptor;
    }

  private:
    Descriptor &Item(uint32_t type, uint32_t uid, const std::vector<ka_cipf_dag_attribute> &attributes)
    {
        ka_cipf_dag_item *item = ka_cipf_dag_item_create();
        item->type = type;
        item->uid = uid;
        for (const ka_cipf_dag_attribute &value : attributes)
        {
            // The caller's attributes may be temporaries, so each is copied into one created for
            // the item.
            ka_cipf_dag_attribute *attribute = ka_cipf_dag_attribute_create();
            *attribute = value;
            ka_cipf_dag_item_add_attribute(item, attribute);
        }
        ka_cipf_dag_descriptor_add_item(m_descriptor, item);
        return *this;
    }

    ka_cipf_dag_descriptor *m_descriptor;
};

constexpr uint32_t kSource = 0x40535201;
constexpr uint32_t kSink = 0x40534E01;

// The terminal uid chooses how a terminal is found: a real uid names it, and
// KA_CIPB_TERMINAL_BY_INDEX makes the value its index. The order of the five attributes matters to
// the broken graphs, which duplicate the entry at position 1, the source stage, and drop the last,
// the sink terminal.
std::vector<ka_cipf_dag_attribute> Link(uint64_t source, uint64_t source_terminal_uid, uint64_t source_value,
                                        uint64_t sink, uint64_t sink_terminal_uid, uint64_t sink_value)
{
    return {{KA_CIPB_CONNECTION_HOST_FLAG, 0, 0},
            {KA_CIPB_CONNECTION_SOURCE_STAGE, 0, source},
            {KA_CIPB_CONNECTION_SOURCE_TERMINAL, source_terminal_uid, source_value},
            {KA_CIPB_CONNECTION_SINK_STAGE, 0, sink},
            {KA_CIPB_CONNECTION_SINK_TERMINAL, sink_terminal_uid, sink_value}};
}

TEST_F(RegistryTest, NativeGraphBuildsItsPipe)
{
    ka_cipf_backend_entries entries{nullptr, PublishTestStage, nullptr};
    ka_cipf_set_backend_entries(&entries);
    BuilderPtr builder(ka_cipb_create());
    ASSERT_NE(builder, nullptr);
    // The temporary Descriptor is gone after this statement, but the returned pointer stays good
    // because the builder holds the graph. The test stage also carries an attribute of type 7,
    // which must not keep the pipe from being built.
    ka_cipf_dag_descriptor *descriptor =
        Descriptor("still")
            .Stage(kSource)
            .Stage(kTestStage, {{KA_CIPB_STAGE_ATTRIBUTE_PROPERTY, kAttribute, 42}, {7, 1, 1}})
            .Stage(kSink)
            // By terminal uid, then by index on both sides.
            .Connection(Link(kSource, kSource, 0, kTestStage, kTestInput, 0))
            .Connection(Link(kTestStage, KA_CIPB_TERMINAL_BY_INDEX, 0, kSink, KA_CIPB_TERMINAL_BY_INDEX, 0))
            .GiveTo(builder.get());
    EXPECT_EQ(ka_cipb_get_native_graph(builder.get(), "still"), descriptor);
    EXPECT_EQ(ka_cipb_enumerate_native_graphs(builder.get(), 0), descriptor);

    int context = 0;
    PipePtr pipe(ka_cipb_create_pipeline_with_context(builder.get(), descriptor, &context));
    ASSERT_NE(pipe, nullptr);
    ASSERT_EQ(ka_cipf_pipe_get_num_stages(pipe.get()), 3u);
    // Stages appear in the pipe in the order of their items in the graph.
    EXPECT_EQ(ka_cipf_pipe_enumerate_stages(pipe.get(), 0)->uid, kSource);
    ka_cipf_stage *test = ka_cipf_pipe_enumerate_stages(pipe.get(), 1);
    EXPECT_EQ(test->uid, kTestStage);
    EXPECT_EQ(ka_cipf_pipe_enumerate_stages(pipe.get(), 2)->uid, kSink);
    EXPECT_EQ(ka_cipf_stage_get_iteration_index(test), 0u);
    uint64_t value = 0;
    // The property attribute has become a 64-bit property on the stage, found under the
    // attribute's uid and holding its value, 42.
    ASSERT_EQ(ka_cipf_property_get_uint64_value(ka_cipf_stage_get_property_ref(test, kAttribute), &value), 0);
    EXPECT_EQ(value, 42u);
    void *reference = nullptr;
    ka_cipf_property *context_property =
        ka_cipf_pipe_get_property_ref(pipe.get(), KA_CIPF_PIPE_PROPERTY_CLIENT_CONTEXT);
    ASSERT_EQ(ka_cipf_property_get_value_reference(context_property, &reference), 0);
    // The pipe keeps the context pointer itself, so the client gets back the very address it
    // passed in.
    EXPECT_EQ(reference, &context);
}

struct BrokenGraph
{
    const char *name;
    // One inner list for each connection item. An empty inner list is a connection without
    // attributes, which differs from having no connection.
    std::vector<std::vector<ka_cipf_dag_attribute>> connections;
    const char *message;
};

TEST_F(RegistryTest, BrokenNativeGraphsBuildNothing)
{
    ka_cipf_backend_entries entries{nullptr, PublishTestStage, nullptr};
    ka_cipf_set_backend_entries(&entries);
    BuilderPtr builder(ka_cipb_create());
    ASSERT_NE(builder, nullptr);
    // A valid link from source to test stage. Alone it still fails, because the third stage, the
    // sink, is then left unconnected; the other lists are made from it by a single change.
    auto good = Link(kSource, kSource, 0, kTestStage, kTestInput, 0);
    auto missing = good;
    missing.pop_back();
    auto doubled = good;
    doubled.push_back(good[1]);
    const std::vector<BrokenGraph> cases = {
        {"unconnected", {good}, "was not added topipeline"},
        {"no_attributes", {{}}, "connection item attributes missing!"},
        {"missing", {missing}, "required connection attributes missing!"},
        {"doubled", {doubled}, "more than one attribute of same type 512!"},
        {"no_stage", {Link(0x11111111, 0, 0, kTestStage, kTestInput, 0)}, "connection source stage not found!"},
        {"no_terminal",
         {Link(kSource, KA_CIPB_TERMINAL_BY_INDEX, 5, kTestStage, kTestInput, 0)},
         "could not get source terminal!"},
    };
    // One builder serves all the cases, so a failed build must also leave it able to handle the
    // next graph.
    for (const BrokenGraph &c : cases)
    {
        SCOPED_TRACE(c.name);
        Descriptor descriptor(c.name);
        // The stages are valid and the same in every case, so only the connections can cause the
        // failure.
        descriptor.Stage(kSource).Stage(kTestStage).Stage(kSink);
        for (const auto &attributes : c.connections)
            descriptor.Connection(attributes);
        // Handed over before the build, or the builder would refuse the graph as foreign and the
        // intended check would never run.
        ka_cipf_dag_descriptor *graph = descriptor.GiveTo(builder.get());
        // A new capture for each case keeps a message from an earlier graph from satisfying this
        // one.
        LogCapture log;
        EXPECT_EQ(ka_cipb_create_pipeline_with_context(builder.get(), graph, &entries), nullptr);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(log.Contains("bailing out!"));
    }
}
} // namespace
