// The header files of ESRI float grids: which files are such headers, the
// grid's fields by the text grid's rule and GDAL's own keywords, the
// cells' byte order, and every storage that is not one band of 4-byte
// floats named as the header gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "input/esri_header.h"
#include "platform/files.h"

namespace {

using rastex::esri_header;
using rastex::read_esri_header;

// The header ArcGIS's Raster to Float writes.
const std::string arcgis =
    "ncols         480\r\n"
    "nrows         450\r\n"
    "xllcorner     378922\r\n"
    "yllcorner     4072345\r\n"
    "cellsize      30\r\n"
    "NODATA_value  -3.402823466e+38\r\n"
    "byteorder     LSBFIRST\r\n";

TEST(read_esri_header, reads_the_header_arcgis_writes)
{
    // The second argument says whether the file's name marks its cells as floats. It is true here,
    // so this header needs no pixeltype line to count as float cells.
    const esri_header h = read_esri_header(arcgis, true);
    ASSERT_TRUE(h.found);
    ASSERT_TRUE(h.readable);
    // The values stand in a fixed order, whatever the order of the lines: columns, rows,
    // lower-left x, lower-left y, cell side, no-data marker.
    EXPECT_EQ(h.header.values[0], 480);
    EXPECT_EQ(h.header.values[1], 450);
    EXPECT_EQ(h.header.values[2], 378922);
    EXPECT_EQ(h.header.values[3], 4072345);
    EXPECT_EQ(h.header.values[4], 30);
    EXPECT_EQ(h.header.values[5], -3.402823466e+38); // as written, not rounded to 4 bytes
    EXPECT_FALSE(h.header.four_byte_values);
    EXPECT_EQ(h.cell_order, std::endian::little);
    EXPECT_EQ(h.unsupported, "");
    // 480 * 450 cells of 4 bytes are 864000 bytes; the header has no skipbytes line, so nothing is
    // added.
    EXPECT_EQ(h.file_bytes(), std::optional<std::uint64_t>(480u * 450u * 4u));
    EXPECT_EQ(h.ncols_text, "480");
}

TEST(read_esri_header, places_the_grid_as_gdal_does)
{
    // x and y are the expected lower-left corner of the grid, not of a cell centre. XLLCENTER 105
    // with cells of 10 gives 105 - 5 = 100. ULYMAP 225 is the centre of the top row, so the top
    // edge is 230, and three rows down is 230 - 30 = 200. The row count 3.9 must be cut to 3
    // before this step: taken as written it would give 230 - 39 = 191.
    const struct {
        const char* text;
        double x, y, cell;
    } cases[] = {
        {"NCOLS 4\nNROWS 3\nXLLCENTER 105\nYLLCENTER 205\nCELLSIZE 10\n", 100, 200, 10},
        {"nrows 3\ncellsize 10\nyllcorner 200\nxllcorner 100\nncols 4\n", 100, 200, 10},
        // GDAL's own headers: the centre of the upper-left cell, the sides.
        {"NROWS 3\nNCOLS 4\nULXMAP 105\nULYMAP 225\nXDIM 10\nYDIM 10\n", 100, 200, 10},
        {"ncols 4\nnrows 3.9\nulxmap 105\nulymap 225\ncellsize 10\n", 100, 200, 10},
        // A decimal comma, as other exports write it.
        {"ncols 4\nnrows 3\nxllcorner 1,5\nyllcorner 2\ncellsize ,5E+01\n", 1.5, 2, 5},
    };
    for (const auto& c : cases) {
        const esri_header h = read_esri_header(c.text, true);
        // A failed ASSERT leaves the whole test, so the cases after an unreadable one are not run;
        // the EXPECT lines below let the loop go on.
        ASSERT_TRUE(h.readable) << c.text;
        EXPECT_EQ(h.header.values[2], c.x) << c.text;
        EXPECT_EQ(h.header.values[3], c.y) << c.text;
        EXPECT_EQ(h.header.values[4], c.cell) << c.text;
        EXPECT_EQ(h.header.values[5], -9999) << c.text; // no marker given
    }
    // Sides that differ: x takes half of xdim, 5 - 5 = 0, and y takes ydim throughout, 57.5 + 2.5
    // - 3 * 5 = 45. The height of a cell then comes back in dy.
    const esri_header rectangles = read_esri_header("ncols 4\nnrows 3\nulxmap 5\nulymap 57.5\nxdim 10\nydim 5\n", true);
    ASSERT_TRUE(rectangles.readable);
    EXPECT_EQ(rectangles.header.values[2], 0);
    EXPECT_EQ(rectangles.header.values[3], 45);
    EXPECT_EQ(rectangles.header.dy, std::optional<double>(5));
}

TEST(read_esri_header, byte_order_by_its_first_letter_and_little_endian_by_default)
{
    const std::pair<const char*, std::endian> cases[] = {
        {"", std::endian::little},
        {"byteorder LSBFIRST\n", std::endian::little},
        {"BYTEORDER I\n", std::endian::little},
        {"byteorder l\n", std::endian::little},
        {"byteorder MSBFIRST\n", std::endian::big},
        {"ByteOrder M\n", std::endian::big},
    };
    for (const auto& [line, order] : cases) {
        const esri_header h =
            read_esri_header("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n" + std::string(line), true);
        EXPECT_EQ(h.cell_order, order) << line;
        EXPECT_EQ(h.unsupported, "") << line;
    }
}

TEST(read_esri_header, names_every_storage_other_than_one_band_of_4_byte_floats)
{
    // 3 columns by 2 rows: 6 cells, 24 bytes as 4-byte floats, with a packed row of 12 bytes. The
    // lines of each case are added to this text.
    const std::string grid = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    const struct {
        std::string lines;
        bool float_by_name;
        const char* unsupported;
        // The size follows the nbits, nbands and skipbytes given, even where the storage is
        // unsupported: 6 cells of 16 bits are 12 bytes, three bands are 72, and 100 skipped bytes
        // make 124. A totalrowbytes of 16 is reported because it differs from the packed 12, but
        // leaves the size at 24.
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"nbits 32\npixeltype FLOAT\nnbands 1\nlayout BSQ\n", false, "", 24},
        {"skipbytes 100\nnbits 32\n", true, "", 124},
        {"", false, "no pixeltype", 24}, // a .bil, say: GDAL takes its cells for integers
        {"nbits 16\npixeltype SIGNEDINT\n", true, "nbits 16, pixeltype SIGNEDINT", 12},
        {"nbits 8\n", true, "nbits 8", 6},
        {"nbits 64\npixeltype float\n", true, "nbits 64", 48},
        {"nbands 3\nlayout BIL\n", true, "nbands 3", 72},
        {"byteorder X\n", true, "byteorder X", 24},
        {"totalrowbytes 16\n", true, "totalrowbytes 16", 24},
        {"bandrowbytes 12\ntotalrowbytes 12\nbandgapbytes 0\n", true, "", 24},
    };
    for (const auto& c : cases) {
        const esri_header h = read_esri_header(grid + c.lines, c.float_by_name);
        // Unsupported storage is not a malformed header: readable stays true and the reason goes
        // to unsupported, with several reasons joined by a comma.
        EXPECT_TRUE(h.readable) << c.lines;
        EXPECT_EQ(h.unsupported, c.unsupported) << c.lines;
        EXPECT_EQ(h.file_bytes(), c.bytes) << c.lines;
    }
}

