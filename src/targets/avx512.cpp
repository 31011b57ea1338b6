// The AVX-512 target, on x86-64 processors with the set its code uses.
#include "output/cell_text.h"
#include "output/value_text.h"
#include "platform/text_input.h"
#include "simd/targets_built.h"
#include "targets/routes.h"

#ifdef RASTEX_X86_ROUTES

namespace rastex {

const route_kernels avx512_route = {
    .name = "avx512",
    .values = value_text_avx512,
    .cells = cell_text_avx512,
    .read_blocks = read_blocks_avx512,
    // AVX-512 adds nothing to a pass this simple.
    .translate = translate_text_avx2,
    .prefetch_exclusive = true,
};

} // namespace rastex

#endif
