/*
 * Combines configuration trees and writes single attributes into them. A merge files the source's
 * attributes and nodes into a destination according to its flags, may then look up options that a
 * written value selects, and may finally pass the result on to the destination port's peer.
 * Options and peers are handled by calling the merge again with a fixed, smaller set of flags,
 * which keeps these follow-up merges from triggering more of their kind. The attribute functions
 * take a key path and a text, choose between integer and text storage, and create what is missing
 * within narrow limits.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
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
// These keys say what a node is and how it is wired, and GetPeer depends on them. An overwriting
// merge leaves existing ones alone but still adds those the destination lacks.
bool isProtectedKey(ItemUID key)
{
    return key == UID_NAME || key == UID_PEER || key == UID_TYPE || key == UID_ID || key == UID_DIRECTION;
}

// Pieces that a "," ends, and the last piece when it is not empty; compared as they stand.
bool optionOffers(const std::string &offer, const std::string &value)
{
    // White space is not trimmed: "1, 2" offers "1" and " 2", so the value "2" does not match.
    if (offer.find(',') == std::string::npos)
        return offer == value;
    size_t start = 0;
    while (start < offer.size())
    {
        size_t end = offer.find(',', start);
        if (end == std::string::npos)
            end = offer.size();
        if (offer.compare(start, end - start, value) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Decimal with leading white space and a sign; the text after the digits is ignored. False when the text does
// not start with an integer or the integer does not fit 32 bits.
bool parseDecimal(const std::string &text, int32_t &value)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long long parsed = std::strtoll(begin, &end, 10);
    // "3000000000" fits long long but not 32 bits and is refused, while "42px" gives 42.
    if (end == begin || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}
} // namespace

// An attribute the destination lacks is added whatever the flags say; MERGE_OVERWRITE matters for
// those it already has. Missing nodes need MERGE_ADD_NODES, and existing nodes are entered under
// MERGE_OVERWRITE. An error return leaves the items merged so far in place.
int32_t GraphConfigNode::Merge(GraphConfigNode *destination, GraphConfigNode *source, uint32_t flags)
{
    if (destination == nullptr || source == nullptr)
        return -ka_err_argument;
    // By index and by value: a merge into a peer or an option's target may file items into a node this loop or
    // an outer one walks, which moves its entries (a merge never removes any).
    for (size_t index = 0; index < source->items.size(); ++index)
    {
        const uint32_t key = source->items.begin()[static_cast<ptrdiff_t>(index)].first;
        // The item is a separate heap object, so this pointer stays good when the list of entries
        // moves during a nested merge.
        GraphConfigItem *item = source->items.begin()[static_cast<ptrdiff_t>(index)].second.get();
        GraphConfigItem *existing = destination->itemOf(key);
        if (existing != nullptr && existing->type == GQMZ_ITEM_NODE)
        {
            // Option lists are not merged into each other, so an existing one in the destination
            // stays as it is. An attribute that meets a node under the same key is skipped as
            // well.
            if ((flags & MERGE_OVERWRITE) && key != UID_OPTIONS && item->type == GQMZ_ITEM_NODE)
            {
                int32_t status =
                    Merge(static_cast<GraphConfigNode *>(existing), static_cast<GraphConfigNode *>(item), flags);
                if (status != ka_err_none)
                    return status;
            }
            continue;
        }
        if (item->type == GQMZ_ITEM_NODE)
        {
            if (flags & MERGE_ADD_NODES)
            {
                // The destination gets its own copy and the source keeps its node, so an option's
                // apply tree can be merged again later.
                GraphConfigNode *copy = Copy(static_cast<GraphConfigNode *>(item));
                if (copy == nullptr || destination->InsertItem(copy, key) != ka_err_none)
                {
                    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error creating GraphConfigItem: No memory");
                    return -ka_err_nomemory;
                }
            }
            continue;
        }
        bool overwrite = (flags & MERGE_OVERWRITE) && !isProtectedKey(key);
        if (existing != nullptr && !overwrite)
            continue;
        std::string optionValue;
        if (item->type == GQMZ_ITEM_INT)
        {
            int32_t value = 0;
            item->getValue(value);
            if (existing != nullptr)
                existing->setValue(value);
            else if (destination->addValue(key, value) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error adding %s: No memory", ItemUID::KeyToString(key));
                return -ka_err_nomemory;
            }
            // Options are matched by text, so the integer is turned into decimal: 1 becomes "1"
            // and matches an offer of "0,1".
            optionValue = std::to_string(value);
        }
        else
        {
            std::string value;
            if (item->getValue(value) != ka_err_none)
                return -ka_err_nomemory;
            if (existing != nullptr)
                existing->setValue(value);
            else if (destination->addValue(key, value) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error adding %s: No memory", ItemUID::KeyToString(key));
                return -ka_err_nomemory;
            }
            optionValue = std::move(value);
        }
        // Reached just for attributes written above; a value that was kept selects no option. The
        // unsupported code means that no option list offers this value, which is the normal case
        // for most keys and does not stop the merge.
        if (flags & MERGE_APPLY_OPTIONS)
        {
            int32_t status = ApplyOptions(destination, key, optionValue);
            if (status != ka_err_none && status != -ka_err_unsupported)
                return status;
        }
    }

    // Done after the loop so that the peer receives the final values, including those set by
    // options.
    int32_t direction = 0;
    if ((flags & MERGE_TO_PEER) && destination->getValue(UID_DIRECTION, direction) == ka_err_none && direction == 1)
    {
        GraphConfigNode *peer = GetPeer(destination);
        if (peer != nullptr)
        {
            std::string peerType;
            bool sink = peer->getValue(UID_TYPE, peerType) == ka_err_none && ItemUID::StringToKey(peerType) == UID_SINK;
            // A sink keeps its own values and gains what it lacks, nodes included. Another peer
            // has its unprotected values replaced and gets no new nodes. Neither set of flags
            // contains MERGE_TO_PEER, so two ports that name each other do not pass values back
            // and forth.
            return Merge(peer, destination, sink ? MERGE_ADD_NODES : MERGE_OVERWRITE);
        }
    }
    return ka_err_none;
}

// The peer text is "node:port", looked up from the root: "csi_be:output" finds child 41 and then
// its child 32. Without a colon the node itself is the peer. Names are compared as key ids, so
// they must be in the key table to be found.
GraphConfigNode *GraphConfigNode::GetPeer(GraphConfigNode *port)
{
    if (port == nullptr)
        return nullptr;
    std::string peerName;
    if (port->getValue(UID_PEER, peerName) != ka_err_none)
        return nullptr;
    GraphConfigNode *root = port->GetRootNode();
    size_t colon = peerName.find(':');
    auto *node = FromInterface(root->getDescendant(ItemUID::StringToKey(peerName.substr(0, colon))));
    if (colon == std::string::npos || node == nullptr)
        return node;
    return FromInterface(node->getDescendant(ItemUID::StringToKey(peerName.substr(colon + 1))));
}

// The first option that offers the value is applied and the search ends there. A list that governs
// the key but does not offer the value is passed over, and the next list is tried.
int32_t GraphConfigNode::ApplyOptions(GraphConfigNode *node, ItemUID key, const std::string &value)
{
    if (node == nullptr)
        return -ka_err_argument;
    auto [first, last] = node->items.equal_range(UID_OPTIONS);
    for (auto entry = first; entry != last; ++entry)
    {
        if (entry->second->type != GQMZ_ITEM_NODE)
            continue;
        auto *options = static_cast<GraphConfigNode *>(entry->second.get());
        int32_t governed = 0;
        // The list stores the governed key as its numeric id: 8204 in "attribute" makes it the
        // list for "dvs".
        if (options->getValue(UID_ATTRIBUTE, governed) != ka_err_none || static_cast<uint32_t>(governed) != key)
            continue;
        NodeIterator optionIterator(options);
        for (IGraphConfig *optionNode = optionIterator.Next(); optionNode != nullptr;
             optionNode = optionIterator.Next())
        {
            std::string offer;
            optionNode->getValue(UID_VALUE, offer);
            if (!optionOffers(offer, value))
                continue;
            auto *apply = FromInterface(optionNode->getDescendant(ItemUID(UID_APPLY)));
            if (apply == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Found option for %s, but no apply node. Skipping.",
                           value.c_str());
                return -ka_err_generation;
            }
            // The apply tree is laid out from the root and may change nodes far from this one.
            // Without MERGE_APPLY_OPTIONS its values select no further options. The merge may also
            // add entries to the node being searched, which invalidates the loop's iterators, so
            // each path from here must return.
            int32_t status = Merge(node->GetRootNode(), apply, MERGE_ADD_NODES | MERGE_OVERWRITE);
            if (status != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to apply option attributes");
                return status;
            }
            return ka_err_none;
        }
    }
    ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Trying to apply value but no options list available for %s.",
               GraphCameraUtil::GetNodeName(node).c_str());
    return -ka_err_unsupported;
}

// Adds the attribute with a default value, creating at most one missing parent node. The tree owns
// the item handed back through the pointer, which is null after a failure past the argument check.
int32_t GraphConfigNode::AddAttribute(GraphConfigNode *node, const std::vector<ItemUID> &path, GraphConfigItem **item)
{
    if (item == nullptr || node == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid argument (nullptr) to create an attribute");
        return -ka_err_argument;
    }
    *item = nullptr;
    size_t stop = 0;
    // The walk leaves in stop how many leading keys of the path led to existing nodes, and current
    // is the last of those nodes.
    GraphConfigNode *current = path.empty() ? node : node->walk(path, stop);
    if (path.empty() || stop == path.size())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: item %s is not an attribute it is an existing node",
                   ItemUID::PathToString(path).c_str());
        return -ka_err_data;
    }
    ItemUID key = path.back();
    // The key's range decides the type: "height" (8211) starts as the integer 0, "format" (16) as
    // an empty text.
    bool integer = ItemUID::IsGenericKey(key);
    auto addTo = [&](GraphConfigNode *holder) {
        return integer ? holder->addValue(key, 0) : holder->addValue(key, std::string());
    };

    if (stop == path.size() - 1)
    {
        if (addTo(current) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to add attribute %s to node",
                       ItemUID::PathToString(path).c_str());
            return -ka_err_data;
        }
        *item = current->itemOf(key);
        return ka_err_none;
    }
    // For program_group:port:height with just the program group present, stop is 1 and the size 3,
    // so a port node is created to hold the height. With stop 0 nothing is created, so a missing
    // first node is refused.
    if (stop == path.size() - 2 && stop != 0)
    {
        std::unique_ptr<GraphConfigNode> parent(new (std::nothrow) GraphConfigNode());
        if (!parent)
            return -ka_err_nomemory;
        // The new node is filled before it joins the tree, so a failure here leaves the tree
        // unchanged.
        if (addTo(parent.get()) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to add attribute %s to node",
                       ItemUID::PathToString(path).c_str());
            return -ka_err_data;
        }
        // Fetched before release() gives the parent away; the item itself does not move when its
        // parent is inserted.
        GraphConfigItem *created = parent->itemOf(key);
        if (current->InsertItem(parent.release(), path[stop]) != ka_err_none)
            return -ka_err_nomemory;
        *item = created;
        return ka_err_none;
    }
    ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag,
               "Warning: Failed to create attribute %s: Too many missing nodes, stopped at depth %lu",
               ItemUID::PathToString(path).c_str(), static_cast<unsigned long>(stop));
    return -ka_err_data;
}

int32_t GraphConfigNode::ParseAttributeValue(GraphConfigNode *node, const std::vector<ItemUID> &path,
                                             const std::string &value)
{
    if (node == nullptr || path.empty())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid argument to set an attribute value");
        return -ka_err_argument;
    }
    GraphConfigNode *holder = path.size() == 1 ? node : node->getPathHolder(path);
    if (holder == nullptr)
        return -ka_err_unsupported;
    ItemUID key = path.back();
    GraphConfigItem *attribute = holder->itemOf(key);
    // An existing attribute's own type comes before the key's range, because a key outside the
    // numeric range can hold an integer, as "attribute" (54) does in option lists.
    bool integer = attribute != nullptr ? attribute->type == GQMZ_ITEM_INT : ItemUID::IsGenericKey(key);
    int32_t number = 0;
    // Checked before anything is created, so a bad value leaves the tree as it was.
    if (integer && !parseDecimal(value, number))
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Value %s of %s is not a 32-bit decimal integer", value.c_str(),
                   ItemUID::PathToString(path).c_str());
        return -ka_err_argument;
    }
    if (attribute == nullptr)
    {
        // A path of one key needs no parent, so the attribute goes straight into the holder with
        // its default, which the last line then replaces.
        if (AddAttribute(holder, std::vector<ItemUID>{key}, &attribute) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not create attribute");
            return -ka_err_unsupported;
        }
    }
    return integer ? attribute->setValue(number) : attribute->setValue(value);
}

} // namespace GQMZ
