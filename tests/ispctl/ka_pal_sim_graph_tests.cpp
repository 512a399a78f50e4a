// The parameter-layer object with the real kernel layer over the simulated camera's first program group.
#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_graphfiles.h"
#include "ispctl/ka_isp_vyr_output.h"
#include "ispctl/ka_pal.h"
#include "pal/ka_pal_record.h"
#include "pal_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace GQMZ;
using namespace pal_test;

namespace
{

const std::string kFolder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";

// Lets a unique_ptr own the graph, so an assertion that returns early from the test still deletes
// it.
struct GraphDeleter
{
    void operator()(IGraphConfig *graph) const
    {
        delete graph;
    }
};

TEST(PalSimGraph, ARunFillsExactlyTheOutputSizeWithTheListedUuidsInOrder)
{
    GraphFiles files;
    ASSERT_EQ(files.Load(kFolder + "graph_descriptor.xml", kFolder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml"), 0);
    NodeIterator entries(files.settings());
    IGraphConfig *entry = entries.IterateByKey(UID_SETTINGS);
    ASSERT_NE(entry, nullptr);
    IGraphConfig *created = nullptr;
    ASSERT_EQ(files.CreateGraph(entry, &created), 0);
    std::unique_ptr<IGraphConfig, GraphDeleter> graph(created);

    IGraphConfig *group = nullptr;
    for (auto &[key, item] : GraphConfigNode::FromInterface(graph.get())->items)
    {
        std::string type;
        // The item's kind is tested first, because the cast to GraphConfigNode holds only for node
        // items. The loop stops at the first match, and the group it finds points into the graph,
        // which must stay alive while the group is walked.
        if (item->type == GQMZ_ITEM_NODE && static_cast<GraphConfigNode *>(item.get())->getValue(UID_TYPE, type) == 0 &&
            type == "program_group")
        {
            group = static_cast<GraphConfigNode *>(item.get());
            break;
        }
    }
    ASSERT_NE(group, nullptr);
    // The group's kernels as its run-kernel list names them: uuid and enable in the group's order.
    std::vector<ka_isp_vyr_run_kernels> kernels;
    NodeIterator nodes(group);
    for (IGraphConfig *kernel = nodes.IterateByType(UID_KERNEL); kernel != nullptr;
         kernel = nodes.IterateByType(UID_KERNEL))
    {
        int32_t uuid = 0;
        // Enable starts at 1 and the result of reading it goes unchecked, unlike the uuid's, so a
        // kernel may come without the key.
        int32_t enabled = 1;
        ASSERT_EQ(kernel->getValue(UID_PAL_UUID, uuid), 0);
        kernel->getValue(UID_ENABLED, enabled);
        kernels.push_back(Kernel(static_cast<uint32_t>(uuid), enabled));
    }
    ASSERT_FALSE(kernels.empty());
    // The list borrows the vector's storage, so no kernel may be appended from here on.
    ka_isp_vyr_kernel_list list{static_cast<uint32_t>(kernels.size()), kernels.data(), 0};

    const uint32_t size = ka_isp_vyr_get_output_size(&list);
    EXPECT_EQ(size, ka_pal_get_output_size(&list));
    // Whole 64-bit words keep the output aligned to 8, and the extra word rounds up: a size of 100
    // gives 13 words, or 104 bytes.
    std::vector<uint64_t> storage(size / 8 + 1, 0);
    ka_binary_data descriptor{storage.data(), size};
    ka_pal_handle *handle = ka_pal_create();
    ASSERT_NE(handle, nullptr);
    Blob blob;
    blob.add(28030, {{0, 1000}});
    ka_binary_data input = blob.view();
    std::vector<void *> direct(22, nullptr);
    std::vector<ka_pal_kernel_error> errors(list.kernel_count);
    uint32_t count = 0;
    ASSERT_EQ(ka_pal_run(handle, &input, &descriptor, &list, direct.data(), errors.data(), &count), 0u);
    EXPECT_EQ(descriptor.size, size);

    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(storage.data());
    std::vector<uint32_t> found;
    // The run writes the record 28030 ahead of the kernels' own records, so it leads the expected
    // order.
    std::vector<uint32_t> expected = {28030};
    uint32_t at = 0;
    while (at < size)
    {
        const uint32_t record_size = U32(bytes, at + 4);
        // The step to the next record is the size read from this one. Requiring at least 32 keeps
        // the walk moving, since a size of 0 would loop forever.
        ASSERT_GE(record_size, 32u);
        found.push_back(U32(bytes, at));
        at += record_size;
    }
    for (uint32_t i = 0; i < list.kernel_count; ++i)
    {
        // A listed kernel whose record size is 0 leaves no record in the output, so it is not
        // expected either.
        if (ka_pal_get_record_size(static_cast<int32_t>(list.run_kernels[i].kernel_uuid)) != 0)
        {
            expected.push_back(list.run_kernels[i].kernel_uuid);
        }
    }
    EXPECT_EQ(at, size);
    EXPECT_EQ(found, expected);
    // At least one kernel must have a record, or the comparison above would cover the leading
    // record alone.
    EXPECT_GT(expected.size(), 1u);
    ka_pal_destroy(handle);
}

} // namespace
