#include "graph/gqmz_graphfiles.h"

#include <cstdlib>
#include <sstream>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_xmlparser.h"

namespace GQMZ
{
namespace
{
bool ParseNumber(const std::string &text, uint32_t &value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

void AppendTree(GraphConfigNode *node, int depth, std::string &text)
{
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (const auto &[key, item] : node->items)
    {
        const char *keyText = ItemUID::KeyToString(key);
        if (item->type == GQMZ_ITEM_INT)
        {
            text += indent + "'" + keyText + "'(" + std::to_string(key) + ") int [Attr] '" +
                    std::to_string(static_cast<GraphConfigIntAttribute *>(item.get())->value) + "'\n";
        }
        else if (item->type == GQMZ_ITEM_STR)
        {
            text += indent + "'" + keyText + "' str [Attr] '";
            text += static_cast<GraphConfigStrAttribute *>(item.get())->value;
            text += "'\n";
        }
        else if (item->type == GQMZ_ITEM_NODE)
        {
            text += indent + "'" + keyText + "'(" + std::to_string(key) + ") [Node]\n";
            AppendTree(static_cast<GraphConfigNode *>(item.get()), depth + 1, text);
        }
    }
}

} // namespace

std::recursive_timed_mutex &GraphParseLock()
{
    static std::recursive_timed_mutex lock;
    return lock;
}

int32_t GraphStreamConfig::Parse(const std::string &text, GraphStreamConfig &config, std::string &error)
{
    config = GraphStreamConfig();
    std::string normalised = text;
    for (char &c : normalised)
        if (c == ',')
            c = ' ';
    std::istringstream items(normalised);
    std::string item;
    while (items >> item)
    {
        size_t equals = item.find('=');
        std::string name = item.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        uint32_t number = 0;
        if (equals == std::string::npos || name.empty())
        {
            error = item;
            return -ka_err_argument;
        }
        if (name == "fps")
        {
            if (!ParseNumber(value, config.fps))
            {
                error = item;
                return -ka_err_argument;
            }
            continue;
        }
        if (name == "dvs")
        {
            if (!ParseNumber(value, number) || number > 1)
            {
                error = item;
                return -ka_err_argument;
            }
            config.dvs = number == 1;
            continue;
        }
        Stream stream;
        stream.sink = name;
        size_t x1 = value.find('x');
        size_t x2 = x1 == std::string::npos ? std::string::npos : value.find('x', x1 + 1);
        if (x1 == std::string::npos || !ParseNumber(value.substr(0, x1), stream.width) ||
            !ParseNumber(value.substr(x1 + 1, x2 == std::string::npos ? std::string::npos : x2 - x1 - 1),
                         stream.height) ||
            (x2 != std::string::npos && !ParseNumber(value.substr(x2 + 1), stream.bpp)))
        {
            error = item;
            return -ka_err_argument;
        }
        config.streams.push_back(stream);
    }
    if (config.streams.empty())
    {
        error = "no stream";
        return -ka_err_argument;
    }
    return ka_err_none;
}

GraphFiles::~GraphFiles()
{
    release();
}

void GraphFiles::release()
{
    delete mDescriptor;
    delete mSettings;
    mDescriptor = nullptr;
    mSettings = nullptr;
    mQuery.setGraphDescriptor(nullptr);
    mQuery.setGraphSettings(nullptr);
}

int32_t GraphFiles::Load(const std::string &descriptorPath, const std::string &settingsPath,
                         const std::map<std::string, ItemUID> &customKeys)
{
    release();
    {
        std::lock_guard<std::recursive_timed_mutex> lock(GraphParseLock());
        ItemUID::AddCustomKeyMap(customKeys);
        GQMZParser parser;
        parser.parseGQMZXmlFile(descriptorPath.c_str(), &mDescriptor);
        if (mDescriptor != nullptr)
            parser.parseGQMZXmlFile(settingsPath.c_str(), &mSettings);
    }
    if (mDescriptor == nullptr || mSettings == nullptr)
    {
        release();
        return -ka_err_corrupted;
    }
    mQuery.setGraphDescriptor(mDescriptor);
    mQuery.setGraphSettings(mSettings);
    return ka_err_none;
}

int32_t GraphFiles::SelectSettings(const GraphStreamConfig &config, IGraphConfig **entry)
{
    if (entry == nullptr)
        return -ka_err_argument;
    *entry = nullptr;
    if (mDescriptor == nullptr || mSettings == nullptr)
        return -ka_err_corrupted;

    GraphQuery::Query query;
    query[{UID_ACTIVE_OUTPUTS}] = std::to_string(config.streams.size());
    query[{UID_DVS}] = config.dvs ? "1" : "0";
    for (const auto &stream : config.streams)
    {
        ItemUID sink = ItemUID::StringToKey(stream.sink);
        if (sink == UID_NA)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No settings entry has a sink named %s", stream.sink.c_str());
            return -ka_err_data;
        }
        query[{sink, UID_WIDTH}] = std::to_string(stream.width);
        query[{sink, UID_HEIGHT}] = std::to_string(stream.height);
        if (stream.bpp != 0)
            query[{sink, UID_BPP}] = std::to_string(stream.bpp);
    }
    GraphQuery::ResultList matches;
    int32_t status = mQuery.querySettings(query, matches, true);
    if (status != ka_err_none)
        return status;
    *entry = matches.front();
    if (config.fps == 0)
        return ka_err_none;
    for (IGraphConfig *candidate : matches)
    {
        int32_t fps = 0;
        if (candidate->getValue(UID_FPS, fps) == ka_err_none && fps == static_cast<int32_t>(config.fps))
        {
            *entry = candidate;
            return ka_err_none;
        }
    }
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No settings matching the query found at %u fps", config.fps);
    *entry = nullptr;
    return -ka_err_data;
}

int32_t GraphFiles::CreateGraph(IGraphConfig *entry, IGraphConfig **graph)
{
    return mQuery.createGraph(entry, graph);
}

std::string GraphTreeText(IGraphConfig *tree)
{
    std::string text;
    if (tree != nullptr)
        AppendTree(GraphConfigNode::FromInterface(tree), 0, text);
    return text;
}

int32_t DescribeGraphForStreams(const std::string &descriptorPath, const std::string &settingsPath,
                                const GraphStreamConfig &config, std::string &text,
                                const std::map<std::string, ItemUID> &customKeys)
{
    text.clear();
    GraphFiles files;
    int32_t status = files.Load(descriptorPath, settingsPath, customKeys);
    if (status != ka_err_none)
    {
        text = "cannot load the graph files " + descriptorPath + " and " + settingsPath + "\n";
        return status;
    }
    IGraphConfig *entry = nullptr;
    status = files.SelectSettings(config, &entry);
    if (status != ka_err_none)
    {
        text = "no settings entry of " + settingsPath + " serves the stream configuration\n";
        return status;
    }
    IGraphConfig *graph = nullptr;
    status = files.CreateGraph(entry, &graph);
    std::unique_ptr<IGraphConfig> owned(graph);
    int32_t settingsKey = 0;
    int32_t graphId = 0;
    entry->getValue(UID_KEY, settingsKey);
    entry->getValue(UID_ID, graphId);
    if (status != ka_err_none)
    {
        text = "settings key " + std::to_string(settingsKey) + ": graph " + std::to_string(graphId) +
               " cannot be built (" + std::to_string(status) + ")\n";
        return status;
    }
    text = "settings key " + std::to_string(settingsKey) + ", graph " + std::to_string(graphId) + "\n" +
           GraphTreeText(graph);
    return ka_err_none;
}

} // namespace GQMZ
