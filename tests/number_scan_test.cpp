#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "input/number_scan.h"

namespace {

using rastex::number_scan;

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
        {"in", number_scan::no_digits, 0, 0},
        {"-nax", number_scan::no_digits, 1, 0},
        {".nan", number_scan::no_digits, 1, 0},
        {"", number_scan::no_digits, 0, 0},
        // Beyond the range of doubles: an infinity, or zero.
        {"1e400", number_scan::number, 5, inf},
        {"-1e400", number_scan::number, 6, -inf},
        {"1" + std::string(400, '0'), number_scan::number, 401, inf},
        {"1.5e99999999999999999999", number_scan::number, 24, inf},
        {"1e-400", number_scan::number, 6, 0},
        {"0." + std::string(400, '0') + "1", number_scan::number, 403, 0},
        {"0e99999999999999999999", number_scan::number, 22, 0},
        // Exponents of any length count for their value, and offset a
        // point far from the digits.
        {std::string("1").append(150000, '0') + "e-150000", number_scan::number, 150009, 1},
        {std::string("0.").append(150000, '0') + "1e150001", number_scan::number, 150010, 1},
        {std::string("25e-").append(30, '0') + "1", number_scan::number, 35, 2.5},
        {"1e-99999999999999999999999999", number_scan::number, 29, 0},
        // Correct rounding, also for subnormals and long digit strings.
        {"0.000001e310", number_scan::number, 12, 1e304},
        {"2.4703282292062328e-324", number_scan::number, 23, 5e-324},
        {std::string(1000, '1') + "e-990", number_scan::number, 1005, 1111111111.1111112},
        {"9007199254740993", number_scan::number, 16, 9007199254740992.0},
        // A decimal comma, before white space or the end only.
        {"0,5", number_scan::number, 3, 0.5},
        {",500E+02\t", number_scan::number, 8, 50},
        {"-1,25e-3\r\n", number_scan::number, 8, -0.00125},
        {"7, 8", number_scan::number, 2, 7},
        {"1,5e ", number_scan::number, 4, 1.5},
        {"0,1000000000000000055511151231257827 ", number_scan::number, 36, 0.1},
        {"0," + std::string(400, '0') + "1e400 ", number_scan::number, 407, 0.1},
        {"-12,5e400 ", number_scan::number, 9, -inf},
        {"1,2,3", number_scan::malformed, 3, 0},
        {"1,5.2", number_scan::malformed, 3, 0},
        {"2,5x", number_scan::malformed, 3, 0},
        {"1,#INF", number_scan::malformed, 2, 0},
        {",", number_scan::no_digits, 1, 0},
        {"-,e5", number_scan::no_digits, 2, 0},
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

struct special_case {
    std::string text;
    std::size_t length;
    std::uint64_t bits;
};

TEST(scan_number, reads_infinities_and_nans_by_their_texts)
{
    const special_case cases[] = {
        // Written by other tools, in any letter case.
        {"inf", 3, 0x7FF0000000000000},
        {"-INF", 4, 0xFFF0000000000000},
        {"+Infinity", 9, 0x7FF0000000000000},
        {"infinite", 3, 0x7FF0000000000000}, // the longest text that fits
        {"nan", 3, 0x7FF8000000000000},
        {"-nan", 4, 0xFFF8000000000000},
        // C99's nan(chars), and as the Windows runtime writes NaNs.
        {"NaN(1)", 6, 0x7FF8000000000000},
        {"nan(ind)", 8, 0x7FF8000000000000},
        {"-nan(ind)", 9, 0xFFF8000000000000},
        {"nan(snan)\t", 9, 0x7FF8000000000000},
        {"NAN(123)", 8, 0x7FF8000000000000},
        {"-NaN(a_Z9)x", 10, 0xFFF8000000000000},
        {"nan()", 5, 0x7FF8000000000000},
        // Written by rastex, also with the zeros of header lines.
        {"1.#INF", 6, 0x7FF0000000000000},
        {"-1.#INF\t", 7, 0xFFF0000000000000},
        {"1.#INF00", 8, 0x7FF0000000000000},
        {"1.#INF5", 6, 0x7FF0000000000000},
        {"-1.#IND", 7, 0xFFF8000000000000},
        {"1.#IND00", 8, 0x7FF8000000000000},
        {"1.#QNAN", 7, 0x7FF8000000000001},
        {"-1.#QNAN0", 9, 0xFFF8000000000001},
        {"+1.#SNAN", 8, 0x7FF0000000000001},
        {"1.#SNAN0", 8, 0x7FF0000000000001},
    };
    for (const auto& c : cases) {
        const number_scan s = rastex::scan_number(c.text, true);
        EXPECT_EQ(s.outcome, number_scan::number) << c.text;
        EXPECT_EQ(s.length, c.length) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(s.value), c.bits) << c.text;
    }
    // Anything else after "nan(" is malformed, up to the first wrong character.
    const std::pair<std::string, std::size_t> malformed_nans[] = {
        {"nan(", 4}, {"nan(ind", 7}, {"-nan(a-b)", 6}, {"nan(x y)", 5}, {"NAN(.)", 4}, {"nan((1))", 4},
    };
    for (const auto& [text, length] : malformed_nans) {
        const number_scan s = rastex::scan_number(text, true);
        EXPECT_EQ(s.outcome, number_scan::malformed) << text;
        EXPECT_EQ(s.length, length) << text;
    }
    // Other texts after a point or a digit stay what the decimal syntax makes of them.
    const std::pair<std::string, std::size_t> decimals[] = {
        {"1.#J", 2}, {"1.#inf", 2}, {"1.#IN", 2}, {"2.#INF", 2}, {"1#INF", 1}, {"10.#INF", 3}, {"1.0#INF", 3},
    };
    for (const auto& [text, length] : decimals) {
        const number_scan s = rastex::scan_number(text, true);
        EXPECT_EQ(s.outcome, number_scan::number) << text;
        EXPECT_EQ(s.length, length) << text;
        EXPECT_TRUE(std::isfinite(s.value)) << text;
    }
}

