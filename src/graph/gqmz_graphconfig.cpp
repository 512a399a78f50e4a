/*
 * Implements the tree of graph settings, nodes whose attributes and child nodes are kept sorted by
 * key, and the slab memory the tree lives in. Blocks are cut from a slab per thread, and an atomic
 * count in the slab tells when its last block is gone, whichever thread frees it. Between
 * BeginDocument and EndDocument the slabs are recorded, so that an unchanged tree can be given
 * back slab by slab instead of item by item; structural and text changes call NoteChange, which
 * rules that out. Value operations by path find the node holding the last key and continue there
 * by key.
 */
#include "graph/gqmz_graphconfig.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <sanitizer/asan_interface.h>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_utils.h"

// Weak, so that the address is null when the address checker's runtime is not linked in; kChecked
// below tests just that.
extern "C" void __asan_init() __attribute__((weak));

namespace GQMZ
{

namespace TreeMemory
{
namespace Detail
{
// A used count of kSlabSize marks a thread without a slab as full, so its first request fetches
// one. Constant initialization keeps the state usable at any point of a thread's life.
constinit thread_local ThreadState t_state{nullptr, kSlabSize, 0, nullptr, 0, false, false, nullptr};
} // namespace Detail

namespace
{
using Detail::kGranule;
using Detail::kLargest;
using Detail::kSlabSize;
using Detail::t_state;
using Detail::ThreadState;
// Live blocks of a slab plus this bias while the slab is still being cut, so that it cannot reach 0 before then.
constexpr uint64_t kBias = uint64_t{1} << 40;

// Sits at the start of each slab. Its alignment makes its size a multiple of the granule, so the
// first block behind it is aligned too.
struct alignas(kGranule) SlabHeader
{
    // While the slab is being cut this is kBias less the blocks already given back; after
    // retirement it is the number of blocks still out.
    std::atomic<uint64_t> live{kBias};
};

// Under the address checker every block is followed by a poisoned gap, so that an overrun into the next block is
// caught as it would be between heap blocks; freed blocks stay poisoned.
const bool kChecked = &__asan_init != nullptr;
const size_t kRedzone = kChecked ? kGranule : 0;
// Counted where it is checked (the sanitizer builds every test and fuzz target runs in): the count costs a shared
// atomic per block.
const bool kCounted = kChecked;
std::atomic<uint64_t> g_live{0};

// Clears the low address bits, which works because slabs are allocated at multiples of their own
// size. Valid for blocks cut from a slab, not for the large ones that come from malloc.
SlabHeader *SlabOf(void *block)
{
    return reinterpret_cast<SlabHeader *>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kSlabSize} - 1));
}

// Empty slabs kept for the next tree, so that reading one file after another does not map and fault fresh
// memory for every slab.
constexpr uint32_t kSpareSlabs = 64;
// A stack of empty slabs linked through their own first word, so keeping them needs no further
// memory.
struct Spares
{
    std::mutex lock;
    void *head = nullptr;
    uint32_t count = 0;
};
Spares &SpareSlabs()
{
    static Spares *spares = new Spares(); // never destroyed: trees may be freed during exit
    return *spares;
}

// Null when there is no spare. The slab comes back without a header; Cut builds a new one over the
// link.
void *TakeSpare()
{
    Spares &spares = SpareSlabs();
    std::lock_guard guard(spares.lock);
    void *slab = spares.head;
    if (slab != nullptr)
    {
        spares.head = *static_cast<void **>(slab);
        --spares.count;
    }
    return slab;
}

void Release(SlabHeader *slab, uint64_t count)
{
    // fetch_sub returns the old value, so equality means that this call brought the count to 0,
    // and just one thread can see that. The acquire-release order makes other threads' last uses
    // of their blocks visible before the slab is reused. A count of 0 on an already empty slab
    // also passes, which EndDocument uses.
    if (slab->live.fetch_sub(count, std::memory_order_acq_rel) != count)
        return;
    // The header ends here because its first word may become the spare link.
    slab->~SlabHeader();
    Spares &spares = SpareSlabs();
    {
        // The guard's scope closes before the free below, so the heap is not called under the
        // lock.
        std::lock_guard guard(spares.lock);
        if (spares.count < kSpareSlabs)
        {
            ASAN_UNPOISON_MEMORY_REGION(slab, sizeof(void *));
            *reinterpret_cast<void **>(slab) = spares.head;
            spares.head = slab;
            ++spares.count;
            // The link stays readable: the leak checker follows it to the next spare.
            ASAN_POISON_MEMORY_REGION(reinterpret_cast<char *>(slab) + sizeof(SlabHeader),
                                      kSlabSize - sizeof(SlabHeader));
            return;
        }
    }
    // Lifts the marks set by hand before the memory returns to the heap.
    ASAN_UNPOISON_MEMORY_REGION(slab, kSlabSize);
    std::free(slab);
}

