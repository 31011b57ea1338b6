#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "output/cell_text.h"
#include "output/kept_decimal_rounding.h"
#include "output/value_text.h"
#include "targets/routes.h"

namespace {

using rastex::grid_cell;
using rastex::pow10_table;

grid_cell kept(std::uint64_t digits, int scale, bool negative = false)
{
    return {digits, scale, rastex::cell_form::decimal, negative};
}

// The digits a kept decimal may have.
constexpr int longest_kept = rastex::kept_digits_end == pow10_table[19] ? 19 : 15;

// A random kept decimal whose digits make the cases that rounding from
// digits can get wrong: exact ties at some precision and, for more than
// 15 digits, dropped digits near a tie on either side of the margin; runs
// of nines that carry into a new decade; trailing zeros; every length.
grid_cell random_kept(std::mt19937_64& rng)
{
    const int length = 1 + static_cast<int>(rng() % longest_kept);
    std::uint64_t digits = pow10_table[length - 1] + rng() % (pow10_table[length] - pow10_table[length - 1]);
    const int cut = 1 + static_cast<int>(rng() % length); // digits kept before the case's tail
    const std::uint64_t unit = pow10_table[length - cut];
    switch (rng() % 6) {
    case 0: // a tie at `cut` digits
        digits = digits / unit * unit + unit / 2;
        break;
    case 1: // near a tie: up to 2500 units either way, beyond every margin
        if (unit >= 10000) {
            digits = digits / unit * unit + unit / 2 + rng() % 5001 - 2500;
        }
        break;
    case 2: // nines, then a tail just above, at or below half
        digits = pow10_table[length] - 1 - rng() % (unit > 1 ? unit : 2);
        break;
    case 3: // trailing zeros
        digits = digits / unit * unit;
        break;
    default: break;
    }
    if (digits == 0 || digits >= pow10_table[length]) {
        digits = pow10_table[length - 1];
    }
    // Scales of the decimals in grids, and every other one allowed.
    const int scale =
        rng() % 4 == 0 ? static_cast<int>(rng() % 45) - rastex::max_kept_scale : -static_cast<int>(rng() % 10);
    return kept(digits, scale, (rng() & 1) != 0);
}

// Whatever way a cell goes, and by every route, its text is its double's:
// rows of kept decimals with doubles among them, at every precision.
TEST(format_cells, writes_each_cell_as_its_double_by_every_route)
{
    std::mt19937_64 rng(20261215);
    const double inf = std::numeric_limits<double>::infinity();
    const grid_cell others[] = {
        rastex::binary_cell(0.0),
        rastex::binary_cell(-0.0),
        rastex::binary_cell(inf),
        rastex::binary_cell(-9999),
        rastex::binary_cell(1e-300),
        rastex::binary_cell(0.12345678901234567),
        kept(9999, 0, true),
        kept(1, -22),
        kept(999999999999999, 22),
        kept(5, -1),
        kept(95, 0),
        kept(99999999999999, -3),
    };
    std::vector<grid_cell> row;
    std::vector<double> values;
    std::vector<char> expected_text;
    std::vector<char> text;
    for (int trial = 0; trial < 20000; ++trial) {
        const std::int32_t p = trial % 21; // 0 (1 digit) to 20
        row.assign(1 + rng() % 40, grid_cell{});
        for (grid_cell& cell : row) {
            cell = rng() % 8 == 0 ? others[rng() % std::size(others)] : random_kept(rng);
        }
        values.resize(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            values[i] = rastex::cell_value(row[i]);
        }
        expected_text.resize(row.size() * (rastex::max_value_text + 1));
        text.resize(expected_text.size());
        const std::string expected(expected_text.data(), rastex::value_text_portable(expected_text.data(), values, p));
        for (const rastex::route_kernels* route : rastex::running_routes()) {
            const std::string got(text.data(), route->cells(text.data(), row, p));
            ASSERT_EQ(got, expected) << "route " << route->name << " p=" << p;
        }
    }
}

// Kept decimals of 16 to 19 digits whose dropped digits lie near half a
// unit: at the margin within which the double decides, one unit inside it
// and one outside, on either side of half, near the top of a decade, where
// a double stands farthest from its decimal and rounding up carries into
// the next decade. Then decimals whose double lies across half from them,
// though the decimal stands more than half the margin away: a margin cut
// short rounds those the wrong way.
TEST(format_cells, round_decimals_near_half_as_their_doubles)
{
    struct near_half {
        std::uint64_t digits;
        int scale;
        std::int32_t precision;
    };
    std::vector<near_half> cases = {
        {9949999999999998986ULL, 0, 2},                                  // 1e+019, not 9.9e+018
        {9949999999999998999ULL, -22, 2},                                // 1001 units below half
        {9999994999999998999ULL, 0, 6},   {994999999999999899ULL, 1, 2}, // 101 units below half
        {999999499999999899ULL, 1, 6},
    };
    // The margins of 16 to 19 digits, in units of the last digit.
    const std::uint64_t margins[] = {2, 20, 200, 2000};
    for (int length = 16; length <= 19; ++length) {
        const std::uint64_t margin = margins[length - 16];
        for (std::int32_t p : {2, 6, 9, 15}) {
            const std::uint64_t unit = pow10_table[length - p];
            const std::uint64_t below_carry = (pow10_table[p] - 1) * unit + unit / 2; // 99...9 and a half
            for (std::uint64_t distance : {margin - 1, margin, margin + 1}) {
                for (int scale : {0, -length, 3}) {
                    cases.push_back({below_carry - distance, scale, p});
                    cases.push_back({below_carry + distance, scale, p});
                }
            }
        }
    }
    std::vector<char> expected_text(4 * (rastex::max_value_text + 1));
    std::vector<char> text(expected_text.size());
    for (const near_half& c : cases) {
        const std::vector<grid_cell> row = {kept(c.digits, c.scale), kept(c.digits, c.scale, true)};
        const double values[] = {rastex::cell_value(row[0]), rastex::cell_value(row[1])};
        const std::string expected(expected_text.data(),
                                   rastex::value_text_portable(expected_text.data(), values, c.precision));
        for (const rastex::route_kernels* route : rastex::running_routes()) {
            EXPECT_EQ(std::string(text.data(), route->cells(text.data(), row, c.precision)), expected)
                << c.digits << "e" << c.scale << " at " << c.precision << " digits, route " << route->name;
        }
    }
}

} // namespace
