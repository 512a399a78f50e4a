#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gqmz_file_test_util.h"
#include "graph/gqmz_xmlparser.h"
#include "graph_test_util.h"

using GQMZ::GQMZParser;
using GQMZ::GraphConfigNode;
using GQMZ::IGraphConfig;
using graph_file_test::Render;
using graph_file_test::TempFolder;
using graph_file_test::Tree;
using graph_test::CaptureLog;

namespace
{
Tree ParseText(GQMZParser &parser, const std::string &xml, std::string *log = nullptr)
{
    IGraphConfig *tree = nullptr;
    std::string lines = CaptureLog([&] { parser.parseGQMZXmlData(xml.data(), xml.size(), &tree); });
    if (log != nullptr)
        *log = lines;
    return Tree(tree);
}

Tree ParseFile(GQMZParser &parser, const std::string &path, std::string *log = nullptr)
{
    IGraphConfig *tree = nullptr;
    std::string lines = CaptureLog([&] { parser.parseGQMZXmlFile(path.c_str(), &tree); });
    if (log != nullptr)
        *log = lines;
    return Tree(tree);
}

struct DocumentCase
{
    const char *what;
    const char *xml;
    const char *tree; // Render of the result, "null" for a refused document
    const char *log;  // a text the log must hold, or ""
};

// Custom keys the cases use are registered in order first, so that the key order of the rendering is fixed.
const char *const kCaseKeys[] = {"main_cam", "tnr_pg", "xcase_a", "xcase_b", "xcase_c"};

const DocumentCase kDocumentCases[] = {
    {"names are lower-cased; the descriptor root creates no node and gives its version",
     R"(<Graph_Descriptor Version="2"><SENSOR NAME="main_cam" Width="8"/></Graph_Descriptor>)",
     "version='2' main_cam{name='main_cam' type='sensor' width=8}", ""},
    {"a descriptor port hangs under its name, typed by its element name",
     R"(<graph_descriptor version="2"><port name="output" direction="1"/></graph_descriptor>)",
     "output{name='output' type='port' direction=1} version='2'", ""},
    {"a descriptor node element keeps its own type and hangs under its name",
     R"(<graph_descriptor version="2"><node name="tnr_pg" type="program_group"/></graph_descriptor>)",
     "version='2' tnr_pg{name='tnr_pg' type='program_group'}", ""},
    {"a type written after the name is dropped",
     R"(<graph_descriptor version="2"><sensor name="main_cam" type="other"/></graph_descriptor>)",
     "version='2' main_cam{name='main_cam' type='sensor'}", ""},
    {"a type written before the name breaks the element",
     R"(<graph_descriptor version="2"><sensor type="other" name="main_cam"/></graph_descriptor>)", "null",
     "Error adding name attribute"},
    {"a second name in another case meets the type of the first and breaks the element",
     R"(<graph_descriptor version="2"><sensor Name="main_cam" name="other"/></graph_descriptor>)", "null",
     "Error adding name attribute"},
    {"in a settings file elements hang under their element names",
     R"(<graph_settings version="2.1"><sensor name="main_cam"/><node name="tnr_pg"/></graph_settings>)",
     "node{name='tnr_pg'} sensor{name='main_cam'} version='2.1'", ""},
    {"integers: decimal only, blanks and one sign, reading stops at the first other character",
     R"(<graph_settings version="1"><settings width="0x10" height=" -3" bpp="abc" fps="+7" key="12ab"
        id="-2147483648" stream_id="2147483647"/></graph_settings>)",
     "settings{bpp=0 fps=7 height=-3 id=-2147483648 key=12 stream_id=2147483647 width=0} version='1'", ""},
    {"an integer beyond 32 bits is refused", R"(<graph_settings version="1"><settings width="2147483648"/>
        </graph_settings>)",
     "null", "<settings>: attribute width=\"2147483648\" does not fit a 32-bit integer"},
    {"plain numbers of nine and of ten digits, and with leading zeros, read alike",
     R"(<graph_settings version="1"><settings width="999999999" height="1000000000" bpp="0000000012"
        fps="2147483647" id="00000000000000000007"/></graph_settings>)",
     "settings{bpp=12 fps=2147483647 height=1000000000 id=7 width=999999999} version='1'", ""},
    {"a number of ten digits beyond 32 bits is refused", R"(<graph_settings version="1"><settings width="4294967297"/>
        </graph_settings>)",
     "null", "<settings>: attribute width=\"4294967297\" does not fit a 32-bit integer"},
    {"unknown attribute names share key 0 and only the first stays",
     R"(<graph_settings version="1"><node xcase_unknown1="a" xcase_unknown2="b"/></graph_settings>)",
     "node{na='a'} version='1'", ""},
    {"a repeated key keeps its first value, whatever the case of the name",
     R"(<graph_settings version="1"><node Width="1" width="2" format="A" FORMAT="b"/></graph_settings>)",
     "node{format='A' width=1} version='1'", ""},
    {"elements of one kind with their attributes in another order, or another count, each file their own",
     R"(<graph_settings version="1"><port width="1" height="2"/><port height="3" width="4"/>
        <port width="5" Width="6" height="7"/><port height="8" bpp="9"/><port height="10" bpp="11"/></graph_settings>)",
     "port{height=2 width=1} port{height=3 width=4} port{height=7 width=5} port{bpp=9 height=8} "
     "port{bpp=11 height=10} version='1'",
     ""},
    {"element names differing in case share a key; values keep their case",
     R"(<graph_settings version="1"><Node format="Ab"/><node format="aB"/></graph_settings>)",
     "node{format='Ab'} node{format='aB'} version='1'", ""},
    {"unknown element names become keys of their own",
     R"(<graph_settings version="1"><XCase_A><xcase_b/></XCase_A><xcase_c/></graph_settings>)",
     "version='1' xcase_a{xcase_b{}} xcase_c{}", ""},
    {"a root element alone gives no tree", R"(<graph_settings version="2"/>)", "null", "Parser returned NULL!"},
    {"a document of another root element is kept below a root without version", R"(<node format="x"><port/></node>)",
     "node{format='x' port{}}", ""},
    {"a root without version warns", R"(<graph_settings><node/></graph_settings>)", "node{}",
     "No version information found."},
    {"a malformed document is refused with the reader's text and the line",
     "<graph_settings version=\"1\">\n<node>\n</nodes>\n</graph_settings>", "null", "XML_Parse error mismatched tag"},
    {"a truncated document is refused", "<graph_settings version=\"1\">\n<node>\n<port width=\"1", "null",
     "XML_Parse error unclosed token"},
    {"an empty text is refused", "", "null", "XML_Parse error no element found"},
};

