#include "run/parallel_rows.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "input/binary_grid.h"
#include "input/text_chars.h"
#include "input/text_grid_reader.h"
#include "output/cell_text.h"
#include "output/ordered_text.h"
#include "output/text_grid_writer.h"
#include "run/conversion_run.h"

namespace rastex {

namespace {

// A binary grid goes in jobs of whole rows, of at least a value for each
// 64 bytes of the output buffer (16 Ki values for 1 MiB): few enough that
// handing a job over costs little against converting it, and that what a
// job holds stays in the processor's caches.
constexpr std::size_t output_bytes_a_value = 64;

// A text grid's window is cut into parts of about this size, so that what
// a job holds stays in the processor's caches.
constexpr std::size_t text_part = std::size_t{1} << 18;

// A window of a text grid, cut from the reader, while its parts are read.
struct text_window {
    text_chunk chunk;
    int unread_parts = 0;
};

// The text of one batch of a row, or of the part of it a job holds: the
// writer flushes, if at all, before a batch begins.
struct segment {
    std::size_t end = 0; // of its text in the job's
    std::uint32_t values = 0;
    bool starts_batch = false;
};

enum class stage { read, parsing, parsed, formatting, formatted };

struct job {
    stage at = stage::read;
    // What was read: the values of whole rows, or a chunk of text and
    // its cells.
    std::vector<float> singles;
    std::vector<double> values;
    text_window* window = nullptr;
    std::string_view part; // of the window: whole items
    bool part_final = false;
    std::vector<grid_cell> cells;
    std::size_t wanted = 0;     // values asked of a binary grid
    std::size_t count = 0;      // values or cells read
    bool stopped = false;       // at an item that is not a number
    bool out_of_memory = false; // in reading the cells
    bool last = false;          // nothing is read after it
    // Where it goes: the index in the grid of its first value, and how
    // many of its values are written.
    std::int64_t first = 0;
    std::size_t to_format = 0;
    // What it gives.
    byte_buffer text;
    std::vector<segment> segments;
};

void map_nodata_in_place(std::span<double> values, double nodata)
{
    for (double& v : values) {
        v = v == nodata ? nodata : v;
    }
}

// The text of the job's values, in segments that end where the batches
// of one thread end, with the line end after a row's last value.
// format(out, i, n) writes values i to i + n - 1 of the job.
template <class Format>
void format_segments(job& j, const row_task& task, Format format)
{
    j.segments.clear();
    const std::size_t columns = static_cast<std::size_t>(task.columns);
    std::size_t used = 0;
    for (std::size_t i = 0; i < j.to_format;) {
        const std::size_t column = static_cast<std::size_t>(j.first + static_cast<std::int64_t>(i)) % columns;
        const std::size_t batch_end = std::min(columns, (column / row_batch + 1) * row_batch);
        const std::size_t take = std::min(j.to_format - i, batch_end - column);
        const std::size_t room = used + take * (max_value_text + 1) + 2;
        if (j.text.size() < room) {
            j.text.resize(std::max(room, j.text.size() * 2));
        }
        char* p = format(j.text.data() + used, i, take);
        if (column + take == columns) {
            p = put_line_end(p - 1);
        }
        used = static_cast<std::size_t>(p - j.text.data());
        j.segments.push_back({used, static_cast<std::uint32_t>(take), column % row_batch == 0});
        i += take;
    }
}

void format_job(job& j, const row_task& task, bool text)
{
    const bool zero_marker = task.nodata == 0;
    if (text) {
        std::span<grid_cell> cells(j.cells.data(), j.to_format);
        if (zero_marker) {
            map_nodata(cells, task.nodata);
        }
        format_segments(j, task, [&](char* out, std::size_t i, std::size_t n) {
            return format_cells(out, std::span<const grid_cell>(cells.subspan(i, n)), task.precision);
        });
    } else if (j.singles.empty()) {
        std::span<double> values(j.values.data(), j.to_format);
        if (zero_marker) {
            map_nodata_in_place(values, task.nodata);
        }
        format_segments(j, task, [&](char* out, std::size_t i, std::size_t n) {
            return format_values(out, std::span<const double>(values.subspan(i, n)), task.precision);
        });
    } else {
        // Widened a batch at a time, where the formatting reads them.
        format_segments(j, task, [&](char* out, std::size_t i, std::size_t n) {
            double widened[row_batch];
            std::copy_n(j.singles.data() + i, n, widened);
            std::span<double> values(widened, n);
            if (zero_marker) {
                map_nodata_in_place(values, task.nodata);
            }
            return format_values(out, std::span<const double>(values), task.precision);
        });
    }
}

void parse_job(job& j)
{
    const chunk_cells got = read_chunk_cells(j.part, j.part_final, j.cells);
    j.count = got.count;
    j.stopped = got.stopped;
    j.out_of_memory = got.out_of_memory;
    j.last = j.part_final;
}

// Every thread, the caller's included, does whatever is due: it takes the
// reader's turn when a job has room and few tasks wait, and converts what
// it read while that is in its core's caches, or converts the jobs others
// queued; finishing the job next in order, it takes the writer's turn and
// writes it, so that text is written from the core that made it. No thread
// waits on one that writes while there is input to read.
struct pipeline {
    const row_task& task;
    const bool text;
    const std::int64_t columns;
    const std::int64_t total; // values in the grid
    const std::size_t limit;  // jobs in flight
    const std::size_t threads;
    const std::int64_t job_values;
    const std::function<void(std::int32_t)>& row_written;

