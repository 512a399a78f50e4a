#include "ulo/nvm/ka_nvm.h"
#include "ulo_test_files.h"

#include "sim/nvm/sim_nvm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
constexpr GUID kNoModule = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kAr0330 = {0x713E22A4, 0xE6FB, 0x4549, {0xBF, 0x3D, 0x09, 0x02, 0xA9, 0x06, 0x8B, 0x06}};
constexpr GUID kOv8835 = {0x3FE0F1ED, 0xD0D7, 0xAA01, {0xD9, 0x29, 0xF7, 0x8E, 0xAD, 0x78, 0x92, 0x80}};
constexpr GUID kMn34150 = {0xCDD6871A, 0x56CA, 0x4386, {0xBA, 0xE7, 0xD2, 0x4B, 0x56, 0x43, 0x78, 0xA9}};

// How the module of each vendor layout makes itself known.
struct Identity
{
    int layout;
    GUID guid;
    const char *hardware_id;
    bool af; // the layout carries AF data
};

const Identity kIdentities[] = {
    {3, kOv8835, "QHWX9001", true},       {4, kAr0330, "QHWX9001", true},     {5, kMn34150, "QHWX9001", false},
    {6, kNoModule, "QHWX0070", false},    {7, kNoModule, "QHWX0071", true},   {8, kNoModule, "NSMM4D5", true},
    {9, kNoModule, "TIRMO2FRONT", false}, {10, kNoModule, "QHWX0120", false}, {11, kNoModule, "QHWX0170", false},
    {12, kNoModule, "QHWX0171", false},   {13, kNoModule, "QHWX0175", true},  {14, kNoModule, "QHWX0261", true},
};

std::string LayoutName(int layout, const char *suffix = "")
{
    char name[40];
    snprintf(name, sizeof(name), "layout%02d%s.bin", layout, suffix);
    return name;
}

