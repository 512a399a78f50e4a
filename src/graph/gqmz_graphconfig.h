// The graph-configuration tree: nodes holding integer and text attributes and child nodes, each filed under a
// key id, the query interface every reader uses, the child-node iterator, and the whole-tree operations
// (copy, merge, options lists, base-node conversion, port disabling, dumps).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "graph/gqmz_itemuid.h"

namespace GQMZ
{

// Memory of the tree's items and item-map entries. A tree is many small blocks that are made together and mostly
// dropped together, so they are cut in order from 64 KB slabs: a block costs a pointer bump, neighbours in the
// tree are neighbours in memory, and a slab goes back to the heap when the last of its blocks is freed (from any
// thread; a thread's last few frees are settled when it ends). A block that outlives its neighbours keeps its
// slab.
namespace TreeMemory
{
namespace Detail
{
constexpr size_t kSlabSize = size_t{64} * 1024;
constexpr size_t kLargest = kSlabSize / 4;
constexpr size_t kGranule = 16;

// What a thread holds: the slab it cuts blocks from, and frees of one slab not yet subtracted from its count
// (consecutive frees mostly hit one slab, so one atomic subtraction serves many). Trivially destructible, so that
// it can still be used while the thread's other objects are destroyed. Blocks are cut and freed inline while
// quick is set: never in builds with the address checker (which gaps and counts every block) nor while the
// thread ends.
struct ThreadState
{
    char *slab;
    size_t used; // kSlabSize while there is no slab
    uint64_t handed;
    void *freeing;
    uint64_t freed;
    bool closed;
    bool quick;
    void *document; // the document being read on this thread, whose slabs its blocks are cut from
};
extern constinit thread_local ThreadState t_state;

void *AllocateSlow(size_t size) noexcept;
void FreeSlow(void *block, size_t size) noexcept;
} // namespace Detail

// Null when out of memory. Blocks larger than a quarter slab come from the heap directly.
inline void *Allocate(size_t size) noexcept
{
    Detail::ThreadState &state = Detail::t_state;
    const size_t rounded = (size + Detail::kGranule - 1) & ~(Detail::kGranule - 1);
    if (state.quick && size - 1 < Detail::kLargest && state.used + rounded <= Detail::kSlabSize)
    {
        char *block = state.slab + state.used;
        state.used += rounded;
        ++state.handed;
        // A tree is written in the order it is cut: the lines a few blocks on are asked for now, so that writing
        // them later does not wait for memory. (Past the slab's end the hint is dropped.)
        __builtin_prefetch(block + 256, 1);
        return block;
    }
    return Detail::AllocateSlow(size);
}

// The size given to Allocate.
inline void Free(void *block, size_t size) noexcept
{
    Detail::ThreadState &state = Detail::t_state;
    if (state.quick && size <= Detail::kLargest && block != nullptr &&
        (reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{Detail::kSlabSize} - 1)) ==
            reinterpret_cast<uintptr_t>(state.freeing))
    {
        ++state.freed;
        return;
    }
    Detail::FreeSlow(block, size);
}
// Blocks handed out and not yet freed in the whole process, counted in builds with the address checker (0
// elsewhere): a reader that drops its trees gets back to where it started.
uint64_t LiveBlocks() noexcept;

// A tree read in one go owns every block cut from the slabs taken while it was read, and nothing else, until any
// tree changes: such a tree is given back a slab at a time instead of block by block. Between BeginDocument and
// EndDocument the calling thread cuts its blocks from slabs of the document's own; every change of who owns a
// tree's blocks (an item filed, erased or replaced, a text set, a map's room changed) counts in Changes().
struct DocumentAccess;
class Document
{
  public:
    Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document();
    // Takes the other's slabs; the other holds none after.
    void take(Document &other) noexcept;
    // Whether the slabs still hold the tree exactly as it was read, so that release() may give them back.
    bool intact() const noexcept;
    // Gives back every block the slabs hold for the tree; the tree's items must then not be touched.
    void release() noexcept;

