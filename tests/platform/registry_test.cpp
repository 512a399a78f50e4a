/*
 * Tests the registry calls against a store that the fixture empties around each test. Data enters
 * either through the Reg* calls or as .reg text, and is read back mostly through the fixture's
 * helpers, which go through the public wide calls, so a parser test also exercises opening and
 * querying. The store is shared by the whole process, as are the trace sink and the system root
 * that two tests replace, and those tests put them back before they end. Text values are compared
 * together with their stored terminators, which is why expected strings carry an explicit length.
 */
#include <platform/files.h>
#include <platform/registry.h>
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Raw does the reading, and Text and Dword interpret its bytes. Both signal a missing or wrongly
// typed value with a marker result instead of a test failure, so the mismatch shows up in the
// comparison made by the calling test.
class Registry : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // With automatic loading off and the store emptied, a test starts from the keys it creates
        // or loads itself. Expectations such as a key being newly created, or not found, depend on
        // this.
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
    }
    void TearDown() override
    {
        OrvexRegReset();
    }

    // The value as the W calls see it; empty type 0xFFFFFFFF when missing.
    static std::vector<BYTE> Raw(const wchar_t *key, const wchar_t *name, DWORD *type = nullptr)
    {
        HKEY k = nullptr;
        // A key that cannot be opened gives the same answer as a missing value, so callers cannot
        // tell the two apart through this helper.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS)
        {
            if (type)
                *type = 0xFFFFFFFFu;
            return {};
        }
        // The first query passes no buffer and only learns the size in bytes, and the second fills
        // a vector of that size. If the first fails, the second is skipped and its status decides
        // the result.
        DWORD size = 0, t = 0;
        LSTATUS s = RegQueryValueExW(k, name, nullptr, &t, nullptr, &size);
        std::vector<BYTE> data(size);
        if (s == ERROR_SUCCESS)
            s = RegQueryValueExW(k, name, nullptr, &t, data.data(), &size);
        RegCloseKey(k);
        // The type is written only after the last query, so a failure in either one replaces
        // whatever type had been reported.
        if (type)
            *type = s == ERROR_SUCCESS ? t : 0xFFFFFFFFu;
        return s == ERROR_SUCCESS ? data : std::vector<BYTE>{};
    }

    static std::wstring Text(const wchar_t *key, const wchar_t *name)
    {
        DWORD type = 0;
        auto data = Raw(key, name, &type);
        // REG_MULTI_SZ is accepted too, since its embedded nulls survive in a string built from a
        // length.
        if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
            return L"<missing>";
        // The length comes from the byte count, not from a search for a null, so a stored
        // terminator is part of the result: "yes" comes back as four characters. A missing or
        // doubled terminator therefore fails the comparison.
        std::wstring w(reinterpret_cast<const wchar_t *>(data.data()), data.size() / sizeof(wchar_t));
        return w;
    }

    static DWORD Dword(const wchar_t *key, const wchar_t *name)
    {
        DWORD type = 0;
        auto data = Raw(key, name, &type);
        // The marker covers a missing value, another type and a wrong size. A test that stored
        // 0xDEADDEAD itself could not tell it from a failure.
        if (type != REG_DWORD || data.size() != 4)
            return 0xDEADDEADu;
        DWORD v;
        // Copying avoids reading a DWORD through a pointer to bytes.
        memcpy(&v, data.data(), 4);
        return v;
    }

    static std::string Utf16Le(const std::wstring &text)
    {
        // FF FE is the little-endian byte order mark that lets the loader recognise UTF-16.
        std::string out = "\xFF\xFE";
        for (wchar_t c : text)
        {
            // Two bytes are written for each character, low byte first, whatever the size of
            // wchar_t: U+00E9 becomes E9 00. Characters above U+FFFF would lose their upper bits,
            // so the test text must stay below that.
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>((c >> 8) & 0xFF);
        }
        return out;
    }
};

