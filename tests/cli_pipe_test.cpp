// End-to-end tests of grids that arrive through pipes and other streams
// that cannot go back: the same bytes, messages and status as the same
// grid read from a file by name, and memory bounded by the row however
// long a single item is.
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

TEST(cli_pipes, each_input_kind_converts_through_a_pipe_as_by_name)
{
    if (rastex_test::runs_windows_build()) {
        GTEST_SKIP() << "Windows has no /dev/stdin";
    }
    const std::vector<double> header = {3, 2, 10, 20, 5, -9999, 7, 8, 9, 10, 11, 12};
    const std::vector<double> cells = {1.5, -9999, 3, 4, 5, 6.25};
    const std::string single = binary_grid<float>(header, cells);
    const std::pair<const char*, std::string> inputs[] = {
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
    for (const auto& [what, bytes] : inputs) {
        scratch_dir dir;
        dir.write("in.grid", bytes);
        const auto by_name = dir.run({"in.grid", "out.asc"});
        const bool written = dir.exists("out.asc");
        const std::string output = written ? dir.read("out.asc") : "";
        std::filesystem::remove(dir.path() / "out.asc");

        const std::string grid = bytes;
        const auto piped = dir.run_piped({"/dev/stdin", "out.asc"}, [&grid](std::FILE* out) { put(out, grid); });
        EXPECT_EQ(piped.status, by_name.status) << what;
        EXPECT_EQ(piped.out, replaced(by_name.out, "in.grid", "/dev/stdin")) << what;
        ASSERT_EQ(dir.exists("out.asc"), written) << what;
        if (written) {
            EXPECT_EQ(dir.read("out.asc"), output) << what;
        }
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
    if (rastex_test::runs_windows_build()) {
        GTEST_SKIP() << "Windows has no /dev/stdin";
    }
    // Were the prompt to read standard input, it would take the grid's
    // first line as the name of the output.
    scratch_dir dir;
    const auto r = dir.run_piped({"/dev/stdin", "nodir/out.asc"}, [](std::FILE* out) {
        put(out, "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n5\n");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "error opening output grid nodir/out.asc \r\r\nplease enter new output file name: ");
    EXPECT_FALSE(dir.exists("ncols 1"));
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