  private:
    friend struct DocumentAccess;
    friend void BeginDocument() noexcept;
    friend void EndDocument(Document &, const void *, const void *) noexcept;
    struct Slab
    {
        void *slab;
        uint64_t blocks; // while the document is read: those handed out; after: those the tree holds
    };
    Slab *mSlabs = nullptr;
    uint32_t mCount = 0;
    uint32_t mRoom = 0;
    uint64_t mChanges = 0;
    bool mWhole = false; // no block of the tree lies outside the slabs
};
// Starts cutting the calling thread's blocks from slabs of a document's own.
void BeginDocument() noexcept;
// Ends it (without effect when none was begun): the document's slabs, each with the number of the tree's blocks
// it holds less the two given (the root's own block and its entries, freed one by one as the root ends; null for
// none), go to out.
void EndDocument(Document &out, const void *rootBlock, const void *rootEntries) noexcept;
uint64_t Changes() noexcept;
void NoteChange() noexcept;

template <typename T> struct Allocator
{
    using value_type = T;
    Allocator() = default;
    template <typename U> Allocator(const Allocator<U> &)
    {
    }
    T *allocate(size_t n)
    {
        void *block = n <= SIZE_MAX / sizeof(T) ? Allocate(n * sizeof(T)) : nullptr;
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T *>(block);
    }
    void deallocate(T *block, size_t n) noexcept
    {
        Free(block, n * sizeof(T));
    }
    template <typename U> bool operator==(const Allocator<U> &) const
    {
        return true;
    }
};
} // namespace TreeMemory

// The texts of a tree lie in the tree's memory too.
using TreeString = std::basic_string<char, std::char_traits<char>, TreeMemory::Allocator<char>>;

// Item type tags; bit values.
enum : uint32_t
{
    GQMZ_ITEM_NA = 1,
    GQMZ_ITEM_STR = 2,
    GQMZ_ITEM_INT = 4,
    GQMZ_ITEM_NODE = 8,
};

class GraphConfigItem
{
  public:
    explicit GraphConfigItem(uint32_t itemType) : type(itemType)
    {
    }
    GraphConfigItem(const GraphConfigItem &) = delete;
    GraphConfigItem &operator=(const GraphConfigItem &) = delete;

    // Without a value of the asked kind every value operation answers -64.
    virtual int32_t getValue(std::string &value);
    virtual int32_t getValue(int32_t &value);
    virtual int32_t setValue(int32_t value);
    virtual int32_t setValue(const std::string &value);
    virtual ~GraphConfigItem() = default;

    // Items come from the tree's memory; the sized delete frees the block of the item's own type.
    static void *operator new(size_t size)
    {
        void *block = TreeMemory::Allocate(size);
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
    static void *operator new(size_t size, const std::nothrow_t &) noexcept
    {
        return TreeMemory::Allocate(size);
    }
    static void operator delete(void *block, size_t size) noexcept
    {
        TreeMemory::Free(block, size);
    }

    bool isAttribute() const
    {
        return type == GQMZ_ITEM_STR || type == GQMZ_ITEM_INT;
    }

    uint32_t type;
};

class GraphConfigAttribute : public GraphConfigItem
{
  public:
    using GraphConfigItem::GraphConfigItem;
    ~GraphConfigAttribute() override = default;
};

class GraphConfigIntAttribute final : public GraphConfigAttribute
{
  public:
    GraphConfigIntAttribute() : GraphConfigAttribute(GQMZ_ITEM_INT)
    {
    }
    using GraphConfigItem::getValue;
    using GraphConfigItem::setValue;
    int32_t getValue(int32_t &out) override;
    int32_t setValue(int32_t in) override;

    int32_t value = -1;
};

class GraphConfigStrAttribute final : public GraphConfigAttribute
{
  public:
    GraphConfigStrAttribute() : GraphConfigAttribute(GQMZ_ITEM_STR)
    {
    }
    // Throws std::bad_alloc.
    GraphConfigStrAttribute(const char *text, size_t length) : GraphConfigAttribute(GQMZ_ITEM_STR), value(text, length)
    {
    }
    using GraphConfigItem::getValue;
    using GraphConfigItem::setValue;
    int32_t getValue(std::string &out) override;
    int32_t setValue(const std::string &in) override;

    TreeString value;
};

class GQMZParser;

// Key id to item, ordered by key; items under one key stay in insertion order. The map owns its items. The
// entries lie side by side in one block (a node holds a handful to a few dozen), so a lookup is a short binary
// search and a walk reads them in order. As in a vector, filing or erasing an entry moves the ones behind it:
// positions held across a change of the same map are not valid, while the items themselves never move.
class ItemMap
{
  public:
    using value_type = std::pair<uint32_t, std::unique_ptr<GraphConfigItem>>;
    using Storage = std::vector<value_type, TreeMemory::Allocator<value_type>>;
    // Entries are reached read-only, so that an item changes hands only through the map's own members (which a
    // document's release at once relies on); the items themselves stay writable through the pointer.
    using iterator = Storage::const_iterator;
    using const_iterator = Storage::const_iterator;
    using size_type = size_t;

