// Buffered output with the line ends of a Windows text stream: every line
// feed written reaches the file as CR LF, on every system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "platform/byte_buffer.h"

namespace rastex {

struct text_writer {
    std::FILE* file = nullptr;
    byte_buffer buffer;
    std::size_t used = 0;
    bool failed = false; // a write or flush was refused; later bytes are dropped
};

inline constexpr std::size_t file_buffer_size = std::size_t{1} << 20;

text_writer make_text_writer(std::FILE* file, std::size_t capacity);

// Hands the buffered bytes to the file and the file to the system.
// Returns false once any write has failed.
bool flush_text_writer(text_writer& w);

// Flushes and closes the file; false if any byte may not have arrived.
bool close_text_writer(text_writer& w);

// Writes s, turning each "\n" into "\r\n".
void write_text(text_writer& w, std::string_view s);

// Direct access for formatted output: room for n bytes at the returned
// pointer; text_commit takes what was written.
inline char* text_space(text_writer& w, std::size_t n)
{
    if (w.buffer.size() - w.used < n) {
        flush_text_writer(w);
        if (w.buffer.size() < n) {
            w.buffer.resize(n);
        }
    }
    return w.buffer.data() + w.used;
}

// The bytes a line feed becomes, for text written through text_space.
inline char* put_line_end(char* p)
{
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
}

inline void text_commit(text_writer& w, char* end)
{
    w.used = static_cast<std::size_t>(end - w.buffer.data());
}

} // namespace rastex
