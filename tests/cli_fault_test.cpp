// End-to-end tests of the tool against broken inputs and failing outputs:
// every truncation of a small grid of each kind, extreme header values,
// and outputs that cannot be written. Each must end with its documented
// message and status, never with a signal, in bounded time and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "cli_harness.h"
#include "grid_fixtures.h"

namespace {

using rastex_test::binary_grid;
using rastex_test::scratch_dir;

// Columns, rows, corner, cell size and marker, then six more values that a binary grid carries but
// that never show in the expected output.
const std::vector<double> header_3x2 = {3, 2, 10, 20, 5, -9999, 7, 8, 9, 10, 11, 12};
const std::vector<double> cells_3x2 = {1.5, -9999, 3, 4, 5, 6.25};
// Both the header expected from a binary grid and the input of the text test, so it must stay in
// the form the tool writes. The same holds for the row lines.
const std::string header_lines =
    "ncols\t3\r\nnrows\t2\r\nxllcorner\t10.000000\r\nyllcorner\t20.000000\r\n"
    "cellsize\t5.000000\r\nnodata_value\t-9999.000000\r\n";
const std::string row_lines[] = {"1.5\t-9999\t3\r\n", "4\t5\t6.25\r\n"};
const std::string unrecognised = "could not recognise file format (ascii, single or double) for in\r\n";
const std::string short_header = "error reading fiel header from in\r\n";

// One dot stands for each row finished before the failing one, which counts from 1. Row 2 with 1
// value gives a single dot, then the message; the first "in" of the message is the file's name.
std::string short_row(int row, int values)
{
    std::ostringstream s;
    s << std::string(static_cast<std::size_t>(row - 1), '.') << "error reading from in in row " << row << " (" << values
      << " values read)\r\n";
    return s.str();
}

struct outcome {
    int status;
    std::string out;
    // Whether the output file exists after the run. Its text is compared only then, and it may
    // exist and be empty.
    bool has_output;
    std::string output;
};

// What a binary grid of the given value width cut to `length` bytes gives.
outcome binary_prefix_outcome(std::size_t width, std::size_t length)
{
    const std::size_t header = 12 * width;
    // Too short for the marker of its own width (and no other test passes).
    if (length < 6 * width) {
        return {98, unrecognised, false, ""};
    }
    // The kind of grid is known by now and the output has been created, so an empty file is left
    // behind, unlike in the case above.
    if (length < header) {
        return {1, short_header, true, ""};
    }
    // The division drops a value cut in its middle. A 4-byte grid cut to 66 bytes has (66 - 48) /
    // 4 = 4 whole values: one full row, then a failure in row 2 after 1 value.
    const std::size_t values = (length - header) / width;
    const int rows = static_cast<int>(values / 3);
    std::string output = header_lines;
    for (int r = 0; r < rows && r < 2; ++r) {
        output += row_lines[r];
    }
    if (rows >= 2) {
        return {0, "..\r\n", true, output};
    }
    return {5, short_row(rows + 1, static_cast<int>(values % 3)), true, output};
}

TEST(cli_faults, every_truncation_of_a_binary_grid)
{
    for (std::size_t width : {4u, 8u}) {
        const std::string grid =
            width == 4 ? binary_grid<float>(header_3x2, cells_3x2) : binary_grid<double>(header_3x2, cells_3x2);
        // The last length is the whole grid, so the successful run is checked as well.
        for (std::size_t length = 0; length <= grid.size(); ++length) {
            // A new directory for each length, so that an output left by an earlier run cannot
            // pass for this one's.
            scratch_dir dir;
            dir.write("in", grid.substr(0, length));
            auto r = dir.run({"in", "out"});
            const outcome expected = binary_prefix_outcome(width, length);
            ASSERT_EQ(r.signal, 0) << width << "-byte grid cut to " << length;
            EXPECT_EQ(r.status, expected.status) << width << "-byte grid cut to " << length;
            EXPECT_EQ(r.out, expected.out) << width << "-byte grid cut to " << length;
            // Stops the test on a mismatch, because the output is read next and has to be there.
            ASSERT_EQ(dir.exists("out"), expected.has_output) << width << "-byte grid cut to " << length;
            if (expected.has_output) {
                EXPECT_EQ(dir.read("out"), expected.output) << width << "-byte grid cut to " << length;
            }
        }
    }
}

TEST(cli_faults, every_truncation_of_a_text_grid)
{
    const std::string grid = header_lines + row_lines[0] + row_lines[1];
    for (std::size_t length = 0; length <= grid.size(); ++length) {
        const std::string cut = grid.substr(0, length);
        // Items fully inside the cut, and whether the last one was cut short.
        std::istringstream words(cut);
        std::vector<std::string> items;
        for (std::string w; words >> w;) {
            items.push_back(w);
        }
        // One digit is enough, since a cut number such as "6." still reads as one. A lone "-",
        // left by a cut just inside -9999, does not.
        auto is_number = [](const std::string& w) { return w.find_first_of("0123456789") != std::string::npos; };
        // A header may stop after cellsize: the marker is then -9999, as
        // this grid's is anyway.
        bool header_ok = items.size() >= 12 || items.size() == 10;
        // Names and values alternate, so the values are the odd items. A cut just after the minus
        // of the marker leaves 12 items, but item 11 has no digit and the header fails.
        for (std::size_t k = 1; header_ok && k < 12 && k < items.size(); k += 2) {
            header_ok = is_number(items[k]);
        }
        std::size_t values = 0;
        // Counts cells up to the first that is no number. After "1.5" and a lone "-" that is 1, so
        // the tool must report row 1 with 1 value read.
        while (header_ok && 12 + values < items.size() && is_number(items[12 + values])) {
            ++values;
        }

        scratch_dir dir;
        dir.write("in", cut);
        auto r = dir.run({"in", "out"});
        const std::string at = "text grid cut to " + std::to_string(length);
        ASSERT_EQ(r.signal, 0) << at;
        // Fewer than four bytes are not taken for any format and leave no output. From four on,
        // the text counts as a grid and fails later, in its header.
        if (length < 4) {
            EXPECT_EQ(r.status, 98) << at;
            EXPECT_EQ(r.out, unrecognised) << at;
            EXPECT_FALSE(dir.exists("out")) << at;
            continue;
        }
        const std::string output = dir.read("out");
        if (!header_ok) {
            EXPECT_EQ(r.status, 1) << at;
            EXPECT_EQ(r.out, short_header) << at;
            EXPECT_EQ(output, "") << at;
            continue;
        }
        // A cut inside a number still leaves a number, shortened; what lies
        // wholly before the cut must come out unchanged.
        const bool last_item_cut = cut.find_last_of(" \t\r\n") != cut.size() - 1;
        const std::size_t whole_items = items.size() - (last_item_cut ? 1 : 0);
        std::string intact = whole_items >= 12 ? header_lines : "";
        // Row k is expected only when all its items are whole, which takes 15 items for the first
        // row and 18 for the second.
        for (std::size_t k = 0; k < 2 && 12 + 3 * (k + 1) <= whole_items; ++k) {
            intact += row_lines[k];
        }
        // Compares the start of the output only, because a row with a shortened number has no
        // fixed text here. An output shorter than the intact part still fails.
        EXPECT_EQ(output.substr(0, intact.size()), intact) << at;
        // A shortened last number counts as read, so a grid cut after the "6" of 6.25 succeeds,
        // though its second row is not among the intact ones.
        if (values >= 6) {
            EXPECT_EQ(r.status, 0) << at;
            EXPECT_EQ(r.out, "..\r\n") << at;
        } else {
            EXPECT_EQ(r.status, 5) << at;
            EXPECT_EQ(r.out, short_row(static_cast<int>(values / 3) + 1, static_cast<int>(values % 3))) << at;
        }
    }
}

struct extreme_case {
    const char* name;
    double ncols;
    double nrows;
    int status;
    std::string out;
};

std::string as_text(double v)
{
    // A stream would write "inf"; a number too large for a double is used instead, so that the
    // text grid holds digits.
    if (std::isinf(v)) {
        return v > 0 ? "1e999" : "-1e999";
    }
    std::ostringstream s;
    // 17 digits bring any double back exactly. The default of 6 would turn 2147483520 into
    // 2.14748e+09, another count.
    s.precision(17);
    s << v;
    return s.str();
}

TEST(cli_faults, extreme_header_counts_end_as_documented)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::string bad_columns = "invalid number of columns in in\r\n";
    const std::string bad_rows = "invalid number of rows in in\r\n";
    // The expectations hold for all three kinds of grid. Row counts below 1, and NaN, end as an
    // empty grid with status 0, while such columns are refused except for 0.5. 2147483520 is 2^31
    // - 128, the largest 4-byte float below 2^31, so it is the same count in each kind.
    const extreme_case cases[] = {
        {"NaN columns", nan, 2, 1, bad_columns},
        {"infinite columns", inf, 2, 1, bad_columns},
        {"minus infinite columns", -inf, 2, 1, bad_columns},
        {"1e300 columns", 1e300, 2, 1, bad_columns},
        {"-1 columns", -1, 2, 1, bad_columns},
        {"half a column", 0.5, 2, 0, "..\r\n"},
        {"2^31 columns", 2147483648.0, 2, 1, bad_columns},
        {"just under 2^31 columns", 2147483520.0, 2, 5, "error reading from in in row 1 (6 values read)\r\n"},
        {"NaN rows", 3, nan, 0, "\r\n"},
        {"infinite rows", 3, inf, 1, bad_rows},
        {"minus infinite rows", 3, -inf, 0, "\r\n"},
        {"1e300 rows", 3, 1e300, 1, bad_rows},
        {"-1 rows", 3, -1, 0, "\r\n"},
        {"half a row", 3, 0.5, 0, "\r\n"},
        {"2^31 rows", 3, 2147483648.0, 1, bad_rows},
        {"just under 2^31 rows", 3, 2147483520.0, 5, "..error reading from in in row 3 (0 values read)\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<double> header = header_3x2;
        header[0] = c.ncols;
        header[1] = c.nrows;
        std::string text = "ncols " + as_text(c.ncols) + "\nnrows " + as_text(c.nrows) +
                           "\nxllcorner 10\nyllcorner 20\ncellsize 5\nnodata_value -9999\n1.5 -9999 3 4 5 6.25\n";
        const std::pair<const char*, std::string> inputs[] = {
            {"single", binary_grid<float>(header, cells_3x2)},
            {"double", binary_grid<double>(header, cells_3x2)},
            {"text", text},
        };
        for (const auto& [kind, bytes] : inputs) {
            // NaN cannot be written in a text grid.
            if (std::string(kind) == "text" && std::isnan(c.ncols + c.nrows)) {
                continue;
            }
            // 1e300 is infinite as a 4-byte value, which changes nothing here.
            scratch_dir dir;
            dir.write("in", bytes);
            auto r = dir.run({"in", "out"});
            ASSERT_EQ(r.signal, 0) << c.name << ", " << kind;
            EXPECT_EQ(r.status, c.status) << c.name << ", " << kind;
            EXPECT_EQ(r.out, c.out) << c.name << ", " << kind;
            // A header may claim nearly 2^31 columns over just six cells, so the run must not take
            // memory in proportion to the claim.
            EXPECT_TRUE(rastex_test::memory_bounded(r)) << c.name << ", " << kind;
        }
    }
}

TEST(cli_faults, outputs_that_cannot_be_written)
{
    scratch_dir dir;
    dir.write("in", binary_grid<float>(header_3x2, cells_3x2));
    // The input is a good grid, so each failure comes from the output: a directory cannot be
    // opened for writing, nor a file in a directory that does not exist.
    std::filesystem::create_directory(dir.path() / "folder");
    // Nothing on standard input to answer the prompt with.
    for (const char* name : {"folder", "missing/out", ""}) {
        auto r = dir.run({"in", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out,
                  std::string("error opening output grid ") + name + " \r\r\nplease enter new output file name: ")
            << name;
    }
    // This Linux device opens normally but fails every write for lack of space. Both rows' dots
    // therefore come before the message, and the status differs from that of a failed open.
    auto r = dir.run({"in", "/dev/full"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "..error writing output grid /dev/full\r\n");
}

} // namespace
