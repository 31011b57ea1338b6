// Header value text: the corner, cell size and no-data marker of a header
// line. They are written with six decimals, as always, wherever that text
// gives back the very value; otherwise with the fewest digits that do, so
// that no reader places the grid elsewhere or misses its no-data cells.
#pragma once

#include <cstddef>

namespace rastex {

// No header value text is longer: a sign, "0.", then at most 324 decimals
// (the last digit of the smallest subnormal double), or a six-decimal text.
inline constexpr std::size_t max_header_value_text = 330;

// Writes v as a header value and returns the end of the text. The text
// reads back as v in the width the grid's values were stored in: as a
// 4-byte float when four_byte is set, as an 8-byte one otherwise.
// - Six decimals, "%f" style, whenever those read back as v; so do every
//   integer up to 2^53 and every value of at most six decimals.
// - Otherwise the shortest decimal that reads back as v (the nearest one
//   where several are as short), in plain notation with at least six
//   decimals: 0.0000001, 0.00083333335.
// Infinities and NaNs keep their six-decimal texts (1.#INF00).
char* format_header_value(char* out, double v, bool four_byte);

} // namespace rastex
