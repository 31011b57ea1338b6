/*
 * Gathers a header's keywords and numbers and turns them into one grid's values. keyword_of looks
 * up a word, give_keyword records its number, and place_header judges the whole set at the end, so
 * the order of the keywords does not matter.
 */
#include "input/header_fields.h"

#include <algorithm>

#include "input/text_chars.h"

namespace rastex {

namespace {

// Indexed by header_keyword, so the order here must be the enum's: keyword_of casts the index it
// finds straight to the enum.
constexpr std::array<std::string_view, keyword_count> keyword_names = {
    "ncols", "nrows", "xllcorner", "xllcenter", "yllcorner", "yllcenter", "cellsize", "dx", "dy", "nodata_value",
};
static_assert(std::max_element(keyword_names.begin(), keyword_names.end(), [](auto a, auto b) {
                  return a.size() < b.size();
              })->size() == longest_keyword);

// The no-data marker of a header that names none, as the format has it.
constexpr double default_nodata = -9999.0;

} // namespace

header_keyword keyword_of(std::string_view word)
{
    for (std::size_t k = 0; k < keyword_count; ++k) {
        if (same_word_any_case(word, keyword_names[k])) {
            return static_cast<header_keyword>(k);
        }
    }
    return not_a_keyword;
}

// The key must not be not_a_keyword, which is one past the end of both arrays.
void give_keyword(keyword_values& given, header_keyword key, double value)
{
    given.value[key] = value;
    given.count[key] = std::min(given.count[key] + 1, 2);
}

bool place_header(const keyword_values& k, grid_header& header)
{
    for (int n : k.count) {
        if (n > 1) {
            return false;
        }
    }
    const auto& n = k.count;
    // A sum of 1 means corner or centre, not both; 0 and 2 fail alike.
    if (n[kw_ncols] != 1 || n[kw_nrows] != 1 || n[kw_xllcorner] + n[kw_xllcenter] != 1 ||
        n[kw_yllcorner] + n[kw_yllcenter] != 1) {
        return false;
    }
    double dx;
    double dy;
    if (n[kw_cellsize] == 1 && n[kw_dx] + n[kw_dy] == 0) {
        dx = dy = k.value[kw_cellsize];
    } else if (n[kw_cellsize] == 0 && n[kw_dx] == 1 && n[kw_dy] == 1) {
        dx = k.value[kw_dx];
        dy = k.value[kw_dy];
        // Equal sides make a square cell, written as one cellsize line.
        if (dx != dy) {
            // Set only here: for square cells header.dy keeps what the caller passed in.
            header.dy = dy;
        }
    } else {
        return false;
    }
    // A centre lies half a cell inside the corner, along its own axis.
    header.values[0] = k.value[kw_ncols];
    header.values[1] = k.value[kw_nrows];
    // With xllcenter 105 and dx 10, the corner is 105 - 5 = 100.
    header.values[2] = n[kw_xllcorner] == 1 ? k.value[kw_xllcorner] : k.value[kw_xllcenter] - dx / 2;
    header.values[3] = n[kw_yllcorner] == 1 ? k.value[kw_yllcorner] : k.value[kw_yllcenter] - dy / 2;
    header.values[4] = dx;
    header.values[5] = n[kw_nodata_value] == 1 ? k.value[kw_nodata_value] : default_nodata;
    return true;
}

} // namespace rastex
