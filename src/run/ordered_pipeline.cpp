#include "run/ordered_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/processors.h"

namespace rastex {

namespace {

enum class job_state : std::uint8_t { to_place, to_format, busy, formatted, waits_for_memory };

enum class stage_kind : std::uint8_t { read, parse, format };

struct slot {
    job_state at = job_state::to_place;
    std::size_t bytes = 0; // counted into the budget
};

// A stage that found no memory, run again once a job has been written
// since (`after` is the count of writes then), or with `must` when
// nothing else can go on.
struct memory_wait {
    stage_kind kind = stage_kind::read;
    std::size_t job = 0;
    std::uint64_t after = 0;
};

inline constexpr std::size_t no_slot = ~std::size_t{0};

// How long past the start of a read a thread with nothing to do waits for
// it to end, when another read could follow, before it goes to sleep. A
// binary job's values are read in a few microseconds, less than a sleep
// and a wake-up cost the system; a text grid's window can take a hundred
// or more, and is slept through.
inline constexpr std::chrono::microseconds read_wait{20};

// A thread's own signal, so that the one woken is the one that went to
// sleep last: work that a few threads can keep up with stays on those
// few, warm in their caches, instead of going round them all.
struct sleeper {
    std::condition_variable wake;
    bool woken = false;
};

// Jobs in order, oldest first, in a ring whose room is made before a job
// is added, so that adding one never allocates.
struct job_ring {
    std::vector<std::size_t> jobs;
    std::size_t head = 0;
    std::size_t count = 0;

