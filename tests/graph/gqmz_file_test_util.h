// Helpers of the graph-file tests: a compact text form of a tree, temporary folders and files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "graph/gqmz_graphconfig.h"
#include "hal/GraphConfigManager.h"

namespace graph_file_test
{
using GQMZ::GraphConfigNode;
using GQMZ::IGraphConfig;

// Items in stored order: key=N for integers, key='text' for texts, key{...} for nodes, separated by blanks.
inline std::string Render(GraphConfigNode *node)
{
    std::string text;
    for (const auto &[key, item] : node->items)
    {
        if (!text.empty())
            text += ' ';
        text += GQMZ::ItemUID::KeyToString(key);
        if (item->type == GQMZ::GQMZ_ITEM_INT)
            text += "=" + std::to_string(static_cast<GQMZ::GraphConfigIntAttribute *>(item.get())->value);
        else if (item->type == GQMZ::GQMZ_ITEM_STR)
            text += "='" + static_cast<GQMZ::GraphConfigStrAttribute *>(item.get())->value + "'";
        else
            text += "{" + Render(static_cast<GraphConfigNode *>(item.get())) + "}";
    }
    return text;
}

inline std::string Render(IGraphConfig *tree)
{
    return tree == nullptr ? "null" : Render(GraphConfigNode::FromInterface(tree));
}

struct TreeDeleter
{
    void operator()(IGraphConfig *tree) const
    {
        delete tree;
    }
};
using Tree = std::unique_ptr<IGraphConfig, TreeDeleter>;

// The pipeline's custom keys (sensor attributes and output ports), registered before the graph files are read.
inline const std::map<std::string, GQMZ::ItemUID> &PipelineKeys()
{
    return GraphConfigManager::CustomKeys();
}

// A folder of its own for each test, removed afterwards.
class TempFolder
{
  public:
    TempFolder()
    {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string("gqmz_") + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Write(const std::string &name, const std::string &content) const
    {
        std::filesystem::path file = path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    std::filesystem::path path;
};
} // namespace graph_file_test
