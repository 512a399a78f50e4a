// The object registry, the input provider and the lookups it is built from.
#include "ispctl/ka_pal_objects.h"
#include "pal/ka_pal_inputs.h"
#include "pal_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pal_test;

namespace
{

// A successful lookup replaces what the caller's vector held, even when the kernel takes no
// inputs, as 53711 shows. A failed one returns 32 and leaves the vector alone, and a negative uuid
// fails in the same way. The -1 put in beforehand tells an emptied vector from an untouched one.
TEST(PalKernelInputs, TheInputsOfAKernelInParameterOrder)
{
    struct Case
    {
        int32_t uuid;
        uint32_t result;
        std::vector<int32_t> inputs;
    };
    const Case cases[] = {
        {25352, 0, {6209}},
        {28030, 0, {28030}},
        {45482, 0, {15385, 6323, 56116, 51557, 13749}},
        {16882, 0, {52383, 51557, 13749}},
        {55837, 0, {40507, 60400, 7627}},
        {41165, 0, {40386, 10384, 44420, 60400, 50057, 13205}},
        {53711, 0, {}},
        {8682, 32, {-1}},
        {13026, 32, {-1}},
        {64138, 32, {-1}},
        {4242, 32, {-1}},
        {-5, 32, {-1}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.uuid);
        std::vector<int32_t> inputs = {-1};
        EXPECT_EQ(ka_pal_get_kernel_inputs(c.uuid, &inputs), c.result);
        EXPECT_EQ(inputs, c.inputs);
    }
    // Counts the rows of the record table whose uuid also has an input table. A kernel added to or
    // taken out of either table can move this number.
    uint32_t with_table = 0;
    for (const ka_pal_record_row &record : ka_pal_record_rows)
    {
        std::vector<int32_t> inputs;
        with_table += ka_pal_get_kernel_inputs(static_cast<int32_t>(record.uuid), &inputs) == 0;
    }
    EXPECT_EQ(with_table, 374u);
}

// A pair of callbacks that counts its calls.
struct Probe
{
    bool changed = true;
    uint32_t result = 0;
    int tests = 0;
    int runs = 0;
    std::vector<const ka_isp_vyr_run_kernels *> seen;

    // Both callbacks capture this, so the probe must stay where it is and outlive the registry it
    // is registered with.
    void registerWith(PalObjectRegistry &registry, int32_t uuid)
    {
        registry.registerKernel(
            [this](const ka_isp_vyr_run_kernels &) {
                ++tests;
                return changed;
            },
            [this](const ka_isp_vyr_run_kernels &rk) {
                ++runs;
                seen.push_back(&rk);
                return result;
            },
            uuid);
    }
};

// Shows who owns an object and who calls it: the test hands it over and never calls
// registerKernels itself, and the destructor counts into an int that outlives the object.
class CountedObject : public PalObject
{
  public:
    CountedObject(Probe &probe, int *deleted) : probe_(probe), deleted_(deleted)
    {
    }
    ~CountedObject() override
    {
        ++*deleted_;
    }
    void registerKernels(PalObjectRegistry &registry) override
    {
        probe_.registerWith(registry, 77);
    }

