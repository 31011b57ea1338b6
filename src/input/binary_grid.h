// Binary grids: twelve header values, then the rows, all little-endian
// IEEE floats of one width (4 bytes: single, 8 bytes: double). The width is
// told only by where the no-data marker -9999 stands in the header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/grid_header.h"

namespace rastex {

// Reads up to twelve 8-byte values into the header; true if the sixth is
// exactly -9999. The stream must be at its first byte.
bool test_double_sentinel(std::FILE* in, grid_header& header);

// Reads six 4-byte values; true if the sixth is exactly -9999. The stream
// must be at its first byte.
bool test_single_sentinel(std::FILE* in);

// Fills the twelve header values from the stream's first bytes, widening
// 4-byte values. Returns false when the file holds fewer than twelve.
bool read_binary_header(std::FILE* in, grid_type type, grid_header& header);

// Reads the next row of `columns` values into input_row (resized to fit)
// and returns how many whole values the file still held, at most `columns`.
// Buffers grow only as far as values actually arrive, so a header that
// claims more columns than the file has costs no memory.
std::int32_t read_binary_row(std::FILE* in, grid_type type, std::int32_t columns,
                             std::vector<double>& input_row, std::vector<float>& staging_row);

} // namespace rastex