void PrintTo(const DocumentCase &c, std::ostream *out)
{
    *out << c.what;
}

class DocumentModel : public testing::TestWithParam<DocumentCase>
{
  protected:
    static void SetUpTestSuite()
    {
        for (const char *key : kCaseKeys)
            if (GQMZ::ItemUID::StringToKey(key) == GQMZ::UID_NA)
                GQMZ::ItemUID::AddCustomKey(key);
    }
};
} // namespace

TEST_P(DocumentModel, TextToTree)
{
    const DocumentCase &c = GetParam();
    GQMZParser parser;
    std::string log;
    Tree tree = ParseText(parser, c.xml, &log);
    EXPECT_EQ(c.tree, Render(tree.get())) << c.what;
    EXPECT_NE(std::string::npos, log.find(c.log)) << c.what << "\n" << log;
    EXPECT_EQ(nullptr, parser.current);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentModel, testing::ValuesIn(kDocumentCases));

TEST(GraphParser, AttributeNamedAttributeHoldsTheKeyOfItsText)
{
    GQMZParser parser;
    Tree tree = ParseText(parser, R"(<graph_settings version="1"><node attribute="xattr_new_text"/></graph_settings>)");
    ASSERT_NE(nullptr, tree);
    GQMZ::ItemUID registered = GQMZ::ItemUID::StringToKey("xattr_new_text");
    ASSERT_NE(GQMZ::UID_NA, registered);
    int32_t value = 0;
    EXPECT_EQ(0, tree->getDescendant(GQMZ::UID_NODE)->getValue(GQMZ::UID_ATTRIBUTE, value));
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(registered)), value);
}

