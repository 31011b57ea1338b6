// The rows of a grid converted by several threads with exactly the result
// of one. The threads take turns to read the input and to write the
// output, both in order, and between turn batches of rows of a binary
// grid, or chunks of a text grid's cells, into text. The text is written
// with the very flushes that one thread makes, a row that fails ends the
// run where one thread ends it, after the rows before it, and the rows
// written are told one by one, in order, for the dots.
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

// Rows of more columns go through one thread, which holds one row and
// reads it as it comes, so that a row too large for memory fails as it
// always has; the threads hold several rows each.
inline constexpr std::int32_t max_parallel_columns = std::int32_t{1} << 20;

// Converts the task's rows with `threads` threads in all (the caller's
// one of them), calling row_written after each row written.
row_stop convert_rows_in_parallel(const row_task& task, int threads,
                                  const std::function<void(std::int32_t row)>& row_written);

} // namespace rastex
