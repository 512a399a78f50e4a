#include <new>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{
namespace
{
// Stores a text in the item of the key with the item's own operation, bypassing options lists.
int32_t storeText(GraphConfigNode *node, ItemUID key, const std::string &text)
{
    GraphConfigItem *item = nullptr;
    if (node->GetItem(key, &item) != ka_err_none)
        return -ka_err_data;
    return item->setValue(text);
}

// Files a copy of the option's node for the template under the new name in place of the original, so that the
// option changes the converted node.
int32_t repointOption(IGraphConfig *option, ItemUID templateKey, const std::string &newName, IGraphConfig *port)
{
    auto *apply = GraphConfigNode::FromInterface(option->getDescendant(ItemUID(UID_APPLY)));
    if (apply == nullptr)
        return ka_err_none;
    // Only a node filed under the template's name is re-pointed; an attribute of that key is no template.
    auto *target = GraphConfigNode::FromInterface(apply->getDescendant(templateKey));
    if (target == nullptr)
        return ka_err_none;
    GraphConfigNode *copy = GraphConfigNode::Copy(target);
    if (copy == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed create a copy during option handling");
        return -ka_err_nomemory;
    }
    ItemUID newKey = ItemUID::StringToKey(newName);
    if (newKey == UID_NA)
    {
        int32_t status = ItemUID::AddCustomKey(newName, newKey);
        if (status != ka_err_none)
        {
            delete copy;
            return status;
        }
    }
    int32_t status = apply->InsertItem(copy, newKey);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to insert copy %d during option handling for port %s",
                   static_cast<int>(static_cast<uint32_t>(newKey)), port->getKeyString().c_str());
        return status;
    }
    auto original = apply->items.lower_bound(templateKey);
    if (original != apply->items.end() && original->first == templateKey)
        apply->items.erase(original);
    return ka_err_none;
}
} // namespace

int32_t GraphConfigNode::ApplyBaseNodes(GraphConfigNode *copy, GraphConfigNode *request)
{
    if (copy == nullptr || request == nullptr)
        return -ka_err_argument;
    std::string newName = request->getKeyString();
    std::string templateName;
    copy->getValue(UID_NAME, templateName);
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Change base node %s into node %s ", templateName.c_str(),
               newName.c_str());

    std::string baseType;
    int32_t status = copy->getValue(UID_BASE_TYPE, baseType);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get base node type, change from base node failed");
        return status;
    }
    int32_t typeStatus = storeText(copy, UID_TYPE, baseType);
    int32_t nameStatus = storeText(copy, UID_NAME, newName);
    if (typeStatus != ka_err_none || nameStatus != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to set node type and name from config %s", newName.c_str());
        return typeStatus | nameStatus;
    }

    ItemUID templateKey = ItemUID::StringToKey(templateName);
    NodeIterator ports(copy);
    for (IGraphConfig *port = ports.IterateByType(UID_PORT); port != nullptr; port = ports.IterateByType(UID_PORT))
    {
        IGraphConfig *options = port->getDescendant(ItemUID(UID_OPTIONS));
        if (options == nullptr)
            continue;
        NodeIterator optionIterator(options);
        for (IGraphConfig *option = optionIterator.Next(); option != nullptr; option = optionIterator.Next())
        {
            status = repointOption(option, templateKey, newName, port);
            if (status != ka_err_none)
                return status;
        }
    }

    NodeIterator overrides(request);
    for (IGraphConfig *overrideNode = overrides.Next(); overrideNode != nullptr; overrideNode = overrides.Next())
    {
        std::string target;
        std::string value;
        overrideNode->getValue(UID_TARGET, target);
        overrideNode->getValue(UID_VALUE, value);
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Applying override %s -> %s", target.c_str(), value.c_str());
        status = ParseAttributeValue(copy, ItemUID::StringToPath(target), value);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to apply override %s -> %s", target.c_str(),
                       value.c_str());
            return status;
        }
    }
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Conversion from base node %s  done!", newName.c_str());
    return ka_err_none;
}

