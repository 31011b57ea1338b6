// Conversions on several threads give exactly what one thread gives: grids
// large enough to span many batches of rows and chunks of text, cut short
// or broken at and around their edges, and outputs that fail. Every run of
// the tool here is made with one thread and with 2, 3 and 8 (the harness
// compares them, RASTEX_TEST_THREADS), and the one-thread result is
// checked against what the grid holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "grid_fixtures.h"

namespace {

using rastex_test::binary_grid;
using rastex_test::scratch_dir;

// Compares every run of the tool in the test with 2, 3 and 8 threads
// against one, unless the suite itself was given counts to compare.
class cli_threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("RASTEX_TEST_THREADS") == nullptr) {
            setenv("RASTEX_TEST_THREADS", "2 3 8", 1);
            set_here = true;
        }
    }
    void TearDown() override
    {
        if (set_here) {
            unsetenv("RASTEX_TEST_THREADS");
        }
    }
    bool set_here = false;
};

std::string short_row_message(const char* name, long row, long values)
{
    return std::string("error reading from ") + name + " in row " + std::to_string(row) + " (" +
           std::to_string(values) + " values read)\r\n";
}

// Values of every kind a row holds: fractions, integers, negatives, -0,
// large and small magnitudes.
std::vector<double> mixed_values(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto pick = random() % 8;
        const double u = static_cast<double>(random() % 2000001) / 1000.0 - 1000.0;
        values[i] = pick == 0 ? -0.0 : pick == 1 ? std::round(u) : pick == 2 ? u * 1e30 : pick == 3 ? u * 1e-30 : u;
    }
    return values;
}

// 700 columns (batches of 256, 256 and 188) by 200 rows: a few hundred
// thousand values, several batches of rows for the threads.
constexpr long wide_columns = 700;
constexpr long wide_rows = 200;

TEST_F(cli_threads, binary_grids_cut_short_at_and_around_every_batch_of_rows)
{
    const std::vector<double> cells = mixed_values(wide_columns * wide_rows, 1);
    for (int width : {4, 8}) {
        const std::vector<double> header = {wide_columns, wide_rows, 0, 0, 1, -9999};
        const std::string grid = width == 4 ? binary_grid<float>(header, cells) : binary_grid<double>(header, cells);
        const std::size_t header_bytes = 12 * static_cast<std::size_t>(width);
        std::string whole;
        {
            scratch_dir dir;
            dir.write("whole", grid);
            const auto r = dir.run({"whole", "whole.asc", "7"});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, std::string(wide_rows, '.') + "\r\n");
            whole = dir.read("whole.asc");
        }
        // Cut around the first rows, the last and the edges of the jobs
        // of 16 Ki values that the grid is read in (inside rows here),
        // inside rows and inside a value.
        std::vector<long> cuts;
        for (long row : {1L, 2L, 200L}) {
            for (long extra : {-1L, 0L, 1L, 256L}) {
                cuts.push_back((row - 1) * wide_columns + extra);
            }
        }
        for (long job : {1L, 2L, 5L, 8L}) {
            for (long extra : {-1L, 0L, 1L}) {
                cuts.push_back(job * 16384 + extra);
            }
        }
        for (long values : cuts) {
            for (int byte : {0, 1}) {
                if (values < 0) {
                    continue;
                }
                const std::size_t length = header_bytes + static_cast<std::size_t>(values) * width + byte;
                scratch_dir dir;
                dir.write("cut", grid.substr(0, length));
                const auto r = dir.run({"cut", "cut.asc", "7"});
                const long whole_rows = values / wide_columns;
                EXPECT_EQ(r.status, 5) << width << " " << values;
                EXPECT_EQ(r.out, std::string(static_cast<std::size_t>(whole_rows), '.') +
                                     short_row_message("cut", whole_rows + 1, values % wide_columns))
                    << width << " " << values;
                // The rows before are written whole.
                std::size_t end = 0;
                for (long k = 0; k < 6 + whole_rows; ++k) {
                    end = whole.find('\n', end) + 1;
                }
                EXPECT_EQ(dir.read("cut.asc"), whole.substr(0, end)) << width << " " << values;
            }
        }
    }
}

// The text of a grid whose every value is its index in the grid, as
// integers are written at 9 digits: built here, not by the tool.
std::string index_grid_text(long columns, long rows, long whole_rows)
{
    std::string text = "ncols\t" + std::to_string(columns) + "\r\nnrows\t" + std::to_string(rows) +
                       "\r\nxllcorner\t0.000000\r\nyllcorner\t0.000000\r\ncellsize\t1.000000\r\n"
                       "nodata_value\t-9999.000000\r\n";
    for (long r = 0; r < whole_rows; ++r) {
        for (long c = 0; c < columns; ++c) {
            text += std::to_string(r * columns + c);
            text += c + 1 < columns ? "\t" : "\r\n";
        }
    }
    return text;
}

