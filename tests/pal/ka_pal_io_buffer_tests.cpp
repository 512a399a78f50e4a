// The I/O buffer terminals: frame words, the precision conversion of both units, the system-API field copy of
// each structure variant, and the checks of the blob, over pattern-filled payloads.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_class_catalogue.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_io_buffer.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_registry.h"
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t F = 0xDEADBEEF;

// A blob of the kernel's size: the system-API uuid, then the structure.
struct Blob
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(144, 0);
    explicit Blob(uint16_t uuid)
    {
        std::memcpy(bytes.data(), &uuid, sizeof(uuid));
    }
    uint8_t *structure()
    {
        return bytes.data() + 4;
    }
};

struct Terminal
{
    ka_isp_vyr_resolution_info res{1920, 1080, {8, 4, 8, 4}, 1904, 1072, {}};
    ka_isp_vyr_run_kernels rk{};
    Blob blob;
    std::vector<uint32_t> payload = std::vector<uint32_t>(109, F);
    explicit Terminal(uint16_t sa_uuid, int32_t in = 12, int32_t out = 12) : blob(sa_uuid)
    {
        rk.enable = 1;
        rk.resolution_info = &res;
        rk.bpp_info = {in, out};
        rk.system_api = {blob.bytes.data(), 144};
    }
    int32_t Run()
    {
        return ka_pal_compute_io_buffer(&rk, blob.structure(), payload.data());
    }
    int32_t Run11()
    {
        return ka_pal_compute_io_buffer_1_1(&rk, blob.structure(), payload.data());
    }
};

} // namespace

TEST(PalIoBuffer, PrecisionConversionOfOneUnit)
{
    struct Row
    {
        int32_t in, out;
        uint32_t fi, fo, mode;
        ka_pal_io_buffer_conversion expected; // direction, shift, mask, maximum, offset
    };
    const Row rows[] = {
        {12, 16, 1, 0, 1, {1, 5, 0, 65535, 1024}},
        {12, 16, 0, 1, 1, {1, 3, 0xFFFF8000, 32767, 0xFFFFF800}},
        {12, 16, 1, 0, 0, {1, 5, 0, 65535, 0}},
        {12, 16, 0, 1, 0, {1, 3, 0xFFFF8000, 32767, 0}},
        {16, 12, 0, 0, 1, {0, 4, 0, 4095, 0}},
        {12, 12, 0, 0, 1, {1, 0, 0, 4095, 0}},
        {12, 12, 1, 1, 1, {1, 0, 0xFFFFF800, 2047, 0}},
        // Depths the caller should not send: shift counts modulo 32, never an undefined shift.
        {32, 32, 0, 0, 0, {1, 0, 0, 0, 0}},
        {0, 33, 1, 1, 0, {1, 33, 0xFFFFFFFF, 0, 0}},
        {0, 12, 1, 0, 1, {1, 13, 0, 4095, 0x40000000}},
        {33, 0, 0, 1, 1, {0, 34, 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF}},
    };
    for (const Row &r : rows)
    {
        const ka_pal_io_buffer_conversion c = io_buffer_precision_conversion(r.in, r.out, r.fi, r.fo, r.mode);
        const std::string what = std::to_string(r.in) + " -> " + std::to_string(r.out) + " flags " +
                                 std::to_string(r.fi) + std::to_string(r.fo) + " mode " + std::to_string(r.mode);
        EXPECT_EQ(c.direction, r.expected.direction) << what;
        EXPECT_EQ(c.shift, r.expected.shift) << what;
        EXPECT_EQ(c.mask, r.expected.mask) << what;
        EXPECT_EQ(c.maximum, r.expected.maximum) << what;
        EXPECT_EQ(c.offset, r.expected.offset) << what;
    }
}

