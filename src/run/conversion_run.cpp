#include "run/conversion_run.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <string_view>

#include "input/text_chars.h"
#include "output/text_grid_writer.h"
#include "platform/files.h"
#include "run/grid_rows.h"
#include "run/thread_count.h"

namespace rastex {

namespace {

constexpr std::size_t console_buffer_size = std::size_t{1} << 12;

// A projection file holds one line of well-known text; one larger than
// this is no projection to copy.
constexpr std::size_t max_projection_bytes = std::size_t{1} << 20;

// Dots are flushed at most this often, so that a long run shows progress
// without a system call per row.
constexpr auto progress_interval = std::chrono::milliseconds(100);

void say(console& con, std::string_view text)
{
    write_text(con.out, text);
}

// Writes the dots in slices of at most 65536: a count of 70000 goes out as 65536 and then 4464. A
// count of zero or less writes nothing.
void say_dots(console& con, std::int32_t count)
{
    if (!con.progress) {
        return;
    }
    static const std::string dots(std::size_t{1} << 16, '.');
    for (std::int32_t left = count; left > 0;) {
        std::int32_t n = left < static_cast<std::int32_t>(dots.size()) ? left : static_cast<std::int32_t>(dots.size());
        say(con, std::string_view(dots.data(), static_cast<std::size_t>(n)));
        left -= n;
    }
}

// Returns `status` unchanged, so that a caller can report and leave in one statement. The output
// may not be open yet, hence the null test. The flush comes last, since the message may still be
// sitting in the console's buffer.
int fail(conversion_run& run, console& con, const std::string& message, int status)
{
    say(con, message);
    // What was written so far stays in the output file.
    if (run.output.file != nullptr) {
        close_text_writer(run.output);
    }
    close_grid_input(run.input);
    flush_text_writer(con.out);
    return status;
}

// Standard output carries the grid from here on: what the console says
// goes to standard error, and there are no dots.
void leave_standard_output(console& con)
{
    // The flush must precede the switch, or text already buffered for standard output would come
    // out on standard error. A second call, possible when a new name is typed at the prompt, finds
    // the stream already changed and skips this.
    if (con.out.file == con.standard_output) {
        flush_text_writer(con.out);
        con.out.file = con.standard_error;
    }
    con.progress = false;
}

bool names_standard_output(const std::string& name, const console& con)
{
    return name == standard_stream_name || names_open_file(name, con.standard_output);
}

std::string no_memory_message(const conversion_run& run)
{
    std::string message = "not enough memory for " + display_name(run.input_name);
    // The row number stays 0 until rows are being converted, so a failure in opening or in the
    // header names no row.
    if (run.row_number > 0) {
        message += " in row " + std::to_string(run.row_number);
    }
    return message + "\n";
}

constexpr std::string_view banner = "rastex: converts a binary Pluvik grid into ARC-Info ASCII format\n";
constexpr std::string_view usage =
    "usage : rastex <inputgrid> <outputgrid> [precision (as an integer number of significant digits, default=6)]";

// The row loop runs while nrows >= row number, as floating-point values:
// rows 1 to the truncated count, none for NaN or counts below 1.
std::int32_t row_count(double rows)
{
    return rows >= 1 ? truncate_to_int32(rows) : 0;
}

// What the header file beside the input says against the input.
std::string beside_message(const conversion_run& run, input_opening opening)
{
    const header_beside& beside = run.input.beside;
    std::string message =
        "could not read " + display_name(run.input_name) + ": its header " + display_name(beside.name) + " describes ";
    if (opening == input_opening::header_unsupported) {
        return message + beside.header.unsupported + "; only one band of 4-byte floats is converted\n";
    }
    message += beside.header.ncols_text + " x " + beside.header.nrows_text + " cells";
    if (const std::optional<std::uint64_t> bytes = beside.header.file_bytes()) {
        message += " in " + std::to_string(*bytes) + " bytes";
    }
    return message + ", but the file holds " + std::to_string(beside.input_bytes) + " bytes\n";
}

// A projection file beside the input (<stem>.prj, of any kind of input)
// goes beside the output too, to <output stem>.prj, as GDAL writes one
// beside the grids it makes: only between named regular files, never over
// either grid nor into anything but a regular file, and only once the
// output is closed whole. A copy that fails fails nothing but itself,
// with a warning on standard error.
struct projection_copy {
    std::string source; // empty: nothing to copy
    std::string target;
    bool refused = false; // the target is a grid, or no regular file
};

// Decided while both grids are open, so that the target is told apart
// from them.
projection_copy plan_projection_copy(const conversion_run& run, const console& con)
{
    projection_copy copy;
    if (run.input_name == standard_stream_name || !regular_file_size(run.input.source.file) ||
        !regular_file_size(run.output.file) || same_open_file(run.output.file, con.standard_output)) {
        return copy; // standard output is no named file, whatever it leads to
    }
    const std::optional<std::string> source = find_beside(run.input_name, "prj");
    if (!source) {
        return copy;
    }
    copy.target = with_extension(run.output_name, "prj");
    // The same file by another name needs no copy; one that is the output
    // grid itself holds no projection any more.
    if (names_same_file(copy.target, *source) || names_open_file(*source, run.output.file)) {
        return copy;
    }
    copy.source = *source;
    copy.refused = names_open_file(copy.target, run.input.source.file) ||
                   names_open_file(copy.target, run.output.file) || !names_regular_file_or_nothing(copy.target);
    return copy;
}

void copy_projection(const projection_copy& copy, console& con)
{
    if (copy.source.empty()) {
        return;
    }
    std::string bytes;
    bool copied = false;
    if (!copy.refused && read_file_start(copy.source, max_projection_bytes + 1, bytes) &&
        bytes.size() <= max_projection_bytes) {
        if (std::FILE* to = open_output_file(copy.target)) {
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size();
            copied = std::fclose(to) == 0 && written;
        }
    }
    if (!copied) {
        text_writer warning = make_text_writer(con.standard_error, console_buffer_size);
        write_text(warning, "warning: could not copy the projection " + display_name(copy.source) + " to " +
                                display_name(copy.target) + "\n");
        flush_text_writer(warning);
    }
}

// From the names to the end of the run.
int convert_named_grid(conversion_run& run, console& con)
{
    const input_opening opening = open_grid_input(run.input_name, run.buffer_size, run.input);
    switch (opening) {
    case input_opening::ready: break;
    case input_opening::header_disagrees:
    case input_opening::header_unsupported: return fail(run, con, beside_message(run, opening), status_bad_input);
    case input_opening::cannot_open:
        return fail(run, con, "could not open input file " + display_name(run.input_name) + "\n", status_bad_input);
    case input_opening::unrecognised:
        return fail(run, con,
                    "could not recognise file format (ascii, single or double) for " + display_name(run.input_name) +
                        "\n",
                    status_bad_input);
    }
    if (!open_output_grid(run, con)) {
        return fail(run, con, "", status_failed);
    }
    return convert_grid(run, con);
}

} // namespace

console make_console(std::FILE* in, std::FILE* out, std::FILE* err)
{
    console con;
    con.in = in;
    con.standard_output = out;
    con.standard_error = err;
    con.out = make_text_writer(out, console_buffer_size);
    return con;
}

// For " +12x" the space and the sign are skipped, 1 and then 12 are accumulated, and the x ends
// the loop. The text must end in a null character, which stops the digit loop as any other
// non-digit does.
std::int32_t parse_precision(const char* text)
{
    const char* p = text;
    while (is_white_space(*p)) {
        ++p;
    }
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Capping at 4294967296 after each digit keeps the next step at 42949672969 or less, far
        // inside 64 bits, however many digits follow. The cap is still outside the 32-bit range,
        // so "99999999999" ends as INT32_MAX and "-99999999999" as INT32_MIN.
        if (magnitude > std::int64_t{1} << 32) {
            magnitude = std::int64_t{1} << 32; // beyond the range either way
        }
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

bool open_output_grid(conversion_run& run, console& con)
{
    std::FILE* const input = run.input.source.file;
    for (;;) {
        if (names_standard_output(run.output_name, con)) {
            if (!same_open_file(input, con.standard_output)) {
                leave_standard_output(con);
                run.output = make_text_writer(con.standard_output, run.buffer_size);
                return true;
            }
        } else if (!names_open_file(run.output_name, input) &&
                   !(run.input.described && names_same_file(run.output_name, run.input.beside.name))) {
            if (std::FILE* file = open_output_file(run.output_name)) {
                run.output = make_text_writer(file, run.buffer_size);
                return true;
            }
        }
        say(con, "error opening output grid " + display_name(run.output_name) + " \r\n");
        say(con, "please enter new output file name: ");
        flush_text_writer(con.out);
        // When the grid comes through standard input, no answer can.
        std::string typed;
        if (grid_input_is_standard_input(run.input) || !read_console_name(con.in, typed) || typed.empty()) {
            return false;
        }
        run.output_name = typed;
        say(con, "\r\n");
    }
}

void map_nodata(std::span<double> values, double nodata)
{
    for (double& v : values) {
        v = v == nodata ? nodata : v;
    }
}

void map_nodata(std::span<grid_cell> cells, double nodata)
{
    for (grid_cell& cell : cells) {
        if (cell.form == cell_form::binary && cell_value(cell) == nodata) {
            cell = binary_cell(nodata);
        }
    }
}

int run_conversion(int argc, const char* const* argv, console& con)
{
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        say(con, "rastex " RASTEX_VERSION "\n");
        flush_text_writer(con.out);
        return status_converted;
    }
    if (argc < 3) {
        const bool help = argc == 2 && std::string_view(argv[1]) == "--help";
        say(con, banner);
        say(con, usage);
        say(con, help ? "\n" : "");
        flush_text_writer(con.out);
        return help ? status_converted : status_failed;
    }

    conversion_run run;
    run.input_name = argv[1];
    run.output_name = argv[2];
    // Arguments after the precision are ignored.
    run.precision = argc == 3 ? 6 : parse_precision(argv[3]);
    // Has to happen before the first message of a conversion, the one about the thread count,
    // could reach standard output. open_output_grid makes the same test again, as the name may
    // change at the prompt.
    if (names_standard_output(run.output_name, con)) {
        leave_standard_output(con);
    }
    const char* threads = std::getenv(thread_count_variable);
    if (!parse_thread_count(threads, default_thread_count(), run.threads)) {
        say(con, std::string("invalid ") + thread_count_variable + " value \"" + threads +
                     "\" (a whole number from 1 is needed)\n");
        flush_text_writer(con.out);
        return status_failed;
    }
    // The readers report a row too large for memory themselves; this is
    // for the smaller allocations around them, so that none ends the run
    // without its message and the output written so far.
    try {
        // `run` is declared outside the try block, so the handler can still close its files and
        // name the row it had reached.
        return convert_named_grid(run, con);
    } catch (const std::bad_alloc&) {
        return fail(run, con, no_memory_message(run), status_no_memory);
    }
}

int convert_grid(conversion_run& run, console& con)
{
    if (!read_grid_header(run.input, run.header)) {
        return fail(run, con,
                    "error reading fiel header from " + display_name(failed_header_name(run.input, run.input_name)) +
                        "\n",
                    status_failed);
    }
    write_text_header(run.output, run.header);

    const std::int32_t columns = truncate_to_int32(ncols(run.header));
    if (columns < 0) {
        return fail(run, con, "invalid number of columns in " + display_name(run.input_name) + "\n", status_failed);
    }
    if (nrows(run.header) >= int32_end) {
        return fail(run, con, "invalid number of rows in " + display_name(run.input_name) + "\n", status_failed);
    }
    const std::int32_t rows = row_count(nrows(run.header));
    const double nodata = nodata_value(run.header);

    auto last_flush = std::chrono::steady_clock::now();
    const auto row_written = [&](std::int32_t row) {
        run.row_number = row + 1;
        if (!con.progress) {
            return;
        }
        say(con, ".");
        auto now = std::chrono::steady_clock::now();
        if (now - last_flush >= progress_interval) {
            flush_text_writer(con.out);
            last_flush = now;
        }
    };
    row_stop stop;
    if (columns == 0) {
        // Rows without columns read and write nothing; only the dots remain.
        say_dots(con, rows);
    } else {
        const row_task task{&run.input, &run.output, columns, rows, nodata, run.precision};
        stop = convert_rows(task, run.threads, row_written);
    }
    if (stop.why != row_stop::reason::none) {
        run.row_number = stop.row;
    }
    switch (stop.why) {
    case row_stop::reason::none: break;
    case row_stop::reason::short_row:
        return fail(run, con,
                    "error reading from " + display_name(run.input_name) + " in row " + std::to_string(stop.row) +
                        " (" + std::to_string(stop.values) + " values read)\n",
                    status_short_row);
    case row_stop::reason::no_memory: return fail(run, con, no_memory_message(run), status_no_memory);
    case row_stop::reason::write_failed:
        return fail(run, con, "error writing output grid " + display_name(run.output_name) + "\n", status_write_failed);
    }

    const projection_copy projection = plan_projection_copy(run, con);
    if (!close_text_writer(run.output)) {
        return fail(run, con, "error writing output grid " + display_name(run.output_name) + "\n", status_write_failed);
    }
    copy_projection(projection, con);
    close_grid_input(run.input);
    if (con.progress) {
        say(con, "\n");
    }
    flush_text_writer(con.out);
    return status_converted;
}

} // namespace rastex