// Where two texts first differ, npos where they do not: megabytes of
// text are not shown whole.
std::size_t first_difference(const std::string& a, const std::string& b)
{
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return at.first == a.end() && at.second == b.end() ? std::string::npos
                                                       : static_cast<std::size_t>(at.first - a.begin());
}

// Megabytes of text, so that the writer waits for more many times before
// each write, and goes on from where it looked: rows of three batches
// and a few values, many to a job, and rows that span jobs of 16 Ki
// values; whole, and cut just past the edge of a job in the middle, in a
// row begun in a job before, whose rows before it the writer has seen.
TEST_F(cli_threads, megabytes_of_rows_are_written_as_the_grid_holds_them)
{
    struct shape {
        long columns;
        long rows;
    };
    for (const shape g : {shape{771, 2000}, shape{40000, 30}}) {
        std::vector<double> cells(static_cast<std::size_t>(g.columns * g.rows));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i] = static_cast<double>(i);
        }
        const std::string grid = binary_grid<double>({double(g.columns), double(g.rows), 0, 0, 1, -9999}, cells);
        scratch_dir dir;
        dir.write("in", grid);
        auto r = dir.run({"in", "out.asc", "9"});
        EXPECT_EQ(r.status, 0) << g.columns;
        EXPECT_EQ(r.out, std::string(static_cast<std::size_t>(g.rows), '.') + "\r\n") << g.columns;
        EXPECT_EQ(first_difference(dir.read("out.asc"), index_grid_text(g.columns, g.rows, g.rows)), std::string::npos)
            << g.columns;

        const long values = 16384 * (g.columns * g.rows / 16384 / 2) + 5;
        dir.write("cut", grid.substr(0, 96 + static_cast<std::size_t>(values) * 8));
        r = dir.run({"cut", "cut.asc", "9"});
        const long whole_rows = values / g.columns;
        EXPECT_EQ(r.status, 5) << g.columns;
        EXPECT_EQ(r.out, std::string(static_cast<std::size_t>(whole_rows), '.') +
                             short_row_message("cut", whole_rows + 1, values % g.columns))
            << g.columns;
        EXPECT_EQ(first_difference(dir.read("cut.asc"), index_grid_text(g.columns, g.rows, whole_rows)),
                  std::string::npos)
            << g.columns;
    }
}

TEST_F(cli_threads, a_full_disk_and_standard_output_as_one_thread_has_them)
{
    const std::vector<double> cells = mixed_values(wide_columns * wide_rows, 2);
    scratch_dir dir;
    dir.write("in", binary_grid<double>({wide_columns, wide_rows, 0, 0, 1, -9999}, cells));
    for (const char* precision : {"1", "6", "17", "40"}) {
        // The first flush fails: its row, told by the dots before the
        // message, is where one thread's buffer first fills.
        auto r = dir.run({"in", "/dev/full", precision});
        EXPECT_EQ(r.status, 6);
        EXPECT_NE(r.out.find("error writing output grid /dev/full\r\n"), std::string::npos);
        r = dir.run({"in", "-", precision});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, 7), "ncols\t7");
    }
}

TEST_F(cli_threads, a_disk_that_fills_midway_stops_after_the_same_row_with_the_same_bytes)
{
    const std::vector<double> cells = mixed_values(wide_columns * wide_rows, 5);
    scratch_dir dir;
    dir.write("in", binary_grid<double>({wide_columns, wide_rows, 0, 0, 1, -9999}, cells));
    auto r = dir.run({"in", "whole.asc", "17"});
    ASSERT_EQ(r.status, 0);
    const std::string whole = dir.read("whole.asc");
    // Room for the header and some rows, ending in and around the first
    // flushes of the 1 MiB buffer, and for all but the last byte.
    for (std::size_t room : {std::size_t{70000}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                             (std::size_t{1} << 20) + 30000, whole.size() - 1}) {
        rastex_test::run_options options;
        options.file_size_limit = room;
        r = dir.run_with({"in", "out.asc", "17"}, options);
        EXPECT_EQ(r.status, 6) << room;
        // The rows before the failing flush, as dots, then the message;
        // every byte up to the limit arrived.
        const std::size_t dots = r.out.find_first_not_of('.');
        EXPECT_EQ(r.out.substr(dots), "error writing output grid out.asc\r\n") << room;
        EXPECT_EQ(dots == static_cast<std::size_t>(wide_rows), room == whole.size() - 1) << room;
        EXPECT_EQ(dir.read("out.asc"), whole.substr(0, room)) << room;
    }
}

