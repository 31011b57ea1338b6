/*
 * Checks how a text grid is read: the header's words and numbers, then the cells, and the test
 * that tells such a file by its first bytes. read_grid puts a string in a temporary file, reads
 * the header through a window of a chosen size, lets read_cells take the cells on from the same
 * reader, and groups them in rows. The header must come first, since the cells start where it
 * stopped. Most tests are tables of texts run through read_grid, often with several window sizes,
 * because the size must not change the outcome. For hard numbers, scan_number on the whole text
 * gives the value that the windowed reading must match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "grid_fixtures.h"
#include "input/number_scan.h"
#include "input/text_grid_reader.h"

namespace {

using rastex_test::file_with;

// What one reading gave. The header counts only when header_ok is set, and without it no cells are
// read. rows holds whole rows only, so a row cut short shows in last_count alone.
struct grid_read {
    bool header_ok = false;
    rastex::grid_header header;
    std::vector<std::vector<double>> rows;
    // Equal to the column count when every cell asked for was read, and 0 when the input stopped
    // just after a whole row or before the first cell.
    std::int32_t last_count = 0; // values read in the last row tried
};

// Reads up to `wanted` cells as a run does: the whole items of each window
// of the reader, cut after its last white space, and an item longer than
// the window alone; until the input ends or an item is not a number.
std::vector<rastex::grid_cell> read_cells(rastex::text_reader& in, std::size_t wanted)
{
    // Kept flat, with no notion of rows: white space of any kind separates cells, so line ends say
    // nothing about the grid's shape.
    std::vector<rastex::grid_cell> cells;
    rastex::text_chunk chunk;
    std::vector<rastex::grid_cell> part;
    // Tested before each cut, so a call that wants 0 cells leaves the reader untouched. It also
    // keeps the subtraction from wanted below from wrapping round.
    while (cells.size() < wanted) {
        rastex::grid_cell cell;
        switch (rastex::cut_text_chunk(in, chunk)) {
        case rastex::chunk_cut::ended: return cells;
        case rastex::chunk_cut::long_item:
            // The item does not fit the window, so it is read straight from the reader. A false
            // return means it is no number, which ends the cells as a malformed one in a chunk
            // does.
            if (!rastex::read_long_cell(in, cell)) {
                return cells;
            }
            cells.push_back(cell);
            break;
        case rastex::chunk_cut::chunk: {
            // first and last are offsets into chunk.data. The view is used up before the next cut
            // fills chunk again.
            const std::string_view text(chunk.data + chunk.first, chunk.last - chunk.first);
            const rastex::chunk_cells got = rastex::read_chunk_cells(text, chunk.final, part);
            // A chunk is cut by the window and not by the grid, so it may hold more cells than are
            // still wanted. With 6 wanted and 9 numbers in one chunk, the last 3 are dropped. The
            // count, and not the size of part, says how many cells to take.
            cells.insert(cells.end(), part.begin(),
                         part.begin() + static_cast<std::ptrdiff_t>(std::min(got.count, wanted - cells.size())));
            // Looked at only after the copy, so the numbers before a malformed item are kept: "1 2
            // x" gives two cells.
            if (got.stopped) {
                return cells;
            }
            break;
        }
        }
    }
    return cells;
}

// Reads a header and up to `rows` rows of `columns` values.
grid_read read_grid(const std::string& text, std::int32_t columns, int rows, std::size_t capacity)
{
    grid_read result;
    std::FILE* f = file_with(text);
    rastex::byte_source source = rastex::make_byte_source(f);
    rastex::text_reader in = rastex::make_text_reader(source, capacity);
    result.header_ok = rastex::read_text_header(in, result.header);
    if (result.header_ok) {
        // columns must be above 0, because the loop below steps by it and the remainder divides by
        // it.
        const auto row = static_cast<std::size_t>(columns);
        // The reader now stands behind the header. If the header reader took one item too many or
        // too few, the first cell here would be wrong.
        const std::vector<rastex::grid_cell> cells = read_cells(in, row * static_cast<std::size_t>(rows));
        // Takes a row only if all of it is there. With 3 columns and 5 cells, the row at 0 fits,
        // and the one at 3 would need 6 cells, so one row is stored.
        for (std::size_t first = 0; first + row <= cells.size(); first += row) {
            std::vector<double> values(row);
            std::transform(cells.begin() + static_cast<std::ptrdiff_t>(first),
                           cells.begin() + static_cast<std::ptrdiff_t>(first + row), values.begin(),
                           rastex::cell_value);
            result.rows.push_back(values);
        }
        // A full count is a case of its own, as its remainder would be 0. For 3 columns and 2
        // rows, 6 cells give 3, 5 cells give 5 % 3 = 2, and 3 cells give 0.
        result.last_count = cells.size() == row * static_cast<std::size_t>(rows)
                                ? columns
                                : static_cast<std::int32_t>(cells.size() % row);
    }
    std::fclose(f);
    return result;
}

// One grid in four layouts: a line for each pair, a single line, every item on its own line with
// CR LF, and mixed white space with words of its own. What follows the sixth cell, whether more
// numbers or a Ctrl-Z, must not change the result.
TEST(read_text_grid, ignores_line_layout_and_keyword_names)
{
    const std::string layouts[] = {
        "ncols\t3\nnrows\t2\nxllcorner\t10\nyllcorner\t20\ncellsize\t5\nnodata_value\t-9999\n1.5\t-9999\t3\n4\t5\t6.25\n",
        "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5 nodata_value -9999 1.5 -9999 3 4 5 6.25",
        "ncols\r\n3\r\nNROWS\r\n2\r\nXLLCORNER\r\n10\r\nYLLCORNER\r\n20\r\nsize\r\n5\r\nmissing\r\n-9999\r\n"
        "1.5\r\n-9999\r\n3\r\n4\r\n5\r\n6.25\r\n7 8 9 extra\r\n",
        "ncolumns \v\f 3 rows 2.0 x 1e1 y 2e1 c 5 n -9999.0 1.5 -9999 3 4 5 6.25\x1a 7 8 9",
    };
    for (const auto& text : layouts) {
        for (std::size_t capacity : {2u, 5u, 4096u}) {
            grid_read g = read_grid(text, 3, 2, capacity);
            ASSERT_TRUE(g.header_ok) << text;
            // The array has twelve places and six are listed, so this also requires the other six
            // to be 0.
            EXPECT_EQ(g.header.values, (std::array<double, 12>{3, 2, 10, 20, 5, -9999}));
            ASSERT_EQ(g.rows.size(), 2u) << text;
            EXPECT_EQ(g.rows[0], (std::vector<double>{1.5, -9999, 3}));
            EXPECT_EQ(g.rows[1], (std::vector<double>{4, 5, 6.25}));
        }
    }
}

// A header without any cells; the test adds the first row itself. dy stays empty for square cells,
// also when the text gives dx and dy that are equal.
struct header_case {
    const char* what;
    std::string text;
    bool ok;
    std::array<double, 6> values;  // header values 1 to 6 when ok
    std::optional<double> dy = {}; // the cell height when it differs from the width
};

TEST(read_text_grid, takes_header_numbers_by_their_keywords)
{
    // The marker is -1 here and -9999 below, so a marker read from the text can be told from the
    // one that stands in when the header has none.
    const std::array<double, 6> standard = {3, 2, 10, 20, 5, -1};
    const std::array<double, 6> no_marker = {3, 2, 10, 20, 5, -9999};
    // A centre is turned into a corner by half a cell: with cellsize 5, 12.5 - 2.5 = 10 and 22.5 -
    // 2.5 = 20. With dy 0.25 the y centre moves by its own half, 20.125 - 0.125 = 20. Each
    // accepted header must therefore come out as the same corner, however it was written.
    const header_case cases[] = {
        {"lower case", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5 nodata_value -1", true, standard},
        {"capitals", "NCOLS 3 NROWS 2 XLLCORNER 10 YLLCORNER 20 CELLSIZE 5 NODATA_VALUE -1", true, standard},
        {"mixed case", "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 5\nNODATA_value -1", true, standard},
        {"any order", "ncols 3 cellsize 5 NODATA_value -1 yllcorner 20 nrows 2 xllcorner 10", true, standard},
        {"nrows first", "nrows 2 cellsize 5 ncols 3 yllcorner 20 xllcorner 10 nodata_value -1", true, standard},
        {"marker first", "NODATA_value -1 XLLCORNER 10 YLLCORNER 20 CELLSIZE 5 NROWS 2 NCOLS 3", true, standard},
        {"centres", "ncols 3 nrows 2 xllcenter 12.5 YLLCENTER 22.5 cellsize 5 nodata_value -1", true, standard},
        {"one centre", "ncols 3 nrows 2 xllcorner 10 yllcenter 22.5 cellsize 5 nodata_value -1", true, standard},
        {"dx and dy", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 dx 5 dy 5.0 nodata_value -1", true, standard},
        {"no marker", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5", true, no_marker},
        {"no marker, centres and dx", "ncols 3 nrows 2 xllcenter 12.5 yllcenter 22.5 DY 5 DX 5", true, no_marker},
        // Cells that are not square; a centre moves by half a cell of its own axis.
        {"dx and dy differ", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 dx 5 dy 6 nodata_value -1", true, standard, 6},
        {"dx and dy with centres", "dy 0.25 DX 5 ncols 3 nrows 2 xllcenter 12.5 yllcenter 20.125 nodata_value -1", true,
         standard, 0.25},
        // A decimal comma, in the header as in the cells.
        {"decimal comma", "ncols 3 nrows 2 xllcorner 0,100000E+02 yllcorner 20, cellsize ,500E+01 nodata_value -1,0",
         true, standard},
        // Words of their own stand for the field of their place; keywords
        // say which field they give, wherever they stand.
        {"own words", "ncols 3 rows 2 x 10 y 20 size 5 missing -1", true, standard},
        {"own words after keywords", "ncols 3 nrows 2 xllcenter 12.5 yllcenter 22.5 size 5 NODATA -1", true, standard},
        {"own words first", "columns 3 rows 2 xllcorner 10 yllcorner 20 cellsize 5 nodata_value -1", true, standard},
        {"x and y swapped, own marker word", "ncols 3 nrows 2 yllcorner 20 xllcorner 10 cellsize 5 nodata -1", true,
         standard},
        {"cellsize early, own marker word", "ncols 3 cellsize 5 nrows 2 xllcorner 10 yllcorner 20 nodata -1", true,
         standard},
        {"own word with dx and dy", "ncols 3 nrows 2 xll 10 yllcorner 20 dx 5 dy 2", true, {3, 2, 10, 20, 5, -9999}, 2},
        {"too long for a keyword", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5 nodata_values -1", true,
         standard},
        // Headers that cannot be placed.
        {"dx alone", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 dx 5 nodata_value -1", false, {}},
        {"dy alone", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 dy 5 nodata_value -1", false, {}},
        {"cellsize and dx", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5 dx 5 dy 5", false, {}},
        {"own cell size word and dx", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 size 5 dx 5 dy 5", false, {}},
        {"ncols twice", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5 ncols 3 nodata_value -1", false, {}},
        {"own word for a field a keyword gives",
         "ncols 3 nrows 2 x 10 yllcorner 20 xllcorner 10 cellsize 5",
         false,
         {}},
        {"corner and centre", "ncols 3 nrows 2 xllcorner 10 xllcenter 12.5 yllcorner 20 cellsize 5", false, {}},
        {"marker twice",
         "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5 nodata_value -1 nodata_value -1",
         false,
         {}},
        {"no nrows", "ncols 3 xllcorner 10 yllcorner 20 cellsize 5 nodata_value -1", false, {}},
        {"no cell size", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 nodata_value -1", false, {}},
        {"keyword without number", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize nodata_value -1", false, {}},
        {"malformed number", "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5 nodata_value x", false, {}},
        {"comma number followed by more",
         "ncols 3 nrows 2 xllcorner 10 yllcorner 20 cellsize 5,0.0 nodata_value -1",
         false,
         {}},
        {"comma list", "ncols 3 nrows 2 xllcorner 10,20,30 yllcorner 20 cellsize 5 nodata_value -1", false, {}},
    };
    for (const auto& c : cases) {
        // The small window makes words and numbers of the header meet its end; the large one holds
        // the whole text at once.
        for (std::size_t capacity : {2u, 4096u}) {
            // The first row follows the header; it must be read whole.
            grid_read g = read_grid(c.text + "\n7 nan 9\n", 3, 1, capacity);
            ASSERT_EQ(g.header_ok, c.ok) << c.what;
            // A refused header has no values to compare, and read_grid read no cells after it.
            if (!c.ok) {
                continue;
            }
            // Compares the six values of the case only, since the header's array is longer. The
            // place after them must still be 0, which the next check covers.
            EXPECT_TRUE(std::equal(c.values.begin(), c.values.end(), g.header.values.begin())) << c.what;
            EXPECT_EQ(g.header.values[6], 0.0) << c.what;
            // Compares two optionals: both empty counts as equal, and an empty one never equals a
            // number.
            EXPECT_EQ(g.header.dy, c.dy) << c.what;
            ASSERT_EQ(g.rows.size(), 1u) << c.what;
            // The 7 right behind the header shows that no cell was swallowed as a marker, which
            // matters most for headers that give none.
            EXPECT_EQ(g.rows[0][0], 7) << c.what;
            EXPECT_TRUE(std::isnan(g.rows[0][1])) << c.what;
        }
    }
    // A cellsize of any value, NaN included, is one side of a square;
    // dx and dy that are not equal, NaNs included, stay two.
    const std::pair<std::string, bool> nan_sides[] = {
        {"cellsize nan", false}, {"CELLSIZE -1.#QNAN0", false}, {"dx nan dy nan", true}, {"dx 1 dy nan", true}};
    // Whether there is a second side is decided by comparing the two. NaN is unequal to itself, so
    // "dx nan dy nan" keeps both, while a single cellsize has nothing to be compared with.
    for (const auto& [sides, two] : nan_sides) {
        grid_read g = read_grid("ncols 3 nrows 2 xllcorner 10 yllcorner 20 " + sides + "\n7 8 9\n", 3, 1, 4096);
        ASSERT_TRUE(g.header_ok) << sides;
        // Only the presence of dy is checked, because a NaN held in it could not be compared for
        // equality.
        EXPECT_EQ(g.header.dy.has_value(), two) << sides;
    }
}

// After five pairs the reader must look at the next item to know whether a marker follows. That
// item may be a cell, may be written with letters, or may not be there at all, and in each case
// the cell must still be delivered.
TEST(read_text_grid, a_header_without_marker_may_end_the_input_or_meet_any_value)
{
    // A grid of one cell, a grid of no rows, and a first cell that is no
    // decimal: none of them is taken for the marker.
    const std::pair<std::string, double> cases[] = {
        {"ncols 1 nrows 1 xllcorner 0 yllcorner 0 cellsize 1\n42\n", 42},
        {"ncols 1 nrows 1 xllcorner 0 yllcorner 0 cellsize 1\r\n-INF", -std::numeric_limits<double>::infinity()},
        {"ncols 1 nrows 1 xllcorner 0 yllcorner 0 cellsize 1 1.#INF", std::numeric_limits<double>::infinity()},
    };
    for (const auto& [text, cell] : cases) {
        // A window of 3 is shorter than most of the words, so the look at the next item also has
        // to work across refills.
        grid_read g = read_grid(text, 1, 1, 3);
        ASSERT_TRUE(g.header_ok) << text;
        EXPECT_EQ(rastex::nodata_value(g.header), -9999) << text;
        ASSERT_EQ(g.rows.size(), 1u) << text;
        EXPECT_EQ(g.rows[0][0], cell) << text;
    }
    // With 0 rows wanted, read_cells returns at once, so this checks a header whose last number is
    // ended by the end of the input.
    grid_read empty = read_grid("ncols 1 nrows 0 xllcorner 0 yllcorner 0 cellsize 1", 1, 0, 3);
    EXPECT_TRUE(empty.header_ok);
    EXPECT_EQ(rastex::nodata_value(empty.header), -9999);
}

// Most cells take a short route in line, checked cell by cell against
// the full scan: every form of number beside plain ones, in rows long
// enough for that route, read through windows large and small (where
// cells meet the window's end), must give the full scan's values bit for
// bit.
TEST(read_text_grid, reads_every_form_of_cell_as_the_number_scan_does)
{
    // The longest of these has 42 bytes, less than the smallest window used below. Items longer
    // than the window have a test of their own.
    const std::vector<std::string> forms = {"326.525",
                                            "-326.525",
                                            "5.",
                                            ".5",
                                            "+5",
                                            "-0",
                                            "0",
                                            "1e5",
                                            "-2.5E-3",
                                            "1,5",
                                            "1.#INF",
                                            "-1.#IND",
                                            "nan",
                                            "-inf",
                                            "9007199254740993",
                                            "12345678",
                                            "123456789",
                                            "1234567812345678",
                                            "12345678.12345678",
                                            "0.000000012345678901234",
                                            "32652499389648438e-14",
                                            "98765432109876543210",
                                            "-326.52499389648438",
                                            "1234567890123456789012345678901234567890.5",
                                            "00000000000000000000012.5",
                                            "7.0000000000000000000001"};
    // The fixed seed gives the same text on each run, so a cell number in a failure message can be
    // looked up again.
    std::mt19937_64 rng(24);
    const char* const spaces[] = {" ", "\t", "\r\n", "\n", "  \t "};
    std::string row;
    std::vector<double> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string& cell = forms[rng() % forms.size()];
        row += cell;
        row += spaces[rng() % std::size(spaces)];
        // The expected value comes from the cell's own text, scanned without neighbours or a
        // window.
        expected.push_back(rastex::scan_number(cell, true).value);
    }
    // All 3000 cells form a single row, so the index of a cell in the row is also its index in
    // expected.
    const std::string text = "ncols " + std::to_string(expected.size()) +
                             " nrows 1 xllcorner 0 yllcorner 0 cellsize 1 nodata_value -9999\n" + row;
    // Windows smaller than a block reader's reach, and larger; and the
    // input's end right after the last cell, which ends it as white
    // space would.
    const std::string unended = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
    // The same expected values serve both inputs, as they differ only in the white space after the
    // last cell.
    for (const std::string* input : {&text, &unended}) {
        for (std::size_t capacity : {std::size_t{64}, std::size_t{1000}, std::size_t{1} << 20}) {
            const grid_read g = read_grid(*input, static_cast<std::int32_t>(expected.size()), 1, capacity);
            ASSERT_EQ(g.rows.size(), 1u) << capacity;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                // Bits are compared because == would fail for equal NaNs and would let -0 pass for
                // 0.
                ASSERT_EQ(std::bit_cast<std::uint64_t>(g.rows[0][k]), std::bit_cast<std::uint64_t>(expected[k]))
                    << "cell " << k << " through a window of " << capacity << (input == &text ? "" : ", unended");
            }
        }
    }
}

// Reading stops at the first item that is not a number, and what was read before it must be
// counted exactly.
TEST(read_text_grid, reports_missing_and_malformed_numbers)
{
    const std::string header = "ncols 3 nrows 2 xllcorner 0 yllcorner 0 cellsize 1 nodata_value -9999\n";
    struct bad_case {
        std::string text;
        bool header_ok;
        std::size_t rows_read;
        std::int32_t last_count;
    };
    // The counts follow from the cells read before the stop. "1 2 3", "4 - 6" gives 4 cells: one
    // row and 4 % 3 = 1. "1 2 3 4 5 1.#J" gives all 6, as 1.#J is read as a number, so last_count
    // is the full 3.
    const bad_case cases[] = {
        {"ncols 3 nrows 2 xllcorner 0 yllcorner 0 cellsize 1 nodata_value", false, 0, 0},
        {"ncols 3 nrows x xllcorner 0 yllcorner 0 cellsize 1 nodata_value -9999", false, 0, 0},
        {"ncols", false, 0, 0},
        {header + "1 2 3\n4 5", true, 1, 2},
        {header + "1 2 3\n4 - 6", true, 1, 1},
        {header + "1 2 x\n", true, 0, 2},
        {header + "1 2 3\n4 5 \x1a"
                  "6\n",
         true, 1, 2},
        {header + "1 2 3 4 5 1.#J", true, 2, 3},
        {header + "1 2 3 4 nan -", true, 1, 2},
        // A decimal comma stands only before white space or the end.
        {header + "1,5 2,25 ,5E+01\n4 5 6,", true, 2, 3},
        {header + "1,5 2,25 3\n4 1,2,3 6", true, 1, 1},
        {header + "1 2,5.2 3", true, 0, 1},
        // After six pairs, a word that is no keyword is no header line.
        {header + "extra 7\n1 2 3", true, 0, 0},
    };
    for (const auto& c : cases) {
        // A window of 7 bytes is shorter than the header line and than several of the rows, so the
        // stop is also met after refills.
        grid_read g = read_grid(c.text, 3, 2, 7);
        EXPECT_EQ(g.header_ok, c.header_ok) << c.text;
        EXPECT_EQ(g.rows.size(), c.rows_read) << c.text;
        EXPECT_EQ(g.last_count, c.last_count) << c.text;
    }
}

// An item longer than the window can't be scanned in one piece. Its value must still be that of
// the whole text, including digits, zeros and exponent parts that were seen only in passing.
TEST(read_text_grid, reads_numbers_longer_than_the_window_as_whole_ones)
{
    // 1 + 2^-53 lies half-way between two doubles: it rounds to even (1),
    // unless any digit after it is not zero, far beyond what is kept.
    const std::string midpoint = "1.00000000000000011102230246251565404236316680908203125";
    // Many of these have plain values behind their length. "0.", 400 zeros and "1e400" is 10^-401
    // * 10^400 = 0.1; 1000 ones with e-990 is about 1.11e9; the comma number with e+302 is 25 *
    // 10^-302 * 10^302 = 25. Dropping zeros without counting them would spoil such results.
    const std::string numbers[] = {
        "1" + std::string(400, '0'),
        "-0." + std::string(400, '0') + "1",
        "0." + std::string(400, '0') + "1e400",
        std::string(1000, '1') + "e-990",
        "000000" + std::string(300, '0') + "123.5e-2",
        midpoint + std::string(2000, '0'),
        midpoint + std::string(2000, '0') + "1",
        "-" + midpoint + std::string(900, '0') + "1e-3",
        std::string(500, '9') + "." + std::string(500, '9'),
        "1e" + std::string(300, '0') + "5",
        "1e-" + std::string(300, '9'),
        "1e+" + std::string(300, '9'),
        "0" + std::string(300, '0'),
        "-" + std::string(300, '0') + "." + std::string(300, '0'),
        "1,5" + std::string(300, '0'),
        "," + std::string(300, '0') + "25e+302",
        "1.#INF" + std::string(300, '0'),
        "-1.#QNAN" + std::string(300, '0'),
        "-nan(" + std::string(300, 'q') + ")",
        // Texts that fill a window of 64 exactly, their ")" its last byte.
        "-nan(" + std::string(58, 'q') + ")",
        "nan(" + std::string(59, 'q') + ")",
        // Exponents that offset a point moved beyond any fixed bound.
        "1" + std::string(150000, '0') + "e-150000",
        "0." + std::string(150000, '0') + "1e150001",
        "-" + std::string(150000, '0') + ".25e+" + std::string(150000, '0') + "2",
        "1" + std::string(150000, '0') + "e-150001",
        "0." + std::string(150000, '0') + "1e" + std::string(30, '9'),
    };
    for (const auto& number : numbers) {
        const rastex::number_scan whole = rastex::scan_number(number, true);
        // The value is a fair reference only if the scan took the text as a number.
        ASSERT_EQ(whole.outcome, rastex::number_scan::number) << number;
        // 64 is the size that two of the nan( texts fill to the last byte, with 5 + 58 + 1 and 4 +
        // 59 + 1 bytes.
        for (std::size_t capacity : {2u, 64u, 4096u}) {
            // The header gives no marker, so a first cell such as nan(...) with the 7 behind it
            // looks like a word and its number. It must be read as a cell all the same.
            grid_read g =
                read_grid("ncols 2 nrows 1 xllcorner 0 yllcorner 0 cellsize 1\n" + number + "\r\n7", 2, 1, capacity);
            ASSERT_TRUE(g.header_ok) << number;
            ASSERT_EQ(g.rows.size(), 1u) << number << " at " << capacity;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(g.rows[0][0]), std::bit_cast<std::uint64_t>(whole.value))
                << number << " at " << capacity;
            // The 7 shows that the long item was taken to its end and no further.
            EXPECT_EQ(g.rows[0][1], 7) << number;
        }
    }
    // The tie goes to the even neighbour, 1. The last check of this kind, with a 1 after 2000
    // zeros, lies just above the tie and goes to the next double, 1 + 2^-52.
    EXPECT_EQ(rastex::scan_number(midpoint + std::string(2000, '0'), true).value, 1.0);
    // These indexes count from the start of numbers, so an entry added before them shifts them.
    // Their values are worked out by hand, so that scan_number is not only compared with itself: 1
    // followed by 150000 zeros with e-150000 is 1, and -0.25 * 10^2 is -25.
    for (const auto& [number, value] :
         {std::pair{numbers[21], 1.0}, {numbers[22], 1.0}, {numbers[23], -25.0}, {numbers[24], 0.1}}) {
        EXPECT_EQ(rastex::scan_number(number, true).value, value) << number.substr(0, 20);
    }
    EXPECT_EQ(rastex::scan_number(midpoint + std::string(2000, '0') + "1", true).value, 1.0000000000000002);

    // Long numbers that are malformed, and long ones in the header.
    for (const std::string& malformed : {"1,5" + std::string(300, '0') + ".2", "nan(" + std::string(300, 'q') + "-)",
                                         "nan(" + std::string(300, 'q')}) {
        // The malformed item is the first cell, so the count is 0: the 7 behind it is not reached.
        EXPECT_EQ(
            read_grid("ncols 2 nrows 1 xllcorner 0 yllcorner 0 cellsize 1\n" + malformed + " 7", 2, 1, 2).last_count, 0)
            << malformed.substr(0, 20);
    }
    // Header numbers may outgrow the window too: zeros before 12.5 change nothing, and "1," with
    // 300 zeros is 1 written with a decimal comma.
    grid_read g = read_grid("ncols 2 nrows 1 xllcorner " + std::string(300, '0') + "12.5 yllcorner 0 cellsize 1," +
                                std::string(300, '0') + "\n1 2",
                            2, 1, 2);
    ASSERT_TRUE(g.header_ok);
    EXPECT_EQ(rastex::xllcorner(g.header), 12.5);
    EXPECT_EQ(rastex::cellsize(g.header), 1);
}

// The first bytes alone decide, without a reader. Four letters, ncol in either case, are enough
// even at the end of the bytes, while other keywords need white space right after them: "dx 1"
// passes, "dx" and "dxy 1" do not.
TEST(test_text_signature, wants_a_header_keyword_first)
{
    const std::pair<std::string, bool> cases[] = {
        {"ncols 3", true},
        {"ncol", true},
        {"NCOLS 3", true},
        {"nCoL", true},
        {"nrows 2", true},
        {"NROWS\t2", true},
        {"xllcorner 0", true},
        {"XLLCENTER 0", true},
        {"yllcorner\r\n0", true},
        {"yllcenter 0", true},
        {"cellsize 1", true},
        {"dx 1", true},
        {"DY\v1", true},
        {"NODATA_value -1", true},
        {"nodata_value\f-1", true},
        // A keyword must stand alone at the first byte.
        {"nco", false},
        {" ncols", false},
        {"mcol", false},
        {"", false},
        {"nrows", false},
        {"dx", false},
        {"dxy 1", false},
        {" nrows 2", false},
        {"nodata_values 1", false},
        {"nodata 1", false},
        {"dx\x1a 1", false},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(rastex::test_text_signature(bytes), expected) << bytes;
    }
}

} // namespace
