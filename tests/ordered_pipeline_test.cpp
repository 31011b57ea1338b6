// The ordered pipeline on its own, with stages that stand for a grid's:
// jobs are the numbers 0 to n - 1, read in order, and the writer keeps
// what it is given. Every thread count must give one thread's outcome,
// whatever fails, wherever memory runs short, and whichever order the
// threads run in.
#include "run/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using rastex::stage_outcome;
using rastex::write_outcome;

// Where the fake stages report a lack of memory: at the n-th call of a
// stage (from 0), until it is called with `must`, or only once.
enum class site { none, read, parse, format };

struct fake_run {
    std::size_t jobs = 200;
    std::size_t fail_read_at = ~std::size_t{0}; // the input ends (as a failure) at this job
    site short_of_memory = site::none;
    std::size_t short_at = 0;    // the call of that stage that finds no memory
    bool short_for_good = false; // no memory until `must`
    bool writer_waits = false;   // write nothing until `must`, or a job needs the next one
    std::size_t stuck_every = 0; // jobs k with k % stuck_every == 1 wait on job k + 1

    // What the stages keep by slot.
    struct slot {
        std::size_t number = 0;
        std::size_t parsed = 0;
        bool failed = false;
        std::vector<std::size_t> text;
    };
    std::vector<slot> slots = std::vector<slot>(1 << 12);
    std::size_t next = 0;   // read
    std::size_t placed = 0; // in order
    bool failed_placed = false;
    std::atomic<std::size_t> placed_through{0};
    std::vector<std::size_t> written;
    std::atomic<int> reading{0};
    std::atomic<int> writing{0};
    std::atomic<std::size_t> calls[4]{};
    std::atomic<bool> out_of_order{false}; // set by stages on any thread

    bool short_here(site s, bool must)
    {
        if (s != short_of_memory || must) {
            return false;
        }
        const std::size_t call = calls[static_cast<int>(s)]++;
        return short_for_good ? call >= short_at : call == short_at;
    }

    static void jitter(std::size_t n)
    {
        if (n % 3 == 0) {
            std::this_thread::yield();
        }
    }

    rastex::pipeline_stages stages()
    {
        rastex::pipeline_stages s;
        s.read = [this](std::size_t job, bool must) {
            if (reading++ != 0) {
                out_of_order = true;
            }
            stage_outcome got = stage_outcome::done;
            if (short_here(site::read, must)) {
                got = stage_outcome::no_memory;
            } else {
                slots[job] = {next, 0, next >= fail_read_at || next + 1 == jobs, {}};
                ++next;
            }
            --reading;
            return got;
        };
        s.parse = [this](std::size_t job, bool must) {
            if (short_here(site::parse, must)) {
                return stage_outcome::no_memory;
            }
            jitter(slots[job].number);
            slots[job].parsed = slots[job].number * 2;
            return stage_outcome::done;
        };
        s.place = [this](std::size_t job) {
            if (slots[job].number != placed++) {
                out_of_order = true;
            }
            placed_through = placed;
            failed_placed |= slots[job].failed;
            return slots[job].failed;
        };
        s.format = [this](std::size_t job, bool must) {
            if (short_here(site::format, must)) {
                return stage_outcome::no_memory;
            }
            jitter(slots[job].number + 1);
            slots[job].text.assign(1, slots[job].parsed / 2);
            return stage_outcome::done;
        };
        s.write = [this](std::span<const std::size_t> given, bool must) {
            if (writing++ != 0) {
                out_of_order = true;
            }
            write_outcome got;
            for (std::size_t job : given) {
                const slot& j = slots[job];
                const bool waits_on_next = stuck_every > 0 && j.number % stuck_every == 1 && !j.failed &&
                                           placed_through.load() <= j.number + 1;
                if (waits_on_next) {
                    got.stuck = true;
                    break;
                }
                if (writer_waits && !must && given.size() < 4 && !j.failed) {
                    break;
                }
                written.insert(written.end(), j.text.begin(), j.text.end());
                ++got.retired;
                if (j.failed) {
                    got.ended = true;
                    break;
                }
            }
            --writing;
            return got;
        };
        s.bytes = [this](std::size_t job) { return 1000 + slots[job].text.size(); };
        return s;
    }

