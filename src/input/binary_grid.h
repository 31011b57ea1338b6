// Binary grids: twelve header values, then the rows, all little-endian
// IEEE floats of one width (4 bytes: single, 8 bytes: double). The width is
// told only by where the no-data marker -9999 stands in the header.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/grid_header.h"
#include "common/row_buffer.h"
#include "platform/byte_source.h"

namespace rastex {

// How many first bytes of a stream each sentinel test looks at.
inline constexpr std::size_t double_sentinel_bytes = 48;
inline constexpr std::size_t single_sentinel_bytes = 24;

// True if the sixth 8-byte value of the first bytes is exactly -9999.
bool test_double_sentinel(std::string_view first_bytes);

// True if the sixth 4-byte value of the first bytes is exactly -9999.
bool test_single_sentinel(std::string_view first_bytes);

// Header value k (from 0) of a binary grid of the type's width, from its
// first bytes, which hold it.
double first_binary_value(std::string_view first_bytes, grid_type type, std::size_t k);

// Fills the twelve header values from the source's first bytes, widening
// 4-byte values. Returns false when the input holds fewer than twelve.
bool read_binary_header(byte_source& in, grid_type type, grid_header& header);

// Reads the next row of `columns` values into input_row (resized to fit)
// and returns how many whole values the input still held, at most
// `columns`, or that memory for the row ran out. Buffers grow only as far
// as values actually arrive (common/row_buffer.h). The values are stored
// in `order`: little-endian in rastex's own grids, either in an ESRI
// float grid's.
row_read read_binary_row(byte_source& in, grid_type type, std::int32_t columns, std::vector<double>& input_row,
                         std::vector<float>& staging_row, std::endian order = std::endian::little);

// Reads up to out.size() values as they follow in the input, for rows
// converted elsewhere; returns how many whole values it held (the bytes of
// a last partial one are used up).
std::size_t read_binary_values(byte_source& in, std::span<double> out, std::endian order = std::endian::little);
std::size_t read_binary_values(byte_source& in, std::span<float> out, std::endian order = std::endian::little);

// Passes over `count` bytes before the cells; false when the input ends
// first.
bool skip_binary_bytes(byte_source& in, std::uint64_t count);

} // namespace rastex