TEST(GraphParser, ErrorLinesNameTheLineOfTheDocument)
{
    GQMZParser parser;
    std::string log;
    ParseText(parser, "<graph_settings version=\"1\">\n<node>\n</nodes>\n</graph_settings>", &log);
    EXPECT_NE(std::string::npos, log.find("<memory>: XML error at line 3")) << log;
}

TEST(GraphParser, ASettingsFileWithoutVersionCarriesTheVersionParsedBefore)
{
    GQMZParser parser;
    std::string log;
    Tree descriptor = ParseText(parser, R"(<graph_descriptor version="2"><nodes/></graph_descriptor>)", &log);
    ASSERT_NE(nullptr, descriptor);
    EXPECT_EQ(std::string::npos, log.find("No version information found.")) << log;
    Tree settings = ParseText(parser, R"(<graph_settings><settings key="1"/></graph_settings>)", &log);
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ("settings{key=1} version='2'", Render(settings.get()));
    EXPECT_EQ(std::string::npos, log.find("No version information found.")) << log;
    EXPECT_EQ("2", parser.version);
    EXPECT_EQ(GQMZ::UID_GRAPH_SETTINGS, parser.rootKind);
    // A settings file with its own version replaces it.
    settings = ParseText(parser, R"(<graph_settings version="2.5"><settings key="1"/></graph_settings>)", &log);
    EXPECT_EQ("settings{key=1} version='2.5'", Render(settings.get()));
}

TEST(GraphParser, NestingBeyondTheLimitIsRefused)
{
    std::string deep = "<graph_settings version=\"1\">";
    for (uint32_t i = 0; i < GQMZParser::kMaxDepth; ++i)
        deep += "<node>";
    for (uint32_t i = 0; i < GQMZParser::kMaxDepth; ++i)
        deep += "</node>";
    deep += "</graph_settings>";
    GQMZParser parser;
    std::string log;
    EXPECT_EQ(nullptr, ParseText(parser, deep, &log)) << log;
    EXPECT_NE(std::string::npos, log.find("nested deeper than")) << log;

    // One level less, counting the root element, is fine.
    std::string fits = "<graph_settings version=\"1\">";
    for (uint32_t i = 1; i < GQMZParser::kMaxDepth; ++i)
        fits += "<node>";
    for (uint32_t i = 1; i < GQMZParser::kMaxDepth; ++i)
        fits += "</node>";
    fits += "</graph_settings>";
    EXPECT_NE(nullptr, ParseText(parser, fits, &log)) << log;
}

// Integer attribute names the key table holds, for elements of many attributes.
const char *const kIntegerNames[] = {"active_input", "active_outputs", "active_output", "h_factor",
                                     "v_factor",     "bottom",         "bpp",           "branch_point",
                                     "bpl",          "concurrent",     "direction",     "dvs",
                                     "enabled",      "exec_ctx_id",    "flip_h",        "flip_v",
                                     "fps",          "fragment_count", "height",        "id",
                                     "key",          "left",           "link_id",       "operation_mode",
                                     "pal_uuid",     "pg_id",          "power_factor",  "private"};

