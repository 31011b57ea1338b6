// The number syntax of text grids written out plainly, as the fuzz
// targets check the scanner against it: no code of the tool's own.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace rastex_fuzz {

inline bool digit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The syntax written out plainly: sign, digits and point (or comma) with at
// least one digit, then "e" or "E" with its sign taken even when no digit
// follows. Returns the length of the number, or -1 (with the length of what
// a failed read uses up in used) when there is none; a number with a comma
// that anything but white space follows is malformed (-2, its length in
// used).
inline long long reference_length(std::string_view s, std::size_t& used)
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
// bits, or length 0 when the text is none of them. "nan(" that letters,
// digits and underscores and ")" do not complete is malformed, its length
// then reaching the first wrong character.
struct special {
    std::size_t length;
    std::uint64_t bits;
    bool malformed = false;
};

inline special reference_special(std::string_view s)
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
    if (lower.starts_with("nan(")) {
        std::size_t n = i + 4;
        while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) != 0 || s[n] == '_')) {
            ++n;
        }
        if (n < s.size() && s[n] == ')') {
            return {n + 1, sign | 0x7FF8000000000000};
        }
        return {n, 0, true};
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

} // namespace rastex_fuzz