TEST(PalIoBuffer, SameDepthsAndFlagsLeaveTheConversionWords)
{
    Terminal t(47777);
    ASSERT_EQ(t.Run(), 0);
    EXPECT_EQ(t.payload[23], 0u);
    for (uint32_t w : {7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22})
    {
        EXPECT_EQ(t.payload[w], F) << w;
    }
    const uint32_t frame[6] = {1920, 1080, 1904, 1072, 8, 4};
    for (uint32_t w = 0; w < 6; ++w)
    {
        EXPECT_EQ(t.payload[w], frame[w]) << w;
    }
    EXPECT_EQ(t.payload[11], 8u);
    EXPECT_EQ(t.payload[12], 0u);
    EXPECT_EQ(t.payload[91], 0u);
    for (uint32_t w = 97; w <= 104; ++w)
    {
        EXPECT_EQ(t.payload[w], 0u) << w;
    }
    EXPECT_EQ(t.payload[105], F); // the unwritten word of io_buffer
}

TEST(PalIoBuffer, BothUnitsConvertWhenTheDepthsDiffer)
{
    for (uint8_t mode : {1, 0})
    {
        Terminal t(47777, 12, 16);
        uint8_t *s = t.blob.structure();
        s[25] = 1; // unit 0 input flag
        s[50] = 0; // unit 0 output flag
        s[29] = mode;
        s[24] = 0; // unit 1 input flag
        s[49] = 1; // unit 1 output flag
        s[13] = mode;
        ASSERT_EQ(t.Run(), 0);
        EXPECT_EQ(t.payload[23], 1u);
        const uint32_t unit0[7] = {1, 5, 1, 1, 0, 65535, mode == 1 ? 1024u : 0u};
        const uint32_t unit1[7] = {1, 3, 1, 1, 0xFFFF8000, 32767, mode == 1 ? 0xFFFFF800 : 0u};
        const uint32_t words0[7] = {7, 8, 13, 14, 17, 18, 19};
        const uint32_t words1[7] = {9, 10, 15, 16, 20, 21, 22};
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ(t.payload[words0[i]], unit0[i]) << "mode " << int{mode} << " word " << words0[i];
            EXPECT_EQ(t.payload[words1[i]], unit1[i]) << "mode " << int{mode} << " word " << words1[i];
        }
    }
}

TEST(PalIoBuffer, FrameWordsFromTheHistoryOrNone)
{
    Terminal t(47777);
    ka_isp_vyr_resolution_info history{4000, 3000, {}, 1280, 720, {}};
    t.rk.resolution_info = nullptr;
    t.rk.resolution_history = &history;
    ASSERT_EQ(t.Run(), 0);
    const uint32_t frame[6] = {1280, 720, 1280, 720, 0, 0};
    for (uint32_t w = 0; w < 6; ++w)
    {
        EXPECT_EQ(t.payload[w], frame[w]) << w;
    }
    Terminal none(47777);
    none.rk.resolution_info = nullptr;
    ASSERT_EQ(none.Run(), 0);
    for (uint32_t w = 0; w < 6; ++w)
    {
        EXPECT_EQ(none.payload[w], F) << w;
    }
}