// The closer below settles a thread's state when the thread ends.
void Settle(ThreadState &state)
{
    // Frees are gathered per slab and subtracted in one atomic step. Until then the slab still
    // counts those blocks as live, so it cannot be reused too early.
    if (state.freeing != nullptr)
        Release(static_cast<SlabHeader *>(state.freeing), state.freed);
    state.freeing = nullptr;
    state.freed = 0;
}

// A slab of the document being read keeps its bias until the document ends, so that it cannot empty and come
// back as another of the document's slabs meanwhile.
bool KeepForDocument(ThreadState &state);

// Ends the cutting of the current slab. With 10 blocks handed out and 3 already given back the
// count is kBias - 3; taking off kBias - 10 leaves 7, and the seventh release frees the slab.
void Retire(ThreadState &state)
{
    if (state.slab == nullptr)
        return;
    // When the slab cannot be recorded, control falls through and it is released like one outside
    // a document.
    if (state.document != nullptr && KeepForDocument(state))
    {
        state.slab = nullptr;
        state.used = kSlabSize;
        return;
    }
    // The blocks not handed out are given up at once; the slab now lives as long as its blocks.
    Release(reinterpret_cast<SlabHeader *>(state.slab), kBias - state.handed);
    state.slab = nullptr;
    state.used = kSlabSize;
}

// Where a thread gathers the slabs of the document it reads; made at its first document, freed by the closer.
constinit thread_local Document *t_reading = nullptr;

struct ThreadCloser
{
    ~ThreadCloser()
    {
        t_state.quick = false;
        // Cleared before Retire, which would otherwise record the slab for a document instead of
        // releasing it.
        t_state.document = nullptr;
        Settle(t_state);
        Retire(t_state);
        // From here on Cut and FreeSlow leave nothing pending in the thread's state, since no
        // closer will run again to settle it.
        t_state.closed = true;
        delete t_reading;
        t_reading = nullptr;
    }
};
// Constructed, and its destructor registered, at first use in a thread; the bare uses of its
// address elsewhere exist to cause that.
thread_local ThreadCloser t_closer;

// Expects a size already rounded to the granule. Returns null without memory; the state is then
// that of a thread without a slab, so the next call tries again.
void *Cut(size_t size)
{
    ThreadState &state = t_state;
    if (state.slab == nullptr || state.used + size > kSlabSize)
    {
        if (!state.closed)
            static_cast<void>(&t_closer); // the closer settles this thread's slabs when it ends
        Retire(state);
        void *fresh = TakeSpare();
        if (fresh == nullptr)
            fresh = std::aligned_alloc(kSlabSize, kSlabSize);
        if (fresh == nullptr)
            return nullptr;
        ASAN_UNPOISON_MEMORY_REGION(fresh, sizeof(SlabHeader));
        state.slab = static_cast<char *>(fresh);
        new (state.slab) SlabHeader();
        // Everything behind the header starts poisoned; AllocateSlow opens each block as it is
        // handed out.
        ASAN_POISON_MEMORY_REGION(state.slab + sizeof(SlabHeader), kSlabSize - sizeof(SlabHeader));
        state.used = sizeof(SlabHeader);
        state.handed = 0;
    }
    char *block = state.slab + state.used;
    state.used += size;
    ++state.handed;
    // With one block handed out, retiring leaves a count of 1, so freeing that block also gives
    // back the slab.
    if (state.closed)
        Retire(state); // a block made while the thread ends keeps its own slab
    else
        state.quick = !kChecked;
    return block;
}

// A size of 0 counts as 1, so every request takes at least one granule; kGranule + 1 takes two.
size_t Rounded(size_t size)
{
    return (std::max<size_t>(size, 1) + kGranule - 1) / kGranule * kGranule;
}

std::atomic<uint64_t> g_changes{0};
} // namespace

void NoteChange() noexcept
{
    // Only ever grows: a tree whose count was read before any change since is still as it was read.
    g_changes.fetch_add(1, std::memory_order_relaxed);
}

// One count serves all trees: a change to another tree also makes a document look changed. That
// costs the quick release, not correctness, because the tree is then freed item by item.
uint64_t Changes() noexcept
{
    return g_changes.load(std::memory_order_relaxed);
}

struct DocumentAccess
{
    static bool Keep(Document &document, void *slab, uint64_t handed) noexcept
    {
        if (document.mCount == document.mRoom)
        {
            // Room grows 16, 32, 64 and so on. A failed realloc leaves the old array valid, so
            // slabs recorded so far are still settled by EndDocument.
            const uint32_t room = document.mRoom == 0 ? 16 : 2 * document.mRoom;
            auto *grown = static_cast<Document::Slab *>(std::realloc(document.mSlabs, room * sizeof(Document::Slab)));
            if (grown == nullptr)
            {
                // The slab is then retired as any other, and the tree goes back block by block.
                document.mWhole = false;
                return false;
            }
            document.mSlabs = grown;
            document.mRoom = room;
        }
        document.mSlabs[document.mCount++] = {slab, handed};
        return true;
    }
    // Called for a block too large for a slab: it comes from malloc, and giving back the slabs
    // would not free it.
    static void Outside(Document &document) noexcept
    {
        document.mWhole = false;
    }
};

