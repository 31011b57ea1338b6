// The header rule that text grids and the header files of ESRI float grids
// share: which keyword names which field, in any letter case, and how the
// numbers given to the keywords make one grid's header values (a centre
// turned into the corner half a cell away, the marker -9999 when none is
// given).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/grid_header.h"

namespace rastex {

// A grid is placed by the corner or by the centre of its lower-left cell;
// its cells are squares (cellsize) or rectangles of width dx and height dy.
enum header_keyword : std::size_t {
    kw_ncols,
    kw_nrows,
    kw_xllcorner,
    kw_xllcenter,
    kw_yllcorner,
    kw_yllcenter,
    kw_cellsize,
    kw_dx,
    kw_dy,
    kw_nodata_value,
    keyword_count,
    not_a_keyword = keyword_count,
};

// The longest keyword, nodata_value.
inline constexpr std::size_t longest_keyword = 12;

// Which keyword the word is, in any letter case.
header_keyword keyword_of(std::string_view word);

// The numbers given to each keyword, and how often each was given.
struct keyword_values {
    std::array<double, keyword_count> value{};
    std::array<int, keyword_count> count{};
};

// Notes the number given to a keyword; twice is already too often, and
// stays so.
void give_keyword(keyword_values& given, header_keyword key, double value);

// Header values 1 to 6, and the height of cells that are not square, from
// the numbers given to each keyword; false when a field came twice or is
// missing, or the cell size is given both ways or by only one of dx and dy.
bool place_header(const keyword_values& given, grid_header& header);

} // namespace rastex
