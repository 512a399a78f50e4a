// Every disabled-state image proves itself against its kernel's default image: the default setter and then the
// disabled-state setter give the default image changed at exactly the listed words, to the listed values.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/ka_pal_registry.h"
#include "pal_disabled_differs_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// Test names and messages show the kernel, not the row's bytes.
void PrintTo(const pal_differs_row &row, std::ostream *os)
{
    *os << row.kernel;
}

namespace
{

// The copy goes through memcpy, so the bytes need no particular alignment. A size that is not a
// multiple of 4 loses its trailing bytes: 10 bytes give 2 words.
std::vector<int32_t> Words(const std::vector<uint8_t> &bytes)
{
    std::vector<int32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
}

class DisabledDiffers : public ::testing::TestWithParam<pal_differs_row>
{
};

TEST_P(DisabledDiffers, DefaultThenDisabledDiffersFromTheDefaultExactlyAtTheListedWords)
{
    const pal_differs_row &row = GetParam();
    const int32_t index = ka_pal_kernel_index(row.kernel);
    // A negative index must stop the test here, because the cast below would turn -1 into
    // 4294967295.
    ASSERT_GE(index, 0) << row.kernel;
    const auto kernel = static_cast<uint32_t>(index);
    const ka_pal_kernel_images &im = *ka_pal_get_kernel_images(kernel);
    const uint32_t size = im.payload_size;
    // 0xA5 marks bytes the default setter leaves alone. Since both is a copy of this buffer, such
    // bytes match on the two sides unless the disabled setter writes them.
    std::vector<uint8_t> defaults(size, 0xA5);
    ka_pal_set_output_defaults(kernel, defaults.data());
    std::vector<uint8_t> both(defaults);
    ka_pal_set_output_disabled(kernel, both.data());
    const std::vector<int32_t> d = Words(defaults), b = Words(both);

    std::vector<int32_t> expected = d;
    if (row.kind == differs_cleared)
    {
        // first and last are inclusive byte offsets, so a range of 8..15 clears words 2 and 3. The
        // row's entries are applied afterwards and override these zeros.
        for (uint32_t r = 0; r < im.disabled->write_count; ++r)
        {
            for (uint32_t o = im.disabled->writes[r].first; o <= im.disabled->writes[r].last; o += 4)
            {
                expected[o / 4] = 0;
            }
        }
    }
    else if (row.kind == differs_unlisted)
    {
        // Only the bytes outside the written ranges are fixed here; the other setter tests cover the rest.
        for (uint32_t w = 0; w < d.size(); ++w)
        {
            bool written = false;
            for (uint32_t r = 0; r < im.disabled->write_count; ++r)
            {
                written = written || (w * 4 >= im.disabled->writes[r].first && w * 4 <= im.disabled->writes[r].last);
            }
            if (!written)
            {
                ASSERT_EQ(b[w], d[w]) << "word at " << w * 4;
            }
        }
        return;
    }
    for (const pal_differs_entry &e : row.entries)
    {
        ASSERT_EQ(e.first % 4, 0u);
        ASSERT_LT(e.last, size);
        bool any_differs = false;
        // n counts words from the start of the range and picks the value: with first 16, offset 24
        // takes values[2].
        for (uint32_t o = e.first, n = 0; o <= e.last; o += 4, ++n)
        {
            const int32_t value = e.one_value ? e.values[0] : e.values[n];
            // A single value spread over a range may equal some of the defaults, so one differing
            // word is enough; values given word by word must each differ.
            any_differs = any_differs || value != d[o / 4];
            if (!e.one_value)
            {
                EXPECT_NE(value, d[o / 4]) << "listed word at " << o << " holds its default value";
            }
            expected[o / 4] = value;
        }
        EXPECT_TRUE(any_differs) << "no word of " << e.first << ".." << e.last << " differs from the defaults";
    }
    // The whole image is walked, so a word the setter changed without its being listed fails too.
    for (uint32_t w = 0; w < expected.size(); ++w)
    {
        ASSERT_EQ(b[w], expected[w]) << "word at " << w * 4 << " (default " << d[w] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryListedKernel, DisabledDiffers, ::testing::ValuesIn(pal_disabled_differs),
                         [](const ::testing::TestParamInfo<pal_differs_row> &info) {
                             // GoogleTest needs unique test names, so a kernel can have just one
                             // row in the table.
                             return std::string(info.param.kernel);
                         });

} // namespace
