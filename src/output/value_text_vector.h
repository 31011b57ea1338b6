// The text of widened 4-byte values in vector registers. Four at a time
// with AVX2 from 3 digits on: the rounding from the table rows of
// decimal_rounding.h one value at a time, and what stays one value at a
// time in value_text.cpp is the store of each text; above 9 digits the
// fixed form only, which most grids hold. 8-byte values up to 9 digits,
// and kept decimals, are rounded four at a time in doubles there.
// Eight at a time with AVX-512, at any precision: the rounding too, each
// lane taking its row from a window of eight rows by a lane permute, each
// text made by a byte permute from a pattern chosen by its decimal
// exponent, and the texts packed into the output by a byte compress. The digits, the sign and the
// layout are vector work in both.
// The routes are chosen at run time, so the program runs on any x86-64
// processor, and on others the portable route alone is built.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "common/grid_cell.h"
#include "output/value_text.h"

namespace rastex {

// A batch of values made ready for their text, as arrays that vector
// stores fill: texts of up to 8 * Words bytes.
template <std::size_t Words>
struct prepared_batch {
    static constexpr std::size_t capacity = 256;
    std::uint64_t text[Words * capacity]; // a value's text, then spare bytes
    std::uint64_t length[capacity];       // the length of the text
    std::uint8_t ready[capacity / 4];     // per group of four: bit i when value i has its text
};

// Texts of up to 16 bytes, as at P <= 9 digits, and of up to 32.
using prepared_texts = prepared_batch<2>;
using prepared_long_texts = prepared_batch<4>;

// Prepares values[0, count), count <= capacity, at P digits (3 <= P <= 9):
// the text of every widened 4-byte value in the table's range. Other
// values are left for the general route.
void prepare_texts_avx2(int precision, const double* values, std::size_t count, prepared_texts& prepared);

// The same at 10 <= P <= 17 digits (17 for every precision above 16) for
// the values of the fixed form, with no exponent and at least one digit
// before the point.
void prepare_long_texts_avx2(int precision, const double* values, std::size_t count, prepared_long_texts& prepared);

// The same for 8-byte values at 1 <= P <= 9: the text of each normal
// value within about 10^(P - 23) to 10^(P + 22) that lies clear of a half
// unit, rounded in doubles. Other values are left.
void prepare_doubles_avx2(int precision, const double* values, std::size_t count, prepared_texts& prepared);

// The same for cells[0, count) at 1 <= P <= 9: the text of every kept
// decimal that its own digits round. Other cells are left.
void prepare_cells_avx2(int precision, const grid_cell* cells, std::size_t count, prepared_texts& prepared);

// Writes the texts of a prepared batch of `count`, each followed by a
// tab, with other(out, k) writing each that is not ready; returns the end.
template <std::size_t Words, class Other>
inline char* write_prepared(char* out, const prepared_batch<Words>& prepared, std::size_t count, Other other)
{
    constexpr std::size_t bytes = 8 * Words;
    for (std::size_t i = 0; i < count; i += 4) {
        const unsigned ready = prepared.ready[i / 4];
        if (ready == 0xF) {
            for (std::size_t k = i; k < i + 4; ++k) {
                std::memcpy(out, prepared.text + Words * k, bytes);
                out += prepared.length[k];
                *out++ = '\t';
            }
            continue;
        }
        const std::size_t end = i + 4 < count ? i + 4 : count;
        for (std::size_t k = i; k < end; ++k) {
            if ((ready >> (k - i)) & 1) {
                std::memcpy(out, prepared.text + Words * k, bytes);
                out += prepared.length[k];
            } else {
                out = other(out, k);
            }
            *out++ = '\t';
        }
    }
    return out;
}

// Whether `taken` holds for a batch's first four items and sixteen more
// spread over it: how a row loop chooses the route of a whole batch
// without a look at every item.
template <class Item, class Taken>
inline bool sampled_all(std::span<const Item> items, Taken taken)
{
    const std::size_t n = items.size();
    const std::size_t step = n / 16 + 1;
    for (std::size_t i = 0; i < n && i < 4; ++i) {
        if (!taken(items[i])) {
            return false;
        }
    }
    for (std::size_t i = n - 1; i < n; i -= step) { // stops as it wraps below 0
        if (!taken(items[i])) {
            return false;
        }
    }
    return true;
}

// Writes a value the general way, for the values a vector route leaves.
using value_writer = char* (*)(char* out, double v, std::int32_t precision);

// Writes values[0, count) as format_values does at P digits, 1 <= P <= 17
// (17 for every precision above 16, which comes in p as format_values
// takes it): by AVX-512 where the processor has it, `other` writing the
// values without a table row and, above 9 digits, those of the exponent
// form or below 1.
char* format_values_avx512(char* out, const double* values, std::size_t count, int precision, std::int32_t p,
                           value_writer other);

// The same for rows of 8-byte values: the direct route's rounding, in
// lanes up to 9 digits and value by value above, and the texts eight at a
// time.
char* format_doubles_avx512(char* out, const double* values, std::size_t count, int precision, std::int32_t p,
                            value_writer other);

// Writes one cell of a text grid and its tab.
using cell_writer = char* (*)(char* out, const grid_cell& cell);

// Writes cells[0, count) as format_cells does at P <= 9 digits: kept
// decimals rounded in lanes from their own digits, with the texts of the
// route above, `other` writing every other cell.
char* format_cells_avx512(char* out, const grid_cell* cells, std::size_t count, int precision, cell_writer other);

// The doubles of cells[0, count), as cell_value gives them, eight at a
// time.
void cell_values_avx512(const grid_cell* cells, std::size_t count, double* values);

#ifndef NDEBUG
// For builds with assertions: the text [text, end) of `count` values or
// cells, as a vector route wrote it, against the same written again by
// `portable(buffer)`, one at a time.
template <class Portable>
void assert_as_portable(const char* text, const char* end, std::size_t count, Portable portable)
{
    std::vector<char> again(count * (max_value_text + 1));
    const char* again_end = portable(again.data());
    assert(std::string_view(text, static_cast<std::size_t>(end - text)) ==
           std::string_view(again.data(), static_cast<std::size_t>(again_end - again.data())));
}
#endif

} // namespace rastex