    bool empty() const { return count == 0; }
    std::size_t operator[](std::size_t k) const { return jobs[(head + k) % jobs.size()]; }
    std::size_t front() const { return jobs[head]; }
    std::size_t take()
    {
        const std::size_t job = jobs[head];
        head = (head + 1) % jobs.size();
        --count;
        return job;
    }
    void push_back(std::size_t job) { jobs[(head + count++) % jobs.size()] = job; }
    // Room for n jobs; false when memory for it ran out.
    bool make_room(std::size_t n) noexcept
    {
        if (n <= jobs.size()) {
            return true;
        }
        try {
            std::vector<std::size_t> grown(std::max(n, 2 * jobs.size()));
            for (std::size_t k = 0; k < count; ++k) {
                grown[k] = (*this)[k];
            }
            jobs.swap(grown);
            head = 0;
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
};

// Everything below is under `lock`. The invariants:
// - flight holds every job read and not yet written whole, in the order
//   read; the first `placed` of them have been placed, and only a placed
//   job is formatted or written;
// - every slot is in one of flight, free_slots, or read_slot (a read
//   under way or waiting for memory); to_format holds jobs of flight, and
//   every ring has room for all the slots;
// - reader_busy, writer_busy: the one thread that reads or writes is
//   outside the lock doing so; `busy` counts every thread outside it;
// - asleep holds the threads waiting for their signal, the last to sleep
//   last, and has room for every thread;
// - held is the sum of the bytes of the slots in flight.
struct pipeline {
    const pipeline_stages& stages;
    const std::size_t threads_asked;
    std::size_t thread_count = 1; // running, the caller's among them
    const std::size_t budget;
    const std::size_t most_jobs;

    std::mutex lock;
    std::vector<sleeper> sleepers; // one a thread, the caller's first
    std::vector<std::size_t> asleep;

    std::vector<slot> slots;
    std::vector<std::size_t> free_slots;
    job_ring flight;
    std::size_t placed = 0;
    std::size_t held = 0;
    std::size_t cap; // jobs in flight at most, lowered where memory ran out
    job_ring to_format;
    std::vector<memory_wait> waits;
    std::vector<std::size_t> batch; // the jobs of a write

    bool reader_busy = false;
    std::chrono::steady_clock::time_point read_began; // of the read under way, with threads
    // Stages ended so far, for the one thread at a time that waits
    // without the lock (`spinning`); it changes under the lock only.
    std::atomic<std::uint64_t> stages_ended{0};
    bool spinning = false;
    bool read_waits = false;         // a read found no memory and waits
    std::size_t read_slot = no_slot; // the slot it reads into, if it has one
    bool reading_done = false;
    bool writer_busy = false;
    bool front_stuck = false; // the oldest job waits on jobs not yet read
    bool ended = false;
    bool out_of_memory = false; // for the pipeline's own bookkeeping
    std::size_t busy = 0;
    std::uint64_t writes = 0; // calls of write that retired jobs
    std::uint64_t events = 0; // anything that may let the writer go on
    std::uint64_t write_seen = ~std::uint64_t{0};
    std::uint64_t must_write_seen = ~std::uint64_t{0}; // a write that may not wait finds nothing new since

    pipeline(const pipeline_stages& s, const pipeline_limits& limits)
        : stages(s), threads_asked(static_cast<std::size_t>(std::max(1, limits.threads))), budget(limits.budget),
          most_jobs(std::max<std::size_t>(1, limits.most_jobs)), cap(most_jobs)
    {
    }

    bool reserve() noexcept
    {
        try {
            constexpr std::size_t first_room = 64;
            slots.reserve(first_room);
            free_slots.reserve(first_room);
            waits.reserve(first_room + 1);
            batch.reserve(first_room);
            sleepers = std::vector<sleeper>(threads_asked);
            asleep.reserve(threads_asked);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return flight.make_room(64) && to_format.make_room(64);
    }

    // A slot to read into: a free one, or a new one, with room for it in
    // every list a slot can be in. False when memory for that ran out.
    bool take_slot(std::size_t& job) noexcept
    {
        if (!free_slots.empty()) {
            job = free_slots.back();
            free_slots.pop_back();
            return true;
        }
        const std::size_t n = slots.size() + 1;
        if (n > most_jobs || !flight.make_room(n) || !to_format.make_room(n)) {
            return false;
        }
        try {
            free_slots.reserve(n);
            waits.reserve(n + 1);
            slots.emplace_back();
        } catch (const std::bad_alloc&) {
            return false;
        }
        job = n - 1;
        return true;
    }

    bool front_formatted() const { return placed > 0 && slots[flight.front()].at == job_state::formatted; }

    bool can_read() const { return !reader_busy && can_read_after(); }

    // Whether a read could start once the one under way, if any, ended.
    bool can_read_after() const
    {
        if (ended || reading_done || read_waits) {
            return false;
        }
        if (flight.empty() || (front_stuck && placed == flight.count)) {
            return true; // nothing else can go on without more input
        }
        return flight.count < cap && held < budget;
    }

    bool can_write() const { return !ended && !writer_busy && front_formatted(); }

    std::size_t queued() const { return to_format.count; }

    void count_bytes(std::size_t job)
    {
        const std::size_t now = stages.bytes(job);
        held = held - slots[job].bytes + now;
        slots[job].bytes = now;
    }

    void lower_cap() { cap = std::max<std::size_t>(1, std::min(cap, flight.count)); }

    // Places the jobs read and parsed, in order, and queues them to be
    // formatted, but for `keep`: true when that one was placed, for the
    // caller to format.
    bool place_ready(std::size_t keep)
    {
        bool kept = false;
        while (placed < flight.count && slots[flight[placed]].at == job_state::to_place) {
            const std::size_t job = flight[placed++];
            if (stages.place(job)) {
                reading_done = true;
            }
            front_stuck = false;
            ++events;
            if (job == keep) {
                kept = true;
                slots[job].at = job_state::busy;
            } else {
                slots[job].at = job_state::to_format;
                to_format.push_back(job);
            }
        }
        return kept;
    }

    // Runs a stage outside the lock. What it leaves due for others, such
    // as the read after a read, is not to wait until it is done.
    template <class Stage>
    auto outside(std::unique_lock<std::mutex>& l, Stage stage)
    {
        ++busy;
        wake_for_tasks_due();
        l.unlock();
        const auto got = stage();
        l.lock();
        --busy;
        stages_ended.fetch_add(1, std::memory_order_relaxed);
        return got;
    }

    void wait_for_memory(stage_kind kind, std::size_t job, bool must)
    {
        if (must) {
            fail_bookkeeping(); // the stage was to record it, and did not
            return;
        }
        lower_cap();
        slots[job].at = job_state::waits_for_memory;
        waits.push_back({kind, job, writes}); // room reserved with the slots
    }

    void wait_to_read(std::size_t job, bool must)
    {
        if (must) {
            fail_bookkeeping();
            return;
        }
        lower_cap();
        read_waits = true;
        read_slot = job;
        waits.push_back({stage_kind::read, job, writes});
    }

    void read(std::unique_lock<std::mutex>& l, bool must)
    {
        std::size_t job = read_slot;
        read_waits = false;
        read_slot = no_slot;
        if (job == no_slot && !take_slot(job)) {
            wait_to_read(no_slot, must);
            return;
        }
        reader_busy = true;
        if (thread_count > 1) {
            read_began = std::chrono::steady_clock::now();
        }
        const stage_outcome got = outside(l, [&] { return stages.read(job, must); });
        reader_busy = false;
        if (got == stage_outcome::no_memory) {
            wait_to_read(job, must);
            return;
        }
        flight.push_back(job); // room made with the slot
        count_bytes(job);
        ++events;
        // The thread that read a job goes on with it, while its bytes are
        // in this core's caches.
        if (stages.parse) {
            parse(l, job, false);
        } else {
            place_and_format(l, job);
        }
    }

    // Runs the job's parse or format outside the lock; false when it found
    // no memory and waits.
    bool run_stage(std::unique_lock<std::mutex>& l, stage_kind kind, std::size_t job, bool must)
    {
        const auto& stage = kind == stage_kind::parse ? stages.parse : stages.format;
        slots[job].at = job_state::busy;
        if (outside(l, [&] { return stage(job, must); }) == stage_outcome::no_memory) {
            wait_for_memory(kind, job, must);
            return false;
        }
        count_bytes(job);
        return true;
    }

    // The job, ready to be placed, formatted here when its place is known
    // at once.
    void place_and_format(std::unique_lock<std::mutex>& l, std::size_t job)
    {
        slots[job].at = job_state::to_place;
        if (place_ready(job)) {
            format(l, job, false);
        }
    }

    void parse(std::unique_lock<std::mutex>& l, std::size_t job, bool must)
    {
        if (run_stage(l, stage_kind::parse, job, must)) {
            place_and_format(l, job);
        }
    }

    void format(std::unique_lock<std::mutex>& l, std::size_t job, bool must)
    {
        if (run_stage(l, stage_kind::format, job, must)) {
            slots[job].at = job_state::formatted;
            ++events;
        }
    }

    void write(std::unique_lock<std::mutex>& l, bool must)
    {
        // The batch is the writer's alone while it writes, so it grows here.
        batch.clear();
        try {
            batch.reserve(placed);
        } catch (const std::bad_alloc&) {
            // As many as it has room for.
        }
        for (std::size_t k = 0; k < placed && k < batch.capacity() && slots[flight[k]].at == job_state::formatted;
             ++k) {
            batch.push_back(flight[k]);
        }
        writer_busy = true;
        // What happens while it writes is news for the next write.
        const std::uint64_t seen = events;
        write_seen = seen;
        const write_outcome got = outside(l, [&] { return stages.write(batch, must); });
        writer_busy = false;
        for (std::size_t k = 0; k < got.retired; ++k) {
            const std::size_t job = flight.take();
            --placed;
            held -= slots[job].bytes;
            slots[job].bytes = 0;
            free_slots.push_back(job); // room reserved with the slots
        }
        if (got.retired > 0) {
            ++writes;
            ++events;
            write_seen = seen + 1 == events ? events : seen;
            // Memory came back: one more job in flight may go, up to the
            // bound, after a lack of it lowered it.
            cap = std::min(most_jobs, cap + 1);
        }
        front_stuck = got.stuck;
        if (got.ended) {
            end();
        }
    }

    void end()
    {
        ended = true;
        while (!asleep.empty()) {
            wake_last_asleep();
        }
    }

    void fail_bookkeeping()
    {
        out_of_memory = true;
        end();
    }

    // Runs a stage that waits for memory: the oldest that may run again,
    // or with `must` the first to wait, the read last, as the jobs read
    // before it may yet give memory back once written.
    bool run_wait(std::unique_lock<std::mutex>& l, bool must)
    {
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < waits.size(); ++k) {
                const memory_wait w = waits[k];
                const bool is_read = w.kind == stage_kind::read;
                if (must ? is_read != (pass == 1) : w.after >= writes) {
                    continue;
                }
                waits.erase(waits.begin() + static_cast<std::ptrdiff_t>(k));
                switch (w.kind) {
                case stage_kind::read: retry_read(l, must); break;
                case stage_kind::parse: parse(l, w.job, must); break;
                case stage_kind::format: format(l, w.job, must); break;
                }
                return true;
            }
        }
        return false;
    }

    // A read that waited: none once nothing is to be read any more.
    void retry_read(std::unique_lock<std::mutex>& l, bool must)
    {
        if (reading_done) {
            read_waits = false;
            if (read_slot != no_slot) {
                free_slots.push_back(read_slot); // room reserved with the slots
                read_slot = no_slot;
            }
            return;
        }
        read(l, must);
    }

    // Does one thing that is due; false when nothing is. Writing comes
    // first, as one thread does it; reading next while fewer tasks wait
    // than there are threads, so that none runs out of them. What waits
    // for memory, and a write that may not wait for more, come last, when
    // no other thread is at work that could change things.
    bool step(std::unique_lock<std::mutex>& l)
    {
        const bool read_first = can_read() && queued() < thread_count;
        if (can_write() && events != write_seen) {
            write(l, false);
        } else if (!read_first && !to_format.empty()) {
            format(l, to_format.take(), false);
        } else if (can_read()) {
            read(l, false);
        } else if (run_wait(l, false)) {
        } else if (busy > 0 || ended) {
            return false;
        } else if (can_write() && events != must_write_seen) {
            must_write_seen = events;
            write(l, true);
        } else if (!run_wait(l, true)) {
            fail_bookkeeping(); // nothing can go on: never wait for ever
        }
        return true;
    }

    // Tasks another thread could take now.
    std::size_t tasks_due() const
    {
        return to_format.count + (can_read() ? 1 : 0) + (can_write() && events != write_seen ? 1 : 0);
    }

    void wake_last_asleep()
    {
        sleeper& s = sleepers[asleep.back()];
        asleep.pop_back();
        s.woken = true;
        s.wake.notify_one();
    }

    // A thread that sleeps is woken only for tasks beyond what the threads
    // awake and not at work outside the lock take (a thread that has done a
    // task goes on with the next itself, and one woken counts as awake at
    // once), as each wake-up costs a system call.
    void wake_for_tasks_due()
    {
        const std::size_t awake = thread_count > asleep.size() ? thread_count - asleep.size() : 0;
        const std::size_t free_awake = awake > busy ? awake - busy : 0;
        if (!asleep.empty() && tasks_due() > free_awake) {
            wake_last_asleep();
        }
    }

    // Waits without the lock for a stage to end, while the read under way
    // is young and another read could follow it; true when it waited, for
    // the caller to look again. One thread at a time, as one takes the
    // read that follows: the others sleep, and leave their cores to the
    // reader where there are fewer cores than threads.
    bool wait_for_read(std::unique_lock<std::mutex>& l)
    {
        if (spinning || !reader_busy || !can_read_after()) {
            return false;
        }
        const auto until = read_began + read_wait;
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        const std::uint64_t seen = stages_ended.load(std::memory_order_relaxed);
        spinning = true;
        l.unlock();
        bool news = false;
        while (!news && std::chrono::steady_clock::now() < until) {
            for (int k = 0; k < 64 && !news; ++k) {
                pause_while_waiting();
                news = stages_ended.load(std::memory_order_relaxed) != seen;
            }
        }
        l.lock();
        spinning = false;
        return true;
    }

    // The thread's loop; `self` is its number, the caller's 0.
    void run(std::size_t self)
    {
        std::unique_lock<std::mutex> l(lock);
        while (!ended) {
            if (step(l)) {
                wake_for_tasks_due();
            } else if (!ended && !wait_for_read(l)) {
                sleeper& s = sleepers[self];
                s.woken = false;
                asleep.push_back(self); // room reserved for every thread
                s.wake.wait(l, [&s] { return s.woken; });
            }
        }
    }
};

} // namespace

bool run_ordered_pipeline(const pipeline_stages& stages, const pipeline_limits& limits)
{
    pipeline p(stages, limits);
    if (!p.reserve()) {
        return false;
    }
    std::vector<std::thread> workers;
    try {
        workers.reserve(p.threads_asked - 1);
        for (std::size_t k = 1; k < p.threads_asked; ++k) {
            workers.emplace_back([&p, k] { p.run(k); });
            std::lock_guard<std::mutex> l(p.lock);
            ++p.thread_count;
        }
    } catch (const std::system_error&) {
        // Fewer threads give the same result.
    } catch (const std::bad_alloc&) {
    }
    p.run(0);
    for (std::thread& w : workers) {
        w.join();
    }
    return !p.out_of_memory;
}

} // namespace rastex
