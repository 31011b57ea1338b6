// Buffers of values and cells, shared by the readers and the run: a
// buffer that memory cannot hold is reported like any other failure of a
// row, never thrown.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace rastex {

// Resizes the buffer to n values; false, with the buffer as it was, when
// memory runs out.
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

} // namespace rastex
