// The number syntax of text grids, scanned straight from a window of text:
// decimals with correct rounding, and the texts that stand for infinities
// and NaNs.
#pragma once

#include <cstddef>
#include <string_view>

namespace rastex {

// A number is an optional sign ("-" or "+"), then either
// - a decimal (input/decimal_syntax.h): digits with an optional point or
//   comma, then an optional exponent. Hexadecimal is not a number: 0x1A
//   reads as 0 and leaves the x. A number written with a comma (0,5 or
//   ,5E+02) must be followed by white space or the end of the text: 1,2,3
//   is malformed.
// - nan, inf or infinity in any letter case; nan(chars), with letters,
//   digits and underscores between the parentheses (anything else after
//   "nan(" is malformed); or the texts the writer gives infinities and
//   NaNs, 1.#INF, 1.#IND, 1.#QNAN, 1.#SNAN, each followed by any number of
//   zeros (as header lines show them: 1.#INF00). inf and 1.#INF read as an
//   infinity; nan, nan(chars) and 1.#IND as the quiet NaN with no payload;
//   1.#QNAN as the quiet NaN with payload 1; 1.#SNAN as the signalling NaN
//   with payload 1. Each takes the sign bit of its sign. Other texts after
//   "1.#" leave the number at "1.".
struct number_scan {
    enum { number, no_digits, malformed, need_more } outcome;
    std::size_t length; // characters taken from the text, also on failure
    double value;       // the nearest double; overflow gives an infinity
};

// Scans the number that begins text. `final` tells that no more characters
// follow text; otherwise a scan that reaches the end of text gives
// need_more, so a number is never cut at the edge of a window.
number_scan scan_number(std::string_view text, bool final);

} // namespace rastex
