#include "graph/gqmz_xmlparser.h"

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <expat.h>

#include "cipr/ka_cipr_file.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"

namespace GQMZ
{
namespace
{
constexpr const char *kTag = "GQMZ_PARSER[XOS]";
constexpr const char *kMemorySource = "<memory>";

// Eight bytes at a time: names are short, and a byte-wise hash is one long chain of multiplications.
[[gnu::always_inline]] inline uint32_t Hash(std::string_view text)
{
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15u;
    uint64_t hash = text.size() * kMultiplier;
    size_t offset = 0;
    for (; offset + 8 <= text.size(); offset += 8)
    {
        uint64_t word;
        std::memcpy(&word, text.data() + offset, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (offset < text.size())
    {
        // The last bytes as they would lie at the bottom of a zeroed word: read as the word that ends with them
        // and shifted down when the text is that long, else one by one.
        const size_t rest = text.size() - offset;
        uint64_t word = 0;
        if (text.size() >= 8)
        {
            std::memcpy(&word, text.data() + text.size() - 8, 8);
            word >>= 8 * (8 - rest);
        }
        else
        {
            for (size_t i = rest; i-- > 0;)
                word = (word << 8) | static_cast<unsigned char>(text[offset + i]);
        }
        hash = (hash ^ word) * kMultiplier;
    }
    hash ^= hash >> 32;
    hash *= kMultiplier;
    return static_cast<uint32_t>(hash >> 32);
}

// The text in lower case and its hash: the text itself when it has no capital (the usual case), else a copy in
// scratch.
std::string_view Lowered(const char *text, std::string &scratch, uint32_t &hash)
{
    const char *p = text;
    bool capital = false;
    for (; *p != '\0'; ++p)
        capital |= *p >= 'A' && *p <= 'Z';
    std::string_view lowered(text, static_cast<size_t>(p - text));
    if (capital)
    {
        scratch.assign(lowered);
        for (char &c : scratch)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        lowered = scratch;
    }
    hash = Hash(lowered);
    return lowered;
}

template <typename Word> [[gnu::always_inline]] inline Word Load(const char *p)
{
    Word word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// Whether the n bytes at a and b are alike. Names are short: up to 32 bytes they are compared as two or four
// words that overlap, which reads no byte outside either range, instead of a call.
[[gnu::always_inline]] inline bool SameBytes(const char *a, const char *b, size_t n)
{
    if (n > 32)
        return std::memcmp(a, b, n) == 0;
    if (n >= 16)
        return ((Load<uint64_t>(a) ^ Load<uint64_t>(b)) | (Load<uint64_t>(a + 8) ^ Load<uint64_t>(b + 8)) |
                (Load<uint64_t>(a + n - 16) ^ Load<uint64_t>(b + n - 16)) |
                (Load<uint64_t>(a + n - 8) ^ Load<uint64_t>(b + n - 8))) == 0;
    if (n >= 8)
        return ((Load<uint64_t>(a) ^ Load<uint64_t>(b)) | (Load<uint64_t>(a + n - 8) ^ Load<uint64_t>(b + n - 8))) == 0;
    if (n >= 4)
        return ((Load<uint32_t>(a) ^ Load<uint32_t>(b)) | (Load<uint32_t>(a + n - 4) ^ Load<uint32_t>(b + n - 4))) == 0;
    if (n >= 2)
        return ((Load<uint16_t>(a) ^ Load<uint16_t>(b)) | (Load<uint16_t>(a + n - 2) ^ Load<uint16_t>(b + n - 2))) == 0;
    return n == 0 || *a == *b;
}

// One of a power of two of slots for the value, from its bits all mixed.
size_t SlotOf(uint64_t value, size_t slots)
{
    return static_cast<size_t>((value * 0x9e3779b97f4a7c15u) >> (64 - std::countr_zero(slots)));
}

int Length(std::string_view text)
{
    return static_cast<int>(text.size());
}

enum class IntegerText
{
    ok,
    out_of_range,
};

// Leading blanks and one sign, then decimal digits up to the first other character; no digits give 0.
IntegerText ParseInteger(const char *text, int32_t &value)
{
    // Nearly every number of a graph file is a few plain digits: up to nine fit without a test for the range.
    uint32_t digit = static_cast<unsigned char>(text[0]) - uint32_t{'0'};
    if (digit <= 9)
    {
        uint32_t number = digit;
        size_t i = 1;
        for (; i < 9 && (digit = static_cast<unsigned char>(text[i]) - uint32_t{'0'}) <= 9; ++i)
            number = number * 10 + digit;
        if (static_cast<unsigned char>(text[i]) - uint32_t{'0'} > 9)
        {
            value = static_cast<int32_t>(number);
            return IntegerText::ok;
        }
    }
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) // tab, line feed, vertical tab, form feed, return
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > int64_t{INT32_MAX} + 1)
            return IntegerText::out_of_range;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX)
        return IntegerText::out_of_range;
    value = static_cast<int32_t>(result);
    return IntegerText::ok;
}
} // namespace

GQMZParser::~GQMZParser()
{
    discardTree();
}

void GQMZParser::discardTree()
{
    if (current != nullptr)
        delete current->GetRootNode();
    current = nullptr;
}

void GQMZParser::beginParse(const char *source)
{
    discardTree();
    // The root kind and version stay from the document before: a settings file without a version of its own,
    // parsed after its descriptor with the same parser, carries the descriptor's.
    mSource = source;
    static thread_local KeyCache keys;
    mKeys = &keys;
    mDepth = 0;
    mNodeDepth = 0;
    mOutOfOrder.reset();
    mFailed = false;
    // Behind a pointer, made where a thread first parses: a module's own thread storage is laid out in every
    // thread. Without memory for it names are looked up without it.
    static thread_local std::unique_ptr<TextCache<256>> elements;
    if (!elements)
        elements.reset(new (std::nothrow) TextCache<256>());
    mElements = elements.get();
    static thread_local std::unique_ptr<Orders> orders;
    if (!orders)
        orders.reset(new (std::nothrow) Orders());
    mOrders = orders.get();
}

void GQMZParser::fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ka_qmz_vlog(ka_qmz_log_error, kTag, format, args);
    va_end(args);
    mFailed = true;
    if (mParser != nullptr)
        XML_StopParser(mParser, XML_FALSE);
}

