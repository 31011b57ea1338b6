// An ordered pipeline over a bounded set of jobs, the way TBB's
// parallel_pipeline runs its filters over a fixed number of tokens,
// written with the standard library alone. Each job goes through five
// stages: read (one at a time, in order), parse (any thread), place (one at
// a time, in order), format (any thread) and write (one at a time, in
// order, several consecutive jobs a call). One thread is the same pipeline
// run by the caller alone.
//
// The stages are the caller's; the pipeline only decides who runs what and
// when. Jobs are slots numbered from 0, used again once written: a stage
// keeps what a job holds under its slot number. Jobs in flight are bounded
// by the bytes they hold, not by their count, so that the memory does not
// grow with the threads. A stage that finds no memory says so instead of
// failing: the job waits until others have been written and given theirs
// back, and only when nothing else can go on is it run with `must` set,
// when it is to record the failure in the job and go on. Nothing a stage
// does ends in an exception.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace rastex {

enum class stage_outcome { done, no_memory };

struct write_outcome {
    std::size_t retired = 0; // of the jobs given, oldest first: written whole, their slots free
    bool stuck = false;      // the oldest left waits on jobs not yet read
    bool ended = false;      // the run is over: nothing more is read or written
};

struct pipeline_stages {
    // The next job of the input into the slot. `must`: no other job can
    // give memory back, so a lack of it is to be recorded in the job.
    std::function<stage_outcome(std::size_t job, bool must)> read;
    // May be empty: jobs then go from reading straight to their place.
    std::function<stage_outcome(std::size_t job, bool must)> parse;
    // Called with the pipeline's lock held, so it must be brief; true when
    // nothing is to be read after this job.
    std::function<bool(std::size_t job)> place;
    std::function<stage_outcome(std::size_t job, bool must)> format;
    // The formatted jobs at the front, oldest first. `must`: nothing else
    // can go on until it writes what it can, so it may not wait for more.
    std::function<write_outcome(std::span<const std::size_t> jobs, bool must)> write;
    // What the job holds now, for the budget; called with the lock held.
    std::function<std::size_t(std::size_t job)> bytes;
};

struct pipeline_limits {
    int threads = 1;                 // the caller's among them
    std::size_t budget = 0;          // bytes that jobs in flight may hold; one job at least
    std::size_t most_jobs = 1 << 12; // in flight, whatever they hold
};

// Runs the stages until write says the run ended, with up to
// limits.threads threads (fewer when the system will not start them: the
// outcome is the same). False when even the pipeline's own bookkeeping
// found no memory, before any job was read.
bool run_ordered_pipeline(const pipeline_stages& stages, const pipeline_limits& limits);

} // namespace rastex