struct Converted
{
    int32_t status = -1;
    std::vector<uint8_t> bytes;
    uint16_t af[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    char identification[4] = {'-', '-', '-', 0};
};

Converted Convert(std::vector<uint8_t> data, const GUID &guid, const char *hardware_id, const char *dump_path = nullptr)
{
    Converted c;
    ka_binary_data view = View(data);
    ka_binary_data *out = reinterpret_cast<ka_binary_data *>(1);
    c.status = ka_nvm_convert(&guid, &view, &out, c.af, c.identification, dump_path, hardware_id);
    if (c.status == 0)
    {
        EXPECT_NE(out, nullptr);
        const uint8_t *p = static_cast<const uint8_t *>(out->data);
        c.bytes.assign(p, p + out->size);
        ka_nvm_convert_free(out);
    }
    else
    {
        EXPECT_EQ(out, nullptr);
    }
    return c;
}

Converted ConvertAs(int layout, std::vector<uint8_t> data)
{
    Converted c;
    ka_binary_data view = View(data);
    ka_binary_data *out = nullptr;
    c.status = ka_nvm_convert_layout(layout, &view, &out, c.af, nullptr, nullptr);
    if (out != nullptr)
    {
        const uint8_t *p = static_cast<const uint8_t *>(out->data);
        c.bytes.assign(p, p + out->size);
        ka_nvm_convert_free(out);
    }
    return c;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Offset of the white balance in a standard version-1 binary of the simulated module (one orientation).
size_t StandardWhiteBalanceAt(const std::vector<uint8_t> &standard)
{
    return standard.size() - 2 - 8 * standard[5 + 8 * standard[2]];
}
} // namespace

TEST(NvmConvert, EveryVendorVectorGivesTheGeneratorsStandardBinary)
{
    for (const Identity &id : kIdentities)
    {
        std::vector<uint8_t> vendor = ReadGenerated(LayoutName(id.layout));
        const std::vector<uint8_t> standard = ReadGenerated(LayoutName(id.layout, "_standard"));
        ASSERT_FALSE(vendor.empty()) << id.layout;
        ka_binary_data view = View(vendor);
        EXPECT_EQ(ka_nvm_detect_layout(&view, &id.guid, id.hardware_id), id.layout);
        const Converted c = Convert(vendor, id.guid, id.hardware_id);
        ASSERT_EQ(c.status, 0) << id.layout;
        EXPECT_EQ(c.bytes, standard) << id.layout;
        if (id.af)
        {
            EXPECT_EQ(c.af[0], 620) << id.layout;
            EXPECT_EQ(c.af[1], 180) << id.layout;
            EXPECT_EQ(c.af[2], 120) << id.layout;
            EXPECT_EQ(c.af[3], 700) << id.layout;
        }
        else
        {
            for (uint16_t v : c.af)
                EXPECT_EQ(v, 0) << id.layout;
        }
        EXPECT_EQ(std::string(c.identification), (id.layout == 3 || id.layout == 4) ? "QRX" : "---") << id.layout;
        // What the conversion writes is a standard binary the parser takes.
        ka_binary_data out{const_cast<uint8_t *>(c.bytes.data()), static_cast<uint32_t>(c.bytes.size())};
        ka_nvm *nvm = nullptr;
        testing::internal::CaptureStderr(); // Hux modules report no actuator bit depth
        EXPECT_EQ(ka_nvm_parse(&out, &nvm), 0) << id.layout;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(nvm->num_lights, 4);
        EXPECT_EQ(nvm->pdaf_data_present, id.layout == 12 ? 1 : 0);
        ka_nvm_free(nvm);
    }
}

TEST(NvmConvert, DataEndingEarlyIsRefusedAtEveryLength)
{
    for (const Identity &id : kIdentities)
    {
        const std::vector<uint8_t> vendor = ReadGenerated(LayoutName(id.layout));
        for (size_t length = 1; length < vendor.size(); ++length)
        {
            const Converted c =
                Convert(std::vector<uint8_t>(vendor.begin(), vendor.begin() + length), id.guid, id.hardware_id);
            // SAMSUNG data has no checksum and ends with its grids: only a cut grid is noticed, and that is 8.
            ASSERT_NE(c.status, 0) << id.layout << " cut to " << length;
            ASSERT_TRUE(c.status == 8 || c.status == 6) << id.layout << " cut to " << length << ": " << c.status;
        }
    }
}

TEST(NvmConvert, DetectionOrder)
{
    std::vector<uint8_t> data(433, 0);
    data[5] = 0x2C;
    data[6] = 0x01;
    data[7] = 100;
    data[9] = 50;
    data[11] = 0x90;
    data[12] = 0x01;
    struct Case
    {
        const char *what;
        size_t size;
        GUID guid;
        const char *hardware_id;
        int32_t layout;
        int32_t status;
    };
    const Case cases[] = {
        {"432 bytes of an unlisted module", 432, kNoModule, "QHWX9001", 1, 7},
        {"433 bytes", 433, kNoModule, "QHWX9001", 2, 7},
        {"431 bytes", 431, kNoModule, "QHWX9001", 0, 9},
        {"hardware id in lower case", 433, kNoModule, "qhwx0175", 13, 8},
        {"hardware id beats the module GUID", 433, kAr0330, "QHWX0070", 6, 0}, // no lights, zero CRC
        {"module GUID", 433, kMn34150, "QHWX9001", 5, 6},
        {"hardware id compared whole", 433, kNoModule, "QHWX00700", 2, 7},
    };
    for (const Case &c : cases)
    {
        std::vector<uint8_t> bytes(data.begin(), data.begin() + c.size);
        ka_binary_data view = View(bytes);
        EXPECT_EQ(ka_nvm_detect_layout(&view, &c.guid, c.hardware_id), c.layout) << c.what;
        const Converted converted = Convert(bytes, c.guid, c.hardware_id);
        EXPECT_EQ(converted.status, c.status) << c.what;
        if (c.layout == 2)
        {
            EXPECT_EQ(converted.af[0], 300);
            EXPECT_EQ(converted.af[1], 100);
            EXPECT_EQ(converted.af[2], 50);
            EXPECT_EQ(converted.af[3], 400);
        }
    }
    ka_binary_data view = View(data);
    EXPECT_EQ(ka_nvm_detect_layout(&view, nullptr, "QHWX0070"), 0);
    EXPECT_EQ(ka_nvm_detect_layout(&view, &kNoModule, nullptr), 0);
    EXPECT_EQ(ka_nvm_detect_layout(nullptr, &kNoModule, "QHWX0070"), 0);
    uint16_t af[4];
    EXPECT_EQ(ka_nvm_get_af_positions(&view, af), 7);
    ka_binary_data twelve{data.data(), 12};
    EXPECT_EQ(ka_nvm_get_af_positions(&twelve, af), 2);
    EXPECT_EQ(ka_nvm_convert_layout(2, &twelve, nullptr, af, nullptr, nullptr), 2);
    ka_binary_data *out = nullptr;
    EXPECT_EQ(ka_nvm_convert_dispatch(2, &twelve, &out, af, nullptr, nullptr), 2);
    EXPECT_EQ(ka_nvm_convert_dispatch(15, &view, &out, af, nullptr, nullptr), 7);
    EXPECT_EQ(ka_nvm_convert_dispatch(0, &view, &out, af, nullptr, nullptr), 9);
    EXPECT_EQ(ka_nvm_convert_overflow_code(), 8);

    // By sensor name: substrings as written, then the size rule.
    std::vector<uint8_t> kiv = ReadGenerated(LayoutName(4));
    ka_binary_data kiv_view = View(kiv);
    EXPECT_EQ(ka_nvm_convert_by_sensor("sim_ar0330_x", &kiv_view, &out, af, nullptr, nullptr), 0);
    ka_nvm_convert_free(out);
    EXPECT_EQ(ka_nvm_convert_by_sensor("AR0330", &kiv_view, &out, af, nullptr, nullptr), 7);
    EXPECT_EQ(ka_nvm_convert_by_sensor(nullptr, &kiv_view, &out, af, nullptr, nullptr), 9);
}

TEST(NvmConvert, FocusValuesMustRunMonotonically)
{
    struct Case
    {
        int16_t near, far, start, end;
        int32_t status;
    };
    const Case cases[] = {
        {300, 100, 50, 400, 0},  {300, 100, 150, 400, 3}, {100, 300, 400, 50, 0}, {300, 300, 50, 400, 3},
        {300, 100, 100, 300, 0}, {300, 100, 50, 299, 3},  {-10, -50, -60, 0, 0},
    };
    const std::vector<uint8_t> vob = ReadGenerated(LayoutName(13));
    for (const Case &c : cases)
    {
        std::vector<uint8_t> bytes = vob;
        const int16_t values[4] = {c.near, c.far, c.start, c.end};
        for (int i = 0; i < 4; ++i)
        {
            bytes[5 + 2 * i] = static_cast<uint8_t>(values[i]);
            bytes[6 + 2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(values[i]) >> 8);
        }
        const uint16_t crc = sim::NvmCrc16(bytes.data(), bytes.size() - 2);
        bytes[bytes.size() - 2] = static_cast<uint8_t>(crc);
        bytes[bytes.size() - 1] = static_cast<uint8_t>(crc >> 8);
        const Converted converted = Convert(bytes, kNoModule, "QHWX0175");
        EXPECT_EQ(converted.status, c.status) << c.near << " " << c.far << " " << c.start << " " << c.end;
        if (c.status == 0)
        {
            EXPECT_EQ(static_cast<int16_t>(converted.af[2]), c.start);
        }
    }
}

TEST(NvmConvert, SamsungCieBytes)
{
    struct Case
    {
        uint8_t stored;
        uint8_t code;
    };
    const Case cases[] = {{69, 0}, {100, 141}, {125, 255}, {50, 0}, {255, 255}, {70, 5}};
    const std::vector<uint8_t> samsung = ReadGenerated(LayoutName(8));
    const size_t entries = 2 + 3 + 8 + 1; // versions, AF header and one orientation, light count
    for (const Case &c : cases)
    {
        std::vector<uint8_t> bytes = samsung;
        bytes[entries] = c.stored;     // x of the first light
        bytes[entries + 2] = c.stored; // y of the first light
        const Converted converted = Convert(bytes, kNoModule, "TIRMO2REAR");
        ASSERT_EQ(converted.status, 0);
        const size_t cie_at = 5 + 8 + 1;
        EXPECT_EQ(converted.bytes[cie_at], c.code) << int(c.stored);
        EXPECT_EQ(converted.bytes[cie_at + 4], c.code) << int(c.stored);
    }
    std::vector<uint8_t> unversioned = samsung;
    unversioned[0] = unversioned[1] = 0;
    EXPECT_EQ(Convert(unversioned, kNoModule, "NSMM4D5").status, 2);
}

TEST(NvmConvert, FamilyDetails)
{
    // Vob adds 48 to every sensitivity; the same bytes read as Yix keep them.
    const std::vector<uint8_t> vob = ReadGenerated(LayoutName(13));
    const Converted as_vob = ConvertAs(13, vob);
    const Converted as_yix = ConvertAs(14, vob);
    ASSERT_EQ(as_vob.status, 0);
    ASSERT_EQ(as_yix.status, 0);
    const size_t wb = StandardWhiteBalanceAt(as_vob.bytes);
    for (size_t i = wb; i < as_vob.bytes.size() - 2; i += 2)
    {
        const int a = as_vob.bytes[i] | (as_vob.bytes[i + 1] << 8);
        const int b = as_yix.bytes[i] | (as_yix.bytes[i + 1] << 8);
        EXPECT_EQ(a - b, 48);
    }

    // The Pyx1 prefix lies outside the checksum.
    std::vector<uint8_t> pyx = ReadGenerated(LayoutName(6));
    for (int i = 0; i < 16; ++i)
        pyx[i] = static_cast<uint8_t>(0xF0 + i);
    EXPECT_EQ(Convert(pyx, kNoModule, "QHWX0070").bytes, ReadGenerated(LayoutName(6, "_standard")));
    pyx[20] ^= 1;
    EXPECT_EQ(Convert(pyx, kNoModule, "QHWX0070").status, 6);

    // A vendor light whose frac bits ask for two-byte elements is refused: its grids are one byte each.
    std::vector<uint8_t> vob_wide = vob;
    const size_t frac_at = 5 + 8 + 1 + 8 + 2;
    ASSERT_EQ(vob_wide[frac_at], 7);
    vob_wide[frac_at] = 9;
    EXPECT_EQ(Convert(vob_wide, kNoModule, "QHWX0175").status, 8);

    // Kiv 5 accepts a damaged manufacture block but not a damaged calibration block.
    std::vector<uint8_t> kiv5 = ReadGenerated(LayoutName(5));
    std::vector<uint8_t> manufacture = kiv5;
    manufacture[manufacture.size() - 10] ^= 1;
    EXPECT_EQ(Convert(manufacture, kMn34150, "QHWX9001").status, 0);
    std::vector<uint8_t> calibration = kiv5;
    calibration[4] ^= 1;
    EXPECT_EQ(Convert(calibration, kMn34150, "QHWX9001").status, 6);
}

TEST(NvmConvert, TextDump)
{
    const std::string path = std::string(ORVEX_BINARY_DIR) + "/tests/ulo/nvm_dump_samsung.txt";
    const Converted c = Convert(ReadGenerated(LayoutName(8)), kNoModule, "NSMM4D5", path.c_str());
    ASSERT_EQ(c.status, 0);
    const std::string text = ReadText(path);
    EXPECT_EQ(text.rfind("NVM: it's SAMSUNG data!\n=== SAMSUNG NVM DATA START ===\n\nMajor Version: 2\n", 0), 0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find("vcm_af_near:  620\n"), std::string::npos);
    EXPECT_NE(text.find("AWB Sensitivities:\n    Channel 0:\n        [light source 0]: 842\n"), std::string::npos);
    // White balance before shading in this family.
    EXPECT_LT(text.find("AWB Sensitivities:"), text.find("\nLSC width: 9\n"));
    EXPECT_NE(text.find("        [channel 0]:\n        "), std::string::npos);
    EXPECT_NE(text.find("\nTotal NVM data size: "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 25), "\n==== NVM DATA END ====\n\n");

    const std::string pyx_path = std::string(ORVEX_BINARY_DIR) + "/tests/ulo/nvm_dump_hux.txt";
    ASSERT_EQ(Convert(ReadGenerated(LayoutName(12)), kNoModule, "QHWX0171", pyx_path.c_str()).status, 0);
    const std::string hux = ReadText(pyx_path);
    EXPECT_EQ(hux.rfind("NVM: it's Hux data!\n=== Pyx1 NVM DATA OVERFLOW CHECK ===\n\nNVM binary size ", 0), 0u);
    EXPECT_NE(hux.find("/* !! No AF VCM Info, set default value as 0 !! */"), std::string::npos);
    EXPECT_NE(hux.find("pdaf_ps_sensor_modes 3\n"), std::string::npos);
    EXPECT_NE(hux.find("closed_loop_hall_max 215\n"), std::string::npos);
    EXPECT_NE(hux.find("Camera module serial number: SM26120001\n"), std::string::npos);
    EXPECT_NE(hux.find("Calculated checksum without serial number: "), std::string::npos);
    EXPECT_EQ(hux.substr(hux.size() - 28), "\n==== QH NVM DATA END ====\n\n");

    // An uncreatable dump file is reported and the conversion runs without it.
    testing::internal::CaptureStderr();
    const Converted no_dump =
        Convert(ReadGenerated(LayoutName(8)), kNoModule, "NSMM4D5", "/nonexistent-dir/for/the/dump.txt");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NVM: failed to create log file: /nonexistent-dir"),
              std::string::npos);
    EXPECT_EQ(no_dump.status, 0);
}

