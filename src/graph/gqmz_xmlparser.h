// Reader of the graph descriptor and graph settings XML files: turns one document into a configuration tree.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "graph/gqmz_graphconfig.h"

struct XML_ParserStruct;

namespace GQMZ
{

class GQMZParser
{
  public:
    // Elements deeper than this are refused: every tree walk of the graph configuration recurses per level.
    static constexpr uint32_t kMaxDepth = 128;
    static constexpr size_t kChunkSize = 4096;

    GQMZParser() = default;
    ~GQMZParser();
    GQMZParser(const GQMZParser &) = delete;
    GQMZParser &operator=(const GQMZParser &) = delete;

    // The file's tree (owned by the caller) in *out, or null when the file cannot be read, is refused by the
    // XML reader, breaks a limit of the document model or holds no element besides its root element.
    void parseGQMZXmlFile(const char *fileName, IGraphConfig **out);
    // The same for a text in memory, parsed as one final chunk.
    void parseGQMZXmlData(const char *data, size_t length, IGraphConfig **out);

    // Key id of the last root element seen: 19 graph_descriptor, 20 graph_settings, 1 none yet.
    uint32_t rootKind = 1;
    // The "version" of this document's root element; reset by every parse.
    std::string version;
    // The node being filled; null between parses.
    GraphConfigNode *current = nullptr;

  private:
    // The read loop: false when reading or parsing failed (already logged).
    bool parseXML(XML_ParserStruct *parser, FILE *file, char *buffer);
    static void startElement(void *userData, const char *name, const char **attributes);
    static void endElement(void *userData, const char *name);

    void beginParse(const char *source);
    // Drops the whole tree built so far; current becomes null.
    void discardTree();
    // Hands the tree out, or null after a failure.
    void finishParse(IGraphConfig **out);
    // Stops the reader at the current element with the message logged; the parse yields no tree.
    void fail(const char *format, ...) __attribute__((format(printf, 2, 3)));
    bool addAttribute(GraphConfigNode *node, ItemUID &nodeKey, ItemUID elementKey, std::string_view elementName,
                      const char *name, const char *value);
    bool keyOf(std::string_view text, uint32_t hash, std::string_view elementName, ItemUID &key);
    // The element's name in lower case and its key (registered when new); false when the parse failed.
    bool elementKeyOf(const char *name, std::string_view &elementName, ItemUID &key);
    // Files an attribute of the element being read; a key the node holds already keeps its first value (-512 when
    // the items are kept in order, else the second is dropped when the gathered attributes are filed).
    int32_t fileText(GraphConfigNode *node, uint32_t key, const char *text, size_t length);
    int32_t fileInteger(GraphConfigNode *node, uint32_t key, int32_t value);
    // Whether an attribute of the element being read is filed under the key.
    bool holds(GraphConfigNode *node, uint32_t key);
    // Files the gathered attributes in key order (false when out of memory; they are then dropped), or drops them.
    bool filePending(GraphConfigNode *node, uint32_t elementKey);
    void dropPending();
    // The key table's id of the text, through the cache; 0 for a text the table does not hold.
    uint32_t lookUp(std::string_view text, uint32_t hash);

    // Ids of the names met in the documents read on this thread. The table never changes or drops the id it gave
    // a text, so the answers are kept from parse to parse and read without its lock; texts the table did not
    // hold are not kept.
    class KeyCache
    {
      public:
        bool find(std::string_view text, uint32_t hash, uint32_t &key) const;
        void add(std::string_view text, uint32_t hash, uint32_t key);

      private:
        struct Slot
        {
            std::string text;
            uint32_t hash = 0;
            uint32_t key = 0;
            bool used = false;
        };
        static constexpr size_t kFirstSlots = 128;
        static constexpr size_t kMaxSlots = 16384;
        void place(Slot &&entry);
        std::vector<Slot> mSlots;
        size_t mUsed = 0;
    };

    XML_ParserStruct *mParser = nullptr;
    const char *mSource = "";
    uint32_t mDepth = 0;
    bool mFailed = false;
    // Per open element (by depth) whether it made a node, so that its end tag knows whether to leave one.
    std::bitset<kMaxDepth + 1> mMadeNode;
    // Per node being filled, by its depth among the nodes (the root's 0), whether a child was filed before a
    // sibling of a greater key, so that its items are put in order when it ends.
    uint32_t mNodeDepth = 0;
    std::bitset<kMaxDepth + 1> mOutOfOrder;
    // The attributes of an element with at most this many items are gathered before they are filed.
    static constexpr size_t kAttributesGathered = 24;
    bool mFiledInOrder = false;
    struct Pending
    {
        uint32_t key;
        GraphConfigItem *item;
    };
    std::array<Pending, kAttributesGathered> mPending;
    size_t mPendingCount = 0;
    // Per element name and attribute count (a few, by slot), the keys of the last gathered attributes, the order that
    // files them and whether a key stands twice among them.
    struct Order
    {
        uint32_t elementKey = 0;
        uint32_t count = 0;
        bool repeats = false;
        std::array<uint32_t, kAttributesGathered> keys{};
        std::array<uint8_t, kAttributesGathered> order{};
    };
    static constexpr size_t kOrders = 64;
    using Orders = std::array<Order, kOrders>;
    // The reading thread's, kept from parse to parse as the key cache is (a key never changes) and set by each
    // parse; without memory for it this parser's own pair serves.
    Orders *mOrders = nullptr;
    std::array<Order, 2> mOwnOrders{};
    // Texts met on this thread and their keys, with a copy of each to compare, in pairs of slots chosen by a place
    // the caller gives, the length and three letters. Kept from parse to parse as the key cache is: a key never
    // changes.
    template <size_t Slots> class TextCache
    {
      public:
        static constexpr size_t kLongest = 47;
        // The key and the kept copy of the text, when it is kept.
        [[gnu::always_inline]] bool find(const char *text, size_t length, uint64_t place, uint32_t &key,
                                         std::string_view &kept) const;
        // Keeps a text of at most kLongest bytes, the newest of its pair first; kept is the copy.
        void add(const char *text, size_t length, uint64_t place, uint32_t key, std::string_view &kept);

      private:
        struct Slot
        {
            uint32_t key = 0;
            uint32_t length = 0;
            bool used = false;
            char text[kLongest + 1] = {};
        };
        static size_t pairOf(const char *text, size_t length, uint64_t place);
        std::array<Slot, Slots> mSlots{};
    };
    // Element names; the reading thread's, set by each parse (null when there was no memory for it).
    TextCache<256> *mElements = nullptr;
    // Lower-cased copies of names written with capitals; reused from element to element.
    std::string mElementScratch;
    std::string mAttributeScratch;
    // The reading thread's cache, set by each parse.
    KeyCache *mKeys = nullptr;
    // The last attribute names met, by where the XML reader keeps them, with a copy of each to compare.
    struct NameSlot
    {
        static constexpr size_t kLongest = 31;
        const char *name = nullptr;
        uint32_t key = 0;
        uint32_t length = 0;
        char text[kLongest + 1] = {};
    };
    static constexpr size_t kNameSlots = 128;
    std::array<NameSlot, kNameSlots> mNames{};
};

} // namespace GQMZ
