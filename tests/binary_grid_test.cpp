/*
 * Builds small grids in memory, as 4-byte and as 8-byte values, and checks how the input code
 * tells the two widths apart, reads a header and reads the cells after it. The sentinel checks
 * look at a string of bytes, while the readers take a byte source made over a FILE. Grids cut at
 * chosen bytes show that a value counts only when all its bytes are there.
 */
#include <gtest/gtest.h>

#include "grid_fixtures.h"
#include "input/binary_grid.h"

namespace {

using rastex::grid_header;
using rastex::grid_type;
using rastex_test::binary_grid;
using rastex_test::file_with;

// The sixth value is the marker: it lies at bytes 20 to 23 of a single grid (5 x 4) and at 40 to
// 47 of a double one (5 x 8). Each value here is exact as a float, so one table serves both widths
// under exact comparison.
const std::vector<double> header_3x2 = {3, 2, 10, 20, 5, -9999, 7, 8, 9, 10, 11, 12};
const std::vector<double> cells_3x2 = {1.5, -9999, 3, 4, 5, 6.25};

// The two answers are separate fields because they are not opposites: a file may pass both tests
// or neither.
struct sentinel_case {
    const char* name;
    std::string bytes;
    bool is_double;
    bool is_single;
};

TEST(sentinel_tests, tell_the_widths_apart)
{
    std::string single_grid = binary_grid<float>(header_3x2, cells_3x2);
    // A 4-byte grid whose bytes 40 to 47 happen to spell -9999 as an 8-byte value.
    std::string single_looking_double = single_grid;
    // This replaces the eleventh and twelfth floats and leaves the sixth alone, so both tests
    // answer yes.
    single_looking_double.replace(40, 8, rastex_test::little_endian_bytes(-9999.0));
    std::vector<double> other_marker = header_3x2;
    // Within a float's range, so the single grid holds a finite value here too.
    other_marker[5] = -3.4e38;

    const sentinel_case cases[] = {
        {"double grid", binary_grid<double>(header_3x2, cells_3x2), true, false},
        {"single grid", single_grid, false, true},
        {"single grid with the marker in bytes 40-47", single_looking_double, true, true},
        {"double with another marker", binary_grid<double>(other_marker, {}), false, false},
        {"single with another marker", binary_grid<float>(other_marker, {}), false, false},
        {"single cut to 24 bytes", single_grid.substr(0, 24), false, true},
        {"single cut to 23 bytes", single_grid.substr(0, 23), false, false},
        {"double cut to 48 bytes", binary_grid<double>(header_3x2, {}).substr(0, 48), true, false},
        {"double cut to 47 bytes", binary_grid<double>(header_3x2, {}).substr(0, 47), false, false},
        {"empty file", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rastex::test_double_sentinel(c.bytes), c.is_double) << c.name;
        EXPECT_EQ(rastex::test_single_sentinel(c.bytes), c.is_single) << c.name;
    }
}

TEST(read_binary_header, reads_twelve_values_of_either_width)
{
    for (grid_type type : {grid_type::single, grid_type::double_}) {
        std::string bytes = type == grid_type::single ? binary_grid<float>(header_3x2, cells_3x2)
                                                      : binary_grid<double>(header_3x2, cells_3x2);
        std::FILE* f = file_with(bytes);
        rastex::byte_source in = rastex::make_byte_source(f);
        grid_header h;
        ASSERT_TRUE(rastex::read_binary_header(in, type, h));
        for (std::size_t k = 0; k < 12; ++k) {
            EXPECT_EQ(h.values[k], header_3x2[k]) << k;
        }
        EXPECT_EQ(h.four_byte_values, type == grid_type::single);
        std::fclose(f);

        // One byte short of twelve whole values.
        f = file_with(bytes.substr(0, type == grid_type::single ? 47 : 95));
        in = rastex::make_byte_source(f);
        // Eleven whole values are no header, even though the marker and all before it are present.
        EXPECT_FALSE(rastex::read_binary_header(in, type, h));
        std::fclose(f);
    }
}

TEST(read_binary_values, counts_the_whole_values_present)
{
    for (grid_type type : {grid_type::single, grid_type::double_}) {
        std::string bytes = type == grid_type::single ? binary_grid<float>(header_3x2, cells_3x2)
                                                      : binary_grid<double>(header_3x2, cells_3x2);
        bytes.pop_back(); // the last value is no longer whole
        std::FILE* f = file_with(bytes);
        rastex::byte_source in = rastex::make_byte_source(f);
        grid_header h;
        // The cells are read from where the header ends, so nothing below means anything unless
        // this succeeds.
        ASSERT_TRUE(rastex::read_binary_header(in, type, h));
        std::vector<double> row(4);
        if (type == grid_type::single) {
            std::vector<float> singles(4);
            ASSERT_EQ(rastex::read_binary_values(in, std::span<float>(singles.data(), 3)), 3u);
            EXPECT_EQ(singles[0], 1.5f);
            EXPECT_EQ(singles[1], -9999.0f);
            EXPECT_EQ(singles[2], 3.0f);
            // There is room for four, but three of the six cells are taken and the last is cut,
            // which leaves 4 and 5.
            EXPECT_EQ(rastex::read_binary_values(in, std::span<float>(singles)), 2u);
            EXPECT_EQ(singles[0], 4.0f);
        } else {
            ASSERT_EQ(rastex::read_binary_values(in, std::span<double>(row.data(), 3)), 3u);
            EXPECT_EQ(row[0], 1.5);
            EXPECT_EQ(row[1], -9999.0);
            // Seven bytes of the last double remain, and still it is not counted.
            EXPECT_EQ(rastex::read_binary_values(in, std::span<double>(row)), 2u);
        }
        std::fclose(f);
    }
}

} // namespace