namespace
{
bool KeepForDocument(ThreadState &state)
{
    return DocumentAccess::Keep(*static_cast<Document *>(state.document), state.slab, state.handed);
}
} // namespace

// Frees the list of records, not the slabs; those go back through release or as their blocks are
// freed.
Document::~Document()
{
    std::free(mSlabs);
}

// Moves the records over and leaves the source empty and not whole, so that no slab can be given
// back through both.
void Document::take(Document &other) noexcept
{
    std::free(mSlabs);
    mSlabs = std::exchange(other.mSlabs, nullptr);
    mCount = std::exchange(other.mCount, 0);
    mRoom = std::exchange(other.mRoom, 0);
    mChanges = other.mChanges;
    mWhole = std::exchange(other.mWhole, false);
}

bool Document::intact() const noexcept
{
    return mWhole && Changes() == mChanges;
}

// Gives back the recorded blocks of every slab in one step. The tree's items must have been let go
// without deletion before, or their blocks would be counted twice. A second call finds no records
// and does nothing.
void Document::release() noexcept
{
    uint64_t blocks = 0;
    for (uint32_t i = 0; i < mCount; ++i)
    {
        blocks += mSlabs[i].blocks;
        Release(static_cast<SlabHeader *>(mSlabs[i].slab), mSlabs[i].blocks);
    }
    if (kCounted)
        g_live.fetch_sub(blocks, std::memory_order_relaxed);
    mCount = 0;
    mWhole = false;
}

// A call while a document is open keeps the open one. Without memory for the record the reading
// still works; its blocks are then freed one by one.
void BeginDocument() noexcept
{
    ThreadState &state = t_state;
    // A thread that is ending reads its document block by block.
    if (state.document != nullptr || state.closed)
        return;
    static_cast<void>(&t_closer); // frees the thread's record when it ends
    if (t_reading == nullptr)
        t_reading = new (std::nothrow) Document();
    if (t_reading == nullptr)
        return;
    // The document starts on a slab of its own.
    Retire(state);
    t_reading->mCount = 0;
    t_reading->mWhole = true;
    state.document = t_reading;
}

void EndDocument(Document &out, const void *rootBlock, const void *rootEntries) noexcept
{
    ThreadState &state = t_state;
    if (state.document == nullptr)
        return;
    // The order matters: pending frees must reach the slab counts first, and the last slab must be
    // retired while the document is still set, so that it is recorded with the others.
    Settle(state);
    Retire(state);
    Document &reading = *static_cast<Document *>(state.document);
    state.document = nullptr;
    // Each slab's bias goes, which leaves the number of the tree's blocks it holds; a slab that holds none is
    // given back at once. The root's two blocks are freed as the root ends, so they are not counted.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < reading.mCount; ++i)
    {
        auto *slab = static_cast<SlabHeader *>(reading.mSlabs[i].slab);
        // Counts how many of the root's two blocks lie in this slab: 0, 1 or 2.
        uint64_t exclude = 0;
        for (const void *own : {rootBlock, rootEntries})
            exclude += own != nullptr && SlabOf(const_cast<void *>(own)) == slab ? 1 : 0;
        const uint64_t unused = kBias - reading.mSlabs[i].blocks;
        // With 200 blocks handed out and 5 freed while reading, the count goes from kBias - 5 to
        // 195; if both root blocks are among them, 193 are recorded.
        const uint64_t live = slab->live.fetch_sub(unused, std::memory_order_acq_rel) - unused;
        if (live == 0)
        {
            // Subtracting 0 from a count of 0 takes the path of the last release.
            Release(slab, 0);
            continue;
        }
        // A slab with nothing but root blocks is not recorded; it goes back when those are freed.
        // Entries move down in place, which works because kept never passes i.
        if (live > exclude)
            reading.mSlabs[kept++] = {slab, live - exclude};
    }
    reading.mCount = kept;
    out.take(reading);
    // Taken last, since building the tree raises the count itself; changes from here on are what
    // intact looks for.
    out.mChanges = Changes();
}

