// Asks the processor for the cache lines of memory a thread is about to
// write, ahead of its stores. A job's text goes into a buffer that the
// writer, on another core, read last: each line must first be taken back
// from that core's cache, and a store that waits for its line holds up
// those after it, where a prefetch for writing lets many lines come at
// once.
#pragma once

namespace rastex {

// A hint only: [from, to) may lie anywhere, in memory the caller owns;
// no byte changes. On x86-64 it is PREFETCHW, where the processor has it
// and the process's route asks for it (targets/routes.h); elsewhere the
// compiler's prefetch for writing.
void prefetch_for_writing(const char* from, const char* to);

} // namespace rastex
