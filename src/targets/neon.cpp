// The NEON target, on every AArch64 processor: the block reader's
// generic stages over NEON's lanes; the value text and the text pass are
// the portable target's until they have generic stages of their own.
#include "output/cell_text.h"
#include "output/value_text.h"
#include "platform/text_input.h"
#include "simd/targets_built.h"
#include "targets/routes.h"

#ifdef RASTEX_NEON_ROUTES

namespace rastex {

const route_kernels neon_route = {
    .name = "neon",
    .values = value_text_portable,
    .cells = cell_text_portable,
    .read_blocks = read_blocks_neon,
    .translate = translate_text_portable,
    .prefetch_exclusive = false,
};

} // namespace rastex

#endif