TEST_F(Registry, ReadsTheRegFileForms)
{
    // One text holds the accepted forms side by side: both root spellings, upper and lower case
    // dword, a hex list continued on the next line, a value and a key deleted after being set, and
    // a last section with bare LF line ends.
    const std::string text = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; a comment line\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvex\\Camera]\r\n"
                             "@=\"default text\"\r\n"
                             "\"Path\"=\"C:\\\\Program Files\\\\Orvex\\\\\"\r\n"
                             "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
                             "\"Level\"=dword:0000002a\r\n"
                             "\"Upper\"=DWORD:FFFFFFFF\r\n"
                             "\"Blob\"=hex:01,02,0a,\\\r\n"
                             "  ff\r\n"
                             "\"Expand\"=hex(2):25,00,77,00,69,00,6e,00,64,00,69,00,72,00,25,00,00,00\r\n"
                             "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                             "\"Big\"=hex(b):01,00,00,00,00,00,00,80\r\n"
                             "\"Gone\"=\"soon\"\r\n"
                             "\"Gone\"=-\r\n"
                             "\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvex\\Old]\r\n"
                             "\"x\"=dword:1\r\n"
                             "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvex\\Old]\r\n"
                             "[HKLM\\SOFTWARE\\Orvex\\Short]\n"
                             "\"lf\"=\"only\"\n";
    std::string message;
    ASSERT_EQ(OrvexRegLoadText(text, "camera.reg", &message), ERROR_SUCCESS) << message;
    const wchar_t *cam = L"SOFTWARE\\Orvex\\Camera";
    // A null name reads the default value, written as @ in the file. The 13 characters are the 12
    // of the text and its terminator.
    EXPECT_EQ(Text(cam, nullptr), std::wstring(L"default text\0", 13));
    EXPECT_EQ(Text(cam, L"Path"), std::wstring(L"C:\\Program Files\\Orvex\\\0", 24));
    // The file says Quote and the lookup says quote, so this also checks that value names ignore
    // case.
    EXPECT_EQ(Text(cam, L"quote"), std::wstring(L"say \"hi\"\0", 9));
    EXPECT_EQ(Dword(cam, L"Level"), 42u);
    EXPECT_EQ(Dword(cam, L"Upper"), 0xFFFFFFFFu);
    DWORD type = 0;
    // The backslash at the end of the Blob line joins it to the next one, so the fourth byte, ff,
    // comes from the continuation and its indent is skipped.
    EXPECT_EQ(Raw(cam, L"Blob", &type), (std::vector<BYTE>{1, 2, 10, 255}));
    EXPECT_EQ(type, REG_BINARY);
    // The file holds 18 bytes of UTF-16, which is 9 units: the 8 of %windir% and a null. The test
    // counts in wchar_t, so the loader has to store them at that width. The variable stays
    // unexpanded, because a plain query returns the text as stored.
    EXPECT_EQ(Text(cam, L"Expand"), std::wstring(L"%windir%\0", 9));
    // Five units are a, null, b, null and the extra null that closes the list.
    EXPECT_EQ(Text(cam, L"Multi"), std::wstring(L"a\0b\0\0", 5));
    EXPECT_EQ(Raw(cam, L"Big", &type).size(), 8u);
    EXPECT_EQ(type, REG_QWORD);
    // "Gone" is set and then removed by the =- line, so the lookup must report it missing, not
    // return the earlier text.
    Raw(cam, L"Gone", &type);
    EXPECT_EQ(type, 0xFFFFFFFFu);
    HKEY k = nullptr;
    // The section with a minus sign removes the key that the lines just before it created.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\Old", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Text(L"software\\orvex\\short", L"LF"), std::wstring(L"only\0", 5));
}