    iterator begin() noexcept
    {
        return mEntries.cbegin();
    }
    iterator end() noexcept
    {
        return mEntries.cend();
    }
    const_iterator begin() const noexcept
    {
        return mEntries.begin();
    }
    const_iterator end() const noexcept
    {
        return mEntries.end();
    }
    size_t size() const noexcept
    {
        return mEntries.size();
    }
    bool empty() const noexcept
    {
        return mEntries.empty();
    }
    void clear() noexcept
    {
        TreeMemory::NoteChange();
        mEntries.clear();
    }
    // Room for this many entries in all; throws std::bad_alloc.
    void reserve(size_t count)
    {
        TreeMemory::NoteChange();
        mEntries.reserve(count);
    }

    iterator lower_bound(uint32_t key) noexcept
    {
        return std::partition_point(mEntries.begin(), mEntries.end(),
                                    [key](const value_type &entry) { return entry.first < key; });
    }
    iterator upper_bound(uint32_t key) noexcept
    {
        return std::partition_point(mEntries.begin(), mEntries.end(),
                                    [key](const value_type &entry) { return entry.first <= key; });
    }
    // The first entry under the key, or end().
    iterator find(uint32_t key) noexcept
    {
        iterator found = lower_bound(key);
        return found != mEntries.end() && found->first == key ? found : mEntries.end();
    }
    std::pair<iterator, iterator> equal_range(uint32_t key) noexcept;
    size_t count(uint32_t key) noexcept;

    // Where an entry under the key is filed: behind the entries already under it. held tells whether there
    // are any.
    iterator insertion_point(uint32_t key, bool &held) noexcept
    {
        // A node's children mostly come in runs under one key, so the entry often goes to the end.
        iterator position = mEntries.empty() || mEntries.back().first <= key ? mEntries.end() : upper_bound(key);
        held = position != mEntries.begin() && (position - 1)->first == key;
        return position;
    }
    // Files the item behind the entries already under the key; throws std::bad_alloc (the item is then
    // destroyed). The hint form takes the map's insertion point for the key, found with no change since.
    iterator emplace(uint32_t key, std::unique_ptr<GraphConfigItem> item);
    iterator emplace_hint(const_iterator position, uint32_t key, std::unique_ptr<GraphConfigItem> item);
    iterator erase(const_iterator position);
    iterator erase(const_iterator first, const_iterator last);
    // Every entry under the key; the number erased.
    size_t erase(uint32_t key);

    // Building a node in one go: files the item behind every entry, whatever its key, so that filing costs no
    // search and moves nothing; throws std::bad_alloc (the item is then destroyed). Until restore_order() the
    // map is out of order and only walks, size() and destruction are valid.
    void append_unordered(uint32_t key, std::unique_ptr<GraphConfigItem> item)
    {
        TreeMemory::NoteChange();
        mEntries.emplace_back(key, std::move(item));
    }
    // Key order again, the entries under one key in the order they were filed.
    void restore_order() noexcept;

    ItemMap() = default;
    ItemMap(const ItemMap &) = delete;
    ItemMap &operator=(const ItemMap &) = delete;

    // The block of the entries; null while there is no room.
    const void *storage() const noexcept
    {
        return mEntries.data();
    }

