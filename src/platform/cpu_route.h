// The instruction set a process runs its vector stages with (the text
// pass, the block reader, the value text), chosen once from one probe of
// the processor, so that every stage takes the same route and one
// environment variable can force it for all of them.
#pragma once

// The vector routes are x86-64 code, built where the compiler can mark
// single functions for AVX2 or AVX-512; everywhere else the portable
// route alone is built.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(RASTEX_PORTABLE_ONLY)
#define RASTEX_X86_ROUTES 1
#endif

namespace rastex {

// AVX2 is AVX2 alone; AVX-512 is the set its code uses (F, BW, DQ, VL,
// CD, VBMI, VBMI2 and POPCNT), so that a processor without VBMI takes the
// AVX2 route for every stage.
enum class cpu_route { portable, avx2, avx512 };

// Forces the route of every stage by its name ("portable", "avx2" or
// "avx512"), for tests, benchmarks and a user who wants the portable
// code. A name not known, or of a route this processor does not run, is
// passed over.
inline constexpr const char* cpu_route_variable = "RASTEX_ROUTE";

// Whether this processor (and its system, which must save the registers)
// runs the route, as built.
bool cpu_route_runs(cpu_route route);

const char* cpu_route_name(cpu_route route);

// The route a name gives, where the processor runs it; false otherwise.
bool cpu_route_named(const char* name, cpu_route& route);

// Once a process: the route the environment variable names where it
// runs, else the fastest that runs.
cpu_route chosen_cpu_route();

} // namespace rastex
