// The text of widened 4-byte values, four at a time with AVX2 where the
// processor has it: the rounding of the single-value route (the table rows
// of decimal_rounding.h) one value at a time, then the digits, the sign
// and the layout in every form in vector registers. What stays one value
// at a time in value_text.cpp is the store of each text. The route is
// chosen at run time, so the program runs on any x86-64 processor, and on
// others the portable route alone is built.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rastex {

// A batch of values at P <= 9 digits made ready for their text, as arrays
// that vector stores fill.
struct prepared_texts {
    static constexpr std::size_t capacity = 256;
    std::uint64_t text[2 * capacity]; // 16 bytes a value: its text, then spare bytes
    std::uint64_t length[capacity];   // the length of the text
    std::uint8_t ready[capacity / 4]; // per group of four: bit i when value i has its text
};

// Whether the processor (and the system) run the AVX2 route.
bool vector_route_available();

// Prepares values[0, count), count <= capacity, at P digits (1 <= P <= 9):
// the text of every widened 4-byte value in the table's range. Other
// values are left for the general route.
void prepare_texts(int precision, const double* values, std::size_t count, prepared_texts& prepared);

} // namespace rastex
