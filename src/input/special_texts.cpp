/*
 * Matches the texts for infinities and NaNs by prefix and gives their length and magnitude bits;
 * the caller applies the sign. Text that runs out is kept apart from text that differs, so a word
 * cut by the window's edge asks for more unless final is set.
 */
#include "input/special_texts.h"

#include <string_view>

namespace rastex {

namespace {

enum class agreement { whole, differs, cut };

// Compares the text at p with word; with any_case, letters of the text
// count in either case (word is in lower case then).
agreement compare_word(const char* p, const char* end, std::string_view word, bool any_case)
{
    for (char w : word) {
        if (p == end) {
            return agreement::cut;
        }
        const char c = any_case ? lower_case(*p++) : *p++;
        if (c != w) {
            return agreement::differs;
        }
    }
    return agreement::whole;
}

} // namespace

special_scan scan_special_word(const char* p, const char* end, bool final)
{
    const agreement nan = compare_word(p, end, "nan", true);
    const agreement inf = compare_word(p, end, "inf", true);
    if (nan == agreement::whole) {
        const char* q = p + 3;
        // A "nan" that ends the text gives 3 even when not final; scan_number then asks for more
        // itself, so a "(" still to come is not lost.
        if (q == end || *q != '(') {
            return {false, false, 3, quiet_nan_bits};
        }
        ++q;
        while (q != end && is_nan_payload(*q)) {
            ++q;
        }
        const std::size_t length = static_cast<std::size_t>(q - p);
        if (q == end) {
            // With final set, an unclosed payload is malformed, yet its length counts what was
            // scanned: read_long_number goes on from there.
            return {!final, final, length, quiet_nan_bits};
        }
        if (*q != ')') {
            return {false, true, length, quiet_nan_bits};
        }
        return {false, false, length + 1, quiet_nan_bits};
    }
    if (inf == agreement::whole) {
        switch (compare_word(p + 3, end, "inity", true)) {
        case agreement::whole: return {false, false, 8, infinity_bits};
        // At the final end, "infin" gives 3 and leaves "in" unread.
        case agreement::cut: return {!final, false, 3, infinity_bits};
        case agreement::differs: return {false, false, 3, infinity_bits};
        }
    }
    const bool cut = nan == agreement::cut || inf == agreement::cut;
    return {cut && !final, false, 0, 0};
}

special_scan scan_special_code(const char* p, const char* end, bool final)
{
    // A NaN needs a nonzero fraction, so the 1 keeps SNAN from being an infinity while its quiet
    // bit stays clear.
    static constexpr struct {
        std::string_view code;
        std::uint64_t bits;
    } codes[] = {
        {"INF", infinity_bits},
        {"IND", quiet_nan_bits},
        {"QNAN", quiet_nan_bits | 1},
        {"SNAN", infinity_bits | 1},
    };
    for (const auto& c : codes) {
        const agreement a = compare_word(p, end, c.code, false);
        if (a == agreement::cut && !final) {
            return {true, false, 0, 0};
        }
        if (a == agreement::whole) {
            const char* q = p + c.code.size();
            while (q != end && *q == '0') {
                ++q;
            }
            return {false, false, static_cast<std::size_t>(q - p), c.bits};
        }
    }
    return {false, false, 0, 0};
}

} // namespace rastex
