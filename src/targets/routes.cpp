#include "targets/routes.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "simd/targets_built.h"

namespace rastex {

namespace {

constexpr auto registry = std::to_array<const route_kernels*>({
#ifdef RASTEX_X86_ROUTES
    &avx512_route,
    &avx2_route,
#endif
#ifdef RASTEX_NEON_ROUTES
    &neon_route,
#endif
    &portable_route,
});

struct processor_features {
    bool avx2 = false;
    bool avx512 = false;
};

processor_features probe_processor()
{
    processor_features f;
#ifdef RASTEX_X86_ROUTES
    // The compilers' checks also ask the system whether it saves the
    // AVX and AVX-512 registers (XCR0), as a processor's bits alone do
    // not say. AVX-512 is the set its code uses (F, BW, DQ, VL, CD, VBMI,
    // VBMI2 and POPCNT), so that a processor without VBMI takes AVX2.
    __builtin_cpu_init();
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
    f.avx512 = f.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
#endif
    return f;
}

} // namespace

std::span<const route_kernels* const> registered_routes()
{
    return registry;
}

std::vector<const route_kernels*> running_routes()
{
    std::vector<const route_kernels*> runs;
    for (const route_kernels* r : registry) {
        if (route_runs(*r)) {
            runs.push_back(r);
        }
    }
    return runs;
}

bool route_runs(const route_kernels& route)
{
    static const processor_features features = probe_processor();
#ifdef RASTEX_X86_ROUTES
    if (&route == &avx2_route) {
        return features.avx2;
    }
    if (&route == &avx512_route) {
        return features.avx512;
    }
#endif
    // NEON is part of every AArch64 processor; portable runs everywhere.
    (void)features;
    (void)route;
    return true;
}

const route_kernels* route_named(const char* name)
{
    for (const route_kernels* r : registry) {
        if (name != nullptr && std::strcmp(name, r->name) == 0 && route_runs(*r)) {
            return r;
        }
    }
    return nullptr;
}

const route_kernels& chosen_route()
{
    static const route_kernels& chosen = []() -> const route_kernels& {
        for (const char* variable : {route_variable, route_variable_alias}) {
            if (const route_kernels* r = route_named(std::getenv(variable))) {
                return *r;
            }
        }
        for (const route_kernels* r : registry) {
            if (route_runs(*r)) {
                return *r;
            }
        }
        return portable_route;
    }();
    return chosen;
}

} // namespace rastex
