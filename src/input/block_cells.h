// The cells of a text grid's window, a block of 64 bytes at a time: one
// mask of the block's white space gives where each of its cells starts
// and ends, so that every cell is converted on its own and none waits on
// the end of the one before it. The mask by the target's vector
// registers where it has them, eight bytes at a time in a word elsewhere;
// plain cells of up to 16 bytes one a 128-bit lane, four at a time by
// AVX-512 and two by AVX2 and NEON; those of up to 32 bytes one at a time
// by AVX-512 and of up to 24 by AVX2; others by words. Every route gives
// the same cells.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/grid_cell.h"

namespace rastex {

inline constexpr int cell_block = 64;

// Blocks go four at a time, a chunk: every cell of a chunk is found, then
// every cell converted.
inline constexpr int cell_chunk = 4 * cell_block;

// What a block reader needs readable from its position: a chunk, and the
// loads of the cell that the chunk cuts.
inline constexpr std::ptrdiff_t block_room = cell_chunk + 48;

// The cells of whole chunks from p, while [p, end) holds block_room
// bytes, into row[j, stop); p is at a cell's start or white space. Stops
// at a cell that is no plain decimal (an optional minus, digits, an
// optional point and digits, at most 19 digits) or that a chunk cannot
// hold, with p at its start, for the scan of one number at a time; or
// after row[stop - 1], with p just past it. Returns the new j.
using block_reader = std::size_t (*)(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop);

// The reader of each target, for its table of kernels (targets/routes.h),
// each built where its target is: the portable one everywhere, which
// leaves every cell to the scan of one number at a time on big-endian
// processors.
std::size_t read_blocks_portable(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop);
std::size_t read_blocks_avx2(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop);
std::size_t read_blocks_avx512(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop);
std::size_t read_blocks_neon(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop);

} // namespace rastex