void GQMZParser::finishParse(IGraphConfig **out)
{
    // The root is the reader's own (made for the first element), so it is a document root.
    auto *root = static_cast<DocumentRoot *>(current != nullptr ? current->GetRootNode() : nullptr);
    if (root != nullptr && !mFailed && mOutOfOrder[0])
        root->items.restore_order(); // every element below has ended and put its own items in order
    TreeMemory::Document memory;
    TreeMemory::EndDocument(memory, root, root != nullptr ? root->items.storage() : nullptr);
    if (mFailed)
    {
        discardTree();
        root = nullptr;
    }
    if (root == nullptr)
        ka_qmz_log(ka_qmz_log_error, kTag, "Parser returned NULL!");
    else
        root->memory.take(memory);
    *out = root;
    current = nullptr;
    mSource = "";
}

[[gnu::always_inline]] inline bool GQMZParser::KeyCache::find(std::string_view text, uint32_t hash, uint32_t &key) const
{
    if (mSlots.empty())
        return false;
    const size_t mask = mSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
    {
        const Slot &slot = mSlots[i];
        if (!slot.used)
            return false;
        if (slot.hash == hash && slot.text.size() == text.size() &&
            SameBytes(slot.text.data(), text.data(), text.size()))
        {
            key = slot.key;
            return true;
        }
    }
}

void GQMZParser::KeyCache::place(Slot &&entry)
{
    const size_t mask = mSlots.size() - 1;
    size_t i = entry.hash & mask;
    while (mSlots[i].used)
        i = (i + 1) & mask;
    mSlots[i] = std::move(entry);
}

