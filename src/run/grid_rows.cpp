#include "run/grid_rows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "input/binary_grid.h"
#include "input/text_chars.h"
#include "input/text_grid_reader.h"
#include "output/cell_text.h"
#include "output/ordered_text.h"
#include "output/text_grid_writer.h"
#include "platform/processors.h"
#include "platform/write_prefetch.h"
#include "run/conversion_run.h"
#include "run/ordered_pipeline.h"

namespace rastex {

namespace {

// A binary grid is read this many values a job: enough that handing a job
// over costs little against converting it, few enough that what it holds
// stays in the processor's caches.
constexpr std::size_t job_values = std::size_t{1} << 14;

// A text grid's window is cut into parts of about this size, for the
// same reasons.
constexpr std::size_t text_part = std::size_t{1} << 16;

// Bytes of text a value is taken to need before a job's first batch
// tells: short texts are the common ones.
constexpr std::size_t first_text_guess = 8;

// Jobs in flight at most: more than the budget lets through unless a row
// waits to be known whole, so only a row of about 2^30 values or more
// meets this bound.
constexpr std::size_t most_jobs = std::size_t{1} << 16;

// The writer hands over at least this much text a call where there is
// that much, as the output buffer would.
constexpr std::size_t write_batch = file_buffer_size;

// Bytes that jobs in flight may hold: room for a write's worth of text and
// the job that follows it, and a little for each thread beyond the first,
// up to a bound that no count of threads passes.
constexpr std::size_t base_budget = 2 * write_batch;
constexpr std::size_t thread_budget = std::size_t{1} << 20;
constexpr std::size_t most_budget = std::size_t{40} << 20;

// A window of a text grid, cut from the reader, while its parts are cut
// and read.
struct text_window {
    text_chunk chunk;
    std::size_t next = 0; // where the next part begins
    int unread_parts = 0;
    bool cutting = false; // parts are still to be cut from it
};

// The text of one batch of a row, or of the part of it a job holds: the
// writer flushes, if at all, before a batch begins. No segment runs past
// the end of its row.
struct segment {
    std::size_t end = 0;          // of its text in the job's
    std::uint32_t values_end = 0; // the job's values through it
    bool starts_batch = false;
};

struct grid_job {
    // What was read: values of a binary grid, or a part of a window and
    // its cells.
    std::vector<float> singles;
    std::vector<double> values;
    text_window* window = nullptr;
    std::string_view part; // of the window: whole items
    bool part_final = false;
    std::vector<grid_cell> cells;
    std::size_t wanted = 0;     // values asked of a binary grid
    std::size_t lead = 0;       // where in its buffer they begin
    std::size_t count = 0;      // values or cells read
    bool stopped = false;       // at an item that is not a number
    bool out_of_memory = false; // in reading or formatting it
    bool last = false;          // the input ends with it
    // Where it goes: the index in the grid of its first value, and how
    // many of its values are written.
    std::int64_t first = 0;
    std::size_t to_format = 0;
    // What it gives.
    byte_buffer text;
    std::vector<segment> segments;
};

// The text of the job's values, in segments that end where the batches
// of one thread end, with the line end after a row's last value.
// format(out, i, n) writes values i to i + n - 1 of the job. With
// fetch_ahead the text's lines are asked for before each batch: where
// threads share the work, the writer's core read them last.
template <class Format>
void format_segments(grid_job& j, std::int64_t columns, bool fetch_ahead, Format format)
{
    j.segments.clear();
    const auto row = static_cast<std::size_t>(columns);
    std::size_t used = 0;
    std::size_t fetched = 0; // of the text, asked for ahead of the stores
    std::size_t column = static_cast<std::size_t>(j.first % columns);
    for (std::size_t i = 0; i < j.to_format;) {
        const std::size_t batch_end = std::min(row, (column / row_batch + 1) * row_batch);
        const std::size_t take = std::min(j.to_format - i, batch_end - column);
        // Room for the batch's longest texts; the slot keeps what it grew
        // to, so that it grows only over its first jobs. Past the first
        // batch it grows at once to what the rest of the job will take at
        // the bytes a value took so far, and a quarter more, keeping only
        // the text made: each page a new buffer touches is a fault. A
        // buffer that falls short again grows by half at least, as jobs
        // whose texts run a little longer than the last ones' would
        // otherwise each make it anew near their end.
        const std::size_t room = used + take * (max_value_text + 1) + 2;
        const std::size_t per_value = i == 0 ? 0 : (used + i - 1) / i; // bytes so far, rounded up
        if (j.text.size() < room) {
            const std::size_t rest = (j.to_format - i) * per_value;
            byte_buffer grown;
            try {
                grown.resize(std::max(room + rest + rest / 4, j.text.size() + j.text.size() / 2));
            } catch (const std::bad_alloc&) {
                grown.resize(room); // what the batch needs, where memory is short
            }
            if (used > 0) {
                std::memcpy(grown.data(), j.text.data(), used);
            }
            j.text = std::move(grown);
        }
        // The text the batch will take, by the bytes a value took so far.
        if (fetch_ahead) {
            const std::size_t guess = i == 0 ? first_text_guess : per_value;
            const std::size_t ahead = std::min(j.text.size(), used + take * guess);
            fetched = std::max(fetched, used);
            if (ahead > fetched) {
                prefetch_for_writing(j.text.data() + fetched, j.text.data() + ahead);
                fetched = ahead;
            }
        }
        char* p = format(j.text.data() + used, i, take);
        if (column + take == row) {
            p = put_line_end(p - 1);
        }
        used = static_cast<std::size_t>(p - j.text.data());
        i += take;
        j.segments.push_back({used, static_cast<std::uint32_t>(i), column % row_batch == 0});
        column = column + take == row ? 0 : column + take;
    }
}

void format_job(grid_job& j, const row_task& task, bool text, bool fetch_ahead)
{
    const bool zero_marker = task.nodata == 0;
    if (text) {
        std::span<grid_cell> cells(j.cells.data(), j.to_format);
        if (zero_marker) {
            map_nodata(cells, task.nodata);
        }
        format_segments(j, task.columns, fetch_ahead, [&](char* out, std::size_t i, std::size_t n) {
            return format_cells(out, std::span<const grid_cell>(cells.subspan(i, n)), task.precision);
        });
    } else if (task.input->type == grid_type::double_) {
        std::span<double> values(j.values.data() + j.lead, j.to_format);
        if (zero_marker) {
            map_nodata(values, task.nodata);
        }
        format_segments(j, task.columns, fetch_ahead, [&](char* out, std::size_t i, std::size_t n) {
            return format_values(out, std::span<const double>(values.subspan(i, n)), task.precision);
        });
    } else {
        // Widened a batch at a time, where the formatting reads them.
        format_segments(j, task.columns, fetch_ahead, [&](char* out, std::size_t i, std::size_t n) {
            double widened[row_batch];
            std::copy_n(j.singles.data() + j.lead + i, n, widened);
            std::span<double> values(widened, n);
            if (zero_marker) {
                map_nodata(values, task.nodata);
            }
            return format_values(out, std::span<const double>(values), task.precision);
        });
    }
}

// What a job holds only until it is formatted (its values or cells)
// passes on to the jobs read after it, so that jobs that wait to be
// written hold their text alone, and such buffers number about one a
// thread, whatever the jobs in flight.
template <class T>
struct spare_rows {
    std::mutex lock;
    std::vector<std::vector<T>> rows;