void *Detail::AllocateSlow(size_t size) noexcept
{
    if (size > kLargest && t_state.document != nullptr)
        DocumentAccess::Outside(*static_cast<Document *>(t_state.document));
    void *block = size > kLargest ? std::malloc(size) : Cut(Rounded(size) + kRedzone);
    if (block == nullptr)
        return nullptr;
    // Opens the requested bytes and not the rounded size, so an overrun into the rounding is
    // caught as well.
    if (size <= kLargest)
        ASAN_UNPOISON_MEMORY_REGION(block, size);
    if (kCounted)
        g_live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// The size must be the one given at allocation: it alone decides whether the block goes to free or
// back to its slab.
void Detail::FreeSlow(void *block, size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (kCounted)
        g_live.fetch_sub(1, std::memory_order_relaxed);
    if (size > kLargest)
    {
        std::free(block);
        return;
    }
    ASAN_POISON_MEMORY_REGION(block, Rounded(size));
    SlabHeader *slab = SlabOf(block);
    ThreadState &state = t_state;
    if (state.closed)
    {
        Release(slab, 1);
        return;
    }
    // Runs of frees from one slab touch just the thread's counter; moving on to another slab
    // settles the previous one.
    if (state.freeing != slab)
    {
        Settle(state);
        state.freeing = slab;
        static_cast<void>(&t_closer); // also on threads that free without ever allocating
        state.quick = !kChecked;
    }
    ++state.freed;
}

// Stays 0 unless the address checker is linked in, because blocks are counted only then.
uint64_t LiveBlocks() noexcept
{
    return g_live.load(std::memory_order_relaxed);
}
} // namespace TreeMemory

// The base versions refuse, so an item answers just for the value kinds its class overrides;
// asking a node for a value ends here too unless it does so.
int32_t GraphConfigItem::getValue(std::string &)
{
    return -ka_err_unsupported;
}

int32_t GraphConfigItem::getValue(int32_t &)
{
    return -ka_err_unsupported;
}

int32_t GraphConfigItem::setValue(int32_t)
{
    return -ka_err_unsupported;
}

int32_t GraphConfigItem::setValue(const std::string &)
{
    return -ka_err_unsupported;
}

int32_t GraphConfigIntAttribute::getValue(int32_t &out)
{
    out = value;
    return ka_err_none;
}

// No NoteChange, unlike for text: storing a number neither allocates nor frees a block.
int32_t GraphConfigIntAttribute::setValue(int32_t in)
{
    value = in;
    return ka_err_none;
}

int32_t GraphConfigStrAttribute::getValue(std::string &out)
{
    try
    {
        out.assign(value.data(), value.size());
    }
    catch (const std::bad_alloc &)
    {
        return -ka_err_nomemory;
    }
    return ka_err_none;
}

int32_t GraphConfigStrAttribute::setValue(const std::string &in)
{
    // Noted before the assignment, because new text may replace the block that the document's slab
    // counts include.
    TreeMemory::NoteChange();
    try
    {
        value.assign(in.data(), in.size());
    }
    catch (const std::bad_alloc &)
    {
        return -ka_err_nomemory;
    }
    return ka_err_none;
}

// ---- item map ----

std::pair<ItemMap::iterator, ItemMap::iterator> ItemMap::equal_range(uint32_t key) noexcept
{
    // Relies on the entries being sorted by key, so that equal keys lie side by side.
    iterator first = lower_bound(key);
    iterator last = first;
    while (last != mEntries.end() && last->first == key)
        ++last;
    return {first, last};
}

size_t ItemMap::count(uint32_t key) noexcept
{
    auto [first, last] = equal_range(key);
    return static_cast<size_t>(last - first);
}

// Whether the key is already held is ignored, so one key may have several items; addValue is the
// one that refuses duplicates.
ItemMap::iterator ItemMap::emplace(uint32_t key, std::unique_ptr<GraphConfigItem> item)
{
    bool held = false;
    return emplace_hint(insertion_point(key, held), key, std::move(item));
}

// The position is taken as given and not checked against the key: one that does not come from
// insertion_point can break the sorting that the lookups need.
ItemMap::iterator ItemMap::emplace_hint(const_iterator position, uint32_t key, std::unique_ptr<GraphConfigItem> item)
{
    TreeMemory::NoteChange();
    return mEntries.emplace(position, key, std::move(item));
}

// Erasing deletes the item and frees its blocks singly, so the recorded block counts no longer
// hold and the change must be noted.
ItemMap::iterator ItemMap::erase(const_iterator position)
{
    TreeMemory::NoteChange();
    return mEntries.erase(position);
}

ItemMap::iterator ItemMap::erase(const_iterator first, const_iterator last)
{
    TreeMemory::NoteChange();
    return mEntries.erase(first, last);
}

size_t ItemMap::erase(uint32_t key)
{
    auto [first, last] = equal_range(key);
    size_t erased = static_cast<size_t>(last - first);
    erase(first, last);
    return erased;
}

// Sorts entries by key again, keeping equal keys in their present order. Already sorted entries
// cost a single pass.
void ItemMap::restore_order() noexcept
{
    auto before = [](const value_type &a, const value_type &b) { return a.first < b.first; };
    Storage::iterator first = mEntries.begin();
    Storage::iterator last = mEntries.end();
    Storage::iterator unordered = std::is_sorted_until(first, last, before);
    if (unordered == last)
        return;
    // A node holds a handful to a few dozen entries: moving each back to its place needs no buffer.
    constexpr ptrdiff_t kInsertionLimit = 32;
    if (last - first > kInsertionLimit)
    {
        std::stable_sort(first, last, before);
        return;
    }
    for (Storage::iterator next = unordered; next != last; ++next)
    {
        // Strictly smaller keys alone move, so equal ones do not pass each other. With keys 2, 5,
        // 3, 5 the 3 moves over the first 5 and stops at 2, giving 2, 3, 5, 5.
        if (!before(*next, *(next - 1)))
            continue;
        value_type entry = std::move(*next);
        Storage::iterator hole = next;
        for (; hole != first && before(entry, *(hole - 1)); --hole)
            *hole = std::move(*(hole - 1));
        *hole = std::move(entry);
    }
}

