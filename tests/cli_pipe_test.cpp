// End-to-end tests of grids that arrive through pipes and other streams
// that cannot go back, and of grids written to standard output: the same
// bytes, messages and status as the same grid by name, and memory bounded
// by the row however long a single item is.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "cli_harness.h"
#include "grid_fixtures.h"

namespace {

using rastex_test::binary_grid;
using rastex_test::scratch_dir;

// Every occurrence of `from` in text replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

void put(std::FILE* out, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// The grid inputs of every kind, and the failures each can meet.
std::vector<std::pair<const char*, std::string>> input_kinds()
{
    const std::vector<double> header = {3, 2, 10, 20, 5, -9999, 7, 8, 9, 10, 11, 12};
    const std::vector<double> cells = {1.5, -9999, 3, 4, 5, 6.25};
    const std::string single = binary_grid<float>(header, cells);
    return {
        {"single", single},
        {"double", binary_grid<double>(header, cells)},
        {"text grid placed by centres", "ncols 2\nnrows 1\nxllcenter 0.5\nyllcenter 0.5\ncellsize 1\n1 2\n"},
        {"text grid of keywords in capitals",
         "NROWS 1\r\nNCOLS 2\r\nXLLCORNER 0\r\nYLLCORNER 0\r\nDX 1\r\nDY 2\r\n3 4\r\n"},
        {"unrecognised", "just some words, and more words than the detection reads ahead of the readers\n"},
        {"shorter than any header", "ncols"},
        {"empty", ""},
        {"single that ends early", single.substr(0, single.size() - 5)},
        {"single that ends inside its header", single.substr(0, 30)},
        {"text grid that ends early", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3"},
    };
}

// What a run by name printed, as a run whose grid goes to standard output
// says it on standard error: the same messages, without the dots and the
// line break that ends them.
std::string messages_of(const std::string& printed)
{
    const std::string said = printed.substr(std::min(printed.find_first_not_of('.'), printed.size()));
    return said == "\r\n" ? "" : said;
}

// Names of standard input: "-" on every system, /dev/stdin where there is one.
std::vector<std::string> standard_input_names()
{
    if (rastex_test::runs_windows_build()) {
        return {"-"};
    }
    return {"-", "/dev/stdin"};
}

TEST(cli_pipes, each_input_kind_converts_through_a_pipe_as_by_name)
{
    for (const auto& [what, bytes] : input_kinds()) {
        scratch_dir dir;
        dir.write("in.grid", bytes);
        const auto by_name = dir.run({"in.grid", "out.asc"});
        const bool written = dir.exists("out.asc");
        const std::string output = written ? dir.read("out.asc") : "";
        for (const std::string& name : standard_input_names()) {
            std::filesystem::remove(dir.path() / "out.asc");
            // An init-capture, as clang 14 captures no structured binding.
            const auto piped = dir.run_piped({name, "out.asc"}, [&grid = bytes](std::FILE* out) { put(out, grid); });
            EXPECT_EQ(piped.status, by_name.status) << what << " as " << name;
            EXPECT_EQ(piped.out, replaced(by_name.out, "in.grid", name)) << what << " as " << name;
            ASSERT_EQ(dir.exists("out.asc"), written) << what << " as " << name;
            if (written) {
                EXPECT_EQ(dir.read("out.asc"), output) << what << " as " << name;
            }
        }
    }
}

TEST(cli_pipes, grids_go_to_standard_output_alone)
{
    struct spelling {
        const char* input;
        const char* output;
        bool stdin_pipe;  // the grid comes through standard input
        bool stdout_pipe; // standard output is a pipe, else a file
        bool posix;       // names only POSIX systems have
    };
    const spelling spellings[] = {
        {"in.grid", "-", false, true, false},
        {"-", "-", true, true, false},
        {"in.grid", "/dev/stdout", false, true, true},
        // Opened again by name, a file that standard output writes would
        // be written from its start a second time.
        {"/dev/stdin", "/dev/stdout", true, false, true},
    };
    for (const auto& [what, bytes] : input_kinds()) {
        scratch_dir dir;
        dir.write("in.grid", bytes);
        const auto by_name = dir.run({"in.grid", "out.asc"});
        const std::string output = dir.exists("out.asc") ? dir.read("out.asc") : "";
        for (const spelling& s : spellings) {
            if (s.posix && rastex_test::runs_windows_build()) {
                continue;
            }
            rastex_test::run_options options;
            if (s.stdin_pipe) {
                options.produce = [&grid = bytes](std::FILE* out) { put(out, grid); };
            }
            options.stdout_pipe = s.stdout_pipe;
            const auto r = dir.run_with({s.input, s.output}, options);
            const std::string at = std::string(what) + ", " + s.input + " to " + s.output;
            EXPECT_EQ(r.status, by_name.status) << at;
            EXPECT_EQ(r.out, output) << at;
            EXPECT_EQ(r.err, replaced(messages_of(by_name.out), "in.grid", s.input)) << at;
        }
    }
}

TEST(cli_pipes, output_that_is_the_input_is_refused_at_once)
{
    if (rastex_test::runs_windows_build()) {
        GTEST_SKIP() << "no FIFOs or /dev/fd names on Windows";
    }
    scratch_dir dir;
    const std::string fifo = (dir.path() / "grid.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("grid.fifo", dir.path() / "link.fifo");
    const std::string grid = binary_grid<double>({2, 1, 0, 0, 1, -9999}, {0.5, -9999});
    const std::function<void(std::FILE*)> into_fifo = [&](std::FILE*) {
        if (std::FILE* out = std::fopen(fifo.c_str(), "wb")) {
            put(out, grid);
            std::fclose(out);
        }
    };
    const std::function<void(std::FILE*)> into_stdin = [&](std::FILE* out) { put(out, grid); };
    const struct {
        const char* input;
        const char* output;
        const std::function<void(std::FILE*)>& produce;
    } cases[] = {
        {"grid.fifo", "grid.fifo", into_fifo},    {"grid.fifo", "link.fifo", into_fifo},
        {"/dev/stdin", "/dev/stdin", into_stdin}, {"-", "/dev/stdin", into_stdin},
        {"/dev/fd/0", "/dev/stdin", into_stdin},  {"-", "/dev/fd/0", into_stdin},
    };
    for (const auto& c : cases) {
        const auto r = dir.run_piped({c.input, c.output}, c.produce);
        EXPECT_EQ(r.signal, 0) << c.input << " to " << c.output;
        EXPECT_EQ(r.status, 1) << c.input << " to " << c.output;
        EXPECT_EQ(r.out,
                  std::string("error opening output grid ") + c.output + " \r\r\nplease enter new output file name: ")
            << c.input << " to " << c.output;
    }
}

TEST(cli_pipes, named_pipes_serve_as_files)
{
    if (rastex_test::runs_windows_build()) {
        GTEST_SKIP() << "no named pipes of this kind on Windows";
    }
    scratch_dir dir;
    const std::string fifo = (dir.path() / "grid.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string grid = binary_grid<double>({2, 1, 0, 0, 1, -9999}, {0.5, -9999});
    const auto r = dir.run_piped({"grid.fifo", "out.asc"}, [&](std::FILE*) {
        if (std::FILE* out = std::fopen(fifo.c_str(), "wb")) {
            put(out, grid);
            std::fclose(out);
        }
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, ".\r\n");
    EXPECT_EQ(dir.read("out.asc"),
              "ncols\t2\r\nnrows\t1\r\nxllcorner\t0.000000\r\nyllcorner\t0.000000\r\n"
              "cellsize\t1.000000\r\nnodata_value\t-9999.000000\r\n0.5\t-9999\r\n");
}

TEST(cli_pipes, the_prompt_takes_no_name_from_the_grid_itself)
{
    // Were the prompt to read standard input, it would take the grid's
    // first line as the name of the output.
    scratch_dir dir;
    for (const std::string& name : standard_input_names()) {
        const auto r = dir.run_piped({name, "nodir/out.asc"}, [](std::FILE* out) {
            put(out, "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n5\n");
        });
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "error opening output grid nodir/out.asc \r\r\nplease enter new output file name: ") << name;
        EXPECT_FALSE(dir.exists("ncols 1")) << name;
    }
}

// A text grid with items of 300 MB, written into the pipe as rastex reads
// it, so that neither side ever holds one whole.
void put_long_run(std::FILE* out, char c, std::size_t count)
{
    const std::string block(std::size_t{1} << 20, c);
    for (std::size_t left = count; left > 0;) {
        const std::size_t n = left < block.size() ? left : block.size();
        if (std::fwrite(block.data(), 1, n, out) != n) {
            return;
        }
        left -= n;
    }
}

TEST(cli_pipes, items_of_300_mb_take_bounded_memory)
{
    if (rastex_test::runs_windows_build() || rastex_test::runs_emulated()) {
        GTEST_SKIP() << "a 300 MB item through an emulator takes too long";
    }
    constexpr std::size_t item = 300u << 20;
    constexpr std::size_t address_space_mb = 256; // less than one item
    scratch_dir dir;

    // A word of its own in the header (it stands for xllcorner), a cell
    // of 300 MB of digits (an infinity) and a header number of 300 MB of
    // leading zeros.
    auto r = dir.run_piped(
        {"/dev/stdin", "out.asc"},
        [&](std::FILE* out) {
            put(out, "ncols 2\nnrows 1\n");
            put_long_run(out, 'x', item);
            put(out, " 5\nyllcorner ");
            put_long_run(out, '0', item);
            put(out, "12.5\ncellsize 1\n1");
            put_long_run(out, '0', item);
            put(out, " 2\n");
        },
        address_space_mb);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, ".\r\n");
    EXPECT_EQ(dir.read("out.asc"),
              "ncols\t2\r\nnrows\t1\r\nxllcorner\t5.000000\r\nyllcorner\t12.500000\r\n"
              "cellsize\t1.000000\r\nnodata_value\t-9999.000000\r\n1.#INF\t2\r\n");
    EXPECT_TRUE(rastex_test::memory_bounded(r)) << r.max_rss_kb << " KiB";

    // A malformed number of 300 MB, in a cell and in the header.
    const struct {
        const char* before;
        const char* after;
        int status;
        const char* out;
    } malformed[] = {
        {"ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1,", ",5 2\n", 5,
         "error reading from /dev/stdin in row 1 (0 values read)\r\n"},
        {"ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0,", ".5\ncellsize 1\n1 2\n", 1,
         "error reading fiel header from /dev/stdin\r\n"},
    };
    for (const auto& m : malformed) {
        r = dir.run_piped(
            {"/dev/stdin", "out.asc"},
            [&](std::FILE* out) {
                put(out, m.before);
                put_long_run(out, '5', item);
                put(out, m.after);
            },
            address_space_mb);
        EXPECT_EQ(r.status, m.status) << m.before;
        EXPECT_EQ(r.out, m.out);
        EXPECT_TRUE(rastex_test::memory_bounded(r)) << r.max_rss_kb << " KiB";
    }
}

} // namespace

namespace {

// Bytes without end, until the tool stops reading.
void put_forever(std::FILE* out, const std::string& head, const std::string& block)
{
    put(out, head);
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
}

TEST(cli_pipes, a_row_too_big_for_memory_ends_with_its_own_status)
{
    if (!rastex_test::limits_address_space()) {
        GTEST_SKIP() << "the address space of an emulated or sanitized tool is not limited";
    }
    const std::string text_header = "nrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    const struct {
        const char* what;
        std::string head;
        std::string cells;
        std::string ncols;
        std::string marker;
    } cases[] = {
        {"double", binary_grid<double>({2147483647, 1, 0, 0, 1, -9999}, {}), std::string(1 << 16, '\0'), "2147483647",
         "-9999"},
        {"single", binary_grid<float>({2e9, 1, 0, 0, 1, -9999}, {}), std::string(1 << 16, '\0'), "2000000000", "-9999"},
        {"text grid", "ncols 100000000\n" + text_header, "0 1.5 -2 ", "100000000", "-9999"},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        const auto r = dir.run_piped(
            {"-", "out.asc"}, [&c](std::FILE* out) { put_forever(out, c.head, c.cells); }, 256);
        EXPECT_EQ(r.signal, 0) << c.what;
        EXPECT_EQ(r.status, 7) << c.what;
        EXPECT_EQ(r.out, "not enough memory for - in row 1\r\n") << c.what;
        // The header lines written before stay.
        EXPECT_EQ(dir.read("out.asc"), "ncols\t" + c.ncols +
                                           "\r\nnrows\t1\r\nxllcorner\t0.000000\r\nyllcorner\t0.000000\r\n"
                                           "cellsize\t1.000000\r\nnodata_value\t" +
                                           c.marker + ".000000\r\n")
            << c.what;
    }
}

TEST(cli_pipes, a_row_whose_values_fit_memory_once_converts_with_the_marker_zero)
{
    if (!rastex_test::limits_address_space()) {
        GTEST_SKIP() << "the address space of an emulated or sanitized tool is not limited";
    }
    // 2^24 cells of 16 bytes fill 256 MB; with the marker 0 every -0 is
    // written 0. The row's cells are held only until their text is made,
    // and its text, 2 bytes a cell, fits.
    const std::string columns = std::to_string(1 << 24);
    const std::string head = "ncols " + columns + "\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 0\n";
    scratch_dir dir;
    const auto r = dir.run_piped(
        {"-", "out.asc"}, [&head](std::FILE* out) { put_forever(out, head, "-0 1 "); }, 256);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ".\r\n");
    const std::string out = dir.read("out.asc");
    const std::string header = "ncols\t" + columns +
                               "\r\nnrows\t1\r\nxllcorner\t0.000000\r\nyllcorner\t0.000000\r\ncellsize\t1.000000\r\n"
                               "nodata_value\t0.000000\r\n";
    EXPECT_EQ(out.substr(0, header.size()), header);
    EXPECT_EQ(out.size(), header.size() + 4 * (std::size_t{1} << 23) + 1);
    EXPECT_EQ(out.substr(header.size(), 6), "0\t1\t0\t");
    EXPECT_EQ(out.substr(out.size() - 3), "1\r\n");
}

} // namespace