void GQMZParser::KeyCache::add(std::string_view text, uint32_t hash, uint32_t key)
{
    try
    {
        // Kept at most half full, so that the probes stay short; it grows up to a bound, and a document with
        // more names reads the rest from the table.
        if (2 * (mUsed + 1) > mSlots.size())
        {
            if (mSlots.size() >= kMaxSlots)
                return;
            std::vector<Slot> old(std::max(kFirstSlots, 2 * mSlots.size()));
            old.swap(mSlots);
            for (Slot &slot : old)
                if (slot.used)
                    place(std::move(slot));
        }
        Slot entry;
        entry.text.assign(text);
        entry.hash = hash;
        entry.key = key;
        entry.used = true;
        place(std::move(entry));
        ++mUsed;
    }
    catch (const std::bad_alloc &)
    {
        // Only the cache goes without.
    }
}

[[gnu::always_inline]] inline uint32_t GQMZParser::lookUp(std::string_view text, uint32_t hash)
{
    uint32_t key = UID_NA;
    if (mKeys->find(text, hash, key))
        return key;
    key = ItemUID::StringToKey(text);
    if (key != UID_NA || text == "na")
        mKeys->add(text, hash, key);
    return key;
}

bool GQMZParser::keyOf(std::string_view text, uint32_t hash, std::string_view elementName, ItemUID &key)
{
    key = lookUp(text, hash);
    if (key != UID_NA || text == "na")
        return true;
    uint32_t id = UID_NA;
    int32_t status = KeyTable::Instance().AddCustomKey(text, id);
    key = id;
    if (status == ka_err_none)
        mKeys->add(text, hash, id);
    else
    {
        fail("%s: element <%.*s>: too many distinct names, no key left for \"%.*s\"", mSource, Length(elementName),
             elementName.data(), Length(text), text.data());
        return false;
    }
    return true;
}

bool GQMZParser::holds(GraphConfigNode *node, uint32_t key)
{
    if (mFiledInOrder)
        return node->items.find(key) != node->items.end();
    for (size_t i = 0; i < mPendingCount; ++i)
        if (mPending[i].key == key)
            return true;
    return false;
}

[[gnu::always_inline]] inline int32_t GQMZParser::fileText(GraphConfigNode *node, uint32_t key, const char *text,
                                                           size_t length)
{
    if (mFiledInOrder)
        return node->addValue(key, text, length);
    try
    {
        mPending[mPendingCount] = {key, new GraphConfigStrAttribute(text, length)};
    }
    catch (const std::bad_alloc &)
    {
        return -ka_err_nomemory;
    }
    ++mPendingCount;
    return ka_err_none;
}

[[gnu::always_inline]] inline int32_t GQMZParser::fileInteger(GraphConfigNode *node, uint32_t key, int32_t value)
{
    if (mFiledInOrder)
        return node->addValue(key, value);
    auto *attribute = new (std::nothrow) GraphConfigIntAttribute();
    if (attribute == nullptr)
        return -ka_err_nomemory;
    attribute->value = value;
    mPending[mPendingCount++] = {key, attribute};
    return ka_err_none;
}

void GQMZParser::dropPending()
{
    for (size_t i = 0; i < mPendingCount; ++i)
        delete mPending[i].item;
    mPendingCount = 0;
}

