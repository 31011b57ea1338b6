// Number scanning of text grids: what it takes is exactly the longest
// prefix in the number syntax, and its value is what strtod gives for
// that same text.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "input/text_grid_reader.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The syntax written out plainly: sign, digits and point with at least one
// digit, then "e" or "E" with its sign taken even when no digit follows.
// Returns the length of the number, or -1 (with the length of what a
// failed read uses up in used) when there is none.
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
    if (i < s.size() && s[i] == '.') {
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
    return static_cast<long long>(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const rastex::number_scan scan = rastex::scan_number(text, true);
    std::size_t used = 0;
    const long long length = reference_length(text, used);
    if (length < 0) {
        if (scan.outcome != rastex::number_scan::no_digits || scan.length != used) {
            std::abort();
        }
        return 0;
    }
    if (scan.outcome != rastex::number_scan::number || scan.length != static_cast<std::size_t>(length)) {
        std::abort();
    }
    // strtod reads the same characters (it stops by itself at a lone "e").
    const std::string token(text.substr(0, static_cast<std::size_t>(length)));
    const double expected = std::strtod(token.c_str(), nullptr);
    if (std::bit_cast<std::uint64_t>(expected) != std::bit_cast<std::uint64_t>(scan.value)) {
        std::fprintf(stderr, "\"%s\": %a, strtod %a\n", token.c_str(), scan.value, expected);
        std::abort();
    }
    // Asked with more text to come, it never settles early.
    if (static_cast<std::size_t>(length) == size &&
        rastex::scan_number(text, false).outcome != rastex::number_scan::need_more) {
        std::abort();
    }
    return 0;
}
