// Marks a region of code for one instruction set, as if every function in
// it were declared with target(...): a generic stage included inside such
// a region is compiled once for each target, over that target's
// primitives, while the rest of the program stays plain x86-64.
#pragma once

#define RASTEX_STRINGIFY(x) #x

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined registers that its own AVX-512
// intrinsics start from for uninitialised values (its bug 105593).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#if defined(__clang__)
#define RASTEX_TARGET_REGION(features)                                                                                 \
    _Pragma(RASTEX_STRINGIFY(clang attribute push(__attribute__((target(features))), apply_to = function)))
#define RASTEX_TARGET_REGION_END _Pragma("clang attribute pop")
#else
#define RASTEX_TARGET_REGION(features) _Pragma("GCC push_options") _Pragma(RASTEX_STRINGIFY(GCC target(features)))
#define RASTEX_TARGET_REGION_END _Pragma("GCC pop_options")
#endif