bool GQMZParser::filePending(GraphConfigNode *node, uint32_t elementKey)
{
    // Elements of one name and number of attributes mostly come with the same keys in the same order, so the
    // order found for the last keys of such an element serves again while they stay the same. (One name often
    // comes with two sets in turn, as an input with its crop and one without.)
    // Two ways per set: the newest first.
    Order *const set = mOrders != nullptr
                           ? &(*mOrders)[SlotOf((uint64_t{mPendingCount} << 32) | elementKey, kOrders) & ~size_t{1}]
                           : mOwnOrders.data();
    auto matches = [&](const Order &order) {
        bool same = order.elementKey == elementKey && mPendingCount == order.count;
        for (size_t i = 0; same && i < mPendingCount; ++i)
            same = mPending[i].key == order.keys[i];
        return same;
    };
    bool found = matches(set[0]);
    if (!found && matches(set[1]))
    {
        std::swap(set[0], set[1]);
        found = true;
    }
    Order &last = set[0];
    if (!found)
    {
        set[1] = last;
        // Insertion sort, which keeps the order of entries under one key: a handful of entries.
        for (size_t i = 0; i < mPendingCount; ++i)
        {
            const uint32_t key = mPending[i].key;
            size_t hole = i;
            for (; hole > 0 && mPending[last.order[hole - 1]].key > key; --hole)
                last.order[hole] = last.order[hole - 1];
            last.order[hole] = static_cast<uint8_t>(i);
            last.keys[i] = key;
        }
        last.elementKey = elementKey;
        last.count = static_cast<uint32_t>(mPendingCount);
        last.repeats = false;
        for (size_t i = 1; i < mPendingCount; ++i)
            last.repeats |= mPending[last.order[i]].key == mPending[last.order[i - 1]].key;
    }
    size_t filed = 0;
    try
    {
        // The node has room for them all. A key met again keeps its first value.
        const bool repeats = last.repeats;
        for (; filed < mPendingCount; ++filed)
        {
            const Pending &entry = mPending[last.order[filed]];
            if (repeats && filed > 0 && entry.key == mPending[last.order[filed - 1]].key)
                delete entry.item;
            else
                node->items.appendReading(entry.key, std::unique_ptr<GraphConfigItem>(entry.item));
        }
    }
    catch (const std::bad_alloc &)
    {
        for (size_t i = filed + 1; i < mPendingCount; ++i)
            delete mPending[last.order[i]].item;
        mPendingCount = 0;
        return false;
    }
    mPendingCount = 0;
    return true;
}

template <size_t Slots>
[[gnu::always_inline]] inline size_t GQMZParser::TextCache<Slots>::pairOf(const char *text, size_t length,
                                                                          uint64_t place)
{
    uint64_t mix = place;
    if (length > 0)
        mix ^= (uint64_t{static_cast<unsigned char>(text[0])} << 40) ^
               (uint64_t{static_cast<unsigned char>(text[length / 2])} << 48) ^
               (uint64_t{static_cast<unsigned char>(text[length - 1])} << 56) ^ (uint64_t{length} << 32);
    return SlotOf(mix, Slots) & ~size_t{1};
}

template <size_t Slots>
[[gnu::always_inline]] inline bool GQMZParser::TextCache<Slots>::find(const char *text, size_t length, uint64_t place,
                                                                      uint32_t &key, std::string_view &kept) const
{
    const size_t index = pairOf(text, length, place);
    for (size_t way = 0; way < 2; ++way)
    {
        const Slot &slot = mSlots[index + way];
        if (slot.used && slot.length == length && SameBytes(text, slot.text, length))
        {
            kept = std::string_view(slot.text, slot.length);
            key = slot.key;
            return true;
        }
    }
    return false;
}

template <size_t Slots>
void GQMZParser::TextCache<Slots>::add(const char *text, size_t length, uint64_t place, uint32_t key,
                                       std::string_view &kept)
{
    if (length > kLongest)
        return;
    const size_t index = pairOf(text, length, place);
    mSlots[index + 1] = mSlots[index];
    Slot &slot = mSlots[index];
    std::memcpy(slot.text, text, length);
    slot.text[length] = '\0';
    slot.length = static_cast<uint32_t>(length);
    slot.key = key;
    slot.used = true;
    kept = std::string_view(slot.text, slot.length);
}

