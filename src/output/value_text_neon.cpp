// NEON's value text: the text of 8-byte values four at a time in words,
// written once over word lanes, compiled here for NEON.
#include "output/value_text_vector.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output/decimal_rounding.h"
#include "output/kept_decimal_rounding.h"

#include "simd/targets_built.h"

#ifdef RASTEX_NEON_ROUTES
#include <arm_neon.h>

namespace rastex {

namespace {

namespace neon {

#include "simd/word_lanes_neon.h"

#include "output/value_text_words_generic.h"

} // namespace neon

} // namespace

void prepare_doubles_neon(int precision, const double* values, std::size_t count, prepared_texts& prepared)
{
    neon::prepare_at<true>(precision, values, count, prepared);
}

} // namespace rastex

#endif
