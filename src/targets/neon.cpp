// The NEON target, on every AArch64 processor: the block reader's
// generic stages over NEON's lanes, and the value text's over its words
// for binary grids' 8-byte values (value_text_neon says why only those);
// the text of text grids' cells and the pass over text just read are the
// portable target's.
#include "output/cell_text.h"
#include "output/value_text.h"
#include "platform/text_input.h"
#include "simd/targets_built.h"
#include "targets/routes.h"

#ifdef RASTEX_NEON_ROUTES

namespace rastex {

const route_kernels neon_route = {
    .name = "neon",
    .values = value_text_neon,
    .cells = cell_text_portable,
    .read_blocks = read_blocks_neon,
    .translate = translate_text_portable,
    .prefetch_exclusive = false,
};

} // namespace rastex

#endif
