// Row buffers, shared by the readers and the run: they grow only as
// values arrive, so a header that claims more columns than the input holds
// costs no memory, and a row that memory cannot hold is reported like any
// other failure of a row, never thrown.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace rastex {

// The next size of a full buffer holding `filled` of the `count` values of
// a row.
constexpr std::size_t grown_row_size(std::size_t filled, std::size_t count)
{
    constexpr std::size_t first_block = std::size_t{1} << 12;
    return std::min(count, filled + std::max(filled, first_block));
}

// Resizes the row to n values; false, with the row as it was, when memory
// runs out.
template <class T>
bool resize_row(std::vector<T>& row, std::size_t n) noexcept
{
    try {
        row.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// What reading a row gave: how many whole values the input held (the
// columns asked for, on success), and whether memory for the row ran out
// before more could be read.
struct row_read {
    std::int32_t values = 0;
    bool out_of_memory = false;
};

} // namespace rastex