  private:
    Probe &probe_;
    int *deleted_;
};

TEST(PalObjectRegistry, RunKernelForceChangeAndTwoEntries)
{
    int deleted = 0;
    Probe first;
    Probe second;
    {
        // The inner scope ends the registry before the last check, so that the object's deletion
        // can be counted. The probes stand outside it because the registry's callbacks point at
        // them.
        PalObjectRegistry registry;
        registry.addObject(std::make_unique<CountedObject>(first, &deleted));
        // A second pair of callbacks under the same uuid, registered without an object. Both pairs
        // are kept, and they run in the order of registration.
        second.registerWith(registry, 77);
        std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(77), Kernel(77), Kernel(5)};
        ka_isp_vyr_kernel_list list{3, kernels.data(), 0};
        ASSERT_EQ(registry.setRunKernels(&list), 0u);
        EXPECT_EQ(registry.findRunKernel(77), &kernels[0]) << "the first entry of a uuid";
        EXPECT_EQ(registry.findRunKernel(6), nullptr);

        first.result = 3;
        second.result = 9;
        EXPECT_EQ(registry.runKernel(77, false), 9u) << "the last one that ran";
        EXPECT_EQ(first.runs + second.runs, 2);

        second.changed = false;
        // Only the first pair still reports a change, so its 3 is the result, although the second
        // pair was registered later.
        EXPECT_EQ(registry.runKernel(77, false), 3u);
        first.changed = false;
        bool ran = true;
        // When no callback ran there is no kernel result to return; the caller gets 32 and can
        // tell this case by the flag.
        EXPECT_EQ(registry.runKernel(77, false, &ran), 32u);
        EXPECT_FALSE(ran);
        const int tests = first.tests;
        EXPECT_EQ(registry.runKernel(77, true, &ran), 9u);
        EXPECT_TRUE(ran);
        EXPECT_EQ(first.tests, tests) << "force skips isChanged";
        EXPECT_EQ(registry.runKernel(5, true), 32u) << "listed, but no object registered it";

        first.changed = true;
        const int runs = first.runs;
        registry.runAll();
        // One more run, although the list names 77 twice: runAll goes by what is registered, not
        // by the entries of the list. The second pair still reports no change.
        EXPECT_EQ(first.runs, runs + 1);

        EXPECT_EQ(registry.setRunKernels(nullptr), 32u);
        EXPECT_EQ(registry.findRunKernel(77), nullptr) << "no entry of the earlier list survives";
        EXPECT_EQ(registry.runKernel(77, true), 32u);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

// Whatever the order of a list, each uuid finds its first entry, and a uuid between or beside the listed ones none.
TEST(PalObjectRegistry, EveryUuidFindsItsFirstEntryInAnyOrder)
{
    struct Case
    {
        std::vector<uint32_t> uuids;
    };
    // A long list of few uuids, each many times over: a sort that does not keep the order of equal uuids shows.
    std::vector<uint32_t> many;
    // The values repeat as 1, 201, 401, 101, 301, so 64 entries hold five uuids, each 12 or 13
    // times and out of order.
    for (uint32_t k = 0; k < 64; ++k)
        many.push_back(1 + (k * 7) % 5 * 100);
    const Case cases[] = {
        {many}, {{77, 5, 77}}, {{5, 77, 77, 5}}, {{900, 77, 5, 900, 3, 77, 5}}, {{3}}, {{}},
    };
    // One registry serves all the cases, so each list has to replace the one before it completely;
    // a leftover entry would point into a vector that is already gone.
    PalObjectRegistry registry;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.uuids.size());
        std::vector<ka_isp_vyr_run_kernels> kernels;
        for (uint32_t uuid : c.uuids)
            kernels.push_back(Kernel(uuid));
        ka_isp_vyr_kernel_list list{static_cast<uint32_t>(kernels.size()), kernels.data(), 0};
        // A list of no entries is accepted, unlike a null list, which gives 32.
        ASSERT_EQ(registry.setRunKernels(&list), 0u);
        for (size_t i = 0; i < kernels.size(); ++i)
        {
            // A plain search from the front gives the expected entry, independent of how the
            // registry looks it up.
            size_t first = 0;
            while (c.uuids[first] != c.uuids[i])
                ++first;
            EXPECT_EQ(registry.findRunKernel(static_cast<int32_t>(c.uuids[i])), &kernels[first]) << c.uuids[i];
        }
        // The values lie below, between and above the listed ones, such as 76 and 78 around 77 or
        // 901 after 900. The negative one checks that the signed argument does not match the
        // unsigned uuid 77.
        for (int32_t absent : {0, 2, 4, 76, 78, 402, 901, -77})
            EXPECT_EQ(registry.findRunKernel(absent), nullptr) << absent;
    }
}

TEST(PalInputProvider, DefaultsRunInputsAndDirectInputs)
{
    // The only listed kernel takes input 6209, so the provider has a default for that id and none
    // for 6323, which it can give only once a blob brings it.
    std::vector<ka_isp_vyr_run_kernels> lca = {Kernel(25352)};
    ka_isp_vyr_kernel_list list{1, lca.data(), 0};
    PalInputProvider provider(&list);

    void *input = nullptr;
    ASSERT_EQ(provider.getInput(6209, &input), 0u);
    const std::vector<uint32_t> defaults = {0, 1, 1, 1, 64, 64, 64, 0xFFFF0};
    for (uint32_t w = 0; w < 8; ++w)
    {
        EXPECT_EQ(U32(input, 4 * w), defaults[w]) << "word " << w;
    }
    void *other = nullptr;
    EXPECT_EQ(provider.getInput(6323, &other), 32u);
    EXPECT_EQ(other, nullptr);

    Blob blob;
    blob.add(6209, {{0, 1}}).add(6209, {{0, 2}}).add(6323);
    ka_binary_data view = blob.view();
    ASSERT_EQ(provider.setInputBlob(&view), 0u);
    ASSERT_EQ(provider.getInput(6209, &input), 0u);
    EXPECT_EQ(input, blob.payload(0)) << "the first record of an id wins";
    ASSERT_EQ(provider.getInput(6323, &input), 0u);
    EXPECT_EQ(input, blob.payload(2));

    ka_binary_data empty{view.data, 0};
    EXPECT_EQ(provider.setInputBlob(&empty), 32u);
    ASSERT_EQ(provider.getInput(6209, &input), 0u);
    EXPECT_NE(input, blob.payload(0)) << "a failed blob leaves no input of the earlier one";
    EXPECT_EQ(provider.getInput(6323, &input), 32u);

    // A record past the blob's end stops the walk; the records before it count.
    Blob cut;
    // The size field claims 4000 bytes where only the 32 of the payload follow, so 6209 falls back
    // to its default while the call still succeeds.
    cut.add(6323).raw(6209, 4000, std::vector<uint8_t>(32, 0));
    ka_binary_data cut_view = cut.view();
    ASSERT_EQ(provider.setInputBlob(&cut_view), 0u);
    EXPECT_EQ(provider.getInput(6323, &input), 0u);
    ASSERT_EQ(provider.getInput(6209, &input), 0u);
    EXPECT_NE(input, cut.payload(1));

    // Starting from a non-null pointer shows that the call writes null when no direct inputs were
    // set, and still succeeds.
    void *pointer = &provider;
    EXPECT_EQ(provider.getDirectInput(9, &pointer), 0u);
    EXPECT_EQ(pointer, nullptr);
    std::vector<void *> direct(22);
    for (size_t k = 0; k < direct.size(); ++k)
    {
        // Made-up addresses, told apart by their last digits. They are only compared, never read
        // through.
        direct[k] = reinterpret_cast<void *>(0x1000 + k);
    }
    EXPECT_EQ(provider.setDirectInputs(direct.data()), 0u);
    // A null array is refused, and the array set before stays in force, as the next lookup shows.
    // The valid indices are 0 to 21.
    EXPECT_EQ(provider.setDirectInputs(nullptr), 32u);
    EXPECT_EQ(provider.getDirectInput(21, &pointer), 0u);
    EXPECT_EQ(pointer, direct[21]);
    EXPECT_EQ(provider.getDirectInput(22, &pointer), 32u);
    EXPECT_EQ(provider.getDirectInput(-1, &pointer), 32u);
}

