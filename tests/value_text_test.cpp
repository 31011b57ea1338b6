#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "input/number_scan.h"
#include "output/decimal_rounding.h"
#include "output/value_text.h"
#include "reference_value_text.h"
#include "targets/routes.h"

namespace {

using rastex::max_value_text;

std::string value_text(double v, std::int32_t precision)
{
    char buf[max_value_text];
    return std::string(buf, rastex::format_value(buf, v, precision));
}

std::string fixed6_text(double v)
{
    char buf[max_value_text];
    return std::string(buf, rastex::format_fixed6(buf, v));
}

double from_bits(std::uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

const double inf = std::numeric_limits<double>::infinity();
const double default_nan = from_bits(0xFFF8000000000000ULL);
const double quiet_nan = from_bits(0x7FF8000000000000ULL);
const double signaling_nan = from_bits(0x7FF0000000000001ULL);

struct value_case {
    double value;
    std::int32_t precision;
    const char* text;
};

TEST(format_value, follows_the_rules_for_every_listed_case)
{
    const value_case cases[] = {
        // The documented examples.
        {0.1, 6, "0.1"},
        {1.5, 6, "1.5"},
        {-9999, 6, "-9999"},
        {0.0001, 6, "0.0001"},
        {1e-5, 6, "1e-005"},
        {2.5e6, 6, "2.5e+006"},
        {1e100, 6, "1e+100"},
        {123.5, 3, "124"},
        {0.125, 2, "0.13"},
        {2.5, 1, "3"},
        {0.1, 20, "0.10000000000000001"},
        // Precision edge cases.
        {567, 1, "6e+002"},
        {0.25, 1, "0.3"},
        {1.0 / 3.0, 30, "0.33333333333333331"},
        {99.5, 2, "1e+002"},
        {-9999, 4, "-9999"},
        {-9999, 3, "-1e+004"},
        {123456, 0, "1e+005"},  // 0 means 1
        {123456, -3, "123456"}, // negative means 6
        {1234567, 6, "1.23457e+006"},
        {999999.5, 6, "1e+006"},
        {0.00012345, 3, "0.000123"},
        {0.000099996, 4, "0.0001"},
        // Zeros and signs.
        {0.0, 6, "0"},
        {-0.0, 6, "-0"},
        {-0.0, 17, "-0"},
        {-1.25, 6, "-1.25"},
        // Rounding works on the stored value, not on the decimal it was
        // typed as: 0.15 is stored as 0.14999999999999999445...
        {0.15, 1, "0.1"},
        {0.35, 1, "0.3"},
        {1.0000000000000002, 17, "1.0000000000000002"},
        {5e-324, 6, "4.94066e-324"},
        {1.7976931348623157e308, 17, "1.7976931348623157e+308"},
        // Widened 4-byte values show their exact binary digits.
        {static_cast<double>(0.1f), 6, "0.1"},
        {static_cast<double>(0.1f), 9, "0.100000001"},
        {static_cast<double>(1234.567f), 17, "1234.5670166015625"},
        // Exact ties at 17 digits go to the even digit: these have 18
        // significant digits, the last a 5 (by the table route and by the
        // general one).
        {static_cast<double>(0x1.00008p+0f), 17, "1.0000076293945312"},
        {static_cast<double>(0x1.00018p+0f), 17, "1.0000228881835938"},
        {static_cast<double>(0x1p-25f), 17, "2.9802322387695312e-008"},
        {static_cast<double>(0x3p-25f), 17, "8.9406967163085938e-008"},
        {100000001.0 / 16384, 17, "6103.5156860351562"},
        {100000003.0 / 16384, 17, "6103.5158081054688"},
        // Infinities and NaNs.
        // Infinities and NaNs, whole at every precision.
        {inf, 6, "1.#INF"},
        {-inf, 6, "-1.#INF"},
        {inf, 3, "1.#INF"},
        {inf, 1, "1.#INF"},
        {-inf, 0, "-1.#INF"},
        {default_nan, 6, "-1.#IND"},
        {default_nan, 2, "-1.#IND"},
        {quiet_nan, 6, "1.#QNAN"},
        {quiet_nan, 5, "1.#QNAN"},
        {std::bit_cast<double>(0xFFF8000000000001ULL), 1, "-1.#QNAN"},
        {signaling_nan, 6, "1.#SNAN"},
        {signaling_nan, 4, "1.#SNAN"},
        {-signaling_nan, 20, "-1.#SNAN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_text(c.value, c.precision), c.text) << c.value << " at precision " << c.precision;
    }
}

TEST(format_value, huge_precision_pads_with_whole_digits_only)
{
    // 1e22 is stored exactly; 1e300 is not, and shows its 17th digit.
    EXPECT_EQ(value_text(1e22, 400), "1" + std::string(22, '0'));
    EXPECT_EQ(value_text(1e300, INT32_MAX), "10000000000000001" + std::string(284, '0'));
    EXPECT_EQ(value_text(0.1, INT32_MAX), "0.10000000000000001");
    EXPECT_EQ(value_text(-1.7976931348623157e308, INT32_MAX).size(), 310u);
}

TEST(format_fixed6, writes_six_decimals_with_half_up_rounding)
{
    const std::pair<double, const char*> cases[] = {
        {100, "100.000000"},
        {-9999, "-9999.000000"},
        {0, "0.000000"},
        {-0.0, "-0.000000"},
        {-0.0000001, "-0.000000"},
        {0.0000006, "0.000001"},
        {0.0000005, "0.000000"}, // stored as 4.9999999999999998e-07
        {0.5, "0.500000"},
        {9.9999996, "10.000000"},
        {123456.1234565, "123456.123457"},
        {static_cast<double>(0.1f), "0.100000"},
        {1e20, "100000000000000000000.000000"},
        {12345678901.234567, "12345678901.234568"},
        {inf, "1.#INF00"},
        {-inf, "-1.#INF00"},
        {default_nan, "-1.#IND00"},
        {quiet_nan, "1.#QNAN0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(fixed6_text(value), text) << value;
    }
}

TEST(format_int32, writes_the_full_range)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {3, "3"},
        {-1, "-1"},
        {1000000000, "1000000000"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        char buf[16];
        EXPECT_EQ(std::string(buf, rastex::format_int32(buf, value)), text);
    }
}

// The reference computes each digit from the exact binary value. Agreement
// over a million values of every kind, at every precision from 1 to 20,
// checks the direct rounding routes, the 17-digit routes and every carry.
TEST(format_value, agrees_with_the_exact_reference_on_a_million_values)
{
    std::mt19937_64 rng(20261213);
    std::int64_t checked = 0;
    std::int32_t p = 1;
    auto check = [&](double v) {
        ASSERT_EQ(value_text(v, p), rastex_test::reference_format_value(v, p)) << std::hexfloat << v << " p=" << p;
        ++checked;
    };
    auto neighbours = [&](double v) {
        check(std::nextafter(v, -inf));
        check(v);
        check(std::nextafter(v, inf));
    };
    while (checked < 1000000) {
        p = p % 20 + 1;
        // Any bit pattern: subnormals, huge and tiny magnitudes, NaNs.
        check(from_bits(rng()));
        // Widened 4-byte values, of any pattern and of elevation size.
        check(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(rng()))));
        check(static_cast<double>(static_cast<float>(static_cast<double>(rng() % 4000000) / 1000.0)));
        // Near powers of ten, where the exponent and the form change.
        neighbours(std::pow(10.0, static_cast<int>(rng() % 60) - 30));
        // Near the half-way points of p-digit decimals, where rounding turns.
        const int digits = p < 15 ? p : 15;
        const auto lowest = static_cast<std::uint64_t>(std::pow(10.0, digits - 1));
        const std::uint64_t half = (lowest + rng() % (9 * lowest)) * 10 + 5;
        double tie = static_cast<double>(half) * std::pow(10.0, static_cast<int>(rng() % 40) - 20 - digits);
        neighbours(tie);
        check(static_cast<double>(static_cast<float>(tie)));
    }
}

// The 17-digit routes change at about 1e-16 and 1e17 (where the product
// outgrows 64 and 128 bits), at 2^128 (where the integer route ends) and
// near 1e-39 (where 5^scale outgrows its table and a long significand
// leaves the 192-bit route). Each end, with its neighbours, at 17 digits,
// at 9 and with six decimals.
TEST(format_value, meets_the_reference_where_the_17_digit_routes_change)
{
    const double ends[] = {
        1e-16,
        1e17,
        0x1p128,
        1e-39,
        1e-40,
        3e-45,
        static_cast<double>(std::numeric_limits<float>::max()),
        static_cast<double>(std::numeric_limits<float>::min()),
        static_cast<double>(std::numeric_limits<float>::denorm_min()),
        0x1.fffffep-130, // 4-byte subnormal with a full significand
        0x1.fffffffffffffp-128,
        0x1.fffffffffffffp-133,
        0x1.fffffffffffffp+126,
    };
    for (double end : ends) {
        double v = std::nextafter(std::nextafter(end, 0.0), 0.0);
        for (int i = 0; i < 5; ++i, v = std::nextafter(v, inf)) {
            for (std::int32_t p : {17, 9}) {
                ASSERT_EQ(value_text(v, p), rastex_test::reference_format_value(v, p)) << std::hexfloat << v;
            }
            ASSERT_EQ(fixed6_text(v), rastex_test::reference_format_fixed6(v)) << std::hexfloat << v;
        }
    }
    EXPECT_EQ(value_text(-static_cast<double>(std::numeric_limits<float>::max()), 6), "-3.40282e+038");
    EXPECT_EQ(value_text(static_cast<double>(std::numeric_limits<float>::denorm_min()), 17), "1.4012984643248171e-045");
}

// The vector routes take eight values at a time and hand a group's odd
// values to the general route: rows that mix magnitudes far apart, zeros,
// markers, specials and 8-byte values in one group, and rows of 8-byte
// values, must come out as each value alone does, by every route the
// processor runs.
TEST(format_values, every_route_writes_mixed_rows_as_each_value_alone)
{
    std::mt19937_64 rng(20261214);
    const double kinds[] = {0.0, -0.0, -9999.0, inf, -inf, quiet_nan, 1e-45, 3.4028234663852886e+38, 0.1, 1e10};
    std::vector<double> row;
    std::string each;
    std::vector<char> texts;
    for (int trial = 0; trial < 8000; ++trial) {
        const std::int32_t p = trial % 21; // 0 (the default of 6) to 20
        const double scale = std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
        const int spread = static_cast<int>(rng() % 12); // binades about the scale
        row.assign(1 + rng() % 40, 0.0);
        for (double& v : row) {
            const auto pick = rng() % 16;
            if (pick < std::size(kinds)) {
                v = kinds[pick];
            } else {
                // Few of these are 4-byte values: every third row keeps
                // them as 8-byte ones.
                const double m =
                    std::ldexp(1.0 + static_cast<double>(rng() % 3000) / 3000, static_cast<int>(rng() % (spread + 1)));
                v = (rng() & 1 ? -m : m) * scale;
                if (trial % 3 != 0) {
                    v = static_cast<float>(v);
                }
            }
        }
        if (trial % 7 == 0) {
            row[rng() % row.size()] = 0.1 * scale; // an 8-byte value among widened ones
        }
        each.clear();
        for (double v : row) {
            each += value_text(v, p);
            each += '\t';
        }
        texts.resize(row.size() * (max_value_text + 1));
        for (const rastex::route_kernels* route : rastex::running_routes()) {
            const std::string batch(texts.data(), route->values(texts.data(), row, p));
            ASSERT_EQ(batch, each) << "route " << route->name << " p=" << p;
        }
    }
}

// Above 9 digits the AVX2 route lays out the fixed form in two or three
// words a value and leaves every other form: rows of widened 4-byte
// values at the ends of the fixed form (one digit before the point, and
// 16, where 17 digits take the exponent form), with trailing zeros, signs
// and values it leaves in the same groups of four, at each precision
// from 10.
TEST(format_values, every_route_writes_the_edges_of_the_long_fixed_form_as_each_value_alone)
{
    const float edges[] = {1.0F,         -1.0F,      9.999999F,   -1.5F,          100.0F,        -123456.79F,
                           0x1p50F,      -0x1p53F,   0x1p54F,     1e16F,          9.9999995e15F, -7.0368744e13F,
                           0.099999994F, -0.5F,      1e-40F,      3.4028235e38F,  8.5F,          -2.75F,
                           1234.5677F,   -99999.99F, 16777216.0F, 0x1.fffffep49F, -1e15F,        0.0F};
    std::vector<double> row;
    for (float v : edges) {
        row.push_back(v);
    }
    std::vector<char> texts(row.size() * (max_value_text + 1));
    for (std::int32_t p = 10; p <= 20; ++p) {
        std::string each;
        for (double v : row) {
            each += value_text(v, p);
            each += '\t';
        }
        for (const rastex::route_kernels* route : rastex::running_routes()) {
            const std::string batch(texts.data(), route->values(texts.data(), row, p));
            EXPECT_EQ(batch, each) << "route " << route->name << " p=" << p;
        }
    }
}

// A grid written at precision P, read back, written at 17 digits, read
// back and written at P again, gives its own texts back: at every
// precision but 16, for zero and every normal value whose text lies within
// the range of doubles. Outside that, the limits the README names: at 16
// digits a decimal may lie nearer another double; a text above the largest
// double reads back as an infinity; a subnormal holds fewer digits.
TEST(format_value, texts_come_back_through_17_digits_where_the_readme_says)
{
    const auto read_back = [](const std::string& text) {
        const rastex::number_scan scan = rastex::scan_number(text, true);
        EXPECT_EQ(scan.outcome, rastex::number_scan::number) << text;
        return scan.value;
    };
    const auto detour = [&](double v, std::int32_t p) {
        return value_text(read_back(value_text(read_back(value_text(v, p)), 17)), p);
    };
    std::mt19937_64 rng(20261215);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::min(),
                                  1e23,
                                  9.999999999999999e22,
                                  1.0,
                                  -9999.0,
                                  3.4028234663852886e+38};
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = rng();
        // Every exponent alike, and values near 1 as grids hold them.
        const double v =
            i % 2 == 0 ? from_bits(bits) : from_bits((bits & 0x800FFFFFFFFFFFFFULL) | (1023 + bits % 80 - 40) << 52);
        if (std::isnormal(v)) {
            values.push_back(v);
            if (std::fabs(v) <= std::numeric_limits<float>::max()) {
                values.push_back(static_cast<double>(static_cast<float>(v))); // a widened 4-byte value
            }
        }
    }
    for (double v : values) {
        for (std::int32_t p = 1; p <= 20; ++p) {
            if (p != 16 && std::isfinite(read_back(value_text(v, p)))) {
                ASSERT_EQ(detour(v, p), value_text(v, p)) << "at " << p;
            }
        }
    }
    EXPECT_EQ(value_text(from_bits(0x3ea2451880000000ULL), 16), "5.444856014946709e-007");
    EXPECT_EQ(detour(from_bits(0x3ea2451880000000ULL), 16), "5.44485601494671e-007");
    EXPECT_EQ(value_text(-std::numeric_limits<double>::max(), 10), "-1.797693135e+308");
    EXPECT_EQ(detour(-std::numeric_limits<double>::max(), 10), "-1.#INF");
    EXPECT_EQ(value_text(from_bits(0x00000000000316a3ULL), 6), "1e-318");
    EXPECT_EQ(detour(from_bits(0x00000000000316a3ULL), 6), "9.99999e-319");
}