// An element's items are gathered and filed at once up to a count, and filed one by one in order beyond it: on
// both sides of that count the node holds what filing each attribute in turn into a node gives (the first value
// of a repeated key, the type of a descriptor node from its element name, a later type dropped).
TEST(GraphParser, ElementsOfManyAttributesHoldWhatFilingThemInTurnGives)
{
    for (size_t count = 20; count <= 27; ++count)
    {
        ASSERT_LE(count, std::size(kIntegerNames));
        for (bool descriptor : {false, true})
        {
            std::string attributes;
            GraphConfigNode expected;
            if (descriptor)
            {
                attributes += " name=\"many_port\"";
                expected.addValue(GQMZ::UID_NAME, std::string("many_port"));
                expected.addValue(GQMZ::UID_TYPE, std::string("port"));
            }
            // The names in a scrambled order, the first one again in capitals (dropped), then a type (dropped).
            for (size_t i = 0; i < count; ++i)
            {
                const char *name = kIntegerNames[(i * 29) % count]; // 29 is prime to every count
                attributes += std::string(" ") + name + "=\"" + std::to_string(i) + "\"";
                ASSERT_NE(GQMZ::UID_NA, GQMZ::ItemUID::StringToKey(name)) << name;
                expected.addValue(GQMZ::ItemUID::StringToKey(name), static_cast<int32_t>(i));
            }
            std::string first = kIntegerNames[0];
            for (char &c : first)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            attributes += " " + first + "=\"-1\" type=\"other\"";
            if (!descriptor)
                expected.addValue(GQMZ::UID_TYPE, std::string("other"));

            const std::string root = descriptor ? "graph_descriptor" : "graph_settings";
            GQMZParser parser;
            std::string log;
            Tree tree = ParseText(parser, "<" + root + " version=\"1\"><port" + attributes + "/></" + root + ">", &log);
            ASSERT_NE(nullptr, tree) << count << " " << log;
            IGraphConfig *node = tree->getDescendant(descriptor ? GQMZ::ItemUID::StringToKey("many_port")
                                                                : GQMZ::ItemUID(GQMZ::UID_PORT));
            ASSERT_NE(nullptr, node) << count;
            EXPECT_EQ(Render(&expected), Render(node)) << count << (descriptor ? " descriptor" : " settings");

            // A type before the name still breaks a descriptor element.
            if (descriptor)
            {
                EXPECT_EQ(nullptr, ParseText(parser,
                                             "<graph_descriptor version=\"1\"><port Type=\"x\"" + attributes +
                                                 "/></graph_descriptor>",
                                             &log))
                    << count;
                EXPECT_NE(std::string::npos, log.find("Error adding name attribute")) << count << log;
            }
        }
    }
}

// Elements of one name and number of attributes come with several sets of keys in turn, more than are kept for
// one name and count, one of them with a key written twice: each node holds what filing its attributes in turn
// gives, whichever set came before it.
TEST(GraphParser, ElementsOfOneNameWithSetsOfKeysInTurnHoldWhatFilingThemInTurnGives)
{
    const std::vector<std::vector<std::string>> sets = {{"width", "height", "left"}, {"left", "width", "height"},
                                                        {"id", "key", "fps"},        {"height", "HEIGHT", "id"},
                                                        {"fps", "id", "key"},        {"left", "height", "width"}};
    std::string body;
    std::vector<std::unique_ptr<GraphConfigNode>> expected;
    for (int round = 0; round < 3; ++round)
        for (size_t s = 0; s < sets.size(); ++s)
        {
            body += "<port";
            expected.push_back(std::make_unique<GraphConfigNode>());
            for (size_t i = 0; i < sets[s].size(); ++i)
            {
                const int32_t value = round * 100 + static_cast<int32_t>(s * 10 + i);
                body += " " + sets[s][i] + "=\"" + std::to_string(value) + "\"";
                std::string lower = sets[s][i];
                for (char &c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                expected.back()->addValue(GQMZ::ItemUID::StringToKey(lower), value);
            }
            body += "/>";
        }
    GQMZParser parser;
    std::string log;
    Tree tree = ParseText(parser, "<graph_settings version=\"1\">" + body + "</graph_settings>", &log);
    ASSERT_NE(nullptr, tree) << log;
    auto [first, last] = GraphConfigNode::FromInterface(tree.get())->items.equal_range(GQMZ::UID_PORT);
    ASSERT_EQ(expected.size(), static_cast<size_t>(last - first));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Render(expected[i].get()), Render(static_cast<GraphConfigNode *>((first + i)->second.get()))) << i;
}

