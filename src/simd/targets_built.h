// Which instruction sets this build has code for: the vector targets are
// built where the compiler can mark single functions for them (AVX2 and
// AVX-512 on x86-64) or where every processor of the architecture has
// them (NEON, which AArch64 requires); a portable-only build has none.
// Which of them a processor runs is the route registry's question
// (targets/routes.h).
#pragma once

#if !defined(RASTEX_PORTABLE_ONLY) && (defined(__GNUC__) || defined(__clang__))
#if defined(__x86_64__)
#define RASTEX_X86_ROUTES 1
#elif defined(__aarch64__) && defined(__ARM_NEON) && defined(__ORDER_LITTLE_ENDIAN__) &&                               \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define RASTEX_NEON_ROUTES 1
#endif
#endif
