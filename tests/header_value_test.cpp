/*
 * Checks the text of a header value: six decimals where they read back as the same value,
 * otherwise the fewest digits that do, without an exponent. Table rows of value, width and exact
 * text go through one helper, and a last check holds the longest text against the buffer size.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "output/header_value.h"

namespace {

// The formatter returns the length it wrote, and the string takes just that many characters.
std::string header_text(double v, bool four_byte)
{
    char text[rastex::max_header_value_text];
    return std::string(text, rastex::format_header_value(text, v, four_byte));
}

struct header_value_case {
    double value;
    // The width at which the text must read back: the float nearest 0.1 gives 0.100000 when true,
    // 0.10000000149011612 when false.
    bool four_byte;
    std::string text;
};

TEST(format_header_value, keeps_six_decimals_where_they_give_the_value_back)
{
    const double float_max = std::numeric_limits<float>::max();
    // Zeros follow the 17th digit: 1e15 + 0.25 ends in .200000, which still reads back because
    // doubles there lie 0.125 apart.
    const header_value_case cases[] = {
        // Six decimals give these back, as 4-byte and as 8-byte values.
        {25, false, "25.000000"},
        {25, true, "25.000000"},
        {500000.5, false, "500000.500000"},
        {0.1, false, "0.100000"},
        {static_cast<float>(0.1), true, "0.100000"},
        {-9999, true, "-9999.000000"},
        {-0.0, false, "-0.000000"},
        {-float_max, false, "-340282346638528860000000000000000000000.000000"},
        {-float_max, true, "-340282346638528860000000000000000000000.000000"},
        {1e15 + 0.25, false, "1000000000000000.200000"},
        {std::numeric_limits<double>::infinity(), false, "1.#INF00"},
        {std::bit_cast<double>(0xFFF8000000000000ULL), true, "-1.#IND00"},
        // The fewest digits that give the value back, in plain notation.
        {static_cast<float>(1.0 / 1200), true, "0.00083333335"},
        {0.000833333333, false, "0.000833333333"},
        {1e-7, false, "0.0000001"},
        {static_cast<float>(1e-7), true, "0.0000001"},
        {270736.067325068, false, "270736.067325068"},
        {-105.560416666684, false, "-105.560416666684"},
        {123456789.123456789, false, "123456789.12345679"},
        // A 4-byte value widened is a different 8-byte value.
        {static_cast<float>(0.1), false, "0.10000000149011612"},
        {0.0000006, false, "0.0000006"},
        // The longest texts: the smallest subnormal and the smallest normal.
        {5e-324, false, "0." + std::string(323, '0') + "5"},
        {-std::numeric_limits<double>::min(), false, "-0." + std::string(307, '0') + "22250738585072014"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(header_text(c.value, c.four_byte), c.text) << c.text;
    }
    // With its sign this takes 3 + 323 + 1 = 327 characters, as many as the negative smallest
    // normal's 3 + 307 + 17.
    EXPECT_LE(header_text(-std::numeric_limits<double>::denorm_min(), false).size(), rastex::max_header_value_text);
}

} // namespace