    // Gives `to` a spare buffer, when it has none.
    void lend(std::vector<T>& to) noexcept
    {
        if (to.capacity() > 0) {
            return;
        }
        std::lock_guard<std::mutex> l(lock);
        if (!rows.empty()) {
            to.swap(rows.back());
            rows.pop_back();
        }
    }

    void take_back(std::vector<T>& from) noexcept
    {
        if (from.capacity() == 0) {
            return;
        }
        std::lock_guard<std::mutex> l(lock);
        try {
            rows.emplace_back();
        } catch (const std::bad_alloc&) {
            return; // the job keeps it
        }
        rows.back().swap(from);
    }
};

// The stages of the pipeline for one grid. Each part of the state is
// touched by one stage only: reading (one thread at a time), placing
// (under the pipeline's lock), writing (one thread at a time); a job is
// handed between them by the pipeline, under its lock. The writer reads
// only whole_known and rows_end of what the placing changes meanwhile.
struct grid_rows {
    const row_task& task;
    const bool text;
    const bool many_threads;
    const std::int64_t columns;
    const std::int64_t total; // values in the grid
    const std::function<void(std::int32_t)>& row_written;

    // The jobs by slot, in pages made by reading alone, so that making one
    // moves none that another thread is working on.
    static constexpr std::size_t page_jobs = 256;
    using job_page = std::array<std::unique_ptr<grid_job>, page_jobs>;
    std::array<std::unique_ptr<job_page>, most_jobs / page_jobs> pages;

