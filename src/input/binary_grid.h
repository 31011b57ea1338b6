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

// Reads up to out.size() values as they follow in the input, stored in
// `order` (little-endian in rastex's own grids, either in an ESRI float
// grid's); returns how many whole values it held (the bytes of a last
// partial one are used up).
std::size_t read_binary_values(byte_source& in, std::span<double> out, std::endian order = std::endian::little);
std::size_t read_binary_values(byte_source& in, std::span<float> out, std::endian order = std::endian::little);

// Passes over `count` bytes before the cells; false when the input ends
// first.
bool skip_binary_bytes(byte_source& in, std::uint64_t count);

} // namespace rastex