  private:
    friend class GraphConfigNode;
    // The XML reader fills nodes of the document it is reading, whose changes count as none (the document's
    // count is taken as it ends).
    friend class GQMZParser;
    void reserveReading(size_t count)
    {
        mEntries.reserve(count);
    }
    void appendReading(uint32_t key, std::unique_ptr<GraphConfigItem> item)
    {
        mEntries.emplace_back(key, std::move(item));
    }
    Storage mEntries;
};

// The interface of a node. Key paths name a child by their first key, a child of that by the next, and so
// on; the last key may name an attribute. Value operations refuse an empty path with -32.
class IGraphConfig
{
  public:
    // Deletes the node with its whole subtree.
    virtual ~IGraphConfig() = default;
    virtual IGraphConfig *getRoot() = 0;
    virtual IGraphConfig *getAncestor() = 0;
    virtual uint32_t getDescendantCount() = 0;
    virtual IGraphConfig *getDescendant(const std::vector<ItemUID> &path) = 0;
    virtual IGraphConfig *getDescendant(ItemUID key) = 0;
    virtual IGraphConfig *getDescendantByString(const std::string &path) = 0;
    virtual int32_t getValue(const std::vector<ItemUID> &path, std::string &value) = 0;
    virtual int32_t getValue(ItemUID key, std::string &value) = 0;
    virtual int32_t getValue(const std::vector<ItemUID> &path, int32_t &value) = 0;
    virtual int32_t getValue(ItemUID key, int32_t &value) = 0;
    virtual int32_t setValue(const std::vector<ItemUID> &path, const std::string &value) = 0;
    virtual int32_t setValue(ItemUID key, const std::string &value) = 0;
    virtual int32_t setValue(const std::vector<ItemUID> &path, int32_t value) = 0;
    virtual int32_t setValue(ItemUID key, int32_t value) = 0;
    // Key text under which this node is filed in its ancestor; "NA" for a root.
    virtual std::string getKeyString() = 0;
    // Key id under which this node is filed in its ancestor; 0 for a root.
    virtual ItemUID getKey() = 0;
    // Whether the key id of the node's "type" text is the given key.
    virtual bool hasType(ItemUID type) = 0;
};

class GraphConfigNode : public GraphConfigItem, public IGraphConfig
{
  public:
    using ItemMap = GQMZ::ItemMap;

    GraphConfigNode() : GraphConfigItem(GQMZ_ITEM_NODE)
    {
    }
    // Deletes the subtree.
    ~GraphConfigNode() override;

    // Null stays null.
    static GraphConfigNode *FromInterface(IGraphConfig *node)
    {
        return static_cast<GraphConfigNode *>(node);
    }

    using GraphConfigItem::getValue;
    using GraphConfigItem::setValue;
    using IGraphConfig::getValue;
    using IGraphConfig::setValue;

    // The node that holds, or would hold, the item the path names; needs at least two keys.
    virtual GraphConfigNode *getPathHolder(const std::vector<ItemUID> &path);

    // IGraphConfig
    IGraphConfig *getRoot() override;
    IGraphConfig *getAncestor() override;
    uint32_t getDescendantCount() override;
    IGraphConfig *getDescendant(const std::vector<ItemUID> &path) override;
    IGraphConfig *getDescendant(ItemUID key) override;
    IGraphConfig *getDescendantByString(const std::string &path) override;
    int32_t getValue(const std::vector<ItemUID> &path, std::string &value) override;
    int32_t getValue(ItemUID key, std::string &value) override;
    int32_t getValue(const std::vector<ItemUID> &path, int32_t &value) override;
    int32_t getValue(ItemUID key, int32_t &value) override;
    int32_t setValue(const std::vector<ItemUID> &path, const std::string &value) override;
    int32_t setValue(ItemUID key, const std::string &value) override;
    int32_t setValue(const std::vector<ItemUID> &path, int32_t value) override;
    int32_t setValue(ItemUID key, int32_t value) override;
    std::string getKeyString() override;
    ItemUID getKey() override;
    bool hasType(ItemUID type) override;

    // Building. InsertItem takes ownership of a new item (or one taken out of another map) and files it behind
    // the items already under the key: 0, or -2 for a null item.
    int32_t InsertItem(GraphConfigItem *item, ItemUID key);
    // A text or integer attribute under a free key: 0, -512 when any item is filed under the key, -4.
    int32_t addValue(ItemUID key, const std::string &value);
    int32_t addValue(ItemUID key, const char *value, size_t length);
    int32_t addValue(ItemUID key, int32_t value);
    // Deep copy as a new root; null when out of memory.
    static GraphConfigNode *Copy(GraphConfigNode *node);

    // Lookups.
    int32_t GetItem(ItemUID key, GraphConfigItem **item);
    bool HasItem(ItemUID key);
    int32_t GetAttribute(const std::vector<ItemUID> &path, GraphConfigItem **item);
    GraphConfigNode *GetRootNode();
    ItemMap::iterator NextAttribute(ItemMap::iterator position);
    // Deprecated: warns on every call.
    int32_t getAncestor(GraphConfigNode **node);
    int32_t getDescendant(ItemUID key, GraphConfigNode **node);
    int32_t getDescendantByString(const std::string &path, GraphConfigNode **node);
    // Deprecated position-based searches for the child node holding the attribute value; warn on every call.
    int32_t getDescendant(ItemUID key, const std::string &value, ItemMap::iterator &position, GraphConfigNode **node);
    int32_t getDescendant(ItemUID key, int32_t value, ItemMap::iterator &position, GraphConfigNode **node);