// Called from one place per element: inlined there.
[[gnu::always_inline]] inline bool GQMZParser::elementKeyOf(const char *name, std::string_view &elementName,
                                                            ItemUID &key)
{
    // Expat keeps the name of an open element in a buffer of its nesting level, so siblings of one name mostly
    // come at the same place, which joins the letters in choosing the slots.
    const size_t length = std::strlen(name);
    const uint64_t place = reinterpret_cast<uintptr_t>(name) >> 4;
    uint32_t found = UID_NA;
    if (mElements != nullptr && mElements->find(name, length, place, found, elementName))
    {
        key = found;
        return true;
    }
    uint32_t hash = 0;
    elementName = Lowered(name, mElementScratch, hash);
    key = lookUp(elementName, hash);
    // A name the table does not hold yet is registered.
    if (key == UID_NA && elementName != "na" && !keyOf(elementName, hash, elementName, key))
        return false;
    // Only names without capitals (the view is the name itself) are kept.
    if (mElements != nullptr && elementName.data() == name)
        mElements->add(name, length, place, key, elementName);
    return true;
}

// Called from one place per attribute: inlined there.
[[gnu::always_inline]] inline bool GQMZParser::addAttribute(GraphConfigNode *node, ItemUID &nodeKey, ItemUID elementKey,
                                                            std::string_view elementName, const char *name,
                                                            const char *value)
{
    // The XML reader hands each attribute name of a document out from one place, so the same pointer mostly
    // means the same name: a name seen there before is only compared with its copy, not hashed and looked up.
    NameSlot &slot = mNames[SlotOf(reinterpret_cast<uintptr_t>(name), kNameSlots)];
    std::string_view lowerName;
    ItemUID key;
    if (slot.name == name && SameBytes(name, slot.text, slot.length + 1))
    {
        lowerName = std::string_view(name, slot.length);
        key = slot.key;
    }
    else
    {
        uint32_t hash = 0;
        lowerName = Lowered(name, mAttributeScratch, hash);
        key = lookUp(lowerName, hash);
        // Only names without capitals (the view is the name itself) whose key the table holds are kept.
        if (lowerName.data() == name && key != UID_NA && lowerName.size() <= NameSlot::kLongest)
        {
            std::memcpy(slot.text, name, lowerName.size() + 1);
            slot.length = static_cast<uint32_t>(lowerName.size());
            slot.name = name;
            slot.key = key;
        }
    }

    // In a descriptor the node is filed under its name and remembers its element name as its type. A second
    // "name" (written in another case) meets the type the first one added, which breaks the element.
    std::string_view nameText;
    if (rootKind == UID_GRAPH_DESCRIPTOR && key == UID_NAME)
    {
        if (elementKey != UID_NODE &&
            (holds(node, UID_TYPE) || fileText(node, UID_TYPE, elementName.data(), elementName.size()) != ka_err_none))
        {
            fail("Error adding name attribute");
            return false;
        }
        nameText = value;
        if (!keyOf(nameText, Hash(nameText), elementName, nodeKey))
            return false;
    }

    int32_t status;
    if (ItemUID::IsGenericKey(key))
    {
        int32_t number = 0;
        if (ParseInteger(value, number) != IntegerText::ok)
        {
            fail("%s: element <%.*s>: attribute %.*s=\"%s\" does not fit a 32-bit integer", mSource,
                 Length(elementName), elementName.data(), Length(lowerName), lowerName.data(), value);
            return false;
        }
        status = fileInteger(node, key, number);
    }
    else if (key == UID_ATTRIBUTE)
    {
        ItemUID valueKey;
        std::string_view text(value);
        if (!keyOf(text, Hash(text), elementName, valueKey))
            return false;
        status = fileInteger(node, key, static_cast<int32_t>(static_cast<uint32_t>(valueKey)));
    }
    else
    {
        status = fileText(node, key, value, nameText.data() == value ? nameText.size() : std::strlen(value));
    }
    // A key the node already holds keeps its first value.
    if (status != ka_err_none && status != -ka_err_full)
    {
        fail("Error while adding attribute");
        return false;
    }
    return true;
}