TEST(PalIoBuffer, StructureFieldsLandInTheirWords)
{
    struct Field
    {
        uint32_t byte, width, value, word;
    };
    // Both variants share bytes 32 on; io_buffer_1_1 moves bytes 15-31.
    const Field shared[] = {
        {0, 4, 0x11223344, 92}, {4, 4, 0x55667788, 90}, {8, 2, 0xABCD, 61},      {10, 2, 0x1234, 60},
        {12, 1, 0xEE, 33},      {14, 1, 0x51, 51},      {32, 4, 0xCAFEF00D, 96}, {42, 2, 0xBEEF, 82},
        {57, 1, 7, 67},         {59, 1, 9, 69},         {64, 4, 0x01020304, 41}, {72, 4, 0x0A0B0C0D, 43},
        {88, 4, 0x35, 35},      {111, 1, 0x75, 75},     {114, 2, 0x7654, 76},    {126, 2, 0x9596, 95},
        {135, 1, 0x66, 6},      {139, 1, 0x53, 53},
    };
    const Field v10[] = {{15, 1, 0x50, 50},   {16, 1, 0x79, 79},   {19, 1, 0x88, 88}, {20, 2, 0x6262, 62},
                         {22, 2, 0x5858, 58}, {26, 2, 0x6363, 63}, {28, 1, 0x56, 56}};
    const Field v11[] = {{15, 1, 0x69, 105},  {16, 1, 0x50, 50},   {17, 1, 0x79, 79},   {20, 1, 0x88, 88},
                         {22, 2, 0x6262, 62}, {24, 2, 0x5858, 58}, {28, 2, 0x6363, 63}, {30, 1, 0x56, 56}};
    const auto put = [](uint8_t *s, const Field &f) { std::memcpy(s + f.byte, &f.value, f.width); };
    Terminal a(47777);
    Terminal b(56474);
    for (const Field &f : shared)
    {
        put(a.blob.structure(), f);
        put(b.blob.structure(), f);
    }
    for (const Field &f : v10)
    {
        put(a.blob.structure(), f);
    }
    for (const Field &f : v11)
    {
        put(b.blob.structure(), f);
    }
    ASSERT_EQ(a.Run(), 0);
    ASSERT_EQ(b.Run11(), 0);
    for (const Field &f : shared)
    {
        EXPECT_EQ(a.payload[f.word], f.value) << "io_buffer byte " << f.byte;
        EXPECT_EQ(b.payload[f.word], f.value) << "io_buffer_1_1 byte " << f.byte;
    }
    for (const Field &f : v10)
    {
        EXPECT_EQ(a.payload[f.word], f.value) << "io_buffer byte " << f.byte;
    }
    for (const Field &f : v11)
    {
        EXPECT_EQ(b.payload[f.word], f.value) << "io_buffer_1_1 byte " << f.byte;
    }
    EXPECT_EQ(a.payload[23], 0u);
    EXPECT_EQ(b.payload[23], 0u);
}

TEST(PalIoBuffer, Version11ReadsHalfWordsOfTheResolutionRecord)
{
    Terminal t(56474);
    // Byte 26 of the record is the high half of the output width.
    t.res.output_width = static_cast<int32_t>(0xFFFE0780);
    t.res.input_width = 0x00030780;
    ASSERT_EQ(t.Run11(), 0);
    EXPECT_EQ(t.payload[0], 0x0780u);
    EXPECT_EQ(t.payload[2], 0x0780u);
    EXPECT_EQ(t.payload[106], 3u);
    EXPECT_EQ(t.payload[107], 0xFFFFFFFEu);
    ka_isp_vyr_resolution_info history{0, 0, {}, static_cast<int32_t>(0x80010500), 720, {}};
    Terminal h(56474);
    h.rk.resolution_info = nullptr;
    h.rk.resolution_history = &history;
    ASSERT_EQ(h.Run11(), 0);
    EXPECT_EQ(h.payload[0], 0x0500u);
    EXPECT_EQ(h.payload[1], 720u);
    EXPECT_EQ(h.payload[106], 0xFFFF8001u);
    EXPECT_EQ(h.payload[107], 0xFFFF8001u);
}