    spare_rows<float> spare_singles;
    spare_rows<double> spare_values;
    spare_rows<grid_cell> spare_cells;

    // Reading.
    std::int64_t asked = 0;           // values of a binary grid asked for
    text_window* window = nullptr;    // parts are cut from it
    text_window* in_reader = nullptr; // its text is still in the reader's buffer
    std::mutex window_lock;           // for the windows, which reading and parsing give back
    std::vector<std::unique_ptr<text_window>> windows;
    std::vector<text_window*> spare_windows;

    // Placing: where the input stops, every value read or a failure at
    // failed_at.
    std::int64_t known = 0; // values read and placed, before any failure
    bool failure = false;
    row_stop::reason failure_why = row_stop::reason::none;
    std::int64_t failed_at = 0;
    // What the writer reads while the placing goes on: the values before
    // which every row is known whole, and where the rows written end (the
    // grid's end, or the start of the row that failed); the failure's
    // fields are set before the end moves, and read only once it did.
    std::atomic<std::int64_t> whole_known{0};
    std::atomic<std::int64_t> rows_end;

    // Writing: how far it is, in the oldest job.
    ordered_text out;
    std::size_t next_segment = 0;
    std::int64_t written = 0;
    row_stop result;
    std::vector<std::string_view> pieces;
    // How far the writer has looked over the formatted jobs at the front
    // since it last wrote, so that it looks at each segment once however
    // often it is asked: the jobs it is given begin with the oldest, and
    // only grow in number until it writes. The look goes on at segment
    // look_segment of the look_job-th job given, with look_ready values
    // through there, look_bytes of text, and look_row_bytes through the
    // last row end on the way.
    bool look_valid = false;
    std::size_t look_job = 0;
    std::size_t look_segment = 0;
    std::int64_t look_ready = 0;
    std::size_t look_bytes = 0;
    std::size_t look_row_bytes = 0;

    grid_rows(const row_task& t, int threads, const std::function<void(std::int32_t)>& told)
        : task(t), text(t.input->type == grid_type::ascii), many_threads(threads > 1), columns(t.columns),
          total(std::int64_t{t.columns} * t.rows), row_written(told), rows_end(total),
          out(start_ordered_text(*t.output))
    {
    }

    grid_job& job(std::size_t slot) const { return *(*pages[slot / page_jobs])[slot % page_jobs]; }

