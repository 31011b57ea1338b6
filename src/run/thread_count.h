// The threads a run converts with. RASTEX_THREADS=N sets them; without
// it, the processors the process may run on, up to the count beyond
// which more stop helping (the reading and writing stay on one thread).
#pragma once

namespace rastex {

inline constexpr const char* thread_count_variable = "RASTEX_THREADS";

// More threads than these only wait on the one that reads and writes.
inline constexpr int default_thread_limit = 8;
// A larger count asked for is taken as this.
inline constexpr int max_thread_count = 256;

// The count a value of the variable asks for: digits alone, at least 1
// (a larger count than max_thread_count is that). No value, or an empty
// one, gives the default. False for any other value.
bool parse_thread_count(const char* value, int default_count, int& count);

// The default: the usable processors, up to default_thread_limit.
int default_thread_count();

} // namespace rastex
