// The syntax of a decimal, described once for every reader of numbers: an
// optional sign, digits with an optional point or comma (at least one
// digit in all), then, after at least one digit, an optional exponent:
// "e" or "E", a sign, digits. An "e" and sign that no digit follows are
// taken but count for nothing.
//
// The scan is a small machine that can stop at the end of any piece of
// text and go on with the next: the window scanner runs it once over the
// text it holds, the reader of numbers longer than the window over one
// window after another. What the digits become is the caller's: a 64-bit
// significand on the fast route, the kept leading digits on the long one.
// No value is made here; decimal_value.h makes it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "input/text_chars.h"

namespace rastex {

// Written exponents beyond this many powers of ten count as this many: far
// beyond any shift of the point that the digits of a number can make (one
// a character read), and beyond every double, while the sum of the two
// still fits 64 bits. Only that sum is clamped, where a value is made.
inline constexpr long long exponent_saturation = 1'000'000'000'000'000'000;
static_assert(exponent_saturation < std::numeric_limits<long long>::max() / 2);

// Where a scan stands: what the next character may be.
enum class decimal_phase : std::uint8_t {
    sign,          // the start: a sign, a digit, a point or comma
    whole,         // digits, a point or comma, an exponent
    fraction,      // digits, an exponent
    exponent_sign, // after "e": a sign or exponent digits
    exponent,      // exponent digits
    done,          // the number ended where the scan stopped
};

struct decimal_scan {
    decimal_phase phase = decimal_phase::sign;
    bool negative = false;
    bool comma = false;        // a comma stood for the point
    bool has_exponent = false; // an exponent with digits was written
    bool exponent_negative = false;
    long long exponent = 0; // as written, saturated at exponent_saturation; 0 when none counts
};

// How many of the eight characters at p are digits before the first
// that is none, and their value, the first the most significant: one load
// and a few word operations in place of up to eight steps of a loop, each
// waiting on the last one's multiplication.
inline int leading_digits(const char* p, std::uint32_t& value)
{
    if constexpr (std::endian::native != std::endian::little) {
        return 0;
    }
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    constexpr std::uint64_t high_nibbles = 0xF0F0F0F0F0F0F0F0;
    constexpr std::uint64_t zeros = 0x3030303030303030;
    // A byte of `other` is nonzero unless its character is 0x30 to 0x3F
    // and stays below 0x40 with 6 more: a digit. A carry out of a byte
    // beyond 0xF9 reaches only bytes after it, which no longer count.
    const std::uint64_t other = ((v & high_nibbles) ^ zeros) | (((v + 0x0606060606060606) & high_nibbles) ^ zeros);
    const int count = std::countr_zero(other) / 8;
    if (count == 0) {
        return 0;
    }
    // The digits' values in the last `count` bytes, zeros before them.
    v = (v - zeros) << (64 - 8 * count);
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;   // pairs, below 100
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF; // fours, below 10^4
    value = static_cast<std::uint32_t>(v * 10000 + (v >> 32));
    return count;
}

// Whether the caller's digits take several at a time.
template <class Digits>
concept takes_digit_groups = requires(Digits& d, std::uint32_t v, int n)
{
    d.whole_digits(v, n);
    d.fraction_digits_of(v, n);
};

// Takes runs of digits eight at a time from p while at least eight bytes
// are left, giving each run's value and length to `take`; returns where
// the runs end.
template <class Take>
inline const char* take_digit_groups(const char* p, const char* end, Take take)
{
    for (std::uint32_t v; end - p >= 8;) {
        const int n = leading_digits(p, v);
        if (n == 0) {
            break;
        }
        take(v, n);
        p += n;
        if (n < 8) {
            break;
        }
    }
    return p;
}

// Scans on from p as far as the number goes, at most to end, and returns
// where it stopped. The phase tells whether the number ended there (done)
// or may go on in the text after end. The digits go to the caller's
// `digits`: whole_digit(d) and fraction_digit(d) take a digit of value d
// (and, where it has them, whole_digits(v, n) and fraction_digits_of(v, n)
// the value v of n digits), any() tells whether one came, and exponent_mark(at)
// where an exponent begins.
template <class Digits>
inline const char* scan_decimal(const char* p, const char* end, decimal_scan& s, Digits& digits)
{
    switch (s.phase) {
    case decimal_phase::sign:
        if (p == end) {
            return p;
        }
        if (*p == '-' || *p == '+') {
            s.negative = *p == '-';
            ++p;
        }
        s.phase = decimal_phase::whole;
        [[fallthrough]];
    case decimal_phase::whole:
        if constexpr (takes_digit_groups<Digits>) {
            p = take_digit_groups(p, end, [&](std::uint32_t v, int n) { digits.whole_digits(v, n); });
        }
        for (unsigned d; p != end && (d = digit_value(*p)) <= 9; ++p) {
            digits.whole_digit(d);
        }
        if (p == end) {
            return p;
        }
        if (*p == '.' || *p == ',') {
            s.comma = *p == ',';
            ++p;
        }
        // Without a point the fraction's digits take nothing: the
        // character here is no digit.
        s.phase = decimal_phase::fraction;
        [[fallthrough]];
    case decimal_phase::fraction:
        if constexpr (takes_digit_groups<Digits>) {
            p = take_digit_groups(p, end, [&](std::uint32_t v, int n) { digits.fraction_digits_of(v, n); });
        }
        for (unsigned d; p != end && (d = digit_value(*p)) <= 9; ++p) {
            digits.fraction_digit(d);
        }
        if (p == end) {
            return p;
        }
        if (!digits.any() || (*p != 'e' && *p != 'E')) {
            s.phase = decimal_phase::done;
            return p;
        }
        digits.exponent_mark(p);
        ++p;
        s.phase = decimal_phase::exponent_sign;
        [[fallthrough]];
    case decimal_phase::exponent_sign:
        if (p == end) {
            return p;
        }
        if (*p == '-' || *p == '+') {
            s.exponent_negative = *p == '-';
            ++p;
        }
        s.phase = decimal_phase::exponent;
        [[fallthrough]];
    case decimal_phase::exponent: {
        long long magnitude = s.exponent_negative ? -s.exponent : s.exponent;
        const char* const first = p;
        for (unsigned d; p != end && (d = digit_value(*p)) <= 9; ++p) {
            magnitude = magnitude < exponent_saturation / 10 ? magnitude * 10 + d : exponent_saturation;
        }
        s.exponent = s.exponent_negative ? -magnitude : magnitude;
        s.has_exponent = s.has_exponent || p != first;
        if (p != end) {
            s.phase = decimal_phase::done;
        }
        return p;
    }
    case decimal_phase::done: return p;
    }
    return p;
}

} // namespace rastex