TEST(format_fixed6, agrees_with_the_exact_reference)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        double v = from_bits(rng());
        double scaled = std::ldexp(static_cast<double>(rng() % 100000000), static_cast<int>(rng() % 90) - 60);
        for (double x : {v, scaled, -scaled, static_cast<double>(static_cast<float>(scaled))}) {
            ASSERT_EQ(fixed6_text(x), rastex_test::reference_format_fixed6(x)) << std::hexfloat << x;
        }
    }
}

TEST(floor_log10_pow2, is_exact_over_its_stated_range)
{
    // No e * log10(2) in the range comes within 1e-6 of an integer, far
    // beyond the error of the product in doubles.
    for (int e = rastex::floor_log10_pow2_min; e <= rastex::floor_log10_pow2_max; ++e) {
        const double exact = e * 0.30102999566398119521373889472449302676818988146211;
        ASSERT_GT(std::fabs(exact - std::round(exact)), e == 0 ? -1.0 : 1e-6) << e;
        ASSERT_EQ(rastex::floor_log10_pow2(e), static_cast<int>(std::floor(exact))) << e;
    }
    // Just outside, the approximation fails.
    EXPECT_NE(rastex::floor_log10_pow2(rastex::floor_log10_pow2_max + 1),
              static_cast<int>(std::floor((rastex::floor_log10_pow2_max + 1) * 0.30102999566398119521)));
}

} // namespace
