// The header file of an ESRI float grid (X.hdr beside the cells in X.flt,
// as ArcGIS, TUFLOW, WhiteboxTools and USGS write it): one keyword and its
// value a line. The grid's fields follow the text grid's header rule
// (input/header_fields.h; nodata is also taken for nodata_value); byteorder,
// nbits, pixeltype, nbands, layout and skipbytes say how the cells are
// stored, read as GDAL reads them; every other keyword is ignored.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/grid_header.h"

namespace rastex {

struct esri_header {
    // Lines that begin with ncols and nrows: the file is such a header.
    bool found = false;
    // The grid's fields make one header (the text grid's rule), and every
    // value of a keyword that this reader uses is well formed.
    bool readable = false;
    grid_header header; // when readable
    // The counts, where they are numbers given once.
    std::optional<double> ncols;
    std::optional<double> nrows;
    // The counts as the header writes them, for messages (a word of over
    // 40 characters cut, with "...").
    std::string ncols_text;
    std::string nrows_text;
    // The bytes the header says the cells take after skip_bytes: nrows
    // rows of ncols cells of nbits each, in every band; none where the
    // counts or nbits are not a size.
    std::optional<std::uint64_t> cell_bytes;
    std::uint64_t skip_bytes = 0;
    std::endian cell_order = std::endian::little; // byteorder; little-endian where the header names none
    // What the header says that makes its cells other than one band of
    // 4-byte floats ("nbits 16, pixeltype SIGNEDINT"); empty when they are.
    std::string unsupported;

    // The size of a file that holds just this grid.
    std::optional<std::uint64_t> file_bytes() const;
};

// Reads the header from its text (CR LF or LF lines; a Ctrl-Z ends it).
// `float_by_name` tells that the cells' file is named .flt, which makes
// them floats where the header names no pixeltype.
esri_header read_esri_header(std::string_view text, bool float_by_name);

} // namespace rastex
