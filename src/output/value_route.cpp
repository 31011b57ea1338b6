/*
 * Settles which route value formatting takes: the environment variable is asked first, then the
 * choice shared through cpu_route, and the answer is kept. Processor checks are left to
 * cpu_route_runs.
 */
#include <cstdlib>
#include <cstring>

#include "output/value_text.h"
#include "platform/cpu_route.h"

namespace rastex {

namespace {

// Never gives fastest, so format_values_by, which replaces fastest by this result, always goes on
// with a concrete route.
value_route value_route_of(cpu_route route)
{
    switch (route) {
    case cpu_route::portable: return value_route::portable;
    case cpu_route::avx2: return value_route::avx2;
    case cpu_route::avx512: return value_route::avx512;
    }
    return value_route::portable;
}

} // namespace

bool value_route_runs(value_route route)
{
    switch (route) {
    case value_route::fastest:
    case value_route::portable: return true;
    case value_route::avx2: return cpu_route_runs(cpu_route::avx2);
    case value_route::avx512: return cpu_route_runs(cpu_route::avx512);
    }
    return false;
}

const char* value_route_name(value_route route)
{
    switch (route) {
    case value_route::fastest: return "fastest";
    case value_route::portable: return "portable";
    case value_route::avx2: return "avx2";
    case value_route::avx512: return "avx512";
    }
    return "";
}

// The static is initialized by the first call, with concurrent callers waiting; later changes to
// the environment have no effect.
value_route chosen_value_route()
{
    // The value text's own variable first, as it was before one variable
    // forced every stage.
    static const value_route chosen = [] {
        cpu_route named = cpu_route::portable;
        // An unset variable arrives here as a null pointer.
        if (cpu_route_named(std::getenv(value_route_variable), named)) {
            return value_route_of(named);
        }
        return value_route_of(chosen_cpu_route());
    }();
    return chosen;
}

} // namespace rastex
