#include "output/digit_layout.h"

#include <cassert>
#include <cstring>

namespace rastex {

char* lay_out_long_rare(char* out, char lead, digit_bytes rest, int n, int x, int p)
{
    if (x >= 0 && x < p) {
        // Every digit is before the point, and zeros follow up to it: the
        // callers come here with 17 digits or more before it.
        assert(x >= 16);
        out[0] = lead;
        store_bytes(out + 1, rest);
        std::memset(out + 17, '0', static_cast<std::size_t>(x + 1 - 17));
        return out + x + 1;
    }
    if (x < 0 && x >= -4) {
        store_word(out, 0x3030303030302E30ULL); // "0.000000"
        out += 1 - x;
        out[0] = lead;
        store_bytes(out + 1, rest);
        return out + n;
    }
    out[0] = lead;
    out[1] = '.';
    store_bytes(out + 2, rest);
    return put_exponent(out + (n > 1 ? n + 1 : 1), x);
}

} // namespace rastex