    // Merge flags.
    enum : uint32_t
    {
        MERGE_ADD_NODES = 1,
        MERGE_APPLY_OPTIONS = 2,
        MERGE_TO_PEER = 4,
        MERGE_OVERWRITE = 8,
    };
    // Merges the source's items into the destination; attributes the destination lacks are always added.
    static int32_t Merge(GraphConfigNode *destination, GraphConfigNode *source, uint32_t flags);
    // The node named by the port's "peer" text: a child of the root, or "node:port" two levels below it.
    static GraphConfigNode *GetPeer(GraphConfigNode *port);
    // Merges the apply node of the node's option offering the value into the tree's root.
    static int32_t ApplyOptions(GraphConfigNode *node, ItemUID key, const std::string &value);
    // Creates the attribute the path names (integer 0 for a numeric key, else an empty text), with its parent
    // node when only that is missing.
    static int32_t AddAttribute(GraphConfigNode *node, const std::vector<ItemUID> &path, GraphConfigItem **item);
    // Sets the attribute the path names from a text, creating it when missing; bypasses options lists.
    static int32_t ParseAttributeValue(GraphConfigNode *node, const std::vector<ItemUID> &path,
                                       const std::string &value);
    // Writes the settings node's "apply" overrides ("target" key path, "value" text) into the graph, creating
    // missing attributes; 0 when every override was applied or skipped.
    static int32_t ApplyOverrides(GraphConfigNode *settings, GraphConfigNode *graph);

    // Turns a copy of a "base_node" template into the node the requesting descriptor node asks for.
    static int32_t ApplyBaseNodes(GraphConfigNode *copy, GraphConfigNode *request);
    // Disables the pixel-data ports below the root's child nodes that have no enabled peer.
    static void disableUnusedPorts(GraphConfigNode *root);
    // Sets the node's integer "enabled" to 0, creating it when missing.
    static int32_t Disable(GraphConfigNode *node);
    static void Dump(GraphConfigNode *node, int32_t depth);
    static void DumpNodeInfo(GraphConfigNode *node);

    ItemMap items;
    GraphConfigNode *ancestor = nullptr;

  protected:
    // Lets go of every item without deleting it: for a root whose memory goes back at once.
    void abandonItems() noexcept;

  private:
    // The first item filed under the key, or null.
    GraphConfigItem *itemOf(ItemUID key);
    // Where a key-path walk stops: the node reached and the number of keys that led to nodes.
    GraphConfigNode *walk(const std::vector<ItemUID> &path, size_t &resolved);
};

// The root of a tree the XML reader made. Its memory is the document's: a tree left as it was read goes back to
// the heap slab by slab as the root is deleted, without a walk over its items.
class DocumentRoot final : public GraphConfigNode
{
  public:
    ~DocumentRoot() override;
    TreeMemory::Document memory;
};

// Cursor over the child nodes of one node. Every call re-walks the node's items from the start, so changes to
// the node between calls are seen.
class NodeIterator
{
  public:
    explicit NodeIterator(IGraphConfig *start) : node(start)
    {
    }

    IGraphConfig *Next();
    // Child nodes whose "type" text is the text of the key.
    IGraphConfig *IterateByType(ItemUID type);
    // Child nodes filed under the key.
    IGraphConfig *IterateByKey(ItemUID key);
    // Child nodes holding a text attribute under the key with the given text.
    IGraphConfig *IterateByAttribute(ItemUID key, const std::string &value);

    int32_t position = 0;
    IGraphConfig *node;
    ItemUID typeKey;
    std::string typeText;

  private:
    template <typename Match> IGraphConfig *advance(Match match);
};

// Whether one of the items filed under the key in the node yields the text; the first item under the key that
// is no text attribute ends the test as a failure.
bool HoldsTextAttribute(GraphConfigNode *node, ItemUID key, const std::string &value);
bool HoldsIntAttribute(GraphConfigNode *node, ItemUID key, int32_t value);

} // namespace GQMZ
