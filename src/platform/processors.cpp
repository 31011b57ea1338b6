/*
 * Asks the system for the process's affinity first and falls back to the hardware count when that
 * query fails or yields nothing.
 */
#include "platform/processors.h"

#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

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

} // namespace rastex