TEST(PalIoBuffer, MissingArguments)
{
    LogCapture log;
    Terminal t(47777);
    EXPECT_EQ(ka_pal_compute_io_buffer(&t.rk, t.blob.structure(), nullptr), -1);
    EXPECT_EQ(ka_pal_compute_io_buffer_1_1(&t.rk, t.blob.structure(), nullptr), -1);
    EXPECT_EQ(ka_pal_compute_io_buffer(&t.rk, nullptr, t.payload.data()), -1);
    EXPECT_EQ(ka_pal_compute_io_buffer_1_1(nullptr, t.blob.structure(), t.payload.data()), -1);
    ASSERT_EQ(g_lines.size(), 4u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: io_buffer: no valid output pointer.");
    EXPECT_EQ(g_lines[1], "REZIR: ERROR: io_buffer: no valid output pointer.");
    EXPECT_EQ(g_lines[2].rfind("REZIR: ERROR: Mandatory parameters missing. io_buffer not configured. Pal inputs: "
                               "run_kernels: ",
                               0),
              0u);
    EXPECT_NE(g_lines[3].find("system_api: "), std::string::npos);
    for (uint32_t w = 0; w < 109; ++w)
    {
        ASSERT_EQ(t.payload[w], F) << w;
    }
}

namespace
{

struct Visit
{
    ka_isp_vyr_run_kernels *rk;
    ka_pal_context *context;
    void *payload;
    int32_t result;
};

void Visitor(pal::PalKernel &kernel, pal::PalOutputObject &output, void *user)
{
    auto *v = static_cast<Visit *>(user);
    output.setPayload(v->payload);
    v->result = kernel.pacCompute(v->rk, v->context, 0, &output);
}

int32_t PacCompute(const char *name, ka_isp_vyr_run_kernels &rk, ka_pal_context *context, void *payload)
{
    uint32_t count = 0;
    const ka_pal_class_row *rows = ka_pal_get_class_rows(&count);
    const auto kernel = static_cast<uint16_t>(ka_pal_kernel_index(name));
    Visit v{&rk, context, payload, 99};
    for (uint32_t i = 0; i < count; ++i)
    {
        if (rows[i].kernel == kernel)
        {
            rows[i].visit(&Visitor, &v);
        }
    }
    return v.result;
}

class PalIoBufferDispatch : public PalContextTest
{
};

} // namespace

TEST_F(PalIoBufferDispatch, TheBlobIsCheckedBeforeTheStructureIsRead)
{
    struct Row
    {
        const char *what;
        uint32_t size;
        uint16_t uuid;
        bool data;
        int32_t result;
        std::string first_line;
    };
    const Row rows[] = {
        {"right", 144, 47777, true, 0, ""},
        {"size 143", 143, 47777, true, -1,
         "io_buffer (uuid:36665): run_kernels->system_api.size(143) != sizeof(ka_pal_system_api_io_buffer_t) (140)\n"},
        {"size 145", 145, 47777, true, -1,
         "io_buffer (uuid:36665): run_kernels->system_api.size(145) != sizeof(ka_pal_system_api_io_buffer_t) (140)\n"},
        {"wrong uuid", 144, 56474, true, -1,
         "io_buffer (uuid:36665): run_kernel system_api UUID (56474) is different than that kernel system_api UUID "
         "(47777)\n"},
        {"no data", 144, 47777, false, -1, ""},
    };
    for (const Row &r : rows)
    {
        Terminal t(r.uuid);
        t.rk.kernel_uuid = 36665;
        t.rk.system_api = {r.data ? t.blob.bytes.data() : nullptr, r.size};
        LogCapture log;
        EXPECT_EQ(PacCompute("io_buffer", t.rk, context_.get(), t.payload.data()), r.result) << r.what;
        if (r.result == 0)
        {
            EXPECT_TRUE(g_lines.empty()) << r.what;
            EXPECT_EQ(t.payload[0], 1920u) << r.what;
            continue;
        }
        ASSERT_FALSE(g_lines.empty()) << r.what;
        if (!r.first_line.empty())
        {
            EXPECT_EQ(g_lines[0], r.first_line) << r.what;
        }
        EXPECT_NE(g_lines.back().find("Mandatory parameters missing"), std::string::npos) << r.what;
        EXPECT_EQ(t.payload[0], F) << r.what;
    }
}

TEST_F(PalIoBufferDispatch, AnInstanceOfTheOtherTerminalIsUnknown)
{
    Terminal t(47777);
    t.rk.kernel_uuid = 7093; // an io_buffer_1_1 instance
    LogCapture log;
    EXPECT_EQ(PacCompute("io_buffer", t.rk, context_.get(), t.payload.data()), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "REZIR: ERROR: PalKernel_io_buffer::pacCompute - unknown uuid 7093 was provided."}));
    Terminal u(56474);
    u.rk.kernel_uuid = 36665;
    g_lines.clear();
    EXPECT_EQ(PacCompute("io_buffer_1_1", u.rk, context_.get(), u.payload.data()), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "REZIR: ERROR: PalKernel_io_buffer_1_1::pacCompute - unknown uuid 36665 was provided."}));
}