void GraphConfigNode::disableUnusedPorts(GraphConfigNode *root)
{
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "disableUnusedPorts");
    if (root == nullptr)
        return;
    NodeIterator children(root);
    for (IGraphConfig *child = children.Next(); child != nullptr; child = children.Next())
    {
        NodeIterator ports(child);
        for (IGraphConfig *port = ports.Next(); port != nullptr; port = ports.Next())
        {
            std::string type;
            if (port->getValue(UID_TYPE, type) != ka_err_none || ItemUID::StringToKey(type) != UID_PORT)
                continue;
            if (GraphCameraUtil::GetPortContentType(port) != "pixel_data")
                continue;
            int32_t value = 0;
            if (port->getValue(UID_PRIVATE, value) == ka_err_none && value != 0)
                continue;
            value = 1;
            if (port->getValue(UID_ENABLED, value) == ka_err_none && value == 0)
                continue;
            IGraphConfig *peer = nullptr;
            if (GraphCameraUtil::GetPortPeer(port, &peer) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "port %s has no peer, disabling it.",
                           port->getKeyString().c_str());
                Disable(FromInterface(port));
                continue;
            }
            value = 1;
            if (peer->getValue(UID_ENABLED, value) == ka_err_none && value == 0)
            {
                ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "peer disabled, disabling port %s",
                           port->getKeyString().c_str());
                Disable(FromInterface(port));
            }
        }
    }
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "disableUnusedPorts done!");
}

int32_t GraphConfigNode::Disable(GraphConfigNode *node)
{
    if (node == nullptr)
        return -ka_err_argument;
    GraphConfigItem *enabled = node->itemOf(UID_ENABLED);
    if (enabled == nullptr)
    {
        auto *attribute = new (std::nothrow) GraphConfigIntAttribute();
        if (attribute == nullptr || node->InsertItem(attribute, UID_ENABLED) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't create enabled attribute, no memory");
            return -ka_err_nomemory;
        }
        enabled = attribute;
    }
    enabled->setValue(0);
    return ka_err_none;
}

void GraphConfigNode::Dump(GraphConfigNode *node, int32_t depth)
{
    if (node == nullptr)
        return;
    std::string indent(depth > 0 ? static_cast<size_t>(depth) * 2 : 0, ' ');
    for (const auto &[key, item] : node->items)
    {
        const char *keyText = ItemUID::KeyToString(key);
        int keyId = static_cast<int>(key);
        if (item->type == GQMZ_ITEM_INT)
        {
            int32_t value = 0;
            if (item->getValue(value) == ka_err_none)
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s'%s'(%d) int [Attr] '%d'", indent.c_str(), keyText, keyId,
                           value);
        }
        else if (item->type == GQMZ_ITEM_STR)
        {
            std::string value;
            item->getValue(value);
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s'%s' str [Attr] '%s'", indent.c_str(), keyText, value.c_str());
        }
        else if (item->type == GQMZ_ITEM_NODE)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s'%s'(%d) [Node]", indent.c_str(), keyText, keyId);
            Dump(static_cast<GraphConfigNode *>(item.get()), depth + 1);
        }
        else
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "type?");
        }
    }
}

void GraphConfigNode::DumpNodeInfo(GraphConfigNode *node)
{
    if (node == nullptr)
        return;
    const char *typeName = node->type == GQMZ_ITEM_NA    ? "NA"
                           : node->type == GQMZ_ITEM_STR ? "STRING"
                           : node->type == GQMZ_ITEM_INT ? "INT"
                                                         : " NODE";
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Node %p type: %s ancestor %p map size %lu", static_cast<void *>(node),
               typeName, static_cast<void *>(node->ancestor), static_cast<unsigned long>(node->items.size()));
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Node number of descendants : %u", node->getDescendantCount());
}

} // namespace GQMZ
