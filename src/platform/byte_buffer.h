// A growable block of bytes that, unlike std::vector<char>, leaves what it
// allocates uncleared: the stream buffers are large, always written before
// they are read, and clearing them would cost as much as a small run.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace rastex {

struct byte_buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;

    char* data() { return bytes.get(); }
    const char* data() const { return bytes.get(); }
    std::size_t size() const { return length; }

    // Keeps the first min(size(), n) bytes.
    void resize(std::size_t n)
    {
        auto grown = std::make_unique_for_overwrite<char[]>(n);
        if (length > 0) {
            std::memcpy(grown.get(), bytes.get(), length < n ? length : n);
        }
        bytes = std::move(grown);
        length = n;
    }
};

} // namespace rastex
