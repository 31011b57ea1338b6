#include "input/special_texts.h"

#include <string_view>

#include "input/text_chars.h"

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
        return {false, 3, quiet_nan_bits};
    }
    if (inf == agreement::whole) {
        switch (compare_word(p + 3, end, "inity", true)) {
        case agreement::whole: return {false, 8, infinity_bits};
        case agreement::cut: return {!final, 3, infinity_bits};
        case agreement::differs: return {false, 3, infinity_bits};
        }
    }
    const bool cut = nan == agreement::cut || inf == agreement::cut;
    return {cut && !final, 0, 0};
}

special_scan scan_special_code(const char* p, const char* end, bool final)
{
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
            return {true, 0, 0};
        }
        if (a == agreement::whole) {
            const char* q = p + c.code.size();
            while (q != end && *q == '0') {
                ++q;
            }
            return {false, static_cast<std::size_t>(q - p), c.bits};
        }
    }
    return {false, 0, 0};
}

} // namespace rastex