    std::mutex lock;
    std::condition_variable work_ready; // for the workers
    std::condition_variable news;       // for the calling thread
    std::deque<job*> to_parse;
    std::deque<job*> to_format;
    std::uint64_t events = 0; // tasks done and jobs written
    bool closing = false;

    // Jobs in order, the oldest not yet written first, and jobs to use again.
    std::deque<job*> flight;
    std::vector<std::unique_ptr<job>> jobs;
    std::vector<job*> spare;
    std::vector<std::unique_ptr<text_window>> windows;
    std::vector<text_window*> spare_windows;
    std::size_t placed = 0;     // jobs of flight whose place in the grid is known
    std::int64_t rows_read = 0; // of a binary grid

    // Where the input stops: every value read, or a failure at `failed_at`.
    bool reader_busy = false; // one thread reads at a time
    bool reading_done = false;
    std::int64_t known = 0; // values read and placed, before any failure
    bool failure = false;
    row_stop::reason failure_why = row_stop::reason::none;
    std::int64_t failed_at = 0;

    // The writer, one thread at a time: how far it is, in the oldest job.
    bool writer_busy = false;
    bool ended = false;
    row_stop result;
    ordered_text out;
    std::size_t next_segment = 0;
    std::int64_t written = 0;

    std::vector<job*> reading; // the jobs of the read under way

    std::vector<std::thread> workers;

    pipeline(const row_task& t, int threads, const std::function<void(std::int32_t)>& told)
        : task(t), text(t.input->type == grid_type::ascii), columns(t.columns), total(std::int64_t{t.columns} * t.rows),
          limit(2 * static_cast<std::size_t>(threads) + 2), threads(static_cast<std::size_t>(threads)),
          job_values(
              std::max<std::int64_t>(1, static_cast<std::int64_t>(t.output->buffer.size() / output_bytes_a_value))),
          row_written(told)
    {
        // A grid of no rows reads nothing after its header, as with one
        // thread.
        reading_done = total == 0;
        out = start_ordered_text(*t.output);
        for (int k = 1; k < threads; ++k) {
            try {
                workers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // fewer threads give the same result
            }
        }
    }

    ~pipeline()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            closing = true;
        }
        work_ready.notify_all();
        for (std::thread& w : workers) {
            w.join();
        }
    }

    pipeline(const pipeline&) = delete;
    pipeline& operator=(const pipeline&) = delete;

    // Runs one queued task, formatting first, as the writer waits on it,
    // then writes what is ready; false when no task is queued. Called
    // with the lock held.
    bool run_task(std::unique_lock<std::mutex>& l)
    {
        const bool format = !to_format.empty();
        if (!format && to_parse.empty()) {
            return false;
        }
        std::deque<job*>& queue = format ? to_format : to_parse;
        job* j = queue.front();
        queue.pop_front();
        run_job(l, j);
        return true;
    }