TEST_F(PalIoBufferDispatch, EveryInstanceGetsItsOwnRecord)
{
    size_t instances = 0;
    for (const char *name : {"io_buffer", "io_buffer_1_1"})
    {
        const ka_pal_kernel_row &row = ka_pal_kernel_rows[static_cast<size_t>(ka_pal_kernel_index(name))];
        std::vector<uint8_t> buffer(static_cast<size_t>(row.record_size) * row.instance_count + 64,
                                    PalContextTest::kPattern);
        uint8_t *cursor = buffer.data();
        for (uint16_t i = 0; i < row.instance_count; ++i)
        {
            ka_pal_layout_record(context_.get(), &cursor, static_cast<int32_t>(row.uuids[i]));
        }
        for (uint16_t i = 0; i < row.instance_count; ++i)
        {
            Terminal t(row.system_api_uuid);
            t.res.input_width = 100 + i; // tells the instances apart
            t.rk.kernel_uuid = row.uuids[i];
            LogCapture log;
            ASSERT_EQ(ka_pal_compute_run_kernel(context_.get(), &t.rk), 0) << name << " " << row.uuids[i];
            EXPECT_TRUE(g_lines.empty()) << name;
            ++instances;
        }
        for (uint16_t i = 0; i < row.instance_count; ++i)
        {
            uint32_t w0 = 0;
            std::memcpy(&w0, buffer.data() + static_cast<size_t>(row.record_size) * i + ka_pal_record_header_size, 4);
            EXPECT_EQ(w0, 100u + i) << name << " instance " << i;
        }
        EXPECT_TRUE(std::all_of(buffer.end() - 64, buffer.end(), [](uint8_t b) {
            return b == PalContextTest::kPattern;
        })) << name;
    }
    EXPECT_EQ(instances, 61u + 36u);
}

namespace
{

// A compression structure with word k = 100 + k, the enable word set.
std::vector<uint8_t> CompressionBlob(uint16_t uuid, uint32_t words, uint32_t enable_word, uint32_t enable)
{
    std::vector<uint8_t> blob(4 + 4 * words, 0);
    std::memcpy(blob.data(), &uuid, 2);
    for (uint32_t k = 0; k < words; ++k)
    {
        const uint32_t v = k == enable_word ? enable : 100 + k;
        std::memcpy(blob.data() + 4 + 4 * k, &v, 4);
    }
    return blob;
}

} // namespace