    // The slot's job, made when first used; false when memory ran out.
    bool make_job(std::size_t slot) noexcept
    {
        try {
            std::unique_ptr<job_page>& page = pages[slot / page_jobs];
            if (!page) {
                page = std::make_unique<job_page>();
            }
            std::unique_ptr<grid_job>& j = (*page)[slot % page_jobs];
            if (!j) {
                j = std::make_unique<grid_job>();
            }
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    stage_outcome read(std::size_t slot, bool must)
    {
        if (!make_job(slot)) {
            return stage_outcome::no_memory; // the pipeline ends with no memory
        }
        grid_job& j = job(slot);
        j.count = 0;
        j.stopped = false;
        j.out_of_memory = false;
        j.last = false;
        j.window = nullptr;
        j.to_format = 0;
        j.segments.clear();
        return text ? read_text(j, must) : read_values(j, must);
    }

    // Reads the job's values into the buffer, a few past its start where
    // that puts them in step with the stream (within a value, where the
    // stream's values do not start at a multiple of their size): the
    // system copies them there from its own pages at full speed. False
    // when memory ran out.
    template <class T>
    bool read_into(std::vector<T>& buffer, grid_job& j, std::size_t want)
    {
        constexpr std::size_t most_lead = 64 / sizeof(T);
        if (!resize_row(buffer, want + most_lead)) {
            return false;
        }
        byte_source& source = task.input->source;
        j.lead = stream_aligned_lead(source, reinterpret_cast<const char*>(buffer.data())) / sizeof(T);
        j.count = read_binary_values(source, std::span<T>(buffer.data() + j.lead, want), task.input->cell_order);
        return true;
    }

    stage_outcome read_values(grid_job& j, bool must)
    {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(total - asked, job_values));
        j.wanted = want;
        const bool doubles = task.input->type == grid_type::double_;
        if (doubles) {
            spare_values.lend(j.values);
        } else {
            spare_singles.lend(j.singles);
        }
        if (!(doubles ? read_into(j.values, j, want) : read_into(j.singles, j, want))) {
            if (!must) {
                return stage_outcome::no_memory;
            }
            j.out_of_memory = true;
            j.last = true;
            return stage_outcome::done;
        }
        asked += static_cast<std::int64_t>(want);
        j.last = j.count < want || asked == total;
        return stage_outcome::done;
    }

    text_window* spare_window() noexcept
    {
        std::lock_guard<std::mutex> l(window_lock);
        try {
            if (spare_windows.empty()) {
                windows.push_back(std::make_unique<text_window>());
                spare_windows.reserve(windows.size());
                spare_windows.push_back(windows.back().get());
            }
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        text_window* w = spare_windows.back();
        spare_windows.pop_back();
        return w;
    }

    void give_back(text_window* w)
    {
        std::lock_guard<std::mutex> l(window_lock);
        spare_windows.push_back(w); // room reserved with the window
    }

    // The next part of the window, or of a new window cut from the reader,
    // or the one item that is too long for a window.
    stage_outcome read_text(grid_job& j, bool must)
    {
        if (window == nullptr) {
            const stage_outcome cut = cut_window(j, must);
            if (window == nullptr) {
                return cut;
            }
        }
        text_window& w = *window;
        const std::size_t last = w.chunk.last;
        std::size_t end = last;
        if (last - w.next > text_part + text_part / 2) {
            // Parts end after white space, as the window does.
            end = w.next + text_part;
            const char* const data = w.chunk.data;
            while (end < last && !is_white_space(data[end - 1])) {
                ++end;
            }
        }
        j.window = &w;
        j.part = std::string_view(w.chunk.data + w.next, end - w.next);
        j.part_final = w.chunk.final && end == last;
        w.next = end;
        std::lock_guard<std::mutex> l(window_lock);
        ++w.unread_parts;
        if (end == last) {
            w.cutting = false;
            window = nullptr;
        }
        return stage_outcome::done;
    }

    // The window last cut stands in the reader's buffer, which the reader
    // fills again at the next cut: parts of it not yet read move out of its
    // way first, with the buffer they are in. One thread has read them all
    // by then, so its reader keeps one buffer, warm in the caches.
    bool clear_reader_window() noexcept
    {
        if (in_reader == nullptr) {
            return true;
        }
        bool unread = false;
        {
            std::lock_guard<std::mutex> l(window_lock);
            unread = in_reader->unread_parts > 0;
        }
        if (unread && !detach_text_chunk(task.input->text, in_reader->chunk)) {
            return false;
        }
        in_reader = nullptr;
        return true;
    }

    stage_outcome cut_window(grid_job& j, bool must)
    {
        text_window* w = clear_reader_window() ? spare_window() : nullptr;
        chunk_cut cut = chunk_cut::ended;
        bool no_memory = w == nullptr;
        if (w != nullptr) {
            try {
                cut = cut_text_chunk(task.input->text, w->chunk);
            } catch (const std::bad_alloc&) {
                no_memory = true;
            }
        }
        if (no_memory) {
            if (w != nullptr) {
                give_back(w);
            }
            if (!must) {
                return stage_outcome::no_memory;
            }
            j.out_of_memory = true;
            j.last = true;
            return stage_outcome::done;
        }
        switch (cut) {
        case chunk_cut::chunk:
            in_reader = w;
            w->next = w->chunk.first;
            w->unread_parts = 0;
            w->cutting = true;
            window = w;
            return stage_outcome::done;
        case chunk_cut::long_item: read_long_item(j); break;
        case chunk_cut::ended: j.last = true; break;
        }
        give_back(w);
        return stage_outcome::done;
    }

    // An item longer than the window, read as it comes: it cannot be read
    // again, so a lack of memory for it is the job's failure.
    void read_long_item(grid_job& j)
    {
        try {
            grid_cell cell;
            if (read_long_cell(task.input->text, cell)) {
                j.cells.resize(std::max<std::size_t>(j.cells.size(), 1));
                j.cells[0] = cell;
                j.count = 1;
            } else {
                j.stopped = true;
            }
        } catch (const std::bad_alloc&) {
            j.out_of_memory = true;
        }
    }

    stage_outcome parse(std::size_t slot, bool must)
    {
        grid_job& j = job(slot);
        if (j.window == nullptr) {
            return stage_outcome::done; // a long item, or the end
        }
        spare_cells.lend(j.cells);
        const chunk_cells got = read_chunk_cells(j.part, j.part_final, j.cells);
        if (got.out_of_memory && !must) {
            return stage_outcome::no_memory;
        }
        j.count = got.count;
        j.stopped = got.stopped;
        j.out_of_memory = got.out_of_memory;
        j.last = j.part_final;
        text_window* w = j.window;
        j.window = nullptr;
        std::lock_guard<std::mutex> l(window_lock);
        if (--w->unread_parts == 0 && !w->cutting) {
            spare_windows.push_back(w);
        }
        return stage_outcome::done;
    }

    void fail_at(std::int64_t at, row_stop::reason why)
    {
        if (!failure) {
            failure = true;
            failure_why = why;
            failed_at = at;
            rows_end.store(at - at % columns, std::memory_order_release);
        }
    }

    // The job's first value in the grid and how many of its values are
    // written; true when nothing is to be read after it.
    bool place(std::size_t slot)
    {
        grid_job& j = job(slot);
        j.first = known;
        j.to_format = 0;
        if (failure || known == total) {
            return true; // read beyond the end, or after a failure: not written
        }
        const std::int64_t usable = std::min<std::int64_t>(static_cast<std::int64_t>(j.count), total - known);
        known += usable;
        std::int64_t formatted = usable;
        if (known < total && (j.stopped || j.out_of_memory || j.last)) {
            fail_at(known, j.out_of_memory ? row_stop::reason::no_memory : row_stop::reason::short_row);
            // The row it fails in is not written at all.
            formatted = std::max<std::int64_t>(0, known - known % columns - j.first);
        }
        j.to_format = static_cast<std::size_t>(formatted);
        const std::int64_t whole = failure ? std::min(known, failed_at - failed_at % columns) : known;
        whole_known.store(whole - whole % columns, std::memory_order_release);
        return failure || known == total;
    }

    stage_outcome format(std::size_t slot, bool must)
    {
        grid_job& j = job(slot);
        try {
            format_job(j, task, text, many_threads);
        } catch (const std::bad_alloc&) {
            if (!must) {
                return stage_outcome::no_memory;
            }
            // Told where the job's rows would have been written.
            j.out_of_memory = true;
            j.segments.clear();
        }
        spare_singles.take_back(j.singles);
        spare_values.take_back(j.values);
        spare_cells.take_back(j.cells);
        return stage_outcome::done;
    }

    std::size_t bytes(std::size_t slot)
    {
        const grid_job& j = job(slot);
        return j.singles.capacity() * sizeof(float) + j.values.capacity() * sizeof(double) +
               j.cells.capacity() * sizeof(grid_cell) + j.text.size() + j.segments.capacity() * sizeof(segment) +
               (j.window != nullptr ? j.part.size() : 0);
    }

    // The job's values before its segment s.
    static std::int64_t values_before(const grid_job& j, std::size_t s)
    {
        return s == 0 ? 0 : j.segments[s - 1].values_end;
    }

    // Whether the job, formatted, leaves the run without its rows.
    bool failed_to_format(const grid_job& j) const { return j.out_of_memory && j.to_format > 0 && j.segments.empty(); }

    bool end_if_done()
    {
        const std::int64_t end = rows_end.load(std::memory_order_acquire);
        if (written != end) {
            return false;
        }
        finish_ordered(out);
        result = end == total ? row_stop{}
                              : row_stop{failure_why, static_cast<std::int32_t>(failed_at / columns + 1),
                                         static_cast<std::int32_t>(failed_at % columns)};
        return true;
    }

    // Ends the rows at a job whose text memory could not hold: the rows
    // before its row are written.
    write_outcome end_without_memory()
    {
        finish_ordered(out);
        result = {row_stop::reason::no_memory, static_cast<std::int32_t>(written / columns + 1), 0};
        return {0, false, true};
    }

    write_outcome write(std::span<const std::size_t> slots, bool must)
    {
        const std::int64_t whole = whole_known.load(std::memory_order_acquire);
        const std::int64_t end = rows_end.load(std::memory_order_acquire);
        // How far the jobs given can go: through rows known whole, and only
        // rows whose every job is formatted, so that a row is written all
        // or not at all.
        if (!look_valid) {
            look_valid = true;
            look_job = 0;
            look_segment = next_segment;
            look_ready = written;
            look_bytes = 0;
            look_row_bytes = 0;
        }
        std::int64_t ready = look_ready;
        std::size_t bytes = look_bytes;
        std::size_t row_bytes = look_row_bytes;
        std::int64_t row_end = ready - ready % columns + columns; // of the row `ready` is in
        bool stuck = false;
        bool no_memory = false; // a job given could not be formatted
        std::size_t k = look_job;
        std::size_t s = look_segment;
        for (; k < slots.size(); ++k, s = 0) {
            const grid_job& j = job(slots[k]);
            if (failed_to_format(j)) {
                no_memory = true;
                break;
            }
            for (; s < j.segments.size(); ++s) {
                if (row_end > whole) {
                    stuck = true;
                    break;
                }
                ready += j.segments[s].values_end - values_before(j, s);
                bytes += j.segments[s].end - (s == 0 ? 0 : j.segments[s - 1].end);
                if (ready == row_end) {
                    row_end += columns;
                    row_bytes = bytes;
                }
            }
            if (stuck) {
                break;
            }
        }
        look_job = k;
        look_segment = s;
        look_ready = ready;
        look_bytes = bytes;
        look_row_bytes = row_bytes;
        if (ready != end) {
            ready -= ready % columns;
        }
        // Too little text through the rows ready to be worth a call yet:
        // told before it is gathered, as the writer is asked after every
        // job formatted and the jobs waiting may be many.
        if (!must && !no_memory && ready != end && row_bytes < write_batch) {
            return {0, stuck, false};
        }
        // Their text, in as many pieces as a call takes: the segments that
        // end by `ready`, as rows end only where segments do.
        pieces.clear();
        std::size_t bytes_ready = 0;
        std::int64_t gathered = written;
        for (k = 0; k < slots.size() && gathered < ready && pieces.size() < pieces.capacity(); ++k) {
            const grid_job& j = job(slots[k]);
            const std::size_t first = k == 0 ? next_segment : 0;
            const std::int64_t before = values_before(j, first);
            const std::int64_t through = before + (ready - gathered);
            const auto taken =
                std::partition_point(j.segments.begin() + static_cast<std::ptrdiff_t>(first), j.segments.end(),
                                     [&](const segment& g) { return g.values_end <= through; });
            const auto last = static_cast<std::size_t>(taken - j.segments.begin());
            if (last > first) {
                const std::size_t from = first == 0 ? 0 : j.segments[first - 1].end;
                const std::size_t to = j.segments[last - 1].end;
                pieces.push_back(std::string_view(j.text.data() + from, to - from));
                bytes_ready += to - from;
                gathered += j.segments[last - 1].values_end - before;
            }
        }
        const bool at_end = gathered == end || (no_memory && gathered == ready);
        if (!must && !at_end && bytes_ready < write_batch) {
            return {0, stuck, false}; // more text first, as the buffer would gather it
        }
        // What it writes moves the front on: the next call looks afresh.
        look_valid = false;
        write_ordered(out, pieces);
        // Through what was handed over, as the writer's buffer would have
        // taken it, flushing where it would and telling the rows.
        write_outcome outcome;
        std::int64_t written_row_end = written - written % columns + columns;
        for (k = 0; k < slots.size(); ++k) {
            grid_job& j = job(slots[k]);
            if (written == gathered && failed_to_format(j)) {
                return end_without_memory();
            }
            std::size_t& n = next_segment;
            std::size_t at = n == 0 ? 0 : j.segments[n - 1].end;
            for (; n < j.segments.size() && written < gathered; ++n) {
                const segment& g = j.segments[n];
                if (g.starts_batch && flush_due(out, row_batch_room)) {
                    flush_ordered(out, row_batch_room);
                }
                count_ordered(out, g.end - at);
                at = g.end;
                written += g.values_end - values_before(j, n);
                if (written == written_row_end) {
                    written_row_end += columns;
                    const auto row = static_cast<std::int32_t>(written / columns);
                    if (out.out->failed) {
                        result = {row_stop::reason::write_failed, row, 0};
                        outcome.ended = true;
                        return outcome;
                    }
                    row_written(row);
                }
            }
            if (n < j.segments.size()) {
                // The rest waits: for rows to be known whole, or for the
                // jobs that end its row; unless the rows end here.
                if (no_memory && written == gathered) {
                    return end_without_memory();
                }
                outcome.ended = end_if_done();
                outcome.stuck = stuck && !outcome.ended;
                return outcome;
            }
            n = 0;
            ++outcome.retired;
            if (end_if_done()) {
                outcome.ended = true;
                return outcome;
            }
        }
        outcome.stuck = stuck;
        return outcome;
    }
};

// The threads that a limit on the address space leaves room for, each
// with its stack and its share of the budget, beside what one thread
// needs: the others are not started, as fewer threads give the same
// result, and none is to take the memory that one thread's rows need.
int threads_with_room(int threads)
{
    const std::optional<std::uint64_t> left = address_space_left();
    if (threads == 1 || !left) {
        return threads;
    }
    share_one_allocator_arena();
    constexpr std::uint64_t one_thread = base_budget + 4 * file_buffer_size + (std::uint64_t{8} << 20);
    const std::uint64_t each = thread_stack_bytes() + thread_budget + file_buffer_size;
    if (*left <= one_thread) {
        return 1;
    }
    return static_cast<int>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(threads), 1 + (*left - one_thread) / each));
}

} // namespace

row_stop convert_rows(const row_task& task, int threads, const std::function<void(std::int32_t row)>& row_written)
{
    if (task.rows == 0) {
        return {};
    }
    threads = threads_with_room(threads);
    grid_rows rows(task, threads, row_written);
    try {
        rows.pieces.reserve(1024);
    } catch (const std::bad_alloc&) {
        return {row_stop::reason::no_memory, 1, 0};
    }
    const bool text = rows.text;
    pipeline_stages stages;
    stages.read = [&](std::size_t job, bool must) { return rows.read(job, must); };
    if (text) {
        stages.parse = [&](std::size_t job, bool must) { return rows.parse(job, must); };
    }
    stages.place = [&](std::size_t job) { return rows.place(job); };
    stages.format = [&](std::size_t job, bool must) { return rows.format(job, must); };
    stages.write = [&](std::span<const std::size_t> jobs, bool must) { return rows.write(jobs, must); };
    stages.bytes = [&](std::size_t job) { return rows.bytes(job); };
    pipeline_limits limits;
    limits.threads = threads;
    limits.most_jobs = most_jobs;
    limits.budget =
        std::min(most_budget, base_budget + thread_budget * static_cast<std::size_t>(std::max(0, threads - 1)));
    if (!run_ordered_pipeline(stages, limits)) {
        return {row_stop::reason::no_memory, static_cast<std::int32_t>(rows.written / rows.columns + 1), 0};
    }
    return rows.result;
}

} // namespace rastex
