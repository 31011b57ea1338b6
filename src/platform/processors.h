// What the machine lets this process run with: how many processors (its
// affinity where the system keeps one: a Slurm task or taskset that gives
// it one CPU gets one, else the processors the system has, at least 1),
// and how much address space a limit on it leaves (ulimit -v, as batch
// systems such as Grid Engine's h_vmem set it), which every thread's
// stack takes its share of.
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

} // namespace rastex
