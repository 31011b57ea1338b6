// The AVX2 target, on x86-64 processors that have it.
#include "output/cell_text.h"
#include "output/value_text.h"
#include "platform/text_input.h"
#include "simd/targets_built.h"
#include "targets/routes.h"

#ifdef RASTEX_X86_ROUTES

namespace rastex {

const route_kernels avx2_route = {
    .name = "avx2",
    .values = value_text_avx2,
    .cells = cell_text_avx2,
    .read_blocks = read_blocks_avx2,
    .translate = translate_text_avx2,
    .prefetch_exclusive = true,
};

} // namespace rastex

#endif
