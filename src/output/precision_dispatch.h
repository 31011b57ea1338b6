// The precision as a compile-time constant, so that each precision's
// row loop has its divisions, tables and layout fixed when compiled.
#pragma once

#include <cstdint>
#include <type_traits>

namespace rastex {

// Calls action with the precision as a compile-time constant (0 above 16).
template <class Action>
char* with_precision(std::int32_t p, Action action)
{
    using std::integral_constant;
    switch (p) {
    case 1: return action(integral_constant<int, 1>{});
    case 2: return action(integral_constant<int, 2>{});
    case 3: return action(integral_constant<int, 3>{});
    case 4: return action(integral_constant<int, 4>{});
    case 5: return action(integral_constant<int, 5>{});
    case 6: return action(integral_constant<int, 6>{});
    case 7: return action(integral_constant<int, 7>{});
    case 8: return action(integral_constant<int, 8>{});
    case 9: return action(integral_constant<int, 9>{});
    case 10: return action(integral_constant<int, 10>{});
    case 11: return action(integral_constant<int, 11>{});
    case 12: return action(integral_constant<int, 12>{});
    case 13: return action(integral_constant<int, 13>{});
    case 14: return action(integral_constant<int, 14>{});
    case 15: return action(integral_constant<int, 15>{});
    case 16: return action(integral_constant<int, 16>{});
    default: return action(integral_constant<int, 0>{});
    }
}

} // namespace rastex
