/*
 * Walks the child nodes of a graph node: the iteration methods hand a match rule to advance(),
 * which keeps one shared position and returns one matching child per call, then nullptr.
 */
#include "cipr/ka_log.h"
#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_log.h"

namespace GQMZ
{

template <typename Match> IGraphConfig *NodeIterator::advance(Match match)
{
    if (node == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "NodeIterator was constructed with NULL.");
        return nullptr;
    }
    GraphConfigNode::ItemMap &items = GraphConfigNode::FromInterface(node)->items;
    auto entry = position <= 0                                  ? items.begin()
                 : static_cast<size_t>(position) < items.size() ? items.begin() + position
                                                                : items.end();
    for (; entry != items.end(); ++entry)
    {
        // Counted before the test, so a match at index 1 leaves position at 2 and the next call
        // resumes at index 2.
        ++position;
        GraphConfigItem *item = entry->second.get();
        if (item->type == GQMZ_ITEM_NODE && match(entry->first, static_cast<GraphConfigNode *>(item)))
            return static_cast<GraphConfigNode *>(item);
    }
    // Rewinding makes the call after nullptr start over, and resetting typeKey makes IterateByType
    // look up typeText again.
    position = 0;
    typeKey = UID_NA;
    return nullptr;
}

IGraphConfig *NodeIterator::Next()
{
    return advance([](uint32_t, GraphConfigNode *) { return true; });
}

IGraphConfig *NodeIterator::IterateByType(ItemUID type)
{
    // Changing the type midway keeps position, so the walk goes on from the current entry.
    if (type != typeKey)
    {
        typeText = ItemUID::KeyToString(type);
        typeKey = type;
    }
    return advance([this](uint32_t, GraphConfigNode *child) { return HoldsTextAttribute(child, UID_TYPE, typeText); });
}

IGraphConfig *NodeIterator::IterateByKey(ItemUID key)
{
    return advance([key](uint32_t itemKey, GraphConfigNode *) { return itemKey == key; });
}

IGraphConfig *NodeIterator::IterateByAttribute(ItemUID key, const std::string &value)
{
    return advance([key, &value](uint32_t, GraphConfigNode *child) { return HoldsTextAttribute(child, key, value); });
}

} // namespace GQMZ
