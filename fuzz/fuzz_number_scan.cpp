// Number scanning of text grids: what it takes is exactly the longest
// prefix in the number syntax, and its value is what strtod gives for
// that same text (a decimal comma made a point); the texts of infinities and NaNs give their own bits.
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "input/number_scan.h"

namespace {

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

bool space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The syntax written out plainly: sign, digits and point (or comma) with at
// least one digit, then "e" or "E" with its sign taken even when no digit
// follows. Returns the length of the number, or -1 (with the length of what
// a failed read uses up in used) when there is none; a number with a comma
// that anything but white space follows is malformed (-2, its length in
// used).
long long reference_length(std::string_view s, std::size_t& used)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && digit(s[i])) {
        ++i;
        ++digits;
    }
    const bool comma = i < s.size() && s[i] == ',';
    if (i < s.size() && (s[i] == '.' || comma)) {
        ++i;
        while (i < s.size() && digit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        used = i;
        return -1;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        while (i < s.size() && digit(s[i])) {
            ++i;
        }
    }
    if (comma && i < s.size() && !space(s[i])) {
        used = i;
        return -2;
    }
    return static_cast<long long>(i);
}

// The texts of infinities and NaNs written out plainly: their length and
// bits, or length 0 when the text is none of them.
struct special {
    std::size_t length;
    std::uint64_t bits;
};

special reference_special(std::string_view s)
{
    std::size_t i = 0;
    std::uint64_t sign = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        sign = s[i] == '-' ? std::uint64_t{1} << 63 : 0;
        ++i;
    }
    std::string lower(s.substr(i, 8));
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string_view rest = s.substr(i);
    if (lower.starts_with("infinity")) {
        return {i + 8, sign | 0x7FF0000000000000};
    }
    if (lower.starts_with("inf")) {
        return {i + 3, sign | 0x7FF0000000000000};
    }
    if (lower.starts_with("nan")) {
        return {i + 3, sign | 0x7FF8000000000000};
    }
    const std::pair<std::string_view, std::uint64_t> codes[] = {
        {"1.#INF", 0x7FF0000000000000},
        {"1.#IND", 0x7FF8000000000000},
        {"1.#QNAN", 0x7FF8000000000001},
        {"1.#SNAN", 0x7FF0000000000001},
    };
    for (const auto& [code, bits] : codes) {
        if (rest.starts_with(code)) {
            std::size_t n = i + code.size();
            while (n < s.size() && s[n] == '0') {
                ++n;
            }
            return {n, sign | bits};
        }
    }
    return {0, 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const rastex::number_scan scan = rastex::scan_number(text, true);
    // Asked with more text to come, it never settles at the end of what it has.
    auto settles_early = [&](std::size_t length) {
        return length == size && rastex::scan_number(text, false).outcome != rastex::number_scan::need_more;
    };
    if (const special s = reference_special(text); s.length != 0) {
        if (scan.outcome != rastex::number_scan::number || scan.length != s.length ||
            std::bit_cast<std::uint64_t>(scan.value) != s.bits || settles_early(s.length)) {
            std::abort();
        }
        return 0;
    }
    std::size_t used = 0;
    const long long length = reference_length(text, used);
    if (length < 0) {
        const auto outcome = length == -1 ? rastex::number_scan::no_digits : rastex::number_scan::malformed;
        if (scan.outcome != outcome || scan.length != used) {
            std::abort();
        }
        return 0;
    }
    if (scan.outcome != rastex::number_scan::number || scan.length != static_cast<std::size_t>(length)) {
        std::abort();
    }
    // strtod reads the same characters (it stops by itself at a lone "e"),
    // with a point for the comma.
    std::string token(text.substr(0, static_cast<std::size_t>(length)));
    if (const std::size_t comma = token.find(','); comma != std::string::npos) {
        token[comma] = '.';
    }
    const double expected = std::strtod(token.c_str(), nullptr);
    if (std::bit_cast<std::uint64_t>(expected) != std::bit_cast<std::uint64_t>(scan.value)) {
        std::fprintf(stderr, "\"%s\": %a, strtod %a\n", token.c_str(), scan.value, expected);
        std::abort();
    }
    if (settles_early(static_cast<std::size_t>(length))) {
        std::abort();
    }
    return 0;
}
