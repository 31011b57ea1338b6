#include "platform/write_prefetch.h"

#include <cstddef>

#include "simd/targets_built.h"
#include "targets/routes.h"

#ifdef RASTEX_X86_ROUTES
#include <cpuid.h>
#endif

namespace rastex {

namespace {

constexpr std::ptrdiff_t line_bytes = 64;

using line_prefetch = void (*)(const char* from, const char* to);

// Asks for every line that [from, to) touches: one byte a line's length
// apart, and the last byte, which may lie in a line past them. Inlined,
// it takes the instruction set of the function it is in.
[[gnu::always_inline]] inline void each_line(const char* from, const char* to)
{
    for (std::ptrdiff_t at = 0; at < to - from; at += line_bytes) {
        __builtin_prefetch(from + at, 1, 3);
    }
    if (to > from) {
        __builtin_prefetch(to - 1, 1, 3);
    }
}

void prefetch_plain(const char* from, const char* to)
{
    each_line(from, to);
}

#ifdef RASTEX_X86_ROUTES
// Without the target the compilers make a prefetch for writing a plain
// PREFETCHT0, which leaves the line shared with the core that read it.
__attribute__((target("prfchw"))) void prefetch_exclusive(const char* from, const char* to)
{
    each_line(from, to);
}

bool has_prefetchw()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & bit_PRFCHW) != 0;
}
#endif

line_prefetch chosen_prefetch()
{
#ifdef RASTEX_X86_ROUTES
    if (chosen_route().prefetch_exclusive && has_prefetchw()) {
        return prefetch_exclusive;
    }
#endif
    return prefetch_plain;
}

} // namespace

void prefetch_for_writing(const char* from, const char* to)
{
    static const line_prefetch prefetch = chosen_prefetch();
    prefetch(from, to);
}

} // namespace rastex
