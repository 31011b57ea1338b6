#include "output/value_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "output/decimal_rounding.h"
#include "output/digit_layout.h"
#include "output/precision_dispatch.h"
#include "output/value_text_vector.h"
#include "simd/targets_built.h"
#include "targets/routes.h"

namespace rastex {

namespace {

// Whether digit_layout's layouts serve this processor; emit_digits lays
// out digits elsewhere.
constexpr bool word_layout = std::endian::native == std::endian::little;

// Writes exactly n digits of t (leading zeros included) ending at out + n.
char* write_digits(char* out, std::uint64_t t, int n)
{
    char* p = out + n;
    while (p - out >= 2) {
        std::uint64_t pair = t % 100;
        t /= 100;
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * pair, 2);
    }
    if (p != out) {
        *--p = static_cast<char>('0' + t % 10);
    }
    return out + n;
}

// The strings that stand for the digits of infinities and NaNs.
const char* special_digits(std::uint64_t bits)
{
    if ((bits & fraction_mask) == 0) {
        return "1#INF";
    }
    if ((bits & quiet_bit) == 0) {
        return "1#SNAN";
    }
    if (bits == (sign_bit | exponent_mask | quiet_bit)) {
        return "1#IND";
    }
    return "1#QNAN";
}

// Infinities and NaNs are written whole at every precision: cut to fewer
// characters they would read as numbers (1 at precision 1) or as nothing
// a reader knows (1.#J). The point follows the first character.
char* format_special(char* out, const char* chars)
{
    const std::size_t len = std::strlen(chars);
    *out++ = chars[0];
    *out++ = '.';
    std::memcpy(out, chars + 1, len - 1);
    return out + len - 1;
}

// Writes exactly N digits of t (leading zeros included); N is known at
// compile time, so every division here becomes a multiplication.
template <int N>
void write_fixed_digits(char* out, std::uint64_t t)
{
    using word = std::conditional_t<(N <= 9), std::uint32_t, std::uint64_t>;
    word w = static_cast<word>(t);
    for (int i = N; i >= 2; i -= 2) {
        std::memcpy(out + i - 2, digit_pairs + 2 * (w % 100), 2);
        w /= 100;
    }
    if constexpr (N % 2 == 1) {
        out[0] = static_cast<char>('0' + w);
    }
}

// Lays out n significant digits (digits[0..n), n <= 17, with room to read
// 17 more) at decimal exponent x, in the form the precision p calls for,
// without trailing zeros after the point. For processors that
// digit_layout does not serve (big-endian ones).
[[maybe_unused]] char* emit_digits(char* out, const char* digits, int n, int x, std::int32_t p)
{
    while (n > 1 && digits[n - 1] == '0') {
        --n;
    }
    if (x < -4 || x >= p) {
        out[0] = digits[0];
        out[1] = '.';
        std::memcpy(out + 2, digits + 1, 16);
        return put_exponent(out + (n > 1 ? n + 1 : 1), x);
    }
    if (x < 0) {
        std::memcpy(out, "0.000", 5);
        out += 1 - x;
        std::memcpy(out, digits, 17);
        return out + n;
    }
    const int whole = x + 1;
    if (whole >= n) {
        std::memcpy(out, digits, 17);
        std::memset(out + n, '0', static_cast<std::size_t>(whole - n));
        return out + whole;
    }
    std::memcpy(out, digits, 16);
    out[whole] = '.';
    std::memcpy(out + whole + 1, digits + whole, 16);
    return out + n + 1;
}

template <int P>
inline char* format_short(char* out, std::uint64_t magnitude_bits)
{
    const decimal_digits d = round_to_digits<P>(magnitude_bits);
    if constexpr (word_layout) {
        return lay_out_digits<P>(out, d.digits, d.exponent);
    } else {
        char digits[40] = {}; // emit_digits copies past the digits
        write_fixed_digits<P>(digits, d.digits);
        return emit_digits(out, digits, P, d.exponent, P);
    }
}

char* format_long(char* out, std::uint64_t magnitude_bits, std::int32_t p)
{
    decimal17 d;
    if (!detail::round_direct_17(magnitude_bits, d)) {
        d = to_decimal17(std::bit_cast<double>(magnitude_bits));
    }
    if constexpr (word_layout) {
        return lay_out_17(out, d.digits, d.exponent, p);
    } else {
        char digits[40] = {};
        write_fixed_digits<17>(digits, d.digits);
        return emit_digits(out, digits, 17, d.exponent, p);
    }
}

// One value; P is the effective precision when it is 16 or less, and 0 for
// the precisions above, which come at run time in p.
template <int P>
inline char* format_any(char* out, std::uint64_t bits, std::int32_t p)
{
    if (bits & sign_bit) {
        *out++ = '-';
    }
    const std::uint64_t magnitude_bits = bits & ~sign_bit;
    if (magnitude_bits == 0) {
        *out++ = '0';
        return out;
    }
    if ((bits & exponent_mask) == exponent_mask) {
        return format_special(out, special_digits(bits));
    }
    if constexpr (P == 0) {
        return format_long(out, magnitude_bits, p);
    } else {
        return format_short<P>(out, magnitude_bits);
    }
}

template <int P>
[[gnu::noinline]] char* format_any_apart(char* out, std::uint64_t bits, std::int32_t p)
{
    return format_any<P>(out, bits, p);
}

// Widened 4-byte values, what most rows hold, go the short way in line;
// everything else through format_any. Above 16 digits the table gives
// the 17 digits that every longer precision writes.
template <int P>
inline char* format_one(char* out, double v, std::int32_t p)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if constexpr (word_layout) {
        constexpr int digits = P == 0 ? 17 : P;
        decimal_digits d;
        if (detail::round_widened_single<digits>(bits & ~sign_bit, d)) [[likely]] {
            *out = '-';
            out += (bits & sign_bit) != 0;
            if constexpr (P == 0) {
                return lay_out_17(out, d.digits, d.exponent, p);
            } else {
                return lay_out_digits<P>(out, d.digits, d.exponent);
            }
        }
        return format_any_apart<P>(out, bits, p);
    } else {
        return format_any<P>(out, bits, p);
    }
}