TEST(NvmConvert, KivDumpShowsTheStoredOrientationCount)
{
    // The Kiv record holds one orientation whatever its count byte says; the output carries one, the dump the byte.
    const std::vector<uint8_t> kiv3 = ReadGenerated(LayoutName(3));
    ASSERT_EQ(kiv3[2], 1);
    const std::string path = std::string(ORVEX_BINARY_DIR) + "/tests/ulo/nvm_dump_kiv.txt";
    for (const uint8_t stored : {uint8_t{1}, uint8_t{2}})
    {
        SCOPED_TRACE(stored);
        std::vector<uint8_t> data = kiv3;
        data[2] = stored;
        const uint16_t crc = ka_nvm_crc16(data.data(), data.size() - 2);
        data[data.size() - 2] = static_cast<uint8_t>(crc);
        data[data.size() - 1] = static_cast<uint8_t>(crc >> 8);
        const Converted c = Convert(data, kOv8835, "QHWX9001", path.c_str());
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(c.bytes, Convert(kiv3, kOv8835, "QHWX9001").bytes);
        const std::string expected =
            "Number of AF Measurement Orientations (n_pos): " + std::to_string(stored) + "\n";
        EXPECT_NE(ReadText(path).find(expected), std::string::npos) << ReadText(path).substr(0, 400);
    }
}