GraphConfigNode::~GraphConfigNode()
{
    // A tree is mostly attributes of the two final kinds: they are deleted without the virtual call.
    for (ItemMap::value_type &entry : items.mEntries)
    {
        // Taken out of its pointer first, so the map's own destruction finds nothing left to
        // delete. Entries emptied by abandonItems are skipped just below.
        GraphConfigItem *item = entry.second.release();
        if (item == nullptr)
            continue;
        // The type field alone is not enough for a delete through the concrete class; typeid
        // confirms that the object is exactly that class.
        if (item->type == GQMZ_ITEM_INT && typeid(*item) == typeid(GraphConfigIntAttribute))
            delete static_cast<GraphConfigIntAttribute *>(item);
        else if (item->type == GQMZ_ITEM_STR && typeid(*item) == typeid(GraphConfigStrAttribute))
            delete static_cast<GraphConfigStrAttribute *>(item);
        else
            delete item;
    }
}

// Lets go of the direct items without running any destructor, so nothing beneath them is visited
// either. Right only when their memory is about to be given back as a whole.
void GraphConfigNode::abandonItems() noexcept
{
    for (ItemMap::value_type &entry : items.mEntries)
        static_cast<void>(entry.second.release());
}

DocumentRoot::~DocumentRoot()
{
    // Runs ahead of the node's own destructor, which then finds empty entries and frees just the
    // root's own blocks, the ones EndDocument left out. If the tree has changed, nothing happens
    // here and that destructor deletes every item.
    if (memory.intact())
    {
        abandonItems();
        memory.release();
    }
}

// ---- building ----

int32_t GraphConfigNode::InsertItem(GraphConfigItem *item, ItemUID key)
{
    if (item == nullptr)
        return -ka_err_data;
    // Ownership passes at once, so the item is deleted when the insertion fails and the caller
    // must not touch it after an error.
    std::unique_ptr<GraphConfigItem> owned(item);
    try
    {
        items.emplace(key, std::move(owned));
    }
    catch (const std::bad_alloc &)
    {
        return -ka_err_nomemory;
    }
    // The raw pointer is still good, as the map now owns the item. The link to the parent is set
    // only after a successful insertion.
    if (item->type == GQMZ_ITEM_NODE)
        static_cast<GraphConfigNode *>(item)->ancestor = this;
    return ka_err_none;
}

int32_t GraphConfigNode::addValue(ItemUID key, const std::string &value)
{
    return addValue(key, value.data(), value.size());
}

// Stores a new text attribute and does not overwrite: a key already held, by whatever kind of
// item, gives -ka_err_full and leaves that item alone.
int32_t GraphConfigNode::addValue(ItemUID key, const char *value, size_t length)
{
    bool held = false;
    // Creating the attribute does not touch the map, so the position found here still fits at the
    // insertion.
    auto position = items.insertion_point(key, held);
    if (held)
        return -ka_err_full;
    try
    {
        std::unique_ptr<GraphConfigStrAttribute> attribute(new GraphConfigStrAttribute());
        attribute->value.assign(value, length);
        items.emplace_hint(position, key, std::move(attribute));
    }
    catch (const std::bad_alloc &)
    {
        return -ka_err_nomemory;
    }
    return ka_err_none;
}

int32_t GraphConfigNode::addValue(ItemUID key, int32_t value)
{
    bool held = false;
    auto position = items.insertion_point(key, held);
    if (held)
        return -ka_err_full;
    try
    {
        std::unique_ptr<GraphConfigIntAttribute> attribute(new GraphConfigIntAttribute());
        attribute->value = value;
        items.emplace_hint(position, key, std::move(attribute));
    }
    catch (const std::bad_alloc &)
    {
        return -ka_err_nomemory;
    }
    return ka_err_none;
}

