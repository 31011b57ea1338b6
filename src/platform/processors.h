// What the machine lets this process run with: how many processors (its
// affinity where the system keeps one: a Slurm task or taskset that gives
// it one CPU gets one, else the processors the system has, at least 1),
// and how much address space a limit on it leaves (ulimit -v, as batch
// systems such as Grid Engine's h_vmem set it), which every thread's
// stack takes its share of; and the hint for a thread that waits in a
// loop.
#pragma once

#include <cstdint>
#include <optional>

namespace rastex {

int usable_processors();

// The bytes of address space the process may still map, when a limit is
// set and the system tells what is mapped; none when there is no limit.
std::optional<std::uint64_t> address_space_left();

// The address space a thread's stack takes.
std::uint64_t thread_stack_bytes();

// Keeps the allocator from reserving address space for each thread (the
// C library's arenas of 64 MiB), where address space is limited.
void share_one_allocator_arena();

// Tells the processor that this thread waits in a loop on another one, so
// that the core it shares gives that one its resources, and the loop
// does not flood the memory system with loads: x86's PAUSE, ARM's YIELD.
inline void pause_while_waiting()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

} // namespace rastex