TEST_F(Registry, MalformedLinesAreReportedWithTheirNumbersAndTheRestStillLoads)
{
    const struct
    {
        const char *name;
        std::string text;
        const char *where;
    } cases[] = {
        {"bad dword", "REGEDIT4\n[HKLM\\A]\n\"v\"=dword:12345678Z\n\"ok\"=\"yes\"\n", "t.reg:3:"},
        {"dword too long", "REGEDIT4\n[HKLM\\A]\n\"v\"=dword:123456789\n\"ok\"=\"yes\"\n", "t.reg:3:"},
        {"unterminated string", "REGEDIT4\n[HKLM\\A]\n\"v\"=\"abc\n\"ok\"=\"yes\"\n", "t.reg:3:"},
        {"bad hex", "REGEDIT4\n[HKLM\\A]\n\"v\"=hex:0g,01\n\"ok\"=\"yes\"\n", "t.reg:3:"},
        {"unknown data", "REGEDIT4\n[HKLM\\A]\n\"v\"=number:5\n\"ok\"=\"yes\"\n", "t.reg:3:"},
        {"no equals", "REGEDIT4\n[HKLM\\A]\n\"v\" 5\n\"ok\"=\"yes\"\n", "t.reg:3:"},
        {"unknown root", "REGEDIT4\n[HKEY_NOWHERE\\A]\n[HKLM\\A]\n\"ok\"=\"yes\"\n", "t.reg:2:"},
        {"unclosed key", "REGEDIT4\n[HKLM\\B\n[HKLM\\A]\n\"ok\"=\"yes\"\n", "t.reg:2:"},
        {"value before key", "REGEDIT4\n\"v\"=\"x\"\n[HKLM\\A]\n\"ok\"=\"yes\"\n", "t.reg:2:"},
    };
    for (const auto &c : cases)
    {
        // The store is emptied for each case, or the "ok" left by the previous one would hide a
        // loader that stopped early.
        OrvexRegReset();
        std::string message;
        EXPECT_EQ(OrvexRegLoadText(c.text, "t.reg", &message), ERROR_INVALID_DATA) << c.name;
        EXPECT_NE(message.find(c.where), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(Text(L"A", L"ok"), std::wstring(L"yes\0", 4)) << c.name;
    }
    std::string message;
    EXPECT_EQ(OrvexRegLoadText("[HKLM\\A]\n", "nohead.reg", &message), ERROR_INVALID_DATA);
    EXPECT_NE(message.find("nohead.reg:1:"), std::string::npos) << message;

    // Without a message buffer the report goes to the trace sink.
    std::vector<std::string> traced;
    // The level is saved because the trace settings outlive this test.
    UCHAR level = OrvexTraceGetLevel();
    OrvexTraceSetLevel(TRACE_LEVEL_ERROR);
    // The lambda captures nothing, so it converts to a plain function pointer, and the vector
    // reaches it through the context argument.
    OrvexTraceSetSink([](const ORVEX_TRACE_RECORD *r,
                         void *ctx) { static_cast<std::vector<std::string> *>(ctx)->push_back(r->text); },
                      &traced);
    EXPECT_EQ(OrvexRegLoadText("REGEDIT4\n[HKLM\\A]\n\"v\"=dword:x\n", "sink.reg"), ERROR_INVALID_DATA);
    // The sink is removed before the assertion below, which can leave the function early.
    // Otherwise it could be called later with a pointer to a vector that no longer exists.
    OrvexTraceSetSink(nullptr, nullptr);
    OrvexTraceSetLevel(level);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_NE(traced[0].find("sink.reg:3:"), std::string::npos) << traced[0];
}

TEST_F(Registry, ReadsUtf16WithBomAndUtf8WithBom)
{
    std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wide]\r\n"
                        L"\"Name\"=\"Kam\u00e9ra\"\r\n\"N\"=dword:00000007\r\n";
    ASSERT_EQ(OrvexRegLoadText(Utf16Le(text)), ERROR_SUCCESS);
    // Seven units are the six letters and the terminator. The accented letter must arrive as the
    // one character U+00E9.
    EXPECT_EQ(Text(L"Software\\Wide", L"Name"), std::wstring(L"Kam\u00e9ra\0", 7));
    EXPECT_EQ(Dword(L"Software\\Wide", L"N"), 7u);

    // The same letter is two bytes here, C3 A9, and must decode to the same single character. The
    // three leading bytes are the UTF-8 byte order mark, which must not be taken as part of the
    // header.
    ASSERT_EQ(OrvexRegLoadText("\xEF\xBB\xBFREGEDIT4\n[HKLM\\Software\\Bom]\n\"u\"=\"Kam\xC3\xA9ra\"\n"),
              ERROR_SUCCESS);
    EXPECT_EQ(Text(L"Software\\Bom", L"u"), std::wstring(L"Kam\u00e9ra\0", 7));
}

