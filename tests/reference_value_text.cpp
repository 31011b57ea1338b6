/*
 * Works out the expected text of a double without a library formatter. The value is expanded to
 * all its decimal digits in big-integer arithmetic and cut to 17 digits with ties to even; each
 * format then rounds that string half up and places the point. The digits and the exponent travel
 * as a pair, and each rounding that carries into a new leading digit must raise the exponent too.
 * Zeros, infinities and NaNs are dealt with before the expansion, which needs a finite value above
 * zero.
 */
#include "reference_value_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace rastex_test {

namespace {

// Little-endian limbs of nine decimal digits.
using big = std::vector<std::uint32_t>;
constexpr std::uint32_t limb = 1000000000;

// With limbs below 10^9, a product plus its carry stays below 10^9 * 2^32, about 4.3 * 10^18, so
// any 32-bit factor fits in 64 bits.
void multiply(big& n, std::uint32_t factor)
{
    std::uint64_t carry = 0;
    for (auto& d : n) {
        std::uint64_t v = std::uint64_t{d} * factor + carry;
        d = static_cast<std::uint32_t>(v % limb);
        carry = v / limb;
    }
    // The carry can be larger than one limb: a factor of 5^13 can leave up to 1220703124, which
    // takes two.
    while (carry) {
        n.push_back(static_cast<std::uint32_t>(carry % limb));
        carry /= limb;
    }
}

std::string to_string(const big& n)
{
    // Only the top limb is printed bare. The others are padded to nine digits, or {5, 1} would
    // read "15" instead of "1000000005".
    std::string s = std::to_string(n.back());
    for (std::size_t i = n.size() - 1; i-- > 0;) {
        std::string part = std::to_string(n[i]);
        s += std::string(9 - part.size(), '0') + part;
    }
    return s;
}

// Adds one unit in the last place of a digit string; true if it overflowed
// into a new leading digit (the string then reads 1 followed by zeros).
bool increment(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    // "999" has become "000" here; adding the 1 and dropping the last zero gives "100". The length
    // stays the same, so the caller has to raise its exponent.
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    return true;
}

// 17 significant digits, ties to even; returns digits and the exponent X
// with value ~ d1.d2...d17 * 10^X.
std::string seventeen_digits(double magnitude, int& x)
{
    exact_decimal e = exact_expansion(magnitude);
    // The expansion reads 0.d1d2... and this function returns d1.d2..., so the exponent is one
    // less.
    x = e.point - 1;
    std::string d = e.digits;
    if (d.size() <= 17) {
        return d.append(17 - d.size(), '0');
    }
    std::string kept = d.substr(0, 17);
    std::string rest = d.substr(17);
    bool up;
    // Any first dropped digit but 5 decides alone. After a 5, a later nonzero digit puts the value
    // above the tie; an exact tie goes up only if the last kept digit is odd.
    if (rest[0] != '5') {
        up = rest[0] > '5';
    } else {
        bool beyond = rest.find_first_not_of('0', 1) != std::string::npos;
        up = beyond || ((kept[16] - '0') % 2 == 1);
    }
    if (up && increment(kept)) {
        ++x;
    }
    return kept;
}

std::string strip_fraction_zeros(std::string s)
{
    // Without a point the zeros carry value: "100" must not become "1".
    if (s.find('.') == std::string::npos) {
        return s;
    }
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

std::string special_chars(std::uint64_t bits)
{
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    bool quiet = (bits >> 51) & 1;
    // This test has to come first: an infinity has the quiet bit clear as well and would pass for
    // a signalling NaN.
    if (fraction == 0) {
        return "1#INF";
    }
    if (!quiet) {
        return "1#SNAN";
    }
    if (bits == 0xFFF8000000000000ULL) {
        return "1#IND";
    }
    return "1#QNAN";
}

char char_at(const std::string& s, long long i)
{
    return i >= 0 && i < static_cast<long long>(s.size()) ? s[static_cast<std::size_t>(i)] : '0';
}

} // namespace

exact_decimal exact_expansion(double magnitude)
{
    int exponent;
    // The fraction lies in [0.5, 1), so scaling it by 2^53 gives a whole number with nothing lost.
    // For 0.5 that is m = 2^52 and e = -53.
    double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent
    // Scale to an integer mantissa m with magnitude = m * 2^e.
    std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int e = exponent - 53;
    big n{static_cast<std::uint32_t>(m % limb)};
    for (std::uint64_t rest = m / limb; rest; rest /= limb) {
        n.push_back(static_cast<std::uint32_t>(rest % limb));
    }
    int scale = 0; // value = n * 10^-scale
    // Several factors at a time, each product still within 64 bits.
    for (; e >= 29; e -= 29) {
        multiply(n, std::uint32_t{1} << 29);
    }
    for (; e > 0; --e) {
        multiply(n, 2);
    }
    // A division by 2 is done as a multiplication by 5 with one more decimal place, which keeps n
    // whole. 5^13 is the largest power of five that fits in 32 bits.
    for (; e <= -13; e += 13) {
        multiply(n, 1220703125); // 5^13
        scale += 13;
    }
    for (; e < 0; ++e) {
        multiply(n, 5);
        ++scale;
    }
    std::string digits = to_string(n);
    // The point is fixed before trailing zeros go, since removing them would change the length.
    // For 0.5, n is 5 * 10^52 with 53 digits and scale is 53, so point is 0 and the result reads
    // 0.5.
    int point = static_cast<int>(digits.size()) - scale;
    std::size_t first = digits.find_first_not_of('0');
    digits = digits.substr(first);
    while (digits.back() == '0') {
        digits.pop_back();
    }
    return {digits, point};
}

std::string reference_format_value(double v, std::int32_t precision)
{
    long long p = precision < 0 ? 6 : precision == 0 ? 1 : precision;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    std::string sign = (bits >> 63) ? "-" : "";
    double magnitude = std::fabs(v);
    if (magnitude == 0) {
        return sign + "0";
    }
    std::string d;
    int x = 0;
    if (std::isfinite(v)) {
        d = seventeen_digits(magnitude, x);
        long long keep = p < 17 ? p : 17;
        std::string kept = d.substr(0, static_cast<std::size_t>(keep));
        // Half up, unlike the step to 17 digits: 0.125 at precision 2 gives "13" and so "0.13".
        if (keep < 17 && d[static_cast<std::size_t>(keep)] >= '5' && increment(kept)) {
            ++x;
        }
        d = kept;
    } else {
        // Whole at every precision.
        const std::string chars = special_chars(bits);
        return sign + chars.substr(0, 1) + "." + chars.substr(1);
    }
    // d holds the significant characters; later positions are zeros.
    std::string text;
    // The choice uses the exponent after rounding. 99999.5 at precision 5 rounds to 10000 with x =
    // 5, and is therefore written "1e+005", with at least three exponent digits.
    if (x < -4 || x >= p) {
        text.append(d, 0, 1).append(".").append(d, 1);
        text = strip_fraction_zeros(text);
        std::string ex = std::to_string(x < 0 ? -x : x);
        text.append("e").append(x < 0 ? "-" : "+").append(3 - std::min<std::size_t>(ex.size(), 3), '0').append(ex);
    } else if (x < 0) {
        text.append("0.").append(static_cast<std::size_t>(-x - 1), '0').append(d);
        text = strip_fraction_zeros(text);
    } else {
        for (int i = 0; i <= x; ++i) {
            text += char_at(d, i);
        }
        text += ".";
        for (long long i = x + 1; i < static_cast<long long>(d.size()); ++i) {
            text += char_at(d, i);
        }
        text = strip_fraction_zeros(text);
    }
    return sign + text;
}

std::string reference_format_fixed6(double v)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    std::string sign = (bits >> 63) ? "-" : "";
    double magnitude = std::fabs(v);
    std::string d;
    int x = 0;
    if (!std::isfinite(v)) {
        // The characters are laid out below like digits with x = 0, and missing places become
        // zeros: "1#INF" gives "1.#INF00".
        d = special_chars(bits);
    } else if (magnitude != 0) {
        d = seventeen_digits(magnitude, x);
        // Keep the digits up to the sixth decimal; round half up on the next.
        long long keep = x + 7;
        // At x = -7 the first digit is the seventh decimal: 5e-7 rounds up to 0.000001, 4e-7 to
        // zero. Anything smaller is zero, and the sign stays.
        if (keep <= 0) {
            bool up = keep == 0 && d[0] >= '5';
            d.assign(1, up ? '1' : '0');
            x = up ? -6 : 0;
        } else if (keep < 17) {
            std::string kept = d.substr(0, static_cast<std::size_t>(keep));
            if (d[static_cast<std::size_t>(keep)] >= '5' && increment(kept)) {
                ++x;
            }
            d = kept;
        }
    } else {
        d = "0";
    }
    std::string text;
    if (x < 0) {
        std::string fraction = std::string(static_cast<std::size_t>(-x - 1), '0') + d;
        // A carry leaves one digit too few: 0.09999996 keeps "99999", which turns into "10000"
        // with x = -1, and the sixth decimal has to be filled in.
        fraction.resize(6, '0');
        text.append("0.").append(fraction);
    } else {
        for (int i = 0; i <= x; ++i) {
            text += char_at(d, i);
        }
        text += ".";
        for (int i = x + 1; i <= x + 6; ++i) {
            text += char_at(d, i);
        }
    }
    return sign + text;
}

} // namespace rastex_test
