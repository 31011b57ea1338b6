// Where the white space of a text is, 64 bytes at a time, as one bit a
// byte: what lets the reader find every cell of a block at once, so that
// no cell waits on the end of the one before it. With AVX2 where the
// processor has it, eight bytes at a time in a word elsewhere; both give
// the same bits.
#pragma once

#include <cstdint>

namespace rastex {

inline constexpr int mask_block = 64;

// Bit i is set when p[i] is white space (text_chars.h), i < 64.
std::uint64_t white_space_mask_portable(const char* p);

// The same by AVX2; false from white_space_mask_avx2_runs when the
// processor lacks it, and then it must not be called.
bool white_space_mask_avx2_runs();
std::uint64_t white_space_mask_avx2(const char* p);

// The mask by the fastest way this processor has.
using white_space_masker = std::uint64_t (*)(const char* p);
white_space_masker chosen_white_space_mask();

} // namespace rastex
