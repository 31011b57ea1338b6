// Reading text as a Windows text stream does on every system: CR LF arrives
// as LF, and a Ctrl-Z byte (0x1A) ends the input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/byte_buffer.h"

namespace rastex {

// A window of translated text over a file read in large blocks. Scanners
// look at data[pos, end) and call fill_text_reader when they need more.
struct text_reader {
    std::FILE* file = nullptr;
    byte_buffer data;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool held_cr = false; // a CR at the end of a block waits to see its successor
    bool at_end = false;  // no more bytes will come: end of file, Ctrl-Z or read error
};

text_reader make_text_reader(std::FILE* file, std::size_t capacity);

// Keeps the unread text data[pos, end), moved to the front, and appends
// newly read text after it, growing the window when it is full. Returns
// false when nothing could be added because the input has ended.
bool fill_text_reader(text_reader& r);

// Reads one line from an interactive stream a byte at a time, so nothing
// beyond the line is taken from it. The line feed is not stored. Returns
// false when the stream ended before any character was read.
bool read_text_line(std::FILE* in, std::string& line);

} // namespace rastex