namespace
{
// Parses the settings text and expects each child of its node element, by its id, under the key of the name in
// order, and every child met.
void ExpectChildrenUnderTheirNames(const std::string &xml, const std::vector<std::string> &order)
{
    GQMZParser parser;
    std::string log;
    Tree tree = ParseText(parser, xml, &log);
    ASSERT_NE(nullptr, tree) << log;
    auto *node = GraphConfigNode::FromInterface(tree->getDescendant(GQMZ::UID_NODE));
    ASSERT_NE(nullptr, node);
    size_t seen = 0;
    for (const auto &[key, item] : node->items)
    {
        ASSERT_EQ(GQMZ::GQMZ_ITEM_NODE, item->type);
        int32_t id = -1;
        ASSERT_EQ(0, static_cast<GraphConfigNode *>(item.get())->getValue(GQMZ::ItemUID(GQMZ::UID_ID), id));
        ASSERT_GE(id, 0);
        ASSERT_LT(static_cast<size_t>(id), order.size());
        EXPECT_EQ(order[static_cast<size_t>(id)], GQMZ::ItemUID::KeyToString(key)) << id;
        ++seen;
    }
    EXPECT_EQ(order.size(), seen);
}
} // namespace

// Names are recognised from where the XML reader keeps them and from their letters: names sharing a beginning,
// an end or a length, written with capitals, as long as a kept name may be and one letter longer, and more names
// at one place than are kept, each file the node under the key of its own name, however they alternate.
TEST(GraphParser, ElementNamesGiveTheirOwnKeysWhateverComesBefore)
{
    std::vector<std::string> names = {"port", "portx", "por", "Port", "PORTX", "xport",
                                      "trop", "ports", "po",  "p",    "node",  "nodes"};
    const std::string long47 = "xlong_" + std::string(41, 'a');
    names.push_back(long47);
    names.push_back(long47.substr(0, 46) + "b");
    names.push_back(long47 + "a");
    names.push_back(long47 + "b");
    for (int i = 0; i < 100; ++i)
        names.push_back("xmany_" + std::to_string(i));
    ASSERT_EQ(47u, long47.size());

    std::string xml = "<graph_settings version=\"1\"><node>";
    std::vector<std::string> order; // lower-cased name of each child, by its id
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < names.size(); ++i)
        {
            // Each round in another order, nested once in a while so that a name comes at another place too.
            const std::string &name = names[(i * (round + 1) * 7) % names.size()];
            const std::string id = std::to_string(order.size());
            xml += i % 9 == 0 ? "<" + name + " id=\"" + id + "\"><" + name + "/></" + name + ">"
                              : "<" + name + " id=\"" + id + "\"/>";
            std::string lower = name;
            for (char &c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            order.push_back(lower);
        }
    xml += "</node></graph_settings>";
    ExpectChildrenUnderTheirNames(xml, order);
}

// Names of one length that share their first, middle and last letters and differ in one other letter, at every
// place up to 17 letters and about the word edges further on, up to 40 letters: each element files its node under
// the key of its own name though siblings come at one place, and each attribute its text under its own key though
// the next document, read by the same parser, may hand its names out from where the last one had its own.
TEST(GraphParser, NamesAlikeButForOneLetterGiveTheirOwnKeys)
{
    std::vector<std::vector<std::string>> variants; // per length: the name, then the names one letter off
    for (size_t length = 4; length <= 40; ++length)
    {
        std::vector<size_t> places;
        for (size_t p = 1; p + 1 < length; ++p)
            if (p != length / 2 &&
                (length <= 17 || p <= 1 || (p >= 7 && p <= 9) || (p >= 15 && p <= 17) || p + 17 == length ||
                 p + 16 == length || p + 9 == length || p + 8 == length || p + 2 == length))
                places.push_back(p);
        std::vector<std::string> names{std::string(length, 'x')};
        for (size_t p : places)
        {
            std::string name(length, 'x');
            name[p] = 'y';
            names.push_back(name);
        }
        variants.push_back(names);
    }

    std::string xml = "<graph_settings version=\"1\"><node>";
    std::vector<std::string> order; // name of each child, by its id
    for (const std::vector<std::string> &names : variants)
        for (const std::string &name : names)
            for (const std::string &child : {names[0], name})
            {
                xml += "<" + child + " id=\"" + std::to_string(order.size()) + "\"/>";
                order.push_back(child);
            }
    xml += "</node></graph_settings>";
    GQMZParser parser;
    std::string log;
    ExpectChildrenUnderTheirNames(xml, order);

    // Attributes: the names known to the key table, one document with the first name of each length, then one
    // with a name one letter off in its place, in turn.
    size_t rounds = 0;
    for (const std::vector<std::string> &names : variants)
    {
        rounds = std::max(rounds, names.size());
        for (const std::string &name : names)
            ASSERT_NE(GQMZ::UID_NA, GQMZ::ItemUID::AddCustomKey(name)) << name;
    }
    for (size_t round = 1; round < rounds; ++round)
        for (bool off : {false, true})
        {
            std::string attributes;
            std::vector<std::pair<std::string, std::string>> expected;
            for (const std::vector<std::string> &names : variants)
            {
                const std::string &name = off ? names[round % names.size()] : names[0];
                const std::string value = "v" + std::to_string(expected.size());
                attributes += " " + name + "=\"" + value + "\"";
                expected.emplace_back(name, value);
            }
            Tree settings =
                ParseText(parser, "<graph_settings version=\"1\"><node" + attributes + "/></graph_settings>", &log);
            ASSERT_NE(nullptr, settings) << log;
            IGraphConfig *element = settings->getDescendant(GQMZ::ItemUID(GQMZ::UID_NODE));
            ASSERT_NE(nullptr, element);
            for (const auto &[name, value] : expected)
            {
                std::string text;
                EXPECT_EQ(0, element->getValue(GQMZ::ItemUID::StringToKey(name), text)) << round << " " << name;
                EXPECT_EQ(value, text) << round << " " << name;
            }
        }
}