// Decimals of up to 19 digits within 10^27 either way are converted by
// integer arithmetic, not by the library: every kind of them, ties
// between two doubles included, must give what the library gives.
TEST(scan_number, converts_up_to_19_digits_as_the_library_does)
{
    std::mt19937_64 rng(20261214);
    auto check = [](const std::string& text) {
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const number_scan s = rastex::scan_number(text, true);
        ASSERT_EQ(s.length, text.size()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(s.value), std::bit_cast<std::uint64_t>(expected)) << text;
    };
    for (int i = 0; i < 300000; ++i) {
        // 1 to 19 digits, the point anywhere, an exponent or none.
        const auto digits = 1 + rng() % 19;
        const auto point = rng() % (digits + 1);
        std::string text;
        for (std::uint64_t k = 0; k <= digits; ++k) {
            if (k == point) {
                text += '.';
            }
            if (k < digits) {
                text += static_cast<char>('0' + rng() % 10);
            }
        }
        if (rng() % 2 != 0) {
            text += 'e';
            text += std::to_string(static_cast<int>(rng() % 61) - 30);
        }
        check(text);
    }
    // Exact ties: the midpoint of two neighbouring doubles, (2m + 1) * 2^(e - 1),
    // written out where it takes at most 19 digits; and its neighbours.
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t m = (std::uint64_t{1} << 52) + rng() % (std::uint64_t{1} << 52);
        const int e = static_cast<int>(rng() % 14) - 3; // 2^(e - 1) from 2^-4 to 2^9
        unsigned __int128 odd = 2 * m + 1;
        int point = 0; // decimal places
        for (int j = e - 1; j < 0; ++j) {
            odd *= 5;
            ++point;
        }
        if (e - 1 > 0) {
            odd <<= e - 1;
        }
        for (int delta : {-1, 0, 1}) {
            const auto digits = static_cast<std::uint64_t>(odd) + static_cast<std::uint64_t>(delta);
            if (odd >= static_cast<unsigned __int128>(10000000000000000000ULL)) {
                continue;
            }
            std::string text = std::to_string(digits);
            text += "e-";
            text += std::to_string(point);
            check(text);
        }
    }
}

TEST(scan_number, asks_for_more_text_only_when_the_number_may_go_on)
{
    for (const char* text :
         {"12", "1e", "-", "n", "inf", "-infin", "nan", "nan(", "-nan(in", "1.#", "1.#QN", "1.#INF00", "1,5", "1,5e"}) {
        EXPECT_EQ(rastex::scan_number(text, false).outcome, number_scan::need_more) << text;
    }
    EXPECT_EQ(rastex::scan_number("1e5 ", false).outcome, number_scan::number);
    EXPECT_EQ(rastex::scan_number("1.#J", false).outcome, number_scan::number);
    EXPECT_EQ(rastex::scan_number("inf ", false).length, 3u);
    EXPECT_EQ(rastex::scan_number("x", false).outcome, number_scan::no_digits);
    EXPECT_EQ(rastex::scan_number("nax", false).outcome, number_scan::no_digits);
}

} // namespace
