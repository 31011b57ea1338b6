// The character classes of text grids, one definition for every reader:
// white space as C's isspace has it in the "C" locale, decimal digits and
// ASCII letters in lower case.
#pragma once

#include <cstddef>
#include <string_view>

namespace rastex {

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of a digit character, or a value above 9 for any other: one
// compare tells a digit and gives its value, as the scanning loops want.
constexpr unsigned digit_value(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

constexpr bool is_decimal_digit(char c)
{
    return digit_value(c) <= 9;
}

constexpr char lower_case(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the word is `lower` (written in lower case) in any letter case.
constexpr bool same_word_any_case(std::string_view word, std::string_view lower)
{
    if (word.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower_case(word[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

} // namespace rastex