// Children are filed as they come and put in key order when their element ends: under one key they keep the
// order of the document, for a few children and for more than are moved one by one, in every node and the root.
TEST(GraphParser, ChildrenWalkInKeyOrderAndInDocumentOrderUnderOneKey)
{
    // Registered by the reader in the order met, so that the first name has the smallest key.
    const char *const names[] = {"xorder_c", "xorder_a", "xorder_b", "xorder_a"};
    for (size_t count : {2u, 7u, 32u, 33u, 40u})
    {
        std::string children;
        for (size_t i = 0; i < count; ++i)
            children += std::string("<") + names[(i * 3) % std::size(names)] + " id=\"" + std::to_string(i) + "\"/>";
        GQMZParser parser;
        std::string log;
        // The same children below an element and straight below the root element.
        Tree tree = ParseText(
            parser, "<graph_settings version=\"1\"><node>" + children + "</node>" + children + "</graph_settings>",
            &log);
        ASSERT_NE(nullptr, tree) << log;
        std::vector<std::pair<uint32_t, int32_t>> expected;
        for (size_t i = 0; i < count; ++i)
        {
            const GQMZ::ItemUID key = GQMZ::ItemUID::StringToKey(names[(i * 3) % std::size(names)]);
            ASSERT_NE(GQMZ::UID_NA, key);
            expected.emplace_back(key, static_cast<int32_t>(i));
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (GraphConfigNode *parent : {GraphConfigNode::FromInterface(tree->getDescendant(GQMZ::UID_NODE)),
                                        GraphConfigNode::FromInterface(tree.get())})
        {
            ASSERT_NE(nullptr, parent);
            std::vector<std::pair<uint32_t, int32_t>> walked;
            for (const auto &[key, item] : parent->items)
            {
                int32_t id = -1;
                if (item->type == GQMZ::GQMZ_ITEM_NODE &&
                    static_cast<GraphConfigNode *>(item.get())->getValue(GQMZ::ItemUID(GQMZ::UID_ID), id) == 0)
                    walked.emplace_back(key, id);
            }
            EXPECT_EQ(expected, walked) << count;
            for (auto entry = parent->items.begin(); std::next(entry) != parent->items.end(); ++entry)
                EXPECT_LE(entry->first, std::next(entry)->first) << count;
        }
    }
}

TEST(GraphParser, TooManyDistinctNamesAreRefusedNamingFileAndElement)
{
    // Filling the process-wide key table must not leak into the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool refused = false;
            std::string log;
            {
                // Scoped so the folder is removed before the child exits without running destructors.
                TempFolder folder;
                std::string xml = "<graph_settings version=\"1\">";
                for (int i = 0; i < 5000; ++i)
                    xml += "<xfill_" + std::to_string(i) + "/>";
                xml += "</graph_settings>";
                std::string path = folder.Write("many.xml", xml);
                GQMZParser parser;
                Tree tree = ParseFile(parser, path, &log);
                refused = tree == nullptr && log.find("many.xml: element <xfill_") != std::string::npos &&
                          log.find("too many distinct names") != std::string::npos;
            }
            std::fprintf(stderr, "%s", log.c_str());
            std::fflush(stderr);
            std::_Exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GraphParserFile, ReadsInChunksWhateverTheLength)
{
    TempFolder folder;
    // Lengths around the chunk size, exactly two chunks (a final chunk of 0 bytes follows) and one beyond.
    for (size_t length : {GQMZParser::kChunkSize - 1, GQMZParser::kChunkSize, 2 * GQMZParser::kChunkSize,
                          2 * GQMZParser::kChunkSize + 1})
    {
        std::string head = "<graph_settings version=\"3\"><settings key=\"7\" format=\"";
        std::string tail = "\"/></graph_settings>";
        std::string xml = head + std::string(length - head.size() - tail.size(), 'x') + tail;
        ASSERT_EQ(length, xml.size());
        std::string path = folder.Write("len" + std::to_string(length) + ".xml", xml);
        GQMZParser parser;
        std::string log;
        Tree tree = ParseFile(parser, path, &log);
        ASSERT_NE(nullptr, tree) << length << "\n" << log;
        std::string format;
        EXPECT_EQ(0, tree->getDescendant(GQMZ::UID_SETTINGS)->getValue(GQMZ::UID_FORMAT, format));
        EXPECT_EQ(length - head.size() - tail.size(), format.size());
    }
}

TEST(GraphParserFile, RefusedFiles)
{
    TempFolder folder;
    const std::string good = R"(<graph_settings version="1"><node/></graph_settings>)";
    std::string upper = folder.Write("graph.XML", good);
    std::string noDot = folder.Write("graphxml", good);
    std::string truncated = folder.Write("truncated.xml", std::string(good, 0, good.size() - 5));
    std::string malformed = folder.Write("malformed.xml", "<graph_settings version=\"1\">\n\n<node a=1/>\n");
    // Opening a folder works; reading it fails, which must not pass for a loaded graph.
    std::filesystem::create_directories(folder.path / "folder.xml");

    struct
    {
        std::string path;
        std::vector<std::string> lines;
    } cases[] = {
        {upper, {"file type (XML) not suppoted.", "Parser returned NULL!"}},
        {noDot, {"file type (", "not suppoted."}},
        {(folder.path / "missing.xml").string(), {"Failed to open XML", "Parser returned NULL!"}},
        {truncated, {"XML_Parse error", "truncated.xml: XML error at line 1", "Parser returned NULL!"}},
        {malformed, {"XML_Parse error not well-formed", "malformed.xml: XML error at line 3", "Parser returned NULL!"}},
        {(folder.path / "folder.xml").string(), {"Failed to read XML", "Parser returned NULL!"}},
    };
    for (const auto &c : cases)
    {
        GQMZParser parser;
        std::string log;
        auto *sentinel = reinterpret_cast<IGraphConfig *>(0x1);
        IGraphConfig *out = sentinel;
        log = CaptureLog([&] { parser.parseGQMZXmlFile(c.path.c_str(), &out); });
        EXPECT_EQ(nullptr, out) << c.path;
        for (const auto &line : c.lines)
            EXPECT_NE(std::string::npos, log.find(line)) << c.path << ": " << line << "\n" << log;
    }
}

TEST(GraphParserFile, NullArguments)
{
    GQMZParser parser;
    IGraphConfig *out = nullptr;
    std::string log = CaptureLog([&] {
        parser.parseGQMZXmlFile("x.xml", nullptr);
        parser.parseGQMZXmlFile(nullptr, &out);
        parser.parseGQMZXmlData("<a/>", 4, nullptr);
    });
    EXPECT_NE(std::string::npos, log.find("NULL pointer given!"));
    EXPECT_EQ(nullptr, out);
}
