#include "platform/processors.h"

#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

#include <fstream>

namespace rastex {

int usable_processors()
{
#if defined(_WIN32)
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        int count = 0;
        // Each step clears the lowest set bit, so 1011 goes to 1010, 1000 and 0: three processors.
        for (; process_mask != 0; process_mask &= process_mask - 1) {
            ++count;
        }
        return count;
    }
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    // The library may return 0 for an unknown count.
    return count > 0 ? static_cast<int>(count) : 1;
}

std::optional<std::uint64_t> address_space_left()
{
#if defined(_WIN32)
    return std::nullopt;
#else
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    // The pages mapped now: the first number of /proc/self/statm.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) {
        return std::uint64_t{0}; // limited, by how much is not known: leave nothing to spare
    }
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    return cap > mapped ? cap - mapped : 0;
#endif
}

std::uint64_t thread_stack_bytes()
{
#if defined(_WIN32)
    return std::uint64_t{1} << 20; // the reservation of the executable's default stack
#else
    constexpr std::uint64_t usual = std::uint64_t{8} << 20;
    // The C library gives threads the stack size of this limit.
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return usual;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
#endif
}

void share_one_allocator_arena()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace rastex