TEST_F(Registry, SaveAndLoadRoundTrip)
{
    HKEY k = nullptr;
    DWORD disposition = 0;
    // Every missing key along the path is created by this one call, and the disposition describes
    // the last of them.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{1}\\InProcServer32", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // The value contains both backslashes and quotes, the two characters that need escaping in the
    // saved text.
    const wchar_t path[] = L"C:\\x\\\"q\".dll";
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(path), sizeof(path));
    const wchar_t model[] = L"Both";
    RegSetValueExW(k, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE *>(model), sizeof(model));
    DWORD d = 0x80000001u;
    RegSetValueExW(k, L"Switch", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&d), 4);
    // Seventy bytes are too many for one line of hex, which forces the writer to wrap. The pattern
    // runs past 255 and wraps as well: index 37 gives 259, stored as 3.
    std::vector<BYTE> blob(70);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<BYTE>(i * 7);
    RegSetValueExW(k, L"Blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
    // The literal's own terminator supplies the second null that ends the list, so sizeof covers
    // nine units: "one", null, "two", null, null.
    const wchar_t multi[] = L"one\0two\0";
    RegSetValueExW(k, L"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(multi), sizeof(multi));
    RegCloseKey(k);

    char tmpl[] = "/tmp/orvex-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string file = std::string(tmpl) + "/classes.reg";
    // The file is saved with the long root name and the text below with HKLM. Both must be
    // accepted, and the output uses the long form.
    ASSERT_EQ(OrvexRegSaveFile(file.c_str(), "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{1}"), ERROR_SUCCESS);
    std::string first;
    ASSERT_EQ(OrvexRegSaveText("HKLM\\Software\\Classes\\CLSID\\{1}", &first), ERROR_SUCCESS);
    EXPECT_EQ(
        first.rfind("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{1}]"
                    "\r\n",
                    0),
        0u)
        << first;
    // The stored C:\x\"q".dll is written with each backslash doubled and each quote escaped.
    EXPECT_NE(first.find("@=\"C:\\\\x\\\\\\\"q\\\".dll\"\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\"Switch\"=dword:80000001\r\n"), std::string::npos);
    EXPECT_NE(first.find(",\\\r\n  "), std::string::npos); // the long blob wraps
    // The first LF must directly follow the first CR, so no bare LF comes before it.
    EXPECT_EQ(first.find('\n', 0) - 1, first.find("\r\n"));

    // Emptying the store first means that the second text can only come from the file. Comparing
    // the texts covers all values at once, and the blob is also checked directly in case the
    // writer and reader share a mistake.
    OrvexRegReset();
    std::string message;
    ASSERT_EQ(OrvexRegLoadFile(file.c_str(), &message), ERROR_SUCCESS) << message;
    std::string second;
    ASSERT_EQ(OrvexRegSaveText("HKLM\\Software\\Classes\\CLSID\\{1}", &second), ERROR_SUCCESS);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Raw(L"Software\\Classes\\CLSID\\{1}\\InProcServer32", L"Blob"), blob);
    fs::remove_all(tmpl);

    EXPECT_EQ(OrvexRegSaveText("HKLM\\Software\\Nothing", &second), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OrvexRegLoadFile("/tmp/orvex-no-such-file.reg"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, QueryValueSizeRules)
{
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Sizes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    const wchar_t text[] = L"abc";
    ASSERT_EQ(RegSetValueExW(k, L"S", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof(text)), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(k, L"S", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4 * sizeof(WCHAR)); // characters with the terminator, in WCHAR units
    // Two units cannot hold the four needed. The call reports the required size in the same
    // variable, and the next query passes that size on unchanged with a buffer that fits exactly.
    WCHAR small[2];
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExW(k, L"S", nullptr, &type, reinterpret_cast<BYTE *>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4 * sizeof(WCHAR));
    WCHAR exact[4];
    EXPECT_EQ(RegQueryValueExW(k, L"S", nullptr, &type, reinterpret_cast<BYTE *>(exact), &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, L"abc");
    // A data buffer without a size is rejected, since the call could not know how much it may
    // write.
    EXPECT_EQ(RegQueryValueExW(k, L"S", nullptr, nullptr, reinterpret_cast<BYTE *>(exact), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(k, L"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // The narrow calls count UTF-8 bytes; data set through them reads back through the wide calls.
    char narrow[8];
    // The size is both input and output, so it has to be set again before a call that uses a
    // different buffer.
    size = sizeof(narrow);
    EXPECT_EQ(RegQueryValueExA(k, "S", nullptr, &type, reinterpret_cast<BYTE *>(narrow), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(narrow, "abc");
    // The eight bytes are five ASCII letters, two bytes for the accented one and the terminator.
    ASSERT_EQ(RegSetValueExA(k, "N", 0, REG_SZ, reinterpret_cast<const BYTE *>("Kam\xC3\xA9ra"), 8), ERROR_SUCCESS);
    WCHAR wide[16];
    size = sizeof(wide);
    EXPECT_EQ(RegQueryValueExW(k, L"n", nullptr, &type, reinterpret_cast<BYTE *>(wide), &size), ERROR_SUCCESS);
    EXPECT_STREQ(wide, L"Kam\u00e9ra");

    DWORD dw = 7, out = 0;
    RegSetValueExW(k, L"D", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dw), 4);
    // Too small a buffer fails for fixed-size types as well, and the full size of four is
    // reported.
    size = 2;
    EXPECT_EQ(RegQueryValueExW(k, L"D", nullptr, &type, reinterpret_cast<BYTE *>(&out), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    RegCloseKey(k);
}

TEST_F(Registry, GetValueFiltersTypesAndTerminatesText)
{
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Get", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    // The two characters are stored without a terminator, so that the get-value call below has to
    // add one.
    const wchar_t unterminated[] = {L'a', L'b'};
    RegSetValueExW(k, L"S", 0, REG_SZ, reinterpret_cast<const BYTE *>(unterminated), sizeof(unterminated));
    DWORD dw = 5;
    RegSetValueExW(k, L"D", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dw), 4);
    const wchar_t expand[] = L"%windir%\\x";
    RegSetValueExW(k, L"E", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(expand), sizeof(expand));
    RegCloseKey(k);

    DWORD value = 0, size = sizeof(value), type = 0;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Get", L"D", RRF_RT_REG_DWORD, &type, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    WCHAR text[16];
    size = sizeof(text);
    // The value exists but is a DWORD, so the type filter refuses it instead of converting it.
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Get", L"D", RRF_RT_REG_SZ, &type, text, &size),
              ERROR_UNSUPPORTED_TYPE);
    size = sizeof(text);
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Get", L"S", RRF_RT_REG_SZ, &type, text, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"ab");
    // Two stored characters and the added terminator make three.
    EXPECT_EQ(size, 3 * sizeof(WCHAR));
    size = sizeof(text);
    // A filter for REG_SZ also admits an expandable string: the variable is replaced, and the
    // reported type is that of the expanded text.
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Get", L"E", RRF_RT_REG_SZ, &type, text, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"C:\\Windows\\x");
    EXPECT_EQ(type, REG_SZ);
    // Three characters need more than four bytes, so the call fails. The flag then clears the
    // buffer, which was filled with ones to make the clearing visible.
    size = 4;
    value = 0xFFFFFFFFu;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Get", L"S", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr,
                           &value, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(value, 0u);
    // Flags of zero allow no type at all, which is an error in the arguments even though the value
    // exists.
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Get", L"D", 0, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Nope", L"D", RRF_RT_ANY, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, KeysAreCaseInsensitiveAndAccessIsChecked)
{
    HKEY k = nullptr;
    // KEY_WRITE allows setting values but not reading them, so the query below must be denied on
    // the same handle that just wrote the value.
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\Camera", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    DWORD v = 3;
    EXPECT_EQ(RegSetValueExW(k, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExW(k, L"Value", nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size),
              ERROR_ACCESS_DENIED);
    RegCloseKey(k);

    HKEY r = nullptr;
    DWORD disposition = 0;
    // The different spelling must reach the existing key, which the disposition confirms.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\ORVEX\\camera", 0, nullptr, 0, KEY_READ, nullptr, &r,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(RegSetValueExW(r, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExW(r, L"VALUE", nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 3u);
    HKEY sub = nullptr;
    // The right to create a child is taken from the parent handle, so asking for only KEY_READ on
    // the child does not help.
    EXPECT_EQ(RegCreateKeyExW(r, L"Child", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(r);
    // A second close must be reported, not quietly accepted.
    EXPECT_EQ(RegCloseKey(r), ERROR_INVALID_HANDLE);

    // HKCR is the machine's class registration; CurrentControlSet is control set 001.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{X}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    // The key was created under HKEY_CLASSES_ROOT and is looked up through the machine path, with
    // the letter in the other case.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{x}", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\camera", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\Camera", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    RegCloseKey(k);
    // A path is relative to the key it is opened from and may not begin with a backslash.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"\\Software", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
}

// A key path is walked component by component however deep it is (a dozen components and past that), by the create,
// open and get-value calls alike; a closed handle stays closed though later opens take what it held, and no handle
// value comes back.
TEST_F(Registry, DeepPathsAndHandlesOpenedAgain)
{
    for (size_t components : {size_t{11}, size_t{12}, size_t{13}, size_t{40}})
    {
        // SOFTWARE is the first component, so a count of 11 ends at K10. Later rounds extend the
        // same chain, which leaves K1 and K2 with one child each for the handle checks below.
        std::wstring path = L"SOFTWARE";
        for (size_t c = 1; c < components; ++c)
            path += L"\\K" + std::to_wstring(c);
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS)
            << components;
        const DWORD depth = static_cast<DWORD>(components);
        ASSERT_EQ(RegSetValueExW(k, L"Depth", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&depth), 4), ERROR_SUCCESS);
        RegCloseKey(k);
        // The lookups use a lower-case path with a backslash at the end, and both differences must
        // be ignored.
        std::wstring other = path + L"\\";
        for (wchar_t &ch : other)
            ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
        DWORD read = 0, size = 4;
        EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, other.c_str(), L"DEPTH", RRF_RT_REG_DWORD, nullptr, &read, &size),
                  ERROR_SUCCESS)
            << components;
        EXPECT_EQ(read, depth);
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, other.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS) << components;
        read = 0;
        EXPECT_EQ(RegQueryValueExW(k, L"Depth", nullptr, nullptr, reinterpret_cast<BYTE *>(&read), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(read, depth);
        RegCloseKey(k);
    }

    std::vector<HKEY> closed;
    for (int i = 0; i < 40; ++i)
    {
        HKEY k = nullptr;
        // Alternating between two keys means that a new handle often refers to a different key
        // than the one just closed.
        const wchar_t *path = i % 2 == 0 ? L"SOFTWARE\\K1" : L"SOFTWARE\\K1\\K2";
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k), ERROR_SUCCESS);
        for (HKEY old : closed)
            ASSERT_NE(old, k) << i;
        DWORD count = 0;
        // The child count shows that the new handle reaches a working key before it is closed.
        ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(count, 1u) << "each key has the one child";
        ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);
        closed.push_back(k);
        DWORD size = 4, value = 0;
        // Neither K1 nor K2 has a Depth value, so an old handle that reached a live key would give
        // ERROR_FILE_NOT_FOUND. Expecting ERROR_INVALID_HANDLE tells the two apart.
        for (HKEY old : closed)
            EXPECT_EQ(RegQueryValueExW(old, L"Depth", nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size),
                      ERROR_INVALID_HANDLE);
    }
}

TEST_F(Registry, DeletionEnumerationAndInfo)
{
    HKEY k = nullptr;
    // "b" is created before "A", so that the enumeration below can show name order rather than
    // creation order.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\T\\b\\deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegCloseKey(k);
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\T\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegCloseKey(k);
    HKEY t = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\T", 0, KEY_ALL_ACCESS, &t), ERROR_SUCCESS);
    DWORD v = 1;
    RegSetValueExW(t, L"second", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);
    RegSetValueExW(t, L"First", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);

    WCHAR name[8];
    // On input the length counts room for the terminator, and on output it does not, so it is set
    // again before each call.
    DWORD len = 8;
    ASSERT_EQ(RegEnumKeyExW(t, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"A"); // name order
    EXPECT_EQ(len, 1u);
    len = 8;
    ASSERT_EQ(RegEnumKeyExW(t, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"b");
    len = 8;
    EXPECT_EQ(RegEnumKeyExW(t, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // Three characters are too few for "second", which needs seven with its terminator.
    len = 3;
    DWORD type = 0;
    EXPECT_EQ(RegEnumValueW(t, 0, name, &len, nullptr, &type, nullptr, nullptr), ERROR_MORE_DATA);
    len = 8;
    ASSERT_EQ(RegEnumValueW(t, 0, name, &len, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"second"); // creation order
    DWORD subKeys = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(t, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(values, 2u);
    // The longest value name is "second", counted without its terminator.
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, 4u);

    EXPECT_EQ(RegDeleteValueW(t, L"SECOND"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(t, L"second"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(t, L"b"), ERROR_ACCESS_DENIED); // has a subkey
    HKEY deep = nullptr;
    // This handle is held open while the tree above it is deleted. It must then report that its
    // key is gone, and it can still be closed.
    ASSERT_EQ(RegOpenKeyExW(t, L"b\\deep", 0, KEY_READ, &deep), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(t, L"B"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(deep, L"x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(deep);
    EXPECT_EQ(RegDeleteTreeW(t, L"b"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(t, L"a"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(t, nullptr), ERROR_SUCCESS); // empties the key itself
    ASSERT_EQ(RegQueryInfoKeyW(t, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys + values, 0u);
    RegCloseKey(t);
    // Given a name, the call removes the key itself as well as its contents, so a second attempt
    // finds nothing.
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\T"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\T"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, MachineRegistryLoadsTheSystemRootFilesInNameOrder)
{
    char tmpl[] = "/tmp/orvex-sysreg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    fs::create_directories(root + "/registry");
    // The file numbered 20 is written before the one numbered 10, so creation order would give the
    // wrong winner.
    std::ofstream(root + "/registry/20-device.reg") << "REGEDIT4\r\n[HKLM\\Software\\Orvex]\r\n\"Who\"=\"device\"\r\n";
    std::ofstream(root + "/registry/10-host.reg")
        << "Windows Registry Editor Version 5.00\r\n[HKLM\\Software\\Orvex]\r\n\"Who\"=\"host\"\r\n"
           "\"Host\"=dword:1\r\n";
    // This text has no valid header, so the load below would fail if files without the .reg
    // extension were read.
    std::ofstream(root + "/registry/notes.txt") << "not a registry file";
    OrvexSetSysRoot(root.c_str());
    std::string message;
    EXPECT_EQ(OrvexRegLoadSystem(&message), ERROR_SUCCESS) << message;
    // Both files set "Who" and the later name wins, while "Host", set only by the first file, is
    // kept. Files are merged value by value.
    EXPECT_EQ(Text(L"Software\\Orvex", L"Who"), std::wstring(L"device\0", 7));
    EXPECT_EQ(Dword(L"Software\\Orvex", L"Host"), 1u);

    std::ofstream(root + "/registry/30-bad.reg") << "REGEDIT4\r\n[HKLM\\Software\\Orvex]\r\n\"Who\"=oops\r\n";
    message.clear();
    EXPECT_EQ(OrvexRegLoadSystem(&message), ERROR_INVALID_DATA);
    // The message names the file as well as the line, which is needed when several files are
    // loaded by one call.
    EXPECT_NE(message.find("30-bad.reg:3:"), std::string::npos) << message;
    OrvexSetSysRoot(nullptr);
    fs::remove_all(root);
}
} // namespace
