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

// The routes format_values may take to the same text. Widened 4-byte
// values have vector routes where the processor has them: AVX-512 at any
// precision, AVX2 from 3 to 9 digits; 8-byte values have AVX-512 at any
// precision and AVX2 up to 9 digits; the portable route takes every value.
// `fastest` is the route chosen_value_route gives.
enum class value_route { fastest, portable, avx2, avx512 };

// The environment variable that forces a route, by its name ("portable",
// "avx2" or "avx512"), for tests and benchmarks.
inline constexpr const char* value_route_variable = "RASTEX_VALUE_ROUTE";

// Whether this processor and system run the route.
bool value_route_runs(value_route route);

const char* value_route_name(value_route route);

// The route `fastest` stands for, chosen once a process: the one the
// environment variable names where it runs, else the fastest that runs.
value_route chosen_value_route();

// Writes each value as format_value does, each followed by a tab; the
// output needs room for values.size() * (max_value_text + 1) characters.
// Choosing the precision once for many values is what makes this faster.
// A route that does not run here is taken as the portable one.
char* format_values(char* out, std::span<const double> values, std::int32_t precision,
                    value_route route = value_route::fastest);

// Writes v in fixed form with six decimals ("%f" style), as header lines
// show the corner coordinates, cell size and no-data marker.
char* format_fixed6(char* out, double v);

// Writes a 32-bit integer in decimal.
char* format_int32(char* out, std::int32_t v);

} // namespace rastex
