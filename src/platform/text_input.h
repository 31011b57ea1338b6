// Reading text as a Windows text stream does on every system: CR LF arrives
// as LF, and a Ctrl-Z byte (0x1A) ends the input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/byte_buffer.h"
#include "platform/byte_source.h"

namespace rastex {

// A window of translated text over a stream read in large blocks. Scanners
// look at data[pos, end) and call fill_text_reader when they need more.
// The window grows to hold an item that does not fit, but never beyond
// `limit`, so memory stays bounded whatever the input holds.
struct text_reader {
    byte_source* source = nullptr;
    byte_buffer data;
    std::size_t limit = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool held_cr = false; // a CR at the end of a block waits to see its successor
    bool at_end = false;  // no more bytes will come: end of file, Ctrl-Z or read error
};

// The smallest limit of a window: room for any keyword and the start of
// any number.
inline constexpr std::size_t min_text_window = 64;

// A reader of the source, whose window starts at `capacity` bytes and may
// grow to max(capacity, min_text_window).
text_reader make_text_reader(byte_source& source, std::size_t capacity);

// Keeps the unread text data[pos, end), moved to the front (or up to 63
// bytes past it, so that what is read next lands in step with the
// stream: see stream_aligned_lead), and appends
// newly read text after it, growing the window when it is full. Returns
// false when nothing could be added: the input has ended, or the unread
// text fills the window at its limit (text_window_full).
bool fill_text_reader(text_reader& r);

// True when the unread text leaves no room to add more.
inline bool text_window_full(const text_reader& r)
{
    return r.end - r.pos + 2 > r.limit;
}

// Translates text in place as it was read: ends it at its first Ctrl-Z,
// which sets ctrl_z, and turns each CR LF before that into LF; a CR at
// the end stays. Returns the text's new end. By the process's route
// (targets/routes.h); every route gives the same bytes.
char* translate_text(char* first, char* last, bool& ctrl_z);

// The same by each target, for its table of kernels: AVX2 (which the
// AVX-512 table takes too) 32 bytes a step in one pass, where x86-64 has
// it; elsewhere, NEON included, by the library's byte search and moves.
char* translate_text_portable(char* first, char* last, bool& ctrl_z);
char* translate_text_avx2(char* first, char* last, bool& ctrl_z);

// Reads one line from an interactive stream a byte at a time, so nothing
// beyond the line is taken from it. The line feed is not stored. Returns
// false when the stream ended before any character was read.
bool read_text_line(std::FILE* in, std::string& line);

} // namespace rastex