void GQMZParser::startElement(void *userData, const char *name, const char **attributes)
{
    auto *self = static_cast<GQMZParser *>(userData);
    if (self->mFailed)
        return;
    if (++self->mDepth > kMaxDepth)
    {
        self->fail("%s: element <%s> nested deeper than %u levels", self->mSource, name, kMaxDepth);
        return;
    }
    self->mMadeNode[self->mDepth] = false;

    std::string_view elementName;
    ItemUID key;
    if (!self->elementKeyOf(name, elementName, key))
        return;
    if (key == UID_GRAPH_DESCRIPTOR || key == UID_GRAPH_SETTINGS)
    {
        self->rootKind = key;
        uint32_t hash = 0;
        for (const char **attribute = attributes; attribute[0] != nullptr; attribute += 2)
            if (Lowered(attribute[0], self->mAttributeScratch, hash) == "version")
                self->version = attribute[1];
        return;
    }
    const ItemUID elementKey = key;

    std::unique_ptr<GraphConfigNode> node(new (std::nothrow) GraphConfigNode());
    if (!node)
    {
        self->fail("Error creating node, No memory");
        return;
    }
    size_t attributeCount = 0;
    while (attributes[2 * attributeCount] != nullptr)
        ++attributeCount;
    // A descriptor's named node also gets its type.
    const size_t itemCount = attributeCount + (self->rootKind == UID_GRAPH_DESCRIPTOR ? 1 : 0);
    // The attributes of a usual element are gathered, a key met twice found by a walk over the few before, and
    // filed in key order at once; elements of many attributes file each in order as it comes.
    self->mFiledInOrder = itemCount > kAttributesGathered;
    try
    {
        node->items.reserveReading(itemCount);
    }
    catch (const std::bad_alloc &)
    {
        self->fail("Error creating node, No memory");
        return;
    }
    for (const char **attribute = attributes; attribute[0] != nullptr; attribute += 2)
        if (!self->addAttribute(node.get(), key, elementKey, elementName, attribute[0], attribute[1]))
        {
            self->dropPending();
            return;
        }
    if (!self->filePending(node.get(), elementKey))
    {
        self->fail("Error creating node, No memory");
        return;
    }

    if (self->current == nullptr)
    {
        self->current = new (std::nothrow) DocumentRoot();
        if (self->current == nullptr)
        {
            self->fail("Error creating node, No memory");
            return;
        }
        if (!self->version.empty())
        {
            if (self->current->addValue(UID_VERSION, self->version) != ka_err_none)
            {
                self->fail("Error adding version attribute");
                return;
            }
        }
        else if (self->rootKind == UID_GRAPH_DESCRIPTOR || self->rootKind == UID_GRAPH_SETTINGS)
        {
            ka_qmz_log(ka_qmz_log_warning, kTag, "No version information found.");
        }
    }
    GraphConfigNode *child = node.get();
    GraphConfigNode::ItemMap &siblings = self->current->items;
    if (!siblings.empty() && key < (siblings.end() - 1)->first)
        self->mOutOfOrder[self->mNodeDepth] = true;
    try
    {
        siblings.appendReading(key, std::move(node));
    }
    catch (const std::bad_alloc &)
    {
        self->fail("Error creating node, No memory");
        return;
    }
    child->ancestor = self->current;
    self->current = child;
    self->mMadeNode[self->mDepth] = true;
    self->mOutOfOrder[++self->mNodeDepth] = false;
}

void GQMZParser::endElement(void *userData, const char *)
{
    auto *self = static_cast<GQMZParser *>(userData);
    if (self->mFailed)
        return;
    // Root elements made no node, so they have none to leave.
    bool madeNode = self->mMadeNode[self->mDepth];
    --self->mDepth;
    if (madeNode && self->current != nullptr && self->current->ancestor != nullptr)
    {
        if (self->mOutOfOrder[self->mNodeDepth])
            self->current->items.restore_order();
        --self->mNodeDepth;
        self->current = self->current->ancestor;
    }
}

