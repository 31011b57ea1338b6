// How many processors this process may run on: its affinity where the
// system keeps one (a Slurm task or taskset that gives it one CPU gets
// one), else the processors the system has. At least 1.
#pragma once

namespace rastex {

int usable_processors();

} // namespace rastex