TEST(PalBufferCompression, RecordsByDescriptorAndStructure)
{
    struct Row
    {
        const char *what;
        bool descriptor;
        int32_t enable;
        bool structure;
        uint32_t enable_value;
    };
    const Row rows[] = {
        {"no descriptor", false, 1, true, 1}, {"no structure", true, 1, false, 1}, {"enabled", true, 1, true, 7},
        {"disabled", true, 0, true, 1},       {"enable word 0", true, 1, true, 0},
    };
    for (const Row &r : rows)
    {
        std::vector<uint8_t> cblob = CompressionBlob(41714, 39, 12, r.enable_value);
        std::vector<uint8_t> dblob = CompressionBlob(41285, 13, 4, r.enable_value);
        ka_isp_vyr_run_kernels rk{};
        rk.enable = r.enable;
        std::vector<uint32_t> c(185, F);
        std::vector<uint32_t> d(15, F);
        ASSERT_EQ(ka_pal_compute_compression(r.descriptor ? &rk : nullptr, r.structure ? cblob.data() + 4 : nullptr,
                                             c.data()),
                  0)
            << r.what;
        ASSERT_EQ(ka_pal_compute_decompression(r.descriptor ? &rk : nullptr, r.structure ? dblob.data() + 4 : nullptr,
                                               d.data()),
                  0)
            << r.what;
        const bool missing = !r.descriptor || !r.structure;
        const bool off = !missing && (r.enable == 0 || r.enable_value == 0);
        EXPECT_EQ(c[183], F) << r.what;
        EXPECT_EQ(c[184], F) << r.what;
        EXPECT_EQ(d[13], F) << r.what;
        if (off)
        {
            EXPECT_EQ(std::vector<uint32_t>(c.begin(), c.begin() + 3), std::vector<uint32_t>(3, 0)) << r.what;
            EXPECT_EQ(c[3], F) << r.what;
            EXPECT_EQ(c[182], F) << r.what;
            EXPECT_EQ(std::vector<uint32_t>(d.begin(), d.begin() + 3), std::vector<uint32_t>(3, 0)) << r.what;
            EXPECT_EQ(d[3], F) << r.what;
            continue;
        }
        // The fixed tables in both remaining cases.
        EXPECT_EQ(c[3], 64u) << r.what;
        EXPECT_EQ(c[8], 62u) << r.what;
        EXPECT_EQ(c[43], 50u) << r.what;
        EXPECT_EQ(c[146], 20u) << r.what;
        if (missing)
        {
            EXPECT_EQ(c[0], 0u) << r.what;
            EXPECT_EQ(c[147], 0u) << r.what;
            EXPECT_EQ(c[182], 0u) << r.what;
            EXPECT_EQ(std::vector<uint32_t>(d.begin(), d.begin() + 13), std::vector<uint32_t>(13, 0)) << r.what;
            continue;
        }
        const uint32_t cmap[][2] = {{0, 7},     {1, 110},   {2, 111},   {147, 123}, {151, 100}, {155, 137},
                                    {156, 138}, {165, 119}, {168, 122}, {179, 135}, {181, 117}, {182, 118}};
        for (const auto &m : cmap)
        {
            EXPECT_EQ(c[m[0]], m[1]) << r.what << " word " << m[0];
        }
        const uint32_t dmap[13] = {7, 102, 103, 109, 110, 107, 108, 100, 101, 105, 106, 111, 112};
        EXPECT_EQ(std::vector<uint32_t>(d.begin(), d.begin() + 13), std::vector<uint32_t>(dmap, dmap + 13)) << r.what;
    }
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_compression(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_decompression(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: compression: no valid output pointer.",
                                                 "REZIR: ERROR: decompression: no valid output pointer."}));
}

TEST_F(PalIoBufferDispatch, ACompressionBlobOfTheOtherKernelIsMissing)
{
    std::vector<uint8_t> blob = CompressionBlob(41285, 39, 12, 1);
    ka_isp_vyr_run_kernels rk{};
    rk.kernel_uuid = 58827;
    rk.enable = 1;
    rk.system_api = {blob.data(), 160};
    std::vector<uint32_t> c(185, F);
    LogCapture log;
    EXPECT_EQ(PacCompute("compression", rk, context_.get(), c.data()), 0);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"compression (uuid:58827): run_kernel system_api UUID (41285) is "
                                                 "different than that kernel system_api UUID (41714)\n"}));
    EXPECT_EQ(c[0], 0u);
    EXPECT_EQ(c[3], 64u);
    EXPECT_EQ(c[151], 0u);
    // A blob of the right size without data is missing as well, silently.
    rk.system_api = {nullptr, 160};
    g_lines.clear();
    EXPECT_EQ(PacCompute("compression", rk, context_.get(), c.data()), 0);
    EXPECT_TRUE(g_lines.empty());
    rk.system_api = {blob.data(), 159};
    EXPECT_EQ(PacCompute("compression", rk, context_.get(), c.data()), 0);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"compression (uuid:58827): run_kernels->system_api.size(159) != "
                                                 "sizeof(ka_pal_system_api_compression_t) (156)\n"}));
}