// Copies the subtree recursively; the caller owns the result. InsertItem links each copied child
// to its new parent, while the top is not attached to the original's parent. Null for a null node
// or when memory runs out at any depth.
GraphConfigNode *GraphConfigNode::Copy(GraphConfigNode *node)
{
    if (node == nullptr)
        return nullptr;
    std::unique_ptr<GraphConfigNode> copy(new (std::nothrow) GraphConfigNode());
    if (!copy)
        return nullptr;
    try
    {
        // Room for all entries up front, so the insertions need not regrow the storage.
        copy->items.reserve(node->items.size());
    }
    catch (const std::bad_alloc &)
    {
        return nullptr;
    }
    for (const auto &[key, item] : node->items)
    {
        GraphConfigItem *duplicate = nullptr;
        if (item->type == GQMZ_ITEM_INT)
        {
            auto *attribute = new (std::nothrow) GraphConfigIntAttribute();
            if (attribute != nullptr)
                attribute->value = static_cast<GraphConfigIntAttribute *>(item.get())->value;
            duplicate = attribute;
        }
        else if (item->type == GQMZ_ITEM_STR)
        {
            const TreeString &text = static_cast<GraphConfigStrAttribute *>(item.get())->value;
            try
            {
                duplicate = new GraphConfigStrAttribute(text.data(), text.size());
            }
            catch (const std::bad_alloc &)
            {
                duplicate = nullptr;
            }
        }
        else
        {
            duplicate = Copy(static_cast<GraphConfigNode *>(item.get()));
        }
        // The partial copy goes with the unique pointer.
        if (duplicate == nullptr || copy->InsertItem(duplicate, key) != ka_err_none)
            return nullptr;
    }
    return copy.release();
}

// ---- lookups ----

GraphConfigItem *GraphConfigNode::itemOf(ItemUID key)
{
    auto found = items.find(key);
    return found != items.end() ? found->second.get() : nullptr;
}

// A null out just asks whether the key is there. On failure the out keeps its value.
int32_t GraphConfigNode::GetItem(ItemUID key, GraphConfigItem **item)
{
    GraphConfigItem *found = itemOf(key);
    if (found == nullptr)
        return -ka_err_data;
    if (item != nullptr)
        *item = found;
    return ka_err_none;
}

bool GraphConfigNode::HasItem(ItemUID key)
{
    return itemOf(key) != nullptr;
}

// Follows the path as far as it leads through nodes and returns the last one reached, with the
// number of keys used. For a path a, b, c where c is an attribute it returns the node b with 2
// resolved.
GraphConfigNode *GraphConfigNode::walk(const std::vector<ItemUID> &path, size_t &resolved)
{
    GraphConfigNode *current = this;
    resolved = 0;
    for (ItemUID key : path)
    {
        GraphConfigItem *item = current->itemOf(key);
        if (item == nullptr || item->type != GQMZ_ITEM_NODE)
            break;
        current = static_cast<GraphConfigNode *>(item);
        ++resolved;
    }
    return current;
}

// A path ending in an attribute gives the node that holds it, not null. This needs two keys or
// more, so a one-key path to an attribute gives null and the value operations treat that case
// themselves.
IGraphConfig *GraphConfigNode::getDescendant(const std::vector<ItemUID> &path)
{
    if (path.empty())
        return nullptr;
    size_t resolved = 0;
    GraphConfigNode *current = walk(path, resolved);
    if (resolved == path.size())
        return current;
    if (resolved == path.size() - 1 && path.size() >= 2)
    {
        GraphConfigItem *last = current->itemOf(path.back());
        if (last != nullptr && last->isAttribute())
            return current;
    }
    return nullptr;
}

// Like getDescendant by path, except that the last key need not exist or be an attribute: useful
// where it is still to be added.
GraphConfigNode *GraphConfigNode::getPathHolder(const std::vector<ItemUID> &path)
{
    if (path.empty())
        return nullptr;
    size_t resolved = 0;
    GraphConfigNode *current = walk(path, resolved);
    if (resolved == path.size())
        return current;
    if (resolved == path.size() - 1 && path.size() >= 2)
        return current;
    return nullptr;
}

IGraphConfig *GraphConfigNode::getDescendant(ItemUID key)
{
    GraphConfigItem *item = itemOf(key);
    return item != nullptr && item->type == GQMZ_ITEM_NODE ? static_cast<GraphConfigNode *>(item) : nullptr;
}

IGraphConfig *GraphConfigNode::getDescendantByString(const std::string &path)
{
    return getDescendant(ItemUID::StringToPath(path));
}

IGraphConfig *GraphConfigNode::getRoot()
{
    return GetRootNode();
}

// A node without a parent is its own root, so the result is not null.
GraphConfigNode *GraphConfigNode::GetRootNode()
{
    GraphConfigNode *current = this;
    while (current->ancestor != nullptr)
        current = current->ancestor;
    return current;
}

IGraphConfig *GraphConfigNode::getAncestor()
{
    return ancestor;
}

// Counts the direct items, attributes included, and not those of child nodes.
uint32_t GraphConfigNode::getDescendantCount()
{
    return static_cast<uint32_t>(items.size());
}

namespace
{
// The value operations by key path read the path's last key: an empty path names nothing.
int32_t refuseEmptyPath(const char *operation)
{
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s: empty key path", operation);
    return -ka_err_argument;
}

// Options are matched as text, so a number goes to ApplyOptions in decimal form.
std::string decimalText(int32_t value)
{
    return std::to_string(value);
}
} // namespace