TEST(read_esri_header, tells_headers_from_other_files_and_malformed_ones)
{
    // The three flags vary separately. Without nrows the text is not taken for a header at all. A
    // bad position or skipbytes spoils readable but not the size, while ncols -3 reads as a number
    // yet gives no size. In the Ctrl-Z case the escape \x1a ends only because n is no hex digit; a
    // keyword starting with a to f there would be swallowed into it.
    const struct {
        const char* text;
        bool found;
        bool readable;
        bool sized;
    } cases[] = {
        // An ENVI header, which other tools leave beside their files.
        {"ENVI\nsamples = 3\nlines = 2\nbands = 1\ndata type = 4\n", false, false, false},
        {"ncols 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n", false, false, false},
        {"ncols 3\nnrows 2\ncellsize 1\n", true, false, true},                                        // not placed
        {"ncols 3\nnrows 2\nxllcorner 0\nxllcorner 1\nyllcorner 0\ncellsize 1\n", true, false, true}, // twice
        {"ncols 3\nnrows 2\nxllcorner 0\nulxmap 1\nyllcorner 0\ncellsize 1\n", true, false, true},
        {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner zero\ncellsize 1\n", true, false, true},
        {"ncols three\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n", true, false, false},
        {"ncols -3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n", true, true, false},
        {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nskipbytes -1\n", true, false, true},
        // A Ctrl-Z ends the text, as in every text rastex reads.
        {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n\x1anbits 16\n", true, true, true},
        // Lines of one word, and keywords of other formats, are passed over.
        {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nlonely\nprojection utm\n", true, true, true},
    };
    for (const auto& c : cases) {
        const esri_header h = read_esri_header(c.text, true);
        EXPECT_EQ(h.found, c.found) << c.text;
        EXPECT_EQ(h.readable, c.readable) << c.text;
        EXPECT_EQ(h.file_bytes().has_value(), c.sized) << c.text;
        // This also proves the Ctrl-Z case: had the nbits 16 after it been read, it would be named
        // here.
        EXPECT_EQ(h.unsupported, "") << c.text;
    }
}

TEST(with_extension, replaces_the_last_extension_of_the_last_component)
{
    // A dot in a directory name must not count, so a.b/dem gains an extension rather than losing
    // part of its path. Only the last of several is replaced, and the new one is passed without
    // its dot.
    const std::pair<const char*, const char*> cases[] = {
        {"dem.flt", "dem.hdr"},
        {"dem", "dem.hdr"},
        {"a.b/dem", "a.b/dem.hdr"},
        {"a.b/dem.v2.flt", "a.b/dem.v2.hdr"},
        {"../grids/DEM.FLT", "../grids/DEM.hdr"},
    };
    for (const auto& [name, beside] : cases) {
        EXPECT_EQ(rastex::with_extension(name, "hdr"), beside) << name;
    }
    // The extension comes back without its dot and in the case it was written, so a caller that
    // compares it must allow for case.
    EXPECT_EQ(rastex::extension_of("a.b/DEM.Flt"), "Flt");
    EXPECT_EQ(rastex::extension_of("a.b/dem"), "");
}

} // namespace
