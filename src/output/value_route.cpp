#include <cstdlib>
#include <cstring>

#include "output/value_text.h"
#include "output/value_text_vector.h"

namespace rastex {

bool value_route_runs(value_route route)
{
    switch (route) {
    case value_route::fastest:
    case value_route::portable: return true;
    case value_route::avx2: return avx2_route_runs();
    case value_route::avx512: return avx512_route_runs();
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

value_route chosen_value_route()
{
    // Once a process: the route named in the environment where this
    // processor runs it, else the fastest it runs.
    static const value_route chosen = [] {
        const char* named = std::getenv(value_route_variable);
        for (value_route r : {value_route::portable, value_route::avx2, value_route::avx512}) {
            if (named != nullptr && std::strcmp(named, value_route_name(r)) == 0 && value_route_runs(r)) {
                return r;
            }
        }
        if (avx512_route_runs()) {
            return value_route::avx512;
        }
        return avx2_route_runs() ? value_route::avx2 : value_route::portable;
    }();
    return chosen;
}

} // namespace rastex