// A path that leads nowhere gives -ka_err_argument, while a missing key in the node reached gives
// -ka_err_data.
int32_t GraphConfigNode::getValue(const std::vector<ItemUID> &path, std::string &value)
{
    if (path.empty())
        return refuseEmptyPath("getValue");
    // Handled here because getDescendant would answer null for a single key that names an
    // attribute.
    if (path.size() == 1)
        return getValue(path.front(), value);
    auto *holder = FromInterface(getDescendant(path));
    if (holder == nullptr)
        return -ka_err_argument;
    return holder->getValue(path.back(), value);
}

// An item that is present but has no text form passes on its own refusal, so that differs from the
// -ka_err_data of a missing key.
int32_t GraphConfigNode::getValue(ItemUID key, std::string &value)
{
    GraphConfigItem *item = itemOf(key);
    if (item == nullptr)
        return -ka_err_data;
    return item->getValue(value);
}

int32_t GraphConfigNode::getValue(const std::vector<ItemUID> &path, int32_t &value)
{
    if (path.empty())
        return refuseEmptyPath("getValue");
    if (path.size() == 1)
        return getValue(path.front(), value);
    auto *holder = FromInterface(getDescendant(path));
    if (holder == nullptr)
        return -ka_err_argument;
    return holder->getValue(path.back(), value);
}

int32_t GraphConfigNode::getValue(ItemUID key, int32_t &value)
{
    GraphConfigItem *item = itemOf(key);
    if (item == nullptr)
        return -ka_err_data;
    return item->getValue(value);
}

// Here a path that leads nowhere gives -ka_err_unsupported, not the -ka_err_argument of getValue.
int32_t GraphConfigNode::setValue(const std::vector<ItemUID> &path, const std::string &value)
{
    if (path.empty())
        return refuseEmptyPath("setValue");
    if (path.size() == 1)
        return setValue(path.front(), value);
    auto *holder = FromInterface(getDescendant(path));
    if (holder == nullptr)
        return -ka_err_unsupported;
    return holder->setValue(path.back(), value);
}

int32_t GraphConfigNode::setValue(ItemUID key, const std::string &value)
{
    GraphConfigItem *item = itemOf(key);
    if (item == nullptr)
        return -ka_err_unsupported;
    // Checked before ApplyOptions, so a call with the wrong value kind is refused before any
    // option is applied.
    if (item->type != GQMZ_ITEM_STR)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Attribute is of wrong type");
        return -ka_err_argument;
    }
    int32_t status = ApplyOptions(this, key, value);
    // -ka_err_generation does not stop the call and the value is still stored; any other error
    // returns before that.
    if (status != ka_err_none && status != -ka_err_generation)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "setValue() restricted to attributes that have predefined options");
        return status;
    }
    // A merge never removes items, so the attribute checked above is still the item of the key.
    return item->setValue(value);
}

int32_t GraphConfigNode::setValue(const std::vector<ItemUID> &path, int32_t value)
{
    if (path.empty())
        return refuseEmptyPath("setValue");
    if (path.size() == 1)
        return setValue(path.front(), value);
    auto *holder = FromInterface(getDescendant(path));
    if (holder == nullptr)
        return -ka_err_unsupported;
    return holder->setValue(path.back(), value);
}

int32_t GraphConfigNode::setValue(ItemUID key, int32_t value)
{
    GraphConfigItem *item = itemOf(key);
    if (item == nullptr)
        return -ka_err_unsupported;
    if (item->type != GQMZ_ITEM_INT)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Attribute is of wrong type");
        return -ka_err_argument;
    }
    int32_t status = ApplyOptions(this, key, decimalText(value));
    if (status != ka_err_none && status != -ka_err_generation)
    {
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag,
                   "setValue() restricted to attributes that have predefined options");
        return status;
    }
    return item->setValue(value);
}

// The key is kept by the parent's map and not by the node, so it is found by comparing addresses,
// in time linear in the parent's items. A root gives "NA".
std::string GraphConfigNode::getKeyString()
{
    if (ancestor != nullptr)
    {
        for (const auto &[itemKey, item] : ancestor->items)
        {
            if (item.get() == this)
                return ItemUID::KeyToString(itemKey);
        }
    }
    return "NA";
}

ItemUID GraphConfigNode::getKey()
{
    if (ancestor != nullptr)
    {
        for (const auto &[itemKey, item] : ancestor->items)
        {
            if (item.get() == this)
                return itemKey;
        }
    }
    return UID_NA;
}

bool GraphConfigNode::hasType(ItemUID type)
{
    std::string typeText;
    if (getValue(UID_TYPE, typeText) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Trying to find type for %s, but it doesn't have one.",
                   GraphCameraUtil::GetNodeName(this).c_str());
        return false;
    }
    // The type is stored as text and turned into a key for the comparison; a node without a
    // readable type has no type at all and gives false.
    return ItemUID::StringToKey(typeText) == type;
}