TEST_F(cli_threads, a_full_disk_fails_at_the_flush_one_thread_makes_after_its_header)
{
    // One column of 8-byte rows ("1.2345" and CR LF at precision 5): the
    // header's bytes decide which row the first flush comes before, and
    // every count must count them as one thread's buffer does.
    constexpr long rows = 300000;
    scratch_dir dir;
    dir.write("in", binary_grid<double>({1, rows, 0, 0, 1, -9999}, std::vector<double>(rows, 1.2345)));
    ASSERT_EQ(dir.run({"in", "whole.asc", "5"}).status, 0);
    const std::string whole = dir.read("whole.asc");
    const std::size_t header = whole.find("1.2345");
    for (std::size_t room : {std::size_t{500000}, std::size_t{1} << 20, std::size_t{2} << 20}) {
        // The row one thread fails in: its 1 MiB buffer flushes before any
        // batch (a row here) finds less room than 256 values of up to 320
        // characters and a tab, and the line end, would take; the flush
        // that passes the limit fails the row it was made for.
        constexpr std::size_t buffer = std::size_t{1} << 20;
        constexpr std::size_t batch_room = 256 * 321 + 2;
        std::size_t used = header;
        std::size_t flushed = 0;
        long failing_row = rows + 1; // no flush fails: closing does
        for (long row = 1; row <= rows && failing_row > rows; ++row) {
            if (buffer - used < batch_room) {
                flushed += used;
                used = 0;
                failing_row = flushed > room ? row : failing_row;
            }
            used += 8;
        }
        rastex_test::run_options options;
        options.file_size_limit = room;
        const auto r = dir.run_with({"in", "out.asc", "5"}, options);
        EXPECT_EQ(r.status, 6) << room;
        const std::size_t dots = r.out.find_first_not_of('.');
        EXPECT_EQ(dots, static_cast<std::size_t>(std::min(failing_row - 1, rows))) << room;
        EXPECT_EQ(r.out.substr(dots), "error writing output grid out.asc\r\n") << room;
        // Every byte up to the limit arrived.
        EXPECT_EQ(dir.read("out.asc"), whole.substr(0, room)) << room;
    }
}

// A text grid of 500 columns by 600 rows of numbers in many forms, some
// 20 bytes long, several MiB in all: several windows of the reader.
constexpr long text_columns = 500;
constexpr long text_rows = 600;

std::vector<std::string> text_cells(unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<std::string> cells(text_columns * text_rows);
    for (auto& cell : cells) {
        const auto pick = random() % 6;
        const auto digits = std::to_string(random() % 1000000000);
        // Built by appending: GCC 12 warns falsely on chains of + here.
        cell.clear();
        switch (pick) {
        case 0: cell.append(digits); break;
        case 1: cell.append("-").append(digits, 0, 3).append(".").append(digits); break;
        case 2: cell.append("0,").append(digits); break;
        case 3: cell.append(digits).append("e-7"); break;
        case 4: cell.append("12345678901234567.").append(digits); break;
        default: cell.append("-0");
        }
    }
    return cells;
}

std::string text_grid(const std::vector<std::string>& cells, const std::string& line_end, const char* marker)
{
    std::string grid = "ncols " + std::to_string(text_columns) + line_end + "nrows " + std::to_string(text_rows) +
                       line_end + "xllcorner 0" + line_end + "yllcorner 0" + line_end + "cellsize 1" + line_end +
                       "nodata_value " + marker + line_end;
    for (long row = 0; row < text_rows; ++row) {
        for (long column = 0; column < text_columns; ++column) {
            grid += cells[static_cast<std::size_t>(row * text_columns + column)];
            grid += column + 1 < text_columns ? " " : line_end;
        }
    }
    return grid;
}

TEST_F(cli_threads, text_grids_cut_short_or_broken_around_the_edges_of_their_chunks)
{
    const std::vector<std::string> cells = text_cells(3);
    for (const char* line_end : {"\n", "\r\n"}) {
        const std::string grid = text_grid(cells, line_end, "0");
        {
            scratch_dir dir;
            dir.write("whole.asc", grid);
            const auto r = dir.run({"whole.asc", "whole.out", "9"});
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.out, std::string(text_rows, '.') + "\r\n");
        }
        // Cut, broken and given a comma around each MiB of the input,
        // where the reader's window ends, and where the first window's
        // parts of 64 KiB from the first cell end, at the white space after.
        std::vector<std::size_t> edges;
        for (std::size_t mib = 1; mib << 20 < grid.size(); ++mib) {
            for (long offset : {-1L, 0L, 1L, 17L}) {
                edges.push_back((mib << 20) + static_cast<std::size_t>(offset));
            }
        }
        const std::size_t first_cell = grid.find('\n', grid.find("nodata_value")) + 1;
        for (std::size_t part : {1, 2, 5}) {
            const std::size_t edge = grid.find_first_of(" \t\r\n", first_cell + (part << 16) - 1) + 1;
            for (std::size_t at : {edge - 2, edge - 1, edge, edge + 1}) {
                edges.push_back(at);
            }
        }
        for (std::size_t at : edges) {
            scratch_dir dir;
            dir.write("in.asc", grid.substr(0, at));
            auto r = dir.run({"in.asc", "out.asc", "9"});
            EXPECT_EQ(r.status, 5) << at;
            std::string broken = grid;
            broken[at] = 'x';
            dir.write("in.asc", broken);
            r = dir.run({"in.asc", "out.asc", "9"});
            EXPECT_EQ(r.status, 5) << at;
            // A comma may make a number, or break one.
            dir.write("in.asc", grid.substr(0, at) + "," + grid.substr(at));
            dir.run({"in.asc", "out.asc", "9"});
        }
    }
}

