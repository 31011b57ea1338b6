// Value text: how a cell value or a header value becomes characters.
//
// Every value is first taken to 17 significant digits (the decimal nearest
// to it, ties to even), and only that digit string is rounded, half up, to
// the requested precision. Infinities and NaNs are written whole at every
// precision, 1.#INF, 1.#IND, 1.#QNAN or 1.#SNAN with their sign: no
// rounding cuts them into texts that read as numbers. In the six-decimal
// form of header lines they take zeros up to the six places (1.#INF00).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rastex {

// No text produced here is longer: a sign, 309 integer digits, the point
// and six decimals is the worst case.
inline constexpr std::size_t max_value_text = 320;

// Precision as the run gives it: negative means 6, zero means 1.
constexpr std::int32_t effective_precision(std::int32_t precision)
{
    return precision < 0 ? 6 : precision == 0 ? 1 : precision;
}

// Writes v at the given significant digits ("%.*g" style with three-digit
// exponents) and returns the end of the text.
char* format_value(char* out, double v, std::int32_t precision);

// Writes each value as format_value does, each followed by a tab, by the
// process's route (targets/routes.h); the output needs room for
// values.size() * (max_value_text + 1) characters. Choosing the precision
// once for many values is what makes this faster.
char* format_values(char* out, std::span<const double> values, std::int32_t precision);

// The same by each target, for its table of kernels: widened 4-byte
// values by AVX-512 at any precision and by AVX2 from 3 digits on (above
// 9 in the fixed form only), 8-byte values by AVX-512 at any precision
// and by AVX2 up to 9 digits, everything else by the portable route. The
// vector ones are built on x86-64 alone.
char* value_text_portable(char* out, std::span<const double> values, std::int32_t precision);
char* value_text_avx2(char* out, std::span<const double> values, std::int32_t precision);
char* value_text_avx512(char* out, std::span<const double> values, std::int32_t precision);

// Writes v in fixed form with six decimals ("%f" style), as header lines
// show the corner coordinates, cell size and no-data marker.
char* format_fixed6(char* out, double v);

// Writes a 32-bit integer in decimal.
char* format_int32(char* out, std::int32_t v);

} // namespace rastex
