// Number scanning of text grids: what it takes is exactly the longest
// prefix in the number syntax, and its value is what strtod gives for
// that same text (a decimal comma made a point); the texts of infinities
// and NaNs give their own bits.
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
#include "number_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const rastex::number_scan scan = rastex::scan_number(text, true);
    // Asked with more text to come, it never settles at the end of what it has.
    auto settles_early = [&](std::size_t length) {
        return length == size && rastex::scan_number(text, false).outcome != rastex::number_scan::need_more;
    };
    if (const rastex_fuzz::special s = rastex_fuzz::reference_special(text); s.malformed) {
        if (scan.outcome != rastex::number_scan::malformed || scan.length != s.length) {
            std::abort();
        }
        return 0;
    } else if (s.length != 0) {
        if (scan.outcome != rastex::number_scan::number || scan.length != s.length ||
            std::bit_cast<std::uint64_t>(scan.value) != s.bits || settles_early(s.length)) {
            std::abort();
        }
        return 0;
    }
    std::size_t used = 0;
    const long long length = rastex_fuzz::reference_length(text, used);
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