TEST_F(cli_threads, an_item_longer_than_the_window_among_ordinary_cells)
{
    std::vector<std::string> cells = text_cells(4);
    const std::string zeros(1100000, '0');
    cells[1234] = "1" + zeros + "e-1100000";
    cells[250000] = "0." + zeros + "25e1100000";
    scratch_dir dir;
    dir.write("in.asc", text_grid(cells, "\n", "-9999"));
    auto r = dir.run({"in.asc", "out.asc", "6"});
    EXPECT_EQ(r.status, 0);
    const std::string out = dir.read("out.asc");
    EXPECT_NE(out.find("\t1\t"), std::string::npos);
    EXPECT_NE(out.find("\n0.25\t"), std::string::npos);
    // Broken, it ends the run in its row: the number ends at the x.
    cells[250000] = "0." + zeros + "x";
    dir.write("bad.asc", text_grid(cells, "\n", "-9999"));
    r = dir.run({"bad.asc", "bad.out", "6"});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.out.find(short_row_message("bad.asc", 501, 1)), std::string::npos);
}

TEST(cli_thread_setting, a_value_that_is_no_whole_number_from_one_is_refused_before_any_output)
{
    scratch_dir dir;
    dir.write("in", binary_grid<float>({2, 1, 0, 0, 1, -9999}, {1, 2}));
    for (const char* value : {"0", "-1", "abc", "1.5", " 2", "2 ", "+2", "0x10"}) {
        setenv("RASTEX_THREADS", value, 1);
        const auto r = dir.run({"in", "out"});
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(r.out,
                  std::string("invalid RASTEX_THREADS value \"") + value + "\" (a whole number from 1 is needed)\r\n");
        EXPECT_FALSE(dir.exists("out")) << value;
    }
    // Empty is not given; large counts are taken.
    for (const char* value : {"", "1", "007", "100000", "99999999999999999999"}) {
        setenv("RASTEX_THREADS", value, 1);
        const auto r = dir.run({"in", "out"});
        EXPECT_EQ(r.status, 0) << value;
        EXPECT_EQ(dir.read("out").substr(dir.read("out").rfind("\r\n1")), "\r\n1\t2\r\n") << value;
    }
    unsetenv("RASTEX_THREADS");
}

TEST_F(cli_threads, a_limit_on_the_address_space_converts_at_every_count_where_one_thread_does)
{
    if (!rastex_test::limits_address_space()) {
        GTEST_SKIP() << "the address space of an emulated or sanitized tool is not limited";
    }
    // Each thread's stack alone is 8 MiB of address space: from the least
    // limit under which one thread converts, every count must convert too,
    // as one thread does, and 64 threads as well.
    const char* const asked = std::getenv("RASTEX_TEST_THREADS");
    const std::string counts_before = asked != nullptr ? asked : "";
    setenv("RASTEX_TEST_THREADS", "2 3 8 64", 1);
    const std::vector<double> cells = mixed_values(std::size_t{40000} * 25, 6);
    scratch_dir dir;
    dir.write("in", binary_grid<float>({40000, 25, 0, 0, 1, -9999}, cells));
    setenv("RASTEX_THREADS", "1", 1);
    ASSERT_EQ(dir.run({"in", "in.asc", "9"}).status, 0);
    for (const char* input : {"in", "in.asc"}) {
        rastex_test::run_options options;
        setenv("RASTEX_THREADS", "1", 1);
        std::size_t least = 4;
        for (; least < 256; ++least) {
            options.address_space_mb = least;
            if (dir.run_with({input, "out.asc", "9"}, options).status == 0) {
                break;
            }
        }
        unsetenv("RASTEX_THREADS");
        ASSERT_LT(least, 256u) << input;
        for (std::size_t mb : {least, least + 1, least + 3, least + 9, least + 40, std::size_t{4096}}) {
            options.address_space_mb = mb;
            const auto r = dir.run_with({input, "out.asc", "9"}, options);
            EXPECT_EQ(r.status, 0) << input << " " << mb;
        }
    }
    setenv("RASTEX_TEST_THREADS", counts_before.c_str(), 1);
}

} // namespace
