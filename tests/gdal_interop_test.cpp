// rastex against GDAL, the reader and writer of ASCII grids that matters
// most: grids GDAL writes, and grids of published layouts that GDAL reads,
// convert to the placement and cell values GDAL reads from them; and GDAL
// reads rastex's output as the values rastex meant.
//
// GDAL reads an ASCII grid whose cells have decimals as 4-byte floats
// unless told otherwise (and turns infinities into the largest float), so
// every reading here asks it for 8-byte values: AAIGRID_DATATYPE=Float64.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "grid_fixtures.h"

namespace {

using rastex_test::binary_grid;
using rastex_test::scratch_dir;

// A grid as GDAL reads it.
struct gdal_grid {
    std::array<double, 6> transform{}; // left, dx, 0, top, 0, -dy
    std::optional<double> nodata;
    std::vector<double> cells; // row after row from the top
};

// The numbers of an element of a VRT that GDAL wrote, separated by commas:
// GDAL writes the geotransform with 17 significant digits there, enough
// for every 8-byte value (gdalinfo -json shows only 16 decimals), and the
// marker by a shortest or 16-digit form.
std::vector<double> vrt_numbers(const std::string& vrt, const std::string& element)
{
    std::vector<double> numbers;
    const std::size_t at = vrt.find("<" + element + ">");
    if (at == std::string::npos) {
        return numbers;
    }
    const char* p = vrt.c_str() + at + element.size() + 2;
    for (;;) {
        char* end = nullptr;
        numbers.push_back(std::strtod(p, &end));
        p = end;
        if (*p != ',') {
            return numbers;
        }
        ++p;
    }
}

std::vector<std::string> with_8_byte_cells(std::vector<std::string> command)
{
    command.insert(command.begin() + 1, {"--config", "AAIGRID_DATATYPE", "Float64"});
    return command;
}

gdal_grid gdal_read(const scratch_dir& dir, const std::string& path)
{
    gdal_grid grid;
    const auto description =
        dir.run_program(with_8_byte_cells({"gdal_translate", "-q", "-of", "VRT", path, "gdal_grid.vrt"}));
    EXPECT_EQ(description.status, 0) << "gdal_translate " << path << " (GDAL comes from Debian's gdal-bin)";
    const std::string vrt = dir.read("gdal_grid.vrt");
    const std::vector<double> transform = vrt_numbers(vrt, "GeoTransform");
    EXPECT_EQ(transform.size(), 6u) << path;
    std::copy_n(transform.begin(), std::min<std::size_t>(transform.size(), 6), grid.transform.begin());
    if (const std::vector<double> nodata = vrt_numbers(vrt, "NoDataValue"); !nodata.empty()) {
        grid.nodata = nodata[0];
    }

    const auto copy = dir.run_program(
        with_8_byte_cells({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float64", path, "gdal_cells.bin"}));
    EXPECT_EQ(copy.status, 0) << "gdal_translate " << path;
    const std::string bytes = dir.read("gdal_cells.bin");
    grid.cells.resize(bytes.size() / 8);
    std::memcpy(grid.cells.data(), bytes.data(), grid.cells.size() * 8);
    return grid;
}

// Equal values, NaN equal to NaN, -0 apart from 0.
bool same_value(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

void expect_same_grid(const gdal_grid& got, const gdal_grid& expected, const std::string& what)
{
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_TRUE(same_value(got.transform[k], expected.transform[k]))
            << what << ": transform " << k << " " << got.transform[k] << " vs " << expected.transform[k];
    }
    ASSERT_EQ(got.cells.size(), expected.cells.size()) << what;
    for (std::size_t j = 0; j < got.cells.size(); ++j) {
        EXPECT_TRUE(same_value(got.cells[j], expected.cells[j]))
            << what << ": cell " << j << " " << got.cells[j] << " vs " << expected.cells[j];
    }
}

// Converts `path` with rastex at 17 digits and compares GDAL's reading of
// both. rastex's layout always names a marker, -9999 where the input has
// none; a marker of the input must stay.
void expect_gdal_reads_the_conversion_alike(const scratch_dir& dir, const std::string& path, const std::string& what)
{
    const auto r = dir.run({path, "rastex.asc", "17"});
    ASSERT_EQ(r.status, 0) << what << ": " << r.out;
    const gdal_grid source = gdal_read(dir, path);
    const gdal_grid converted = gdal_read(dir, "rastex.asc");
    expect_same_grid(converted, source, what);
    ASSERT_TRUE(converted.nodata.has_value()) << what;
    EXPECT_TRUE(same_value(*converted.nodata, source.nodata.value_or(-9999))) << what;
}

// A VRT over raw 8-byte cells, placed by a GDAL geotransform.
std::string raw_vrt(const std::string& transform, const char* nodata)
{
    std::string vrt =
        "<VRTDataset rasterXSize=\"4\" rasterYSize=\"3\">\n  <GeoTransform>" + transform +
        "</GeoTransform>\n  <VRTRasterBand dataType=\"Float64\" band=\"1\" subClass=\"VRTRawRasterBand\">\n";
    if (nodata != nullptr) {
        vrt += std::string("    <NoDataValue>") + nodata + "</NoDataValue>\n";
    }
    return vrt +
           "    <SourceFilename relativeToVRT=\"1\">cells.bin</SourceFilename>\n"
           "    <ImageOffset>0</ImageOffset><PixelOffset>8</PixelOffset><LineOffset>32</LineOffset>\n"
           "    <ByteOrder>LSB</ByteOrder>\n  </VRTRasterBand>\n</VRTDataset>\n";
}

TEST(gdal_interop, grids_gdal_writes_convert_to_what_gdal_reads_from_them)
{
    scratch_dir dir;
    const std::vector<double> cells = {1.5,  -9999, 0.1234567890123, 1e-7, 123456.789, 2.5e6,
                                       -0.0, 3,     1.0 / 3,         7,    -250.125,   -9999};
    std::string bytes;
    for (double v : cells) {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    dir.write("cells.bin", bytes);
    dir.write("square.vrt", raw_vrt("-105.560416666684, 0.000833333333, 0, 40.0025, 0, -0.000833333333", "-9999"));
    dir.write("rectangles.vrt", raw_vrt("270736.067325068, 60.0124378109453, 0, 1067446.73225, 0, -30.5", "-9999"));
    dir.write("no_marker.vrt", raw_vrt("512000, 25, 0, 4100075, 0, -25", nullptr));

    // Each header and number style of GDAL's ASCII grid writer.
    const std::vector<std::vector<std::string>> styles = {
        {"square.vrt"},
        {"rectangles.vrt"}, // dx and dy lines
        {"rectangles.vrt", "-co", "FORCE_CELLSIZE=YES"},
        {"square.vrt", "-co", "DECIMAL_PRECISION=3"},
        {"rectangles.vrt", "-co", "SIGNIFICANT_DIGITS=10"},
        {"square.vrt", "-ot", "Float32"},
        {"square.vrt", "-ot", "Int16"},
        {"no_marker.vrt"}, // no NODATA_value line
    };
    for (const auto& style : styles) {
        std::vector<std::string> command = {"gdal_translate", "-q", "-of", "AAIGrid"};
        command.insert(command.end(), style.begin() + 1, style.end());
        command.insert(command.end(), {style[0], "gdal.asc"});
        std::string what;
        for (const auto& word : style) {
            what += word + " ";
        }
        ASSERT_EQ(dir.run_program(command).status, 0) << what;
        expect_gdal_reads_the_conversion_alike(dir, "gdal.asc", what + "\n" + dir.read("gdal.asc"));
    }
}

TEST(gdal_interop, published_layouts_convert_to_what_gdal_reads_from_them)
{
    // Layouts of other tools' exports and of hand-made grids. GDAL takes no
    // marker from a word of its own (own_marker_word.asc), where rastex
    // takes the sixth number as the marker; the cells are the same.
    for (const char* fixture :
         {"capitals_and_centres.asc", "capitals_nrows_first_centres.asc", "decimal_comma.asc", "dx_dy_and_nan.asc",
          "keywords_in_another_order.asc", "long_header_values.asc", "no_nodata_line.asc", "non_square_centres.asc",
          "nrows_first.asc", "one_cell_no_nodata_line.asc", "own_marker_word.asc", "windows_nan_texts.asc"}) {
        scratch_dir dir;
        expect_gdal_reads_the_conversion_alike(dir, std::string(RASTEX_FIXTURES "/") + fixture, fixture);
    }
}

// The cell texts of an output grid, read independently of rastex: decimals
// by strtod, the texts of infinities and NaNs by name.
std::vector<double> cells_written(const std::string& grid, int header_lines)
{
    std::size_t at = 0;
    for (int k = 0; k < header_lines; ++k) {
        at = grid.find('\n', at) + 1;
    }
    std::vector<double> cells;
    while (at < grid.size()) {
        const std::size_t end = grid.find_first_of("\t\r", at);
        const std::string text = grid.substr(at, end - at);
        const bool negative = text[0] == '-';
        if (text.find("#INF") != std::string::npos) {
            const double inf = std::numeric_limits<double>::infinity();
            cells.push_back(negative ? -inf : inf);
        } else if (text.find('#') != std::string::npos) {
            cells.push_back(std::numeric_limits<double>::quiet_NaN());
        } else {
            cells.push_back(std::strtod(text.c_str(), nullptr));
        }
        at = grid.find_first_not_of("\t\r\n", end);
    }
    return cells;
}

TEST(gdal_interop, gdal_reads_rastex_output_as_meant)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities and NaNs among ordinary values: rastex writes them whole at
    // every precision.
    const std::vector<double> cells = {1234.5678,
                                       -9999,
                                       0.000123456,
                                       99.5,
                                       -0.0,
                                       1e-5,
                                       2.5e6,
                                       1.0 / 3,
                                       inf,
                                       -inf,
                                       std::bit_cast<double>(0xFFF8000000000000ULL),
                                       std::bit_cast<double>(0x7FF8000000000000ULL),
                                       567,
                                       0.125,
                                       -2,
                                       3};
    // Header values that six decimals would change: a 3-arc-second cell
    // and corners of many digits.
    const std::vector<double> header = {8, 2, -105.560416666684, 40.0000000001, 1.0 / 1200, -9999};

    for (bool is_double : {false, true}) {
        for (int precision = 1; precision <= 17; ++precision) {
            const int rows = static_cast<int>(cells.size() / 8);
            scratch_dir dir;
            const std::string what = (is_double ? "double at " : "single at ") + std::to_string(precision);
            auto h = header;
            h[1] = rows;
            dir.write("in.flt", is_double ? binary_grid<double>(h, cells) : binary_grid<float>(h, cells));
            ASSERT_EQ(dir.run({"in.flt", "out.asc", std::to_string(precision)}).status, 0) << what;
            const gdal_grid g = gdal_read(dir, "out.asc");

            const std::vector<double> meant = cells_written(dir.read("out.asc"), 6);
            ASSERT_EQ(g.cells.size(), meant.size()) << what;
            for (std::size_t j = 0; j < meant.size(); ++j) {
                EXPECT_TRUE(same_value(g.cells[j], meant[j])) << what << ": cell " << j;
            }
            ASSERT_TRUE(g.nodata.has_value()) << what;
            EXPECT_EQ(*g.nodata, -9999) << what;
            // The placement is that of the header values in the grid's own
            // width; GDAL puts the top edge nrows cells above the corner.
            if (is_double) {
                const std::array<double, 6> expected = {h[2], h[4], 0, h[3] + rows * h[4], 0, -h[4]};
                for (std::size_t k = 0; k < 6; ++k) {
                    EXPECT_TRUE(same_value(g.transform[k], expected[k])) << what << ": transform " << k;
                }
            } else {
                EXPECT_EQ(static_cast<float>(g.transform[0]), static_cast<float>(h[2])) << what;
                EXPECT_EQ(static_cast<float>(g.transform[1]), static_cast<float>(h[4])) << what;
                EXPECT_EQ(static_cast<float>(-g.transform[5]), static_cast<float>(h[4])) << what;
                EXPECT_EQ(static_cast<float>(g.transform[3] + rows * g.transform[5]), static_cast<float>(h[3])) << what;
            }
        }
    }
}

TEST(gdal_interop, gdal_reads_seven_line_headers_of_cells_that_are_not_square)
{
    scratch_dir dir;
    dir.write("in.asc",
              "ncols 3\nnrows 2\nxllcenter 1000.25\nyllcenter -50.0625\ndx 0.5\ndy 0.125\n"
              "nodata_value 1e-7\n1 2 3\n1e-7 -inf nan\n");
    ASSERT_EQ(dir.run({"in.asc", "out.asc"}).status, 0);
    const std::string out = dir.read("out.asc");
    ASSERT_EQ(out.substr(0, out.find("1\t2")),
              "ncols\t3\r\nnrows\t2\r\nxllcorner\t1000.000000\r\nyllcorner\t-50.125000\r\ndx\t0.500000\r\n"
              "dy\t0.125000\r\nnodata_value\t0.0000001\r\n");
    const gdal_grid g = gdal_read(dir, "out.asc");
    const std::array<double, 6> expected = {1000, 0.5, 0, -50.125 + 2 * 0.125, 0, -0.125};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(g.transform[k], expected[k]) << k;
    }
    ASSERT_TRUE(g.nodata.has_value());
    EXPECT_EQ(*g.nodata, 1e-7);
    const std::vector<double> cells = {
        1, 2, 3, 1e-7, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    ASSERT_EQ(g.cells.size(), cells.size());
    for (std::size_t j = 0; j < cells.size(); ++j) {
        EXPECT_TRUE(same_value(g.cells[j], cells[j])) << j;
    }
}

// ESRI float grids. GDAL takes a header without byteorder for
// big-endian; rastex for little-endian, as the tools that write them do,
// so each grid here names its order for GDAL but the last.
struct esri_case {
    std::string what;
    std::string header; // ncols and nrows come first
    std::vector<double> cells;
    bool big_endian = false;
    std::size_t skip_bytes = 0;
};

std::string esri_cells(const esri_case& c)
{
    std::string bytes(c.skip_bytes, 'h');
    for (double v : c.cells) {
        std::string raw = rastex_test::little_endian_bytes(static_cast<float>(v));
        if (c.big_endian) {
            std::reverse(raw.begin(), raw.end());
        }
        bytes += raw;
    }
    return bytes;
}

// GDAL's reading of the conversion at 17 digits is its reading of the
// .flt: placement, marker and every cell, where a cell that is no-data in
// one is no-data in the other (rastex writes a -0 cell as a marker of 0).
void expect_gdal_reads_the_esri_conversion_alike(const scratch_dir& dir, const std::string& flt,
                                                 const std::string& source_for_gdal, const std::string& what)
{
    const auto r = dir.run({flt, "rastex.asc", "17"});
    ASSERT_EQ(r.status, 0) << what << ": " << r.out;
    const gdal_grid source = gdal_read(dir, source_for_gdal);
    const gdal_grid converted = gdal_read(dir, "rastex.asc");
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_TRUE(same_value(converted.transform[k], source.transform[k]))
            << what << ": transform " << k << " " << converted.transform[k] << " vs " << source.transform[k];
    }
    ASSERT_TRUE(converted.nodata.has_value()) << what;
    EXPECT_TRUE(same_value(*converted.nodata, source.nodata.value_or(-9999))) << what;
    ASSERT_EQ(converted.cells.size(), source.cells.size()) << what;
    const auto no_data = [](const gdal_grid& g, double v) { return g.nodata && v == *g.nodata; };
    for (std::size_t j = 0; j < source.cells.size(); ++j) {
        const double a = converted.cells[j];
        const double b = source.cells[j];
        EXPECT_TRUE(same_value(a, b) || (no_data(converted, a) && no_data(source, b)))
            << what << ": cell " << j << " " << a << " vs " << b;
    }
}

TEST(gdal_interop, esri_float_grids_convert_to_what_gdal_reads_from_them)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> cells_4x3 = {1.5,    -9999, 0.1,  1e-7, 123456.789, -0.0,
                                           3.4e38, inf,   -inf, nan,  -250.125,   7};
    const float lowest = std::numeric_limits<float>::lowest();
    const std::vector<esri_case> cases = {
        {"corner, LSBFIRST, -9999",
         "ncols 4\nnrows 3\nxllcorner 378922\nyllcorner 4072345\ncellsize 30\nNODATA_value -9999\n"
         "byteorder LSBFIRST\n",
         cells_4x3},
        {"centre, MSBFIRST",
         "ncols 4\nnrows 3\nxllcenter 500000.5\nyllcenter 4305000.25\ncellsize 0.5\n"
         "nodata_value -9999\nbyteorder MSBFIRST\n",
         cells_4x3, true},
        {"capitals, another order, M, CR LF",
         "NCOLS 4\r\nNROWS 3\r\nBYTEORDER M\r\nCELLSIZE 0.000833333333\r\nNODATA_VALUE -9999\r\n"
         "YLLCORNER 40.0025\r\nXLLCORNER -105.560416666684\r\n",
         cells_4x3, true},
        {"no marker, I", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder I\n", cells_4x3},
        {"the lowest float as the marker",
         "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -3.4028235e+38\nbyteorder L\n",
         {lowest, 1, lowest, 2, 3, 4, 5, 6, lowest, 8, 9, 10}},
        {"a marker of 0 and -0 cells",
         "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 0\nbyteorder L\n",
         {0.0, -0.0, 1, 2, -0.0, 3, 4, 5, 6, 7, 8, 0.0}},
        {"bytes before the cells",
         "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder L\n"
         "nbits 32\nskipbytes 16\n",
         cells_4x3, false, 16},
        {"1 x 1", "ncols 1\nnrows 1\nxllcorner 5\nyllcorner 6\ncellsize 2\nbyteorder L\n", {42.5}},
        {"1 x 5", "ncols 5\nnrows 1\nxllcorner 5\nyllcorner 6\ncellsize 2\nbyteorder L\n", {1, 2, 3, 4, 5}},
        {"5 x 1", "ncols 1\nnrows 5\nxllcorner 5\nyllcorner 6\ncellsize 2\nbyteorder L\n", {1, 2, 3, 4, 5}},
        {"GDAL's own keywords",
         "BYTEORDER I\nLAYOUT BIL\nNROWS 3\nNCOLS 4\nNBANDS 1\nNBITS 32\nBANDROWBYTES 16\nTOTALROWBYTES 16\n"
         "PIXELTYPE FLOAT\nULXMAP 105.25\nULYMAP 2015.75\nXDIM 0.5\nYDIM 0.5\nNODATA -9999\n",
         cells_4x3},
    };
    for (const esri_case& c : cases) {
        scratch_dir dir;
        dir.write("grid.flt", esri_cells(c));
        dir.write("grid.hdr", c.header);
        expect_gdal_reads_the_esri_conversion_alike(dir, "grid.flt", "grid.flt", c.what);
    }

    // Without byteorder rastex reads little-endian cells, which GDAL reads
    // only when told so.
    scratch_dir dir;
    const esri_case pc = {"", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n", cells_4x3};
    dir.write("pc.flt", esri_cells(pc));
    dir.write("pc.hdr", pc.header);
    dir.write("told.flt", esri_cells(pc));
    dir.write("told.hdr", pc.header + "byteorder LSBFIRST\n");
    expect_gdal_reads_the_esri_conversion_alike(dir, "pc.flt", "told.flt", "no byteorder");

    // A grid GDAL itself writes as an ESRI float grid.
    dir.write("source.asc",
              "ncols 3\nnrows 2\nxllcorner 512000\nyllcorner 4105000\ncellsize 25\n"
              "NODATA_value -9999\n1.5 -9999 0.1\n-7 1e-7 3.25\n");
    ASSERT_EQ(
        dir.run_program({"gdal_translate", "-q", "-of", "EHdr", "-ot", "Float32", "source.asc", "gdal.flt"}).status, 0);
    expect_gdal_reads_the_esri_conversion_alike(dir, "gdal.flt", "gdal.flt",
                                                "written by GDAL:\n" + dir.read("gdal.hdr"));
}

} // namespace
