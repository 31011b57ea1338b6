// AVX2's value text: the text of values four at a time in words, written
// once over word lanes, compiled here for AVX2.
#include "output/value_text_vector.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "output/decimal_rounding.h"
#include "output/kept_decimal_rounding.h"

#include "simd/targets_built.h"

#ifdef RASTEX_X86_ROUTES
#include <immintrin.h>

#include "simd/target_region.h"

namespace rastex {

namespace {

// Only these functions use AVX2; everything shared with the rest of the
// program is compiled for any x86-64.
RASTEX_TARGET_REGION("avx2")
namespace avx2 {

#include "simd/word_lanes_avx2.h"

#include "output/value_text_words_generic.h"

} // namespace avx2
RASTEX_TARGET_REGION_END

} // namespace

void prepare_texts_avx2(int precision, const double* values, std::size_t count, prepared_texts& prepared)
{
    avx2::prepare_at<false>(precision, values, count, prepared);
}

void prepare_long_texts_avx2(int precision, const double* values, std::size_t count, prepared_long_texts& prepared)
{
    avx2::prepare_long_at(precision, values, count, prepared);
}

void prepare_doubles_avx2(int precision, const double* values, std::size_t count, prepared_texts& prepared)
{
    avx2::prepare_at<true>(precision, values, count, prepared);
}

void prepare_cells_avx2(int precision, const grid_cell* cells, std::size_t count, prepared_texts& prepared)
{
    avx2::prepare_at<false>(precision, cells, count, prepared);
}

} // namespace rastex

#endif
