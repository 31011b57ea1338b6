// The texts that stand for infinities and NaNs in a number's place: those
// other tools write (nan, inf, infinity in any letter case) and those
// rastex writes (1.#INF, 1.#IND, 1.#QNAN, 1.#SNAN, then any zeros).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/binary64.h"

namespace rastex {

// A text found: the characters it takes (0 for none) and the bits of its
// magnitude; `more` when the text ends before it is known which text, if
// any, this is.
struct special_scan {
    bool more;
    std::size_t length;
    std::uint64_t bits;
};

// nan, inf or infinity at p, in any letter case; the longest that fits.
special_scan scan_special_word(const char* p, const char* end, bool final);

// What follows "1.#" in rastex's texts (INF, IND, QNAN or SNAN, in
// capitals), then any run of zeros, as header lines show them.
special_scan scan_special_code(const char* p, const char* end, bool final);

} // namespace rastex