    bool run(int threads)
    {
        rastex::pipeline_limits limits;
        limits.threads = threads;
        limits.budget = 8000;
        limits.most_jobs = slots.size();
        return rastex::run_ordered_pipeline(stages(), limits);
    }

    std::vector<std::size_t> expected() const
    {
        std::vector<std::size_t> v;
        for (std::size_t k = 0; k < jobs && k <= fail_read_at; ++k) {
            v.push_back(k);
        }
        return v;
    }
};

constexpr int thread_counts[] = {1, 2, 3, 8};

TEST(ordered_pipeline, writes_every_job_once_in_order_at_every_thread_count)
{
    for (int threads : thread_counts) {
        for (std::size_t jobs : {1u, 2u, 7u, 500u}) {
            fake_run run;
            run.jobs = jobs;
            ASSERT_TRUE(run.run(threads));
            EXPECT_EQ(run.written, run.expected()) << threads << " threads, " << jobs << " jobs";
            EXPECT_FALSE(run.out_of_order);
        }
    }
}

TEST(ordered_pipeline, a_failure_at_any_job_ends_the_run_after_the_jobs_before_it)
{
    for (int threads : thread_counts) {
        for (std::size_t at : {0u, 1u, 63u, 64u, 150u, 199u}) {
            fake_run run;
            run.fail_read_at = at;
            ASSERT_TRUE(run.run(threads));
            EXPECT_EQ(run.written, run.expected()) << threads << " threads, failing at " << at;
            EXPECT_FALSE(run.out_of_order);
        }
    }
}

TEST(ordered_pipeline, a_stage_short_of_memory_waits_and_runs_again_with_the_same_outcome)
{
    for (int threads : thread_counts) {
        for (site where : {site::read, site::parse, site::format}) {
            for (std::size_t at : {0u, 1u, 5u, 120u}) {
                fake_run run;
                run.short_of_memory = where;
                run.short_at = at;
                ASSERT_TRUE(run.run(threads));
                EXPECT_EQ(run.written, run.expected())
                    << threads << " threads, site " << static_cast<int>(where) << ", call " << at;
                EXPECT_FALSE(run.out_of_order);
            }
        }
    }
}

TEST(ordered_pipeline, a_stage_that_never_finds_memory_is_run_with_must_and_the_run_goes_on)
{
    for (int threads : thread_counts) {
        for (site where : {site::read, site::parse, site::format}) {
            fake_run run;
            run.short_of_memory = where;
            run.short_at = 3;
            run.short_for_good = true;
            ASSERT_TRUE(run.run(threads));
            EXPECT_EQ(run.written, run.expected()) << threads << " threads, site " << static_cast<int>(where);
            EXPECT_FALSE(run.out_of_order);
        }
    }
}

TEST(ordered_pipeline, a_writer_that_waits_for_more_or_on_later_jobs_still_writes_everything)
{
    for (int threads : thread_counts) {
        fake_run waiting;
        waiting.writer_waits = true;
        ASSERT_TRUE(waiting.run(threads));
        EXPECT_EQ(waiting.written, waiting.expected()) << threads << " threads";

        // A job that waits on the next one, when the budget is full, is
        // read past the budget.
        fake_run stuck;
        stuck.stuck_every = 2;
        stuck.fail_read_at = 101;
        ASSERT_TRUE(stuck.run(threads));
        EXPECT_EQ(stuck.written, stuck.expected()) << threads << " threads";
        EXPECT_FALSE(stuck.out_of_order);
        EXPECT_FALSE(waiting.out_of_order);
    }
}

} // namespace