// The provider finds the records where the parameter layer's own walk applies them: each at the previous start
// plus its size raised to a multiple of 8, so that a size field that is not a multiple of 8 does not shift the
// records behind it.
TEST(PalInputProvider, WalksTheBlobInTheParameterLayersSteps)
{
    std::vector<ka_isp_vyr_run_kernels> lca = {Kernel(25352)};
    ka_isp_vyr_kernel_list list{1, lca.data(), 0};
    PalInputProvider provider(&list);
    Blob blob;
    // The size field counts the 8-byte record header: 12 is the header and 4 bytes, 9 is the
    // header and 1. Both records take up 16 bytes, so a walk that stepped by the raw size would
    // miss the record behind each of them.
    blob.raw(6323, 12, {1, 2, 3, 4}).add(6209, {{0, 7}}).raw(4787, 9, {5}).add(34710);
    ka_binary_data view = blob.view();
    ASSERT_EQ(provider.setInputBlob(&view), 0u);
    const struct
    {
        int32_t id;
        size_t record;
    } cases[] = {{6323, 0}, {6209, 1}, {4787, 2}, {34710, 3}};
    for (const auto &c : cases)
    {
        void *input = nullptr;
        ASSERT_EQ(provider.getInput(c.id, &input), 0u) << c.id;
        EXPECT_EQ(input, blob.payload(c.record)) << c.id;
    }
    EXPECT_EQ(blob.payload(1) - blob.payload(0), 16) << "the 12-byte record takes 16";
}

TEST(PalInputProvider, KernelsSharingAnInputGetOneDefaultBuffer)
{
    // gdc4_2 and gdc5 both take 60400; applycorrection and lsc_1_1 both take 51557 and 13749.
    std::vector<ka_isp_vyr_run_kernels> kernels = {Kernel(55837), Kernel(41165), Kernel(45482), Kernel(16882),
                                                   Kernel(8682)};
    // The list also names 8682, which has no input table. It must not keep the other kernels from
    // getting their defaults.
    ka_isp_vyr_kernel_list list{static_cast<uint32_t>(kernels.size()), kernels.data(), 0};
    PalInputProvider provider(&list);
    void *first = nullptr;
    ASSERT_EQ(provider.getInput(60400, &first), 0u);
    void *again = nullptr;
    ASSERT_EQ(provider.getInput(60400, &again), 0u);
    EXPECT_EQ(first, again);
    for (int32_t id : {40507, 7627, 40386, 13205, 15385, 52383, 51557, 13749})
    {
        EXPECT_EQ(provider.getInput(id, &again), 0u) << id;
    }
    // Without a list there are no kernels to take defaults from, so even 6209 is not found.
    PalInputProvider none(nullptr);
    EXPECT_EQ(none.getInput(6209, &again), 32u);
}

TEST(PalInputDefaults, NothingIsReusedUnlessTheCallerSendsATable)
{
    // Filling the table with 0xFF first proves that the defaults write all 160 bytes, not just
    // those that differ from zero.
    std::vector<uint8_t> table(160, 0xFF);
    ka_pal_set_input_defaults(7495, table.data());
    EXPECT_EQ(table, std::vector<uint8_t>(160, 0));
    EXPECT_EQ(ka_pal_get_input_size(7495), 160u);
    EXPECT_EQ(ka_pal_get_input_size(6209), 32u);
}

} // namespace
