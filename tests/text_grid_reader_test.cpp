#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "grid_fixtures.h"
#include "input/text_grid_reader.h"

namespace {

using rastex::number_scan;
using rastex_test::file_with;

struct scan_case {
    std::string text;
    decltype(number_scan::number) outcome;
    std::size_t length;
    double value;
};

TEST(scan_number, follows_the_number_syntax)
{
    const double inf = std::numeric_limits<double>::infinity();
    const scan_case cases[] = {
        {"12", number_scan::number, 2, 12},
        {"-3.5e2x", number_scan::number, 6, -350},
        {"+.5", number_scan::number, 3, 0.5},
        {"5.", number_scan::number, 2, 5},
        {"1E-2 3", number_scan::number, 4, 0.01},
        // An exponent without digits is taken in but does not count.
        {"1e", number_scan::number, 2, 1},
        {"1e+", number_scan::number, 3, 1},
        {"1e+x", number_scan::number, 3, 1},
        {"1.5e-", number_scan::number, 5, 1.5},
        // Only what fits the syntax is taken.
        {"0x1A", number_scan::number, 1, 0},
        {"1d5", number_scan::number, 1, 1},
        {"1.2.3", number_scan::number, 3, 1.2},
        {"7-", number_scan::number, 1, 7},
        // No digit: the sign and point read so far are used up.
        {"-.", number_scan::no_digits, 2, 0},
        {"-x", number_scan::no_digits, 1, 0},
        {".e5", number_scan::no_digits, 1, 0},
        {"x", number_scan::no_digits, 0, 0},
        {"inf", number_scan::no_digits, 0, 0},
        {"nan", number_scan::no_digits, 0, 0},
        {"", number_scan::no_digits, 0, 0},
        // Beyond the range of doubles: an infinity, or zero.
        {"1e400", number_scan::number, 5, inf},
        {"-1e400", number_scan::number, 6, -inf},
        {"1" + std::string(400, '0'), number_scan::number, 401, inf},
        {"1.5e99999999999999999999", number_scan::number, 24, inf},
        {"1e-400", number_scan::number, 6, 0},
        {"0." + std::string(400, '0') + "1", number_scan::number, 403, 0},
        {"0e99999999999999999999", number_scan::number, 22, 0},
        // Correct rounding, also for subnormals and long digit strings.
        {"0.000001e310", number_scan::number, 12, 1e304},
        {"2.4703282292062328e-324", number_scan::number, 23, 5e-324},
        {std::string(1000, '1') + "e-990", number_scan::number, 1005, 1111111111.1111112},
        {"9007199254740993", number_scan::number, 16, 9007199254740992.0},
    };
    for (const auto& c : cases) {
        number_scan s = rastex::scan_number(c.text, true);
        EXPECT_EQ(s.outcome, c.outcome) << c.text;
        EXPECT_EQ(s.length, c.length) << c.text;
        if (c.outcome == number_scan::number) {
            EXPECT_EQ(s.value, c.value) << c.text;
        }
    }
    EXPECT_TRUE(std::signbit(rastex::scan_number("-0", true).value));
    EXPECT_TRUE(std::signbit(rastex::scan_number("-1e-400", true).value));
}

TEST(scan_number, asks_for_more_text_only_when_the_number_may_go_on)
{
    EXPECT_EQ(rastex::scan_number("12", false).outcome, number_scan::need_more);
    EXPECT_EQ(rastex::scan_number("1e", false).outcome, number_scan::need_more);
    EXPECT_EQ(rastex::scan_number("-", false).outcome, number_scan::need_more);
    EXPECT_EQ(rastex::scan_number("1e5 ", false).outcome, number_scan::number);
    EXPECT_EQ(rastex::scan_number("x", false).outcome, number_scan::no_digits);
}

struct grid_read {
    bool header_ok = false;
    rastex::grid_header header;
    std::vector<std::vector<double>> rows;
    std::int32_t last_count = 0; // values read in the last row tried
};

// Reads a header and up to `rows` rows of `columns` values.
grid_read read_grid(const std::string& text, std::int32_t columns, int rows, std::size_t capacity)
{
    grid_read result;
    std::FILE* f = file_with(text);
    rastex::text_reader in = rastex::make_text_reader(f, capacity);
    result.header_ok = rastex::read_text_header(in, result.header);
    std::vector<double> row;
    for (int r = 0; result.header_ok && r < rows; ++r) {
        result.last_count = rastex::read_text_row(in, columns, row);
        if (result.last_count != columns) {
            break;
        }
        result.rows.push_back(row);
    }
    std::fclose(f);
    return result;
}

TEST(read_text_grid, ignores_line_layout_and_keyword_names)
{
    const std::string layouts[] = {
        "ncols\t3\nnrows\t2\nxllcorner\t10\nyllcorner\t20\ncellsize\t5\nnodata_value\t-9999\n1.5\t-9999\t3\n4\t5\t6.25\n",
        "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5 nodata_value -9999 1.5 -9999 3 4 5 6.25",
        "ncols\r\n3\r\nNROWS\r\n2\r\nXLLCORNER\r\n10\r\nYLLCENTER\r\n20\r\nsize\r\n5\r\nmissing\r\n-9999\r\n"
        "1.5\r\n-9999\r\n3\r\n4\r\n5\r\n6.25\r\n7 8 9 extra\r\n",
        "ncolumns \v\f 3 rows 2.0 x 1e1 y 2e1 c 5 n -9999.0 1.5 -9999 3 4 5 6.25\x1a 7 8 9",
    };
    for (const auto& text : layouts) {
        for (std::size_t capacity : {2u, 5u, 4096u}) {
            grid_read g = read_grid(text, 3, 2, capacity);
            ASSERT_TRUE(g.header_ok) << text;
            EXPECT_EQ(g.header.values, (std::array<double, 12>{3, 2, 10, 20, 5, -9999}));
            ASSERT_EQ(g.rows.size(), 2u) << text;
            EXPECT_EQ(g.rows[0], (std::vector<double>{1.5, -9999, 3}));
            EXPECT_EQ(g.rows[1], (std::vector<double>{4, 5, 6.25}));
        }
    }
}

TEST(read_text_grid, reports_missing_and_malformed_numbers)
{
    const std::string header = "ncols 3 nrows 2 xllcorner 0 yllcorner 0 cellsize 1 nodata_value -9999\n";
    struct bad_case {
        std::string text;
        bool header_ok;
        std::size_t rows_read;
        std::int32_t last_count;
    };
    const bad_case cases[] = {
        {"ncols 3 nrows 2 xllcorner 0 yllcorner 0 cellsize 1 nodata_value", false, 0, 0},
        {"ncols 3 nrows x xllcorner 0 yllcorner 0 cellsize 1 nodata_value -9999", false, 0, 0},
        {"ncols", false, 0, 0},
        {header + "1 2 3\n4 5", true, 1, 2},
        {header + "1 2 3\n4 - 6", true, 1, 1},
        {header + "1 2 x\n", true, 0, 2},
        {header + "1 2 3\n4 5 \x1a" "6\n", true, 1, 2},
        {header + "1 2 3 4 5 nan", true, 1, 2},
    };
    for (const auto& c : cases) {
        grid_read g = read_grid(c.text, 3, 2, 7);
        EXPECT_EQ(g.header_ok, c.header_ok) << c.text;
        EXPECT_EQ(g.rows.size(), c.rows_read) << c.text;
        EXPECT_EQ(g.last_count, c.last_count) << c.text;
    }
}

TEST(test_text_signature, wants_exactly_ncol_in_lower_case)
{
    const std::pair<std::string, bool> cases[] = {
        {"ncols 3", true}, {"ncol", true}, {"nco", false}, {"NCOLS 3", false}, {" ncols", false}, {"", false},
    };
    for (const auto& [bytes, expected] : cases) {
        std::FILE* f = file_with(bytes);
        EXPECT_EQ(rastex::test_text_signature(f), expected) << bytes;
        std::fclose(f);
    }
}

} // namespace
