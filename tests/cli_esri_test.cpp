// End-to-end tests of ESRI float grids (X.flt with its header X.hdr
// beside it): converted as the single grid of the same cells, never taken
// for a grid of another shape, and the projection file beside the input
// copied beside the output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "grid_fixtures.h"

namespace {

using rastex_test::binary_grid;
using rastex_test::scratch_dir;

// Cells as 4-byte floats in the given byte order.
std::string float_cells(const std::vector<double>& cells, std::endian order = std::endian::little)
{
    std::string bytes;
    for (double v : cells) {
        std::string raw = rastex_test::little_endian_bytes(static_cast<float>(v));
        if (order == std::endian::big) {
            std::reverse(raw.begin(), raw.end());
        }
        bytes += raw;
    }
    return bytes;
}

const std::vector<double> cells_3x2 = {1.5, -9999, 3, 4, 5, 6.25};
const std::string header_3x2 =
    "ncols 3\r\nnrows 2\r\nxllcorner 10\r\nyllcorner 20\r\ncellsize 5\r\n"
    "NODATA_value -9999\r\n";
const std::string text_3x2 =
    "ncols\t3\r\nnrows\t2\r\nxllcorner\t10.000000\r\nyllcorner\t20.000000\r\n"
    "cellsize\t5.000000\r\nnodata_value\t-9999.000000\r\n"
    "1.5\t-9999\t3\r\n4\t5\t6.25\r\n";

TEST(cli_esri, converts_as_the_single_grid_of_the_same_cells)
{
    // The grid that 1.7.1 took for a 4 x 5 grid of its own kind, as its
    // sixth cell is -9999: 200 x 200 rainfall cells from 3.0 to 5.4.
    std::vector<double> rain(std::size_t{200} * 200);
    for (std::size_t k = 0; k < rain.size(); ++k) {
        rain[k] = 3.0 + 0.1 * static_cast<double>(k % 25);
    }
    rain[5] = -9999;
    scratch_dir dir;
    dir.write("rain.flt", float_cells(rain));
    dir.write("rain.hdr",
              "ncols 200\nnrows 200\nxllcorner 500000\nyllcorner 4305000\ncellsize 30\n"
              "NODATA_value -9999\nbyteorder LSBFIRST\n");
    dir.write("own.flt", binary_grid<float>({200, 200, 500000, 4305000, 30, -9999}, rain));
    auto r = dir.run({"rain.flt", "rain.asc"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, std::string(200, '.') + "\r\n");
    ASSERT_EQ(dir.run({"own.flt", "own.asc"}).status, 0);
    EXPECT_EQ(dir.read("rain.asc"), dir.read("own.asc"));

    // Either byte order, by every spelling; the header in any letter case,
    // in another order, with a centre for the corner; bytes before the cells.
    const struct {
        const char* header_file;
        std::string header;
        std::string cells;
    } cases[] = {
        {"in.hdr", header_3x2, float_cells(cells_3x2)},
        {"in.hdr", header_3x2 + "byteorder MSBFIRST\r\n", float_cells(cells_3x2, std::endian::big)},
        {"in.hdr", header_3x2 + "BYTEORDER M\n", float_cells(cells_3x2, std::endian::big)},
        {"in.hdr", header_3x2 + "byteorder I\n", float_cells(cells_3x2)},
        {"in.HDR", "CELLSIZE 5\nNODATA -9999\nYLLCENTER 22.5\nXLLCENTER 12.5\nNROWS 2\nNCOLS 3\n",
         float_cells(cells_3x2)},
        {"in.Hdr", header_3x2 + "nbits 32\npixeltype float\nnbands 1\nlayout bil\nskipbytes 5\n",
         "rows!" + float_cells(cells_3x2)},
    };
    // A first cell whose bytes spell a text grid's keyword: 864.5 is
    // "DX " and a zero byte, big-endian.
    scratch_dir dx;
    dx.write("in.flt", float_cells({864.5, -9999, 3, 4, 5, 6.25}, std::endian::big));
    dx.write("in.hdr", header_3x2 + "byteorder MSBFIRST\n");
    auto dx_run = dx.run({"in.flt", "out.asc"});
    EXPECT_EQ(dx_run.status, 0) << dx_run.out;
    EXPECT_EQ(dx.read("out.asc").substr(text_3x2.find("1.5")), "864.5\t-9999\t3\r\n4\t5\t6.25\r\n");

    for (const auto& c : cases) {
        scratch_dir grids;
        grids.write("in.flt", c.cells);
        grids.write(c.header_file, c.header);
        auto got = grids.run({"in.flt", "out.asc"});
        EXPECT_EQ(got.status, 0) << c.header << got.out;
        EXPECT_EQ(got.out, "..\r\n") << c.header;
        EXPECT_EQ(grids.read("out.asc"), text_3x2) << c.header;
    }
}

TEST(cli_esri, a_header_beside_a_file_of_another_size_never_converts_it_to_another_shape)
{
    const std::string own_single = binary_grid<float>({3, 2, 10, 20, 5, -9999}, cells_3x2);
    const struct {
        std::string what;
        std::string header;
        std::string grid;
        int status;
        std::string out;
    } cases[] = {
        {"a cell too many", header_3x2, float_cells({1, 2, 3, 4, 5, 6, 7}), 98,
         "could not read in.flt: its header in.hdr describes 3 x 2 cells in 24 bytes, but the file holds 28 "
         "bytes\r\n"},
        {"a cell short", header_3x2, float_cells({1, 2, 3, 4, 5}), 98,
         "could not read in.flt: its header in.hdr describes 3 x 2 cells in 24 bytes, but the file holds 20 "
         "bytes\r\n"},
        {"rastex's own grid of other counts", "ncols 2\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n", own_single,
         98,
         "could not read in.flt: its header in.hdr describes 2 x 3 cells in 24 bytes, but the file holds 72 "
         "bytes\r\n"},
        {"counts that are no size", "ncols 3.5e9\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n",
         float_cells(cells_3x2), 98,
         "could not read in.flt: its header in.hdr describes 3.5e9 x 2 cells, but the file holds 24 bytes\r\n"},
        // rastex's own grids of the same counts stay what they were.
        {"rastex's own single grid", header_3x2, own_single, 0, "..\r\n"},
        {"rastex's own double grid", header_3x2, binary_grid<double>({3, 2, 10, 20, 5, -9999}, cells_3x2), 0, "..\r\n"},
        // A header of another format is none of an ESRI grid's.
        {"an ENVI header", "ENVI\nsamples = 3\nlines = 2\n", own_single, 0, "..\r\n"},
        {"16-bit cells", header_3x2 + "nbits 16\npixeltype signedint\n", std::string(12, '\1'), 98,
         "could not read in.flt: its header in.hdr describes nbits 16, pixeltype signedint; only one band of "
         "4-byte floats is converted\r\n"},
        {"two bands", header_3x2 + "nbands 2\n", float_cells(cells_3x2) + float_cells(cells_3x2), 98,
         "could not read in.flt: its header in.hdr describes nbands 2; only one band of 4-byte floats is "
         "converted\r\n"},
        // Storage that gives no size is named all the same.
        {"no bands", header_3x2 + "nbands 0\n", float_cells(cells_3x2), 98,
         "could not read in.flt: its header in.hdr describes nbands 0; only one band of 4-byte floats is "
         "converted\r\n"},
        {"no bits", header_3x2 + "nbits many\n", float_cells(cells_3x2), 98,
         "could not read in.flt: its header in.hdr describes nbits many; only one band of 4-byte floats is "
         "converted\r\n"},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        dir.write("in.flt", c.grid);
        dir.write("in.hdr", c.header);
        auto r = dir.run({"in.flt", "out.asc"});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(dir.read("out.asc"), text_3x2) << c.what;
        } else {
            EXPECT_FALSE(dir.exists("out.asc")) << c.what;
        }
    }

    // A header whose grid is not placed, or given twice, is read no
    // further, as a text grid's.
    for (const char* header :
         {"ncols 3\nnrows 2\ncellsize 5\n", "ncols 3\nnrows 2\nxllcorner 1\nxllcorner 2\nyllcorner 0\ncellsize 5\n",
          // Counts that give no size, but for their error.
          "ncols 3\nncols 3\nnrows 2\nxllcorner 1\nyllcorner 0\ncellsize 5\n",
          "ncols 3\nnrows x\nxllcorner 1\nyllcorner 0\ncellsize 5\n"}) {
        scratch_dir dir;
        dir.write("in.flt", float_cells(cells_3x2));
        dir.write("in.hdr", header);
        auto r = dir.run({"in.flt", "out.asc"});
        EXPECT_EQ(r.status, 1) << header;
        EXPECT_EQ(r.out, "error reading fiel header from in.hdr\r\n") << header;
        EXPECT_EQ(dir.read("out.asc"), "") << header;
    }
}

TEST(cli_esri, only_a_named_file_has_a_header_beside_it)
{
    scratch_dir dir;
    dir.write("in.flt", float_cells(cells_3x2));
    dir.write("in.hdr", header_3x2);
    const auto piped = dir.run_piped({"-", "out.asc"}, [](std::FILE* out) {
        const std::string bytes = float_cells(cells_3x2);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    });
    EXPECT_EQ(piped.status, 98);
    EXPECT_EQ(piped.out, "could not recognise file format (ascii, single or double) for -\r\n");

    // The header that describes the input is part of it: no output goes
    // there, as none goes over the input.
    const std::string header = dir.read("in.hdr");
    auto r = dir.run({"in.flt", "./in.hdr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "error opening output grid ./in.hdr \r\r\nplease enter new output file name: ");
    EXPECT_EQ(dir.read("in.hdr"), header);
}

TEST(cli_esri, the_projection_beside_the_input_goes_beside_the_output)
{
    const std::string wkt = "PROJCS[\"NAD83 / UTM zone 15N\",GEOGCS[\"NAD83\"]]\r\n";
    const std::string text_grid = text_3x2;
    const struct {
        std::string what;
        std::string input; // beside in.prj
        std::string grid;
        std::string output;
        std::string projection_written; // empty: none
    } cases[] = {
        {"an ESRI float grid", "in.flt", float_cells(cells_3x2), "out.asc", "out.prj"},
        {"rastex's own grid", "in.flt", binary_grid<float>({3, 2, 10, 20, 5, -9999}, cells_3x2), "out.asc", "out.prj"},
        {"a text grid", "in.asc", text_grid, "sub.grid.asc", "sub.grid.prj"},
        {"an output without an extension", "in.flt", float_cells(cells_3x2), "out", "out.prj"},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        dir.write(c.input, c.grid);
        dir.write("in.hdr", header_3x2);
        dir.write("in.prj", wkt);
        auto r = dir.run({c.input, c.output});
        EXPECT_EQ(r.status, 0) << c.what << r.out;
        EXPECT_EQ(r.out, "..\r\n") << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(dir.read(c.projection_written), wkt) << c.what;
        EXPECT_EQ(dir.read("in.prj"), wkt) << c.what;
    }

    scratch_dir dir;
    dir.write("in.flt", float_cells(cells_3x2));
    dir.write("in.hdr", header_3x2);
    dir.write("in.prj", wkt);
    // Beside itself: nothing to copy, and nothing written.
    const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(dir.path() / "in.prj", long_ago);
    auto same = dir.run({"in.flt", "in.asc"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.err, "");
    EXPECT_EQ(dir.read("in.prj"), wkt);
    EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "in.prj"), long_ago);
    // Never into a pipe or a device, whatever the name beside the output
    // leads to (Windows has neither to put there).
    if (!rastex_test::runs_windows_build()) {
        ASSERT_EQ(mkfifo((dir.path() / "fifo.prj").c_str(), 0600), 0);
        std::filesystem::create_symlink("/dev/null", dir.path() / "device.prj");
        for (const std::string stem : {"fifo", "device"}) {
            auto r = dir.run({"in.flt", stem + ".asc"});
            EXPECT_EQ(r.status, 0) << stem;
            EXPECT_EQ(r.err, "warning: could not copy the projection in.prj to " + stem + ".prj\r\n") << stem;
        }
    }
    // Never to standard output.
    auto piped = dir.run({"in.flt", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, text_3x2);
    EXPECT_FALSE(dir.exists("-.prj"));
    // A copy that fails is a warning on standard error, and no failure.
    std::filesystem::create_directory(dir.path() / "blocked.prj");
    auto blocked = dir.run({"in.flt", "blocked.asc"});
    EXPECT_EQ(blocked.status, 0);
    EXPECT_EQ(blocked.out, "..\r\n");
    EXPECT_EQ(blocked.err, "warning: could not copy the projection in.prj to blocked.prj\r\n");
    EXPECT_EQ(dir.read("blocked.asc"), text_3x2);
    // An output named .prj is the grid, which no projection overwrites.
    auto over = dir.run({"in.flt", "grid.prj"});
    EXPECT_EQ(over.status, 0);
    EXPECT_EQ(over.err, "warning: could not copy the projection in.prj to grid.prj\r\n");
    EXPECT_EQ(dir.read("grid.prj"), text_3x2);
    // A conversion that fails leaves no projection behind.
    dir.write("short.flt", binary_grid<float>({3, 2, 10, 20, 5, -9999}, {1, 2, 3, 4}));
    dir.write("short.prj", wkt);
    EXPECT_EQ(dir.run({"short.flt", "short_out.asc"}).status, 5);
    EXPECT_FALSE(dir.exists("short_out.prj"));
}

TEST(cli_esri, the_files_beside_a_grid_are_found_by_names_of_any_script_and_length)
{
    // Ωμέγα_网格, in folders that take the path past Windows's 260
    // characters; the header's extension in capitals, which Windows finds
    // as any spelling and other systems look for.
    const std::string greek_and_cjk = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1_\xE7\xBD\x91\xE6\xA0\xBC";
    const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
    scratch_dir dir;
    std::filesystem::create_directories(dir.path() / deep);
    const std::string stem = deep + "/" + greek_and_cjk;
    dir.write(stem + ".flt", float_cells(cells_3x2, std::endian::big));
    dir.write(stem + ".HDR", header_3x2 + "BYTEORDER MSBFIRST\r\n");
    dir.write(stem + ".prj", "PROJCS[\"x\"]");
    auto r = dir.run({stem + ".flt", stem + ".asc"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "..\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read(stem + ".asc"), text_3x2);
    // Windows drops the dots that end a name (but in the extended-length
    // form of long paths), and so the header beside it is the name's.
    if (rastex_test::runs_windows_build()) {
        dir.write("short.flt", float_cells(cells_3x2));
        dir.write("short.hdr", header_3x2);
        auto dotted = dir.run({"short.flt.", "dotted.asc"});
        EXPECT_EQ(dotted.status, 0) << dotted.out << dotted.err;
        EXPECT_EQ(dir.read("dotted.asc"), text_3x2);
    }
    auto other = dir.run({stem + ".flt", deep + "/out.asc"});
    EXPECT_EQ(other.status, 0) << other.out;
    EXPECT_EQ(dir.read(deep + "/out.prj"), "PROJCS[\"x\"]");
}

} // namespace