// A value that is no widened 4-byte value in a table row: what format_one
// does after it found no row.
template <int P>
inline char* format_other(char* out, double v, std::int32_t p)
{
    if constexpr (word_layout) {
        return format_any_apart<P>(out, std::bit_cast<std::uint64_t>(v), p);
    } else {
        return format_any<P>(out, std::bit_cast<std::uint64_t>(v), p);
    }
}

// Whether a batch looks like widened 4-byte values, so that the table
// rows serve it: by its first four values and sixteen more spread over it,
// every one of which must be one. A batch of 8-byte values thus takes the
// route of 8-byte values even where its first cells are exact 4-byte
// values, as the no-data marker is: the table route would leave every
// other value to one at a time.
inline bool looks_widened(std::span<const double> values)
{
    return sampled_all(values, [](double v) { return (std::bit_cast<std::uint64_t>(v) & widened_zero_mask) == 0; });
}

// The vector route: the texts of a batch at once by `prepare` (widened
// 4-byte values or 8-byte ones), then each value's text, or the general
// route for a value the batch left unprepared.
template <int P, class Batch>
char* format_prepared(char* out, std::span<const double> values, std::int32_t p,
                      void (*prepare)(int, const double*, std::size_t, Batch&))
{
    Batch prepared;
    for (std::size_t first = 0; first < values.size(); first += Batch::capacity) {
        const std::size_t count = std::min(Batch::capacity, values.size() - first);
        const double* v = values.data() + first;
        prepare(P == 0 ? 17 : P, v, count, prepared);
        out = write_prepared(out, prepared, count, [&](char* o, std::size_t k) { return format_other<P>(o, v[k], p); });
    }
    return out;
}

// A row of widened 4-byte values by the table route, value after value.
template <int P>
[[gnu::noinline]] char* format_widened(char* out, std::span<const double> values, std::int32_t p)
{
    for (double v : values) {
        out = format_one<P>(out, v, p);
        *out++ = '\t';
    }
    return out;
}

// A row of 8-byte values: no table row to look for.
template <int P>
[[gnu::noinline]] char* format_general(char* out, std::span<const double> values, std::int32_t p)
{
    for (double v : values) {
        out = format_any<P>(out, std::bit_cast<std::uint64_t>(v), p);
        *out++ = '\t';
    }
    return out;
}

} // namespace

// Each target's format_values: its precision chosen once for the batch,
// and the batch's route by whether it looks like widened 4-byte values.
char* value_text_portable(char* out, std::span<const double> values, std::int32_t precision)
{
    const std::int32_t p = effective_precision(precision);
    const bool widened = looks_widened(values);
    return with_precision(p, [&](auto constant) {
        constexpr int P = constant();
        return widened ? format_widened<P>(out, values, p) : format_general<P>(out, values, p);
    });
}

