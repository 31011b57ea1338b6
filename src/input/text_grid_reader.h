// Text grids as input: recognised by their first four bytes "ncol" in any
// letter case, then read as a stream of items where line breaks are white
// space like any other. The header's keywords name its numbers, in any
// order; the cells follow, ncols numbers to a row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/grid_header.h"
#include "platform/text_input.h"

namespace rastex {

// True if the stream's first four bytes are "ncol" in any letter case.
bool test_text_signature(std::FILE* in);

// Fills header values 1 to 6 from the run of keyword and number pairs at
// the start of the input. Keywords, in any letter case: ncols, nrows,
// xllcorner or xllcenter, yllcorner or yllcenter, cellsize (or dx and dy
// of equal value), and the optional nodata_value (-9999 when absent); a
// centre becomes the corner half a cell away. The run ends at the first
// item that is no keyword. When that item is a word and fewer than six
// pairs came before it, the header is six pairs of a word passed over
// unread and a number, taken in the fixed order ncols, nrows, xllcorner,
// yllcorner, cellsize, nodata_value, as hand-made files have it. Returns
// false when a number is missing or malformed, a keyword comes twice, a
// field is missing, or dx and dy differ.
bool read_text_header(text_reader& in, grid_header& header);

// Reads the next `columns` numbers (in the syntax of input/number_scan.h)
// into input_row (resized to fit) and returns how many were read before
// the input ended or an item was not a number; equal to `columns` on
// success. Memory grows only with the
// numbers actually read.
std::int32_t read_text_row(text_reader& in, std::int32_t columns, std::vector<double>& input_row);

} // namespace rastex