    // Parses the job, if it is to be parsed, and formats it, if its place
    // is known then, and writes what is ready. With the lock held.
    void run_job(std::unique_lock<std::mutex>& l, job* j)
    {
        if (j->at == stage::parsing) {
            parse(l, *j);
            // Its cells are at hand here: when its place is known now, it
            // is formatted at once.
            if (!place_parsed(j)) {
                ++events;
                // What it placed may end, or let go on, the rows written.
                write_ready(l);
                return;
            }
        }
        l.unlock();
        bool no_memory = false;
        try {
            format_job(*j, task, text);
        } catch (const std::bad_alloc&) {
            no_memory = true;
        }
        l.lock();
        if (no_memory) {
            // Told where the job's rows would have been written.
            j->out_of_memory = true;
            j->segments.clear();
        }
        j->at = stage::formatted;
        ++events;
        write_ready(l);
    }

    // Reads the cells of a job's part of a window; the lock is let go
    // meanwhile.
    void parse(std::unique_lock<std::mutex>& l, job& j)
    {
        l.unlock();
        parse_job(j);
        l.lock();
        j.at = stage::parsed;
        if (--j.window->unread_parts == 0) {
            spare_windows.push_back(j.window);
        }
    }

    void work()
    {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            work_ready.wait(l, [this] { return closing || ended || tasks_queued() > 0 || can_read(); });
            if (closing || ended) {
                return;
            }
            step(l);
            news.notify_one();
        }
    }

    std::size_t tasks_queued() const { return to_format.size() + to_parse.size(); }

    // More input while there is room, or when the rows written wait on the
    // rest of a row that no job in flight holds.
    bool can_read() const
    {
        if (reading_done || reader_busy || ended) {
            return false;
        }
        const bool waiting_on_input = text && placed == flight.size() && !flight.empty() &&
                                      flight.front()->at == stage::formatted && !writer_busy;
        return flight.size() < limit || waiting_on_input;
    }

    // Does one thing that is due, reading first while few tasks wait, so
    // that no thread runs out of them; false when nothing is. With the
    // lock held.
    bool step(std::unique_lock<std::mutex>& l)
    {
        if (can_read() && tasks_queued() < threads) {
            if (job* own = read_next(l)) {
                run_job(l, own);
            }
            return true;
        }
        return run_task(l);
    }

    // Takes the reader's turn and reads the next job, or the parts of the
    // next window; the lock is let go meanwhile. Returns the job read that
    // the reading thread converts itself, while the bytes it read are in
    // its core's caches, or null.
    job* read_next(std::unique_lock<std::mutex>& l)
    {
        reader_busy = true;
        std::vector<job*>& read = reading;
        read.clear();
        text_window* w = text ? spare_window() : nullptr;
        l.unlock();
        text ? read_text(w, read) : read.push_back(read_rows());
        l.lock();
        reader_busy = false;
        // Another thread may read on meanwhile.
        work_ready.notify_one();
        if (w != nullptr && w->unread_parts == 0) {
            spare_windows.push_back(w); // the text was no window's parts
        }
        job* own = nullptr;
        for (job* j : read) {
            if (take_read(j, own == nullptr)) {
                own = j;
            }
        }
        if (text) {
            place_parsed();
        }
        ++events;
        write_ready(l);
        return own;
    }

    text_window* spare_window()
    {
        if (spare_windows.empty()) {
            windows.push_back(std::make_unique<text_window>());
            spare_windows.push_back(windows.back().get());
        }
        text_window* w = spare_windows.back();
        spare_windows.pop_back();
        w->unread_parts = 0;
        return w;
    }

    // A job to read into; called without the lock, which it takes.
    job* new_job()
    {
        std::lock_guard<std::mutex> l(lock);
        if (spare.empty()) {
            jobs.push_back(std::make_unique<job>());
            spare.push_back(jobs.back().get());
        }
        job* j = spare.back();
        spare.pop_back();
        j->at = stage::read;
        j->count = 0;
        j->stopped = false;
        j->out_of_memory = false;
        j->last = false;
        j->to_format = 0;
        j->window = nullptr;
        j->segments.clear();
        return j;
    }

    void fail_at(std::int64_t at, row_stop::reason why)
    {
        if (!failure) {
            failure = true;
            failure_why = why;
            failed_at = at;
        }
        reading_done = true;
    }

    // Reads the next rows of a binary grid into a job, outside the lock.
    job* read_rows()
    {
        job* j = new_job();
        const std::int64_t rows =
            std::min<std::int64_t>(task.rows - rows_read, std::max<std::int64_t>(1, job_values / columns));
        const std::size_t want = static_cast<std::size_t>(rows * columns);
        j->first = rows_read * columns;
        j->wanted = want;
        try {
            if (task.input->type == grid_type::double_) {
                j->singles.clear();
                j->values.resize(want);
                j->count = read_binary_values(task.input->source, std::span<double>(j->values.data(), want),
                                              task.input->cell_order);
            } else {
                j->singles.resize(want);
                j->count = read_binary_values(task.input->source, std::span<float>(j->singles.data(), want),
                                              task.input->cell_order);
            }
        } catch (const std::bad_alloc&) {
            j->out_of_memory = true;
        }
        return j;
    }

    // Reads the next window of a text grid, in parts, or the one item
    // that is too long for a window, into jobs; outside the lock.
    void read_text(text_window* w, std::vector<job*>& read)
    {
        grid_cell cell;
        job* j = new_job();
        read.push_back(j);
        switch (cut_text_chunk(task.input->text, w->chunk)) {
        case chunk_cut::chunk: break;
        case chunk_cut::long_item:
            if (read_long_cell(task.input->text, cell)) {
                j->cells.resize(std::max<std::size_t>(j->cells.size(), 1));
                j->cells[0] = cell;
                j->count = 1;
            } else {
                j->stopped = true;
            }
            j->at = stage::parsed;
            return;
        case chunk_cut::ended:
            j->last = true;
            j->at = stage::parsed;
            return;
        }
        // Parts end after white space, as the window does.
        const std::string_view all(w->chunk.bytes.data() + w->chunk.first, w->chunk.last - w->chunk.first);
        for (std::size_t first = 0; first < all.size();) {
            std::size_t last = all.size();
            if (all.size() - first > text_part + text_part / 2) {
                last = first + text_part;
                while (last < all.size() && !is_white_space(all[last - 1])) {
                    ++last;
                }
            }
            if (first > 0) {
                j = new_job();
                read.push_back(j);
            }
            j->window = w;
            j->part = all.substr(first, last - first);
            j->part_final = w->chunk.final && last == all.size();
            first = last;
        }
        w->unread_parts = static_cast<int>(read.size());
    }

    // Takes a job just read, with the lock held, and queues what it needs
    // done, unless the reading thread may `keep` it to do itself: true
    // when it did.
    bool take_read(job* j, bool keep)
    {
        flight.push_back(j);
        if (text) {
            if (j->at != stage::read) {
                return false;
            }
            j->at = stage::parsing;
            if (keep) {
                return true;
            }
            to_parse.push_back(j);
            work_ready.notify_one();
            return false;
        }
        // Whole rows only; the row they end in is short.
        const std::int64_t whole = static_cast<std::int64_t>(j->count) / columns * columns;
        j->to_format = static_cast<std::size_t>(whole);
        known += whole;
        rows_read += whole / columns;
        ++placed;
        if (j->out_of_memory) {
            fail_at(j->first, row_stop::reason::no_memory);
        } else if (j->count < j->wanted) {
            fail_at(j->first + static_cast<std::int64_t>(j->count), row_stop::reason::short_row);
        }
        if (rows_read == task.rows) {
            reading_done = true;
        }
        if (keep && j->to_format > 0) {
            j->at = stage::formatting;
            return true;
        }
        queue_format(j);
        return false;
    }

    void queue_format(job* j)
    {
        if (j->to_format == 0) {
            j->at = stage::formatted;
            return;
        }
        j->at = stage::formatting;
        to_format.push_back(j);
        work_ready.notify_one();
    }

    // Gives the parsed parts, in order, their place in the grid, and queues
    // them to be formatted, all but `keep`: true when that one was placed
    // and is to be formatted by the caller.
    bool place_parsed(job* keep = nullptr)
    {
        bool kept = false;
        while (placed < flight.size() && flight[placed]->at == stage::parsed) {
            job* j = flight[placed++];
            j->first = known;
            if (failure || known == total) {
                j->at = stage::formatted; // read beyond the end, or after a failure: not written
                continue;
            }
            const std::int64_t usable = std::min<std::int64_t>(static_cast<std::int64_t>(j->count), total - known);
            known += usable;
            std::int64_t formatted = usable;
            if (known < total && (j->stopped || j->out_of_memory || j->last)) {
                fail_at(known, j->out_of_memory ? row_stop::reason::no_memory : row_stop::reason::short_row);
                // The row it fails in is not written at all.
                formatted = std::max<std::int64_t>(0, known - known % columns - j->first);
            }
            if (known == total) {
                reading_done = true;
            }
            j->to_format = static_cast<std::size_t>(formatted);
            if (j == keep && formatted > 0) {
                j->at = stage::formatting;
                kept = true;
            } else {
                queue_format(j);
            }
        }
        return kept;
    }

    // The values before which every row is known whole.
    std::int64_t whole_rows_known() const
    {
        const std::int64_t whole = failure ? std::min(known, failed_at - failed_at % columns) : known;
        return whole - whole % columns;
    }

    // Ends the rows, with the writer's turn held, once every row before
    // the end, or before the row that failed, is written.
    bool end_if_done()
    {
        if (written == total) {
            finish_ordered(out);
            result = {};
        } else if (failure && written == failed_at - failed_at % columns) {
            finish_ordered(out);
            result = {failure_why, static_cast<std::int32_t>(failed_at / columns + 1),
                      static_cast<std::int32_t>(failed_at % columns)};
        } else {
            return false;
        }
        ended = true;
        return true;
    }

    enum class write_step { job_done, stuck, ended };

    // Writes the segments of the oldest job, as far as their rows are
    // known whole, outside the lock with the writer's turn held.
    write_step write_job(job& j, std::int64_t whole)
    {
        if (j.out_of_memory && j.to_format > 0 && j.segments.empty()) {
            finish_ordered(out);
            result = {row_stop::reason::no_memory, static_cast<std::int32_t>(written / columns + 1), 0};
            return write_step::ended;
        }
        // Text goes out in runs, cut where the buffer would be flushed.
        std::size_t run_start = next_segment == 0 ? 0 : j.segments[next_segment - 1].end;
        std::size_t run_end = run_start;
        const auto write_run = [&] {
            write_ordered(out, std::string_view(j.text.data() + run_start, run_end - run_start));
            run_start = run_end;
        };
        for (; next_segment < j.segments.size(); ++next_segment) {
            const segment& s = j.segments[next_segment];
            if ((written / columns + 1) * columns > whole) {
                write_run();
                return write_step::stuck;
            }
            if (s.starts_batch && flush_due(out, row_batch_room)) {
                write_run();
                flush_ordered(out, row_batch_room);
            }
            count_ordered(out, s.end - run_end);
            run_end = s.end;
            written += s.values;
            if (written % columns == 0) {
                const auto row = static_cast<std::int32_t>(written / columns);
                if (out.out->failed) {
                    result = {row_stop::reason::write_failed, row, 0};
                    return write_step::ended;
                }
                row_written(row);
            }
        }
        write_run();
        next_segment = 0;
        return write_step::job_done;
    }

    // Takes the writer's turn, if free, and writes the jobs ready in
    // order; with the lock held.
    void write_ready(std::unique_lock<std::mutex>& l)
    {
        while (!writer_busy && !ended && !flight.empty() && flight.front()->at == stage::formatted) {
            writer_busy = true;
            job* j = flight.front();
            const std::int64_t whole = whole_rows_known();
            l.unlock();
            const write_step step = write_job(*j, whole);
            l.lock();
            writer_busy = false;
            ++events;
            if (step == write_step::ended) {
                ended = true;
            } else if (step == write_step::job_done) {
                flight.pop_front();
                spare.push_back(j);
                --placed;
                work_ready.notify_one(); // room to read into
                // Whether the rows end here is known under the lock alone.
                end_if_done();
            } else if (whole_rows_known() == whole) {
                // Stuck until more rows are known whole: the thread that
                // learns them comes back here, or this one goes on when
                // they became known while it wrote.
                end_if_done();
                break;
            }
        }
    }

    row_stop run()
    {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            // Events while the lock is let go below count as news.
            const std::uint64_t seen = events;
            if (ended || (!writer_busy && end_if_done())) {
                return result;
            }
            if (step(l)) {
                continue;
            }
            news.wait(l, [&] { return events != seen; });
        }
    }
};

} // namespace

row_stop convert_rows_in_parallel(const row_task& task, int threads,
                                  const std::function<void(std::int32_t row)>& row_written)
{
    pipeline p(task, threads, row_written);
    return p.run();
}

} // namespace rastex