int32_t GraphConfigNode::GetAttribute(const std::vector<ItemUID> &path, GraphConfigItem **item)
{
    if (item == nullptr)
        return -ka_err_corrupted;
    *item = nullptr;
    // A one-key path names an attribute of this node, as for the value operations.
    GraphConfigNode *holder = path.size() == 1 ? this : FromInterface(getDescendant(path));
    // An empty path also ends here, since getDescendant gives null for it; path.back() below needs
    // at least one key.
    if (holder == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Warning: Failed to get descendant %s for attribute",
                   ItemUID::PathToString(path).c_str());
        return -ka_err_unsupported;
    }
    GraphConfigItem *found = holder->itemOf(path.back());
    if (found == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "warning: Failed to get attribute object for %s",
                   ItemUID::PathToString(path).c_str());
        return -ka_err_unsupported;
    }
    *item = found;
    return ka_err_none;
}

// Moves at least one step: the item at the given position is not examined, so a loop from begin()
// has to look at the first item itself. The end stays the end.
GraphConfigNode::ItemMap::iterator GraphConfigNode::NextAttribute(ItemMap::iterator position)
{
    if (position == items.end())
        return position;
    for (++position; position != items.end(); ++position)
    {
        if (position->second->isAttribute())
            break;
    }
    return position;
}

int32_t GraphConfigNode::getAncestor(GraphConfigNode **node)
{
    ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag,
               "WARNING: GraphConfigNode implementation of getAncestor is deprecated.");
    if (node == nullptr)
        return -ka_err_argument;
    *node = ancestor;
    return ka_err_none;
}

// A missing key sets the out to null; an item that is not a node leaves the out as it was.
int32_t GraphConfigNode::getDescendant(ItemUID key, GraphConfigNode **node)
{
    if (node == nullptr)
        return -ka_err_argument;
    GraphConfigItem *item = itemOf(key);
    if (item == nullptr)
    {
        *node = nullptr;
        return -ka_err_data;
    }
    if (item->type != GQMZ_ITEM_NODE)
        return -ka_err_argument;
    *node = static_cast<GraphConfigNode *>(item);
    return ka_err_none;
}

int32_t GraphConfigNode::getDescendantByString(const std::string &path, GraphConfigNode **node)
{
    if (node == nullptr)
        return -ka_err_argument;
    auto *found = FromInterface(getDescendantByString(path));
    if (found == nullptr)
        return -ka_err_argument;
    *node = found;
    return ka_err_none;
}

// A key may be held several times, and one equal text among them is enough. An item that cannot be
// read as text ends the search with false, even if a later one would match.
bool HoldsTextAttribute(GraphConfigNode *node, ItemUID key, const std::string &value)
{
    auto [first, last] = node->items.equal_range(key);
    for (auto entry = first; entry != last; ++entry)
    {
        std::string text;
        if (entry->second->getValue(text) != ka_err_none)
            return false;
        if (text == value)
            return true;
    }
    return false;
}

// Follows the same rules for numbers, reading each item through its integer form.
bool HoldsIntAttribute(GraphConfigNode *node, ItemUID key, int32_t value)
{
    auto [first, last] = node->items.equal_range(key);
    for (auto entry = first; entry != last; ++entry)
    {
        int32_t number = 0;
        if (entry->second->getValue(number) != ka_err_none)
            return false;
        if (number == value)
            return true;
    }
    return false;
}

namespace
{
template <typename Value>
int32_t findChildHolding(GraphConfigNode *node, ItemUID key, const Value &value,
                         GraphConfigNode::ItemMap::iterator &position, GraphConfigNode **result)
{
    ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag,
               "WARNING: deprecated funtion getDescendant(). Use NodeIterator instead");
    // Resumes where the caller's iterator stands and considers direct children only. The node's
    // items must not be added to or erased between calls, since the iterator points into their
    // storage.
    for (; position != node->items.end(); ++position)
    {
        GraphConfigItem *item = position->second.get();
        if (item->type != GQMZ_ITEM_NODE)
            continue;
        auto *child = static_cast<GraphConfigNode *>(item);
        bool holds;
        if constexpr (std::is_same_v<Value, int32_t>)
            holds = HoldsIntAttribute(child, key, value);
        else
            holds = HoldsTextAttribute(child, key, value);
        if (holds)
        {
            // Steps past the match before returning, so the next call does not find the same child
            // again. After the last match the following call gives -ka_err_end.
            ++position;
            if (result != nullptr)
                *result = child;
            return ka_err_none;
        }
    }
    return -ka_err_end;
}
} // namespace

// Start with position at items.begin() and pass the same iterator again for each further match;
// the node may be null when just the status is wanted.
int32_t GraphConfigNode::getDescendant(ItemUID key, const std::string &value, ItemMap::iterator &position,
                                       GraphConfigNode **node)
{
    return findChildHolding(this, key, value, position, node);
}

int32_t GraphConfigNode::getDescendant(ItemUID key, int32_t value, ItemMap::iterator &position, GraphConfigNode **node)
{
    return findChildHolding(this, key, value, position, node);
}

} // namespace GQMZ