#ifdef RASTEX_X86_ROUTES

char* value_text_avx2(char* out, std::span<const double> values, std::int32_t precision)
{
    const std::int32_t p = effective_precision(precision);
    const bool widened = looks_widened(values);
    return with_precision(p, [&](auto constant) {
        constexpr int P = constant();
        // At 1 and 2 digits the texts one value at a time are shorter
        // work than the AVX2 route's stores of four.
        if constexpr (P >= 3 && P <= 9) {
            if (widened) {
                return format_prepared<P>(out, values, p, prepare_texts_avx2);
            }
        }
        if constexpr (P == 0 || P >= 10) {
            if (widened) {
                return format_prepared<P>(out, values, p, prepare_long_texts_avx2);
            }
        }
        if constexpr (P >= 1 && P <= 9) {
            if (!widened) {
                return format_prepared<P>(out, values, p, prepare_doubles_avx2);
            }
        }
        return widened ? format_widened<P>(out, values, p) : format_general<P>(out, values, p);
    });
}

char* value_text_avx512(char* out, std::span<const double> values, std::int32_t precision)
{
    const std::int32_t p = effective_precision(precision);
    const bool widened = looks_widened(values);
    return with_precision(p, [&](auto constant) {
        constexpr int P = constant();
        constexpr value_writer other = [](char* o, double v, std::int32_t q) { return format_other<P>(o, v, q); };
        return widened ? format_values_avx512(out, values.data(), values.size(), P == 0 ? 17 : P, p, other)
                       : format_doubles_avx512(out, values.data(), values.size(), P == 0 ? 17 : P, p, other);
    });
}

#endif

char* format_value(char* out, double v, std::int32_t precision)
{
    const std::int32_t p = effective_precision(precision);
    return with_precision(p, [&](auto constant) { return format_one<constant()>(out, v, p); });
}

char* format_values(char* out, std::span<const double> values, std::int32_t precision)
{
    static const auto values_text = chosen_route().values;
    char* const end = values_text(out, values, precision);
#ifndef NDEBUG
    if (values_text != value_text_portable) {
        assert_as_portable(out, end, values.size(),
                           [&](char* again) { return value_text_portable(again, values, precision); });
    }
#endif
    return end;
}

char* format_fixed6(char* out, double v)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if (bits & sign_bit) {
        *out++ = '-';
    }
    const std::uint64_t magnitude_bits = bits & ~sign_bit;
    char digits[24];
    int x = 0;
    if ((bits & exponent_mask) == exponent_mask) {
        // Seven characters reach the sixth decimal; the eighth is always a
        // padding zero, so no rounding happens.
        const char* chars = special_digits(bits);
        std::size_t len = std::strlen(chars);
        std::memset(digits, '0', 17);
        std::memcpy(digits, chars, len);
    } else if (magnitude_bits == 0) {
        std::memset(digits, '0', 17);
    } else {
        const decimal17 d = to_decimal17(std::bit_cast<double>(magnitude_bits));
        const int kept = d.exponent + 7; // digits up to the sixth decimal
        if (kept >= 17) {
            write_digits(digits, d.digits, 17);
            x = d.exponent;
        } else {
            const std::uint64_t millionths = round_to_millionths(d);
            int n = 7;
            while (n < 20 && millionths >= pow10_table[n]) {
                ++n;
            }
            write_digits(digits, millionths, n);
            x = n - 7;
            if (n < 17) {
                std::memset(digits + n, '0', static_cast<std::size_t>(17 - n));
            }
        }
    }
    // digits[i] for i >= 17 is a zero; integer part is x + 1 characters.
    const int whole = x + 1;
    const int known = whole < 17 ? whole : 17;
    std::memcpy(out, digits, static_cast<std::size_t>(known));
    out += known;
    std::memset(out, '0', static_cast<std::size_t>(whole - known));
    out += whole - known;
    *out++ = '.';
    for (int i = whole; i < whole + 6; ++i) {
        *out++ = i < 17 ? digits[i] : '0';
    }
    return out;
}

char* format_int32(char* out, std::int32_t v)
{
    std::uint32_t magnitude = static_cast<std::uint32_t>(v);
    if (v < 0) {
        *out++ = '-';
        magnitude = 0U - magnitude;
    }
    int n = 1;
    while (n < 10 && magnitude >= pow10_table[n]) {
        ++n;
    }
    return write_digits(out, magnitude, n);
}

} // namespace rastex
