/*
 * Probes the processor once for the vector routes it runs and settles the one the process takes.
 * Both results sit in function-local statics, so the first call does the work and a later change
 * of the environment variable has no effect. A forced name passes the same check as the automatic
 * choice.
 */
#include "platform/cpu_route.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace rastex {

namespace {

struct processor_features {
    // Both stay false where RASTEX_X86_ROUTES is not defined, which leaves only the portable
    // route.
    bool avx2 = false;
    bool avx512 = false;
};

processor_features probe_processor()
{
    processor_features f;
#ifdef RASTEX_X86_ROUTES
    // The compilers' checks also ask the system whether it saves the
    // AVX and AVX-512 registers (XCR0), as a processor's bits alone do
    // not say.
    __builtin_cpu_init();
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
    // Starting from f.avx2 makes AVX-512 imply AVX2, so the narrower route can still be forced
    // there.
    f.avx512 = f.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
#endif
    return f;
}

} // namespace

bool cpu_route_runs(cpu_route route)
{
    static const processor_features features = probe_processor();
    switch (route) {
    case cpu_route::portable: return true;
    case cpu_route::avx2: return features.avx2;
    case cpu_route::avx512: return features.avx512;
    }
    return false;
}

const char* cpu_route_name(cpu_route route)
{
    switch (route) {
    case cpu_route::portable: return "portable";
    case cpu_route::avx2: return "avx2";
    case cpu_route::avx512: return "avx512";
    }
    return "";
}

// Writes route only on a match; the comparison is exact, so "AVX2" names nothing.
bool cpu_route_named(const char* name, cpu_route& route)
{
    for (cpu_route r : {cpu_route::portable, cpu_route::avx2, cpu_route::avx512}) {
        // The null test must precede strcmp, as getenv returns null for an unset variable.
        if (name != nullptr && std::strcmp(name, cpu_route_name(r)) == 0 && cpu_route_runs(r)) {
            route = r;
            return true;
        }
    }
    return false;
}

cpu_route chosen_cpu_route()
{
    static const cpu_route chosen = [] {
        cpu_route r = cpu_route::portable;
        if (cpu_route_named(std::getenv(cpu_route_variable), r)) {
            return r;
        }
        if (cpu_route_runs(cpu_route::avx512)) {
            return cpu_route::avx512;
        }
        return cpu_route_runs(cpu_route::avx2) ? cpu_route::avx2 : cpu_route::portable;
    }();
    return chosen;
}

} // namespace rastex
