/*
 * Checks how a precision argument is parsed, including text that is no number, and how cells equal
 * to the nodata marker are rewritten in place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "run/conversion_run.h"

namespace {

TEST(parse_precision, reads_like_strtol_on_32_bits)
{
    // Reading is decimal and stops at the first character that does not fit, so "0x10" gives 0;
    // values beyond 32 bits clamp to the nearer end.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"6", 6},
        {"17", 17},
        {"  \t\n+12", 12},
        {"-3", -3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"12abc", 12},
        {"1 2", 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-2147483648", -2147483648},
        {"-2147483649", -2147483648},
        {"-99999999999999999999999", -2147483648},
        {"0x10", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(rastex::parse_precision(text), value) << '"' << text << '"';
    }
}

TEST(map_nodata, writes_the_marker_for_values_equal_to_it)
{
    std::vector<double> out{-0.0, 0.0, 1.0, std::nan("")};
    rastex::map_nodata(std::span<double>(out), 0.0);
    EXPECT_FALSE(std::signbit(out[0])); // -0 equals the marker 0, so 0 is written
    EXPECT_EQ(out[2], 1.0);
    // NaN compares unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(out[3]));

    out = {0.0, -9999.0};
    // 0.0 takes the marker's sign; only signbit shows it, since 0.0 == -0.0.
    rastex::map_nodata(std::span<double>(out), -0.0);
    EXPECT_TRUE(std::signbit(out[0]));
    EXPECT_EQ(out[1], -9999.0);
}

} // namespace
