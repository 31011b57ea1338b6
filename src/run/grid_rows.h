// The rows of a grid, after its header, converted into text by the
// ordered pipeline (run/ordered_pipeline.h), on one thread or several with
// the same result. Jobs are runs of values in the grid's order, parts of
// rows as well as whole rows: a binary grid's are read a fixed number of
// values at a time, a text grid's are parts of the reader's window, whose
// cells are read on any thread. The text is written with the very flushes
// that the output writer would make (output/ordered_text.h); only rows
// known whole are written, so the row that fails is not written at all,
// and a row is told written, for the dots, once its bytes were handed to
// the system.
#pragma once

#include <cstdint>
#include <functional>

#include "input/grid_input.h"
#include "platform/text_output.h"

namespace rastex {

// What ended the rows early.
struct row_stop {
    enum class reason { none, short_row, no_memory, write_failed } why = reason::none;
    std::int32_t row = 0;    // the row it happened in
    std::int32_t values = 0; // of that row read, for a short row
};

struct row_task {
    grid_input* input = nullptr; // after its header
    text_writer* output = nullptr;
    std::int32_t columns = 0; // at least 1
    std::int32_t rows = 0;
    double nodata = 0;
    std::int32_t precision = 6;
};

// Converts the task's rows with `threads` threads in all (the caller's
// one of them), calling row_written after each row written.
row_stop convert_rows(const row_task& task, int threads, const std::function<void(std::int32_t row)>& row_written);

} // namespace rastex