bool GQMZParser::parseXML(XML_ParserStruct *parser, FILE *file, char *buffer)
{
    for (;;)
    {
        size_t count = ka_cipr_fread(buffer, 1, kChunkSize, file);
        if (ka_cipr_ferror(file))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to read XML %s: %s", mSource, std::strerror(errno));
            ka_cipr_fclearerr(file);
            mFailed = true;
            return false;
        }
        bool final = count < kChunkSize;
        if (XML_Parse(parser, buffer, static_cast<int>(count), final) == XML_STATUS_ERROR)
        {
            if (!mFailed)
            {
                ka_qmz_log(ka_qmz_log_error, kTag, "@%s, line:%d, XML_Parse error %s", "GQMZ::GQMZParser::parseXML",
                           __LINE__, XML_ErrorString(XML_GetErrorCode(parser)));
                ka_qmz_log(ka_qmz_log_error, kTag, "%s: XML error at line %lu, column %lu", mSource,
                           static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
                           static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)));
                mFailed = true;
            }
            return false;
        }
        if (final)
            return true;
    }
}

void GQMZParser::parseGQMZXmlFile(const char *fileName, IGraphConfig **out)
{
    if (out == nullptr || fileName == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "NULL pointer given!");
        return;
    }
    beginParse(fileName);

    const char *dot = std::strrchr(fileName, '.');
    std::string extension = dot != nullptr ? dot + 1 : fileName;

    mParser = XML_ParserCreate(nullptr);
    if (mParser == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "@%s, line:%d, parser is NULL", "GQMZ::GQMZParser::parseGQMZXmlFile",
                   __LINE__);
        return;
    }
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, startElement, endElement);
    TreeMemory::BeginDocument(); // ended by finishParse

    char buffer[kChunkSize];

    if (extension != "xml")
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "file type (%s) not suppoted.", extension.c_str());
        mFailed = true;
    }
    else if (FILE *file = ka_cipr_fopen(fileName, "r"); file == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to open XML %s", fileName);
        mFailed = true;
    }
    else
    {
        parseXML(mParser, file, buffer);
        ka_cipr_fclose(file);
    }

    finishParse(out);
    XML_ParserFree(mParser);
    mParser = nullptr;
}

void GQMZParser::parseGQMZXmlData(const char *data, size_t length, IGraphConfig **out)
{
    if (out == nullptr || (data == nullptr && length != 0))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "NULL pointer given!");
        return;
    }
    beginParse(kMemorySource);
    if (length > static_cast<size_t>(INT32_MAX))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: XML text of %zu bytes is too large", kMemorySource, length);
        mFailed = true;
        finishParse(out);
        return;
    }

    mParser = XML_ParserCreate(nullptr);
    if (mParser == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "@%s, line:%d, parser is NULL", "GQMZ::GQMZParser::parseGQMZXmlData",
                   __LINE__);
        return;
    }
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, startElement, endElement);
    TreeMemory::BeginDocument(); // ended by finishParse

    if (XML_Parse(mParser, data, static_cast<int>(length), XML_TRUE) == XML_STATUS_ERROR && !mFailed)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "@%s, line:%d, XML_Parse error %s", "GQMZ::GQMZParser::parseGQMZXmlData",
                   __LINE__, XML_ErrorString(XML_GetErrorCode(mParser)));
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: XML error at line %lu, column %lu", kMemorySource,
                   static_cast<unsigned long>(XML_GetCurrentLineNumber(mParser)),
                   static_cast<unsigned long>(XML_GetCurrentColumnNumber(mParser)));
        mFailed = true;
    }
    finishParse(out);
    XML_ParserFree(mParser);
    mParser = nullptr;
}

} // namespace GQMZ
