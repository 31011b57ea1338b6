// Text grids as input: recognised by their first four bytes "ncol", then
// read as a stream of items where line breaks are white space like any
// other. Header keywords are skipped unread; six numbers follow them in the
// fixed order ncols, nrows, xllcorner, yllcorner, cellsize, nodata_value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/grid_header.h"
#include "platform/text_input.h"

namespace rastex {

// True if the stream's first four bytes are exactly "ncol".
bool test_text_signature(std::FILE* in);

// Fills header values 1 to 6 from six keyword and number pairs. Returns
// false when the input ends early or a number is missing or malformed.
bool read_text_header(text_reader& in, grid_header& header);

// Reads the next `columns` numbers into input_row (resized to fit) and
// returns how many were read before the input ended or an item was not a
// number; equal to `columns` on success. Memory grows only with the
// numbers actually read.
std::int32_t read_text_row(text_reader& in, std::int32_t columns, std::vector<double>& input_row);

// The number syntax: an optional sign, digits with an optional point (at
// least one digit), then an optional exponent "e" or "E", sign, digits.
// An "e" and sign that no digit follows belong to the number but do not
// count. Infinities, NaNs and hexadecimal are not numbers.
struct number_scan {
    enum { number, no_digits, need_more } outcome;
    std::size_t length; // characters taken from the text, also on no_digits
    double value;       // the nearest double; overflow gives an infinity
};

// Scans the number that begins text. `final` tells that no more characters
// follow text; otherwise reaching its end gives need_more.
number_scan scan_number(std::string_view text, bool final);

} // namespace rastex
