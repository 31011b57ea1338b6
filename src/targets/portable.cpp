// The portable target: words and the library, on every processor.
#include "output/cell_text.h"
#include "output/value_text.h"
#include "platform/text_input.h"
#include "targets/routes.h"

namespace rastex {

const route_kernels portable_route = {
    .name = "portable",
    .values = value_text_portable,
    .cells = cell_text_portable,
    .read_blocks = read_blocks_portable,
    .translate = translate_text_portable,
    .prefetch_exclusive = false,
};

} // namespace rastex
