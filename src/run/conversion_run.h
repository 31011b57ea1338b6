// One conversion from start to exit status: the command line, detection of
// the input kind, opening the output (asking for another name while that
// fails), the row loop, progress dots and every failure message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "common/grid_header.h"
#include "input/grid_input.h"
#include "platform/text_output.h"

namespace rastex {

enum exit_status : int {
    status_converted = 0,
    status_failed = 1, // usage, prompt given up, short header, bad counts
    status_short_row = 5,
    status_write_failed = 6,
    status_no_memory = 7,  // a row larger than the memory to be had
    status_bad_input = 98, // input missing or of no known kind
};

// The terminal side of a run: messages and dots go out through the text
// layer, the answer to the prompt comes in a line at a time. When the
// grid itself goes to standard output, messages go to standard error and
// there is no progress, so nothing but the grid reaches standard output.
struct console {
    std::FILE* in = nullptr;
    std::FILE* standard_output = nullptr;
    std::FILE* standard_error = nullptr;
    text_writer out;      // messages, the prompt and the dots
    bool progress = true; // a dot a row, and the line break after them
};

// A console on the given standard streams, its messages on `out`.
console make_console(std::FILE* in, std::FILE* out, std::FILE* err);

struct conversion_run {
    std::string input_name;
    std::string output_name;
    std::int32_t precision = 6;
    grid_input input;
    text_writer output;
    grid_header header;
    std::int32_t row_number = 0;
    std::size_t buffer_size = file_buffer_size; // of the input's blocks, the text window and the output
    int threads = 1;                            // that convert the rows
};

// The precision argument read like strtol on a 32-bit long: leading white
// space, an optional sign, digits up to the first other character;
// clamped to the 32-bit range; no digits gives 0.
std::int32_t parse_precision(const char* text);

// Opens run.output_name for the text output, asking on the console for
// another name while that fails. The name "-", or one that leads to
// standard output, takes standard output. A name that leads to the input
// itself (the same file, pipe, FIFO or device), or to the header file that
// describes it, is refused like one that cannot be opened. Returns false
// when the person gives an empty answer or the console input ends, and at
// once when the console input is the grid being read.
bool open_output_grid(conversion_run& run, console& con);

// Puts the marker itself wherever a value equals it, in place (so -0
// becomes 0 when the marker is 0).
void map_nodata(std::span<double> values, double nodata);

// The same for the cells of a text grid, in place. A kept decimal equal to
// the marker is its very double, whose text the decimal's is, so only the
// cells that hold a double change.
void map_nodata(std::span<grid_cell> cells, double nodata);

// Everything after the output is open: header, rows, progress, closing.
// Returns the exit status; what went wrong is said on the console.
int convert_grid(conversion_run& run, console& con);

// The whole run; returns the exit status. "--version" or "--help" as the
// only argument prints the version or the usage, with status 0. A value
// of RASTEX_THREADS that is not a whole number from 1 ends a conversion
// before anything is opened.
int run_conversion(int argc, const char* const* argv, console& con);

} // namespace rastex
